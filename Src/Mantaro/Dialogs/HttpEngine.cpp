// The socket side of the bandwidth simulator's server (see HttpEngine.h),
// built as a module of its own around the HTTP library.
#include "Src/Mantaro/Dialogs/HttpEngine.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace mantaro::httpengine {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kMovieType = "application/x-shockwave-flash";

// One thread per connection, up to a cap, made as connections come: the
// library's fixed pool of a few threads let a handful of slow clients (a
// request that never ends, an answer nobody reads) hold every thread while
// the player's own requests waited. Past the cap a connection waits for the
// first free thread; the timeouts end the slow ones.
class ConnectionPool final : public httplib::TaskQueue {
public:
    explicit ConnectionPool(std::size_t cap) : m_cap(cap) {}
    ~ConnectionPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        // An idle thread already woken for an earlier job is still counted
        // idle until it runs: compare the jobs waiting with the idle threads,
        // so that a burst of connections gets a thread each.
        if (m_jobs.size() > m_idle && m_threads.size() < m_cap)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
            --m_idle;
            if (m_jobs.empty())
                return; // shut down, nothing left
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t m_cap;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

// A connection in memory: reads the request given, keeps what is written.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view request) : m_in(request) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const std::size_t n = std::min(size, m_in.size() - m_at);
        std::copy_n(m_in.data() + m_at, n, ptr);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = kLoopback;
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = kLoopback;
        port = 0;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string out;

private:
    std::string_view m_in;
    std::size_t m_at = 0;
};

// A server that takes its connection from a stream instead of a socket.
class MemoryServer : public httplib::Server {
public:
    void serve(httplib::Stream& stream)
    {
        // A server with no listening socket counts as stopping and sends no
        // content; this one never listens or stops, so a stand-in number
        // (never used as a socket) lets answers go out whole.
        svr_sock_ = std::numeric_limits<socket_t>::max();
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
};

void install(httplib::Server& server, const Handler& handler)
{
    server.Get(".*", [handler](const httplib::Request& request, httplib::Response& response) {
        Reply reply = handler(request.get_header_value("Host"), request.path);
        if (reply.status != 200) {
            response.status = reply.status;
            return;
        }
        response.set_content_provider(reply.size, kMovieType,
            [provide = std::move(reply.provide)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return provide(
                    offset, length, [&sink](const char* data, std::size_t size) { return sink.write(data, size); });
            });
    });
}

class LoopbackServer final : public Server {
public:
    LoopbackServer(const Handler& handler, const Limits& limits)
    {
        // One answer per connection, so that stop() never waits on an idle one.
        m_server.set_keep_alive_max_count(1);
        // A request must arrive, and an answer be taken, within these times.
        m_server.set_read_timeout(std::chrono::seconds(limits.readTimeoutS));
        m_server.set_write_timeout(std::chrono::seconds(limits.writeTimeoutS));
        const std::size_t cap = limits.maxConnections;
        m_server.new_task_queue = [cap] { return new ConnectionPool(cap); };
        install(m_server, handler);
    }
    int bind(std::uint16_t preferredPort) override
    {
        int port = preferredPort;
        if (preferredPort == 0 || !m_server.bind_to_port(kLoopback, preferredPort))
            port = m_server.bind_to_any_port(kLoopback);
        return std::max(port, 0);
    }
    void listen() override { m_server.listen_after_bind(); }
    bool isRunning() const override { return m_server.is_running(); }
    void stop() override { m_server.stop(); }

private:
    httplib::Server m_server;
};

} // namespace

} // namespace mantaro::httpengine

extern "C" {

__attribute__((visibility("default"))) mantaro::httpengine::Server* mantaro_http_make_server(
    const mantaro::httpengine::Handler& handler, const mantaro::httpengine::Limits& limits)
{
    return new mantaro::httpengine::LoopbackServer(handler, limits);
}

__attribute__((visibility("default"))) void mantaro_http_answer(
    const mantaro::httpengine::Handler& handler, std::string_view request, std::string& answer)
{
    mantaro::httpengine::MemoryServer server;
    mantaro::httpengine::install(server, handler);
    mantaro::httpengine::MemoryStream stream(request);
    server.serve(stream);
    answer = std::move(stream.out);
}

} // extern "C"

// The entry points' types are the ones the program calls them by.
static_assert(std::is_same_v<decltype(&mantaro_http_make_server), mantaro::httpengine::MakeServer>);
static_assert(std::is_same_v<decltype(&mantaro_http_answer), mantaro::httpengine::AnswerRequest>);
