#pragma once
// The annotator's window: the movie plays on the left under a glass panel on
// which the shown annotation's objects are drawn; the annotations of the
// movie are listed on the right with the shown one's text below them.
//
// Where the objects live: those of every annotation but the shown one are
// in that annotation's list; the shown one's are in the graphic manager.
// Only SyncAnnotationWithFrame moves them, so no object is ever in two
// annotations. A save copies the manager's objects into the shown
// annotation as shared references until the next move.

#include "Src/Drovane/FileLock.h"
#include "Src/Drovane/FlashAnnotation.h"
#include "Src/Drovane/FlashMovieInfo.h"
#include "Src/Drovane/FramePrint.h"
#include "Src/Drovane/ShortCutAction.h"
#include "Src/Drovane/SwfEmbed.h"

#include "Vcl/CommandIds.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTableWidget;
class QToolBar;
namespace vcl {
class TPlayerTransport;
}
class TShockwaveFlash;
namespace vcl {
class TVorlaneTrackBar;
}

namespace vcl {
class TGlassPanel;
}

// The window's menu items and tool buttons.
// The formatter would pile the list into a slope; it keeps the hand layout.
// clang-format off
#define DROVANE_COMMANDS(X) \
    X(FileOpenMenu) X(FileSaveMenu) X(FileSaveAsMenu) X(FilePrintMenu) X(FileExitMenu) X(EditUndoMenu) X(EditRedoMenu) \
    X(AnnotationNextButton) \
    X(AnnotationPrevButton) X(AnnotationNewButton) X(AnnotationInfoButton) X(AnnotationDeleteButton) \
    X(AnnotationDeleteAllButton) X(AnnotationSwitchViewButton) X(ViewMainTasksToolBarMenu) \
    X(ViewDrawToolBarMenu) X(ToolsOptionsMenu) X(HelpContentsMenu) X(HelpAboutMenu) X(DrawSelectButton) \
    X(DrawLineButton) X(DrawArrowButton) X(DrawRectangleButton) X(DrawEllipseButton) X(DrawPolyLineButton) \
    X(DrawFreeDrawButton) X(DrawMarkerButton) X(DrawPictureButton) X(DrawTextButton) X(FlashRewindButton) \
    X(FlashPrevFrameButton) X(FlashPlayButton) X(FlashStopButton) X(FlashNextFrameButton) \
    X(FlashLastFrameButton) X(FlashZoomInButton) X(FlashZoomOutButton) X(FlashZoomAllButton)
// clang-format on

namespace Vorlane::Mantaro::Drovane {

VCL_COMMAND_IDS(DrovaneCommand, DROVANE_COMMANDS)

inline constexpr char PROGRAM_TITLE[] = "Drovane";
inline constexpr int FLASH_MONITOR_TIMER_OVERSAMPLING_FACTOR = 3;
inline constexpr int FLASH_MAX_ZOOM_DEPTH = 8;
inline constexpr int MRU_MAX_ENTRIES = 5;
inline constexpr char HELP_PAGE[] = "Drovane.html"; // in the program folder's Help/

// Keeps a dragged window edge at a minimum (and a maximum, 0 = none).
struct TSizingRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
void ConstrainSizingRectLeft(TSizingRect& r, int minimum, int maximum);
void ConstrainSizingRectRight(TSizingRect& r, int minimum, int maximum);
void ConstrainSizingRectTop(TSizingRect& r, int minimum, int maximum);
void ConstrainSizingRectBottom(TSizingRect& r, int minimum, int maximum);

// The movie at its aspect ratio inside an area, centred along the side with
// room to spare (integer halving).
QRect FitRect(const QRect& area, double aspectRatio);

// The cursors 112 (select tool) to 128 (diagonal grip), drawn here.
void LoadDrovaneCursors();

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // `arguments`: the command line without the program; the first names
    // the movie to open once the window is on the screen.
    explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMainForm() override;
    // Opens the movie named on the command line (once), then offers the
    // annotations kept from a session's end. The window runs it itself when
    // it is first drawn on the screen, so that a movie whose first frame's
    // scripts run long plays in a window the user already sees.
    void LoadCommandLineFile();
    // How long one frame's scripts may run in the movies opened from now on
    // before the user is asked about them.
    void SetScriptBudgetMs(int ms) { m_scriptBudgetMs = ms; }

