// NetConnection.connect(null) and NetStream.play of an FLV from the movie's
// folder: the status a stream tells as it starts and, once the file's time
// has gone by, as it stops.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include "Player/Model/FlvFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

// An FLV header and one empty tag at each timestamp.
QByteArray flvWithTags(std::initializer_list<std::uint32_t> times)
{
    // The length is given because the literal holds zero bytes and would otherwise end at the
    // first. The 13 bytes are the 9 of the header and the 4 of the size field before the first
    // tag.
    QByteArray out("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    for (const std::uint32_t t : times) {
        // A timestamp is stored as its low 24 bits, high byte first, and then its top 8 bits. 500
        // is 0x1F4, so the four bytes are 0, 1, 0xF4, 0.
        const char tag[11] = {9, 0, 0, 0, static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t),
            static_cast<char>(t >> 24), 0, 0, 0};
        out.append(tag, 11);
        // The size of the tag just written: 11 bytes of head and no body.
        out.append("\x00\x00\x00\x0b", 4);
    }
    return out;
}

TEST(ScriptNetStream, PlayTellsStartThenStopWhenItsTimeHasGoneBy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner scope closes both files before the movie starts, so their buffered bytes are
        // on disk when the stream opens them.
        QFile f(dir.path() + "/clip.flv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flvWithTags({0, 250, 500}));
        QFile junk(dir.path() + "/junk.flv");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a video");
    }
    swf::SwfBuilder b(7);
    // At 20 frames a second a frame lasts 50 ms, so the 500 ms of clip.flv take 10 frames; the
    // table's 11 with a tolerance of 1 allows for the start.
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
        // A new stream for each file, so that no status of an earlier one is counted here.
        const Value ns = make("NetStream", {nc});
        std::vector<std::string> codes;
        m.set(ns, "onStatus",
            Value(m.e().newFunction([&codes](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
                // A call without an event still adds an entry, so a stray one shows up as a
                // mismatch.
                codes.push_back(e.toString(e.getMember(a.empty() ? Value() : a[0], "code")));
                return Value();
            })));
        m.call(ns, "play", {Value(c.file)});
        int frames = 0;
        // Stops once as many codes have come as expected, or after 60 frames, so a status that
        // never arrives fails the comparison and doesn't hang the test.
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
    // Made without a connection, unlike the streams above; it must still play the file.
    const Value ns = m.e().construct(m.e().getMember(Value(m.e().global), "NetStream"), {});
    std::vector<std::string> codes;
    m.set(ns, "onStatus",
        Value(m.e().newFunction([&codes](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
            codes.push_back(e.toString(e.getMember(a.empty() ? Value() : a[0], "code")));
            return Value();
        })));
    m.call(ns, "play", {Value("clip.flv")});
    // The loop ends at the first status heard, so the two codes required next must both arrive
    // within one frame.
    for (int i = 0; i < 3 && codes.empty(); ++i)
        m.core->advanceFrame();
    ASSERT_EQ(codes.size(), 2u);
    m.call(ns, "close");
    // 20 frames are 1000 ms, well past the last tag at 300 ms, so a stop that was still pending
    // would have been heard.
    for (int i = 0; i < 20; ++i)
        m.core->advanceFrame();
    EXPECT_EQ(codes.size(), 2u);
}

// Tags as a file has them: kind, timestamp, body.
struct FlvTag {
    // 9 marks a video tag, 8 an audio tag.
    char kind;
    std::uint32_t time;
    // For video the first byte holds the frame type in its high half and the codec in its low
    // half.
    std::string body;
};

std::string flvOf(const std::vector<FlvTag>& tags, std::uint32_t headerSize = 9)
{
    std::string out("FLV\x01\x01", 5);
    // Only the header's size field changes with headerSize; the tags always follow at byte 13. Any
    // value but 9 therefore makes a header that disagrees with the file.
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>(headerSize >> shift);
    out.append(4, '\0');
    for (const FlvTag& t : tags) {
        const auto size = static_cast<std::uint32_t>(t.body.size());
        const char head[11] = {t.kind, static_cast<char>(size >> 16), static_cast<char>(size >> 8),
            static_cast<char>(size), static_cast<char>(t.time >> 16), static_cast<char>(t.time >> 8),
            static_cast<char>(t.time), static_cast<char>(t.time >> 24), 0, 0, 0};
        out.append(head, 11);
        out += t.body;
        // The size field after each tag is left at zero, so the frames expected below must be
        // found without it.
        out.append(4, '\0');
    }
    return out;
}

