// Bitmaps a script makes: what the constructor makes of odd sizes, what each
// method answers on bad arguments and once the bitmap is disposed, how a
// colour with partial alpha reads back, and the answers of compare,
// copyChannel, floodFill, getColorBoundsRect, hitTest, copyPixels, fillRect
// and clone on small bitmaps whose every pixel a row can name.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/BitmapTableParts.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// Comes first in each table of this file, before any row is written.
void start(Code& a)
{
    set(a, "log", text(""));
}
// Puts the whole table into a single frame, so it has to come after the last row: actions added to
// `a` later would not be in the movie.
void done(swf::SwfBuilder& movie, const Code& a)
{
    movie.doAction(a.actions()).showFrame();
}
void let(Code& a, const std::string& n, const Expr& v)
{
    set(a, n, v);
}

// The constructor with odd sizes, odd transparency flags and fill colours.
const BehaviourTable kMake{
    "media-bitmap-make", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        // The label is the argument list as a script would write it. 2880 and 2881 try two
        // neighbouring widths, and 2881 is tried as a height as well. The fractions and the values
        // that aren't numbers show how a size is converted: 0.5 and -0.5 would both become 0 if
        // cut towards zero.
        const std::vector<std::pair<std::string, std::vector<Expr>>> sizes = {{"()", {}}, {"(5)", {num(5)}},
            {"(0,0)", {num(0), num(0)}}, {"(1,0)", {num(1), num(0)}}, {"(-1,5)", {num(-1), num(5)}},
            {"(5,-1)", {num(5), num(-1)}}, {"(2880,1)", {num(2880), num(1)}}, {"(2881,1)", {num(2881), num(1)}},
            {"(1,2881)", {num(1), num(2881)}}, {"(8191,1)", {num(8191), num(1)}},
            {"(2880,2880)", {num(2880), num(2880)}}, {"(2.5,3.7)", {num(2.5), num(3.7)}},
            {"(0.5,1)", {num(0.5), num(1)}}, {"(-0.5,1)", {num(-0.5), num(1)}},
            {"(NaN,5)", {num(std::nan("")), num(5)}}, {"(Infinity,1)", {num(INFINITY), num(1)}},
            {"('10','3')", {text("10"), text("3")}}, {"('abc',5)", {text("abc"), num(5)}},
            {"(' 7',2)", {text(" 7"), num(2)}}, {"(true,true)", {boolean(true), boolean(true)}},
            {"(undefined,3)", {undef(), num(3)}}, {"(null,3)", {null(), num(3)}}, {"({},3)", {object({}), num(3)}}};
        for (const auto& [label, args] : sizes) {
            let(a, "b", bitmap(args));
            // The type comes first because the constructor may refuse a size, and then the width
            // and height beside it have to be read in that light.
            row(a, "new" + label, cat(cat(typeOf(var("b")), text(" ")), size("b")));
            row(a, "rect" + label, mem(var("b"), "rectangle"));
        }
        // The first eight entries vary only the transparency flag and leave the fill to its
        // default; 'false' is there because it is a text that isn't empty. The rest vary the
        // colour: -1 is FFFFFFFF in 32 bits, and 0x1FF00FF00 has a 33rd bit above a plain
        // FF00FF00, so its row shows whether the excess is dropped.
        const std::vector<std::pair<std::string, std::vector<Expr>>> fills = {{"default", {num(2), num(1)}},
            {"t=true", {num(2), num(1), boolean(true)}}, {"t=false", {num(2), num(1), boolean(false)}},
            {"t=0", {num(2), num(1), num(0)}}, {"t=''", {num(2), num(1), text("")}},
            {"t='false'", {num(2), num(1), text("false")}}, {"t=null", {num(2), num(1), null()}},
            {"t=undefined", {num(2), num(1), undef()}},
            {"c=0x80FF0000", {num(2), num(1), boolean(true), num(0x80FF0000)}},
            {"c=0x80FF0000 opaque", {num(2), num(1), boolean(false), num(0x80FF0000)}},
            {"c=0x00FFFFFF", {num(2), num(1), boolean(true), num(0x00FFFFFF)}},
            {"c=-1", {num(2), num(1), boolean(true), num(-1)}}, {"c=1.9", {num(2), num(1), boolean(true), num(1.9)}},
            {"c=0x1FF00FF00", {num(2), num(1), boolean(true), num(0x1FF00FF00)}},
            {"c='0xFF00FF00'", {num(2), num(1), boolean(true), text("0xFF00FF00")}},
            {"c='red'", {num(2), num(1), boolean(true), text("red")}},
            {"c=NaN", {num(2), num(1), boolean(true), num(std::nan(""))}},
            {"c=undefined", {num(2), num(1), boolean(true), undef()}},
            {"c=null", {num(2), num(1), boolean(true), null()}}};
        for (const auto& [label, args] : fills) {
            let(a, "b", bitmap(args));
            row(a, "fill " + label, cat(cat(size("b"), text(" ")), pixels("b", 2, 1)));
        }
        done(movie, a);
    }};

