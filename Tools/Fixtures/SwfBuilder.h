#pragma once
// Builds movies tag by tag in memory, for tests, benchmarks and sample files.
//
//   swf::SwfBuilder movie(6);                         // version 6, 550x400, 12 fps
//   movie.stage(200, 100).frameRate(24).setBackgroundColor(0xFFFFFF);
//   movie.defineShape(1, swf::Shape::rectangle({0, 2000, 0, 1000}, swf::Fill::solid(0xFFFF0000)));
//   movie.placeObject2(swf::Place::of(1, 1));
//   movie.showFrame();
//   std::vector<std::uint8_t> bytes = movie.bytes(); // End added, length and frame count filled in
//
// Colours are 0xAARRGGBB everywhere (alpha ignored where a tag stores RGB).
// Coordinates are twips unless a name says pixels. Every helper is built on
// the raw tag writer (`tag`, `beginTag`/`endTag` with `out()`), which lets a
// test write any tag, well-formed or not.

#include "Engine/SwfRecords.h"
#include "Engine/SwfWriter.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

struct GradientStop {
    std::uint8_t ratio = 0;
    std::uint32_t color = 0xFF000000;
};

struct Fill {
    enum class Kind { Solid, Linear, Radial, Focal, Bitmap };
    Kind kind = Kind::Solid;
    std::uint32_t color = 0xFF000000;
    std::vector<GradientStop> stops;
    Matrix matrix;
    double focalPoint = 0.0;
    std::uint16_t bitmapId = 0;
    std::uint8_t bitmapType = 0x41; // 0x40 repeating, 0x41 clipped, 0x42/0x43 without smoothing

    static Fill solid(std::uint32_t argb);
    static Fill linear(std::vector<GradientStop> stops, const Matrix& m = {});
    static Fill radial(std::vector<GradientStop> stops, const Matrix& m = {});
    static Fill focal(std::vector<GradientStop> stops, double focalPoint, const Matrix& m = {});
    static Fill bitmap(std::uint16_t id, const Matrix& m = {}, std::uint8_t type = 0x41);
    std::uint8_t typeByte() const;
};

struct LineStyle {
    LineStyle() = default;
    LineStyle(std::uint16_t w, std::uint32_t argb) : width(w), color(argb) {}

    std::uint16_t width = 20;
    std::uint32_t color = 0xFF000000;
    // LINESTYLE2 fields, written in DefineShape4 only.
    std::uint8_t startCap = 0; // 0 round, 1 none, 2 square
    std::uint8_t join = 0;     // 0 round, 1 bevel, 2 miter
    std::uint8_t endCap = 0;
    bool noClose = false;
    bool noHScale = false, noVScale = false;
    double miterLimit = 3.0;
    std::optional<Fill> fill; // a fill instead of the colour
};

// The records of a shape or glyph outline. Coordinates are absolute twips;
// the writer turns them into the format's relative edges.
class Path {
public:
    struct Op {
        enum class Kind { Move, Line, Curve, Style, NewStyles } kind;
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        std::optional<std::uint32_t> fill0, fill1, line; // style indices (1-based, 0 = none)
        std::vector<Fill> fills;                         // NewStyles
        std::vector<LineStyle> lines;
    };

    Path& moveTo(std::int32_t x, std::int32_t y);
    Path& lineTo(std::int32_t x, std::int32_t y);
    Path& curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
    // Style indices for the edges that follow (1-based; 0 clears).
    Path& fill0(std::uint32_t index);
    Path& fill1(std::uint32_t index);
    Path& line(std::uint32_t index);
    // Replaces the style arrays (DefineShape2 and later); indices restart at 1.
    Path& newStyles(std::vector<Fill> fills, std::vector<LineStyle> lines);
    // A closed rectangle starting at its top-left corner.
    Path& rectangle(const Rect& r);

    const std::vector<Op>& ops() const { return m_ops; }

private:
    std::vector<Op> m_ops;
};

struct Shape {
    Rect bounds;
    std::vector<Fill> fills;
    std::vector<LineStyle> lines;
    Path path;

    // A rectangle filled with fill 1 and, when given, outlined with line 1.
    static Shape rectangle(const Rect& r, const Fill& fill, std::optional<LineStyle> line = std::nullopt);
};

struct LosslessImage {
    std::uint8_t format = 5; // 3: palette and indices, 5: 32-bit pixels
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint32_t> palette; // format 3, ARGB
    std::vector<std::uint8_t> indices;  // format 3, width * height, rows unpadded
    std::vector<std::uint32_t> pixels;  // format 5, width * height ARGB

