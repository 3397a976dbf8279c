#pragma once
// Small movies as raw bytes, for the seeds of the fuzzers, the benchmarks'
// generated folders and the engine tests: the stage header every one of them
// starts with, and the packed forms of a plain movie.

#include "Tools/Fixtures/PeBuilder.h"

#include <algorithm>
#include <lzma.h>
#include <cstdint>
#include <stdexcept>
#include <zlib.h>

namespace testsupport {

// "FWS", the version, a length of 0 (SetMovieLength fills it in), the
// 550 x 400 stage as a RECT of 15-bit fields, the frame rate in whole frames
// per second and the frame count. Tags follow.
inline Bytes StageMovieHeader(std::uint8_t version, std::uint8_t framesPerSecond, std::uint16_t frameCount)
{
    return {'F', 'W', 'S', version, 0, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00,
        framesPerSecond, static_cast<std::uint8_t>(frameCount), static_cast<std::uint8_t>(frameCount >> 8)};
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
    uLongf size = compressBound(plain.size() - 8);
    Bytes out(8 + size);
    if (compress2(out.data() + 8, &size, plain.data() + 8, plain.size() - 8, level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(8 + size);
    std::copy(plain.begin(), plain.begin() + 8, out.begin());
    out[0] = 'C';
    return out;
}

// The movie as a "ZWS" file: its first 8 bytes with the signature changed,
// the packed stream's length, the LZMA property bytes, then the stream of
// bytes 8 onwards (with an end marker, as the encoder writes it).
inline Bytes LzmaPackMovie(const Bytes& plain)
{
    if (plain.size() < 8)
        throw std::invalid_argument("LzmaPackMovie: no movie header");
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&z, &options) != LZMA_OK)
        throw std::runtime_error("lzma_alone_encoder failed");
    Bytes packed(plain.size() + plain.size() / 2 + 1024);
    z.next_in = plain.data() + 8;
    z.avail_in = plain.size() - 8;
    z.next_out = packed.data();
    z.avail_out = packed.size();
    const lzma_ret rc = lzma_code(&z, LZMA_FINISH);
    lzma_end(&z);
    if (rc != LZMA_STREAM_END)
        throw std::runtime_error("lzma_code failed");
    packed.resize(packed.size() - z.avail_out);
    // The encoder's own 13-byte header: 5 property bytes, then an 8-byte
    // size that the movie does not keep.
    Bytes out(plain.begin(), plain.begin() + 8);
    out[0] = 'Z';
    const auto streamLength = static_cast<std::uint32_t>(packed.size() - 13);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(streamLength >> (8 * i)));
    out.insert(out.end(), packed.begin(), packed.begin() + 5);
    out.insert(out.end(), packed.begin() + 13, packed.end());
    return out;
}

} // namespace testsupport
