#include "Src/Pellum/PageScan.h"

#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MovieCache.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

#include <gumbo.h>

#include <vector>

namespace pellum {

namespace {

QString attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// What a Flash control would play: its "movie" parameter, else "src", else its data.
QString objectMovie(const GumboElement& object)
{
    QString src;
    for (unsigned i = 0; i < object.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(object.children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_PARAM)
            continue;
        const QString name = attribute(child->v.element, "name").trimmed();
        if (name.compare(QLatin1String("movie"), Qt::CaseInsensitive) == 0)
            return attribute(child->v.element, "value");
        if (src.isEmpty() && name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0)
            src = attribute(child->v.element, "value");
    }
    return src.isEmpty() ? attribute(object, "data") : src;
}

void walk(const GumboNode* root, const QString& pageUrl, PageContent& content)
{
    // Pre-order without recursion: a hostile page may nest elements deeply.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE && node->type != GUMBO_NODE_DOCUMENT)
            continue;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else {
            const GumboElement& e = node->v.element;
            children = &e.children;
            switch (e.tag) {
            case GUMBO_TAG_OBJECT:
                if (attribute(e, "classid").trimmed().compare(FLASH_CLASS_ID, Qt::CaseInsensitive) == 0) {
                    const QString url = ResolveMovieUrl(pageUrl, objectMovie(e));
                    if (!url.isEmpty())
                        content.movies << url;
                }
                break;
            case GUMBO_TAG_EMBED: {
                const QString src = attribute(e, "src").trimmed();
                if (HasSwfExtension(src)) {
                    const QString url = ResolveMovieUrl(pageUrl, src);
                    if (!url.isEmpty())
                        content.movies << url;
                }
                break;
            }
            case GUMBO_TAG_FRAME:
            case GUMBO_TAG_IFRAME: {
                const QString url = ResolveMovieUrl(pageUrl, attribute(e, "src"));
                if (!url.isEmpty())
                    content.frames << url;
                break;
            }
            default:
                break;
            }
        }
        for (unsigned i = children->length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements that never stay open, or that the next sibling closes by itself.
bool opensNoLevel(const QByteArray& name)
{
    static const QList<QByteArray> names = {
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track",
        "wbr", "keygen", "basefont", "bgsound", "frame", "image", "p", "li", "dt", "dd", "option", "optgroup",
        "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup", "caption", "rb", "rt", "rtc", "rp", "html",
        "head", "body"};
    return names.contains(name);
}

// Elements whose content is text up to their own end tag.
bool holdsRawText(const QByteArray& name)
{
    static const QList<QByteArray> names = {"script", "style", "textarea", "title", "xmp", "noembed",
                                            "noframes", "iframe", "plaintext"};
    return names.contains(name);
}

} // namespace

qsizetype ParseableLength(const QByteArray& page, int maxDepth)
{
    const QByteArray html = page.toLower();
    const qsizetype size = html.size();
    int depth = 0;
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
            depth = std::max(0, depth - 1);
            continue;
        }
        if (selfClosing)
            continue;
        if (holdsRawText(name)) {
            const qsizetype end = html.indexOf("</" + name, i);
            i = end < 0 ? size : end;
            continue;
        }
        if (++depth > maxDepth)
            return tagStart;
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
    PageContent content;
    const QByteArray text = PageTextAsUtf8(html);
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are not wanted, and recording them costs memory that grows
    // with the square of the nesting.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, text.constData(),
                                                   static_cast<size_t>(ParseableLength(text, MAX_PARSE_DEPTH)));
    if (!output)
        return content;
    walk(output->document, pageUrl, content);
    gumbo_destroy_output(&options, output);
    return content;
}

PageScanner::PageScanner(const MovieCache& cache, int maxDepth, qint64 maxPageBytes)
    : m_cache(cache), m_maxDepth(maxDepth), m_maxPageBytes(maxPageBytes)
{
}

bool PageScanner::CollectFlashFiles(const QString& pageUrl, const QString& localFile, QStringList& list)
{
    m_visited.clear();
    return collect(pageUrl, localFile, list, 0);
}

bool PageScanner::collect(const QString& pageUrl, const QString& localFile, QStringList& list, int depth)
{
    const QString canonical = QFileInfo(localFile).canonicalFilePath();
    if (canonical.isEmpty() || m_visited.contains(canonical))
        return false;
    m_visited << canonical;
    QFile file;
    if (!MovieCache::openRegularFile(file, localFile))
        return false;
    // A page beyond the cap is read up to it; its tail is not looked at.
    const QByteArray html = file.read(std::min(file.size(), m_maxPageBytes));
    if (html.isNull() && file.error() != QFileDevice::NoError)
        return false;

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
