// The rules behind the list's right-click menus, its double click, the
// sibling programs' arguments and the thumbnail view's tool tips.
#include <gtest/gtest.h>

#include "Src/Mantaro/Browser/ContextMenus.h"

using namespace mantaro;

using namespace mantaro::menus;

// Each row gives one right click and the whole expected choice. Cut and delete need a writable
// folder, copy only a selection, and rename exactly one item in a writable folder.
TEST(ContextMenuRules, MenuAndItemsFollowTheSelectionTheFolderAndTheClipboard)
{
    struct Row {
        const char* what;
        ContextInput in;
        Popup menu;
        const char* compress;
        bool cut, copy, paste, rename, del, run;
    };
    // The clipboard always holds files here, so paste being off in these rows comes from the click
    // being on an item. onItem keeps its default, which the rows rely on to mean just that.
    const auto item = [](int count, bool isFile, const char* name, int kind, bool writable, bool native = false) {
        ContextInput in;
        in.selectedCount = count;
        in.isFile = isFile;
        in.fileName = QLatin1String(name);
        in.kind = kind;
        in.folderWritable = writable;
        in.nativeProjector = native;
        in.clipboardHasFiles = true;
        return in;
    };
    // The three inputs beside the items differ in one field each from this one, showing that paste
    // needs both files in the clipboard and a writable folder.
    ContextInput beside;
    beside.onItem = false;
    beside.folderWritable = true;
    beside.clipboardHasFiles = true;
    ContextInput besideNoClipboard = beside;
    besideNoClipboard.clipboardHasFiles = false;
    ContextInput besideReadOnly = beside;
    besideReadOnly.folderWritable = false;
    // The extension, in any case, and the kind decide together: "broken.swf" with kind 0 gets the
    // common menu, not the movie one. Kind 1 offers Compress and kind 2 Uncompress. Two items get
    // the common menu even when the name is a movie's. Run needs a native projector.
    const Row rows[] = {
        {"plain movie", item(1, true, "m.swf", 1, true), Popup::SWF, "Compress", true, true, false, true, true, false},
        {"compressed movie", item(1, true, "M.SWF", 2, true), Popup::SWF, "Uncompress", true, true, false, true, true,
            false},
        {"movie in a read-only folder", item(1, true, "m.swf", 1, false), Popup::SWF, "Compress", false, true, false,
            false, false, false},
        {".swf that is no movie", item(1, true, "broken.swf", 0, true), Popup::Common, "", true, true, false, true,
            true, false},
        {"Windows projector", item(1, true, "p.exe", 3, true), Popup::Projector, "", true, true, false, true, true,
            false},
        {"projector made here", item(1, true, "p.exe", 4, true, true), Popup::Projector, "", true, true, false, true,
            true, true},
        {"enhanced projector", item(1, true, "p.EXE", 5, true), Popup::Projector, "", true, true, false, true, true,
            false},
        {".exe that is none", item(1, true, "setup.exe", 0, true), Popup::Common, "", true, true, false, true, true,
            false},
        {"script", item(1, true, "a.AS", 0, true), Popup::Script, "", true, true, false, true, true, false},
        {"other file", item(1, true, "notes.txt", 0, true), Popup::Common, "", true, true, false, true, true, false},
        {"two items", item(2, true, "m.swf", 1, true), Popup::Common, "", true, true, false, false, true, false},
        {"one folder", item(1, false, "Sub", 0, true), Popup::Common, "", true, true, false, true, true, false},
        {"one folder in a read-only folder", item(1, false, "Sub", 0, false), Popup::Common, "", false, true, false,
            false, false, false},
        {"nothing selected", item(0, false, "", 0, true), Popup::None, "", false, false, false, false, false, false},
        {"beside the items", beside, Popup::Folder, "", false, false, true, false, false, false},
        {"beside, empty clipboard", besideNoClipboard, Popup::Folder, "", false, false, false, false, false, false},
        {"beside, read-only folder", besideReadOnly, Popup::Folder, "", false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ContextChoice c = chooseContextMenu(r.in);
        EXPECT_EQ(c.menu, r.menu);
        // An empty caption is expected for every menu but the movie one, and a read-only folder
        // does not change the caption.
        EXPECT_EQ(c.compressCaption, QLatin1String(r.compress));
        EXPECT_EQ(c.cut, r.cut);
        EXPECT_EQ(c.copy, r.copy);
        EXPECT_EQ(c.paste, r.paste);
        EXPECT_EQ(c.rename, r.rename);
        EXPECT_EQ(c.del, r.del);
        EXPECT_EQ(c.run, r.run);
    }
}

// Covers the two choices made from a file name: what a double click does, and which paths a
// sibling program is given.
TEST(ContextMenuRules, DoubleClickByKindAndSiblingArguments)
{
    struct Row {
        const char* name;
        int kind;
        bool native;
        OpenAction action;
    };
    // Kind 0 sends a .swf to the desktop instead of the full screen. For an .exe the native flag
    // decides: kind 3 does nothing without it and runs with it.
    const Row rows[] = {
        {"m.swf", 1, false, OpenAction::FullScreen},
        {"m.SWF", 2, false, OpenAction::FullScreen},
        {"m.swf", 0, false, OpenAction::Desktop},
        {"p.exe", 3, false, OpenAction::Nothing},
        {"p.exe", 4, false, OpenAction::Nothing},
        {"p.exe", 5, false, OpenAction::Nothing},
        {"p.exe", 3, true, OpenAction::RunProjector},
        {"a.as", 0, false, OpenAction::ScriptEditor},
        {"notes.txt", 0, false, OpenAction::Desktop},
    };
    for (const Row& r : rows)
        EXPECT_EQ(openActionFor(QLatin1String(r.name), r.kind, r.native), r.action) << r.name << " kind " << r.kind;

    const QStringList one{QStringLiteral("/f/A.AS")};
    // The path comes back unchanged, capitals included, although the extension is matched without
    // regard to case.
    EXPECT_EQ(siblingArguments(one, QStringLiteral(".as")), one);
    EXPECT_TRUE(siblingArguments({}, QStringLiteral(".as")).isEmpty());
    EXPECT_TRUE(
        siblingArguments({QStringLiteral("/f/a.as"), QStringLiteral("/f/b.as")}, QStringLiteral(".as")).isEmpty());
    // One path is not enough: with another extension the result is empty, just as for no path or
    // two.
    EXPECT_TRUE(siblingArguments(one, QStringLiteral(".swf")).isEmpty());
    EXPECT_EQ(siblingArguments({QStringLiteral("/f/m.swf")}, QStringLiteral(".swf")),
        QStringList{QStringLiteral("/f/m.swf")});
}

// The tip has four lines for a movie, two for a folder or another file, and the bare caption for
// an item without a path.
TEST(ContextMenuRules, ToolTipTexts)
{
    TipFacts movie;
    movie.fileName = QStringLiteral("m.swf");
    movie.modified = QStringLiteral("2026-12-14 10:00");
    // Shown in units of 1024 bytes with one decimal, so 2048 becomes "2.0 KB".
    movie.size = 2048;
    movie.version = 6;
    movie.frameCount = 120;
    movie.frameRate = 12;
    movie.width = 550;
    movie.height = 400;
    EXPECT_EQ(toolTipText(movie),
        QStringLiteral("m.swf - 2.0 KB\nFlash 6 x 120 frames\n550 x 400 x 12fps\n2026-12-14 10:00"));
    // Only the name is set. The tip keeps all four lines, hence three line breaks, and shows zeros
    // for facts not known yet. The capital extension still counts as a movie.
    TipFacts uncached;
    uncached.fileName = QStringLiteral("n.SWF");
    EXPECT_EQ(toolTipText(uncached).count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(toolTipText(uncached).contains(QStringLiteral("Flash 0 x 0 frames")));
    TipFacts folder;
    folder.isFolder = true;
    folder.fileName = QStringLiteral("Sub");
    folder.modified = QStringLiteral("yesterday");
    EXPECT_EQ(toolTipText(folder), QStringLiteral("Sub\nyesterday"));
    // The copy keeps the date and changes only the folder flag and the name, so a file that is no
    // movie must give the same two lines as a folder.
    TipFacts other = folder;
    other.isFolder = false;
    other.fileName = QStringLiteral("notes.txt");
    EXPECT_EQ(toolTipText(other), QStringLiteral("notes.txt\nyesterday"));
    TipFacts virtualItem;
    // Without a path the caption is the whole text, with no line break and no empty date line
    // after it.
    virtualItem.hasPath = false;
    virtualItem.caption = QStringLiteral("Trash");
    EXPECT_EQ(toolTipText(virtualItem), QStringLiteral("Trash"));
}
