#pragma once
// The parsed movie: every definition by character id and the display-list
// commands of each frame of the main timeline and of every sprite.
//
// A Movie is immutable once parse() returns and is shared between threads as
// std::shared_ptr<const Movie>. Raw payloads (actions, sounds, image bytes) are
// spans into the movie's own decompressed body and live as long as the Movie.
// Bitmaps decode on first use, once, behind a per-bitmap std::call_once.

#include "Engine/Inflate.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace flash {

using Bytes = std::span<const std::uint8_t>;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Multiplies are factors (1 = unchanged); adds are in colour units (0..255).
struct ColorTransform {
    double rm = 1, gm = 1, bm = 1, am = 1;
    double ra = 0, ga = 0, ba = 0, aa = 0;

    bool isIdentity() const
    {
        return rm == 1 && gm == 1 && bm == 1 && am == 1 && ra == 0 && ga == 0 && ba == 0 && aa == 0;
    }
    Rgba apply(Rgba c) const;
    // This transform applied after `inner` (a child's transform inside its parent's).
    ColorTransform after(const ColorTransform& inner) const;
    static ColorTransform lerp(const ColorTransform& a, const ColorTransform& b, double t);
};

enum class BlendMode : std::uint8_t {
    Normal = 1,
    Layer,
    Multiply,
    Screen,
    Lighten,
    Darken,
    Difference,
    Add,
    Subtract,
    Invert,
    Alpha,
    Erase,
    Overlay,
    HardLight
};

struct GradientStop {
    double position = 0; // 0..1
    Rgba color;
};

struct Gradient {
    enum class Spread : std::uint8_t { Pad, Reflect, Repeat };
    Spread spread = Spread::Pad;
    bool linearRgb = false;
    double focal = 0; // -1..1, focal gradients only
    std::vector<GradientStop> stops;
};

struct FillStyle {
    enum Type : std::uint8_t {
        Solid = 0x00,
        Linear = 0x10,
        Radial = 0x12,
        Focal = 0x13,
        RepeatingBitmap = 0x40,
        ClippedBitmap = 0x41,
        RepeatingBitmapHard = 0x42,
        ClippedBitmapHard = 0x43
    };
    Type type = Solid;
    Rgba color;
    QTransform matrix; // gradient square or bitmap pixels to shape twips
    Gradient gradient;
    std::uint16_t bitmapId = 0;
    // A script's bitmap (beginBitmapFill) in place of bitmapId; drawn as it is at each render.
    std::shared_ptr<const QImage> pixels;

    bool isGradient() const { return type == Linear || type == Radial || type == Focal; }
    bool isBitmap() const { return type >= RepeatingBitmap && type <= ClippedBitmapHard; }
    bool bitmapRepeats() const { return type == RepeatingBitmap || type == RepeatingBitmapHard; }
    bool bitmapSmoothed() const { return type == RepeatingBitmap || type == ClippedBitmap; }
};

struct LineStyle {
    enum class Cap : std::uint8_t { Round, None, Square };
    enum class Join : std::uint8_t { Round, Bevel, Miter };
    double width = 0; // twips; 0 draws a hairline
    Rgba color;
    Cap startCap = Cap::Round, endCap = Cap::Round;
    Join join = Join::Round;
    double miterLimit = 3;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    bool hasFill = false;
    FillStyle fill;
};

// One shape record with absolute coordinates in twips.
struct ShapeRecord {
    enum class Kind : std::uint8_t { StyleChange, Line, Curve };
    Kind kind = Kind::Line;
    // StyleChange: which of the fields below changed.
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false, hasNewStyles = false;
    std::int32_t fill0 = 0, fill1 = 0, line = 0; // 1-based style indices; 0 = none
    std::int32_t styleTable = 0;                 // index into the shape's style tables after new styles
    // Edges: the control point (curves) and the end point; StyleChange: the move target.
    std::int32_t cx = 0, cy = 0, x = 0, y = 0;
};

