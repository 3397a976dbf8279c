// Where the keyboard focus goes when what holds it leaves the stage (the
// timeline removing it, removeMovieClip, removeTextField, a goto of its
// parent), the root taking it, a key's own listener moving it, Tab from
// there over buttons at one place and disabled clips, and the pointer over
// what sits in a hidden or disabled clip; and what Key tells of the keys
// that type no character.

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

enum : std::uint16_t { Blinker = 6, KnobHolder = 7 };

enum : std::uint32_t { KeyDown = 0x40, KeyUp = 0x80 };

std::vector<std::string> strokes(std::initializer_list<std::string_view> keys)
{
    std::vector<std::string> out;
    for (const std::string_view key : keys) {
        const std::vector<std::string> one = in::stroke(key);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Expr getFocus()
{
    return method(var("Selection"), "getFocus", {});
}
Expr keyCall(const std::string& name, std::vector<Expr> args = {})
{
    return method(var("Key"), name, std::move(args));
}

// The shared parts, a sprite whose second frame takes its "kid" away, and
// one holding a button "kb".
void defineFocusParts(swf::SwfBuilder& movie, const std::vector<swf::ButtonAction>& buttonActions = {})
{
    defineParts(movie, buttonActions);
    swf::Place kid = swf::Place::of(Empty, 1);
    kid.name = "kid";
    swf::Actions stop;
    stop.stop();
    movie.defineSprite(Blinker,
        swf::Timeline().placeObject2(kid).doAction(stop).showFrame().removeObject2(1).doAction(stop).showFrame());
    swf::Place kb = swf::Place::of(Knob, 1);
    kb.name = "kb";
    movie.defineSprite(KnobHolder, swf::Timeline().placeObject2(kb).showFrame());
}

// ----------------------------------------------------------------- focus

// Everything whose focus events are traced.
const std::vector<std::string> kFocusParts{
    "tf", "tc", "h.kid", "b", "b2", "bd", "cd", "ce", "bx", "by", "tf2", "hid.kid", "dh.kid", "bh.kb"};

void focusRow(Code& a, const std::string& label, const Expr& target)
{
    traceIt(a, words({text("setFocus(" + label + ")"), method(var("Selection"), "setFocus", {target}),
                   cat(text("focus="), getFocus())}));
}

void traceFocus(Code& a, const std::string& label)
{
    traceIt(a, cat(text(label + ", focus="), getFocus()));
}

// if (Key.getCode() == code && !once) { once = 1; moved(); }
void onKey(Code& a, int code, const std::string& once, const std::function<void(Code&)>& moved)
{
    const int skip = a.newLabel();
    keyCall("getCode")(a);
    a.push(static_cast<double>(code)).op(Equals2).op(Not).branchIf(skip);
    var(once)(a);
    a.branchIf(skip);
    set(a, once, num(1));
    moved(a);
    a.bind(skip);
}

// Keys a listener answers by moving the focus, then tabs over the rest;
// then the pointer over clips in a hidden and a disabled clip.
const std::vector<std::string> kFocusInput = concat({keyboardStart(),
    strokes({"Home", "Enter", "Tab", "Enter", "Tab", "End", "Space", "Tab", "Insert", "Enter", "Tab", "Escape"}),
    strokes({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}),
    {in::keyDown("Shift"), in::wait()}, strokes({"Tab", "Tab"}), {in::keyUp("Shift"), in::wait()}, in::click(40, 220),
    in::click(120, 220), in::click(200, 220), in::click(280, 120), {in::mouseMove(530, 390), in::wait(), in::wait()}});

const BehaviourTable kFocus{"input-focus", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        defineFocusParts(movie);
        const std::vector<std::tuple<std::uint16_t, const char*, int, int>> parts{{FieldId, "tf", 100, 20},
            {Empty, "tc", 20, 20}, {Blinker, "h", 240, 20}, {Knob, "b", 20, 100}, {Knob, "b2", 80, 100},
            {Knob, "bd", 140, 100}, {Empty, "cd", 200, 100}, {Empty, "ce", 260, 100}, {Knob, "bx", 320, 100},
            {Knob, "by", 320, 100}, {FieldId, "tf2", 380, 100}, {Holder, "hid", 20, 200}, {Holder, "dh", 100, 200},
            {KnobHolder, "bh", 180, 200}};
        std::uint16_t depth = 1;
        for (const auto& [id, name, x, y] : parts)
            place(movie, id, depth++, name, x, y);

        // Frame 1: every part traces its focus events and the pointer's.
        Code a;
        for (const std::string& name : kFocusParts) {
            tracer(a, path(name), "onSetFocus", name + " onSetFocus", {"other"});
            tracer(a, path(name), "onKillFocus", name + " onKillFocus", {"other"});
        }
        for (const char* name : {"b", "b2", "bd", "cd", "ce", "bx", "by", "hid.kid", "dh.kid", "bh.kb", "tc", "h.kid"})
            for (const char* e : {"onPress", "onRelease"})
                tracer(a, path(name), e, std::string(name) + " " + e);
        for (const char* name : {"hid.kid", "dh.kid", "bh.kb", "ce"})
            for (const char* e : {"onRollOver", "onRollOut"})
                tracer(a, path(name), e, std::string(name) + " " + e);
        set(a, "sl", object({}));
        tracer(a, var("sl"), "onSetFocus", "Selection onSetFocus", {"from", "to"});
        run(a, method(var("Selection"), "addListener", {var("sl")}));
        for (const char* name : {"tf", "tf2"})
            setMember(a, var(name), "type", text("input"));
        setMember(a, var("bd"), "enabled", falseValue());
        setMember(a, var("cd"), "enabled", falseValue());
        setMember(a, var("ce"), "enabled", falseValue());
        setMember(a, var("ce"), "tabEnabled", trueValue());
        setMember(a, var("hid"), "_visible", falseValue());
        setMember(a, var("dh"), "enabled", falseValue());
        setMember(a, var("bh"), "enabled", falseValue());
        focusRow(a, "tf", var("tf"));
        movie.doAction(a.actions()).showFrame();

        // Frame 2: the timeline takes the focused field away.
        movie.removeObject2(1);
        Code f2;
        traceFocus(f2, "frame 2, tf removed by the timeline");
        traceIt(f2, cat(text("typeof tf "), typeOf(var("tf"))));
        focusRow(f2, "tc", var("tc"));
        movie.doAction(f2.actions()).showFrame();

        // Frame 3: the timeline takes the focused clip away; then a goto of
        // its parent takes another.
        movie.removeObject2(2);
        Code f3;
        traceFocus(f3, "frame 3, tc removed by the timeline");
        focusRow(f3, "h.kid", path("h.kid"));
        run(f3, method(var("h"), "gotoAndStop", {num(2)}));
        traceFocus(f3, "h.gotoAndStop(2) took h.kid");
        movie.doAction(f3.actions()).showFrame();

        // Frame 4: fields and clips a script made and removes, a focused
        // clip's parent removed, the root, the disabled and hidden ones.
        Code f4;
        traceFocus(f4, "frame 4");
        run(f4, method(var("_root"), "createTextField", {text("made"), num(50), num(0), num(300), num(100), num(20)}));
        setMember(f4, var("made"), "type", text("input"));
        tracer(f4, var("made"), "onKillFocus", "made onKillFocus", {"other"});
        focusRow(f4, "made", var("made"));
        run(f4, method(var("made"), "removeTextField", {}));
        traceFocus(f4, "made.removeTextField()");
        run(f4, method(var("_root"), "createEmptyMovieClip", {text("box"), num(51)}));
        run(f4, method(var("box"), "createEmptyMovieClip", {text("inner"), num(1)}));
        setMember(f4, path("box.inner"), "focusEnabled", trueValue());
        tracer(f4, path("box.inner"), "onKillFocus", "box.inner onKillFocus", {"other"});
        focusRow(f4, "box.inner", path("box.inner"));
        run(f4, method(var("box"), "removeMovieClip", {}));
        traceFocus(f4, "box.removeMovieClip()");
        focusRow(f4, "_root", var("_root"));
        setMember(f4, var("_root"), "focusEnabled", trueValue());
        focusRow(f4, "_root focusEnabled", var("_root"));
        focusRow(f4, "'_level0'", text("_level0"));
        focusRow(f4, "bd disabled", var("bd"));
        focusRow(f4, "cd disabled", var("cd"));
        focusRow(f4, "hid.kid in hidden", path("hid.kid"));
        focusRow(f4, "bh.kb in disabled", path("bh.kb"));
        focusRow(f4, "null", null());
        setMember(f4, var("_root"), "focusEnabled", undef());

        // The keys: a listener traces each and moves the focus on some.
        set(f4, "kl", object({}));
        Code down, up;
        traceIt(down, words({text("down"), keyCall("getCode"), cat(text("focus="), getFocus())}));
        onKey(down, 36, "home", [](Code& c) { focusRow(c, "b on Home", var("b")); });
        onKey(down, 13, "enter", [](Code& c) { focusRow(c, "b2 on Enter", var("b2")); });
        onKey(down, 35, "end", [](Code& c) { focusRow(c, "bd on End", var("bd")); });
        onKey(down, 45, "insert", [](Code& c) { focusRow(c, "cd on Insert", var("cd")); });
        onKey(down, 27, "escape", [](Code& c) { focusRow(c, "tf2 on Escape", var("tf2")); });
        traceIt(up, words({text("up"), keyCall("getCode"), cat(text("focus="), getFocus())}));
        setMember(f4, var("kl"), "onKeyDown", fn({}, down));
        setMember(f4, var("kl"), "onKeyUp", fn({}, up));
        run(f4, method(var("Key"), "addListener", {var("kl")}));
        f4.op(Stop);
        movie.doAction(f4.actions()).showFrame();
    },
    framesFor(kFocusInput), {}, kFocusInput};

// ------------------------------------------------------------------ keys

Expr keyState()
{
    return words({keyCall("getCode"), keyCall("getAscii"), cat(text("down="), keyCall("isDown", {keyCall("getCode")})),
        cat(text("caps="), keyCall("isToggled", {num(20)})), cat(text("num="), keyCall("isToggled", {num(144)}))});
}

swf::Actions tracing(const std::string& label, const Expr& e)
{
    Code a;
    traceIt(a, words({text(label), e}));
    return a.actions();
}

const std::vector<std::string> kKeyCodeInput = concat({keyboardStart(),
    strokes({"ArrowDown", "ArrowRight", "Home", "End", "PageUp", "PageDown", "Delete", "Insert", "Escape", "F1", "F10",
        "Enter", "Backspace", "Shift", "Control", "CapsLock", "a", "CapsLock", "Tab"})});

// A Key listener and a clip's key events over the keys that type nothing
// (and those that type a control character), with buttons whose keyPress
// names them; Key's names for them; CapsLock as Key.isToggled sees it.
const BehaviourTable kKeyCodes{"input-key-codes", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        // keyPress codes: <Left> 1, <Right> 2, <Home> 3, <End> 4, <Insert> 5,
        // <Delete> 6, <Backspace> 8, <Up> 14, <Down> 15, <PageUp> 16,
        // <PageDown> 17, <Tab> 18.
        std::vector<swf::ButtonAction> presses;
        for (const auto& [code, name] : std::vector<std::pair<std::uint16_t, std::string>>{{2, "<Right>"},
                 {3, "<Home>"}, {4, "<End>"}, {5, "<Insert>"}, {6, "<Delete>"}, {8, "<Backspace>"}, {15, "<Down>"},
                 {16, "<PageUp>"}, {17, "<PageDown>"}, {18, "<Tab>"}})
            presses.push_back({keyPress(code), tracing("button keyPress " + name, keyCall("getCode"))});
        defineFocusParts(movie, presses);
        place(movie, Empty, 1, "clip", 20, 20,
            {{KeyDown, tracing("clip keyDown", keyCall("getCode"))},
                {KeyUp, tracing("clip keyUp", keyCall("getCode"))}});
        place(movie, Knob, 2, "btn", 200, 20);
        Code a;
        Expr names = text("Key");
        for (const char* k : {"BACKSPACE", "CAPSLOCK", "CONTROL", "DELETEKEY", "DOWN", "END", "ENTER", "ESCAPE", "HOME",
                 "INSERT", "LEFT", "PGDN", "PGUP", "RIGHT", "SHIFT", "SPACE", "TAB", "UP"})
            names = words({names, cat(text(std::string(k) + "="), mem(var("Key"), k))});
        traceIt(a, names);
        set(a, "kl", object({}));
        Code down, up;
        traceIt(down, words({text("listener onKeyDown"), keyState(), cat(text("shift="), keyCall("isDown", {num(16)})),
                          cat(text("ctrl="), keyCall("isDown", {num(17)}))}));
        traceIt(up, words({text("listener onKeyUp"), keyState(), cat(text("focus="), getFocus())}));
        setMember(a, var("kl"), "onKeyDown", fn({}, down));
        setMember(a, var("kl"), "onKeyUp", fn({}, up));
        run(a, method(var("Key"), "addListener", {var("kl")}));
        tracer(a, var("btn"), "onSetFocus", "btn onSetFocus");
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kKeyCodeInput), {}, kKeyCodeInput};

TEST(BehaviourTables, InputFocus)
{
    expectTableMatches(kFocus);
}

TEST(BehaviourTables, InputKeyCodes)
{
    expectTableMatches(kKeyCodes);
}

} // namespace
