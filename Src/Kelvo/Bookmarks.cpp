/*
 * Keeps ten on/off marks and the index of the current one, and searches from that index in a ring
 * for the nearest set mark on either side.
 */
#include "Src/Kelvo/Bookmarks.h"

#include "Platform/Core/Assert.h"

namespace kelvo {

bool BookmarkSet::none() const
{
    for (bool b : m_set)
        if (b)
            return false;
    return true;
}

void BookmarkSet::toggle(int n)
{
    MZR_ASSERT(n >= 0 && n < BOOKMARK_COUNT);
    if (m_set[std::size_t(n)]) {
        // n still counts as set while its successor is looked for.
        m_current = next();
        m_set[std::size_t(n)] = false;
    } else {
        m_set[std::size_t(n)] = true;
        m_current = n;
    }
}

bool BookmarkSet::visit(int n)
{
    // The range test comes first, so a -1 from next() or previous() can be passed in directly.
    if (n < 0 || n >= BOOKMARK_COUNT || !m_set[std::size_t(n)])
        return false;
    m_current = n;
    return true;
}

void BookmarkSet::clear()
{
    m_set.fill(false);
    m_current = 0;
}

int BookmarkSet::next() const
{
    if (m_current < 0) {
        for (int i = 0; i < BOOKMARK_COUNT; ++i)
            if (m_set[std::size_t(i)])
                return i;
        return -1;
    }
    // Nine steps end just short of the start: with 8 current it looks at 9, 0, 1 and on to 7.
    for (int i = 1; i < BOOKMARK_COUNT; ++i) {
        const int k = (m_current + i) % BOOKMARK_COUNT;
        if (m_set[std::size_t(k)])
            return k;
    }
    return -1;
}

int BookmarkSet::previous() const
{
    if (m_current < 0) {
        for (int i = BOOKMARK_COUNT - 1; i >= 0; --i)
            if (m_set[std::size_t(i)])
                return i;
        return -1;
    }
    for (int i = 1; i < BOOKMARK_COUNT; ++i) {
        // Adding the count keeps the remainder from going negative: one step back from 0 gives 9.
        const int k = (m_current - i + BOOKMARK_COUNT) % BOOKMARK_COUNT;
        if (m_set[std::size_t(k)])
            return k;
    }
    return -1;
}

} // namespace kelvo
