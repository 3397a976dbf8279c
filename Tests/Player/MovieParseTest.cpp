// The movie model: header facts, definitions, per-frame commands, labels,
// actions and sounds, compressed and truncated files.

#include "Tests/Player/RenderSupport.h"

#include "Tests/Support/MovieBytes.h"

#include <functional>

using namespace rendertest;

namespace {

// Builds the small movie shared by the header and truncation tests: frame 0 places shape 1 and is
// labelled, frame 1 holds one action, frame 2 removes the shape and is labelled. The builder is
// returned instead of its bytes so that a caller can still switch compression on.
swf::SwfBuilder threeFrames()
{
    swf::SwfBuilder b(6);
    b.stage(200, 100).frameRate(24.5).setBackgroundColor(0x336699);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    b.placeObject2(swf::Place::of(1, 1)).frameLabel("Intro").showFrame();
    swf::Actions stop;
    stop.stop();
    b.doAction(stop).showFrame();
    b.removeObject2(1).frameLabel("End").showFrame();
    return b;
}

TEST(MovieParse, HeaderFactsAndTimeline)
{
    // Both forms go through the same expectations, so packing the body may change what
    // compressed() reports and nothing else in the model.
    for (bool compressed : {false, true}) {
        swf::SwfBuilder b = threeFrames();
        b.compressed(compressed);
        auto m = parse(b.bytes());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->compressed(), compressed);
        EXPECT_EQ(m->version(), 6);
        EXPECT_EQ(m->stageSize(), QSize(200, 100));
        // An exact comparison is possible because 24.5 fits the header's 8.8 fixed point without
        // rounding: 24 * 256 + 128 = 6272.
        EXPECT_DOUBLE_EQ(m->frameRate(), 24.5);
        // The tag holds only three colour bytes, 0x33, 0x66 and 0x99; the alpha of 255 is supplied
        // by the parser.
        EXPECT_EQ(m->backgroundColor(), (flash::Rgba{0x33, 0x66, 0x99, 255}));
        EXPECT_TRUE(m->isComplete());
        EXPECT_FALSE(m->truncated());
        EXPECT_EQ(m->framesLoaded(), 3);
        EXPECT_EQ(m->frameCount(), 3);
        EXPECT_TRUE(m->hasScripts());
        EXPECT_FALSE(m->usesActionScript3());

        const flash::Timeline& t = m->timeline();
        ASSERT_EQ(t.frames.size(), 3u);
        // Sizes are asserted, not just expected, before an element is indexed, so a short timeline
        // ends the test instead of reading out of bounds.
        ASSERT_EQ(t.frames[0].commands.size(), 1u);
        EXPECT_EQ(t.frames[0].commands[0].characterId, 1);
        EXPECT_EQ(t.frames[1].actions.size(), 1u);
        ASSERT_EQ(t.frames[2].commands.size(), 1u);
        EXPECT_EQ(t.frames[2].commands[0].kind, flash::PlaceCommand::Kind::Remove);
        // Labels were written as "Intro" and "End" and are looked up in other letter case; an
        // unknown label gives -1, which cannot be mistaken for a frame index.
        EXPECT_EQ(t.frameOfLabel("intro"), 0);
        EXPECT_EQ(t.frameOfLabel("END"), 2);
        EXPECT_EQ(t.frameOfLabel("missing"), -1);

        const auto* shape = m->characterAs<flash::Shape>(1, flash::Character::Kind::Shape);
        ASSERT_TRUE(shape);
        // Model geometry is in twips, twenty to a pixel, so the 10 pixel square has sides of 200.
        EXPECT_EQ(shape->bounds, QRectF(0, 0, 200, 200));
    }
}

TEST(MovieParse, RejectsWhatIsNotAMovie)
{
    // Three ways to fail: no bytes at all, a correct signature with no header behind it, and
    // enough bytes but a foreign signature. Each gives a null movie, not an empty one.
    EXPECT_FALSE(parse({}));
    EXPECT_FALSE(parse({'F', 'W', 'S'}));
    EXPECT_FALSE(parse({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}));
}

