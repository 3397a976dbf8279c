/*
 * Serves the folder of one file over HTTP on the loopback address, at a chosen speed, and loads
 * the engine that does the socket work. Start takes the engine from module(), gives it the closure
 * made by handler(), binds a port and runs listen() on a thread of its own. For each request the
 * closure checks the Host header, lets ResolveRequest turn the path into a real file, and returns
 * a reply that is read and paced piece by piece. Answer sends one request through the same closure
 * without a socket. Stop raises a flag that pause() watches, then joins the thread before the
 * server object goes.
 */
#include "Src/Mantaro/Dialogs/HttpServerThread.h"

#include "Src/Mantaro/Dialogs/HttpEngine.h"

#include <dlfcn.h>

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

std::string randomToken()
{
    std::random_device device;
    std::string token;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        // Each word gives eight digits, lowest four bits first: 0x1234abcd appends "dcba4321".
        const std::uint32_t word = device();
        for (int shift = 0; shift < 32; shift += 4)
            token += digits[(word >> shift) & 0xF];
    }
    return token; // 32 hex digits, 128 bits
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for a negative char, which a
    // byte above 127 can be.
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// One file on its way to one connection.
struct Transfer {
    // Held through a shared_ptr: std::function needs a copyable closure, and a stream cannot be
    // copied.
    std::ifstream file;
    std::uint64_t size = 0;
    bool counted = false;
};

} // namespace

const httpengine::Module* httpengine::module()
{
    // Beside the program (the build's program folder), else where an
    // installed program keeps its modules.
    static const Module* const loaded = []() -> const Module* {
        // Static, so the pointer returned stays valid for the life of the process. The lambda runs
        // once, so a failed load is remembered as well and not tried again.
        static Module found;
        // A program that carries the engine itself (the fuzzing build) needs no module.
        if (void* self = dlopen(nullptr, RTLD_NOW)) {
            found.makeServer = reinterpret_cast<MakeServer>(dlsym(self, kMakeServerSymbol));
            found.answer = reinterpret_cast<AnswerRequest>(dlsym(self, kAnswerSymbol));
            if (found.makeServer && found.answer)
                return &found;
        }
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec)
            return nullptr;
        for (const std::filesystem::path& file :
            {folder / kModuleFile, folder / ".." / MANTARO_MODULE_DIR / kModuleFile}) {
            // RTLD_NOW resolves every function at load, so an unmet dependency fails here and the
            // next path is tried, not in the middle of a request.
            void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                continue;
            found.makeServer = reinterpret_cast<MakeServer>(dlsym(handle, kMakeServerSymbol));
            found.answer = reinterpret_cast<AnswerRequest>(dlsym(handle, kAnswerSymbol));
            if (found.makeServer && found.answer)
                return &found;
            // Only a module lacking an entry point is closed; a good one stays loaded, since the
            // pointers in `found` lead into it.
            dlclose(handle);
        }
        return nullptr;
    }();
    return loaded;
}

THttpServerThread::THttpServerThread(
    std::filesystem::path servedFile, std::uint32_t bytesPerSecond, Progress progress, Failure failure)
    : m_servedFile(std::move(servedFile)), m_bytesPerSecond(bytesPerSecond), m_progress(std::move(progress)),
      m_failure(std::move(failure)), m_token(randomToken())
{
    std::error_code ec;
    // A bare file name has an empty parent, hence ".". The path must be canonical because
    // ResolveRequest compares it as text with canonical paths; on failure it stays empty, and
    // every request is then refused.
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
    // 4096 bytes per second gives 4 / 4.096 * 1000 = 976 ms, the fraction dropped. Rates well
    // above 4,000,000 come out as 0, no pause, which is also the answer for a rate of 0.
    return static_cast<std::uint32_t>(4.0 / static_cast<double>(speed) * 1000.0);
}

bool THttpServerThread::HostAllowed(std::string_view host, std::uint16_t port)
{
    const std::string h = lower(host);
    // Appended rather than a literal + a temporary: GCC 12 at -O3 takes the
    // latter for an overlapping copy (a false -Wrestrict).
    std::string p(1, ':');
    p += std::to_string(port);
    // The port must be there and match: for port 8080 "LocalHost:8080" passes, while "localhost"
    // alone or an empty header does not.
    return h == "localhost" + p || h == kLoopback + p;
}

