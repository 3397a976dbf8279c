#include "Engine/SWFParser.h"

#include "Engine/Inflate.h"
#include "Engine/MovieSignature.h"
#include "Engine/PeResources.h"
#include "Engine/SwfRecords.h"
#include "Engine/SwfStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

constexpr std::size_t PlainHeaderBlock = 50;    // bytes read from a plain movie's start
constexpr std::size_t InflatedHeaderBlock = 40; // bytes inflated from a compressed movie
constexpr std::size_t InflateInputChunk = 1024;
constexpr std::size_t HeadBlock = 64; // what one read at a file's start takes for the kind and header
constexpr std::size_t PlainRectIndex = 8;
constexpr std::uint16_t SetBackgroundColorWord = 0x0243; // code 9, length 3
constexpr std::uint16_t FileAttributesCode = 69;
constexpr std::uint8_t ActionScript3Flag = 0x08;

bool isPlainMovie(const std::uint8_t* p, std::size_t n)
{
    return hasMovieSignature({p, n}, {MoviePacking::Plain});
}

// Packed with zlib or LZMA: both are a "compressed movie" to the user.
bool isPackedMovie(const std::uint8_t* p, std::size_t n)
{
    return hasMovieSignature({p, n}, {MoviePacking::Zlib, MoviePacking::Lzma});
}

// A window [base, base + size) of a file read as if it were a file of its
// own: the whole file, a projector's tail, or the movie inside an enhanced
// projector's resource.
struct Region {
    const ReadOnlyFile& file;
    std::uint64_t base;
    std::uint64_t size;

    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const
    {
        if (offset >= size)
            return 0;
        if (n > size - offset)
            n = size - offset;
        return file.readAt(base + offset, buffer, n);
    }
};

// The stage RECT, the 8.8 frame rate and the frame count from a header block
// whose RECT starts at rectIndex. False, with `facts` untouched, when the
// block ends before the frame count.
bool decodeHeaderBlock(
    std::span<const std::uint8_t> block, std::size_t rectIndex, SwfHeaderFacts& facts, bool readBackground)
{
    SwfReader r(block);
    r.seek(rectIndex);
    const Rect stage = readRect(r);
    // The RECT, then the rate's two bytes and the frame count's two.
    if (r.overrun() || r.remaining() < 4)
        return false;
    const std::int64_t xmin = stage.xmin, xmax = stage.xmax, ymin = stage.ymin, ymax = stage.ymax;
    SwfHeaderFacts f = facts;
    f.width = static_cast<std::int32_t>((xmax > xmin ? xmax - xmin : xmin - xmax) / 20);
    f.height = static_cast<std::int32_t>((ymax > ymin ? ymax - ymin : ymin - ymax) / 20);
    f.frameRateFraction = r.u8();
    f.frameRate = r.u8();
    f.frameCount = r.u16();
    // A movie's first tag says whether it is ActionScript 3; the header
    // blocks hold it, in either of the tag's two header forms.
    f.actionScript3 = false;
    if (r.remaining() >= 3) {
        const std::uint16_t word = le16(block.data() + r.pos());
        const std::size_t flagsAt = r.pos() + ((word & 0x3F) == 0x3F ? 6 : 2);
        if (word >> 6 == FileAttributesCode && flagsAt < block.size())
            f.actionScript3 = (block[flagsAt] & ActionScript3Flag) != 0;
    }
    if (readBackground) {
        f.backgroundColor = 0xFFFFFF;
        if (r.remaining() >= 5 && le16(block.data() + r.pos()) == SetBackgroundColorWord) {
            r.skip(2);
            const Color c = readColor(r, false);
            f.backgroundColor =
                static_cast<std::uint32_t>(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16);
        }
    }
    facts = f;
    return true;
}

