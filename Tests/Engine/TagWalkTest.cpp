// The tag walk over builder-made movies: every list and record, the
// two-call convention, and malformed movies that must end the walk cleanly.

#include "Tests/Support/Corpus.h"
#include "Engine/InputScript.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Engine/SwfStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using swf::Fill;
using swf::Shape;

const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};

// The process id in the name keeps test processes that run at the same time apart. Within one
// process the same name is overwritten, and the callers remove the file themselves.
std::filesystem::path writeTemp(const std::string& name, const Bytes& bytes)
{
    const auto path = std::filesystem::temp_directory_path() / ("mzr-walk-" + std::to_string(::getpid()) + "-" + name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a caller opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The builder reports size_t offsets while the walk stores 32-bit ones; converting lets whole
// vectors be compared, order included.
std::vector<std::uint32_t> asU32(const std::vector<std::size_t>& v)
{
    // Iterators do not convert to integers, so the braces pick the iterator-range constructor and
    // not a two-element list.
    return {v.begin(), v.end()};
}

// A movie with every tag family the walk knows, and sprites two deep.
swf::SwfBuilder everyTagMovie()
{
    swf::SwfBuilder m(8);
    m.stage(320, 240).frameRate(24).setBackgroundColor(0x102030);
    m.jpegTables(Bytes{0xFF, 0xD8, 0xFF, 0xDB, 9, 9, 0xFF, 0xD9});
    m.defineBits(1, kJpeg);
    m.defineBitsJPEG2(2, kJpeg);
    m.defineBitsJPEG3(3, kJpeg, Bytes(4, 0x80));
    m.defineBitsLossless(4, swf::LosslessImage::paletted(3, 2, {0xFFFF0000, 0xFF00FF00}));
    m.defineBitsLossless(5, swf::LosslessImage::solid(2, 2, 0x800000FF), true);

    // Two bitmap fills: the second one's id is recorded.
    Shape twoBitmaps = Shape::rectangle({0, 200, 0, 200}, Fill::bitmap(4));
    twoBitmaps.fills.push_back(Fill::bitmap(5, swf::Matrix::translate(-40, 40)));
    m.defineShape(10, twoBitmaps, 1);
    // RGBA colours before the bitmap fill: a misread would shift its id.
    Shape alpha = Shape::rectangle({-20, 4000, -20, 3000}, Fill::solid(0x80FF0000), swf::LineStyle{40, 0x4000FF00});
    alpha.fills.insert(alpha.fills.begin(), Fill::linear({{0, 0xFF000000}, {255, 0x00FFFFFF}}));
    // Bitmap 5 is followed by 0xFFFF, which must neither enter the id list nor replace 5 as the
    // recorded single id.
    alpha.fills.push_back(Fill::bitmap(5));
    alpha.fills.push_back(Fill::bitmap(0xFFFF)); // names no bitmap
    m.defineShape(11, alpha, 3);
    // The only bitmap fill sits in a new-styles record.
    Shape restyled = Shape::rectangle({0, 100, 0, 100}, Fill::solid(0xFF0000FF));
    restyled.path.newStyles({Fill::radial({{0, 0xFFFFFFFF}, {255, 0xFF000000}}), Fill::bitmap(4)}, {});
    // Fill 2 of the new list is the bitmap. The curve's control point lies at y = -50, yet the
    // expected bounds stay 0 to 100: they are those of the rectangle, not of the path.
    restyled.path.fill0(2).moveTo(0, 0).curveTo(50, -50, 100, 0).lineTo(0, 0);
    m.defineShape(12, restyled, 2);
    m.defineShape(13, Shape::rectangle({0, 10, 0, 10}, Fill::bitmap(4)), 4); // DefineShape4: not looked into
    m.defineMorphShape(14, Shape::rectangle({0, 100, 0, 100}, Fill::solid(0xFFFF0000)),
        Shape::rectangle({0, 100, 0, 100}, Fill::solid(0xFF0000FF)));

    m.defineSound(20, 3, 2, true, false, 4, Bytes{1, 0, 2, 0, 3, 0, 4, 0});
    m.soundStreamHead(2, 3, true, true, 1152);

    std::vector<swf::Glyph> glyphs(2);
    glyphs[0].code = 'A';
    glyphs[0].outline.moveTo(0, 0).lineTo(500, -1000).lineTo(1000, 0).lineTo(0, 0);
    glyphs[1].code = 'B';
    glyphs[1].outline.rectangle({0, 800, -1000, 0});
    m.defineFont(30, glyphs);
    // A DefineFont tag carries no name, so the name expected for font 30 can come only from this
    // DefineFontInfo tag.
    m.defineFontInfo(30, "Plain Sans", glyphs);
    m.defineFont2(31, "Wide Sans", glyphs);
    // Font 32 is absent from the expected font list, which holds 30 and 31.
    m.defineFont2(32, "Three", glyphs, 3);
    swf::TextRun run;
    run.fontId = 30;
    run.color = 0xFF000000;
    run.x = 20;
    run.y = 300;
    run.glyphs = {{0, 600}, {1, 700}};
    // The two static texts are absent from the expected text list, which holds just the three edit
    // texts below.
    m.defineText(40, {0, 2000, 0, 400}, {}, {run});
    m.defineText(41, {0, 2000, 0, 400}, swf::Matrix::translate(10, 10), {run}, true);

    // Sets a font id, a colour, a maximum length, layout and initial text, so several optional
    // fields precede the strings; the flag word checked later names these five.
    swf::EditText full;
    full.fontId = 31;
    full.color = 0xFF112233;
    full.maxLength = 40;
    full.layout = true;
    full.leftMargin = 3;
    full.variableName = "_root.name";
    full.initialText = "Hello";
    m.defineEditText(42, full);
    // No font and no initial text: the record must show 0 and empty strings, not values left over
    // from the edit text before it.
    swf::EditText empty;
    empty.variableName = "blank";
    m.defineEditText(43, empty);
    // A font given by class name instead of by id. That string precedes the variable name, so a
    // reader that passed over it would report the wrong variable name and text.
    swf::EditText classed;
    classed.fontClass = "MyFont";
    classed.fontHeight = 360;
    classed.variableName = "classed";
    classed.initialText = "Hi";
    m.defineEditText(44, classed);

    swf::ButtonRecord up;
    up.character = 10;
    m.defineButton2(50, {up}, {{0x0008, swf::Actions().gotoFrame(2).play()}});
    m.doAction(swf::Actions().stop());
    m.frameLabel("start");
    // A PlaceObject of the first kind, which does not appear in the expected placements; those are
    // PlaceObject2 tags.
    m.placeObject(10, 1);
    m.placeObject2(swf::Place::of(11, 2, swf::Matrix::translate(-200, -100)));
    m.placeObject2(swf::Place::moveTo(2, swf::Matrix::translate(20, 20))); // a move: not recorded
    swf::Place p3 = swf::Place::of(12, 3);
    p3.blendMode = 3;
    p3.name = "clip";
    m.placeObject3(p3); // PlaceObject3 is not recorded
    m.defineVideoStream(60, 2, 16, 16);
    m.videoFrame(60, 0, Bytes{0, 1, 2});
    m.soundStreamBlock(Bytes(20, 0xAA));
    m.showFrame();

    // Becomes sprite 71, written inside sprite 70. Its placement of 12 follows sprite 70's
    // placement of 10, which fixes the order expected in the placement list.
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(12, 1)).showFrame();
    swf::Timeline sprite;
    sprite.placeObject2(swf::Place::of(10, 1)).soundStreamBlock(Bytes(8, 0xBB)).defineSprite(71, inner).showFrame();
    m.defineSprite(70, sprite);
    m.placeObject2(swf::Place::of(70, 4));
    m.videoFrame(60, 1, Bytes{3, 4});
    m.removeObject(10, 1).removeObject2(2);
    m.showFrame();
    return m;
}

// Compares the offset lists with the builder's own record of where it wrote each tag, so the
// expected values do not depend on the walk. The vectors must agree in order as well as in
// content, and tags inside sprites count too.
void expectListsMatchBuilder(const CInputScript& s, const swf::SwfBuilder& m)
{
    EXPECT_EQ(s.m_DefineBitsList, asU32(m.offsetsOf(stagDefineBits)));
    EXPECT_EQ(s.m_DefineBitsJPEG2List, asU32(m.offsetsOf(stagDefineBitsJPEG2)));
    EXPECT_EQ(s.m_DefineBitsJPEG3List, asU32(m.offsetsOf(stagDefineBitsJPEG3)));
    EXPECT_EQ(s.m_DefineBitsLosslessList, asU32(m.offsetsOf(stagDefineBitsLossless)));
    EXPECT_EQ(s.m_DefineBitsLossless2List, asU32(m.offsetsOf(stagDefineBitsLossless2)));
    EXPECT_EQ(s.m_DefineSpriteList, asU32(m.offsetsOf(stagDefineSprite)));
    EXPECT_EQ(s.m_DefineSoundList, asU32(m.offsetsOf(stagDefineSound)));
    // Both kinds of stream head land in one list of the walk, but the builder reports them by
    // code. Joining and sorting the two gives file order, the order in which the walk meets them.
    std::vector<std::size_t> heads = m.offsetsOf(stagSoundStreamHead);
    const std::vector<std::size_t> heads2 = m.offsetsOf(stagSoundStreamHead2);
    heads.insert(heads.end(), heads2.begin(), heads2.end());
    std::sort(heads.begin(), heads.end());
    EXPECT_EQ(s.m_SoundStreamHeadList, asU32(heads));
    EXPECT_EQ(s.m_SoundStreamBlockList, asU32(m.offsetsOf(stagSoundStreamBlock)));
    EXPECT_EQ(s.m_EndList, asU32(m.offsetsOf(stagEnd)));
    EXPECT_EQ(s.m_DefineVideoStreamList, asU32(m.offsetsOf(stagDefineVideoStream)));
}

TEST(TagWalk, EveryListAndRecordOfABuiltMovie)
{
    const swf::SwfBuilder m = everyTagMovie();
    ASSERT_TRUE(m.ok());
    const auto path = writeTemp("every.swf", m.bytes());
    CInputScript s;
    // With true the file is walked and its bytes are let go; the lists and records must stay
    // usable without them.
    ASSERT_TRUE(s.ParseFile(path, true));
    EXPECT_TRUE(s.m_fileBuf.empty()) << "the walk frees the bytes";
    EXPECT_EQ(s.m_fileSize, 0u);
    EXPECT_FALSE(s.m_walkOverrun);
    EXPECT_EQ(s.WalkBadRecords(), 0u);
    // The main timeline has two ShowFrames; the ones inside the sprites do not add to the frame
    // count.
    EXPECT_EQ(s.m_frameCount, 2u);
    EXPECT_EQ(s.m_frameRate, 24);
    EXPECT_EQ(s.m_stageRect.xmax, 320);

    expectListsMatchBuilder(s, m);
    ASSERT_EQ(s.m_EndList.size(), 3u) << "both sprites' Ends, then the main timeline's";
    EXPECT_EQ(s.m_DefineSpriteList.size(), 2u);
    EXPECT_EQ(s.m_SoundStreamBlockList.size(), 2u) << "blocks inside sprites count too";
    EXPECT_EQ(s.m_jpegTables, m.offsetsOf(stagJPEGTables).at(0));
    EXPECT_EQ(s.m_jpegTablesTag.m_tagStart, s.m_jpegTables);
    EXPECT_EQ(s.m_jpegTablesTag.m_tagCode, stagJPEGTables);
    EXPECT_EQ(s.m_bgTag.m_tagStart, m.offsetsOf(stagSetBackgroundColor).at(0));
    // The length covers the body alone, three colour bytes, whereas m_tagStart points at the tag
    // header in front of it.
    EXPECT_EQ(s.m_bgTag.m_tagLen, 3u);

    ASSERT_EQ(s.ShapeList().size(), 3u) << "DefineShape, 2 and 3 only";
    // Here bitmap is the single id a shape reports, and all is its full list in the order the
    // fills were met.
    struct ShapeExpect {
        std::uint16_t id, bitmap;
        std::vector<std::uint16_t> all;
        std::int32_t xmin, xmax, ymin, ymax;
    };
    const ShapeExpect shapes[] = {
        {10, 5, {4, 5}, 0, 200, 0, 200},
        {11, 5, {5}, -40, 4020, -40, 3020},
        {12, 4, {4}, 0, 100, 0, 100},
    };
    const auto shapeOffsets = m.offsetsOf(stagDefineShape), shape3 = m.offsetsOf(stagDefineShape3),
               shape2 = m.offsetsOf(stagDefineShape2);
    // Listed in the order the movie defines shapes 10, 11 and 12, which is DefineShape,
    // DefineShape3, DefineShape2 and not ascending by tag version.
    const std::size_t expectedOffsets[] = {shapeOffsets.at(0), shape3.at(0), shape2.at(0)};
    for (std::size_t i = 0; i < 3; ++i) {
        const SHAPEINFO& si = s.ShapeList()[i];
        EXPECT_EQ(si.m_shapeID, shapes[i].id);
        EXPECT_EQ(si.m_bitmapID, shapes[i].bitmap) << si.m_shapeID;
        EXPECT_EQ(si.m_bitmapIDs, shapes[i].all) << si.m_shapeID;
        EXPECT_EQ(si.m_xmin, shapes[i].xmin);
        EXPECT_EQ(si.m_xmax, shapes[i].xmax);
        EXPECT_EQ(si.m_ymin, shapes[i].ymin);
        EXPECT_EQ(si.m_ymax, shapes[i].ymax);
        EXPECT_EQ(si.m_tag.m_tagStart, expectedOffsets[i]);
    }

    ASSERT_EQ(s.PlaceObjList().size(), 4u);
    // File order, with sprite contents in place: 11 on the main timeline, 10 in sprite 70, 12 in
    // sprite 71, then 70 on the main timeline.
    const std::uint16_t placed[] = {11, 10, 12, 70};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.PlaceObjList()[i].m_charID, placed[i]);

    ASSERT_EQ(s.FontList().size(), 2u);
    EXPECT_EQ(s.FontList()[0].m_fontID, 30);
    EXPECT_EQ(s.FontList()[0].m_fontName, "Plain Sans");
    EXPECT_EQ(s.FontList()[1].m_fontID, 31);
    EXPECT_EQ(s.FontList()[1].m_fontName, "Wide Sans");

    ASSERT_EQ(s.TextList().size(), 3u);
    const TEXTINFO& t0 = s.TextList()[0];
    EXPECT_EQ(t0.m_TextID, 42);
    EXPECT_EQ(t0.m_fontID, 31);
    EXPECT_EQ(t0.m_maxLength, 40);
    EXPECT_EQ(t0.m_varName, "_root.name");
    EXPECT_EQ(t0.m_initialText, "Hello");
    // Until somebody edits it, the edited text equals the initial text.
    EXPECT_EQ(t0.m_editedText, "Hello");
    // The bits stand for font, maximum length, colour, initial text and layout, 0x2087 together:
    // one for each optional part set on this edit text.
    EXPECT_EQ(t0.m_Flags, 0x0001 | 0x0002 | 0x0004 | 0x0080 | 0x2000);
    EXPECT_EQ(t0.m_tagStart, m.offsetsOf(stagDefineEditText).at(0));
    const TEXTINFO& t1 = s.TextList()[1];
    EXPECT_EQ(t1.m_varName, "blank");
    EXPECT_EQ(t1.m_initialText, "");
    EXPECT_EQ(t1.m_editedText, "");
    EXPECT_EQ(t1.m_fontID, 0);
    const TEXTINFO& t2 = s.TextList()[2];
    EXPECT_EQ(t2.m_fontClass, "MyFont");
    EXPECT_EQ(t2.m_varName, "classed");
    EXPECT_EQ(t2.m_initialText, "Hi");

    ASSERT_EQ(s.VideoFrameList().size(), 2u);
    EXPECT_EQ(s.VideoFrameList()[1].m_streamID, 60);
    EXPECT_EQ(s.VideoFrameList()[1].m_frameNum, 1);

    // The second call loads the bytes and keeps the lists.
    const std::vector<std::uint32_t> ends = s.m_EndList;
    ASSERT_TRUE(s.ParseFile(path, false));
    EXPECT_EQ(s.m_EndList, ends);
    EXPECT_EQ(s.ShapeList().size(), 3u);
    // Reads the tag code at a recorded offset: a little-endian 16-bit header with the code in the
    // upper ten bits. For a background colour tag, bytes 43 02 give 0x0243, and shifting by 6
    // leaves 9. Going through at() makes a bad offset throw instead of reading past the buffer. It
    // needs the bytes, so it can run only after the second call.
    auto headerCode = [&s](std::uint32_t at) {
        return static_cast<std::uint16_t>((s.m_fileBuf.at(at) | (s.m_fileBuf.at(at + 1) << 8)) >> 6);
    };
    // Pairs each list with the tag codes allowed in it; the stream head list is the one that
    // accepts two.
    const std::pair<const std::vector<std::uint32_t>*, std::vector<std::uint16_t>> lists[] = {
        {&s.m_DefineBitsList, {stagDefineBits}},
        {&s.m_DefineBitsJPEG2List, {stagDefineBitsJPEG2}},
        {&s.m_DefineBitsJPEG3List, {stagDefineBitsJPEG3}},
        {&s.m_DefineBitsLosslessList, {stagDefineBitsLossless}},
        {&s.m_DefineBitsLossless2List, {stagDefineBitsLossless2}},
        {&s.m_DefineSpriteList, {stagDefineSprite}},
        {&s.m_DefineSoundList, {stagDefineSound}},
        {&s.m_SoundStreamHeadList, {stagSoundStreamHead, stagSoundStreamHead2}},
        {&s.m_SoundStreamBlockList, {stagSoundStreamBlock}},
        {&s.m_EndList, {stagEnd}},
        {&s.m_DefineVideoStreamList, {stagDefineVideoStream}},
    };
    for (const auto& [list, codes] : lists) {
        // An empty list would pass the loop below without a single check, so the movie has to hold
        // at least one tag for each list.
        EXPECT_FALSE(list->empty());
        for (const std::uint32_t at : *list)
            EXPECT_NE(std::find(codes.begin(), codes.end(), headerCode(at)), codes.end()) << at;
    }
    for (const SHAPEINFO& si : s.ShapeList())
        EXPECT_EQ(headerCode(si.m_tag.m_tagStart), si.m_tag.m_tagCode);
    for (const PLACEOBJINFO& p : s.PlaceObjList())
        EXPECT_EQ(headerCode(p.m_tag.m_tagStart), stagPlaceObject2);
    for (const TEXTINFO& t : s.TextList())
        EXPECT_EQ(headerCode(t.m_tagStart), stagDefineEditText);
    // A tag's span runs from its header to its end, so the bytes handed out include the header.
    for (const VIDEOFRAMEINFO& v : s.VideoFrameList())
        EXPECT_EQ(s.TagBytes(v.m_tag).size(), v.m_tag.m_tagEnd - v.m_tag.m_tagStart);

    // One read, same findings.
    CInputScript keep;
    // Walks and keeps the bytes in one go; buffer and lists must equal those of the two separate
    // calls above.
    ASSERT_TRUE(keep.ParseFileKeep(path));
    EXPECT_EQ(keep.m_fileBuf, s.m_fileBuf);
    expectListsMatchBuilder(keep, m);
    // The walk's tag counter covers the main timeline alone, so tags logged at a greater depth are
    // left out of the expected number.
    const auto topLevel =
        std::count_if(m.log().begin(), m.log().end(), [](const swf::BuiltTag& t) { return t.depth == 0; });
    EXPECT_EQ(keep.m_walkTags, static_cast<std::uint32_t>(topLevel + 1)) << "every top-level tag and the End added";
    std::filesystem::remove(path);
}

