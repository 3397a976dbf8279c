#pragma once
// The full-screen player: the movie selected in the main window in a
// borderless window over the desktop, with the other movies of the listed
// folder as its playlist, a control bar, a menu bar and a context menu.
// Esc goes back to the browser.
//
// Made once at start-up and kept until the program ends: the background
// colour, the bars switch, the zoom level and the full-screen state carry
// over from one showing to the next. The main window hands over what it
// knows through TFullScreenSource; the movie shown last comes back from
// GetCurrentFile(), for the list to select it.

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "Src/Mantaro/Model/ShellListHelpers.h"
#include "Src/Mantaro/Model/StoredColour.h"
#include "Vcl/CommandIds.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class TShockwaveFlash;
namespace vcl {
class TPlayerTransport;
}
namespace vcl {
class TVorlaneTrackBar;
}

// The window's control bar buttons, menu items and popup items.
// The formatter would pile the list into a slope; it keeps the hand layout.
// clang-format off
#define MANTARO_FULLSCREEN_COMMANDS(X) \
    X(PrevButton) X(BeginButton) X(PrevFrameButton) X(PlayButton) X(StopButton) X(NextFrameButton) \
    X(EndButton) X(NextButton) X(LoopButton) X(FullScreenButton) X(EjectButton) X(PlayStopItem) X(RewindItem) \
    X(EndItem) X(StepForwardItem) X(StepBackwardItem) X(AutoplayItem) X(BrowseItem) X(FullscreenItem) \
    X(ShowHideMenuItem) X(PrevFileItem) X(NextFileItem) X(ZoomInItem) X(ZoomOutItem) X(PopupShowHideItem) \
    X(PopupBrowseItem) X(PopupFullscreenItem) X(BackgroundItem) X(HighQualityItem)
// clang-format on

namespace mantaro {

VCL_COMMAND_IDS(FullScreenCommand, MANTARO_FULLSCREEN_COMMANDS)

// What the main window tells the full-screen player before a showing.
struct TFullScreenSource {
    TFlashInfo FlashInfo;  // the main window's facts of the selected file
    QString DefaultMovie;  // shown when no movie is selected
    QStringList ListPaths; // the file list's files, in list order
    bool Autoplay = false;
};

namespace fullscreen {

struct Playlist {
    std::vector<int> entries; // indexes into the listed files, movies only
    int current = 0;          // place of the shown movie, from 1; 0 when not listed
    QString currentName;      // its file name
};
// The plain and compressed movies among `listPaths` (as far as the folder
// goes: no fixed bound), with the place of `shownMovie`.
Playlist buildPlaylist(const QStringList& listPaths, const QString& shownMovie);

// The player's bounds in a panel of `panelWidth` x `panelHeight`: a movie
// smaller than the panel at its own size in the middle, a larger one scaled
// with its aspect. std::nullopt keeps the bounds (a movie without a height).
std::optional<QRect> fitPlayer(int panelWidth, int panelHeight, int movieWidth, int movieHeight);

// Milliseconds between two looks at the playing movie: 1000 / the integer
// frame rate; below 1 frame per second, the player's own rate.
int timerInterval(int frameRate, double playerFrameRate);

// "120 frames - 12fps - 550x400".
QString infoText(const TFlashInfo& info);

} // namespace fullscreen

class TFullScreenForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullScreenForm(QWidget* parent = nullptr);
    ~TFullScreenForm() override; // writes "FullScreenBkg" and "HideBars"

    // Shows the window modally on `source`; answers GetCurrentFile().
    QString ShowFor(const TFullScreenSource& source);
    void setSource(const TFullScreenSource& source) { m_source = source; }
    const TFullScreenSource& source() const { return m_source; }
    QString GetCurrentFile() const { return CurrentName; }

