/*
 * Loads an unpacked movie from a file or a buffer, reads its header and tags, and writes tag data
 * to an output file. The Parse methods check the signature and declared length, then loadMovie
 * takes over the bytes and reads the header facts, and ParseTags walks the tags where asked. The
 * Get methods read at m_filePos and move it on, noting an overrun instead of failing. The Put
 * methods go through writeOut, which stops at the first error, so a caller can write a whole
 * sequence and check once at the end.
 */
#include "Engine/InputScript.h"
#include "Engine/TagHeader.h"

#include "Engine/MovieSignature.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signature comes first, the version is byte 3 and the length is a little-endian number at
// byte 4.
constexpr std::size_t HEADER_BYTES = 8;
// The declared length counts the header too, so this floor also keeps `declared - HEADER_BYTES`
// from wrapping below zero.
constexpr std::uint32_t MIN_DECLARED_LENGTH = 21;

// `p` must have HEADER_BYTES readable bytes. Packed movies are refused here, so they have to be
// unpacked before they are parsed.
bool isPlainHeader(const std::uint8_t* p)
{
    return swf::hasMovieSignature({p, HEADER_BYTES}, {swf::MoviePacking::Plain});
}

// Reads exactly size bytes at the current offset; false on a short read.
bool readAll(int fd, std::uint8_t* dst, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, dst, size);
        // A read interrupted by a signal is tried again; a result of 0 is the end of the file and
        // fails, since bytes are still wanted.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dst += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The movie's declared bytes. The declared length is checked against the
// file's real size before the buffer is allocated, so a small file cannot
// make us reserve gigabytes.
bool readMovieFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    std::uint8_t header[HEADER_BYTES];
    struct stat st {};
    // Only a regular file has an st_size that can be held against the declared length. Reading the
    // header leaves the offset at 8, where the second readAll goes on.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, header, HEADER_BYTES) && isPlainHeader(header)) {
        const std::uint32_t declared = swf::le32(header + 4);
        // Bytes after the declared length are ignored: a file of 1,000 bytes that declares 900
        // loads as 900, while one that declares 1,100 is refused.
        if (declared >= MIN_DECLARED_LENGTH && static_cast<std::uint64_t>(st.st_size) >= declared) {
            try {
                out.resize(declared);
                std::memcpy(out.data(), header, HEADER_BYTES);
                ok = readAll(fd, out.data() + HEADER_BYTES, declared - HEADER_BYTES);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    ::close(fd);
    // A partly read movie is not handed out, and the swap releases its memory too, which clear()
    // would not.
    if (!ok)
        std::vector<std::uint8_t>().swap(out);
    return ok;
}

} // namespace

CInputScript::CInputScript() = default;
CInputScript::~CInputScript() = default;

// readRecords runs while m_fileBuf still holds the movie. Afterwards pointers and spans from
// GetString and TagBytes are invalid.
void CInputScript::freeBuffer()
{
    readRecords();
    std::vector<std::uint8_t>().swap(m_fileBuf);
    m_readLimit = 0;
}

// The bytes must be checked beforehand: byte 3 is read without a test, and the size has to fit 32
// bits. The callers ensure both by passing exactly the declared number of bytes.
bool CInputScript::loadMovie(std::vector<std::uint8_t>&& bytes)
{
    m_fileBuf = std::move(bytes);
    m_fileSize = static_cast<std::uint32_t>(m_fileBuf.size());
    m_readLimit = m_fileSize;
    m_fileVersion = m_fileBuf[3];
    m_overrun = false;
    readHeaderFacts();
    return true;
}