TEST(TagWalk, AMovieWithoutTheTagsLeavesEverythingZero)
{
    swf::SwfBuilder m(4);
    m.showFrame();
    CInputScript s;
    ASSERT_TRUE(s.ParseBuffer(m.bytes(), true));
    // Zero can mean "no such tag", because offset 0 lies in the file header and no tag starts
    // there.
    EXPECT_EQ(s.m_jpegTables, 0u);
    EXPECT_EQ(s.m_bgTag, TAGINFO{});
    EXPECT_EQ(s.m_jpegTablesTag, TAGINFO{});
    EXPECT_EQ(s.m_EndList.size(), 1u);
    // One ShowFrame and the End the builder adds.
    EXPECT_EQ(s.m_walkTags, 2u);
    EXPECT_FALSE(s.m_walkOverrun);
}

TEST(TagWalk, DefinitionTags)
{
    // Order here is free, as the list is sorted before comparing. It includes tags that introduce
    // no character id of their own, such as 8 (JPEGTables) and 18 and 45 (the stream heads).
    const std::uint16_t expected[] = {
        2, 22, 32, 46, 6, 21, 35, 20, 36, 8, 7, 34, 23, 17, 10, 48, 13, 11, 33, 14, 19, 18, 45, 39};
    std::vector<std::uint16_t> found;
    // A tag code has ten bits, so this tries every possible one and also catches a code wrongly
    // accepted. The results come out ascending.
    for (std::uint16_t code = 0; code < 1024; ++code)
        if (CInputScript::IsDefinitionTag(code))
            found.push_back(code);
    std::vector<std::uint16_t> want(std::begin(expected), std::end(expected));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
}

