#pragma once
// Bitmap filters on premultiplied ARGB layers, done on the CPU.

#include "Player/Model/Movie.h"

#include <QImage>

namespace flash::filters {

// Pixels of room a filter needs around its object at `scale` device pixels per stage pixel.
int padding(const Filter& f, double scale);

// The area a filter's result covers when it is applied to `source` at one
// device pixel per stage pixel: blurs grow it by their reach, shadows and
// bevels reach out to their offset copies too, colour matrices keep it.
QRect covered(const QRect& source, const Filter& f);

// Applies the filter to the layer in place. `origin` is where the object's
// own bitmap starts within the layer (displacement maps are laid from there).
void apply(QImage& layer, const Filter& f, double scale, QPoint origin = QPoint());

// Blurs every channel by a box `blurX` by `blurY` stage pixels wide, `passes`
// times, at `scale` device pixels per stage pixel.
void blur(QImage& img, double blurX, double blurY, int passes, double scale = 1.0);

} // namespace flash::filters
