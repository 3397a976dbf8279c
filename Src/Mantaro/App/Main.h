#pragma once
// The main program's explorer-like window: the folder tree and the preview
// player on the left, the file list on the right, under a tool bar and a
// location box, with a menu, a status bar and a tray icon.
//
// Menu items and tool buttons are QActions reached by their typed id
// (MainCommand, in MainCommands.h), each named after its item.
#include <QHash>
#include <QSet>
#include <functional>
#include <span>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include "Src/Mantaro/App/DialogLauncher.h"
#include "Src/Mantaro/App/MainCommands.h"
#include "Src/Mantaro/App/RegInfo.h"
#include "Src/Mantaro/Model/ShellListHelpers.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
namespace vcl {
class TVorlaneTrackBar;
}
namespace platform {
struct TextSetting;
}
class TShockwaveFlash;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTextBrowser;
class QTimer;
class QToolBar;

namespace mantaro {

class TFileActions;
class FolderTreeWidget;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- The window's items ---
    QAction* action(MainCommand command) const { return m_commands[command]; }
    // False for a command that nothing runs yet: it stays disabled.
    bool commandAvailable(MainCommand command) const;

    // --- Set up by the program's start (App) ---
    // The idle movie was missing: start-up ends once the forms are made.
    bool terminationRequested() const { return m_terminate; }
    // The program's arguments (without the program itself), read by the
    // first activation.
    void setCommandLine(const QStringList& arguments) { m_arguments = arguments; }
    void setPeers(const TMainFormPeers& peers);

