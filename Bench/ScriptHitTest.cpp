// MovieClip.hitTest(x, y, true) as a movie asks it many times a frame: a
// point against the fills of a clip holding overlapping round shapes.

#include "Player/Display/Stage.h"

#include "Tools/Fixtures/SwfBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// A ring of `segments` curves around (cx, cy), in twips, filled with fill 1.
swf::Shape ring(std::int32_t cx, std::int32_t cy, std::int32_t r, int segments)
{
    swf::Shape s;
    s.bounds = {cx - r - 1, cx + r + 1, cy - r - 1, cy + r + 1};
    s.fills.push_back(swf::Fill::solid(0xFF3366CC));
    s.path.fill1(1).moveTo(cx + r, cy);
    for (int i = 1; i <= segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments, mid = a - std::numbers::pi / segments;
        const double rc = r / std::cos(std::numbers::pi / segments);
        s.path.curveTo(cx + static_cast<std::int32_t>(rc * std::cos(mid)),
            cy + static_cast<std::int32_t>(rc * std::sin(mid)), cx + static_cast<std::int32_t>(r * std::cos(a)),
            cy + static_cast<std::int32_t>(r * std::sin(a)));
    }
    return s;
}

void BM_ShapeFlagHitTest(benchmark::State& state)
{
    const int shapes = static_cast<int>(state.range(0));
    swf::SwfBuilder b(8);
    for (int i = 0; i < shapes; ++i) {
        b.defineShape(static_cast<std::uint16_t>(i + 1), ring(4000 + (i % 8) * 1000, 4000 + (i / 8) * 1000, 2000, 64));
        b.placeObject(static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 1));
    }
    b.showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    auto movie = flash::Movie::parse(bytes);
    flash::Stage stage(movie);
    int k = 0;
    for (auto _ : state) {
        k = (k + 37) % 400;
        const QPointF point((100 + k) * 20.0, (100 + (k * 7) % 400) * 20.0);
        benchmark::DoNotOptimize(stage.shapeContains(stage.root(), QTransform(), point));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapeFlagHitTest)->Arg(8)->Arg(64);

} // namespace

BENCHMARK_MAIN();
