// Edit-field text in embedded fonts: the HTML subset read into paragraphs and
// formats, and the lines laid out from them.

#include "Player/Display/TextLayout.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using flash::EditText;
using flash::StyledText;
using flash::TextFormat;
using flash::TextParagraph;

// A font of square glyphs one em wide for the given characters.
std::unique_ptr<flash::Font> squareFont(
    std::uint16_t id, const std::string& name, const std::u32string& chars, bool bold = false)
{
    auto f = std::make_unique<flash::Font>(id);
    f->name = name;
    f->bold = bold;
    f->hasLayout = true;
    f->ascent = 800;
    f->descent = 224;
    for (char32_t c : chars) {
        flash::PathData p; // a space has no outline
        if (c != U' ') {
            p.moveTo({0, -800});
            p.lineTo({1024, -800});
            p.lineTo({1024, 0});
            p.lineTo({0, 0});
        }
        f->glyphOfCode[c] = static_cast<int>(f->glyphs.size());
        f->glyphs.push_back(p);
        f->codes.push_back(static_cast<std::uint16_t>(c));
        f->advances.push_back(1024);
    }
    return f;
}

struct Fonts {
    std::unique_ptr<flash::Font> regular = squareFont(1, "Box", U"abcdefghijklmnopqrstuvwxyz <&AB");
    std::unique_ptr<flash::Font> bold = squareFont(2, "Box", U"abc", true);
    std::unique_ptr<flash::Font> other = squareFont(3, "Other", U"abc");
    flash::FontLookup lookup() const
    {
        return [this](const QString& face, bool b, bool) -> const flash::Font* {
            if (face.compare(QStringLiteral("box"), Qt::CaseInsensitive) == 0)
                return b ? bold.get() : regular.get();
            if (face == QStringLiteral("Other"))
                return other.get();
            return nullptr;
        };
    }
    TextFormat base() const
    {
        TextFormat f;
        f.font = regular.get();
        f.size = 200; // 10 px
        f.color = {255, 0, 0, 255};
        return f;
    }
};

std::u32string textOf(const TextParagraph& p)
{
    std::u32string s;
    for (const auto& c : p.chars)
        s += c.code;
    return s;
}

StyledText html(const Fonts& fonts, const char* source, TextParagraph para = {})
{
    return flash::htmlStyledText(QString::fromUtf8(source), fonts.base(), para, fonts.lookup());
}

TEST(FieldHtml, ParagraphsBreaksAndEntities)
{
    const Fonts fonts;
    struct Case {
        const char* html;
        std::vector<std::u32string> paragraphs;
    };
    const std::vector<Case> cases{
        {"<p>ab</p><p>c</p>", {U"ab", U"c"}},
        {"a<br>b<br/>c", {U"a", U"b", U"c"}},
        {"a<br><br>b", {U"a", U"", U"b"}},
        {"a\rb\r\nc", {U"a", U"b", U"c"}},
        {"<p>a</p>", {U"a"}},
        {"&lt;&amp;&#65;&#x42;&nosuch; &", {U"<&AB&nosuch; &"}},
        {"<li>a</li><li>b</li>", {U"a", U"b"}},
        {"a<img src='x.jpg'>b<unknown>c</unknown>", {U"abc"}},
        {"ab<font", {U"ab"}},
    };
    for (const Case& c : cases) {
        const StyledText t = html(fonts, c.html);
        std::vector<std::u32string> got;
        for (const auto& p : t.paragraphs)
            got.push_back(textOf(p));
        EXPECT_EQ(got, c.paragraphs) << c.html;
    }
}

