// The resource-section rewriter: layout arithmetic, round trips read back by
// the engine's reader, header patching, refusals that leave the file as it
// was, and damaged files refused cleanly.

#include "Engine/PeRewriter.h"
#include "Tests/Engine/IconFixtures.h"
#include "Tests/Engine/MovieFixtures.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace pe;
using fixtures::TempFolder;
using testsupport::BuildPe;
using testsupport::Bytes;
using testsupport::PeResourceSpec;
using testsupport::PutLe16;
using testsupport::PutLe32;

namespace {

// Puts four bytes together as a little-endian number, lowest byte first: 00 02 00 00 gives 0x200.
// Each byte is widened before its shift, so the top one cannot overflow a signed int. Nothing
// checks the bounds, so at + 4 must not exceed the buffer's size.
std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

// Five leaves under three types and four names. 10/140 exists in two languages, two of the keys
// are text, and four of the five data sizes need padding to reach a multiple of 4. The counts and
// totals the tests expect are worked out from this list, so changing an entry changes them too.
std::vector<PeResourceSpec> Sample()
{
    return {
        {{10, {}}, {140, {}}, 1033, Bytes(101, 0xAA)},
        {{10, {}}, {140, {}}, 1031, Bytes(10, 0xBB)},
        {{10, {}}, {139, {}}, 1033, Bytes{'s', 'e', 't'}},
        {{14, {}}, {0, u"MAINICON"}, 1033, Bytes(20, 0x0E)},
        {{0, u"AVI"}, {7, {}}, 0, Bytes(5, 0x77)},
    };
}

using Leaf = std::tuple<PeResourceKey, PeResourceKey, std::uint16_t, Bytes>;

// Flattens a file to sorted (type, name, language, data) tuples, so that two files can be compared
// with ==. Code pages, time stamps and offsets are left out, which lets a rebuilt section equal
// the original even if its layout differs. An unreadable image records a failure and gives an
// empty list.
std::vector<Leaf> Leaves(const Bytes& file)
{
    PeMemorySource src(file);
    const auto image = ReadPeImage(src);
    EXPECT_TRUE(image);
    std::vector<Leaf> out;
    if (!image)
        return out;
    EXPECT_FALSE(image->resourcesIncomplete);
    for (const PeResource& r : image->resources) {
        // A leaf without a file offset fails the test but still enters the list, with r.size zero
        // bytes as its data, so the remaining leaves are compared as well.
        EXPECT_TRUE(r.fileOffset);
        Bytes data(r.size);
        if (r.fileOffset)
            src.read(*r.fileOffset, data.data(), data.size());
        out.emplace_back(r.type, r.name, r.language.id, data);
    }
    std::sort(out.begin(), out.end(), [](const Leaf& a, const Leaf& b) {
        auto key = [](const Leaf& l) {
            // Negating the flag puts text keys first, because false sorts before true: AVI starts
            // with false, type 10 with true. Language is the last part of the key, and the data
            // takes no part in the order.
            return std::make_tuple(!std::get<0>(l).named, std::get<0>(l).name, std::get<0>(l).id, !std::get<1>(l).named,
                std::get<1>(l).name, std::get<1>(l).id, std::get<2>(l));
        };
        return key(a) < key(b);
    });
    return out;
}

// Runs one whole update in memory: open, let the callback edit, commit. The callback must not keep
// the raw pointer, since the handle is moved into the commit straight afterwards. A failure at
// either end is recorded with the engine's error text and gives an empty buffer.
Bytes Commit(Bytes file, const std::function<void(RsrcInfo*)>& edit = {})
{
    RsrcHandle h = RsrcBeginUpdateResourceInMemory(std::move(file), false);
    EXPECT_TRUE(h) << RsrcGetLastErrorText();
    if (!h)
        return {};
    if (edit)
        edit(h.get());
    auto out = RsrcEndUpdateResourceInMemory(std::move(h));
    EXPECT_TRUE(out) << RsrcGetLastErrorText();
    return out.value_or(Bytes{});
}

// Makes the time stamps of new tables predictable for one scope. The destructor withdraws the
// lambda even when an ASSERT leaves the test early, so the constant does not leak into later
// tests.
struct FixedClock {
    FixedClock()
    {
        SetResourceClock([] { return 0x12345678u; });
    }
    ~FixedClock() { SetResourceClock(nullptr); }
};

} // namespace

