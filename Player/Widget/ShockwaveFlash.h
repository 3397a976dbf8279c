#pragma once
// The player widget every window of the suite embeds to show a movie.
//
// Its properties and methods carry the names the windows use for them
// (`Movie`, `FrameNum`, `Play`, `Zoom` ...). Frames count from 0. Loading a
// file is synchronous: ReadyState passes 3 and reaches 4 before setMovie()
// returns. An http(s) address streams: ReadyState 3 comes with the first
// complete frame, which plays while the rest arrives, and 4 at the end.
// Without a movie ("", ":" or a file that is no movie) CurrentFrame() is -1
// and TotalFrames() 0.
//
// Movies are untrusted: getURL and fscommand only raise signals, the widget
// opens and runs nothing itself, and it fetches nothing but the address its
// owner set and, for the scripts of a movie from that address, addresses of
// the same scheme, host and port.

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "Player/Widget/FrameClock.h"

#include <memory>
#include <string>

namespace flash {
class Movie;
class PlayerCore;
class SoundMixer;
class MovieLoader;
class ScriptFetcher;
struct RenderOptions;
} // namespace flash

class TShockwaveFlash : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Movie READ Movie WRITE setMovie)
    Q_PROPERTY(int BackgroundColor READ BackgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int Quality READ Quality WRITE setQuality)
    Q_PROPERTY(QString Quality2 READ Quality2 WRITE setQuality2)
    Q_PROPERTY(QString Scale READ Scale WRITE setScale)
    Q_PROPERTY(int ScaleMode READ ScaleMode WRITE setScaleMode)
    Q_PROPERTY(QString WMode READ WMode WRITE setWMode)
    Q_PROPERTY(bool Menu READ Menu WRITE setMenu)
    Q_PROPERTY(bool Loop READ Loop WRITE setLoop)
    Q_PROPERTY(bool Playing READ Playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(int TotalFrames READ TotalFrames)
    Q_PROPERTY(int FrameNum READ FrameNum WRITE setFrameNum NOTIFY frameChanged)
    Q_PROPERTY(int ReadyState READ ReadyState NOTIFY readyStateChanged)

public:
    // How long one frame's scripts may run before the user is asked about them.
    static constexpr int kScriptBudgetMs = 15000;

    explicit TShockwaveFlash(QWidget* parent = nullptr);
    // Taken by the next movie loaded.
    void setScriptBudgetMs(int ms) { m_scriptBudgetMs = ms; }
    ~TShockwaveFlash() override;

    // ------------------------------------------------------------ properties
    // A file path (a leading "file://" is accepted) or an http(s) address;
    // "" or ":" unloads. Reads back exactly what was last set.
    QString Movie() const { return m_movieText; }
    void setMovie(const QString& pathOrAddress);
    // Plays a movie held in memory (the projector's appended movie); Movie()
    // then reads `label`.
    void setMovieData(const QByteArray& bytes, const QString& label);

    // 0xRRGGBB, or -1 for the movie's own background colour.
    int BackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(int rgb);

    // 0 low, 1 high, 2 auto-low, 3 auto-high; Quality2 names the same
    // ("Low", "Medium", "High", "Best", "AutoLow", "AutoHigh", any case).
    int Quality() const { return m_quality; }
    void setQuality(int quality);
    QString Quality2() const { return m_quality2; }
    void setQuality2(const QString& quality);

    // "ShowAll", "NoBorder", "ExactFit" or "NoScale" (any case), and the same as 0 to 3.
    QString Scale() const { return m_scale; }
    void setScale(const QString& scale);
    int ScaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode);

    // "Window", "Opaque" or "Transparent"; kept for the owner, painting is always opaque.
    QString WMode() const { return m_wmode; }
    void setWMode(const QString& mode) { m_wmode = mode; }
    // Kept for the owner: right clicks always go to rightClicked(), the widget has no menu of its own.
    bool Menu() const { return m_menu; }
    void setMenu(bool on) { m_menu = on; }

    bool Loop() const { return m_loop; }
    void setLoop(bool on);
    bool Playing() const { return IsPlaying(); }
    void setPlaying(bool on);

    int TotalFrames() const;
    int FrameNum() const { return CurrentFrame(); }
    void setFrameNum(int frame) { GotoFrame(frame); }
    // 0 loading nothing yet, 1 loading, 3 interactive (a frame can be shown,
    // or no movie is set), 4 complete.
    int ReadyState() const { return m_readyState; }

    // --------------------------------------------------------------- methods
    void Play();
    void Stop();
    // Frame 0, stopped.
    void Rewind();
    // Frames from 0, clamped to the frames loaded; the playing state stays.
    void GotoFrame(int frame);
    int CurrentFrame() const;
    bool IsPlaying() const;
    // 0 shows the whole movie; other values scale the view by 100 / percent
    // (80 enlarges by 1.25, 125 reduces by 0.8), around the centre.
    void Zoom(int percent);
    double zoomFactor() const { return m_zoom; }

    // Paints the current picture, at the widget's size, with its top left
    // corner at `at` (snapshots, printing, drawing layers).
    void PaintTo(QPainter& painter, const QPoint& at) const;
    // Paints the current picture into any rectangle of a painter.
    // Within `timeLimitMs` (0: however long it takes), what is not painted by
    // then is left out of this paint.
    void paintPicture(QPainter& painter, const QRectF& target, int timeLimitMs = 0) const;
    QImage grabFrame() const;
    // The notice the player shows over the picture (an ActionScript 3
    // movie's), empty when there is none. The widget paints it itself; a
    // widget covering the player paints it with paintNotice.
    QString notice() const;
    void paintNotice(QPainter& painter, const QRectF& target) const;

    // Sound of this player; SoundMixer::setGlobalMute silences every player.
    void setSoundMuted(bool muted);
    bool soundMuted() const;
    flash::SoundMixer* soundMixer() const { return m_sound; }

    // The movie shown, or null.
    std::shared_ptr<const flash::Movie> movieData() const;
    // What plays the movie; the widget adds timers, painting, sound and Qt's input.
    flash::PlayerCore& core() { return *m_core; }

    // Frames per second the timeline runs at (a movie rate of 0 runs at 12).
    double effectiveFrameRate() const;
    // What paces the timeline (a Qt timer unless replaced); a clock set
    // while a movie plays takes over at the same interval.
    void setFrameClock(std::unique_ptr<flash::FrameClock> clock);
    flash::FrameClock& frameClock() { return *m_clock; }

