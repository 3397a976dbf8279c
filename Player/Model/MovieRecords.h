#pragma once
// Readers for the records shared by several tags, and the shape builder.
// Internal to the player library.

#include "Player/Model/Movie.h"
#include "Engine/SwfRecords.h"
#include "Engine/SwfStream.h"

namespace flash::records {

QRectF readRect(swf::SwfReader& r);
QTransform readMatrix(swf::SwfReader& r);
ColorTransform readCxform(swf::SwfReader& r, bool withAlpha);
Rgba readRgb(swf::SwfReader& r);
Rgba readRgba(swf::SwfReader& r);
Rgba readArgb(swf::SwfReader& r);
std::vector<Filter> readFilters(swf::SwfReader& r);
SoundInfo readSoundInfo(swf::SwfReader& r);

// shapeVersion 1-4 selects colour sizes, extended counts and LINESTYLE2.
void readFillStyles(swf::SwfReader& r, int shapeVersion, std::vector<FillStyle>& out);
void readLineStyles(swf::SwfReader& r, int shapeVersion, std::vector<LineStyle>& out);
// The player's form of the engine's style records (morphs read theirs in pairs).
FillStyle toFillStyle(const swf::FillStyleRecord& f);
LineStyle toLineStyle(const swf::LineStyleRecord& l);

// Shape records up to the end record. With `tables`, new style arrays of
// DefineShape2+ are read into it (table 0 must hold the initial styles);
// without, style changes are kept but new styles are not expected.
// At most `maxRecords` are kept; the rest of the shape is not read.
void readShapeRecords(swf::SwfReader& r, int shapeVersion, std::vector<ShapeRecord>& out,
    std::vector<StyleTable>* tables, std::size_t maxRecords = SIZE_MAX);

// Resolves fill0/fill1 edges into closed outlines per fill style.
ShapeGeometry buildGeometry(const std::vector<ShapeRecord>& recs, std::vector<StyleTable> tables, bool evenOdd);

// The glyph outline of a font's shape (a single fill).
PathData buildGlyph(const std::vector<ShapeRecord>& recs);

QImage decodeBitmap(const Bitmap& b);

// Decompresses zlib data into at most `limit` bytes; answers what inflated.
// `expected` (a declared size, when plausible) sizes the result at once.
std::vector<std::uint8_t> inflate(Bytes data, std::size_t limit, bool* complete = nullptr, std::size_t expected = 0);

} // namespace flash::records
