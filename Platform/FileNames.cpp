/*
 * Converts file names between the system's raw bytes and QString so that no byte is lost, and asks
 * the system about files by those bytes. decodeFileName and encodeFileName are the core: a byte
 * outside valid UTF-8 becomes a lone low surrogate on the way in and the same byte again on the
 * way out. The path, URL and stat helpers build on this pair, so a name taken from one can be
 * handed to another. resolveReplacedName starts from a name Qt has already damaged and finds the
 * real one by listing folders.
 */
#include "Platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <dirent.h>

namespace platform {

namespace {

constexpr char16_t ESCAPE_BASE = 0xDC00;

// The range is U+DC80 to U+DCFF. Bytes below 0x80 are valid UTF-8 by themselves, so the decoder
// has no need to escape them.
bool isEscape(char16_t u)
{
    return u >= ESCAPE_BASE + 0x80 && u <= ESCAPE_BASE + 0xFF;
}

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when
// the bytes there are no valid sequence (overlong forms, surrogates and
// code points past U+10FFFF included).
int sequenceLength(const unsigned char* p, qsizetype left, char32_t& cp)
{
    const unsigned char b = p[0];
    int n = 0;
    // The smallest code point that needs this many bytes. The bytes C0 AF would give 0x2F, which
    // is below 0x80, so they are refused as an overlong form; otherwise two byte strings would
    // decode to one name and the way back would be lost.
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to p[n - 1]: a name cut off inside a sequence
    // would otherwise be read past its end.
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

// Walks the bytes one sequence at a time. The Latin-1 name 63 61 66 E9 gives "caf" and then
// U+DCE9, because E9 announces three bytes and only one is left.
QString decodeFileName(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int n = sequenceLength(p + i, size - i, cp);
        if (n == 0) {
            out.append(QChar(char16_t(ESCAPE_BASE + p[i])));
            // Only the one bad byte is stepped over, so a valid sequence starting right after it
            // is still read as text.
            ++i;
            continue;
        }
        // Above U+FFFF a QString needs two units: U+1F600 less 0x10000 is 0xF600, whose upper bits
        // give D83D and whose lower ten give DE00.
        if (cp >= 0x10000) {
            out.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
            out.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += n;
    }
    return out;
}

// The exact reverse of decodeFileName for names that came from it. Escapes go out as single bytes,
// everything else as UTF-8: U+00E9 becomes C3 A9, while U+DCE9 becomes the one byte E9.
QByteArray encodeFileName(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    const auto put = [&out](char32_t cp) {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (isEscape(u)) {
            out.append(char(u - ESCAPE_BASE));
        } else if (QChar::isHighSurrogate(u) && i + 1 < name.size()
                   && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            put(QChar::surrogateToUcs4(u, name.at(i + 1).unicode()));
            // The low half is used up together with the high one. Met alone on the next turn it
            // could pass isEscape and go out as a stray byte.
            ++i;
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD); // a broken pair no listing produced
        } else {
            put(u);
        }
    }
    return out;
}

std::filesystem::path fsPath(const QString& name)
{
    // The path is built from bytes, so no text conversion by the library can touch the name.
    return std::filesystem::path(encodeFileName(name).toStdString());
}

QString fromFsPath(const std::filesystem::path& path)
{
    const std::string& s = path.native();
    return decodeFileName(QByteArray(s.data(), qsizetype(s.size())));
}

QString fileStem(const QString& name)
{
    // The stem is cut from the bytes: "/a.b/movie.tar.gz" gives "movie.tar", and ".profile" stays
    // whole.
    return fromFsPath(fsPath(name).stem());
}

QString replaceExtension(const QString& name, const QString& extension)
{
    // The standard call puts in the dot when `extension` lacks one, and an empty `extension` just
    // removes the old one.
    return fromFsPath(fsPath(name).replace_extension(fsPath(extension)));
}

QUrl fileUrl(const QString& absolutePath)
{
    if (!hasForeignBytes(absolutePath))
        return QUrl::fromLocalFile(absolutePath);
    // The slashes are left unencoded because they separate the folders, and a foreign byte such as
    // E9 travels as %E9. The path must begin with "/", or its first part would be read as the
    // host.
    return QUrl::fromEncoded("file://" + encodeFileName(absolutePath).toPercentEncoding("/"), QUrl::StrictMode);
}

QString pathOfFileUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return url.toLocalFile(); // a share: Qt's own form
    // The path is taken still encoded and the percent signs are undone on bytes. Letting QUrl
    // decode it would turn %E9 into U+FFFD before decodeFileName could see the byte.
    return decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString pathOfFileText(const QString& text)
{
    if (!text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return text;
    const QUrl url(text);
    if (url.isLocalFile())
        return pathOfFileUrl(url);
    // Reached when the text has the prefix but QUrl does not accept it as a local file: just the
    // prefix is cut off, 7 characters with the slashes or 5 without.
    return text.mid(text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? 7 : 5);
}

QStringList pathsOfFileUrls(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = pathOfFileUrl(url);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

bool hasForeignBytes(const QString& name)
{
    for (const QChar c : name) {
        if (isEscape(c.unicode()))
            return true;
    }
    return false;
}

namespace {

// Fills `st` for the file itself or, without `follow`, for the link. Any failure gives false, so a
// dangling link or a folder that may not be searched reads as "not there" in the callers that
// follow links.
bool statOf(const QString& name, struct stat& st, bool follow)
{
    const QByteArray bytes = encodeFileName(name);
    return !bytes.isEmpty() && (follow ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) == 0;
}

} // namespace

bool pathExists(const QString& name)
{
    struct stat st {};
    return statOf(name, st, true);
}

bool isDirectory(const QString& name)
{
    struct stat st {};
    return statOf(name, st, true) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const QString& name)
{
    struct stat st {};
    return statOf(name, st, true) && S_ISREG(st.st_mode);
}

bool isSymLink(const QString& name)
{
    struct stat st {};
    return statOf(name, st, false) && S_ISLNK(st.st_mode);
}

QString canonicalPath(const QString& name)
{
    const QByteArray bytes = encodeFileName(name);
    // The system reads a name only up to a NUL: one inside would resolve
    // another file than the one named.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return {};
    // With a null buffer realpath allocates the result, which must be given back with free after
    // it has been copied into the QString.
    char* resolved = ::realpath(bytes.constData(), nullptr);
    if (!resolved)
        return {};
    const QString out = decodeFileName(QByteArray(resolved));
    std::free(resolved);
    return out;
}

bool isAccessible(const QString& name, int mode)
{
    return !name.isEmpty() && ::access(encodeFileName(name).constData(), mode) == 0;
}

bool openForReading(QFile& file, const QString& name)
{
    if (!hasForeignBytes(name)) {
        file.setFileName(name);
        return file.open(QIODevice::ReadOnly);
    }
    // Close-on-exec keeps the descriptor from leaking into programs started while the file is
    // open.
    const int fd = ::open(encodeFileName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here on `file` owns the descriptor and closes it. If this open fails ownership stays
    // here, hence the close below. The file has no name set on this path.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

// Rebuilds the path part by part. Once a damaged folder name has been matched, its real form is in
// `resolved`, so that the next folder can be opened. Parts without U+FFFD are taken over
// unchecked.
QString resolveReplacedName(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter) || pathExists(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.contains(QChar::ReplacementCharacter)) {
            // The first part of a relative path is looked up in the current folder. For "/x" the
            // first part is empty, so `resolved` is still empty at the second part and the root is
            // listed.
            const QString folder = i == 0 ? QStringLiteral(".") : resolved.isEmpty() ? QStringLiteral("/") : resolved;
            DIR* dir = ::opendir(encodeFileName(folder).constData());
            if (!dir)
                return path;
            int found = 0;
            QString match;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray native(entry->d_name);
                // What Qt makes of these bytes is what the caller was given.
                if (QString::fromUtf8(native) == part) {
                    ++found;
                    match = decodeFileName(native);
                }
            }
            ::closedir(dir);
            if (found != 1)
                return path; // none, or several that read alike: not ours to pick
            part = match;
        }
        resolved += (i == 0 ? QString() : QStringLiteral("/")) + part;
    }
    return resolved;
}

QString displayFileName(const QString& name)
{
    if (!hasForeignBytes(name))
        return name;
    // The result is for showing only: U+DCE9 becomes U+00E9, which encodeFileName would write as
    // two bytes, so it no longer leads to the file.
    QString out = name;
    for (QChar& c : out) {
        if (!isEscape(c.unicode()))
            continue;
        // Bytes 0x80-0x9F are control characters in Latin-1: shown as such
        // they would vanish or garble the line.
        const char16_t byte = char16_t(c.unicode() - ESCAPE_BASE);
        c = byte >= 0xA0 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace platform
