// The movie parser and the renderer over arbitrary bytes: parse, then play
// and draw the first few frames at a small size, then jump back.
//
// Inputs that do not start with a signature get "FWS" and a length put in
// front of them, so most of the fuzzer's time goes into the tag stream.

#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"

#include "Tests/Fuzz/FuzzQtApp.h"

#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes;
    const bool hasSignature =
        size >= 3 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S';
    if (!hasSignature) {
        const std::uint32_t length = static_cast<std::uint32_t>(size + 8);
        bytes = {'F', 'W', 'S', 8, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    }
    bytes.insert(bytes.end(), data, data + size);

    flash::ParseOptions options;
    options.maxBodyBytes = std::size_t(16) << 20;
    options.maxBitmapPixels = std::size_t(1) << 20;
    auto movie = flash::Movie::parse(bytes, options);
    if (!movie)
        return 0;

    flash::PlayerOptions inert;
    inert.scripts = false;
    flash::PlayerCore core(movie, std::move(inert));
    QImage img(48, 40, QImage::Format_ARGB32_Premultiplied);
    flash::RenderOptions render;
    render.timeLimitMs = 2000;
    for (int i = 0; i < 4; ++i) {
        core.advanceFrame();
        QPainter p(&img);
        core.render(p, QRectF(0, 0, 48, 40), render);
    }
    core.gotoFrame(0);
    core.stage()->hitTestButton(QPointF(10, 10));
    const QImage thumb = flash::renderFrame(*movie, 1, QSize(24, 20), render);
    if (thumb.isNull())
        std::abort();
    return 0;
}