TEST(PeRewriterLayout, AreaSizes)
{
    struct Case {
        std::size_t types, names, languages;
        std::uint32_t directory;
    };
    // Each type, name and language adds 24 bytes to the root's 16-byte table head: an 8-byte entry
    // plus the 16-byte table or data entry it points to. So 1, 1, 1 gives 16 + 3 * 24 = 88, and 2,
    // 3, 5 gives 16 + 10 * 24 = 256.
    for (const Case& c : {Case{1, 1, 1, 88}, Case{0, 0, 0, 16}, Case{2, 3, 5, 256}})
        EXPECT_EQ(DirectoryTablesSize(c.types, c.names, c.languages), c.directory);
    // A name takes a 2-byte length and 2 bytes per character, without a terminator, and the pool
    // ends on a multiple of 4. "ABC" is 2 + 6 = 8 exactly, while "AB" is 2 + 4 = 6 and is padded
    // to 8.
    EXPECT_EQ(NamePoolSize({u"ABC"}), 8u);
    EXPECT_EQ(NamePoolSize({u"AB"}), 8u);
    EXPECT_EQ(NamePoolSize({u"A", u"BCD"}), 12u);
    Resource a, b, c;
    a.data.resize(1);
    b.data.resize(4);
    c.data.resize(5);
    // Each block is padded by itself: 1, 4 and 5 bytes take 4 + 4 + 8 = 16. Padding just the sum
    // of 10 would give 12.
    EXPECT_EQ(ResourceDataSize({a, b, c}), 16u);
}

TEST(PeRewriter, UnchangedCommitKeepsEveryResourceAndTableHead)
{
    const Bytes original = BuildPe(Sample()).bytes;
    const Bytes out = Commit(original);
    EXPECT_EQ(Leaves(out), Leaves(original));
    PeMemorySource src(out);
    const auto image = ReadPeImage(src);
    ASSERT_TRUE(image);
    for (const PeResource& r : image->resources)
        EXPECT_EQ(r.dataRva % 4, 0u);
    // Named keys first, then numbers: the root lists AVI before 10 and 14.
    ASSERT_GE(image->resources.size(), 1u);
    EXPECT_TRUE(image->resources.front().type.named);
    // Directories (3 types, 4 names, 5 languages), names, then data.
    EXPECT_EQ(image->resourceSize, 304u + 28u + (104u + 12u + 4u + 20u + 8u));
}

TEST(PeRewriter, UpdatesFollowTheUpdateRules)
{
    FixedClock clock;
    const Bytes original = BuildPe(Sample()).bytes;
    const Bytes data{1, 2, 3};
    const Bytes out = Commit(original, [&](RsrcInfo* h) {
        // Replacing keeps the place and resets the code page.
        EXPECT_TRUE(RsrcUpdateResourceW(h, IdKey(10), IdKey(139), 1033, data.data(), 3));
        // Deleting what is not there changes nothing and succeeds.
        EXPECT_TRUE(RsrcUpdateResourceW(h, IdKey(10), IdKey(999), 1033, nullptr, 0));
        // A null pointer with size 0 is a deletion. This one removes a single language, so 10/140
        // lives on with its 1033 data.
        EXPECT_TRUE(RsrcUpdateResourceW(h, IdKey(10), IdKey(140), 1031, nullptr, 0));
        // Names that differ in case stay two names.
        EXPECT_TRUE(RsrcUpdateResourceA(h, AnsiKey("abc"), 1, 1033, data.data(), 3));
        EXPECT_TRUE(RsrcUpdateResourceA(h, AnsiKey("ABC"), 1, 1033, data.data(), 3));
        // Looks at the pending update before the commit, so the code page is already reset when
        // the replacement is made.
        EXPECT_EQ(h->find(IdKey(10), IdKey(139), 1033)->codePage, 0u);
    });
    const auto leaves = Leaves(out);
    // Five leaves, less 10/140 in 1031, plus "abc" and "ABC", make six. The replacement and the
    // deletion that found nothing leave the count alone.
    ASSERT_EQ(leaves.size(), 6u);
    // Names compare by character code: B comes before V, and capitals come before small letters,
    // hence ABC, AVI, abc.
    EXPECT_EQ(std::get<0>(leaves[0]).name, u"ABC");
    EXPECT_EQ(std::get<0>(leaves[1]).name, u"AVI");
    EXPECT_EQ(std::get<0>(leaves[2]).name, u"abc");
    PeMemorySource src(out);
    const auto image = ReadPeImage(src);
    const PeResource* set = image->find(10, 139);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->size, 3u);
    // The new type tables carry the injected time; old ones keep theirs (0).
    int stamped = 0;
    for (const PeTableHead& t : image->tables)
        stamped += t.timeDateStamp == 0x12345678u;
    EXPECT_EQ(stamped, 4); // the two new types and their two name tables
}

