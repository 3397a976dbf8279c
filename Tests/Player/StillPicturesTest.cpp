// Pictures of objects that stayed as they were: a sprite that is the same
// at two frames is drawn from a kept picture of it, and whatever changes
// its picture (its place past whole pixels, colours, scale, turn, what it
// holds, a morph's ratio, a blend, a mask, the stage quality) is drawn
// anew. Every frame must equal, to the bit, the one a player keeping
// nothing paints.

#include "Tests/Player/RenderSupport.h"

#include <QPainter>

using namespace rendertest;

namespace {

struct Step {
    const char* what;
    int made;         // still pictures drawn at this frame (none while it changes, nor while one is kept)
    bool low = false; // painted at low quality
};
const Step kSteps[] = {
    {"the first frame: nothing seen before", 0},
    {"nothing changes: its picture is made", 1},
    {"nothing changes: the picture is kept", 0},
    {"a move by a whole pixel keeps the picture", 0},
    {"a move by a third of a pixel is drawn anew", 0},
    {"still again at the new place", 1},
    {"recoloured", 0},
    {"still again, recoloured", 1},
    {"the morph it holds reshapes", 0},
    {"still again, reshaped", 1},
    {"a shape it holds moves", 0},
    {"still again, its shape moved", 1},
    {"a shape it holds is replaced", 0},
    {"still again, its shape replaced", 1},
    {"scaled", 0},
    {"still again, scaled", 1},
    {"turned", 0},
    {"still again, turned", 1},
    {"blended by multiplying", 0},
    {"blended normally again", 0},
    {"still again, blended normally: the picture made when it turned is still kept", 0},
    {"masked", 0},
    {"masked and still: a masked object is never kept", 0},
    {"the mask goes", 0},
    {"still again, unmasked: that picture is still kept", 0},
    {"the stage's quality drops", 0, true},
    {"still at low quality", 1, true},
};

std::shared_ptr<const flash::Movie> changingMovie()
{
    swf::SwfBuilder b(8);
    b.stage(200, 300).setBackgroundColor(0x203040);
    b.defineShape(1,
        swf::Shape::rectangle(rectPx(0, 0, 30, 20), swf::Fill::solid(0xc080c0ff), swf::LineStyle(px(2), 0xff000000)),
        3);
    b.defineShape(2, swf::Shape::rectangle(rectPx(0, 0, 8, 8), swf::Fill::solid(0xffffffff)), 3);
    b.defineShape(3, swf::Shape::rectangle(rectPx(0, 0, 12, 5), swf::Fill::solid(0xff20ff20)), 3);
    // The morph states less than it covers (as movies do): its picture
    // must reach as far as its outlines, not its stated bounds.
    swf::Shape from = swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000));
    swf::Shape to = swf::Shape::rectangle(rectPx(0, 0, 25, 14), swf::Fill::solid(0xff0000ff));
    from.bounds = rectPx(0, 0, 10, 3);
    to.bounds = rectPx(0, 0, 25, 4);
    b.defineMorphShape(4, from, to);
    b.defineShape(6, swf::Shape::rectangle(rectPx(0, 0, 60, 30), swf::Fill::solid(0xffffffff)), 3);

    // What the sprite holds changes at its frames 8, 10 and 12 (the main
    // timeline's frames of the same numbers).
    swf::Timeline inner;
    swf::Place morph = swf::Place::of(4, 3, swf::Matrix::translate(px(14), px(24)));
    morph.ratio = 0;
    inner.placeObject2(swf::Place::of(1, 1))
        .placeObject2(swf::Place::of(2, 2, swf::Matrix::translate(px(4), px(4))))
        .placeObject2(morph)
        .showFrame();
    for (int f = 1; f < 8; ++f)
        inner.showFrame();
    swf::Place reshaped;
    reshaped.depth = 3;
    reshaped.move = true;
    reshaped.ratio = 30000;
    inner.placeObject2(reshaped).showFrame().showFrame();
    inner.placeObject2(swf::Place::moveTo(2, swf::Matrix::translate(px(18), px(9)))).showFrame().showFrame();
    swf::Place replaced = swf::Place::of(3, 2, swf::Matrix::translate(px(18), px(9)));
    replaced.move = true;
    inner.placeObject2(replaced).showFrame();
    for (int f = 13; f < 40; ++f)
        inner.showFrame();
    b.defineSprite(5, inner);

    const auto at = [](std::int32_t x, std::int32_t y) { return swf::Matrix::translate(x, y); };
    // A sixth of a pixel off the grid: the third of a pixel moved later
    // leaves the picture the same size, so only the key's fraction tells.
    b.placeObject2(swf::Place::of(5, 2, at(px(40) + 3, px(100)))).showFrame();
    b.showFrame();
    b.showFrame();
    b.placeObject2(swf::Place::moveTo(2, at(px(41) + 3, px(100)))).showFrame();
    b.placeObject2(swf::Place::moveTo(2, at(px(41) + 9, px(100)))).showFrame();
    b.showFrame();
    swf::Place recolour = swf::Place::moveTo(2, at(px(41) + 9, px(100)));
    recolour.cxform = swf::Cxform{};
    recolour.cxform->rMult = 90;
    recolour.cxform->gAdd = 60;
    b.placeObject2(recolour).showFrame();
    for (int f = 7; f < 14; ++f)
        b.showFrame();
    const swf::Matrix scaled = scaleTranslate(1.25, 1.25, px(41) + 9, px(100));
    b.placeObject2(swf::Place::moveTo(2, scaled)).showFrame();
    b.showFrame();
    swf::Matrix turned = scaled;
    turned.rotateSkew0 = fixed(0.3);
    turned.rotateSkew1 = fixed(-0.3);
    b.placeObject2(swf::Place::moveTo(2, turned)).showFrame();
    b.showFrame();
    swf::Place blend;
    blend.depth = 2;
    blend.move = true;
    blend.blendMode = 3; // multiply
    b.placeObject3(blend).showFrame();
    blend.blendMode = 1; // normal
    b.placeObject3(blend).showFrame();
    b.showFrame();
    swf::Place mask = swf::Place::of(6, 1, at(px(30), px(110)));
    mask.clipDepth = 2;
    b.placeObject2(mask).showFrame();
    b.showFrame();
    b.removeObject2(1).showFrame();
    b.showFrame();
    b.showFrame();
    b.doAction(swf::Actions().stop()).showFrame();
    return parse(b.bytes());
}

