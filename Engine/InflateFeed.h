#pragma once
// Unpacking a movie body piece by piece, as a download brings it.

#include "Engine/Inflate.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace swf {

// A zlib stream unpacked as its bytes arrive (a download): give() hands over
// the packed bytes that follow those given before, take() unpacks what they
// hold onto the end of `out`, never past `limit` bytes unpacked in all.
// Packed bytes that would go past the limit wait for a call with a larger
// one; after the stream's end or damage nothing more comes out.
//
// The LZMA form unpacks a "ZWS" movie's raw LZMA stream, described by its 5
// property bytes; such streams mostly have no end marker, so the stream ends
// once `expected` bytes (the body the movie declares) came out, as in
// unlzmaStream.
class InflateFeed {
public:
    InflateFeed();
    InflateFeed(std::span<const std::uint8_t, 5> lzmaProperties, std::uint64_t expected);
    ~InflateFeed();
    InflateFeed(const InflateFeed&) = delete;
    InflateFeed& operator=(const InflateFeed&) = delete;

    void give(std::span<const std::uint8_t> packed);
    InflateOutcome take(std::vector<std::uint8_t>& out, std::uint64_t limit);
    std::uint64_t unpacked() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace swf
