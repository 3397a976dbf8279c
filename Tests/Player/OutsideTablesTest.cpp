// Sound, XML, LoadVars and the classes that reach outside the movie (local
// connections, shared objects, file references, net connections, the page):
// what each answers with odd arguments and no page, server or user around.
// Traces hold no line ends (the files use tabs), so each is one row.
// Loads read files laid beside the table's movie, one after another from
// each load's own events, so no row hangs on the frame a load lands in.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;

namespace {

// An Expr is a function that writes code leaving one value on the movie's stack. This one pushes
// the Boolean true directly, so a row can tell it apart from the number 1 or the text 'true'.
Expr yes()
{
    return [](Code& a) { a.record(Push, {push::Boolean, 1}); };
}
// Folds the parts from the left, so {a, b, c} becomes cat(cat(a, b), c) and their code runs in the
// order listed. That order matters when parts are method calls. There must be at least one part,
// because the first one seeds the result.
Expr catAll(const std::vector<Expr>& parts)
{
    Expr out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        out = cat(out, parts[i]);
    return out;
}
// "a,b,c" of each member of `o`.
Expr members(const Expr& o, const std::vector<std::string>& names)
{
    // Four names give seven parts, with a comma between neighbours and none at either end. `o` is
    // evaluated again for each name, so pass a variable or another expression that is harmless to
    // repeat. The list of names must not be empty, since catAll needs a first part.
    std::vector<Expr> parts;
    for (const std::string& n : names) {
        if (!parts.empty())
            parts.push_back(text(","));
        parts.push_back(mem(o, n));
    }
    return catAll(parts);
}
// Traces `label: value typeof`.
void say(Code& a, const std::string& label, const Expr& e)
{
    set(a, "r", e);
    // The value goes through the script variable r because it is read twice here, once for its
    // text and once for its type. Writing `e` twice would run a call such as setVolume or load
    // twice. Each say overwrites r, so a table must not keep anything of its own under that name.
    trace(a, label, cat(cat(var("r"), text(" ")), typeOf(var("r"))));
}
Code body(const std::function<void(Code&)>& fill)
{
    // `fill` runs before this returns, so a lambda that captures by reference, as in heard and
    // step, is used only while its captures are alive. What comes back is separate code for a
    // nested function, and nothing is added to the caller's script.
    Code c;
    fill(c);
    return c;
}
// Traces `label: a0 typeof a1 typeof (n args)`, so a handler shows what it heard.
void hear(Code& a, const std::string& label)
{
    Expr line = text("");
    // Two arguments are read however many were passed. A handler called with none still shows two
    // values, and the count at the end of the row tells an undefined that was passed from one that
    // was left out.
    for (int i = 0; i < 2; ++i) {
        const Expr arg = mem(var("arguments"), std::to_string(i));
        line = catAll({line, arg, text(" "), typeOf(arg), text(" ")});
    }
    trace(a, label, catAll({line, text("("), mem(var("arguments"), "length"), text(" args)")}));
}
Code heard(const std::string& label)
{
    // For handlers that report their arguments and do nothing more. Where the next load must start
    // from the handler, step is used instead.
    return body([&](Code& a) { hear(a, label); });
}

// The label is what the trace row shows, with quotes around strings so that '30' and 30 read
// differently. The value may be an empty function: xmlNodesTable uses that for a call with no
// argument and tests for it before building the argument list.
struct Odd {
    std::string label;
    Expr value;
};
// The order of this list is part of the test. The loops that use it set one value after another on
// the same Sound without a reset, so if the player ignores a value, its row repeats the level left
// by the row before. Moving an entry can change its neighbours' expected rows.
const std::vector<Odd>& oddNumbers()
{
    static const std::vector<Odd> values = {
        {"'30'", text("30")},
        {"NaN", num(std::numeric_limits<double>::quiet_NaN())},
        {"1e10", num(1e10)},
        {"-20", num(-20)},
        {"150.5", num(150.5)},
        {"'abc'", text("abc")},
        {"undefined", undef()},
        {"null", null()},
        {"true", yes()},
        {"-Infinity", num(-std::numeric_limits<double>::infinity())},
    };
    return values;
}

// ---------------------------------------------------------------- Sound

void exportName(swf::SwfBuilder& movie, std::uint16_t id, const std::string& name)
{
    const std::size_t mark = movie.beginTag(56); // ExportAssets
    // The count of one entry means one tag per name, so a sound exported under several names takes
    // several of these tags.
    movie.out().u16(1);
    movie.out().u16(id);
    movie.out().cstring(name);
    movie.endTag(mark);
}

// _root.a.b: two clips, one in the other; "beep": a tenth of a second of silence.
void soundStage(swf::SwfBuilder& movie)
{
    // The clips are built from the inside out. Sprite 1 is defined, then placed as b in sprite 2,
    // and sprite 2 is placed on the root as a. A character has to be defined before a tag can
    // place it, so these steps can't be swapped.
    swf::Timeline inner;
    inner.showFrame();
    movie.defineSprite(1, inner);
    swf::Timeline outer;
    swf::Place b = swf::Place::of(1, 1);
    b.name = "b";
    outer.placeObject2(b).showFrame();
    movie.defineSprite(2, outer);
    swf::Place a = swf::Place::of(2, 1);
    a.name = "a";
    movie.placeObject2(a);
    // Unsigned 8-bit samples rest at 128, so zeros here would not be the resting level. The sound
    // is mono with one byte a sample, so the vector's length and the sample count passed below
    // must agree. At about 5.5 kHz, 551 samples give the tenth of a second.
    const std::vector<std::uint8_t> silence(551, 128);
    movie.defineSound(3, 3, 0, false, false, 551, silence);
    exportName(movie, 3, "beep");
}

// These are script variables that soundLevels and soundReset read by name. A table must set all
// four before calling either: s0 has no target, sr is on the root, sa on the clip a and sb on a.b.
const char* const kSoundNames[] = {"s0", "sr", "sa", "sb"};

// Each of the four sounds' getVolume, getPan and getTransform.
void soundLevels(Code& a, const std::string& after)
{
    // One getTransform result is held in t while its four members are read, so they come from the
    // same object. The script variable t is overwritten on each round.
    for (const char* s : kSoundNames) {
        set(a, "t", method(var(s), "getTransform", {}));
        trace(a, after + " " + s,
            catAll({method(var(s), "getVolume", {}), text(" pan "), method(var(s), "getPan", {}), text(" tf "),
                members(var("t"), {"ll", "lr", "rl", "rr"})}));
    }
}

// One frame's script does everything and the levels carry over from step to step. The 50 on a and
// the global 40 are still in force when the odd values begin, unless a later call changes them.
// Inserting or removing a step can therefore change rows far below it.
BehaviourTable soundTable()
{
    BehaviourTable t{
        "media-sound", versions5to8(), [](swf::SwfBuilder& movie, int) {
            soundStage(movie);
            Code a;
            set(a, "s0", make("Sound", {}));
            set(a, "sr", make("Sound", {var("_root")}));
            set(a, "sa", make("Sound", {mem(var("_root"), "a")}));
            set(a, "sb", make("Sound", {mem(mem(var("_root"), "a"), "b")}));
            // The levels are read before anything is set, then again after each single change. A
            // change made through one Sound thus shows in the rows of whichever others share its
            // levels.
            soundLevels(a, "new");
            run(a, method(var("sa"), "setVolume", {num(50)}));
            soundLevels(a, "a 50");
            run(a, method(var("s0"), "setVolume", {num(40)}));
            soundLevels(a, "global 40");
            // Volumes are set on the inner clip and then read from both b and a. A change in a's
            // number would mean the setting had reached the parent.
            for (const Odd& v : oddNumbers()) {
                say(a, "b setVolume " + v.label, method(var("sb"), "setVolume", {v.value}));
                trace(a, "  b",
                    catAll({method(var("sb"), "getVolume", {}), text(" a "), method(var("sa"), "getVolume", {})}));
            }
            for (const Odd& v : oddNumbers()) {
                // The pan and the four mix members are read after the same call, so a row shows
                // both what the player remembers as the pan and what it made of it. The volume is
                // whatever the last entry of the loop above left.
                say(a, "b setPan " + v.label, method(var("sb"), "setPan", {v.value}));
                set(a, "t", method(var("sb"), "getTransform", {}));
                trace(a, "  b",
                    catAll(
                        {method(var("sb"), "getPan", {}), text(" tf "), members(var("t"), {"ll", "lr", "rl", "rr"})}));
            }
            // Most of these name just some of the four members, or none. They are applied in turn
            // without a reset, so a row shows what happens to the members left out given the mix
            // of the row before. oddTransforms is used the other way, from a known mix each time.
            const std::vector<Odd> transforms = {
                {"{ll:50}", object({{"ll", num(50)}})},
                {"{lr:'20',rr:NaN}",
                    object({{"lr", text("20")}, {"rr", num(std::numeric_limits<double>::quiet_NaN())}})},
                {"{ll:-300,rl:1e10}", object({{"ll", num(-300)}, {"rl", num(1e10)}})},
                {"{}", object({})},
                {"null", null()},
                {"undefined", undef()},
                {"'x'", text("x")},
            };
            for (const Odd& v : transforms) {
                say(a, "r setTransform " + v.label, method(var("sr"), "setTransform", {v.value}));
                set(a, "t", method(var("sr"), "getTransform", {}));
                trace(a, "  r",
                    catAll({members(var("t"), {"ll", "lr", "rl", "rr"}), text(" vol "),
                        method(var("sr"), "getVolume", {}), text(" pan "), method(var("sr"), "getPan", {})}));
            }
            soundLevels(a, "after");
            // Attached sounds and what they tell before and after start.
            set(a, "m", make("Sound", {mem(var("_root"), "a")}));
            // A Sound on a clip but with nothing attached gives the baseline for duration and
            // position. The attach rows that follow act on this same Sound, so each failed attach
            // shows whether it disturbs what was there.
            say(a, "before attach duration", mem(var("m"), "duration"));
            say(a, "before attach position", mem(var("m"), "position"));
            say(a, "attach missing", method(var("m"), "attachSound", {text("nothing")}));
            say(a, "  duration", mem(var("m"), "duration"));
            say(a, "attach no name", method(var("m"), "attachSound", {}));
            say(a, "attach beep", method(var("m"), "attachSound", {text("beep")}));
            say(a, "  duration", mem(var("m"), "duration"));
            say(a, "  position", mem(var("m"), "position"));
            say(a, "  id3", typeOf(mem(var("m"), "id3")));
            say(a, "  bytes",
                catAll({method(var("m"), "getBytesLoaded", {}), text("/"), method(var("m"), "getBytesTotal", {})}));
            // This is the exported name in other letter case, tried while 'beep' is attached. If
            // it finds nothing, the duration row below tells whether the earlier sound was kept or
            // dropped.
            say(a, "attach BEEP", method(var("m"), "attachSound", {text("BEEP")}));
            say(a, "  duration", mem(var("m"), "duration"));
            // The second argument, the loop count, is -1 in all three calls, though just one label
            // spells it out.
            for (const Odd& v : std::vector<Odd>{
                     {"'x'", text("x")}, {"-1,-1", num(-1)}, {"NaN", num(std::numeric_limits<double>::quiet_NaN())}})
                say(a, "start " + v.label, method(var("m"), "start", {v.value, num(-1)}));
            // The stops go from a name that matches nothing, through the attached sound's own
            // name, to no argument at all, so a start that survives one is met by the next. The
            // position is read after the last.
            say(a, "stop 'nothing'", method(var("m"), "stop", {text("nothing")}));
            say(a, "stop 'beep'", method(var("m"), "stop", {text("beep")}));
            say(a, "stop", method(var("m"), "stop", {}));
            say(a, "  position", mem(var("m"), "position"));
            // The handler is set after the earlier starts have been stopped and before the final
            // start, so the completion it traces is meant to be that last one's.
            setMember(a, var("m"), "onSoundComplete", fn({}, body([](Code& c) {
                trace(c, "complete", catAll({typeOf(var("this")), text(" "), mem(var("arguments"), "length")}));
            })));
            say(a, "start", method(var("m"), "start", {}));
            // A missing file's load.
            set(a, "l", make("Sound", {}));
            // The handler is in place before the load is asked for, so no answer can be missed.
            // The byte, duration and id3 rows below run in the same script as the call and show
            // the state while the answer is still to come.
            setMember(a, var("l"), "onLoad", fn({}, heard("loadSound onLoad")));
            say(a, "loadSound missing", method(var("l"), "loadSound", {text("missing-sound.mp3"), yes()}));
            say(a, "  bytes",
                catAll({method(var("l"), "getBytesLoaded", {}), text("/"), method(var("l"), "getBytesTotal", {})}));
            say(a, "  duration", mem(var("l"), "duration"));
            say(a, "  id3", typeOf(mem(var("l"), "id3")));
            movie.doAction(a.actions().stop()).showFrame();
        }};
    // The completion of the last start and the answer to the missing load come after the frame's
    // script has ended. The movie needs further frames to run in so that both can still write
    // their rows.
    t.frames = 30;
    return t;
}

TEST(BehaviourTables, MediaSound)
{
    expectTableMatches(soundTable());
}

// A Sound for each kind of target: nested clips, paths as strings, values
// that name no clip and a clip that was removed. Volume and pan belong to
// the clip a target finds, and reach neither its parent nor its children.
struct SoundTarget {
    std::string label;
    Expr target;
};
// Each target is evaluated twice, for two separate Sounds. The last entry relies on the table
// having made the clip gone again before the loop; by then _root.gone names a live clip.
const std::vector<SoundTarget>& soundTargets()
{
    static const std::vector<SoundTarget> targets = {
        {"_root.a.b", mem(mem(var("_root"), "a"), "b")},
        {"'a.b'", text("a.b")},
        {"'/a/b'", text("/a/b")},
        {"'_level0.a'", text("_level0.a")},
        {"'_root'", text("_root")},
        {"''", text("")},
        {"'nosuch'", text("nosuch")},
        {"5", num(5)},
        {"{}", object({})},
        {"true", yes()},
        {"_root.gone", mem(var("_root"), "gone")},
    };
    return targets;
}

void soundLevelsOf(Code& a, const std::string& label, const std::string& s)
{
    set(a, "t", method(var(s), "getTransform", {}));
    trace(a, label,
        catAll({method(var(s), "getVolume", {}), text(" pan "), method(var(s), "getPan", {}), text(" tf "),
            members(var("t"), {"ll", "lr", "rl", "rr"})}));
}

// Back to full volume and no pan, for the four sounds of soundLevels.
void soundReset(Code& a)
{
    // This covers just the four named Sounds. A Sound bound to another clip, such as the duplicate
    // called gone, has to be put back by its own calls.
    for (const char* s : kSoundNames) {
        run(a, method(var(s), "setVolume", {num(100)}));
        run(a, method(var(s), "setPan", {num(0)}));
    }
}

// An object whose four mix members are getters that log their reads.
Expr loggingMix()
{
    // The code written here builds the object in the script variable g and then pushes it. The
    // order in which the names reach the log is the order in which setTransform reads the members,
    // and a name that turns up twice is a member read twice.
    return [](Code& a) {
        set(a, "g", make("Object", {}));
        const char* values[] = {"10", "20", "30", "40"};
        int i = 0;
        for (const char* m : {"ll", "lr", "rl", "rr"}) {
            Code getter;
            note(getter, text(std::string(m) + ","));
            // The getter returns text, not a number, so the row also shows that the value from a
            // getter goes through conversion: "10" has to become 10 for ll.
            text(values[i++])(getter);
            getter.op(Return);
            // The null setter makes the property read-only, so a write to it by the player would
            // not replace the getter.
            run(a, method(var("g"), "addProperty", {text(m), fn({}, getter), null()}));
        }
        // An Expr must leave exactly one value. The statements before this leave the stack as they
        // found it, and this push supplies the argument for the call being built around it.
        var("g")(a);
    };
}

Expr inheritedMix()
{
    return [](Code& a) {
        set(a, "g", make("Object", {}));
        // The object has no ll or rr of its own; they can be found only through __proto__. If the
        // player follows the chain the mix takes 7 and 8, and if it looks at own members alone
        // they count as left out, as lr and rl do here in any case.
        setMember(a, var("g"), "__proto__", object({{"ll", num(7)}, {"rr", num(8)}}));
        var("g")(a);
    };
}

// Several values tell conversions apart. With 2.7 and -2.7, cutting the fraction gives 2 and -2,
// rounding down gives 2 and -3. 4294967301 is 2 to the 32nd plus 5, so a result of 5 means the
// number wrapped at 32 bits. The array has four elements but no member named ll, and _root.a is a
// clip, not a plain object.
const std::vector<Odd>& oddTransforms()
{
    static const std::vector<Odd> values = {
        {"{rr:20}", object({{"rr", num(20)}})},
        {"{ll:true,rr:'abc'}", object({{"ll", yes()}, {"rr", text("abc")}})},
        {"{ll:null}", object({{"ll", null()}})},
        {"{ll:undefined}", object({{"ll", undef()}})},
        {"{ll:2.7,lr:-2.7}", object({{"ll", num(2.7)}, {"lr", num(-2.7)}})},
        {"{ll:4294967301}", object({{"ll", num(4294967301.0)}})},
        {"{lr:'0x10',rl:' 5 '}", object({{"lr", text("0x10")}, {"rl", text(" 5 ")}})},
        {"getters", loggingMix()},
        {"inherited", inheritedMix()},
        {"[1,2,3,4]", make("Array", {num(1), num(2), num(3), num(4)})},
        {"_root.a", mem(var("_root"), "a")},
        {"5", num(5)},
    };
    return values;
}

BehaviourTable soundTargetsTable()
{
    return {
        "media-sound-targets", versions5to8(), [](swf::SwfBuilder& movie, int) {
            soundStage(movie);
            Code a;
            set(a, "log", text(""));
            set(a, "s0", make("Sound", {}));
            set(a, "sr", make("Sound", {var("_root")}));
            set(a, "sa", make("Sound", {mem(var("_root"), "a")}));
            set(a, "sb", make("Sound", {mem(mem(var("_root"), "a"), "b")}));
            // A clip made and removed again; its Sound outlives it.
            run(a, method(mem(var("_root"), "a"), "duplicateMovieClip", {text("gone"), num(5)}));
            set(a, "sg", make("Sound", {mem(var("_root"), "gone")}));
            // The volume of 60 marks the clip before it goes. The later write of 20 is followed by
            // the four other Sounds' rows, to show whether a write through a Sound with no clip
            // left lands anywhere else.
            run(a, method(var("sg"), "setVolume", {num(60)}));
            soundLevelsOf(a, "gone before removal", "sg");
            run(a, method(mem(var("_root"), "gone"), "removeMovieClip", {}));
            soundLevelsOf(a, "gone after removal", "sg");
            run(a, method(var("sg"), "setVolume", {num(20)}));
            soundLevelsOf(a, "  set after removal", "sg");
            soundLevels(a, "  then");
            // The new clip has the same name and depth as the removed one. If sg finds its clip by
            // path it now reports the new clip, and if it holds on to the old clip it does not.
            run(a, method(mem(var("_root"), "a"), "duplicateMovieClip", {text("gone"), num(5)}));
            soundLevelsOf(a, "gone made again", "sg");
            soundReset(a);
            // A round makes a Sound, changes it and reads the four known Sounds, so the row where
            // the change turns up names the clip the target found. If it turns up in none of them,
            // the target led to no clip or to one outside the four.
            for (const SoundTarget& t : soundTargets()) {
                set(a, "x", make("Sound", {t.target}));
                soundLevelsOf(a, "new " + t.label, "x");
                // 33 and -40 are set nowhere else in this table, so either number in another
                // Sound's row can only have come from x.
                say(a, "  setVolume 33", method(var("x"), "setVolume", {num(33)}));
                run(a, method(var("x"), "setPan", {num(-40)}));
                soundLevelsOf(a, "  x", "x");
                soundLevels(a, " ");
                set(a, "y", make("Sound", {t.target}));
                // A second Sound of the same target is made after x was changed. If it starts out
                // with 33, the levels belong to what the target finds; if it starts at full
                // volume, they belong to the Sound object.
                soundLevelsOf(a, "  another", "y");
                soundReset(a);
                // x may belong to a clip that soundReset doesn't reach, so it is put back as well.
                // Without this the duplicate clip, or whatever a target of no clip stands for,
                // would carry its levels into the next round.
                run(a, method(var("x"), "setVolume", {num(100)}));
                run(a, method(var("x"), "setPan", {num(0)}));
            }
            // A parent's levels and a child's, and a path to the same clip.
            set(a, "sp", make("Sound", {text("a.b")}));
            // Volume and a partial mix go on a, and a different setting, the pan, goes on its
            // child through the path 'a.b'. sb and sp then read the child by two routes, and their
            // rows should be compared with each other and with a's.
            run(a, method(var("sa"), "setVolume", {num(50)}));
            run(a, method(var("sa"), "setTransform", {object({{"lr", num(30)}})}));
            run(a, method(var("sp"), "setPan", {num(25)}));
            soundLevels(a, "parent set");
            soundLevelsOf(a, "  path a.b", "sp");
            soundReset(a);
            for (const Odd& v : oddTransforms()) {
                // The plain mix of 100, 0, 0, 100 is set before each odd one, so the rows don't
                // depend on one another. With {rr:20}, a player that writes just the members
                // present gives 100, 0, 0, 20; any other result shows what it does with the
                // missing ones.
                run(a, method(var("sr"), "setTransform",
                           {object({{"ll", num(100)}, {"lr", num(0)}, {"rl", num(0)}, {"rr", num(100)}})}));
                row(a, "setTransform " + v.label, method(var("sr"), "setTransform", {v.value}));
                soundLevelsOf(a, "  r", "sr");
            }
            // What getTransform gives: a new plain object each time.
            set(a, "t1", method(var("sr"), "getTransform", {}));
            set(a, "t2", method(var("sr"), "getTransform", {}));
            say(a, "getTransform twice equal", op2(var("t1"), var("t2"), Equals2));
            say(a, "  names", enumerated(var("t1")));
            say(a, "  proto is Object's", op2(mem(var("t1"), "__proto__"), mem(var("Object"), "prototype"), Equals2));
            // The write goes to the first copy, and the next row asks for a fresh one. If that row
            // showed 5, the object handed out would be the sound's live mix and not a copy.
            setMember(a, var("t1"), "ll", num(5));
            say(a, "  changed copy, ll", mem(method(var("sr"), "getTransform", {}), "ll"));
            movie.doAction(a.actions().stop()).showFrame();
        }};
}

TEST(BehaviourTables, MediaSoundTargets)
{
    expectTableMatches(soundTargetsTable());
}

// ---------------------------------------------------------------- Sound playing

// Silence of `samples` 8-bit samples at 5.5 kHz, exported under each name.
void silentSound(swf::SwfBuilder& movie, std::uint16_t id, std::uint32_t samples, std::vector<std::string> names)
{
    const std::vector<std::uint8_t> silence(samples, 128);
    movie.defineSound(id, 3, 0, false, false, samples, silence);
    for (const std::string& name : names)
        exportName(movie, id, name);
}

// this.done += mark, so each Sound tells how often it completed and how it saw itself.
Code completeMark()
{
    return body([](Code& c) {
        // Each completion adds a group that begins with c, so counting the c's in done gives the
        // number of completions, and the numbers after them are the position and duration seen at
        // that moment. `done` and `tag` must be strings before the first event, or the text would
        // begin with a converted undefined.
        setMember(c, var("this"), "done",
            catAll({mem(var("this"), "done"), text("c"), mem(var("this"), "position"), text("/"),
                mem(var("this"), "duration"), text(" ")}));
        set(c, "order", cat(var("order"), mem(var("this"), "tag")));
    });
}

// A Sound (named `name` in the script) of `sound`, counting its completions.
void countedSound(Code& a, const std::string& name, const std::string& sound, std::vector<Expr> target = {})
{
    set(a, name, make("Sound", std::move(target)));
    // The tag stays empty for most sounds, so their completions add nothing to the shared order
    // string. Nothing is started here: the caller may still change the tag or choose start's
    // arguments. With no target given the Sound is made without one.
    setMember(a, var(name), "tag", text(""));
    setMember(a, var(name), "done", text(""));
    setMember(a, var(name), "onSoundComplete", fn({}, completeMark()));
    run(a, method(var(name), "attachSound", {text(sound)}));
}

struct OddCall {
    std::string label;
    std::vector<Expr> args;
};

// The first argument is the offset in seconds and the second the number of loops. For the tenth of
// a second of 'beep', 0.05 lies inside the sound and 5 lies past its end. Script names are made
// from an entry's place in this list, once to start the sounds and again to read them.
const std::vector<OddCall>& oddStarts()
{
    static const std::vector<OddCall> calls = {
        {"()", {}},
        {"('x')", {text("x")}},
        {"(-1)", {num(-1)}},
        {"(0.05)", {num(0.05)}},
        {"(5)", {num(5)}},
        {"(NaN,NaN)", {nan(), nan()}},
        {"(0,0)", {num(0), num(0)}},
        {"(0,-1)", {num(0), num(-1)}},
        {"(0,'3')", {num(0), text("3")}},
        {"(0,2.7)", {num(0), num(2.7)}},
        {"(undefined,2)", {undef(), num(2)}},
    };
    return calls;
}

// Each stop lies beside a sound of its own that plays on: which of them it ends.
struct OddStop {
    std::string label;
    std::string sound;
    std::vector<Expr> args;
};
// Every entry has an exported sound to itself, so a stop by name can't end another entry's sound
// by accident. 'LB' tests letter case against lb, and the number 7 tests whether a number is
// turned into the name '7'. The other entries ask whether an empty or missing name means no sound
// or all of them.
const std::vector<OddStop>& oddStops()
{
    static const std::vector<OddStop> stops = {
        {"('nothing')", "la", {text("nothing")}},
        {"('LB')", "lb", {text("LB")}},
        {"(7)", "7", {num(7)}},
        {"('')", "lc", {text("")}},
        {"(null)", "ld", {null()}},
        {"(undefined)", "le", {undef()}},
    };
    return stops;
}

const char* const kSoundMemberNames[] = {"attachSound", "start", "stop", "loadSound", "getBytesLoaded", "getBytesTotal",
    "getDuration", "getPosition", "setDuration", "setPosition", "setVolume", "getVolume", "setPan", "getPan",
    "setTransform", "getTransform", "duration", "position", "id3", "checkPolicyFile", "onLoad", "onSoundComplete",
    "onID3", "areSoundsInaccessible"};

void soundMembers(Code& a, const std::string& label)
{
    const Expr proto = mem(var("Sound"), "prototype");
    std::vector<Expr> parts;
    for (const char* n : kSoundMemberNames) {
        // A row reads name:type/own for each member, with a space before all but the first. The
        // type alone wouldn't show whether the prototype holds the member itself or gets it from
        // further up, which is why hasOwnProperty is asked too.
        parts.push_back(text(std::string(parts.empty() ? "" : " ") + n + ":"));
        parts.push_back(typeOf(mem(proto, n)));
        parts.push_back(text("/"));
        parts.push_back(method(proto, "hasOwnProperty", {text(n)}));
    }
    trace(a, label, catAll(parts));
}

// This table needs a timeline, because sounds take time to end. Frame 1 starts the sounds, frame 4
// stops one in mid-play, frame 13 tries the odd stops, frame 22 a clip's own stop, and frame 35
// reports. The empty frames between let sounds finish, so one group's stops don't cut off
// another's.
BehaviourTable soundPlayTable()
{
    BehaviourTable t{"media-sound-play", versions5to8(), [](swf::SwfBuilder& movie, int) {
                         soundStage(movie);
                         silentSound(movie, 10, 3308, {"lz"}); // 0.6 s
                         // Ids 1 to 3 belong to soundStage and 10 to 'lz'. The six sounds for the
                         // odd stops take 11 to 16, and lf and lg take 17 and 18. Each character
                         // needs an id of its own, so further sounds should go on from this
                         // counter.
                         std::uint16_t id = 11;
                         for (const OddStop& s : oddStops())
                             silentSound(movie, id++, 1654, {s.sound}); // 0.3 s
                         silentSound(movie, id++, 1654, {"lf"});
                         silentSound(movie, id++, 1654, {"lg"});
                         Code a;
                         set(a, "log", text(""));
                         say(a, "typeof Sound", typeOf(var("Sound")));
                         soundMembers(a, "members");
                         // Nothing attached.
                         set(a, "e", make("Sound", {}));
                         say(a, "empty names", enumerated(var("e")));
                         for (const char* m : {"duration", "position", "id3"})
                             say(a, std::string("empty ") + m, mem(var("e"), m));
                         for (const char* m : {"getDuration", "getPosition", "getBytesLoaded", "getBytesTotal"})
                             say(a, std::string("empty ") + m, method(var("e"), m, {}));
                         say(a, "empty start", method(var("e"), "start", {}));
                         say(a, "  position", mem(var("e"), "position"));
                         // attachSound's ids.
                         set(a, "m", make("Sound", {}));
                         // These are attached one after another to the same Sound, so the duration
                         // after a failed attach shows whether the previous sound stays. 7 and '7'
                         // can both succeed, since oddStops has a sound exported under that name.
                         // 3 is the character id of 'beep', which is not an exported name.
                         const std::vector<Odd> ids = {{"'beep'", text("beep")}, {"'nothing'", text("nothing")},
                             {"7", num(7)}, {"'7'", text("7")}, {"3 (its character)", num(3)}, {"undefined", undef()},
                             {"null", null()}, {"''", text("")}, {"'lz'", text("lz")}};
                         for (const Odd& v : ids) {
                             say(a, "attach " + v.label, method(var("m"), "attachSound", {v.value}));
                             trace(a, "  duration position",
                                 catAll({mem(var("m"), "duration"), text(" "), mem(var("m"), "position")}));
                         }
                         // The loop above ended with 'lz' attached, so 'beep' is put back to start
                         // the next attach from a known sound.
                         run(a, method(var("m"), "attachSound", {text("beep")}));
                         say(a, "attach twice, no name", method(var("m"), "attachSound", {}));
                         say(a, "  duration", mem(var("m"), "duration"));
                         say(a, "names after attach", enumerated(var("m")));
                         soundMembers(a, "members after attach");
                         // start's arguments: each on a Sound of its own, each completion counted.
                         int n = 0;
                         // The Sounds are named p0 to p10 in list order. The last frame counts
                         // through the same list to find them again, so both loops must walk it
                         // alike.
                         for (const OddCall& c : oddStarts()) {
                             const std::string name = "p" + std::to_string(n++);
                             countedSound(a, name, "beep");
                             say(a, "start" + c.label, method(var(name), "start", c.args));
                             say(a, "  position", mem(var(name), "position"));
                         }
                         // One Sound is started twice with no wait between. Its done string shows
                         // whether both playings complete or whether the second replaces the
                         // first.
                         countedSound(a, "twice", "beep");
                         run(a, method(var("twice"), "start", {}));
                         run(a, method(var("twice"), "start", {}));
                         // The order two completions come in: the short one first.
                         countedSound(a, "longer", "lz");
                         // The longer sound is started first, so the order of starting and the
                         // order of ending differ. If completions follow the ends, 0.1 s against
                         // 0.6 s, order reads 'shorter,longer,'.
                         countedSound(a, "shorter", "beep");
                         setMember(a, var("longer"), "tag", text("longer,"));
                         setMember(a, var("shorter"), "tag", text("shorter,"));
                         set(a, "order", text(""));
                         run(a, method(var("longer"), "start", {}));
                         run(a, method(var("shorter"), "start", {}));
                         // A missing file's load: its answer comes later, not inside the call.
                         set(a, "l", make("Sound", {}));
                         // The answer is kept in a variable and traced in the last frame, because
                         // the frame in which it comes isn't fixed. inCall is true only around the
                         // loadSound call, so the value the handler reads shows whether it ran
                         // inside that call.
                         setMember(a, var("l"), "onLoad", fn({}, body([](Code& c) {
                             set(c, "loaded",
                                 catAll({mem(var("arguments"), "0"), text(" in call "), var("inCall"), text(" bytes "),
                                     method(var("this"), "getBytesLoaded", {}), text("/"),
                                     method(var("this"), "getBytesTotal", {}), text(" duration "),
                                     mem(var("this"), "duration"), text(" position "), mem(var("this"), "position")}));
                         })));
                         set(a, "inCall", yes());
                         say(a, "loadSound missing", method(var("l"), "loadSound", {text("missing-sound.mp3")}));
                         set(a, "inCall", [](Code& c) { c.record(Push, {push::Boolean, 0}); });
                         // A sound stopped while it plays keeps where it stopped (a clip's
                         // stop(), so the sounds above play on).
                         countedSound(a, "h", "lz", {mem(var("_root"), "a")});
                         run(a, method(var("h"), "start", {}));
                         // There is no stop() on this frame, unlike in the one-frame tables: the
                         // playhead has to run on to reach the later scripts.
                         movie.doAction(a.actions()).showFrame();
                         movie.showFrame();
                         movie.showFrame();
                         Code b;
                         run(b, method(var("h"), "stop", {}));
                         set(b, "held", mem(var("h"), "position"));
                         // How far the sound got depends on timing, so the number itself is not
                         // traced. Two comparisons are: it has moved past 0 and has not reached
                         // the duration. The position is copied to held first, for a check in the
                         // last frame.
                         trace(b, "stopped inside",
                             catAll({op2(num(0), var("held"), Less2), text(" "),
                                 op2(var("held"), mem(var("h"), "duration"), Less2)}));
                         movie.doAction(b.actions()).showFrame();
                         for (int i = 0; i < 8; ++i)
                             movie.showFrame();
                         // The stops, once the sounds above are over.
                         Code s;
                         // n starts again for the names q0 to q5 and ends as the number of odd
                         // stops. The last frame's script uses it as its loop bound, so it must
                         // not change in between.
                         n = 0;
                         for (const OddStop& o : oddStops()) {
                             const std::string name = "q" + std::to_string(n++);
                             countedSound(s, name, o.sound);
                             run(s, method(var(name), "start", {}));
                             set(s, "x", make("Sound", {}));
                             // The stop goes through a separate Sound with no target, in the same
                             // script as the start. The sound's done string is read later: left
                             // empty, the sound never completed, and with a c in it the stop
                             // passed it by.
                             say(s, "stop" + o.label, method(var("x"), "stop", o.args));
                         }
                         // A name's stop through a Sound of another clip.
                         set(s, "sa", make("Sound", {mem(var("_root"), "a")}));
                         // qf has no target while the Sound that stops it is on the clip a. The
                         // row asks whether a stop by name is limited to the stopping Sound's own
                         // clip.
                         countedSound(s, "qf", "lf");
                         run(s, method(var("qf"), "start", {}));
                         say(s, "a's stop('lf')", method(var("sa"), "stop", {text("lf")}));
                         movie.doAction(s.actions()).showFrame();
                         for (int i = 0; i < 8; ++i)
                             movie.showFrame();
                         // A clip's own stop(), once the stops above are over.
                         Code g;
                         countedSound(g, "qg", "lg", {mem(var("_root"), "a")});
                         // This sound is a control. It has no target, so if a stop() without a
                         // name ends just its own clip's sounds, qg falls silent and qh still
                         // completes.
                         countedSound(g, "qh", "lz");
                         run(g, method(var("qg"), "start", {}));
                         run(g, method(var("qh"), "start", {}));
                         say(g, "a's stop()", method(var("sa"), "stop", {}));
                         movie.doAction(g.actions()).showFrame();
                         // The wait is longer than the one before because qh plays for 0.6 s,
                         // twice the length of the sounds tried there.
                         for (int i = 0; i < 12; ++i)
                             movie.showFrame();
                         Code f;
                         // Results that arrive at uncertain times were gathered in variables and
                         // are written out here together, so the rows come in a fixed order
                         // whatever frame each event landed in.
                         trace(f, "completion order", var("order"));
                         trace(f, "onLoad", var("loaded"));
                         for (int i = 0; i < n; ++i)
                             say(f, "stop" + oddStops()[i].label + " done", mem(var("q" + std::to_string(i)), "done"));
                         for (const char* o : {"qf", "qg", "qh"})
                             say(f, std::string(o) + " done", mem(var(o), "done"));
                         n = 0;
                         for (const OddCall& c : oddStarts()) {
                             const std::string name = "p" + std::to_string(n++);
                             say(f, "start" + c.label + " done", mem(var(name), "done"));
                         }
                         for (const char* o : {"twice", "longer", "shorter", "h"})
                             say(f, std::string(o) + " done", mem(var(o), "done"));
                         say(f, "stopped one stays", op2(var("held"), mem(var("h"), "position"), Equals2));
                         say(f, "  duration", mem(var("h"), "duration"));
                         // Without the stop the movie would loop to its first frame and start
                         // everything again, adding rows.
                         movie.doAction(f.actions().stop()).showFrame();
                     }};
    // The scripts and gaps add up to 35 frames (1 + 2, 1 + 8, 1 + 8, 1 + 12, 1), so this lets the
    // last one be reached with one to spare. Adding a frame to the movie means raising this too.
    t.frames = 36;
    return t;
}

TEST(BehaviourTables, MediaSoundPlay)
{
    expectTableMatches(soundPlayTable());
}

// ---------------------------------------------------------------- XML

Expr xml(std::vector<Expr> args = {})
{
    return make("XML", std::move(args));
}
// The node is made by the document in the script variable x, so x must hold an XML object by then.
// Each evaluation makes a new node without a parent; to use one node twice, store it in a variable
// first.
Expr el(const std::string& name)
{
    return method(var("x"), "createElement", {text(name)});
}
Expr str(const Expr& node)
{
    return method(node, "toString", {});
}

struct Malformed {
    std::string label;
    std::string text;
};
// Not every text here is broken: 'colon' is well formed and 'empty' holds nothing. In 'entities',
// &#65; and &#x42; are the letters A and B in decimal and hexadecimal, beside one name that no one
// defined.
const std::vector<Malformed>& malformedTexts()
{
    static const std::vector<Malformed> texts = {
        {"open", "<a>"},
        {"crossed", "<a></b>"},
        {"nested crossed", "<a><b></a></b>"},
        {"unclosed tag", "<a"},
        {"unquoted", "<a b=1/>"},
        {"twice", "<a b='1' b='2'/>"},
        {"no space", "<a b=\"1\"c=\"2\"/>"},
        {"close only", "</a>"},
        {"comment", "<a><!-- x</a>"},
        {"cdata", "<a><![CDATA[x</a>"},
        {"decl", "<?xml version='1.0'"},
        {"doctype", "<!DOCTYPE a"},
        {"attr open", "<a b='1/>"},
        {"entities", "<a>&amp;&lt;&bogus;&#65;&#x42;</a>"},
        {"text", "just text"},
        {"two roots", "<a>x</a><b/>"},
        {"tail", "<a/>tail<"},
        {"empty", ""},
        {"lt in attr", "<a x='<'/>"},
        {"space name", "< a/>"},
        {"colon", "<n:a xmlns:n='u'><n:b/></n:a>"},
    };
    return texts;
}

BehaviourTable xmlNodesTable()
{
    return {
        "xml-nodes", versions5to8(), [](swf::SwfBuilder& movie, int) {
            Code a;
            for (const Malformed& m : malformedTexts()) {
                set(a, "x", xml());
                run(a, method(var("x"), "parseXML", {text(m.text)}));
                // The status says how the parser judged the text, and the tree written back says
                // how much it kept. Both are needed, since a text can fail and still leave nodes
                // behind. For a text that yields no node, the last two values come from reading
                // members of a missing first child.
                trace(a, "parse " + m.label,
                    catAll({mem(var("x"), "status"), text(" ["), str(var("x")), text("] "),
                        mem(mem(var("x"), "childNodes"), "length"), text(" "),
                        mem(mem(var("x"), "firstChild"), "nodeName"), text(" "),
                        mem(mem(var("x"), "firstChild"), "nodeType")}));
            }
            // ignoreWhite and the declarations.
            for (bool ignore : {false, true}) {
                set(a, "x", xml());
                // The flag is set before parseXML because it acts during parsing and does nothing
                // to a tree already built. In the first round it isn't touched, so that row shows
                // the default and not an explicit false.
                if (ignore)
                    setMember(a, var("x"), "ignoreWhite", yes());
                // The text has white space in three kinds of place: between the declarations,
                // between elements, and around the letter in ' a ', which is not a node of white
                // space alone. It also ends with a space after the root, so if white nodes are
                // kept, lastChild below may be that space and not r.
                run(a, method(var("x"), "parseXML",
                           {text("<?xml version=\"1.0\"?>\t<!DOCTYPE r [<!ENTITY e \"v\">]>\t<r> <i> a </i>\t "
                                 "<i/> </r> ")}));
                trace(a, ignore ? "ignoreWhite" : "white",
                    catAll({mem(var("x"), "status"), text(" ["), str(var("x")), text("] "),
                        mem(mem(var("x"), "childNodes"), "length"), text(" "),
                        mem(mem(mem(var("x"), "lastChild"), "childNodes"), "length")}));
                say(a, "  xmlDecl", mem(var("x"), "xmlDecl"));
                say(a, "  docTypeDecl", mem(var("x"), "docTypeDecl"));
            }
            set(a, "x", xml({text("<r/>")}));
            setMember(a, var("x"), "xmlDecl", text("<?xml?>"));
            setMember(a, var("x"), "docTypeDecl", text("<!DOCTYPE r>"));
            say(a, "decls set", str(var("x")));
            set(a, "x", xml());
            say(a, "new decls",
                catAll({mem(var("x"), "xmlDecl"), text(" "), mem(var("x"), "docTypeDecl"), text(" "),
                    mem(var("x"), "status"), text(" "), mem(var("x"), "loaded")}));
            // Moving a node that has a parent.
            set(a, "p1", el("p1"));
            set(a, "p2", el("p2"));
            set(a, "c", el("c"));
            // c is given a parent first so that the next append has to move it. A proper move
            // leaves p1 with no children and c's parent as p2; a copy or a double link would show
            // c in both trees.
            run(a, method(var("p1"), "appendChild", {var("c")}));
            say(a, "append moved", method(var("p2"), "appendChild", {var("c")}));
            trace(a, "  ",
                catAll(
                    {str(var("p1")), text(" "), str(var("p2")), text(" "), mem(mem(var("c"), "parentNode"), "nodeName"),
                        text(" "), mem(mem(var("p1"), "childNodes"), "length")}));
            // At this point c is a child of p2. Appending c to itself, and then p2 to c, asks for
            // a loop in the tree, which would leave toString no end to reach. The tree is written
            // out after each try.
            say(a, "append to itself", method(var("c"), "appendChild", {var("c")}));
            trace(a, "  ", str(var("p2")));
            say(a, "append parent to child", method(var("c"), "appendChild", {var("p2")}));
            trace(a, "  ", catAll({str(var("p2")), text(" "), mem(mem(var("p2"), "parentNode"), "nodeName")}));
            for (const Odd& v : std::vector<Odd>{{"'s'", text("s")}, {"5", num(5)}, {"undefined", undef()},
                     {"{}", object({})}, {"no argument", nullptr}}) {
                set(a, "p", el("p"));
                // An entry with an empty function stands for no argument, and the list passed is
                // then empty. That is a different call from passing undefined, which has an entry
                // of its own.
                say(a, "append " + v.label,
                    method(var("p"), "appendChild", v.value ? std::vector<Expr>{v.value} : std::vector<Expr>{}));
                trace(a, "  ", catAll({str(var("p")), text(" "), mem(mem(var("p"), "childNodes"), "length")}));
            }
            // insertBefore.
            const auto fresh = [](Code& c) {
                set(c, "p", el("p"));
                set(c, "k1", el("k1"));
                set(c, "k2", el("k2"));
                // The inserts change the tree, so each row begins from new nodes: p holds k1 and
                // then k2, and n is loose. The variables are replaced as well, so an argument such
                // as var("n") means the node made most recently.
                run(c, method(var("p"), "appendChild", {var("k1")}));
                run(c, method(var("p"), "appendChild", {var("k2")}));
                set(c, "n", el("n"));
            };
            // The pairs include a reference node left out, one from outside p, and nodes given as
            // their own reference. 'k2,k1' moves a node already in p: done properly it gives k2
            // then k1 and a count of 2, not 3. 'p,k1' would put p inside itself.
            const std::vector<std::pair<std::string, std::vector<Expr>>> inserts = {
                {"n,k2", {var("n"), var("k2")}},
                {"n,null", {var("n"), null()}},
                {"n,undefined", {var("n"), undef()}},
                {"n", {var("n")}},
                {"n,stranger", {var("n"), el("s")}},
                {"n,n", {var("n"), var("n")}},
                {"k2,k1", {var("k2"), var("k1")}},
                {"k1,k1", {var("k1"), var("k1")}},
                {"'s',k1", {text("s"), var("k1")}},
                {"p,k1", {var("p"), var("k1")}},
            };
            for (const auto& [label, args] : inserts) {
                fresh(a);
                say(a, "insertBefore " + label, method(var("p"), "insertBefore", args));
                // The tree and count show where the node went, and n's parent shows whether n was
                // linked at all, which tells a refused insert from one that landed.
                trace(a, "  ",
                    catAll({str(var("p")), text(" "), mem(mem(var("p"), "childNodes"), "length"), text(" "),
                        mem(mem(var("n"), "parentNode"), "nodeName")}));
            }
            // removeNode.
            fresh(a);
            say(a, "removeNode k1", method(var("k1"), "removeNode", {}));
            // After k1 is removed, k2 comes first. Its previousSibling shows whether the
            // neighbours' links were mended as well as the list of children.
            trace(a, "  ",
                catAll({str(var("p")), text(" "), typeOf(mem(var("k1"), "parentNode")), text(" "),
                    mem(mem(var("k2"), "previousSibling"), "nodeName")}));
            say(a, "removeNode again", method(var("k1"), "removeNode", {}));
            say(a, "removeNode parentless", method(var("p"), "removeNode", {}));
            trace(a, "  ", str(var("p")));
            // cloneNode.
            fresh(a);
            setMember(a, mem(var("p"), "attributes"), "at", text("v"));
            for (const Odd& v : std::vector<Odd>{{"true", yes()}, {"false", num(0)}, {"'0'", text("0")},
                     {"''", text("")}, {"undefined", undef()}, {"no argument", nullptr}}) {
                set(a, "q", method(var("p"), "cloneNode", v.value ? std::vector<Expr>{v.value} : std::vector<Expr>{}));
                // p has two children and one attribute. A deep copy therefore shows 2 children and
                // a shallow one 0, and the last value tells whether the attribute came along in
                // either case. The copy's parent is read because p has none to hand down.
                trace(a, "cloneNode " + v.label,
                    catAll({str(var("q")), text(" "), typeOf(mem(var("q"), "parentNode")), text(" "),
                        mem(mem(var("q"), "childNodes"), "length"), text(" "),
                        method(mem(var("q"), "attributes"), "hasOwnProperty", {text("at")})}));
            }
            // Renaming and odd attribute values.
            set(a, "x", xml({text("<a k='1'>t<b/></a>")}));
            set(a, "f", mem(var("x"), "firstChild"));
            for (const Odd& v :
                std::vector<Odd>{{"'z'", text("z")}, {"'two words'", text("two words")}, {"'<&>'", text("<&>")},
                    {"5", num(5)}, {"null", null()}, {"undefined", undef()}, {"''", text("")}}) {
                // The names are set in turn on the same element and the document is written after
                // each. localName and prefix are read too, to show whether they follow a name
                // changed after parsing.
                setMember(a, var("f"), "nodeName", v.value);
                trace(a, "nodeName " + v.label,
                    catAll({str(var("x")), text(" "), mem(var("f"), "nodeName"), text(" "),
                        typeOf(mem(var("f"), "nodeName")), text(" "), mem(var("f"), "localName"), text(" "),
                        mem(var("f"), "prefix")}));
            }
            set(a, "tx", mem(mem(var("f"), "firstChild"), "nodeName"));
            // The text node's name was read into tx before this write, so the row shows the
            // original name beside the tree as it stands after the change.
            setMember(a, mem(var("f"), "firstChild"), "nodeName", text("q"));
            trace(a, "text nodeName", catAll({var("tx"), text(" "), str(var("x"))}));
            setMember(a, mem(var("f"), "firstChild"), "nodeValue", text("<&>\"'"));
            trace(a, "text nodeValue", str(var("x")));
            set(a, "x", xml({text("<a/>")}));
            set(a, "at", mem(mem(var("x"), "firstChild"), "attributes"));
            // The attributes object takes values of any type, while XML has text alone. One
            // attribute per type shows what each turns into, or whether it is left out, when the
            // document is written.
            setMember(a, var("at"), "n", num(5));
            setMember(a, var("at"), "u", undef());
            setMember(a, var("at"), "z", null());
            setMember(a, var("at"), "t", yes());
            setMember(a, var("at"), "o", object({}));
            setMember(a, var("at"), "q", text("<&\">'"));
            trace(a, "attributes", str(var("x")));
            set(a, "y", xml({text("<a x='&lt;&amp;&quot;&apos;&gt;'/>")}));
            // Read from the script, the five entities should be the plain characters <&"'>. The
            // next row writes the document again, to show which of them are turned back into
            // entities.
            say(a, "attribute read", mem(mem(mem(var("y"), "firstChild"), "attributes"), "x"));
            trace(a, "  ", str(var("y")));
            setMember(a, mem(var("y"), "firstChild"), "attributes", text("s"));
            say(a, "attributes replaced", str(var("y")));
            set(a, "x", xml());
            say(a, "bytes",
                catAll({method(var("x"), "getBytesLoaded", {}), text("/"), method(var("x"), "getBytesTotal", {})}));
            say(a, "createTextNode", str(method(var("x"), "createTextNode", {text("a<b")})));
            say(a, "createElement odd", str(method(var("x"), "createElement", {num(5)})));
            say(a, "createElement none", str(method(var("x"), "createElement", {})));
            movie.doAction(a.actions().stop()).showFrame();
        }};
}

TEST(BehaviourTables, XmlNodes)
{
    expectTableMatches(xmlNodesTable());
}

// ---------------------------------------------------------------- loads

const char* const kXmlFile = "<?xml version=\"1.0\"?>\t<!DOCTYPE r>\t<r a=\"1\"><i>one</i><i/>\t</r>\t";
// The pairs hold one trap each: an escaped space, two escaped bytes that form one letter followed
// by a plus, a name with no equals sign, a value with no name, a second equals sign, and a name
// given twice. The closing tab belongs to the last value of a.
const char* const kVarsFile = "a=1&b=two%20words&c=%C3%A9+x&d&=e&f=1=2&a=3\t";

// Traces what an XML or LoadVars object tells of its load.
Expr loadFacts(const Expr& o)
{
    return catAll({text("loaded "), mem(o, "loaded"), text(" bytes "), method(o, "getBytesLoaded", {}), text("/"),
        method(o, "getBytesTotal", {})});
}

// One step: a handler that traces what it heard and the object's state, then
// calls the next step.
Expr step(const std::string& label, const std::string& extra, const std::string& next)
{
    // The handler looks up `next` by name when it runs, so the function it names can be set after
    // the load is asked for, as step2 is. The call comes last, so one step's rows are complete
    // before the next step adds its own.
    return fn({}, body([&](Code& c) {
        hear(c, label);
        trace(c, "  ", loadFacts(var("this")));
        if (!extra.empty())
            trace(c, "  " + extra, mem(var("this"), extra));
        if (!next.empty())
            run(c, call(next, {}));
    }));
}

// x1: onLoad of a present file; x2: onData of a missing one; x3: onLoad of a
// missing one; x4: both handlers on a present one; x5: the default onData
// kept and called by the script.
BehaviourTable xmlLoadTable()
{
    // Each load is started by the handler of the one before, so the rows come in the same order
    // however long a load takes. If a handler in the chain isn't called, what follows is missing
    // from the trace, down to the 'done' row.
    BehaviourTable t{
        "xml-load", versions5to8(), [](swf::SwfBuilder& movie, int) {
            Code a;
            set(a, "x1", xml());
            say(a, "new", loadFacts(var("x1")));
            setMember(a, var("x1"), "onLoad", step("x1 onLoad", "status", "step2"));
            say(a, "load present", method(var("x1"), "load", {text("table-data.xml")}));
            // This is read in the same script as load, before the answer, to show what the call
            // itself changes. The same facts come up again in the handler, after the answer.
            trace(a, "  ", catAll({loadFacts(var("x1")), text(" "), str(var("x1"))}));
            set(a, "step2", fn({}, body([](Code& c) {
                trace(c, "  tree", str(var("x1")));
                trace(c, "  decl", catAll({mem(var("x1"), "xmlDecl"), text("|"), mem(var("x1"), "docTypeDecl")}));
                set(c, "x2", xml());
                setMember(c, var("x2"), "onData", step("x2 onData", "", "step3"));
                say(c, "load missing", method(var("x2"), "load", {text("missing.xml")}));
            })));
            set(a, "step3", fn({}, body([](Code& c) {
                set(c, "x3", xml({text("<old/>")}));
                // x3 starts with a parsed element, so the tree read after the call and again in
                // step4 shows whether a failed load clears what was there, and when.
                setMember(c, var("x3"), "onLoad", step("x3 onLoad", "status", "step4"));
                say(c, "load missing", method(var("x3"), "load", {text("missing.xml")}));
                trace(c, "  ", catAll({loadFacts(var("x3")), text(" "), str(var("x3"))}));
            })));
            set(a, "step4", fn({}, body([](Code& c) {
                trace(c, "  tree", str(var("x3")));
                set(c, "x4", xml());
                // The default onData parses the text and calls onLoad, so replacing it should keep
                // onLoad silent. The chain goes on from onData for that reason; had it hung on
                // x4's onLoad it could end here.
                setMember(c, var("x4"), "onData", step("x4 onData", "", "step5"));
                setMember(c, var("x4"), "onLoad", step("x4 onLoad", "", ""));
                say(c, "load present", method(var("x4"), "load", {text("table-data.xml")}));
            })));
            set(a, "step5", fn({}, body([](Code& c) {
                trace(c, "  tree", str(var("x4")));
                set(c, "x5", xml());
                setMember(c, var("x5"), "onLoad", step("x5 onLoad", "status", ""));
                // The default onData is called directly, with no load under way. If it calls
                // onLoad at once, the handler's rows come before this row, because say evaluates
                // the call before it traces. The call without an argument below stands for a load
                // that brought no text.
                say(c, "onData by hand", method(var("x5"), "onData", {text("<h a='1'/>")}));
                trace(c, "  tree", str(var("x5")));
                say(c, "onData undefined", method(var("x5"), "onData", {}));
                trace(c, "  tree", str(var("x5")));
                say(c, "bad names", method(xml(), "load", {}));
                // This row proves that the chain reached its end. Without it, a chain broken
                // part-way would look like a table with fewer rows.
                trace(c, "done", text(""));
            })));
            movie.doAction(a.actions().stop()).showFrame();
        }};
    t.frames = 30;
    // Just the file that should be found is laid beside the movie. The name missing.xml must stay
    // out of this list, as the failure rows depend on it.
    t.besideFiles.push_back({"table-data.xml", kXmlFile});
    return t;
}

TEST(BehaviourTables, XmlLoad)
{
    expectTableMatches(xmlLoadTable());
}

Expr loadVars()
{
    return make("LoadVars", {});
}

BehaviourTable loadVarsTable()
{
    BehaviourTable t{
        "net-loadvars", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
            Code a;
            // %41 is the letter A, and the %4 after it is an escape cut short. %61 is a, so
            // '%61=b' checks that names are decoded as well as values. %E9 is not valid UTF-8 by
            // itself, while %C3%A9 is one letter. The last string has A and a, which are one name
            // or two depending on the movie's version.
            const std::vector<std::string> decoded = {"a=1&b=2", "a=1&a=2", "a", "=v", "a=&b", "a=%41%4", "a=%zz",
                "a+b=c+d", "&&a=1&&", "a=1=2", "%61=b", "a=%E9", "a=%C3%A9", "", "  a = 1 ", "a=1;b=2", "A=1&a=2"};
            for (const std::string& s : decoded) {
                set(a, "v", loadVars());
                run(a, method(var("v"), "decode", {text(s)}));
                trace(a, "decode '" + s + "'", enumerated(var("v")));
                trace(a, "  ",
                    catAll({mem(var("v"), "a"), text("|"), mem(var("v"), "A"), text("|"),
                        method(var("v"), "toString", {})}));
            }
            set(a, "v", loadVars());
            for (const Odd& o :
                std::vector<Odd>{{"undefined", undef()}, {"null", null()}, {"5", num(5)}, {"{}", object({})}}) {
                // The same object takes all four values without being replaced, so names left by
                // one decode are still listed in the rows after it.
                run(a, method(var("v"), "decode", {o.value}));
                trace(a, "decode " + o.label, enumerated(var("v")));
            }
            set(a, "v", loadVars());
            // The space, plus, ampersand, equals sign and percent sign all have a meaning in
            // encoded text. They must be escaped on writing, or decoding the result would split
            // the value or change it.
            setMember(a, var("v"), "sp", text("a b+c&d=e%f"));
            // The bytes are the UTF-8 forms of an accented e and the euro sign, two and three
            // bytes long. The punctuation after them shows which marks the player leaves as they
            // are.
            setMember(a, var("v"), "uni", text("\xc3\xa9\xe2\x82\xac~-_.*'()!"));
            setMember(a, var("v"), "n", num(1.5));
            setMember(a, var("v"), "u", undef());
            setMember(a, var("v"), "z", null());
            setMember(a, var("v"), "t", yes());
            setMember(a, var("v"), "f", fn({}, Code()));
            setMember(a, var("v"), "o", object({}));
            setMember(a, var("v"), "a b", text("k"));
            say(a, "toString", method(var("v"), "toString", {}));
            say(a, "contentType", mem(var("v"), "contentType"));
            say(a, "new", loadFacts(var("v")));
            set(a, "l1", loadVars());
            setMember(a, var("l1"), "onLoad", step("l1 onLoad", "b", "step2"));
            say(a, "load present", method(var("l1"), "load", {text("table-vars.txt")}));
            say(a, "  ", loadFacts(var("l1")));
            set(a, "step2", fn({}, body([](Code& c) {
                trace(c, "  vars", enumerated(var("l1")));
                trace(c, "  values",
                    catAll({mem(var("l1"), "a"), text("|"), mem(var("l1"), "c"), text("|"), mem(var("l1"), "f"),
                        text("|"), mem(var("l1"), "d")}));
                set(c, "l2", loadVars());
                // As with x4 in the XML table, the chain goes on from onData, because replacing
                // that handler may mean onLoad is not called.
                setMember(c, var("l2"), "onData", step("l2 onData", "", "step3"));
                setMember(c, var("l2"), "onLoad", step("l2 onLoad", "", ""));
                say(c, "load missing", method(var("l2"), "load", {text("missing.txt")}));
            })));
            set(a, "step3", fn({}, body([](Code& c) {
                set(c, "l3", loadVars());
                setMember(c, mem(var("l3"), "keep"), "x", num(1));
                // The member is set before a load that fails, and the handler traces it. The row
                // shows whether a failed load leaves the object's own members alone.
                setMember(c, var("l3"), "keep", text("kept"));
                setMember(c, var("l3"), "onLoad", step("l3 onLoad", "keep", "step4"));
                say(c, "load missing", method(var("l3"), "load", {text("missing.txt")}));
            })));
            set(a, "step4", fn({}, body([](Code& c) {
                set(c, "l4", loadVars());
                set(c, "l5", loadVars());
                setMember(c, var("l4"), "q", text("1"));
                setMember(c, var("l5"), "onLoad", step("l5 onLoad", "a", "step5"));
                // l4 is sent and l5 receives, so the handler sits on l5 and the facts below are
                // read from it. l4 stays in a script variable because the next step sends it
                // again.
                say(c, "sendAndLoad present",
                    method(var("l4"), "sendAndLoad", {text("table-vars.txt"), var("l5"), text("GET")}));
                say(c, "  ", loadFacts(var("l5")));
            })));
            set(a, "step5", fn({}, body([](Code& c) {
                set(c, "l6", loadVars());
                setMember(c, var("l6"), "onLoad", step("l6 onLoad", "a", "step6"));
                say(c, "sendAndLoad missing",
                    method(var("l4"), "sendAndLoad", {text("missing.txt"), var("l6"), text("GET")}));
            })));
            set(a, "step6", fn({}, body([](Code& c) {
                set(c, "l7", loadVars());
                setMember(c, var("l7"), "onLoad", step("l7 onLoad", "a", ""));
                // If the text is decoded before onLoad is called, the handler's extra row shows a
                // as 9. The second call passes nothing, on the same object, and so shows what is
                // left of a when there is no text.
                say(c, "onData by hand", method(var("l7"), "onData", {text("a=9&b=8")}));
                say(c, "onData undefined", method(var("l7"), "onData", {}));
                say(c, "load no name", method(loadVars(), "load", {}));
                trace(c, "done", text(""));
            })));
            movie.doAction(a.actions().stop()).showFrame();
        }};
    t.frames = 30;
    t.besideFiles.push_back({"table-vars.txt", kVarsFile});
    return t;
}

