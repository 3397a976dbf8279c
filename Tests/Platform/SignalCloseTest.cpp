// SIGTERM, SIGINT or SIGHUP (logout, shutdown, kill) close every program of
// the suite as its Exit command does: the real executables are started with
// a document open, signalled once their window is up, and must end with code
// 0 after writing their settings.
#include "Tests/Support/MovieBytes.h"
#include "Tests/Support/Timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The folder of the test program itself serves when MANTARO_BIN_DIR is not set.
QString programPath(const QString& name)
{
    QString bin = qEnvironmentVariable("MANTARO_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QLatin1Char('/') + name;
}

// True only if the file opened and took every byte, so a document cut short cannot pass as
// written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray smallMovie()
{
    testsupport::Bytes movie = testsupport::StageMovieHeader(6, 12, 1);
    // A tag header is a 16-bit word, low byte first, with the tag code above the six length bits.
    // ShowFrame is code 1 with no content: 1 << 6 = 0x40, giving the bytes 40 00. End is 00 00.
    for (const std::uint8_t b :
        {std::uint8_t{0x40}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) // ShowFrame, End
        movie.push_back(b);
    // Comes after the last byte has been added, because the header holds the length of the whole
    // movie.
    testsupport::SetMovieLength(movie);
    return QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size()));
}

struct Program {
    const char* executable;
    const char* settingsFile; // under the configuration folder
    const char* document;     // the file it opens
    int signal;
};

class SignalCloseTest : public ::testing::TestWithParam<Program> {};

TEST_P(SignalCloseTest, ASignalClosesTheProgramAsExitDoes)
{
    const Program& p = GetParam();
    const QString exe = programPath(QLatin1String(p.executable));
    if (!QFileInfo(exe).isExecutable())
        GTEST_SKIP() << "no executable at " << exe.toStdString() << " (MANTARO_BIN_DIR)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(QLatin1String(p.document));
    // The extension decides what is written: a page together with the movie it embeds, a bare
    // movie, or else a line of script.
    if (document.endsWith(QLatin1String(".html"))) {
        // A saved page with one movie in its files folder, as a browser leaves it.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("page_files"))));
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("page_files/intro.swf")), smallMovie()));
        ASSERT_TRUE(writeFile(document, "<embed src=\"page_files/intro.swf\">"));
    } else {
        ASSERT_TRUE(writeFile(document, document.endsWith(QLatin1String(".swf")) ? smallMovie() : "stop();\r\n"));
    }

    // Repeated because a close by signal depends on timing, and one good run would prove little.
    constexpr int RUNS = 20;
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // A fresh folder for each run. With a shared one, the ready file and the settings of the
        // run before would satisfy the checks below at once.
        const QString root = dir.filePath(QStringLiteral("run%1").arg(run));
        for (const char* sub : {"run", "config", "tmp"})
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
        ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700);
        const QString ready = root + QStringLiteral("/ready");
        const QString settings = root + QStringLiteral("/config/") + QLatin1String(p.settingsFile);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
        env.insert("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
        env.insert("TMPDIR", root + QStringLiteral("/tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program creates this file when its window is up, which is the moment the signal may
        // be sent.
        env.insert("MANTARO_READY_FILE", ready);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(exe, {document});
        ASSERT_TRUE(process.waitForStarted(10000));

        // Also ends when the process does, so a program that dies at start-up fails the test at
        // once and not after 30 s.
        const bool up = testsupport::waitUntil(
            [&] { return QFileInfo::exists(ready) || process.state() == QProcess::NotRunning; }, 30000);
        // The wait succeeds for a dead process too, so its state is looked at again; the signal
        // below needs a live process id.
        if (!up || process.state() == QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            FAIL() << p.executable << " never showed its window";
        }
        ::kill(pid_t(process.processId()), p.signal);
        if (!process.waitForFinished(15000)) {
            // FAIL returns from the test, so the hung program is ended first.
            process.kill();
            process.waitForFinished(5000);
            FAIL() << p.executable << " did not end after the signal";
        }
        // A signal left to its default action would end the process as CrashExit; a normal exit
        // shows that the program caught it and closed by itself.
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << p.executable << " crashed";
        ASSERT_EQ(process.exitCode(), 0);
        ASSERT_TRUE(QFileInfo::exists(settings)) << p.executable << " wrote no settings";
        // Only an EXPECT, so the remaining runs still take place when something is left over.
        EXPECT_TRUE(QDir(root + QStringLiteral("/tmp")).isEmpty()) << "its temporary folder is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SignalCloseTest,
    ::testing::Values(Program{"kelvo", "Vorlane/Kelvo.conf", "script.as", SIGTERM},
        Program{"drovane", "Vorlane/Drovane.conf", "movie.swf", SIGTERM},
        Program{"mantaro", "Vorlane/Mantaro.conf", "movie.swf", SIGTERM},
        Program{"pellum", "Vorlane/Pellum.conf", "page.html", SIGTERM},
        Program{"kelvo", "Vorlane/Kelvo.conf", "script.as", SIGHUP}),
    [](const ::testing::TestParamInfo<Program>& param) {
        // Test names must be unique within the suite, and kelvo is listed twice; the ending makes
        // them kelvoTerminate and kelvoHangup.
        return std::string(param.param.executable) + (param.param.signal == SIGHUP ? "Hangup" : "Terminate");
    });

} // namespace
