/*
 * Moves script text between the bytes of a file and the UTF-8 used in memory. Reading returns the
 * raw bytes together with a detected TextFormat; decodeText needs both, and encodeText takes the
 * same format to restore encoding and byte order mark. Neither conversion touches line ends, which
 * are only detected, or added where splitLongLines cuts. The write function expects bytes that are
 * already encoded, so a text the encoding cannot hold is refused before the file is touched.
 */
#include "Src/Kelvo/TextFile.h"

#include "Src/Kelvo/FileNames.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

namespace {

const QByteArray BOM_UTF8("\xEF\xBB\xBF", 3);
const QByteArray BOM_UTF16LE("\xFF\xFE", 2);
const QByteArray BOM_UTF16BE("\xFE\xFF", 2);

// Returns references to lasting objects, so callers may keep them. Windows-1252 has no mark and
// gets an empty array, which adds nothing even when format.bom is set.
const QByteArray& bomOf(TextEncoding encoding)
{
    static const QByteArray none;
    switch (encoding) {
    case TextEncoding::Utf8: return BOM_UTF8;
    case TextEncoding::Utf16LE: return BOM_UTF16LE;
    case TextEncoding::Utf16BE: return BOM_UTF16BE;
    case TextEncoding::Windows1252: break;
    }
    return none;
}

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // The decoding happens in the conversion to QString, so this unused variable is needed for
    // hasError() to mean anything.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(platform::windows1252Char(b));
    }
    return text;
}

// Works by UTF-16 unit, one byte for each. At the first unit without a byte it gives up and leaves
// bytes half filled, which is why encodeText passes a local buffer.
bool toWindows1252(const QString& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int found = platform::windows1252Byte(text[i].unicode());
        if (found < 0)
            return false;
        bytes[i] = char(found);
    }
    return true;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Overwrites the file in place, for a file whose replacement would split its
// hard links or lose its owner. The old bytes are put back when a write fails.
} // namespace

// A byte order mark decides first; without one, bytes that are not valid UTF-8 are taken as
// Windows-1252. Plain ASCII and an empty file are valid UTF-8 and keep TextFormat's default
// encoding. The first line end found settles lineEnd for the whole file, and a file without one
// keeps the default.
TextFormat detectFormat(const QByteArray& bytes)
{
    TextFormat format;
    if (bytes.startsWith(BOM_UTF8)) {
        format.bom = true;
    } else if (bytes.startsWith(BOM_UTF16LE)) {
        format = {TextEncoding::Utf16LE, true};
    } else if (bytes.startsWith(BOM_UTF16BE)) {
        format = {TextEncoding::Utf16BE, true};
    } else if (!isValidUtf8(bytes)) {
        format.encoding = TextEncoding::Windows1252;
    }
    // The first line end, read in code units of the encoding.
    const bool wide = format.encoding == TextEncoding::Utf16LE || format.encoding == TextEncoding::Utf16BE;
    const qsizetype step = wide ? 2 : 1;
    // Searching UTF-16 byte by byte would find false line ends, such as the low byte of U+010A. In
    // little endian 0D 00 0A 00 reads as 0x000D, 0x000A and gives CrLf.
    const auto unit = [&](qsizetype i) -> char16_t {
        if (!wide)
            return static_cast<unsigned char>(bytes[i]);
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return format.encoding == TextEncoding::Utf16LE ? char16_t(a | b << 8) : char16_t(b | a << 8);
    };
    // The bound needs a whole unit, so an odd last byte of UTF-16 is ignored and unit() does not
    // read past the end.
    for (qsizetype i = format.bom ? bomOf(format.encoding).size() : 0; i + step <= bytes.size(); i += step) {
        const char16_t c = unit(i);
        if (c == u'\n') {
            format.lineEnd = LineEnd::Lf;
            break;
        }
        if (c == u'\r') {
            // The bound is tested before the next unit is read; a CR as the last unit is therefore
            // Cr.
            format.lineEnd = i + 2 * step <= bytes.size() && unit(i + step) == u'\n' ? LineEnd::CrLf : LineEnd::Cr;
            break;
        }
    }
    return format;
}