TEST(BehaviourTables, NetLoadVars)
{
    expectTableMatches(loadVarsTable());
}

// ---------------------------------------------------------------- outside

Expr flashClass(const std::string& package, const std::string& cls)
{
    return mem(mem(var("flash"), package), cls);
}

BehaviourTable localConnectionTable()
{
    BehaviourTable t{"net-localconnection", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
                         Code a;
                         set(a, "lc", make("LocalConnection", {}));
                         say(a, "domain", method(var("lc"), "domain", {}));
                         // Each name is tried on a connection of its own and none is closed during
                         // the loop, so names stay taken. That makes the second 'one' a real
                         // clash, and 'ONE' shows whether names differing in case clash too.
                         const std::vector<Odd> names = {{"'one'", text("one")}, {"'one' again", text("one")},
                             {"'ONE'", text("ONE")}, {"''", text("")}, {"undefined", undef()}, {"5", num(5)},
                             {"'a:b'", text("a:b")}, {"'_under'", text("_under")}, {"'sp ace'", text("sp ace")}};
                         int i = 0;
                         for (const Odd& n : names) {
                             const std::string name = "c" + std::to_string(i++);
                             set(a, name, make("LocalConnection", {}));
                             say(a, "connect " + n.label, method(var(name), "connect", {n.value}));
                         }
                         // c0 already holds 'one' and now asks for a second name. The rows after
                         // it close c0, close it again and connect it once more, to show what a
                         // close gives back.
                         say(a, "connect twice", method(var("c0"), "connect", {text("other")}));
                         say(a, "connect none", method(make("LocalConnection", {}), "connect", {}));
                         say(a, "close", method(var("c0"), "close", {}));
                         say(a, "close again", method(var("c0"), "close", {}));
                         say(a, "reconnect", method(var("c0"), "connect", {text("one")}));
                         say(a, "close unconnected", method(var("lc"), "close", {}));
                         // The handler is set before the first send, so any status from the sends
                         // can be caught. A status may come after the script has ended, so a row
                         // pairs what send returned with no promise of its outcome.
                         setMember(a, var("lc"), "onStatus", fn({"info"}, body([](Code& c) {
                             trace(c, "onStatus",
                                 catAll({typeOf(var("info")), text(" "), mem(var("info"), "level"), text(" "),
                                     mem(var("info"), "code")}));
                         })));
                         say(a, "send unknown", method(var("lc"), "send", {text("nobody"), text("m")}));
                         say(a, "send none", method(var("lc"), "send", {}));
                         say(a, "send no method", method(var("lc"), "send", {text("nobody")}));
                         say(a, "send reserved", method(var("lc"), "send", {text("nobody"), text("send")}));
                         movie.doAction(a.actions().stop()).showFrame();
                     }};
    t.frames = 20;
    return t;
}

