// CompressSwf and DecompressSwf against zlib's own deflate and inflate of the
// same bytes in memory, timed in the same iterations. "ratio" is our time
// over zlib's: 1.0 means no cost beyond zlib itself. Decompression is also
// timed against a plain C program doing the same file-to-file job with stdio
// and zlib ("ratio_stdio"), on movies of 3 MB and 16 MB.

#include "Engine/Convert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// A movie-like body: runs of text-like bytes and noise, compressible about 2:1.
Bytes MakeMovie(std::size_t size)
{
    Bytes m(size);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        m[i] = static_cast<std::uint8_t>(i % 1024 < 600 ? 'a' + (x >> 28) : x >> 24);
    }
    const std::uint8_t head[] = {'F', 'W', 'S', 9};
    std::copy(std::begin(head), std::end(head), m.begin());
    for (int i = 0; i < 4; ++i)
        m[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return m;
}

struct Files {
    fs::path dir;
    Bytes plain;
    Bytes compressedBody; // zlib stream of plain[8..]
    fs::path plainPath, compressedPath, outPath;

    explicit Files(std::size_t size)
    {
        // tmpfs when there is one, so the commit's fsync measures nothing but the copy.
        fs::path base = fs::temp_directory_path();
        if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string t = (base / "mzr-bench-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            std::abort();
        dir = t;
        plain = MakeMovie(size);
        plainPath = dir / "movie.swf";
        compressedPath = dir / "movie_compressed.swf";
        outPath = dir / "out.swf";
        std::ofstream(plainPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
        if (!swf::CompressSwf(plainPath, compressedPath, 6))
            std::abort();
        std::ifstream in(compressedPath, std::ios::binary);
        Bytes c((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        compressedBody.assign(c.begin() + 8, c.end());
    }
    ~Files()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& files(std::size_t size = 16u << 20)
{
    static std::map<std::size_t, std::unique_ptr<Files>> bySize;
    auto& f = bySize[size];
    if (!f)
        f = std::make_unique<Files>(size);
    return *f;
}

// The anchor: a plain C program that inflates a compressed movie file into a
// plain one with stdio and zlib, in one read and one write.
bool StdioDecompress(const char* source, const char* target)
{
    FILE* in = std::fopen(source, "rb");
    if (!in)
        return false;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::vector<unsigned char> packed(static_cast<std::size_t>(size));
    const bool read = std::fread(packed.data(), 1, packed.size(), in) == packed.size();
    std::fclose(in);
    if (!read || size < 8)
        return false;
    const uLong declared = packed[4] | (packed[5] << 8) | (packed[6] << 16) | (uLong(packed[7]) << 24);
    std::vector<unsigned char> plain(declared);
    std::memcpy(plain.data(), packed.data(), 8);
    plain[0] = 'F';
    uLongf got = declared - 8;
    if (uncompress(plain.data() + 8, &got, packed.data() + 8, static_cast<uLong>(size - 8)) != Z_OK)
        return false;
    FILE* out = std::fopen(target, "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(plain.data(), 1, 8 + got, out) == 8 + got;
    return std::fclose(out) == 0 && written;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void removeResult(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

// Times `ours` (the file-to-file conversion, whose output is removed
// untimed) against `zlibOnly` (zlib on the same bytes in memory) in the same
// iterations, and reports zlib's time and the ratio of the two.
template <class Ours, class ZlibOnly>
void RunAgainstZlib(benchmark::State& state, const char* what, Ours&& ours, ZlibOnly&& zlibOnly,
    std::size_t size = 16u << 20, bool stdioAnchor = false)
{
    Files& f = files(size);
    double oursTotal = 0, zlibTotal = 0, stdioTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!ours(f))
            state.SkipWithError(what);
        const auto t1 = Clock::now();
        removeResult(f.outPath); // freeing the last result's pages is no part of the work
        const auto z0 = Clock::now();
        benchmark::DoNotOptimize(zlibOnly(f));
        const auto z1 = Clock::now();
        oursTotal += seconds(t1 - t0);
        zlibTotal += seconds(z1 - z0);
        if (stdioAnchor) {
            const auto s0 = Clock::now();
            if (!StdioDecompress(f.compressedPath.c_str(), f.outPath.c_str()))
                state.SkipWithError("stdio anchor failed");
            const auto s1 = Clock::now();
            removeResult(f.outPath);
            stdioTotal += seconds(s1 - s0);
        }
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.plain.size()));
    state.counters["zlib_ms"] = 1000 * zlibTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = oursTotal / zlibTotal;
    if (stdioAnchor) {
        state.counters["stdio_ms"] = 1000 * stdioTotal / static_cast<double>(state.iterations());
        state.counters["ratio_stdio"] = oursTotal / stdioTotal;
    }
}

void BM_Compress(benchmark::State& state)
{
    Bytes out(compressBound(files().plain.size()));
    RunAgainstZlib(
        state, "CompressSwf failed", [](Files& f) { return swf::CompressSwf(f.plainPath, f.outPath, 6); },
        [&out](Files& f) {
            uLongf size = out.size();
            compress2(out.data(), &size, f.plain.data() + 8, f.plain.size() - 8, 6);
            return size;
        });
}
BENCHMARK(BM_Compress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_Decompress(benchmark::State& state)
{
    const auto movieBytes = static_cast<std::size_t>(state.range(0)) << 20;
    state.SetLabel(std::to_string(state.range(0)) + " MB");
    Bytes out(files(movieBytes).plain.size());
    RunAgainstZlib(
        state, "DecompressSwf failed", [](Files& f) { return swf::DecompressSwf(f.compressedPath, f.outPath); },
        [&out](Files& f) {
            uLongf size = out.size();
            uncompress(out.data(), &size, f.compressedBody.data(), f.compressedBody.size());
            return size;
        },
        movieBytes, true);
}
BENCHMARK(BM_Decompress)->Arg(3)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
