// The Syntax Highlight, Options and Font dialogs, alone and through the frame.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QSet>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <Qsci/qsciscintilla.h>

#include "Src/Kelvo/ASLexer.h"
#include "Src/Kelvo/ASTokenizer.h"
#include "Src/Kelvo/EditorDialogs.h"
#include "Tests/Src/Kelvo/KelvoFixture.h"
#include "Src/Kelvo/OptionsForm.h"
#include "Src/Kelvo/SyntaxHighlight.h"
#include "Vcl/VorlFontDialog.h"

namespace {

using kelvo::ColorRef;
using kelvo::TSyntaxHighlightForm;
using platform::MessageResult;
using testsupport::DialogKind;

// The sample with two characters for each line break. The fixed offsets in the test below, such as
// 113 for "stop", hold only for this form.
QString sampleText()
{
    return kelvo::sampleLines().join(QStringLiteral("\r\n"));
}

TEST(SyntaxHighlight, SampleRangesCountLineBreaksAsTwo)
{
    const QString crlf = sampleText();
    EXPECT_EQ(crlf.mid(113, 4), QStringLiteral("stop"));
    EXPECT_EQ(crlf.mid(88, 7), QStringLiteral("_height"));
    EXPECT_EQ(crlf.mid(57, 10), QStringLiteral("\"mouse up\""));
    // The document counts a line break once; positions map onto the same characters.
    const QString plain = kelvo::sampleLines().join(QLatin1Char('\n'));
    // samplePosition has to take off one for each line break before the offset. Comparing the
    // characters at both places shows this without writing the second set of numbers down, and a
    // failure prints the offset concerned.
    for (int offset : {0, 24, 57, 88, 113, 123})
        EXPECT_EQ(plain.at(kelvo::samplePosition(offset)), crlf.at(offset)) << offset;
}

class SyntaxDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // After these two calls the sample is coloured and element 0 is selected, with its colour
        // in the panel. The tests of this class start from that state.
        form.SetColors(kelvo::KelvoSettings::defaults().syntaxColors);
        form.FormActivate();
    }
    // Gives the first place of the word in the control's own text, where a line break counts once,
    // so these positions are not the offsets of sampleText(). A word that is missing gives -1.
    int positionOf(const QString& word) const { return int(form.SampleRichEdit()->toPlainText().indexOf(word)); }
    // Declared before the form, so the scripted dialogs are in place before the form is built and
    // stay until it is gone.
    testsupport::ScriptedDialogs dialogs;
    TSyntaxHighlightForm form;
};

TEST_F(SyntaxDialogTest, TheSampleShowsEachElementsColour)
{
    // A colour value keeps red in its lowest byte, so 0xFF0000 is blue and 0x0000FF is red.
    EXPECT_EQ(form.sampleColorAt(positionOf(QStringLiteral("stop"))), 0xFF0000u);         // method
    EXPECT_EQ(form.sampleColorAt(positionOf(QStringLiteral("_height"))), 0x00FF00u);      // property
    EXPECT_EQ(form.sampleColorAt(positionOf(QStringLiteral("\"mouse up\""))), 0x808080u); // string
    EXPECT_EQ(form.sampleColorAt(positionOf(QStringLiteral("debug"))), 0x800080u);        // comment
    EXPECT_EQ(form.selectedElement(), 0);
    EXPECT_EQ(form.panelColor(), 0x800080u);
}

TEST_F(SyntaxDialogTest, AClickOnTheSamplePicksTheLastElementOfThatColour)
{
    struct Case {
        const char* word;
        int element;
    };
    // Keyword and Method are both blue by default: Method, the later one, is picked.
    const Case cases[] = {{"onClipEvent", kelvo::Method}, {"stop", kelvo::Method}, {"_height", kelvo::Property},
        {"\"mouse up\"", kelvo::String}, {"on mouse", kelvo::Comment}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The click is passed as a text position. The colour found there decides the element, not
        // the word.
        form.SampleRichEditMouseUp(positionOf(QString::fromLatin1(c.word)));
        EXPECT_EQ(form.selectedElement(), c.element);
        EXPECT_EQ(form.panelColor(), form.colors()[std::size_t(c.element)]);
    }
}

