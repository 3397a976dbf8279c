// Gradient fills painted pixel by pixel from their table of 256 colours.

#include "Player/Render/GradientFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

GradientStops::GradientStops(const Gradient& g, const ColorTransform& cx)
    : count(static_cast<int>(std::min<std::size_t>(g.stops.size(), kMaxStops))), linearRgb(g.linearRgb)
{
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        ratio[k] = std::clamp(static_cast<int>(std::lround(g.stops[k].position * 255)), 0, 255);
        colour[k] = cx.apply(g.stops[k].color);
    }
}

GradientRamp::GradientRamp(const Gradient& g, const ColorTransform& cx) : GradientRamp(GradientStops(g, cx)) {}

// Walking the table, each entry moves on by at most one pair of stops, once
// it reaches the next stop's ratio, and blends that pair. Stops of equal
// ratio so each show for one entry and make hard edges, and stops out of
// order are passed over.
GradientRamp::GradientRamp(const GradientStops& stops) : m_linear(stops.linearRgb)
{
    if (stops.count == 0) {
        m_empty = true;
        return;
    }
    const auto n = static_cast<std::size_t>(stops.count);
    const auto& ratio = stops.ratio;
    const auto& colour = stops.colour;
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

} // namespace

// A palette's insides: the ramp's neighbouring entries as pairs, which
// entries begin a hard edge, and the colours at every half step.
struct GradientLookup {
    std::array<Pair, 256> pairs;
    std::array<bool, 256> sharp;
    bool anySharp;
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
    // `sharpEdges`: whether any neighbours are far enough apart to be
    // blended pixel by pixel; without, each pixel is one look-up.
    template <Gradient::Spread spread, bool sharpEdges> QRgb at(double s) const
    {
        // (padding takes a position that is not a number to the start as
        // its clamp below does)
        if (spread != Gradient::Spread::Pad && std::isnan(s))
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
        if constexpr (sharpEdges) {
            const auto i = static_cast<int>(p);
            if (sharp[static_cast<std::size_t>(i)])
                return blend(i, static_cast<float>(p - i));
        }
        return colours[static_cast<std::size_t>(static_cast<int>(p * kSubsteps + 0.5))];
    }
};

namespace {

#if defined(__SSE2__)
// Two positions worked on at once, each sum the same as it is one at a time.
struct Twin {
    __m128d v;
    Twin(__m128d w) : v(w) {}
    Twin(double d) : v(_mm_set1_pd(d)) {}
    friend Twin operator+(Twin a, Twin b) { return _mm_add_pd(a.v, b.v); }
    friend Twin operator-(Twin a, Twin b) { return _mm_sub_pd(a.v, b.v); }
    friend Twin operator*(Twin a, Twin b) { return _mm_mul_pd(a.v, b.v); }
    friend Twin operator/(Twin a, Twin b) { return _mm_div_pd(a.v, b.v); }
    friend Twin sqrt(Twin a) { return _mm_sqrt_pd(a.v); }
};

// Padded and without hard edges, two pixels' colours: at() for each.
inline void padded(const GradientLookup& lookup, Twin s, QRgb* out)
{
    __m128d p = _mm_sub_pd(_mm_mul_pd(s.v, _mm_set1_pd(256)), _mm_set1_pd(0.5));
    // as p > 0 ? (p < 255 ? p : 255) : 0, what is not a number to 0
    p = _mm_min_pd(_mm_max_pd(p, _mm_setzero_pd()), _mm_set1_pd(255));
    const __m128i i = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(p, _mm_set1_pd(kSubsteps)), _mm_set1_pd(0.5)));
    out[0] = lookup.colours[static_cast<std::size_t>(_mm_cvtsi128_si32(i))];
    out[1] = lookup.colours[static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1)))];
}
#endif

