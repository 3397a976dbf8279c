/*
 * Maps a movie URL to a regular file on disk. A file URL is answered from its own path alone; for
 * other URLs lookup tries the saved-files folder by bare file name before the cache folder by host
 * and path. Candidates from either folder pass through regularFileInside with that folder as root,
 * which is what keeps links from leading outside. The static helpers hold no state and also serve
 * callers that have no MovieCache object.
 */
#include "Src/Pellum/MovieCache.h"

#include "Src/Pellum/Helper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pellum {

MovieCache::MovieCache(QString savedFilesFolder, QString cacheFolder)
    : m_savedFiles(std::move(savedFilesFolder)), m_cache(std::move(cacheFolder))
{}

QString MovieCache::savedFilesFolderOf(const QString& pagePath)
{
    const QFileInfo page(pagePath);
    // completeBaseName drops only the last suffix: "a.b.html" gives "a.b_files".
    return page.absolutePath() + QLatin1Char('/') + page.completeBaseName() + QStringLiteral("_files");
}

QString MovieCache::regularFileInside(const QString& path, const QString& root)
{
    if (path.isEmpty())
        return {};
    // With an error code the filesystem call reports failure as false instead of throwing, so a
    // missing or unreachable path simply gives empty text.
    std::error_code ec;
    const std::filesystem::path p(platform::encodeFileName(path).toStdString());
    // A fifo or a device would hang or never end a copy.
    if (!std::filesystem::is_regular_file(p, ec))
        return {};
    if (!root.isEmpty()) {
        const QString canonicalRoot = canonicalPath(root);
        const QString canonical = canonicalPath(path);
        // Both sides have their links followed before they are compared. The added slash ends the
        // folder name: without it a root /x/page_files would also admit /x/page_files2/a.swf.
        if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
            return {};
    }
    // The answer is the path as given, made absolute, not the canonical one; a link inside the
    // root keeps its own name.
    return QFileInfo(path).absoluteFilePath();
}

QString MovieCache::canonicalPath(const QString& path)
{
    return platform::canonicalPath(path);
}

bool MovieCache::isFolder(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(platform::encodeFileName(path).toStdString()), ec);
}

bool MovieCache::exists(const QString& path)
{
    struct stat st {};
    // lstat looks at the link itself, where stat would fail on a link without a target.
    return ::lstat(platform::encodeFileName(path).constData(), &st) == 0;
}

qint64 MovieCache::fileSize(const QString& path)
{
    struct stat st {};
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

bool MovieCache::openRegularFile(QFile& file, const QString& path)
{
    // Non-blocking, so that a fifo put in the file's place cannot stall the open.
    const int fd = ::open(platform::encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // AutoCloseHandle passes the descriptor to `file` once this open succeeds. Until then it
    // belongs to this function, so the failing exits close it themselves.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QString> MovieCache::cachePathFor(const QString& cacheFolder, const QUrl& url)
{
    if (cacheFolder.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (!IsUsableFileName(host))
        return std::nullopt;
    // port() is -1 when the URL names none. A host with port 8080 gets the folder name host_8080.
    if (url.port() >= 0)
        host += QLatin1Char('_') + QString::number(url.port());
    QStringList segments;
    segments << host;
    // Split while still encoded, so an escaped slash cannot add a folder level: it decodes inside
    // one segment, which IsUsableFileName then refuses. For /a//b.swf the parts are "", "a", "",
    // "b.swf"; the empty ones are skipped and the host, a and b.swf remain.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = DecodeUrlPath(parts[i]);
        if (part.isEmpty()) {
            if (i + 1 == parts.size())
                return std::nullopt; // a folder, no file
            continue;
        }
        if (!IsUsableFileName(part))
            return std::nullopt;
        segments << part;
    }
    if (segments.size() < 2)
        return std::nullopt;
    if (url.hasQuery()) {
        const QByteArray digest =
            QCryptographicHash::hash(url.query(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha1).toHex();
        // Only the query enters the digest, so URLs that share a path but differ in their query
        // get separate names. The first 16 of the 40 hex digits are kept, as in b.swf@ followed by
        // those 16.
        segments.last() += QLatin1Char('@') + QString::fromLatin1(digest.left(16));
    }
    return QDir(cacheFolder).absolutePath() + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QString MovieCache::lookup(const QString& url) const
{
    UrlParts parts;
    bool split = CrackUrl(url, parts);
    // A query that keeps the URL from parsing need not hide the file: the part before the first
    // "?" is tried alone.
    if (!split && url.contains(QLatin1Char('?')))
        split = CrackUrl(url.left(url.indexOf(QLatin1Char('?'))), parts);
    if (split && parts.scheme == QLatin1String("file")) {
        const QString found = regularFileInside(parts.path);
        // The second try covers names stored under Latin-1 bytes. Latin1FileName gives empty text
        // when that cannot apply, and regularFileInside answers it with empty text.
        return found.isEmpty() ? regularFileInside(Latin1FileName(parts.path)) : found;
    }

    if (!m_savedFiles.isEmpty()) {
        // Only the last part of the URL counts here, so movies from different hosts or folders
        // with the same file name find the same saved file.
        const QString name = FileNameFromUrl(url);
        if (!name.isEmpty()) {
            const QString found = regularFileInside(m_savedFiles + QLatin1Char('/') + name, m_savedFiles);
            if (!found.isEmpty())
                return found;
            const QString latin1 = Latin1FileName(name);
            if (!latin1.isEmpty())
                return regularFileInside(m_savedFiles + QLatin1Char('/') + latin1, m_savedFiles);
        }
    }
    if (!m_cache.isEmpty()) {
        if (const auto path = cachePathFor(m_cache, QUrl(url.trimmed(), QUrl::TolerantMode)))
            return regularFileInside(*path, m_cache);
    }
    return {};
}

} // namespace pellum
