#include "Player/Model/MovieText.h"
#include "Platform/Core/CodePage.h"

namespace flash {

namespace {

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

std::string movieTextToUtf8(std::string_view bytes, MovieTextEncoding encoding)
{
    return encoding == MovieTextEncoding::Utf8 ? wellFormedUtf8(bytes) : platform::windows1252ToUtf8(bytes);
}

} // namespace flash
