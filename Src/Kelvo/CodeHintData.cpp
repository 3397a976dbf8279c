/*
 * Turns the three hint XML files into lookup maps for the hint engine. Load goes through the files
 * in a fixed order and hands the bytes of each to its reader, which walks the flat tag list from
 * scanXmlTags and keeps the current element in local variables instead of a tree. The maps hold
 * plain pointers; the objects behind them belong to m_items, m_lists and m_patternLists, so a
 * pointer from membersOf or patternsOf lives as long as the data source. The readers add to the
 * maps and never clear them.
 */
#include "Src/Kelvo/CodeHintData.h"

#include "Platform/Core/AppPaths.h"
#include "Src/Kelvo/Constants.h"
#include "Platform/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvo {

namespace {

// Ends tag names and attribute names alike. A quote is not in the set, so a stray quote becomes
// part of a name.
bool isNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '=';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Replaces the five predefined XML entities and numeric character references; an unknown reference
// stays as it was written. For example, "&#x41;" gives "A", while "&foo;" comes back unchanged.
QString decodeEntities(const QByteArray& raw)
{
    QString out;
    const QString s = QString::fromUtf8(raw);
    // Decoding never makes the text longer, so this one reservation is enough.
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        // The distance counts from '&' to ';', so at most nine characters fit between them, enough
        // for the eight of "#x10FFFF". The limit keeps a bare '&' from pairing with a semicolon
        // far behind it.
        if (semi < 0 || semi - i > 10) {
            out += s[i];
            continue;
        }
        const QString name = s.mid(i + 1, semi - i - 1);
        QString replacement;
        if (name == QLatin1String("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1String("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1String("quot"))
            replacement = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            replacement = QStringLiteral("'");
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code =
                name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // toUInt clears ok on a wrong digit and on overflow. Zero and values above 0x10FFFF,
            // the last Unicode code point, leave replacement empty, and the reference stays as
            // text.
            if (ok && code > 0 && code <= 0x10FFFF)
                replacement = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        }
        // Only the '&' is copied here; the next passes of the loop copy the rest of the unknown
        // reference as ordinary characters.
        if (replacement.isEmpty()) {
            out += s[i];
            continue;
        }
        out += replacement;
        // The loop's ++i then steps over the semicolon. The replacement itself is not scanned
        // again, so "&amp;lt;" becomes "&lt;" and goes no further.
        i = semi;
    }
    return out;
}

// Index just past `terminator` from `from`, or -1 when it never comes.
qsizetype skipPast(const QByteArray& text, qsizetype from, const char* terminator)
{
    const qsizetype at = text.indexOf(terminator, from);
    return at < 0 ? -1 : at + qsizetype(qstrlen(terminator));
}

} // namespace

QString XmlTag::attribute(const QString& attributeName) const
{
    // Runs in file order, so the first of several attributes with the same name wins.
    for (const auto& [n, v] : attributes)
        if (n == attributeName)
            return v;
    return {};
}

