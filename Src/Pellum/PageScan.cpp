#include "Src/Pellum/PageScan.h"

#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MovieCache.h"

#include <QFile>
#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace pellum {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `text` equals the lower-case `name` in any case.
bool sameName(QByteArrayView text, QByteArrayView name)
{
    if (text.size() != name.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != name[i])
            return false;
    }
    return true;
}

// The only attributes the scan reads; the first of each name counts.
enum Wanted { SRC, CLASSID, DATA, NAME, VALUE, TYPE, WANTED_COUNT };
constexpr std::array<QByteArrayView, WANTED_COUNT> WANTED_NAMES = {"src", "classid", "data", "name", "value", "type"};

struct Tag {
    QByteArrayView name;
    bool end = false;
    std::array<std::optional<QByteArrayView>, WANTED_COUNT> attributes;

    bool is(QByteArrayView lowerName) const { return sameName(name, lowerName); }
    void add(QByteArrayView attribute, QByteArrayView value)
    {
        for (int w = 0; w < WANTED_COUNT; ++w) {
            if (!attributes[w] && sameName(attribute, WANTED_NAMES[w])) {
                attributes[w] = value;
                return;
            }
        }
    }
};

// Elements whose content is text up to their own end tag.
bool holdsRawText(const Tag& tag)
{
    for (QByteArrayView name : {"script", "style", "textarea", "title", "xmp", "noembed", "noframes", "iframe"}) {
        if (tag.is(name))
            return true;
    }
    return false;
}

qsizetype findByte(QByteArrayView page, char c, qsizetype from)
{
    if (from >= page.size())
        return -1;
    const void* hit = std::memchr(page.data() + from, c, static_cast<size_t>(page.size() - from));
    return hit ? static_cast<const char*>(hit) - page.data() : -1;
}

// Where "</name" followed by a space, "/" or ">" starts, from `from` on; the
// page's size when it never comes.
qsizetype rawTextEnd(QByteArrayView page, qsizetype from, QByteArrayView name)
{
    for (qsizetype i = findByte(page, '<', from); i >= 0; i = findByte(page, '<', i + 1)) {
        const qsizetype after = i + 2 + name.size();
        if (after > page.size() || page[i + 1] != '/' || !sameName(page.sliced(i + 2, name.size()), name))
            continue;
        if (after == page.size() || isHtmlSpace(page[after]) || page[after] == '/' || page[after] == '>')
            return i;
    }
    return page.size();
}

