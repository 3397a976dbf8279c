// The ten bookmarks: which one Next and Previous reach, and how the
// document's gutter and caret follow them.
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/Bookmarks.h"

namespace {

using kelvo::BookmarkSet;

// Toggling makes the bookmark just set the current one, so after {2, 7} the current one is 7. The
// visit afterwards moves it to the one the case asks for; a negative number leaves it alone.
BookmarkSet withBookmarks(std::initializer_list<int> set, int current)
{
    BookmarkSet b;
    for (int n : set)
        b.toggle(n);
    if (current >= 0)
        b.visit(current);
    return b;
}

TEST(Bookmarks, NextAndPrevious)
{
    struct Case {
        const char* name;
        std::initializer_list<int> set;
        int current;
        int next;
        int previous;
    };
    // The search leaves out the current bookmark: with only 4 set both directions give -1, not 4.
    // It wraps at the ends, so from 9 the next one is 0.
    const Case cases[] = {
        {"two set, at the first", {2, 7}, 2, 7, 7},
        {"two set, at the second", {2, 7}, 7, 2, 2},
        {"only the current one", {4}, 4, -1, -1},
        {"none", {}, -1, -1, -1},
        {"round from 9", {0, 9}, 9, 0, 0},
        {"three set", {1, 5, 8}, 5, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BookmarkSet b = withBookmarks(c.set, c.current);
        EXPECT_EQ(b.next(), c.next);
        EXPECT_EQ(b.previous(), c.previous);
    }
}

TEST(Bookmarks, ClearingMovesTheCurrentOneOn)
{
    BookmarkSet b;
    // Setting and clearing the only bookmark leaves no current one, shown by -1.
    b.toggle(0);
    b.toggle(0);
    EXPECT_EQ(b.current(), -1);
    EXPECT_EQ(b.next(), -1);
    EXPECT_EQ(b.previous(), -1);

    b.toggle(9);
    b.toggle(4);
    EXPECT_EQ(b.current(), 4);
    b.toggle(4); // the one after 4 becomes current: 9 is reached
    EXPECT_EQ(b.current(), 9);
    EXPECT_TRUE(b.isSet(9));
    EXPECT_FALSE(b.isSet(4));

    // Unlike clearing the last bookmark by toggling, clear() puts the current one at 0 although 0
    // is not set. A visit to an unset bookmark answers false.
    b.clear();
    EXPECT_TRUE(b.none());
    EXPECT_EQ(b.current(), 0);
    EXPECT_FALSE(b.visit(3));
}

TEST(Bookmarks, TheDocumentMovesTheCaretAndWidensTheGutter)
{
    kelvo::TASDocumentForm doc(QStringLiteral("b.as"));
    kelvo::DocumentLook look;
    look.font = QFont(QStringLiteral("Verdana"), 10);
    doc.applyLook(look);
    doc.setText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\n");
    QsciScintilla* pane = doc.upperPane();
    EXPECT_EQ(doc.gutterWidth(), 35);

    pane->setCursorPosition(2, 1);
    doc.ToggleBookmark(2);
    EXPECT_EQ(doc.gutterWidth(), 42);
    EXPECT_EQ(pane->marginWidth(0), 42);
    pane->setCursorPosition(4, 0);
    doc.ToggleBookmark(7);
    // Text inserted above moves the bookmarks with their lines.
    pane->insertAt(QStringLiteral("new\r\n"), 0, 0);
    EXPECT_EQ(doc.bookmarkLine(2), 3);
    EXPECT_EQ(doc.bookmarkLine(7), 5);

    doc.GoToBookmark(doc.NextBookmark()); // from 7 round to 2
    int line = 0;
    int column = 0;
    pane->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(doc.PrevBookmark(), 7);

    doc.GoToBookmark(4); // unset: nothing
    pane->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 3);

    doc.ClearAllBookmarks();
    EXPECT_TRUE(doc.NoBookmarks());
    EXPECT_EQ(doc.bookmarkLine(2), -1);
    EXPECT_EQ(pane->marginWidth(0), 35);
}

} // namespace