// Pixels from..to of a row, each coloured by its place along the gradient,
// `along(x)` of its column.
template <Gradient::Spread spread, bool sharpEdges, class Along>
void paintRow(QRgb* line, int from, int to, const GradientLookup& lookup, const Along& along)
{
#if defined(__SSE2__)
    if constexpr (spread == Gradient::Spread::Pad && !sharpEdges) {
        Twin x = _mm_set_pd(from + 1.0, from);
        for (; from + 1 < to; from += 2, x = x + 2.0)
            padded(lookup, along(x), line + from);
    }
#endif
    for (; from < to; ++from)
        line[from] = lookup.at<spread, sharpEdges>(along(static_cast<double>(from)));
}

template <Gradient::Spread spread, bool sharpEdges>
void paintSpread(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
    const GradientLookup& lookup, std::span<const PixelSpan> rows)
{
    constexpr double kHalf = 16384;
    const double fx = std::clamp(focal, -0.98, 0.98);
    const double stepX = toSquare.m11(), stepY = toSquare.m12();
    const int width = out.width(), height = out.height();
    for (int y = 0; y < height; ++y) {
        int from = 0, to = width;
        if (!rows.empty()) {
            const PixelSpan& row = rows[static_cast<std::size_t>(y)];
            from = std::max(row.begin, 0);
            to = std::min(row.end, width);
            if (from >= to)
                continue;
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const QPointF start = toSquare.map(origin + QPointF(0.5, y + 0.5));
        const double x0 = start.x(), y0 = start.y();
        // (halves and quarters of the square's side are powers of two:
        // multiplying by their inverse is exactly dividing by them)
        if (type == FillStyle::Linear) {
            paintRow<spread, sharpEdges>(
                line, from, to, lookup, [&](auto x) { return (x0 + stepX * x + kHalf) * (1 / (2 * kHalf)); });
        } else if (type == FillStyle::Focal && fx != 0) {
            // where the ray from the focal point through here meets the
            // circle, the gradient's end
            const double keep = 1 - fx * fx;
            paintRow<spread, sharpEdges>(line, from, to, lookup, [&](auto x) {
                using std::sqrt;
                const auto dx = (x0 + stepX * x) * (1 / kHalf) - fx, dy = (y0 + stepY * x) * (1 / kHalf);
                const auto along = fx * dx;
                return (along + sqrt(along * along + (dx * dx + dy * dy) * keep)) / keep;
            });
        } else {
            paintRow<spread, sharpEdges>(line, from, to, lookup, [&](auto x) {
                using std::sqrt;
                const auto gx = x0 + stepX * x, gy = y0 + stepY * x;
                return sqrt(gx * gx + gy * gy) * (1 / kHalf);
            });
        }
    }
}

// Where a row's reach is gathered: the leftmost and rightmost x of the
// outline within each band of one pixel's height.
class RowReach {
public:
    explicit RowReach(const QRect& pixels)
        : m_top(pixels.top()), m_rows(pixels.height()), m_lo(static_cast<std::size_t>(std::max(0, m_rows)), kNone),
          m_hi(static_cast<std::size_t>(std::max(0, m_rows)), -kNone)
    {}

    bool finite() const { return m_finite; }
    const std::vector<double>& lo() const { return m_lo; }
    const std::vector<double>& hi() const { return m_hi; }

    // The stretch from a to b, clipped to each band it crosses.
    void edge(QPointF a, QPointF b)
    {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) {
            m_finite = false;
            return;
        }
        if (a.y() > b.y())
            std::swap(a, b);
        const double ya = a.y() - m_top, yb = b.y() - m_top;
        if (yb < -kOver || ya >= m_rows + kOver)
            return;
        const int first = std::max(0, static_cast<int>(std::floor(ya - kOver)));
        const int last = std::min(m_rows - 1, static_cast<int>(std::floor(yb + kOver)));
        const double dxdy = yb > ya ? (b.x() - a.x()) / (yb - ya) : 0.0;
        for (int r = first; r <= last; ++r) {
            const double top = std::max(ya, r - kOver), bottom = std::min(yb, r + 1 + kOver);
            const double x1 = a.x() + (top - ya) * dxdy, x2 = a.x() + (bottom - ya) * dxdy;
            const auto k = static_cast<std::size_t>(r);
            m_lo[k] = std::min({m_lo[k], x1, x2});
            m_hi[k] = std::max({m_hi[k], x1, x2});
        }
    }

    static constexpr double kNone = 1e300;

private:
    // A band reaches a little into its neighbours: the rasteriser rounds
    // the outline's points to fractions of a pixel, and aliased drawing
    // samples the pixels' centres a little moved.
    static constexpr double kOver = 0.25;

    int m_top;
    int m_rows;
    std::vector<double> m_lo, m_hi;
    bool m_finite = true;
};

} // namespace

