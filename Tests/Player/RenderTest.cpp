// Pixel tests of the renderer: each case is a tiny movie and the colours
// expected at a few points of one of its frames.

#include "Tests/Player/RenderSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QThreadPool>

#include <cstring>
#include <functional>

using namespace rendertest;
using swf::Fill;
using swf::GradientStop;

namespace {

// Opaque 0xAARRGGBB values. Probes compare only red, green and blue, but the aliased tests compare
// whole pixels with ==, so the ff alpha has to stay.
constexpr QRgb kWhite = 0xffffffff, kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kBlack = 0xff000000;

// The movie each test starts from. Its stage is 100 x 100 px, and cases that give no output size
// probe in stage pixels. A build function may call stage() again, as the scale mode cases do to
// get 100 x 50.
class Builder : public swf::SwfBuilder {
public:
    Builder() : swf::SwfBuilder(8) { stage(100, 100); }
};

// Shape records of a rectangle from the origin, filled with fill style 1
// (one fill bit, no line bits), written by hand.
void rectangleRecords(swf::SwfWriter& o, std::int32_t w, std::int32_t h)
{
    // The first two fields say how many bits a style index takes in the records that follow. With
    // one fill bit the index can only be 0 or 1, and with no line bits no line index may be
    // written at all.
    o.bits(1, 4);
    o.bits(0, 4);
    o.bits(0b000101, 6); // style change: fill1 and move
    // The five-bit field gives the width of the two move deltas. The field order is fixed: the
    // move comes first, then the fill index, whatever order the flags suggest.
    o.bits(1, 5);        // move to (0, 0)
    o.sbits(0, 1);
    o.sbits(0, 1);
    o.bits(1, 1); // fill1 = 1
    // Writes one straight axis-aligned edge. The size field holds the bit count less two, so 14
    // means 16 bits, and a delta must fit a signed 16-bit number: at most 32767 twips, about 1638
    // px. As the edge is not general, one flag picks the axis and a single delta follows.
    auto edge = [&](bool vertical, std::int32_t d) {
        o.bits(0b11, 2); // edge, straight
        o.bits(14, 4);   // 16-bit deltas
        o.bit(false);    // not general
        o.bit(vertical);
        o.sbits(d, 16);
    };
    // Right, down, left, up: clockwise with y pointing down, so the inside lies on the right of
    // each edge, the side that fill1 paints. The deltas cancel out and the pen ends where it
    // began.
    edge(false, w);
    edge(true, h);
    edge(false, -w);
    edge(true, -h);
    // Six zero bits end the records. The flush then pads the last byte, so that whatever is
    // written next starts on a byte boundary.
    o.bits(0, 6); // end
    o.flushBits();
}

// DefineShape4 (14 bytes of header) with one linear gradient of the given
// spread (0 pad, 1 reflect, 2 repeat) and interpolation (0 normal, 1 linear RGB),
// red to blue unless other stops are given.
void gradientShape(Builder& b, std::uint16_t id, int spread, int interpolation, const swf::Matrix& m,
    std::uint8_t type = 0x10, const std::vector<GradientStop>& stops = {{0, 0xffff0000}, {255, 0xff0000ff}})
{
    // The mark ties this tag to the endTag call below, which must come after the last byte of the
    // body.
    const std::size_t mark = b.beginTag(83, true);
    auto& o = b.out();
    o.u16(id);
    // DefineShape4 stores two rectangles, one for the whole shape and one for its edges without
    // strokes. They are equal here because the shape has no lines. A flag byte and the number of
    // fill styles follow.
    o.rect(rectPx(0, 0, 100, 100));
    o.rect(rectPx(0, 0, 100, 100));
    o.u8(0);
    o.u8(1);
    o.u8(type);
    o.matrix(m);
    // One byte holds three values: the spread in the top two bits, the interpolation in the next
    // two and the stop count in the low four. Repeat, normal and two stops give 0x80 | 0 | 2 =
    // 0x82. More than 15 stops would spill into the interpolation bits.
    o.u8(static_cast<std::uint8_t>((spread << 6) | (interpolation << 4) | stops.size()));
    for (const GradientStop& s : stops) {
        o.u8(s.ratio);
        o.rgba(s.color);
    }
    // Only a focal gradient has this extra number after its stops. Writing it for another type
    // would shift the line count and the shape records that follow. At 0.9 the focal point lies
    // nine tenths of the way from the centre to the right edge.
    if (type == 0x13)
        o.fixed8(0.9);
    // The number of line styles. It has to be written even when it is zero, since the shape
    // records start right after it.
    o.u8(0);
    rectangleRecords(o, px(100), px(100));
    b.endTag(mark);
}

// Defines a filled rectangle, red and 50 px wide only by default: callers pass other bounds and
// colours. It uses DefineShape3, whose colours carry alpha, which the blend mode cases need for
// fills such as 0x80000000.
void redSquare(Builder& b, std::uint16_t id = 1, swf::Rect r = rectPx(0, 0, 50, 50), std::uint32_t c = 0xffff0000)
{
    b.defineShape(id, swf::Shape::rectangle(r, Fill::solid(c)), 3);
}

// Encodes a picture in memory. Quality 95 keeps a flat JPEG colour close to the original, though
// not exact, so probes of JPEG pictures allow a larger tolerance. PNG is lossless whatever the
// number.
QByteArray encode(const QImage& img, const char* format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 95);
    return out;
}

std::vector<std::uint8_t> toBytes(const QByteArray& a)
{
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

// Splits a JPEG into its tables (quantisation and Huffman segments) and the
// rest, as DefineBits and JPEGTables store them.
void splitJpeg(const QByteArray& jpeg, std::vector<std::uint8_t>& tables, std::vector<std::uint8_t>& image)
{
    // Both parts get their own start-of-image marker, which is why the walk begins at offset 2,
    // just past the marker of the source.
    tables = {0xff, 0xd8};
    image = {0xff, 0xd8};
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        const auto marker = static_cast<std::uint8_t>(jpeg[i + 1]);
        // The length is big-endian and counts its own two bytes but not the two of the marker, so
        // a segment takes 2 + len bytes. A length field of 0x0043 is 67, and the step to the next
        // segment is 69.
        const int len = (static_cast<std::uint8_t>(jpeg[i + 2]) << 8) | static_cast<std::uint8_t>(jpeg[i + 3]);
        auto& to = (marker == 0xdb || marker == 0xc4) ? tables : image;
        // Compressed scan data has no length of its own, so the walk must stop here or it would
        // read picture data as segment headers. The end-of-image marker of the source comes along
        // with this copy, so only the tables need one added below.
        if (marker == 0xda) { // start of scan: the rest is image data
            image.insert(image.end(), jpeg.begin() + i, jpeg.end());
            break;
        }
        to.insert(to.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + len);
        i += 2 + len;
    }
    // Closes the tables as a complete stream. Joined with the image part, this puts an
    // end-of-image and a start-of-image in the middle, one of the layouts that
    // EveryJpegLayoutDecodesAtItsSize feeds to the decoder.
    tables.push_back(0xff);
    tables.push_back(0xd9);
}

// A 1x1 GIF of one colour, written by hand (Qt reads GIF but does not write it).
std::vector<std::uint8_t> tinyGif(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Only the first palette entry takes the arguments, and the single pixel uses that entry, so
    // the picture decodes to exactly the colour asked for.
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, r, g, b, 0, 0, 0, // header, 2-colour table
        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0,                                            // image descriptor
        2, 2, 0x44, 0x01, 0,                                                        // LZW data: one pixel of colour 0
        0x3b};
}

// A 40-px red square in a sprite with a grid 10 px in from each side: blue
// corners at the top left and bottom right, a green square in the middle.
void nineSliceSprite(Builder& b, const swf::Matrix& placed)
{
    // The red square comes first and covers the whole 40 px. The smaller squares are markers whose
    // places after scaling show how each slice was stretched.
    redSquare(b, 1, rectPx(0, 0, 40, 40));
    redSquare(b, 2, rectPx(0, 0, 10, 10), 0xff0000ff);
    redSquare(b, 3, rectPx(30, 30, 40, 40), 0xff0000ff);
    redSquare(b, 4, rectPx(15, 15, 25, 25), 0xff00ff00);
    swf::Timeline inner;
    // Each id also serves as the depth, so the blue and green markers draw over the red square.
    for (std::uint16_t id = 1; id <= 4; ++id)
        inner.placeObject2(swf::Place::of(id, id));
    inner.showFrame();
    b.defineSprite(5, inner);
    // The grid names sprite 5 by its id and is written after the sprite's definition.
    const std::size_t mark = b.beginTag(78); // DefineScalingGrid
    b.out().u16(5);
    // The grid is in the sprite's own coordinates. At twice the size the sprite is 80 px, the
    // corners stay 10 px, and the middle 20 px become 60, three times as wide. The green square at
    // 15..25 therefore shows at 10 + 5 * 3 = 25 to 10 + 15 * 3 = 55.
    b.out().rect(rectPx(10, 10, 30, 30));
    b.endTag(mark);
    b.placeObject2(swf::Place::of(5, 1, placed)).showFrame();
}

std::vector<std::uint8_t> filterBytes(std::initializer_list<std::uint8_t> b)
{
    return b;
}

// One row of the table. The rows are aggregate-initialised, so the order of the fields matters,
// and the last three may be left out. The frame counts from zero: 1 shows what the second
// showFrame ends. The name serves both as failure message and as part of the test's name.
struct Case {
    const char* name;
    std::function<void(Builder&)> build;
    std::vector<Probe> probes;
    int frame = 0;
    QSize size = {};
    flash::RenderOptions options = {};
};

