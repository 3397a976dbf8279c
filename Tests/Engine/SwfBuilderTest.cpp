// The movie builder's own bytes: the fixtures of every other test rest on them.

#include "Engine/InputScript.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <array>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the movie builder against hand-written bytes, and then by reading its output back with
// CInputScript and zlib. Each test fills a builder, takes the finished file from bytes(), which
// adds the End tag by itself, and compares it or parses it. The helper here drops the file header,
// so that the tag bytes can be compared alone.
Bytes tail(const swf::SwfBuilder& m, std::size_t from)
{
    const Bytes b = m.bytes();
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(m.headerSize() + from), b.end());
}

TEST(SwfBuilder, HeaderAndControlTagGoldens)
{
    swf::SwfBuilder m(6);
    m.stage(550, 400).frameRate(12);
    m.placeObject2(swf::Place::of(7, 1));
    m.placeObject2(swf::Place::of(5, 1, swf::Matrix::translate(-200, -100)));
    m.showFrame();
    const Bytes b = m.bytes();
    // 0x78 starts with 01111, a field size of 15, so the RECT takes 5 + 60 = 65 bits, or 9 bytes.
    // The file has 44 bytes in all, so its length fits the first of the four length bytes.
    const Bytes head = {'F', 'W', 'S', 6, static_cast<std::uint8_t>(b.size()), 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00,
        0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 21), head);
    // 0x0686 is 26 << 6 | 6. In the second tag the matrix 13 38 CE 00 holds two zero flags, the
    // width 9, then -200 and -100 as 9-bit signed values, and 7 bits of padding.
    EXPECT_EQ(tail(m, 0), (Bytes{0x86, 0x06, 0x06, 0x01, 0x00, 0x07, 0x00, 0x00,                //
                              0x89, 0x06, 0x06, 0x01, 0x00, 0x05, 0x00, 0x13, 0x38, 0xCE, 0x00, //
                              0x40, 0x00, 0x00, 0x00}));
}

TEST(SwfBuilder, LongHeadersWhenTheBodyNeedsThem)
{
    // 62 is the last length that fits a short header, because 63 in the length bits announces the
    // long form.
    for (const std::size_t size : {std::size_t{0}, std::size_t{62}, std::size_t{63}, std::size_t{300}}) {
        swf::SwfBuilder m;
        m.tag(200, Bytes(size, 0xAB));
        const std::size_t mark = m.beginTag(201);
        m.out().bytes(Bytes(size, 0xCD));
        m.endTag(mark);
        CInputScript s;
        ASSERT_TRUE(s.ParseBuffer(m.bytes(), false));
        // Puts the reader back on the first tag. After that, each round moves it on by hand to the
        // next tag.
        s.m_filePos = s.m_fileStart;
        for (const std::uint16_t code : std::array<std::uint16_t, 2>{200, 201}) {
            EXPECT_EQ(s.GetTag(), code);
            EXPECT_EQ(s.m_tagLen, size);
            EXPECT_EQ(s.m_tagShortStart - s.m_tagStart, size >= 63 ? 4u : 0u) << size;
            s.m_filePos = s.m_tagEnd;
        }
        EXPECT_EQ(s.GetTag(), stagEnd);
        EXPECT_EQ(s.m_tagEnd, s.m_fileSize);
    }
    swf::SwfBuilder forced;
    forced.tag(stagShowFrame, {}, true);
    EXPECT_EQ(tail(forced, 0), (Bytes{0x7F, 0x00, 0, 0, 0, 0, 0, 0}));
}

TEST(SwfBuilder, CompressedMovieInflatesToThePlainOne)
{
    swf::SwfBuilder m(7);
    m.setBackgroundColor(0xFF8800).showFrame().showFrame();
    m.compressed();
    const Bytes packed = m.bytes();
    const Bytes plain = m.plainBytes();
    ASSERT_EQ(Bytes(packed.begin(), packed.begin() + 3), (Bytes{'C', 'W', 'S'}));
    // The length field stays that of the plain movie, so only the signature and the body differ.
    EXPECT_EQ(Bytes(packed.begin() + 3, packed.begin() + 8), Bytes(plain.begin() + 3, plain.begin() + 8));
    Bytes inflated(plain.size() - 8);
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, packed.data() + 8, packed.size() - 8), Z_OK);
    EXPECT_EQ(size, inflated.size());
    EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), plain.begin() + 8));
    EXPECT_EQ(plain[plain.size() - 2], 0);
}

TEST(SwfBuilder, FrameCountFollowsShowFramesUnlessSet)
{
    swf::SwfBuilder m;
    m.showFrame().showFrame().showFrame();
    CInputScript s;
    ASSERT_TRUE(s.ParseBuffer(m.bytes(), false));
    EXPECT_EQ(s.m_frameCount, 3u);
    // The builder can still be changed after bytes(), and a count set by hand replaces the counted
    // one.
    m.frameCount(9);
    ASSERT_TRUE(s.ParseBuffer(m.bytes(), false));
    EXPECT_EQ(s.m_frameCount, 9u);
}

TEST(SwfBuilder, ShapeRecordsReadBackThroughTheWalk)
{
    // A path with every kind of edge and style change; the walk must reach
    // the end record exactly at the tag's end.
    swf::Shape shape;
    shape.bounds = {-100000, 100000, -300, 300};
    shape.fills = {swf::Fill::solid(0xFF00FF00), swf::Fill::focal({{0, 0xFFFFFFFF}, {255, 0xFF0000FF}}, -0.5)};
    shape.lines = {swf::LineStyle(20, 0xFF000000)};
    shape.lines[0].join = 2;
    // The first line runs 200000 units. An edge record's signed field has at most 17 bits, up to
    // 65535, so this line needs at least four records.
    shape.path.fill0(1).line(1).moveTo(-100000, -300).lineTo(100000, -300).lineTo(100000, 300);
    shape.path.curveTo(0, 600, -100000, 300).lineTo(-100000, -300).fill1(2).moveTo(5, 5).lineTo(6, 5).lineTo(6, 6);
    for (int version = 1; version <= 3; ++version) {
        swf::SwfBuilder m;
        m.defineShape(1, shape, version);
        ASSERT_TRUE(m.ok());
        CInputScript s;
        ASSERT_TRUE(s.ParseBuffer(m.bytes(), true));
        ASSERT_EQ(s.ShapeList().size(), 1u) << version;
        EXPECT_EQ(s.WalkBadRecords(), 0u);
        EXPECT_EQ(s.ShapeList()[0].m_xmin, -100000);
    }
}

} // namespace
