// The property block, font block and object records byte for byte, their
// readers' refusal of damaged data, and the picture data round trip.

#include "Tests/Vcl/GraphicManager/TestHost.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <map>

using namespace gmtest;

namespace {

// Pins the binary stream format by comparing written bytes with fixed hex blocks, reading those
// blocks back and saving them again. The same golden records are then cut short or patched to show
// that the readers answer damage with an exception. Tests pick some records by position, so the
// order in MakeGolden is part of the contract between them. Picture records are assembled from a
// fixed head and a component stream, so that data which cannot be displayed is covered too. The
// text font below is the base that the font tests vary and that the golden text record embeds.
const std::string TextFontHex = "54 50 46 30 13 54 44 61 74 61 53 74 72 65 61 6d 65 72 5f 54 46 6f 6e 74 00"
                                "0c 44 61 74 61 2e 43 68 61 72 73 65 74 07 0c 41 4e 53 49 5f 43 48 41 52 53 45 54"
                                "0a 44 61 74 61 2e 43 6f 6c 6f 72 07 0c 63 6c 57 69 6e 64 6f 77 54 65 78 74"
                                "0b 44 61 74 61 2e 48 65 69 67 68 74 02 f4"
                                "09 44 61 74 61 2e 4e 61 6d 65 06 0f 54 69 6d 65 73 20 4e 65 77 20 52 6f 6d 61 6e"
                                "0a 44 61 74 61 2e 53 74 79 6c 65 0b 00"
                                "00 00";

// Writes into a fresh stream, so the result holds the font block and nothing before it.
std::vector<std::uint8_t> FontBlock(const TFont& f)
{
    TMemoryStream s;
    WriteFontBlock(s, f);
    return s.Bytes();
}

// The bytes of a font block between "Data.Height"'s value and the end,
// for fonts that differ from the text font in one attribute.
std::string After(const std::vector<std::uint8_t>& bytes, const std::string& path)
{
    const std::string s(bytes.begin(), bytes.end());
    // The first match counts, and the result runs on through later entries to the end of the
    // block, so callers compare just the leading bytes. A path that does not occur gives an empty
    // string, which is how an omitted entry is detected.
    const auto at = s.find(path);
    return at == std::string::npos ? std::string() : s.substr(at + path.size());
}

// Reads one object and insists that the record was used up to its last byte. The check is an
// EXPECT because gtest's fatal ASSERT macros need a function returning void. The returned pointer
// takes over the creation reference.
ObjPtr<TGraphicObject> Read(IGraphicHost& host, const std::vector<std::uint8_t>& bytes)
{
    TMemoryStream s(bytes);
    ObjPtr<TGraphicObject> o(TGraphicObject::CreateFromStream(s, &host));
    EXPECT_EQ(s.Remaining(), 0u);
    return o;
}

// A vector of pairs keeps the insertion order, which a map sorted by name would lose: 0 is the
// rectangle, 1 the arrow, 2 the marker and 3 the text.
struct GoldenRecords {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> records;
};

// Builds a new set on each call, so a test may take and alter records without touching another
// test's data.
GoldenRecords MakeGolden()
{
    GoldenRecords g;
    g.records.push_back(
        {"rectangle", Hex("02 00 00 00 90 01 00 00 2c 01 00 00 0a 00 00 00 14 00 00 00 6e 00 00 00 46 00 00 00"
                          "1f 00 00 00 ff 00 00 00 00 00 00 00 00 01 00 00 00 00")});
    g.records.push_back(
        {"arrow", Hex("01 00 00 00 90 01 00 00 2c 01 00 00 64 00 00 00 64 00 00 00 c8 00 00 00 64 00 00 00"
                      "3c 00 00 00 00 00 00 00 01 00 00 00 00 02")});
    g.records.push_back(
        {"marker", Hex("06 00 00 00 90 01 00 00 2c 01 00 00 0a 00 00 00 14 00 00 00 28 00 00 00 32 00 00 00"
                       "0c 00 00 00 00 ff 00 00 14 00 00 00 02 00 00 00 0a 00 00 00 14 00 00 00 28 00 00 00"
                       "32 00 00 00")});
    // The record ends with a four-byte length of 2 and the two bytes of "Hi", six bytes that the
    // damage test cuts off and replaces.
    g.records.push_back(
        {"text", Concat({Hex("08 00 00 00 90 01 00 00 2c 01 00 00 0a 00 00 00 14 00 00 00 6e 00 00 00 46 00 00 00"
                             "5f 00 00 00 ff ff ff 1f 01 ff ff ff 1f 01 00 00 00 05"),
                     Hex(TextFontHex), Hex("02 00 00 00 48 69")})});
    return g;
}

} // namespace

