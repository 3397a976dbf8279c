// The selection turned into the main window's facts, working file, status
// texts and tool state; the location box's Enter; sorting and filtering.

#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Tests/Support/ScriptedDialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThread>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <atomic>
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using namespace filelisttest;
using namespace shelllist;

namespace {

// Runs the file list and the folder tree against real files on disk: a test writes a folder, lets
// the widget fill, changes the selection, order or view, and compares what the widget tells with
// what was written. The fixture shares one folder of five files and a subfolder, listed with its
// header facts in before a test body starts. A small folder is filled within the call that asks
// for it; a large one, or a change on disk, comes through the event loop, so those tests wait on
// signals or poll. Tests outside the fixture need their own names, sizes or header reader.
class FileListSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        moviePath = folder.write(QStringLiteral("movie.swf"), movie(6, 120, 12, 550, 400));
        packedPath = folder.write(QStringLiteral("packed.swf"), movie(6, 10, 15, 640, 480, true));
        playerPath = folder.write(QStringLiteral("player.exe"), projector(movie(5, 2, 12, 200, 100)));
        // Its name says movie but no header can be read from its text, so it is later expected
        // with flash kind 0 and as an OtherFile.
        badPath = folder.writeText(QStringLiteral("bad.swf"), QByteArray("no movie in here, just a few words"));
        textPath = folder.writeText(QStringLiteral("readme.txt"), QByteArray(3000, 'r'));
        subPath = folder.makeFolder(QStringLiteral("sub"));
        ASSERT_TRUE(list.setFolder(folder.path()));
        // Without this wait a report could meet a row whose header is still unread. A failed
        // ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(waitForFacts(*list.model()));
    }

    // Asks the disk at the time of the call, so no expectation has to repeat the byte count of a
    // built movie.
    qint64 sizeOf(const QString& path) const { return QFileInfo(path).size(); }

    // Declared before the list, so it is destroyed after it: members go in reverse order.
    MovieFolder folder;
    FileListWidget list;
    QString moviePath, packedPath, playerPath, badPath, textPath, subPath;
};

} // namespace

TEST_F(FileListSelection, OneMovieFillsFlashInfoAndTheWorkingFile)
{
    QSignalSpy changed(&list, &FileListWidget::selectionChanged);
    ASSERT_TRUE(list.selectFileByName(QStringLiteral("movie.swf")));
    // At least one, not exactly one: the number of signals a selection sends is not part of the
    // rule.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(list.selectedPaths(), QStringList{moviePath});

    // The FlashInfo passed in is the one held so far. It is empty here, so the values expected
    // below can only come from the selected movie.
    const SelectionReport report = list.selectionReport(TFlashInfo{});
    EXPECT_EQ(report.kind, SelectionKind::Movie);
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.panel1, QStringLiteral("movie.swf"));
    EXPECT_EQ(report.panel2, sizeText(sizeOf(moviePath)));
    EXPECT_TRUE(report.restartPreview);
    EXPECT_TRUE(report.setsFlashInfo);
    TFlashInfo expected;
    expected.Enabled = true;
    expected.FileName = moviePath;
    // 1 is a plain movie. The table in the next test gives the others: 2 compressed, 3 projector,
    // 0 for a file with no readable movie.
    expected.Kind = 1;
    expected.Version = 6;
    expected.FileSize = sizeOf(moviePath);
    expected.FrameCount = 120;
    expected.FrameRate = 12;
    expected.Width = 550;
    expected.Height = 400;
    EXPECT_EQ(report.flashInfo, expected);
    EXPECT_TRUE(report.setsWorkingFile);
    EXPECT_EQ(report.workingFile, moviePath);
    EXPECT_EQ(report.lastSelectedFile, moviePath);
    EXPECT_TRUE(toolState(report.tools).enabled(ToolItem::ExportButton));
}

