#pragma once
// CInputScript: one uncompressed movie whole in memory, with bounded readers
// for bytes, bit fields and records, writers to an output sink, and the tag
// walk that records where the tags the extractors and editors need lie.
//
// Loading follows the two-call convention: ParseFile(path, true) walks the
// tags into the lists and frees the bytes; ParseFile(path, false) then loads
// the bytes and keeps the lists, so every recorded offset points into
// m_fileBuf. ParseFileKeep does both in one pass over one read.
//
// The walk notes offsets only; the records read from inside tags (ShapeList,
// TextList, FontList, PlaceObjList, VideoFrameList, and the records they
// drop in WalkBadRecords) are read from the held bytes on first use, and
// before the bytes are let go.
//
// Reading never leaves the buffer: a read past the end answers 0 (an empty
// string for GetString) and sets the sticky m_overrun flag. The walk stops
// at a tag whose header or length runs past the data and reports it in
// m_walkOverrun, keeping every record found before it.
//
// Writing goes to m_outFile, which the caller owns. A failed write is sticky
// (OutOk() false); callers that produce files must test it before committing.

#include "Engine/SwfRecords.h"
#include "Engine/SwfStream.h"
#include "Engine/SwfWriter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using RECT = swf::Rect;
using MATRIX = swf::Matrix;
using CXFORM = swf::Cxform;

// Where one tag lies: header offset, body offset minus 2 (header offset + 4
// for a long header), end offset, body length, code.
struct TAGINFO {
    std::uint32_t m_tagStart = 0;
    std::uint32_t m_tagShortStart = 0;
    std::uint32_t m_tagEnd = 0;
    std::uint32_t m_tagLen = 0;
    std::uint16_t m_tagCode = 0;
    // Offset of the body.
    std::uint32_t BodyStart() const { return m_tagShortStart + 2; }
    friend bool operator==(const TAGINFO&, const TAGINFO&) = default;
};

// DefineShape, DefineShape2, DefineShape3.
struct SHAPEINFO {
    TAGINFO m_tag;
    std::uint16_t m_shapeID = 0;
    // Bounds in twips, kept whole (not cut to 16 bits).
    std::int32_t m_ymin = 0;
    std::int32_t m_xmin = 0;
    std::int32_t m_xmax = 0;
    std::int32_t m_ymax = 0;
    // The character named by the last bitmap fill met, 0 when none.
    std::uint16_t m_bitmapID = 0;
    // Every bitmap character the shape's fills name, in the order met.
    std::vector<std::uint16_t> m_bitmapIDs;
};

// PlaceObject2 that names a character.
struct PLACEOBJINFO {
    TAGINFO m_tag;
    std::uint16_t m_charID = 0;
};

// DefineFontInfo and DefineFont2.
struct FONTINFO {
    std::uint16_t m_fontID = 0;
    std::string m_fontName; // bytes as stored, up to a zero byte
};

// DefineEditText.
struct TEXTINFO {
    std::uint32_t m_tagStart = 0;
    std::uint16_t m_TextID = 0;
    std::uint16_t m_Flags = 0;
    std::uint16_t m_fontID = 0;
    std::uint16_t m_maxLength = 0;
    std::string m_initialText;
    std::string m_editedText;
    std::string m_varName;
    // Font class name of newer movies (flag 0x8000), empty when none.
    std::string m_fontClass;
};

// VideoFrame.
struct VIDEOFRAMEINFO {
    TAGINFO m_tag;
    std::uint16_t m_streamID = 0;
    std::uint16_t m_frameNum = 0;
};

// The header's stage rectangle in whole pixels, in the header's order of use.
struct STAGERECT {
    std::int16_t ymin = 0;
    std::int16_t xmin = 0;
    std::int16_t ymax = 0;
    std::int16_t xmax = 0;
};

