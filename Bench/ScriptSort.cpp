// Array.sort with a script comparator over a big array: the comparator runs
// some n log n times, and all of it must fit in one frame's time budget.

#include "Bench/SecondFrame.h"
#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <benchmark/benchmark.h>

namespace {

using swf::Actions;

using namespace swf::action;

// Frame 1: a = a permutation of 0..n-1 (7919 is prime to the sizes used).
// Frame 2: a.sort(function (x, y) { return x - y; }).
std::shared_ptr<const flash::Movie> sortMovie(double n)
{
    swf::SwfBuilder b(6);
    Actions fill;
    fill.push("a").push(0.0).op(InitArray).op(SetVariable).push("i").push(0.0).op(SetVariable);
    const std::size_t top = fill.size();
    fill.push("a")
        .op(GetVariable)
        .push("i")
        .op(GetVariable)
        .push("i")
        .op(GetVariable)
        .push(7919.0)
        .op(Multiply)
        .push(n)
        .op(Modulo)
        .op(SetMember);
    fill.push("i").push("i").op(GetVariable).op(Increment).op(SetVariable);
    fill.push("i").op(GetVariable).push(n).op(Less2);
    fill.branchIf(static_cast<std::int16_t>(-static_cast<int>(fill.size() - top + 5)));
    b.doAction(fill).showFrame();
    Actions sort;
    sort.defineFunction(
        "byValue", {"x", "y"}, Actions().push("x").op(GetVariable).push("y").op(GetVariable).op(Subtract).op(Return));
    sort.push("byValue").op(GetVariable).push(1.0).push("a").op(GetVariable).push("sort").op(CallMethod).op(Pop).stop();
    b.doAction(sort).showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    return flash::Movie::parse(bytes);
}

void BM_ScriptComparatorSort(benchmark::State& state)
{
    bench::timeSecondFrame(state, sortMovie(static_cast<double>(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptComparatorSort)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
