// Bitmaps a script drives, beyond making and reading them: the class's own
// members, every method on a disposed bitmap and with a disposed source,
// threshold over every comparison, dissolves and noise.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/BitmapTableParts.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

using Calls = std::vector<std::pair<std::string, std::vector<Expr>>>;

// Emits a `new` of the named class out of flash.filters; an empty `args` leaves the filter to its
// defaults, which is how the BlurFilter rows below use it.
Expr filter(const std::string& cls, std::vector<Expr> args)
{
    return makeAt(mem(var("flash"), "filters"), cls, std::move(args));
}
Expr colourTransform(std::vector<Expr> args)
{
    return makeAt(geom(), "ColorTransform", std::move(args));
}
// A fresh w x h bitmap `t` filled with `fill`, `call` made on it, its answer
// and then its pixels.
void onFresh(Code& a, const std::string& label, int w, int h, bool transparent, double fill, const std::string& m,
    const std::vector<Expr>& args)
{
    set(a, "t", bitmap({num(w), num(h), boolean(transparent), num(fill)}));
    // The call is the left operand and the pixels the right, and that order matters: the pixels
    // are meant to show what the call did. `t` is made anew just before, so a row owes nothing to
    // the one before it, and an argument that names `t` means this same bitmap.
    row(a, label, cat(method(var("t"), m, args), cat(text(" "), pixels("t", w, h))));
}
// A 4x1 bitmap `name` whose pixels are `argb`.
void strip(Code& a, const std::string& name, const std::vector<double>& argb, bool transparent = true)
{
    set(a, name, bitmap({num(static_cast<double>(argb.size())), num(1), boolean(transparent), num(0)}));
    // The width was taken from the same vector, so each index lands inside the bitmap. The bitmap
    // starts as all zeros, and four colours give a 4x1 strip whose pixel at x = i is argb[i].
    for (std::size_t i = 0; i < argb.size(); ++i)
        run(a, method(var(name), "setPixel32", {num(static_cast<double>(i)), num(0), num(argb[i])}));
}