// DefineEditText flag bits.
enum : std::uint16_t {
    ETF_HAS_FONT = 0x0001,
    ETF_HAS_MAX_LENGTH = 0x0002,
    ETF_HAS_TEXT_COLOR = 0x0004,
    ETF_HAS_TEXT = 0x0080,
    ETF_HAS_LAYOUT = 0x2000,
    ETF_HAS_FONT_CLASS = 0x8000,
};

class CInputScript {
public:
    CInputScript();
    ~CInputScript();
    CInputScript(const CInputScript&) = delete;
    CInputScript& operator=(const CInputScript&) = delete;

    // Loads a plain movie ("FWS"); with walk, walks its tags into the lists
    // and frees the bytes again. False for a file that cannot be read, a
    // compressed or short header, a declared length of 20 or less, or a file
    // shorter than its declared length (checked before anything is allocated).
    bool ParseFile(const std::filesystem::path& fileName, bool walk);
    // Walks and keeps the bytes: the two-call convention in one read.
    bool ParseFileKeep(const std::filesystem::path& fileName);
    // The same from bytes already in memory (an inflated movie, a test's
    // movie). Bytes past the declared length are dropped.
    bool ParseBuffer(std::vector<std::uint8_t> movie, bool walk, bool keepBytes = true);
    // Empties every list and record; resets position, size, first-tag
    // offset, version, bit reader, m_jpegTables and the walk's findings.
    void ClearLists();

    // Readers, at m_filePos; integers little-endian.
    std::uint8_t GetByte()
    {
        InitBits();
        if (m_filePos >= readEnd())
            return overrun();
        return m_fileBuf[m_filePos++];
    }
    std::uint16_t GetWord()
    {
        InitBits();
        if (!has(2))
            return overrun();
        const std::uint16_t v = swf::le16(&m_fileBuf[m_filePos]);
        m_filePos += 2;
        return v;
    }
    std::uint32_t GetDWord()
    {
        InitBits();
        if (!has(4))
            return overrun();
        const std::uint32_t v = swf::le32(&m_fileBuf[m_filePos]);
        m_filePos += 4;
        return v;
    }
    // The zero-terminated string at the position (it stays in the buffer).
    // A string with no zero byte before the end answers "" and sets overrun.
    const char* GetString();
    // 0xAARRGGBB; alpha 0xFF without alpha.
    std::uint32_t GetColor(bool withAlpha);
    void InitBits()
    {
        m_bitPos = 0;
        m_bitBuf = 0;
    }
    // Bit fields go through the engine's one bit reader (swf::takeBits).
    std::uint32_t GetBits(unsigned n)
    {
        return swf::takeBits(m_fileBuf.data(), readEnd(), m_filePos, m_bitBuf, m_bitPos, n, m_overrun);
    }
    std::int32_t GetSBits(unsigned n) { return swf::signExtend(GetBits(n), n); }
    void GetRect(RECT& r);
    void GetMatrix(MATRIX& m);
    void GetCxform(CXFORM& c, bool withAlpha);
    // Reads a tag header at the position, sets m_tagStart ... m_tagLen and
    // m_lastTag, and leaves the position at the body. A header or body that
    // would reach past the data sets overrun; the end and length are then cut
    // to the data present (the framer's CutToData rule), so copying
    // [m_tagStart, m_tagEnd) stays inside.
    std::uint16_t GetTag();
    // True once a read went past the end of the data.
    bool Overrun() const { return m_overrun; }
    // The loaded bytes (empty when none are loaded).
    std::span<const std::uint8_t> Bytes() const { return {m_fileBuf.data(), m_fileBuf.size()}; }
    // The bytes of a recorded tag, header included; empty when not loaded.
    std::span<const std::uint8_t> TagBytes(const TAGINFO& tag) const;