// A plain movie's header from the first bytes of its region.
bool decodePlainHeader(std::span<const std::uint8_t> block, std::uint64_t regionSize, SwfHeaderFacts& facts,
    bool testSignature, bool testLength, bool readBackground)
{
    if (testLength)
        facts.lengthMismatch = false;
    if (testSignature && !isPlainMovie(block.data(), block.size()))
        return false;
    if (block.size() < PlainRectIndex)
        return false;
    SwfHeaderFacts f = facts;
    f.version = block[3];
    if (!decodeHeaderBlock(block, PlainRectIndex, f, readBackground))
        return false;
    if (testLength)
        f.lengthMismatch = le32(block.data() + 4) != regionSize;
    facts = f;
    return true;
}

// A plain movie's header at the region's start. `testSignature` is off when
// a projector's trailer already located the movie.
bool readPlainHeader(
    const Region& region, SwfHeaderFacts& facts, bool testSignature, bool testLength, bool readBackground)
{
    std::uint8_t block[PlainHeaderBlock] = {};
    const std::size_t got = region.readAt(0, block, sizeof block);
    return decodePlainHeader({block, got}, region.size, facts, testSignature, testLength, readBackground);
}

// The region's bytes from an offset on, in small chunks, after those of a
// block already read.
class RegionSource final : public InflateSource {
public:
    RegionSource(const Region& region, std::uint64_t pos, std::span<const std::uint8_t> first)
        : m_region(region), m_pos(pos), m_first(first)
    {}
    std::span<const std::uint8_t> next() override
    {
        if (!m_first.empty()) {
            const auto first = m_first;
            m_first = {};
            return first;
        }
        const std::size_t n = m_region.readAt(m_pos, m_chunk, sizeof m_chunk);
        m_pos += n;
        return {m_chunk, n};
    }

private:
    const Region& m_region;
    std::uint64_t m_pos;
    std::span<const std::uint8_t> m_first;
    std::uint8_t m_chunk[InflateInputChunk];
};

class BlockSink final : public InflateSink {
public:
    std::span<std::uint8_t> room() override { return std::span<std::uint8_t>(m_block).subspan(m_used); }
    bool filled(std::size_t n) override
    {
        m_used += n;
        return true;
    }
    std::span<const std::uint8_t> bytes() const { return {m_block, m_used}; }

private:
    std::uint8_t m_block[InflatedHeaderBlock] = {};
    std::size_t m_used = 0;
};

// A compressed movie's header: the version from byte 3, then the RECT and
// what follows from the first inflated bytes. Only as much input is inflated
// as the 40-byte block needs. `head` holds the region's first bytes when
// they were read already.
bool readCompressedHeader(
    const Region& region, SwfHeaderFacts& facts, bool readBackground, std::span<const std::uint8_t> head = {})
{
    std::uint8_t own[8];
    if (head.size() < 8) {
        if (region.readAt(0, own, sizeof own) != sizeof own)
            return false;
        head = own;
    }
    const auto signature = readMovieSignature(head);
    if (!signature)
        return false;
    facts.version = signature->version;
    // An LZMA body starts after its packed length and property bytes.
    std::uint8_t lzmaPrefix[LzmaPrefixBytes] = {};
    if (signature->packing == MoviePacking::Lzma
        && region.readAt(MovieHeaderBytes, lzmaPrefix, sizeof lzmaPrefix) != sizeof lzmaPrefix)
        return false;
    const std::size_t bodyOffset = signature->bodyOffset();
    RegionSource source(region, std::max(head.size(), bodyOffset),
        head.size() > bodyOffset ? head.subspan(bodyOffset) : std::span<const std::uint8_t>());
    BlockSink sink;
    const InflateOutcome outcome = unpackMovieStream(
        *signature, std::span<const std::uint8_t, 5>(lzmaPrefix + 4, 5), source, sink, InflatedHeaderBlock);
    if (outcome.damaged)
        return false;
    return decodeHeaderBlock(sink.bytes(), 0, facts, readBackground);
}

