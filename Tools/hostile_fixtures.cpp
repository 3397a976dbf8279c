// hostile_fixtures DIR: writes into DIR what a hostile author hands the
// programs, for Tests/Hostile/run_hostile.sh to open in each of them:
//   grow-*/         scripts that keep what they make until the memory
//                   budget stops them (new 8 MiB strings, copies of a.length = 4000000,
//                   BitmapData(2880, 2880), split("") of 8 MiB)
//   mutation-*/     array built-ins whose callbacks empty or grow the array
//   chain/          a chain of 200,000 objects, dropped at once
//   table.html      a 1.9 MB page: '<table><tr><td></q>' 100,000 times
//   annotated.swf   a movie with 60,000 annotations (a 1.7 MB stream)
//   one-line.as     a 20 MB script of one line
//   callback-*/     scripts that throw, or recurse until the player stops
//                   them, from every kind of callback (frame, clip and
//                   button events, timers, listeners, loads, sockets,
//                   comparators, getters, conversions, watches), with the
//                   input that sets them off (input.json) and the files they
//                   load; and callbacks that never end, for 40 frames
//   work-*/         built-ins made to work far past the budgets: remoting
//                   calls of 200,000 objects and of one 8 MiB string 2,000
//                   times, 8 MiB of text in each of eight fields, lines drawn
//                   in 3,000 clips, a shared object holding one 16 MiB string
//                   2,000 times (written as the movie closes), 6 MiB of text
//                   or markup in each of hundreds of fields, text appended
//                   to fields, a megabyte of markup parsed 2,000 times,
//                   trees of huge text nodes, a huge tree written out 1,000
//                   times, bitmaps of the largest size cloned, noise,
//                   copies and draws over one large bitmap
// Each folder holds test.swf and a test.toml of its frames; all but the
// callback ones also the output.txt the player's trace check compares with:
// the script's own lines, then "frame" from each later frame (the movie goes on).

#include "Tools/Fixtures/AnnotatedMovie.h"
#include "Tools/Fixtures/HostileScripts.h"
#include "Tools/Fixtures/WorkMovies.h"
#include "Tools/Fixtures/ScriptGenerator.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using swf::Actions;
using swf::SwfBuilder;

// DIR/<name>/test.swf with its test.toml and the lines it should trace:
// `first` runs in frame 1, and the two frames after it trace "frame". No
// lines: what it traces is not judged (a movie that works up to its
// budgets traces as far as the machine gets before the player stops it).
bool writeMovie(const fs::path& dir, int version, const Actions& first, std::optional<std::vector<std::string>> lines)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    SwfBuilder b(static_cast<std::uint8_t>(version));
    b.stage(200, 100);
    b.doAction(first).showFrame();
    for (int i = 1; i < 3; ++i) {
        b.doAction(Actions().push("frame").trace()).showFrame();
        if (lines)
            lines->emplace_back("frame");
    }
    std::ofstream toml(dir / "test.toml", std::ios::binary);
    toml << "num_frames = 3\n";
    bool ok = b.save(dir / "test.swf") && toml.good();
    if (lines) {
        std::ofstream output(dir / "output.txt", std::ios::binary);
        for (const std::string& line : *lines)
            output << line << "\n";
        ok = output.good() && ok;
    }
    return ok;
}

// DIR/callback-<case>-<ending>/: the movie, its test.toml and input, and
// the files it loads.
bool writeCallbackMovie(
    const fs::path& dir, const swf::hostile::CallbackCase& c, const swf::hostile::Ending& e, int frames)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool ok = swf::hostile::callbackMovie(c, e, frames).save(dir / "test.swf");
    std::ofstream toml(dir / "test.toml", std::ios::binary);
    toml << "num_frames = " << frames << "\n";
    ok = toml.good() && ok;
    if (c.trigger != swf::hostile::Trigger::None) {
        // After every frame but the last, the pointer or a key, pressed and let go.
        std::ofstream input(dir / "input.json", std::ios::binary);
        const char* press = c.trigger == swf::hostile::Trigger::Click
                                ? R"({"type": "MouseMove", "pos": [100, 50]}, {"type": "MouseDown", "pos": [100, 50]},
 {"type": "MouseUp", "pos": [100, 50]})"
                                : R"({"type": "KeyDown", "key": "Left"}, {"type": "KeyUp", "key": "Left"})";
        input << "[";
        for (int frame = 1; frame < frames; ++frame)
            input << (frame > 1 ? ",\n " : "") << press << ", {\"type\": \"Wait\"}";
        input << "]\n";
        ok = input.good() && ok;
    }
    for (const auto& [name, contents] : c.files) {
        std::ofstream file(dir / name, std::ios::binary);
        file << contents;
        ok = file.good() && ok;
    }
    return ok;
}

std::string fileName(const char* caseName)
{
    std::string out;
    for (const char* c = caseName; *c; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
    return out;
}

// The movies that make built-ins work for them: each frame's work must stop
// at the movie's budgets and the movie go on.
bool writeWorkMovies(const fs::path& dir)
{
    bool ok = true;
    for (const swf::hostile::WorkMovie& m : swf::hostile::workMovies(swf::hostile::WorkSize::Full))
        ok = writeMovie(dir / m.file, 8, m.actions, std::nullopt) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostile_fixtures DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool ok = true;
    // A grower traces nothing: the budget stops its frame before the end.
    for (const swf::hostile::Program& p : swf::hostile::memoryGrowers())
        ok = writeMovie(dir / p.file, 8, p.actions, std::vector<std::string>{}) && ok;
    for (const swf::hostile::NotationCase& c : swf::hostile::arrayMutations())
        ok = writeMovie(dir / ("mutation-" + fileName(c.name)), c.version, swf::hostile::compile(c.script), c.expected)
             && ok;
    for (const swf::hostile::CallbackCase& c : swf::hostile::throwingCallbacks()) {
        for (const swf::hostile::Ending& e : swf::hostile::endings())
            ok = writeCallbackMovie(dir / (std::string("callback-") + c.name + "-" + e.name), c, e, 3) && ok;
        if (swf::hostile::comesRound(c.name))
            ok = writeCallbackMovie(
                     dir / (std::string("callback-") + c.name + "-loop"), c, swf::hostile::endlessLoop(), 40)
                 && ok;
    }
    ok = writeMovie(dir / "chain", 8, swf::hostile::chain(200000, swf::hostile::objectLink()),
             std::vector<std::string>{"freed"})
         && ok;
    {
        std::ofstream page(dir / "table.html", std::ios::binary);
        page << "<html><body>";
        for (int i = 0; i < 100000; ++i)
            page << "<table><tr><td></q>";
        page << "</body></html>";
        ok = page.good() && ok;
    }
    ok = writeAnnotatedMovie(dir / "annotated.swf", 60000) > 0 && ok;
    {
        const QByteArray script = generatedOneLineScript(20 * 1024 * 1024);
        std::ofstream out(dir / "one-line.as", std::ios::binary);
        out.write(script.constData(), script.size());
        ok = out.good() && ok;
    }
    ok = writeWorkMovies(dir) && ok;
    if (!ok)
        std::fprintf(stderr, "hostile_fixtures: could not write every file into %s\n", dir.string().c_str());
    return ok ? 0 : 1;
}
