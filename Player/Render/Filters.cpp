/*
 * Runs bitmap filters in place on a layer whose rows are read as premultiplied 32-bit pixels. The
 * entry point picks a routine by the filter's kind; blurs, shadows and bevels first split the
 * pixels into tightly packed byte planes and share one box blur over them. Shadows and bevels then
 * colour the blurred alpha and combine it with the untouched picture, while the matrix and
 * displacement filters work on the pixels directly. The two measuring functions derive their room
 * from the same boxes as the blur, so a change to the box arithmetic or the pass limit moves both
 * together.
 */
#include "Player/Render/Filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace flash::filters {

namespace {

// Blur radii beyond this many pixels, and passes beyond three, cost much and
// show little more.
constexpr int kMaxRadius = 128;
constexpr int kMaxPasses = 3;

// One box of a blur pass: `reach` whole pixels either side at full weight and
// the next pixel either side at `edge`/256, so a box can be any width, not
// only an odd number of pixels.
struct Box {
    int reach = 0;
    int edge = 0;
    bool none() const { return reach == 0 && edge == 0; }
    // Pixels the box touches on one side, with a partial end counted as a whole one. The size
    // calculations multiply this by the number of passes.
    int span() const { return reach + (edge > 0 ? 1 : 0); }
};

// A blur of b stage pixels averages a box whose first and last samples lie
// b - 1 stage pixels apart: at s device pixels a stage pixel that is s * (b - 1)
// device pixels, so the box is s * (b - 1) + 1 wide. A blur of 1 or less
// leaves the picture alone.
Box boxOf(double blur, double scale)
{
    // The cap gives a width of at most 257, so a reach of at most 128. That also keeps the
    // weighted sums of the blur passes well within an int.
    const double width = std::min(scale * (blur - 1.0) + 1.0, 2.0 * kMaxRadius + 1.0);
    // The negated test also catches a width that is not a number, which would slip past a plain
    // `width <= 1.0`.
    if (!(width > 1.0))
        return {};
    Box b;
    // A blur of 4 at scale 1 is 4 wide: reach is floor(1.5) = 1, which makes three whole pixels,
    // and the remaining 1 is split into an edge of 128/256 on each side.
    b.reach = static_cast<int>(std::floor((width - 1.0) / 2.0));
    b.edge = static_cast<int>(std::lround((width - (2.0 * b.reach + 1.0)) / 2.0 * 256.0));
    // Rounding can push the edge up to a whole pixel: a width of 4.999 gives reach 1 and edge 256.
    // It is carried into the reach, so the edge stays within 0 to 255.
    if (b.edge >= 256) {
        ++b.reach;
        b.edge = 0;
    }
    return b;
}

// One running-sum box blur pass along a row of `n` values; sums are kept in
// 1/256ths so the box's partial end pixels count. `padded` is scratch room.
void blurLine(const std::uint8_t* in, std::uint8_t* out, int n, Box box, std::vector<std::uint8_t>& padded)
{
    const int r = box.reach, e = box.edge;
    if (n <= 0)
        return;
    const std::size_t count = static_cast<std::size_t>(n);
    // The row is still copied when there is nothing to blur, so `out` holds a valid result either
    // way.
    if (box.none()) {
        std::copy_n(in, count, out);
        return;
    }
    // the row between r + 1 clear values each side: no sample needs a test
    const std::size_t side = static_cast<std::size_t>(r) + 1;
    // Pixels beyond the ends count as 0, so the picture fades toward its borders. The r + 1 values
    // each side cover the farthest samples, at[-r - 1] and at[n + r], even when the row is shorter
    // than the box.
    padded.assign(count + 2 * side, 0);
    std::copy_n(in, count, padded.begin() + static_cast<std::ptrdiff_t>(side));
    const std::uint8_t* at = padded.data() + side;
    // The total weight of the box, in 1/256ths: with reach 1 and edge 128 it is 768 + 256 = 1024.
    // A lone 255 then gives 64 at its own place and 32 two pixels away.
    const int w = 256 * (2 * r + 1) + 2 * e;
    int full = 0; // the whole pixels within reach
    for (int i = -r; i <= r; ++i)
        full += at[i];
    for (int i = 0; i < n; ++i) {
        const int sum = 256 * full + e * (at[i - r - 1] + at[i + r + 1]);
        out[i] = static_cast<std::uint8_t>((sum + w / 2) / w);
        // Slides the window to i + 1 after the output is taken: the pixel entering on the right is
        // added and the leftmost whole one dropped. Moving this before the sum would shift the
        // picture by a pixel.
        full += at[i + r + 1] - at[i - r];
    }
}

// Alpha channel of a premultiplied image.
std::vector<std::uint8_t> alphaOf(const QImage& img)
{
    std::vector<std::uint8_t> a(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            a[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width()) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(qAlpha(line[x]));
    }
    return a;
}

// The pass of blurLine down every column at once: the columns' running
// sums advance a row at a time, so the pass reads and writes whole rows in
// order rather than bytes a row apart.
void blurColumns(const std::uint8_t* in, std::uint8_t* out, int w, int h, Box box)
{
    const int r = box.reach, e = box.edge;
    const std::size_t width = static_cast<std::size_t>(w);
    const std::vector<std::uint8_t> none(width, 0);
    // Rows above and below the picture read as one shared row of zeros, which matches the clear
    // padding used along rows.
    auto row = [&](int y) { return y >= 0 && y < h ? in + static_cast<std::size_t>(y) * width : none.data(); };
    const int weight = 256 * (2 * r + 1) + 2 * e;
    std::vector<int> full(width, 0); // each column's whole pixels within reach
    for (int y = -r; y <= r; ++y) {
        const std::uint8_t* line = row(y);
        for (std::size_t x = 0; x < width; ++x)
            full[x] += line[x];
    }
    // `in` and `out` must be different buffers: rows already passed are read again as `above` and
    // `leaving`, so writing in place would feed blurred values back into the sums.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* above = row(y - r - 1);
        const std::uint8_t* below = row(y + r + 1);
        const std::uint8_t* leaving = row(y - r);
        std::uint8_t* o = out + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const int sum = 256 * full[x] + e * (above[x] + below[x]);
            o[x] = static_cast<std::uint8_t>((sum + weight / 2) / weight);
            full[x] += below[x] - leaving[x];
        }
    }
}

