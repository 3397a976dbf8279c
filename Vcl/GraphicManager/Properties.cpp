/*
 * Implements a style record whose values count only where its name set includes them, together
 * with the binary form in which it is stored. Copying is built on merging, the value-returning
 * operators are built on the in-place ones, and the in-place ones assert IsValid before and after
 * their work. Saving writes the name mask first and then the named values in bit order; loading
 * depends on that same order, checks enum bytes and reconciles the fill pair. A font goes last, as
 * a nested component stream in which charsets and colours are written by identifier where the
 * tables have one and as plain integers otherwise.
 */
#include "Vcl/GraphicManager/Properties.h"

#include "Vcl/GraphicManager/ComponentStream.h"
#include "Platform/Core/Assert.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace vcl {

namespace CS = ComponentStream;

// ---- TFont ----

int TFont::Size() const
{
    // Round half away from zero, as the integer arithmetic of the platform did.
    const double points = -static_cast<double>(Height) * 72.0 / FontPixelsPerInch;
    // The default Height of -11 gives 8.25 and so 8 points. A positive Height comes out as a
    // negative size.
    return static_cast<int>(std::lround(points));
}

// Stores the size as a negative pixel height: 8 points give 10.67, rounded to 11 and stored as
// -11. Rounding to a pixel shifts the size by at most 0.375 point, so Size() returns the same
// whole number that was set.
void TFont::SetSize(int points)
{
    Height = -static_cast<std::int32_t>(std::lround(static_cast<double>(points) * FontPixelsPerInch / 72.0));
}

// ---- TPropertyNames ----

std::uint8_t TPropertyNames::Bit(TPropertyName name)
{
    // The range is checked before the shift, because a negative or too large shift count is
    // undefined behaviour.
    if (name < 0 || name >= PN_COUNT)
        throw std::out_of_range("TPropertyNames: property name out of range");
    // The enum value is the bit number, so PN_PEN_STYLE (4) becomes 16.
    return static_cast<std::uint8_t>(1u << name);
}

bool TPropertyNames::Contains(TPropertyName name) const
{
    return (m_bits & Bit(name)) != 0;
}

TPropertyNames& TPropertyNames::operator<<(TPropertyName name)
{
    m_bits = static_cast<std::uint8_t>(m_bits | Bit(name));
    return *this;
}

// Takes a name out of the set; a name that is not in it leaves the set as it was.
TPropertyNames& TPropertyNames::operator>>(TPropertyName name)
{
    m_bits = static_cast<std::uint8_t>(m_bits & ~Bit(name));
    return *this;
}

void TPropertyNames::LoadFromStream(TMemoryStream& stream)
{
    // Bits above 6 carry nothing and are dropped.
    m_bits = static_cast<std::uint8_t>(stream.ReadU32() & 0x7F);
}

void TPropertyNames::SaveToStream(TMemoryStream& stream) const
{
    // The mask fits in one byte but is written as 32 bits, the width LoadFromStream reads.
    stream.WriteU32(m_bits);
}

// ---- TProperties ----

TProperties::TProperties(const TProperties& Prop)
{
    *this = Prop;
}

// Sets the same defaults as the member initializers in the class; operator&= falls back to these
// values too, so a change to one must be made in all three places.
void TProperties::Clear()
{
    Names.Clear();
    FillColor = clNone;
    FillStyle = bsClear;
    PenColor = clBlack;
    PenWidth = 1;
    PenStyle = psSolid;
    ArrowStyle = AS_NONE;
    Font.reset();
}

// Two rules are checked. When both fill names are present, bsClear and clNone must occur together
// or not at all, so bsSolid with clNone is invalid; with only one of the names present the pair is
// not compared. A TFont must exist exactly when PN_FONT is named.
bool TProperties::IsValid() const
{
    if (Names.Contains(PN_FILL_COLOR) && Names.Contains(PN_FILL_STYLE)
        && (FillStyle == bsClear) != (FillColor == clNone))
        return false;
    return (Font != nullptr) == Names.Contains(PN_FONT);
}

