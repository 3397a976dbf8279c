#pragma once
// The playing state of one movie: a tree of display-object instances built
// from the movie's timelines, and its rendering with QPainter.
//
// A Stage belongs to one thread at a time; many Stages may share one Movie.
// Frames are counted from 0 throughout.

#include "Player/Display/FieldFormat.h"
#include "Player/Model/FlvFile.h"
#include "Player/Model/Movie.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

enum class ScaleMode : std::uint8_t { ShowAll, NoBorder, ExactFit, NoScale };

struct RenderOptions {
    ScaleMode scaleMode = ScaleMode::ShowAll;
    bool antialias = true;                // high quality: antialiased edges ...
    bool smoothBitmaps = true;            // ... and smoothed bitmaps where the movie allows it
    std::int64_t backgroundOverride = -1; // 0xRRGGBB, or -1 for the movie's own colour
    // Rendering stops early (leaving what is drawn) when this turns true or the
    // time limit passes; 0 = no limit.
    const std::atomic<bool>* cancel = nullptr;
    int timeLimitMs = 0;
    // Into an image, a large frame may be painted as this many horizontal
    // bands at once, each by a thread of its own; the picture is the same.
    int bands = 1;
    // An object whose picture is the same as at the last frame painted (it
    // may have moved by whole pixels) is drawn from that picture, kept,
    // rather than rasterised again; the frame is the same to the bit.
    // MANTARO_STILL_PICTURES=0 in the environment turns it off by default.
    bool keepStillPictures = stillPicturesByDefault();

    static bool stillPicturesByDefault();
};

// The bands a frame shown on screen is painted in on this machine: a band for
// each core it may use, up to a few (past that each band's own visit of every
// object outweighs the pixels it saves).
int screenPaintingBands();

// Stage twips to viewport pixels for a scale mode (centred).
QTransform stageToViewport(const QRectF& stageTwips, const QRectF& viewport, ScaleMode mode);

class Stage;

// One clip event record of a PlaceObject2/3 (the handlers a sprite instance
// carries on the timeline that placed it).
struct ClipAction {
    // Bits of the event word as stored from version 6 (versions up to 5 store the low 16).
    enum Event : std::uint32_t {
        Load = 0x1,
        EnterFrame = 0x2,
        Unload = 0x4,
        MouseMove = 0x8,
        MouseDown = 0x10,
        MouseUp = 0x20,
        KeyDown = 0x40,
        KeyUp = 0x80,
        Data = 0x100,
        Initialize = 0x200,
        Press = 0x400,
        Release = 0x800,
        ReleaseOutside = 0x1000,
        RollOver = 0x2000,
        RollOut = 0x4000,
        DragOver = 0x8000,
        DragOut = 0x10000,
        KeyPress = 0x20000,
        Construct = 0x40000
    };
    // The events that make a sprite instance answer the mouse like a button.
    static constexpr std::uint32_t kButtonEvents =
        Press | Release | ReleaseOutside | RollOver | RollOut | DragOver | DragOut;

    std::uint32_t events = 0;
    std::uint8_t keyCode = 0; // KeyPress only
    // A copy: instances outlive the parse they came from while a download grows.
    std::vector<std::uint8_t> actions;
};

// The clip event records of a PlaceObject2/3 (from its reserved word on).
// Untrusted bytes: a record that does not fit ends the list.
std::vector<ClipAction> parseClipActions(Bytes data, int swfVersion);

// What scripts drew into a clip with its drawing methods (twips, in drawing
// order); it shows under the clip's children.
// One thing's part of what the display keeps for a movie's scripts (a
// drawing's points, a field's text): `total` is shared with the engine that
// counts it against the movie's memory budget; a copy adds its own, a thing
// that goes takes its own back.
struct KeptBytes {
    std::shared_ptr<std::size_t> total;
    std::size_t own = 0;
    KeptBytes() = default;
    KeptBytes(const KeptBytes& o) : total(o.total), own(o.own)
    {
        if (total)
            *total += own;
    }
    KeptBytes& operator=(const KeptBytes&) = delete;
    ~KeptBytes()
    {
        if (total)
            *total -= own;
    }
    void add(std::size_t bytes) { set(own + bytes); }
    // Now holds `bytes`, counted in `to` from here on.
    void set(std::size_t bytes, const std::shared_ptr<std::size_t>& to = nullptr)
    {
        if (to && to != total) {
            if (total)
                *total -= own;
            total = to;
            *total += own;
        }
        if (total)
            *total += bytes - own; // wraps back when it shrinks
        own = bytes;
    }
};

struct ClipDrawing {
    KeptBytes bytes;
    ShapeGeometry geometry;
    QPointF pen;
    int fillLayer = -1; // the layer of the fill begun and not yet ended
    QPointF fillStart;
    int lineLayer = -1; // the layer new line segments go to; -1 = no line style
    LineStyle line;
    bool hasLine = false;
    std::size_t points = 0; // every point drawn, for the cap
    // Of every fill and line, line widths included; empty when nothing is drawn.
    QRectF bounds() const;
};

