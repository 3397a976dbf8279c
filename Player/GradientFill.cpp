// Gradient fills painted pixel by pixel from their table of 256 colours.

#include "Player/GradientFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace flash {

namespace {

double toLinear(double v)
{
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Linear light (0..1) back to sRGB levels, finely enough that a blend across
// a hard edge keeps its dark end.
constexpr int kLinearSteps = 1 << 14;

const std::uint8_t* srgbOfLinear()
{
    static const auto table = [] {
        std::vector<std::uint8_t> t(kLinearSteps + 1);
        for (int k = 0; k <= kLinearSteps; ++k) {
            double v = static_cast<double>(k) / kLinearSteps;
            v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
        }
        return t;
    }();
    return table.data();
}

inline int srgbLevel(float linear)
{
    const int k = static_cast<int>(std::clamp(linear, 0.0f, 1.0f) * kLinearSteps + 0.5f);
    return srgbOfLinear()[k];
}

inline int level(float v)
{
    return std::clamp(static_cast<int>(v + 0.5f), 0, 255);
}

} // namespace

// Walking the table, each entry moves on by at most one pair of stops, once
// it reaches the next stop's ratio, and blends that pair. Stops of equal
// ratio so each show for one entry and make hard edges, and stops out of
// order are passed over.
GradientRamp::GradientRamp(const Gradient& g, const ColorTransform& cx) : m_linear(g.linearRgb)
{
    if (g.stops.empty()) {
        m_empty = true;
        return;
    }
    const std::size_t n = std::min<std::size_t>(g.stops.size(), 16);
    int ratio[16];
    Rgba colour[16];
    for (std::size_t k = 0; k < n; ++k) {
        ratio[k] = std::clamp(static_cast<int>(std::lround(g.stops[k].position * 255)), 0, 255);
        colour[k] = cx.apply(g.stops[k].color);
    }
    // In linear light a stop counts by its colour premultiplied, taken to
    // linear light, the alpha divided back out and kept in whole steps of
    // linear light (0 to 255); the stops blend so, straight.
    auto linearOf = [](int c, int alpha) {
        if (alpha <= 0)
            return 0.0;
        const double premultiplied = std::round(c * alpha / 255.0);
        return std::min(255.0, std::floor(toLinear(premultiplied) * 255 * 255 / alpha + 1e-9)) / 255;
    };
    auto entryAt = [&](int i, std::size_t k) {
        const Rgba a = colour[k], b = colour[std::min(k + 1, n - 1)];
        const int span = k + 1 < n ? ratio[k + 1] - ratio[k] : 0;
        const double t = span > 0 ? std::clamp(static_cast<double>(i - ratio[k]) / span, 0.0, 1.0) : 0.0;
        Entry e{};
        e.a = static_cast<float>(std::lround(a.a + (b.a - a.a) * t));
        const int from[3] = {a.r, a.g, a.b}, to[3] = {b.r, b.g, b.b};
        if (m_linear) {
            // Between stops of unlike alpha the colour leans toward the more
            // transparent one: each stop weighs by the inverse of its alpha.
            const double lean = a.a > 0 && b.a > 0 && a.a != b.a ? (t / b.a) / ((1 - t) / a.a + t / b.a) : t;
            for (int c = 0; c < 3; ++c) {
                const double x = linearOf(from[c], a.a), y = linearOf(to[c], b.a);
                e.c[c] = static_cast<float>(x + (y - x) * lean);
            }
        } else {
            for (int c = 0; c < 3; ++c)
                e.c[c] = static_cast<float>(std::lround(from[c] + (to[c] - from[c]) * t));
        }
        return e;
    };
    for (int i = 0, k = 0; i < 256; ++i) {
        const auto pair = static_cast<std::size_t>(k);
        m_entries[static_cast<std::size_t>(i)] = entryAt(i, pair);
        if (pair + 1 < n && i >= ratio[pair + 1])
            ++k;
    }
}

QRgb GradientRamp::at(double p) const
{
    if (m_empty)
        return 0;
    p = std::clamp(p, 0.0, 255.0);
    const int i = std::min(static_cast<int>(p), 254);
    const auto f = static_cast<float>(p - i);
    const Entry& e0 = m_entries[static_cast<std::size_t>(i)];
    const Entry& e1 = m_entries[static_cast<std::size_t>(i) + 1];
    int c[3];
    for (int k = 0; k < 3; ++k) {
        const float v = e0.c[k] + (e1.c[k] - e0.c[k]) * f;
        c[k] = m_linear ? srgbLevel(v) : level(v);
    }
    const int a = level(e0.a + (e1.a - e0.a) * f);
    if (a == 255)
        return qRgba(c[0], c[1], c[2], 255);
    auto premultiply = [a](int v) { return (v * a + 127) / 255; };
    return qRgba(premultiply(c[0]), premultiply(c[1]), premultiply(c[2]), a);
}

namespace {

// Whole part toward minus infinity, for positions far smaller than the
// range of an int64 (kept so by the clamps before it).
inline double floorOf(double v)
{
    const auto i = static_cast<double>(static_cast<std::int64_t>(v));
    return i > v ? i - 1 : i;
}

// Neighbouring entries as a start and a step.
struct Pair {
    float c[3], dc[3], a, da;
};

// Two colours an entry, taken where neighbours differ by a level or two
// (half a level off at most); between entries further apart (a hard edge)
// each pixel blends them itself.
constexpr int kSubsteps = 2;

struct Lookup {
    std::array<Pair, 256> pairs;
    std::array<bool, 256> sharp;
    std::array<QRgb, 255 * kSubsteps + 1> colours;
    bool linear;
    const std::uint8_t* srgb;

