#pragma once
// The movie format's ADPCM sound decoder: 2- to 5-bit codes on the IMA step
// table, a packet header per channel every 4096 sample frames.
//
// Shared by sound extraction and the player's sound output, so it reads from
// a plain bounded bit reader and keeps no state beyond the caller's counter.

#include "Engine/SwfStream.h"

#include <cstdint>
#include <span>
#include <vector>

namespace swf {

// The published tables, exposed for tests and for the player.
extern const std::int16_t kAdpcmStepTable[89];
// Index adjustments per code (sign bit removed), for code sizes 2 to 5.
std::span<const std::int8_t> adpcmIndexTable(unsigned codeBits);

struct AdpcmResult {
    std::uint32_t frames = 0; // complete sample frames decoded
    bool truncated = false;   // the data ended before `frameCount` frames
};

// Decodes up to `frameCount` sample frames (one sample per channel each) from
// `in`, which must stand at the start of an ADPCM data block: the 2-bit code
// size is read first, as every block begins with it.
//
// `sampleCounter` counts sample frames across calls; a frame whose counter is
// a multiple of 4096 is a packet header. Callers reset it to 0 for each sound
// or stream block. Samples are appended to `out` as 16-bit little-endian
// values (one byte each in 8-bit mode), left channel first; with no `out`
// the reader is only advanced.
//
// Decoding stops at the last frame the data holds completely; a frame count
// from the file therefore never sizes anything by itself.
AdpcmResult decodeAdpcm(SwfReader& in, std::uint32_t frameCount, bool stereo, bool sixteenBit,
    std::int32_t& sampleCounter, std::vector<std::uint8_t>* out);

} // namespace swf
