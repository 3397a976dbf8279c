// An HTML text field keeps its markup as text and formats per character:
// scripts read the text without tags, htmlText writes the formats back as
// the player's own markup.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Display/TextLayout.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Tests/Player/ScriptPlaySupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using flash::Value;

// A movie of `version` with `field` placed on the root as "f", playing.
struct PlacedField {
    std::unique_ptr<flash::PlayerCore> core;
    Value f;
};
PlacedField placedField(int version, const swf::EditText& field)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    b.defineEditText(1, field);
    swf::Place p = swf::Place::of(1, 1);
    p.name = "f";
    b.placeObject2(p);
    PlacedField placed{playingCore(b), Value()};
    if (placed.core) {
        flash::ScriptEngine& e = *placed.core->engine();
        placed.f = e.getMember(Value(e.clipObject(e.root())), "f");
    }
    return placed;
}

TEST(FieldHtml, MarkupGivesTheTextScriptsRead)
{
    struct Case {
        const char* html;
        bool multiline;
        const char* text;
    };
    const Case cases[] = {
        {"<p align=\"left\"></p>", false, ""},
        {"<p align=\"left\"></p>", true, "\r"},
        {"<p><font face=\"A\">test</font></p>", true, "test\r"},
        {"<p>a</p><p>b</p>", false, "ab"},
        {"a<br>b", true, "a\rb"},
        {"hello\nworld", false, "hello\rworld"},
        {"&lt;b&gt; &amp; <b>x</b>", false, "<b> & x"},
        {"<unknown>kept</unknown>", false, "kept"},
        // A list item starts a line and ends one; paragraphs do not nest.
        {"text<li>a<li>b</li></li>", true, "text\ra\rb\r\r"},
        {"<p>a<p>b</p>c</p>", true, "ab\rc"},
        {"<p><li>x</li></p>", true, "x\r\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flash::parseFieldHtml(QString::fromUtf8(c.html), c.multiline).text, QString::fromUtf8(c.text))
            << c.html;
}

TEST(FieldHtml, CondensedWhiteSpaceIsOneGapBetweenWords)
{
    struct Case {
        const char* html;
        bool multiline;
        const char* text;
    };
    const Case cases[] = {
        {" \n\t ", true, ""},
        {"\n a \t\n b \n", false, "a b "},
        {" <b> one </b> <i> two </i> ", false, "one two "},
        {"\n<p> a </p> \n<p>b</p>", true, "a \rb\r"},
        {"<p> \n </p>", true, "\r"},
        {"<p> \n </p>", false, ""},
        {"a<br> b", true, "a\rb"},
        // Only space, tab and line breaks are white: other controls and no-break spaces stay.
        {"a \x0b \x0c &nbsp; b", false, "a \x0b \x0c \u00a0 b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            flash::parseFieldHtml(QString::fromUtf8(c.html), c.multiline, {}, true).text, QString::fromUtf8(c.text))
            << c.html;
}

// Older movies read text between tags that is only white space as markup.
TEST(FieldHtml, EarlyMarkupDropsBlankTextBetweenTags)
{
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {" \n ", ""},
        {"<b> </b>\n", ""},
        {"<b>test</b>\n", "test"},
        {"\ntest\n", "\rtest\r"},
        {"<p>a</p> \n<p> b </p>", "a\r b \r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            flash::parseFieldHtml(QString::fromUtf8(c.html), true, {}, false, true).text, QString::fromUtf8(c.text))
            << c.html;
}

TEST(FieldHtml, StyleSheetsColourElementsAndClasses)
{
    // A sheet: p and a blue, .red red, .small 10 pixels, p centred.
    const flash::FieldStyleLookup sheet = [](const QString& selector) -> std::optional<flash::FieldFormat> {
        flash::FieldFormat f;
        if (selector == u"p" || selector == u"a" || selector == u"span" || selector == u"font") {
            f.color = 0x0000ff;
            if (selector == u"p")
                f.align = flash::EditText::Align::Center;
        } else if (selector == u".red") {
            f.color = 0xff0000;
        } else if (selector == u".small") {
            f.size = 10;
        } else {
            return std::nullopt;
        }
        return f;
    };
    struct Case {
        const char* html;
        std::uint32_t color; // of the last character
        double size;
    };
    const Case cases[] = {
        {"<font size=\"20\"><span class=\"red\">x</span></font>", 0xff0000, 20},
        {"<span class=\"RED\">x</span>", 0xff0000, 12}, // classes match in any case
        {"<span class=\" red\">x</span>", 0, 12},       // but as written otherwise
        {"<span class=\"red small\">x</span>", 0, 12},  // one class per element
        {"<span>x</span>", 0, 12},                      // span, font and textformat take no tag style
        {"<font>x</font>", 0, 12}, {"<a>x</a>", 0x0000ff, 12},
        {"<a class=\"red\">x</a>", 0xff0000, 12}, // the class over the tag
        {"<font color=\"#00ff00\">a<span class=\"red\">x</span></font>", 0xff0000, 12},
        {"<span class=\"red\">a<font color=\"#00ff00\">x</font></span>", 0x00ff00, 12},
        {"<font size=\"20\"><p class=\"small\">x</p></font>", 0x0000ff, 10}, // a paragraph's style beats its fonts
        {"<span class=\"red\">a</span>x", 0, 12},                            // a style ends with its element
    };
    for (const Case& c : cases) {
        const flash::FieldHtml parsed = flash::parseFieldHtml(QString::fromUtf8(c.html), false, sheet);
        ASSERT_FALSE(parsed.perChar.empty()) << c.html;
        const flash::FieldFormat last =
            flash::mergedFormat(flash::FieldFormat(), parsed.formats[parsed.perChar.back()]);
        EXPECT_EQ(last.color.value_or(0), c.color) << c.html;
        EXPECT_EQ(last.size.value_or(12), c.size) << c.html;
    }
    // The paragraph's own attributes win over its style; its style sets the paragraph.
    const auto align = [&](const char* html) {
        const flash::FieldHtml parsed = flash::parseFieldHtml(QString::fromUtf8(html), false, sheet);
        return parsed.formats[parsed.perChar.back()].align;
    };
    EXPECT_EQ(align("<p>x</p>"), flash::EditText::Align::Center);
    EXPECT_EQ(align("<p align=\"right\">x</p>"), flash::EditText::Align::Right);
    // Without a sheet spans are no elements at all.
    EXPECT_EQ(flash::parseFieldHtml(QStringLiteral("<span class=\"red\">x</span>"), false).formats.size(), 2u);
}

TEST(FieldHtml, FontColoursReadAsThePlayerReadsThem)
{
    struct Case {
        const char* color;
        std::optional<std::uint32_t> expected; // none: the enclosing colour stays
    };
    const Case cases[] = {
        {"#234567", 0x234567},
        {"#abf", 0xabf},
        {"#2345678", 0x345678},
        {"#23g45", 0x23},
        {"#   234567  ", 0x234567},
        {"#\t234567", 0x234567},
        {"202020", std::nullopt},
        {" #234567", std::nullopt},
        {"#g101010", std::nullopt},
        {"# ", std::nullopt},
    };
    for (const Case& c : cases) {
        const flash::FieldHtml parsed =
            flash::parseFieldHtml(QStringLiteral("<font color=\"#123456\">x<font color=\"%1\">y</font></font>")
                                      .arg(QString::fromUtf8(c.color)),
                false);
        ASSERT_EQ(parsed.perChar.size(), 2u) << c.color;
        EXPECT_EQ(parsed.formats[parsed.perChar[1]].color, c.expected.value_or(0x123456)) << c.color;
    }
}

// <font size>: a whole number from the start of the value; a sign makes it
// relative to the size around it, the field's own at first; 1 to 127.
TEST(FieldHtml, FontSizesReadAsWholeNumbers)
{
    struct Case {
        const char* size;
        double expected;
    };
    const Case cases[] = {
        {"20", 20}, {"+1", 7}, {"-1", 5}, {"1.5 points", 1}, {"2+1", 2}, {"256", 127}, {"-10", 1}, {"x", 6}};
    for (const Case& c : cases) {
        const flash::FieldHtml parsed =
            flash::parseFieldHtml(QStringLiteral("<font size=\"%1\">x</font>").arg(QString::fromUtf8(c.size)), false,
                {}, false, false, true, 6);
        ASSERT_EQ(parsed.perChar.size(), 1u) << c.size;
        EXPECT_EQ(parsed.formats[parsed.perChar[0]].size.value_or(6), c.expected) << c.size;
    }
}

TEST(FieldHtml, MarkupStartsPlainAndParagraphEndsKeepTheLastFormat)
{
    const flash::FieldHtml parsed = flash::parseFieldHtml(QStringLiteral("<p><font kerning=\"1\">ab</font></p>"), true);
    ASSERT_EQ(parsed.text, QStringLiteral("ab\r"));
    const flash::FieldFormat& end = parsed.formats[parsed.perChar[2]];
    EXPECT_EQ(end.kerning, std::optional<bool>(true));
    // Whatever the field's own font, markup text is not bold until <b> says so.
    EXPECT_EQ(end.bold, std::optional<bool>(false));
    EXPECT_EQ(end.italic, std::optional<bool>(false));
}

TEST(FieldHtml, FormatsComeBackAsThePlayersMarkup)
{
    flash::FieldFormat base;
    base.font = QStringLiteral("Times New Roman");
    base.size = 12;
    base.color = 0;
    base.letterSpacing = 0;
    base.kerning = false;
    base.align = flash::EditText::Align::Left;
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        // One paragraph: its settings in full on the outer tag.
        {"<p align=\"center\"><font size=\"20\" color=\"#ff0000\" kerning=\"1\">a&lt;b</font></p>",
            "<P ALIGN=\"CENTER\"><FONT FACE=\"Times New Roman\" SIZE=\"20\" COLOR=\"#FF0000\" LETTERSPACING=\"0\" "
            "KERNING=\"1\">a&lt;b</FONT></P>"},
        // Spacing other than 0 wraps the paragraph; bold runs are tagged inside the font.
        {"<textformat leftmargin=\"5\" leading=\"2\"><p>x <b>y</b></p></textformat><p>z</p>",
            "<TEXTFORMAT LEFTMARGIN=\"5\" LEADING=\"2\"><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
            "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">x <B>y</B></FONT></P></TEXTFORMAT><P ALIGN=\"LEFT\"><FONT "
            "FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">z</FONT></P>"},
        // A run unlike any open tag opens one more; one like an open tag closes back to it.
        // The paragraph's end has the format of the last font to close, an empty run here.
        {"<p>a<font face=\"N\">b<font size=\"14\">c<font face=\"Times New Roman\">d</font></font></font>e</p>",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">a<FONT FACE=\"N\">b<FONT SIZE=\"14\">c<FONT FACE=\"Times New Roman\">d</FONT></FONT></FONT>e"
            "<FONT FACE=\"N\"></FONT></FONT></P>"},
        // An empty paragraph shows its break's bold; a list item's end has the format around it.
        {"<b><br></b>x",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\"><B></B></FONT></P><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
            "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">x</FONT></P>"},
        {"<li><font color=\"#010101\">a</font></li>",
            "<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#010101\" LETTERSPACING=\"0\" KERNING=\"0\">a"
            "<FONT COLOR=\"#000000\"></FONT></FONT></LI>"},
        // List items in place of paragraphs; no text is no markup, and an
        // empty paragraph (its break alone) one empty paragraph.
        {"<li>item</li>",
            "<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">item</FONT></LI>"},
        {"", ""},
        {"<p></p>",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\"></FONT></P>"},
    };
    for (const Case& c : cases) {
        const flash::FieldHtml parsed = flash::parseFieldHtml(QString::fromUtf8(c.html), true);
        EXPECT_EQ(flash::fieldHtmlText(parsed.text, parsed.formats, parsed.perChar, base).toStdString(), c.expected)
            << c.html;
    }
}

TEST(FieldHtml, DefinitionMarkupIsParsedWhenPlaced)
{
    swf::EditText field;
    field.initialText = "<p align=\"left\"><font face=\"Arial\" size=\"12\" kerning=\"1\">Test input</font></p>";
    field.extraFlags = 0x0200 | 0x0020; // html, multiline
    const PlacedField placed = placedField(8, field);
    ASSERT_TRUE(placed.core);
    flash::ScriptEngine& e = *placed.core->engine();
    const Value& f = placed.f;
    ASSERT_TRUE(f.isObject());
    EXPECT_EQ(e.toString(e.getMember(f, "text")), "Test input\r");
    const Value format = e.callMethod(f, "getTextFormat", {Value(0), Value(1)});
    EXPECT_TRUE(e.toBool(e.getMember(format, "kerning")));
    EXPECT_EQ(e.toString(e.getMember(format, "font")), "Arial");
    // Text a script sets takes the new text format, which the markup left alone.
    e.setMember(f, "text", Value("plain"));
    EXPECT_FALSE(e.toBool(e.getMember(e.callMethod(f, "getTextFormat", {Value(0), Value(1)}), "kerning")));
}

// The definition's markup reads by the rules of its movie's version: before
// 7 paragraphs break in a single-line field and blank text between tags is
// markup; before 8 <font kerning> sets nothing.
TEST(FieldHtml, DefinitionMarkupFollowsTheMovieVersion)
{
    struct Case {
        int version;
        const char* text;
        bool kerning;
    };
    const Case cases[] = {{6, "a\rb\rc", false}, {7, "a b c", false}, {8, "a b c", true}};
    for (const Case& c : cases) {
        swf::EditText field;
        field.initialText = "<p>a</p> <p>b</p> <font kerning=\"1\">c</font>";
        field.extraFlags = 0x0200; // html, single line
        const PlacedField placed = placedField(c.version, field);
        ASSERT_TRUE(placed.core);
        flash::ScriptEngine& e = *placed.core->engine();
        const Value& f = placed.f;
        ASSERT_TRUE(f.isObject());
        EXPECT_EQ(e.toString(e.getMember(f, "text")), c.text) << c.version;
        const double last = static_cast<double>(e.toString(e.getMember(f, "text")).size()) - 1.0;
        EXPECT_EQ(e.toBool(e.getMember(e.callMethod(f, "getTextFormat", {Value(last), Value(last + 1)}), "kerning")),
            c.kerning)
            << c.version;
    }
}

} // namespace

namespace {

// textHeight: each line's height, leading between lines, and after a
// single-line field's one line.
TEST(FieldTextSize, LeadingGoesBetweenLines)
{
    swf::SwfBuilder b(8);
    const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value root(e.clipObject(e.root()));
    struct Case {
        bool multiline;
        double leading;
        const char* text;
        double height; // of 20-pixel lines
    };
    const Case cases[] = {
        {false, 0, "ab", 20},
        {false, 5, "ab", 25},
        {true, 0, "ab\ncd", 40},
        {true, 5, "ab\ncd", 45},
        {true, 5, "a\nb\nc", 70},
        {false, 5, "ab\ncd", 25},
    };
    int depth = 1;
    for (const Case& c : cases) {
        const Value tf = e.callMethod(
            root, "createTextField", {Value("t"), Value(depth++), Value(0), Value(0), Value(200), Value(200)});
        ASSERT_TRUE(tf.isObject());
        e.setMember(tf, "multiline", Value(c.multiline));
        const Value format = e.callMethod(tf, "getNewTextFormat", {});
        e.setMember(format, "size", Value(20));
        e.setMember(format, "leading", Value(c.leading));
        e.callMethod(tf, "setNewTextFormat", {format});
        e.setMember(tf, "text", Value(c.text));
        EXPECT_EQ(e.toNumber(e.getMember(tf, "textHeight")), c.height) << c.text << " " << c.leading;
    }
}

} // namespace

namespace {

// A centred HTML field: markup without <p align> leaves paragraphs as the
// field has them from version 8; before, it sets them left.
TEST(FieldHtml, MarkupAlignmentByVersion)
{
    struct Case {
        int version;
        const char* initialText; // null: none
        const char* newAlign;
        const char* textAlign; // of the first character, after the markup is set again
    };
    const Case cases[] = {
        {7, "text", "left", "left"},
        {8, "text", "center", "center"},
        {8, nullptr, "left", "center"},
    };
    for (const Case& c : cases) {
        swf::EditText field;
        if (c.initialText)
            field.initialText = c.initialText;
        field.layout = true;
        field.align = 2; // centre
        field.extraFlags = 0x0200;
        const PlacedField placed = placedField(c.version, field);
        ASSERT_TRUE(placed.core);
        flash::ScriptEngine& e = *placed.core->engine();
        const Value& f = placed.f;
        ASSERT_TRUE(f.isObject());
        EXPECT_EQ(e.toString(e.getMember(e.callMethod(f, "getNewTextFormat", {}), "align")), c.newAlign) << c.version;
        e.setMember(f, "htmlText", Value("<font face=\"A\">a</font>"));
        EXPECT_EQ(e.toString(e.getMember(e.callMethod(f, "getTextFormat", {Value(0), Value(1)}), "align")), c.textAlign)
            << c.version;
    }
}

} // namespace

namespace {

// hscroll: a whole number from 0 up to maxhscroll, the pixels the text runs
// past the field's gutters (device text here: half its size a character).
// A field that embeds a face the movie lacks has no glyphs to lay out:
// its text takes no width, so it neither wraps nor scrolls.
TEST(FieldTextSize, MissingEmbeddedFaceTakesNoRoom)
{
    swf::SwfBuilder b(8);
    const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value root(e.clipObject(e.root()));
    const Value tf =
        e.callMethod(root, "createTextField", {Value("t"), Value(1), Value(0), Value(0), Value(20), Value(20)});
    ASSERT_TRUE(tf.isObject());
    e.setMember(tf, "multiline", Value(true));
    e.setMember(tf, "wordWrap", Value(true));
    e.setMember(tf, "text", Value("a long line of words"));
    EXPECT_GT(e.toNumber(e.getMember(tf, "maxscroll")), 1);
    e.setMember(tf, "embedFonts", Value(true));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "textWidth")), 0);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "maxscroll")), 1);
    e.setMember(tf, "scroll", Value(2));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "scroll")), 1);
}

