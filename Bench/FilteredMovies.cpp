// Movies that lean on filters and colour transforms, 550 x 400, each played
// and painted frame after frame as the player widget paints it (in as many
// bands as the widget uses):
//
//   blur    64 blurred clips (20 x 20, three passes), 24 frames a second
//   glow    64 glowing clips (24 x 24, strength 2, three passes), 30 a second
//   shadow  64 clips cached as bitmaps with drop shadows, 31 a second
//   tinted  1,500 colour-transformed draws of a 96 x 96 bitmap a frame, 24 a second
//
// In the filtered movies one clip in eight turns all the time (never the
// same way twice in the ten seconds the movie lasts) and every frame eight
// others step one pixel aside and back, as real movies' glowing buttons and
// shadowed panels do around a little animation. In the tinted
// one a tenth of the tiles take another of twelve tints every frame.
//
// The fps counter is the frames played and painted a second; `needs` is the
// movie's own frame rate; CPU is that of all the threads painting.
// MANTARO_STILL_PICTURES=0 paints every frame from nothing (see
// RenderOptions::keepStillPictures): run the program once each way to compare. On a shared machine, pin it to a few cores:
//   taskset -c 0-2 build/bin/bench_FilteredMovies

// The builder first: its bit writer names a parameter `emit`, which Qt's
// keyword macro would erase.
#include "Tools/Fixtures/SwfBuilder.h"

#include "Player/PlayerCore.h"

#include "Bench/QtBenchmarkMain.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr std::int32_t px(std::int32_t v)
{
    return v * 20;
}

swf::Matrix placed(double scale, double turn, std::int32_t tx, std::int32_t ty)
{
    swf::Matrix m;
    m.scaleX = m.scaleY = static_cast<std::int32_t>(std::lround(scale * std::cos(turn) * 65536));
    m.rotateSkew0 = static_cast<std::int32_t>(std::lround(scale * std::sin(turn) * 65536));
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

void putFixed(std::vector<std::uint8_t>& out, double v) // 16.16, little end first
{
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536)));
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
}

void putRgba(std::vector<std::uint8_t>& out, std::uint32_t argb)
{
    out.insert(out.end(), {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                              static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)});
}

enum class Effect { Blur, Glow, Shadow };

// A one-filter list.
std::vector<std::uint8_t> filterList(Effect e)
{
    std::vector<std::uint8_t> f = {1};
    switch (e) {
    case Effect::Blur:
        f.push_back(1);
        putFixed(f, 20);
        putFixed(f, 20);
        f.push_back(3 << 3);
        break;
    case Effect::Glow:
        f.push_back(2);
        putRgba(f, 0xffffd000);
        putFixed(f, 24);
        putFixed(f, 24);
        f.insert(f.end(), {0, 2}); // strength 2
        f.push_back(0x20 | 3);     // composite source, three passes
        break;
    case Effect::Shadow:
        f.push_back(0);
        putRgba(f, 0x80000000);
        putFixed(f, 16);
        putFixed(f, 16);
        putFixed(f, 0.785398);
        putFixed(f, 8);
        f.insert(f.end(), {0, 1}); // strength 1
        f.push_back(0x20 | 3);
        break;
    }
    return f;
}

swf::Shape blob(int r, const swf::Fill& fill)
{
    swf::Shape s;
    s.bounds = {px(-r), px(r), px(-r), px(r)};
    s.fills = {fill};
    s.lines = {swf::LineStyle(px(2), 0xff202040)};
    s.path.fill1(1).line(1).moveTo(px(r), 0);
    for (int k = 1; k <= 8; ++k) {
        const double a0 = (k - 0.5) * M_PI / 4, a1 = k * M_PI / 4;
        const double rc = r * (k % 2 ? 1.25 : 0.8) / std::cos(M_PI / 8);
        const double re = r * (k % 2 ? 0.7 : 1.0);
        s.path.curveTo(static_cast<int>(px(1) * rc * std::cos(a0)), static_cast<int>(px(1) * rc * std::sin(a0)),
            static_cast<int>(px(1) * re * std::cos(a1)), static_cast<int>(px(1) * re * std::sin(a1)));
    }
    return s;
}

constexpr int kClips = 64;
constexpr int kFrames = 240;