std::string THttpServerThread::percentEncode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so a UTF-8 letter becomes several escapes: "é.swf" gives "%C3%A9.swf".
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
    std::string_view token, std::string_view decodedPath, const std::filesystem::path& servedFile)
{
    using Verdict = Resolved::Verdict;
    std::string prefix(1, '/');
    prefix += token;
    prefix += '/';
    if (folder.empty() || token.empty() || decodedPath.substr(0, prefix.size()) != prefix)
        return {};
    const std::string_view rest = decodedPath.substr(prefix.size());
    if (rest.empty() || rest.find('\0') != std::string_view::npos || rest.find('\\') != std::string_view::npos)
        return {};
    // Every step must be a plain name: no absolute path, no "." or "..".
    std::size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" start becomes 2, equal to the
    // size, and the last step is empty. For "a" start becomes 2, past the size, and the loop ends.
    while (start <= rest.size()) {
        const std::size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string_view step = rest.substr(start, slash - start);
        if (step.empty() || step == "." || step == "..")
            return {};
        start = slash + 1;
    }
    std::error_code ec;
    // The served file is matched by name before the folder test, so it may itself be a link to a
    // movie kept elsewhere.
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
    // The slash at the end of `inside` keeps a sibling out: "/a/movies2/x" does not begin with
    // "/a/movies/".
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
    // True means carry on. A sleeper, when set, replaces the timed wait, but a stop still ends the
    // transfer.
    if (m_sleeper)
        return m_sleeper(delay) && !m_stopping.load();
    std::unique_lock lock(m_stopMutex);
    m_stopSignal.wait_for(lock, delay, [this] { return m_stopping.load(); });
    return !m_stopping.load();
}

std::string THttpServerThread::Answer(std::string_view request)
{
    const httpengine::Module* engine = httpengine::module();
    if (!engine)
        return {};
    std::string answer;
    engine->answer(handler(), request, answer);
    return answer;
}

httpengine::Handler THttpServerThread::handler()
{
    // Runs on the engine's connection threads, possibly several at once, and so do the progress
    // and failure callbacks. It captures `this`, so the object must outlive the server.
    return [this](std::string_view host, std::string_view path) {
        httpengine::Reply reply;
        if (!HostAllowed(host, m_port)) {
            reply.status = 403;
            return reply;
        }
        const Resolved target = ResolveRequest(m_folder, m_token, path, m_servedFile);
        if (target.verdict != Resolved::Verdict::Ok) {
            // The client sees the same 404 for a refused path and a missing file; only the missing
            // one is reported.
            reply.status = 404;
            if (target.verdict == Resolved::Verdict::Missing && m_failure)
                m_failure("Cannot open file " + target.file.string());
            return reply;
        }
        auto transfer = std::make_shared<Transfer>();
        transfer->file.open(target.file, std::ios::binary);
        std::error_code ec;
        transfer->size = std::filesystem::file_size(target.file, ec);
        if (!transfer->file || ec) {
            reply.status = 500;
            if (m_failure)
                m_failure("Cannot open file " + target.file.string());
            return reply;
        }
        const auto delay = std::chrono::milliseconds(ChunkDelayMs(m_bytesPerSecond));
        reply.size = transfer->size;
        reply.provide = [this, transfer, delay, name = target.file.string()](
                            std::uint64_t offset, std::uint64_t length, const httpengine::Reply::Write& write) {
            // Counted when sending really begins, so a HEAD request adds nothing.
            if (!transfer->counted) {
                transfer->counted = true;
                // The whole size is added at the first piece, so the total given to m_progress
                // runs ahead of the bytes sent.
                m_totalBytes += transfer->size;
            }
            std::array<char, HTTP_CHUNK_SIZE> buffer;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
            transfer->file.seekg(static_cast<std::streamoff>(offset));
            transfer->file.read(buffer.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(transfer->file.gcount());
            // The reply has already promised its size, so when the file yields nothing more the
            // connection has to be broken off.
            if (got == 0) {
                if (m_failure)
                    m_failure("Cannot read file " + name);
                return false;
            }
            if (!write(buffer.data(), got))
                return false;
            // Two halves, so that Stop is heard within half a pause.
            if (!pause(delay / 2) || !pause(delay / 2))
                return false;
            if (m_progress)
                m_progress(static_cast<std::uint32_t>(got), m_totalBytes.load());
            return true;
        };
        return reply;
    };
}

bool THttpServerThread::Start(std::uint16_t preferredPort)
{
    if (running())
        return true;
    const httpengine::Module* engine = httpengine::module();
    if (!engine)
        return false;
    // Stop leaves the flag set; without this reset a restarted server would end each transfer at
    // its first pause.
    m_stopping = false;
    m_handler = handler();
    m_server.reset(engine->makeServer(m_handler, {HTTP_MAX_CONNECTIONS, HTTP_READ_TIMEOUT_S, HTTP_WRITE_TIMEOUT_S}));
    const int port = m_server->bind(preferredPort);
    if (port <= 0) {
        m_server.reset();
        return false;
    }
    // Set before the thread starts, since the handler compares each Host header with it.
    m_port = static_cast<std::uint16_t>(port);
    httpengine::Server* server = m_server.get();
    m_thread = std::thread([server] { server->listen(); });
    // stop() is only heard once the server runs.
    for (int i = 0; i < 2000 && !server->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void THttpServerThread::Stop()
{
    {
        // The flag changes under the mutex so that a pause cannot test it, miss the signal and
        // then sleep its full time.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // Only after the join, because the thread works on this object through a plain pointer. A
    // second Stop finds nothing to do, so the destructor may follow an explicit call.
    m_server.reset();
}

} // namespace mantaro
