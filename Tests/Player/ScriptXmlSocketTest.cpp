// XMLSocket: zero-ended messages each way over the owner's connection,
// told to the movie after its scripts, and nothing once it closed the socket.

#include "Tests/Player/ScriptGraphicsSupport.h"
#include "Player/Script/Classes/ScriptNet.h"

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace graphicstest;
using flash::ObjectPtr;
using flash::SocketChannel;

namespace {

// A connection whose far end the test plays.
struct FakeChannel : SocketChannel {
    // A test sets this directly to play the far end. Starting as Open means the first
    // runHostEvents after connect already finds the connection made.
    State now = State::Open;
    std::string incoming, sent;
    State state() override { return now; }
    void send(const std::string& bytes) override { sent += bytes; }
    // The exchange leaves the buffer empty, so bytes are handed over once. Without it a second
    // runHostEvents would hear the same message again.
    std::string receive() override { return std::exchange(incoming, {}); }
    void close() override { now = State::Closed; }
};

// A movie with one XMLSocket whose connections end in the fake channel. The hook and the handlers
// capture this object's address, so it must stay where it was built and outlive the calls into the
// engine.
struct SocketMovie {
    V8Movie m{boxesV8()};
    std::vector<std::string> heard;
    std::vector<std::pair<std::string, int>> asked;
    std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
    Value socket;

    SocketMovie()
    {
        // Notes what was asked before it hands out the channel, so a test sees the host and port
        // after the engine has filled in its defaults. The channel is shared, so the test can
        // still feed it and change its state afterwards.
        m.e().outside.connectSocket = [this](const std::string& host, int port) -> std::shared_ptr<SocketChannel> {
            asked.emplace_back(host, port);
            return channel;
        };
        socket = m.e().construct(m.e().getMember(Value(m.e().global), "XMLSocket"), {});
        // The recording onData stands in for the socket's default one, so messages are not parsed
        // as XML here. A test that wants the default has to delete this handler first.
        for (const char* name : {"onConnect", "onData", "onClose"})
            handle(name, [](flash::ScriptEngine&, const ObjectPtr&, std::vector<Value>&) {});
    }
    // Writes down each call of `name` with its argument, then runs `also`.
    void handle(const char* name, std::function<void(flash::ScriptEngine&, const ObjectPtr&, std::vector<Value>&)> also)
    {
        // The call is written down before `also` runs, so a handler that closes the socket still
        // shows the message that made it do so. A call without arguments is noted by its name
        // alone, as "onClose".
        m.set(socket, name,
            Value(m.e().newFunction(
                [this, name, also](flash::ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
                    heard.push_back(std::string(name) + (a.empty() ? "" : " " + e.toString(a[0])));
                    also(e, t, a);
                    return Value();
                })));
    }
};

TEST(ScriptXmlSocket, MessagesEndAtZeroBytesWhateverPiecesTheyComeIn)
{
    SocketMovie s;
    // A null host stands for the movie's own, which here becomes "localhost".
    EXPECT_TRUE(s.m.e().toBool(s.m.call(s.socket, "connect", {Value::null(), Value(2000)})));
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0], (std::pair<std::string, int>{"localhost", 2000}))
        << "a movie from disk has no host but this one";
    EXPECT_TRUE(s.heard.empty()) << "heard after the scripts";
    s.m.e().runHostEvents();
    EXPECT_EQ(s.heard, std::vector<std::string>{"onConnect true"});
    s.m.call(s.socket, "send", {Value("hi")});
    // The length of 3 keeps the ending zero in the expected string. Without it the literal would
    // stop at "hi".
    EXPECT_EQ(s.channel->sent, std::string("hi\0", 3));
    // The first piece gives "ab" and leaves "c" waiting. The second completes it to "cd", and its
    // second zero ends an empty message, which is still told. The "e" has no zero yet, so nothing
    // is heard.
    const std::vector<std::pair<std::string, std::vector<std::string>>> pieces = {
        {std::string("ab\0c", 4), {"onData ab"}},
        {std::string("d\0\0", 3), {"onData cd", "onData "}},
        {"e", {}},
    };
    for (const auto& [piece, messages] : pieces) {
        s.heard.clear();
        s.channel->incoming = piece;
        s.m.e().runHostEvents();
        EXPECT_EQ(s.heard, messages);
    }
    // The server goes: an unfinished message is dropped, and onClose says so once.
    s.heard.clear();
    // The "e" from the last piece is still unfinished here. Running the host events twice shows
    // that onClose is not repeated.
    s.channel->now = SocketChannel::State::Closed;
    s.m.e().runHostEvents();
    s.m.e().runHostEvents();
    EXPECT_EQ(s.heard, std::vector<std::string>{"onClose"});
}