// Blurs one w by h plane in place. Each pass goes along the rows and then down the columns, and
// repeating the box brings its square profile closer to a smooth bell shape.
void blurPlane(std::vector<std::uint8_t>& p, int w, int h, Box bx, Box by, int passes)
{
    passes = std::clamp(passes, 1, kMaxPasses);
    std::vector<std::uint8_t> tmp(p.size()), padded;
    for (int k = 0; k < passes; ++k) {
        if (!bx.none()) {
            for (int y = 0; y < h; ++y)
                blurLine(p.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                    tmp.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w, bx, padded);
            // The swap makes the fresh result the input of the next step. As a skipped direction
            // does no swap, the result ends up in `p` whichever directions run.
            p.swap(tmp);
        }
        if (!by.none()) {
            blurColumns(p.data(), tmp.data(), w, h, by);
            p.swap(tmp);
        }
    }
}

// Reads a plane with everything outside it as 0, so callers can shift coordinates freely without
// testing bounds.
std::uint8_t sampleShifted(const std::vector<std::uint8_t>& a, int w, int h, int x, int y)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    return a[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
}

// Turns a straight colour into a premultiplied pixel, with `alpha` (0 to 1) multiplied onto the
// colour's own alpha. Opaque red at 0.5 becomes red 128, alpha 128. The clamp keeps larger or
// negative factors in range.
QRgb premul(Rgba c, double alpha)
{
    const double a = std::clamp(alpha * c.a / 255.0, 0.0, 1.0);
    return qRgba(static_cast<int>(c.r * a + 0.5), static_cast<int>(c.g * a + 0.5), static_cast<int>(c.b * a + 0.5),
        static_cast<int>(255 * a + 0.5));
}

