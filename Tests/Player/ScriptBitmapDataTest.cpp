// flash.display.BitmapData from scripts: sizes the player refuses, straight
// ARGB over premultiplied pixels, painting, drawing clips, exported bitmaps,
// and bitmaps attached to clips showing on the stage as they change.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include <algorithm>
#include <array>
#include <set>

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

// getPixel32 answers a signed number, so an opaque white pixel arrives as -1. The cast goes
// through int32 because converting a negative double straight to an unsigned type is undefined; -1
// becomes 0xFFFFFFFF. The input must fit a signed 32-bit integer, which the pixel reads in these
// tests do.
std::uint32_t u32(double d)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
}

// A refused size shows as a constructor result that is not an object, so isObject() tells the two
// outcomes apart. The second half reads back the properties and fill of bitmaps that were made.
TEST(ScriptBitmapData, SizesThePlayerRefusesMakeNothing)
{
    V8Movie m(boxesV8());
    struct Case {
        std::vector<Value> args;
        bool made;
    };
    // The limit is inclusive and holds for either side: 2880 is made, 2881 is refused as width or
    // as height. Zero, a negative side, text that is no number and a missing size are refused too.
    const std::vector<Case> cases = {
        {{Value(10), Value(10)}, true},
        {{Value(2880), Value(2880)}, true},
        {{Value(1), Value(1)}, true},
        {{}, false},
        {{Value(0), Value(10)}, false},
        {{Value(10), Value(-1)}, false},
        {{Value(2881), Value(10)}, false},
        {{Value(10), Value(2881)}, false},
        {{Value("ten"), Value(10)}, false},
    };
    for (const Case& c : cases) {
        const Value b = m.make("display", "BitmapData", c.args);
        EXPECT_EQ(b.isObject(), c.made) << c.args.size() << " arguments, first "
                                        << m.e().toString(c.args.empty() ? Value() : c.args[0]);
    }
    // The fill 0xeeddee carries no alpha bits, so reading back 0xFFEEDDEE shows that the alpha was
    // forced to 0xFF because the third argument turned transparency off.
    const Value b = m.make("display", "BitmapData", {Value(20), Value(30), Value(false), Value(0xeeddee)});
    EXPECT_EQ(m.num(b, "width"), 20);
    EXPECT_EQ(m.num(b, "height"), 30);
    EXPECT_EQ(m.str(b, "transparent"), "false");
    EXPECT_EQ(m.num(m.get(b, "rectangle"), "width"), 20);
    EXPECT_EQ(m.num(m.get(b, "rectangle"), "height"), 30);
    EXPECT_EQ(u32(m.e().toNumber(m.call(b, "getPixel32", {Value(1), Value(1)}))), 0xFFEEDDEEu)
        << "an opaque bitmap is opaque whatever its fill";
    // Left without a transparency flag and fill, the bitmap reads 0xFFFFFFFF. The value is
    // compared as -1 without u32, which also pins down that getPixel32 answers a signed number.
    const Value white = m.make("display", "BitmapData", {Value(4), Value(4)});
    EXPECT_EQ(m.e().toNumber(m.call(white, "getPixel32", {Value(0), Value(0)})), -1) << "transparent white by default";
}

// The same colours go into a transparent and an opaque bitmap, because alpha changes what comes
// back: the first stores premultiplied pixels and loses some precision, the second drops the alpha
// and keeps the colour exactly.
TEST(ScriptBitmapData, PixelsAreStraightArgbAndStayInBounds)
{
    V8Movie m(boxesV8());
    const Value t = m.make("display", "BitmapData", {Value(10), Value(10), Value(true), Value(0)});
    const Value o = m.make("display", "BitmapData", {Value(10), Value(10), Value(false), Value(0)});
    auto px32 = [&](const Value& b, int x, int y) {
        return u32(m.e().toNumber(m.call(b, "getPixel32", {Value(x), Value(y)})));
    };
    auto px = [&](const Value& b, int x, int y) {
        return u32(m.e().toNumber(m.call(b, "getPixel", {Value(x), Value(y)})));
    };
    EXPECT_EQ(px32(t, 2, 2), 0u);

    struct Case {
        std::uint32_t set;
        std::uint32_t transparentReads, opaqueReads;
    };
    // A colour is stored as colour * alpha / 255, rounded, and divided back when read. For
    // 0x44444444 that is 68 * 68 / 255 = 18.1, stored as 18, and 18 * 255 / 68 = 67.5, read as 67
    // or 0x43. Low alphas leave few steps to store, so they drift furthest. Changing either
    // rounding breaks these rows.
    const std::vector<Case> cases = {
        {0x80FF0000u, 0x80FF0000u, 0xFFFF0000u}, {0xFF123456u, 0xFF123456u, 0xFF123456u},
        {0x00123456u, 0x00000000u, 0xFF123456u}, // nothing is left of a clear pixel's colour
        {0x40FFFFFFu, 0x40FFFFFFu, 0xFFFFFFFFu},
        // premultiplied and back: the player's rounding
        {0x220000ACu, 0x220000ACu, 0xFF0000ACu}, {0x44444444u, 0x44434343u, 0xFF444444u},
        {0x10101010u, 0x10101010u, 0xFF101010u},
        {0xA8AEAEAEu, 0xA8AEAEAEu, 0xFFAEAEAEu}, // 174.55 back: a fraction under five eighths goes down
        {0x12343434u, 0x12393939u, 0xFF343434u}, // 56.67 back: one over goes up
    };
    for (const Case& c : cases) {
        // The two calls pass the colour in different forms on purpose: here as a signed number, so
        // 0x80FF0000 is -2130771968, and on the next line as the positive 2164195328. Scripts can
        // produce both, and both must name the same pixel.
        m.call(t, "setPixel32", {Value(3), Value(3), Value(static_cast<double>(static_cast<std::int32_t>(c.set)))});
        m.call(o, "setPixel32", {Value(3), Value(3), Value(static_cast<double>(c.set))});
        EXPECT_EQ(px32(t, 3, 3), c.transparentReads) << std::hex << c.set;
        EXPECT_EQ(px32(o, 3, 3), c.opaqueReads) << std::hex << c.set;
        // getPixel gives the same divided-back colour as getPixel32 with the alpha byte left off,
        // not the premultiplied bytes.
        EXPECT_EQ(px(t, 3, 3), c.transparentReads & 0xFFFFFFu);
    }
    // setPixel keeps the pixel's alpha.
    m.call(t, "setPixel32", {Value(4), Value(4), Value(static_cast<double>(0x80000000u))});
    // The pixel was half-transparent black, 0x80000000, just before. The new colour has to be
    // premultiplied with the old alpha 0x80 to read back as 0x8000FF00.
    m.call(t, "setPixel", {Value(4), Value(4), Value(0x00FF00)});
    EXPECT_EQ(px32(t, 4, 4), 0x8000FF00u);
    // Outside the bitmap: nothing read, nothing written.
    m.call(t, "setPixel32", {Value(10), Value(0), Value(-1)});
    // One column past the right edge and one before the left: in a row-by-row buffer these would
    // land on a neighbouring row or ahead of the first pixel if x were not checked by itself.
    m.call(t, "setPixel32", {Value(-1), Value(0), Value(-1)});
    EXPECT_EQ(px32(t, 10, 0), 0u);
    EXPECT_EQ(px(t, -1, 0), 0u);
    // The last real pixel of the row is still clear, so the write at x = 10 was dropped and not
    // moved in to the edge.
    EXPECT_EQ(px32(t, 9, 0), 0u);
}

