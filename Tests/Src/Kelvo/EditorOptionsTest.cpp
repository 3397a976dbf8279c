// The editor options as the panes of a document take them.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/EditorOptions.h"

namespace {

using kelvo::TEditorOptions;
using Sci = QsciScintillaBase;

// The option is a set of bits, so the user-accessible bit is masked out and tested alone. Virtual
// space allowed just for rectangular selections would not count here.
bool userVirtualSpace(const QsciScintilla& pane)
{
    return (pane.SendScintilla(Sci::SCI_GETVIRTUALSPACEOPTIONS) & Sci::SCVS_USERACCESSIBLE) != 0;
}
bool caretLineVisible(const QsciScintilla& pane)
{
    return pane.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE) != 0;
}

// Every case runs twice on a new document: its check must fail with the defaults and hold after
// the one change. Without the first half, a check that was true from the start would pass and
// prove nothing.
TEST(EditorOptions, EachFieldReachesBothPanes)
{
    struct Case {
        const char* name;
        std::function<void(TEditorOptions&)> change;
        std::function<bool(const QsciScintilla&)> check; // true when the pane shows the change
    };
    const Case cases[] = {
        {"auto indent off", [](auto& o) { o.AutoIndent = false; }, [](const auto& p) { return !p.autoIndent(); }},
        {"cursor beyond the line end", [](auto& o) { o.CursorBeyondEOL = true; },
            [](const auto& p) { return userVirtualSpace(p); }},
        {"no line numbers", [](auto& o) { o.LineNumbers = false; },
            [](const auto& p) { return !p.marginLineNumbers(0); }},
        {"no gutter", [](auto& o) { o.GutterVisible = false; }, [](const auto& p) { return p.marginWidth(0) == 0; }},
        {"spaces in tab",
            [](auto& o) {
                // The count is taken along with TabsMode, so both are set. On its own SpacesInTab
                // would change nothing, as the next test shows.
                o.TabsMode = true;
                o.SpacesInTab = 6;
            },
            [](const auto& p) { return !p.indentationsUseTabs() && p.indentationWidth() == 6; }},
        {"margin line",
            [](auto& o) {
                o.DrawMargin = true;
                o.MarginPosition = 72;
            },
            [](const auto& p) { return p.edgeMode() == QsciScintilla::EdgeLine && p.edgeColumn() == 72; }},
        // The check box's wording holds: checked means Backspace unindents.
        {"back unindents off", [](auto& o) { o.BackUnindent = false; },
            [](const auto& p) { return !p.backspaceUnindents(); }},
        {"no colouring", [](auto& o) { o.ColorSyntax = false; }, [](const auto& p) { return p.lexer() == nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kelvo::TASDocumentForm doc(QStringLiteral("o.as"));
        // The split comes first so that the lower pane is shown while the options are applied. An
        // unshown lower pane does not take every option, as the caret line test shows.
        doc.toggleSplit();
        TEditorOptions defaults = TEditorOptions::defaults();
        doc.ApplyEditorOptions(defaults);
        EXPECT_FALSE(c.check(*doc.upperPane())) << "already so with the defaults";
        // Starts from a copy of the defaults, so a difference in the pane can come from this
        // case's change alone.
        TEditorOptions changed = defaults;
        c.change(changed);
        doc.ApplyEditorOptions(changed);
        EXPECT_TRUE(c.check(*doc.upperPane()));
        EXPECT_TRUE(c.check(*doc.lowerPane()));
    }
}

// Pins the state that the defaults give a pane, then the rule that SpacesInTab counts while
// TabsMode is on and is ignored while it is off.
TEST(EditorOptions, DefaultsAndTheTabCount)
{
    kelvo::TASDocumentForm doc(QStringLiteral("o.as"));
    TEditorOptions o = TEditorOptions::defaults();
    doc.ApplyEditorOptions(o);
    QsciScintilla& pane = *doc.upperPane();
    EXPECT_TRUE(pane.autoIndent());
    EXPECT_FALSE(userVirtualSpace(pane));
    EXPECT_TRUE(pane.marginLineNumbers(0));
    EXPECT_TRUE(pane.indentationsUseTabs());
    EXPECT_EQ(pane.edgeMode(), QsciScintilla::EdgeNone);
    EXPECT_TRUE(pane.backspaceUnindents());
    EXPECT_FALSE(caretLineVisible(pane));
    EXPECT_NE(pane.lexer(), nullptr);

    // Tabs stay Tab characters: the spaces count is left as it was.
    o.TabsMode = true;
    // With TabsMode on, the width becomes 3. The second call has TabsMode off and a count of 9:
    // the pane goes back to Tab characters and its width must still read 3, not 9.
    o.SpacesInTab = 3;
    doc.ApplyEditorOptions(o);
    o.TabsMode = false;
    o.SpacesInTab = 9;
    doc.ApplyEditorOptions(o);
    EXPECT_TRUE(pane.indentationsUseTabs());
    EXPECT_EQ(pane.indentationWidth(), 3);
}

// The options are applied once, before the split. The lower pane must then get its caret line from
// toggleSplit itself, since nothing applies the options again.
TEST(EditorOptions, TheCurrentLineShowsInTheLowerPaneOnlyWhileItIsShown)
{
    kelvo::TASDocumentForm doc(QStringLiteral("o.as"));
    TEditorOptions o = TEditorOptions::defaults();
    o.ColoredLine = true;
    doc.ApplyEditorOptions(o);
    EXPECT_TRUE(caretLineVisible(*doc.upperPane()));
    EXPECT_FALSE(caretLineVisible(*doc.lowerPane()));
    doc.toggleSplit();
    EXPECT_TRUE(caretLineVisible(*doc.lowerPane()));
}

} // namespace

namespace {

TEST(EditorOptions, AClickBeyondALineEndPutsTheCaretAtTheEnd)
{
    kelvo::TASDocumentForm doc(QStringLiteral("c.as"));
    TEditorOptions o = TEditorOptions::defaults();
    o.CursorBeyondEOL = true;
    doc.ApplyEditorOptions(o);
    doc.setText("ab\r\nlonger line\r\n");
    doc.resize(400, 300);
    doc.show();
    QsciScintilla& pane = *doc.upperPane();
    // Takes the top of the line that holds position 0 and goes 3 pixels down, so the click falls
    // inside the first line whatever the font or margins are.
    const int y = int(pane.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 0L)) + 3;
    // The event goes to the viewport, the child widget of a scroll area that receives the mouse.
    // In a window 400 wide, x = 300 is far to the right of "ab".
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    QCoreApplication::processEvents();
    int line = -1;
    int column = -1;
    pane.getCursorPosition(&line, &column);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 2);
    // Line and column tell a place in the text and would read the same for a caret standing beyond
    // the end, so the virtual space of selection 0 is asked for separately.
    EXPECT_EQ(pane.SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL), 0);
}

} // namespace

