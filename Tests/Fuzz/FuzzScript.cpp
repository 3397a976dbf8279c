// The virtual machine over arbitrary action bytes: a movie of version 4 to 8
// (the first input byte) whose first frame runs the rest of the input as a
// DoAction block and whose second frame runs it again (ScriptFuzzMovie.h),
// played for a few frames with a short time budget.

#include "Tests/Fuzz/ScriptFuzzMovie.h"

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tests/Fuzz/FuzzQtApp.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    auto movie = flash::Movie::parse(fuzz::scriptFuzzMovie(data, size));
    if (!movie)
        return 0;
    flash::PlayerOptions options;
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    options.limits.frameBudgetMs = 50;
    options.limits.maxStringLength = std::size_t(1) << 20;
    options.limits.maxArrayLength = std::size_t(1) << 16;
    flash::PlayerCore core(movie, std::move(options));
    // FUZZ_TRACE=1 shows what an input traces, when a reproducer is studied.
    static const bool showTraces = qEnvironmentVariableIsSet("FUZZ_TRACE");
    if (showTraces)
        core.onTrace = [](const std::string& line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); };
    for (int i = 0; i < 4; ++i)
        core.advanceFrame();
    return 0;
}
