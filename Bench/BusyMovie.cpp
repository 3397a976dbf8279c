// A busy scripted movie, 550 x 400 at 30 frames a second: its first frame
// draws 300 clips with the drawing calls (translucent fills, strokes, a third
// of them gradients, every tenth with a text field), and every frame turns
// and moves them all and redraws a tenth of them.
//
// BM_BusyFrame: one frame played and painted into an image the size of the
// stage, as the player widget paints it (the median of the repetitions is
// the frame time). BM_BusyFrameParts splits it into script_ms and paint_ms.
// BM_DriftFrame: the same movie with clips that do not turn, only drift by
// whole pixels (a tenth still redrawn each frame), as a game's sprites slide
// over a still scene.
//
// MANTARO_STILL_PICTURES=0 paints every frame from nothing, without the
// pictures the renderer keeps of objects that stayed as they were: run the
// program once each way to compare.
// BM_BusyWidget plays it in the player widget for three seconds and counts
// the pictures painted (fps); run it under a display server
// (QT_QPA_PLATFORM=xcb) to include the copy to the screen.
//
// Frames are painted in as many bands at once as the widget uses on the
// cores the program may use. On a shared machine, pin it to those cores:
//   taskset -c 0-2 build/bin/bench_BusyMovie

// The builder first: its bit writer names a parameter `emit`, which Qt's
// keyword macro would erase.
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/ScriptAssembler.h"

#include "Player/PlayerCore.h"
#include "Player/Widget/ShockwaveFlash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Asm = swf::ScriptAssembler;

using namespace swf::action;

constexpr int kClips = 300;

// obj.method(args...), the arguments already pushed last first; the result dropped.
void callMethod(Asm& a, std::uint8_t objectRegister, const char* method, int argc)
{
    a.push(static_cast<double>(argc)).pushRegister(objectRegister).push(method).op(CallMethod).op(Pop);
}

// (r[i] * factor) % modulus
void spread(Asm& a, std::uint8_t i, double factor, double modulus)
{
    a.pushRegister(i).push(factor).op(Multiply).push(modulus).op(Modulo);
}

// for (r[i] = from; r[i] < n; r[i] += step) body
void loop(Asm& a, std::uint8_t i, const std::function<void(Asm&)>& from, double n, double step,
    const std::function<void(Asm&)>& body)
{
    const int top = a.newLabel(), done = a.newLabel();
    from(a);
    a.storeRegister(i).op(Pop);
    a.bind(top).pushRegister(i).push(n).op(Less2).op(Not).branchIf(done);
    body(a);
    a.pushRegister(i).push(step).op(Add2).storeRegister(i).op(Pop).jump(top).bind(done);
}

// function draw(c, i): a closed outline of curves and lines, stroked, with a
// translucent fill; every third one a gradient.
Asm drawFunction()
{
    Asm d; // r1 c, r2 i, r3 colour
    spread(d, 2, 40503, 16777216);
    d.storeRegister(3).op(Pop);
    d.push(60.0).pushRegister(3).push(2.0);
    callMethod(d, 1, "lineStyle", 3);
    const int plain = d.newLabel(), filled = d.newLabel();
    d.pushRegister(2).push(3.0).op(Modulo).push(0.0).op(Equals2).op(Not).branchIf(plain);
    // beginGradientFill(i % 2 ? "radial" : "linear", [colour, 0xffffff - colour], [90, 30], [0, 255], box)
    d.push("r")
        .push(0.0)
        .push("h")
        .push(80.0)
        .push("w")
        .push(80.0)
        .push("y")
        .push(-40.0)
        .push("x")
        .push(-40.0)
        .push("matrixType")
        .push("box")
        .push(6.0)
        .op(InitObject);
    d.push(255.0).push(0.0).push(2.0).op(InitArray);
    d.push(30.0).push(90.0).push(2.0).op(InitArray);
    d.push(16777215.0).pushRegister(3).op(Subtract).pushRegister(3).push(2.0).op(InitArray);
    const int linear = d.newLabel(), kind = d.newLabel();
    d.pushRegister(2).push(2.0).op(Modulo).op(Not).branchIf(linear).push("radial").jump(kind);
    d.bind(linear).push("linear").bind(kind);
    callMethod(d, 1, "beginGradientFill", 5);
    d.jump(filled);
    d.bind(plain).push(45.0).pushRegister(3);
    callMethod(d, 1, "beginFill", 2);
    d.bind(filled);
    d.push(-30.0).push(-40.0);
    callMethod(d, 1, "moveTo", 2);
    d.push(-30.0).push(40.0).push(-60.0).push(0.0);
    callMethod(d, 1, "curveTo", 4);
    d.push(30.0).push(40.0);
    callMethod(d, 1, "lineTo", 2);
    d.push(30.0).push(-40.0).push(60.0).push(0.0);
    callMethod(d, 1, "curveTo", 4);
    d.push(-30.0).push(-40.0);
    callMethod(d, 1, "lineTo", 2);
    callMethod(d, 1, "endFill", 0);
    return d;
}

