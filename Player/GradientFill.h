#pragma once
// Gradient fills painted pixel by pixel from their table of 256 colours.

#include "Player/Movie.h"

#include <QImage>
#include <QTransform>

#include <array>

namespace flash {

// The 256 colours a gradient stands for, kept in the space they blend in
// (sRGB levels, or linear light for linear-RGB gradients) with straight alpha.
class GradientRamp {
public:
    struct Entry {
        float c[3]; // sRGB 0..255, or linear light 0..1
        float a;    // 0..255
    };

    GradientRamp(const Gradient& g, const ColorTransform& cx);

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

} // namespace flash
