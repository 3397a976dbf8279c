#pragma once
// A document's code hints: after an identifier and ".", the members of its
// object type; after a method and "(", the method's prototypes in small
// windows under the caret with the parameter being typed marked; after
// another word and "(", the code patterns for that word. It also resolves
// the Esc quick keys to method names.
//
// The engine asks every text and caret question of a CodeHintView, so it
// runs the same on the editor and on a test's fake. Lines count from 0;
// characters within a line from 1, and the caret column is 0-based, so the
// character just before the caret has position = caret column.

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/CodeHintData.h"

#include <QPoint>
#include <QString>
#include <QStringList>

namespace kelvo {

class CodeHintView {
public:
    virtual ~CodeHintView() = default;
    virtual QString lineText(int line) const = 0;
    virtual int caretLine() const = 0;
    virtual int caretColumn() const = 0;
    // The caret of the pane with the focus, in screen pixels (its top).
    virtual QPoint caretScreenPos() const = 0;
    virtual int fontHeight() const = 0;
    // A prototype window at `at` showing `text`; answers its height.
    virtual int openHintWindow(QPoint at, const QString& text) = 0;
    virtual void closeHintWindows() = 0;
    virtual QString hintCaption(int index) const = 0;
    virtual void setHintCaption(int index, const QString& text) = 0;
};

// "~name~ |property", "~name~ |method", "~name~ |event".
QString memberLine(const THintItem& item);
// A file-name mask: "*" any run, "?" one character, "[abc]", "[a-z]" and
// "[!abc]" sets; letter case ignored. A mask with an open set matches nothing.
bool maskMatches(const QString& mask, const QString& text);

class TCodeHint : public QuickKeySource {
public:
    explicit TCodeHint(CodeHintView* view = nullptr) : m_view(view) {}
    ~TCodeHint() override = default;

    void setView(CodeHintView* view) { m_view = view; }
    void SetDataSource(const TCodeHintDataSource* data);
    void SetEnabled(bool on) { HintsEnabled = on; }
    bool enabled() const { return HintsEnabled; }

    // --- What the document forwards ---
    // The pane wants its completion list: fills `list` and sets `show`;
    // true when the engine took the request.
    bool HintPopup(QStringList& list, bool& show);
    // An entry of the list was chosen: `text` becomes what is inserted.
    void HintInsert(QString& text);
    // The first entry the typed text begins (letter case ignored, one
    // leading "~" left out); the text is taken literally.
    bool FindStringInPopup(const QStringList& list, const QString& typed, int& index) const;
    void MemoChange();
    void MemoScroll();
    void KeyPress(QChar ch);
    void KeyUp(int key);
    void ShowHint();
    void HideHints();
    bool IsHintVisible() const { return m_openWindows > 0; }
    QString FindQuickKey(const QString& quickKey) override;
    bool CurrentItemHasParameters() const override;
    void MethodInserted(const QString& name) override;

    // --- Helpers, public for the tests ---
    static bool IsDelimiter(QChar c);
    QChar GetCharAt(int line, int position) const;
    QChar GetCharBeforeCaret() const;
    QString GetWordAt(int line, int position) const;
    QString GetWordBefore(int line, int position) const;
    QString GetWordBeforeCaret() const;
    // The last identifier before `position` and the one before it.
    std::pair<QString, QString> GetPreviousWords(int line, int position) const;
    QString GetObjectType(const QString& word) const;
    static void FillMemberList(QStringList& list, const THintItemList& members);
    bool ShowMethodPrototype();
    void ShowPrototypeHint(const THintItem* item, int x, int y);
    bool IsCallClosed() const;
    void HighlightCurrentParameter();

    bool memberListMode() const { return MemberListMode; }
    bool prototypePending() const { return PrototypePending; }
    int callColumn() const { return CallColumn; }
    const THintItem* currentHintItem() const { return CurrentHintItem; }

private:
    int openHintWindow(int x, int y, const QString& text);
    static bool onePrototypeWithoutParameters(const THintItem& item);

    CodeHintView* m_view = nullptr;
    const TCodeHintDataSource* DataSource = nullptr;
    const THintItemList* CurrentItems = nullptr;
    const THintItem* CurrentHintItem = nullptr;
    bool HintsEnabled = true;
    bool PrototypePending = false;
    bool MemberListMode = false;
    int CallColumn = -1;
    int m_openWindows = 0;
};

} // namespace kelvo