TEST(ScriptXmlSocket, ClosingInAHandlerEndsWhatWasStillToCome)
{
    SocketMovie s;
    // Replaces the recording handler by one that records and then closes the socket through the
    // script's own close method, in the middle of a delivery.
    s.handle("onData",
        [](flash::ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) { e.callMethod(Value(t), "close", {}); });
    s.m.call(s.socket, "connect", {Value("localhost"), Value(2000)});
    // Both messages arrive in one piece, so "two" is already in hand when the handler for "one"
    // closes the socket. It must be dropped, and the movie hears no onClose for a close it asked
    // for itself.
    s.channel->incoming = std::string("one\0two\0", 8);
    s.m.e().runHostEvents(); // connected
    s.m.e().runHostEvents(); // what came with it
    EXPECT_EQ(s.heard, (std::vector<std::string>{"onConnect true", "onData one"}));
    EXPECT_EQ(s.channel->now, SocketChannel::State::Closed);
}

TEST(ScriptXmlSocket, RefusedAndFailedConnections)
{
    struct Case {
        const char* name;
        bool refuse; // the owner gives no channel
        SocketChannel::State state;
        const char* returned;
        std::vector<std::string> heard;
    };
    // Without a channel connect itself says false and no event follows. With a channel that turns
    // out closed, connect has already said true, so the failure comes later as onConnect false,
    // once and without an onClose.
    const std::vector<Case> cases = {
        {"refused", true, SocketChannel::State::Open, "false", {}},
        {"failed", false, SocketChannel::State::Closed, "true", {"onConnect false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketMovie s;
        if (c.refuse)
            s.m.e().outside.connectSocket = [](const std::string&, int) { return std::shared_ptr<SocketChannel>(); };
        s.channel->now = c.state;
        EXPECT_EQ(s.m.e().toString(s.m.call(s.socket, "connect", {Value("example.com"), Value(2000)})), c.returned);
        s.m.e().runHostEvents();
        s.m.e().runHostEvents();
        EXPECT_EQ(s.heard, c.heard);
    }
}

TEST(ScriptXmlSocket, DefaultOnDataHandsOnXmlTheParsedMessage)
{
    SocketMovie s;
    // With the recording handler gone, the lookup reaches the default onData, which parses the
    // message and passes the document to onXML.
    s.m.e().deleteMember(s.socket.o, "onData");
    std::string got;
    s.m.set(s.socket, "onXML",
        Value(s.m.e().newFunction([&got](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
            got = e.toString(e.getMember(e.getMember(a.at(0), "firstChild"), "nodeName"));
            return Value();
        })));
    s.m.call(s.socket, "connect", {Value("localhost"), Value(2000)});
    // The text has 20 characters and the ending zero makes 21. A length of 20 would leave the
    // message unfinished and onXML uncalled.
    s.channel->incoming = std::string("<root><item/></root>\0", 21);
    s.m.e().runHostEvents();
    s.m.e().runHostEvents();
    EXPECT_EQ(got, "root");
}

// A server listening on this machine: its socket and its port (-1 and 0 when none could start).
std::pair<int, int> loopbackListener()
{
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. Test runs side by side then do not fight over a fixed port.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {-1, 0};
    return {listener, ntohs(address.sin_port)};
}

TEST(ScriptXmlSocket, TcpChannelCarriesBytesBothWays)
{
    const auto [listener, port] = loopbackListener();
    ASSERT_GE(listener, 0);
    auto channel = flash::openTcpChannel("127.0.0.1", port);
    const int peer = ::accept(listener, nullptr, nullptr); // blocks until the connection is there
    ASSERT_GE(peer, 0);
    // Sent before the test has seen the channel become Open, so bytes given this early must still
    // arrive.
    channel->send("ping");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Asks for the state again and again until the connection stands. The deadline is shared with
    // the read loop below, so a channel that is stuck fails the test after about five seconds
    // instead of hanging it.
    while (channel->state() == SocketChannel::State::Connecting && std::chrono::steady_clock::now() < deadline) {}
    EXPECT_EQ(channel->state(), SocketChannel::State::Open);
    char buffer[8] = {};
    EXPECT_EQ(::recv(peer, buffer, 4, MSG_WAITALL), 4); // waits for the bytes
    EXPECT_EQ(std::string(buffer, 4), "ping");
    ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
    ::close(peer);
    std::string got;
    // The peer has already closed, so the loop ends when the channel reports that. The "pong" sent
    // before the close must be handed out before the state turns Closed, or it would be lost here.
    while (channel->state() != SocketChannel::State::Closed && std::chrono::steady_clock::now() < deadline)
        got += channel->receive();
    EXPECT_EQ(got, "pong");
    // An address that cannot be used still gives a channel object, already closed, rather than a
    // null pointer.
    EXPECT_EQ(flash::openTcpChannel("", 1)->state(), SocketChannel::State::Closed);
    ::close(listener);
}

// A movie this machine served (the bandwidth simulator's preview) is a
// movie from disk: it opens no socket; one from elsewhere reaches its own
// host alone, from port 1024 up, and never this machine.
TEST(ScriptXmlSocket, SocketsReachOnlyARemoteMoviesOwnHost)
{
    // Among these are other spellings of this machine: a short form, the whole address as one
    // decimal number, capitals with a trailing dot, and an IPv4 address inside an IPv6 one. A URL
    // that names a user before its host gets no hook either.
    for (const char* url : {"", "file:///home/u/m.swf", "m.swf", "ftp://example.com/m.swf",
             "http://127.0.0.1:8123/m.swf", "http://localhost/m.swf", "http://LOCALHOST./m.swf",
             "http://a.localhost/m.swf", "http://[::1]:81/m.swf", "http://0.0.0.0/m.swf", "http://127.1/m.swf",
             "http://2130706433/m.swf", "http://[::ffff:127.0.0.1]/m.swf", "https://user@example.com/m.swf"})
        EXPECT_FALSE(flash::ownHostSockets(url)) << url;
    const auto hook = flash::ownHostSockets("http://192.0.2.7:8080/movies/m.swf");
    ASSERT_TRUE(hook);
    // The ports 1023 and 65536 lie just outside the range on either side, tried with the right
    // host. The other rows use a good port with a wrong host, so each row fails for one reason.
    for (const auto& [host, port] : std::vector<std::pair<std::string, int>>{
             {"192.0.2.7", 1023}, {"192.0.2.8", 5000}, {"127.0.0.1", 5000}, {"localhost", 5000}, {"192.0.2.7", 65536}})
        EXPECT_FALSE(hook(host, port)) << host << ":" << port;
    EXPECT_TRUE(hook("192.0.2.7", 1024));

    // A name that resolves to this machine is refused too.
    const auto [listener, port] = loopbackListener();
    ASSERT_GE(listener, 0);
    // The listener is really there, so Closed cannot come from nobody answering. It comes from the
    // last argument, which makes the channel refuse this machine.
    for (const char* host : {"127.0.0.1", "localhost"})
        EXPECT_EQ(flash::openTcpChannel(host, port, true)->state(), SocketChannel::State::Closed) << host;
    ::close(listener);
}

} // namespace
