// Damaged and hostile movies, renders on several threads, and the sweep over
// the shared corpus.

#include "Tests/Support/Corpus.h"
#include "Tests/Support/Timing.h"
#include "Tests/Player/RenderSupport.h"

#include <array>
#include <QDirIterator>
#include <QFile>

#include <random>
#include <thread>

using namespace rendertest;

namespace {

// Parses and draws a few frames at a small size; answers whether a movie came out.
bool parseAndRender(const std::vector<std::uint8_t>& bytes)
{
    // Caps bitmaps at 1,048,576 pixels, so a damaged size field cannot ask for gigabytes in the
    // many runs of these tests.
    flash::ParseOptions options;
    options.maxBitmapPixels = std::size_t(1) << 20;
    auto m = flash::Movie::parse(bytes, options);
    if (!m)
        return false;
    // Scripts stay off, so what is exercised is parsing, the timeline and drawing, not the
    // interpreter.
    flash::PlayerOptions inert;
    inert.scripts = false;
    flash::PlayerCore core(m, std::move(inert));
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 4; ++i) {
        core.advanceFrame();
        // The painter lives for one pass only: it must end before the next one begins on the same
        // image. The pixels are not looked at; getting through is the test.
        QPainter p(&img);
        core.render(p, QRectF(0, 0, 40, 30));
    }
    core.gotoFrame(0);
    // Hit testing walks the display tree by a route of its own, so recursion that drawing survives
    // has to be survived here as well. The result is of no interest.
    core.stage()->hitTestButton(QPointF(90, 10));
    return true;
}

