// The tag walk: one pass over a movie's tags, sprites included, recording
// where the tags lie that extraction and text editing need.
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

namespace {

std::string nameBytes(const std::uint8_t* p, std::size_t n)
{
    const void* zero = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p),
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n);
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
    case stagDefineSprite:
        return true;
    default:
        return false;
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
    const std::uint32_t saved = m_readLimit;
    const bool top = depth == 0;
    const std::uint8_t* buf = m_fileBuf.data();
    // The position is kept in a local between tags: most tags are only
    // framed and jumped over, and going through the members would chain
    // every tag's loads to the previous tag's stores.
    std::uint32_t pos = m_filePos;
    for (;;) {
        swf::TagHeader header;
        const bool framed = swf::frameTagAt(std::span<const std::uint8_t>(buf, limit), pos, limit,
                                            swf::TagTruncation::Refuse, header) == swf::TagFraming::Framed;
        const std::uint16_t code = header.code;
        const auto len = static_cast<std::uint32_t>(header.length);
        const std::uint32_t body = pos + header.headerBytes;
        if (framed && ++m_walkedTags > kMaxWalkedTags) {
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
                ++m_walkBadRecords;
            }
            break;
        }
        if (top)
            ++m_walkTags;
        const std::uint32_t start = pos;
        const std::uint32_t end = body + len;
        m_tagStart = start;
        m_tagShortStart = body - 2;
        m_tagEnd = end;
        m_tagLen = len;
        m_lastTag = TAGINFO{start, body - 2, end, len, code};
        m_filePos = body;
        // Tags the walk looks into are read inside their own bounds.
        m_readLimit = end;
        bool recorded = true;
        switch (code) {
        case stagEnd:
            m_EndList.push_back(start);
            break;
        case stagDefineShape:
            recorded = walkShape(1);
            break;
        case stagDefineShape2:
            recorded = walkShape(2);
            break;
        case stagDefineShape3:
            recorded = walkShape(3);
            break;
        case stagDefineBits:
            m_DefineBitsList.push_back(start);
            break;
        case stagJPEGTables:
            m_jpegTables = start;
            m_jpegTablesTag = m_lastTag;
            break;
        case stagSetBackgroundColor:
            m_bgTag = m_lastTag;
            break;
        case stagDefineFontInfo:
        case stagDefineFont2: {
            FONTINFO font;
            font.m_fontID = GetWord();
            if (code == stagDefineFont2)
                GetWord(); // flags and language
            const std::uint32_t nameLen = GetByte();
            if (!m_overrun && has(nameLen)) {
                font.m_fontName = nameBytes(m_fileBuf.data() + m_filePos, nameLen);
                m_FontList.push_back(std::move(font));
            } else {
                recorded = false;
            }
            break;
        }
        case stagDefineSound:
            m_DefineSoundList.push_back(start);
            break;
        case stagSoundStreamHead:
        case stagSoundStreamHead2:
            m_SoundStreamHeadList.push_back(start);
            break;
        case stagSoundStreamBlock:
            m_SoundStreamBlockList.push_back(start);
            break;
        case stagDefineBitsLossless:
            m_DefineBitsLosslessList.push_back(start);
            break;
        case stagDefineBitsJPEG2:
            m_DefineBitsJPEG2List.push_back(start);
            break;
        case stagPlaceObject2: {
            const TAGINFO tag = m_lastTag;
            const std::uint8_t flags = GetByte();
            GetWord(); // depth
            if (flags & 0x02) {
                const std::uint16_t id = GetWord();
                if (!m_overrun)
                    m_PlaceObjList.push_back(PLACEOBJINFO{tag, id});
            }
            recorded = !m_overrun;
            break;
        }
        case stagDefineBitsJPEG3:
            m_DefineBitsJPEG3List.push_back(start);
            break;
        case stagDefineBitsLossless2:
            m_DefineBitsLossless2List.push_back(start);
            break;
        case stagDefineEditText:
            recorded = walkEditText();
            break;
        case stagDefineSprite:
            m_DefineSpriteList.push_back(start);
            GetWord(); // sprite id
            GetWord(); // frame count
            if (m_overrun)
                recorded = false;
            else if (depth + 1 <= MAX_SPRITE_DEPTH)
                walkTimeline(end, depth + 1);
            break;
        case stagDefineVideoStream:
            m_DefineVideoStreamList.push_back(start);
            break;
        case stagVideoFrame: {
            VIDEOFRAMEINFO frame;
            frame.m_tag = m_lastTag;
            frame.m_streamID = GetWord();
            frame.m_frameNum = GetWord();
            if (!m_overrun)
                m_VideoFrameList.push_back(frame);
            recorded = !m_overrun;
            break;
        }
        default:
            break;
        }
        if (!recorded || m_overrun) {
            ++m_walkBadRecords;
            m_overrun = false;
        }
        InitBits();
        pos = end;
        if (code == stagEnd)
            break;
    }
    m_filePos = pos;
    m_readLimit = saved;
}