    QRgb blend(int i, float f) const
    {
        const Pair& q = pairs[static_cast<std::size_t>(i)];
        int c[3];
        for (int k = 0; k < 3; ++k) {
            const float v = q.c[k] + q.dc[k] * f;
            c[k] = linear ? srgb[static_cast<int>(std::clamp(v, 0.0f, 1.0f) * kLinearSteps + 0.5f)]
                          : static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
        }
        const int a = static_cast<int>(std::clamp(q.a + q.da * f, 0.0f, 255.0f) + 0.5f);
        if (a == 255)
            return 0xff000000u | static_cast<QRgb>(c[0] << 16 | c[1] << 8 | c[2]);
        auto premultiply = [a](int v) { return static_cast<QRgb>((v * a + 127) / 255); };
        return static_cast<QRgb>(a) << 24 | premultiply(c[0]) << 16 | premultiply(c[1]) << 8 | premultiply(c[2]);
    }

    // The colour at s along the gradient (0..1 its length), spread past it.
    template <Gradient::Spread spread>
    QRgb at(double s) const
    {
        if (std::isnan(s))
            s = 0;
        if constexpr (spread == Gradient::Spread::Reflect) {
            s = std::min(std::abs(s), 1e9);
            s -= 2 * floorOf(s / 2);
            if (s > 1)
                s = 2 - s;
        } else if constexpr (spread == Gradient::Spread::Repeat) {
            s = std::clamp(s, -1e9, 1e9);
            s -= floorOf(s);
        }
        // each entry holds the middle of its 256th of the gradient
        double p = s * 256 - 0.5;
        p = p > 0 ? (p < 255 ? p : 255) : 0;
        const auto i = static_cast<int>(p);
        if (sharp[static_cast<std::size_t>(i)])
            return blend(i, static_cast<float>(p - i));
        return colours[static_cast<std::size_t>(p * kSubsteps + 0.5)];
    }
};

template <Gradient::Spread spread>
void paintSpread(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
                 const Lookup& lookup)
{
    constexpr double kHalf = 16384;
    const double fx = std::clamp(focal, -0.98, 0.98);
    const double stepX = toSquare.m11(), stepY = toSquare.m12();
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const QPointF start = toSquare.map(origin + QPointF(0.5, y + 0.5));
        const double x0 = start.x(), y0 = start.y();
        if (type == FillStyle::Linear) {
            for (int x = 0; x < width; ++x)
                line[x] = lookup.at<spread>((x0 + stepX * x + kHalf) / (2 * kHalf));
        } else if (type == FillStyle::Focal && fx != 0) {
            // where the ray from the focal point through here meets the
            // circle, the gradient's end
            const double keep = 1 - fx * fx;
            for (int x = 0; x < width; ++x) {
                const double dx = (x0 + stepX * x) / kHalf - fx, dy = (y0 + stepY * x) / kHalf;
                const double along = fx * dx;
                line[x] = lookup.at<spread>((along + std::sqrt(along * along + (dx * dx + dy * dy) * keep)) / keep);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const double gx = x0 + stepX * x, gy = y0 + stepY * x;
                line[x] = lookup.at<spread>(std::sqrt(gx * gx + gy * gy) / kHalf);
            }
        }
    }
}

} // namespace

void GradientRamp::paint(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
                         Gradient::Spread spread) const
{
    if (m_empty) {
        out.fill(Qt::transparent);
        return;
    }
    auto lookup = std::make_unique<Lookup>();
    lookup->linear = m_linear;
    lookup->srgb = srgbOfLinear();
    for (std::size_t i = 0; i < 256; ++i) {
        const Entry& e0 = m_entries[i];
        const Entry& e1 = m_entries[std::min<std::size_t>(i + 1, 255)];
        Pair& q = lookup->pairs[i];
        // in sRGB levels, how far apart the two lie
        float apart = std::abs(e1.a - e0.a);
        for (int k = 0; k < 3; ++k) {
            q.c[k] = e0.c[k];
            q.dc[k] = e1.c[k] - e0.c[k];
            apart = std::max(apart, m_linear ? static_cast<float>(std::abs(srgbLevel(e1.c[k]) - srgbLevel(e0.c[k])))
                                             : std::abs(q.dc[k]));
        }
        q.a = e0.a;
        q.da = e1.a - e0.a;
        lookup->sharp[i] = apart > 2;
    }
    for (int j = 0; j <= 255 * kSubsteps; ++j) {
        const int i = std::min(j / kSubsteps, 254);
        lookup->colours[static_cast<std::size_t>(j)] = lookup->blend(i, static_cast<float>(j - i * kSubsteps) / kSubsteps);
    }
    switch (spread) {
    case Gradient::Spread::Pad:
        paintSpread<Gradient::Spread::Pad>(out, origin, toSquare, type, focal, *lookup);
        break;
    case Gradient::Spread::Reflect:
        paintSpread<Gradient::Spread::Reflect>(out, origin, toSquare, type, focal, *lookup);
        break;
    case Gradient::Spread::Repeat:
        paintSpread<Gradient::Spread::Repeat>(out, origin, toSquare, type, focal, *lookup);
        break;
    }
}

} // namespace flash
