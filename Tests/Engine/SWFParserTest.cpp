// File kinds and header facts over movies, projectors and enhanced
// projectors written by the tests themselves.

#include "Tests/Support/Corpus.h"
#include "Tests/Engine/MovieFixtures.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Engine/SWFParser.h"
#include "Engine/SwfStream.h"
#include "Engine/Convert.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;
using namespace swf;
using namespace fixtures;

namespace {

// Builds movie and projector files in a temporary folder, parses them and compares the reported
// kind and header values with expected ones. The tables pair file bytes with answers, and the
// parameterised tests write those bytes to disk, ask a parser for the kind, run the header reader
// for that kind and then check the getters. Further tests hold the parser against a separate
// reading of real movies, and run the corpus_report program as a child process to check the lines
// it prints.
struct KindCase {
    const char* name;
    std::function<Bytes()> make;
    TSWFFileKind kind;          // main program
    TSWFFileKind annotatorKind; // annotator variant
};

// Built on the first call and kept for the rest of the run. The reference is to const data, and
// KindCases takes its own copy.
const Bytes& SmallMovie()
{
    static const Bytes m = PlainMovie(Header{});
    return m;
}

// The makers capture the movies by value because they run later, inside the test bodies, when this
// function's locals are gone.
std::vector<KindCase> KindCases()
{
    const Bytes movie = SmallMovie();
    const Bytes cmovie = Compress(movie);
    const Bytes zmovie = LzmaPack(movie);
    const Bytes v5 = PlainMovie(Header{.version = 5});
    // Many rows are near misses of one another: an FWS signature in 20 bytes is unknown, in 21
    // bytes it is skSWF. The rows with a bad trailer length still hold a real movie at offset 100,
    // so a movie being present is not enough. The trailer takes 8 bytes, so a length of 100 +
    // movie size + 8 equals the whole file and would put the movie's start at -8.
    return {
        {"Empty", [] { return Bytes{}; }, skUnknown, skUnknown},
        {"FWS20Bytes", [] { return fixtures::Signature("FWS", 20); }, skUnknown, skUnknown},
        {"FWS21Bytes", [] { return fixtures::Signature("FWS", 21); }, skSWF, skSWF},
        {"CWS20Bytes", [] { return fixtures::Signature("CWS", 20); }, skUnknown, skUnknown},
        {"PlainMovie", [=] { return movie; }, skSWF, skSWF},
        {"CompressedMovie", [=] { return cmovie; }, skCSWF, skCSWF},
        // LZMA packing is a compressed movie like zlib's.
        {"LzmaMovie", [=] { return zmovie; }, skCSWF, skCSWF},
        {"ZWS20Bytes", [] { return fixtures::Signature("ZWS", 20); }, skUnknown, skUnknown},
        {"ProjectorOfAnLzmaMovie", [=] { return ProjectorBytes(StubBytes(0xCD000), zmovie); }, skCSWFProjector,
            skCSWFProjector},
        {"OtherLetterBeforeWS", [] { return fixtures::Signature("XWS", 40); }, skUnknown, skUnknown},
        {"Template5Projector", [=] { return ProjectorBytes(StubBytes(0x5C000), v5); }, skProjector, skProjector},
        {"Template6ProjectorPlainViaTrailer", [=] { return ProjectorBytes(StubBytes(0xCD000), movie); }, skProjector,
            skProjector},
        {"Template6ProjectorCompressedViaTrailer", [=] { return ProjectorBytes(StubBytes(0xCD000), cmovie); },
            skCSWFProjector, skCSWFProjector},
        {"PlainAtNinthOffsetNoTrailer", [=] { return MovieAt(0x102000, movie); }, skProjector, skProjector},
        {"CompressedAtFirstOffsetNoTrailer", [=] { return MovieAt(0x24000, cmovie); }, skCSWFProjector,
            skCSWFProjector},
        {"SmallFileWithTrailer", [=] { return ProjectorBytes(StubBytes(100), movie); }, skProjector, skProjector},
        {"SignatureAtOffsetEqualToSize", [] { return StubBytes(0x24000); }, skUnknown, skUnknown},
        {"TrailerLengthZero", [=] { return Trailer(MovieAt(100, movie), 0); }, skUnknown, skUnknown},
        {"TrailerLengthNegative", [=] { return Trailer(MovieAt(100, movie), -5); }, skUnknown, skUnknown},
        {"TrailerLengthEqualsFileSize",
            [=] { return Trailer(MovieAt(100, movie), static_cast<std::int32_t>(100 + movie.size() + 8)); }, skUnknown,
            skUnknown},
        {"TrailerLengthPastFile", [=] { return Trailer(MovieAt(100, movie), 0x7FFFFFFF); }, skUnknown, skUnknown},
        {"EnhancedProjectorPlain", [=] { return EnhancedProjectorBytes(ProjectorBytes(StubBytes(64), movie)); },
            skEnhancedProjector, skUnknown},
        {"EnhancedProjectorCompressedPe32Plus",
            [=] { return EnhancedProjectorBytes(ProjectorBytes(StubBytes(64), cmovie), true); }, skEnhancedProjector,
            skUnknown},
        {"EnhancedProjectorWithoutMovie",
            [] { return EnhancedProjectorBytes(ProjectorBytes(StubBytes(64), StubBytes(40))); }, skUnknown, skUnknown},
        {"ExecutableWithoutResource140",
            [] {
                // The one resource here carries 141, next to the 140 of the row's name, so having
                // some resource must not be enough for the enhanced kind.
                return testsupport::BuildPe({{{10, {}}, {141, {}}, 0x409, Bytes(50, 1)}}).bytes;
            },
            skUnknown, skUnknown},
        {"NoiseStartingMZ", [] { return StubBytes(5000); }, skUnknown, skUnknown},
    };
}

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, MainAndAnnotatorKinds)
{
    TempFolder tmp;
    const Bytes bytes = GetParam().make();
    const fs::path path = tmp.write("file.bin", bytes);
    TSWFParser parser(path);
    EXPECT_EQ(parser.GetFileKind(), GetParam().kind);
    // The size is that of the whole file, stub and trailer included, and it is expected for
    // unknown and empty files too.
    EXPECT_EQ(parser.GetFileSize(), static_cast<std::int64_t>(bytes.size()));
    // TSwfParser differs from TSWFParser only in letter case but is a separate class: for a
    // working enhanced projector it must answer skUnknown where the other answers
    // skEnhancedProjector.
    TSwfParser annotator(path);
    EXPECT_EQ(annotator.GetFileKind(), GetParam().annotatorKind);

    // The single tests agree with the kind.
    TSWFParser single(path);
    const TSWFFileKind k = GetParam().kind;
    EXPECT_EQ(single.IsSWF(), k == skSWF);
    EXPECT_EQ(single.IsCSWF(), k == skCSWF);
    // This relies on the enum placing the projector kinds from skProjector upwards. For lower
    // kinds the three projector tests are not asserted, so the table settles nothing about their
    // answers there.
    if (k >= skProjector) {
        EXPECT_EQ(single.IsProjector(), k == skProjector);
        EXPECT_EQ(single.IsCSWFProjector(), k == skCSWFProjector);
        EXPECT_EQ(single.IsEnhancedProjector(), k == skEnhancedProjector);
    }
    // A file of a known kind has a readable header.
    if (k != skUnknown && bytes.size() > 21) {
        EXPECT_TRUE(parser.ReadHeaderOfKind(k));
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Files, KindTable, ::testing::ValuesIn(KindCases()), [](const auto& p) { return std::string(p.param.name); });

// A path that cannot be read as a file must not make the constructor throw. It shows up as
// skUnknown and as false from the header readers.
TEST(SwfKind, MissingFileAndFolderAreUnknown)
{
    TempFolder tmp;
    TSWFParser missing(tmp.dir() / "nothing.swf");
    EXPECT_EQ(missing.GetFileKind(), skUnknown);
    EXPECT_FALSE(missing.ReadSWFHeader());
    TSWFParser folder(tmp.dir());
    EXPECT_EQ(folder.GetFileKind(), skUnknown);
    EXPECT_FALSE(folder.ReadCSWFHeader());
}

// ---------------------------------------------------------------------------

struct FactsCase {
    const char* name;
    Header header;
    // Width and height are in pixels, the RECT's extent in twips divided by 20. The header's rate
    // is split in two: 0x1880 gives rate 0x18 = 24 and fraction 0x80.
    std::int32_t width, height, rate, fraction, frames;
};

class HeaderFacts : public ::testing::TestWithParam<FactsCase> {};

// Compares values that a header read has already stored, so call it only after that read
// succeeded.
void ExpectFacts(const TSWFParser& p, const FactsCase& c)
{
    EXPECT_EQ(p.GetVersion(), c.header.version);
    EXPECT_EQ(p.GetWidth(), c.width);
    EXPECT_EQ(p.GetHeight(), c.height);
    EXPECT_EQ(p.GetFrameRate(), c.rate);
    EXPECT_EQ(p.GetFrameRateFraction(), c.fraction);
    EXPECT_EQ(p.GetFrameCount(), c.frames);
}

TEST_P(HeaderFacts, EveryReaderGivesTheSameFacts)
{
    const FactsCase& c = GetParam();
    TempFolder tmp;
    const Bytes plain = PlainMovie(c.header);
    const Bytes compressed = Compress(plain);
    const Bytes lzma = LzmaPack(plain);
    // One movie in nine wrappings. The header facts must not depend on packing or container, so a
    // single expected row serves them all, and only the kind differs.
    struct Variant {
        const char* file;
        Bytes bytes;
        TSWFFileKind kind;
    } variants[] = {
        {"plain.swf", plain, skSWF},
        {"compressed.swf", compressed, skCSWF},
        {"lzma.swf", lzma, skCSWF},
        {"projectorLzma.exe", ProjectorBytes(StubBytes(0x24000), lzma), skCSWFProjector},
        {"enhancedLzma.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(40), lzma)), skEnhancedProjector},
        {"projector5.exe", ProjectorBytes(StubBytes(0x5C000), plain), skProjector},
        {"projector6.exe", ProjectorBytes(StubBytes(0xCD000), compressed), skCSWFProjector},
        {"enhanced.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(40), plain)), skEnhancedProjector},
        {"enhancedc.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(40), compressed)), skEnhancedProjector},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.file);
        TSWFParser p(tmp.write(v.file, v.bytes));
        // Stops the test on a wrong kind, since the next step picks the header reader by that
        // kind.
        ASSERT_EQ(p.GetFileKind(), v.kind);
        ASSERT_TRUE(p.ReadHeaderOfKind(v.kind));
        ExpectFacts(p, c);
        // The projector files are longer than the movie's length field says, yet no mismatch is
        // expected, because the container's size is not what the field describes.
        EXPECT_FALSE(p.HasLengthMismatch());
        EXPECT_EQ(p.GetFileSize(), static_cast<std::int64_t>(v.bytes.size()));
    }
}

// Extents are absolute differences, so the inverted RECT gives |0 - 2000| / 20 = 100. The 31-bit
// row spans 2^30 - 1 + 2^30 = 2147483647 twips, the largest 32-bit signed value, and 2147483647 /
// 20 truncates to 107374182. Division drops the remainder: 39 twips are 1 pixel and 19 are 0.
INSTANTIATE_TEST_SUITE_P(Rects, HeaderFacts,
    ::testing::Values(FactsCase{"Stage550x400", Header{}, 550, 400, 12, 0, 1},
        FactsCase{"NegativeCoordinates", Header{.xmin = -11000, .xmax = 22000, .ymin = -8000, .ymax = 16000}, 1650,
            1200, 12, 0, 1},
        FactsCase{"InvertedRect", Header{.xmin = 2000, .xmax = 0, .ymin = 1000, .ymax = -1000}, 100, 100, 12, 0, 1},
        FactsCase{"FieldSizeZero", Header{.xmin = 0, .xmax = 0, .ymin = 0, .ymax = 0, .fieldBits = 0, .padding = 10}, 0,
            0, 12, 0, 1},
        FactsCase{"FieldSize31",
            Header{.xmin = -(1 << 30), .xmax = (1 << 30) - 1, .ymin = 0, .ymax = 20, .fieldBits = 31}, 107374182, 1, 12,
            0, 1},
        FactsCase{
            "RateWithFraction", Header{.version = 8, .rate = 0x1880, .frames = 0xFFFF}, 550, 400, 24, 0x80, 0xFFFF},
        FactsCase{"TruncatingTwips", Header{.version = 4, .xmax = 39, .ymax = 19, .fieldBits = 7}, 1, 0, 12, 0, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// With a field size of 0 the RECT is just its 5-bit count padded to one byte, at offset 8. The
// rate follows low byte first, so 0x1E40 puts 0x40 at offset 9 and 0x1E at offset 10.
TEST(SwfHeader, FieldSizeZeroPutsFractionAtByte9)
{
    TempFolder tmp;
    Bytes b = PlainMovie(Header{.xmin = 0, .xmax = 0, .ymin = 0, .ymax = 0, .fieldBits = 0, .rate = 0x1E40});
    // Checks the fixture's layout first, so that a later failure points at the reader.
    ASSERT_EQ(b[9], 0x40);
    TSWFParser p(tmp.write("m.swf", b));
    ASSERT_TRUE(p.ReadSWFHeader());
    EXPECT_EQ(p.GetFrameRateFraction(), 0x40);
    EXPECT_EQ(p.GetFrameRate(), 0x1E);
}

TEST(SwfHeader, LengthMismatch)
{
    TempFolder tmp;
    const Bytes good = PlainMovie(Header{});
    TSWFParser same(tmp.write("same.swf", good));
    ASSERT_TRUE(same.ReadSWFHeader());
    EXPECT_FALSE(same.HasLengthMismatch());

    // The length field claims one byte more than the file has, the smallest possible disagreement.
    const Bytes off = PlainMovie(Header{.lengthField = static_cast<std::uint32_t>(good.size() + 1)});
    TSWFParser p(tmp.write("off.swf", off));
    ASSERT_TRUE(p.ReadSWFHeader());
    EXPECT_TRUE(p.HasLengthMismatch());
    // A mismatch is only reported. The read still succeeds and the facts are available.
    EXPECT_EQ(p.GetWidth(), 550);

    // Inside an enhanced projector the movie's own length is what counts.
    TSWFParser e(tmp.write("e.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(40), off))));
    ASSERT_TRUE(e.ReadEnhancedProjectorHeader());
    // The container's size differs from the field in any case, so this check gains its meaning
    // from the enhanced projectors in HeaderFacts, where a correct field gives no mismatch.
    EXPECT_TRUE(e.HasLengthMismatch());
    // A compressed movie never reports a mismatch.
    TSWFParser c(tmp.write("c.swf", Compress(off)));
    ASSERT_TRUE(c.ReadCSWFHeader());
    EXPECT_FALSE(c.HasLengthMismatch());
}

TEST(SwfHeader, BadInputsAnswerFalseAndKeepFacts)
{
    TempFolder tmp;
    TSWFParser p(tmp.write("good.swf", PlainMovie(Header{})));
    // The undamaged movie reads well, so the failures below come from what is done to the files.
    ASSERT_TRUE(p.ReadSWFHeader());

    // Not a plain movie: the facts stay.
    TSWFParser notPlain(tmp.write("c.swf", Compress(PlainMovie(Header{}))));
    EXPECT_FALSE(notPlain.ReadSWFHeader());
    // This parser is fresh, so 0 is its starting width: the failed read stored nothing.
    EXPECT_EQ(notPlain.GetWidth(), 0);

    // A header cut inside the RECT.
    Bytes cut = PlainMovie(Header{.fieldBits = 31});
    // With 31-bit fields the RECT takes 5 + 4 * 31 = 129 bits, or 17 bytes, and the whole header 8
    // + 17 + 4 = 29. Cutting at 21 keeps enough for the kind test but ends inside the RECT.
    cut.resize(21);
    TSWFParser shortPlain(tmp.write("cut.swf", cut));
    EXPECT_EQ(shortPlain.GetFileKind(), skSWF);
    EXPECT_FALSE(shortPlain.ReadSWFHeader());

    // A compressed body that is no zlib stream.
    Bytes junk = fixtures::Signature("CWS", 64);
    // Starts at 8 to leave the signature, version and length alone. The first two body bytes
    // become 0x28 and 0x4D, and 0x284D = 10317 is not a multiple of 31, which a zlib header must
    // be, so inflating fails at once.
    for (std::size_t i = 8; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 37);
    TSWFParser broken(tmp.write("junk.swf", junk));
    EXPECT_FALSE(broken.ReadCSWFHeader());

    // A compressed body that stops after a few bytes of its stream.
    Bytes stub = Compress(PlainMovie(Header{}));
    // Keeps the 8 uncompressed bytes and 4 bytes of the zlib stream. The file is then also below
    // the 21 bytes a kind needs, so both the kind test and a direct read must turn it down.
    stub.resize(12);
    TSWFParser truncated(tmp.write("trunc.swf", stub));
    EXPECT_EQ(truncated.GetFileKind(), skUnknown); // 12 bytes
    EXPECT_FALSE(truncated.ReadCSWFHeader());
}

TEST(SwfHeader, TruncatedCompressedBodyStillGivesHeaderWhenItInflates)
{
    TempFolder tmp;
    const Bytes plain = PlainMovie(Header{.rate = 0x1980, .frames = 77, .padding = 5000});
    Bytes stored = Compress(plain, 0); // stored blocks: output follows input byte for byte
    // Keeps the 8 uncompressed bytes, 2 of zlib header, 5 of stored-block header and 30 of body.
    // The rest of the movie header needs only 13 of those 30, a 9-byte RECT and 4 bytes of rate
    // and frame count, so the reader must accept output from a stream that never ends.
    stored.resize(8 + 2 + 5 + 30);
    TSWFParser p(tmp.write("t.swf", stored));
    EXPECT_EQ(p.GetFileKind(), skCSWF);
    ASSERT_TRUE(p.ReadCSWFHeader());
    EXPECT_EQ(p.GetFrameCount(), 77);
    EXPECT_EQ(p.GetFrameRate(), 0x19);
}

TEST(SwfHeader, GetBitsEndsOnByteBoundary)
{
    const std::uint8_t data[] = {0xAB, 0xCD, 0xEF};
    std::size_t index = 0;
    // Counts the unread bits of data[index]. Together with index it is the whole read position,
    // and each call moves both on.
    unsigned left = 8;
    EXPECT_EQ(TSWFParser::GetBits(3, index, data, left), 0x5u); // 101
    EXPECT_EQ(TSWFParser::GetBits(5, index, data, left), 0x0Bu);
    EXPECT_EQ(index, 0u);
    // A field that ends on a byte boundary leaves index on the used-up byte with 0 bits left. The
    // step to the next byte happens in the following read.
    EXPECT_EQ(left, 0u);
    // Takes all of 0xCD and the high half of 0xEF, giving 0xCDE and leaving 4 bits in byte 2.
    EXPECT_EQ(TSWFParser::GetBits(12, index, data, left), 0xCDEu);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(left, 4u);
    EXPECT_EQ(TSWFParser::GetSBits(4, index, data, left), -1); // 1111
    // A zero-width field reads as 0, which a RECT with field size 0 depends on.
    EXPECT_EQ(TSWFParser::GetSBits(0, index, data, left), 0);
    // Past the end reads zeros.
    EXPECT_EQ(TSWFParser::GetBits(32, index, data, left), 0u);
}

TEST(SwfHeader, AnnotatorBackgroundColour)
{
    TempFolder tmp;
    const Bytes coloured = PlainMovie(Header{.background = 0x00332211u});
    TSwfParser plain(tmp.write("bg.swf", coloured));
    // ReadHeader needs no kind from the caller: the same call serves the plain, compressed and
    // projector files below.
    ASSERT_TRUE(plain.ReadHeader());
    EXPECT_EQ(plain.GetBackgroundColor(), 0x00332211u);
    EXPECT_EQ(plain.GetWidth(), 550);
    EXPECT_EQ(plain.GetFrameRate(), 12);

    TSwfParser compressed(tmp.write("bgc.swf", Compress(coloured)));
    ASSERT_TRUE(compressed.ReadHeader());
    EXPECT_EQ(compressed.GetBackgroundColor(), 0x00332211u);

    TSwfParser projector(tmp.write("bgp.exe", ProjectorBytes(StubBytes(0xCD000), coloured)));
    ASSERT_TRUE(projector.ReadHeader());
    EXPECT_EQ(projector.GetBackgroundColor(), 0x00332211u);

    // First tag ShowFrame: white.
    TSwfParser white(tmp.write("white.swf", PlainMovie(Header{})));
    ASSERT_TRUE(white.ReadHeader());
    EXPECT_EQ(white.GetBackgroundColor(), 0xFFFFFFu);

    // SetBackgroundColor with another length: white.
    Bytes odd = coloured;
    // Offset 21 is the first byte of the first tag, after 8 fixed bytes, a 9-byte RECT and 4 bytes
    // of rate and frame count. The tag word was 9 << 6 | 3 = 0x0243, so only the length changes
    // and the code stays 9.
    odd[21] = 0x44; // 0x0244: length 4
    TSwfParser oddLength(tmp.write("odd.swf", odd));
    ASSERT_TRUE(oddLength.ReadHeader());
    EXPECT_EQ(oddLength.GetBackgroundColor(), 0xFFFFFFu);

    TSwfParser unknown(tmp.write("none.bin", fixtures::Signature("XYZ", 100)));
    EXPECT_FALSE(unknown.ReadHeader());
}

// The list tells ActionScript 3 movies apart by their first tag, in every
// kind of file that holds a movie.
TEST(SwfHeader, ActionScript3FromTheFirstTag)
{
    struct Case {
        const char* what;
        // Zero means that no FileAttributes tag is written at all.
        std::uint8_t flags;
        bool longHeader;
        // When false, a SetBackgroundColor tag goes in front, and the AS3 flag behind it must then
        // be ignored.
        bool attributesFirst;
        std::uint8_t version;
        bool as3;
    };
    // The rows 0x19 and 0x01 differ from the bare 0x08 so that the reader has to test that one
    // bit: 0x19 is 0x10 + 0x08 + 0x01 and counts, 0x01 does not.
    const Case cases[] = {
        {"AS3 flag", 0x08, false, true, 10, true},
        {"AS3 flag, long tag header", 0x08, true, true, 11, true},
        {"AS3 and network flags", 0x19, false, true, 9, true},
        {"network flag only", 0x01, false, true, 8, false},
        {"AS3 flag on a tag that is not first", 0x08, false, false, 10, false},
        {"no FileAttributes", 0, false, false, 6, false},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool compressed : {false, true}) {
            SwfBuilder movie(c.version);
            movie.stage(300, 200).compressed(compressed);
            if (!c.attributesFirst)
                movie.setBackgroundColor(0xFFFFFFFF);
            // The long header takes 6 bytes instead of 2, which moves the flags byte from offset 2
            // of the tag to offset 6. A reader with a fixed offset would fail the long row.
            if (c.flags)
                movie.tag(69, {c.flags, 0, 0, 0}, c.longHeader);
            movie.showFrame();
            const Bytes bytes = movie.bytes();
            const std::pair<const char*, Bytes> files[] = {
                {"movie.swf", bytes},
                {"projector.exe", ProjectorBytes(StubBytes(0xCD000), bytes)},
            };
            for (const auto& [name, file] : files) {
                SCOPED_TRACE(name);
                TSWFParser parser(tmp.write(name, file));
                bool readOk = false;
                EXPECT_NE(parser.ReadFileKindAndHeader(readOk), skUnknown);
                // Prints the compressed flag on failure, because the two traces name only the row
                // and the file.
                ASSERT_TRUE(readOk) << compressed;
                EXPECT_EQ(parser.GetWidth(), 300);
                EXPECT_EQ(parser.UsesActionScript3(), c.as3) << compressed;
            }
        }
    }
}

TEST(SwfHeader, ParsersOnManyThreadsAgree)
{
    TempFolder tmp;
    std::vector<fs::path> files = {
        tmp.write("a.swf", PlainMovie(Header{.rate = 0x1800})),
        tmp.write("b.swf", Compress(PlainMovie(Header{.xmax = 20000, .padding = 3000}))),
        tmp.write("c.exe", EnhancedProjectorBytes(ProjectorBytes(StubBytes(40), Compress(PlainMovie(Header{}))))),
    };
    // Makes a new parser on each call, so the threads have only the files in common, and any
    // difference would come from state shared inside the parser's code.
    const auto facts = [&](const fs::path& f) {
        TSWFParser p(f);
        const auto kind = p.GetFileKind();
        const bool ok = p.ReadHeaderOfKind(kind);
        return std::tuple(kind, ok, p.GetWidth(), p.GetHeight(), p.GetFrameRate(), p.GetFrameCount());
    };
    // Filled on one thread before the others start, and only read by them afterwards.
    std::vector<decltype(facts(files[0]))> expected;
    for (const auto& f : files)
        expected.push_back(facts(f));
    // The threads only count differences. The single assertion is made after they have been
    // joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                if (facts(files[i % files.size()]) != expected[i % files.size()])
                    ++mismatches;
        });
    // The threads use this function's locals by reference, so they must end before the count is
    // read and the locals go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---------------------------------------------------------------------------
// Real movies, when the corpus is there.

// The plain header read with the stream reader, as a second opinion.
std::tuple<int, int, int, int, int, int> IndependentFacts(const Bytes& head)
{
    swf::SwfReader r(head);
    r.skip(3);
    const int version = r.u8();
    r.skip(4);
    const unsigned n = r.bits(5);
    // The four reads must happen in this order, xmin, xmax, ymin, ymax, and separate declarators
    // guarantee it. 64-bit values keep the differences below from overflowing.
    const std::int64_t x0 = r.sbits(n), x1 = r.sbits(n), y0 = r.sbits(n), y1 = r.sbits(n);
    // The RECT seldom fills whole bytes: with 15-bit fields it has 65 bits, so 7 bits of padding
    // follow before the rate.
    r.alignByte();
    const int fraction = r.u8();
    const int rate = r.u8();
    const int frames = r.u16();
    // The order must match the tuple the corpus test builds from the parser's getters.
    return {version, static_cast<int>(std::abs(x1 - x0) / 20), static_cast<int>(std::abs(y1 - y0) / 20), rate, fraction,
        frames};
}

TEST(SwfCorpus, FactsAgreeWithAnIndependentReading)
{
    MANTARO_REQUIRE_CORPUS();
    const fs::path corpus = testsupport::corpusDir();
    std::error_code ec;
    TempFolder tmp;
    int movies = 0;
    // Uses increment with an error code, since ++ would throw on an unreadable folder. Each step
    // sets ec afresh, so an error from is_regular_file skips one entry, while an error in the walk
    // itself ends it.
    for (fs::recursive_directory_iterator it(corpus, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        SCOPED_TRACE(it->path().string());
        TSWFParser p(it->path());
        const TSWFFileKind kind = p.GetFileKind();
        if (kind != skSWF && kind != skCSWF) {
            p.ReadHeaderOfKind(kind); // must not crash, whatever it answers
            continue;
        }
        fs::path plain = it->path();
        // IndependentFacts reads plain bytes only, so a compressed movie is first unpacked to a
        // scratch file, and skipped if that fails.
        if (kind == skCSWF) {
            plain = tmp.path("plain.swf");
            if (!DecompressSwf(it->path(), plain))
                continue;
        }
        std::ifstream in(plain, std::ios::binary);
        // 64 bytes are enough for any plain header: with the largest field size, 31, it takes 29.
        Bytes head(64);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // A movie shorter than 64 bytes fills only part of the buffer, and the rest is cut off so
        // that it is not taken for file content.
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (!p.ReadHeaderOfKind(kind))
            continue;
        ++movies;
        EXPECT_EQ(std::tuple(p.GetVersion(), p.GetWidth(), p.GetHeight(), p.GetFrameRate(), p.GetFrameRateFraction(),
                      p.GetFrameCount()),
            IndependentFacts(head));
    }
    // Puts the number of movies really compared into the test report. Skipped files are not in it.
    RecordProperty("movies", movies);
}

// Runs a program and answers its standard output.
std::string RunAndRead(const std::vector<std::string>& argv)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        // execv takes an array of non-const pointers. They point into argv's strings, which
        // outlive the call.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // The null pointer marks the end of the list for execv, which has no count to go by.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end has to be closed by now: read reports the end only when no write end
    // is left open, so the loop below would otherwise hang.
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Reaping comes after reading. The other way round, a child with more output than the pipe
    // holds would block on writing while the parent waits for it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that failed, was killed or could not be started gives a fixed text instead of its
    // output, and the callers' line counts then fail.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string("exit failure");
}

TEST(CorpusReport, OneLinePerFileSortedThenTotals)
{
    const char* bin = std::getenv("MANTARO_BIN_DIR");
    // Without the variable the path stays empty, and the test is skipped.
    const fs::path tool = bin ? fs::path(bin) / "corpus_report" : fs::path();
    std::error_code ec;
    if (tool.empty() || !fs::exists(tool, ec))
        GTEST_SKIP() << "corpus_report is not built";
    TempFolder tmp;
    fs::create_directories(tmp.dir() / "sub");
    tmp.write("b.swf", PlainMovie(Header{.rate = 0x0C80}));
    tmp.write("sub/a.swf", Compress(PlainMovie(Header{.version = 9, .frames = 3})));
    // The quote in the name checks that the report escapes it, and three bytes are too few for a
    // known kind.
    tmp.write("a\"q.bin", Bytes{1, 2, 3});
    ::mkfifo((tmp.dir() / "fifo").c_str(), 0600); // not a regular file: left out, never opened

    std::istringstream out(RunAndRead({tool.string(), tmp.dir().string()}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    // Three regular files and the totals line, in order of relative path, which puts sub/a.swf
    // last.
    ASSERT_EQ(lines.size(), 4u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind(R"({"path": "a\"q.bin", "kind": 0,)", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(R"({"path": "b.swf", "kind": 1, "version": 6, "fileSize": )", 0), 0u) << lines[1];
    // The report gives the rate as the raw 16-bit value: 0x0C80 is 12 * 256 + 128 = 3200.
    EXPECT_NE(
        lines[1].find(R"("width": 550, "height": 400, "frameRate": 3200, "frameCount": 1, "lengthMismatch": false)"),
        std::string::npos)
        << lines[1];
    // Other providers' fields may follow; the time comes last.
    EXPECT_NE(lines[1].rfind(R"(, "us": )"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].back(), '}');
    EXPECT_EQ(lines[2].rfind(R"({"path": "sub/a.swf", "kind": 2, "version": 9,)", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind(R"({"files": 3, "seconds": )", 0), 0u) << lines[3];
}

// The walk fields of a projector come from the movie its trailer gives, by
// the same rule as the kind test: no movie, no walk fields.
TEST(CorpusReport, ProjectorsAreWalkedThroughTheirTrailer)
{
    const char* bin = std::getenv("MANTARO_BIN_DIR");
    const fs::path tool = bin ? fs::path(bin) / "corpus_report" : fs::path();
    std::error_code ec;
    if (tool.empty() || !fs::exists(tool, ec))
        GTEST_SKIP() << "corpus_report is not built";
    const Bytes movie = PlainMovie(Header{});
    const Bytes projector = ProjectorBytes(StubBytes(100), movie);
    Bytes startZero = movie; // all movie and trailer: the trailer's start would be 0
    // The movie's start is the file size less the 8 trailer bytes and the length. With the length
    // equal to the movie's size that is 0, where the executable's own MZ now stands.
    startZero[0] = 'M', startZero[1] = 'Z';
    const struct {
        const char* name;
        Bytes bytes;
        bool walked;
    } cases[] = {
        {"a.exe", projector, true},
        {"b.exe", Trailer(StubBytes(100), 0), false},
        {"c.exe", Trailer(startZero, static_cast<std::int32_t>(startZero.size())), false},
        {"d.exe", Trailer(MovieAt(100, movie), -1), false},
    };
    TempFolder tmp;
    for (const auto& c : cases)
        tmp.write(c.name, c.bytes);
    std::istringstream out(RunAndRead({tool.string(), tmp.dir().string()}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    // The names are in sorted order, so line i belongs to case i, and the totals line comes after
    // them.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Compared with walked in both directions: the fields must be there for the good projector
        // and absent for the others.
        EXPECT_EQ(lines[i].find(R"("tags": 2,)") != std::string::npos, cases[i].walked) << lines[i];
        EXPECT_EQ(lines[i].find(R"("overrun": false)") != std::string::npos, cases[i].walked) << lines[i];
    }
}

} // namespace