    bool IsValid() const;

    // ---- movie files
    bool LoadFlashFile(const QString& path);
    bool IsFlashLoaded() const;
    bool QuerySaveChanges(bool& FileSaved, bool CanCancel);
    void UpdateCaption(bool Changed);
    bool FileContentChanged() const { return m_fileContentChanged; }
    // The movie was opened without its annotations, which could not be read.
    bool AnnotationsUnreadable() const { return m_annotationsUnreadable; }
    void DoFileOpen();
    bool DoFileSave();
    // Tells the user why a save stored nothing, in the words of its fault.
    void ReportSaveFault(const TSaveFault& fault);
    void DoFileSaveAs();
    void DoFilePrint();
    // What Print puts on the page now: the shown frame, rendered as the
    // screen shows it, and the shown annotation's objects.
    TFramePrintJob FramePrintJob();
    void OpenDroppedFiles(const QStringList& paths);
    void MRUFileListMRUItemClick(const QString& path);
    const TFlashMovieInfo& FlashMovieInfo() const { return m_info; }
    QStringList RecentFiles() const { return m_recentFiles; }

    // ---- player
    TShockwaveFlash* Flash() const { return m_flash; }
    void FlashMonitorTimerTick();
    bool IsFlashMonitorTimerRunning() const { return m_timer.isActive(); }
    int FlashMonitorInterval() const { return m_timer.interval(); }
    bool CheckFlashRuntimeErrors();
    bool MustHoldFrame() const;
    bool IsFlashPlaying() const;
    bool AnnotationViewEnabled() const;
    // False when the player is not on that frame afterwards.
    bool SeekFlashFrame(int FramePos, bool FromList);
    void DoFlashRewind();
    void DoFlashPrevFrame();
    void DoFlashPlay();
    void DoFlashStop(bool FromList);
    void DoFlashNextFrame();
    // One frame back (-1) or on (1), past frames the player cannot show.
    void StepFlashFrame(int step);
    void DoFlashLastFrame();
    void DoFlashPlayStop();
    void DoFlashZoomIn();
    void DoFlashZoomOut();
    void DoFlashZoomAll();
    int FlashZoomDepth() const { return m_zoomDepth; }
    void DoAnnotationSwitchView();
    void SetAnnotationView(bool on);
    void SyncGUIWithCurrentFrame(bool FromList);
    int LastFramePos() const { return m_lastFramePos; }

    // ---- annotations
    TFlashAnnotationQueue& AnnotationQueue() const { return *m_queue; }
    TFlashAnnotation* LastAnnotation() const { return m_lastAnnotation; }
    vcl::TGraphicManager& GraphicManager() { return m_manager; }
    vcl::TGlassPanel* GlassPanel() const { return m_glass; }
    QTableWidget* AnnotationListView() const { return m_list; }
    QPlainTextEdit* AnnotationMemo() const { return m_memo; }
    void UpdateAnnotationCommands();
    void SelectAnnotationItem(int row);
    void SelectLastAnnotationIfNone();
    // The row Next (Previous) goes to, -1 when none.
    int NextAnnotationRow() const;
    int PrevAnnotationRow() const;
    void DoAnnotationNext();
    void DoAnnotationPrev();
    void DoAnnotationNew();
    void DoAnnotationInfo();
    void DoAnnotationDelete();
    void DoAnnotationDeleteAll();
    void DrawButtonClick(QAction* button);

    // ---- unsaved annotations kept when the session ends (logout, a signal)
    // Writes them to a recovery file in the settings folder; true when
    // there was nothing to keep or it was written.
    bool SaveRecoveryFile();
    // Offers the annotations a recovery file kept, one movie at a time.
    void OfferRecoveredAnnotations();
    static QString RecoveryFolder();