// What the projector probes found: the first offset holding each signature,
// and the signature at the trailer's start.
struct ProjectorScan {
    std::uint64_t plainAt = 0; // 0: none (no offset is 0)
    std::uint64_t compressedAt = 0;
    std::uint64_t trailerStart = 0;
    std::uint8_t atTrailer[3] = {};
    std::size_t atTrailerLength = 0;

    bool plain() const { return plainAt != 0 || isPlainMovie(atTrailer, atTrailerLength); }
    bool compressed() const { return compressedAt != 0 || isPackedMovie(atTrailer, atTrailerLength); }
};

ProjectorScan scanProjector(const ReadOnlyFile& file)
{
    ProjectorScan scan;
    for (const std::uint64_t offset : ProjectorOffsets) {
        if (offset > file.size())
            break;
        std::uint8_t sig[3];
        const std::size_t got = file.readAt(offset, sig, sizeof sig);
        if (!scan.plainAt && isPlainMovie(sig, got))
            scan.plainAt = offset;
        if (!scan.compressedAt && isPackedMovie(sig, got))
            scan.compressedAt = offset;
    }
    scan.trailerStart = FindProjectorTrailer(file);
    if (scan.trailerStart)
        scan.atTrailerLength = file.readAt(scan.trailerStart, scan.atTrailer, sizeof scan.atTrailer);
    return scan;
}

// Where a projector reader finds its movie: the first offset holding the
// signature, else the trailer's start (whose signature is not tested again).
std::uint64_t locateProjectorMovie(const ReadOnlyFile& file, bool plain)
{
    for (const std::uint64_t offset : ProjectorOffsets) {
        if (offset > file.size())
            break;
        std::uint8_t sig[3];
        const std::size_t got = file.readAt(offset, sig, sizeof sig);
        if (plain ? isPlainMovie(sig, got) : isPackedMovie(sig, got))
            return offset;
    }
    return FindProjectorTrailer(file);
}

bool isEnhanced(const ReadOnlyFile& file)
{
    EnhancedProjectorMovie movie;
    if (LocateEnhancedProjectorMovie(file, movie) != 0)
        return false;
    std::uint8_t sig[3];
    const std::size_t got = file.readAt(movie.movieStart, sig, sizeof sig);
    return isPlainMovie(sig, got) || isPackedMovie(sig, got);
}

} // namespace

// ---------------------------------------------------------------------------

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (m_fd < 0 || offset >= m_size)
        return 0;
    auto* dst = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, dst + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint64_t ProjectorTrailerStart(std::uint64_t fileSize, const std::uint8_t (&last8)[8])
{
    if (le32(last8) != PROJECTOR_SIGNATURE)
        return 0;
    const std::int64_t length = static_cast<std::int32_t>(le32(last8 + 4));
    if (length <= 0 || static_cast<std::uint64_t>(length) >= fileSize)
        return 0;
    const std::uint64_t consumed = static_cast<std::uint64_t>(length) + 8;
    return consumed < fileSize ? fileSize - consumed : 0;
}

std::uint64_t FindProjectorTrailer(const ReadOnlyFile& file)
{
    if (file.size() < 8)
        return 0;
    std::uint8_t last8[8];
    if (file.readAt(file.size() - 8, last8, sizeof last8) != sizeof last8)
        return 0;
    return ProjectorTrailerStart(file.size(), last8);
}

int LocateEnhancedProjectorMovie(const ReadOnlyFile& file, EnhancedProjectorMovie& out)
{
    if (!file.isOpen())
        return -1;
    pe::PeFileSource source(file.fd(), file.size());
    const auto image = pe::ReadPeImage(source);
    if (!image)
        return -1;
    const pe::PeResource* resource = image->find(pe::RT_RCDATA, IDR_STANDARD_PROJECTOR);
    if (!resource || !resource->fileOffset)
        return -1;
    const std::uint64_t offset = *resource->fileOffset;
    const std::uint64_t size = resource->size;
    std::uint8_t trailer[8];
    if (size < 8 || file.readAt(offset + size - 8, trailer, sizeof trailer) != sizeof trailer
        || le32(trailer) != PROJECTOR_SIGNATURE)
        return 1001;
    const std::uint64_t length = le32(trailer + 4);
    if (length < 1 || size < 30 || length > size - 30)
        return 1002;
    out.resourceOffset = offset;
    out.resourceSize = size;
    out.movieStart = offset + size - length - 8;
    out.movieLength = length;
    return 0;
}

