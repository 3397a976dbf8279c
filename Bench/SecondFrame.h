#pragma once
// What the script benchmarks time: a movie's second frame, its first (which
// sets the movie up) played untimed, with a budget no run meets; a run the
// player stopped fails the benchmark.

#include "Player/PlayerCore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace bench {

inline void timeSecondFrame(benchmark::State& state, const std::shared_ptr<const flash::Movie>& movie)
{
    flash::PlayerOptions options;
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    options.limits.frameBudgetMs = 600000;
    bool stopped = false;
    for (auto _ : state) {
        state.PauseTiming();
        flash::PlayerCore core(movie, options);
        core.onScriptsStopped = [&](const std::string&) { stopped = true; };
        core.advanceFrame();
        state.ResumeTiming();
        core.advanceFrame();
    }
    if (stopped)
        state.SkipWithError("the scripts were stopped");
}

} // namespace bench
