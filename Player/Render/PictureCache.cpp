/*
 * Packs strings into key words and finds or makes pictures under one mutex, let go while a picture
 * is drawn or waited for. A lookup returns a finished entry, waits for one in the making, or puts
 * in a placeholder, draws, then keeps or erases it. The map owns the keys; the use list points at
 * them and holds finished entries only, so eviction never touches one still being drawn.
 */
#include "Player/Render/PictureCache.h"

namespace flash {

void PictureKey::add(const QString& s)
{
    // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
    // "bc" give different words.
    add(static_cast<std::uint64_t>(s.size()));
    std::uint64_t word = 0;
    int filled = 0;
    for (const QChar c : s) {
        word = word << 16 | c.unicode();
        if (++filled == 4) {
            add(word);
            word = 0;
            filled = 0;
        }
    }
    if (filled)
        add(word);
}

std::size_t KeptPicture::bytes() const
{
    std::size_t total = static_cast<std::size_t>(image.sizeInBytes());
    for (const auto& stratum : strata)
        total += static_cast<std::size_t>(stratum.second.sizeInBytes()) + sizeof(stratum);
    return total;
}

std::size_t PictureKey::hash() const
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const std::uint64_t w : m_words) {
        h ^= w + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    return h ^ (h >> 33);
}

KeptPicture PictureCache::find(const PictureKey& key, const std::function<KeptPicture()>& make)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            break;
        if (!it->second.making) {
            m_used.splice(m_used.begin(), m_used, it->second.used);
            return it->second.picture;
        }
        // Another band is drawing it; if it gives up, the entry goes and
        // this one draws it.
        m_made.wait(lock);
    }
    // The placeholder makes other callers wait; `make` may look up other keys, but its own key
    // would wait forever.
    m_entries.emplace(key, Entry{});
    lock.unlock();
    KeptPicture picture;
    try {
        picture = make();
    } catch (...) {
        lock.lock();
        m_entries.erase(key);
        m_made.notify_all();
        throw;
    }
    lock.lock();
    ++m_madeCount;
    // Looked up anew, since inserts made while unlocked may have rehashed the map and invalidated
    // iterators.
    const auto it = m_entries.find(key);
    const std::size_t bytes = picture.bytes() + key.bytes() + sizeof(Entry);
    if (!picture.complete || bytes > m_bound / 4) {
        m_entries.erase(it);
    } else {
        it->second.picture = picture;
        it->second.making = false;
        it->second.bytes = bytes;
        m_used.push_front(&it->first);
        it->second.used = m_used.begin();
        m_bytes += bytes;
        dropLeastUsed();
    }
    m_made.notify_all();
    return picture;
}

void PictureCache::dropLeastUsed()
{
    while (m_bytes > m_bound && m_used.size() > 1) {
        const auto it = m_entries.find(*m_used.back());
        // The list's pointer goes before the erase that destroys the key it points at.
        m_used.pop_back();
        m_bytes -= it->second.bytes;
        m_entries.erase(it);
    }
}

std::size_t PictureCache::bytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t PictureCache::count() const
{
    const std::lock_guard lock(m_mutex);
    // Pictures still being made are not counted.
    return m_used.size();
}

std::uint64_t PictureCache::made() const
{
    const std::lock_guard lock(m_mutex);
    return m_madeCount;
}

} // namespace flash