// Sprites nested n deep, written directly (the builder would copy each level).
Bytes nestedSprites(std::size_t n)
{
    std::vector<std::uint32_t> bodies(n);
    std::uint32_t inner = 0;
    // Sizes are worked out from the innermost sprite outwards, since each body contains the next
    // sprite. The test before the decrement stops the unsigned index after 0.
    for (std::size_t i = n; i-- > 0;) {
        // A body is 4 bytes of id and frame count, the nested sprite, and a 2-byte End; the nested
        // sprite adds a 6-byte header. For n = 2 the inner body is 4 + 0 + 2 = 6 and the outer one
        // 4 + 12 + 2 = 18.
        bodies[i] = 4 + inner + 2;
        inner = 6 + bodies[i];
    }
    swf::SwfWriter w;
    for (std::size_t i = 0; i < n; ++i) {
        // A length field of 63 announces that the real length follows in 32 bits.
        w.u16((stagDefineSprite << 6) | 63);
        w.u32(bodies[i]);
        w.u16(static_cast<std::uint16_t>(i + 1));
        w.u16(1);
    }
    // An End is a zero header, code 0 and length 0. One per level closes the sprites after all of
    // them have been opened.
    for (std::size_t i = 0; i < n; ++i)
        w.u16(0);
    return w.take();
}

