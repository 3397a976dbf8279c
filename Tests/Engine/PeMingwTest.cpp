// The rewriter on real PE32 files made by a cross compiler, its results
// read back by an independent reader (Debian's python3-pefile). Skipped when
// the test build had no cross compiler or the reader is not installed.

#include "Engine/Icon.h"
#include "Tests/Engine/IconFixtures.h"
#include "Tests/Engine/MovieFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <zlib.h>

using namespace pe;
using fixtures::TempFolder;
using testsupport::Bytes;

namespace {

#ifdef MANTARO_PE_FIXTURES
// Both paths come from the build as macros. Without them the constants below are empty, and SetUp
// skips the tests on the empty fixture path.
const std::filesystem::path kFixtures = MANTARO_PE_FIXTURES;
const std::string kCheck = MANTARO_PE_CHECK;
#else
const std::filesystem::path kFixtures;
const std::string kCheck;
#endif

bool havePefile()
{
    // Python exits with 0 only if the import succeeds, so a missing interpreter and a missing
    // module give the same answer.
    return std::system("/usr/bin/python3 -c 'import pefile' >/dev/null 2>&1") == 0;
}

// The independent reader's listing: "SizeOfImage N", then one line per
// resource: type name language size crc32.
std::string pefileListing(const std::filesystem::path& exe)
{
    // The quotes carry spaces through the shell, so neither path may contain a single quote
    // itself.
    const std::string command = "/usr/bin/python3 '" + kCheck + "' '" + exe.string() + "'";
    std::string out;
    // If the command cannot be started the listing stays empty, which never equals ourListing, so
    // the comparison fails instead of passing unnoticed.
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

// Prints what ReadPeImage finds in exactly the format of pefileListing, so that the two can be
// compared as plain strings. Order counts too: both must walk the resources in the same sequence.
std::string ourListing(const std::filesystem::path& exe)
{
    const Bytes file = testsupport::ReadFile(exe);
    PeMemorySource src(file);
    const auto image = ReadPeImage(src);
    if (!image)
        return "unreadable";
    std::ostringstream out;
    out << "SizeOfImage " << image->sizeOfImage << "\n";
    auto key = [](const PeResourceKey& k) {
        if (!k.named)
            return std::to_string(k.id);
        std::string s;
        for (char16_t c : k.name)
            s.push_back(static_cast<char>(c));
        return s;
    };
    for (const PeResource& r : image->resources) {
        // A leaf whose data lies outside the file has no offset; it is listed with a checksum of 0
        // and its bytes are not touched.
        const uLong crc = r.fileOffset ? crc32(0, file.data() + *r.fileOffset, r.size) : 0;
        out << key(r.type) << " " << key(r.name) << " " << r.language.id << " " << r.size << " " << crc << "\n";
    }
    return out.str();
}

class PeMingw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp at once and the test body does not run, so the Python probe
        // below is reached only when the fixtures exist.
        if (kFixtures.empty() || !std::filesystem::exists(kFixtures / "stub_rsrc_last.exe"))
            GTEST_SKIP() << "no cross-compiled executables in this build";
        if (!havePefile())
            GTEST_SKIP() << "python3-pefile is not installed";
    }
    // Each test gets its own fixture object and so its own folder; the copies it changes never
    // touch the built executables.
    TempFolder tmp;
};

} // namespace

TEST_F(PeMingw, BothReadersAgreeAfterEveryKindOfUpdate)
{
    const Bytes original = testsupport::ReadFile(kFixtures / "stub_rsrc_last.exe");
    const auto path = tmp.write("stub.exe", original);
    EXPECT_EQ(ourListing(path), pefileListing(path));

    // Discarded: byte for byte the same.
    RsrcHandle h = RsrcBeginUpdateResource(path, false);
    ASSERT_TRUE(h) << RsrcGetLastErrorText();
    const Bytes big(100000, 0x5A);
    RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(140), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
    // The second argument discards the pending change, so the 100000 bytes queued above must not
    // reach the file.
    EXPECT_TRUE(RsrcEndUpdateResource(std::move(h), true));
    EXPECT_EQ(testsupport::ReadFile(path), original);

    // Committed unchanged, then grown.
    h = RsrcBeginUpdateResource(path, false);
    ASSERT_TRUE(h);
    // A commit with nothing queued may rewrite the file, so the listings are compared here and not
    // the bytes.
    ASSERT_TRUE(RsrcEndUpdateResource(std::move(h), false));
    EXPECT_EQ(ourListing(path), pefileListing(path));
    h = RsrcBeginUpdateResource(path, false);
    RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(140), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
    ASSERT_TRUE(RsrcEndUpdateResource(std::move(h), false)) << RsrcGetLastErrorText();
    const std::string grown = pefileListing(path);
    EXPECT_EQ(ourListing(path), grown);
    // Agreement alone would also hold if both readers missed the change. This looks for the exact
    // line of the new data: type 10, name 140, language 1033, its size and its checksum.
    EXPECT_NE(grown.find("10 140 1033 100000 " + std::to_string(crc32(0, big.data(), 100000))), std::string::npos)
        << grown;

    // A new icon for group 200; group 608 keeps its directory and images.
    const std::string before = pefileListing(path);
    CIcon icon;
    ASSERT_TRUE(icon.LoadFromBytes(iconfixtures::StandardIcon(2)));
    ASSERT_TRUE(UpdateExeIcon(path, icon, 200, 608));
    const std::string after = pefileListing(path);
    EXPECT_EQ(ourListing(path), after);
    EXPECT_EQ(after.find("WARNING"), std::string::npos) << after;
    // Collects the lines that start with the prefix. The prefixes end in a space, so "14 608 "
    // does not match a name such as 6080.
    auto lines = [](const std::string& text, const std::string& prefix) {
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind(prefix, 0) == 0)
                out += line + "\n";
        return out;
    };
    // Type 14 is a group icon directory. Its line carries size and checksum, so equal lines mean
    // equal content.
    EXPECT_EQ(lines(after, "14 608 "), lines(before, "14 608 "));
    EXPECT_NE(lines(after, "14 200 "), lines(before, "14 200 "));
}

TEST_F(PeMingw, GrowthBeforeARelocationSectionLeavesTheFileAlone)
{
    // In this executable a relocation section follows the resources, so the resource section has
    // no room to grow by 100000 bytes.
    const Bytes original = testsupport::ReadFile(kFixtures / "stub_reloc_after.exe");
    const auto path = tmp.write("stub.exe", original);
    RsrcHandle h = RsrcBeginUpdateResource(path, false);
    ASSERT_TRUE(h) << RsrcGetLastErrorText();
    const Bytes big(100000, 1);
    RsrcUpdateResourceW(h.get(), IdKey(10), IdKey(140), 1033, big.data(), static_cast<std::uint32_t>(big.size()));
    // The refusal comes at the commit, not when the data is queued, and it must happen before
    // anything is written to the file.
    EXPECT_FALSE(RsrcEndUpdateResource(std::move(h), false));
    EXPECT_EQ(RsrcGetLastError(), ERROR_RSRC_NOT_LAST);
    EXPECT_EQ(testsupport::ReadFile(path), original);
}
