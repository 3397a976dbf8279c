#pragma once
// Test fixtures for executables and projectors, written byte by byte:
// a minimal PE32/PE32+ image with one ".rsrc" section holding the given
// resources, and projector bytes (stub, movie, trailer).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

struct PeKey {
    std::uint16_t id = 0;
    std::u16string name; // non-empty: a named key
};

struct PeResourceSpec {
    PeKey type;
    PeKey name;
    std::uint16_t language = 0x409;
    Bytes data;
};

// Where the builder put things, so tests can break them on purpose.
struct PeBuilt {
    Bytes bytes;
    std::size_t peHeaderOffset = 0;
    std::size_t dataDirectoryOffset = 0; // the resource entry of the data directories
    std::size_t sectionHeaderOffset = 0;
    std::size_t resourceOffset = 0; // file offset of the root directory
    std::uint32_t resourceRva = 0;
    std::vector<std::size_t> subdirectoryEntryOffsets; // root's entries (type level)
    std::vector<std::size_t> dataEntryOffsets;         // one per resource, in input order
    std::vector<std::size_t> dataOffsets;              // file offset of each resource's bytes
};

PeBuilt BuildPe(const std::vector<PeResourceSpec>& resources, bool pe32Plus = false);

// An executable whose RT_RCDATA 140 holds `projector`.
Bytes EnhancedProjectorBytes(const Bytes& projector, bool pe32Plus = false);

// stub, movie, then (when `trailer`) the signature and the movie's length.
Bytes ProjectorBytes(const Bytes& stub, const Bytes& movie, bool trailer = true);

// A deterministic stub of `size` bytes that holds no movie signature.
Bytes StubBytes(std::size_t size);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

void PutLe16(Bytes& b, std::size_t at, std::uint16_t v);
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v);

} // namespace testsupport
