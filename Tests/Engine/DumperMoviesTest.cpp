// Single-resource movies: headers and control tags pinned byte for byte, and
// every movie written opens again as a plain movie whose tags walk cleanly.

#include "Tests/Engine/DumperTestHelpers.h"
#include "Engine/SWFParser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dumptest;

namespace {

// Runs one writer function on a fresh SwfWriter and returns just the bytes it produced, so each
// tag can be compared on its own.
Bytes written(const std::function<void(swf::SwfWriter&)>& write)
{
    swf::SwfWriter w;
    write(w);
    return w.take();
}

TEST(MovieWriters, HeaderAndControlTagsGolden)
{
    // The stage is stored in twips, 20 to a pixel, so 40 pixels are 800 (0x0320). The leading 0x80
    // gives 16-bit fields, although 800 would fit in fewer. The rectangle then takes 9 bytes and
    // the header 21, the length that the offsets in the later tests build on.
    EXPECT_EQ(written([](swf::SwfWriter& w) { WriteSWFHeader(6, 0x1234, 40, 40, 12, 1, w); }),
        (Bytes{0x46, 0x57, 0x53, 0x06, 0x34, 0x12, 0x00, 0x00, 0x80, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x19, 0x00,
            0x00, 0x0C, 0x01, 0x00}));
    // The first two bytes hold the tag code times 64 plus the length: 26 * 64 + 6 = 0x0686. Flags
    // 0x06 announce a character and a matrix, depth comes before the id, and the identity matrix
    // shrinks to one zero byte.
    EXPECT_EQ(written([](swf::SwfWriter& w) { WritePlaceObject2(7, 1, MATRIX{}, w); }),
        (Bytes{0x86, 0x06, 0x06, 0x01, 0x00, 0x07, 0x00, 0x00}));
    // The matrix has no scale or rotation and two 9-bit signed fields, the fewest bits that hold
    // -200. That makes 7 + 18 = 25 bits, padded to four bytes.
    EXPECT_EQ(written([](swf::SwfWriter& w) { WritePlaceObject2(5, 1, MATRIX::translate(-200, -100), w); }),
        (Bytes{0x89, 0x06, 0x06, 0x01, 0x00, 0x05, 0x00, 0x13, 0x38, 0xCE, 0x00}));
    // Flags 0x11 mean move and ratio: the tag changes what already stands at depth 1, so it
    // carries no character id.
    EXPECT_EQ(written([](swf::SwfWriter& w) { WritePlaceObject2Ratio(1, 0x0203, w); }),
        (Bytes{0x85, 0x06, 0x11, 0x01, 0x00, 0x03, 0x02}));
    // The flag 0x10 tells the player not to start the sound again while it is already playing.
    EXPECT_EQ(written([](swf::SwfWriter& w) { WriteStartSound(12, w); }), (Bytes{0xC3, 0x03, 0x0C, 0x00, 0x10}));
    EXPECT_EQ(written([](swf::SwfWriter& w) { WriteShowFrame(w); }), (Bytes{0x40, 0x00}));
    EXPECT_EQ(written([](swf::SwfWriter& w) { WriteEnd(w); }), (Bytes{0x00, 0x00}));
}

TEST(MovieWriters, WideStagesGetWiderFieldsNotWrappedOnes)
{
    // 2000 pixels are 40000 twips, beyond a 16-bit field.
    const Bytes h = written([](swf::SwfWriter& w) { WriteSWFHeader(6, 0, 2000, 10, 12, 1, w); });
    swf::SwfReader r(h);
    // Skips the signature, version and length to reach the stage rectangle.
    r.skip(8);
    const unsigned n = r.bits(5);
    // 40000 takes 16 bits and the sign one more. The width applies to all four fields, which come
    // in the order left, right, top, bottom.
    EXPECT_EQ(n, 17u);
    EXPECT_EQ(r.sbits(n), 0);
    EXPECT_EQ(r.sbits(n), 40000);
    EXPECT_EQ(r.sbits(n), 0);
    EXPECT_EQ(r.sbits(n), 200);
}

std::size_t count(const std::vector<std::uint16_t>& codes, std::uint16_t code)
{
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

// A written movie: a plain movie by the kind test, walking cleanly, and
// counting in its header the frames it holds.
std::vector<std::uint16_t> checkMovie(const std::filesystem::path& path)
{
    // Opens the file through the parser as a user's movie would be opened; the checks after it
    // work on the bytes read back separately.
    swf::TSWFParser parser(path);
    EXPECT_EQ(parser.GetFileKind(), swf::skSWF);
    const Bytes movie = readFile(path);
    const auto codes = walkMovie(movie);
    // 21 bytes is the size of a header with 16-bit stage fields, so a movie with nothing after it
    // is not parsed.
    if (movie.size() > 21) {
        CInputScript script;
        EXPECT_TRUE(script.ParseBuffer(movie, false));
        // codes lists the tags of the top level only, so frames inside a DefineSprite do not count
        // towards the header's number.
        EXPECT_EQ(script.m_frameCount, count(codes, stagShowFrame));
    }
    return codes;
}

// A 550 x 400 movie with a shape, a clip of 10 frames placed twice, and
// non-definition tags in between.
swf::SwfBuilder clipMovie()
{
    swf::SwfBuilder b;
    b.setBackgroundColor(0x336699);
    b.defineShape(1, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFFFF0000)));
    // This action and the background colour are there to show what the sprite movies leave out.
    b.doAction(swf::Actions().stop());
    b.showFrame();
    swf::Timeline clip;
    clip.placeObject2(swf::Place::of(1, 1));
    for (int i = 0; i < 10; ++i)
        clip.showFrame();
    b.defineSprite(2, clip);
    // Two placements of the same clip that differ in depth and matrix, so a test can tell which of
    // them was copied.
    b.placeObject2(swf::Place::of(2, 3, swf::Matrix::translate(40, 60)));
    b.placeObject2(swf::Place::of(2, 4));
    b.showFrame();
    return b;
}

