#pragma once
// Icon files (.ico) in memory, and the replacement of an executable's icon
// group with one: the projector and enhanced projector get the user's icon
// this way.

#include "Engine/PeRewriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pe {

#pragma pack(push, 1)
struct ICONDIRENTRY {
    std::uint8_t Width = 0;
    std::uint8_t Height = 0;
    std::uint8_t ColorCount = 0;
    std::uint8_t Reserved = 0;
    std::uint16_t Planes = 0;
    std::uint16_t BitCount = 0;
    std::uint32_t BytesInRes = 0;
    std::uint32_t ImageOffset = 0;
};
#pragma pack(pop)

// The new icon must have fewer images than this.
inline constexpr std::uint16_t SECOND_GROUP_ICON_INDEX = 50;
// Icon files are small; a larger one is refused before anything is read.
inline constexpr std::uint64_t MaxIconFileBytes = std::uint64_t(64) << 20;

class CIcon {
public:
    CIcon() = default;
    CIcon(const CIcon& other) { Assign(other); }
    CIcon& operator=(const CIcon& other) { return Assign(other); }
    virtual ~CIcon() { Clear(); }

    CIcon& Assign(const CIcon& other);
    void ClearHeader();
    void Clear();
    // The header and the directory; false (and an empty header) for a file
    // that is not an icon.
    bool ReadDirectory(std::span<const std::uint8_t> file);
    // A whole icon file, read from the stream's start; false leaves the icon
    // empty. Every image must lie inside the file.
    bool LoadFromStream(std::FILE* fs);
    bool LoadFromFile(const std::filesystem::path& path);
    bool LoadFromBytes(std::span<const std::uint8_t> file);

    std::uint16_t Reserved = 0;
    std::uint16_t Type = 0;
    std::uint16_t ImageCount = 0;
    std::vector<ICONDIRENTRY> ImageHeaders;
    std::vector<std::vector<std::uint8_t>> Images;
};

// An icon group's directory (RT_GROUP_ICON): 6 + 14 x count bytes.
std::vector<std::uint8_t> BuildGroupIconDir(const CIcon& icon, std::span<const std::uint16_t> ids);
// The group's directory as stored, sized to the group; nothing when the
// group is missing or shorter than its count says.
std::optional<std::vector<std::uint8_t>> LoadGroupIconDir(const RsrcInfo& update, std::uint16_t groupId);
// The image ids a group directory lists.
std::vector<std::uint16_t> GroupIconIds(std::span<const std::uint8_t> groupDir);

// Replaces icon group `groupId` with `icon` inside an open update. The old
// group's images that no other group uses are deleted; the new images take
// ids no remaining image or group uses, so a second group that shares images
// with the first (`group2Id`, checked to exist) keeps its images unchanged.
bool ReplaceIconGroup(RsrcInfo* update, const CIcon& icon, std::uint16_t groupId, std::uint16_t group2Id);

// The whole operation on a file: true when the executable was changed; on
// any failure the file is left as it was.
bool UpdateExeIcon(const std::filesystem::path& exeFilePath, const CIcon& icon, int groupId, int group2Id);

// The same on a file's bytes; nothing when it fails.
std::optional<std::vector<std::uint8_t>> UpdateExeIconInMemory(
    std::vector<std::uint8_t> exe, const CIcon& icon, int groupId, int group2Id);

// An icon file made of one group of an image read with ReadPeImage; empty
// when the group or an image of it is missing.
std::vector<std::uint8_t> IconFileFromGroup(PeSource& source, const PeImage& image, std::uint16_t groupId);

} // namespace pe
