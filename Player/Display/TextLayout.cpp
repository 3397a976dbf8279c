/*
 * Turns the text of a field, plain or marked up, into data that can be placed and drawn; lengths
 * in the layout are twips, 20 to the pixel. A builder first makes a StyledText: paragraphs of
 * characters, each holding an index into one shared list of formats. The layout then breaks those
 * paragraphs into lines and records glyphs, character cells, links and underlines, and the caret
 * is found from the lines and cells so recorded. A second reader of markup takes another path: it
 * cuts its input to fixed limits, then gives flat text with one format index per character and no
 * positions. Both readers of markup use the same helpers for tags, attributes and entities, but
 * they differ in how a closing tag is matched.
 */
#include "Player/Display/TextLayout.h"

#include "Player/Display/DeviceFont.h"

#include <QColor>
#include <QHash>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace flash {

namespace {

// Twips per font unit at the format's size. Without a font it is 0, so callers test for the font
// before they rely on it.
double scaleOf(const TextFormat& f)
{
    return f.font ? f.size / f.font->emSize : 0;
}

// Text in the device font is laid out at a whole pixel size.
double devicePixels(double size)
{
    // Halves round up and the result is never below 1: 230 twips is 11.5 pixels and gives 12,
    // while 5 twips would round to 0 and gives 1.
    return std::max(1.0, std::floor(size / 20.0 + 0.5));
}

// Scales the face's advance to the whole pixel size, rounds it to whole pixels and only then goes
// back to twips, so the result is a multiple of 20. An advance of 600 in an em of 1000 at 240
// twips is 7.2 pixels, rounds to 7 and gives 140.
double deviceAdvance(const TextFormat& f, char32_t c)
{
    const DeviceFontMetrics& face = deviceFontMetrics(f.bold, f.italic);
    // Each character takes whole pixels, half a pixel rounding up.
    return std::floor(face.advance(c) * devicePixels(f.size) / face.unitsPerEm + 0.5) * 20;
}

double ascentOf(const TextFormat& f)
{
    if (f.device)
        return deviceLineMetrics(f.size, f.bold, f.italic).first;
    // A font without layout data gets 0.8 of the size here and 0.2 in descentOf, so the two still
    // add up to the size: 192 and 48 for 240 twips.
    return f.font && f.font->hasLayout ? f.font->ascent * scaleOf(f) : f.size * 0.8;
}

double descentOf(const TextFormat& f)
{
    if (f.device)
        return deviceLineMetrics(f.size, f.bold, f.italic).second;
    return f.font && f.font->hasLayout ? f.font->descent * scaleOf(f) : f.size * 0.2;
}

bool sameFormat(const TextFormat& a, const TextFormat& b)
{
    // Device, bold, italic and absent are not compared. Both builders that intern formats copy
    // those from a single base and never change them, so within one StyledText they cannot differ.
    // A builder that began to vary one of them would have to compare it here, or two formats would
    // fold into one.
    return a.font == b.font && a.size == b.size && a.color == b.color && a.letterSpacing == b.letterSpacing
           && a.underline == b.underline && a.url == b.url && a.target == b.target;
}

// Returns the index of an equal format, or appends a new one. Entries are only ever added at the
// end, so an index already stored in a character stays valid.
int internFormat(StyledText& out, const TextFormat& f)
{
    for (std::size_t i = 0; i < out.formats.size(); ++i)
        if (sameFormat(out.formats[i], f))
            return static_cast<int>(i);
    out.formats.push_back(f);
    return static_cast<int>(out.formats.size() - 1);
}

// What the open tags say about the characters inside them.
struct HtmlState {
    QString tag; // the tag that opened this state
    QString face;
    bool bold = false, italic = false, underline = false;
    double sizePx = 12;
    Rgba color;
    double letterSpacing = 0;
    QString url, target;
    int format = -1; // interned on first use
};

// Reads name and value pairs from what follows the tag's name. Names are lowered, values keep
// their case. A name without '=' gets an empty value, and a name given twice keeps its last value,
// since insert replaces the earlier one.
QHash<QString, QString> attributesOf(QStringView tagBody)
{
    QHash<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = tagBody.size();
    auto skipSpace = [&] {
        while (i < n && tagBody[i].isSpace())
            ++i;
    };
    // Every pass must move i forward or the loop would not end: a name, an '=' or the stray
    // character skipped below does that. For the body align=right wide, the passes store "right"
    // under align and an empty value under wide.
    while (i < n) {
        skipSpace();
        const qsizetype nameStart = i;
        while (i < n && !tagBody[i].isSpace() && tagBody[i] != u'=' && tagBody[i] != u'/')
            ++i;
        const QString name = tagBody.mid(nameStart, i - nameStart).toString().toLower();
        skipSpace();
        QString value;
        if (i < n && tagBody[i] == u'=') {
            ++i;
            skipSpace();
            if (i < n && (tagBody[i] == u'"' || tagBody[i] == u'\'')) {
                const QChar quote = tagBody[i++];
                const qsizetype start = i;
                // A quoted value runs to the same kind of quote, so the other kind may stand
                // inside it. If the quote is never closed, the value is the rest of the body and i
                // simply ends past n.
                while (i < n && tagBody[i] != quote)
                    ++i;
                value = tagBody.mid(start, i - start).toString();
                ++i;
            } else {
                const qsizetype start = i;
                // An unquoted value ends at white space only, so a '/' inside it, as in a path,
                // belongs to the value.
                while (i < n && !tagBody[i].isSpace())
                    ++i;
                value = tagBody.mid(start, i - start).toString();
            }
        } else if (i == nameStart) {
            ++i; // a stray '/' or '='
        }
        if (!name.isEmpty())
            out.insert(name, value);
    }
    return out;
}

// "&amp;", "&#65;", "&#x41;" and the few names the field's HTML knows, in
// any case; 0 when unknown.
char32_t entity(QStringView name)
{
    static const std::pair<const char16_t*, char32_t> names[] = {
        {u"lt", U'<'}, {u"gt", U'>'}, {u"amp", U'&'}, {u"quot", U'"'}, {u"apos", U'\''}, {u"nbsp", U'\u00a0'}};
    for (const auto& [n, c] : names)
        if (name.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return c;
    // A leading x means hexadecimal, so #x41 and #65 both give 65, the letter A.
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint v =
            name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        // Zero is refused because it is this function's answer for an unknown name, and 0x110000
        // is the first value past the end of Unicode.
        if (ok && v > 0 && v < 0x110000)
            return v;
    }
    return 0;
}

} // namespace

