// First-frame render of every movie of a folder, parse included, at the
// stage's size and at the thumbnail size 120 x 100; one benchmark per movie
// and size, repeated, with the median reported.
//
// The folder is a set of builder-made movies of varied content, written to a
// temporary folder at start, plus every real movie (BenchMovies.h). MANTARO_BENCH_SAVE=FOLDER keeps the builder-made movies there.

// The builder first: its bit writer names a parameter `emit`, which Qt's
// keyword macro would erase.
#include "Tools/Fixtures/SwfBuilder.h"

#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"

#include "Bench/BenchMovies.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// SWF coordinates are in twips, 20 to a pixel. The argument is a whole number of pixels, so
// fractions must be handled by the caller, as blob does.
constexpr std::int32_t px(std::int32_t v)
{
    return v * 20;
}
// Takes two corners, but swf::Rect wants both x values before both y values. rectPx(0, 0, 530, 24)
// becomes {0, 10600, 0, 480}.
swf::Rect rectPx(int x0, int y0, int x1, int y1)
{
    return swf::Rect{px(x0), px(x1), px(y0), px(y1)};
}

// Scale is stored as 16.16 fixed point, so 1.5 becomes 98304. The offsets go in unchanged and must
// already be twips, which is why callers wrap them in px().
swf::Matrix scaled(double s, std::int32_t tx, std::int32_t ty)
{
    swf::Matrix m;
    m.scaleX = m.scaleY = static_cast<std::int32_t>(s * 65536);
    m.translateX = tx;
    m.translateY = ty;
    return m;
}

// Takes one draw from rng and sets the top byte, so the colour is opaque. Callers that want
// translucency mask the result afterwards, for example with 0x80ffffff.
std::uint32_t colour(std::mt19937& rng)
{
    return 0xff000000u | (rng() & 0xffffffu);
}

// Approximates a circle with eight quadratic curves of 45 degrees each. Every curve ends on the
// radius, and its control point lies halfway in angle at r / cos(22.5 degrees), where the tangents
// of both ends meet. For r = 45 that distance is about 48.7 pixels.
swf::Shape blob(int cx, int cy, int r, const swf::Fill& fill)
{
    swf::Shape s;
    s.bounds = rectPx(cx - r, cy - r, cx + r, cy + r);
    s.fills = {fill};
    s.lines = {swf::LineStyle(px(1), 0xff000000)};
    // The start is the point at angle 0, which is also where the eighth curve ends, so the outline
    // closes without an extra line.
    s.path.fill1(1).line(1).moveTo(px(cx + r), px(cy));
    for (int k = 1; k <= 8; ++k) {
        const double a0 = (k - 0.5) * 3.14159265 / 4, a1 = k * 3.14159265 / 4;
        const double rc = r / std::cos(3.14159265 / 8);
        // Multiplies by px(1) before the cast because px() takes whole pixels. For r = 45 the
        // first control point is 372 twips below the centre; rounding down to pixels first would
        // give 360 and dent the curve.
        s.path.curveTo(px(cx) + static_cast<int>(px(1) * rc * std::cos(a0)),
            px(cy) + static_cast<int>(px(1) * rc * std::sin(a0)), px(cx) + static_cast<int>(px(1) * r * std::cos(a1)),
            px(cy) + static_cast<int>(px(1) * r * std::sin(a1)));
    }
    return s;
}

// A SWF gradient is defined on a square 32768 twips wide around the origin. The matrix shrinks
// that to size pixels and moves its centre to (x, y). For size 90 the scale is 1800 / 32768,
// stored as 3600. Callers pass twice the blob's radius, so the ramp just spans the blob.
swf::Fill gradient(std::mt19937& rng, bool radial, int x, int y, int size)
{
    const swf::Matrix m = scaled(px(size) / 32768.0, px(x), px(y));
    // Braced lists are evaluated left to right, so the three draws have a fixed order. The mask
    // lowers the middle stop's alpha to 0xa0, which makes even a gradient fill need blending.
    std::vector<swf::GradientStop> stops = {{0, colour(rng)}, {128, colour(rng) & 0xa0ffffffu}, {255, colour(rng)}};
    return radial ? swf::Fill::radial(stops, m) : swf::Fill::linear(stops, m);
}

