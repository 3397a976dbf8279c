/*
 * Draws the 120 x 120 thumbnail pictures, converts them to and from compressed bytes, and runs the
 * worker pool that does the movie drawing. A job passes from enqueue() through a queue under
 * m_mutex to work(), which copies the look, renderer and cancel flag it needs, draws and encodes
 * without the lock, and emits the result. BeginRun() and cancel() raise the current flag and put a
 * fresh one in its place, so renders still running keep seeing the raised one. enqueue() drops a
 * job whose run number differs from m_run, so BeginRun() has to come before the jobs of its run.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/ThumbnailThread.h"

#include "Player/Model/Movie.h"
#include "Engine/SWFParser.h"
#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"
#include "Src/Mantaro/Browser/ThumbnailCache.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace mantaro {

namespace thumbs {

bool isMovieFile(const QString& path)
{
    return path.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

QString MovieCaption(const QString& path)
{
    swf::TSWFParser parser(platform::fsPath(path));
    bool readOk = false;
    // The getters are asked after a successful header read of one of these two kinds; anything
    // else falls back to zeros.
    const swf::TSWFFileKind kind = parser.ReadFileKindAndHeader(readOk);
    const bool read = readOk && (kind == swf::skSWF || kind == swf::skCSWF);
    const int width = read ? parser.GetWidth() : 0;
    const int height = read ? parser.GetHeight() : 0;
    const int rate = read ? parser.GetFrameRate() : 0;
    return QStringLiteral("%1 x %2 x %3fps").arg(width).arg(height).arg(rate);
}

QString iconCaption(const QString& path, bool isFolder)
{
    if (isFolder || path.isEmpty())
        return {};
    // suffix() takes what follows the last dot, so "archive.tar.gz" gives "GZ file".
    return QFileInfo(path).suffix().toUpper() + QLatin1String(" file");
}

QString sharedPictureKey(const QString& path, bool isFolder)
{
    if (isFolder)
        return {};
    // Upper-casing makes "a.txt" and "b.TXT" share the key ".TXT".
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix.isEmpty())
        return {};
    static const QStringList ownPicture = {QStringLiteral("EXE"), QStringLiteral("ICO"), QStringLiteral("LNK"),
        QStringLiteral("CUR"), QStringLiteral("ANI")};
    if (ownPicture.contains(suffix))
        return {};
    return QLatin1Char('.') + suffix;
}

QImage composeThumbnail(const QImage& picture, bool centre, const QString& caption, const Look& look)
{
    QImage image(SIZE, SIZE, QImage::Format_RGB32);
    image.fill(look.face);
    QPainter p(&image);
    if (!picture.isNull()) {
        // A 32 x 32 icon lands at (44, 34): (120 - 32) / 2 and (100 - 32) / 2.
        const QPoint at =
            centre ? QPoint((SIZE - picture.width()) / 2, (PICTURE_HEIGHT - picture.height()) / 2) : QPoint(0, 0);
        p.save();
        // An oversized picture is cut at row 100, so it cannot spill into the rows around the
        // caption band.
        p.setClipRect(0, 0, SIZE, PICTURE_HEIGHT);
        p.drawImage(at, picture);
        p.restore();
    }
    const QRect band(2, 102, 116, 16);
    // fromRgb() ignores the alpha bits, which are zero in BAND_COLOUR; read as RGBA the band would
    // be fully transparent.
    p.fillRect(band, QColor::fromRgb(BAND_COLOUR));
    if (!caption.isEmpty()) {
        p.setFont(look.font);
        p.setPen(Qt::black);
        // Centred by the caption's real width: the classic rule of five
        // pixels a character only centres the old dialog font.
        const int width = QFontMetrics(look.font).horizontalAdvance(caption);
        // Negative for a caption wider than the thumbnail: 140 pixels give x = -10, and the band's
        // clip then cuts both ends equally.
        const int x = (SIZE - width) / 2;
        p.setClipRect(band);
        p.drawText(
            QRect(x, band.top(), std::max(width, 1) + 4, band.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
        // The border below is drawn across the whole image, so the band's clip must be off by
        // then.
        p.setClipping(false);
    }
    // The border comes last so that it lies over the picture's outer pixels. A one-pixel pen
    // covers one row and column more than the rectangle's size, hence SIZE - 1.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, SIZE - 1, SIZE - 1);
    return image;
}

namespace {

// The movie of a path, read once into a buffer of the file's own size; null
// when it cannot be read or is past MAX_MOVIE_BYTES (`tooLarge`).
std::shared_ptr<const flash::Movie> loadMovie(const QString& path, bool* tooLarge = nullptr)
{
    QFile file;
    if (!platform::openForReading(file, path))
        return nullptr;
    const qint64 size = file.size();
    // Tested before the buffer is allocated, so an oversized file costs no memory here.
    if (size > MAX_MOVIE_BYTES) {
        if (tooLarge)
            *tooLarge = true;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const qint64 got = size ? file.read(reinterpret_cast<char*>(bytes.data()), size) : 0;
    file.close();
    if (got < 0)
        return nullptr;
    // A file that shrank since size() was asked yields fewer bytes; without the cut the parser
    // would see a tail of zeros.
    bytes.resize(static_cast<std::size_t>(got));
    // A thumbnail shows one small picture: it needs far less of a movie than
    // the player does, so a hostile movie costs a worker little.
    flash::ParseOptions options;
    options.maxBodyBytes = MAX_MODEL_BYTES;
    options.maxModelBytes = std::size_t(32) << 20;
    return flash::Movie::parse(std::move(bytes), options);
}

QImage renderLoaded(const flash::Movie& movie, int frame, const std::atomic<bool>* cancel, int timeLimitMs)
{
    if (cancel && cancel->load())
        return {};
    flash::RenderOptions render;
    render.cancel = cancel;
    render.timeLimitMs = timeLimitMs;
    // With no frames loaded this stays 0, since clamp() needs an upper bound not below its lower
    // one. With 10 frames, a request for frame 25 draws frame 9.
    const int last = std::max(movie.framesLoaded() - 1, 0);
    return flash::renderFrame(movie, std::clamp(frame, 0, last), QSize(SIZE, PICTURE_HEIGHT), render);
}

// The caption from the movie already parsed, by the header reader's rounding
// (whole pixels and frames per second, cut toward zero).
QString captionOf(const flash::Movie& movie)
{
    const QRectF stage = movie.stageRect();
    // The stage is measured in twips, 20 to a pixel: 11000 gives 550, and so does 11019.
    const auto width = static_cast<qint64>(stage.width()) / 20;
    const auto height = static_cast<qint64>(stage.height()) / 20;
    const auto rate = static_cast<int>(movie.frameRate());
    return QStringLiteral("%1 x %2 x %3fps").arg(width).arg(height).arg(rate);
}

} // namespace

QImage renderMovieFrame(const QString& path, int frame, const std::atomic<bool>* cancel, int timeLimitMs)
{
    const auto movie = loadMovie(path);
    if (!movie)
        return {};
    return renderLoaded(*movie, frame, cancel, timeLimitMs);
}

QImage RenderMovieThumbnail(
    const QString& path, int frame, const Look& look, const std::atomic<bool>* cancel, int timeLimitMs)
{
    if (!isMovieFile(path))
        return {};
    bool tooLarge = false;
    const auto movie = loadMovie(path, &tooLarge);
    if (!movie) {
        // Only a movie too large to parse still gets its header's caption.
        const QString caption = tooLarge ? MovieCaption(path) : QStringLiteral("0 x 0 x 0fps");
        // An unreadable movie still yields a complete picture with a blank area, not a null image,
        // so work() has a JPEG to hand back.
        return composeThumbnail({}, false, caption, look);
    }
    const QImage picture = renderLoaded(*movie, frame, cancel, timeLimitMs);
    return composeThumbnail(picture, false, captionOf(*movie), look);
}

QImage RenderIconThumbnail(const QImage& icon, const QString& caption, const Look& look)
{
    return composeThumbnail(icon, true, caption, look);
}

namespace {

QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default for the format.
    if (quality >= 0)
        writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QByteArray encodeJpeg(const QImage& thumbnail)
{
    return encode(thumbnail, "jpeg", 90);
}

QByteArray encodePng(const QImage& thumbnail)
{
    return encode(thumbnail, "png", -1);
}

QImage decodeThumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // No format is named, so the reader detects it from the content and takes both the JPEG and
    // the PNG form.
    QImageReader reader(&buffer);
    // The size the header claims bounds the decode; Qt's allocation limit is
    // the whole process's, and lowering it would starve every later picture.
    if (reader.size() != QSize(SIZE, SIZE))
        return {};
    QImage image = reader.read();
    // Checked again because a failed decode returns a null image even when the header claimed the
    // right size.
    return image.size() == QSize(SIZE, SIZE) ? image : QImage();
}

} // namespace thumbs

// ---------------------------------------------------------------------------

TThumbnailThread::TThumbnailThread(int workers, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ThumbnailResult>();
    workers = std::clamp(workers, 1, 16);
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] {
            // Idle priority: renders take only what nothing else wants.
            sched_param param{};
            // SCHED_IDLE requires priority 0, which the zeroed param supplies.
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            pthread_setname_np(pthread_self(), "Thumbnails");
            work();
        });
}

TThumbnailThread::~TThumbnailThread()
{
    // Joins the workers while the mutex, queue and flag they use still exist; destroying a
    // joinable std::thread would end the process.
    stop();
}

void TThumbnailThread::setRenderer(Renderer renderer)
{
    std::lock_guard lock(m_mutex);
    m_renderer = std::move(renderer);
}

void TThumbnailThread::BeginRun(quint64 run, const thumbs::Look& look)
{
    std::lock_guard lock(m_mutex);
    m_cancel->store(true);
    // A new flag object, not the old one reset: workers hold the old one by shared pointer, and
    // clearing it would let cancelled renders carry on.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_queue.clear();
    m_run = run;
    m_look = look;
}

void TThumbnailThread::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_queue.clear();
    ++m_run; // no later job of the cancelled run is taken
}

void TThumbnailThread::enqueue(const ThumbnailJob& job, bool urgent)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || job.run != m_run)
            return;
        // Urgent jobs are taken last in, first out: A then B, both urgent, run as B, A.
        if (urgent)
            m_queue.push_front(job);
        else
            m_queue.push_back(job);
    }
    m_wake.notify_one();
}

bool TThumbnailThread::promote(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // The path alone is enough to match, since the queue holds jobs of the current run alone. A
    // job a worker has already taken is not found.
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const ThumbnailJob& j) { return j.path == path; });
    if (it == m_queue.end())
        return false;
    ThumbnailJob job = std::move(*it);
    m_queue.erase(it);
    m_queue.push_front(std::move(job));
    return true;
}

int TThumbnailThread::queued() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

int TThumbnailThread::busy() const
{
    // Counts renders of cancelled runs too, until they return.
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void TThumbnailThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a worker that has just tested the wait condition cannot miss the
        // wake-up.
        m_stopping = true;
        m_cancel->store(true);
        m_queue.clear();
    }
    m_wake.notify_all();
    // Joined without the lock, because a finishing worker needs it to lower m_busy. A second call
    // finds no threads and returns, so the destructor may follow an explicit stop(). A worker must
    // not call this, as it would join itself.
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void TThumbnailThread::work()
{
    for (;;) {
        ThumbnailJob job;
        std::shared_ptr<std::atomic<bool>> cancel;
        thumbs::Look look;
        Renderer renderer;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Copied under the same lock that takes the job, so job, flag and look belong to one
            // run even if BeginRun() follows at once.
            cancel = m_cancel;
            look = m_look;
            renderer = m_renderer;
            ++m_busy;
        }
        ThumbnailResult result;
        result.run = job.run;
        result.path = job.path;
        result.frame = job.frame;
        // Read before rendering: a file changed meanwhile is drawn again next time.
        result.modText = modificationText(job.path);
        // Read for each job, so a changed limit applies from the next one taken.
        const int limit = m_timeLimitMs.load();
        const QImage image = renderer ? renderer(job, look, *cancel, limit)
                                      : thumbs::RenderMovieThumbnail(job.path, job.frame, look, cancel.get(), limit);
        // A cancelled render may hold a half-drawn picture, which is not worth encoding. A null
        // image without a cancel leaves jpeg empty, and the result is still emitted.
        if (!image.isNull() && !cancel->load())
            result.jpeg = thumbs::encodeJpeg(image);
        {
            std::lock_guard lock(m_mutex);
            --m_busy;
        }
        // Tested again because the flag may rise during encoding. A cancel just after this test
        // still lets a result out, which the receiver recognises by its run number. The lock is
        // not held here, so a directly connected slot may call back into this object.
        if (!cancel->load())
            emit rendered(result);
    }
}

} // namespace mantaro
