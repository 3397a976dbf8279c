// Runs the real `mantaro` executable: its private temporary folder and its
// single-instance guard only show from outside the process.
#include "Platform/SingleInstance.h"
#include "Tests/Support/Timing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The test programs are built beside the programs, so their own folder is the fallback.
QString mantaroPath()
{
    QString bin = qEnvironmentVariable("MANTARO_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/mantaro");
}

bool waitFor(const std::function<bool()>& condition, int ms = 15000)
{
    return testsupport::waitUntil(condition, ms);
}

// Every process started here ends with the test, whatever happens.
struct Running {
    QProcess process;
    ~Running()
    {
        // A process the test has already seen end is left alone. Any other is killed instead of
        // asked to close, so a hung program cannot outlive a test that returned early from a
        // failed ASSERT.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

class ProgramProcessTest : public ::testing::Test {
protected:
    // Gives each test private runtime, configuration and temporary folders, so the program under
    // test neither meets an instance the user is running nor touches the user's settings.
    void SetUp() override
    {
        if (!QFileInfo(mantaroPath()).isExecutable())
            GTEST_SKIP() << "no mantaro executable at " << mantaroPath().toStdString() << " (MANTARO_BIN_DIR)";
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"run", "config", "tmp"})
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(QLatin1String(sub)));
        ::chmod(QFile::encodeName(path("run")).constData(), 0700);
        // Only the children get these values; the environment of the test process stays as it was.
        // The rest of the system environment is kept, and the offscreen platform lets the program
        // run without a display.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", path("run"));
        m_env.insert("XDG_CONFIG_HOME", path("config"));
        m_env.insert("TMPDIR", path("tmp"));
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    QString path(const char* sub) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(sub); }
    // Has to name the same socket that the program opens under XDG_RUNTIME_DIR; otherwise
    // waitUntilListening() runs into its time limit.
    QString socketPath() const { return path("run") + QStringLiteral("/mantaro.socket"); }

    // Returns once the process exists, which says nothing about its being ready. Tests that talk
    // to it or stop it call waitUntilListening() first. The child's error output goes straight to
    // the test's own.
    void start(Running& r)
    {
        r.process.setProcessEnvironment(m_env);
        r.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r.process.start(mantaroPath(), {});
        ASSERT_TRUE(r.process.waitForStarted(10000));
    }

    // The instance listens once it acknowledges an activation.
    void waitUntilListening()
    {
        // Tried again for up to 15 s, because the first attempts may come before the socket
        // exists.
        ASSERT_TRUE(waitFor([&] { return platform::SingleInstance::sendActivate(socketPath(), 200); }))
            << "the first instance never answered";
    }

    // On Unix terminate() sends SIGTERM. A process that dies of the signal itself would report
    // CrashExit, so this passes only if the program handles it and leaves with code 0.
    void stopNormally(Running& r)
    {
        r.process.terminate();
        ASSERT_TRUE(r.process.waitForFinished(15000));
        EXPECT_EQ(r.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(r.process.exitCode(), 0);
    }

    // Gives bare folder names, not paths; callers put the tmp folder in front.
    QStringList tempAreas() const
    {
        return QDir(path("tmp")).entryList({QStringLiteral("mantaro-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The Running objects are locals of the test body, so their processes have ended before this
    // folder is removed with the fixture.
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

} // namespace

TEST_F(ProgramProcessTest, TempAreaIsPrivateAndGoneAfterNormalExit)
{
    Running first;
    start(first);
    // The folder appears some time after the process has started, so it is polled for. The exact
    // size of 1 also makes front() valid on the next line.
    ASSERT_TRUE(waitFor([&] { return tempAreas().size() == 1; })) << "made at start-up";
    const QString area = path("tmp") + QLatin1Char('/') + tempAreas().front();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(area).constData(), &st), 0);
    // The mask drops the file type bits and leaves the rights: 0700 is access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Stopping a program that is still starting could hit it before it handles the signal, and it
    // would then not end normally.
    waitUntilListening();
    stopNormally(first);
    EXPECT_FALSE(QFileInfo::exists(area)) << "removed at close-down";
}

TEST_F(ProgramProcessTest, TempAreaOfAKilledProcessIsRemovedAtTheNextStart)
{
    QStringList killedAreas;
    {
        Running killed;
        start(killed);
        ASSERT_TRUE(waitFor([&] { return tempAreas().size() == 1; }));
        killedAreas = tempAreas();
        // Leaves a 65536-byte file in the area, so the next start has to remove a folder that is
        // not empty.
        QFile big(path("tmp") + QLatin1Char('/') + killedAreas.front() + QStringLiteral("/mzr_temp#123.swf"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(1 << 16, 'x'));
        big.close();
        killed.process.kill();
        ASSERT_TRUE(killed.process.waitForFinished(5000));
    }
    ASSERT_EQ(tempAreas(), killedAreas) << "a killed process cannot clean up";
    Running next;
    start(next);
    // Both halves are needed: the dead process's area alone already makes the size 1, and while
    // old and new exist side by side the lists differ but the size is 2.
    ASSERT_TRUE(waitFor([&] { return tempAreas().size() == 1 && tempAreas() != killedAreas; }))
        << "the next start removes the dead process's area and makes its own";
    waitUntilListening();
    stopNormally(next);
}

TEST_F(ProgramProcessTest, SecondStartActivatesTheFirstAndExitsZero)
{
    Running first;
    start(first);
    // The second process may start only when the first one answers; before that it could become
    // the first instance itself.
    waitUntilListening();
    Running second;
    start(second);
    ASSERT_TRUE(second.process.waitForFinished(15000)) << "the second instance must end by itself";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running) << "the first instance runs on";
    EXPECT_EQ(tempAreas().size(), 1) << "the second instance made no temporary folder";
    stopNormally(first);
}

TEST_F(ProgramProcessTest, SocketDropsAnythingButTheActivateRequest)
{
    Running first;
    start(first);
    waitUntilListening();
    // Three near misses: another word, the right word with more after it, and the right word with
    // one letter in the wrong case.
    for (const QByteArray& request : {QByteArray("hello\n"), QByteArray("activate now\n"), QByteArray("activatE\n")}) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(request);
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        // Ends when the server closes the connection or nothing comes for 3 s. The state check
        // below tells the two apart, since a silent but open connection would still be connected.
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        answer += socket.readAll();
        EXPECT_TRUE(answer.isEmpty()) << request.constData();
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << request.constData();
    }
    EXPECT_EQ(first.process.state(), QProcess::Running);
    waitUntilListening(); // still serving
    stopNormally(first);
}

TEST_F(ProgramProcessTest, LockOfACrashedInstanceDoesNotBlockANewStart)
{
    {
        Running crashed;
        start(crashed);
        waitUntilListening();
        crashed.process.kill();
        ASSERT_TRUE(crashed.process.waitForFinished(10000));
    }
    ASSERT_TRUE(QFileInfo::exists(path("run") + QStringLiteral("/mantaro.lock"))) << "the crash left its lock";
    Running next;
    start(next);
    // The crashed process is already gone, so only the new one can answer on this socket.
    waitUntilListening();
    EXPECT_EQ(next.process.state(), QProcess::Running) << "the new start became the first instance";
    stopNormally(next);
}