QImage paint(const flash::PlayerCore& core, int bands, bool keepStills, bool low)
{
    flash::RenderOptions options;
    options.bands = bands;
    options.keepStillPictures = keepStills;
    options.antialias = options.smoothBitmaps = !low;
    return paintCore(core, options);
}

// The pixels that differ.
int differentPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST(StillPictures, EveryFrameMatchesOneDrawnWithoutThemTable)
{
    const auto movie = changingMovie();
    ASSERT_TRUE(movie);
    for (const int bands : {1, 4}) {
        SCOPED_TRACE(bands == 1 ? "painted whole" : "painted in four bands");
        flash::PlayerCore keeping(movie), plain(movie);
        std::uint64_t made = 0;
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.what);
            keeping.advanceFrame();
            plain.advanceFrame();
            const QImage shown = paint(keeping, bands, true, step.low);
            // the same to the bit: the sprite's translucent fill lies under
            // its line's edges and its shapes' edges
            EXPECT_EQ(differentPixels(shown, paint(plain, bands, false, step.low)), 0);
            const std::uint64_t nowMade = keeping.stage()->keptStillPictures().made;
            EXPECT_EQ(nowMade - made, static_cast<std::uint64_t>(step.made));
            made = nowMade;
        }
        EXPECT_EQ(plain.stage()->keptStillPictures().made, 0u);
    }
}

} // namespace
