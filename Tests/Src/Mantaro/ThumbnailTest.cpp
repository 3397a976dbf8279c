// Thumbnail pictures and runs: what a builder-made movie's picture shows,
// captions, icon sharing, the cache across runs, and cancellation when the
// folder changes.

// The builder comes first: its writer has a function named like Qt's emit
// keyword macro.
#include "Tests/Support/Timing.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Browser/ThumbnailCache.h"
#include "Src/Mantaro/Browser/ThumbnailThread.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Tests/Support/QtChecksInGtest.h"

using namespace mantaro;

namespace {

// The two frame colours carry an alpha byte and the stage colour does not; near() reads only the
// low 24 bits, so both forms compare alike. Red, green and blue lie far enough apart that a wrong
// frame or a missing shape fails even under the widest tolerance used here, 48: red against green
// already differs by 255 in the red channel.
constexpr std::uint32_t kBackground = 0x0000FF; // blue stage
constexpr std::uint32_t kFrame0 = 0xFFFF0000;   // red
constexpr std::uint32_t kFrame1 = 0xFF00C000;   // green

// 240 x 200 pixels, so the 120 x 100 picture area shows it at half size
// with no letterbox. The left half of the stage holds a rectangle: red in
// frame 0, green from frame 1 on (when the movie has a second frame).
std::vector<std::uint8_t> movie(int frames = 3, bool compressed = false, int fps = 12)
{
    swf::SwfBuilder b(6);
    b.stage(240, 200).frameRate(double(fps)).compressed(compressed);
    b.setBackgroundColor(kBackground);
    // Shape bounds are in twips, 20 to a pixel, so 120 * 20 by 200 * 20 covers the left 120 of the
    // 240 stage pixels. At half size that is x 0 to 59 of the picture, which is why the probes
    // look for the shape at x = 30 and for the bare stage at x = 95.
    b.defineShape(1, swf::Shape::rectangle({0, 120 * 20, 0, 200 * 20}, swf::Fill::solid(kFrame0)));
    b.defineShape(2, swf::Shape::rectangle({0, 120 * 20, 0, 200 * 20}, swf::Fill::solid(kFrame1)));
    b.placeObject2(swf::Place::of(1, 1));
    b.showFrame();
    // The first frame is already written, so the loop adds the rest. With frames = 1 it does not
    // run and the movie stays red; with frames = 3 the swap happens at i = 1, and the last frame
    // has no tags of its own, so the green rectangle simply stays on the stage.
    for (int i = 1; i < frames; ++i) {
        if (i == 1) {
            // Both rectangles use depth 1, so the red one has to leave that depth before the green
            // one is placed there.
            b.removeObject2(1);
            b.placeObject2(swf::Place::of(2, 1));
        }
        b.showFrame();
    }
    return b.bytes();
}

// A failed ASSERT leaves only this helper, not the test that called it, and needs the void return
// type. The file is closed when f goes out of scope, so a caller can reopen, resize or date it
// straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void writeMovie(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// Setting a file time needs an open file, and ReadWrite opens it without emptying it. Call this
// after the last write to the file, because a later write would put the current time back.
void setMtime(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Each channel is compared on its own and alpha is ignored. For 0xFF00C000 and tolerance 40, a
// pixel of (20, 170, 10) passes with differences of 20, 22 and 10. The casts to int keep the
// subtraction signed; with an unsigned operand a small negative difference would turn into a huge
// number.
bool near(QRgb actual, std::uint32_t expected, int tolerance)
{
    return std::abs(qRed(actual) - int((expected >> 16) & 0xff)) <= tolerance
           && std::abs(qGreen(actual) - int((expected >> 8) & 0xff)) <= tolerance
           && std::abs(qBlue(actual) - int(expected & 0xff)) <= tolerance;
}

// The points of a movie thumbnail and the colour each must show.
struct Probe {
    const char* where;
    QPoint at;
    std::uint32_t colour;
};

// The points are in the 120 x 120 picture. Row 110 lies below the 100 pixel high picture area: x =
// 4 falls on the caption band, while x = 1 is still beside it and shows the face colour. Some of
// these points sit on or next to one-pixel lines, so the list suits only pictures that have not
// been compressed.
std::vector<Probe> movieProbes(std::uint32_t shape, std::uint32_t face)
{
    return {
        {"shape", {30, 50}, shape},
        {"stage background", {95, 50}, kBackground},
        {"caption band", {4, 110}, thumbs::BAND_COLOUR},
        {"face beside the band", {1, 110}, face},
        {"top border", {60, 0}, 0x000000},
        {"right border", {119, 60}, 0x000000},
        {"bottom border", {60, 119}, 0x000000},
    };
}

// The same away from sharp edges, for pictures that went through JPEG.
std::vector<Probe> jpegProbes(std::uint32_t shape)
{
    // The band point moves inward from x = 4 to x = 8, and the face and border points are dropped,
    // since lossy compression blends a thin line with its neighbours.
    return {
        {"shape", {30, 50}, shape},
        {"stage background", {95, 50}, kBackground},
        {"caption band", {8, 110}, thumbs::BAND_COLOUR},
    };
}

void expectProbes(const QImage& image, const std::vector<Probe>& probes, int tolerance)
{
    // The size check comes first because the probe coordinates are valid only in a 120 x 120
    // image. A null image has size 0 x 0 and ends here too. The probes themselves use EXPECT, so
    // one failing run names all the wrong points at once.
    ASSERT_EQ(image.size(), QSize(120, 120));
    for (const Probe& p : probes)
        EXPECT_TRUE(near(image.pixel(p.at), p.colour, tolerance))
            << p.where << ": got #" << std::hex << (image.pixel(p.at) & 0xffffff) << ", want #" << p.colour;
}

// The temporary directory is deleted with everything in it when this object goes. Declared before
// a TThumbnail in the same scope, it outlives the thumbnailer, whose workers read movies from it
// and write cache files into it.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Names are numbered with three digits, m000.swf, m001.swf and so on, so name order and list
    // order agree. A second call with the same prefix would overwrite the first call's files; a
    // test that needs two sets passes two prefixes.
    QStringList movies(int n, const char* prefix = "m")
    {
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            paths.append(path(QStringLiteral("%1%2.swf").arg(QLatin1String(prefix)).arg(i, 3, 10, QLatin1Char('0'))));
            writeMovie(paths.back(), movie());
        }
        return paths;
    }
};

