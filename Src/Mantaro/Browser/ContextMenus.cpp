/*
 * Turns plain facts about a selection into decisions: a menu with its visible items, an open
 * action, arguments for another program or the text of a tool tip. The functions keep no state and
 * do not call one another, so their order is free. Kinds and write permission come from the caller
 * and are taken as given, without a look at the disk.
 */
#include "Src/Mantaro/Browser/ContextMenus.h"

#include "Src/Mantaro/Model/ShellListHelpers.h"

namespace mantaro::menus {

namespace {

bool hasExtension(const QString& name, const char* extension)
{
    // The extension is passed with its dot: "A.SWF" matches ".swf", "myswf" does not.
    return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

} // namespace

ContextChoice chooseContextMenu(const ContextInput& in)
{
    ContextChoice choice;
    if (!in.onItem) {
        choice.menu = Popup::Folder;
        choice.paste = in.clipboardHasFiles && in.folderWritable;
        choice.properties = false;
        return choice;
    }
    // Leaves the menu at None and the commands off; only properties keeps its default of true.
    if (in.selectedCount <= 0)
        return choice;
    // Comes before the name and kind tests, since those fields describe a single item: two movies
    // get Common.
    if (in.selectedCount >= 2) {
        choice.menu = Popup::Common;
    } else if (!in.isFile) {
        choice.menu = Popup::Common; // Open, the file commands and its Properties
    } else if (hasExtension(in.fileName, ".swf") && (in.kind == 1 || in.kind == 2)) {
        choice.menu = Popup::SWF;
        choice.compressCaption = in.kind == 1 ? QStringLiteral("Compress") : QStringLiteral("Uncompress");
    } else if (hasExtension(in.fileName, ".exe") && in.kind >= 3 && in.kind <= 5) {
        choice.menu = Popup::Projector;
        choice.run = in.nativeProjector;
    } else if (hasExtension(in.fileName, ".as")) {
        choice.menu = Popup::Script;
    } else {
        // The name alone is not enough: "a.swf" with kind 0 ends up here.
        choice.menu = Popup::Common;
    }
    // What a file manager offers on items: copy always; what changes the
    // folder only where the user may write; paste belongs to the folder.
    choice.copy = true;
    choice.cut = in.folderWritable;
    choice.del = in.folderWritable;
    choice.rename = in.folderWritable && in.selectedCount == 1;
    return choice;
}

OpenAction openActionFor(const QString& fileName, int kind, bool nativeProjector)
{
    if (hasExtension(fileName, ".swf") && (kind == 1 || kind == 2))
        return OpenAction::FullScreen;
    // Kinds 4 and 5 give Nothing even when nativeProjector is true.
    if (hasExtension(fileName, ".exe") && kind >= 3 && kind <= 5)
        // A projector made elsewhere is a Windows program: never run, and
        // not handed to the desktop either, which might run it.
        return kind == 3 && nativeProjector ? OpenAction::RunProjector : OpenAction::Nothing;
    if (hasExtension(fileName, ".as"))
        return OpenAction::ScriptEditor;
    return OpenAction::Desktop;
}

QStringList siblingArguments(const QStringList& selection, const QString& extension)
{
    // The size test must come first, as front() needs a list that is not empty.
    if (selection.size() == 1 && selection.front().endsWith(extension, Qt::CaseInsensitive))
        return {selection.front()};
    return {};
}

QString toolTipText(const TipFacts& item)
{
    if (!item.hasPath)
        return item.caption;
    // Decided before the extension, so a folder named "a.swf" gets no movie lines.
    if (item.isFolder)
        return item.fileName + QLatin1Char('\n') + item.modified;
    if (hasExtension(item.fileName, ".swf"))
        return QStringLiteral("%1 - %2\nFlash %3 x %4 frames\n%5 x %6 x %7fps\n%8")
            .arg(item.fileName, shelllist::sizeText(item.size))
            .arg(item.version)
            .arg(item.frameCount)
            .arg(item.width)
            .arg(item.height)
            .arg(item.frameRate)
            .arg(item.modified);
    return item.fileName + QLatin1Char('\n') + item.modified;
}

} // namespace mantaro::menus
