#pragma once
// The movie format's small records and tag codes, and the one reader of each
// record, shared by the engine's readers (CInputScript, the tag walk, the
// extractors), the player's shapes and morphs, the in-memory writer
// (swf::SwfWriter) and the movie builder.

#include "Engine/SwfStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Tag codes of the movie format: the suite's one table.
enum SwfTagCode : std::uint16_t {
    stagEnd = 0,
    stagShowFrame = 1,
    stagDefineShape = 2,
    stagPlaceObject = 4,
    stagRemoveObject = 5,
    stagDefineBits = 6,
    stagDefineButton = 7,
    stagJPEGTables = 8,
    stagSetBackgroundColor = 9,
    stagDefineFont = 10,
    stagDefineText = 11,
    stagDoAction = 12,
    stagDefineFontInfo = 13,
    stagDefineSound = 14,
    stagStartSound = 15,
    stagDefineButtonSound = 17,
    stagSoundStreamHead = 18,
    stagSoundStreamBlock = 19,
    stagDefineBitsLossless = 20,
    stagDefineBitsJPEG2 = 21,
    stagDefineShape2 = 22,
    stagDefineButtonCxform = 23,
    stagProtect = 24,
    stagPlaceObject2 = 26,
    stagRemoveObject2 = 28,
    stagDefineShape3 = 32,
    stagDefineText2 = 33,
    stagDefineButton2 = 34,
    stagDefineBitsJPEG3 = 35,
    stagDefineBitsLossless2 = 36,
    stagDefineEditText = 37,
    stagDefineSprite = 39,
    stagFrameLabel = 43,
    stagSoundStreamHead2 = 45,
    stagDefineMorphShape = 46,
    stagDefineFont2 = 48,
    stagExportAssets = 56,
    stagImportAssets = 57,
    stagDoInitAction = 59,
    stagDefineVideoStream = 60,
    stagVideoFrame = 61,
    stagDefineFontInfo2 = 62,
    stagFileAttributes = 69,
    stagPlaceObject3 = 70,
    stagImportAssets2 = 71,
    stagDoABC = 72,
    stagCSMTextSettings = 74,
    stagDefineFont3 = 75,
    stagDefineScalingGrid = 78,
    stagDoABC2 = 82,
    stagDefineShape4 = 83,
    stagDefineMorphShape2 = 84,
    stagStartSound2 = 89,
    stagDefineBitsJPEG4 = 90,
    stagDefineFont4 = 91,
};

namespace swf {

// Twips; the order is the one the record stores.
struct Rect {
    std::int32_t xmin = 0;
    std::int32_t xmax = 0;
    std::int32_t ymin = 0;
    std::int32_t ymax = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Scale and rotate-skew in 16.16 fixed point, translation in twips.
struct Matrix {
    std::int32_t scaleX = 0x10000;
    std::int32_t rotateSkew0 = 0;
    std::int32_t rotateSkew1 = 0;
    std::int32_t scaleY = 0x10000;
    std::int32_t translateX = 0;
    std::int32_t translateY = 0;
    friend bool operator==(const Matrix&, const Matrix&) = default;

    static Matrix translate(std::int32_t x, std::int32_t y)
    {
        Matrix m;
        m.translateX = x;
        m.translateY = y;
        return m;
    }
};

// Multiply terms are 8.8 (256 = unchanged), add terms plain.
struct Cxform {
    std::int16_t aMult = 256;
    std::int16_t aAdd = 0;
    std::int16_t rMult = 256;
    std::int16_t rAdd = 0;
    std::int16_t gMult = 256;
    std::int16_t gAdd = 0;
    std::int16_t bMult = 256;
    std::int16_t bAdd = 0;
    friend bool operator==(const Cxform&, const Cxform&) = default;
};

// An 8-bit colour; alpha 255 where the record has none.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

struct GradientRecord {
    std::uint8_t ratio = 0;
    Color color;
};

struct GradientRecords {
    std::uint8_t spread = 0;        // 0 pad, 1 reflect, 2 repeat (3 is reserved)
    std::uint8_t interpolation = 0; // 0 normal RGB, 1 linear RGB
    std::vector<GradientRecord> records;
    std::int16_t focal = 0; // 8.8, focal gradients only
};

enum FillType : std::uint8_t {
    fillSolid = 0x00,
    fillLinear = 0x10,
    fillRadial = 0x12,
    fillFocal = 0x13,
    fillRepeatingBitmap = 0x40,
    fillClippedBitmap = 0x41,
    fillRepeatingBitmapHard = 0x42,
    fillClippedBitmapHard = 0x43,
};

struct FillStyleRecord {
    std::uint8_t type = fillSolid;
    Color color;
    Matrix matrix; // gradient square or bitmap pixels to shape twips
    GradientRecords gradient;
    std::uint16_t bitmapId = 0;

    bool isGradient() const { return type == fillLinear || type == fillRadial || type == fillFocal; }
    bool isBitmap() const { return type >= fillRepeatingBitmap && type <= fillClippedBitmapHard; }
};

// LINESTYLE, and LINESTYLE2 of DefineShape4 (caps, join, fill).
struct LineStyleRecord {
    std::uint16_t width = 0; // twips
    Color color;
    std::uint8_t startCap = 0; // 0 round, 1 none, 2 square
    std::uint8_t join = 0;     // 0 round, 1 bevel, 2 miter
    std::uint8_t endCap = 0;
    bool hasFill = false;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    std::int16_t miterLimit = 3 << 8; // 8.8, miter joins only
    FillStyleRecord fill;
};

// ------------------------------------------------------------ record readers
//
// Each reader starts and ends on a byte boundary. A record cut short by the
// data's end leaves the reader's overrun flag set; what it answers then is
// not to be used.

Rect readRect(SwfReader& r);
Matrix readMatrix(SwfReader& r);
// CXFORM, or CXFORMWITHALPHA with `withAlpha`; absent terms stay neutral.
Cxform readCxform(SwfReader& r, bool withAlpha);
// RGB, or RGBA with `withAlpha`.
Color readColor(SwfReader& r, bool withAlpha);

// Style arrays of a shape of version 1-4 (DefineShape .. DefineShape4): the
// version selects the colour size (RGBA from 3), the extended count (from
// 2) and LINESTYLE2 (4). A morph shape reads its start and end styles in
// pairs: pass `ends` (morph version 1 or 2 as shapeVersion 3 or 4).
//
// A fill of unknown type leaves the rest of the array unreadable: it is kept
// as a transparent solid fill (it draws nothing) and the reader's overrun is
// set, so the caller drops the record as damaged.
void readFillStyles(
    SwfReader& r, int shapeVersion, std::vector<FillStyleRecord>& fills, std::vector<FillStyleRecord>* ends = nullptr);
void readLineStyles(
    SwfReader& r, int shapeVersion, std::vector<LineStyleRecord>& lines, std::vector<LineStyleRecord>* ends = nullptr);

} // namespace swf
