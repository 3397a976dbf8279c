/*
 * Turns the bytes of a SWF movie into a model of characters, frames, imports and exports, and
 * answers lookups on it. Movie::parse stores the body and runs MovieParser::parseBody, which reads
 * the stage header and passes the tags to parseTags; that method builds the frames and hands
 * definitions to the define methods. New characters enter the movie through add, and spend charges
 * what the model grows by against a budget that can end the parse. The parser keeps its position,
 * the open main frame and the tag count as members, so a later parseBody call goes on from there.
 */
#include "Player/Model/Movie.h"
#include "Player/Model/MovieParser.h"

#include "Player/Model/MovieRecords.h"
#include "Player/Model/FoldCase.h"
#include "Engine/MovieSignature.h"
#include "Engine/SwfStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace flash {

using namespace records;

namespace {

// Folds byte by byte for the label keys, unlike foldCase, which works on code points. The cast to
// unsigned char is needed because std::tolower is undefined for negative values.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Shared by the ShowFrame case and closeClipTimeline, so a clip's leftover frame cannot push its
// timeline over the limit either.
constexpr std::size_t kMaxFramesPerTimeline = 65535;

// Takes ownership of a finished character and files it under its id. When the budget is spent or
// the id is taken, the character is destroyed on return.
void MovieParser::add(std::unique_ptr<Character> c)
{
    if (!spend(sizeof(*c)))
        return;
    // The raw pointer is taken before c is moved into the map. It stays good afterwards because
    // the map holds the character by unique_ptr, so the object itself does not move.
    Bitmap* const defineBits = c->kind == Character::Kind::Bitmap && static_cast<Bitmap&>(*c).tag == stagDefineBits
                                   ? static_cast<Bitmap*>(c.get())
                                   : nullptr;
    const std::uint16_t id = c->id;
    // The first definition of an id wins, as a player that ignores redefinitions.
    const bool first = m_movie.m_characters.try_emplace(id, std::move(c)).second;
    // Records where the winning definition stood: the main timeline's frame count at that moment
    // and the running tag number.
    if (first)
        m_movie.m_definitions.try_emplace(id, Movie::Definition{m_movie.m_timeline.frameCount(), m_tagOrder});
    // A rejected duplicate dies with this call, so listing it here would leave applyJpegTables
    // with a dangling pointer.
    if (first && defineBits)
        m_defineBits.push_back(defineBits);
}

// Ends a clip's timeline, turning content left after the last ShowFrame into a final frame. Such a
// leftover frame, or a missing End tag (ended is false), clears loops; a clip closed by ShowFrame
// and then End keeps the value it had.
void MovieParser::closeClipTimeline(Timeline& timeline, Frame& frame, bool frameHasContent, bool ended)
{
    if (frameHasContent && timeline.frames.size() < kMaxFramesPerTimeline && spend(sizeof(Frame))) {
        timeline.frames.push_back(std::move(frame));
        timeline.loops = false;
    }
    if (!ended)
        timeline.loops = false;
}

// Walks tags until End, which alone gives true; a spent budget, a tag that is not all here or a
// full timeline gives false. The unfinished frame lives in open, which belongs to the caller, so
// the main timeline's frame survives from one parseBody call to the next. Nesting 0 is the main
// timeline, and defineSprite calls back in with a higher number.
bool MovieParser::parseTags(SwfReader& r, Timeline& timeline, int nesting, FrameInProgress& open)
{
    Frame& frame = open.frame;
    // Only place, remove and stored DoAction tags set this flag. A label or sound after a clip's
    // last ShowFrame therefore does not make another frame by itself.
    bool& frameHasContent = open.hasContent;
    for (;;) {
        if (spent())
            return false;
        swf::TagHeader tag;
        SwfReader t;
        // The tag's body is read through t, so t.remaining() runs to the end of this tag and a bad
        // field inside it shows up as t.overrun() without disturbing r.
        const swf::TagFraming framing = swf::nextTag(r, swf::TagTruncation::Refuse, tag, t);
        if (framing != swf::TagFraming::Framed) {
            // A clip's tags are all here: the ones after its last ShowFrame
            // still make a frame, the last one.
            if (nesting > 0)
                closeClipTimeline(timeline, frame, frameHasContent, false);
            return false; // the tag is not all here (truncated or still loading)
        }
        const int code = tag.code;
        const bool main = nesting == 0;
        // The count runs on through sprite bodies, since they are walked by the same parser. Init
        // actions and definitions can thus be put in file order by comparing their numbers.
        ++m_tagOrder;
        switch (code) {
        case stagEnd:
            // A sprite shows at least one frame, even with no ShowFrame in it:
            // placing it is entering that frame (its load and class events).
            if (nesting > 0) {
                // Must be noted before closeClipTimeline runs, because that call may push a frame
                // and make the test false.
                timeline.noShownFrame = timeline.frames.empty();
                closeClipTimeline(timeline, frame, frameHasContent || timeline.frames.empty(), true);
            } else if (frameHasContent && timeline.frames.empty())
                timeline.frames.push_back(std::move(frame));
            // On the main timeline, content after the last ShowFrame becomes a frame only if there
            // is no frame yet; otherwise it is left out.
            return true;
        case stagShowFrame:
            // Frame numbers are 16-bit wherever the format names one (the
            // header's count, gotos, labels' lookups): later frames cannot be
            // reached, and a run of them is a bomb.
            if (timeline.frames.size() >= kMaxFramesPerTimeline || !spend(sizeof(Frame)))
                return false;
            timeline.frames.push_back(std::move(frame));
            // The moved-from frame is in an unspecified state, so a fresh one is assigned before
            // the next tag adds to it.
            frame = Frame{};
            frameHasContent = false;
            break;
        case stagPlaceObject:
        case stagPlaceObject2:
        case stagPlaceObject3:
            placeObject(t, code, frame);
            frameHasContent = true;
            break;
        case stagRemoveObject:
        case stagRemoveObject2: {
            PlaceCommand c;
            c.kind = PlaceCommand::Kind::Remove;
            // The older tag names the character ahead of the depth; RemoveObject2 holds the depth
            // alone, so reading an id there would swallow it.
            if (code == stagRemoveObject)
                c.characterId = t.u16();
            c.depth = t.u16();
            if (!t.overrun() && spend(sizeof(c)))
                frame.commands.push_back(std::move(c));
            frameHasContent = true;
            break;
        }
        case stagSetBackgroundColor: {
            const Rgba c = readRgb(t);
            // the stage keeps the movie's first background colour: later tags leave it
            if (!t.overrun() && !(main && m_movie.m_backgroundSet)) {
                frame.backgroundColor = c;
                if (main) {
                    // Only a colour set before the first ShowFrame becomes the movie's own
                    // background. A first colour that comes later stays with its frame, yet still
                    // shuts out the ones after it.
                    if (timeline.frames.empty())
                        m_movie.m_background = c;
                    m_movie.m_backgroundSet = true;
                }
            }
            break;
        }
        case stagDoAction:
            if (spend(sizeof(Bytes))) {
                frame.actions.push_back(t.bytes(t.remaining()));
                // Runs parallel to actions: entry i tells how many display commands came before
                // script i. A script after two placements stores 2, which keeps the order of
                // scripts and commands within the frame.
                frame.commandsBefore.push_back(frame.commands.size());
                frameHasContent = true;
            }
            m_movie.m_hasScripts = m_movie.m_actionTags = true;
            break;
        case stagDoInitAction: {
            InitAction a;
            a.spriteId = t.u16();
            a.actions = t.bytes(t.remaining());
            // The number lets init actions be ordered against other tags, since they are stored
            // apart from the frame's ordinary actions.
            a.tagOrder = m_tagOrder;
            if (spend(sizeof(a)))
                frame.initActions.push_back(a);
            m_movie.m_hasScripts = m_movie.m_actionTags = true;
            break;
        }
        case stagDoABC:
        case stagDoABC2:
            m_movie.m_hasScripts = m_movie.m_actionTags = true;
            m_movie.m_as3 = true;
            break;
        case stagFileAttributes: {
            const std::uint8_t flags = t.u8();
            // Sticky: a DoABC tag seen earlier has already set m_as3, and an attributes tag
            // without the 0x08 bit must not clear it.
            m_movie.m_as3 = m_movie.m_as3 || (flags & 0x08);
            m_movie.m_useNetwork = flags & 0x01;
            break;
        }
        case stagFrameLabel: {
            // Kept as the movie's scripts read their own text, so a goto
            // by a label's characters finds it.
            const std::string name = scriptText(t);
            if (!name.empty()) {
                frame.labels.emplace_back(name);
                // Keys are lowercased, so a lookup has to lowercase its text the same way. If two
                // frames share a label, or differ in case only, try_emplace keeps the earlier one,
                // while frame.labels holds the spelling as read.
                timeline.labels.try_emplace(lower(name), timeline.frameCount());
            }
            break;
        }
        case stagStartSound:
        case stagStartSound2: {
            flash::StartSound s;
            // StartSound names its sound by character id and StartSound2 by class name, so just
            // one of the two fields is filled.
            if (code == stagStartSound)
                s.soundId = t.u16();
            else
                s.className = std::string(str(t));
            s.info = readSoundInfo(t);
            if (!t.overrun())
                frame.startSounds.push_back(std::move(s));
            break;
        }
        case stagSoundStreamHead:
        case stagSoundStreamHead2: frame.streamHead = streamHead(t); break;
        case stagSoundStreamBlock: frame.streamBlock = t.bytes(t.remaining()); break;
        case stagVideoFrame: videoFrame(t); break;
        case stagJPEGTables:
            // Only remembered here; applyJpegTables hands the tables to the DefineBits bitmaps
            // once the tag walk returns.
            if (main)
                m_jpegTables = t.bytes(t.remaining());
            break;
        case stagImportAssets:
        case stagImportAssets2:
            // At most 256 import tags are kept, and an import is stored only if its whole symbol
            // list could be read.
            if (main && m_movie.m_imports.size() < 256) {
                Movie::Import imp;
                imp.url = std::string(str(t));
                if (code == stagImportAssets2)
                    t.u16(); // reserved words
                const unsigned n = t.u16();
                // The overrun test ends the loop as soon as the data runs out, so a count of 65535
                // in a short tag does not spin through empty entries.
                for (unsigned i = 0; i < n && !t.overrun(); ++i) {
                    const std::uint16_t id = t.u16();
                    std::string name = scriptText(t);
                    if (!t.overrun())
                        imp.symbols.emplace_back(id, std::move(name));
                }
                if (!t.overrun())
                    m_movie.m_imports.push_back(std::move(imp));
            }
            break;
        case stagExportAssets:
            if (main) {
                const unsigned n = t.u16();
                // Unlike an import, a list that breaks off keeps the pairs read so far. A name
                // exported twice stays with its first id.
                for (unsigned i = 0; i < n && !t.overrun(); ++i) {
                    const std::uint16_t id = t.u16();
                    std::string name = scriptText(t);
                    if (!t.overrun())
                        m_movie.m_exports.try_emplace(std::move(name), id);
                }
            }
            break;
        default:
            if (!main)
                break; // definitions belong to the main timeline only
            switch (code) {
            case stagDefineShape:
            case stagDefineShape2:
            case stagDefineShape3:
            case stagDefineShape4: defineShape(t, code); break;
            case stagDefineMorphShape:
            case stagDefineMorphShape2: defineMorph(t, code); break;
            case stagDefineBits:
            case stagDefineBitsJPEG2:
            case stagDefineBitsJPEG3:
            case stagDefineBitsJPEG4:
            case stagDefineBitsLossless:
            case stagDefineBitsLossless2: defineBitmap(t, code); break;
            case stagDefineFont: defineFont1(t); break;
            case stagDefineFont2:
            case stagDefineFont3: defineFont23(t, code); break;
            case stagDefineFontInfo:
            case stagDefineFontInfo2: defineFontInfo(t, code); break;
            case stagDefineText:
            case stagDefineText2: defineText(t, code); break;
            case stagDefineEditText: defineEditText(t); break;
            case stagDefineSprite: defineSprite(t, nesting); break;
            case stagDefineButton:
            case stagDefineButton2: defineButton(t, code); break;
            case stagDefineButtonCxform: defineButtonCxform(t); break;
            case stagDefineButtonSound: defineButtonSound(t); break;
            case stagDefineSound: defineSound(t); break;
            case stagDefineVideoStream: defineVideo(t); break;
            // Changes a text or edit field that is already in the model; an id not defined yet is
            // ignored. The top two bits of flags select the text engine and the next three the
            // grid fit: 0x50 gives 0x50 >> 6 = 1, so advanced anti-aliasing, and (0x50 >> 3) & 7 =
            // 2.
            case stagCSMTextSettings: {
                const std::uint16_t id = t.u16();
                const unsigned flags = t.u8();
                const float thickness = t.f32();
                const float sharpness = t.f32();
                auto it = m_movie.m_characters.find(id);
                if (t.overrun() || it == m_movie.m_characters.end())
                    break;
                if (it->second->kind == Character::Kind::Text) {
                    static_cast<Text&>(*it->second).advancedAntiAlias = (flags >> 6) == 1;
                    break;
                }
                if (it->second->kind != Character::Kind::EditText)
                    break;
                auto& field = static_cast<EditText&>(*it->second);
                field.advancedAntiAlias = (flags >> 6) == 1;
                // Grid fit values above 2 are held at 2, so a field value of 5 is stored as 2.
                field.gridFit = static_cast<std::uint8_t>(std::min((flags >> 3) & 7u, 2u));
                field.thickness = thickness;
                field.sharpness = sharpness;
                break;
            }
            case stagDefineScalingGrid: {
                const std::uint16_t id = t.u16();
                const QRectF grid = records::readRect(t);
                // An empty grid is ignored, and the first usable one for an id wins. The id need
                // not be defined yet, since the grids have a map of their own.
                if (!t.overrun() && grid.width() > 0 && grid.height() > 0)
                    m_movie.m_scalingGrids.try_emplace(id, grid);
                break;
            }
            default: break; // tags without a bearing on the picture
            }
        }
    }
}

// Reads one placement into a command for the frame. The flag bytes tell which optional fields are
// present, and the fields carry no marks of their own, so the reads must stay in exactly this
// order.
void MovieParser::placeObject(SwfReader& r, int code, Frame& frame)
{
    PlaceCommand c;
    if (code == stagPlaceObject) {
        c.characterId = r.u16();
        c.depth = r.u16();
        c.matrix = records::readMatrix(r);
        // In the old tag the colour transform is optional and has no flag: it is there if bytes
        // are left after the matrix. The false argument reads it without alpha.
        if (r.remaining() > 0)
            c.colorTransform = records::readCxform(r, false);
        if (!r.overrun() && spend(sizeof(c)))
            frame.commands.push_back(std::move(c));
        return;
    }
    const unsigned f1 = r.u8();
    const unsigned f2 = code == stagPlaceObject3 ? r.u8() : 0;
    c.move = f1 & 0x01;
    c.depth = r.u16();
    // A class name is present when its own bit 0x08 is set, or when the image bit 0x10 comes
    // together with a character id (f1 & 0x02). It stands before the id.
    if (code == stagPlaceObject3 && ((f2 & 0x08) || ((f2 & 0x10) && (f1 & 0x02))))
        c.className = std::string(str(r));
    if (f1 & 0x02)
        c.characterId = r.u16();
    if (f1 & 0x04)
        c.matrix = records::readMatrix(r);
    if (f1 & 0x08)
        c.colorTransform = records::readCxform(r, true);
    if (f1 & 0x10)
        c.ratio = r.u16();
    if (f1 & 0x20)
        c.name = scriptText(r);
    if (f1 & 0x40)
        c.clipDepth = r.u16();
    if (f2 & 0x01)
        c.filters = readFilters(r);
    if (f2 & 0x02) {
        const unsigned b = r.u8();
        // Values 1 to 14 are cast as they are; 0 and anything above 14 fall back to Normal, so no
        // value outside that range reaches the enum through this cast.
        c.blendMode = b >= 1 && b <= 14 ? static_cast<BlendMode>(b) : BlendMode::Normal;
    }
    if (f2 & 0x04)
        c.cacheAsBitmap = r.u8() != 0;
    if (f2 & 0x20)
        c.visible = r.u8() != 0;
    if (f2 & 0x40)
        c.opaqueBackground = readRgba(r);
    // The leniency needs a character id and no clip actions. Any other placement that overruns is
    // dropped whole.
    if (r.overrun() && (f1 & 0x80) == 0 && c.characterId) {
        // A few tools write PlaceObject3 a byte short; what was read stands.
    } else if (r.overrun()) {
        return;
    }
    // Clip actions are the last field, so they take the rest of the tag and are kept as raw bytes.
    if (f1 & 0x80) {
        c.clipActions = r.bytes(r.remaining());
        m_movie.m_hasScripts = true;
    }
    if (spend(sizeof(c)))
        frame.commands.push_back(std::move(c));
}

// Builds a shape from its opening styles and its edge records. Nothing reaches the movie until add
// at the end, so each early return simply drops the shape.
void MovieParser::defineShape(SwfReader& r, int code)
{
    const int v = code == stagDefineShape ? 1 : code == stagDefineShape2 ? 2 : code == stagDefineShape3 ? 3 : 4;
    auto s = std::make_unique<Shape>(r.u16());
    s->version = v;
    s->bounds = records::readRect(r);
    bool evenOdd = true;
    if (v == 4) {
        records::readRect(r); // edge bounds
        const unsigned flags = r.u8();
        // Version 4 picks the fill rule by bit 0x04; older versions have no such flag and stay
        // even-odd.
        evenOdd = !(flags & 0x04);
    }
    // Table 0 holds the opening styles. The record reader gets the vector by pointer along with
    // the edges, and buildGeometry then takes it over.
    std::vector<StyleTable> tables(1);
    readFillStyles(r, v, tables[0].fills);
    readLineStyles(r, v, tables[0].lines);
    // Damaged style arrays leave the edges' style numbers meaningless: the
    // shape is dropped, as the tag walk drops it.
    if (r.overrun())
        return;
    std::vector<ShapeRecord> recs;
    // shapeRecordsLeft() limits how many records are read at all; spend afterwards charges for the
    // number that really came.
    readShapeRecords(r, v, recs, &tables, shapeRecordsLeft());
    if (!spend(recs.size() * sizeof(ShapeRecord)))
        return;
    s->geometry = buildGeometry(recs, std::move(tables), evenOdd);
    add(std::move(s));
}

// Reads a start and an end shape. Styles come in start and end pairs, while the edges are two
// separate lists, the second found through an offset.
void MovieParser::defineMorph(SwfReader& r, int code)
{
    auto m = std::make_unique<Morph>(r.u16());
    m->version = code == stagDefineMorphShape ? 1 : 2;
    m->startBounds = records::readRect(r);
    m->endBounds = records::readRect(r);
    // Version 2 adds two more rectangles and a flag byte. They are not kept, but must be read to
    // reach the offset.
    if (m->version == 2) {
        records::readRect(r);
        records::readRect(r);
        r.u8();
    }
    const std::uint32_t offset = r.u32();
    // The offset counts from the byte after the offset field, so pos() is taken after the read: a
    // field ending at 40 with an offset of 100 puts the end edges at 140.
    const std::size_t endEdgesAt = r.pos() + offset;
    const int sv = m->version == 2 ? 4 : 3; // colours are RGBA; LINESTYLE2 for version 2
    std::vector<swf::FillStyleRecord> startFills, endFills;
    swf::readFillStyles(r, sv, startFills, &endFills);
    // One index serves both lists, so startFills[i] and endFills[i] stay the two ends of the same
    // style. The line styles below follow the same rule.
    for (std::size_t i = 0; i < startFills.size(); ++i) {
        m->startFills.push_back(toFillStyle(startFills[i]));
        m->endFills.push_back(toFillStyle(endFills[i]));
    }
    std::vector<swf::LineStyleRecord> startLines, endLines;
    swf::readLineStyles(r, sv, startLines, &endLines);
    for (std::size_t i = 0; i < startLines.size(); ++i) {
        m->startLines.push_back(toLineStyle(startLines[i]));
        m->endLines.push_back(toLineStyle(endLines[i]));
    }
    if (r.overrun())
        return;
    readShapeRecords(r, sv, m->startRecords, nullptr, shapeRecordsLeft());
    if (!spend(m->startRecords.size() * sizeof(ShapeRecord)))
        return;
    // If the offset points past the tag, endRecords stays empty and the morph is still added with
    // its start shape.
    if (endEdgesAt <= r.size()) {
        r.seek(endEdgesAt);
        readShapeRecords(r, sv, m->endRecords, nullptr, shapeRecordsLeft());
        if (!spend(m->endRecords.size() * sizeof(ShapeRecord)))
            return;
    }
    add(std::move(m));
}

void MovieParser::defineBitmap(SwfReader& r, int code)
{
    auto b = std::make_unique<Bitmap>(r.u16());
    b->tag = code;
    b->data = r.bytes(r.remaining());
    // Nothing is decoded here, so the pixel limit travels with the bitmap's data.
    b->maxPixels = m_movie.m_options.maxBitmapPixels;
    // In the lossless tags byte 0 is the format, bytes 1 and 2 the width and bytes 3 and 4 the
    // height, hence the test for five bytes. For the JPEG tags width and height are not set here.
    if ((code == stagDefineBitsLossless || code == stagDefineBitsLossless2) && b->data.size() >= 5) {
        b->width = swf::le16(b->data.data() + 1);
        b->height = swf::le16(b->data.data() + 3);
    }
    if (!r.overrun())
        add(std::move(b));
}

// Cuts the glyph shapes out by their offsets, which count from start; a glyph ends where the next
// begins and the last one at end. With start 2 and offsets 6 and 20, glyph 0 covers bytes 8 to 21.
// False means the budget ran out, and the callers then drop the font.
bool MovieParser::readGlyphs(SwfReader& r, const std::vector<std::size_t>& offsets, std::size_t count,
    std::size_t start, std::size_t end, Font& f)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = start + offsets[i];
        const std::size_t to = i + 1 < count ? start + offsets[i + 1] : end;
        std::vector<ShapeRecord> recs;
        // A glyph with an empty, reversed or outlying range still gets an entry, built from no
        // records. Leaving it out would shift later glyphs against the code and advance tables,
        // which go by index.
        if (from < to && to <= r.size()) {
            SwfReader g(r.data().subspan(from, to - from));
            readShapeRecords(g, 1, recs, nullptr, shapeRecordsLeft());
        }
        if (!spend(recs.size() * sizeof(ShapeRecord) + sizeof(PathData)))
            return false;
        f.glyphs.push_back(buildGlyph(recs));
    }
    return true;
}

