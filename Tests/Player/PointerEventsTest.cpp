// What a button hears from the pointer through the core's input calls:
// roll over and out, press and release, drags out of it and back over it,
// a release outside, and the events of an instance gone from the stage;
// and where a clip reads the pointer.

#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <array>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

using Lines = std::vector<std::string>;

// A 40x40 pixel button at (20, 20) tracing each transition's name; frame 2
// takes it off the stage when `removeOnFrame2`, or first places it when
// `placeOnFrame2`. The movie stops on frame 1 unless `playOn`.
std::shared_ptr<const flash::Movie> buttonMovie(bool removeOnFrame2, bool placeOnFrame2 = false, bool playOn = false)
{
    // The movie is built as version 6 bytes and then parsed like a real file, so the tests go
    // through the parser as well as the player.
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    // Shape coordinates are twips, 20 to a pixel: 400..1200 is 20..60 pixels on both axes, which
    // puts kIn inside the button and kOut outside it.
    b.defineShape(1, swf::Shape::rectangle({400, 1200, 400, 1200}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord look;
    look.character = 1;
    std::vector<swf::ButtonAction> actions;
    // Two masks join two transitions: 0x0110 is 0x0100 | 0x0010 and 0x00A0 is 0x0080 | 0x0020. So
    // "dragOut" and "dragOver" are traced whichever of their two transitions fired, and a test
    // can't tell from the line which one it was.
    const std::pair<std::uint16_t, const char*> conditions[] = {{0x0001, "rollOver"}, {0x0002, "rollOut"},
        {0x0004, "press"}, {0x0008, "release"}, {0x0110, "dragOut"}, {0x00A0, "dragOver"}, {0x0040, "releaseOutside"}};
    for (const auto& [bits, name] : conditions) {
        swf::ButtonAction a;
        a.conditions = bits;
        a.actions.push(name).trace();
        actions.push_back(a);
    }
    b.defineButton2(2, {look}, actions);
    if (!placeOnFrame2)
        b.placeObject2(swf::Place::of(2, 1));
    // With the stop, a test has to call gotoFrame to reach frame 2; without it the second
    // advanceFrame gets there by itself.
    if (!playOn)
        b.doAction(swf::Actions().stop());
    b.showFrame();
    if (removeOnFrame2)
        b.removeObject2(1);
    if (placeOnFrame2)
        b.placeObject2(swf::Place::of(2, 1));
    // Frame 2 stops whatever the flags are, so further advances can't loop back to frame 1 and
    // place or remove the button again.
    b.doAction(swf::Actions().stop()).showFrame();
    auto movie = flash::Movie::parse(b.bytes());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so can't
    // be used in a function that returns one.
    EXPECT_TRUE(movie);
    return movie;
}

// One call on the core. NextFrame makes no use of `at`, so the cases give it an empty point.
struct Step {
    enum Kind { Move, Down, Up, NextFrame } kind;
    QPointF at;
};

// Chosen for the button spanning 20..60 pixels: 40 is its centre and 90 is clear of it on both
// axes.
constexpr QPointF kIn(40, 40), kOut(90, 90);

// Each case drives a fresh core through its steps and compares the whole trace, so an event that
// is missing, extra or out of order fails the case.
TEST(PointerEvents, ButtonTransitions)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines expected;
        // Last and defaulted, so that only the cases about a removed button need to give it.
        bool removeOnFrame2 = false;
    };
    // Where the button is pressed before being dragged out, it goes on hearing the pointer: the
    // release at kOut is its releaseOutside. Where the press was at kOut, the button hears neither
    // a rollOver nor a press, just the dragOver as the held pointer comes in.
    const std::vector<Case> cases = {
        {"over and out", {{Step::Move, kIn}, {Step::Move, kOut}}, {"rollOver", "rollOut"}},
        {"click", {{Step::Move, kIn}, {Step::Down, kIn}, {Step::Up, kIn}}, {"rollOver", "press", "release"}},
        {"drag out and back",
            {{Step::Move, kIn}, {Step::Down, kIn}, {Step::Move, kOut}, {Step::Move, kIn}, {Step::Up, kIn}},
            {"rollOver", "press", "dragOut", "dragOver", "release"}},
        {"release outside", {{Step::Move, kIn}, {Step::Down, kIn}, {Step::Move, kOut}, {Step::Up, kOut}},
            {"rollOver", "press", "dragOut", "releaseOutside"}},
        {"pressed elsewhere, dragged over", {{Step::Move, kOut}, {Step::Down, kOut}, {Step::Move, kIn}}, {"dragOver"}},
        {"a removed button still hears the pointer leave",
            {{Step::Move, kIn}, {Step::NextFrame, {}}, {Step::Move, kOut}}, {"rollOver", "rollOut"}, true},
        {"a removed button still hears its release",
            {{Step::Move, kIn}, {Step::Down, kIn}, {Step::NextFrame, {}}, {Step::Up, kIn}},
            {"rollOver", "press", "release"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash::PlayerCore core(buttonMovie(c.removeOnFrame2));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        // The first advance shows frame 1, which places the button; before it there would be
        // nothing for the pointer to meet.
        core.advanceFrame();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Move: core.mouseMove(s.at); break;
            case Step::Down: core.mouseDown(s.at); break;
            case Step::Up: core.mouseUp(s.at); break;
            // Frames count from 0 here, so 1 is frame 2, the one that removes the button.
            // advanceFrame would not do, as the movie has stopped on frame 1.
            case Step::NextFrame: core.gotoFrame(1); break;
            }
        }
        EXPECT_EQ(lines, c.expected);
    }
}

