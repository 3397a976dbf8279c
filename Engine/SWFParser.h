#pragma once
// What kind of file a path holds (plain movie, compressed movie, projector,
// enhanced projector) and what its movie's header says.
//
// A parser is made on the stack for one path, asked, and dropped. It keeps no
// file open between calls and no state shared with other parsers, so any
// thread may use its own parser. No test or reader throws: each answers
// false (or kind 0) on every failure, including unreadable files.
//
// The tests read a few bytes per probe and never a whole file: the file list
// asks for kinds and facts while it draws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace swf {

enum TSWFFileKind : std::uint8_t {
    skUnknown = 0,
    skSWF = 1,               // "FWS" at offset 0
    skCSWF = 2,              // "CWS" at offset 0
    skProjector = 3,         // player stub + plain movie
    skCSWFProjector = 4,     // player stub + compressed movie
    skEnhancedProjector = 5, // executable whose RCDATA 140 holds a projector
};

// Stub sizes at which projectors made by various tools carry their movie.
inline constexpr std::array<std::uint64_t, 9> ProjectorOffsets = {
    0x24000, 0x46000, 0x5C000, 0x8C000, 0xC3000, 0xC6000, 0xC8000, 0xF3000, 0x102000};
inline constexpr std::uint32_t PROJECTOR_SIGNATURE = 0xFA123456;
inline constexpr std::uint16_t IDR_STANDARD_PROJECTOR = 140;
// Below this many bytes a file is never a plain or compressed movie.
inline constexpr std::uint64_t MinMovieFileSize = 21;

// A regular file opened read-only. Devices, FIFOs and folders are refused,
// so no probe can block or read without end.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    // Up to n bytes at offset; answers how many were read (0 past the end).
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// The start of the movie that a projector's 8-byte trailer gives: the last 8
// bytes are PROJECTOR_SIGNATURE and a signed 32-bit length L with
// 0 < L < file size; the movie starts at size - L - 8. 0 when there is none.
std::uint64_t ProjectorTrailerStart(std::uint64_t fileSize, const std::uint8_t (&last8)[8]);
std::uint64_t FindProjectorTrailer(const ReadOnlyFile& file);

// Where the movie of an enhanced projector lies inside the file.
struct EnhancedProjectorMovie {
    std::uint64_t resourceOffset = 0;
    std::uint64_t resourceSize = 0;
    std::uint64_t movieStart = 0;
    std::uint64_t movieLength = 0;
};
// 0 when found; 1001 for a bad trailer signature, 1002 for a length outside
// 1 .. resource size - 30; -1 when the file is no executable or has no
// RT_RCDATA 140 inside the file.
int LocateEnhancedProjectorMovie(const ReadOnlyFile& file, EnhancedProjectorMovie& out);

// Header facts as both parser variants keep them.
struct SwfHeaderFacts {
    std::int32_t version = 0;
    std::int32_t frameRate = 0;         // integer byte of the 8.8 rate
    std::int32_t frameRateFraction = 0; // fraction byte
    std::int32_t width = 0;             // pixels
    std::int32_t height = 0;
    std::int32_t frameCount = 0;
    std::uint32_t backgroundColor = 0xFFFFFF; // 0x00BBGGRR
    bool lengthMismatch = false;
    // The first tag is FileAttributes with the ActionScript 3 flag.
    bool actionScript3 = false;
};

namespace detail {

// The code both parser classes share. `variant` switches the annotator's
// differences: no enhanced projectors, and the background colour.
class ParserCore {
public:
    enum class Variant { Main, Annotator };
    ParserCore(std::filesystem::path fileName, Variant variant) : m_fileName(std::move(fileName)), m_variant(variant) {}

    TSWFFileKind fileKind();
    bool isSWF();
    bool isCSWF();
    bool isProjector();
    bool isCSWFProjector();
    bool isEnhancedProjector();
    bool readSWFHeader();
    bool readCSWFHeader();
    bool readProjectorHeader();
    bool readCSWFProjectorHeader();
    bool readEnhancedProjectorHeader();
    bool readHeaderOfKind(TSWFFileKind kind);
    // fileKind, then readHeaderOfKind, on one open of the file.
    TSWFFileKind kindAndHeader(bool& readOk);

    const std::filesystem::path& fileName() const { return m_fileName; }
    const SwfHeaderFacts& facts() const { return m_facts; }
    std::int64_t fileSize() const { return m_fileSize; }

private:
    bool wantsBackground() const { return m_variant == Variant::Annotator; }
    TSWFFileKind kindOf(const ReadOnlyFile& file, std::span<const std::uint8_t> head);
    bool readHeaderIn(const ReadOnlyFile& file, TSWFFileKind kind);

