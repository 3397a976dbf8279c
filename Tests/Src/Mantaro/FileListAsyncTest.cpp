// Headers are read away from the user-interface thread: rows appear at once,
// change in place when their facts arrive, and facts are cached per path,
// size and modification time.

#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder
#include "Src/Mantaro/Browser/FileListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace mantaro;

using namespace filelisttest;
using namespace shelllist;

namespace {

// A header reader that counts its calls and, while closed, keeps the
// workers waiting.
struct GatedReader {
    QSemaphore gate;
    std::atomic<int> calls{0};
    std::atomic<bool> open{false};
    HeaderFactsReader reader()
    {
        return [this](const QString& path) {
            ++calls;
            if (!open.load())
                gate.acquire();
            return readHeaderFacts(path);
        };
    }
    void release()
    {
        open = true;
        gate.release(1000);
    }
};

} // namespace

TEST(FileListAsync, RowsAppearAtOnceAndChangeWhenTheirFactsArrive)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    folder.write(QStringLiteral("late.swf"), movie(6, 120, 12, 550, 400));
    folder.writeText(QStringLiteral("notes.txt"), "n");
    GatedReader reader;
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setFactsReader(reader.reader());

    ASSERT_TRUE(model.setFolder(folder.path()));
    ASSERT_EQ(model.rowCount(), 2);
    const int row = model.rowOfName(QStringLiteral("late.swf"));
    const QModelIndex name = model.index(row, FileListModel::ColName);
    EXPECT_TRUE(name.data(FileListModel::FactsPendingRole).toBool());
    EXPECT_EQ(name.data(FileListModel::DisplayClassRole).toInt(), int(dcUnclassified));
    EXPECT_EQ(cell(model, QStringLiteral("late.swf"), FileListModel::ColAttributes), QString());
    EXPECT_EQ(model.pendingFacts(), 1);
    // The text file needed no header: its row is complete already.
    EXPECT_EQ(
        model.index(model.rowOfName(QStringLiteral("notes.txt")), 0).data(FileListModel::DisplayClassRole).toInt(),
        int(dcOther));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy complete(&model, &FileListModel::factsComplete);
    reader.release();
    ASSERT_TRUE(complete.wait(5000));
    ASSERT_GE(changed.count(), 1);
    const QModelIndex topLeft = changed.first().at(0).value<QModelIndex>();
    const QModelIndex bottomRight = changed.first().at(1).value<QModelIndex>();
    EXPECT_LE(topLeft.row(), row);
    EXPECT_GE(bottomRight.row(), row);
    EXPECT_EQ(bottomRight.column(), FileListModel::ColumnCount - 1);
    EXPECT_FALSE(name.data(FileListModel::FactsPendingRole).toBool());
    EXPECT_EQ(name.data(FileListModel::DisplayClassRole).toInt(), int(dcMovie));
    EXPECT_EQ(cell(model, QStringLiteral("late.swf"), FileListModel::ColType), QStringLiteral("Flash6"));
    EXPECT_EQ(cell(model, QStringLiteral("late.swf"), FileListModel::ColAttributes),
        QStringLiteral("[ 120 frames - 12fps - W:550 X H:400 ]"));
    EXPECT_EQ(reader.calls.load(), 1);
}

TEST(FileListAsync, FactsAreCachedUntilTheFileChanges)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    for (int i = 0; i < 20; ++i)
        folder.write(QStringLiteral("m%1.swf").arg(i), movie(6, i + 1, 12, 100, 100));
    GatedReader reader;
    reader.release();
    {
        FileListModel model;
        model.setFactsReader(reader.reader());
        ASSERT_TRUE(model.setFolder(folder.path()));
        ASSERT_TRUE(waitForFacts(model));
    }
    EXPECT_EQ(reader.calls.load(), 20);

    // A second listing takes everything from the cache, at once.
    FileListModel model;
    model.setFactsReader(reader.reader());
    ASSERT_TRUE(model.setFolder(folder.path()));
    EXPECT_EQ(model.pendingFacts(), 0);
    EXPECT_EQ(reader.calls.load(), 20);
    EXPECT_EQ(cell(model, QStringLiteral("m4.swf"), FileListModel::ColAttributes),
        QStringLiteral("[ 5 frames - 12fps - W:100 X H:100 ]"));

    // A rewritten file (new size and time) is read again; the others are not.
    const QString changedPath = folder.write(QStringLiteral("m4.swf"), movie(8, 50, 30, 200, 100, true));
    QFile f(changedPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    model.refresh();
    ASSERT_TRUE(waitForFacts(model));
    EXPECT_EQ(reader.calls.load(), 21);
    EXPECT_EQ(cell(model, QStringLiteral("m4.swf"), FileListModel::ColType), QStringLiteral("Flash8 compressed"));
}