struct StyleTable {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// Path outlines in plain arrays. QPainterPath keeps lazily built caches that
// are not safe to share between render threads, so each render builds its own
// QPainterPath from these.
struct PathData {
    enum Op : std::uint8_t { MoveTo, LineTo, QuadTo };
    std::vector<Op> ops;
    std::vector<QPointF> points; // one per MoveTo/LineTo, two per QuadTo (control, end)

    bool empty() const { return ops.empty(); }
    void moveTo(QPointF p)
    {
        ops.push_back(MoveTo);
        points.push_back(p);
    }
    void lineTo(QPointF p)
    {
        ops.push_back(LineTo);
        points.push_back(p);
    }
    void quadTo(QPointF c, QPointF p)
    {
        ops.push_back(QuadTo);
        points.push_back(c);
        points.push_back(p);
    }
    QPainterPath toPath(Qt::FillRule rule = Qt::OddEvenFill) const;
    QRectF bounds() const; // of every point, control points included
};

// A shape resolved for drawing: per style table, one closed outline per fill
// style and one open outline per line style, drawn fills first, then lines.
struct ShapeLayer {
    StyleTable styles;
    std::vector<PathData> fillPaths; // index = fill style index - 1
    std::vector<PathData> linePaths; // index = line style index - 1
    // Per fill: the edges it shares with a later fill. Stroked thinly under
    // the later fill, they keep antialiased neighbours from leaving a seam.
    std::vector<PathData> seamPaths;
};

struct ShapeGeometry {
    std::vector<ShapeLayer> layers;
    bool evenOdd = true;
    QPainterPath outline() const; // every fill, for masks and hit tests
};

struct Filter {
    enum class Kind : std::uint8_t {
        DropShadow,
        Blur,
        Glow,
        Bevel,
        GradientGlow,
        Convolution,
        ColorMatrix,
        GradientBevel,
        DisplacementMap
    };
    Kind kind = Kind::Blur;
    Rgba color, highlight;
    double blurX = 0, blurY = 0, angle = 0, distance = 0, strength = 1;
    bool inner = false, knockout = false, compositeSource = true, onTop = false;
    int passes = 1;
    std::vector<GradientStop> gradient;
    // Convolution: matrixX * matrixY values; colour matrix: 20 values.
    int matrixX = 0, matrixY = 0;
    double divisor = 1, bias = 0;
    bool clamp = true, preserveAlpha = false;
    std::vector<float> matrix;
    // Displacement: the map's pixels (a script's bitmap, as it is when drawn),
    // the map's offset from the object's corner, the channel (1 red, 2 green,
    // 4 blue, 8 alpha) that moves each axis, and what lands where a sample
    // falls outside the object (`color` for Edge::Color).
    enum class Edge : std::uint8_t { Wrap, Clamp, Ignore, Color };
    std::shared_ptr<const QImage> map;
    int mapX = 0, mapY = 0, componentX = 0, componentY = 0;
    double scaleX = 0, scaleY = 0;
    Edge edge = Edge::Wrap;
};

// One PlaceObject or RemoveObject of a timeline frame.
struct PlaceCommand {
    enum class Kind : std::uint8_t { Place, Remove };
    Kind kind = Kind::Place;
    int depth = 0;
    bool move = false; // modifies the object at the depth (PlaceObject2/3 move flag)
    std::optional<std::uint16_t> characterId;
    std::optional<QTransform> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<int> ratio;
    std::optional<std::string> name;
    std::optional<int> clipDepth;
    std::optional<std::vector<Filter>> filters;
    std::optional<BlendMode> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<Rgba> opaqueBackground;
    std::optional<std::string> className;
    Bytes clipActions; // PlaceObject2/3 clip event records, unparsed
};

struct SoundInfo {
    struct EnvelopePoint {
        std::uint32_t position44 = 0;
        std::uint16_t left = 0, right = 0;
    };
    bool syncStop = false, syncNoMultiple = false;
    std::optional<std::uint32_t> inPoint, outPoint;
    std::uint16_t loopCount = 1;
    std::vector<EnvelopePoint> envelope;
};

struct StartSound {
    std::uint16_t soundId = 0;
    std::string className; // StartSound2
    SoundInfo info;
};

struct SoundStreamHead {
    std::uint8_t playbackRate = 0; // 0 = 5.5 kHz, 1 = 11, 2 = 22, 3 = 44
    bool playback16Bit = true, playbackStereo = false;
    std::uint8_t format = 0; // 0 raw native, 1 ADPCM, 2 MP3, 3 raw little-endian, 4-6 Nellymoser, 11 Speex
    std::uint8_t rate = 0;
    bool is16Bit = true, stereo = false;
    std::uint16_t samplesPerBlock = 0;
    std::int16_t latencySeek = 0;
};

struct InitAction {
    std::uint16_t spriteId = 0;
    Bytes actions;
    // Where the tag lies among the movie's tags: it acts only on a sprite
    // whose definition was read by then (see Movie::definedAt).
    std::uint32_t tagOrder = 0;
};

struct Frame {
    std::vector<PlaceCommand> commands;
    std::vector<Bytes> actions;              // DoAction bodies, in file order
    std::vector<std::size_t> commandsBefore; // per DoAction: the place commands read before it
    std::vector<InitAction> initActions;
    std::vector<StartSound> startSounds;
    std::optional<SoundStreamHead> streamHead;
    std::optional<Bytes> streamBlock;
    std::vector<std::string> labels;
    std::optional<Rgba> backgroundColor;
};

struct Timeline {
    std::vector<Frame> frames; // frames whose ShowFrame was read
    int declaredFrameCount = 0;
    // A clip timeline only starts over from its last frame when that frame
    // was closed by a ShowFrame and the End tag followed.
    bool loops = true;
    // A clip's tags ended without a ShowFrame: it still enters the one frame
    // they make, but scripts count none.
    bool noShownFrame = false;
    std::map<std::string, int> labels; // lower-case label -> frame (from 0)