TEST(TagWalk, MalformedMoviesEndCleanlyAndKeepWhatWasFound)
{
    // Common start of the movies: a background colour as the first tag and one JPEG. Both lie
    // before the damage, so both must still be found.
    auto withBackground = [] {
        swf::SwfBuilder m(6);
        m.setBackgroundColor(0xFFFFFF).defineBitsJPEG2(1, kJpeg);
        return m;
    };
    // overrun tells that the main timeline ran out of data before an End; badRecords counts tags
    // that are framed well but whose contents could not be read. The last four are the expected
    // list sizes.
    struct Case {
        const char* name;
        swf::SwfBuilder movie;
        bool overrun;
        std::uint32_t badRecords;
        std::size_t jpeg2, ends, sprites, shapes;
    };
    std::vector<Case> cases;
    {
        swf::SwfBuilder m = withBackground();
        m.showFrame();
        // Keeps the builder from closing the movie with an End of its own.
        m.autoEnd(false);
        cases.push_back({"no End", m, true, 0, 1, 0, 0, 0});
    }
    {
        swf::SwfBuilder m = withBackground();
        // The header 0x033F has length field 63, so the next four bytes give the length: 0xFFFF,
        // or 65535, with just two bytes left behind it.
        m.rawBytes(Bytes{0x3F, 0x03, 0xFF, 0xFF, 0x00, 0x00, 1, 2});
        m.autoEnd(false);
        cases.push_back({"tag length past the end", m, true, 0, 1, 0, 0, 0});
    }
    {
        swf::SwfBuilder m = withBackground();
        m.rawBytes(Bytes{0x3F});
        m.autoEnd(false);
        cases.push_back({"half a tag header", m, true, 0, 1, 0, 0, 0});
    }
    {
        // The sprite's body holds a JPEG2 tag but no End; the walk must not
        // run on into the main timeline's tags and record them twice.
        swf::SwfBuilder m = withBackground();
        swf::SwfWriter body;
        // Id 7, one frame and a ShowFrame; then the body stops without an End.
        body.u16(7);
        body.u16(1);
        body.tag(stagShowFrame, {});
        const std::size_t mark = m.beginTag(stagDefineSprite, true);
        m.out().bytes(body.data());
        m.endTag(mark);
        m.defineBitsJPEG2(2, kJpeg);
        // The main timeline is intact, so this is a bad record and no overrun. Two JPEGs are
        // expected, one before and one after the sprite; a third would mean the sprite's walk had
        // left its body.
        cases.push_back({"sprite without End", m, false, 1, 2, 1, 1, 0});
    }
    {
        swf::SwfBuilder m = withBackground();
        m.tag(stagDefineShape, {1, 0, 0x08, 0x00, 5}); // five fills announced, none there
        // A sound shape after the broken one: it must still be listed, alone.
        m.defineShape(2, Shape::rectangle({0, 20, 0, 20}, Fill::bitmap(1)));
        cases.push_back({"shape styles run past the tag", m, false, 1, 1, 1, 0, 1});
    }
    {
        swf::SwfBuilder m = withBackground();
        m.tag(stagDefineEditText, {1, 0, 0x08, 0x00, 0x80, 0x00, 'v', 'a', 'r'}); // no zero byte
        // The flag announces a character id after the depth, but one byte is left where the depth
        // takes two.
        m.tag(stagPlaceObject2, {0x02, 1});                                       // depth cut short
        m.tag(stagDefineFont2, {1, 0, 0, 0, 200, 'a'});                           // name longer than the tag
        m.tag(stagVideoFrame, {1});
        // Four damaged tags give four bad records. None may leave a half-filled entry in its list,
        // and the End after them must still be reached.
        cases.push_back({"records cut short", m, false, 4, 1, 1, 0, 0});
    }
    {
        swf::SwfBuilder m = withBackground();
        m.rawBytes(nestedSprites(10000));
        // Nesting stops at a limit without counting as a bad record. With MAX_SPRITE_DEPTH + 1
        // sprites listed and one End belonging to the main timeline, the deepest listed sprite
        // contributes no End: it is recorded but not entered.
        cases.push_back({"10000 nested sprites", m, false, 0, 1, CInputScript::MAX_SPRITE_DEPTH + 1,
            CInputScript::MAX_SPRITE_DEPTH + 1, 0});
    }
    for (const Case& c : cases) {
        CInputScript s;
        // Damage in the tags is no failure to parse; the call still succeeds, and the flag and the
        // counter carry the news.
        ASSERT_TRUE(s.ParseBuffer(c.movie.bytes(), true, true)) << c.name;
        EXPECT_EQ(s.m_walkOverrun, c.overrun) << c.name;
        EXPECT_EQ(s.WalkBadRecords(), c.badRecords) << c.name;
        EXPECT_EQ(s.m_bgTag.m_tagStart, c.movie.headerSize()) << c.name;
        EXPECT_EQ(s.m_DefineBitsJPEG2List.size(), c.jpeg2) << c.name;
        EXPECT_EQ(s.m_EndList.size(), c.ends) << c.name;
        EXPECT_EQ(s.m_DefineSpriteList.size(), c.sprites) << c.name;
        EXPECT_EQ(s.ShapeList().size(), c.shapes) << c.name;
        // In these movies the edit text, placement and font tags are all damaged ones, so the
        // three lists must stay empty in every case.
        EXPECT_TRUE(s.TextList().empty() && s.PlaceObjList().empty() && s.FontList().empty()) << c.name;
    }
}