TEST(FieldHtml, FormatsNestAndCloseBackToTheOuterOne)
{
    const Fonts fonts;
    const StyledText t = html(fonts, "<font color='#0000ff' size='20'>a<font size='+4'><b>b</b></font>c</font>"
                                     "<font face='Other'>a</font><font face='Missing'>a</font><u>a</u>");
    ASSERT_EQ(t.paragraphs.size(), 1u);
    const auto& chars = t.paragraphs[0].chars;
    ASSERT_EQ(chars.size(), 6u);
    auto fmt = [&](std::size_t i) { return t.formats[static_cast<std::size_t>(chars[i].format)]; };
    EXPECT_EQ(fmt(0).color, (flash::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(fmt(0).size, 400);
    EXPECT_EQ(fmt(0).font, fonts.regular.get());
    EXPECT_EQ(fmt(1).size, 480);
    EXPECT_EQ(fmt(1).font, fonts.bold.get());
    EXPECT_EQ(fmt(2).size, 400) << "closing </font> returns to the outer size";
    EXPECT_EQ(fmt(2).font, fonts.regular.get()) << "and </b> to the regular face";
    EXPECT_EQ(fmt(3).font, fonts.other.get());
    EXPECT_EQ(fmt(3).color, (flash::Rgba{255, 0, 0, 255})) << "outside every <font>: the field's colour";
    EXPECT_EQ(fmt(4).font, nullptr) << "a face the movie does not embed is not drawn";
    EXPECT_TRUE(fmt(5).underline);
    EXPECT_FALSE(fmt(0).underline);
}

TEST(FieldHtml, ParagraphAlignmentAndTextFormatMargins)
{
    const Fonts fonts;
    TextParagraph field;
    field.align = EditText::Align::Right;
    const StyledText t = html(fonts,
        "<p align='center'>a</p><p>b</p>"
        "<textformat leftmargin='10' indent='3' leading='4'><p>c</p><p align='left'>d</p>"
        "</textformat><p>e</p>",
        field);
    ASSERT_EQ(t.paragraphs.size(), 5u);
    EXPECT_EQ(t.paragraphs[0].align, EditText::Align::Center);
    EXPECT_EQ(t.paragraphs[1].align, EditText::Align::Right) << "a plain <p> keeps the field's alignment";
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(t.paragraphs[i].leftMargin, 200) << "paragraph " << i;
        EXPECT_EQ(t.paragraphs[i].indent, 60) << "paragraph " << i;
        EXPECT_EQ(t.paragraphs[i].leading, 80) << "paragraph " << i;
    }
    EXPECT_EQ(t.paragraphs[2].align, EditText::Align::Right);
    EXPECT_EQ(t.paragraphs[3].align, EditText::Align::Left);
    EXPECT_EQ(t.paragraphs[4].leftMargin, 0) << "</textformat> ends its margins";
    EXPECT_EQ(t.paragraphs[4].align, EditText::Align::Right);
}

TEST(FieldLayout, WrapsAtSpacesAndBreaksWordsWiderThanTheLine)
{
    const Fonts fonts;
    TextParagraph para;
    // glyphs are 200 twips wide at 10 px; the box holds five
    const StyledText t = flash::plainStyledText(QStringLiteral("ab cd efghijklm"), fonts.base(), para, false);
    const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 0, 1000, 5000), true);
    std::vector<std::pair<double, double>> origins;
    for (const auto& g : l.glyphs)
        origins.emplace_back(g.origin.x(), g.origin.y());
    // "ab cd" on line one (baseline 156.25: the ascent of 800 units at 200/1024),
    // "efghi" on two, "jklm" on three; lines are ascent + descent = 200 apart
    ASSERT_EQ(origins.size(), 13u);
    EXPECT_EQ(origins[0], std::make_pair(0.0, 156.25));
    EXPECT_EQ(origins[3], std::make_pair(800.0, 156.25));
    EXPECT_EQ(origins[4], std::make_pair(0.0, 356.25));
    EXPECT_EQ(origins[8], std::make_pair(800.0, 356.25));
    EXPECT_EQ(origins[9], std::make_pair(0.0, 556.25));
    EXPECT_DOUBLE_EQ(l.height, 600);

    const flash::TextLayout unwrapped = flash::layoutStyledText(t, QRectF(0, 0, 1000, 5000), false);
    EXPECT_EQ(unwrapped.glyphs.back().origin, QPointF(2800, 156.25)) << "without wrapping one line runs on";
}

