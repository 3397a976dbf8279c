#include "Engine/PeRewriter.h"

#include "Platform/Core/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace pe {

namespace {

constexpr std::uint32_t HIGH_BIT = 0x80000000u;
constexpr std::size_t SECURITY_DIRECTORY_INDEX = 4;
constexpr std::size_t RESOURCE_DIRECTORY_INDEX = 2;

thread_local std::uint32_t t_lastError = ERROR_SUCCESS;
thread_local std::string t_lastErrorText;

std::mutex g_clockMutex;
std::function<std::uint32_t()> g_clock;

bool setError(std::uint32_t code, std::string text)
{
    t_lastError = code;
    t_lastErrorText = std::move(text);
    return false;
}

std::uint32_t now()
{
    std::lock_guard lock(g_clockMutex);
    if (g_clock)
        return g_clock();
    return static_cast<std::uint32_t>(std::time(nullptr));
}

constexpr std::uint64_t roundUp(std::uint64_t v, std::uint64_t to)
{
    return (v + to - 1) / to * to;
}
bool powerOfTwo(std::uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::uint64_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
           | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void put16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool sameKey(const PeResourceKey& a, const PeResourceKey& b)
{
    return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

// Named keys first (by code unit), then numbers ascending.
int compareKeys(const PeResourceKey& a, const PeResourceKey& b)
{
    if (a.named != b.named)
        return a.named ? -1 : 1;
    if (a.named)
        return a.name < b.name ? -1 : (b.name < a.name ? 1 : 0);
    return a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
}

void poolName(std::vector<std::u16string>& pool, const PeResourceKey& key)
{
    if (key.named && std::find(pool.begin(), pool.end(), key.name) == pool.end())
        pool.push_back(key.name);
}

struct NameGroup {
    std::vector<const Resource*> languages;
};
struct TypeGroup {
    std::vector<NameGroup> names;
};

} // namespace

// The implementation's access to RsrcInfo's members.
struct RsrcAccess {
    static RsrcHandle begin(std::vector<std::uint8_t> file, std::filesystem::path path, bool deleteExisting);
    static bool update(RsrcInfo& info, const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language,
        const void* data, std::uint32_t size);
    static std::optional<std::vector<std::uint8_t>> build(RsrcInfo& info);
    static const std::filesystem::path& path(const RsrcInfo& info) { return info.m_path; }
};

PeResourceKey IdKey(std::uint16_t id)
{
    PeResourceKey k;
    k.id = id;
    return k;
}

PeResourceKey NameKey(std::u16string name)
{
    PeResourceKey k;
    k.named = true;
    k.name = std::move(name);
    return k;
}

const Resource* RsrcInfo::find(const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language) const
{
    for (const Resource& r : m_resources)
        if (sameKey(r.type, type) && sameKey(r.name, name) && r.language == language)
            return &r;
    return nullptr;
}

const Resource* RsrcInfo::find(std::uint16_t type, std::uint16_t name) const
{
    for (const Resource& r : m_resources)
        if (!r.type.named && r.type.id == type && !r.name.named && r.name.id == name)
            return &r;
    return nullptr;
}

std::uint32_t DirectoryTablesSize(std::size_t types, std::size_t names, std::size_t languages)
{
    // Root header; per type, name and language one table entry and one
    // table header (a language's "table" is its 16-byte data entry).
    return static_cast<std::uint32_t>(roundUp(16 + 24 * (types + names + languages), 4));
}

std::uint32_t NamePoolSize(const std::vector<std::u16string>& names)
{
    std::uint64_t n = 0;
    for (const auto& s : names)
        n += 2 + 2 * s.size();
    return static_cast<std::uint32_t>(roundUp(n, 4));
}

std::uint64_t ResourceDataSize(const std::vector<Resource>& resources)
{
    std::uint64_t d = 0;
    for (const Resource& r : resources)
        d += roundUp(r.data.size(), 4);
    return d;
}

bool ResourceLess(const Resource& a, const Resource& b)
{
    if (const int c = compareKeys(a.type, b.type))
        return c < 0;
    if (const int c = compareKeys(a.name, b.name))
        return c < 0;
    return a.language < b.language;
}

RsrcHandle RsrcAccess::begin(std::vector<std::uint8_t> file, std::filesystem::path path, bool deleteExisting)
{
    auto info = std::make_unique<RsrcInfo>();
    info->m_path = std::move(path);
    info->m_file = std::move(file);

    PeMemorySource source(info->m_file);
    PeError error = PeError::None;
    auto image = ReadPeImage(source, &error);
    if (!image)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "not a Windows executable, or its headers are damaged"), nullptr;
    info->m_image = std::move(*image);
    PeImage& img = info->m_image;
    const std::uint64_t base = img.imageOffset;

    if (img.sections.size() > MaxRewriteSections)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "too many sections"), nullptr;
    if (!powerOfTwo(img.fileAlignment) || !powerOfTwo(img.sectionAlignment))
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the section or file alignment is not a power of two"), nullptr;

