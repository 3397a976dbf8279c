// Arrays keep their own 32-bit length apart from their elements: holes,
// lengths set shorter, longer or negative, names that wrap past 2^32, the
// built-ins that move elements member by member, and where sort places
// items that compare equal.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

using swf::Actions;
using swf::SwfBuilder;

// `src` in the stack notation, then, when `keysOf` is given, one trace per
// name a for-in loop over that variable lists.
std::vector<std::string> runArray(const std::string& src, const char* keysOf = nullptr, int version = 7)
{
    Actions a = swf::hostile::compile(src);
    if (keysOf) {
        a.push(keysOf).op(GetVariable).op(Enumerate2);
        // loop: r0 = pop; if (r0 == undefined) break; trace(r0)
        const std::uint8_t store[] = {0};
        Actions body;
        body.pushRegister(0).trace();
        Actions head;
        head.record(StoreRegister, store)
            .pushUndefined()
            .op(Equals2)
            .branchIf(static_cast<std::int16_t>(body.size() + 5 + 1));
        const auto hb = head.bytes(), bb = body.bytes();
        a.raw(std::span(hb).first(hb.size() - 1)).raw(std::span(bb).first(bb.size() - 1));
        a.jump(static_cast<std::int16_t>(-static_cast<int>(hb.size() - 1 + bb.size() - 1 + 5)));
        a.op(Pop);
    }
    SwfBuilder b(static_cast<std::uint8_t>(version));
    b.doAction(a).showFrame();
    return playTraces(b);
}

struct ArrayCase {
    const char* name;
    std::string script;
    const char* keysOf;
    std::vector<std::string> expected;
};

TEST(ScriptArray, LengthIsTheArraysOwn)
{
    const std::vector<ArrayCase> cases = {
        // a = []; a[2] = "c": two holes before it, read as undefined, never listed.
        {"holes", "'a' 0 arr set 'a' get 2 'c' setm 'a' get 'length' getm trace '-' 1 'a' get 'join' callm trace", "a",
            {"3", "undefined-undefined-c", "2"}},
        // a = [1, 2, 3]; a.length = 1; a.length = 3: the dropped elements stay gone.
        {"shorter then longer", "'a' 3 2 1 3 arr set 'a' get 'length' 1 setm 'a' get 'length' 3 setm 'a' get trace",
            nullptr, {"1,undefined,undefined"}},
        // new Array(-2): a length alone, kept as it is.
        {"negative length", "'a' -2 1 'Array' new set 'a' get 'length' getm trace 'a' get trace", nullptr, {"-2", ""}},
        // a[4294967295] is index -1 (below the length 0), a[4294967296] index 0.
        {"names wrap past 2^32",
            "'a' 0 arr set 'a' get '4294967295' 'x' setm 'a' get 'length' getm trace "
            "'a' get '4294967296' 'y' setm 'a' get 'length' getm trace",
            nullptr, {"0", "1"}},
        // a = [1, 2]; a[2147483647] = "z": the length wraps to -2^31, which drops 0 and 1.
        {"length wraps negative",
            "'a' 2 1 2 arr set 'a' get 2147483647 'z' setm 'a' get 'length' getm trace 'a' get 0 getm typeof trace",
            "a", {"-2147483648", "undefined", "2147483647"}},
    };
    for (const ArrayCase& c : cases)
        EXPECT_EQ(runArray(c.script, c.keysOf), c.expected) << c.name;
    // Version 6: a = []; a[3] = "x"; a.Foo = "kept"; a.length = 1; trace(a.foo); trace(a.length);
    // A shorter length drops the elements past it, never another member
    // (found under any letter case, as version 6 names are).
    EXPECT_EQ(runArray("'a' 0 arr set 'a' get 3 'x' setm 'a' get 'Foo' 'kept' setm 'a' get 'length' 1 setm "
                       "'a' get 'foo' getm trace 'a' get 'length' getm trace",
                  "a", 6),
        (std::vector<std::string>{"kept", "1", "Foo"}));
}

TEST(ScriptArray, BuiltInsMoveElementsMemberByMember)
{
    const std::vector<ArrayCase> cases = {
        // [1, 2, 3].reverse(): 0 is made anew, then 2; 1 stays where it was.
        {"reverse reorders the members", "'a' 3 2 1 3 arr set 0 'a' get 'reverse' callm pop 'a' get trace", "a",
            {"3,2,1", "2", "0", "1"}},
        // a = []; a[3] = 3; a.reverse(): the holes it moves become members.
        {"reverse fills holes", "'a' 0 arr set 'a' get 3 3 setm 0 'a' get 'reverse' callm pop 'a' get 0 getm trace",
            "a", {"3", "2", "1", "3", "0"}},
        // Element 1 may be neither deleted nor written: shift leaves it as it was.
        {"shift keeps a fixed element",
            "'a' 3 2 1 3 arr set 0 6 '1' 'a' get 4 'ASSetPropFlags' call pop 0 'a' get 'shift' callm trace 'a' get trace",
            nullptr, {"1", "2,2"}},
        // [1, 2].unshift(0) makes 2 and 1 from the top down, then 0.
        {"unshift from the top down", "'a' 2 1 2 arr set 0 1 'a' get 'unshift' callm trace 'a' get trace", "a",
            {"3", "0,1,2", "0", "1", "2"}},
        // With CASEINSENSITIVE "a" and "A" are equal: the first item is the
        // first pivot, the equal items before it end in the order the
        // partition left them (not the order they came in).
        {"sort places equal items", "'a' 'B' 'a' 'A' 'b' 4 arr set 1 1 'a' get 'sort' callm pop 'a' get trace", nullptr,
            {"a,A,b,B"}},
        // A comparator that finds everything distinct leaves nothing to place.
        {"sort with a comparator",
            "'a' 1 3 2 3 arr set (x,y){ 'x' get 'y' get sub ret } 1 'a' get 'sort' callm pop 'a' get trace", nullptr,
            {"1,2,3"}},
    };
    for (const ArrayCase& c : cases)
        EXPECT_EQ(runArray(c.script, c.keysOf), c.expected) << c.name;
}

// A length is the script's own, so a built-in that walks one of four million
// mostly absent elements must stop with the frame's time like any loop; the
// movie, its scripts let go on, finds the array as the stop left it.
TEST(ScriptArray, WalksOverAHugeSparseArrayStopWithTheFramesTime)
{
    struct Case {
        const char* method;
        const char* read; // on the next frame
        const char* left; // what the read shows when the walk was stopped early
    };
    const Case cases[] = {
        {"shift", "'a' get 'length' getm trace", "4000001"},
        {"unshift", "'a' get 'length' getm trace", "4000001"},
        {"reverse", "'a' get 1000000 getm trace", "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const Actions walk = swf::hostile::compile(
            std::string("'a' 0 'Array' new set 'a' get 4000000 'x' setm 'a' get 1000000 'p' setm 0 'a' get '")
            + c.method + "' callm pop 'finished' trace");
        SwfBuilder b(7);
        b.doAction(walk).showFrame().doAction(swf::hostile::compile(c.read)).showFrame();
        flash::PlayerOptions options;
        options.limits.frameBudgetMs = 50;
        flash::PlayerCore core(flash::Movie::parse(b.bytes()), options);
        std::vector<std::string> read;
        core.onTrace = [&read](const std::string& s) { read.push_back(s); };
        core.advanceFrame();
        // The stop halts the scripts; the user lets them go on.
        core.resumeScripts();
        core.advanceFrame();
        EXPECT_EQ(read, (std::vector<std::string>{c.left}));
    }
}

} // namespace
