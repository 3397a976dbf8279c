// A clip's colours as scripts see them: Color's setRGB, getRGB,
// setTransform and getTransform over odd numbers, strings and targets, per
// version; flash.geom.ColorTransform's defaults, rgb, concat and text; and
// flash.geom.Transform of a clip after its _alpha, scale and rotation change.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// The record is a SWF push action (0x96) whose payload is type byte 5, boolean, then one byte of 1
// or 0. A script handed this gets a real boolean rather than the number 1, which the setters may
// convert differently.
Expr boolean(bool b)
{
    return [b](Code& a) { a.record(0x96, {5, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}
// Builds one string such as " ra=100 rb=0", with a space before every name. The expression o is
// placed in the script once per name, so pass a variable: an expression that makes an object would
// run again for each field.
Expr joined(Expr o, const std::vector<std::string>& names)
{
    Expr line = text("");
    for (const auto& n : names)
        line = cat(line, cat(text(" " + n + "="), mem(o, n)));
    return line;
}
// What getTransform and getRGB answer now.
Expr colourState(const std::string& c)
{
    // The transform is stored in the script variable gt first, so all eight fields come from a
    // single getTransform call. Each use overwrites gt, so a test script must not keep anything of
    // its own under that name.
    return [c](Code& a) {
        set(a, "gt", method(var(c), "getTransform", {}));
        cat(cat(text("rgb="), method(var(c), "getRGB", {})),
            joined(var("gt"), {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"}))(a);
    };
}
// The order is that of the ColorTransform constructor's arguments, four multipliers then four
// offsets, so a printed row can be read against the argument list in its label.
const std::vector<std::string> kTransformFields = {"redMultiplier", "greenMultiplier", "blueMultiplier",
    "alphaMultiplier", "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

// The depth doubles as the character id, so each call in one movie needs its own number. The
// sprite has an empty timeline: only its name, colour and placement matter here.
void placeClip(swf::SwfBuilder& movie, const std::string& name, std::uint16_t depth)
{
    movie.defineSprite(depth, swf::Timeline());
    swf::Place clip = swf::Place::of(depth, depth);
    clip.name = name;
    movie.placeObject2(clip);
}

// Values a script may hand a colour setter.
std::vector<std::pair<std::string, Expr>> colourValues()
{
    // The hex literal 0xFF808080 is unsigned in C++, so the script gets 4286611584 and not a
    // negative number. 4294967296 is 2 to the 32nd, the first whole number that no longer fits in
    // 32 bits, and 0x1FFFFFF has one bit more than the 24 of a colour.
    return {{"0x123456", num(0x123456)}, {"0", num(0)}, {"-1", num(-1)}, {"0x1FFFFFF", num(0x1FFFFFF)},
        {"0xFF808080", num(0xFF808080)}, {"1.5", num(1.5)}, {"255.9", num(255.9)}, {"-255", num(-255)},
        {"4294967296", num(4294967296.0)}, {"'0xFF'", text("0xFF")}, {"'300'", text("300")}, {"'abc'", text("abc")},
        {"NaN", num(std::nan(""))}, {"Infinity", num(INFINITY)}, {"undefined", undef()}, {"null", null()},
        {"true", boolean(true)}};
}

// The version argument is ignored, so the same script is built for every version and any
// difference between the answers comes from the player's rules for that version.
const BehaviourTable kColor{
    "media-color", versions5to8(), [](swf::SwfBuilder& movie, int) {
        placeClip(movie, "c", 2);
        placeClip(movie, "d", 3);
        Code a;
        set(a, "log", text(""));
        set(a, "col", make("Color", {var("c")}));
        row(a, "fresh", colourState("col"));
        // Nothing is reset between these rows. A value that setRGB ignored would show the colours
        // of the row before, so reordering colourValues can change the answers.
        for (const auto& [label, v] : colourValues()) {
            run(a, method(var("col"), "setRGB", {v}));
            row(a, "setRGB(" + label + ")", colourState("col"));
        }
        row(a, "setRGB answer", method(var("col"), "setRGB", {num(1)}));
        row(a, "setTransform answer", method(var("col"), "setTransform", {object({})}));
        // All eight fields are named because setTransform leaves the fields its argument lacks as
        // they were. Multipliers are percentages, so 100 with offset 0 is the neutral colour.
        const Expr reset = object({{"ra", num(100)}, {"rb", num(0)}, {"ga", num(100)}, {"gb", num(0)}, {"ba", num(100)},
            {"bb", num(0)}, {"aa", num(100)}, {"ab", num(0)}});
        // Mostly one odd field at a time, so a change in the row can be traced to it. ra:20000
        // asks for a factor of 200, and rb:70000 is beyond any 16-bit number. {RA:50} can differ
        // by version, since member names are case-sensitive only from version 7 on.
        const std::vector<std::pair<std::string, Expr>> transforms = {{"{}", object({})},
            {"{ra:50}", object({{"ra", num(50)}})}, {"{ra:'50'}", object({{"ra", text("50")}})},
            {"{ra:33.3}", object({{"ra", num(33.3)}})}, {"{ra:0.1}", object({{"ra", num(0.1)}})},
            {"{ra:-100}", object({{"ra", num(-100)}})}, {"{ra:1000}", object({{"ra", num(1000)}})},
            {"{ra:20000}", object({{"ra", num(20000)}})}, {"{ra:NaN}", object({{"ra", num(std::nan(""))}})},
            {"{ra:'x'}", object({{"ra", text("x")}})}, {"{ra:undefined}", object({{"ra", undef()}})},
            {"{ra:null}", object({{"ra", null()}})}, {"{ra:true}", object({{"ra", boolean(true)}})},
            {"{rb:300}", object({{"rb", num(300)}})}, {"{rb:-300}", object({{"rb", num(-300)}})},
            {"{rb:12.7}", object({{"rb", num(12.7)}})}, {"{rb:-12.7}", object({{"rb", num(-12.7)}})},
            {"{rb:70000}", object({{"rb", num(70000)}})}, {"{aa:50,ab:10}", object({{"aa", num(50)}, {"ab", num(10)}})},
            {"{gb:'0x10',bb:'16'}", object({{"gb", text("0x10")}, {"bb", text("16")}})},
            {"{RA:50}", object({{"RA", num(50)}})}};
        for (const auto& [label, v] : transforms) {
            // Start from neutral, or a field set by the previous transform would still show in
            // this row.
            run(a, method(var("col"), "setTransform", {reset}));
            run(a, method(var("col"), "setTransform", {v}));
            row(a, "setTransform(" + label + ")", colourState("col"));
        }
        for (const auto& [label, v] : std::vector<std::pair<std::string, Expr>>{
                 {"5", num(5)}, {"'ra'", text("ra")}, {"null", null()}, {"undefined", undef()}}) {
            // rb is set to 7 as a marker: if the argument that follows is ignored, the row still
            // shows rb=7.
            run(a, method(var("col"), "setTransform", {object({{"rb", num(7)}})}));
            run(a, method(var("col"), "setTransform", {v}));
            row(a, "setTransform(" + label + ")", colourState("col"));
        }
        // A transform whose offsets are not whole and whose multipliers are not
        // zero: getRGB reads the offsets alone.
        run(a, method(var("col"), "setTransform",
                   {object({{"ra", num(50)}, {"rb", num(10)}, {"gb", num(20)}, {"bb", num(30)}})}));
        // The offsets 10, 20 and 30 pack to 10*65536 + 20*256 + 30 = 660510. With ra at 50, a
        // getRGB that also used the multipliers would answer something else.
        row(a, "getRGB of a mix", method(var("col"), "getRGB", {}));
        // _alpha and the transform share the alpha multiplier.
        run(a, method(var("col"), "setTransform", {reset}));
        setMember(a, var("c"), "_alpha", num(50));
        row(a, "after _alpha=50", colourState("col"));
        row(a, "_alpha after _alpha=50", mem(var("c"), "_alpha"));
        // Only aa is given, so the value read back through _alpha in the next row can come from
        // nothing else.
        run(a, method(var("col"), "setTransform", {object({{"aa", num(25)}})}));
        row(a, "_alpha after aa=25", mem(var("c"), "_alpha"));
        // The alpha set through aa=25 is still in force, so the next row tells whether setRGB
        // touches alpha as well as the three colours.
        run(a, method(var("col"), "setRGB", {num(0xFF)}));
        row(a, "_alpha after setRGB", mem(var("c"), "_alpha"));
        // Targets.
        const std::vector<std::pair<std::string, std::vector<Expr>>> targets = {{"()", {}}, {"('d')", {text("d")}},
            {"('_root.d')", {text("_root.d")}}, {"('/d')", {text("/d")}}, {"('nothing')", {text("nothing")}},
            {"(5)", {num(5)}}, {"(null)", {null()}}, {"(d,c)", {var("d"), var("c")}}};
        for (const auto& [label, args] : targets) {
            set(a, "k", make("Color", args));
            // 0x010203 is 66051. Seeing that number after "d=" in the row means the target
            // resolved to clip d; d is neutral at this point, so otherwise it reads 0.
            run(a, method(var("k"), "setRGB", {num(0x010203)}));
            row(a, "Color" + label,
                cat(colourState("k"), cat(text(" d="), method(make("Color", {var("d")}), "getRGB", {}))));
            // Puts d back to neutral so that a hit in this row can't be taken for one in the next.
            // Clip c is not reset and keeps whatever colour it was given.
            run(a, method(make("Color", {var("d")}), "setTransform", {reset}));
        }
        row(a, "Color(c) called", typeOf(call("Color", {var("c")})));
        row(a, "members", enumerated(make("Color", {var("c")})));
        row(a, "target", mem(make("Color", {var("c")}), "target"));
        // The clips were placed earlier in this same frame, so c and d already exist when the
        // script runs.
        movie.doAction(a.actions()).showFrame();
    }};

Expr ct(std::vector<Expr> args)
{
    return makeAt(geom(), "ColorTransform", std::move(args));
}

// Only version 8 is listed because the flash.geom classes came with that version.
const BehaviourTable kColorTransform{
    "media-colortransform", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // Arguments fill the fields in kTransformFields order. In the mixed case null therefore
        // goes to alphaMultiplier, undefined to redOffset, -300 to greenOffset and true to
        // alphaOffset. The nine-argument case has one more than there are fields.
        const std::vector<std::pair<std::string, std::vector<Expr>>> made = {{"()", {}}, {"(2)", {num(2)}},
            {"(2,3,4,5,6,7,8,9)", {num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9)}},
            {"(0.5,'2','x',null,undefined,-300,1.5,true)",
                {num(0.5), text("2"), text("x"), null(), undef(), num(-300), num(1.5), boolean(true)}},
            {"(1,1,1,1,1,1,1,1,99)", {num(1), num(1), num(1), num(1), num(1), num(1), num(1), num(1), num(99)}},
            {"(NaN,Infinity)", {num(std::nan("")), num(INFINITY)}}};
        for (const auto& [label, args] : made) {
            set(a, "t", ct(args));
            row(a, "new" + label, var("t"));
            row(a, "fields" + label, joined(var("t"), kTransformFields));
            row(a, "rgb" + label, mem(var("t"), "rgb"));
        }
        const std::vector<std::pair<std::string, Expr>> rgbs = {{"0x123456", num(0x123456)}, {"-1", num(-1)},
            {"0xFF808080", num(0xFF808080)}, {"1.9", num(1.9)}, {"'0x10'", text("0x10")}, {"'abc'", text("abc")},
            {"NaN", num(std::nan(""))}, {"undefined", undef()}, {"0x1000000", num(0x1000000)}};
        for (const auto& [label, v] : rgbs) {
            set(a, "t", ct({num(2), num(2), num(2), num(0.5), num(1), num(1), num(1), num(1)}));
            // Every field starts away from its default, so the printed text shows which ones the
            // assignment replaced. The starting offsets of 1 pack to 65793, the number to expect
            // if a value were ignored.
            setMember(a, var("t"), "rgb", v);
            row(a, "rgb=" + label, cat(var("t"), cat(text(" rgb="), mem(var("t"), "rgb"))));
        }
        // rgb read from offsets that are not whole or out of range.
        const std::vector<std::pair<std::string, std::vector<double>>> offsets = {{"12.7,-3,300", {12.7, -3, 300}},
            {"255.5,0.5,-0.5", {255.5, 0.5, -0.5}}, {"-256,256,1000", {-256, 256, 1000}}};
        for (const auto& [label, o] : offsets) {
            set(a, "t", ct({}));
            setMember(a, var("t"), "redOffset", num(o[0]));
            setMember(a, var("t"), "greenOffset", num(o[1]));
            setMember(a, var("t"), "blueOffset", num(o[2]));
            row(a, "rgb of " + label, mem(var("t"), "rgb"));
        }
        // Fields set to odd values keep what they are given?
        for (const auto& [label, v] : std::vector<std::pair<std::string, Expr>>{{"'3'", text("3")}, {"'x'", text("x")},
                 {"null", null()}, {"true", boolean(true)}, {"1e10", num(1e10)}}) {
            set(a, "t", ct({}));
            setMember(a, var("t"), "redMultiplier", v);
            setMember(a, var("t"), "alphaOffset", v);
            // The type is printed before the object because the text alone can't tell the string
            // "3" from the number 3.
            row(a, "fields=" + label, cat(cat(typeOf(mem(var("t"), "redMultiplier")), text(" ")), var("t")));
        }
        // concat: the second applies first.
        set(a, "t", ct({num(2), num(0.5), num(1), num(0.5), num(10), num(20), num(30), num(40)}));
        set(a, "u", ct({num(3), num(4), num(0.5), num(2), num(1), num(-2), num(100), num(-50)}));
        // Evaluating this row is what performs the concat, so it must come before the row that
        // prints t. With u applied first, the red offset is 2*1 + 10 = 12; the other order would
        // give 3*10 + 1 = 31.
        row(a, "concat answer", method(var("t"), "concat", {var("u")}));
        row(a, "concat", var("t"));
        row(a, "concat undefined", [](Code& c) {
            set(c, "t", ct({}));
            run(c, method(var("t"), "concat", {undef()}));
            var("t")(c);
        });
        // A plain object with matching field names but not the class. Five of the eight fields are
        // absent, so the row also shows what missing ones do to the result.
        row(a, "concat object", [](Code& c) {
            set(c, "t", ct({}));
            run(c, method(var("t"), "concat",
                       {object({{"redMultiplier", num(2)}, {"redOffset", num(5)}, {"alphaMultiplier", num(0.5)}})}));
            var("t")(c);
        });
        row(a, "members", enumerated(ct({})));
        // Compared with the row above, this shows which members belong to the prototype and which
        // to the instance.
        row(a, "proto members", enumerated(mem(mem(geom(), "ColorTransform"), "prototype")));
        row(a, "called", typeOf(method(geom(), "ColorTransform", {})));
        movie.doAction(a.actions()).showFrame();
    }};

const BehaviourTable kTransform{
    "media-transform", {8}, [](swf::SwfBuilder& movie, int) {
        placeClip(movie, "c", 2);
        Code a;
        set(a, "log", text(""));
        set(a, "tr", makeAt(geom(), "Transform", {var("c")}));
        // Both properties are fetched from tr each time. The one Transform object is made before
        // any change, so a row shows whether it follows the clip.
        auto state = [](Code& c) {
            cat(cat(text("ct="), mem(var("tr"), "colorTransform")), cat(text(" m="), mem(var("tr"), "matrix")))(c);
        };
        row(a, "fresh", state);
        // The changes pile up: _xscale=25 is read while _yscale is still -50, and alpha goes back
        // to 100 before the scales start. Positions are kept in twentieths of a pixel, so 10.33 is
        // 206.6 of them and can't be held exactly, while -7.5 is exactly -150.
        const std::vector<std::pair<std::string, std::pair<std::string, double>>> changes = {
            {"_alpha=50", {"_alpha", 50}}, {"_alpha=0", {"_alpha", 0}}, {"_alpha=33.3", {"_alpha", 33.3}},
            {"_alpha=-20", {"_alpha", -20}}, {"_alpha=300", {"_alpha", 300}}, {"_alpha=100", {"_alpha", 100}},
            {"_xscale=200", {"_xscale", 200}}, {"_yscale=-50", {"_yscale", -50}}, {"_x=10.33", {"_x", 10.33}},
            {"_y=-7.5", {"_y", -7.5}}, {"_xscale=25", {"_xscale", 25}}};
        for (const auto& [label, change] : changes) {
            setMember(a, var("c"), change.first, num(change.second));
            row(a, label, state);
        }
        // Writing through the transform shows in the clip's properties.
        setMember(
            a, var("tr"), "colorTransform", ct({num(1), num(1), num(1), num(0.25), num(10), num(0), num(0), num(0)}));
        row(a, "set ct _alpha", mem(var("c"), "_alpha"));
        // A red offset of 10 alone packs to 10*65536 = 655360.
        row(a, "set ct getRGB", method(make("Color", {var("c")}), "getRGB", {}));
        // A number is no ColorTransform. The clip still has the 0.25 alpha and red offset 10 from
        // above, so the row shows whether they survive.
        setMember(a, var("tr"), "colorTransform", num(5));
        row(a, "set ct 5", state);
        setMember(a, var("tr"), "matrix", makeAt(geom(), "Matrix", {num(2), num(0), num(0), num(3), num(15), num(25)}));
        row(a, "set matrix", joined(var("c"), {"_x", "_y", "_xscale", "_yscale", "_rotation"}));
        // a=0, b=1, c=-1, d=0 is a quarter turn with both axes of length 1, so scale and rotation
        // have to be worked out from the matrix rather than read from a and d.
        setMember(a, var("tr"), "matrix", makeAt(geom(), "Matrix", {num(0), num(1), num(-1), num(0), num(0), num(0)}));
        row(a, "set rotating matrix", joined(var("c"), {"_xscale", "_yscale", "_rotation"}));
        setMember(a, var("tr"), "matrix", object({{"a", num(1)}}));
        row(a, "set matrix object", state);
        // A copy, not the live object.
        set(a, "m", mem(var("tr"), "matrix"));
        // The write goes to the fetched matrix and the row then reads the clip's _x, which would
        // become 99 if the two were linked.
        setMember(a, var("m"), "tx", num(99));
        row(a, "matrix is a copy", mem(var("c"), "_x"));
        // With no clip given there is nothing to read from, so the types are recorded along with
        // the value.
        row(a, "transform of nothing", [](Code& c) {
            set(c, "tn", makeAt(geom(), "Transform", {}));
            cat(cat(typeOf(var("tn")), text(" ")),
                cat(typeOf(mem(var("tn"), "matrix")), cat(text(" "), mem(var("tn"), "colorTransform"))))(c);
        });
        row(a, "clip transform", typeOf(mem(var("c"), "transform")));
        row(a, "clip transform ct", mem(mem(var("c"), "transform"), "colorTransform"));
        movie.doAction(a.actions()).showFrame();
    }};

// Each table has its own test, so a mismatch in one doesn't keep the others from running.
TEST(BehaviourTables, MediaColor)
{
    expectTableMatches(kColor);
}
TEST(BehaviourTables, MediaColorTransform)
{
    expectTableMatches(kColorTransform);
}
TEST(BehaviourTables, MediaTransform)
{
    expectTableMatches(kTransform);
}

} // namespace
