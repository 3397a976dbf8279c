// Script formats of a field's text, drawn through the field markup the
// renderer already lays out (faces, sizes, colours, bold, italic, underline,
// paragraph alignment).

#include "Player/Display/FieldFormat.h"
#include "Player/Display/FieldLinkMarkup.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace flash {

// Turns a field's text and its per-character formats into markup, in two dialects: lowercase tags
// for layout and uppercase tags for scripts to read. Both cut the text into paragraphs at line
// breaks, then join neighbouring characters into runs. fieldMarkup joins characters by format
// index and writes the settings that are set. paragraphHtml joins them by equal merged formats and
// nests its FONT tags, so that an inner tag states just what changes. mergedFormat lays one
// partial format over another, which is how fieldHtmlText puts each character's format over the
// base.
FieldFormat mergedFormat(const FieldFormat& under, const FieldFormat& over)
{
    FieldFormat f = under;
    // These tests ask whether a value is present, not what it is: bold set to false over bold set
    // to true gives false.
    if (over.font)
        f.font = over.font;
    if (over.size)
        f.size = over.size;
    if (over.color)
        f.color = over.color;
    if (over.bold)
        f.bold = over.bold;
    if (over.italic)
        f.italic = over.italic;
    if (over.underline)
        f.underline = over.underline;
    if (over.align)
        f.align = over.align;
    // Pointers to members let one body serve many fields. There is a loop for each value type
    // because a braced list must hold a single type.
    for (auto field : {&FieldFormat::leftMargin, &FieldFormat::rightMargin, &FieldFormat::indent, &FieldFormat::leading,
             &FieldFormat::blockIndent, &FieldFormat::letterSpacing})
        if (over.*field)
            f.*field = over.*field;
    for (auto field : {&FieldFormat::kerning, &FieldFormat::bullet})
        if (over.*field)
            f.*field = over.*field;
    for (auto field : {&FieldFormat::url, &FieldFormat::target})
        if (over.*field)
            f.*field = over.*field;
    if (over.tabStops)
        f.tabStops = over.tabStops;
    return f;
}

namespace {

const char* alignName(EditText::Align a)
{
    switch (a) {
    case EditText::Align::Right: return "right";
    case EditText::Align::Center: return "center";
    case EditText::Align::Justify: return "justify";
    case EditText::Align::Left: break;
    }
    return "left";
}

// Each opening tag is appended and its closing tag prepended, so tags close in the reverse of the
// order they opened: bold and italic "x" gives <b><i>x</i></b>. A negative linkIndex means no link
// tag.
QString runMarkup(const FieldFormat& f, const QString& text, int linkIndex)
{
    QString open, close;
    QString attrs;
    if (f.font)
        attrs += QStringLiteral(" face=\"%1\"").arg(f.font->toHtmlEscaped());
    // The cast drops the fraction, so 12.7 is written as 12.
    if (f.size)
        attrs += QStringLiteral(" size=\"%1\"").arg(static_cast<int>(*f.size));
    // The mask keeps the low 24 bits and the padding gives six digits: 0xff becomes #0000ff.
    if (f.color)
        attrs += QStringLiteral(" color=\"#%1\"").arg(*f.color & 0xffffffu, 6, 16, QLatin1Char('0'));
    if (f.letterSpacing)
        attrs += QStringLiteral(" letterspacing=\"%1\"").arg(*f.letterSpacing);
    if (!attrs.isEmpty()) {
        open += QStringLiteral("<font") + attrs + u'>';
        close.prepend(QStringLiteral("</font>"));
    }
    for (const auto& [on, tag] : {std::pair{f.bold.value_or(false), "b"}, std::pair{f.italic.value_or(false), "i"},
             std::pair{f.underline.value_or(false), "u"}}) {
        if (!on)
            continue;
        open += QStringLiteral("<%1>").arg(QLatin1String(tag));
        close.prepend(QStringLiteral("</%1>").arg(QLatin1String(tag)));
    }
    // The link must enclose the other tags, so here the opening tag is prepended and the closing
    // one appended. With index 3, a bold "x" becomes <a href="3"><b>x</b></a>.
    if (linkIndex >= 0 && f.url && !f.url->isEmpty()) {
        open.prepend(QStringLiteral("<a href=\"%1\">").arg(linkIndex));
        close += QStringLiteral("</a>");
    }
    return open + text.toHtmlEscaped() + close;
}

// A paragraph is written even when it has no characters: empty text gives one empty paragraph, and
// "a\n" gives two, the second empty.
QString fieldMarkup(const QString& text, const std::vector<FieldFormat>& formats,
    const std::vector<std::uint16_t>& perChar, bool linkIndexes)
{
    static const FieldFormat none;
    // An index missing from perChar, or past the end of formats, becomes 0. If formats is empty
    // too, the lookup below yields the format with nothing set, so neither vector has to match the
    // text's length.
    auto formatAt = [&](qsizetype i) -> std::size_t {
        const std::size_t k = static_cast<std::size_t>(i) < perChar.size() ? perChar[static_cast<std::size_t>(i)] : 0;
        return k < formats.size() ? k : 0;
    };
    auto format = [&](std::size_t k) -> const FieldFormat& { return k < formats.size() ? formats[k] : none; };
    QString out;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        // Paragraph settings come from the first character. An empty paragraph looks up the
        // position of its line break instead.
        const FieldFormat& first = format(formatAt(start));
        QString spacing;
        for (const auto& [name, value] : {std::pair{"leftmargin", first.leftMargin},
                 std::pair{"rightmargin", first.rightMargin}, std::pair{"indent", first.indent},
                 std::pair{"blockindent", first.blockIndent}, std::pair{"leading", first.leading}})
            if (value)
                spacing += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name)).arg(*value);
        // A spacing setting that is set to 0 still counts here and is written out.
        if (!spacing.isEmpty())
            out += QStringLiteral("<textformat") + spacing + u'>';
        const QLatin1String block(first.bullet.value_or(false) ? "li" : "p");
        out += first.align ? QStringLiteral("<%1 align=\"%2\">").arg(block, QLatin1String(alignName(*first.align)))
                           : QStringLiteral("<%1>").arg(block);
        for (qsizetype i = start; i < end;) {
            const std::size_t k = formatAt(i);
            qsizetype j = i + 1;
            // Runs compare indexes, not contents, so equal formats at two indexes stay separate
            // runs. With linkIndexes on, this keeps one index per href.
            while (j < end && formatAt(j) == k)
                ++j;
            out += runMarkup(format(k), text.mid(i, j - i), linkIndexes ? static_cast<int>(k) : -1);
            i = j;
        }
        out += QStringLiteral("</%1>").arg(block);
        if (!spacing.isEmpty())
            out += QStringLiteral("</textformat>");
        // "\r\n" is a single break. In "a\r\nb" end moves from 1 to 2 and the next start is 3;
        // otherwise an empty paragraph would appear between the two.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return out;
}

} // namespace