TEST_F(FileListSelection, EachKindOfSingleSelection)
{
    TFlashInfo before;
    // A path outside the test folder: where a report gives it as the working file, it was carried
    // over from the argument and not taken from the selection.
    before.FileName = QStringLiteral("/earlier/choice.swf");
    const struct {
        QString name;
        SelectionKind kind;
        int flashKind;
        bool setsFlashInfo;
        QString workingFile;
        bool sizeShown;
    } cases[] = {
        // A compressed movie's working copy is made when a tool needs it.
        {QStringLiteral("packed.swf"), SelectionKind::Movie, 2, true, QString(), true},
        {QStringLiteral("player.exe"), SelectionKind::Projector, 3, true, playerPath, true},
        {QStringLiteral("bad.swf"), SelectionKind::OtherFile, 0, true, badPath, true},
        // Other items leave FlashInfo and take its file as the working file.
        {QStringLiteral("readme.txt"), SelectionKind::OtherFile, 0, false, before.FileName, true},
        {QStringLiteral("sub"), SelectionKind::Folder, 0, false, before.FileName, false},
    };
    // The cases share one list, so each selection also has to replace the one before it. The name
    // in every message tells which case failed.
    for (const auto& c : cases) {
        ASSERT_TRUE(list.selectFileByName(c.name)) << c.name.toStdString();
        const SelectionReport report = list.selectionReport(before);
        EXPECT_EQ(report.kind, c.kind) << c.name.toStdString();
        EXPECT_EQ(report.setsFlashInfo, c.setsFlashInfo) << c.name.toStdString();
        // For the text file and the folder the report does not set FlashInfo, so its contents are
        // left unchecked there.
        if (c.setsFlashInfo) {
            EXPECT_EQ(report.flashInfo.Kind, c.flashKind) << c.name.toStdString();
            // bad.swf shows the difference: it is named in FlashInfo, yet with kind 0 it is not
            // enabled.
            EXPECT_EQ(report.flashInfo.Enabled, c.flashKind != 0) << c.name.toStdString();
            EXPECT_EQ(report.flashInfo.FileName, folder.file(c.name)) << c.name.toStdString();
        }
        EXPECT_EQ(report.workingFile, c.workingFile) << c.name.toStdString();
        EXPECT_EQ(report.panel1, c.name);
        // Only the folder has no size to show, so its second panel stays empty.
        EXPECT_EQ(report.panel2.isEmpty(), !c.sizeShown) << c.name.toStdString();
        EXPECT_EQ(report.tools.kind, c.kind);
    }
}

