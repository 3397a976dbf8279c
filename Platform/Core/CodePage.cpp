/*
 * Both directions of the conversion share one 32-entry table for 0x80-0x9F; every other byte
 * equals its character's value, and UTF-8 text is built one character at a time from the forward
 * lookup.
 */
#include "Platform/Core/CodePage.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// 0x80-0x9F: where the code page differs from Latin-1.
constexpr std::array<char16_t, 32> kC1Block = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Does not join surrogate pairs; the table and Latin-1 hold none. 0x20AC becomes E2 82 AC.
void putUtf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char16_t windows1252Char(std::uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kC1Block[byte - 0x80] : char16_t{byte};
}

int windows1252Byte(char16_t c)
{
    // 0x80-0x9F must go through the table: 0x81 finds itself there, while 0x80 is absent and gives
    // -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    const auto at = std::find(kC1Block.begin(), kC1Block.end(), c);
    return at == kC1Block.end() ? -1 : static_cast<int>(0x80 + (at - kC1Block.begin()));
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    // Pure ASCII, empty input included, has the same bytes in UTF-8.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    std::string out;
    // Not an upper limit: a byte such as 0x80 grows to three, and the string then reallocates.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        putUtf8(out, windows1252Char(static_cast<std::uint8_t>(c)));
    return out;
}

} // namespace platform
