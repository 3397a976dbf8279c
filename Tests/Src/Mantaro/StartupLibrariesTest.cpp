// The main program starts without the libraries that only mail, the local
// web server and embedded video need (TLS, mail transfer, the video codecs
// with the sixty libraries they bring): they are loaded when first used; the
// local web server still works from its module (ServerFolder tests) and video
// still decodes (VideoDecoder tests).

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(StartupLibraries, TheProgramLoadsNoMailTlsOrVideoLibraryAtStart)
{
    const QString program = qEnvironmentVariable("MANTARO_BIN_DIR") + QStringLiteral("/mantaro");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no program at " << program.toStdString();
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Widgets"))) << loaded.toStdString();
    for (const char* library : {"libssl.", "libcrypto.", "libcurl", "libgnutls", "libcpp-httplib", "libmantarohttp",
             "libavcodec", "libswscale", "libx265"})
        EXPECT_FALSE(loaded.contains(QLatin1String(library))) << library;
}

} // namespace