// No pointer call follows the change of frame, so a rollOver in the trace has to come from
// advanceFrame looking again at what lies under the resting pointer.
TEST(PointerEvents, AFrameMovingAButtonToOrFromTheRestingPointerIsHeard)
{
    struct Case {
        const char* name;
        bool remove, place; // on frame 2
        // Runs while frame 1 is showing, when the button is not on the stage yet; it sets where
        // the pointer rests and whether it is held down.
        std::function<void(flash::PlayerCore&)> beforeFrame2;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"placed under the pointer", false, true, [](flash::PlayerCore& c) { c.mouseMove(kIn); }, {"rollOver"}},
        {"placed where the pointer left the player", false, true,
            [](flash::PlayerCore& c) {
                c.mouseMove(kIn);
                // The last position is still over the button's place, but a pointer that has left
                // the player must not roll anything over.
                c.mouseLeave();
            },
            {}},
        {"placed away from the pointer", false, true, [](flash::PlayerCore& c) { c.mouseMove(kOut); }, {}},
        {"placed under the pointer held down elsewhere", false, true,
            [](flash::PlayerCore& c) {
                c.mouseMove(kIn);
                // This press lands on empty stage. The button then appearing under the held
                // pointer hears neither rollOver nor dragOver, unlike a button the held pointer is
                // moved onto.
                c.mouseDown(kIn);
            },
            {}},
    };
    for (const Case& c : cases) {
        // `playOn` is true so that the second advanceFrame below enters frame 2.
        flash::PlayerCore core(buttonMovie(c.remove, c.place, true));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        c.beforeFrame2(core);
        core.advanceFrame();
        EXPECT_EQ(lines, c.expected) << c.name;
        // In these cases a rollOver is the one thing that can be traced, so an empty expectation
        // also means that the core must not report being over a button.
        EXPECT_EQ(core.overButton(), !c.expected.empty()) << c.name;
    }
}

// A button "b" whose press action traces "press"; the first frame gives it
// an onPress handler tracing "onPress".
std::shared_ptr<const flash::Movie> handledButtonMovie(int version)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle({400, 1200, 400, 1200}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord look;
    look.character = 1;
    swf::ButtonAction press;
    // 0x0004 is the press transition alone, so rolling onto the button traces nothing and the
    // expected lists hold just what the press runs.
    press.conditions = 0x0004;
    press.actions.push("press").trace();
    b.defineButton2(2, {look}, {press});
    swf::Place place = swf::Place::of(2, 1);
    // The frame script finds the instance by this name; without it there would be nothing to
    // attach the handler to.
    place.name = "b";
    b.placeObject2(place);
    // Builds b.onPress = function () { trace("onPress"); }. SetMember takes the object, the
    // member's name and the value in that order from the stack, and a function defined with an
    // empty name is left on the stack as the value.
    swf::Actions a;
    a.push("b")
        .op(GetVariable)
        .push("onPress")
        .defineFunction("", {}, swf::Actions().push("onPress").trace())
        .op(SetMember);
    b.doAction(a.stop()).showFrame();
    auto movie = flash::Movie::parse(b.bytes());
    EXPECT_TRUE(movie);
    return movie;
}