    // Writers, to m_outFile at its position. Nothing happens without an
    // output; a failed write clears OutOk() until a new output is assigned
    // with SetOutput (or m_outError is reset by the caller).
    void PutByte(std::uint8_t v) { PutBytes(&v, 1); }
    void PutWord(std::uint16_t v);
    void PutDWord(std::uint32_t v);
    void PutString(std::string_view text);
    void PutBytes(const void* data, std::size_t count);
    void InitPutBits()
    {
        m_outByte = 0;
        m_outBits = 8;
    }
    void PutBits(std::uint32_t value, unsigned n);
    void FlushPutBits();
    // False (nothing written) for a value of magnitude 2^30 or more.
    bool PutRect(const RECT& r);
    bool PutMatrix(const MATRIX* m);
    std::uint32_t GetOutPos() const;
    void SetOutPos(std::uint32_t pos);
    // A tag whose body is written next, to an output that can seek back but
    // not insert: the header is always the long form, its length written by
    // EndLongTag. BeginLongTag answers where the header starts.
    std::uint32_t BeginLongTag(std::uint16_t code);
    bool EndLongTag(std::uint32_t header, std::uint16_t code);
    static std::uint32_t CountBits(std::uint32_t v) { return swf::countBits(v); }
    void SetOutput(swf::OutSink* sink)
    {
        m_outFile = sink;
        m_outError = false;
    }
    // No write failed and the output reports no error.
    bool OutOk() const { return !m_outError && (!m_outFile || m_outFile->ok()); }

    // The tag walk: the main timeline (nested false) from m_fileStart, or the
    // DefineSprite whose header GetTag has just read (nested true).
    void ParseTags(bool nested);
    // Tags a movie fragment copies along with a character it extracts.
    static bool IsDefinitionTag(std::uint16_t code);

    // Defined with the sound extractors: decodes sampleCount ADPCM sample
    // frames at the read position into output (16-bit little-endian or 8-bit
    // samples); an empty output only advances the bit reader.
    void DecodeADPCM(std::int32_t sampleCount, bool stereo, bool sixteenBit, std::span<std::uint8_t> output);

    // --- The movie ---
    std::vector<std::uint8_t> m_fileBuf; // m_fileSize bytes when loaded, else empty
    std::uint32_t m_filePos = 0;
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_fileStart = 0;
    std::uint16_t m_fileVersion = 0;
    STAGERECT m_stageRect;
    std::int32_t m_frameRate = 0;
    std::uint32_t m_frameCount = 0;

    // --- Bit reader: unread bits of the current byte, and those bits ---
    std::int32_t m_bitPos = 0;
    std::uint32_t m_bitBuf = 0;

    // --- Bit writer: the byte being filled and its free bits ---
    std::uint32_t m_outByte = 0;
    std::int32_t m_outBits = 8;

    // --- The tag GetTag read last ---
    std::uint32_t m_tagStart = 0;
    std::uint32_t m_tagShortStart = 0;
    std::uint32_t m_tagEnd = 0;
    std::uint32_t m_tagLen = 0;
    TAGINFO m_lastTag;

    // Not owned; see SetOutput.
    swf::OutSink* m_outFile = nullptr;
    bool m_outError = false;

    // The ADPCM decoder's sample-frame counter.
    std::int32_t m_adpcmSamples = 0;

    std::uint32_t m_jpegTables = 0;

    // Header offsets, in file order, sprites' tags included.
    std::vector<std::uint32_t> m_DefineBitsList;
    std::vector<std::uint32_t> m_DefineBitsJPEG2List;
    std::vector<std::uint32_t> m_DefineBitsJPEG3List;
    std::vector<std::uint32_t> m_DefineBitsLosslessList;
    std::vector<std::uint32_t> m_DefineBitsLossless2List;
    std::vector<std::uint32_t> m_DefineSpriteList;
    std::vector<std::uint32_t> m_DefineSoundList;
    std::vector<std::uint32_t> m_SoundStreamHeadList;
    std::vector<std::uint32_t> m_SoundStreamBlockList;
    std::vector<std::uint32_t> m_EndList;
    std::vector<std::uint32_t> m_DefineVideoStreamList;