TEST_F(SyntaxDialogTest, GridAndCustomColours)
{
    form.selectElement(kelvo::Property);
    // No mouse is used, so the list's click handler is called by hand after the selection. It
    // brings the grid and the panel into line with the chosen element.
    form.ListBoxClick();
    EXPECT_TRUE(form.ColorGrid()->ForegroundEnabled());
    EXPECT_EQ(form.ColorGrid()->ForegroundIndex(), 10); // lime

    // A grid colour goes to the element and its sample ranges.
    form.ColorGrid()->SetForegroundIndex(9);
    form.ColorGridClick();
    EXPECT_EQ(form.GetPropertyColor(), 0x0000FFu);
    EXPECT_EQ(form.sampleColorAt(positionOf(QStringLiteral("_height"))), 0x0000FFu);

    // A custom colour outside the sixteen hides the marker, also when chosen again.
    dialogs.expectColour(QColor(0x12, 0x34, 0x56));
    form.CustomColorButtonClick();
    EXPECT_FALSE(form.ColorGrid()->ForegroundEnabled());
    // Red 0x12 goes to the lowest byte and blue 0x56 to the highest, which gives 0x563412.
    EXPECT_EQ(form.GetPropertyColor(), 0x563412u);
    ASSERT_EQ(dialogs.callsOf(DialogKind::ChooseColour).size(), 1u);
    EXPECT_EQ(dialogs.callsOf(DialogKind::ChooseColour)[0].text, QColor(0xFF, 0, 0).name()); // preset with the panel
    // Another element is visited in between, so the grid has to be set anew for Property. Without
    // this, a marker that was merely left disabled would pass too.
    form.selectElement(kelvo::Comment);
    form.ListBoxClick();
    form.selectElement(kelvo::Property);
    form.ListBoxClick();
    EXPECT_FALSE(form.ColorGrid()->ForegroundEnabled());

    // Cancelled: nothing changes.
    dialogs.expectColour(std::nullopt);
    form.CustomColorButtonClick();
    EXPECT_EQ(form.GetPropertyColor(), 0x563412u);
}

TEST_F(KelvoFrameTest, PlainTextRedThroughTheSyntaxDialog)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    kelvo::ASLexer* lexer = f.activeDocument()->asLexer();
    // The steps are handed over before the command, since SyntaxHighlightExecute runs the dialog
    // and returns only when it is over. The cast relies on the command opening this very form.
    dialogs->expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& form = static_cast<TSyntaxHighlightForm&>(d);
        form.selectElement(kelvo::PlainText);
        form.ColorGrid()->SetForegroundIndex(9); // red
        form.ColorGridClick();
    });
    f.SyntaxHighlightExecute();
    // The plain text colour is held in two settings, the font colour and the entry among the
    // syntax colours, and both have to change together.
    EXPECT_EQ(f.settings().fontColor, 0x0000FFu);
    EXPECT_EQ(f.settings().syntaxColors[kelvo::PlainText], 0x0000FFu);
    // In the lexer the colour goes to the Identifier style, while the style called PlainText stays
    // black.
    EXPECT_EQ(lexer->styleColor(int(kelvo::AsStyle::Identifier)), QColor(Qt::red));
    EXPECT_EQ(lexer->styleColor(int(kelvo::AsStyle::PlainText)), QColor(Qt::black));

    // Cancel after changes keeps the frame's colours.
    dialogs->expectModal(QDialog::Rejected, [](QDialog& d) {
        auto& form = static_cast<TSyntaxHighlightForm&>(d);
        form.selectElement(kelvo::Comment);
        form.ColorGrid()->SetForegroundIndex(2);
        form.ColorGridClick();
    });
    f.SyntaxHighlightExecute();
    EXPECT_EQ(f.settings().syntaxColors[kelvo::Comment], 0x800080u);
    EXPECT_EQ(lexer->styleColor(int(kelvo::AsStyle::LineComment)), QColor(0x80, 0x00, 0x80));
}