BehaviourTable sharedObjectTable()
{
    return {
        "net-sharedobject", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
            Code a;
            const Expr so = var("SharedObject");
            set(a, "s", method(so, "getLocal", {text("tbl")}));
            say(a, "getLocal", typeOf(var("s")));
            // This lists what the object holds before the script writes to it, so the row depends
            // on nothing having been stored under 'tbl' beforehand.
            say(a, "  data", enumerated(mem(var("s"), "data")));
            setMember(a, mem(var("s"), "data"), "x", num(1));
            set(a, "s2", method(so, "getLocal", {text("tbl")}));
            // x was written through s and not flushed. If s2 has it, both variables share the data
            // under the name; if not, getLocal gave a separate copy.
            say(a, "same name",
                catAll({method(mem(var("s2"), "data"), "hasOwnProperty", {text("x")}), text(" "), typeOf(var("s2"))}));
            for (const Odd& n : std::vector<Odd>{{"''", text("")}, {"'a/b'", text("a/b")}, {"'a~b'", text("a~b")},
                     {"'a b'", text("a b")}, {"'a%b'", text("a%b")}, {"undefined", undef()}, {"5", num(5)},
                     {"'..'", text("..")}, {"'a:b'", text("a:b")}, {"'TBL'", text("TBL")}}) {
                set(a, "o", method(so, "getLocal", {n.value}));
                // The type of the result is traced beside the type of its data, since a refused
                // name may give something that has no data to read.
                trace(a, "getLocal " + n.label, catAll({typeOf(var("o")), text(" "), typeOf(mem(var("o"), "data"))}));
            }
            for (const Odd& p :
                std::vector<Odd>{{"'/'", text("/")}, {"'/nope'", text("/nope")}, {"''", text("")}, {"5", num(5)}}) {
                set(a, "o", method(so, "getLocal", {text("p"), p.value}));
                trace(a, "getLocal path " + p.label, typeOf(var("o")));
            }
            // The flush rows come before data is overwritten further down, so they act on the real
            // data object. The large number asks for more room than the data needs, a case where a
            // player might have to ask the user, and there is none here.
            say(a, "flush", method(var("s"), "flush", {}));
            say(a, "flush 0", method(var("s"), "flush", {num(0)}));
            say(a, "flush 1e9", method(var("s"), "flush", {num(1e9)}));
            say(a, "flush 'x'", method(var("s"), "flush", {text("x")}));
            // Just the type is traced: the size in bytes depends on how the player stores the
            // data, which is not what this row tests.
            say(a, "getSize", typeOf(method(var("s"), "getSize", {})));
            // The type read back shows whether data can be replaced: a number if the write took,
            // an object if it was ignored.
            setMember(a, var("s"), "data", num(5));
            say(a, "data replaced", typeOf(mem(var("s"), "data")));
            // The clear goes through s2, and a third object is then fetched by name. If x is
            // undefined there as well, the clear reached the shared data and not just the variable
            // it was called on.
            say(a, "clear", method(var("s2"), "clear", {}));
            say(a, "  data", enumerated(mem(var("s2"), "data")));
            set(a, "s3", method(so, "getLocal", {text("tbl")}));
            say(a, "after clear", typeOf(mem(mem(var("s3"), "data"), "x")));
            say(a, "members",
                catAll({typeOf(mem(var("s"), "onStatus")), text(" "), typeOf(mem(so, "getRemote")), text(" "),
                    typeOf(mem(so, "deleteAll")), text(" "), typeOf(mem(so, "getDiskUsage"))}));
            movie.doAction(a.actions().stop()).showFrame();
        }};
}