// The steps build on each other: the fill leaves a blue corner, the flood colours what surrounds
// it, and the copy and the clone read that picture. Disposing comes last because the pixels are
// gone afterwards.
TEST(ScriptBitmapData, FillCopyFloodCloneAndDispose)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(10), Value(10), Value(true), Value(0)});
    auto px32 = [&](const Value& v, int x, int y) {
        return u32(m.e().toNumber(m.call(v, "getPixel32", {Value(x), Value(y)})));
    };
    // A plain object with the four fields is enough where a rectangle is wanted; these calls do
    // not need a real geom.Rectangle.
    auto rect = [&](int x, int y, int w, int h) {
        return m.object({{"x", Value(x)}, {"y", Value(y)}, {"width", Value(w)}, {"height", Value(h)}});
    };
    // A rectangle partly outside is cut to the bitmap.
    m.call(b, "fillRect", {rect(6, 6, 100, 100), Value(static_cast<double>(0xFF0000FFu))});
    // Columns and rows 6 to 9 are what remains of the 100 x 100 rectangle, so (9, 9) is painted
    // and (5, 9), one column to its left, is not.
    EXPECT_EQ(px32(b, 9, 9), 0xFF0000FFu);
    EXPECT_EQ(px32(b, 5, 9), 0u);

    // Flood fill takes the connected pixels of the starting colour only.
    m.call(b, "floodFill", {Value(0), Value(0), Value(static_cast<double>(0xFF00FF00u))});
    // The blue corner leaves an L of clear pixels. Both far ends, (0, 9) and (9, 0), are reached
    // from (0, 0) by going around the blue block, which itself stays as it was.
    EXPECT_EQ(px32(b, 0, 9), 0xFF00FF00u);
    EXPECT_EQ(px32(b, 9, 0), 0xFF00FF00u);
    EXPECT_EQ(px32(b, 7, 7), 0xFF0000FFu);

    const Value dst = m.make("display", "BitmapData", {Value(10), Value(10), Value(true), Value(0)});
    // The source area starts at (5, 5), one pixel before the blue block. So (0, 0) of the
    // destination gets the green of (5, 5), (1, 1) gets the blue of (6, 6), and (5, 5) lies just
    // beyond the 5 x 5 area copied.
    m.call(dst, "copyPixels", {b, rect(5, 5, 5, 5), m.object({{"x", Value(0)}, {"y", Value(0)}})});
    EXPECT_EQ(px32(dst, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(px32(dst, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(px32(dst, 5, 5), 0u);

    const Value copy = m.call(b, "clone");
    ASSERT_TRUE(copy.isObject());
    // Clearing a pixel of the copy must leave the original green, which would fail if the two
    // shared one pixel buffer.
    m.call(copy, "setPixel32", {Value(0), Value(0), Value(0)});
    EXPECT_EQ(px32(b, 0, 0), 0xFF00FF00u) << "a clone has its own pixels";

    m.call(b, "dispose");
    EXPECT_EQ(m.num(b, "width"), -1);
    EXPECT_EQ(m.num(b, "height"), -1);
    // On a disposed bitmap even the rectangle property answers the number -1 instead of an object,
    // so a script reading its width gets no usable value.
    EXPECT_EQ(m.num(b, "rectangle"), -1);
    EXPECT_EQ(m.e().toNumber(m.call(b, "getPixel", {Value(0), Value(0)})), -1);
    EXPECT_EQ(m.e().toNumber(m.call(b, "clone")), -1);
}

// The methods answer 0 when they ran and -1 when the bitmap is gone or too
// few arguments came (or a rectangle lacks a field).
TEST(ScriptBitmapData, MethodsAnswerWhetherTheyRan)
{
    V8Movie m(boxesV8());
    const Value rect = m.object({{"x", Value(0)}, {"y", Value(0)}, {"width", Value(2)}, {"height", Value(2)}});
    const Value noWidth = m.object({{"x", Value(0)}, {"y", Value(0)}, {"height", Value(2)}});
    struct Case {
        const char* method;
        std::vector<Value> args;
        bool disposed;
        double expected;
    };
    // Rows with -1 lack an argument, lack a usable rectangle or run on a disposed bitmap.
    // Coordinates outside the bitmap are not a failure: setPixel32 still answers 0, and the 0 from
    // getPixel at x = -1 is the colour read there.
    const std::vector<Case> cases = {
        {"fillRect", {rect, Value(5)}, false, 0},
        {"fillRect", {rect}, false, -1},
        {"fillRect", {noWidth, Value(5)}, false, -1},
        {"fillRect", {Value(), Value(5)}, false, -1},
        {"fillRect", {rect, Value(5)}, true, -1},
        {"setPixel32", {Value(1), Value(1), Value(5)}, false, 0},
        {"setPixel32", {Value(100), Value(1), Value(5)}, false, 0}, // outside, yet it ran
        {"setPixel32", {Value(1), Value(1)}, false, -1},
        {"setPixel32", {Value(1), Value(1), Value(5)}, true, -1},
        {"getPixel", {Value(1)}, false, -1},
        {"getPixel", {Value(-1), Value(1)}, false, 0},
        {"getPixel", {Value("x"), Value(0)}, false, 0x123456}, // a coordinate that is no number is 0
        {"noise", {}, false, -1},
        {"noise", {Value(3)}, false, 0},
        {"noise", {Value(3)}, true, -1},
    };
    for (const Case& c : cases) {
        // A fresh bitmap for each row keeps a fill, noise or dispose from reaching the next one.
        // Its fill 0x123456 is also what the getPixel row with "x" as coordinate expects to read
        // at (0, 0).
        const Value b = m.make("display", "BitmapData", {Value(4), Value(4), Value(false), Value(0x123456)});
        if (c.disposed)
            m.call(b, "dispose");
        EXPECT_EQ(m.e().toNumber(m.call(b, c.method, c.args)), c.expected) << c.method << " " << c.args.size();
    }
}

// noise draws from the minimal standard generator (x * 16807 mod 2^31 - 1),
// a seed below 1 counting from 1 the other way, in row order, red to blue,
// alpha last and only where the bitmap has one.
TEST(ScriptBitmapData, NoiseFollowsTheSeed)
{
    V8Movie m(boxesV8());
    // Reading the first pixel is enough to check the order of the draws, since its channels take
    // the first three or four numbers of the sequence, or fewer when gray.
    auto firstPixel = [&](bool transparent, std::vector<Value> args) {
        const Value b = m.make("display", "BitmapData", {Value(2), Value(2), Value(transparent), Value(0)});
        m.call(b, "noise", std::move(args));
        return u32(m.e().toNumber(m.call(b, "getPixel32", {Value(0), Value(0)})));
    };
    // With the full range 0 to 255 a channel is the low byte of the generator's state. Seed 5
    // gives 5 * 16807 = 84035, whose low byte is 0x43 for red; the next two states end in 0xB5 for
    // green and 0x40 for blue.
    EXPECT_EQ(firstPixel(false, {Value(5)}), 0xFF43B540u);
    // Seed -4 is turned into 1 - (-4) = 5, so it must give the same pixel as the line above.
    EXPECT_EQ(firstPixel(false, {Value(-4)}), 0xFF43B540u);
    // The fourth draw gives alpha 0xD4. Red was drawn as 0x43 but reads 0x42: 67 * 212 / 256 =
    // 55.5 is stored as 55, and 55 * 255 / 212 = 66.2. Dividing by 255 would store 56 and read
    // back 0x43, so this is not the rounding that setPixel32 uses.
    EXPECT_EQ(firstPixel(true, {Value(5), Value(0), Value(255), Value(15)}), 0xD442B440u);
    // The alpha bit in 15 is ignored on an opaque bitmap, and leaving out range and channels in
    // the first call means 0, 255 and 7, hence the same pixel.
    EXPECT_EQ(firstPixel(false, {Value(5), Value(0), Value(255), Value(15)}), 0xFF43B540u);
    // Gray uses one draw for the three colours, so the second number is free for alpha. That is
    // why the transparent gray case below has alpha 0xB5, which was green's value before.
    EXPECT_EQ(firstPixel(false, {Value(5), Value(0), Value(255), Value(7), Value(true)}), 0xFF434343u);
    // gray over a translucent alpha, premultiplied by the faster multiply
    EXPECT_EQ(firstPixel(true, {Value(5), Value(0), Value(255), Value(8), Value(true)}), 0xB5424242u);
    // Seed 0 becomes 1 - 0 = 1. Without that step the generator would stay at zero, because 0 *
    // 16807 is 0 again.
    EXPECT_EQ(firstPixel(false, {Value(0)}), firstPixel(false, {Value(1)}));
}

// perlinNoise fills the bitmap with noise that the seed decides, in the
// channels asked for (gray takes one level for all three); it needs the
// first six arguments.
TEST(ScriptBitmapData, PerlinNoiseFollowsItsArguments)
{
    V8Movie m(boxesV8());
    // Makes a new 16 x 16 bitmap for the call, checks the method's answer and returns the 256
    // pixels in row order, so two results can be compared as whole vectors.
    auto pixels = [&](bool transparent, std::vector<Value> args, double answer = 0) {
        const Value b = m.make("display", "BitmapData", {Value(16), Value(16), Value(transparent), Value(0)});
        EXPECT_EQ(m.e().toNumber(m.call(b, "perlinNoise", std::move(args))), answer);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                out.push_back(u32(m.e().toNumber(m.call(b, "getPixel32", {Value(x), Value(y)}))));
        return out;
    };
    // Fixed here are a scale of 8 by 8, three octaves and no stitching; the tests vary the seed,
    // fractal sum or turbulence, the channel bits and gray.
    auto args = [](double seed, bool fractal, int channels, bool gray) {
        return std::vector<Value>{
            Value(8), Value(8), Value(3), Value(seed), Value(false), Value(fractal), Value(channels), Value(gray)};
    };
    const auto colour = pixels(false, args(7, true, 7, false));
    EXPECT_EQ(colour, pixels(false, args(7, true, 7, false))) << "the same seed, the same noise";
    // Neighbouring seeds must differ, otherwise the equality above would also hold for noise that
    // ignores its seed.
    EXPECT_NE(colour, pixels(false, args(8, true, 7, false)));
    EXPECT_GT(std::set<std::uint32_t>(colour.begin(), colour.end()).size(), 16u) << "noise, not a few flat colours";
    struct Case {
        const char* what;
        bool transparent;
        std::vector<Value> args;
        // The noise values themselves are not pinned down. A row names the bits that must be fixed
        // whatever the noise is, and the mask leaves out the channel that is allowed to vary.
        std::uint32_t mustBe, mask; // bits every pixel has, within the mask
    };
    // Channel bit 1 is red and 4 is blue. For red alone the mask 0xFF00FFFF skips the red byte, so
    // green and blue must stay 0 and alpha 0xFF.
    const std::vector<Case> cases = {
        {"red only", false, args(7, true, 1, false), 0xFF000000u, 0xFF00FFFFu},
        {"turbulence, blue only", false, args(7, false, 4, false), 0xFF000000u, 0xFFFFFF00u},
        {"no alpha on an opaque bitmap", false, args(7, true, 15, false), 0xFF000000u, 0xFF000000u},
    };
    for (const Case& c : cases)
        for (std::uint32_t p : pixels(c.transparent, c.args))
            ASSERT_EQ(p & c.mask, c.mustBe) << c.what;
    for (std::uint32_t p : pixels(false, args(7, true, 7, true)))
        ASSERT_TRUE(((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF)) << "gray";
    // One pixel that is not fully opaque is enough here, since noise may well reach 0xFF in some
    // places.
    const auto clear = pixels(true, args(7, true, 15, false));
    EXPECT_TRUE(std::any_of(clear.begin(), clear.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; }))
        << "alpha noise where the bitmap has alpha";
    // Five arguments are one short: the answer is -1 and the 16 * 16 = 256 pixels must still be
    // the opaque black they were made with.
    EXPECT_EQ(pixels(false, {Value(8), Value(8), Value(3), Value(7), Value(false)}, -1),
        std::vector<std::uint32_t>(256, 0xFF000000u))
        << "too few arguments";
}

// The bitmap is attached once and then changed only through its own methods, so later frames show
// whether the stage keeps looking at the live pixels or at a copy taken when it was attached.
TEST(ScriptBitmapData, AttachedBitmapShowsAndFollowsItsPixels)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(20), Value(20), Value(false), Value(0x0000FF)});
    const Value holder = m.clip("holder");
    m.call(holder, "attachBitmap", {b, Value(1)});
    // "holder" sits at (300, 200).
    EXPECT_EQ(m.frame().pixel(310, 210) & 0xffffff, 0x0000ffu);
    // The bitmap covers stage x from 300 up to 320, so 325 shows the white stage behind it.
    EXPECT_EQ(m.frame().pixel(325, 210) & 0xffffff, 0xffffffu);
    EXPECT_EQ(m.num(holder, "_width"), 20);

    m.call(b, "fillRect",
        {m.object({{"x", Value(0)}, {"y", Value(0)}, {"width", Value(10)}, {"height", Value(20)}}), Value(0x00FF00)});
    // One frame serves both checks: stage x 305 is column 5 in the repainted left half, and 315 is
    // column 15, which keeps its blue.
    const QImage changed = m.frame();
    EXPECT_EQ(changed.pixel(305, 210) & 0xffffff, 0x00ff00u) << "the stage shows what the script painted";
    EXPECT_EQ(changed.pixel(315, 210) & 0xffffff, 0x0000ffu);

    m.set(holder, "_x", Value(100));
    // With _x at 100 the bitmap covers 100 to 120, and 115 is again column 15 of the blue half.
    EXPECT_EQ(m.frame().pixel(115, 210) & 0xffffff, 0x0000ffu) << "it moves with its clip";
    m.call(b, "dispose");
    EXPECT_EQ(m.frame().pixel(115, 210) & 0xffffff, 0xffffffu) << "a disposed bitmap shows nothing";
}