TEST(PeRewriter, GrowthOfTheLastSectionRaisesTheImageSize)
{
    const testsupport::PeBuilt built = BuildPe(Sample());
    const Bytes big(0x3000, 0x5A);
    const Bytes out = Commit(built.bytes, [&](RsrcInfo* h) {
        RsrcUpdateResourceW(h, IdKey(10), IdKey(500), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
    });
    PeMemorySource src(out);
    const auto image = ReadPeImage(src);
    ASSERT_TRUE(image);
    const PeSection& s = image->sections[0];
    EXPECT_EQ(s.rawSize % 0x200, 0u);
    // The section's raw data must end exactly where the file ends, so the growth leaves no gap and
    // no stray bytes behind it.
    EXPECT_EQ(out.size(), s.rawOffset + s.rawSize);
    EXPECT_EQ(s.virtualSize, image->resourceSize);
    // The image size is the section's end in memory, rounded up to the next 0x1000: an end of
    // 0x4500 would give 0x5000.
    EXPECT_EQ(image->sizeOfImage, (s.virtualAddress + s.virtualSize + 0xFFFu) / 0x1000 * 0x1000);
    // The optional header starts 24 bytes into the PE header, after a 4-byte signature and a
    // 20-byte file header. SizeOfImage is at offset 56 within it.
    EXPECT_GT(image->sizeOfImage, Le32(built.bytes, built.peHeaderOffset + 24 + 56));
}

TEST(PeRewriter, ShrinkingKeepsTheImageSizeAndTheOldTail)
{
    std::vector<PeResourceSpec> specs = Sample();
    specs.push_back({{10, {}}, {600, {}}, 1033, Bytes(0x2000, 0x11)});
    const testsupport::PeBuilt built = BuildPe(specs);
    const Bytes out =
        Commit(built.bytes, [](RsrcInfo* h) { RsrcUpdateResourceW(h, IdKey(10), IdKey(600), 1033, nullptr, 0); });
    // The file keeps its length although the section header now claims less raw data. This has to
    // be an ASSERT, because the checks below index both buffers at the same places.
    ASSERT_EQ(out.size(), built.bytes.size());
    const std::size_t opt = built.peHeaderOffset + 24;
    EXPECT_EQ(Le32(out, opt + 56), Le32(built.bytes, opt + 56));
    EXPECT_LT(Le32(out, built.sectionHeaderOffset + 16), Le32(built.bytes, built.sectionHeaderOffset + 16));
    EXPECT_EQ(out.back(), built.bytes.back());
}

namespace {

// Adds a section after ".rsrc" in memory and in the file.
Bytes WithSectionAfter(const testsupport::PeBuilt& built)
{
    Bytes b = built.bytes;
    PutLe16(b, built.peHeaderOffset + 6, 2);
    const std::size_t h = built.sectionHeaderOffset + 40;
    const char name[8] = {'.', 'r', 'e', 'l', 'o', 'c', 0, 0};
    std::copy(std::begin(name), std::end(name), b.begin() + static_cast<std::ptrdiff_t>(h));
    const std::uint32_t rawAt = static_cast<std::uint32_t>(b.size());
    PutLe32(b, h + 8, 0x10);
    // The new section starts in memory at the old SizeOfImage, right behind the resource section.
    // Its raw data is appended at the old end of the file, which is why rawAt is read before the
    // buffer grows.
    PutLe32(b, h + 12, Le32(b, built.peHeaderOffset + 24 + 56));
    PutLe32(b, h + 16, 0x200);
    PutLe32(b, h + 20, rawAt);
    b.resize(b.size() + 0x200, 0x99);
    return b;
}

} // namespace

TEST(PeRewriter, GrowthIsRefusedWhenAnythingFollowsTheSection)
{
    const testsupport::PeBuilt built = BuildPe(Sample());
    Bytes overlay = built.bytes;
    overlay.insert(overlay.end(), {1, 2, 3, 4});
    Bytes signedExe = built.bytes;
    // A directory entry is a 4-byte address and a 4-byte size, so these two writes fill one entry.
    // No bytes are appended to the file: the entry alone must be enough for the refusal.
    PutLe32(signedExe, built.dataDirectoryOffset + 16, 0x100);
    PutLe32(signedExe, built.dataDirectoryOffset + 20, 0x10);
    const Bytes big(0x4000, 1);
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t error;
    };
    const Case cases[] = {{"section after", WithSectionAfter(built), ERROR_RSRC_NOT_LAST},
        {"overlay", overlay, ERROR_RSRC_NOT_LAST}, {"certificate", signedExe, ERROR_RSRC_NOT_LAST},
        {"64-bit", BuildPe(Sample(), true).bytes, ERROR_NOT_SUPPORTED}};
    for (const Case& c : cases) {
        TempFolder tmp;
        const auto path = tmp.write("a.exe", c.file);
        RsrcHandle h = RsrcBeginUpdateResource(path, false);
        ASSERT_TRUE(h) << c.what << ": " << RsrcGetLastErrorText();
        RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(1), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
        // Opening and editing succeed, and the refusal comes at the commit. The handle is moved
        // in, so it is used up whether the commit works or not.
        EXPECT_FALSE(RsrcEndUpdateResource(std::move(h), false)) << c.what;
        EXPECT_EQ(RsrcGetLastError(), c.error) << c.what;
        EXPECT_FALSE(RsrcGetLastErrorText().empty());
        EXPECT_EQ(testsupport::ReadFile(path), c.file) << c.what;
        // The folder must hold just the executable afterwards, so a refused commit may not leave a
        // working file beside it.
        EXPECT_EQ(tmp.names(), std::vector<std::string>{"a.exe"}) << c.what;
    }
    // Shrinking a 64-bit executable's section is safe and allowed.
    const Bytes out = Commit(BuildPe(Sample(), true).bytes,
        [](RsrcInfo* h) { RsrcUpdateResourceW(h, IdKey(10), IdKey(140), 1033, nullptr, 0); });
    EXPECT_EQ(Leaves(out).size(), 4u);
}

