#pragma once
// The ten bookmarks of a document (0 to 9) and which one is current, apart
// from the editor that shows them.

#include <array>

namespace kelvo {

inline constexpr int BOOKMARK_COUNT = 10;

class BookmarkSet {
public:
    bool isSet(int n) const { return m_set[std::size_t(n)]; }
    bool none() const;
    int current() const { return m_current; }

    // Flips bookmark n. Setting makes it current; clearing makes the next
    // set one current (-1 when there is none).
    void toggle(int n);
    // A set bookmark becomes current; false (and nothing changes) when n is unset or -1.
    bool visit(int n);
    void clear();

    // The first set bookmark after (before) the current one, going round,
    // never the current one itself; -1 when there is none. Without a current
    // bookmark every one of the ten is looked at, 0 up (9 down).
    int next() const;
    int previous() const;

private:
    std::array<bool, BOOKMARK_COUNT> m_set{};
    int m_current = 0;
};

} // namespace kelvo
