// XMLSocket: a movie's own line to a server, messages ending in a zero
// byte each way. The owner opens the connection (OutsideWorld's
// connectSocket decides where a movie may connect); the engine looks at it
// once a frame, after the scripts, and tells the movie what arrived:
// onConnect(success) first, onData(message) per message (whose default
// hands onXML the parsed XML), and onClose when the server has gone. A
// socket the movie closed itself hears nothing more.

#include "Player/Script/Classes/ScriptNet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace flash {

namespace {

using Args = std::vector<Value>;

constexpr int kMaxOpenSockets = 8;
constexpr double kConnectTimeoutMs = 20000;
// A message that never ends (no zero byte) closes the socket past this.
constexpr std::size_t kMaxMessageBytes = std::size_t(1) << 20;
// What one look reads, and what may wait to be sent.
constexpr std::size_t kMaxReadPerPoll = std::size_t(1) << 20;
constexpr std::size_t kMaxOutgoingBytes = std::size_t(4) << 20;

class TcpChannel : public SocketChannel {
public:
    explicit TcpChannel(int fd, bool connected) : m_fd(fd), m_state(connected ? State::Open : State::Connecting) {}
    TcpChannel() : m_fd(-1), m_state(State::Closed) {}
    ~TcpChannel() override { close(); }

    State state() override
    {
        if (m_state == State::Connecting) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                    m_state = State::Open;
                else
                    close();
            }
        }
        if (m_state == State::Open)
            flush();
        return m_state;
    }
    void send(const std::string& bytes) override
    {
        if (m_state == State::Closed)
            return;
        if (m_out.size() + bytes.size() > kMaxOutgoingBytes) {
            close();
            return;
        }
        m_out += bytes;
        if (m_state == State::Open)
            flush();
    }
    std::string receive() override
    {
        std::string in;
        if (m_state != State::Open)
            return in;
        char buffer[16384];
        while (in.size() < kMaxReadPerPoll) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            close(); // the peer has gone (0) or the line broke
            break;
        }
        return in;
    }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_state = State::Closed;
    }

private:
    void flush()
    {
        while (!m_out.empty() && m_fd >= 0) {
            const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                m_out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            close();
        }
    }

    int m_fd;
    State m_state;
    std::string m_out;
};

struct SocketData : HostData {
    std::shared_ptr<SocketChannel> channel;
    std::string partial; // the message arriving
    std::size_t bytes() const override { return sizeof(*this) + partial.size(); }
};

SocketData* socketData(const ObjectPtr& t)
{
    return t ? dynamic_cast<SocketData*>(t->host.get()) : nullptr;
}

// Calls the socket's own handler, when the channel is still the one the
// movie has open (a handler may have closed or reconnected it meanwhile).
// An open socket keeps its object alive, whoever else still holds it.
void tell(ScriptEngine& e, const ObjectPtr& self, const std::shared_ptr<SocketChannel>& channel, const char* handler,
    std::vector<Value> args, bool closing = false)
{
    e.postHostEvent([&e, self, channel, handler, args = std::move(args), closing] {
        SocketData* d = socketData(self);
        if (!d || d->channel != channel)
            return;
        if (closing)
            d->channel.reset();
        e.callMethod(Value(self), handler, args);
    });
}

// The host a connect() without one means: the movie's own.
std::string movieHost(const ScriptEngine& e)
{
    if (e.movieUrl.empty())
        return "localhost";
    const auto scheme = e.movieUrl.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = e.movieUrl.find_first_of(":/?#", start);
    return e.movieUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

namespace {

bool isLocalAddress(const sockaddr* a)
{
    if (a->sa_family == AF_INET) {
        const std::uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
        return (ip >> 24) == 127 || ip == 0;
    }
    if (a->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip))
            return true;
        // An IPv4 address written as IPv6.
        if (IN6_IS_ADDR_V4MAPPED(&ip))
            return ip.s6_addr[12] == 127 || (ip.s6_addr[12] | ip.s6_addr[13] | ip.s6_addr[14] | ip.s6_addr[15]) == 0;
        return false;
    }
    return true; // nothing else is a network address
}

} // namespace

bool isLocalHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty() || host == "localhost" || (host.size() > 10 && host.ends_with(".localhost")))
        return true;
    // Addresses in any form the resolver reads as one (127.1, 0x7f.1, 2130706433 ...).
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool local = false;
    for (addrinfo* a = found; a; a = a->ai_next)
        local = local || isLocalAddress(a->ai_addr);
    ::freeaddrinfo(found);
    return local;
}

