// The two movie rewrites at byte level: the stage-size rewrite changes the
// header's RECT and rate and nothing else; the text-field rewrite changes the
// edited DefineEditText tags (and the sprites around them) and nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/InputScript.h"
#include "Engine/SwfStream.h"
#include "Src/Mantaro/Dialogs/MovieRewrite.h"
#include "Tools/Fixtures/SwfBuilder.h"

using namespace mantaro;

using mantaro::rewrite::rewriteEditTexts;
using mantaro::rewrite::rewriteStageSize;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The header values the size tests compare. The stage is in twips, 20 to a pixel, and the rate is
// 8.8 fixed point, so 0x0C80 means 12.5 frames a second.
struct Header {
    swf::Rect stage;
    std::uint16_t rate = 0;
    std::size_t tagsStart = 0; // after the frame count
    std::uint32_t length = 0;
};

// Walks the header in file order, because the RECT has no fixed length: five bits give the width n
// of the four signed fields that follow. Everything after it moves with n, so tagsStart can only
// be found by reading up to it. The movie must be uncompressed, as the bytes are read as they
// stand.
Header readHeader(const Bytes& movie)
{
    swf::SwfReader r(movie);
    r.skip(4);
    Header h;
    h.length = r.u32();
    const unsigned n = r.bits(5);
    h.stage.xmin = r.sbits(n);
    h.stage.xmax = r.sbits(n);
    h.stage.ymin = r.sbits(n);
    h.stage.ymax = r.sbits(n);
    h.rate = r.u16();
    // The frame count is read only to step over it. Tests that need it compare the two bytes
    // before tagsStart.
    r.u16();
    h.tagsStart = r.pos();
    return h;
}

// Copies from an offset to the end. The offset must not exceed the movie's size.
Bytes tail(const Bytes& movie, std::size_t from)
{
    return Bytes(movie.begin() + std::ptrdiff_t(from), movie.end());
}

// Takes the rate as the raw 8.8 value, so a fraction such as 12.5 can be put in the source. The
// background tag and two frames give the comparison of everything behind the header something to
// check.
Bytes stageMovie(const swf::Rect& stage, std::uint16_t rate88)
{
    swf::SwfBuilder movie(6);
    movie.stageTwips(stage).frameRate88(rate88).setBackgroundColor(0x336699);
    movie.showFrame().showFrame();
    return movie.bytes();
}

} // namespace

TEST(StageSizeRewrite, ChangesTheRectAndRateOnlyAndSetsTheLength)
{
    struct Case {
        const char* what;
        swf::Rect source;
        std::uint16_t rate88;
        mantaro::rewrite::StageEdit edit;
        std::uint16_t expectedRate;
    };
    // The last member of the edit tells whether the rate was edited. While it is false the
    // source's rate stays, so 12 beside a source of 0x0C80 must not turn 12.5 into 12; with true,
    // 25 becomes 0x1900. In the last row the fields must widen, since 20 twips fit in 6 signed
    // bits but 120000 need 18.
    const Case cases[] = {
        {"width 550 -> 640", {0, 550 * 20, 0, 400 * 20}, 0x0C00, {640, 400, 12, false}, 0x0C00},
        {"a non-zero Xmin is kept", {100, 100 + 550 * 20, -40, -40 + 400 * 20}, 0x0C00, {320, 240, 12, false}, 0x0C00},
        {"12.5 fps stays 12.5 when only the size changes", {0, 11000, 0, 8000}, 0x0C80, {640, 400, 12, false}, 0x0C80},
        {"an edited rate is written whole", {0, 11000, 0, 8000}, 0x0C80, {550, 400, 25, true}, 0x1900},
        {"the fields grow from 1 x 1 to 6000 x 6000", {0, 20, 0, 20}, 0x0100, {6000, 6000, 1, false}, 0x0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes source = stageMovie(c.source, c.rate88);
        const auto result = rewriteStageSize(source, c.edit);
        ASSERT_TRUE(result.has_value());
        const Header before = readHeader(source);
        const Header after = readHeader(*result);
        // Stops at four bytes, because the next four are the length, which changes when the RECT
        // takes more or fewer bytes.
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + 4, result->begin())) << "signature and version";
        EXPECT_EQ(after.length, result->size());
        EXPECT_EQ(after.stage.xmin, c.source.xmin);
        EXPECT_EQ(after.stage.ymin, c.source.ymin);
        // Measured as a difference because the origin is kept: with xmin 100 and a width of 320
        // pixels, xmax must be 100 + 6400 = 6500.
        EXPECT_EQ(after.stage.xmax - after.stage.xmin, c.edit.width * 20);
        EXPECT_EQ(after.stage.ymax - after.stage.ymin, c.edit.height * 20);
        EXPECT_EQ(after.rate, c.expectedRate);
        // Two bytes back from the tags lies the frame count, with the edited rate just before it.
        // The offset comes from each movie's own header, since the RECT may have changed size.
        EXPECT_EQ(tail(*result, after.tagsStart - 2), tail(source, before.tagsStart - 2))
            << "frame count and every tag unchanged";
    }
}