TEST(SpriteMovie, ClipTimelineBecomesTheMovie)
{
    const swf::SwfBuilder b = clipMovie();
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpSpriteMovie(s.get(), 2, dir.file("clip.swf")).isWritten());
    const Bytes movie = readFile(dir.file("clip.swf"));
    // Signature, version, length; the stage three times as large around the
    // same centre (-11000, 22000, -8000, 16000); the rate word; 10 frames.
    const Bytes header{0x46, 0x57, 0x53, 0x06};
    // Bytes 4 to 7, the file length, are in neither of the two comparisons.
    EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 4), header);
    EXPECT_EQ(Bytes(movie.begin() + 8, movie.begin() + 21),
        (Bytes{0x86, 0xA8, 0x42, 0xAF, 0x87, 0x06, 0x01, 0xF4, 0x00, 0x00, 0x0C, 0x0A, 0x00}));
    const auto codes = checkMovie(dir.file("clip.swf"));
    // The clip's own tags move up to the top level: there is no DefineSprite any more, and its
    // single placement is followed by its ten frames. The source's background colour and action
    // are not carried over.
    std::vector<std::uint16_t> expected{stagDefineShape, stagPlaceObject2};
    expected.insert(expected.end(), 10, stagShowFrame);
    expected.push_back(stagEnd);
    EXPECT_EQ(codes, expected);

    // The same from the file.
    ASSERT_TRUE(b.save(dir.file("source.swf")));
    // The overload that takes a path must give the same bytes as the one that takes a loaded
    // script.
    ASSERT_TRUE(DumpSpriteMovie(dir.file("source.swf"), 2, dir.file("again.swf")).isWritten());
    EXPECT_EQ(readFile(dir.file("again.swf")), movie);
    EXPECT_EQ(DumpSpriteMovie(dir.file("missing.swf"), 2, dir.file("x.swf")).code, DUMP_ERR_UNREADABLE_MOVIE);
    EXPECT_EQ(DumpSpriteMovie(s.get(), 99, dir.file("x.swf")).code, DUMP_ERR_NOT_FOUND);
}