signals:
    void readyStateChanged(int newState);
    void frameChanged(int frame);
    void playingChanged(bool playing);
    // In place of a context menu: the owner decides what a right click does.
    void rightClicked(const QPoint& globalPos);
    void filesDropped(const QStringList& paths);
    // getURL / getURL2 from the movie; nothing is opened by the player.
    void urlRequested(const QString& url, const QString& target);
    // fscommand from the movie; nothing is run by the player.
    void fsCommand(const QString& command, const QString& args);
    // `area` of the picture changed. A widget covering the player (a
    // drawing layer) paints the picture itself, through PaintTo.
    void pictureChanged(const QRect& area);
    // The movie's scripts were stopped (too slow, too deep, too much memory):
    // the player's message, once per stop.
    void scriptsStopped(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Schedules a repaint and tells whoever shows the picture elsewhere.
    void pictureUpdate();
    void unload();
    void loadBytes(const QByteArray& bytes);
    void adoptMovie(std::shared_ptr<const flash::Movie> movie);
    void reparseDownload();
    void onDownloadFinished(bool ok);
    void setReadyState(int state);
    void tick();
    void startTimeline();
    void notifyChanges();
    QPointF stagePoint(const QPointF& widgetPoint) const;
    flash::RenderOptions renderOptions() const;
    QRectF zoomedViewport(const QRectF& area) const;
    // Screen pixels per stage pixel as `movie` is shown now (size, scale
    // mode, zoom and the screen's own pixel ratio).
    double screenPixelScale(const flash::Movie& movie) const;
    QColor idleColor() const;
    // Tells the user once the scripts are stopped; a slow script asks
    // whether to go on.
    void reportScriptsStopped(const QString& message);
    void forwardUrl(const std::string& url, const std::string& target, bool fsCommand);

    QString m_movieText;
    int m_backgroundColor = -1;
    int m_quality = 1;
    QString m_quality2 = QStringLiteral("High");
    QString m_scale = QStringLiteral("ShowAll");
    int m_scaleMode = 0;
    QString m_wmode = QStringLiteral("Window");
    bool m_menu = true;
    bool m_loop = true;
    int m_scriptBudgetMs = kScriptBudgetMs;
    bool m_stopReported = false; // this movie's scripts were stopped and the user told
    int m_readyState = 3;
    double m_zoom = 1.0;

    std::unique_ptr<flash::PlayerCore> m_core;
    // A download's parse before its first frame arrived: header facts only.
    std::shared_ptr<const flash::Movie> m_header;
    std::unique_ptr<flash::FrameClock> m_clock;
    QTimer m_parseTimer;
    flash::MovieLoader* m_loader = nullptr;
    flash::ScriptFetcher* m_scriptFetcher = nullptr; // scripts' requests of a movie from the network
    flash::SoundMixer* m_sound = nullptr;

    int m_lastFrame = -1;
    bool m_lastPlaying = false;
    quint64 m_loadSerial = 0; // bumped by every unload, so stale loads stop
};
