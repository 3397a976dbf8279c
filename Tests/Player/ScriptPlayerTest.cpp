// The player's side of scripts: clip sizes and hit tests, the drawing
// methods, dragging and the keyboard and mouse, on a small movie of named
// clips driven through the engine as the player widget drives it.

#include "Tests/Player/RenderSupport.h"
#include "Player/PlayerCore.h"

#include "Player/Script/ScriptEngine.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <QPainter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <Qt>

#include <cmath>

using namespace rendertest;

namespace {

using namespace swf::action;

using flash::Value;

// A 100 x 50 red box at (10, 20) named "box", the same at (300, 300) named
// "far"; the stage is 550 x 400 on white.
swf::SwfBuilder boxesMovie(const swf::Actions* frameScript = nullptr)
{
    swf::SwfBuilder b(7);
    b.setBackgroundColor(0xFFFFFF);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 100, 50), swf::Fill::solid(0xffff0000)));
    // The shape goes inside a sprite because scripts address clips, not bare shapes. Character 2
    // is then placed twice, at depths 1 and 2, so "box" and "far" show the same content and differ
    // in name and position only.
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1)).showFrame();
    b.defineSprite(2, inner);
    swf::Place box = swf::Place::of(2, 1, scaleTranslate(1, 1, px(10), px(20)));
    box.name = "box";
    swf::Place far = swf::Place::of(2, 2, scaleTranslate(1, 1, px(300), px(300)));
    far.name = "far";
    b.placeObject2(box).placeObject2(far);
    // The actions have to be added before showFrame, which closes the frame, so that they belong
    // to the first frame and have run once Scripted has advanced to it.
    if (frameScript)
        b.doAction(*frameScript);
    b.showFrame();
    return b;
}

// Plays a built movie up to its first frame and gives tests short calls into the engine. The stage
// and engine pointers are borrowed from core and are of use only while it lives. The trace
// callback holds `this`, so a Scripted must stay where it was constructed and not be moved.
struct Scripted {
    std::shared_ptr<const flash::Movie> movie;
    std::unique_ptr<flash::PlayerCore> core;
    flash::Stage* stage = nullptr;
    flash::ScriptEngine* engine = nullptr;
    std::vector<std::string> traces;

    // Constructs a core on the parsed movie, hooks up the traces, sets the pointer and then plays
    // one frame. A movie that does not parse is reported as a failed expectation.
    explicit Scripted(const swf::SwfBuilder& b, double mouseX = 0, double mouseY = 0)
    {
        movie = parse(b.bytes());
        EXPECT_TRUE(movie);
        core = std::make_unique<flash::PlayerCore>(movie);
        stage = core->stage();
        engine = core->engine();
        core->onTrace = [this](const std::string& s) { traces.push_back(s); };
        // The pointer is set before the first frame so that a script in that frame already sees
        // it. The startDrag action in the dragging test relies on this: its clip jumps to (30, 35)
        // without a mouse move.
        engine->setMouse(mouseX, mouseY);
        core->advanceFrame();
    }
    // Resolves with no starting clip; a bare name such as "box" is then found on the root
    // timeline, and dotted paths such as "_root.holder.p39" work too.
    Value clip(const char* path) { return Value(engine->clipObject(engine->resolvePath(path, nullptr))); }
    Value call(const Value& o, const char* method, std::vector<Value> args = {})
    {
        return engine->callMethod(o, method, std::move(args));
    }
    double num(const Value& o, const char* name) { return engine->toNumber(engine->getMember(o, name)); }
    std::string str(const Value& o, const char* name) { return engine->toString(engine->getMember(o, name)); }
    // Renders the whole stage at its own size of 550 x 400, so x and y are stage pixels. Each call
    // renders anew and therefore shows what the scripts have changed since the last one.
    QRgb pixel(int x, int y)
    {
        // The image is not filled here, so the white that tests expect where nothing is drawn
        // comes from the stage painting its background.
        QImage img(550, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        flash::RenderOptions o;
        // Without smoothing, a pixel inside a shape has exactly the fill's colour, which lets
        // tests compare with equality instead of a tolerance.
        o.antialias = false;
        stage->render(p, QRectF(0, 0, 550, 400), o);
        p.end();
        // The mask drops the alpha byte, so results compare directly with plain 0xRRGGBB numbers.
        return img.pixel(x, y) & 0xffffff;
    }
};

// Covers three questions about one box: how large it is, where it lies in other coordinate spaces,
// and what it touches. It then resizes the box and asks again, so the steps after the hit table
// depend on the order.
TEST(ScriptPlayer, SizesBoundsAndHitTestsFollowWhatClipsShow)
{
    Scripted s(boxesMovie());
    const Value box = s.clip("box");
    const Value root = s.clip("_root");
    EXPECT_DOUBLE_EQ(s.num(box, "_width"), 100);
    EXPECT_DOUBLE_EQ(s.num(box, "_height"), 50);

    // The box spans (10, 20) to (110, 70) in the root. Seen from "far", whose origin is (300,
    // 300), that is 10 - 300 = -290 to -190 across and 20 - 300 = -280 to -230 down. An undefined
    // space stands for a call without arguments, which answers in the clip's own space.
    struct Bounds {
        const char* name;
        Value space;
        double xMin, xMax, yMin, yMax;
    };
    for (const Bounds& c : {Bounds{"own space", Value(), 0, 100, 0, 50}, Bounds{"root space", root, 10, 110, 20, 70},
             Bounds{"by path", Value("/far"), -290, -190, -280, -230}}) {
        const Value r =
            s.call(box, "getBounds", c.space.isUndefined() ? std::vector<Value>{} : std::vector<Value>{c.space});
        EXPECT_DOUBLE_EQ(s.num(r, "xMin"), c.xMin) << c.name;
        EXPECT_DOUBLE_EQ(s.num(r, "xMax"), c.xMax) << c.name;
        EXPECT_DOUBLE_EQ(s.num(r, "yMin"), c.yMin) << c.name;
        EXPECT_DOUBLE_EQ(s.num(r, "yMax"), c.yMax) << c.name;
    }

    // The arguments choose the kind of test: a point with true asks the shape, a point alone asks
    // the bounding box, and a single clip or path asks whether two boxes overlap.
    struct Hit {
        const char* name;
        std::vector<Value> args;
        bool expected;
    };
    // With the box ending at x = 110 and y = 70, (109, 69) is just inside and (111, 40) just
    // outside. A point that is not a number and a path that names no clip both answer false.
    const std::vector<Hit> hits = {
        {"point on the shape", {Value(50), Value(40), Value(true)}, true},
        {"point outside", {Value(5), Value(5), Value(true)}, false},
        {"point in bounds", {Value(109), Value(69)}, true},
        {"point past bounds", {Value(111), Value(40)}, false},
        {"NaN point", {Value(std::nan("")), Value(1)}, false},
        {"apart from far", {s.clip("far")}, false},
        {"itself", {box}, true},
        {"unknown target", {Value("/none")}, false},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(s.engine->toBool(s.call(box, "hitTest", h.args)), h.expected) << h.name;

    // Setting a size scales the clip; one that shows nothing keeps its scale.
    s.engine->setMember(box, "_width", Value(200));
    EXPECT_DOUBLE_EQ(s.num(box, "_xscale"), 200);
    EXPECT_DOUBLE_EQ(s.num(box, "_width"), 200);
    // Twice as wide, the box now reaches from x = 10 to 210, so a point at x = 200 that lay
    // outside before is a hit.
    EXPECT_TRUE(s.engine->toBool(s.call(box, "hitTest", {Value(200), Value(40), Value(true)})));
    const Value empty = s.call(root, "createEmptyMovieClip", {Value("e"), Value(3)});
    EXPECT_DOUBLE_EQ(s.num(empty, "_width"), 0);
    // An empty clip has no extent to divide the wanted size by, so setting a size has no scale to
    // derive and _yscale stays at 100.
    s.engine->setMember(empty, "_height", Value(50));
    EXPECT_DOUBLE_EQ(s.num(empty, "_yscale"), 100);
    // Bounds of an empty clip are not zeros: xMin is this large positive value, even though _width
    // reads as 0.
    EXPECT_DOUBLE_EQ(s.num(s.call(empty, "getBounds"), "xMin"), 6710886.35);
}

// A size is set as if the clip had only its turn: the axis named takes the
// size over its unscaled extent in the parent, the other axis the scale its
// present extent shows; a mirror stays.
TEST(ScriptPlayer, SettingASizeRescalesTheClipByItsExtentsInTheParent)
{
    // Turned by 90 degrees, the unscaled box is 50 wide and 100 high in the parent. Setting _width
    // to 25 gives _xscale 25 / 50 = 50%, and _yscale keeps 100 / 100. But the clip's x axis now
    // runs down the parent, so the height shrinks to 50 and the width stays 50. Setting 25 again
    // finds that height, so _yscale becomes 50 / 100 = 50% and the width is 25 at last.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> sets;
        double xscale, yscale, width, height;
    };
    // The box is 100 by 50.
    const std::vector<Case> cases = {
        {"upright width", {{"_width", 200}}, 200, 100, 200, 50},
        {"upright height of a scaled box", {{"_xscale", 50}, {"_height", 25}}, 50, 50, 50, 25},
        {"turned: its own x axis", {{"_rotation", 90}, {"_width", 25}}, 50, 100, 50, 50},
        {"turned, set again: the other axis", {{"_rotation", 90}, {"_width", 25}, {"_width", 25}}, 50, 50, 25, 50},
        {"turned the other way, height", {{"_rotation", -90}, {"_height", 50}}, 100, 50, 25, 100},
        {"mirrored", {{"_xscale", -100}, {"_width", 50}}, -50, 100, 50, 50},
        {"nothing wide", {{"_xscale", 0}, {"_width", 50}}, 50, 100, 50, 50},
    };
    // Each case gets a fresh movie, because the sets change the clip and work on what earlier ones
    // left.
    for (const Case& c : cases) {
        Scripted s(boxesMovie());
        const Value box = s.clip("box");
        // The order within `sets` matters: a size is worked out from the turn and scales the clip
        // has at that moment.
        for (const auto& [name, value] : c.sets)
            s.engine->setMember(box, name, Value(value));
        // A quarter turn goes through sines and cosines that are not exact in floating point,
        // hence the small tolerance.
        EXPECT_NEAR(s.num(box, "_xscale"), c.xscale, 1e-9) << c.name;
        EXPECT_NEAR(s.num(box, "_yscale"), c.yscale, 1e-9) << c.name;
        EXPECT_NEAR(s.num(box, "_width"), c.width, 1e-9) << c.name;
        EXPECT_NEAR(s.num(box, "_height"), c.height, 1e-9) << c.name;
    }
}

// A shape-flag hit test of a clip of many detailed, overlapping parts answers
// for each part (hidden ones and masks apart) without uniting their
// outlines, which took minutes for a movie's few dozen circles.
TEST(ScriptPlayer, ShapeHitTestsAskEveryPartOfAClip)
{
    Scripted s(boxesMovie());
    const Value holder = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("holder"), Value(7)});
    // Forty stars 20 pixels across stand only 5 pixels apart, so each overlaps several neighbours.
    // The centres run from x = 100 for p0 to 295 for p39, all at y = 100.
    constexpr int kParts = 40;
    for (int i = 0; i < kParts; ++i) {
        const Value part = s.call(holder, "createEmptyMovieClip", {Value("p" + std::to_string(i)), Value(i + 1)});
        s.engine->setMember(part, "_x", Value(100 + 5 * i));
        s.engine->setMember(part, "_y", Value(100));
        // A star of 48 points, 20 pixels across.
        s.call(part, "beginFill", {Value(0x336699), Value(100)});
        // Even steps lie on the outer radius of 10, odd ones on the inner radius of 6. Step 96 is
        // a full turn of 2 pi and lands on the starting point, which closes the outline.
        for (int k = 0; k <= 96; ++k) {
            const double r = k % 2 ? 6 : 10, a = k * 3.14159265358979 / 48;
            s.call(part, k ? "lineTo" : "moveTo", {Value(r * std::cos(a)), Value(r * std::sin(a))});
        }
        s.call(part, "endFill");
    }
    // The last star is moved down as well as hidden. At y = 100 its neighbour p38, 5 pixels to the
    // left, would cover its centre and the test could not tell the two apart.
    const Value hidden = s.clip("_root.holder.p39");
    s.engine->setMember(hidden, "_y", Value(200));
    s.engine->setMember(hidden, "_visible", Value(false));
    struct Hit {
        const char* name;
        double x, y;
        bool expected;
    };
    // Clip p20 is centred on (200, 100), so (200, 105) is inside even its inner radius. At y = 85
    // a point is 15 pixels above the centres, beyond the outer radius of 10.
    for (const Hit& h : {Hit{"first part", 100, 100, true}, Hit{"a middle part", 200, 105, true},
             Hit{"last shown part", 290, 100, true}, Hit{"above them all", 200, 85, false},
             Hit{"where only the hidden part is", 295, 200, false}})
        EXPECT_EQ(s.engine->toBool(s.call(holder, "hitTest", {Value(h.x), Value(h.y), Value(true)})), h.expected)
            << h.name;
}

