#include "Engine/SWFParser.h"

#include "Engine/PeResources.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace swf {

namespace {

constexpr std::size_t PlainHeaderBlock = 50;    // bytes read from a plain movie's start
constexpr std::size_t InflatedHeaderBlock = 40; // bytes inflated from a compressed movie
constexpr std::size_t InflateInputChunk = 1024;
constexpr std::size_t PlainRectIndex = 8;
constexpr std::uint16_t SetBackgroundColorWord = 0x0243; // code 9, length 3

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool hasSignature(const std::uint8_t* p, std::size_t n, char first)
{
    return n >= 3 && p[0] == static_cast<std::uint8_t>(first) && p[1] == 'W' && p[2] == 'S';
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
            n = static_cast<std::size_t>(size - offset);
        return file.readAt(base + offset, buffer, n);
    }
};

// zlib's inflate state is 40 KiB; one per thread, reset between headers,
// keeps header reads free of allocation.
class HeaderInflater {
public:
    HeaderInflater() { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~HeaderInflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    HeaderInflater(const HeaderInflater&) = delete;
    HeaderInflater& operator=(const HeaderInflater&) = delete;

    z_stream* begin()
    {
        if (!m_ok || inflateReset(&m_stream) != Z_OK)
            return nullptr;
        return &m_stream;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

thread_local HeaderInflater t_inflater;

// The stage RECT, the 8.8 frame rate and the frame count from a header block
// whose RECT starts at rectIndex. False, with `facts` untouched, when the
// block ends before the frame count.
bool decodeHeaderBlock(std::span<const std::uint8_t> block, std::size_t rectIndex, SwfHeaderFacts& facts,
                       bool readBackground)
{
    std::size_t index = rectIndex;
    unsigned bitsLeft = 8;
    const unsigned n = TSWFParser::GetBits(5, index, block, bitsLeft);
    const std::int64_t xmin = TSWFParser::GetSBits(n, index, block, bitsLeft);
    const std::int64_t xmax = TSWFParser::GetSBits(n, index, block, bitsLeft);
    const std::int64_t ymin = TSWFParser::GetSBits(n, index, block, bitsLeft);
    const std::int64_t ymax = TSWFParser::GetSBits(n, index, block, bitsLeft);
    // 5 + 4n bits never fill whole bytes: `index` is the RECT's last byte.
    if (index + 4 >= block.size())
        return false;
    SwfHeaderFacts f = facts;
    f.width = static_cast<std::int32_t>((xmax > xmin ? xmax - xmin : xmin - xmax) / 20);
    f.height = static_cast<std::int32_t>((ymax > ymin ? ymax - ymin : ymin - ymax) / 20);
    f.frameRateFraction = block[index + 1];
    f.frameRate = block[index + 2];
    f.frameCount = block[index + 3] | (block[index + 4] << 8);
    if (readBackground) {
        f.backgroundColor = 0xFFFFFF;
        const std::size_t tag = index + 5;
        if (tag + 5 <= block.size() && (block[tag] | (block[tag + 1] << 8)) == SetBackgroundColorWord)
            f.backgroundColor = static_cast<std::uint32_t>(block[tag + 2]) | (std::uint32_t(block[tag + 3]) << 8)
                                | (std::uint32_t(block[tag + 4]) << 16);
    }
    facts = f;
    return true;
}

// A plain movie's header at the region's start. `testSignature` is off when
// a projector's trailer already located the movie.
bool readPlainHeader(const Region& region, SwfHeaderFacts& facts, bool testSignature, bool testLength,
                     bool readBackground)
{
    if (testLength)
        facts.lengthMismatch = false;
    std::uint8_t block[PlainHeaderBlock] = {};
    const std::size_t got = region.readAt(0, block, sizeof block);
    if (testSignature && !hasSignature(block, got, 'F'))
        return false;
    if (got < PlainRectIndex)
        return false;
    SwfHeaderFacts f = facts;
    f.version = block[3];
    if (!decodeHeaderBlock({block, got}, PlainRectIndex, f, readBackground))
        return false;
    if (testLength)
        f.lengthMismatch = le32(block + 4) != region.size;
    facts = f;
    return true;
}

// A compressed movie's header: the version from byte 3, then the RECT and
// what follows from the first inflated bytes. Only as much input is inflated
// as the 40-byte block needs.
bool readCompressedHeader(const Region& region, SwfHeaderFacts& facts, bool readBackground)
{
    std::uint8_t head[8];
    if (region.readAt(0, head, sizeof head) != sizeof head)
        return false;
    facts.version = head[3];

    z_stream* z = t_inflater.begin();
    if (!z)
        return false;
    std::uint8_t out[InflatedHeaderBlock] = {};
    std::uint8_t in[InflateInputChunk];
    z->next_out = out;
    z->avail_out = sizeof out;
    z->avail_in = 0;
    std::uint64_t pos = sizeof head;
    while (z->avail_out > 0) {
        if (z->avail_in == 0) {
            const std::size_t n = region.readAt(pos, in, sizeof in);
            if (n == 0)
                break; // input used up: decode what came out
            pos += n;
            z->next_in = in;
            z->avail_in = static_cast<uInt>(n);
        }
        const int r = inflate(z, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK)
            return false;
    }
    const std::size_t produced = sizeof out - z->avail_out;
    return decodeHeaderBlock({out, produced}, 0, facts, readBackground);
}

// What the projector probes found: the first offset holding each signature,
// and the signature at the trailer's start.
struct ProjectorScan {
    std::uint64_t plainAt = 0;      // 0: none (no offset is 0)
    std::uint64_t compressedAt = 0;
    std::uint64_t trailerStart = 0;
    std::uint8_t atTrailer[3] = {};
    std::size_t atTrailerLength = 0;

    bool plain() const { return plainAt != 0 || hasSignature(atTrailer, atTrailerLength, 'F'); }
    bool compressed() const { return compressedAt != 0 || hasSignature(atTrailer, atTrailerLength, 'C'); }
};

ProjectorScan scanProjector(const ReadOnlyFile& file)
{
    ProjectorScan scan;
    for (const std::uint64_t offset : ProjectorOffsets) {
        if (offset > file.size())
            break;
        std::uint8_t sig[3];
        const std::size_t got = file.readAt(offset, sig, sizeof sig);
        if (!scan.plainAt && hasSignature(sig, got, 'F'))
            scan.plainAt = offset;
        if (!scan.compressedAt && hasSignature(sig, got, 'C'))
            scan.compressedAt = offset;
    }
    scan.trailerStart = FindProjectorTrailer(file);
    if (scan.trailerStart)
        scan.atTrailerLength = file.readAt(scan.trailerStart, scan.atTrailer, sizeof scan.atTrailer);
    return scan;
}

// Where a projector reader finds its movie: the first offset holding the
// signature, else the trailer's start (whose signature is not tested again).
std::uint64_t locateProjectorMovie(const ReadOnlyFile& file, char first)
{
    for (const std::uint64_t offset : ProjectorOffsets) {
        if (offset > file.size())
            break;
        std::uint8_t sig[3];
        if (hasSignature(sig, file.readAt(offset, sig, sizeof sig), first))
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
    return hasSignature(sig, got, 'F') || hasSignature(sig, got, 'C');
}

} // namespace

// ---------------------------------------------------------------------------

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0)
        return;
    struct stat st{};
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

std::uint32_t TSWFParser::GetBits(unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer,
                                  unsigned& bitsLeft)
{
    if (n > 32)
        n = 32;
    if (bitsLeft > 8)
        bitsLeft = 8;
    const auto byteAt = [&](std::size_t i) -> std::uint32_t { return i < buffer.size() ? buffer[i] : 0; };
    if (bitsLeft == 0) {
        ++byteIndex;
        bitsLeft = 8;
    }
    std::uint32_t current = byteAt(byteIndex) & ((1u << bitsLeft) - 1);
    std::uint64_t result = 0;
    while (n > bitsLeft) {
        result = (result << bitsLeft) | current;
        n -= bitsLeft;
        ++byteIndex;
        bitsLeft = 8;
        current = byteAt(byteIndex);
    }
    result = (result << n) | (current >> (bitsLeft - n));
    bitsLeft -= n;
    return static_cast<std::uint32_t>(result);
}

std::int32_t TSWFParser::GetSBits(unsigned n, std::size_t& byteIndex, std::span<const std::uint8_t> buffer,
                                  unsigned& bitsLeft)
{
    const std::uint32_t v = GetBits(n, byteIndex, buffer, bitsLeft);
    if (n == 0)
        return 0;
    if (n >= 32)
        return static_cast<std::int32_t>(v);
    const std::uint32_t sign = 1u << (n - 1);
    return static_cast<std::int32_t>((v ^ sign) - sign);
}

// ---------------------------------------------------------------------------

namespace detail {

TSWFFileKind ParserCore::fileKind()
{
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return skUnknown;
    m_fileSize = static_cast<std::int64_t>(file.size());
    std::uint8_t head[8] = {};
    const std::size_t got = file.readAt(0, head, sizeof head);
    if (file.size() >= MinMovieFileSize) {
        if (hasSignature(head, got, 'F'))
            return skSWF;
        if (hasSignature(head, got, 'C'))
            return skCSWF;
    }
    const ProjectorScan scan = scanProjector(file);
    if (scan.plain())
        return skProjector;
    if (scan.compressed())
        return skCSWFProjector;
    // Only an executable can carry resources (a Windows one, or the suite's
    // own runtime with its resource image); skip the PE walk otherwise.
    const bool executable = (got >= 2 && head[0] == 'M' && head[1] == 'Z')
                            || (got >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
    if (m_variant == Variant::Main && executable && isEnhanced(file))
        return skEnhancedProjector;
    return skUnknown;
}

bool ParserCore::isSWF()
{
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return false;
    m_fileSize = static_cast<std::int64_t>(file.size());
    std::uint8_t head[3];
    return file.size() >= MinMovieFileSize && hasSignature(head, file.readAt(0, head, 3), 'F');
}

bool ParserCore::isCSWF()
{
    ReadOnlyFile file(m_fileName);
    std::uint8_t head[3];
    return file.isOpen() && file.size() >= MinMovieFileSize && hasSignature(head, file.readAt(0, head, 3), 'C');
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
    if (!file.isOpen())
        return false;
    const std::uint64_t start = locateProjectorMovie(file, 'F');
    if (!start)
        return false;
    return readPlainHeader({file, start, file.size() - start}, m_facts, false, false, wantsBackground());
}

bool ParserCore::readCSWFProjectorHeader()
{
    ReadOnlyFile file(m_fileName);
    if (!file.isOpen())
        return false;
    const std::uint64_t start = locateProjectorMovie(file, 'C');
    if (!start)
        return false;
    return readCompressedHeader({file, start, file.size() - start}, m_facts, wantsBackground());
}

bool ParserCore::readEnhancedProjectorHeader()
{
    if (m_variant != Variant::Main)
        return false;
    ReadOnlyFile file(m_fileName);
    EnhancedProjectorMovie movie;
    if (!file.isOpen() || LocateEnhancedProjectorMovie(file, movie) != 0)
        return false;
    // The embedded movie is read where it lies, as if it were a file of its own.
    const Region region{file, movie.movieStart, movie.movieLength};
    std::uint8_t sig[3];
    const std::size_t got = region.readAt(0, sig, sizeof sig);
    if (movie.movieLength < MinMovieFileSize)
        return false;
    SwfHeaderFacts nested;
    bool ok = false;
    if (hasSignature(sig, got, 'F'))
        ok = readPlainHeader(region, nested, true, true, false);
    else if (hasSignature(sig, got, 'C'))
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
    case skSWF:
        return readSWFHeader();
    case skCSWF:
        return readCSWFHeader();
    case skProjector:
        return readProjectorHeader();
    case skCSWFProjector:
        return readCSWFProjectorHeader();
    case skEnhancedProjector:
        return readEnhancedProjectorHeader();
    case skUnknown:
        break;
    }
    return false;
}

} // namespace detail

} // namespace swf