// Clears the record and merges B into it, so only the properties B names are copied; a value B
// holds without naming it arrives as the default.
TProperties& TProperties::operator=(const TProperties& B)
{
    // Without this test, self-assignment would clear the source before it is read.
    if (this == &B)
        return *this;
    Clear();
    return *this |= B;
}

// Adds B's properties to this record. Where both name a property, B's value wins; what B does not
// name stays unchanged.
TProperties& TProperties::operator|=(const TProperties& B)
{
    if (this == &B)
        return *this;
    MZR_ASSERT(IsValid());
    // B's validity is what allows *B.Font to be dereferenced below: a named font implies a
    // non-null pointer.
    MZR_ASSERT(B.IsValid());
    Names = TPropertyNames(Names.Bits() | B.Names.Bits());
    if (B.Names.Contains(PN_FILL_COLOR))
        FillColor = B.FillColor;
    if (B.Names.Contains(PN_FILL_STYLE))
        FillStyle = B.FillStyle;
    if (B.Names.Contains(PN_PEN_COLOR))
        PenColor = B.PenColor;
    if (B.Names.Contains(PN_PEN_WIDTH))
        PenWidth = B.PenWidth;
    if (B.Names.Contains(PN_PEN_STYLE))
        PenStyle = B.PenStyle;
    if (B.Names.Contains(PN_ARROW_STYLE))
        ArrowStyle = B.ArrowStyle;
    if (B.Names.Contains(PN_FONT)) {
        // The font is copied by value into a TFont of this record's own, so later edits to one
        // record do not reach the other.
        if (!Font)
            Font = std::make_unique<TFont>();
        *Font = *B.Font;
    }
    MZR_ASSERT(IsValid());
    return *this;
}

// Intersects the names, not the values: a property both records use takes B's value even where the
// two differ. Names 0x09 (fill colour, pen width) and 0x48 (pen width, font) leave 0x08, the pen
// width alone, and the other fields return to their defaults.
TProperties& TProperties::operator&=(const TProperties& B)
{
    if (this == &B)
        return *this;
    MZR_ASSERT(IsValid());
    MZR_ASSERT(B.IsValid());
    // Names must be reduced first, since each line below tests the resulting set.
    Names = TPropertyNames(Names.Bits() & B.Names.Bits());
    FillColor = Names.Contains(PN_FILL_COLOR) ? B.FillColor : clNone;
    FillStyle = Names.Contains(PN_FILL_STYLE) ? B.FillStyle : bsClear;
    PenColor = Names.Contains(PN_PEN_COLOR) ? B.PenColor : clBlack;
    PenWidth = Names.Contains(PN_PEN_WIDTH) ? B.PenWidth : 1;
    PenStyle = Names.Contains(PN_PEN_STYLE) ? B.PenStyle : psSolid;
    ArrowStyle = Names.Contains(PN_ARROW_STYLE) ? B.ArrowStyle : AS_NONE;
    if (Names.Contains(PN_FONT)) {
        if (!Font)
            Font = std::make_unique<TFont>();
        *Font = *B.Font;
    } else {
        // Dropping the name means dropping the object too, or IsValid would fail.
        Font.reset();
    }
    MZR_ASSERT(IsValid());
    return *this;
}

// Values come from the right operand, so swapping the operands keeps the names but can change the
// values.
TProperties TProperties::operator&(const TProperties& B) const
{
    TProperties r(*this);
    r &= B;
    return r;
}

TProperties TProperties::operator|(const TProperties& B) const
{
    TProperties r(*this);
    r |= B;
    return r;
}

// The mask goes first because it alone tells the reader which fields follow. With pen width and
// pen style named, the mask is 0x18, followed by a 32-bit width and a one-byte style. A change of
// order here needs the same change in LoadFromStream.
void TProperties::SaveToStream(TMemoryStream& stream) const
{
    MZR_ASSERT(IsValid());
    Names.SaveToStream(stream);
    if (Names.Contains(PN_FILL_COLOR))
        stream.WriteS32(FillColor);
    if (Names.Contains(PN_FILL_STYLE))
        stream.WriteU8(FillStyle);
    if (Names.Contains(PN_PEN_COLOR))
        stream.WriteS32(PenColor);
    if (Names.Contains(PN_PEN_WIDTH))
        stream.WriteS32(PenWidth);
    if (Names.Contains(PN_PEN_STYLE))
        stream.WriteU8(PenStyle);
    if (Names.Contains(PN_ARROW_STYLE))
        stream.WriteU8(ArrowStyle);
    if (Names.Contains(PN_FONT)) {
        MZR_ASSERT(Font != nullptr);
        WriteFontBlock(stream, *Font);
    }
}

