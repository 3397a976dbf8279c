/*
 * Exercises the dialog service through a scripted replacement, then the filter translation and the
 * assertion macros that can ask through that service. A test builds a ScriptedDialogs on its
 * stack, which makes it the object platform::dialogs() returns, queues expectations with their
 * answers, calls the service as program code would and reads the recorded calls back. An
 * unexpected box is reported when it is asked for, an expectation still queued when the object
 * goes out of scope. Tests of those reports therefore build the object inside
 * EXPECT_NONFATAL_FAILURE, so that both moments fall within the captured block.
 */
#include "Platform/Core/Assert.h"
#include "Platform/DialogService.h"
#include "Tests/Support/ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;
using testsupport::TextMatch;

TEST(ScriptedDialogs, AnswersQueuedBoxesInOrderAndRecordsThem)
{
    ScriptedDialogs d;
    // An expectation takes the answer first, then caption and text, while message() takes the text
    // before the caption. The second box is matched by a substring, so "corrupted" is enough for
    // its two-line text.
    d.expectMessage(MessageResult::Yes, "Question", "File already exists. Overwrite?")
        .expectMessage(MessageResult::OK, "Mantaro 2.0", TextMatch::contains("corrupted"));
    EXPECT_EQ(&platform::dialogs(), &d) << "installed as the service in use";
    EXPECT_EQ(platform::dialogs().message(
                  "File already exists. Overwrite?", "Question", MessageIcon::Question, MessageButtons::YesNo),
        MessageResult::Yes);
    EXPECT_EQ(
        platform::dialogs().message("This SWF file is corrupted!\nYou may encounter problems while working with it.",
            "Mantaro 2.0", MessageIcon::Information),
        MessageResult::OK);
    EXPECT_EQ(d.pending(), 0u);
    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(d.calls().size(), 2u);
    EXPECT_EQ(d.calls()[0].icon, MessageIcon::Question);
    EXPECT_EQ(d.calls()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(d.calls()[1].caption, "Mantaro 2.0");
}

TEST(ScriptedDialogs, UnexpectedBoxFailsTheTestAndGetsTheSafeAnswer)
{
    // The answer to an unscripted box is the one that declines: Cancel where the set offers it, No
    // for YesNo, Abort for AbortRetryIgnore, and OK where there is no other button.
    const struct {
        MessageButtons buttons;
        MessageResult safe;
    } cases[] = {
        {MessageButtons::OK, MessageResult::OK},
        {MessageButtons::OKCancel, MessageResult::Cancel},
        {MessageButtons::YesNo, MessageResult::No},
        {MessageButtons::YesNoCancel, MessageResult::Cancel},
        {MessageButtons::RetryCancel, MessageResult::Cancel},
        {MessageButtons::AbortRetryIgnore, MessageResult::Abort},
    };
    for (const auto& c : cases) {
        // Reset on each pass to a value that no row expects, so an answer left from the row before
        // cannot pass for this one.
        MessageResult answer = MessageResult::None;
        EXPECT_NONFATAL_FAILURE(
            {
                ScriptedDialogs d;
                answer = d.message("Overwrite?", "Question", MessageIcon::Question, c.buttons);
            },
            "unexpected message box");
        EXPECT_EQ(answer, c.safe) << platform::toString(c.buttons);
    }
}

TEST(ScriptedDialogs, BoxWithOtherTextThanExpectedFails)
{
    // The wrong box is answered No although the script holds Yes, and it does not use up the
    // queued expectation. That is why the second call inside the block can still meet it.
    MessageResult answer = MessageResult::None;
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs d;
            d.expectMessage(MessageResult::Yes, "Question", "Overwrite?");
            answer = d.message("Delete?", "Question", MessageIcon::Question, MessageButtons::YesNo);
            // The unmet expectation is taken back so only the wrong box is reported.
            d.message("Overwrite?", "Question", MessageIcon::Question, MessageButtons::YesNo);
        },
        "Delete?");
    EXPECT_EQ(answer, MessageResult::No);
}

TEST(ScriptedDialogs, ExpectationNeverMetFails)
{
    // The block asks for nothing, so the failure can only come from d being destroyed at the end
    // of the inner scope.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs d;
            d.expectMessage(MessageResult::OK, "Mantaro 2.0");
        },
        "never came");
}

TEST(ScriptedDialogs, FileFolderColourAndModalAnswers)
{
    // One queue serves all kinds of dialog, so the calls below follow the order in which the
    // answers are scripted here.
    ScriptedDialogs d;
    d.expectSaveFile("/tmp/out.swf", "Save projector as")
        .expectOpenFile({})
        .expectFolder("/tmp")
        .expectColour(QColor(Qt::red))
        .expectModal(
            QDialog::Accepted, [](QDialog& dlg) { dlg.setWindowTitle("filled"); }, "TOptionsForm");
    platform::FileDialogRequest save;
    save.caption = "Save projector as";
    save.filter = "Projector (*.exe)|*.exe";
    EXPECT_EQ(platform::dialogs().saveFile(save).file(), "/tmp/out.swf");
    EXPECT_FALSE(platform::dialogs().openFile({}).accepted()) << "an empty answer is a cancelled dialog";
    EXPECT_EQ(platform::dialogs().chooseFolder(nullptr, "Folder", "/home"), "/tmp");
    EXPECT_EQ(platform::dialogs().chooseColour(nullptr, Qt::black), QColor(Qt::red));
    QDialog form;
    // The expectation names the form by its object name, not by its title. The title is what the
    // scripted callback changes before runModal() returns.
    form.setObjectName("TOptionsForm");
    EXPECT_EQ(platform::dialogs().runModal(form), QDialog::Accepted);
    EXPECT_EQ(form.windowTitle(), "filled");
    // The recorded request keeps the filter in the bar-separated form the caller passed, not in
    // Qt's form.
    EXPECT_EQ(d.callsOf(DialogKind::SaveFile).at(0).file.filter, "Projector (*.exe)|*.exe");
}