    QComboBox* LocationCombo() const { return m_locationCombo; }
    QToolBar* MainToolBar() const { return m_mainToolBar; }
    QToolBar* LocationBand() const { return m_locationBand; }
    QWidget* RightPanel() const { return m_rightPanel; }
    QWidget* FlashPanel() const { return m_flashPanel; }
    FolderTreeWidget* DirTree() const { return m_dirTree; }
    FileListWidget* FileListView() const { return m_fileList; }
    QWidget* LeftPanel() const { return m_leftPanel; }
    TShockwaveFlash* FlashControl() const { return m_player; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QTimer* SelTimer() const { return m_selTimer; }
    QTimer* FlashProgressTimer() const;
    QTimer* ToolTipTimer() const { return m_toolTipTimer; }
    QString statusPanelText(int panel) const;
    QStringList locationHistory() const;
    int viewStyle() const { return m_viewStyle; }
    QString currentFolder() const;

    // --- State, as the window's commands and stored values left it ---
    // The facts of the movie on show, the preview's.
    const TFlashInfo& flashInfo() const;
    const QString& workingFile() const;
    const QUrl& newsUrl() const { return NewsUrl; }
    bool activated() const { return Activated; }
    bool minimizeToTray() const { return MinimizeToTray; }
    bool keepAspect() const;
    bool showSWFOnly() const { return ShowSWFOnly; }
    bool autoplay() const;
    bool renaming() const { return Renaming; }
    bool cacheEnabled() const { return CacheEnabled; }
    int previewOnExtract() const;
    const QString& startFolder() const { return StartFolder; }
    const QString& startFile() const { return StartFile; }
    const QString& albumLocation() const { return AlbumLocation; }
    // Stored at close-down; the export dialog and the publish window change
    // them in use.
    void setPreviewOnExtract(int on);
    void setAlbumLocation(const QString& location) { AlbumLocation = location; }

    // --- Life cycle ---
    void FormShow();
    void FormActivate();
    void FormDestroy();

    // --- Commands that are also run directly (by the tests) ---
    void OpenDroppedFile(const QStringList& paths);
    void WMNewsArrived();
    void MantaroItemClick();
    void AutoplayItemClick();
    // The popup for the selection (null for none), its items trimmed.
    QMenu* ChooseContextMenu(bool onItem = true);

    // The dialogs and windows the commands open.
    TDialogLauncher& launcher() const { return *m_launcher; }

    // The list's file commands.
    TFileActions& fileActions() const { return *m_files; }

    QLineEdit* CurrentFrameEdit() const { return m_currentFrameEdit; }
    vcl::TVorlaneTrackBar* FlashTrackBar() const { return m_trackBar; }

    // Shows `folder` in the tree and the list; false when the list refused it.
    bool ShowFolder(const QString& folder);

signals:
    void terminateRequested();
    // The user closed the window: the program ends (the forms made at
    // start-up are windows of their own and would keep it running).
    void closed();
    // The selection timer ran out: the single selected movie may be previewed.
    void selectionSettled();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The commands' handlers and the window's own steps, reached through
    // the command table, the window's signals and its life cycle.
    QMenu* TrayPopupMenu() const { return m_trayMenu; }
    void SetStatusPanel0(const QString& text) { setPanel(0, text); }
    void SetStatusPanel1(const QString& text) { setPanel(1, text); }
    void SetStatusPanel2(const QString& text) { setPanel(2, text); }
    void SetStatusPanel3(const QString& text) { setPanel(3, text); }
    void ClearStatusPanel2() { setPanel(2, QString()); }
    void ClearStatusBar();
    void FormCreate();
    void ReadSettings();
    void InitStartLocation();
    void WriteSettings();
    void DeleteTempFiles();
    void BuildNewsUrl();
    void connectNewsFindAndMail();
    void LocationComboEnter();
    void FileListViewSelectItem();
    void FileListViewFolderChanged(const QString& folder);
    void ShowFolderTotals();
    bool SelectFileByName(const QString& name);
    void ViewToolbarItemClick();
    void ViewPathboxItemClick();
    void ViewStatusBarItemClick();
    void HelpKeyboardItemClick() {}
    void MinToTrayMenuItemClick();
    void ExitItemClick();
    void HorizSplitterCanResize() { HintsEnabled = false; }
    void SplitterMoved();
    void VertSplitterMoved();
    void LargeIconsItemClick();
    void SmallIconsItemClick();
    void ListItemClick();
    void DetailsItemClick();
    void ViewStyleButtonClick();
    void SWFOnlyButtonClick();
    void ViewOnlySWFFilesClick();
    void EnableCacheItemClick();
    void FrameAsThumbnailMenuItemClick();
    void ViewRefreshItemClick();
    void GoOneLevelUpButtonClick();
    void AspectButtonClick();
    void GoBackClick();
    void GoForwardClick();
    void ListPropertiesKey();
    void ExitFileMenuItemClick() { ExitItemClick(); }
    // The right click: the menu for what was clicked, opened at `globalPos`.
    void FileListViewMouseDown(const QPoint& globalPos, bool onItem);
    QMenu* popupMenu(const QString& objectName) const;
    void ArrangeBy(int column);
    void ArrangeByNameClick() { ArrangeBy(0); }
    void ArrangeBySizeClick() { ArrangeBy(1); }
    void ArrangeByTypeClick() { ArrangeBy(2); }
    void ArrangeByDateClick() { ArrangeBy(3); }
    // Enables the tool items as the selection asks.
    void applyToolState(const ToolState& state);

    // The commands' items, handlers and needs, one row per command.
    struct CommandSlot;
    static std::span<const CommandSlot> commandTable();

    void createActions();
    void addListKeys();
    void goAlong(QStringList& trail, bool& going);
    void createMenus();
    void createToolBars();
    void createPanels();
    void createStatusBar();
    void createTrayIcon();
    void createTimers();
    void createPopupMenus();
    void wireCommands();
    void updateSelectionCommands();
    void disableUnbuiltCommands();
    void fitPanesToWindow();
    void setCommandEnabled(QAction* command, bool on);
    QAction* addAction(
        MainCommand command, const QString& caption, const QString& hint, const QKeySequence& shortcut = {});
    void addCommand(MainCommand command, QAction* action);
    void setPanel(int panel, const QString& text);
    void setViewStyle(int style);
    void applySettings(const TMainWindowSettings& settings);
    void requestTermination();
    void showIdleMovie();
    void SelTimerTimer();
    void cycleTrayIcon();

    // Enables the commands whose entry points were set since the window was made.
    void DialogsChanged();

    // The window's state, which its commands change (the movie's facts are the preview's).
    QString DefaultMovie;
    QUrl NewsUrl;
    bool Activated = false;
    bool HintsEnabled = true;
    bool MinimizeToTray = true;
    bool ShowSWFOnly = false;
    bool Renaming = false;
    bool ThumbnailsActive = false;
    bool CacheEnabled = true;
    QString StartFolder;
    QString StartFile;
    // Kept here while no publish window exists to hold it.
    QString AlbumLocation;
    vcl::CommandActions<MainCommand> m_commands;
    QSet<const QAction*> m_unbuilt; // commands without a handler: never enabled
    QHash<QString, QMenu*> m_popups;
    QSet<const QAction*> m_wired; // actions connected to their command's handler
    bool m_clipboardWatched = false;
    TFileActions* m_files = nullptr;
    TDialogLauncher* m_launcher = nullptr;
    ToolSelection m_lastTools; // the selection the tool items were last set for
    QActionGroup* m_viewStyleGroup = nullptr;
    QMenu* m_viewStyleMenu = nullptr;
    QMenu* m_trayMenu = nullptr;
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_locationBand = nullptr;
    QComboBox* m_locationCombo = nullptr;
    QSplitter* m_vertSplitter = nullptr;  // between the left column and the list
    QSplitter* m_horizSplitter = nullptr; // between the tree and the player
    QWidget* m_rightPanel = nullptr;
    FolderTreeWidget* m_dirTree = nullptr;
    FileListWidget* m_fileList = nullptr;
    QWidget* m_flashPanel = nullptr;
    QWidget* m_leftPanel = nullptr;
    TShockwaveFlash* m_player = nullptr;
    vcl::TVorlaneTrackBar* m_trackBar = nullptr;
    QLineEdit* m_currentFrameEdit = nullptr;
    QLabel* m_panels[4] = {};
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer* m_trayCycleTimer = nullptr;
    QTimer* m_selTimer = nullptr;
    TPreviewPlayer* m_preview = nullptr;
    QTimer* m_toolTipTimer = nullptr;
    QStringList m_arguments;
    LocationHistory m_history;
    QStringList m_backStack;    // folders shown before, for Alt+Left
    QStringList m_forwardStack; // folders left by Alt+Left, for Alt+Right
    bool m_goingForward = false;
    QString m_shownFolder;
    bool m_goingBack = false;
    QString m_pendingStartFile;   // selected once the list has been filled
    ToolSelection m_pendingTools; // applied when the selection timer runs out
    int m_viewStyle = shelllist::vsDetails;
    int m_rightPanelWidth = 304;
    int m_flashPanelHeight = 240;
    int m_trayIconFrame = 0;
    bool m_terminate = false;
    bool m_firstActivationDone = false;
    bool m_closedDown = false;
};

} // namespace mantaro