    // The ".rsrc" section, compared without regard to case.
    bool found = false;
    for (std::size_t i = 0; i < img.sections.size(); ++i) {
        std::string name = img.sections[i].name;
        std::transform(
            name.begin(), name.end(), name.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (name == ".rsrc") {
            info->m_section = i;
            found = true;
            break;
        }
    }
    if (!found)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the executable has no resource section"), nullptr;
    const PeSection& rs = img.sections[info->m_section];
    if (rs.rawSize == 0)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section is empty"), nullptr;
    // The new tree is written over the section's raw data: bytes it shares
    // with the headers or with another section would be overwritten.
    const std::uint64_t headersEnd = img.sectionTableOffset + std::uint64_t(40) * img.sections.size();
    if (base + rs.rawOffset < headersEnd)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section overlaps the headers"), nullptr;
    for (const PeSection& s : img.sections)
        if (&s != &rs && s.rawSize && s.rawOffset < std::uint64_t(rs.rawOffset) + rs.rawSize
            && rs.rawOffset < std::uint64_t(s.rawOffset) + s.rawSize)
            return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section overlaps another section"), nullptr;

    // Where the image ends: its last section's raw data, or (a plain
    // executable) the file's end, so bytes after the sections count as overlay.
    std::uint64_t lastRawEnd = 0;
    for (const PeSection& s : img.sections) {
        const std::uint64_t end = base + s.rawOffset + s.rawSize;
        if (s.rawSize && end > info->m_file.size())
            return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "a section's data lie outside the file"), nullptr;
        if (s.rawSize)
            lastRawEnd = std::max(lastRawEnd, end);
    }
    info->m_imageEnd = base == 0 ? info->m_file.size() : lastRawEnd;

    if (img.resourceDirectoryEntryOffset == 0 || img.resourceRva != rs.virtualAddress)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource table does not begin the resource section"),
               nullptr;
    if (img.resourceSection != static_cast<int>(info->m_section) || img.resourcesIncomplete)
        return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section is damaged"), nullptr;

    if (deleteExisting)
        return info;

    info->m_tables = img.tables;
    for (const PeTableHead& t : info->m_tables) {
        poolName(info->m_pool, t.type);
        poolName(info->m_pool, t.name);
    }
    std::uint64_t total = 0;
    for (const PeResource& r : img.resources) {
        if (r.language.named)
            return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section is damaged: a named language"),
                   nullptr;
        // The data must lie inside the resource section itself.
        if (r.dataRva < rs.virtualAddress || std::uint64_t(r.dataRva - rs.virtualAddress) + r.size > rs.rawSize
            || !r.fileOffset)
            return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section is damaged: data outside the section"),
                   nullptr;
        total += r.size;
        if (total > rs.rawSize || total > MaxResourceBytes)
            return setError(ERROR_RESOURCE_DATA_NOT_FOUND, "the resource section is damaged: data overlap"), nullptr;
        Resource res;
        res.type = r.type;
        res.name = r.name;
        res.language = r.language.id;
        res.codePage = r.codePage;
        const std::uint64_t reservedAt = r.entryOffset + 12;
        res.reserved = reservedAt + 4 <= info->m_file.size() ? get32(info->m_file, reservedAt) : 0;
        res.data.assign(info->m_file.begin() + static_cast<std::ptrdiff_t>(*r.fileOffset),
            info->m_file.begin() + static_cast<std::ptrdiff_t>(*r.fileOffset + r.size));
        poolName(info->m_pool, res.type);
        poolName(info->m_pool, res.name);
        info->m_resources.push_back(std::move(res));
    }
    return info;
}

