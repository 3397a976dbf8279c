// Projectors and compression: byte-exact round trips and the bad inputs that
// must leave neither an output file nor a changed source behind.

#include "Engine/Convert.h"
#include "Engine/Inflate.h"
#include "Tests/Engine/MovieFixtures.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Engine/SWFParser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace swf;
using namespace fixtures;

namespace {

// A data folder with both stub templates, one byte longer than the stub so
// that only the stub's bytes may be copied.
struct DataFolder {
    TempFolder tmp;
    Bytes template5 = StubBytes(TEMPLATE5_SIZE + 1);
    Bytes template6 = StubBytes(TEMPLATE6_SIZE + 1);
    DataFolder()
    {
        template6[100] = 0x66; // tell the two apart
        tmp.write("Template5.bin", template5);
        tmp.write("Template6.bin", template6);
    }
};

// `stubSize` does two jobs: it is the offset at which the movie must start, and it tells the test
// which template to compare the stub with.
struct ProjectorCase {
    const char* name;
    std::uint8_t version;
    bool compressed;
    std::uint64_t stubSize;
    TSWFFileKind kind;
};

class ProjectorRoundTrip : public ::testing::TestWithParam<ProjectorCase> {};

// Checks the projector piece by piece before extracting from it, so that matching mistakes in
// making and extracting can't cancel out. The layout is the template's first `stubSize` bytes, the
// movie unchanged, then an 8-byte trailer.
TEST_P(ProjectorRoundTrip, MakeThenExtractGivesTheMovieBack)
{
    const ProjectorCase& c = GetParam();
    DataFolder data;
    TempFolder work;
    Bytes movie = PlainMovie(Header{.version = c.version, .padding = 300000});
    if (c.compressed)
        movie = Compress(movie);
    const fs::path moviePath = work.write("movie.swf", movie);
    const fs::path projector = work.path("movie.exe");

    ConvertStatus status;
    ASSERT_TRUE(MakeProjector(moviePath, projector, data.tmp.dir(), &status)) << status.code;
    const Bytes out = ReadFile(projector);
    ASSERT_EQ(out.size(), c.stubSize + movie.size() + 8);
    const Bytes& stub = c.stubSize == TEMPLATE5_SIZE ? data.template5 : data.template6;
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(c.stubSize), out.begin()));
    EXPECT_TRUE(std::equal(movie.begin(), movie.end(), out.begin() + static_cast<std::ptrdiff_t>(c.stubSize)));
    const std::size_t t = out.size() - 8;
    // The trailer begins with a fixed signature, 0xFA123456 stored low byte first, followed by the
    // movie's length in the same order. A plain movie here has 300000 + 31 = 300031 bytes, or
    // 0x493FF, so its length bytes are FF 93 04 00.
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(t), out.begin() + static_cast<std::ptrdiff_t>(t) + 4),
        (Bytes{0x56, 0x34, 0x12, 0xFA}));
    EXPECT_EQ(out[t + 4] | out[t + 5] << 8 | out[t + 6] << 16 | out[t + 7] << 24, static_cast<int>(movie.size()));
    struct stat st {};
    ASSERT_EQ(::stat(projector.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    TSWFParser parser(projector);
    EXPECT_EQ(parser.GetFileKind(), c.kind);

    const fs::path back = work.path("back.swf");
    ASSERT_TRUE(ExtractSwfFromProjector(projector, back));
    EXPECT_EQ(ReadFile(back), movie);
}

// The template depends on packing as well as version: a plain version 5 movie takes Template5,
// while the same version compressed takes Template6, like the version 6 and 9 rows.
INSTANTIATE_TEST_SUITE_P(Stubs, ProjectorRoundTrip,
    ::testing::Values(ProjectorCase{"PlainVersion5", 5, false, TEMPLATE5_SIZE, skProjector},
        ProjectorCase{"PlainVersion6", 6, false, TEMPLATE6_SIZE, skProjector},
        ProjectorCase{"CompressedVersion5", 5, true, TEMPLATE6_SIZE, skCSWFProjector},
        ProjectorCase{"CompressedVersion9", 9, true, TEMPLATE6_SIZE, skCSWFProjector}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MakeProjector, RefusesShortMoviesMissingAndShortTemplates)
{
    TempFolder work;
    DataFolder data;
    const fs::path target = work.path("p.exe");

    ConvertStatus status;
    // The shortest movie accepted is 21 bytes: 20 is refused as no movie, 21 passes and does write
    // the target.
    EXPECT_FALSE(MakeProjector(work.write("20.swf", fixtures::Signature("FWS", 20)), target, data.tmp.dir(), &status));
    EXPECT_EQ(status.code, ConvertNotAMovie);
    EXPECT_TRUE(MakeProjector(work.write("21.swf", fixtures::Signature("FWS", 21)), target, data.tmp.dir(), &status));
    // The one successful call made this file; it must go, or the listing at the end would contain
    // it.
    fs::remove(target);

    TempFolder emptyData;
    EXPECT_FALSE(MakeProjector(work.path("21.swf"), target, emptyData.dir(), &status));
    EXPECT_EQ(status.code, ConvertMissingTemplate);

    TempFolder shortData;
    // One byte below the stub size is too short, while the data folder's templates, one byte above
    // it, are accepted. The movie is plain version 5 so that Template5 is the file asked for.
    shortData.write("Template5.bin", StubBytes(TEMPLATE5_SIZE - 1));
    EXPECT_FALSE(
        MakeProjector(work.write("v5.swf", PlainMovie(Header{.version = 5})), target, shortData.dir(), &status));
    EXPECT_EQ(status.code, ConvertShortTemplate);

    EXPECT_EQ(work.names(), (std::vector<std::string>{"20.swf", "21.swf", "v5.swf"}));
}

// The missing template has to be noticed before the target is touched: opening it for writing
// first would leave it empty instead of with its three bytes.
TEST(MakeProjector, FailureKeepsAnExistingTarget)
{
    TempFolder work;
    TempFolder noTemplates;
    const fs::path target = work.write("p.exe", Bytes{1, 2, 3});
    EXPECT_FALSE(MakeProjector(work.write("m.swf", PlainMovie(Header{})), target, noTemplates.dir()));
    EXPECT_EQ(ReadFile(target), (Bytes{1, 2, 3}));
}

// ---------------------------------------------------------------------------

TEST(ExtractSwfFromProjector, MovieAtAnOffsetWithoutTrailerKeepsItsLastBytes)
{
    // Without a trailer there is no stated length, so the movie is found at a probed offset and
    // runs to the end of the file. Taking off 8 bytes for a trailer that isn't there would cut its
    // end.
    TempFolder work;
    const Bytes movie = PlainMovie(Header{});
    const fs::path out = work.path("out.swf");
    ASSERT_TRUE(ExtractSwfFromProjector(work.write("p.exe", MovieAt(0x24000, movie)), out));
    EXPECT_EQ(ReadFile(out), movie);
}

TEST(ExtractSwfFromProjector, BadProjectorsWriteNothing)
{
    const Bytes movie = PlainMovie(Header{});
    // Appends a trailer with a chosen, wrong length behind a movie at offset 100, a place that
    // isn't probed, so that falling back from the trailer to the fixed offsets finds nothing
    // either.
    const auto withTrailer = [&](std::int32_t length) { return Trailer(MovieAt(100, movie), length); };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}}, {"twentyBytes", fixtures::Signature("FWS", 20)}, {"trailerZero", withTrailer(0)},
        {"trailerNegative", withTrailer(-1)}, {"trailerPastFile", withTrailer(1 << 30)},
        {"ninthOffsetOnly", MovieAt(0x102000, movie)}, // only the first eight offsets are probed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        const fs::path source = work.write("p.exe", c.bytes);
        ConvertStatus status;
        EXPECT_FALSE(ExtractSwfFromProjector(source, work.path("out.swf"), &status));
        EXPECT_EQ(status.code, ConvertNoMovie);
        EXPECT_EQ(work.names(), std::vector<std::string>{"p.exe"});
        EXPECT_EQ(ReadFile(source), c.bytes);
    }
}