TEST_F(KelvoFrameTest, OptionsApplyDefaultAndCancel)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    QsciScintilla* pane = f.activeDocument()->upperPane();
    // The frame owns the form and keeps it between runs, so the reference can still be used after
    // the dialogs have closed.
    kelvo::TOptionsForm& form = *f.optionsForm();

    // Default, then Cancel: nothing changes.
    dialogs->expectModal(QDialog::Rejected, [](QDialog& d) {
        auto& o = static_cast<kelvo::TOptionsForm&>(d);
        o.checkBox("LineNumbersCheckBox")->setChecked(false);
        o.SetDefaults();
        // Cleared after SetDefaults, which would tick it again. The form then differs from the
        // settings when it is cancelled, so Cancel has something to drop.
        o.checkBox("AutoIndentCheckBox")->setChecked(false);
    });
    f.OptionsExecute();
    EXPECT_TRUE(f.settings().editorOptions.AutoIndent);
    EXPECT_TRUE(pane->autoIndent());

    // Apply, then Cancel: what was applied stays and is written at the end.
    dialogs->expectModal(QDialog::Rejected, [](QDialog& d) {
        auto& o = static_cast<kelvo::TOptionsForm&>(d);
        o.checkBox("DrawMarginCheckBox")->setChecked(true);
        // Ticking the box has to enable the position field at once, while the dialog is still
        // open.
        EXPECT_TRUE(o.MarginPosEdit()->isEnabled());
        o.MarginPosEdit()->setValue(64);
        // Apply passes the values on from within the running dialog, so the Cancel that follows
        // can no longer take them back.
        o.ApplyButtonClick();
    });
    f.OptionsExecute();
    EXPECT_TRUE(f.settings().editorOptions.DrawMargin);
    EXPECT_EQ(pane->edgeColumn(), 64);
    f.writeSettingsOnce();
    // Read back from where the settings are stored, not from the frame, so this shows that the
    // applied value was really written.
    EXPECT_EQ(kelvo::readSettings().editorOptions.MarginPosition, 64);
    EXPECT_FALSE(form.SpacesInTabEdit()->isEnabled()); // Spaces in tab is off
}

TEST(OptionsForm, TheHintOfTheBoxUnderTheMouseShowsInTheDialog)
{
    kelvo::TEditorOptions options = kelvo::TEditorOptions::defaults();
    // The callback does nothing, as this test looks only at the hint.
    kelvo::TOptionsForm form(options, [] {});
    QCheckBox* box = form.checkBox("SmartTabsCheckBox");
    ASSERT_NE(box, nullptr);
    // Qt sends this event when the mouse comes over a widget with a status tip. It is sent by hand
    // here and goes up from the box through its parents until one of them takes it, which lets the
    // dialog show the hint for its boxes.
    QStatusTipEvent tip(box->statusTip());
    QApplication::sendEvent(box, &tip);
    auto* hint = form.findChild<QLabel*>(QStringLiteral("HintLabel"));
    ASSERT_NE(hint, nullptr);
    // The full wording is looked for in the label's tool tip. The visible text only has to be
    // there, so it may differ from the full hint.
    EXPECT_EQ(hint->toolTip(), QStringLiteral("Tabs to the first non-whitespace character in the preceding line"));
    EXPECT_FALSE(hint->text().isEmpty());
}

TEST(OptionsForm, NumberFieldsTakeDigitsOnly)
{
    testsupport::ScriptedDialogs dialogs;
    kelvo::TEditorOptions options = kelvo::TEditorOptions::defaults();
    // Without this mode the Spaces in tab field is disabled and would take no keys.
    options.TabsMode = true;
    kelvo::TOptionsForm form(options, {});
    form.show();
    QSpinBox* spin = form.SpacesInTabEdit();
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A);
    QTest::keyClick(spin, Qt::Key_Return);
    // Both the letter and Enter are refused with a beep, and the value stays at 4.
    EXPECT_EQ(dialogs.callsOf(DialogKind::Beep).size(), 2u);
    EXPECT_EQ(spin->value(), 4);
    // With the 4 selected, the typed 7 replaces it rather than being added to it. The beep count
    // must still be 2 afterwards, as a digit is accepted silently.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_7);
    EXPECT_EQ(spin->value(), 7);
    EXPECT_EQ(dialogs.callsOf(DialogKind::Beep).size(), 2u);
}

