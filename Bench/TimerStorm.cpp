// A movie that keeps thousands of intervals of period 0: each frame runs as
// many timer calls as a tick allows, and finding the next one due must not
// cost a walk over all of them.

#include "Bench/SecondFrame.h"
#include "Player/PlayerCore.h"

#include "Tools/Fixtures/HostileScripts.h"

#include <benchmark/benchmark.h>

namespace {

// Frame 1: f = function () { n++; }, then `timers` times setInterval(f, 0).
// Frame 2: the intervals run.
std::shared_ptr<const flash::Movie> stormMovie(double timers)
{
    using namespace swf::hostile;
    swf::SwfBuilder b(7);
    swf::Actions setup = compile("'n' 0 set 'f' (){ 'n' 'n' get 1 add set } set");
    append(setup, loop("i", timers, compile("0 'f' get 2 'setInterval' call pop")));
    b.doAction(setup).showFrame();
    b.doAction(swf::Actions().stop()).showFrame();
    return flash::Movie::parse(b.bytes());
}

void BM_TimerStormFrame(benchmark::State& state)
{
    bench::timeSecondFrame(state, stormMovie(static_cast<double>(state.range(0))));
}
BENCHMARK(BM_TimerStormFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
