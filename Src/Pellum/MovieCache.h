#pragma once
// Where the local copy of a page's movie lies. Nothing is fetched from the
// network: a movie counts as cached when
//  - its URL is a file URL naming a regular file,
//  - a file of the URL's name lies in the page's saved-files folder (a page
//    saved "complete" as page.html keeps its parts in page_files/), or
//  - it lies under the cache folder, laid out as host[_port]/path; a URL
//    with a query has "@" and 16 hex digits of the query's SHA-1 appended to
//    its last segment.
// A lookup never leaves those folders and answers regular files only. Paths
// are names as platform::decodeFileName gives them, so that any file can be named.

#include <QFile>
#include <QString>
#include <QUrl>
#include <optional>

namespace pellum {

class MovieCache {
public:
    MovieCache() = default;
    MovieCache(QString savedFilesFolder, QString cacheFolder);

    // The local file of a movie URL, or empty text.
    QString lookup(const QString& url) const;

    const QString& savedFilesFolder() const { return m_savedFiles; }
    const QString& cacheFolder() const { return m_cache; }

    // "page_files" beside "page.html".
    static QString savedFilesFolderOf(const QString& pagePath);
    // The place of a URL under a cache folder, or nothing for a URL that has
    // no host, no file name, or a segment that would climb out ("." or "..").
    static std::optional<QString> cachePathFor(const QString& cacheFolder, const QUrl& url);
    // The regular file `path`, when it exists and (with a `root`) lies inside
    // `root` after links are followed; else empty text.
    static QString regularFileInside(const QString& path, const QString& root = {});
    // The path with links followed and ".." gone, or empty text when it does not exist.
    static QString canonicalPath(const QString& path);
    static bool isFolder(const QString& path);
    static bool exists(const QString& path);     // a dangling link counts
    static qint64 fileSize(const QString& path); // 0 for what is no regular file
    // Opens `path` for reading only when what is opened is a regular file
    // (checked on the open file, so nothing can be swapped in between).
    static bool openRegularFile(QFile& file, const QString& path);

private:
    QString m_savedFiles;
    QString m_cache;
};

} // namespace pellum
