// One object dragged over a 1920 x 1080 movie that plays underneath: each
// step is a mouse move handled by the graphic manager plus the frame the
// player shows meanwhile, both composed by the glass panel, as the annotator
// does while the user drags.

#include "Bench/QtBenchmarkMain.h"

#include "Vcl/GlassPanel/FlashPaintSource.h"
#include "Vcl/GlassPanel/GlassPanel.h"
#include "Vcl/GraphicManager/GraphicManager.h"

#include "Player/Widget/ShockwaveFlash.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vcl;

// A full-stage movie whose frames differ: a rectangle crossing the stage.
QByteArray PlayingMovie()
{
    swf::SwfBuilder movie(6);
    movie.stage(1920, 1080).frameRate(30).setBackgroundColor(0x336699);
    movie.defineShape(1, swf::Shape::rectangle({0, 400 * 20, 0, 300 * 20}, swf::Fill::solid(0xFFFFCC00)));
    for (int f = 0; f < 30; ++f) {
        const auto m = swf::Matrix::translate(f * 50 * 20, 300 * 20);
        if (f == 0)
            movie.placeObject(1, 1, m);
        else
            movie.placeObject2(swf::Place::moveTo(1, m));
        movie.showFrame();
    }
    const auto bytes = movie.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void BM_DragOverPlayingMovie(benchmark::State& state)
{
    const bool optimized = state.range(0) != 0;
    QWidget window;
    window.resize(1920, 1080);
    TShockwaveFlash player(&window);
    player.setGeometry(0, 0, 1920, 1080);
    TFlashPaintSource source(&player);
    TGlassPanel panel(&window);
    panel.setGeometry(0, 0, 1920, 1080);
    panel.raise();
    panel.SetTargetControl(&source);
    TGraphicManager manager;
    manager.SetParent(&panel);
    manager.Canvas = panel.GetCanvas();
    manager.SetOptimizedPaint(optimized);
    manager.OnParentNeedsRepaint = [&](const TRect& r, bool call) { panel.RepaintRect(&r, call); };
    long composed = 0;
    panel.OnPaint = [&](TGlassPanel*, const TRect& r) {
        composed += static_cast<long>(r.Width()) * r.Height();
        manager.Paint(&r);
    };
    window.show();
    player.setMovieData(PlayingMovie(), QStringLiteral("bench.swf"));
    player.Stop();
    manager.SetEnabled(true);
    manager.SetTool(GMT_RECTANGLE);
    manager.MouseDown(mbLeft, ssLeft, 200, 200);
    manager.MouseMove(ssLeft, 500, 400);
    manager.MouseUp(mbLeft, 0, 500, 400);
    manager.SetTool(GMT_SELECT);
    QApplication::processEvents();

    int x = 300, dx = 7, frame = 0;
    composed = 0;
    manager.MouseDown(mbLeft, ssLeft, x, 200);
    for (auto _ : state) {
        x += dx;
        if (x > 1400 || x < 300)
            dx = -dx;
        manager.MouseMove(ssLeft, x, 300);
        // The movie advanced meanwhile.
        player.GotoFrame(frame = (frame + 1) % 30);
        QApplication::processEvents();
    }
    manager.MouseUp(mbLeft, 0, x, 300);
    state.SetItemsProcessed(state.iterations());
    // Pixels composed under the owner's drawing per step (the frame changes
    // every step, so about the whole stage).
    state.counters["composed_px_per_step"] = benchmark::Counter(
        static_cast<double>(composed) / std::max<double>(1, static_cast<double>(state.iterations())));
}
BENCHMARK(BM_DragOverPlayingMovie)->Arg(0)->Arg(1)->ArgName("optimized")->Unit(benchmark::kMillisecond);

} // namespace

MANTARO_QT_BENCHMARK_MAIN()
