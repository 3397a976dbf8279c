// Built-ins that call back into a movie's script (valueOf, toString, a
// comparator, getters and setters) while they work on an array, a property
// list, a clip, a drawing, a text field or a bitmap: the script changes or
// removes what the built-in works on, and the built-in must neither read nor
// write memory it no longer owns. Each case is a small movie; the suite is
// meant to run clean under the address sanitizer as well.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::hostile;

// Plays the movie's first frame with `src` as its actions, after what `b` already holds.
std::vector<std::string> runScript(SwfBuilder& b, std::string_view src)
{
    b.doAction(compile(src)).showFrame();
    return playTraces(b);
}

std::vector<std::string> runScript(std::string_view src, int version)
{
    SwfBuilder b(static_cast<std::uint8_t>(version));
    return runScript(b, src);
}

const std::string kClipP = "1 'p' 2 '_root' get 'createEmptyMovieClip' callm pop ";
const std::string kRemoveP = "0 'p' get 'removeMovieClip' callm pop";

TEST(ScriptMutationSafety, BuiltInsSurviveScriptsThatChangeTheirData)
{
    // The array built-ins first, then the others.
    std::vector<NotationCase> cases = arrayMutations();
    const std::vector<NotationCase> others = {
        // ASSetPropFlags(t, [o, "b"], 1): o.toString grows the name list.
        {"ASSetPropFlags name grows the name list", 7,
            (valueOfObject("o", "'n' get 'length' 5000 setm", "'a'", "toString")
                + "'t' 'a' 1 'b' 2 2 obj set 'n' 'b' 'o' get 2 arr set "
                  "1 'n' get 't' get 3 'ASSetPropFlags' call pop "
                  "'a' 1 't' get 'isPropertyEnumerable' callm trace 'b' 1 't' get 'isPropertyEnumerable' callm trace"),
            {"false", "false"}},
        // A sort whose comparator answers at random stays inside the array.
        {"inconsistent comparator", 7,
            "'a' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 "
            "38 39 40 40 arr set (x,y){ 0 'Math' get 'random' callm 0.5 lt 0 'Math' get 'random' callm 0.5 lt sub ret } "
            "1 'a' get 'sort' callm pop 'a' get 'length' getm trace",
            {"40"}},
        // Array.prototype.splice called on a ColorTransform from a valueOf: the
        // transform has no length, so its storage stays and the field is set.
        {"ColorTransform field setter", 8,
            (std::string("'ct' 0 'flash' get 'geom' getm 'ColorTransform' newm set ")
                + valueOfObject("o", "0 'ct' get 2 'Array' get 'prototype' getm 'splice' getm 'call' callm pop", "5")
                + "'ct' get 'redOffset' 'o' get setm 'ct' get 'redOffset' getm typeof trace"),
            {"number"}},
        // p.createEmptyMovieClip("c", o): o.valueOf removes p.
        {"createEmptyMovieClip depth removes the parent", 7,
            (kClipP + valueOfObject("o", kRemoveP, "3")
                + "'o' get 'c' 2 'p' get 'createEmptyMovieClip' callm pop 'done' trace"),
            {"done"}},
        // p.lineTo(o, 10) after a moveTo: o.valueOf clears p's drawing.
        {"lineTo coordinate clears the drawing", 7,
            (kClipP + valueOfObject("o", "0 'p' get 'clear' callm pop", "10")
                + "0 0 2 'p' get 'moveTo' callm pop 10 'o' get 2 'p' get 'lineTo' callm pop 'done' trace"),
            {"done"}},
        // p.hitTest(o, 0, true): o.valueOf removes p.
        {"hitTest point removes the clip", 7,
            (kClipP + valueOfObject("o", kRemoveP, "0") + "true 0 'o' get 3 'p' get 'hitTest' callm trace"), {"false"}},
        // p.startDrag(false, o, 0, 10, 10): o.valueOf removes p.
        {"startDrag limit removes the clip", 7,
            kClipP + valueOfObject("o", kRemoveP, "0")
                + "10 10 0 'o' get false 5 'p' get 'startDrag' callm pop 'p' get typeof trace",
            {"undefined"}},
        // new Color(p).setTransform(t), where reading t.ra removes p.
        {"Color.setTransform field removes the clip", 7,
            kClipP + "'c' 'p' get 1 'Color' new set 't' 0 obj set null (){ " + kRemoveP
                + " 50 ret } 'ra' 3 't' get "
                  "'addProperty' callm pop 't' get 1 'c' get 'setTransform' callm pop 'p' get typeof trace",
            {"undefined"}},
        // tf.setTextFormat(0, o, fmt): o.valueOf removes the field.
        {"setTextFormat range removes the field", 7,
            (std::string(
                 "20 100 0 0 5 'tf' 6 '_root' get 'createTextField' callm pop 'tf' get 'text' 'hello world' setm ")
                + "'fmt' 0 'TextFormat' new set 'fmt' get 'bold' true setm "
                + valueOfObject(
                    "o", "'tf' get 1 'MovieClip' get 'prototype' getm 'removeMovieClip' getm 'call' callm pop", "11")
                + "'fmt' get 'o' get 0 3 'tf' get 'setTextFormat' callm pop 'done' trace"),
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
                + "'o' get 'r' get 2 'b' get 'fillRect' callm pop 'b' get 'width' getm trace"),
            {"-1"}},
        {"floodFill colour disposes the bitmap", 8,
            (std::string("'b' 10 10 2 'flash' get 'display' getm 'BitmapData' newm set ")
                + valueOfObject("o", "0 'b' get 'dispose' callm pop", "255")
                + "'o' get 1 1 3 'b' get 'floodFill' callm pop 'b' get 'width' getm trace"),
            {"-1"}},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    for (const NotationCase& c : cases)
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
    const std::string script = kClipP
                               + "255 1 'p' get 'beginFill' callm pop 0 200 2 'p' get 'moveTo' callm pop "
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