    int frameCount() const { return static_cast<int>(frames.size()); }
    // The frame (from 0) of a label, compared without letter case; -1 when absent.
    int frameOfLabel(std::string_view label) const;
};

// ---------------------------------------------------------------- characters

struct Character {
    enum class Kind : std::uint8_t { Shape, Morph, Bitmap, Font, Text, EditText, Sprite, Button, Sound, Video, Other };
    explicit Character(Kind k, std::uint16_t i) : kind(k), id(i) {}
    virtual ~Character() = default;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;
    const Kind kind;
    const std::uint16_t id;
};

struct Shape : Character {
    Shape(std::uint16_t i) : Character(Kind::Shape, i) {}
    int version = 1; // DefineShape 1-4
    QRectF bounds;   // twips
    ShapeGeometry geometry;
};

struct Morph : Character {
    Morph(std::uint16_t i) : Character(Kind::Morph, i) {}
    int version = 1;
    QRectF startBounds, endBounds;
    std::vector<FillStyle> startFills, endFills;
    std::vector<LineStyle> startLines, endLines;
    std::vector<ShapeRecord> startRecords, endRecords;
    // The shape at ratio 0..65535.
    ShapeGeometry geometryAt(int ratio) const;
    QRectF boundsAt(int ratio) const;
};

struct Bitmap : Character {
    Bitmap(std::uint16_t i) : Character(Kind::Bitmap, i) {}
    int tag = 0; // the defining tag code
    Bytes data;  // the tag body after the id
    Bytes jpegTables;
    int width = 0, height = 0; // known up front for lossless bitmaps, else after decoding
    std::size_t maxPixels = 0;
    // Decoded pixels (ARGB32_Premultiplied), a null image when undecodable.
    const QImage& image() const;

private:
    mutable std::once_flag m_once;
    mutable QImage m_image;
};

struct Font : Character {
    Font(std::uint16_t i) : Character(Kind::Font, i) {}
    int version = 1;
    std::string name;
    bool bold = false, italic = false, hasLayout = false, smallText = false;
    double emSize = 1024; // glyph units per em (20480 for DefineFont3)
    std::vector<PathData> glyphs;
    std::vector<std::uint16_t> codes; // character code of each glyph
    std::vector<double> advances;     // glyph units, with a layout
    double ascent = 0, descent = 0, leading = 0;
    std::unordered_map<std::uint32_t, int> glyphOfCode;
    int glyphFor(char32_t c) const
    {
        auto it = glyphOfCode.find(static_cast<std::uint32_t>(c));
        return it == glyphOfCode.end() ? -1 : it->second;
    }
};

struct TextRun {
    std::uint16_t fontId = 0;
    Rgba color;
    double height = 0; // twips
    double y = 0;
    struct Glyph {
        int index = 0;
        double x = 0;
    };
    std::vector<Glyph> glyphs;
};

struct Text : Character {
    Text(std::uint16_t i) : Character(Kind::Text, i) {}
    QRectF bounds;
    QTransform matrix;
    std::vector<TextRun> runs;
    // Drawn by the advanced text renderer (CSMTextSettings): hit as its box.
    bool advancedAntiAlias = false;
};

struct EditText : Character {
    EditText(std::uint16_t i) : Character(Kind::EditText, i) {}
    enum class Align : std::uint8_t { Left, Right, Center, Justify };
    QRectF bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false, autoSize = false;
    bool noSelect = false, border = false, html = false, useOutlines = false;
    std::optional<std::uint16_t> fontId;
    std::string fontClass;
    double height = 240; // twips
    Rgba color{0, 0, 0, 255};
    int maxLength = 0;
    Align align = Align::Left;
    double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0; // twips
    std::string variableName;
    QString initialText; // decoded, html markup kept
    // What a script set of its look; a movie's field fills its background
    // exactly when it has a border.
    std::optional<bool> background;
    Rgba borderColor{0, 0, 0, 255}, backgroundColor{255, 255, 255, 255};
    // Its text settings (CSMTextSettings), as scripts read them back.
    bool advancedAntiAlias = false;
    std::uint8_t gridFit = 1; // none, pixel, subpixel
    double thickness = 0, sharpness = 0;
};

struct Sprite : Character {
    Sprite(std::uint16_t i) : Character(Kind::Sprite, i) {}
    Timeline timeline;
    std::size_t tagBytes = 0; // the length of its own tags, as getBytesTotal reports it
};

struct ButtonRecord {
    enum State : std::uint8_t { Up = 1, Over = 2, Down = 4, HitTest = 8 };
    std::uint8_t states = 0;
    std::uint16_t characterId = 0;
    int depth = 0;
    QTransform matrix;
    ColorTransform colorTransform;
    std::vector<Filter> filters;
    BlendMode blendMode = BlendMode::Normal;
};

struct ButtonCondAction {
    // Bits as stored in DefineButton2 (little-endian word).
    enum : std::uint16_t {
        IdleToOverUp = 0x0001,
        OverUpToIdle = 0x0002,
        OverUpToOverDown = 0x0004,
        OverDownToOverUp = 0x0008,
        OverDownToOutDown = 0x0010,
        OutDownToOverDown = 0x0020,
        OutDownToIdle = 0x0040,
        IdleToOverDown = 0x0080,
        OverDownToIdle = 0x0100
    };
    std::uint16_t conditions = 0;
    int keyCode() const { return (conditions >> 9) & 0x7f; }
    Bytes actions;
};

struct Button : Character {
    Button(std::uint16_t i) : Character(Kind::Button, i) {}
    int version = 1;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonCondAction> actions;        // DefineButton: one entry, OverDownToOverUp
    std::optional<ColorTransform> colorTransform; // DefineButtonCxform
    // DefineButtonSound: over-up-to-idle, idle-to-over-up, over-up-to-over-down, over-down-to-over-up.
    std::array<std::optional<StartSound>, 4> sounds;
};

struct Sound : Character {
    Sound(std::uint16_t i) : Character(Kind::Sound, i) {}
    std::uint8_t format = 0, rate = 0;
    bool is16Bit = true, stereo = false;
    std::uint32_t sampleCount = 0;
    Bytes data;
};

struct Video : Character {
    Video(std::uint16_t i) : Character(Kind::Video, i) {}
    enum class Codec : std::uint8_t { H263 = 2, ScreenVideo = 3, VP6 = 4, VP6Alpha = 5, ScreenVideo2 = 6 };
    int frameCount = 0;
    int width = 0, height = 0; // pixels
    bool smoothing = false;
    // 0: as each frame asks; 1: never smoothed; higher: always.
    std::uint8_t deblocking = 0;
    Codec codec = Codec::H263;
    std::map<int, Bytes> frames; // VideoFrame data by frame number
    QRectF bounds() const { return QRectF(0, 0, width * 20.0, height * 20.0); }
};

struct ParseOptions {
    std::size_t maxBodyBytes = std::size_t(512) << 20; // decompressed body cap
    // What the frames, placements, scripts, characters and shape records built
    // from the body may occupy: a few bytes of file can stand for hundreds of
    // bytes of model, so the body cap alone does not bound memory. A movie that
    // needs more is kept as far as it fits, like a truncated one.
    std::size_t maxModelBytes = std::size_t(128) << 20;
    // How many times its packed size a compressed body may inflate to.
    std::size_t maxPackingRatio = swf::kMaxPackingRatio;
    std::size_t maxBitmapPixels = std::size_t(1) << 24; // width * height of one bitmap
    int maxSpriteNesting = 16;
};

class Movie {
public:
    // "FWS", "CWS" (zlib) or "ZWS" (LZMA); nullptr when the bytes are not a
    // movie. A truncated body (still
    // downloading, or damaged) yields the frames complete so far.
    static std::shared_ptr<const Movie> parse(Bytes fileBytes, const ParseOptions& options = {});
    // The same, taking the file's bytes: a plain movie's body then lives in
    // them instead of a copy.
    static std::shared_ptr<const Movie> parse(std::vector<std::uint8_t>&& fileBytes, const ParseOptions& options = {});