TEST(MovieParse, TruncatedFileYieldsTheFramesCompleteSoFar)
{
    swf::SwfBuilder b = threeFrames();
    const std::vector<std::uint8_t> whole = b.bytes();
    int lastFrames = 0;
    // Tries each prefix from the bare header up to one byte short of the whole file. Starting at
    // headerSize() means the stage, rate and declared frame count are present, so parse must
    // return a movie; stopping before the full size means the End tag is never whole.
    for (std::size_t n = b.headerSize(); n < whole.size(); ++n) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        auto m = parse(part);
        ASSERT_TRUE(m) << n;
        EXPECT_FALSE(m->isComplete()) << n;
        // The declared count is read from the header and stays 3 even while framesLoaded() is
        // still 0.
        EXPECT_EQ(m->declaredFrameCount(), 3);
        EXPECT_EQ(m->frameCount(), 3) << "a loading movie reports its declared frames";
        EXPECT_GE(m->framesLoaded(), lastFrames) << "frames only grow as bytes arrive";
        lastFrames = m->framesLoaded();
    }
    EXPECT_EQ(lastFrames, 3) << "every ShowFrame arrives before the End tag";
}

TEST(MovieParse, CompressedTruncatedFileInflatesWhatArrived)
{
    swf::SwfBuilder b = threeFrames();
    b.compressed();
    std::vector<std::uint8_t> bytes = b.bytes();
    // A zlib stream ends in a four-byte checksum, so dropping six bytes removes that and the last
    // two bytes of packed data. The parser has to use what was inflated before the input ran out.
    bytes.resize(bytes.size() - 6);
    auto m = parse(bytes);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->isComplete());
    // Only a lower bound is checked, because how much of the tail is lost depends on how the
    // packer laid out its last bytes.
    EXPECT_GE(m->framesLoaded(), 1);
}

TEST(MovieParse, SpritesButtonsSoundsAndExports)
{
    swf::SwfBuilder b(8);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xff00ff00)));
    swf::Timeline inner;
    // The sprite has its own two frames and its own labels, kept apart from the main timeline,
    // which gets a single frame below.
    inner.placeObject2(swf::Place::of(1, 1)).frameLabel("a").showFrame().showFrame();
    b.defineSprite(2, inner);
    // Only the actions are set here; the condition stays at the builder's default, which the test
    // expects to read back as OverDownToOverUp.
    swf::ButtonAction click;
    click.actions.play();
    b.defineButton2(3, {{0x09, 1, 1, {}, {}}}, {click});
    // 400 bytes for the 200 samples declared below: two bytes a sample.
    const std::vector<std::uint8_t> pcm(400, 0x80);
    b.defineSound(4, 3, 2, true, false, 200, pcm);
    // The start command, stream head and stream block all come before showFrame, so they belong to
    // frame 0, where they are looked up later.
    b.startSound(4);
    b.soundStreamHead(2, 3, true, true, 1152, false, 0);
    b.soundStreamBlock(std::vector<std::uint8_t>{1, 2, 3, 4});
    b.showFrame();
    auto m = parse(b.bytes());
    ASSERT_TRUE(m);

    const flash::Sprite* sprite = m->sprite(2);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->timeline.frameCount(), 2);
    EXPECT_EQ(sprite->timeline.frameOfLabel("A"), 0);

    const flash::Button* button = m->button(3);
    ASSERT_TRUE(button);
    ASSERT_EQ(button->records.size(), 1u);
    // The state byte 0x09 is Up (0x01) plus HitTest (0x08).
    EXPECT_EQ(button->records[0].states, flash::ButtonRecord::Up | flash::ButtonRecord::HitTest);
    ASSERT_EQ(button->actions.size(), 1u);
    EXPECT_EQ(button->actions[0].conditions, flash::ButtonCondAction::OverDownToOverUp);
    EXPECT_FALSE(button->actions[0].actions.empty());

    const flash::Sound* sound = m->sound(4);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format, 3);
    EXPECT_EQ(sound->rate, 2);
    EXPECT_EQ(sound->sampleCount, 200u);
    EXPECT_EQ(sound->data.size(), pcm.size());

    const flash::Frame& f = m->timeline().frames.at(0);
    ASSERT_EQ(f.startSounds.size(), 1u);
    EXPECT_EQ(f.startSounds[0].soundId, 4);
    ASSERT_TRUE(f.streamHead);
    EXPECT_EQ(f.streamHead->format, 2);
    EXPECT_EQ(f.streamHead->samplesPerBlock, 1152);
    ASSERT_TRUE(f.streamBlock);
    // The block's four bytes are kept whole, with no leading fields taken off for the format.
    EXPECT_EQ(f.streamBlock->size(), 4u);
}

