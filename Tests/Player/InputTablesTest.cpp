// What a movie hears of the keyboard and the pointer, and where the keyboard
// focus goes: key codes and the order keys reach listeners, clip events and
// buttons; presses, releases and roll-overs of clips and buttons that are
// hidden, disabled or clear, and of a dragged clip; the tab order and the
// focus events, per movie version, each driven by its own input.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/InputTableParts.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <tuple>

namespace {

using namespace objtables;
using namespace inputtables;

enum : std::uint32_t { MouseMove = 0x08, MouseDown = 0x10, MouseUp = 0x20, KeyDown = 0x40, KeyUp = 0x80 };

// ------------------------------------------------------------------ keys

Expr keyState()
{
    return words({method(var("Key"), "getCode", {}), method(var("Key"), "getAscii", {}),
        cat(text("down="), method(var("Key"), "isDown", {method(var("Key"), "getCode", {})})),
        cat(text("shift="), method(var("Key"), "isDown", {num(16)})),
        cat(text("ctrl="), method(var("Key"), "isDown", {num(17)}))});
}

swf::Actions tracingKeys(const std::string& label)
{
    Code a;
    traceIt(a, words({text(label), keyState()}));
    return a.actions();
}

const std::vector<std::string> kKeyInput = concat({keyboardStart(), in::stroke("a"), in::stroke("7"),
    in::stroke("ArrowLeft"), in::stroke("ArrowUp"), in::stroke("Enter"), in::stroke("Escape"), in::stroke("Space"),
    in::stroke("Backspace"), in::stroke("Delete"), in::stroke("Shift"), in::stroke("Control"), in::stroke("F1"),
    in::stroke("F12"), {in::keyDown("Shift"), in::wait()}, in::stroke("ArrowRight"), {in::keyUp("Shift"), in::wait()},
    // Tab gives the button the focus: Enter and Space then press it.
    in::stroke("Tab"), in::stroke("Enter"), in::stroke("Space")});

// A Key listener, a clip's key events and a button's key presses, over
// letters, digits, arrows, the named keys and Shift held.
const BehaviourTable kKeys{"input-keys", versions5to8(),
    [](swf::SwfBuilder& movie, int version) {
        defineParts(movie,
            {{keyPress(13), tracingKeys("button keyPress <Enter>")}, {keyPress('a'), tracingKeys("button keyPress a")},
                {keyPress(1), tracingKeys("button keyPress <Left>")},
                {keyPress(19), tracingKeys("button keyPress <Escape>")}});
        place(movie, Empty, 1, "clip", 20, 20,
            {{KeyDown, tracingKeys("clip keyDown")}, {KeyUp, tracingKeys("clip keyUp")}}, version);
        place(movie, Knob, 2, "btn", 200, 20);
        Code a;
        set(a, "kl", object({}));
        Code down, up;
        traceIt(down, words({text("listener onKeyDown"), keyState()}));
        traceIt(up, words({text("listener onKeyUp"), keyState()}));
        setMember(a, var("kl"), "onKeyDown", fn({}, down));
        setMember(a, var("kl"), "onKeyUp", fn({}, up));
        run(a, method(var("Key"), "addListener", {var("kl")}));
        for (const char* event : {"onPress", "onRelease"})
            tracer(a, var("btn"), event, std::string("btn ") + event);
        traceIt(a, words({text("toggled"), method(var("Key"), "isToggled", {num(20)}),
                       method(var("Key"), "isToggled", {num(144)})}));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kKeyInput), {}, kKeyInput};

// ----------------------------------------------------------------- mouse

// Over each target: roll over, click, press and drag out, back in, out, let
// go outside, leave; then a clip dragged over another and dropped on it.
struct Target {
    const char* name;
    int x, y;
};
const std::vector<Target> kMouseTargets{
    {"vis", 20, 100}, {"inv", 100, 100}, {"dis", 180, 100}, {"alp", 260, 100}, {"btn", 340, 100}, {"bdis", 420, 100}};

std::vector<std::string> mouseInput()
{
    std::vector<std::string> out = keyboardStart();
    auto add = [&out](std::vector<std::string> more) { out.insert(out.end(), more.begin(), more.end()); };
    for (const Target& t : kMouseTargets) {
        const double x = t.x + 20, y = t.y + 20, below = t.y + 120;
        add({in::mouseMove(x, y), in::wait(), in::wait()});
        add(in::click(x, y));
        add({in::mouseDown(x, y), in::wait(), in::mouseMove(x, below), in::wait(), in::mouseMove(x, y), in::wait(),
            in::mouseMove(x, below), in::wait(), in::mouseUp(x, below), in::wait()});
        add({in::mouseMove(x, 40), in::wait(), in::wait()});
    }
    // The dragged clip starts at (20, 300); the one under it at (200, 300).
    add({in::mouseMove(40, 320), in::wait(), in::mouseDown(40, 320), in::wait(), in::mouseMove(120, 330), in::wait(),
        in::mouseMove(220, 320), in::wait(), in::mouseMove(225, 322), in::wait(), in::mouseUp(225, 322), in::wait(),
        in::mouseMove(400, 330), in::wait(), in::wait()});
    return out;
}
const std::vector<std::string> kMouseInput = mouseInput();

const std::vector<std::string> kPointerEvents{
    "onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut"};

// The second player does not pass the movie the first click, nor the
// moves before it: the listener and the clip events trace once the pointer
// left the start spot.
void traceLive(Code& a, const std::string& line)
{
    const int skip = a.newLabel();
    a.push("live").op(GetVariable).op(Not).branchIf(skip);
    traceIt(a, text(line));
    a.bind(skip);
}
swf::Actions tracingLive(const std::string& line)
{
    Code a;
    traceLive(a, line);
    return a.actions();
}

// Clips and buttons shown, hidden, disabled and clear, a Mouse listener and
// one clip's mouse events beside them, and a drag with its drop target.
const BehaviourTable kMouse{"input-mouse", versions5to8(),
    [](swf::SwfBuilder& movie, int version) {
        defineParts(movie);
        std::uint16_t depth = 1;
        for (const Target& t : kMouseTargets) {
            const bool button = t.name[0] == 'b';
            std::vector<std::pair<std::uint32_t, swf::Actions>> events;
            if (depth == 1)
                events = {{MouseDown, tracingLive("vis clip mouseDown")}, {MouseUp, tracingLive("vis clip mouseUp")}};
            place(movie, button ? Knob : Empty, depth++, t.name, t.x, t.y, std::move(events), version);
        }
        place(movie, Empty, depth++, "tgt", 200, 300);
        place(movie, Empty, depth++, "drg", 20, 300);
        Code a;
        for (const Target& t : kMouseTargets)
            for (const std::string& e : kPointerEvents)
                tracer(a, var(t.name), e, std::string(t.name) + " " + e);
        for (const char* e : {"onRollOver", "onRollOut", "onDragOver", "onDragOut", "onRelease"})
            tracer(a, var("tgt"), e, std::string("tgt ") + e);
        Code press, release;
        traceIt(press, text("drg onPress"));
        run(press, method(var("this"), "startDrag", {}));
        traceIt(release, words({text("drg onRelease"), mem(var("this"), "_droptarget"), mem(var("this"), "_x")}));
        run(release, method(var("this"), "stopDrag", {}));
        setMember(a, var("drg"), "onPress", fn({}, press));
        setMember(a, var("drg"), "onRelease", fn({}, release));
        tracer(a, var("drg"), "onReleaseOutside", "drg onReleaseOutside");
        tracer(a, var("drg"), "onRollOut", "drg onRollOut");
        setMember(a, var("inv"), "_visible", [](Code& c) { c.record(Push, {push::Boolean, 0}); });
        setMember(a, var("dis"), "enabled", [](Code& c) { c.record(Push, {push::Boolean, 0}); });
        setMember(a, var("bdis"), "enabled", [](Code& c) { c.record(Push, {push::Boolean, 0}); });
        setMember(a, var("alp"), "_alpha", num(0));
        // The listener traces a move only where the pointer went somewhere new.
        set(a, "ml", object({}));
        for (const char* e : {"onMouseDown", "onMouseUp"}) {
            Code body;
            traceLive(body, std::string("listener ") + e);
            setMember(a, var("ml"), e, fn({}, body));
        }
        Code move;
        const int same = move.newLabel();
        cat(mem(var("_root"), "_xmouse"), cat(text(","), mem(var("_root"), "_ymouse")))(move);
        move.storeRegister(1).op(Pop);
        move.pushRegister(1).push("last").op(GetVariable).op(Equals2).branchIf(same);
        move.push("last").pushRegister(1).op(SetVariable);
        move.push("live").push("_root").op(GetVariable).push("_xmouse").op(GetMember).push(530.0).op(Less2);
        move.push(0.0).push("_root").op(GetVariable).push("_xmouse").op(GetMember).op(Less2).op(And);
        move.op(SetVariable);
        move.push("live").op(GetVariable).op(Not).branchIf(same);
        traceIt(move, cat(text("listener onMouseMove "), var("last")));
        move.bind(same);
        setMember(a, var("ml"), "onMouseMove", fn({}, move));
        run(a, method(var("Mouse"), "addListener", {var("ml")}));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kMouseInput), {}, kMouseInput};

// ----------------------------------------------------------------- focus

// What takes part: clips with button handlers (two at one place), buttons,
// a disabled clip and button, clips out of the tab order or in it by
// choice, children of a clip with tabChildren off and of one with it on,
// an input field and a hidden clip.
const std::vector<std::string> kFocusable{
    "c1", "c2", "c3", "b1", "b2", "c4", "c5", "c6", "h1.kid", "h2.kid", "tf", "b3", "c7"};

void placeFocusParts(swf::SwfBuilder& movie)
{
    defineParts(movie);
    const std::vector<std::tuple<std::uint16_t, const char*, int, int>> parts{{Empty, "c1", 300, 40},
        {Empty, "c2", 40, 40}, {Empty, "c3", 40, 40}, {Knob, "b1", 40, 140}, {Knob, "b2", 140, 140},
        {Empty, "c4", 140, 240}, {Empty, "c5", 240, 240}, {Empty, "c6", 340, 240}, {Holder, "h1", 40, 320},
        {Holder, "h2", 140, 320}, {FieldId, "tf", 300, 140}, {Knob, "b3", 440, 140}, {Empty, "c7", 440, 40}};
    std::uint16_t depth = 1;
    for (const auto& [id, name, x, y] : parts)
        place(movie, id, depth++, name, x, y);
}

// Every part traces its focus events, a Selection listener its own.
void focusTracers(Code& a)
{
    for (const std::string& name : kFocusable) {
        tracer(a, path(name), "onSetFocus", name + " onSetFocus", {"other"});
        tracer(a, path(name), "onKillFocus", name + " onKillFocus", {"other"});
    }
    set(a, "sl", object({}));
    tracer(a, var("sl"), "onSetFocus", "Selection onSetFocus", {"from", "to"});
    run(a, method(var("Selection"), "addListener", {var("sl")}));
}

void focusSettings(Code& a)
{
    for (const char* name : {"c1", "c3", "c4", "c5", "h1.kid", "h2.kid", "c7"})
        tracer(a, path(name), "onPress", std::string(name) + " onPress");
    tracer(a, var("c2"), "onRelease", "c2 onRelease");
    setMember(a, var("b2"), "enabled", falseValue());
    setMember(a, var("c4"), "enabled", falseValue());
    setMember(a, var("c5"), "tabEnabled", falseValue());
    setMember(a, var("c6"), "tabEnabled", trueValue());
    setMember(a, var("h1"), "tabChildren", falseValue());
    setMember(a, var("b3"), "tabEnabled", falseValue());
    setMember(a, var("c7"), "_visible", falseValue());
    setMember(a, var("tf"), "type", text("input"));
}

std::vector<std::string> tabs(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const std::vector<std::string> one = in::stroke("Tab");
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

const std::vector<std::string> kTabInput =
    concat({keyboardStart(), tabs(14), {in::keyDown("Shift"), in::wait()}, tabs(3), {in::keyUp("Shift"), in::wait()}});

// A Key listener names the focus after each Tab.
void traceFocusOnKeyUp(Code& a)
{
    set(a, "kl", object({}));
    Code up;
    traceIt(up, cat(text("focus "), method(var("Selection"), "getFocus", {})));
    setMember(a, var("kl"), "onKeyUp", fn({}, up));
    run(a, method(var("Key"), "addListener", {var("kl")}));
}

BehaviourTable tabTable(std::string name, bool indexed)
{
    return {std::move(name), {6, 7, 8},
        [indexed](swf::SwfBuilder& movie, int) {
            placeFocusParts(movie);
            Code a;
            focusTracers(a);
            focusSettings(a);
            traceFocusOnKeyUp(a);
            // Once any has an index, only those with one take part, by index, ties by place.
            if (indexed)
                for (const auto& [part, index] : std::vector<std::pair<std::string, double>>{
                         {"c1", 3}, {"b1", 1}, {"tf", 2}, {"c2", 2}, {"h2.kid", 5}, {"c6", 4}, {"c5", 6}})
                    setMember(a, path(part), "tabIndex", num(index));
            a.op(Stop);
            movie.doAction(a.actions()).showFrame();
        },
        framesFor(kTabInput), {}, kTabInput};
}

// Selection.setFocus on odd things, then on a clip removed while focused;
// a few tabs from where that leaves the focus.
const std::vector<std::string> kSetFocusInput = concat({keyboardStart(), tabs(3)});

void setFocusRow(Code& a, const std::string& label, const Expr& target)
{
    traceIt(a, words({text("setFocus(" + label + ")"), method(var("Selection"), "setFocus", {target}),
                   cat(text("focus="), method(var("Selection"), "getFocus", {}))}));
}

const BehaviourTable kSetFocus{"input-set-focus", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        placeFocusParts(movie);
        Code a;
        focusTracers(a);
        focusSettings(a);
        traceFocusOnKeyUp(a);
        const std::vector<std::pair<std::string, Expr>> rows{{"'c1'", text("c1")}, {"'_root.b1'", text("_root.b1")},
            {"'/c2'", text("/c2")}, {"c3", var("c3")}, {"null", null()}, {"b1", var("b1")}, {"undefined", undef()},
            {"_root", var("_root")}, {"'tf'", text("tf")}, {"c4 disabled", var("c4")}, {"5", num(5)},
            {"'nothing'", text("nothing")}, {"tf", var("tf")}, {"b3 untabbable", var("b3")}, {"c7 hidden", var("c7")},
            {"h1.kid", path("h1.kid")}, {"c2", var("c2")}};
        for (const auto& [label, target] : rows)
            setFocusRow(a, label, target);
        // The focused clip goes: what the focus is then, and a frame later.
        set(a, "gone", var("c2"));
        run(a, method(var("c2"), "swapDepths", {num(100)}));
        run(a, method(var("c2"), "removeMovieClip", {}));
        traceIt(a, cat(text("removed, focus="), method(var("Selection"), "getFocus", {})));
        Code later;
        traceIt(later, cat(text("a frame later, focus="), method(var("Selection"), "getFocus", {})));
        setFocusRow(later, "removed c2", var("gone"));
        setMember(later, var("_root"), "onEnterFrame", undef());
        setMember(a, var("_root"), "onEnterFrame", fn({}, later));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kSetFocusInput), {}, kSetFocusInput};

const BehaviourTable kTabOrder = tabTable("input-tab-order", false);
const BehaviourTable kTabIndex = tabTable("input-tab-index", true);

TEST(BehaviourTables, InputTabOrder)
{
    expectTableMatches(kTabOrder);
    expectTableMatches(kTabIndex);
}

TEST(BehaviourTables, InputSetFocus)
{
    expectTableMatches(kSetFocus);
}

TEST(BehaviourTables, InputKeys)
{
    expectTableMatches(kKeys);
}

TEST(BehaviourTables, InputMouse)
{
    expectTableMatches(kMouse);
}

} // namespace
