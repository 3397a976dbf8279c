/*
 * Turns a list of paths into thumbnail pictures, a little per timer turn, and paints them in the
 * list view. Start fills the item table and leaves the rest to step, which takes cached pictures
 * first, then hands movies to the workers and draws icons. Worker results come back through
 * slotRendered, which stores them and gathers cache appends. A run number tells present results
 * from stale ones, and finishIfDone closes the run once nothing is queued or in flight. The
 * delegate pulls pictures while painting and requests those that are not ready.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Model/NameText.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace mantaro {

namespace {

// UI-thread work per event-loop turn, so the window keeps answering.
constexpr int kStepBudgetMs = 15;
// The cost unit is KB: a 120 x 120 picture at four bytes a pixel is 57600 bytes, cost 56, so about
// 1170 decoded pictures fit before the least recently used go.
constexpr int kPixmapCacheKb = 64 * 1024;
constexpr int kAppendDelayMs = 250;

QByteArray fileNameBytes(const QString& path)
{
    return platform::encodeFileName(QFileInfo(path).fileName());
}

// Reads the size from the header without decoding the picture, which keeps the cached pass quick;
// damage further in shows up later, when thumbnail decodes the bytes.
bool isThumbnailJpeg(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.size() == QSize(thumbs::SIZE, thumbs::SIZE);
}

thumbs::Look currentLook()
{
    thumbs::Look look;
    look.face = QGuiApplication::palette().color(QPalette::Button);
    look.font = QGuiApplication::font();
    look.font.setPixelSize(11);
    return look;
}

} // namespace

TThumbnail::TThumbnail(QObject* parent, int workers)
    : QObject(parent), m_pool(std::make_unique<TThumbnailThread>(workers)), m_pixmaps(kPixmapCacheKb)
{
    // The queued connection delivers results through this object's event loop, so slotRendered
    // does not run in a worker and the item table needs no lock.
    connect(m_pool.get(), &TThumbnailThread::rendered, this, &TThumbnail::slotRendered, Qt::QueuedConnection);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &TThumbnail::step);
    m_appendTimer.setSingleShot(true);
    m_appendTimer.setInterval(kAppendDelayMs);
    connect(&m_appendTimer, &QTimer::timeout, this, &TThumbnail::flushAppends);
    m_look = currentLook();
}

TThumbnail::~TThumbnail()
{
    StopThread();
    m_pool->stop();
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// read does not.
TThumbnail::Item TThumbnail::makeItem(const QString& path) const
{
    Item item;
    item.path = path;
    struct stat st {};
    item.isFolder = ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    item.isMovie = !item.isFolder && thumbs::isMovieFile(path);
    return item;
}

void TThumbnail::setFolder(const QString& folder)
{
    const QDir dir(folder);
    QStringList paths;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    paths.reserve(entries.size());
    for (const QFileInfo& info : entries)
        paths.append(info.absoluteFilePath());
    Start(dir.absolutePath(), paths);
}

// StopThread must come first: it writes pending appends while m_cache still points at the old
// folder, and it raises the run number that the new jobs will carry.
void TThumbnail::Start(const QString& folder, const QStringList& paths)
{
    StopThread();
    m_folder = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    m_items.clear();
    m_order.clear();
    m_byExtension.clear();
    m_pixmaps.clear();
    m_iconQueue.clear();
    m_rendered = m_cached = m_iconsDrawn = 0;
    m_cacheWriteFailed = false;
    m_look = currentLook();
    m_pool->BeginRun(m_run, m_look);

    m_cache.setFolder(m_folder);
    m_loading = {};
    m_cachedPass = m_cacheEnabled && !m_folder.isEmpty();
    if (m_cachedPass) {
        // A big or slow cache must not hold up the list: it is read on a
        // thread of its own, and the cached pass waits for it.
        std::packaged_task<TThumbnailCache::Loaded()> read(
            [folder = m_folder, now = m_cache.clockNow()] { return TThumbnailCache::load(folder, now); });
        // The future is taken before the task moves into its thread. Unlike one from std::async,
        // it does not wait when destroyed, so a folder change can drop a slow read at once.
        m_loading = read.get_future();
        std::thread(std::move(read)).detach();
    }
    m_cursor = 0;
    m_order.reserve(paths.size());
    for (const QString& path : paths) {
        if (m_items.contains(path) || isThumbnailCacheFile(QFileInfo(path).fileName()))
            continue;
        Item item = makeItem(path);
        if (!item.isMovie)
            m_iconQueue.append(path);
        m_order.append(path);
        m_items.insert(path, std::move(item));
    }
    m_running = true;
    if (!m_cachedPass)
        submitRenders();
    m_stepTimer.start();
}

// The order matters. The run number rises first so that late results are recognised, and the
// cached pass is ended and its read lock closed before flushAppends, which would otherwise restart
// its timer and leave the batch unwritten. Clearing inQueue lets items still pending be asked for
// again.
void TThumbnail::StopThread()
{
    m_stepTimer.stop();
    ++m_run; // results still on their way are now stale
    m_pool->BeginRun(m_run, m_look);
    m_loading = {}; // a read still running closes what it opened itself
    m_askedWhileLoading.clear();
    m_cachedPass = false;
    m_cache.CloseCacheStream();
    flushAppends(); // what the stopped run rendered is still good for its folder
    m_running = false;
    m_outstanding = 0;
    m_iconQueue.clear();
    for (Item& item : m_items)
        item.inQueue = false;
}

void TThumbnail::Stop()
{
    StopThread();
    m_items.clear();
    m_order.clear();
    m_byExtension.clear();
    m_pixmaps.clear();
}

void TThumbnail::submitRenders()
{
    for (const QString& path : std::as_const(m_order)) {
        Item& item = m_items[path];
        if (!item.isMovie || item.state != State::Pending || item.inQueue)
            continue;
        item.inQueue = true;
        ++m_outstanding;
        m_pool->enqueue(ThumbnailJob{m_run, path, item.frame});
    }
}

// One turn of the run, repeated by the timer until no icon is left. Nothing happens until the
// cache is read, and renders and icons wait until the cached pass has walked the list. The loops
// check the clock before each item, so a turn can exceed 15 ms by one item's work.
void TThumbnail::step()
{
    QElapsedTimer clock;
    clock.start();
    if (m_loading.valid()) {
        if (m_loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_stepTimer.setInterval(5); // look again soon, without spinning
            return;
        }
        m_stepTimer.setInterval(0);
        m_cache.adopt(m_loading.get());
        m_cachedPass = m_cache.isLoaded();
        const QStringList asked = std::exchange(m_askedWhileLoading, {});
        if (!m_cachedPass) {
            for (const QString& path : asked)
                request(path);
            submitRenders();
        }
    }
    if (m_cachedPass) {
        // The cursor survives between turns. Paths that request adds meanwhile land at the end of
        // m_order, so the same walk reaches them.
        while (m_cursor < m_order.size() && clock.elapsed() < kStepBudgetMs) {
            Item& item = m_items[m_order.at(m_cursor++)];
            if (item.isMovie && item.state == State::Pending)
                takeCached(item);
        }
        if (m_cursor < m_order.size())
            return;
        // Every cached picture is out: now the renders, and appends may
        // take the files (our own read lock is released first).
        m_cachedPass = false;
        m_cache.CloseCacheStream();
        submitRenders();
    }
    while (!m_iconQueue.isEmpty() && clock.elapsed() < kStepBudgetMs) {
        const auto it = m_items.find(m_iconQueue.takeFirst());
        if (it != m_items.end() && it->state == State::Pending)
            drawIcon(*it);
    }
    if (m_iconQueue.isEmpty())
        m_stepTimer.stop();
    // Needed here for runs without a render in flight, such as a folder of icons or one wholly
    // cached, where slotRendered would not call it.
    finishIfDone();
}

bool TThumbnail::takeCached(Item& item)
{
    FILE_INFO info;
    if (!m_cache.FindCachedThumbnail(fileNameBytes(item.path), modificationText(item.path), &info))
        return false;
    QByteArray bytes = m_cache.LoadCachedThumbnail(info);
    // A record that does not hold a thumbnail is rendered again and, unlike
    // an unchanged record, appended anew so the next run finds a good one.
    if (bytes.isEmpty() || !isThumbnailJpeg(bytes))
        return false;
    ++m_cached;
    setPicture(item, State::Cached, std::move(bytes));
    return true;
}

// A non-empty key lets files share one picture: the first draws and stores it, and later ones just
// note the key. With an empty key the picture goes into this item's own bytes.
void TThumbnail::drawIcon(Item& item)
{
    const QString key = thumbs::sharedPictureKey(item.path, item.isFolder);
    if (key.isEmpty() || !m_byExtension.contains(key)) {
        const QIcon icon = m_icons.icon(QFileInfo(item.path));
        const QImage iconImage = icon.isNull() ? QImage() : icon.pixmap(QSize(32, 32)).toImage();
        const QImage picture =
            thumbs::RenderIconThumbnail(iconImage, thumbs::iconCaption(item.path, item.isFolder), m_look);
        ++m_iconsDrawn;
        if (key.isEmpty()) {
            setPicture(item, State::Icon, thumbs::encodePng(picture));
            return;
        }
        m_byExtension.insert(key, thumbs::encodePng(picture));
    }
    item.sharedKey = key;
    setPicture(item, State::Icon, {});
}

// The old decoded pixmap is removed before the signal, so a listener that calls thumbnail at once
// gets the new bytes decoded.
void TThumbnail::setPicture(Item& item, State state, QByteArray bytes)
{
    item.bytes = std::move(bytes);
    item.state = state;
    m_pixmaps.remove(item.path);
    emit thumbnailReady(item.path);
}

void TThumbnail::slotRendered(const ThumbnailResult& result)
{
    // StopThread has already set m_outstanding to zero, so a stale result must leave before the
    // count goes down.
    if (result.run != m_run)
        return;
    --m_outstanding;
    const auto it = m_items.find(result.path);
    // A chosen frame can supersede a job already out. If a default render is in flight and another
    // frame, say 40, is asked for, m_outstanding is 2; the default result lowers it to 1 and is
    // ignored, the result for 40 lowers it to 0 and is stored.
    if (it != m_items.end() && result.frame == it->frame) {
        Item& item = *it;
        item.inQueue = false;
        QByteArray bytes = result.jpeg;
        if (bytes.isEmpty()) // nothing could be drawn: the caption still tells what the file is
            bytes = thumbs::encodeJpeg(thumbs::composeThumbnail({}, false, thumbs::MovieCaption(item.path), m_look));
        else if (m_cacheEnabled && !result.modText.isEmpty() && (item.forceAppend || !m_cacheWriteFailed)) {
            CacheAppend append{fileNameBytes(item.path), result.modText, result.jpeg};
            const QString home = QDir::cleanPath(QFileInfo(item.path).absolutePath());
            if (home != m_cache.folder()) {
                // A chosen frame (F12 works in every view) of a folder that
                // no run covers goes to its own folder's cache; a failure
                // there is ignored like any failed append of a chosen frame.
                TThumbnailCache(home).WriteThumbnailCache(std::vector<CacheAppend>{std::move(append)});
            } else {
                m_appends.push_back(std::move(append));
                // The timer is not restarted while it runs, so a steady flow of results cannot
                // keep putting off the write.
                if (!m_appendTimer.isActive())
                    m_appendTimer.start();
            }
        }
        item.forceAppend = false;
        ++m_rendered;
        setPicture(item, State::Rendered, std::move(bytes));
    }
    finishIfDone();
}

// Writing closes m_cache's read stream, so during the cached pass the batch waits and the timer
// tries again. A failed batch is dropped, not retried, and slotRendered then gathers only chosen
// frames.
void TThumbnail::flushAppends()
{
    if (m_appends.empty())
        return;
    if (m_cachedPass) { // the read lock is still held
        m_appendTimer.start();
        return;
    }
    std::vector<CacheAppend> batch;
    batch.swap(m_appends);
    if (m_cache.WriteThumbnailCache(batch) != 0)
        m_cacheWriteFailed = true;
}

void TThumbnail::finishIfDone()
{
    if (!m_running || m_cachedPass || !m_iconQueue.isEmpty() || m_outstanding > 0)
        return;
    m_running = false;
    m_appendTimer.stop();
    flushAppends();
    emit runFinished(m_folder);
}

// Painting can call this many times for one path, so repeats must be cheap: a path with a picture
// returns early, and one with a job out is at most promoted.
void TThumbnail::request(const QString& path)
{
    if (path.isEmpty() || m_folder.isEmpty())
        return;
    auto it = m_items.find(path);
    if (it == m_items.end()) {
        if (QFileInfo(path).absolutePath() != m_folder || isThumbnailCacheFile(QFileInfo(path).fileName()))
            return;
        m_order.append(path);
        it = m_items.insert(path, makeItem(path));
    }
    Item& item = *it;
    if (item.state != State::Pending)
        return;
    // A finished run opens again here, so runFinished can be emitted more than once for one Start.
    m_running = true;
    if (!item.isMovie) {
        m_iconQueue.removeOne(path);
        m_iconQueue.prepend(path);
        m_stepTimer.start();
        return;
    }
    if (m_cachedPass) {
        if (m_loading.valid())
            m_askedWhileLoading.append(path);
        return; // the cached pass reaches it, then the renders
    }
    if (item.inQueue && m_pool->promote(path))
        return;
    if (!item.inQueue) {
        item.inQueue = true;
        ++m_outstanding;
        m_pool->enqueue(ThumbnailJob{m_run, path, item.frame}, true);
    }
}

// The old picture stays visible until the new one arrives, as the state is not touched. The job
// goes out even when another is in flight for the path; slotRendered tells them apart by frame.
// forceAppend lets the picture reach the cache after a failed append, though not when the cache is
// off.
bool TThumbnail::FrameAsThumbnail(const QString& path, int frame)
{
    if (!thumbs::isMovieFile(path) || !platform::isRegularFile(path))
        return false;
    auto it = m_items.find(path);
    if (it == m_items.end()) {
        m_order.append(path);
        it = m_items.insert(path, makeItem(path));
    }
    it->frame = std::max(frame, 0);
    it->forceAppend = true;
    it->inQueue = true;
    ++m_outstanding;
    m_running = true;
    m_pool->enqueue(ThumbnailJob{m_run, path, it->frame}, true);
    return true;
}

// QCache owns the inserted pixmap and may delete it at any insert, even this one, so the caller
// gets a copy, which shares its pixels.
QPixmap TThumbnail::decoded(const QString& key, const QByteArray& bytes)
{
    if (const QPixmap* cached = m_pixmaps.object(key))
        return *cached;
    const QImage image = thumbs::decodeThumbnail(bytes);
    if (image.isNull())
        return {};
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_pixmaps.insert(key, new QPixmap(pixmap), image.sizeInBytes() / 1024);
    return pixmap;
}

QPixmap TThumbnail::thumbnail(const QString& path)
{
    const auto it = m_items.find(path);
    if (it == m_items.end())
        return {};
    if (!it->bytes.isEmpty()) {
        const QPixmap pixmap = decoded(path, it->bytes);
        if (pixmap.isNull() && it->state == State::Cached) { // damage the header check missed
            it->bytes.clear();
            it->state = State::Pending;
            request(path);
        }
        return pixmap;
    }
    // The leading control character keeps shared keys apart from paths in the one pixmap cache.
    if (!it->sharedKey.isEmpty())
        return decoded(QStringLiteral("\x01") + it->sharedKey, m_byExtension.value(it->sharedKey));
    return {};
}

bool TThumbnail::hasThumbnail(const QString& path) const
{
    const auto it = m_items.constFind(path);
    return it != m_items.constEnd() && it->state != State::Pending;
}

TThumbnail::State TThumbnail::state(const QString& path) const
{
    const auto it = m_items.constFind(path);
    return it == m_items.constEnd() ? State::Pending : it->state;
}

QByteArray TThumbnail::pictureBytes(const QString& path) const
{
    const auto it = m_items.constFind(path);
    return it == m_items.constEnd() ? QByteArray() : it->bytes;
}

// ---------------------------------------------------------------------------

TThumbnailDelegate::TThumbnailDelegate(TThumbnail* thumbnails, int pathRole, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails), m_pathRole(pathRole)
{}

// With a 120 pixel picture, three name lines and a line spacing of 15 the height is 4 + 120 + 4 +
// 45 + 4 = 177. paint relies on the same margins.
QSize TThumbnailDelegate::cellSize(const QFontMetrics& metrics)
{
    return {140, 4 + thumbs::SIZE + 4 + nametext::kIconNameLines * metrics.lineSpacing() + 4};
}

QSize TThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return cellSize(option.fontMetrics);
}

// Painting drives the loading: an item drawn without a picture asks for its path, which puts
// visible items ahead of the rest.
void TThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    const QRect picture(
        opt.rect.left() + (opt.rect.width() - thumbs::SIZE) / 2, opt.rect.top() + 4, thumbs::SIZE, thumbs::SIZE);
    if (selected)
        painter->fillRect(picture.adjusted(-3, -3, 3, 3), opt.palette.highlight());
    const QString path = index.data(m_pathRole).toString();
    const QPixmap pixmap = m_thumbnails ? m_thumbnails->thumbnail(path) : QPixmap();
    if (pixmap.isNull()) {
        painter->fillRect(picture, opt.palette.button());
        painter->setPen(Qt::black);
        // drawRect with a one pixel pen covers one pixel more than the rectangle each way, hence
        // the shrinking.
        painter->drawRect(picture.adjusted(0, 0, -1, -1));
        if (m_thumbnails)
            m_thumbnails->request(path);
    } else {
        painter->drawPixmap(picture.topLeft(), pixmap);
    }
    // A long name goes on over a few lines under the picture.
    const QStringList lines = nametext::nameLines(opt.text, opt.font, opt.rect.width() - 6, nametext::kIconNameLines);
    const int lineHeight = opt.fontMetrics.lineSpacing();
    const QRect textRect(
        opt.rect.left() + 2, picture.bottom() + 4, opt.rect.width() - 4, int(lines.size()) * lineHeight);
    if (selected)
        painter->fillRect(textRect, opt.palette.highlight());
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter->drawText(QRect(textRect.left(), textRect.top() + int(i) * lineHeight, textRect.width(), lineHeight),
            Qt::AlignHCenter | Qt::AlignTop, lines[i]);
    painter->restore();
}

} // namespace mantaro
