/*
 * Reads the headers, sections and resource tree of a PE image from any PeSource, whether the image
 * is the whole file or sits behind an ELF program. The path overload opens the file and passes it
 * to the source overload, which looks for ELF magic and, if found, reads the embedded image
 * through a shifted source and then moves the offsets to file positions. Header faults end the
 * read with an error code. Damage inside the resource tree sets a flag instead and keeps what was
 * found. Sections must be filled in before the tree is walked, because each leaf is mapped to the
 * file through them.
 */
#include "Engine/PeResources.h"

#include "Engine/SwfStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pe {

namespace {

constexpr std::uint32_t PE_SIGNATURE = 0x00004550; // "PE\0\0"
constexpr std::uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr std::uint16_t OPTIONAL_MAGIC_PE32PLUS = 0x20B;
constexpr std::uint32_t RESOURCE_DIRECTORY_INDEX = 2;
constexpr std::uint32_t HIGH_BIT = 0x80000000u;
constexpr std::size_t DIRECTORY_HEADER_SIZE = 16;
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 8;
constexpr std::size_t DATA_ENTRY_SIZE = 16;
constexpr std::size_t SECTION_HEADER_SIZE = 40;

using swf::le16;
using swf::le32;

// Always answers false. Functions returning an optional write "fail(...), std::nullopt", where the
// comma drops that false and only the stored error matters.
bool fail(PeError* error, PeError e)
{
    if (error)
        *error = e;
    return false;
}

// Walks the resource directory. All offsets inside the tree are relative to
// the directory's start and must fall inside [base, base + limit).
class TreeWalker {
public:
    TreeWalker(PeSource& src, PeImage& image, std::uint64_t base, std::uint64_t limit)
        : m_src(src), m_image(image), m_base(base), m_limit(limit)
    {}

    // False only when the root table itself could not be taken in; trouble further down shows up
    // in resourcesIncomplete alone.
    bool walkRoot()
    {
        if (!readDirectory(0, 0, {}))
            return false;
        return true;
    }

private:
    // Compares by subtraction, so a huge offset or length cannot wrap around and pass.
    bool inTree(std::uint64_t rel, std::uint64_t n) const { return rel <= m_limit && n <= m_limit - rel; }

    bool readAt(std::uint64_t rel, void* out, std::size_t n)
    {
        return inTree(rel, n) && m_src.read(m_base + rel, out, n);
    }

    bool readKey(std::uint32_t raw, PeResourceKey& key)
    {
        // With the high bit clear the value is a numeric id, which must fit 16 bits. With it set,
        // the low 31 bits are the offset of a name: 0x80000120 points at 0x120 in the tree, where
        // a 16-bit character count is followed by that many UTF-16 units.
        if (!(raw & HIGH_BIT)) {
            key.named = false;
            key.id = static_cast<std::uint16_t>(raw);
            return (raw >> 16) == 0;
        }
        key.named = true;
        const std::uint64_t rel = raw & ~HIGH_BIT;
        std::uint8_t lenBytes[2];
        if (!readAt(rel, lenBytes, 2))
            return false;
        const std::size_t length = le16(lenBytes);
        // Many entries may share one long name: a budget keeps the walk's
        // reading bounded whatever the directory says.
        if (length > m_nameBudget)
            return false;
        // Charged before the characters are read, so a name whose read fails still uses up budget.
        m_nameBudget -= length;
        std::vector<std::uint8_t> chars(length * 2);
        if (length && !readAt(rel + 2, chars.data(), chars.size()))
            return false;
        key.name.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            key.name[i] = static_cast<char16_t>(le16(&chars[i * 2]));
        return true;
    }