    // --- Kept between showings ---
    int FullScreenBkg = fullscreen::clBackground;
    // For the options dialog, which shows and stores the colour.
    fullscreen::ColourValueAccess backgroundAccess()
    {
        return {[this] { return FullScreenBkg; }, [this](int value) { FullScreenBkg = value; }};
    }
    bool ShowBars = true;
    bool InFullScreen = false;
    bool RestoreFullScreen = false;
    bool SkipTrackChange = false;
    bool EscHandled = false;
    int ZoomLevel = 0;
    TFlashInfo FlashInfo;
    std::vector<int> Playlist;
    int nSWFCount() const { return int(Playlist.size()); }
    int nCurrentFileIdx = 0;
    QString CurrentName;

    // --- Parts ---
    TShockwaveFlash* FullScreenFlash() const { return m_player; }
    QWidget* FlashPanel() const { return m_flashPanel; }
    QWidget* FlashControlPanel() const { return m_controlPanel; }
    vcl::TVorlaneTrackBar* TrackBar() const { return m_trackBar; }
    vcl::TPlayerTransport* Transport() const { return m_transport; }
    QLineEdit* CurrentFrameEdit() const { return m_currentFrameEdit; }
    QLabel* FileInfoLabel() const { return m_fileInfoLabel; }
    QPlainTextEdit* InfoMemo() const { return m_infoMemo; }
    QTimer* FlashTimer() const { return m_timer; }
    QMenuBar* FullScreenMenu() const { return m_menuBar; }
    QMenu* FullScreenPopup() const { return m_popup; }
    QAction* action(FullScreenCommand command) const { return m_commands[command]; }

    // --- Commands ---
    void FormActivate();
    void FormKeyDown(QKeyEvent* event);
    void PrevFile();
    void NextFile();
    void PrevButtonClick();
    void NextButtonClick();
    void LoadMovie(const QString& path);
    bool ReadFlashInfo(const QString& path);
    void ShowInfo();
    void FitPlayer();
    void EnterFullScreen();
    void ToggleFullScreen();
    void ApplyBars(bool show);
    void ShowHideBars();
    void Leave();
    void FlashTimerTimer();
    void TrackBarChange();
    void TrackBarDblClick();
    void BeginButtonClick();
    void EndButtonClick();
    void PlayButtonClick();
    void StopButtonClick();
    void PrevFrameButtonClick();
    void NextFrameButtonClick();
    void PlayStopItemClick();
    void ZoomIn();
    void ZoomOut();
    void ZoomInCommand();
    void ZoomOutCommand();
    void BackgroundItemClick();
    void HighQualityItemClick();
    void LoopButtonClick();
    void AutoplayItemClick();
    void BrowseItemClick();
    void InfoMemoClick();

    // "NAME.SWF (File 2 of 5)".
    QString fileInfoText() const;

signals:
    // The Autoplay item was toggled here: the main window's item and flag follow.
    void autoplayChanged(bool on);

public slots:
    void reject() override; // Esc and closing the window: Leave

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(FullScreenCommand command, const QString& caption, const QString& keys = {});
    void buildMenus();
    void buildControlBar();
    void layoutPlayer();
    void placeOnScreen(bool full);
    void setTrackBarQuietly(int position);
    void afterLoad();
    void updateFileButtons();
    void updateFrameButtons();
    void applyZoomLevel();
    void popupAt(const QPoint& globalPos);

    TFullScreenSource m_source;
    vcl::CommandActions<FullScreenCommand> m_commands;
    TShockwaveFlash* m_player = nullptr;
    QWidget* m_flashPanel = nullptr;
    QWidget* m_controlPanel = nullptr;
    QToolBar* m_bottomToolBar = nullptr;
    vcl::TVorlaneTrackBar* m_trackBar = nullptr;
    vcl::TPlayerTransport* m_transport = nullptr;
    QLineEdit* m_currentFrameEdit = nullptr;
    QLabel* m_fileInfoLabel = nullptr;
    QPlainTextEdit* m_infoMemo = nullptr;
    QTimer* m_timer = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_popup = nullptr;
    bool m_filtering = false;
};

} // namespace mantaro
