/*
 * Loads .ico files into CIcon, swaps an icon group in an executable's resources for a loaded icon,
 * and rebuilds an .ico file from a group stored in an executable. Loading goes from path to stream
 * to bytes, where the directory is parsed and checked before images are copied. UpdateExeIcon and
 * UpdateExeIconInMemory each open an update, let ReplaceIconGroup edit it and write it out only if
 * that succeeds. File and group directories nearly match, so converting one to the other means
 * copying the common fields and exchanging image offsets for RT_ICON ids.
 */
#include "Engine/Icon.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace pe {

namespace {

constexpr std::size_t ICONDIR_SIZE = 6;
constexpr std::size_t ICONDIRENTRY_SIZE = 16;
// Both kinds of entry share their first 12 bytes. A file entry then has a 4-byte image offset (16
// in total), a group entry a 2-byte icon id (14 in total).
constexpr std::size_t GROUP_ENTRY_SIZE = 14;

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void add16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void add32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool isPng(std::span<const std::uint8_t> image)
{
    static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is tested first so that memcmp never reads past a shorter image.
    return image.size() >= sizeof sig && std::memcmp(image.data(), sig, sizeof sig) == 0;
}

} // namespace

CIcon& CIcon::Assign(const CIcon& other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    Reserved = other.Reserved;
    Type = other.Type;
    ImageCount = other.ImageCount;
    ImageHeaders = other.ImageHeaders;
    Images = other.Images;
    return *this;
}

void CIcon::ClearHeader()
{
    Reserved = Type = ImageCount = 0;
    ImageHeaders.clear();
}

void CIcon::Clear()
{
    Images.clear();
    ClearHeader();
}

bool CIcon::ReadDirectory(std::span<const std::uint8_t> file)
{
    ClearHeader();
    if (file.size() < ICONDIR_SIZE)
        return false;
    const std::uint16_t reserved = le16(file.data());
    const std::uint16_t type = le16(file.data() + 2);
    const std::uint16_t count = le16(file.data() + 4);
    // The whole directory must be present before any entry is read: two images need 6 + 2 * 16 =
    // 38 bytes.
    if (reserved != 0 || type != 1 || count == 0 || file.size() < ICONDIR_SIZE + ICONDIRENTRY_SIZE * count)
        return false;
    // Entries are collected locally and moved into the members only once all have passed, so a
    // rejected directory leaves the header cleared rather than half filled.
    std::vector<ICONDIRENTRY> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = file.data() + ICONDIR_SIZE + i * ICONDIRENTRY_SIZE;
        ICONDIRENTRY& d = entries[i];
        d.Width = e[0];
        d.Height = e[1];
        d.ColorCount = e[2];
        d.Reserved = e[3];
        d.Planes = le16(e + 4);
        d.BitCount = le16(e + 6);
        d.BytesInRes = le32(e + 8);
        d.ImageOffset = le32(e + 12);
        if (d.BytesInRes == 0)
            return false;
    }
    Reserved = reserved;
    Type = type;
    ImageCount = count;
    ImageHeaders = std::move(entries);
    return true;
}

bool CIcon::LoadFromBytes(std::span<const std::uint8_t> file)
{
    Clear();
    if (!ReadDirectory(file))
        return false;
    // Every image is checked against the file before anything is copied.
    for (const ICONDIRENTRY& d : ImageHeaders) {
        // The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to
        // 0x10 and pass.
        if (std::uint64_t(d.ImageOffset) + d.BytesInRes > file.size()) {
            Clear();
            return false;
        }
    }
    Images.reserve(ImageCount);
    for (ICONDIRENTRY& d : ImageHeaders) {
        const auto image = file.subspan(d.ImageOffset, d.BytesInRes);
        Images.emplace_back(image.begin(), image.end());
        // A bitmap image's own header tells its planes and bit count; a PNG
        // image has no such header and keeps the directory's values.
        if (!isPng(image)) {
            // The fields read below end 16 bytes after the image's start, which the earlier check
            // does not cover when the image is shorter than that.
            if (std::uint64_t(d.ImageOffset) + 16 > file.size()) {
                Clear();
                return false;
            }
            d.Planes = le16(file.data() + d.ImageOffset + 12);
            d.BitCount = le16(file.data() + d.ImageOffset + 14);
        }
    }
    return true;
}

// Reads the whole stream from its start, whatever its position was, and leaves closing it to the
// caller. An empty stream skips the read and is then refused by LoadFromBytes as too short for a
// directory.
bool CIcon::LoadFromStream(std::FILE* fs)
{
    Clear();
    if (!fs || std::fseek(fs, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(fs);
    // The size limit is applied before the buffer is allocated.
    if (size < 0 || std::uint64_t(size) > MaxIconFileBytes || std::fseek(fs, 0, SEEK_SET) != 0)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), fs) != bytes.size())
        return false;
    return LoadFromBytes(bytes);
}