    // level 0: types, 1: names, 2: languages; leaves hang below level 2.
    bool readDirectory(std::uint64_t rel, int level, const PeResourceKey (&path)[2])
    {
        std::uint8_t header[DIRECTORY_HEADER_SIZE];
        if (!readAt(rel, header, sizeof header)) {
            m_image.resourcesIncomplete = true;
            return false;
        }
        if (m_image.tables.size() >= MaxResourceEntries) {
            m_image.resourcesIncomplete = true;
            return false;
        }
        PeTableHead head;
        head.level = level;
        if (level >= 1)
            head.type = path[0];
        if (level >= 2)
            head.name = path[1];
        head.characteristics = le32(header);
        head.timeDateStamp = le32(header + 4);
        head.majorVersion = le16(header + 8);
        head.minorVersion = le16(header + 10);
        // Stored before its entries are followed, so a parent table comes ahead of its children in
        // the list.
        m_image.tables.push_back(std::move(head));
        // Entries with names and entries with ids are counted apart but lie in one run; adding as
        // size_t keeps two 16-bit counts from overflowing.
        const std::size_t count = std::size_t(le16(header + 12)) + le16(header + 14);
        for (std::size_t i = 0; i < count; ++i) {
            // The counter is shared by the whole walk. Once it passes the cap, the tables still
            // open further up stop at their next entry as well, and the resources gathered so far
            // stay.
            if (++m_visited > MaxResourceEntries) {
                m_image.resourcesIncomplete = true;
                return true;
            }
            std::uint8_t entry[DIRECTORY_ENTRY_SIZE];
            // Entries follow the 16-byte header, so entry 3 of a table at offset 0 is read at 16 +
            // 3 * 8 = 40.
            if (!readAt(rel + DIRECTORY_HEADER_SIZE + i * DIRECTORY_ENTRY_SIZE, entry, sizeof entry)) {
                m_image.resourcesIncomplete = true;
                return true;
            }
            PeResourceKey key;
            if (!readKey(le32(entry), key)) {
                m_image.resourcesIncomplete = true;
                continue;
            }
            const std::uint32_t target = le32(entry + 4);
            const bool isDirectory = (target & HIGH_BIT) != 0;
            if (level < 2) {
                if (!isDirectory) { // a leaf above the language level: malformed
                    m_image.resourcesIncomplete = true;
                    continue;
                }
                PeResourceKey next[2] = {path[0], path[1]};
                // Level 0 fills in the type and level 1 the name; the copy leaves this table's own
                // path untouched for its next entry.
                next[level] = std::move(key);
                // The result can be dropped, since a child that fails has already set
                // resourcesIncomplete and its siblings are still worth reading.
                readDirectory(target & ~HIGH_BIT, level + 1, next);
            } else {
                if (isDirectory) { // deeper than type/name/language: ignored
                    m_image.resourcesIncomplete = true;
                    continue;
                }
                readLeaf(target, path, std::move(key));
            }
        }
        return true;
    }

    void readLeaf(std::uint64_t rel, const PeResourceKey (&path)[2], PeResourceKey language)
    {
        std::uint8_t data[DATA_ENTRY_SIZE];
        if (!readAt(rel, data, sizeof data)) {
            m_image.resourcesIncomplete = true;
            return;
        }
        PeResource r;
        r.type = path[0];
        r.name = path[1];
        r.language = std::move(language);
        // Unlike the other offsets in the tree, this one is an address in the loaded image, so it
        // has to be mapped through the sections. A resource that cannot be mapped is still listed,
        // with no file offset.
        r.dataRva = le32(data);
        r.size = le32(data + 4);
        r.codePage = le32(data + 8);
        r.entryOffset = m_base + rel;
        r.fileOffset = m_image.rvaToOffset(r.dataRva, r.size);
        m_image.resources.push_back(std::move(r));
    }

    PeSource& m_src;
    PeImage& m_image;
    std::uint64_t m_base;
    std::uint64_t m_limit;
    std::size_t m_visited = 0;
    std::size_t m_nameBudget = MaxNameCharacters;
};

// The bytes of `inner` from `base` on, as a file of their own.
class OffsetSource final : public PeSource {
public:
    OffsetSource(PeSource& inner, std::uint64_t base) : m_inner(inner), m_base(base) {}
    std::uint64_t size() const override { return m_inner.size() - m_base; }
    bool read(std::uint64_t offset, void* out, std::size_t n) override
    {
        // Testing the offset first keeps the addition from wrapping; the inner source checks the
        // length.
        return offset <= size() && m_inner.read(m_base + offset, out, n);
    }

private:
    PeSource& m_inner;
    std::uint64_t m_base;
};

// Declared ahead because the source overload of ReadPeImage calls it before its definition.
std::optional<PeImage> readImage(PeSource& src, PeError* error);

// Turns the offsets of an image read through an OffsetSource into file offsets.
void rebase(PeImage& image, std::uint64_t base, std::uint64_t fileSize)
{
    image.imageOffset = base;
    image.fileSize = fileSize;
    image.optionalHeaderOffset += base;
    image.sectionTableOffset += base;
    if (image.resourceDirectoryEntryOffset)
        image.resourceDirectoryEntryOffset += base;
    for (PeSection& s : image.sections)
        s.headerOffset += base;
    for (PeResource& r : image.resources) {
        r.entryOffset += base;
        if (r.fileOffset)
            *r.fileOffset += base;
    }
}

} // namespace