TEST(ScriptBitmapData, BitmapFillsRepeatOrClipAndFollowThePixels)
{
    V8Movie m(boxesV8());
    // 2 x 2: blue on the left column, green on the right
    const Value b = m.make("display", "BitmapData", {Value(2), Value(2), Value(false), Value(0x0000FF)});
    m.call(b, "fillRect",
        {m.object({{"x", Value(1)}, {"y", Value(0)}, {"width", Value(1)}, {"height", Value(2)}}), Value(0x00FF00)});
    const Value holder = m.clip("holder");
    // The matrix scales the 2 x 2 bitmap by ten without moving it, so in the clip's space it
    // covers 0 to 20 both ways.
    const Value scale = m.object(
        {{"a", Value(10)}, {"b", Value(0)}, {"c", Value(0)}, {"d", Value(10)}, {"tx", Value(0)}, {"ty", Value(0)}});
    // Draws a closed shape 60 wide and 20 high from x0. The bitmap stays at the clip's origin
    // whatever x0 is, because placement comes from the matrix and not from the shape.
    auto square = [&](int x0, bool repeat) {
        m.call(holder, "beginBitmapFill", {b, scale, Value(repeat)});
        m.call(holder, "moveTo", {Value(x0), Value(0)});
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{x0 + 60, 0}, {x0 + 60, 20}, {x0, 20}, {x0, 0}})
            m.call(holder, "lineTo", {Value(x), Value(y)});
        m.call(holder, "endFill");
    };
    square(0, true);
    // This shape starts at x = 100, well beyond the 20 the bitmap covers, so without repeating it
    // is filled from the right edge column, which is green.
    square(100, false);
    // "holder" sits at (300, 200); each bitmap pixel shows 10 x 10.
    QImage f = m.frame();
    EXPECT_EQ(f.pixel(305, 205) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(f.pixel(315, 205) & 0xffffff, 0x00ff00u);
    // Stage x 325 is 25 in the clip, so bitmap column 2, which wraps round to column 0: blue.
    EXPECT_EQ(f.pixel(325, 205) & 0xffffff, 0x0000ffu) << "a repeating fill tiles";
    EXPECT_EQ(f.pixel(435, 205) & 0xffffff, 0x00ff00u) << "a clipped fill goes on with its edge";
    // The fills are not drawn again after this. The red showing in a repeated tile means the fill
    // refers to the bitmap and did not copy its pixels when it began.
    m.call(b, "setPixel", {Value(0), Value(0), Value(0xFF0000)});
    EXPECT_EQ(m.frame().pixel(325, 205) & 0xffffff, 0xff0000u) << "the fill shows the pixels as they are";
}