std::uint32_t TSWFParser::GetBits(
    unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer, unsigned& bitsLeft)
{
    // This call's position in the engine's bit reader's terms: the bytes
    // taken so far and the unread bits of the last one.
    if (bitsLeft > 8)
        bitsLeft = 8;
    std::size_t pos = byteIndex + 1;
    std::int32_t have = static_cast<std::int32_t>(bitsLeft);
    std::uint32_t buf = 0;
    if (bitsLeft == 8) {
        pos = byteIndex; // the byte is not taken yet
        have = 0;
    } else if (byteIndex < buffer.size()) {
        buf = buffer[byteIndex] & ((1u << bitsLeft) - 1);
    } else {
        have = 0;
    }
    bool overrun = false;
    const std::uint32_t v = takeBits(buffer.data(), buffer.size(), pos, buf, have, n, overrun);
    if (overrun) {
        // Past the end reads zeros; the index stays past the data.
        byteIndex = std::max(byteIndex, buffer.size());
        bitsLeft = 0;
        return 0;
    }
    if (n == 0)
        return 0;
    // A read that ends on a byte boundary leaves the index on that byte.
    byteIndex = pos - 1;
    bitsLeft = static_cast<unsigned>(have);
    return v;
}

std::int32_t TSWFParser::GetSBits(
    unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer, unsigned& bitsLeft)
{
    return signExtend(GetBits(n, byteIndex, buffer, bitsLeft), n);
}

// ---------------------------------------------------------------------------