// Every method on bad arguments and after dispose().
const BehaviourTable kRefusals{
    "media-bitmap-refusals", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        // `o` is the bitmap the methods are called on and `s` the sound source. Their colours
        // differ in every channel, so a copy from one to the other shows.
        let(a, "o", bitmap({num(4), num(4), boolean(true), num(0xFF112233)}));
        let(a, "s", bitmap({num(4), num(4), boolean(true), num(0x80445566)}));
        let(a, "r", rect(0, 0, 2, 2));
        let(a, "p", point(1, 1));
        // An empty Expr stands for an argument left out. The plain object with x, y, width and
        // height has a rectangle's members without being one. On the 4x4 bitmap, rect(-5,-5,2,2)
        // lies wholly outside, rect(3,3,10,10) covers just the corner pixel, and the last has a
        // negative width.
        const std::vector<std::pair<std::string, Expr>> bad = {{"none", Expr()}, {"undefined", undef()},
            {"null", null()}, {"5", num(5)}, {"'x'", text("x")}, {"{}", object({})},
            {"{x:1,y:1,width:1,height:1}",
                object({{"x", num(1)}, {"y", num(1)}, {"width", num(1)}, {"height", num(1)}})},
            {"rect(-5,-5,2,2)", rect(-5, -5, 2, 2)}, {"rect(3,3,10,10)", rect(3, 3, 10, 10)},
            {"rect(0,0,-1,2)", rect(0, 0, -1, 2)}};
        // An empty Expr tests as false and gives no arguments at all, so "none" is a call with
        // empty brackets and not one that passes undefined.
        auto with = [](const Expr& e) { return e ? std::vector<Expr>{e} : std::vector<Expr>{}; };
        // A method's answer with one odd argument in each place it takes one.
        auto calls = [&](const std::string& b, const std::string& tag) {
            // The bitmap is not rebuilt between rows, and setPixel, fillRect, copyPixels,
            // copyChannel and floodFill can all change it. Later answers can therefore depend on
            // earlier rows: changing the order of `bad`, or of the calls in this loop, can change
            // what is recorded.
            for (const auto& [label, odd] : bad) {
                const Expr& v = odd; // a lambda may capture a reference, not a binding
                const auto one = with(v);
                // For an odd value in the last place. That place can be left out, so "none"
                // becomes getPixel32(1) with a single argument.
                auto two = [&](Expr first) {
                    std::vector<Expr> args{std::move(first)};
                    if (v)
                        args.push_back(v);
                    return args;
                };
                // For an odd value in the first place. It can't be dropped while the second stays,
                // so undefined takes its place: for "none" the call is fillRect(undefined, 0), the
                // same as in the "undefined" row.
                auto twoBefore = [&](Expr second) {
                    std::vector<Expr> args;
                    args.push_back(v ? v : undef());
                    args.push_back(std::move(second));
                    return args;
                };
                row(a, tag + " getPixel(" + label + ")", method(var(b), "getPixel", one));
                row(a, tag + " getPixel32(1," + label + ")", method(var(b), "getPixel32", two(num(1))));
                // Here and in the calls below that write out their arguments, an argument left out
                // is passed as undefined, even in the last place, so "none" and "undefined" make
                // the same call.
                row(a, tag + " setPixel(1,1," + label + ")",
                    method(var(b), "setPixel", {num(1), num(1), v ? v : undef()}));
                row(a, tag + " fillRect(" + label + ",0)", method(var(b), "fillRect", twoBefore(num(0))));
                row(a, tag + " copyPixels(s," + label + ",p)",
                    method(var(b), "copyPixels", {var("s"), v ? v : undef(), var("p")}));
                // The row before put the odd value in the rectangle's place; this one puts it
                // where the source bitmap goes.
                row(a, tag + " copyPixels(" + label + ",r,p)",
                    method(var(b), "copyPixels", {v ? v : undef(), var("r"), var("p")}));
                row(a, tag + " copyChannel(s,r," + label + ",1,2)",
                    method(var(b), "copyChannel", {var("s"), var("r"), v ? v : undef(), num(1), num(2)}));
                row(a, tag + " compare(" + label + ")", method(var(b), "compare", one));
                row(a, tag + " hitTest(" + label + ",0,p)",
                    method(var(b), "hitTest", {v ? v : undef(), num(0), var("p")}));
                row(a, tag + " hitTest(p,0," + label + ")",
                    method(var(b), "hitTest", {var("p"), num(0), v ? v : undef()}));
                row(a, tag + " getColorBoundsRect(" + label + ")", method(var(b), "getColorBoundsRect", one));
                row(a, tag + " floodFill(" + label + ",1,0)", method(var(b), "floodFill", twoBefore(num(1))));
                // Which pixels a dissolve takes (and so the seed it answers)
                // follows the player's own sequence, not learned here: only
                // its refusals are rows.
                if (!v || label.find('{') != std::string::npos || label.find("rect") != std::string::npos)
                    continue;
                // Only undefined, null, 5 and 'x' get this far, each standing where the rectangle
                // belongs. The seed 3 and the count 4 are sound, so a refusal comes from the
                // rectangle.
                row(a, tag + " pixelDissolve(s," + label + ",p)",
                    method(var(b), "pixelDissolve", {var("s"), v ? v : undef(), var("p"), num(3), num(4)}));
            }
        };
        // This must run while `o` is live, as the dispose below can't be undone. The disposed
        // bitmap gets a shorter list of its own.
        calls("o", "live");
        row(a, "clone", cat(typeOf(method(var("o"), "clone", {})), cat(text(" "), size("o"))));
        // Every later row that calls or reads `o` has a disposed bitmap; `s`, `r` and `p` stay
        // usable for its arguments.
        row(a, "dispose", method(var("o"), "dispose", {}));
        // Properties are read without a call, so they show by another route what a disposed bitmap
        // still answers.
        for (const char* m : {"width", "height", "transparent", "rectangle"})
            row(a, std::string("disposed ") + m, mem(var("o"), m));
        row(a, "disposed clone", method(var("o"), "clone", {}));
        row(a, "disposed dispose", method(var("o"), "dispose", {}));
        // The roles turn round for four rows: `s` is live and the disposed `o` is what it is
        // given.
        row(a, "live compare(disposed)", method(var("s"), "compare", {var("o")}));
        row(a, "live copyPixels(disposed,r,p)", method(var("s"), "copyPixels", {var("o"), var("r"), var("p")}));
        row(a, "live hitTest(p,0,disposed,p)", method(var("s"), "hitTest", {var("p"), num(0), var("o"), var("p")}));
        row(a, "live draw(disposed)", method(var("s"), "draw", {var("o")}));
        // Every call at its full count of sound arguments once disposed.
        row(a, "disposed getPixel(1,1)", method(var("o"), "getPixel", {num(1), num(1)}));
        // Read beside getPixel above, this shows whether the two readers give the same answer once
        // the pixels are gone.
        row(a, "disposed getPixel32(1,1)", method(var("o"), "getPixel32", {num(1), num(1)}));
        row(a, "disposed setPixel32(1,1,0)", method(var("o"), "setPixel32", {num(1), num(1), num(0)}));
        row(a, "disposed fillRect(r,0)", method(var("o"), "fillRect", {var("r"), num(0)}));
        row(a, "disposed copyPixels(s,r,p)", method(var("o"), "copyPixels", {var("s"), var("r"), var("p")}));
        row(a, "disposed copyChannel(s,r,p,1,2)",
            method(var("o"), "copyChannel", {var("s"), var("r"), var("p"), num(1), num(2)}));
        row(a, "disposed compare(s)", method(var("o"), "compare", {var("s")}));
        row(a, "disposed hitTest(p,0,p)", method(var("o"), "hitTest", {var("p"), num(0), var("p")}));
        row(a, "disposed getColorBoundsRect(0,0)", method(var("o"), "getColorBoundsRect", {num(0), num(0)}));
        row(a, "disposed floodFill(1,1,0)", method(var("o"), "floodFill", {num(1), num(1), num(0)}));
        row(a, "disposed pixelDissolve(s,r,p,3,4)",
            method(var("o"), "pixelDissolve", {var("s"), var("r"), var("p"), num(3), num(4)}));
        row(a, "disposed scroll(1,1)", method(var("o"), "scroll", {num(1), num(1)}));
        row(a, "disposed noise(1)", method(var("o"), "noise", {num(1)}));
        row(a, "disposed threshold(s,r,p,'==',0)",
            method(var("o"), "threshold", {var("s"), var("r"), var("p"), text("=="), num(0)}));
        // A ColorTransform made with no arguments changes no colour, so it is a sound argument
        // that asks for nothing.
        row(a, "disposed colorTransform(r,ct)",
            method(var("o"), "colorTransform", {var("r"), makeAt(geom(), "ColorTransform", {})}));
        row(a, "disposed merge(s,r,p,1,1,1,1)",
            method(var("o"), "merge", {var("s"), var("r"), var("p"), num(1), num(1), num(1), num(1)}));
        row(a, "disposed paletteMap(s,r,p)", method(var("o"), "paletteMap", {var("s"), var("r"), var("p")}));
        row(a, "disposed draw(s)", method(var("o"), "draw", {var("s")}));
        done(movie, a);
    }};

