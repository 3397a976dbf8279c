// Built-ins that call back into a movie's script (valueOf, toString, a
// comparator, getters and setters) while they work on an array, a property
// list, a clip, a drawing, a text field or a bitmap: the script changes or
// removes what the built-in works on, and the built-in must neither read nor
// write memory it no longer owns. Each case is a small movie; the suite is
// meant to run clean under the address sanitizer as well.

#include "Tests/Player/ScriptPlaySupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

// A small stack notation for the cases, one token per action:
//   'text'  12  -1.5  null  undef  true  false       pushes
//   (a,b){ ... }                                       an anonymous function
//   get set getm setm call callm new newm arr obj pop trace ret add sub lt not dup typeof
// Calls take their arguments as the player does: pushed last one first,
// then their count, then the name (and for callm the object below the name).
Actions compile(std::string_view src, std::size_t& pos)
{
    static const std::pair<std::string_view, std::uint8_t> ops[] = {{"get", 0x1C}, {"set", 0x1D}, {"getm", 0x4E},
        {"setm", 0x4F}, {"call", 0x3D}, {"callm", 0x52}, {"new", 0x40}, {"newm", 0x53}, {"arr", 0x42}, {"obj", 0x43},
        {"pop", 0x17}, {"trace", 0x26}, {"ret", 0x3E}, {"add", 0x47}, {"sub", 0x0B}, {"lt", 0x48}, {"not", 0x12},
        {"dup", 0x4C}, {"typeof", 0x44}};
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

// Plays the movie's first frame with `src` as its actions, after what `b` already holds.
std::vector<std::string> runScript(SwfBuilder& b, std::string_view src)
{
    std::size_t pos = 0;
    b.doAction(compile(src, pos)).showFrame();
    return playTraces(b);
}

std::vector<std::string> runScript(std::string_view src, int version)
{
    SwfBuilder b(static_cast<std::uint8_t>(version));
    return runScript(b, src);
}

struct Case {
    const char* name;
    int version;
    std::string script;
    std::vector<std::string> expected;
};

// o = {}; o.valueOf = function () { <body> return <n>; }, left in variable `name`.
std::string valueOfObject(const std::string& name, const std::string& body, const std::string& result,
    const char* method = "valueOf")
{
    return "'" + name + "' 0 obj set '" + name + "' get '" + method + "' (){ " + body + " " + result + " ret } setm ";
}

const std::string kArray1234 = "'a' 4 3 2 1 4 arr set ";
// a.length = 1000; a.length = 0: the array's storage moves, then it is empty.
const std::string kEmptyA = "'a' get 'length' 1000 setm 'a' get 'length' 0 setm";
const std::string kClipP = "1 'p' 2 '_root' get 'createEmptyMovieClip' callm pop ";
const std::string kRemoveP = "0 'p' get 'removeMovieClip' callm pop";

TEST(ScriptMutationSafety, BuiltInsSurviveScriptsThatChangeTheirData)
{
    const std::vector<Case> cases = {
        // a.splice(o, 2), where o.valueOf empties a: nothing is left to remove.
        {"splice start empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "1")
                + "2 'o' get 2 'a' get 'splice' callm 'length' getm trace 'a' get 'length' getm trace")
                ,
            {"0", "0"}},
        // a.slice(0, o), o.valueOf empties a.
        {"slice end empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "4") + "'o' get 0 2 'a' get 'slice' callm 'length' getm trace")
                ,
            {"0"}},
        // a = [3, 1, 2]; a.sort(function (x, y) { a.length = 0; return x - y; }): sorted as it was.
        {"sort comparator empties the array", 7,
            "'a' 2 1 3 3 arr set (x,y){ " + kEmptyA + " 'x' get 'y' get sub ret } 1 'a' get 'sort' callm pop 'a' get trace",
            {"1,2,3"}},
        // a = [o, "b", "a"], o.toString empties a and answers "c".
        {"sort element toString empties the array", 7,
            (valueOfObject("o", kEmptyA, "'c'", "toString")
                + "'a' 'a' 'b' 'o' get 3 arr set 0 'a' get 'sort' callm pop 'a' get trace 'a' get 'length' getm trace")
                ,
            {"a,b,c", "0"}},
        // f = ["x", o]: o.toString grows f far past its storage while sortOn reads it.
        {"sortOn field name grows the field list", 7,
            (valueOfObject("o", "'f' get 'length' 5000 setm", "'y'", "toString")
                + "'f' 'o' get 'x' 2 arr set "
                  "'a' 'x' 1 1 obj 'x' 2 1 obj 2 arr set 'f' get 1 'a' get 'sortOn' callm pop "
                  "'a' get 0 getm 'x' getm trace 'f' get 'length' getm trace")
                ,
            {"1", "5000"}},
        // ASSetPropFlags(t, [o, "b"], 1): o.toString grows the name list.
        {"ASSetPropFlags name grows the name list", 7,
            (valueOfObject("o", "'n' get 'length' 5000 setm", "'a'", "toString")
                + "'t' 'a' 1 'b' 2 2 obj set 'n' 'b' 'o' get 2 arr set "
                  "1 'n' get 't' get 3 'ASSetPropFlags' call pop "
                  "'a' 1 't' get 'isPropertyEnumerable' callm trace 'b' 1 't' get 'isPropertyEnumerable' callm trace")
                ,
            {"false", "false"}},
        // join: an element's toString empties the array being joined.
        {"join element empties the array", 7,
            (valueOfObject("o", kEmptyA, "'z'", "toString") + "'a' 'o' get 'y' 'x' 3 arr set '-' 1 'a' get 'join' callm trace")
                ,
            {"x-y-z"}},
        // A sort whose comparator answers at random stays inside the array.
        {"inconsistent comparator", 7,
            "'a' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 "
            "38 39 40 40 arr set (x,y){ 0 'Math' get 'random' callm 0.5 lt 0 'Math' get 'random' callm 0.5 lt sub ret } "
            "1 'a' get 'sort' callm pop 'a' get 'length' getm trace",
            {"40"}},
        // ColorTransform storage emptied by Array.prototype.splice called on it from a valueOf.
        {"ColorTransform field setter", 8,
            (std::string("'ct' 0 'flash' get 'geom' getm 'ColorTransform' newm set ")
                + valueOfObject("o", "0 'ct' get 2 'Array' get 'prototype' getm 'splice' getm 'call' callm pop", "5")
                + "'ct' get 'redOffset' 'o' get setm 'ct' get 'redOffset' getm typeof trace")
                ,
            {"undefined"}},
        // p.createEmptyMovieClip("c", o): o.valueOf removes p.
        {"createEmptyMovieClip depth removes the parent", 7,
            (kClipP + valueOfObject("o", kRemoveP, "3") + "'o' get 'c' 2 'p' get 'createEmptyMovieClip' callm pop 'done' trace")
                ,
            {"done"}},
        // p.lineTo(o, 10) after a moveTo: o.valueOf clears p's drawing.
        {"lineTo coordinate clears the drawing", 7,
            (kClipP + valueOfObject("o", "0 'p' get 'clear' callm pop", "10")
                + "0 0 2 'p' get 'moveTo' callm pop 10 'o' get 2 'p' get 'lineTo' callm pop 'done' trace")
                ,
            {"done"}},
        // p.hitTest(o, 0, true): o.valueOf removes p.
        {"hitTest point removes the clip", 7,
            (kClipP + valueOfObject("o", kRemoveP, "0") + "true 0 'o' get 3 'p' get 'hitTest' callm trace")
                ,
            {"false"}},
        // p.startDrag(false, o, 0, 10, 10): o.valueOf removes p.
        {"startDrag limit removes the clip", 7,
            kClipP + valueOfObject("o", kRemoveP, "0") + "10 10 0 'o' get false 5 'p' get 'startDrag' callm pop 'p' get typeof trace",
            {"undefined"}},
        // new Color(p).setTransform(t), where reading t.ra removes p.
        {"Color.setTransform field removes the clip", 7,
            kClipP + "'c' 'p' get 1 'Color' new set 't' 0 obj set null (){ " + kRemoveP + " 50 ret } 'ra' 3 't' get "
                     "'addProperty' callm pop 't' get 1 'c' get 'setTransform' callm pop 'p' get typeof trace",
            {"undefined"}},
        // tf.setTextFormat(0, o, fmt): o.valueOf removes the field.
        {"setTextFormat range removes the field", 7,
            (std::string("20 100 0 0 5 'tf' 6 '_root' get 'createTextField' callm pop 'tf' get 'text' 'hello world' setm ")
                + "'fmt' 0 'TextFormat' new set 'fmt' get 'bold' true setm "
                + valueOfObject("o", "'tf' get 1 'MovieClip' get 'prototype' getm 'removeMovieClip' getm 'call' callm pop", "11")
                + "'fmt' get 'o' get 0 3 'tf' get 'setTextFormat' callm pop 'done' trace")
                ,
            {"done"}},
        // x = new XML("<a/><b/><c/>"); b watches its nextSibling and empties
        // x.childNodes when it changes; removing c relinks the siblings.
        {"XML sibling watcher empties the child list", 7,
            "'x' '<a/><b/><c/>' 1 'XML' new set "
            "(p,o,n){ 'x' get 'childNodes' getm 'length' 1000 setm 'x' get 'childNodes' getm 'length' 0 setm 'n' get ret } "
            "'nextSibling' 2 'x' get 'firstChild' getm 'nextSibling' getm 'watch' callm pop "
            "0 'x' get 'lastChild' getm 'removeNode' callm pop 'x' get 'childNodes' getm 'length' getm trace",
            {"0"}},
        // b.fillRect(r, o) and b.floodFill(1, 1, o): o.valueOf disposes b.
        {"fillRect colour disposes the bitmap", 8,
            (std::string("'b' 10 10 2 'flash' get 'display' getm 'BitmapData' newm set ")
                + "'r' 'x' 0 'y' 0 'width' 10 'height' 10 4 obj set "
                + valueOfObject("o", "0 'b' get 'dispose' callm pop", "0")
                + "'o' get 'r' get 2 'b' get 'fillRect' callm pop 'b' get 'width' getm trace")
                ,
            {"-1"}},
        {"floodFill colour disposes the bitmap", 8,
            (std::string("'b' 10 10 2 'flash' get 'display' getm 'BitmapData' newm set ")
                + valueOfObject("o", "0 'b' get 'dispose' callm pop", "255")
                + "'o' get 1 1 3 'b' get 'floodFill' callm pop 'b' get 'width' getm trace")
                ,
            {"-1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runScript(c.script, c.version), c.expected) << c.name;
}

// hitTest with the shape flag answers for the fills themselves, of a
// timeline's shape and of a script's drawing alike: a point inside the
// bounds but outside the fill misses.
TEST(ScriptMutationSafety, ShapeFlagHitTestFollowsTheFills)
{
    swf::Shape triangle;
    triangle.bounds = {0, 2000, 0, 2000};
    triangle.fills.push_back(swf::Fill::solid(0xFFFF0000));
    triangle.path.fill1(1).moveTo(0, 0).lineTo(2000, 0).lineTo(0, 2000).lineTo(0, 0);
    SwfBuilder b(7);
    b.defineShape(1, triangle).placeObject(1, 1);
    const std::string script = kClipP + "255 1 'p' get 'beginFill' callm pop 0 200 2 'p' get 'moveTo' callm pop "
                                        "0 300 2 'p' get 'lineTo' callm pop 100 200 2 'p' get 'lineTo' callm pop "
                                        "0 'p' get 'endFill' callm pop "
                                        "true 10 10 3 '_root' get 'hitTest' callm trace "
                                        "true 90 90 3 '_root' get 'hitTest' callm trace "
                                        "false 90 90 3 '_root' get 'hitTest' callm trace "
                                        "true 10 210 3 'p' get 'hitTest' callm trace "
                                        "true 90 290 3 'p' get 'hitTest' callm trace";
    EXPECT_EQ(runScript(b, script), (std::vector<std::string>{"true", "false", "true", "true", "false"}));
}

} // namespace
