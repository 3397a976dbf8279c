// The order of the file list by name: folders first, then names as people
// read them (letter case ignored, runs of digits by value, ties by the exact
// text), whether the names are few or so many that several threads read them.

#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder
#include "Src/Mantaro/Browser/FileListModel.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

using namespace mantaro;
using namespace filelisttest;

namespace {

QStringList listedNames(const MovieFolder& folder)
{
    FileListModel model;
    QSignalSpy listed(&model, &FileListModel::folderListed);
    EXPECT_TRUE(model.setFolder(folder.path()));
    if (model.isListing()) {
        EXPECT_TRUE(listed.wait(20000));
    }
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.nameAt(row);
    return names;
}

struct OrderCase {
    const char* name;
    QStringList expected; // the files (a trailing '/' makes a folder), in the order shown
};

class FileListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FileListOrder, NamesInTheOrderPeopleReadThem)
{
    const OrderCase& c = GetParam();
    MovieFolder folder;
    // Written in reverse, so the order shown is the list's own.
    for (qsizetype i = c.expected.size() - 1; i >= 0; --i) {
        const QString& name = c.expected.at(i);
        if (name.endsWith(u'/'))
            folder.makeFolder(name.chopped(1));
        else
            folder.writeText(name, "x");
    }
    QStringList expected;
    for (const QString& name : c.expected)
        expected << (name.endsWith(u'/') ? name.chopped(1) : name);
    EXPECT_EQ(listedNames(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileListOrder,
    ::testing::Values(OrderCase{"AsciiDigitsCaseAndTies", {"zfolder/", "a.swf", "a2.swf", "a007.swf", "a7.swf",
                                                              "a9.swf", "A10.swf", "a_1.swf", "B.swf", "b.swf"}},
        // Digits of another script are compared as digits too.
        OrderCase{
            "DigitsBeyondAscii", {"a2.swf", "a007.swf", "a9.swf", QStringLiteral("a\u0663.swf"), "A10.swf", "b.swf"}},
        OrderCase{
            "NumbersLongerThanAnyMachineWord", {"n9.swf", "n99999999999999999999998.swf",
                                                   "n99999999999999999999999.swf", "n100000000000000000000000.swf"}}),
    [](const ::testing::TestParamInfo<OrderCase>& p) { return std::string(p.param.name); });

// A folder large enough to be read by several threads keeps every file once.
TEST(FileListOrderLarge, EveryFileOnceInNumberOrder)
{
    MovieFolder folder;
    constexpr int kFiles = 4500;
    for (int i = kFiles; i >= 1; --i)
        folder.writeText(QStringLiteral("m%1.swf").arg(i), "x");
    const QStringList names = listedNames(folder);
    ASSERT_EQ(names.size(), kFiles);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(names.at(i), QStringLiteral("m%1.swf").arg(i + 1)) << i;
}

} // namespace