TEST(MovieParse, TextOfOldMoviesIsWindows1252)
{
    swf::EditText e;
    // In a version 5 file this is one byte per character: 0xe9 is e with an acute accent in
    // Windows-1252. Alone it is not valid UTF-8, so decoding it as UTF-8 could not give the string
    // expected below.
    e.initialText = "caf\xe9";
    swf::SwfBuilder old(5);
    old.defineEditText(1, e).showFrame();
    auto m = parse(old.bytes());
    ASSERT_TRUE(m);
    const auto* field = m->characterAs<flash::EditText>(1, flash::Character::Kind::EditText);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->initialText, QString::fromUtf8("caf\xc3\xa9"));
}

} // namespace

namespace {

// Writes the two button tags byte by byte, since the older button carries no action conditions and
// gets its colour transform from a separate tag that names the button by id.
TEST(MovieParse, DefineButtonVersion1AndItsColourTransform)
{
    swf::SwfBuilder b(4);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    // Tag 7 is DefineButton. A tag header states the length of its body, so the mark goes back to
    // endTag once the body is written. The field order is fixed: button id, records, a zero byte,
    // actions.
    const std::size_t mark = b.beginTag(7);
    b.out().u16(2);
    b.out().u8(0x09); // hit test and up
    // Character id first, then depth; both are 1.
    b.out().u16(1);
    b.out().u16(1);
    b.out().matrix(swf::Matrix::translate(px(5), 0));
    // A zero state byte ends the record list; without it the action bytes would be read as another
    // record.
    b.out().u8(0);
    const std::uint8_t play[] = {0x06, 0x00}; // Play, end of actions
    b.out().bytes(play);
    b.endTag(mark);
    swf::Cxform toBlue;
    toBlue.rMult = 0;
    toBlue.bAdd = 255;
    // Tag 23 is DefineButtonCxform. It must follow the definition of button 2, and its transform
    // has no alpha part, hence the false.
    const std::size_t cx = b.beginTag(23);
    b.out().u16(2);
    b.out().cxform(toBlue, false);
    b.endTag(cx);
    b.placeObject2(swf::Place::of(2, 1)).showFrame();

    auto m = parse(b.bytes());
    ASSERT_TRUE(m);
    const flash::Button* button = m->button(2);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->version, 1);
    ASSERT_EQ(button->records.size(), 1u);
    EXPECT_EQ(button->records[0].matrix.dx(), px(5));
    ASSERT_EQ(button->actions.size(), 1u);
    // No condition is stored in this kind of button, so the parser fills in the release over the
    // button, and both versions can be handled alike.
    EXPECT_EQ(button->actions[0].conditions, flash::ButtonCondAction::OverDownToOverUp);
    // The terminating zero is kept with the actions: 0x06 and 0x00 make two bytes.
    EXPECT_EQ(button->actions[0].actions.size(), 2u);
    ASSERT_TRUE(button->colorTransform);
    // The record's shift puts the square at x 5 to 15 on the stage, so (10, 3) is inside it. Red
    // times 0 and blue plus 255 turn its solid red into pure blue.
    EXPECT_EQ(flash::renderFrame(*m, 0, QSize(550, 400)).pixel(10, 3), qRgb(0, 0, 255));
}

