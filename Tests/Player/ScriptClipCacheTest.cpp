// cacheAsBitmap, scrollRect and opaqueBackground set by scripts, as the
// renderer shows them: a cached clip lands on whole pixels, a window moves and
// cuts what a clip shows, a background fills a clip's bounds.

#include "Tests/Player/ScriptGraphicsSupport.h"

namespace {

using namespace graphicstest;

constexpr QRgb kWhite = 0xffffffff, kRed = 0xffff0000, kGreen = 0xff00ff00;

QImage smoothFrame(flash::Stage& stage)
{
    QImage img(550, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    flash::RenderOptions o;
    o.antialias = true;
    stage.render(p, QRectF(0, 0, 550, 400), o);
    p.end();
    return img;
}

// "box" is a 40 x 40 red square at (50, 50); its _x moves it by a fraction.
TEST(ScriptClipCache, ACachedClipLandsOnTheNearestWholePixel)
{
    struct Case {
        const char* name;
        double x;
        bool cached;
        QRgb at49, at50, at89, at90;
    };
    const Case cases[] = {
        {"cached, rounded down", 50.3, true, kWhite, kRed, kRed, kWhite},
        {"cached, rounded up", 50.7, true, kWhite, kWhite, kRed, kRed},
        {"cached, half rounds up", 49.5, true, kWhite, kRed, kRed, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V8Movie m(boxesV8());
        m.set(m.clip("box"), "_x", Value(c.x));
        m.set(m.clip("box"), "cacheAsBitmap", Value(c.cached));
        EXPECT_EQ(m.e().toBool(m.get(m.clip("box"), "cacheAsBitmap")), c.cached);
        const QImage img = smoothFrame(*m.stage);
        EXPECT_EQ(img.pixel(49, 70), c.at49);
        EXPECT_EQ(img.pixel(50, 70), c.at50);
        EXPECT_EQ(img.pixel(89, 70), c.at89);
        EXPECT_EQ(img.pixel(90, 70), c.at90);
    }
    // Drawn in place, the same fraction shares its edge pixels.
    V8Movie plain(boxesV8());
    plain.set(plain.clip("box"), "_x", Value(50.3));
    const QImage img = smoothFrame(*plain.stage);
    EXPECT_NE(img.pixel(50, 70), kRed);
    EXPECT_NE(img.pixel(50, 70), kWhite);
}

// The scales and rotation a script set read back as set, and a second mirror
// on the same axis leaves the clip as the first made it.
TEST(ScriptClipCache, ScalesAndRotationReadBackAsSetWhileTheMatrixHoldsThem)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> sets;
        double xscale, yscale, rotation;
        bool mirrored; // "box" (50..90) shows at 10..50
    };
    const Case cases[] = {
        {"mirrored once", {{"_xscale", -100}}, -100, 100, 0, true},
        {"mirrored twice on the same axis", {{"_xscale", -100}, {"_xscale", -100}}, -100, 100, 0, true},
        {"moved after the mirror", {{"_xscale", -100}, {"_x", 60}}, -100, 100, 0, true},
        {"mirrored back", {{"_xscale", -100}, {"_xscale", 100}}, 100, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V8Movie m(boxesV8());
        for (const auto& [name, v] : c.sets)
            m.set(m.clip("box"), name, Value(v));
        EXPECT_EQ(m.num(m.clip("box"), "_xscale"), c.xscale);
        EXPECT_EQ(m.num(m.clip("box"), "_yscale"), c.yscale);
        EXPECT_EQ(m.num(m.clip("box"), "_rotation"), c.rotation);
        const QImage img = m.frame();
        EXPECT_EQ(img.pixel(35, 70), c.mirrored ? kRed : kWhite);
        EXPECT_EQ(img.pixel(75, 70), c.mirrored ? kWhite : kRed);
    }
    // Turned after the mirror, the clip keeps the mirror on the axis it was set on.
    V8Movie m(boxesV8());
    m.set(m.clip("box"), "_xscale", Value(-100));
    m.set(m.clip("box"), "_rotation", Value(90));
    EXPECT_EQ(m.num(m.clip("box"), "_rotation"), 90);
    EXPECT_EQ(m.num(m.clip("box"), "_xscale"), -100);
}

TEST(ScriptClipCache, AScrollRectMovesAndCutsWhatTheClipShows)
{
    struct Case {
        const char* name;
        double x, y, w, h;
        std::vector<std::pair<QPoint, QRgb>> probes;
    };
    const Case cases[] = {
        // the window starts before the content: the square moves right and down
        {"content moved", -10, -10, 40, 40,
            {{{55, 55}, kWhite}, {{65, 65}, kRed}, {{85, 85}, kRed}, {{95, 95}, kWhite}}},
        // a small window inside the content: cut to its size at the clip's origin
        {"content cut", 10, 5, 20, 20, {{{55, 55}, kRed}, {{69, 69}, kRed}, {{75, 60}, kWhite}, {{60, 75}, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V8Movie m(boxesV8());
        const Value window = m.make("geom", "Rectangle", {Value(c.x), Value(c.y), Value(c.w), Value(c.h)});
        m.set(m.clip("box"), "scrollRect", window);
        const Value back = m.get(m.clip("box"), "scrollRect");
        EXPECT_EQ(m.num(back, "x"), c.x);
        EXPECT_EQ(m.num(back, "height"), c.h);
        EXPECT_EQ(m.num(m.clip("box"), "_width"), c.w);
        const QImage img = m.frame();
        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(img.pixel(at), colour) << at.x() << "," << at.y();
    }
    // Anything but an object takes the window away.
    V8Movie m(boxesV8());
    m.set(m.clip("box"), "scrollRect", m.make("geom", "Rectangle", {Value(10), Value(10), Value(5), Value(5)}));
    m.set(m.clip("box"), "scrollRect", Value());
    EXPECT_TRUE(m.get(m.clip("box"), "scrollRect").isUndefined());
    EXPECT_EQ(m.frame().pixel(85, 85), kRed);
}

TEST(ScriptClipCache, AMasksWindowMovesItsShapeWithoutCuttingIt)
{
    // "box" over "plain" (both 40 x 40 at 200, 50) masks it through a window
    // smaller than itself that starts 10 pixels before its content.
    V8Movie m(boxesV8());
    m.set(m.clip("box"), "_x", Value(200));
    m.set(m.clip("box"), "scrollRect", m.make("geom", "Rectangle", {Value(-10), Value(-10), Value(5), Value(5)}));
    m.call(m.clip("plain"), "setMask", {m.clip("box")});
    const QImage img = m.frame();
    EXPECT_EQ(img.pixel(205, 55), kWhite);
    EXPECT_EQ(img.pixel(235, 85), kRed);
}

TEST(ScriptClipCache, AnOpaqueBackgroundFillsTheClipsBounds)
{
    // An L drawn in "holder" (at 300, 200): the corner it leaves is within
    // the clip's bounds and shows the background.
    V8Movie m(boxesV8());
    const Value holder = m.clip("holder");
    m.call(holder, "beginFill", {Value(0xff0000)});
    const int corners[][2] = {{40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}};
    for (const auto& [x, y] : corners)
        m.call(holder, "lineTo", {Value(x), Value(y)});
    m.call(holder, "endFill");
    EXPECT_TRUE(m.get(holder, "opaqueBackground").isUndefined());
    EXPECT_EQ(m.frame().pixel(320, 220), kWhite);
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "in place");
        m.set(holder, "cacheAsBitmap", Value(cached));
        m.set(holder, "opaqueBackground", Value(0x00ff00));
        EXPECT_EQ(m.num(holder, "opaqueBackground"), 0x00ff00);
        const QImage img = m.frame();
        EXPECT_EQ(img.pixel(320, 220), kGreen);
        EXPECT_EQ(img.pixel(305, 205), kRed);
        EXPECT_EQ(img.pixel(345, 220), kWhite);
        m.set(holder, "opaqueBackground", Value::null());
        EXPECT_EQ(m.frame().pixel(320, 220), kWhite);
    }
}

} // namespace
