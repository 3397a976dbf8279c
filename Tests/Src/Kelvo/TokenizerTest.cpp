// The ActionScript colouring: its word sets and the styles it gives to text.
#include <gtest/gtest.h>

#include <string>

#include "Src/Kelvo/ASTokenizer.h"

namespace {

using kelvo::AsStyle;

TEST(Tokenizer, WordSetsHoldEveryWordOnce)
{
    // The counts are literal figures, so adding a word to a set or taking one out means changing
    // the number here in the same step.
    EXPECT_EQ(kelvo::methodWordCount(), 312u);
    EXPECT_EQ(kelvo::keywordWordCount(), 106u);
    EXPECT_EQ(kelvo::propertyWordCount(), 372u);
}

// Renders the runs as "style:text|" so a table can show them.
std::string render(std::string_view text, bool inComment = false)
{
    std::string out;
    // A run's start and length count bytes of the text passed in, so substr cuts the very bytes
    // that were styled; a gap or overlap between runs would show in the joined text.
    for (const auto& run : kelvo::tokenize(text, inComment).runs)
        out += std::to_string(int(run.style)) + ":" + std::string(text.substr(run.start, run.length)) + "|";
    return out;
}

TEST(Tokenizer, StylesOfTokens)
{
    // 1 line comment, 2 block comment, 3 "string", 4 'string', 5 keyword,
    // 6 method, 7 property, 8 plain text, 9 identifier; neighbours of one
    // style come as one run.
    struct Case {
        const char* text;
        const char* styles;
    };
    // In "_root._height = 110;" the dot joins the word after it, and the blanks, sign, digits and
    // semicolon share style 8, hence one run. Letter case decides too: trace is a method, TRACE a
    // plain identifier. An unclosed string stops before the line break.
    const Case cases[] = {
        {"_root.stop();", "5:_root|6:.stop|8:();|"},
        {"onClipEvent(mouseUp) {", "5:onClipEvent|8:(|5:mouseUp|8:) {|"},
        {"_root._height = 110;", "5:_root|7:._height|8: = 110;|"},
        {"TRACE(\"mouse up\"); //debug", "9:TRACE|8:(|3:\"mouse up\"|8:); |1://debug|"},
        {"trace('it''s')", "6:trace|8:(|4:'it''s'|8:)|"},
        {"a /* x\r\ny */ b", "9:a|8: |2:/* x\r\ny */|8: |9:b|"},
        {"#include \"lib.as\"", "5:#include|8: |3:\"lib.as\"|"},
        {"Stop stop", "9:Stop|8: |6:stop|"},
        {"x2 = 3.5e2;", "9:x2|8: = 3.5e2;|"},
        {"\"open\r\nnext", "3:\"open|8:\r\n|9:next|"},
        {"data load .load", "5:data|8: |5:load|8: |6:.load|"},
        {"s = \"\xE9t\xE9\"; // \xFF", "9:s|8: = |3:\"\xE9t\xE9\"|8:; |1:// \xFF|"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(render(c.text), c.styles);
    }
}

TEST(Tokenizer, BlockCommentsCarryOverLineBoundaries)
{
    // The flag returned for one piece of text is what goes in as the second argument with the next
    // piece.
    const auto first = kelvo::tokenize("x = 1; /* open", false);
    EXPECT_TRUE(first.inBlockComment);
    EXPECT_EQ(render("still */ y", true), "2:still */|8: |9:y|");
    EXPECT_FALSE(kelvo::tokenize("still */ y", true).inBlockComment);
    EXPECT_TRUE(kelvo::tokenize("no end here", true).inBlockComment);
    EXPECT_FALSE(kelvo::tokenize("// /* not a block", false).inBlockComment);
}

TEST(Tokenizer, StyleBytesMatchTheRuns)
{
    const std::string text = "_root.stop(); /* c */ 'q' // end\r\n";
    // tokenizeInto receives a bare pointer, so the buffer must already hold one byte for each byte
    // of text.
    std::string styles(text.size(), '\0');
    kelvo::tokenizeInto(text, false, styles.data());
    for (const auto& run : kelvo::tokenize(text).runs)
        for (std::size_t i = run.start; i < run.start + run.length; ++i)
            EXPECT_EQ(int(styles[i]), int(run.style)) << "at " << i;
}

} // namespace