// A point asked of a clip's hitTest with the shape flag, and the answer.
struct ShapeHit {
    // `clip` is a path for Scripted::clip, and x and y are pixels of the root timeline, not of the
    // clip itself.
    const char* name;
    const char* clip;
    double x, y;
    bool expected;
};

// A shape-flag hit test takes the points on a fill's outline whichever way
// its edges run (a point on a square's lower or left edge hits it as one on
// its upper edge does); a clip a script made another's mask is never hit,
// until it masks nothing again.
TEST(ScriptPlayer, ShapeHitTestsTakeEveryEdgeAndPassOverScriptMasks)
{
    Scripted s(boxesMovie());
    const Value root = s.clip("_root");
    // A 40 x 40 square drawn at (200, 100) and a right triangle at (300, 100).
    const Value drawn = s.call(root, "createEmptyMovieClip", {Value("drawn"), Value(5)});
    s.call(drawn, "beginFill", {Value(0x0000FF), Value(100)});
    // These corners go down first and so run anticlockwise on the screen, while the triangle below
    // goes right first and runs clockwise. Between them, fills of both directions have their edges
    // tested.
    const std::vector<std::pair<double, double>> corners = {{200, 100}, {200, 140}, {240, 140}, {240, 100}, {200, 100}};
    for (std::size_t i = 0; i < corners.size(); ++i)
        s.call(drawn, i ? "lineTo" : "moveTo", {Value(corners[i].first), Value(corners[i].second)});
    s.call(drawn, "endFill");
    s.call(drawn, "beginFill", {Value(0x0000FF), Value(100)});
    s.call(drawn, "moveTo", {Value(300), Value(100)});
    s.call(drawn, "lineTo", {Value(340), Value(100)});
    s.call(drawn, "lineTo", {Value(300), Value(140)});
    s.call(drawn, "lineTo", {Value(300), Value(100)});
    s.call(drawn, "endFill");
    // Points on the slanted edge satisfy (x - 300) + (y - 100) = 40. (320, 120) gives exactly 40
    // and hits; (321, 121) gives 42 and misses. The box ends at y = 70, so 70.5 is already
    // outside.
    const ShapeHit hits[] = {
        {"shape: left edge", "box", 10, 40, true},
        {"shape: right edge", "box", 110, 40, true},
        {"shape: top edge", "box", 50, 20, true},
        {"shape: bottom edge", "box", 50, 70, true},
        {"shape: bottom left corner", "box", 10, 70, true},
        {"shape: half a pixel below", "box", 50, 70.5, false},
        {"shape: half a pixel left", "box", 9.5, 40, false},
        {"drawing: left edge", "drawn", 200, 120, true},
        {"drawing: bottom edge", "drawn", 220, 140, true},
        {"drawing: right edge", "drawn", 240, 120, true},
        {"drawing: top right corner", "drawn", 240, 100, true},
        {"drawing: slanted edge", "drawn", 320, 120, true},
        {"drawing: past the slanted edge", "drawn", 321, 121, false},
    };
    for (const ShapeHit& h : hits)
        EXPECT_EQ(
            s.engine->toBool(s.call(s.clip(h.clip), "hitTest", {Value(h.x), Value(h.y), Value(true)})), h.expected)
            << h.name;

    // Asks about the middle of the square, well away from its edges, so that the answer changes
    // with the masking alone.
    auto drawnHit = [&] { return s.engine->toBool(s.call(drawn, "hitTest", {Value(220), Value(120), Value(true)})); };
    const Value box = s.clip("box");
    s.call(box, "setMask", {drawn});
    EXPECT_FALSE(drawnHit()) << "masking";
    // Passing null as the mask releases the old one, which becomes an ordinary clip again and can
    // be hit.
    s.call(box, "setMask", {Value::null()});
    EXPECT_TRUE(drawnHit()) << "masking no more";
}