namespace detail {

TSWFFileKind ParserCore::fileKind()
{
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return skUnknown;
    std::uint8_t head[8] = {};
    const std::size_t got = file.readAt(0, head, sizeof head);
    return kindOf(file, {head, got});
}

TSWFFileKind ParserCore::kindOf(const ReadOnlyFile& file, std::span<const std::uint8_t> head)
{
    m_fileSize = static_cast<std::int64_t>(file.size());
    if (file.size() >= MinMovieFileSize) {
        if (isPlainMovie(head.data(), head.size()))
            return skSWF;
        if (isPackedMovie(head.data(), head.size()))
            return skCSWF;
    }
    const ProjectorScan scan = scanProjector(file);
    if (scan.plain())
        return skProjector;
    if (scan.compressed())
        return skCSWFProjector;
    // Only an executable can carry resources (a Windows one, or the suite's
    // own runtime with its resource image); skip the PE walk otherwise.
    const bool executable =
        (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z')
        || (head.size() >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
    if (m_variant == Variant::Main && executable && isEnhanced(file))
        return skEnhancedProjector;
    return skUnknown;
}

TSWFFileKind ParserCore::kindAndHeader(bool& readOk)
{
    readOk = false;
    if (m_variant == Variant::Annotator)
        m_facts.lengthMismatch = false;
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return skUnknown;
    // One read at the start serves the kind test and a movie's header.
    std::uint8_t head[HeadBlock] = {};
    const std::size_t got = file.readAt(0, head, sizeof head);
    const TSWFFileKind kind = kindOf(file, {head, got});
    switch (kind) {
    case skSWF:
        readOk = decodePlainHeader(
            {head, std::min(got, PlainHeaderBlock)}, file.size(), m_facts, true, true, wantsBackground());
        break;
    case skCSWF: readOk = readCompressedHeader({file, 0, file.size()}, m_facts, wantsBackground(), {head, got}); break;
    case skProjector:
    case skCSWFProjector:
    case skEnhancedProjector: readOk = readHeaderIn(file, kind); break;
    case skUnknown: break;
    }
    return kind;
}

bool ParserCore::isSWF()
{
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return false;
    m_fileSize = static_cast<std::int64_t>(file.size());
    std::uint8_t head[3];
    return file.size() >= MinMovieFileSize && isPlainMovie(head, file.readAt(0, head, 3));
}

bool ParserCore::isCSWF()
{
    ReadOnlyFile file(m_fileName);
    std::uint8_t head[3];
    return file.isOpen() && file.size() >= MinMovieFileSize && isPackedMovie(head, file.readAt(0, head, 3));
}

bool ParserCore::isProjector()
{
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && scanProjector(file).plain();
}

bool ParserCore::isCSWFProjector()
{
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && scanProjector(file).compressed();
}

bool ParserCore::isEnhancedProjector()
{
    if (m_variant != Variant::Main)
        return false;
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && isEnhanced(file);
}

bool ParserCore::readSWFHeader()
{
    ReadOnlyFile file(m_fileName);
    m_facts.lengthMismatch = false;
    if (!file.isOpen())
        return false;
    return readPlainHeader({file, 0, file.size()}, m_facts, true, true, wantsBackground());
}

bool ParserCore::readCSWFHeader()
{
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && readCompressedHeader({file, 0, file.size()}, m_facts, wantsBackground());
}

bool ParserCore::readProjectorHeader()
{
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && readHeaderIn(file, skProjector);
}

bool ParserCore::readCSWFProjectorHeader()
{
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && readHeaderIn(file, skCSWFProjector);
}

bool ParserCore::readEnhancedProjectorHeader()
{
    if (m_variant != Variant::Main)
        return false;
    ReadOnlyFile file(m_fileName);
    return file.isOpen() && readHeaderIn(file, skEnhancedProjector);
}

bool ParserCore::readHeaderIn(const ReadOnlyFile& file, TSWFFileKind kind)
{
    if (kind == skProjector || kind == skCSWFProjector) {
        const bool plain = kind == skProjector;
        const std::uint64_t start = locateProjectorMovie(file, plain);
        if (!start)
            return false;
        const Region region{file, start, file.size() - start};
        return plain ? readPlainHeader(region, m_facts, false, false, wantsBackground())
                     : readCompressedHeader(region, m_facts, wantsBackground());
    }
    if (kind != skEnhancedProjector || m_variant != Variant::Main)
        return false;
    EnhancedProjectorMovie movie;
    if (LocateEnhancedProjectorMovie(file, movie) != 0)
        return false;
    // The embedded movie is read where it lies, as if it were a file of its own.
    const Region region{file, movie.movieStart, movie.movieLength};
    std::uint8_t sig[3];
    const std::size_t got = region.readAt(0, sig, sizeof sig);
    if (movie.movieLength < MinMovieFileSize)
        return false;
    SwfHeaderFacts nested;
    bool ok = false;
    if (isPlainMovie(sig, got))
        ok = readPlainHeader(region, nested, true, true, false);
    else if (isPackedMovie(sig, got))
        ok = readCompressedHeader(region, nested, false);
    if (ok)
        m_facts = nested;
    return ok;
}

bool ParserCore::readHeaderOfKind(TSWFFileKind kind)
{
    if (m_variant == Variant::Annotator)
        m_facts.lengthMismatch = false;
    switch (kind) {
    case skSWF: return readSWFHeader();
    case skCSWF: return readCSWFHeader();
    case skProjector: return readProjectorHeader();
    case skCSWFProjector: return readCSWFProjectorHeader();
    case skEnhancedProjector: return readEnhancedProjectorHeader();
    case skUnknown: break;
    }
    return false;
}

} // namespace detail

} // namespace swf
