// Single-resource movies: a resource's tags copied byte for byte from the
// source movie, framed by a header and a few control tags of our own. Each
// movie is built in memory and written once.

#include "Engine/Dumper.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

using Bytes = std::span<const std::uint8_t>;

// A side of 40 pixels gives the sound movies a stage of 800 by 800 twips, since WriteSWFHeader
// multiplies by 20. These movies place nothing on it.
constexpr std::uint16_t kSoundStageSize = 40;
// Video streams came in with SWF 6, so a video movie is stamped with this version and not with the
// source's.
constexpr std::uint8_t kVideoVersion = 6;
constexpr std::uint16_t kVideoFrameRate = 30;
// The depth for characters placed by our own tags. In a video movie the ratio tags must name the
// same depth as the placing tag, or they would not reach the video.
constexpr std::uint16_t kPlaceDepth = 1;
// Offset of the length in every movie header.
constexpr std::size_t kLengthOffset = 4;

// Saturates instead of wrapping, so 70000 becomes 65535 and not 4464, and a negative value becomes
// 0.
std::uint16_t clampU16(std::int64_t v)
{
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xffff));
}

// The header stores the whole frames per second in a single byte, hence the limit of 255.
std::uint16_t sourceRate(const CInputScript* s)
{
    return static_cast<std::uint16_t>(std::clamp(s->m_frameRate, 0, 255));
}

// Patches the length and writes the movie.
DumpResult finishMovie(swf::SwfWriter& out, const std::filesystem::path& path)
{
    // A writer that has failed is reported here, before the file is touched, so callers can chain
    // their writes and check once.
    if (!out.ok())
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    // The length field has 32 bits, so the size must be checked before the cast narrows it.
    if (out.size() > std::numeric_limits<std::uint32_t>::max())
        return DumpResult::failed(DUMP_ERR_TOO_LARGE);
    // The length counts the whole file, header included, and is known only now. WriteSWFHeader
    // callers pass 0 for it, and the sprite movies still carry the source's length until this
    // patch.
    out.patchU32(kLengthOffset, static_cast<std::uint32_t>(out.size()));
    return dump::writeFile(path, {out.data()});
}

// The source's signature, version and length, its stage widened to three
// times its size around the same centre, and its frame rate word.
bool writeSpriteMovieHeader(const CInputScript* s, swf::SwfWriter& out)
{
    // Stops short of the frame count, which the caller must write next: DumpSpriteMovie copies the
    // clip's own count, DumpSprite writes 1. Tags written before that would be read as part of the
    // header.
    const Bytes movie = s->Bytes();
    if (movie.size() < 8)
        return false;
    // These eight bytes are the signature, the version and the length. The length is replaced
    // later by finishMovie.
    out.bytes(movie.first(8));
    swf::SwfReader r(movie);
    r.seek(8);
    const swf::Rect stage = swf::readRect(r);
    const std::uint16_t rate = r.u16();
    // One check after both reads is enough, because nothing from them has been used yet.
    if (r.overrun())
        return false;
    // The sums are done in 64 bits so that extreme bounds cannot overflow before they are checked.
    const std::int64_t w = std::int64_t{stage.xmax} - stage.xmin;
    const std::int64_t h = std::int64_t{stage.ymax} - stage.ymin;
    // One stage width is added on the left and right, one height above and below. A stage of 0 to
    // 11000 by 0 to 8000 becomes -11000 to 22000 by -8000 to 16000, which leaves room for a clip
    // that reaches past the stage.
    const std::int64_t wide[4] = {stage.xmin - w, stage.xmax + w, stage.ymin - h, stage.ymax + h};
    for (const std::int64_t v : wide)
        if (v > swf::MAX_RECORD_MAGNITUDE || v < -swf::MAX_RECORD_MAGNITUDE)
            return false;
    // The narrowing casts rely on the range check above.
    const swf::Rect widened{static_cast<std::int32_t>(wide[0]), static_cast<std::int32_t>(wide[1]),
        static_cast<std::int32_t>(wide[2]), static_cast<std::int32_t>(wide[3])};
    if (!out.rect(widened))
        return false;
    out.u16(rate);
    return true;
}