// A file's video frames and their times come from its video tags of the
// stream's one codec, read within the bytes there whatever the sizes say.
TEST(FlvFile, ReadsTheVideoFramesWithinItsBytes)
{
    const std::string h263("\x12\x00\x00\x84", 4); // key frame, H.263, then the picture's first bytes
    // The same codec as h263, but frame type 2, a frame that builds on earlier ones.
    const std::string inter("\x22\x00\x00\x84", 4);
    const std::string vp6("\x14\x00\x80\x01", 4); // VP6: a crop byte before the packet
    std::string truncated = flvOf({{9, 0, h263}, {9, 40, h263}});
    // Cuts the 4 body bytes and the 4 size bytes, leaving a whole tag head. Its time of 40 still
    // counts towards the length, though it gives no frame.
    truncated.resize(truncated.size() - 8); // the second tag's body runs past the end
    std::string hugeSize = flvOf({{9, 0, h263}});
    // The first tag starts at 13, and the three bytes after its kind are its body size, which
    // becomes 0xFFFFFF.
    hugeSize[13 + 1] = hugeSize[13 + 2] = hugeSize[13 + 3] = '\xff';
    struct Case {
        const char* what;
        std::string file;
        // -1 when the bytes are no FLV; otherwise the latest tag time, counting tags that give no
        // frame.
        double lengthMs;
        std::vector<std::uint32_t> times; // empty: no video
        std::string firstFrame = {};
    };
    // A command frame (type 5) and a frame of a second codec give no picture but still lengthen
    // the file. A time that runs back is raised to the one before, so 50, 30 becomes 50, 50 and
    // the list stays in order.
    const std::vector<Case> cases = {
        {"nothing", "", -1, {}},
        {"no FLV", std::string("FLX\x01\x01\0\0\0\x09\0\0\0\0", 13), -1, {}},
        {"header only", flvOf({}), 0, {}},
        {"header past the end", flvOf({{9, 0, h263}}, 0xffffffffu), 0, {}},
        {"frames by time", flvOf({{9, 0, h263}, {8, 20, "\x2e\xff"}, {9, 40, inter}}), 40, {0, 40}, h263.substr(1)},
        {"truncated", truncated, 40, {0}},
        {"size past the end", hugeSize, 0, {}},
        {"codec byte alone", flvOf({{9, 0, std::string("\x12", 1)}}), 0, {}},
        {"unknown codec", flvOf({{9, 0, std::string("\x11\0\0", 3)}}), 0, {}},
        {"command frame", flvOf({{9, 0, std::string("\x52\0\0", 3)}, {9, 10, h263}}), 10, {10}},
        {"another codec", flvOf({{9, 0, h263}, {9, 40, vp6}}), 40, {0}},
        {"crop byte", flvOf({{9, 0, vp6}}), 0, {0}, vp6.substr(2)},
        {"times running back", flvOf({{9, 50, h263}, {9, 30, inter}}), 50, {50, 50}},
    };
    for (const Case& c : cases) {
        const flash::FlvFile file = flash::readFlv(c.file);
        EXPECT_EQ(file.lengthMs, c.lengthMs) << c.what;
        if (c.times.empty()) {
            EXPECT_EQ(file.video, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(file.video, nullptr) << c.what;
        EXPECT_EQ(file.video->timesMs, c.times) << c.what;
        // Must hold before the first frame is read below: times is not empty here, so equal sizes
        // mean there is a frame to take.
        ASSERT_EQ(file.video->frames.size(), c.times.size()) << c.what;
        if (!c.firstFrame.empty()) {
            // The stored bytes lack the codec byte, and for VP6 the crop byte too, hence substr(1)
            // and substr(2) in the table.
            const flash::Bytes first = file.video->frames.begin()->second;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), first.size()), c.firstFrame) << c.what;
        }
    }
}

// The frame shown is the last one due; none before the first.
TEST(FlvFile, FrameDueIsTheLastAtOrBeforeTheTime)
{
    flash::FlvVideo v;
    // Two frames share the time 100, at indices 1 and 2; the later one must win, so 100 gives 2.
    // Before 25, and for a time that is not a number, the result is -1; far past the end it stays
    // at 3.
    v.timesMs = {25, 100, 100, 300};
    const std::pair<double, int> cases[] = {
        {-1, -1}, {0, -1}, {24.9, -1}, {25, 0}, {99, 0}, {100, 2}, {299, 2}, {300, 3}, {1e9, 3}, {std::nan(""), -1}};
    for (const auto& [elapsed, frame] : cases)
        EXPECT_EQ(v.frameAt(elapsed), frame) << elapsed;
}

} // namespace