QByteArray lineEndBytes(LineEnd end)
{
    switch (end) {
    case LineEnd::CrLf: return QByteArrayLiteral("\r\n");
    case LineEnd::Lf: return QByteArrayLiteral("\n");
    case LineEnd::Cr: return QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\r\n");
}

// Lines longer than limit bytes are cut into pieces of at most piece bytes, joined by lineEnd; the
// other lines stay as they are. piece must be above zero, as it is a divisor and the step of the
// loop. Unchanged text is copied in runs: copied marks how far out has got, and when nothing was
// cut the input itself is returned.
QByteArray splitLongLines(const QByteArray& utf8, qsizetype limit, qsizetype piece, const QByteArray& lineEnd)
{
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const auto isSeparator = [](char c) {
        return c == ';' || c == ',' || c == '{' || c == '}' || c == ' ' || c == '\t';
    };
    QByteArray out;
    qsizetype copied = 0; // utf8 up to here is in `out`
    qsizetype lineStart = 0;
    const qsizetype size = utf8.size();
    while (lineStart < size) {
        qsizetype lineEndAt = lineStart;
        while (lineEndAt < size && !isLineEnd(utf8[lineEndAt]))
            ++lineEndAt;
        if (lineEndAt - lineStart > limit) {
            if (out.isEmpty())
                out.reserve(size + size / piece * lineEnd.size() + 16);
            out.append(utf8.constData() + copied, lineStart - copied);
            qsizetype at = lineStart;
            while (lineEndAt - at > piece) {
                qsizetype cut = at + piece;
                // After the last separator of the piece's last quarter, else
                // at the last character start.
                qsizetype k = cut;
                // With piece 8 the last quarter is the final two bytes. In "abcdef;hijkl" with
                // limit 10, k drops from 8 to 7, just behind the semicolon, giving "abcdef;" and
                // "hijkl". Without a separator there k reaches 6 and the cut stays at 8.
                while (k > at + piece * 3 / 4 && !isSeparator(utf8[k - 1]))
                    --k;
                if (k > at + piece * 3 / 4)
                    cut = k;
                else
                    while (cut > at + 1 && isContinuation(utf8[cut]))
                        --cut;
                out.append(utf8.constData() + at, cut - at);
                out.append(lineEnd);
                at = cut;
            }
            // The rest after the last cut is not copied yet; it goes out with the next run or with
            // the final append.
            copied = at;
        }
        lineStart = lineEndAt;
        // Skips a whole run of line ends at once, so CRLF pairs and blank lines are passed over
        // together.
        while (lineStart < size && isLineEnd(utf8[lineStart]))
            ++lineStart;
    }
    if (out.isEmpty())
        return utf8;
    out.append(utf8.constData() + copied, size - copied);
    return out;
}

QByteArray decodeText(const QByteArray& bytes, const TextFormat& format)
{
    const QByteArray& bom = bomOf(format.encoding);
    const QByteArray body = format.bom && bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes;
    switch (format.encoding) {
    // UTF-8 is returned without a trip through QString, so invalid bytes after a mark survive
    // instead of being replaced.
    case TextEncoding::Utf8: return body;
    case TextEncoding::Windows1252: return fromWindows1252(body).toUtf8();
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        QStringDecoder decoder(
            format.encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        return QString(decoder.decode(body)).toUtf8();
    }
    }
    return body;
}

bool encodeText(const QByteArray& utf8, const TextFormat& format, QByteArray& bytes)
{
    QByteArray body;
    switch (format.encoding) {
    case TextEncoding::Utf8: body = utf8; break;
    case TextEncoding::Windows1252:
        // On failure the caller's bytes are still untouched, as they are assigned only at the end.
        if (!toWindows1252(QString::fromUtf8(utf8), body))
            return false;
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        QStringEncoder encoder(
            format.encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        body = encoder.encode(QString::fromUtf8(utf8));
        break;
    }
    }
    // The encoder writes no mark by default, so this is the one place that adds it and it cannot
    // appear twice.
    bytes = format.bom ? bomOf(format.encoding) + body : body;
    return true;
}

TextFileResult readTextFile(const QString& path, QByteArray& bytes, TextFormat& format)
{
    // A save that was killed while it wrote the file in place is finished first.
    platform::finishInterruptedWrites(std::filesystem::path(platform::encodeFileName(path).toStdString()));
    const int fd = ::open(platform::encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {false, QStringLiteral("Cannot open file \"%1\". %2").arg(shownFileName(path), errnoText())};
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on each return below; if it
    // fails the descriptor is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {false, QStringLiteral("Cannot open file \"%1\". %2").arg(shownFileName(path), file.errorString())};
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, QStringLiteral("Cannot read file \"%1\". %2").arg(shownFileName(path), file.errorString())};
    // Reached only after a full read. On an earlier error format keeps the caller's value, though
    // bytes may already hold part of the file.
    format = detectFormat(bytes);
    return {true, {}};
}

TextFileResult writeTextFile(const QString& path, const QByteArray& bytes)
{
    // The one replace-write keeps links, owner, mode and other names, and a
    // write it has to make in place is finished after a kill.
    platform::AtomicFile file{std::filesystem::path(platform::encodeFileName(path).toStdString())};
    // Reads file.error() when called, so it reports the step that has just failed. Passing all the
    // texts to one arg() call keeps a percent sign in a file name from being taken as a place
    // marker.
    const auto failed = [&](const char* what) {
        return TextFileResult{
            false, QStringLiteral("%1 file \"%2\". %3")
                       .arg(QLatin1String(what), shownFileName(path), QString::fromLocal8Bit(file.error().c_str()))};
    };
    if (!file.open())
        return failed("Cannot create");
    // The order matters: commit() runs only when the whole write has succeeded.
    if (!file.write(bytes.constData(), std::size_t(bytes.size())) || !file.commit())
        return failed("Cannot write");
    return {true, {}};
}

} // namespace kelvo
