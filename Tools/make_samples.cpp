// make_samples DIR [DATA_FOLDER]: fills DIR with a small sample folder that
// shows a new user what the browser lists: plain movies of versions 4 to 8
// (one animated over several frames, one an embedded video), a compressed movie, a projector made
// from DATA_FOLDER's player template, an enhanced projector, an ActionScript
// file, a text file and a sub-folder. Existing files of the same names are
// replaced.
//
// make_samples --idle-movie FILE writes the preview player's idle movie.

#include "Engine/Convert.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using swf::Fill;
using swf::Matrix;
using swf::Shape;

constexpr std::int32_t PX = 20; // twips per pixel

// A circle of eight quadratic curves.
Shape circle(std::int32_t cx, std::int32_t cy, std::int32_t r, const Fill& fill)
{
    Shape s;
    s.bounds = {cx - r, cx + r, cy - r, cy + r};
    s.fills.push_back(fill);
    s.path.fill1(1).moveTo(cx + r, cy);
    const double k = 1.0 / std::cos(M_PI / 8); // control points lie on the outer octagon
    for (int i = 1; i <= 8; ++i) {
        const double mid = (i - 0.5) * M_PI / 4, end = i * M_PI / 4;
        s.path.curveTo(cx + static_cast<std::int32_t>(std::lround(r * k * std::cos(mid))),
            cy + static_cast<std::int32_t>(std::lround(r * k * std::sin(mid))),
            cx + static_cast<std::int32_t>(std::lround(r * std::cos(end))),
            cy + static_cast<std::int32_t>(std::lround(r * std::sin(end))));
    }
    return s;
}

Shape box(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const Fill& fill,
    std::optional<swf::LineStyle> line = std::nullopt)
{
    return Shape::rectangle({x, x + w, y, y + h}, fill, line);
}

// Version 4: a still landscape (sky, sun, hills).
swf::SwfBuilder sunrise()
{
    swf::SwfBuilder m(4);
    m.stage(400, 300).frameRate(12).setBackgroundColor(0x87CEEB);
    m.defineShape(1,
        box(0, 0, 400 * PX, 300 * PX,
            Fill::linear({{0, 0xFF1E3C72}, {255, 0xFFFFB347}},
                Matrix{0, 0x10000 * 300 * PX / 32768, -0x10000 * 300 * PX / 32768, 0, 200 * PX, 150 * PX})),
        1);
    m.defineShape(2, circle(200 * PX, 210 * PX, 60 * PX, Fill::solid(0xFFFFD700)), 1);
    Shape hills;
    hills.bounds = {0, 400 * PX, 180 * PX, 300 * PX};
    hills.fills.push_back(Fill::solid(0xFF2E8B57));
    hills.path.fill1(1).moveTo(0, 300 * PX).lineTo(0, 230 * PX).curveTo(100 * PX, 160 * PX, 200 * PX, 230 * PX);
    hills.path.curveTo(300 * PX, 290 * PX, 400 * PX, 200 * PX).lineTo(400 * PX, 300 * PX).lineTo(0, 300 * PX);
    m.defineShape(3, hills, 1);
    m.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 2)).placeObject2(swf::Place::of(3, 3));
    m.showFrame();
    return m;
}

// Version 5: a ball bouncing over 24 frames, with a shadow.
swf::SwfBuilder bouncingBall()
{
    swf::SwfBuilder m(5);
    m.stage(320, 240).frameRate(24).setBackgroundColor(0xFFFFFF);
    m.defineShape(1, box(0, 200 * PX, 320 * PX, 40 * PX, Fill::solid(0xFF8B5A2B)), 2);
    m.defineShape(2, circle(0, 0, 24 * PX, Fill::solid(0xFFE4002B)), 2);
    m.defineShape(3, circle(0, 0, 20 * PX, Fill::solid(0xFF555555)), 2);
    m.placeObject2(swf::Place::of(1, 1));
    for (int f = 0; f < 24; ++f) {
        const double t = f / 23.0;
        const std::int32_t x = static_cast<std::int32_t>((40 + 240 * t) * PX);
        const std::int32_t y = static_cast<std::int32_t>((176 - 140 * std::abs(std::sin(t * 2 * M_PI))) * PX);
        Matrix shadow = Matrix::translate(x, 200 * PX);
        shadow.scaleY = 0x4000;
        if (f == 0) {
            m.placeObject2(swf::Place::of(3, 2, shadow));
            m.placeObject2(swf::Place::of(2, 3, Matrix::translate(x, y)));
        } else {
            m.placeObject2(swf::Place::moveTo(2, shadow));
            m.placeObject2(swf::Place::moveTo(3, Matrix::translate(x, y)));
        }
        m.showFrame();
    }
    return m;
}