// Reads the tags of a page in one pass, every byte looked at a bounded
// number of times whatever the page's shape: nothing is nested, so neither
// deep pages nor long lists cost more than their length. Comments, raw text
// and tags the page's end cuts give nothing.
template <typename OnTag> void readTags(QByteArrayView page, OnTag&& onTag)
{
    const qsizetype n = page.size();
    auto skipPast = [&](char c, qsizetype from) {
        const qsizetype at = findByte(page, c, from);
        return at < 0 ? n : at + 1;
    };
    qsizetype i = findByte(page, '<', 0);
    while (i >= 0 && i + 1 < n) {
        const char next = page[i + 1];
        if (next == '!' && page.sliced(i).startsWith("<!--")) {
            const qsizetype body = i + 4;
            if (body < n && page[body] == '>')
                i = body + 1;
            else if (body + 1 < n && page[body] == '-' && page[body + 1] == '>')
                i = body + 2;
            else {
                const qsizetype close = page.indexOf(QByteArrayView("-->"), body);
                i = close < 0 ? n : close + 3;
            }
            i = findByte(page, '<', i);
            continue;
        }
        const bool end = next == '/';
        qsizetype j = i + (end ? 2 : 1);
        if (next == '!' || next == '?' || (end && j < n && !isAsciiLetter(page[j]))) {
            i = findByte(page, '<', skipPast('>', i + 2)); // a declaration or a bogus comment
            continue;
        }
        if (j >= n || !isAsciiLetter(page[j])) {
            i = findByte(page, '<', i + 1); // a "<" of the text
            continue;
        }
        Tag tag;
        tag.end = end;
        const qsizetype nameStart = j;
        while (j < n && !isHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>')
            ++j;
        tag.name = page.sliced(nameStart, j - nameStart);
        bool complete = false;
        while (j < n) {
            const char c = page[j];
            if (isHtmlSpace(c) || c == '/') {
                ++j;
                continue;
            }
            if (c == '>') {
                complete = true;
                ++j;
                break;
            }
            const qsizetype attributeStart = j++; // a first "=" belongs to the name
            while (j < n && !isHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>' && page[j] != '=')
                ++j;
            const QByteArrayView attribute = page.sliced(attributeStart, j - attributeStart);
            while (j < n && isHtmlSpace(page[j]))
                ++j;
            QByteArrayView value;
            if (j < n && page[j] == '=') {
                ++j;
                while (j < n && isHtmlSpace(page[j]))
                    ++j;
                if (j < n && (page[j] == '"' || page[j] == '\'')) {
                    const qsizetype close = findByte(page, page[j], j + 1);
                    if (close < 0) {
                        j = n;
                        break;
                    }
                    value = page.sliced(j + 1, close - j - 1);
                    j = close + 1;
                } else {
                    const qsizetype valueStart = j;
                    while (j < n && !isHtmlSpace(page[j]) && page[j] != '>')
                        ++j;
                    value = page.sliced(valueStart, j - valueStart);
                }
            }
            if (!end)
                tag.add(attribute, value);
        }
        if (!complete)
            return;
        onTag(tag);
        i = j;
        if (!end && tag.is("plaintext"))
            return;
        if (!end && holdsRawText(tag))
            i = rawTextEnd(page, i, tag.name);
        i = findByte(page, '<', i);
    }
}

// Character references in an attribute value: numeric ones and the few
// named ones page authors write in addresses.
QString resolveReferences(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const std::pair<QLatin1StringView, char16_t> named[] = {
        {QLatin1StringView("amp;"), u'&'},
        {QLatin1StringView("lt;"), u'<'},
        {QLatin1StringView("gt;"), u'>'},
        {QLatin1StringView("quot;"), u'"'},
        {QLatin1StringView("apos;"), u'\''},
        {QLatin1StringView("nbsp;"), u'\u00a0'},
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i++];
            continue;
        }
        const QStringView rest = QStringView(text).sliced(i + 1);
        if (rest.startsWith(QLatin1Char('#'))) {
            const bool hex = rest.size() > 1 && (rest[1] == QLatin1Char('x') || rest[1] == QLatin1Char('X'));
            qsizetype k = hex ? 2 : 1;
            char32_t code = 0;
            bool digits = false;
            for (; k < rest.size(); ++k) {
                const int digit = QChar::isDigit(rest[k].unicode()) && rest[k].unicode() < 128 ? rest[k].unicode() - '0'
                                  : hex && QChar::isLetter(rest[k].unicode()) && rest[k].toLower() >= QLatin1Char('a')
                                          && rest[k].toLower() <= QLatin1Char('f')
                                      ? rest[k].toLower().unicode() - 'a' + 10
                                      : -1;
                if (digit < 0)
                    break;
                digits = true;
                code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
            }
            if (digits) {
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    code = 0xFFFD;
                out += QString::fromUcs4(&code, 1);
                i += 1 + k + (k < rest.size() && rest[k] == QLatin1Char(';') ? 1 : 0);
                continue;
            }
        } else {
            for (const auto& [name, c] : named) {
                if (rest.startsWith(name)) {
                    out += QChar(c);
                    i += 1 + name.size();
                    goto resolved;
                }
            }
        }
        out += text[i++];
    resolved:;
    }
    return out;
}