bool measuredInDeviceSans(const QString& face)
{
    // No face at all counts as the device sans. The name _sans must match exactly, while Noto Sans
    // matches in any case.
    return face.isEmpty() || face == u"_sans" || face.compare(u"Noto Sans", Qt::CaseInsensitive) == 0;
}

// Gives ascent and descent in twips, each rounded to whole pixels by itself, so their sum can
// differ by a pixel from the rounded sum of the two.
std::pair<double, double> deviceLineMetrics(double size, bool bold, bool italic)
{
    const DeviceFontMetrics& face = deviceFontMetrics(bold, italic);
    const double px = devicePixels(size);
    return {std::floor(face.ascent * px / face.unitsPerEm + 0.5) * 20,
        std::floor(face.descent * px / face.unitsPerEm + 0.5) * 20};
}

std::optional<QTransform> deviceFieldMatrix(const QTransform& m)
{
    // The largest turn taken for upright: about half a degree.
    constexpr double kUprightSlope = 0.01;
    const double sx = m.m11(), sy = m.m22();
    // The comparisons with zero are negated so that a scale that is not a number is refused along
    // with zero and mirrored ones. The slopes are measured against the scale: with a horizontal
    // scale of 2, an m12 of up to 0.02 passes.
    if (!(sx > 0) || !(sy > 0) || std::abs(m.m12()) > kUprightSlope * sx || std::abs(m.m21()) > kUprightSlope * sy)
        return std::nullopt;
    // The small slopes that passed are dropped, so the matrix handed back only scales and moves.
    return QTransform(sx, 0, 0, sy, m.dx(), m.dy());
}

// The one source of character widths in the layout: line breaking, alignment and pen movement all
// come through here, which keeps them in agreement. Letter spacing is part of the result.
double advanceOf(const TextFormat& f, char32_t c)
{
    if (f.device) {
        // Spacing that would leave a character no room is not applied to it.
        const double advance = deviceAdvance(f, c);
        // With an advance of 140, spacing of -100 gives 40, but spacing of -200 would give -60, so
        // the plain 140 is returned.
        return advance + f.letterSpacing > 0 ? advance + f.letterSpacing : advance;
    }
    // With no font there is no glyph to measure. A format marked absent takes only its spacing,
    // and no less than 0; otherwise a character takes half the size.
    if (!f.font)
        return f.absent ? std::max(0.0, f.letterSpacing) : f.size / 2 + f.letterSpacing;
    const Font& font = *f.font;
    const int g = font.glyphFor(c);
    const double s = scaleOf(f);
    double advance = f.size / 2;
    // The font's own advance comes first. Failing that, the right edge of the glyph's outline plus
    // a tenth of the size stands in for it, and a character with no glyph keeps half the size. The
    // tiny amount added before the floor below keeps a product such as 119.9999999 from losing a
    // whole twip.
    if (g >= 0 && static_cast<std::size_t>(g) < font.advances.size())
        advance = font.advances[static_cast<std::size_t>(g)] * s;
    else if (g >= 0 && static_cast<std::size_t>(g) < font.glyphs.size())
        advance = font.glyphs[static_cast<std::size_t>(g)].bounds().right() * s + f.size / 10;
    // The player keeps each advance in whole twips, the fraction dropped.
    return std::floor(advance + 1e-6) + f.letterSpacing;
}

// The base format is interned before the text is read and one paragraph is always present, so even
// empty text lays out as one empty line with the base format's height.
StyledText plainStyledText(const QString& text, const TextFormat& base, const TextParagraph& paragraph, bool multiline)
{
    StyledText out;
    const int format = internFormat(out, base);
    out.paragraphs.push_back(paragraph);
    for (char32_t c : text.toUcs4()) {
        // Each return or line feed counts by itself. In a multiline field it starts a paragraph
        // and is not stored as a character; in a single line field it becomes a space.
        if (c == U'\r' || c == U'\n') {
            if (multiline) {
                out.paragraphs.push_back(paragraph);
                continue;
            }
            c = U' ';
        }
        out.paragraphs.back().chars.push_back({c, format});
    }
    return out;
}

namespace {

// The views point into the text the tag was read from, so that text must outlive the tag and stay
// unchanged. Only the name is a copy.
struct HtmlTag {
    QString name;         // lower case
    bool closing = false; // </name>
    QStringView body;     // between the brackets, without the closing '/'
    QStringView attributes;
};

// The tag whose '<' is at `i`; `i` ends on its '>'. Nothing when the tag is
// not closed before the text ends.
std::optional<HtmlTag> readTag(QStringView s, qsizetype& i)
{
    // The first '>' ends the tag, even one inside a quoted attribute. When none is found, i is
    // left on the '<', and the callers stop reading there.
    const qsizetype end = s.indexOf(u'>', i);
    if (end < 0)
        return std::nullopt;
    HtmlTag t;
    t.body = s.mid(i + 1, end - i - 1).trimmed();
    i = end;
    t.closing = t.body.startsWith(u'/');
    if (t.closing)
        t.body = t.body.mid(1);
    qsizetype nameEnd = 0;
    // A '/' also ends the name, so a br written with a slash directly after it is still named br.
    while (nameEnd < t.body.size() && !t.body[nameEnd].isSpace() && t.body[nameEnd] != u'/')
        ++nameEnd;
    t.name = t.body.left(nameEnd).toString().toLower();
    t.attributes = t.body.mid(nameEnd);
    return t;
}

} // namespace

