// fuzz_seeds OUTDIR: small valid files to start the fuzzers from.
//   OUTDIR/fuzz_kinds/  placement byte pair + movie, projector or executable
//   OUTDIR/fuzz_pe/     executables with resource trees
//   OUTDIR/fuzz_annotation/ mode byte + annotation stream, or + movie with its tag
//   OUTDIR/fuzz_script_grammar/ programs of the script grammar: the known
//                       hostile ones (callbacks that change the array a
//                       built-in works on, long chains, growing memory)
//   OUTDIR/fuzz_page_scan/ fuzz_bandsim/ fuzz_text_file/ fuzz_news/
//          fuzz_sandbox/ fuzz_icon/  pages, requests, documents, news
//                       answers, addresses and icon files
//   OUTDIR/fuzz_script/ version byte + action bytes: a trace, and scripts
//                       that throw or recurse from every kind of callback
//   OUTDIR/fuzz_sound/  format and flag bytes + raw, ADPCM and MP3 data
//   OUTDIR/fuzz_extract/ movies with images, sounds, a stream and a sprite
//   OUTDIR/fuzz_convert/ signature byte + movies and projectors
//   OUTDIR/fuzz_thumbcache/ data-file size bytes + index records
//   OUTDIR/fuzz_pe_rewriter/ executables with resource trees
//   OUTDIR/movies/      plain and compressed movies, for any other target

#include "Tests/Fuzz/ScriptGrammar.h"
#include "Tests/Support/MovieBytes.h"
#include "Tools/Fixtures/HostileScripts.h"
#include "Tools/Fixtures/PeBuilder.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

Bytes Movie(std::uint8_t version, bool background)
{
    Bytes m = testsupport::StageMovieHeader(version, 12, 1);
    if (background)
        m.insert(m.end(), {0x43, 0x02, 0x10, 0x20, 0x30});
    m.insert(m.end(), {0x40, 0x00, 0x00, 0x00});
    testsupport::SetMovieLength(m);
    return m;
}

// A screen video of a key frame and an inter frame, so the renderer's fuzzing
// reaches the video decoder.
Bytes VideoMovie()
{
    swf::SwfBuilder b(7);
    b.stage(48, 40);
    std::vector<std::uint32_t> first(48 * 40, 0x336699), second = first;
    for (std::size_t i = 0; i < 16 * 48; ++i)
        second[i] = 0xffcc00;
    b.defineVideoStream(1, 2, 48, 40, 3);
    b.videoFrame(1, 0, swf::screenVideoFrame(48, 40, first, nullptr, 16));
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    b.videoFrame(1, 1, swf::screenVideoFrame(48, 40, second, &first, 16));
    swf::Place step = swf::Place::moveTo(1, {});
    step.ratio = 1;
    b.placeObject2(step).showFrame();
    return b.bytes();
}

// An HTML field in an embedded font and a sprite with a scaling grid, placed
// at twice its size, for the text layout and nine-slice paths.
Bytes TextAndGridMovie()
{
    swf::SwfBuilder b(8);
    b.stage(48, 40);
    swf::Glyph g;
    g.code = 'x';
    g.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
    g.advance = 1024;
    b.defineFont2(1, "Box", {g});
    swf::EditText e;
    e.bounds = swf::Rect{0, 800, 0, 800};
    e.fontId = 1;
    e.fontHeight = 200;
    e.initialText =
        "<p align='center'><font color='#ff0000' size='+2'>x x</font></p><textformat indent='2'>xx</textformat>";
    e.extraFlags = 0x0200 | 0x0100 | 0x0040 | 0x0020; // html, outlines, word wrap, multiline
    b.defineEditText(2, e);
    b.defineShape(3, swf::Shape::rectangle(swf::Rect{0, 400, 0, 400}, swf::Fill::solid(0xff3366cc)), 3);
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(3, 1)).showFrame();
    b.defineSprite(4, inner);
    const std::size_t mark = b.beginTag(78); // DefineScalingGrid
    b.out().u16(4);
    b.out().rect(swf::Rect{100, 300, 100, 300});
    b.endTag(mark);
    b.placeObject2(swf::Place::of(2, 1));
    swf::Matrix twice;
    twice.scaleX = twice.scaleY = 0x20000;
    b.placeObject2(swf::Place::of(4, 2, twice)).showFrame();
    return b.bytes();
}

