// The virtual machine over programs of the script grammar (ScriptGrammar.h):
// the program runs as the first frame's DoAction of a one-clip movie, then
// three more frames play so that intervals and watchers fire. The engine
// keeps the player's own limits but a shorter time budget per frame, unless
// the input asks for a long one. scripts/fuzz.sh runs this target with a
// small memory limit, so that a script whose memory grows without bound
// fails as an out-of-memory report.

#include "Tests/Fuzz/ScriptGrammar.h"

#include "Player/PlayerCore.h"

#include "Tests/Fuzz/FuzzQtApp.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    const scriptgrammar::MovieChoice choice = scriptgrammar::movieChoice(data[0]);
    const std::vector<std::uint8_t> bytes = scriptgrammar::grammarMovie(data, size);
    auto movie = flash::Movie::parse(bytes);
    if (!movie)
        return 0;
    flash::PlayerOptions options;
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    // Four frames stay well within the fuzzer's time limit for this target
    // (scripts/fuzz.sh) even at the long budget.
    options.limits.frameBudgetMs = choice.longBudget ? 1500 : 25;
    flash::PlayerCore core(movie, std::move(options));
    // FUZZ_TRACE=1 shows what a program traces, when a reproducer is studied.
    static const bool showTraces = qEnvironmentVariableIsSet("FUZZ_TRACE");
    if (showTraces)
        core.onTrace = [](const std::string& line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); };
    for (int i = 0; i < 4; ++i)
        core.advanceFrame();
    return 0;
}