bool isValidUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = Utf8SequenceAt(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Gathers what the tags of one page give, in document order. A Flash
// OBJECT's movie is known at its end tag, so its place in the list is kept
// from its start tag on.
class Collector {
public:
    Collector(const QString& pageUrl, bool latin1) : m_pageUrl(pageUrl), m_latin1(latin1) {}

    void onTag(const Tag& tag)
    {
        if (tag.is("object")) {
            if (!tag.end) {
                // The control's class, or the later pages' standard markup:
                // the movie's type, its address in `data`.
                const bool flash =
                    text(tag.attributes[CLASSID]).trimmed().compare(FLASH_CLASS_ID, Qt::CaseInsensitive) == 0
                    || text(tag.attributes[TYPE])
                               .trimmed()
                               .compare(QLatin1String("application/x-shockwave-flash"), Qt::CaseInsensitive)
                           == 0;
                m_objects.push_back({flash ? qsizetype(m_movies.size()) : -1, {}, {}, tag.attributes[DATA]});
                if (flash)
                    m_movies.emplace_back();
            } else if (!m_objects.empty()) {
                closeObject();
            }
        } else if (tag.end) {
            return;
        } else if (tag.is("param")) {
            if (m_objects.empty())
                return;
            OpenObject& object = m_objects.back();
            const QString name = text(tag.attributes[NAME]).trimmed();
            if (!object.movie && name.compare(QLatin1String("movie"), Qt::CaseInsensitive) == 0)
                object.movie = tag.attributes[VALUE].value_or(QByteArrayView(""));
            else if (!object.src && name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0)
                object.src = tag.attributes[VALUE].value_or(QByteArrayView(""));
        } else if (tag.is("embed")) {
            const QString src = text(tag.attributes[SRC]).trimmed();
            if (HasSwfExtension(src))
                m_movies.push_back(ResolveMovieUrl(m_pageUrl, src));
        } else if (tag.is("frame") || tag.is("iframe")) {
            const QString url = ResolveMovieUrl(m_pageUrl, text(tag.attributes[SRC]));
            if (!url.isEmpty())
                m_content.frames << url;
        }
    }

    PageContent finish()
    {
        while (!m_objects.empty())
            closeObject();
        for (QString& movie : m_movies) {
            if (!movie.isEmpty())
                m_content.movies << std::move(movie);
        }
        return std::move(m_content);
    }

private:
    struct OpenObject {
        qsizetype slot; // -1: no Flash object
        std::optional<QByteArrayView> movie, src, data;
    };

    void closeObject()
    {
        const OpenObject object = m_objects.back();
        m_objects.pop_back();
        if (object.slot < 0)
            return;
        // What a Flash control would play: its "movie" parameter, else "src", else its data.
        QString movie = object.movie ? text(object.movie) : QString();
        if (movie.isEmpty() && object.src)
            movie = text(object.src);
        if (movie.isEmpty())
            movie = text(object.data);
        m_movies[static_cast<size_t>(object.slot)] = ResolveMovieUrl(m_pageUrl, movie);
    }

    QString text(const std::optional<QByteArrayView>& raw) const
    {
        if (!raw)
            return {};
        return resolveReferences(m_latin1 ? QString::fromLatin1(*raw) : QString::fromUtf8(*raw));
    }

    QString m_pageUrl;
    bool m_latin1;
    std::vector<OpenObject> m_objects;
    std::vector<QString> m_movies; // empty: an object that gave none
    PageContent m_content;
};

// Elements that never stay open, or that the next sibling closes by itself.
bool opensNoLevel(const QByteArray& name)
{
    static const QList<QByteArray> names = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
        "param", "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image", "p", "li", "dt", "dd",
        "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup", "caption", "rb", "rt", "rtc",
        "rp", "html", "head", "body"};
    return names.contains(name);
}

bool holdsRawText(const QByteArray& name)
{
    static const QList<QByteArray> names = {
        "script", "style", "textarea", "title", "xmp", "noembed", "noframes", "iframe", "plaintext"};
    return names.contains(name);
}

} // namespace

qsizetype ParseableLength(const QByteArray& page, int maxDepth)
{
    const QByteArray html = page.toLower();
    const qsizetype size = html.size();
    // The open elements, and how many of each name: an end tag closes the
    // innermost element of its name and those inside it, and one whose name
    // is not open changes nothing (as a browser ignores it).
    std::vector<QByteArray> open;
    QHash<QByteArray, int> openByName;
    qsizetype i = 0;
    while (i < size) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        const qsizetype tagStart = i;
        if (html.mid(i, 4) == "<!--") {
            const qsizetype end = html.indexOf("-->", i + 4);
            i = end < 0 ? size : end + 3;
            continue;
        }
        const bool closing = i + 1 < size && html[i + 1] == '/';
        qsizetype j = i + (closing ? 2 : 1);
        if (j >= size || !isAsciiLetter(html[j])) {
            ++i;
            continue;
        }
        const qsizetype nameStart = j;
        while (j < size && html[j] != '>' && html[j] != '/' && !QChar::isSpace(uchar(html[j])))
            ++j;
        const QByteArray name = html.mid(nameStart, j - nameStart);
        // The rest of the tag; quoted attribute values may hold ">".
        char quote = 0;
        while (j < size && (quote || html[j] != '>')) {
            if (quote && html[j] == quote)
                quote = 0;
            else if (!quote && (html[j] == '"' || html[j] == '\''))
                quote = html[j];
            ++j;
        }
        const bool selfClosing = j > 0 && j < size && html[j - 1] == '/';
        i = j < size ? j + 1 : size;
        if (opensNoLevel(name))
            continue;
        if (closing) {
            if (openByName.value(name) > 0) {
                QByteArray closed;
                do {
                    closed = std::move(open.back());
                    open.pop_back();
                    --openByName[closed];
                } while (closed != name);
            }
            continue;
        }
        if (selfClosing)
            continue;
        if (holdsRawText(name)) {
            const qsizetype end = html.indexOf("</" + name, i);
            i = end < 0 ? size : end;
            continue;
        }
        if (static_cast<qsizetype>(open.size()) >= maxDepth)
            return tagStart;
        ++openByName[name];
        open.push_back(name);
    }
    return size;
}

