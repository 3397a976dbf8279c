// What scripts drive on the display list: making clips at odd depths with odd
// names, moving and removing them, and an empty clip's timeline properties,
// per movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace swf::action;

using swf::Actions;
using Push = std::function<void(Actions&)>;

// The number is copied into the closure, and nothing is written until the closure is run on an
// Actions. One Push can therefore be built in a table of cases and emitted many times.
Push num(double d)
{
    return [d](Actions& a) { a.push(d); };
}
// Takes and captures a whole std::string, because callers pass names built on the spot, such as
// "m0", which are gone by the time the bytecode is written. The view made inside refers to the
// captured copy.
Push str(std::string s)
{
    return [s](Actions& a) { a.push(std::string_view(s)); };
}
// The path is looked up when the movie plays, not when the closure is built, so a row can name a
// clip that an earlier action in the same script makes or removes.
Push var(std::string path)
{
    return [path](Actions& a) { a.push(std::string_view(path)).op(GetVariable); };
}
Push undef()
{
    return [](Actions& a) { a.pushUndefined(); };
}

// target.method(args...) with its answer left on the stack.
Push call(std::string target, std::string method, std::vector<Push> args)
{
    // The closure holds copies of all three parameters, since callers keep it, or hand it to row
    // and run, after this function has returned.
    return [target, method, args](Actions& a) {
        // CallMethod takes the method name, the object, the argument count and then the arguments
        // from the top of the stack, so the last argument has to go on first. For
        // createEmptyMovieClip("m0", 1) on _root the pushes are 1, "m0", 2, the value of _root and
        // the method name.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            (*it)(a);
        // The count must equal the number of values pushed above, or the call would take too few
        // values or too many. An empty list still needs its 0.
        a.push(static_cast<double>(args.size()));
        a.push(std::string_view(target)).op(GetVariable);
        a.push(std::string_view(method)).op(CallMethod);
    };
}
Push member(std::string target, std::string name)
{
    // Works as call does up to the name, but GetMember leaves the property's value where a call
    // would leave its answer. A target that names nothing is read as a member of undefined.
    return [target, name](Actions& a) {
        a.push(std::string_view(target)).op(GetVariable).push(std::string_view(name)).op(GetMember);
    };
}

// Traces "label: type value", the value worked out once.
void row(Actions& a, std::string_view label, const Push& value)
{
    // `value` has to leave exactly one entry on the stack. Running it once matters because many
    // rows make a clip, and working it out again for the type and again for the text would make it
    // twice.
    value(a);
    // StoreRegister copies the top of the stack without taking it off, so the Pop is needed to
    // leave the stack as it was before the row. Register 1 is overwritten by the next row.
    a.record(StoreRegister, std::vector<std::uint8_t>{1}).op(Pop);
    a.push(label).push(": ").op(StringAdd);
    // The line is built from left to right, with each StringAdd joining the newest piece to the
    // text so far. A value of 3 under the label "x" comes out as "x: number 3".
    a.pushRegister(1).op(TypeOf).op(StringAdd).push(" ").op(StringAdd);
    a.pushRegister(1).op(StringAdd).trace();
}
// Runs `value` and drops its answer.
void run(Actions& a, const Push& value)
{
    // A call leaves one entry even when the method returns nothing, so without the Pop each
    // dropped answer would stay on the stack for the rest of the script.
    value(a);
    a.op(Pop);
}

// The label goes into the trace and the push into the bytecode. They are kept apart because the
// depths include strings and undefined, which share no C++ type with the numbers.
struct Depth {
    std::string label;
    Push push;
};
// Built on the first call and shared after that. The position in the list gives the clip its name
// in makeAtDepths, so inserting an entry renames the clips of all entries after it.
const std::vector<Depth>& oddDepths()
{
    // Several values come in pairs one step apart, -16383 with -16384 and 1048575 with 1048576, so
    // that a limit between them shows as a change from one row to the next. -4294967295 is 1 once
    // it is wrapped to 32 bits, which tells a player that wraps from one that clamps.
    static const std::vector<Depth> depths{
        {"1", num(1)},
        {"0", num(0)},
        {"-1", num(-1)},
        {"-16383", num(-16383)},
        {"-16384", num(-16384)},
        {"2.5", num(2.5)},
        {"-2.5", num(-2.5)},
        {"1048575", num(1048575)},
        {"1048576", num(1048576)},
        {"1e20", num(1e20)},
        {"-4294967295", num(-4294967295.0)},
        {"NaN", num(std::numeric_limits<double>::quiet_NaN())},
        {"Infinity", num(std::numeric_limits<double>::infinity())},
        {"-Infinity", num(-std::numeric_limits<double>::infinity())},
        {"'7'", str("7")},
        {"'x'", str("x")},
        {"undefined", undef()},
    };
    return depths;
}

