// Long file names stay readable: the icon views lay a name over a few lines
// (the whole of it in the item's tip), and the Find results' name column is
// as wide as the names found.
#include "Tests/Src/Mantaro/FileListTestFixtures.h" // first: see its note on the builder

#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Model/NameText.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Dialogs/AdvFind.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;
using namespace filelisttest;

namespace {

const QString kSpaced =
    QStringLiteral("Holiday card 2006 - snow scene with the penguins and the sledge, the big version for the CD.swf");
const QString kUnbroken =
    QStringLiteral("another_extremely_long_file_name_without_any_spaces_for_the_banner_final.swf");

// The rows of `area` in `image` that hold dark (text) pixels: how far the
// writing reaches down and across.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

Ink inkIn(const QImage& image, const QRect& area)
{
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) >= 100)
                continue;
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

} // namespace

TEST(NameLines, ANameGoesOnOverAFewLinesAndOnlyThenIsCut)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("a line of about twenty-five"));
    const QString huge = QStringList(12, QStringLiteral("chapter")).join(QLatin1Char(' ')) + QStringLiteral(".swf");
    const struct {
        const char* label;
        QString name;
        qsizetype fewest, most; // lines
        bool whole;
    } cases[] = {
        {"short", QStringLiteral("short.swf"), 1, 1, true},
        {"spaced", QStringLiteral("Holiday card 2006 - snow scene with penguins.swf"), 2, 3, true},
        {"unbroken", QStringLiteral("another_long_name_without_any_spaces_final.swf"), 2, 3, true},
        {"too long", huge, 3, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList lines = nametext::nameLines(c.name, font, width, 3);
        EXPECT_GE(lines.size(), c.fewest);
        EXPECT_LE(lines.size(), c.most);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        QString joined = lines.join(QString());
        EXPECT_EQ(joined.remove(QLatin1Char(' ')) == QString(c.name).remove(QLatin1Char(' ')), c.whole);
        // A cut name keeps its ending in view.
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral(".swf")));
    }
}

// The list as a user sees it: the names' ink in each cell. Before, the small
// icons cut every name to its first and last letter and the thumbnails to
// one line.
TEST(LongNames, TheIconViewsWriteEachNameWhole)
{
    MovieFolder folder;
    folder.write(QStringLiteral("short.swf"), movie(6, 1, 12, 100, 100));
    folder.write(kSpaced, movie(6, 1, 12, 100, 100));
    folder.write(kUnbroken, movie(6, 1, 12, 100, 100));
    FileListWidget list;
    list.resize(1100, 600);
    list.setViewStyle(shelllist::vsIcons);
    ASSERT_TRUE(list.setFolder(folder.path()));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView* view = list.iconView();
    const QFontMetrics metrics(view->font());
    const auto cellOf = [&](const QString& name) {
        return view->visualRect(list.model()->index(list.model()->rowOfName(name), 0));
    };

    QImage shot = view->viewport()->grab().toImage();
    const int iconRoom = view->iconSize().width() + 4;
    const QRect shortCell = cellOf(QStringLiteral("short.swf")).adjusted(iconRoom, 0, 0, 0);
    EXPECT_GE(inkIn(shot, shortCell).width(), metrics.horizontalAdvance(QStringLiteral("short.swf")) * 8 / 10);
    for (const QString& name : {kSpaced, kUnbroken}) {
        SCOPED_TRACE(name.toStdString());
        const QRect cell = cellOf(name).adjusted(iconRoom, 0, 0, 0);
        const Ink ink = inkIn(shot, cell);
        EXPECT_GE(ink.height(), metrics.lineSpacing() + metrics.ascent() / 2) << "a second line";
        EXPECT_GE(ink.width(), std::min(metrics.horizontalAdvance(name) / 2, 300));
        EXPECT_EQ(list.model()->index(list.model()->rowOfName(name), 0).data(Qt::ToolTipRole).toString().toStdString(),
            name.toStdString());
    }

    // Thumbnails: three lines under the picture.
    list.setViewStyle(shelllist::vsThumbnails);
    QApplication::processEvents();
    shot = view->viewport()->grab().toImage();
    const QRect cell = cellOf(kSpaced);
    EXPECT_GE(cell.height(), 4 + 120 + 3 * metrics.lineSpacing());
    const Ink ink = inkIn(shot, QRect(cell.left(), cell.top() + 4 + 120 + 3, cell.width(), cell.height() - 127));
    EXPECT_GE(ink.height(), 2 * metrics.lineSpacing() + metrics.ascent() / 2) << "three lines";
}

TEST(LongNames, TheFindResultsNameColumnFitsTheNamesFound)
{
    MovieFolder folder;
    folder.write(kSpaced, movie(6, 1, 12, 100, 100));
    folder.write(QStringLiteral("b.swf"), movie(6, 1, 12, 100, 100));
    TfrmAdvFind form;
    form.ShowFor({[&] { return folder.path(); }, {}});
    form.resize(1100, 520);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Filename()->setEditText(QStringLiteral("*.swf"));
    form.FindButtonClick();
    form.Search().waitForDone();
    QTRY_COMPARE(form.FoundFiles()->topLevelItemCount(), 2);
    QTreeWidget* found = form.FoundFiles();
    EXPECT_GE(found->columnWidth(0), QFontMetrics(found->font()).horizontalAdvance(kSpaced));
    const QList<QTreeWidgetItem*> rows = found->findItems(kSpaced, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->toolTip(0).toStdString(), kSpaced.toStdString());
}