// Small kin of inputs that once exhausted or broke the player: a run of
// frames, a frame of many placements, markup nested deep, gradient filters of
// negative strength, and a video whose width is no multiple of 16.
std::vector<Bytes> HostileMovies()
{
    std::vector<Bytes> out;
    {
        swf::SwfBuilder b(8);
        for (int i = 0; i < 4000; ++i)
            b.showFrame();
        out.push_back(b.compressed().bytes());
    }
    {
        swf::SwfBuilder b(8);
        b.defineShape(1, swf::Shape::rectangle(swf::Rect{0, 200, 0, 200}, swf::Fill::solid(0xffff0000)), 3);
        for (int i = 0; i < 2000; ++i)
            b.placeObject2(swf::Place::of(1, 1));
        b.showFrame();
        out.push_back(b.compressed().bytes());
    }
    {
        swf::SwfBuilder b(8);
        std::string deep;
        for (int i = 0; i < 500; ++i)
            deep += "<font size='+1'><b>";
        swf::EditText e;
        e.extraFlags = 0x0200 | 0x0040 | 0x0020;
        e.initialText = deep + "x" + std::string(300, '&');
        b.defineEditText(1, e);
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
        out.push_back(b.bytes());
    }
    {
        swf::SwfBuilder b(8);
        b.defineShape(1, swf::Shape::rectangle(swf::Rect{0, 200, 0, 200}, swf::Fill::solid(0xffff0000)), 3);
        for (const std::uint8_t kind : {4, 7}) {
            swf::Place p = swf::Place::of(1, kind);
            p.filters = {1, kind, 2, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                4, 0, 0x00, 0x80, 0x21};
            b.placeObject3(p);
        }
        b.showFrame();
        out.push_back(b.bytes());
    }
    {
        swf::SwfBuilder b(7);
        const std::vector<std::uint32_t> px(24 * 16, 0x336699);
        b.defineVideoStream(1, 1, 24, 16, 3);
        b.videoFrame(1, 0, swf::screenVideoFrame(24, 16, px, nullptr, 16));
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
        out.push_back(b.bytes());
    }
    return out;
}

// fuzz_sound's inputs: the format, then the rate, size and channel bits, then
// the data, for every format the decoder knows.
std::vector<Bytes> SoundSeeds()
{
    std::vector<Bytes> out;
    const auto add = [&out](std::uint8_t format, std::uint8_t flags, const Bytes& data) {
        Bytes b = {format, flags};
        b.insert(b.end(), data.begin(), data.end());
        out.push_back(std::move(b));
    };
    Bytes ramp;
    for (int i = 0; i < 64; ++i)
        ramp.push_back(static_cast<std::uint8_t>(i * 4));
    add(0, 0x0E, ramp);                     // raw, 44 kHz, 16-bit, mono
    add(3, 0x0F, ramp);                     // little-endian, stereo
    Bytes adpcm = {0x40, 0x10, 0x00, 0x20}; // 2-bit codes, first sample and index
    adpcm.insert(adpcm.end(), ramp.begin(), ramp.end());
    add(1, 0x0E, adpcm);
    Bytes mp3 = {0, 0}; // the seek-sample count the frames follow
    const Bytes frames = swf::silentMp3(3);
    mp3.insert(mp3.end(), frames.begin(), frames.end());
    add(2, 0x0E, mp3);
    return out;
}

// Movies with what the resource export writes: a lossless image with and
// without alpha, an event sound, a sound stream and a sprite.
std::vector<Bytes> ExtractSeeds()
{
    std::vector<Bytes> out;
    {
        swf::SwfBuilder b(6);
        b.defineBitsLossless(1, swf::LosslessImage::solid(4, 3, 0xff336699));
        b.defineBitsLossless(2, swf::LosslessImage::paletted(4, 2, {0xffff0000, 0x8000ff00}), true);
        Bytes pcm(64, 0x80);
        b.defineSound(3, 0, 1, false, false, 64, pcm);
        const Bytes mp3 = swf::silentMp3(2);
        Bytes mp3Sound = {0, 0};
        mp3Sound.insert(mp3Sound.end(), mp3.begin(), mp3.end());
        b.defineSound(4, 2, 3, true, false, 2304, mp3Sound);
        swf::Timeline inner;
        inner.defineShape(5, swf::Shape::rectangle(swf::Rect{0, 200, 0, 200}, swf::Fill::solid(0xffff0000)), 3);
        inner.placeObject2(swf::Place::of(5, 1)).showFrame();
        b.defineSprite(6, inner);
        b.soundStreamHead(3, 1, true, false, 32);
        b.soundStreamBlock(Bytes(64, 0x10)).showFrame();
        b.soundStreamBlock(Bytes(64, 0x20)).showFrame();
        out.push_back(b.bytes());
    }
    {
        swf::SwfBuilder b(6);
        b.soundStreamHead(2, 3, true, false, 1152);
        Bytes block = {0x80, 0x04, 0, 0}; // samples in the block, seek samples
        const Bytes mp3 = swf::silentMp3(1);
        block.insert(block.end(), mp3.begin(), mp3.end());
        b.soundStreamBlock(block).showFrame();
        b.soundStreamBlock(block).showFrame();
        out.push_back(b.bytes());
    }
    return out;
}