// The main timeline's definition tags before the tag that holds `offset`
// (the clip itself, or the clip a nested clip lies in).
void copyDefinitionsBefore(const CInputScript* s, std::uint32_t offset, swf::SwfWriter& out)
{
    // Walks the top-level tags, stepping over a whole clip at a time because tag.end lies past its
    // contents. Definitions keep their source order, so a character still comes before those that
    // use it.
    const Bytes movie = s->Bytes();
    dump::TagView tag;
    for (std::uint32_t pos = s->m_fileStart; pos < offset && dump::tagAt(movie, pos, tag); pos = tag.end) {
        // A tag that ends past the offset contains it, which is the case for a nested clip: its
        // outer clip is where the copy stops. A tag that ends exactly at the offset is the last
        // one copied.
        if (tag.end > offset || tag.code == stagEnd)
            break;
        // Placements, frames and actions of the main timeline are left out, so just the characters
        // are carried over.
        if (CInputScript::IsDefinitionTag(tag.code))
            out.bytes(movie.subspan(tag.header, tag.end - tag.header));
    }
}

// The clip's own tags up to and including its End, which is added when the
// clip lacks one.
void copySpriteTimeline(const CInputScript* s, const dump::TagView& sprite, swf::SwfWriter& out)
{
    // Cutting the view at the clip's end keeps tagAt from accepting an inner tag whose length runs
    // into the tags after the clip.
    const Bytes inner = s->Bytes().first(sprite.end);
    dump::TagView tag;
    // The clip's body starts with a two-byte id and a two-byte frame count, so its first inner tag
    // is four bytes in. findSprite has already made sure that those four bytes exist.
    for (std::uint32_t pos = sprite.body + 4; pos < sprite.end && dump::tagAt(inner, pos, tag); pos = tag.end) {
        out.bytes(inner.subspan(tag.header, tag.end - tag.header));
        if (tag.code == stagEnd)
            return;
    }
    // Reached when the inner tags run out or one cannot be read. The movie still needs an End to
    // close its timeline.
    WriteEnd(out);
}

// Fills tag for the caller. The four-byte minimum covers the id and frame count that the sprite
// functions read without further checks.
int findSprite(const CInputScript* s, std::uint32_t offset, dump::TagView& tag)
{
    if (!dump::tagAt(s->Bytes(), offset, tag) || tag.code != stagDefineSprite || tag.length() < 4)
        return DUMP_ERR_NOT_FOUND;
    return DUMP_OK;
}

// Returns false when no list holds the id. The tablesWritten flag belongs to the caller and is
// carried from bitmap to bitmap, so a movie with several DefineBits gets the shared tables once.
bool writeBitmap(const CInputScript* s, std::uint16_t id, bool& tablesWritten, swf::SwfWriter& out)
{
    // DefineBits holds image data without its JPEG encoding tables, so the movie's tables tag has
    // to go out ahead of it. The other bitmap kinds carry what they need and are copied alone. An
    // offset of 0 means not found.
    if (const std::uint32_t bits = FindTagById(s, s->m_DefineBitsList, id)) {
        if (!tablesWritten)
            WriteTagRecord(s, s->m_jpegTablesTag, out);
        tablesWritten = true;
        return WriteTagAt(s, bits, out);
    }
    for (const auto* list : {&s->m_DefineBitsJPEG2List, &s->m_DefineBitsJPEG3List, &s->m_DefineBitsLosslessList,
             &s->m_DefineBitsLossless2List})
        if (const std::uint32_t offset = FindTagById(s, *list, id))
            return WriteTagAt(s, offset, out);
    return false;
}

} // namespace