void TProperties::LoadFromStream(TMemoryStream& stream)
{
    Clear();
    // The mask is held in a local until every field has been read. If a read throws midway, Names
    // is still empty and Font still null, although some plain fields may already hold values from
    // the stream.
    TPropertyNames names;
    names.LoadFromStream(stream);
    if (names.Contains(PN_FILL_COLOR))
        FillColor = stream.ReadS32();
    if (names.Contains(PN_FILL_STYLE)) {
        const std::uint8_t v = stream.ReadU8();
        // The raw byte is checked against the last enumerator before the cast, so the field never
        // holds a value outside the enum. The pen and arrow styles below are treated the same way.
        if (v > bsDiagCross)
            throw FormatError("Invalid fill style in property block");
        FillStyle = static_cast<TBrushStyle>(v);
    }
    if (names.Contains(PN_PEN_COLOR))
        PenColor = stream.ReadS32();
    if (names.Contains(PN_PEN_WIDTH))
        PenWidth = stream.ReadS32();
    if (names.Contains(PN_PEN_STYLE)) {
        const std::uint8_t v = stream.ReadU8();
        if (v > psInsideFrame)
            throw FormatError("Invalid pen style in property block");
        PenStyle = static_cast<TPenStyle>(v);
    }
    if (names.Contains(PN_ARROW_STYLE)) {
        const std::uint8_t v = stream.ReadU8();
        if (v > AS_BOTH)
            throw FormatError("Invalid arrow style in property block");
        ArrowStyle = static_cast<TArrowStyle>(v);
    }
    if (names.Contains(PN_FONT))
        Font = std::make_unique<TFont>(ReadFontBlock(stream));
    Names = names;
    // A file's fill pair that contradicts itself means "no fill"; it is
    // mended here instead of failing an assertion on the user's data.
    if (Names.Contains(PN_FILL_COLOR) && Names.Contains(PN_FILL_STYLE)) {
        // Whichever half says "no fill" wins: clNone with bsSolid becomes bsClear, and clRed with
        // bsClear becomes clNone. The record then satisfies IsValid, which the operators and
        // SaveToStream assert.
        if (FillColor == clNone)
            FillStyle = bsClear;
        else if (FillStyle == bsClear)
            FillColor = clNone;
    }
}

// ---- Font block ----

