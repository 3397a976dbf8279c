// The blend modes worked out pixel by pixel: subtract, invert and alpha on
// premultiplied pixels, opaque and half clear.

#include "Player/Render/BlendModes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace flash;

namespace {

struct Case {
    const char* what;
    BlendMode mode;
    // Being premultiplied, no colour channel here is larger than its alpha.
    QRgb below, above, expected; // premultiplied
};

std::string channels(QRgb c)
{
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ","
           + std::to_string(qAlpha(c));
}

TEST(BlendModes, PixelTable)
{
    // Subtract works on each channel and stops at zero: 200 - 50 is 150, but 100 - 150 gives 0.
    // Invert ignores the layer's colour and uses its alpha as weight: at alpha 128, 32 moves about
    // half way to 223, which is 127.9 and rounds to 128. Alpha scales all four channels by the
    // layer's alpha, so 200 * 128 / 255 is about 100; a fully clear layer is the exception and
    // leaves the pixel as it was instead of erasing it.
    const Case cases[] = {
        {"subtract takes the layer's colour away", BlendMode::Subtract, qRgba(200, 100, 50, 255),
            qRgba(50, 150, 50, 255), qRgba(150, 0, 0, 255)},
        {"subtract takes away a half-clear layer's premultiplied colour, and the rest stays", BlendMode::Subtract,
            qRgba(236, 255, 176, 255), qRgba(150, 150, 150, 150), qRgba(86, 105, 26, 255)},
        {"subtract onto nothing shows the layer", BlendMode::Subtract, qRgba(0, 0, 0, 0), qRgba(60, 30, 0, 128),
            qRgba(60, 30, 0, 128)},
        {"subtract where the layer is clear keeps what is below", BlendMode::Subtract, qRgba(10, 20, 30, 255),
            qRgba(0, 0, 0, 0), qRgba(10, 20, 30, 255)},
        {"invert turns what is below", BlendMode::Invert, qRgba(32, 192, 255, 255), qRgba(0, 255, 0, 255),
            qRgba(223, 63, 0, 255)},
        {"invert at half cover turns half way", BlendMode::Invert, qRgba(32, 192, 255, 255), qRgba(0, 128, 0, 128),
            qRgba(128, 128, 128, 255)},
        {"alpha keeps what is below as far as the layer covers it", BlendMode::Alpha, qRgba(200, 100, 50, 255),
            qRgba(0, 0, 0, 128), qRgba(100, 50, 25, 128)},
        {"alpha of a whole cover keeps all", BlendMode::Alpha, qRgba(200, 100, 50, 200), qRgba(9, 9, 9, 255),
            qRgba(200, 100, 50, 200)},
        {"alpha where the layer is clear leaves what is below", BlendMode::Alpha, qRgba(200, 100, 50, 255),
            qRgba(0, 0, 0, 0), qRgba(200, 100, 50, 255)},
    };
    for (const Case& c : cases) {
        const QRgb got = blendPixel(c.below, c.above, c.mode);
        // Each channel may be off by one, since scaling by an alpha out of 255 seldom gives a
        // whole number and the result depends on how it is rounded.
        const bool near = std::abs(qRed(got) - qRed(c.expected)) <= 1 && std::abs(qGreen(got) - qGreen(c.expected)) <= 1
                          && std::abs(qBlue(got) - qBlue(c.expected)) <= 1
                          && std::abs(qAlpha(got) - qAlpha(c.expected)) <= 1;
        EXPECT_TRUE(near) << c.what << ": got " << channels(got) << ", expected " << channels(c.expected);
    }
}

} // namespace
