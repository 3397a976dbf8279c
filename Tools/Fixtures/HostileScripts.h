#pragma once
// Movies whose scripts attack the player that runs them: memory growers,
// callbacks that empty the array a built-in works on, long chains. The
// player's tests run them frame by frame; the hostile fixture writer puts
// them in files for the programs to open.

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf::hostile {

using namespace action;

inline Actions& append(Actions& to, const Actions& more)
{
    const std::vector<std::uint8_t> bytes = more.bytes();
    return to.raw(std::span(bytes).first(bytes.size() - 1));
}

// for (var = 0; var < count; var++) body
inline Actions loop(const char* var, double count, const Actions& body)
{
    Actions head;
    head.push(var).op(GetVariable).push(count).op(Less2).op(Not);
    Actions step;
    step.push(var).push(var).op(GetVariable).op(Increment).op(SetVariable);
    Actions out;
    out.push(var).push(0.0).op(SetVariable);
    append(out, head);
    out.branchIf(static_cast<std::int16_t>(body.size() + step.size() + 5));
    append(out, body);
    append(out, step);
    out.jump(static_cast<std::int16_t>(-static_cast<int>(head.size() + 5 + body.size() + step.size() + 5)));
    return out;
}

// A small stack notation, one token per action:
//   'text'  12  -1.5  null  undef  true  false       pushes
//   (a,b){ ... }                                       an anonymous function
//   get set getm setm call callm new newm arr obj pop trace ret add sub lt not dup typeof throw
//   forever (a jump onto itself: a loop that never ends)
// Calls take their arguments as the player does: pushed last one first,
// then their count, then the name (and for callm the object below the name).
inline Actions compile(std::string_view src, std::size_t& pos)
{
    static const std::pair<std::string_view, std::uint8_t> ops[] = {{"get", GetVariable}, {"set", SetVariable},
        {"getm", GetMember}, {"setm", SetMember}, {"call", CallFunction}, {"callm", CallMethod}, {"new", NewObject},
        {"newm", NewMethod}, {"arr", InitArray}, {"obj", InitObject}, {"pop", Pop}, {"trace", Trace}, {"ret", Return},
        {"add", Add2}, {"sub", Subtract}, {"lt", Less2}, {"not", Not}, {"dup", PushDuplicate}, {"typeof", TypeOf},
        {"throw", Throw}};
    Actions a;
    while (pos < src.size()) {
        if (std::isspace(static_cast<unsigned char>(src[pos]))) {
            ++pos;
            continue;
        }
        if (src[pos] == '\'') {
            const std::size_t end = src.find('\'', pos + 1);
            a.push(src.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        std::size_t end = pos;
        while (end < src.size() && !std::isspace(static_cast<unsigned char>(src[end])))
            ++end;
        const std::string_view token = src.substr(pos, end - pos);
        pos = end;
        if (token == "}")
            return a;
        if (token.front() == '(') {
            std::vector<std::string> params;
            std::string_view list = token.substr(1, token.find(')') - 1);
            while (!list.empty()) {
                const std::size_t comma = std::min(list.find(','), list.size());
                params.emplace_back(list.substr(0, comma));
                list.remove_prefix(std::min(comma + 1, list.size()));
            }
            a.defineFunction("", params, compile(src, pos));
            continue;
        }
        if (token == "forever") {
            a.jump(-5); // back onto itself
            continue;
        }
        if (token == "null" || token == "undef" || token == "true" || token == "false") {
            if (token == "null")
                a.pushNull();
            else if (token == "undef")
                a.pushUndefined();
            else
                a.pushBool(token == "true");
            continue;
        }
        bool found = false;
        for (const auto& [name, code] : ops)
            if (token == name) {
                a.op(code);
                found = true;
            }
        if (!found)
            a.push(std::stod(std::string(token)));
    }
    return a;
}

inline Actions compile(std::string_view src)
{
    std::size_t pos = 0;
    return compile(src, pos);
}

// keep = []; s = an 8 MiB string (when asked), half the longest a string
// may be, so that each s + i is a new string; then `body` a thousand times.
inline Actions grower(const Actions& body, bool bigString)
{
    Actions a;
    a.push("keep").push(0.0).op(InitArray).op(SetVariable);
    if (bigString) {
        a.push("s").push("x").op(SetVariable);
        append(
            a, loop("j", 23,
                   Actions().push("s").push("s").op(GetVariable).push("s").op(GetVariable).op(Add2).op(SetVariable)));
    }
    append(a, loop("i", 1000, body));
    a.push("grew").trace();
    return a;
}

// keep[i] = <what `value` pushes>
inline Actions keepEach(const Actions& value)
{
    Actions a;
    a.push("keep").op(GetVariable).push("i").op(GetVariable);
    append(a, value);
    return a.op(SetMember);
}

struct Program {
    const char* name;
    const char* file; // the fixture's file name, without its extension
    Actions actions;
};

// Scripts that keep what they make until the movie's memory budget stops them.
inline std::vector<Program> memoryGrowers()
{
    Actions longArray;
    longArray.push("t").push(0.0).op(InitArray).op(SetVariable);
    longArray.push("t").op(GetVariable).push("length").push(4000000.0).op(SetMember);
    // The length alone holds nothing: the copy has every element.
    append(longArray, keepEach(Actions().push(0.0).push("t").op(GetVariable).push("concat").op(CallMethod)));
    return {
        {"new 8 MiB strings", "grow-strings",
            grower(keepEach(Actions().push("s").op(GetVariable).push("i").op(GetVariable).op(Add2)), true)},
        {"a.length = 4000000; a.concat()", "grow-length", grower(longArray, false)},
        {"new BitmapData(2880, 2880)", "grow-bitmapdata",
            grower(keepEach(Actions()
                                .push(2880.0)
                                .push(2880.0)
                                .push(2.0)
                                .push("flash")
                                .op(GetVariable)
                                .push("display")
                                .op(GetMember)
                                .push("BitmapData")
                                .op(NewMethod)),
                false)},
        {"split(\"\") of 8 MiB", "grow-split",
            grower(
                keepEach(Actions().push("").push(1.0).push("s").op(GetVariable).push("split").op(CallMethod)), true)},
    };
}

// h = null; `links` times h = <link from h>; h = null; trace("freed").
inline Actions chain(double links, const Actions& link)
{
    Actions a;
    a.push("h").pushNull().op(SetVariable);
    Actions body = link;
    body.op(SetVariable);
    append(a, loop("i", links, body));
    a.push("h").pushNull().op(SetVariable);
    a.push("freed").trace();
    return a;
}

// h = {n: h}, the new head from the old one.
inline Actions objectLink()
{
    return Actions().push("h").push("n").push("h").op(GetVariable).push(1.0).op(InitObject);
}

// o = {}; o.valueOf = function () { <body> return <n>; }, left in variable `name`.
inline std::string valueOfObject(
    const std::string& name, const std::string& body, const std::string& result, const char* method = "valueOf")
{
    return "'" + name + "' 0 obj set '" + name + "' get '" + method + "' (){ " + body + " " + result + " ret } setm ";
}

struct NotationCase {
    const char* name;
    int version;
    std::string script; // in the notation above
    std::vector<std::string> expected;
};

inline const std::string kArray1234 = "'a' 4 3 2 1 4 arr set ";
// a.length = 1000; a.length = 0: the array's storage moves, then it is empty.
inline const std::string kEmptyA = "'a' get 'length' 1000 setm 'a' get 'length' 0 setm";

// Array built-ins whose callbacks (valueOf, toString, the comparator) empty
// or grow the very array the built-in is working on.
inline std::vector<NotationCase> arrayMutations()
{
    return {
        // a.splice(o, 2), where o.valueOf empties a: nothing is left to remove.
        {"splice start empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "1")
                + "2 'o' get 2 'a' get 'splice' callm 'length' getm trace 'a' get 'length' getm trace"),
            {"0", "0"}},
        // a.slice(0, o), o.valueOf empties a.
        {"slice end empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "4") + "'o' get 0 2 'a' get 'slice' callm 'length' getm trace"),
            {"0"}},
        // a = [3, 1, 2]; a.sort(function (x, y) { a.length = 0; return x - y; }): sorted as it was.
        {"sort comparator empties the array", 7,
            "'a' 2 1 3 3 arr set (x,y){ " + kEmptyA
                + " 'x' get 'y' get sub ret } 1 'a' get 'sort' callm pop 'a' get trace",
            {"1,2,3"}},
        // a = [o, "b", "a"], o.toString empties a and answers "c".
        {"sort element toString empties the array", 7,
            (valueOfObject("o", kEmptyA, "'c'", "toString")
                + "'a' 'a' 'b' 'o' get 3 arr set 0 'a' get 'sort' callm pop 'a' get trace 'a' get 'length' getm trace"),
            {"a,b,c", "0"}},
        // f = ["x", o]: o.toString grows f far past its storage while sortOn reads it.
        {"sortOn field name grows the field list", 7,
            (valueOfObject("o", "'f' get 'length' 5000 setm", "'y'", "toString")
                + "'f' 'o' get 'x' 2 arr set "
                  "'a' 'x' 1 1 obj 'x' 2 1 obj 2 arr set 'f' get 1 'a' get 'sortOn' callm pop "
                  "'a' get 0 getm 'x' getm trace 'f' get 'length' getm trace"),
            {"1", "5000"}},
        // join: an element's toString empties the array being joined.
        {"join element empties the array", 7,
            (valueOfObject("o", kEmptyA, "'z'", "toString")
                + "'a' 'o' get 'y' 'x' 3 arr set '-' 1 'a' get 'join' callm trace"),
            {"x-y-z"}},
    };
}

// ---- scripts that end badly from inside a callback

// How a callback ends: it throws what nothing catches, or it recurses
// until the player stops the frame's scripts.
struct Ending {
    const char* name;
    std::string body; // in the notation above
};
inline std::vector<Ending> endings()
{
    return {
        {"throw", "'boom' throw"},
        {"abort", "'r' (){ 0 'r' call } set 0 'r' call pop"},
    };
}
// A callback that never ends, for the callbacks that come round every frame.
inline Ending endlessLoop()
{
    return {"loop", "forever"};
}
inline bool comesRound(const std::string_view name)
{
    return name == "frame" || name == "clip-event" || name == "enter-frame" || name == "interval";
}

// What the player must do for a callback to run: the pointer pressed and
// let go on the middle of the stage, a key pressed and let go.
enum class Trigger { None, Click, Key };

// One kind of callback. `setup` runs in frame 1 with $ standing for a
// function whose body is the ending; `clipEvent`, when set, places a
// sprite whose onClipEvent (those event bits) is the ending itself;
// `button` places a button over the stage whose press is the ending.
struct CallbackCase {
    const char* name;
    std::string setup;
    Trigger trigger = Trigger::None;
    std::uint32_t clipEvent = 0;
    bool button = false;
    // Files the movie loads, beside it: name and contents.
    std::vector<std::pair<std::string, std::string>> files = {};
};

inline std::vector<CallbackCase> throwingCallbacks()
{
    const std::string listener = "'o' 0 obj set 'o' get ";
    // _root.createTextField("f", 1, 0, 0, 100, 20).variable = "v"
    const std::string kField = "20 100 0 0 1 'f' 6 '_root' get 'createTextField' callm pop "
                               "'_root' get 'f' getm 'variable' 'v' setm ";
    return {
        {"frame", "$!"},
        {"clip-event", "", Trigger::None, 0x2 /* enterFrame */},
        {"clip-load", "", Trigger::None, 0x1 /* load */},
        {"button", "", Trigger::Click, 0, true},
        {"enter-frame", "'_root' get 'onEnterFrame' $ setm"},
        {"interval", "0 $ 2 'setInterval' call pop"},
        {"timeout", "0 $ 2 'setTimeout' call pop"},
        {"key-listener", listener + "'onKeyDown' $ setm 'o' get 1 'Key' get 'addListener' callm pop", Trigger::Key},
        {"mouse-listener", listener + "'onMouseDown' $ setm 'o' get 1 'Mouse' get 'addListener' callm pop",
            Trigger::Click},
        {"clip-mouse-handler", "'_root' get 'onMouseUp' $ setm", Trigger::Click},
        {"xml-onload", "'x' 0 'XML' new set 'x' get 'onLoad' $ setm 'data.xml' 1 'x' get 'load' callm pop",
            Trigger::None, 0, false, {{"data.xml", "<a>1</a>"}}},
        {"loadvars-onload", "'v' 0 'LoadVars' new set 'v' get 'onLoad' $ setm 'data.txt' 1 'v' get 'load' callm pop",
            Trigger::None, 0, false, {{"data.txt", "a=1&b=2"}}},
        {"socket",
            "'s' 0 'XMLSocket' new set 's' get 'onConnect' $ setm 1024 'localhost' 2 's' get 'connect' callm pop"},
        {"sort-comparator", "$ 1 3 1 2 3 arr 'sort' callm pop"},
        {"getter", listener + "null $ 'p' 3 'o' get 'addProperty' callm pop 'o' get 'p' getm trace"},
        {"setter", listener + "$ (){ 1 ret } 'p' 3 'o' get 'addProperty' callm pop 'o' get 'p' 2 setm"},
        {"tostring", listener + "'toString' $ setm 'o' get trace"},
        {"valueof", listener + "'valueOf' $ setm 'o' get 1 add trace"},
        {"watch", listener + "$ 'p' 2 'o' get 'watch' callm pop 'o' get 'p' 1 setm"},
        // The player looks a handler up: a getter, __resolve, or a getter in place of Key itself.
        {"handler-getter", "null $ 'onEnterFrame' 3 '_root' get 'addProperty' callm pop"},
        {"handler-resolve", "'_root' get '__resolve' $ setm", Trigger::Click},
        {"global-getter", "null $ 'Key' 3 '_global' get 'addProperty' callm pop", Trigger::Key},
        // A text field's variable, read by the player between scripts: a getter, an object's toString.
        {"field-variable", kField + "null $ 'v' 3 '_root' get 'addProperty' callm pop"},
        {"field-tostring", kField + "'v' 0 obj set 'v' get 'toString' $ setm"},
        // What a frame's uncaught throw leaves is read by the player after the script has ended.
        {"thrown-tostring", listener + "'toString' $ setm 'o' get throw"},
    };
}

// The setup of `c` with its callbacks ending as `e` says.
inline std::string callbackScript(const CallbackCase& c, const Ending& e)
{
    std::string out;
    for (std::size_t i = 0; i < c.setup.size(); ++i) {
        if (c.setup[i] != '$')
            out += c.setup[i];
        else if (i + 1 < c.setup.size() && c.setup[i + 1] == '!')
            out += e.body, ++i; // the ending itself, not wrapped
        else
            out += "(){ " + e.body + " }";
    }
    return out;
}

// The movie of `c` ending as `e`: frame 1 sets the callback up, each of
// `frames` frames traces "frame N" first (N from 1), and every frame stops
// nowhere (the movie loops).
inline SwfBuilder callbackMovie(const CallbackCase& c, const Ending& e, int frames)
{
    SwfBuilder b(8);
    b.stage(200, 100);
    if (c.button) {
        b.defineShape(1, Shape::rectangle(Rect{0, 200 * 20, 0, 100 * 20}, Fill::solid(0xFF336699)));
        ButtonRecord r;
        r.character = 1;
        b.defineButton2(2, {r}, {ButtonAction{0x0004 /* press */, compile(e.body)}});
        b.placeObject2([] {
            Place p;
            p.character = 2;
            p.depth = 2;
            return p;
        }());
    }
    if (c.clipEvent) {
        Timeline inner;
        inner.showFrame();
        b.defineSprite(3, inner);
        Place p;
        p.character = 3;
        p.depth = 3;
        p.name = "hostile";
        p.clipActions.emplace_back(c.clipEvent, compile(e.body));
        b.placeObject2(p);
    }
    for (int frame = 1; frame <= frames; ++frame) {
        Actions a;
        a.push("frame " + std::to_string(frame)).trace();
        if (frame == 1)
            append(a, compile(callbackScript(c, e)));
        b.doAction(a).showFrame();
    }
    return b;
}

} // namespace swf::hostile
