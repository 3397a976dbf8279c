// fuzz_script_grammar's input reaches the script machine: the movie it
// makes of its input runs the program its statements compile to.
#include "Tests/Fuzz/ScriptGrammar.h"

#include "Player/Movie.h"
#include "Player/PlayerCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays the input's movie for a few frames and gathers what it traces. A movie that does not parse
// comes back as a line of its own, so the caller's comparison fails with readable text instead of
// a null movie reaching the player.
std::vector<std::string> traceOf(const std::vector<std::uint8_t>& input)
{
    const auto movie = flash::Movie::parse(scriptgrammar::grammarMovie(input.data(), input.size()));
    if (!movie)
        return {"(no movie)"};
    flash::PlayerCore core(movie);
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    // Lines pile up over all four advances, so the single line expected below also means that the
    // trace happens just once.
    for (int i = 0; i < 4; ++i)
        core.advanceFrame();
    return lines;
}

TEST(ScriptGrammarMovie, EveryVersionRunsTheCompiledProgram)
{
    using namespace scriptgrammar::enc;
    // sort without a comparator orders numbers by their string forms, which is why 10 comes
    // between 1 and 2.
    const std::vector<scriptgrammar::Bytes> statements = {
        setVar("a", array({num(7), num(3), num(5), num(1), num(2), num(10), num(0)})),
        trace(callMethod(var("a"), "sort", {})),
    };
    for (std::uint8_t version = 5; version <= 8; ++version)
        for (bool longBudget : {false, true})
            EXPECT_EQ(traceOf(program(version, longBudget, statements)), std::vector<std::string>{"0,1,10,2,3,5,7"})
                << "version " << int(version);
}

} // namespace