TEST(PeRewriter, DiscardAndCommitOnDisk)
{
    TempFolder tmp;
    const Bytes original = BuildPe(Sample()).bytes;
    const auto path = tmp.write("a.exe", original);
    const Bytes data(3000, 7);
    RsrcHandle h = RsrcBeginUpdateResource(path, false);
    ASSERT_TRUE(h);
    RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(1), 1033, data.data(), 3000);
    // The second argument chooses discard. Dropping the edits counts as success, and the file
    // stays byte for byte the same.
    EXPECT_TRUE(RsrcEndUpdateResource(std::move(h), true));
    EXPECT_EQ(testsupport::ReadFile(path), original);

    h = RsrcBeginUpdateResource(path, false);
    RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(1), 1033, data.data(), 3000);
    EXPECT_TRUE(RsrcEndUpdateResource(std::move(h), false));
    const auto image = ReadPeImage(path);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->find(10, 1));
    EXPECT_EQ(image->find(10, 1)->size, 3000u);
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"a.exe"});

    EXPECT_FALSE(RsrcBeginUpdateResource(tmp.path("missing.exe"), false));
    // The last error has to be read before the next engine call, which sets a code of its own.
    EXPECT_EQ(RsrcGetLastError(), ERROR_OPEN_FAILED);
    EXPECT_FALSE(RsrcEndUpdateResource(nullptr, false));
    EXPECT_EQ(RsrcGetLastError(), ERROR_INVALID_HANDLE);
    // With delete-existing, the commit writes an empty directory.
    h = RsrcBeginUpdateResource(path, true);
    ASSERT_TRUE(h);
    EXPECT_TRUE(RsrcEndUpdateResource(std::move(h), false));
    EXPECT_TRUE(ReadPeImage(path)->resources.empty());
}

