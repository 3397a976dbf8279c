/*
 * Turns page and album templates into HTML bytes by plain text replacement, keeping no state
 * between calls. A single page goes through substituteTemplate, which looks up three-character
 * variables by name. An album page is made in pieces: BuildAlbumHead, BuildAlbumItem and
 * BuildAlbumTail each cut the same template text at the table markers and work on their own part.
 * The album builders escape the texts they insert, while substituteTemplate inserts its values
 * untouched, so its caller has to escape them beforehand.
 */
#include "Src/Mantaro/Dialogs/PublishTemplate.h"
#include "Platform/FileNames.h"

#include "Engine/Constants.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace mantaro {

namespace publish {

namespace {

// Copies by explicit length, so the view needs no terminating NUL.
QByteArray view(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// "$" + letter variables of the album: the letter after the "$" decides,
// and that many characters are replaced whatever follows it.
struct LetterVariable {
    char letter;
    // Counts the "$" as well: "$TITLE" is 6.
    int length;
    QByteArray value;
};

// The first "$" decides: a known letter replaces its fixed length, anything
// else (or a "$" at the very end) ends the replacing. Inserted text is not
// searched again.
QByteArray replaceLetterVariables(QByteArray text, const QList<LetterVariable>& variables)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf('$', from);
        if (at < 0 || at + 1 >= text.size())
            return text;
        const char letter = text.at(at + 1);
        const LetterVariable* found = nullptr;
        for (const LetterVariable& v : variables) {
            if (v.letter == letter) {
                found = &v;
                break;
            }
        }
        if (!found)
            return text;
        // The length is clamped to what is left of the text. With letter N and length 5, "$N12345"
        // loses "$N123" and keeps "45" after the value.
        text.replace(at, std::min<qsizetype>(found->length, text.size() - at), found->value);
        from = at + found->value.size();
    }
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// Cuts the packed list into pieces of three characters. The position of a name here is the index
// of its value in substituteTemplate, so reordering the list means reordering the values of the
// callers too.
QList<QByteArray> variableNames()
{
    const QByteArray all = view(swf::TEMPLATE_VARIABLE_LIST);
    QList<QByteArray> names;
    for (qsizetype i = 0; i + 3 <= all.size(); i += 3)
        names.append(all.mid(i, 3));
    return names;
}

QByteArray templateText(const QByteArray& fileBytes)
{
    const qsizetype nul = fileBytes.indexOf('\0');
    return nul < 0 ? fileBytes : fileBytes.left(nul);
}

// Works in one pass over the input, so the "&" of a reference just written is not escaped again.
// Text that already holds "&lt;" comes out as "&amp;lt;" and is displayed as it was typed.
QString htmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Splitting comes first because percent-encoding a whole path would turn each "/" into %2F. Empty
// parts survive the split and join, so doubled slashes stay. Example: "a b/c#.swf" becomes
// "a%20b/c%23.swf".
QString urlPath(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(parts.size());
    for (const QString& part : parts)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
    return encoded.join(QLatin1Char('/'));
}

// The order matters: escaping first would have the "&" and ";" of the references percent-encoded,
// and the link would name another file.
QString htmlUrl(const QString& relative)
{
    return htmlEscape(urlPath(relative));
}

QByteArray substituteTemplate(const QByteArray& tpl, const QList<QByteArray>& values)
{
    QByteArray text = templateText(tpl);
    const QList<QByteArray> names = variableNames();
    qsizetype from = 0;
    for (;;) {
        // A variable needs three characters: the last two are never looked at.
        qsizetype at = text.indexOf('$', from);
        if (at < 0 || at + 3 > text.size())
            return text;
        const QByteArray candidate = text.mid(at, 3).toUpper();
        const qsizetype index = names.indexOf(candidate);
        // An unknown name, or one with no value supplied, stays in the text. The search resumes
        // one character on, not three, so that "$$TI" still finds "$TI" after the first "$" fails.
        if (index < 0 || index >= values.size()) {
            from = at + 1;
            continue;
        }
        const QByteArray& value = values.at(index);
        text.replace(at, 3, value);
        // Go on after the value: a title holding "$LO" stays text.
        from = at + value.size();
    }
}

// Two hex digits a channel, padded with a zero: QColor(17, 0, 5) gives "#110005". Alpha is left
// out.
QString ColorToHtml(const QColor& colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(colour.red(), 2, 16, QLatin1Char('0'))
        .arg(colour.green(), 2, 16, QLatin1Char('0'))
        .arg(colour.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Truncates instead of rounding, so a value just below a unit never shows as 1024.0. For 1048575
// bytes kb is 1023.999, m is 0, and the text is "1023.9 KB"; 1536 bytes give "1.5 KB".
QString FormatSize(qint64 size)
{
    const double kb = double(size) / 1024.0;
    const double mb = kb / 1024.0;
    const qint64 k = qint64(kb);
    const qint64 m = qint64(mb);
    if (k == 0)
        return QString::number(size) + QLatin1String(" bytes");
    if (m == 0)
        return QStringLiteral("%1.%2 KB").arg(k).arg(qint64((kb - double(k)) * 10.0));
    return QStringLiteral("%1.%2 MB").arg(m).arg(qint64((mb - double(m)) * 10.0));
}

// The number goes before the last dot only: "album.v2.html" with page 3 gives "album.v2_03.html".
// Pages from 100 on simply take more digits, and a name without a dot gets the number at its end.
QString AlbumPageFileName(const QString& path, unsigned page)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return base + QLatin1Char('_') + (page <= 9 ? QLatin1String("0") : QLatin1String()) + QString::number(page)
           + extension;
}

// A name of 24 characters becomes 20 plus the dots, 23 in all, so the result never exceeds 23.
QString shortName(const QString& name)
{
    return name.size() > 23 ? name.left(20) + QLatin1String("...") : name;
}

int albumPageCount(int movies, int perPage)
{
    if (movies <= 0 || perPage <= 0)
        return 0;
    // Rounds up: 12 movies at 6 a page give 11 / 6 + 1 = 2, and 13 give 12 / 6 + 1 = 3.
    // Subtracting first also avoids the overflow that adding perPage - 1 could cause.
    return (movies - 1) / perPage + 1;
}

AlbumParts splitAlbumTemplate(const QByteArray& text)
{
    AlbumParts parts;
    const QByteArray begin = view(swf::ALBUM_TABLE_BEGIN);
    const QByteArray end = view(swf::ALBUM_TABLE_END);
    const qsizetype b = text.indexOf(begin);
    const qsizetype e = text.indexOf(end);
    // With either marker absent all three parts stay empty and valid stays false; the callers in
    // this namespace then simply work on empty text.
    if (b < 0 || e < 0)
        return parts;
    parts.valid = true;
    parts.head = text.left(b);
    const qsizetype itemStart = b + begin.size();
    parts.item = e > itemStart ? text.mid(itemStart, e - itemStart) : QByteArray();
    parts.rest = text.mid(e + end.size());
    return parts;
}

// Unlike the item and the tail, the head does not need both markers: without the opening one the
// whole text counts as head. Variables are replaced before the end of the HEAD is looked for; an
// inserted title cannot be mistaken for that tag, because its "<" has been escaped.
QByteArray BuildAlbumHead(
    const QByteArray& text, const QString& pageTitle, const QString& albumTitle, const BodyColours& colours)
{
    const qsizetype begin = text.indexOf(view(swf::ALBUM_TABLE_BEGIN));
    QByteArray head = begin < 0 ? text : text.left(begin);
    head =
        replaceLetterVariables(head, {{'P', 10, utf8(htmlEscape(pageTitle))}, {'T', 6, utf8(htmlEscape(albumTitle))}});
    const QByteArray headEnd = view(swf::HTML_HEAD_END);
    const qsizetype p = head.indexOf(headEnd);
    // Without a closing HEAD tag there is no place for the BODY tag, so the head goes out without
    // one.
    if (p < 0)
        return head;
    const QByteArray body = "<BODY bgcolor=\"" + utf8(ColorToHtml(colours.background)) + "\" text=\""
                            + utf8(ColorToHtml(colours.text)) + "\" link=\"" + utf8(ColorToHtml(colours.link))
                            + "\" vlink=\"" + utf8(ColorToHtml(colours.visitedLink)) + "\" alink=\""
                            + utf8(ColorToHtml(colours.activeLink)) + "\">";
    // The extra 1 steps over the character after the tag, normally a line end. The clamp covers a
    // head that ends right at the tag.
    const qsizetype after = std::min<qsizetype>(p + headEnd.size() + 1, head.size());
    return head.left(after) + body + head.mid(after);
}

// Cuts off whatever follows the closing HTML tag; if that tag is absent the remainder is kept
// whole. A template lacking a marker gives an empty tail.
QByteArray BuildAlbumTail(const QByteArray& text)
{
    QByteArray tail = splitAlbumTemplate(text).rest;
    const QByteArray htmlEnd = view(swf::HTML_END);
    const qsizetype end = tail.indexOf(htmlEnd);
    if (end >= 0)
        tail.truncate(end + htmlEnd.size());
    return tail;
}

// Links go through htmlUrl and shown texts through htmlEscape; numbers need neither. A "$"
// followed by a letter outside this table stops the replacing, so variables after it in the cell
// stay as they are.
QByteArray BuildAlbumItem(const QByteArray& text, const AlbumItem& item)
{
    QByteArray cell =
        replaceLetterVariables(splitAlbumTemplate(text).item, {
                                                                  {'N', 5, utf8(htmlEscape(item.name))},
                                                                  {'S', 4, utf8(htmlUrl(item.swf))},
                                                                  {'J', 4, utf8(htmlUrl(item.jpg))},
                                                                  {'K', 6, utf8(htmlEscape(item.size))},
                                                                  {'W', 6, QByteArray::number(item.width)},
                                                                  {'H', 7, QByteArray::number(item.height)},
                                                                  {'F', 4, QByteArray::number(item.frameRate)},
                                                                  {'V', 8, QByteArray::number(item.frameCount)},
                                                              });
    cell.replace('\r', ' ');
    return cell;
}

// The current page is shown bold without a link. The other links hold a bare file name, so they
// work only while all pages of the album lie in the same folder.
QByteArray navigationBlock(const QString& outputPath, int page, int pageCount)
{
    QByteArray block =
        "<TABLE width=\"100%\" border=\"0\" cellpadding=\"10\"                    cellspacing=\"1\" "
        "bgcolor=\"#FFFFFF\">\n                    <TBODY>\n<TR>\n<TD class=text align=middle><B>Pages</B> (";
    block += QByteArray::number(pageCount) + ") :";
    for (int k = 1; k <= pageCount; ++k) {
        if (k == page)
            block += "[ <B>" + QByteArray::number(k) + "</B> ]\n";
        else
            block += "<A href=\"" + utf8(htmlUrl(AlbumPageFileName(outputPath, unsigned(k)))) + "\">"
                     + QByteArray::number(k) + "</A>\n";
    }
    block += "\n</TD></TR></TBODY></TABLE>\n<BR>\n\n";
    return block;
}

QByteArray albumFirstLine()
{
    // Keeps just the host part of the address, without scheme or path.
    const QByteArray site = QUrl(QString::fromLatin1(view(swf::URL_MAKER))).host().toUtf8();
    return "<META Made with " + view(swf::PRODUCT_TITLE) + " | " + site + ">\n\n";
}

QByteArray toCrLf(const QByteArray& text)
{
    QByteArray out;
    // Leaves room for one added CR per 16 bytes: 1600 bytes reserve 1700. More line ends than that
    // just make the array grow.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Looks back in the input, not the output, so an existing CR LF gains nothing and
        // converting twice equals converting once.
        if (c == '\n' && (i == 0 || text.at(i - 1) != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

// The folder is judged before the name, so when both are bad InvalidDirectory is reported. A path
// without any "/" has no folder and fails that first check.
NameCheck checkOutputName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    QString name = slash < 0 ? path : path.mid(slash + 1);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (folder.isEmpty() || !platform::isDirectory(folder))
        return NameCheck::InvalidDirectory;
    if (name.isEmpty())
        return NameCheck::InvalidFile;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot has to lie after the last slash: in "/a.b/page" the dot is at 2 and the slash at 4,
    // so the name counts as having no extension.
    const QString extension = dot > slash ? path.mid(dot).toUpper() : QString();
    if (extension != QLatin1String(".HTML") && extension != QLatin1String(".HTM"))
        return NameCheck::InvalidFile;
    return NameCheck::Ok;
}

} // namespace publish

} // namespace mantaro