// The button's own press action runs first and the script's handler second. In version 5 the
// handler is not heard at all.
TEST(PointerEvents, ButtonHandlersFollowItsActionsFromVersionSix)
{
    // Versions 5 and 6 stand on either side of the change; 8 checks that it holds for a later
    // version too.
    const std::pair<int, Lines> cases[] = {{5, {"press"}}, {6, {"press", "onPress"}}, {8, {"press", "onPress"}}};
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(version);
        flash::PlayerCore core(handledButtonMovie(version));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        core.mouseMove(kIn);
        core.mouseDown(kIn);
        EXPECT_EQ(lines, expected);
    }
}

TEST(PointerEvents, OneKeyPressRunsOneButtonsKeyActions)
{
    // Two instances of one button and a second button, all knowing 'a'.
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord look;
    look.character = 1;
    for (const std::uint16_t id : std::array<std::uint16_t, 2>{2, 3}) {
        swf::ButtonAction key;
        // The key's code sits above the nine transition bits: 'a' is 97, and 97 << 9 is 0xC200.
        // The shift gives an int, hence the cast back to 16 bits.
        key.conditions = static_cast<std::uint16_t>('a' << 9);
        key.actions.push(id == 2 ? "first" : "second").trace();
        b.defineButton2(id, {look}, {key});
    }
    // Depths 1 and 2 hold the same button and depth 3 the other. Were every instance to hear the
    // key, the trace would be "first", "first", "second".
    b.placeObject2(swf::Place::of(2, 1));
    b.placeObject2(swf::Place::of(2, 2));
    b.placeObject2(swf::Place::of(3, 3));
    b.doAction(swf::Actions().stop()).showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    Lines lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    core.keyDown('A', U'a');
    core.keyUp('A', U'a');
    // A single line shows that the key stopped at the first taker, and that letting it go ran
    // nothing more.
    EXPECT_EQ(lines, Lines{"first"});
    // a key no button knows reaches none
    core.keyDown('B', U'b');
    EXPECT_EQ(lines.size(), 1u);
}

TEST(PointerEvents, DraggedClipIsNoLongerPlacedByItsTimeline)
{
    // The run without a drag is the control: it shows that the timeline does move this clip, so
    // the difference in the other run is due to the drag.
    for (const bool drag : {false, true}) {
        SCOPED_TRACE(drag);
        swf::SwfBuilder b(6);
        b.stage(400, 400);
        b.defineSprite(1, swf::Timeline().showFrame());
        swf::Place place = swf::Place::of(1, 1, swf::Matrix::translate(200, 200));
        place.name = "m";
        b.placeObject2(place);
        swf::Actions first;
        // Calls m.startDrag(true). The stack takes the arguments first, then their count, the
        // object and the method's name; the Pop drops the result the call leaves. The true locks
        // the clip's origin to the pointer.
        if (drag)
            first.pushBool(true).push(1.0).push("m").op(GetVariable).push("startDrag").op(CallMethod).op(Pop);
        b.doAction(first).showFrame();
        // the timeline moves it, while dragged and after the drag
        b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(4000, 4000)));
        b.doAction(swf::Actions().push("m").op(GetVariable).push("stopDrag").op(CallMethod).op(Pop)).showFrame();
        // This move comes once the drag is over: 6000 twips is 300 pixels, where the clip ends up
        // if it was never dragged.
        b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(6000, 6000)));
        b.doAction(swf::Actions().push("m").op(GetVariable).push("_x").op(GetMember).trace().stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        // The pointer is set before the first frame runs, so startDrag already finds it at x = 30.
        core.mouseMove({30, 40});
        for (int i = 0; i < 3; ++i)
            core.advanceFrame();
        // 30 is the pointer's x, kept although both later moves were met; 300 is the timeline's
        // last move.
        EXPECT_EQ(lines, Lines{drag ? "30" : "300"});
    }
}

// Button actions tracing `name` and the condition's word.
std::vector<swf::ButtonAction> tracing(
    const std::string& name, std::initializer_list<std::pair<std::uint16_t, const char*>> conditions)
{
    std::vector<swf::ButtonAction> actions;
    // `what` brings its own leading space, so "a" with " over" traces "a over".
    for (const auto& [bits, what] : conditions) {
        swf::ButtonAction act;
        act.conditions = bits;
        act.actions.push(name + what).trace();
        actions.push_back(act);
    }
    return actions;
}