    static LosslessImage solid(std::uint16_t w, std::uint16_t h, std::uint32_t argb);
    // Vertical stripes of the palette's colours.
    static LosslessImage paletted(std::uint16_t w, std::uint16_t h, std::vector<std::uint32_t> palette);
};

// One Screen Video frame (codec 3) of `pixels` (0xRRGGBB, rows top down):
// zlib-compressed BGR blocks, bottom row of blocks first. Blocks equal to
// those of `previous` (same size) are left empty, as in an inter frame.
std::vector<std::uint8_t> screenVideoFrame(std::uint16_t width, std::uint16_t height,
    const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>* previous = nullptr,
    std::uint16_t blockSide = 32);

// Silent MP3 frames (all side information and main data zero), which any
// decoder must accept: MPEG-1 at 44.1 kHz (417 bytes, 1152 samples) or
// MPEG-2 at 22.05 kHz (208 bytes, 576 samples), mono.
std::vector<std::uint8_t> silentMp3(int frames, bool mpeg2 = false);

struct Glyph {
    std::uint16_t code = 0; // character code
    Path outline;           // drawn with fill 1 of a one-fill style table
    std::int16_t advance = 0;
};

struct TextRun {
    std::optional<std::uint16_t> fontId; // with height
    std::uint16_t height = 240;
    std::optional<std::uint32_t> color;
    std::optional<std::int16_t> x, y;
    struct Entry {
        std::uint32_t index = 0;
        std::int32_t advance = 0;
    };
    std::vector<Entry> glyphs;
};

struct EditText {
    Rect bounds{0, 2000, 0, 400};
    std::optional<std::uint16_t> fontId;
    std::optional<std::string> fontClass;
    std::uint16_t fontHeight = 240;
    std::optional<std::uint32_t> color;
    std::optional<std::uint16_t> maxLength;
    bool layout = false;
    std::uint8_t align = 0;
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    std::string variableName;
    std::optional<std::string> initialText;
    std::uint16_t extraFlags =
        0; // word wrap 0x0040, multiline 0x0020, read-only 0x0008, border 0x0800, html 0x0200 ...
    std::uint16_t flags() const;
};

// ActionScript byte code.
class Actions {
public:
    Actions& stop();
    Actions& play();
    Actions& nextFrame();
    Actions& prevFrame();
    Actions& gotoFrame(std::uint16_t frame);
    Actions& gotoLabel(std::string_view label);
    Actions& getURL(std::string_view url, std::string_view target = "");
    Actions& raw(std::span<const std::uint8_t> bytes);
    // The stack machine: pushes of one value each, one-byte actions, records
    // with a payload, and the structured records.
    Actions& push(std::string_view s);
    Actions& push(double d);
    Actions& pushBool(bool b);
    Actions& pushNull();
    Actions& pushUndefined();
    Actions& pushRegister(std::uint8_t r);
    Actions& op(std::uint8_t code);
    Actions& record(std::uint8_t code, std::span<const std::uint8_t> payload);
    Actions& constantPool(const std::vector<std::string>& pool);
    Actions& pushConstant(std::uint8_t index);
    // DefineFunction with `body` (its closing 0 left out).
    Actions& defineFunction(std::string_view name, const std::vector<std::string>& params, const Actions& body);
    // Jump and If by a byte offset from the end of the record.
    Actions& jump(std::int16_t offset);
    Actions& branchIf(std::int16_t offset);
    Actions& trace() { return op(action::Trace); }
    std::size_t size() const { return m_code.size(); }
    // The bytes with the closing 0.
    std::vector<std::uint8_t> bytes() const;

private:
    std::vector<std::uint8_t> m_code;
};

struct ButtonRecord {
    std::uint8_t states = 0x0F; // up 0x01, over 0x02, down 0x04, hit test 0x08
    std::uint16_t character = 0;
    std::uint16_t depth = 1;
    Matrix matrix;
    Cxform cxform;
};

struct ButtonAction {
    std::uint16_t conditions = 0x0008; // release inside
    Actions actions;
};

// PlaceObject2 / PlaceObject3 fields; unset options are left out.
struct Place {
    std::uint16_t depth = 1;
    bool move = false;
    std::optional<std::uint16_t> character;
    std::optional<Matrix> matrix;
    std::optional<Cxform> cxform;
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clipDepth;
    // onClipEvent blocks: the event bits (ClipAction's) and their actions.
    std::vector<std::pair<std::uint32_t, Actions>> clipActions;
    // Version 5 movies write the event bits in 16 bits, later ones in 32.
    bool shortEventFlags = false;
    // PlaceObject3 only.
    std::optional<std::string> className;
    std::optional<std::uint8_t> blendMode;
    std::vector<std::uint8_t> filters; // FILTERLIST bytes, count byte included
    std::optional<std::uint8_t> cacheAsBitmap;

