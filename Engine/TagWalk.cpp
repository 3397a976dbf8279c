// The tag walk: one pass over a movie's tags, sprites included, recording
// where the tags lie that extraction and text editing need.
//
// The walk itself only frames tags and notes offsets. The records read from
// inside tags (shapes, fields, fonts, placements, video frames) are read on
// first use from the offsets it noted: most callers want a list or two of
// offsets, and reading every shape's records would cost them several times
// the walk.
//
// Each timeline is walked inside a limit: the data's end for the main
// timeline, the sprite's own end for a sprite, so a sprite without its End
// cannot run into the tags after it. While a tag is looked into, the readers
// stop at that tag's end: a record that runs past it is dropped and counted,
// and the walk carries on with the next tag, since the tag stream itself is
// still in order.

#include "Engine/InputScript.h"

#include "Engine/SwfStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::string nameBytes(const std::uint8_t* p, std::size_t n)
{
    const void* zero = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p),
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n);
}

// Fill and line style arrays of a shape; false when they run past the tag.
bool readStyleArrays(swf::SwfReader& r, int shapeVersion, SHAPEINFO& shape)
{
    std::vector<swf::FillStyleRecord> fills;
    std::vector<swf::LineStyleRecord> lines;
    swf::readFillStyles(r, shapeVersion, fills);
    if (!r.overrun())
        swf::readLineStyles(r, shapeVersion, lines);
    if (r.overrun())
        return false;
    for (const swf::FillStyleRecord& f : fills)
        if (f.isBitmap() && f.bitmapId != 0xFFFF) {
            shape.m_bitmapID = f.bitmapId;
            shape.m_bitmapIDs.push_back(f.bitmapId);
        }
    return true;
}

// A shape's header and style arrays; its edge records are only stepped over,
// to drop a shape whose records run past its tag.
bool readShape(swf::SwfReader& r, int shapeVersion, SHAPEINFO& shape)
{
    shape.m_shapeID = r.u16();
    const swf::Rect bounds = swf::readRect(r);
    shape.m_ymin = bounds.ymin;
    shape.m_xmin = bounds.xmin;
    shape.m_xmax = bounds.xmax;
    shape.m_ymax = bounds.ymax;
    if (r.overrun() || !readStyleArrays(r, shapeVersion, shape))
        return false;
    auto skip = [&r](unsigned n) {
        for (; n > 32; n -= 32)
            r.bits(32);
        r.bits(n);
    };
    std::uint32_t fillBits = r.bits(4);
    std::uint32_t lineBits = r.bits(4);
    while (!r.overrun()) {
        // Edge flag, then straight flag and delta size, or the five flags.
        const std::uint32_t head = r.bits(6);
        if (head & 0x20) {
            const unsigned n = (head & 0x0F) + 2;
            if (head & 0x10)
                skip(r.bit() ? 2 * n : 1 + n); // general: dx, dy; else vertical flag and one delta
            else
                skip(4 * n);
            continue;
        }
        const std::uint32_t flags = head & 0x1F;
        if (flags == 0)
            break;
        if (flags & 0x01)
            skip(2 * r.bits(5));
        if (flags & 0x02)
            skip(fillBits);
        if (flags & 0x04)
            skip(fillBits);
        if (flags & 0x08)
            skip(lineBits);
        if (flags & 0x10) {
            // New style arrays start on the next whole byte.
            if (!readStyleArrays(r, shapeVersion, shape))
                return false;
            fillBits = r.bits(4);
            lineBits = r.bits(4);
        }
    }
    return !r.overrun();
}

// A zero-terminated string; a string without its zero byte overruns.
std::string takeString(swf::SwfReader& r)
{
    const std::string_view s = r.cstring();
    return r.overrun() ? std::string() : std::string(s);
}

bool readEditText(swf::SwfReader& r, TEXTINFO& text)
{
    text.m_TextID = r.u16();
    swf::readRect(r);
    text.m_Flags = r.u16();
    if (text.m_Flags & ETF_HAS_FONT)
        text.m_fontID = r.u16();
    if (text.m_Flags & ETF_HAS_FONT_CLASS)
        text.m_fontClass = takeString(r);
    if (text.m_Flags & (ETF_HAS_FONT | ETF_HAS_FONT_CLASS))
        r.u16(); // font height
    if (text.m_Flags & ETF_HAS_TEXT_COLOR)
        r.skip(4);
    if (text.m_Flags & ETF_HAS_MAX_LENGTH)
        text.m_maxLength = r.u16();
    if (text.m_Flags & ETF_HAS_LAYOUT)
        r.skip(9); // alignment, margins, indent, leading
    text.m_varName = takeString(r);
    if (text.m_Flags & ETF_HAS_TEXT)
        text.m_initialText = takeString(r);
    if (r.overrun())
        return false;
    text.m_editedText = text.m_initialText;
    return true;
}

} // namespace