// Cuts the movie at each length from 0 bytes to the whole. The answer is ignored, since a cut
// inside the header may well be refused; the plain form cuts through tags, the compressed one
// through the zlib stream.
TEST(RenderRobustness, EveryTruncationOfARichMovie)
{
    for (bool compressed : {false, true}) {
        swf::SwfBuilder b = richMovie();
        b.compressed(compressed);
        const std::vector<std::uint8_t> whole = b.bytes();
        for (std::size_t n = 0; n <= whole.size(); ++n)
            parseAndRender(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

TEST(RenderRobustness, RandomByteDamage)
{
    const std::vector<std::uint8_t> whole = richMovie().bytes();
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20261214);
    // Starts at 8 to spare the signature, version and file length that open an SWF file; the
    // expected count of 1500 rests on that.
    std::uniform_int_distribution<std::size_t> pos(8, whole.size() - 1);
    std::uniform_int_distribution<int> value(0, 255), count(1, 8);
    int parsed = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::uint8_t> bytes = whole;
        // Up to eight writes. A position may come up twice and a new value may equal the old, so
        // fewer bytes may really change.
        const int n = count(rng);
        for (int k = 0; k < n; ++k)
            bytes[pos(rng)] = static_cast<std::uint8_t>(value(rng));
        parsed += parseAndRender(bytes);
    }
    EXPECT_EQ(parsed, 1500) << "the header is untouched, so every damaged movie still parses";
}

// Hand-made hostile movies: each must parse or be refused, and render, without harm.
TEST(RenderRobustness, HostileMovies)
{
    // Each builder function fills an empty version 8 movie; the name shows up in the trace when a
    // check fails.
    struct Hostile {
        const char* name;
        std::function<void(swf::SwfBuilder&)> build;
    };
    const std::vector<Hostile> cases = {
        {"sprite that places itself",
            [](swf::SwfBuilder& b) {
                // The sprite's only child has the sprite's own number, so following placements
                // without a limit would never end.
                swf::Timeline inner;
                inner.placeObject2(swf::Place::of(1, 1)).showFrame();
                b.defineSprite(1, inner);
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"two sprites that place each other",
            [](swf::SwfBuilder& b) {
                // Each sprite places the other twice, so the copies double per level: ten levels
                // down there would be 1024. A limit on depth alone must be low to keep that
                // affordable.
                swf::Timeline a, c;
                a.placeObject2(swf::Place::of(2, 1)).placeObject2(swf::Place::of(2, 2)).showFrame();
                c.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(1, 2)).showFrame();
                b.defineSprite(1, a);
                b.defineSprite(2, c);
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"button that shows itself",
            [](swf::SwfBuilder& b) {
                // The low four bits of 0x0f are the up, over, down and hit states, so the button
                // contains itself whichever state is drawn or hit-tested.
                b.defineButton2(1, {{0x0f, 1, 1, {}, {}}});
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"button that shows itself twice in every state",
            [](swf::SwfBuilder& b) {
                // Three copies per level instead of one, so the tree triples at each step as well
                // as never ending.
                b.defineButton2(1, {{0x0f, 1, 1, {}, {}}, {0x0f, 1, 2, {}, {}}, {0x0f, 1, 3, {}, {}}});
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"forty buttons, each showing the next one three times",
            [](swf::SwfBuilder& b) {
                b.defineShape(100, swf::Shape::rectangle(rectPx(0, 0, 4, 4), swf::Fill::solid(0xff00ff00)), 3);
                // Counts down so that each button refers to a character already defined, with
                // button 40 showing the shape. Nothing here is circular, yet expanding it fully
                // gives 3 to the power 40, about 1.2e19 shapes, so a check for cycles alone does
                // not help.
                for (std::uint16_t id = 40; id >= 1; --id) {
                    const std::uint16_t next = id == 40 ? 100 : static_cast<std::uint16_t>(id + 1);
                    b.defineButton2(id, {{0x0f, next, 1, {}, {}}, {0x0f, next, 2, {}, {}}, {0x0f, next, 3, {}, {}}});
                }
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"lossless bitmap declaring 65535 x 65535 pixels in a few bytes",
            [](swf::SwfBuilder& b) {
                // Written field by field: character 2, format 5 for 32-bit pixels, then width and
                // height. The declared size comes to about 17 GB, more than 32 bits can count,
                // while the data unpacks to 64 bytes, enough for 16 pixels.
                const std::size_t mark = b.beginTag(36, true);
                b.out().u16(2);
                b.out().u8(5);
                b.out().u16(65535);
                b.out().u16(65535);
                b.out().bytes(swf::zlibCompress(std::vector<std::uint8_t>(64, 0xff)));
                b.endTag(mark);
                // The shape is filled with that bitmap, so drawing has to deal with it too.
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::bitmap(2)), 3);
                b.placeObject2(swf::Place::of(1, 1)).showFrame();
            }},
        {"fills and placements of missing characters",
            [](swf::SwfBuilder& b) {
                // Neither bitmap 77 nor character 999 is ever defined, so both lookups come back
                // with nothing.
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::bitmap(77)), 3);
                b.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(999, 2)).showFrame();
            }},
        {"tag length far past the end",
            [](swf::SwfBuilder& b) {
                b.showFrame();
                // Read as little-endian, the first two bytes are 0x00bf: tag code 2 and length 63,
                // which announces a 32-bit length. That length is 0x7fffffff, about 2 GB, with no
                // data behind it. The frame shown before it leaves something to render.
                const std::uint8_t header[] = {0xbf, 0x00, 0xff, 0xff, 0xff, 0x7f};
                b.rawBytes(header);
            }},
        {"text naming glyphs the font lacks",
            [](swf::SwfBuilder& b) {
                b.defineFont2(1, "Empty", {});
                swf::TextRun run;
                run.fontId = 1;
                // The font has no glyphs at all, so both indices miss, and the second also carries
                // a negative advance.
                run.glyphs = {{4000, 100}, {7, -100}};
                b.defineText(2, rectPx(0, 0, 10, 10), {}, {run});
                b.placeObject2(swf::Place::of(2, 1)).showFrame();
            }},
        {"huge matrices and a zero-size stage",
            [](swf::SwfBuilder& b) {
                // An empty stage leaves no width or height to divide by when the movie is fitted
                // to the picture.
                b.stageTwips(swf::Rect{0, 0, 0, 0});
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)), 3);
                swf::Place p = swf::Place::of(1, 1, scaleTranslate(30000, -30000, 1 << 29, -(1 << 29)));
                // The blur sizes are little-endian 16.16 numbers, so 0, 0, 0, 0x7f is 0x7f00 or
                // 32512; the passes are the top five bits of the last byte, 0xf8 giving 31.
                p.filters = {1, 1, 0, 0, 0, 0x7f, 0, 0, 0, 0x7f, 0xf8}; // blur 32512 x 32512, 31 passes
                b.placeObject3(p).showFrame();
            }},
        {"gradient glow and gradient bevel of negative strength",
            [](swf::SwfBuilder& b) {
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)), 3);
                for (const std::uint8_t kind : std::array<std::uint8_t, 2>{4, 7}) {
                    // The filter kind doubles as the depth, so the two placements land on depths 4
                    // and 7 and both stay on the stage.
                    swf::Place p = swf::Place::of(1, kind);
                    // two stops, blur 4 x 4, distance 4, strength -128, one pass
                    p.filters = {1, kind, 2, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                        0, 0, 4, 0, 0x00, 0x80, 0x21};
                    b.placeObject3(p);
                }
                b.showFrame();
            }},
        {"HTML fields nested deeper than any layout takes, in a device and an embedded font",
            [](swf::SwfBuilder& b) {
                std::string deep;
                // Each round opens two tags and closes none, so the text ends up 80,000 elements
                // deep; code that recurses per element would run out of stack.
                for (int i = 0; i < 40000; ++i)
                    deep += "<font size='+1'><b>";
                deep += "text";
                // Each ampersand could begin an entity that never ends. Searching to the end of
                // the text from each one would take about 45 billion steps.
                std::string ampersands(300000, '&');
                b.defineFont2(1, "Square", {});
                swf::EditText f;
                f.extraFlags = 0x0200 | 0x0040 | 0x0020; // html, word wrap, multiline
                f.initialText = deep;
                b.defineEditText(2, f);
                // Set only after field 2 is defined, which therefore uses a device font; fields 3
                // and 4 use the embedded font 1.
                f.fontId = 1;
                b.defineEditText(3, f);
                f.initialText = ampersands;
                b.defineEditText(4, f);
                b.placeObject2(swf::Place::of(2, 1))
                    .placeObject2(swf::Place::of(3, 2))
                    .placeObject2(swf::Place::of(4, 3));
                b.showFrame();
            }},
        {"masks reaching below their own depth and past every depth",
            [](swf::SwfBuilder& b) {
                b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)), 3);
                swf::Place m = swf::Place::of(1, 5);
                // The mask sits at depth 5 but reaches only to 2, an empty range. The second, at
                // depth 6, reaches to 65535, the highest 16-bit depth, and so covers the shape at
                // 7.
                m.clipDepth = 2;
                swf::Place all = swf::Place::of(1, 6);
                all.clipDepth = 65535;
                b.placeObject2(m).placeObject2(all).placeObject2(swf::Place::of(1, 7)).showFrame();
            }},
        {"gotos past the loaded frames",
            [](swf::SwfBuilder& b) {
                // The header promises 500 frames while one exists, so frame 400, asked for below,
                // is within the promise but not there.
                b.frameCount(500);
                b.showFrame();
            }},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        swf::SwfBuilder b(8);
        h.build(b);
        const std::vector<std::uint8_t> bytes = b.bytes();
        // Measures processor time, which a busy machine distorts less than elapsed time. The one
        // limit spans both parses and all the drawing of the case.
        testsupport::CpuClock clock;
        clock.start();
        // The damage is in the tags and the stage size, so a movie must still come out of each
        // case.
        EXPECT_TRUE(parseAndRender(bytes));
        auto m = parse(bytes);
        ASSERT_TRUE(m);
        // None of these movies has a frame 400, but a picture must be returned all the same.
        EXPECT_FALSE(flash::renderFrame(*m, 400, QSize(30, 20)).isNull());
        EXPECT_LT(clock.elapsed(), testsupport::scaledMs(5000));
    }
}

