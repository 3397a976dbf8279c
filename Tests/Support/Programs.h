#pragma once
// Running the suite's real programs from a test: where they are (Timing.h
// has the wait on what only shows from outside the process).

#include "Tests/Support/Timing.h"

#include <QCoreApplication>
#include <QString>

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

} // namespace testsupport
