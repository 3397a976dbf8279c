/*
 * Turns a bit stream of short codes into PCM samples by keeping, for each channel, a running value
 * and a position in the step table. For every sample frame decodeAdpcm either loads both from a
 * packet header or lets decodeCode apply one code to them, then hands the values to emit. The
 * caller's sampleCounter alone decides which frames are headers, so a wrong count makes codes be
 * read as headers. A frame is counted and written only once all its channels were read without
 * overrun.
 */
#include "Engine/Adpcm.h"

#include <algorithm>

namespace swf {

const std::int16_t kAdpcmStepTable[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
    544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
    20350, 22385, 24623, 27086, 29794, 32767};

namespace {

// Indexed by the code without its sign bit, so each table has 2^(codeBits - 1) entries. Small
// codes move to a finer step, large ones to a coarser.
constexpr std::int8_t kIndex2[] = {-1, 2};
constexpr std::int8_t kIndex3[] = {-1, -1, 2, 4};
constexpr std::int8_t kIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::int8_t kIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

constexpr std::uint32_t kPacketFrames = 4096;

struct Channel {
    std::int32_t value = 0;
    std::int32_t index = 0;
};

// Adds the step, halved once per lower bit, for each magnitude bit set. With 4-bit code 13 (1101)
// at index 0, the step is 7: bit 4 adds 7, bit 2 is clear, bit 1 adds 1, and the rest is 0. The
// sign bit makes it -8, and the index rises by 4.
void decodeCode(
    Channel& ch, std::uint32_t code, unsigned codeBits, std::span<const std::int8_t> indexTable, bool sixteenBit)
{
    const std::uint32_t signBit = 1u << (codeBits - 1);
    std::int32_t step = kAdpcmStepTable[ch.index];
    std::int32_t diff = 0;
    for (std::uint32_t bit = signBit >> 1; bit != 0; bit >>= 1) {
        if (code & bit)
            diff += step;
        step >>= 1;
    }
    // What is left of the step is added for every code, so even code 0 moves the value when the
    // step is large enough.
    diff += step;
    ch.value += (code & signBit) ? -diff : diff;
    ch.index = std::clamp(ch.index + indexTable[code & (signBit - 1)], 0, 88);
    ch.value = sixteenBit ? std::clamp(ch.value, -32768, 32767) : std::clamp(ch.value, 0, 255);
}

void emit(std::vector<std::uint8_t>& out, std::int32_t value, bool sixteenBit)
{
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    if (sixteenBit)
        out.push_back(static_cast<std::uint8_t>(v >> 8));
}

} // namespace

std::span<const std::int8_t> adpcmIndexTable(unsigned codeBits)
{
    switch (codeBits) {
    case 2: return kIndex2;
    case 3: return kIndex3;
    case 4: return kIndex4;
    case 5: return kIndex5;
    default: return {};
    }
}

AdpcmResult decodeAdpcm(SwfReader& in, std::uint32_t frameCount, bool stereo, bool sixteenBit,
    std::int32_t& sampleCounter, std::vector<std::uint8_t>* out)
{
    AdpcmResult result;
    const unsigned codeBits = in.bits(2) + 2;
    // Without a code size nothing can be decoded, which counts as truncated only if frames were
    // asked for.
    if (in.overrun()) {
        result.truncated = frameCount > 0;
        return result;
    }
    const auto indexTable = adpcmIndexTable(codeBits);
    const unsigned channels = stereo ? 2 : 1;
    const unsigned bytesPerSample = sixteenBit ? 2 : 1;

    if (out) {
        // Every frame costs at least one code per channel, so the bytes left
        // bound the output whatever count the file claims.
        const std::uint64_t possible = in.remaining() * 8ull / (codeBits * channels) + 1;
        const std::uint64_t frames = std::min<std::uint64_t>(frameCount, possible);
        const std::size_t need = out->size() + frames * channels * bytesPerSample;
        // Grow geometrically: callers append block after block to one buffer.
        if (need > out->capacity())
            out->reserve(std::max(need, out->capacity() * 2));
    }

    Channel ch[2];
    std::int32_t frameValues[2];
    for (; result.frames < frameCount; ++result.frames) {
        const bool header = static_cast<std::uint32_t>(sampleCounter) % kPacketFrames == 0;
        for (unsigned c = 0; c < channels; ++c) {
            if (header) {
                ch[c].value = sixteenBit ? in.sbits(16) : static_cast<std::int32_t>(in.bits(8));
                ch[c].index = std::min<std::int32_t>(static_cast<std::int32_t>(in.bits(6)), 88);
            } else {
                decodeCode(ch[c], in.bits(codeBits), codeBits, indexTable, sixteenBit);
            }
            frameValues[c] = ch[c].value;
        }
        // Tested after all channels, so a stereo frame with only its left sample is dropped whole.
        if (in.overrun()) {
            result.truncated = true;
            break;
        }
        ++sampleCounter;
        if (out) {
            for (unsigned c = 0; c < channels; ++c)
                emit(*out, frameValues[c], sixteenBit);
        }
    }
    return result;
}

} // namespace swf