TEST(FontDialog, ColourOptions)
{
    testsupport::ScriptedDialogs dialogs;
    vcl::TVorlFontDialog dialog;
    dialog.SetFontColor(Qt::darkBlue);
    dialog.SetBackgroundColor(Qt::yellow);

    // Without colour options it is the plain font dialog.
    dialogs.expectModal(
        QDialog::Accepted, [](QDialog& d) { EXPECT_EQ(static_cast<vcl::TVorlFontDialog&>(d).colorGroup(), nullptr); });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FontColor(), QColor(Qt::darkBlue));

    // A font colour chosen, then Cancel: the colour is taken all the same.
    dialog.SetColorOptions(true);
    dialogs.expectModal(QDialog::Rejected, [](QDialog& d) {
        auto& font = static_cast<vcl::TVorlFontDialog&>(d);
        ASSERT_NE(font.colorGroup(), nullptr);
        EXPECT_EQ(font.colorGroup()->title(), QStringLiteral("  Color options  "));
        EXPECT_EQ(font.fontColorButton()->geometry().topLeft(), QPoint(40, 30));
        EXPECT_GE(font.fontColorButton()->width(), 100);
        font.fontColorButton()->click();
        font.fontColorButton()->click();
        font.backgroundColorButton()->click();
    });
    // The answers are used up in the order of the clicks: red and green for the two clicks on the
    // font colour, then a cancelled chooser for the background. They can be given after the steps
    // above because those run only inside Execute.
    dialogs.expectColour(QColor(Qt::red)).expectColour(QColor(Qt::green)).expectColour(std::nullopt);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FontColor(), QColor(Qt::green));
    // The background chooser was cancelled, so the yellow set at the start remains.
    EXPECT_EQ(dialog.BackgroundColor(), QColor(Qt::yellow));
    const auto picks = dialogs.callsOf(DialogKind::ChooseColour);
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[0].text, QColor(Qt::darkBlue).name());
    EXPECT_EQ(picks[1].text, QColor(Qt::red).name()); // preset with the swatch as changed in this run
    EXPECT_EQ(picks[2].text, QColor(Qt::yellow).name());
    EXPECT_EQ(dialog.colorGroup(), nullptr); // made anew for every run
}