    // A new character at a depth; a move of what a depth holds.
    static Place of(std::uint16_t id, std::uint16_t depth, const Matrix& m = {});
    static Place moveTo(std::uint16_t depth, const Matrix& m);
};

// Where a tag landed, as an offset into the tag stream (SwfBuilder::tagOffset
// turns it into a file offset). Tags inside sprites are listed too.
struct BuiltTag {
    std::uint16_t code = 0;
    std::size_t offset = 0;
    int depth = 0; // 0 main timeline, 1 inside a sprite, ...
};

// A sequence of tags: a movie's main timeline or a sprite's.
class Timeline {
public:
    // --- Raw writing ---
    // A whole tag; a long header is used when asked or when the body needs it.
    Timeline& tag(std::uint16_t code, std::span<const std::uint8_t> body, bool longHeader = false);
    Timeline& tag(std::uint16_t code, std::initializer_list<std::uint8_t> body, bool longHeader = false)
    {
        return tag(code, std::span<const std::uint8_t>(body.begin(), body.size()), longHeader);
    }
    // Write a body through out(), then endTag.
    std::size_t beginTag(std::uint16_t code, bool longHeader = false);
    Timeline& endTag(std::size_t mark);
    SwfWriter& out() { return m_out; }
    // Raw bytes into the stream, outside any tag (for broken movies).
    Timeline& rawBytes(std::span<const std::uint8_t> bytes);

    // --- Control tags ---
    Timeline& showFrame();
    Timeline& end();
    Timeline& setBackgroundColor(std::uint32_t rgb);
    Timeline& frameLabel(std::string_view label, bool namedAnchor = false);
    Timeline& placeObject(
        std::uint16_t id, std::uint16_t depth, const Matrix& m = {}, std::optional<Cxform> cxform = std::nullopt);
    Timeline& placeObject2(const Place& p);
    Timeline& placeObject3(const Place& p);
    Timeline& removeObject(std::uint16_t id, std::uint16_t depth);
    Timeline& removeObject2(std::uint16_t depth);
    Timeline& doAction(const Actions& actions);
    Timeline& startSound(std::uint16_t id);

    // --- Shapes ---
    // version 1..4 writes DefineShape, DefineShape2, DefineShape3, DefineShape4.
    Timeline& defineShape(std::uint16_t id, const Shape& shape, int version = 1);
    // Start and end share the fill and line tables' layout (solid and
    // gradient fills, widths and colours morph); the end path's moves and
    // edges must match the start's.
    Timeline& defineMorphShape(std::uint16_t id, const Shape& start, const Shape& end);

    // --- Bitmaps ---
    Timeline& jpegTables(std::span<const std::uint8_t> tables);
    Timeline& defineBits(std::uint16_t id, std::span<const std::uint8_t> jpeg);
    Timeline& defineBitsJPEG2(std::uint16_t id, std::span<const std::uint8_t> jpeg);
    // alpha: width*height bytes, compressed here.
    Timeline& defineBitsJPEG3(
        std::uint16_t id, std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> alpha);
    // withAlpha: DefineBitsLossless2 (palette RGBA, pixels ARGB); else DefineBitsLossless.
    Timeline& defineBitsLossless(std::uint16_t id, const LosslessImage& image, bool withAlpha = false);

    // --- Sounds (payloads as given: PCM, ADPCM or MP3 bytes) ---
    // format 0 raw, 1 ADPCM, 2 MP3, 3 PCM little-endian; rate 0..3 = 5.5, 11, 22, 44 kHz.
    Timeline& defineSound(std::uint16_t id, std::uint8_t format, std::uint8_t rate, bool sixteenBit, bool stereo,
        std::uint32_t sampleCount, std::span<const std::uint8_t> data);
    Timeline& soundStreamHead(std::uint8_t format, std::uint8_t rate, bool sixteenBit, bool stereo,
        std::uint16_t samplesPerBlock, bool head2 = false, std::int16_t latencySeek = 0);
    Timeline& soundStreamBlock(std::span<const std::uint8_t> data);

    // --- Sprites ---
    // The inner timeline's tags, with an End added when it has none.
    Timeline& defineSprite(std::uint16_t id, const Timeline& inner);

