#pragma once
// The movie a projector carries: appended to the executable, followed by
// the trailer (0xFA123456, then the movie's length, both 32-bit). An
// enhanced projector carries instead, in the resource image after its
// program, a whole standard projector (RCDATA 140) and its window settings
// (RCDATA 139).

#include <QByteArray>
#include <QString>

namespace projector {

// The movie appended to `executable`, empty when it carries none.
QByteArray readAppendedMovie(const QString& executable);

// What the executable's resource image holds.
struct RuntimeResources {
    QByteArray iconFile;     // the first icon group, as an .ico file; empty when none
    QByteArray settingsText; // RCDATA 139; empty for a standard projector
    QByteArray movie;        // the movie of the standard projector in RCDATA 140
    bool enhanced = false;   // RCDATA 140 is there
};
RuntimeResources readRuntimeResources(const QString& executable);

// The enhanced projector's window settings.
struct WindowSettings {
    QString title;
    bool fullScreen = false;
    int requestedWidth = 0; // a screen resolution asked for; 0 when none
    int requestedHeight = 0;
    int border = 1; // 0 none, 1 fixed size, 2 resizable
    bool center = false;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};
WindowSettings parseWindowSettings(const QByteArray& settingsText);

} // namespace projector
