#pragma once
// Pictures kept from frame to frame: a filtered or cached clip's layer, a
// bitmap recoloured by a colour transform. Each is found again by everything
// it was drawn from, written out word by word (`PictureKey`), so a kept
// picture is only ever taken for one drawn from the very same things.
//
// The cache holds up to a number of bytes, dropping the pictures least
// lately used first, and is shared by the threads that paint one frame in
// bands: a picture one of them is making is waited for, not made again.

#include <QImage>
#include <QPoint>
#include <QString>

#include <bit>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace flash {

class PictureKey {
public:
    void add(std::uint64_t v) { m_words.push_back(v); }
    void add(double v) { m_words.push_back(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v)); } // -0 as 0
    void add(const void* p) { m_words.push_back(reinterpret_cast<std::uintptr_t>(p)); }
    void add(const QString& s);
    std::size_t bytes() const { return m_words.size() * sizeof(std::uint64_t); }
    bool operator==(const PictureKey&) const = default;
    std::size_t hash() const;

private:
    std::vector<std::uint64_t> m_words;
};

struct KeptPicture {
    QImage image;
    QPoint at;            // where its maker placed it
    bool complete = true; // false: cut short (a time limit), used once and not kept
    // Pictures laid one over another in order, each at its place (a still
    // object's, see the renderer).
    std::vector<std::pair<QPoint, QImage>> strata;
    std::size_t bytes() const;
};

class PictureCache {
public:
    explicit PictureCache(std::size_t byteBound) : m_bound(byteBound) {}
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The picture drawn from `key`: the kept one, else the one `make` draws
    // now, kept when it is complete and not larger than a quarter of the bound.
    KeptPicture find(const PictureKey& key, const std::function<KeptPicture()>& make);

    std::size_t bytes() const;
    std::size_t count() const;
    // Pictures made since the cache began, kept or not.
    std::uint64_t made() const;

private:
    struct KeyHash {
        std::size_t operator()(const PictureKey& k) const { return k.hash(); }
    };
    struct Entry {
        KeptPicture picture;
        bool making = true;
        std::size_t bytes = 0;
        std::list<const PictureKey*>::iterator used;
    };
    void dropLeastUsed();

    const std::size_t m_bound;
    mutable std::mutex m_mutex;
    std::condition_variable m_made;
    std::unordered_map<PictureKey, Entry, KeyHash> m_entries;
    std::list<const PictureKey*> m_used; // the kept keys, the latest used first
    std::size_t m_bytes = 0;
    std::uint64_t m_madeCount = 0;
};

} // namespace flash