TEST(FieldTextSize, HScrollStaysWithinTheText)
{
    swf::SwfBuilder b(8);
    const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value root(e.clipObject(e.root()));
    const Value tf =
        e.callMethod(root, "createTextField", {Value("t"), Value(1), Value(0), Value(0), Value(10), Value(20)});
    ASSERT_TRUE(tf.isObject());
    e.setMember(tf, "text", Value("1"));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "maxhscroll")), 0);
    e.setMember(tf, "text", Value("1234"));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "maxhscroll")), 18); // 24 + 4 - 10
    struct Case {
        Value set;
        double read;
    };
    const Case cases[] = {
        {Value(3), 3},
        {Value(-10), 0},
        {Value(100), 18},
        {Value(1.5), 1},
        {Value::null(), 0},
        {Value(2147483648.0), 0},
        {Value(4294967298.0), 2},
    };
    for (const Case& c : cases) {
        e.setMember(tf, "hscroll", c.set);
        EXPECT_EQ(e.toNumber(e.getMember(tf, "hscroll")), c.read) << e.toString(c.set);
    }
    // Shorter text scrolls no further than it can.
    e.setMember(tf, "hscroll", Value(18));
    e.setMember(tf, "text", Value("12"));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "hscroll")), 6);
}

} // namespace