// Each pass looks for the next '<' and either jumps over a construct that gives no tag or parses
// one tag there. i is where the next pass begins; -1 in it marks a construct without an end and
// stops the scan.
std::vector<XmlTag> scanXmlTags(const QByteArray& text)
{
    std::vector<XmlTag> tags;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = text.indexOf('<', i);
        if (lt < 0)
            break;
        i = lt;
        // The longer openings are tested first, because comments and CDATA also begin with "<!"
        // and would otherwise be taken for document types. mid returns fewer bytes near the end of
        // the text, so these tests need no bounds check.
        if (text.mid(i, 4) == "<!--") {
            i = skipPast(text, i + 4, "-->");
        } else if (text.mid(i, 9) == "<![CDATA[") {
            i = skipPast(text, i + 9, "]]>");
        } else if (text.mid(i, 2) == "<?") {
            i = skipPast(text, i + 2, "?>");
        } else if (text.mid(i, 2) == "<!") {
            // A document type, with any internal subset in brackets.
            qsizetype j = i + 2;
            int depth = 0;
            // A '>' counts only outside the brackets; the declarations of an internal subset have
            // their own and would end the document type too early.
            while (j < n && !(text[j] == '>' && depth == 0)) {
                if (text[j] == '[')
                    ++depth;
                else if (text[j] == ']' && depth > 0)
                    --depth;
                ++j;
            }
            i = j < n ? j + 1 : -1;
        } else {
            XmlTag tag;
            qsizetype j = i + 1;
            if (j < n && text[j] == '/') {
                tag.kind = XmlTag::End;
                ++j;
            }
            const qsizetype nameStart = j;
            while (j < n && !isNameEnd(text[j]))
                ++j;
            tag.name = QString::fromUtf8(text.mid(nameStart, j - nameStart));
            bool closed = false;
            // Each pass takes one attribute or the end of the tag. Reaching the end of the text
            // leaves closed false, and the half-read tag is dropped.
            while (j < n) {
                while (j < n && isBlank(text[j]))
                    ++j;
                if (j >= n)
                    break;
                if (text[j] == '>') {
                    closed = true;
                    ++j;
                    break;
                }
                if (text[j] == '/' && j + 1 < n && text[j + 1] == '>') {
                    // An end tag stays an End even with a slash before its '>'.
                    if (tag.kind == XmlTag::Start)
                        tag.kind = XmlTag::Empty;
                    closed = true;
                    j += 2;
                    break;
                }
                const qsizetype attrStart = j;
                // Reads nothing when a lone '/' or '=' stands here; attrName is then empty, and no
                // attribute is stored for it.
                while (j < n && !isNameEnd(text[j]))
                    ++j;
                const QString attrName = QString::fromUtf8(text.mid(attrStart, j - attrStart));
                while (j < n && isBlank(text[j]))
                    ++j;
                QString value;
                // Blanks may stand on both sides of '='. An attribute without '=' is kept with an
                // empty value.
                if (j < n && text[j] == '=') {
                    ++j;
                    while (j < n && isBlank(text[j]))
                        ++j;
                    if (j < n && (text[j] == '"' || text[j] == '\'')) {
                        const char quote = text[j];
                        // The value runs to the next quote of the same kind, so the other kind and
                        // '>' may stand inside it.
                        const qsizetype end = text.indexOf(quote, j + 1);
                        if (end < 0) {
                            j = n;
                            break;
                        }
                        value = decodeEntities(text.mid(j + 1, end - j - 1));
                        j = end + 1;
                    } else {
                        const qsizetype valueStart = j;
                        while (j < n && !isBlank(text[j]) && text[j] != '>')
                            ++j;
                        value = decodeEntities(text.mid(valueStart, j - valueStart));
                    }
                } else if (attrName.isEmpty()) {
                    // Without this step j would stay on the same character and the loop would not
                    // end.
                    ++j; // a stray character inside the tag
                    continue;
                }
                if (!attrName.isEmpty())
                    tag.attributes.emplace_back(attrName, value);
            }
            if (!closed)
                break;
            // A tag without a name is consumed but not delivered.
            if (!tag.name.isEmpty())
                tags.push_back(std::move(tag));
            i = j;
        }
        if (i < 0)
            break;
    }
    return tags;
}