void MovieParser::defineFont1(SwfReader& r)
{
    auto f = std::make_unique<Font>(r.u16());
    f->version = 1;
    const std::size_t start = r.pos();
    const std::size_t first = r.u16();
    // This tag stores no glyph count. The glyph data follows the 2-byte offset table directly, so
    // the first offset is also the table's size: 6 means three glyphs.
    const std::size_t count = first / 2;
    // The first offset has already been read, which is why 2 is added back to the bytes remaining.
    if (count * 2 > r.remaining() + 2)
        return;
    std::vector<std::size_t> offsets{first};
    for (std::size_t i = 1; i < count; ++i)
        offsets.push_back(r.u16());
    if (!readGlyphs(r, offsets, count, start, r.size(), *f))
        return;
    add(std::move(f));
}

// Reads a font whose tag holds its own name, codes and, if the layout bit is set, metrics. The
// glyphs are read through the offset table, then the code table by its own offset.
void MovieParser::defineFont23(SwfReader& r, int code)
{
    auto f = std::make_unique<Font>(r.u16());
    f->version = code == stagDefineFont2 ? 2 : 3;
    // DefineFont3 works in units 20 times finer: 20 × 1024 = 20480.
    f->emSize = code == stagDefineFont3 ? 20480 : 1024;
    const unsigned flags = r.u8();
    f->hasLayout = flags & 0x80;
    const bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
    f->smallText = flags & 0x20;
    f->italic = flags & 0x02;
    f->bold = flags & 0x01;
    r.u8(); // language
    const unsigned nameLen = r.u8();
    auto name = r.bytes(nameLen);
    f->name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    // Trailing zero bytes counted in the stored length would make the comparison in fontNamed
    // fail.
    while (!f->name.empty() && f->name.back() == '\0')
        f->name.pop_back();
    const std::size_t count = r.u16();
    const std::size_t tableStart = r.pos();
    const std::size_t width = wideOffsets ? 4 : 2;
    // The extra entry is the code table's offset, which follows the glyph offsets: three glyphs
    // with narrow offsets need (3 + 1) × 2 = 8 bytes. A font with no glyphs is let through and
    // reads no such entry.
    if ((count + 1) * width > r.remaining() && count > 0)
        return;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < count; ++i)
        offsets.push_back(wideOffsets ? r.u32() : r.u16());
    const std::size_t codeTable = count > 0 ? tableStart + (wideOffsets ? r.u32() : r.u16()) : r.pos();
    if (!readGlyphs(r, offsets, count, tableStart, codeTable, *f))
        return;
    // A code table outside the tag costs the font its codes and metrics, but its glyphs are kept
    // for use by index.
    if (codeTable > r.size()) {
        add(std::move(f));
        return;
    }
    // readGlyphs works on readers of its own, so r still stands just after the offset table and
    // has to be moved.
    r.seek(codeTable);
    for (std::size_t i = 0; i < count && !r.overrun(); ++i) {
        const std::uint16_t c = wideCodes ? r.u16() : r.u8();
        f->codes.push_back(c);
        // If two glyphs share a code, the lookup gives the first, while codes keeps an entry for
        // both.
        f->glyphOfCode.try_emplace(c, static_cast<int>(i));
    }
    if (f->hasLayout) {
        f->ascent = r.u16();
        f->descent = r.u16();
        f->leading = r.s16();
        for (std::size_t i = 0; i < count && !r.overrun(); ++i)
            f->advances.push_back(r.u16()); // unsigned: a wide glyph may step past 32767 units
        // A partial advance table is dropped whole rather than left shorter than the glyph list.
        if (r.overrun())
            f->advances.clear();
    }
    add(std::move(f));
}