// The order is the file's own: stage rectangle, frame rate, frame count, and then the first tag,
// whose place m_fileStart keeps.
void CInputScript::readHeaderFacts()
{
    m_filePos = HEADER_BYTES;
    RECT r;
    GetRect(r);
    // Movie coordinates are in twips, 20 to a pixel: 11,000 becomes 550. Division drops any
    // fraction.
    m_stageRect.ymin = static_cast<std::int16_t>(r.ymin / 20);
    m_stageRect.xmin = static_cast<std::int16_t>(r.xmin / 20);
    m_stageRect.ymax = static_cast<std::int16_t>(r.ymax / 20);
    m_stageRect.xmax = static_cast<std::int16_t>(r.xmax / 20);
    // The rate is 8.8 fixed point and only the whole part is kept: 0x1E00 gives 30, and 0x0C80,
    // which is 12.5, gives 12.
    m_frameRate = GetWord() >> 8;
    m_frameCount = GetWord();
    m_fileStart = m_filePos;
}

// With `walk` the lists are rebuilt and the bytes are then released, so the lists outlive the
// movie data. Without it the movie is only loaded, for the caller to read through the Get methods.
bool CInputScript::ParseFile(const std::filesystem::path& fileName, bool walk)
{
    if (walk)
        ClearLists();
    freeBuffer();
    std::vector<std::uint8_t> bytes;
    const bool ok = readMovieFile(fileName, bytes) && loadMovie(std::move(bytes));
    if (walk) {
        if (ok)
            ParseTags(false);
        freeBuffer();
        m_filePos = m_fileSize = m_fileStart = 0;
        m_fileVersion = 0;
        InitBits();
    } else if (!ok) {
        m_filePos = m_fileSize = m_fileStart = 0;
    }
    return ok;
}

// Walks like ParseFile but keeps the bytes, so that TagBytes can still serve the tags found.
bool CInputScript::ParseFileKeep(const std::filesystem::path& fileName)
{
    ClearLists();
    freeBuffer();
    std::vector<std::uint8_t> bytes;
    if (!readMovieFile(fileName, bytes) || !loadMovie(std::move(bytes)))
        return false;
    ParseTags(false);
    return true;
}

// Checks a movie in memory as readMovieFile checks one on disk, and cuts off what follows the
// declared length. With neither `walk` nor `keepBytes` it tests the movie's header and holds on to
// nothing. On failure the bytes are dropped whatever `keepBytes` says.
bool CInputScript::ParseBuffer(std::vector<std::uint8_t> movie, bool walk, bool keepBytes)
{
    if (walk)
        ClearLists();
    freeBuffer();
    bool ok = movie.size() >= HEADER_BYTES && isPlainHeader(movie.data());
    if (ok) {
        const std::uint32_t declared = swf::le32(movie.data() + 4);
        ok = declared >= MIN_DECLARED_LENGTH && movie.size() >= declared;
        if (ok) {
            movie.resize(declared);
            loadMovie(std::move(movie));
            if (walk)
                ParseTags(false);
        }
    }
    if (!ok || !keepBytes) {
        freeBuffer();
        m_filePos = m_fileSize = m_fileStart = 0;
        m_fileVersion = 0;
        InitBits();
    }
    return ok;
}

// Resets positions and results but leaves m_fileBuf alone; the Parse methods call freeBuffer right
// after it.
void CInputScript::ClearLists()
{
    m_DefineBitsList.clear();
    m_DefineBitsJPEG2List.clear();
    m_DefineBitsJPEG3List.clear();
    m_DefineBitsLosslessList.clear();
    m_DefineBitsLossless2List.clear();
    m_DefineSpriteList.clear();
    m_DefineSoundList.clear();
    m_SoundStreamHeadList.clear();
    m_SoundStreamBlockList.clear();
    m_EndList.clear();
    m_DefineVideoStreamList.clear();
    m_recordTags.clear();
    m_VideoFrameList.clear();
    m_FontList.clear();
    m_TextList.clear();
    m_ShapeList.clear();
    m_PlaceObjList.clear();
    m_filePos = m_fileSize = m_fileStart = 0;
    m_fileVersion = 0;
    InitBits();
    m_jpegTables = 0;
    m_bgTag = {};
    m_jpegTablesTag = {};
    m_walkOverrun = false;
    m_walkTags = 0;
    m_walkedTags = 0;
    m_walkBadRecords = 0;
    m_recordBadRecords = 0;
}