// The draws add up on one bitmap, so later checks also confirm that pixels a draw does not reach
// keep what earlier draws left there.
TEST(ScriptBitmapData, DrawRendersAClipWithoutItsOwnPlacement)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(100), Value(60), Value(false), Value(0xFFFFFF)});
    auto px = [&](int x, int y) { return u32(m.e().toNumber(m.call(b, "getPixel", {Value(x), Value(y)}))); };
    m.call(b, "draw", {m.clip("box")});
    EXPECT_EQ(px(10, 10), 0xFF0000u) << "the box at the bitmap's origin, not at its _x";
    EXPECT_EQ(px(50, 10), 0xFFFFFFu);

    const Value shift = m.object(
        {{"a", Value(1)}, {"b", Value(0)}, {"c", Value(0)}, {"d", Value(1)}, {"tx", Value(50)}, {"ty", Value(0)}});
    // Multipliers come first, then offsets. Red turns into 255 * 0 + 0 = 0 and blue into 0 * 0 +
    // 255 = 255, while alpha is kept by its multiplier of 1, so the red box comes out pure blue.
    const Value blue = m.make(
        "geom", "ColorTransform", {Value(0), Value(0), Value(0), Value(1), Value(0), Value(0), Value(255), Value(0)});
    m.call(b, "draw", {m.clip("box"), shift, blue});
    EXPECT_EQ(px(60, 10), 0x0000FFu) << "moved by the matrix and coloured by the transform";
    EXPECT_EQ(px(10, 10), 0xFF0000u);
    // Moved by 50, x = 95 corresponds to 45 in the box's own space, which is past its edge, so the
    // white background remains.
    EXPECT_EQ(px(95, 10), 0xFFFFFFu);

    // Another bitmap draws as its pixels.
    const Value small = m.make("display", "BitmapData", {Value(2), Value(2), Value(false), Value(0x00FF00)});
    m.call(b, "draw", {small});
    EXPECT_EQ(px(1, 1), 0x00FF00u);
    // The small bitmap covers columns and rows 0 and 1, and just outside it the red of the first
    // draw is still there.
    EXPECT_EQ(px(2, 2), 0xFF0000u);
}