// Gives a name, style and codes to a font defined earlier, replacing what it had. The style bits
// sit one place higher here than in defineFont23: italic is 0x04 and bold 0x02.
void MovieParser::defineFontInfo(SwfReader& r, int code)
{
    const std::uint16_t id = r.u16();
    auto it = m_movie.m_characters.find(id);
    if (it == m_movie.m_characters.end() || it->second->kind != Character::Kind::Font)
        return;
    Font& f = static_cast<Font&>(*it->second);
    const unsigned nameLen = r.u8();
    auto name = r.bytes(nameLen);
    f.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    const unsigned flags = r.u8();
    f.italic = flags & 0x04;
    f.bold = flags & 0x02;
    const bool wide = flags & 0x01;
    if (code == stagDefineFontInfo2)
        r.u8();
    f.codes.clear();
    f.glyphOfCode.clear();
    // The tag gives no code count; there is one code for each glyph the font already has, so the
    // font must be in the model first.
    for (std::size_t i = 0; i < f.glyphs.size() && !r.overrun(); ++i) {
        const std::uint16_t c = wide ? r.u16() : r.u8();
        // Checked after the read, so that a value from beyond the end is not stored as a code.
        if (r.overrun())
            break;
        f.codes.push_back(c);
        f.glyphOfCode.try_emplace(c, static_cast<int>(i));
    }
}