QString formattedFieldHtml(
    const QString& text, const std::vector<FieldFormat>& formats, const std::vector<std::uint16_t>& perChar)
{
    return fieldMarkup(text, formats, perChar, false);
}

QString linkedFieldHtml(
    const QString& text, const std::vector<FieldFormat>& formats, const std::vector<std::uint16_t>& perChar)
{
    return fieldMarkup(text, formats, perChar, true);
}

} // namespace flash

namespace flash {

namespace {

// Whole numbers lose their decimal point: 12.0 gives "12", while 0.5 stays "0.5". The 1e15 bound
// keeps the cast within long long, and infinities and NaN fail the test and take the general form.
QString numberText(double d)
{
    if (d == std::trunc(d) && std::abs(d) < 1e15)
        return QString::number(static_cast<long long>(d));
    return QString::number(d, 'g', 15);
}

// Going character by character means the & of an entity just written is not escaped again. Unlike
// toHtmlEscaped, this also replaces the apostrophe.
QString escapedText(QStringView text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\'')
            out += QStringLiteral("&apos;");
        else
            out += c;
    }
    return out;
}

// The <FONT> settings of a format, in the order the markup lists them.
struct FontAttrs {
    QString face;
    double size = 12;
    std::uint32_t color = 0;
    double letterSpacing = 0;
    bool kerning = false;
    // paragraphHtml finds an enclosing tag to return to by this comparison, so a setting added to
    // the struct must also be written by fontTag.
    bool operator==(const FontAttrs&) const = default;
};

// Unset settings become fixed defaults, so an unset size and a size of 12 compare equal and open
// no new tag.
FontAttrs fontAttrs(const FieldFormat& f)
{
    return {f.font.value_or(QString()), f.size.value_or(12), f.color.value_or(0), f.letterSpacing.value_or(0),
        f.kerning.value_or(false)};
}

// The attributes of `now` that differ from `was` (all of them when `was` is null).
QString fontTag(const FontAttrs& now, const FontAttrs* was)
{
    QString out = QStringLiteral("<FONT");
    if (!was || was->face != now.face)
        out += QStringLiteral(" FACE=\"%1\"").arg(now.face);
    if (!was || was->size != now.size)
        out += QStringLiteral(" SIZE=\"%1\"").arg(numberText(now.size));
    if (!was || was->color != now.color)
        out += QStringLiteral(" COLOR=\"#%1\"")
                   .arg(QString::number(now.color & 0xffffffu, 16).toUpper().rightJustified(6, u'0'));
    if (!was || was->letterSpacing != now.letterSpacing)
        out += QStringLiteral(" LETTERSPACING=\"%1\"").arg(numberText(now.letterSpacing));
    if (!was || was->kerning != now.kerning)
        out += QStringLiteral(" KERNING=\"%1\"").arg(now.kerning ? 1 : 0);
    return out + u'>';
}