std::vector<std::uint8_t> filteredMovie(Effect effect)
{
    swf::SwfBuilder b(8);
    const int rate = effect == Effect::Blur ? 24 : effect == Effect::Glow ? 30 : 31;
    b.stage(550, 400).frameRate(rate).setBackgroundColor(0x303848);
    const std::vector<swf::GradientStop> stops = {{0, 0xffff8040}, {160, 0xff40a0ff}, {255, 0xff204080}};
    b.defineShape(1, blob(40, swf::Fill::radial(stops, placed(px(50) / 32768.0, 0, 0, 0))), 3);
    b.defineShape(2, blob(14, swf::Fill::solid(0xffffffff)), 3);
    // 2: a still clip of two shapes
    swf::Timeline still;
    still.placeObject2(swf::Place::of(1, 1))
        .placeObject2(swf::Place::of(2, 2, placed(1, 0, px(10), px(-8))))
        .showFrame();
    b.defineSprite(10, still);
    // 11: a clip that turns all the time
    swf::Timeline turning;
    turning.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 2, placed(1, 0, px(20), 0))).showFrame();
    for (int f = 1; f < 12; ++f)
        turning
            .placeObject2(swf::Place::moveTo(2, placed(1, 0, static_cast<std::int32_t>(px(20) * std::cos(f * M_PI / 6)),
                                                    static_cast<std::int32_t>(px(20) * std::sin(f * M_PI / 6)))))
            .placeObject2(swf::Place::moveTo(1, placed(1, f * M_PI / 6, 0, 0)))
            .showFrame();
    b.defineSprite(11, turning);
    const std::vector<std::uint8_t> filters = filterList(effect);
    auto at = [](int i, int step) { return placed(1, 0, px(40 + (i % 8) * 67 + step), px(36 + (i / 8) * 47)); };
    for (int i = 0; i < kClips; ++i) {
        swf::Place p = swf::Place::of(i % 8 == 3 ? 11 : 10, static_cast<std::uint16_t>(i + 1), at(i, 0));
        p.filters = filters;
        if (effect == Effect::Shadow)
            p.cacheAsBitmap = 1;
        b.placeObject3(p);
    }
    b.showFrame();
    for (int f = 1; f < kFrames; ++f) {
        for (int k = 0; k < 8; ++k) {
            const int i = (f * 8 + k * 9) % kClips;
            if (i % 8 != 3)
                b.placeObject2(swf::Place::moveTo(static_cast<std::uint16_t>(i + 1), at(i, f % 2 ? 1 : 0)));
        }
        // the turning clips turn a little more each frame, each its own way
        for (int i = 3; i < kClips; i += 8) {
            swf::Matrix m = placed(1, (f * 1.5 + i * 7) * M_PI / 180, 0, 0);
            const swf::Matrix where = at(i, 0);
            m.translateX = where.translateX;
            m.translateY = where.translateY;
            b.placeObject2(swf::Place::moveTo(static_cast<std::uint16_t>(i + 1), m));
        }
        b.showFrame();
    }
    return b.bytes();
}

constexpr int kTiles = 1500;
constexpr int kTints = 12;

swf::Cxform tint(int k)
{
    swf::Cxform c;
    c.rMult = static_cast<std::int16_t>(128 + (k * 37) % 128);
    c.gMult = static_cast<std::int16_t>(128 + (k * 71) % 128);
    c.bMult = static_cast<std::int16_t>(128 + (k * 23) % 128);
    c.rAdd = static_cast<std::int16_t>((k * 13) % 64);
    c.aMult = static_cast<std::int16_t>(k % 3 == 0 ? 200 : 256);
    return c;
}

std::vector<std::uint8_t> tintedMovie()
{
    swf::SwfBuilder b(8);
    b.stage(550, 400).frameRate(24).setBackgroundColor(0x102030);
    swf::LosslessImage tile;
    // 96 x 96 pixels drawn a quarter of their size, as sprite sheets' pictures often are
    tile.width = tile.height = 96;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const int d = std::abs(x - 48) + std::abs(y - 48);
            const std::uint32_t a = d < 56 ? 255u : d < 72 ? 128u : 0u;
            const std::uint32_t rgb = ((x * 2u) << 16) | ((y * 2u) << 8) | 0x80u;
            tile.pixels.push_back(a << 24 | rgb);
        }
    b.defineBitsLossless(1, tile, true);
    swf::Matrix twips;
    twips.scaleX = twips.scaleY = 5 << 16;
    b.defineShape(2, swf::Shape::rectangle({0, px(24), 0, px(24)}, swf::Fill::bitmap(1, twips)), 3);
    auto at = [](int i, int step) { return placed(1, 0, px((i % 50) * 11 + step), px((i / 50) * 13)); };
    for (int i = 0; i < kTiles; ++i) {
        swf::Place p = swf::Place::of(2, static_cast<std::uint16_t>(i + 1), at(i, 0));
        p.cxform = tint(i % kTints);
        b.placeObject2(p);
    }
    b.showFrame();
    for (int f = 1; f < 30; ++f) {
        for (int i = f % 10; i < kTiles; i += 10) {
            swf::Place p = swf::Place::moveTo(static_cast<std::uint16_t>(i + 1), at(i, f % 2));
            p.cxform = tint((i + f) % kTints);
            b.placeObject2(p);
        }
        b.showFrame();
    }
    return b.bytes();
}

std::vector<std::uint8_t> movieBytes(int which)
{
    return which < 3 ? filteredMovie(static_cast<Effect>(which)) : tintedMovie();
}

constexpr std::array<const char*, 4> kNames = {"blur", "glow", "shadow", "tinted"};

void BM_FilteredMovie(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const std::shared_ptr<const flash::Movie> movie = flash::Movie::parse(movieBytes(which));
    flash::PlayerCore core(movie);
    QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
    flash::RenderOptions options;
    options.bands = flash::screenPaintingBands();
    options.keepStillPictures = qEnvironmentVariable("MANTARO_STILL_PICTURES") != QLatin1String("0");
    auto frame = [&] {
        core.advanceFrame();
        QPainter p(&image);
        core.render(p, QRectF(image.rect()), options);
    };
    frame(); // the first frame places everything
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kNames[static_cast<std::size_t>(which)]);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["needs"] = movie->frameRate();
    state.counters["bands"] = options.bands;
}
BENCHMARK(BM_FilteredMovie)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

MANTARO_QT_BENCHMARK_MAIN()
