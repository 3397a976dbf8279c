/*
 * Splits ActionScript bytes into consecutive pieces with one style each. One scanner does the work
 * and hands its pieces to a callback: tokenize collects them as merged runs, tokenizeInto fills
 * one style byte per text byte. Words are looked up in a table built once from three
 * comma-separated lists. The returned flag tells whether a block comment is still open, so a
 * caller can pass it in with the text that follows.
 */
#include "Src/Kelvo/ASTokenizer.h"

#include "Src/Kelvo/ASKeywords.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kelvo {

namespace {

// The keys are views into the word lists, not copies, so the lists must outlive the table.
struct WordTable {
    std::unordered_map<std::string_view, AsStyle> words;
    std::size_t counts[3] = {0, 0, 0};

    WordTable()
    {
        // Earlier sets win for words that two sets hold.
        add(METHOD_WORDS, AsStyle::Method, 0);
        add(KEYWORD_WORDS, AsStyle::Keyword, 1);
        add(PROPERTY_WORDS, AsStyle::Property, 2);
    }
    void add(std::string_view list, AsStyle style, int index)
    {
        std::size_t pos = 0;
        while (pos <= list.size()) {
            std::size_t comma = list.find(',', pos);
            if (comma == std::string_view::npos)
                comma = list.size();
            if (comma > pos) {
                // emplace keeps an entry that already exists, which gives the earlier set its
                // priority. The count rises all the same, so the three counts may add up to more
                // than the table holds.
                words.emplace(list.substr(pos, comma - pos), style);
                ++counts[index];
            }
            pos = comma + 1;
        }
    }
};

const WordTable& table()
{
    static const WordTable t;
    return t;
}

// "#" and "." can only open a word: "_root.play" becomes "_root" and ".play", and the second is
// looked up with its dot.
bool isIdentStart(unsigned char c)
{
    return c == '#' || c == '.' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isIdentPart(unsigned char c)
{
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isLineEnd(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Calls emit(start, length, style) for consecutive pieces of the text.
template <typename Emit> bool scan(std::string_view text, bool inComment, Emit&& emit)
{
    const std::size_t n = text.size();
    const char* p = text.data();
    std::size_t i = 0;
    if (inComment) {
        std::size_t end = text.find("*/");
        if (end == std::string_view::npos) {
            emit(0, n, AsStyle::BlockComment);
            return true;
        }
        emit(0, end + 2, AsStyle::BlockComment);
        i = end + 2;
    }
    while (i < n) {
        const auto c = static_cast<unsigned char>(p[i]);
        const std::size_t start = i;
        if (c == '/' && i + 1 < n && p[i + 1] == '/') {
            while (i < n && !isLineEnd(static_cast<unsigned char>(p[i])))
                ++i;
            emit(start, i - start, AsStyle::LineComment);
        } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                emit(start, n - start, AsStyle::BlockComment);
                return true;
            }
            i = end + 2;
            emit(start, i - start, AsStyle::BlockComment);
        } else if (c == '"' || c == '\'') {
            ++i;
            // A string without its closing quote stops before the line end, so the next line is
            // scanned afresh.
            while (i < n && p[i] != char(c) && !isLineEnd(static_cast<unsigned char>(p[i])))
                ++i;
            if (i < n && p[i] == char(c))
                ++i;
            emit(start, i - start, c == '"' ? AsStyle::DoubleQuoted : AsStyle::SingleQuoted);
        } else if (isIdentStart(c)) {
            ++i;
            while (i < n && isIdentPart(static_cast<unsigned char>(p[i])))
                ++i;
            emit(start, i - start, classifyWord(text.substr(start, i - start)));
        } else if (c >= '0' && c <= '9') {
            // A number with its suffix or fraction stays plain text as a whole.
            ++i;
            while (i < n && (isIdentPart(static_cast<unsigned char>(p[i])) || p[i] == '.'))
                ++i;
            emit(start, i - start, AsStyle::PlainText);
        } else {
            // The first byte is taken without a test: a lone "/" lands here, and the loop below
            // would stop at it without moving on.
            ++i;
            while (i < n) {
                const auto d = static_cast<unsigned char>(p[i]);
                if (isIdentStart(d) || (d >= '0' && d <= '9') || d == '"' || d == '\'' || d == '/')
                    break;
                ++i;
            }
            emit(start, i - start, AsStyle::PlainText);
        }
    }
    return false;
}

} // namespace

AsStyle classifyWord(std::string_view word)
{
    const auto& words = table().words;
    const auto it = words.find(word);
    return it == words.end() ? AsStyle::Identifier : it->second;
}

std::size_t methodWordCount()
{
    return table().counts[0];
}
std::size_t keywordWordCount()
{
    return table().counts[1];
}
std::size_t propertyWordCount()
{
    return table().counts[2];
}

TokenizeResult tokenize(std::string_view text, bool inBlockComment)
{
    TokenizeResult result;
    result.inBlockComment = scan(text, inBlockComment, [&](std::size_t start, std::size_t length, AsStyle style) {
        // An empty text that begins inside a comment yields a piece of length 0.
        if (length == 0)
            return;
        // scan may emit neighbours of one style, such as " " and "/ " in "a / b"; they grow into
        // one run.
        if (!result.runs.empty() && result.runs.back().style == style
            && result.runs.back().start + result.runs.back().length == start) {
            result.runs.back().length += length;
            return;
        }
        result.runs.push_back({start, length, style});
    });
    return result;
}

bool tokenizeInto(std::string_view text, bool inBlockComment, char* out)
{
    return scan(text, inBlockComment, [&](std::size_t start, std::size_t length, AsStyle style) {
        std::fill(out + start, out + start + length, char(style));
    });
}

} // namespace kelvo
