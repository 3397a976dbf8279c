/*
 * Uses a lock file to decide which process of a program runs as the first, and a local socket
 * through which later ones ask it to come forward. start() settles the role: the process that gets
 * the lock listens, and one that finds it held calls sendActivate(). acceptConnections() checks
 * what each peer sends and emits activateRequested() after a complete request. It is driven by
 * signals, so the first instance answers only while its event loop runs, whereas the client side
 * blocks and needs no loop.
 */
#include "Platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder fit for the lock and the socket: a real folder (no symlink) of
// this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    // lstat() looks at the link itself, so a symlink fails the directory test. Any group or other
    // permission bit also fails: 0700 passes, 0750 does not.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 077) == 0;
}

constexpr int kRequestLength = 9; // "activate\n"

} // namespace

SingleInstance::SingleInstance(const QString& program, QObject* parent)
    : QObject(parent), m_program(program), m_folder(runtimeFolder())
{}

SingleInstance::~SingleInstance()
{
    // Closing removes the socket file, and this happens while m_lock is still held. A successor
    // that gets the lock afterwards cannot have its new socket removed from here.
    if (m_server)
        m_server->close();
}

QString SingleInstance::runtimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && isPrivateFolder(xdg))
        return QString::fromLocal8Bit(xdg);
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty() || !base.startsWith('/'))
        base = "/tmp";
    const QByteArray own = base + "/mantaro-runtime-" + QByteArray::number(::getuid());
    // An existing folder is normal after an earlier run; the check below decides whether its owner
    // and mode are acceptable.
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? QString::fromLocal8Bit(own) : QString();
}

QString SingleInstance::lockPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + m_program + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + m_program + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::start(int answerTimeoutMs)
{
    if (m_folder.isEmpty())
        return Role::Unguarded;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a live holder counts; a lock left by a crash is stale at once.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // LockFailedError means that another process holds the lock. Other errors mean that no
        // lock can be had, so the program runs unguarded instead of ending as a second instance.
        if (m_lock->error() != QLockFile::LockFailedError)
            return Role::Unguarded;
        m_activated = sendActivate(socketPath(), answerTimeoutMs);
        return Role::Second;
    }
    // The socket of a crashed instance may still lie there: we hold the lock, so it is ours to remove.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    // Failing to listen is only logged: the lock still makes this process the first, but later
    // starts then get no acknowledgement.
    if (!m_server->listen(socketPath()))
        qWarning(
            "single instance: cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::First;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that says nothing is dropped.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        // One buffer per connection, shared with the lambda, because the request may arrive in
        // several pieces.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            // Reads at most one byte beyond the request, enough to notice a longer one without
            // storing all of it. "acti" is a valid beginning and waits for more; "actx" or
            // "activate\nx" is dropped.
            received->append(socket->read(kRequestLength + 1 - received->size()));
            const QByteArray request(Request);
            if (!request.startsWith(*received) || socket->bytesAvailable() > 0) {
                socket->abort();
                return;
            }
            if (*received != request)
                return; // more to come
            socket->write(Acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            // Emitted last, so the acknowledgement is already on its way before a slot spends time
            // raising a window.
            emit activateRequested();
        });
    }
}

bool SingleInstance::sendActivate(const QString& socketPath, int timeoutMs)
{
    if (socketPath.isEmpty())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    // The first instance may hold the lock but not listen yet: try again until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // Each attempt is capped at 500 ms within the overall deadline. Only connecting is
        // retried; once connected, any failure ends the call.
        if (!socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 500)))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(Request);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
        QByteArray answer;
        const QByteArray ack(Acknowledgement);
        while (answer.size() < ack.size() && !deadline.hasExpired()) {
            // Bytes already buffered are tested first, because waitForReadyRead() waits for new
            // ones and could run into the deadline with the answer at hand.
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
            answer += socket.read(ack.size() - answer.size());
        }
        return answer == ack;
    }
    return false;
}

} // namespace platform