// Builds the table anew on each call. A row's position is its test index, so inserting a row
// renumbers those after it. The build functions outlive this call, and so they capture the locals
// they use by value; a reference would dangle.
std::vector<Case> cases()
{
    std::vector<Case> t;

    // --- background, solid fills, shape versions
    t.push_back({"background colour", [](Builder& b) { b.setBackgroundColor(0x00ff00).showFrame(); },
        {{5, 5, kGreen}, {95, 95, kGreen}}});
    t.push_back({"solid rectangle, DefineShape 1",
        [](Builder& b) {
            b.defineShape(1, swf::Shape::rectangle(rectPx(10, 10, 50, 50), Fill::solid(0xffff0000)), 1);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{20, 20, kRed}, {49, 49, kRed}, {60, 60, kWhite}, {5, 5, kWhite}}});
    t.push_back({"DefineShape3 fill alpha blends over the background",
        [](Builder& b) {
            // Alpha 0x80 is 128 of 255, so 127 parts of the white stage remain: red and green
            // become 127, and blue stays 255.
            b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::solid(0x800000ff)), 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, qRgb(127, 127, 255)}}});
    t.push_back({"fill0 and fill1 on a shared edge fill both sides",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            s.fills = {Fill::solid(0xffff0000), Fill::solid(0xff0000ff)};
            // left square clockwise with fill1 = red; the middle edge also carries blue on its left
            s.path.fill1(1).moveTo(px(0), px(0)).lineTo(px(50), px(0));
            // This edge runs downwards, which puts red (fill1) on its right, the west side, and
            // blue (fill0) on its left. Fill indices start at 1, and 0 stands for no fill.
            s.path.fill0(2).lineTo(px(50), px(100));
            s.path.fill0(0).lineTo(px(0), px(100)).lineTo(px(0), px(0));
            // The right square draws only three edges of its own. The fourth is the middle edge
            // above, so blue closes only if the renderer also collects edges from fill0.
            s.path.fill1(2)
                .fill0(0)
                .moveTo(px(50), px(0))
                .lineTo(px(100), px(0))
                .lineTo(px(100), px(100))
                .lineTo(px(50), px(100));
            b.defineShape(1, s, 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{25, 50, kRed}, {75, 50, kBlue}}});
    t.push_back({"a contour inside another of the same fill is a hole",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            s.fills = {Fill::solid(0xffff0000)};
            s.path.fill1(1).rectangle(rectPx(10, 10, 90, 90));
            // The inner contour goes down first, so its right-hand side, where fill1 lies, is the
            // ring and not the middle. Filling the inside of both contours would paint the centre
            // red.
            s.path.moveTo(px(30), px(30))
                .lineTo(px(30), px(70))
                .lineTo(px(70), px(70))
                .lineTo(px(70), px(30))
                .lineTo(px(30), px(30));
            b.defineShape(1, s, 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{20, 50, kRed}, {50, 50, kWhite}, {80, 50, kRed}}});
    t.push_back({"curved edges",
        [](Builder& b) {
            // A quadratic curve reaches only half way to its control point: the upper one peaks at
            // y = (50 + 2 * 0 + 50) / 4 = 25. So (50, 35) is inside and (50, 20) outside, while
            // straight lines through the control point would cover both.
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            s.fills = {Fill::solid(0xff0000ff)};
            // a lens: two curves between (10,50) and (90,50)
            s.path.fill1(1)
                .moveTo(px(10), px(50))
                .curveTo(px(50), px(0), px(90), px(50))
                .curveTo(px(50), px(100), px(10), px(50));
            b.defineShape(1, s, 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kBlue}, {50, 35, kBlue}, {50, 20, kWhite}, {15, 30, kWhite}}});
    t.push_back({"new style arrays inside a DefineShape2",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            s.fills = {Fill::solid(0xffff0000)};
            s.path.fill1(1).rectangle(rectPx(0, 0, 50, 100));
            // New style arrays replace the old ones, so index 1 means green from here on, while
            // the rectangle drawn before keeps red.
            s.path.newStyles({Fill::solid(0xff00ff00)}, {}).fill1(1).rectangle(rectPx(50, 0, 100, 100));
            b.defineShape(1, s, 2);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{25, 50, kRed}, {75, 50, kGreen}}});

    // --- gradients
    t.push_back({"linear gradient runs from its first colour to its last",
        [](Builder& b) {
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear({{0, 0xff000000}, {255, 0xffffffff}}, gradientAcross(0, 100, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{1, 50, kBlack, 12}, {50, 50, qRgb(128, 128, 128), 12}, {98, 50, kWhite, 12}}});
    t.push_back({"radial gradient: centre colour in the middle, edge colour outside",
        [](Builder& b) {
            // The circle has a radius of 30 px around (50, 50). The corner probes lie about 67 px
            // from the centre, well past the last stop, and show the padded end colour.
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::radial({{0, 0xffff0000}, {255, 0xff0000ff}}, gradientAcross(20, 80, 20, 80))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kRed, 12}, {2, 2, kBlue}, {97, 97, kBlue}}});
    t.push_back({"focal gradient starts at its focal point",
        [](Builder& b) {
            // With a radius of 50 px the focal point is at x = 50 + 0.9 * 50 = 95, next to the red
            // probe. From there to the left edge are 95 px, and the pixel at x = 6 is about 89 px
            // along: 94% of the way to blue.
            gradientShape(b, 1, 0, 0, gradientAcross(0, 100, 0, 100), 0x13);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{94, 50, kRed, 40}, {6, 50, qRgb(0x0f, 0, 0xf0), 40}}});
    t.push_back({"pad spread keeps the end colour past the gradient",
        [](Builder& b) {
            gradientShape(b, 1, 0, 0, gradientAcross(0, 20, 0, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{1, 50, kRed, 30}, {30, 50, kBlue}, {95, 50, kBlue}}});
    t.push_back({"repeat spread starts again after the gradient",
        [](Builder& b) {
            // The gradient is 20 px wide, so its second run covers 20..40. The probes at 21 and 39
            // lie close to the start and the end of that run. Under reflect, in the next case, the
            // same two points swap colours.
            gradientShape(b, 1, 2, 0, gradientAcross(0, 20, 0, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{21, 50, kRed, 40}, {39, 50, kBlue, 40}}});
    t.push_back({"reflect spread mirrors the gradient",
        [](Builder& b) {
            gradientShape(b, 1, 1, 0, gradientAcross(0, 20, 0, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{21, 50, kBlue, 40}, {39, 50, kRed, 40}}});
    t.push_back({"linear-RGB interpolation is lighter in the middle",
        [](Builder& b) {
            // Half red and half blue in linear light come back to sRGB as 188 each. Blending the
            // stored levels directly would give 128, far outside the tolerance.
            gradientShape(b, 1, 0, 1, gradientAcross(0, 100, 0, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, qRgb(188, 0, 188), 12}}});

    // A pixel blends the two steps of the gradient's 256 nearest its centre:
    // ten pixels a step, steps 129 (red) and 130 (blue) meet at x = 50, and
    // at pixel 48 the blend is 35% blue, in sRGB levels or in linear light.
    for (const auto& [name, interpolation, blend] :
        {std::tuple{"a hard edge blends over one step", 0, qRgb(166, 0, 89)},
            std::tuple{"a hard edge blends over one step in linear light", 1, qRgb(211, 0, 160)}}) {
        t.push_back({name,
            [interpolation = interpolation](Builder& b) {
                // The gradient is 2560 px wide, ten pixels for each of its 256 steps, so step 129
                // covers 40..50 and step 130 covers 50..60. The centre of pixel 48 lies 3.5 px
                // past the middle of step 129, hence 35% blue: 255 * 0.65 = 166 red and 255 * 0.35
                // = 89 blue.
                gradientShape(b, 1, 0, interpolation, gradientAcross(-1250, 1310, 0, 100), 0x10,
                    {{0, 0xffff0000}, {128, 0xffff0000}, {128, 0xff0000ff}, {255, 0xff0000ff}});
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            },
            {{44, 50, kRed, 3}, {48, 50, blend, 3}, {56, 50, kBlue, 3}}});
    }
    // The last step covers 0..10 and the next run starts at 10. Both probes sit half a pixel from
    // that turn, where a blend across it would mix red and blue almost evenly; a tolerance of 3
    // rules that out.
    t.push_back({"a repeat starts on its first step, not blended with the last",
        [](Builder& b) {
            // ten pixels a step, the repeat turning at x = 10
            gradientShape(b, 1, 2, 0, gradientAcross(-2550, 10, 0, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{9, 50, kBlue, 3}, {10, 50, kRed, 3}}});

    t.push_back({"stops of equal ratio make a hard edge, the first of them before it",
        [](Builder& b) {
            // Black rises to full red at ratio 128, just past the middle. The pixel at x = 47 has
            // a ratio of about 121, and 121 / 128 of 255 is close to the 240 expected. Six pixels
            // on, the colour is already pure blue.
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear({{0, 0xff000000}, {128, 0xffff0000}, {128, 0xff0000ff}, {255, 0xff0000ff}},
                        gradientAcross(0, 100, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{47, 50, qRgb(240, 0, 0), 12}, {53, 50, kBlue, 4}, {90, 50, kBlue, 4}}});
    t.push_back({"equal ratios at both ends: the first colour at the start, the first of the last ones past the end",
        [](Builder& b) {
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear({{0, 0xff00ff00}, {0, 0xff000000}, {255, 0xffffffff}, {255, 0xff0000ff}},
                        gradientAcross(20, 80, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{5, 50, kGreen, 4}, {50, 50, qRgb(128, 128, 128), 12}, {95, 50, kWhite, 4}}});
    // At x = 55 the ratio is about 141. Measured from the stop at 64 that is (141 - 64) / (255 -
    // 64), roughly 41% of the way, which gives 104 of blue and leaves 151 of green.
    t.push_back({"a stop whose ratio goes back is skipped over",
        [](Builder& b) {
            // red up to the middle, then green 64 (passed over) and blue 255
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear({{0, 0xffff0000}, {128, 0xffff0000}, {64, 0xff00ff00}, {255, 0xff0000ff}},
                        gradientAcross(0, 100, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        // past the middle the blend runs from green (at 64) to blue (at 255)
        {{25, 50, kRed, 4}, {55, 50, qRgb(0, 151, 104), 12}, {97, 50, kBlue, 12}}});
    // The gradient is 4096 px wide, sixteen for each step. Step 22 covers -310 + 22 * 16 = 42 to
    // 58, so the probes at 34, 50 and 66 fall in the middle of steps 21, 22 and 23, where a
    // neighbour's colour hardly mixes in.
    t.push_back({"each of several stops of one ratio shows for one step of the gradient",
        [](Builder& b) {
            // sixteen pixels a step, step 22 in the middle: red up to step 21 (the pair 0-20, then
            // 20-20), green for step 22, then blue; seen at the middles of the steps
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear(
                        {{0, 0xffff0000}, {20, 0xffff0000}, {20, 0xff00ff00}, {20, 0xff0000ff}, {255, 0xff0000ff}},
                        gradientAcross(-310, 3786, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{34, 50, kRed, 12}, {50, 50, kGreen, 12}, {66, 50, kBlue, 12}}});
    // Blending first gives (128, 128, 0) at half alpha, and over white (191, 191, 127). If the
    // stops were premultiplied before blending, the clear green would add nothing and the middle
    // would come out as (255, 127, 127).
    t.push_back({"gradient colours blend before their alpha applies",
        [](Builder& b) {
            // opaque red to clear green: the middle is half green, half covering
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100),
                    Fill::linear({{0, 0xffff0000}, {255, 0x0000ff00}}, gradientAcross(0, 100, 0, 100))),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, qRgb(191, 191, 127), 12}}});

    // --- strokes: a vertical line one pixel wide, its shape scaled 10 times across and 4 times down
    for (const auto& [name, noH, noV, halfWidth] :
        {std::tuple{"a scaled stroke widens with its shape", false, false, 5},
            std::tuple{"a stroke that ignores horizontal scaling widens with the vertical scale", true, false, 2},
            std::tuple{"a stroke that ignores vertical scaling widens with the horizontal scale", false, true, 5},
            std::tuple{"a stroke that ignores both keeps its width", true, true, 0}}) {
        // The name, the two flags and half the expected width vary from row to row. A line one
        // pixel wide grows to 10 px with the horizontal scale, to 4 px with the vertical one
        // alone, and stays at 1 px when it ignores both.
        t.push_back({name,
            [noH = noH, noV = noV](Builder& b) {
                swf::Shape s;
                s.bounds = rectPx(0, 0, 2, 10);
                swf::LineStyle line(20, 0xff000000);
                line.startCap = line.endCap = 1; // none
                line.noHScale = noH;
                line.noVScale = noV;
                s.lines = {line};
                // The extra twip puts the line at 21 twips, or 1.05 px, which the scale and the
                // move take to 40 + 10.5 = 50.5, the centre of pixel column 50. The unscaled
                // stroke then covers that one column.
                s.path.line(1).moveTo(px(1) + 1, 0).lineTo(px(1) + 1, px(10));
                // The flags that ignore scaling belong to the second kind of line style, which
                // only DefineShape4 can store.
                b.defineShape(1, s, 4);
                swf::Matrix m = scaleTranslate(10, 4, px(40), px(30));
                b.placeObject2(swf::Place::of(1, 1, m)).showFrame();
            },
            // the line runs down x = 50.5
            {{50, 50, kBlack, 40}, {50 - halfWidth - 2, 50, kWhite, 40}, {50 + halfWidth + 2, 50, kWhite, 40},
                {50 - std::max(0, halfWidth - 1), 50, kBlack, 40}}});
    }

    // --- bitmaps
    // a fill of a bitmap that was never defined leaves what lies below it
    for (const std::uint8_t kind : {std::uint8_t{0x40}, std::uint8_t{0x41}, std::uint8_t{0x43}}) {
        t.push_back({kind == 0x40   ? "fill of a missing bitmap, repeating"
                     : kind == 0x41 ? "fill of a missing bitmap, clipped"
                                    : "fill of a missing bitmap, hard edges",
            [kind](Builder& b) {
                // On a green stage a missing bitmap drawn as white, black or any other colour
                // would show, and the probes allow no difference at all.
                b.setBackgroundColor(0x00ff00);
                b.defineShape(1,
                    swf::Shape::rectangle(
                        rectPx(0, 0, 50, 50), Fill::bitmap(0xffff, scaleTranslate(20, 20, 0, 0), kind)),
                    3);
                b.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(px(20), px(20)))).showFrame();
            },
            {{25, 25, kGreen, 0}, {60, 60, kGreen, 0}}});
    }
    t.push_back({"lossless bitmap fill, clipped",
        [](Builder& b) {
            b.defineBitsLossless(5, swf::LosslessImage::solid(10, 10, 0xff00ff00));
            // A bitmap fill's matrix maps bitmap pixels to twips, so a scale of 20 draws one
            // bitmap pixel on one stage pixel, and 200 draws it ten pixels wide. The fill cases
            // after this one size their pictures in the same way.
            b.defineShape(
                1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), Fill::bitmap(5, scaleTranslate(20, 20, 0, 0), 0x41)), 3);
            b.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(px(20), px(20)))).showFrame();
        },
        {{25, 25, kGreen}, {15, 15, kWhite}, {35, 35, kWhite}}});
    t.push_back({"clipped bitmap fill repeats its edge pixels outside the bitmap",
        [](Builder& b) {
            b.defineBitsLossless(5, swf::LosslessImage::paletted(2, 2, {0xffff0000, 0xff0000ff}));
            // The shape is much larger than the bitmap, which fills only the middle 20 px.
            // Everything around it has to come from the nearest edge pixel: red to the left of 40
            // and blue to the right of 60.
            b.defineShape(1,
                swf::Shape::rectangle(
                    rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(200, 200, px(40), px(40)), 0x43)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        // the bitmap covers 40..60 px: red column, blue column
        {{45, 50, kRed}, {55, 50, kBlue}, {5, 50, kRed}, {95, 50, kBlue}, {5, 5, kRed}, {95, 95, kBlue}}});
    t.push_back({"repeating bitmap fill tiles",
        [](Builder& b) {
            b.defineBitsLossless(5, swf::LosslessImage::paletted(4, 4, {0xffff0000, 0xff0000ff}));
            // At a scale of 100 each of the four columns is 5 px wide, so a tile is 20 px. Two
            // columns of each colour make one stripe. The probe at x = 35 is 15 px into the second
            // tile and hits blue.
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(100, 100, 0, 0), 0x42)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        // stripes 10 px wide (red, blue), repeating every 20 px
        {{5, 5, kRed}, {15, 5, kBlue}, {25, 5, kRed}, {35, 90, kBlue}}});
    t.push_back({"DefineBitsLossless2 alpha is premultiplied",
        [](Builder& b) {
            b.defineBitsLossless(5, swf::LosslessImage::solid(4, 4, 0x80ff0000), true);
            // Half-transparent red over white keeps red at 255 and leaves 127 of the white in
            // green and blue. Applying the alpha twice or not at all would miss those values.
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(500, 500, 0, 0), 0x41)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, qRgb(255, 127, 127)}}});
    t.push_back({"DefineBitsLossless palette with alpha",
        [](Builder& b) {
            b.defineBitsLossless(5, swf::LosslessImage::paletted(2, 2, {0xff00ff00, 0x00000000}), true);
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(1000, 1000, 0, 0), 0x43)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{25, 50, kGreen}, {75, 50, kWhite}}});
    t.push_back({"DefineBitsLossless 15-bit pixels",
        [](Builder& b) {
            // format 4, 1x1, one pixel 0x7c00 (red) padded to 4 bytes
            const std::vector<std::uint8_t> raw = {0x7c, 0x00, 0, 0};
            // Only the pixel rows are compressed. The id, the format and the size that follow
            // below stay plain, since a reader needs them before it can unpack the rest.
            const auto packed = swf::zlibCompress(raw);
            const std::size_t mark = b.beginTag(20, true);
            b.out().u16(5);
            b.out().u8(4);
            b.out().u16(1);
            b.out().u16(1);
            b.out().bytes(packed);
            b.endTag(mark);
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(2000, 2000, 0, 0), 0x41)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kRed}}});
    t.push_back({"DefineBitsJPEG2 with a JPEG",
        [](Builder& b) {
            QImage img(16, 16, QImage::Format_RGB32);
            img.fill(QColor(0, 0, 255));
            b.defineBitsJPEG2(5, toBytes(encode(img, "JPG")));
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 80, 80), Fill::bitmap(5, scaleTranslate(100, 100, 0, 0), 0x41)), 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{40, 40, kBlue, 16}, {90, 90, kWhite}}});
    t.push_back({"DefineBitsJPEG2 with a PNG",
        [](Builder& b) {
            QImage img(8, 8, QImage::Format_ARGB32);
            img.fill(QColor(0, 255, 0));
            b.defineBitsJPEG2(5, toBytes(encode(img, "PNG")));
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 80, 80), Fill::bitmap(5, scaleTranslate(200, 200, 0, 0), 0x41)), 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{40, 40, kGreen}}});
    t.push_back({"DefineBitsJPEG2 with a translucent PNG premultiplies rounding down",
        [](Builder& b) {
            // 174 at alpha 63 is 42.98 premultiplied: 42, then 192 of the white behind
            QImage img(8, 8, QImage::Format_ARGB32);
            // With a tolerance of 0 the probe tells the two roundings apart: 42 + 192 gives the
            // expected 234, while rounding 42.98 up to 43 would give 235.
            img.fill(QColor(174, 49, 255, 63));
            b.defineBitsJPEG2(5, toBytes(encode(img, "PNG")));
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 80, 80), Fill::bitmap(5, scaleTranslate(200, 200, 0, 0), 0x41)), 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{40, 40, qRgb(234, 204, 255), 0}}});
    t.push_back({"DefineBitsJPEG2 with a GIF",
        [](Builder& b) {
            b.defineBitsJPEG2(5, tinyGif(255, 0, 0));
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(2000, 2000, 0, 0), 0x41)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kRed}}});
    t.push_back({"DefineBitsJPEG3 applies its alpha plane",
        [](Builder& b) {
            QImage img(2, 1, QImage::Format_RGB32);
            img.fill(QColor(0, 0, 0));
            // One byte for each pixel, in row order and apart from the JPEG, which cannot store
            // alpha: the left pixel is opaque and the right one clear. The fill is not smoothed,
            // so the halves stay separate when each is stretched to 50 px.
            const std::vector<std::uint8_t> alpha = {255, 0};
            b.defineBitsJPEG3(5, toBytes(encode(img, "JPG")), alpha);
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(1000, 2000, 0, 0), 0x43)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{25, 50, kBlack, 16}, {75, 50, kWhite, 16}}});
    t.push_back({"DefineBitsJPEG4 with alpha and deblocking",
        [](Builder& b) {
            QImage img(2, 1, QImage::Format_RGB32);
            img.fill(QColor(0, 0, 255));
            const QByteArray jpeg = encode(img, "JPG");
            const std::vector<std::uint8_t> alpha = {0, 255};
            const std::size_t mark = b.beginTag(90, true);
            b.out().u16(5);
            // The size of the JPEG tells a reader where the picture ends and the compressed alpha
            // begins, so it must match the bytes written below exactly. The deblocking value sits
            // between the two and is not counted.
            b.out().u32(static_cast<std::uint32_t>(jpeg.size()));
            b.out().u16(0x0100);
            b.out().bytes(toBytes(jpeg));
            b.out().bytes(swf::zlibCompress(alpha));
            b.endTag(mark);
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(1000, 2000, 0, 0), 0x43)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{25, 50, kWhite, 16}, {75, 50, kBlue, 24}}});
    t.push_back({"DefineBits with shared JPEGTables",
        [](Builder& b) {
            QImage img(16, 16, QImage::Format_RGB32);
            img.fill(QColor(255, 0, 0));
            std::vector<std::uint8_t> tables, image;
            splitJpeg(encode(img, "JPG"), tables, image);
            // The image part alone cannot be decoded, as its quantisation and Huffman tables are
            // only in this tag. The movie therefore sets the tables before it defines the bitmap
            // that needs them.
            b.jpegTables(tables);
            b.defineBits(5, image);
            b.defineShape(1,
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::bitmap(5, scaleTranslate(125, 125, 0, 0), 0x41)),
                3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kRed, 16}}});

    // --- lines
    t.push_back({"line width and colour",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            // Half of the width falls on either side of y = 50, so the stroke covers 45..55. Even
            // a cap of 5 px would start no further left than x = 5, which leaves the probe at x =
            // 2 white.
            s.lines = {swf::LineStyle(px(10), 0xff0000ff)};
            s.path.line(1).moveTo(px(10), px(50)).lineTo(px(90), px(50));
            b.defineShape(1, s, 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kBlue}, {50, 46, kBlue}, {50, 40, kWhite}, {2, 50, kWhite}}});
    t.push_back({"hairline is one pixel wide at any scale",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            s.lines = {swf::LineStyle(0, 0xff000000)};
            // The extra ten twips put the line at 50.5 px, the middle of pixel row 50. On a whole
            // pixel boundary a one-pixel line would spread over two rows at half strength.
            s.path.line(1).moveTo(px(0), px(50) + 10).lineTo(px(100), px(50) + 10);
            b.defineShape(1, s, 3);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kBlack, 60}, {50, 47, kWhite}, {50, 53, kWhite}}});
    t.push_back({"LINESTYLE2 square caps extend the line, none caps do not",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            swf::LineStyle square(px(10), 0xffff0000), flat(px(10), 0xff0000ff);
            // Cap style 2 is square and 1 is none. A square cap adds half the width, 5 px, so the
            // first line starts at 15 and covers x = 17, while the flat one starts at its end
            // point, 20.
            square.startCap = square.endCap = 2;
            flat.startCap = flat.endCap = 1;
            s.lines = {square, flat};
            s.path.line(1).moveTo(px(20), px(30)).lineTo(px(80), px(30));
            s.path.line(2).moveTo(px(20), px(70)).lineTo(px(80), px(70));
            b.defineShape(1, s, 4);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{17, 30, kRed}, {17, 70, kWhite}, {50, 70, kBlue}}});
    t.push_back({"gradient stroke",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            swf::LineStyle l(px(10), 0);
            l.fill = Fill::linear({{0, 0xffff0000}, {255, 0xff0000ff}}, gradientAcross(0, 100, 0, 100));
            s.lines = {l};
            s.path.line(1).moveTo(px(5), px(50)).lineTo(px(95), px(50));
            b.defineShape(1, s, 4);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{8, 50, kRed, 30}, {92, 50, kBlue, 30}, {50, 30, kWhite}}});
    t.push_back({"a turned gradient stroke shows the gradient all along it, and only there",
        [](Builder& b) {
            swf::Shape s;
            s.bounds = rectPx(0, 0, 100, 100);
            swf::LineStyle line(px(16), 0xff000000);
            // The gradient runs across the stage and not along the stroke, so the grey at a point
            // depends only on its x: at 50 it is half of 255. The probes at (20, 20) and (80, 80)
            // lie inside the stroke's bounding box but about 42 px from the line, and must stay
            // white.
            line.fill = Fill::linear({{0, 0xff000000}, {255, 0xffffffff}}, gradientAcross(0, 100, 0, 100));
            s.lines = {line};
            // turned, so its box holds much that it does not cover
            s.path.line(1).moveTo(px(10), px(90)).lineTo(px(90), px(10));
            b.defineShape(1, s, 4);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{15, 85, qRgb(38, 38, 38), 12}, {50, 50, qRgb(128, 128, 128), 12}, {85, 15, qRgb(217, 217, 217), 12},
            {20, 20, kWhite}, {80, 80, kWhite}}});

    // --- placement
    t.push_back({"PlaceObject matrix scales and moves",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 10, 10));
            b.placeObject2(swf::Place::of(1, 1, scaleTranslate(3, 3, px(40), px(40)))).showFrame();
        },
        {{45, 45, kRed}, {68, 68, kRed}, {72, 72, kWhite}, {38, 38, kWhite}}});
    t.push_back({"PlaceObject (version 1) with a colour transform",
        [](Builder& b) {
            redSquare(b);
            swf::Cxform c;
            // A channel is multiplied first and added to afterwards. Red drops to 0 and blue gains
            // 255, so the red square shows as pure blue.
            c.rMult = 0;
            c.bAdd = 255;
            b.placeObject(1, 1, {}, c).showFrame();
        },
        {{10, 10, kBlue}}});
    t.push_back({"colour transform alpha",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            swf::Place p = swf::Place::of(1, 1);
            swf::Cxform c;
            // Multipliers count in 256ths, so 128 halves the alpha and lets half of the white
            // stage through the red.
            c.aMult = 128;
            p.cxform = c;
            b.placeObject2(p).showFrame();
        },
        {{50, 50, qRgb(255, 127, 127)}}});
    t.push_back({"a later frame moves the object",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 10, 10));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
            // The move names only a depth and a matrix; the character already at that depth stays.
            // The square leaves its old place, so its first corner must be white again.
            b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(px(50), px(50)))).showFrame();
        },
        {{5, 5, kWhite}, {55, 55, kRed}}, 1});
    t.push_back({"RemoveObject2 clears the depth",
        [](Builder& b) {
            redSquare(b);
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
            b.removeObject2(1).showFrame();
        },
        {{10, 10, kWhite}}, 1});
    t.push_back({"RemoveObject (version 1) clears the depth",
        [](Builder& b) {
            redSquare(b);
            b.placeObject(1, 1).showFrame();
            b.removeObject(1, 1).showFrame();
        },
        {{10, 10, kWhite}}, 1});
    t.push_back({"higher depths draw over lower ones",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 60, 60));
            redSquare(b, 2, rectPx(40, 40, 100, 100), 0xff0000ff);
            // The higher depth is placed first, so a renderer that drew in the order of the tags
            // would put red over blue at (50, 50).
            b.placeObject2(swf::Place::of(2, 2)).placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kBlue}, {20, 20, kRed}, {80, 80, kBlue}}});
    t.push_back({"clip depth masks the depths up to it",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 50, 100), 0xff000000);
            redSquare(b, 2, rectPx(0, 0, 100, 100));
            swf::Place mask = swf::Place::of(1, 1);
            // The mask clips the depths above its own up to this one. Its black fill is not drawn;
            // only its outline counts. The second copy of the red square, at depth 3, is beyond
            // the range and shows at x = 75.
            mask.clipDepth = 2;
            b.placeObject2(mask)
                .placeObject2(swf::Place::of(2, 2))
                .placeObject2(swf::Place::of(2, 3, swf::Matrix::translate(0, px(90))));
            b.showFrame();
        },
        {{25, 50, kRed}, {75, 50, kWhite}, {75, 95, kRed}}});
    t.push_back({"PlaceObject3 can place an object hidden",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            redSquare(b, 2, rectPx(0, 0, 50, 100), 0xff0000ff);
            b.placeObject2(swf::Place::of(1, 1));
            const std::size_t mark = b.beginTag(70);
            // The two flag bytes announce which optional fields follow, and a reader takes them in
            // a fixed order. Depth and character come first, both 2 here, then the matrix and the
            // visibility.
            b.out().u8(0x06); // character, matrix
            b.out().u8(0x20); // visibility
            b.out().u16(2);
            b.out().u16(2);
            b.out().matrix(swf::Matrix{});
            b.out().u8(0); // hidden
            b.out().rgba(0);
            b.endTag(mark);
            b.showFrame();
        },
        {{25, 50, kRed}}});
    t.push_back({"a mask ends at its clip depth even under a later mask",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 50, 100), 0xff000000); // left half
            redSquare(b, 2, rectPx(0, 0, 100, 50), 0xff000000); // top half
            redSquare(b, 3, rectPx(0, 0, 100, 100));
            swf::Place left = swf::Place::of(1, 1);
            left.clipDepth = 3;
            swf::Place top = swf::Place::of(2, 2);
            // This mask starts after the left one but lasts longer, so the two do not end in the
            // reverse order of their start. A plain stack that removed the most recent mask at
            // depth 3 would drop the wrong one, and (75, 25) would stay white.
            top.clipDepth = 10;
            b.placeObject2(left).placeObject2(top).placeObject2(swf::Place::of(3, 5));
            b.showFrame();
        },
        // depth 5 is under the top mask only
        {{75, 25, kRed}, {25, 75, kWhite}, {75, 75, kWhite}}});
    // the stage keeps the first background colour the movie sets
    t.push_back({"a background colour in a later frame is ignored",
        [](Builder& b) {
            b.setBackgroundColor(0xff0000).showFrame();
            b.setBackgroundColor(0x0000ff).showFrame();
        },
        {{50, 50, kRed}}, 1});
    t.push_back({"a second background colour in the first frame is ignored",
        [](Builder& b) {
            b.setBackgroundColor(0xff0000).setBackgroundColor(0x00ff00).showFrame();
            b.showFrame();
        },
        {{50, 50, kRed}}, 1});
    t.push_back({"the first background colour may come in a later frame",
        [](Builder& b) {
            b.showFrame();
            b.setBackgroundColor(0x0000ff).showFrame();
            // By now blue has been set, so this red comes too late although it stands in the very
            // frame that is probed.
            b.setBackgroundColor(0xff0000).showFrame();
        },
        {{50, 50, kBlue}}, 2});

    // --- sprites
    t.push_back({"sprite draws its children under its matrix",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 10, 10));
            swf::Timeline inner;
            inner.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(px(10), 0))).showFrame();
            b.defineSprite(2, inner);
            b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(px(50), px(50)))).showFrame();
        },
        {{65, 55, kRed}, {55, 55, kWhite}}});
    t.push_back({"sprites play their own timeline",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            redSquare(b, 2, rectPx(0, 0, 100, 100), 0xff0000ff);
            swf::Timeline inner;
            inner.placeObject2(swf::Place::of(1, 1)).showFrame();
            inner.removeObject2(1).placeObject2(swf::Place::of(2, 1)).showFrame();
            b.defineSprite(3, inner);
            // The main timeline does nothing in its second frame. Blue can show there only if the
            // sprite has moved on to its own second frame, in which red is removed and blue takes
            // over the depth.
            b.placeObject2(swf::Place::of(3, 1)).showFrame();
            b.showFrame();
        },
        {{50, 50, kBlue}}, 1});
    t.push_back({"a sprite's colour transform reaches its children",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            swf::Timeline inner;
            inner.placeObject2(swf::Place::of(1, 1)).showFrame();
            b.defineSprite(2, inner);
            swf::Place p = swf::Place::of(2, 1);
            swf::Cxform c;
            c.rMult = 0;
            c.gAdd = 255;
            p.cxform = c;
            b.placeObject2(p).showFrame();
        },
        {{50, 50, kGreen}}});

    // --- morphs
    auto morph = [](Builder& b, std::uint16_t ratio) {
        swf::Shape a = swf::Shape::rectangle(rectPx(0, 0, 20, 20), Fill::solid(0xffff0000));
        swf::Shape z = swf::Shape::rectangle(rectPx(80, 80, 100, 100), Fill::solid(0xff0000ff));
        b.defineMorphShape(1, a, z);
        swf::Place p = swf::Place::of(1, 1);
        // The ratio runs from 0 for the start shape to 65535 for the end shape. At 32768 the 20 px
        // square has gone half of its 80 px and covers 40..60, in an even mix of red and blue.
        p.ratio = ratio;
        b.placeObject2(p).showFrame();
    };
    t.push_back({"morph at ratio 0 is the start shape", [morph](Builder& b) { morph(b, 0); },
        {{10, 10, kRed}, {90, 90, kWhite}}});
    t.push_back({"morph at the last ratio is the end shape", [morph](Builder& b) { morph(b, 65535); },
        {{10, 10, kWhite}, {90, 90, kBlue}}});
    t.push_back({"morph half way", [morph](Builder& b) { morph(b, 32768); },
        {{50, 50, qRgb(127, 0, 128), 12}, {10, 10, kWhite}, {90, 90, kWhite}}});
    t.push_back({"morph colours step in 65536ths of the way, rounding down",
        [](Builder& b) {
            b.defineMorphShape(1, swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::solid(0xffff0000)),
                swf::Shape::rectangle(rectPx(0, 0, 100, 100), Fill::solid(0xff0000ff)));
            swf::Place p = swf::Place::of(1, 1);
            // 21845 / 65536 is just short of a third, so blue is 84.9987 and rounds down to 84.
            // Dividing by 65535 would give exactly a third and 85, which the tolerance of 0
            // rejects.
            p.ratio = 21845; // a third of the way
            b.placeObject2(p).showFrame();
        },
        {{50, 50, qRgb(170, 0, 84), 0}}});

    // --- text
    auto squareGlyph = [](std::uint16_t code) {
        // A glyph that fills its whole em of 1024 units. It stands on the baseline at y = 0 and
        // reaches up to -1024, so at a text height of 20 px it is a 20 px square, easy to probe.
        swf::Glyph g;
        g.code = code;
        g.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
        g.advance = 1024;
        return g;
    };
    t.push_back({"DefineText draws glyphs at their advances in the run colour",
        [squareGlyph](Builder& b) {
            b.defineFont(1, {squareGlyph('A')});
            swf::TextRun run;
            run.fontId = 1;
            run.height = px(20);
            run.color = 0xff0000ff;
            run.x = 0;
            run.y = px(20);
            // Each entry is a glyph index and an advance. Advances of twice the glyph's width
            // leave a gap of 20 px. With the placement at (10, 10) the squares cover 10..30 and
            // 50..70 across and 10..30 down.
            run.glyphs = {{0, px(40)}, {0, px(40)}};
            b.defineText(2, rectPx(0, 0, 100, 30), {}, {run});
            b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(px(10), px(10)))).showFrame();
        },
        {{20, 20, kBlue}, {40, 20, kWhite}, {60, 20, kBlue}, {20, 40, kWhite}}});
    t.push_back({"DefineFont3 outlines are at twenty times the scale",
        [](Builder& b) {
            swf::Glyph g;
            g.code = 'A';
            // DefineFont3 divides the em into 20480 units, twenty times the 1024 of the older
            // fonts. If the scale were missed, the glyph would be 400 px high and cover the two
            // probes that expect white.
            g.outline.fill1(1).rectangle(swf::Rect{0, 20480, -20480, 0});
            b.defineFont2(1, "Box", {g}, 3);
            swf::TextRun run;
            run.fontId = 1;
            run.height = px(20);
            run.color = 0xffff0000;
            run.x = 0;
            run.y = px(30);
            run.glyphs = {{0, px(20)}};
            b.defineText(2, rectPx(0, 0, 100, 40), {}, {run}, true);
            b.placeObject2(swf::Place::of(2, 1)).showFrame();
        },
        {{10, 20, kRed}, {10, 35, kWhite}, {25, 20, kWhite}}});
    t.push_back({"edit text with an embedded font, right aligned, with border and background",
        [squareGlyph](Builder& b) {
            b.setBackgroundColor(0x00ff00);
            b.defineFont2(1, "Box", {squareGlyph('x')});
            swf::EditText e;
            e.bounds = rectPx(0, 0, 100, 40);
            e.fontId = 1;
            e.fontHeight = px(20);
            e.color = 0xffff0000;
            e.layout = true;
            e.align = 1;
            e.initialText = "x";
            // The border flag also brings a white background, so a point inside the field without
            // text is white although the stage is green. Right alignment puts the one glyph near x
            // = 98, with the probe at 90 inside it.
            e.extraFlags = 0x0800 | 0x0100 | 0x0008; // border, outlines, read-only
            b.defineEditText(2, e);
            b.placeObject2(swf::Place::of(2, 1)).showFrame();
        },
        {{90, 12, kRed}, {50, 12, kWhite}, {50, 60, kGreen}}});

    // A 10-pixel field at (10, 10), in the device font or in embedded outlines.
    auto borderedField = [](std::uint16_t fontFlags) {
        // Returns a build function rather than running one, so that the same field can go into
        // several rows. The flags are copied into it because it runs long after this call has
        // returned.
        return [fontFlags](Builder& b) {
            b.setBackgroundColor(0x00ff00);
            swf::EditText e;
            e.bounds = rectPx(0, 0, 10, 10);
            e.extraFlags = static_cast<std::uint16_t>(0x0800 | 0x0008 | fontFlags); // border, read-only
            b.defineEditText(2, e);
            b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(px(10), px(10)))).showFrame();
        };
    };
    // The field is 10 px wide, but its border takes pixels 10 and 20, eleven columns counting both
    // ends, with white on 11..19 between them. The tolerance of 0 means that no smoothing may
    // show. The corner at (20, 20) is added apart, since the cases differ in it.
    const std::vector<Probe> borderPixels = {{10, 15, kBlack, 0}, {20, 15, kBlack, 0}, {15, 10, kBlack, 0},
        {15, 20, kBlack, 0}, {9, 15, kGreen, 0}, {21, 15, kGreen, 0}, {11, 15, kWhite, 0}, {19, 15, kWhite, 0},
        {10, 10, kBlack, 0}, {20, 10, kBlack, 0}, {10, 20, kBlack, 0}, {19, 20, kBlack, 0}};
    // The smoothed corner keeps 0x5f = 95 of the stage's 255 green, so the black lines cover about
    // 63% of that pixel. Without smoothing it stays fully green.
    std::vector<Probe> smoothedCorner = borderPixels, noCorner = borderPixels;
    // the lines' smoothed ends cover most of their shared corner, which lies outside the background
    smoothedCorner.push_back({20, 20, 0xff005f00, 2});
    noCorner.push_back({20, 20, kGreen, 0});
    t.push_back({"an edit text border is one pixel on the pixels of the field's edges, its bottom right corner out",
        borderedField(0), noCorner});
    t.push_back({"a border drawn with embedded outlines covers most of its bottom right corner", borderedField(0x0100),
        smoothedCorner});
    // The same embedded outlines as in the row above, but without antialiasing. The line ends then
    // no longer reach into the corner pixel, so the probes of the device font case apply.
    flash::RenderOptions lowQuality;
    lowQuality.antialias = false;
    t.push_back({"in low quality an edit text border leaves its bottom right corner out", borderedField(0x0100),
        noCorner, 0, {}, lowQuality});
    // A field's box keeps its size wherever it sits: its corner goes to the
    // pixel it lies in (a half pixel to the lower one), its size rounds apart.
    t.push_back({"a field's border and background snap its corner and round its size apart",
        [](Builder& b) {
            b.setBackgroundColor(0x00ff00);
            swf::EditText e;
            e.bounds = rectPx(0, 0, 10, 10);
            e.extraFlags = 0x0800 | 0x0008; // border, read-only
            b.defineEditText(2, e);
            // at 20.5 px: from pixel 20 to 30
            b.placeObject2(swf::Place::of(2, 1, swf::Matrix::translate(410, px(10))));
            // 13.3 px wide at 40.4 px: from 40 to 53, though its right edge lies at 53.7
            b.placeObject2(swf::Place::of(2, 2, scaleTranslate(1.33, 1.0, 808, px(10)))).showFrame();
        },
        {{19, 15, kGreen, 0}, {20, 15, kBlack, 0}, {21, 15, kWhite, 0}, {30, 15, kBlack, 0}, {31, 15, kGreen, 0},
            {40, 15, kBlack, 0}, {52, 15, kWhite, 0}, {53, 15, kBlack, 0}, {54, 15, kGreen, 0}}});
    // (A field of the device font so turned is not drawn: its text cannot turn.)
    t.push_back({"a rotated edit text border turns with its field in embedded fonts",
        [](Builder& b) {
            b.setBackgroundColor(0x00ff00);
            swf::EditText e;
            e.bounds = rectPx(0, 0, 20, 20);
            e.extraFlags = 0x0800 | 0x0100 | 0x0008; // border, outlines, read-only
            b.defineEditText(2, e);
            swf::Matrix m;
            // Sine and cosine of 45 degrees, so the field turns without changing size. Its corner
            // (20, 0) goes to about (64, 34), (0, 20) to (36, 34) and (20, 20) to (50, 48).
            m.scaleX = m.scaleY = fixed(0.7071);
            m.rotateSkew0 = fixed(0.7071);
            m.rotateSkew1 = fixed(-0.7071);
            m.translateX = px(50);
            m.translateY = px(20);
            b.placeObject2(swf::Place::of(2, 1, m)).showFrame();
        },
        // a diamond from (50, 20) down to (50, 48): white inside, the corners of its box untouched
        {{50, 34, kWhite, 0}, {38, 22, kGreen, 0}, {62, 46, kGreen, 0}}});
    t.push_back({"HTML edit text in embedded fonts: paragraph alignment, colours and faces by name",
        [squareGlyph](Builder& b) {
            b.defineFont2(1, "Box", {squareGlyph('x')});
            // This font has only 'y' and the first has only 'x', so each letter can be drawn only
            // if its run ends up with the right font.
            b.defineFont2(3, "Other", {squareGlyph('y')});
            swf::EditText e;
            e.bounds = rectPx(0, 0, 100, 100);
            e.fontId = 1;
            e.fontHeight = px(20);
            e.color = 0xffff0000;
            // The face "other" must find the font named "Other", so names match without regard to
            // case. "Missing" has no embedded font, and its letter leaves a gap instead of falling
            // back to the field's font.
            e.initialText = "<p align=\"right\"><font color=\"#0000ff\">x</font></p><p>x<font face=\"other\""
                            " color=\"#00ff00\">y</font><font face=\"Missing\">x</font>x</p>";
            e.extraFlags = 0x0200 | 0x0100 | 0x0020; // html, outlines, multiline
            b.defineEditText(2, e);
            b.placeObject2(swf::Place::of(2, 1)).showFrame();
        },
        // line one: baseline 18 px, the glyph right aligned at 78..98; line two 20 px lower, from
        // x = 2, glyphs 22 px apart (a font without layout): red, the other face in green, a
        // half-em gap where no font is embedded, red again
        {{88, 10, kBlue}, {10, 10, kWhite}, {12, 30, kRed}, {32, 30, kGreen}, {52, 30, kWhite}, {72, 30, kRed},
            {88, 30, kWhite}}});
    t.push_back({"edit text margins and leading",
        [squareGlyph](Builder& b) {
            b.defineFont2(1, "Box", {squareGlyph('x')});
            swf::EditText e;
            e.bounds = rectPx(0, 0, 100, 100);
            e.fontId = 1;
            e.fontHeight = px(10);
            e.color = 0xff0000ff;
            e.layout = true;
            e.leftMargin = px(40);
            // Leading adds to the height of the line: 10 px of text and 20 px of leading put the
            // second baseline 30 px below the first. The carriage return in the text starts that
            // line.
            e.leading = px(20);
            e.initialText = "x\rx";
            e.extraFlags = 0x0020 | 0x0100; // multiline, outlines
            b.defineEditText(2, e);
            b.placeObject2(swf::Place::of(2, 1)).showFrame();
        },
        // first line: glyph 42..52 px wide, 2..10 px down (baseline 10); the second 30 px lower
        {{47, 6, kBlue}, {20, 6, kWhite}, {47, 20, kWhite}, {47, 36, kBlue}}});

    // --- buttons
    t.push_back({"button shows its up state",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            redSquare(b, 2, rectPx(0, 0, 100, 100), 0xff0000ff);
            // The first number of a record is a set of states: 0x01 is up, and 0x0e joins over,
            // down and hit test. The blue square has the higher depth, so it would hide the red
            // one if records of other states were drawn too.
            b.defineButton2(3, {{0x01, 1, 1, {}, {}}, {0x0e, 2, 2, {}, {}}});
            b.placeObject2(swf::Place::of(3, 1)).showFrame();
        },
        {{50, 50, kRed}}});

    // --- nine-slice scaling
    t.push_back({"scaling grid keeps the corners' size and stretches the middle",
        [](Builder& b) { nineSliceSprite(b, scaleTranslate(2, 2, 0, 0)); },
        // shown 80 px: corners 0..10 and 70..80, the middle 10..70 three times as wide
        {{5, 5, kBlue}, {15, 5, kRed}, {65, 75, kRed}, {75, 75, kBlue}, {85, 85, kWhite}, {20, 20, kRed},
            {30, 30, kGreen}, {50, 50, kGreen}, {60, 60, kRed}}});
    // With a scale of -2 and a move of 100 the sprite covers 20..100 mirrored. Its left blue
    // corner ends up at 90..100, still 10 px wide, and the right one at 20..30.
    t.push_back({"scaling grid under a flip", [](Builder& b) { nineSliceSprite(b, scaleTranslate(-2, 2, px(100), 0)); },
        {{95, 5, kBlue}, {85, 5, kRed}, {25, 75, kBlue}, {35, 75, kRed}, {15, 40, kWhite}}});
    t.push_back({"scaling grid is left out under rotation",
        [](Builder& b) {
            swf::Matrix m = scaleTranslate(0, 0, px(80), 0);
            // With both scales at zero, x comes from 80 - 2y and y from 2x. The 10 px corner lands
            // on 60..80 across and 0..20 down: it doubles in size, which a scaling grid in effect
            // would prevent.
            m.rotateSkew0 = fixed(2); // a quarter turn at twice the size
            m.rotateSkew1 = fixed(-2);
            nineSliceSprite(b, m);
        },
        // the top-left corner turns to the top right and grows to 20 px
        {{75, 5, kBlue}, {65, 15, kBlue}, {55, 5, kRed}}});

    // --- blend modes and filters
    t.push_back({"multiply blend mode",
        [](Builder& b) {
            b.setBackgroundColor(0x00ffff);
            redSquare(b, 1, rectPx(0, 0, 50, 100), 0xffffff00);
            swf::Place p = swf::Place::of(1, 1);
            // Multiplying yellow (255, 255, 0) by the cyan stage (0, 255, 255) leaves only the
            // channel that both have, green. Beside the object the stage keeps its colour.
            p.blendMode = 3;
            b.placeObject3(p).showFrame();
        },
        {{25, 50, kGreen}, {75, 50, 0xff00ffff}}});
    t.push_back({"subtract blend mode takes the object's colour from what lies below",
        [](Builder& b) {
            b.setBackgroundColor(0xc0c0c0);
            redSquare(b, 1, rectPx(0, 0, 50, 100), 0xff404080);
            swf::Place p = swf::Place::of(1, 1);
            // Each channel is the stage minus the object: 0xc0 - 0x40 = 0x80 for red and green,
            // and 0xc0 - 0x80 = 0x40 for blue.
            p.blendMode = 9;
            b.placeObject3(p).showFrame();
        },
        {{25, 50, qRgb(0x80, 0x80, 0x40), 2}, {75, 50, qRgb(0xc0, 0xc0, 0xc0), 0}}});
    t.push_back({"invert blend mode inverts what lies below, half as much at half alpha",
        [](Builder& b) {
            b.setBackgroundColor(0x20c0ff);
            redSquare(b, 1, rectPx(0, 0, 50, 50), 0xff00ff00);
            redSquare(b, 2, rectPx(0, 50, 50, 100), 0x8000ff00);
            for (std::uint16_t id = 1; id <= 2; ++id) {
                swf::Place p = swf::Place::of(id, id);
                // The object's own green plays no part in the result, only its alpha does. At full
                // alpha 0x20 becomes 255 - 0x20 = 0xdf. At half alpha the result is the mean of
                // the two, 0x80, and the other channels meet at the same grey.
                p.blendMode = 10;
                b.placeObject3(p);
            }
            b.showFrame();
        },
        {{25, 25, qRgb(0xdf, 0x3f, 0x00), 2}, {25, 75, qRgb(0x80, 0x80, 0x80), 3},
            {75, 50, qRgb(0x20, 0xc0, 0xff), 0}}});
    t.push_back({"erase blend mode cuts through a layer",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            redSquare(b, 2, rectPx(0, 0, 50, 100), 0xff000000);
            swf::Timeline inner;
            inner.placeObject2(swf::Place::of(1, 1));
            swf::Place cut = swf::Place::of(2, 2);
            cut.blendMode = 12;
            inner.placeObject3(cut).showFrame();
            b.defineSprite(3, inner);
            swf::Place layer = swf::Place::of(3, 1);
            // Gives the sprite a picture of its own, so the erasing object removes the red square
            // inside it and not the stage. The white at (25, 50) is the stage seen through the
            // hole.
            layer.blendMode = 2;
            b.placeObject3(layer).showFrame();
        },
        {{25, 50, kWhite}, {75, 50, kRed}}});
    t.push_back({"alpha blend mode keeps a layer as far as it covers, and all of it beside",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            redSquare(b, 2, rectPx(0, 0, 50, 100), 0x80000000);
            swf::Timeline inner;
            inner.placeObject2(swf::Place::of(1, 1));
            swf::Place cut = swf::Place::of(2, 2);
            // Scales the layer's alpha by the alpha of this object: at 0x80 half of the red
            // remains over white. The probe at x = 51, just past the object's edge, makes sure
            // that the uncovered part is not taken as alpha 0.
            cut.blendMode = 11;
            inner.placeObject3(cut).showFrame();
            b.defineSprite(3, inner);
            swf::Place layer = swf::Place::of(3, 1);
            layer.blendMode = 2;
            b.placeObject3(layer).showFrame();
        },
        {{25, 50, qRgb(255, 127, 127), 2}, {51, 50, kRed}, {75, 50, kRed}}});
    t.push_back({"blur filter softens an edge",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 50, 100), 0xff000000);
            swf::Place p = swf::Place::of(1, 1);
            // blur 10 x 10, one pass
            p.filters = filterBytes({1, 1, 0, 0, 0x0a, 0, 0, 0, 0x0a, 0, 0x08});
            b.placeObject3(p).showFrame();
        },
        {{20, 50, kBlack}, {50, 50, qRgb(128, 128, 128), 40}, {80, 50, kWhite}}});
    t.push_back({"a blur of five pixels spreads two pixels each way",
        [](Builder& b) {
            redSquare(b, 1, rectPx(20, 0, 80, 100), 0xff000000);
            swf::Place p = swf::Place::of(1, 1);
            // Each pixel averages five, two on either side. The object starts at x = 20, so pixel
            // 19 sees 17..21, two of them black, and keeps 3 / 5 of the white: 153. Pixel 17 sees
            // only white and pixel 22 only black.
            p.filters = filterBytes({1, 1, 0, 0, 5, 0, 0, 0, 5, 0, 0x08});
            b.placeObject3(p).showFrame();
        },
        {{17, 50, kWhite, 2}, {19, 50, qRgb(153, 153, 153), 12}, {22, 50, kBlack, 2}}});
    t.push_back({"drop shadow falls beside the object",
        [](Builder& b) {
            // A distance of 20 at 45 degrees moves the shadow about 14 px right and down, to
            // 14..64. So (60, 60) shows only the shadow, (25, 25) shows the object on top of it,
            // and (90, 90) is beyond both.
            redSquare(b, 1, rectPx(0, 0, 50, 50));
            swf::Place p = swf::Place::of(1, 1);
            // blue shadow, no blur, angle 0.785 rad, distance 20, strength 1, composite source, 1 pass
            p.filters =
                filterBytes({1, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0xf6, 0xc8, 0, 0, 0, 0, 20, 0, 0, 1, 0x21});
            b.placeObject3(p).showFrame();
        },
        {{25, 25, kRed}, {60, 60, kBlue}, {90, 90, kWhite}}});
    t.push_back({"colour matrix filter swaps red and blue",
        [](Builder& b) {
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            swf::Place p = swf::Place::of(1, 1);
            std::vector<std::uint8_t> f = {1, 6};
            // Four rows of five, one row for each output channel: the weights of red, green, blue
            // and alpha, then a constant. The first row takes red from blue, the third takes blue
            // from red, and green and alpha keep themselves.
            const float m[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
            for (float v : m) {
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                for (int k = 0; k < 4; ++k)
                    f.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
            }
            p.filters = f;
            b.placeObject3(p).showFrame();
        },
        {{50, 50, kBlue}}});

    // --- compressed movies and scale modes
    t.push_back({"compressed movie",
        [](Builder& b) {
            b.compressed();
            redSquare(b, 1, rectPx(0, 0, 100, 100));
            b.placeObject2(swf::Place::of(1, 1)).showFrame();
        },
        {{50, 50, kRed}}});
    // Its stage is twice as wide as it is high and red covers all of it, so blue can show only
    // where the scale mode leaves part of a square output uncovered.
    auto wide = [](Builder& b) {
        b.stage(100, 50).setBackgroundColor(0x0000ff);
        redSquare(b, 1, rectPx(0, 0, 100, 50));
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
    };
    // In a 100 x 100 output, show-all keeps the stage at 25..75 with bars above and below.
    // No-border doubles it and cuts off the sides, and exact-fit doubles only its height.
    flash::RenderOptions noBorder, exactFit, noScale;
    noBorder.scaleMode = flash::ScaleMode::NoBorder;
    exactFit.scaleMode = flash::ScaleMode::ExactFit;
    noScale.scaleMode = flash::ScaleMode::NoScale;
    t.push_back({"show-all letterboxes in the background colour", wide,
        {{50, 10, kBlue}, {50, 50, kRed}, {50, 90, kBlue}}, 0, QSize(100, 100)});
    t.push_back({"no-border fills and crops", wide, {{50, 2, kRed}, {2, 50, kRed}, {50, 97, kRed}}, 0, QSize(100, 100),
        noBorder});
    t.push_back({"exact-fit stretches", wide, {{2, 2, kRed}, {97, 97, kRed}}, 0, QSize(100, 100), exactFit});
    // The output is twice the stage in both directions, but the stage stays at its own size:
    // centred, it covers 50..150 across and 25..75 down. Scaling it up would turn all three probes
    // red.
    t.push_back({"no-scale centres at 1:1", wide, {{2, 50, kBlue}, {50, 50, kRed}, {50, 20, kBlue}}, 0, QSize(200, 100),
        noScale});
    // The name is legal, since override is a keyword only after the declarator of a member
    // function. The case shows that the given colour also replaces the movie's own blue in the
    // letterbox bars.
    flash::RenderOptions override;
    override.backgroundOverride = 0x00ff00;
    t.push_back({"background override", wide, {{50, 10, kGreen}}, 0, QSize(100, 100), override});
    return t;
}

