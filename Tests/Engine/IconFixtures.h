#pragma once
// Icon files and icon-carrying executables for the icon, rewriter and
// projector tests.

#include "Tools/Fixtures/PeBuilder.h"

#include <cstdint>
#include <vector>

namespace iconfixtures {

using testsupport::Bytes;
using testsupport::PutLe16;
using testsupport::PutLe32;

// One bitmap image of an icon: a 40-byte information header (height doubled
// for the mask), 32-bit pixels filled with `fill`, then the mask.
inline Bytes BitmapImage(std::uint8_t size, std::uint8_t fill, std::uint16_t bitCount = 32)
{
    const std::size_t pixels = std::size_t(size) * size * 4;
    const std::size_t mask = std::size_t(size) * ((size + 31) / 32 * 4);
    Bytes b(40 + pixels + mask, 0);
    PutLe32(b, 0, 40);
    PutLe32(b, 4, size);
    PutLe32(b, 8, std::uint32_t(size) * 2);
    PutLe16(b, 12, 1);
    PutLe16(b, 14, bitCount);
    for (std::size_t i = 40; i < 40 + pixels; ++i)
        b[i] = fill;
    return b;
}

// An icon file of the given images; the directory's planes and bit count
// are 0 on purpose, so the loader must take them from the images.
inline Bytes IconFile(const std::vector<Bytes>& images, const std::vector<std::uint8_t>& sizes = {})
{
    Bytes b(6 + 16 * images.size(), 0);
    PutLe16(b, 2, 1);
    PutLe16(b, 4, static_cast<std::uint16_t>(images.size()));
    std::size_t at = b.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t e = 6 + 16 * i;
        const std::uint8_t s = i < sizes.size() ? sizes[i] : 16;
        b[e] = s;
        b[e + 1] = s;
        PutLe32(b, e + 8, static_cast<std::uint32_t>(images[i].size()));
        PutLe32(b, e + 12, static_cast<std::uint32_t>(at));
        at += images[i].size();
    }
    for (const Bytes& img : images)
        b.insert(b.end(), img.begin(), img.end());
    return b;
}

inline Bytes StandardIcon(int count, std::uint8_t fill = 0x40)
{
    std::vector<Bytes> images;
    std::vector<std::uint8_t> sizes;
    for (int i = 0; i < count; ++i) {
        images.push_back(BitmapImage(static_cast<std::uint8_t>(16 * (i + 1)), static_cast<std::uint8_t>(fill + i)));
        sizes.push_back(static_cast<std::uint8_t>(16 * (i + 1)));
    }
    return IconFile(images, sizes);
}

// A group directory listing `ids`, each image described as 16x16, 32 bits.
inline Bytes GroupDir(const std::vector<std::uint16_t>& ids, std::uint32_t bytesInRes = 100)
{
    Bytes b(6 + 14 * ids.size(), 0);
    PutLe16(b, 2, 1);
    PutLe16(b, 4, static_cast<std::uint16_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t e = 6 + 14 * i;
        b[e] = 16;
        b[e + 1] = 16;
        PutLe16(b, e + 4, 1);
        PutLe16(b, e + 6, 32);
        PutLe32(b, e + 8, bytesInRes);
        PutLe16(b, e + 12, ids[i]);
    }
    return b;
}

// An executable with two icon groups: `first` over images `firstIds`,
// `second` over `secondIds` (ids may be shared), in language 1033.
inline testsupport::PeBuilt TwoGroupExe(std::uint16_t first, const std::vector<std::uint16_t>& firstIds,
    std::uint16_t second, const std::vector<std::uint16_t>& secondIds)
{
    std::vector<testsupport::PeResourceSpec> specs;
    std::vector<std::uint16_t> all = firstIds;
    all.insert(all.end(), secondIds.begin(), secondIds.end());
    std::vector<std::uint16_t> done;
    for (std::uint16_t id : all) {
        bool seen = false;
        for (std::uint16_t d : done)
            seen = seen || d == id;
        if (seen)
            continue;
        done.push_back(id);
        specs.push_back({{3, {}}, {id, {}}, 1033, Bytes(100, static_cast<std::uint8_t>(id))});
    }
    specs.push_back({{14, {}}, {first, {}}, 1033, GroupDir(firstIds)});
    if (second)
        specs.push_back({{14, {}}, {second, {}}, 1033, GroupDir(secondIds)});
    specs.push_back({{6, {}}, {1, {}}, 1033, Bytes{'h', 'i', 0, 0}});
    return testsupport::BuildPe(specs);
}

// The shape of the suite's projector runtime: a small ELF64 file (header
// only), zeros up to the embedding alignment, the PE image, then `tail`.
inline Bytes ElfWithImage(const Bytes& image, const Bytes& tail = {})
{
    Bytes b(512, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    for (std::size_t i = 0; i < sizeof ident; ++i)
        b[i] = ident[i];
    PutLe16(b, 52, 64); // e_ehsize
    b.insert(b.end(), image.begin(), image.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

} // namespace iconfixtures