TEST(SpriteMovie, ClipOnOneFrameUsesItsFirstPlacement)
{
    const swf::SwfBuilder b = clipMovie();
    auto s = load(b);
    ScratchDir dir;
    // DumpSprite wants the offset of the tag, while DumpSpriteMovie above takes the character id.
    const auto sprite = static_cast<std::uint32_t>(b.offsetsOf(stagDefineSprite)[0]);
    ASSERT_TRUE(DumpSprite(s.get(), sprite, dir.file("one.swf")).isWritten());
    const auto codes = checkMovie(dir.file("one.swf"));
    EXPECT_EQ(codes,
        (std::vector<std::uint16_t>{stagDefineShape, stagDefineSprite, stagPlaceObject2, stagShowFrame, stagEnd}));
    // The first placement (depth 3, moved) is the one copied.
    const Bytes movie = readFile(dir.file("one.swf"));
    const auto& place = s->PlaceObjList().front();
    // The whole tag, header included, is searched for in the output, so it must have been copied
    // unchanged and not written anew.
    const Bytes source(s->Bytes().begin() + place.m_tag.m_tagStart, s->Bytes().begin() + place.m_tag.m_tagEnd);
    EXPECT_NE(std::search(movie.begin(), movie.end(), source.begin(), source.end()), movie.end());

    // An offset that is not the start of a sprite gives NOT_FOUND when the movie has sprites. A
    // movie without any gives NO_TAG_KIND, even for an offset that was right elsewhere.
    EXPECT_EQ(DumpSprite(s.get(), sprite + 2, dir.file("x.swf")).code, DUMP_ERR_NOT_FOUND);
    swf::SwfBuilder none;
    none.showFrame();
    EXPECT_EQ(DumpSprite(load(none).get(), sprite, dir.file("x.swf")).code, DUMP_ERR_NO_TAG_KIND);
}

TEST(ShapeMovie, ShapeSizedStageAndPlacementAtTheCorner)
{
    swf::SwfBuilder b;
    b.setBackgroundColor(0xFFFFFF);
    // The bounds are left, right, top, bottom in twips: 2000 wide and 1000 high, which makes the
    // 100 x 50 pixel stage expected below.
    b.defineShape(5, swf::Shape::rectangle({200, 2200, 100, 1100}, swf::Fill::solid(0xFF00FF00)));
    auto s = load(b);
    ASSERT_EQ(s->ShapeList().size(), 1u);
    const SHAPEINFO& shape = s->ShapeList()[0];
    ASSERT_EQ(shape.m_xmin, 200);
    ASSERT_EQ(shape.m_ymin, 100);
    ScratchDir dir;
    ASSERT_TRUE(DumpShapeMovie(s.get(), shape, dir.file("shape.swf")).isWritten());
    const Bytes movie = readFile(dir.file("shape.swf"));
    // The length is passed as 0 because the comparison starts after it, at byte 8.
    const Bytes header = written([](swf::SwfWriter& w) { WriteSWFHeader(6, 0, 100, 50, 12, 1, w); });
    EXPECT_EQ(Bytes(movie.begin() + 8, movie.begin() + 21), Bytes(header.begin() + 8, header.end()));
    // The placement shifts the shape by -200 and -100 twips, which brings its corner to the origin
    // of the stage. The last four bytes are the ShowFrame and End tags.
    const Bytes place{0x89, 0x06, 0x06, 0x01, 0x00, 0x05, 0x00, 0x13, 0x38, 0xCE, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(movie.end() - static_cast<std::ptrdiff_t>(place.size()), movie.end()), place);
    EXPECT_EQ(checkMovie(dir.file("shape.swf")), (std::vector<std::uint16_t>{stagSetBackgroundColor, stagDefineShape,
                                                     stagPlaceObject2, stagShowFrame, stagEnd}));
}

TEST(ShapeMovie, BitmapsTheShapeFillsWithComeFirst)
{
    swf::LosslessImage img = swf::LosslessImage::solid(2, 2, 0xFF123456);
    swf::SwfBuilder b;
    b.jpegTables(Bytes{0xff, 0xd8, 0xff, 0xd9});
    b.defineBits(10, Bytes{0xff, 0xd8, 0xff, 0xd9});
    b.defineBitsLossless(11, img);
    // The first fill needs a DefineBits, which in turn needs the movie's JPEGTables. The second
    // needs a lossless bitmap, so three tags have to come before the shape.
    swf::Shape two = swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::bitmap(10));
    two.fills.push_back(swf::Fill::bitmap(11));
    b.defineShape(20, two, 2);
    // No character 99 exists. The shape must still be written, just without a bitmap in front of
    // it.
    b.defineShape(21, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::bitmap(99)));
    auto s = load(b);
    ASSERT_EQ(s->ShapeList().size(), 2u);
    ScratchDir dir;
    ASSERT_TRUE(DumpShapeMovie(s.get(), s->ShapeList()[0], dir.file("a.swf")).isWritten());
    ASSERT_TRUE(DumpShapeMovie(s.get(), s->ShapeList()[1], dir.file("b.swf")).isWritten());
    auto a = checkMovie(dir.file("a.swf"));
    // Sorting the first three codes leaves their order among themselves open. The test only asks
    // that all of them come before the shape.
    std::sort(a.begin(), a.begin() + 3);
    EXPECT_EQ(a, (std::vector<std::uint16_t>{stagDefineBits, stagJPEGTables, stagDefineBitsLossless, stagDefineShape2,
                     stagPlaceObject2, stagShowFrame, stagEnd}));
    EXPECT_EQ(checkMovie(dir.file("b.swf")),
        (std::vector<std::uint16_t>{stagDefineShape, stagPlaceObject2, stagShowFrame, stagEnd}));
}