// A sprite exported as "sym" for attachMovie, and one placed at depth 1 as "src"
// for duplicateMovieClip.
void clipSources(swf::SwfBuilder& movie)
{
    // Sprite 1 has a single empty frame. It is defined before the export and the placement because
    // both refer to it by its id.
    swf::Timeline inner;
    inner.showFrame();
    movie.defineSprite(1, inner);
    // The body is written by hand between beginTag and endTag, which needs the mark beginTag
    // returned. It holds the number of exports, then a character id and a name ending in a zero
    // byte for that one export.
    const std::size_t mark = movie.beginTag(56); // ExportAssets
    movie.out().u16(1);
    movie.out().u16(1);
    movie.out().cstring("sym");
    movie.endTag(mark);
    swf::Place p = swf::Place::of(1, 1);
    p.name = "src";
    movie.placeObject2(p);
}

// Each way of making a clip, at each odd depth: what it answers, the depth the
// new clip reports, and whether it is still there after removeMovieClip.
void makeAtDepths(Actions& a, const std::string& how)
{
    // Starts again at 0 for each way of making, so the three passes use the same names, m0 to m16.
    // A clip that outlasts its removeMovieClip is still there when a later pass makes one of the
    // same name.
    int i = 0;
    for (const Depth& d : oddDepths()) {
        const std::string name = "m" + std::to_string(i++);
        Push make;
        // The three methods take their arguments differently: attachMovie wants the exported name
        // before the new one, and duplicateMovieClip is called on the clip to copy, not on the
        // parent. Any other word in `how` is treated as a duplicate.
        if (how == "create")
            make = call("_root", "createEmptyMovieClip", {str(name), d.push});
        else if (how == "attach")
            make = call("_root", "attachMovie", {str("sym"), str(name), d.push});
        else
            make = call("src", "duplicateMovieClip", {str(name), d.push});
        row(a, how + " " + d.label, make);
        // Has to come before the removal, while the clip can still be asked. Where no clip was
        // made the name finds nothing, and the row records what calling a method on that gives.
        row(a, "  depth", call(name, "getDepth", {}));
        run(a, call(name, "removeMovieClip", {}));
        row(a, "  removed", var(name));
    }
}

const BehaviourTable kClipDepths{"clip-depths", versions5to8(), [](swf::SwfBuilder& movie, int) {
                                     // Comes before the script so that "sym" is exported and "src"
                                     // is on the stage by the time frame 1's actions attach and
                                     // copy them.
                                     clipSources(movie);
                                     Actions a;
                                     makeAtDepths(a, "create");
                                     makeAtDepths(a, "attach");
                                     makeAtDepths(a, "duplicate");
                                     movie.doAction(a).showFrame();
                                 }};

TEST(BehaviourTables, ClipDepths)
{
    expectTableMatches(kClipDepths);
}

// A five-frame sprite with labels "two" and "five", every frame stopped,
// placed as "tl".
void labelledSprite(swf::SwfBuilder& movie)
{
    // Labels and actions belong to the frame that the next showFrame ends, so both are added
    // before it. The stop in each frame keeps gotoAndPlay from running on past the frame it went
    // to.
    swf::Timeline inner;
    for (int f = 1; f <= 5; ++f) {
        if (f == 2)
            inner.frameLabel("two");
        if (f == 5)
            inner.frameLabel("five");
        inner.doAction(Actions().stop());
        inner.showFrame();
    }
    movie.defineSprite(2, inner);
    swf::Place p = swf::Place::of(2, 2);
    p.name = "tl";
    movie.placeObject2(p);
}

