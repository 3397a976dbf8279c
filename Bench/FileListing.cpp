// A folder of 5,000 (and one of 20,000) movies listed and fully classified, header facts
// included, while a timer on the user-interface thread checks that the
// window keeps answering.
//
// The movies are copies of a few builder-made ones (plain, compressed and
// both kinds of projector), or, when $MANTARO_BENCH_FOLDER names a folder,
// of the .swf and .exe files found there.
//
// Counters: list_ms (until the rows are there; a large folder's come after
// setFolder returns), rows, and
// max_ui_gap_ms (the longest pause between 1 ms timer ticks of the
// user-interface thread during the run). The iteration time is the time
// until every row has its class and facts. BM_IdleFloor is the same timer's
// longest pause with the window shown and nothing listed: the floor the
// loaded machine sets, to read the listing's pauses against.

#include "Bench/QtBenchmarkMain.h"
#include "Tools/Fixtures/SwfBuilder.h" // before Qt: its writer has a function named emit

#include "Src/Mantaro/Browser/FileListModel.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Model/HeaderFactsCache.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace mantaro;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes builtMovie(int version, int frames, bool compressed)
{
    swf::SwfBuilder builder{static_cast<std::uint8_t>(version)};
    builder.stage(550, 400).frameRate(12).compressed(compressed);
    for (int i = 0; i < frames; ++i)
        builder.showFrame();
    return builder.bytes();
}

// A player stub followed by the movie and the 8-byte trailer that finds it.
Bytes builtProjector(const Bytes& movie)
{
    Bytes out;
    out.reserve(64 * 1024 + movie.size() + 8);
    out.push_back('M');
    out.push_back('Z');
    out.resize(64 * 1024, 0x90);
    for (std::uint8_t b : movie)
        out.push_back(b);
    const std::uint32_t words[2] = {0xFA123456u, std::uint32_t(movie.size())};
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t((w >> (8 * i)) & 0xFF));
    return out;
}

struct Source {
    QString suffix;
    QByteArray bytes;
};

std::vector<Source> sources()
{
    std::vector<Source> list;
    const QString folder = qEnvironmentVariable("MANTARO_BENCH_FOLDER");
    if (!folder.isEmpty()) {
        QDirIterator it(
            folder, {QStringLiteral("*.swf"), QStringLiteral("*.exe")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && list.size() < 500) {
            QFile f(it.next());
            if (f.size() < 64LL * 1024 * 1024 && f.open(QIODevice::ReadOnly))
                list.push_back({QFileInfo(f.fileName()).suffix().toLower(), f.readAll()});
        }
        if (list.empty())
            std::fprintf(stderr, "No movies in %s; using built ones\n", qPrintable(folder));
    }
    if (list.empty()) {
        auto add = [&list](const char* suffix, const Bytes& b) {
            list.push_back({QString::fromLatin1(suffix),
                QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()))});
        };
        add("swf", builtMovie(6, 120, false));
        add("swf", builtMovie(8, 40, true));
        add("swf", builtMovie(5, 1, false));
        add("exe", builtProjector(builtMovie(6, 30, false)));
        add("exe", builtProjector(builtMovie(7, 30, true)));
    }
    return list;
}

// One folder per count, made once.
QString movieFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    std::unique_ptr<QTemporaryDir>& dir = dirs[count];
    const bool made = dir != nullptr;
    if (!dir)
        dir = std::make_unique<QTemporaryDir>();
    const QString path = QDir::cleanPath(dir->path());
    if (!made) {
        static const std::vector<Source> list = sources();
        for (int i = 0; i < count; ++i) {
            const Source& s = list[std::size_t(i) % list.size()];
            QFile f(QStringLiteral("%1/movie%2.%3").arg(path).arg(i, 5, 10, QLatin1Char('0')).arg(s.suffix));
            if (f.open(QIODevice::WriteOnly))
                f.write(s.bytes);
        }
    }
    return path;
}

// Records the longest pause between ticks of a 1 ms timer.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double maxGapMs()
    {
        const qint64 now = m_clock.nsecsElapsed();
        return double(std::max(m_maxGap, now - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

// The list as the benchmarks show it: details view, painted once.
void show(FileListWidget& list)
{
    list.setViewStyle(3);
    list.resize(900, 700);
    list.show();
    QCoreApplication::processEvents();
}

void run(benchmark::State& state, bool warmCache)
{
    const QString folder = movieFolder(static_cast<int>(state.range(0)));
    double listMs = 0;
    double maxGap = 0;
    int rows = 0;
    for (auto _ : state) {
        if (!warmCache)
            HeaderFactsCache::instance().clear();
        FileListWidget list;
        show(list);

        QEventLoop loop;
        QObject::connect(list.model(), &FileListModel::factsComplete, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        GapMeter gaps;
        QElapsedTimer clock;
        QObject::connect(
            list.model(), &FileListModel::folderListed, &loop, [&] { listMs = double(clock.nsecsElapsed()) / 1e6; });
        clock.start();
        if (!list.setFolder(folder)) {
            state.SkipWithError("folder cannot be listed");
            return;
        }
        if (list.model()->isListing() || list.model()->pendingFacts() > 0)
            loop.exec();
        const double total = double(clock.nsecsElapsed()) / 1e9;
        // Let the view paint the changed rows before the gap is read.
        QCoreApplication::processEvents();
        maxGap = std::max(maxGap, gaps.maxGapMs());
        rows = list.model()->rowCount();
        if (list.model()->pendingFacts() > 0)
            state.SkipWithError("facts did not all arrive");
        state.SetIterationTime(total);
    }
    state.counters["list_ms"] = listMs;
    state.counters["max_ui_gap_ms"] = maxGap;
    state.counters["rows"] = rows;
}

void BM_ListAndClassifyMovies(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_ListAndClassifyMovies)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Coming back to the folder: every fact from the cache.
void BM_RelistCachedFolder(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_RelistCachedFolder)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The window shown, nothing listed, for as long as a listing takes.
void BM_IdleFloor(benchmark::State& state)
{
    double maxGap = 0;
    for (auto _ : state) {
        FileListWidget list;
        show(list);
        QEventLoop loop;
        GapMeter gaps;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(static_cast<int>(state.range(0)), &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::processEvents();
        maxGap = std::max(maxGap, gaps.maxGapMs());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["max_ui_gap_ms"] = maxGap;
}
BENCHMARK(BM_IdleFloor)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

MANTARO_QT_BENCHMARK_MAIN()