// The spy is set up before Start, because a run may finish inside that call, and wait() only
// counts signals that arrive after it begins; hence the isEmpty() check first. While waiting, the
// event loop runs, so results queued to this thread can be delivered. False means the time ran
// out.
bool runToEnd(TThumbnail& thumbnails, const QString& folder, const QStringList& paths)
{
    QSignalSpy finished(&thumbnails, &TThumbnail::runFinished);
    thumbnails.Start(folder, paths);
    return !finished.isEmpty() || finished.wait(testsupport::scaledMs(20000));
}

} // namespace

TEST(ThumbnailPicture, MovieShowsFrameOneWithBandCaptionAndBorder)
{
    Folder folder;
    struct Case {
        const char* name;
        int frames;
        bool compressed;
        std::uint32_t shape;
    };
    const Case cases[] = {
        {"plain movie: frame 1 (its second)", 3, false, kFrame1},
        {"compressed movie", 3, true, kFrame1},
        {"one-frame movie: its only frame", 1, false, kFrame0},
    };
    // The face colour is set here so that the expected 0xD4D0C8 does not depend on the default
    // look. The rendered picture is probed directly, without a trip through JPEG, which is why the
    // tolerance below can be 0.
    thumbs::Look look;
    look.face = QColor(0xD4, 0xD0, 0xC8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.path(QStringLiteral("a.swf"));
        writeMovie(path, movie(c.frames, c.compressed));
        expectProbes(
            thumbs::RenderMovieThumbnail(path, thumbs::THUMBNAIL_FRAME, look), movieProbes(c.shape, 0xD4D0C8), 0);
    }
    EXPECT_TRUE(thumbs::RenderMovieThumbnail(folder.path(QStringLiteral("a.txt")), 1, look).isNull())
        << "only .swf files are drawn as movies";
}