// Splits static text into runs of placed glyphs. Each record states only what changes, so run and
// x live outside the loop and carry font, colour, height and position on to the next record.
void MovieParser::defineText(SwfReader& r, int code)
{
    auto t = std::make_unique<Text>(r.u16());
    t->bounds = records::readRect(r);
    t->matrix = records::readMatrix(r);
    const unsigned glyphBits = r.u8(), advanceBits = r.u8();
    if (glyphBits > 32 || advanceBits > 32)
        return;
    TextRun run;
    double x = 0;
    while (!r.overrun()) {
        const unsigned flags = r.u8();
        if (flags == 0 || r.overrun())
            break;
        if (flags & 0x08)
            run.fontId = r.u16();
        if (flags & 0x04)
            run.color = code == stagDefineText2 ? readRgba(r) : readRgb(r);
        if (flags & 0x01)
            x = r.s16();
        if (flags & 0x02)
            run.y = r.s16();
        // Bit 0x08 is tested a second time because the height goes with the font id but is stored
        // after the colour and the offsets.
        if (flags & 0x08)
            run.height = r.u16();
        const unsigned n = r.u8();
        run.glyphs.clear();
        if (!spend(n * sizeof(TextRun::Glyph) + sizeof(TextRun)))
            return;
        for (unsigned i = 0; i < n && !r.overrun(); ++i) {
            TextRun::Glyph g;
            g.index = static_cast<int>(r.bits(glyphBits));
            // Advances add up into absolute positions: from x = 100 with advances 200 and 150, the
            // glyphs stand at 100 and 300 and the next run goes on at 450 unless it sets its own
            // x.
            g.x = x;
            x += r.sbits(advanceBits);
            run.glyphs.push_back(g);
        }
        // Glyph entries are packed in bits, and the next record starts on a whole byte.
        r.alignByte();
        // A run cut short is left out, while the complete runs before it stay in the text.
        if (!r.overrun())
            t->runs.push_back(run);
    }
    add(std::move(t));
}

