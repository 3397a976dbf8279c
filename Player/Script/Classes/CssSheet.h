#pragma once
// The style sheet text TextField.StyleSheet reads: rules of comma-separated
// selectors, each with a block of name: value pairs. Pure text work, so a
// hostile sheet costs one pass over its bytes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

struct CssRule {
    std::string selector;
    // Names as scripts read them (dashes folded into capitals), values as written.
    std::vector<std::pair<std::string, std::string>> properties;
};

// The rules of `text` in order, a rule per selector, or nothing when the
// sheet is malformed anywhere (then none of it applies). Past `maxRules`
// rules the sheet counts as malformed.
std::optional<std::vector<CssRule>> parseCss(std::string_view text, std::size_t maxRules = 65536);

// A property name as it becomes a field: a dash is dropped and the
// character after it made upper case ("font-size" is "fontSize").
std::string cssFieldName(std::string_view name);

} // namespace flash