// Font 1: made-up outlines for a to z, and a space without one.
void defineBenchFont(swf::SwfBuilder& b)
{
    std::vector<swf::Glyph> glyphs;
    // Letters come first and the space last, at g = 26.
    for (int g = 0; g < 27; ++g) {
        swf::Glyph glyph;
        // The character code is what text fields look glyphs up by; defineText in embedded_text
        // uses glyph indices instead.
        glyph.code = static_cast<std::uint16_t>(g == 26 ? ' ' : 'a' + g);
        // One point moves with g, from x = 300 for a to 550 for z, so no two letters share an
        // outline. The space skips this and keeps an empty outline.
        if (g < 26)
            glyph.outline.fill1(1)
                .moveTo(0, 0)
                .lineTo(300 + g * 10, -700)
                .curveTo(600, -900, 800, -600)
                .lineTo(700, 0)
                .lineTo(0, 0);
        // Set for the space too, so it takes up room in a line though it draws nothing.
        glyph.advance = 900;
        glyphs.push_back(glyph);
    }
    b.defineFont2(1, "Bench", glyphs);
}

// make is a plain function pointer, so the lambdas in makers() cannot capture anything; whatever
// varies has to come from the generator passed in. The name ends up both in the benchmark's name
// and in a file name, so it must suit both.
struct Maker {
    const char* name;
    void (*make)(swf::SwfBuilder&, std::mt19937&);
};