// gotoAndStop and gotoAndPlay with every form of frame: numbers in and out of
// range, numeric strings, labels in any case, scene forms and values of other
// types; each from frame 3, tracing where the clip went.
const BehaviourTable kClipGoto{"clip-goto", versions5to8(), [](swf::SwfBuilder& movie, int) {
                                   labelledSprite(movie);
                                   Actions a;
                                   // Each form is a whole argument list, so that a scene with a
                                   // frame and a call with no arguments go through the same loop
                                   // as the single values.
                                   const std::vector<std::pair<std::string, std::vector<Push>>> forms{
                                       {"1", {num(1)}},
                                       {"5", {num(5)}},
                                       {"0", {num(0)}},
                                       {"-1", {num(-1)}},
                                       {"6", {num(6)}},
                                       {"100", {num(100)}},
                                       {"NaN", {num(std::numeric_limits<double>::quiet_NaN())}},
                                       {"Infinity", {num(std::numeric_limits<double>::infinity())}},
                                       {"'4'", {str("4")}},
                                       {"' 4'", {str(" 4")}},
                                       {"'4 '", {str("4 ")}},
                                       {"'4.9'", {str("4.9")}},
                                       {"'0x2'", {str("0x2")}},
                                       {"'2abc'", {str("2abc")}},
                                       {"'-1'", {str("-1")}},
                                       {"'0'", {str("0")}},
                                       {"''", {str("")}},
                                       {"'two'", {str("two")}},
                                       {"'TWO'", {str("TWO")}},
                                       {"'Five'", {str("Five")}},
                                       {"'nolabel'", {str("nolabel")}},
                                       {"undefined", {undef()}},
                                       {"true", {[](Actions& x) { x.pushBool(true); }}},
                                       {"null", {[](Actions& x) { x.pushNull(); }}},
                                       {"'Scene 1', 2", {str("Scene 1"), num(2)}},
                                       {"'nothing', 4", {str("nothing"), num(4)}},
                                       {"'two', 4", {str("two"), num(4)}},
                                       {"4, 'two'", {num(4), str("two")}},
                                       {"(none)", {}},
                                   };
                                   for (const char* how : {"gotoAndStop", "gotoAndPlay"}) {
                                       for (const auto& [label, args] : forms) {
                                           // Puts the clip back on frame 3 before each form. No
                                           // form names frame 3, so a row that reads 3 means the
                                           // goto left the clip where it was, and no row depends
                                           // on the one before it.
                                           run(a, call("tl", "gotoAndStop", {num(3)}));
                                           run(a, call("tl", how, args));
                                           row(a, std::string(how) + "(" + label + ")", member("tl", "_currentframe"));
                                       }
                                   }
                                   // The global forms: the frame from the stack, inside tellTarget.
                                   const std::vector<std::uint8_t> intoClip{'t', 'l', 0}, back{0};
                                   for (const auto& [label, args] : forms) {
                                       // GotoFrame2 takes one value from the stack, so the forms
                                       // with two arguments and the one with none have no global
                                       // counterpart here.
                                       if (args.size() != 1)
                                           continue;
                                       run(a, call("tl", "gotoAndStop", {num(3)}));
                                       // The record's body is the target's name with its ending
                                       // zero byte. From here until the target is set back,
                                       // timeline actions work on "tl" and not on the main
                                       // timeline.
                                       a.record(SetTarget, intoClip);
                                       args[0](a);
                                       a.record(GotoFrame2, std::vector<std::uint8_t>{0}); // stopping
                                       // An empty name returns to the timeline the script belongs
                                       // to. This has to happen before the row, because "tl" would
                                       // otherwise be looked up from inside the clip itself.
                                       a.record(SetTarget, back);
                                       row(a, "global gotoAndStop(" + label + ")", member("tl", "_currentframe"));
                                   }
                                   // The last two cases step off the ends of the five frames: back
                                   // from the first and on from the last. Each sets its starting
                                   // frame itself, since the forms above may have left the clip on
                                   // another.
                                   run(a, call("tl", "gotoAndStop", {num(1)}));
                                   run(a, call("tl", "prevFrame", {}));
                                   row(a, "prevFrame at 1", member("tl", "_currentframe"));
                                   run(a, call("tl", "gotoAndStop", {num(5)}));
                                   run(a, call("tl", "nextFrame", {}));
                                   row(a, "nextFrame at 5", member("tl", "_currentframe"));
                                   movie.doAction(a).showFrame();
                               }};

TEST(BehaviourTables, ClipGoto)
{
    expectTableMatches(kClipGoto);
}

