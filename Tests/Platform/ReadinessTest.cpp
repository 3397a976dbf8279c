// MANTARO_READY_FILE: a script that starts a program learns from that file
// (the program's process id) that its window is up. The file is written
// once: a script reading it later must never find it emptied by a rewrite.
#include "Platform/Program.h"
#include "Tests/Support/Timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ProgramReadiness, TheReadyFileIsWrittenOnceTheWindowShowsAndNeverAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ready = dir.filePath(QStringLiteral("ready"));
    qputenv("MANTARO_READY_FILE", ready.toLocal8Bit());
    platform::ProgramSession session(QStringLiteral("readiness-test"), false);
    qunsetenv("MANTARO_READY_FILE");
    QWidget window;
    session.setMainWindow(&window);
    window.show();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return QFileInfo(ready).size() > 0;
        },
        5000));
    QFile f(ready);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toLongLong(), QCoreApplication::applicationPid());
    f.close();

    // Gone, it stays gone through many of the check's rounds (20 ms each).
    ASSERT_TRUE(QFile::remove(ready));
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(QFileInfo::exists(ready));
}

} // namespace
