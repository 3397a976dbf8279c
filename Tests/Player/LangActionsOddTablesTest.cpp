// Actions given operands no compiler writes, over versions 4 to 8 (each
// where the action exists): WaitForFrame and WaitForFrame2 at frames that
// are not there, GotoFrame2 with a frame bias, RandomNumber with odd
// bounds, TargetPath of values that are no clip, Enumerate and Enumerate2
// of values that name nothing to enumerate, and StoreRegister with nothing
// on the stack.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/PathTableParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;
using pathtables::setTarget;

namespace {

enum : std::uint16_t { kSteps = 2 };
constexpr int kStepFrames = 5;

// "s", a clip of five frames whose third is labelled "three".
void defineSteps(swf::SwfBuilder& movie)
{
    swf::Timeline steps;
    for (int f = 1; f <= kStepFrames; ++f) {
        if (f == 3)
            steps.frameLabel("three");
        steps.showFrame();
    }
    movie.defineSprite(kSteps, steps);
    swf::Place s = swf::Place::of(kSteps, 1);
    s.name = "s";
    movie.placeObject2(s);
}

// r = "yes" in three actions, which a wait skips when its frame is not there.
void markLoaded(Code& a)
{
    a.push("r").push("yes").op(SetVariable);
}

Expr stepFrame()
{
    return [](Code& a) { a.push("/s").push(4.0).op(GetProperty); };
}

void waitRows(Code& a)
{
    for (const int f : {0, 1, 2, 3, 9, 65535}) {
        set(a, "r", text("no"));
        a.record(WaitForFrame, {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(f >> 8), 3});
        markLoaded(a);
        trace(a, "WaitForFrame " + std::to_string(f), var("r"));
    }
    // The target's frames, not the root's.
    setTarget(a, "/s");
    set(a, "/:r", text("no"));
    a.record(WaitForFrame, {4, 0, 3});
    a.push("/:r").push("yes").op(SetVariable);
    setTarget(a, "");
    trace(a, "WaitForFrame 4 in s", var("r"));
    const std::vector<std::pair<std::string, Expr>> frames = {{"0", num(0)}, {"1", num(1)}, {"3", num(3)},
        {"4", num(4)}, {"-1", num(-1)}, {"2.5", num(2.5)}, {"'3'", text("3")}, {"'4'", text("4")}, {"'x'", text("x")},
        {"undefined", undef()}, {"NaN", num(std::numeric_limits<double>::quiet_NaN())}, {"'/s:5'", text("/s:5")},
        {"'/s:three'", text("/s:three")}, {"'/s:9'", text("/s:9")}};
    for (const auto& [label, f] : frames) {
        set(a, "r", text("no"));
        f(a);
        a.record(WaitForFrame2, {3});
        markLoaded(a);
        trace(a, "WaitForFrame2 " + label, var("r"));
    }
}

void gotoRows(Code& a)
{
    struct Bias {
        std::string label;
        Expr frame;
        std::uint16_t bias;
    };
    const std::vector<Bias> rows = {{"1+2", num(1), 2}, {"'three'+1", text("three"), 1}, {"'2'+1", text("2"), 1},
        {"0+1", num(0), 1}, {"-1+3", num(-1), 3}, {"1.5+1", num(1.5), 1}, {"'nope'+1", text("nope"), 1},
        {"1+65535", num(1), 65535}, {"1+5", num(1), 5}, {"'/s:2'+1", text("/s:2"), 1}, {"0+0", num(0), 0},
        {"2+65535", num(2), 65535}, {"1+65534", num(1), 65534}, {"-3+1", num(-3), 1},
        {"'three'+65535", text("three"), 65535}, {"'-1'+3", text("-1"), 3}, {"65536+1", num(65536), 1}};
    for (const Bias& b : rows) {
        setTarget(a, "/s");
        a.record(GotoFrame, {3, 0});
        b.frame(a);
        a.record(GotoFrame2, {2, static_cast<std::uint8_t>(b.bias), static_cast<std::uint8_t>(b.bias >> 8)});
        setTarget(a, "");
        trace(a, "GotoFrame2 " + b.label, stepFrame());
    }
    // The same frames with no bias.
    for (const double f : {65537.0, 65536.0, 4294967297.0}) {
        setTarget(a, "/s");
        a.record(GotoFrame, {3, 0});
        num(f)(a);
        a.record(GotoFrame2, {0});
        setTarget(a, "");
        trace(a, "GotoFrame2 " + std::to_string(static_cast<long long>(f)), stepFrame());
    }
}

void randomRows(Code& a)
{
    const std::vector<std::pair<std::string, Expr>> bounds = {{"0", num(0)}, {"1", num(1)}, {"1.99", num(1.99)},
        {"0.5", num(0.5)}, {"-0.5", num(-0.5)}, {"NaN", num(std::numeric_limits<double>::quiet_NaN())},
        {"'x'", text("x")}, {"'1'", text("1")}, {"undefined", undef()}, {"null", null()}};
    for (const auto& [label, bound] : bounds)
        trace(a, "RandomNumber " + label,
            cat(cat(op1(bound, RandomNumber), text(" ")), typeOf(op1(bound, RandomNumber))));
}

void laterRows(Code& a)
{
    set(a, "o", object({{"k", num(1)}}));
    const std::vector<std::pair<std::string, Expr>> enumerable = {{"undefined", undef()}, {"null", null()},
        {"5", num(5)}, {"'ab'", text("ab")}, {"true", [](Code& c) { c.push(1.0).op(Not).op(Not); }}, {"'o'", text("o")},
        {"'/s'", text("/s")}, {"'/:o'", text("/:o")}, {"''", text("")}};
    for (const auto& [label, v] : enumerable)
        trace(a, "Enumerate2 " + label + " / Enumerate " + label,
            cat(cat(enumerated(v), text(" / ")), enumerated(v, Enumerate)));
    const std::vector<std::pair<std::string, Expr>> values = {{"undefined", undef()}, {"null", null()}, {"5", num(5)},
        {"'s'", text("s")}, {"'/s'", text("/s")}, {"{}", object({})}, {"s", var("s")}, {"_root", var("_root")},
        {"a function", fn({}, Code())}, {"true", [](Code& c) { c.push(1.0).op(Not).op(Not); }}};
    for (const auto& [label, v] : values)
        trace(a, "TargetPath " + label, cat(cat(op1(v, TargetPath), text(" ")), typeOf(op1(v, TargetPath))));
    // StackSwap with one value on the stack: the types of the two values on top.
    trace(a, "StackSwap one", text("top then next"));
    a.push("a").op(StackSwap).op(TypeOf).trace().op(TypeOf).trace();
    // StoreRegister with nothing on the stack, over a register that holds a value.
    a.push("old").storeRegister(1).op(Pop);
    a.storeRegister(1);
    trace(a, "StoreRegister empty", [](Code& c) { c.pushRegister(1); });
}

BehaviourTable actionsTable()
{
    BehaviourTable t{"lang-actions-odd", versions4to8(), [](swf::SwfBuilder& movie, int version) {
                         defineSteps(movie);
                         Code a;
                         waitRows(a);
                         gotoRows(a);
                         randomRows(a);
                         if (version >= 5)
                             laterRows(a);
                         movie.doAction(a.actions().stop()).showFrame();
                         movie.showFrame();
                         movie.showFrame();
                     }};
    return t;
}

} // namespace

TEST(BehaviourTables, LangActionsOdd)
{
    expectTableMatches(actionsTable());
}
