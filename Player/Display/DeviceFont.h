#pragma once
// The device font's metrics: what text in fields that do not embed their
// fonts is measured in (unnamed faces and _sans). Read from the font file
// itself, so measuring needs no windowing system and gives the same figures
// on every machine that has the face.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace flash {

struct DeviceFontMetrics {
    bool valid = false;
    double unitsPerEm = 1000;
    double ascent = 800, descent = 200;  // design units, both positive
    std::vector<std::uint16_t> advances; // by glyph
    std::unordered_map<char32_t, std::uint16_t> glyphs;

    // A character's advance in design units; half an em when the face lacks it.
    double advance(char32_t c) const;
};

// The face for a style, loaded once per process (thread-safe).
const DeviceFontMetrics& deviceFontMetrics(bool bold, bool italic);

} // namespace flash
