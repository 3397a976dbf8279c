#pragma once
// The one reader of a movie's first bytes: its signature ("FWS" plain, "CWS"
// packed with zlib, "ZWS" packed with LZMA), its version and the length it
// declares, and the one way from a packed movie to its body. Every reader of
// movies (header facts, kinds, the tag walk, conversions, the player) asks
// here, so a new packing is taught in one place.

#include "Engine/Inflate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swf {

enum class MoviePacking : std::uint8_t { Plain, Zlib, Lzma };

// Signature, version and declared length.
inline constexpr std::size_t MovieHeaderBytes = 8;
// After an LZMA movie's header: the packed body's length (4 bytes), which
// readers do not trust, and the LZMA stream's 5 property bytes.
inline constexpr std::size_t LzmaPrefixBytes = 9;

struct MovieSignature {
    MoviePacking packing = MoviePacking::Plain;
    std::uint8_t version = 0;
    std::uint32_t declaredLength = 0; // of the whole movie unpacked, header included

    bool packed() const { return packing != MoviePacking::Plain; }
    // Where the body's (packed or plain) bytes start in the file.
    std::size_t bodyOffset() const
    {
        return packing == MoviePacking::Lzma ? MovieHeaderBytes + LzmaPrefixBytes : MovieHeaderBytes;
    }
    // The body length the header promises; 0 when it promises none.
    std::uint32_t declaredBody() const { return declaredLength > MovieHeaderBytes ? declaredLength - 8 : 0; }
};

// The signature of the bytes at a movie's start: nothing unless they begin
// with one of the three. Version and length read as 0 when fewer than 8
// bytes are given.
std::optional<MovieSignature> readMovieSignature(std::span<const std::uint8_t> head);

// True when `head` starts with a signature of one of `packings`.
bool hasMovieSignature(std::span<const std::uint8_t> head, std::initializer_list<MoviePacking> packings);

// A packed movie's body from `source` (which starts at bodyOffset()) into
// `sink`, never more than `limit` bytes. `lzmaProperties` are the 5 bytes
// before an LZMA body; zlib ignores them.
InflateOutcome unpackMovieStream(const MovieSignature& signature, std::span<const std::uint8_t, 5> lzmaProperties,
    InflateSource& source, InflateSink& sink, std::uint64_t limit);

// The body of a whole movie held in memory (`file` from its signature on),
// at most `limit` bytes: the plain bytes, or what unpacked before a break or
// the limit. Empty when `file` is no movie.
std::vector<std::uint8_t> movieBody(
    std::span<const std::uint8_t> file, std::size_t limit, InflateOutcome* outcome = nullptr);

} // namespace swf