BehaviourTable netStreamTable()
{
    BehaviourTable t{
        "net-stream", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
            Code a;
            set(a, "nc", make("NetConnection", {}));
            // The handler comes before connect, because a connection made with null needs no
            // server and may report its status at once.
            setMember(a, var("nc"), "onStatus", fn({"info"}, body([](Code& c) {
                trace(c, "nc onStatus", catAll({mem(var("info"), "level"), text(" "), mem(var("info"), "code")}));
            })));
            say(a, "isConnected", mem(var("nc"), "isConnected"));
            say(a, "uri", mem(var("nc"), "uri"));
            say(a, "connect null", method(var("nc"), "connect", {null()}));
            say(a, "  isConnected", mem(var("nc"), "isConnected"));
            say(a, "  uri", mem(var("nc"), "uri"));
            set(a, "ns", make("NetStream", {var("nc")}));
            setMember(a, var("ns"), "onStatus", fn({"info"}, body([](Code& c) {
                trace(c, "ns onStatus", catAll({mem(var("info"), "level"), text(" "), mem(var("info"), "code")}));
                set(c, "seen", num(1));
            })));
            // The stream's values are read before anything is played, so these are the starting
            // values on a connected stream. The one made without a connection is read separately
            // below.
            for (const char* m : {"time", "bytesLoaded", "bytesTotal", "bufferLength", "bufferTime", "currentFps",
                     "liveDelay", "decodedFrames", "audiocodec", "videocodec"})
                say(a, std::string("ns.") + m, mem(var("ns"), m));
            // 3 is set first so that the row after the 'x' can tell three outcomes apart: the text
            // ignored and 3 kept, the text converted, or the default restored.
            say(a, "setBufferTime 3", method(var("ns"), "setBufferTime", {num(3)}));
            say(a, "  bufferTime", mem(var("ns"), "bufferTime"));
            say(a, "setBufferTime 'x'", method(var("ns"), "setBufferTime", {text("x")}));
            say(a, "  bufferTime", mem(var("ns"), "bufferTime"));
            say(a, "play missing", method(var("ns"), "play", {text("missing.flv")}));
            set(a, "bare", make("NetStream", {}));
            say(a, "unconnected time", mem(var("bare"), "time"));
            set(a, "nc2", make("NetConnection", {}));
            say(a, "connect none", method(var("nc2"), "connect", {}));
            say(a, "connect 'x'", method(make("NetConnection", {}), "connect", {text("x")}));
            say(a, "  isConnected", mem(var("nc2"), "isConnected"));
            movie.doAction(a.actions().stop()).showFrame();
        }};
    // play's answer for the missing file comes as a status event after the script, so the movie
    // needs frames left to receive it.
    t.frames = 30;
    return t;
}