// fuzz_thumbcache's inputs: the data file's size (three bytes) and where its
// pictures start, then index records: name, offset, size, modification text.
std::vector<Bytes> ThumbCacheSeeds()
{
    const auto record = [](std::string_view name, std::uint32_t offset, std::uint32_t size, std::string_view text) {
        Bytes r = {static_cast<std::uint8_t>(name.size()), 0};
        r.insert(r.end(), name.begin(), name.end());
        for (const std::uint32_t v : {offset, size})
            for (int i = 0; i < 4; ++i)
                r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        r.push_back(static_cast<std::uint8_t>(text.size()));
        r.insert(r.end(), text.begin(), text.end());
        return r;
    };
    std::vector<Bytes> out;
    Bytes index = {0x00, 0x10, 0x00, 20}; // 4,096 bytes of data from byte 20
    for (const Bytes& r : {record("a.swf", 20, 100, "2026-12-01 10:00:00"), record("b.swf", 120, 200, "x"),
             record("a.swf", 320, 50, "2026-12-02 11:00:00"), record("c.swf", 5000, 10, "outside")})
        index.insert(index.end(), r.begin(), r.end());
    out.push_back(index);
    Bytes cut = index;
    cut.resize(cut.size() - 3);
    out.push_back(cut);
    return out;
}

Bytes FromHex(const char* hex)
{
    Bytes out;
    for (const char* p = hex; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// An annotation stream: frame 2 with a rectangle, an arrow, a marker and a
// text box (whose font block names every kind of entry), frame 5 empty.
Bytes AnnotationStream()
{
    return FromHex(
        "02000000 02000000 01000000 41 02000000 0d0a 04000000"
        "02000000 90010000 2c010000 0a000000 14000000 6e000000 46000000 1f000000 ff000000 00 00000000 01000000 00"
        "01000000 90010000 2c010000 64000000 64000000 c8000000 64000000 3c000000 00000000 01000000 00 02"
        "06000000 90010000 2c010000 0a000000 14000000 28000000 32000000 0c000000 00ff0000 14000000"
        "02000000 0a000000 14000000 28000000 32000000"
        "08000000 90010000 2c010000 0a000000 14000000 6e000000 46000000 5f000000 ffffff1f 01 ffffff1f 01000000 05"
        "54504630 13 5444617461537472656d65725f54466f6e74 00"
        "0c 446174612e43686172736574 07 0c 414e53495f43484152534554"
        "0a 446174612e436f6c6f72 04 56341200"
        "0b 446174612e486569676874 03 38ff"
        "09 446174612e4e616d65 14 05000000 436166c3a9"
        "0a 446174612e5069746368 07 07 66704669786564"
        "0a 446174612e5374796c65 0b 06 6673426f6c64 00 00 00"
        "02000000 4869"
        "05000000 00000000 00000000 00000000");
}

Bytes AnnotatedMovie(const Bytes& stream, bool deflated, bool compressedMovie)
{
    const Bytes data = deflated ? swf::zlibCompress(stream) : stream;
    Bytes body = {'V', 'o', 'r', 'l', 'a', 'n', 'e', '/', 'D', 'r', 'o', 'v', 'a', 'n', 'e',
        static_cast<std::uint8_t>(deflated ? 1 : 0)};
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), {0xEA, 0x5E, 0xAD, 0xD0});
    swf::SwfBuilder b(6);
    b.stage(40, 30).setBackgroundColor(0x102030).showFrame();
    b.tag(777, body, true);
    b.compressed(compressedMovie);
    return b.bytes();
}

