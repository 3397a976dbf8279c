#include "Player/Render/BlendModes.h"

#include <algorithm>

namespace flash {

QRgb blendPixel(QRgb below, QRgb above, BlendMode mode)
{
    const int as = qAlpha(above);
    if (as == 0)
        return below; // where the layer is clear, even alpha keeps what is below
    const int ab = qAlpha(below);
    if (mode == BlendMode::Alpha) {
        // What is below keeps as much of itself as the layer covers.
        auto keep = [as](int v) { return (v * as + 127) / 255; };
        return qRgba(keep(qRed(below)), keep(qGreen(below)), keep(qBlue(below)), keep(ab));
    }
    if (mode != BlendMode::Subtract && mode != BlendMode::Invert)
        return below;
    // Subtract takes the layer's premultiplied colour from what is below as
    // it is, so a half-clear layer takes away half its colour and no more;
    // where nothing is below, the layer shows as it is. Invert turns what is
    // below as far as the layer covers it.
    auto channel = [&](int cs, int cb) {
        const int mixed = mode == BlendMode::Subtract ? cs * (255 - ab) + std::max(0, cb * 255 - cs * ab)
                                                      : cs * (255 - ab) + cb * (255 - as) + as * (ab - cb);
        return std::clamp((mixed + 127) / 255, 0, 255);
    };
    const int ao = as + ab - (as * ab + 127) / 255;
    return qRgba(std::min(ao, channel(qRed(above), qRed(below))), std::min(ao, channel(qGreen(above), qGreen(below))),
        std::min(ao, channel(qBlue(above), qBlue(below))), ao);
}

QPainter::CompositionMode compositionOf(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::Screen: return QPainter::CompositionMode_Screen;
    case BlendMode::Lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::Darken: return QPainter::CompositionMode_Darken;
    case BlendMode::Difference: return QPainter::CompositionMode_Difference;
    case BlendMode::Add: return QPainter::CompositionMode_Plus;
    case BlendMode::Overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::HardLight: return QPainter::CompositionMode_HardLight;
    case BlendMode::Erase: return QPainter::CompositionMode_DestinationOut;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

void blendOnto(QImage& target, const QImage& layer, BlendMode mode)
{
    if (mode == BlendMode::Subtract || mode == BlendMode::Invert || mode == BlendMode::Alpha) {
        const QImage::Format kept = target.format();
        QImage below = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage above = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int w = std::min(below.width(), above.width()), h = std::min(below.height(), above.height());
        for (int y = 0; y < h; ++y) {
            auto* b = reinterpret_cast<QRgb*>(below.scanLine(y));
            const auto* a = reinterpret_cast<const QRgb*>(above.constScanLine(y));
            for (int x = 0; x < w; ++x)
                b[x] = blendPixel(b[x], a[x], mode);
        }
        target = below.convertToFormat(kept);
        return;
    }
    QPainter p(&target);
    p.setCompositionMode(compositionOf(mode));
    p.drawImage(QPointF(0, 0), layer);
}

} // namespace flash
