// Pictures that scripts draw: the drawing methods, masks, colour transforms,
// filters, blend modes, scroll rectangles, bitmaps and text fields on clips a
// script makes. Each movie is a grid of cells, a case to a cell; the colours
// at points well inside what each case draws were learned from a second
// player and checked by eye; the few kept against it are named in
// Tables/peer-differences.txt.
//
// To compare again: write the movies, then for each one
//   node /tmp/peer/peer.mjs DIR/<name>.swf --seconds 2 --shot DIR/<name>.peer.png
// and run this test once more.
//
// With MANTARO_PICTURE_OUT=DIR set, each movie is written there
// (<name>.swf) with our picture of it (<name>.ours.png); where DIR holds the
// second player's (<name>.peer.png) a picture of the two side by side
// (<name>.both.png) is written too, and every probe prints both colours.

#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/RenderSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cstdio>

namespace {

using namespace objtables;
using rendertest::channelDiff;
using rendertest::describe;

constexpr int kCell = 100; // a case's square, in stage pixels
constexpr int kColumns = 4;

// The stage pixel of case i's cell corner.
QPoint cellCorner(std::size_t i)
{
    // Cells fill a row from left to right before the next begins. Case 5 has column 5 % 4 = 1 and
    // row 5 / 4 = 1, so its corner is (100, 100). The division must come before the
    // multiplication, since its remainder has to be dropped.
    return {static_cast<int>(i) % kColumns * kCell, static_cast<int>(i) / kColumns * kCell};
}
constexpr int kStage = kCell * kColumns;

// A colour expected at a point of a case's cell, in the cell's pixels; with
// a size, somewhere in the rectangle from that point (for text, whose glyphs
// lie where the device's font puts them).
struct Spot {
    int x, y;
    QRgb rgb;
    // With both sizes 0 the search loops in seen do not run, and the one pixel at (x, y) is
    // compared.
    int w = 0, h = 0;
};

// One cell of a movie. Its draw function paints nothing itself: it appends script code while build
// puts the movie together, and the drawing happens when the player runs that script.
struct PictureCase {
    std::string what;
    // Draws into the clip named by the string, made for the case and placed
    // at its cell's corner.
    std::function<void(Code&, const std::string&)> draw;
    std::vector<Spot> spots;
};

// The cases of one movie share a single script, so a variable set by one case is still there for
// the next. The tolerance is the largest channelDiff a spot may show between the expected and the
// drawn colour.
struct PictureMovie {
    std::string name;
    std::vector<PictureCase> cases;
    int version = 8;
    int tolerance = 12;
};

// ---- script helpers

Expr nums(std::vector<double> values)
{
    std::vector<Expr> items;
    for (const double v : values)
        items.push_back(num(v));
    return list(std::move(items));
}
void call(Code& a, const std::string& clip, const std::string& m, std::vector<Expr> args = {})
{
    // The clip is the name of a script variable, not a path, so a clip must have been given its
    // variable, as child does, before this can reach it.
    run(a, method(var(clip), m, std::move(args)));
}
void rectangle(Code& a, const std::string& clip, double x0, double y0, double x1, double y1)
{
    // Runs right, down, left and back up to its start, so the outline is closed for a line style
    // as well as for a fill. Every rectangle goes round the same way, which matters where two of
    // them share one fill.
    call(a, clip, "moveTo", {num(x0), num(y0)});
    call(a, clip, "lineTo", {num(x1), num(y0)});
    call(a, clip, "lineTo", {num(x1), num(y1)});
    call(a, clip, "lineTo", {num(x0), num(y1)});
    call(a, clip, "lineTo", {num(x0), num(y0)});
}
void filled(Code& a, const std::string& clip, std::uint32_t rgb, double x0, double y0, double x1, double y1)
{
    call(a, clip, "beginFill", {num(rgb)});
    rectangle(a, clip, x0, y0, x1, y1);
    call(a, clip, "endFill");
}
// A clip `name` made inside `parent` at `depth`, at (x, y).
void child(Code& a, const std::string& parent, const std::string& name, int depth, double x = 0, double y = 0)
{
    // Makes the clip, places it, then stores it in a script variable of the same name. Cases can
    // use names such as "a" and "m" again, because making the clip anew points the variable at the
    // current cell's clip.
    call(a, parent, "createEmptyMovieClip", {text(name), num(depth)});
    const Expr at = mem(var(parent), name);
    // A position of 0 is where a new clip already stands, so no code is written for it.
    if (x != 0)
        setMember(a, at, "_x", num(x));
    if (y != 0)
        setMember(a, at, "_y", num(y));
    set(a, name, at);
}

// ---- the movies

constexpr QRgb kWhite = 0xffffffff;

constexpr QRgb rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

// A line across the cell's middle, from x = 20 to 80, in `style`'s style.
std::function<void(Code&, const std::string&)> across(std::vector<Expr> style, double scale = 1)
{
    // Dividing the coordinates by the scale keeps the line at 20 to 80 on the stage while its
    // thickness is free to change. At scale 10 it is drawn from (2, 5) to (8, 5), and at 0.1 from
    // (200, 500) to (800, 500).
    return [style, scale](Code& a, const std::string& c) {
        if (scale != 1) {
            setMember(a, var(c), "_xscale", num(scale * 100));
            setMember(a, var(c), "_yscale", num(scale * 100));
        }
        call(a, c, "lineStyle", style);
        call(a, c, "moveTo", {num(20 / scale), num(50 / scale)});
        call(a, c, "lineTo", {num(80 / scale), num(50 / scale)});
    };
}
// A corner at (60, 70) between a line from the left and one going up: its
// outer side is towards the lower right.
std::function<void(Code&, const std::string&)> corner(std::vector<Expr> style)
{
    // The line turns once, at (60, 70), so a thickness of 20 puts the tip of a full mitre at (70,
    // 80). The spots of the joint cases lie between the corner and that tip.
    return [style](Code& a, const std::string& c) {
        call(a, c, "lineStyle", style);
        call(a, c, "moveTo", {num(20), num(70)});
        call(a, c, "lineTo", {num(60), num(70)});
        call(a, c, "lineTo", {num(60), num(20)});
    };
}
std::vector<Expr> styled(
    double thickness, std::uint32_t colour, const char* caps, const char* joints = "round", double miterLimit = 3)
{
    // The places are fixed by lineStyle: thickness, colour, alpha, pixel hinting, scale mode,
    // caps, joints, miter limit. The middle ones are filled with plain values just to reach the
    // caps and joints.
    return {num(thickness), num(colour), num(100), boolean(false), text("normal"), text(caps), text(joints),
        num(miterLimit)};
}

PictureMovie lineMovie()
{
    // One unit at scale 10 is 10 pixels, from y 45 to 55, so 47 and 53 are blue, while a hairline
    // leaves 45 and 55 white. A thickness of 400 at scale 0.1 would reach from 30 to 70. Held to
    // 255 it is 25.5 pixels, about 37 to 63, so 40 and 60 are blue and 33 and 67 stay white.
    const QRgb blue = rgb(0, 0, 255), green = rgb(0, 170, 0), black = rgb(0, 0, 0), purple = rgb(128, 0, 128);
    // A square cap covers (12, 42), but that point is about 11 from the line's end, outside a
    // round cap of radius 10. At the joints a bevel cuts along x + y = 140: (64, 74) is inside and
    // (66, 76) outside. The round joint holds (66, 76), about 8.5 from the corner, but not (68,
    // 78), and the mitre holds both.
    return {"drawn-lines",
        {
            {"a hairline stays one pixel wide however the clip is scaled", across({num(0), num(0x0000ff)}, 10),
                {{50, 55, kWhite}, {50, 45, kWhite}}},
            {"a line one wide grows with the clip", across({num(1), num(0x0000ff)}, 10),
                {{50, 53, blue}, {50, 47, blue}}},
            {"ten wide", across({num(10), num(0x00aa00)}), {{50, 47, green}, {50, 53, green}, {50, 40, kWhite}}},
            {"thicker than 255 is 255", across({num(400), num(0x0000ff)}, 0.1),
                {{50, 60, blue}, {50, 40, blue}, {50, 67, kWhite}, {50, 33, kWhite}}},
            {"a thickness given as text", across({text("12"), num(0xff0000)}),
                {{50, 54, rgb(255, 0, 0)}, {50, 46, rgb(255, 0, 0)}}},
            {"half alpha", across({num(20), num(0xff0000), num(50)}), {{50, 50, rgb(255, 127, 127)}}},
            {"alpha over 100", across({num(20), num(0x0000ff), num(300)}), {{50, 50, blue}}},
            {"no caps", across(styled(20, 0, "none")), {{15, 50, kWhite}, {25, 50, black}}},
            {"square caps", across(styled(20, 0, "square")), {{15, 50, black}, {12, 42, black}}},
            {"round caps", across(styled(20, 0, "round")), {{15, 50, black}, {12, 42, kWhite}}},
            {"mitred joint", corner(styled(20, 0x800080, "none", "miter")),
                {{66, 76, purple}, {68, 78, purple}, {55, 65, purple}}},
            {"round joint", corner(styled(20, 0x800080, "none", "round")),
                {{66, 76, purple}, {68, 78, kWhite}, {55, 65, purple}}},
            {"bevelled joint", corner(styled(20, 0x800080, "none", "bevel")),
                {{66, 76, kWhite}, {64, 74, purple}, {55, 65, purple}}},
            {"a right angle mitres even under a limit of 1", corner(styled(20, 0x800080, "none", "miter", 1)),
                {{66, 76, purple}, {69, 79, purple}, {55, 65, purple}}},
            {"a line that keeps its thickness in a scaled clip",
                [](Code& a, const std::string& c) {
                    // In the clip scaled by 3 the line lies at y = 17 * 3 = 51. Kept at 4 pixels
                    // it covers 49 to 53. Had it grown to 12 it would cover 45 to 57, and the spot
                    // at 45 would not be white.
                    setMember(a, var(c), "_xscale", num(300));
                    setMember(a, var(c), "_yscale", num(300));
                    call(a, c, "lineStyle", {num(4), num(0x008080), num(100), boolean(false), text("none")});
                    call(a, c, "moveTo", {num(7), num(17)});
                    call(a, c, "lineTo", {num(27), num(17)});
                },
                {{50, 51, rgb(0, 128, 128)}, {50, 57, kWhite}, {50, 45, kWhite}}},
            {"a colour past 24 bits", across({num(10), num(0x1ff8000)}), {{50, 50, rgb(255, 128, 0)}}},
        }};
}

// The cell's square from 10 to 90 filled by `fill`'s call.
std::function<void(Code&, const std::string&)> square(std::string fill, std::vector<Expr> args)
{
    // The fill is the name of the method to call, so plain and gradient fills share the same
    // square and their spots can be compared. The fill call has to come before the outline it is
    // to paint.
    return [fill, args](Code& a, const std::string& c) {
        call(a, c, fill, args);
        rectangle(a, c, 10, 10, 90, 90);
        call(a, c, "endFill");
    };
}
// A path of straight lines from its first point, filled in `colour`.
std::function<void(Code&, const std::string&)> polygon(std::uint32_t colour, std::vector<std::pair<double, double>> at)
{
    // Needs at least one point, since the first is read without a check. No line back to the start
    // is added: a path whose last point differs from its first is left for endFill to close.
    return [colour, at](Code& a, const std::string& c) {
        call(a, c, "beginFill", {num(colour)});
        call(a, c, "moveTo", {num(at[0].first), num(at[0].second)});
        for (std::size_t i = 1; i < at.size(); ++i)
            call(a, c, "lineTo", {num(at[i].first), num(at[i].second)});
        call(a, c, "endFill");
    };
}

PictureMovie fillMovie()
{
    // Alphas outside 0 to 100 are expected to act as the nearer end, so 150 is solid and -20 shows
    // nothing. The text "0xff00" is read as a hexadecimal number and gives green.
    const QRgb red = rgb(255, 0, 0), blue = rgb(0, 0, 255), maroon = rgb(128, 0, 0);
    // The open path has corners (10, 10), (90, 10) and (90, 90), so closing it adds the diagonal:
    // (70, 30) is inside and (30, 70) outside. The crossing path makes two triangles, left and
    // right, which leaves the top and bottom white. The star goes twice round its middle, and an
    // even count is outside.
    return {"drawn-fills",
        {
            {"solid", square("beginFill", {num(0xff0000)}), {{50, 50, red}, {12, 12, red}, {88, 88, red}}},
            {"half alpha", square("beginFill", {num(0x0000ff), num(50)}), {{50, 50, rgb(127, 127, 255)}}},
            {"alpha over 100", square("beginFill", {num(0x00ff00), num(150)}), {{50, 50, rgb(0, 255, 0)}}},
            {"alpha under 0", square("beginFill", {num(0x123456), num(-20)}), {{50, 50, kWhite}}},
            {"colour -1", square("beginFill", {num(-1)}), {{50, 50, kWhite}}},
            {"colour as text", square("beginFill", {text("0xff00")}), {{50, 50, rgb(0, 255, 0)}}},
            {"a fill left open closes itself", polygon(0x800000, {{10, 10}, {90, 10}, {90, 90}}),
                {{70, 30, maroon}, {30, 70, kWhite}}},
            {"a fill crossing itself", polygon(0x800000, {{10, 10}, {90, 90}, {90, 10}, {10, 90}, {10, 10}}),
                {{20, 50, maroon}, {80, 50, maroon}, {50, 20, kWhite}, {50, 80, kWhite}}},
            {"a star's middle is outside", polygon(0x0000ff, {{50, 5}, {76, 85}, {8, 35}, {92, 35}, {24, 85}, {50, 5}}),
                {{50, 52, kWhite}, {50, 20, blue}, {20, 40, blue}}},
            {"two squares in one fill leave out where they cross",
                [](Code& a, const std::string& c) {
                    // The squares meet from 40 to 60. Both run the same way round, so a rule that
                    // adds up directions would fill that part. It is left out because it is
                    // covered twice, an even number.
                    call(a, c, "beginFill", {num(0xff0000)});
                    rectangle(a, c, 10, 10, 60, 60);
                    rectangle(a, c, 40, 40, 90, 90);
                    call(a, c, "endFill");
                },
                {{20, 20, red}, {80, 80, red}, {50, 50, kWhite}}},
            {"curves",
                [](Code& a, const std::string& c) {
                    // Four curves, with the corners of the square as their control points. The
                    // middle of the first lies at (80, 20), since 50/4 + 90/2 + 90/4 = 80. So (75,
                    // 25) is inside the shape and (85, 15) outside.
                    call(a, c, "beginFill", {num(0x0000ff)});
                    call(a, c, "moveTo", {num(50), num(10)});
                    call(a, c, "curveTo", {num(90), num(10), num(90), num(50)});
                    call(a, c, "curveTo", {num(90), num(90), num(50), num(90)});
                    call(a, c, "curveTo", {num(10), num(90), num(10), num(50)});
                    call(a, c, "curveTo", {num(10), num(10), num(50), num(10)});
                    call(a, c, "endFill");
                },
                {{50, 50, blue}, {85, 15, kWhite}, {15, 85, kWhite}, {75, 25, blue}}},
            {"moves alone draw nothing",
                [](Code& a, const std::string& c) {
                    // Both a line and a fill are in force, so the white spots show that the moves
                    // added no edge, not that there was nothing to paint with.
                    call(a, c, "lineStyle", {num(10), num(0)});
                    call(a, c, "beginFill", {num(0xff0000)});
                    call(a, c, "moveTo", {num(20), num(20)});
                    call(a, c, "moveTo", {num(80), num(80)});
                    call(a, c, "endFill");
                },
                {{20, 20, kWhite}, {80, 80, kWhite}, {50, 50, kWhite}}},
            {"clear forgets what was drawn",
                [](Code& a, const std::string& c) {
                    // The small blue square is drawn after the clear to show that the clip can
                    // still be drawn on. White at (20, 20) shows that the larger red one is gone.
                    filled(a, c, 0xff0000, 10, 10, 90, 90);
                    call(a, c, "clear");
                    filled(a, c, 0x0000ff, 40, 40, 60, 60);
                },
                {{20, 20, kWhite}, {50, 50, blue}}},
            {"a line style taken on inside a fill",
                [](Code& a, const std::string& c) {
                    // Setting the line style after beginFill must not end the fill. The outline is
                    // 8 wide and centred on the edge, so it covers 6 to 14 on the left and the
                    // spot at x = 10 is black.
                    call(a, c, "beginFill", {num(0xffff00)});
                    call(a, c, "lineStyle", {num(8), num(0)});
                    rectangle(a, c, 10, 10, 90, 90);
                    call(a, c, "endFill");
                },
                {{50, 50, rgb(255, 255, 0)}, {10, 50, rgb(0, 0, 0)}, {50, 90, rgb(0, 0, 0)}}},
            {"a second fill closes the first",
                [](Code& a, const std::string& c) {
                    // The first shape has neither its fourth side nor an endFill. The second
                    // beginFill has to close it and paint it red before the blue one starts, or
                    // the left half would be lost.
                    call(a, c, "beginFill", {num(0xff0000)});
                    call(a, c, "moveTo", {num(10), num(10)});
                    call(a, c, "lineTo", {num(50), num(10)});
                    call(a, c, "lineTo", {num(50), num(90)});
                    call(a, c, "lineTo", {num(10), num(90)});
                    call(a, c, "beginFill", {num(0x0000ff)});
                    rectangle(a, c, 50, 10, 90, 90);
                    call(a, c, "endFill");
                },
                {{30, 50, red}, {70, 50, blue}}},
            {"a fill begun without a move starts at the origin", polygon(0x008000, {{0, 0}, {90, 10}, {90, 90}}),
                {{80, 50, rgb(0, 128, 0)}, {20, 70, kWhite}}},
        }};
}

Expr box(double x, double y, double w, double h, double r = 0)
{
    // The object form of a gradient matrix: the gradient covers the given rectangle, turned by r,
    // which is in radians. A quarter turn is therefore 1.5707963.
    return object(
        {{"matrixType", text("box")}, {"x", num(x)}, {"y", num(y)}, {"w", num(w)}, {"h", num(h)}, {"r", num(r)}});
}
// beginGradientFill(type, colours, alphas, ratios, matrix, more...) over the square.
std::function<void(Code&, const std::string&)> gradient(
    const char* type, Expr colours, Expr alphas, Expr ratios, Expr matrix, std::vector<Expr> more = {})
{
    // The first five arguments are in every call. Those in `more` follow in the method's own
    // order, spread, colour mixing, focus, so a focus can be given only after the other two.
    std::vector<Expr> args = {text(type), std::move(colours), std::move(alphas), std::move(ratios), std::move(matrix)};
    for (Expr& e : more)
        args.push_back(std::move(e));
    return square("beginGradientFill", std::move(args));
}

PictureMovie gradientMovie()
{
    // The red and blue ends make a colour tell its place. The pixel at x = 13 has its centre at
    // 13.5, which is 3.5 / 80 = 0.044 of the way, so red is 255 * 0.956 = 244 and blue 11.
    const Expr redBlue = nums({0xff0000, 0x0000ff}), full = nums({100, 100}), ends = nums({0, 255});
    const Expr wholeBox = box(10, 10, 80, 80);
    const QRgb red = rgb(255, 0, 0), blue = rgb(0, 0, 255);
    // Ends at x = 50 while the square goes on to 90, so the spots past 50 show the spread. The
    // pixel at 85 lies at 75.5 / 40 = 1.89 gradient lengths. Reflected this is 0.11, nearly red,
    // repeated it is 0.89, nearly blue, and padded it stays full blue.
    const Expr half = box(10, 10, 40, 80);
    // With six numbers the gradient's own square is 1638.4 wide around its middle, hence 80 /
    // 1638.4 and a move to (50, 50). With nine numbers the square is one wide, so 80 is given
    // directly and g and h hold the move. Both match the box form. Mixed in linear light, the
    // middle is near 188 per channel instead of 127.
    return {"drawn-gradients",
        {
            {"linear", gradient("linear", redBlue, full, ends, wholeBox),
                {{13, 50, rgb(244, 0, 11)}, {87, 50, rgb(8, 0, 247)}, {50, 50, rgb(126, 0, 129)}}},
            {"linear turned a quarter", gradient("linear", redBlue, full, ends, box(10, 10, 80, 80, 1.5707963)),
                {{50, 13, rgb(244, 0, 11)}, {50, 87, rgb(8, 0, 247)}, {20, 50, rgb(126, 0, 129)}}},
            {"radial", gradient("radial", redBlue, full, ends, wholeBox),
                {{50, 50, rgb(251, 0, 4)}, {13, 13, blue}, {70, 50, rgb(124, 0, 131)}}},
            {"radial with its focus near the right",
                gradient("radial", redBlue, full, ends, wholeBox, {text("pad"), text("RGB"), num(0.8)}),
                {{84, 50, rgb(172, 0, 83)}, {16, 50, rgb(23, 0, 232)}}},
            {"padded past its box", gradient("linear", redBlue, full, ends, half, {text("pad")}),
                {{85, 50, blue}, {30, 50, rgb(124, 0, 131)}}},
            {"reflected past its box", gradient("linear", redBlue, full, ends, half, {text("reflect")}),
                {{85, 50, rgb(227, 0, 28)}, {55, 50, rgb(35, 0, 220)}}},
            {"repeated past its box", gradient("linear", redBlue, full, ends, half, {text("repeat")}),
                {{85, 50, rgb(28, 0, 227)}, {55, 50, rgb(220, 0, 35)}}},
            {"mixed in linear light",
                gradient("linear", nums({0xff0000, 0x00ff00}), full, ends, wholeBox, {text("pad"), text("linearRGB")}),
                {{50, 50, rgb(186, 189, 0)}}},
            {"a matrix of six numbers",
                gradient("linear", redBlue, full, ends,
                    object({{"a", num(80 / 1638.4)}, {"b", num(0)}, {"c", num(0)}, {"d", num(80 / 1638.4)},
                        {"tx", num(50)}, {"ty", num(50)}})),
                {{13, 50, rgb(244, 0, 11)}, {87, 50, rgb(8, 0, 247)}, {50, 50, rgb(126, 0, 129)}}},
            {"a matrix of nine numbers",
                gradient("linear", redBlue, full, ends,
                    object({{"a", num(80)}, {"b", num(0)}, {"c", num(0)}, {"d", num(0)}, {"e", num(80)}, {"f", num(0)},
                        {"g", num(50)}, {"h", num(50)}, {"i", num(1)}})),
                {{13, 50, rgb(244, 0, 11)}, {87, 50, rgb(8, 0, 247)}, {50, 50, rgb(126, 0, 129)}}},
            {"ratios out of order", gradient("linear", redBlue, full, nums({200, 50}), wholeBox),
                {{15, 50, red}, {85, 50, blue}}},
            {"fewer alphas than colours", gradient("linear", redBlue, nums({100}), ends, wholeBox),
                {{15, 50, kWhite}, {85, 50, kWhite}}},
            {"half transparent ends", gradient("linear", redBlue, nums({50, 50}), ends, wholeBox),
                {{13, 50, rgb(250, 128, 133)}, {87, 50, rgb(132, 128, 251)}}},
            {"a ratio past 255 draws nothing", gradient("linear", redBlue, full, nums({0, 400}), wholeBox),
                {{13, 50, kWhite}, {87, 50, kWhite}}},
            {"an unknown kind draws nothing", gradient("conic", redBlue, full, ends, wholeBox), {{50, 50, kWhite}}},
            {"three colours",
                gradient("linear", nums({0xff0000, 0x00ff00, 0x0000ff}), nums({100, 100, 100}), nums({0, 128, 255}),
                    wholeBox),
                {{50, 50, rgb(0, 252, 2)}, {13, 50, rgb(234, 20, 0)}}},
        }};
}

// A red square 10..90 in `a`, a mask `m` of 30..70 beside it (both in the cell).
void maskPair(Code& a, const std::string& c, std::uint32_t maskColour = 0x0000ff)
{
    // The mask is blue and lies above the red square, so it is easily seen whenever it does not
    // act as a mask. Both are children of the cell, which gives them the same coordinates.
    child(a, c, "a", 1);
    filled(a, "a", 0xff0000, 10, 10, 90, 90);
    child(a, c, "m", 2);
    filled(a, "m", maskColour, 30, 30, 70, 70);
}

// The pair above, with one property of a ("a") or its mask ("m") set before a takes the mask.
std::function<void(Code&, const std::string&)> maskedAfter(const char* clip, const char* property, Expr value)
{
    // The property is set before setMask is called, so the mask has to take account of a state
    // that was already there. The clip is named by its script variable, "a" or "m", which maskPair
    // has just set.
    return [clip, property, value](Code& a, const std::string& c) {
        maskPair(a, c);
        setMember(a, var(clip), property, value);
        call(a, "a", "setMask", {var("m")});
    };
}

PictureMovie maskMovie()
{
    const QRgb red = rgb(255, 0, 0), blue = rgb(0, 0, 255);
    // In most cases (20, 20) lies on the red square but outside the mask, and (50, 50) on both.
    // With _xscale at 50 the mask's 30 to 70 becomes 15 to 35 while its height stays, so (25, 50)
    // is red and (50, 50) is white.
    return {
        "drawn-masks", {
                           {"a drawn mask",
                               [](Code& a, const std::string& c) {
                                   maskPair(a, c);
                                   call(a, "a", "setMask", {var("m")});
                               },
                               {{20, 20, kWhite}, {50, 50, red}, {35, 35, red}}},
                           {"a mask's own alpha does not matter",
                               [](Code& a, const std::string& c) {
                                   // The mask is painted at an alpha of 20, yet the red inside it
                                   // is expected at full strength: the mask's shape counts, not
                                   // how solid its paint is.
                                   child(a, c, "a", 1);
                                   filled(a, "a", 0xff0000, 10, 10, 90, 90);
                                   child(a, c, "m", 2);
                                   call(a, "m", "beginFill", {num(0x0000ff), num(20)});
                                   rectangle(a, "m", 30, 30, 70, 70);
                                   call(a, "m", "endFill");
                                   call(a, "a", "setMask", {var("m")});
                               },
                               {{20, 20, kWhite}, {50, 50, red}}},
                           {"a mask taken away shows both again",
                               [](Code& a, const std::string& c) {
                                   // Taking the mask away makes it an ordinary clip again. It is
                                   // drawn above the red square, so the middle turns blue and the
                                   // corner red.
                                   maskPair(a, c);
                                   call(a, "a", "setMask", {var("m")});
                                   call(a, "a", "setMask", {null()});
                               },
                               {{20, 20, red}, {50, 50, blue}}},
                           {"masks within masks",
                               [](Code& a, const std::string& c) {
                                   // The inner mask leaves the top half of b, and the outer one
                                   // the left half of a with everything in it. So (30, 30) shows b
                                   // in blue, (30, 70) shows the red under the hidden part of b,
                                   // and the right side is empty.
                                   child(a, c, "a", 1);
                                   filled(a, "a", 0xff0000, 10, 10, 90, 90);
                                   child(a, "a", "b", 1);
                                   filled(a, "b", 0x0000ff, 10, 10, 90, 90);
                                   child(a, "a", "inner", 2);
                                   filled(a, "inner", 0, 10, 10, 90, 50);
                                   call(a, "b", "setMask", {var("inner")});
                                   child(a, c, "outer", 2);
                                   filled(a, "outer", 0, 10, 10, 50, 90);
                                   call(a, "a", "setMask", {var("outer")});
                               },
                               {{30, 30, blue}, {30, 70, red}, {70, 30, kWhite}, {70, 70, kWhite}}},
                           {"a mask of lines alone hides all",
                               [](Code& a, const std::string& c) {
                                   // The line is 20 wide and passes through (50, 50), so a mask
                                   // that counted lines would show red there. White shows that a
                                   // mask without fills has no area.
                                   child(a, c, "a", 1);
                                   filled(a, "a", 0xff0000, 10, 10, 90, 90);
                                   child(a, c, "m", 2);
                                   call(a, "m", "lineStyle", {num(20), num(0)});
                                   call(a, "m", "moveTo", {num(10), num(50)});
                                   call(a, "m", "lineTo", {num(90), num(50)});
                                   call(a, "a", "setMask", {var("m")});
                               },
                               {{50, 50, kWhite}, {50, 20, kWhite}, {50, 80, kWhite}}},
                           {"a hidden mask still masks", maskedAfter("m", "_visible", boolean(false)),
                               {{20, 20, kWhite}, {50, 50, red}}},
                           {"a scaled mask", maskedAfter("m", "_xscale", num(50)), {{25, 50, red}, {50, 50, kWhite}}},
                           {"a masked clip at half alpha", maskedAfter("a", "_alpha", num(50)),
                               {{20, 20, kWhite}, {50, 50, rgb(255, 127, 127)}}},
                       }};
}

// A red square 10..90 in a clip `a` of the cell, then `then` on it.
std::function<void(Code&, const std::string&)> redSquare(std::function<void(Code&)> then)
{
    // The code added by `then` comes after the square is drawn and reaches it through the script
    // variable "a".
    return [then](Code& a, const std::string& c) {
        child(a, c, "a", 1);
        filled(a, "a", 0xff0000, 10, 10, 90, 90);
        then(a);
    };
}
PictureMovie colourMovie()
{
    // Half of a half leaves a quarter of the red: green and blue are 255 - 255 / 4 = 191. Where
    // red at half alpha lies on white, the result is (255, 127, 127).
    return {"drawn-colours",
        {
            {"half alpha", redSquare([](Code& a) { setMember(a, var("a"), "_alpha", num(50)); }),
                {{50, 50, rgb(255, 127, 127)}}},
            {"no alpha", redSquare([](Code& a) { setMember(a, var("a"), "_alpha", num(0)); }), {{50, 50, kWhite}}},
            {"half alpha in half alpha",
                [](Code& a, const std::string& c) {
                    // One alpha is set on the cell and one on the clip inside it, so they have to
                    // be multiplied down the tree. Taking the nearer one alone would give 127
                    // instead of 191.
                    setMember(a, var(c), "_alpha", num(50));
                    child(a, c, "a", 1);
                    filled(a, "a", 0xff0000, 10, 10, 90, 90);
                    setMember(a, var("a"), "_alpha", num(50));
                },
                {{50, 50, rgb(255, 191, 191)}}},
            {"Color's setRGB",
                redSquare([](Code& a) { run(a, method(make("Color", {var("a")}), "setRGB", {num(0x00ff00)})); }),
                {{50, 50, rgb(0, 255, 0)}}},
            {"Color's setTransform", redSquare([](Code& a) {
                 // This object gives its multipliers in percent and its offsets in colour levels.
                 // Red becomes 255 * 50 / 100, about 128, and green 0 + 128. The ColorTransform
                 // class in the next case takes 1 for a whole channel instead.
                 run(a, method(make("Color", {var("a")}), "setTransform",
                            {object({{"ra", num(50)}, {"rb", num(0)}, {"ga", num(100)}, {"gb", num(128)},
                                {"ba", num(100)}, {"bb", num(0)}, {"aa", num(100)}, {"ab", num(0)}})}));
             }),
                {{50, 50, rgb(128, 128, 0)}}},
            {"a colour transform through transform", redSquare([](Code& a) {
                 // The new transform is assigned to the property of the clip's transform object as
                 // a whole. Its blue offset of 255 turns red into magenta.
                 setMember(a, mem(var("a"), "transform"), "colorTransform",
                     makeAt(
                         geom(), "ColorTransform", {num(1), num(1), num(1), num(1), num(0), num(0), num(255), num(0)}));
             }),
                {{50, 50, rgb(255, 0, 255)}}},
            {"a drawing's two fills each take the alpha",
                [](Code& a, const std::string& c) {
                    // The fills are blended one after another, not as one flat picture. Where they
                    // cross, red at half gives (255, 127, 127), and blue at half over that gives
                    // (127, 64, 191). Fading the finished picture would give (127, 127, 255).
                    child(a, c, "a", 1);
                    filled(a, "a", 0xff0000, 10, 10, 60, 60);
                    filled(a, "a", 0x0000ff, 40, 40, 90, 90);
                    setMember(a, var("a"), "_alpha", num(50));
                },
                {{25, 25, rgb(255, 127, 127)}, {75, 75, rgb(127, 127, 255)}, {50, 50, rgb(127, 64, 191)}}},
            {"an alpha offset", redSquare([](Code& a) {
                 // The offset is added after the multiplier: 255 - 128 = 127, about half, so white
                 // shows through the red.
                 setMember(a, mem(var("a"), "transform"), "colorTransform",
                     makeAt(geom(), "ColorTransform",
                         {num(1), num(1), num(1), num(1), num(0), num(0), num(0), num(-128)}));
             }),
                {{50, 50, rgb(255, 128, 128)}}},
        }};
}

Expr filter(const char* cls, std::vector<Expr> args)
{
    // The filter classes are reached by their full path from the global `flash` object, so no
    // import is needed in the script.
    return makeAt(mem(var("flash"), "filters"), cls, std::move(args));
}
// A square 10..90 in `g`, then one of 30..70 in `t` above it with `mode`.
std::function<void(Code&, const std::string&)> blended(std::uint32_t under, std::uint32_t over, const char* mode)
{
    // The upper square covers just the middle of the lower one, so (50, 50) shows the two mixed
    // and (20, 20) the lower colour untouched.
    return [under, over, mode](Code& a, const std::string& c) {
        child(a, c, "g", 1);
        filled(a, "g", under, 10, 10, 90, 90);
        child(a, c, "t", 2);
        filled(a, "t", over, 30, 30, 70, 70);
        setMember(a, var("t"), "blendMode", text(mode));
    };
}
std::function<void(Code&, const std::string&)> filtered(Expr f)
{
    // The square stops at 60 instead of 90, which leaves room in the cell for what a filter paints
    // outside it. The filter goes in as a list with one entry, assigned whole.
    return [f](Code& a, const std::string& c) {
        child(a, c, "a", 1);
        filled(a, "a", 0xff0000, 20, 20, 60, 60);
        setMember(a, var("a"), "filters", list({f}));
    };
}

PictureMovie effectMovie()
{
    const QRgb red = rgb(255, 0, 0);
    // A shadow at distance 10 and 45 degrees moves about 7 each way, so it reaches 67 and (66, 66)
    // is black. The channels of the blends can be worked out by hand: add gives 0x80 + 0x80, held
    // at 255, difference gives 0xff - 0x80 = 127, and subtract stops at 0. Invert turns the lower
    // colour over and ignores the upper one.
    return {"drawn-effects",
        {
            {"a sharp drop shadow",
                filtered(
                    filter("DropShadowFilter", {num(10), num(45), num(0), num(1), num(0), num(0), num(1), num(1)})),
                {{66, 66, rgb(0, 0, 0)}, {40, 40, red}, {15, 15, kWhite}, {66, 25, kWhite}}},
            {"a blur", filtered(filter("BlurFilter", {num(10), num(10), num(1)})), {{40, 40, red}, {5, 40, kWhite}}},
            {"a glow", filtered(filter("GlowFilter", {num(0x00ff00), num(1), num(10), num(10), num(2), num(1)})),
                {{40, 40, red}, {5, 40, kWhite}}},
            {"a colour matrix swapping red and blue",
                filtered(
                    filter("ColorMatrixFilter", {nums({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0})})),
                {{40, 40, rgb(0, 0, 255)}}},
            {"multiply", blended(0xffff00, 0x00ffff, "multiply"),
                {{50, 50, rgb(0, 255, 0)}, {20, 20, rgb(255, 255, 0)}}},
            {"screen", blended(0xff0000, 0x0000ff, "screen"), {{50, 50, rgb(255, 0, 255)}}},
            {"difference", blended(0xff8000, 0x00ff00, "difference"), {{50, 50, rgb(255, 127, 0)}}},
            {"invert", blended(0xff8000, 0x00ff00, "invert"), {{50, 50, rgb(0, 127, 255)}}},
            {"add", blended(0x808000, 0x008080, "add"), {{50, 50, rgb(128, 255, 128)}}},
            {"subtract", blended(0xffff00, 0x00ff80, "subtract"), {{50, 50, rgb(255, 0, 0)}}},
            {"darken", blended(0xff0080, 0x80ff00, "darken"), {{50, 50, rgb(128, 0, 0)}}},
            {"lighten", blended(0xff0080, 0x80ff00, "lighten"), {{50, 50, rgb(255, 255, 128)}}},
            {"overlay", blended(0x40c080, 0x808080, "overlay"), {{50, 50, rgb(64, 192, 128)}}},
            {"erase inside a layer",
                [](Code& a, const std::string& c) {
                    // As a layer, the cell is put together by itself before it reaches the stage.
                    // The erasing square then cuts a hole in the cell's own picture, and the white
                    // stage shows through it.
                    setMember(a, var(c), "blendMode", text("layer"));
                    blended(0x00ff00, 0xff0000, "erase")(a, c);
                },
                {{50, 50, kWhite}, {20, 20, rgb(0, 255, 0)}}},
            {"a scroll rectangle",
                [](Code& a, const std::string& c) {
                    // The part of the drawing that starts at x = 50 is moved to the cell's corner,
                    // so (20, 40) shows what was drawn at (70, 40), which is blue. The window is
                    // 40 by 80, so x = 60 and y = 90 fall outside it.
                    filled(a, c, 0xff0000, 0, 0, 50, 100);
                    filled(a, c, 0x0000ff, 50, 0, 100, 100);
                    setMember(a, var(c), "scrollRect", rect(50, 0, 40, 80));
                },
                {{20, 40, rgb(0, 0, 255)}, {60, 40, kWhite}, {20, 90, kWhite}}},
            {"a scroll rectangle on a turned clip",
                [](Code& a, const std::string& c) {
                    // The window of 80 by 40 starts at the clip's own origin and turns with it. A
                    // quarter turn about (50, 10) puts it at x 10 to 50 and y 10 to 90, and the
                    // white spots lie just outside three of those sides.
                    child(a, c, "a", 1, 50, 10);
                    filled(a, "a", 0xff0000, 0, 0, 100, 100);
                    setMember(a, var("a"), "scrollRect", rect(10, 10, 80, 40));
                    setMember(a, var("a"), "_rotation", num(90));
                },
                {{30, 50, red}, {5, 50, kWhite}, {30, 5, kWhite}, {30, 95, kWhite}}},
        }};
}

// A bitmap 20 x 20 of green with its top left quarter red, as `bd`.
void quarters(Code& a)
{
    set(a, "bd", bitmap({num(20), num(20), boolean(false), num(0xff00ff00)}));
    // Only the top left quarter differs, so turning, mirroring or shifting the bitmap changes the
    // colour found at a given spot.
    run(a, method(var("bd"), "fillRect", {rect(0, 0, 10, 10), num(0xffff0000)}));
}
Expr matrix(double a, double b, double c, double d, double tx, double ty)
{
    return makeAt(geom(), "Matrix", {num(a), num(b), num(c), num(d), num(tx), num(ty)});
}
std::function<void(Code&, const std::string&)> bitmapSquare(std::vector<Expr> more)
{
    // The bitmap is made again in every case that uses it, so a case does not depend on what an
    // earlier one did to `bd`.
    return [more](Code& a, const std::string& c) {
        quarters(a);
        std::vector<Expr> args = {var("bd")};
        args.insert(args.end(), more.begin(), more.end());
        call(a, c, "beginBitmapFill", args);
        rectangle(a, c, 10, 10, 90, 90);
        call(a, c, "endFill");
    };
}

PictureMovie bitmapMovie()
{
    const QRgb red = rgb(255, 0, 0), green = rgb(0, 255, 0);
    // The pattern counts from the clip's origin, not from the square's corner at 10: 15 is in the
    // green part of the first tile, and 25 is 5 into the second, which is red. Scaled by 2 a tile
    // is 40 wide with a red part of 20. Without repeating, the last row and column are carried on,
    // so the spots past the bitmap are green.
    return {"drawn-bitmaps",
        {
            {"a bitmap fill repeats from the origin", bitmapSquare({}),
                {{15, 15, green}, {25, 25, red}, {45, 65, red}, {55, 55, green}}},
            {"scaled by its matrix", bitmapSquare({matrix(2, 0, 0, 2, 0, 0)}),
                {{15, 15, red}, {25, 25, green}, {45, 45, red}, {65, 65, green}}},
            {"not repeated: its edges go on", bitmapSquare({matrix(1, 0, 0, 1, 10, 10), boolean(false)}),
                {{15, 15, red}, {25, 25, green}, {50, 50, green}, {15, 60, green}, {60, 15, green}}},
            {"turned a quarter", bitmapSquare({matrix(0, 1, -1, 0, 0, 0)}), {{25, 15, green}, {15, 25, red}}},
            {"an attached bitmap",
                [](Code& a, const std::string& c) {
                    // The bitmap lies at the cell's corner in its own size: red to 10, green to
                    // 20, and nothing at 30.
                    quarters(a);
                    call(a, c, "attachBitmap", {var("bd"), num(1)});
                },
                {{5, 5, red}, {15, 15, green}, {30, 30, kWhite}}},
            {"an attached transparent bitmap",
                [](Code& a, const std::string& c) {
                    set(a, "bt", bitmap({num(40), num(40), boolean(true), num(0x800000ff)}));
                    // An alpha of 0x80 is about half, so blue over the white stage gives (127,
                    // 127, 255).
                    call(a, c, "attachBitmap", {var("bt"), num(1)});
                },
                {{20, 20, rgb(127, 127, 255)}, {50, 50, kWhite}}},
            {"an attached bitmap in a scaled clip",
                [](Code& a, const std::string& c) {
                    // At three times the size the bitmap is 60 wide and its red quarter 30, so 15
                    // is red, 45 green and 70 already past it.
                    quarters(a);
                    setMember(a, var(c), "_xscale", num(300));
                    setMember(a, var(c), "_yscale", num(300));
                    call(a, c, "attachBitmap", {var("bd"), num(1)});
                },
                {{15, 15, red}, {45, 45, green}, {15, 45, green}, {70, 70, kWhite}}},
            {"a bitmap drawn from a clip",
                [](Code& a, const std::string& c) {
                    set(a, "bs", bitmap({num(60), num(60), boolean(false), num(0xff0000ff)}));
                    // The clip stands at x = 200, yet its yellow is expected at 0 to 30 of the
                    // bitmap, because draw uses the clip's own coordinates and not its place on
                    // the stage.
                    child(a, c, "src", 1, 200, 0);
                    filled(a, "src", 0xffff00, 0, 0, 30, 30);
                    run(a, method(var("bs"), "draw", {var("src")}));
                    // Hidden only after it has been drawn into the bitmap, so that the clip itself
                    // does not appear in the picture.
                    setMember(a, var("src"), "_visible", boolean(false));
                    call(a, c, "attachBitmap", {var("bs"), num(2)});
                },
                {{15, 15, rgb(255, 255, 0)}, {45, 45, rgb(0, 0, 255)}, {80, 80, kWhite}}},
        }};
}

// A text field `f` of 80 x 40 at (10, 10) in the cell, then `then`.
std::function<void(Code&, const std::string&)> field(std::function<void(Code&)> then)
{
    // The script variable `f` is set again for each case, so the code in `then` reaches the field
    // of the current cell.
    return [then](Code& a, const std::string& c) {
        call(a, c, "createTextField", {text("f"), num(1), num(10), num(10), num(80), num(40)});
        set(a, "f", mem(var(c), "f"));
        then(a);
    };
}

PictureMovie textMovie()
{
    const QRgb orange = rgb(255, 204, 0);
    // Glyphs differ between devices, so the text is looked for in an area 40 by 14, where one
    // pixel close to yellow is enough. The spot at (85, 45) lies in the far corner of the field,
    // clear of the short word. Half of (255, 204, 0) over white is (255, 229, 127).
    return {"drawn-texts", {
                               {"a background", field([](Code& a) {
                                    setMember(a, var("f"), "background", boolean(true));
                                    setMember(a, var("f"), "backgroundColor", num(0xffcc00));
                                }),
                                   {{80, 40, orange}, {15, 15, orange}, {50, 55, kWhite}}},
                               {"a border alone", field([](Code& a) {
                                    setMember(a, var("f"), "border", boolean(true));
                                    setMember(a, var("f"), "borderColor", num(0xff0000));
                                }),
                                   {{50, 30, kWhite}, {5, 30, kWhite}}},
                               {"coloured text on a background", field([](Code& a) {
                                    setMember(a, var("f"), "background", boolean(true));
                                    setMember(a, var("f"), "backgroundColor", num(0x000080));
                                    setMember(a, var("f"), "textColor", num(0xffff00));
                                    setMember(a, var("f"), "text", text("Hello"));
                                }),
                                   {{85, 45, rgb(0, 0, 128)}, {12, 12, rgb(255, 255, 0), 40, 14}}},
                               {"a background at half alpha", field([](Code& a) {
                                    setMember(a, var("f"), "background", boolean(true));
                                    setMember(a, var("f"), "backgroundColor", num(0xffcc00));
                                    setMember(a, var("f"), "_alpha", num(50));
                                }),
                                   {{80, 40, rgb(255, 229, 127)}}},
                               {"a background in a scaled clip",
                                   [](Code& a, const std::string& c) {
                                       // The scale is on the cell, so it changes both the place
                                       // and the size of the field: x 10 to 90 becomes 5 to 45,
                                       // and y 10 to 50 becomes 20 to 100. That is why (70, 60) is
                                       // white and (30, 95) green.
                                       setMember(a, var(c), "_xscale", num(50));
                                       setMember(a, var(c), "_yscale", num(200));
                                       field([](Code& b) {
                                           setMember(b, var("f"), "background", boolean(true));
                                           setMember(b, var("f"), "backgroundColor", num(0x00c000));
                                       })(a, c);
                                   },
                                   {{30, 60, rgb(0, 192, 0)}, {70, 60, kWhite}, {30, 95, rgb(0, 192, 0)}}},
                               {"a background colour past 24 bits", field([](Code& a) {
                                    // Only the low 24 bits make the colour, so 0x7f0000ff is plain
                                    // blue. The top byte is not read as an alpha.
                                    setMember(a, var("f"), "background", boolean(true));
                                    setMember(a, var("f"), "backgroundColor", num(0x7f0000ff));
                                }),
                                   {{80, 40, rgb(0, 0, 255)}}},
                           }};
}

// A thick line across the middle (as `across` draws it) painted by `paint`'s call.
std::function<void(Code&, const std::string&)> painted(std::string paint, std::vector<Expr> args, bool styled = true)
{
    // The line style comes before the paint call, since the paint changes a line that is already
    // in force. Without one, as the case that passes false shows, nothing is drawn. The line is 30
    // wide, y 35 to 65, and has no caps, so it ends exactly at 20 and 80.
    return [paint, args, styled](Code& a, const std::string& c) {
        // Asks whether the method's name starts with "lineBitmap". Only then does the script need
        // `bd`, which the arguments name as a variable.
        if (paint.rfind("lineBitmap", 0) == 0)
            quarters(a);
        if (styled)
            call(a, c, "lineStyle", {num(30), num(0x000000), num(100), boolean(false), text("normal"), text("none")});
        call(a, c, paint, args);
        call(a, c, "moveTo", {num(20), num(50)});
        call(a, c, "lineTo", {num(80), num(50)});
    };
}

PictureMovie paintedLineMovie()
{
    const Expr redBlue = nums({0xff0000, 0x0000ff}), full = nums({100, 100}), ends = nums({0, 255});
    const QRgb black = rgb(0, 0, 0);
    // The gradient box starts at x = 20 and is 60 wide, just as long as the line: the pixel at 23
    // is 3.5 / 60 = 0.058 of the way, so red is about 240. A bitmap repeats every 20 pixels from
    // the origin, so (25, 45) falls at (5, 5) of a tile, in its red quarter, and (35, 45) at (15,
    // 5), which is green.
    return {"drawn-painted-lines",
        {
            {"a line painted with a gradient",
                painted("lineGradientStyle", {text("linear"), redBlue, full, ends, box(20, 0, 60, 100)}),
                {{23, 50, rgb(241, 0, 15)}, {77, 50, rgb(10, 0, 245)}, {50, 40, rgb(126, 0, 130)}, {50, 30, kWhite}}},
            {"a radial gradient",
                painted("lineGradientStyle", {text("radial"), redBlue, full, ends, box(20, 20, 60, 60)}),
                {{50, 50, rgb(250, 0, 6)}, {22, 50, rgb(21, 0, 234)}}},
            {"a gradient without a line style",
                painted("lineGradientStyle", {text("linear"), redBlue, full, ends, box(20, 0, 60, 100)}, false),
                {{50, 50, kWhite}}},
            {"a gradient the player cannot use keeps the colour",
                painted("lineGradientStyle", {text("conic"), redBlue, full, ends, box(20, 0, 60, 100)}),
                {{50, 50, black}}},
            {"a line painted with a bitmap", painted("lineBitmapStyle", {var("bd")}),
                {{25, 45, rgb(255, 0, 0)}, {35, 45, rgb(0, 255, 0)}, {45, 55, rgb(0, 255, 0)}}},
            {"a line style after a gradient is plain again",
                [](Code& a, const std::string& c) {
                    // Runs the whole painted line first, then draws another lower down. The second
                    // must be plain green, and the first must keep its gradient although the style
                    // has changed since.
                    painted("lineGradientStyle", {text("linear"), nums({0xff0000, 0x0000ff}), nums({100, 100}),
                                                     nums({0, 255}), box(20, 0, 60, 100)})(a, c);
                    call(a, c, "lineStyle", {num(10), num(0x00aa00)});
                    call(a, c, "moveTo", {num(20), num(80)});
                    call(a, c, "lineTo", {num(80), num(80)});
                },
                {{50, 80, rgb(0, 170, 0)}, {23, 50, rgb(241, 0, 15)}}},
        }};
}

// Version 6 knows none of version 8's drawing, so its movie draws as if
// the later arguments and properties were not there.
PictureMovie version6Movie()
{
    const QRgb black = rgb(0, 0, 0), red = rgb(255, 0, 0);
    // The later arguments of lineStyle and beginGradientFill are still expected to work here:
    // caps, the fixed thickness, the spread and the focus. The properties filters, blendMode and
    // scrollRect are expected to do nothing. The blurred square keeps its sharp edge at x = 21,
    // and the upper square covers the lower one with its own cyan.
    return {"drawn-version-6",
        {
            {"caps are read as in version 8", across(styled(20, 0, "none")), {{15, 50, kWhite}, {25, 50, black}}},
            {"a line kept from scaling",
                [](Code& a, const std::string& c) {
                    setMember(a, var(c), "_xscale", num(300));
                    setMember(a, var(c), "_yscale", num(300));
                    call(a, c, "lineStyle", {num(4), num(0x008080), num(100), boolean(false), text("none")});
                    call(a, c, "moveTo", {num(7), num(17)});
                    call(a, c, "lineTo", {num(27), num(17)});
                },
                {{50, 51, rgb(0, 128, 128)}}},
            {"no filters", filtered(filter("BlurFilter", {num(10), num(10), num(1)})), {{40, 40, red}, {21, 40, red}}},
            {"no blend modes", blended(0xffff00, 0x00ffff, "multiply"), {{50, 50, rgb(0, 255, 255)}}},
            {"no scroll rectangles",
                [](Code& a, const std::string& c) {
                    // The same drawing as in the version 8 case. With the rectangle ignored
                    // nothing moves or is cut off, so red stays on the left and blue on the right.
                    filled(a, c, 0xff0000, 0, 0, 50, 100);
                    filled(a, c, 0x0000ff, 50, 0, 100, 100);
                    setMember(a, var(c), "scrollRect", rect(50, 0, 40, 80));
                },
                {{20, 40, red}, {60, 40, rgb(0, 0, 255)}}},
            {"a gradient takes a spread and a focus",
                gradient("radial", nums({0xff0000, 0x0000ff}), nums({100, 100}), nums({0, 255}), box(10, 10, 80, 80),
                    {text("pad"), text("RGB"), num(0.8)}),
                {{84, 50, rgb(172, 0, 83)}, {16, 50, rgb(23, 0, 232)}}},
            {"a field's colours", field([](Code& a) {
                 setMember(a, var("f"), "background", boolean(true));
                 setMember(a, var("f"), "backgroundColor", num(0x000080));
                 setMember(a, var("f"), "textColor", num(0xffff00));
                 setMember(a, var("f"), "text", text("Hello"));
             }),
                {{85, 45, rgb(0, 0, 128)}, {12, 12, rgb(255, 255, 0), 40, 14}}},
        },
        6};
}

// A bitmap `bm` of 80 x 80 (white, or `fill`) worked on by `work`, then shown in the cell at (10, 10).
std::function<void(Code&, const std::string&)> worked(std::function<void(Code&)> work, double fill = 0xffffffff)
{
    // A case's work changes `bm`, mostly from `src`, and the result is shown only afterwards. Both
    // are made anew for each case, so a case may also change `src`, as the scroll one does.
    return [work, fill](Code& a, const std::string& c) {
        set(a, "bm", bitmap({num(80), num(80), boolean(false), num(fill)}));
        // a source: red left half, blue right half
        set(a, "src", bitmap({num(80), num(80), boolean(false), num(0xffff0000)}));
        run(a, method(var("src"), "fillRect", {rect(40, 0, 40, 80), num(0xff0000ff)}));
        work(a);
        call(a, c, "attachBitmap", {var("bm"), num(1)});
        // Adds 10 to where the cell already stands, since a plain 10 would throw every cell onto
        // the first one. From here a bitmap pixel (x, y) is found at the cell's (x + 10, y + 10).
        setMember(a, var(c), "_x", op2(mem(var(c), "_x"), num(10), Add2));
        setMember(a, var(c), "_y", op2(mem(var(c), "_y"), num(10), Add2));
    };
}

// A yellow bitmap that draw() is asked to paint src onto with the given matrix.
std::function<void(Code&, const std::string&)> drawnWithMatrix(Expr matrix)
{
    // The yellow ground is unlike both halves of `src`, so a draw that did anything at all would
    // show at the spots on either side.
    return worked([matrix](Code& a) { call(a, "bm", "draw", {var("src"), matrix}); }, 0xffffff00);
}

PictureMovie bitmapOpsMovie()
{
    const QRgb red = rgb(255, 0, 0), blue = rgb(0, 0, 255), green = rgb(0, 255, 0);
    // One spot in each half of the bitmap, for the cases where draw must leave it as it was.
    const std::vector<Spot> untouchedYellow = {{30, 50, rgb(255, 255, 0)}, {70, 50, rgb(255, 255, 0)}};
    return {"drawn-bitmap-ops",
        {
            {"fillRect and setPixel32", worked([](Code& a) {
                 // The filled part, 10 to 40, is seen at 20 to 50 of the cell. The single pixel at
                 // (60, 60) is seen at (70, 70), and its neighbour at (71, 70) must stay white.
                 call(a, "bm", "fillRect", {rect(10, 10, 30, 30), num(0xff00ff00)});
                 call(a, "bm", "setPixel32", {num(60), num(60), num(0xffff0000)});
             }),
                {{30, 30, green}, {60, 60, kWhite}, {70, 70, red}, {71, 70, kWhite}}},
            {"colorTransform of a part",
                worked(
                    [](Code& a) {
                        // The rectangle covers the left 40 columns, where red is halved from 255
                        // to 127. The right half keeps the first colour, which shows that the
                        // change stops at the rectangle.
                        call(a, "bm", "colorTransform",
                            {rect(0, 0, 40, 80),
                                makeAt(geom(), "ColorTransform",
                                    {num(0.5), num(1), num(1), num(1), num(0), num(0), num(0), num(0)})});
                    },
                    0xffff8000),
                {{30, 50, rgb(127, 128, 0)}, {70, 50, rgb(255, 128, 0)}}},
            {"copyPixels with an offset", worked([](Code& a) {
                 // Columns 30 to 49 of `src` go to 5 to 24, which is 15 to 34 in the cell. The
                 // border between red and blue, at 40 in `src`, comes out at 25, so 18 is red and
                 // 30 is blue.
                 call(a, "bm", "copyPixels", {var("src"), rect(30, 0, 20, 80), point(5, 0)});
             }),
                {{18, 50, red}, {30, 50, blue}, {50, 50, kWhite}}},
            {"draw with a matrix and a colour transform", worked([](Code& a) {
                 // Halved and moved by 20, `src` covers 20 to 60 of the bitmap, or 30 to 70 of the
                 // cell. The green offset of 255 turns its red half yellow and its blue half cyan.
                 call(a, "bm", "draw",
                     {var("src"), makeAt(geom(), "Matrix", {num(0.5), num(0), num(0), num(0.5), num(20), num(20)}),
                         makeAt(geom(), "ColorTransform",
                             {num(1), num(1), num(1), num(1), num(0), num(255), num(0), num(0)})});
             }),
                {{15, 15, kWhite}, {35, 50, rgb(255, 255, 0)}, {60, 50, rgb(0, 255, 255)}, {80, 50, kWhite}}},
            {"threshold", worked([](Code& a) {
                 // The mask leaves only the red channel to be compared. The red half passes and
                 // becomes green. The blue half fails and is copied from `src`, because the last
                 // argument asks for that, and would otherwise stay white.
                 call(a, "bm", "threshold",
                     {var("src"), rect(0, 0, 80, 80), point(0, 0), text(">"), num(0x00800000), num(0xff00ff00),
                         num(0x00ff0000), boolean(true)});
             }),
                {{30, 50, green}, {70, 50, blue}}},
            {"floodFill", worked([](Code& a) {
                 // A black bar across the full height splits the bitmap. The fill starts to the
                 // right of it and must not get past it, so the left side stays white and the bar
                 // itself black.
                 call(a, "bm", "fillRect", {rect(20, 0, 5, 80), num(0xff000000)});
                 call(a, "bm", "floodFill", {num(50), num(50), num(0xffff00ff)});
             }),
                {{20, 50, kWhite}, {60, 50, rgb(255, 0, 255)}, {32, 50, rgb(0, 0, 0)}}},
            {"scroll", worked([](Code& a) {
                 // Moves the picture 20 right and 10 down, and the strips left behind keep their
                 // old pixels. The border between the colours goes from 40 to 60, or 70 in the
                 // cell. In the top ten rows it stays at 40, so (40, 15) is red.
                 call(a, "src", "scroll", {num(20), num(10)});
                 call(a, "bm", "copyPixels", {var("src"), rect(0, 0, 80, 80), point(0, 0)});
             }),
                {{20, 50, red}, {55, 50, red}, {75, 50, blue}, {75, 15, blue}, {40, 15, red}}},
            {"applyFilter with a blur", worked([](Code& a) {
                 // The border of the two colours lies at 50 in the cell, where the blur mixes
                 // them. The spots at 25 and 75 are too far from it to change.
                 call(a, "bm", "applyFilter",
                     {var("src"), rect(0, 0, 80, 80), point(0, 0),
                         makeAt(mem(var("flash"), "filters"), "BlurFilter", {num(8), num(8), num(1)})});
             }),
                {{25, 50, red}, {75, 50, blue}, {50, 50, rgb(112, 1, 144)}}},
            {"copyChannel red into blue", worked([](Code& a) {
                 // Channel 1 is red and 4 is blue. Where `src` is red the bitmap's blue becomes
                 // 255 and white stays white. Where it is blue its red is 0, so the bitmap loses
                 // its blue and turns yellow.
                 call(a, "bm", "copyChannel", {var("src"), rect(0, 0, 80, 80), point(0, 0), num(1), num(4)});
             }),
                {{30, 50, rgb(255, 255, 255)}, {70, 50, rgb(255, 255, 0)}}},
            {"merge at half", worked([](Code& a) {
                 // The multipliers count in 256ths, so 128 mixes both pictures evenly: white with
                 // red gives (255, 127, 127).
                 call(a, "bm", "merge",
                     {var("src"), rect(0, 0, 80, 80), point(0, 0), num(128), num(128), num(128), num(128)});
             }),
                {{30, 50, rgb(255, 127, 127)}, {70, 50, rgb(127, 127, 255)}}},
            {"draw in a blend mode",
                worked(
                    [](Code& a) {
                        // The matrix and the colour transform change nothing. They are there
                        // because the blend mode is the fourth argument. Multiplied by yellow, red
                        // stays red and blue becomes black.
                        call(a, "bm", "draw",
                            {var("src"), matrix(1, 0, 0, 1, 0, 0), makeAt(geom(), "ColorTransform", {}),
                                text("multiply")});
                    },
                    0xffffff00),
                {{30, 50, red}, {70, 50, rgb(0, 0, 0)}}},
            {"noise of a seed", worked([](Code& a) {
                 // The same seed must give the same pixels in every run, which is why exact
                 // colours can be expected. The 7 stands for red, green and blue together, 1 + 2 +
                 // 4.
                 call(a, "bm", "noise", {num(42), num(0), num(255), num(7), boolean(false)});
             }),
                {{10, 10, 0xff668fb9}, {40, 40, 0xff8427c2}, {70, 20, 0xffbbcc66}, {25, 65, 0xff2b5bef}}},
            {"perlin noise of a seed", worked([](Code& a) {
                 // Also fixed by its seed, with two octaves of size 40. The first spot is the
                 // bitmap's own corner, a point of the grid, where this kind of noise is zero and
                 // gives middle grey.
                 call(a, "bm", "perlinNoise",
                     {num(40), num(40), num(2), num(7), boolean(false), boolean(true), num(7), boolean(false), null()});
             }),
                {{10, 10, 0xff808080}, {40, 40, 0xff896279}, {70, 20, 0xff828970}, {25, 65, 0xff6e8ba8}}},
            {"pixelDissolve of a seed", worked([](Code& a) {
                 // Copies 3200 of the 6400 pixels, half of them, in an order the seed decides. Two
                 // of the spots have been reached and two are still white.
                 call(a, "bm", "pixelDissolve", {var("src"), rect(0, 0, 80, 80), point(0, 0), num(9), num(3200)});
             }),
                {{10, 10, red}, {40, 40, kWhite}, {70, 20, blue}, {25, 65, kWhite}}},
            {"paletteMap of red", worked([](Code& a) {
                 // every red level to green, the others kept
                 set(a, "reds", list({}));
                 // All 256 entries are needed, as the table is looked up by the red level. The red
                 // half, at level 255, becomes green. The blue half has red level 0, which also
                 // gives green, and keeps its blue, so it comes out cyan.
                 for (int i = 0; i < 256; ++i)
                     setMember(a, var("reds"), std::to_string(i), num(0xff00ff00));
                 call(a, "bm", "paletteMap", {var("src"), rect(0, 0, 80, 80), point(0, 0), var("reds")});
             }),
                {{30, 50, rgb(0, 255, 0)}, {70, 50, rgb(0, 255, 255)}}},
            {"draw given a null matrix draws nothing", drawnWithMatrix(null()), untouchedYellow},
            {"nor one given an undefined matrix", drawnWithMatrix(undef()), untouchedYellow},
            {"nor one given a number for a matrix", drawnWithMatrix(num(5)), untouchedYellow},
            {"draw given a null colour transform",
                worked(
                    [](Code& a) {
                        // Unlike a null matrix, which stops the drawing altogether, a null in the
                        // colour transform's place is passed over and `src` is drawn unchanged.
                        call(a, "bm", "draw", {var("src"), matrix(1, 0, 0, 1, 0, 0), null()});
                    },
                    0xffffff00),
                {{30, 50, red}, {70, 50, blue}}},
            {"draw given a plain object for a matrix",
                worked(
                    [](Code& a) {
                        // The object is no Matrix but has the same six members, and that is
                        // enough. At half size `src` covers 40 by 40, with its colours meeting at
                        // 20, or 30 in the cell.
                        call(a, "bm", "draw",
                            {var("src"), object({{"a", num(0.5)}, {"b", num(0)}, {"c", num(0)}, {"d", num(0.5)},
                                             {"tx", num(0)}, {"ty", num(0)}})});
                    },
                    0xffffff00),
                {{10, 20, red}, {30, 20, blue}, {60, 60, rgb(255, 255, 0)}}},
            {"a transparent bitmap over the stage",
                [](Code& a, const std::string& c) {
                    // The blue ground shows what the bitmap lets through. The second fillRect
                    // writes transparent pixels over the red ones instead of blending with them,
                    // so it cuts a hole from 30 on.
                    filled(a, c, 0x0000ff, 0, 0, 100, 100);
                    set(a, "bt", bitmap({num(60), num(60), boolean(true), num(0)}));
                    call(a, "bt", "fillRect", {rect(0, 0, 60, 60), num(0x80ff0000)});
                    call(a, "bt", "fillRect", {rect(30, 30, 30, 30), num(0x00000000)});
                    call(a, c, "attachBitmap", {var("bt"), num(1)});
                },
                {{15, 15, rgb(128, 0, 127)}, {45, 45, blue}, {80, 80, blue}}},
            {"draw leaves out the drawn clip's own filters", worked([](Code& a) {
                 // Made on _root because this code is not told the name of its cell. The depth of
                 // 100 keeps it clear of the cells, which take depths from 1 up by their index.
                 child(a, "_root", "source", 100, 0, 300);
                 filled(a, "source", 0xff0000, 10, 10, 50, 50);
                 setMember(a, var("source"), "filters",
                     list({makeAt(mem(var("flash"), "filters"), "DropShadowFilter",
                         {num(10), num(45), num(0), num(1), num(0), num(0), num(1), num(1)})}));
                 // The square is seen at 20 to 60 of the cell. Its shadow would reach about 67, so
                 // white at (65, 65) shows that the filter was left out. The clip is hidden only
                 // after the drawing is done.
                 call(a, "bm", "draw", {var("source")});
                 setMember(a, var("source"), "_visible", boolean(false));
             }),
                {{40, 40, red}, {65, 65, kWhite}, {85, 85, kWhite}}},
        }};
}

PictureMovie mixedMovie()
{
    const QRgb red = rgb(255, 0, 0), green = rgb(0, 255, 0), blue = rgb(0, 0, 255), black = rgb(0, 0, 0);
    return {"drawn-mixed",
        {
            {"a clip kept as a bitmap, turned",
                [](Code& a, const std::string& c) {
                    // Turned by 45 degrees, the square's corners point up, down and sideways, 35
                    // from the middle. So (50, 20) is red, and a bitmap kept from before the turn
                    // would leave it white.
                    child(a, c, "a", 1, 50, 50);
                    filled(a, "a", 0xff0000, -25, -25, 25, 25);
                    setMember(a, var("a"), "cacheAsBitmap", boolean(true));
                    setMember(a, var("a"), "_rotation", num(45));
                },
                {{50, 50, red}, {50, 20, red}, {20, 20, kWhite}}},
            {"a scroll rectangle and a mask together",
                [](Code& a, const std::string& c) {
                    // The rectangle moves the drawing 25 to the left, so red lies at 0 to 25 and
                    // blue at 25 to 50. The mask keeps the lower half of that and does not move
                    // with it.
                    child(a, c, "a", 1);
                    filled(a, "a", 0xff0000, 0, 0, 50, 100);
                    filled(a, "a", 0x0000ff, 50, 0, 100, 100);
                    setMember(a, var("a"), "scrollRect", rect(25, 0, 50, 100));
                    child(a, c, "m", 2);
                    filled(a, "m", 0, 0, 50, 100, 100);
                    call(a, "a", "setMask", {var("m")});
                },
                {{10, 75, red}, {40, 75, blue}, {10, 25, kWhite}, {60, 75, kWhite}}},
            {"a mask at no alpha still masks", maskedAfter("m", "_alpha", num(0)), {{20, 20, kWhite}, {50, 50, red}}},
            {"an opaque background fills the drawing's bounds",
                [](Code& a, const std::string& c) {
                    child(a, c, "a", 1);
                    // The line has an alpha of 0, so it is not seen, but it stretches the
                    // drawing's bounds from 10 to 90. The background must fill them, so the
                    // corners off the line turn green, and the red square is still drawn on top.
                    call(a, "a", "lineStyle", {num(0), num(0), num(0)});
                    call(a, "a", "moveTo", {num(10), num(10)});
                    call(a, "a", "lineTo", {num(90), num(90)});
                    // Called without arguments this ends the line style, so the red square gets no
                    // outline.
                    call(a, "a", "lineStyle");
                    filled(a, "a", 0xff0000, 40, 40, 60, 60);
                    setMember(a, var("a"), "opaqueBackground", num(0x00ff00));
                },
                {{50, 50, red}, {20, 80, green}, {80, 20, green}}},
            {"markup colours the text", field([](Code& a) {
                 // Switched on before htmlText is set, so the tags are read as markup and not
                 // shown as text.
                 setMember(a, var("f"), "html", boolean(true));
                 setMember(a, var("f"), "htmlText", text("<font color='#ff0000' size='20'>Hello</font>"));
             }),
                {{12, 12, red, 40, 20}, {80, 45, kWhite}}},
            {"a turned field of device text is not drawn, background and all",
                [](Code& a, const std::string& c) {
                    // The two spots tell two mistakes apart. Turned by 30 degrees, the background
                    // would cover (40, 45). Drawn without the turn, it would cover (85, 25) as
                    // well.
                    call(a, c, "createTextField", {text("f"), num(1), num(30), num(20), num(60), num(30)});
                    set(a, "f", mem(var(c), "f"));
                    setMember(a, var("f"), "background", boolean(true));
                    setMember(a, var("f"), "backgroundColor", num(0x0000ff));
                    setMember(a, var("f"), "_rotation", num(30));
                },
                {{40, 45, kWhite}, {85, 25, kWhite}}},
            {"a field sized to its text", field([](Code& a) {
                 // The field starts as 80 by 40 and shrinks to the two letters, so its background
                 // must be gone at the right and below. Green near the corner shows that the left
                 // edge stayed in place.
                 setMember(a, var("f"), "background", boolean(true));
                 setMember(a, var("f"), "backgroundColor", num(0x00ff00));
                 setMember(a, var("f"), "autoSize", text("left"));
                 setMember(a, var("f"), "text", text("Hi"));
             }),
                {{13, 15, green}, {80, 20, kWhite}, {50, 45, kWhite}}},
            {"a matrix set through transform",
                [](Code& a, const std::string& c) {
                    // The matrix replaces the clip's place and scale at once: 20 * 4 + 10 = 90
                    // across and 20 * 2 + 30 = 70 down, so the square covers 10 to 90 by 30 to 70.
                    child(a, c, "a", 1);
                    filled(a, "a", 0xff0000, 0, 0, 20, 20);
                    setMember(a, mem(var("a"), "transform"), "matrix", matrix(4, 0, 0, 2, 10, 30));
                },
                {{80, 60, red}, {50, 40, red}, {50, 80, kWhite}, {5, 50, kWhite}}},
            {"a mirrored clip",
                [](Code& a, const std::string& c) {
                    // A scale of -100 turns the drawing over about the clip's own x = 50, so 0 to
                    // 40 lands on 10 to 50. Up and down stay as they were, with red above blue.
                    child(a, c, "a", 1, 50, 0);
                    filled(a, "a", 0xff0000, 0, 10, 40, 50);
                    filled(a, "a", 0x0000ff, 0, 50, 40, 90);
                    setMember(a, var("a"), "_xscale", num(-100));
                },
                {{30, 30, red}, {30, 70, blue}, {70, 30, kWhite}}},
            {"a shadow's distance in a scaled clip",
                [](Code& a, const std::string& c) {
                    // Scaled by 2, the square covers 10 to 50. The shadow falls 10 stage pixels
                    // below it, down to 60. Had the distance grown with the clip, it would reach
                    // 70 and (30, 65) would be black.
                    child(a, c, "a", 1);
                    filled(a, "a", 0xff0000, 5, 5, 25, 25);
                    setMember(a, var("a"), "_xscale", num(200));
                    setMember(a, var("a"), "_yscale", num(200));
                    setMember(a, var("a"), "filters",
                        list({filter(
                            "DropShadowFilter", {num(10), num(90), num(0), num(1), num(0), num(0), num(1), num(1)})}));
                },
                {{30, 30, red}, {30, 55, black}, {30, 65, kWhite}}},
        }};
}

std::vector<PictureMovie> movies()
{
    return {lineMovie(), fillMovie(), gradientMovie(), maskMovie(), colourMovie(), effectMovie(), bitmapMovie(),
        textMovie(), paintedLineMovie(), version6Movie(), bitmapOpsMovie(), mixedMovie()};
}

swf::SwfBuilder build(const PictureMovie& movie)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(movie.version));
    // Rounds up, so a row that is partly used still gets its height: 22 cases give (22 + 3) / 4 =
    // 6 rows. The stage below is at least one row high even without cases.
    const int rows = (static_cast<int>(movie.cases.size()) + kColumns - 1) / kColumns;
    b.stage(kStage, kCell * std::max(rows, 1)).frameRate(12).setBackgroundColor(0xffffff);
    Code a;
    for (std::size_t i = 0; i < movie.cases.size(); ++i) {
        // The names c0, c1 and so on and the depths from 1 up are different for each case, so no
        // cell replaces another one's clip.
        const std::string clip = "c" + std::to_string(i);
        const QPoint corner = cellCorner(i);
        child(a, "_root", clip, static_cast<int>(i) + 1, corner.x(), corner.y());
        movie.cases[i].draw(a, clip);
    }
    // The code of all cases becomes one action block on the only frame. The stop at its end keeps
    // the movie there, so the cells are not built a second time.
    b.doAction(a.actions().stop()).showFrame();
    return b;
}