// The parameter is a row's index in cases(), not the row itself, so each test is registered with a
// plain number.
class RenderCases : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RenderCases, PixelsMatch)
{
    // The table is built at the first test and kept for the whole run, so the reference taken from
    // it stays valid.
    static const std::vector<Case> all = cases();
    const Case& c = all[GetParam()];
    Builder b;
    c.build(b);
    // A movie that the builder could not write is reported here under its case name. One that does
    // not parse gives an empty picture, which expectProbes reports before it reads a pixel.
    ASSERT_TRUE(b.ok()) << c.name;
    const QImage img = render(b, c.frame, c.size, c.options);
    expectProbes(img, c.probes, c.name);
}

// The range leaves out its end, so the indices run from 0 to the last row. The table is built once
// more for its size, and again for each name made below.
INSTANTIATE_TEST_SUITE_P(Features, RenderCases, ::testing::Range<std::size_t>(0, cases().size()),
    [](const ::testing::TestParamInfo<std::size_t>& param) {
        std::string n = cases()[param.param].name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        // A test name may hold only letters, digits and underscores, and must be unique. The index
        // in front keeps names apart when their first 40 characters agree. The first row becomes
        // 0_background_colour.
        return std::to_string(param.param) + "_" + n.substr(0, 40);
    });

TEST(RenderQuality, AntialiasingSoftensDiagonalEdgesOnlyInHighQuality)
{
    Builder shape;
    swf::Shape s;
    s.bounds = rectPx(0, 0, 100, 100);
    s.fills = {Fill::solid(0xff000000)};
    // A triangle with two slanted edges. Horizontal and vertical edges on whole pixels would give
    // no grey even with antialiasing, so the count below would prove nothing.
    s.path.fill1(1).moveTo(0, 0).lineTo(px(100), px(37)).lineTo(0, px(100)).lineTo(0, 0);
    shape.defineShape(1, s, 3);
    shape.placeObject2(swf::Place::of(1, 1)).showFrame();
    // device text drawn into a layer of its own (an identity colour matrix)
    Builder text;
    swf::EditText e;
    e.bounds = rectPx(0, 0, 100, 100);
    e.fontClass = "_sans";
    e.fontHeight = px(30);
    e.color = 0xff000000;
    e.initialText = "Wo";
    e.extraFlags = 0x0008;
    text.defineEditText(1, e);
    swf::Place p = swf::Place::of(1, 1);
    // The filter changes no colour, but it makes the renderer draw the text into a picture of its
    // own first. The quality setting has to reach that picture too.
    p.filters = {1, 6};
    const float identity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (float v : identity) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        p.filters.insert(p.filters.end(), bytes, bytes + 4);
    }
    text.placeObject3(p).showFrame();

    // Counts pixels that are neither nearly black nor nearly white. Both movies draw pure black on
    // white, so such pixels can come only from smoothed edges.
    auto greys = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int v = qRed(img.pixel(x, y));
                n += v > 20 && v < 235;
            }
        return n;
    };
    flash::RenderOptions low;
    low.antialias = false;
    low.smoothBitmaps = false;
    // Each movie is drawn in both qualities. The first check shows that smoothing would leave a
    // trace, without which the zero in the second would mean little.
    for (const Builder* b : {&shape, &text}) {
        EXPECT_GT(greys(render(*b)), 20);
        EXPECT_EQ(greys(render(*b, 0, {}, low)), 0);
    }
}

