#pragma once
// One open document: an upper pane that is always there and a lower pane
// that Split Window shows, both editing one text; the file name with its
// saved and modified state, loading and saving, the close question, ten
// bookmarks, the file time, and the Esc quick keys.

#include "Src/Kelvo/Bookmarks.h"
#include "Src/Kelvo/EditorOptions.h"
#include "Src/Kelvo/QuickKeys.h"
#include "Src/Kelvo/Settings.h"
#include "Src/Kelvo/TextFile.h"

#include <QDateTime>
#include <array>
#include <QFont>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QsciScintilla;
class QsciLexerHTML;
class QKeyEvent;
class QLabel;
class QSplitter;
class QMenu;
class QKeySequence;

namespace kelvo {

class ASLexer;
class AuthoringHost;
class TCodeHint;
class TCodeHintDataSource;
class PaneHintView;

// Answers the Esc quick keys: the method a two-key text stands for.
class QuickKeySource {
public:
    virtual ~QuickKeySource() = default;
    // "" when no method has this quick key.
    virtual QString FindQuickKey(const QString& quickKey) = 0;
    // Whether the method last found takes parameters (it is then followed by "(").
    virtual bool CurrentItemHasParameters() const = 0;
    virtual void MethodInserted(const QString& name) { (void)name; }
};

// What every document takes from the frame.
struct DocumentLook {
    QFont font;             // name and point size of the view font
    ColorRef fontColor = 0; // its colour
    ColorRef backgroundColor = 0xFFFFFF;
    SyntaxColorList syntaxColors{};
    bool wordWrap = false;
};

class TASDocumentForm : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TASDocumentForm(const QString& caption, QWidget* parent = nullptr);
    ~TASDocumentForm() override;

    bool IsSaved() const { return m_saved; }
    void SetSaved(bool value) { m_saved = value; }
    bool IsModified() const { return m_modified; }
    const QString& GetFileName() const { return m_fileName; }
    void SetFileName(const QString& path) { m_fileName = path; }

    // Loads the file's bytes; its name becomes the caption. The file name
    // and time are the caller's to set.
    TextFileResult LoadFromFile(const QString& path);
    // Writes the text to the file name; on failure says why and changes nothing.
    bool Save();
    bool SaveAs(const QString& path);

    void UpdateCaretStatus();
    QString caretStatus() const;
    // The widest caret status the text can give at its present length,
    // written with `digit`: the line count's width for both line numbers
    // and, for the column, the longest line shown whole (or the caret's
    // own column when it is further).
    QString widestCaretStatus(QChar digit) const;

    void ToggleBookmark(int n);
    void GoToBookmark(int n);
    int NextBookmark() const { return m_bookmarks.next(); }
    int PrevBookmark() const { return m_bookmarks.previous(); }
    void ClearAllBookmarks();
    bool NoBookmarks() const { return m_bookmarks.none(); }
    const BookmarkSet& bookmarks() const { return m_bookmarks; }
    // The line bookmark n stands on, -1 when it is not set.
    int bookmarkLine(int n) const;

    bool ReadFileTime(QDateTime& time) const;
    void StoreFileTime();
    bool FileTimeChanged() const;

    void InsertMethod(const QString& name);

    // Test Movie: the movie source named in the script goes to the authoring
    // program. `save` is the frame's Save for this document.
    void TestMovie();
    QString GetTargetFile() const;
    void SetTargetFile(const QString& path);
    bool FindAuthoringWindow();
    void ActivateAuthoringWindow();
    void setSaveHandler(std::function<void()> save) { m_saveHandler = std::move(save); }
    // Test seams: the authoring program, and the 500 ms wait between polls.
    void setAuthoringHost(AuthoringHost* host) { m_authoringHost = host; }
    void setWaitForTests(std::function<void(int, std::function<void()>)> wait) { m_wait = std::move(wait); }
    bool testMovieRunning() const { return m_testMovieRunning; }
    QString TargetFile;
    quintptr AuthoringWindowHandle = 0;
    QString AuthoringDocument;

    // Code hints: the frame's tables, its switch, and hiding the windows.
    void SetCodeHintDataSource(const TCodeHintDataSource* tables);
    void EnableCodeHints(bool on);
    void HideCodeHints();
    TCodeHint& codeHint() const { return *m_codeHint; }
    // The completion list the pane asked for, as the engine filled it
    // (empty when none is open).
    QStringList shownHintList() const { return m_hintListEntries; }
    // Where the Esc quick keys find their method (the code-hint tables);
    // without one a quick key inserts nothing. Not owned.
    void setQuickKeySource(QuickKeySource* source) { m_quickKeySource = source; }
    const QuickKeyState& quickKeys() const { return m_quick; }