// Esc and Enter in the chooser's lists and fields end the whole dialog, and
// the chooser is there again the next time.
TEST(FontDialog, EscCancelsAndEnterConfirmsTheWholeDialog)
{
    vcl::TVorlFontDialog dialog;
    // Both widgets are looked up once and used in all four cases. This works only as long as the
    // dialog keeps its chooser and does not build a new one for each run.
    QListView* family = dialog.fontChooser()->findChild<QListView*>();
    QLineEdit* name = dialog.fontChooser()->findChild<QLineEdit*>();
    ASSERT_NE(family, nullptr);
    ASSERT_NE(name, nullptr);
    const struct {
        const char* name;
        QWidget* widget;
        int key;
        int result;
    } cases[] = {
        {"esc in the list", family, Qt::Key_Escape, QDialog::Rejected},
        {"enter in the list", family, Qt::Key_Return, QDialog::Accepted},
        {"esc in the name", name, Qt::Key_Escape, QDialog::Rejected},
        {"enter in the name", name, Qt::Key_Return, QDialog::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is neither Accepted nor Rejected, so a result left from the case before cannot pass
        // for this one.
        dialog.setResult(-1);
        // Shown without a modal loop, so the key can be sent from the next lines.
        dialog.show();
        ASSERT_TRUE(dialog.fontChooser()->isVisible());
        QTest::keyClick(c.widget, Qt::Key(c.key));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
        // The dialog is closed by now, so isVisible() would be false in any case. isVisibleTo()
        // tells whether the chooser would appear with the dialog, and fails if the key had hidden
        // the chooser itself.
        EXPECT_TRUE(dialog.fontChooser()->isVisibleTo(&dialog));
    }
}

TEST_F(KelvoFrameTest, TheFontCommandSetsTheViewFontAndColours)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    dialogs->expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& font = static_cast<vcl::TVorlFontDialog&>(d);
        QFont chosen(QStringLiteral("Courier New"));
        chosen.setPointSize(14);
        font.fontChooser()->setCurrentFont(chosen);
        // This opens the colour chooser, whose answer is set below, before the command runs the
        // dialog.
        font.backgroundColorButton()->click();
    });
    dialogs->expectColour(QColor(0xFF, 0xFF, 0xE0));
    f.FontFormatExecute();
    EXPECT_EQ(f.settings().fontSize, 14);
    // Red is in the lowest byte, so the light yellow FF, FF, E0 is stored as 0xE0FFFF.
    EXPECT_EQ(f.settings().backgroundColor, 0xE0FFFFu);
    kelvo::TASDocumentForm* doc = f.activeDocument();
    // The gutter grows with the font: size 14 and a fixed 25 make 39.
    EXPECT_EQ(doc->gutterWidth(), 14 + 25);
    EXPECT_EQ(doc->asLexer()->defaultPaper(), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(doc->asLexer()->font(int(kelvo::AsStyle::Keyword)).pointSize(), 14);
}

} // namespace