TEST(MovieParse, DefineFontWithFontInfoMapsCharacters)
{
    swf::Glyph a, z;
    a.code = 'a';
    // The sides are given as left, right, top, bottom. Y grows downwards, so a glyph standing on
    // the baseline has a negative top.
    a.outline.fill1(1).rectangle(swf::Rect{0, 500, -500, 0});
    z.code = 'z';
    z.outline.fill1(1).rectangle(swf::Rect{0, 900, -900, 0});
    swf::SwfBuilder b(5);
    // DefineFont holds outlines only; the name and character codes arrive with DefineFontInfo. The
    // two are matched by position, so both calls need the glyphs in the same order.
    b.defineFont(1, {a, z});
    b.defineFontInfo(1, "Boxes", {a, z});
    b.showFrame();
    auto m = parse(b.bytes());
    ASSERT_TRUE(m);
    const flash::Font* font = m->font(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name, "Boxes");
    ASSERT_EQ(font->glyphs.size(), 2u);
    EXPECT_EQ(font->glyphFor(U'z'), 1);
    // A character missing from the code table gives -1, since 0 is the valid index of 'a'.
    EXPECT_EQ(font->glyphFor(U'q'), -1);
    EXPECT_EQ(font->glyphs[1].bounds(), QRectF(0, -900, 900, 900));
}

} // namespace

namespace {

// Expects the bytes of an uncompressed movie and returns the same movie in its LZMA form.
std::vector<std::uint8_t> toLzmaMovie(const std::vector<std::uint8_t>& plain)
{
    return testsupport::LzmaPackMovie(plain);
}

TEST(MovieParse, LzmaMovieReadsLikeThePlainOne)
{
    const std::vector<std::uint8_t> plain = richMovie().bytes();
    const std::vector<std::uint8_t> zws = toLzmaMovie(plain);
    auto a = parse(plain), b = parse(zws);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->compressed());
    EXPECT_TRUE(b->isComplete());
    EXPECT_EQ(b->framesLoaded(), a->framesLoaded());
    // Comparing the drawn frame checks definitions and placements together without walking both
    // models.
    EXPECT_EQ(flash::renderFrame(*a, 1, QSize(60, 50)), flash::renderFrame(*b, 1, QSize(60, 50)));

    // Half of the packed file still has the header, so a movie must come back, but an incomplete
    // one.
    const std::vector<std::uint8_t> cut(zws.begin(), zws.begin() + static_cast<std::ptrdiff_t>(zws.size() / 2));
    auto c = parse(cut);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->isComplete());
}

// Many tools write a wrong file length: whatever it says, the movie is what
// its tag stream holds.
TEST(MovieParse, AWrongDeclaredLengthDoesNotCutTheMovie)
{
    swf::SwfBuilder zlib = richMovie();
    zlib.compressed();
    const std::vector<std::uint8_t> plain = richMovie().bytes();
    const auto reference = parse(plain);
    ASSERT_TRUE(reference);
    const std::pair<const char*, std::vector<std::uint8_t>> forms[] = {
        {"plain", plain}, {"zlib", zlib.bytes()}, {"lzma", toLzmaMovie(plain)}};
    // The lengths cover zero, values smaller than the real file, one past its end and the largest
    // 32-bit number.
    for (const auto& [form, bytes] : forms)
        for (const std::uint32_t length : {0u, 1u, 20u, static_cast<std::uint32_t>(plain.size() + 5000), 0xffffffffu}) {
            std::vector<std::uint8_t> file = bytes;
            // The length is in bytes 4 to 7, lowest byte first, so 20 is written as 20, 0, 0, 0.
            // These bytes stay unpacked in all three forms, so one patch serves them all.
            for (int i = 0; i < 4; ++i)
                file[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(length >> (8 * i));
            const auto m = parse(file);
            ASSERT_TRUE(m) << form << " " << length;
            EXPECT_TRUE(m->isComplete()) << form << " " << length;
            EXPECT_EQ(m->framesLoaded(), reference->framesLoaded()) << form << " " << length;
            EXPECT_EQ(m->stageSize(), reference->stageSize()) << form << " " << length;
        }
}

} // namespace

