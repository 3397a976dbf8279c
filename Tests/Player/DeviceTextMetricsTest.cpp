// What scripts measure of text laid out in the device font: each character
// takes whole pixels at a whole-pixel size, letter spacing too (unless it
// would leave a character no room), tabs reach the paragraph's stops, and
// textWidth and textHeight are whole pixels.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Tests/Player/ScriptPlaySupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using flash::Value;

struct Field {
    std::unique_ptr<flash::PlayerCore> core;
    Value tf;
    flash::ScriptEngine& engine() { return *core->engine(); }
};

// A dynamic field of the device font on an empty version-8 movie, its new
// text format the given face, size and letter spacing, its text set after.
Field deviceField(const std::string& face, double size, double spacing, bool multiline = false, int version = 8)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    Field f{playingCore(b), Value()};
    if (!f.core)
        return f;
    flash::ScriptEngine& e = f.engine();
    const Value root(e.clipObject(e.root()));
    e.callMethod(root, "createTextField", {Value("t"), Value(1), Value(10), Value(10), Value(400), Value(100)});
    f.tf = e.getMember(root, "t");
    e.setMember(f.tf, "multiline", Value(multiline));
    const Value format = e.construct(e.getMember(Value(e.global), "TextFormat"), {});
    e.setMember(format, "font", Value(face));
    e.setMember(format, "size", Value(size));
    e.setMember(format, "letterSpacing", Value(spacing));
    e.callMethod(f.tf, "setNewTextFormat", {format});
    return f;
}

TEST(DeviceTextMetrics, CharactersTakeWholePixels)
{
    // Widths from the device face's advances: each character's advance at
    // the pixel size, rounded half up, plus the spacing where that leaves room.
    struct Case {
        const char* face;
        double size, spacing;
        const char* text;
        double width;
    };
    const Case cases[] = {
        {"_sans", 10, 0, "Mantaro 42", 56},
        {"Noto Sans", 10, 2, "Mantaro 42", 76}, // ten characters, two pixels each
        {"", 10, -3, "Mantaro 42", 29},         // the narrow ones keep their advance
        {"_sans", 20, 0, "Wide field", 92},
        {"_sans", 7, -2, "il, ij", 12},
        {"_sans", 12, 0, "", 0},
    };
    for (const Case& c : cases) {
        Field f = deviceField(c.face, c.size, c.spacing);
        ASSERT_TRUE(f.core);
        f.engine().setMember(f.tf, "text", Value(std::string(c.text)));
        EXPECT_EQ(f.engine().toNumber(f.engine().getMember(f.tf, "textWidth")), c.width)
            << c.face << " " << c.size << " " << c.spacing << " " << c.text;
    }
}

TEST(DeviceTextMetrics, TabsReachTheParagraphStops)
{
    // 12 pixels: 'a' and 'b' take 7 pixels, a space 3.
    struct Case {
        std::vector<double> stops;
        const char* text;
        double width;
    };
    const Case cases[] = {
        {{50}, "a\tb", 57},       // to the stop, then b
        {{5, 50}, "a\tb", 57},    // a stop the pen has passed is skipped
        {{50}, "a\tb\tb", 64},    // past the last stop a tab takes no room
        {{}, "a\tb", 7 + 18 + 7}, // without stops: six spaces
        {{100}, "ab \t", 100},    // trailing blanks count in the width
    };
    for (const Case& c : cases) {
        Field f = deviceField("_sans", 12, 0);
        ASSERT_TRUE(f.core);
        flash::ScriptEngine& e = f.engine();
        const Value format = e.construct(e.getMember(Value(e.global), "TextFormat"), {});
        const Value stops = e.construct(e.getMember(Value(e.global), "Array"), {});
        for (double s : c.stops)
            e.callMethod(stops, "push", {Value(s)});
        e.setMember(format, "tabStops", stops);
        e.setMember(f.tf, "text", Value(std::string(c.text)));
        e.callMethod(f.tf, "setTextFormat", {format});
        EXPECT_EQ(e.toNumber(e.getMember(f.tf, "textWidth")), c.width) << c.text << " " << c.stops.size();
    }
}

TEST(DeviceTextMetrics, LeadingFollowsOnlyALoneLine)
{
    // 20 pixels: 21 above the baseline, 6 below; 5 pixels of leading.
    struct Case {
        bool multiline;
        const char* text;
        double height;
    };
    const Case cases[] = {
        {false, "one", 27 + 5},
        {true, "one", 27 + 5},
        {true, "one\rtwo", 27 + 5 + 27},
        {true, "one\rtwo\rthree", 3 * 27 + 2 * 5},
    };
    for (const Case& c : cases) {
        Field f = deviceField("_sans", 20, 0, c.multiline);
        ASSERT_TRUE(f.core);
        flash::ScriptEngine& e = f.engine();
        const Value format = e.construct(e.getMember(Value(e.global), "TextFormat"), {});
        e.setMember(format, "leading", Value(5));
        e.callMethod(f.tf, "setNewTextFormat", {format});
        e.setMember(f.tf, "text", Value(std::string(c.text)));
        EXPECT_EQ(e.toNumber(e.getMember(f.tf, "textHeight")), c.height) << c.multiline << " " << c.text;
    }
}