// The sizes are in pixels and are stored as twips, 20 to the pixel. The frame count must stay the
// last field, because the stream and video movies find it again at two bytes before the end of the
// header.
void WriteSWFHeader(std::uint8_t version, std::uint32_t length, std::uint16_t width, std::uint16_t height,
    std::uint16_t frameRate, std::uint16_t frameCount, swf::SwfWriter& out)
{
    out.bytes("FWS");
    out.u8(version);
    out.u32(length);
    // The largest product is 65535 * 20 = 1310700, well within 32 bits.
    const std::int32_t w = width * 20;
    const std::int32_t h = height * 20;
    // Sixteen-bit fields as long as they hold the stage; wider ones beyond.
    const unsigned n = std::max(16u, swf::countBits(static_cast<std::uint32_t>(std::max(w, h))) + 1);
    out.bits(n, 5);
    out.sbits(0, n);
    out.sbits(w, n);
    out.sbits(0, n);
    out.sbits(h, n);
    // The rate is an 8.8 fixed-point number stored low byte first: the fraction, here zero, comes
    // before the whole frames.
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(std::min<std::uint16_t>(frameRate, 255)));
    out.u16(frameCount);
}

// Copies a tag by its recorded range. An empty, reversed or out-of-file range writes nothing and
// reports nothing, which suits optional tags such as the background; callers that depend on the
// tag check it first.
void WriteTagRecord(const CInputScript* pInputScript, const TAGINFO& tag, swf::SwfWriter& out)
{
    const Bytes movie = pInputScript->Bytes();
    if (tag.m_tagEnd <= tag.m_tagStart || tag.m_tagEnd > movie.size())
        return;
    out.bytes(movie.subspan(tag.m_tagStart, tag.m_tagEnd - tag.m_tagStart));
}

// Takes the range from the tag's header in the file and not from a stored record. It returns
// false, with nothing written, when no tag can be read at the offset.
bool WriteTagAt(const CInputScript* pInputScript, std::uint32_t tagOffset, swf::SwfWriter& out)
{
    dump::TagView tag;
    if (!dump::tagAt(pInputScript->Bytes(), tagOffset, tag))
        return false;
    out.bytes(pInputScript->Bytes().subspan(tag.header, tag.end - tag.header));
    return true;
}

bool WritePlaceObject2(std::uint16_t characterId, std::uint16_t depth, const MATRIX& matrix, swf::SwfWriter& out)
{
    // The tag is closed even when the matrix is refused, so the mark never stays open; the result
    // tells the caller about the matrix.
    const std::size_t mark = out.beginTag(stagPlaceObject2);
    out.u8(0x06); // has character, has matrix
    out.u16(depth);
    out.u16(characterId);
    const bool ok = out.matrix(matrix);
    out.endTag(mark);
    return ok;
}

// Changes the ratio of what already stands at the depth. No character is named, so a
// WritePlaceObject2 for the same depth must come earlier in the movie. For a video the ratio
// selects the frame to show.
void WritePlaceObject2Ratio(std::uint16_t depth, std::uint16_t ratio, swf::SwfWriter& out)
{
    const std::size_t mark = out.beginTag(stagPlaceObject2);
    out.u8(0x11); // move, has ratio
    out.u16(depth);
    out.u16(ratio);
    out.endTag(mark);
}

void WriteStartSound(std::uint16_t soundId, swf::SwfWriter& out)
{
    const std::size_t mark = out.beginTag(stagStartSound);
    out.u16(soundId);
    out.u8(0x10); // do not start again while playing
    out.endTag(mark);
}

void WriteShowFrame(swf::SwfWriter& out)
{
    out.tag(stagShowFrame, {});
}

void WriteEnd(swf::SwfWriter& out)
{
    out.tag(stagEnd, {});
}

// For a single bitmap the tables flag starts fresh, so a DefineBits is preceded by the tables.
bool WriteBitmapById(const CInputScript* pInputScript, std::uint16_t characterId, swf::SwfWriter& out)
{
    bool tablesWritten = false;
    return writeBitmap(pInputScript, characterId, tablesWritten, out);
}

