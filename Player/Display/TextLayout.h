#pragma once
// Layout of an edit field's text in embedded fonts: the field's HTML subset
// (paragraphs, <font> faces, sizes and colours, bold and italic faces,
// underline, alignment, <textformat> margins and leading, list items) or its
// plain text, word wrapped to the field's width, as glyphs on baselines.
//
// Pure functions over the movie's fonts; the renderer draws what they give.

#include "Player/Display/FieldFormat.h"
#include "Player/Model/Movie.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace flash {

struct TextFormat {
    const Font* font = nullptr; // null: the face is not embedded and its text is not drawn
    double size = 240;          // twips
    Rgba color{0, 0, 0, 255};
    double letterSpacing = 0; // twips
    bool underline = false;
    // Measured in the device font (the field does not embed its fonts):
    // whole-pixel advances at a whole-pixel size.
    bool device = false;
    bool bold = false, italic = false; // of the device face
    // A face the field embeds but the movie lacks: no glyphs, so its
    // characters take no room.
    bool absent = false;
    // The link (<a href target>) the characters belong to; empty for none.
    QString url, target;
};

struct TextParagraph {
    EditText::Align align = EditText::Align::Left;
    double leftMargin = 0, rightMargin = 0, indent = 0, blockIndent = 0, leading = 0; // twips
    // A list item: its lines stand in from the margin, room for the bullet.
    bool bullet = false;
    // Where tabs stop, twips from the line's start; none: a tab is a fixed blank.
    std::vector<double> tabStops;
    struct Char {
        char32_t code;
        int format; // index into StyledText::formats
    };
    std::vector<Char> chars;
};

struct StyledText {
    std::vector<TextFormat> formats;
    std::vector<TextParagraph> paragraphs;
};

// An embedded font by face name and style; null when the movie has none.
using FontLookup = std::function<const Font*(const QString& face, bool bold, bool italic)>;

// Plain text: one paragraph per line break when the field is multiline.
StyledText plainStyledText(const QString& text, const TextFormat& base, const TextParagraph& paragraph, bool multiline);
// A field's HTML cut down to what any layout can take in bounded time: at
// most kMaxFieldHtmlChars characters, kMaxFieldHtmlDepth open elements and
// kMaxFieldHtmlTags tags; what lies past a limit keeps its text, not its tags.
constexpr qsizetype kMaxFieldHtmlChars = 128 * 1024;
constexpr int kMaxFieldHtmlDepth = 64;
constexpr int kMaxFieldHtmlTags = 8192;
QString boundedFieldHtml(const QString& html);
// The ';' that ends an entity starting with the '&' at `at`, or -1. Entities
// are short, so it is looked for close by, never to the end of the text.
qsizetype entityEnd(QStringView text, qsizetype at);

// The field's HTML, starting from the field's own format and paragraph.
StyledText htmlStyledText(
    const QString& html, const TextFormat& base, const TextParagraph& paragraph, const FontLookup& lookup);

// A field's HTML as the text scripts read and a format per character, the
// way FieldFormat keeps them (formats[0] stays free for new text). Paragraph
// ends and <br> become '\r'; a single-line field has no paragraph ends.
struct FieldHtml {
    QString text;
    std::vector<FieldFormat> formats;
    std::vector<std::uint16_t> perChar;
};
// `style`, when given, answers the format a style sheet gives a selector
// ("p", ".name" in lower case), or nothing: an element takes its tag's
// style (not span, font or textformat) and then its class's, its own
// attributes over both.
// With `condenseWhite`, the markup's white space (spaces, tabs, line breaks)
// is only a gap between words: each run becomes one space, and none starts a
// line (with `blankTextIsMarkup`, each run is one space wherever it stands).
// Paragraphs and <br> still break lines.
using FieldStyleLookup = std::function<std::optional<FieldFormat>(const QString& selector)>;
// With `blankTextIsMarkup`, as before version 8, text between tags that is
// only white space is dropped, as if it were part of the markup. Without
// `kerningTags`, as before version 8, <font kerning> sets nothing. Relative
// font sizes count from `baseSize`, the field's own. Markup starts from
// `start`'s settings, plain where it has none.
FieldHtml parseFieldHtml(const QString& html, bool multiline, const FieldStyleLookup& style = {},
    bool condenseWhite = false, bool blankTextIsMarkup = false, bool kerningTags = true, double baseSize = 12,
    const FieldFormat& start = FieldFormat());
// Before version 8, markup sets a field's paragraphs and its new text
// format left-aligned where no <p align> says otherwise.
void alignMarkupLeft(FieldHtml& parsed);

struct PlacedGlyph {
    const Font* font = nullptr;
    int glyph = 0;
    QPointF origin; // on the baseline, twips in the field
    double size = 0;
    Rgba color;
    int line = 0;  // index into TextLayout::lines
    int index = 0; // of its character, counted as TextLayout::Cell::index
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    struct Underline {
        QLineF line;
        double thickness;
        Rgba color;
    };
    std::vector<Underline> underlines;
    double height = 0;               // of all lines, leading included
    double width = 0;                // of the widest line, from its first character's pen position
    double textHeight = 0;           // as scripts measure it: lines of whole twips, leading included
    double textWidth = 0;            // as scripts measure it: the widest line, its trailing spaces included
    double alignedTextWidth = 0;     // the same, right and centred lines without their trailing spaces
    std::vector<double> lineHeights; // each line's part of textHeight
    // Where each line lies (twips in the field, its leading below `bottom`):
    // scrolling moves whole lines and a selection fills the lines' height.
    struct Line {
        double top = 0, bottom = 0;
        double start = 0; // where its first character stands, aligned
        int first = 0;    // that character's index, counted as Cell::index
    };
    std::vector<Line> lines;
    // The cell of each laid-out character: `index` counts the text's
    // characters with one for each paragraph end, as the field's text does.
    struct Cell {
        int index = 0;
        int line = 0;
        double left = 0, right = 0;
    };
    std::vector<Cell> cells;
    // Where the links' characters lie: a box per link per line, the line's full height.
    struct Link {
        QRectF box;
        QString url, target;
    };
    std::vector<Link> links;
};

// How far a list item's lines stand in from its margin, twips: half an inch.
constexpr double kBulletIndent = 36 * 20;

// Lines start `box.top()` down; each paragraph's alignment and margins apply
// inside `box`. Without word wrap, lines end only at paragraph ends.
TextLayout layoutStyledText(const StyledText& text, const QRectF& box, bool wordWrap);

// Where a bare caret before character `index` (counted as Cell::index)
// stands: its x, from the top to the bottom of its line, twips in the field.
// Past the text it follows the last character; in an empty text it stands
// where the first line starts. Nothing when there are no lines.
std::optional<QLineF> caretLine(const TextLayout& layout, int index);

// Advance of a character in a format, in whole twips (letter spacing included).
double advanceOf(const TextFormat& f, char32_t c);

// Faces whose device text is measured in the device font's own metrics:
// unnamed ones, _sans and the device font by name. Others keep proportions
// of their size.
bool measuredInDeviceSans(const QString& face);

// The device font's vertical metrics at a size in twips, whole pixels as
// the player keeps them (ascent, descent).
std::pair<double, double> deviceLineMetrics(double size, bool bold, bool italic);

// What a field in the device font is drawn under, given the matrix it is
// placed by: the device draws its text upright and unmirrored only, so a
// field turned or sheared by a hair is drawn upright, and one turned
// further, sheared or mirrored is not drawn at all (border and background
// included). Fields in embedded fonts take their matrix as it is.
std::optional<QTransform> deviceFieldMatrix(const QTransform& m);

} // namespace flash