// Pixels a script owns (BitmapData), premultiplied ARGB32, changed in place:
// a clip it is attached to shows it as it is at each render.
struct BitmapSurface {
    QImage image; // null once disposed
    bool transparent = true;
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    enum class Kind : std::uint8_t { Root, Shape, Morph, Bitmap, Text, EditText, Sprite, Button, Video, Other };

    Kind kind() const { return m_kind; }
    const Character* character() const { return m_character; }
    std::uint16_t characterId() const { return m_character ? m_character->id : 0; }
    int depth() const { return m_depth; }
    const std::string& name() const { return m_name; }
    // Named "instanceN" by the player, having been placed without a name.
    bool numbered() const { return m_numbered; }
    // Null once the parent is gone: a script may keep a removed clip alive
    // longer than the timeline it was taken from.
    DisplayObject* parent() const { return m_parentAlive.expired() ? nullptr : m_parent; }
    // Taken off a parent's display list (as against a root, which never had one).
    bool detached() const { return m_parent != nullptr && !m_onStage; }
    // False once removed from the display list (queued handles may outlive it).
    bool isOnStage() const { return m_onStage; }
    // "/" for the root, "/a/b" below it (instance names, or "instanceN" for unnamed ones).
    std::string targetPath() const;

    const QTransform& matrix() const { return m_matrix; } // twips, relative to the parent
    const ColorTransform& colorTransform() const { return m_cxform; }
    int ratio() const { return m_ratio; }
    int clipDepth() const { return m_clipDepth; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    BlendMode blendMode() const { return m_blend; }
    const std::vector<Filter>& filters() const { return m_filters; }
    void setFilters(std::vector<Filter> f) { m_filters = std::move(f); }
    // Drawn once into a bitmap at a whole pixel and that bitmap shown.
    bool cacheAsBitmap() const { return m_cacheAsBitmap; }
    void setCacheAsBitmap(bool v) { m_cacheAsBitmap = v; }
    // The window its content shows through (twips, its own space): the
    // content moves by minus its corner and is cut to its size.
    const std::optional<QRectF>& scrollRect() const { return m_scrollRect; }
    void setScrollRect(std::optional<QRectF> r) { m_scrollRect = r; }
    // The scales and rotation scripts last set, with the matrix they made:
    // they read back as set while the matrix scales and turns as that one.
    struct ScaleRotation {
        double sx = 1, sy = 1, rot = 0;
        QTransform matrix;
    };
    // A colour filling its bounds under what it draws.
    const std::optional<Rgba>& opaqueBackground() const { return m_opaqueBackground; }
    void setOpaqueBackground(std::optional<Rgba> c) { m_opaqueBackground = c; }
    // A script's bitmap attached here (attachBitmap); null for every other object.
    const BitmapSurface* surface() const { return m_surface.get(); }
    bool smoothing() const { return m_smoothing; }

    // Timelines: the root and sprite instances.
    bool hasTimeline() const { return m_timeline != nullptr; }
    const Timeline* timeline() const { return m_timeline; }
    int currentFrame() const { return m_frame; }
    int frameCount() const { return m_timeline ? m_timeline->frameCount() : 0; }
    bool isPlaying() const { return m_playing; }
    void play() { m_playing = true; }
    void stop() { m_playing = false; }

    // Buttons.
    const Button* button() const;
    ButtonRecord::State buttonState() const { return m_buttonState; }

    // Edit texts: the shown text (initially the field's own).
    const QString& text() const { return m_text; }
    void setText(const QString& t) { m_text = t; }
    // Formats scripts gave its text: [0] is the one new text takes, the
    // characters index them; none when no script set one.
    const std::vector<FieldFormat>& fieldFormats() const { return m_fieldFormats; }
    const std::vector<std::uint16_t>& charFormats() const { return m_charFormats; }

    // Sprite instances: the clip event handlers of the command that placed them.
    std::span<const ClipAction> clipActions() const
    {
        return m_clipActions ? std::span<const ClipAction>(*m_clipActions) : std::span<const ClipAction>();
    }
    // The union of the events its handlers answer.
    std::uint32_t clipEvents() const { return m_clipEvents; }

    // Children by depth (root, sprites and buttons).
    const std::map<int, std::shared_ptr<DisplayObject>>& children() const { return m_children; }
    DisplayObject* childByName(std::string_view name) const;

    // What scripts drew into it; null when nothing.
    const ClipDrawing* drawing() const { return m_drawing.get(); }
    // The clip a script set as its mask (setMask), while that one is on stage.
    std::shared_ptr<DisplayObject> scriptMask() const
    {
        auto m = m_scriptMask.lock();
        return m && m->isOnStage() ? m : nullptr;
    }
    // A clip set as another's mask by a script: it shapes that one and is not drawn.
    bool isScriptMask() const { return m_isScriptMask; }

    // The root of a movie loaded by a script (into a level or a clip) and the
    // address it came from.
    bool isLoadedRoot() const { return m_loadedRoot; }
    const std::string& url() const { return m_url; }
    // A level's root: its number (0 for the main timeline); -1 for others.
    int level() const { return m_level; }
    // The movie whose definitions its timeline uses; null for the Stage's own.
    const Movie* sourceMovie() const { return m_source; }
    // A Video object's attached stream (Video.attachVideo); null when none.
    const VideoFeed* feed() const { return m_feed.get(); }
    void setFeed(std::shared_ptr<const VideoFeed> feed) { m_feed = std::move(feed); }

    // ---- What scripts change. A script that places or recolours an object
    // takes it from its timeline: later place commands leave its matrix and
    // colours alone.
    bool placedByScript() const { return m_scriptMoved; }
    void markPlacedByScript() { m_scriptMoved = true; }
    // The matrix alone (the player's own layout, a new object's place): the
    // scales and rotation a script set read back while it still scales and
    // turns as theirs did.
    void setMatrix(const QTransform& m) { m_matrix = m; }
    // A script sets the whole matrix: scales and rotation read back from it.
    void setMatrixByScript(const QTransform& m)
    {
        m_matrix = m;
        m_scaleRotation.reset();
        m_scriptMoved = true;
    }
    // A script sets scales and rotation, and the matrix they make.
    const std::optional<ScaleRotation>& scaleRotation() const { return m_scaleRotation; }
    void setScaleRotation(const ScaleRotation& set)
    {
        m_matrix = set.matrix;
        m_scaleRotation = set;
    }
    void setColorTransformByScript(const ColorTransform& cx)
    {
        m_cxform = cx;
        m_scriptMoved = true;
    }
    // Another object's matrix and colours, given by a script.
    void takeTransformOf(const DisplayObject& source)
    {
        setMatrixByScript(source.m_matrix);
        m_cxform = source.m_cxform;
    }
    // Its own twips to the stage's, and its colours as the stage shows them.
    QTransform worldMatrix() const;
    ColorTransform worldColorTransform() const;
    void setBlendMode(BlendMode mode) { m_blend = mode; }
    // Renamed by a script (no more "instanceN").
    void rename(const std::string& name)
    {
        m_name = name;
        m_numbered = false;
    }
    // What a root answers for its name once a script set one; its path keeps the level's name.
    const std::string& rootName() const { return m_rootName; }
    void setRootName(const std::string& name) { m_rootName = name; }
    // _lockroot: scripts of the movies inside see it as their _root.
    bool locksRoot() const { return m_lockRoot; }
    void setLocksRoot(bool on) { m_lockRoot = on; }
    // Its own _focusrect; none: the movie's.
    const std::optional<bool>& focusRect() const { return m_focusRect; }
    void setFocusRect(std::optional<bool> on) { m_focusRect = on; }
    void setUrl(const std::string& url) { m_url = url; }
    // Its script constructor and construct events ran (once).
    bool constructed() const { return m_constructed; }
    void markConstructed() { m_constructed = true; }
    // A script asked its timeline to go to a frame (a clip of no frames then
    // stands on its first rather than before it).
    bool gotoAsked() const { return m_gotoAsked; }
    void noteGotoAsked() { m_gotoAsked = true; }
    // Taken off its depth, waiting below the others for its unload handlers.
    bool parked() const { return m_parked; }
    // Its clip handlers, held for as long as the caller runs them.
    std::shared_ptr<const std::vector<ClipAction>> sharedClipActions() const { return m_clipActions; }
    // A script sets the clip whose shape it shows through (null for none);
    // a mask is not drawn itself.
    void setScriptMask(const std::shared_ptr<DisplayObject>& mask);
    // What scripts draw into it, made on first use and counted in `total`.
    ClipDrawing& drawingToChange(const std::shared_ptr<std::size_t>& total);
    ClipDrawing* drawingToChange() { return m_drawing.get(); }
    void clearDrawing() { m_drawing.reset(); }
    // An edit text made or resized by a script shows its own definition.
    void setDefinition(const Character* c) { m_character = c; }

    // Edit texts. A script's text, `bytes` of it counted in `total`.
    void keepText(const QString& text, std::size_t bytes, const std::shared_ptr<std::size_t>& total)
    {
        m_text = text;
        m_textBytes.set(bytes, total);
    }
    std::size_t keptTextBytes() const { return m_textBytes.own; }
    // Formats for its text as a script gives them: `chars` index `formats`.
    void setFieldFormats(std::vector<FieldFormat> formats) { m_fieldFormats = std::move(formats); }
    void setCharFormats(std::vector<std::uint16_t> chars) { m_charFormats = std::move(chars); }
    // The selection, from where it was started to the caret, in characters; -1 before any.
    int selectionAnchor() const { return m_selAnchor; }
    int caret() const { return m_selCaret; }
    void select(int anchor, int caret)
    {
        m_selAnchor = anchor;
        m_selCaret = caret;
    }
    // The first line shown (from 0) and how many pixels the text is moved
    // left; the caller keeps each within the text.
    int scrollLine() const { return m_scrollLine; }
    void setScrollLine(int line) { m_scrollLine = line; }
    double hscroll() const { return m_hscroll; }
    void setHScroll(double pixels) { m_hscroll = pixels; }

    // ---- What the Stage does as it plays timelines, places and removes
    // instances and loads movies. Each keeps what the display list holds to:
    // a child sits in its parent's list at its own depth, with that parent.
    using ChildList = std::map<int, std::shared_ptr<DisplayObject>>;
    // What it is: set as it is made, and again when a timeline swaps the
    // definition of an instance in place.
    void becomeKind(Kind kind, const Character* c)
    {
        m_kind = kind;
        m_character = c;
    }
    // Where it was born: the frame of its parent's timeline that placed it
    // and that command's ratio, the movie whose definitions it uses (null:
    // the Stage's own), the tick and the Stage's creation order.
    struct Birth {
        int placedFrame = -1;
        int placedRatio = 0;
        const Movie* source = nullptr;
        std::uint64_t tick = 0;
        int serial = 0;
    };
    void setBirth(const Birth& b)
    {
        m_placedFrame = b.placedFrame;
        m_placedRatio = b.placedRatio;
        m_source = b.source;
        m_createdTick = b.tick;
        m_serial = b.serial;
    }
    int placedFrame() const { return m_placedFrame; }
    int placedRatio() const { return m_placedRatio; }
    std::uint64_t createdTick() const { return m_createdTick; }
    int serial() const { return m_serial; }
    // Placed without a name that scripts can reach: the player calls it "instanceN".
    void nameByNumber(int n)
    {
        m_name = "instance" + std::to_string(n);
        m_numbered = true;
    }
    // What a place command sets; the rest stays as it is.
    void applyPlaceCommand(const PlaceCommand& c);
    // Back to what a timeline's object has before a rebuilt frame's command
    // sets its own; the matrix and colours only with `transformToo`.
    void resetPlaceProperties(bool transformToo);
    // The clip handlers of the command that placed it.
    void setClipActions(std::shared_ptr<const std::vector<ClipAction>> actions);
    // A duplicate takes its original's place, colours, visibility, clip
    // handlers and a copy of its drawing; answers the bytes that copy holds.
    std::size_t copyLookOf(const DisplayObject& original);

    // `child` goes to `depth` of this one's list, which is its parent from
    // now on; whatever was there must have been taken off first.
    void placeChild(int depth, std::shared_ptr<DisplayObject> child);
    // Takes the child at `it` off the list; answers the one after it.
    ChildList::const_iterator takeChildOff(ChildList::const_iterator it);
    // The child at `it` to `depth`, where none is; answers the one after its old place.
    ChildList::const_iterator moveChild(ChildList::const_iterator it, int depth);
    // A script moves `child` to `depth`; one there takes its old depth. Both
    // are out of the timeline's hands from then on. False when `child`'s
    // depth holds nothing here.
    bool swapChildDepth(const DisplayObject& child, int depth);
    // The list empties (the Stage has taken each child off first).
    void clearChildren() { m_children.clear(); }
    // Off the display list for good.
    void leaveStage() { m_onStage = false; }
    // Waits below the others for its unload handlers.
    void park() { m_parked = true; }
    // Made by a script: timeline jumps leave it alone.
    bool createdByScript() const { return m_dynamic; }
    void markCreatedByScript() { m_dynamic = true; }
    // A timeline object a script moved to another depth.
    bool depthSetByScript() const { return m_scriptDepth; }

    // The timeline it plays and where its playhead is.
    void setTimeline(const Timeline* t) { m_timeline = t; }
    void setCurrentFrame(int frame) { m_frame = frame; }
    // Buttons: the state it shows (the Stage builds that state's children).
    void setButtonState(ButtonRecord::State state) { m_buttonState = state; }
    // `movie`, loaded from `url`, plays here from its first frame, which it
    // enters at `tick`; it counts as constructed.
    void becomeLoadedRoot(const Movie& movie, const std::string& url, std::uint64_t tick);
    // Its loaded content went: it keeps answering as a loaded root.
    void markLoadedRoot() { m_loadedRoot = true; }
    // A level's root takes level `n` (and the depth it answers with).
    void setLevel(int n)
    {
        m_level = n;
        m_depth = n;
    }
    // Shows a script's bitmap.
    void showSurface(std::shared_ptr<const BitmapSurface> surface, bool smoothing)
    {
        m_surface = std::move(surface);
        m_smoothing = smoothing;
    }

private:
    Kind m_kind = Kind::Other;
    const Character* m_character = nullptr;
    DisplayObject* m_parent = nullptr; // read through parent(): it may dangle
    std::weak_ptr<DisplayObject> m_parentAlive;
    void setParent(DisplayObject* p)
    {
        m_parent = p;
        m_parentAlive = p ? p->weak_from_this() : std::weak_ptr<DisplayObject>();
    }
    int m_depth = 0;
    std::string m_name;
    bool m_onStage = true;
    QTransform m_matrix;
    ColorTransform m_cxform;
    int m_ratio = 0;
    int m_clipDepth = 0;
    bool m_visible = true;
    bool m_cacheAsBitmap = false;
    std::optional<QRectF> m_scrollRect;
    std::optional<ScaleRotation> m_scaleRotation;
    std::optional<Rgba> m_opaqueBackground;
    BlendMode m_blend = BlendMode::Normal;
    std::vector<Filter> m_filters;

    const Timeline* m_timeline = nullptr;
    int m_frame = 0;
    bool m_playing = true;
    int m_placedFrame = -1; // the parent frame whose command created it
    int m_placedRatio = 0;  // the ratio it was created with
    std::uint64_t m_createdTick = 0;
    ButtonRecord::State m_buttonState = ButtonRecord::Up;
    QString m_text;
    KeptBytes m_textBytes; // what scripts put in it, counted by their engine
    std::vector<FieldFormat> m_fieldFormats;
    std::vector<std::uint16_t> m_charFormats;
    std::map<int, std::shared_ptr<DisplayObject>> m_children;
    int m_serial = 0; // creation order
    std::shared_ptr<const std::vector<ClipAction>> m_clipActions;
    std::uint32_t m_clipEvents = 0;
    bool m_dynamic = false;          // created by a script: timeline jumps leave it alone
    bool m_scriptDepth = false;      // a timeline object a script moved to another depth
    bool m_scriptMoved = false;      // a script set where it is: timeline commands leave its matrix
    std::optional<bool> m_focusRect; // its own _focusrect; none: the movie's
    bool m_numbered = false;
    bool m_parked = false;           // taken off its depth, waiting below the others for its unload handlers
    const Movie* m_source = nullptr; // the movie its timeline's ids belong to when imported
    bool m_constructed = false;      // its script constructor and construct events ran
    bool m_gotoAsked = false;
    std::shared_ptr<ClipDrawing> m_drawing;
    std::weak_ptr<DisplayObject> m_scriptMask;
    bool m_isScriptMask = false;
    bool m_loadedRoot = false;
    bool m_lockRoot = false; // _lockroot: scripts of the movies inside see it as their _root
    std::string m_url;
    std::shared_ptr<const VideoFeed> m_feed;
    // What a level's root answers for _name once a script set it; its path
    // keeps the level's name.
    std::string m_rootName;
    int m_level = -1;
    std::shared_ptr<const BitmapSurface> m_surface;
    bool m_smoothing = false;
    // Edit texts: the selection, from where it was started to where the
    // caret is (equal for a bare caret), in characters; -1 before any.
    int m_selAnchor = -1, m_selCaret = -1;
    // Edit texts: the first line shown (from 0) and how many pixels the text
    // is moved left, each kept within the text when set.
    int m_scrollLine = 0;
    double m_hscroll = 0;
};

// A frame that a timeline has just entered, for the scripting and sound code.
struct EnteredFrame {
    std::shared_ptr<DisplayObject> target; // the root or a sprite instance
    int frame = 0;                         // from 0
    const Frame* data = nullptr;           // its actions, sounds and stream block
    bool jumped = false;                   // entered by a goto rather than by playing
    // The first frame of an instance just created (or of the root as the
    // Stage was built): the moment its load handlers run.
    bool placed = false;
    // Not a frame: the moment of the tick at which `target` hears its
    // enterFrame event (data is null).
    bool enterFrameEvent = false;
    // Not a frame: the moment `target`, which a timeline's frame just took
    // off, hears its unload event: in the order of that frame's tags, so a
    // DoAction after the removal sees the handlers' work, one before it not.
    bool unloadEvent = false;
    // The frame's actions this entry runs: a frame whose DoActions lie
    // between its place commands is entered in pieces, each in file order
    // with the first frames of what it places; the later pieces are `continued`.
    std::size_t firstAction = 0, endAction = SIZE_MAX;
    bool continued = false;
    std::span<const Bytes> actionRange() const
    {
        if (!data)
            return {};
        const std::size_t end = std::min(endAction, data->actions.size());
        return firstAction < end ? std::span<const Bytes>(data->actions).subspan(firstAction, end - firstAction)
                                 : std::span<const Bytes>();
    }
};

// Characters a movie takes from other movies (ImportAssets), by its own id.
struct ImportedCharacter {
    std::shared_ptr<const Movie> movie;
    const Character* character = nullptr;
};
using ImportedCharacters = std::map<std::uint16_t, ImportedCharacter>;

// How the code of a movie's version reads a clip path: version 4 parts
// names by slashes and colons alone and knows no _root, _parent or this;
// from version 7 a clip's name matches only as written. A target named
// for SetTarget knows no "this" either.
struct PathRules {
    bool dotted = true;
    bool exactCase = false;
    bool thisNamesBase = true;
};

class Stage {
public:
    explicit Stage(std::shared_ptr<const Movie> movie);
    Stage(std::shared_ptr<const Movie> movie, bool recordEnteredFrames, ImportedCharacters imports);
    // With recording on from the start, so that the first frames entered
    // while the Stage is built (the root's frame 0 and those of the sprites
    // it places) are the first ones takeEnteredFrames() answers.
    Stage(std::shared_ptr<const Movie> movie, bool recordEnteredFrames);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    const Movie& movie() const { return *m_movie; }
    const std::shared_ptr<const Movie>& moviePtr() const { return m_movie; }