TEST(ScriptBitmapData, LoadBitmapTakesAnExportedBitmap)
{
    // The movie gets two exported names, one for a bitmap and one for a sprite, so that a lookup
    // can fail both because the name is unknown and because it names the wrong kind of character.
    V8Movie m(boxesV8({}, [](swf::SwfBuilder& b) {
        b.defineBitsLossless(9, swf::LosslessImage::solid(6, 4, 0xFF336699u), true);
        // ExportAssets: one character, 9 as "pic"; the red box's sprite as "boxclip"
        b.tag(56, {2, 0, 9, 0, 'p', 'i', 'c', 0, 2, 0, 'b', 'o', 'x', 'c', 'l', 'i', 'p', 0});
    }));
    const Value ctor = m.cls("display", "BitmapData");
    const Value pic = m.call(ctor, "loadBitmap", {Value("pic")});
    ASSERT_TRUE(pic.isObject());
    EXPECT_TRUE(m.e().instanceOf(pic, ctor.o));
    EXPECT_EQ(m.num(pic, "width"), 6);
    EXPECT_EQ(m.num(pic, "height"), 4);
    // (5, 3) is the last pixel of the 6 x 4 image, so the whole extent was decoded and not just
    // its start.
    EXPECT_EQ(u32(m.e().toNumber(m.call(pic, "getPixel32", {Value(5), Value(3)}))), 0xFF336699u);
    EXPECT_TRUE(m.call(ctor, "loadBitmap", {Value("nothing")}).isUndefined());
    EXPECT_TRUE(m.call(ctor, "loadBitmap", {Value("boxclip")}).isUndefined()) << "a clip is no bitmap";
    // Called on another class, it makes one of that class as its prototype is now.
    const flash::ObjectPtr other =
        m.e().newFunction([](flash::ScriptEngine&, const flash::ObjectPtr&, std::vector<Value>&) { return Value(); });
    // The prototype is replaced after the function was made. The result must have this very object
    // as its proto, which shows that the property is looked up at the time of the call.
    const flash::ObjectPtr otherProto = m.e().newObject(m.e().objectProto);
    m.e().put(other, "prototype", Value(otherProto));
    // loadBitmap is taken from BitmapData but called with the other function as this, and it is
    // this that decides the class of the result.
    const Value loaded = m.e().call(m.get(ctor, "loadBitmap"), other, {Value("pic")});
    ASSERT_TRUE(loaded.isObject());
    EXPECT_EQ(loaded.o->proto, otherProto);
}

