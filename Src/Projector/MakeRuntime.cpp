// Makes the projector templates from the stripped projector program:
//
//   mzrmakeruntime PROGRAM DATA_FOLDER
//
// writes into DATA_FOLDER the program's default icon "Mantaro.ico", the two
// stub templates "Template5.bin" (icon groups 102 and 118) and
// "Template6.bin" (200 and 608), each padded to its stub size (the nominal
// size, or the runtime rounded up when it has outgrown that), and the
// enhanced projector's host "EProjector.bin" (group 102). Each is the program
// followed by its resource image (see pe::FindEmbeddedPeImage).

#include "Engine/Constants.h"
#include "Engine/ProjectorMaker.h"
#include "Platform/Core/AtomicFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, which keeps the whole value little-endian.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

// A 32-bit bitmap icon image: a round badge with a lighter ring.
Bytes badge(int size)
{
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(size));
    // An icon's bitmap header counts the colour rows and the mask rows together, hence twice the
    // height.
    put32(b, static_cast<std::uint32_t>(size * 2));
    put16(b, 1);
    put16(b, 32);
    // These 24 zero bytes complete the 40-byte header announced in its first field.
    for (int i = 0; i < 6; ++i)
        put32(b, 0);
    // The centre lies between pixels for an even size: 7.5 for 16, which keeps the badge
    // symmetric.
    const double c = (size - 1) / 2.0;
    for (int y = size - 1; y >= 0; --y) { // bottom-up rows
        for (int x = 0; x < size; ++x) {
            // Distance relative to the radius, so 1.0 is the rim and the ring covers the part from
            // 0.78 to 1.0.
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            const bool inside = d <= 1.0;
            const bool ring = d > 0.78;
            // Darkens the badge from top to bottom, from 1.0 at y = 0 to about 0.66 in the last
            // row of the 48-pixel image.
            const double shade = 1.0 - 0.35 * (double(y) / size);
            b.push_back(static_cast<std::uint8_t>(ring ? 240 : 60 * shade));  // blue
            b.push_back(static_cast<std::uint8_t>(ring ? 200 : 110 * shade)); // green
            b.push_back(static_cast<std::uint8_t>(ring ? 120 : 230 * shade)); // red
            // Pixels beyond the rim also get the ring's colour, but zero alpha hides them.
            b.push_back(inside ? 255 : 0);
        }
    }
    // Mask rows hold one bit per pixel, padded to 4 bytes: 4 bytes for 16 or 32 pixels, 8 for 48.
    // The mask stays zero, leaving transparency to the alpha channel.
    const int maskRow = (size + 31) / 32 * 4;
    b.resize(b.size() + static_cast<std::size_t>(maskRow * size), 0);
    return b;
}

// Builds an .ico file: a 6-byte header, one 16-byte entry for each image, then the images
// themselves.
Bytes defaultIcon()
{
    const int sizes[] = {16, 32, 48};
    std::vector<Bytes> images;
    for (int s : sizes)
        images.push_back(badge(s));
    Bytes file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<std::uint16_t>(images.size()));
    // The first image follows the directory, at 6 + 16 * 3 = 54. The 16-pixel image takes 40 +
    // 1024 + 64 = 1128 bytes, so the second starts at 1182.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height have one byte each, so a size of 256 or more would not fit here.
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<std::uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // The images must follow in the order of their entries, or the offsets would point to the
    // wrong ones.
    for (const Bytes& img : images)
        file.insert(file.end(), img.begin(), img.end());
    return file;
}

// Commits only after a complete write; a failure at any step is reported here, so callers just
// pass on the exit code.
bool write(const std::filesystem::path& path, const Bytes& bytes, unsigned mode)
{
    platform::AtomicFile out(path);
    out.setMode(mode);
    if (out.open() && out.write(bytes.data(), bytes.size()) && out.commit())
        return true;
    std::fprintf(stderr, "mzrmakeruntime: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mzrmakeruntime PROGRAM DATA_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A program that
    // cannot be opened gives an empty buffer, caught below.
    const Bytes program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path data = argv[2];
    const Bytes iconFile = defaultIcon();
    pe::CIcon icon;
    if (program.empty() || !icon.LoadFromBytes(iconFile)) {
        std::fprintf(stderr, "mzrmakeruntime: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!write(data / std::string(swf::DEFAULT_ICON_FILE), iconFile, 0644))
        return 1;
    struct Output {
        std::string_view file;
        std::uint64_t size;
        std::vector<std::uint16_t> groups;
    };
    // Size 0 means there is no nominal size, which also turns off the notice about outgrowing it.
    const Output outputs[] = {{swf::TEMPLATE5_FILE, swf::TEMPLATE5_SIZE, {102, 118}},
        {swf::TEMPLATE6_FILE, swf::TEMPLATE6_SIZE, {200, 608}},
        {swf::ENHANCED_HOST_FILE, 0, {swf::ENHANCED_ICON_GROUP}}};
    for (const Output& o : outputs) {
        const auto resources = swf::MakeRuntimeResources(icon, o.groups);
        // Either step can fail, and both failures end up as an empty result.
        const auto made = resources ? swf::MakeRuntimeTemplate(program, *resources, o.size) : std::nullopt;
        if (!made) {
            std::fprintf(stderr, "mzrmakeruntime: %s is no ELF program\n", argv[1]);
            return 1;
        }
        // Only a notice: the larger template is still written and the exit code stays 0.
        if (o.size && made->size() > o.size)
            std::printf("mzrmakeruntime: the runtime has outgrown %llu bytes; %s is %zu bytes\n",
                static_cast<unsigned long long>(o.size), std::string(o.file).c_str(), made->size());
        // Mode 0755 because these files are programs. A failure stops the run but leaves the files
        // already written in place.
        if (!write(data / std::string(o.file), *made, 0755))
            return 1;
    }
    return 0;
}