    // Continues with a longer parse of the same download (more frames, more
    // definitions): every instance, playhead and playing state stays, and the
    // timelines go on into the new frames. False, with nothing changed, when
    // `longer` does not continue this movie.
    bool extend(std::shared_ptr<const Movie> longer);
    DisplayObject& root() { return *m_root; }
    const DisplayObject& root() const { return *m_root; }

    // The main timeline.
    int currentFrame() const { return m_root->currentFrame(); }
    int frameCount() const { return m_root->frameCount(); }
    bool isPlaying() const { return m_root->isPlaying(); }
    void play() { m_root->play(); }
    void stop() { m_root->stop(); }
    bool loop() const { return m_loop; }
    void setLoop(bool on) { m_loop = on; }

    // Moves the main timeline to a frame (clamped to the loaded frames), by
    // playing forward or by rebuilding the display list from frame 0; objects
    // that stay in place keep their state. Answers the frame reached.
    // Without `actions` the frame reached runs none of its own.
    int gotoFrame(int frame, bool actions = true);
    // The same for a sprite instance's timeline.
    void gotoFrame(DisplayObject& timeline, int frame, bool actions = true);
    // One tick: the main timeline (when playing) and every playing sprite
    // advance one frame. The main timeline wraps to 0 when looping, else stops
    // on its last loaded frame; sprites always wrap. Timelines advance the
    // newest instance first and the root last.
    void nextFrame();

