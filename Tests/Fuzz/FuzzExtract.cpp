// The extractors over arbitrary movies: every image, event sound, sound
// stream and sprite a walk finds is written out as its own file, as the
// resource export does. The signature and length come from the input's own
// size unless byte 3 (the version) has bit 7 set.

#include "Dumper.h"
#include "FuzzSupport.h"
#include "InputScript.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fuzz::check;

const std::filesystem::path& outDir()
{
    static const std::filesystem::path dir = [] {
        std::string t = "/dev/shm/fuzz-extract-XXXXXX";
        if (!::mkdtemp(t.data())) {
            t = "/tmp/fuzz-extract-XXXXXX";
            check(::mkdtemp(t.data()) != nullptr);
        }
        return std::filesystem::path(t);
    }();
    return dir;
}

void checkResult(const DumpResult& r)
{
    // A written file exists; a failure or skip leaves none behind.
    std::error_code ec;
    const bool exists = std::filesystem::exists(outDir() / "out", ec);
    check(r.isWritten() == exists);
    std::filesystem::remove(outDir() / "out", ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> movie(data, data + size);
    if (size >= 8 && !(data[3] & 0x80)) {
        movie[0] = 'F', movie[1] = 'W', movie[2] = 'S';
        const auto n = static_cast<std::uint32_t>(size);
        movie[4] = static_cast<std::uint8_t>(n), movie[5] = static_cast<std::uint8_t>(n >> 8);
        movie[6] = static_cast<std::uint8_t>(n >> 16), movie[7] = static_cast<std::uint8_t>(n >> 24);
    }
    CInputScript s;
    if (!s.ParseBuffer(movie, true, true))
        return 0;
    const auto out = outDir() / "out";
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
