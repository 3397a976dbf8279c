#pragma once
// Where the benchmarks find real movies: the folder named by
// MANTARO_BENCH_FOLDER, else the reference movies beside the checkout
// (../shared/corpus). Without either, the benchmarks that need real movies
// say so once, plainly, and measure generated movies only.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

inline std::filesystem::path movieFolder()
{
    static const std::filesystem::path folder = [] {
        if (const char* f = std::getenv("MANTARO_BENCH_FOLDER"); f && *f)
            return std::filesystem::path(f);
        const std::filesystem::path corpus =
            std::filesystem::path(MANTARO_BENCH_SOURCE_DIR) / ".." / "shared" / "corpus";
        std::error_code ec;
        if (std::filesystem::is_directory(corpus, ec))
            return corpus.lexically_normal();
        std::fprintf(stderr,
            "bench: no real movies (MANTARO_BENCH_FOLDER is not set and %s is absent): "
            "measuring generated movies only\n",
            corpus.lexically_normal().c_str());
        return std::filesystem::path();
    }();
    return folder;
}

} // namespace bench