    // Frames entered since the last call, in the order they were entered.
    // Nothing is recorded while recording is off (the default).
    void setRecordEnteredFrames(bool on) { m_record = on; }
    // With it, each tick also records the moment each timeline hears its
    // enterFrame event (entries with enterFrameEvent set), for scripts.
    void setRecordEnterFrameEvents(bool on) { m_recordEnterFrame = on; }
    std::vector<EnteredFrame> takeEnteredFrames();

    // "/a/b", "_root.a.b", "a/b" (from `from`, default the root), "..", "_parent".
    DisplayObject* find(std::string_view path, DisplayObject* from = nullptr, PathRules rules = {});

    // The top-most visible button whose hit area holds the point (stage pixels).
    std::shared_ptr<DisplayObject> hitTestButton(QPointF stagePoint) const;
    // The same, counting also sprite instances with button handlers
    // (ClipAction::kButtonEvents), which take the point anywhere on their shapes.
    // `hearsMouse` names more sprites that do (those scripts gave handlers);
    // `refusesMouse` those that do not (disabled ones): such a button or
    // sprite with handlers is passed over with all it holds, while the
    // children of such a sprite without handlers still count. `hitAreaOf`
    // names the clip whose shapes take the point for a sprite (null: its own).
    std::shared_ptr<DisplayObject> hitTestInteractive(QPointF stagePoint,
        const std::function<bool(DisplayObject&)>& hearsMouse = {},
        const std::function<bool(DisplayObject&)>& refusesMouse = {},
        const std::function<DisplayObject*(DisplayObject&)>& hitAreaOf = {}) const;
    // Exact bounds (twips) of what an instance shows, drawn under `m`; empty
    // when it shows nothing.
    QRectF boundsOf(const DisplayObject& o, const QTransform& m) const;
    // Bounds (twips) of a button's hit area drawn under `m`; empty without one.
    QRectF hitAreaOf(const DisplayObject& button, const QTransform& m) const;
    // Whether `point` (in the space `m` maps into) lies on what an instance shows.
    bool shapeContains(const DisplayObject& o, const QTransform& m, QPointF point) const;
    // Whether `mask`, drawn under `m`, lets `point` (twips) through as a mask.
    bool maskContains(const DisplayObject& mask, const QTransform& m, QPointF point) const;
    // The link (<a href target>) of a text field's markup shown at `local`
    // (twips in the field's own space); none off every link.
    struct FieldLink {
        std::string url, target;
    };
    std::optional<FieldLink> linkAt(const DisplayObject& field, QPointF local) const;

