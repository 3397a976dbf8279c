#pragma once
// The blend modes that read what lies below a clip's layer, one pixel at a time.

#include "Player/Model/Movie.h"

#include <QRgb>

namespace flash {

// A premultiplied pixel of a clip's layer (`above`) put onto a premultiplied
// pixel of what lies below it, in one of the modes no painter composition
// gives: subtract, invert and alpha. Any other mode leaves `below` as it is.
QRgb blendPixel(QRgb below, QRgb above, BlendMode mode);

} // namespace flash