bool CIcon::LoadFromFile(const std::filesystem::path& path)
{
    // Clearing before the open means that a file that cannot be opened also leaves the icon empty.
    Clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = LoadFromStream(f);
    std::fclose(f);
    return ok;
}

// The count field is ImageCount however many entries the loop adds, so a consistent directory
// needs at least that many headers and ids. ReplaceIconGroup ensures both before calling.
std::vector<std::uint8_t> BuildGroupIconDir(const CIcon& icon, std::span<const std::uint16_t> ids)
{
    std::vector<std::uint8_t> dir;
    dir.reserve(ICONDIR_SIZE + GROUP_ENTRY_SIZE * icon.ImageCount);
    add16(dir, icon.Reserved);
    add16(dir, icon.Type);
    add16(dir, icon.ImageCount);
    for (std::size_t i = 0; i < icon.ImageCount && i < icon.ImageHeaders.size() && i < ids.size(); ++i) {
        const ICONDIRENTRY& d = icon.ImageHeaders[i];
        dir.push_back(d.Width);
        dir.push_back(d.Height);
        dir.push_back(d.ColorCount);
        dir.push_back(d.Reserved);
        add16(dir, d.Planes);
        add16(dir, d.BitCount);
        add32(dir, d.BytesInRes);
        add16(dir, ids[i]);
    }
    return dir;
}

std::optional<std::vector<std::uint8_t>> LoadGroupIconDir(const RsrcInfo& update, std::uint16_t groupId)
{
    const Resource* group = update.find(IdKey(RT_GROUP_ICON), IdKey(groupId), LANGUAGE_EN_US);
    if (!group || group->data.size() < ICONDIR_SIZE)
        return std::nullopt;
    // The size follows from the directory's own count, and bytes beyond it are dropped: with three
    // entries, 6 + 3 * 14 = 48 bytes are returned even if the resource holds 50.
    const std::size_t size = ICONDIR_SIZE + GROUP_ENTRY_SIZE * le16(group->data.data() + 4);
    if (group->data.size() < size)
        return std::nullopt;
    return std::vector<std::uint8_t>(group->data.begin(), group->data.begin() + static_cast<std::ptrdiff_t>(size));
}

std::vector<std::uint16_t> GroupIconIds(std::span<const std::uint8_t> dir)
{
    std::vector<std::uint16_t> ids;
    if (dir.size() < ICONDIR_SIZE)
        return ids;
    const std::size_t count = le16(dir.data() + 4);
    // Stops at the first entry that is not wholly present, so the result can be shorter than the
    // count. A 30-byte directory claiming two entries yields one id, since the second would end at
    // 34.
    for (std::size_t i = 0; i < count && ICONDIR_SIZE + (i + 1) * GROUP_ENTRY_SIZE <= dir.size(); ++i)
        ids.push_back(le16(dir.data() + ICONDIR_SIZE + i * GROUP_ENTRY_SIZE + 12));
    return ids;
}

// Everything that can be checked up front is checked before the first deletion. A later failure
// leaves the update partly edited, so the caller must discard it, as both callers here do. A
// group2Id of 0 means no second group; otherwise that group must exist, but it is not rewritten.
bool ReplaceIconGroup(RsrcInfo* update, const CIcon& icon, std::uint16_t groupId, std::uint16_t group2Id)
{
    if (!update || icon.ImageCount == 0 || icon.ImageCount >= SECOND_GROUP_ICON_INDEX
        || icon.Images.size() != icon.ImageCount || icon.ImageHeaders.size() != icon.ImageCount)
        return false;
    // This is a copy of the directory, so its ids can still be read after the group itself is
    // deleted below.
    const auto oldDir = LoadGroupIconDir(*update, groupId);
    if (!oldDir)
        return false;
    if (group2Id > 0 && !LoadGroupIconDir(*update, group2Id))
        return false;

    // Images other groups list stay; so do their ids.
    std::set<std::uint16_t> keep;
    for (const Resource& r : update->resources()) {
        if (r.type.named || r.type.id != RT_GROUP_ICON || (!r.name.named && r.name.id == groupId))
            continue;
        for (std::uint16_t id : GroupIconIds(r.data))
            keep.insert(id);
    }
    bool ok = RsrcUpdateResourceW(update, IdKey(RT_GROUP_ICON), IdKey(groupId), LANGUAGE_EN_US, nullptr, 0);
    // The update call stands before "&& ok" so that one failure does not skip the remaining
    // deletions. If the old group lists 1, 2 and 3 and another group lists 3, only 1 and 2 are
    // deleted.
    for (std::uint16_t id : GroupIconIds(*oldDir))
        if (!keep.count(id))
            ok = RsrcUpdateResourceW(update, IdKey(RT_ICON), IdKey(id), LANGUAGE_EN_US, nullptr, 0) && ok;

    // The new images take the lowest ids nothing else holds.
    std::set<std::uint16_t> taken = keep;
    // Icons still present count as taken even if no group lists them, as do those stored under
    // other languages.
    for (const Resource& r : update->resources())
        if (!r.type.named && r.type.id == RT_ICON && !r.name.named)
            taken.insert(r.name.id);
    std::vector<std::uint16_t> ids;
    // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop; 16 bits would wrap
    // to 0. With only id 3 taken, three images get 1, 2 and 4.
    for (std::uint32_t id = 1; ids.size() < icon.ImageCount && id <= 0xFFFF; ++id)
        if (!taken.count(static_cast<std::uint16_t>(id)))
            ids.push_back(static_cast<std::uint16_t>(id));
    if (ids.size() < icon.ImageCount)
        return false;

    const std::vector<std::uint8_t> dir = BuildGroupIconDir(icon, ids);
    ok = RsrcUpdateResourceW(update, IdKey(RT_GROUP_ICON), IdKey(groupId), LANGUAGE_EN_US, dir.data(),
             static_cast<std::uint32_t>(dir.size()))
         && ok;
    for (std::size_t i = 0; i < icon.ImageCount; ++i)
        ok = RsrcUpdateResourceW(update, IdKey(RT_ICON), IdKey(ids[i]), LANGUAGE_EN_US, icon.Images[i].data(),
                 static_cast<std::uint32_t>(icon.Images[i].size()))
             && ok;
    return ok;
}

