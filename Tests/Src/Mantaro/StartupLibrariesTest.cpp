// The main program starts without the libraries that only mail and the local
// web server need (TLS, mail transfer): they are loaded when first used, and
// the local web server still works from its module (ServerFolder tests).

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(StartupLibraries, TheProgramLoadsNoMailOrTlsLibraryAtStart)
{
    const QString program = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/mantaro");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no program at " << program.toStdString();
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Widgets"))) << loaded.toStdString();
    for (const char* library : {"libssl.", "libcrypto.", "libcurl", "libgnutls", "libcpp-httplib", "libmantarohttp"})
        EXPECT_FALSE(loaded.contains(QLatin1String(library))) << library;
}

} // namespace