// Programs that once broke the virtual machine, or that stand for a kind of
// attack: built-ins whose callbacks change the array they work on, a chain
// of 200,000 links, cycles, deep recursion, and memory that only grows.
std::vector<Bytes> ScriptGrammarSeeds()
{
    using namespace scriptgrammar::enc;
    using M = scriptgrammar::Mutation;
    const auto numbers = [] { return array({num(7), num(3), num(5), num(1), num(2), num(10), num(0)}); };
    const auto records = [] {
        return array({object({{key("x"), num(3)}}), object({{key("x"), num(1)}}), object({{key("x"), num(2)}})});
    };
    const Bytes a = var("a"), b = var("b"), c = var("c"), o = var("o");
    std::vector<Bytes> out;
    const auto add = [&](bool longBudget, const std::vector<Bytes>& statements) {
        out.push_back(program(8, longBudget, statements));
    };
    // splice: the start's valueOf empties the array.
    add(false,
        {setVar("a", numbers()), trace(callMethod(a, "splice", {hostile("a", M::Empty, 0), num(5), num(1), num(2)}))});
    add(false, {setVar("a", numbers()), trace(callMethod(a, "splice", {num(1), hostile("a", M::Empty, 5)}))});
    // slice: the bounds' valueOf empty the array.
    add(false, {setVar("a", numbers()),
                   trace(callMethod(a, "slice", {hostile("a", M::Empty, 0), hostile("a", M::Empty, 7)}))});
    // sort: the comparator shrinks the array.
    add(false, {setVar("a", numbers()), trace(callMethod(a, "sort", {mutator("a", M::Empty, 1)}))});
    add(false, {setVar("a", numbers()), trace(callMethod(a, "sort", {mutator("a", M::Splice, -1)}))});
    // sort: an element's toString shrinks the array.
    add(false, {setVar("a", array({hostile("a", M::Empty, 1), hostile("a", M::Pop, 2), num(3), num(2), num(1)})),
                   trace(callMethod(a, "sort", {}))});
    // sortOn: a field name's toString grows the field list.
    add(false, {setVar("b", array({hostile("b", M::Push, 1), str("x")})), setVar("a", records()),
                   trace(callMethod(a, "sortOn", {b}))});
    // ASSetPropFlags: a name's toString grows the name list.
    add(false, {setVar("o", object({{key("x"), num(1)}, {key("y"), num(2)}})),
                   setVar("b", array({hostile("b", M::Push, 0), str("x"), str("y")})),
                   eval(callFunction("ASSetPropFlags", {o, b, num(1)}))});
    // A getter and a watcher that change the array being sorted.
    add(false,
        {setVar("a", numbers()),
            eval(callMethod(a, "addProperty", {str("1"), mutator("a", M::Shift, 2), mutator("a", M::Unshift, 0)})),
            eval(callMethod(a, "watch", {str("0"), mutator("a", M::Reassign, 3)})), trace(callMethod(a, "sort", {})),
            trace(callMethod(a, "reverse", {}))});
    // Chains of 200,000 links, dropped at once, and printed.
    add(true, {setVar("c", num(0)), loop(200000, {setVar("c", object({{key("next"), c}}))}), setVar("c", num(0))});
    add(true, {setVar("c", num(0)), loop(200000, {setVar("c", array({c}))}), trace(c), setVar("c", num(0))});
    // A tree 262,144 levels deep, parsed from text: made in a few turns.
    add(true, {setVar("s", str("<a>")), loop(10, {setVar("s", binary(0x21, var("s"), var("s")))}),
                  setVar("s", binary(0x21, var("s"), var("s"))), setVar("s", binary(0x21, var("s"), var("s"))),
                  loop(3, {setVar("s", binary(0x21, var("s"), var("s")))}),
                  loop(3, {setVar("s", binary(0x21, var("s"), var("s")))}), setVar("o", newObject("XML", {var("s")})),
                  trace(o), setVar("o", num(0))});
    // Cycles: an array that holds itself, an object its own prototype.
    add(false, {setVar("a", numbers()), setMember(a, key("0"), a), trace(a), trace(callMethod(a, "join", {a}))});
    add(false, {setVar("o", object({})), setMember(o, key("__proto__"), o), trace(member(o, key("x")))});
    // Deep recursion.
    add(true, {functionNamed("f", 1, {ret(callFunction("f", {var("x")}))}), trace(callFunction("f", {num(1)}))});
    // Memory that grows: doubling strings, arrays of arrays, many properties.
    add(true, {setVar("s", str("abc")), loop(100, {setVar("s", binary(0x21, var("s"), var("s")))}),
                  trace(member(var("s"), key("length")))});
    add(true, {setVar("a", array({})), loop(200000, {eval(callMethod(a, "push", {newObject("Array", {num(1000)})}))})});
    add(true, {setVar("o", object({})), setVar("z", num(0)),
                  loop(200000, {setVar("z", binary(0x47, var("z"), num(1))),
                                   setMember(o, key(var("z")), newObject("Array", {num(100)}))})});
    return out;
}

