#pragma once
// Taking a parsed movie apart: images as JPEG or BMP files, sounds as WAV or
// MP3 files, and single-resource movies (a movie clip, a shape, a sound, a
// sound stream, a video) as small uncompressed movies of their own.
//
// Every operation takes a CInputScript whose lists are filled and whose bytes
// are loaded (ParseFileKeep, or the two-call ParseFile), reads only inside
// those bytes, and writes its file through a replace-on-commit helper: a
// failure leaves no partial file and an existing target untouched. Nothing
// here shows a window; the caller shows the message that goes with a code.

#include "Engine/InputScript.h"
#include "Engine/SwfStream.h"
#include "Engine/SwfWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace swf {
// Texts the caller shows for some of the codes below.
inline constexpr std::string_view MSG_UNSUPPORTED_IMAGE = "This image has an unsupported characteristic!";
inline constexpr std::string_view MSG_NOT_ENOUGH_MEMORY = "Not enough memory to complete operation!";
inline constexpr std::string_view MSG_CANNOT_CREATE_FILE = "Cannot create file "; // followed by the path
inline constexpr std::string_view MSG_ERROR_CAPTION = "Error";
} // namespace swf

enum DumpCode : int {
    DUMP_OK = 0,
    DUMP_ERR_STREAM_BLOCKS = 1005,     // a sound stream's blocks cannot be collected
    DUMP_ERR_NO_TAG_KIND = 1010,       // the movie holds no tag of the kind
    DUMP_ERR_NOT_FOUND = 1011,         // the wanted tag, id or record is not there
    DUMP_ERR_NO_JPEG_TABLES = 1012,    // DefineBits without JPEGTables
    DUMP_ERR_BAD_TAG = 1013,           // the offset is no tag of the kind, or its data runs past it
    DUMP_ERR_UNREADABLE_MOVIE = 1014,  // the movie file cannot be loaded
    DUMP_ERR_INFLATE = 1020,           // a lossless bitmap's zlib stream fails
    DUMP_ERR_UNSUPPORTED_IMAGE = 1021, // 15-bit lossless bitmap: MSG_UNSUPPORTED_IMAGE
    DUMP_ERR_TOO_LARGE = 1022,         // the result would not fit its format's 32-bit sizes
    DUMP_ERR_NO_MEMORY = 1023,         // MSG_NOT_ENOUGH_MEMORY
    DUMP_ERR_CREATE_FILE = 1100,       // MSG_CANNOT_CREATE_FILE + path
    DUMP_ERR_WRITE = 1101,             // writing or replacing the file failed
    DUMP_ERR_NO_BLOCK = 2001,          // no SoundStreamBlock after the head
    DUMP_ERR_TIMELINE_ENDS = 2002,     // the head's timeline ends before its first block
};

enum class DumpOutcome { Written, Skipped, Failed };

// Written: the file is there. Skipped: the resource's format is one no file
// is written for (nothing written, no error to show). Failed: `code` says why.
struct DumpResult {
    DumpOutcome outcome = DumpOutcome::Failed;
    int code = DUMP_OK;

    static DumpResult written() { return {DumpOutcome::Written, DUMP_OK}; }
    static DumpResult skipped() { return {DumpOutcome::Skipped, DUMP_OK}; }
    static DumpResult failed(int c) { return {DumpOutcome::Failed, c}; }
    bool isWritten() const { return outcome == DumpOutcome::Written; }
    bool isSkipped() const { return outcome == DumpOutcome::Skipped; }
    bool isFailed() const { return outcome == DumpOutcome::Failed; }
};

// --- Images ---

// What a JPEG-family tag really holds; newer movies put PNG or GIF data in
// DefineBitsJPEG2 and DefineBitsJPEG3, which are then written unchanged.
enum class ImageDataKind { Jpeg, Png, Gif };
ImageDataKind GetImageDataKind(const CInputScript* pInputScript, std::uint32_t tagOffset);
// ".jpg", ".png", ".gif" or ".bmp" for a bitmap tag; "" for anything else.
std::string_view ImageFileExtension(const CInputScript* pInputScript, std::uint32_t tagOffset);