    // Instances on stage whose clip handlers answer any of `events`, every
    // parent before its children.
    std::vector<std::shared_ptr<DisplayObject>> instancesWithClipEvents(std::uint32_t events);
    void setButtonState(DisplayObject& button, ButtonRecord::State state);

    // Draws the current frame into the viewport of the painter's device.
    void render(QPainter& painter, const QRectF& viewport, const RenderOptions& options = {}) const;
    // What the renderer keeps between frames (filtered and cached clips'
    // layers, recoloured bitmaps): how many, their bytes, and how many
    // pictures it has drawn for keeping since the movie was parsed.
    struct KeptPictures {
        std::size_t count = 0, bytes = 0;
        std::uint64_t made = 0;
    };
    KeptPictures keptPictures() const;
    // The same for the pictures of objects that stayed as they were (see
    // RenderOptions::keepStillPictures).
    KeptPictures keptStillPictures() const;
    // Viewport pixels to stage pixels, for the same viewport and options.
    QPointF viewportToStage(QPointF p, const QRectF& viewport, const RenderOptions& options = {}) const;

    Rgba backgroundColor() const { return m_background; }
    // A handle that keeps an instance alive (the root's for the root).
    std::shared_ptr<DisplayObject> handleOf(DisplayObject& o) { return sharedOf(o); }

