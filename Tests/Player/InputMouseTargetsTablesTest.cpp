// Which clip or button the pointer's events reach when the one under it is
// hidden, sits in a hidden parent, is disabled or sits in a disabled clip,
// hides itself while pressed, answers through another clip's shape
// (hitArea) or shows no hand; what the pointer crosses with the button held
// down (on a clip or where nothing is); and what a dragged clip (locked to
// the pointer within bounds, or dragged from another clip's release) lets
// the ones under it hear, with its drop target over nested and hidden clips.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/InputTableParts.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace objtables;
using namespace inputtables;

const std::vector<std::string> kPointerEvents{
    "onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut"};

// Traces only once the pointer is off the spot where the second player is
// woken (a click it does not pass on).
void traceLive(Code& a, const Expr& line)
{
    const int skip = a.newLabel();
    a.push("_root").op(GetVariable).push("_xmouse").op(GetMember).push(500.0).op(Less2).op(Not).branchIf(skip);
    traceIt(a, line);
    a.bind(skip);
}

// Each target's square starts at (x, y); the pointer goes to its middle.
struct Spot {
    const char* name;
    double x, y;
};
const std::vector<Spot> kTargets{{"ic", 20, 60}, {"ib", 80, 60}, {"hp", 140, 60}, {"db", 200, 60}, {"dc", 260, 60},
    {"dp", 320, 60}, {"uh", 20, 140}, {"ha", 440, 60}, {"hz", 440, 140}};

std::vector<std::string> mouseTargetsInput()
{
    std::vector<std::string> out = keyboardStart();
    auto add = [&out](std::vector<std::string> more) { out.insert(out.end(), more.begin(), more.end()); };
    auto at = [](const std::string& e) { return std::vector<std::string>{e, in::wait()}; };
    // Over each: roll over, click, press and drag out, back in, out, let go
    // outside, leave.
    for (const Spot& t : kTargets) {
        const double x = t.x + 20, y = t.y + 20, off = 220;
        add({in::mouseMove(x, y), in::wait(), in::wait()});
        add(in::click(x, y));
        add({in::mouseDown(x, y), in::wait(), in::mouseMove(x, off), in::wait(), in::mouseMove(x, y), in::wait(),
            in::mouseMove(x, off), in::wait(), in::mouseUp(x, off), in::wait()});
        add({in::mouseMove(x, 30), in::wait(), in::wait()});
    }
    // One that hides itself as it is pressed, let go where it was.
    add({in::mouseMove(400, 80), in::wait()});
    add(at(in::mouseDown(400, 80)));
    add(at(in::mouseMove(402, 82)));
    add(at(in::mouseUp(402, 82)));
    add(at(in::mouseMove(400, 30)));
    // A press where nothing is, carried over tg and off it.
    for (const std::string& e : {in::mouseMove(120, 265), in::mouseDown(120, 265), in::mouseMove(220, 265),
             in::mouseMove(120, 265), in::mouseMove(220, 265), in::mouseUp(220, 265), in::mouseMove(120, 265)})
        add(at(e));
    // A press on dr drags it (locked, no lower than y 250) over tg, onto
    // nest.kid, where the button goes up; it follows the pointer over the
    // hidden iv and back over tg, which is pressed; a press on dr itself
    // ends the drag.
    for (const std::string& e :
        {in::mouseMove(40, 262), in::mouseDown(40, 262), in::mouseMove(220, 265), in::mouseMove(300, 265),
            in::mouseUp(300, 265), in::mouseMove(390, 265), in::mouseMove(220, 265), in::mouseDown(220, 265),
            in::mouseUp(220, 265), in::mouseMove(390, 265), in::mouseDown(390, 265), in::mouseUp(390, 265)})
        add(at(e));
    // st's release drags fl (locked, unbounded) over tg, nest.kid and iv,
    // each pressed.
    for (const std::string& e : {in::mouseMove(480, 340), in::mouseDown(480, 340), in::mouseUp(480, 340),
             in::mouseMove(220, 265), in::mouseDown(220, 265), in::mouseUp(220, 265), in::mouseMove(300, 265),
             in::mouseDown(300, 265), in::mouseUp(300, 265), in::mouseMove(390, 265), in::mouseDown(390, 265),
             in::mouseUp(390, 265), in::mouseMove(390, 30)})
        add(at(e));
    return out;
}
const std::vector<std::string> kMouseTargetsInput = mouseTargetsInput();

enum : std::uint16_t { Centred = 6, CentredClip = 7 };