TEST(StageSizeRewrite, RefusesWhatIsNoWholePlainMovie)
{
    Bytes movie = stageMovie({0, 11000, 0, 8000}, 0x0C00);
    Bytes compressed = movie;
    // Only the signature letter changes, to the one that marks a compressed movie, so that letter
    // alone must cause the refusal.
    compressed[0] = 'C';
    EXPECT_FALSE(rewriteStageSize(compressed, {640, 400, 12, false}));
    Bytes truncated(movie.begin(), movie.end() - 3); // shorter than its declared length
    EXPECT_FALSE(rewriteStageSize(truncated, {640, 400, 12, false}));
    // Twelve bytes end inside the RECT: 11000 twips need 15 signed bits, so the RECT takes 5 + 4 *
    // 15 = 65 bits, or nine bytes from offset 8.
    EXPECT_FALSE(rewriteStageSize(Bytes(movie.begin(), movie.begin() + 12), {640, 400, 12, false}));
    // Bytes past the declared length are not copied.
    Bytes trailing = movie;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    const auto result = rewriteStageSize(trailing, {640, 400, 12, false});
    ASSERT_TRUE(result);
    // The sizes can be equal because 12800 twips, the new width, still fit in the 15 bits that
    // 11000 needed.
    EXPECT_EQ(result->size(), movie.size());
}

namespace {

// No text and empty text are different inputs: std::nullopt leaves the text out of the tag
// altogether, which the has-text test depends on.
swf::EditText field(std::string var, std::optional<std::string> text, std::optional<std::uint16_t> font = std::nullopt)
{
    swf::EditText t;
    t.variableName = std::move(var);
    t.initialText = std::move(text);
    t.fontId = font;
    return t;
}

// Three fields: one with a font and text, one without text, one with colour,
// maximum length and layout; then a sprite holding a fourth.
Bytes textMovie()
{
    swf::SwfBuilder movie(6);
    movie.stage(320, 240).setBackgroundColor(0xFFFFFF);
    movie.defineFont2(1, "Arial", {});
    movie.defineEditText(2, field("first", std::string("Hello"), 1));
    movie.defineEditText(3, field("empty", std::nullopt));
    swf::EditText third = field("third", std::string("Styled"), 1);
    third.color = 0xFF102030;
    third.maxLength = 40;
    third.layout = true;
    third.leftMargin = 3;
    third.leading = 2;
    movie.defineEditText(4, third);
    // This field's tag lies inside the sprite's body, so a longer text must lengthen the sprite's
    // tag as well as its own.
    swf::Timeline inner;
    inner.defineEditText(5, field("nested", std::string("Inside")));
    inner.showFrame();
    movie.defineSprite(6, inner);
    movie.showFrame();
    return movie.bytes();
}

// Returns the script it was given, so a call can be nested in another. A failed parse is reported
// but does not stop the test, because ASSERT_TRUE cannot be used in a function that returns a
// value.
CInputScript& load(CInputScript& script, const Bytes& movie)
{
    EXPECT_TRUE(script.ParseBuffer(movie, true));
    return script;
}

// Gives a pointer into the script's own list, so an edit made through it is what rewriteEditTexts
// sees. The first match counts, and an unknown name gives null.
TEXTINFO* fieldNamed(CInputScript& script, const std::string& var)
{
    for (TEXTINFO& t : script.TextList())
        if (t.m_varName == var)
            return &t;
    return nullptr;
}

// Tag start offsets (top level) of a movie.
std::vector<std::pair<std::uint32_t, std::uint32_t>> topLevelTags(const Bytes& movie)
{
    CInputScript s;
    EXPECT_TRUE(s.ParseBuffer(movie, false));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tags;
    // Goes back to the first tag after parsing, then hops from one tag end to the next. Bodies are
    // not entered, so a sprite counts as one tag, whatever it holds.
    s.m_filePos = s.m_fileStart;
    while (s.m_filePos < s.m_fileSize) {
        const std::uint32_t start = s.m_filePos;
        const std::uint16_t code = s.GetTag();
        tags.emplace_back(start, s.m_tagEnd);
        s.m_filePos = s.m_tagEnd;
        // Tested after the tag is added, so the End tag is in the list too. An overrun stops the
        // walk on a tag whose data runs out.
        if (code == stagEnd || s.Overrun())
            break;
    }
    return tags;
}

} // namespace