TEST_F(FileListSelection, SeveralItemsCountTheirSizeAndOfferTheBatchTools)
{
    list.selectFileByName(QStringLiteral("movie.swf"));
    auto* selection = list.detailsView()->selectionModel();
    // Select without Clear adds to the movie already selected, and Rows widens the index in column
    // 0 to its whole row. The result is three rows: movie, projector and text file.
    for (const QString& name : {QStringLiteral("player.exe"), QStringLiteral("readme.txt")})
        selection->select(list.model()->index(list.model()->rowOfName(name), 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const SelectionReport report = list.selectionReport(TFlashInfo{});
    EXPECT_EQ(report.kind, SelectionKind::Several);
    EXPECT_EQ(report.panel1, QStringLiteral("3 files selected"));
    // The text file counts in the total too, although no tool for movies applies to it.
    EXPECT_EQ(report.panel2, sizeText(sizeOf(moviePath) + sizeOf(playerPath) + sizeOf(textPath)));
    EXPECT_TRUE(report.tools.hasMovie);
    EXPECT_TRUE(report.tools.hasProjector);
    EXPECT_EQ(report.flashInfo.FileName, playerPath); // the projector found is copied into FlashInfo
    // A single movie restarts the preview; a selection of several leaves it alone even though a
    // movie is among them.
    EXPECT_FALSE(report.restartPreview);

    list.clearSelection();
    const SelectionReport none = list.selectionReport(TFlashInfo{});
    EXPECT_EQ(none.kind, SelectionKind::None);
    // An empty selection is the case that stops the preview, and it forgets the last selected file
    // as well.
    EXPECT_TRUE(none.stopPreview);
    EXPECT_TRUE(none.lastSelectedFile.isEmpty());
}

TEST(FileListSelectionEarly, AMovieSelectedBeforeItsFactsArriveIsReadAtOnce)
{
    MovieFolder folder;
    const QString path = folder.write(QStringLiteral("early.swf"), movie(7, 30, 25, 320, 200));
    // Workers wait until released; the user-interface thread reads at once.
    QSemaphore gate;
    // Built after the gate, so destroyed before it: the reader given to its model holds a
    // reference to the gate.
    FileListWidget list;
    // The same reader serves both sides. On a worker it blocks at the gate; on the user-interface
    // thread it goes straight to the file, so facts that arrive while the gate is shut must have
    // been read there.
    list.model()->setFactsReader([&gate](const QString& p) {
        if (QThread::currentThread() != qApp->thread())
            gate.acquire();
        return readHeaderFacts(p);
    });
    ASSERT_TRUE(list.setFolder(folder.path()));
    // Proves the setup: the one header is still unread when the movie is selected.
    EXPECT_EQ(list.model()->pendingFacts(), 1);
    ASSERT_TRUE(list.selectFileByName(QStringLiteral("early.swf")));
    const SelectionReport report = list.selectionReport(TFlashInfo{});
    EXPECT_EQ(report.kind, SelectionKind::Movie);
    EXPECT_EQ(report.flashInfo.Version, 7);
    EXPECT_EQ(report.flashInfo.FrameCount, 30);
    EXPECT_EQ(report.workingFile, path);
    // Nothing has been released yet, so the direct read alone has settled the row.
    EXPECT_EQ(list.model()->pendingFacts(), 0);
    // Must come before waitForWorkers, which would otherwise wait for a worker stuck at the gate.
    // Permits are kept by the semaphore, so a worker that gets there later passes too.
    gate.release(10);
    list.model()->updater().waitForWorkers();
}

TEST_F(FileListSelection, ARefillSelectsTheSameFileAgain)
{
    list.selectFileByName(QStringLiteral("movie.swf"));
    QSignalSpy filled(&list, &FileListWidget::filled);
    list.refresh();
    // Checked without waiting: a folder this small is read again before refresh returns.
    ASSERT_EQ(filled.count(), 1);
    // The signal's first argument tells whether the earlier selection was found again in the new
    // rows.
    EXPECT_TRUE(filled.at(0).at(0).toBool());
    EXPECT_EQ(list.selectedPaths(), QStringList{moviePath});

    // Another folder has no such file: nothing is selected there.
    ASSERT_TRUE(list.setFolder(subPath));
    ASSERT_EQ(filled.count(), 2);
    EXPECT_FALSE(filled.at(1).at(0).toBool());
    EXPECT_TRUE(list.selectedPaths().isEmpty());
}

TEST_F(FileListSelection, ActivatingAFolderEntersItAndAFileIsReported)
{
    QSignalSpy folderChanged(&list, &FileListWidget::folderChanged);
    QSignalSpy activated(&list, &FileListWidget::itemActivated);
    auto* view = list.detailsView();
    // Emitting the view's own signal stands for the user's double click or Enter, with no need for
    // a shown window.
    emit view->activated(list.model()->index(list.model()->rowOfName(QStringLiteral("movie.swf")), 0));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), moviePath);
    // The row is looked up by name, so the test does not depend on where the folder is sorted.
    emit view->activated(list.model()->index(list.model()->rowOfName(QStringLiteral("sub")), 0));
    ASSERT_EQ(folderChanged.count(), 1);
    EXPECT_EQ(list.folder(), subPath);
    list.goUp();
    EXPECT_EQ(list.folder(), folder.path());
}

// Up from a folder into a large one: the folder come from is selected once
// the large folder's rows, read in the background, come in.
TEST(FileListLargeFolder, UpSelectsTheFolderComeFromWhenTheRowsCome)
{
    MovieFolder folder;
    // Enough files for the rows to be read in the background, which is the case this test is
    // about.
    for (int i = 0; i < 1200; ++i)
        folder.writeText(QStringLiteral("n%1.txt").arg(i), "x");
    const QString sub = folder.makeFolder(QStringLiteral("zz"));
    FileListWidget list;
    ASSERT_TRUE(list.setFolder(sub));
    QSignalSpy filled(&list, &FileListWidget::filled);
    list.goUp();
    // The new folder is reported at once, even while its rows are still on their way.
    EXPECT_EQ(list.folder(), folder.path());
    // The count is looked at first because wait only sees signals sent after it starts; one that
    // had already come would let it run into its timeout.
    ASSERT_TRUE(filled.count() > 0 || filled.wait(20000));
    // 1200 files and the one subfolder.
    EXPECT_EQ(list.model()->rowCount(), 1201);
    EXPECT_EQ(list.selectedPaths(), QStringList{sub});
}

