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

namespace kelvo {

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

    QAction* action(const QString& name) const { return m_actions.value(name); }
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
    QAction* addAction(const QString& name, const QString& caption, const QString& hint,
                       const QKeySequence& shortcut = {});
    TASDocumentForm* documentWithFile(const QString& path) const;
    void applyLookToDocuments();
    void refreshActivePane();
    void fillWindowMenu();
    void framePositionChanged();
    void hideAllCodeHints();
    platform::FileDialogRequest saveRequest(const QString& caption) const;
    QString applicationTitle() const;

    QMdiArea* m_mdi = nullptr;
    QHash<QString, QAction*> m_actions;
    QMenu* m_controlMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowEntries;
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
