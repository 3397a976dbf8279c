// fuzz_script's input reaches the script machine: the movie it makes of
// its input runs the input's action bytes, once a frame.
#include "Tests/Fuzz/ScriptFuzzMovie.h"

#include "Player/PlayerCore.h"
#include "Player/Movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> traceOf(const std::vector<std::uint8_t>& input, int frames)
{
    const auto movie = flash::Movie::parse(fuzz::scriptFuzzMovie(input.data(), input.size()));
    if (!movie)
        return {"(no movie)"};
    flash::PlayerCore core(movie);
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    for (int i = 0; i < frames; ++i)
        core.advanceFrame();
    return lines;
}

TEST(ScriptFuzzMovie, EveryVersionRunsTheInputInBothFrames)
{
    const std::vector<std::uint8_t> code = swf::Actions().push("reached").trace().bytes();
    for (std::uint8_t first = 0; first < 5; ++first) {
        std::vector<std::uint8_t> input = {first};
        input.insert(input.end(), code.begin(), code.end());
        EXPECT_EQ(traceOf(input, 2), (std::vector<std::string>{"reached", "reached"})) << "version " << 4 + first;
    }
}

} // namespace