// Against the shapes, a line hits as far as its pen reaches, a mask a
// script gave the clip cuts what it takes, and the point is one of the
// clip's root timeline, moved along with it.
TEST(ScriptPlayer, ShapeHitTestsTakeLinesScriptMasksAndTheRootsSpace)
{
    Scripted s(boxesMovie());
    const Value root = s.clip("_root");
    // Makes a clip with one filled rectangle, given by its left, top, right and bottom in root
    // pixels, and hands the clip back so that it can be used as a mask straight away.
    auto draw = [&](const char* name, int depth, double l, double t, double r, double b) {
        const Value c = s.call(root, "createEmptyMovieClip", {Value(name), Value(depth)});
        s.call(c, "beginFill", {Value(0x0000FF), Value(100)});
        s.call(c, "moveTo", {Value(l), Value(t)});
        for (const auto& [x, y] : {std::pair{r, t}, std::pair{r, b}, std::pair{l, b}, std::pair{l, t}})
            s.call(c, "lineTo", {Value(x), Value(y)});
        s.call(c, "endFill");
        return c;
    };
    // A pen 10 wide along y = 100 reaches from y = 95 to 105, so 104 is a hit and 110 is not.
    const Value lined = s.call(root, "createEmptyMovieClip", {Value("lined"), Value(6)});
    s.call(lined, "lineStyle", {Value(10), Value(0x00FF00), Value(100)});
    s.call(lined, "moveTo", {Value(300), Value(100)});
    s.call(lined, "lineTo", {Value(400), Value(100)});
    // The clip is 40 pixels wide, but its mask covers the left 20 of them. (330, 220) is therefore
    // inside the fill and still no hit.
    const Value cut = draw("cut", 8, 300, 200, 340, 240);
    s.call(cut, "setMask", {draw("window", 9, 300, 200, 320, 240)});
    // A fill a moveTo closes: its closing edge (here the slanted one) takes the pen too.
    const Value closed = s.call(root, "createEmptyMovieClip", {Value("closed"), Value(10)});
    s.call(closed, "moveTo", {Value(400), Value(200)});
    s.call(closed, "lineStyle", {Value(10), Value(0x00FF00), Value(100)});
    s.call(closed, "beginFill", {Value(0x0000FF), Value(100)});
    s.call(closed, "lineTo", {Value(400), Value(300)});
    s.call(closed, "lineTo", {Value(500), Value(300)});
    // This move leaves the outline open at (500, 300), so the fill is closed from there back to
    // (400, 200), along y = x - 200. (452, 248) is about 2.8 pixels from that edge, within the
    // pen's half width of 5, while (460, 240) is about 14 pixels away.
    s.call(closed, "moveTo", {Value(500), Value(100)});
    const ShapeHit hits[] = {
        {"on the line", "lined", 350, 100, true},
        {"within half its width", "lined", 350, 104, true},
        {"past its width", "lined", 350, 110, false},
        {"in a fill a move closed", "closed", 420, 280, true},
        {"beside it, under the closing edge's pen", "closed", 452, 248, true},
        {"beside it, past that pen", "closed", 460, 240, false},
        {"inside the mask", "cut", 310, 220, true},
        {"outside the mask", "cut", 330, 220, false},
    };
    // The second round moves and squeezes the root, then expects the same answers for the same
    // numbers. Had the points been taken as stage pixels, the line's middle at x = 350 would have
    // had to be asked for at 30 + 350 / 2 = 205.
    for (const bool moved : {false, true}) {
        if (moved) {
            s.engine->setMember(root, "_x", Value(30));
            s.engine->setMember(root, "_xscale", Value(50));
        }
        for (const ShapeHit& h : hits)
            EXPECT_EQ(
                s.engine->toBool(s.call(s.clip(h.clip), "hitTest", {Value(h.x), Value(h.y), Value(true)})), h.expected)
                << h.name << (moved ? ", root moved" : "");
    }
}

// Static text hits by its glyphs; text of the advanced renderer by its whole
// box, as upright in the parent's space however the text is turned.
TEST(ScriptPlayer, ShapeHitTestsOfStaticTextTakeGlyphsOrTheAdvancedTextsBox)
{
    swf::SwfBuilder b(8);
    swf::Glyph square;
    square.code = 'A';
    // The glyph fills a whole em of 1024 units and stands on the baseline, since negative y points
    // up. At a text height of 200 twips it becomes a square of 10 x 10 pixels.
    square.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
    square.advance = 1024;
    b.defineFont2(1, "Square", {square});
    // three 10-pixel squares 20 pixels apart, in a box of 50 x 10 pixels
    swf::TextRun run;
    run.fontId = 1;
    run.height = 200;
    run.x = 0;
    // The baseline is at the bottom of the 200 twip box, so the squares that stand on it fill the
    // box's height exactly.
    run.y = 200;
    // Each advance is 400 twips, or 20 pixels, which leaves gaps of 10 pixels between squares.
    // Those gaps are what tells a glyph test from a box test.
    run.glyphs = {{0, 400}, {0, 400}, {0, 400}};
    // Both texts have the same box and the same run, so different answers can come only from the
    // renderer setting given to text 3 and from how the two are placed.
    b.defineText(2, swf::Rect{0, 1000, 0, 200}, {}, {run});
    b.defineText(3, swf::Rect{0, 1000, 0, 200}, {}, {run});
    // text 3 draws by the advanced renderer (CSMTextSettings)
    b.tag(74, {3, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(1000, 1000)));
    swf::Matrix turned = swf::Matrix::translate(4000, 1000); // a turn of 45 degrees, at (200, 50)
    // The factors are 16.16 fixed point: 46341 / 65536 is about 0.7071, the sine and cosine of 45
    // degrees.
    turned.scaleX = turned.scaleY = turned.rotateSkew0 = 46341;
    turned.rotateSkew1 = -46341;
    b.placeObject2(swf::Place::of(3, 2, turned));
    b.showFrame();
    Scripted s(b);
    struct Hit {
        const char* name;
        double x, y;
        bool expected;
    };
    // The turned box of 50 x 10 has its corners near (200, 50), (235, 85), (228, 92) and (193,
    // 57), so its upright box spans about 193 to 235 by 50 to 92. (230, 55) lies in that one but
    // not in the turned one; (240, 55) and (200, 45) lie outside both.
    const Hit hits[] = {
        {"plain: on a glyph", 55, 55, true},
        {"plain: between glyphs", 65, 55, false},
        {"advanced: on a glyph", 200, 57, true},
        {"advanced: between glyphs", 207, 64, true},
        {"advanced: past the turned box, in the upright one", 230, 55, true},
        {"advanced: right of the upright box", 240, 55, false},
        {"advanced: above the upright box", 200, 45, false},
    };
    // The texts were placed without names, so the question goes to the root, which answers for
    // what it holds.
    const Value root = s.clip("_root");
    for (const Hit& h : hits)
        EXPECT_EQ(s.engine->toBool(s.call(root, "hitTest", {Value(h.x), Value(h.y), Value(true)})), h.expected)
            << h.name;
}