bool RsrcAccess::update(RsrcInfo& info, const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language,
    const void* data, std::uint32_t size)
{
    auto it = std::find_if(info.m_resources.begin(), info.m_resources.end(),
        [&](const Resource& r) { return sameKey(r.type, type) && sameKey(r.name, name) && r.language == language; });
    if (!data) {
        if (it != info.m_resources.end())
            info.m_resources.erase(it);
        return true;
    }
    std::uint64_t total = size;
    for (const Resource& r : info.m_resources)
        if (&r != (it == info.m_resources.end() ? nullptr : &*it))
            total += r.data.size();
    if (total > MaxResourceBytes)
        return setError(ERROR_NOT_SUPPORTED, "the resources would grow too large");
    poolName(info.m_pool, type);
    poolName(info.m_pool, name);
    Resource res;
    res.type = type;
    res.name = name;
    res.language = language;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    res.data.assign(bytes, bytes + size);
    if (it != info.m_resources.end())
        *it = std::move(res);
    else
        info.m_resources.push_back(std::move(res));
    return true;
}

std::optional<std::vector<std::uint8_t>> RsrcAccess::build(RsrcInfo& info)
{
    PeImage& img = info.m_image;
    const PeSection& rs = img.sections[info.m_section];
    const std::uint64_t base = img.imageOffset;

    std::vector<Resource> sorted = std::move(info.m_resources);
    std::stable_sort(sorted.begin(), sorted.end(), ResourceLess);

    // Names no resource uses any more are dropped; the rest keep their order.
    std::vector<std::u16string> pool;
    for (const auto& s : info.m_pool) {
        const bool used = std::any_of(sorted.begin(), sorted.end(), [&](const Resource& r) {
            return (r.type.named && r.type.name == s) || (r.name.named && r.name.name == s);
        });
        if (used)
            pool.push_back(s);
    }

    std::vector<TypeGroup> types;
    std::size_t nameCount = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Resource& r = sorted[i];
        if (i == 0 || !sameKey(r.type, sorted[i - 1].type))
            types.emplace_back();
        if (i == 0 || !sameKey(r.type, sorted[i - 1].type) || !sameKey(r.name, sorted[i - 1].name)) {
            types.back().names.emplace_back();
            ++nameCount;
        }
        types.back().names.back().languages.push_back(&r);
    }

    const std::uint64_t T = DirectoryTablesSize(types.size(), nameCount, sorted.size());
    const std::uint64_t N = NamePoolSize(pool);
    const std::uint64_t D = ResourceDataSize(sorted);
    const std::uint64_t total = T + N + D;
    const std::uint64_t newRaw = roundUp(total, img.fileAlignment);
    if (newRaw > MaxResourceBytes + (std::uint64_t(1) << 24))
        return setError(ERROR_NOT_SUPPORTED, "the resource section would grow too large"), std::nullopt;

    // The headers: a section that grows must be the last one, in memory and
    // in the file, with nothing stored after it.
    std::uint32_t sizeOfImage = static_cast<std::uint32_t>(roundUp(img.sizeOfImage, img.sectionAlignment));
    const bool grows = total >= rs.rawSize;
    for (const PeSection& s : img.sections) {
        if (&s == &rs)
            continue;
        const bool after = s.virtualAddress > rs.virtualAddress || s.rawOffset > rs.rawOffset;
        if (after && (grows || s.virtualAddress < rs.virtualAddress + roundUp(total, img.sectionAlignment)))
            return setError(ERROR_RSRC_NOT_LAST, "the resource section must grow but is not the last section"),
                   std::nullopt;
    }
    if (grows) {
        if (img.pe32Plus)
            return setError(ERROR_NOT_SUPPORTED, "a 64-bit executable's resource section cannot grow"), std::nullopt;
        if (base + rs.rawOffset + rs.rawSize < info.m_imageEnd)
            return setError(ERROR_RSRC_NOT_LAST, "data follow the resource section in the file"), std::nullopt;
        if (img.numberOfRvaAndSizes > SECURITY_DIRECTORY_INDEX) {
            const std::uint64_t security =
                img.resourceDirectoryEntryOffset + (SECURITY_DIRECTORY_INDEX - RESOURCE_DIRECTORY_INDEX) * 8;
            if (security + 8 <= info.m_file.size() && get32(info.m_file, security + 4) != 0)
                return setError(ERROR_RSRC_NOT_LAST, "the executable is signed; its resources cannot grow"),
                       std::nullopt;
        }
        const std::uint64_t end = roundUp(std::uint64_t(rs.virtualAddress) + total, img.sectionAlignment);
        if (end > 0xFFFFFFFFu)
            return setError(ERROR_NOT_SUPPORTED, "the image would grow too large"), std::nullopt;
        sizeOfImage = static_cast<std::uint32_t>(std::max<std::uint64_t>(end, sizeOfImage));
    }

    // The new section.
    std::vector<std::uint8_t> section(newRaw, 0);
    std::vector<std::uint32_t> nameOffsets(pool.size());
    {
        std::uint64_t at = T;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            nameOffsets[i] = static_cast<std::uint32_t>(at);
            put16(section, at, static_cast<std::uint16_t>(pool[i].size()));
            at += 2;
            for (char16_t c : pool[i]) {
                put16(section, at, static_cast<std::uint16_t>(c));
                at += 2;
            }
        }
    }
    auto keyField = [&](const PeResourceKey& k) -> std::uint32_t {
        if (!k.named)
            return k.id;
        const auto pos = static_cast<std::size_t>(std::find(pool.begin(), pool.end(), k.name) - pool.begin());
        return HIGH_BIT | nameOffsets[pos];
    };
    auto headFor = [&](int level, const PeResourceKey* type, const PeResourceKey* name, std::uint64_t at,
                       std::size_t named, std::size_t ids) {
        const PeTableHead* head = nullptr;
        for (const PeTableHead& t : info.m_tables) {
            if (t.level != level)
                continue;
            if (level >= 1 && !sameKey(t.type, *type))
                continue;
            if (level >= 2 && !sameKey(t.name, *name))
                continue;
            head = &t;
            break;
        }
        put32(section, at, head ? head->characteristics : 0);
        put32(section, at + 4, head ? head->timeDateStamp : now());
        put16(section, at + 8, head ? head->majorVersion : 0);
        put16(section, at + 10, head ? head->minorVersion : 0);
        put16(section, at + 12, static_cast<std::uint16_t>(named));
        put16(section, at + 14, static_cast<std::uint16_t>(ids));
    };
    auto countNamed = [](auto begin, auto end, auto keyOf) {
        return static_cast<std::size_t>(std::count_if(begin, end, [&](const auto& g) { return keyOf(g).named; }));
    };

    const std::uint64_t dataBase = T + N;
    std::uint64_t dataAt = 0;
    const auto typeKey = [](const TypeGroup& g) -> const PeResourceKey& {
        return g.names.front().languages.front()->type;
    };
    const auto nameKey = [](const NameGroup& g) -> const PeResourceKey& { return g.languages.front()->name; };
    const std::size_t namedTypes = countNamed(types.begin(), types.end(), typeKey);
    headFor(0, nullptr, nullptr, 0, namedTypes, types.size() - namedTypes);
    std::uint64_t next = 16 + 8 * types.size();
    for (std::size_t ti = 0; ti < types.size(); ++ti) {
        const TypeGroup& tg = types[ti];
        const PeResourceKey& tk = typeKey(tg);
        const std::uint64_t typeTable = next;
        put32(section, 16 + 8 * ti, keyField(tk));
        put32(section, 16 + 8 * ti + 4, HIGH_BIT | static_cast<std::uint32_t>(typeTable));
        const std::size_t namedNames = countNamed(tg.names.begin(), tg.names.end(), nameKey);
        headFor(1, &tk, nullptr, typeTable, namedNames, tg.names.size() - namedNames);
        next += 16 + 8 * tg.names.size();
        for (std::size_t ni = 0; ni < tg.names.size(); ++ni) {
            const NameGroup& ng = tg.names[ni];
            const PeResourceKey& nk = nameKey(ng);
            const std::uint64_t nameTable = next;
            put32(section, typeTable + 16 + 8 * ni, keyField(nk));
            put32(section, typeTable + 16 + 8 * ni + 4, HIGH_BIT | static_cast<std::uint32_t>(nameTable));
            headFor(2, &tk, &nk, nameTable, 0, ng.languages.size());
            next += 16 + 8 * ng.languages.size();
            for (std::size_t li = 0; li < ng.languages.size(); ++li) {
                const Resource& r = *ng.languages[li];
                const std::uint64_t entry = next;
                next += 16;
                put32(section, nameTable + 16 + 8 * li, r.language);
                put32(section, nameTable + 16 + 8 * li + 4, static_cast<std::uint32_t>(entry));
                put32(section, entry, static_cast<std::uint32_t>(rs.virtualAddress + dataBase + dataAt));
                put32(section, entry + 4, static_cast<std::uint32_t>(r.data.size()));
                put32(section, entry + 8, r.codePage);
                put32(section, entry + 12, r.reserved);
                if (!r.data.empty())
                    std::memcpy(section.data() + dataBase + dataAt, r.data.data(), r.data.size());
                dataAt += roundUp(r.data.size(), 4);
            }
        }
    }

    // The new image: the old one with the section written over its place
    // (a smaller section leaves the old bytes after it), then whatever
    // followed the image.
    const std::uint64_t sectionAt = base + rs.rawOffset;
    const std::uint64_t newImageEnd = std::max<std::uint64_t>(info.m_imageEnd, sectionAt + newRaw);
    std::vector<std::uint8_t> out;
    out.reserve(newImageEnd + (info.m_file.size() - info.m_imageEnd));
    out.assign(info.m_file.begin(), info.m_file.begin() + static_cast<std::ptrdiff_t>(info.m_imageEnd));
    out.resize(newImageEnd, 0);
    std::memcpy(out.data() + sectionAt, section.data(), section.size());
    out.insert(out.end(), info.m_file.begin() + static_cast<std::ptrdiff_t>(info.m_imageEnd), info.m_file.end());

    put32(out, rs.headerOffset + 8, static_cast<std::uint32_t>(total));
    put32(out, rs.headerOffset + 16, static_cast<std::uint32_t>(newRaw));
    put32(out, img.resourceDirectoryEntryOffset + 4, static_cast<std::uint32_t>(total));
    put32(out, img.optionalHeaderOffset + 56, sizeOfImage);
    t_lastError = ERROR_SUCCESS;
    t_lastErrorText.clear();
    return out;
}

