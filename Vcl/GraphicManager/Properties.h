#pragma once
// The style record of a graphic object (fill, pen, arrow heads, font) with
// the set of the properties the object uses, the operations that make a
// multiple selection editable (intersect, apply) and its stream form, the
// property block.

#include "Vcl/GraphicManager/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vcl {

// 0x00BBGGRR for a plain colour, 0x80000000 | index for a system colour.
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(index));
}
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);

enum TBrushStyle : std::uint8_t {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7
};
enum TPenStyle : std::uint8_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6
};
enum TArrowStyle : std::uint8_t { AS_NONE = 0, AS_START = 1, AS_END = 2, AS_BOTH = 3 };
enum TFontPitch : std::uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };
enum TFontStyleBit : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Heights and point sizes convert at a fixed 96 pixels per inch, so that a
// stream does not depend on the screen of the program that wrote it.
inline constexpr int FontPixelsPerInch = 96;

// The six streamed attributes of a font. Name is UTF-8.
struct TFont {
    std::uint8_t Charset = 1; // DEFAULT_CHARSET
    TColor Color = clWindowText;
    std::int32_t Height = -11; // negative: character height in pixels
    std::string Name = "Sans Serif";
    TFontPitch Pitch = fpDefault;
    std::uint8_t Style = 0; // TFontStyleBit set

    int Size() const;
    void SetSize(int points);
    bool operator==(const TFont&) const = default;
};

enum TPropertyName : int {
    PN_FILL_COLOR = 0,
    PN_FILL_STYLE = 1,
    PN_PEN_COLOR = 2,
    PN_PEN_WIDTH = 3,
    PN_PEN_STYLE = 4,
    PN_ARROW_STYLE = 5,
    PN_FONT = 6
};
inline constexpr int PN_COUNT = 7;

class TPropertyNames {
public:
    TPropertyNames() = default;
    explicit TPropertyNames(int bits) : m_bits(static_cast<std::uint8_t>(bits & 0x7F)) {}
    virtual ~TPropertyNames() = default;
    TPropertyNames(const TPropertyNames&) = default;
    TPropertyNames& operator=(const TPropertyNames&) = default;

    void Clear() { m_bits = 0; }
    // A name outside 0..6 throws std::out_of_range.
    bool Contains(TPropertyName name) const;
    TPropertyNames& operator<<(TPropertyName name);
    TPropertyNames& operator>>(TPropertyName name);
    int Bits() const { return m_bits; }
    bool Empty() const { return m_bits == 0; }
    bool operator==(const TPropertyNames& o) const { return m_bits == o.m_bits; }

    void LoadFromStream(TMemoryStream& stream);
    void SaveToStream(TMemoryStream& stream) const;

private:
    static std::uint8_t Bit(TPropertyName name);
    std::uint8_t m_bits = 0;
};

class TProperties {
public:
    TProperties() = default;
    TProperties(const TProperties& Prop);
    virtual ~TProperties() { Clear(); }

    TPropertyNames Names;
    TColor FillColor = clNone;
    TBrushStyle FillStyle = bsClear;
    TColor PenColor = clBlack;
    std::int32_t PenWidth = 1;
    TPenStyle PenStyle = psSolid;
    TArrowStyle ArrowStyle = AS_NONE;
    std::unique_ptr<TFont> Font;

    void Clear();
    bool IsValid() const;

    TProperties& operator=(const TProperties& B);
    TProperties& operator&=(const TProperties& B); // intersect
    TProperties& operator|=(const TProperties& B); // apply
    TProperties operator&(const TProperties& B) const;
    TProperties operator|(const TProperties& B) const;

    // The property block. Reading throws StreamReadError or FormatError and
    // leaves the record cleared or partly read.
    void LoadFromStream(TMemoryStream& stream);
    void SaveToStream(TMemoryStream& stream) const;
};

// The font block: the font as a component stream of its one-property streamer.
void WriteFontBlock(TMemoryStream& stream, const TFont& font);
TFont ReadFontBlock(TMemoryStream& stream);

// Identifier tables of the font block; nullptr / false when there is none.
const char* CharsetIdent(int charset);
bool CharsetFromIdent(const std::string& ident, int& charset);
const char* ColorIdent(TColor color);
bool ColorFromIdent(const std::string& ident, TColor& color);

} // namespace vcl