    // Look and options from the frame.
    void applyLook(const DocumentLook& look);
    void setWordWrap(bool on);
    void ApplyEditorOptions(const TEditorOptions& options);
    // HTML colouring for ".html" and ".htm" files, ActionScript otherwise.
    void selectSyntaxParser();
    bool usesHtmlColouring() const { return m_html; }
    // The upper pane's; each pane's gutter is sized for its own zoom.
    int gutterWidth() const;
    int gutterWidth(QsciScintilla* pane) const;

    // The lower pane.
    bool isSplit() const;
    void toggleSplit();

    // Answers the close question; true when the window may close.
    bool CloseQuery();
    // Closes without the question (after the frame asked already).
    void closeWithoutQuery();

    void setContextActions(const QList<QAction*>& actions) { m_contextActions = actions; }
    // Keys the frame's commands use: the panes give up their own bindings of them.
    void reserveKeys(const QList<QKeySequence>& keys);

    // Code hints read the caret's whole line at every key: on a line longer
    // than this (a generated or minified script) they stay off, so typing
    // does not cost a copy of megabytes per key.
    static constexpr long HINT_LINE_LIMIT = 64 * 1024;
    // A file with a line longer than this is shown cut into lines of at
    // most SHOWN_PIECE bytes, read-only, under a notice; a save writes the
    // file's own bytes.
    static constexpr qsizetype LONG_LINE_LIMIT = 64 * 1024;
    static constexpr qsizetype SHOWN_PIECE = 1024;
    bool showsLongLinesCut() const { return m_longLinesCut; }
    // The file was write-protected when it was opened: shown so, taking no
    // edits, and saved only under another name.
    bool isFileReadOnly() const { return m_fileReadOnly; }
    QLabel* longLineNotice() const { return m_longLineNotice; }

    QsciScintilla* upperPane() const { return m_upper; }
    QsciScintilla* lowerPane() const { return m_lower; }
    ASLexer* asLexer() const { return m_asLexer; }
    // The text as UTF-8, its line ends as in the file.
    QByteArray text() const;
    void setText(const QByteArray& bytes);
    // How the file is written: its encoding, mark and line end for new lines.
    const TextFormat& textFormat() const { return m_format; }
    void setTextFormat(const TextFormat& format);

signals:
    void caretStatusChanged(const QString& text);
    void stateChanged();
    void filesDropped(const QStringList& paths);
    void closed();
    void testMovieFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    bool caretLineTooLongForHints() const;
    // What the editor options make of a key; true when it was taken.
    bool editorOptionKey(QsciScintilla* pane, const QKeyEvent& key);
    void setCaptionFromFile(const QString& path);
    void configurePane(QsciScintilla* pane);
    void applyLexers();
    void styleMargins(QsciScintilla* pane);
    void updateGutters();
    void showContextMenu(QsciScintilla* pane, const QPoint& globalPos);
    void clickedInUpperPane();
    QsciScintilla* focusedPane() const;
    AuthoringHost& authoringHost();
    void waitThen(std::function<void()> next);
    bool showsTarget() const;
    void endTestMovie(bool failed);
    void waitForWindow(int poll);
    void matchOrReopen();
    void waitForDocument(int j);
    void requestHintList(QsciScintilla* pane);
    void hintListChosen(QsciScintilla* pane, const QString& shown);

    QsciScintilla* m_upper = nullptr;
    QsciScintilla* m_lower = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_longLineNotice = nullptr;
    bool m_longLinesCut = false;
    bool m_fileReadOnly = false;
    int m_gutterDigits = 1;
    ASLexer* m_asLexer = nullptr;
    ASLexer* m_asLexerLower = nullptr;
    QsciLexerHTML* m_htmlLexer = nullptr;
    QsciLexerHTML* m_htmlLexerLower = nullptr;
    QList<QAction*> m_contextActions;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;

    bool m_saved = false;
    bool m_modified = false;
    bool m_loading = false;
    bool m_html = false;
    bool m_closingWithoutQuery = false;
    QString m_fileName = QStringLiteral("Untitled");
    QDateTime m_fileTime;
    TextFormat m_format;
    // The bytes on disk as last read or written: a save with no edit writes
    // them again unchanged.
    QByteArray m_fileBytes;
    bool m_haveFileBytes = false;
    BookmarkSet m_bookmarks;
    std::array<int, BOOKMARK_COUNT> m_markerHandles{};
    QuickKeyState m_quick;
    QuickKeySource* m_quickKeySource = nullptr;
    AuthoringHost* m_authoringHost = nullptr;
    std::function<void(int, std::function<void()>)> m_wait;
    std::function<void()> m_saveHandler;
    bool m_testMovieRunning = false;
    std::unique_ptr<PaneHintView> m_hintView;
    std::unique_ptr<TCodeHint> m_codeHint;
    QStringList m_hintListEntries; // what the engine filled, by shown index
    QStringList m_hintListShown;   // what the list shows
    int m_hintListStart = -1;      // where the list's text begins
    DocumentLook m_look;
    TEditorOptions m_options = TEditorOptions::defaults();
};

} // namespace kelvo