// Without antialiasing a pixel belongs to a fill when its centre does, and a
// centre on an edge belongs to the fill on its right or below.
TEST(RenderQuality, AliasedFillsTakeThePixelsWhoseCentresTheyCover)
{
    Builder b;
    // The square runs from 10.5 to 20.5 px, so its edges pass exactly through pixel centres. Pixel
    // 10 has its centre on the left edge and is taken; pixel 20 has it on the right edge and is
    // not. That leaves ten pixels, 10 to 19.
    b.defineShape(1,
        swf::Shape::rectangle(swf::Rect{px(10) + 10, px(20) + 10, px(10) + 10, px(20) + 10}, Fill::solid(0xff000000)),
        3);
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    flash::RenderOptions low;
    low.antialias = false;
    const QImage img = render(b, 0, {}, low);
    // The scan starts and ends a few pixels outside the square, so a fill that is too wide fails
    // as well as one that is too narrow.
    for (int x = 8; x < 23; ++x)
        EXPECT_EQ(img.pixel(x, 15) == kBlack, x >= 10 && x < 20) << x;
    for (int y = 8; y < 23; ++y)
        EXPECT_EQ(img.pixel(15, y) == kBlack, y >= 10 && y < 20) << y;
}

// Aliased drawing nudges the view so that edges fall as movies expect; a
// picture's samples must still come from the stage pixels' own centres. Here a
// red, green, blue bitmap is drawn 0.505 px a column: the first pixel's centre
// lies 0.01 of a column short of green.
TEST(RenderQuality, AliasedPicturesSampleAtPixelCentres)
{
    for (const std::uint8_t kind : {std::uint8_t{0x42}, std::uint8_t{0x43}}) {
        Builder b;
        b.defineBitsLossless(5, swf::LosslessImage::paletted(3, 1, {0xffff0000, 0xff00ff00, 0xff0000ff}));
        // The centre of the first pixel is at 0.5 px, and 0.5 / 0.505 = 0.99 of a column, which is
        // still red. A shift of little more than 0.005 px would pick green, and the comparison is
        // exact.
        b.defineShape(
            1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), Fill::bitmap(5, scaleTranslate(10.1, 20, 0, 0), kind)), 3);
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
        flash::RenderOptions low;
        low.antialias = false;
        // The kind is a byte, which a stream would print as a character; the conversion makes the
        // message show its number.
        EXPECT_EQ(render(b, 0, {}, low).pixel(0, 5), kRed) << int{kind};
    }
}