// What the records read from inside tags say, in one comparable line each.
std::vector<std::string> recordFacts(const CInputScript& s)
{
    std::vector<std::string> facts;
    std::ostringstream line;
    // Closes the current line and empties the shared stream. It has to follow each record, or the
    // text of one would run on into the next.
    auto next = [&facts, &line] {
        facts.push_back(line.str());
        line.str({});
    };
    auto tag = [&line](const TAGINFO& t) { line << t.m_tagStart << ',' << t.m_tagEnd << ',' << t.m_tagCode << ' '; };
    for (const SHAPEINFO& si : s.ShapeList()) {
        line << "shape ";
        tag(si.m_tag);
        line << si.m_shapeID << ' ' << si.m_xmin << ',' << si.m_xmax << ',' << si.m_ymin << ',' << si.m_ymax << ' '
             << si.m_bitmapID;
        for (const std::uint16_t id : si.m_bitmapIDs)
            line << ' ' << id;
        next();
    }
    for (const TEXTINFO& t : s.TextList()) {
        // Bars between the strings keep an empty name apart from an empty text.
        line << "text " << t.m_tagStart << ' ' << t.m_TextID << ' ' << t.m_Flags << ' ' << t.m_fontID << ' '
             << t.m_maxLength << ' ' << t.m_varName << '|' << t.m_initialText << '|' << t.m_editedText << '|'
             << t.m_fontClass;
        next();
    }
    for (const FONTINFO& f : s.FontList()) {
        line << "font " << f.m_fontID << ' ' << f.m_fontName;
        next();
    }
    for (const PLACEOBJINFO& p : s.PlaceObjList()) {
        line << "place ";
        tag(p.m_tag);
        line << p.m_charID;
        next();
    }
    for (const VIDEOFRAMEINFO& v : s.VideoFrameList()) {
        line << "video ";
        tag(v.m_tag);
        line << v.m_streamID << ' ' << v.m_frameNum;
        next();
    }
    // This closing line is written even for a movie with no records, so bad counts and the last
    // tag are compared as well.
    line << "bad " << s.WalkBadRecords() << " last ";
    tag(s.m_lastTag);
    next();
    return facts;
}