// Each maker defines characters and places them on the main timeline, but leaves the closing
// showFrame to movies().
std::vector<Maker> makers()
{
    std::vector<Maker> m;
    // A busy frame: 300 overlapping translucent shapes with strokes, a third
    // of them gradients, across the whole stage (the frame time a playing
    // movie of this kind needs; at 30 frames a second it has 33 ms).
    m.push_back({"busy_300_translucent_shapes", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     // The counter serves as character id and as depth, so each later shape lies
                     // above the earlier ones.
                     for (std::uint16_t i = 1; i <= 300; ++i) {
                         // Centres fall in 25..524 by 25..374 while the radius is 45, so some
                         // blobs are cut by the edges of the 550 x 400 stage.
                         const int x = static_cast<int>(rng() % 500) + 25, y = static_cast<int>(rng() % 350) + 25;
                         // Multiples of 3 get a gradient, radial when i is even. That makes 200
                         // half-transparent solids, 50 radial and 50 linear gradients.
                         const swf::Fill fill =
                             i % 3 ? swf::Fill::solid(colour(rng) & 0x80ffffffu) : gradient(rng, i % 2 == 0, x, y, 90);
                         b.defineShape(i, blob(x, y, 45, fill), 3);
                         b.placeObject2(swf::Place::of(i, i));
                     }
                 }});
    // Opaque counterpart to the blended movies. The corners stay below 500 and 350, so every 40
    // pixel square lies wholly on the stage.
    m.push_back({"solid_rectangles", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     for (std::uint16_t i = 1; i <= 60; ++i) {
                         const int x = static_cast<int>(rng() % 500), y = static_cast<int>(rng() % 350);
                         b.defineShape(
                             i, swf::Shape::rectangle(rectPx(x, y, x + 40, y + 40), swf::Fill::solid(colour(rng))), 3);
                         b.placeObject2(swf::Place::of(i, i));
                     }
                 }});
    m.push_back({"gradient_blobs", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     for (std::uint16_t i = 1; i <= 25; ++i) {
                         // The range leaves at least 5 pixels between a blob of radius 35 and the
                         // stage edge, so nothing is clipped here.
                         const int x = 40 + static_cast<int>(rng() % 470), y = 40 + static_cast<int>(rng() % 320);
                         b.defineShape(i, blob(x, y, 35, gradient(rng, i % 2 == 0, x, y, 70)), 3);
                         b.placeObject2(swf::Place::of(i, i));
                     }
                 }});
    m.push_back({"bitmap_fills", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     // Every pixel gets its own random colour, so neighbouring samples differ and
                     // no flat areas arise.
                     swf::LosslessImage img = swf::LosslessImage::solid(128, 128, 0);
                     for (auto& p : img.pixels)
                         p = colour(rng);
                     // Bitmaps and shapes share one id space, hence 100, well clear of the shape
                     // ids.
                     b.defineBitsLossless(100, img);
                     // A bitmap fill's matrix maps image pixels to twips, so a scale of 40 draws
                     // each pixel 2 stage pixels wide. The image then covers 256 pixels and the
                     // repeating fill type 0x40 tiles it, three across and two down, to fill 550 x
                     // 400.
                     b.defineShape(1,
                         swf::Shape::rectangle(rectPx(0, 0, 550, 400), swf::Fill::bitmap(100, scaled(40, 0, 0), 0x40)),
                         3);
                     // A scale of 20 is one image pixel per stage pixel. With the offset at the
                     // rectangle's corner, the clipped fill type 0x41 covers the 128 pixel square
                     // exactly once.
                     b.defineShape(2,
                         swf::Shape::rectangle(
                             rectPx(100, 100, 228, 228), swf::Fill::bitmap(100, scaled(20, px(100), px(100)), 0x41)),
                         3);
                     b.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 2));
                 }});
    m.push_back({"jpeg_photo", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     QImage img(320, 240, QImage::Format_RGB32);
                     // Red and green run smoothly across the picture while blue is noise from 0 to
                     // 63, so the encoded data holds both smooth areas and fine detail.
                     for (int y = 0; y < img.height(); ++y)
                         for (int x = 0; x < img.width(); ++x)
                             img.setPixel(x, y, qRgb((x * 255) / 320, (y * 255) / 240, static_cast<int>(rng() % 64)));
                     QByteArray jpeg;
                     // The buffer writes straight into jpeg, which therefore has to be declared
                     // first and outlive it.
                     QBuffer buf(&jpeg);
                     buf.open(QIODevice::WriteOnly);
                     img.save(&buf, "JPG", 85);
                     b.defineBitsJPEG2(100, std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
                     b.defineShape(1,
                         swf::Shape::rectangle(rectPx(0, 0, 320, 240), swf::Fill::bitmap(100, scaled(20, 0, 0), 0x41)),
                         3);
                     b.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(px(100), px(80))));
                 }});
    m.push_back({"embedded_text", [](swf::SwfBuilder& b, std::mt19937&) {
                     defineBenchFont(b);
                     // Text ids run from 10 to 21 to stay clear of the font's id 1; depths run
                     // from 1 to 12.
                     for (std::uint16_t line = 0; line < 12; ++line) {
                         swf::TextRun run;
                         run.fontId = 1;
                         run.height = px(18);
                         run.color = 0xff202060;
                         run.x = 0;
                         run.y = px(20);
                         for (int k = 0; k < 40; ++k)
                             run.glyphs.push_back({static_cast<std::uint32_t>((k * 7 + line) % 26), px(13)});
                         b.defineText(static_cast<std::uint16_t>(10 + line), rectPx(0, 0, 530, 24), {}, {run});
                         b.placeObject2(swf::Place::of(static_cast<std::uint16_t>(10 + line),
                             static_cast<std::uint16_t>(line + 1), swf::Matrix::translate(px(10), px(line * 30))));
                     }
                 }});
    // "_sans" names a device font, so these letters come from the system's fonts and not from the
    // movie. Compared with html_fields_embedded, the flags leave out 0x0100, the outlines bit.
    m.push_back({"device_text_fields", [](swf::SwfBuilder& b, std::mt19937&) {
                     for (std::uint16_t i = 1; i <= 6; ++i) {
                         swf::EditText e;
                         e.bounds = rectPx(0, 0, 500, 50);
                         e.fontClass = "_sans";
                         e.fontHeight = px(14);
                         e.color = 0xff000000;
                         e.initialText = "The quick brown fox jumps over the lazy dog, again and again and again.";
                         e.extraFlags = 0x0040 | 0x0020 | 0x0800;
                         b.defineEditText(i, e);
                         b.placeObject2(swf::Place::of(i, i, swf::Matrix::translate(px(20), px(i * 60))));
                     }
                 }});
    m.push_back({"html_fields_embedded", [](swf::SwfBuilder& b, std::mt19937&) {
                     defineBenchFont(b);
                     // Ids are shifted by 10 because the font already holds id 1. The fields start
                     // at y = 5, 100, 195 and 290, each 90 high, so they do not overlap.
                     for (std::uint16_t i = 1; i <= 4; ++i) {
                         swf::EditText e;
                         e.bounds = rectPx(0, 0, 500, 90);
                         e.fontId = 1;
                         e.fontHeight = px(14);
                         e.color = 0xff000000;
                         // The visible text keeps to lower case letters and spaces, the only
                         // glyphs defineBenchFont supplies.
                         e.initialText =
                             "<p align=\"center\"><font size=\"18\" color=\"#993300\">the quick brown fox</font></p>"
                             "<p>jumps over the <b>lazy</b> dog again and again and again and <u>again</u> until the"
                             " line wraps twice over</p>";
                         e.extraFlags = 0x0200 | 0x0100 | 0x0040 | 0x0020; // html, outlines, word wrap, multiline
                         b.defineEditText(static_cast<std::uint16_t>(10 + i), e);
                         b.placeObject2(swf::Place::of(
                             static_cast<std::uint16_t>(10 + i), i, swf::Matrix::translate(px(20), px(i * 95 - 90))));
                     }
                 }});
    m.push_back({"screen_video", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     std::vector<std::uint32_t> picture(320 * 240);
                     // The left half is one flat colour and the right half is noise, so the frame
                     // mixes blocks that compress well with blocks that hardly do.
                     for (std::size_t i = 0; i < picture.size(); ++i)
                         picture[i] = (i % 320) < 160 ? 0x336699u : (rng() & 0xffffffu);
                     b.defineVideoStream(1, 1, 320, 240, 3);
                     b.videoFrame(1, 0, swf::screenVideoFrame(320, 240, picture, nullptr, 64));
                     // At 1.5 times its size the video is 480 x 360, and offsets of 35 and 20
                     // centre it on the stage.
                     b.placeObject2(swf::Place::of(1, 1, scaled(1.5, px(35), px(20))));
                 }});
    // Three levels: shape 1 sits in sprite 2, sprite 2 in sprite 3, and sprite 3 on the stage, 3 x
    // 5 x 5 = 75 blobs besides the masks. Each character is defined before the one that places it.
    m.push_back({"nested_sprites_and_masks", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     b.defineShape(1, blob(0, 0, 30, gradient(rng, true, 0, 0, 60)), 3);
                     swf::Timeline leaf;
                     for (std::uint16_t i = 1; i <= 5; ++i)
                         leaf.placeObject2(swf::Place::of(1, i, swf::Matrix::translate(px(i * 25), 0)));
                     leaf.showFrame();
                     b.defineSprite(2, leaf);
                     swf::Timeline mid;
                     swf::Place mask = swf::Place::of(1, 1, scaled(3, px(60), px(20)));
                     // A place with a clip depth is not drawn but masks the depths above its own
                     // up to that value. Here it sits at depth 1 and covers 2 to 10, which takes
                     // in the sprites at 2 to 6. The mask ends at about y = 110, so the lowest two
                     // rows are hidden entirely.
                     mask.clipDepth = 10;
                     mid.placeObject2(mask);
                     for (std::uint16_t i = 2; i <= 6; ++i)
                         mid.placeObject2(swf::Place::of(2, i, swf::Matrix::translate(0, px(i * 30))));
                     mid.showFrame();
                     b.defineSprite(3, mid);
                     for (std::uint16_t i = 1; i <= 3; ++i)
                         b.placeObject2(swf::Place::of(3, i, swf::Matrix::translate(px(i * 150 - 100), px(40))));
                 }});
    m.push_back({"morphs", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     for (std::uint16_t i = 1; i <= 10; ++i) {
                         // Both ends come from blob, so they have the same sequence of edges,
                         // which a morph needs to pair them one to one.
                         b.defineMorphShape(i, blob(50, 50, 30, swf::Fill::solid(colour(rng))),
                             blob(60, 40, 45, swf::Fill::solid(colour(rng))));
                         swf::Place p =
                             swf::Place::of(i, i, swf::Matrix::translate(px((i % 5) * 100), px((i / 5) * 150)));
                         // The ratio runs from 0 (start shape) to 65535 (end shape). These go from
                         // 6000 to 60000, so ten different in-between outlines are drawn; i = 5 is
                         // about 46 percent along, a radius near 37.
                         p.ratio = static_cast<std::uint16_t>(i * 6000);
                         b.placeObject2(p);
                     }
                 }});
    m.push_back({"filters",
        [](swf::SwfBuilder& b, std::mt19937& rng) {
            b.defineShape(1, blob(0, 0, 40, swf::Fill::solid(colour(rng))), 3);
            for (std::uint16_t i = 1; i <= 4; ++i) {
                swf::Place p = swf::Place::of(1, i, swf::Matrix::translate(px(i * 110), px(200)));
                if (i % 2)
                    p.filters = {1, 1, 0, 0, 6, 0, 0, 0, 6, 0, 0x10}; // blur 6, two passes
                else
                    p.filters = {1, 0, 0, 0, 0, 0x80, 0, 0, 4, 0, 0, 0, 4, 0, 0xf6, 0xc8, 0, 0, 0, 0, 5, 0, 0, 1, 0x21};
                // Filter lists exist only in PlaceObject3, which came with version 8, the version
                // movies() builds with.
                b.placeObject3(p);
            }
        }});
    m.push_back(
        {"alpha_layers", [](swf::SwfBuilder& b, std::mt19937& rng) {
             for (std::uint16_t i = 1; i <= 40; ++i) {
                 const int x = static_cast<int>(rng() % 450), y = static_cast<int>(rng() % 300);
                 b.defineShape(i,
                     swf::Shape::rectangle(rectPx(x, y, x + 100, y + 100), swf::Fill::solid(colour(rng) & 0x80ffffffu)),
                     3);
                 swf::Place p = swf::Place::of(i, i);
                 swf::Cxform c;
                 // Multipliers count 256 as 1.0, so the fill's alpha of 128 drops to 100. The red
                 // offset is added per colour, so the transform cannot be skipped as a plain fade.
                 c.aMult = 200;
                 c.rAdd = 20;
                 p.cxform = c;
                 b.placeObject2(p);
             }
         }});
    m.push_back({"full_hd_stage", [](swf::SwfBuilder& b, std::mt19937& rng) {
                     // movies() has already set 550 x 400 by the time a maker runs, so this later
                     // call sets the larger stage.
                     b.stage(1920, 1080);
                     for (std::uint16_t i = 1; i <= 150; ++i) {
                         const int x = static_cast<int>(rng() % 1800), y = static_cast<int>(rng() % 980);
                         b.defineShape(i,
                             blob(x, y, 40, i % 3 ? swf::Fill::solid(colour(rng)) : gradient(rng, false, x, y, 80)), 3);
                         b.placeObject2(swf::Place::of(i, i));
                     }
                 }});
    return m;
}