TEST(FieldLayout, AlignmentMarginsIndentAndLeading)
{
    const Fonts fonts;
    struct Case {
        EditText::Align align;
        double firstX, secondLineX;
    };
    // "ab cd" in an 800-twip box with margins of 100 and an indent of 50 on
    // the first line: 550 twips for line one, 600 for line two, "ab" on each
    // line taking 400.
    const std::vector<Case> cases{
        {EditText::Align::Left, 150, 100}, {EditText::Align::Right, 300, 300}, {EditText::Align::Center, 225, 200},
        {EditText::Align::Justify, 150, 100}, // a single word per line: nothing to spread
    };
    for (const Case& c : cases) {
        TextParagraph para;
        para.align = c.align;
        para.leftMargin = 100;
        para.rightMargin = 100;
        para.indent = 50;
        para.leading = 40;
        const StyledText t = flash::plainStyledText(QStringLiteral("ab cd"), fonts.base(), para, false);
        const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 0, 800, 5000), true);
        ASSERT_EQ(l.glyphs.size(), 4u);
        EXPECT_DOUBLE_EQ(l.glyphs[0].origin.x(), c.firstX) << int(c.align);
        EXPECT_DOUBLE_EQ(l.glyphs[2].origin.x(), c.secondLineX) << int(c.align);
        EXPECT_DOUBLE_EQ(l.glyphs[2].origin.y() - l.glyphs[0].origin.y(), 200 + 40) << "leading adds to each line";
    }

    TextParagraph justified;
    justified.align = EditText::Align::Justify;
    const StyledText t = flash::plainStyledText(QStringLiteral("a b c d"), fonts.base(), justified, false);
    const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 0, 1100, 5000), true);
    ASSERT_EQ(l.glyphs.size(), 4u);
    // "a b c" takes 1000 of 1100 twips on line one: its two spaces share the
    // rest; "d", the paragraph's last line, stays left
    EXPECT_DOUBLE_EQ(l.glyphs[1].origin.x(), 450);
    EXPECT_DOUBLE_EQ(l.glyphs[2].origin.x(), 900);
    EXPECT_DOUBLE_EQ(l.glyphs[3].origin.x(), 0);
}

// A list item's lines, wrapped ones too, stand in from the margin by the
// bullet's room; the paragraphs around it do not. Script formats that make
// a bullet come to the renderer as a list item.
TEST(FieldLayout, ListItemsStandInForTheirBullet)
{
    const Fonts fonts;
    const StyledText t = html(fonts, "<p>ab</p><li>ab cd</li><p>ab</p>");
    ASSERT_EQ(t.paragraphs.size(), 3u);
    const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 0, flash::kBulletIndent + 500, 5000), true);
    ASSERT_EQ(l.glyphs.size(), 8u);
    const double expectedX[] = {0, 200, flash::kBulletIndent, flash::kBulletIndent + 200, flash::kBulletIndent,
        flash::kBulletIndent + 200, 0, 200};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(l.glyphs[i].origin.x(), expectedX[i]) << i;
    EXPECT_GT(l.glyphs[4].origin.y(), l.glyphs[2].origin.y()) << "cd wraps to a line of its own";

    flash::FieldFormat bullet;
    bullet.bullet = true;
    const QString markup = flash::formattedFieldHtml(QStringLiteral("a\rb"), {flash::FieldFormat(), bullet}, {0, 0, 1});
    EXPECT_EQ(markup, QStringLiteral("<p>a</p><li>b</li>"));
}

