// Where the keyboard focus goes when a movie loads over what holds it or its
// level is unloaded, and what a clip keeps of itself when a movie loads over it.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

std::vector<int> versions6to8()
{
    return {6, 7, 8};
}

// ---- the focus lost to a load

// _level0.F += piece
void noteFocus(Code& a, const Expr& piece)
{
    setMember(a, var("_level0"), "F", cat(mem(var("_level0"), "F"), piece));
}

Expr focusNow()
{
    return cat(text(""), method(var("Selection"), "getFocus", {}));
}

// loadMovieNum(url, level) as compiled: the empty url unloads.
void loadLevel(Code& a, const std::string& url, int level)
{
    a.push(std::string_view(url)).push(std::string_view("_level" + std::to_string(level)));
    a.record(GetURL2, {0});
}

// A focus handler noting who heard it and its arguments.
Expr focusHearing(const std::string& who)
{
    Code body;
    noteFocus(body, cat(cat(text(who + "("), words({mem(var("arguments"), "length"), mem(var("arguments"), "0"),
                                                 mem(var("arguments"), "1")})),
                        text(");")));
    return fn({}, body);
}

std::string focusChild(int version)
{
    return "clip-load-focus-child-v" + std::to_string(version) + ".swf";
}

// Two frames, stopped on its first, which notes where it landed and the focus then.
BesideMovie focusChildMovie(int version)
{
    return {focusChild(version), version, [](swf::SwfBuilder& movie) {
                Code a;
                noteFocus(a,
                    cat(cat(text("child frame 1 in "), var("this")), cat(cat(text(" focus="), focusNow()), text(";"))));
                a.op(Stop);
                movie.doAction(a.actions()).showFrame();
                movie.showFrame();
            }};
}

// An input field `name` in `holder`, hearing its focus events.
void inputField(Code& a, const std::string& holder, const std::string& name)
{
    run(a, method(var(holder), "createTextField", {text(name), num(5), num(0), num(0), num(100), num(20)}));
    const std::string path = holder + "." + name;
    setMember(a, var(path), "type", text("input"));
    setMember(a, var(path), "onKillFocus", focusHearing(name + " onKillFocus"));
    setMember(a, var(path), "onSetFocus", focusHearing(name + " onSetFocus"));
}

void traceFocusLog(Code& a, const std::string& when)
{
    trace(a, when + " log", mem(var("_level0"), "F"));
    trace(a, when + " focus", focusNow());
    setMember(a, var("_level0"), "F", text(""));
}

const BehaviourTable kLoadFocus = [] {
    BehaviourTable t{"clip-load-focus", versions6to8(), [](swf::SwfBuilder& movie, int version) {
                         const std::string child = focusChild(version);
                         Code a;
                         setMember(a, var("_level0"), "F", text(""));
                         set(a, "sel", object({{"onSetFocus", focusHearing("sel onSetFocus")}}));
                         run(a, method(var("Selection"), "addListener", {var("sel")}));
                         // A field in a clip a movie loads over.
                         run(a, method(var("_root"), "createEmptyMovieClip", {text("h"), num(1)}));
                         setMember(a, var("h"), "onKillFocus", focusHearing("h onKillFocus"));
                         inputField(a, "h", "f");
                         run(a, method(var("Selection"), "setFocus", {var("h.f")}));
                         loadLevel(a, child, 1);
                         traceFocusLog(a, "field focused");
                         movie.doAction(a.actions()).showFrame();
                         movie.showFrame().showFrame();
                         // Frame 4: level 1 is in; the field's holder loaded over.
                         Code h;
                         traceFocusLog(h, "level loaded");
                         run(h, method(var("h"), "loadMovie", {text(child)}));
                         traceFocusLog(h, "field's holder loaded, just after");
                         movie.doAction(h.actions()).showFrame();
                         for (int f = 5; f < 10; ++f)
                             movie.showFrame();
                         // Frame 10: a clip that takes the focus itself, loaded over.
                         Code b;
                         traceFocusLog(b, "field's holder loaded");
                         trace(b, "typeof h.onKillFocus", typeOf(mem(var("h"), "onKillFocus")));
                         run(b, method(var("_root"), "createEmptyMovieClip", {text("k"), num(2)}));
                         setMember(b, var("k"), "focusEnabled", op2(num(1), num(1), Equals2));
                         setMember(b, var("k"), "onKillFocus", focusHearing("k onKillFocus"));
                         run(b, method(var("Selection"), "setFocus", {var("k")}));
                         traceFocusLog(b, "clip focused");
                         run(b, method(var("k"), "loadMovie", {text(child)}));
                         traceFocusLog(b, "clip loaded, just after");
                         movie.doAction(b.actions()).showFrame();
                         for (int f = 11; f < 18; ++f)
                             movie.showFrame();
                         // Frame 18: a field on level 1, and the level unloaded.
                         Code c;
                         traceFocusLog(c, "clip loaded");
                         inputField(c, "_level1", "lf");
                         run(c, method(var("Selection"), "setFocus", {var("_level1.lf")}));
                         traceFocusLog(c, "level's field focused");
                         loadLevel(c, "", 1);
                         traceFocusLog(c, "level unloaded, just after");
                         movie.doAction(c.actions()).showFrame();
                         for (int f = 19; f < 24; ++f)
                             movie.showFrame();
                         Code d;
                         traceFocusLog(d, "level unloaded");
                         d.op(Stop);
                         movie.doAction(d.actions()).showFrame();
                     }};
    t.frames = 26;
    for (int v : versions6to8())
        t.beside.push_back(focusChildMovie(v));
    return t;
}();

