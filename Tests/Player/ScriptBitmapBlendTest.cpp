// BitmapData methods that combine two bitmaps or search one: merge,
// paletteMap, threshold, hitTest, getColorBoundsRect, copyChannel, and the channel
// arithmetic of colorTransform.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include <array>

using namespace graphicstest;

namespace {

// Scripts see a 32-bit colour as a signed number: 0xFFFF0000 is passed as -65536. Colours given to
// the methods under test go through here to arrive in that form.
double sv(std::uint32_t argb)
{
    return static_cast<double>(static_cast<std::int32_t>(argb));
}

// One movie and the shorthands to call its bitmap classes the way a script would. Each test makes
// its own, so no bitmap is shared between tests.
struct Bitmaps {
    V8Movie m{boxesV8()};

    Value make(int w, int h, bool transparent, std::uint32_t fill)
    {
        return m.make("display", "BitmapData", {Value(w), Value(h), Value(transparent), Value(sv(fill))});
    }
    // The answer is a signed number, so it goes through int32 first: converting a negative double
    // straight to an unsigned type is undefined in C++.
    std::uint32_t px(const Value& b, int x, int y)
    {
        return static_cast<std::uint32_t>(
            static_cast<std::int32_t>(m.e().toNumber(m.call(b, "getPixel32", {Value(x), Value(y)}))));
    }
    void set(const Value& b, int x, int y, std::uint32_t argb)
    {
        m.call(b, "setPixel32", {Value(x), Value(y), Value(sv(argb))});
    }
    Value rect(int x, int y, int w, int h)
    {
        return m.make("geom", "Rectangle", {Value(x), Value(y), Value(w), Value(h)});
    }
    Value point(int x, int y) { return m.make("geom", "Point", {Value(x), Value(y)}); }
    // Turns a method's answer into a number, so that status codes such as -1 and pixel counts can
    // be compared directly.
    double answer(const Value& b, const char* method, std::vector<Value> args)
    {
        return m.e().toNumber(m.call(b, method, std::move(args)));
    }
};

// Each channel moves toward the source's by its multiplier out of 256
// (clamped to 0..256, the fraction dropped); the player answers -1 for all
// it does and -2/-3/-4 for a missing source, a disposed one or no rectangle.
TEST(ScriptBitmapBlend, MergeMovesEachChannelByItsMultiplier)
{
    Bitmaps t;
    const Value src = t.make(1, 1, false, 0xFFC0A080);
    struct Case {
        double red, green, blue;
        std::uint32_t expected;
    };
    // First case, channel by channel: red (192 * 128 + 32 * 128) / 256 = 112 = 0x70, green (160 *
    // 64 + 64 * 192) / 256 = 88 = 0x58, and blue at 256 takes the source's 0x80 whole.
    const std::vector<Case> cases = {
        {128, 64, 256, 0xFF705880}, {3, 0, 0, 0xFF214060}, // (192 * 3 + 32 * 253) / 256 = 33.9
        {-5, 1000, 0, 0xFF20A060},                         // below 0 and above 256 are the ends
    };
    for (const Case& c : cases) {
        // A fresh destination per case, two pixels wide: the merge goes to x = 1, and x = 0 shows
        // that nothing spills over.
        const Value dest = t.make(2, 1, false, 0xFF204060);
        EXPECT_EQ(t.answer(dest, "merge",
                      {src, t.rect(0, 0, 1, 1), t.point(1, 0), Value(c.red), Value(c.green), Value(c.blue), Value(0)}),
            -1);
        EXPECT_EQ(t.px(dest, 1, 0), c.expected) << c.red << " " << c.green << " " << c.blue;
        EXPECT_EQ(t.px(dest, 0, 0), 0xFF204060u) << "outside the point's rectangle";
    }

    const Value disposed = t.make(1, 1, false, 0);
    t.m.call(disposed, "dispose");
    // The four failing calls below share this bitmap, and its pixel is read after the last of them
    // to show that none of them painted.
    const Value dest = t.make(1, 1, false, 0xFF204060);
    const Value r = t.rect(0, 0, 1, 1), p = t.point(0, 0);
    // Five arguments are one short. The answer is the same -1 as for success, so only the
    // untouched pixel tells the two apart.
    EXPECT_EQ(t.answer(dest, "merge", {src, r, p, Value(256), Value(256)}), -1) << "too few arguments";
    EXPECT_EQ(t.answer(dest, "merge", {Value(), r, p, Value(256), Value(256), Value(256)}), -2);
    EXPECT_EQ(t.answer(dest, "merge", {disposed, r, p, Value(256), Value(256), Value(256)}), -3);
    // An object with an x alone does not pass for a rectangle.
    EXPECT_EQ(t.answer(dest, "merge", {src, t.m.object({{"x", Value(0)}}), p, Value(256), Value(256), Value(256)}), -4);
    EXPECT_EQ(t.px(dest, 0, 0), 0xFF204060u);
    // no destination point is the origin
    EXPECT_EQ(t.answer(dest, "merge", {src, r, Value(), Value(256), Value(256), Value(256)}), -1);
    EXPECT_EQ(t.px(dest, 0, 0), 0xFFC0A080u);
}

// paletteMap sums the four tables' entries for the source's straight
// channels, wrapping in 32 bits; a channel without a table keeps its value
// in place, any object is a table (its missing entries 0), and an opaque
// destination keeps its pixels opaque.
TEST(ScriptBitmapBlend, PaletteMapSumsTheTablesEntries)
{
    Bitmaps t;
    // Entry i is base + step * i, a plain number in the low bits. It is not shifted to its
    // channel's place, so sums carry from blue into green.
    auto table = [&](int base, int step) {
        std::vector<Value> items;
        for (int i = 0; i < 256; ++i)
            items.emplace_back(base + step * i);
        return t.m.array(std::move(items));
    };
    // down[i] is 256 - i and up[i] is 256 + i; none is a default Value and stands for a channel
    // without a table.
    const Value down = table(256, -1), up = table(256, 1), none;
    const Value bare = t.m.object(std::vector<std::pair<const char*, Value>>{});
    const Value opaqueSrc = t.make(1, 1, false, 0xFF345678);
    const Value clearishSrc = t.make(1, 1, true, 0x12345678);
    using Tables = std::vector<Value>;
    struct Case {
        const char* what;
        Value src;
        bool destTransparent;
        Tables tables; // red, green, blue, alpha
        std::uint32_t expected;
    };
    // "Red only": down[0x34] = 0xCC replaces the red, and 0xFF005678 + 0xCC = 0xFF005744. With all
    // four tables the sum is 0xCC + 0x156 + 0x88 + 0x1FF = 0x4A9, whose top byte is 0: clear in a
    // transparent destination, opaque in the other. The last source is kept premultiplied at alpha
    // 0x12, so its channels come back rounded as 57, 85 and 113, and 199 + 341 + 143 + 274 = 957 =
    // 0x3BD.
    const std::vector<Case> cases = {
        {"red only", opaqueSrc, true, Tables{down}, 0xFF005744},
        {"red and green", opaqueSrc, true, Tables{down, up}, 0xFF00029A},
        {"green in place", opaqueSrc, true, Tables{down, none, down, none}, 0xFF005754},
        {"an empty object's entries are 0", opaqueSrc, true, Tables{bare, up}, 0xFF0001CE},
        {"alpha wraps to clear", opaqueSrc, true, Tables{down, up, down, up}, 0x00000000},
        {"an opaque destination stays opaque", opaqueSrc, false, Tables{down, up, down, up}, 0xFF0004A9},
        {"straight channels of a clear-ish source", clearishSrc, false, Tables{down, up, down, up}, 0xFF0003BD},
    };
    for (const Case& c : cases) {
        const Value dest = t.make(2, 1, c.destTransparent, 0xFF102030);
        std::vector<Value> args = {c.src, t.rect(0, 0, 1, 1), t.point(1, 0)};
        // The tables follow the three fixed arguments in the order red, green, blue, alpha. A
        // shorter list simply ends the call early, which leaves the remaining channels in place.
        args.insert(args.end(), c.tables.begin(), c.tables.end());
        EXPECT_EQ(t.answer(dest, "paletteMap", args), -1) << c.what;
        EXPECT_EQ(t.px(dest, 1, 0), c.expected) << c.what;
        EXPECT_EQ(t.px(dest, 0, 0), 0xFF102030u) << c.what << ": outside the point's rectangle";
    }

    const Value disposed = t.make(1, 1, false, 0);
    t.m.call(disposed, "dispose");
    const Value dest = t.make(1, 1, false, 0xFF102030);
    const Value r = t.rect(0, 0, 1, 1), p = t.point(0, 0);
    // Without a single table the call answers -1 and paints nothing, as the pixel check after the
    // failing calls shows.
    EXPECT_EQ(t.answer(dest, "paletteMap", {opaqueSrc, r, p}), -1) << "too few arguments";
    EXPECT_EQ(t.answer(dest, "paletteMap", {Value(), r, p, down}), -2);
    EXPECT_EQ(t.answer(dest, "paletteMap", {disposed, r, p, down}), -3);
    EXPECT_EQ(t.answer(dest, "paletteMap", {opaqueSrc, t.m.object({{"x", Value(0)}}), p, down}), -4);
    EXPECT_EQ(t.px(dest, 0, 0), 0xFF102030u);
    // The same table as in "red only", so the same pixel is expected, now at 0, 0.
    EXPECT_EQ(t.answer(dest, "paletteMap", {opaqueSrc, r, Value(), down}), -1);
    EXPECT_EQ(t.px(dest, 0, 0), 0xFF005744u) << "no destination point is the origin";
}

// threshold compares the masked pixels as they are kept (premultiplied),
// paints those that pass, copies the others when asked and answers how many
// passed; an operation it does not know is "<".
TEST(ScriptBitmapBlend, ThresholdPaintsWhatPassesAndCountsIt)
{
    Bitmaps t;
    const Value src = t.make(2, 1, true, 0xFF102030);
    t.set(src, 1, 0, 0xFF405060);
    struct Case {
        const char* op;
        std::uint32_t limit;
        int passed;
        std::uint32_t left, right;
    };
    // The mask 0xFFFF0000 keeps alpha and red, so the two pixels compare as 0xFF100000 and
    // 0xFF400000. For ">" with 0xFF300000 only the right one passes and is painted, while the left
    // one is copied. "~" is not a known operation and acts as "<", so there the left one passes.
    const std::vector<Case> cases = {
        {">", 0xFF300000, 1, 0xFF102030, 0xFFFF0000},
        {"<=", 0xFF100000, 1, 0xFFFF0000, 0xFF405060},
        {"!=", 0xFF100000, 1, 0xFF102030, 0xFFFF0000},
        {"==", 0xFF000000, 0, 0xFF102030, 0xFF405060},
        {"~", 0xFF300000, 1, 0xFFFF0000, 0xFF405060},
    };
    for (const Case& c : cases) {
        // Starts clear, so a pixel that was neither painted nor copied would read 0, which no case
        // expects.
        const Value dest = t.make(2, 1, true, 0);
        EXPECT_EQ(t.answer(dest, "threshold",
                      {src, t.rect(0, 0, 2, 1), t.point(0, 0), Value(c.op), Value(sv(c.limit)), Value(sv(0xFFFF0000)),
                          Value(sv(0xFFFF0000)), Value(true)}),
            c.passed)
            << c.op;
        EXPECT_EQ(t.px(dest, 0, 0), c.left) << c.op;
        EXPECT_EQ(t.px(dest, 1, 0), c.right) << c.op;
    }

    // Half-transparent red is kept as 0x80800000: that is what compares, and
    // what an opaque bitmap takes and shows as it is.
    const Value half = t.make(1, 1, true, 0x80FF0000);
    const Value opaque = t.make(1, 1, false, 0xFF000000);
    const Value r = t.rect(0, 0, 1, 1), p = t.point(0, 0);
    // The limit is the straight colour, which does not equal the kept 0x80800000. Nothing passes,
    // and the last argument has the pixel copied instead. The -1 before it is a mask of all bits.
    EXPECT_EQ(t.answer(opaque, "threshold",
                  {half, r, p, Value("=="), Value(sv(0x80FF0000)), Value(0), Value(-1), Value(true)}),
        0);
    EXPECT_EQ(t.px(opaque, 0, 0), 0x80800000u);
    // The kept value as the limit does match. Colour, mask and copy flag are left out here, and
    // five arguments are enough.
    EXPECT_EQ(t.answer(opaque, "threshold", {half, r, p, Value("=="), Value(sv(0x80800000))}), 1);
    EXPECT_EQ(t.px(opaque, 0, 0), 0u) << "painted with the default colour";
    EXPECT_EQ(t.answer(opaque, "threshold", {half, r, p, Value("==")}), -1) << "too few arguments";
    EXPECT_EQ(t.answer(opaque, "threshold", {Value(), r, p, Value("=="), Value(0)}), -2);
    EXPECT_EQ(t.answer(opaque, "threshold", {half, Value(), p, Value("=="), Value(0)}), -4);
}

// hitTest(point, alpha, other...): a pixel counts from the alpha threshold
// on; against a point or a bitmap a clear pixel never counts, within a
// rectangle a threshold of 0 takes it.
TEST(ScriptBitmapBlend, HitTestAgainstPointsRectanglesAndBitmaps)
{
    Bitmaps t;
    // All clear but for two pixels: solid at 1, 1 and alpha 0x80 at 0, 0. The cases below rest on
    // these positions.
    const Value b = t.make(3, 3, true, 0);
    t.set(b, 1, 1, 0xFF000000);
    t.set(b, 0, 0, 0x80000000);
    const Value dot = t.make(1, 1, true, 0xFF000000);
    // a point only by its prototype's fields
    const Value inherited(t.m.e().newObject(t.m.object({{"x", Value(1)}, {"y", Value(1)}}).o));
    struct Case {
        const char* what;
        std::vector<Value> args;
        Value expected;
    };
    // The first point is where the bitmap's top left corner lies, so with 10, 10 a test at 11, 11
    // reads the solid pixel 1, 1. Alpha 0x80 passes a threshold of 0x80 but not 0x81. Codes below
    // 0 name the bad argument: -2 the first point, -3 the thing to test, -4 the other bitmap's
    // point. Fields found only through the prototype do not make a point.
    const std::vector<Case> cases = {
        {"solid point", {t.point(0, 0), Value(0), t.point(1, 1)}, Value(true)},
        {"clear point", {t.point(0, 0), Value(0), t.point(2, 2)}, Value(false)},
        {"half below threshold", {t.point(0, 0), Value(0x81), t.point(0, 0)}, Value(false)},
        {"half at threshold", {t.point(0, 0), Value(0x80), t.point(0, 0)}, Value(true)},
        {"bitmap placed away", {t.point(10, 10), Value(1), t.point(11, 11)}, Value(true)},
        {"outside", {t.point(0, 0), Value(0), t.point(5, 1)}, Value(false)},
        {"clear pixel in a rectangle", {t.point(0, 0), Value(0), t.rect(2, 2, 1, 1)}, Value(true)},
        {"rectangle above threshold", {t.point(0, 0), Value(1), t.rect(2, 0, 1, 3)}, Value(false)},
        {"bitmap over clear", {t.point(0, 0), Value(1), dot, t.point(2, 2)}, Value(false)},
        {"bitmap over solid", {t.point(0, 0), Value(1), dot, t.point(1, 1)}, Value(true)},
        {"no point", {Value(), Value(0), t.point(1, 1)}, Value(-2)},
        {"inherited point", {inherited, Value(0), t.point(1, 1)}, Value(-2)},
        {"nothing to test", {t.point(0, 0), Value(0), t.m.object({{"y", Value(0)}})}, Value(-3)},
        {"bitmap without point", {t.point(0, 0), Value(0), dot, Value()}, Value(-4)},
    };
    for (const Case& c : cases) {
        // Answers are booleans or numbers. Compared as text, true and 1 stay different, which a
        // numeric comparison would hide.
        const Value got = t.m.call(b, "hitTest", c.args);
        EXPECT_EQ(t.m.e().toString(got), t.m.e().toString(c.expected)) << c.what;
    }
    // Only after the loop, since its cases still test against this bitmap.
    t.m.call(dot, "dispose");
    EXPECT_EQ(t.answer(b, "hitTest", {t.point(0, 0), Value(0), dot, t.point(0, 0)}), -3) << "a disposed bitmap";
    // The tested bitmap goes last: once it is disposed the call answers -1 even for a valid point.
    t.m.call(b, "dispose");
    EXPECT_EQ(t.answer(b, "hitTest", {t.point(0, 0), Value(0), t.point(0, 0)}), -1);
}

TEST(ScriptBitmapBlend, ColorBoundsAndChannelCopies)
{
    Bitmaps t;
    const Value b = t.make(4, 4, true, 0xFFFFFFFF);
    // Mask -1 takes all bits and colour -1 is opaque white. With find true the rectangle spans the
    // white pixels, with false all the others.
    auto bounds = [&](bool find) {
        const Value r = t.m.call(b, "getColorBoundsRect", {Value(-1), Value(-1), Value(find)});
        return std::array<double, 4>{t.m.num(r, "x"), t.m.num(r, "y"), t.m.num(r, "width"), t.m.num(r, "height")};
    };
    EXPECT_EQ(bounds(true), (std::array<double, 4>{0, 0, 4, 4}));
    // No pixel differs from white, so the result is an empty rectangle at the origin.
    EXPECT_EQ(bounds(false), (std::array<double, 4>{0, 0, 0, 0}));
    t.set(b, 2, 1, 0xFF000000);
    t.set(b, 3, 3, 0xFF000000);
    // The black pixels 2, 1 and 3, 3 are both inside the bounds: width 3 - 2 + 1 = 2, height 3 - 1
    // + 1 = 3.
    EXPECT_EQ(bounds(false), (std::array<double, 4>{2, 1, 2, 3}));
    // Both are made white again so that 0, 0 is the only black pixel left. Its bounds then read
    // the same as for no match at all.
    t.set(b, 2, 1, 0xFFFFFFFF);
    t.set(b, 3, 3, 0xFFFFFFFF);
    t.set(b, 0, 0, 0xFF000000);
    EXPECT_EQ(bounds(false), (std::array<double, 4>{0, 0, 0, 0})) << "the player misses a lone top left pixel";
    EXPECT_EQ(t.answer(b, "getColorBoundsRect", {Value(0)}), -1);

    const Value src = t.make(1, 1, false, 0xFF123456);
    const Value dest = t.make(1, 1, false, 0xFF000000);
    // The channels are given as numbers, 4 for the source's blue and 1 for the destination's red:
    // the blue 0x56 lands in red, and the other channels stay as they were.
    t.m.call(dest, "copyChannel", {src, t.rect(0, 0, 1, 1), t.point(0, 0), Value(4), Value(1)});
    EXPECT_EQ(t.px(dest, 0, 0), 0xFF560000u) << "blue into red";
}

// colorTransform works in fixed point (multipliers in 256ths, the fraction
// dropped, clamped only at the end), leaves clear pixels clear, and a
// transform that would only raise alpha does nothing.
TEST(ScriptBitmapBlend, ColorTransformInFixedPoint)
{
    Bitmaps t;
    struct Case {
        const char* what;
        bool transparent;
        std::uint32_t before;
        std::vector<double> transform; // the ColorTransform's eight arguments
        std::uint32_t after;
    };
    // A multiplier of 0.5 is 128/256, so 255 becomes 127.5 and then 0x7F. 127.99609375 is
    // 32767/256: red 128 gives 16383, less 16255 is 128, while red 127 gives 16255 and ends at 0.
    // A clamp to 255 before the offset would turn both into 0.
    const std::vector<Case> cases = {
        {"halves", false, 0xFFFFFFFF, {0.5, 0.5, 0.5, 1, 0, 0, 0, 0}, 0xFF7F7F7F},
        {"only alpha raised", true, 0x80FFFFFF, {1, 1, 1, 2, 0, 0, 0, 0}, 0x80FFFFFF},
        {"alpha raised with red", true, 0x80402010, {2, 1, 1, 2, 0, 0, 0, 0}, 0xFF802010},
        {"wide before the clamp", false, 0xFF800000, {127.99609375, 1, 1, 1, -16255, 0, 0, 0}, 0xFF800000},
        {"wide before the clamp, below", false, 0xFF7F0000, {127.99609375, 1, 1, 1, -16255, 0, 0, 0}, 0xFF000000},
        {"clear stays clear", true, 0x00000000, {1, 1, 1, 1, 0, 0, 0, 50}, 0x00000000},
        {"saturates", false, 0xFF102030, {1, 1, 1, 1, 32764, -32764, 0, 0}, 0xFFFF0030},
    };
    for (const Case& c : cases) {
        // Each case has a one-pixel bitmap of its own, because colorTransform changes the bitmap
        // in place.
        const Value b = t.make(1, 1, c.transparent, c.before);
        std::vector<Value> args;
        for (double d : c.transform)
            args.emplace_back(d);
        t.m.call(b, "colorTransform", {t.rect(0, 0, 1, 1), t.m.make("geom", "ColorTransform", args)});
        EXPECT_EQ(t.px(b, 0, 0), c.after) << c.what;
    }
}

} // namespace
