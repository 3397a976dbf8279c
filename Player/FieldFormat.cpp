// Script formats of a field's text, drawn through the field markup the
// renderer already lays out (faces, sizes, colours, bold, italic, underline,
// paragraph alignment).

#include "Player/FieldFormat.h"

namespace flash {

// Layers one format over another, and turns text with a format index per character into paragraph
// markup. Merging goes setting by setting: what `over` leaves unset keeps the value from `under`,
// while a bold set to false still overrides. For markup, the text is cut at line breaks into
// paragraphs, and each paragraph into runs of one format index, which are escaped and wrapped in
// their own tags.
FieldFormat mergedFormat(const FieldFormat& under, const FieldFormat& over)
{
    FieldFormat f = under;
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
    // A setting missing from these lists would silently keep the value from `under`.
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
    case EditText::Align::Right:
        return "right";
    case EditText::Align::Center:
        return "center";
    case EditText::Align::Justify:
        return "justify";
    case EditText::Align::Left:
        break;
    }
    return "left";
}

QString runMarkup(const FieldFormat& f, const QString& text)
{
    QString open, close;
    QString attrs;
    if (f.font)
        attrs += QStringLiteral(" face=\"%1\"").arg(f.font->toHtmlEscaped());
    if (f.size)
        attrs += QStringLiteral(" size=\"%1\"").arg(static_cast<int>(*f.size));
    // The mask keeps the low 24 bits, and zero padding keeps six digits: 0xff becomes 0000ff.
    if (f.color)
        attrs += QStringLiteral(" color=\"#%1\"").arg(*f.color & 0xffffffu, 6, 16, QLatin1Char('0'));
    if (!attrs.isEmpty()) {
        open += QStringLiteral("<font") + attrs + u'>';
        close.prepend(QStringLiteral("</font>"));
    }
    for (const auto& [on, tag] : {std::pair{f.bold.value_or(false), "b"}, std::pair{f.italic.value_or(false), "i"},
             std::pair{f.underline.value_or(false), "u"}}) {
        if (!on)
            continue;
        open += QStringLiteral("<%1>").arg(QLatin1String(tag));
        // Closing tags are prepended so they nest in reverse: font, b, i opened are closed as i,
        // b, font.
        close.prepend(QStringLiteral("</%1>").arg(QLatin1String(tag)));
    }
    return open + text.toHtmlEscaped() + close;
}

} // namespace

QString formattedFieldHtml(const QString& text, const std::vector<FieldFormat>& formats,
                           const std::vector<std::uint16_t>& perChar)
{
    static const FieldFormat none;
    // A character past the end of `perChar`, or with an index outside `formats`, takes format 0.
    auto formatAt = [&](qsizetype i) -> std::size_t {
        const std::size_t k = static_cast<std::size_t>(i) < perChar.size() ? perChar[static_cast<std::size_t>(i)] : 0;
        return k < formats.size() ? k : 0;
    };
    // Index 0 is itself out of range when `formats` is empty, hence the fallback to `none`.
    auto format = [&](std::size_t k) -> const FieldFormat& { return k < formats.size() ? formats[k] : none; };
    QString out;
    qsizetype start = 0;
    // With <=, empty text still gives one empty paragraph, and "a\r" gives two, the last one
    // empty.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        // The first character decides the whole paragraph's alignment; in an empty paragraph that
        // is the line break itself.
        const FieldFormat& first = format(formatAt(start));
        out += first.align ? QStringLiteral("<p align=\"%1\">").arg(QLatin1String(alignName(*first.align)))
                           : QStringLiteral("<p>");
        for (qsizetype i = start; i < end;) {
            const std::size_t k = formatAt(i);
            qsizetype j = i + 1;
            while (j < end && formatAt(j) == k)
                ++j;
            out += runMarkup(format(k), text.mid(i, j - i));
            i = j;
        }
        out += QStringLiteral("</p>");
        // A "\r\n" pair counts as one break: in "a\r\nb", end moves from 1 to 2 and the next
        // paragraph starts at 3.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return out;
}

} // namespace flash
