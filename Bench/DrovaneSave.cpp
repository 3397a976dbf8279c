// The annotator on big movies: opening a compressed 20 MB movie (40 MB plain) and saving
// an annotation into it, against the least any such save must do (inflate
// the movie, put the tag in, deflate it back); and the annotation list of a
// 1.7 MB stream filled and cleared by the window.

#include "Bench/QtBenchmarkMain.h"

#include "Engine/Inflate.h"
#include "Engine/SwfWriter.h"
#include "Src/Drovane/Main.h"
#include "Src/Drovane/SwfEmbed.h"
#include "Tools/Fixtures/AnnotatedMovie.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace Vorlane::Mantaro::Drovane;

// A compressed movie of about `plainBytes`: frames with tags of data that
// deflate about 2:1, as pictures and sounds do.
std::string BigCompressedMovie(const QTemporaryDir& dir, std::size_t plainBytes)
{
    const std::string path = dir.filePath("big.swf").toStdString();
    swf::SwfBuilder m(8);
    m.stage(400, 300);
    std::mt19937 rng(7);
    std::vector<std::uint8_t> block(1 << 16);
    for (std::size_t done = 0; done < plainBytes; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(rng() % 16);
        m.tag(87, block, true); // binary data, never read by the save
        m.showFrame();
    }
    m.compressed(true).save(path);
    return path;
}

std::vector<std::uint8_t> Slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<std::uint8_t> kNote = {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'N', 'o', 't', 'e', 0, 0, 0, 0, 0, 0, 0, 0};

void BM_OpenAndSaveCompressedMovie(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = BigCompressedMovie(dir, std::size_t(40) << 20);
    for (auto _ : state) {
        TSwfEmbed embed;
        embed.SetMovie(path);
        embed.Prepare(); // the open reads the annotations first
        vcl::TMemoryStream* s = embed.GetAnnotationStream();
        s->Rewind();
        s->WriteBytes(kNote.data(), kNote.size());
        s->Truncate();
        if (!embed.Commit(true))
            state.SkipWithError("save failed");
    }
    state.counters["movie_MB"] = double(Slurp(path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenAndSaveCompressedMovie)->Unit(benchmark::kMillisecond)->Iterations(3);

// Inflate, append the tag before the End tag, deflate, write: the floor.
void BM_InflateAppendDeflateFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = BigCompressedMovie(dir, std::size_t(40) << 20);
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = Slurp(path);
        std::vector<std::uint8_t> body = swf::inflateBytes(std::span(file).subspan(8), std::size_t(1) << 30);
        swf::SwfWriter w;
        w.u16(0xC27F); // code 777, long length
        w.u32(static_cast<std::uint32_t>(16 + kNote.size() + 4));
        w.bytes(std::string_view(ANNOTATION_TAG_IDENTIFIER, 15));
        w.u8(0);
        w.bytes(kNote);
        w.u32(ANNOTATION_TAG_TRAILER);
        const std::vector<std::uint8_t> tag = w.take();
        body.insert(body.end() - 2, tag.begin(), tag.end());
        bool ok = false;
        // One chunk: the movie is packed as one stream, as a save packs it,
        // not flushed every few kilobytes as annotation data is.
        const std::vector<std::uint8_t> packed = swf::deflateBytes(body, 6, &ok, body.size());
        std::ofstream out(dir.filePath("floor.swf").toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), 8);
        out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_InflateAppendDeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A movie with `n` annotations (1.7 MB of stream at 60000), opened by the
// window and closed again: the list is filled and cleared.
void BM_AnnotationListFillAndClear(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("annotated.swf").toStdString();
    const int n = static_cast<int>(state.range(0));
    const std::size_t streamBytes = writeAnnotatedMovie(path, n);
    TMainForm w;
    for (auto _ : state) {
        w.LoadFlashFile(QString::fromStdString(path));
        if (w.AnnotationListView()->rowCount() != n)
            state.SkipWithError("annotations missing");
        w.LoadFlashFile(QString());
    }
    state.counters["stream_KB"] = double(streamBytes) / 1024;
}
BENCHMARK(BM_AnnotationListFillAndClear)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
