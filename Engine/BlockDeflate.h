#pragma once
// Deflating a long input on several cores as one zlib stream.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace swf {

// Inputs shorter than two blocks are packed as one plain stream (the form
// every small movie written so far has); longer ones are cut into blocks of
// this size.
inline constexpr std::size_t DeflateBlockSize = std::size_t(1) << 20;

// Fills `to` with the `n` input bytes at `at`; false stops the deflate.
using DeflateRead = std::function<bool(std::uint64_t at, std::uint8_t* to, std::size_t n)>;
// Takes the next `n` output bytes; false stops the deflate.
using DeflateWrite = std::function<bool(const std::uint8_t* bytes, std::size_t n)>;

// Deflates the `length` bytes that `read` gives as one zlib stream at
// `level`, handing the output to `write` in order. Each block is packed on
// its own thread with the 32 KB before it as its dictionary, so the stream
// is barely longer than a single-threaded one, and it is the same bytes
// whatever the number of threads (`threads` 0: the machine's cores, up to
// eight). At most two blocks per thread are held at once. False when a read
// or a write refuses or zlib fails.
bool deflateInBlocks(
    std::uint64_t length, int level, const DeflateRead& read, const DeflateWrite& write, unsigned threads = 0);

} // namespace swf