QRgb over(QRgb top, QRgb bottom)
{
    // What the top leaves uncovered shows the bottom: a top alpha of 128 over an opaque bottom
    // gives 128 + 127 = 255.
    const int ia = 255 - qAlpha(top);
    auto ch = [ia](int t, int b) { return std::min(255, t + (b * ia + 127) / 255); };
    return qRgba(ch(qRed(top), qRed(bottom)), ch(qGreen(top), qGreen(bottom)), ch(qBlue(top), qBlue(bottom)),
        ch(qAlpha(top), qAlpha(bottom)));
}

// `top` laid over `bottom` only where `bottom` is: the result keeps the
// bottom's alpha.
QRgb atop(QRgb top, QRgb bottom)
{
    // The top is scaled by the bottom's alpha, so an opaque top over a bottom of alpha 128
    // contributes at most 128 a channel. Where the bottom is clear the result is clear.
    const int ba = qAlpha(bottom), ia = 255 - qAlpha(top);
    auto ch = [ba, ia](int t, int b) { return std::min(255, (t * ba + b * ia + 127) / 255); };
    return qRgba(ch(qRed(top), qRed(bottom)), ch(qGreen(top), qGreen(bottom)), ch(qBlue(top), qBlue(bottom)), ba);
}

// Scales the alpha along with the colours, despite the name, so the pixel stays premultiplied. A
// factor of 255 leaves it unchanged and 0 clears it.
QRgb scaleRgb(QRgb p, int f255)
{
    auto ch = [f255](int v) { return (v * f255 + 127) / 255; };
    return qRgba(ch(qRed(p)), ch(qGreen(p)), ch(qBlue(p)), ch(qAlpha(p)));
}

// Shadows and glows: the object's alpha, blurred, moved and coloured.
void shadow(QImage& img, const Filter& f, double scale, double dx, double dy)
{
    const int w = img.width(), h = img.height();
    std::vector<std::uint8_t> a = alphaOf(img);
    // The unblurred alpha is kept apart, because it later masks the effect to the inside or
    // outside of the object.
    const std::vector<std::uint8_t> src = a;
    // An inner shadow is cast by what surrounds the object, so the alpha is inverted before the
    // blur spreads it inward.
    if (f.inner)
        for (auto& v : a)
            v = static_cast<std::uint8_t>(255 - v);
    blurPlane(a, w, h, boxOf(f.blurX, scale), boxOf(f.blurY, scale), std::max(1, f.passes));
    const int ox = static_cast<int>(std::lround(dx)), oy = static_cast<int>(std::lround(dy));
    std::vector<QRgb> table(256);
    std::vector<QRgb> gradientTable;
    if (!f.gradient.empty()) {
        gradientTable.resize(256);
        // Tabulates the gradient for the 256 possible alpha levels, so the pixel loop needs no
        // search through the stops.
        for (int i = 0; i < 256; ++i) {
            const double t = i / 255.0;
            // The first and last stops stand in when no pair encloses t. The clamp on u then gives
            // the first colour before the gradient's start and the last one after its end; a
            // single stop has no span and gives its own colour throughout.
            const GradientStop* lo = &f.gradient.front();
            const GradientStop* hi = &f.gradient.back();
            for (std::size_t k = 0; k + 1 < f.gradient.size(); ++k)
                if (t >= f.gradient[k].position && t <= f.gradient[k + 1].position) {
                    lo = &f.gradient[k];
                    hi = &f.gradient[k + 1];
                    break;
                }
            const double span = hi->position - lo->position;
            const double u = span > 0 ? std::clamp((t - lo->position) / span, 0.0, 1.0) : 0.0;
            // Stops are blended as straight colours and premultiplied afterwards, so the alpha is
            // applied once.
            auto l = [u](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * u)); };
            const Rgba c{l(lo->color.r, hi->color.r), l(lo->color.g, hi->color.g), l(lo->color.b, hi->color.b),
                l(lo->color.a, hi->color.a)};
            gradientTable[static_cast<std::size_t>(i)] = premul(c, 1.0);
        }
    }
    // Strength multiplies the blurred alpha and saturates: at strength 2 a level of 64 gives about
    // half of the colour, and levels from 128 up give all of it.
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = premul(f.color, std::clamp(i / 255.0 * f.strength, 0.0, 1.0));
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Subtracting the offset moves the shadow toward positive x and y by that amount,
            // since each pixel looks back to where its shade came from.
            const int v = sampleShifted(a, w, h, x - ox, y - oy);
            const int s = src[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            QRgb sh;
            if (!gradientTable.empty()) {
                // With a gradient, strength moves the position along it rather than the opacity:
                // level 100 at strength 2 reads entry 200. The clamp keeps the index inside the
                // table.
                const int strong = std::clamp(static_cast<int>(v * f.strength), 0, 255);
                sh = scaleRgb(gradientTable[static_cast<std::size_t>(strong)], 255);
            } else {
                sh = table[static_cast<std::size_t>(v)];
            }
            if (f.inner) {
                // only inside the object
                line[x] = f.knockout || !f.compositeSource ? scaleRgb(sh, s) : atop(sh, line[x]);
            } else {
                // Knockout shows the shadow only as far as the object leaves a pixel uncovered.
                // Without the source, the whole shadow shows, including the part under the object;
                // otherwise the object is laid over it.
                if (f.knockout)
                    line[x] = scaleRgb(sh, 255 - s);
                else if (!f.compositeSource)
                    line[x] = sh;
                else
                    line[x] = over(line[x], sh);
            }
        }
    }
}

