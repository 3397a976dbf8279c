// The PE resource reader over executables built by the tests, whole and
// broken on purpose.

#include "Tests/Engine/MovieFixtures.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Engine/PeResources.h"

#include <gtest/gtest.h>

using namespace pe;
using testsupport::BuildPe;
using testsupport::Bytes;
using testsupport::PeResourceSpec;
using testsupport::PutLe16;
using testsupport::PutLe32;

namespace {

// Parses bytes held in memory. Callers that only need the image leave out the error.
std::optional<PeImage> Read(const Bytes& b, PeError* error = nullptr)
{
    PeMemorySource src(b);
    return ReadPeImage(src, error);
}

std::vector<PeResourceSpec> SampleResources()
{
    // The specs are deliberately out of order: language 0x409 stands before 0x407 and the named
    // types come last, while the tree is sorted. Tests that use an index, such as
    // dataEntryOffsets[1] for 0x407, rely on this order.
    return {
        {{10, {}}, {140, {}}, 0x409, Bytes(100, 0xAA)},
        {{10, {}}, {140, {}}, 0x407, Bytes(10, 0xBB)},
        {{10, {}}, {139, {}}, 0x409, Bytes{'s', 'e', 't'}},
        {{3, {}}, {1, {}}, 0x409, Bytes(40, 0x33)},
        {{14, {}}, {0, u"MAINICON"}, 0x409, Bytes(20, 0x0E)},
        {{0, u"AVI"}, {7, {}}, 0, Bytes(5, 0x77)},
    };
}

// The parameter chooses the format: false builds PE32, true PE32+, whose optional header has a
// different layout.
class PeTree : public ::testing::TestWithParam<bool> {};

TEST_P(PeTree, ReadsEveryLeafWithItsPath)
{
    const auto specs = SampleResources();
    const testsupport::PeBuilt built = BuildPe(specs, GetParam());
    // Starts with a failure value, so the check for None proves that a successful read sets it.
    PeError error = PeError::BadResourceTable;
    const auto image = Read(built.bytes, &error);
    ASSERT_TRUE(image);
    EXPECT_EQ(error, PeError::None);
    EXPECT_EQ(image->pe32Plus, GetParam());
    EXPECT_FALSE(image->resourcesIncomplete);
    ASSERT_EQ(image->sections.size(), 1u);
    EXPECT_EQ(image->sections[0].name, ".rsrc");
    EXPECT_EQ(image->resourceSection, 0);
    EXPECT_EQ(image->resourceDirectoryEntryOffset, built.dataDirectoryOffset);
    ASSERT_EQ(image->resources.size(), specs.size());

    // Named keys first, then numbered ones in ascending order.
    EXPECT_TRUE(image->resources[0].type.named);
    EXPECT_EQ(image->resources[0].type.name, u"AVI");
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& s = specs[i];
        // The reader answers in tree order and the specs are in another, so each spec is looked up
        // by its whole path of type, name and language.
        const auto it = std::find_if(image->resources.begin(), image->resources.end(), [&](const PeResource& r) {
            return r.type.named == !s.type.name.empty() && r.type.id == s.type.id && r.type.name == s.type.name
                   && r.name.named == !s.name.name.empty() && r.name.id == s.name.id && r.name.name == s.name.name
                   && r.language.id == s.language;
        });
        ASSERT_NE(it, image->resources.end()) << i;
        // Has to hold before the offset is dereferenced on the next line.
        ASSERT_TRUE(it->fileOffset);
        EXPECT_EQ(*it->fileOffset, built.dataOffsets[i]);
        EXPECT_EQ(it->size, s.data.size());
        EXPECT_EQ(it->entryOffset, built.dataEntryOffsets[i]);
    }

    // The first language of RCDATA 140 (languages are listed in ascending order).
    const PeResource* rc = image->find(RT_RCDATA, 140);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->language.id, 0x407);
    EXPECT_EQ(image->find(RT_RCDATA, 141), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, PeTree, ::testing::Values(false, true),
    [](const auto& p) { return p.param ? std::string("Pe32Plus") : std::string("Pe32"); });

TEST(PeResources, HeaderFaultsGiveNoImage)
{
    const testsupport::PeBuilt built = BuildPe(SampleResources());
    // The patches below count from the PE signature: the section count is at 6, the optional
    // header's size at 20 and its magic at 24.
    const std::size_t pe = built.peHeaderOffset;
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        PeError error;
    } cases[] = {
        {"noMZ", [](Bytes& b) { b[0] = 'X'; }, PeError::NotExecutable},
        {"tooShort", [](Bytes& b) { b.resize(40); }, PeError::NotExecutable},
        {"lfanewPastFile", [](Bytes& b) { PutLe32(b, 0x3C, 0xFFFFFFF0); }, PeError::BadHeaderOffset},
        {"noPeSignature", [=](Bytes& b) { b[pe] = 'Q'; }, PeError::NoPeSignature},
        {"badMagic", [=](Bytes& b) { PutLe16(b, pe + 24, 0x1234); }, PeError::BadOptionalHeader},
        {"tinyOptionalHeader", [=](Bytes& b) { PutLe16(b, pe + 20, 10); }, PeError::BadOptionalHeader},
        {"sectionTablePastFile", [=](Bytes& b) { PutLe16(b, pe + 6, 4000); }, PeError::BadSectionTable},
        {"resourceRvaUnmapped", [&](Bytes& b) { PutLe32(b, built.dataDirectoryOffset, 0x500000); },
            PeError::BadResourceTable},
        {"sectionRawPastFile", [&](Bytes& b) { PutLe32(b, built.sectionHeaderOffset + 20, 0x7FFFFFFF); },
            PeError::BadResourceTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so faults do not add up.
        Bytes b = built.bytes;
        c.damage(b);
        PeError error = PeError::None;
        EXPECT_FALSE(Read(b, &error));
        // The reason matters as well as the refusal: a check made in the wrong order would report
        // another error for the same bytes.
        EXPECT_EQ(error, c.error);
    }
}