void WriteShapeWithBitmap(const CInputScript* pInputScript, const SHAPEINFO& shape, swf::SwfWriter& out)
{
    // Every bitmap the shape fills with, not only the last one met.
    std::vector<std::uint16_t> ids = shape.m_bitmapIDs;
    if (shape.m_bitmapID != 0)
        ids.push_back(shape.m_bitmapID);
    bool tablesWritten = false;
    std::vector<std::uint16_t> done;
    for (const std::uint16_t id : ids) {
        // An id of 0 stands for no bitmap. Skipping ids seen before keeps a character from being
        // defined twice in the movie.
        if (id == 0 || std::find(done.begin(), done.end(), id) != done.end())
            continue;
        done.push_back(id);
        // The result is not used: a bitmap that cannot be found leaves the shape to be written
        // without it.
        writeBitmap(pInputScript, id, tablesWritten, out);
    }
    // The shape goes last because its fills refer to the bitmaps by id, and those must be defined
    // by then.
    WriteTagRecord(pInputScript, shape.m_tag, out);
}

// Returns the number of frames written, or -1 when there are no stream heads or the collection
// fails. Zero is a valid result, for a head whose timeline ends before its first block.
int WriteStreamBlocks(const CInputScript* pInputScript, std::uint32_t headOffset, swf::SwfWriter& out)
{
    if (pInputScript->m_SoundStreamHeadList.empty())
        return -1;
    // With false, a timeline that ends before the next block gives an empty list instead of an
    // error code.
    const StreamBlocks collected = CollectStreamBlocks(pInputScript, headOffset, false);
    if (collected.code != DUMP_OK)
        return -1;
    int written = 0;
    for (const std::uint32_t block : collected.blocks) {
        // A block that cannot be read gets no frame, which keeps the returned count equal to the
        // ShowFrame tags written.
        if (!WriteTagAt(pInputScript, block, out))
            continue;
        WriteShowFrame(out);
        ++written;
    }
    return written;
}

DumpResult DumpSpriteMovie(
    const std::filesystem::path& movieFile, std::uint16_t spriteId, const std::filesystem::path& path)
{
    // The try covers both the parsing and the dump, so running out of memory in either becomes a
    // result code. The script lives until the dump has returned.
    try {
        CInputScript script;
        if (!script.ParseFileKeep(movieFile))
            return DumpResult::failed(DUMP_ERR_UNREADABLE_MOVIE);
        return DumpSpriteMovie(&script, spriteId, path);
    } catch (const std::bad_alloc&) {
        return DumpResult::failed(DUMP_ERR_NO_MEMORY);
    }
}

// Turns the clip's timeline into the main timeline of a new movie, so the clip plays directly and
// needs no placement.
DumpResult DumpSpriteMovie(const CInputScript* pInputScript, std::uint16_t spriteId, const std::filesystem::path& path)
{
    if (pInputScript->m_DefineSpriteList.empty())
        return DumpResult::failed(DUMP_ERR_NO_TAG_KIND);
    const std::uint32_t offset = FindTagById(pInputScript, pInputScript->m_DefineSpriteList, spriteId);
    dump::TagView sprite;
    if (offset == 0 || findSprite(pInputScript, offset, sprite) != DUMP_OK)
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    swf::SwfWriter out;
    if (!writeSpriteMovieHeader(pInputScript, out))
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    // Completes the header: the two bytes after the sprite id are copied as they stand, since both
    // places store the count in the same byte order.
    out.bytes(pInputScript->Bytes().subspan(sprite.body + 2, 2)); // the clip's frame count
    copyDefinitionsBefore(pInputScript, offset, out);
    copySpriteTimeline(pInputScript, sprite, out);
    return finishMovie(out, path);
}