// The checks use bounds and not exact values: alpha has to appear outside the square and drop
// inside it, whatever the blur's precise weights are.
TEST(ScriptBitmapData, ApplyFilterSpreadsAPixel)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(21), Value(21), Value(true), Value(0)});
    m.call(b, "fillRect",
        {m.object({{"x", Value(8)}, {"y", Value(8)}, {"width", Value(5)}, {"height", Value(5)}}),
            Value(static_cast<double>(0xFFFFFFFFu))});
    const Value blur = m.make("filters", "BlurFilter", {Value(8), Value(8), Value(1)});
    const Value at = m.object({{"x", Value(0)}, {"y", Value(0)}});
    EXPECT_EQ(m.num(b, "width"), 21);
    // Source and destination are the same bitmap, so the filter must read the unblurred pixels and
    // not ones it has already written.
    EXPECT_EQ(m.e().toNumber(m.call(b, "applyFilter", {b, m.get(b, "rectangle"), at, blur})), 0);
    const auto alphaAt = [&](int x, int y) {
        return u32(m.e().toNumber(m.call(b, "getPixel32", {Value(x), Value(y)}))) >> 24;
    };
    // The square covers 8 to 12, so x = 6 is two pixels outside it and within reach of a blur of
    // 8. At the centre the blur is wider than the 5 pixel square, so clear pixels are averaged in.
    EXPECT_GT(alphaAt(6, 10), 0u) << "spread out of the square";
    EXPECT_LT(alphaAt(10, 10), 255u) << "and thinned inside it";
    EXPECT_EQ(m.e().toNumber(m.call(b, "applyFilter", {b, m.get(b, "rectangle"), at, Value(3)})), -1);
}

// The area a filter's result covers: a blur reaches half its size per
// pass, a shadow reaches out to its offset copy, inner effects and colour
// matrices stay within the source.
TEST(ScriptBitmapData, GenerateFilterRectGrowsByTheFiltersReach)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(4), Value(4)});
    struct Case {
        const char* what;
        Value filter;
        std::array<double, 4> expected; // x, y, width, height
    };
    // A blur of 4 in one pass reaches 2 on each side: 10 - 2 = 8 and 20 + 4 = 24. Size 10 in two
    // passes reaches 10, giving 0 and 40. The shadow is offset by 4 * cos 45 = 2.83 and blurred by
    // 2, so its right edge is 30 + 4.83, rounded up to 35; on the left the source's own edge at 10
    // is further out.
    const std::vector<Case> cases = {
        {"blur", m.make("filters", "BlurFilter", {Value(4), Value(4), Value(1)}), {8, 8, 24, 24}},
        {"blur of two passes", m.make("filters", "BlurFilter", {Value(10), Value(2), Value(2)}), {0, 8, 40, 24}},
        {"colour matrix", m.make("filters", "ColorMatrixFilter"), {10, 10, 20, 20}},
        {"shadow four down and right",
            m.make("filters", "DropShadowFilter", {Value(4), Value(45), Value(0), Value(1), Value(4), Value(4)}),
            {10, 10, 25, 25}},
        {"inner glow",
            m.make("filters", "GlowFilter", {Value(0), Value(1), Value(8), Value(8), Value(1), Value(1), Value(true)}),
            {10, 10, 20, 20}},
    };
    const Value source = m.make("geom", "Rectangle", {Value(10), Value(10), Value(20), Value(20)});
    for (const Case& c : cases) {
        const Value r = m.call(b, "generateFilterRect", {source, c.filter});
        // The parentheses around the array are needed: the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        EXPECT_EQ(
            (std::array<double, 4>{m.num(r, "x"), m.num(r, "y"), m.num(r, "width"), m.num(r, "height")}), c.expected)
            << c.what;
    }
    EXPECT_TRUE(m.call(b, "generateFilterRect", {source, Value(3)}).isUndefined()) << "not a filter";
    m.call(b, "dispose");
    // A disposed bitmap answers -1 even with a valid filter, unlike the undefined given for
    // something that is not a filter.
    EXPECT_EQ(m.e().toNumber(m.call(b, "generateFilterRect", {source, cases[0].filter})), -1);
}

} // namespace

