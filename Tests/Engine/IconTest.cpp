// Icon files and the replacement of an executable's icon group: damaged icon
// files, planes and bit counts, and groups that share images.

#include "Engine/Icon.h"
#include "Tests/Engine/IconFixtures.h"
#include "Tests/Engine/MovieFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pe;
using namespace iconfixtures;
using fixtures::TempFolder;

namespace {

// Returns the first match by numeric type and id. An unreadable file and an absent resource both
// give an empty vector, so a test that expects absence checks for empty, and comparing two absent
// resources would succeed.
std::vector<std::uint8_t> ResourceData(const testsupport::Bytes& file, std::uint16_t type, std::uint16_t id)
{
    PeMemorySource src(file);
    const auto image = ReadPeImage(src);
    if (!image)
        return {};
    for (const PeResource& r : image->resources) {
        if (r.type.id == type && r.name.id == id && !r.name.named) {
            EXPECT_EQ(r.language.id, 1033);
            std::vector<std::uint8_t> data(r.size);
            src.read(*r.fileOffset, data.data(), data.size());
            return data;
        }
    }
    return {};
}

std::size_t CountType(const testsupport::Bytes& file, std::uint16_t type)
{
    PeMemorySource src(file);
    const auto image = ReadPeImage(src);
    std::size_t n = 0;
    for (const PeResource& r : image->resources)
        n += !r.type.named && r.type.id == type;
    return n;
}

} // namespace