// Keeps the clip as a character and shows it in a single frame, placed as the source places it.
DumpResult DumpSprite(const CInputScript* pInputScript, std::uint32_t spriteOffset, const std::filesystem::path& path)
{
    const auto& sprites = pInputScript->m_DefineSpriteList;
    if (sprites.empty())
        return DumpResult::failed(DUMP_ERR_NO_TAG_KIND);
    dump::TagView sprite;
    // The offset has to be one the parser listed, because bytes elsewhere might happen to read as
    // a sprite tag.
    if (std::find(sprites.begin(), sprites.end(), spriteOffset) == sprites.end()
        || findSprite(pInputScript, spriteOffset, sprite) != DUMP_OK)
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    const std::uint16_t id = dump::tagId(pInputScript->Bytes(), sprite);

    const auto& places = pInputScript->PlaceObjList();
    if (places.empty())
        return DumpResult::failed(DUMP_ERR_NO_TAG_KIND);
    // The first placement in list order that names the clip is taken; later ones are ignored.
    const auto place =
        std::find_if(places.begin(), places.end(), [id](const PLACEOBJINFO& p) { return p.m_charID == id; });
    if (place == places.end())
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);

    swf::SwfWriter out;
    if (!writeSpriteMovieHeader(pInputScript, out))
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    // The main timeline has one frame; the clip inside keeps its own frame count.
    out.u16(1);
    // The order matters here: characters the clip uses, then the clip, then its placement, then
    // the frame that shows it.
    copyDefinitionsBefore(pInputScript, spriteOffset, out);
    WriteTagAt(pInputScript, spriteOffset, out);
    WriteTagRecord(pInputScript, place->m_tag, out);
    WriteShowFrame(out);
    WriteEnd(out);
    return finishMovie(out, path);
}

DumpResult DumpShapeMovie(const CInputScript* pInputScript, const SHAPEINFO& shape, const std::filesystem::path& path)
{
    const TAGINFO& t = shape.m_tag;
    // Checked up front because WriteTagRecord would silently leave out a shape with a bad range.
    if (t.m_tagEnd <= t.m_tagStart || t.m_tagEnd > pInputScript->Bytes().size())
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    // Bounds written the wrong way round still give the shape's size.
    const std::uint16_t width = clampU16(std::abs(std::int64_t{shape.m_xmax} - shape.m_xmin) / 20);
    const std::uint16_t height = clampU16(std::abs(std::int64_t{shape.m_ymax} - shape.m_ymin) / 20);
    swf::SwfWriter out;
    WriteSWFHeader(
        static_cast<std::uint8_t>(pInputScript->m_fileVersion), 0, width, height, sourceRate(pInputScript), 1, out);
    WriteTagRecord(pInputScript, pInputScript->m_bgTag, out);
    WriteShapeWithBitmap(pInputScript, shape, out);
    // Moves the shape's xmin and ymin to the stage origin. With an xmin of -100 the shape is
    // placed at +100. Negating in 64 bits avoids overflow for the lowest 32-bit value.
    const std::int64_t tx = -std::int64_t{shape.m_xmin};
    const std::int64_t ty = -std::int64_t{shape.m_ymin};
    if (std::abs(tx) > swf::MAX_RECORD_MAGNITUDE || std::abs(ty) > swf::MAX_RECORD_MAGNITUDE)
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    if (!WritePlaceObject2(shape.m_shapeID, kPlaceDepth,
            MATRIX::translate(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)), out))
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    WriteShowFrame(out);
    WriteEnd(out);
    return finishMovie(out, path);
}

// The movie plays the sound from its single frame. The two-byte minimum is for the id, which the
// start tag has to repeat.
DumpResult DumpSoundMovie(
    const CInputScript* pInputScript, std::uint32_t soundOffset, const std::filesystem::path& path)
{
    dump::TagView sound;
    if (!dump::tagAt(pInputScript->Bytes(), soundOffset, sound) || sound.code != stagDefineSound || sound.length() < 2)
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    swf::SwfWriter out;
    WriteSWFHeader(static_cast<std::uint8_t>(pInputScript->m_fileVersion), 0, kSoundStageSize, kSoundStageSize,
        sourceRate(pInputScript), 1, out);
    WriteTagRecord(pInputScript, pInputScript->m_bgTag, out);
    WriteTagAt(pInputScript, soundOffset, out);
    WriteStartSound(dump::tagId(pInputScript->Bytes(), sound), out);
    WriteShowFrame(out);
    WriteEnd(out);
    return finishMovie(out, path);
}