// Colours with partial alpha set and read back, and the setters' own answers.
const BehaviourTable kPixels{
    "media-bitmap-pixels", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        // The two bitmaps differ only in transparency and get the same colours below, so each row
        // shows what an alpha channel does to a colour and what becomes of it without one.
        let(a, "b", bitmap({num(1), num(1), boolean(true), num(0)}));
        let(a, "q", bitmap({num(1), num(1), boolean(false), num(0)}));
        // The alphas crowd where rounding matters most: the lowest few, both sides of one half,
        // and the top two. If colours are stored multiplied by alpha, alpha 1 leaves just two
        // levels for a channel, so 123456 can't come back intact. Eleven alphas by six colours
        // make 66 rows.
        for (int alpha : {0x00, 0x01, 0x02, 0x03, 0x10, 0x33, 0x7F, 0x80, 0x81, 0xFE, 0xFF})
            for (int colour : {0x123456, 0xFFFFFF, 0x808080, 0x010203, 0xFF00FE, 0x7F807F}) {
                // Built as a double because 0x80 shifted up by 24 bits no longer fits a signed
                // int. Alpha 0x80 with 0x123456 is 2147483648 + 1193046 = 2148676694, which is
                // 0x80123456 exactly.
                const double argb = alpha * 16777216.0 + colour;
                char label[32];
                // The largest value is 0xFFFFFFFF, so it fits an unsigned int, and eight digits
                // with their terminator are well within the buffer.
                std::snprintf(label, sizeof label, "%08x", static_cast<unsigned>(argb));
                run(a, method(var("b"), "setPixel32", {num(0), num(0), num(argb)}));
                run(a, method(var("q"), "setPixel32", {num(0), num(0), num(argb)}));
                // Three readings of one colour: with alpha, without it, and from the opaque
                // bitmap. Comparing the first two shows whether getPixel does more than drop the
                // top byte.
                row(a, std::string("set32 ") + label,
                    cat(cat(pixel32("b", 0, 0), text(" rgb=")), cat(hex(method(var("b"), "getPixel", {num(0), num(0)})),
                                                                    cat(text(" opaque="), pixel32("q", 0, 0)))));
            }
        // setPixel keeps the alpha that was there.
        run(a, method(var("b"), "setPixel32", {num(0), num(0), num(0x80FFFFFF)}));
        // The colours include one with bits above the lower 24, a negative, one past 32 bits and a
        // fraction. `b` isn't reset between them, so the alpha of 0x80 has to outlast the whole
        // run.
        for (double colour : std::vector<double>{0x000000, 0x123456, 0xFF123456, -1.0, 1e10, 0.7}) {
            // 1e10 doesn't fit in 32 bits, so the label goes through long long.
            row(a, "setPixel " + std::to_string(static_cast<long long>(colour)),
                cat(method(var("b"), "setPixel", {num(0), num(0), num(colour)}), cat(text(" "), pixel32("b", 0, 0))));
        }
        // Coordinates: fractions, strings, outside.
        let(a, "g", bitmap({num(3), num(2), boolean(true), num(0)}));
        // The blue level numbers the pixels: (0,0) is 10 in hex, (1,0) is 20, and so on to 60 at
        // (2,1). An answer thus tells which pixel was really read.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                run(a, method(var("g"), "setPixel32", {num(x), num(y), num(0xFF000000 + 16 * (y * 3 + x + 1))}));
        // If fractions are cut towards zero, (1.9,0.9) reads (1,0) and gives ff000020. For -0.5
        // cutting leads to column 0 and rounding down leads outside. 3 and 2 are one past the
        // width and the height. 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits and would read
        // (1,1), ff000050.
        const std::vector<std::pair<std::string, std::vector<Expr>>> at = {{"(1.9,0.9)", {num(1.9), num(0.9)}},
            {"(-0.5,0)", {num(-0.5), num(0)}}, {"(-1,0)", {num(-1), num(0)}}, {"(3,0)", {num(3), num(0)}},
            {"(0,2)", {num(0), num(2)}}, {"('2','1')", {text("2"), text("1")}}, {"('a',1)", {text("a"), num(1)}},
            {"(NaN,1)", {num(std::nan("")), num(1)}}, {"(true,true)", {boolean(true), boolean(true)}},
            {"(1)", {num(1)}}, {"()", {}}, {"(4294967297,1)", {num(4294967297.0), num(1)}}};
        for (const auto& [label, args] : at) {
            row(a, "getPixel32" + label, method(var("g"), "getPixel32", args));
            row(a, "getPixel" + label, method(var("g"), "getPixel", args));
        }
        done(movie, a);
    }};

