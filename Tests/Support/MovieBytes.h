#pragma once
// Small movies as raw bytes, for the seeds of the fuzzers, the benchmarks'
// generated folders and the engine tests: the stage header every one of them
// starts with, and the compressed form of a plain movie.

#include "Tools/Fixtures/PeBuilder.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <zlib.h>

namespace testsupport {

// "FWS", the version, a length of 0 (SetMovieLength fills it in), the
// 550 x 400 stage as a RECT of 15-bit fields, the frame rate in whole frames
// per second and the frame count. Tags follow.
inline Bytes StageMovieHeader(std::uint8_t version, std::uint8_t framesPerSecond, std::uint16_t frameCount)
{
    return {'F', 'W', 'S', version, 0, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,
            0x00, framesPerSecond, static_cast<std::uint8_t>(frameCount), static_cast<std::uint8_t>(frameCount >> 8)};
}

// The length field made to match the movie's size.
inline void SetMovieLength(Bytes& movie)
{
    PutLe32(movie, 4, static_cast<std::uint32_t>(movie.size()));
}

// The movie as a "CWS" file: its first 8 bytes with the signature changed,
// then one zlib stream of bytes 8 onwards.
inline Bytes CompressMovie(const Bytes& plain, int level = 6)
{
    if (plain.size() < 8)
        throw std::invalid_argument("CompressMovie: no movie header");
    uLongf size = compressBound(static_cast<uLong>(plain.size() - 8));
    Bytes out(8 + size);
    if (compress2(out.data() + 8, &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(8 + size);
    std::copy(plain.begin(), plain.begin() + 8, out.begin());
    out[0] = 'C';
    return out;
}

} // namespace testsupport