std::function<std::shared_ptr<SocketChannel>(const std::string& host, int port)> ownHostSockets(
    const std::string& movieUrl)
{
    const auto scheme = movieUrl.find("://");
    if (scheme == std::string::npos)
        return nullptr;
    std::string kind = movieUrl.substr(0, scheme);
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
    if (kind != "http" && kind != "https")
        return nullptr;
    const std::size_t start = scheme + 3;
    std::size_t end = movieUrl.find_first_of("/?#", start);
    std::string authority = movieUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos)
        return nullptr;
    // The host without its port ([::1]:80 keeps its brackets until isLocalHost).
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
        authority.resize(colon);
    std::string own = authority;
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
    if (isLocalHost(own))
        return nullptr;
    return [own](const std::string& host, int port) -> std::shared_ptr<SocketChannel> {
        std::string asked = host;
        std::transform(asked.begin(), asked.end(), asked.begin(), [](unsigned char c) { return std::tolower(c); });
        if (asked != own || port < 1024 || port > 65535)
            return nullptr;
        // A name of its own may still lead here: this machine is never reached.
        return openTcpChannel(host, port, true);
    };
}

std::shared_ptr<SocketChannel> openTcpChannel(const std::string& host, int port, bool refuseLocal)
{
    if (host.empty() || host.size() > 255 || port <= 0 || port > 65535)
        return std::make_shared<TcpChannel>();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::make_shared<TcpChannel>();
    std::shared_ptr<SocketChannel> out = std::make_shared<TcpChannel>();
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (refuseLocal && isLocalAddress(a->ai_addr))
            continue;
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            out = std::make_shared<TcpChannel>(fd, true);
            break;
        }
        if (errno == EINPROGRESS) {
            out = std::make_shared<TcpChannel>(fd, false);
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return out;
}

void installXmlSocket(ScriptEngine& e)
{
    auto method = [&e](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(e.key(name), name, Value(e.newFunction(std::move(f))), Property::DontEnum);
    };
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr socket = e.newFunction(
        [](ScriptEngine&, const ObjectPtr& t, Args&) {
            if (t)
                t->host = std::make_shared<SocketData>();
            return Value(); // as a script class's constructor: `new` alone answers the object
        },
        proto);
    e.global->setOwn(e.key("XMLSocket"), "XMLSocket", Value(socket), Property::DontEnum);
    auto open = std::make_shared<int>(0); // sockets of this movie connected or connecting

    // connect(host, port): false when refused at once; else onConnect tells.
    method(proto, "connect", [open](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        SocketData* d = socketData(t);
        if (!d)
            return Value(false);
        const bool ownHost = a.empty() || a[0].isNullish();
        const std::string host = ownHost ? movieHost(en) : en.toString(a[0]);
        const double port = a.size() > 1 ? en.toNumber(a[1]) : 0;
        const int portNumber = std::isfinite(port) && port > 0 && port < 65536 ? static_cast<int>(port) : 0;
        if (d->channel) {
            d->channel->close();
            d->channel.reset();
        }
        if (*open >= kMaxOpenSockets || host.size() > 255 || !en.outside.connectSocket)
            return Value(false);
        std::shared_ptr<SocketChannel> channel = en.outside.connectSocket(host, portNumber);
        if (!channel)
            return Value(false);
        d->channel = channel;
        d->partial.clear();
        ++*open;
        const double started = en.nowMs();
        auto announced = std::make_shared<bool>(false);
        // Looked at once a frame while open; false drops it.
        en.framePollers.push_back([&en, self = t, channel, started, announced, open]() {
            SocketData* data = socketData(self);
            const bool kept = data && data->channel == channel;
            SocketChannel::State state = kept ? channel->state() : SocketChannel::State::Closed;
            if (kept && !*announced) {
                if (state == SocketChannel::State::Connecting) {
                    if (en.nowMs() - started < kConnectTimeoutMs)
                        return true;
                    channel->close();
                    state = SocketChannel::State::Closed;
                }
                *announced = true;
                const bool connected = state == SocketChannel::State::Open;
                tell(en, self, channel, "onConnect", {Value(connected)}, !connected);
            } else if (kept) {
                data->partial += channel->receive();
                std::size_t from = 0;
                for (std::size_t end; (end = data->partial.find('\0', from)) != std::string::npos; from = end + 1)
                    tell(en, self, channel, "onData", {en.checkString(data->partial.substr(from, end - from))});
                data->partial.erase(0, from);
                if (data->partial.size() > kMaxMessageBytes)
                    channel->close();
                state = channel->state();
                if (state == SocketChannel::State::Closed)
                    tell(en, self, channel, "onClose", {}, true);
            }
            if (state != SocketChannel::State::Closed)
                return true;
            --*open;
            return false;
        });
        return Value(true);
    });
    method(proto, "send", [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const std::string text = a.empty() ? std::string("undefined") : en.toString(a[0]);
        // Looked up after the conversion, which may run a script that closes it.
        SocketData* d = socketData(t);
        if (d && d->channel)
            d->channel->send(text + '\0');
        return Value();
    });
    method(proto, "close", [](ScriptEngine&, const ObjectPtr& t, Args&) {
        if (SocketData* d = socketData(t); d && d->channel) {
            d->channel->close();
            d->channel.reset();
        }
        return Value();
    });
    // The default onData: the message as XML, for onXML.
    method(proto, "onData", [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const Value xml = en.construct(en.get(en.global, "XML"), {a.empty() ? Value() : a[0]});
        en.callMethod(Value(t), "onXML", {xml});
        return Value();
    });
}

} // namespace flash