namespace {

// Tags of two bytes can each stand for hundreds of bytes of model: what the
// model may occupy is capped, and a movie past it ends where it fits, as a
// truncated one does, so a small file cannot exhaust memory.
TEST(MovieParse, ModelStaysWithinItsBudget)
{
    struct Case {
        const char* what;
        std::function<void(swf::SwfBuilder&)> build;
    };
    const std::vector<Case> cases{
        {"only frames",
            [](swf::SwfBuilder& b) {
                // 50000 stays below the 65535 frame limit, so the default options can read this
                // movie to its end and only the small budget cuts it.
                for (int i = 0; i < 50000; ++i)
                    b.showFrame();
            }},
        {"one frame of placements",
            [](swf::SwfBuilder& b) {
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
                // All placements fall into one frame, so a budget that counted frames alone would
                // not notice them.
                for (int i = 0; i < 20000; ++i)
                    b.placeObject2(swf::Place::of(1, 1));
                b.showFrame();
            }},
    };
    for (const Case& c : cases) {
        swf::SwfBuilder b(8);
        c.build(b);
        flash::ParseOptions options;
        // One mebibyte, 1048576 bytes.
        options.maxModelBytes = std::size_t(1) << 20;
        const auto m = flash::Movie::parse(b.bytes(), options);
        ASSERT_TRUE(m) << c.what;
        EXPECT_FALSE(m->isComplete()) << c.what;
        // An upper bound from the Frame objects alone: if one took 200 bytes, at most 5242 would
        // fit. Whatever the frames contain can only lower the number.
        EXPECT_LE(m->framesLoaded(), static_cast<int>(options.maxModelBytes / sizeof(flash::Frame))) << c.what;
        // The default budget takes the same movies whole.
        EXPECT_TRUE(flash::Movie::parse(b.bytes())->isComplete()) << c.what;
    }
}

// Frames past the last one a 16-bit frame number can name are not kept, and
// a body that inflates to far more than movies pack to is cut where a real
// movie would have ended long before.
TEST(MovieParse, FrameRunsAndPackedBombsEndEarly)
{
    swf::SwfBuilder longRun(8);
    for (int i = 0; i < 70000; ++i)
        longRun.showFrame();
    const auto run = flash::Movie::parse(longRun.bytes());
    ASSERT_TRUE(run);
    // Of the 70000 frames the last 4465 are dropped, and the movie counts as incomplete although
    // its file is whole.
    EXPECT_EQ(run->framesLoaded(), 65535);
    EXPECT_FALSE(run->isComplete());

    // 420 kB of placements, packed to a kilobyte or two: hundreds of times
    // over, where real movies pack a few times.
    swf::SwfBuilder bomb(8);
    bomb.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    // Each tag takes seven bytes, a two-byte header, flags, depth and character id, and 60000 of
    // them give the 420 kB. Being identical, they pack extremely well.
    for (int i = 0; i < 60000; ++i)
        bomb.placeObject2(swf::Place::of(1, 1));
    bomb.showFrame();
    // The control: since the plain form is read to the end, neither the model budget nor the
    // number of placements can explain the early end of the packed one.
    const auto whole = flash::Movie::parse(bomb.bytes());
    ASSERT_TRUE(whole && whole->isComplete()) << "unpacked, the same movie is read whole";
    bomb.compressed();
    const auto m = flash::Movie::parse(bomb.bytes());
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->isComplete());
    // The only ShowFrame comes after all the placements, so a cut anywhere before it leaves no
    // finished frame.
    EXPECT_EQ(m->framesLoaded(), 0);
}

} // namespace