TEST(RenderThreads, TwoThreadsRenderTheSameImages)
{
    auto movie = parse(richMovie().bytes());
    ASSERT_TRUE(movie);
    std::vector<QImage> a(3), b(3);
    // Each thread writes to its own list, so the movie is the only object they share. Rounds
    // overwrite one another; the repetition is there to make the threads overlap, and only the
    // last round's pictures are compared.
    auto work = [&movie](std::vector<QImage>& out) {
        for (int round = 0; round < 10; ++round)
            for (int f = 0; f < 3; ++f)
                out[static_cast<std::size_t>(f)] = flash::renderFrame(*movie, f, QSize(120, 100));
    };
    // Thread arguments are copied by default; std::ref makes each thread fill the caller's list.
    // The lists may only be read after both joins.
    std::thread t1(work, std::ref(a)), t2(work, std::ref(b));
    t1.join();
    t2.join();
    for (int f = 0; f < 3; ++f) {
        EXPECT_FALSE(a[static_cast<std::size_t>(f)].isNull());
        EXPECT_EQ(a[static_cast<std::size_t>(f)], b[static_cast<std::size_t>(f)]) << "frame " << f;
        // Rendered again with no other thread at work: two threads could agree on the same wrong
        // picture, and this would show it.
        EXPECT_EQ(a[static_cast<std::size_t>(f)], flash::renderFrame(*movie, f, QSize(120, 100))) << "frame " << f;
    }
}

TEST(RenderCorpus, FirstFrameOfEveryMovieWithoutACrash)
{
    MANTARO_REQUIRE_CORPUS();
    const QString root = QString::fromStdString(testsupport::corpusDir().string());
    int movies = 0;
    QDirIterator it(
        root, {QStringLiteral("*.swf"), QStringLiteral("*.SWF")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        testsupport::CpuClock clock;
        clock.start();
        // The span only points into the file's bytes, which stay alive until the end of this
        // round, longer than the movie made from them.
        auto m = flash::Movie::parse(
            std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())));
        // A file the parser refuses is passed over without failing the test, and it is not
        // counted.
        if (!m)
            continue;
        flash::RenderOptions options;
        // The renderer gets 2 seconds, while the check below allows 4 for parsing and rendering
        // together, scaled by the helper.
        options.timeLimitMs = 2000;
        const QImage img = flash::renderFrame(*m, 0, QSize(120, 100), options);
        EXPECT_FALSE(img.isNull()) << path.toStdString();
        EXPECT_LT(clock.elapsed(), testsupport::scaledMs(4000)) << path.toStdString();
        ++movies;
    }
    // Without this, a corpus folder with no readable movie would pass without testing anything.
    EXPECT_GT(movies, 0);
}

} // namespace
