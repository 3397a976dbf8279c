#pragma once
// Walking the markers of JPEG data, so that bytes inside a segment or inside
// entropy-coded data are never taken for a marker.

#include <cstddef>
#include <cstdint>
#include <span>

namespace swf {

// Markers with no length after them: start of image, TEM and the restarts.
inline bool jpegMarkerStandsAlone(std::uint8_t code)
{
    return code == 0xd8 || code == 0x01 || (code >= 0xd0 && code <= 0xd7);
}

// Where the segment of marker `code` ends, `i` being just past the marker:
// past its length, and for a start of scan past the entropy-coded data
// that follows it too (up to the next marker that is neither a stuffed zero
// nor a restart). SIZE_MAX when no length can be read there.
inline std::size_t jpegSegmentEnd(std::span<const std::uint8_t> data, std::size_t i, std::uint8_t code)
{
    const std::size_t n = data.size();
    if (i + 2 > n)
        return SIZE_MAX;
    const std::size_t length = (static_cast<std::size_t>(data[i]) << 8) | data[i + 1];
    if (length < 2)
        return SIZE_MAX;
    i += length;
    if (code == 0xda)
        while (i + 1 < n
               && !(data[i] == 0xff && data[i + 1] != 0 && data[i + 1] != 0xff
                    && !(data[i + 1] >= 0xd0 && data[i + 1] <= 0xd7)))
            ++i;
    return i;
}

} // namespace swf