TEST(PointerEvents, PressAtRestFindsWhatIsUnderThePointerNow)
{
    // Button "a" over button "b", both where the pointer rests; frame 2 hides "a".
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle({400, 1200, 400, 1200}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord look;
    look.character = 1;
    // "a" becomes character 2 and "b" character 3. The depths below decide which is on top, not
    // these ids.
    for (const char* name : {"a", "b"})
        b.defineButton2(
            name[0] == 'a' ? 2 : 3, {look}, tracing(name, {{0x0001, " over"}, {0x0002, " out"}, {0x0004, " press"}}));
    b.placeObject2(swf::Place::of(3, 1));
    swf::Place top = swf::Place::of(2, 2);
    top.name = "a";
    b.placeObject2(top);
    b.doAction(swf::Actions().stop()).showFrame();
    // Sets a._visible to false: the instance stays on the display list but no longer takes the
    // pointer.
    b.doAction(swf::Actions().push("a").op(GetVariable).push("_visible").pushBool(false).op(SetMember).stop())
        .showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    Lines lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    core.mouseMove(kIn);
    core.gotoFrame(1);
    // There is no mouseMove after the change of frame, so the press must not go to the button the
    // last move found.
    core.mouseDown(kIn);
    // The change of button is complete before the press is heard: "a" rolls out, "b" rolls over,
    // and then "b" alone gets the press.
    EXPECT_EQ(lines, (Lines{"a over", "a out", "b over", "b press"}));
}

TEST(PointerEvents, ButtonInsideAButtonTakesThePointerFirst)
{
    // Outer button: a hit area of 0..50 pixels showing a sprite that holds
    // an inner button over 20..40 pixels.
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    // In pixels, this shape is 20..40 and the next one 0..50, so the inner button lies wholly
    // within the outer one's hit area.
    b.defineShape(1, swf::Shape::rectangle({400, 800, 400, 800}, swf::Fill::solid(0xFF00FF00)));
    b.defineShape(2, swf::Shape::rectangle({0, 1000, 0, 1000}, swf::Fill::solid(0xFFFF0000)));
    auto press = [](const char* line) {
        swf::ButtonAction a;
        a.conditions = 0x0004;
        a.actions.push(line).trace();
        return a;
    };
    swf::ButtonRecord innerLook;
    innerLook.character = 1;
    b.defineButton2(3, {innerLook}, {press("inner")});
    b.defineSprite(4, swf::Timeline().placeObject2(swf::Place::of(3, 1)).showFrame());
    swf::ButtonRecord shows, hit;
    // 0x07 is the up, over and down states together; 0x08 below is the hit area, which takes the
    // pointer but is not drawn.
    shows.states = 0x07;
    shows.character = 4;
    hit.states = 0x08;
    hit.character = 2;
    hit.depth = 2;
    b.defineButton2(5, {shows, hit}, {press("outer")});
    b.placeObject2(swf::Place::of(5, 1));
    b.doAction(swf::Actions().stop()).showFrame();
    // (30, 30) lies in both buttons and (45, 45) in the outer one's hit area alone.
    const std::pair<QPointF, const char*> cases[] = {{{30, 30}, "inner"}, {{45, 45}, "outer"}};
    for (const auto& [at, expected] : cases) {
        SCOPED_TRACE(expected);
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        // The press comes with no move before it, so it has to find its own target. One line is
        // expected each time: a press the inner button takes is not passed on to the outer one.
        core.mouseDown(at);
        EXPECT_EQ(lines, Lines{expected});
    }
}

// Reading _root.b gives the timeline that holds the button in version 5, traced as _level0, and
// the button itself from version 6, traced as _level0.b.
TEST(PointerEvents, ButtonNameLeadsToItsTimelineBeforeVersionSix)
{
    const std::pair<int, const char*> cases[] = {{5, "_level0"}, {6, "_level0.b"}};
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(version);
        swf::SwfBuilder b(static_cast<std::uint8_t>(version));
        b.stage(100, 100);
        b.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF0000FF)));
        swf::ButtonRecord look;
        look.character = 1;
        b.defineButton2(2, {look}, {});
        swf::Place place = swf::Place::of(2, 1);
        place.name = "b";
        b.placeObject2(place);
        b.doAction(swf::Actions().push("_root").op(GetVariable).push("b").op(GetMember).trace().stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        EXPECT_EQ(lines, Lines{expected});
    }
}