// Showing a thumbnail must leave every later picture its full size: a movie
// whose background is a 1024 x 1024 JPEG (4 MB decoded) draws it after a
// small thumbnail was decoded, in the same process.
TEST(ThumbnailPicture, LargePicturesDecodeAfterAThumbnailWasShown)
{
    QImage background(1024, 1024, QImage::Format_RGB32);
    background.fill(QColor(0xC0, 0x20, 0x20));
    QByteArray jpeg;
    {
        // The buffer writes straight into jpeg; the inner scope closes it before the bytes are
        // handed to the movie builder.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(background.save(&buffer, "JPEG", 90));
    }
    swf::SwfBuilder b(8);
    b.stage(1024, 1024).setBackgroundColor(0x0000FF);
    b.defineBitsJPEG2(1, std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())));
    swf::Matrix twips;
    // A bitmap fill's matrix maps picture pixels to twips in 16.16 fixed point. 20 << 16 is a
    // scale of 20, so one JPEG pixel covers one stage pixel and the 1024 pixels span exactly the
    // rectangle's 1024 * 20 twips.
    twips.scaleX = twips.scaleY = 20 << 16;
    b.defineShape(2, swf::Shape::rectangle({0, 1024 * 20, 0, 1024 * 20}, swf::Fill::bitmap(1, twips)), 3);
    b.placeObject2(swf::Place::of(2, 1)).showFrame();
    Folder folder;
    const QString path = folder.path(QStringLiteral("big.swf"));
    writeMovie(path, b.bytes());

    thumbs::Look look;
    // The order is the point of the test: the small decode has to happen before the large one in
    // the same process. Checking that it gave a picture makes sure it really took place.
    const QImage small = thumbs::decodeThumbnail(thumbs::encodeJpeg(thumbs::composeThumbnail({}, false, "a", look)));
    ASSERT_FALSE(small.isNull());
    const QImage frame = thumbs::renderMovieFrame(path, 0);
    ASSERT_FALSE(frame.isNull());
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // The JPEG has red 0xC0 and blue 0x20, the stage red 0 and blue 255. A picture that failed to
    // decode would let the stage through and miss both values by far more than the 8 allowed for
    // compression loss.
    EXPECT_NEAR(middle.red(), 0xC0, 8) << "the picture, not the stage behind it";
    EXPECT_NEAR(middle.blue(), 0x20, 8);
}

TEST(ThumbnailPicture, CaptionsFromHeaderFactsOrFileKind)
{
    Folder folder;
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* caption;
    };
    // QByteArray copies the bytes it is given here, so the result stays valid after the temporary
    // vector from bytes() is gone.
    auto bytesOf = [](const std::vector<std::uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
    };
    swf::SwfBuilder big(6);
    big.stage(550, 400).frameRate(12).showFrame();
    // The rate of 24.5 must appear as 24 in the caption, without its fraction. This movie is also
    // compressed and its file has an upper-case extension, so both variations have to reach the
    // header facts too.
    swf::SwfBuilder cws(8);
    cws.stage(320, 240).frameRate(24.5).compressed().showFrame();
    const Case cases[] = {
        {"big.swf", bytesOf(big.bytes()), "550 x 400 x 12fps"},
        {"packed.SWF", bytesOf(cws.bytes()), "320 x 240 x 24fps"},
        {"garbage.swf", QByteArray(100, 'g'), "0 x 0 x 0fps"},
    };
    for (const Case& c : cases) {
        writeFile(folder.path(QLatin1String(c.file)), c.bytes);
        EXPECT_EQ(thumbs::MovieCaption(folder.path(QLatin1String(c.file))), QLatin1String(c.caption)) << c.file;
    }
    // These captions come from the name and the folder flag. The extension is put in upper case; a
    // name without one leaves just " file" with its leading space; and for a folder the flag wins,
    // so "sub.d" gets no caption in spite of its dot.
    EXPECT_EQ(thumbs::iconCaption(QStringLiteral("/x/readme.txt"), false), QStringLiteral("TXT file"));
    EXPECT_EQ(thumbs::iconCaption(QStringLiteral("/x/Makefile"), false), QStringLiteral(" file"));
    EXPECT_EQ(thumbs::iconCaption(QStringLiteral("/x/sub.d"), true), QString());
    // The key is the upper-cased extension with its dot, so a.txt and c.TXT fall together. An
    // empty key means the item gets a picture of its own, as for kinds whose icon can differ from
    // file to file, for names without an extension and for folders.
    EXPECT_EQ(thumbs::sharedPictureKey(QStringLiteral("/x/a.txt"), false), QStringLiteral(".TXT"));
    for (const char* own : {"/x/a.exe", "/x/b.ICO", "/x/c.lnk", "/x/d.cur", "/x/e.ani", "/x/noext"})
        EXPECT_TRUE(thumbs::sharedPictureKey(QLatin1String(own), false).isEmpty()) << own;
    EXPECT_TRUE(thumbs::sharedPictureKey(QStringLiteral("/x/dir.txt"), true).isEmpty());
}