// Finds the ';' that ends the entity whose '&' is at the given index, or gives -1. The ';' must be
// among the 11 characters from the '&', leaving at most 9 between them, and at least one is
// needed: "&amp;" gives at + 4, "&;" gives -1. The short reach also keeps a text full of '&' from
// being scanned to its end again and again.
qsizetype entityEnd(QStringView text, qsizetype at)
{
    const qsizetype near = text.mid(at, 11).indexOf(u';');
    return near > 1 ? at + near : -1;
}

// Copies the markup while bounding its length, the number of its tags and the depth of its
// elements. Text between tags, entities included, is copied as it stands; only tags are left out.
// Elements still open at the end are not closed in the result, so a reader must accept that.
QString boundedFieldHtml(const QString& html)
{
    const QStringView in = QStringView(html).left(kMaxFieldHtmlChars);
    QString out;
    out.reserve(in.size());
    struct Open {
        QString name;
        bool kept;
    };
    std::vector<Open> open; // elements not yet closed, innermost last
    int kept = 0;           // of them, those written out
    int tags = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != u'<') {
            out += in[i];
            continue;
        }
        const qsizetype start = i;
        const std::optional<HtmlTag> tag = readTag(in, i);
        if (!tag)
            break; // an unfinished tag shows nothing
        const QStringView whole = in.mid(start, i - start + 1);
        const bool closing = tag->closing;
        const QString& name = tag->name;
        // An image is an element like any other: what it leaves open stays open.
        const bool empty = name == u"br" || name == u"sbr" || tag->body.endsWith(u'/');
        // Every tag counts towards the limit, closing and dropped ones as well. Past it no tag is
        // written, but the text between the tags still is.
        if (++tags > kMaxFieldHtmlTags)
            continue;
        if (closing) {
            // Closes the innermost open element only: a close tag naming any
            // other is dropped, and what is open stays open.
            if (open.empty() || open.back().name != name)
                continue;
            // A closing tag is written only if its opening tag was, which keeps the result
            // balanced. It is built from the lowered name, so blanks or attributes in the source's
            // closing tag do not survive.
            if (open.back().kept) {
                out += QStringLiteral("</") + open.back().name + u'>';
                --kept;
            }
            open.pop_back();
            continue;
        }
        if (empty) {
            out += whole;
            continue;
        }
        // Only the innermost element can close, so elements not written out always lie above the
        // written ones on the stack. The count of written ones therefore cannot fall until every
        // unwritten one inside them has been closed.
        const bool keep = kept < kMaxFieldHtmlDepth;
        if (keep) {
            out += whole;
            ++kept;
        }
        // Elements past the depth limit are tracked so their close tags match
        // them, but only a bounded number: deeper ones are simply dropped.
        if (open.size() < 4 * kMaxFieldHtmlDepth)
            open.push_back({name, keep});
    }
    return out;
}