// Style arrays of a shape; false when they run past the tag or hold a fill
// of unknown type.
bool CInputScript::readStyleArrays(int shapeVersion)
{
    swf::SwfReader r(std::span<const std::uint8_t>(m_fileBuf.data(), readEnd()));
    r.seek(m_filePos);
    std::vector<swf::FillStyleRecord> fills;
    std::vector<swf::LineStyleRecord> lines;
    swf::readFillStyles(r, shapeVersion, fills);
    if (!r.overrun())
        swf::readLineStyles(r, shapeVersion, lines);
    InitBits();
    m_filePos = static_cast<std::uint32_t>(r.pos());
    if (r.overrun()) {
        m_overrun = true;
        return false;
    }
    for (const swf::FillStyleRecord& f : fills)
        if (f.isBitmap() && f.bitmapId != 0xFFFF) {
            m_shapeInfo.m_bitmapID = f.bitmapId;
            m_shapeInfo.m_bitmapIDs.push_back(f.bitmapId);
        }
    return true;
}

bool CInputScript::walkShape(int shapeVersion)
{
    m_shapeInfo = SHAPEINFO{};
    m_shapeInfo.m_tag = m_lastTag;
    m_shapeInfo.m_shapeID = GetWord();
    RECT bounds;
    GetRect(bounds);
    m_shapeInfo.m_ymin = bounds.ymin;
    m_shapeInfo.m_xmin = bounds.xmin;
    m_shapeInfo.m_xmax = bounds.xmax;
    m_shapeInfo.m_ymax = bounds.ymax;
    if (!readStyleArrays(shapeVersion))
        return false;
    // The records are only stepped over: what the walk keeps of a shape is in
    // its header and style arrays.
    swf::SwfReader bits(std::span<const std::uint8_t>(m_fileBuf.data(), readEnd()));
    bits.seek(m_filePos);
    auto skip = [&bits](unsigned n) {
        for (; n > 32; n -= 32)
            bits.bits(32);
        bits.bits(n);
    };
    m_fillBits = bits.bits(4);
    m_lineBits = bits.bits(4);
    while (!bits.overrun()) {
        // Edge flag, then straight flag and delta size, or the five flags.
        const std::uint32_t head = bits.bits(6);
        if (head & 0x20) {
            const unsigned n = (head & 0x0F) + 2;
            if (head & 0x10)
                skip(bits.bit() ? 2 * n : 1 + n); // general: dx, dy; else vertical flag and one delta
            else
                skip(4 * n);
            continue;
        }
        const std::uint32_t flags = head & 0x1F;
        if (flags == 0)
            break;
        if (flags & 0x01)
            skip(2 * bits.bits(5));
        if (flags & 0x02)
            skip(m_fillBits);
        if (flags & 0x04)
            skip(m_fillBits);
        if (flags & 0x08)
            skip(m_lineBits);
        if (flags & 0x10) {
            m_filePos = static_cast<std::uint32_t>(bits.pos());
            if (!readStyleArrays(shapeVersion))
                break;
            bits.seek(m_filePos);
            m_fillBits = bits.bits(4);
            m_lineBits = bits.bits(4);
        }
    }
    if (bits.overrun())
        m_overrun = true;
    if (m_overrun)
        return false;
    m_ShapeList.push_back(m_shapeInfo);
    return true;
}

bool CInputScript::walkEditText()
{
    TEXTINFO text;
    text.m_tagStart = m_tagStart;
    text.m_TextID = GetWord();
    RECT bounds;
    GetRect(bounds);
    text.m_Flags = GetWord();
    if (text.m_Flags & ETF_HAS_FONT)
        text.m_fontID = GetWord();
    if (text.m_Flags & ETF_HAS_FONT_CLASS)
        text.m_fontClass = GetString();
    if (text.m_Flags & (ETF_HAS_FONT | ETF_HAS_FONT_CLASS))
        GetWord(); // font height
    if (text.m_Flags & ETF_HAS_TEXT_COLOR)
        GetColor(true);
    if (text.m_Flags & ETF_HAS_MAX_LENGTH)
        text.m_maxLength = GetWord();
    if (text.m_Flags & ETF_HAS_LAYOUT) {
        GetByte(); // alignment
        GetWord(); // left margin
        GetWord(); // right margin
        GetWord(); // indent
        GetWord(); // leading
    }
    text.m_varName = GetString();
    if (text.m_Flags & ETF_HAS_TEXT)
        text.m_initialText = GetString();
    if (m_overrun)
        return false;
    text.m_editedText = text.m_initialText;
    m_TextList.push_back(std::move(text));
    return true;
}
