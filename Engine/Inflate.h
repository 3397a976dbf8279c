#pragma once
// The engine's one way to inflate zlib data held in memory, always with a cap:
// a few kilobytes of deflate can claim gigabytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace swf {

// The largest movie body the suite inflates, for any use. Movies of the
// Flash era stay far below it; a body past it is a bomb or damage.
inline constexpr std::uint64_t kMaxMovieBodyBytes = std::uint64_t(512) << 20;

// Movie bodies pack a few times over at most (their pictures and sounds come
// packed already; the most packed reference movie is under 15 times): a body
// that inflates to more than this many times its packed size is a bomb.
inline constexpr std::uint64_t kMaxPackingRatio = 64;

// What a movie body packed into `packedSize` bytes may inflate to.
constexpr std::uint64_t bodyLimit(std::uint64_t packedSize)
{
    const std::uint64_t packed = packedSize < 4096 ? 4096 : packedSize;
    const std::uint64_t byRatio = packed * kMaxPackingRatio;
    return byRatio < kMaxMovieBodyBytes ? byRatio : kMaxMovieBodyBytes;
}

struct InflateOutcome {
    bool ended = false;   // the stream's end was reached
    bool damaged = false; // the stream broke off with an error
    bool capped = false;  // output stopped at the limit
};

// Where the inflate loop takes its input: the next bytes, or an empty span
// once there are no more.
class InflateSource {
public:
    virtual ~InflateSource() = default;
    virtual std::span<const std::uint8_t> next() = 0;
};

// Where it puts its output: room() answers space to fill (empty: stop), and
// filled(n) hands over the first n bytes of it (false: stop, as on a failed
// write). Space not filled yet is asked for again only once it is used up.
class InflateSink {
public:
    virtual ~InflateSink() = default;
    virtual std::span<std::uint8_t> room() = 0;
    virtual bool filled(std::size_t n) = 0;
};

// The suite's one inflate loop: zlib data from `source` into `sink`, never
// more than `limit` bytes (capped when it gets there). What inflated before a
// break, the end of the input or the limit has been handed to the sink.
// A sink that stops early shows as neither ended nor damaged.
InflateOutcome inflateStream(InflateSource& source, InflateSink& sink, std::uint64_t limit);

// Inflates `in` into at most `limit` bytes. What inflated before a break or
// the limit is kept. `expected` (a declared length) sizes the result at
// once, so a movie that tells the truth costs one buffer of its own size.
// `prefix` (a movie's header) is put before the output in the same buffer.
std::vector<std::uint8_t> inflateBytes(std::span<const std::uint8_t> in, std::size_t limit,
    InflateOutcome* outcome = nullptr, std::size_t expected = 0, std::span<const std::uint8_t> prefix = {});

// Inflates `in` into `out`, stopping when it is full; answers how many bytes
// came out.
std::size_t inflateInto(
    std::span<const std::uint8_t> in, std::span<std::uint8_t> out, InflateOutcome* outcome = nullptr);

// The LZMA counterpart of inflateStream, for the body of a "ZWS" movie: a
// raw LZMA stream that `properties` (its 5 property bytes) describe, unpacked
// to its end marker or the end of its input. Most such streams have no end
// marker: `expected`, when not 0, is the unpacked length the movie declares,
// and input used up at or past it counts as the stream's end.
InflateOutcome unlzmaStream(std::span<const std::uint8_t, 5> properties, InflateSource& source, InflateSink& sink,
    std::uint64_t limit, std::uint64_t expected = 0);

// Deflates `in` as zlib data at `level`, passing it in chunks of `chunk`
// bytes each ended by a sync flush, then finishing the stream. An empty
// result with *ok false on a zlib failure.
std::vector<std::uint8_t> deflateBytes(
    std::span<const std::uint8_t> in, int level, bool* ok = nullptr, std::size_t chunk = 8192);

} // namespace swf