const BehaviourTable kMouseTargets{"input-mouse-targets", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        defineParts(movie);
        // A clip locked to the pointer by its middle.
        movie.defineShape(Centred, swf::Shape::rectangle({-400, 400, -400, 400}, swf::Fill::solid(0xFF33CC66)));
        movie.defineSprite(CentredClip, swf::Timeline().placeObject2(swf::Place::of(Centred, 1)).showFrame());
        // dr and fl lie below what they are dragged over.
        const std::vector<std::tuple<std::uint16_t, const char*, int, int>> parts{{Empty, "ic", 20, 60},
            {Knob, "ib", 80, 60}, {Holder, "hp", 140, 60}, {Knob, "db", 200, 60}, {Empty, "dc", 260, 60},
            {Holder, "dp", 320, 60}, {Empty, "vs", 380, 60}, {Empty, "ha", 440, 60}, {Empty, "hz", 440, 140},
            {Empty, "uh", 20, 140}, {CentredClip, "dr", 40, 260}, {CentredClip, "fl", 40, 340}, {Empty, "tg", 200, 240},
            {Holder, "nest", 280, 240}, {Empty, "iv", 360, 240}, {Empty, "st", 460, 320}};
        std::uint16_t depth = 1;
        for (const auto& [id, name, x, y] : parts)
            place(movie, id, depth++, name, x, y);

        Code a;
        for (const char* name : {"ic", "ib", "hp.kid", "db", "dc", "dp", "dp.kid", "vs", "ha", "uh", "tg", "nest.kid"})
            for (const std::string& e : kPointerEvents)
                tracer(a, path(name), e, std::string(name) + " " + e);
        for (const char* name : {"ic", "dc"})
            for (const char* e : {"onMouseDown", "onMouseUp"}) {
                Code body;
                traceLive(body, text(std::string(name) + " " + e));
                setMember(a, var(name), e, fn({}, body));
            }
        // A press on vs hides it.
        Code hide;
        traceIt(hide, text("vs onPress, hidden"));
        setMember(hide, var("this"), "_visible", falseValue());
        setMember(a, var("vs"), "onPress", fn({}, hide));

        // dr: a press starts its drag, the next ends it; the drop target
        // shows at each press and release.
        auto dropped = [](const std::string& label) {
            return words({text(label), mem(var("dr"), "_droptarget"), mem(var("dr"), "_x"), mem(var("dr"), "_y")});
        };
        Code press;
        traceIt(press, dropped("dr onPress"));
        const int stop = press.newLabel(), done = press.newLabel();
        var("dragging")(press);
        press.branchIf(stop);
        run(press, method(var("this"), "startDrag", {trueValue(), num(0), num(0), num(500), num(250)}));
        set(press, "dragging", trueValue());
        press.jump(done);
        press.bind(stop);
        run(press, method(var("this"), "stopDrag", {}));
        set(press, "dragging", falseValue());
        press.bind(done);
        setMember(a, var("dr"), "onPress", fn({}, press));
        for (const char* e : {"onRelease", "onReleaseOutside"}) {
            Code body;
            traceIt(body, dropped(std::string("dr ") + e));
            setMember(a, var("dr"), e, fn({}, body));
        }
        for (const char* e : {"onRollOver", "onRollOut", "onDragOver", "onDragOut"})
            tracer(a, var("dr"), e, std::string("dr ") + e);
        Code start;
        traceIt(start, text("st onRelease, fl dragged"));
        run(start, method(var("fl"), "startDrag", {trueValue()}));
        setMember(a, var("st"), "onRelease", fn({}, start));

        for (const char* name : {"ic", "ib", "hp", "iv"})
            setMember(a, var(name), "_visible", falseValue());
        for (const char* name : {"db", "dc", "dp"})
            setMember(a, var(name), "enabled", falseValue());
        setMember(a, var("ha"), "hitArea", var("hz"));
        setMember(a, var("uh"), "useHandCursor", falseValue());

        // The listener shows where the drop targets are at each press.
        set(a, "ml", object({}));
        Code down, up;
        traceLive(down, words({text("listener onMouseDown"), mem(var("dr"), "_droptarget"),
                            mem(var("fl"), "_droptarget"), mem(var("fl"), "_x"), mem(var("fl"), "_y")}));
        traceLive(up, text("listener onMouseUp"));
        setMember(a, var("ml"), "onMouseDown", fn({}, down));
        setMember(a, var("ml"), "onMouseUp", fn({}, up));
        run(a, method(var("Mouse"), "addListener", {var("ml")}));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kMouseTargetsInput), {}, kMouseTargetsInput};

TEST(BehaviourTables, InputMouseTargets)
{
    expectTableMatches(kMouseTargets);
}

} // namespace