QByteArray PageTextAsUtf8(const QByteArray& html)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForHtml(html);
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        return QString(decoder.decode(html)).toUtf8();
    }
    if (encoding) {
        // Either declared UTF-8 or nothing declared: bytes that are no UTF-8
        // are the usual 8-bit pages.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(html);
        if (!utf8.hasError())
            return html;
        return QString::fromLatin1(html).toUtf8();
    }
    return QString::fromLatin1(html).toUtf8();
}

PageContent ScanPage(const QByteArray& html, const QString& pageUrl)
{
    // Pages in 8-bit charsets and UTF-8 keep their markup in ASCII, so their
    // bytes are read as they are and only the values the scan uses are
    // decoded; other encodings are turned into UTF-8 first.
    const QByteArrayView head = QByteArrayView(html).first(std::min<qsizetype>(html.size(), 4096));
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForHtml(head);
    const bool asciiMarkup = !encoding || *encoding == QStringConverter::Utf8 || *encoding == QStringConverter::Latin1
                             || *encoding == QStringConverter::System;
    QByteArray converted;
    bool latin1 = false;
    if (!asciiMarkup)
        converted = PageTextAsUtf8(html);
    else
        latin1 = !encoding || *encoding == QStringConverter::Latin1 || !isValidUtf8(html);
    const QByteArrayView page = asciiMarkup ? QByteArrayView(html) : QByteArrayView(converted);
    Collector collector(pageUrl, latin1);
    readTags(page, [&](const Tag& tag) { collector.onTag(tag); });
    return collector.finish();
}

PageScanner::PageScanner(const MovieCache& cache, int maxDepth, qint64 maxPageBytes)
    : m_cache(cache), m_maxDepth(maxDepth), m_maxPageBytes(maxPageBytes)
{}

bool PageScanner::CollectFlashFiles(const QString& pageUrl, const QString& localFile, QStringList& list)
{
    m_visited.clear();
    m_unscanned.clear();
    const bool ok = collect(pageUrl, localFile, list, 0);
    // An OBJECT and the EMBED inside it (or two frames) name one movie: one row per address.
    list.removeDuplicates();
    return ok;
}

bool PageScanner::collect(const QString& pageUrl, const QString& localFile, QStringList& list, int depth)
{
    const QString canonical = MovieCache::canonicalPath(localFile);
    if (canonical.isEmpty() || m_visited.contains(canonical))
        return false;
    m_visited << canonical;
    QFile file;
    if (!MovieCache::openRegularFile(file, localFile))
        return false;
    // The page is mapped, not read, so that a long page costs no memory of
    // its own; a page the system cannot map is read.
    const qint64 size = std::min(file.size(), m_maxPageBytes);
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray html = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size) : file.read(size);
    if (!mapped && html.size() != size)
        return false;
    if (size < file.size())
        m_unscanned << localFile;

    const PageContent content = ScanPage(html, pageUrl);
    list << content.movies;
    if (depth >= m_maxDepth)
        return true;
    for (const QString& frame : content.frames) {
        const QString frameFile = m_cache.lookup(frame);
        if (!frameFile.isEmpty())
            collect(frame, frameFile, list, depth + 1);
    }
    return true;
}

} // namespace pellum