TEST(FieldLayout, LinesTakeTheirTallestFormatAndUnderlinesJoin)
{
    const Fonts fonts;
    const StyledText t = html(fonts, "<u>ab</u><font size='20'>c</font><br>a");
    const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 0, 5000, 5000), false);
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_DOUBLE_EQ(l.glyphs[0].origin.y(), 312.5) << "the 20-px glyph sets the first baseline";
    EXPECT_DOUBLE_EQ(l.glyphs[3].origin.y(), 400 + 156.25);
    ASSERT_EQ(l.underlines.size(), 1u);
    EXPECT_EQ(l.underlines[0].line.x1(), 0);
    EXPECT_EQ(l.underlines[0].line.x2(), 400);
}

} // namespace

namespace {

// Markup is cut to what a layout can take: its text stays, its tags stop at
// the depth and count limits, and closes match what was kept.
TEST(FieldHtmlBound, KeepsTextAndBoundsTags)
{
    auto repeat = [](const QString& s, int n) {
        QString out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char* what;
        QString in;
        QString out;
    };
    const int deep = flash::kMaxFieldHtmlDepth;
    const std::vector<Case> cases{
        {"plain markup passes", "<p align='center'><b>a</b>&amp;<br/>b</p>",
            "<p align='center'><b>a</b>&amp;<br/>b</p>"},
        {"stray close dropped", "a</b>b", "ab"},
        {"paragraph close under a character tag dropped", "<p><b>x</p>y</b>z", "<p><b>xy</b>z"},
        {"character close under another character tag dropped", "<font size='3'><b>x</font>y", "<font size='3'><b>xy"},
        {"depth past the limit keeps the text", repeat("<b>", deep + 10) + "x" + repeat("</b>", deep + 10),
            repeat("<b>", deep) + "x" + repeat("</b>", deep)},
        {"unfinished tag ends the text", "ab<font", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flash::boundedFieldHtml(c.in), c.out) << c.what;

    const QString huge = repeat("<i>", 200000) + "y";
    const QString bounded = flash::boundedFieldHtml(huge);
    EXPECT_LE(bounded.size(), flash::kMaxFieldHtmlChars);
    EXPECT_LE(bounded.count(QStringLiteral("<i>")), deep);
}

TEST(FieldLayout, CellsCountTheTextsCharactersAndLinesKeepTheirExtent)
{
    // What scrolling and selection read: each line's top and bottom, and each
    // shown character's cell, indexed as the field's text counts (one for
    // each paragraph end).
    const Fonts fonts;
    TextParagraph para;
    const StyledText t = flash::plainStyledText(QStringLiteral("ab\ncd ef"), fonts.base(), para, true);
    const flash::TextLayout l = flash::layoutStyledText(t, QRectF(0, 40, 600, 5000), true);
    ASSERT_EQ(l.lines.size(), 3u) << "\"ab\", then \"cd ef\" wrapped at its space";
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(l.lines[i].top, 40 + 200.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(l.lines[i].bottom, l.lines[i].top + 200);
    }
    struct Cell {
        int index, line;
        double left, right;
    };
    const std::vector<Cell> expected{
        {0, 0, 0, 200}, {1, 0, 200, 400}, {3, 1, 0, 200}, {4, 1, 200, 400}, {6, 2, 0, 200}, {7, 2, 200, 400}};
    ASSERT_EQ(l.cells.size(), expected.size()) << "the space the line breaks at has no cell";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(l.cells[i].index, expected[i].index) << i;
        EXPECT_EQ(l.cells[i].line, expected[i].line) << i;
        EXPECT_DOUBLE_EQ(l.cells[i].left, expected[i].left) << i;
        EXPECT_DOUBLE_EQ(l.cells[i].right, expected[i].right) << i;
    }
    ASSERT_EQ(l.glyphs.size(), 6u);
    EXPECT_EQ(l.glyphs[4].index, 6) << "a glyph knows its character";
    EXPECT_EQ(l.glyphs[4].line, 2);
}

// A bare caret stands before its character, after the last one past the
// text, and where an empty line starts (its alignment and margins applied).
TEST(FieldLayout, CaretStandsAtItsCharacterOrWhereTheLineStarts)
{
    const Fonts fonts;
    struct Case {
        const char* text;
        EditText::Align align;
        int index;
        double x;
        int line;
    };
    // glyphs 200 twips wide in a 1000-twip box at x 40 with a left margin of 100
    const std::vector<Case> cases{
        {"", EditText::Align::Left, 0, 140, 0},
        {"", EditText::Align::Right, 0, 1040, 0},
        {"", EditText::Align::Center, 0, 590, 0},
        {"ab", EditText::Align::Left, 1, 340, 0},
        {"ab", EditText::Align::Left, 2, 540, 0},
        {"ab", EditText::Align::Right, 0, 640, 0},
        {"ab\ncd", EditText::Align::Left, 3, 140, 1},
        {"ab\ncd", EditText::Align::Left, 5, 540, 1},
        {"ab\n", EditText::Align::Left, 3, 140, 1},
    };
    for (const Case& c : cases) {
        TextParagraph para;
        para.align = c.align;
        para.leftMargin = 100;
        const StyledText t = flash::plainStyledText(QString::fromUtf8(c.text), fonts.base(), para, true);
        const flash::TextLayout l = flash::layoutStyledText(t, QRectF(40, 40, 1000, 5000), true);
        const std::optional<QLineF> caret = flash::caretLine(l, c.index);
        ASSERT_TRUE(caret) << c.text << " " << c.index;
        EXPECT_DOUBLE_EQ(caret->x1(), c.x) << c.text << " " << c.index;
        EXPECT_DOUBLE_EQ(caret->x2(), c.x);
        EXPECT_DOUBLE_EQ(caret->y1(), 40 + 200.0 * c.line) << c.text << " " << c.index;
        EXPECT_DOUBLE_EQ(caret->y2(), caret->y1() + 200) << "the line's full height";
    }
}

} // namespace