// ---------------------------------------------------------------- readers

const char* CInputScript::GetString()
{
    InitBits();
    const std::uint32_t end = readEnd();
    if (m_filePos >= end) {
        overrun();
        return "";
    }
    const char* start = reinterpret_cast<const char*>(m_fileBuf.data()) + m_filePos;
    const void* zero = std::memchr(start, 0, end - m_filePos);
    if (!zero) {
        overrun();
        return "";
    }
    // The step goes past the closing zero: "abc" moves the position by 4. The pointer returned
    // leads into m_fileBuf, so a caller that needs the text after freeBuffer must copy it.
    m_filePos += static_cast<std::uint32_t>(static_cast<const char*>(zero) - start) + 1;
    return start;
}

std::uint32_t CInputScript::GetColor(bool withAlpha)
{
    // Separate statements fix the order of the reads, which a single expression would not. Bytes
    // FF 80 00 without alpha give 0xFFFF8000.
    const std::uint32_t r = GetByte();
    const std::uint32_t g = GetByte();
    const std::uint32_t b = GetByte();
    const std::uint32_t a = withAlpha ? GetByte() : 0xFFu;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Lends the buffer to a SwfReader for one record and takes its position back. The span starts at
// the buffer's first byte, so positions mean the same in both. An overrun is only ever added here,
// not cleared.
template <class Read> auto CInputScript::readRecord(Read read)
{
    InitBits();
    swf::SwfReader r(std::span<const std::uint8_t>(m_fileBuf.data(), readEnd()));
    r.seek(m_filePos);
    const auto value = read(r);
    m_filePos = static_cast<std::uint32_t>(r.pos());
    if (r.overrun())
        m_overrun = true;
    return value;
}

void CInputScript::GetRect(RECT& r)
{
    r = readRecord([](swf::SwfReader& in) { return swf::readRect(in); });
}

void CInputScript::GetMatrix(MATRIX& m)
{
    m = readRecord([](swf::SwfReader& in) { return swf::readMatrix(in); });
}

void CInputScript::GetCxform(CXFORM& c, bool withAlpha)
{
    c = readRecord([withAlpha](swf::SwfReader& in) { return swf::readCxform(in, withAlpha); });
}

// Leaves m_filePos at the tag's body, not behind it; m_tagEnd says where the next tag begins.
std::uint16_t CInputScript::GetTag()
{
    InitBits();
    m_tagStart = m_filePos;
    m_tagShortStart = m_filePos;
    swf::TagHeader tag;
    const swf::TagFraming framing = swf::frameTagAt(std::span<const std::uint8_t>(m_fileBuf.data(), readEnd()),
        m_filePos, readEnd(), swf::TagTruncation::CutToData, tag);
    if (framing == swf::TagFraming::NoHeader) {
        // Not even a header: an empty tag at the end of the data.
        tag = {};
        if (has(2))
            tag.code = static_cast<std::uint16_t>(swf::le16(&m_fileBuf[m_filePos]) >> 6);
        // Going to the end of the data gives the empty tag an m_tagEnd there, so a walk cannot
        // meet the same broken bytes again.
        m_filePos = readEnd();
        overrun();
    } else {
        if (framing == swf::TagFraming::Cut)
            overrun();
        m_filePos += tag.headerBytes;
        // Marks the place two bytes before the body, where a short header would begin. A tag at
        // 100 with a 6-byte header and 10 bytes of body has its body at 106, this mark at 104 and
        // its end at 116.
        m_tagShortStart += tag.headerBytes - 2;
    }
    m_tagLen = static_cast<std::uint32_t>(tag.length);
    m_tagEnd = m_filePos + m_tagLen;
    m_lastTag = TAGINFO{m_tagStart, m_tagShortStart, m_tagEnd, m_tagLen, tag.code};
    return tag.code;
}

// Answers header and body as a view into m_fileBuf, or nothing once the bytes are freed. Only
// bounds are checked, so `tag` must come from the movie now loaded.
std::span<const std::uint8_t> CInputScript::TagBytes(const TAGINFO& tag) const
{
    if (tag.m_tagStart > tag.m_tagEnd || tag.m_tagEnd > m_fileBuf.size())
        return {};
    return {m_fileBuf.data() + tag.m_tagStart, tag.m_tagEnd - tag.m_tagStart};
}

// ---------------------------------------------------------------- writers

void CInputScript::writeOut(const void* data, std::size_t count)
{
    // Without an output file this does nothing and sets no error. After one failed write all later
    // ones are skipped.
    if (!m_outFile || m_outError)
        return;
    if (!m_outFile->write(data, count))
        m_outError = true;
}

void CInputScript::PutBytes(const void* data, std::size_t count)
{
    writeOut(data, count);
}

void CInputScript::PutWord(std::uint16_t v)
{
    // Shifts put the low byte first whatever the machine's own order: 0x1234 is written as 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    writeOut(b, 2);
}

void CInputScript::PutDWord(std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    writeOut(b, 4);
}

void CInputScript::PutString(std::string_view text)
{
    writeOut(text.data(), text.size());
    const std::uint8_t zero = 0;
    writeOut(&zero, 1);
}

void CInputScript::PutBits(std::uint32_t value, unsigned n)
{
    swf::packBits(m_outByte, m_outBits, value, n, [this](std::uint8_t b) { writeOut(&b, 1); });
}

void CInputScript::FlushPutBits()
{
    // An m_outBits of 8 means that no bits are waiting, so no padding byte is written.
    if (m_outBits < 8) {
        const std::uint8_t b = static_cast<std::uint8_t>(m_outByte);
        writeOut(&b, 1);
    }
    // A flushed byte must not be written a second time by a later PutBits.
    InitPutBits();
}

// Bits still waiting from PutBits are reset, not written, so call FlushPutBits before this. A
// rectangle that cannot be encoded answers false with nothing written and m_outError unchanged.
bool CInputScript::PutRect(const RECT& r)
{
    InitPutBits();
    swf::SwfWriter w;
    if (!w.rect(r))
        return false;
    writeOut(w.data().data(), w.size());
    return true;
}

bool CInputScript::PutMatrix(const MATRIX* m)
{
    InitPutBits();
    swf::SwfWriter w;
    if (!w.matrix(m))
        return false;
    writeOut(w.data().data(), w.size());
    return true;
}

std::uint32_t CInputScript::GetOutPos() const
{
    return m_outFile ? static_cast<std::uint32_t>(m_outFile->tell()) : 0;
}

void CInputScript::SetOutPos(std::uint32_t pos)
{
    if (m_outFile && !m_outError && !m_outFile->seek(pos))
        m_outError = true;
}

// Writes a header with length 0 and answers its position, which EndLongTag needs. The long form
// takes 6 bytes whatever the length, so it can be overwritten in place later.
std::uint32_t CInputScript::BeginLongTag(std::uint16_t code)
{
    const std::uint32_t header = GetOutPos();
    const auto bytes = swf::encodeTagHeader(code, 0, swf::TagForm::Long);
    if (!bytes)
        m_outError = true;
    else
        writeOut(bytes->bytes.data(), bytes->size);
    return header;
}

bool CInputScript::EndLongTag(std::uint32_t header, std::uint16_t code)
{
    const std::uint32_t after = GetOutPos();
    // A header at 200 and an end at 306 give a length of 100. If the output ends before the header
    // does, the subtraction wraps, and the test below stops that length from being written.
    const auto bytes = swf::encodeTagHeader(code, after - header - 6, swf::TagForm::Long);
    if (!bytes || after < header + 6)
        m_outError = true;
    if (m_outError)
        return false;
    SetOutPos(header);
    writeOut(bytes->bytes.data(), bytes->size);
    // Returns to the end of the tag, so that the next write follows its body and does not
    // overwrite it.
    SetOutPos(after);
    return OutOk();
}