// The records are read from the bytes on first use: whether the bytes are
// kept, dropped after the walk or the walk is made again, a caller sees the
// same records.
TEST(TagWalk, RecordsAreTheSameHoweverTheMovieIsLoaded)
{
    std::vector<std::pair<std::string, Bytes>> movies;
    movies.emplace_back("every tag", everyTagMovie().bytes());
    {
        // Mixes readable and damaged records, so that the bad count too must come out the same on
        // each way of loading.
        swf::SwfBuilder m(6);
        m.defineShape(2, Shape::rectangle({0, 20, 0, 20}, Fill::bitmap(1)));
        m.tag(stagDefineEditText, {1, 0, 0x08, 0x00, 0x80, 0x00, 'v', 'a', 'r'}); // no zero byte
        m.tag(stagPlaceObject2, {0x02, 1});                                       // depth cut short
        m.tag(stagDefineShape, {1, 0, 0x08, 0x00, 5});                            // styles past the tag
        m.placeObject2(swf::Place::of(2, 1));
        movies.emplace_back("records cut short", m.bytes());
    }
    for (const auto& [name, bytes] : movies) {
        CInputScript kept;
        ASSERT_TRUE(kept.ParseBuffer(bytes, true, true)) << name;
        const std::vector<std::string> facts = recordFacts(kept);
        // Guards against comparing next to nothing. The second movie gives exactly three lines: a
        // shape, a placement and the closing one.
        ASSERT_GT(facts.size(), 2u) << name;

        CInputScript dropped;
        ASSERT_TRUE(dropped.ParseBuffer(bytes, true, false)) << name;
        EXPECT_TRUE(dropped.m_fileBuf.empty()) << name;
        EXPECT_EQ(recordFacts(dropped), facts) << name << ": bytes dropped after the walk";

        const auto path = writeTemp("records.swf", bytes);
        CInputScript twoCalls;
        ASSERT_TRUE(twoCalls.ParseFile(path, true)) << name;
        ASSERT_TRUE(twoCalls.ParseFile(path, false)) << name;
        EXPECT_EQ(recordFacts(twoCalls), facts) << name << ": the two-call convention";
        std::filesystem::remove(path);

        // A walk made again over the same bytes, records read or not before.
        for (const bool readFirst : {false, true}) {
            CInputScript again;
            ASSERT_TRUE(again.ParseBuffer(bytes, true, true)) << name;
            // Records already read must be discarded by the clearing below; left in place, they
            // would turn up twice or hide the new walk.
            if (readFirst)
                recordFacts(again);
            // Start and size are taken before ClearLists and put back after it, so the second walk
            // covers the same span of the kept bytes.
            const std::uint32_t start = again.m_fileStart;
            const std::uint32_t size = again.m_fileSize;
            again.ClearLists();
            again.m_fileStart = start;
            again.m_fileSize = size;
            again.ParseTags(false);
            EXPECT_EQ(recordFacts(again), facts) << name << ": walked again, read first " << readFirst;
        }
    }
}