TEST(ThumbnailRun, RendersEveryMovieThenTakesThemFromTheCache)
{
    Folder folder;
    const QStringList paths = folder.movies(6);
    TThumbnail thumbnails;
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), paths));
    EXPECT_EQ(thumbnails.renderedCount(), 6);
    EXPECT_EQ(thumbnails.cachedCount(), 0);
    EXPECT_EQ(thumbnails.cacheWriteError(), 0);
    for (const QString& p : paths) {
        ASSERT_TRUE(thumbnails.hasThumbnail(p)) << p.toStdString();
        const QImage shown = thumbnails.thumbnail(p).toImage();
        expectProbes(shown, jpegProbes(kFrame1), 40);
    }
    EXPECT_TRUE(QFile::exists(folder.path(QString::fromLatin1(THUMBS_DATA_FILE))));
    EXPECT_TRUE(QFile::exists(folder.path(QString::fromLatin1(THUMBS_INDEX_FILE))));

    // A new object holds no pictures in memory, so its six can only have come from the cache
    // files. Comparing the encoded bytes, not just the look, shows that the stored pictures are
    // handed back as they were written.
    TThumbnail again;
    ASSERT_TRUE(runToEnd(again, folder.dir.path(), paths));
    EXPECT_EQ(again.renderedCount(), 0);
    EXPECT_EQ(again.cachedCount(), 6);
    for (const QString& p : paths)
        EXPECT_EQ(again.pictureBytes(p), thumbnails.pictureBytes(p));
}

TEST(ThumbnailRun, ChangedMovieIsRenderedAgainAndItsNewRecordCounts)
{
    Folder folder;
    const QStringList paths = folder.movies(4);
    // A base time an hour back keeps the dates under the test's control. The changed movie is
    // later dated only one millisecond after it, so the cache has to compare times to the
    // millisecond to notice the change.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QString& p : paths)
        setMtime(p, base);
    TThumbnail first;
    ASSERT_TRUE(runToEnd(first, folder.dir.path(), paths));

    writeMovie(paths[2], movie(1)); // now red: its only frame
    setMtime(paths[2], base.addMSecs(1));
    TThumbnail second;
    ASSERT_TRUE(runToEnd(second, folder.dir.path(), paths));
    EXPECT_EQ(second.renderedCount(), 1);
    EXPECT_EQ(second.cachedCount(), 3);
    EXPECT_TRUE(near(second.thumbnail(paths[2]).toImage().pixel(30, 50), kFrame0, 48));

    // The third run changes nothing on disk beforehand, so it must find the picture stored by the
    // second run, the red one, and not the picture kept for the older time.
    TThumbnail third;
    ASSERT_TRUE(runToEnd(third, folder.dir.path(), paths));
    EXPECT_EQ(third.renderedCount(), 0);
    EXPECT_EQ(third.pictureBytes(paths[2]), second.pictureBytes(paths[2]));
}

