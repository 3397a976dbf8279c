// What a movie's scripts may load: a movie from the network asks its own
// scheme, host and port and nothing else (a table of addresses, a test
// double for the owner's network, then a loopback server through the real
// fetcher and the player widget); the XML parser keeps every top-level node
// and reports faults; loadSound plays an MP3 it fetched.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"
#include "Player/Net/ScriptFetcher.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Player/Media/SoundMixer.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "Tests/Support/HttpListen.h"

namespace {

using namespace swf::action;

using flash::Value;

std::shared_ptr<const flash::Movie> parseMovie(const swf::SwfBuilder& b)
{
    const auto bytes = b.bytes();
    return flash::Movie::parse(bytes);
}

swf::SwfBuilder oneFrame()
{
    swf::SwfBuilder b(7);
    b.showFrame();
    return b;
}

// An engine on a one-frame movie, with a recorder for onLoad/onData calls.
struct Engine {
    std::shared_ptr<const flash::Movie> movie = parseMovie(oneFrame());
    flash::PlayerCore core{movie};
    flash::ScriptEngine* e = core.engine();
    std::vector<std::string> heard;

    Engine() { core.advanceFrame(); }
    Value make(const char* klass, std::vector<Value> args = {})
    {
        return e->construct(e->getMember(Value(e->global), klass), std::move(args));
    }
    // obj.onLoad = function (ok) { heard.push(tag + " " + ok) }
    void listen(const Value& obj, std::string tag)
    {
        e->setMember(obj, "onLoad",
            Value(e->newFunction([this, tag](flash::ScriptEngine& en, const flash::ObjectPtr&, std::vector<Value>& a) {
                heard.push_back(tag + " " + en.toString(a.empty() ? Value() : a[0]));
                return Value();
            })));
    }
    Value call(const Value& o, const char* method, std::vector<Value> args = {})
    {
        return e->callMethod(o, method, std::move(args));
    }
    std::string str(const Value& o, const char* name) { return e->toString(e->getMember(o, name)); }
};

TEST(ScriptFetch, OriginRuleAllowsOnlyTheMoviesOwnSchemeHostAndPort)
{
    struct Case {
        const char* movie;
        const char* asked;
        const char* expected; // "" refused
    };
    const Case cases[] = {
        {"http://example.com/games/m.swf", "vars.txt", "http://example.com/games/vars.txt"},
        {"http://example.com/games/m.swf", "/data/menu.xml?x=1#top", "http://example.com/data/menu.xml?x=1"},
        {"http://example.com/games/m.swf", "../../../a.txt", "http://example.com/a.txt"},
        {"http://example.com/games/m.swf", "HTTP://EXAMPLE.COM:80/a.txt", "http://example.com/a.txt"},
        {"https://example.com:8443/m.swf", "a.txt", "https://example.com:8443/a.txt"},
        {"http://example.com/games/m.swf", "http://other.com/a.txt", ""},
        {"http://example.com/games/m.swf", "//other.com/a.txt", ""},
        {"http://example.com/games/m.swf", "http://example.com:8080/a.txt", ""},
        {"http://example.com/games/m.swf", "http://example.com.evil.org/a.txt", ""},
        {"http://example.com/games/m.swf", "https://example.com/a.txt", ""},
        {"https://example.com/m.swf", "http://example.com/a.txt", ""},
        {"http://example.com/games/m.swf", "file:///etc/passwd", ""},
        {"http://example.com/games/m.swf", "data:text/plain,a=1", ""},
        {"http://example.com/games/m.swf", "javascript:alert(1)", ""},
        {"http://example.com/games/m.swf", "ftp://example.com/a.txt", ""},
        {"http://example.com/games/m.swf", "http://user:secret@example.com/a.txt", ""},
        {"http://example.com/games/m.swf", "", ""},
        {"file:///home/me/m.swf", "a.txt", ""},
        {"", "http://example.com/a.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flash::sameOriginAddress(c.movie, c.asked), c.expected) << c.movie << " asks " << c.asked;
}

// The owner's network as a test double: it records every request and
// answers at once (the engine still hands the answer over a frame later).
struct RecordingNetwork {
    std::vector<flash::FetchRequest> asked;
    std::string answer = "score=12";
    std::vector<std::function<void(flash::FetchResult)>> late; // answers held back
    bool holdBack = false;

    flash::ScriptEngine::Fetcher fetcher()
    {
        return [this](const flash::FetchRequest& r, std::function<void(flash::FetchResult)> done) {
            asked.push_back(r);
            if (holdBack) {
                late.push_back(std::move(done));
                return;
            }
            done({true, answer});
        };
    }
};

TEST(ScriptFetch, NetworkMovieAsksOnlyItsOwnServerAndPostsThere)
{
    Engine s;
    RecordingNetwork net;
    s.e->movieUrl = "http://example.com/games/m.swf";
    s.e->fetcher = net.fetcher();

    // Same origin: asked through the fetcher, answered on the next frame.
    const Value vars = s.make("LoadVars");
    s.listen(vars, "vars");
    EXPECT_TRUE(s.e->toBool(s.call(vars, "load", {Value("vars.txt")})));
    ASSERT_EQ(net.asked.size(), 1u);
    EXPECT_EQ(net.asked[0].url, "http://example.com/games/vars.txt");
    EXPECT_EQ(net.asked[0].method, "GET");
    EXPECT_EQ(net.asked[0].maxBytes, std::size_t(1) << 20);
    EXPECT_TRUE(s.heard.empty());
    EXPECT_EQ(s.e->toNumber(s.call(vars, "getBytesLoaded")), 0);
    EXPECT_TRUE(s.call(vars, "getBytesTotal").isUndefined());
    s.e->runIntervals();
    EXPECT_EQ(s.str(vars, "score"), "12");
    EXPECT_EQ(s.e->toNumber(s.call(vars, "getBytesTotal")), 8);

    // Refused: never asked, and the movie hears a failure.
    std::vector<Value> refused;
    for (const char* url : {"http://other.com/vars.txt", "file:///etc/passwd", "data:,score=1"}) {
        refused.push_back(s.make("LoadVars"));
        s.listen(refused.back(), url);
        EXPECT_FALSE(s.e->toBool(s.call(refused.back(), "load", {Value(url)})));
    }
    EXPECT_EQ(net.asked.size(), 1u);
    s.e->runIntervals();

    // sendAndLoad posts the object's variables (LoadVars) or the document
    // (XML, with its content type) to the movie's own server.
    const Value out = s.make("LoadVars");
    s.e->setMember(out, "name", Value("J & K"));
    const Value reply = s.make("LoadVars");
    s.listen(reply, "reply");
    EXPECT_TRUE(s.e->toBool(s.call(out, "sendAndLoad", {Value("/save"), reply})));
    const Value doc = s.make("XML", {Value("<ask id=\"1\"/>")});
    s.e->setMember(doc, "contentType", Value("text/xml"));
    const Value xmlReply = s.make("XML");
    net.answer = "<ok/>";
    EXPECT_TRUE(s.e->toBool(s.call(doc, "sendAndLoad", {Value("/save.xml"), xmlReply})));
    ASSERT_EQ(net.asked.size(), 3u);
    EXPECT_EQ(net.asked[1].method, "POST");
    EXPECT_EQ(net.asked[1].url, "http://example.com/save");
    EXPECT_EQ(net.asked[1].body, "name=J%20%26%20K");
    EXPECT_EQ(net.asked[1].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(net.asked[2].body, "<ask id=\"1\" />");
    EXPECT_EQ(net.asked[2].contentType, "text/xml");
    s.e->runIntervals();
    EXPECT_EQ(s.e->toString(s.e->getMember(s.e->getMember(xmlReply, "firstChild"), "nodeName")), "ok");

    // loadVariables with GET puts the clip's variables in the query.
    const Value root(s.e->clipObject(s.e->root()));
    s.e->setMember(root, "level", Value(3));
    s.call(root, "loadVariables", {Value("next.php?x=1"), Value("GET")});
    ASSERT_EQ(net.asked.size(), 4u);
    EXPECT_EQ(net.asked[3].url, "http://example.com/games/next.php?x=1&level=3&%24version=LNX%2032%2C0%2C0%2C0");

    // An answer over the cap fails; a late answer to a gone engine is ignored.
    net.answer = std::string((std::size_t(1) << 20) + 1, 'a');
    const Value big = s.make("LoadVars");
    s.listen(big, "big");
    s.call(big, "load", {Value("big.txt")});
    s.e->runIntervals();
    EXPECT_EQ(s.heard, (std::vector<std::string>{"vars true", "http://other.com/vars.txt false",
                           "file:///etc/passwd false", "data:,score=1 false", "reply true", "big false"}));
    net.holdBack = true;
    s.call(s.make("LoadVars"), "load", {Value("slow.txt")});
    ASSERT_EQ(net.late.size(), 1u);
    s.core.unload();
    net.late[0]({true, "a=1"});

    // Without a fetcher a network movie loads nothing.
    Engine bare;
    bare.e->movieUrl = "http://example.com/m.swf";
    EXPECT_FALSE(bare.e->toBool(bare.call(bare.make("LoadVars"), "load", {Value("vars.txt")})));
}

// A file of `dir` holding `bytes`, for a disk movie to load.
void writeFile(const QTemporaryDir& dir, const char* name, std::string_view bytes)
{
    QFile f(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TEST(ScriptFetch, DiskMovieSendsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir, "answer.txt", "done=1");
    Engine s;
    RecordingNetwork net;
    s.e->loadBaseFolder = dir.path().toStdString();
    s.e->fetcher = net.fetcher(); // present, and still never used
    const Value out = s.make("LoadVars");
    s.e->setMember(out, "secret", Value("x"));
    const Value reply = s.make("LoadVars");
    EXPECT_TRUE(s.e->toBool(s.call(out, "sendAndLoad", {Value("answer.txt"), reply})));
    EXPECT_FALSE(s.e->toBool(s.call(out, "sendAndLoad", {Value("http://example.com/answer.txt"), reply})));
    s.e->runIntervals();
    EXPECT_EQ(s.str(reply, "done"), "1");
    EXPECT_TRUE(net.asked.empty());
}

// The sandbox a movie's scripts are told of follows where it came from and,
// from disk, whether its author asked for the network.
TEST(ScriptFetch, SandboxTypeFollowsWhereTheMovieCameFrom)
{
    struct Case {
        std::uint8_t attributes; // the FileAttributes flags; 0xFF: no such tag
        const char* movieUrl;
        const char* sandbox;
    };
    for (const Case c : {Case{0x01, "", "localWithNetwork"}, Case{0x00, "", "localWithFile"},
             Case{0xFF, "", "localWithFile"}, Case{0x01, "http://example.com/m.swf", "remote"}}) {
        swf::SwfBuilder b(8);
        if (c.attributes != 0xFF)
            b.tag(69, {c.attributes, 0, 0, 0});
        b.doAction(swf::Actions()
                       .push("System")
                       .op(GetVariable)
                       .push("security")
                       .op(GetMember)
                       .push("sandboxType")
                       .op(GetMember)
                       .trace())
            .showFrame();
        flash::PlayerOptions options;
        options.movieUrl = c.movieUrl;
        flash::PlayerCore core(flash::Movie::parse(b.bytes()), options);
        std::vector<std::string> lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        EXPECT_EQ(lines, std::vector<std::string>{c.sandbox}) << int(c.attributes) << ' ' << c.movieUrl;
    }
}

// A disk movie's load says whether it was asked: a name of its own folder is,
// even without a file (onLoad then hears false); a place outside is refused.
TEST(ScriptFetch, DiskMovieAsksForAnyNameOfItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir, "vars.txt", "a=1");
    writeFile(dir, "empty.txt", "");
    struct Case {
        const char* url;
        bool asked;
        const char* heard;
    };
    for (const Case& c :
        {Case{"vars.txt", true, "true"}, Case{"missing.txt", true, "false"}, Case{"empty.txt", true, "false"},
            Case{"sub/../missing.txt?x=1", true, "false"}, Case{"../vars.txt", false, "false"},
            Case{"/etc/passwd", false, "false"}, Case{"http://example.com/vars.txt", false, "false"}}) {
        Engine s;
        s.e->loadBaseFolder = dir.path().toStdString();
        const Value vars = s.make("LoadVars");
        s.listen(vars, "load");
        EXPECT_EQ(s.e->toBool(s.call(vars, "load", {Value(c.url)})), c.asked) << c.url;
        s.e->runIntervals();
        EXPECT_EQ(s.heard, (std::vector<std::string>{std::string("load ") + c.heard})) << c.url;
    }
}

// An object waiting for its load hears the answer even when no script
// holds it any more.
TEST(ScriptFetch, LoadingObjectsLiveUntilTheirAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir, "vars.txt", "<a>1</a>");
    for (const char* klass : {"LoadVars", "XML"}) {
        Engine s;
        s.e->loadBaseFolder = dir.path().toStdString();
        {
            const Value loading = s.make(klass);
            s.listen(loading, klass);
            EXPECT_TRUE(s.e->toBool(s.call(loading, "load", {Value("vars.txt")})));
        }
        s.e->runIntervals();
        EXPECT_EQ(s.heard, (std::vector<std::string>{std::string(klass) + " true"}));
    }
}

// Loaded variables are read as UTF-8 from version 6 on, in the system code
// page (Windows-1252) before; with System.useCodepage set, as whichever of
// UTF-8, Shift-JIS and Windows-1252 the text reads as.
TEST(ScriptFetch, LoadedTextIsReadInTheMoviesEncoding)
{
    const std::string utf8 = "v=\xC3\x84 \xE7\x89\x87"; // "Ä 片"
    const std::string latin1 = "v=\xC4\xD6 \xDF";       // "ÄÖ ß"
    const std::string shiftJis = "v=\x95\xD0\x89\xBC";  // "片仮"
    struct Case {
        int version;
        bool codepage;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {6, false, utf8, "\xC3\x84 \xE7\x89\x87"},
        {5, false, utf8, "\xC3\x83\xE2\x80\x9E \xC3\xA7\xE2\x80\xB0\xE2\x80\xA1"}, // "Ã„ ç‰‡"
        {5, false, latin1, "\xC3\x84\xC3\x96 \xC3\x9F"},
        {6, true, utf8, "\xC3\x84 \xE7\x89\x87"},
        {6, true, latin1, "\xC3\x84\xC3\x96 \xC3\x9F"},
        {6, true, shiftJis, "\xE7\x89\x87\xE4\xBB\xAE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.codepage ? " with code page" : ""));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writeFile(dir, "t.txt", c.text);
        swf::SwfBuilder b(static_cast<std::uint8_t>(c.version));
        swf::Actions a;
        if (c.codepage)
            a.push("System").op(GetVariable).push("useCodepage").pushBool(true).op(SetMember);
        a.push("t.txt").push("_level0").record(GetURL2, std::vector<std::uint8_t>{0x80}); // loadVariablesNum
        b.doAction(a).showFrame();
        b.showFrame();
        flash::PlayerOptions options;
        options.loadBaseFolder = dir.path().toStdString();
        flash::PlayerCore core(parseMovie(b), options);
        core.advanceFrame();
        core.advanceFrame();
        EXPECT_EQ(core.engine()->toString(core.engine()->get(core.engine()->clipObject(&core.stage()->root()), "v")),
            c.expected);
    }
}

// The default onData hands the text to the object's own decode, which a
// script may replace; a failed load decodes nothing.
TEST(ScriptFetch, LoadVarsDecodesThroughItsDecode)
{
    for (const char* text : {"a=1&b=2", static_cast<const char*>(nullptr)}) {
        Engine s;
        const Value vars = s.make("LoadVars");
        std::vector<std::string> decoded;
        s.e->setMember(vars, "decode",
            Value(s.e->newFunction([&decoded](flash::ScriptEngine& e, const flash::ObjectPtr&, std::vector<Value>& a) {
                decoded.push_back(e.toString(a.empty() ? Value() : a[0]));
                return Value();
            })));
        s.listen(vars, "load");
        s.call(vars, "onData", {text ? Value(text) : Value()});
        EXPECT_EQ(decoded, text ? std::vector<std::string>{text} : std::vector<std::string>{});
        EXPECT_TRUE(s.e->getMember(vars, "a").isUndefined());
        EXPECT_EQ(s.heard, (std::vector<std::string>{text ? "load true" : "load false"}));
    }
}

// Variables go out in for..in order (the last set first), every character
// but letters and digits escaped, UTF-8 bytes one by one.
TEST(ScriptFetch, LoadVarsWritesItsVariablesAsTheFormEncoding)
{
    struct Case {
        std::vector<std::pair<const char*, Value>> set;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{"a", Value("x y")}}, "a=x%20y"},
        {{{"a_b", Value("-._~*")}}, "a%5Fb=%2D%2E%5F%7E%2A"},
        {{{"first", Value(1)}, {"second", Value(2)}}, "second=2&first=1"},
        {{{"u", Value("\xC3\xA4")}}, "u=%C3%A4"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        Engine s;
        const Value vars = s.make("LoadVars");
        for (const auto& [name, v] : c.set)
            s.e->setMember(vars, name, v);
        EXPECT_EQ(s.e->toString(s.call(vars, "toString")), c.expected);
    }
}

TEST(ScriptFetch, XmlKeepsEveryTopLevelNodeAndReportsFaults)
{
    Engine s;
    struct Case {
        const char* text;
        double status;
        const char* markup; // toString() after the parse
        int topLevel;
    };
    const Case cases[] = {
        {"<a/><b>t</b>", 0, "<a /><b>t</b>", 2},
        {"lead<a x=\"1\">&lt;&amp;&#65;&bogus;</a>tail", 0, "lead<a x=\"1\">&lt;&amp;A&amp;bogus;</a>tail", 3},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><!-- note --><a/>", 0,
            "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a />", 1},
        {"<a><![CDATA[<raw>]]></a>", 0, "<a>&lt;raw&gt;</a>", 1},
        {"<a><b>unclosed</a>", -9, "<a><b>unclosed</b></a>", 1},
        {"<a>", -9, "<a />", 1},
        {"</a>", -10, "", 0},
        {"<a><![CDATA[open</a>", -2, "<a />", 1},
        {"<?xml version", -3, "", 0},
        {"<!DOCTYPE a", -4, "", 0},
        {"<a/><!-- open", -5, "<a />", 1},
        {"<a b></a>", -6, "", 0},
        {"<a b=\"open></a>", -8, "", 0},
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        const Value doc = s.make("XML", {Value(c.text)});
        EXPECT_DOUBLE_EQ(s.e->toNumber(s.e->getMember(doc, "status")), c.status) << c.text;
        EXPECT_EQ(s.e->toString(s.call(doc, "toString")), c.markup) << c.text;
        EXPECT_EQ(s.e->toNumber(s.e->getMember(s.e->getMember(doc, "childNodes"), "length")), c.topLevel) << c.text;
    }
    const Value decl = s.make("XML", {Value("<?xml version=\"1.0\"?><!DOCTYPE a><a/>")});
    EXPECT_EQ(s.str(decl, "xmlDecl"), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(s.str(decl, "docTypeDecl"), "<!DOCTYPE a>");
    EXPECT_TRUE(s.e->getMember(s.make("XML", {Value("<a/>")}), "xmlDecl").isUndefined());

    // ignoreWhite drops text that is only white space, nothing else.
    const Value white = s.make("XML");
    s.e->setMember(white, "ignoreWhite", Value(true));
    s.call(white, "parseXML", {Value("<a>\n  <b> t </b>\r\n</a>\n<c/>")});
    EXPECT_EQ(s.e->toString(s.call(white, "toString")), "<a><b> t </b></a><c />");
}

TEST(ScriptFetch, XmlNodesMoveCloneAndNeverContainThemselves)
{
    Engine s;
    const Value doc = s.make("XML", {Value("<a><b/><c/></a>")});
    const Value a = s.e->getMember(doc, "firstChild");
    const Value b = s.e->getMember(a, "firstChild");
    const Value c = s.e->getMember(a, "lastChild");
    auto markup = [&] { return s.e->toString(s.call(doc, "toString")); };

    s.call(a, "insertBefore", {c, b}); // already a child of a: it stays where it is
    EXPECT_EQ(markup(), "<a><b /><c /></a>");
    EXPECT_EQ(s.str(s.e->getMember(c, "previousSibling"), "nodeName"), "b");
    s.call(b, "appendChild", {s.call(doc, "createTextNode", {Value("x & y")})});
    s.call(doc, "appendChild", {b}); // moves: a node has one parent
    EXPECT_EQ(markup(), "<a><c /></a><b>x &amp; y</b>");
    s.call(b, "appendChild", {a});
    s.call(a, "appendChild", {b}); // b holds a: refused
    s.call(b, "appendChild", {b});
    EXPECT_EQ(markup(), "<b>x &amp; y<a><c /></a></b>");

    const Value shallow = s.call(b, "cloneNode", {Value(false)});
    const Value deep = s.call(b, "cloneNode", {Value(true)});
    s.call(c, "removeNode");
    EXPECT_EQ(s.e->toString(s.call(shallow, "toString")), "<b />");
    EXPECT_EQ(s.e->toString(s.call(deep, "toString")), "<b>x &amp; y<a><c /></a></b>");
    EXPECT_TRUE(s.e->getMember(deep, "parentNode").isNull());
    EXPECT_FALSE(s.e->toBool(s.call(a, "hasChildNodes")));
    EXPECT_EQ(markup(), "<b>x &amp; y<a /></b>");
}

TEST(ScriptFetch, LoadSoundPlaysAFetchedMp3)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::uint8_t> frames = swf::silentMp3(40);
    for (const auto& [name, bytes] : {std::pair{"tune.mp3", std::string(frames.begin(), frames.end())},
             std::pair{"text.mp3", std::string("not a sound at all")}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    Engine s;
    s.e->loadBaseFolder = dir.path().toStdString();
    flash::SoundMixer mixer;
    mixer.setMuted(true);
    std::vector<const flash::Sound*> started;
    s.e->onSound = [&](const flash::Sound* sound, const flash::SoundInfo& info) {
        if (!info.syncStop)
            started.push_back(sound);
        if (sound)
            mixer.startSound(sound, info);
        else
            mixer.stopAll(); // a whole movie's stop()
    };

    const Value tune = s.make("Sound");
    s.listen(tune, "tune");
    EXPECT_TRUE(s.e->getMember(tune, "duration").isUndefined());
    EXPECT_TRUE(s.call(tune, "getBytesTotal").isUndefined());
    s.call(tune, "loadSound", {Value("tune.mp3"), Value(true)});
    EXPECT_EQ(s.e->toNumber(s.call(tune, "getBytesLoaded")), 0);
    EXPECT_TRUE(s.call(tune, "getBytesTotal").isUndefined());
    s.e->runIntervals();
    EXPECT_EQ(s.heard, (std::vector<std::string>{"tune true"}));
    EXPECT_EQ(s.e->toNumber(s.e->getMember(tune, "duration")), 1045); // 40 * 1152 samples at 44.1 kHz
    EXPECT_EQ(s.e->toNumber(s.call(tune, "getBytesTotal")), 40 * 417);
    EXPECT_EQ(s.e->toNumber(s.call(tune, "getBytesLoaded")), 40 * 417);
    ASSERT_EQ(started.size(), 1u); // streaming: it plays as it arrives
    EXPECT_EQ(mixer.activeVoices(), 1);
    EXPECT_EQ(s.e->toNumber(s.e->getMember(tune, "position")), 0);
    for (int i = 0; i < 30; ++i)
        s.core.advanceFrame();
    EXPECT_EQ(s.e->toNumber(s.e->getMember(tune, "position")), 1045); // played to its end
    s.call(tune, "stop");
    EXPECT_EQ(mixer.activeVoices(), 0);

    // Not an MP3, missing, or outside the folder: onLoad(false), nothing plays.
    for (const char* url : {"text.mp3", "missing.mp3", "../tune.mp3"}) {
        const Value bad = s.make("Sound");
        s.listen(bad, url);
        s.call(bad, "loadSound", {Value(url), Value(true)});
        s.e->runIntervals();
        EXPECT_TRUE(s.e->getMember(bad, "duration").isUndefined()) << url;
    }
    EXPECT_EQ(
        s.heard, (std::vector<std::string>{"tune true", "text.mp3 false", "missing.mp3 false", "../tune.mp3 false"}));
    EXPECT_EQ(started.size(), 1u);
}

// A loopback HTTP server that serves what `setup` gives it and records what it was asked.
class Server {
public:
    explicit Server(const std::function<void(Server&)>& setup = {})
    {
        m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard guard(m_lock);
            m_seen.push_back(request.method + " " + request.path + (request.body.empty() ? "" : " " + request.body));
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (setup)
            setup(*this);
        m_thread = testsupport::listenInBackground(m_server);
    }
    ~Server()
    {
        m_server.stop();
        m_thread.join();
    }
    void serve(const std::string& path, std::string body, const char* type = "text/plain")
    {
        m_server.Get(path, [body, type](const httplib::Request&, httplib::Response& r) { r.set_content(body, type); });
        m_server.Post(path, [body, type](const httplib::Request&, httplib::Response& r) { r.set_content(body, type); });
    }
    void redirect(const std::string& path, const std::string& to)
    {
        m_server.Get(path, [to](const httplib::Request&, httplib::Response& r) { r.set_redirect(to); });
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::vector<std::string> seen()
    {
        const std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_seen;
    int m_port = 0;
};

TEST(ScriptFetch, RealFetcherStaysOnTheMoviesServer)
{
    Server other([](Server& s) { s.serve("/vars.txt", "score=99"); });
    Server home([&](Server& s) {
        s.serve("/vars.txt", "score=12");
        s.serve("/menu.xml", "<?xml version=\"1.0\"?><menu/><extra/>", "text/xml");
        s.serve("/big.txt", std::string(std::size_t(1) << 21, 'a'));
        s.redirect("/moved", "/vars.txt");
        s.redirect("/away", other.url("/vars.txt"));
    });

    Engine s;
    flash::ScriptFetcher fetcher;
    s.e->movieUrl = home.url("/movies/game.swf");
    s.e->fetcher = fetcher.fetcher();
    const Value xml = s.make("XML");
    s.listen(xml, "xml");
    s.call(xml, "load", {Value("/menu.xml")});
    std::vector<Value> loads;
    for (const char* url : {"/vars.txt", "/moved", "/away", "/big.txt"}) {
        loads.push_back(s.make("LoadVars"));
        s.listen(loads.back(), url);
        EXPECT_TRUE(s.e->toBool(s.call(loads.back(), "load", {Value(url)}))) << url;
    }
    const Value elsewhere = s.make("LoadVars");
    s.listen(elsewhere, "other port");
    EXPECT_FALSE(s.e->toBool(s.call(elsewhere, "load", {Value(other.url("/vars.txt"))})));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            s.e->runIntervals();
            return s.heard.size() == 6;
        },
        10000))
        << s.heard.size();
    std::sort(s.heard.begin(), s.heard.end());
    EXPECT_EQ(s.heard, (std::vector<std::string>{"/away false", "/big.txt false", "/moved true", "/vars.txt true",
                           "other port false", "xml true"}));
    EXPECT_EQ(s.str(loads[0], "score"), "12");
    EXPECT_EQ(s.str(loads[1], "score"), "12");
    EXPECT_EQ(s.e->toString(s.call(xml, "toString")), "<?xml version=\"1.0\"?><menu /><extra />");
    EXPECT_TRUE(other.seen().empty());
}

// A movie that loads variables from `url` into _level0 on its first frame
// and reports `score` through fscommand on its second, round and round.
QByteArray reportingMovie(const std::string& url)
{
    swf::SwfBuilder b(7);
    const std::uint8_t loadVariables[] = {0x80};
    const std::uint8_t plain[] = {0x00};
    b.doAction(swf::Actions().push(url).push("_level0").record(GetURL2, loadVariables));
    b.showFrame();
    b.doAction(
        swf::Actions().push("FSCommand:").push("score").op(GetVariable).op(StringAdd).push("").record(GetURL2, plain));
    b.showFrame();
    const auto bytes = b.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST(ScriptFetch, PlayerHandsANetworkMovieItsOwnServer)
{
    Server other([](Server& s) { s.serve("/vars.txt", "score=99"); });
    Server home([&](Server& s) {
        s.serve("/vars.txt", "score=12");
        s.serve("/home.swf", reportingMovie("vars.txt").toStdString(), "application/x-shockwave-flash");
        s.serve("/other.swf", reportingMovie(other.url("/vars.txt")).toStdString(), "application/x-shockwave-flash");
    });

    TShockwaveFlash player;
    player.setSoundMuted(true);
    QStringList scores;
    QObject::connect(
        &player, &TShockwaveFlash::fsCommand, [&](const QString& command, const QString&) { scores << command; });
    player.setMovie(QString::fromStdString(home.url("/home.swf")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scores.contains(QStringLiteral("12")); }, 10000))
        << scores.join(',').toStdString();

    scores.clear();
    player.setMovie(QString::fromStdString(home.url("/other.swf")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scores.size() > 10; }, 10000));
    EXPECT_FALSE(scores.contains(QStringLiteral("99")));
    EXPECT_TRUE(other.seen().empty());
}

} // namespace