TEST(PropertyBlock, GoldenBytes)
{
    // With no property named, the block is just its four-byte set of names, all zero.
    TProperties def;
    TMemoryStream a;
    def.SaveToStream(a);
    EXPECT_EQ(a.Bytes(), Hex("00 00 00 00"));

    // The two named properties set bits 2 and 3, giving 0C, and only their values follow: clRed as
    // FF 00 00 00, low byte first, then the width 3. Properties without a name take no space.
    TProperties pen;
    pen.Names << PN_PEN_COLOR << PN_PEN_WIDTH;
    pen.PenColor = clRed;
    pen.PenWidth = 3;
    TMemoryStream b;
    pen.SaveToStream(b);
    EXPECT_EQ(b.Bytes(), Hex("0C 00 00 00 FF 00 00 00 03 00 00 00"));

    // Bits above 6 carry nothing.
    TMemoryStream c(Hex("81 FF FF FF 00 00 FF 00"));
    TProperties read;
    read.LoadFromStream(c);
    // The mask reads as FFFFFF81. Dropping the bits above 6 leaves 1, so a single value, the fill
    // colour, follows. If bit 7 or higher were taken as a property, the reader would ask for bytes
    // that are not there.
    EXPECT_EQ(read.Names.Bits(), 1);
    EXPECT_EQ(read.FillColor, 0x00FF0000);
    EXPECT_EQ(c.Remaining(), 0u);
}

