// A 5 MB movie arriving in 4 KB pieces, parsed after each piece as a player
// showing a download does: the whole bytes so far each time (as before), or
// only what arrived (MovieStream). Counters: the pieces, and the main
// timeline bytes the stream parsed against the movie's size.

#include "Player/Model/Movie.h"
#include "Player/Model/MovieStream.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPiece = 4096;

// About 5 MB: frames of shapes, placements and stream blocks, as a long
// animation with sound has them.
const Bytes& fiveMegabytes()
{
    static const Bytes plain = [] {
        swf::SwfBuilder m(6);
        m.stage(320, 240).frameRate(24);
        m.soundStreamHead(3, 1, true, false, 1000);
        const Bytes block(2000, 0x5A);
        for (int f = 0; f < 2450; ++f) {
            const auto id = static_cast<std::uint16_t>(1 + f);
            m.defineShape(id, swf::Shape::rectangle(
                                  {0, 400 + f, 0, 300}, swf::Fill::solid(0xFF000000u + static_cast<std::uint32_t>(f))));
            m.placeObject2(swf::Place::of(id, static_cast<std::uint16_t>(1 + f % 50)));
            m.soundStreamBlock(block);
            m.showFrame();
        }
        return m.bytes();
    }();
    return plain;
}

void wholeBytesEachPiece(benchmark::State& state)
{
    const Bytes& file = fiveMegabytes();
    for (auto _ : state) {
        int frames = 0;
        for (std::size_t have = kPiece; have < file.size() + kPiece; have += kPiece) {
            const auto movie =
                flash::Movie::parse(std::span<const std::uint8_t>(file.data(), std::min(have, file.size())));
            frames = movie ? movie->framesLoaded() : 0;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.counters["pieces"] = static_cast<double>((file.size() + kPiece - 1) / kPiece);
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}

void onlyWhatArrived(benchmark::State& state)
{
    const Bytes& file = fiveMegabytes();
    std::uint64_t parsed = 0;
    for (auto _ : state) {
        flash::MovieStream stream;
        for (std::size_t have = kPiece; have < file.size() + kPiece; have += kPiece)
            stream.update(std::span<const std::uint8_t>(file.data(), std::min(have, file.size())));
        benchmark::DoNotOptimize(stream.movie()->framesLoaded());
        parsed = stream.bytesParsed();
    }
    state.counters["pieces"] = static_cast<double>((file.size() + kPiece - 1) / kPiece);
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["parsedPerByte"] = static_cast<double>(parsed) / static_cast<double>(file.size());
}

BENCHMARK(wholeBytesEachPiece)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(onlyWhatArrived)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