Bytes Text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// Inputs of the readers that take pages, requests, documents and addresses.
std::vector<std::pair<const char*, Bytes>> InputSeeds()
{
    std::vector<std::pair<const char*, Bytes>> out;
    const auto add = [&](const char* dir, std::string_view s) { out.emplace_back(dir, Text(s)); };
    add("fuzz_page_scan",
        "<html><head><meta charset='utf-8'></head><body>"
        "<object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000'><param name='movie' value='a.swf'>"
        "<embed src='b.swf'></object><embed src='/c/d.SWF?x=1'><iframe src='page.html'></iframe>"
        "<frameset><frame src='page_files/f.html'></frameset><object data='e.swf'></object></body></html>");
    add("fuzz_page_scan", "\xEF\xBB\xBF<meta http-equiv='Content-Type' content='text/html; charset=windows-1252'>"
                          "<div><div><div><embed src='caf\xE9.swf'><script>'<embed src=no.swf>'</script>");
    add("fuzz_bandsim", "GET /{t}/main.swf HTTP/1.1\r\nHost: 127.0.0.1:0\r\n\r\n");
    add("fuzz_bandsim", "GET /{t}/sub/inner.swf?7 HTTP/1.1\r\nHost: localhost:0\r\nRange: bytes=0-10,20-30,-5\r\n\r\n");
    add("fuzz_bandsim", "GET /{t}/%2e%2e/secret.txt HTTP/1.1\r\nHost: 127.0.0.1:0\r\n\r\n");
    add("fuzz_bandsim", "GET /{t}/up/secret.txt HTTP/1.1\r\nHost: 127.0.0.1:0\r\n\r\n");
    add("fuzz_bandsim", "POST /{t}/main.swf HTTP/1.1\r\nHost: 127.0.0.1:0\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5\r\nhello\r\n0\r\n\r\n");
    add("fuzz_bandsim", "HEAD /{t}/link.swf HTTP/1.0\r\nHost: LOCALHOST:0\r\nContent-Length: 3\r\n\r\nabc");
    add("fuzz_text_file", "// menu\r\nvar s = \"caf\xE9\"; /* spans\rlines */ trace('x');\n#include \"a.as\"\r\r\n");
    add("fuzz_text_file", "/* open comment\nonClipEvent(enterFrame) { _root._x += Math.cos(1); }\n*/ _global.x = 1;");
    add("fuzz_news", "https://news.example.com/feed\n<html><body><LastID> 12 7 -3 2147483647 0 </LastID>"
                     "<img src='own.png'><img src='link.png'><img src='up/secret.png'><img src='../secret.png'>"
                     "<link rel='stylesheet' href='own.png'></body></html>");
    add("fuzz_news", "http://127.0.0.1:8080/news\n<LastID>1 2</LastID><img src='file:///etc/hostname'>");
    add("fuzz_sandbox", "\ndata.txt");
    add("fuzz_sandbox", "\n../secret.txt");
    add("fuzz_sandbox", "\nup/secret.txt?x#y");
    add("fuzz_sandbox", "\nsub/%2e%2e/%2e%2e/secret.txt");
    add("fuzz_sandbox", "\nfile:///etc/passwd");
    add("fuzz_sandbox", "http://example.com:80/movies/m.swf\n../data.txt?a=1#f");
    add("fuzz_sandbox", "https://Example.com/m.swf\nhttps://user@example.com:443/x");
    add("fuzz_sandbox", "http://example.com/m.swf\n//other.example/x");
    const Bytes icon = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 2,
        0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0};
    out.emplace_back("fuzz_icon", icon);
    Bytes two = {0, 0, 1, 0, 2, 0};
    for (std::uint8_t i = 0; i < 2; ++i)
        two.insert(two.end(), {16, 16, 0, 0, 1, 0, 32, 0, 8, 0, 0, 0, static_cast<std::uint8_t>(38 + 8 * i), 0, 0, 0});
    two.resize(two.size() + 16, 0xAB);
    out.emplace_back("fuzz_icon", two);
    return out;
}