    // ---- movies loaded by scripts. The Stage keeps every movie it was given
    // as long as it lives, since instances and queued frames point into them.
    // Level n's root (0 = the main timeline); null when the level is empty.
    DisplayObject* level(int n);
    // Levels above 0, by number; drawn above the main timeline, higher ones on top.
    const std::map<int, std::shared_ptr<DisplayObject>>& levels() const { return m_levels; }
    // The root `o` belongs to: the main timeline or a level's root.
    DisplayObject* rootOf(DisplayObject* o);
    // What `target` plays becomes `movie`'s main timeline, from its first
    // frame: its children and drawing go, it keeps its name, depth, matrix
    // and place. For the main timeline every level goes as well.
    void loadInto(DisplayObject& target, std::shared_ptr<const Movie> movie, const std::string& url);
    // Level n (above 0) as an empty clip standing for `character` (one with
    // no frames of its own), made before any movie lands there; the level
    // it already is when there is one.
    DisplayObject* addLevel(int n, const Character* character);
    // Loads into level n (above 0), making the level when it is empty.
    DisplayObject* loadLevel(int n, std::shared_ptr<const Movie> movie, const std::string& url);
    // Empties a clip's loaded content (it stays, with no frames), or removes level n.
    void unloadContent(DisplayObject& target);
    void unloadLevel(int n);
    // A level's root moved to level `to` (swapDepths): a level there takes its old number.
    bool moveLevel(int from, int to);