std::vector<std::uint8_t> busyMovie(bool turning = true)
{
    swf::SwfBuilder b(8);
    b.stage(550, 400).frameRate(30).setBackgroundColor(0xf0f0e0);
    Asm a;
    a.function2("draw", {{1, "c"}, {2, "i"}}, 4, Asm::SuppressAll, drawFunction());
    // for (i = 0; i < kClips; ++i) { c = createEmptyMovieClip("c" + i, i + 1); place it; draw(c, i); ... }
    loop(
        a, 1, [](Asm& x) { x.push(0.0); }, kClips, 1,
        [](Asm& x) {
            x.pushRegister(1)
                .push(1.0)
                .op(Add2)
                .push("c")
                .pushRegister(1)
                .op(Add2)
                .push(2.0)
                .push("_root")
                .op(GetVariable)
                .push("createEmptyMovieClip")
                .op(CallMethod)
                .storeRegister(2)
                .op(Pop);
            x.pushRegister(2).push("_x");
            spread(x, 1, 37, 550);
            x.op(SetMember);
            x.pushRegister(2).push("_y");
            spread(x, 1, 53, 400);
            x.op(SetMember);
            x.pushRegister(2).push("_alpha");
            spread(x, 1, 7, 40);
            x.push(60.0).op(Add2).op(SetMember);
            x.pushRegister(1).pushRegister(2).push(2.0).push("draw").op(CallFunction).op(Pop);
            // Every tenth clip labels itself with a text field.
            const int plain = x.newLabel();
            x.pushRegister(1).push(10.0).op(Modulo).push(0.0).op(Equals2).op(Not).branchIf(plain);
            x.push(20.0)
                .push(90.0)
                .push(-10.0)
                .push(-45.0)
                .push(1.0)
                .push("t")
                .push(6.0)
                .pushRegister(2)
                .push("createTextField")
                .op(CallMethod)
                .op(Pop);
            x.pushRegister(2).push("t").op(GetMember).push("text").push("clip ").pushRegister(1).op(Add2).op(SetMember);
            x.bind(plain);
        });
    // _root.onEnterFrame: every clip turns and drifts; a tenth are redrawn.
    Asm frame; // r1 _root, r2 i, r3 clip, r4 which tenth
    const auto clip = [](Asm& x) {
        x.pushRegister(1).push("c").pushRegister(2).op(Add2).op(GetMember).storeRegister(3).op(Pop);
    };
    loop(
        frame, 2, [](Asm& x) { x.push(0.0); }, kClips, 1,
        [&](Asm& x) {
            clip(x);
            if (turning)
                x.pushRegister(3)
                    .push("_rotation")
                    .pushRegister(3)
                    .push("_rotation")
                    .op(GetMember)
                    .push(3.0)
                    .op(Add2)
                    .op(SetMember);
            x.pushRegister(3)
                .push("_x")
                .pushRegister(3)
                .push("_x")
                .op(GetMember)
                .push(1.0)
                .op(Add2)
                .push(560.0)
                .op(Modulo)
                .op(SetMember);
        });
    frame.push("turn")
        .push("turn")
        .op(GetVariable)
        .op(Increment)
        .push(10.0)
        .op(Modulo)
        .storeRegister(4)
        .op(SetVariable);
    loop(
        frame, 2, [](Asm& x) { x.pushRegister(4).push(10.0).op(Modulo); }, kClips, 10,
        [&](Asm& x) {
            clip(x);
            callMethod(x, 3, "clear", 0);
            x.pushRegister(2).pushRegister(3).push(2.0).push("draw").op(CallFunction).op(Pop);
        });
    a.push("_root").op(GetVariable).push("onEnterFrame");
    a.function2("", {}, 5, Asm::SuppressAll | Asm::PreloadRoot, frame);
    a.op(SetMember);
    a.push("turn").push(0.0).op(SetVariable);
    a.op(Stop); // stop: the clips go on at every frame
    b.doAction(a.actions()).showFrame();
    return b.bytes();
}

