// The movie buffer's readers and writers: golden bit encodings, write-then-
// read round trips, loading rules and write-failure reporting.

#include "Platform/Core/AtomicFile.h"
#include "Engine/InputScript.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The folder's name holds only the process id, so all ScratchDir objects of one process share one
// folder and the first destructor empties it for the others. Each test therefore keeps a single
// one alive at a time.
class ScratchDir {
public:
    ScratchDir()
    {
        m_dir = std::filesystem::temp_directory_path() / ("mzr-inputscript-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    ~ScratchDir() { std::filesystem::remove_all(m_dir); }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const
    {
        const auto path = m_dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller opens the returned path. An existing file of that name is truncated.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// Runs a writer against a memory sink and answers the bytes written.
template <class Fn> Bytes written(Fn&& fn)
{
    swf::MemorySink sink;
    CInputScript s;
    s.SetOutput(&sink);
    fn(s);
    // This check does not stop the helper: the bytes are still returned, so the caller's
    // comparison also shows how far the output got.
    EXPECT_TRUE(s.OutOk());
    return sink.data();
}

// A loaded script over bytes (header and all).
void loadRaw(CInputScript& s, Bytes bytes)
{
    // Readers work on any loaded movie; a minimal header keeps ParseBuffer happy.
    Bytes movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0, 12, 1, 0};
    // The header takes 13 bytes: signature and version (4), length (4), a RECT of field size 0 in
    // one byte, frame rate (2) and frame count (2).
    const std::size_t start = movie.size();
    movie.insert(movie.end(), bytes.begin(), bytes.end());
    // Short inputs are filled up with zeros to 21 bytes, as the loading rules below expect a movie
    // that declares 20 to be refused. Tests that read near the end must count this padding in.
    while (movie.size() < 21)
        movie.push_back(0);
    const auto n = static_cast<std::uint32_t>(movie.size());
    // Only the low two bytes of the length are filled in, so the whole movie must stay below 65536
    // bytes.
    movie[4] = static_cast<std::uint8_t>(n);
    movie[5] = static_cast<std::uint8_t>(n >> 8);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(s.ParseBuffer(movie, false));
    // Parsing is done with the header, so the position is set by hand to the first of the caller's
    // bytes, whatever they mean.
    s.m_filePos = static_cast<std::uint32_t>(start);
}

TEST(BitWriterGolden, Records)
{
    struct Case {
        const char* what;
        std::function<void(CInputScript&)> write;
        Bytes expected;
    };
    // Scales are 16.16 fixed point: 0x10000 is 1.0 and 0x8000 is 0.5. The larger one needs 17 bits
    // plus a sign bit, and both values share that 18-bit field.
    const MATRIX scaleOne = [] {
        MATRIX m;
        m.scaleX = 0x10000;
        m.scaleY = 0x8000;
        return m;
    }();
    const std::vector<Case> cases = {
        {"all-zero RECT: field size 1",
            [](CInputScript& s) {
                // Even zeros get one bit each: 00001 for the field size, then four 0 bits, makes 9
                // bits, padded to two bytes.
                s.PutRect({0, 0, 0, 0});
            },
            {0x08, 0x00}},
        {"550x400 stage",
            [](CInputScript& s) {
                // 11000 takes 14 bits and a sign bit, so the field size is 15 (01111). 5 + 4 * 15
                // = 65 bits spill into a ninth byte.
                s.PutRect({0, 11000, 0, 8000});
            },
            {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
        {"negative RECT",
            [](CInputScript& s) {
                // 22000 takes 15 bits and a sign bit, so all four fields are 16 wide. The first
                // byte is 10000 followed by 110, the top bits of -11000 (0xD508).
                s.PutRect({-11000, 22000, -8000, 16000});
            },
            {0x86, 0xA8, 0x42, 0xAF, 0x87, 0x06, 0x01, 0xF4, 0x00}},
        {"RECT with field size 31",
            [](CInputScript& s) {
                // The largest value allowed: 30 bits and a sign bit give 31, the most that the
                // 5-bit size can state. 5 + 4 * 31 = 129 bits take 17 bytes.
                s.PutRect({(1 << 30) - 1, 0, 0, 0});
            },
            {0xFB, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"identity MATRIX", [](CInputScript& s) { s.PutMatrix(nullptr); }, {0x00}},
        {"identity MATRIX record",
            [](CInputScript& s) {
                // A default MATRIX has no scale, no rotation and no translation: two 0 flags and a
                // 5-bit size of 0 are 7 bits, padded to one zero byte.
                const MATRIX m;
                s.PutMatrix(&m);
            },
            {0x00}},
        {"translation only, negative",
            [](CInputScript& s) {
                // 200 takes 8 bits and a sign bit, so the size is 9: 0 | 0 | 01001 | 100111000 |
                // 110011100, 25 bits in four bytes.
                const MATRIX m = MATRIX::translate(-200, -100);
                s.PutMatrix(&m);
            },
            {0x13, 0x38, 0xCE, 0x00}},
        {"scale only: 18-bit field for 1.0", [&](CInputScript& s) { s.PutMatrix(&scaleOne); },
            // 1 | 10010 | 01 0000 0000 0000 0000 | 00 1000 0000 0000 0000 | 0 | 00000
            {0xC9, 0x00, 0x00, 0x20, 0x00, 0x00}},
        {"bits across bytes",
            [](CInputScript& s) {
                s.InitPutBits();
                s.PutBits(0x5, 3);
                s.PutBits(0x1F, 5); // fills the byte exactly
                // This ninth bit opens a new byte, and the flush pads it on the right: 1 becomes
                // 0x80.
                s.PutBits(0x1, 1);
                s.FlushPutBits();
            },
            {0xBF, 0x80}},
        {"a byte filled exactly is written once",
            [](CInputScript& s) {
                s.InitPutBits();
                s.PutBits(0xAB, 8);
                s.FlushPutBits();
                // With no bits pending a flush must add nothing, otherwise a stray zero byte would
                // follow every record that ends on a byte boundary.
                s.FlushPutBits();
            },
            {0xAB}},
        {"integers and string",
            [](CInputScript& s) {
                s.PutByte(1);
                // Multi-byte integers go out low byte first, so 0x0302 becomes 2, 3. The string
                // below is written with its closing zero.
                s.PutWord(0x0302);
                s.PutDWord(0x07060504);
                s.PutString("ab");
            },
            {1, 2, 3, 4, 5, 6, 7, 'a', 'b', 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write), c.expected) << c.what;
}

TEST(BitWriterGolden, RefusesValuesBeyondTheFieldSize)
{
    // 1 << 30 needs 31 bits and a sign bit, one more than the largest field size of 31. -(1 << 30)
    // would fit 31 bits in two's complement but is refused as well, which keeps the accepted range
    // symmetric.
    for (const std::int32_t v : {1 << 30, -(1 << 30), INT32_MIN, INT32_MAX}) {
        swf::MemorySink sink;
        CInputScript s;
        s.SetOutput(&sink);
        EXPECT_FALSE(s.PutRect({0, v, 0, 0})) << v;
        const MATRIX m = MATRIX::translate(v, 0);
        EXPECT_FALSE(s.PutMatrix(&m)) << v;
        // The refusal has to come before the first byte goes out, or half a record would be left
        // in the output.
        EXPECT_TRUE(sink.data().empty());
    }
}

TEST(BitWriterGolden, CountBits)
{
    // The count is the position of the highest set bit, without a sign bit: 15 (1111) gives 4 and
    // 16 (10000) gives 5. Writers of signed fields need one bit more.
    EXPECT_EQ(CInputScript::CountBits(0), 0u);
    EXPECT_EQ(CInputScript::CountBits(1), 1u);
    EXPECT_EQ(CInputScript::CountBits(15), 4u);
    EXPECT_EQ(CInputScript::CountBits(16), 5u);
    EXPECT_EQ(CInputScript::CountBits(0x10000), 17u);
    EXPECT_EQ(CInputScript::CountBits(0xFFFFFFFF), 32u);
}

TEST(RecordRoundTrip, RandomRectsAndMatricesReadBackEqual)
{
    // The fixed seed repeats the same sequence on each run, so the index printed by a failure
    // leads back to the same values.
    std::mt19937 rng(1234);
    // Magnitudes spread over every field size, up to the largest allowed.
    auto value = [&rng] {
        // Picking the bit count first makes small fields as frequent as large ones. A count of 3
        // gives -7 to 7, and 30 gives the largest magnitude that PutRect and PutMatrix accept.
        const int bits = std::uniform_int_distribution<int>(0, 30)(rng);
        const std::int32_t limit = bits == 0 ? 0 : static_cast<std::int32_t>((std::int64_t{1} << bits) - 1);
        return std::uniform_int_distribution<std::int32_t>(-limit, limit)(rng);
    };
    for (int i = 0; i < 500; ++i) {
        const RECT r{value(), value(), value(), value()};
        MATRIX m;
        // The tests on 3 and on 2 together give every mix of optional parts: i = 0 has rotation
        // only, 1 scale only, 2 both and 3 neither.
        if (i % 3 != 0) {
            m.scaleX = value();
            m.scaleY = value();
        }
        if (i % 2 == 0) {
            m.rotateSkew0 = value();
            m.rotateSkew1 = value();
        }
        m.translateX = value();
        m.translateY = value();
        CXFORM c;
        // The remainder lies between -4095 and 4095, so the cast to 16 bits loses nothing. One
        // multiplier and one addend are changed, the addend in alpha, which only the first of the
        // two records below carries.
        c.rMult = static_cast<std::int16_t>(value() % 4096);
        c.aAdd = static_cast<std::int16_t>(value() % 4096);

        swf::SwfWriter w;
        ASSERT_TRUE(w.rect(r));
        ASSERT_TRUE(w.matrix(m));
        ASSERT_TRUE(w.cxform(c, true));
        ASSERT_TRUE(w.cxform(c, false));
        // A marker after the last record: if any reader takes a byte too many or too few, the
        // final GetByte no longer finds 0x5A.
        w.u8(0x5A);

        CInputScript s;
        loadRaw(s, w.data());
        RECT r2;
        MATRIX m2;
        CXFORM c2, c3;
        s.GetRect(r2);
        s.GetMatrix(m2);
        s.GetCxform(c2, true);
        s.GetCxform(c3, false);
        ASSERT_EQ(r2, r) << i;
        ASSERT_EQ(m2, m) << i;
        ASSERT_EQ(c2, c) << i;
        // A record written without alpha reads back with the neutral alpha: nothing added and a
        // multiplier of 256, which stands for 1.0.
        CXFORM noAlpha = c;
        noAlpha.aAdd = 0;
        noAlpha.aMult = 256;
        ASSERT_EQ(c3, noAlpha) << i;
        ASSERT_EQ(s.GetByte(), 0x5A) << i;
        ASSERT_FALSE(s.Overrun());
    }
}

TEST(Readers, BitsThenByteSkipsTheRestOfTheByte)
{
    CInputScript s;
    loadRaw(s, {0b101'110'01, 0x42, 0x80, 0x00});
    EXPECT_EQ(s.GetBits(3), 0b101u);
    EXPECT_EQ(s.GetBits(3), 0b110u);
    // Six bits of the first byte are used; the byte read drops the remaining 01 and starts at
    // 0x42.
    EXPECT_EQ(s.GetByte(), 0x42);
    // The top two bits of 0x80 are 10, which sign extension turns into -2. The reads of size 0
    // below give 0.
    EXPECT_EQ(s.GetSBits(2), -2);
    EXPECT_EQ(s.GetBits(0), 0u);
    EXPECT_EQ(s.GetSBits(0), 0);
}

TEST(Readers, FieldSizeZeroAndRectFieldSizeThirtyOne)
{
    CInputScript s;
    swf::SwfWriter w;
    // Five zero bits are padded to one byte. The four fields are then empty and read as 0, and the
    // next RECT has to start at the following byte.
    w.bits(0, 5); // RECT with field size 0
    w.flushBits();
    w.rect({-(1 << 30) + 1, (1 << 30) - 1, 5, -5});
    loadRaw(s, w.data());
    RECT r;
    s.GetRect(r);
    EXPECT_EQ(r, RECT{});
    s.GetRect(r);
    EXPECT_EQ(r, (RECT{-(1 << 30) + 1, (1 << 30) - 1, 5, -5}));
    EXPECT_FALSE(s.Overrun());
}

TEST(Readers, ColorsAndStrings)
{
    CInputScript s;
    loadRaw(s, {0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x44, 'h', 'i', 0, 'x'});
    // The bytes come as red, green, blue and are answered as 0xAARRGGBB. Without an alpha byte the
    // colour is opaque, hence the 0xFF; with one, alpha is the last byte read.
    EXPECT_EQ(s.GetColor(false), 0xFF112233u);
    EXPECT_EQ(s.GetColor(true), 0x44112233u);
    EXPECT_STREQ(s.GetString(), "hi");
    EXPECT_FALSE(s.Overrun());
}

TEST(Readers, NothingIsReadPastTheEnd)
{
    CInputScript s;
    loadRaw(s, {});
    // Leaves one readable byte, fewer than any of the next multi-byte reads needs.
    s.m_filePos = s.m_fileSize - 1;
    s.m_fileBuf.back() = 'z'; // a string without its zero byte
    // An unterminated string is dropped whole: the answer is empty, not "z".
    EXPECT_STREQ(s.GetString(), "");
    EXPECT_TRUE(s.Overrun());
    s.m_filePos = s.m_fileSize - 1;
    // A value that is only partly there reads as 0; the single byte left must not show up in the
    // result.
    EXPECT_EQ(s.GetDWord(), 0u);
    EXPECT_EQ(s.GetWord(), 0u);
    EXPECT_EQ(s.GetBits(32), 0u);
    s.m_filePos = 0xFFFFFFF0; // a caller's wild position
    EXPECT_EQ(s.GetByte(), 0u);
    // After the failed read the position is back within the file, so later arithmetic on it starts
    // from a valid place.
    EXPECT_LE(s.m_filePos, s.m_fileSize);
}

TEST(Readers, GetTagLongHeader)
{
    CInputScript s;
    loadRaw(s, {0x3F, 0x00, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::uint32_t at = s.m_filePos;
    // The header word 0x003F holds code 0 in its upper 10 bits and 63 in the lower 6, which
    // announces a 32-bit length after it. Header (6) and body (10) end at 16.
    EXPECT_EQ(s.GetTag(), 0);
    EXPECT_EQ(s.m_tagLen, 10u);
    EXPECT_EQ(s.m_tagEnd, at + 16);
    // The body starts at 6, and this position lies two bytes before it, where a two-byte short
    // header for the same body would start.
    EXPECT_EQ(s.m_tagShortStart, at + 4);
    EXPECT_EQ(s.m_lastTag, (TAGINFO{at, at + 4, at + 16, 10, 0}));
    EXPECT_FALSE(s.Overrun());
}

TEST(Readers, GetTagCutsALengthPastTheEnd)
{
    CInputScript s;
    loadRaw(s, {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
    const std::uint32_t at = s.m_filePos;
    EXPECT_EQ(s.GetTag(), 1);
    EXPECT_TRUE(s.Overrun());
    // Added in 32 bits, body start 19 and length 0xFFFFFFFF would wrap to 18, ahead of the body.
    // The end is cut to the file's size instead, which leaves a body of 21 - 13 - 6 = 2 bytes.
    EXPECT_EQ(s.m_tagEnd, s.m_fileSize);
    EXPECT_EQ(s.m_tagLen, s.m_fileSize - at - 6);
}

TEST(ParseFile, LoadingRules)
{
    ScratchDir dir;
    swf::SwfBuilder movie(6);
    movie.setBackgroundColor(0x336699).showFrame();
    const Bytes plain = movie.bytes();

    Bytes longer = plain;
    longer.insert(longer.end(), {0xDE, 0xAD});
    Bytes shorter(plain.begin(), plain.end() - 1);
    Bytes declares4G = plain;
    // All four length bytes become 0xFF, so the declared size is far beyond the bytes at hand and
    // has to be refused.
    declares4G[4] = declares4G[5] = declares4G[6] = declares4G[7] = 0xFF;
    Bytes declares20 = plain;
    declares20[4] = 20, declares20[5] = declares20[6] = declares20[7] = 0;

    swf::SwfBuilder packed = movie;
    packed.compressed();

    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"plain", plain, true},
        {"longer than declared", longer, true},
        {"compressed", packed.bytes(), false},
        {"shorter than declared", shorter, false},
        {"declares 4 GiB", declares4G, false},
        {"declares 20 bytes", declares20, false},
        {"header only", Bytes(plain.begin(), plain.begin() + 7), false},
    };
    for (const Case& c : cases) {
        const auto path = dir.write("m.swf", c.bytes);
        CInputScript s;
        EXPECT_EQ(s.ParseFile(path, false), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(s.m_fileSize, plain.size()) << c.name;
            // Both accepted inputs are compared with the plain movie, so bytes after the declared
            // length must be cut off, not kept.
            EXPECT_EQ(s.m_fileBuf, plain) << c.name;
            EXPECT_EQ(s.m_fileVersion, 6) << c.name;
            EXPECT_EQ(s.m_stageRect.xmax, 550) << c.name;
            EXPECT_EQ(s.m_stageRect.ymax, 400) << c.name;
            EXPECT_EQ(s.m_frameRate, 12) << c.name;
            EXPECT_EQ(s.m_frameCount, 1u) << c.name;
            EXPECT_EQ(s.m_fileStart, movie.headerSize()) << c.name;
        } else {
            // A refused movie leaves no partial content behind in the buffer.
            EXPECT_TRUE(s.m_fileBuf.empty()) << c.name;
        }
    }
    CInputScript s;
    EXPECT_FALSE(s.ParseFile(dir.dir() / "missing.swf", false));
    // On Linux a directory can be opened for reading and fails only when read, so a successful
    // open is not enough to accept a path.
    EXPECT_FALSE(s.ParseFile(dir.dir(), false));
}

TEST(ParseFile, StageInPixelsTruncatesTowardZero)
{
    ScratchDir dir;
    swf::SwfBuilder movie(5);
    movie.stageTwips({-39, 219, -21, 41}).frameRate88(0x1880).showFrame();
    CInputScript s;
    ASSERT_TRUE(s.ParseFile(dir.write("m.swf", movie.bytes()), false));
    // Twenty twips make a pixel: -39 / 20 is -1.95 and becomes -1, where rounding down would give
    // -2. Likewise 219 becomes 10 and 41 becomes 2.
    EXPECT_EQ(s.m_stageRect.xmin, -1);
    EXPECT_EQ(s.m_stageRect.xmax, 10);
    EXPECT_EQ(s.m_stageRect.ymin, -1);
    EXPECT_EQ(s.m_stageRect.ymax, 2);
    // The rate is 8.8 fixed point: 0x1880 is 24.5, and only the whole part, 24, is kept.
    EXPECT_EQ(s.m_frameRate, 0x18);
}

// An output that accepts a fixed number of bytes, as a full disk does.
class FullSink final : public swf::OutSink {
public:
    explicit FullSink(std::size_t room) : m_room(room) {}
    // A request that does not fit is refused whole and uses up no room, so a smaller one may still
    // succeed later. m_ok stays false from the first refusal on.
    bool write(const void*, std::size_t size) override
    {
        if (size > m_room)
            return m_ok = false;
        m_room -= size;
        m_pos += size;
        return true;
    }
    std::uint64_t tell() const override { return m_pos; }
    // Moving back does not return any room: overwritten bytes count against it again.
    bool seek(std::uint64_t pos) override
    {
        m_pos = pos;
        return true;
    }
    bool ok() const override { return m_ok; }

private:
    std::size_t m_room;
    std::uint64_t m_pos = 0;
    bool m_ok = true;
};

TEST(Writers, AFailedWriteIsReportedAndSticky)
{
    // Room for three bytes: the first word takes two, and the second finds one left.
    FullSink full(3);
    CInputScript s;
    s.SetOutput(&full);
    s.PutWord(1);
    EXPECT_TRUE(s.OutOk());
    s.PutWord(2); // only one byte of room left
    EXPECT_FALSE(s.OutOk());
    s.SetOutPos(0);
    s.PutByte(3); // would fit, but the output is already broken
    EXPECT_FALSE(s.OutOk());

    // A stream that refuses writes (opened for reading) fails the same way.
    ScratchDir dir;
    const auto path = dir.write("ro.bin", {1, 2, 3});
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    swf::StdioSink sink(f);
    s.SetOutput(&sink);
    s.PutDWord(0x12345678);
    std::fflush(f);
    EXPECT_FALSE(s.OutOk());
    std::fclose(f);
}

TEST(Writers, AtomicFileOutput)
{
    ScratchDir dir;
    const auto target = dir.dir() / "out.swf";
    {
        platform::AtomicFile file(target);
        swf::AtomicFileSink sink(file);
        CInputScript s;
        s.SetOutput(&sink);
        // The sink exists but its file has not been opened. The inner block ends this AtomicFile
        // before the second one is made for the same target.
        s.PutByte(1); // not opened yet: the write fails
        EXPECT_FALSE(s.OutOk());
    }
    platform::AtomicFile file(target);
    ASSERT_TRUE(file.open());
    swf::AtomicFileSink sink(file);
    CInputScript s;
    s.SetOutput(&sink);
    s.PutString("FWS");
    // The string took four bytes with its zero. Going back to 1 replaces the W alone, and the
    // length stays four.
    s.SetOutPos(1);
    s.PutByte('C');
    ASSERT_TRUE(s.OutOk());
    // The target is read only after the commit, which puts the finished content in place.
    ASSERT_TRUE(file.commit());
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), (Bytes{'F', 'C', 'S', 0}));
}

TEST(Writers, OutPosPatchesALength)
{
    swf::MemorySink sink;
    CInputScript s;
    s.SetOutput(&sink);
    // Code 37 above the length mark 63 is 37 * 64 + 63 = 0x097F, written as 7F 09.
    s.PutWord((37 << 6) | 63);
    const std::uint32_t lengthAt = s.GetOutPos();
    // Holds the place of the length, which is not known until the body has been written.
    s.PutDWord(0);
    const std::uint32_t bodyStart = s.GetOutPos();
    s.PutString("body");
    const std::uint32_t end = s.GetOutPos();
    s.SetOutPos(lengthAt);
    // The length counts the body alone: 11 - 6 = 5, four letters and the zero.
    s.PutDWord(end - bodyStart);
    // Patching leaves the position at 6, the body's start, so without this step the next byte
    // would overwrite the b.
    s.SetOutPos(end);
    s.PutByte(0xEE);
    EXPECT_TRUE(s.OutOk());
    EXPECT_EQ(sink.data(), (Bytes{0x7F, 0x09, 5, 0, 0, 0, 'b', 'o', 'd', 'y', 0, 0xEE}));
}

} // namespace