bool UpdateExeIcon(const std::filesystem::path& exeFilePath, const CIcon& icon, int groupId, int group2Id)
{
    // The ids are range-checked as int before being narrowed to 16 bits, where 65537 would turn
    // into 1.
    if (exeFilePath.empty() || groupId <= 0 || groupId > 0xFFFF || group2Id < 0 || group2Id > 0xFFFF
        || icon.ImageCount >= SECOND_GROUP_ICON_INDEX)
        return false;
    RsrcHandle update = RsrcBeginUpdateResource(exeFilePath, false);
    if (!update)
        return false;
    if (!ReplaceIconGroup(
            update.get(), icon, static_cast<std::uint16_t>(groupId), static_cast<std::uint16_t>(group2Id))) {
        // Passing true discards the edits, so a partly replaced group is not written to the
        // executable.
        RsrcEndUpdateResource(std::move(update), true);
        return false;
    }
    return RsrcEndUpdateResource(std::move(update), false);
}

std::optional<std::vector<std::uint8_t>> UpdateExeIconInMemory(
    std::vector<std::uint8_t> exe, const CIcon& icon, int groupId, int group2Id)
{
    if (groupId <= 0 || groupId > 0xFFFF || group2Id < 0 || group2Id > 0xFFFF)
        return std::nullopt;
    RsrcHandle update = RsrcBeginUpdateResourceInMemory(std::move(exe), false);
    if (!update
        || !ReplaceIconGroup(
            update.get(), icon, static_cast<std::uint16_t>(groupId), static_cast<std::uint16_t>(group2Id)))
        return std::nullopt;
    return RsrcEndUpdateResourceInMemory(std::move(update));
}

std::vector<std::uint8_t> IconFileFromGroup(PeSource& source, const PeImage& image, std::uint16_t groupId)
{
    const PeResource* group = image.find(RT_GROUP_ICON, groupId);
    if (!group || !group->fileOffset || group->size < ICONDIR_SIZE || group->size > 0x10000)
        return {};
    std::vector<std::uint8_t> dir(group->size);
    if (!source.read(*group->fileOffset, dir.data(), dir.size()))
        return {};
    const std::vector<std::uint16_t> ids = GroupIconIds(dir);
    // Fewer ids than the directory's count means it is cut short, and no file is built from part
    // of a group.
    if (ids.empty() || ids.size() != le16(dir.data() + 4))
        return {};
    std::vector<std::vector<std::uint8_t>> images;
    for (std::uint16_t id : ids) {
        const PeResource* r = image.find(RT_ICON, id);
        if (!r || !r->fileOffset || r->size > MaxIconFileBytes)
            return {};
        images.emplace_back(r->size);
        if (!source.read(*r->fileOffset, images.back().data(), r->size))
            return {};
    }
    std::vector<std::uint8_t> file;
    add16(file, 0);
    add16(file, 1);
    add16(file, static_cast<std::uint16_t>(ids.size()));
    // Image data starts right after the directory. With two images of 100 and 200 bytes, the
    // offsets are 6 + 2 * 16 = 38 and 138.
    std::uint32_t offset = static_cast<std::uint32_t>(ICONDIR_SIZE + ICONDIRENTRY_SIZE * ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint8_t* e = dir.data() + ICONDIR_SIZE + i * GROUP_ENTRY_SIZE;
        file.insert(file.end(), e, e + 8); // width .. bit count
        // The size comes from the image actually read, not from the group entry, so that it agrees
        // with the offsets.
        add32(file, static_cast<std::uint32_t>(images[i].size()));
        add32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // The images must follow in entry order, because the offsets above were added up in that
    // order.
    for (const auto& img : images)
        file.insert(file.end(), img.begin(), img.end());
    return file;
}

} // namespace pe
