/*
 * Free functions that turn text into URLs, file names and display strings, keeping no state
 * between calls; results go back by value or into the caller's own object. File names cross
 * between text and bytes through the platform's decodeFileName and encodeFileName, with percent
 * escapes handled on the byte side. DecodeUrlPath is the shared step: CrackUrl uses it for a whole
 * path, FileNameFromUrl for the last part, which must then pass IsUsableFileName.
 */
#include "Src/Pellum/Helper.h"

#include "Platform/FileNames.h"

#include <QUrl>
#include <cmath>

namespace pellum {

int Utf8SequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    // Lead bytes 0xC0 and 0xC1 fall through to the refusal, because they could only spell values
    // below 0x80. That is why the overlong test further down needs no case for length 2.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC the code goes 0x2, 0x82, 0x20AC,
        // which is above 0x7FF and no surrogate, so the answer is 3.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

QString Latin1FileName(const QString& name)
{
    bool beyondAscii = false;
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return {};
        beyondAscii = beyondAscii || c.unicode() >= 0x80;
    }
    return beyondAscii ? platform::decodeFileName(name.toLatin1()) : QString();
}

QString FileUrlOf(const QString& path)
{
    return QStringLiteral("file://") + QString::fromLatin1(platform::encodeFileName(path).toPercentEncoding("/"));
}

QString DecodeUrlPath(const QString& encoded)
{
    return platform::decodeFileName(QByteArray::fromPercentEncoding(encoded.toUtf8()));
}

bool CrackUrl(const QString& url, UrlParts& parts)
{
    parts = {};
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return false;
    parts.scheme = u.scheme().toLower();
    parts.host = u.host(QUrl::FullyDecoded);
    // The path is taken still encoded, so that an escape such as %E9 reaches the file name decoder
    // as the byte 0xE9 and is not read as UTF-8 by QUrl.
    parts.path = DecodeUrlPath(u.path(QUrl::FullyEncoded));
    return true;
}

QString ResolveMovieUrl(const QString& pageUrl, const QString& movieUrl)
{
    const QString movie = movieUrl.trimmed();
    if (movie.isEmpty())
        return {};
    const QUrl relative(movie, QUrl::TolerantMode);
    if (!relative.isValid())
        return {};
    const QUrl page(pageUrl, QUrl::TolerantMode);
    const QUrl resolved = page.isValid() ? page.resolved(relative) : relative;
    if (!resolved.isValid() || resolved.isRelative())
        return {};
    return resolved.toString(QUrl::FullyEncoded);
}

bool IsUsableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // The category test adds U+0080 to U+009F to the ASCII controls.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString FileNameFromUrl(const QString& url)
{
    QString text = url;
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    // Without a separator both searches give -1, so the whole text is kept. The cut comes before
    // decoding: an escaped %2F stays inside the name and makes IsUsableFileName refuse it.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    text = text.mid(cut + 1);
    const QString name = DecodeUrlPath(text);
    return IsUsableFileName(name) ? name : QString();
}

QString FormatFileSize(qint64 size)
{
    const double kb = static_cast<double>(size) / 1024.0;
    const double mb = kb / 1024.0;
    // Truncated, not rounded: 1536 bytes are 1.5 KB, whole part 1, and the remainder 0.5 times 10
    // gives the digit 5.
    const double wholeKb = std::trunc(kb);
    const double wholeMb = std::trunc(mb);
    if (wholeKb == 0)
        return QString::number(size) + QStringLiteral(" bytes");
    if (wholeMb == 0)
        return QString::number(static_cast<qint64>(wholeKb)) + QLatin1Char('.')
               + QString::number(static_cast<int>(std::trunc((kb - wholeKb) * 10))) + QStringLiteral(" KB");
    return QString::number(static_cast<qint64>(wholeMb)) + QLatin1Char('.')
           + QString::number(static_cast<int>(std::trunc((mb - wholeMb) * 10))) + QStringLiteral(" MB");
}

void AddToHistory(QStringList& history, const QString& old)
{
    if (old.isEmpty())
        return;
    while (history.size() > HISTORY_SIZE)
        history.removeLast();
    // Folders are told apart by their exact text: two folders may differ in case only.
    qsizetype k = history.indexOf(old);
    if (k < 0) {
        if (history.size() < HISTORY_SIZE)
            history.append(QString());
        k = history.size() - 1;
    }
    // Shifting from `k` downwards overwrites only the former place of `old`, the blank just
    // appended or the oldest entry. With A, B, C and `old` C, k is 2 and the result is C, A, B;
    // with a new D a blank is appended, k is 3 and the result is D, A, B, C.
    for (qsizetype i = k; i >= 1; --i)
        history[i] = history[i - 1];
    history[0] = old;
}

bool HasSwfExtension(const QString& text)
{
    return text.size() > SWF_EXTENSION.size() && text.endsWith(SWF_EXTENSION, Qt::CaseInsensitive);
}

} // namespace pellum
