#pragma once
// The one encoder of tag headers. Every writer of tags (the in-memory
// SwfWriter, CInputScript's streaming writer, the annotator's tag) takes its
// header bytes from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace swf {

// A tag header: code and length in one word when the length is below 63
// (the short form), or the word with length 63 and the length as a 32-bit
// value after it (the long form). Long is for tags whose readers need the
// long form whatever their length, and for headers written before their body
// is known and patched in place afterwards.
enum class TagForm : std::uint8_t { Auto, Long };

inline constexpr std::uint16_t MaxTagCode = 0x3FF;
inline constexpr std::uint32_t ShortTagLengthLimit = 63; // this length and above need the long form

struct TagHeaderBytes {
    std::array<std::uint8_t, 6> bytes{};
    std::uint8_t size = 0; // 2 (short) or 6 (long)
    std::span<const std::uint8_t> span() const { return {bytes.data(), size}; }
};

// The header of a tag of `code` with a body of `length` bytes. Nothing for a
// code beyond 10 bits or a length beyond 32 bits, which no header can hold.
std::optional<TagHeaderBytes> encodeTagHeader(std::uint16_t code, std::uint64_t length, TagForm form = TagForm::Auto);

} // namespace swf
