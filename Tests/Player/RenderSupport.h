#pragma once
// Helpers shared by the renderer's tests: build a movie, render a frame,
// and compare pixels with a tolerance.

// The builder comes first: its bit writer has a parameter named `emit`, which
// Qt's keyword macro would erase if Qt's headers came before it.
#include "Tools/Fixtures/SwfBuilder.h"

#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

inline constexpr std::int32_t px(std::int32_t pixels)
{
    return pixels * 20;
}

inline swf::Rect rectPx(int x0, int y0, int x1, int y1)
{
    return swf::Rect{px(x0), px(x1), px(y0), px(y1)};
}

// 16.16 scale of a MATRIX.
inline std::int32_t fixed(double v)
{
    return static_cast<std::int32_t>(v * 65536.0);
}

inline swf::Matrix scaleTranslate(double sx, double sy, std::int32_t tx, std::int32_t ty)
{
    swf::Matrix m;
    m.scaleX = fixed(sx);
    m.scaleY = fixed(sy);
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

// Gradients span -16384..16384 twips; this matrix stretches them over [x0, x1] pixels.
inline swf::Matrix gradientAcross(int x0, int x1, int y0, int y1)
{
    return scaleTranslate(px(x1 - x0) / 32768.0, px(y1 - y0) / 32768.0, px(x0 + x1) / 2, px(y0 + y1) / 2);
}

inline std::shared_ptr<const flash::Movie> parse(const std::vector<std::uint8_t>& bytes)
{
    return flash::Movie::parse(std::span<const std::uint8_t>(bytes));
}

inline QImage render(const swf::SwfBuilder& b, int frame = 0, QSize size = {}, const flash::RenderOptions& o = {})
{
    auto m = parse(b.bytes());
    if (!m)
        return {};
    return flash::renderFrame(*m, frame, size, o);
}

// A running core's current frame, painted over black into 200 x 300 pixels.
inline QImage paintCore(const flash::PlayerCore& core, const flash::RenderOptions& o)
{
    QImage image(200, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    core.render(p, QRectF(image.rect()), o);
    return image;
}

struct Probe {
    int x, y;
    QRgb rgb; // expected, opaque
    int tolerance = 10;
};

inline std::string describe(QRgb c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return buf;
}

inline int channelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

inline void expectProbes(const QImage& img, const std::vector<Probe>& probes, const std::string& what)
{
    ASSERT_FALSE(img.isNull()) << what;
    for (const Probe& p : probes) {
        const QRgb got = img.pixel(p.x, p.y);
        EXPECT_LE(channelDiff(got, p.rgb), p.tolerance)
            << what << " at (" << p.x << "," << p.y << "): expected " << describe(p.rgb) << ", got " << describe(got);
    }
}

} // namespace rendertest

namespace rendertest {

// A movie using most kinds of definition and placement, for robustness and
// thread tests: shapes with gradients and lines, bitmaps, a morph, texts, a
// sprite with two frames, a button, a mask and filters, over three frames.
inline swf::SwfBuilder richMovie()
{
    swf::SwfBuilder b(8);
    b.stage(120, 100).setBackgroundColor(0x202040);
    swf::Shape s = swf::Shape::rectangle(rectPx(0, 0, 40, 30),
        swf::Fill::linear({{0, 0xffff0000}, {128, 0x8000ff00}, {255, 0xff0000ff}}, gradientAcross(0, 40, 0, 30)),
        swf::LineStyle(px(2), 0xffffffff));
    b.defineShape(1, s, 3);
    b.defineBitsLossless(2, swf::LosslessImage::paletted(8, 8, {0xffffff00, 0x8000ffff}), true);
    b.defineShape(
        3, swf::Shape::rectangle(rectPx(0, 0, 30, 30), swf::Fill::bitmap(2, scaleTranslate(60, 60, 0, 0), 0x40)), 3);
    b.defineMorphShape(4, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff00ff)),
        swf::Shape::rectangle(rectPx(20, 20, 50, 40), swf::Fill::solid(0xff00ffff)));
    swf::Glyph g;
    g.code = 'A';
    g.outline.fill1(1).moveTo(0, 0).lineTo(512, -1024).lineTo(1024, 0).lineTo(0, 0);
    g.advance = 1100;
    b.defineFont2(5, "Tri", {g});
    swf::TextRun run;
    run.fontId = 5;
    run.height = px(12);
    run.color = 0xffffffff;
    run.x = 0;
    run.y = px(12);
    run.glyphs = {{0, px(12)}, {0, px(12)}, {0, px(12)}};
    b.defineText(6, rectPx(0, 0, 40, 14), {}, {run});
    swf::EditText e;
    e.bounds = rectPx(0, 0, 60, 20);
    e.fontId = 5;
    e.fontHeight = px(10);
    e.color = 0xffffff00;
    e.initialText = "AAA";
    e.extraFlags = 0x0800 | 0x0100;
    b.defineEditText(7, e);
    swf::EditText device;
    device.bounds = rectPx(0, 0, 50, 30);
    device.fontClass = "_sans";
    device.fontHeight = px(9);
    device.color = 0xffffffff;
    device.initialText = "<p align=\"center\">device <b>text</b> &amp; more</p>";
    device.extraFlags = 0x0040 | 0x0020 | 0x0200; // word wrap, multiline, html
    b.defineEditText(10, device);
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1)).showFrame();
    inner.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(px(5), px(5)))).showFrame();
    b.defineSprite(8, inner);
    b.defineButton2(9, {{0x01, 3, 1, {}, {}}, {0x0e, 1, 1, {}, {}}});

    b.placeObject2(swf::Place::of(8, 1));
    swf::Place bmp = swf::Place::of(3, 2, swf::Matrix::translate(px(50), px(10)));
    bmp.filters = {1, 2, 255, 0, 0, 255, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1, 0x21}; // red glow, blur 8 x 8
    b.placeObject3(bmp);
    swf::Place m = swf::Place::of(4, 3, swf::Matrix::translate(px(10), px(50)));
    m.ratio = 20000;
    b.placeObject2(m);
    swf::Place mask = swf::Place::of(1, 4, scaleTranslate(2, 2, px(60), px(50)));
    mask.clipDepth = 5;
    b.placeObject2(mask);
    b.placeObject2(swf::Place::of(6, 5, swf::Matrix::translate(px(60), px(60))));
    b.placeObject2(swf::Place::of(7, 6, swf::Matrix::translate(px(0), px(80))));
    swf::Place btn = swf::Place::of(9, 7, swf::Matrix::translate(px(85), px(5)));
    btn.name = "go";
    b.placeObject2(btn);
    b.placeObject2(swf::Place::of(10, 8, swf::Matrix::translate(px(65), px(70))));
    b.showFrame();
    swf::Place m2 = swf::Place::moveTo(3, swf::Matrix::translate(px(10), px(50)));
    m2.ratio = 50000;
    b.placeObject2(m2).showFrame();
    b.removeObject2(2).showFrame();
    return b;
}

} // namespace rendertest