// createEmptyMovieClip with odd names: what a clip so named answers for its
// name, its path and its parent, and whether the name finds it; an empty
// clip's bounds.
const BehaviourTable kClipNames{"clip-names", versions5to8(), [](swf::SwfBuilder& movie, int) {
                                    Actions a;
                                    const std::vector<std::pair<std::string, Push>> names{
                                        {"'plain'", str("plain")},
                                        {"'a.b'", str("a.b")},
                                        {"'a/b'", str("a/b")},
                                        {"'a:b'", str("a:b")},
                                        {"'12'", str("12")},
                                        {"'Plain'", str("Plain")},
                                        {"'with space'", str("with space")},
                                        {"7", num(7)},
                                        {"undefined", undef()},
                                        {"null", [](Actions& x) { x.pushNull(); }},
                                        {"true", [](Actions& x) { x.pushBool(true); }},
                                    };
                                    // Goes up by one for each name, so no clip is made at the
                                    // depth of an earlier one. The clips are not removed: "plain"
                                    // is still there when "Plain" is looked up, which matters in
                                    // versions 5 and 6, where case is ignored, and it is needed
                                    // again for the bounds at the end.
                                    double depth = 10;
                                    for (const auto& [label, name] : names) {
                                        // SetVariable takes the value from the top and the
                                        // variable's name from below it, so "c" goes on before the
                                        // call whose answer it will hold. Reading the clip through
                                        // c lets the following rows reach it even when its own
                                        // name cannot be looked up.
                                        a.push("c");
                                        call("_root", "createEmptyMovieClip", {name, num(depth++)})(a);
                                        a.op(SetVariable);
                                        row(a, "create " + label, var("c"));
                                        for (const char* property : {"_name", "_target", "_parent"})
                                            row(a, std::string("  ") + property, member("c", property));
                                        // The name is pushed with its own type, so 7 is looked up
                                        // as a number and undefined as undefined, not as text.
                                        // `name = name` makes a copy because C++17 does not let a
                                        // lambda capture a structured binding directly.
                                        row(a, "  found", [name = name](Actions& x) {
                                            x.push("_root").op(GetVariable);
                                            name(x);
                                            x.op(GetMember);
                                        });
                                        if (label == "undefined")
                                            continue; // in version 6 the path is "_root.", which names the root
                                        // Here the name becomes part of a path, and its
                                        // punctuation counts: 'a.b' gives "_root.a.b", which also
                                        // reads as a child b of a child a. Comparing this row with
                                        // the one above shows where a lookup by member and one by
                                        // path differ.
                                        row(a, "  by path", [name = name](Actions& x) {
                                            x.push("_root.");
                                            name(x);
                                            x.op(StringAdd).op(GetVariable);
                                        });
                                    }
                                    // With no argument the bounds are in the clip's own space,
                                    // while the loop below asks for them in _root's. Nothing is
                                    // ever drawn in "plain", so both show what stands for the
                                    // bounds of no content.
                                    row(a, "plain bounds", [](Actions& x) {
                                        call("plain", "getBounds", {})(x);
                                        x.push("xMin").op(GetMember);
                                    });
                                    for (const char* edge : {"xMin", "xMax", "yMin", "yMax"}) {
                                        row(a, std::string("empty getBounds ") + edge, [edge](Actions& x) {
                                            call("plain", "getBounds", {var("_root")})(x);
                                            x.push(edge).op(GetMember);
                                        });
                                    }
                                    movie.doAction(a).showFrame();
                                }};

TEST(BehaviourTables, ClipNames)
{
    expectTableMatches(kClipNames);
}

// Which movie versions see each of a clip's methods.
const BehaviourTable kClipMethods{
    "clip-methods", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Actions a;
        // The methods are looked up but not called, so names such as unloadMovie and
        // removeMovieClip do no harm to _root. The value given to row is already the result of
        // TypeOf, which is a string: a method that is there traces as "play: string function".
        for (const char* name : {"play", "stop", "gotoAndPlay", "gotoAndStop", "nextFrame", "prevFrame", "getDepth",
                 "getInstanceAtDepth", "getNextHighestDepth", "createEmptyMovieClip", "attachMovie",
                 "duplicateMovieClip", "removeMovieClip", "swapDepths", "getBytesLoaded", "getBytesTotal",
                 "getSWFVersion", "getURL", "localToGlobal", "globalToLocal", "getBounds", "getRect", "hitTest",
                 "startDrag", "stopDrag", "setMask", "beginFill", "beginGradientFill", "lineStyle", "moveTo", "lineTo",
                 "curveTo", "endFill", "clear", "loadVariables", "loadMovie", "unloadMovie", "attachAudio",
                 "createTextField", "getTextSnapshot", "attachBitmap", "beginBitmapFill"})
            row(a, name, [name](Actions& x) { x.push("_root").op(GetVariable).push(name).op(GetMember).op(TypeOf); });
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, ClipMethods)
{
    expectTableMatches(kClipMethods);
}