// Follows one drawing through filling, an added line and clearing, checking after each step that
// size, hit test and pixels agree. The clip stands at (200, 100), so the stage point (220, 115) is
// (20, 15) in its own space.
TEST(ScriptPlayer, DrawingShowsSizesAndClears)
{
    Scripted s(boxesMovie());
    const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
    s.engine->setMember(d, "_x", Value(200));
    s.engine->setMember(d, "_y", Value(100));
    s.call(d, "beginFill", {Value(0x0000FF), Value(100)});
    s.call(d, "moveTo", {Value(0), Value(0)});
    s.call(d, "lineTo", {Value(40), Value(0)});
    // The curve itself bulges only to x = 45, but its control point is at 50. The width of 50
    // expected below shows that the bounds take in control points, not the exact curve.
    s.call(d, "curveTo", {Value(50), Value(15), Value(40), Value(30)});
    s.call(d, "lineTo", {Value(0), Value(30)});
    s.call(d, "endFill");
    EXPECT_DOUBLE_EQ(s.num(d, "_width"), 50);
    EXPECT_DOUBLE_EQ(s.num(d, "_height"), 30);
    EXPECT_TRUE(s.engine->toBool(s.call(d, "hitTest", {Value(220), Value(115), Value(true)})));
    EXPECT_EQ(s.pixel(220, 115), 0x0000FFu);

    // A line of 10 pixels widens the bounds by half of it each side.
    s.call(d, "lineStyle", {Value(10), Value(0x00FF00), Value(100)});
    s.call(d, "moveTo", {Value(100), Value(100)});
    s.call(d, "lineTo", {Value(200), Value(100)});
    // The line runs to x = 200 at y = 100, and half its width of 10 adds 5 to each. Together with
    // the fill starting at (0, 0), that gives 205 by 105.
    EXPECT_DOUBLE_EQ(s.num(d, "_width"), 205);
    EXPECT_DOUBLE_EQ(s.num(d, "_height"), 105);
    EXPECT_EQ(s.pixel(350, 200), 0x00FF00u);

    // Clearing removes fills and lines together, so the width drops to 0 and the stage's white
    // shows where the fill was.
    s.call(d, "clear");
    EXPECT_DOUBLE_EQ(s.num(d, "_width"), 0);
    EXPECT_EQ(s.pixel(220, 115), 0xFFFFFFu);
}

// Puts a green square over part of the red box, then makes it the box's mask and takes that back.
// The colours tell the states apart: green while it is an ordinary clip, red where the box shows
// through it.
TEST(ScriptPlayer, MaskSetByScriptShapesTheClipAndHidesItself)
{
    Scripted s(boxesMovie());
    const Value box = s.clip("box");
    const Value m = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("m"), Value(7)});
    s.call(m, "beginFill", {Value(0x00FF00)});
    // The corners span (20, 20) to (60, 70), so the mask covers the left part of the box and
    // leaves x = 90 outside. No line is drawn for the fourth side; endFill closes it.
    for (const auto& [x, y] : {std::pair{20, 20}, {60, 20}, {60, 70}, {20, 70}})
        s.call(m, x == 20 && y == 20 ? "moveTo" : "lineTo", {Value(x), Value(y)});
    s.call(m, "endFill");
    EXPECT_EQ(s.pixel(40, 40), 0x00FF00u);
    EXPECT_TRUE(s.engine->toBool(s.call(box, "setMask", {m})));
    EXPECT_EQ(s.pixel(40, 40), 0xFF0000u);   // the box, through the mask
    EXPECT_EQ(s.pixel(90, 40), 0xFFFFFFu);   // the box, outside the mask
    EXPECT_EQ(s.pixel(350, 320), 0xFF0000u); // other clips are left alone
    // Releasing the mask undoes both effects: the box shows in full again at x = 90, and the
    // square is drawn as itself once more.
    s.call(box, "setMask", {Value::null()});
    EXPECT_EQ(s.pixel(90, 40), 0xFF0000u);
    EXPECT_EQ(s.pixel(40, 40), 0x00FF00u);
}

// Draws more segments than a clip may hold and checks that the surplus is dropped without spoiling
// what was kept.
TEST(ScriptPlayer, DrawingWithoutEndIsCapped)
{
    Scripted s(boxesMovie());
    const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
    s.call(d, "lineStyle", {Value(1), Value(0)});
    for (int i = 0; i < 270000; ++i) {
        if (i % 10000 == 0)
            s.engine->beginFrame();
        s.call(d, "lineTo", {Value(i % 100), Value(i % 7)});
    }
    // The point count is not something a script can read, so it is taken from the clip's drawing
    // directly.
    const flash::ClipDrawing* drawing = s.engine->resolvePath("d", nullptr)->drawing();
    ASSERT_NE(drawing, nullptr);
    // The cap of 2^18 is 262144, fewer than the 270000 lines drawn, so the loop does go past it.
    EXPECT_LE(drawing->points, std::size_t(1) << 18);
    // The x values run from 0 to 99 and the pen of 1 adds half a pixel on each side, which makes
    // 100. The first hundred calls already reach that extent, so dropping later points does not
    // change it.
    EXPECT_DOUBLE_EQ(s.num(d, "_width"), 100);
}

// Takes one clip through the ways of dragging: keeping its offset, locked within limits, and
// dropped on another clip. It ends with the older action that does the same. Each startDrag
// replaces the drag before it.
TEST(ScriptPlayer, DraggedClipsFollowThePointerWithinLimits)
{
    Scripted s(boxesMovie(), 50, 40);
    const Value box = s.clip("box");
    // Without locking, the clip keeps its distance to the pointer.
    s.call(box, "startDrag", {Value(false)});
    // The pointer started at (50, 40) and the box at (10, 20), so the box stays 40 left of and 20
    // above it: (100, 100) gives (60, 80).
    s.engine->mouseMoved(100, 100);
    EXPECT_DOUBLE_EQ(s.num(box, "_x"), 60);
    EXPECT_DOUBLE_EQ(s.num(box, "_y"), 80);
    // Locked to the pointer, inside a rectangle.
    s.call(box, "startDrag", {Value(true), Value(0), Value(0), Value(200), Value(150)});
    // The limits are left 0, top 0, right 200 and bottom 150. The pointer's x of 400 is held at
    // 200, while 120 lies within range and is taken as it is.
    s.engine->mouseMoved(400, 120);
    EXPECT_DOUBLE_EQ(s.num(box, "_x"), 200);
    EXPECT_DOUBLE_EQ(s.num(box, "_y"), 120);
    // Dropped onto "far": its target names it; other clips have none.
    s.call(box, "startDrag", {Value(true)});
    // The pointer is now over "far", which begins at (300, 300). The dragged box lies under the
    // pointer as well but is not reported as its own target.
    s.engine->mouseMoved(320, 320);
    EXPECT_EQ(s.str(box, "_droptarget"), "/far");
    EXPECT_EQ(s.str(s.clip("far"), "_droptarget"), "");
    s.call(box, "stopDrag");
    // After stopDrag the pointer no longer moves the clip, and the last drop target stays
    // readable.
    s.engine->mouseMoved(10, 10);
    EXPECT_DOUBLE_EQ(s.num(box, "_x"), 320);
    EXPECT_EQ(s.str(box, "_droptarget"), "/far");

    // The startDrag action of older movies: target, lock, no limits.
    swf::Actions a;
    // The action takes its operands from the top of the stack, so they are pushed in reverse: no
    // limits first, then the lock, and the target last.
    a.pushBool(false).pushBool(true).push("/far").op(StartDrag);
    Scripted old(boxesMovie(&a), 30, 35);
    // A locked drag places the clip at the pointer at once, before any mouse move arrives.
    EXPECT_DOUBLE_EQ(old.num(old.clip("far"), "_x"), 30);
    old.engine->mouseMoved(70, 75);
    EXPECT_DOUBLE_EQ(old.num(old.clip("far"), "_y"), 75);
}

