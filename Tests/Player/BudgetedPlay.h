#pragma once
// A tiny movie for the budget tests: its first frame runs `first` and each
// later frame traces "frame"; what one run of it shows.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace budgettest {

struct Played {
    std::vector<std::string> lines;
    std::vector<std::string> stops;  // what onScriptsStopped heard
    std::size_t laterFrames = 0;     // frames after the first whose script ran
    std::vector<std::size_t> memory; // what the engine counted after each frame
};

inline Played play(
    const swf::Actions& first, int frames = 3, flash::ScriptLimits limits = {}, const std::string& sharedObjects = {})
{
    swf::SwfBuilder b(8);
    b.doAction(first).showFrame();
    for (int i = 1; i < frames; ++i)
        b.doAction(swf::Actions().push("frame").trace()).showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    auto movie = flash::Movie::parse(bytes);
    Played run;
    EXPECT_TRUE(movie);
    if (!movie)
        return run;
    flash::PlayerOptions options;
    options.limits = limits;
    options.sharedObjectFolder = sharedObjects;
    flash::PlayerCore core(movie, options);
    core.onTrace = [&](const std::string& s) {
        if (s == "frame")
            ++run.laterFrames;
        else
            run.lines.push_back(s);
    };
    core.engine()->onScriptsStopped = [&](const std::string& s) { run.stops.push_back(s); };
    for (int i = 0; i < frames; ++i) {
        core.advanceFrame();
        run.memory.push_back(core.engine()->memoryUsed());
    }
    return run;
}

} // namespace budgettest