    // Shows a script's bitmap in `parent` at `depth` (replacing what is there);
    // `placeholder` is the bitmap character such instances are made of. Null
    // when the caps on instances refuse it.
    DisplayObject* attachSurface(DisplayObject& parent, int depth, std::shared_ptr<const BitmapSurface> surface,
        bool smoothing, const Character* placeholder);
    // ---- what scripts do to the display list.
    // The definition `id` names on a timeline: its loaded movie's, else the
    // Stage's movie's or one it imports.
    const Character* characterFor(const DisplayObject& timeline, std::uint16_t id) const;
    // The frames entered so far: a mark for placedSince().
    std::size_t enteredMark() const { return m_entered.size(); }
    // The instances placed (their first frame entered) since the mark, in order.
    std::vector<std::shared_ptr<DisplayObject>> placedSince(std::size_t mark) const;
    // The root's handle.
    const std::shared_ptr<DisplayObject>& rootHandle() const { return m_root; }
    // Whether an object (or what it holds) has unload handlers to hear: a
    // sprite taken off that does waits, parked, for them (null: none does).
    void setHearsUnload(std::function<bool(const DisplayObject&)> hears) { m_hearsUnload = std::move(hears); }
    // Sprites taken off the display list since the last call, for their unload events.
    std::vector<std::shared_ptr<DisplayObject>> takeRemoved() { return std::exchange(m_removed, {}); }
    std::size_t removedCount() const { return m_removed.size(); }
    // A parked clip has heard its unload handlers: it leaves with the next frame.
    void markUnloaded(const std::shared_ptr<DisplayObject>& clip);
    // What the timelines warned of since the last call.
    std::vector<std::string> takeWarnings() { return std::exchange(m_warnings, {}); }
    // The one object whose leaving the scripts must hear of (what holds the
    // keyboard focus), however it goes. A timeline taking it (or what holds
    // it) off, by a remove, a jump or a new instance at its depth, calls
    // `leaving` first, while it is still in its place; that may run scripts.
    // Gone any other way (a load over its clip), it is kept, until taken,
    // for the scripts to hear of it later.
    void watchLeaving(DisplayObject* o)
    {
        m_watched = o;
        m_watchedLeft.reset();
    }
    void setOnWatchedLeaving(std::function<void(const std::shared_ptr<DisplayObject>&)> leaving)
    {
        m_watchedLeaving = std::move(leaving);
    }
    std::shared_ptr<DisplayObject> takeWatchedLeft() { return std::move(m_watchedLeft); }
    // A script's new instance of `c` in `parent` at `depth`: timeline jumps
    // leave it alone. Null when the caps on instances refuse it.
    std::shared_ptr<DisplayObject> placeByScript(
        DisplayObject& parent, const Character* c, const std::string& name, int depth);
    // A duplicate takes its original's place, colours, visibility, clip
    // handlers and a copy of its drawing; answers the bytes that copy holds.
    std::size_t copyLook(DisplayObject& copy, const DisplayObject& original);
    // Takes a child off its parent's display list, as a timeline's remove
    // command does (one with unload handlers waits for them, parked).
    void remove(DisplayObject& child);
    // A child to another depth of its parent; one there takes its old depth.
    // False when it is not in its parent's list.
    bool swapDepth(DisplayObject& child, int depth);

    // Draws what an instance shows (its drawing and children, not its own
    // matrix, colours or filters) under `m` (its twips to the device).
    void renderContent(const DisplayObject& o, QPainter& painter, const QTransform& m, const ColorTransform& cx,
        const RenderOptions& options = {}) const;