namespace {

// The value is 64 bits wide so that one entry type serves both charsets and signed 32-bit colours.
struct IdentEntry {
    std::int64_t value;
    const char* ident;
};

constexpr IdentEntry CharsetTable[] = {
    {0, "ANSI_CHARSET"},
    {1, "DEFAULT_CHARSET"},
    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"},
    {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},
    {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},
    {162, "TURKISH_CHARSET"},
    {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"},
    {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},
    {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// The cast to a signed 32-bit value matters: Sys(5) is 0x80000005, which becomes -2147483643 and
// keeps that value when widened. A TColor widens the same way, so the two compare equal in Lookup;
// left unsigned, they would not.
constexpr std::int64_t Sys(int index)
{
    return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(index));
}

// Plain colours are 0x00BBGGRR, which is why 0x0000FF is clRed. Values and identifiers are each
// unique, so a colour written by name reads back as the same number. A system index without a row,
// such as 25, is written as an integer.
constexpr IdentEntry ColorTable[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys(10), "clActiveBorder"},
    {Sys(2), "clActiveCaption"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(1), "clBackground"},
    {Sys(15), "clBtnFace"},
    {Sys(20), "clBtnHighlight"},
    {Sys(16), "clBtnShadow"},
    {Sys(18), "clBtnText"},
    {Sys(9), "clCaptionText"},
    {0x20000000, "clDefault"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(17), "clGrayText"},
    {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"},
    {Sys(26), "clHotLight"},
    {Sys(11), "clInactiveBorder"},
    {Sys(3), "clInactiveCaption"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(24), "clInfoBk"},
    {Sys(23), "clInfoText"},
    {Sys(4), "clMenu"},
    {Sys(30), "clMenuBar"},
    {Sys(29), "clMenuHighlight"},
    {Sys(7), "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {Sys(0), "clScrollBar"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},
    {Sys(8), "clWindowText"},
};

template <std::size_t N> const char* Lookup(const IdentEntry (&table)[N], std::int64_t value)
{
    for (const auto& e : table)
        if (e.value == value)
            return e.ident;
    return nullptr;
}

// The match is exact and case-sensitive, and value is left untouched when nothing matches.
template <std::size_t N> bool ReverseLookup(const IdentEntry (&table)[N], const std::string& ident, std::int64_t& value)
{
    for (const auto& e : table)
        if (ident == e.ident) {
            value = e.value;
            return true;
        }
    return false;
}

constexpr const char* StreamerClass = "TDataStreamer_TFont";
// The position is the bit number in TFont::Style: fsUnderline at index 2 stands for the value 4.
// Both the writer and the reader rely on this order.
constexpr const char* StyleNames[4] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Accepts a number in any of the three integer widths, or an identifier resolved through the given
// function. An unknown identifier or another kind of value throws, and range checks are left to
// the caller.
std::int64_t IntegerOrIdent(const CS::Value& v, bool (*fromIdent)(const std::string&, std::int64_t&))
{
    switch (v.type) {
    case CS::vaInt8:
    case CS::vaInt16:
    case CS::vaInt32: return v.integer;
    case CS::vaIdent: {
        std::int64_t value = 0;
        if (!fromIdent(v.text, value))
            throw FormatError("Unknown identifier in font block: " + v.text);
        return value;
    }
    default: throw FormatError("Invalid value kind in font block");
    }
}

// Binds the table to a plain function, since IntegerOrIdent takes a function pointer and
// ReverseLookup is a template that needs the table passed in.
bool CharsetIdentValue(const std::string& ident, std::int64_t& value)
{
    return ReverseLookup(CharsetTable, ident, value);
}

bool ColorIdentValue(const std::string& ident, std::int64_t& value)
{
    return ReverseLookup(ColorTable, ident, value);
}

// Longest prefix of at most `limit` bytes that ends on a whole UTF-8 character.
std::string CutUtf8(std::string s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    std::size_t n = limit;
    // s[n] is the first byte to be dropped. If it is a continuation byte, the cut falls inside a
    // character, so n moves back to that character's lead byte and the whole character goes. With
    // 254 ASCII bytes, a two-byte character and a limit of 255, the result has 254 bytes.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

} // namespace

const char* CharsetIdent(int charset)
{
    return Lookup(CharsetTable, charset);
}

bool CharsetFromIdent(const std::string& ident, int& charset)
{
    std::int64_t v = 0;
    if (!ReverseLookup(CharsetTable, ident, v))
        return false;
    // The caller's charset is assigned only after a match, so a failed lookup leaves it unchanged.
    charset = static_cast<int>(v);
    return true;
}

const char* ColorIdent(TColor color)
{
    return Lookup(ColorTable, color);
}

bool ColorFromIdent(const std::string& ident, TColor& color)
{
    std::int64_t v = 0;
    if (!ReverseLookup(ColorTable, ident, v))
        return false;
    color = static_cast<TColor>(v);
    return true;
}

// Writes the signature, the class and component names, then name and value pairs, and finally the
// two end marks. The property names must stay those ReadFontBlock knows, because it rejects any
// other.
void WriteFontBlock(TMemoryStream& stream, const TFont& font)
{
    stream.WriteBytes(CS::Signature, 4);
    stream.WriteShortString(StreamerClass);
    stream.WriteShortString("");

    stream.WriteShortString("Data.Charset");
    if (const char* id = CharsetIdent(font.Charset))
        CS::WriteIdent(stream, id);
    else
        CS::WriteInteger(stream, font.Charset);

    stream.WriteShortString("Data.Color");
    if (const char* id = ColorIdent(font.Color))
        CS::WriteIdent(stream, id);
    else
        CS::WriteInteger(stream, font.Color);

    stream.WriteShortString("Data.Height");
    CS::WriteInteger(stream, font.Height);

    if (!font.Name.empty()) {
        stream.WriteShortString("Data.Name");
        CS::WriteString(stream, font.Name);
    }
    // The default pitch can be left out because ReadFontBlock starts from a TFont, whose pitch is
    // already fpDefault.
    if (font.Pitch != fpDefault) {
        stream.WriteShortString("Data.Pitch");
        CS::WriteIdent(stream, font.Pitch == fpFixed ? "fpFixed" : "fpVariable");
    }
    stream.WriteShortString("Data.Style");
    std::vector<std::string> members;
    // Collects the names of the set bits: a Style of 5 gives fsBold and fsUnderline. A Style of 0
    // still writes the property, with an empty set.
    for (int i = 0; i < 4; ++i)
        if (font.Style & (1u << i))
            members.emplace_back(StyleNames[i]);
    CS::WriteSet(stream, members);

    // The reader takes this zero as a property name of length 0, which ends its loop.
    stream.WriteU8(0); // end of properties
    stream.WriteU8(0); // end of children
}

// Starts from a default TFont and overwrites what the stream supplies, so properties may come in
// any order, a missing one keeps its default and a repeated one takes the last value.
TFont ReadFontBlock(TMemoryStream& stream)
{
    const std::string signature = stream.ReadString(4);
    if (signature != std::string(CS::Signature, 4))
        throw FormatError("Invalid font block signature");
    stream.ReadShortString(); // class name, not checked
    stream.ReadShortString(); // component name
    TFont font;
    for (;;) {
        const std::string path = stream.ReadShortString();
        if (path.empty())
            break;
        const CS::Value v = CS::ReadValue(stream);
        if (path == "Data.Charset") {
            const std::int64_t c = IntegerOrIdent(v, CharsetIdentValue);
            // Checked before narrowing to a byte, where 256 would otherwise turn into 0.
            if (c < 0 || c > 255)
                throw FormatError("Invalid font charset");
            font.Charset = static_cast<std::uint8_t>(c);
        } else if (path == "Data.Color") {
            font.Color = static_cast<TColor>(IntegerOrIdent(v, ColorIdentValue));
        } else if (path == "Data.Height") {
            if (v.type != CS::vaInt8 && v.type != CS::vaInt16 && v.type != CS::vaInt32)
                throw FormatError("Invalid font height");
            font.Height = static_cast<std::int32_t>(v.integer);
        } else if (path == "Data.Name") {
            if (v.type != CS::vaString && v.type != CS::vaLString && v.type != CS::vaUTF8String
                && v.type != CS::vaWString)
                throw FormatError("Invalid font name");
            // An overlong name is shortened rather than refused, and never in the middle of a
            // character.
            font.Name = CutUtf8(v.text, 255);
        } else if (path == "Data.Pitch") {
            if (v.type != CS::vaIdent)
                throw FormatError("Invalid font pitch");
            if (v.text == "fpDefault")
                font.Pitch = fpDefault;
            else if (v.text == "fpVariable")
                font.Pitch = fpVariable;
            else if (v.text == "fpFixed")
                font.Pitch = fpFixed;
            else
                throw FormatError("Unknown font pitch: " + v.text);
        } else if (path == "Data.Style") {
            if (v.type != CS::vaSet)
                throw FormatError("Invalid font style");
            // The set replaces the style instead of adding to it, so a repeated property does not
            // gather bits from the earlier one.
            font.Style = 0;
            for (const auto& m : v.members) {
                int bit = -1;
                for (int i = 0; i < 4; ++i)
                    if (m == StyleNames[i])
                        bit = i;
                if (bit < 0)
                    throw FormatError("Unknown font style: " + m);
                font.Style = static_cast<std::uint8_t>(font.Style | (1u << bit));
            }
        } else {
            throw FormatError("Unknown property in font block: " + path);
        }
    }
    // Only an empty child list is accepted. Consuming its end mark also leaves the stream just
    // past the block, ready for whatever follows.
    if (stream.ReadU8() != 0)
        throw FormatError("Font block has child components");
    return font;
}

} // namespace vcl
