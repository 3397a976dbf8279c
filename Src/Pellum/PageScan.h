#pragma once
// Finds the Flash movies of a page and of its frames. The page's elements
// are read in document order: a Flash OBJECT (by its class id) gives its
// movie (the "movie" parameter, else the "src" parameter, else its data),
// an EMBED whose source ends in ".swf" gives that source; both resolved
// against the page. Then each frame and iframe whose page is on disk or in
// the cache is walked, depth first, once, to a bounded depth. Duplicates
// stay in the list. Movies that page scripts insert are not seen.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pellum {

class MovieCache;

// What one page holds, its URLs resolved against `pageUrl`, in document order.
struct PageContent {
    QStringList movies;
    QStringList frames;
};
PageContent ScanPage(const QByteArray& html, const QString& pageUrl);

// The length of a page up to the tag that would open more than `maxDepth`
// elements at once (counting neither void elements nor those whose end tags
// may be left out; an end tag closes only an element open by its name). The
// scan itself needs no such cut: it reads tags in one
// pass and builds no tree.
qsizetype ParseableLength(const QByteArray& utf8, int maxDepth);
inline constexpr int MAX_PARSE_DEPTH = 4096;

// The page's bytes as UTF-8: a byte-order mark or a meta charset decides,
// unknown or missing ones read as Latin-1 unless the bytes are valid UTF-8.
QByteArray PageTextAsUtf8(const QByteArray& html);

class PageScanner {
public:
    static constexpr int DEFAULT_MAX_DEPTH = 16;
    // Pages are mapped, not copied: the cap is for address space only.
    static constexpr qint64 DEFAULT_MAX_PAGE_BYTES = qint64(16) << 30;

    explicit PageScanner(
        const MovieCache& cache, int maxDepth = DEFAULT_MAX_DEPTH, qint64 maxPageBytes = DEFAULT_MAX_PAGE_BYTES);

    // Appends the movies of the page at `pageUrl`, read from `localFile`,
    // and of its frames. False when the page itself cannot be read; what
    // its frames could not give is skipped silently.
    bool CollectFlashFiles(const QString& pageUrl, const QString& localFile, QStringList& list);

    // The pages of the last run longer than the cap, scanned up to it only.
    const QStringList& unscannedTails() const { return m_unscanned; }

private:
    bool collect(const QString& pageUrl, const QString& localFile, QStringList& list, int depth);

    const MovieCache& m_cache;
    int m_maxDepth;
    qint64 m_maxPageBytes;
    QStringList m_visited; // canonical paths of the pages walked in this run
    QStringList m_unscanned;
};

} // namespace pellum