// One pass over the markup with two stacks: states for the character settings of open tags, blocks
// for textformat. Paragraph alignment and the list flag are single values beside them, as p and li
// do not nest here.
StyledText htmlStyledText(
    const QString& html, const TextFormat& base, const TextParagraph& paragraph, const FontLookup& lookup)
{
    StyledText out;
    // The first state is the base format and is never popped, so back() is valid however many
    // closing tags arrive. Sizes are kept in pixels here and go back to twips when a format is
    // built.
    std::vector<HtmlState> states(1);
    states[0].sizePx = base.size / 20.0;
    states[0].color = base.color;
    states[0].letterSpacing = base.letterSpacing;
    states[0].underline = base.underline;
    // <textformat> settings, innermost last; an open <p align> overrides the alignment.
    std::vector<TextParagraph> blocks{paragraph};
    std::optional<EditText::Align> paragraphAlign;
    bool listItem = false; // inside an open <li>
    // The settings a paragraph starting now would have: the innermost textformat block, then an
    // alignment given by p or li, then the bullet.
    auto current = [&]() {
        TextParagraph p = blocks.back();
        p.align = paragraphAlign.value_or(p.align);
        p.bullet = listItem;
        return p;
    };
    out.paragraphs.push_back(paragraph);
    bool breakBeforeText = false; // a closed paragraph: the next text starts a new one
    const QString baseFace = base.font ? QString::fromStdString(base.font->name) : QString();

    // Interns the innermost state's format when its first character needs it and keeps the index
    // in the state, so later characters skip the search and tags without text add no format.
    auto format = [&]() {
        HtmlState& s = states.back();
        if (s.format >= 0)
            return s.format;
        TextFormat f = base;
        // With no face, bold or italic from the tags, the base font stays, even if that font is
        // bold itself. Otherwise a font is looked up, unless face and style both match the base
        // font's. The result may be null, in which case advanceOf and the layout fall back to
        // sizes without a font.
        if (!s.face.isEmpty() || s.bold || s.italic) {
            const bool sameFace = s.face.isEmpty() || s.face.compare(baseFace, Qt::CaseInsensitive) == 0;
            const bool baseStyle = base.font && base.font->bold == s.bold && base.font->italic == s.italic;
            if (!(sameFace && baseStyle))
                f.font = lookup ? lookup(s.face.isEmpty() ? baseFace : s.face, s.bold, s.italic) : nullptr;
        }
        f.size = std::max(1.0, s.sizePx * 20.0);
        f.color = s.color;
        f.letterSpacing = s.letterSpacing;
        f.underline = s.underline;
        f.url = s.url;
        f.target = s.target;
        return s.format = internFormat(out, f);
    };
    auto newParagraph = [&]() {
        out.paragraphs.push_back(current());
        breakBeforeText = false;
    };
    auto addChar = [&](char32_t c) {
        if (breakBeforeText)
            newParagraph();
        out.paragraphs.back().chars.push_back({c, format()});
    };

    const QString& s = html;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'<') {
            const std::optional<HtmlTag> tag = readTag(s, i);
            if (!tag)
                break; // an unfinished tag shows nothing
            const bool closing = tag->closing;
            const QString& name = tag->name;
            const QHash<QString, QString> attrs = attributesOf(tag->attributes);

            if (name == u"br" || name == u"sbr") {
                // A paragraph that was closed but not yet followed by text is started first, then
                // the break adds its own. Text a, a closing p, a br and text b give three
                // paragraphs: a, an empty one, and b.
                if (breakBeforeText)
                    newParagraph();
                newParagraph();
                continue;
            }
            if (name == u"p" || name == u"li") {
                if (closing) {
                    // The new paragraph waits until something follows, so a closing p at the end
                    // of the text leaves no empty line. Two p elements holding a and b thus give
                    // exactly two paragraphs.
                    breakBeforeText = true;
                    paragraphAlign.reset();
                    listItem = false;
                    continue;
                }
                listItem = name == u"li";
                if (attrs.contains(QStringLiteral("align"))) {
                    const QString a = attrs.value(QStringLiteral("align")).toLower();
                    paragraphAlign = a == u"right"     ? EditText::Align::Right
                                     : a == u"center"  ? EditText::Align::Center
                                     : a == u"justify" ? EditText::Align::Justify
                                                       : EditText::Align::Left;
                }
                // An empty paragraph at the end is reused rather than left as a blank line, as
                // with the very first p of a text. Its margins were already set by textformat, so
                // only alignment and bullet need an update.
                if (!out.paragraphs.back().chars.empty() || breakBeforeText)
                    newParagraph();
                else {
                    out.paragraphs.back().align = current().align;
                    out.paragraphs.back().bullet = listItem;
                }
                continue;
            }
            if (name == u"textformat") {
                if (closing) {
                    // The first block holds the caller's paragraph settings and must remain, as
                    // current() reads the last one.
                    if (blocks.size() > 1)
                        blocks.pop_back();
                    continue;
                }
                // A nested textformat starts from the one around it, and an attribute that is
                // absent or not a number leaves that value in place. Values are in pixels: a
                // leftmargin of 10 is stored as 200 twips.
                TextParagraph block = blocks.back();
                auto twips = [&](const char* key, double& field) {
                    bool ok = false;
                    const double v = attrs.value(QString::fromLatin1(key)).toDouble(&ok);
                    if (ok)
                        field = v * 20.0;
                };
                twips("leftmargin", block.leftMargin);
                twips("rightmargin", block.rightMargin);
                twips("indent", block.indent);
                twips("blockindent", block.blockIndent);
                twips("leading", block.leading);
                blocks.push_back(block);
                // A paragraph without characters takes the new settings at once. One that has text
                // keeps its own, and the block applies from the next paragraph on.
                if (out.paragraphs.back().chars.empty() && !breakBeforeText)
                    out.paragraphs.back() = current();
                continue;
            }
            if (name != u"font" && name != u"b" && name != u"i" && name != u"u" && name != u"a" && name != u"span")
                continue; // img and unknown tags draw nothing here
            if (closing) {
                // back to the state before the matching open tag
                for (std::size_t k = states.size(); k-- > 1;)
                    if (states[k].tag == name) {
                        // Drops the matching element and all opened inside it. With b and then i
                        // open, a closing b ends both, and the closing i that follows finds no
                        // match and does nothing.
                        states.resize(k);
                        break;
                    }
                continue;
            }
            HtmlState next = states.back();
            next.tag = name;
            // The copy carries the outer state's interned index. Without this reset, text in the
            // new element would be drawn in the outer format.
            next.format = -1;
            if (name == u"b")
                next.bold = true;
            else if (name == u"i")
                next.italic = true;
            else if (name == u"u")
                next.underline = true;
            else if (name == u"a") {
                next.url = attrs.value(QStringLiteral("href"));
                next.target = attrs.value(QStringLiteral("target"));
            } else if (name == u"font") {
                if (attrs.contains(QStringLiteral("face")))
                    next.face = attrs.value(QStringLiteral("face")).section(u',', 0, 0).trimmed();
                const QString size = attrs.value(QStringLiteral("size")).trimmed();
                bool ok = false;
                const double v = size.toDouble(&ok);
                // A signed size is relative to the size around it: +2 inside 12 gives 14, a bare 2
                // gives 2. The result is held between 1 and 2000 pixels.
                if (ok)
                    next.sizePx =
                        std::clamp(size.startsWith(u'+') || size.startsWith(u'-') ? next.sizePx + v : v, 1.0, 2000.0);
                // QColor reads hex forms and colour names. A string it does not know gives an
                // invalid colour, and the colour around the tag stays. Alpha is always the base
                // format's.
                const QColor c(attrs.value(QStringLiteral("color")).trimmed());
                if (c.isValid())
                    next.color = Rgba{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                        static_cast<std::uint8_t>(c.blue()), base.color.a};
                const double spacing = attrs.value(QStringLiteral("letterspacing")).toDouble(&ok);
                if (ok)
                    next.letterSpacing = spacing * 20.0;
            }
            states.push_back(std::move(next));
            continue;
        }
        if (ch == u'&') {
            // An entity that is unfinished or unknown is shown as typed: the '&' is added by
            // itself and the characters after it are read as ordinary text.
            const qsizetype end = entityEnd(s, i);
            if (end > i) {
                if (const char32_t c = entity(QStringView(s).mid(i + 1, end - i - 1))) {
                    addChar(c);
                    i = end;
                    continue;
                }
            }
            addChar(U'&');
            continue;
        }
        if (ch == u'\r' || ch == u'\n') {
            // A return followed by a line feed is one break, so the line feed is skipped.
            if (ch == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            if (breakBeforeText)
                newParagraph();
            newParagraph();
            continue;
        }
        // Characters are stored as whole code points, so the two halves are joined here; stored
        // apart, each would be looked up as a glyph and take a width.
        if (ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            addChar(QChar::surrogateToUcs4(ch, s[i + 1]));
            ++i;
            continue;
        }
        addChar(ch.unicode());
    }
    return out;
}

