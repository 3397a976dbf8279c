#pragma once
// Plays a built movie with its scripts and answers the lines it traced.

#include "Player/PlayerCore.h"

#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// `frames` frames of the movie `b` holds (the first one included), played
// with `options`.
inline std::vector<std::string> playTracesWith(swf::SwfBuilder& b, int frames, flash::PlayerOptions options)
{
    const std::vector<std::uint8_t> bytes = b.bytes();
    auto movie = flash::Movie::parse(bytes);
    EXPECT_TRUE(movie);
    if (!movie)
        return {};
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    flash::PlayerCore core(movie, options);
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    for (int i = 0; i < frames; ++i)
        core.advanceFrame();
    return lines;
}

// `frames` frames of the movie `b` holds (the first one included), under `limits`.
inline std::vector<std::string> playTraces(swf::SwfBuilder& b, int frames = 1, flash::ScriptLimits limits = {})
{
    flash::PlayerOptions options;
    options.limits = limits;
    return playTracesWith(b, frames, std::move(options));
}

// The movie `b` holds, closed with a frame and that frame played; null when it does not parse.
inline std::unique_ptr<flash::PlayerCore> playingCore(swf::SwfBuilder& b)
{
    b.showFrame();
    std::shared_ptr<const flash::Movie> movie = flash::Movie::parse(b.bytes());
    if (!movie)
        return nullptr;
    auto core = std::make_unique<flash::PlayerCore>(movie);
    core->advanceFrame();
    return core;
}
