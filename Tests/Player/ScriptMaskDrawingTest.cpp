// setMask's argument rules and the outline an open drawn fill gets: what a
// script masks and draws, as the renderer shows it.

#include "Tests/Player/ScriptGraphicsSupport.h"

namespace {

using namespace graphicstest;

constexpr QRgb kWhite = 0xffffffff, kRed = 0xffff0000, kBlack = 0xff000000;

// "plain" (40 x 40 red at 200, 50) and "box" moved over its right half: while
// box masks plain, plain's left edge is cut away and box is not drawn.
bool plainMasked(V8Movie& m)
{
    return m.frame().pixel(205, 55) == kWhite;
}

TEST(ScriptMaskDrawing, SetMaskTakesClipsPathsAndVariablesAndKeepsItsMaskOnFailure)
{
    struct Case {
        const char* name;
        std::function<Value(V8Movie&)> arg; // none: called without one
        const char* answer;
        bool maskedAfter;
    };
    const Case cases[] = {
        {"a clip", [](V8Movie& m) { return m.clip("box"); }, "true", true},
        {"a path from the parent", [](V8Movie&) { return Value("box"); }, "true", true},
        {"an absolute path", [](V8Movie&) { return Value("_level0:box"); }, "true", true},
        {"a variable of the parent holding the clip",
            [](V8Movie& m) {
                m.set(m.clip("_root"), "77", m.clip("box"));
                return Value(77);
            },
            "true", true},
        {"no such clip: the mask stays", [](V8Movie&) { return Value("nothing"); }, "false", true},
        {"an object that is no clip: the mask stays",
            [](V8Movie& m) { return m.object(std::vector<std::pair<const char*, Value>>{}); }, "false", true},
        {"no argument: the mask stays", nullptr, "undefined", true},
        {"null ends it", [](V8Movie&) { return Value::null(); }, "true", false},
        {"undefined ends it", [](V8Movie&) { return Value(); }, "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V8Movie m(boxesV8());
        m.set(m.clip("box"), "_x", Value(220));
        EXPECT_FALSE(plainMasked(m));
        // masked first by a clip, then asked again with the case's argument
        EXPECT_EQ(m.e().toString(m.call(m.clip("plain"), "setMask", {m.clip("box")})), "true");
        ASSERT_TRUE(plainMasked(m));
        std::vector<Value> args;
        if (c.arg)
            args.push_back(c.arg(m));
        EXPECT_EQ(m.e().toString(m.call(m.clip("plain"), "setMask", args)), c.answer);
        EXPECT_EQ(plainMasked(m), c.maskedAfter);
    }
}

TEST(ScriptMaskDrawing, AFillMovedAwayFromWhereItBeganClosesAtTheMoveAndStrokesTheClosingEdge)
{
    // beginFill at the pen's start (0, 0), then a square from (10, 10) left
    // open: endFill closes it to (10, 10), not to the origin, with the line.
    V8Movie m(boxesV8());
    const Value holder = m.clip("holder"); // at (300, 200)
    m.call(holder, "beginFill", {Value(0xff0000)});
    m.call(holder, "lineStyle", {Value(2), Value(0)});
    m.call(holder, "moveTo", {Value(10), Value(10)});
    const int corners[][2] = {{50, 10}, {50, 50}, {10, 50}};
    for (const auto& [x, y] : corners)
        m.call(holder, "lineTo", {Value(x), Value(y)});
    m.call(holder, "endFill");
    const QImage img = m.frame();
    EXPECT_EQ(img.pixel(303, 208), kWhite); // nothing filled back to the origin
    EXPECT_EQ(img.pixel(330, 230), kRed);
    EXPECT_EQ(img.pixel(310, 230), kBlack); // the closing edge's line
    EXPECT_EQ(img.pixel(330, 210), kBlack);
}

TEST(ScriptMaskDrawing, ThickLinesFollowTheDrawingAndTheClipAsTheyChange)
{
    // A line 8 pixels wide from (10, 20) to (50, 20) in "holder" at (300, 200),
    // painted between changes: each picture shows the line as it is now.
    V8Movie m(boxesV8());
    const Value holder = m.clip("holder");
    m.call(holder, "lineStyle", {Value(8), Value(0)});
    m.call(holder, "moveTo", {Value(10), Value(20)});
    m.call(holder, "lineTo", {Value(50), Value(20)});
    QImage img = m.frame();
    EXPECT_EQ(img.pixel(330, 220), kBlack);
    EXPECT_EQ(img.pixel(330, 250), kWhite);
    // drawn on: the new segment shows
    m.call(holder, "lineTo", {Value(50), Value(60)});
    img = m.frame();
    EXPECT_EQ(img.pixel(350, 250), kBlack);
    // turned a quarter about the clip's origin: (x, y) shows at (300 - y, 200 + x)
    m.set(holder, "_rotation", Value(90));
    img = m.frame();
    EXPECT_EQ(img.pixel(280, 230), kBlack);
    EXPECT_EQ(img.pixel(330, 220), kWhite);
    // scaled up: wider as well as longer
    m.set(holder, "_rotation", Value(0));
    m.set(holder, "_xscale", Value(200));
    m.set(holder, "_yscale", Value(200));
    img = m.frame();
    EXPECT_EQ(img.pixel(360, 246), kBlack); // (30, 20) doubled, 6 pixels off the line's middle
    // cleared and drawn again elsewhere: nothing of the old line is left
    m.call(holder, "clear");
    m.call(holder, "lineStyle", {Value(8), Value(0)});
    m.call(holder, "moveTo", {Value(10), Value(40)});
    m.call(holder, "lineTo", {Value(50), Value(40)});
    img = m.frame();
    EXPECT_EQ(img.pixel(360, 240), kWhite);
    EXPECT_EQ(img.pixel(360, 280), kBlack);
}

} // namespace
