#include "Player/Model/MovieText.h"

#include <algorithm>
#include <array>

namespace flash {

namespace {

// 0x80-0x9F: where the code page differs from Latin-1.
constexpr std::array<char16_t, 32> kC1Block = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178,
};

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

// The bytes of the well-formed UTF-8 character at `at`, 0 when there is
// none; `taken` is how many bytes the broken one spans (its lead and the
// continuations that fit it), which read as one replacement character.
std::size_t utf8Character(std::string_view s, std::size_t at, std::size_t& taken)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    taken = 1;
    if (lead < 0x80)
        return 1;
    int need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF; // no halves of a pair
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    std::size_t p = at + 1;
    for (int k = 0; k < need; ++k, ++p) {
        if (p >= s.size())
            return 0;
        const auto c = static_cast<unsigned char>(s[p]);
        if (c < (k == 0 ? lower : 0x80) || c > (k == 0 ? upper : 0xBF))
            return 0;
        taken = p - at + 1;
    }
    return p - at;
}

// Bytes that are no UTF-8 read as U+FFFD, one for each broken sequence
// (a lead and the continuations that fit it) and each stray byte.
std::string wellFormedUtf8(std::string_view bytes)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t taken = 0;
        if (const std::size_t n = utf8Character(bytes, i, taken)) {
            i += n;
            continue;
        }
        out.append(bytes.substr(copied, i - copied)).append("\xEF\xBF\xBD");
        i += taken;
        copied = i;
    }
    if (copied == 0)
        return std::string(bytes);
    return out.append(bytes.substr(copied));
}

} // namespace

char16_t windows1252Char(std::uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kC1Block[byte - 0x80] : char16_t{byte};
}

std::string movieTextToUtf8(std::string_view bytes, MovieTextEncoding encoding)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(bytes);
    if (encoding == MovieTextEncoding::Utf8)
        return wellFormedUtf8(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        putUtf8(out, windows1252Char(static_cast<std::uint8_t>(c)));
    return out;
}

} // namespace flash