namespace {

// Element names match in any letter case, unlike attribute names, which must match exactly.
bool named(const XmlTag& tag, const char* name)
{
    return tag.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

void TCodeHintDataSource::readTypeInfo(const QByteArray& text)
{
    for (const XmlTag& tag : scanXmlTags(text))
        if (tag.kind == XmlTag::Empty && named(tag, "type"))
            m_typeInfo.emplace(tag.attribute(QStringLiteral("pattern")), tag.attribute(QStringLiteral("object")));
}

// Works as a small state machine over the flat tags. A property or event joins the current list at
// once, a method only at its end tag, and the list enters m_hints only when its object ends. An
// object without an end tag is therefore owned by m_lists but not found by membersOf.
void TCodeHintDataSource::readHintInfo(const QByteArray& text)
{
    QString objectName;
    THintItemList* list = nullptr;
    THintItem* item = nullptr;
    for (const XmlTag& tag : scanXmlTags(text)) {
        if (tag.kind == XmlTag::Start && named(tag, "object")) {
            objectName = tag.attribute(QStringLiteral("name"));
            // Each list is its own heap object, so list stays valid when m_lists grows and moves
            // its pointers.
            m_lists.push_back(std::make_unique<THintItemList>());
            list = m_lists.back().get();
        } else if (tag.kind == XmlTag::Start && named(tag, "method")) {
            // An item is also made ahead of any object; its end tag then finds no list, and the
            // item is owned but not listed.
            m_items.push_back(std::make_unique<THintItem>(HI_METHOD, tag.attribute(QStringLiteral("name"))));
            item = m_items.back().get();
        } else if (tag.kind == XmlTag::Empty && named(tag, "proto")) {
            if (item)
                item->Prototypes.append(tag.attribute(QStringLiteral("form")));
        } else if (tag.kind == XmlTag::Empty && named(tag, "quickey")) {
            if (item)
                item->QuickKey = tag.attribute(QStringLiteral("string"));
        } else if (tag.kind == XmlTag::End && named(tag, "method")) {
            // The item stays current: a stray proto after this end still goes to it.
            if (list && item)
                list->push_back(item);
        } else if (tag.kind == XmlTag::Empty && (named(tag, "property") || named(tag, "event"))) {
            if (!list)
                continue;
            const THintItemKind kind = named(tag, "property") ? HI_PROPERTY : HI_EVENT;
            m_items.push_back(std::make_unique<THintItem>(kind, tag.attribute(QStringLiteral("name"))));
            list->push_back(m_items.back().get());
        } else if (tag.kind == XmlTag::End && named(tag, "object")) {
            // The list stays current: a stray member after this end joins it.
            if (list)
                m_hints.emplace(objectName, list);
            objectName.clear();
        }
    }
}

// Like readHintInfo with one level less: hints join the current list as they come, and the list is
// filed under word at the end of its codehint.
void TCodeHintDataSource::readPatterns(const QByteArray& text)
{
    QString word;
    QStringList* list = nullptr;
    for (const XmlTag& tag : scanXmlTags(text)) {
        if (tag.kind == XmlTag::Start && named(tag, "codehint")) {
            word = tag.attribute(QStringLiteral("pattern"));
            m_patternLists.push_back(std::make_unique<QStringList>());
            list = m_patternLists.back().get();
        } else if ((tag.kind == XmlTag::Start || tag.kind == XmlTag::Empty) && named(tag, "hint")) {
            // Hints ahead of the first codehint have no list to go to and are dropped.
            if (list)
                list->append(tag.attribute(QStringLiteral("name")));
        } else if (tag.kind == XmlTag::End && named(tag, "codehint")) {
            if (list)
                m_patterns.emplace(word, list);
            word.clear();
        }
    }
}

void TCodeHintDataSource::Load(const QString& dataFolder, const std::function<void(const QString&)>& showError)
{
    const QString folder =
        dataFolder.isEmpty() ? QString::fromStdString(platform::AppPaths::dataDir().string()) : dataFolder;
    struct File {
        const char* name;
        const char* missing;
        void (TCodeHintDataSource::*read)(const QByteArray&);
    };
    // Ties each name to its message and its reader, so the loop treats the files alike. Files
    // ahead of a missing one have been read by then, so typeInfo() can hold entries although
    // IsLoaded() is false.
    static const File files[] = {
        {"TypeInfo.xml", "Unable to open typeinfo file!", &TCodeHintDataSource::readTypeInfo},
        {"HintInfo.xml", "Unable to open hint file!", &TCodeHintDataSource::readHintInfo},
        {"Patterns.xml", "Unable to open code pattern file!", &TCodeHintDataSource::readPatterns},
    };
    Loaded = true;
    for (const File& f : files) {
        QFile file(QDir(folder).filePath(QLatin1String(f.name)));
        // isFile turns away a folder of that name, and open catches a file that may not be read;
        // both give the same message.
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
            Loaded = false;
            const QString message = QLatin1String(f.missing);
            if (showError)
                showError(message);
            else
                platform::dialogs().message(message,
                    QString::fromUtf8(APPLICATION_TITLE.data(), qsizetype(APPLICATION_TITLE.size())),
                    platform::MessageIcon::Error);
            return;
        }
        (this->*f.read)(file.readAll());
    }
}

const THintItemList* TCodeHintDataSource::membersOf(const QString& objectType) const
{
    const auto it = m_hints.find(objectType);
    return it == m_hints.end() ? nullptr : it->second;
}

const QStringList* TCodeHintDataSource::patternsOf(const QString& word) const
{
    const auto it = m_patterns.find(word);
    return it == m_patterns.end() ? nullptr : it->second;
}

} // namespace kelvo
