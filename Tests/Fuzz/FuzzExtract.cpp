// The extractors over arbitrary movies: every image, event sound, sound
// stream and sprite a walk finds is written out as its own file, as the
// resource export does.

#include "Engine/Dumper.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Engine/InputScript.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fuzz::check;

void checkResult(const DumpResult& r)
{
    // A written file exists; a failure or skip leaves none behind.
    std::error_code ec;
    const bool exists = std::filesystem::exists(fuzz::scratchDir() / "out", ec);
    check(r.isWritten() == exists);
    std::filesystem::remove(fuzz::scratchDir() / "out", ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> movie = fuzz::movieOfOwnLength(data, size);
    CInputScript s;
    if (!s.ParseBuffer(movie, true, true))
        return 0;
    const auto out = fuzz::scratchDir() / "out";
    std::vector<std::uint32_t> images;
    for (const auto* list : {&s.m_DefineBitsList, &s.m_DefineBitsJPEG2List, &s.m_DefineBitsJPEG3List,
             &s.m_DefineBitsLosslessList, &s.m_DefineBitsLossless2List})
        images.insert(images.end(), list->begin(), list->end());
    for (const std::uint32_t at : images)
        checkResult(DumpImage(&s, at, out));
    for (std::uint16_t id = 0; id < 4; ++id)
        checkResult(DumpDefineSound(&s, id, out));
    for (std::uint16_t stream = 0; stream < s.m_SoundStreamHeadList.size() && stream < 4; ++stream)
        checkResult(DumpSoundStream(&s, stream, out));
    for (const std::uint32_t at : s.m_DefineSpriteList)
        checkResult(DumpSprite(&s, at, out));
    return 0;
}
