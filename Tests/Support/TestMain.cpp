// One main for every test program: a QApplication exists (offscreen in CI)
// so widget tests run, or a QGuiApplication for the headless tests that link
// no widgets; settings never touch the user's real files.
#ifdef MANTARO_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The player and the engine hand buffers to C libraries (libswscale,
// libavcodec, libmpg123, zlib) that write outside AddressSanitizer's sight.
// glibc's checking allocator catches their overruns when the block is freed,
// so each test program restarts itself under it once.
void restartUnderCheckingAllocator(char** argv)
{
#ifdef MANTARO_CHECKING_ALLOCATOR
    if (std::getenv("MALLOC_CHECK_") || std::getenv("MANTARO_NO_CHECKING_ALLOCATOR"))
        return;
    const char* preload = std::getenv("LD_PRELOAD");
    const std::string libs = preload && *preload ? std::string(MANTARO_CHECKING_ALLOCATOR) + ":" + preload
                                                 : std::string(MANTARO_CHECKING_ALLOCATOR);
    setenv("LD_PRELOAD", libs.c_str(), 1);
    setenv("MALLOC_CHECK_", "3", 1);
    execv("/proc/self/exe", argv);
    // Not restarted: the tests still run, on the plain allocator.
#else
    (void)argv;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    restartUnderCheckingAllocator(argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The journal of writes in place, away from the user's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("MANTARO_SOURCE_DIR"))
        qputenv("MANTARO_SOURCE_DIR", MANTARO_TEST_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("MANTARO_BIN_DIR"))
        qputenv("MANTARO_BIN_DIR", MANTARO_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef MANTARO_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