DumpResult DumpDefineBits(const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);
DumpResult DumpDefineBitsJPEG2(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);
DumpResult DumpDefineBitsJPEG3(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);
DumpResult DumpDefineBitsLossless(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);
DumpResult DumpDefineBitsLossless2(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);
// Picks the extractor by the tag's code (6, 21, 35, 20, 36).
DumpResult DumpImage(const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path);

// --- Sounds ---

// The 4-, 2-, 1- and 1-bit fields that describe stored sound.
struct SoundFormat {
    std::uint8_t format = 0; // 0 raw, 1 ADPCM, 2 MP3, 3 raw little-endian, others not written
    std::uint8_t rate = 0;   // 5512, 11025, 22050, 44100 Hz
    std::uint8_t size = 0;   // 0 8-bit, 1 16-bit
    std::uint8_t type = 0;   // 0 mono, 1 stereo
    static SoundFormat fromByte(std::uint8_t b)
    {
        return {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>((b >> 2) & 3),
            static_cast<std::uint8_t>((b >> 1) & 1), static_cast<std::uint8_t>(b & 1)};
    }
};
std::uint32_t SoundRateHz(std::uint8_t rateCode);

inline constexpr std::size_t WAV_HEADER_SIZE = 46;
// PCM WAV header (format chunk of 18 bytes) for `dataLength` bytes of samples.
std::array<std::uint8_t, WAV_HEADER_SIZE> MakeWavHeader(const SoundFormat& f, std::uint32_t dataLength);

std::uint8_t GetSoundFormat(const CInputScript* pInputScript, std::uint16_t soundId);
std::uint8_t GetSoundStreamFormat(const CInputScript* pInputScript, std::uint16_t streamNumber);
// ".mp3" for MP3 sound, ".wav" for the formats written as WAV, "" otherwise.
std::string_view SoundFileExtension(std::uint8_t format);

// The MP3 file of an MP3 event sound holds only its frames: the seek-sample
// count that precedes them in the tag is not written.
DumpResult DumpDefineSound(CInputScript* pInputScript, std::uint16_t soundId, const std::filesystem::path& path);
DumpResult DumpSoundStream(CInputScript* pInputScript, std::uint16_t streamNumber, const std::filesystem::path& path);
// DumpSoundStream without writing anything: whether it would succeed.
DumpResult TestSoundStream(CInputScript* pInputScript, std::uint16_t streamNumber);

// The blocks that belong to the stream whose head is at `headOffset`: those
// of the head's own timeline after it, skipping the blocks of movie clips
// defined in between. DUMP_ERR_NO_BLOCK when none follows the head;
// DUMP_ERR_TIMELINE_ENDS (when `checkTimelineEnd`) when the head's timeline
// ends before the first block.
struct StreamBlocks {
    int code = DUMP_OK;
    std::vector<std::uint32_t> blocks; // header offsets, in file order
};
StreamBlocks CollectStreamBlocks(const CInputScript* pInputScript, std::uint32_t headOffset, bool checkTimelineEnd);

// Gathers one sound stream's data, block by block, into one buffer.
class SoundStreamExtractor {
public:
    SoundStreamExtractor(CInputScript* pInputScript, std::uint32_t headOffset);
    // False when the head is not a complete stream head.
    bool valid() const { return m_valid; }
    // Room for the data of `blocks`, so that appending never copies again.
    void Reserve(std::span<const std::uint32_t> blocks);
    void AddBlock(std::uint32_t blockOffset);
    DumpResult Save(const std::filesystem::path& path) const;

    std::uint8_t m_playbackRate = 0, m_playbackSize = 0, m_playbackType = 0;
    SoundFormat m_stream;
    std::uint16_t m_samplesPerBlock = 0;
    std::uint16_t m_blockCount = 0;
    std::vector<std::uint8_t> m_data;
    std::vector<std::uint32_t> BlockList;

private:
    CInputScript* m_script;
    bool m_valid = false;
};

// --- Single-resource movies ---

// A movie clip's own timeline as a movie, its stage three times the source's.
DumpResult DumpSpriteMovie(
    const std::filesystem::path& movieFile, std::uint16_t spriteId, const std::filesystem::path& path);
