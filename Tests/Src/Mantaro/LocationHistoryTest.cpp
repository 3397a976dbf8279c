// The location box's history: newest first, at most 20, no entry twice.

#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <gtest/gtest.h>

using namespace mantaro;

namespace {

QString folderNo(int i)
{
    return QStringLiteral("/movies/%1").arg(i);
}

} // namespace

TEST(LocationHistory, NewestFirstAndNeverMoreThanTwentyEntries)
{
    LocationHistory history;
    for (int i = 1; i <= 25; ++i)
        EXPECT_TRUE(history.add(folderNo(i)));
    ASSERT_EQ(history.entries().size(), LocationHistory::MAX_LOCATIONS);
    EXPECT_EQ(history.entries().first(), folderNo(25));
    // The oldest entries fell off the end, one per addition once full.
    EXPECT_EQ(history.entries().last(), folderNo(6));
    for (int i = 0; i < LocationHistory::MAX_LOCATIONS; ++i)
        EXPECT_EQ(history.entries().at(i), folderNo(25 - i));
}

TEST(LocationHistory, AHeldOrEmptyTextChangesNothing)
{
    LocationHistory history;
    history.add(QStringLiteral("/a"));
    history.add(QStringLiteral("/b"));
    const QStringList before = history.entries();

    EXPECT_FALSE(history.add(QStringLiteral("/a"))); // not moved to the front either
    EXPECT_FALSE(history.add(QString()));
    EXPECT_EQ(history.entries(), before);

    // Paths compare exactly: on this system "/A" is another folder than "/a".
    EXPECT_TRUE(history.add(QStringLiteral("/A")));
    EXPECT_EQ(history.entries(), (QStringList{QStringLiteral("/A"), QStringLiteral("/b"), QStringLiteral("/a")}));
}

TEST(LocationHistory, EntriesFromSettingsAreCappedAndDeduplicated)
{
    QStringList stored;
    for (int i = 0; i < 30; ++i)
        stored << folderNo(i % 25) << QString();
    LocationHistory history;
    history.setEntries(stored);
    ASSERT_EQ(history.entries().size(), LocationHistory::MAX_LOCATIONS);
    EXPECT_EQ(history.entries().first(), folderNo(0));
    EXPECT_EQ(history.entries().last(), folderNo(19));
    QStringList copy = history.entries();
    EXPECT_EQ(copy.removeDuplicates(), 0);
}