// Two flag bytes say which fields follow. As in placeObject, the reads have to keep the tag's
// order.
void MovieParser::defineEditText(SwfReader& r)
{
    auto e = std::make_unique<EditText>(r.u16());
    e->bounds = records::readRect(r);
    const unsigned a = r.u8(), b = r.u8();
    const bool hasText = a & 0x80, hasColor = a & 0x04, hasMax = a & 0x02, hasFont = a & 0x01;
    e->wordWrap = a & 0x40;
    e->multiline = a & 0x20;
    e->password = a & 0x10;
    e->readOnly = a & 0x08;
    const bool hasFontClass = b & 0x80;
    e->autoSize = b & 0x40;
    const bool hasLayout = b & 0x20;
    e->noSelect = b & 0x10;
    e->border = b & 0x08;
    e->html = b & 0x02;
    e->useOutlines = b & 0x01;
    if (hasFont)
        e->fontId = r.u16();
    if (hasFontClass)
        e->fontClass = std::string(str(r));
    // One height serves both ways of naming a font, so it is read once if either is present.
    if (hasFont || hasFontClass)
        e->height = r.u16();
    if (hasColor)
        e->color = readRgba(r);
    if (hasMax)
        e->maxLength = r.u16();
    if (hasLayout) {
        const unsigned al = r.u8();
        // Alignment has four values, 0 to 3; a larger number falls back to Left.
        e->align = al <= 3 ? static_cast<EditText::Align>(al) : EditText::Align::Left;
        e->leftMargin = r.u16();
        e->rightMargin = r.u16();
        e->indent = r.u16();
        e->leading = r.s16();
    }
    e->variableName = scriptText(r);
    if (hasText)
        e->initialText = m_movie.decodeText(str(r));
    add(std::move(e));
}