// The projector itself is valid, so the refusal has to come from the two paths being the same
// file. It must come before the output is opened, which would destroy the movie about to be read.
TEST(ExtractSwfFromProjector, TargetEqualToSourceIsRefused)
{
    TempFolder work;
    const Bytes projector = ProjectorBytes(StubBytes(100), PlainMovie(Header{}));
    const fs::path source = work.write("p.exe", projector);
    ConvertStatus status;
    EXPECT_FALSE(ExtractSwfFromProjector(source, source, &status));
    EXPECT_EQ(status.code, ConvertSameFile);
    EXPECT_EQ(ReadFile(source), projector);
}

TEST(FindProjectorTrailer, StreamKeepsItsPosition)
{
    TempFolder work;
    const Bytes movie = PlainMovie(Header{});
    const fs::path p = work.write("p.exe", ProjectorBytes(StubBytes(100), movie));
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A position away from both ends is needed: a function that rewinds, or that stays where it
    // read the trailer, then fails the position check.
    std::fseek(f, 7, SEEK_SET);
    // The result is where the movie starts, right after the 100-byte stub, not where the trailer
    // itself lies.
    EXPECT_EQ(FindProjectorTrailer(f), 100u);
    EXPECT_EQ(std::ftell(f), 7);
    std::fclose(f);
}

