// "Browse For Folder": the folder in and out, the icon file, new and
// removed folders. The dialog is shown without exec(), so nothing blocks.

#include "Tests/Support/ScriptedDialogs.h"
#include "Vcl/VorlFolderDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

namespace {

// Brings expected paths to the form the dialog reports, without doubled or trailing slashes, so
// that they can be compared as text.
QString clean(const QString& p)
{
    return QDir::cleanPath(p);
}

QPushButton* button(vcl::TFolderBrowseDlgForm& dlg, const char* name)
{
    // Looks the button up by object name and gives null if there is none, so renaming a button in
    // the dialog breaks these tests.
    return dlg.findChild<QPushButton*>(QString::fromLatin1(name));
}

QToolButton* toolButton(vcl::TFolderBrowseDlgForm& dlg, const char* name)
{
    return dlg.findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

TEST(FolderDialog, ShowsTheGivenFolderAndOkReturnsTheSelectedOne)
{
    QTemporaryDir dir;
    const QString target = clean(dir.path() + QStringLiteral("/out/projectors"));
    ASSERT_TRUE(QDir().mkpath(target));

    vcl::TFolderBrowseDlgForm dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Browse For Folder"));
    EXPECT_EQ(dlg.minimumSize(), QSize(395, 377));
    EXPECT_TRUE(dlg.FolderPath.isEmpty());
    EXPECT_TRUE(dlg.IconFile.isEmpty());
    EXPECT_EQ(toolButton(dlg, "IconButton")->toolTip(), QStringLiteral("Choose icon"));
    EXPECT_EQ(toolButton(dlg, "CreateFolderButton")->toolTip(), QStringLiteral("Create new folder"));
    EXPECT_EQ(toolButton(dlg, "DeleteFolderButton")->toolTip(), QStringLiteral("Remove a folder"));
    EXPECT_EQ(button(dlg, "OkButton")->text(), QStringLiteral("&OK"));
    EXPECT_EQ(button(dlg, "CancelButton")->text(), QStringLiteral("&Cancel"));

    // The path is set before show(), which is when the dialog takes it over as the selection.
    dlg.FolderPath = target;
    dlg.show();
    EXPECT_EQ(dlg.selectedFolder(), target);

    const QString other = clean(dir.path() + QStringLiteral("/out"));
    // Selecting moves only the tree; FolderPath takes the new value when OK is clicked.
    dlg.selectFolder(other);
    button(dlg, "OkButton")->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.FolderPath, other);
}

// The folder given is in sight once the tree has listed the way to it, not
// left below rows that arrived after the dialog showed.
TEST(FolderDialog, TheGivenFolderIsScrolledIntoSightOnceListed)
{
    QTemporaryDir dir;
    QString target = clean(dir.path());
    for (int level = 0; level < 4; ++level) {
        // Each level gets the folders a00 to a59 beside one z folder. By name the z folder comes
        // after all 60, so the target starts far below the visible rows.
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/a%1").arg(i, 2, 10, QLatin1Char('0'))));
        target += QStringLiteral("/z%1").arg(level);
        ASSERT_TRUE(QDir().mkpath(target));
    }
    vcl::TFolderBrowseDlgForm dlg;
    dlg.FolderPath = target;
    dlg.show();
    QTreeView* tree = dlg.DirTree();
    const auto inSight = [&] {
        const QModelIndex index = dlg.folderModel()->index(target);
        // A row that is partly visible counts as in sight.
        return index.isValid() && tree->viewport()->rect().intersects(tree->visualRect(index));
    };
    QSignalSpy listed(dlg.folderModel(), &QFileSystemModel::directoryLoaded);
    // The target's row appears when its parent folder has been listed, so that is the listing to
    // wait for.
    const QString parent = QFileInfo(target).absolutePath();
    // At most 50 waits of 200 ms, about 10 seconds. Each round looks through all signals so far,
    // since the parent may have been listed during an earlier wait.
    for (int waits = 0; waits < 50; ++waits) {
        bool parentListed = false;
        for (const auto& args : listed)
            parentListed = parentListed || clean(args.front().toString()) == parent;
        if (parentListed)
            break;
        listed.wait(200);
    }
    // Lets events still queued after the listing run, before the position is checked.
    QApplication::processEvents();
    EXPECT_EQ(dlg.selectedFolder(), target);
    EXPECT_TRUE(inSight());
}

TEST(FolderDialog, AMissingFolderShowsTheUsualStartAndCancelKeepsTheFolderPath)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/gone");
    vcl::TFolderBrowseDlgForm dlg;
    dlg.FolderPath = missing;
    dlg.show();
    // A folder that does not exist cannot be selected, so the tree starts at the home folder.
    EXPECT_EQ(dlg.selectedFolder(), clean(QDir::homePath()));

    button(dlg, "CancelButton")->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    // The path stays as the caller gave it, even though it does not exist and the tree shows
    // another folder.
    EXPECT_EQ(dlg.FolderPath, missing);

    // Shown again, OK now returns the tree's selection.
    dlg.show();
    button(dlg, "OkButton")->click();
    EXPECT_EQ(dlg.FolderPath, clean(QDir::homePath()));
}

TEST(FolderDialog, TheIconButtonAsksForAnIconFile)
{
    ScriptedDialogs dialogs;
    dialogs.expectOpenFile({QStringLiteral("/icons/app.ico")}, QStringLiteral("Choose Icon"));
    // The answers are used in order: this one belongs to the second click below.
    dialogs.expectOpenFile({}, QStringLiteral("Choose Icon")); // cancelled: the choice stays
    vcl::TFolderBrowseDlgForm dlg;
    toolButton(dlg, "IconButton")->click();
    EXPECT_EQ(dlg.IconFile, QStringLiteral("/icons/app.ico"));
    const auto calls = dialogs.callsOf(DialogKind::OpenFile);
    // The second answer is still waiting at this point, so only one call is recorded.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file.filter, QStringLiteral("Icons (*.ico)|*.ico"));
    EXPECT_EQ(calls[0].file.defaultSuffix, QStringLiteral("ico"));
    toolButton(dlg, "IconButton")->click();
    EXPECT_EQ(dlg.IconFile, QStringLiteral("/icons/app.ico"));
}

TEST(FolderDialog, CreatesAFolderUnderTheSelectedOneAndRemovesOnlyWhenConfirmed)
{
    QTemporaryDir dir;
    const QString base = clean(dir.path());
    vcl::TFolderBrowseDlgForm dlg;
    dlg.FolderPath = base;
    dlg.show();

    toolButton(dlg, "CreateFolderButton")->click();
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/New Folder")).isDir());
    // The new folder becomes the selection. The base has to be selected again before the next
    // click, or the second folder would be created inside the first.
    EXPECT_EQ(dlg.selectedFolder(), base + QStringLiteral("/New Folder"));
    dlg.selectFolder(base);
    toolButton(dlg, "CreateFolderButton")->click();
    // The name is taken by now, so the next free number is added.
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/New Folder (2)")).isDir());

    ScriptedDialogs dialogs;
    dialogs.expectMessage(platform::MessageResult::No, QStringLiteral("Confirm Folder Delete"));
    dlg.selectFolder(base + QStringLiteral("/New Folder"));
    toolButton(dlg, "DeleteFolderButton")->click();
    // With No the folder stays on disk.
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/New Folder")).isDir());
    const auto boxes = dialogs.callsOf(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Question);
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::YesNo);
    // The question names the folder by its last part, in quotes, so the user can see which one
    // would go.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("'New Folder'")));
}