    // Different for every movie parsed while the program runs: what is kept
    // of one (pictures drawn from it) is never taken for another's that
    // lands at the same address.
    std::uint64_t serial() const { return m_serial; }
    int version() const { return m_version; }
    bool compressed() const { return m_compressed; }
    QRectF stageRect() const { return m_stage; } // twips
    QSize stageSize() const;                     // pixels, at least 1 x 1
    double frameRate() const { return m_frameRate; }
    Rgba backgroundColor() const { return m_background; }
    std::uint32_t declaredFileLength() const { return m_declaredLength; }
    // The bytes of the file as read (packed, for a compressed movie).
    std::size_t fileBytes() const { return m_fileBytes; }

    int declaredFrameCount() const { return m_timeline.declaredFrameCount; }
    int framesLoaded() const { return m_timeline.frameCount(); }
    // Frames to report to a player: the real count once complete.
    int frameCount() const { return m_complete ? framesLoaded() : std::max(declaredFrameCount(), framesLoaded()); }
    bool isComplete() const { return m_complete; }
    // True when the body ended inside a tag or the data was damaged.
    bool truncated() const { return m_truncated; }

    bool usesActionScript3() const { return m_as3; }
    // The author's choice for the movie run from disk: reach the network
    // rather than local files.
    bool asksForNetwork() const { return m_useNetwork; }
    bool hasScripts() const { return m_hasScripts; }    // DoAction, DoInitAction, DoABC or clip/button actions
    bool hasActionTags() const { return m_actionTags; } // DoAction, DoInitAction or DoABC tags only