namespace {

TEST(ScriptBitmapData, CompareAnswersCodesOrTheDifferences)
{
    V8Movie m(boxesV8());
    auto bitmap = [&](int w, int h, std::uint32_t fill) {
        return m.make("display", "BitmapData", {Value(w), Value(h), Value(true), Value(static_cast<double>(fill))});
    };
    const Value a = bitmap(2, 1, 0xFF102030u);
    // Same size and fill as the first bitmap, so disposal alone accounts for the different answer.
    const Value gone = bitmap(2, 1, 0xFF102030u);
    m.call(gone, "dispose");
    struct Case {
        Value other;
        double expected;
    };
    const std::vector<Case> cases = {
        {bitmap(2, 1, 0xFF102030u), 0}, {gone, -2}, {Value("bitmap"), -2}, {bitmap(3, 1, 0xFF102030u), -3},
        {bitmap(2, 2, 0xFF102030u), -4}, {bitmap(3, 2, 0xFF102030u), -3}, // the width is looked at first
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m.e().toNumber(m.call(a, "compare", {cases[i].other})), cases[i].expected) << i;
    // The codes tell which side is gone: -1 when the bitmap called on is disposed, -2 when the
    // argument is.
    EXPECT_EQ(m.e().toNumber(m.call(gone, "compare", {a})), -1);

    const Value b = bitmap(2, 1, 0xFF102030u);
    // Channels are subtracted modulo 256: 0x10 - 0x08 = 0x08, 0x20 - 0x30 wraps to 0xF0 and 0x30 -
    // 0xFF wraps to 0x31.
    m.call(b, "setPixel32", {Value(0), Value(0), Value(static_cast<double>(0xFF0830FFu))});
    // The colour 0x102030 survives being premultiplied at alpha 0x80, so the pixels truly differ
    // in alpha alone: 0xFF - 0x80 = 0x7F.
    m.call(b, "setPixel32", {Value(1), Value(0), Value(static_cast<double>(0x80102030u))});
    const Value d = m.call(a, "compare", {b});
    ASSERT_TRUE(d.isObject());
    auto px32 = [&](int x) { return u32(m.e().toNumber(m.call(d, "getPixel32", {Value(x), Value(0)}))); };
    EXPECT_EQ(px32(0), 0xFF08F031u) << "this minus the other, per channel, wrapping";
    EXPECT_EQ(px32(1), 0x7FFFFFFFu) << "only alpha differs: white with the difference as alpha";
}

TEST(ScriptBitmapData, ScrollAndColorTransform)
{
    V8Movie m(boxesV8());
    const Value b = m.make("display", "BitmapData", {Value(3), Value(1), Value(false), Value(0x000000)});
    m.call(b, "setPixel", {Value(0), Value(0), Value(0x0000FF)});
    EXPECT_EQ(m.e().toNumber(m.call(b, "scroll", {Value(1)})), -1);
    // The row goes from blue, black, black to blue, blue, black. Column 0 has nothing to its left
    // to receive, so it keeps its old pixel instead of being cleared.
    EXPECT_EQ(m.e().toNumber(m.call(b, "scroll", {Value(1), Value(0)})), 0);
    auto px = [&](int x) { return u32(m.e().toNumber(m.call(b, "getPixel", {Value(x), Value(0)}))); };
    EXPECT_EQ(px(0), 0x0000FFu) << "what the pixels uncover keeps its colour";
    EXPECT_EQ(px(1), 0x0000FFu);
    EXPECT_EQ(px(2), 0u);

    const Value rect = m.make("geom", "Rectangle", {Value(1), Value(0), Value(2), Value(1)});
    // Blue is multiplied by 0 and red gets 255 added, so both the blue pixel and the black one
    // inside the rectangle end up as 0xFF0000.
    const Value redder = m.make(
        "geom", "ColorTransform", {Value(1), Value(1), Value(0), Value(1), Value(255), Value(0), Value(0), Value(0)});
    // It has a field of the right name but a plain object's prototype, so the check has to go by
    // class and not by fields.
    ObjectPtr lookalike = m.e().newObject(m.e().objectProto);
    m.e().put(lookalike, "redOffset", Value(255));
    EXPECT_EQ(m.e().toNumber(m.call(b, "colorTransform", {rect, Value(lookalike)})), -3) << "a ColorTransform only";
    EXPECT_EQ(m.e().toNumber(m.call(b, "colorTransform", {Value(), redder})), -2);
    // Here -1 means success, the opposite of scroll and fillRect, so a caller cannot treat it as a
    // failure. The two refused calls before it have their own codes, -3 and -2.
    EXPECT_EQ(m.e().toNumber(m.call(b, "colorTransform", {rect, redder})), -1) << "what the player answers when done";
    EXPECT_EQ(px(0), 0x0000FFu);
    EXPECT_EQ(px(1), 0xFF0000u);
    EXPECT_EQ(px(2), 0xFF0000u);
}

// The size limit depends on the movie's version, so the same sizes are tried in a movie of version
// 8 and in one of version 10.
TEST(ScriptBitmapData, VersionTenMoviesMakeLongerBitmaps)
{
    for (const int version : {8, 10}) {
        swf::SwfBuilder builder(static_cast<std::uint8_t>(version));
        builder.showFrame();
        V8Movie m(builder);
        struct Case {
            int w, h;
            bool v8, v10;
        };
        // Version 8 stops at 2880 a side, version 10 at 8191. The last row has both sides below
        // 8191 but 4096 * 4096 = 16777216 pixels, so the area is limited as well.
        for (const Case& c : {Case{2880, 1, true, true}, Case{2881, 1, false, true}, Case{1, 8191, false, true},
                 Case{8192, 1, false, false}, Case{4096, 4096, false, false}}) {
            const Value b = m.make("display", "BitmapData", {Value(c.w), Value(c.h)});
            EXPECT_EQ(b.isObject(), version >= 10 ? c.v10 : c.v8) << version << ": " << c.w << " x " << c.h;
        }
    }
}

} // namespace