// Lays out each paragraph line by line from the top of the box. Every line is measured twice with
// the same widths: once to find where it breaks, then from start to end for its height and
// alignment, before its characters are placed.
TextLayout layoutStyledText(const StyledText& text, const QRectF& box, bool wordWrap)
{
    TextLayout out;
    // The format of an empty paragraph's line is read from index 0 below, so a list without
    // formats cannot be laid out.
    if (text.formats.empty())
        return out;
    double y = box.top();
    int paragraphStart = 0; // the text index of the paragraph's first character
    for (const TextParagraph& para : text.paragraphs) {
        const auto& chars = para.chars;
        std::size_t start = 0;
        bool firstLine = true;
        // The test comes at the end so that a paragraph without characters still makes one line
        // and takes up height.
        do {
            const double left = box.left() + para.leftMargin + para.blockIndent + (firstLine ? para.indent : 0)
                                + (para.bullet ? kBulletIndent : 0);
            // Margins wider than the box give a width of 0 rather than a negative one; each line
            // then takes one character at a time when wrapping.
            const double width = std::max(0.0, box.right() - para.rightMargin - left);
            // The characters of this line: up to the last space that fits, or
            // as many as fit when a word alone is wider than the line.
            std::size_t end = start, lastSpace = std::string::npos;
            double x = 0;
            // A tab reaches the next stop past the pen; past the last stop it
            // takes no room, and without stops it is a blank six spaces wide.
            auto advanceAt = [&](std::size_t k, double at) {
                const TextFormat& f = text.formats[static_cast<std::size_t>(chars[k].format)];
                if (chars[k].code != U'\t')
                    return advanceOf(f, chars[k].code);
                if (para.tabStops.empty())
                    return 6 * advanceOf(f, U' ');
                for (double stop : para.tabStops)
                    if (stop > at + 1e-6)
                        return stop - at;
                return 0.0;
            };
            // With characters 100 wide and a width of 400, "aa bb" passes the space at 2 and the
            // first b at exactly 400; the last b would reach 500, so the line goes back to end at
            // the space and the next one starts at 3. The test that end is past start lets a first
            // character through however wide it is, which keeps the loop moving.
            while (end < chars.size()) {
                const double a = advanceAt(end, x);
                if (wordWrap && x + a > width && end > start) {
                    // a space that does not fit ends the line itself
                    if (chars[end].code != U' ' && lastSpace != std::string::npos)
                        end = lastSpace;
                    break;
                }
                if (chars[end].code == U' ')
                    lastSpace = end;
                x += a;
                ++end;
            }
            const bool lastLine = end >= chars.size();
            std::size_t shownEnd = end;
            while (shownEnd > start && chars[shownEnd - 1].code == U' ')
                --shownEnd; // trailing spaces take no room in alignment

            // The tallest format of the line sets its height; an empty line has the paragraph's first.
            double ascent = 0, descent = 0;
            const std::size_t from = std::min(start, chars.empty() ? 0 : chars.size() - 1);
            // The test for k == from makes this run at least once, also when the line holds no
            // character, so a line always gets the height of some format.
            for (std::size_t k = from; k == from || k < end; ++k) {
                const TextFormat& f = text.formats[chars.empty() ? 0 : static_cast<std::size_t>(chars[k].format)];
                ascent = std::max(ascent, ascentOf(f));
                descent = std::max(descent, descentOf(f));
            }
            double lineWidth = 0, fullWidth = 0;
            int spaces = 0;
            // The full width counts trailing spaces, the line width stops before them: two letters
            // and two spaces, each 100 wide, give 400 and 200. Only spaces before the trailing
            // ones are counted, since only those can be widened when justifying.
            for (std::size_t k = start; k < end; ++k) {
                fullWidth += advanceAt(k, fullWidth);
                if (k + 1 == shownEnd)
                    lineWidth = fullWidth;
                spaces += k < shownEnd && chars[k].code == U' ';
            }
            out.width = std::max(out.width, lineWidth);
            out.textWidth = std::max(out.textWidth, fullWidth);
            const bool trimmed = para.align == EditText::Align::Right || para.align == EditText::Align::Center;
            out.alignedTextWidth = std::max(out.alignedTextWidth, trimmed ? lineWidth : fullWidth);
            // Justified lines share the room left over among their spaces: 1000 wide with 880 of
            // text and 3 spaces adds 40 to each. The last line of a paragraph is left as it is,
            // and so is one without spaces, which also avoids dividing by zero.
            double pen = left, spaceExtra = 0;
            if (para.align == EditText::Align::Right)
                pen = left + width - lineWidth;
            else if (para.align == EditText::Align::Center)
                pen = left + (width - lineWidth) / 2;
            else if (para.align == EditText::Align::Justify && !lastLine && spaces > 0 && width > lineWidth)
                spaceExtra = (width - lineWidth) / spaces;
            const double baseline = y + ascent, lineStart = pen;
            const int line = static_cast<int>(out.lines.size());
            out.lines.push_back({y, y + ascent + descent, pen, paragraphStart + static_cast<int>(start)});
            for (std::size_t k = start; k < shownEnd; ++k) {
                const TextFormat& f = text.formats[static_cast<std::size_t>(chars[k].format)];
                // Tabs are measured from the start of the line, not from the box, so that they
                // agree with the widths found when the line was broken.
                const double a = advanceAt(k, pen - lineStart) + (chars[k].code == U' ' ? spaceExtra : 0);
                if (f.font) {
                    const int g = f.font->glyphFor(chars[k].code);
                    // A character with no glyph or an empty outline, such as a space, draws
                    // nothing but still gets its cell and moves the pen.
                    if (g >= 0 && static_cast<std::size_t>(g) < f.font->glyphs.size()
                        && !f.font->glyphs[static_cast<std::size_t>(g)].empty())
                        out.glyphs.push_back({f.font, g, QPointF(pen, baseline), f.size, f.color, line,
                            paragraphStart + static_cast<int>(k)});
                }
                // Trailing spaces get no cell, as the loop stops at shownEnd. The caret search
                // allows for that by using the character before them.
                out.cells.push_back({paragraphStart + static_cast<int>(k), line, pen, pen + a});
                if (!f.url.isEmpty()) {
                    auto& links = out.links;
                    // A link's characters are joined into one box while they touch within half a
                    // twip on the same line and share url and target. A link that wraps thus has
                    // one box per line.
                    if (!links.empty() && std::abs(links.back().box.right() - pen) < 0.5 && links.back().box.top() == y
                        && links.back().url == f.url && links.back().target == f.target)
                        links.back().box.setRight(pen + a);
                    else
                        links.push_back({QRectF(pen, y, a, ascent + descent), f.url, f.target});
                }
                if (f.underline) {
                    // The line runs halfway down the descent of the character's own format. Its
                    // width is a sixteenth of the size but at least one pixel: 480 twips give 30,
                    // 240 give 20. A change of size moves the height and so starts a new piece.
                    const double under = baseline + descentOf(f) * 0.5;
                    auto& lines = out.underlines;
                    if (!lines.empty() && std::abs(lines.back().line.x2() - pen) < 0.5
                        && lines.back().line.y1() == under && lines.back().color == f.color)
                        lines.back().line.setP2(QPointF(pen + a, under));
                    else
                        lines.push_back({QLineF(pen, under, pen + a, under), std::max(20.0, f.size / 16), f.color});
                }
                pen += a;
            }
            y += ascent + descent + para.leading;
            // Scripts measure lines in whole twips, as the player keeps them.
            out.lineHeights.push_back(std::floor(ascent + descent + 1e-6) + para.leading);
            out.textHeight += out.lineHeights.back();
            // a break at a space consumes it
            start = end < chars.size() && chars[end].code == U' ' ? end + 1 : end;
            firstLine = false;
        } while (start < chars.size());
        // The break between two paragraphs counts as one character of the text. With paragraphs ab
        // and cd, c has index 3, and index 2 is the caret's place after b.
        paragraphStart += static_cast<int>(chars.size()) + 1;
    }
    out.height = y - box.top();
    return out;
}

