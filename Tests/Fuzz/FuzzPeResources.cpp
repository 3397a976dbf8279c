// The PE resource reader over arbitrary bytes: whatever it answers must stay
// inside the input.

#include "Engine/PeResources.h"

#include <cstdint>
#include <cstdlib>

// A refused input must come with an error code, and an accepted one is checked entry by entry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pe::PeMemorySource source({data, size});
    pe::PeError error = pe::PeError::None;
    const auto image = pe::ReadPeImage(source, &error);
    if (!image) {
        if (error == pe::PeError::None)
            std::abort();
        return 0;
    }
    if (image->resources.size() > pe::MaxResourceEntries)
        std::abort();
    for (const pe::PeResource& r : image->resources) {
        // An entry without a file offset skips this test; data ending exactly at size passes.
        if (r.fileOffset && *r.fileOffset + r.size > size)
            std::abort();
        // The 16-byte entry record must fit whole: with 100 input bytes, offset 84 passes and 85
        // aborts.
        if (r.entryOffset + 16 > size)
            std::abort();
    }
    if (const pe::PeResource* r = image->find(pe::RT_RCDATA, 140))
        if (r->type.id != pe::RT_RCDATA || r->name.id != 140)
            std::abort();
    return 0;
}