// ---------------------------------------------------------------------------

TEST(Compression, CompressThenDecompressIsByteExact)
{
    // Bodies (bytes after the 8-byte header) below, exactly at and just past
    // whole MiB blocks of inflated output: padding + 23 bytes.
    for (const std::size_t padding : {700000u, 1048553u, 2097130u}) {
        SCOPED_TRACE(padding);
        TempFolder work;
        // The bodies come to 700023, 1048576 and 2097153 bytes: under one MiB, one MiB exactly,
        // and two MiB plus one byte. The rate's low byte isn't zero, so the later comparison of
        // the frame rate's fraction has something to compare.
        const Bytes plain = PlainMovie(Header{.version = 7, .rate = 0x1E80, .frames = 42, .padding = padding});
        const fs::path source = work.write("m.swf", plain);
        const fs::path packed = work.path("m_compressed.swf");
        const fs::path unpacked = work.path("m_uncompressed.swf");

        ConvertStatus status;
        ASSERT_TRUE(CompressSwf(source, packed, 6, &status));
        const Bytes c = ReadFile(packed);
        ASSERT_GT(c.size(), 10u);
        // The first 8 bytes stay outside the zlib stream. Just the first letter changes, from F to
        // C; the length field still gives the size of the plain movie, not of the packed file.
        EXPECT_EQ(Bytes(c.begin(), c.begin() + 8), (Bytes{'C', 'W', 'S', 7, plain[4], plain[5], plain[6], plain[7]}));
        EXPECT_EQ(c[8], 0x78); // zlib wrapper at level 6
        EXPECT_EQ(c[9], 0x9C);
        EXPECT_LT(c.size(), plain.size());

        ASSERT_TRUE(DecompressSwf(packed, unpacked, &status));
        EXPECT_FALSE(status.truncated);
        EXPECT_EQ(status.bytesWritten, plain.size());
        EXPECT_EQ(ReadFile(unpacked), plain);

        // The compressed copy reads the same header facts.
        TSWFParser a(source), b(packed);
        ASSERT_TRUE(a.ReadSWFHeader());
        ASSERT_TRUE(b.ReadCSWFHeader());
        EXPECT_EQ(std::tuple(a.GetVersion(), a.GetWidth(), a.GetHeight(), a.GetFrameRate(), a.GetFrameRateFraction(),
                      a.GetFrameCount()),
            std::tuple(b.GetVersion(), b.GetWidth(), b.GetHeight(), b.GetFrameRate(), b.GetFrameRateFraction(),
                b.GetFrameCount()));
    }
}

