// The advanced find over a tree of 20,000 files, 5,000 of them movies, by
// movie criteria (version higher than 5 and frame rate less than 12), run as
// the search window runs it: on its worker, rows handed over in batches,
// while a timer on the user-interface thread checks that the window keeps
// answering.
//
// Counters: found (rows), folders, and max_ui_gap_ms (the longest pause
// between 5 ms timer ticks of the user-interface thread during the search).

#include "Bench/QtBenchmarkMain.h"
#include "Tools/Fixtures/SwfBuilder.h" // before Qt: its writer has a function named emit

#include "Src/Mantaro/Dialogs/FileSearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace mantaro;

namespace {

constexpr int FILE_COUNT = 20000;
constexpr int MOVIE_COUNT = 5000;
constexpr int FOLDER_COUNT = 100;

QByteArray builtMovie(int version, double fps, bool compressed)
{
    swf::SwfBuilder builder{static_cast<std::uint8_t>(version)};
    builder.stage(550, 400).frameRate(fps).compressed(compressed);
    builder.showFrame();
    const std::vector<std::uint8_t> bytes = builder.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// 100 folders of 200 files each; every fourth file a movie of one of four kinds.
struct Tree {
    QTemporaryDir dir;
    int expected = 0;
    Tree()
    {
        const QByteArray movies[] = {
            builtMovie(5, 12, false), builtMovie(6, 10, false), builtMovie(6, 12, true), builtMovie(6, 10, true)};
        const QByteArray other(2048, 'x');
        int movie = 0;
        for (int f = 0; f < FOLDER_COUNT; ++f) {
            const QString folder = dir.filePath(QStringLiteral("folder%1/inner").arg(f));
            QDir().mkpath(folder);
            for (int i = 0; i < FILE_COUNT / FOLDER_COUNT; ++i) {
                const bool isMovie = i % 4 == 0 && movie < MOVIE_COUNT;
                QFile file(QDir(folder).filePath(QStringLiteral("file%1.%2").arg(i).arg(isMovie ? "swf" : "swf.txt")));
                file.open(QIODevice::WriteOnly);
                if (isMovie) {
                    const int kind = movie++ % 4;
                    file.write(movies[kind]);
                    expected += kind == 1 || kind == 3;
                } else {
                    file.write(other);
                }
            }
        }
    }
};

void BM_AdvancedFindByMovieFacts(benchmark::State& state)
{
    static Tree tree;
    advfind::FindOptions options;
    options.location = tree.dir.path();
    options.mask = QStringLiteral("*.swf");
    options.flash.pageShown = true;
    options.flash.version = {true, advfind::Compare::More, 5};
    options.flash.frameRate = {true, advfind::Compare::Less, 12};

    qint64 maxGap = 0;
    int found = 0;
    int folders = 0;
    for (auto _ : state) {
        advfind::FileSearch search;
        found = 0;
        QObject::connect(&search, &advfind::FileSearch::foundFiles,
            [&](const QVector<advfind::FoundFile>& rows) { found += int(rows.size()); });
        QEventLoop loop;
        QObject::connect(&search, &advfind::FileSearch::completed, [&](int n) {
            folders = n;
            loop.quit();
        });
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] { maxGap = std::max(maxGap, sinceTick.restart()); });
        sinceTick.start();
        tick.start();
        if (!search.Execute(options)) {
            state.SkipWithError("the search did not start");
            break;
        }
        loop.exec();
        tick.stop();
    }
    if (found != tree.expected)
        state.SkipWithError("wrong number of rows");
    state.counters["found"] = found;
    state.counters["folders"] = folders;
    state.counters["max_ui_gap_ms"] = double(maxGap);
}
BENCHMARK(BM_AdvancedFindByMovieFacts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