TEST(ThumbnailRun, CacheOlderThanSixtyDaysIsRenewed)
{
    Folder folder;
    const QStringList paths = folder.movies(3);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    TThumbnail first;
    // The injected clock lets the cache age by 61 days without waiting. The movies keep their own
    // dates, so the age of the cache is the only reason left for the second run to render them
    // again.
    first.setClock([start] { return start; });
    ASSERT_TRUE(runToEnd(first, folder.dir.path(), paths));

    TThumbnail later;
    const QDateTime then = start.addDays(61);
    later.setClock([then] { return then; });
    ASSERT_TRUE(runToEnd(later, folder.dir.path(), paths));
    EXPECT_TRUE(later.cacheWasRenewed());
    EXPECT_EQ(later.renderedCount(), 3);
    TThumbnailCache cache(folder.dir.path());
    // The reader needs the same shifted clock as the run that wrote the files, or it would judge
    // their date against today. An index of 3 and not 6 shows that the old records were dropped,
    // not added to.
    cache.setClock([then] { return then; });
    ASSERT_TRUE(cache.ReadThumbnailCache());
    EXPECT_EQ(cache.index().size(), 3u);
    QFile data(folder.path(QString::fromLatin1(THUMBS_DATA_FILE)));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // The data file begins with one byte holding the length of the date text, followed by the text
    // itself, so 1 + text.size() bytes are read and compared as a unit.
    const QByteArray text = TThumbnailCache::creationText(then);
    EXPECT_EQ(data.read(1 + text.size()), char(text.size()) + text) << "made anew with the new date";
}

TEST(ThumbnailRun, GarbageOrTruncatedCacheIsIgnoredAndRebuilt)
{
    const QString data = QString::fromLatin1(THUMBS_DATA_FILE);
    const QString index = QString::fromLatin1(THUMBS_INDEX_FILE);
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes; // replaces the file; empty: cut to half its length
    };
    const Case cases[] = {
        {"garbage data file", data, QByteArray(4000, '\x07')},
        {"garbage index file", index, QByteArray(4000, '\xee')},
        {"truncated data file", data, {}},
        {"truncated index file", index, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const QStringList paths = folder.movies(5);
        {
            // The inner scope destroys the first thumbnailer before the files are damaged, so it
            // cannot touch them afterwards.
            TThumbnail first;
            ASSERT_TRUE(runToEnd(first, folder.dir.path(), paths));
        }
        const QString file = folder.path(c.file);
        if (c.bytes.isEmpty())
            ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / 2));
        else
            writeFile(file, c.bytes);

        TThumbnail damaged;
        ASSERT_TRUE(runToEnd(damaged, folder.dir.path(), paths));
        // The count is only required to be above 0, because a file cut in half may still hold some
        // usable records. The run after this one has to find all five, which shows that the
        // damaged cache was put right and not merely passed over.
        EXPECT_GT(damaged.renderedCount(), 0);
        for (const QString& p : paths)
            EXPECT_FALSE(damaged.thumbnail(p).isNull()) << "every movie still gets a picture";

        TThumbnail rebuilt;
        ASSERT_TRUE(runToEnd(rebuilt, folder.dir.path(), paths));
        EXPECT_EQ(rebuilt.renderedCount(), 0) << "the next run finds every movie in the cache";
        EXPECT_EQ(rebuilt.cachedCount(), 5);
    }
}

TEST(ThumbnailRun, CacheDisabledLeavesTheFilesUntouched)
{
    Folder folder;
    const QStringList paths = folder.movies(3);
    {
        TThumbnail first;
        ASSERT_TRUE(runToEnd(first, folder.dir.path(), paths));
    }
    const QString index = folder.path(QString::fromLatin1(THUMBS_INDEX_FILE));
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QDateTime mtime = QFileInfo(index).lastModified();
    // One movie is changed and dated a minute ahead, which would give an enabled cache something
    // new to store. Without that, unchanged cache files would prove little.
    writeMovie(paths[0], movie(1));
    setMtime(paths[0], QDateTime::currentDateTimeUtc().addSecs(60));

    TThumbnail off;
    off.setCacheEnabled(false);
    QSignalSpy finished(&off, &TThumbnail::runFinished);
    // Here the thumbnailer lists the folder itself instead of being handed the movies, so it meets
    // the two cache files as well. If they were taken as items, iconsDrawn() would rise above 0.
    off.setFolder(folder.dir.path()); // the folder as read from disk
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    EXPECT_EQ(off.renderedCount(), 3) << "nothing is read from the cache";
    EXPECT_EQ(off.iconsDrawn(), 0) << "the cache files are no items";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QFileInfo(index).lastModified(), mtime);
}