TEST(PeResources, BrokenEntriesAreSkippedNotFollowed)
{
    const testsupport::PeBuilt built = BuildPe(SampleResources());
    // A directory entry is two 32-bit words. The top bit of the first marks a string offset
    // instead of a number; the top bit of the second marks a subdirectory instead of a leaf.
    // 0x80000000 is thus a subdirectory at offset 0, the root itself.
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        // The sample has six leaves and the AVI type holds one of them, so damage to that type's
        // entry leaves five.
        std::size_t leaves; // leaves still read
        bool dataMissing;   // RCDATA 140's data lies outside the file
    } cases[] = {
        // The first type entry (the named "AVI") points past the section.
        {"subdirectoryPastSection", built.subdirectoryEntryOffsets[0] + 4, 0x80FFFFF0, 5, false},
        // A type entry whose subdirectory is the root itself: depth ends the loop.
        {"directoryLoop", built.subdirectoryEntryOffsets[0] + 4, 0x80000000, 5, false},
        // The type entry names its key by a string offset past the section.
        {"namePastSection", built.subdirectoryEntryOffsets[0], 0x8FFFFFF0, 5, false},
        // Leaf data outside every section (specs[1] is the language find() answers).
        {"dataRvaOutside", built.dataEntryOffsets[1], 0x00A00000, 6, true},
        {"dataSizeHuge", built.dataEntryOffsets[1] + 4, 0xFFFFFFF0, 6, true},
        // A leaf where a directory should be.
        {"leafAtTypeLevel", built.subdirectoryEntryOffsets[0] + 4, 0x00000010, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = built.bytes;
        PutLe32(b, c.at, c.value);
        const auto image = Read(b);
        ASSERT_TRUE(image);
        // Leaf data outside the file does not make the tree incomplete: the leaf is still listed
        // with its path, only without a file offset. The other cases lose a branch and must say
        // so.
        EXPECT_EQ(image->resourcesIncomplete,
            c.name != std::string("dataRvaOutside") && c.name != std::string("dataSizeHuge"));
        EXPECT_GE(image->resources.size(), c.leaves);
        const PeResource* rc = image->find(RT_RCDATA, 140);
        // RCDATA 140 has to be found in every case, as damage in one branch must not stop the walk
        // through the others.
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(!rc->fileOffset.has_value(), c.dataMissing);
    }
}

TEST(PeResources, HugeEntryCountsAreCapped)
{
    // A root claiming 65535 + 65535 entries, each of them a loop back to the root.
    testsupport::PeBuilt built = BuildPe({{{10, {}}, {140, {}}, 0x409, Bytes(8, 1)}});
    Bytes b = built.bytes;
    // The root's count of named entries is at 12 and that of numbered entries at 14. 65535 entries
    // of 8 bytes would take 524280 bytes, far more than a tree with one resource fills.
    PutLe16(b, built.resourceOffset + 12, 0);
    PutLe16(b, built.resourceOffset + 14, 0xFFFF);
    const auto image = Read(b);
    ASSERT_TRUE(image);
    // The reader still gives an image but reports that it did not follow everything the root
    // claims.
    EXPECT_TRUE(image->resourcesIncomplete);
}

TEST(PeResources, EveryPrefixOfAnExecutableIsSafe)
{
    const Bytes whole = BuildPe(SampleResources(), true).bytes;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        // Every length from 0 to the whole file gets a vector of its own, so a read past the cut
        // is also a read outside the vector, which a memory checker can catch.
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const auto image = Read(prefix);
        // Having no image is a valid answer for a cut file; only images that are given must keep
        // their promises.
        if (!image)
            continue;
        for (const PeResource& r : image->resources) {
            if (r.fileOffset) {
                // An offset that is present vouches for the whole resource: its last byte must lie
                // within the prefix, not just its first.
                ASSERT_LE(*r.fileOffset + r.size, n);
            }
        }
    }
}

TEST(PeResources, ReadsFromAFile)
{
    fixtures::TempFolder tmp;
    const auto built = BuildPe(SampleResources());
    // The overload for paths has to find the same resources as the one that reads from memory.
    const auto image = ReadPeImage(tmp.write("x.exe", built.bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->resources.size(), SampleResources().size());
    PeError error = PeError::None;
    EXPECT_FALSE(ReadPeImage(tmp.path("missing.exe"), &error));
    // A file that cannot be opened gives the same error as one that does not start with MZ, so
    // callers cannot tell the two apart by the code.
    EXPECT_EQ(error, PeError::NotExecutable);
}

} // namespace