TEST(IconFile, DamagedFilesLoadAsFalseAndLeaveTheIconEmpty)
{
    const Bytes good = StandardIcon(2);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The file has a 6-byte header and 16-byte entries, with an image's size at entry offset 8 and
    // its position at 12; 6 + 16 + 8 is thus the second entry's size. Damage there comes after a
    // sound first entry, so the loader must also drop what it has already read. In the 4 GiB case
    // the image starts at 38, and 38 + 0xFFFFFFFF wraps to 37 in 32 bits, which would look like a
    // position inside the file.
    const Case cases[] = {
        {"reserved 1", [](Bytes& b) { b[0] = 1; }},
        {"type 2", [](Bytes& b) { b[2] = 2; }},
        {"count 0", [](Bytes& b) { b[4] = 0; }},
        {"bytes in resource 0", [](Bytes& b) { PutLe32(b, 6 + 16 + 8, 0); }},
        {"last image cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"offset past the end", [](Bytes& b) { PutLe32(b, 6 + 12, 0x7FFFFFF0); }},
        {"4 GiB image", [](Bytes& b) { PutLe32(b, 6 + 8, 0xFFFFFFFF); }},
        {"directory cut short", [](Bytes& b) { b.resize(20); }},
        {"bitmap header cut short",
            [](Bytes& b) {
                // Points the second entry at the file's last 4 bytes: the range is valid, but too
                // short for a 40-byte bitmap header.
                PutLe32(b, 6 + 16 + 8, 4);
                PutLe32(b, 6 + 16 + 12, static_cast<std::uint32_t>(b.size() - 4));
            }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        CIcon icon;
        EXPECT_FALSE(icon.LoadFromBytes(b)) << c.what;
        EXPECT_EQ(icon.ImageCount, 0) << c.what;
        EXPECT_TRUE(icon.Images.empty()) << c.what;
        EXPECT_TRUE(icon.ImageHeaders.empty()) << c.what;
    }
    TempFolder tmp;
    CIcon icon;
    // The undamaged file must load, which shows that the failures above come from the damage.
    EXPECT_TRUE(icon.LoadFromFile(tmp.write("a.ico", good)));
    EXPECT_EQ(icon.ImageCount, 2);
}

TEST(IconFile, PlanesAndBitCountComeFromTheImageUnlessItIsPng)
{
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0};
    // IconFile leaves planes and bit count at 0 in the directory, so the 1 and 8 expected for the
    // first image can come only from its bitmap header. At the same offsets a PNG holds the
    // letters IHDR, which would read as 0x4849 planes; its values must therefore come from the
    // directory entry set below.
    Bytes file = IconFile({BitmapImage(16, 1, 8), png});
    PutLe16(file, 6 + 16 + 4, 1);  // the PNG entry's planes
    PutLe16(file, 6 + 16 + 6, 32); // and bit count
    CIcon icon;
    ASSERT_TRUE(icon.LoadFromBytes(file));
    EXPECT_EQ(icon.ImageHeaders[0].Planes, 1);
    EXPECT_EQ(icon.ImageHeaders[0].BitCount, 8);
    EXPECT_EQ(icon.ImageHeaders[1].Planes, 1);
    EXPECT_EQ(icon.ImageHeaders[1].BitCount, 32);
    EXPECT_EQ(icon.Images[1], png);
    CIcon copy;
    copy.Assign(icon);
    EXPECT_EQ(copy.Images, icon.Images);
}

TEST(UpdateExeIcon, ThreeImagesReplaceAGroupOfFour)
{
    const Bytes exe = TwoGroupExe(200, {1, 2, 3, 4}, 0, {}).bytes;
    CIcon icon;
    ASSERT_TRUE(icon.LoadFromBytes(StandardIcon(3)));
    // The last argument names a second group to look for, and 0 means there is none.
    const auto out = UpdateExeIconInMemory(exe, icon, 200, 0);
    ASSERT_TRUE(out) << RsrcGetLastErrorText();
    // The three new images take over ids 1 to 3 and the surplus id 4 must go, not stay behind
    // unreferenced.
    EXPECT_EQ(CountType(*out, RT_ICON), 3u);
    for (std::uint16_t id = 1; id <= 3; ++id)
        EXPECT_EQ(ResourceData(*out, RT_ICON, id), icon.Images[id - 1]);
    EXPECT_TRUE(ResourceData(*out, RT_ICON, 4).empty());
    const auto dir = ResourceData(*out, RT_GROUP_ICON, 200);
    EXPECT_EQ(GroupIconIds(dir), (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(dir[6], 16); // the first image's width
    EXPECT_EQ(ResourceData(*out, 6, 1), (std::vector<std::uint8_t>{'h', 'i', 0, 0}));
}

TEST(UpdateExeIcon, ASecondGroupThatSharesImagesStaysIntact)
{
    // Group 608 shares image 1 with group 200 and owns image 3.
    const Bytes exe = TwoGroupExe(200, {1, 2}, 608, {1, 3}).bytes;
    CIcon icon;
    ASSERT_TRUE(icon.LoadFromBytes(StandardIcon(3)));
    const auto out = UpdateExeIconInMemory(exe, icon, 200, 608);
    ASSERT_TRUE(out) << RsrcGetLastErrorText();
    EXPECT_EQ(ResourceData(*out, RT_GROUP_ICON, 608), ResourceData(exe, RT_GROUP_ICON, 608));
    EXPECT_EQ(ResourceData(*out, RT_ICON, 1), ResourceData(exe, RT_ICON, 1));
    EXPECT_EQ(ResourceData(*out, RT_ICON, 3), ResourceData(exe, RT_ICON, 3));
    const auto ids = GroupIconIds(ResourceData(*out, RT_GROUP_ICON, 200));
    // Id 1 is shared and id 3 belongs to group 608, so neither may be overwritten. Only id 2 is
    // free for reuse, and the other two images get the new ids 4 and 5. With 1 and 3 kept, that
    // makes five images in all.
    ASSERT_EQ(ids, (std::vector<std::uint16_t>{2, 4, 5}));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ResourceData(*out, RT_ICON, ids[i]), icon.Images[i]);
    EXPECT_EQ(CountType(*out, RT_ICON), 5u);
}

TEST(UpdateExeIcon, RefusalsLeaveTheFileUnchanged)
{
    TempFolder tmp;
    const Bytes exe = TwoGroupExe(200, {1, 2}, 608, {3}).bytes;
    const auto path = tmp.write("stub.exe", exe);
    CIcon small;
    ASSERT_TRUE(small.LoadFromBytes(StandardIcon(1)));
    CIcon fifty;
    // StandardIcon keeps widths in one byte, so the 16th image, at 256, wraps to size 0 and is a
    // bare 40-byte header. The icon still loads; it is the update that must refuse this many
    // images.
    ASSERT_TRUE(fifty.LoadFromBytes(StandardIcon(SECOND_GROUP_ICON_INDEX)));
    EXPECT_FALSE(UpdateExeIcon(path, small, 102, 0)) << "missing group";
    EXPECT_FALSE(UpdateExeIcon(path, small, 200, 118)) << "missing second group";
    EXPECT_FALSE(UpdateExeIcon(path, fifty, 200, 0)) << "50 images";
    EXPECT_FALSE(UpdateExeIcon(path, CIcon(), 200, 0)) << "empty icon";
    EXPECT_EQ(testsupport::ReadFile(path), exe);
    // Has to come last because it changes the file. Its success shows that the path, the icon and
    // both groups were usable, so each refusal was due to its own argument.
    EXPECT_TRUE(UpdateExeIcon(path, small, 200, 608));
    EXPECT_EQ(ResourceData(testsupport::ReadFile(path), RT_ICON, 1), small.Images[0]);
}

TEST(UpdateExeIcon, AGroupOfManyImagesIsReadWhole)
{
    std::vector<std::uint16_t> many;
    for (std::uint16_t id = 1; id <= 20; ++id)
        many.push_back(id);
    const Bytes exe = TwoGroupExe(102, many, 0, {}).bytes;
    CIcon icon;
    ASSERT_TRUE(icon.LoadFromBytes(StandardIcon(2)));
    const auto out = UpdateExeIconInMemory(exe, icon, 102, 0);
    ASSERT_TRUE(out);
    // Two images remain only if all 20 ids of the old group were read; any id missed would leave
    // its image behind.
    EXPECT_EQ(CountType(*out, RT_ICON), 2u);

    // And the group reads back as an icon file of its own.
    PeMemorySource src(*out);
    const auto image = ReadPeImage(src);
    CIcon back;
    // Rebuilds an icon file from the group and its images, so group entries that did not match the
    // stored images would show here.
    ASSERT_TRUE(back.LoadFromBytes(IconFileFromGroup(src, *image, 102)));
    EXPECT_EQ(back.Images, icon.Images);
}