// Finds where the ELF file's described content ends: the furthest end among the header, the
// program and section header tables, and the file ranges of the segments. Section contents are not
// looked at. Answers nothing for a file that is not little-endian ELF, or when one of those ranges
// runs past the file.
std::optional<std::uint64_t> ElfImageEnd(PeSource& src)
{
    std::uint8_t h[64];
    // 52 bytes is the whole 32-bit header and enough to learn the class; a 64-bit file is read
    // again below for its full 64.
    if (!src.read(0, h, 52) || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1)
        return std::nullopt;
    const bool is64 = h[4] == 2;
    if (!is64 && h[4] != 1)
        return std::nullopt;
    if (is64 && !src.read(0, h, 64))
        return std::nullopt;
    auto le64 = [](const std::uint8_t* p) { return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32); };
    const std::uint64_t phoff = is64 ? le64(h + 32) : le32(h + 28);
    const std::uint64_t shoff = is64 ? le64(h + 40) : le32(h + 32);
    const std::size_t phentsize = le16(h + (is64 ? 54 : 42));
    const std::size_t phnum = le16(h + (is64 ? 56 : 44));
    const std::size_t shentsize = le16(h + (is64 ? 58 : 46));
    const std::size_t shnum = le16(h + (is64 ? 60 : 48));
    const std::uint64_t fileSize = src.size();
    std::uint64_t end = is64 ? 64 : 52;
    auto extend = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset > fileSize || length > fileSize - offset)
            return false;
        end = std::max(end, offset + length);
        return true;
    };
    if (!extend(phoff, std::uint64_t(phentsize) * phnum) || !extend(shoff, std::uint64_t(shentsize) * shnum))
        return std::nullopt;
    // Entries too short to hold the fields read below are acceptable only when there are none;
    // longer ones work, as the loop steps by the stated size.
    if (phentsize < (is64 ? 56u : 32u))
        return phnum == 0 ? std::optional<std::uint64_t>(end) : std::nullopt;
    for (std::size_t i = 0; i < phnum; ++i) {
        std::uint8_t p[56];
        // The table was already checked to lie inside the file, so this offset cannot overflow.
        if (!src.read(phoff + i * phentsize, p, is64 ? 56 : 32))
            return std::nullopt;
        const std::uint64_t offset = is64 ? le64(p + 8) : le32(p + 4);
        const std::uint64_t length = is64 ? le64(p + 32) : le32(p + 16);
        if (!extend(offset, length))
            return std::nullopt;
    }
    return end;
}

std::optional<std::uint64_t> FindEmbeddedPeImage(PeSource& src)
{
    const auto end = ElfImageEnd(src);
    if (!end)
        return std::nullopt;
    // Rounds the ELF end up to the next multiple of the alignment; an end already on a boundary
    // stays put. An image is looked for at this one position only.
    const std::uint64_t at = (*end + EmbeddedImageAlignment - 1) / EmbeddedImageAlignment * EmbeddedImageAlignment;
    std::uint8_t mz[2];
    if (!src.read(at, mz, 2) || mz[0] != 'M' || mz[1] != 'Z')
        return std::nullopt;
    return at;
}

bool PeMemorySource::read(std::uint64_t offset, void* out, std::size_t n)
{
    if (offset > m_bytes.size() || n > m_bytes.size() - offset)
        return false;
    // With n zero the pointers may be null, which memcpy does not allow even for an empty copy.
    if (n)
        std::memcpy(out, m_bytes.data() + offset, n);
    return true;
}

// Small reads, of which the directory walk makes many, are served from one cached block; larger
// ones go straight to the caller's buffer. pread leaves the descriptor's own position alone. A
// large read that fails may have filled part of the buffer.
bool PeFileSource::read(std::uint64_t offset, void* out, std::size_t n)
{
    if (offset > m_size || n > m_size - offset)
        return false;
    auto* dst = static_cast<std::uint8_t*>(out);
    if (n <= BlockSize / 2) {
        if (offset < m_blockStart || offset + n > m_blockStart + m_blockLength) {
            // Aligned down to 512 so the block always holds the whole request.
            m_blockStart = offset & ~std::uint64_t(511);
            // Near the end of the file the block is shorter. A request for 16 bytes at 1000 loads
            // from 512 and copies from 488 bytes into the block.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, m_size - m_blockStart));
            const ssize_t got = ::pread(m_fd, m_block, want, static_cast<off_t>(m_blockStart));
            // A failed read empties the cache, so old bytes are never taken for the new block.
            m_blockLength = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (offset + n > m_blockStart + m_blockLength)
                return false;
        }
        std::memcpy(dst, m_block + (offset - m_blockStart), n);
        return true;
    }
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, dst, n, static_cast<off_t>(offset));
        // An interrupted call is repeated; a zero result means the file ended earlier than the
        // size it was opened with.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dst += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The whole range must lie in one section's raw data or in the headers. For a section at address
