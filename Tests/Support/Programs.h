#pragma once
// Running the suite's real programs from a test: where they are, and a wait
// on what only shows from outside the process.

#include "Tests/Support/Timing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <functional>

namespace testsupport {

// The test programs are built beside the programs, so their own folder is
// the fallback when MANTARO_BIN_DIR is not set.
inline QString programPath(const QString& program)
{
    QString bin = qEnvironmentVariable("MANTARO_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QLatin1Char('/') + program;
}

// Polls `condition` until it holds; false when `ms` (scaled for the
// sanitizers) ran out first.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 15000)
{
    QDeadlineTimer deadline(scaledMs(ms));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace testsupport
