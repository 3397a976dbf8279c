// What a movie's scripts may not do to the program: nest calls until the
// stack runs out, build chains whose freeing recurses per link, keep cycles
// alive for the whole run, or grow without bound. Each case is a tiny movie;
// the engine must stop the scripts with the player's message and go on.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"

#include "Tests/Player/BudgetedPlay.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

using swf::Actions;

using namespace swf::hostile;

using budgettest::play;
using budgettest::Played;

// Runs `f` on a thread of `stackBytes` of stack; false when it did not end in time.
bool onSmallStack(std::size_t stackBytes, const std::function<void()>& f)
{
    std::unique_ptr<QThread> t(QThread::create(f));
    t->setStackSize(static_cast<uint>(stackBytes));
    t->start();
    return t->wait(QDeadlineTimer(120000));
}

// function f() { f(); } f(); trace("after");
Actions endlessRecursion()
{
    Actions body;
    body.push(0.0).push("f").op(CallFunction).op(Pop);
    Actions a;
    a.defineFunction("f", {}, body);
    a.push(0.0).push("f").op(CallFunction).op(Pop);
    a.push("after").trace();
    return a;
}

TEST(ScriptMemorySafety, DeepRecursionStopsWithTheRecursionMessage)
{
    struct StackCase {
        const char* name;
        std::size_t stackBytes; // 0: the test's own thread
    };
    for (const StackCase& c :
        {StackCase{"own thread", 0}, StackCase{"512 KiB thread", 512 << 10}, StackCase{"256 KiB thread", 256 << 10}}) {
        Played run;
        auto go = [&] { run = play(endlessRecursion()); };
        if (c.stackBytes)
            ASSERT_TRUE(onSmallStack(c.stackBytes, go)) << c.name;
        else
            go();
        EXPECT_TRUE(run.lines.empty()) << c.name; // the frame's script ends at the stop
        ASSERT_EQ(run.stops.size(), 1u) << c.name;
        EXPECT_EQ(run.stops[0], flash::kScriptRecursionMessage) << c.name;
        EXPECT_EQ(run.laterFrames, 2u) << c.name;
    }
}

// Freeing a long chain must not recurse once per link.
TEST(ScriptMemorySafety, LargeSortsWithAComparatorRunToTheEnd)
{
    // a = a permutation of 0..n-1 (7919 is prime to n); a.sort(function (x, y) { return x - y; })
    constexpr double n = 20000; // Bench times 200,000
    Actions a;
    a.push("a").push(0.0).op(InitArray).op(SetVariable);
    append(a, loop("i", n,
                  Actions()
                      .push("a")
                      .op(GetVariable)
                      .push("i")
                      .op(GetVariable)
                      .push("i")
                      .op(GetVariable)
                      .push(7919.0)
                      .op(Multiply)
                      .push(n)
                      .op(Modulo)
                      .op(SetMember)));
    a.defineFunction(
        "byValue", {"x", "y"}, Actions().push("x").op(GetVariable).push("y").op(GetVariable).op(Subtract).op(Return));
    a.push("byValue").op(GetVariable).push(1.0).push("a").op(GetVariable).push("sort").op(CallMethod).op(Pop);
    for (double at : {0.0, n / 2, n - 1})
        a.push("a").op(GetVariable).push(at).op(GetMember).trace();
    flash::ScriptLimits limits;
    limits.frameBudgetMs = 600000; // how long it takes is Bench's business
    const Played run = play(a, 1, limits);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"0", "10000", "19999"}));
    EXPECT_TRUE(run.stops.empty());
}

TEST(ScriptMemorySafety, LongChainsAreFreedWithoutRecursion)
{
    struct ChainCase {
        const char* name;
        double links;
        Actions link; // the new head from the old one in "h"
    };
    const std::vector<ChainCase> cases = {
        {"objects h = {n: h}", 200000, objectLink()},
        {"arrays h = [h]", 1000000, Actions().push("h").push("h").op(GetVariable).push(1.0).op(InitArray)},
    };
    for (const ChainCase& c : cases) {
        const Actions a = chain(c.links, c.link);
        flash::ScriptLimits limits;
        limits.frameBudgetMs = 600000;
        limits.maxMemoryBytes = std::size_t(4) << 30; // a million arrays pass the movie's budget
        const Played run = play(a, 2, limits);
        EXPECT_EQ(run.lines, std::vector<std::string>{"freed"}) << c.name;
        EXPECT_TRUE(run.stops.empty()) << c.name;
        EXPECT_EQ(run.laterFrames, 1u) << c.name;
    }
}

