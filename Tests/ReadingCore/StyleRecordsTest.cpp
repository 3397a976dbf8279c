// The one reader of fill and line styles, as the walk and the player see it.

#include "Tools/Fixtures/SwfBuilder.h"

#include "Engine/InputScript.h"
#include "Engine/SwfRecords.h"
#include "Player/Model/Movie.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// DefineShape3 with one linear gradient fill whose head byte also carries
// spread bits (reflect), two stops, no lines and no edges.
Bytes GradientShapeBody()
{
    return {5, 0, /* RECT */ 0, /* fills */ 1, 0x10, /* MATRIX */ 0, /* reflect, 2 stops */ 0x42, 0, 0xFF, 0, 0, 0xFF,
        0xFF, 0, 0, 0xFF, 0xFF,
        /* lines */ 0, /* bits */ 0x10, /* move, fill1, end */ 0x14, 0x10, 0x00};
}

TEST(StyleRecords, GradientSpreadBitsAreNotPartOfTheCount)
{
    const Bytes body = GradientShapeBody();
    swf::SwfReader r(body);
    r.skip(3);
    std::vector<swf::FillStyleRecord> fills;
    swf::readFillStyles(r, 3, fills);
    ASSERT_FALSE(r.overrun());
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].gradient.spread, 1);
    ASSERT_EQ(fills[0].gradient.records.size(), 2u);
    EXPECT_EQ(fills[0].gradient.records[1].ratio, 0xFF);
    EXPECT_EQ(fills[0].gradient.records[1].color, (swf::Color{0, 0, 0xFF, 0xFF}));

    // The walk keeps the shape, and so does the player.
    swf::SwfBuilder b(8);
    b.stage(100, 100).tag(stagDefineShape3, body).showFrame();
    CInputScript walk;
    ASSERT_TRUE(walk.ParseBuffer(b.bytes(), true));
    EXPECT_EQ(walk.ShapeList().size(), 1u);
    EXPECT_EQ(walk.WalkBadRecords(), 0u);
    const auto movie = flash::Movie::parse(b.bytes());
    ASSERT_TRUE(movie);
    EXPECT_NE(movie->character(5), nullptr);
}

TEST(StyleRecords, UnknownFillTypeEndsTheArrayAsDamage)
{
    // Shapes and morphs alike: the fill is kept transparent and the reader
    // is marked overrun, so the record is dropped by its reader.
    for (const bool morph : {false, true}) {
        const Bytes bytes = {2, 0x07, 1, 2, 3, 4, 5, 6, 7, 8};
        swf::SwfReader r(bytes);
        std::vector<swf::FillStyleRecord> starts, ends;
        swf::readFillStyles(r, 3, starts, morph ? &ends : nullptr);
        EXPECT_TRUE(r.overrun()) << morph;
        ASSERT_EQ(starts.size(), 1u) << morph;
        EXPECT_EQ(starts[0].type, swf::fillSolid) << morph;
        EXPECT_EQ(starts[0].color.a, 0) << morph;
        EXPECT_EQ(ends.size(), morph ? 1u : 0u);
    }
}

TEST(StyleRecords, MorphLineStyle2ReadsPairsAroundSharedFlags)
{
    // Widths 20 and 40, round caps, miter join (limit 2.5), then start and end colours.
    const Bytes bytes = {1, 20, 0, 40, 0, 0x20, 0x00, 0x80, 0x02, 1, 2, 3, 4, 5, 6, 7, 8};
    swf::SwfReader r(bytes);
    std::vector<swf::LineStyleRecord> starts, ends;
    swf::readLineStyles(r, 4, starts, &ends);
    ASSERT_FALSE(r.overrun());
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(starts[0].width, 20);
    EXPECT_EQ(ends[0].width, 40);
    EXPECT_EQ(starts[0].join, 2);
    EXPECT_EQ(ends[0].join, 2);
    EXPECT_EQ(starts[0].miterLimit, 0x0280);
    EXPECT_EQ(starts[0].color, (swf::Color{1, 2, 3, 4}));
    EXPECT_EQ(ends[0].color, (swf::Color{5, 6, 7, 8}));
    EXPECT_TRUE(r.atEnd());
}

} // namespace
