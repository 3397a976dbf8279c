// Writing many files into one folder, as an album, a batch conversion or an
// extraction does: every file goes through the replace-write. Its CPU time
// must double when the number of files doubles (it grew about 3x per
// doubling while every write listed the whole folder).

#include "Platform/Core/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void BM_WriteFilesIntoOneFolder(benchmark::State& state)
{
    const auto files = static_cast<int>(state.range(0));
    const std::string content(2048, 'm');
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder every round: the first write into a folder is the
        // one that looks for what killed writes left there.
        const fs::path dir = fs::temp_directory_path()
                             / ("mantaro-bench-writes-" + std::to_string(::getpid()) + "-" + std::to_string(round++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.ResumeTiming();
        for (int i = 0; i < files; ++i) {
            platform::AtomicFile f(dir / ("movie " + std::to_string(i) + ".swf"));
            f.setSync(false); // a batch waits for the disk once, at its end
            if (!(f.open() && f.write(content.data(), content.size()) && f.commit()))
                state.SkipWithError("a write failed");
        }
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetComplexityN(files);
    state.counters["us_per_file"] = benchmark::Counter(
        static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteFilesIntoOneFolder)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
