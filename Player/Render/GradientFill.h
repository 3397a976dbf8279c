#pragma once
// Gradient fills painted pixel by pixel from their table of 256 colours.

#include "Player/Model/Movie.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace flash {

// What a gradient's colours are built from: its first 16 stops, each at its
// place in 256ths and in its colour once the colour transform is applied.
struct GradientStops {
    static constexpr int kMaxStops = 16;

    GradientStops(const Gradient& g, const ColorTransform& cx);

    int count = 0;
    bool linearRgb = false;
    std::array<int, kMaxStops> ratio{};
    std::array<Rgba, kMaxStops> colour{};

    friend bool operator==(const GradientStops&, const GradientStops&) = default;
};

// The 256 colours a gradient stands for, kept in the space they blend in
// (sRGB levels, or linear light for linear-RGB gradients) with straight alpha.
class GradientRamp {
public:
    struct Entry {
        float c[3]; // sRGB 0..255, or linear light 0..1
        float a;    // 0..255
    };

    GradientRamp(const Gradient& g, const ColorTransform& cx);
    explicit GradientRamp(const GradientStops& stops);

    const Entry& operator[](int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    bool linearLight() const { return m_linear; }
    bool empty() const { return m_empty; }

    // The premultiplied colour at (fractional) step p, 0..255: the two
    // nearest entries blended.
    QRgb at(double p) const;

    // Paints the gradient into `out` (premultiplied ARGB): pixel (x, y) shows
    // what lies under its centre, its position `origin` + (x + 0.5, y + 0.5)
    // taken by `toSquare` into the gradient's square of -16384..16384.
    void paint(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
        Gradient::Spread spread) const;

private:
    std::array<Entry, 256> m_entries{};
    bool m_linear = false;
    bool m_empty = false;
};

// The columns [begin, end) of one row of pixels that a fill may touch.
struct PixelSpan {
    int begin = 0;
    int end = 0;
};

// For each row of `pixels`, the columns of it (counted from its left edge)
// that filling `outline`, given in device pixels, may touch, antialiased or
// not: what lies between the outline's leftmost and rightmost reach in that
// row (and a quarter pixel into the rows beside it), a pixel more each way.
std::vector<PixelSpan> coveredSpans(const QPainterPath& outline, const QRect& pixels);

struct GradientLookup;

// A gradient's colours made ready to paint pixels from. Building them costs
// more than painting a small shape, so they are kept for each gradient seen
// lately and shared by fills, frames and the threads that paint bands.
class GradientPalette {
public:
    explicit GradientPalette(const GradientRamp& ramp);
    ~GradientPalette();
    GradientPalette(const GradientPalette&) = delete;
    GradientPalette& operator=(const GradientPalette&) = delete;

    // The kept palette of the gradient under the colour transform; null
    // when it has no stops and so paints nothing.
    static std::shared_ptr<const GradientPalette> of(const Gradient& g, const ColorTransform& cx);

    // As GradientRamp::paint; given `rows` (one a row of `out`), only their
    // columns are painted and the rest of `out` is left as it was.
    void paint(QImage& out, QPointF origin, const QTransform& toSquare, FillStyle::Type type, double focal,
        Gradient::Spread spread, std::span<const PixelSpan> rows = {}) const;

private:
    std::unique_ptr<GradientLookup> m_lookup;
};

} // namespace flash