DumpResult DumpSpriteMovie(const CInputScript* pInputScript, std::uint16_t spriteId, const std::filesystem::path& path);
// One frame placing the clip as the source first placed it.
DumpResult DumpSprite(const CInputScript* pInputScript, std::uint32_t spriteOffset, const std::filesystem::path& path);
// One frame showing the shape (and the bitmaps it fills with) at the top left.
DumpResult DumpShapeMovie(const CInputScript* pInputScript, const SHAPEINFO& shape, const std::filesystem::path& path);
// One 40 x 40 frame that starts the event sound.
DumpResult DumpSoundMovie(
    const CInputScript* pInputScript, std::uint32_t soundOffset, const std::filesystem::path& path);
// A 40 x 40 movie with one frame per block of the stream.
DumpResult DumpSoundStreamMovie(
    const CInputScript* pInputScript, std::uint32_t headOffset, const std::filesystem::path& path);
// A version-6 movie at 30 frames per second playing the video stream; its
// header counts every frame it holds.
DumpResult DumpVideoStream(const CInputScript* pInputScript, std::uint16_t streamId, const std::filesystem::path& path);

// Writers of the builders, into an in-memory movie.
// Stage RECT fields of 16 bits while they fit, else as wide as needed.
void WriteSWFHeader(std::uint8_t version, std::uint32_t length, std::uint16_t width, std::uint16_t height,
    std::uint16_t frameRate, std::uint16_t frameCount, swf::SwfWriter& out);
void WriteTagRecord(const CInputScript* pInputScript, const TAGINFO& tag, swf::SwfWriter& out);
bool WriteTagAt(const CInputScript* pInputScript, std::uint32_t tagOffset, swf::SwfWriter& out);
bool WritePlaceObject2(std::uint16_t characterId, std::uint16_t depth, const MATRIX& matrix, swf::SwfWriter& out);
void WritePlaceObject2Ratio(std::uint16_t depth, std::uint16_t ratio, swf::SwfWriter& out);
void WriteStartSound(std::uint16_t soundId, swf::SwfWriter& out);
void WriteShowFrame(swf::SwfWriter& out);
void WriteEnd(swf::SwfWriter& out);
void WriteShapeWithBitmap(const CInputScript* pInputScript, const SHAPEINFO& shape, swf::SwfWriter& out);
bool WriteBitmapById(const CInputScript* pInputScript, std::uint16_t characterId, swf::SwfWriter& out);
// Blocks copied, each followed by a ShowFrame; -1 when they cannot be collected.
int WriteStreamBlocks(const CInputScript* pInputScript, std::uint32_t headOffset, swf::SwfWriter& out);

// Finders over the tag lists: the first listed tag whose body begins with
// the id (0 when none), and the n-th offset counted from 1 (0 past the end).
std::uint32_t FindTagById(const CInputScript* pInputScript, const std::vector<std::uint32_t>& list, std::uint16_t id);
std::uint32_t FindTagOffset(const CInputScript* pInputScript, const std::vector<std::uint32_t>& list, std::uint16_t id);
std::uint32_t GetTagOffsetAt(const std::vector<std::uint32_t>& list, std::uint32_t number);

// --- Building blocks shared by the extractors ---
namespace dump {

// One tag of a loaded movie, its header and body wholly inside the bytes.
struct TagView {
    std::uint16_t code = 0;
    std::uint32_t header = 0; // offset of the header
    std::uint32_t body = 0;   // offset of the body
    std::uint32_t end = 0;    // just past the body
    bool longHeader = false;
    std::uint32_t length() const { return end - body; }
};
// False when the header or the body would reach past `movie`.
bool tagAt(std::span<const std::uint8_t> movie, std::uint32_t offset, TagView& tag);
// The id the tag's body starts with (0 for a body shorter than 2 bytes).
std::uint16_t tagId(std::span<const std::uint8_t> movie, const TagView& tag);

// Writes the parts one after the other through a replace-on-commit file.
DumpResult writeFile(const std::filesystem::path& path, std::initializer_list<std::span<const std::uint8_t>> parts);

} // namespace dump
