#pragma once
// Bitmap filters on premultiplied ARGB layers, done on the CPU.

#include "Player/Movie.h"

#include <QImage>

namespace flash::filters {

// Pixels of room a filter needs around its object at `scale` device pixels per stage pixel.
int padding(const Filter& f, double scale);

// Applies the filter to the layer in place.
void apply(QImage& layer, const Filter& f, double scale);

void boxBlur(QImage& img, double radiusX, double radiusY, int passes);

} // namespace flash::filters