TEST(DeviceTextMetrics, AutoSizeKeepsItsSideInPlace)
{
    // "Mantaro 42" at 10 pixels is 56 pixels wide, its line 14 high (11 + 3);
    // the field grows to the text and its two-pixel gutters.
    struct Case {
        const char* mode;
        double x, width;
    };
    const Case cases[] = {
        {"none", 10, 400},
        {"left", 10, 60},
        {"right", 10 + 400 - 60, 60},
        {"center", 10 + (400 - 60) / 2.0, 60},
    };
    for (const Case& c : cases)
        for (const bool textFirst : {false, true}) {
            Field f = deviceField("_sans", 10, 0);
            ASSERT_TRUE(f.core);
            flash::ScriptEngine& e = f.engine();
            if (textFirst)
                e.setMember(f.tf, "text", Value("Mantaro 42"));
            e.setMember(f.tf, "autoSize", Value(c.mode));
            if (!textFirst)
                e.setMember(f.tf, "text", Value("Mantaro 42"));
            EXPECT_EQ(e.toNumber(e.getMember(f.tf, "_x")), c.x) << c.mode << textFirst;
            EXPECT_EQ(e.toNumber(e.getMember(f.tf, "_width")), c.width) << c.mode << textFirst;
            EXPECT_EQ(e.toNumber(e.getMember(f.tf, "_height")), std::string(c.mode) == "none" ? 100 : 14 + 4) << c.mode;
            EXPECT_EQ(e.toString(e.getMember(f.tf, "autoSize")), c.mode);
        }
}

TEST(DeviceTextMetrics, TrailingSpacesOfAlignedLinesFromVersionEight)
{
    // 12 pixels: "ab" is 14 pixels wide, each space 3. From version 8 a
    // right or centred line's trailing spaces take no room in textWidth.
    struct Case {
        int version;
        const char* align;
        double width;
    };
    const Case cases[] = {
        {7, "right", 20},
        {7, "left", 20},
        {8, "left", 20},
        {8, "right", 14},
        {8, "center", 14},
    };
    for (const Case& c : cases) {
        Field f = deviceField("_sans", 12, 0, false, c.version);
        ASSERT_TRUE(f.core);
        flash::ScriptEngine& e = f.engine();
        const Value format = e.construct(e.getMember(Value(e.global), "TextFormat"), {});
        e.setMember(format, "align", Value(c.align));
        e.callMethod(f.tf, "setNewTextFormat", {format});
        e.setMember(f.tf, "text", Value("ab  "));
        EXPECT_EQ(e.toNumber(e.getMember(f.tf, "textWidth")), c.width) << c.version << " " << c.align;
        // Removed, the field is gone from its parent.
        e.callMethod(f.tf, "removeTextField", {});
        EXPECT_TRUE(e.getMember(Value(e.clipObject(e.root())), "t").isUndefined()) << c.version;
    }
}

TEST(DeviceTextMetrics, ScriptBorderAndBackgroundAreDrawn)
{
    // The field spans (10,10)-(410,110); a pixel inside it and one on its top edge.
    struct Case {
        bool border, background;
        double borderColor, backgroundColor;
        QRgb inside, edge;
    };
    const QRgb white = 0xffffff;
    const Case cases[] = {
        {false, true, 0, 0xff0000, 0xff0000, 0xff0000},
        {true, false, 0x0000ff, 0xff0000, white, 0x0000ff},
        {true, true, 0x00ff00, 0x000080, 0x000080, 0x00ff00},
        {false, false, 0, 0xff0000, white, white},
    };
    for (const Case& c : cases) {
        Field f = deviceField("_sans", 12, 0);
        ASSERT_TRUE(f.core);
        flash::ScriptEngine& e = f.engine();
        e.setMember(f.tf, "border", Value(c.border));
        e.setMember(f.tf, "background", Value(c.background));
        e.setMember(f.tf, "borderColor", Value(c.borderColor));
        e.setMember(f.tf, "backgroundColor", Value(c.backgroundColor));
        QImage image(QSize(550, 400), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        flash::RenderOptions options;
        options.antialias = false;
        f.core->render(p, QRectF(0, 0, 550, 400), options);
        p.end();
        EXPECT_EQ(image.pixel(200, 60) & 0xffffffu, c.inside) << c.border << c.background;
        EXPECT_EQ(image.pixel(200, 10) & 0xffffffu, c.edge) << c.border << c.background;
    }
}

TEST(DeviceTextMetrics, TurnedOrMirroredFieldsShowOnlyInEmbeddedFonts)
{
    // The device draws its text upright: a field turned by a hair is drawn
    // upright, one turned or mirrored further not at all, its background
    // included, unless it embeds its fonts. The probe lies inside the field
    // (10,10)-(410,110) as it is placed.
    struct Case {
        double rotation, xscale, x;
        bool embed;
        int probeX, probeY;
        bool drawn;
    };
    const Case cases[] = {
        {0.2, 100, 10, false, 200, 60, true},
        {45, 100, 10, false, 45, 116, false},
        {45, 100, 10, true, 45, 116, true},
        {180, 100, 420, false, 200, 5, false},
        {0, -100, 420, false, 200, 60, false},
        {0, -100, 420, true, 200, 60, true},
    };
    for (const Case& c : cases) {
        Field f = deviceField("_sans", 12, 0);
        ASSERT_TRUE(f.core);
        flash::ScriptEngine& e = f.engine();
        e.setMember(f.tf, "background", Value(true));
        e.setMember(f.tf, "backgroundColor", Value(0xff0000));
        e.setMember(f.tf, "embedFonts", Value(c.embed));
        e.setMember(f.tf, "_x", Value(c.x));
        e.setMember(f.tf, "_xscale", Value(c.xscale));
        e.setMember(f.tf, "_rotation", Value(c.rotation));
        QImage image(QSize(550, 400), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        f.core->render(p, QRectF(0, 0, 550, 400), flash::RenderOptions());
        p.end();
        EXPECT_EQ(image.pixel(c.probeX, c.probeY) & 0xffffffu, c.drawn ? 0xff0000u : 0xffffffu)
            << c.rotation << " " << c.xscale << " " << c.embed;
    }
}

} // namespace
