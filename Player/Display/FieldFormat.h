#pragma once
// Formats a script gave parts of a text field's text (TextFormat through
// setTextFormat / setNewTextFormat). Every field is optional: an unset one
// keeps what the field's definition says.

#include "Player/Model/Movie.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace flash {

struct FieldFormat {
    std::optional<QString> font;
    std::optional<double> size;         // pixels
    std::optional<std::uint32_t> color; // 0xRRGGBB
    std::optional<bool> bold, italic, underline;
    std::optional<EditText::Align> align;
    // Paragraph and spacing settings, pixels; kept for scripts to read back.
    std::optional<double> leftMargin, rightMargin, indent, leading, blockIndent, letterSpacing;
    std::optional<bool> kerning, bullet;
    std::optional<QString> url, target;
    std::optional<std::vector<double>> tabStops;
    bool operator==(const FieldFormat&) const = default;
};

// `over`'s set fields on top of `under`.
FieldFormat mergedFormat(const FieldFormat& under, const FieldFormat& over);

// The field's text as the markup the renderer lays out, one format per
// character (`perChar` indexes `formats`; missing ones take formats[0]).
QString formattedFieldHtml(
    const QString& text, const std::vector<FieldFormat>& formats, const std::vector<std::uint16_t>& perChar);

// The field's text as scripts read htmlText: a paragraph per line, each in
// <TEXTFORMAT> (when its spacing is not all 0), <P ALIGN> or <LI>, and
// <FONT> with every character setting, runs that differ nested inside.
// Characters take `base` under their own format.
QString fieldHtmlText(const QString& text, const std::vector<FieldFormat>& formats,
    const std::vector<std::uint16_t>& perChar, const FieldFormat& base);

} // namespace flash