TEST(RenderText, DeviceFontTextLeavesInkInItsBox)
{
    Builder b;
    swf::EditText e;
    e.bounds = rectPx(0, 0, 100, 50);
    e.fontClass = "_sans"; // no embedded font: a device font
    e.fontHeight = px(20);
    e.color = 0xff000000;
    e.initialText = "Wide text that wraps";
    e.extraFlags = 0x0040 | 0x0020; // word wrap, multiline
    b.defineEditText(1, e);
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    const QImage img = render(b);
    // The rows fall into three bands: 0..24 holds the first line of 20 px text, 25..49 the second,
    // and 50 and below is outside the field.
    int top = 0, second = 0, below = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // A pixel counts as ink when it is darker than the middle, so faint smoothing at the
            // edges of letters does not count. The shapes of a device font differ between
            // machines, which is why only amounts are checked.
            const bool ink = qRed(img.pixel(x, y)) < 128;
            (y < 25 ? top : y < 50 ? second : below) += ink;
        }
    EXPECT_GT(top, 20);
    EXPECT_GT(second, 20) << "the text wraps onto a second line";
    EXPECT_EQ(below, 0) << "nothing is drawn outside the field";
}

// A field shows the same pixels whatever it holds beyond what it shows:
// text past its right edge, and lines below its bottom.
TEST(RenderText, TextBeyondAFieldsEdgesLeavesWhatItShowsAsItWas)
{
    auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    std::string manyLines;
    for (int i = 0; i < 5000; ++i)
        manyLines += "line " + std::to_string(i) + " of many\n";
    // The shown text already runs past the field: 180 characters on one line of 120 px, or more
    // than a dozen lines in 60 px of height. The held text starts the same way and goes on for
    // many thousands of characters, so only its unseen part differs.
    const struct {
        const char* label;
        std::uint16_t flags;
        std::string shown, held;
    } cases[] = {
        {"one line", 0, repeated("ab ", 60), repeated("ab ", 50000)},
        {"one line of one word", 0, repeated("ab", 90), repeated("ab", 75000)},
        {"wrapped lines", 0x0040 | 0x0020, manyLines.substr(0, 200), manyLines},
        {"lines", 0x0020, manyLines.substr(0, 200), manyLines},
    };
    for (const auto& c : cases) {
        QImage pictures[2];
        for (int i = 0; i < 2; ++i) {
            Builder b;
            swf::EditText e;
            e.bounds = rectPx(0, 0, 120, 60);
            e.fontClass = "_sans";
            e.fontHeight = px(14);
            e.color = 0xff000000;
            e.initialText = i == 0 ? c.shown : c.held;
            e.extraFlags = c.flags;
            b.defineEditText(1, e);
            b.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(px(10), px(10)))).showFrame();
            pictures[i] = render(b);
        }
        ASSERT_FALSE(pictures[0].isNull()) << c.label;
        // Compares the pixels exactly. A long text must not move, rescale or reflow the part that
        // shows, not even by a rounding step.
        EXPECT_TRUE(pictures[0] == pictures[1]) << c.label;
        // Lines 19 pixels apart: the third one still shows in a field 60 high.
        ASSERT_GE(pictures[1].height(), 68) << c.label;
        // Two equal but empty pictures would pass the comparison, so this looks for ink where a
        // third line belongs. Only the cases with the multiline flag may have some there; the
        // other two must stay on their first line.
        int thirdLineInk = 0;
        for (int y = 10 + 42; y < 10 + 56; ++y)
            for (int x = 10; x < pictures[1].width(); ++x)
                thirdLineInk += qRed(pictures[1].pixel(x, y)) < 128;
        EXPECT_EQ(thirdLineInk > 0, (c.flags & 0x0020) != 0) << c.label;
    }
}

