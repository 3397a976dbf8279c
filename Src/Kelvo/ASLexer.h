#pragma once
// Colours ActionScript documents with the "ActionScript5" scheme. Every
// style uses the view font; the syntax colours go into the scheme's font
// table by position.

#include "Src/Kelvo/Settings.h"

#include <Qsci/qscilexercustom.h>

#include <QFont>
#include <array>

namespace kelvo {

// The scheme's font table: nine entries in this order of font identifiers.
inline constexpr std::array<int, 9> FONT_TABLE_IDS = {1, 2, 3, 4, 5, 6, 7, 9, 8};
// The colour each entry of the table has in the scheme itself.
std::array<ColorRef, 9> schemeFontTableColors();
// The table after the six syntax colours were written into it by position:
// comment 0 and 1, string 2 and 3, keyword 4, method 5, property 6, plain
// text 7 (the identifiers); position 8 keeps the scheme's colour.
std::array<ColorRef, 9> fontTableColors(const SyntaxColorList& colors);

class ASLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit ASLexer(QObject* parent = nullptr);

    const char* language() const override { return "ActionScript5"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;

    // Font and colours of every style; the editor is recoloured.
    void setScheme(const QFont& font, ColorRef fontColor, ColorRef background, const SyntaxColorList& colors);
    QColor styleColor(int style) const { return color(style); }
};

} // namespace kelvo
