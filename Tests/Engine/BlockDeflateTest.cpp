#include "Engine/BlockDeflate.h"
#include "Engine/Inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using swf::DeflateBlockSize;

// A 16 KB pattern of noise repeated: nothing to gain inside a block's own
// first 16 KB, almost everything once the bytes before it are known.
std::vector<std::uint8_t> repeatedNoise(std::size_t size)
{
    std::mt19937 rng(11);
    std::vector<std::uint8_t> pattern(16 * 1024);
    for (auto& b : pattern)
        b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

struct Packed {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
};

Packed pack(const std::vector<std::uint8_t>& input, unsigned threads, int level = 6)
{
    Packed out;
    out.ok = swf::deflateInBlocks(
        input.size(), level,
        [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            std::memcpy(to, input.data() + at, n);
            return true;
        },
        [&](const std::uint8_t* bytes, std::size_t n) {
            out.bytes.insert(out.bytes.end(), bytes, bytes + n);
            return true;
        },
        threads);
    return out;
}

// Every length around the block edges comes back whole through an ordinary
// inflate, which checks the stream's checksum; the bytes do not depend on
// how many threads packed them.
TEST(BlockDeflate, InflatesBackWholeWhateverTheThreads)
{
    for (const std::size_t size : {std::size_t(0), std::size_t(1), 2 * DeflateBlockSize - 1, 2 * DeflateBlockSize,
             2 * DeflateBlockSize + 1, 5 * DeflateBlockSize + DeflateBlockSize / 2}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> input = repeatedNoise(size);
        for (std::size_t i = 0; i < size; i += 4099)
            input[i] ^= 0x5A; // no two blocks alike
        const Packed one = pack(input, 1);
        ASSERT_TRUE(one.ok);
        swf::InflateOutcome outcome;
        EXPECT_EQ(swf::inflateBytes(one.bytes, size + 1, &outcome), input);
        EXPECT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.damaged);
        for (const unsigned threads : {3u, 8u})
            EXPECT_EQ(pack(input, threads).bytes, one.bytes) << threads << " threads";
    }
}

// Each block starts from the 32 KB before it, so cutting the input costs
// next to nothing against one stream over all of it.
TEST(BlockDeflate, PacksNearlyAsSmallAsOneStream)
{
    const std::vector<std::uint8_t> input = repeatedNoise(6 * DeflateBlockSize);
    const Packed blocks = pack(input, 4, 9);
    bool ok = false;
    const std::vector<std::uint8_t> whole = swf::deflateBytes(input, 9, &ok, input.size());
    ASSERT_TRUE(blocks.ok && ok);
    EXPECT_LT(blocks.bytes.size(), whole.size() + 1024) << "one stream: " << whole.size();
}

TEST(BlockDeflate, AReadOrWriteThatFailsStopsIt)
{
    const std::vector<std::uint8_t> input = repeatedNoise(4 * DeflateBlockSize);
    for (const std::uint64_t failAt : {std::uint64_t(0), 3 * DeflateBlockSize}) {
        EXPECT_FALSE(swf::deflateInBlocks(
            input.size(), 6, [&](std::uint64_t at, std::uint8_t*, std::size_t) { return at != failAt; },
            [](const std::uint8_t*, std::size_t) { return true; }, 2));
    }
    int writes = 0;
    EXPECT_FALSE(swf::deflateInBlocks(
        input.size(), 6,
        [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            std::memcpy(to, input.data() + at, n);
            return true;
        },
        [&](const std::uint8_t*, std::size_t) { return ++writes < 3; }, 2));
    EXPECT_FALSE(pack(input, 2, 12).ok) << "no such level";
}

} // namespace