// The class, its constants and its statics; every method's answer on a
// disposed bitmap and with a disposed source.
void classAndDisposed(Code& a)
{
    const Expr cls = mem(display(), "BitmapData");
    for (const char* c : {"RED_CHANNEL", "GREEN_CHANNEL", "BLUE_CHANNEL", "ALPHA_CHANNEL"})
        row(a, c, mem(cls, c));
    // Only the type is recorded, so the row has an answer whether or not the player defines such a
    // class.
    row(a, "BitmapDataChannel", typeOf(mem(display(), "BitmapDataChannel")));
    // The movie built here exports no bitmap under any name, so these rows show what loadBitmap
    // answers when there is nothing to find, for a name left out, unknown, empty or not a text at
    // all.
    const Calls loads = {{"()", {}}, {"('missing')", {text("missing")}}, {"(undefined)", {undef()}},
        {"(null)", {null()}}, {"(5)", {num(5)}}, {"('')", {text("")}}};
    for (const auto& [label, args] : loads)
        row(a, "loadBitmap" + label, method(cls, "loadBitmap", args));
    // loadBitmap is called on the class above; this row tells whether bitmaps would inherit it as
    // well.
    row(a, "loadBitmap on prototype", typeOf(mem(mem(cls, "prototype"), "loadBitmap")));

    set(a, "o", bitmap({num(2), num(2), boolean(true), num(0xFF112233)}));
    set(a, "s", bitmap({num(2), num(2), boolean(true), num(0x80445566)}));
    set(a, "r", rect(0, 0, 2, 2));
    set(a, "p", point(0, 0));
    set(a, "c", method(var("o"), "clone", {}));
    // Equals2 on two objects compares identity and not content, so two bitmaps with equal pixels
    // still count as different here.
    row(a, "clone is another", op2(var("c"), var("o"), Equals2));
    // Only the clone is written to. If the two shared their pixels, the next row would show the
    // change in `o` as well.
    run(a, method(var("c"), "setPixel32", {num(0), num(0), num(0)}));
    row(a, "clone's own pixels", cat(pixel32("o", 0, 0), cat(text(" "), pixel32("c", 0, 0))));
    // From here on `c` is the disposed bitmap that both lists below rely on, while `o`, `s`, `r`
    // and `p` stay live. Anything that needs a live clone has to come before this row.
    row(a, "dispose", method(var("c"), "dispose", {}));
    // Each method gets a full set of usable arguments, so the disposed target is the one odd thing
    // about the call. The last entry disposes of `c` a second time.
    const Calls all = {{"getPixel", {num(0), num(0)}}, {"setPixel", {num(0), num(0), num(0)}},
        {"applyFilter", {var("s"), var("r"), var("p"), filter("BlurFilter", {})}},
        {"generateFilterRect", {var("r"), filter("BlurFilter", {})}}, {"perlinNoise", {num(2), num(2), num(1), num(1)}},
        {"noise", {num(1), num(0), num(255), num(7), boolean(false)}}, {"scroll", {num(1), num(0)}},
        {"merge", {var("s"), var("r"), var("p"), num(1), num(1), num(1), num(1)}},
        {"paletteMap", {var("s"), var("r"), var("p")}}, {"colorTransform", {var("r"), colourTransform({})}},
        {"threshold", {var("s"), var("r"), var("p"), text(">"), num(0)}},
        {"pixelDissolve", {var("s"), var("r"), var("p"), num(0), num(1)}},
        {"copyChannel", {var("s"), var("r"), var("p"), num(1), num(2)}}, {"clone", {}}, {"dispose", {}}};
    for (const auto& [m, args] : all)
        row(a, "disposed " + m, method(var("c"), m, args));
    // Now the target `o` is live and the disposed bitmap is an argument. It stands in the source
    // place except in three entries: in copyPixels it is the alpha bitmap beside a live source, in
    // hitTest the second object, and in compare the other bitmap.
    const Calls withSource = {{"applyFilter", {var("c"), var("r"), var("p"), filter("BlurFilter", {})}},
        {"merge", {var("c"), var("r"), var("p"), num(1), num(1), num(1), num(1)}},
        {"paletteMap", {var("c"), var("r"), var("p")}},
        {"threshold", {var("c"), var("r"), var("p"), text(">"), num(0)}},
        {"pixelDissolve", {var("c"), var("r"), var("p"), num(0), num(1)}},
        {"copyChannel", {var("c"), var("r"), var("p"), num(1), num(2)}},
        {"copyPixels", {var("s"), var("r"), var("p"), var("c"), var("p"), boolean(true)}},
        {"hitTest", {var("p"), num(0), var("c")}}, {"compare", {var("c")}}};
    // The pixels of `o` follow each answer, to show whether the call touched its target. `o` is
    // not rebuilt between rows, so a change made by one call would carry into the rows after it,
    // and the order of the list is part of the result.
    for (const auto& [m, args] : withSource)
        row(a, "disposed source " + m, cat(method(var("o"), m, args), cat(text(" "), pixels("o", 2, 2))));
}