// With no edit, tags must be copied as they are, short headers included; writing them anew with
// long headers would already change the bytes.
TEST(TextFieldRewrite, NoChangeGivesTheSameBytes)
{
    const Bytes movie = textMovie();
    CInputScript script;
    const auto result = rewriteEditTexts(load(script, movie));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, movie);
}

TEST(TextFieldRewrite, OnlyTheChangedTagAndTheLengthDiffer)
{
    const Bytes movie = textMovie();
    struct Case {
        const char* var;
        std::string text;
    };
    // The three edits are a shorter text, one of equal length that differs only in case, and one
    // behind colour, length limit and layout fields that must survive.
    for (const Case& c : {Case{"first", "Hi"}, Case{"first", "hello"}, Case{"third", "Plain"}}) {
        SCOPED_TRACE(std::string(c.var) + " -> " + c.text);
        CInputScript script;
        load(script, movie);
        TEXTINFO* changed = fieldNamed(script, c.var);
        ASSERT_NE(changed, nullptr);
        changed->m_editedText = c.text;
        const std::uint32_t at = changed->m_tagStart;
        const auto result = rewriteEditTexts(script);
        ASSERT_TRUE(result);

        // Before the tag: the same, apart from the length field.
        Bytes head(movie.begin(), movie.begin() + at);
        Bytes newHead(result->begin(), result->begin() + at);
        // Starts at byte 8, after the signature, version and length.
        EXPECT_EQ(std::vector(newHead.begin() + 8, newHead.end()), std::vector(head.begin() + 8, head.end()));
        EXPECT_EQ(readHeader(*result).length, result->size());
        // After the tag: the same bytes.
        const auto oldTags = topLevelTags(movie);
        const auto newTags = topLevelTags(*result);
        ASSERT_EQ(oldTags.size(), newTags.size());
        // Only top-level starts are in the list, so this search works for the fields named above
        // but would not find the one in the sprite.
        const auto oldTag = std::find_if(oldTags.begin(), oldTags.end(), [at](auto t) { return t.first == at; });
        ASSERT_NE(oldTag, oldTags.end());
        const auto index = std::size_t(oldTag - oldTags.begin());
        EXPECT_EQ(tail(*result, newTags[index].second), tail(movie, oldTag->second));
        // The tag itself: a long header, and it reads back with the new text
        // and every other field as it was.
        EXPECT_EQ((*result)[at] & 0x3F, 0x3F);
        // Byte for byte: the old body with its text (the last field, one
        // terminator) exchanged for the new one.
        const std::size_t oldHeader = (movie[at] & 0x3F) == 0x3F ? 6 : 2;
        Bytes expected(movie.begin() + at + std::ptrdiff_t(oldHeader), movie.begin() + oldTag->second);
        // Checked first because the subtraction below is unsigned and would wrap on a body that is
        // too short.
        ASSERT_GE(expected.size(), changed->m_initialText.size() + 1);
        // For "Hello" six bytes go and "Hi" with its terminator brings three. If the old header
        // was short, the new one adds four, and the movie ends up one byte longer.
        expected.resize(expected.size() - changed->m_initialText.size() - 1);
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        expected.push_back(0);
        EXPECT_EQ(Bytes(result->begin() + at + 6, result->begin() + newTags[index].second), expected);
        CInputScript back;
        load(back, *result);
        const TEXTINFO* read = fieldNamed(back, c.var);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->m_initialText, c.text);
        EXPECT_EQ(read->m_Flags, changed->m_Flags);
        EXPECT_EQ(read->m_fontID, changed->m_fontID);
        EXPECT_EQ(read->m_maxLength, changed->m_maxLength);
        EXPECT_EQ(back.TextList().size(), script.TextList().size());
    }
}