// Disabled until its level load waits for the child's own sign: the second
// player lands level 1 frames later than this one, so the rows of frame 4
// still hang on timing.
TEST(BehaviourTables, DISABLED_ClipLoadFocus)
{
    expectTableMatches(kLoadFocus);
}

// ---- what a clip keeps of itself when a movie loads over it

// _level0.O += piece
void noteOver(Code& a, const Expr& piece)
{
    setMember(a, var("_level0"), "O", cat(mem(var("_level0"), "O"), piece));
}

// The file name a clip's _url ends with (the folder differs between players).
Expr urlFile(const Expr& clip)
{
    return [clip](Code& c) {
        const Expr url = mem(clip, "_url");
        method(url, "substr", {op2(method(url, "lastIndexOf", {text("/")}), num(1), Add2)})(c);
    };
}

std::string overChild(int version)
{
    return "clip-load-over-child-v" + std::to_string(version) + ".swf";
}

// Three frames that play, each noting what the movie reads of its loading.
BesideMovie overChildMovie(int version)
{
    return {overChild(version), version, [](swf::SwfBuilder& movie) {
                for (int f = 1; f <= 3; ++f) {
                    Code a;
                    noteOver(a, cat(words({text("child frame " + std::to_string(f)), mem(var("this"), "_framesloaded"),
                                        mem(var("this"), "_totalframes"),
                                        op2(method(var("this"), "getBytesLoaded", {}),
                                            method(var("this"), "getBytesTotal", {}), Equals2),
                                        urlFile(var("this"))}),
                                    text(";")));
                    if (f == 3)
                        a.op(Stop);
                    movie.doAction(a.actions()).showFrame();
                }
            }};
}

const std::vector<std::pair<std::string, double>> kOverProps{
    {"_x", 33}, {"_y", 44}, {"_alpha", 50}, {"_rotation", 30}, {"_xscale", 200}, {"_yscale", 150}};

void readOver(Code& a, const std::string& when)
{
    trace(a, when + " log", mem(var("_level0"), "O"));
    setMember(a, var("_level0"), "O", text(""));
    trace(a, when + " typeof over", typeOf(var("over")));
    for (const auto& [prop, value] : kOverProps)
        trace(a, when + "   over." + prop, mem(var("over"), prop));
    for (const char* m : {"_visible", "_name", "_target", "_parent", "_framesloaded", "_totalframes", "v"})
        trace(a, when + "   over." + m, mem(var("over"), m));
    trace(a, when + "   over._url", urlFile(var("over")));
    for (const char* m : {"onEnterFrame", "onLoad", "onData", "onUnload", "onMouseDown"})
        trace(a, when + "   typeof over." + m, typeOf(mem(var("over"), m)));
    trace(a, when + "   old reference is it", op2(var("ref"), var("over"), Equals2));
    trace(a, when + " onEnterFrame saw frames", var("efFrames"));
}

const BehaviourTable kLoadOver = [] {
    BehaviourTable t{"clip-load-over", {5, 6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
                         movie.defineSprite(20, swf::Timeline().showFrame().showFrame());
                         swf::Place p = swf::Place::of(20, 20);
                         p.name = "over";
                         movie.placeObject2(p);
                         Code a;
                         setMember(a, var("_level0"), "O", text(""));
                         for (const auto& [prop, value] : kOverProps)
                             setMember(a, var("over"), prop, num(value));
                         setMember(a, var("over"), "_visible", op2(num(1), num(2), Equals2));
                         setMember(a, var("over"), "v", num(1));
                         set(a, "ref", var("over"));
                         for (const char* m : {"onLoad", "onData", "onUnload", "onMouseDown"}) {
                             Code body;
                             noteOver(body, text(std::string(m) + ";"));
                             setMember(a, var("over"), m, fn({}, body));
                         }
                         // Heard every frame: it notes the frames of what it runs on.
                         Code ef;
                         setMember(ef, var("_level0"), "efFrames", mem(var("this"), "_totalframes"));
                         setMember(a, var("over"), "onEnterFrame", fn({}, ef));
                         run(a, method(var("over"), "loadMovie", {text(overChild(version))}));
                         readOver(a, "just after");
                         movie.doAction(a.actions()).showFrame();
                         for (int f = 2; f < 12; ++f)
                             movie.showFrame();
                         Code b;
                         readOver(b, "landed");
                         b.op(Stop);
                         movie.doAction(b.actions()).showFrame();
                     }};
    t.frames = 14;
    for (int v : {5, 6, 7, 8})
        t.beside.push_back(overChildMovie(v));
    return t;
}();

// Not followed yet: a load resets the clip's _visible, and its _url reads
// the parent's until the movie lands (the turned and scaled values differ in
// the last digits of the second player's matrix).
TEST(BehaviourTables, DISABLED_ClipLoadOver)
{
    expectTableMatches(kLoadOver);
}

} // namespace