TEST(PeRewriter, DamagedFilesAreRefused)
{
    const testsupport::PeBuilt built = BuildPe(Sample());
    const std::size_t opt = built.peHeaderOffset + 24;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Each entry breaks one field. In the optional header, 32 and 36 are the section and file
    // alignment. In a section header, 16 and 20 are the raw size and raw offset. A data entry
    // holds its address, then its size. A directory entry's second field has the top bit set for a
    // subtable, so 0x80000000 means the table at offset 0, the root itself, and following it would
    // loop.
    const Case cases[] = {
        {"e_lfanew past the end", [](Bytes& b) { PutLe32(b, 0x3C, 0x7FFFFFF0); }},
        {"no PE signature", [&](Bytes& b) { b[built.peHeaderOffset] = 'X'; }},
        {"65535 sections", [&](Bytes& b) { PutLe16(b, built.peHeaderOffset + 6, 0xFFFF); }},
        {"empty resource section", [&](Bytes& b) { PutLe32(b, built.sectionHeaderOffset + 16, 0); }},
        {"file alignment 0", [&](Bytes& b) { PutLe32(b, opt + 36, 0); }},
        {"section alignment 3", [&](Bytes& b) { PutLe32(b, opt + 32, 3); }},
        {"data outside the section", [&](Bytes& b) { PutLe32(b, built.dataEntryOffsets[0], 0x900000); }},
        {"data longer than the section", [&](Bytes& b) { PutLe32(b, built.dataEntryOffsets[0] + 4, 0x7FFFFFFF); }},
        {"name past the end",
            [&](Bytes& b) {
                // The named type's string length.
                const std::uint32_t name = Le32(b, built.subdirectoryEntryOffsets[0]) & 0x7FFFFFFF;
                // The top bit of the entry's first field marks a text key, and the rest is the
                // string's offset from the start of the resources. A length of 65535 characters
                // would need 131070 bytes.
                PutLe16(b, built.resourceOffset + name, 0xFFFF);
            }},
        {"table pointing to itself", [&](Bytes& b) { PutLe32(b, built.subdirectoryEntryOffsets[0] + 4, 0x80000000u); }},
        {"no resource section name", [&](Bytes& b) { b[built.sectionHeaderOffset + 1] = 'x'; }},
        {"truncated section", [&](Bytes& b) { b.resize(b.size() - 0x100); }},
        // Its tree would be written over the DOS and PE headers.
        {"resource data over the headers", [&](Bytes& b) { PutLe32(b, built.sectionHeaderOffset + 20, 0); }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so the damage does not add up.
        Bytes b = built.bytes;
        c.damage(b);
        RsrcHandle h = RsrcBeginUpdateResourceInMemory(b, false);
        EXPECT_FALSE(h) << c.what;
        EXPECT_EQ(RsrcGetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND) << c.what;
        EXPECT_FALSE(RsrcGetLastErrorText().empty()) << c.what;
    }
}

TEST(PeRewriter, ImageInsideTheProjectorRuntimeMovesWhatFollowsIt)
{
    const Bytes image = BuildPe(Sample()).bytes;
    const Bytes tail{'m', 'o', 'v', 'i', 'e'};
    const Bytes file = iconfixtures::ElfWithImage(image, tail);
    // 0x2345 is 9013 bytes, put in place of 101, so the image has to grow. The same bytes behind a
    // bare executable would make the commit fail as an overlay; behind an image embedded in an ELF
    // program they are moved along instead.
    const Bytes big(0x2345, 0x42);
    const Bytes out = Commit(file, [&](RsrcInfo* h) {
        RsrcUpdateResourceW(h, IdKey(10), IdKey(140), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
    });
    ASSERT_GT(out.size(), file.size());
    // The 512 bytes of ELF program before the image must not change, and the tail must still be
    // the last thing in the file.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 512, out.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.end() - static_cast<std::ptrdiff_t>(tail.size())));
    PeMemorySource src(out);
    const auto read = ReadPeImage(src);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageOffset, 512u);
    const PeResource* r = nullptr;
    // 10/140 has two languages, so the search includes the language to be sure of getting the
    // replaced leaf.
    for (const PeResource& leaf : read->resources)
        if (leaf.type.id == 10 && leaf.name.id == 140 && leaf.language.id == 1033)
            r = &leaf;
    ASSERT_TRUE(r && r->fileOffset);
    Bytes got(r->size);
    // The offset counts from the start of the whole file, not from the image at 512, so it can be
    // read from src directly.
    src.read(*r->fileOffset, got.data(), got.size());
    EXPECT_EQ(got, big);
}