DumpResult DumpSoundStreamMovie(
    const CInputScript* pInputScript, std::uint32_t headOffset, const std::filesystem::path& path)
{
    dump::TagView head;
    if (!dump::tagAt(pInputScript->Bytes(), headOffset, head)
        || (head.code != stagSoundStreamHead && head.code != stagSoundStreamHead2))
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    swf::SwfWriter out;
    WriteSWFHeader(static_cast<std::uint8_t>(pInputScript->m_fileVersion), 0, kSoundStageSize, kSoundStageSize,
        sourceRate(pInputScript), 1, out);
    // Noted while the header is all that has been written, so the last two bytes are the frame
    // count. The 1 stored there is replaced once the blocks have been counted.
    const std::size_t frameCountAt = out.size() - 2;
    WriteTagRecord(pInputScript, pInputScript->m_bgTag, out);
    // The head goes ahead of the blocks because it tells the player how to decode them.
    WriteTagAt(pInputScript, headOffset, out);
    const int blocks = WriteStreamBlocks(pInputScript, headOffset, out);
    if (blocks < 0)
        return DumpResult::failed(DUMP_ERR_STREAM_BLOCKS);
    WriteEnd(out);
    // More than 65535 blocks are still written, but the count stops at 65535.
    out.patchU16(frameCountAt, clampU16(blocks));
    return finishMovie(out, path);
}

DumpResult DumpVideoStream(const CInputScript* pInputScript, std::uint16_t streamId, const std::filesystem::path& path)
{
    if (pInputScript->m_DefineVideoStreamList.empty())
        return DumpResult::failed(DUMP_ERR_NO_TAG_KIND);
    const std::uint32_t offset = FindTagOffset(pInputScript, pInputScript->m_DefineVideoStreamList, streamId);
    dump::TagView video;
    // Eight bytes hold the id, the frame count, the width and the height, which are read below.
    if (offset == 0 || !dump::tagAt(pInputScript->Bytes(), offset, video) || video.length() < 8)
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    if (pInputScript->VideoFrameList().empty())
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    swf::SwfReader r(pInputScript->Bytes().subspan(video.body, video.length()));
    r.skip(2);
    const std::uint16_t frames = r.u16();
    const std::uint16_t width = r.u16();
    const std::uint16_t height = r.u16();

    swf::SwfWriter out;
    WriteSWFHeader(kVideoVersion, 0, width, height, kVideoFrameRate, frames, out);
    const std::size_t frameCountAt = out.size() - 2;
    WriteTagRecord(pInputScript, pInputScript->m_bgTag, out);
    WriteTagAt(pInputScript, offset, out);
    // The video is placed once, in a frame of its own; the tags after it change its ratio and do
    // not place it again.
    WritePlaceObject2(streamId, kPlaceDepth, MATRIX{}, out);
    WriteShowFrame(out);
    std::uint32_t shown = 1;
    // Ratios are 16-bit, and so is the header's frame count.
    constexpr std::uint32_t maxRatios = 0xffff - 1;
    std::uint32_t ratio = 0;
    for (const VIDEOFRAMEINFO& frame : pInputScript->VideoFrameList()) {
        // The list holds the frames of all streams, so those of other streams are passed over
        // without using up a ratio.
        if (frame.m_streamID != streamId || ratio >= maxRatios)
            continue;
        // The frame's data goes out before the tag that selects it and before the ShowFrame that
        // displays it. Ratios count the frames written, in list order.
        WriteTagRecord(pInputScript, frame.m_tag, out);
        WritePlaceObject2Ratio(kPlaceDepth, static_cast<std::uint16_t>(ratio++), out);
        WriteShowFrame(out);
        ++shown;
    }
    // Fills up to the declared number of frames when fewer were found. With 5 declared and 3
    // present, ratios 3 and 4 are written without data, and shown ends at 6 with the placing
    // frame.
    for (; ratio < frames; ++ratio, ++shown) {
        WritePlaceObject2Ratio(kPlaceDepth, static_cast<std::uint16_t>(ratio), out);
        WriteShowFrame(out);
    }
    WriteEnd(out);
    // The placing frame counts too.
    out.patchU16(frameCountAt, clampU16(shown));
    return finishMovie(out, path);
}