namespace {

// The text and the result are only the first line. The test adds the same second line to both,
// which holds the caret and must come out unchanged.
struct ReplaceCase {
    const char* name;
    QString text;
    kelvo::SearchOptions options;
    int count;
    QString result;
};

// Replace All is one pass from the start, one undo step, and leaves the
// caret and the view where they were.
TEST(ReplaceAll, OnePassOverTheWholeText)
{
    const auto options = [](const char* find, const char* by, bool matchCase, bool wholeWord) {
        kelvo::SearchOptions o;
        // Read as UTF-8, because the cases use characters that take more than one byte.
        o.text = QString::fromUtf8(find);
        o.replacement = QString::fromUtf8(by);
        o.matchCase = matchCase;
        o.wholeWord = wholeWord;
        return o;
    };
    // Some cases guard the single pass. Replacing "a" by "aa" in "aa" must give four letters and
    // stop, so inserted text is not searched again. In the case beyond ASCII two bytes become
    // four, so each replacement moves the byte positions of the matches after it. For whole words
    // the underscore belongs to the word, and "a_b" stays as it is.
    const ReplaceCase cases[] = {
        {"any case", QStringLiteral("Root root ROOT"), options("root", "x", false, false), 3, QStringLiteral("x x x")},
        {"match case", QStringLiteral("Root root ROOT"), options("root", "x", true, false), 1,
            QStringLiteral("Root x ROOT")},
        {"whole word", QStringLiteral("a ab a_b a"), options("a", "c", true, true), 2, QStringLiteral("c ab a_b c")},
        {"replacement holds the text", QStringLiteral("aa"), options("a", "aa", true, false), 2,
            QStringLiteral("aaaa")},
        {"characters beyond ascii", QStringLiteral("\u00e9\u00e9 \u00e9"), options("\u00e9", "e\u20ac", true, false), 3,
            QStringLiteral("e\u20ace\u20ac e\u20ac")},
        {"no match", QStringLiteral("abc"), options("z", "y", true, false), 0, QStringLiteral("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QsciScintilla pane;
        // Set before the text goes in, since the pane would otherwise not keep the euro sign.
        pane.setUtf8(true);
        pane.setText(c.text + QStringLiteral("\r\nend"));
        // The caret stands inside "end", on a line that no case changes, so the same line and
        // index are right for each result.
        pane.setCursorPosition(1, 2);
        EXPECT_EQ(kelvo::replaceAll(pane, c.options), c.count);
        EXPECT_EQ(pane.text(), c.result + QStringLiteral("\r\nend"));
        int line = 0;
        int index = 0;
        pane.getCursorPosition(&line, &index);
        EXPECT_EQ(line, 1);
        EXPECT_EQ(index, 2);
        // A single undo has to bring back the whole text, even after three replacements. With no
        // match there is nothing to take back.
        pane.undo();
        EXPECT_EQ(pane.text(), c.text + QStringLiteral("\r\nend"));
    }
}

// The font dialog opens on the list of fonts every time, also after a run
// that the mouse ended on OK.
TEST_F(KelvoFrameTest, TheFontDialogOpensOnTheFontChoiceEveryTime)
{
    auto& f = makeFrame();
    f.show();
    f.FileNew1Execute();
    std::vector<std::string> focused;
    for (int run = 0; run < 3; ++run) {
        // The steps run inside FontFormatExecute, in the same round of the loop, so the reference
        // to the list stays valid.
        dialogs->expectModal(QDialog::Accepted, [&focused](QDialog& d) {
            d.show();
            // Keyboard focus is only certain once the window is active. A failed wait leaves just
            // these steps, and the comparison at the end then also fails for want of an entry.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            QWidget* focus = QApplication::focusWidget();
            auto& font = static_cast<vcl::TVorlFontDialog&>(d);
            // Another widget is noted by its class name, so a failure tells what had the focus.
            focused.push_back(!focus ? "nothing"
                              : focus == font.fontChooser()->findChild<QListView*>()
                                  ? "font list"
                                  : focus->metaObject()->className());
            auto* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        });
        f.FontFormatExecute();
    }
    EXPECT_EQ(focused, std::vector<std::string>(3, "font list"));
}

} // namespace

// Typing a line number into Go To Line replaces the number it opens with.
TEST(KelvoKeyboard, GoToLineTakesTheTypedNumber)
{
    // The field opens with 3. If that number were not selected, typing would add to it and give
    // 3250 or 2503, not 250.
    kelvo::TGoToLineDialog dialog(3, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.lineEdit(), QStringLiteral("250"));
    EXPECT_EQ(dialog.line(), 250);
}

// Every menu of the bar opens from the keyboard, each by its own letter;
// Test Movie has a key; Ctrl+Shift+Z redoes as Ctrl+Y does.
TEST_F(KelvoFrameTest, MenusOpenFromTheKeyboardAndRedoTakesBothKeys)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    QSet<QChar> letters;
    for (QAction* menu : f.menuBar()->actions()) {
        const QString title = menu->text();
        const qsizetype amp = title.indexOf(QLatin1Char('&'));
        // Has to stop here when there is no "&": the position would be -1, and the next line would
        // take the title's first letter for its mnemonic.
        ASSERT_GE(amp, 0) << title.toStdString() << " has no mnemonic";
        // Lower case for all, since Alt with a letter does not tell F from f.
        const QChar letter = title.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << title.toStdString() << " shares its letter";
        letters.insert(letter);
    }
    EXPECT_FALSE(f.action(kelvo::KelvoCommand::TestMovieMenuItem)->shortcut().isEmpty());

    f.show();
    f.activateWindow();
    // Key shortcuts work only in an active window, so the test waits before it types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QsciScintilla* pane = f.activeDocument()->upperPane();
    pane->setFocus();
    QTest::keyClicks(pane, QStringLiteral("stop"));
    const QString typed = pane->text();
    ASSERT_EQ(typed, QStringLiteral("stop"));
    // Each round undoes the typing first, so both key combinations start from the same state.
    for (const QKeyCombination redo : {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}) {
        f.action(kelvo::KelvoCommand::EditUndo1)->trigger();
        // If undo had changed nothing, the text would already be right and the check of the redo
        // key would prove nothing.
        ASSERT_NE(pane->text(), typed);
        QTest::keyClick(pane, redo.key(), redo.keyboardModifiers());
        EXPECT_EQ(pane->text(), typed) << QKeySequence(redo).toString().toStdString();
    }
}