// Shades the object from the slope of its blurred alpha, found as the difference between two
// samples an offset apart on either side of each pixel. The pixels can be overwritten as it goes
// because both samples come from the separate plane.
void bevel(QImage& img, const Filter& f, double scale)
{
    const int w = img.width(), h = img.height();
    std::vector<std::uint8_t> a = alphaOf(img);
    const std::vector<std::uint8_t> src = a;
    blurPlane(a, w, h, boxOf(f.blurX, scale), boxOf(f.blurY, scale), std::max(1, f.passes));
    const double rad = f.angle;
    // The angle goes to the trigonometric functions as it is, so it is in radians. The offset is
    // rounded to whole device pixels after scaling.
    const int ox = static_cast<int>(std::lround(std::cos(rad) * f.distance * scale));
    const int oy = static_cast<int>(std::lround(std::sin(rad) * f.distance * scale));
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // With an offset toward the lower right, a pixel on the upper left rim finds the
            // object ahead and nothing behind, so it takes the highlight. In a flat interior both
            // samples agree and the effect is clear.
            const int lit = sampleShifted(a, w, h, x + ox, y + oy);
            const int dark = sampleShifted(a, w, h, x - ox, y - oy);
            const double d = (lit - dark) / 255.0 * f.strength; // > 0: the side facing the light
            const int s = src[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            // The difference sets the opacity: samples of 200 and 50 at strength 1 give 150/255,
            // so the highlight is applied at about 59%. Strength can push it past 1, hence the
            // limit.
            QRgb e = d > 0 ? premul(f.highlight, std::min(1.0, d)) : premul(f.color, std::min(1.0, -d));
            // inner bevels light the object, outer ones lie under it, full
            // ones over it; knockout leaves out the object itself
            if (f.knockout)
                line[x] = f.inner ? scaleRgb(e, s) : f.onTop ? e : scaleRgb(e, 255 - s);
            else if (f.inner)
                line[x] = atop(e, line[x]);
            else
                line[x] = f.onTop ? over(e, line[x]) : over(line[x], e);
        }
    }
}

