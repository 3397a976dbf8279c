// Pictures the renderer keeps between frames: a filtered, cached clip's
// layer and a recoloured bitmap are drawn again exactly when what they show
// changes, and the frame then matches one drawn from nothing; a frame
// painted in bands draws each once. The cache itself: its byte bound, what
// it refuses to keep, and threads asking for one picture at once.

#include "Tests/Player/RenderSupport.h"

#include "Player/Render/PictureCache.h"

#include <QPainter>

#include <atomic>
#include <thread>

using namespace rendertest;

namespace {

// Glow, blur 6 x 6, in `argb`, strength 1, composite source, `passes` passes.
std::vector<std::uint8_t> glow(std::uint32_t argb, int passes)
{
    return {1, 2, static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
        static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24), 0, 0, 6, 0, 0, 0, 6, 0, 0, 1,
        static_cast<std::uint8_t>(0x20 | passes)};
}

swf::Cxform tint(std::int16_t rMult, std::int16_t bAdd)
{
    swf::Cxform c;
    c.rMult = rMult;
    c.bAdd = bAdd;
    return c;
}

// Frame by frame, one thing changes: the glowing clip (cached as a bitmap,
// holding a sprite whose content moves at its frame 8) or the tinted bitmap.
// A cached clip's bitmap starts at the whole pixel nearest its corner, so
// moves that keep it there leave its picture alone.
struct Step {
    const char* what;
    bool changes; // the picture differs from the frame before
    int redrawn;  // pictures the renderer has to draw again
};
const Step kSteps[] = {
    {"the first frame draws the layer and the tinted bitmap", true, 2},
    {"nothing changes: both are kept", false, 0},
    {"the clip moves by a whole pixel: its layer is kept", true, 0},
    {"the clip moves by a third of a pixel: it stays on its whole pixel", false, 0},
    {"it moves on past the half: it lands on the next pixel, its layer kept", true, 0},
    {"the clip grows", true, 1},
    {"the clip is recoloured", true, 1},
    {"the clip's filter changes", true, 1},
    {"what the clip holds moves", true, 1},
    {"the bitmap's tint changes", true, 1},
};

std::shared_ptr<const flash::Movie> changingMovie()
{
    swf::SwfBuilder b(8);
    b.stage(200, 300).setBackgroundColor(0x203040);
    b.defineShape(1,
        swf::Shape::rectangle(rectPx(0, 0, 30, 20), swf::Fill::solid(0xff80c0ff), swf::LineStyle(px(2), 0xff000000)),
        3);
    b.defineShape(2, swf::Shape::rectangle(rectPx(0, 0, 8, 8), swf::Fill::solid(0xffffffff)), 3);
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1))
        .placeObject2(swf::Place::of(2, 2, swf::Matrix::translate(px(4), px(4))))
        .showFrame();
    for (int f = 1; f < 8; ++f)
        inner.showFrame();
    inner.placeObject2(swf::Place::moveTo(2, swf::Matrix::translate(px(18), px(9)))).showFrame();
    inner.showFrame();
    b.defineSprite(3, inner);
    b.defineBitsLossless(4, swf::LosslessImage::paletted(8, 8, {0xffffff00, 0x8000ffff, 0xff404040}), true);
    b.defineShape(
        5, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::bitmap(4, scaleTranslate(100, 100, 0, 0))), 3);

    swf::Place clip = swf::Place::of(3, 1, swf::Matrix::translate(px(40), px(100)));
    clip.filters = glow(0xffff0000, 1);
    clip.cacheAsBitmap = 1;
    b.placeObject3(clip);
    swf::Place tinted = swf::Place::of(5, 2, swf::Matrix::translate(px(120), px(200)));
    tinted.cxform = tint(128, 0);
    b.placeObject2(tinted).showFrame();
    b.showFrame();
    b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(px(41), px(100)))).showFrame();
    b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(px(41) + 7, px(100)))).showFrame();
    b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(px(41) + 12, px(100)))).showFrame();
    const swf::Matrix grown = scaleTranslate(1.5, 1.5, px(41) + 12, px(100));
    b.placeObject2(swf::Place::moveTo(1, grown)).showFrame();
    swf::Place recolour = swf::Place::moveTo(1, grown);
    recolour.cxform = tint(64, 100);
    b.placeObject2(recolour).showFrame();
    swf::Place refilter;
    refilter.depth = 1;
    refilter.move = true;
    refilter.filters = glow(0xff00ff00, 2);
    b.placeObject3(refilter).showFrame();
    b.showFrame();
    swf::Place retint = swf::Place::moveTo(2, swf::Matrix::translate(px(120), px(200)));
    retint.cxform = tint(256, 120);
    b.placeObject2(retint).showFrame();
    b.doAction(swf::Actions().stop()).showFrame();
    return parse(b.bytes());
}