// pixelDissolve changes one more distinct pixel of the landed area than asked
// (a thirtieth of it unless told; all of it when all but one are asked), to
// the source's pixel, or to the fill colour when the source is the bitmap
// itself; the seed decides which.
TEST(ScriptBitmapData, PixelDissolveChangesAsManyPixelsAsAsked)
{
    V8Movie m(boxesV8());
    struct Case {
        const char* name;
        bool self;
        std::vector<double> area; // x, y, width, height of the source rectangle
        std::vector<double> to;   // where it lands
        std::optional<double> count;
        int changed;  // pixels that took the new colour
        QRect inside; // where they all are
    };
    // Examples of the count: 7 asked gives 8, and 0 gives 1. Unasked, 100 / 30 is cut to 3 and
    // gives 4. An area of 3 x 3 cannot give more than 9, and one landing at (7, 8) keeps just 3 x
    // 2 = 6 pixels within the bitmap.
    const std::vector<Case> cases = {
        {"every pixel, from itself", true, {0, 0, 10, 10}, {0, 0}, 100, 100, QRect(0, 0, 10, 10)},
        {"every pixel, from another", false, {0, 0, 10, 10}, {0, 0}, 100, 100, QRect(0, 0, 10, 10)},
        {"all but one, from another", false, {0, 0, 10, 10}, {0, 0}, 99, 100, QRect(0, 0, 10, 10)},
        {"a few, where the area lands", false, {2, 2, 4, 5}, {5, 1}, 7, 8, QRect(5, 1, 4, 5)},
        {"none still takes the first pixel", false, {0, 0, 10, 10}, {0, 0}, 0, 1, QRect(0, 0, 10, 10)},
        {"more than the area holds", true, {0, 0, 3, 3}, {0, 0}, 50, 9, QRect(0, 0, 3, 3)},
        {"a thirtieth unless told", true, {0, 0, 10, 10}, {0, 0}, std::nullopt, 4, QRect(0, 0, 10, 10)},
        {"the area cut by the destination", false, {0, 0, 10, 10}, {7, 8}, 100, 6, QRect(7, 8, 3, 2)},
    };
    // Both colours are opaque, so they read back exactly and pixels can be counted by equality.
    constexpr std::uint32_t kOld = 0xFF102030u, kNew = 0xFF405060u;
    std::vector<std::vector<bool>> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value b = m.make("display", "BitmapData", {Value(10), Value(10), Value(true), Value(double(kOld))});
        const Value from =
            c.self ? b : m.make("display", "BitmapData", {Value(10), Value(10), Value(true), Value(double(kNew))});
        const Value rect =
            m.make("geom", "Rectangle", {Value(c.area[0]), Value(c.area[1]), Value(c.area[2]), Value(c.area[3])});
        const Value point = m.make("geom", "Point", {Value(c.to[0]), Value(c.to[1])});
        // an undefined count is left out; the fill colour counts only from the bitmap itself
        const Value seed = m.call(b, "pixelDissolve",
            {from, rect, point, Value(7), c.count ? Value(*c.count) : Value(),
                Value(double(c.self ? kNew : 0xFF999999u))});
        EXPECT_TRUE(seed.isNumber());
        int changed = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t p = u32(m.e().toNumber(m.call(b, "getPixel32", {Value(x), Value(y)})));
                if (p == kNew) {
                    ++changed;
                    EXPECT_TRUE(c.inside.contains(x, y)) << x << ", " << y;
                } else {
                    // A pixel that did not change must hold the old colour exactly. This also
                    // catches the fill 0xFF999999 being used when the source is another bitmap.
                    EXPECT_EQ(p, kOld);
                }
            }
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(ScriptBitmapData, PixelDissolveFollowsTheSeed)
{
    V8Movie m(boxesV8());
    // Turns the result into a string of 64 marks, one for each pixel, so that two seeds can be
    // compared by which pixels they chose. The bitmap is its own source, so the chosen ones turn
    // white on black.
    auto dissolved = [&](double seed) {
        const Value b = m.make("display", "BitmapData", {Value(8), Value(8), Value(false), Value(0)});
        m.call(b, "pixelDissolve",
            {b, m.get(b, "rectangle"), m.make("geom", "Point", {}), Value(seed), Value(10), Value(0xFFFFFF)});
        std::string pattern;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern += m.e().toNumber(m.call(b, "getPixel", {Value(x), Value(y)})) != 0 ? '#' : '.';
        return pattern;
    };
    EXPECT_EQ(dissolved(3), dissolved(3));
    EXPECT_NE(dissolved(3), dissolved(4));
}