// The answers of the methods that compare, search and copy.
const BehaviourTable kOps{
    "media-bitmap-ops", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        row(a, "BitmapDataChannel", typeOf(mem(display(), "BitmapDataChannel")));
        // compare
        let(a, "x", bitmap({num(2), num(2), boolean(true), num(0xFF102030)}));
        // A second bitmap with equal content, so "compare same" has to come before `y` is changed
        // below.
        let(a, "y", bitmap({num(2), num(2), boolean(true), num(0xFF102030)}));
        row(a, "compare same", method(var("x"), "compare", {var("y")}));
        // Only the width differs, then only the height, then both, so the rows show which answer
        // wins when both are wrong.
        row(a, "compare wider", method(var("x"), "compare", {bitmap({num(3), num(2)})}));
        row(a, "compare taller", method(var("x"), "compare", {bitmap({num(2), num(3)})}));
        row(a, "compare both", method(var("x"), "compare", {bitmap({num(3), num(3)})}));
        // Size and colour agree and only the transparency flag differs.
        row(a, "compare opaque",
            method(var("x"), "compare", {bitmap({num(2), num(2), boolean(false), num(0xFF102030)})}));
        // Each colour differs from FF102030 in its own way. For "rgb" the differences are 1, -5
        // and -3, so the row shows whether a negative one wraps, is made positive or is cut to 0.
        // "clear" keeps the colour and drops alpha to 0.
        const std::vector<std::pair<std::string, double>> others = {
            {"rgb", 0xFF0F2533}, {"alpha", 0x80102030}, {"both", 0x40FFFFFF}, {"clear", 0x00102030}};
        for (const auto& [label, colour] : others) {
            run(a, method(var("y"), "setPixel32", {num(1), num(0), num(colour)}));
            // The answer may be a number or a new bitmap, so it is kept in `d` for its type and
            // its pixels to be read from the same call.
            let(a, "d", method(var("x"), "compare", {var("y")}));
            row(a, "compare diff " + label, cat(cat(typeOf(var("d")), text(" ")), pixels("d", 2, 2)));
            // Puts the pixel back, so the next colour is compared with `x` as the only difference
            // between the two.
            run(a, method(var("y"), "setPixel32", {num(1), num(0), num(0xFF102030)}));
        }
        let(a, "xo", bitmap({num(2), num(1), boolean(false), num(0xFF102030)}));
        let(a, "yo", bitmap({num(2), num(1), boolean(false), num(0xFF405060)}));
        // No alpha takes part here, and each of the three channels is lower in `xo` by the same
        // hex 30. The rows below read the result's pixels and its own transparency flag.
        let(a, "d", method(var("xo"), "compare", {var("yo")}));
        row(a, "compare opaque diff", cat(cat(typeOf(var("d")), text(" ")), pixels("d", 2, 1)));
        row(a, "compare opaque diff t", mem(var("d"), "transparent"));
        row(a, "compare opaque transparent",
            method(var("xo"), "compare", {bitmap({num(2), num(1), boolean(true), num(0xFF102030)})}));

        // copyChannel: every source channel into every target channel.
        let(a, "src", bitmap({num(1), num(1), boolean(true), num(0x80C04020)}));
        // Channels are single bits: 1 red, 2 green, 4 blue and 8 alpha. The sources 3, 0 and 16
        // name two channels, none, and none that exists, while the target 6 names green and blue
        // together. The four levels in `src` all differ, so the level that arrives points to where
        // it came from.
        for (int from : {1, 2, 4, 8, 3, 0, 16})
            for (int to : {1, 2, 4, 8, 6}) {
                // A level moved into alpha reads back through the player's
                // rounding of the other channels, not learned here.
                if (to == 8 && (from == 2 || from == 4 || from == 8))
                    continue;
                // A new target each time, with levels unlike those of `src`, so the channels that
                // weren't written can be recognised.
                let(a, "t", bitmap({num(1), num(1), boolean(true), num(0xFF336699)}));
                row(a, "copyChannel " + std::to_string(from) + "->" + std::to_string(to),
                    cat(method(
                            var("t"), "copyChannel", {var("src"), rect(0, 0, 1, 1), point(0, 0), num(from), num(to)}),
                        cat(text(" "), pixel32("t", 0, 0))));
            }
        // floodFill over a little picture of two regions.
        const std::vector<std::pair<std::string, std::vector<Expr>>> floods = {
            {"(0,0,red)", {num(0), num(0), num(0xFFFF0000)}}, {"(2,0,half)", {num(2), num(0), num(0x80FF0000)}},
            {"(1,1,same)", {num(1), num(1), num(0xFF000000)}}, {"(9,9,red)", {num(9), num(9), num(0xFFFF0000)}},
            {"(-1,0,red)", {num(-1), num(0), num(0xFFFF0000)}},
            {"(0.7,0.2,blue)", {num(0.7), num(0.2), num(0xFF0000FF)}}};
        // The picture is black with a white middle column, which cuts the black into columns 0 and
        // 2. A fill from (0,0) should therefore leave column 2 alone, and one from (2,0) column 0.
        // The "same" entry pours black into the white column, giving it its neighbours' colour.
        // (9,9) and (-1,0) start outside.
        for (const auto& [label, args] : floods) {
            // Rebuilt for each entry, since a fill changes the picture the next one would start
            // from.
            let(a, "f", bitmap({num(3), num(2), boolean(true), num(0xFF000000)}));
            run(a, method(var("f"), "setPixel32", {num(1), num(0), num(0xFFFFFFFF)}));
            run(a, method(var("f"), "setPixel32", {num(1), num(1), num(0xFFFFFFFF)}));
            row(a, "floodFill" + label, cat(method(var("f"), "floodFill", args), cat(text(" "), pixels("f", 3, 2))));
        }
        // getColorBoundsRect
        let(a, "c", bitmap({num(5), num(4), boolean(true), num(0xFF000000)}));
        run(a, method(var("c"), "setPixel32", {num(1), num(1), num(0xFFFF0000)}));
        // The second red differs from the first in alpha alone, so a full mask with ffff0000 finds
        // just (1,1), while a mask of ff000000 with 80000000 looks at alpha alone and finds (3,2).
        run(a, method(var("c"), "setPixel32", {num(3), num(2), num(0x80FF0000)}));
        // A false third argument asks for the pixels that don't match. Colour 12345678 occurs
        // nowhere, so it finds nothing and, with false, the whole 5x4. A mask of 0 works the other
        // way round: every pixel masked is 0, so (0,0) matches them all and adding false leaves
        // none. The last entry gives no colour.
        const std::vector<std::pair<std::string, std::vector<Expr>>> bounds = {
            {"(ffffffff,ffff0000)", {num(0xFFFFFFFF), num(0xFFFF0000)}},
            {"(ffffffff,ffff0000,false)", {num(0xFFFFFFFF), num(0xFFFF0000), boolean(false)}},
            {"(ff000000,80000000)", {num(0xFF000000), num(0x80000000)}},
            {"(ffffffff,12345678)", {num(0xFFFFFFFF), num(0x12345678)}},
            {"(ffffffff,12345678,false)", {num(0xFFFFFFFF), num(0x12345678), boolean(false)}},
            {"(0,0)", {num(0), num(0)}}, {"(0,0,false)", {num(0), num(0), boolean(false)}},
            {"(ffffffff)", {num(0xFFFFFFFF)}}};
        for (const auto& [label, args] : bounds)
            row(a, "getColorBoundsRect" + label, method(var("c"), "getColorBoundsRect", args));
        // hitTest against points, rectangles and bitmaps.
        let(a, "h", bitmap({num(4), num(4), boolean(true), num(0)}));
        // Leaves a 2x2 block of alpha 128 from (1,1) to (2,2) with clear pixels around it.
        run(a, method(var("h"), "fillRect", {rect(1, 1, 2, 2), num(0x80FFFFFF)}));
        let(a, "h2", bitmap({num(2), num(2), boolean(true), num(0xFF000000)}));
        // The first point is where `h` itself stands: at (10,10) the point (11,11) falls on its
        // pixel (1,1). Thresholds 128 and 127 sit on and just under the block's alpha, which shows
        // whether equal counts as a hit. The rectangle of side 1 covers only a clear pixel, and
        // side 2 reaches the block. `h2` at (-2,-2) ends before column 0, so the two don't
        // overlap.
        const std::vector<std::pair<std::string, std::vector<Expr>>> hits = {
            {"(0,0 | 0 | p(1,1))", {point(0, 0), num(0), point(1, 1)}},
            {"(0,0 | 0 | p(0,0))", {point(0, 0), num(0), point(0, 0)}},
            {"(0,0 | 128 | p(1,1))", {point(0, 0), num(128), point(1, 1)}},
            {"(0,0 | 127 | p(1,1))", {point(0, 0), num(127), point(1, 1)}},
            {"(10,10 | 0 | p(11,11))", {point(10, 10), num(0), point(11, 11)}},
            {"(0,0 | 0 | p(4,4))", {point(0, 0), num(0), point(4, 4)}},
            {"(0,0 | 0 | r(0,0,1,1))", {point(0, 0), num(0), rect(0, 0, 1, 1)}},
            {"(0,0 | 0 | r(0,0,2,2))", {point(0, 0), num(0), rect(0, 0, 2, 2)}},
            {"(0,0 | 0 | r(-5,-5,10,10))", {point(0, 0), num(0), rect(-5, -5, 10, 10)}},
            {"(0,0 | 0 | h2 p(0,0))", {point(0, 0), num(0), var("h2"), point(0, 0)}},
            {"(0,0 | 0 | h2 p(-2,-2))", {point(0, 0), num(0), var("h2"), point(-2, -2)}},
            {"(0,0 | 0 | h2 p(2,2) 255)", {point(0, 0), num(0), var("h2"), point(2, 2), num(255)}},
            {"(0,0 | 0 | {x:1,y:1})", {point(0, 0), num(0), object({{"x", num(1)}, {"y", num(1)}})}},
        };
        for (const auto& [label, args] : hits)
            row(a, "hitTest" + label, method(var("h"), "hitTest", args));
        // copyPixels with an alpha bitmap and mergeAlpha.
        let(a, "cs", bitmap({num(2), num(1), boolean(true), num(0x80FF0000)}));
        let(a, "ca", bitmap({num(2), num(1), boolean(true), num(0x40000000)}));
        // `ca` now has alpha 40 on the left and FF on the right, so the two pixels show a weak and
        // a full alpha in one row.
        run(a, method(var("ca"), "setPixel32", {num(1), num(0), num(0xFF000000)}));
        // With the alpha point at (1,0), the first source pixel is paired with the second of `ca`
        // and the second source pixel finds nothing beside it. The rectangle (1,0,5,5) runs past
        // the source and holds only one of its pixels. The target point (-1,0) pushes the first
        // pixel off the left edge, so only the second can land, at x = 0.
        const std::vector<std::pair<std::string, std::vector<Expr>>> copies = {
            {"(cs,r,p)", {var("cs"), rect(0, 0, 2, 1), point(0, 0)}},
            {"(cs,r,p,null,null,true)", {var("cs"), rect(0, 0, 2, 1), point(0, 0), null(), null(), boolean(true)}},
            {"(cs,r,p,ca,p)", {var("cs"), rect(0, 0, 2, 1), point(0, 0), var("ca"), point(0, 0)}},
            {"(cs,r,p,ca,p,true)", {var("cs"), rect(0, 0, 2, 1), point(0, 0), var("ca"), point(0, 0), boolean(true)}},
            {"(cs,r,p,ca,p(1,0),true)",
                {var("cs"), rect(0, 0, 2, 1), point(0, 0), var("ca"), point(1, 0), boolean(true)}},
            {"(cs,r,p(1,0))", {var("cs"), rect(0, 0, 2, 1), point(1, 0)}},
            {"(cs,r(1,0,5,5),p)", {var("cs"), rect(1, 0, 5, 5), point(0, 0)}},
            {"(cs,r,p(-1,0),null,null,true)",
                {var("cs"), rect(0, 0, 2, 1), point(-1, 0), null(), null(), boolean(true)}},
        };
        for (const bool transparent : {true, false})
            for (const auto& [label, args] : copies) {
                // The target is rebuilt as half-clear blue for each entry. Copying replaces and
                // merging blends, so with an untouched target beneath them the two can be told
                // apart.
                let(a, "ct", bitmap({num(2), num(1), boolean(transparent), num(0x800000FF)}));
                row(a, std::string(transparent ? "copyPixels" : "copyPixels opaque") + label,
                    cat(method(var("ct"), "copyPixels", args), cat(text(" "), pixels("ct", 2, 1))));
            }
        // fillRect and clone.
        const std::vector<std::pair<std::string, std::vector<Expr>>> fillsRect = {
            {"(r(1,0,1,1),ff00ff00)", {rect(1, 0, 1, 1), num(0xFF00FF00)}},
            {"(r(0.5,0.5,1,1),ff00ff00)", {rect(0.5, 0.5, 1, 1), num(0xFF00FF00)}},
            {"(r(-1,-1,2,2),8000ff00)", {rect(-1, -1, 2, 2), num(0x8000FF00)}},
            {"(r(0,0,9,9),0)", {rect(0, 0, 9, 9), num(0)}},
            {"(r(1,0,1,1))", {rect(1, 0, 1, 1)}},
            {"(r(1,0,1,1),'ff')", {rect(1, 0, 1, 1), text("ff")}},
            {"(r(0,0,1.5,1.5),ff00ff00)", {rect(0, 0, 1.5, 1.5), num(0xFF00FF00)}},
        };
        // On the 2x2 target, rect(-1,-1,2,2) covers just (0,0) and rect(0,0,9,9) covers
        // everything. The halves in the position and in the size show how edges between pixels are
        // rounded. Two entries have no usable number for the colour: one leaves it out and one
        // passes 'ff'.
        for (const bool transparent : {true, false})
            for (const auto& [label, args] : fillsRect) {
                let(a, "fr", bitmap({num(2), num(2), boolean(transparent), num(0xFFFFFFFF)}));
                row(a, std::string(transparent ? "fillRect" : "fillRect opaque") + label,
                    cat(method(var("fr"), "fillRect", args), cat(text(" "), pixels("fr", 2, 2))));
                // Cloned after the fill and not before, so its row can be held against the one
                // above: both are read from the same state.
                let(a, "cl", method(var("fr"), "clone", {}));
                row(a, std::string(transparent ? "clone" : "clone opaque") + label,
                    cat(cat(size("cl"), text(" ")), pixels("cl", 2, 2)));
            }
        done(movie, a);
    }};

// Each table has a test of its own, so a mismatch in one doesn't keep the others from running.
TEST(BehaviourTables, MediaBitmapMake)
{
    expectTableMatches(kMake);
}
TEST(BehaviourTables, MediaBitmapRefusals)
{
    expectTableMatches(kRefusals);
}
TEST(BehaviourTables, MediaBitmapPixels)
{
    expectTableMatches(kPixels);
}
TEST(BehaviourTables, MediaBitmapOps)
{
    expectTableMatches(kOps);
}

} // namespace