// A curve lies within the hull of its points, whose every side is one of the
// lines between two of them; an outline's open ends are filled as if closed.
std::vector<PixelSpan> coveredSpans(const QPainterPath& outline, const QRect& pixels)
{
    const int rows = std::max(0, pixels.height());
    RowReach reach(pixels);
    QPointF start, last;
    for (int i = 0, n = outline.elementCount(); i < n; ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        const QPointF p(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (i > 0)
                reach.edge(last, start);
            start = p;
            break;
        case QPainterPath::LineToElement: reach.edge(last, p); break;
        case QPainterPath::CurveToElement: {
            QPointF hull[4] = {last, p, p, p};
            int count = 2;
            for (; count < 4 && i + 1 < n && outline.elementAt(i + 1).type == QPainterPath::CurveToDataElement;
                 ++count) {
                ++i;
                hull[count] = QPointF(outline.elementAt(i).x, outline.elementAt(i).y);
            }
            for (int a = 0; a < count; ++a)
                for (int b = a + 1; b < count; ++b)
                    reach.edge(hull[a], hull[b]);
            last = hull[count - 1];
            continue;
        }
        case QPainterPath::CurveToDataElement: reach.edge(last, p); break;
        }
        last = p;
    }
    if (outline.elementCount() > 0)
        reach.edge(last, start);

    std::vector<PixelSpan> spans(static_cast<std::size_t>(rows));
    if (!reach.finite()) {
        for (PixelSpan& s : spans)
            s = {0, pixels.width()};
        return spans;
    }
    // a pixel more each way, for the same rounding
    const auto& lo = reach.lo();
    const auto& hi = reach.hi();
    const double left = pixels.left();
    for (int r = 0; r < rows; ++r) {
        const double from = lo[static_cast<std::size_t>(r)], to = hi[static_cast<std::size_t>(r)];
        if (from > to)
            continue;
        const double begin = std::clamp(std::floor(from - left) - 1, 0.0, static_cast<double>(pixels.width()));
        const double end = std::clamp(std::ceil(to - left) + 1, 0.0, static_cast<double>(pixels.width()));
        spans[static_cast<std::size_t>(r)] = {static_cast<int>(begin), static_cast<int>(end)};
    }
    return spans;
}

GradientPalette::GradientPalette(const GradientRamp& ramp) : m_lookup(std::make_unique<GradientLookup>())
{
    GradientLookup& lookup = *m_lookup;
    lookup.anySharp = false;
    lookup.linear = ramp.linearLight();
    lookup.srgb = srgbOfLinear();
    for (int i = 0; i < 256; ++i) {
        const GradientRamp::Entry& e0 = ramp[i];
        const GradientRamp::Entry& e1 = ramp[std::min(i + 1, 255)];
        Pair& q = lookup.pairs[static_cast<std::size_t>(i)];
        // in sRGB levels, how far apart the two lie
        float apart = std::abs(e1.a - e0.a);
        for (int k = 0; k < 3; ++k) {
            q.c[k] = e0.c[k];
            q.dc[k] = e1.c[k] - e0.c[k];
            apart =
                std::max(apart, lookup.linear ? static_cast<float>(std::abs(srgbLevel(e1.c[k]) - srgbLevel(e0.c[k])))
                                              : std::abs(q.dc[k]));
        }
        q.a = e0.a;
        q.da = e1.a - e0.a;
        lookup.sharp[static_cast<std::size_t>(i)] = apart > 2;
        lookup.anySharp = lookup.anySharp || apart > 2;
    }
    for (int j = 0; j <= 255 * kSubsteps; ++j) {
        const int i = std::min(j / kSubsteps, 254);
        lookup.colours[static_cast<std::size_t>(j)] =
            lookup.blend(i, static_cast<float>(j - i * kSubsteps) / kSubsteps);
    }
}