// Applies four rows of five factors, one row each for red, green, blue and alpha; the fifth factor
// is an offset in 0 to 255 levels. A shorter list leaves the picture unchanged.
void colorMatrix(QImage& img, const std::vector<float>& m)
{
    if (m.size() < 20)
        return;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // The matrix works on straight colours, so the alpha is divided out first: red 64 at
            // alpha 128 becomes 127.5. A clear pixel counts as black, which avoids dividing by
            // zero, and offsets may still make it visible.
            const double r = a ? qRed(p) * 255.0 / a : 0, g = a ? qGreen(p) * 255.0 / a : 0,
                         b = a ? qBlue(p) * 255.0 / a : 0;
            auto row = [&](int k) {
                return std::clamp(
                    m[k] * r + m[k + 1] * g + m[k + 2] * b + m[k + 3] * static_cast<double>(a) + m[k + 4], 0.0, 255.0);
            };
            // All four results are taken from the old pixel before it is overwritten, and the
            // colours are then premultiplied by the new alpha rather than the old one.
            const double nr = row(0), ng = row(5), nb = row(10), na = row(15);
            const double f = na / 255.0;
            line[x] = qRgba(static_cast<int>(nr * f + 0.5), static_cast<int>(ng * f + 0.5),
                static_cast<int>(nb * f + 0.5), static_cast<int>(na + 0.5));
        }
    }
}

void convolution(QImage& img, const Filter& f)
{
    const int mx = f.matrixX, my = f.matrixY;
    // Sides outside 1 to 15, or fewer factors than the sides call for, leave the picture
    // unchanged. The checks on the sides come first, so their product is small and positive when
    // compared with the size.
    if (mx <= 0 || my <= 0 || mx > 15 || my > 15 || f.matrix.size() < static_cast<std::size_t>(mx * my))
        return;
    // Neighbours must be read as they were before the filter, so a copy is taken before any row is
    // written.
    const QImage src = img.copy();
    const double div = f.divisor == 0 ? 1 : f.divisor;
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int j = 0; j < my; ++j) {
                for (int i = 0; i < mx; ++i) {
                    // The matrix is centred on the pixel, rounding down: three columns cover -1 to
                    // 1, two cover -1 and 0. Its first factor weighs the upper left neighbour.
                    int sx = x + i - mx / 2, sy = y + j - my / 2;
                    QRgb p;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                        // Beyond the border either the nearest edge pixel is repeated or the
                        // filter's colour, premultiplied like the rest, takes its place.
                        if (f.clamp) {
                            sx = std::clamp(sx, 0, w - 1);
                            sy = std::clamp(sy, 0, h - 1);
                            p = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
                        } else {
                            p = premul(f.color, 1.0);
                        }
                    } else {
                        p = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
                    }
                    const double k = f.matrix[static_cast<std::size_t>(j * mx + i)];
                    acc[0] += k * qRed(p);
                    acc[1] += k * qGreen(p);
                    acc[2] += k * qBlue(p);
                    acc[3] += k * qAlpha(p);
                }
            }
            auto c = [&](double v) { return static_cast<int>(std::clamp(v / div + f.bias, 0.0, 255.0)); };
            // The colours are capped at the final alpha, kept or computed, because factors and
            // bias could otherwise lift them above what a premultiplied pixel may hold.
            const int na = f.preserveAlpha ? qAlpha(out[x]) : c(acc[3]);
            out[x] = qRgba(std::min(c(acc[0]), na), std::min(c(acc[1]), na), std::min(c(acc[2]), na), na);
        }
    }
}

