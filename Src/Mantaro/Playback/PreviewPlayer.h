#pragma once
// The main window's preview: the player in the left column with its track
// bar, its small tool bar and the frame box. It shows the idle movie while
// nothing playable is selected and loads the selected movie (or the movie
// copied out of a selected projector) 200 ms after the selection settled.
//
// The preview owns the facts of the movie it shows (FlashInfo, the working
// file, the keep-aspect and autoplay switches, the zoom state). The window
// reads them here, hands it the facts of a new selection with the setters,
// and hears of the preview's own changes through its signals.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

#include "Src/Mantaro/Model/ShellListHelpers.h"

class QAction;
class QLineEdit;
class QTimer;
class QToolBar;
class TShockwaveFlash;
namespace vcl {
class TPlayerTransport;
}
namespace vcl {
class TVorlaneTrackBar;
}

namespace swf {
class TSWFParser;
}

namespace mantaro {

// The preview's tool bar buttons, left to right.
enum class PreviewButton : int { Begin, PrevFrame, Play, Stop, NextFrame, End, ZoomIn, ZoomOut, ShowAll, Count };

namespace preview {

inline constexpr int FLASH_MAX_ZOOM_DEPTH = 8;
inline constexpr int SELECTION_DELAY_MS = 200;
inline constexpr int PROGRESS_PERIOD_MS = 40;
// The decompressed working copy of a compressed movie has a file of its own
// beside the projector preview ("mzr_temp#123.swf"), so neither overwrites
// the other.
inline constexpr std::string_view WORKING_COPY_FILE = "mzr_work#123.swf";

// "100%", "125%", "596%": the factor x 100 without decimals.
QString zoomText(float factor);

// Where the player goes when it keeps the movie's aspect inside a panel of
// `panelWidth` whose tool bar panel starts at `toolBarTop`. std::nullopt
// when the movie's facts cannot give a shape (a side of 0) or the panel is
// exactly the movie's shape.
std::optional<QRect> fitAspect(int panelWidth, int toolBarTop, int movieWidth, int movieHeight);

// The status text of a shown movie: "Flash6 - 3 frames - 12fps - W:200 X H:100",
// " compressed" appended for kinds 2 and 4.
QString movieInfoText(const TFlashInfo& info, int totalFrames);

// The facts of a movie or projector as the header reader of its kind gives
// them; std::nullopt for other files and unreadable headers. `lengthMismatch`
// (when given) tells whether the movie's declared length differs from its
// file size.
std::optional<TFlashInfo> readFlashInfo(const QString& path, bool* lengthMismatch = nullptr);

} // namespace preview

// Members of the window that the preview reads and writes.
class TPreviewPlayer : public QWidget {
    Q_OBJECT
public:
    // What PreviewSelection found, for the window's tool items.
    enum class Outcome { Idle, NotAMovie, Unknown, Movie, Projector };

    explicit TPreviewPlayer(QWidget* parent = nullptr);
    ~TPreviewPlayer() override;

    // Every pointer left null keeps the preview's own value.
    // The number of selected items when the delay ends; 1 unless set.
    void setSelectionCounter(std::function<int()> counter) { m_selectedCount = std::move(counter); }
    // Makes the window's Control menu items (Play/Stop, Rewind, End, Step
    // Forward, Step Backward) the preview's own: they are enabled with the
    // player and run its commands. Without this the preview makes its own.
    void adoptControlItems(QAction* play, QAction* rewind, QAction* end, QAction* stepForward, QAction* stepBackward);

    // --- Parts ---
    TShockwaveFlash* FlashControl() const { return m_player; }
    vcl::TVorlaneTrackBar* FlashTrackBar() const { return m_trackBar; }
    vcl::TPlayerTransport* Transport() const { return m_transport; }
    QLineEdit* CurrentFrameEdit() const { return m_currentFrameEdit; }
    QWidget* FlashToolBarPanel() const { return m_toolBarPanel; }
    QToolBar* FlashToolBar() const { return m_toolBar; }
    QTimer* SelTimer() const { return m_selTimer; }
    QTimer* FlashProgressTimer() const { return m_progressTimer; }
    // The tool bar's buttons.
    QAction* button(PreviewButton which) const;

    // --- State ---
    const TFlashInfo& flashInfo() const { return m_info; }
    // The facts of a new selection (or of the shown movie under a new name).
    void setFlashInfo(const TFlashInfo& info);
    const QString& workingFile() const { return m_workingFile; }
    void setWorkingFile(const QString& path);
    bool keepAspect() const { return m_keepAspect; }
    bool autoplay() const { return m_autoplay; }
    void setAutoplay(bool on) { m_autoplay = on; }
    bool trackBarDragging() const { return m_dragging; }
    int zoomDepth() const { return m_zoomDepth; }
    float zoomFactor() const { return m_zoomFactor; }
    QString loadedMovie() const { return m_loadedMovie; }
    QString defaultMovie() const { return m_defaultMovie; }
    void setDefaultMovie(const QString& path) { m_defaultMovie = path; }
    // The hidden quality button, down as designed: loads play in high quality.
    bool qualityButtonDown() const { return m_qualityButtonDown; }
    void setQualityButtonDown(bool down) { m_qualityButtonDown = down; }
    // The text last given to the window's movie-facts panel.
    QString movieInfo() const { return m_movieInfo; }

