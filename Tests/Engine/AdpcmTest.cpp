// ADPCM decoding against vectors worked out by hand from the published step
// and index tables.

#include "Engine/Adpcm.h"
#include "Engine/SwfWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Field = std::pair<std::uint32_t, unsigned>; // value, bit count

std::vector<std::uint8_t> pack(const std::vector<Field>& fields)
{
    swf::SwfWriter w;
    for (const auto& [value, n] : fields)
        w.bits(value, n);
    w.flushBits();
    return w.take();
}

std::vector<int> samples(const std::vector<std::uint8_t>& pcm, bool sixteenBit)
{
    std::vector<int> out;
    if (!sixteenBit) {
        for (std::uint8_t b : pcm)
            out.push_back(b);
        return out;
    }
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    return out;
}

struct AdpcmCase {
    const char* name;
    bool stereo;
    bool sixteenBit;
    std::vector<Field> fields; // code size, packet header, codes
    std::vector<int> expected; // samples, left channel first
};

class AdpcmVectors : public testing::TestWithParam<AdpcmCase> {};

TEST_P(AdpcmVectors, DecodeToHandWorkedSamples)
{
    const AdpcmCase& c = GetParam();
    const auto data = pack(c.fields);
    swf::SwfReader in(data);
    std::int32_t counter = 0;
    std::vector<std::uint8_t> pcm;
    const std::uint32_t frames = static_cast<std::uint32_t>(c.expected.size() / (c.stereo ? 2 : 1));
    const auto r = swf::decodeAdpcm(in, frames, c.stereo, c.sixteenBit, counter, &pcm);
    EXPECT_EQ(r.frames, frames);
    EXPECT_FALSE(r.truncated);
    EXPECT_EQ(counter, static_cast<std::int32_t>(frames));
    EXPECT_EQ(samples(pcm, c.sixteenBit), c.expected);
}

// Header: value (16 bits, 8 in 8-bit mode) then the 6-bit step index.
INSTANTIATE_TEST_SUITE_P(HandWorked, AdpcmVectors,
    testing::Values(
        // 2-bit: step 7: 01 -> +7+3 = 10, index 2 (step 9); 11 -> -(9+4), index 4 (step 11); 00 -> +5, index 3.
        AdpcmCase{"TwoBit", false, true, {{0, 2}, {0, 16}, {0, 6}, {0b01, 2}, {0b11, 2}, {0b00, 2}}, {0, 10, -3, 2}},
        // 3-bit at index 10 (step 19): 011 -> +19+9+4 = 32, index 14 (step 28); 110 -> -(28+7), index 16.
        AdpcmCase{"ThreeBit", false, true, {{1, 2}, {100, 16}, {10, 6}, {0b011, 3}, {0b110, 3}}, {100, 132, 97}},
        // 4-bit at index 0: 0111 -> +7+3+1 = 11, index 8 (step 16); 1000 -> -2, index 7.
        AdpcmCase{"FourBit", false, true, {{2, 2}, {1000, 16}, {0, 6}, {0b0111, 4}, {0b1000, 4}}, {1000, 1011, 1009}},
        // 5-bit at index 20 (step 50): 01111 -> +50+25+12+6+3 = 96, index 36 (step 230); 10000 -> -14.
        AdpcmCase{"FiveBit", false, true,
            {{3, 2}, {static_cast<std::uint32_t>(-500) & 0xffff, 16}, {20, 6}, {0b01111, 5}, {0b10000, 5}},
            {-500, -404, -418}},
        // Index 63 (step 3024): +5670 clamps high, index 71 (step 6484): -12157, index 79 (step 13899):
        // -26059, index 87 (step 29794): -55863 clamps low.
        AdpcmCase{"Clamp16", false, true,
            {{2, 2}, {32760, 16}, {63, 6}, {0b0111, 4}, {0b1111, 4}, {0b1111, 4}, {0b1111, 4}},
            {32760, 32767, 20610, -5449, -32768}},
        // 8-bit mode: an 8-bit header value and values clamped to 0..255.
        AdpcmCase{"EightBit", false, false, {{2, 2}, {250, 8}, {0, 6}, {0b0111, 4}, {0b1111, 4}}, {250, 255, 225}},
        // Stereo: a header per channel, then one code per channel per frame.
        AdpcmCase{"Stereo", true, true,
            {{2, 2}, {100, 16}, {0, 6}, {static_cast<std::uint32_t>(-100) & 0xffff, 16}, {0, 6}, {0b0001, 4},
                {0b1100, 4}},
            {100, -100, 101, -107}}),
    [](const testing::TestParamInfo<AdpcmCase>& row) { return row.param.name; });

TEST(Adpcm, EveryFourThousandNinetySixthFrameIsAPacketHeader)
{
    std::vector<Field> fields{{0, 2}, {500, 16}, {0, 6}};
    for (int i = 1; i < 4096; ++i)
        fields.push_back({0b01, 2});
    fields.push_back({1234, 16});
    fields.push_back({8, 6});
    fields.push_back({0b01, 2}); // step 16 at index 8: +16+8
    const auto data = pack(fields);
    swf::SwfReader in(data);
    std::int32_t counter = 0;
    std::vector<std::uint8_t> pcm;
    const auto r = swf::decodeAdpcm(in, 4098, false, true, counter, &pcm);
    ASSERT_EQ(r.frames, 4098u);
    const auto s = samples(pcm, true);
    EXPECT_EQ(s[0], 500);
    EXPECT_EQ(s[4096], 1234);
    EXPECT_EQ(s[4097], 1258);
}

TEST(Adpcm, StopsAtTheLastCompleteFrame)
{
    // Room for a header and two 4-bit codes; the file claims a million frames.
    const auto data = pack({{2, 2}, {1000, 16}, {0, 6}, {0b0111, 4}, {0b1000, 4}});
    swf::SwfReader in(data);
    std::int32_t counter = 0;
    std::vector<std::uint8_t> pcm;
    const auto r = swf::decodeAdpcm(in, 1'000'000, false, true, counter, &pcm);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.frames, 3u);
    EXPECT_EQ(samples(pcm, true), (std::vector<int>{1000, 1011, 1009}));
    EXPECT_LT(pcm.capacity(), 64u);
}

TEST(Adpcm, WithoutOutputOnlyAdvancesTheReader)
{
    const auto data = pack({{2, 2}, {1000, 16}, {0, 6}, {0b0111, 4}, {0b1000, 4}, {0xAB, 8}});
    swf::SwfReader in(data);
    std::int32_t counter = 0;
    EXPECT_EQ(swf::decodeAdpcm(in, 3, false, true, counter, nullptr).frames, 3u);
    EXPECT_EQ(in.bits(8), 0xABu);
}

TEST(Adpcm, CounterCarriesAcrossCallsUntilReset)
{
    // Frame 1 of a sound is not a header: a call that continues a sound
    // (counter not reset) reads a code first.
    const auto data = pack({{2, 2}, {0b0111, 4}});
    swf::SwfReader in(data);
    std::int32_t counter = 1;
    std::vector<std::uint8_t> pcm;
    EXPECT_EQ(swf::decodeAdpcm(in, 1, false, true, counter, &pcm).frames, 1u);
    EXPECT_EQ(samples(pcm, true), (std::vector<int>{11}));
}

} // namespace
