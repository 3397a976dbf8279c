// The one tag header encoder, byte by byte, and the writers built on it: the
// in-memory writer (which widens a short placeholder when the body grows)
// and the streaming pair of CInputScript (which cannot insert, so always
// writes the long form and patches it).
#include "Engine/InputScript.h"
#include "Engine/SwfStream.h"
#include "Engine/SwfWriter.h"
#include "Engine/TagHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const swf::TagHeaderBytes& h)
{
    return Bytes(h.span().begin(), h.span().end());
}

struct HeaderRow {
    const char* name;
    std::uint16_t code;
    std::uint64_t length;
    swf::TagForm form;
    Bytes expected;
};

const HeaderRow kHeaderRows[] = {
    // code 1 (ShowFrame): 1 << 6 = 0x0040.
    {"empty short", 1, 0, swf::TagForm::Auto, {0x40, 0x00}},
    {"62 is the last short length", 26, 62, swf::TagForm::Auto, {0xBE, 0x06}}, // 26 << 6 | 62 = 0x06BE
    {"63 needs the long form", 26, 63, swf::TagForm::Auto, {0xBF, 0x06, 63, 0, 0, 0}},
    {"64", 26, 64, swf::TagForm::Auto, {0xBF, 0x06, 64, 0, 0, 0}},
    {"0xFFFF", 39, 0xFFFF, swf::TagForm::Auto, {0xFF, 0x09, 0xFF, 0xFF, 0, 0}}, // 39 << 6 | 63 = 0x09FF
    {"forced long, empty", 1, 0, swf::TagForm::Long, {0x7F, 0x00, 0, 0, 0, 0}},
    {"forced long, short length", 777, 21, swf::TagForm::Long, {0x7F, 0xC2, 21, 0, 0, 0}}, // 777 << 6 | 63 = 0xC27F
    {"the largest code and length", 0x3FF, 0xFFFFFFFFu, swf::TagForm::Auto, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"End", 0, 0, swf::TagForm::Auto, {0x00, 0x00}},
};

TEST(TagHeader, EncodesTheShortFormOnlyBelow63AndWhenNotForcedLong)
{
    for (const HeaderRow& row : kHeaderRows) {
        SCOPED_TRACE(row.name);
        const auto header = swf::encodeTagHeader(row.code, row.length, row.form);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(bytesOf(*header), row.expected);

        // The framer reads back what was encoded.
        Bytes tag = row.expected;
        swf::TagHeader read;
        ASSERT_EQ(
            swf::frameTag(tag, tag.size() + row.length, swf::TagTruncation::Refuse, read), swf::TagFraming::Framed);
        EXPECT_EQ(read.code, row.code);
        EXPECT_EQ(read.length, row.length);
        EXPECT_EQ(read.headerBytes, row.expected.size());
    }
}

TEST(TagHeader, RefusesWhatNoHeaderHolds)
{
    EXPECT_FALSE(swf::encodeTagHeader(0x400, 0).has_value()) << "a code beyond 10 bits";
    EXPECT_FALSE(swf::encodeTagHeader(1, std::uint64_t{1} << 32).has_value()) << "a length beyond 32 bits";

    swf::SwfWriter w;
    w.tag(0x400, {});
    EXPECT_FALSE(w.ok());
}

// The in-memory writer gives the encoder's bytes for a whole tag and for a
// tag written through beginTag/endTag, whose placeholder widens as needed.
TEST(TagHeader, WriterTagsCarryTheEncodersHeaders)
{
    for (const HeaderRow& row : kHeaderRows) {
        if (row.length > 300)
            continue;
        SCOPED_TRACE(row.name);
        const Bytes body(static_cast<std::size_t>(row.length), 0xAB);
        Bytes expected = row.expected;
        expected.insert(expected.end(), body.begin(), body.end());

        swf::SwfWriter whole;
        whole.tag(row.code, body, row.form == swf::TagForm::Long);
        EXPECT_EQ(whole.data(), expected);

        swf::SwfWriter pieces;
        const std::size_t mark = pieces.beginTag(row.code, row.form == swf::TagForm::Long);
        pieces.bytes(body);
        pieces.endTag(mark);
        EXPECT_EQ(pieces.data(), expected);
        EXPECT_TRUE(pieces.ok());
    }
}

// The streaming pair writes the long form whatever the body's length.
TEST(TagHeader, StreamedTagsAreLongAndPatched)
{
    for (const std::size_t size :
        {std::size_t{0}, std::size_t{5}, std::size_t{62}, std::size_t{63}, std::size_t{700}}) {
        SCOPED_TRACE(size);
        swf::MemorySink sink;
        CInputScript s;
        s.SetOutput(&sink);
        s.PutByte(0xEE); // the header need not start at 0
        const std::uint32_t header = s.BeginLongTag(stagDefineEditText);
        const Bytes body(size, 0x5A);
        s.PutBytes(body.data(), body.size());
        ASSERT_TRUE(s.EndLongTag(header, stagDefineEditText));
        s.PutByte(0xEF); // writing goes on after the body

        Bytes expected{0xEE};
        const auto h = swf::encodeTagHeader(stagDefineEditText, size, swf::TagForm::Long);
        expected.insert(expected.end(), h->span().begin(), h->span().end());
        expected.insert(expected.end(), body.begin(), body.end());
        expected.push_back(0xEF);
        EXPECT_EQ(sink.data(), expected);
        EXPECT_EQ(Bytes(sink.data().begin() + 1, sink.data().begin() + 3), (Bytes{0x7F, 0x09})) << "37 << 6 | 63";
    }
}

} // namespace
