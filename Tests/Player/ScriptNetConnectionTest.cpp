// NetConnection: local connections' status calls, and remoting calls sent
// as one AMF0 packet per frame whose answers reach the responders.

#include "Tests/Player/ScriptGraphicsSupport.h"
#include "Player/Script/Classes/ScriptNet.h"

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

// Checks script network connections at three depths: how single values are written as AMF0, which
// status calls a connection makes, and which whole packets reach the engine's fetcher. Expected
// bytes are written out by hand with bytes() and compared as strings. The packet test puts a
// recording lambda in place of the fetcher, and its steps must keep their order: calls wait until
// runHostEvents() sends them, and responders hear nothing until runIntervals() runs.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    // Appending one char at a time keeps zero bytes, which would end a C string, and lets the
    // tables write 0xFF as a plain int.
    for (int c : b)
        s += static_cast<char>(c);
    return s;
}

TEST(ScriptNetConnection, ValuesInAmf0)
{
    V8Movie m(boxesV8());
    flash::ScriptEngine& e = m.e();
    // Only indices 0 and 2 are set, so the length is 3 and the gap at 1 must be written as
    // undefined (6) for the later elements to keep their places.
    const Value sparse = m.array({Value("a")});
    e.put(sparse.o, "2", Value(true));
    const Value named = m.array({Value(1.5)});
    // One member that is not an index changes the whole form: marker 8, a count of 1, then "0" and
    // "x" as name and value pairs closed by 0, 0, 9.
    e.put(named.o, "x", Value::null());
    const Value plain = m.object({{"b", Value("c")}, {"a", Value()}});
    e.put(plain.o, "f",
        Value(e.newFunction([](flash::ScriptEngine&, const ObjectPtr&, std::vector<Value>&) { return Value(); })));
    // An object that holds itself would be written without end if it were not referred back to.
    // The expected 7, 0, 0 points at object number 0, the outer one.
    const Value self(m.e().newObject(m.e().objectProto));
    e.put(self.o, "me", self);
    struct Case {
        const char* name;
        Value value;
        std::string amf;
    };
    const std::vector<Case> cases = {
        {"number", Value(1.0), bytes({0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"boolean", Value(false), bytes({1, 0})},
        {"string", Value("hi"), bytes({2, 0, 2, 'h', 'i'})},
        {"nullAndUndefined", m.array({Value::null(), Value()}), bytes({0x0A, 0, 0, 0, 2, 5, 6})},
        {"holesAreUndefined", sparse, bytes({0x0A, 0, 0, 0, 3, 2, 0, 1, 'a', 6, 1, 1})},
        {"namedMembersMakeAMixedArray", named,
            bytes({8, 0, 0, 0, 1, 0, 1, '0', 0, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 5, 0, 0, 9})},
        {"objectMembersInTheirOrderFunctionsLeftOut", plain,
            bytes({3, 0, 1, 'b', 2, 0, 1, 'c', 0, 1, 'a', 6, 0, 0, 9})},
        {"aSecondSightIsAReference", self, bytes({3, 0, 2, 'm', 'e', 7, 0, 0, 0, 0, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flash::encodeAmf0(e, c.value), c.amf);
        // What goes out comes back as the same structure.
        const Value back = flash::decodeAmf0(e, c.amf);
        // Comparing bytes again, not values, lets one check serve arrays, objects and the cycle
        // alike. It can't tell a hole from a stored undefined, since both are written as 6.
        EXPECT_EQ(flash::encodeAmf0(e, back), c.amf);
    }
    EXPECT_TRUE(flash::decodeAmf0(e, bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF})).isUndefined()) << "a count past the bytes";
    // The string claims 9 bytes but only one follows; the decoder must give undefined and not a
    // shortened string.
    EXPECT_TRUE(flash::decodeAmf0(e, bytes({2, 0, 9, 'a'})).isUndefined());
}

TEST(ScriptNetConnection, RegisteredClassesGoByTheirNameWhoseCaseCountsFromVersion7)
{
    for (const bool v8 : {false, true}) {
        SCOPED_TRACE(v8 ? "version 8" : "version 6");
        swf::SwfBuilder b(v8 ? 8 : 6);
        b.showFrame();
        V8Movie m(b);
        flash::ScriptEngine& e = m.e();
        const Value objectCtor = e.getMember(Value(e.global), "Object");
        auto makeClass = [&] {
            return Value(
                e.newFunction([](flash::ScriptEngine&, const ObjectPtr& t, std::vector<Value>&) { return Value(t); },
                    e.newObject(e.objectProto)));
        };
        const Value first = makeClass(), second = makeClass();
        m.call(objectCtor, "registerClass", {Value("alias"), first});
        // In version 6 "ALIAS" matches the "alias" already registered, so the second class takes
        // the name over. In version 8 the second name is a different word and both classes keep
        // theirs.
        m.call(objectCtor, "registerClass", {Value(v8 ? "other" : "ALIAS"), second});
        // Both registrations come before either encoding. In version 6 the first class has lost
        // its name by now, so its instance goes out as a plain empty object (3, 0, 0, 9), while
        // the second is typed (0x10) with the name spelled as it was last given.
        const std::string one = flash::encodeAmf0(e, e.construct(first, {}));
        const std::string two = flash::encodeAmf0(e, e.construct(second, {}));
        EXPECT_EQ(one, v8 ? bytes({0x10, 0, 5, 'a', 'l', 'i', 'a', 's', 0, 0, 9}) : bytes({3, 0, 0, 9}));
        EXPECT_EQ(two, v8 ? bytes({0x10, 0, 5, 'o', 't', 'h', 'e', 'r', 0, 0, 9})
                          : bytes({0x10, 0, 5, 'A', 'L', 'I', 'A', 'S', 0, 0, 9}));
    }
}

TEST(ScriptNetConnection, LocalConnectionsTellTheirStatusAtOnce)
{
    V8Movie m(boxesV8());
    std::vector<std::string> heard;
    const Value nc = m.e().construct(m.e().getMember(Value(m.e().global), "NetConnection"), {});
    m.set(nc, "onStatus",
        Value(m.e().newFunction([&heard](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
            // A call without arguments gets a text of its own, so the table can tell it from an
            // event with a code.
            heard.push_back(a.empty() ? "no event" : e.toString(e.getMember(a[0], "code")));
            return Value();
        })));
    struct Step {
        const char* call;
        Value arg;
        std::vector<std::string> heard;
    };
    // All steps act on one connection, so each row depends on the state the row before left.
    // Connecting again while connected tells Closed first; an http address tells no Success;
    // closing an http connection tells Closed and then calls once more without an event.
    const std::vector<Step> steps = {
        {"close", Value(), {}},
        {"connect", Value::null(), {"NetConnection.Connect.Success"}},
        {"connect", Value::null(), {"NetConnection.Connect.Closed", "NetConnection.Connect.Success"}},
        {"close", Value(), {"NetConnection.Connect.Closed"}},
        {"connect", Value("http://example.org/gateway"), {}},
        {"connect", Value("http://example.org/other"), {"NetConnection.Connect.Closed"}},
        {"close", Value(), {"NetConnection.Connect.Closed", "no event"}},
    };
    for (const Step& s : steps) {
        // Emptied for each step, and no frame is advanced in between, so a status must arrive
        // during the call itself to be counted.
        heard.clear();
        m.call(nc, s.call, {s.arg});
        EXPECT_EQ(heard, s.heard) << s.call;
    }
}

TEST(ScriptNetConnection, AFramesCallsGoAsOnePacketAndTheAnswersReachTheResponders)
{
    V8Movie m(boxesV8());
    flash::ScriptEngine& e = m.e();
    e.movieUrl = "http://example.org/movie.swf";
    std::vector<flash::FetchRequest> sent;
    // The gateway answers call 2 only, with the number 7.
    const std::string answer = bytes({0, 0, 0, 0, 0, 1, 0, 11, '/', '2', '/', 'o', 'n', 'R', 'e', 's', 'u', 'l', 't', 0,
        4, 'n', 'u', 'l', 'l', 0, 0, 0, 9, 0, 0x40, 0x1C, 0, 0, 0, 0, 0, 0});
    // This fetcher calls done before it returns, so any delay before a responder hears its answer
    // comes from the engine and not from here.
    e.fetcher = [&sent, answer](const flash::FetchRequest& r, std::function<void(flash::FetchResult)> done) {
        sent.push_back(r);
        done({true, answer});
    };
    std::vector<std::string> heard;
    auto responder = [&](const char* name) {
        const Value o(e.newObject(e.objectProto));
        m.set(o, "onResult",
            Value(e.newFunction([&heard, name](flash::ScriptEngine& en, const ObjectPtr&, std::vector<Value>& a) {
                heard.push_back(std::string(name) + " " + en.toString(a.at(0)));
                return Value();
            })));
        return o;
    };
    const Value nc = e.construct(e.getMember(Value(e.global), "NetConnection"), {});
    m.call(nc, "connect", {Value("http://example.org/gateway")});
    // The order of the calls sets their numbers: this one is answered under "/1", the next under
    // "/2".
    m.call(nc, "call", {Value("a.b"), responder("first"), Value(1.0)});
    m.call(nc, "call", {Value("c"), responder("second")});
    EXPECT_TRUE(sent.empty()) << "sent once the scripts have ended";
    e.runHostEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "http://example.org/gateway");
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].contentType, "application/x-amf");
    // Two zero bytes, no headers, two messages. Arguments travel as one array: the first body is
    // 14 bytes, 5 for the array marker and count and 9 for the number 1.0; the second is an empty
    // array of 5.
    EXPECT_EQ(
        sent[0].body, bytes({0, 0, 0, 0, 0, 2, 0, 3, 'a', '.', 'b', 0, 2, '/', '1', 0, 0, 0, 14, 0x0A, 0, 0, 0, 1, 0,
                          0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 1, 'c', 0, 2, '/', '2', 0, 0, 0, 5, 0x0A, 0, 0, 0, 0}));
    e.runIntervals(); // the answer arrives
    // The answer names only "/2/onResult", so the first responder must stay silent; 0x40 0x1C and
    // six zeros are the double 7.
    EXPECT_EQ(heard, std::vector<std::string>{"second 7"});

    // Headers go with every later packet of the connection, a name given
    // again replaced where it was; a new connection starts without them and
    // counts its calls from 1 again. A gateway that fails tells the
    // connection's onStatus, without an event.
    m.call(nc, "addHeader", {Value("A"), Value(true), Value(1.0)});
    m.call(nc, "addHeader", {Value("B"), Value(false), Value("x")});
    // Without further arguments "A" keeps its place before "B", and its value goes out as null (5)
    // where 1.0 was, with a length of 1.
    m.call(nc, "addHeader", {Value("A")});
    // The same connection goes on counting, so this call is "/3" although it opens a new packet.
    m.call(nc, "call", {Value("c")});
    e.runHostEvents();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, bytes({0, 0, 0, 2, 0, 1, 'A', 1, 0, 0, 0, 1, 5, 0, 1, 'B', 0, 0, 0, 0, 4, 2, 0, 1, 'x', 0,
                                1, 0, 1, 'c', 0, 2, '/', '3', 0, 0, 0, 5, 0x0A, 0, 0, 0, 0}));
    m.call(nc, "connect", {Value("http://example.org/gateway")});
    int statusCalls = 0;
    // Starts true, so the false expected at the end can only come from the handler having run
    // without an event.
    bool withEvent = true;
    // Set after connect, because connecting again over an open http connection tells Closed, which
    // would add to the count of one expected for the failure.
    m.set(nc, "onStatus", Value(e.newFunction([&](flash::ScriptEngine&, const ObjectPtr&, std::vector<Value>& a) {
        ++statusCalls;
        withEvent = !a.empty() && !a[0].isUndefined();
        return Value();
    })));
    e.fetcher = [&sent](const flash::FetchRequest& r, std::function<void(flash::FetchResult)> done) {
        sent.push_back(r);
        done({});
    };
    m.call(nc, "call", {Value("c")});
    e.runHostEvents();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].body, bytes({0, 0, 0, 0, 0, 1, 0, 1, 'c', 0, 2, '/', '1', 0, 0, 0, 5, 0x0A, 0, 0, 0, 0}));
    e.runIntervals();
    EXPECT_EQ(statusCalls, 1);
    EXPECT_FALSE(withEvent);
}

} // namespace