RsrcHandle RsrcBeginUpdateResource(const std::filesystem::path& path, bool deleteExisting)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return setError(ERROR_OPEN_FAILED, "the file cannot be opened"), nullptr;
    struct stat st {};
    std::vector<std::uint8_t> bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= MaxRewriteFileBytes
              && ::access(path.c_str(), W_OK) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
            if (n > 0)
                got += static_cast<std::size_t>(n);
            else
                ok = false;
        }
    }
    ::close(fd);
    if (!ok)
        return setError(ERROR_OPEN_FAILED, "the file cannot be read and written"), nullptr;
    return RsrcAccess::begin(std::move(bytes), path, deleteExisting);
}

RsrcHandle RsrcBeginUpdateResourceInMemory(std::vector<std::uint8_t> file, bool deleteExisting)
{
    if (file.size() > MaxRewriteFileBytes)
        return setError(ERROR_OPEN_FAILED, "the file is too large"), nullptr;
    return RsrcAccess::begin(std::move(file), {}, deleteExisting);
}

bool RsrcUpdateResourceW(RsrcInfo* update, const PeResourceKey& type, const PeResourceKey& name, std::uint16_t language,
    const void* data, std::uint32_t size)
{
    if (!update)
        return setError(ERROR_INVALID_HANDLE, "no update is open");
    return RsrcAccess::update(*update, type, name, language, data, size);
}