TEST_F(FileListSelection, EnterOnAMissingFolderOnlyBeeps)
{
    testsupport::ScriptedDialogs dialogs;
    // An empty result is how a location that could not be opened is told to the caller.
    EXPECT_TRUE(list.openTypedLocation(folder.file(QStringLiteral("nowhere"))).isEmpty());
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), 1u);
    EXPECT_TRUE(dialogs.callsOf(testsupport::DialogKind::MessageBox).empty());
    EXPECT_EQ(list.folder(), folder.path());

    // A folder typed with a trailing slash is shown under its clean name.
    EXPECT_EQ(list.openTypedLocation(subPath + QStringLiteral("/")), subPath);
    EXPECT_EQ(list.folder(), subPath);
    // Still the one beep from before: opening a folder that exists adds no call.
    EXPECT_EQ(dialogs.calls().size(), 1u);
}

TEST_F(FileListSelection, ASecondClickOnAColumnSortsDescending)
{
    FileListModel* model = list.model();
    // Reads the rows anew at each call, so the same lambda shows the order before and after a
    // sort.
    auto names = [model] {
        QStringList n;
        for (int r = 0; r < model->rowCount(); ++r)
            n << model->nameAt(r);
        return n;
    };
    EXPECT_EQ(names(), (QStringList{"sub", "bad.swf", "movie.swf", "packed.swf", "player.exe", "readme.txt"}));

    QHeaderView* header = list.detailsView()->header();
    // The list starts sorted by name, so this single click already counts as the second one on
    // that column and turns the order round.
    emit header->sectionClicked(FileListModel::ColName);
    EXPECT_EQ(list.sortOrder(), Qt::DescendingOrder);
    // Descending is the full reverse: the folder, first in ascending order, goes to the end as
    // well.
    EXPECT_EQ(names(), (QStringList{"readme.txt", "player.exe", "packed.swf", "movie.swf", "bad.swf", "sub"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another column starts ascending; the arrange items do the same.
    list.arrangeBy(FileListModel::ColType);
    EXPECT_EQ(list.sortColumn(), int(FileListModel::ColType));
    EXPECT_EQ(list.sortOrder(), Qt::AscendingOrder);
    list.arrangeBy(FileListModel::ColType);
    EXPECT_EQ(list.sortOrder(), Qt::DescendingOrder);

    // setSort takes the order as given, whereas arrangeBy turns it round when the column is
    // already the one in use.
    list.setSort(FileListModel::ColSize, Qt::AscendingOrder);
    // Starts at 2 so that the first pair compared is rows 1 and 2. Row 0 is the folder, which
    // stands ahead of the files whatever their sizes.
    for (int r = 2; r < model->rowCount(); ++r)
        EXPECT_LE(model->recordAt(r - 1)->Size, model->recordAt(r)->Size);

    // The selection follows its file through a new order.
    list.selectFileByName(QStringLiteral("player.exe"));
    // Size is already the sort column, so this turns the order to descending and moves the rows
    // under the selection.
    list.arrangeBy(FileListModel::ColSize);
    EXPECT_EQ(list.selectedPaths(), QStringList{playerPath});
}

TEST_F(FileListSelection, MoviesOnlyKeepsFoldersAndSwfFilesAndUpdatesTheTotals)
{
    // The capital letters check that the filter ignores case in the ending.
    folder.write(QStringLiteral("LOUD.SWF"), movie(6, 1, 12, 10, 10));
    QSignalSpy totals(&list, &FileListWidget::statusTotalsChanged);
    list.setMoviesOnly(true);
    ASSERT_GE(totals.count(), 1);
    QStringList shown;
    for (int r = 0; r < list.model()->rowCount(); ++r)
        shown << list.model()->nameAt(r);
    // The filter goes by name and not by header, so bad.swf stays while the projector goes.
    // LOUD.SWF stands between bad and movie because case is ignored in sorting too.
    EXPECT_EQ(shown, (QStringList{"sub", "bad.swf", "LOUD.SWF", "movie.swf", "packed.swf"}));
    // Five rows are shown but four are counted: the folder is not a file.
    EXPECT_TRUE(totals.last().at(0).toString().startsWith(QStringLiteral("Total 4 files (")));
    list.setMoviesOnly(false);
    // The six entries of the fixture and LOUD.SWF.
    EXPECT_EQ(list.model()->rowCount(), 7);
}

TEST(FileListFolders, AFolderThatCannotBeShownLeavesTheListAsItWas)
{
    MovieFolder folder;
    FileListWidget list;
    ASSERT_TRUE(list.setFolder(folder.path()));
    EXPECT_FALSE(list.setFolder(folder.file(QStringLiteral("missing"))));
    // This path exists but is a file, so existence alone must not be enough.
    EXPECT_FALSE(list.setFolder(folder.writeText(QStringLiteral("plain.txt"), "x")));
    EXPECT_EQ(list.folder(), folder.path());
}

TEST(FileListFolders, TheTreeSelectsAFolderAndReportsTheUsersChoice)
{
    MovieFolder folder;
    const QString a = folder.makeFolder(QStringLiteral("a"));
    const QString b = folder.makeFolder(QStringLiteral("a/b"));
    FolderTreeWidget tree;
    QSignalSpy chosen(&tree, &FolderTreeWidget::folderSelected);
    ASSERT_TRUE(tree.setFolder(b));
    EXPECT_EQ(tree.folder(), b);
    // A folder set by the program is not sent back as a choice; only a change made in the view is.
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(tree.setFolder(folder.file(QStringLiteral("none"))));

    // Changing the view's current index stands for the user's click.
    tree.view()->setCurrentIndex(tree.fileSystemModel()->index(a));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), a);
}

TEST(FileListFolders, TheTreeKeepsTheShownFolderInViewWhileFoldersAboveItLoad)
{
    MovieFolder folder;
    // Two digits padded with zero, a00 to a59, all of them sorted before m.
    for (int i = 0; i < 60; ++i)
        folder.makeFolder(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
    const QString shown = folder.makeFolder(QStringLiteral("m/shown"));
    FolderTreeWidget tree;
    // Far too low for sixty rows, so the shown folder would be pushed out of view if the tree did
    // not follow it.
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(tree.setFolder(shown));
    QFileSystemModel* model = tree.fileSystemModel();
    // Loaded and sorted: the sixty folders now stand above the shown one.
    QTRY_COMPARE_WITH_TIMEOUT(model->index(folder.file(QStringLiteral("a00"))).row(), 0, 10000);
    // Row 60 means that a00 to a59 fill rows 0 to 59 above it.
    QTRY_COMPARE_WITH_TIMEOUT(model->index(folder.file(QStringLiteral("m"))).row(), 60, 10000);
    QTreeView* view = tree.view();
    // Polled, since the view may scroll only after the model has put the rows in place. The whole
    // rectangle of the row has to lie inside the viewport.
    QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
    EXPECT_EQ(view->currentIndex(), model->index(shown));
}

TEST(FileListFolders, NamesSortIgnoringCaseAndByTheValueOfTheirNumbers)
{
    MovieFolder folder;
    for (const char* name : {"Movie 10.swf", "movie 9.swf", "Movie 1.swf", "a.txt", "B.txt", "movie 09b.swf"})
        folder.writeText(QString::fromLatin1(name), "x");
    FileListModel model;
    ASSERT_TRUE(model.setFolder(folder.path()));
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.nameAt(r);
    // "9" and "09" have the same value, so the text after them decides: "." comes before "b". 10
    // is greater than 9, so Movie 10 is last, though by plain characters "1" would put it before
    // both.
    EXPECT_EQ(names, (QStringList{"a.txt", "B.txt", "Movie 1.swf", "movie 9.swf", "movie 09b.swf", "Movie 10.swf"}));
}

TEST(FileListColumns, ADateAndALineOfFactsFitTheirColumnsInALargerFont)
{
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(18);
    QApplication::setFont(large);
    MovieFolder folder;
    // Large values make a long line of facts: "[ 1200 frames - 120fps - W:2880 X H:2880 ]".
    folder.write(QStringLiteral("wide.swf"), movie(6, 1200, 120, 2880, 2880));
    FileListWidget list;
    ASSERT_TRUE(list.setFolder(folder.path()));
    ASSERT_TRUE(waitForFacts(*list.model()));
    const QFontMetrics metrics(list.detailsView()->font());
    for (int column : {int(FileListModel::ColModified), int(FileListModel::ColAttributes)}) {
        const QString text = cell(*list.model(), QStringLiteral("wide.swf"), column);
        ASSERT_FALSE(text.isEmpty()) << column;
        // The 8 pixels leave room around the text, since a column exactly as wide as its text
        // would cut it off.
        EXPECT_GE(list.detailsView()->header()->sectionSize(column), metrics.horizontalAdvance(text) + 8)
            << text.toStdString();
    }
    QApplication::setFont(before);
}

// A wide list in the details view, and its column header.
static QHeaderView* detailsHeader(FileListWidget& list)
{
    list.resize(1200, 600);
    list.setViewStyle(vsDetails);
    return list.detailsView()->header();
}

// Each folder's names size the Name column: a folder of long names widens
// it, the next folder of short names narrows it again, and of many names the
// widest is found even when it is not the first.
TEST(FileListColumns, TheNameColumnFitsEachFolderItShows)
{
    MovieFolder longNames;
    for (int i = 0; i < 300; ++i)
        longNames.writeText(QStringLiteral("m%1.txt").arg(i), "x");
    const QString widest = QStringLiteral("a movie with a rather long and descriptive name.txt");
    longNames.writeText(widest, "x");
    MovieFolder shortNames;
    shortNames.writeText(QStringLiteral("a.txt"), "x");
    FileListWidget list;
    QHeaderView* header = detailsHeader(list);
    ASSERT_TRUE(list.setFolder(longNames.path()));
    // Read straight after setFolder, so the width has to be fitted by the time that call returns.
    const int wide = header->sectionSize(FileListModel::ColName);
    EXPECT_GE(wide, QFontMetrics(list.detailsView()->font()).horizontalAdvance(widest));
    ASSERT_TRUE(list.setFolder(shortNames.path()));
    EXPECT_LT(header->sectionSize(FileListModel::ColName), wide);
}

// Files that arrive in the folder shown size the Name column again, until
// the user sizes it: then their width stays.
TEST(FileListColumns, TheNameColumnFitsFilesThatArrive)
{
    MovieFolder folder;
    folder.writeText(QStringLiteral("a.txt"), "x");
    FileListWidget list;
    QHeaderView* header = detailsHeader(list);
    ASSERT_TRUE(list.setFolder(folder.path()));
    const int narrow = header->sectionSize(FileListModel::ColName);
    const QString longName = QStringLiteral("a movie that arrived later.txt");
    folder.writeText(longName, "x");
    const int wanted = QFontMetrics(list.detailsView()->font()).horizontalAdvance(longName);
    // Guards the wait below: if the column were wide enough already, the wait would pass without
    // any resize.
    ASSERT_LT(narrow, wanted);
    // The new file is noticed through the event loop, which this macro keeps running while it
    // polls.
    QTRY_VERIFY_WITH_TIMEOUT(header->sectionSize(FileListModel::ColName) >= wanted, 5000);

    header->resizeSection(FileListModel::ColName, 150); // the user's width
    folder.writeText(longName + QStringLiteral(".more.txt"), "x");
    QTRY_VERIFY_WITH_TIMEOUT(list.model()->rowOfName(longName + QStringLiteral(".more.txt")) >= 0, 5000);
    // The width is only looked at once the row is in and the listing has ended. Earlier, 150 could
    // merely mean that the column had not been fitted yet.
    QTRY_VERIFY_WITH_TIMEOUT(!list.model()->isListing(), 5000);
    EXPECT_EQ(header->sectionSize(FileListModel::ColName), 150);
}

TEST_F(FileListSelection, EveryViewStyleSharesTheOneSelection)
{
    list.selectFileByName(QStringLiteral("packed.swf"));
    for (int style : {vsThumbnails, vsIcons, vsList, vsDetails}) {
        list.setViewStyle(style);
        EXPECT_EQ(list.viewStyle(), style);
        QAbstractItemView* view = list.currentView();
        // Compares both ways: the details view is current in its own style and in none of the
        // other three.
        EXPECT_EQ(view == list.detailsView(), style == vsDetails);
        // Asks the selection model of the view now shown, so a view with a selection of its own
        // would fail here.
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << style;
        EXPECT_EQ(selected.first().data(FileListModel::PathRole).toString(), packedPath);
    }
}

TEST_F(FileListSelection, TheListFollowsChangesInItsFolder)
{
    list.selectFileByName(QStringLiteral("movie.swf"));
    folder.write(QStringLiteral("new.swf"), movie(6, 2, 12, 10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(list.model()->rowOfName(QStringLiteral("new.swf")) >= 0, 5000);
    // The folder was read again for the new file, and the selection had to survive that.
    EXPECT_EQ(list.selectedPaths(), QStringList{moviePath});
    QFile::remove(moviePath);
    QTRY_VERIFY_WITH_TIMEOUT(list.model()->rowOfName(QStringLiteral("movie.swf")) < 0, 5000);
    // No second wait: the selection has to be gone together with the row.
    EXPECT_TRUE(list.selectedPaths().isEmpty());
}