// 0x1000 with raw offset 0x400 and raw size 0x600, address 0x1200 with size 0x100 gives 0x600,
// plus imageOffset. The end is kept in 64 bits so that address plus size cannot wrap.
std::optional<std::uint64_t> PeImage::rvaToOffset(std::uint32_t rva, std::uint32_t size) const
{
    const std::uint64_t end = std::uint64_t(rva) + size;
    for (const PeSection& s : sections) {
        if (rva < s.virtualAddress)
            continue;
        const std::uint64_t delta = rva - s.virtualAddress;
        // The part of a section beyond its raw size exists only in memory and has no bytes in the
        // file.
        if (end - s.virtualAddress > s.rawSize)
            continue;
        const std::uint64_t offset = imageOffset + s.rawOffset + delta;
        if (offset + size > fileSize)
            return std::nullopt;
        return offset;
    }
    // Data inside the headers maps to itself.
    if (end <= sizeOfHeaders && imageOffset + end <= fileSize)
        return imageOffset + rva;
    return std::nullopt;
}

// Matches numeric keys only and ignores the language, so the first language met in the walk wins.
// The pointer goes into the resources vector and is lost when that vector changes.
const PeResource* PeImage::find(std::uint16_t type, std::uint16_t id) const
{
    for (const PeResource& r : resources)
        if (!r.type.named && r.type.id == type && !r.name.named && r.name.id == id)
            return &r;
    return nullptr;
}

std::optional<PeImage> ReadPeImage(PeSource& src, PeError* error)
{
    std::uint8_t magic[4];
    // A file too short for this read falls through to readImage, which reports the error.
    if (src.read(0, magic, sizeof magic) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
        const auto at = FindEmbeddedPeImage(src);
        if (!at)
            return fail(error, PeError::NotExecutable), std::nullopt;
        OffsetSource inner(src, *at);
        auto image = readImage(inner, error);
        if (image)
            rebase(*image, *at, src.size());
        return image;
    }
    return readImage(src, error);
}

