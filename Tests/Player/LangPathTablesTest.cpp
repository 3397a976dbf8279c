// The path actions of the first scripting movies, per movie version: a
// variable named by a slash or dotted path (read, written, from a clip
// below), SetTarget and SetTarget2 at odd targets, Call of frames by label,
// number and path, properties by index with odd values and indices, and
// calls of what is no function. Only actions a version 4 movie has are used
// where the table plays in version 4.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/PathTableParts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace objtables;
using namespace pathtables;

namespace {

// SetProperty pops the value first, then the index, then the target, so the three are pushed in
// the opposite order. The index stays a float so that a row can pass one outside the property
// table or with a fraction.
void setProp(Code& a, Expr target, float index, Expr v)
{
    target(a);
    single(index)(a);
    v(a);
    a.op(SetProperty);
}
// Call takes the frame from the stack, so the expression must leave exactly one value there. The
// action's code lies above 0x7F, where a record carries a length field even when it has no body,
// hence record() with an empty body.
void callFrame(Code& a, Expr frame)
{
    frame(a);
    a.record(Call, {});
}

// Character ids, not depths: the same small numbers turn up again below as depths. A sprite must
// be defined before a timeline that places it, so b's sprite comes before a's.
enum : std::uint16_t { kInner = 2, kOuter = 3, kNamed = 4, kField = 5 };
// Must stay clear of the depths 10 to 15 that n0 to n5 take on the root, since a depth holds one
// clip at a time.
constexpr std::uint16_t kNumberedDepth = 20;

void defineClips(swf::SwfBuilder& movie)
{
    // b: one frame, variable c set by the table.
    swf::Timeline inner;
    inner.showFrame();
    movie.defineSprite(kInner, inner);
    // a: holds b, stops in frame 1; frame 2 (label "alab") traces where it runs.
    swf::Timeline outer;
    swf::Place b = swf::Place::of(kInner, 1);
    b.name = "b";
    outer.placeObject2(b);
    // The stop keeps a in frame 1, so the trace in frame 2 appears only when a Call runs that
    // frame.
    outer.doAction(swf::Actions().stop()).showFrame();
    Code second;
    trace(second, "a frame 2 ran", where());
    outer.frameLabel("alab").doAction(second.actions()).showFrame();
    movie.defineSprite(kOuter, outer);
    swf::Timeline named;
    named.showFrame();
    movie.defineSprite(kNamed, named);
    swf::EditText field;
    field.variableName = "";
    field.initialText = "field";
    movie.defineEditText(kField, field);

    swf::Place a = swf::Place::of(kOuter, 1);
    a.name = "a";
    movie.placeObject2(a);
    swf::Place tf = swf::Place::of(kField, 2);
    tf.name = "tf";
    movie.placeObject2(tf);
    // One clip for each entry of the names list in propertyRows, which renames /n0, /n1 and so on
    // by index; a seventh name there needs a seventh clip here. targetRows also clones n5.
    for (int i = 0; i < 6; ++i) {
        swf::Place n = swf::Place::of(kNamed, static_cast<std::uint16_t>(10 + i));
        n.name = "n" + std::to_string(i);
        movie.placeObject2(n);
    }
    // A clip whose name is a number.
    swf::Place seven = swf::Place::of(kNamed, kNumberedDepth);
    seven.name = "7";
    movie.placeObject2(seven);
}

// Read with the root as the target. The list mixes slash, colon and dot forms, clips and levels
// that don't exist, and paths differing only in case, such as "/A:C" beside "/a:c", which versions
// 7 and 8 tell apart and earlier ones don't.
const std::vector<std::string> kReadPaths = {"/a/b:c", "a/b:c", "/a/b.c", "_level0/a:c", "_level0.a.c", "_level0/a/b:c",
    "/:v", ":v", "v", "a.b.c", "a:c", "/a:c", "a.c", "../x", "../:v", "/nope:c", "/a/nope:c", "nope.c", "nope:c",
    "/:nope", "/a/b", "a/b", "/a", "/", "_level0", "_root:v", "_root/a:c", "this:v", "_parent:v", "a/b/:c", "/a/b/",
    "a.b", "/a.b:c", "a/b.c", "tf:text", "/tf:text", "tf.text", "A/B:C", "/A:C", "", "a/c", "/a/c", "_root.v",
    "_level9:v", "_level9.v", "_level9", "_ROOT:v", "_Level0/a:c", "/A/b:c", "/a/B:c", "7:s", "/7:s", "_level0.7.s",
    "7.s", "/7", "/a/c:", "tf/:text", "tf.length"};

// Read with /a/b as the target, so each ".." climbs from b: "../:c" names the c of a, "../../:v"
// the v of the root, and "../../../:v" tries to climb one step past the root.
const std::vector<std::string> kInnerPaths = {"c", ":c", "../:c", "..:c", "../c", "../b:c", "../../:v", "_parent:c",
    "_parent.c", "/:v", "../../../:v", ".:c", "/a/b:c", "../b", "..", "../../b:c", "_PARENT:c", "../B:c"};

// Each is aimed at from the root. "3" names no clip while "/7" does, "/a/b/../.." climbs back to
// the root, and "/a:c" names a variable rather than a clip.
const std::vector<std::string> kTargets = {"/a", "a", "/a/b", "a/b", "a.b", "_level0.a", "_level0/a", "/a/b/", "nope",
    "", "..", "/", "_root", "_level0", "tf", "/tf", "a/b/..", "/a/b/../..", "A/B", "3", "_level9", "_ROOT", "/7",
    "_level0.7", "/a/B", "this", "/a:c"};

// Every variable set here gets a different value ("rv", "ac", "abc", "root c", "seven"), so a
// traced value tells which clip a path led to. The later row functions run in the same action
// block and find these variables still set.
void readRows(Code& a)
{
    set(a, "/:v", text("rv"));
    set(a, "/a:c", text("ac"));
    set(a, "/a/b:c", text("abc"));
    set(a, "c", text("root c"));
    set(a, "/7:s", text("seven"));
    for (const std::string& p : kReadPaths)
        trace(a, "get " + p, var(p));
    setTarget(a, "/a/b");
    for (const std::string& p : kInnerPaths)
        trace(a, "in b get " + p, var(p));
    // Without this the relative write paths below would start from b instead of the root.
    setTarget(a, "");
    // Writes, read back by slash paths.
    for (const auto& [path, back] : std::vector<std::pair<std::string, std::string>>{{"/a:w1", "/a:w1"},
             {"a.w2", "/a:w2"}, {"a/b:w3", "/a/b:w3"}, {"_level0.a.b.w4", "/a/b:w4"}, {":w5", "/:w5"}, {"/:w6", "/:w6"},
             {"/nope:w7", "/:w7"}, {"nope.w8", "/:w8"}, {"../w9", "/:w9"}, {"a.b/w10", "/a:b/w10"},
             {"/a/b/:w11", "/a/b:w11"}, {"A:w12", "/a:w12"}, {"tf:w13", "/tf:w13"}, {"tf:text", "/tf:text"}}) {
        set(a, path, text("set " + path));
        trace(a, "set " + path + " read " + back, var(back));
    }
    trace(a, "after writes w7", var("w7"));
    // Reads by the same dotted path that was written, where the row above looked for a plain w8 on
    // the root.
    trace(a, "after writes nope.w8", var("nope.w8"));
}

void targetRows(Code& a)
{
    for (const std::string& t : kTargets) {
        setTarget(a, t);
        trace(a, "SetTarget '" + t + "'", where());
        set(a, "t1", text("x"));
        // Back to the root before the next target, or a relative one such as "a/b" would be looked
        // for from the clip just aimed at. The t1 written under each target is read on the root, a
        // and b further down, to show where the writes landed.
        setTarget(a, "");
    }
    // A clip removed while it is the target, then aimed at again.
    a.push("/n5").push("dup");
    // CloneSprite pops the depth, then the new name, then the source, so the depth is pushed last.
    // The clone joins its source's parent, here the root, which is why it is reached as "dup" and
    // "/dup".
    single(16500)(a);
    a.op(CloneSprite);
    setTarget(a, "dup");
    set(a, "c", text("dup c"));
    trace(a, "SetTarget 'dup'", where());
    // The target is left on the clone while it goes, so the next trace shows where code stands
    // once its target is gone. Only after that is the target reset and the old name tried again.
    a.push("/dup").op(RemoveSprite);
    trace(a, "dup removed while the target", where());
    setTarget(a, "");
    setTarget(a, "dup");
    trace(a, "SetTarget 'dup' once removed", where());
    setTarget(a, "");
    trace(a, "t1 on root", var("/:t1"));
    trace(a, "t1 on a", var("/a:t1"));
    trace(a, "t1 on b", var("/a/b:t1"));
    // SetTarget2 takes its target from the stack, so it can be given a number or a missing value,
    // which SetTarget with its fixed string can't. No row sets a variable called "nothing", so
    // reading it gives the missing value.
    const std::vector<std::pair<std::string, Expr>> odd = {{"'/a/b'", text("/a/b")}, {"''", text("")},
        {"'..'", text("..")}, {"3", single(3)}, {"'nope'", text("nope")}, {"'tf'", text("tf")},
        {"undefined", var("nothing")}, {"'_level0'", text("_level0")}};
    for (const auto& [label, t] : odd) {
        t(a);
        a.op(SetTarget2);
        trace(a, "SetTarget2 " + label, where());
        setTarget(a, "");
    }
    // Nested: a target set inside a target, and "" back to the code's own.
    setTarget(a, "/a");
    // The clip b exists only inside a, so this finds it only if the name is looked for from the
    // current target.
    setTarget(a, "b");
    trace(a, "SetTarget /a then b", where());
    setTarget(a, "");
    trace(a, "then ''", where());
}

void callRows(Code& a)
{
    const std::vector<std::pair<std::string, Expr>> frames = {{"'lab'", text("lab")}, {"2", single(2)},
        {"'2'", text("2")}, {"'/a:alab'", text("/a:alab")}, {"'/a:2'", text("/a:2")}, {"'a:2'", text("a:2")},
        {"'/a/b:1'", text("/a/b:1")}, {"'nope'", text("nope")}, {"9", single(9)}, {"0", single(0)}, {"''", text("")},
        {"'/nope:2'", text("/nope:2")}, {"'LAB'", text("LAB")}, {"'alab'", text("alab")}, {"'/:lab'", text("/:lab")}};
    // The called frames trace a line of their own, so "before" followed by "a frame 2 ran" means
    // the Call reached that frame, and "before" alone means that no traced frame ran. For '/a/b:1'
    // that is so even when the frame is found, as b's frame has no actions.
    for (const auto& [label, f] : frames) {
        trace(a, "Call " + label, text("before"));
        callFrame(a, f);
    }
    setTarget(a, "/a");
    trace(a, "Call 'alab' in a", text("before"));
    callFrame(a, text("alab"));
    trace(a, "Call 2 in a", text("before"));
    callFrame(a, single(2));
    trace(a, "Call '/:lab' in a", text("before"));
    callFrame(a, text("/:lab"));
    setTarget(a, "");
}

void propertyRows(Code& a)
{
    struct Row {
        std::string name;
        float index;
        std::vector<std::pair<std::string, Expr>> values;
        std::string reset;
    };
    // Positions are kept in twentieths of a pixel, and 2147483647 / 20 is 107374182.35, so
    // 107374182.3 and 107374183 sit on either side of the signed 32-bit limit. They are pushed as
    // text because a 32-bit float would round both to 107374184.
    const std::vector<Row> rows = {
        {"_x", 0,
            {{"NaN", text("NaN")}, {"'abc'", text("abc")}, {"undefined", var("nothing")}, {"'12.34'", text("12.34")},
                {"1e10", text("1e10")}, {"-0.01", text("-0.01")}, {"Infinity", text("Infinity")},
                {"-1e10", text("-1e10")}, {"107374182.3", text("107374182.3")}, {"107374183", text("107374183")},
                {"-107374183", text("-107374183")}, {"1e300", text("1e300")}, {"'3e9'", text("3e9")}},
            "0"},
        {"_xscale", 2,
            {{"'abc'", text("abc")}, {"undefined", var("nothing")}, {"-50", single(-50)}, {"'0'", text("0")},
                {"NaN", text("NaN")}, {"33.3", text("33.3")}, {"-250", single(-250)}},
            "100"},
        {"_yscale", 3, {{"-50", single(-50)}, {"12.5", text("12.5")}}, "100"},
        {"_alpha", 6,
            {{"undefined", var("nothing")}, {"'abc'", text("abc")}, {"-20", single(-20)}, {"300", single(300)},
                {"'50.5'", text("50.5")}, {"NaN", text("NaN")}},
            "100"},
        {"_visible", 7,
            {{"'false'", text("false")}, {"'0'", text("0")}, {"''", text("")}, {"'abc'", text("abc")},
                {"undefined", var("nothing")}, {"0.5", single(0.5f)}, {"NaN", text("NaN")}, {"-1", single(-1)}},
            "1"},
        {"_rotation", 10,
            {{"190", single(190)}, {"-190", single(-190)}, {"360", single(360)}, {"540", single(540)},
                {"-180", single(-180)}, {"180", single(180)}, {"1e10", text("1e10")}, {"NaN", text("NaN")},
                {"'abc'", text("abc")}, {"undefined", var("nothing")}, {"45", single(45)}, {"33.3", text("33.3")},
                {"-90", single(-90)}},
            "0"},
        {"_focusrect", 17, {{"'abc'", text("abc")}, {"0", single(0)}, {"undefined", var("nothing")}}, "1"},
        {"_currentframe", 4, {{"5", single(5)}}, "1"},
        {"_soundbuftime", 18, {{"1e10", text("1e10")}, {"-1e10", text("-1e10")}, {"12.7", text("12.7")}}, "5"},
    };
    for (const Row& r : rows) {
        for (const auto& [label, v] : r.values) {
            setProp(a, text("/a/b"), r.index, v);
            trace(a, "b." + r.name + " = " + label, prop(text("/a/b"), r.index));
            // Puts the property back before the next value. A value the player ignores then reads
            // back as the reset value, not as what the previous row left.
            setProp(a, text("/a/b"), r.index, text(r.reset));
        }
    }
    // Indices past the table, fractions, text and an empty target.
    for (const auto& [label, index] :
        std::vector<std::pair<std::string, Expr>>{{"22", single(22)}, {"-1", single(-1)}, {"1.5", single(1.5f)},
            {"'2'", text("2")}, {"'abc'", text("abc")}, {"11.9", single(11.9f)}, {"100", single(100)}}) {
        // The index is an expression here, as some rows push text for it. The lambda takes its own
        // copy, so it doesn't lean on the loop's temporary list.
        trace(a, "get index " + label, [index = index](Code& c) {
            c.push("/a");
            index(c);
            c.op(GetProperty);
        });
    }
    // SetProperty uses up its three values, so the expression still leaves one result, the _x read
    // afterwards. A 7 there would mean that the index past the table reached _x.
    trace(a, "set index 30 then _x", [](Code& c) {
        c.push("/a");
        single(30)(c);
        c.push("7");
        c.op(SetProperty);
        prop(text("/a"), 0)(c);
    });
    trace(a, "set index 0.7 then _x", [](Code& c) {
        c.push("/a");
        single(0.7f)(c);
        c.push("7");
        c.op(SetProperty);
        prop(text("/a"), 0)(c);
        // Sets _x back to 0 after the read; the value read stays on the stack beneath and is what
        // gets traced.
        c.push("/a");
        single(0)(c);
        c.push("0");
        c.op(SetProperty);
    });
    for (const std::string t : {"", "nope", "tf", "/", "a/b", "_level0", "/a/b:c"})
        trace(a, "_target of '" + t + "'", prop(text(t), 11));
    trace(a, "_name of tf", prop(text("tf"), 13));
    // A clip renamed to odd names, then looked up by them.
    const std::vector<std::pair<std::string, Expr>> names = {{"5", single(5)}, {"''", text("")},
        {"undefined", var("nothing")}, {"'x/y'", text("x/y")}, {"'UP'", text("UP")}, {"'n1'", text("n1")}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string clip = "/n" + std::to_string(i);
        setProp(a, text(clip), 13, names[i].second);
        // Reads _name by the old path, which may no longer find the clip, then _target by a slash
        // and the new name: 5 is looked up as "/5", while 'x/y' becomes "/x/y", which also reads
        // as a clip y inside x. The list is captured by reference, so the expression must run
        // before this function returns.
        trace(a, "n" + std::to_string(i) + "._name = " + names[i].first,
            cat(cat(prop(text(clip), 13), text(" new:")), [&names, i](Code& c) {
                c.push("/");
                names[i].second(c);
                c.op(StringAdd);
                single(11)(c);
                c.op(GetProperty);
            }));
    }
}

// Calls of missing names and of what is no function (version 5 on): what
// the call leaves on the stack, under a marker pushed before it.
void callRows5(Code& a)
{
    set(a, "five", num(5));
    set(a, "o", object({}));
    const std::vector<std::pair<std::string, Expr>> calls = {
        {"missing()", call("missingFunction", {})},
        {"five()", call("five", {})},
        {"o()", call("o", {})},
        {"'a/b:c'()", call("/a/b:c", {})},
        {"o.missing()", method(var("o"), "missing", {})},
        {"undefined.f()", method(var("nothing"), "f", {})},
        {"null.f()", method(null(), "f", {})},
        {"five.toString()", method(var("five"), "toString", {})},
        {"'s'.length()", method(text("s"), "length", {})},
        {"o['']()", method(var("o"), "", {})},
        {"five['']()", method(var("five"), "", {})},
        {"_root.a.missing()", method(mem(var("_root"), "a"), "missing", {})},
        {"missing(1,2)", call("missingFunction", {num(1), num(2)})},
    };
    for (const auto& [label, c] : calls) {
        // Shows whether a call leaves exactly one value. If it does, the first trace gives that
        // value's type and the second "under it: marker". If it left nothing, the marker would be
        // taken for the result and the first trace would say "string".
        a.push("marker");
        c(a);
        a.push(std::string_view(label + ": ")).op(StackSwap);
        a.op(TypeOf).op(StringAdd).trace();
        a.push("under it: ").op(StackSwap).op(StringAdd).trace();
    }
}

BehaviourTable pathTable()
{
    // The order matters: targetRows clones /n5, which propertyRows later renames, and the Calls in
    // callRows need the frame labelled "lab" added at the end.
    BehaviourTable t{"lang-path", versions4to8(), [](swf::SwfBuilder& movie, int version) {
                         defineClips(movie);
                         Code a;
                         readRows(a);
                         targetRows(a);
                         callRows(a);
                         propertyRows(a);
                         if (version >= 5)
                             callRows5(a);
                         // The stop holds the root in frame 1, so frame 2's trace appears only
                         // through a Call.
                         movie.doAction(a.actions().stop()).showFrame();
                         Code second;
                         trace(second, "root frame 2 ran", where());
                         movie.frameLabel("lab").doAction(second.actions()).showFrame();
                     }};
    t.frames = 2;
    return t;
}

} // namespace

TEST(BehaviourTables, LangPath)
{
    expectTableMatches(pathTable());
}
