// What a movie's scripts may not do to the program: nest calls until the
// stack runs out, build chains whose freeing recurses per link, keep cycles
// alive for the whole run, or grow without bound. Each case is a tiny movie;
// the engine must stop the scripts with the player's message and go on.

#include "Player/ScriptEngine.h"

#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

enum : std::uint8_t {
    GetVariable = 0x1C, SetVariable = 0x1D, CallFunction = 0x3D, CallMethod = 0x52, GetMember = 0x4E,
    SetMember = 0x4F, InitArray = 0x42, InitObject = 0x43, NewObject = 0x40, Less2 = 0x48, Not = 0x12,
    Increment = 0x50, Pop = 0x17, Add2 = 0x47
};

Actions& append(Actions& to, const Actions& more)
{
    const std::vector<std::uint8_t> bytes = more.bytes();
    return to.raw(std::span(bytes).first(bytes.size() - 1));
}

// for (var = 0; var < count; var++) body
Actions loop(const char* var, double count, const Actions& body)
{
    Actions head;
    head.push(var).op(GetVariable).push(count).op(Less2).op(Not);
    Actions step;
    step.push(var).push(var).op(GetVariable).op(Increment).op(SetVariable);
    Actions out;
    out.push(var).push(0.0).op(SetVariable);
    append(out, head);
    out.branchIf(static_cast<std::int16_t>(body.size() + step.size() + 5));
    append(out, body);
    append(out, step);
    out.jump(static_cast<std::int16_t>(-static_cast<int>(head.size() + 5 + body.size() + step.size() + 5)));
    return out;
}

// A movie whose first frame runs `first` and whose later frames each trace
// "frame"; what one run of it shows.
struct Played {
    std::vector<std::string> lines;
    std::vector<std::string> stops; // what onScriptsStopped heard
    std::size_t laterFrames = 0;     // frames after the first whose script ran
};

Played play(const Actions& first, int frames = 3, flash::ScriptLimits limits = {})
{
    SwfBuilder b(7);
    b.doAction(first).showFrame();
    for (int i = 1; i < frames; ++i)
        b.doAction(Actions().push("frame").trace()).showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    auto movie = flash::Movie::parse(bytes);
    Played run;
    EXPECT_TRUE(movie);
    if (!movie)
        return run;
    flash::Stage stage(movie, true);
    flash::ScriptEngine engine(stage, movie, limits);
    engine.onTrace = [&](const std::string& s) {
        if (s == "frame")
            ++run.laterFrames;
        else
            run.lines.push_back(s);
    };
    engine.onScriptsStopped = [&](const std::string& s) { run.stops.push_back(s); };
    engine.start();
    for (int i = 1; i < frames; ++i)
        engine.tick();
    return run;
}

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
    for (const StackCase& c : {StackCase{"own thread", 0}, StackCase{"512 KiB thread", 512 << 10},
             StackCase{"256 KiB thread", 256 << 10}}) {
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
TEST(ScriptMemorySafety, LongChainsAreFreedWithoutRecursion)
{
    struct ChainCase {
        const char* name;
        double links;
        Actions link; // the new head from the old one in "h"
    };
    const std::vector<ChainCase> cases = {
        {"objects h = {n: h}", 200000, Actions().push("h").push("n").push("h").op(GetVariable).push(1.0).op(InitObject)},
        {"arrays h = [h]", 1000000, Actions().push("h").push("h").op(GetVariable).push(1.0).op(InitArray)},
    };
    for (const ChainCase& c : cases) {
        Actions a;
        a.push("h").pushNull().op(SetVariable);
        Actions body = c.link;
        body.op(SetVariable);
        append(a, loop("i", c.links, body));
        a.push("h").pushNull().op(SetVariable);
        a.push("freed").trace();
        flash::ScriptLimits limits;
        limits.frameBudgetMs = 600000;
        const Played run = play(a, 2, limits);
        EXPECT_EQ(run.lines, std::vector<std::string>{"freed"}) << c.name;
        EXPECT_TRUE(run.stops.empty()) << c.name;
        EXPECT_EQ(run.laterFrames, 1u) << c.name;
    }
}

} // namespace