bool CInputScript::IsDefinitionTag(std::uint16_t code)
{
    switch (code) {
    case stagDefineShape:
    case stagDefineShape2:
    case stagDefineShape3:
    case stagDefineMorphShape:
    case stagDefineBits:
    case stagDefineBitsJPEG2:
    case stagDefineBitsJPEG3:
    case stagDefineBitsLossless:
    case stagDefineBitsLossless2:
    case stagJPEGTables:
    case stagDefineButton:
    case stagDefineButton2:
    case stagDefineButtonCxform:
    case stagDefineButtonSound:
    case stagDefineFont:
    case stagDefineFont2:
    case stagDefineFontInfo:
    case stagDefineText:
    case stagDefineText2:
    case stagDefineSound:
    case stagSoundStreamBlock:
    case stagSoundStreamHead:
    case stagSoundStreamHead2:
    case stagDefineSprite: return true;
    default: return false;
    }
}

void CInputScript::ParseTags(bool nested)
{
    const bool overrunBefore = m_overrun;
    m_overrun = false;
    if (nested) {
        const std::uint32_t end = m_tagEnd;
        const std::uint32_t saved = m_readLimit;
        m_readLimit = std::min(end, readEnd());
        m_DefineSpriteList.push_back(m_tagStart);
        GetWord(); // sprite id
        GetWord(); // frame count
        if (!m_overrun)
            walkTimeline(m_readLimit, 1);
        m_readLimit = saved;
        m_filePos = end;
    } else {
        m_filePos = m_fileStart;
        walkTimeline(readEnd(), 0);
    }
    m_overrun = m_overrun || overrunBefore;
}

void CInputScript::walkTimeline(std::uint32_t limit, int depth)
{
    const bool top = depth == 0;
    const std::span<const std::uint8_t> data(m_fileBuf.data(), limit);
    // Everything a tag changes lives in locals until the timeline ends: most
    // tags are only framed and jumped over, and going through the members
    // would chain every tag's loads to the previous tag's stores.
    std::uint32_t pos = m_filePos;
    std::uint32_t walked = m_walkedTags;
    std::uint32_t topTags = 0;
    std::uint32_t bad = 0;
    // The tag framed last here, and whether it is the last at any level (a
    // sprite's own tags come after the sprite's header). Its TAGINFO is made
    // once, when the timeline ends.
    std::uint32_t last = 0;
    bool lastIsOurs = false;
    for (;;) {
        swf::TagHeader header;
        const bool framed =
            swf::frameTagAt(data, pos, limit, swf::TagTruncation::Refuse, header) == swf::TagFraming::Framed;
        if (framed && ++walked > kMaxWalkedTags) {
            m_walkOverrun = true;
            m_overrun = true;
            break;
        }
        if (!framed) {
            // The timeline's data ends before its End, or the tag's header or
            // length runs past it.
            if (top) {
                m_walkOverrun = true;
                m_overrun = true;
            } else {
                ++bad;
            }
            break;
        }
        topTags += top ? 1 : 0;
        const std::uint16_t code = header.code;
        const auto len = static_cast<std::uint32_t>(header.length);
        const std::uint32_t start = pos;
        const std::uint32_t body = pos + header.headerBytes;
        const std::uint32_t end = body + len;
        last = start;
        lastIsOurs = true;
        switch (code) {
        case stagEnd: m_EndList.push_back(start); break;
        case stagDefineShape:
        case stagDefineShape2:
        case stagDefineShape3:
        case stagDefineFontInfo:
        case stagDefineFont2:
        case stagPlaceObject2:
        case stagDefineEditText:
        case stagVideoFrame: m_recordTags.push_back(start); break;
        case stagDefineBits: m_DefineBitsList.push_back(start); break;
        case stagJPEGTables:
            m_jpegTables = start;
            m_jpegTablesTag = TAGINFO{start, body - 2, end, len, code};
            break;
        case stagSetBackgroundColor: m_bgTag = TAGINFO{start, body - 2, end, len, code}; break;
        case stagDefineSound: m_DefineSoundList.push_back(start); break;
        case stagSoundStreamHead:
        case stagSoundStreamHead2: m_SoundStreamHeadList.push_back(start); break;
        case stagSoundStreamBlock: m_SoundStreamBlockList.push_back(start); break;
        case stagDefineBitsLossless: m_DefineBitsLosslessList.push_back(start); break;
        case stagDefineBitsJPEG2: m_DefineBitsJPEG2List.push_back(start); break;
        case stagDefineBitsJPEG3: m_DefineBitsJPEG3List.push_back(start); break;
        case stagDefineBitsLossless2: m_DefineBitsLossless2List.push_back(start); break;
        case stagDefineSprite:
            m_DefineSpriteList.push_back(start);
            if (len < 4) {
                ++bad; // no room for its id and frame count
            } else if (depth + 1 <= MAX_SPRITE_DEPTH) {
                setLastTag(TAGINFO{start, body - 2, end, len, code});
                lastIsOurs = false;
                m_walkedTags = walked;
                m_filePos = body + 4;
                walkTimeline(end, depth + 1);
                walked = m_walkedTags;
                if (m_overrun) {
                    // Too many tags inside the sprite: counted, and the walk
                    // stops at this level's next tag.
                    ++bad;
                    m_overrun = false;
                }
            }
            break;
        case stagDefineVideoStream: m_DefineVideoStreamList.push_back(start); break;
        default: break;
        }
        pos = end;
        if (code == stagEnd)
            break;
    }
    if (lastIsOurs)
        setLastTag(tagAt(last));
    m_walkedTags = walked;
    m_walkTags += topTags;
    m_walkBadRecords += bad;
    m_filePos = pos;
    InitBits();
}

