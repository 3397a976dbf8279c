#pragma once
// The movie a projector carries: appended to the executable, followed by
// the trailer (0xFA123456, then the movie's length, both 32-bit).

#include <QByteArray>
#include <QString>

namespace projector {

// The movie appended to `executable`, empty when it carries none.
QByteArray readAppendedMovie(const QString& executable);

} // namespace projector
