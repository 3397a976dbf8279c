// Gradient fills: the stretches of each row a fill may touch, which are all
// of a gradient that gets painted, and the kept palettes each gradient is
// painted from.

#include "Player/Render/GradientFill.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace flash;

namespace {

struct OutlineCase {
    const char* what;
    std::function<QPainterPath()> outline; // in device pixels
};

QPainterPath lens()
{
    // the curved outline of a busy movie's clip, turned
    QPainterPath p;
    p.moveTo(-30, -40);
    p.quadTo(-60, 0, -30, 40);
    p.lineTo(30, 40);
    p.quadTo(60, 0, 30, -40);
    p.closeSubpath();
    return (QTransform().translate(60, 50).rotate(33)).map(p);
}

QPainterPath polygon(std::initializer_list<QPointF> points, bool close)
{
    QPainterPath p;
    bool first = true;
    for (QPointF q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    if (close)
        p.closeSubpath();
    return p;
}

// Every pixel the painter touches filling the outline, antialiased or not,
// lies in its row's stretch.
TEST(GradientFill, CoveredSpansHoldEveryPixelAFillTouches)
{
    const OutlineCase cases[] = {
        {"a turned curved outline", [] { return lens(); }},
        {"a sliver a tenth of a pixel tall",
            [] {
                return polygon({{3.2, 20.05}, {110.7, 20.1}, {110.7, 20.15}}, true);
            }},
        {"a steep sliver",
            [] {
                return polygon({{40.5, 1}, {40.6, 1}, {41.4, 98}}, true);
            }},
        {"a star that crosses itself",
            [] {
                return polygon({{50, 2}, {78, 95}, {4, 36}, {96, 36}, {22, 95}}, true);
            }},
        {"an outline left open",
            [] {
                return polygon({{10, 10}, {100, 30}, {20, 90}}, false);
            }},
        {"two outlines, one inside the other",
            [] {
                QPainterPath p = polygon({{5, 5}, {115, 5}, {115, 95}, {5, 95}}, true);
                p.addEllipse(QRectF(30.3, 20.7, 50.2, 40.9));
                return p;
            }},
        {"a curve bulging far past its ends",
            [] {
                QPainterPath p;
                p.moveTo(10.5, 50.5);
                p.cubicTo(200, -60, -80, -60, 110.5, 50.5);
                p.closeSubpath();
                return p;
            }},
        {"a dot smaller than a pixel",
            [] {
                return polygon({{60.4, 40.6}, {60.6, 40.6}, {60.6, 40.7}}, true);
            }},
        {"an outline reaching past the picture",
            [] {
                return QTransform().rotate(-20).map(polygon({{-50, 20}, {200, 30}, {190, 60}, {-40, 70}}, true));
            }},
    };
    // the picture sits at an offset on the device: spans count from its left
    const QRect pixels(7, 3, 113, 95);
    for (const OutlineCase& c : cases) {
        const QPainterPath outline = c.outline();
        const std::vector<PixelSpan> spans = coveredSpans(outline, pixels);
        ASSERT_EQ(spans.size(), static_cast<std::size_t>(pixels.height())) << c.what;
        for (const bool antialias : {true, false}) {
            QImage drawn(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing, antialias);
            // aliased drawing is moved a little off the pixels' corners
            const double shift = antialias ? 0.0 : 1.0 / 64;
            p.setTransform(QTransform::fromTranslate(-pixels.x() - shift, -pixels.y() - shift));
            p.fillPath(outline, Qt::black);
            p.end();
            int touched = 0, outside = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                const PixelSpan& s = spans[static_cast<std::size_t>(y)];
                for (int x = 0; x < drawn.width(); ++x) {
                    if (qAlpha(drawn.pixel(x, y)) == 0)
                        continue;
                    ++touched;
                    if (x < s.begin || x >= s.end)
                        ++outside;
                }
            }
            // (aliased, the thinnest cases touch no pixel's centre)
            if (antialias) {
                EXPECT_GT(touched, 0) << c.what;
            }
            EXPECT_EQ(outside, 0) << c.what << (antialias ? ", antialiased" : ", aliased");
        }
    }
}

// What makes the spans worth having: a turned outline leaves much of its box.
TEST(GradientFill, CoveredSpansLeaveWhatATurnedBarMisses)
{
    const QPainterPath bar =
        QTransform().translate(50, 50).rotate(45).map(polygon({{-60, -4}, {60, -4}, {60, 4}, {-60, 4}}, true));
    const QRect box = bar.controlPointRect().toAlignedRect();
    long covered = 0;
    for (const PixelSpan& s : coveredSpans(bar, box))
        covered += s.end - s.begin;
    EXPECT_LT(covered, static_cast<long>(box.width()) * box.height() / 3);
}

Gradient twoStops(Rgba from, Rgba to, double second = 1.0, bool linearRgb = false)
{
    Gradient g;
    g.linearRgb = linearRgb;
    g.stops = {{0, from}, {second, to}};
    return g;
}

// Palettes are kept by what they are built from: gradients differing in any
// one of it, met one after the other, each paint as they would alone.
TEST(GradientFill, KeptPalettesPaintAsFreshOnes)
{
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clearBlue{0, 0, 255, 100};
    ColorTransform halfAlpha;
    halfAlpha.am = 0.5;
    ColorTransform redder;
    redder.ra = 40;
    struct Case {
        const char* what;
        Gradient g;
        ColorTransform cx;
    };
    const Case cases[] = {
        {"red to blue", twoStops(red, blue), {}},
        {"another stop colour", twoStops(red, clearBlue), {}},
        {"another stop place", twoStops(red, blue, 0.5), {}},
        {"blended in linear light", twoStops(red, blue, 1.0, true), {}},
        {"under a colour transform", twoStops(red, blue), halfAlpha},
        {"under another colour transform", twoStops(red, blue), redder},
        {"a hard edge",
            [&] {
                Gradient g = twoStops(red, blue, 0.5);
                g.stops.insert(g.stops.begin() + 1, GradientStop{0.5, Rgba{0, 255, 0, 255}});
                return g;
            }(),
            {}},
    };
    const QTransform toSquare = QTransform::fromScale(32768.0 / 64, 32768.0 / 64).translate(-32, -32);
    for (const Case& c : cases)
        ASSERT_NE(GradientPalette::of(c.g, c.cx), nullptr) << c.what;
    for (const FillStyle::Type type : {FillStyle::Linear, FillStyle::Radial}) {
        for (const Case& c : cases) {
            QImage kept(64, 64, QImage::Format_ARGB32_Premultiplied), fresh = kept;
            GradientPalette::of(c.g, c.cx)->paint(kept, QPointF(), toSquare, type, 0, Gradient::Spread::Pad);
            GradientRamp(c.g, c.cx).paint(fresh, QPointF(), toSquare, type, 0, Gradient::Spread::Pad);
            EXPECT_EQ(kept, fresh) << c.what;
        }
    }
    EXPECT_EQ(GradientPalette::of(Gradient(), {}), nullptr);
}

// Painting a row's stretch gives its pixels as painting the whole row does,
// whichever column the stretch starts and ends at, for every kind of
// gradient and spread.
TEST(GradientFill, StretchesPaintAsWholeRows)
{
    Gradient g = twoStops(Rgba{255, 0, 0, 255}, Rgba{0, 0, 255, 120});
    const ColorTransform none;
    const std::shared_ptr<const GradientPalette> palette = GradientPalette::of(g, none);
    const QTransform toSquare = QTransform().rotate(20).scale(32768.0 / 40, 32768.0 / 30).translate(-25, -20);
    std::vector<PixelSpan> rows;
    for (int y = 0; y < 41; ++y)
        rows.push_back({y % 7, 51 - y % 4}); // odd and even starts and ends, and rows left out
    rows[5] = {20, 20};
    for (const FillStyle::Type type : {FillStyle::Linear, FillStyle::Radial, FillStyle::Focal}) {
        for (const Gradient::Spread spread :
            {Gradient::Spread::Pad, Gradient::Spread::Reflect, Gradient::Spread::Repeat}) {
            QImage whole(51, 41, QImage::Format_ARGB32_Premultiplied), stretches = whole;
            stretches.fill(Qt::transparent);
            palette->paint(whole, QPointF(3, 4), toSquare, type, -0.6, spread);
            palette->paint(stretches, QPointF(3, 4), toSquare, type, -0.6, spread, rows);
            int differ = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = rows[static_cast<std::size_t>(y)].begin; x < rows[static_cast<std::size_t>(y)].end; ++x)
                    differ += whole.pixel(x, y) != stretches.pixel(x, y);
            EXPECT_EQ(differ, 0) << "type " << int(type) << ", spread " << int(spread);
            EXPECT_EQ(stretches.pixel(0, 5), 0u) << "a row left out stays as it was";
        }
    }
}

} // namespace
