// The annotation tag: found, read, written, replaced and removed in plain
// and compressed movies; foreign files and damaged tags refused cleanly.

#include "Tests/Src/Drovane/AnnotationFixtures.h"

#include "Engine/Inflate.h"
#include "Tests/Support/MovieBytes.h"
#include "Src/Drovane/SwfEmbed.h"

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/TempArea.h"

#include <gtest/gtest.h>

#include <optional>

using namespace drovanetest;

namespace {

// Fifteen bytes, so the flag byte stands at offset 15 of the tag body. The sizes and offsets
// written out in the tests below depend on this length.
const Bytes Identifier = {'V', 'o', 'r', 'l', 'a', 'n', 'e', '/', 'D', 'r', 'o', 'v', 'a', 'n', 'e'};

// Lowest byte first whatever the host's order, as SWF stores its numbers: 0xD0AD5EEA becomes EA 5E
// AD D0.
Bytes Le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
        static_cast<std::uint8_t>(v >> 24)};
}

// A movie of two frames; `extra` tags go before the End tag.
Bytes Movie(const std::vector<std::pair<std::uint16_t, Bytes>>& extra = {}, bool compressed = false, bool end = true)
{
    swf::SwfBuilder m(6);
    m.stage(200, 100).setBackgroundColor(0x336699);
    m.showFrame();
    // The extra tags land between the two frames, so at least a ShowFrame follows them. A tag of
    // ours passed in here is therefore not the last one, which the replacement test needs.
    for (const auto& [code, body] : extra)
        m.tag(code, body, true);
    m.showFrame();
    m.compressed(compressed).autoEnd(end);
    return m.bytes();
}

// Builds the body only: identifier, flag, data, end marker; the tag header comes from the movie
// builder. Flag 1 marks the data as deflated, but nothing is compressed here, so a test can pair
// the flag with bytes that are no zlib data.
Bytes OurTagBody(const Bytes& data, std::uint8_t flag = 0, const Bytes& id = Identifier)
{
    return Concat({id, Bytes{flag}, data, Le32(0xD0AD5EEA)});
}

bool Save(const std::filesystem::path& movie, const Bytes& data)
{
    return SaveAnnotations(movie, data);
}

// No value means that the movie gave no stream, which is different from an empty result, where a
// stream came but held nothing. The bytes are copied out before Commit(false) ends the work
// without saving.
std::optional<Bytes> Load(const std::filesystem::path& movie)
{
    TSwfEmbed e;
    e.SetMovie(movie);
    auto* s = e.GetAnnotationStream();
    if (!s)
        return std::nullopt;
    Bytes b = s->Bytes();
    e.Commit(false);
    return b;
}

// Turns a compressed movie into its plain form for comparing. The first 8 bytes of a SWF are never
// compressed, and their length field already counts the inflated size, so only the first letter
// changes from C to F. The input must hold at least those 8 bytes.
Bytes Plain(const Bytes& cws)
{
    Bytes out(cws.begin(), cws.begin() + 8);
    out[0] = 'F';
    const auto body = swf::inflateBytes(std::span(cws).subspan(8), std::size_t(1) << 30);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Gives the offset of the first match, or npos when there is none. Callers check for npos before
// they index with the result.
std::size_t Find(const Bytes& hay, const Bytes& needle)
{
    const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

// Gives the same bytes for the same size on each call, so a test can write Filler(40) and later
// compare with a fresh Filler(40). For example byte 9 is (279 + 1) & 0xFF = 24.
Bytes Filler(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + i / 7) & 0xFF);
    return b;
}