TEST(ThumbnailRun, OtherKindsShareOnePicturePerExtensionAndCacheFilesAreNoItems)
{
    Folder folder;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.TXT", "a.exe", "b.exe", "noext", "mzr_thumbs_index.bin"}) {
        paths.append(folder.path(QLatin1String(name)));
        writeFile(paths.back(), "x");
    }
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir(QStringLiteral("sub")));
    paths.append(folder.path(QStringLiteral("sub")));

    TThumbnail thumbnails;
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), paths));
    // One .TXT picture; a.exe, b.exe, noext and the folder each their own.
    EXPECT_EQ(thumbnails.iconsDrawn(), 5);
    EXPECT_EQ(thumbnails.renderedCount(), 0);
    // Index 6 is the cache file's name, so the two slices cover items 0 to 5 and the folder at 7.
    // The skipped name is checked on its own below.
    for (const QString& p : paths.mid(0, 6) + paths.mid(7))
        EXPECT_FALSE(thumbnails.thumbnail(p).isNull()) << p.toStdString();
    EXPECT_FALSE(thumbnails.hasThumbnail(folder.path(QStringLiteral("mzr_thumbs_index.bin"))));
    // Copies of one pixmap share a cache key, while two separately drawn pixmaps have different
    // keys even if they look the same. Equal keys therefore prove that a single picture is shared.
    EXPECT_EQ(thumbnails.thumbnail(paths[0]).cacheKey(), thumbnails.thumbnail(paths[1]).cacheKey());
    EXPECT_FALSE(QFile::exists(folder.path(QString::fromLatin1(THUMBS_DATA_FILE)))) << "icons are never cached";
}

TEST(ThumbnailRun, EmptyFolderFinishesWithNoWork)
{
    Folder folder;
    TThumbnail thumbnails;
    // A run with no items must still report its end; otherwise this wait would run out.
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), {}));
    EXPECT_EQ(thumbnails.renderedCount() + thumbnails.cachedCount() + thumbnails.iconsDrawn(), 0);
}

TEST(ThumbnailRun, CachedPicturesComeBeforeTheFirstRender)
{
    Folder folder;
    QStringList paths = folder.movies(4, "cached");
    {
        TThumbnail first;
        ASSERT_TRUE(runToEnd(first, folder.dir.path(), paths));
    }
    // New movies interleaved in list order with the cached ones.
    const QStringList fresh = folder.movies(4, "new");
    // Inserting at 0, 2, 4 and 6 gives new0, cached0, new1, cached1 and so on. A new movie heads
    // the list, so plain list order would start a render before a cached picture was delivered.
    for (int i = 0; i < 4; ++i)
        paths.insert(2 * i, fresh[i]);

    std::atomic<int> ready{0};
    std::atomic<int> readyAtFirstRender{-1};
    TThumbnail thumbnails;
    QObject::connect(&thumbnails, &TThumbnail::thumbnailReady, [&] { ++ready; });
    thumbnails.setRenderer([&](const ThumbnailJob& job, const thumbs::Look& look, const std::atomic<bool>&, int) {
        int unset = -1;
        // The exchange succeeds only while the value is still -1, so just the first render records
        // how many pictures were ready, even with several workers. On failure it overwrites its
        // first argument, which is why unset is a fresh local on each call.
        readyAtFirstRender.compare_exchange_strong(unset, ready.load());
        return thumbs::RenderMovieThumbnail(job.path, job.frame, look);
    });
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), paths));
    EXPECT_EQ(thumbnails.cachedCount(), 4);
    EXPECT_EQ(thumbnails.renderedCount(), 4);
    EXPECT_EQ(readyAtFirstRender.load(), 4);
}

