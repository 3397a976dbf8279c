// Bitmap filters worked out on tiny layers: how wide a blur's box is for a
// given blur and screen scale, and how it spreads one lit pixel.

#include "Player/Render/Filters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace flash;

namespace {

// One opaque white pixel in the middle of a clear row, blurred across only.
std::vector<int> blurredRow(double blur, double scale, int passes)
{
    QImage img(41, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setPixel(20, 0, qRgba(255, 255, 255, 255));
    filters::blur(img, blur, 0, passes, scale);
    std::vector<int> alpha;
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(0));
    for (int x = 0; x < img.width(); ++x)
        alpha.push_back(qAlpha(line[x]));
    return alpha;
}

TEST(Filters, BlurBoxWidthTable)
{
    struct Case {
        const char* what;
        double blur, scale;
        int passes;
        int lit;         // pixels left with any alpha
        int centre, end; // alpha at the middle and at the outermost lit pixel
    };
    const Case cases[] = {
        {"a blur of one leaves the pixel alone", 1, 1, 1, 1, 255, 255},
        {"so does one at twice the scale", 1, 2, 1, 1, 255, 255},
        {"five pixels average five", 5, 1, 1, 5, 51, 51},
        {"an even blur counts half of its end pixels", 4, 1, 1, 5, 64, 32},
        {"two stage pixels at twice the scale span three", 2, 2, 1, 3, 85, 85},
        {"ten at twice the scale span nineteen", 10, 2, 1, 19, 13, 13},
        {"a second pass spreads as far again", 3, 1, 2, 5, 85, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> a = blurredRow(c.blur, c.scale, c.passes);
        int lit = 0;
        for (int v : a)
            lit += v > 0 ? 1 : 0;
        EXPECT_EQ(lit, c.lit);
        EXPECT_EQ(a[20], c.centre);
        EXPECT_EQ(a[static_cast<std::size_t>(20 + c.lit / 2)], c.end);
        EXPECT_EQ(a[static_cast<std::size_t>(20 - c.lit / 2)], c.end);
    }
}

// A blur is the same across as down: an image blurred down its columns is
// its transpose blurred along its rows, transposed back. Layers are tall,
// wide and thinner than the blur's reach, their pixels noise.
TEST(Filters, BlurDownMatchesBlurAcrossTable)
{
    struct Case {
        const char* what;
        int width, height;
        double blur, scale;
        int passes;
    };
    const Case cases[] = {
        {"a small box over a square", 37, 41, 3, 1, 1},
        {"an even box with part pixels at its ends", 50, 23, 6, 1.5, 2},
        {"a wide box, three passes", 64, 80, 20, 1, 3},
        {"a box far taller than the layer", 9, 5, 40, 2, 2},
        {"one row", 30, 1, 7, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        std::uint32_t seed = 12345;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int a = static_cast<int>(seed >> 24);
                img.setPixel(x, y,
                    qRgba(a * static_cast<int>((seed >> 8) & 0xff) / 255,
                        a * static_cast<int>((seed >> 16) & 0xff) / 255, a / 2, a));
            }
        const QImage transposed = img.transformed(QTransform(0, 1, 1, 0, 0, 0));
        QImage down = img, across = transposed;
        filters::blur(down, 0, c.blur, c.passes, c.scale);
        filters::blur(across, c.blur, 0, c.passes, c.scale);
        EXPECT_EQ(down, across.transformed(QTransform(0, 1, 1, 0, 0, 0)));
        EXPECT_NE(down, img);
    }
}

// A half-clear grey square with a bevel: where the bevel may go and what it
// leaves of the square.
TEST(Filters, BevelOverHalfClearObjectTable)
{
    struct Case {
        const char* what;
        bool inner, knockout, onTop;
        bool keepsObjectAlpha; // every pixel keeps the square's own alpha
        bool reachesOutside;   // some light or shade falls outside the square
    };
    const Case cases[] = {
        {"an inner bevel stays on the object and keeps its alpha", true, false, false, true, false},
        {"an inner knockout bevel stays on the object too", true, true, false, false, false},
        {"an outer bevel lies around the object", false, false, false, false, true},
        {"a full bevel lies around and over it", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img(21, 21, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        for (int y = 7; y < 14; ++y)
            for (int x = 7; x < 14; ++x)
                img.setPixel(x, y, qRgba(64, 64, 64, 128));
        const QImage source = img.copy();
        Filter f;
        f.kind = Filter::Kind::Bevel;
        f.highlight = {255, 0, 0, 255};
        f.color = {0, 0, 255, 255};
        f.blurX = f.blurY = 3;
        f.distance = 2;
        f.angle = 0.785398;
        f.inner = c.inner;
        f.knockout = c.knockout;
        f.onTop = c.onTop;
        filters::apply(img, f, 1.0);
        bool keeps = true, outside = false;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                const int a = qAlpha(img.pixel(x, y)), s = qAlpha(source.pixel(x, y));
                keeps = keeps && a == s;
                outside = outside || (s == 0 && a > 0);
            }
        EXPECT_EQ(keeps, c.keepsObjectAlpha);
        EXPECT_EQ(outside, c.reachesOutside);
        if (!c.knockout && !c.onTop) {
            // the square's middle, away from its edges, is left as it was
            EXPECT_EQ(img.pixel(10, 10), source.pixel(10, 10));
        }
    }
}

} // namespace