    const Timeline& timeline() const { return m_timeline; }
    const Character* character(std::uint16_t id) const;
    // Where a character's definition lies: the main timeline's frame (from
    // 0) that holds it, and its place among the movie's tags.
    struct Definition {
        int frame = 0;
        std::uint32_t tagOrder = 0;
    };
    const Definition* definedAt(std::uint16_t id) const
    {
        auto it = m_definitions.find(id);
        return it != m_definitions.end() ? &it->second : nullptr;
    }
    template <class T> const T* characterAs(std::uint16_t id, Character::Kind k) const
    {
        const Character* c = character(id);
        return c && c->kind == k ? static_cast<const T*>(c) : nullptr;
    }
    const Font* font(std::uint16_t id) const { return characterAs<Font>(id, Character::Kind::Font); }
    const Sound* sound(std::uint16_t id) const { return characterAs<Sound>(id, Character::Kind::Sound); }
    const Bitmap* bitmap(std::uint16_t id) const { return characterAs<Bitmap>(id, Character::Kind::Bitmap); }
    const Sprite* sprite(std::uint16_t id) const { return characterAs<Sprite>(id, Character::Kind::Sprite); }
    const Button* button(std::uint16_t id) const { return characterAs<Button>(id, Character::Kind::Button); }
    std::size_t characterCount() const { return m_characters.size(); }
    // The embedded font of a name (letter case ignored) with outlines, in the
    // given style when the movie has it, else in another; null when none.
    const Font* fontNamed(const QString& name, bool bold, bool italic) const;