// Version 6: gradients and a rotating square, over 36 frames.
swf::SwfBuilder spinner(bool compressed)
{
    swf::SwfBuilder m(6);
    m.stage(300, 300).frameRate(30).compressed(compressed).setBackgroundColor(0x202040);
    const std::vector<swf::GradientStop> rainbow = {
        {0, 0xFFFF0000}, {64, 0xFFFFFF00}, {128, 0xFF00FF00}, {192, 0xFF00FFFF}, {255, 0xFF0000FF}};
    Matrix g;
    g.scaleX = g.scaleY = 0x10000 * 160 * PX / 32768;
    m.defineShape(
        1, box(-80 * PX, -80 * PX, 160 * PX, 160 * PX, Fill::linear(rainbow, g), swf::LineStyle(60, 0xFFFFFFFF)), 2);
    m.defineShape(2, circle(0, 0, 40 * PX, Fill::radial({{0, 0xFFFFFFFF}, {255, 0xFF8000FF}}, g)), 2);
    for (int f = 0; f < 36; ++f) {
        const double a = f * M_PI / 18;
        Matrix r = Matrix::translate(150 * PX, 150 * PX);
        r.scaleX = r.scaleY = static_cast<std::int32_t>(std::cos(a) * 0x10000);
        r.rotateSkew0 = static_cast<std::int32_t>(std::sin(a) * 0x10000);
        r.rotateSkew1 = -r.rotateSkew0;
        if (f == 0) {
            m.placeObject2(swf::Place::of(1, 1, r));
            m.placeObject2(swf::Place::of(2, 2, Matrix::translate(150 * PX, 150 * PX)));
        } else {
            m.placeObject2(swf::Place::moveTo(1, r));
        }
        m.showFrame();
    }
    return m;
}

// Version 7: a titled card with an editable text field and a button.
swf::SwfBuilder welcome()
{
    swf::SwfBuilder m(7);
    m.stage(400, 200).frameRate(12).setBackgroundColor(0xFFF8E7);
    m.defineShape(
        1, box(10 * PX, 10 * PX, 380 * PX, 180 * PX, Fill::solid(0xFF3B5998), swf::LineStyle(80, 0xFF1D2C4C)), 3);
    m.defineFont2(5, "_sans", {}); // a device font: drawn with the system's sans-serif face
    swf::EditText title;
    title.bounds = {30 * PX, 370 * PX, 30 * PX, 80 * PX};
    title.fontId = 5;
    title.fontHeight = 28 * PX;
    title.color = 0xFFFFFFFF;
    title.variableName = "title";
    title.initialText = "Welcome to Mantaro";
    title.extraFlags = 0x0008 | 0x1000; // read-only, no select
    m.defineEditText(2, title);
    m.defineShape(3, box(0, 0, 120 * PX, 36 * PX, Fill::solid(0xFFFFA500), swf::LineStyle(40, 0xFF000000)), 3);
    swf::ButtonRecord face;
    face.character = 3;
    m.defineButton2(4, {face}, {{0x0008, swf::Actions().play()}});
    m.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 2));
    m.placeObject2(swf::Place::of(4, 3, Matrix::translate(140 * PX, 120 * PX)));
    m.doAction(swf::Actions().stop());
    m.frameLabel("welcome");
    m.showFrame();
    return m;
}

// Version 8: a tiled bitmap fill and a translucent overlay clip.
swf::SwfBuilder tiles()
{
    swf::SwfBuilder m(8);
    m.stage(256, 256).frameRate(12).setBackgroundColor(0x000000);
    swf::LosslessImage checker;
    checker.format = 5;
    checker.width = checker.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.pixels.push_back(((x / 4 + y / 4) % 2) ? 0xFF00A0E0 : 0xFFF0F0F0);
    m.defineBitsLossless(1, checker);
    Matrix scale;
    scale.scaleX = scale.scaleY = 4 * PX << 16;
    m.defineShape(2, box(0, 0, 256 * PX, 256 * PX, Fill::bitmap(1, scale, 0x42)), 3);
    m.defineShape(3, circle(0, 0, 60 * PX, Fill::solid(0x80FF4080)), 3);
    swf::Timeline pulse;
    for (int f = 0; f < 10; ++f) {
        Matrix s;
        s.scaleX = s.scaleY = 0x10000 * (6 + (f < 5 ? f : 10 - f)) / 8;
        pulse.placeObject2(f == 0 ? swf::Place::of(3, 1, s) : swf::Place::moveTo(1, s)).showFrame();
    }
    m.defineSprite(4, pulse);
    m.placeObject2(swf::Place::of(2, 1));
    swf::Place overlay = swf::Place::of(4, 2, Matrix::translate(128 * PX, 128 * PX));
    overlay.name = "pulse";
    m.placeObject2(overlay);
    m.showFrame();
    return m;
}

// An embedded screen video: a sweep of colour bands across a grey grid, each
// frame coded as the change from the one before.
swf::SwfBuilder screenRecording()
{
    constexpr int w = 240, h = 160, frames = 24;
    swf::SwfBuilder m(7);
    m.stage(w, h).frameRate(12).setBackgroundColor(0x202020);
    m.defineVideoStream(1, frames, w, h, 3);
    std::vector<std::uint32_t> previous;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool grid = x % 16 == 0 || y % 16 == 0;
                const int band = (x - f * 10 + 10 * w) % 80;
                std::uint32_t c = grid ? 0x606060 : 0xD0D0D0;
                if (band < 40)
                    c = band < 20 ? 0xE04020 : 0x2080E0;
                picture[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = c;
            }
        m.videoFrame(1, static_cast<std::uint16_t>(f),
            swf::screenVideoFrame(w, h, picture, previous.empty() ? nullptr : &previous));
        swf::Place p = f == 0 ? swf::Place::of(1, 1) : swf::Place::moveTo(1, {});
        p.ratio = static_cast<std::uint16_t>(f);
        m.placeObject2(p).showFrame();
        previous = std::move(picture);
    }
    return m;
}

