// One main for every test program: a QApplication exists (offscreen in CI)
// so widget tests run, and settings never touch the user's real files.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("MANTARO_SOURCE_DIR"))
        qputenv("MANTARO_SOURCE_DIR", MANTARO_TEST_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("MANTARO_BIN_DIR"))
        qputenv("MANTARO_BIN_DIR", MANTARO_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