// Sends key and mouse events into the engine and checks both ways a script learns of them: the
// state it can ask for and the handlers on registered listeners.
TEST(ScriptPlayer, KeysAndMouseReachStateAndListeners)
{
    Scripted s(boxesMovie());
    flash::ScriptEngine& e = *s.engine;
    const Value key = e.getMember(Value(e.global), "Key");
    const Value mouse = e.getMember(Value(e.global), "Mouse");
    std::vector<std::string> heard;
    flash::ObjectPtr listener = e.newObject(e.objectProto);
    // One object listens to both Key and Mouse. Each handler notes its own name and the key code
    // at that moment, which shows that the state is updated before the listeners are called.
    for (const char* event : {"onKeyDown", "onKeyUp", "onMouseDown", "onMouseUp", "onMouseMove"}) {
        const std::string name = event;
        e.setMember(Value(listener), name,
            Value(e.newFunction(
                [&heard, name, key](flash::ScriptEngine& en, const flash::ObjectPtr&, std::vector<Value>&) {
                    heard.push_back(name + " " + en.toString(en.callMethod(key, "getCode", {})));
                    return Value();
                })));
    }
    s.call(key, "addListener", {Value(listener)});
    s.call(mouse, "addListener", {Value(listener)});

    e.keyEvent(37, 0, true);
    EXPECT_TRUE(e.toBool(s.call(key, "isDown", {Value(37)})));
    EXPECT_FALSE(e.toBool(s.call(key, "isDown", {Value(39)})));
    e.keyEvent(65, 'a', true);
    EXPECT_DOUBLE_EQ(e.toNumber(s.call(key, "getAscii")), 'a');
    // Releasing one key makes it the latest code but leaves the other held down: isDown answers
    // for each key separately. The mouse events that follow still report 37, since they do not
    // touch the last key code.
    e.keyEvent(37, 0, false);
    EXPECT_FALSE(e.toBool(s.call(key, "isDown", {Value(37)})));
    EXPECT_TRUE(e.toBool(s.call(key, "isDown", {Value(65)})));
    e.mouseButton(true);
    e.mouseMoved(12, 13);
    e.mouseButton(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"onKeyDown 37", "onKeyDown 65", "onKeyUp 37", "onMouseDown 37",
                         "onMouseMove 37", "onMouseUp 37"}));
    EXPECT_DOUBLE_EQ(s.num(s.clip("_root"), "_xmouse"), 12);

    // Maps a Qt key and its character to the code scripts see. Lower case 'a' gives 65, the code
    // of the letter's key, and not the character's own 97. A key without a counterpart gives 0.
    struct Code {
        int qtKey;
        char32_t ch;
        int expected;
    };
    for (const Code& c :
        {Code{Qt::Key_A, U'a', 65}, Code{Qt::Key_Left, 0, 37}, Code{Qt::Key_F1, 0, 112}, Code{Qt::Key_1, U'1', 49},
            Code{Qt::Key_Space, U' ', 32}, Code{Qt::Key_Semicolon, U';', 186}, Code{Qt::Key_unknown, 0, 0}})
        EXPECT_EQ(flash::flashKeyCode(c.qtKey, c.ch), c.expected) << c.qtKey;
}

// Stores values with one engine and reads them with a second one that knows nothing but the
// folder. The inner scope matters: leaving it destroys the first engine, whose last values are
// written at that point.
TEST(ScriptPlayer, SharedObjectsKeepPlainDataBetweenRunsWithCheckedNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = (dir.path() + "/so").toStdString();
    {
        Scripted s(boxesMovie());
        // The folder must be set before getLocal, which looks for stored data there.
        s.engine->sharedObjectFolder = folder;
        const Value klass = s.engine->getMember(Value(s.engine->global), "SharedObject");
        // The name becomes part of a file name, so names with path separators, a leading dot or
        // spaces, and the empty one, are answered with null.
        for (const char* bad : {"../escape", "a/b", "", ".hidden", "a b"})
            EXPECT_TRUE(s.call(klass, "getLocal", {Value(bad)}).isNull()) << bad;
        const Value so = s.call(klass, "getLocal", {Value("scores")});
        ASSERT_TRUE(so.isObject());
        const Value data = s.engine->getMember(so, "data");
        s.engine->setMember(data, "best", Value(42));
        s.engine->setMember(data, "name", Value("Ann"));
        s.engine->setMember(data, "list", Value(s.engine->newArray({Value(1), Value("two")})));
        s.engine->setMember(data, "clip", s.clip("box")); // not kept
        // The clip reference does not make flush fail; it is left out of the store, and the second
        // engine finds the member undefined.
        EXPECT_TRUE(s.engine->toBool(s.call(so, "flush")));
        // A store past the cap is refused and the last one stays.
        s.engine->setMember(data, "big", Value(std::string(200 * 1024, 'x')));
        EXPECT_FALSE(s.engine->toBool(s.call(so, "flush")));
        // The oversized value has to go before the engine does. Otherwise the closing write would
        // be refused like the flush above, and the second engine would read 42 instead of 43.
        s.engine->setMember(data, "big", Value());
        s.engine->setMember(data, "best", Value(43)); // written as the engine goes away
    }
    // The store's folder is one level below the temporary one, so this is where "../escape" would
    // have ended up.
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.json"));
    Scripted s(boxesMovie());
    s.engine->sharedObjectFolder = folder;
    const Value so =
        s.call(s.engine->getMember(Value(s.engine->global), "SharedObject"), "getLocal", {Value("scores")});
    const Value data = s.engine->getMember(so, "data");
    EXPECT_DOUBLE_EQ(s.num(data, "best"), 43);
    EXPECT_EQ(s.str(data, "name"), "Ann");
    // The list comes back as a real array: turned into a string, its elements are joined with a
    // comma.
    EXPECT_EQ(s.str(data, "list"), "1,two");
    EXPECT_TRUE(s.engine->getMember(data, "clip").isUndefined());
}

// Records what the engine asks its host to play. The calls come in order: one start, a stop of
// that sound, and two stops of everything.
TEST(ScriptPlayer, SoundObjectsStartAndStopLibrarySounds)
{
    swf::SwfBuilder b(7);
    const std::vector<std::uint8_t> samples(200, 0x80);
    b.defineSound(9, 0, 1, false, false, 200, samples);
    // This exports sound 9 under the name "beep", which is the name attachSound looks up.
    const std::vector<std::uint8_t> exported{1, 0, 9, 0, 'b', 'e', 'e', 'p', 0};
    b.tag(56, exported);
    b.showFrame();
    Scripted s(b);
    struct Heard {
        const flash::Sound* sound;
        flash::SoundInfo info;
    };
    std::vector<Heard> heard;
    // The host gets a sound and how to play it; a stop arrives through the same callback with
    // syncStop set. A null sound stands for every sound.
    s.engine->onSound = [&](const flash::Sound* sound, const flash::SoundInfo& info) {
        heard.push_back({sound, info});
    };
    const Value snd = s.engine->construct(s.engine->getMember(Value(s.engine->global), "Sound"), {});
    s.call(snd, "start"); // nothing attached: silent
    // An unknown name attaches nothing, so the start after it stays as silent as the one before.
    s.call(snd, "attachSound", {Value("nothing")});
    s.call(snd, "start");
    EXPECT_TRUE(heard.empty());
    s.call(snd, "attachSound", {Value("beep")});
    s.call(snd, "setVolume", {Value(50)});
    s.call(snd, "setPan", {Value(-100)});
    EXPECT_DOUBLE_EQ(s.engine->toNumber(s.call(snd, "getVolume")), 50);
    // Volume and pan were set beforehand because they travel with the start, as its envelope. The
    // arguments are the offset in seconds and the number of loops.
    s.call(snd, "start", {Value(0.5), Value(3)});
    // Naming the sound stops that one alone. Without a name, a Sound made for no particular clip
    // stops the whole movie, even though "beep" is attached to it.
    s.call(snd, "stop", {Value("beep")});
    s.call(snd, "stop");
    const Value other = s.engine->construct(s.engine->getMember(Value(s.engine->global), "Sound"), {});
    s.call(other, "stop");
    // The checks below index into the list, so the test has to end here if the number of calls is
    // different.
    ASSERT_EQ(heard.size(), 4u);
    ASSERT_NE(heard[0].sound, nullptr);
    EXPECT_EQ(heard[0].sound->id, 9);
    EXPECT_EQ(heard[0].info.loopCount, 3);
    // The starting point is counted in samples at 44100 a second: 0.5 seconds is 22050.
    EXPECT_EQ(heard[0].info.inPoint.value_or(0), 22050u);
    ASSERT_EQ(heard[0].info.envelope.size(), 1u);
    // Full level is 32768, so a volume of 50 leaves 16384 on the left, and a pan of -100 silences
    // the right.
    EXPECT_EQ(heard[0].info.envelope[0].left, 16384);
    EXPECT_EQ(heard[0].info.envelope[0].right, 0);
    EXPECT_EQ(heard[1].sound, heard[0].sound);
    EXPECT_TRUE(heard[1].info.syncStop);
    EXPECT_EQ(heard[2].sound, nullptr); // a Sound of the whole movie stops every sound
    EXPECT_EQ(heard[3].sound, nullptr);
    EXPECT_TRUE(heard[3].info.syncStop);
}

