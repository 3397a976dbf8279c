#pragma once
// The "ActionScript5" colouring scheme as a pure function from bytes to
// style runs: // and /* */ comments, single-line strings in "..." and '...',
// identifiers that begin with one of "#.A-Za-z_" and go on with letters,
// digits and "_", and the three word sets. Everything else (blanks,
// operators, numbers) is plain text.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvo {

// The scheme's font identifiers, used as the editor's style numbers.
enum class AsStyle : std::uint8_t {
    Default = 0,
    LineComment = 1,
    BlockComment = 2,
    DoubleQuoted = 3,
    SingleQuoted = 4,
    Keyword = 5,
    Method = 6,
    Property = 7,
    PlainText = 8,
    Identifier = 9,
};
inline constexpr int AS_STYLE_COUNT = 10;

struct StyleRun {
    std::size_t start = 0;
    std::size_t length = 0;
    AsStyle style = AsStyle::PlainText;
    bool operator==(const StyleRun&) const = default;
};

// The style of a word: Method, Keyword or Property when a set holds it (a
// word in two sets takes the first of Methods, Keywords, Properties), else
// Identifier.
AsStyle classifyWord(std::string_view word);

// The number of words in each set, for checking the data.
std::size_t methodWordCount();
std::size_t keywordWordCount();
std::size_t propertyWordCount();

struct TokenizeResult {
    std::vector<StyleRun> runs;  // cover the text without gaps, neighbours of one style merged
    bool inBlockComment = false; // the text ends inside /* ... */
};

// `inBlockComment`: the text begins inside a block comment.
TokenizeResult tokenize(std::string_view text, bool inBlockComment = false);

// The same, writing one style byte per text byte into `styles` (room for
// text.size() bytes); answers whether the text ends inside a block comment.
bool tokenizeInto(std::string_view text, bool inBlockComment, char* styles);

} // namespace kelvo