// JPEG data comes in several layouts: one stream, a stray end-of-image
// before the start, a tables stream and an image stream back to back, and
// DefineBits with the movie's shared tables. Each decodes to its picture.
TEST(RenderPictures, EveryJpegLayoutDecodesAtItsSize)
{
    // Unequal sides show up a width and height that were swapped, and the plain blue gives a
    // colour to check after decoding.
    QImage img(24, 8, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    const QByteArray whole = encode(img, "JPG");
    std::vector<std::uint8_t> tables, image;
    splitJpeg(whole, tables, image);
    using Bytes = std::vector<std::uint8_t>;
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // An end-of-image marker followed by a start-of-image marker. Put in front of a stream that
    // has its own start, it is the stray beginning that some of the layouts below use.
    const Bytes pair = {0xff, 0xd9, 0xff, 0xd8};
    const Bytes plain = toBytes(whole);
    struct Layout {
        const char* name;
        std::function<void(Builder&)> define; // bitmap 5
    };
    // These functions refer to the byte vectors above instead of copying them, which works because
    // they are called only inside this test, while the vectors still exist.
    const std::vector<Layout> cases = {
        {"DefineBitsJPEG2, one stream", [&](Builder& b) { b.defineBitsJPEG2(5, plain); }},
        {"DefineBitsJPEG2, leading end and start",
            [&](Builder& b) {
                b.defineBitsJPEG2(5, cat({pair, plain}));
            }},
        {"DefineBitsJPEG2, tables and image streams",
            [&](Builder& b) {
                b.defineBitsJPEG2(5, cat({tables, image}));
            }},
        {"DefineBitsJPEG2, leading pair then two streams",
            [&](Builder& b) {
                b.defineBitsJPEG2(5, cat({pair, tables, image}));
            }},
        {"DefineBitsJPEG3, tables and image streams",
            [&](Builder& b) {
                // DefineBitsJPEG3 needs one alpha byte for each pixel, 24 * 8 = 192 of them. All
                // are 255, so the decoded colour is not changed by them.
                b.defineBitsJPEG3(5, cat({tables, image}), Bytes(24 * 8, 255));
            }},
        {"DefineBits with JPEGTables", [&](Builder& b) { b.jpegTables(tables).defineBits(5, image); }},
        {"DefineBits with JPEGTables, each with a leading pair",
            [&](Builder& b) {
                b.jpegTables(cat({pair, tables})).defineBits(5, cat({pair, image}));
            }},
        {"DefineBits holding a whole JPEG after empty JPEGTables",
            [&](Builder& b) { b.jpegTables({}).defineBits(5, plain); }},
    };
    for (const Layout& c : cases) {
        Builder b;
        c.define(b);
        b.showFrame();
        const auto movie = flash::Movie::parse(b.bytes());
        ASSERT_TRUE(movie) << c.name;
        const flash::Character* ch = movie->character(5);
        // The kind is checked before the cast below, as static_cast does not check it. A null or
        // different character ends the test here.
        ASSERT_TRUE(ch && ch->kind == flash::Character::Kind::Bitmap) << c.name;
        const QImage& decoded = static_cast<const flash::Bitmap*>(ch)->image();
        EXPECT_EQ(decoded.size(), QSize(24, 8)) << c.name;
        // Reading a pixel of an empty picture would be invalid. The size check above has already
        // reported such a layout, so the loop can go on to the next.
        if (!decoded.isNull()) {
            EXPECT_LT(qRed(decoded.pixel(12, 4)) + qGreen(decoded.pixel(12, 4)), 40) << c.name;
        }
    }
}

} // namespace

