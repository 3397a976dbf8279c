#pragma once
// A text field's markup for finding its links: as the renderer lays it out,
// each link's characters inside <a href="K">, K the index of their format.
// The address stays in the format, so that no character of it can upset
// the markup.

#include "Player/Display/FieldFormat.h"

namespace flash {

QString linkedFieldHtml(
    const QString& text, const std::vector<FieldFormat>& formats, const std::vector<std::uint16_t>& perChar);

} // namespace flash
