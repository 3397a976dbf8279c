#include "Src/Mantaro/Dialogs/HttpServerThread.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

namespace mantaro {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kMovieType = "application/x-shockwave-flash";

std::string randomToken()
{
    std::random_device device;
    std::string token;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t word = device();
        for (int shift = 0; shift < 32; shift += 4)
            token += digits[(word >> shift) & 0xF];
    }
    return token; // 32 hex digits, 128 bits
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// One file on its way to one connection.
struct Transfer {
    std::ifstream file;
    std::uint64_t size = 0;
    bool counted = false;
};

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

} // namespace

THttpServerThread::THttpServerThread(std::filesystem::path servedFile, std::uint32_t bytesPerSecond, Progress progress,
                                     Failure failure)
    : m_servedFile(std::move(servedFile)), m_bytesPerSecond(bytesPerSecond), m_progress(std::move(progress)),
      m_failure(std::move(failure)), m_token(randomToken())
{
    std::error_code ec;
    m_folder = std::filesystem::canonical(m_servedFile.parent_path().empty() ? "." : m_servedFile.parent_path(), ec);
}

THttpServerThread::~THttpServerThread()
{
    Stop();
}

std::uint32_t THttpServerThread::ChunkDelayMs(std::uint32_t bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return 0;
    const float speed = static_cast<float>(bytesPerSecond) * 0.001f; // bytes per millisecond
    return static_cast<std::uint32_t>(4.0 / static_cast<double>(speed) * 1000.0);
}

bool THttpServerThread::HostAllowed(std::string_view host, std::uint16_t port)
{
    const std::string h = lower(host);
    const std::string p = ":" + std::to_string(port);
    return h == "localhost" + p || h == kLoopback + p;
}

std::string THttpServerThread::percentEncode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

THttpServerThread::Resolved THttpServerThread::ResolveRequest(const std::filesystem::path& folder,
                                                              std::string_view token, std::string_view decodedPath,
                                                              const std::filesystem::path& servedFile)
{
    using Verdict = Resolved::Verdict;
    const std::string prefix = "/" + std::string(token) + "/";
    if (folder.empty() || token.empty() || decodedPath.substr(0, prefix.size()) != prefix)
        return {};
    const std::string_view rest = decodedPath.substr(prefix.size());
    if (rest.empty() || rest.find('\0') != std::string_view::npos || rest.find('\\') != std::string_view::npos)
        return {};
    // Every step must be a plain name: no absolute path, no "." or "..".
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string_view step = rest.substr(start, slash - start);
        if (step.empty() || step == "." || step == "..")
            return {};
        start = slash + 1;
    }
    std::error_code ec;
    if (!servedFile.empty() && rest == servedFile.filename().string()) {
        const std::filesystem::path movie = std::filesystem::canonical(servedFile, ec);
        if (ec)
            return {Verdict::Missing, servedFile};
        if (std::filesystem::is_regular_file(movie, ec))
            return {Verdict::Ok, movie};
        return {};
    }
    const std::filesystem::path wanted = folder / std::filesystem::path(std::string(rest));
    const std::filesystem::path real = std::filesystem::canonical(wanted, ec);
    if (ec)
        return {Verdict::Missing, wanted};
    // Links are followed before the test, so one that leads out is refused.
    const std::string inside = folder.string() + "/";
    if (real.string().compare(0, inside.size(), inside) != 0)
        return {};
    if (!std::filesystem::is_regular_file(real, ec))
        return {};
    return {Verdict::Ok, real};
}

std::string THttpServerThread::movieUrl(std::uint64_t tag) const
{
    return "http://" + std::string(kLoopback) + ":" + std::to_string(m_port) + "/" + m_token + "/"
        + percentEncode(m_servedFile.filename().string()) + "?" + std::to_string(tag);
}