namespace {

TEST(RenderText, StaticTextInAFontWithoutOutlinesUsesADeviceFont)
{
    Builder b;
    swf::Glyph w;
    w.code = 'W'; // no outline: the font only names its characters
    b.defineFont2(1, "_sans", {w});
    swf::TextRun run;
    run.fontId = 1;
    run.height = px(30);
    run.color = 0xff000000;
    run.x = 0;
    run.y = px(40);
    // Both entries use glyph 0, whose code is 'W', so the renderer has to go from index to
    // character code to find what to draw with the device font.
    run.glyphs = {{0, px(30)}, {0, px(30)}};
    b.defineText(2, rectPx(0, 0, 100, 50), {}, {run});
    b.placeObject2(swf::Place::of(2, 1)).showFrame();
    const QImage img = render(b);
    // Looks at the first 60 px, the width of two advances of 30 px. Without a fallback to a device
    // font the area would stay white, as the font holds no outline to draw.
    int ink = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            ink += qRed(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 40);
}

} // namespace

namespace {

TEST(RenderQuality, AdjacentFillsOfOneShapeLeaveNoSeam)
{
    // Two red fills meet on a diagonal; antialiasing each alone would let the
    // white background show through along it.
    Builder b;
    swf::Shape s;
    s.bounds = rectPx(0, 0, 100, 100);
    s.fills = {Fill::solid(0xffff0000), Fill::solid(0xffff0000)};
    // The diagonal is stored once and carries both fills, one on each side. The next two edges
    // close the first fill above it.
    s.path.fill1(1).fill0(2).moveTo(0, 0).lineTo(px(100), px(37));
    s.path.fill0(0).lineTo(px(100), 0).lineTo(0, 0);
    // Three more edges close the second fill below the diagonal. Both fills are the same red, so
    // the right picture is one plain square.
    s.path.fill1(2).moveTo(px(100), px(37)).lineTo(px(100), px(100)).lineTo(0, px(100)).lineTo(0, 0);
    b.defineShape(1, s, 3);
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    const QImage img = render(b);
    int worst = 0;
    // Follows the diagonal, whose row at x is x * 37 / 100, and looks one row up and down as well:
    // at x = 50, rows 17 to 19. Green is 0 in the red fills and 255 in the white stage, so it
    // measures how much of the stage shows through.
    for (int x = 1; x < 99; ++x)
        for (int dy = -1; dy <= 1; ++dy)
            worst = std::max(worst, qGreen(img.pixel(x, std::clamp(x * 37 / 100 + dy, 0, 99))));
    EXPECT_LE(worst, 24) << "background showing through the shared edge";
}

} // namespace

