#pragma once
// A bounded reader of the resource tree of Windows PE executables (PE32 and
// PE32+). It only reads: the image is never mapped, loaded or run. Every
// offset and size taken from the file is checked against the file before it
// is used, and the directory walk is limited in depth and in entries, so a
// hostile executable yields a partial tree or no image, never a crash.
//
// The structures follow the public PE/COFF format: DOS header (e_lfanew at
// 0x3C), "PE\0\0", COFF file header, optional header with its data
// directories (entry 2 is the resource table), section table, and the
// three-level resource directory (type, name, language).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pe {

inline constexpr std::uint16_t RT_ICON = 3;
inline constexpr std::uint16_t RT_RCDATA = 10;
inline constexpr std::uint16_t RT_GROUP_ICON = 14;

// Random access to the executable's bytes.
class PeSource {
public:
    virtual ~PeSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly n bytes at offset; false when they are not all there.
    virtual bool read(std::uint64_t offset, void* out, std::size_t n) = 0;
};

class PeMemorySource final : public PeSource {
public:
    explicit PeMemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t offset, void* out, std::size_t n) override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// Reads through an open descriptor with pread (the caller owns it). Small
// reads come from a one-block cache, since a directory walk makes many.
class PeFileSource final : public PeSource {
public:
    PeFileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t offset, void* out, std::size_t n) override;

private:
    static constexpr std::size_t BlockSize = 4096;
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_blockStart = ~0ull;
    std::size_t m_blockLength = 0;
    std::uint8_t m_block[BlockSize];
};

struct PeSection {
    std::string name; // up to 8 bytes, trailing zeros dropped
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t characteristics = 0;
    std::uint64_t headerOffset = 0; // file offset of this 40-byte section header
};

// A type, name or language key: a number, or a UTF-16 name.
struct PeResourceKey {
    bool named = false;
    std::uint16_t id = 0;
    std::u16string name;
    bool operator==(const PeResourceKey&) const = default;
};

// The header of one directory table: level 0 is the root, 1 a type's table,
// 2 a name's table; the keys the level does not have stay empty.
struct PeTableHead {
    int level = 0;
    PeResourceKey type;
    PeResourceKey name;
    std::uint32_t characteristics = 0;
    std::uint32_t timeDateStamp = 0;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
};

// One leaf of the tree with the path that leads to it.
struct PeResource {
    PeResourceKey type;
    PeResourceKey name;
    PeResourceKey language;
    std::uint32_t dataRva = 0;
    std::uint32_t size = 0;
    std::uint32_t codePage = 0;
    std::uint64_t entryOffset = 0;           // file offset of the 16-byte data entry
    std::optional<std::uint64_t> fileOffset; // where the data lies; empty when it is not in the file
};

// Every offset below is a file offset. The suite's own projector runtime is a
// Linux program that carries a resource-only PE32 image after its ELF image
// (see FindEmbeddedPeImage); for it `imageOffset` is where that image begins.
struct PeImage {
    std::uint64_t imageOffset = 0;
    bool pe32Plus = false;
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint32_t peHeaderOffset = 0; // e_lfanew
    std::uint64_t optionalHeaderOffset = 0;
    std::uint16_t optionalHeaderSize = 0;
    std::uint64_t sectionTableOffset = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t numberOfRvaAndSizes = 0;
    std::uint64_t resourceDirectoryEntryOffset = 0; // file offset of data directory 2; 0 when absent
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    int resourceSection = -1; // index into sections, -1 when there is no resource table
    std::uint64_t fileSize = 0;
    std::vector<PeSection> sections;
    // Every leaf, in the order the directories list them.
    std::vector<PeResource> resources;
    // Every directory table's header, in the order the walk met them.
    std::vector<PeTableHead> tables;
    // Some directory entries were skipped: out of bounds, too deep or too many.
    bool resourcesIncomplete = false;

    // The file offset of [rva, rva + size) when it lies wholly inside one
    // section's raw data (or the headers) and inside the file.
    std::optional<std::uint64_t> rvaToOffset(std::uint32_t rva, std::uint32_t size) const;
    // The first language of resource `type`/`id` (numbered keys), or null.
    const PeResource* find(std::uint16_t type, std::uint16_t id) const;
};

enum class PeError {
    None,
    NotExecutable,   // no "MZ", or too small for a DOS header
    BadHeaderOffset, // e_lfanew points outside the file
    NoPeSignature,
    BadOptionalHeader,
    BadSectionTable,
    BadResourceTable, // the resource root directory is not inside the file
};

// Limits of the walk: a real executable stays far below them.
inline constexpr std::size_t MaxResourceEntries = 65536;
inline constexpr std::size_t MaxSections = 4096;
inline constexpr std::size_t MaxNameCharacters = 1u << 20; // all names of one tree together

// The suite's projector runtime is an ELF program followed, at the first
// multiple of EmbeddedImageAlignment after the ELF image's last byte, by a
// resource-only PE32 image (its icons, and an enhanced projector's settings
// and movie). The image's file offset, or nothing when `source` is not such
// a program.
inline constexpr std::uint64_t EmbeddedImageAlignment = 512;
// One past the last byte an ELF file's headers, segments and section table
// occupy; nothing when `source` is not a little-endian ELF file.
std::optional<std::uint64_t> ElfImageEnd(PeSource& source);
std::optional<std::uint64_t> FindEmbeddedPeImage(PeSource& source);

// Reads a PE executable, or the PE image a projector runtime carries.
std::optional<PeImage> ReadPeImage(PeSource& source, PeError* error = nullptr);
std::optional<PeImage> ReadPeImage(const std::filesystem::path& path, PeError* error = nullptr);

} // namespace pe