bool THttpServerThread::pause(std::chrono::milliseconds delay)
{
    if (m_sleeper)
        return m_sleeper(delay) && !m_stopping.load();
    std::unique_lock lock(m_stopMutex);
    m_stopSignal.wait_for(lock, delay, [this] { return m_stopping.load(); });
    return !m_stopping.load();
}

std::string THttpServerThread::Answer(std::string_view request)
{
    MemoryServer server;
    install(server);
    MemoryStream stream(request);
    server.serve(stream);
    return stream.out;
}

void THttpServerThread::install(httplib::Server& server)
{
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        if (!HostAllowed(request.get_header_value("Host"), m_port)) {
            response.status = 403;
            return;
        }
        const Resolved target = ResolveRequest(m_folder, m_token, request.path, m_servedFile);
        if (target.verdict != Resolved::Verdict::Ok) {
            response.status = 404;
            if (target.verdict == Resolved::Verdict::Missing && m_failure)
                m_failure("Cannot open file " + target.file.string());
            return;
        }
        auto transfer = std::make_shared<Transfer>();
        transfer->file.open(target.file, std::ios::binary);
        std::error_code ec;
        transfer->size = std::filesystem::file_size(target.file, ec);
        if (!transfer->file || ec) {
            response.status = 500;
            if (m_failure)
                m_failure("Cannot open file " + target.file.string());
            return;
        }
        const auto delay = std::chrono::milliseconds(ChunkDelayMs(m_bytesPerSecond));
        response.set_content_provider(
            static_cast<std::size_t>(transfer->size), kMovieType,
            [this, transfer, delay, name = target.file.string()](std::size_t offset, std::size_t length,
                                                                 httplib::DataSink& sink) {
                // Counted when sending really begins, so a HEAD request adds nothing.
                if (!transfer->counted) {
                    transfer->counted = true;
                    m_totalBytes += transfer->size;
                }
                std::array<char, HTTP_CHUNK_SIZE> buffer;
                const std::size_t want = std::min(length, buffer.size());
                transfer->file.seekg(static_cast<std::streamoff>(offset));
                transfer->file.read(buffer.data(), static_cast<std::streamsize>(want));
                const auto got = static_cast<std::size_t>(transfer->file.gcount());
                if (got == 0) {
                    if (m_failure)
                        m_failure("Cannot read file " + name);
                    return false;
                }
                if (!sink.write(buffer.data(), got))
                    return false;
                // Two halves, so that Stop is heard within half a pause.
                if (!pause(delay / 2) || !pause(delay / 2))
                    return false;
                if (m_progress)
                    m_progress(static_cast<std::uint32_t>(got), m_totalBytes.load());
                return true;
            });
    });
}

bool THttpServerThread::Start(std::uint16_t preferredPort)
{
    if (running())
        return true;
    m_stopping = false;
    m_server = std::make_unique<httplib::Server>();
    // One answer per connection, so that Stop never waits on an idle one.
    m_server->set_keep_alive_max_count(1);
    // A request must arrive, and an answer be taken, within these times.
    m_server->set_read_timeout(std::chrono::seconds(HTTP_READ_TIMEOUT_S));
    m_server->set_write_timeout(std::chrono::seconds(HTTP_WRITE_TIMEOUT_S));
    m_server->new_task_queue = [] { return new ConnectionPool(HTTP_MAX_CONNECTIONS); };
    install(*m_server);
    int port = preferredPort;
    if (preferredPort == 0 || !m_server->bind_to_port(kLoopback, preferredPort))
        port = m_server->bind_to_any_port(kLoopback);
    if (port <= 0) {
        m_server.reset();
        return false;
    }
    m_port = static_cast<std::uint16_t>(port);
    httplib::Server* server = m_server.get();
    m_thread = std::thread([server] { server->listen_after_bind(); });
    // stop() is only heard once the server runs.
    for (int i = 0; i < 2000 && !server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void THttpServerThread::Stop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

} // namespace mantaro
