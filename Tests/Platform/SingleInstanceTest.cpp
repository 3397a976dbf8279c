/*
 * Checks that the first instance raises its activation signal for one exact request and for
 * nothing else, and that the runtime folder it picks is private to the user or none at all. A test
 * client talks to the socket from a second thread while the main thread runs the event loop that
 * answers it. Environment variables are swapped for the length of a test, so the folders used are
 * temporary ones.
 */
#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value)
        : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvVar()
    {
        // qgetenv gives empty bytes both for an unset variable and for one set to nothing, so the
        // flag decides between restoring and unsetting.
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

// The client blocks, so it runs on a thread of its own while this one serves.
template <typename F> auto whileServing(F client)
{
    auto result = std::async(std::launch::async, client);
    // The instance lives on this thread and its socket is served only while events are processed
    // here; a plain get() would leave the client waiting for its timeouts.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // One more pass delivers what arrived just as the client finished, before the caller reads the
    // spy.
    QCoreApplication::processEvents();
    return result.get();
}

QByteArray send(const QString& path, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    // A failed connection returns text, so a test that expects empty bytes cannot pass without
    // connecting.
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

} // namespace

TEST(SingleInstance, FirstInstanceSignalsOnlyForTheActivateRequest)
{
    QTemporaryDir run;
    EnvVar xdg("XDG_RUNTIME_DIR", run.path().toLocal8Bit());
    SingleInstance first(QStringLiteral("unittest"));
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    QSignalSpy spy(&first, &SingleInstance::activateRequested);
    const QString path = first.socketPath();
    EXPECT_TRUE(path.startsWith(run.path()));

    EXPECT_EQ(whileServing([&] { return send(path, "hello\n"); }), QByteArray()) << "dropped without an answer";
    // The message counts as a whole: the right line sent twice raises nothing.
    EXPECT_EQ(whileServing([&] { return send(path, "activate\nactivate\n"); }), QByteArray());
    EXPECT_EQ(spy.count(), 0);

    EXPECT_EQ(whileServing([&] { return send(path, "acti"); }), QByteArray()) << "half a request times out";
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(whileServing([&] { return SingleInstance::sendActivate(path, 5000); }));
    EXPECT_EQ(spy.count(), 1);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is the user's alone";
}

TEST(SingleInstance, UnsafeRuntimeFolderFallsBackToAPrivateOne)
{
    QTemporaryDir tmp;
    const QString open = tmp.path() + QStringLiteral("/open");
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    // Others can read and enter a 0755 folder, so it is turned down and the fallback is made under
    // TMPDIR with the user id in its name.
    EnvVar xdg("XDG_RUNTIME_DIR", open.toLocal8Bit());
    EnvVar tmpdir("TMPDIR", tmp.path().toLocal8Bit());
    const QString folder = SingleInstance::runtimeFolder();
    EXPECT_EQ(folder, tmp.path() + QStringLiteral("/mantaro-runtime-") + QString::number(::getuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's link in its place is not used.
    ::rmdir(QFile::encodeName(folder).constData());
    ASSERT_EQ(::symlink(QFile::encodeName(open).constData(), QFile::encodeName(folder).constData()), 0);
    EXPECT_EQ(SingleInstance::runtimeFolder(), QString());
}