TEST(Compression, RefusedInputsLeaveNoOutput)
{
    const Bytes plain = PlainMovie(Header{});
    Bytes offByOne = plain;
    // Offset 4 holds the header's length field, which must equal the file's size; one more is
    // already refused.
    PutLe32(offByOne, 4, static_cast<std::uint32_t>(plain.size() + 1));
    const struct {
        const char* name;
        Bytes bytes;
        int code;
    } cases[] = {
        {"empty", {}, ConvertNotUncompressed},
        {"compressed", Compress(plain), ConvertNotUncompressed},
        {"lzma", LzmaPack(plain), ConvertNotUncompressed},
        {"lengthOffByOne", offByOne, ConvertBadInputLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        const fs::path source = work.write("m.swf", c.bytes);
        ConvertStatus status;
        EXPECT_FALSE(CompressSwf(source, work.path("out.swf"), 6, &status));
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(work.names(), std::vector<std::string>{"m.swf"});
        EXPECT_EQ(ReadFile(source), c.bytes);
    }
}

TEST(Compression, DecompressingAPlainMovieFails)
{
    TempFolder work;
    const fs::path source = work.write("m.swf", PlainMovie(Header{}));
    ConvertStatus status;
    // There is nothing to inflate in a plain movie, and the call reports that rather than copying
    // it. The exact text is checked along with the code, so rewording the message breaks this
    // test.
    EXPECT_FALSE(DecompressSwf(source, work.path("out.swf"), &status));
    EXPECT_EQ(status.code, ConvertDecompressionError);
    EXPECT_EQ(status.text, "Decompression error!");
    EXPECT_EQ(work.names(), std::vector<std::string>{"m.swf"});

    EXPECT_FALSE(DecompressSwf(work.write("e.swf", {}), work.path("out.swf"), &status));
    EXPECT_EQ(work.names(), (std::vector<std::string>{"e.swf", "m.swf"}));
}

// Both packings a movie comes in unpack to the same plain movie.
TEST(Compression, ZlibAndLzmaMoviesDecompressByteExact)
{
    const Bytes plain = PlainMovie(Header{.version = 10, .rate = 0x1E80, .frames = 7, .padding = 300000});
    for (const auto& [name, packed] : {std::pair{"zlib", Compress(plain)}, std::pair{"lzma", LzmaPack(plain)}}) {
        SCOPED_TRACE(name);
        TempFolder work;
        const fs::path out = work.path("out.swf");
        ConvertStatus status;
        ASSERT_TRUE(DecompressSwf(work.write("packed.swf", packed), out, &status));
        EXPECT_FALSE(status.truncated);
        EXPECT_EQ(ReadFile(out), plain);
    }
}

// A body that breaks off is not a failure: the call returns true, keeps what could be inflated and
// reports the loss in `status.truncated`, which a caller therefore has to read as well as the
// result.
TEST(Compression, TruncatedBodyGivesWhatInflatedAndSaysSo)
{
    const Bytes plain = PlainMovie(Header{.padding = 200000});
    for (const auto& [name, whole] : {std::pair{"zlib", Compress(plain)}, std::pair{"lzma", LzmaPack(plain)}}) {
        SCOPED_TRACE(name);
        TempFolder work;
        Bytes packed = whole;
        packed.resize(packed.size() / 2);
        const fs::path out = work.path("out.swf");
        ConvertStatus status;
        ASSERT_TRUE(DecompressSwf(work.write("cut.swf", packed), out, &status));
        EXPECT_TRUE(status.truncated);
        const Bytes got = ReadFile(out);
        ASSERT_GT(got.size(), 1000u);
        ASSERT_LT(got.size(), plain.size());
        // The three signature bytes are left out of the comparison. From the version byte on the
        // bytes must match, the length field included, so the partial file still declares the
        // whole movie's length.
        EXPECT_TRUE(std::equal(got.begin() + 3, got.end(), plain.begin() + 3));
    }
}

// ---------------------------------------------------------------------------

TEST(ExtractSwfFromEnhancedProjector, MovieComesOutByteExact)
{
    TempFolder work;
    const Bytes movie = Compress(PlainMovie(Header{.padding = 5000}));
    // Two layers: a complete standard projector, with stub, movie and trailer, is stored as a
    // resource of an outer executable. Extraction has to find the resource first and then use the
    // trailer inside it.
    const fs::path source = work.write("e.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(300), movie)));
    const fs::path out = work.path("out.swf");
    ASSERT_TRUE(ExtractSwfFromEnhancedProjector(source, out));
    EXPECT_EQ(ReadFile(out), movie);
}

// The in-memory reading finds the movie where extraction does, for both
// builds of projector, and refuses what extraction refuses.
TEST(ReadProjectorMovie, GivesTheBytesExtractionWritesAndNothingWhenThereIsNone)
{
    const Bytes movie = PlainMovie(Header{.padding = 5000});
    const Bytes packed = Compress(movie);
    const struct {
        const char* name;
        Bytes file;
        // Selects the search to use; the last row shows that asking for the wrong one doesn't fall
        // back to the other.
        bool enhanced;
        Bytes expected; // empty: nothing is found
        int code;
    } rows[] = {
        {"standard", ProjectorBytes(StubBytes(300), movie), false, movie, ConvertOk},
        {"no trailer, at a probed offset", MovieAt(0x24000, movie), false, movie, ConvertOk},
        {"enhanced", EnhancedProjectorBytes(ProjectorBytes(StubBytes(300), packed)), true, packed, ConvertOk},
        {"no movie", StubBytes(5000), false, {}, ConvertNoMovie},
        {"ninth offset only", MovieAt(0x102000, movie), false, {}, ConvertNoMovie},
        {"a standard projector read as enhanced", ProjectorBytes(StubBytes(300), movie), true, {}, ConvertNoMovie},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder work;
        const fs::path source = work.write("p.exe", row.file);
        ConvertStatus status;
        EXPECT_EQ(ReadProjectorMovie(source, row.enhanced, 1 << 20, &status), row.expected);
        EXPECT_EQ(status.code, row.code);
        if (!row.expected.empty()) {
            const fs::path out = work.path("out.swf");
            ASSERT_TRUE(
                row.enhanced ? ExtractSwfFromEnhancedProjector(source, out) : ExtractSwfFromProjector(source, out));
            EXPECT_EQ(ReadFile(out), row.expected);
            // A movie longer than the limit is not read.
            EXPECT_TRUE(ReadProjectorMovie(source, row.enhanced, row.expected.size() - 1, &status).empty());
            EXPECT_EQ(status.code, ConvertTooLarge);
        }
        EXPECT_EQ(ReadFile(source), row.file);
    }
}

TEST(ExtractSwfFromEnhancedProjector, TrailerLengthLimits)
{
    const Bytes movie = PlainMovie(Header{});
    // Resource = 22 stub bytes + movie + trailer: L = R - 30 exactly.
    const Bytes atLimit = ProjectorBytes(StubBytes(22), movie);
    // With a movie of 1000 bytes the resource above has 22 + 1000 + 8 = 1030 bytes and allows 1030
    // - 30 = 1000. One stub byte fewer makes it 1029, which allows 999, and the movie is one byte
    // too long.
    Bytes overLimit = ProjectorBytes(StubBytes(21), movie);
    Bytes badSignature = atLimit;
    badSignature[badSignature.size() - 8] ^= 1;
    Bytes zeroLength = atLimit;
    PutLe32(zeroLength, zeroLength.size() - 4, 0);

    // The codes tell the checks apart: a spoiled signature, or a resource too small to hold one,
    // counts as no movie, while a wrong length behind a good signature has a code of its own.
    const struct {
        const char* name;
        Bytes resource;
        int code;
    } cases[] = {
        {"atLimit", atLimit, ConvertOk},
        {"oneOver", overLimit, ConvertBadTrailerLength},
        {"badSignature", badSignature, ConvertNotAMovie},
        {"zeroLength", zeroLength, ConvertBadTrailerLength},
        {"tinyResource", Bytes{1, 2, 3}, ConvertNotAMovie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        const Bytes exe = EnhancedProjectorBytes(c.resource);
        const fs::path source = work.write("e.exe", exe);
        ConvertStatus status;
        EXPECT_EQ(ExtractSwfFromEnhancedProjector(source, work.path("out.swf"), &status), c.code == ConvertOk);
        EXPECT_EQ(status.code, c.code);
        if (c.code == ConvertOk)
            EXPECT_EQ(ReadFile(work.path("out.swf")), movie);
        else
            EXPECT_EQ(work.names(), std::vector<std::string>{"e.exe"});
        EXPECT_EQ(ReadFile(source), exe);
    }
}

TEST(ExtractSwfFromEnhancedProjector, BrokenResourceOffsetsFindNothing)
{
    const Bytes projector = ProjectorBytes(StubBytes(64), PlainMovie(Header{}));
    // One valid executable serves all the rows; each overwrites a single 32-bit field in its own
    // copy, so a failure points to the check that this field needs.
    testsupport::PeBuilt pe = testsupport::BuildPe({{{10, {}}, {140, {}}, 0x409, projector}});
    const struct {
        const char* name;
        // Byte offset in the file of the field to overwrite. In a resource data entry the address
        // comes first and the size 4 bytes later; the value at 0x3C says where the PE header is.
        std::size_t at;
        // In 0x8FFFFFF0 the top bit marks the entry as pointing to a subdirectory, so it still
        // reads as one, at offset 0x0FFFFFF0, far past the section.
        std::uint32_t value;
    } breaks[] = {
        {"dataRvaOutsideSections", pe.dataEntryOffsets[0], 0x00F00000},
        {"dataSizePastSection", pe.dataEntryOffsets[0] + 4, 0x7FFFFFFF},
        {"typeDirectoryPastSection", pe.subdirectoryEntryOffsets[0] + 4, 0x8FFFFFF0},
        {"resourceTableOutsideSections", pe.dataDirectoryOffset, 0x00900000},
        {"peHeaderPastFile", 0x3C, 0x7FFFFFF0},
    };
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.name);
        TempFolder work;
        Bytes exe = pe.bytes;
        PutLe32(exe, b.at, b.value);
        const fs::path source = work.write("e.exe", exe);
        ConvertStatus status;
        EXPECT_FALSE(ExtractSwfFromEnhancedProjector(source, work.path("out.swf"), &status));
        EXPECT_EQ(status.code, ConvertNoMovie);
        EXPECT_EQ(work.names(), std::vector<std::string>{"e.exe"});
        // The parser gets the same broken file and must not take it for a projector either.
        TSWFParser parser(source);
        EXPECT_EQ(parser.GetFileKind(), skUnknown);
        EXPECT_FALSE(parser.ReadEnhancedProjectorHeader());
    }
}

} // namespace