// Reads a clip by running parseTags over the rest of the tag with a frame of its own. At the
// nesting limit the body is skipped, but the sprite is still added with its declared count and
// size, so its id can be found.
void MovieParser::defineSprite(SwfReader& r, int nesting)
{
    auto s = std::make_unique<Sprite>(r.u16());
    s->timeline.declaredFrameCount = r.u16();
    s->tagBytes = r.remaining();
    if (nesting + 1 < m_movie.m_options.maxSpriteNesting) {
        SwfReader body = r.sub(r.remaining());
        FrameInProgress open;
        // The result is not needed: a body without an End tag has already been closed by
        // closeClipTimeline and keeps its frames.
        parseTags(body, s->timeline, nesting + 1, open);
    }
    add(std::move(s));
}

void MovieParser::defineButton(SwfReader& r, int code)
{
    auto b = std::make_unique<Button>(r.u16());
    b->version = code == stagDefineButton ? 1 : 2;
    std::size_t actionsAt = 0;
    if (b->version == 2) {
        b->trackAsMenu = r.u8() & 0x01;
        const std::size_t offsetPos = r.pos();
        const std::uint16_t off = r.u16();
        // The offset counts from its own field: a field at 3 holding 40 puts the actions at 43.
        // Zero means there are none.
        actionsAt = off ? offsetPos + off : 0;
    }
    while (!r.overrun()) {
        const unsigned flags = r.u8();
        if (flags == 0 || r.overrun())
            break;
        ButtonRecord rec;
        // The low four bits are the button states this record shows in; the higher bits announce
        // filters and a blend mode.
        rec.states = flags & 0x0f;
        rec.characterId = r.u16();
        rec.depth = r.u16();
        rec.matrix = records::readMatrix(r);
        if (b->version == 2) {
            rec.colorTransform = records::readCxform(r, true);
            if (flags & 0x10)
                rec.filters = readFilters(r);
            if (flags & 0x20) {
                const unsigned bm = r.u8();
                rec.blendMode = bm >= 1 && bm <= 14 ? static_cast<BlendMode>(bm) : BlendMode::Normal;
            }
        }
        if (!r.overrun() && spend(sizeof(rec)))
            b->records.push_back(std::move(rec));
    }
    // A version 1 button has a single action list that fills the rest of the tag and carries no
    // condition, so the release over the button is filled in for it.
    if (b->version == 1) {
        ButtonCondAction a;
        a.conditions = ButtonCondAction::OverDownToOverUp;
        a.actions = r.bytes(r.remaining());
        b->actions.push_back(a);
        m_movie.m_hasScripts = true;
    } else if (actionsAt && actionsAt < r.size()) {
        r.seek(actionsAt);
        // An entry needs at least four bytes: two for its size and two for its conditions.
        while (r.remaining() >= 4) {
            const std::size_t at = r.pos();
            const std::uint16_t size = r.u16();
            ButtonCondAction a;
            a.conditions = r.u16();
            // The size includes those four bytes, so 20 means 16 bytes of actions. Zero marks the
            // last entry, which runs to the end of the tag, and sizes 1 to 3 give an empty list
            // instead of wrapping below zero.
            const std::size_t len =
                size ? std::min<std::size_t>(size >= 4 ? size - 4 : 0, r.remaining()) : r.remaining();
            a.actions = r.bytes(len);
            b->actions.push_back(a);
            m_movie.m_hasScripts = true;
            if (size == 0)
                break;
            // Counted from the start of the entry, not from where the reads stopped. As size is
            // not zero here, the target lies beyond at.
            r.seek(at + size);
        }
    }
    add(std::move(b));
}

