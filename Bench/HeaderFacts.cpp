// Kind test plus header facts per file, as the file list asks while it
// draws: plain, compressed, projector and enhanced-projector files in a
// generated folder (warm cache), and optionally the files of
// $MANTARO_BENCH_FOLDER.

#include "Tests/Support/MovieBytes.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Engine/SWFParser.h"

#include "Bench/BenchMovies.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

Bytes Movie(std::uint8_t version, std::size_t bodyBytes)
{
    // 24 fps, 10 frames, then a body of filler tags.
    Bytes m = testsupport::StageMovieHeader(version, 24, 10);
    for (std::size_t i = 0; i < bodyBytes; ++i)
        m.push_back(static_cast<std::uint8_t>((i * 131) ^ (i >> 7)));
    m.push_back(0);
    m.push_back(0);
    testsupport::SetMovieLength(m);
    return m;
}

// A projector whose stub is a hole: the file has the real layout and size
// without costing the disk space.
void WriteSparseProjector(const fs::path& path, std::uint64_t stubSize, const Bytes& movie, bool trailer)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const Bytes tail = trailer ? testsupport::ProjectorBytes({}, movie) : movie;
    if (::ftruncate(fd, static_cast<off_t>(stubSize)) != 0
        || ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(stubSize)) != static_cast<ssize_t>(tail.size())) {
        ::close(fd);
        return;
    }
    ::close(fd);
}

struct Corpus {
    fs::path dir;
    std::vector<fs::path> byKind[6];
    std::vector<fs::path> all;

    Corpus()
    {
        std::string t = (fs::temp_directory_path() / "mzr-bench-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            std::abort();
        dir = t;
        const int perKind = 200;
        for (int i = 0; i < perKind; ++i) {
            const Bytes plain = Movie(static_cast<std::uint8_t>(4 + i % 6), 200 + static_cast<std::size_t>(i) * 37);
            const Bytes packed = testsupport::CompressMovie(plain);
            const std::string n = std::to_string(i);
            add(1, "plain" + n + ".swf", plain);
            add(2, "packed" + n + ".swf", packed);
            const fs::path p = dir / ("projector" + n + ".exe");
            // Half found at a probed offset, half through the trailer.
            WriteSparseProjector(p, i % 2 ? 0x5C000 : 0xCD000, i % 4 < 2 ? plain : packed, true);
            byKind[i % 4 < 2 ? 3 : 4].push_back(p);
            all.push_back(p);
            add(5, "enhanced" + n + ".exe",
                testsupport::EnhancedProjectorBytes(testsupport::ProjectorBytes(Bytes(4096, 0x90), i % 2 ? plain : packed)));
        }
    }
    ~Corpus()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void add(int kind, const std::string& name, const Bytes& bytes)
    {
        const fs::path p = dir / name;
        testsupport::WriteFile(p, bytes);
        byKind[kind].push_back(p);
        all.push_back(p);
    }
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

void runFiles(benchmark::State& state, const std::vector<fs::path>& files)
{
    if (files.empty()) {
        state.SkipWithError("no files");
        return;
    }
    for (auto _ : state) {
        for (const fs::path& f : files) {
            swf::TSWFParser parser(f);
            const swf::TSWFFileKind kind = parser.GetFileKind();
            benchmark::DoNotOptimize(parser.ReadHeaderOfKind(kind));
            benchmark::DoNotOptimize(parser.GetWidth());
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}

void BM_HeaderFactsMixed(benchmark::State& state) { runFiles(state, corpus().all); }
BENCHMARK(BM_HeaderFactsMixed)->Unit(benchmark::kMillisecond);

void BM_HeaderFactsByKind(benchmark::State& state)
{
    state.SetLabel(std::to_string(state.range(0)));
    runFiles(state, corpus().byKind[state.range(0)]);
}
BENCHMARK(BM_HeaderFactsByKind)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void BM_HeaderFactsFolder(benchmark::State& state)
{
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> v;
        if (const fs::path folder = bench::movieFolder(); !folder.empty()) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec))
                    v.push_back(it->path());
        }
        return v;
    }();
    if (files.empty()) {
        state.SkipWithError("no real movies: set MANTARO_BENCH_FOLDER");
        return;
    }
    runFiles(state, files);
}
BENCHMARK(BM_HeaderFactsFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