// `at` takes a position in the whole text, while the loops count within this paragraph; offset
// joins the two. `ended` says that a line break follows the paragraph.
QString paragraphHtml(QStringView text, const std::function<FieldFormat(qsizetype)>& at, qsizetype offset,
    const FieldFormat& para, bool ended)
{
    QString spacing;
    for (const auto& [name, value] : {std::pair{"LEFTMARGIN", para.leftMargin},
             std::pair{"RIGHTMARGIN", para.rightMargin}, std::pair{"INDENT", para.indent},
             std::pair{"BLOCKINDENT", para.blockIndent}, std::pair{"LEADING", para.leading}})
        if (value && *value != 0)
            spacing += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), numberText(*value));
    if (para.tabStops && !para.tabStops->empty()) {
        QStringList stops;
        for (double d : *para.tabStops)
            stops << numberText(d);
        spacing += QStringLiteral(" TABSTOPS=\"%1\"").arg(stops.join(u','));
    }
    QString out;
    if (!spacing.isEmpty())
        out += QStringLiteral("<TEXTFORMAT") + spacing + u'>';
    const bool bullet = para.bullet.value_or(false);
    out += bullet ? QStringLiteral("<LI>")
                  : QStringLiteral("<P ALIGN=\"%1\">")
                        .arg(QString::fromLatin1(alignName(para.align.value_or(EditText::Align::Left))).toUpper());
    // Open <FONT> tags, each with the settings in force inside it.
    std::vector<FontAttrs> open{fontAttrs(para)};
    out += fontTag(open.back(), nullptr);
    // The break that ends the paragraph has a format too: one unlike the
    // last run's shows as an empty run of its own.
    const qsizetype runs = ended ? text.size() + 1 : text.size();
    for (qsizetype i = 0; i < runs;) {
        const FieldFormat f = at(offset + i);
        qsizetype j = i + 1;
        // The whole format is compared, so a change of url alone starts a new run even though the
        // FONT settings match.
        while (j < runs && at(offset + j) == f)
            ++j;
        const FontAttrs attrs = fontAttrs(f);
        // Back out to the tag whose settings the run has, else one more inside.
        std::size_t k = open.size();
        // The search goes from the innermost tag outwards, so as few tags as possible are closed.
        while (k > 0 && !(open[k - 1] == attrs))
            --k;
        // With an outer size of 12, a run of size 20 opens an inner tag, and a later run of 12
        // just closes it. A match leaves k at 1 or more, so the paragraph's first tag stays open
        // and open.back() is valid throughout the loop.
        if (k > 0) {
            for (; open.size() > k; open.pop_back())
                out += QStringLiteral("</FONT>");
        } else {
            out += fontTag(attrs, &open.back());
            open.push_back(attrs);
        }
        // j can be one past the text when the run takes in the break. The min leaves the break
        // out: for "ab" with a break, j is 3 but two characters are taken, and a run of the break
        // alone is empty.
        QString run = escapedText(text.mid(i, std::min(j, text.size()) - i));
        for (const auto& [on, tag] : {std::pair{f.underline.value_or(false), "U"},
                 std::pair{f.italic.value_or(false), "I"}, std::pair{f.bold.value_or(false), "B"}})
            if (on)
                run = QStringLiteral("<%1>").arg(QLatin1String(tag)) + run
                      + QStringLiteral("</%1>").arg(QLatin1String(tag));
        if (f.url && !f.url->isEmpty())
            run = QStringLiteral("<A HREF=\"%1\" TARGET=\"%2\">").arg(*f.url, f.target.value_or(QString())) + run
                  + QStringLiteral("</A>");
        out += run;
        i = j;
    }
    for (; !open.empty(); open.pop_back())
        out += QStringLiteral("</FONT>");
    out += bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
    if (!spacing.isEmpty())
        out += QStringLiteral("</TEXTFORMAT>");
    return out;
}

} // namespace

QString fieldHtmlText(const QString& text, const std::vector<FieldFormat>& formats,
    const std::vector<std::uint16_t>& perChar, const FieldFormat& base)
{
    // A character missing from perChar uses format 0, but an index past the end of formats gets
    // the base alone.
    const std::function<FieldFormat(qsizetype)> at = [&](qsizetype i) {
        const std::size_t k = static_cast<std::size_t>(i) < perChar.size() ? perChar[static_cast<std::size_t>(i)] : 0;
        return k < formats.size() ? mergedFormat(base, formats[k]) : base;
    };
    // No text has no paragraph at all; an empty paragraph ends in a break.
    QString out;
    if (text.isEmpty())
        return out;
    qsizetype start = 0;
    while (true) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        // A paragraph takes the settings of its first character, or of its end.
        const qsizetype first = start < text.size() ? start : text.isEmpty() ? 0 : text.size() - 1;
        out += paragraphHtml(QStringView(text).mid(start, end - start), at, start, at(first), end < text.size());
        // A break at the very end opens no further paragraph, so "a\n" gives one here where
        // fieldMarkup gives two.
        if (end >= text.size() || end + 1 >= text.size())
            break;
        start = end + 1;
    }
    return out;
}

} // namespace flash
