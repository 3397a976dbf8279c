/*
 * Answers a movie's dialogs, transfers and fetches from fixed markers and the test's own folder,
 * and plays a scripted socket peer on a loopback port. The dialog and transfer callbacks call
 * `done` before they return. The socket server parses its steps and opens its port in the
 * constructor, then works through them on its own thread. That thread and settle() share
 * m_waitingOn and m_finished under m_lock, which is how a caller learns that the server has
 * nothing left to do for now.
 */
#include "Tools/Harness/StandIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace harness {

flash::OutsideWorld corpusOutsideWorld(const QString& testFolder)
{
    using flash::FileChoice;
    flash::OutsideWorld world;
    world.fileDialog = [](const flash::FileDialogAsk& ask, std::function<void(std::vector<FileChoice>)> done) {
        std::vector<FileChoice> picked;
        if (ask.kind == flash::FileDialogAsk::Kind::Save) {
            if (ask.defaultName.starts_with("debug-success"))
                picked.push_back({{}, ask.defaultName, 0, {}, {}});
        } else {
            bool select = false;
            for (const auto& [description, extensions] : ask.filters)
                select = select || description == "debug-select-success";
            if (select && ask.kind == flash::FileDialogAsk::Kind::Open)
                picked.push_back({{}, "test.txt", 13, {}, {}});
            else if (select)
                for (const char* name : {"test1.txt", "test2.txt", "test3.txt"})
                    picked.push_back({{}, name, 13, {}, {}});
        }
        // Reached for every dialog; an empty list stands for a cancelled one.
        done(std::move(picked));
    };
    world.fileTransfer = [](const flash::FileTransfer& t, std::function<void(flash::FileTransferResult)> done) {
        using Outcome = flash::FileTransferResult::Outcome;
        // The error marker is looked for first, so an address holding both markers answers 404.
        if (t.url.find("debug-error-statuscode") != std::string::npos)
            done({Outcome::HttpError, 404});
        else if (t.url.find("debug-success") != std::string::npos)
            done({Outcome::Complete, 200});
        else
            done({Outcome::IoError, 0});
    };
    world.standInWeb = [folder = QDir(testFolder)](const flash::FetchRequest& r) -> std::optional<flash::FetchResult> {
        const QUrl url(QString::fromStdString(r.url));
        // Cleaning folds doubled slashes and dot segments before the test below: host h with path
        // /a/../b.txt becomes h/b.txt, while h with /../../x becomes ../x and gets no answer.
        const QString path = QDir::cleanPath(url.host() + u'/' + url.path());
        if (url.host().isEmpty() || path.startsWith(u"..") || path.contains(u"/../"))
            return std::nullopt;
        QFile f(folder.filePath(path));
        if (!QFileInfo(f).isFile() || f.size() > static_cast<qint64>(r.maxBytes) || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return flash::FetchResult{true, f.readAll().toStdString()};
    };
    return world;
}

} // namespace harness

namespace harness {

namespace {

// Limits one wait, not a whole step: a Receive starts it afresh for each chunk.
constexpr auto kStepTimeout = std::chrono::seconds(5);
constexpr auto kSettleTimeout = std::chrono::seconds(3);

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

} // namespace

SocketStandIn::SocketStandIn(const QString& scriptPath)
{
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Content that is not a JSON array gives no steps, but the server still listens.
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        const QString type = o.value(QStringLiteral("type")).toString();
        Step step{Step::Disconnect, {}};
        const QJsonArray bytes =
            o.value(type == u"Receive" ? QStringLiteral("expected") : QStringLiteral("payload")).toArray();
        // Each number becomes one byte, zeros included: 72, 105, 0 gives a string of size 3.
        for (const QJsonValue& b : bytes)
            step.bytes += static_cast<char>(b.toInt());
        if (type == u"Receive")
            step.kind = Step::Receive;
        else if (type == u"Send")
            step.kind = Step::Send;
        else if (type == u"WaitForDisconnect")
            step.kind = Step::WaitForDisconnect;
        else if (type != u"Disconnect")
            continue;
        m_steps.push_back(std::move(step));
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname writes it back into
    // address for m_port.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_listen = fd;
    m_port = ntohs(address.sin_port);
    // Started last, because run() reads m_steps and m_listen without the lock.
    m_thread = std::thread([this] { run(); });
}

SocketStandIn::~SocketStandIn()
{
    m_stop = true;
    // Joined before m_listen is closed, since the thread may still be polling it.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

bool SocketStandIn::waitReadable(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kStepTimeout;
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        {
            const std::lock_guard guard(m_lock);
            m_waitingOn = fd;
        }
        pollfd p{fd, POLLIN, 0};
        // Short slices let the loop notice m_stop within about 20 ms; the lock is not held
        // meanwhile, so settle() can look.
        const int ready = ::poll(&p, 1, 20);
        {
            const std::lock_guard guard(m_lock);
            m_waitingOn = -1;
        }
        if (ready > 0)
            return true;
    }
    return false;
}

void SocketStandIn::run()
{
    int connection = -1;
    if (waitReadable(m_listen))
        connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    for (const Step& step : m_steps) {
        if (connection < 0)
            break;
        bool held = true;
        switch (step.kind) {
        case Step::Receive: {
            std::string got;
            while (held && got.size() < step.bytes.size()) {
                char buffer[4096];
                // Never asks for more than the step still lacks, leaving later bytes for the next
                // step: with 10 expected and 4 read, it asks for 6.
                const std::size_t want = std::min(sizeof buffer, step.bytes.size() - got.size());
                const ssize_t n = waitReadable(connection) ? ::recv(connection, buffer, want, 0) : -1;
                if (n <= 0)
                    held = false;
                else
                    got.append(buffer, static_cast<std::size_t>(n));
            }
            held = held && got == step.bytes;
            break;
        }
        case Step::Send:
            for (std::size_t sent = 0; held && sent < step.bytes.size();) {
                // May take only part of the bytes, hence the loop; MSG_NOSIGNAL makes a closed
                // peer an error return instead of a signal that would end the process.
                const ssize_t n = ::send(connection, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
                held = n > 0;
                sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            break;
        case Step::Disconnect:
            ::close(connection);
            // Ends the script at the next step and prevents a second close below.
            connection = -1;
            break;
        case Step::WaitForDisconnect: {
            char buffer[4096];
            // Discards input until the peer closes, an error occurs or a wait times out; none of
            // these stops the script.
            while (waitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {}
            break;
        }
        }
        if (!held)
            break;
    }
    if (connection >= 0)
        ::close(connection);
    const std::lock_guard guard(m_lock);
    m_finished = true;
}

void SocketStandIn::settle()
{
    if (!active())
        return;
    const auto until = std::chrono::steady_clock::now() + kSettleTimeout;
    while (std::chrono::steady_clock::now() < until) {
        int fd = -1;
        {
            const std::lock_guard guard(m_lock);
            if (m_finished)
                return;
            fd = m_waitingOn;
        }
        // A published descriptor is not enough: input may have arrived that the server has not yet
        // picked up. Before a connection is accepted this is the listening socket, where a pending
        // connection counts as readable.
        if (fd >= 0 && !readable(fd))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace harness
