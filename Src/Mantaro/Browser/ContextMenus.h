#pragma once
// The plain rules behind the file list's right-click menus, its double
// click, its tool tips and the start of the sibling programs: what the
// selection is in, what comes out. No widget and no file access here.

#include <QString>
#include <QStringList>

namespace mantaro::menus {

enum class Popup { None, SWF, Projector, Script, Common, Folder };

struct ContextInput {
    bool onItem = true; // false: the click was beside the items
    int selectedCount = 0;
    bool isFile = false;          // the one selected item is a file (not a folder)
    QString fileName;             // of the one selected item
    int kind = 0;                 // its TSWFFileKind
    bool nativeProjector = false; // a projector made for this system (it may be run)
    bool folderWritable = false;  // the folder shown
    bool clipboardHasFiles = false;
};

struct ContextChoice {
    Popup menu = Popup::None;
    QString compressCaption; // "Compress" / "Uncompress" for a movie
    bool cut = false, copy = false, paste = false, rename = false, del = false;
    bool run = false;       // a projector's "Run"
    bool properties = true; // the folder menu has none: no properties of a folder here
};

// Which menu opens and which of its file items show.
ContextChoice chooseContextMenu(const ContextInput& in);

// What a double click (or Enter) on a file does.
enum class OpenAction { FullScreen, RunProjector, ScriptEditor, Desktop, Nothing };
OpenAction openActionFor(const QString& fileName, int kind, bool nativeProjector);

// The arguments the script editor or the annotator get: the one selected
// item when exactly one is selected and it has the extension (".as" or
// ".swf", any letter case); nothing otherwise.
QStringList siblingArguments(const QStringList& selection, const QString& extension);

// The thumbnail view's tool tip for an item.
struct TipFacts {
    bool hasPath = true;
    bool isFolder = false;
    QString caption;  // what the list shows
    QString fileName; // with extension
    QString modified; // as the list shows it
    qint64 size = 0;
    int version = 0, frameCount = 0, frameRate = 0, width = 0, height = 0;
};
QString toolTipText(const TipFacts& item);

} // namespace mantaro::menus
