#pragma once
// The blend modes that read what lies below a clip's layer, one pixel at a time.

#include "Player/Model/Movie.h"

#include <QImage>
#include <QPainter>
#include <QRgb>

namespace flash {

// A premultiplied pixel of a clip's layer (`above`) put onto a premultiplied
// pixel of what lies below it, in one of the modes no painter composition
// gives: subtract, invert and alpha. Any other mode leaves `below` as it is.
QRgb blendPixel(QRgb below, QRgb above, BlendMode mode);

// The painter's composition for the modes it has one for; source over for
// the rest (normal, layer, and the three above).
QPainter::CompositionMode compositionOf(BlendMode mode);

// `layer` put onto `target`, of one size, in `mode`, as a clip's layer is put
// onto what lies below it.
void blendOnto(QImage& target, const QImage& layer, BlendMode mode);

} // namespace flash
