#pragma once
// The bandwidth simulator's local web server: sends one movie, and the files
// beside it that the movie loads, in chunks of 4096 bytes with a pause after
// each so that they arrive at a chosen rate.
//
// Only this user's own player should reach it, so it listens on 127.0.0.1
// alone, answers only requests whose Host names its own port, and serves only
// regular files that really lie inside the movie's folder (checked on the
// decoded path, after links are resolved) under a random path prefix that
// other local users cannot guess. Nothing here touches a window: progress and
// failures go to callbacks on the connection threads, which the owner passes
// on to its own thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Src/Mantaro/Dialogs/HttpEngine.h"

namespace mantaro {

inline constexpr std::uint16_t HTTP_SERVER_PORT = 8182;
inline constexpr std::size_t HTTP_CHUNK_SIZE = 4096;
// Connections served at once; more wait for a free one.
inline constexpr std::size_t HTTP_MAX_CONNECTIONS = 64;
// A request not complete, or an answer not taken, in this time ends its connection.
inline constexpr int HTTP_READ_TIMEOUT_S = 2;
inline constexpr int HTTP_WRITE_TIMEOUT_S = 10;

class THttpServerThread {
public:
    // After each chunk: the chunk's size and the sizes of all files whose
    // sending has begun so far.
    using Progress = std::function<void(std::uint32_t chunk, std::uint64_t total)>;
    // A file that was asked for and could not be sent (its path and why).
    using Failure = std::function<void(const std::string& message)>;
    // Waits `delay` unless told to stop first; false when stopped. Tests put
    // a clock of their own here.
    using Sleeper = std::function<bool(std::chrono::milliseconds delay)>;

    THttpServerThread(
        std::filesystem::path servedFile, std::uint32_t bytesPerSecond, Progress progress = {}, Failure failure = {});
    ~THttpServerThread(); // stops
    THttpServerThread(const THttpServerThread&) = delete;
    THttpServerThread& operator=(const THttpServerThread&) = delete;

    // Binds 127.0.0.1 on `preferredPort`, or on any free port when that one
    // is taken, and starts serving. False when no port could be bound.
    bool Start(std::uint16_t preferredPort = HTTP_SERVER_PORT);
    // Ends every transfer within one pause and closes the connections; the
    // port is free again when it returns.
    void Stop();
    bool running() const { return m_thread.joinable(); }

    std::uint16_t port() const { return m_port; }
    // The address the player loads: http://127.0.0.1:<port>/<prefix>/<file name>?<tag>
    std::string movieUrl(std::uint64_t tag) const;
    const std::string& pathPrefix() const { return m_token; }
    std::uint64_t TotalBytes() const { return m_totalBytes.load(); }

    // Replaces the pause (tests); set before Start.
    void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

    // The pause after each chunk in milliseconds: a chunk paced as 4000 bytes.
    static std::uint32_t ChunkDelayMs(std::uint32_t bytesPerSecond);
    // Host is "localhost:<port>" or "127.0.0.1:<port>", in any case.
    static bool HostAllowed(std::string_view host, std::uint16_t port);
    // What a decoded request path names inside `folder` (canonical). The
    // movie itself (`servedFile`, named as it lies in the folder) is always
    // served, even when it is a link to a file elsewhere.
    struct Resolved {
        enum class Verdict { Ok, Refused, Missing } verdict = Verdict::Refused;
        std::filesystem::path file; // Ok: the regular file to send; Missing: the file that is not there
    };
    static Resolved ResolveRequest(const std::filesystem::path& folder, std::string_view token,
        std::string_view decodedPath, const std::filesystem::path& servedFile = {});
    // Percent-encodes everything but unreserved characters.
    static std::string percentEncode(std::string_view text);

    // The bytes the server sends back for one connection that sent
    // `request`: the same reading of the request line, headers and body,
    // and the same answer, without a socket (tests and fuzzing). It answers
    // for the port the server listens on (0 before Start).
    std::string Answer(std::string_view request);

private:
    bool pause(std::chrono::milliseconds delay);
    // What the server answers each request (see HttpEngine.h).
    httpengine::Handler handler();

    std::filesystem::path m_servedFile;
    std::filesystem::path m_folder; // canonical folder of the served file
    std::uint32_t m_bytesPerSecond = 0;
    Progress m_progress;
    Failure m_failure;
    Sleeper m_sleeper;
    std::string m_token;
    std::uint16_t m_port = 0;
    std::atomic<std::uint64_t> m_totalBytes{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    httpengine::Handler m_handler; // the running server's
    std::unique_ptr<httpengine::Server> m_server;
    std::thread m_thread;
};

} // namespace mantaro