    // ---- undo and redo of the shown annotation's object edits
    void DoEditUndo();
    void DoEditRedo();
    bool CanUndo() const { return !m_undo.empty() || m_undoPending; }
    bool CanRedo() const { return !m_redo.empty() && !m_undoPending; }

    // ---- keys: the shortcut dispatch, then the routing of other keys
    bool ApplicationEventsShortCut(int key, Qt::KeyboardModifiers modifiers);
    const TShortCutActionQueue& FileShortCutActionQueue() const { return m_fileShortCuts; }
    const TShortCutActionQueue& PlayerShortCutActionQueue() const { return m_playerShortCuts; }
    const TShortCutActionQueue& DrawShortCutActionQueue() const { return m_drawShortCuts; }

    QAction* Action(DrovaneCommand command) const { return m_commands[command]; }
    int ResizeMinWidth() const { return m_resizeMinWidth; }
    int ResizeMinHeight() const { return m_resizeMinHeight; }
    bool IsMainWindowDisabled() const { return !isEnabled(); }
    QString StatusText() const;
    bool StatusProgressVisible() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    vcl::CommandActions<DrovaneCommand> m_commands;
    // The small dialogs (the properties one answers whether it was confirmed).
    bool RunAnnotationInfoDialog(TFlashAnnotation& annotation);
    void RunAboutDialog();
    void RunOptionsDialog();

    void BuildWindow();
    // The menus and bars, built from the command table (DrovaneCommands.cpp):
    // a row names the handler its item runs.
    enum class Guard;
    struct CommandRow;
    static std::span<const CommandRow> commandTable();
    bool mayRun(Guard guard, const QAction* item);
    void FlashStopButtonClick();
    void ShowHelpContents();
    void BuildMenusAndToolBars();
    void InitShortCutActionQueues();
    QAction* NewAction(
        DrovaneCommand command, const QString& caption, const QString& hint, const QString& shortcutText = {});
    void EnterBusyState();
    void LeaveBusyState();
    void SetStatusText(const QString& text);
    void UpdateStatusProgress(std::int64_t current, std::int64_t total);
    bool CanShowHints() const;
    QWidget* ActiveControl() const;
    static bool IsEditControl(const QWidget* w);

    // file lock and poll timer state around reads and writes
    bool IsFlashFileLocked() const;
    void LockFlashFile();
    void UnlockFlashFileIfLocked();
    void SuspendFlashFileLock();
    void RestoreFlashFileLockState();
    void SuspendFlashMonitorTimer();
    void RestoreFlashMonitorTimerState();