// The caret is a vertical line as tall as the line of text it stands in. There is none when the
// layout has no lines.
std::optional<QLineF> caretLine(const TextLayout& layout, int index)
{
    if (layout.lines.empty())
        return std::nullopt;
    // the last line starting at or before the caret
    int line = 0;
    for (std::size_t k = 1; k < layout.lines.size() && layout.lines[k].first <= index; ++k)
        line = static_cast<int>(k);
    // The start of the line is the answer when it has no cells, as in an empty paragraph, so the
    // caret still follows the alignment.
    double x = layout.lines[static_cast<std::size_t>(line)].start;
    int behind = -1; // the index of the nearest character on that line ahead of the caret
    for (const TextLayout::Cell& c : layout.cells) {
        if (c.line != line)
            continue;
        if (c.index == index) {
            x = c.left;
            break;
        }
        // Taken when the index has no cell, as for a trailing space or the end of the text: the
        // caret goes to the right edge of the nearest character before it. After "ab" and one
        // trailing space, indexes 2 and 3 both give the right edge of b.
        if (c.index < index && c.index > behind) {
            behind = c.index;
            x = c.right;
        }
    }
    const TextLayout::Line& l = layout.lines[static_cast<std::size_t>(line)];
    return QLineF(x, l.top, x, l.bottom);
}

} // namespace flash

