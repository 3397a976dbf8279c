// Sound-stream extraction over movies of many blocks: the time per block
// must stay flat as the stream grows (blocks gathered and joined in one
// pass, never re-copied per block).

#include "Engine/Dumper.h"
#include "Engine/SwfWriter.h"
#include "Platform/Core/TempArea.h"

#include <benchmark/benchmark.h>

namespace {

// A plain movie: one PCM stream head and `blocks` blocks of 2 KiB.
std::vector<std::uint8_t> streamMovie(std::size_t blocks)
{
    swf::SwfWriter w;
    for (const char c : {'F', 'W', 'S'})
        w.u8(static_cast<std::uint8_t>(c));
    w.u8(6);
    w.u32(0);
    w.rect({0, 11000, 0, 8000});
    w.u16(12 << 8);
    w.u16(static_cast<std::uint16_t>(std::min<std::size_t>(blocks, 0xffff)));
    const std::uint8_t head[] = {0x0a, 0x3a, 0x00, 0x04};
    w.tag(stagSoundStreamHead, head);
    const std::vector<std::uint8_t> block(2048, 0x55);
    for (std::size_t i = 0; i < blocks; ++i) {
        w.tag(stagSoundStreamBlock, block, true);
        w.tag(stagShowFrame, {});
    }
    w.tag(stagEnd, {});
    w.patchU32(4, static_cast<std::uint32_t>(w.size()));
    return w.take();
}

void BM_DumpSoundStream(benchmark::State& state)
{
    const auto blocks = static_cast<std::size_t>(state.range(0));
    CInputScript script;
    if (!script.ParseBuffer(streamMovie(blocks), true, true)) {
        state.SkipWithError("movie did not load");
        return;
    }
    const auto out = platform::TempArea::file("bench_stream.wav");
    for (auto _ : state) {
        const DumpResult r = DumpSoundStream(&script, 1, out);
        benchmark::DoNotOptimize(r);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * 2048));
}
BENCHMARK(BM_DumpSoundStream)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