// fuzz_script's inputs: a version byte (8), then what its frames run.
std::vector<Bytes> ScriptSeeds()
{
    std::vector<Bytes> out;
    const auto add = [&out](const swf::Actions& a) {
        Bytes b = {4};
        const Bytes code = a.bytes();
        b.insert(b.end(), code.begin(), code.end());
        out.push_back(std::move(b));
    };
    add(swf::Actions().push("reached").trace());
    for (const swf::hostile::CallbackCase& c : swf::hostile::throwingCallbacks())
        for (const swf::hostile::Ending& e : swf::hostile::endings())
            if (!c.setup.empty())
                add(swf::hostile::compile(swf::hostile::callbackScript(c, e)));
    return out;
}

Bytes Placed(std::uint8_t flags, std::uint8_t offsetIndex, const Bytes& file)
{
    Bytes b = {flags, offsetIndex};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* d : {"fuzz_kinds", "fuzz_pe", "fuzz_annotation", "fuzz_script", "fuzz_script_grammar",
             "fuzz_page_scan", "fuzz_bandsim", "fuzz_text_file", "fuzz_news", "fuzz_sandbox", "fuzz_icon", "fuzz_sound",
             "fuzz_extract", "fuzz_convert", "fuzz_thumbcache", "fuzz_pe_rewriter", "movies"})
        fs::create_directories(out / d);
    int n = 0;
    const auto put = [&](const char* dir, const Bytes& b) {
        testsupport::WriteFile(out / dir / ("seed" + std::to_string(n++)), b);
    };

    const Bytes plain = Movie(6, true), plain5 = Movie(5, false);
    const Bytes packed = testsupport::CompressMovie(plain);
    const Bytes projector = testsupport::ProjectorBytes(Bytes(40, 0x90), plain);
    const Bytes enhanced = testsupport::EnhancedProjectorBytes(projector);
    const Bytes enhancedPacked =
        testsupport::EnhancedProjectorBytes(testsupport::ProjectorBytes(Bytes(40, 0x90), packed), true);

    for (const Bytes& m : {plain, plain5, packed, VideoMovie(), TextAndGridMovie()})
        put("movies", m);
    for (const Bytes& m : HostileMovies())
        put("movies", m);
    for (const Bytes& f : {plain, plain5, packed, projector, enhanced, enhancedPacked})
        put("fuzz_kinds", Placed(0, 0, f));
    put("fuzz_kinds", Placed(1, 0, plain));     // movie at the first projector offset
    put("fuzz_kinds", Placed(1, 8, packed));    // and at the ninth
    put("fuzz_kinds", Placed(1, 2, projector)); // with a trailer as well
    const Bytes stream = AnnotationStream();
    Bytes streamSeed = {0}; // an even first byte: the stream itself
    streamSeed.insert(streamSeed.end(), stream.begin(), stream.end());
    put("fuzz_annotation", streamSeed);
    for (bool deflated : {false, true})
        for (bool packedMovie : {false, true}) {
            Bytes movieSeed = {1}; // an odd one: a movie holding the stream in its tag
            const Bytes m = AnnotatedMovie(stream, deflated, packedMovie);
            movieSeed.insert(movieSeed.end(), m.begin(), m.end());
            put("fuzz_annotation", movieSeed);
        }
    for (const auto& [dir, b] : InputSeeds())
        put(dir, b);
    for (const Bytes& p : ScriptSeeds())
        put("fuzz_script", p);
    for (const Bytes& p : ScriptGrammarSeeds())
        put("fuzz_script_grammar", p);
    const Bytes withResources =
        testsupport::BuildPe({{{0, u"NAMED"}, {0, u"X"}, 0, Bytes(9, 1)}, {{3, {}}, {1, {}}, 0x409, Bytes(3, 2)}})
            .bytes;
    for (const char* dir : {"fuzz_pe", "fuzz_pe_rewriter"})
        for (const Bytes& exe : {enhanced, enhancedPacked, withResources})
            put(dir, exe);
    for (const Bytes& s : SoundSeeds())
        put("fuzz_sound", s);
    for (const Bytes& m : ExtractSeeds())
        put("fuzz_extract", m);
    put("fuzz_extract", TextAndGridMovie());
    // A zero first byte puts no signature in front: the file is as given.
    for (const Bytes& f : {plain, packed, projector, enhanced, enhancedPacked}) {
        Bytes b = {0};
        b.insert(b.end(), f.begin(), f.end());
        put("fuzz_convert", b);
    }
    for (const Bytes& t : ThumbCacheSeeds())
        put("fuzz_thumbcache", t);
    return 0;
}