// Gives each test a temporary folder of its own, which is deleted with the fixture.
class SwfEmbedTest : public ::testing::Test {
protected:
    std::filesystem::path Put(const char* name, const Bytes& bytes)
    {
        const auto p = std::filesystem::path(dir.path().toStdString()) / name;
        WriteFile(p, bytes);
        return p;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SwfEmbedTest, EmptyQueueMakesThe30ByteTag)
{
    const Bytes movie = Movie();
    const auto path = Put("plain.swf", movie);
    TSwfEmbed probe;
    probe.SetMovie(path);
    // Prepare answers whether the movie already holds our tag: false for this fresh movie, true
    // for the saved one further down. A file that is refused gives false as well.
    EXPECT_FALSE(probe.Prepare());

    ASSERT_TRUE(Save(path, Hex("00 00 00 00")));
    // The first two bytes, read as 0xC27F, hold the tag code in the upper ten bits (777) and 63 in
    // the lower six, which announces a four-byte length. That length is 0x18 = 24: 15 for the
    // identifier, 1 for the flag, 4 of data and 4 for the end marker. With the 6 header bytes this
    // makes 30. The long header is used although 24 would fit the short one.
    const Bytes tag = Concat({Hex("7F C2 18 00 00 00"), Identifier, Hex("00 00 00 00 00 EA 5E AD D0")});
    ASSERT_EQ(tag.size(), 30u);
    // The last two bytes are the End tag. They are cut off here and put back after ours, since the
    // new tag has to stand before End.
    Bytes expected(movie.begin(), movie.end() - 2);
    expected.insert(expected.end(), tag.begin(), tag.end());
    expected.insert(expected.end(), {0, 0});
    // The length field at offset 4 counts the whole file, so it must grow by the same 30 bytes.
    const Bytes length = Le32(static_cast<std::uint32_t>(movie.size() + 30));
    std::copy(length.begin(), length.end(), expected.begin() + 4);
    EXPECT_EQ(ReadFile(path), expected);

    // Saving the same data again changes nothing.
    ASSERT_TRUE(Save(path, Hex("00 00 00 00")));
    EXPECT_EQ(ReadFile(path), expected);
    TSwfEmbed again;
    again.SetMovie(path);
    EXPECT_TRUE(again.Prepare());
    EXPECT_EQ(Load(path), Hex("00 00 00 00"));
}

TEST_F(SwfEmbedTest, LargeDataIsDeflatedInPlainMoviesOnly)
{
    struct Case {
        const char* what;
        bool compressedMovie;
        std::size_t size;
        std::uint8_t flag;
    };
    // The first two cases stand on either side of the limit: 1024 bytes are still stored raw, one
    // more is deflated. The third is well above it, yet keeps flag 0 because the movie's body is
    // deflated as a whole.
    const Case cases[] = {
        {"1024 bytes stored as they are", false, 1024, 0},
        {"1025 bytes deflated", false, 1025, 1},
        {"never deflated in a compressed movie", true, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Put("movie.swf", Movie({}, c.compressedMovie));
        const Bytes data = Filler(c.size);
        ASSERT_TRUE(Save(path, data));
        const Bytes file = ReadFile(path);
        EXPECT_EQ(file[0], c.compressedMovie ? 'C' : 'F');
        const Bytes plain = c.compressedMovie ? Plain(file) : file;
        // The length field gives the uncompressed size, so for a compressed movie it is checked
        // against the inflated bytes and not against the file.
        EXPECT_EQ(
            plain.size(), static_cast<std::size_t>(plain[4] | (plain[5] << 8) | (plain[6] << 16) | (plain[7] << 24)));
        // Points at the identifier, the start of the tag body. The flag lies 15 bytes on, and the
        // long header begins 6 bytes back: two bytes of code and four of length.
        const std::size_t at = Find(plain, Identifier);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(plain[at + 15], c.flag);
        EXPECT_EQ(plain[at - 6], 0x7F);
        EXPECT_EQ(plain[at - 5], 0xC2);
        EXPECT_EQ(Load(path), data);
    }
}

TEST_F(SwfEmbedTest, ForeignTagsKeptAndOurTagFoundInAnyCase)
{
    // Carries the same tag code as ours, 777, but another identifier. The code alone must not be
    // enough to claim a tag, or a save would overwrite another program's data.
    const Bytes foreign =
        Concat({Bytes{'O', 't', 'h', 'e', 'r', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm', '!', '!', '!'}, Filler(40)});
    const auto path = Put("foreign.swf", Movie({{777, foreign}}));
    ASSERT_TRUE(Save(path, Hex("00 00 00 00")));
    Bytes file = ReadFile(path);
    const std::size_t foreignAt = Find(file, foreign);
    const std::size_t ourAt = Find(file, Identifier);
    ASSERT_NE(foreignAt, std::string::npos);
    ASSERT_NE(ourAt, std::string::npos);
    EXPECT_LT(foreignAt, ourAt);
    // Stepping 6 bytes back from the identifier reaches the tag header. From there to the end of
    // the file lie the 30 bytes of the smallest tag and the 2 of End.
    EXPECT_EQ(file.size() - (ourAt - 6), 30u + 2u); // our tag, then End

    Bytes shouted(Identifier);
    for (auto& b : shouted)
        b = static_cast<std::uint8_t>(std::toupper(b));
    // The order is a foreign tag, ours in capitals, then an empty tag of code 1, a ShowFrame. Ours
    // has neighbours on both sides that must survive the replacement.
    const Bytes movie = Movie({{777, foreign}, {777, OurTagBody(Hex("01 02 03"), 0, shouted)}, {1, {}}});
    const auto other = Put("shouted.swf", movie);
    EXPECT_EQ(Load(other), Hex("01 02 03"));
    // Replaced where it stood; what follows it moves along.
    ASSERT_TRUE(Save(other, Hex("04 05 06 07")));
    file = ReadFile(other);
    // Three data bytes became four, so the file grows by exactly one. A second tag added beside
    // the old one would show up here as a larger difference.
    EXPECT_EQ(file.size(), movie.size() + 1);
    EXPECT_NE(Find(file, foreign), std::string::npos);
    // The save writes the identifier in its own spelling, so the capitals are gone.
    EXPECT_EQ(Find(file, shouted), std::string::npos);
    EXPECT_LT(Find(file, Identifier), file.size() - 10);
    EXPECT_EQ(Load(other), Hex("04 05 06 07"));
}

TEST_F(SwfEmbedTest, EmptyDataRemovesTheTag)
{
    const Bytes without = Movie();
    const auto path = Put("remove.swf", without);
    ASSERT_TRUE(Save(path, Filler(100)));
    // A tag costs 26 bytes besides its data: 6 of header, 15 of identifier, 1 of flag and 4 of end
    // marker.
    EXPECT_EQ(ReadFile(path).size(), without.size() + 26 + 100);
    ASSERT_TRUE(Save(path, {}));
    // The comparison covers the whole file, so the length field must have gone back to its old
    // value too.
    EXPECT_EQ(ReadFile(path), without);
    // Nothing to store in a movie without a tag: the file is left alone.
    ASSERT_TRUE(Save(path, {}));
    EXPECT_EQ(ReadFile(path), without);
}

TEST_F(SwfEmbedTest, FilesThatAreNoMoviesAreRefused)
{
    const Bytes movie = Movie();
    // The movie inside is complete, but the file starts with filler and not with a movie
    // signature, and that alone has to be enough to refuse it.
    Bytes projector = Filler(0x24000);
    projector.insert(projector.end(), movie.begin(), movie.end());
    const Bytes trailer = Concat({Le32(0xFA123456), Le32(static_cast<std::uint32_t>(movie.size()))});
    projector.insert(projector.end(), trailer.begin(), trailer.end());
    Bytes mismatch = movie;
    // Flipping the lowest bit puts the length off by exactly one, the smallest mismatch there can
    // be.
    mismatch[4] ^= 1;
    const Bytes lzma = testsupport::LzmaPackMovie(movie);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The short file has a proper plain signature but claims 16 bytes while holding only the 8 of
    // its header.
    const Case cases[] = {
        {"projector", projector},
        {"random bytes", Filler(500)},
        {"length field differs from the size", mismatch},
        {"short file", Hex("46 57 53 06 10 00 00 00")},
        {"LZMA movie", lzma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Put("refused.bin", c.bytes);
        TSwfEmbed e;
        e.SetMovie(path);
        EXPECT_FALSE(e.Prepare());
        EXPECT_FALSE(Save(path, Hex("00 00 00 00")));
        EXPECT_EQ(ReadFile(path), c.bytes);
        // A fresh object that was never prepared and never asked for its stream must refuse to
        // commit as well.
        TSwfEmbed none;
        none.SetMovie(path);
        EXPECT_FALSE(none.Commit(true));
    }
    TSwfEmbed missing;
    missing.SetMovie(std::filesystem::path(dir.path().toStdString()) / "missing.swf");
    EXPECT_EQ(missing.GetAnnotationStream(), nullptr);

    // The one refusal a user can do nothing about in the movie says why.
    TSwfEmbed packed;
    packed.SetMovie(Put("packed.swf", lzma));
    EXPECT_EQ(packed.GetAnnotationStream(), nullptr);
    EXPECT_NE(packed.MovieFault().find("LZMA"), std::string::npos) << packed.MovieFault();
}

// A save is one call that answers with what stopped it, so the window can
// say it: the movie's own fault in its words, or the place.
TEST_F(SwfEmbedTest, ASaveAnswersWithWhatStoppedIt)
{
    struct Case {
        const char* what;
        std::optional<Bytes> bytes; // none: no file at all
        TSaveFault::Kind kind;
        const char* said;
    };
    const Case cases[] = {
        {"plain movie", Movie(), TSaveFault::Kind::None, ""},
        {"compressed movie", Movie({}, true), TSaveFault::Kind::None, ""},
        {"LZMA movie", testsupport::LzmaPackMovie(Movie()), TSaveFault::Kind::Movie, "LZMA"},
        {"missing file", std::nullopt, TSaveFault::Kind::Place, ""},
    };
    const Bytes data = Hex("01 02 03 04");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing writes none.swf, so the last case meets a path without a file.
        const auto path =
            c.bytes ? Put("saved.swf", *c.bytes) : std::filesystem::path(dir.path().toStdString()) / "none.swf";
        TSwfEmbed e;
        const TSaveFault fault = e.WriteAnnotations(path, data);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.ok(), c.kind == TSaveFault::Kind::None);
        // Looks for a part of the text, so the message can be reworded around it. An empty string
        // is found in any text, so the cases with "" say nothing about the detail.
        EXPECT_NE(fault.detail.find(c.said), std::string::npos) << fault.detail;
        if (fault.ok()) {
            EXPECT_EQ(Load(path), data);
        } else if (c.bytes) {
            EXPECT_EQ(ReadFile(path), *c.bytes) << "a refused save leaves the movie";
        }
    }
}

TEST_F(SwfEmbedTest, MoviesWithoutAnEndTagGetTheTagAfterTheirLast)
{
    // With autoEnd off the movie stops right after its last ShowFrame.
    const Bytes plain = Movie({}, false, false);
    const auto path = Put("no-end.swf", plain);
    ASSERT_TRUE(Save(path, Hex("01 02 03 04")));
    EXPECT_EQ(Load(path), Hex("01 02 03 04"));
    const Bytes saved = ReadFile(path);
    // The comparison starts at offset 8 because the length field before it changes with the save.
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), saved.begin() + 8)) << "the tags before stay";
    ASSERT_TRUE(Save(path, Hex("05 06 07 08")));
    EXPECT_EQ(Load(path), Hex("05 06 07 08")) << "found and replaced the next time";

    // Without an End tag and with a last tag cut short there is no safe place.
    Bytes cut = plain;
    // Read as 0x033F, the first two bytes give code 12 and the mark for a long length, and the
    // next four give 16.
    const Bytes tail = {0x3F, 0x03, 0x10, 0, 0, 0, 1, 2}; // a long tag of 16 bytes with 2 there
    cut.insert(cut.end(), tail.begin(), tail.end());
    // The length field is put right for the longer file. Otherwise the movie would be refused for
    // a wrong size and the broken last tag would not be tested.
    const Bytes length = Le32(static_cast<std::uint32_t>(cut.size()));
    std::copy(length.begin(), length.end(), cut.begin() + 4);
    const auto damaged = Put("no-end-cut.swf", cut);
    EXPECT_FALSE(Save(damaged, Hex("00 00 00 00")));
    EXPECT_EQ(ReadFile(damaged), cut);
}

TEST_F(SwfEmbedTest, DamagedTagsFailWithoutHarm)
{
    // Our tag whose length runs past the end.
    Bytes cut = Movie({{777, OurTagBody(Filler(20))}});
    // Twelve bytes take away the closing tags and the end of our own, whose header still claims
    // the full length. The length field is then corrected, so the tag is the only damage left.
    cut.resize(cut.size() - 12);
    const Bytes cutLength = Le32(static_cast<std::uint32_t>(cut.size()));
    std::copy(cutLength.begin(), cutLength.end(), cut.begin() + 4);
    const auto truncated = Put("truncated.swf", cut);
    EXPECT_EQ(Load(truncated), std::nullopt);
    EXPECT_FALSE(Save(truncated, Hex("00 00 00 00")));
    EXPECT_EQ(ReadFile(truncated), cut);

    // Too short for its end marker: what is there.
    EXPECT_EQ(Load(Put("short.swf", Movie({{777, Concat({Identifier, Hex("00 41 42")})}}))), Hex(""));
    // Flagged compressed but no zlib data.
    EXPECT_EQ(Load(Put("garbage.swf", Movie({{777, OurTagBody(Filler(64), 1)}}))), std::nullopt);
    // Data that inflates past the cap.
    const Bytes zeros(ANNOTATION_INFLATE_CAP + 1, 0);
    // One byte above the cap, and zeros deflate to very little, so only the inflated size can give
    // this tag away.
    EXPECT_EQ(Load(Put("bomb.swf", Movie({{777, OurTagBody(swf::deflateBytes(zeros, 9), 1)}}))), std::nullopt);
    // A compressed movie whose body breaks off.
    Bytes brokenCws = Movie({}, true);
    // The length field of a compressed movie counts inflated bytes, so the loss cannot be seen
    // from the file size. It comes out only when the body is inflated.
    brokenCws.resize(brokenCws.size() - 10);
    const auto broken = Put("broken.swf", brokenCws);
    EXPECT_FALSE(Save(broken, Hex("00 00 00 00")));
    EXPECT_EQ(ReadFile(broken), brokenCws);
}

TEST_F(SwfEmbedTest, CompressedMoviesLeaveNoWorkingCopies)
{
    const auto path = Put("compressed.swf", Movie({}, true));
    int calls = 0;
    std::int64_t total = 0;
    {
        // The inner block ends the object's life before the folder is searched below.
        TSwfEmbed e;
        e.OnProgress = [&](std::int64_t, std::int64_t t) {
            ++calls;
            total = t;
        };
        e.SetMovie(path);
        EXPECT_FALSE(e.Prepare());
        EXPECT_GT(calls, 0);
        // The total reported is the size of the plain movie, header included, not that of the
        // compressed file.
        EXPECT_EQ(total, static_cast<std::int64_t>(Plain(Movie({}, true)).size()));
    }
    ASSERT_TRUE(Save(path, Filler(3000)));
    EXPECT_EQ(Load(path), Filler(3000));
    std::error_code ec;
    // With an error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception. Working copies are known by the prefix DV_, which rfind with position 0 tests
    // for.
    for (const auto& entry : std::filesystem::directory_iterator(platform::TempArea::dir(), ec))
        EXPECT_NE(entry.path().filename().string().rfind("DV_", 0), 0u) << entry.path();
}

// A save waits for the disk once, for the movie: a compressed movie's plain
// copy is scratch, made again whenever it is lost, and not waited for.
TEST_F(SwfEmbedTest, ASaveWaitsForTheDiskOnlyForTheMovie)
{
    for (const bool compressed : {false, true}) {
        const auto path = Put(compressed ? "synced.swf" : "plain-synced.swf", Movie({}, compressed));
        TSwfEmbed e;
        e.SetMovie(path);
        // The counter is shared by the whole process, so only the difference counts. It is read
        // before Prepare, so that a wait caused by making the plain copy would be counted too.
        const std::uint64_t before = platform::AtomicFile::syncCount();
        EXPECT_FALSE(e.Prepare()) << compressed;
        TMemoryStream* s = e.GetAnnotationStream();
        ASSERT_NE(s, nullptr) << compressed;
        s->WriteBytes(Filler(40));
        s->Truncate();
        ASSERT_TRUE(e.Commit(true)) << compressed;
        EXPECT_EQ(platform::AtomicFile::syncCount() - before, 1u) << compressed;
        EXPECT_EQ(Load(path), Filler(40)) << compressed;
    }
}

TEST_F(SwfEmbedTest, ACompressedMovieIsInflatedOncePerOpenMovie)
{
    const auto path = Put("once.swf", Movie({}, true));
    // Counts the DV_ files in the shared temporary area, whoever made them. The expected count of
    // 1 holds only while no other test or process keeps a copy there.
    const auto plainCopies = [] {
        int n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(platform::TempArea::dir(), ec))
            n += entry.path().filename().string().rfind("DV_", 0) == 0;
        return n;
    };
    TSwfEmbed e;
    e.SetMovie(path);
    EXPECT_FALSE(e.Prepare());
    ASSERT_EQ(plainCopies(), 1);
    std::filesystem::path copy;
    for (const auto& entry : std::filesystem::directory_iterator(platform::TempArea::dir()))
        if (entry.path().filename().string().rfind("DV_", 0) == 0)
            copy = entry.path();
    const auto stamp = std::filesystem::last_write_time(copy);
    // Reading the annotations and saving use that copy; the save keeps it
    // the movie's.
    for (const Bytes& data : {Filler(40), Filler(50)}) {
        TMemoryStream* s = e.GetAnnotationStream();
        ASSERT_NE(s, nullptr);
        s->WriteBytes(data);
        s->Truncate();
        ASSERT_TRUE(e.Commit(true));
        EXPECT_EQ(plainCopies(), 1);
    }
    TMemoryStream* s = e.GetAnnotationStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Bytes(), Filler(50));
    e.Commit(false);
    EXPECT_EQ(Load(path), Filler(50));
    // The path is still the one found before the saves; had the copy been made under another name,
    // this call would throw.
    EXPECT_NE(std::filesystem::last_write_time(copy), stamp) << "updated by the saves, not made anew";

    // A movie changed behind its back is inflated again.
    const Bytes other = Movie({{777, OurTagBody(Filler(7))}}, true);
    WriteFile(path, other);
    // The file time is moved five seconds ahead, so the change can be noticed even where the file
    // system's clock is too coarse to tell two quick writes apart.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    s = e.GetAnnotationStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Bytes(), Filler(7));
    e.Commit(false);
}
