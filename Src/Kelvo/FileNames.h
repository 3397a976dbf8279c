#pragma once
// Kelvo's uses of file names beyond the conversions of Platform/FileNames.h,
// through which every path of a document goes so that names that are not
// UTF-8 lead back to their files.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "Platform/FileNames.h"

namespace kelvo {

// The name for people: each stray byte shows as U+FFFD.
QString shownFileName(const QString& name);

// Invalid when the file cannot be read.
QDateTime fileModificationTime(const QString& path);
// The absolute form of `path` (the current folder in front of a relative one).
QString absoluteFileName(const QString& path);

} // namespace kelvo