TEST(ScriptedDialogs, ProgramsSoundsAndAddressesAreRecordedWithoutExpectations)
{
    ScriptedDialogs d;
    // Sets the answer for program starts that have no expectation. The one queued for "drovane"
    // overrides it, so the first start returns false and the second true.
    d.setStartProgramResult(false);
    EXPECT_FALSE(platform::dialogs().startProgram("/opt/mantaro/kelvo", {"/movies/a b.as"}));
    d.expectStartProgram(true, TextMatch::contains("drovane"));
    EXPECT_TRUE(platform::dialogs().startProgram("/opt/mantaro/drovane", {}));
    platform::dialogs().beep();
    platform::dialogs().playSound("Tavrish.wav");
    EXPECT_TRUE(platform::dialogs().openFileWithDesktop("/movies/x.fla"));
    const auto starts = d.callsOf(DialogKind::StartProgram);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].arguments, QStringList{"/movies/a b.as"}) << "one argument, blank and all";
    // Opening a file through the desktop is recorded as an OpenUrl call, with the path turned into
    // a file address.
    EXPECT_EQ(d.callsOf(DialogKind::OpenUrl).at(0).text, "file:///movies/x.fla");
    EXPECT_EQ(d.callsOf(DialogKind::Beep).size(), 1u);
}

TEST(DialogService, VclFiltersBecomeQtFilters)
{
    // Input alternates label and patterns between bars. Output joins the pairs with ";;" and puts
    // the patterns in brackets, separated by blanks: "HTML Files (*.html)|*.html; *.htm" gives
    // "HTML Files (*.html *.htm)", its old pattern bracket replaced. "(SWF)" holds no pattern and
    // stays, and text without a bar passes unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Macromedia Flash (SWF)|*.swf", "Macromedia Flash (SWF) (*.swf)"},
        {"ActionScript Files (*.as)|*.as|HTML Files (*.html)|*.html; *.htm",
            "ActionScript Files (*.as);;HTML Files (*.html *.htm)"},
        {"All files (*.*)|*.*", "All files (*.*)"},
        {"Images (*.png *.jpg)", "Images (*.png *.jpg)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::toQtFilter(c.in), QString(c.out)) << c.in;
}

TEST(Assertion, ThrowsInTestsWithExpressionFileAndLine)
{
    ScriptedDialogs d; // no box may show
    // Counts two lines ahead to the failing assertion, so nothing may be inserted between here and
    // there without changing the offset.
    const int line = __LINE__ + 2;
    try {
        MZR_ASSERT(1 + 1 == 3);
        FAIL() << "did not throw";
    } catch (const platform::AssertionFailure& e) {
        EXPECT_EQ(std::string(e.what()), "1 + 1 == 3 @ DialogsTest.cpp/" + std::to_string(line));
        EXPECT_EQ(e.line(), line);
    }
    EXPECT_NO_THROW(MZR_ASSERT(2 > 1));
    EXPECT_THROW(MZR_ASSERT_TEXT(false, "FALSE"), platform::AssertionFailure);
    EXPECT_TRUE(d.calls().empty());
}

TEST(Assertion, AsksThroughTheDialogsServiceWhenNotThrowing)
{
    ScriptedDialogs d;
    // With throwing off, a failed assertion goes to the installed dialog, which asks
    // platform::dialogs() and so reaches d.
    platform::setAssertionsThrow(false);
    platform::installAssertionDialog();
    // The first text stops at the slash before the line number, so moving the assertion does not
    // break the match. The other two expectations accept a box with any caption and text.
    d.expectMessage(
         MessageResult::Ignore, "Assertion failed", TextMatch::contains("FlashInfo.Enabled @ DialogsTest.cpp/"))
        .expectMessage(MessageResult::Retry)
        .expectMessage(MessageResult::Abort);
    const bool enabled = false;
    EXPECT_NO_THROW(MZR_ASSERT_TEXT(enabled, "FlashInfo.Enabled")) << "Ignore carries on";
    EXPECT_NO_THROW(MZR_ASSERT(enabled)) << "Retry without a debugger carries on";
    EXPECT_THROW(MZR_ASSERT(enabled), platform::AssertionFailure) << "Abort ends the operation";
    ASSERT_EQ(d.calls().size(), 3u);
    EXPECT_EQ(d.calls()[0].icon, MessageIcon::Error);
    EXPECT_EQ(d.calls()[0].buttons, MessageButtons::AbortRetryIgnore);
    platform::setAssertionHandler(nullptr);
}