TEST(FileListAsync, ResultsForAFolderLeftBehindAreNotApplied)
{
    HeaderFactsCache::instance().clear();
    MovieFolder first;
    MovieFolder second;
    for (int i = 0; i < 40; ++i)
        first.write(QStringLiteral("a%1.swf").arg(i), movie(6, 1, 12, 10, 10));
    second.write(QStringLiteral("b.swf"), movie(9, 2, 12, 10, 10));
    GatedReader reader;
    FileListModel model;
    model.updater().setBatchSize(4);
    model.setFactsReader(reader.reader());
    ASSERT_TRUE(model.setFolder(first.path()));
    ASSERT_TRUE(model.setFolder(second.path()));
    reader.release();
    ASSERT_TRUE(waitForFacts(model));
    model.updater().waitForWorkers();
    QCoreApplication::processEvents(); // late batches of the first folder arrive and are dropped
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cell(model, QStringLiteral("b.swf"), FileListModel::ColType), QStringLiteral("Flash9"));
    EXPECT_EQ(model.pendingFacts(), 0);
    // The queued batches of the first folder were dropped, not read.
    EXPECT_LT(reader.calls.load(), 41);
}

TEST(FileListAsync, AListSortedByTypeIsSortedAgainWhenFactsArrive)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    folder.write(QStringLiteral("a.swf"), movie(9, 1, 12, 10, 10));
    folder.write(QStringLiteral("b.swf"), movie(4, 1, 12, 10, 10));
    folder.write(QStringLiteral("c.swf"), movie(10, 1, 12, 10, 10));
    GatedReader reader;
    FileListModel model;
    model.setResortDelay(0);
    model.setFactsReader(reader.reader());
    model.sort(FileListModel::ColType, Qt::AscendingOrder);
    ASSERT_TRUE(model.setFolder(folder.path()));
    QPersistentModelIndex a(model.index(model.rowOfName(QStringLiteral("a.swf")), 0));
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    reader.release();
    ASSERT_TRUE(waitForFacts(model));
    ASSERT_TRUE(layout.count() > 0 || layout.wait(5000));
    // By the version's value: "Flash4", "Flash9", then "Flash10".
    EXPECT_EQ(model.nameAt(0), QStringLiteral("b.swf"));
    EXPECT_EQ(model.nameAt(1), QStringLiteral("a.swf"));
    EXPECT_EQ(model.nameAt(2), QStringLiteral("c.swf"));
    EXPECT_EQ(a.row(), 1); // persistent indexes follow their rows
}

// A large folder's rows are read away from the interface: setFolder returns
// at once, the rows come with folderListed in the order asked for meanwhile,
// and a folder left before they come never shows.
TEST(FileListAsync, ALargeFolderIsListedAfterSetFolderReturns)
{
    MovieFolder large;
    for (int i = 0; i < 1500; ++i)
        large.writeText(QStringLiteral("f%1.txt").arg(i), "x");
    MovieFolder small;
    small.writeText(QStringLiteral("only.txt"), "y");

    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy listed(&model, &FileListModel::folderListed);
    ASSERT_TRUE(model.setFolder(large.path()));
    EXPECT_TRUE(model.isListing());
    EXPECT_EQ(model.rowCount(), 0);
    model.sort(FileListModel::ColName, Qt::DescendingOrder);
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_FALSE(model.isListing());
    ASSERT_EQ(model.rowCount(), 1500);
    EXPECT_EQ(model.nameAt(0), QStringLiteral("f1499.txt"));
    EXPECT_EQ(model.nameAt(1497), QStringLiteral("f2.txt")); // natural order: f2 before f10
    EXPECT_EQ(model.rowOfName(QStringLiteral("f0.txt")), 1499);

    FileListModel left;
    QSignalSpy leftListed(&left, &FileListModel::folderListed);
    ASSERT_TRUE(left.setFolder(large.path()));
    ASSERT_TRUE(left.isListing());
    ASSERT_TRUE(left.setFolder(small.path()));
    EXPECT_FALSE(left.isListing());
    // Another reading of the same folder, begun later, ending means the first has too.
    listed.clear();
    model.refresh();
    EXPECT_EQ(model.rowCount(), 1500); // a folder read again keeps its rows meanwhile
    ASSERT_TRUE(listed.count() > 0 || listed.wait(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(leftListed.count(), 1);
    ASSERT_EQ(left.rowCount(), 1);
    EXPECT_EQ(left.nameAt(0), QStringLiteral("only.txt"));
}

// ActionScript 3 movies are listed with their type saying so, whether plain,
// compressed or inside a projector: the player runs none of their scripts.
TEST(FileListAsync, TheTypeTellsActionScript3Movies)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    auto as3 = [](bool compressed) {
        swf::SwfBuilder builder(11);
        builder.stage(100, 100).compressed(compressed);
        builder.tag(69, {0x08, 0, 0, 0});
        builder.showFrame();
        return builder.bytes();
    };
    folder.write(QStringLiteral("game.swf"), as3(false));
    folder.write(QStringLiteral("packed.swf"), as3(true));
    folder.write(QStringLiteral("game.exe"), projector(as3(false)));
    folder.write(QStringLiteral("old.swf"), movie(11, 1, 12, 100, 100));
    FileListModel model;
    ASSERT_TRUE(model.setFolder(folder.path()));
    ASSERT_TRUE(waitForFacts(model));
    const std::pair<const char*, const char*> types[] = {
        {"game.swf", "Flash11, ActionScript 3"},
        {"packed.swf", "Flash11 compressed, ActionScript 3"},
        {"game.exe", "Projector11, ActionScript 3"},
        {"old.swf", "Flash11"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(cell(model, QString::fromLatin1(name), FileListModel::ColType), QString::fromLatin1(type)) << name;
}