// The ways of making a clip or a field with odd arguments: names of every
// kind, a depth already taken, init objects that are not plain objects, too
// few arguments; what each answers and what the new thing holds.
const BehaviourTable kClipMakeArgs{
    "clip-make-args", versions5to8(), [](swf::SwfBuilder& movie, int version) {
        clipSources(movie);
        Actions a;
        const std::vector<std::pair<std::string, Push>> names{
            {"''", str("")},
            {"7", num(7)},
            {"undefined", undef()},
            {"null", [](Actions& x) { x.pushNull(); }},
        };
        // One counter serves all four ways of making, so a depth is used again only where a row
        // does so on purpose. "create" takes 20 to 23 for the names and 24 and 25 for the twins,
        // and "attach" goes on from 26.
        double depth = 20;
        for (const char* how : {"create", "attach", "duplicate", "field"}) {
            // `how` is a char pointer, and comparing it with a literal would compare addresses, so
            // it is turned into a string first.
            if (version < 6 && std::string(how) == "field")
                continue; // no createTextField yet
            // Builds the argument list in the order the chosen method expects: the exported name
            // first for "attach", then name and depth, then position and size for "field", and
            // last whatever is in `more`. The init object is passed that way, for "attach" and
            // "duplicate".
            auto make = [how](Push name, Push at, std::vector<Push> more = {}) {
                const std::string h(how);
                std::vector<Push> args;
                if (h == "attach")
                    args.push_back(str("sym"));
                args.push_back(std::move(name));
                args.push_back(std::move(at));
                if (h == "field")
                    for (double v : {0.0, 0.0, 100.0, 20.0})
                        args.push_back(num(v));
                for (Push& p : more)
                    args.push_back(std::move(p));
                if (h == "create")
                    return call("_root", "createEmptyMovieClip", args);
                if (h == "attach")
                    return call("_root", "attachMovie", args);
                if (h == "duplicate")
                    return call("src", "duplicateMovieClip", args);
                return call("_root", "createTextField", args);
            };
            for (const auto& [label, name] : names) {
                // Kept in a constant because three rows need the same depth: the one that makes
                // the clip and the two that look it up there. The lookup goes by depth since a
                // clip named '' or undefined may not be found by name.
                const double at = depth++;
                row(a, std::string(how) + " named " + label, make(name, num(at)));
                row(a, "  at its depth", call("_root", "getInstanceAtDepth", {num(at)}));
                row(a, "  its _name", [at](Actions& x) {
                    // Written out because member starts from a variable's path, while here the
                    // object is the answer of a call.
                    call("_root", "getInstanceAtDepth", {num(at)})(x);
                    x.push("_name").op(GetMember);
                });
            }
            // The same name twice, then a new name at the first one's depth.
            const double first = depth++, second = depth++;
            // Two things of one name at different depths. The depth row after them tells which of
            // the two the name finds, and it is asked again once "over" has been made at the first
            // one's depth.
            row(a, std::string(how) + " twin 1", make(str("twin"), num(first)));
            row(a, std::string(how) + " twin 2", make(str("twin"), num(second)));
            row(a, "  twin depth", call("twin", "getDepth", {}));
            row(a, std::string(how) + " over twin 1", make(str("over"), num(first)));
            row(a, "  at that depth", [first](Actions& x) {
                call("_root", "getInstanceAtDepth", {num(first)})(x);
                x.push("_name").op(GetMember);
            });
            row(a, "  twin depth", call("twin", "getDepth", {}));
            // Text fields have a removal method of their own, and the clean-up calls below need
            // the right one for what was made.
            const std::string remove = std::string(how) == "field" ? "removeTextField" : "removeMovieClip";
            // Called twice because two things may bear the name: the first call can leave the
            // other one to be found by the second. If none is left, the extra call has no object
            // to work on and its answer is dropped. The "twin left" row then shows whether the
            // name still finds anything.
            run(a, call("twin", remove, {}));
            run(a, call("twin", remove, {}));
            run(a, call("over", remove, {}));
            row(a, "  twin left", var("twin"));
            // Too few arguments (a copy or a field short of them: no reference
            // settles what the second player makes of those).
            if (std::string(how) == "attach" || std::string(how) == "create") {
                // The call ends after the name, so the depth is missing. `how` is captured as a
                // pointer, which is fine because the loop runs over string literals.
                row(a, std::string(how) + " with its name only", [how](Actions& x) {
                    if (std::string(how) == "attach")
                        call("_root", "attachMovie", {str("sym"), str("short")})(x);
                    else
                        call("_root", "createEmptyMovieClip", {str("short")})(x);
                });
                row(a, "  short", var("short"));
                row(a, "  short depth", call("short", "getDepth", {}));
                // Both ways that reach this use the name "short", so it is removed before the next
                // one makes its own.
                run(a, call("short", remove, {}));
            }
            // createEmptyMovieClip and createTextField take no init object, so the rest of the
            // loop is for "attach" and "duplicate".
            if (std::string(how) == "create" || std::string(how) == "field")
                continue;
            // Init objects of every kind.
            const std::vector<std::pair<std::string, Push>> inits{
                {"5", num(5)},
                {"'ab'", str("ab")},
                {"true", [](Actions& x) { x.pushBool(true); }},
                {"null", [](Actions& x) { x.pushNull(); }},
                {"undefined", undef()},
                {"[7,8]", [](Actions& x) { x.push(8.0).push(7.0).push(2.0).op(InitArray); }},
                {"{p:1,_x:30}",
                    [](Actions& x) { x.push("p").push(1.0).push("_x").push(30.0).push(2.0).op(InitObject); }},
                {"_root", var("_root")},
            };
            int i = 0;
            for (const auto& [label, init] : inits) {
                // `i` starts at 0 again for each way, and the prefix keeps the names apart:
                // "attachi0" and "duplicatei0".
                const std::string name = std::string(how) + "i" + std::to_string(i++);
                row(a, std::string(how) + " init " + label, make(str(name), num(depth++), {init}));
                // The fields are picked to match the init values: p and _x are set by the object,
                // and 0 and length belong to the array, where they are 7 and 2. _name tells
                // whether an init value such as _root, which has a name of its own, changes that
                // of the new clip.
                for (const char* field : {"p", "_x", "0", "length", "_name"})
                    row(a, std::string("  .") + field, member(name, field));
                run(a, call(name, "removeMovieClip", {}));
            }
        }
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, ClipMakeArgs)
{
    expectTableMatches(kClipMakeArgs);
}

// A clip's geometry as scripts read it: bounds in its own and other spaces
// (a target that is no clip among them) and hit tests, for a clip drawn at
// points that are not whole twips, and for an empty one.
const BehaviourTable kClipGeometry{
    "clip-geometry", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Actions a;
        // "g" gets the drawing and "e" stays empty, and both stay at the origin of _root. The
        // drawing methods need version 6, the lowest this table plays.
        run(a, call("_root", "createEmptyMovieClip", {str("g"), num(1)}));
        run(a, call("_root", "createEmptyMovieClip", {str("e"), num(2)}));
        run(a, call("g", "beginFill", {num(0xFF0000)}));
        // A twip is a twentieth of a pixel, so this corner is at 200.6 and 401.4 twips. The right
        // and bottom edges, at 60.01 and 50.333, are 1200.2 and 1006.66 twips. The bounds rows
        // thus show how the player rounds.
        run(a, call("g", "moveTo", {num(10.03), num(20.07)}));
        // The last of the four points is the starting one, which closes the outline before
        // endFill. The first pair is spelled out so that the type of the list can be deduced from
        // it.
        for (auto [x, y] : {std::pair{60.01, 20.07}, {60.01, 50.333}, {10.03, 50.333}, {10.03, 20.07}})
            run(a, call("g", "lineTo", {num(x), num(y)}));
        run(a, call("g", "endFill", {}));
        auto bounds = [&a](const std::string& label, const std::string& clip, std::vector<Push> args) {
            for (const char* edge : {"xMin", "xMax", "yMin", "yMax"})
                row(a, label + " " + edge, [=](Actions& x) {
                    // The bounds are asked for again for each edge, because a row traces one
                    // value. The arguments are copied into the closure along with the clip's name.
                    call(clip, "getBounds", args)(x);
                    x.push(edge).op(GetMember);
                });
        };
        bounds("own", "g", {});
        bounds("in root", "g", {var("_root")});
        // The first two points are inside the rectangle, (5,5) is outside it both ways, and
        // (70,30) is level with it but to its right. Each is tried against the bounding box and
        // then against the drawn shape, which here cover the same area.
        for (auto [x, y] : {std::pair{15.0, 25.0}, {40.0, 45.0}, {5.0, 5.0}, {70.0, 30.0}})
            for (bool shape : {false, true})
                row(a,
                    "hitTest(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y))
                        + (shape ? ",true)" : ",false)"),
                    call("g", "hitTest", {num(x), num(y), [shape](Actions& z) { z.pushBool(shape); }}));
        // From here the target is something other than a clip reference: a string that is the name
        // of a clip, a number, undefined and an object with no members. The rows show which of
        // these are taken for a space to measure in and what the others give.
        bounds("target 'e'", "g", {str("e")});
        bounds("target '_root'", "g", {str("_root")});
        bounds("target 5", "g", {num(5)});
        bounds("target undefined", "g", {undef()});
        bounds("target {}", "g", {[](Actions& x) { x.push(0.0).op(InitObject); }});
        bounds("empty own", "e", {});
        bounds("empty in g", "e", {var("g")});
        // With one argument hitTest compares two clips and not a point with a clip. The other clip
        // is empty here, and in the next row it is the parent that contains "g".
        row(a, "hitTest empty", call("g", "hitTest", {var("e")}));
        row(a, "hitTest root", call("g", "hitTest", {var("_root")}));
        row(a, "hitTest no args", call("g", "hitTest", {}));
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, ClipGeometry)
{
    expectTableMatches(kClipGeometry);
}

} // namespace