namespace {

// Every inflate has a cap: a stream that inflates past it stops there, says
// so, and keeps what came before.
TEST(Inflate, StopsAtItsCapAndSaysWhy)
{
    const std::vector<std::uint8_t> zeros(1 << 20);
    const std::vector<std::uint8_t> packed = swf::zlibCompress(zeros);
    struct Case {
        const char* what;
        // A view, not a copy: the buffers it looks at, `packed` and `noise`, have to outlive the
        // list of cases.
        std::span<const std::uint8_t> in;
        std::size_t limit;
        // Zero means that the length is not checked; for the cut stream, how much comes out is
        // left open.
        std::size_t size;
        // No flag at all is an outcome too: a stream that simply runs out has neither ended, nor
        // met the cap, nor been found damaged.
        bool ended, capped, damaged;
    };
    // The low four bits of a zlib stream's first byte must be 8 for deflate; 0xA5 has 5 there, so
    // the header is already invalid.
    const std::vector<std::uint8_t> noise(64, 0xA5);
    const std::vector<Case> cases{
        {"whole", packed, zeros.size() + 1, zeros.size(), true, false, false},
        {"capped", packed, 4096, 4096, false, true, false},
        {"cut short", std::span(packed).first(packed.size() / 2), zeros.size() + 1, 0, false, false, false},
        {"not zlib", noise, 4096, 0, false, false, true},
    };
    for (const Case& c : cases) {
        swf::InflateOutcome outcome;
        const auto out = swf::inflateBytes(c.in, c.limit, &outcome);
        if (c.size) {
            EXPECT_EQ(out.size(), c.size) << c.what;
        }
        EXPECT_EQ(outcome.ended, c.ended) << c.what;
        EXPECT_EQ(outcome.capped, c.capped) << c.what;
        EXPECT_EQ(outcome.damaged, c.damaged) << c.what;
    }
}

} // namespace