QImage play(const swf::SwfBuilder& b)
{
    auto parsed = rendertest::parse(b.bytes());
    // A movie that cannot be parsed gives a null image, which the test checks for before it reads
    // a pixel.
    if (!parsed)
        return {};
    flash::PlayerCore core(parsed);
    core.advanceFrame();
    core.advanceFrame();
    const QSize size = parsed->stageSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled first. White is also the stage colour,
    // and what the spots expect where nothing is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    core.render(p, QRectF(image.rect()));
    return image;
}

// The colour at the spot of the cell at `corner`, or within its rectangle
// the one nearest the expected.
QRgb seen(const QImage& img, QPoint corner, const Spot& s)
{
    const int cx = corner.x(), cy = corner.y();
    // Starts from the spot's own pixel, which is the answer when the spot has no size. Otherwise
    // the loops swap it for any closer one, so one good pixel in the area is enough. The whole
    // area must lie inside the image, as no bounds are checked here.
    QRgb best = img.pixel(cx + s.x, cy + s.y);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const QRgb c = img.pixel(cx + s.x + x, cy + s.y + y);
            if (channelDiff(c, s.rgb) < channelDiff(best, s.rgb))
                best = c;
        }
    return best;
}

void writeOut(const QString& folder, const PictureMovie& movie, const swf::SwfBuilder& b, const QImage& ours)
{
    QDir().mkpath(folder);
    const QString base = folder + QLatin1Char('/') + QString::fromStdString(movie.name);
    QFile swfFile(base + QStringLiteral(".swf"));
    const std::vector<std::uint8_t> bytes = b.bytes();
    if (swfFile.open(QIODevice::WriteOnly))
        swfFile.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    ours.save(base + QStringLiteral(".ours.png"));
    // Reads the second player's picture if the folder has one. Without it, the movie and our own
    // picture are still written, and the comparison below is left out.
    const QImage peer = QImage(base + QStringLiteral(".peer.png")).convertToFormat(QImage::Format_ARGB32);
    if (peer.isNull())
        return;
    // Four extra columns keep a grey gap between the two pictures.
    QImage both(ours.width() * 2 + 4, ours.height(), QImage::Format_ARGB32);
    both.fill(Qt::gray);
    QPainter p(&both);
    p.drawImage(0, 0, ours);
    p.drawImage(ours.width() + 4, 0, peer);
    // The painter has to be finished before the image it paints on is saved.
    p.end();
    both.save(base + QStringLiteral(".both.png"));
    for (std::size_t i = 0; i < movie.cases.size(); ++i) {
        const QPoint corner = cellCorner(i);
        for (const Spot& s : movie.cases[i].spots) {
            // The same pixel positions are read from both pictures, so the second one must have
            // been taken at the stage's own size.
            const QRgb o = seen(ours, corner, s), q = seen(peer, corner, s);
            // The mark at the end compares our colour with the second player's, not with the
            // expected one. A case kept against that player on purpose is therefore marked
            // although the test passes.
            std::printf("%s %zu %s (%d,%d): expected %s ours %s peer %s%s\n", movie.name.c_str(), i,
                movie.cases[i].what.c_str(), s.x, s.y, describe(s.rgb).c_str(), describe(o).c_str(),
                describe(q).c_str(), channelDiff(o, q) > movie.tolerance ? "  <-- differ" : "");
        }
    }
}

TEST(ScriptedPictures, DrawnCellsShowTheirColoursTable)
{
    // Empty when the variable is not set, and then nothing is written to disk.
    const QString out = qEnvironmentVariable("MANTARO_PICTURE_OUT");
    for (const PictureMovie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        const swf::SwfBuilder b = build(movie);
        const QImage img = play(b);
        ASSERT_FALSE(img.isNull());
        // Written before the spots are checked, so the pictures are there to look at when a check
        // fails.
        if (!out.isEmpty())
            writeOut(out, movie, b, img);
        for (std::size_t i = 0; i < movie.cases.size(); ++i) {
            const PictureCase& c = movie.cases[i];
            const QPoint corner = cellCorner(i);
            for (const Spot& s : c.spots) {
                const QRgb got = seen(img, corner, s);
                // A wrong spot does not end the test, so one run reports all the spots that are
                // off, with the case, the place and both colours.
                EXPECT_LE(channelDiff(got, s.rgb), movie.tolerance)
                    << c.what << " at (" << s.x << "," << s.y << "): expected " << describe(s.rgb) << ", got "
                    << describe(got);
            }
        }
    }
}

} // namespace