    // The nine-slice grid (DefineScalingGrid) of a sprite or button, twips in
    // its own space; null when it has none.
    const QRectF* scalingGrid(std::uint16_t id) const
    {
        auto it = m_scalingGrids.find(id);
        return it == m_scalingGrids.end() ? nullptr : &it->second;
    }

    // ExportAssets names (for attachMovie, attachSound, loadBitmap, imports
    // and StartSound2), matched in any letter case as movies expect; the
    // name in its own case first.
    std::optional<std::uint16_t> exportedId(const std::string& name) const;
    // Whether two linkage names name the same symbol.
    static bool sameLinkageName(std::string_view a, std::string_view b);
    // The names character `id` is exported under.
    std::vector<std::string> exportedNames(std::uint16_t id) const;

    // ImportAssets: characters this movie takes by name from another movie.
    struct Import {
        std::string url;
        std::vector<std::pair<std::uint16_t, std::string>> symbols; // own id, exported name
    };
    const std::vector<Import>& imports() const { return m_imports; }

    const ParseOptions& options() const { return m_options; }

    // Text of version-dependent encoding: UTF-8 from version 6, Windows-1252 below.
    QString decodeText(std::string_view bytes) const;

private:
    friend class MovieParser;
    Movie() = default;

    std::vector<std::uint8_t> m_body; // decompressed bytes after the 8-byte header
    int m_version = 0;
    bool m_compressed = false;
    std::size_t m_fileBytes = 0;
    std::uint32_t m_declaredLength = 0;
    QRectF m_stage;
    double m_frameRate = 12;
    static std::uint64_t nextSerial();
    std::uint64_t m_serial = nextSerial();
    Rgba m_background{255, 255, 255, 255};
    bool m_backgroundSet = false;
    bool m_actionTags = false;
    bool m_complete = false, m_truncated = false, m_as3 = false, m_hasScripts = false;
    bool m_useNetwork = false;
    Timeline m_timeline;
    std::unordered_map<std::uint16_t, std::unique_ptr<Character>> m_characters;
    std::unordered_map<std::uint16_t, Definition> m_definitions;
    std::map<std::string, std::uint16_t> m_exports;
    std::vector<Import> m_imports;
    std::unordered_map<std::uint16_t, QRectF> m_scalingGrids;
    ParseOptions m_options;
};

} // namespace flash