namespace flash {

// Reads markup into flat text, with '\r' as the end of a line, and an index into formats for each
// character. Every unit of text is added through put, which appends to text and perChar together,
// so the two always have the same length.
FieldHtml parseFieldHtml(const QString& html, bool multiline, const FieldStyleLookup& style, bool condenseWhite,
    bool blankTextIsMarkup, bool kerningTags, double baseSize, const FieldFormat& start)
{
    FieldHtml out;
    // Index 0 is a default format that intern never hands out: its search starts at 1 and each
    // index it returns is at least 1.
    out.formats.resize(1);
    // The open elements, innermost last: each with the character format and
    // the paragraph format (<p>, <li>, <textformat>) its text takes. Markup
    // starts from `start`'s character settings, plain where it sets none.
    struct Open {
        QString tag;
        FieldFormat chars;
        FieldFormat block;
    };
    FieldFormat plain;
    plain.bold = plain.italic = plain.underline = false;
    const FieldFormat base = mergedFormat(plain, start);
    // A paragraph's end keeps only the start's font: its styles and link are the markup's.
    FieldFormat endBase = base;
    endBase.bold = endBase.italic = endBase.underline = false;
    endBase.url.reset();
    endBase.target.reset();
    // The first entry stands for the text outside all tags. Closing tags are refused when fewer
    // than two entries are open, so back() is always valid.
    std::vector<Open> open{{QString(), FieldFormat(), FieldFormat()}};
    FieldFormat lastFont; // the format of the last <font> closed
    // Set by each <p>, cleared by the first </p> after it: paragraphs nested
    // in one another end the line once.
    bool paragraphOpen = false;
    constexpr std::size_t kMaxOpen = 256, kMaxFormats = 256;
    auto intern = [&](const FieldFormat& f) -> std::uint16_t {
        for (std::size_t i = 1; i < out.formats.size(); ++i)
            if (out.formats[i] == f)
                return static_cast<std::uint16_t>(i);
        // Once the list is full, further new formats share its last entry, which bounds both the
        // list and the time spent searching it.
        if (out.formats.size() >= kMaxFormats)
            return static_cast<std::uint16_t>(out.formats.size() - 1);
        out.formats.push_back(f);
        return static_cast<std::uint16_t>(out.formats.size() - 1);
    };
    // A paragraph keeps the settings its first character has: what opens
    // inside it shapes its characters only.
    std::optional<FieldFormat> lineStart;
    // Builds a character's format from three layers: the base, the innermost element's paragraph
    // settings, then its character settings.
    auto put = [&](QChar c, const FieldFormat& under, const FieldFormat& chars) {
        FieldFormat f = mergedFormat(mergedFormat(under, open.back().block), chars);
        if (!lineStart) {
            // After a first character outside any textformat, one opened in the middle of the line
            // does not change the margins of what follows until the next line.
            lineStart = f;
        } else {
            f.align = lineStart->align;
            f.leftMargin = lineStart->leftMargin;
            f.rightMargin = lineStart->rightMargin;
            f.indent = lineStart->indent;
            f.leading = lineStart->leading;
            f.blockIndent = lineStart->blockIndent;
            f.bullet = lineStart->bullet;
            f.tabStops = lineStart->tabStops;
        }
        out.text += c;
        out.perChar.push_back(intern(f));
        // Cleared only after the return is stored, so the return itself still carries the settings
        // of the line it ends.
        if (c == u'\r')
            lineStart.reset();
    };
    auto add = [&](QChar c) { put(c, base, open.back().chars); };
    // Text that is not a finite number leaves the target as it was; others are held within 10000
    // either way. The value keeps the markup's own unit and is not turned into twips here.
    auto number = [](const QString& s, std::optional<double>& to) {
        bool ok = false;
        const double v = s.trimmed().toDouble(&ok);
        if (ok && std::isfinite(v))
            to = std::clamp(v, -10000.0, 10000.0);
    };
    const QString s = boundedFieldHtml(html);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'<') {
            const std::optional<HtmlTag> tag = readTag(s, i);
            if (!tag)
                break;
            const QString& name = tag->name;
            const QHash<QString, QString> attrs = attributesOf(tag->attributes);
            if (name == u"br" || name == u"sbr") {
                if (multiline)
                    add(u'\r');
                continue;
            }
            const bool block = name == u"p" || name == u"li" || name == u"textformat";
            if (tag->closing) {
                // A closing tag ends the innermost element only: one closing
                // any other is no markup at all.
                if (open.size() < 2 || open.back().tag != name)
                    continue;
                if (name == u"p") {
                    // A paragraph's end takes the format of the last <font> to close, not the text's.
                    if (multiline && paragraphOpen)
                        put(u'\r', endBase, lastFont);
                    paragraphOpen = false;
                } else if (name == u"li" && multiline) {
                    // Both this break and the font remembered below are read from the innermost
                    // element, so they must come before it is popped.
                    add(u'\r');
                } else if (name == u"font") {
                    lastFont = open.back().chars;
                }
                open.pop_back();
                continue;
            }
            const bool styledSpan = style && name == u"span";
            if (!block && !styledSpan && name != u"font" && name != u"b" && name != u"i" && name != u"u"
                && name != u"a")
                continue;
            if (open.size() >= kMaxOpen)
                continue;
            if (name == u"p")
                paragraphOpen = true;
            // A list item starts a line of its own.
            if (name == u"li" && multiline && !out.text.isEmpty() && out.text.back() != u'\r')
                add(u'\r');
            Open next = open.back();
            next.tag = name;
            // Paragraph tags write to the block settings and the rest to the character settings.
            // Since next began as a copy of the element around it, whatever is not written is
            // inherited.
            FieldFormat& f = block ? next.block : next.chars;
            if (style) {
                std::optional<FieldFormat> styled;
                if (name != u"span" && name != u"font" && name != u"textformat")
                    styled = style(name);
                const QString cls = attrs.value(QStringLiteral("class"));
                // The style of a class is laid over the style of the tag itself. Classes are
                // looked up in lower case with a dot in front, so a class of Note asks for .note.
                if (const auto byClass = cls.isEmpty() ? std::nullopt : style(u'.' + cls.toLower()))
                    styled = mergedFormat(styled.value_or(FieldFormat()), *byClass);
                if (styled) {
                    f = mergedFormat(f, *styled);
                    // A styled paragraph's characters take its style over the fonts around it.
                    if (block) {
                        FieldFormat look = *styled; // what the paragraph itself keeps stays its own
                        // The paragraph fields are taken out because put lays character settings
                        // over block settings. A margin left in here would win over that of a
                        // textformat opened inside the paragraph.
                        look.align.reset();
                        look.leftMargin.reset();
                        look.rightMargin.reset();
                        look.indent.reset();
                        look.leading.reset();
                        look.blockIndent.reset();
                        look.bullet.reset();
                        look.tabStops.reset();
                        next.chars = mergedFormat(next.chars, look);
                    }
                }
            }
            if (name == u"p" || name == u"li") {
                // An alignment that is missing or unknown leaves the one inherited or given by a
                // style.
                const QString a = attrs.value(QStringLiteral("align")).toLower();
                if (a == u"left")
                    f.align = EditText::Align::Left;
                else if (a == u"right")
                    f.align = EditText::Align::Right;
                else if (a == u"center")
                    f.align = EditText::Align::Center;
                else if (a == u"justify")
                    f.align = EditText::Align::Justify;
                if (name == u"li")
                    f.bullet = true;
            } else if (name == u"textformat") {
                number(attrs.value(QStringLiteral("leftmargin")), f.leftMargin);
                number(attrs.value(QStringLiteral("rightmargin")), f.rightMargin);
                number(attrs.value(QStringLiteral("indent")), f.indent);
                number(attrs.value(QStringLiteral("blockindent")), f.blockIndent);
                number(attrs.value(QStringLiteral("leading")), f.leading);
                // Parts that are empty or not numbers are skipped, so "40,,x,80" gives 40 and 80,
                // and at most 256 stops are kept. An attribute present but empty sets an empty
                // list, which replaces the inherited stops.
                if (attrs.contains(QStringLiteral("tabstops"))) {
                    std::vector<double> stops;
                    for (const QString& part :
                        attrs.value(QStringLiteral("tabstops")).split(u',', Qt::SkipEmptyParts)) {
                        std::optional<double> v;
                        number(part, v);
                        if (v && stops.size() < 256)
                            stops.push_back(*v);
                    }
                    f.tabStops = std::move(stops);
                }
            } else if (name == u"b") {
                f.bold = true;
            } else if (name == u"i") {
                f.italic = true;
            } else if (name == u"u") {
                f.underline = true;
            } else if (name == u"a") {
                f.url = attrs.value(QStringLiteral("href")).left(4096);
                f.target = attrs.value(QStringLiteral("target")).left(4096);
            } else {
                // Reached by font, and by span when there are styles, so a span then takes the
                // same attributes as a font.
                if (attrs.contains(QStringLiteral("face")))
                    f.font = attrs.value(QStringLiteral("face")).left(256);
                // A whole number from the start, up to anything else; a sign
                // makes it relative to the size around it. 1 to 127 points.
                const QString size = attrs.value(QStringLiteral("size")).trimmed();
                qsizetype at = size.startsWith(u'+') || size.startsWith(u'-') ? 1 : 0;
                // Where the digits start also tells whether there was a sign: 1 with one, 0
                // without. Inside 12, "+2" gives 14 and "-20" is raised to 1, while "14pt" gives
                // 14 and "pt" changes nothing.
                const qsizetype digits = at;
                double v = 0;
                // Stops once the value passes a million, so a long run of digits cannot grow
                // without end; the clamp below brings it down to 127 anyway.
                for (; at < size.size() && size[at] >= u'0' && size[at] <= u'9' && v < 1e6; ++at)
                    v = v * 10 + (size[at].unicode() - u'0');
                if (at > digits) {
                    if (size.startsWith(u'-'))
                        v = -v;
                    f.size = std::clamp(digits ? f.size.value_or(baseSize) + v : v, 1.0, 127.0);
                }
                // '#', blanks, then hex digits up to anything else; the low 24 bits.
                // Without a digit the colour stays what it was.
                const QString color = attrs.value(QStringLiteral("color"));
                if (color.startsWith(u'#')) {
                    qsizetype d = 1;
                    while (d < color.size() && (color[d] == u' ' || color[d] == u'\t'))
                        ++d;
                    // Each digit shifts the earlier ones up by four bits, so of a long run only
                    // the last six digits count. Short forms are not widened: #f00 gives 0x000f00.
                    std::uint32_t c = 0;
                    const qsizetype first = d;
                    for (; d < color.size() && color[d].unicode() < 128 && std::isxdigit(color[d].toLatin1()); ++d)
                        c = (c << 4) | QString(color[d]).toUInt(nullptr, 16);
                    if (d > first)
                        f.color = c & 0xffffffu;
                }
                number(attrs.value(QStringLiteral("letterspacing")), f.letterSpacing);
                if (kerningTags && attrs.contains(QStringLiteral("kerning")))
                    f.kerning = attrs.value(QStringLiteral("kerning")).trimmed().toInt() != 0;
            }
            open.push_back(std::move(next));
            continue;
        }
        if (ch == u'&') {
            const qsizetype end = entityEnd(s, i);
            if (end > i) {
                if (const char32_t c = entity(QStringView(s).mid(i + 1, end - i - 1))) {
                    // A code point above 0xffff becomes two UTF-16 units, and each is added by
                    // itself to keep one format index per unit.
                    for (const QChar u : QString::fromUcs4(&c, 1))
                        add(u);
                    i = end;
                    continue;
                }
            }
            add(u'&');
            continue;
        }
        auto white = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
        // White at the very start or right after a tag is looked at as a whole run. If another tag
        // or the end follows, the run is dropped; if text follows, it goes on to the rules below.
        if (blankTextIsMarkup && (i == 0 || s[i - 1] == u'>') && white(ch)) {
            qsizetype j = i;
            while (j < s.size() && white(s[j]))
                ++j;
            if (j >= s.size() || s[j] == u'<') {
                // One short of the run's end, since the loop steps forward before it reads the
                // next character.
                i = j - 1;
                continue;
            }
        }
        if (condenseWhite && white(ch)) {
            // Older movies make each run of white in the markup one space,
            // wherever it stands; later ones make one gap between words and
            // start a line at its first word.
            const bool runStart = i == 0 || !white(s[i - 1]);
            // Take a, a space, then an opening b, a space and the letter b. Judged by the markup,
            // two runs start and two spaces come out; judged by the text so far, the second is
            // dropped because a space already ends it.
            const bool gap = blankTextIsMarkup
                                 ? runStart
                                 : !out.text.isEmpty() && out.text.back() != u' ' && out.text.back() != u'\r';
            if (gap)
                add(u' ');
            // Line breaks in the source count as white here, so with condensing on they never end
            // a line; only tags, or an entity naming a return, do.
            continue;
        }
        // A line feed ends a paragraph as a return does, even right after one.
        if (ch == u'\n') {
            add(u'\r');
            continue;
        }
        add(ch);
    }
    return out;
}

// Fills in left alignment where no markup or style set one. The formats are changed in place, so
// the indexes held by the characters remain valid.
void alignMarkupLeft(FieldHtml& parsed)
{
    for (FieldFormat& f : parsed.formats)
        if (!f.align)
            f.align = EditText::Align::Left;
}

} // namespace flash