// threshold over every comparison, masks, colours and copySource.
void thresholds(Code& a)
{
    // Against the threshold 0x80808080 used below, these colours as written and taken as unsigned
    // are above, equal, above and below. Taken as signed, 0x40102030 would be the largest of the
    // four, so the rows also tell the two readings apart.
    strip(a, "src", {0xFF000000, 0x80808080, 0xFFFFFFFF, 0x40102030});
    // These are C++ expressions and not script variables, so each call that uses them builds its
    // own rectangle and point.
    const auto r = rect(0, 0, 4, 1);
    const auto p = point(0, 0);
    // The first six texts are comparisons; the rest are near misses: empty, one sign too few or
    // too many, another language's spelling, a leading space and a word. Each runs with copySource
    // off and on, which shows what becomes of the pixels that fail the test: they keep 0x11223344
    // or take the source's colour.
    for (const char* op : {"<", "<=", ">", ">=", "==", "!=", "", "=", "<>", "===", " <", "LT"})
        for (const bool copy : {false, true})
            onFresh(a, std::string("threshold '") + op + "'" + (copy ? " copy" : ""), 4, 1, true, 0x11223344,
                "threshold",
                {var("src"), r, p, text(op), num(0x80808080), num(0xFF00FF00), num(0xFFFFFFFF), boolean(copy)});
    // Each entry bends one thing and leaves later arguments to their defaults. With mask 00ff0000
    // and threshold 00100000 only red counts: the reds are 00, 80, FF and 10, so `>` picks the
    // second and third, and 10 is equal, not greater. Threshold -1 tells whether it wraps to
    // FFFFFFFF or stays below everything. The self entry names `t`, which onFresh makes before the
    // call runs.
    const Calls odd = {{"(op undefined)", {var("src"), r, p, undef(), num(0x80808080)}},
        {"(op 5)", {var("src"), r, p, num(5), num(0x80808080)}}, {"(no threshold)", {var("src"), r, p, text(">")}},
        {"(threshold NaN)", {var("src"), r, p, text(">"), nan()}},
        {"(threshold -1)", {var("src"), r, p, text("<"), num(-1)}},
        {"(no colour)", {var("src"), r, p, text(">"), num(0)}},
        {"(mask ff000000)", {var("src"), r, p, text("=="), num(0x80000000), num(0xFF0000FF), num(0xFF000000)}},
        {"(mask 0)", {var("src"), r, p, text("=="), num(0), num(0xFF0000FF), num(0)}},
        {"(mask 00ff0000 >)", {var("src"), r, p, text(">"), num(0x00100000), num(0xFF0000FF), num(0x00FF0000)}},
        {"(colour 80ff0000)", {var("src"), r, p, text(">="), num(0x80000000), num(0x80FF0000)}},
        {"(point 2,0)", {var("src"), r, point(2, 0), text(">"), num(0), num(0xFF0000FF)}},
        {"(rect 1,0,2,1)", {var("src"), rect(1, 0, 2, 1), p, text(">"), num(0), num(0xFF0000FF)}},
        {"(rect huge)", {var("src"), rect(-1e9, -1e9, 2e9, 2e9), p, text(">"), num(0), num(0xFF0000FF)}},
        {"(source self)", {var("t"), r, p, text("=="), num(0x11223344), num(0xFF0000FF)}},
        {"(source opaque)", {bitmap({num(4), num(1), boolean(false), num(0x80808080)}), r, p, text("=="),
                                num(0xFF808080), num(0x000000FF), num(0xFFFFFFFF), boolean(true)}}};
    for (const auto& [label, args] : odd) {
        // An opaque target has no alpha to keep, so a colour such as 80ff0000 may read back
        // differently there; each odd call is therefore made on both kinds.
        for (const bool transparent : {true, false})
            onFresh(a, std::string("threshold") + (transparent ? "" : " opaque") + label, 4, 1, transparent, 0x11223344,
                "threshold", args);
    }
}