    bool GetFlashMovieInfo(const QString& path, TFlashMovieInfo& info);
    std::unique_ptr<TFlashAnnotationQueue> ReadAnnotations(const std::filesystem::path& path, bool& ok);
    void CloseFlashFile();
    void CloseBrokenFlashFile(bool CanCancel);
    void FillAnnotationList();
    void EnableFileCommands(bool on);
    void AddRecentFile(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles() const;
    void RebuildRecentMenu();

    void ResetFlashControl();
    void UpdateFlashLayout();
    void EnableFlashControlToolBar(bool on);
    void EnableZoomButtons();
    void EnableDrawToolBar(bool on);
    // Gives an object being created the window's default look.
    void StyleNewObject(vcl::TGraphicObject& object) const;
    void SyncAnnotationWithFrame(int FramePos, bool FromList);
    void AnnotationListViewSelectItem(int row);
    void ClearListSelection();
    void SetMemoText(const QString& text);
    // Stores the memo into the shown annotation when it was edited.
    void StoreMemoText();

    void GlassMouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    bool ChoosePictureFile(std::string& path);
    void RouteKeyDown(QKeyEvent* event, bool& consumed);
    void RouteKeyUp(QKeyEvent* event, bool& consumed);

    // The objects' byte form, for the undo history.
    std::vector<std::uint8_t> ObjectsSnapshot() const;
    void RestoreObjects(const std::vector<std::uint8_t>& snapshot);
    // Takes the state after an edit as the base of the next one, once the
    // manager is idle again.
    void SettleUndo();
    // Starts a fresh history for the objects the manager holds now.
    void ResetUndo();
    void StepHistory(std::vector<std::vector<std::uint8_t>>& from, std::vector<std::vector<std::uint8_t>>& to);
    void UpdateUndoCommands();

    // What the movie file is on disk (device, inode, size, change time):
    // another program's save changes it.
    using TFileStamp = std::array<std::int64_t, 5>;
    static TFileStamp StampOf(const std::filesystem::path& path);
    // Remembers the file's stamp and the annotations as the file holds them.
    void NoteFileState();
    // Before a save onto a file another program changed: merge, overwrite or
    // stop (false).
    bool ReconcileWithFile();

    // ---- state
    TFileStamp m_fileStamp{};
    std::filesystem::path m_stampPath;
    std::vector<std::uint8_t> m_fileAnnotations;   // the annotation stream as last read or written
    std::vector<std::vector<std::uint8_t>> m_undo; // states before each edit, oldest first
    std::vector<std::vector<std::uint8_t>> m_redo;
    std::vector<std::uint8_t> m_undoBase; // the state after the last settled edit
    bool m_undoPending = false;           // an edit began and is not settled yet
    bool m_restoring = false;
    TFlashMovieInfo m_info;
    TFileLock m_lock;
    TSwfEmbed m_embed;
    std::unique_ptr<TFlashAnnotationQueue> m_queue;
    TFlashAnnotation* m_lastAnnotation = nullptr;
    vcl::TGraphicManager m_manager;
    bool m_timerWasRunning = false;
    bool m_fileWasLocked = false;
    bool m_runtimeErrorsHandled = false;
    bool m_fileContentChanged = false;
    bool m_annotationsUnreadable = false; // opened to play only
    bool m_filePrinting = false;
    bool m_calledBySync = false;
    bool m_settingMemo = false;
    bool m_wasPlaying = false;
    int m_zoomDepth = 0;
    int m_lastFramePos = -1;
    int m_resizeMinWidth = 0;
    int m_resizeMinHeight = 0;
    QStringList m_recentFiles;
    QString m_commandLineFile;       // until it is opened
    bool m_waitingForScreen = false; // shown, the command-line movie waits for the first expose
    int m_scriptBudgetMs = 0;        // 0: the player's own
    QString m_openDir;
    QString m_pictureDir;
    QString m_memoShown; // the memo's text as last set from an annotation
    const QKeyEvent* m_lastKeyEvent = nullptr;
    int m_lastKeyType = 0;
    int m_lastKey = 0;
    QPointer<QObject> m_lastKeyReceiver;
    TShortCutActionQueue m_fileShortCuts;
    TShortCutActionQueue m_playerShortCuts;
    TShortCutActionQueue m_drawShortCuts;
    QTimer m_timer;

    // ---- controls
    QToolBar* m_mainTasksToolBar = nullptr;
    QToolBar* m_drawToolBar = nullptr;
    QToolBar* m_annotationToolBar = nullptr;
    QToolBar* m_annotationEditToolBar = nullptr;
    QToolBar* m_flashControlToolBar = nullptr;
    QActionGroup* m_drawGroup = nullptr;
    QMenu* m_mruMenu = nullptr;
    QMenu* m_drawPopupMenu = nullptr;
    QSplitter* m_verticalSplitter = nullptr;
    QSplitter* m_horizontalSplitter = nullptr;
    QWidget* m_leftTopPanel = nullptr;
    QFrame* m_flashPanel = nullptr;
    TShockwaveFlash* m_flash = nullptr;
    vcl::TGlassPanel* m_glass = nullptr;
    vcl::TVorlaneTrackBar* m_trackBar = nullptr;
    QLineEdit* m_frameEdit = nullptr;
    vcl::TPlayerTransport* m_transport = nullptr;
    QTableWidget* m_list = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace Vorlane::Mantaro::Drovane