// Holds the undecoded file, because parsing belongs to what is timed.
struct MovieFile {
    std::string name;
    QByteArray bytes;
};

std::vector<MovieFile> movies()
{
    std::vector<MovieFile> out;
    // One generator with a fixed seed serves all makers in turn. Adding, removing or reordering
    // makers, or changing how much one draws, alters every movie after it and makes its times
    // incomparable with earlier runs.
    std::mt19937 rng(7);
    for (const Maker& maker : makers()) {
        swf::SwfBuilder b(8);
        // Has to come before make, so that a maker can choose its own stage.
        b.stage(550, 400).setBackgroundColor(0xf0f0e0);
        maker.make(b, rng);
        b.showFrame();
        const std::vector<std::uint8_t> bytes = b.bytes();
        // MANTARO_BENCH_SAVE=FOLDER keeps the made movies, to look at them.
        if (const QString keep = qEnvironmentVariable("MANTARO_BENCH_SAVE"); !keep.isEmpty())
            b.save(
                (keep + QStringLiteral("/") + QString::fromLatin1(maker.name) + QStringLiteral(".swf")).toStdString());
        // The prefix keeps these names apart from those of folder movies. QByteArray copies the
        // data, which is necessary as the vector dies with this pass.
        out.push_back({std::string("builder/") + maker.name,
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))});
    }
    const QString folder = QString::fromStdString(bench::movieFolder().string());
    if (!folder.isEmpty()) {
        QDirIterator it(
            folder, {QStringLiteral("*.swf"), QStringLiteral("*.SWF")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // A file that cannot be opened is left out. The relative path in the name tells apart
            // equal file names in different subfolders.
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                out.push_back({"folder/" + QDir(folder).relativeFilePath(f.fileName()).toStdString(), f.readAll()});
        }
    }
    return out;
}

