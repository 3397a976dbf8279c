#pragma once

#include <string>
#include <string_view>

namespace flash {

// A name as movies before version 7 compare names: letter case folded to
// lower case for the characters of Unicode 3.0 and before (later additions,
// such as U+023A, keep their case).
std::string foldCase(std::string_view s);

} // namespace flash