    std::filesystem::path m_fileName;
    Variant m_variant;
    std::int64_t m_fileSize = 0;
    SwfHeaderFacts m_facts;
};

} // namespace detail

class TSWFParser {
public:
    explicit TSWFParser(std::filesystem::path fileName) : m_core(std::move(fileName), detail::ParserCore::Variant::Main)
    {}

    // The five tests in order (IsSWF, IsCSWF, IsProjector, IsCSWFProjector,
    // IsEnhancedProjector) on one open of the file; the first that holds wins.
    TSWFFileKind GetFileKind() { return m_core.fileKind(); }
    bool IsSWF() { return m_core.isSWF(); }
    bool IsCSWF() { return m_core.isCSWF(); }
    bool IsProjector() { return m_core.isProjector(); }
    bool IsCSWFProjector() { return m_core.isCSWFProjector(); }
    bool IsEnhancedProjector() { return m_core.isEnhancedProjector(); }

    bool ReadSWFHeader() { return m_core.readSWFHeader(); }
    bool ReadCSWFHeader() { return m_core.readCSWFHeader(); }
    bool ReadProjectorHeader() { return m_core.readProjectorHeader(); }
    bool ReadCSWFProjectorHeader() { return m_core.readCSWFProjectorHeader(); }
    bool ReadEnhancedProjectorHeader() { return m_core.readEnhancedProjectorHeader(); }
    // The reader that belongs to `kind`; false for skUnknown.
    bool ReadHeaderOfKind(TSWFFileKind kind) { return m_core.readHeaderOfKind(kind); }
    // GetFileKind, then ReadHeaderOfKind, on one open and one read of the
    // file's start: what the file list asks for every file it shows.
    TSWFFileKind ReadFileKindAndHeader(bool& readOk) { return m_core.kindAndHeader(readOk); }

    std::int32_t GetVersion() const { return m_core.facts().version; }
    std::int32_t GetWidth() const { return m_core.facts().width; }
    std::int32_t GetHeight() const { return m_core.facts().height; }
    std::int32_t GetFrameRate() const { return m_core.facts().frameRate; }
    std::int32_t GetFrameRateFraction() const { return m_core.facts().frameRateFraction; }
    std::int32_t GetFrameCount() const { return m_core.facts().frameCount; }
    // Of the file on disk (for projectors the whole projector), valid after
    // GetFileKind or IsSWF.
    std::int64_t GetFileSize() const { return m_core.fileSize(); }
    bool HasLengthMismatch() const { return m_core.facts().lengthMismatch; }
    bool UsesActionScript3() const { return m_core.facts().actionScript3; }
    const std::filesystem::path& GetFileName() const { return m_core.fileName(); }

    static std::uint64_t FindProjectorTrailer(const ReadOnlyFile& file) { return swf::FindProjectorTrailer(file); }

    // The next n (0..32) bits of `buffer`, most significant first. `bitsLeft`
    // counts the unread bits of buffer[byteIndex]; a read that ends on a byte
    // boundary leaves the index on that byte with 0 bits left. Bits past the
    // buffer's end read as 0.
    static std::uint32_t GetBits(
        unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer, unsigned& bitsLeft);
    static std::int32_t GetSBits(
        unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer, unsigned& bitsLeft);

private:
    detail::ParserCore m_core;
};

// The annotator's header reader: kinds 0 to 4 only (no enhanced projectors)
// and the background colour of a movie whose first tag is SetBackgroundColor.
class TSwfParser {
public:
    explicit TSwfParser(std::filesystem::path fileName)
        : m_core(std::move(fileName), detail::ParserCore::Variant::Annotator)
    {}
    virtual ~TSwfParser() = default;
    TSwfParser(const TSwfParser&) = delete;
    TSwfParser& operator=(const TSwfParser&) = delete;

    TSWFFileKind GetFileKind() { return m_core.fileKind(); }
    // GetFileKind, then the reader of that kind, on one open; false for kind 0.
    bool ReadHeader()
    {
        bool ok = false;
        m_core.kindAndHeader(ok);
        return ok;
    }

    std::int32_t GetWidth() const { return m_core.facts().width; }
    std::int32_t GetHeight() const { return m_core.facts().height; }
    std::int32_t GetFrameRate() const { return m_core.facts().frameRate; }
    std::int32_t GetFrameRateFraction() const { return m_core.facts().frameRateFraction; }
    bool HasLengthMismatch() const { return m_core.facts().lengthMismatch; }
    std::uint32_t GetBackgroundColor() const { return m_core.facts().backgroundColor; }

private:
    detail::ParserCore m_core;
};

} // namespace swf
