// Thumbnails of a folder of 1,000 movies: with an empty cache (every movie
// rendered on two idle-priority workers) and with a full cache, and how long
// the user-interface thread was kept from its events meanwhile
// (max_ui_gap_ms). Run under `taskset -c 0,1` for the two-core figures.
//
// The folder holds up to 1,000 real movies (BenchMovies.h) when there are
// any; otherwise 1,000 builder-made movies, which the label says.

// The builder comes first: its writer has a function named like Qt's emit
// keyword macro.
#include "Bench/QtBenchmarkMain.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Browser/ThumbnailThread.h"

#include "Bench/AllocationMeter.h"
#include "Bench/BenchMovies.h"

#include <zlib.h>

#include <QDirIterator>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace mantaro;

namespace {

constexpr int kMovies = 1000;
constexpr int kVisible = 40; // a window's worth of thumbnails, decoded for display

std::vector<std::uint8_t> sampleMovie(int seed)
{
    swf::SwfBuilder b(6);
    b.stage(550, 400).frameRate(24).setBackgroundColor(0xFFFFFF);
    for (int i = 0; i < 24; ++i) {
        const std::int32_t x = ((seed * 7 + i * 53) % 500) * 20, y = ((seed * 3 + i * 31) % 350) * 20;
        const auto colour = 0xFF000000u | ((seed * 2654435761u + std::uint32_t(i) * 40503u) & 0xFFFFFFu);
        b.defineShape(std::uint16_t(i + 1),
            swf::Shape::rectangle(
                {x, x + 1000 + i * 40, y, y + 800 + i * 30}, swf::Fill::solid(colour), swf::LineStyle(40, 0xFF000000)),
            3);
    }
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 24; ++i) {
            const swf::Matrix m = swf::Matrix::translate(frame * 200, frame * 100);
            if (frame == 0)
                b.placeObject2(swf::Place::of(std::uint16_t(i + 1), std::uint16_t(i + 1), m));
            else
                b.placeObject2(swf::Place::moveTo(std::uint16_t(i + 1), m));
        }
        b.showFrame();
    }
    return b.bytes();
}

struct MovieFolder {
    QString path;
    QStringList files;
    bool corpus = false;
    std::unique_ptr<QTemporaryDir> temp;
};