TEST(PointerEvents, FocusAndPointerShareTheButtonShownOver)
{
    // Buttons A and B side by side, tracing their rolls.
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    // The shape is 20 pixels square. Moved by 200 and by 1000 twips, A covers 10..30 and B 50..70
    // pixels across, both 10..30 down, so the points near (90, 90) are off both.
    b.defineShape(1, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord look;
    look.character = 1;
    for (const char* name : {"A", "B"})
        b.defineButton2(name[0] == 'A' ? 2 : 3, {look}, tracing(name, {{0x0001, " over"}, {0x0002, " out"}}));
    b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(200, 200)));
    b.placeObject2(swf::Place::of(3, 2, swf::Matrix::translate(1000, 200)));
    b.doAction(swf::Actions().stop()).showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    Lines lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    core.mouseMove({90, 90});
    core.keyDown(9, U'\t');   // A takes the focus and shows over
    core.mouseMove({90, 90}); // the pointer did not move: A stays over
    core.mouseMove({91, 90}); // it moved: A rolls out
    core.keyDown(9, U'\t');   // B: A was out already
    core.mouseMove({91, 91});
    // (15, 15) is inside A, which rolls over again although the focus went from it to B.
    core.mouseMove({15, 15}); // onto A
    // Step by step: the first tab gives "A over", the repeated move nothing, the move to (91, 90)
    // "A out", the second tab "B over", the move to (91, 91) "B out" and the last move "A over".
    EXPECT_EQ(lines, (Lines{"A over", "A out", "B over", "B out", "A over"}));
}

TEST(PointerEvents, RightClickTakesTheFocusHighlightAway)
{
    // Draws the player over white and looks for one pure yellow pixel. The button is blue, so
    // yellow can come from nothing but the focus highlight.
    auto yellowShown = [](const flash::PlayerCore& core) {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        core.render(p, QRectF(0, 0, 100, 100));
        // The painter has to finish before the image's pixels are read.
        p.end();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == qRgb(255, 255, 0))
                    return true;
        return false;
    };
    // The first case does nothing after the tab and must keep the highlight, which shows that the
    // other two lose it through what they do and not through being drawn again.
    const std::pair<const char*, std::function<void(flash::PlayerCore&)>> cases[] = {
        {"nothing after the tab", [](flash::PlayerCore&) {}},
        {"a right press where the pointer rests", [](flash::PlayerCore& c) { c.contextClick(kOut); }},
        {"the pointer moving", [](flash::PlayerCore& c) { c.mouseMove(kOut + QPointF(1, 1)); }},
    };
    for (const auto& [name, after] : cases) {
        SCOPED_TRACE(name);
        flash::PlayerCore core(buttonMovie(false));
        core.advanceFrame();
        // The pointer is brought to kOut before the tab, so the later right press at kOut is not a
        // move as well.
        core.mouseMove(kOut);
        core.keyDown(9, U'\t');
        // Without this check the cases that expect no yellow would pass even if the tab had never
        // shown a highlight.
        ASSERT_TRUE(yellowShown(core));
        after(core);
        EXPECT_EQ(yellowShown(core), std::string(name) == "nothing after the tab");
    }
}