TEST(FontBlock, GoldenBytesAndReadBack)
{
    TFont text;
    text.Charset = 0;
    text.Color = clWindowText;
    text.SetSize(9);
    text.Name = "Times New Roman";
    // Nine points at 96 dots per inch are 9 * 96 / 72 = 12 pixels; the minus sign marks a
    // character height, as usual for Windows fonts.
    EXPECT_EQ(text.Height, -12);
    const auto bytes = FontBlock(text);
    EXPECT_EQ(bytes, Hex(TextFontHex));
    TMemoryStream s(bytes);
    EXPECT_EQ(ReadFontBlock(s), text);

    // The expected bytes begin right after the property path, so they cover the byte for the kind
    // of value as well as the value.
    struct Case {
        const char* what;
        TFont font;
        std::string path;
        std::string expectedAfterPath; // hex
    };
    // Every variant copies the base font and changes one attribute, so a mismatch points at the
    // encoding of that attribute.
    TFont color = text;
    color.Color = 0x00123456;
    TFont charset = text;
    // 163 does not fit a signed byte, so it is expected in the 16-bit form, a3 00.
    charset.Charset = 163;
    TFont style = text;
    style.Style = fsBold | fsItalic;
    TFont pitch = text;
    pitch.Pitch = fpFixed;
    TFont utf8 = text;
    // The shorter encoding is expected: this name takes 5 bytes in UTF-8 and 8 in UTF-16, so UTF-8
    // is used.
    utf8.Name = "Caf\xC3\xA9";
    TFont utf16 = text;
    // Both encodings need 4 bytes here, and the tie goes to UTF-16. The length stored for that
    // form counts the 2 characters, not the bytes.
    utf16.Name = "\xC3\xA9\xC3\xA9";
    TFont big = text;
    // Integers take the smallest form that holds them: -12 fits one byte, -200 needs two (38 ff)
    // and -70000 needs four (90 ee fe ff).
    big.Height = -200;
    TFont huge = text;
    huge.Height = -70000;
    const Case cases[] = {
        {"colour without identifier", color, "Data.Color", "04 56 34 12 00"},
        {"charset without identifier", charset, "Data.Charset", "03 a3 00"},
        {"style set", style, "Data.Style", "0b 06 66 73 42 6f 6c 64 08 66 73 49 74 61 6c 69 63 00 00 00"},
        {"fixed pitch", pitch, "Data.Pitch", "07 07 66 70 46 69 78 65 64"},
        {"UTF-8 name", utf8, "Data.Name", "14 05 00 00 00 43 61 66 C3 A9"},
        {"UTF-16 name", utf16, "Data.Name", "12 02 00 00 00 E9 00 E9 00"},
        {"16-bit height", big, "Data.Height", "03 38 ff"},
        {"32-bit height", huge, "Data.Height", "04 90 ee fe ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto block = FontBlock(c.font);
        const auto expected = Hex(c.expectedAfterPath);
        const std::string after = After(block, c.path);
        // Guards the iterator arithmetic below; a missing or short entry would otherwise run past
        // the end of the string.
        ASSERT_GE(after.size(), expected.size());
        EXPECT_EQ(
            std::vector<std::uint8_t>(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
        TMemoryStream r(block);
        EXPECT_EQ(ReadFontBlock(r), c.font);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    // A default pitch has no entry at all.
    EXPECT_TRUE(After(bytes, "Data.Pitch").empty());
}

TEST(FontBlock, ReaderAcceptsOtherFormsAndRefusesForeignOnes)
{
    // An 8-bit name in the long form and in the Western code page.
    auto block = Hex("54 50 46 30 00 00 09 44 61 74 61 2e 4e 61 6d 65 0c 03 00 00 00 41 e9 80 00 00");
    TMemoryStream s(block);
    // The byte 80 is the telling one: in Windows-1252 it is the euro sign, E2 82 AC in UTF-8,
    // while Latin-1 would make it a control character. E9 becomes C3 A9.
    EXPECT_EQ(ReadFontBlock(s).Name, "A\xC3\xA9\xE2\x82\xAC");

    const std::vector<std::uint8_t> bad[] = {
        Hex("54 50 46 31 00 00 00 00"),                                                 // signature
        Hex("54 50 46 30 00 00 09 44 61 74 61 2e 53 69 7a 65 02 09 00 00"),             // unknown property
        Hex("54 50 46 30 00 00 0c 44 61 74 61 2e 43 68 61 72 73 65 74 07 01 58 00 00"), // unknown identifier
        Hex("54 50 46 30 00 00 0b 44 61 74 61 2e 48 65 69 67 68 74 06 01 41 00 00"),    // wrong kind
        Hex("54 50 46 30 00 00 09 44 61 74 61 2e 4e 61 6d 65 0c ff ff ff 7f 41 00 00"), // length past the end
    };
    // The check is on the exception type: a huge length must surface as EStreamError, not as a
    // failed allocation.
    for (const auto& b : bad) {
        TMemoryStream r(b);
        EXPECT_THROW(ReadFontBlock(r), EStreamError);
    }
}

TEST(ObjectRecord, GoldenBytesWrittenAndReadBack)
{
    TestHost host;
    std::map<std::string, std::vector<std::uint8_t>> written;

    auto rect = Make<TRectangle>(host);
    Drag(*rect, 10, 20, 110, 70);
    // Works on a copy and hands it over through SetProperties, so the object takes the change by
    // its normal route.
    TProperties p(rect->FProp);
    p.FillColor = clRed;
    p.FillStyle = bsSolid;
    rect->SetProperties(p);
    written["rectangle"] = SaveObject(*rect);

    auto arrow = Make<TArrow>(host);
    Drag(*arrow, 100, 100, 200, 100);
    written["arrow"] = SaveObject(*arrow);

    auto marker = Make<TMarker>(host);
    Drag(*marker, 10, 20, 40, 50);
    written["marker"] = SaveObject(*marker);

    auto text = Make<TText>(host);
    Drag(*text, 10, 20, 110, 70);
    text->Text = "Hi";
    // The record names the face; new boxes get an installed one, which
    // differs between machines.
    text->FProp.Font->Name = TText::PreferredFaceName;
    written["text"] = SaveObject(*text);

    // Ranging over a data member of the temporary keeps the whole GoldenRecords alive for the
    // loop. A member function returning a reference would not do so before C++23.
    for (const auto& [name, golden] : MakeGolden().records) {
        SCOPED_TRACE(name);
        // Looking up a name that was not written inserts an empty vector, which then fails the
        // comparison.
        EXPECT_EQ(written[name], golden);
        auto read = Read(host, golden);
        // Saving what was read must give the same bytes, so a value lost or altered in reading
        // shows up even without a check on each field.
        EXPECT_EQ(SaveObject(*read), golden);
    }

    // An empty list, and a list of all four.
    TGraphicObjectList empty;
    TMemoryStream e;
    empty.SaveToStream(e);
    EXPECT_EQ(e.Bytes(), Hex("00 00 00 00"));
    // A list is a four-byte count followed by the records with nothing between them, so each
    // reader must stop exactly at the end of its own record.
    TMemoryStream all(Concat({Hex("04 00 00 00"), MakeGolden().records[0].second, MakeGolden().records[1].second,
        MakeGolden().records[2].second, MakeGolden().records[3].second}));
    TGraphicObjectList list;
    list.LoadFromStream(all, &host);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0]->GetType(), GOT_RECTANGLE);
    EXPECT_EQ(list[3]->GetType(), GOT_TEXT);
    // The list must be the sole holder. A loader that also kept its creation reference would leave
    // 2 here and the object would outlive the list.
    EXPECT_EQ(list[0]->GetRefCount(), 1);
}

TEST(ObjectRecord, EveryTruncationFailsCleanly)
{
    TestHost host;
    for (const auto& [name, golden] : MakeGolden().records) {
        SCOPED_TRACE(name);
        // Tries each proper prefix, from no bytes up to all but the last one; the full length is
        // left out because it is valid.
        for (std::size_t n = 0; n < golden.size(); ++n) {
            TMemoryStream s(std::span<const std::uint8_t>(golden.data(), n));
            // The smart pointer releases the object should the call return instead of throwing.
            EXPECT_THROW(ObjPtr<TGraphicObject>(TGraphicObject::CreateFromStream(s, &host)), EStreamError)
                << "prefix " << n;
        }
    }
    // A list keeps the objects completed before the failure.
    const auto rect = MakeGolden().records[0].second;
    // Announces two rectangles and drops the last byte of the second, so exactly one complete
    // object comes before the failure.
    auto bytes = Concat({Hex("02 00 00 00"), rect, rect});
    bytes.resize(bytes.size() - 1);
    TMemoryStream s(bytes);
    TGraphicObjectList list;
    EXPECT_THROW(list.LoadFromStream(s, &host), StreamReadError);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ObjectRecord, DamagedValuesAreRefused)
{
    TestHost host;
    const auto rect = MakeGolden().records[0].second;
    const auto marker = MakeGolden().records[2].second;
    const auto text = MakeGolden().records[3].second;
    // Removes the length and the two characters of "Hi", leaving the record up to the end of its
    // font block so that other lengths can be appended.
    const std::vector<std::uint8_t> textHead(text.begin(), text.end() - 6);
    // Takes the record by value, so the original stays intact, and overwrites without changing the
    // size. The offset plus the number of new bytes must stay within the record.
    auto patched = [](std::vector<std::uint8_t> b, std::size_t at, std::initializer_list<std::uint8_t> v) {
        std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Offsets count from the start of the record. In the rectangle the fill colour fills bytes 32
    // to 35 and its style is byte 36; pen colour and width take four bytes each, which puts the
    // pen style at 45. The marker has no fill, so its pen colour and width end at 39 and the point
    // count starts at 40. The oversized count would need almost 2 GB at 8 bytes a point.
    const Case cases[] = {
        {"unknown type", patched(rect, 0, {9, 0, 0, 0})},
        {"negative type", patched(rect, 0, {0xff, 0xff, 0xff, 0xff})},
        {"zero creation width", patched(rect, 4, {0, 0, 0, 0})},
        {"negative creation height", patched(rect, 8, {0xff, 0xff, 0xff, 0xff})},
        {"fill style past the table", patched(rect, 36, {8})},
        {"pen style past the table", patched(rect, 45, {7})},
        {"one point", patched(marker, 40, {1, 0, 0, 0})},
        {"point count past the end", patched(marker, 40, {0xff, 0xff, 0xff, 0x0f})},
        {"negative text length", Concat({textHead, Hex("fe ff ff ff")})},
        {"text length past the end", Concat({textHead, Hex("ff ff ff 7f 41")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream s(c.bytes);
        EXPECT_THROW(ObjPtr<TGraphicObject>(TGraphicObject::CreateFromStream(s, &host)), EStreamError);
    }
    // A fill pair that contradicts itself reads as no fill.
    TMemoryStream s(patched(rect, 32, {0xff, 0xff, 0xff, 0x1f, 0}));
    auto mended = ObjPtr<TGraphicObject>(TGraphicObject::CreateFromStream(s, &host));
    EXPECT_EQ(mended->FProp.FillStyle, bsClear);
}

namespace {

// Encodes a plain one-colour image in memory. The small default size keeps the result short enough
// for its length to fit in one byte, which a caller depends on.
std::vector<std::uint8_t> PngBytes(QColor colour, int w = 4, int h = 3)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

// The component stream follows the fixed head without a length of its own, so the reader has to
// find the end of the record by parsing that stream.
std::vector<std::uint8_t> PictureRecord(const std::vector<std::uint8_t>& componentStream)
{
    return Concat(
        {Hex("07 00 00 00 90 01 00 00 2c 01 00 00 0a 00 00 00 14 00 00 00 6e 00 00 00 46 00 00 00 00 00 00 00"),
            componentStream});
}

// Builds a component stream by hand with the picture data inside. The optional properties stand
// both before and after the data, so a reader must get past them on either side.
std::vector<std::uint8_t> ImageControl(
    const std::string& className, const std::vector<std::uint8_t>& data, bool withOtherProperties)
{
    TMemoryStream s;
    s.WriteString("TPF0");
    s.WriteShortString("TImage");
    s.WriteShortString("");
    if (withOtherProperties) {
        s.WriteShortString("Left");
        s.WriteBytes(Hex("03 2c 01")); // 300
        s.WriteShortString("Stretch");
        s.WriteU8(9);
    }
    // Assembled separately because its size is written ahead of it. That size covers the class
    // name with its length byte as well as the data.
    TMemoryStream inner;
    inner.WriteShortString(className);
    inner.WriteBytes(data);
    s.WriteShortString("Picture.Data");
    s.WriteU8(10);
    s.WriteS32(static_cast<std::int32_t>(inner.Size()));
    s.WriteBytes(inner.Bytes());
    if (withOtherProperties) {
        s.WriteShortString("Visible");
        s.WriteU8(8);
    }
    s.WriteU8(0);
    s.WriteU8(0);
    return s.Bytes();
}

} // namespace

TEST(PictureRecord, StoredDataComesBackUnchanged)
{
    TestHost host;
    const auto png = PngBytes(Qt::red);
    // Puts the length in the first of four little-endian bytes, which is right only while the PNG
    // is shorter than 256 bytes.
    std::vector<std::uint8_t> sized = {static_cast<std::uint8_t>(png.size()), 0, 0, 0};
    sized.insert(sized.end(), png.begin(), png.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> record;
        bool decodes;
    };
    // The second row keeps PNG data under the class name TBitmap and is still expected to decode.
    // The third cannot be shown but must load all the same.
    const Case cases[] = {
        {"plain image data", PictureRecord(ImageControl("TPNGObject", png, false)), true},
        {"data led by its length", PictureRecord(ImageControl("TBitmap", sized, true)), true},
        {"a class that cannot be shown", PictureRecord(ImageControl("TMetafile", Hex("d7 cd c6 9a 00 00"), true)),
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = Read(host, c.record);
        auto* pic = static_cast<TPicture*>(o.get());
        EXPECT_EQ(!pic->Image.isNull(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(pic->Image.pixelColor(1, 1), QColor(Qt::red));
        }
        // Holds for the undisplayable picture and for the extra properties too, so loading must
        // keep the stored component stream and not just the decoded image.
        EXPECT_EQ(SaveObject(*o), c.record);
        for (std::size_t n = 0; n < c.record.size(); ++n) {
            TMemoryStream s(std::span<const std::uint8_t>(c.record.data(), n));
            EXPECT_THROW(ObjPtr<TGraphicObject>(TGraphicObject::CreateFromStream(s, &host)), EStreamError);
        }
    }
}

TEST(PictureRecord, NewPictureRoundTrip)
{
    TestHost host;
    auto pic = Make<TPicture>(host);
    Drag(*pic, 10, 20, 110, 70);
    ASSERT_TRUE(pic->SetPictureData(PngBytes(Qt::blue, 8, 8)));
    // The class name was not given by the test; it has to follow from the PNG data passed in.
    EXPECT_EQ(pic->ImageClassName, "TPNGObject");
    const auto bytes = SaveObject(*pic);
    auto read = Read(host, bytes);
    auto* back = static_cast<TPicture*>(read.get());
    EXPECT_EQ(back->ImageClassName, "TPNGObject");
    EXPECT_EQ(back->ImageData, pic->ImageData);
    EXPECT_EQ(back->Image.pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(SaveObject(*read), bytes);
    // Six bytes that form no image are refused through the return value, without an exception.
    EXPECT_FALSE(pic->SetPictureData(Hex("00 01 02 03 04 05")));
}