namespace {

// A clip with no frames of its own, made by script or placed from a sprite
// of no frames, beside sprites of one and two frames: their frame counts as
// made, after the frames pass and after goto and nextFrame.
const BehaviourTable kClipEmptyTimeline{"clip-empty-timeline", versions5to8(),
    [](swf::SwfBuilder& movie, int) {
        // A timeline without a showFrame, so the sprite is defined with no frames at all.
        swf::Timeline none;
        movie.defineSprite(1, none);
        swf::Timeline one;
        one.showFrame();
        movie.defineSprite(2, one);
        swf::Timeline two;
        two.showFrame().showFrame();
        movie.defineSprite(3, two);
        for (std::uint16_t id = 1; id <= 3; ++id) {
            swf::Place p = swf::Place::of(id, id);
            // The digit is one less than the id, which makes it the sprite's number of frames: id
            // 1 becomes "s0", the sprite with none, and id 3 becomes "s2".
            p.name = std::string("s") + char('0' + id - 1);
            movie.placeObject2(p);
        }
        // Traces twelve rows, three properties for each of four clips. `when` starts each label so
        // that the same property can be told apart in the three reports.
        const auto report = [](Actions& a, const std::string& when) {
            for (const char* clip : {"e", "s0", "s1", "s2"})
                for (const char* property : {"_currentframe", "_totalframes", "_framesloaded"})
                    row(a, when + " " + clip + "." + property, member(clip, property));
        };
        Actions first;
        run(first, call("_root", "createEmptyMovieClip", {str("e"), num(10)}));
        // Runs in the script that made "e", before any frame has passed since.
        report(first, "made");
        movie.doAction(first).showFrame();
        Actions second;
        // Comes before the gotos below, so that this report shows what the passing of a frame does
        // by itself.
        report(second, "frame 2");
        // The two clips with no frames are sent to frame 1 and then one further, with a row after
        // each step, so a change can be traced to the call that made it.
        for (const char* clip : {"e", "s0"}) {
            run(second, call(clip, "gotoAndStop", {num(1)}));
            row(second, std::string(clip) + " after gotoAndStop(1)", member(clip, "_currentframe"));
            run(second, call(clip, "nextFrame", {}));
            row(second, std::string(clip) + " after nextFrame", member(clip, "_currentframe"));
        }
        movie.doAction(second).showFrame();
        Actions third;
        // Stops the main timeline on its last frame. Otherwise it would go back to frame 1 if
        // played on, and make "e" and trace the reports again.
        third.op(Stop);
        // Shows in what state the goto and nextFrame of frame 2 have left "e" and "s0" once
        // another frame has passed.
        report(third, "frame 3");
        movie.doAction(third).showFrame();
    },
    3};

TEST(BehaviourTables, ClipEmptyTimeline)
{
    expectTableMatches(kClipEmptyTimeline);
}

} // namespace
