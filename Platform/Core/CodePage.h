#pragma once
// Windows-1252, the code page older movies, annotations and scripts were
// written in: Latin-1 but for 0x80-0x9F, where the five bytes it leaves
// unassigned stand for the control character of their own value.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The character a Windows-1252 byte stands for.
char16_t windows1252Char(std::uint8_t byte);

// The byte that stands for `c`; -1 when the code page has none.
int windows1252Byte(char16_t c);

// Windows-1252 bytes as UTF-8.
std::string windows1252ToUtf8(std::string_view bytes);

} // namespace platform