// Each pixel takes the one its map's channels point at: (value - 128) / 256
// of the filter's scale away. Where the map does not reach nothing moves.
void displacement(QImage& img, const Filter& f, double scale, QPoint origin)
{
    if (!f.map || f.map->isNull() || scale <= 0)
        return;
    // The conversion undoes any premultiplying, so a half-clear map pixel still moves by its full
    // colour values.
    const QImage map = f.map->convertToFormat(QImage::Format_ARGB32);
    const QImage src = img.copy();
    const int w = img.width(), h = img.height();
    auto channel = [](QRgb p, int which) {
        switch (which) {
        case 1: return qRed(p);
        case 2: return qGreen(p);
        case 4: return qBlue(p);
        case 8: return qAlpha(p);
        // A selector that names no single channel gives the neutral 128, so there is no movement
        // along that axis.
        default: return 128;
        }
    };
    const QRgb outside = premul(f.color, 1.0);
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Finds the map row for a device row: at y 25, origin 5, scale 2 and mapY 3 it is
        // floor(10) - 3 = 7. Flooring sends places just before the origin to row -1, outside the
        // map, where truncating would fold them into row 0.
        const int my = static_cast<int>(std::floor((y - origin.y()) / scale)) - f.mapY;
        const auto* mapLine =
            my >= 0 && my < map.height() ? reinterpret_cast<const QRgb*>(map.constScanLine(my)) : nullptr;
        for (int x = 0; x < w; ++x) {
            const int mx = static_cast<int>(std::floor((x - origin.x()) / scale)) - f.mapX;
            int cx = 128, cy = 128;
            if (mapLine && mx >= 0 && mx < map.width()) {
                cx = channel(mapLine[mx], f.componentX);
                cy = channel(mapLine[mx], f.componentY);
            }
            // With scaleX 64 at scale 1, a map value of 255 reads from 31 pixels to the right and
            // a value of 0 from 32 pixels to the left.
            int sx = x + static_cast<int>(std::floor((cx - 128) * f.scaleX / 256.0 * scale));
            int sy = y + static_cast<int>(std::floor((cy - 128) * f.scaleY / 256.0 * scale));
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                switch (f.edge) {
                case Filter::Edge::Wrap:
                    // The remainder of a negative number is negative in C++, so the width is added
                    // and the remainder taken again: -3 in a width of 10 becomes 7.
                    sx = ((sx % w) + w) % w;
                    sy = ((sy % h) + h) % h;
                    break;
                case Filter::Edge::Clamp:
                    sx = std::clamp(sx, 0, w - 1);
                    sy = std::clamp(sy, 0, h - 1);
                    break;
                // If either coordinate falls outside, both go back, so the pixel keeps its own
                // colour instead of moving along one axis.
                case Filter::Edge::Ignore:
                    sx = x;
                    sy = y;
                    break;
                // The colour is written here and the loop moves on, because the coordinates are
                // still out of range for the copy below.
                case Filter::Edge::Color: out[x] = outside; continue;
                }
            }
            out[x] = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
        }
    }
}

} // namespace

void blur(QImage& img, double blurX, double blurY, int passes, double scale)
{
    const int w = img.width(), h = img.height();
    const Box bx = boxOf(blurX, scale), by = boxOf(blurY, scale);
    // Leaves before the planes are allocated when neither direction would change anything or the
    // picture has no pixels.
    if ((bx.none() && by.none()) || w == 0 || h == 0)
        return;
    std::vector<std::uint8_t> planes[4];
    for (auto& p : planes)
        p.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t k =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            planes[0][k] = static_cast<std::uint8_t>(qRed(line[x]));
            planes[1][k] = static_cast<std::uint8_t>(qGreen(line[x]));
            planes[2][k] = static_cast<std::uint8_t>(qBlue(line[x]));
            planes[3][k] = static_cast<std::uint8_t>(qAlpha(line[x]));
        }
    }
    // The planes are blurred alike while still premultiplied, so clear pixels add no colour of
    // their own to their neighbours.
    for (auto& p : planes)
        blurPlane(p, w, h, bx, by, std::max(1, passes));
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t k =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            const int a = planes[3][k];
            line[x] = qRgba(
                std::min<int>(planes[0][k], a), std::min<int>(planes[1][k], a), std::min<int>(planes[2][k], a), a);
        }
    }
}

