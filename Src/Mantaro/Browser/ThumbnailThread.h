#pragma once
// The thumbnail pictures and the workers that render them.
//
// A thumbnail is 120 x 120 pixels: a button-face background, the picture
// area (a movie's frame in 120 x 100, shown whole, or an icon centred in
// it), a silver caption band at (2,102)-(118,118) with the caption, and a
// black border. The drawing routines here touch no widget and no QPixmap, so
// the workers call them.
//
// TThumbnailThread is a small pool of idle-priority threads that render
// movie thumbnails and hand back their JPEG bytes by a queued signal. Jobs
// belong to a run; starting a new run or cancelling drops the old run's
// queue at once and raises the cancel flag its renders check, so a folder
// change never waits for a render. Every result carries its run and path and
// the owner drops what is stale. Only the destructor waits for the threads,
// which end by themselves once their render sees the flag: no thread is ever
// killed.

#include "Src/Mantaro/Model/MovieLimits.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mantaro {

namespace thumbs {

inline constexpr int SIZE = 120;
inline constexpr int PICTURE_HEIGHT = 100;
inline constexpr QRgb BAND_COLOUR = 0xC0C0C0;

// The look shared by every picture of a run, taken in the user-interface
// thread (palette and font are not for workers to ask).
struct Look {
    QColor face = QColor(0xD4, 0xD0, 0xC8);
    QFont font;
};

// True for the files drawn as movies: the extension .swf in any letter case.
bool isMovieFile(const QString& path);

// "550 x 400 x 12fps" from the header facts; "0 x 0 x 0fps" when the header
// cannot be read.
QString MovieCaption(const QString& path);

// "TXT file" for a file, " file" for one without an extension, nothing for a folder.
QString iconCaption(const QString& path, bool isFolder);

// The key under which files share one icon picture: the upper-case
// extension with its dot. Empty for the items that get their own picture
// (folders, files without an extension, and .EXE .ICO .LNK .CUR .ANI).
QString sharedPictureKey(const QString& path, bool isFolder);

// The 120 x 120 picture: `picture` drawn at (0,0) (a movie frame), or
// centred in the picture area when `centre` (an icon); a null picture
// leaves the area blank.
QImage composeThumbnail(const QImage& picture, bool centre, const QString& caption, const Look& look);

// A movie's frame `frame` (from 0) rendered into 120 x 100, inert (no
// scripts, sound or network). Stops early, keeping what is drawn, when
// `cancel` turns true or `timeLimitMs` passes. Null when the file cannot be
// read as a movie.
QImage renderMovieFrame(const QString& path, int frame, const std::atomic<bool>* cancel = nullptr, int timeLimitMs = 0);

// The whole movie thumbnail; null for a path that is no movie file.
QImage RenderMovieThumbnail(
    const QString& path, int frame, const Look& look, const std::atomic<bool>* cancel = nullptr, int timeLimitMs = 0);
// An icon thumbnail with its caption.
QImage RenderIconThumbnail(const QImage& icon, const QString& caption, const Look& look);

// The compressed forms kept in memory and in the cache.
QByteArray encodeJpeg(const QImage& thumbnail);
QByteArray encodePng(const QImage& thumbnail);
// A stored picture decoded, only when it is a 120 x 120 image; null otherwise.
QImage decodeThumbnail(const QByteArray& bytes);

} // namespace thumbs

struct ThumbnailJob {
    quint64 run = 0;
    QString path;
    int frame = thumbs::THUMBNAIL_FRAME;
};

struct ThumbnailResult {
    quint64 run = 0;
    QString path;
    int frame = 0;
    QByteArray jpeg;    // the whole thumbnail; empty when nothing could be drawn
    QByteArray modText; // the file's modification text read before rendering
};
} // namespace mantaro

Q_DECLARE_METATYPE(mantaro::ThumbnailResult)

namespace mantaro {

class TThumbnailThread : public QObject {
    Q_OBJECT
public:
    // Renders one job into a whole thumbnail; checks `cancel` as it can.
    using Renderer = std::function<QImage(
        const ThumbnailJob& job, const thumbs::Look& look, const std::atomic<bool>& cancel, int timeLimitMs)>;

    explicit TThumbnailThread(int workers = 2, QObject* parent = nullptr);
    ~TThumbnailThread() override;

    int workerCount() const { return int(m_threads.size()); }
    void setTimeLimitMs(int ms) { m_timeLimitMs.store(ms); }
    // Tests put a renderer of their own here (before the first job).
    void setRenderer(Renderer renderer);

    // A new run: the old run's queued jobs are dropped and its renders told
    // to stop.
    void BeginRun(quint64 run, const thumbs::Look& look);
    void cancel();
    // Queues a job of the current run; `urgent` ones go first.
    void enqueue(const ThumbnailJob& job, bool urgent = false);
    // Moves a queued job for `path` to the front; false when none is queued.
    bool promote(const QString& path);
    int queued() const;
    int busy() const;

    // Waits for every thread to end (never kills one).
    void stop();

signals:
    // Emitted from a worker thread; connect with the default (queued) type.
    void rendered(const ThumbnailResult& result);

private:
    void work();

    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ThumbnailJob> m_queue;
    quint64 m_run = 0;
    thumbs::Look m_look;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    Renderer m_renderer;
    int m_busy = 0;
    bool m_stopping = false;
    std::atomic<int> m_timeLimitMs{2000};
};

} // namespace mantaro