    // Records read from inside tags, in file order, sprites' tags included.
    // A record that runs past its own tag is dropped and counted in
    // WalkBadRecords.
    const std::vector<VIDEOFRAMEINFO>& VideoFrameList() const
    {
        readRecords();
        return m_VideoFrameList;
    }
    const std::vector<FONTINFO>& FontList() const
    {
        readRecords();
        return m_FontList;
    }
    // Callers editing fields change m_editedText in place.
    std::vector<TEXTINFO>& TextList()
    {
        readRecords();
        return m_TextList;
    }
    const std::vector<TEXTINFO>& TextList() const
    {
        readRecords();
        return m_TextList;
    }
    const std::vector<SHAPEINFO>& ShapeList() const
    {
        readRecords();
        return m_ShapeList;
    }
    const std::vector<PLACEOBJINFO>& PlaceObjList() const
    {
        readRecords();
        return m_PlaceObjList;
    }

    TAGINFO m_bgTag;
    TAGINFO m_jpegTablesTag;

    // --- What the walk met besides its records ---
    // The walk stopped early: a tag header or length ran past the data, or
    // the main timeline ended without an End tag.
    bool m_walkOverrun = false;
    // Top-level tags walked, End included.
    std::uint32_t m_walkTags = 0;
    // Tags walked at every level. A movie of more than kMaxWalkedTags is a
    // bomb (its records would take gigabytes): the walk stops there, as at
    // an overrun.
    static constexpr std::uint32_t kMaxWalkedTags = 8u << 20;
    std::uint32_t m_walkedTags = 0;
    // Records whose data ran past their own tag (dropped; the walk went on
    // with the next tag) and sprites that ended without their End.
    std::uint32_t WalkBadRecords() const
    {
        readRecords();
        return m_walkBadRecords + m_recordBadRecords;
    }
    // The first read past the data since the movie was loaded.
    bool m_overrun = false;

    // Sprites nested deeper than this are listed but not walked into.
    static constexpr int MAX_SPRITE_DEPTH = 8;

private:
    // Where reading stops; never past the bytes really held, even when a
    // caller has changed m_fileBuf behind our back.
    std::uint32_t readEnd() const
    {
        return m_readLimit <= m_fileBuf.size() ? m_readLimit : static_cast<std::uint32_t>(m_fileBuf.size());
    }
    bool has(std::uint32_t n) const { return m_filePos <= readEnd() && readEnd() - m_filePos >= n; }
    std::uint8_t overrun()
    {
        m_overrun = true;
        if (m_filePos > readEnd())
            m_filePos = readEnd();
        return 0;
    }
    // Runs a record reader of SwfRecords.h at the position, inside the
    // read limit, and takes over where it stopped and whether it overran.
    template <class Read> auto readRecord(Read read);
    bool loadMovie(std::vector<std::uint8_t>&& bytes);
    void readHeaderFacts();
    void freeBuffer();
    void walkTimeline(std::uint32_t limit, int depth);
    void setLastTag(const TAGINFO& tag);
    // The tag whose header starts at `start`, framed in the held bytes;
    // all zero when it does not fit.
    TAGINFO tagAt(std::uint32_t start) const;
    // Reads the records of the tags the walk noted, from the held bytes.
    void readRecords() const;
    void writeOut(const void* data, std::size_t count);

    // Readers stop here: the buffer's end, or the end of the tag or sprite
    // being looked into.
    std::uint32_t m_readLimit = 0;

    // Header offsets of the tags whose records are not read yet. The first
    // read of a list, const as it is, fills them all: one reader is never
    // read from two threads at once.
    mutable std::vector<std::uint32_t> m_recordTags;
    mutable std::vector<VIDEOFRAMEINFO> m_VideoFrameList;
    mutable std::vector<FONTINFO> m_FontList;
    mutable std::vector<TEXTINFO> m_TextList;
    mutable std::vector<SHAPEINFO> m_ShapeList;
    mutable std::vector<PLACEOBJINFO> m_PlaceObjList;
    // Sprites without their End and the like, found by the walk itself.
    std::uint32_t m_walkBadRecords = 0;
    mutable std::uint32_t m_recordBadRecords = 0;
};