    // What the renderer keeps between pictures (outlines, morphs, video
    // decoders), made by the renderer on first use and dropped by the stage
    // when its movie's definitions change.
    struct RenderCache;
    RenderCache& renderCache() const;

private:
    // render() itself, on the calling thread, with `cache` (the stage's own when null).
    // `frame`: the whole picture in the painter's device pixels when the
    // device holds a band of it.
    void renderHere(QPainter& painter, const QRectF& viewport, const RenderOptions& options,
        RenderCache* cache = nullptr, QRect frame = QRect()) const;
    // render() as bands painted at once; false when this painter cannot take them.
    bool renderInBands(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const;

    std::shared_ptr<DisplayObject> makeInstance(
        DisplayObject* parent, const PlaceCommand& cmd, const Character* c, int depth);
    void enterFrame(DisplayObject& t, int frame, bool jumped, bool placed = false, bool recordSelf = true);
    void applyCommand(DisplayObject& t, const PlaceCommand& cmd, int frame);
    void advance(DisplayObject& t);
    // Answers where the frame's own entry goes: after the unload events of
    // what it took off.
    std::size_t rebuild(DisplayObject& t, int frame);
    // While the timelines play, what a frame's tags take off hears its unload
    // between that frame's entries: m_removed from `from` on moves there.
    void queueUnloads(std::size_t from);
    // Off stage with all it holds; the sprites among them hear their unload
    // events unless `hearUnload` is false.
    void parkTree(const std::shared_ptr<DisplayObject>& o);
    void removeTree(DisplayObject& o, bool hearUnload = true);
    void dropUnloaded();
    DisplayObject::ChildList::const_iterator takeOff(
        DisplayObject& parent, DisplayObject::ChildList::const_iterator it);
    void buildButtonState(DisplayObject& b);
    void record(DisplayObject& t, int frame, bool jumped, std::size_t at, bool placed = false,
        std::size_t firstAction = 0, std::size_t endAction = SIZE_MAX, bool continued = false);
    std::shared_ptr<const std::vector<ClipAction>> clipActionsOf(const PlaceCommand& cmd, const DisplayObject& parent);
    bool remapTree(DisplayObject& o, const Movie& longer, bool apply);
    std::shared_ptr<DisplayObject> hitTest(QPointF stagePoint, bool sprites,
        const std::function<bool(DisplayObject&)>& hearsMouse = {},
        const std::function<bool(DisplayObject&)>& refusesMouse = {},
        const std::function<DisplayObject*(DisplayObject&)>& hitAreaOf = {}) const;
    std::shared_ptr<DisplayObject> sharedOf(DisplayObject& o);
    int nestingOf(const DisplayObject* o) const;
    bool containedIn(const DisplayObject* o, const Character* c) const;
    DisplayObject* levelNamed(std::string_view name);
    void keepMovie(const std::shared_ptr<const Movie>& movie);
    void clearContent(DisplayObject& target);

    std::shared_ptr<const Movie> m_movie;
    ImportedCharacters m_imports;
    std::shared_ptr<DisplayObject> m_root;
    bool m_loop = true;
    bool m_record = false;
    bool m_recordEnterFrame = false;
    std::uint64_t m_tick = 1;
    int m_serial = 0;
    int m_unnamedCount = 0;
    std::size_t m_instanceCount = 0;
    std::size_t m_createdInStep = 0;
    Rgba m_background;
    std::vector<EnteredFrame> m_entered;
    // Sprites taken off the display list while recording, for their unload events.
    std::vector<std::shared_ptr<DisplayObject>> m_removed;
    bool m_unloadsInPlace = false; // nextFrame() is running the timelines
    // Whether an object (or what it holds) has unload handlers to hear;
    // the scripts set it.
    std::function<bool(const DisplayObject&)> m_hearsUnload;
    // Clips that waited for their unload handlers and have heard them.
    std::vector<std::shared_ptr<DisplayObject>> m_unloaded;
    // Parsed clip handlers by the address of their bytes in m_movie.
    std::unordered_map<const std::uint8_t*, std::shared_ptr<const std::vector<ClipAction>>> m_clipActionCache;
    bool m_anyClipActions = false;
    // What the timelines warned of while recording, for the scripts' trace output.
    std::vector<std::string> m_warnings;
    DisplayObject* m_watched = nullptr;
    std::shared_ptr<DisplayObject> m_watchedLeft;
    std::function<void(const std::shared_ptr<DisplayObject>&)> m_watchedLeaving;
    // The render caches keep outlines, morphs and video decoders by the
    // addresses of one parse's definitions: each belongs to the parse it was
    // made with (m_parse counts them) and is never used with a later one.
    void dropRenderCaches();
    std::uint64_t m_parse = 0;
    mutable std::shared_ptr<RenderCache> m_cache;                   // outlines built for this stage's thread
    mutable std::vector<std::shared_ptr<RenderCache>> m_bandCaches; // one for each band after the first
    std::map<int, std::shared_ptr<DisplayObject>> m_levels;
    std::vector<std::shared_ptr<const Movie>> m_loadedMovies;
};

// The number of a "_levelN" name (letter case ignored); -1 for other names.
int levelNumberOf(std::string_view name);

// The level a script's name for one stands for: "_level" or "_flash" (as
// the movie's letter case rule gives it: callers fold it) and the number its digits start with, 32-bit wrapped; none
// given is level 0. A negative number stands for no level. Nothing for other
// names.
std::optional<std::int32_t> levelOfScriptName(std::string_view name);

} // namespace flash