MovieFolder& folder()
{
    static MovieFolder f = [] {
        MovieFolder m;
        const QString real = QString::fromStdString(bench::movieFolder().string());
        QStringList found;
        if (!real.isEmpty()) {
            QDirIterator it(real, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            found.sort();
            if (found.size() > kMovies)
                found = found.mid(0, kMovies);
        }
        m.temp = std::make_unique<QTemporaryDir>();
        m.path = m.temp->path();
        // Copies, so the cache files land in a folder of our own.
        const int count = found.isEmpty() ? kMovies : static_cast<int>(found.size());
        for (int i = 0; i < count; ++i) {
            const QString target = m.temp->filePath(QStringLiteral("movie%1.swf").arg(i, 4, 10, QLatin1Char('0')));
            if (!found.isEmpty()) {
                QFile::copy(found[i], target);
            } else {
                const std::vector<std::uint8_t> bytes = sampleMovie(i);
                QFile out(target);
                if (out.open(QIODevice::WriteOnly))
                    out.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            }
            m.files.append(target);
        }
        m.corpus = !found.isEmpty();
        return m;
    }();
    return f;
}

void removeCache(const QString& dir)
{
    QFile::remove(dir + QStringLiteral("/mzr_thumbs_data.bin"));
    QFile::remove(dir + QStringLiteral("/mzr_thumbs_index.bin"));
}

// One run from Start to runFinished, with the visible thumbnails decoded
// as the view would; answers the longest pause between UI ticks.
double runOnce(TThumbnail& thumbnails, const MovieFolder& f, double* seconds)
{
    QEventLoop loop;
    QObject::connect(&thumbnails, &TThumbnail::runFinished, &loop, &QEventLoop::quit);
    QElapsedTimer sinceTick;
    qint64 maxGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { maxGap = std::max(maxGap, sinceTick.restart()); });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    thumbnails.Start(f.path, f.files);
    loop.exec();
    for (int i = 0; i < kVisible; ++i)
        benchmark::DoNotOptimize(thumbnails.thumbnail(f.files[i]));
    *seconds = double(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    maxGap = std::max(maxGap, sinceTick.elapsed());
    return double(maxGap);
}

void BM_ThumbnailsEmptyCache(benchmark::State& state)
{
    MovieFolder& f = folder();
    double worstGap = 0;
    int rendered = 0;
    double kept = 0;
    for (auto _ : state) {
        removeCache(f.path);
        TThumbnail thumbnails(nullptr, 2);
        double seconds = 0;
        worstGap = std::max(worstGap, runOnce(thumbnails, f, &seconds));
        state.SetIterationTime(seconds);
        rendered = thumbnails.renderedCount();
        kept = 0;
        for (const QString& path : f.files)
            kept += double(thumbnails.pictureBytes(path).size());
    }
    state.counters["movies_rendered"] = rendered;
    // What a thumbnail costs in memory while it is not shown.
    state.counters["kept_kb_per_movie"] = kept / 1024.0 / kMovies;
    state.counters["max_ui_gap_ms"] = worstGap;
    state.SetLabel(f.corpus ? "real movies" : "builder-made movies: no real movies found");
}
BENCHMARK(BM_ThumbnailsEmptyCache)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ThumbnailsFullCache(benchmark::State& state)
{
    MovieFolder& f = folder();
    {
        removeCache(f.path);
        TThumbnail fill(nullptr, 2);
        double ignored = 0;
        runOnce(fill, f, &ignored);
    }
    double worstGap = 0;
    int cached = 0;
    for (auto _ : state) {
        TThumbnail thumbnails(nullptr, 2);
        double seconds = 0;
        worstGap = std::max(worstGap, runOnce(thumbnails, f, &seconds));
        state.SetIterationTime(seconds);
        cached = thumbnails.cachedCount();
    }
    state.counters["movies_cached"] = cached;
    state.counters["max_ui_gap_ms"] = worstGap;
    state.SetLabel(f.corpus ? "real movies" : "builder-made movies: no real movies found");
}
BENCHMARK(BM_ThumbnailsFullCache)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The anchor of a thumbnail's memory: what a plain C program holds to have a
// movie's plain bytes, the file read once and a compressed body inflated
// into a buffer of its declared size.
long long PlainMovieBytesPeak(const QString& path)
{
    bench::resetPeak();
    const long long base = bench::heapNow();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    unsigned char* file = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    const bool read = file && std::fread(file, 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size);
    std::fclose(f);
    if (read && size > 8 && file[0] == 'C') {
        uLongf declared = file[4] | (file[5] << 8) | (file[6] << 16) | (uLong(file[7]) << 24);
        if (declared > 8 && declared < (uLong(1) << 28)) {
            unsigned char* plain = static_cast<unsigned char*>(std::malloc(declared));
            uLongf got = declared - 8;
            if (plain)
                uncompress(plain + 8, &got, file + 8, static_cast<uLong>(size - 8));
            std::free(plain);
        }
    }
    std::free(file);
    return bench::heapPeak() - base;
}

// The heap one movie thumbnail takes at its peak, on one thread, beside the
// plain C anchor above: "ratio_max" is the largest ratio over the movies,
// "excess_kb_max" the most a thumbnail took beyond its anchor.
void BM_ThumbnailPeakMemory(benchmark::State& state)
{
    MovieFolder& f = folder();
    const int count = std::min<int>(static_cast<int>(f.files.size()), 300);
    thumbs::Look look;
    double worstRatio = 0, sumRatio = 0, worstKb = 0, sumKb = 0, worstExcess = 0;
    QString worstFile;
    for (auto _ : state) {
        worstRatio = sumRatio = worstKb = sumKb = worstExcess = 0;
        for (int i = 0; i < count; ++i) {
            const QString& path = f.files[i];
            const long long anchor = std::max<long long>(PlainMovieBytesPeak(path), 1);
            bench::resetPeak();
            const long long base = bench::heapNow();
            benchmark::DoNotOptimize(thumbs::RenderMovieThumbnail(path, thumbs::THUMBNAIL_FRAME, look));
            const long long peak = bench::heapPeak() - base;
            const double ratio = double(peak) / double(anchor);
            worstRatio = std::max(worstRatio, ratio);
            sumRatio += ratio;
            worstKb = std::max(worstKb, double(peak) / 1024.0);
            sumKb += double(peak) / 1024.0;
            if (double(peak - anchor) / 1024.0 > worstExcess) {
                worstExcess = double(peak - anchor) / 1024.0;
                worstFile = QFileInfo(path).fileName();
            }
        }
    }
    state.counters["peak_kb_mean"] = sumKb / count;
    state.counters["peak_kb_max"] = worstKb;
    state.counters["ratio_mean"] = sumRatio / count;
    state.counters["ratio_max"] = worstRatio;
    // Beyond the movie's own bytes: the model, the picture and the renderer.
    state.counters["excess_kb_max"] = worstExcess;
    state.SetLabel((f.corpus ? QStringLiteral("real movies; most excess: %1")
                             : QStringLiteral("builder-made movies; most excess: %1"))
                       .arg(worstFile)
                       .toStdString());
}
BENCHMARK(BM_ThumbnailPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

MANTARO_QT_BENCHMARK_MAIN()