namespace {

// Sends the key straight to the pane, so no focus is needed, and the pane has handled it when the
// call returns. A key that types needs its text as well; Left goes without.
void press(QsciScintilla& pane, Qt::Key key, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&pane, &event);
}

// The five options that act on keys, the scroll bars and the text's left edge,
// each on and off.
TEST(EditorOptions, SmartTabsGroupUndoThumbTrackingLeftIndentAndNotepadCursor)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        kelvo::TASDocumentForm doc(QStringLiteral("o.as"));
        TEditorOptions o = TEditorOptions::defaults();
        o.SmartTabs = o.GroupUndo = o.ThumbTracking = o.LeftIndent = o.NotePadCursorStyle = on;
        doc.ApplyEditorOptions(o);
        QsciScintilla& pane = *doc.upperPane();

        EXPECT_EQ(pane.verticalScrollBar()->hasTracking(), on);
        EXPECT_EQ(pane.SendScintilla(Sci::SCI_GETMARGINLEFT), on ? kelvo::LEFT_INDENT : 0);

        // Smart tabs: to the starts of the words of the line above.
        doc.setText("    foo bar\r\n");
        pane.setCursorPosition(1, 0);
        press(pane, Qt::Key_Tab, QStringLiteral("\t"));
        press(pane, Qt::Key_Tab, QStringLiteral("\t"));
        // The words above start at columns 4 and 8. Two smart tabs stop at each in turn and leave
        // 8 spaces, while plain tabs leave two Tab characters.
        EXPECT_EQ(pane.text(1), on ? QStringLiteral("        ") : QStringLiteral("\t\t"));

        // Group undo: one undo takes all typing back, or one key.
        doc.setText("");
        press(pane, Qt::Key_A, QStringLiteral("a"));
        press(pane, Qt::Key_B, QStringLiteral("b"));
        pane.undo();
        // After "a" and "b", one undo empties the text when undo is grouped. Otherwise it takes
        // back just the "b".
        EXPECT_EQ(pane.text(), on ? QString() : QStringLiteral("a"));

        // Notepad cursor: Left at a line's start goes on to the line above.
        doc.setText("x\r\ny");
        pane.setCursorPosition(1, 0);
        press(pane, Qt::Key_Left);
        int line = -1;
        int column = -1;
        pane.getCursorPosition(&line, &column);
        EXPECT_EQ(line, on ? 0 : 1);
        EXPECT_EQ(column, on ? 1 : 0);
    }
}

} // namespace