BehaviourTable pageTable()
{
    // Version 8 is the only one listed because ExternalInterface and FileReference came with that
    // player version.
    return {"net-page", {8}, [](swf::SwfBuilder& movie, int) {
                Code a;
                const Expr ei = flashClass("external", "ExternalInterface");
                say(a, "available", mem(ei, "available"));
                say(a, "objectID", mem(ei, "objectID"));
                // With no page around the movie there is nothing to call, so these rows show what
                // the calls return when no one can answer.
                say(a, "call", method(ei, "call", {text("f"), num(1)}));
                say(a, "call none", method(ei, "call", {}));
                say(a, "addCallback", method(ei, "addCallback", {text("f"), null(), fn({}, Code())}));
                say(a, "addCallback none", method(ei, "addCallback", {}));
                set(a, "fr", makeAt(mem(var("flash"), "net"), "FileReference", {}));
                // No file has been chosen, so these are the members of an empty reference. The
                // upload further down is tried in the same state, as nothing in this script lets a
                // user pick a file.
                for (const char* m : {"name", "size", "type", "creationDate", "modificationDate", "creator"})
                    say(a, std::string("fr.") + m, mem(var("fr"), m));
                say(a, "upload", method(var("fr"), "upload", {text("up.php")}));
                say(a, "cancel", method(var("fr"), "cancel", {}));
                say(a, "addListener", method(var("fr"), "addListener", {object({})}));
                set(a, "fl", makeAt(mem(var("flash"), "net"), "FileReferenceList", {}));
                say(a, "fileList", mem(var("fl"), "fileList"));
                movie.doAction(a.actions().stop()).showFrame();
            }};
}

TEST(BehaviourTables, NetOutside)
{
    expectTableMatches(localConnectionTable());
    expectTableMatches(sharedObjectTable());
    expectTableMatches(netStreamTable());
    expectTableMatches(pageTable());
}

} // namespace