// Times parsing plus drawing frame 0. An empty QSize() stands for the stage's own size.
void renderFirstFrame(benchmark::State& state, const QByteArray& bytes, QSize size)
{
    // A view, not a copy; bytes must stay alive throughout the run.
    const std::span<const std::uint8_t> data(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    flash::RenderOptions options;
    options.timeLimitMs = 2000;
    for (auto _ : state) {
        auto movie = flash::Movie::parse(data);
        // Folder files may fail to parse. Marking the error and leaving the loop ends just this
        // benchmark, and the others still run.
        if (!movie) {
            state.SkipWithError("not a movie");
            return;
        }
        QImage img = flash::renderFrame(*movie, 0, size, options);
        benchmark::DoNotOptimize(img.constBits());
    }
}

} // namespace

// Written out instead of BENCHMARK_MAIN because Qt must be running before the movies are made, and
// the benchmarks are known only once the folder is read.
int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so this has to precede it. A
    // value set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Built once, after the application object; both sizes of a movie use the same bytes.
    static const std::vector<MovieFile> all = movies();
    for (const MovieFile& m : all) {
        benchmark::RegisterBenchmark((m.name + "/stage").c_str(), renderFirstFrame, m.bytes, QSize())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((m.name + "/120x100").c_str(), renderFirstFrame, m.bytes, QSize(120, 100))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    // Qt has by now removed its own options from argc and argv, so the benchmark library sees what
    // is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
