#pragma once
// The thumbnail view's pictures, kept by path for the file list.
//
// TThumbnail owns one run at a time over one folder's items, in the list's
// order:
//   1. With the cache enabled, the folder's cache is read and every movie
//      whose record has the file's present modification text takes its
//      picture from it, all before any movie is rendered.
//   2. The other movies go to the render workers (TThumbnailThread) in list
//      order; an item the list shows without a picture is moved to the
//      front (request). Each rendered picture is appended to the cache in
//      small batches, unless an append failed in this run.
//   3. Files of other kinds get their icon picture here, in the
//      user-interface thread, a few at a time; files of one extension share
//      one picture.
// Starting another run (a folder change) or cancelling drops the old run's
// work at once; results of an old run are dropped on arrival.
//
// Pictures are kept compressed (JPEG for movies, PNG for icons) and decoded
// only when shown, into a bounded cache of pixmaps, so a folder of many
// thousand movies stays small. Everything here runs in the user-interface
// thread; the workers get plain paths and give back bytes.

#include "Src/Mantaro/Browser/ThumbnailCache.h"
#include "Src/Mantaro/Browser/ThumbnailThread.h"

#include <QCache>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace mantaro {

class TThumbnail : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Cached, Rendered, Icon };

    explicit TThumbnail(QObject* parent = nullptr, int workers = 2);
    ~TThumbnail() override;

    // CacheEnabled: whether runs read and append to the folders' caches.
    void setCacheEnabled(bool on) { m_cacheEnabled = on; }
    bool cacheEnabled() const { return m_cacheEnabled; }
    // Per-movie render budget; a slower movie keeps what was drawn by then.
    void setTimeLimitMs(int ms) { m_pool->setTimeLimitMs(ms); }
    void setClock(std::function<QDateTime()> now) { m_cache.setClock(std::move(now)); }
    void setRenderer(TThumbnailThread::Renderer renderer) { m_pool->setRenderer(std::move(renderer)); }
    // Pause between appends, which are gathered into batches.
    void setAppendDelay(int ms) { m_appendTimer.setInterval(ms); }
    TThumbnailThread* pool() const { return m_pool.get(); }

    // Starts a run over `paths` (full paths, in the list's order) of `folder`.
    void Start(const QString& folder, const QStringList& paths);
    // Starts a run over the folder's items as read from disk (without hidden
    // files and the cache files), sorted by name.
    void setFolder(const QString& folder);
    // Ends the run: no more work for it, the pictures made so far stay.
    void StopThread();
    void cancel() { StopThread(); }
    // StopThread, and the pictures are forgotten (another view style chosen).
    void Stop();

    // The list shows `path` without a picture: draw it next. A path of the
    // current folder that the run does not know (added later) joins it.
    void request(const QString& path);
    // Redraws a movie from `frame` (from 0) and appends it to the cache,
    // whatever the cache held. False, with nothing changed, for a non-movie.
    bool FrameAsThumbnail(const QString& path, int frame);

    // The picture, decoded now when needed; null while it is not ready.
    QPixmap thumbnail(const QString& path);
    bool hasThumbnail(const QString& path) const;
    State state(const QString& path) const;
    // The stored bytes of a path's own picture (empty for shared icons).
    QByteArray pictureBytes(const QString& path) const;

    QString folder() const { return m_folder; }
    bool isRunning() const { return m_running; }
    quint64 run() const { return m_run; }
    // Counts of the present run, for the tests and the benchmark.
    int renderedCount() const { return m_rendered; }
    int cachedCount() const { return m_cached; }
    int iconsDrawn() const { return m_iconsDrawn; }
    // CACHE_WRITE_ERROR after an append of this run failed (no more are tried).
    int cacheWriteError() const { return m_cacheWriteFailed ? CACHE_WRITE_ERROR : 0; }
    bool cacheWasRenewed() const { return m_cache.wasRenewed(); }

signals:
    void thumbnailReady(const QString& path);
    // Every item of the run has its picture and the appends are written; a
    // stopped run does not signal.
    void runFinished(const QString& folder);

private:
    struct Item {
        QString path;
        bool isFolder = false;
        bool isMovie = false;
        QByteArray modText;
        State state = State::Pending;
        QByteArray bytes;  // own picture, JPEG or PNG
        QString sharedKey; // shared icon picture, when bytes is empty
        int frame = thumbs::THUMBNAIL_FRAME;
        bool inQueue = false;     // a render job is out for it
        bool forceAppend = false; // chosen frame: appended whatever the run met
    };

    Item makeItem(const QString& path) const;
    void step();
    bool takeCached(Item& item);
    void submitRenders();
    void drawIcon(Item& item);
    void slotRendered(const ThumbnailResult& result);
    void flushAppends();
    void finishIfDone();
    void setPicture(Item& item, State state, QByteArray bytes);
    QPixmap decoded(const QString& key, const QByteArray& bytes);

    std::unique_ptr<TThumbnailThread> m_pool;
    TThumbnailCache m_cache;
    QFileIconProvider m_icons;
    thumbs::Look m_look;
    bool m_cacheEnabled = true;

    QString m_folder;
    quint64 m_run = 0;
    bool m_running = false;
    QStringList m_order;
    QHash<QString, Item> m_items;
    QHash<QString, QByteArray> m_byExtension;       // ImageByExtension
    QStringList m_iconQueue;                        // non-movies still to draw
    qsizetype m_cursor = 0;                         // cached pass position
    bool m_cachedPass = false;                      // also while the cache is being read
    std::future<TThumbnailCache::Loaded> m_loading; // the cache being read off this thread
    QStringList m_askedWhileLoading;                // rendered first when no cache turns up
    int m_outstanding = 0;                          // renders queued or in flight for this run
    int m_rendered = 0;
    int m_cached = 0;
    int m_iconsDrawn = 0;
    bool m_cacheWriteFailed = false;
    std::vector<CacheAppend> m_appends;
    QTimer m_stepTimer;
    QTimer m_appendTimer;
    QCache<QString, QPixmap> m_pixmaps; // decoded pictures, cost in KB
};

// Paints a thumbnail-view item: the 120 x 120 picture on top of its name,
// in a cell 140 wide with room for three lines of name; an item without a
// picture yet asks for it and shows a blank square meanwhile.
class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TThumbnailDelegate(TThumbnail* thumbnails, int pathRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cell of an item whose name is written in `metrics`.
    static QSize cellSize(const QFontMetrics& metrics);

private:
    TThumbnail* m_thumbnails;
    int m_pathRole;
};

} // namespace mantaro