void MovieParser::defineButtonCxform(SwfReader& r)
{
    const std::uint16_t id = r.u16();
    const ColorTransform c = records::readCxform(r, false);
    auto it = m_movie.m_characters.find(id);
    // The button has to be defined already; a transform for another kind of character or an
    // unknown id is ignored.
    if (!r.overrun() && it != m_movie.m_characters.end() && it->second->kind == Character::Kind::Button)
        static_cast<Button&>(*it->second).colorTransform = c;
}

void MovieParser::defineButtonSound(SwfReader& r)
{
    const std::uint16_t id = r.u16();
    auto it = m_movie.m_characters.find(id);
    if (it == m_movie.m_characters.end() || it->second->kind != Character::Kind::Button)
        return;
    Button& b = static_cast<Button&>(*it->second);
    // The slots go by position. A sound id of 0 has no sound info after it and leaves its slot as
    // it was, but still uses up its place.
    for (auto& slot : b.sounds) {
        if (r.remaining() < 2)
            break; // some tools write fewer than four
        flash::StartSound s;
        s.soundId = r.u16();
        if (s.soundId) {
            s.info = readSoundInfo(r);
            if (!r.overrun())
                slot = s;
        }
    }
}

void MovieParser::defineSound(SwfReader& r)
{
    auto s = std::make_unique<Sound>(r.u16());
    // One byte packs four fields: 0x2F gives format 2, rate 3, 16-bit and stereo.
    const unsigned f = r.u8();
    s->format = static_cast<std::uint8_t>(f >> 4);
    s->rate = (f >> 2) & 3;
    s->is16Bit = f & 2;
    s->stereo = f & 1;
    s->sampleCount = r.u32();
    s->data = r.bytes(r.remaining());
    if (!r.overrun())
        add(std::move(s));
}