namespace {

// scroll, maxscroll and bottomScroll count lines from 1: a field two lines
// high showing six lines scrolls to line 5 at most.
TEST(FieldTextSize, ScrollCountsLines)
{
    swf::SwfBuilder b(8);
    const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();
    const Value root(e.clipObject(e.root()));
    // 20-pixel lines (device text) in a field of 44 pixels: two show inside the gutters.
    const Value tf =
        e.callMethod(root, "createTextField", {Value("t"), Value(1), Value(0), Value(0), Value(100), Value(44)});
    ASSERT_TRUE(tf.isObject());
    e.setMember(tf, "multiline", Value(true));
    const Value format = e.callMethod(tf, "getNewTextFormat", {});
    e.setMember(format, "size", Value(20));
    e.callMethod(tf, "setNewTextFormat", {format});
    e.setMember(tf, "text", Value("1\n2\n3\n4\n5\n6"));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "maxscroll")), 5);
    EXPECT_EQ(e.toNumber(e.getMember(tf, "bottomScroll")), 2);
    struct Case {
        Value set;
        double scroll;
    };
    const Case cases[] = {
        {Value(2), 2},
        {Value(-10), 1},
        {Value(100), 5},
        {Value(1.5), 1},
        {Value::null(), 1},
        {Value("4"), 4},
        // The line index wraps as a 32-bit number: the lowest one becomes the highest.
        {Value(767100486418432.0), 5},
        {Value(767100486418433.0), 1},
    };
    for (const Case& c : cases) {
        e.setMember(tf, "scroll", c.set);
        EXPECT_EQ(e.toNumber(e.getMember(tf, "scroll")), c.scroll) << e.toString(c.set);
    }
    e.setMember(tf, "scroll", Value(3));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "bottomScroll")), 4);
    // Less text scrolls no further than its end.
    e.setMember(tf, "text", Value("1\n2\n3"));
    EXPECT_EQ(e.toNumber(e.getMember(tf, "scroll")), 2);
}

} // namespace
namespace {

// Markup colours only the text inside its <font color>: the text around it
// keeps the field's own colour, whatever colour the markup names first.
TEST(FieldHtml, FontColourStaysInsideItsTag)
{
    for (const int version : {6, 8}) {
        swf::SwfBuilder b(static_cast<std::uint8_t>(version));
        const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
        ASSERT_TRUE(core);
        flash::ScriptEngine& e = *core->engine();
        const Value root(e.clipObject(e.root()));
        e.callMethod(root, "createTextField", {Value("t"), Value(1), Value(0), Value(0), Value(200), Value(200)});
        const Value tf = e.getMember(root, "t");
        ASSERT_TRUE(tf.isObject());
        e.setMember(tf, "html", Value(true));
        e.setMember(tf, "htmlText", Value("a<font color=\"#aaaaaa\">b</font>c"));
        const auto colourAt = [&](int i) {
            return e.toNumber(e.getMember(e.callMethod(tf, "getTextFormat", {Value(i), Value(i + 1)}), "color"));
        };
        EXPECT_EQ(colourAt(0), 0) << version;
        EXPECT_EQ(colourAt(1), 0xaaaaaa) << version;
        EXPECT_EQ(colourAt(2), 0) << version;
    }
}

} // namespace