TEST(ThumbnailRun, FolderChangeCancelsTheOldRunAtOnce)
{
    Folder first;
    Folder second;
    const QStringList old = first.movies(8);
    const QStringList next = second.movies(3);

    std::atomic<int> oldStarted{0};
    std::atomic<int> oldCancelled{0};
    const QString oldFolder = first.dir.path();
    TThumbnail thumbnails; // after the counters: its workers use them until it is gone
    thumbnails.setRenderer(
        [&](const ThumbnailJob& job, const thumbs::Look& look, const std::atomic<bool>& cancel, int) {
            // Renders for the old folder hold their worker until the cancel flag is set, then
            // return a null image; those for the new folder draw as usual. The two counters let
            // the test compare how many began and how many were told to stop.
            if (job.path.startsWith(oldFolder)) {
                ++oldStarted;
                while (!cancel.load()) // a slow movie, until told to stop
                    QThread::yieldCurrentThread();
                ++oldCancelled;
                return QImage();
            }
            return thumbs::RenderMovieThumbnail(job.path, job.frame, look);
        });
    QSignalSpy ready(&thumbnails, &TThumbnail::thumbnailReady);
    QSignalSpy finished(&thumbnails, &TThumbnail::runFinished);
    thumbnails.Start(first.dir.path(), old);
    // Once as many old renders have begun as there are workers, the whole pool is held up, and any
    // other old job can only be waiting in the queue when the folder changes.
    QTRY_COMPARE(oldStarted.load(), thumbnails.pool()->workerCount());

    thumbnails.Start(second.dir.path(), next);
    QTRY_COMPARE(oldCancelled.load(), oldStarted.load());
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    // One signal, naming the second folder, means that the cancelled run reports no end of its
    // own. A listener can so take runFinished as the end of the current run.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), second.dir.path());
    EXPECT_EQ(oldStarted.load(), thumbnails.pool()->workerCount()) << "no queued job of the old folder was started";
    for (const QList<QVariant>& signal : std::as_const(ready))
        EXPECT_FALSE(signal.at(0).toString().startsWith(oldFolder)) << "a stale picture was delivered";
    for (const QString& p : next)
        EXPECT_TRUE(thumbnails.hasThumbnail(p));
    EXPECT_FALSE(QFile::exists(first.path(QString::fromLatin1(THUMBS_INDEX_FILE))));
}

TEST(ThumbnailRun, StopReturnsWhileARenderIgnoresCancellationAndItsResultIsDropped)
{
    Folder folder;
    const QStringList paths = folder.movies(1);
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    TThumbnail thumbnails(nullptr, 1);
    thumbnails.setRenderer([&](const ThumbnailJob& job, const thumbs::Look& look, const std::atomic<bool>&, int) {
        // The flag tells the test that the render has begun. The cancel argument is ignored on
        // purpose, so only release can end this loop; if StopThread waited for the worker, the
        // test would hang right there.
        inside = true;
        while (!release.load())
            QThread::yieldCurrentThread();
        return thumbs::RenderMovieThumbnail(job.path, job.frame, look);
    });
    QSignalSpy ready(&thumbnails, &TThumbnail::thumbnailReady);
    thumbnails.Start(folder.dir.path(), paths);
    QTRY_VERIFY(inside.load());
    thumbnails.StopThread(); // returns with the render still running
    EXPECT_FALSE(release.load());
    release = true;
    // The checks that nothing arrived mean something only after the render has ended and the
    // events it may have queued were handled; hence the wait for an idle pool and then
    // processEvents().
    QTRY_COMPARE(thumbnails.pool()->busy(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_FALSE(thumbnails.hasThumbnail(paths[0]));
}

TEST(ThumbnailRun, ItemsAskedForGoFirstAndLateItemsJoin)
{
    Folder folder;
    const QStringList paths = folder.movies(30);
    // With a single worker the pictures arrive in the order in which they were rendered, so the
    // order list can stand for the queue's order.
    TThumbnail thumbnails(nullptr, 1);
    QStringList order;
    QObject::connect(&thumbnails, &TThumbnail::thumbnailReady, [&](const QString& p) { order.append(p); });
    QSignalSpy finished(&thumbnails, &TThumbnail::runFinished);
    thumbnails.Start(folder.dir.path(), paths.mid(0, 29));
    thumbnails.request(paths[25]);
    thumbnails.request(paths[29]); // written before, listed late
    // thirty renders on one worker: room for a machine busy with other builds
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    ASSERT_EQ(order.size(), 30);
    // The bound is 3, not 2, because the worker may already have taken a listed movie before the
    // requests came. An order such as m000, m029, m025 is fine.
    EXPECT_LT(order.indexOf(paths[29]), 3);
    EXPECT_LT(order.indexOf(paths[25]), 3);
    thumbnails.request(QStringLiteral("/elsewhere/x.swf"));
    EXPECT_FALSE(thumbnails.hasThumbnail(QStringLiteral("/elsewhere/x.swf")));
}

TEST(ThumbnailRun, FrameAsThumbnailRedrawsAMovieAndAppendsOneRecord)
{
    Folder folder;
    const QStringList paths = folder.movies(2);
    writeFile(folder.path(QStringLiteral("notes.txt")), "x");
    TThumbnail thumbnails;
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), paths));
    const QByteArray before = thumbnails.pictureBytes(paths[0]);

    EXPECT_FALSE(thumbnails.FrameAsThumbnail(folder.path(QStringLiteral("notes.txt")), 0));
    // This spy is made after the first run, so it sees only the end of the redraw. A file that is
    // not a movie was refused just above with false.
    QSignalSpy finished(&thumbnails, &TThumbnail::runFinished);
    ASSERT_TRUE(thumbnails.FrameAsThumbnail(paths[0], 0));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    EXPECT_NE(thumbnails.pictureBytes(paths[0]), before);
    EXPECT_TRUE(near(thumbnails.thumbnail(paths[0]).toImage().pixel(30, 50), kFrame0, 48)) << "frame 0 is red";

    QFile index(folder.path(QString::fromLatin1(THUMBS_INDEX_FILE)));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll().count(QFileInfo(paths[0]).fileName().toLatin1()), 2) << "a second record of its name";
    TThumbnail next;
    // The movie file did not change, so both of its records fit its name and date. A reader that
    // stopped at the first match would bring back the old green picture.
    ASSERT_TRUE(runToEnd(next, folder.dir.path(), paths));
    EXPECT_EQ(next.pictureBytes(paths[0]), thumbnails.pictureBytes(paths[0])) << "the later record wins";
}