namespace {

// Offsets are relative to the start of src. An image without resources is a success with an empty
// list, and so is one whose tree is partly damaged, apart from the flag.
std::optional<PeImage> readImage(PeSource& src, PeError* error)
{
    if (error)
        *error = PeError::None;
    PeImage image;
    image.fileSize = src.size();

    std::uint8_t dos[64];
    if (!src.read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return fail(error, PeError::NotExecutable), std::nullopt;
    image.peHeaderOffset = le32(dos + 0x3C);

    // "PE\0\0" and the 20-byte COFF file header.
    std::uint8_t coff[24];
    if (!src.read(image.peHeaderOffset, coff, sizeof coff))
        return fail(error, PeError::BadHeaderOffset), std::nullopt;
    if (le32(coff) != PE_SIGNATURE)
        return fail(error, PeError::NoPeSignature), std::nullopt;
    image.machine = le16(coff + 4);
    const std::size_t sectionCount = le16(coff + 6);
    image.optionalHeaderSize = le16(coff + 20);
    image.characteristics = le16(coff + 22);
    image.optionalHeaderOffset = std::uint64_t(image.peHeaderOffset) + sizeof coff;
    image.sectionTableOffset = image.optionalHeaderOffset + image.optionalHeaderSize;

    // Optional header: only the fields the resource tree and a rewriter need.
    std::uint8_t opt[112];
    // 112 bytes reach just past the directory count of the larger PE32+ layout (108 + 4). At least
    // 64 are required, because the last fixed field used, sizeOfHeaders, ends there.
    const std::size_t optRead = std::min<std::size_t>(sizeof opt, image.optionalHeaderSize);
    if (optRead < 64 || !src.read(image.optionalHeaderOffset, opt, optRead))
        return fail(error, PeError::BadOptionalHeader), std::nullopt;
    const std::uint16_t magic = le16(opt);
    if (magic != OPTIONAL_MAGIC_PE32 && magic != OPTIONAL_MAGIC_PE32PLUS)
        return fail(error, PeError::BadOptionalHeader), std::nullopt;
    image.pe32Plus = magic == OPTIONAL_MAGIC_PE32PLUS;
    image.sectionAlignment = le32(opt + 32);
    image.fileAlignment = le32(opt + 36);
    image.sizeOfImage = le32(opt + 56);
    image.sizeOfHeaders = le32(opt + 60);
    // The count sits 16 bytes later in PE32+, where the four stack and heap sizes take 8 bytes
    // each instead of 4.
    const std::size_t countAt = image.pe32Plus ? 108 : 92;
    const std::size_t directoriesAt = countAt + 4;
    if (optRead >= countAt + 4)
        image.numberOfRvaAndSizes = le32(opt + countAt);
    // Comes to 112 for PE32 and 128 for PE32+, both beyond the bytes held in opt, which is why the
    // entry gets its own read.
    const std::uint64_t resourceEntryAt = directoriesAt + RESOURCE_DIRECTORY_INDEX * 8;
    if (image.numberOfRvaAndSizes > RESOURCE_DIRECTORY_INDEX && resourceEntryAt + 8 <= image.optionalHeaderSize) {
        std::uint8_t dir[8];
        if (src.read(image.optionalHeaderOffset + resourceEntryAt, dir, sizeof dir)) {
            image.resourceDirectoryEntryOffset = image.optionalHeaderOffset + resourceEntryAt;
            image.resourceRva = le32(dir);
            image.resourceSize = le32(dir + 4);
        }
    }

    if (sectionCount > MaxSections)
        return fail(error, PeError::BadSectionTable), std::nullopt;
    std::vector<std::uint8_t> table(sectionCount * SECTION_HEADER_SIZE);
    if (!table.empty() && !src.read(image.sectionTableOffset, table.data(), table.size()))
        return fail(error, PeError::BadSectionTable), std::nullopt;
    image.sections.reserve(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* h = table.data() + i * SECTION_HEADER_SIZE;
        PeSection s;
        // A name of a full 8 characters has no terminating zero, so the length is capped at 8.
        s.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 8));
        s.virtualSize = le32(h + 8);
        s.virtualAddress = le32(h + 12);
        s.rawSize = le32(h + 16);
        s.rawOffset = le32(h + 20);
        s.characteristics = le32(h + 36);
        s.headerOffset = image.sectionTableOffset + i * SECTION_HEADER_SIZE;
        image.sections.push_back(std::move(s));
    }

    if (image.resourceRva == 0)
        return image;

    // The directory tree must lie in the raw data of the section holding it.
    for (std::size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection& s = image.sections[i];
        // Tests against the raw size, not the virtual one, because the tree is read from the file.
        if (image.resourceRva >= s.virtualAddress && image.resourceRva - s.virtualAddress < s.rawSize) {
            image.resourceSection = static_cast<int>(i);
            break;
        }
    }
    if (image.resourceSection < 0)
        return fail(error, PeError::BadResourceTable), std::nullopt;
    const PeSection& rs = image.sections[static_cast<std::size_t>(image.resourceSection)];
    const std::uint64_t base = std::uint64_t(rs.rawOffset) + (image.resourceRva - rs.virtualAddress);
    // In a truncated file the tree's limit is the end of the file, not the end the section claims.
    // The check below then keeps the limit passed to the walker above zero.
    const std::uint64_t sectionEnd = std::min<std::uint64_t>(std::uint64_t(rs.rawOffset) + rs.rawSize, image.fileSize);
    if (base >= sectionEnd)
        return fail(error, PeError::BadResourceTable), std::nullopt;
    TreeWalker walker(src, image, base, sectionEnd - base);
    if (!walker.walkRoot())
        return fail(error, PeError::BadResourceTable), std::nullopt;
    return image;
}

} // namespace

std::optional<PeImage> ReadPeImage(const std::filesystem::path& path, PeError* error)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the S_ISREG test then
    // turns away whatever is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(error, PeError::NotExecutable), std::nullopt;
    struct stat st {};
    std::optional<PeImage> image;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        PeFileSource src(fd, static_cast<std::uint64_t>(st.st_size));
        image = ReadPeImage(src, error);
    } else {
        fail(error, PeError::NotExecutable);
    }
    ::close(fd);
    return image;
}

} // namespace pe