    // --- Fonts and texts ---
    Timeline& defineFont(std::uint16_t id, const std::vector<Glyph>& glyphs);
    Timeline& defineFontInfo(std::uint16_t fontId, std::string_view name, const std::vector<Glyph>& glyphs);
    // version 2 or 3 (DefineFont3: wide codes, outlines at 20 times the scale).
    Timeline& defineFont2(std::uint16_t id, std::string_view name, const std::vector<Glyph>& glyphs, int version = 2);
    // withAlpha: DefineText2.
    Timeline& defineText(std::uint16_t id, const Rect& bounds, const Matrix& m, const std::vector<TextRun>& runs,
        bool withAlpha = false);
    Timeline& defineEditText(std::uint16_t id, const EditText& field);

    // --- Buttons ---
    Timeline& defineButton2(std::uint16_t id, const std::vector<ButtonRecord>& records,
        const std::vector<ButtonAction>& actions = {}, bool trackAsMenu = false);

    // --- Video ---
    Timeline& defineVideoStream(std::uint16_t id, std::uint16_t frames, std::uint16_t width, std::uint16_t height,
        std::uint8_t codec = 2, bool smoothing = false);
    Timeline& videoFrame(std::uint16_t streamId, std::uint16_t frame, std::span<const std::uint8_t> data);

    // --- State ---
    std::uint16_t frames() const { return m_frames; }
    bool ended() const { return m_ended; }
    // The tags written so far, sprites' tags included, in stream order.
    const std::vector<BuiltTag>& log() const { return m_log; }
    // The tag stream, with no End added.
    const std::vector<std::uint8_t>& tagBytes() const { return m_out.data(); }
    // False once a record was refused (a value too large for its field).
    bool ok() const { return m_out.ok() && m_ok; }

protected:
    SwfWriter m_out;
    std::vector<BuiltTag> m_log;
    std::uint16_t m_frames = 0;
    bool m_ended = false;
    bool m_ok = true;
};

class SwfBuilder : public Timeline {
public:
    explicit SwfBuilder(std::uint8_t version = 6);

    SwfBuilder& version(std::uint8_t v);
    // Stage in pixels from the origin, or any rectangle in twips.
    SwfBuilder& stage(std::int32_t widthPx, std::int32_t heightPx);
    SwfBuilder& stageTwips(const Rect& r);
    SwfBuilder& frameRate(double fps);
    SwfBuilder& frameRate88(std::uint16_t fixed88);
    SwfBuilder& compressed(bool on = true);
    // Overrides the header's frame count (otherwise the ShowFrames written).
    SwfBuilder& frameCount(std::uint16_t n);
    // Whether bytes() adds an End tag when none was written (default true).
    SwfBuilder& autoEnd(bool on);

    // The whole file: header with its length, tags, End.
    std::vector<std::uint8_t> bytes() const;
    // The movie as plain bytes even when compressed() is set.
    std::vector<std::uint8_t> plainBytes() const;
    bool save(const std::filesystem::path& path) const;

    // Length of the header (signature to frame count), where the tags start.
    std::size_t headerSize() const;
    // File offset of a logged tag.
    std::size_t fileOffset(const BuiltTag& t) const { return headerSize() + t.offset; }
    // File offsets of every logged tag with this code, in stream order.
    std::vector<std::size_t> offsetsOf(std::uint16_t code) const;

private:
    std::vector<std::uint8_t> header(std::uint32_t length) const;

    std::uint8_t m_version;
    Rect m_stage{0, 550 * 20, 0, 400 * 20};
    std::uint16_t m_rate = 12 << 8;
    bool m_compressed = false;
    std::optional<std::uint16_t> m_frameCount;
    bool m_autoEnd = true;
};

// zlib stream of the bytes (used for lossless bitmaps and JPEG3 alpha).
std::vector<std::uint8_t> zlibCompress(std::span<const std::uint8_t> data, int level = 6);

// The style and shape record writers behind defineShape, for tests that
// write their own tag bodies. shapeVersion 1..4 picks RGB or RGBA colours,
// extended counts, LINESTYLE2 and focal gradients as DefineShape1..4 have them.
void writeFillStyle(SwfWriter& w, const Fill& f, int shapeVersion);
void writeFillStyles(SwfWriter& w, const std::vector<Fill>& fills, int shapeVersion);
void writeLineStyles(SwfWriter& w, const std::vector<LineStyle>& lines, int shapeVersion);
// The fill and line bit counts, the records and the end record (SHAPEWITHSTYLE
// after its style arrays, or a SHAPE with no style arrays when both counts are 0).
void writeShapeRecords(SwfWriter& w, const Path& path, std::size_t fillCount, std::size_t lineCount, int shapeVersion);

} // namespace swf