// Every prefix of a rich movie (declared length cut to match) and random
// byte damage: the walk ends, and everything it lists lies inside the data.
TEST(TagWalk, TruncatedAndDamagedMoviesStayInsideTheBuffer)
{
    const Bytes full = everyTagMovie().bytes();
    // The assertions leave only this lambda, so one bad movie does not stop the others. The bytes
    // are kept, as the buffer's size is the bound to check against.
    auto check = [](Bytes movie, const std::string& what) {
        CInputScript s;
        // A movie may be refused outright; then there is nothing to check.
        if (!s.ParseBuffer(std::move(movie), true, true))
            return;
        const std::size_t size = s.m_fileBuf.size();
        for (const auto* list : {&s.m_DefineBitsList, &s.m_EndList, &s.m_DefineSpriteList, &s.m_SoundStreamBlockList,
                 &s.m_DefineBitsLossless2List, &s.m_DefineVideoStreamList})
            for (std::uint32_t at : *list)
                ASSERT_LT(at, size) << what;
        // A recorded start must lie inside the buffer, but an end is one past the last byte and
        // may equal the size.
        for (const SHAPEINFO& si : s.ShapeList())
            ASSERT_LE(si.m_tag.m_tagEnd, size) << what;
        for (const VIDEOFRAMEINFO& v : s.VideoFrameList())
            ASSERT_LE(v.m_tag.m_tagEnd, size) << what;
    };
    // Each cut loses at least part of the closing End, down to its last byte, so each must report
    // an overrun.
    for (std::size_t cut = 21; cut < full.size(); ++cut) {
        Bytes movie(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        // The declared length is little-endian at offset 4: a cut at 300, 0x012C, writes 2C and
        // 01. The upper two bytes are left alone, so the movie has to stay below 65536 bytes.
        movie[4] = static_cast<std::uint8_t>(cut);
        movie[5] = static_cast<std::uint8_t>(cut >> 8);
        CInputScript s;
        ASSERT_TRUE(s.ParseBuffer(movie, true, false));
        EXPECT_TRUE(s.m_walkOverrun) << "cut at " << cut;
        check(movie, "cut at " + std::to_string(cut));
    }
    // A fixed seed repeats the same damage, so a reported round can be run again.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        Bytes movie = full;
        for (int k = 0; k < 4; ++k) {
            // Damage starts behind the first eight bytes, leaving signature, version and declared
            // length intact.
            const std::size_t at = std::uniform_int_distribution<std::size_t>(8, movie.size() - 1)(rng);
            movie[at] = static_cast<std::uint8_t>(rng());
        }
        check(movie, "round " + std::to_string(round));
    }
}

