#pragma once
// The code-hint tables: which object type an identifier has by the shape of
// its name ("TypeInfo.xml"), the members of each type ("HintInfo.xml") and
// what may follow a word and "(" ("Patterns.xml"). Read once by the frame
// and shared by every document's hint engine.
//
// The files are read tag by tag, without checking nesting: a tag the reader
// does not know is skipped, and each element counts only in the form listed
// (an empty-element "method" or a "property" with an end tag is ignored).

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kelvo {

enum THintItemKind : unsigned char { HI_PROPERTY = 0, HI_METHOD = 1, HI_EVENT = 2 };

class THintItem {
public:
    THintItem(THintItemKind kind, QString name, QString quickKey = {})
        : Kind(kind), Name(std::move(name)), QuickKey(std::move(quickKey))
    {}
    virtual ~THintItem() = default;

    THintItemKind Kind;
    QString Name;
    QString QuickKey;       // two keys, methods only; empty when none
    QStringList Prototypes; // call forms in file order
};

using THintItemList = std::vector<THintItem*>;

// One tag of an XML file, as the tag scanner delivers it.
struct XmlTag {
    enum Kind { Start, Empty, End } kind = Start;
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    // The attribute's value; empty when absent. Names match exactly.
    QString attribute(const QString& attributeName) const;
};

// The start, empty-element and end tags of `text` in document order; the
// prolog, comments, processing instructions, document types, CDATA and
// character content are skipped. Scanning ends quietly at a tag that never
// closes: what came before it is used.
std::vector<XmlTag> scanXmlTags(const QByteArray& text);

class TCodeHintDataSource {
public:
    // Keys in ordinal, case-sensitive order; the first entry of a key wins.
    using TTypeInfoMap = std::map<QString, QString>;
    using THintMap = std::map<QString, THintItemList*>;
    using TCodePatternMap = std::map<QString, QStringList*>;

    TCodeHintDataSource() = default;
    TCodeHintDataSource(const TCodeHintDataSource&) = delete;
    TCodeHintDataSource& operator=(const TCodeHintDataSource&) = delete;
    virtual ~TCodeHintDataSource() = default;

    // Reads the three files from `dataFolder` (the program's "Data" folder
    // when empty). A missing file stops the load: its message goes to
    // `showError` (the dialog service's error box when not given), later
    // files are not read and IsLoaded() stays false.
    void Load(const QString& dataFolder = {}, const std::function<void(const QString&)>& showError = {});
    bool IsLoaded() const { return Loaded; }

    const TTypeInfoMap& typeInfo() const { return m_typeInfo; }
    const THintMap& hints() const { return m_hints; }
    const TCodePatternMap& patterns() const { return m_patterns; }
    // nullptr when the key is not there.
    const THintItemList* membersOf(const QString& objectType) const;
    const QStringList* patternsOf(const QString& word) const;

    // The readers of each file, on its text (for the loader and the tests).
    void readTypeInfo(const QByteArray& text);
    void readHintInfo(const QByteArray& text);
    void readPatterns(const QByteArray& text);

private:
    bool Loaded = false;
    TTypeInfoMap m_typeInfo;
    THintMap m_hints;
    TCodePatternMap m_patterns;
    // Everything the maps point at, also lists a duplicate key left out.
    std::vector<std::unique_ptr<THintItem>> m_items;
    std::vector<std::unique_ptr<THintItemList>> m_lists;
    std::vector<std::unique_ptr<QStringList>> m_patternLists;
};

} // namespace kelvo
