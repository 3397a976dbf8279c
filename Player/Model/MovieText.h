#pragma once
// A movie's own text (its action strings, frame labels, text fields'
// initial text) as the engine keeps text, UTF-8. Movies before version 6
// were written in the system's code page, Windows-1252; later ones in UTF-8,
// where bytes that are no UTF-8 read as replacement characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace flash {

enum class MovieTextEncoding : std::uint8_t { Utf8, Windows1252 };

constexpr MovieTextEncoding movieTextEncoding(int version)
{
    return version < 6 ? MovieTextEncoding::Windows1252 : MovieTextEncoding::Utf8;
}

std::string movieTextToUtf8(std::string_view bytes, MovieTextEncoding encoding);

} // namespace flash
