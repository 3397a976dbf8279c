// NetConnection.connect(null) and NetStream.play of an FLV from the movie's
// folder: the status a stream tells as it starts and, once the file's time
// has gone by, as it stops.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

// An FLV header and one empty tag at each timestamp.
QByteArray flvWithTags(std::initializer_list<std::uint32_t> times)
{
    QByteArray out("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    for (const std::uint32_t t : times) {
        const char tag[11] = {9, 0, 0, 0, static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t),
            static_cast<char>(t >> 24), 0, 0, 0};
        out.append(tag, 11);
        out.append("\x00\x00\x00\x0b", 4);
    }
    return out;
}

TEST(ScriptNetStream, PlayTellsStartThenStopWhenItsTimeHasGoneBy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.path() + "/clip.flv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flvWithTags({0, 250, 500}));
        QFile junk(dir.path() + "/junk.flv");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a video");
    }
    swf::SwfBuilder b(7);
    b.frameRate(20);
    b.showFrame();
    V8Movie m(b);
    m.e().loadBaseFolder = QDir(dir.path()).absolutePath().toStdString();
    auto make = [&](const char* name, std::vector<Value> args) {
        return m.e().construct(m.e().getMember(Value(m.e().global), name), std::move(args));
    };

    const Value nc = make("NetConnection", {});
    EXPECT_EQ(m.str(nc, "isConnected"), "false");
    EXPECT_EQ(m.e().toString(m.call(nc, "connect", {Value::null()})), "true");
    EXPECT_EQ(m.str(nc, "isConnected"), "true");

    struct Case {
        const char* file;
        std::vector<std::string> codes;
        int frames; // about when the last arrives
    };
    const std::vector<Case> cases = {
        {"clip.flv",
            {"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush", "NetStream.Play.Stop",
                "NetStream.Buffer.Empty"},
            11},
        {"missing.flv", {"NetStream.Play.StreamNotFound"}, 1},
        {"junk.flv", {"NetStream.Play.StreamNotFound"}, 1},
    };
    for (const Case& c : cases) {
        const Value ns = make("NetStream", {nc});
        std::vector<std::string> codes;
        m.set(ns, "onStatus", Value(m.e().newFunction([&codes](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
            codes.push_back(e.toString(e.getMember(a.empty() ? Value() : a[0], "code")));
            return Value();
        })));
        m.call(ns, "play", {Value(c.file)});
        int frames = 0;
        for (; frames < 60 && codes.size() < c.codes.size(); ++frames)
            m.core->advanceFrame();
        EXPECT_EQ(codes, c.codes) << c.file;
        EXPECT_NEAR(frames, c.frames, 1) << c.file;
    }
}

// close() before the end: the stream never says it stopped.
TEST(ScriptNetStream, ClosedStreamTellsNoStop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.path() + "/clip.flv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flvWithTags({0, 300}));
    }
    swf::SwfBuilder b(7);
    b.frameRate(20);
    b.showFrame();
    V8Movie m(b);
    m.e().loadBaseFolder = QDir(dir.path()).absolutePath().toStdString();
    const Value ns = m.e().construct(m.e().getMember(Value(m.e().global), "NetStream"), {});
    std::vector<std::string> codes;
    m.set(ns, "onStatus", Value(m.e().newFunction([&codes](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
        codes.push_back(e.toString(e.getMember(a.empty() ? Value() : a[0], "code")));
        return Value();
    })));
    m.call(ns, "play", {Value("clip.flv")});
    for (int i = 0; i < 3 && codes.empty(); ++i)
        m.core->advanceFrame();
    ASSERT_EQ(codes.size(), 2u);
    m.call(ns, "close");
    for (int i = 0; i < 20; ++i)
        m.core->advanceFrame();
    EXPECT_EQ(codes.size(), 2u);
}

} // namespace
