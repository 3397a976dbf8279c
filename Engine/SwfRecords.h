#pragma once
// The movie format's small records and tag codes, shared by the reader
// (CInputScript), the in-memory writer (swf::SwfWriter) and the movie builder.

#include <cstdint>

// Tag codes of the movie format.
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
    stagDoInitAction = 59,
    stagDefineVideoStream = 60,
    stagVideoFrame = 61,
    stagDefineFontInfo2 = 62,
    stagFileAttributes = 69,
    stagPlaceObject3 = 70,
    stagDefineFont3 = 75,
    stagDefineShape4 = 83,
    stagDefineMorphShape2 = 84,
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

} // namespace swf