// Whether the main timeline's tag headers lead from the first tag to an End
// inside the data: framing only, read with the engine's other reader.
bool framingReachesEnd(const Bytes& movie)
{
    swf::SwfReader r(movie);
    r.seek(8);
    const unsigned n = r.bits(5);
    // The stage rectangle takes 5 + 4n bits, rounded up to bytes, one of which the read above has
    // already entered; 4 bytes of frame rate and frame count follow. For n = 14 that is 68 / 8 = 8
    // bytes, so 8 - 1 + 4 = 11 are skipped.
    r.skip((5 + 4 * n + 7) / 8 - 1 + 4);
    while (!r.overrun() && !r.atEnd()) {
        const std::uint16_t header = r.u16();
        std::uint32_t len = header & 63u;
        if (len == 63)
            len = r.u32();
        // Checked before the code is looked at, so an End whose length runs past the data does not
        // count as reached.
        if (r.overrun() || len > r.remaining())
            return false;
        if ((header >> 6) == stagEnd)
            return true;
        // Steps over a sprite as a whole, so an End inside it is not taken for the main
        // timeline's.
        r.skip(len);
    }
    return false;
}

// Every movie of the corpus walks; a movie whose tag framing is sound
// reports no overrun.
TEST(TagWalkCorpus, EveryMovieWalks)
{
    MANTARO_REQUIRE_CORPUS();
    const auto dir = testsupport::corpusDir();
    std::size_t walked = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it){};
         it.increment(ec)) {
        // The error-code forms keep an unreadable entry from throwing. Files over 64 MiB are
        // passed over.
        if (!it->is_regular_file(ec) || it->file_size(ec) > (64u << 20))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        Bytes movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The length check comes first, as the signature and the four length bytes are read
        // without further tests. Only plain and zlib-compressed movies go on.
        if (movie.size() < 8 || movie[1] != 'W' || movie[2] != 'S' || (movie[0] != 'F' && movie[0] != 'C'))
            continue;
        if (movie[0] == 'C') {
            uLongf size = movie[4] | (movie[5] << 8) | (movie[6] << 16) | (static_cast<uLongf>(movie[7]) << 24);
            // The declared length counts the 8-byte header, so a smaller value would wrap in the
            // subtraction below; the upper bound limits what a damaged header can make the test
            // allocate.
            if (size < 8 || size > (256u << 20))
                continue;
            Bytes plain(size);
            std::copy(movie.begin(), movie.begin() + 8, plain.begin());
            plain[0] = 'F';
            // The header is stored uncompressed, so zlib gets the room behind it; size passes in
            // the capacity and comes back as the number of bytes written.
            size -= 8;
            if (uncompress(plain.data() + 8, &size, movie.data() + 8, movie.size() - 8) != Z_OK)
                continue;
            movie.swap(plain);
        }
        CInputScript s;
        if (!s.ParseBuffer(movie, true, false))
            continue;
        ++walked;
        // Works one way only: a movie with broken framing may report an overrun or not.
        if (framingReachesEnd(movie)) {
            EXPECT_FALSE(s.m_walkOverrun) << it->path();
        }
    }
    // Without this, a folder with no usable movie would pass unnoticed.
    EXPECT_GT(walked, 0u);
}

} // namespace
