// The icon reader over arbitrary icon files, from memory and from a file,
// and the icon group built from what it accepts put into a small
// executable. An accepted icon has every image inside the file, and an
// executable it went into reads back with the new group.

#include "Engine/Icon.h"
#include "Engine/PeResources.h"

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tools/Fixtures/PeBuilder.h"

namespace {

// An executable with icon group 102 of one 1x1 image (id 1).
const std::vector<std::uint8_t>& executable()
{
    static const std::vector<std::uint8_t> exe = [] {
        const testsupport::Bytes image(48, 0);
        const testsupport::Bytes group = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 1, 0};
        return testsupport::BuildPe({{{3, {}}, {1, {}}, 0x409, image}, {{14, {}}, {102, {}}, 0x409, group}}).bytes;
    }();
    return exe;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::span<const std::uint8_t> bytes(data, size);
    pe::CIcon fromBytes;
    const bool ok = fromBytes.LoadFromBytes(bytes);
    static fuzz::MemoryFile file("icon");
    file.replace(data, size);
    pe::CIcon fromFile;
    fuzz::check(fromFile.LoadFromFile(file.path()) == ok);
    pe::CIcon directory;
    (void)directory.ReadDirectory(bytes);
    if (!ok)
        return 0;
    fuzz::check(
        fromBytes.Images.size() == fromBytes.ImageCount && fromBytes.ImageHeaders.size() == fromBytes.ImageCount);
    for (std::size_t i = 0; i < fromBytes.Images.size(); ++i)
        fuzz::check(fromBytes.Images[i].size() == fromBytes.ImageHeaders[i].BytesInRes);
    pe::CIcon copy = fromBytes;
    fuzz::check(copy.Images == fromBytes.Images);
    std::vector<std::uint16_t> ids(fromBytes.ImageCount);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<std::uint16_t>(i + 1);
    const std::vector<std::uint8_t> dir = pe::BuildGroupIconDir(fromBytes, ids);
    fuzz::check(pe::GroupIconIds(dir) == ids);
    const auto changed = pe::UpdateExeIconInMemory(executable(), fromBytes, 102, 0);
    if (changed) {
        pe::PeMemorySource source(*changed);
        const auto image = pe::ReadPeImage(source);
        fuzz::check(image && image->find(pe::RT_GROUP_ICON, 102));
    }
    return 0;
}
