#pragma once
// The script editor's frame: any number of documents in one window, their
// menus, tool bar and status bar, opening, saving and closing, the recent
// files, dropped files, the check for files changed on disk, and the view
// commands.

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/CodeHintData.h"
#include "Src/Kelvo/EditorDialogs.h"
#include "Src/Kelvo/Settings.h"
#include "Platform/DialogService.h"
#include "Vcl/CommandIds.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace vcl {
class TVorlFontDialog;
}

// The window's menu items and tool buttons.
// The formatter would pile the list into a slope; it keeps the hand layout.
// clang-format off
#define KELVO_COMMANDS(X) \
    X(FileNew1) X(FileOpen1) X(FileClose1) X(FileSave1) X(FileSaveAs1) X(FileSaveAllAction) X(FilePrintAction) \
    X(FileExit1) X(EditUndo1) X(EditRedo1) X(EditCut1) X(EditCopy1) X(EditPaste1) X(EditDelete1) \
    X(EditFindAction) X(EditFindNextAction) X(EditReplaceAction) X(EditGoToAction) X(EditSelectAll1) \
    X(NextBookmarkAction) X(PrevBookmarkAction) X(ClearAllBookmarksAction) X(WordWrapFormatAction) \
    X(ViewStatusBarAction) X(FontFormatAction) X(SyntaxHighlightAction) X(OptionsAction) X(TestMovieMenuItem) \
    X(CodeHintsMenuItem) X(WindowCascade1) X(WindowTileHorizontal1) X(WindowTileVertical1) \
    X(WindowMinimizeAll1) X(WindowArrangeAll1) X(WindowCloseAll) X(WindowSplitAction) X(ContentsAction) \
    X(HelpAbout1) X(RecentFile1Action) X(RecentFile2Action) X(RecentFile3Action) X(RecentFile4Action) \
    X(RecentFile5Action) X(ToggleBookmark0Action) X(ToggleBookmark1Action) X(ToggleBookmark2Action) \
    X(ToggleBookmark3Action) X(ToggleBookmark4Action) X(ToggleBookmark5Action) X(ToggleBookmark6Action) \
    X(ToggleBookmark7Action) X(ToggleBookmark8Action) X(ToggleBookmark9Action) X(GoToBookmark0Action) \
    X(GoToBookmark1Action) X(GoToBookmark2Action) X(GoToBookmark3Action) X(GoToBookmark4Action) \
    X(GoToBookmark5Action) X(GoToBookmark6Action) X(GoToBookmark7Action) X(GoToBookmark8Action) \
    X(GoToBookmark9Action)
// clang-format on

namespace kelvo {

VCL_COMMAND_IDS(KelvoCommand, KELVO_COMMANDS)

// The recent-file item of place `i` (from 1) and the bookmark items of `n` (0-9).
inline KelvoCommand recentFileCommand(int i)
{
    return KelvoCommand(int(KelvoCommand::RecentFile1Action) + i - 1);
}
inline KelvoCommand toggleBookmarkCommand(int n)
{
    return KelvoCommand(int(KelvoCommand::ToggleBookmark0Action) + n);
}
inline KelvoCommand goToBookmarkCommand(int n)
{
    return KelvoCommand(int(KelvoCommand::GoToBookmark0Action) + n);
}

class TOptionsForm;
class TAboutBox;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The first start-up steps after the window exists: the command-line
    // file or a new document. False when the program is to end (the file
    // was missing and the user was told).
    bool FormShow(const QStringList& arguments);

    TASDocumentForm* OpenDocument(const QString& path);
    void AddRecentFile(const QString& path);
    void UpdateRecentFilesMenu();
    void SelectSyntaxParser();
    void ApplySyntaxColors();

    // Documents by index, oldest first, and the active one (nullptr for none).
    QList<TASDocumentForm*> documents() const;
    TASDocumentForm* activeDocument() const;
    void activate(TASDocumentForm* document);

    // Commands.
    void FileNew1Execute();
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    void FileSaveAllExecute();
    void RecentFileActionExecute(int slot);
    void DropFiles(const QStringList& paths);
    void WordWrapFormatExecute();
    void FontFormatExecute();
    void SyntaxHighlightExecute();
    void OptionsExecute();
    void WindowSplitExecute();
    void WindowCloseAllExecute();
    void ViewStatusBarExecute();
    void ContentsExecute();
    void HelpAboutExecute();
    void FindExecute();
    void FindNextExecute();
    void ReplaceExecute();
    void GoToExecute();
    void PrintExecute();
    void TileHorizontally();
    void TileVertically();
    void tile(Qt::Orientation along);
    void MinimizeAll();
    void ArrangeAll();

    // The program became active or lost activation.
    void ApplicationActivate();
    void ApplicationDeactivate();

    QAction* action(KelvoCommand command) const { return m_commands[command]; }
    QMenu* controlMenu() const { return m_controlMenu; }
    QLabel* statusPanel(int index) const;
    const TCodeHintDataSource& codeHintData() const { return CodeHintData; }
    void CodeHintsExecute();
    const KelvoSettings& settings() const { return m_settings; }
    KelvoSettings& settings() { return m_settings; }
    QFont viewFont() const;
    DocumentLook look() const;
    TOptionsForm* optionsForm() const { return m_optionsForm; }
    vcl::TVorlFontDialog* fontDialog() const { return m_fontDialog; }
    void updateActions();
    // Writes the settings once; later calls write nothing.
    void writeSettingsOnce();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void sizeCaretPanel(const TASDocumentForm& doc);
    QAction* addAction(
        KelvoCommand command, const QString& caption, const QString& hint, const QKeySequence& shortcut = {});
    TASDocumentForm* documentWithFile(const QString& path) const;
    void applyLookToDocuments();
    void refreshActivePane();
    void fillWindowMenu();
    void framePositionChanged();
    void hideAllCodeHints();
    platform::FileDialogRequest saveRequest(const QString& caption) const;
    QString applicationTitle() const;

    QMdiArea* m_mdi = nullptr;
    vcl::CommandActions<KelvoCommand> m_commands;
    QMenu* m_controlMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowEntries;
    // The caret panel's width when what it shows fits.
    static constexpr int CARET_PANEL_WIDTH = 130;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    KelvoSettings m_settings;
    TCodeHintDataSource CodeHintData;
    bool m_settingsWritten = false;
    TOptionsForm* m_optionsForm = nullptr;
    TAboutBox* m_aboutBox = nullptr;
    vcl::TVorlFontDialog* m_fontDialog = nullptr;
    SearchOptions m_search;
    bool m_searched = false;
    bool m_checkingFiles = false;
    bool m_ownDeactivation = false;
    QRect m_lastFrameGeometry;
};

} // namespace kelvo