TEST(TextFieldRewrite, AFieldWithoutTextGainsHasTextAndASpriteFieldKeepsItsSpriteWhole)
{
    const Bytes movie = textMovie();
    CInputScript script;
    load(script, movie);
    fieldNamed(script, "empty")->m_editedText = "x";
    // The count of 8 is needed: without it the string would end at the NUL and hold only "Out".
    fieldNamed(script, "nested")->m_editedText = std::string("Out\0side", 8); // a typed NUL is dropped
    const auto result = rewriteEditTexts(script);
    ASSERT_TRUE(result);
    CInputScript back;
    load(back, *result);
    // "Outside" is longer than "Inside", so a sprite length left at its old value would send this
    // walk off the tag boundaries.
    EXPECT_FALSE(back.m_walkOverrun);
    EXPECT_EQ(back.WalkBadRecords(), 0u);
    const TEXTINFO* empty = fieldNamed(back, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_Flags & ETF_HAS_TEXT);
    EXPECT_EQ(empty->m_Flags & ~ETF_HAS_TEXT, fieldNamed(script, "empty")->m_Flags);
    EXPECT_EQ(empty->m_initialText, "x");
    EXPECT_EQ(fieldNamed(back, "nested")->m_initialText, "Outside");
    EXPECT_EQ(fieldNamed(back, "first")->m_initialText, "Hello");
    EXPECT_EQ(back.m_DefineSpriteList.size(), 1u);
}

TEST(TextFieldRewrite, ARecordOffTheTagsGivesNothing)
{
    const Bytes movie = textMovie();
    for (std::uint32_t offset : {1u, 30u, std::uint32_t(movie.size() + 10)}) {
        SCOPED_TRACE(offset);
        CInputScript script;
        load(script, movie);
        // Offset 1 falls within the first tag's header and the last offset lies past the end of
        // the movie, so neither is where a tag starts.
        script.TextList().front().m_tagStart = script.m_fileStart + offset;
        script.TextList().front().m_editedText = "changed";
        EXPECT_FALSE(rewriteEditTexts(script));
    }
}

TEST(MovieText, VersionSixAndUpIsUtf8AndOlderIsWindows1252)
{
    using mantaro::rewrite::decodeMovieText;
    using mantaro::rewrite::encodeMovieText;
    EXPECT_EQ(encodeMovieText(QStringLiteral("caf\u00e9 \u20ac"), 6), "caf\xc3\xa9 \xe2\x82\xac");
    // The euro sign separates Windows-1252 from Latin-1, in which 0x80 is a control code and not a
    // printable character.
    EXPECT_EQ(encodeMovieText(QStringLiteral("caf\u00e9 \u20ac"), 5), "caf\xe9 \x80");
    EXPECT_EQ(decodeMovieText("caf\xe9 \x80", 5), QStringLiteral("caf\u00e9 \u20ac"));
    // The explicit length keeps the NUL in the input. It has to be dropped on encoding, since a
    // NUL ends a string in the movie.
    EXPECT_EQ(encodeMovieText(QString::fromUtf16(u"a\0b", 3), 6), "ab");
}