GradientPalette::~GradientPalette() = default;

namespace {

struct StopsHash {
    std::size_t operator()(const GradientStops& s) const
    {
        std::size_t h = static_cast<std::size_t>(s.count) * 2 + (s.linearRgb ? 1 : 0);
        for (std::size_t k = 0; k < static_cast<std::size_t>(s.count); ++k) {
            const Rgba c = s.colour[k];
            const std::size_t v = static_cast<std::size_t>(s.ratio[k]) << 32 | std::size_t{c.r} << 24
                                  | std::size_t{c.g} << 16 | std::size_t{c.b} << 8 | c.a;
            h = (h ^ v) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        return h;
    }
};

// The palettes of the gradients painted lately: the newer generation, and
// the one before it, whose palettes move up when painted again and are
// dropped with it once the newer one fills.
class PaletteCache {
public:
    std::shared_ptr<const GradientPalette> of(const GradientStops& stops)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (auto it = m_newer.find(stops); it != m_newer.end())
                return it->second;
            if (auto it = m_older.find(stops); it != m_older.end()) {
                auto palette = it->second;
                keep(stops, palette);
                return palette;
            }
        }
        // built unlocked: another thread may build the same, and one is kept
        auto palette = std::make_shared<const GradientPalette>(GradientRamp(stops));
        const std::lock_guard lock(m_mutex);
        if (auto it = m_newer.find(stops); it != m_newer.end())
            return it->second;
        keep(stops, palette);
        return palette;
    }

private:
    static constexpr std::size_t kGeneration = 256;

    void keep(const GradientStops& stops, const std::shared_ptr<const GradientPalette>& palette)
    {
        if (m_newer.size() >= kGeneration) {
            m_older = std::move(m_newer);
            m_newer.clear();
        }
        m_newer.emplace(stops, palette);
    }

    std::mutex m_mutex;
    std::unordered_map<GradientStops, std::shared_ptr<const GradientPalette>, StopsHash> m_newer, m_older;
};

} // namespace

std::shared_ptr<const GradientPalette> GradientPalette::of(const Gradient& g, const ColorTransform& cx)
{
    if (g.stops.empty())
        return nullptr;
    static PaletteCache cache;
    return cache.of(GradientStops(g, cx));
}

void GradientPalette::paint(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
    Gradient::Spread spread, std::span<const PixelSpan> rows) const
{
    if (!rows.empty() && rows.size() != static_cast<std::size_t>(out.height()))
        rows = {};
    const bool sharp = m_lookup->anySharp;
    switch (spread) {
    case Gradient::Spread::Pad:
        (sharp ? paintSpread<Gradient::Spread::Pad, true> : paintSpread<Gradient::Spread::Pad, false>)(out, origin,
            toSquare, type, focal, *m_lookup, rows);
        break;
    case Gradient::Spread::Reflect:
        (sharp ? paintSpread<Gradient::Spread::Reflect, true> : paintSpread<Gradient::Spread::Reflect, false>)(out,
            origin, toSquare, type, focal, *m_lookup, rows);
        break;
    case Gradient::Spread::Repeat:
        (sharp ? paintSpread<Gradient::Spread::Repeat, true> : paintSpread<Gradient::Spread::Repeat, false>)(out,
            origin, toSquare, type, focal, *m_lookup, rows);
        break;
    }
}

void GradientRamp::paint(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
    Gradient::Spread spread) const
{
    if (m_empty) {
        out.fill(Qt::transparent);
        return;
    }
    GradientPalette(*this).paint(out, origin, toSquare, type, focal, spread);
}

} // namespace flash