// Device text stands upright on the device: a field turned or sheared by a
// hair is drawn upright where it is, one turned further or mirrored not at all.
TEST(DeviceFieldMatrix, UprightWithinAHairElseNotDrawn)
{
    const auto turned = [](double degrees, double scale) {
        QTransform m;
        m.translate(200, 300);
        m.rotate(degrees);
        m.scale(scale, scale);
        return m;
    };
    struct Case {
        const char* what;
        QTransform m;
        bool drawn;
    };
    const Case cases[] = {
        {"placed", QTransform(2, 0, 0, 3, 40, 60), true},
        {"turned a tenth of a degree", turned(0.1, 1), true},
        {"turned three tenths, scaled", turned(0.3, 0.05), true},
        {"sheared by a hair", QTransform(1, 0.0049, -0.0049, 1, 0, 0), true},
        {"sheared", QTransform(1, 0.5, 0, 1, 0, 0), false},
        {"turned two degrees", turned(2, 1), false},
        {"turned a quarter", turned(90, 1), false},
        {"turned a half", turned(180, 1), false},
        {"mirrored", QTransform(-1, 0, 0, 1, 0, 0), false},
        {"flipped", QTransform(1, 0, 0, -1, 0, 0), false},
        {"flat", QTransform(0, 0, 0, 1, 0, 0), false},
    };
    for (const Case& c : cases) {
        const std::optional<QTransform> upright = flash::deviceFieldMatrix(c.m);
        EXPECT_EQ(upright.has_value(), c.drawn) << c.what;
        if (!upright)
            continue;
        // Upright where the field's corner was placed, at the scales it had along its axes.
        EXPECT_EQ(upright->m12(), 0) << c.what;
        EXPECT_EQ(upright->m21(), 0) << c.what;
        EXPECT_DOUBLE_EQ(upright->dx(), c.m.dx()) << c.what;
        EXPECT_DOUBLE_EQ(upright->dy(), c.m.dy()) << c.what;
        EXPECT_NEAR(upright->m11(), c.m.m11(), 1e-3 * c.m.m11()) << c.what;
        EXPECT_NEAR(upright->m22(), c.m.m22(), 1e-3 * c.m.m22()) << c.what;
    }
}
