/*
 * Builds executable and projector images in memory and moves raw bytes to and from disk. BuildPe
 * sorts the resources into a tree of type, name and language, gives the directories, data entries,
 * strings and data their offsets in a measuring pass, then allocates the zeroed image once and
 * writes into it at those offsets. Both passes rely on the same record sizes, so a size changed in
 * one has to change in the other. EnhancedProjectorBytes feeds fixed resources through that
 * builder, while ProjectorBytes only joins stub, movie and trailer.
 */
#include "Tools/Fixtures/PeBuilder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>

namespace testsupport {

namespace {

constexpr std::uint32_t FileAlignment = 0x200;
constexpr std::uint32_t SectionAlignment = 0x1000;
constexpr std::uint32_t ResourceRva = 0x1000;

// Integer division drops the remainder, so 0x201 aligned to 0x200 gives 0x400 and 0x200 stays as
// it is. The alignment must not be zero.
std::size_t alignUp(std::size_t v, std::size_t a)
{
    return (v + a - 1) / a * a;
}

// Named keys sort before numbered ones, as the format asks.
bool keyLess(const PeKey& a, const PeKey& b)
{
    const bool an = !a.name.empty(), bn = !b.name.empty();
    if (an != bn)
        return an;
    return an ? a.name < b.name : a.id < b.id;
}

struct KeyLess {
    bool operator()(const PeKey& a, const PeKey& b) const { return keyLess(a, b); }
};

} // namespace

void PutLe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    // at() throws std::out_of_range before either byte is written; the unchecked writes below
    // depend on it.
    b.at(at + 1);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    PutLe16(b, at, static_cast<std::uint16_t>(v));
    PutLe16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

PeBuilt BuildPe(const std::vector<PeResourceSpec>& resources, bool pe32Plus)
{
    // type -> name -> language -> index into `resources`
    std::map<PeKey, std::map<PeKey, std::map<std::uint16_t, std::size_t>, KeyLess>, KeyLess> tree;
    // A repeated type, name and language keeps only the last index in the tree, though the earlier
    // resource still gets its own data entry and data.
    for (std::size_t i = 0; i < resources.size(); ++i)
        tree[resources[i].type][resources[i].name][resources[i].language] = i;

    // Lay out the section: directories, data entries, name strings, data.
    std::size_t size = 16 + 8 * tree.size();
    // The keys are addresses inside the tree, which hold because map nodes do not move and the
    // tree is not changed from here on. A directory takes 16 bytes plus 8 per entry, so with types
    // 10 and 14 the root ends at 32 and the directory of type 10 starts there.
    std::map<std::pair<const void*, int>, std::size_t> dirAt; // (map address, level) -> offset
    for (auto& [type, names] : tree) {
        dirAt[{&names, 1}] = size;
        size += 16 + 8 * names.size();
        for (auto& [name, langs] : names) {
            dirAt[{&langs, 2}] = size;
            size += 16 + 8 * langs.size();
        }
    }
    std::vector<std::size_t> entryAt(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // Data entries follow the directories in input order, so entryAt is indexed like
        // `resources` and not by tree order.
        entryAt[i] = size;
        size += 16;
    }
    std::map<std::u16string, std::size_t> stringAt;
    for (const auto& r : resources)
        for (const PeKey* k : {&r.type, &r.name})
            if (!k->name.empty() && !stringAt.count(k->name)) {
                // A text used by several keys is stored once, as a 16-bit length and its UTF-16
                // units without a terminator: 4 units take 10 bytes.
                stringAt[k->name] = size;
                size += 2 + 2 * k->name.size();
            }
    std::vector<std::size_t> dataAt(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // Data starts on an 8-byte boundary, so a size of 228 moves on to 232.
        size = alignUp(size, 8);
        dataAt[i] = size;
        size += resources[i].data.size();
    }
    const std::size_t rawSize = alignUp(std::max<std::size_t>(size, 1), FileAlignment);

    PeBuilt built;
    const std::size_t headersSize = FileAlignment;
    Bytes& b = built.bytes;
    b.assign(headersSize + rawSize, 0);

    // DOS header: "MZ" and e_lfanew.
    b[0] = 'M';
    b[1] = 'Z';
    built.peHeaderOffset = 0x40;
    PutLe32(b, 0x3C, 0x40);
    std::size_t p = 0x40;
    b[p] = 'P';
    b[p + 1] = 'E';
    PutLe16(b, p + 4, pe32Plus ? 0x8664 : 0x014C);
    PutLe16(b, p + 6, 1); // one section
    // The longer PE32+ header moves the section table from 312 to 328. Its one 40-byte entry still
    // ends within the 0x200 bytes kept for headers.
    const std::uint16_t optSize = pe32Plus ? 240 : 224;
    PutLe16(b, p + 20, optSize);
    PutLe16(b, p + 22, 0x0102);
    const std::size_t opt = p + 24;
    PutLe16(b, opt, pe32Plus ? 0x20B : 0x10B);
    PutLe32(b, opt + 32, SectionAlignment);
    PutLe32(b, opt + 36, FileAlignment);
    // The image covers the header page and the section rounded up to pages: a raw size of 0x200
    // gives 0x2000.
    PutLe32(b, opt + 56, static_cast<std::uint32_t>(ResourceRva + alignUp(rawSize, SectionAlignment)));
    PutLe32(b, opt + 60, static_cast<std::uint32_t>(headersSize));
    PutLe16(b, opt + 68, 2); // GUI subsystem
    // PE32+ widens four stack and heap sizes by 4 bytes each, which moves the directory count by
    // 16. The fields written above have the same offsets in both forms.
    const std::size_t countAt = pe32Plus ? 108 : 92;
    PutLe32(b, opt + countAt, 16);
    // Past the 4-byte count lie 8-byte entries, and the resource entry is the third.
    built.dataDirectoryOffset = opt + countAt + 4 + 2 * 8;
    PutLe32(b, built.dataDirectoryOffset, ResourceRva);
    PutLe32(b, built.dataDirectoryOffset + 4, static_cast<std::uint32_t>(size));

    const std::size_t sec = opt + optSize;
    built.sectionHeaderOffset = sec;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(std::begin(name), std::end(name), b.begin() + static_cast<std::ptrdiff_t>(sec));
    PutLe32(b, sec + 8, static_cast<std::uint32_t>(size));
    PutLe32(b, sec + 12, ResourceRva);
    PutLe32(b, sec + 16, static_cast<std::uint32_t>(rawSize));
    PutLe32(b, sec + 20, static_cast<std::uint32_t>(headersSize));
    PutLe32(b, sec + 36, 0x40000040);

    built.resourceOffset = headersSize;
    built.resourceRva = ResourceRva;
    const std::size_t base = headersSize;
    // A set high bit marks the rest as a string's offset from the section start; an id leaves it
    // clear.
    const auto keyWord = [&](const PeKey& k) -> std::uint32_t {
        return k.name.empty() ? k.id : static_cast<std::uint32_t>(0x80000000u | stringAt.at(k.name));
    };
    const auto putDir = [&](std::size_t at, std::size_t named, std::size_t numbered) {
        PutLe16(b, base + at + 12, static_cast<std::uint16_t>(named));
        PutLe16(b, base + at + 14, static_cast<std::uint16_t>(numbered));
    };
    const auto countNamed = [](const auto& m) {
        return static_cast<std::size_t>(
            std::count_if(m.begin(), m.end(), [](const auto& kv) { return !kv.first.name.empty(); }));
    };

    putDir(0, countNamed(tree), tree.size() - countNamed(tree));
    std::size_t e = 16;
    for (auto& [type, names] : tree) {
        built.subdirectoryEntryOffsets.push_back(base + e);
        PutLe32(b, base + e, keyWord(type));
        // In the second word the high bit says that the offset leads to another directory.
        // Language entries leave it clear, because they lead to data entries.
        PutLe32(b, base + e + 4, static_cast<std::uint32_t>(0x80000000u | dirAt.at({&names, 1})));
        e += 8;
        const std::size_t nd = dirAt.at({&names, 1});
        putDir(nd, countNamed(names), names.size() - countNamed(names));
        std::size_t ne = nd + 16;
        for (auto& [nameKey, langs] : names) {
            PutLe32(b, base + ne, keyWord(nameKey));
            PutLe32(b, base + ne + 4, static_cast<std::uint32_t>(0x80000000u | dirAt.at({&langs, 2})));
            ne += 8;
            const std::size_t ld = dirAt.at({&langs, 2});
            putDir(ld, 0, langs.size());
            std::size_t le = ld + 16;
            for (auto& [lang, index] : langs) {
                PutLe32(b, base + le, lang);
                PutLe32(b, base + le + 4, static_cast<std::uint32_t>(entryAt[index]));
                le += 8;
            }
        }
    }
    for (const auto& [text, at] : stringAt) {
        PutLe16(b, base + at, static_cast<std::uint16_t>(text.size()));
        for (std::size_t i = 0; i < text.size(); ++i)
            PutLe16(b, base + at + 2 + 2 * i, static_cast<std::uint16_t>(text[i]));
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // This field is an RVA, unlike the directory offsets above, which count from the section
        // start.
        PutLe32(b, base + entryAt[i], static_cast<std::uint32_t>(ResourceRva + dataAt[i]));
        PutLe32(b, base + entryAt[i] + 4, static_cast<std::uint32_t>(resources[i].data.size()));
        std::copy(resources[i].data.begin(), resources[i].data.end(),
            b.begin() + static_cast<std::ptrdiff_t>(base + dataAt[i]));
        built.dataEntryOffsets.push_back(base + entryAt[i]);
        built.dataOffsets.push_back(base + dataAt[i]);
    }
    return built;
}

Bytes EnhancedProjectorBytes(const Bytes& projector, bool pe32Plus)
{
    std::vector<PeResourceSpec> resources;
    resources.push_back({{14, {}}, {200, {}}, 0x409, Bytes(20, 0x11)}); // an icon group beside it
    resources.push_back({{10, {}}, {139, {}}, 0x409, Bytes{'s', 'e', 't', 't', 'i', 'n', 'g', 's'}});
    resources.push_back({{10, {}}, {140, {}}, 0x409, projector});
    return BuildPe(resources, pe32Plus).bytes;
}

Bytes ProjectorBytes(const Bytes& stub, const Bytes& movie, bool trailer)
{
    Bytes b = stub;
    b.insert(b.end(), movie.begin(), movie.end());
    if (trailer) {
        // The trailer lets the movie be found from the end: a stub of 100 bytes and a movie of 50
        // make 158, and 158 - 8 - 50 is 100.
        const std::size_t at = b.size();
        b.resize(at + 8);
        PutLe32(b, at, 0xFA123456);
        PutLe32(b, at + 4, static_cast<std::uint32_t>(movie.size()));
    }
    return b;
}

Bytes StubBytes(std::size_t size)
{
    Bytes b(size);
    // The fixed seed and wrapping unsigned arithmetic give the same bytes on each run.
    std::uint32_t x = 0x12345678;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 24);
        // Keep "WS" (and so every movie signature) out of the stub.
        if (v == 'W')
            v = 'w';
    }
    // Written after the loop so that the random bytes do not replace it; stubs of 0 or 1 bytes get
    // no "MZ".
    if (size >= 2) {
        b[0] = 'M';
        b[1] = 'Z';
    }
    return b;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty result, not an exception.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