// F12 works in every view: after the thumbnail view was left and the list
// moved on to another folder, the chosen frame belongs to that folder's
// cache, not to the one of the last run.
TEST(ThumbnailRun, FrameAsThumbnailAppendsToTheMoviesOwnFolder)
{
    Folder viewed;
    const QStringList paths = viewed.movies(2);
    TThumbnail thumbnails;
    ASSERT_TRUE(runToEnd(thumbnails, viewed.dir.path(), paths));
    thumbnails.Stop(); // another view style

    Folder other;
    const QString chosen = other.path(QStringLiteral("chosen.swf"));
    writeMovie(chosen, movie());
    QSignalSpy finished(&thumbnails, &TThumbnail::runFinished);
    ASSERT_TRUE(thumbnails.FrameAsThumbnail(chosen, 0));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    // This also matters for lifetime: the second folder is declared after the thumbnailer and is
    // therefore deleted before it. The caches are opened only once the thread has stopped.
    thumbnails.StopThread(); // whatever is still gathered is written now

    TThumbnailCache own(other.dir.path());
    ASSERT_TRUE(own.ReadThumbnailCache());
    EXPECT_TRUE(own.FindCachedThumbnail("chosen.swf", modificationText(chosen)));
    TThumbnailCache previous(viewed.dir.path());
    ASSERT_TRUE(previous.ReadThumbnailCache());
    EXPECT_EQ(previous.index().count("chosen.swf"), 0u);
    EXPECT_EQ(previous.index().size(), 2u);
}

TEST(ThumbnailRun, FailedAppendIsReportedOnceAndPicturesStillArrive)
{
    Folder folder;
    const QStringList paths = folder.movies(3);
    // A directory under the data file's name makes opening it for writing fail, whatever rights
    // the user running the test has. The pictures themselves do not depend on the cache and must
    // still all arrive.
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir(QString::fromLatin1(THUMBS_DATA_FILE)));
    TThumbnail thumbnails;
    ASSERT_TRUE(runToEnd(thumbnails, folder.dir.path(), paths));
    EXPECT_EQ(thumbnails.cacheWriteError(), CACHE_WRITE_ERROR);
    EXPECT_EQ(thumbnails.renderedCount(), 3);
    for (const QString& p : paths)
        EXPECT_FALSE(thumbnails.thumbnail(p).isNull());
}