TEST(SoundMovie, OneFrameThatStartsTheSound)
{
    for (const bool background : {true, false}) {
        swf::SwfBuilder b;
        if (background)
            b.setBackgroundColor(0x000000);
        b.defineSound(12, 3, 1, true, false, 50, Bytes(100, 1));
        auto s = load(b);
        const auto offset = static_cast<std::uint32_t>(b.offsetsOf(stagDefineSound)[0]);
        ScratchDir dir;
        ASSERT_TRUE(DumpSoundMovie(s.get(), offset, dir.file("s.swf")).isWritten());
        const Bytes movie = readFile(dir.file("s.swf"));
        dump::TagView sound;
        ASSERT_TRUE(dump::tagAt(s->Bytes(), offset, sound));
        // A SetBackgroundColor tag takes 2 bytes of header and 3 of colour.
        const std::size_t bg = background ? 5 : 0;
        // The exact sum shows that nothing else was added: header, optional background, the sound
        // tag with its own header, then StartSound, ShowFrame and End.
        EXPECT_EQ(movie.size(), 21 + bg + (sound.end - sound.header) + 5 + 2 + 2);
        const Bytes tail{0xC3, 0x03, 0x0C, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00};
        EXPECT_EQ(Bytes(movie.end() - 9, movie.end()), tail);
        std::vector<std::uint16_t> expected{stagDefineSound, stagStartSound, stagShowFrame, stagEnd};
        if (background)
            expected.insert(expected.begin(), stagSetBackgroundColor);
        EXPECT_EQ(checkMovie(dir.file("s.swf")), expected);
        EXPECT_EQ(DumpSoundMovie(s.get(), offset + 1, dir.file("x.swf")).code, DUMP_ERR_NOT_FOUND);
    }
}

TEST(SoundStreamMovie, OneFramePerBlock)
{
    swf::SwfBuilder b;
    b.soundStreamHead(2, 3, true, true, 1152);
    // Each block holds a different byte value and is followed by its own frame.
    for (int i = 0; i < 12; ++i)
        b.soundStreamBlock(Bytes(30, static_cast<std::uint8_t>(i))).showFrame();
    auto s = load(b);
    ScratchDir dir;
    const auto head = static_cast<std::uint32_t>(b.offsetsOf(stagSoundStreamHead)[0]);
    ASSERT_TRUE(DumpSoundStreamMovie(s.get(), head, dir.file("s.swf")).isWritten());
    const auto codes = checkMovie(dir.file("s.swf"));
    EXPECT_EQ(count(codes, stagSoundStreamBlock), 12u);
    EXPECT_EQ(count(codes, stagShowFrame), 12u);
    // The frame count is the last word of the 21-byte header, at offset 19.
    EXPECT_EQ(le16(readFile(dir.file("s.swf")), 19), 12u);

    // A stream head without any block is refused, even though the tag at the offset is valid.
    swf::SwfBuilder none;
    none.soundStreamHead(2, 3, true, true, 1152);
    none.showFrame();
    auto n = load(none);
    const auto lonely = static_cast<std::uint32_t>(none.offsetsOf(stagSoundStreamHead)[0]);
    EXPECT_EQ(DumpSoundStreamMovie(n.get(), lonely, dir.file("x.swf")).code, DUMP_ERR_STREAM_BLOCKS);
}