void CInputScript::setLastTag(const TAGINFO& tag)
{
    m_tagStart = tag.m_tagStart;
    m_tagShortStart = tag.m_tagShortStart;
    m_tagEnd = tag.m_tagEnd;
    m_tagLen = tag.m_tagLen;
    m_lastTag = tag;
}

TAGINFO CInputScript::tagAt(std::uint32_t start) const
{
    swf::TagHeader header;
    if (swf::frameTagAt(
            std::span<const std::uint8_t>(m_fileBuf), start, m_fileBuf.size(), swf::TagTruncation::Refuse, header)
        != swf::TagFraming::Framed)
        return TAGINFO{};
    const std::uint32_t body = start + header.headerBytes;
    const auto len = static_cast<std::uint32_t>(header.length);
    return TAGINFO{start, body - 2, body + len, len, header.code};
}

void CInputScript::readRecords() const
{
    if (m_recordTags.empty())
        return;
    const std::span<const std::uint8_t> data(m_fileBuf);
    for (const std::uint32_t start : m_recordTags) {
        const TAGINFO tag = tagAt(start);
        if (tag.m_tagEnd == 0) {
            ++m_recordBadRecords; // the bytes were dropped or changed since the walk
            continue;
        }
        const std::uint32_t body = tag.BodyStart();
        // Each record is read inside its own tag.
        swf::SwfReader r(data.first(tag.m_tagEnd));
        r.seek(body);
        bool recorded = false;
        switch (tag.m_tagCode) {
        case stagDefineShape:
        case stagDefineShape2:
        case stagDefineShape3: {
            SHAPEINFO shape;
            shape.m_tag = tag;
            const int version = tag.m_tagCode == stagDefineShape3 ? 3 : tag.m_tagCode == stagDefineShape2 ? 2 : 1;
            recorded = readShape(r, version, shape);
            if (recorded)
                m_ShapeList.push_back(std::move(shape));
            break;
        }
        case stagDefineFontInfo:
        case stagDefineFont2: {
            FONTINFO font;
            font.m_fontID = r.u16();
            if (tag.m_tagCode == stagDefineFont2)
                r.u16(); // flags and language
            const std::size_t nameLen = r.u8();
            const std::span<const std::uint8_t> name = r.bytes(nameLen);
            recorded = !r.overrun();
            if (recorded) {
                font.m_fontName = nameBytes(name.data(), name.size());
                m_FontList.push_back(std::move(font));
            }
            break;
        }
        case stagPlaceObject2: {
            const std::uint8_t flags = r.u8();
            r.u16(); // depth
            const std::uint16_t id = (flags & 0x02) ? r.u16() : 0;
            recorded = !r.overrun();
            if (recorded && (flags & 0x02))
                m_PlaceObjList.push_back(PLACEOBJINFO{tag, id});
            break;
        }
        case stagDefineEditText: {
            TEXTINFO text;
            text.m_tagStart = start;
            recorded = readEditText(r, text);
            if (recorded)
                m_TextList.push_back(std::move(text));
            break;
        }
        case stagVideoFrame: {
            VIDEOFRAMEINFO frame;
            frame.m_tag = tag;
            frame.m_streamID = r.u16();
            frame.m_frameNum = r.u16();
            recorded = !r.overrun();
            if (recorded)
                m_VideoFrameList.push_back(frame);
            break;
        }
        default: break;
        }
        if (!recorded)
            ++m_recordBadRecords;
    }
    m_recordTags.clear();
}