bool RsrcUpdateResourceA(RsrcInfo* update, const AnsiKey& type, const AnsiKey& name, std::uint16_t language,
    const void* data, std::uint32_t size)
{
    auto wide = [](const AnsiKey& k) {
        if (!k.named)
            return IdKey(k.id);
        std::u16string s;
        for (unsigned char c : k.text)
            s.push_back(static_cast<char16_t>(c));
        return NameKey(std::move(s));
    };
    return RsrcUpdateResourceW(update, wide(type), wide(name), language, data, size);
}

std::optional<std::vector<std::uint8_t>> RsrcEndUpdateResourceInMemory(RsrcHandle update)
{
    if (!update)
        return setError(ERROR_INVALID_HANDLE, "no update is open"), std::nullopt;
    return RsrcAccess::build(*update);
}

bool RsrcEndUpdateResource(RsrcHandle update, bool discard)
{
    if (!update)
        return setError(ERROR_INVALID_HANDLE, "no update is open");
    if (discard)
        return true;
    const std::filesystem::path path = RsrcAccess::path(*update);
    const auto bytes = RsrcAccess::build(*update);
    if (!bytes)
        return false;
    if (path.empty())
        return true;
    platform::AtomicFile out(path);
    if (!out.open() || !out.write(bytes->data(), bytes->size()) || !out.commit())
        return setError(ERROR_WRITE_FAULT, out.error().empty() ? "the file cannot be written" : out.error());
    return true;
}

std::uint32_t RsrcGetLastError()
{
    return t_lastError;
}
std::string RsrcGetLastErrorText()
{
    return t_lastErrorText;
}

void SetResourceClock(std::function<std::uint32_t()> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

} // namespace pe
