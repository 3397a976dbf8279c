#pragma once
// The script editor's program-wide texts, defined once.

#include <string_view>

namespace kelvo {

inline constexpr std::string_view DATA_FOLDER = "Data/";
inline constexpr std::string_view HELP_PAGE = "Kelvo.html"; // in the program folder's Help/
inline constexpr std::string_view VERSION_TEXT = "2.0.01";
inline constexpr std::string_view APPLICATION_TITLE = "Kelvo 2.0";
inline constexpr std::string_view REGISTRY_KEY = "\\Software\\Vorlane\\Kelvo";
inline constexpr std::string_view DEFAULT_FONT_FACE = "Verdana";
inline constexpr std::string_view TARGET_FILE_MARKER = "// Target file:";

} // namespace kelvo