bool writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out.good();
}

// The picture the preview shows while nothing is selected: a quiet grey
// stage with a faint film-frame mark in the middle.
swf::SwfBuilder idleMovie()
{
    swf::SwfBuilder m(6);
    m.stage(320, 240).frameRate(12).setBackgroundColor(0xE8E8E8);
    m.defineShape(
        1, box(120 * PX, 90 * PX, 80 * PX, 60 * PX, Fill::solid(0xFFD0D0D0), swf::LineStyle{2 * PX, 0xFFB8B8B8}), 2);
    m.defineShape(2, circle(160 * PX, 120 * PX, 14 * PX, Fill::solid(0xFFB8B8B8)), 1);
    m.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 2));
    m.showFrame();
    return m;
}

// A projector from the suite's own player template, and an enhanced
// projector: an executable whose resource 140 carries a whole projector.
bool writeProjectors(const fs::path& dir, const fs::path& dataFolder)
{
    const fs::path movie = dir / "Bouncing Ball.swf";
    bool ok = true;
    if (fs::exists(dataFolder / "Template6.bin")) {
        ok &= swf::MakeProjector(movie, dir / "Bouncing Ball.exe", dataFolder);
    } else {
        std::fprintf(
            stderr, "make_samples: no player template in %s; the projector sample is left out\n", dataFolder.c_str());
    }
    const testsupport::Bytes projector =
        testsupport::ProjectorBytes(testsupport::StubBytes(4096), testsupport::ReadFile(dir / "Sunrise.swf"));
    testsupport::WriteFile(dir / "Sunrise (enhanced).exe", testsupport::EnhancedProjectorBytes(projector));
    return ok && fs::exists(dir / "Sunrise (enhanced).exe");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--idle-movie")
        return idleMovie().save(argv[2]) ? 0 : 1;
    const auto usage = [&](std::FILE* to) {
        std::fprintf(to, "usage: %s DIR [DATA_FOLDER]\n       %s --idle-movie FILE\n", argv[0], argv[0]);
    };
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        usage(stdout);
        return 0;
    }
    // An option this tool does not know is no folder name ("./-x" is one).
    bool option = false;
    for (int i = 1; i < argc; ++i)
        option |= argv[i][0] == '-';
    if ((argc != 2 && argc != 3) || option) {
        usage(stderr);
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir / "More Movies", ec);
    if (ec) {
        std::fprintf(stderr, "make_samples: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    ok &= sunrise().save(dir / "Sunrise.swf");
    ok &= bouncingBall().save(dir / "Bouncing Ball.swf");
    ok &= spinner(false).save(dir / "Spinner.swf");
    ok &= welcome().save(dir / "Welcome.swf");
    ok &= tiles().save(dir / "Tiles.swf");
    ok &= screenRecording().save(dir / "Screen Recording.swf");
    ok &= spinner(true).save(dir / "Spinner (compressed).swf");
    ok &= bouncingBall().save(dir / "More Movies" / "Bounce Again.swf");
    ok &= writeProjectors(dir, argc == 3 ? fs::path(argv[2]) : fs::path(argv[0]).parent_path() / "Data");
    ok &= writeText(dir / "intro.as",
        // Scripts of the Flash era carry CR LF line ends, which the script
        // editor keeps, so this one opens and saves back byte for byte.
        "// intro.as: the first frame's script of the welcome movie.\r\n"
        "stop();\r\n"
        "title = \"Welcome to Mantaro\";\r\n"
        "playButton.onRelease = function() {\r\n"
        "    gotoAndPlay(\"welcome\");\r\n"
        "};\r\n");
    ok &= writeText(dir / "readme.txt", "Mantaro sample folder\n"
                                        "=====================\n\n"
                                        "Sunrise.swf                  a still picture (Flash 4)\n"
                                        "Bouncing Ball.swf            24 frames of animation (Flash 5)\n"
                                        "Spinner.swf                  gradients and rotation (Flash 6)\n"
                                        "Spinner (compressed).swf     the same movie, compressed\n"
                                        "Bouncing Ball.exe            a projector: the movie bound into a player\n"
                                        "Sunrise (enhanced).exe       an enhanced projector\n"
                                        "Welcome.swf                  a text field and a button (Flash 7)\n"
                                        "Tiles.swf                    a bitmap fill and a movie clip (Flash 8)\n"
                                        "intro.as                     an ActionScript file for the script editor\n"
                                        "More Movies/                 a sub-folder\n");
    if (!ok) {
        std::fprintf(stderr, "make_samples: could not write every file into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