TEST(VideoMovie, PlacingFrameThenFramesWithRatiosAndATrueCount)
{
    swf::SwfBuilder b;
    b.defineVideoStream(4, 5, 160, 120);
    for (std::uint16_t f = 0; f < 3; ++f)
        b.videoFrame(4, f, Bytes(40, static_cast<std::uint8_t>(f))).showFrame();
    // A second stream with a frame of its own, which must not turn up in the movie made for stream
    // 4.
    b.defineVideoStream(8, 2, 16, 16);
    b.videoFrame(8, 0, Bytes(10, 0xEE));
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpVideoStream(s.get(), 4, dir.file("v.swf")).isWritten());
    const Bytes movie = readFile(dir.file("v.swf"));
    EXPECT_EQ(movie[3], 6);
    // The three video frames become six movie frames: one that only places the video, three that
    // bring a frame each, and two more that only raise the ratio.
    const Bytes header = written([](swf::SwfWriter& w) { WriteSWFHeader(6, 0, 160, 120, 30, 6, w); });
    EXPECT_EQ(Bytes(movie.begin() + 8, movie.begin() + 21), Bytes(header.begin() + 8, header.end()));
    const auto codes = checkMovie(dir.file("v.swf"));
    using V = std::vector<std::uint16_t>;
    EXPECT_EQ(
        codes, (V{stagDefineVideoStream, stagPlaceObject2, stagShowFrame, stagVideoFrame, stagPlaceObject2,
                   stagShowFrame, stagVideoFrame, stagPlaceObject2, stagShowFrame, stagVideoFrame, stagPlaceObject2,
                   stagShowFrame, stagPlaceObject2, stagShowFrame, stagPlaceObject2, stagShowFrame, stagEnd}));
    // The ratios count 0 to 4.
    std::vector<std::uint16_t> ratios;
    const Bytes ratioTag{0x85, 0x06, 0x11};
    // Finds every placement that only moves and sets a ratio. The ratio stands 5 bytes in, after 2
    // bytes of header, 1 of flags and 2 of depth. Stepping on by one byte keeps the search from
    // finding the same tag again.
    for (auto it = movie.begin(); (it = std::search(it, movie.end(), ratioTag.begin(), ratioTag.end())) != movie.end();
         ++it)
        ratios.push_back(le16(movie, static_cast<std::size_t>(it - movie.begin()) + 5));
    EXPECT_EQ(ratios, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));

    EXPECT_EQ(DumpVideoStream(s.get(), 77, dir.file("x.swf")).code, DUMP_ERR_NOT_FOUND);
    swf::SwfBuilder noFrames;
    noFrames.defineVideoStream(4, 5, 160, 120);
    // A stream that is defined but has no frames gives the same code as an unknown id.
    EXPECT_EQ(DumpVideoStream(load(noFrames).get(), 4, dir.file("x.swf")).code, DUMP_ERR_NOT_FOUND);
}

TEST(MovieBuilders, UnwritableTargetIsReportedAndLeavesNothing)
{
    swf::SwfBuilder b;
    b.defineSound(12, 3, 1, true, false, 50, Bytes(100, 1));
    auto s = load(b);
    const auto offset = static_cast<std::uint32_t>(b.offsetsOf(stagDefineSound)[0]);
    // The sound and its offset are valid, so the missing folder is the only reason to fail, and
    // the code has to name the file creation.
    const DumpResult r = DumpSoundMovie(s.get(), offset, "/nonexistent-folder/s.swf");
    EXPECT_EQ(r.code, DUMP_ERR_CREATE_FILE);
}

TEST(MovieBuilders, FindersAndListPositions)
{
    const swf::SwfBuilder b = clipMovie();
    auto s = load(b);
    const auto sprite = static_cast<std::uint32_t>(b.offsetsOf(stagDefineSprite)[0]);
    EXPECT_EQ(FindTagById(s.get(), s->m_DefineSpriteList, 2), sprite);
    // An offset of 0 means that nothing was found; no tag can start there, because the movie's
    // header does.
    EXPECT_EQ(FindTagOffset(s.get(), s->m_DefineSpriteList, 3), 0u);
    // Positions count from 1. The list has one sprite, so 0 and 2 are both outside it and give 0
    // instead of reading past the list.
    EXPECT_EQ(GetTagOffsetAt(s->m_DefineSpriteList, 1), sprite);
    EXPECT_EQ(GetTagOffsetAt(s->m_DefineSpriteList, 0), 0u);
    EXPECT_EQ(GetTagOffsetAt(s->m_DefineSpriteList, 2), 0u);
}

} // namespace
