// The script fuzz targets' inputs reach the script machine: fuzz_script's
// movie runs the input's action bytes, once a frame; fuzz_script_grammar's
// runs the program the input's statements compile to.
#include "Tests/Fuzz/ScriptFuzzMovie.h"
#include "Tests/Fuzz/ScriptGrammar.h"

#include "Player/PlayerCore.h"
#include "Player/Model/Movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays movies built from fuzz inputs in a real PlayerCore and compares the lines their scripts
// trace. The trace handler is attached before the first frame advances, so output from that frame
// is kept. A movie that does not parse answers one marker line, which makes the comparison fail
// instead of running a null movie.
std::vector<std::string> traceOf(const std::vector<std::uint8_t>& movieBytes, int frames)
{
    const auto movie = flash::Movie::parse(movieBytes);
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
    // The input's first byte picks the version, 0 to 4 giving 4 to 8; the action bytes follow it.
    for (std::uint8_t first = 0; first < 5; ++first) {
        std::vector<std::uint8_t> input = {first};
        input.insert(input.end(), code.begin(), code.end());
        EXPECT_EQ(traceOf(fuzz::scriptFuzzMovie(input.data(), input.size()), 2),
            (std::vector<std::string>{"reached", "reached"}))
            << "version " << 4 + first;
    }
}

TEST(ScriptGrammarMovie, EveryVersionRunsTheCompiledProgram)
{
    using namespace scriptgrammar::enc;
    const std::vector<scriptgrammar::Bytes> statements = {
        setVar("a", array({num(7), num(3), num(5), num(1), num(2), num(10), num(0)})),
        trace(callMethod(var("a"), "sort", {})),
    };
    for (std::uint8_t version = 5; version <= 8; ++version)
        for (bool longBudget : {false, true}) {
            const scriptgrammar::Bytes input = program(version, longBudget, statements);
            // The default sort compares as strings, which puts 10 before 2. One line after four
            // frames shows that the program ran only once.
            EXPECT_EQ(traceOf(scriptgrammar::grammarMovie(input.data(), input.size()), 4),
                std::vector<std::string>{"0,1,10,2,3,5,7"})
                << "version " << int(version);
        }
}

} // namespace