namespace {

TEST(RenderFilters, InnerBevelLightsOneSideAndShadesTheOther)
{
    Builder b;
    redSquare(b, 1, rectPx(20, 20, 80, 80), 0xff808080);
    swf::Place p = swf::Place::of(1, 1);
    // bevel: highlight white, shadow black (files hold them in this order), blur 4 x 4, angle 45 degrees,
    // distance 4, strength 1, inner, 1 pass; the light comes from the top left
    p.filters = {1, 3, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 4, 0, 0, 0, 4, 0, 0xf6, 0xc8, 0, 0, 0, 0, 4, 0, 0, 1,
        0x80 | 0x20 | 0x01};
    b.placeObject3(p).showFrame();
    const QImage img = render(b);
    // The square covers 20..80, so x = 22 and x = 77 lie just inside its left and right edges,
    // within reach of the bevel, and x = 50 is far from both.
    const int litSide = qRed(img.pixel(22, 50)), shadedSide = qRed(img.pixel(77, 50)), middle = qRed(img.pixel(50, 50));
    EXPECT_NEAR(middle, 128, 8);
    EXPECT_GT(litSide, middle + 20) << "the left edge faces the light";
    EXPECT_LT(shadedSide, middle - 20) << "the right edge is in the shadow";
    EXPECT_EQ(img.pixel(10, 50), qRgb(255, 255, 255)) << "an inner bevel stays inside";
}

// Which parts a bevel colours: the object's edge inside, what lies around it
// outside, or both, with knockout taking the object itself away.
TEST(RenderFilters, BevelTypesColourTheirSideAndKnockoutRemovesTheObject)
{
    // The last three fields are what the flags should lead to. The low bits of the flags hold the
    // number of passes, which is why each row ends in 1.
    struct BevelCase {
        const char* name;
        std::uint8_t flags; // inner 0x80, knockout 0x40, composite 0x20, on top (full) 0x10; one pass
        bool objectKept, insideColoured, outsideColoured;
    } cases[] = {
        {"inner", 0x80 | 0x20 | 1, true, true, false},
        {"outer", 0x20 | 1, true, false, true},
        {"full", 0x10 | 0x20 | 1, true, true, true},
        {"inner knockout", 0x80 | 0x40 | 0x20 | 1, false, true, false},
        {"outer knockout", 0x40 | 0x20 | 1, false, false, true},
        {"full knockout", 0x10 | 0x40 | 0x20 | 1, false, true, true},
    };
    for (const BevelCase& c : cases) {
        Builder b;
        redSquare(b, 1, rectPx(20, 20, 80, 80), 0xff808080);
        swf::Place p = swf::Place::of(1, 1);
        // highlight blue, shadow red, blur 4 x 4, angle 45 degrees, distance 4, strength 1
        p.filters = {
            1, 3, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 4, 0, 0, 0, 4, 0, 0xf6, 0xc8, 0, 0, 0, 0, 4, 0, 0, 1, c.flags};
        b.placeObject3(p).showFrame();
        const QImage img = render(b);
        // Takes the colour that a point would have without a bevel and tells whether the drawn one
        // is clearly different, by more than 20 in some channel.
        auto coloured = [&](int x, int y, QRgb plain) { return channelDiff(img.pixel(x, y), plain) > 20; };
        const QRgb grey = qRgb(128, 128, 128);
        // The middle is too far inside for the bevel to reach. It must be the object's grey or,
        // after a knockout, the white stage. Testing for both makes sure that it is one of them
        // and not something else.
        EXPECT_EQ(channelDiff(img.pixel(50, 50), grey) < 8, c.objectKept) << c.name;
        EXPECT_EQ(channelDiff(img.pixel(50, 50), kWhite) < 8, !c.objectKept) << c.name;
        // A knockout leaves the white stage inside the outline, so a bevel there has to be
        // measured against white instead of grey.
        const QRgb inside = c.objectKept ? grey : kWhite;
        EXPECT_EQ(coloured(22, 50, inside) || coloured(77, 50, inside), c.insideColoured) << c.name;
        EXPECT_EQ(coloured(17, 50, kWhite) || coloured(82, 50, kWhite), c.outsideColoured) << c.name;
    }
}

TEST(RenderFilters, ConvolutionFilterWithAnIdentityKernelChangesNothing)
{
    Builder b;
    redSquare(b, 1, rectPx(20, 20, 80, 80));
    swf::Place p = swf::Place::of(1, 1);
    std::vector<std::uint8_t> f = {1, 5, 3, 3};
    auto putFloat = [&f](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; ++k)
            f.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    };
    putFloat(1); // divisor
    putFloat(0); // bias
    // Entry 4 is the centre of the 3 x 3 kernel. With a weight of 1 there, 0 elsewhere, a divisor
    // of 1 and no bias, each pixel becomes itself.
    for (int k = 0; k < 9; ++k)
        putFloat(k == 4 ? 1.0f : 0.0f);
    f.insert(f.end(), 4, 0);
    f.push_back(0x02); // clamp
    p.filters = f;
    b.placeObject3(p).showFrame();
    // The probe at (79, 79) is the last pixel of the square, where a kernel that was shifted or
    // read in the wrong order would mix in the white beside it.
    expectProbes(render(b), {{50, 50, kRed}, {10, 10, kWhite}, {79, 79, kRed}}, "identity convolution");
}

} // namespace

namespace {

TEST(RenderText, HtmlFieldInADeviceFontKeepsColourSizeAndAlignment)
{
    Builder b;
    swf::EditText e;
    e.bounds = rectPx(0, 0, 100, 60);
    e.fontClass = "_sans";
    e.fontHeight = px(10);
    e.color = 0xff000000;
    // The first paragraph overrides alignment, colour and size. The second sets nothing and must
    // fall back to the field's black and 10 px, not carry on with the blue of the one before.
    e.initialText = "<p align=\"right\"><font color=\"#0000ff\" size=\"24\">Wi</font></p><p>tiny</p>";
    e.extraFlags = 0x0020 | 0x0200; // multiline, html
    b.defineEditText(1, e);
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    const QImage img = render(b);
    int blueRight = 0, blueLeft = 0, blackBelow = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb p = img.pixel(x, y);
            // White has too much red and black too little blue to count, so only the solid parts
            // of the blue letters do. The row limits, 30 and 28, overlap a little because the
            // exact height of the line depends on the device font.
            const bool blue = qBlue(p) > 150 && qRed(p) < 100;
            if (blue && y < 30)
                (x >= 60 ? blueRight : blueLeft) += 1;
            blackBelow += y >= 28 && qRed(p) < 100 && qBlue(p) < 100;
        }
    EXPECT_GT(blueRight, 30) << "the large blue word sits on the right";
    EXPECT_EQ(blueLeft, 0);
    EXPECT_GT(blackBelow, 5) << "the second paragraph in the field's own colour";
}

} // namespace

// A frame painted in bands at once (as the widget paints) is the frame
// painted whole: every feature above, at a size tall enough to be shared out,
// in each scale mode the cases use. Qt's global pool gets two threads, as
// on a two-core machine: the raster engine shares large fills out on that
// pool and waits for them, so bands that held its threads while waiting for
// a picture another band fills never finished.
TEST(RenderBands, BandedFramesMatchWholeOnes)
{
    // Sets the size of the pool for this test only. The destructor puts the old value back even
    // when an ASSERT leaves the test early. The pool field must stay above the thread count, which
    // is read through it as the fields are initialised in order.
    struct TwoPoolThreads {
        QThreadPool* pool = QThreadPool::globalInstance();
        int threads = pool->maxThreadCount();
        TwoPoolThreads() { pool->setMaxThreadCount(2); }
        ~TwoPoolThreads() { pool->setMaxThreadCount(threads); }
    } twoCores;
    for (const Case& c : cases()) {
        Builder b;
        c.build(b);
        ASSERT_TRUE(b.ok()) << c.name;
        auto movie = parse(b.bytes());
        ASSERT_TRUE(movie) << c.name;
        flash::RenderOptions banded = c.options;
        banded.bands = 3;
        // Replaces the size given by the case. It is not square and is larger than the outputs the
        // cases ask for, so the probes do not apply here; the whole frame serves as the expected
        // picture.
        const QSize size(310, 290);
        // Both pictures come from the same parsed movie and differ only in the number of bands, so
        // a difference between them is due to the banding.
        const QImage whole = flash::renderFrame(*movie, c.frame, size, c.options);
        const QImage inBands = flash::renderFrame(*movie, c.frame, size, banded);
        ASSERT_EQ(whole.size(), inBands.size()) << c.name;
        // A curve's edge may round a sixty-fourth of a pixel the other way
        // where a band moves it: a level or two on a few edge pixels.
        int worst = 0, changed = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const int diff = channelDiff(whole.pixel(x, y), inBands.pixel(x, y));
                worst = std::max(worst, diff);
                changed += diff > 0;
            }
        // Two limits work together: no pixel may be off by more than two levels, and at most 20 of
        // the 310 * 290 = 89900 may differ at all. A visible seam along a band's border would
        // break one or the other.
        EXPECT_LE(worst, 2) << c.name;
        EXPECT_LE(changed, 20) << c.name;
    }
}