// Finds a font by its decoded name, ignoring case. Fonts without glyphs are passed over, and a
// font in the wrong style is still returned if no better one has the name; null means that no font
// with glyphs bears it.
const Font* Movie::fontNamed(const QString& name, bool bold, bool italic) const
{
    const Font* best = nullptr;
    for (const auto& [id, c] : m_characters) {
        if (c->kind != Character::Kind::Font)
            continue;
        const Font* f = static_cast<const Font*>(c.get());
        if (f->glyphs.empty() || decodeText(f->name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const bool styleMatches = f->bold == bold && f->italic == italic;
        // Worked out afresh for each candidate, as best may have changed. Asked for bold with
        // plain 2 and bold 4 and 7 in the movie, the loop ends on 4 in whatever order they come.
        const bool bestMatches = best && best->bold == bold && best->italic == italic;
        // the style first, then the lowest id, so the answer does not hang on hashing order
        if (!best || (styleMatches && !bestMatches) || (styleMatches == bestMatches && f->id < best->id))
            best = f;
    }
    return best;
}

// Only the stream's description is read here; videoFrame adds the pictures as their tags turn up.
void MovieParser::defineVideo(SwfReader& r)
{
    auto v = std::make_unique<Video>(r.u16());
    v->frameCount = r.u16();
    v->width = r.u16();
    v->height = r.u16();
    const unsigned flags = r.u8();
    v->smoothing = flags & 0x01;
    v->deblocking = static_cast<std::uint8_t>((flags >> 1) & 0x07);
    v->codec = static_cast<Video::Codec>(r.u8());
    if (!r.overrun())
        add(std::move(v));
}

// Frames may stand in any timeline, after their stream's definition.
void MovieParser::videoFrame(SwfReader& r)
{
    const std::uint16_t id = r.u16();
    const int number = r.u16();
    const auto it = m_movie.m_characters.find(id);
    if (it == m_movie.m_characters.end() || it->second->kind != Character::Kind::Video || r.overrun()
        || r.remaining() == 0)
        return;
    // A second picture with the same number replaces the first, unlike characters, where the first
    // definition stays.
    static_cast<Video&>(*it->second).frames.insert_or_assign(number, r.bytes(r.remaining()));
}

// The first byte describes the playback format and the second the stream's own, both with the same
// bit layout for rate, sample size and channels.
SoundStreamHead MovieParser::streamHead(SwfReader& r)
{
    SoundStreamHead h;
    const unsigned a = r.u8(), b = r.u8();
    h.playbackRate = (a >> 2) & 3;
    h.playback16Bit = a & 2;
    h.playbackStereo = a & 1;
    h.format = static_cast<std::uint8_t>(b >> 4);
    h.rate = (b >> 2) & 3;
    h.is16Bit = b & 2;
    h.stereo = b & 1;
    h.samplesPerBlock = r.u16();
    // The latency field goes with format 2 only, and a tag that ends before it leaves the default.
    if (h.format == 2 && r.remaining() >= 2)
        h.latencySeek = r.s16();
    return h;
}

// Reads as much of the body as is there and can be called again. The reader is built anew each
// time over m_body and moved to m_next, so bytes already read are not parsed twice.
void MovieParser::parseBody()
{
    if (m_stopped)
        return; // bytes after the End tag are no part of the movie
    SwfReader r(m_movie.m_body);
    if (!m_headerRead) {
        m_movie.m_stage = records::readRect(r);
        // The rate is 8.8 fixed point: 0x1E00 / 256.0 = 30 frames per second.
        m_movie.m_frameRate = r.u16() / 256.0;
        m_movie.m_timeline.declaredFrameCount = r.u16();
        // m_headerRead stays false, so the next call reads the header again from the first byte.
        if (r.overrun()) {
            m_movie.m_truncated = true;
            return;
        }
        m_headerRead = true;
        m_tagsStart = m_next = r.pos();
    }
    r.seek(m_next);
    bool ended = false;
    try {
        ended = parseTags(r, m_movie.m_timeline, 0, m_mainFrame);
    } catch (const std::bad_alloc&) {
        // The tag that failed may be half in the model: nothing more is read.
        m_stopped = true;
    }
    m_next = r.pos();
    // An End tag stops the parser for good, as a failed allocation does; in the second case ended
    // is still false and the movie counts as truncated.
    m_stopped = m_stopped || ended;
    m_movie.m_complete = ended;
    m_movie.m_truncated = !ended;
    // Runs after a stopped parse too, so bitmaps already in the model get their tables.
    applyJpegTables();
}

// m_tablesGiven counts the bitmaps that hold the present tables, so a further call serves only the
// new ones. With three served and a fourth added, only index 3 is written; after a change of
// tables the count returns to 0 and all four are.
void MovieParser::applyJpegTables()
{
    // Tables that arrive after bitmaps still reach them.
    if (m_jpegTables.data() != m_givenTables.data() || m_jpegTables.size() != m_givenTables.size()) {
        m_givenTables = m_jpegTables;
        m_tablesGiven = 0;
    }
    for (; m_tablesGiven < m_defineBits.size(); ++m_tablesGiven)
        m_defineBits[m_tablesGiven]->jpegTables = m_givenTables;
}

// ------------------------------------------------------------ Movie

std::uint64_t Movie::nextSerial()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Null means only that the signature cannot be read or the file is shorter than its header. A
// damaged or unfinished body still gives a movie, marked as truncated.
std::shared_ptr<const Movie> Movie::parse(Bytes file, const ParseOptions& options)
{
    const auto signature = swf::readMovieSignature(file);
    if (!signature || file.size() < swf::MovieHeaderBytes)
        return nullptr;
    std::shared_ptr<Movie> m(new Movie);
    m->m_options = options;
    m->m_version = signature->version;
    m->m_compressed = signature->packed();
    m->m_declaredLength = signature->declaredLength;
    m->m_fileBytes = file.size();
    // The body is what the stream holds, up to the cap: declared lengths that
    // are too long, zero or shorter than the tags are common, and the End tag
    // says where the movie ends.
    std::size_t want = options.maxBodyBytes;
    // A bomb would cost seconds of unpacking before the model budget stops
    // the parse.
    if (signature->packed())
        want =
            std::min(want, std::max<std::size_t>(file.size() - swf::MovieHeaderBytes, 4096) * options.maxPackingRatio);
    // For a packed file, want is also held to the packed size times maxPackingRatio, with small
    // files counted as 4096 bytes: 1000 packed bytes at a ratio of 100 allow 409600.
    m->m_body = swf::movieBody(file, want);
    MovieParser(*m).parseBody();
    return m;
}

// Takes over the caller's buffer to avoid a second copy of an unpacked movie. Packed or unreadable
// files go to the other overload, which unpacks or returns null.
std::shared_ptr<const Movie> Movie::parse(std::vector<std::uint8_t>&& file, const ParseOptions& options)
{
    const auto signature = swf::readMovieSignature(file);
    if (file.size() < swf::MovieHeaderBytes || !signature || signature->packed())
        return parse(Bytes(file.data(), file.size()), options);
    std::shared_ptr<Movie> m(new Movie);
    m->m_options = options;
    m->m_version = signature->version;
    m->m_declaredLength = signature->declaredLength;
    m->m_fileBytes = file.size();
    m->m_body = std::move(file);
    // parseBody expects the stage rectangle at offset 0, so the header is cut off. The file's size
    // was noted above, before the move.
    m->m_body.erase(m->m_body.begin(), m->m_body.begin() + 8);
    if (m->m_body.size() > options.maxBodyBytes)
        m->m_body.resize(options.maxBodyBytes);
    MovieParser(*m).parseBody();
    return m;
}

// Creates the movie without parsing it; parseBody has to be run on it afterwards. The body must
// start after the file header, at the stage rectangle.
std::shared_ptr<Movie> MovieParser::startMovie(const ParseOptions& options, const swf::MovieSignature& signature,
    std::size_t fileBytes, std::vector<std::uint8_t> body)
{
    std::shared_ptr<Movie> m(new Movie);
    m->m_options = options;
    m->m_version = signature.version;
    m->m_compressed = signature.packed();
    m->m_declaredLength = signature.declaredLength;
    m->m_fileBytes = fileBytes;
    m->m_body = std::move(body);
    return m;
}

// The stage is stored in twips, 20 to a pixel: 11000 by 8000 gives 550 by 400. The clamp turns an
// empty stage into 1 by 1 and stops at 8192.
QSize Movie::stageSize() const
{
    const int w = static_cast<int>(std::lround(m_stage.width() / 20.0));
    const int h = static_cast<int>(std::lround(m_stage.height() / 20.0));
    return QSize(std::clamp(w, 1, 8192), std::clamp(h, 1, 8192));
}

// Null for an unknown id. The movie keeps ownership, so the pointer must not outlive it.
const Character* Movie::character(std::uint16_t id) const
{
    auto it = m_characters.find(id);
    return it == m_characters.end() ? nullptr : it->second.get();
}

// Tries the exact name first, so of two exports that differ only in case the one spelled as asked
// wins. Only then are the names compared one by one with case folded.
std::optional<std::uint16_t> Movie::exportedId(const std::string& name) const
{
    auto it = m_exports.find(name);
    if (it != m_exports.end())
        return it->second;
    for (const auto& [exported, id] : m_exports)
        if (sameLinkageName(exported, name))
            return id;
    return std::nullopt;
}

bool Movie::sameLinkageName(std::string_view a, std::string_view b)
{
    return a == b || foldCase(a) == foldCase(b);
}

// The map is keyed by name, so finding names by id means a full scan; an id exported under several
// names returns them all, and one without exports an empty list.
std::vector<std::string> Movie::exportedNames(std::uint16_t id) const
{
    std::vector<std::string> out;
    for (const auto& [name, exported] : m_exports)
        if (exported == id)
            out.push_back(name);
    return out;
}

// The movie's version picks the encoding of its text, so the same bytes may read differently in
// another movie.
QString Movie::decodeText(std::string_view bytes) const
{
    const std::string text = movieTextToUtf8(bytes, movieTextEncoding(m_version));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace flash