TEST(PointerEvents, FocusFrameGoesAroundAButtonsHitArea)
{
    // Shown: 20..80 pixels; hit area (when there is one): 40..60 pixels.
    struct Case {
        const char* name;
        bool hitArea;
        bool yellowAtHitEdge, yellowAtShownEdge;
    };
    // With no hit area there is no frame at all: it does not fall back to the edge of what is
    // shown.
    const Case cases[] = {{"with a hit area", true, true, false}, {"without one", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::SwfBuilder b(6);
        b.stage(100, 100);
        b.defineShape(1, swf::Shape::rectangle({400, 1600, 400, 1600}, swf::Fill::solid(0xFF0000FF)));
        b.defineShape(2, swf::Shape::rectangle({800, 1200, 800, 1200}, swf::Fill::solid(0xFF00FF00)));
        swf::ButtonRecord shown, hit;
        shown.states = 0x07;
        shown.character = 1;
        hit.states = 0x08;
        hit.character = 2;
        hit.depth = 2;
        std::vector<swf::ButtonRecord> records{shown};
        if (c.hitArea)
            records.push_back(hit);
        b.defineButton2(3, records, {});
        b.placeObject2(swf::Place::of(3, 1));
        b.doAction(swf::Actions().stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        core.advanceFrame();
        core.keyDown(9, U'\t');
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        core.render(p, QRectF(0, 0, 100, 100));
        p.end();
        const QRgb yellow = qRgb(255, 255, 0);
        // x = 41 is just inside the hit area's left edge at 40, and x = 21 just inside the shown
        // shape's at 20. y = 50 is halfway down both, away from their top and bottom edges.
        EXPECT_EQ(img.pixel(41, 50) == yellow, c.yellowAtHitEdge);
        EXPECT_EQ(img.pixel(21, 50) == yellow, c.yellowAtShownEdge);
    }
}

// A sprite "c" placed by `m`; frame 2 traces its _xmouse and _ymouse.
std::shared_ptr<const flash::Movie> pointerReaderMovie(const swf::Matrix& m)
{
    swf::SwfBuilder b(6);
    b.stage(550, 400);
    b.defineSprite(1, swf::Timeline().showFrame());
    swf::Place place = swf::Place::of(1, 1, m);
    place.name = "c";
    b.placeObject2(place);
    // Frame 1 just places the clip, which lets a test move the pointer before the script in frame
    // 2 reads it.
    b.showFrame();
    swf::Actions a;
    // x is traced before y, the order the expected lines are in.
    for (const char* axis : {"_xmouse", "_ymouse"})
        a.push("c").op(GetVariable).push(axis).op(GetMember).trace();
    b.doAction(a.stop()).showFrame();
    auto movie = flash::Movie::parse(b.bytes());
    EXPECT_TRUE(movie);
    return movie;
}

TEST(PointerEvents, ClipReadsPointerThroughWholeDevicePixels)
{
    // The scale is 16.16 fixed point, so 0x10000 is 1, 0x30000 is 3 and 0 flattens the clip to
    // nothing; x and y are twips.
    auto place = [](std::int32_t scale, std::int32_t x, std::int32_t y) {
        swf::Matrix m = swf::Matrix::translate(x, y);
        m.scaleX = m.scaleY = scale;
        return m;
    };
    struct Case {
        const char* name;
        swf::Matrix matrix;
        double pixelScale;
        QPointF pointer;
        Lines expected;
    };
    // The answer is the pointer less the snapped place: 308 - 126 = 182 and 340 - 320 = 20. At two
    // device pixels a pixel, 125.5 is exactly 251 device pixels, so x is (616 - 251) / 2 = 182.5.
    // A flattened clip has no scale to divide by and its place is not subtracted: 308 / 20 = 15.4,
    // and at two device pixels 616 / 20 = 30.8.
    const std::vector<Case> cases = {
        // 125.5 and 320.25 pixels snap to 126 and 320 (halves to even)
        {"place snaps to whole pixels", place(0x10000, 2510, 6405), 1, {308, 340}, {"182", "20"}},
        // at two device pixels a pixel, 320.25 is 640.5 device pixels: 640
        {"place snaps to whole device pixels", place(0x10000, 2510, 6405), 2, {308, 340}, {"182.5", "20"}},
        // 20/3 twips is 7 twips
        {"answer counts whole twips", place(0x30000, 0, 0), 1, {1, 0}, {"0.35", "0"}},
        {"a flattened clip reads the device pixel as a twip", place(0, 400, 400), 1, {308, 340}, {"15.4", "17"}},
        {"flattened, at two device pixels a pixel", place(0, 400, 400), 2, {308, 340}, {"30.8", "34"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash::PlayerOptions options;
        options.pixelScale = c.pixelScale;
        flash::PlayerCore core(pointerReaderMovie(c.matrix), options);
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        // Has to come between the two advances: the second one runs the script that reads the
        // pointer.
        core.mouseMove(c.pointer);
        core.advanceFrame();
        EXPECT_EQ(lines, c.expected);
    }
}

// Selection.setFocus(name) in a frame script.
swf::Actions& focusOn(swf::Actions& a, const char* name)
{
    // The name is the one argument, so 1 is pushed as the count before the object and the method.
    // Returning `a` lets the caller chain a stop() onto it.
    return a.push(name).push(1.0).push("Selection").op(GetVariable).push("setFocus").op(CallMethod).op(Pop);
}

// A key's character reaches a button's keyPress as it is typed: with the key
// when the key brings it, else as the character that arrives after it, so
// that a dead key and the key after it are heard as the character the two
// make. What no button takes goes into the focused input field.
TEST(PointerEvents, KeyPressHearsTheCharacterTyped)
{
    // Typed has no key code, so the cases give 0; a `ch` of 0 on Down or Up is a key that brings
    // no character.
    struct Input {
        enum Kind { Down, Up, Typed } kind;
        int code;
        char32_t ch;
    };
    struct Case {
        const char* name;
        std::vector<Input> input;
        Lines expected;
        const char* typed; // the field's text after
    };
    // Where a key brings its character and the same one is then typed, it counts once: 'a' gives a
    // single "key a" and nothing in the field, and 'b' puts one "b" in the field, not two.
    const Case cases[] = {
        {"a key with its character", {{Input::Down, 'A', U'a'}, {Input::Typed, 0, U'a'}, {Input::Up, 'A', U'a'}},
            {"key a"}, ""},
        {"a key whose character follows it", {{Input::Down, 'A', 0}, {Input::Typed, 0, U'a'}, {Input::Up, 'A', 0}},
            {"key a"}, ""},
        {"a dead key, then a key making a character no button knows",
            {{Input::Down, 222, 0}, {Input::Up, 222, 0}, {Input::Down, 'A', 0}, {Input::Typed, 0, U'\u00e4'},
                {Input::Up, 'A', 0}},
            {}, "\u00e4"},
        {"a dead key, then a key typing both characters",
            {{Input::Down, 222, 0}, {Input::Up, 222, 0}, {Input::Down, 'R', 0}, {Input::Typed, 0, U'"'},
                {Input::Typed, 0, U'r'}, {Input::Up, 'R', 0}},
            {"key r"}, "\""},
        {"a character no button knows", {{Input::Down, 'B', 0}, {Input::Typed, 0, U'b'}}, {}, "b"},
        {"a key no button knows, with its character", {{Input::Down, 'B', U'b'}, {Input::Typed, 0, U'b'}}, {}, "b"},
        {"a named key", {{Input::Down, 13, U'\r'}}, {"key enter"}, ""},
        {"typing with no key before it", {{Input::Typed, 0, U'a'}, {Input::Typed, 0, U'c'}}, {"key a"}, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::SwfBuilder b(6);
        b.stage(100, 100);
        b.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF0000FF)));
        swf::ButtonRecord look;
        look.character = 1;
        // Each condition is a key code shifted past the transition bits. The largest, 'r' << 9, is
        // 58368 and still fits in 16 bits.
        b.defineButton2(2, {look}, tracing("key", {{'a' << 9, " a"}, {'r' << 9, " r"}, {13 << 9, " enter"}}));
        b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(1000, 1000)));
        swf::EditText field;
        // Starting empty, the field holds at the end exactly the characters that no button took.
        field.initialText = "";
        b.defineEditText(3, field);
        swf::Place place = swf::Place::of(3, 2);
        place.name = "t";
        b.placeObject2(place);
        swf::Actions a;
        // The field gets the focus in frame 1, before any input; characters left over go to the
        // focused field.
        b.doAction(focusOn(a, "t").stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        for (const Input& in : c.input) {
            switch (in.kind) {
            case Input::Down: core.keyDown(in.code, in.ch); break;
            case Input::Up: core.keyUp(in.code, in.ch); break;
            case Input::Typed: core.textInput(in.ch); break;
            }
        }
        EXPECT_EQ(lines, c.expected);
        // fromUtf8 reads the expected text as UTF-8, which matters for the case ending in a letter
        // outside ASCII.
        EXPECT_EQ(core.stage()->root().childByName("t")->text(), QString::fromUtf8(c.typed));
    }
}

// Space and Enter press the focused button as a click does and release it
// as the key goes up, before the movie hears the key go up; a key a
// button's keyPress takes presses nothing.
TEST(PointerEvents, SpaceAndEnterPressTheFocusedButton)
{
    struct Case {
        const char* name;
        int code;
        char32_t ch;
        bool focused;
        bool enterKeyPress; // a second button takes Enter
        Lines expected;
    };
    // "up" is the movie's Key listener. It comes last in each case, after the button's release.
    // Where the second button takes Enter, "b" hears neither press nor release, but the listener
    // still hears the key go up.
    const Case cases[] = {
        {"space", 32, U' ', true, false, {"b press", "b release", "up"}},
        {"enter", 13, U'\r', true, false, {"b press", "b release", "up"}},
        {"enter taken by a keyPress", 13, U'\r', true, true, {"k enter", "up"}},
        {"space beside a keyPress of enter", 32, U' ', true, true, {"b press", "b release", "up"}},
        {"another key", 'A', U'a', true, false, {"up"}},
        {"nothing focused", 32, U' ', false, false, {"up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::SwfBuilder b(6);
        b.stage(100, 100);
        b.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF0000FF)));
        swf::ButtonRecord look;
        look.character = 1;
        b.defineButton2(2, {look}, tracing("b", {{0x0004, " press"}, {0x0008, " release"}}));
        b.defineButton2(3, {look}, tracing("k", {{13 << 9, " enter"}}));
        swf::Place button = swf::Place::of(2, 1);
        button.name = "b";
        b.placeObject2(button);
        // The button is defined either way but reacts only when it is on the stage, so this
        // placement is what turns its keyPress on.
        if (c.enterKeyPress)
            b.placeObject2(swf::Place::of(3, 2, swf::Matrix::translate(1000, 1000)));
        // A Key listener traces the key going up.
        swf::Actions a;
        // Makes the listener: l = new Object(), with 0 as the count of constructor arguments. The
        // name pushed first stays under the new object until SetVariable takes both.
        a.push("l").push(0.0).push("Object").op(NewObject).op(SetVariable);
        a.push("l")
            .op(GetVariable)
            .push("onKeyUp")
            .defineFunction("", {}, swf::Actions().push("up").trace())
            .op(SetMember);
        // Key.addListener(l): the listener is the argument, 1 the count, and Key the object looked
        // up by name.
        a.push("l").op(GetVariable).push(1.0).push("Key").op(GetVariable).push("addListener").op(CallMethod).op(Pop);
        if (c.focused)
            focusOn(a, "b");
        b.doAction(a.stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        lines.clear(); // the focus rolled the button over
        core.keyDown(c.code, c.ch);
        // The button's release is expected from this call, not from keyDown: a held key keeps the
        // button pressed.
        core.keyUp(c.code, c.ch);
        EXPECT_EQ(lines, c.expected);
    }
}

// The focus leaving a text field for nothing, on a press elsewhere, rolls
// out what the pointer shows over, once the press has been heard; with no
// focus to move, the press alone.
TEST(PointerEvents, FocusLeavingAFieldRollsOutWhatThePointerIsOver)
{
    struct Case {
        const char* name;
        bool fieldFirst; // the field had the focus
        Lines expected;
    };
    // From a field, the press is traced first, then the lost focus rolls the button out. The
    // release is still traced after that "b out", because the button was pressed and the pointer
    // is still on it.
    const Case cases[] = {
        {"from a field", true, {"b over", "b press", "b out", "b release"}},
        {"from nothing", false, {"b over", "b press", "b release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::SwfBuilder b(6);
        b.stage(100, 100);
        b.defineShape(1, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFF0000FF)));
        swf::ButtonRecord look;
        look.character = 1;
        b.defineButton2(
            2, {look}, tracing("b", {{0x0001, " over"}, {0x0002, " out"}, {0x0004, " press"}, {0x0008, " release"}}));
        // Moved by 1000 twips, the button covers 50..70 pixels, clear of the field and around the
        // press at (60, 60).
        b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(1000, 1000)));
        swf::EditText field; // 100 x 20 pixels at the top left
        field.initialText = "text";
        b.defineEditText(3, field);
        b.placeObject2(swf::Place::of(3, 2));
        b.doAction(swf::Actions().stop()).showFrame();
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        Lines lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        if (c.fieldFirst) {
            // (10, 10) is in the field and off the button, so this click sets the focus without
            // adding a line to the trace.
            core.mouseDown({10, 10});
            core.mouseUp({10, 10});
            // If the click had not given the field the focus, this case would quietly turn into
            // the other one.
            ASSERT_TRUE(core.engine()->focus());
        }
        core.mouseMove({60, 60});
        core.mouseDown({60, 60});
        core.mouseUp({60, 60});
        // Holds for both cases: the press on the button ends the field's focus and does not give
        // the button one.
        EXPECT_FALSE(core.engine()->focus());
        EXPECT_EQ(lines, c.expected);
    }
}

} // namespace
