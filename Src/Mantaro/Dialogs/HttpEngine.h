#pragma once
// The bandwidth simulator's web server on its sockets, in a module of its own
// (libmantarohttp.so beside the program) that is loaded when a server first
// starts: the HTTP library behind it brings the TLS libraries with it, which
// the program need not carry from its start. THttpServerThread decides every
// answer; the module reads requests and writes answers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mantaro::httpengine {

struct Reply {
    int status = 200;
    // Status 200: the bytes sent, in pieces that `provide` writes from
    // `offset`, at most `length` at a time; false ends the connection.
    std::uint64_t size = 0;
    using Write = std::function<bool(const char* data, std::size_t size)>;
    std::function<bool(std::uint64_t offset, std::uint64_t length, const Write& write)> provide;
};
// Each GET (and HEAD) request: its Host header and its decoded path.
using Handler = std::function<Reply(std::string_view host, std::string_view path)>;

struct Limits {
    std::size_t maxConnections = 0;
    int readTimeoutS = 0;
    int writeTimeoutS = 0;
};

class Server {
public:
    virtual ~Server() = default;
    // 127.0.0.1 on `preferredPort`, else on any free port: the port, 0 for none.
    virtual int bind(std::uint16_t preferredPort) = 0;
    // Serves until stop().
    virtual void listen() = 0;
    virtual bool isRunning() const = 0;
    virtual void stop() = 0;
};

// The module's entry points.
using MakeServer = Server* (*)(const Handler& handler, const Limits& limits);
// The bytes answered to one connection that sent `request`, without a socket.
using AnswerRequest = void (*)(const Handler& handler, std::string_view request, std::string& answer);
inline constexpr const char* kModuleFile = "libmantarohttp.so";
inline constexpr const char* kMakeServerSymbol = "mantaro_http_make_server";
inline constexpr const char* kAnswerSymbol = "mantaro_http_answer";

struct Module {
    MakeServer makeServer = nullptr;
    AnswerRequest answer = nullptr;
};
// The module, loaded at the first call; null when it cannot be loaded.
const Module* module();

} // namespace mantaro::httpengine