TEST(ScriptMemorySafety, GrowersStopAtTheMemoryBudgetAndTheMovieGoesOn)
{
    const std::vector<Program> growers = memoryGrowers();
    flash::ScriptLimits limits;
    limits.maxMemoryBytes = std::size_t(128) << 20;
    limits.frameBudgetMs = 600000;
    for (const Program& g : growers) {
        const Played run = play(g.actions, 3, limits);
        EXPECT_TRUE(run.lines.empty()) << g.name;
        ASSERT_EQ(run.stops.size(), 1u) << g.name;
        EXPECT_EQ(run.stops[0], flash::kScriptMemoryMessage) << g.name;
        EXPECT_EQ(run.laterFrames, 2u) << g.name;
        // What was counted may pass the budget by the one allocation that
        // met it (a vector's doubling), never by the grower's thousands.
        for (std::size_t used : run.memory)
            EXPECT_LE(used, limits.maxMemoryBytes * 3 / 2) << g.name;
    }
}

// A string at the longest a string may be takes no more: appending to it,
// with either add, leaves it as it was, however often.
TEST(ScriptMemorySafety, AppendsToAStringAtTheCapLeaveItAsItWas)
{
    flash::ScriptLimits limits;
    limits.maxStringLength = std::size_t(1) << 20;
    limits.frameBudgetMs = 600000;
    for (const std::uint8_t add : {std::uint8_t(Add2), StringAdd}) {
        Actions a;
        a.push("s").push("x").op(SetVariable);
        append(a, loop("j", 20,
                      Actions().push("s").push("s").op(GetVariable).push("s").op(GetVariable).op(add).op(SetVariable)));
        append(a, loop("i", 2000, Actions().push("s").push("s").op(GetVariable).push("ab").op(add).op(SetVariable)));
        a.push("s").op(GetVariable).push("length").op(GetMember).trace();
        a.push(1048575.0).push(1.0).push("s").op(GetVariable).push("charAt").op(CallMethod).trace();
        const Played run = play(a, 1, limits);
        EXPECT_EQ(run.lines, (std::vector<std::string>{"1048576", "x"})) << int(add);
        EXPECT_TRUE(run.stops.empty()) << int(add);
    }
}

TEST(ScriptMemorySafety, CyclesAreCollectedWhileTheMovieRuns)
{
    struct CycleCase {
        const char* name;
        bool kept; // also held from a variable: no garbage
    };
    for (const CycleCase& c : {CycleCase{"unreachable cycles", false}, CycleCase{"reachable cycles", true}}) {
        // o = {}; o.self = o; (keep[i] = o;) fifty thousand times, then o = null.
        Actions body;
        body.push("o").push(0.0).op(InitObject).op(SetVariable);
        body.push("o").op(GetVariable).push("self").push("o").op(GetVariable).op(SetMember);
        if (c.kept)
            append(body, keepEach(Actions().push("o").op(GetVariable)));
        Actions a;
        a.push("keep").push(0.0).op(InitArray).op(SetVariable);
        append(a, loop("i", 50000, body));
        a.push("o").pushNull().op(SetVariable);
        flash::ScriptLimits limits;
        limits.frameBudgetMs = 600000;
        const Played run = play(a, 2, limits);
        ASSERT_EQ(run.memory.size(), 2u);
        EXPECT_GT(run.memory[0], std::size_t(10) << 20) << c.name;
        if (c.kept)
            EXPECT_GT(run.memory[1], run.memory[0] / 2) << c.name;
        else
            EXPECT_LT(run.memory[1], run.memory[0] / 4) << c.name;
        EXPECT_TRUE(run.stops.empty()) << c.name;
    }
}

} // namespace