// How many pixels a dissolve takes for each count, and which seed it answers.
void dissolves(Code& a)
{
    set(a, "src", bitmap({num(4), num(4), boolean(true), num(0xFFFF0000)}));
    // Counts the pixels of `t` that became the source's colour.
    auto taken = [](Code& c) {
        set(c, "n", num(0));
        // The loops run while the script is being built, not in the player: each use of `taken`
        // emits sixteen separate comparisons, one for each pixel of the 4x4 `t`.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int skip = c.newLabel();
                // A script gets the colour back as a signed 32-bit number, so opaque red
                // 0xFFFF0000 is 4294901760 - 4294967296 = -65536. Comparing with the unsigned
                // value would match nothing, and each count would come out as 0.
                op2(method(var("t"), "getPixel32", {num(x), num(y)}), num(-65536), Equals2)(c);
                // The comparison is inverted because the branch is taken on true: a pixel of
                // another colour jumps past the increment, and a red one falls through to it.
                c.op(Not).branchIf(skip);
                set(c, "n", op2(var("n"), num(1), Add2));
                c.bind(skip);
            }
    };
    // The area is 16 pixels, so 16 is an exact fit and 17, 1000 and 1e10 ask for more than there
    // is. The others try a negative count, a fraction, a text and values that are no number.
    const std::vector<std::pair<std::string, Expr>> counts = {{"0", num(0)}, {"1", num(1)}, {"5", num(5)},
        {"16", num(16)}, {"17", num(17)}, {"1000", num(1000)}, {"-1", num(-1)}, {"-3", num(-3)}, {"2.7", num(2.7)},
        {"NaN", nan()}, {"undefined", undef()}, {"'4'", text("4")}, {"1e10", num(1e10)}};
    // `t` goes back to blue for each count, so red left by an earlier dissolve is not counted
    // again. Only the type of the seed is put in the row, since its value depends on the player's
    // own sequence.
    for (const auto& [label, count] : counts) {
        set(a, "t", bitmap({num(4), num(4), boolean(true), num(0xFF0000FF)}));
        set(a, "seed", method(var("t"), "pixelDissolve", {var("src"), rect(0, 0, 4, 4), point(0, 0), num(0), count}));
        taken(a);
        row(a, "pixelDissolve count " + label, cat(cat(typeOf(var("seed")), text(" taken=")), var("n")));
    }
    set(a, "t", bitmap({num(4), num(4), boolean(true), num(0xFF0000FF)}));
    // The rectangle holds 4 pixels while the count asks for 16, so the number taken shows whether
    // the dissolve stays within the rectangle.
    run(a, method(var("t"), "pixelDissolve", {var("src"), rect(0, 0, 2, 2), point(0, 0), num(0), num(16)}));
    taken(a);
    row(a, "pixelDissolve rect 2x2 count 16", var("n"));
    set(a, "t", bitmap({num(4), num(4), boolean(true), num(0xFF0000FF)}));
    // With `t` as its own source a dissolve could copy nothing new, so the call passes a fill
    // colour. It is the same red that `taken` looks for, which lets one counter serve here too.
    run(a,
        method(var("t"), "pixelDissolve", {var("t"), rect(0, 0, 4, 4), point(0, 0), num(0), num(16), num(0xFFFF0000)}));
    taken(a);
    row(a, "pixelDissolve self colour count 16", var("n"));
    row(a, "pixelDissolve no count",
        typeOf(method(var("t"), "pixelDissolve", {var("src"), rect(0, 0, 4, 4), point(0, 0), num(7)})));
    row(a, "pixelDissolve no seed",
        typeOf(method(var("t"), "pixelDissolve", {var("src"), rect(0, 0, 4, 4), point(0, 0)})));
}