// Checks which paths the engine agrees to read, then loads through them in two ways: into a clip
// with loadVariables and into a LoadVars object. Both deliver their values later, when
// runIntervals is called.
TEST(ScriptPlayer, VariablesLoadFromTheMoviesFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The movies folder is one level inside the temporary one, which leaves room for files that
    // exist but lie outside it.
    const QString movies = dir.path() + "/movies";
    ASSERT_TRUE(QDir().mkpath(movies + "/data"));
    // A failed ASSERT_TRUE leaves only this lambda. The test is marked as failed but goes on
    // without the file.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Covers the encoding: %C3%BC are the two UTF-8 bytes of one letter, the plus sign is a space,
    // and "flag" has no equals sign, which gives an empty string and not undefined.
    write(movies + "/data/vars.txt", "score=12&name=J%C3%BCrg+en&flag");
    write(dir.path() + "/secret.txt", "secret=1");
    // Both links have names inside the movies folder but lead out of it, so a check of the path's
    // text alone would accept them.
    QFile::link(dir.path() + "/secret.txt", movies + "/link.txt");
    QFile::link(dir.path(), movies + "/up");

    Scripted s(boxesMovie());
    s.engine->loadBaseFolder = movies.toStdString();
    struct Path {
        const char* url;
        bool allowed;
    };
    // The table below keeps a bare pointer into this string, so it has to live as long as the
    // loop.
    const std::string abs = (movies + "/data/vars.txt").toStdString();
    // An accepted path answers with a non-empty string. A query after the file name is ignored,
    // and an absolute path is fine if it lies in the folder. Refused are paths that leave the
    // folder, an encoded zero byte, web addresses, a folder in place of a file, and files that do
    // not exist.
    for (const Path& p : {Path{"data/vars.txt", true}, Path{"data/vars.txt?x=1", true}, Path{abs.c_str(), true},
             Path{"../secret.txt", false}, Path{"data/../../secret.txt", false}, Path{"link.txt", false},
             Path{"missing/../up/secret.txt", false}, Path{"%00/../up/secret.txt", false},
             Path{"data/vars.txt%00.swf", false}, Path{"http://example.com/vars.txt", false}, Path{"data", false},
             Path{"missing.txt", false}})
        EXPECT_EQ(!s.engine->sandboxedPath(p.url).empty(), p.allowed) << p.url;

    // loadVariables: the values arrive on the next frame, then the clip's onData.
    const Value box = s.clip("box");
    std::vector<std::string> heard;
    s.engine->setMember(box, "onData",
        Value(s.engine->newFunction([&heard](flash::ScriptEngine&, const flash::ObjectPtr&, std::vector<Value>&) {
            heard.push_back("box data");
            return Value();
        })));
    s.call(box, "loadVariables", {Value("data/vars.txt")});
    // Nothing has arrived right after the call; a script that reads the variable in the same step
    // still finds it undefined.
    EXPECT_TRUE(s.engine->getMember(box, "score").isUndefined());
    s.engine->runIntervals();
    EXPECT_EQ(s.str(box, "score"), "12");
    EXPECT_EQ(s.str(box, "name"), "J\xc3\xbcrg en");
    EXPECT_EQ(s.str(box, "flag"), "");

    // LoadVars: onLoad with success, or failure for what the sandbox refuses.
    const Value klass = s.engine->getMember(Value(s.engine->global), "LoadVars");
    // load tells at once whether the path was accepted. A refused one still gets its onLoad, with
    // false, so a waiting script is not left hanging.
    for (const auto& [url, ok] : {std::pair{"data/vars.txt", true}, std::pair{"../secret.txt", false}}) {
        const Value lv = s.engine->construct(klass, {});
        s.engine->setMember(lv, "onLoad",
            Value(
                s.engine->newFunction([&heard](flash::ScriptEngine& e, const flash::ObjectPtr&, std::vector<Value>& a) {
                    heard.push_back("onLoad " + e.toString(a.empty() ? Value() : a[0]));
                    return Value();
                })));
        EXPECT_EQ(s.engine->toBool(s.call(lv, "load", {Value(url)})), ok);
        s.engine->runIntervals();
        EXPECT_EQ(s.str(lv, "score"), ok ? "12" : "undefined");
        EXPECT_TRUE(s.engine->getMember(lv, "secret").isUndefined());
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"box data", "onLoad true", "onLoad false"}));
    const Value lv = s.engine->construct(klass, {});
    // Unlike load, decode fills in the members immediately. Its value "x&y" is encoded again by
    // toString, so the ampersand does not split it.
    s.call(lv, "decode", {Value("a=1&b=x%26y")});
    EXPECT_EQ(s.engine->toString(s.call(lv, "toString")), "b=x%26y&a=1") << "in for..in order, the last set first";
}

// Starts with parsing alone, then loads documents from a folder, and finally takes that folder
// away. The steps share one engine, and `heard` collects the onLoad calls of all the loads in
// order.
TEST(ScriptPlayer, XmlParsesAndLoadsFromTheMoviesFolderOnly)
{
    Scripted s(boxesMovie());
    const Value klass = s.engine->getMember(Value(s.engine->global), "XML");
    // Walks from a value through the named members and gives the end as a string. A missing step
    // does not stop the walk: the members of an undefined value are undefined too, so the result
    // is "undefined".
    auto member = [&s](Value v, std::initializer_list<const char*> path) {
        for (const char* name : path)
            v = s.engine->getMember(v, name);
        return s.engine->toString(v);
    };
    // Parsing: elements, attributes, text, siblings, status.
    struct ParseCase {
        const char* text;
        double status;
        std::string rootName, firstText, attribute, secondName;
    };
    // firstText is the text three levels down: menu, item, then its text node. In the second case
    // the first child of "a" is already the text "t", which has no child, hence "undefined".
    // Unclosed markup sets status to -9 but keeps the tree read so far, and empty text is no
    // error.
    const ParseCase cases[] = {
        {"<menu id=\"7\"><item>One &amp; two</item><sep/></menu>", 0, "menu", "One & two", "7", "sep"},
        {"<?xml version=\"1.0\"?><a x=\"1\">t<b/></a>", 0, "a", "undefined", "1", "b"},
        {"<a><b>unclosed</a>", -9, "a", "unclosed", "undefined", "undefined"},
        {"", 0, "undefined", "undefined", "undefined", "undefined"},
    };
    for (const ParseCase& c : cases) {
        const Value doc = s.engine->construct(klass, {Value(c.text)});
        EXPECT_DOUBLE_EQ(s.num(doc, "status"), c.status) << c.text;
        EXPECT_EQ(member(doc, {"firstChild", "nodeName"}), c.rootName) << c.text;
        EXPECT_EQ(member(doc, {"firstChild", "firstChild", "firstChild", "nodeValue"}), c.firstText) << c.text;
        EXPECT_EQ(member(doc, {"firstChild", "attributes", c.rootName == "menu" ? "id" : "x"}), c.attribute) << c.text;
        EXPECT_EQ(member(doc, {"firstChild", "firstChild", "nextSibling", "nodeName"}), c.secondName) << c.text;
    }
    // A document nested deeper than the cap keeps what lies above it.
    std::string deep;
    // The elements are never closed, so each one nests inside the one before it, 400 deep.
    for (int i = 0; i < 400; ++i)
        deep += "<d>";
    const Value deepDoc = s.engine->construct(klass, {Value(deep)});
    EXPECT_EQ(member(deepDoc, {"firstChild", "nodeName"}), "d");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString movies = dir.path() + "/movies";
    ASSERT_TRUE(QDir().mkpath(movies));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(movies + "/menu.xml", "<menu><item label=\"Start\"/></menu>");
    write(dir.path() + "/secret.xml", "<secret/>");
    s.engine->loadBaseFolder = movies.toStdString();

    // load and sendAndLoad: the document arrives on a later frame, then onLoad(success).
    std::vector<std::string> heard;
    // Notes the success flag and the name of the root element as seen from inside onLoad. "true
    // menu" thus proves that the document is in place before the handler runs.
    auto listen = [&](const Value& doc) {
        s.engine->setMember(doc, "onLoad",
            Value(s.engine->newFunction(
                [&heard](flash::ScriptEngine& e, const flash::ObjectPtr& t, std::vector<Value>& a) {
                    heard.push_back(e.toString(a.empty() ? Value() : a[0]) + " "
                                    + e.toString(e.getMember(e.getMember(Value(t), "firstChild"), "nodeName")));
                    return Value();
                })));
    };
    for (const auto& [url, ok] : {std::pair{"menu.xml", true}, std::pair{"../secret.xml", false},
             std::pair{"http://example.com/menu.xml", false}}) {
        const Value doc = s.engine->construct(klass, {});
        listen(doc);
        EXPECT_EQ(s.engine->toBool(s.call(doc, "load", {Value(url)})), ok) << url;
        // `loaded` stays false until the document has been delivered, even for a path that load
        // accepted. For a refused one it is false afterwards as well.
        EXPECT_FALSE(s.engine->toBool(s.engine->getMember(doc, "loaded"))) << url;
        s.engine->runIntervals();
        EXPECT_EQ(s.engine->toBool(s.engine->getMember(doc, "loaded")), ok) << url;
    }
    const Value request = s.engine->construct(klass, {Value("<ask/>")});
    const Value answer = s.engine->construct(klass, {});
    listen(answer);
    // The answer goes into the second document and fires its onLoad; the one that sends is not the
    // one that receives.
    EXPECT_TRUE(s.engine->toBool(s.call(request, "sendAndLoad", {Value("menu.xml"), answer})));
    s.engine->runIntervals();
    EXPECT_EQ(member(answer, {"firstChild", "firstChild", "attributes", "label"}), "Start");
    EXPECT_EQ(heard, (std::vector<std::string>{"true menu", "false undefined", "false undefined", "true menu"}));

    // A movie that did not come from disk loads nothing.
    s.engine->loadBaseFolder.clear();
    // The same file loaded earlier, so the cleared folder is the only reason for it to be refused
    // now.
    const Value none = s.engine->construct(klass, {});
    EXPECT_FALSE(s.engine->toBool(s.call(none, "load", {Value("menu.xml")})));
}

} // namespace