    // --- The selection ---
    // The selection changed to one movie or projector: FlashInfo tells
    // which; it is loaded SELECTION_DELAY_MS after the last restart.
    void restartDelayedLoad();
    void stopDelayedLoad();
    // The next delayed load loads its movie again even when the player
    // shows it already (so it starts over under the changed switches).
    void reloadOnNextDelayedLoad() { m_reloadNext = true; }
    void SelTimerTimer();

    // The keep-aspect button's preview of the selected item: `path` empty
    // for nothing selected. The corrupted-header notice is shown here.
    Outcome PreviewSelection(const QString& path, bool isFolder = false);

    // --- Player ---
    void LoadMovie(const QString& path);
    void ShowIdleMovie();
    void ResetPlayer();
    void DisablePlayerControls();
    void EnablePlayerControls();
    void EnablePlayerForMovie(const TFlashInfo& facts);
    void LayoutPlayer();
    void ShowMovieInfo();
    void ShowUnknownFormat();
    void ClearStatusPanel3();
    // The projector's movie, read once from the projector into memory, shown
    // under the projector's own name; no file is written. A projector that
    // holds no movie shows the idle movie and "Unknown file format" (false).
    bool ShowProjector(const QString& path);
    // The decompressed working copy of a compressed movie; on success it
    // becomes the working file.
    bool ExtractCSWF(const QString& path);
    // The working copy of a plain projector's movie, made when a tool needs
    // the movie as a file of its own (resource export); on success it
    // becomes the working file.
    bool ExtractProjectorMovie(const QString& path);
    void setKeepAspect(bool on);

    // --- Commands ---
    void FlashProgressTimerTimer();
    void FlashTrackBarChange();
    void FlashTrackBarDblClick();
    void BeginButtonClick();
    void PrevFrameButtonClick();
    void PlayButtonClick();
    void StopButtonClick();
    void NextFrameButtonClick();
    void EndButtonClick();
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void ShowAllButtonClick();
    void QualityButtonClick();
    void PlayItemClick();
    void RewindItemClick();
    void EndItemClick();
    void StepForwardItemClick();
    void StepBackwardItemClick();

signals:
    // The movie-facts panel of the status bar: the facts, "Unknown file
    // format" or nothing.
    void movieInfoChanged(const QString& text);
    // A movie was given to the player (the idle movie too).
    void movieLoaded(const QString& path);
    // The file list shows the busy cursor while a selected movie loads.
    void listBusyChanged(bool busy);
    // FlashInfo or the working file changed here.
    void flashInfoChanged();
    void workingFileChanged(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const QString& name, const QString& caption, const QString& hint);
    void setControlItemsEnabled(bool on);
    void setFillsPanel(bool fills);
    void applyPlayerGeometry();
    void setFrameBox(int frame);
    void setZoomHints(const QString& text);
    void setMovieInfo(const QString& text);
    // LoadMovie's work after its checks: the file at `path`, or `bytes`
    // shown under the name `path` when given.
    void startMovie(const QString& path, const QByteArray* bytes);
    void readyStateChange(int state);
    int lastFrame() const;
    bool isIdleMovie(const QString& movie) const;

    TFlashInfo m_info;
    QString m_workingFile;
    bool m_keepAspect = false;
    bool m_autoplay = false;
    bool m_dragging = false;
    int m_zoomDepth = 0;
    float m_zoomFactor = 1.0f;

    QString m_defaultMovie;
    QString m_loadedMovie;
    QString m_movieInfo;
    bool m_qualityButtonDown = true;
    int m_qualityTag = 0;
    bool m_fillsPanel = true;
    bool m_reloadNext = false;
    std::function<int()> m_selectedCount;

    TShockwaveFlash* m_player = nullptr;
    QWidget* m_toolBarPanel = nullptr;
    vcl::TVorlaneTrackBar* m_trackBar = nullptr;
    vcl::TPlayerTransport* m_transport = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_currentFrameEdit = nullptr;
    QTimer* m_selTimer = nullptr;
    QTimer* m_progressTimer = nullptr;
    QAction* m_begin = nullptr;
    QAction* m_prevFrame = nullptr;
    QAction* m_play = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_nextFrame = nullptr;
    QAction* m_end = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_showAll = nullptr;
    QAction* m_playItem = nullptr;
    QAction* m_rewindItem = nullptr;
    QAction* m_endItem = nullptr;
    QAction* m_stepForwardItem = nullptr;
    QAction* m_stepBackwardItem = nullptr;
    QList<QAction*> m_ownControlItems;
};

} // namespace mantaro