// noise with level ranges narrow enough to name the answer; perlinNoise's
// answers only.
void noises(Code& a)
{
    // Equal low and high levels leave one possible value, so 100 to 100 can be written down
    // whatever the random sequence is. The fourth argument is a set of channel bits: 7 is red,
    // green and blue, 15 adds alpha, and -1 and 16 fall outside that range. The short calls leave
    // channels and greyscale to their defaults.
    const Calls noise = {{"(1,100,100,7,false)", {num(1), num(100), num(100), num(7), boolean(false)}},
        {"(1,100,100,15,false)", {num(1), num(100), num(100), num(15), boolean(false)}},
        {"(1,100,100,1,false)", {num(1), num(100), num(100), num(1), boolean(false)}},
        {"(1,100,100,8,false)", {num(1), num(100), num(100), num(8), boolean(false)}},
        {"(1,100,100,0,false)", {num(1), num(100), num(100), num(0), boolean(false)}},
        {"(1,100,100,7,true)", {num(1), num(100), num(100), num(7), boolean(true)}},
        {"(1,100,100,15,true)", {num(1), num(100), num(100), num(15), boolean(true)}},
        {"(1,200,100,7,false)", {num(1), num(200), num(100), num(7), boolean(false)}},
        {"(1,-50,0,7,false)", {num(1), num(-50), num(0), num(7), boolean(false)}},
        {"(1,255,300,7,false)", {num(1), num(255), num(300), num(7), boolean(false)}},
        {"(1,100.7,100.7,7,false)", {num(1), num(100.7), num(100.7), num(7), boolean(false)}},
        {"(1,0,0)", {num(1), num(0), num(0)}}, {"(1,255,255)", {num(1), num(255), num(255)}},
        {"(1,9,9,-1)", {num(1), num(9), num(9), num(-1)}}, {"(1,9,9,16)", {num(1), num(9), num(9), num(16)}},
        {"(1,9,9,NaN)", {num(1), num(9), num(9), nan()}}, {"(1,9,9,'2')", {num(1), num(9), num(9), text("2")}},
        {"(1,NaN,NaN)", {num(1), nan(), nan()}}};
    for (const auto& [label, args] : noise)
        for (const bool transparent : {true, false})
            onFresh(a, std::string(transparent ? "noise" : "noise opaque") + label, 2, 1, transparent, 0x80102030,
                "noise", args);
    // Each label must begin with the method's exact name followed by a bracket, because the loop
    // below takes the name to call from it.
    const std::vector<std::pair<std::string, std::vector<Expr>>> noAnswer = {{"noise()", {}},
        {"noise(undefined)", {undef()}}, {"noise('x')", {text("x")}}, {"perlinNoise()", {}},
        {"perlinNoise(4)", {num(4)}}, {"perlinNoise(4,4)", {num(4), num(4)}},
        {"perlinNoise(4,4,1)", {num(4), num(4), num(1)}}, {"perlinNoise(4,4,1,1)", {num(4), num(4), num(1), num(1)}},
        {"perlinNoise(0,0,1,1,true,true)", {num(0), num(0), num(1), num(1), boolean(true), boolean(true)}},
        {"perlinNoise(-4,4,1,1)", {num(-4), num(4), num(1), num(1)}},
        {"perlinNoise(4,4,0,1)", {num(4), num(4), num(0), num(1)}},
        {"perlinNoise(4,4,-1,1)", {num(4), num(4), num(-1), num(1)}},
        {"perlinNoise(NaN,4,1,1)", {nan(), num(4), num(1), num(1)}},
        {"perlinNoise(4,4,1,1,true,true,7,true,[p])",
            {num(4), num(4), num(1), num(1), boolean(true), boolean(true), num(7), boolean(true), list({point(1, 1)})}},
        {"perlinNoise(4,4,1,1,true,true,7,true,5)",
            {num(4), num(4), num(1), num(1), boolean(true), boolean(true), num(7), boolean(true), num(5)}}};
    set(a, "t", bitmap({num(2), num(2), boolean(true), num(0x80102030)}));
    // Cutting at the first bracket turns "perlinNoise(4,4)" into "perlinNoise". All these calls
    // share one `t`, which does no harm as only their answers are recorded, never the pixels.
    for (const auto& [label, args] : noAnswer)
        row(a, label, method(var("t"), label.substr(0, label.find('(')), args));
    // A noise that leaves alpha alone keeps it; the other channels are
    // random, so only alpha is read.
    set(a, "t", bitmap({num(1), num(1), boolean(true), num(0x80102030)}));
    run(a, method(var("t"), "perlinNoise", {num(4), num(4), num(1), num(1), boolean(true), boolean(true), num(7)}));
    // The unsigned shift brings the top byte down as 0 to 255: an alpha of 0x80 gives 128, where a
    // signed shift would give -128.
    row(a, "perlinNoise keeps alpha", op2(method(var("t"), "getPixel32", {num(0), num(0)}), num(24), BitURShift));
    set(a, "t", bitmap({num(1), num(1), boolean(false), num(0x80102030)}));
    // Here the channel bits are 15, so alpha is among the channels asked for, and the target is an
    // opaque bitmap.
    run(a, method(var("t"), "perlinNoise", {num(4), num(4), num(1), num(1), boolean(true), boolean(true), num(15)}));
    row(a, "perlinNoise opaque alpha", op2(method(var("t"), "getPixel32", {num(0), num(0)}), num(24), BitURShift));
}

// One frame a part: the second player holds a frame's script to a time.
const BehaviourTable kMethods{"media-bitmap-methods", {8},
    [](swf::SwfBuilder& movie, int) {
        // Each part gets its own Code and empties the log first. Script variables outlive a frame,
        // so a part must set what it reads: `src` is a 4x1 strip in one part and a 4x4 square in
        // the next.
        for (void (*part)(Code&) : {classAndDisposed, thresholds, dissolves, noises}) {
            Code a;
            set(a, "log", text(""));
            part(a);
            // The last frame stops the movie; otherwise it would loop and run the first part
            // again. The test is on the function itself, so a part added after `noises` has to
            // take over the stop.
            movie.doAction(part == noises ? a.actions().stop() : a.actions()).showFrame();
        }
    },
    4};

TEST(BehaviourTables, MediaBitmapMethods)
{
    expectTableMatches(kMethods);
}

} // namespace