// beginGradientFill on a square at (200, 100)-(300, 200), red to blue; the
// pixels show which of its arguments the player takes and which calls it refuses.
TEST(ScriptPlayer, GradientFillsTakeTheirMatrixSpreadAndFocus)
{
    // `tolerance` is the largest difference allowed in any one colour channel, because gradients
    // are stepped and pixel centres do not fall on exact ratios.
    struct Probe {
        int x, y;
        QRgb rgb;
        int tolerance;
    };
    // `fill` only begins the fill. The loop at the end draws the same square for every case and
    // then reads the probes.
    struct Case {
        const char* name;
        std::function<void(Scripted&, const Value&)> fill;
        std::vector<Probe> probes;
    };
    using Stops = std::vector<Value>;
    const Stops redToBlue{Value(0xFF0000), Value(0x0000FF)}, opaque{Value(100), Value(100)};
    // Mind the order: the ratios come first as a parameter but last in the result, which follows
    // beginGradientFill: colours, alphas, ratios.
    auto arrays = [](Scripted& s, Stops ratios, Stops colours, Stops alphas) {
        return std::vector<Value>{Value(s.engine->newArray(std::move(colours))),
            Value(s.engine->newArray(std::move(alphas))), Value(s.engine->newArray(std::move(ratios)))};
    };
    // a box matrix of the given left edge and width (and the height of the square)
    auto box = [](Scripted& s, double x, double w) {
        const Value m(s.engine->newObject());
        for (const auto& [k, v] : {std::pair<const char*, Value>{"matrixType", Value("box")}, {"x", Value(x)},
                 {"y", Value(100)}, {"w", Value(w)}, {"h", Value(100)}, {"r", Value(0)}})
            s.engine->setMember(m, k, v);
        return m;
    };
    // Builds the fill step of a case. Empty colours or alphas mean red to blue and opaque, and
    // `more` is what follows the matrix: spread, interpolation, focal point. Five arguments
    // precede it, so three more reach the limit of eight and four exceed it.
    auto gradient = [arrays, box, redToBlue, opaque](const char* type, double x, double w, Stops more = {},
                        Stops ratios = {Value(0), Value(255)}, Stops colours = {}, Stops alphas = {}) {
        // Everything is captured by value because this function runs after `gradient` has
        // returned. The arrays and the matrix are made here, not earlier, since they must belong
        // to the engine of the case being run.
        return [=](Scripted& s, const Value& d) {
            std::vector<Value> args{Value(type)};
            for (const Value& v :
                arrays(s, ratios, colours.empty() ? redToBlue : colours, alphas.empty() ? opaque : alphas))
                args.push_back(v);
            args.push_back(box(s, x, w));
            args.insert(args.end(), more.begin(), more.end());
            s.call(d, "beginGradientFill", args);
        };
    };
    constexpr QRgb kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
    // The narrow boxes end at x = 250, so x = 296 is 1.92 widths in: reflect mirrors that to 0.08,
    // near red, and repeat starts over at 0.92, near blue. The radial gradient has its centre at
    // 250 and a radius of 50, so x = 290 is at 0.8: red 51 and blue 204, or 0x3300CC.
    const std::vector<Case> cases{
        {"a flash.geom.Matrix places the gradient square by a, b, c, d, tx and ty",
            [arrays, redToBlue, opaque](Scripted& s, const Value& d) {
                const Value m(s.engine->newObject());
                // A gradient is defined on a square of 1638.4 pixels centred on the origin.
                // Scaling by 100 / 1638.4 makes it 100 pixels wide, and moving it to (250, 150)
                // lays it exactly over the square drawn.
                for (const auto& [k, v] : {std::pair{"a", 100 / 1638.4}, {"b", 0.0}, {"c", 0.0}, {"d", 100 / 1638.4},
                         {"tx", 250.0}, {"ty", 150.0}})
                    s.engine->setMember(m, k, Value(v));
                std::vector<Value> args{Value("linear")};
                for (const Value& v : arrays(s, {Value(0), Value(255)}, redToBlue, opaque))
                    args.push_back(v);
                args.push_back(m);
                s.call(d, "beginGradientFill", args);
            },
            {{202, 150, kRed, 16}, {298, 150, kBlue, 16}, {250, 150, 0x800080, 16}}},
        {"pad keeps the last colour past the box", gradient("linear", 200, 50, {Value("pad")}),
            {{203, 150, kRed, 24}, {295, 150, kBlue, 0}}},
        {"reflect mirrors the gradient past the box", gradient("linear", 200, 50, {Value("reflect")}),
            {{203, 150, kRed, 24}, {247, 150, kBlue, 24}, {296, 150, kRed, 24}}},
        {"repeat starts it again past the box", gradient("linear", 200, 50, {Value("repeat")}),
            {{203, 150, kRed, 24}, {253, 150, kRed, 24}, {296, 150, kBlue, 24}}},
        {"linearRGB blends in linear light", gradient("linear", 200, 100, {Value("pad"), Value("linearRGB")}),
            {{250, 150, 0xBC00BC, 12}}},
        // each entry of the table is its own step of linear light, near black too
        {"linearRGB rises steeply out of black",
            gradient("linear", 200, 100, {Value("pad"), Value("linearRGB")}, {Value(0), Value(255)},
                {Value(0x000000), Value(0xFF0000)}),
            {{204, 150, 0x3B0000, 8}}},
        // a translucent stop goes to linear light premultiplied, its alpha
        // divided back out, in whole steps of linear light
        {"linearRGB takes a translucent stop premultiplied",
            gradient("linear", 200, 50, {Value("pad"), Value("linearRGB")}, {Value(0), Value(255)}, redToBlue,
                {Value(100), Value(55)}),
            {{295, 150, 0x7373D7, 4}}},
        // halfway the colour is already nearer the more transparent stop's:
        // each stop weighs by the inverse of its alpha
        {"linearRGB blends translucent stops straight, weighed by their alphas",
            gradient("linear", 200, 100, {Value("pad"), Value("linearRGB")}, {Value(0), Value(255)}, redToBlue,
                {Value(100), Value(55)}),
            {{250, 150, 0xB53AAF, 6}}},
        {"a radial gradient without focus is red only in the middle", gradient("radial", 200, 100),
            {{250, 150, kRed, 16}, {290, 150, 0x3300CC, 24}}},
        {"the focal point moves the centre colour towards the edge",
            gradient("radial", 200, 100, {Value("pad"), Value("RGB"), Value(0.9)}), {{290, 150, kRed, 48}}},
        {"a type other than linear or radial draws nothing", gradient("LINEAR", 200, 100), {{250, 150, kWhite, 0}}},
        {"a ratio of 256 draws nothing", gradient("linear", 200, 100, {}, {Value(0), Value(256)}),
            {{250, 150, kWhite, 0}}},
        {"arrays of unequal lengths draw nothing", gradient("linear", 200, 100, {}, {Value(0)}),
            {{250, 150, kWhite, 0}}},
        {"more than eight arguments draw nothing",
            gradient("linear", 200, 100, {Value("pad"), Value("RGB"), Value(0), Value(1)}), {{250, 150, kWhite, 0}}},
        {"an undefined type ends the fill begun before",
            [](Scripted& s, const Value& d) {
                // The solid fill comes first so that the two cases can be told apart: the
                // undefined type ends it and leaves white, whereas null in the next case leaves it
                // red.
                s.call(d, "beginFill", {Value(0xFF0000)});
                s.call(d, "beginGradientFill", {Value(), Value(1), Value(2), Value(3), Value(4)});
            },
            {{250, 150, kWhite, 0}}},
        {"null as the type changes nothing",
            [](Scripted& s, const Value& d) {
                s.call(d, "beginFill", {Value(0xFF0000)});
                s.call(d, "beginGradientFill", {Value::null(), Value(1), Value(2), Value(3), Value(4)});
            },
            {{250, 150, kRed, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s(boxesMovie());
        const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
        c.fill(s, d);
        s.call(d, "moveTo", {Value(200), Value(100)});
        for (const auto& [x, y] : {std::pair{300, 100}, {300, 200}, {200, 200}, {200, 100}})
            s.call(d, "lineTo", {Value(x), Value(y)});
        s.call(d, "endFill");
        for (const Probe& p : c.probes) {
            const QRgb got = s.pixel(p.x, p.y);
            // The largest of the three channel differences counts, so one wrong channel cannot be
            // hidden by two right ones.
            const int diff = std::max({std::abs(qRed(got) - qRed(p.rgb)), std::abs(qGreen(got) - qGreen(p.rgb)),
                std::abs(qBlue(got) - qBlue(p.rgb))});
            EXPECT_LE(diff, p.tolerance) << "at (" << p.x << ", " << p.y << "): got " << std::hex << got;
        }
    }
}

// endFill closes the outline begun by the last moveTo with a line in the
// current style; a fill left open shows closed the same way.
TEST(ScriptPlayer, AFillClosesWithALineToWhereItsOutlineBegan)
{
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "endFill" : "left open");
        Scripted s(boxesMovie());
        const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
        // The fill begins before the moveTo, while the pen is still at (0, 0). A closing line that
        // ran to this point instead of the outline's start would show.
        s.call(d, "beginFill", {Value(0x00FF00)});
        s.call(d, "lineStyle", {Value(4), Value(0x000000)});
        s.call(d, "moveTo", {Value(300), Value(100)});
        s.call(d, "lineTo", {Value(400), Value(300)});
        s.call(d, "lineTo", {Value(200), Value(300)});
        if (ended)
            s.call(d, "endFill");
        EXPECT_EQ(s.pixel(300, 250), 0x00FF00u);
        EXPECT_EQ(s.pixel(250, 200), 0x000000u) << "the closing line, (200, 300) to (300, 100)";
        // This is the middle of the line from (200, 300) to (0, 0), where a line back to the
        // fill's beginning would pass.
        EXPECT_EQ(s.pixel(100, 150), 0xFFFFFFu) << "nothing runs back to where the fill began";
    }
}

// _root draws as any clip does, under everything it holds.
TEST(ScriptPlayer, TheRootsDrawingShowsUnderItsChildren)
{
    Scripted s(boxesMovie());
    const Value root = s.clip("_root");
    // The root's square covers the box completely, so the pixel at (50, 40) shows which of the two
    // is drawn on top.
    s.call(root, "beginFill", {Value(0x00FF00)});
    s.call(root, "moveTo", {Value(0), Value(0)});
    for (const auto& [x, y] : {std::pair{200, 0}, {200, 200}, {0, 200}, {0, 0}})
        s.call(root, "lineTo", {Value(x), Value(y)});
    s.call(root, "endFill");
    EXPECT_EQ(s.pixel(150, 150), 0x00FF00u);
    EXPECT_EQ(s.pixel(50, 40), 0xFF0000u) << "the box stays above";
    EXPECT_EQ(s.pixel(250, 250), 0xFFFFFFu);
}

// A focal point ratio is kept as a shape keeps it, in 256ths toward zero, at most 1 either way.
TEST(ScriptPlayer, AGradientsFocalPointIsKeptIn256ths)
{
    // 0.96 * 256 is 245.76, kept as 245; the negative one becomes -245 and not -246, since the
    // fraction is dropped toward zero. For the same reason 0.001, which is 0.256 of a step,
    // becomes 0. Values beyond 1 are held there.
    const std::vector<std::pair<double, double>> cases = {
        {0.96, 245.0 / 256}, {-0.96, -245.0 / 256}, {0.5, 0.5}, {1.5, 1.0}, {-3, -1.0}, {0.001, 0.0}};
    for (const auto& [given, kept] : cases) {
        SCOPED_TRACE(given);
        Scripted s(boxesMovie());
        const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
        const Value m(s.engine->newObject());
        s.engine->setMember(m, "matrixType", Value("box"));
        // Beginning the fill is enough: the style is stored with the drawing even though no
        // outline follows.
        s.call(d, "beginGradientFill",
            {Value("radial"), Value(s.engine->newArray({Value(0), Value(0xFF0000)})),
                Value(s.engine->newArray({Value(100), Value(100)})), Value(s.engine->newArray({Value(0), Value(255)})),
                m, Value("pad"), Value("RGB"), Value(given)});
        const flash::ClipDrawing* drawing = s.engine->resolvePath("d", nullptr)->drawing();
        ASSERT_NE(drawing, nullptr);
        // Both lists are checked before the first element is read, so a fill that was refused
        // fails the test instead of reading past the end.
        ASSERT_FALSE(drawing->geometry.layers.empty());
        ASSERT_FALSE(drawing->geometry.layers[0].styles.fills.empty());
        EXPECT_DOUBLE_EQ(drawing->geometry.layers[0].styles.fills[0].gradient.focal, kept);
    }
}

// lineStyle's ends and scaling: a line 10 pixels wide from (100, 100) to (200, 100).
TEST(ScriptPlayer, LineStylesTakeTheirEndsAndScaling)
{
    struct Case {
        const char* name;
        std::vector<Value> more; // after thickness, colour and alpha
        double xscale;
        QRgb past;   // at (203, 100), beyond the end
        QRgb corner; // at (203, 104), by the end's corner (a round end stretches with the line)
        QRgb off;    // at (150, 110): inside the line only when it scales with the clip's height
    };
    const QRgb blue = 0x0000FF, white = 0xFFFFFF;
    // The line ends at x = 200 and its half width is 5. Round and square ends reach past x = 203,
    // but (203, 104) is in the square end's corner and outside the round one. Scaled to 300
    // percent, the line spans y = 85 to 115, so (150, 110) is inside it; a line that keeps its
    // width stops at 105.
    const std::vector<Case> cases = {
        {"round ends by default", {}, 100, blue, white, white},
        {"no ends", {Value(false), Value("normal"), Value("none")}, 100, white, white, white},
        {"square ends", {Value(false), Value("normal"), Value("square")}, 100, blue, blue, white},
        {"a line that scales grows with the clip", {Value(false), Value("normal")}, 300, blue, blue, blue},
        {"noScale none keeps its width", {Value(false), Value("none")}, 300, blue, white, white},
        {"vertical scales with the height only", {Value(false), Value("vertical")}, 300, blue, blue, blue},
        {"horizontal scales with the width only", {Value(false), Value("horizontal")}, 300, blue, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s(boxesMovie());
        const Value d = s.call(s.clip("_root"), "createEmptyMovieClip", {Value("d"), Value(5)});
        // scaled about the line's own height: _y moves it back so it stays at y = 100
        s.engine->setMember(d, "_yscale", Value(c.xscale));
        // At 300 percent the line's own y of 100 would land on 300, so _y becomes 100 - 300 = -200
        // to bring it back. At 100 percent the offset is 0. The `xscale` of a case goes to _yscale
        // above; the clip's width is never scaled.
        s.engine->setMember(d, "_y", Value(100 - 100 * c.xscale / 100));
        std::vector<Value> args{Value(10), Value(0x0000FF), Value(100)};
        // An empty `more` leaves a call of three arguments, which is how the first case gets the
        // default ends.
        args.insert(args.end(), c.more.begin(), c.more.end());
        s.call(d, "lineStyle", args);
        s.call(d, "moveTo", {Value(100), Value(100)});
        s.call(d, "lineTo", {Value(200), Value(100)});
        EXPECT_EQ(s.pixel(203, 100), c.past);
        EXPECT_EQ(s.pixel(203, 104), c.corner);
        EXPECT_EQ(s.pixel(150, 110), c.off);
    }
}