std::shared_ptr<const flash::Movie> parsedBusyMovie(bool turning)
{
    static const std::vector<std::uint8_t> turningBytes = busyMovie(true), driftingBytes = busyMovie(false);
    return flash::Movie::parse(turning ? turningBytes : driftingBytes);
}

// The core playing the movie, its first frame (the drawing) done.
std::unique_ptr<flash::PlayerCore> startedCore(bool turning = true)
{
    auto core = std::make_unique<flash::PlayerCore>(parsedBusyMovie(turning));
    core->advanceFrame();
    return core;
}

void paint(const flash::PlayerCore& core, QImage& image, int bands = flash::screenPaintingBands())
{
    QPainter p(&image);
    static const bool keepStills = qEnvironmentVariable("MANTARO_STILL_PICTURES") != QLatin1String("0");
    flash::RenderOptions options;
    options.bands = bands;
    options.keepStillPictures = keepStills;
    core.render(p, QRectF(image.rect()), options);
}

// Frames of the movie painted one after another; `turning`: every clip turns
// each frame, else they slide by whole pixels over a still scene.
void playFrames(benchmark::State& state, bool turning)
{
    auto core = startedCore(turning);
    QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
    const int bands = state.range(0) > 0 ? static_cast<int>(state.range(0)) : flash::screenPaintingBands();
    for (auto _ : state) {
        core->advanceFrame();
        paint(*core, image, bands);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bands"] = bands;
}
void BM_BusyFrame(benchmark::State& state)
{
    playFrames(state, true);
}
void BM_DriftFrame(benchmark::State& state)
{
    playFrames(state, false);
}
// 0: as many bands as the widget paints in; 1: the whole frame on one thread.
void frameRuns(benchmark::internal::Benchmark* b)
{
    b->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BusyFrame)->Apply(frameRuns);
BENCHMARK(BM_DriftFrame)->Apply(frameRuns);

void BM_BusyFrameParts(benchmark::State& state)
{
    auto core = startedCore();
    QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
    double scriptNs = 0, paintNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        core->advanceFrame();
        scriptNs += static_cast<double>(clock.nsecsElapsed());
        clock.start();
        paint(*core, image);
        paintNs += static_cast<double>(clock.nsecsElapsed());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["script_ms"] = scriptNs / n / 1e6;
    state.counters["paint_ms"] = paintNs / n / 1e6;
}
BENCHMARK(BM_BusyFrameParts)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

// Counts the widget's paint events.
class PaintCounter : public QObject {
public:
    int painted = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

void BM_BusyWidget(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.swf"));
    {
        const std::vector<std::uint8_t> bytes = busyMovie();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the movie");
            return;
        }
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    double fps = 0;
    for (auto _ : state) {
        TShockwaveFlash player;
        player.resize(550, 400);
        player.show();
        PaintCounter counter;
        player.installEventFilter(&counter);
        player.setMovie(path);
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        counter.painted = 0;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        fps = counter.painted * 1000.0 / static_cast<double>(clock.elapsed());
        state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000.0);
    }
    state.counters["fps"] = fps;
}
BENCHMARK(BM_BusyWidget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // MANTARO_BENCH_SAVE=FOLDER keeps the movie and its tenth frame, to look at them.
    if (const QString keep = qEnvironmentVariable("MANTARO_BENCH_SAVE"); !keep.isEmpty()) {
        const std::vector<std::uint8_t> bytes = busyMovie();
        QFile f(keep + QStringLiteral("/busy.swf"));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        auto core = startedCore();
        for (int i = 0; i < 9; ++i)
            core->advanceFrame();
        QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
        paint(*core, image);
        image.save(keep + QStringLiteral("/busy.png"));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
