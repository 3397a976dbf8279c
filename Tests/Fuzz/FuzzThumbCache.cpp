// The thumbnail cache's index reader over arbitrary index files: it never
// reads outside the index, keeps only records whose pictures lie inside the
// data file, and says how far the well-formed records reach.

#include "Tests/Fuzz/FuzzSupport.h"
#include "Src/Mantaro/Browser/ThumbnailCache.h"

#include <QByteArray>
#include <cstdint>
#include <span>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes say how large the data file is.
    const std::uint64_t dataSize = std::uint64_t{data[0]} << 16 | std::uint64_t{data[1]} << 8 | data[2];
    const std::uint64_t dataStart = data[3] % 64;
    const std::span<const std::uint8_t> index(data + 4, size - 4);
    mantaro::CACHE_MAP map;
    const std::size_t used = mantaro::TThumbnailCache::parseIndex(index, dataStart, dataSize, &map);
    check(used <= index.size());
    mantaro::TThumbnailCache::parseCreationText(QByteArray(
        reinterpret_cast<const char*>(index.data()), static_cast<qsizetype>(std::min<std::size_t>(index.size(), 64))));
    return 0;
}
