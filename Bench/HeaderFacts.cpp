// Kind test plus header facts per file, as the file list asks while it
// draws: plain, compressed, projector and enhanced-projector files in a
// generated folder (warm cache), and optionally the files of
// $MANTARO_BENCH_FOLDER.
//
// Each run also times, on the same files in the same iterations, a plain C
// reader that opens each file once with stdio and reads what the facts need
// (zlib for a compressed header); "ratio" is our time over its time. The
// anchor does not walk an executable's resources, so kind 5 has no fair
// anchor and shows how much that walk costs.

#include "Tests/Support/MovieBytes.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Engine/SWFParser.h"

#include "Bench/BenchMovies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <zlib.h>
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
                testsupport::EnhancedProjectorBytes(
                    testsupport::ProjectorBytes(Bytes(4096, 0x90), i % 2 ? plain : packed)));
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

// The anchor's header decode: the stage RECT, rate and frame count from a
// block whose RECT starts at `at`; the width in pixels, or -1.
int plainDecode(const unsigned char* b, std::size_t n, std::size_t at)
{
    if (at >= n)
        return -1;
    const unsigned bits = b[at] >> 3;
    const std::size_t end = at + (5 + 4 * bits + 7) / 8;
    if (end + 4 > n)
        return -1;
    unsigned long long acc = 0;
    unsigned have = 0;
    std::size_t i = at;
    long v[5];
    unsigned want[5] = {5, bits, bits, bits, bits};
    for (int k = 0; k < 5; ++k) {
        while (have < want[k]) {
            acc = (acc << 8) | b[i++];
            have += 8;
        }
        have -= want[k];
        const unsigned long raw = want[k] ? static_cast<unsigned long>((acc >> have) & ((1ull << want[k]) - 1)) : 0;
        v[k] =
            k && want[k] && (raw >> (want[k] - 1)) ? static_cast<long>(raw) - (1l << want[k]) : static_cast<long>(raw);
    }
    const int frames = b[end + 2] | (b[end + 3] << 8);
    benchmark::DoNotOptimize(frames);
    return static_cast<int>((v[2] - v[1]) / 20);
}

int plainHeaderAt(FILE* f, long offset)
{
    unsigned char b[64];
    if (std::fseek(f, offset, SEEK_SET) != 0)
        return -1;
    const std::size_t n = std::fread(b, 1, sizeof b, f);
    if (n < 8 || b[1] != 'W' || b[2] != 'S')
        return -1;
    if (b[0] == 'F')
        return plainDecode(b, n, 8);
    if (b[0] != 'C')
        return -1;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return -1;
    unsigned char out[40];
    z.next_in = b + 8;
    z.avail_in = static_cast<uInt>(n - 8);
    z.next_out = out;
    z.avail_out = sizeof out;
    unsigned char more[1024];
    while (z.avail_out > 0) {
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (z.avail_in == 0) {
            const std::size_t got = std::fread(more, 1, sizeof more, f);
            if (got == 0)
                break;
            z.next_in = more;
            z.avail_in = static_cast<uInt>(got);
        }
    }
    const std::size_t produced = sizeof out - z.avail_out;
    inflateEnd(&z);
    return plainDecode(out, produced, 0);
}

// Opens the file once: a movie at the start, else a movie at a projector
// offset, else the one the trailer names.
int plainFacts(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return -1;
    int width = plainHeaderAt(f, 0);
    if (width < 0) {
        for (const std::uint64_t offset : swf::ProjectorOffsets) {
            unsigned char sig[3];
            if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(sig, 1, 3, f) == 3
                && (sig[0] == 'F' || sig[0] == 'C') && sig[1] == 'W' && sig[2] == 'S') {
                width = plainHeaderAt(f, static_cast<long>(offset));
                break;
            }
        }
    }
    if (width < 0 && std::fseek(f, -8, SEEK_END) == 0) {
        unsigned char t[8];
        const long size = std::ftell(f) + 8;
        if (std::fread(t, 1, 8, f) == 8) {
            const unsigned long sig = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<unsigned long>(t[3]) << 24);
            const long length =
                static_cast<std::int32_t>(t[4] | (t[5] << 8) | (t[6] << 16) | (static_cast<unsigned>(t[7]) << 24));
            if (sig == swf::PROJECTOR_SIGNATURE && length > 0 && length + 8 < size)
                width = plainHeaderAt(f, size - length - 8);
        }
    }
    std::fclose(f);
    return width;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void runFiles(benchmark::State& state, const std::vector<fs::path>& files)
{
    if (files.empty()) {
        state.SkipWithError("no files");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double oursTotal = 0, anchorTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const fs::path& f : files) {
            // What the file list's header facts reader asks for each file.
            swf::TSWFParser parser(f);
            bool readOk = false;
            benchmark::DoNotOptimize(parser.ReadFileKindAndHeader(readOk));
            benchmark::DoNotOptimize(readOk);
            benchmark::DoNotOptimize(parser.GetWidth());
        }
        const auto t1 = Clock::now();
        for (const fs::path& f : files)
            benchmark::DoNotOptimize(plainFacts(f.c_str()));
        const auto t2 = Clock::now();
        oursTotal += seconds(t1 - t0);
        anchorTotal += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
    state.counters["anchor_ms"] = 1000 * anchorTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = oursTotal / anchorTotal;
}

void BM_HeaderFactsMixed(benchmark::State& state)
{
    runFiles(state, corpus().all);
}
BENCHMARK(BM_HeaderFactsMixed)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeaderFactsByKind(benchmark::State& state)
{
    state.SetLabel(std::to_string(state.range(0)));
    runFiles(state, corpus().byKind[state.range(0)]);
}
BENCHMARK(BM_HeaderFactsByKind)->DenseRange(1, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_HeaderFactsFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
