#pragma once
// The main window's stored values and the choice of the folder and file shown
// at start. Reading follows one rule: a value is applied only when present,
// and the first value that cannot be read ends the reading, the ones read
// before it staying in force.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "Src/Mantaro/Model/ShellListHelpers.h"

namespace platform {
class SettingsStore;
}

namespace mantaro {

// What was found in the store; an unset member was absent (or not reached).
struct TMainWindowSettings {
    QStringList Locations; // the non-empty history values, in their order
    std::optional<QString> LastLocation;
    std::optional<int> PreviewWindowWidth;
    std::optional<int> PreviewWindowHeight;
    std::optional<int> PreviewOnExtract;
    std::optional<bool> KeepAspect;
    std::optional<bool> MinimizeToTray;
    std::optional<bool> Autoplay;
    std::optional<bool> ShowSWFOnly;
    std::optional<int> ViewStyle;
    std::optional<QString> AlbumLocation;
    std::optional<bool> CacheEnabled;
    // Every value was read that was there (no read failed).
    bool Complete = false;
};

// Everything the main window writes at close.
struct TMainWindowState {
    QStringList Locations;
    QString LastLocation;
    int PreviewWindowWidth = 304;
    int PreviewWindowHeight = 240;
    int PreviewOnExtract = 0;
    bool KeepAspect = false;
    bool ShowSWFOnly = false;
    bool Autoplay = false;
    bool MinimizeToTray = true;
    int ViewStyle = shelllist::vsDetails; // as stored: 0 thumbnails, 1 icons, 2 list, 3 details
    QString AlbumLocation;
    bool CacheEnabled = true;
};

TMainWindowSettings ReadMainWindowSettings(const platform::SettingsStore& store);

// A pane size read from the settings: kept when within [minimum, limit]
// (limit: what the screen leaves for it), else `fallback`, so that a stored
// value cannot hide the other panes.
int ClampStoredPaneSize(int stored, int minimum, int limit, int fallback);
// False when the store refused a value; the values after it are still tried.
bool WriteMainWindowSettings(platform::SettingsStore& store, const TMainWindowState& state);

struct TPathParts {
    QString Folder; // absolute, unless a network path, which stays as given
    QString Name;
};
// Splits a path given by the user (command line, drop) into its folder and
// file name as text: a network path ("//server/share/a.swf",
// "smb://host/a.swf", "\\\\server\\a.swf") must reach the folder check as given.
TPathParts SplitPath(const QString& path);

struct TStartLocation {
    QString Folder; // without a trailing "/" unless it is the root
    QString File;   // a file name, or empty
};

// The start folder and file: the one command-line argument when there is
// exactly one (and `checkFolder` accepts its folder), else the stored last
// folder, else the first existing history folder, else the program folder.
TStartLocation ResolveStartLocation(const QString& storedFolder, const QStringList& arguments,
    const QStringList& history, const QString& programFolder, const QString& defaultFolder,
    const std::function<bool(const QString&)>& checkFolder);

} // namespace mantaro
