#pragma once
// The file list's small file manager: the clipboard in the forms Linux file
// managers read and write (text/uri-list with x-special/gnome-copied-files),
// paste with the overwrite question, delete to the desktop's trash, Copy to
// and Move to, rename and new folder. Questions and errors go through the
// dialog service. No result ever replaces a file before it is complete, and
// no file is copied or moved onto itself.

#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

namespace mantaro::fileops {

// --- Clipboard ---
struct ClipboardFiles {
    QStringList paths; // local files only
    bool cut = false;
};
// The two forms, for `paths`; `cut` marks a move.
QMimeData* clipboardData(const QStringList& paths, bool cut);
ClipboardFiles clipboardFiles(const QMimeData* data);
void putOnClipboard(const QStringList& paths, bool cut);
ClipboardFiles clipboardFiles(); // of the system clipboard
bool clipboardHasFiles();

// --- Transfers ---
enum class Transfer { Copy, Move };
// Copies or moves one file or folder to `target`, replacing an existing file
// only once the new one is complete. False (with `error` set) when target
// and source are the same, or the work failed; the source is then intact.
bool transfer(const QString& source, const QString& target, Transfer how, QString* error = nullptr);

// Paste into `folder`: copies (or, for a cut, moves) what the clipboard
// holds; asks "File already exists. Overwrite?" for one existing target, or
// "Some destination files already exist. Overwrite all?" once for several
// (No ends it, nothing written). A copy into the folder it came from gets a
// free name ("a (copy).swf"). Returns the names that arrived; "Operation
// failed" is shown when something could not be transferred.
QStringList paste(QWidget* parent, const QString& folder);
// The same for files dropped on `folder` (copied, or moved when
// `files.cut`); items dropped on the folder they are in stay as they are.
QStringList dropInto(QWidget* parent, const ClipboardFiles& files, const QString& folder);

// Asks, then moves the items to the desktop's trash. Answers the items that
// went; "Operation failed" when one could not.
QStringList moveToTrash(QWidget* parent, const QStringList& paths);
// Above this many items, the trash and delete show their progress.
inline constexpr qsizetype ProgressThreshold = 200;
// Asks, then deletes the items for good (Shift+Delete). Answers the items
// that went; "Operation failed" when one could not.
QStringList deletePermanently(QWidget* parent, const QStringList& paths);

// The Edit menu's Copy to / Move to for the selection.
bool copyOrMoveTo(QWidget* parent, const QStringList& selection, Transfer how);

// The path an item gets when renamed: its folder and the new name. Empty for
// a name that is empty, ".", "..", or holds a "/".
QString renamedPath(const QString& path, const QString& newName);
// Renames after checking the name; an existing item of that name is never
// replaced. Shows what is wrong and answers false.
bool rename(QWidget* parent, const QString& path, const QString& newName);

// Makes "New Folder" (or "New Folder (2)", ...) in `folder`; empty on failure.
QString newFolder(const QString& folder);

// Whether new items may be made in the folder (and so the items in it be
// renamed, moved or deleted).
bool folderWritable(const QString& folder);

} // namespace mantaro::fileops
