#pragma once
// The Linux place of the browser's button and menu entry: a desktop entry in
// the user's applications folder that offers Pellum for web pages ("Open
// With"), with its icon. Registering twice leaves one entry; unregistering
// removes it. Either refreshes the folder's entry cache when the desktop's
// tool for it is installed.

#include <QString>

namespace pellum {

// $XDG_DATA_HOME/applications (or ~/.local/share/applications) + "/pellum.desktop".
QString DesktopEntryPath();

// Where the entry's icon goes: $XDG_DATA_HOME/icons/hicolor/scalable/apps/pellum.svg.
QString DesktopIconPath();

// The entry's text for the program at `programPath`.
QString DesktopEntryText(const QString& programPath);

// The program path as one argument of a desktop entry's Exec key.
QString QuoteExecArgument(const QString& argument);

// Writes the entry through a replace of the file. False with `error` set on failure.
bool RegisterDesktopEntry(const QString& programPath, QString* error = nullptr);
// Removes the entry; true when none is left.
bool UnregisterDesktopEntry(QString* error = nullptr);

} // namespace pellum