QImage paint(const flash::PlayerCore& core, int bands)
{
    flash::RenderOptions options;
    options.bands = bands;
    return paintCore(core, options);
}

TEST(KeptPictures, RedrawnExactlyWhenTheyChangeTable)
{
    const auto movie = changingMovie();
    ASSERT_TRUE(movie);
    for (const int bands : {1, 4}) {
        SCOPED_TRACE(bands == 1 ? "painted whole" : "painted in four bands");
        flash::PlayerCore playing(movie);
        QImage before;
        std::uint64_t made = 0;
        for (std::size_t k = 0; k < std::size(kSteps); ++k) {
            const Step& step = kSteps[k];
            SCOPED_TRACE(step.what);
            playing.advanceFrame();
            const QImage shown = paint(playing, bands);
            // the same frame, drawn by a player that drew nothing before it
            flash::PlayerCore fresh(movie);
            for (std::size_t i = 0; i <= k; ++i)
                fresh.advanceFrame();
            EXPECT_TRUE(shown == paint(fresh, 1));
            if (k > 0) {
                EXPECT_EQ(shown != before, step.changes);
            }
            const std::uint64_t nowMade = playing.stage()->keptPictures().made;
            EXPECT_EQ(nowMade - made, static_cast<std::uint64_t>(step.redrawn));
            made = nowMade;
            before = shown;
        }
    }
}

// The layers of a frame painted in bands are drawn once, not once a band,
// and so is a recoloured bitmap; the picture is the one painted whole.
TEST(KeptPictures, BandsShareOneDrawing)
{
    const auto movie = changingMovie();
    flash::PlayerCore whole(movie), banded(movie);
    whole.advanceFrame();
    banded.advanceFrame();
    EXPECT_TRUE(paint(banded, 4) == paint(whole, 1));
    EXPECT_EQ(banded.stage()->keptPictures().made, 2u);
    EXPECT_EQ(banded.stage()->keptPictures().count, 2u);
}

flash::KeptPicture square(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    flash::KeptPicture picture;
    picture.image = img;
    return picture;
}

flash::PictureKey keyOf(std::uint64_t n)
{
    flash::PictureKey k;
    k.add(n);
    return k;
}

TEST(KeptPictures, CacheKeepsWithinItsBound)
{
    // 64 x 64 pictures of 16 KiB each: about six fit in 100 KiB
    flash::PictureCache cache(100 * 1024);
    int drawn = 0;
    auto make = [&] {
        ++drawn;
        return square(64);
    };
    for (std::uint64_t n = 0; n < 10; ++n)
        cache.find(keyOf(n), make);
    EXPECT_EQ(drawn, 10);
    EXPECT_LE(cache.bytes(), 100u * 1024);
    EXPECT_GE(cache.count(), 5u);
    // the latest are kept, the first went first
    cache.find(keyOf(9), make);
    EXPECT_EQ(drawn, 10);
    cache.find(keyOf(0), make);
    EXPECT_EQ(drawn, 11);
    // what is used stays: 5 is used again and again while others come
    for (std::uint64_t n = 20; n < 40; ++n) {
        cache.find(keyOf(5 + 1000), make);
        cache.find(keyOf(n), make);
    }
    const int was = drawn;
    cache.find(keyOf(5 + 1000), make);
    EXPECT_EQ(drawn, was);

    // a picture larger than a quarter of the bound, or one cut short, is used once
    flash::PictureCache small(4 * 64 * 64 * 4 - 1);
    small.find(keyOf(1), [] { return square(64); });
    EXPECT_EQ(small.count(), 0u);
    small.find(keyOf(2), [] {
        flash::KeptPicture p = square(8);
        p.complete = false;
        return p;
    });
    EXPECT_EQ(small.count(), 0u);
    EXPECT_EQ(small.made(), 2u);
}

TEST(KeptPictures, ThreadsAskingAtOnceDrawOnce)
{
    flash::PictureCache cache(1 << 20);
    std::atomic<int> drawn{0};
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            ++waiting;
            while (waiting.load() < 6) // all ask together
                std::this_thread::yield();
            const flash::KeptPicture p = cache.find(keyOf(7), [&] {
                ++drawn;
                return square(32);
            });
            EXPECT_EQ(p.image.size(), QSize(32, 32));
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(drawn.load(), 1);
}

} // namespace
