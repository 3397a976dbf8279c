// The work a large folder brings (its entries, then its movies' headers) is
// done on helper threads that give way to the window's thread, so that the
// window keeps answering on a machine with every core busy.

#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder
#include "Src/Mantaro/Browser/FileListModel.h"

#include "Platform/Core/ThreadPriority.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mantaro;
using namespace filelisttest;

TEST(FileListBackground, HeaderReadersRunBelowTheWindowsThread)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    for (int i = 0; i < 6; ++i)
        folder.write(QStringLiteral("m%1.swf").arg(i), movie(6, 1, 12, 10, 10));
    std::atomic<int> lowest{1000};
    std::atomic<int> reads{0};
    FileListModel model;
    model.updater().setBatchSize(1);
    model.setFactsReader([&](const QString& path) {
        int seen = lowest.load();
        while (platform::threadNiceness() < seen && !lowest.compare_exchange_weak(seen, platform::threadNiceness())) {}
        ++reads;
        return readHeaderFacts(path);
    });
    ASSERT_TRUE(model.setFolder(folder.path()));
    ASSERT_TRUE(waitForFacts(model));
    ASSERT_EQ(reads.load(), 6);
    // Every reader, not only the first, and the window's thread untouched.
    EXPECT_GT(lowest.load(), platform::threadNiceness());
}

TEST(FileListBackground, ALoweredThreadLeavesTheOthersAsTheyWere)
{
    const int before = platform::threadNiceness();
    int helper = before;
    int helperAgain = before;
    bool lowered = false;
    std::thread([&] {
        lowered = platform::lowerThreadPriority();
        helper = platform::threadNiceness();
        // Twice changes nothing more: a pool's thread is lowered once per task.
        platform::lowerThreadPriority();
        helperAgain = platform::threadNiceness();
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_GT(helper, before);
    EXPECT_EQ(helperAgain, helper);
    EXPECT_EQ(platform::threadNiceness(), before);
}

// The rows of a large folder, read away from the window, carry the facts
// already known of their files: nothing is read again, nothing is pending.
TEST(FileListBackground, ALargeFoldersKnownFactsComeWithItsRows)
{
    HeaderFactsCache::instance().clear();
    MovieFolder folder;
    for (int i = 0; i < 1200; ++i)
        folder.write(QStringLiteral("m%1.swf").arg(i), movie(7, 3, 12, 20, 10));
    {
        FileListModel warm;
        ASSERT_TRUE(warm.setFolder(folder.path()));
        if (warm.isListing()) {
            QSignalSpy listed(&warm, &FileListModel::folderListed);
            ASSERT_TRUE(listed.wait(20000));
        }
        ASSERT_TRUE(waitForFacts(warm, 30000));
    }
    std::atomic<int> reads{0};
    FileListModel model;
    model.setFactsReader([&](const QString& path) {
        ++reads;
        return readHeaderFacts(path);
    });
    QSignalSpy listed(&model, &FileListModel::folderListed);
    QSignalSpy complete(&model, &FileListModel::factsComplete);
    ASSERT_TRUE(model.setFolder(folder.path()));
    ASSERT_TRUE(model.isListing());
    ASSERT_TRUE(listed.wait(20000));
    ASSERT_EQ(model.rowCount(), 1200);
    EXPECT_EQ(model.pendingFacts(), 0);
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(model.recordAt(model.rowOfName(QStringLiteral("m1199.swf")))->FrameCount, 3);
}
