#pragma once
// Replaces the resources of a PE32 executable: open an update on a file, add,
// replace or delete resources one by one, then commit or discard.
//
// The file is untrusted input: every table, entry, name and data range is
// checked before use (through the engine's PE reader), counts and total bytes
// are capped, and a damaged file is refused with an error and a text that
// says why. Nothing reaches the file before the commit, which lays out a new
// resource section, patches the headers for its new size and writes the whole
// file through the replace helper, so a failure leaves the file as it was.
//
// The suite's projector runtime carries its resources as a PE32 image after
// its ELF program (FindEmbeddedPeImage); an update on such a file works on
// that image, and whatever follows the image moves with its end.

#include "Engine/PeResources.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

// Error codes, kept in the values callers compare against.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_OPEN_FAILED = 110;
inline constexpr std::uint32_t ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr std::uint32_t ERROR_RSRC_NOT_LAST = 0x20000001;

inline constexpr std::uint16_t LANGUAGE_EN_US = 1033;

// Caps on what an update holds: far above any executable the suite handles.
inline constexpr std::uint64_t MaxRewriteFileBytes = std::uint64_t(1) << 30;
inline constexpr std::uint64_t MaxResourceBytes = std::uint64_t(1) << 30;
inline constexpr std::size_t MaxRewriteSections = 96;

struct Resource {
    PeResourceKey name;
    PeResourceKey type;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t reserved = 0;
};

// An open update. Obtained from RsrcBeginUpdateResource and ended by
// RsrcEndUpdateResource; reading it in between is allowed.
class RsrcInfo {
public:
    const std::vector<Resource>& resources() const { return m_resources; }
    const Resource* find(const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language) const;
    // The first language of a numbered type and name.
    const Resource* find(std::uint16_t type, std::uint16_t name) const;

private:
    friend struct RsrcAccess;
    std::filesystem::path m_path;     // empty for an update in memory
    std::vector<std::uint8_t> m_file; // the whole file
    PeImage m_image;
    std::size_t m_section = 0;    // index of ".rsrc" in m_image.sections
    std::uint64_t m_imageEnd = 0; // file offset one past the image's last section
    std::vector<Resource> m_resources;
    std::vector<PeTableHead> m_tables;
    std::vector<std::u16string> m_pool; // every string key, once, in the order first met
};

using RsrcHandle = std::unique_ptr<RsrcInfo>;

// A key given as an 8-bit string (Latin-1) or as a number.
struct AnsiKey {
    AnsiKey(std::uint16_t number) : id(number) {}               // NOLINT: a number is a key
    AnsiKey(std::string_view name) : named(true), text(name) {} // NOLINT
    bool named = false;
    std::uint16_t id = 0;
    std::string text;
};

PeResourceKey IdKey(std::uint16_t id);
PeResourceKey NameKey(std::u16string name);

// Null on failure; RsrcGetLastError tells why.
RsrcHandle RsrcBeginUpdateResource(const std::filesystem::path& path, bool deleteExisting);
RsrcHandle RsrcBeginUpdateResourceInMemory(std::vector<std::uint8_t> file, bool deleteExisting);

// With data: adds the resource or replaces the one with the same type, name
// and language (keeping its place, code page 0). Without data (null): deletes
// it; deleting one that does not exist changes nothing and still succeeds.
bool RsrcUpdateResourceW(RsrcInfo* update, const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language,
    const void* data, std::uint32_t size);
bool RsrcUpdateResourceA(RsrcInfo* update, const AnsiKey& type, const AnsiKey& name, std::uint16_t language,
    const void* data, std::uint32_t size);

// Commits (or with `discard` drops) the update; the handle is gone afterwards.
bool RsrcEndUpdateResource(RsrcHandle update, bool discard);
// The commit of an update begun in memory: the new file's bytes.
std::optional<std::vector<std::uint8_t>> RsrcEndUpdateResourceInMemory(RsrcHandle update);

std::uint32_t RsrcGetLastError();
std::string RsrcGetLastErrorText();

// The time stamp new directory tables get; null restores the clock.
void SetResourceClock(std::function<std::uint32_t()> clock);

// Layout of a resource section: directory area, name area, data area.
std::uint32_t DirectoryTablesSize(std::size_t types, std::size_t names, std::size_t languages);
std::uint32_t NamePoolSize(const std::vector<std::u16string>& names);
std::uint64_t ResourceDataSize(const std::vector<Resource>& resources);
// Types before names before languages; named keys before numbered ones,
// names by UTF-16 code unit (case counts), numbers ascending.
bool ResourceLess(const Resource& a, const Resource& b);

} // namespace pe
