// Decompression, compression and the projector conversions over arbitrary
// files: each either writes its target whole or leaves no file behind, and
// a decompressed movie is never larger than the engine's cap.

#include "Engine/Convert.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Engine/Inflate.h"
#include "Engine/SWFParser.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using fuzz::check;

void settle(bool ok, const std::filesystem::path& target)
{
    std::error_code ec;
    check(ok == std::filesystem::exists(target, ec));
    if (ok)
        check(std::filesystem::file_size(target, ec) <= swf::kMaxMovieBodyBytes + (std::uint64_t(1) << 20));
    std::filesystem::remove(target, ec);
    // Nothing but the target may ever appear in the folder.
    check(std::filesystem::is_empty(fuzz::scratchDir(), ec));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile memory("fuzz_convert");
    if (size < 1)
        return 0;
    // Byte 0 picks a signature for the rest, so the converters get past it.
    static constexpr const char* kSignatures[] = {"", "FWS", "CWS", "MZ"};
    const std::string sig = kSignatures[data[0] % 4];
    std::string bytes = sig + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    memory.replace(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::filesystem::path source = memory.path();
    const auto target = fuzz::scratchDir() / "target";

    settle(swf::DecompressSwf(source, target), target);
    settle(swf::CompressSwf(source, target, 1), target);
    settle(swf::ExtractSwfFromProjector(source, target), target);
    settle(swf::ExtractSwfFromEnhancedProjector(source, target), target);
    return 0;
}
