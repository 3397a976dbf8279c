#pragma once
// PlaceObject2 tags that give a sprite instance clip event handlers, which
// the builder does not write itself.

#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace cliptest {

struct Handler {
    std::uint32_t events = 0; // the event word (version 6 bits)
    swf::Actions actions;
    std::uint8_t keyCode = 0; // written when events hold the key-press bit
};

inline void putLE(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The clip action records (reserved word, all events, records, end), with
// event words of 4 bytes from version 6 and of 2 below.
inline std::vector<std::uint8_t> clipActionRecords(const std::vector<Handler>& handlers, int version = 6)
{
    const int flagBytes = version >= 6 ? 4 : 2;
    std::uint32_t all = 0;
    for (const Handler& h : handlers)
        all |= h.events;
    std::vector<std::uint8_t> b;
    putLE(b, 0, 2);
    putLE(b, all, flagBytes);
    for (const Handler& h : handlers) {
        const std::vector<std::uint8_t> code = h.actions.bytes();
        const bool key = (h.events & 0x20000u) != 0;
        putLE(b, h.events, flagBytes);
        putLE(b, static_cast<std::uint32_t>(code.size() + (key ? 1 : 0)), 4);
        if (key)
            b.push_back(h.keyCode);
        b.insert(b.end(), code.begin(), code.end());
    }
    putLE(b, 0, flagBytes);
    return b;
}

// PlaceObject2 (code 26): sprite `id` at `depth` named `name`, with handlers.
inline std::vector<std::uint8_t> placeWithHandlers(
    std::uint16_t id, std::uint16_t depth, std::string_view name, const std::vector<Handler>& handlers, int version = 6)
{
    std::vector<std::uint8_t> b;
    b.push_back(0x80 | 0x20 | 0x02); // clip actions, name, character
    putLE(b, depth, 2);
    putLE(b, id, 2);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    const std::vector<std::uint8_t> records = clipActionRecords(handlers, version);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// SetTarget("/") and SetTarget(""): actions between them act on the root.
inline constexpr std::uint8_t kTargetRoot[] = {0x8B, 2, 0, '/', 0};
inline constexpr std::uint8_t kTargetSelf[] = {0x8B, 1, 0, 0};

} // namespace cliptest
