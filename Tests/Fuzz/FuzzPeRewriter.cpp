// The resource-section rewriter over arbitrary bytes, in memory: a file it
// accepts must come out of an update as a file the reader reads again with
// the resources it was given.

#include "Engine/Icon.h"

#include <cstdint>
#include <cstdlib>

namespace {

pe::CIcon smallIcon()
{
    // One 1x1 bitmap image.
    static const std::uint8_t ico[] = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0, 40, 0, 0, 0,
        1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0};
    pe::CIcon icon;
    if (!icon.LoadFromBytes(ico))
        std::abort();
    return icon;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pe::CIcon icon = smallIcon();
    pe::RsrcHandle update = pe::RsrcBeginUpdateResourceInMemory(std::vector<std::uint8_t>(data, data + size), false);
    if (!update) {
        if (pe::RsrcGetLastError() == pe::ERROR_SUCCESS)
            std::abort();
        return 0;
    }
    const std::uint8_t text[] = {'s', 'e', 't'};
    pe::RsrcUpdateResourceW(update.get(), pe::IdKey(pe::RT_RCDATA), pe::IdKey(139), pe::LANGUAGE_EN_US, text, 3);
    pe::ReplaceIconGroup(update.get(), icon, 102, 0);
    const auto out = pe::RsrcEndUpdateResourceInMemory(std::move(update));
    if (!out)
        return 0;
    pe::PeMemorySource source(*out);
    const auto image = pe::ReadPeImage(source);
    if (!image || image->resourcesIncomplete || !image->find(pe::RT_RCDATA, 139))
        std::abort();
    return 0;
}