int padding(const Filter& f, double scale)
{
    switch (f.kind) {
    case Filter::Kind::ColorMatrix:
    case Filter::Kind::DisplacementMap: return 0;
    // The larger side of the matrix is used for every side of the object, which is more than the
    // half it reaches from its centre.
    case Filter::Kind::Convolution: return std::max(f.matrixX, f.matrixY);
    default: {
        // Each pass spreads the picture by one more span. Blur 4 at scale 1 spans 2, so three
        // passes need 6; a distance of 4 and the spare 2 make 12.
        const int blur =
            std::max(boxOf(f.blurX, scale).span(), boxOf(f.blurY, scale).span()) * std::clamp(f.passes, 1, kMaxPasses);
        // The full distance is added whatever the angle, as the result is one number for all
        // sides, and its absolute value covers negative distances.
        return std::min(blur + static_cast<int>(std::ceil(std::abs(f.distance) * scale)) + 2, 4 * kMaxRadius);
    }
    }
}

QRect covered(const QRect& source, const Filter& f)
{
    if (f.kind == Filter::Kind::ColorMatrix || f.kind == Filter::Kind::Convolution
        || f.kind == Filter::Kind::DisplacementMap || source.isEmpty())
        return source;
    const int passes = std::clamp(f.passes, 1, kMaxPasses);
    // The two axes are measured apart here, unlike the single figure for padding, so a purely
    // horizontal blur does not grow the height.
    const int rx = boxOf(f.blurX, 1.0).span() * passes, ry = boxOf(f.blurY, 1.0).span() * passes;
    const QRect blurred = source.adjusted(-rx, -ry, rx, ry);
    if (f.kind == Filter::Kind::Blur)
        return blurred;
    // Inner effects stay within the object.
    if (f.inner)
        return source;
    // Rounded the same way as the offsets used in drawing, so at a scale of 1 the area follows
    // where the shifted copy lands.
    const QPoint offset(static_cast<int>(std::lround(std::cos(f.angle) * f.distance)),
        static_cast<int>(std::lround(std::sin(f.angle) * f.distance)));
    // The source stays in the union because a distant shadow need not overlap the object that
    // casts it.
    QRect area = source | blurred.translated(offset);
    // A bevel lights one side and shades the other.
    if (f.kind == Filter::Kind::Bevel || f.kind == Filter::Kind::GradientBevel)
        area |= blurred.translated(-offset);
    return area;
}

// The blurred kinds spread within the layer as given and are cut off at its border, so the caller
// must have left the room beforehand.
void apply(QImage& layer, const Filter& f, double scale, QPoint origin)
{
    if (layer.isNull())
        return;
    switch (f.kind) {
    case Filter::Kind::Blur: blur(layer, f.blurX, f.blurY, std::max(1, f.passes), scale); break;
    case Filter::Kind::DropShadow:
        // The distance is in stage pixels and is turned into a device offset here; the shadow
        // routine rounds it.
        shadow(layer, f, scale, std::cos(f.angle) * f.distance * scale, std::sin(f.angle) * f.distance * scale);
        break;
    // A plain glow is a shadow with no offset, so its angle and distance have no effect on the
    // drawing.
    case Filter::Kind::Glow: shadow(layer, f, scale, 0, 0); break;
    case Filter::Kind::GradientGlow:
        shadow(layer, f, scale, std::cos(f.angle) * f.distance * scale, std::sin(f.angle) * f.distance * scale);
        break;
    case Filter::Kind::Bevel:
    case Filter::Kind::GradientBevel: {
        // A copy is changed because the caller's filter is const. With fewer than two stops the
        // filter's own highlight and colour are used; stops between the first and last play no
        // part.
        Filter b = f;
        if (f.kind == Filter::Kind::GradientBevel && f.gradient.size() >= 2) {
            // The gradient runs from the highlight to the shadow.
            b.highlight = f.gradient.front().color;
            b.color = f.gradient.back().color;
        }
        bevel(layer, b, scale);
        break;
    }
    case Filter::Kind::ColorMatrix: colorMatrix(layer, f.matrix); break;
    case Filter::Kind::Convolution: convolution(layer, f); break;
    case Filter::Kind::DisplacementMap: displacement(layer, f, scale, origin); break;
    }
}

} // namespace flash::filters
