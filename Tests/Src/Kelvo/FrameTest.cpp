// The frame: naming, opening, saving and closing documents, the recent
// files, drops, the check for files changed on disk, and the commands that
// work without a document.
#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include "Tests/Src/Kelvo/KelvoFixture.h"
#include "Src/Kelvo/RecentFiles.h"
#include "Src/Kelvo/FileNames.h"
#include "Vcl/VorlFontDialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::TextMatch;

// The list has five fixed slots, with empty strings for unused ones. A new name goes in front and
// pushes the others down, unless the first slot already holds it. A copy in a later slot is not
// looked for: adding d to a, b, c, d gives d, a, b, c, d. Names are compared with their letter
// case.
TEST(RecentFiles, SlotArithmetic)
{
    struct Case {
        const char* name;
        kelvo::RecentFileList before;
        const char* add;
        kelvo::RecentFileList after;
    };
    const QString a = QStringLiteral("/a.as"), b = QStringLiteral("/b.as"), c = QStringLiteral("/c.as"),
                  d = QStringLiteral("/d.as"), e = QStringLiteral("/e.as"), f = QStringLiteral("/f.as");
    const Case cases[] = {
        {"into an empty list", {}, "/a.as", {a, {}, {}, {}, {}}},
        {"already first", {a, b, {}, {}, {}}, "/a.as", {a, b, {}, {}, {}}},
        {"the last drops out", {a, b, c, d, e}, "/f.as", {f, a, b, c, d}},
        {"a copy further down stays", {a, b, c, d, {}}, "/d.as", {d, a, b, c, d}},
        {"letter case counts", {a, {}, {}, {}, {}}, "/A.as", {QStringLiteral("/A.as"), a, {}, {}, {}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        kelvo::RecentFileList list = t.before;
        kelvo::addRecentFile(list, QString::fromLatin1(t.add));
        EXPECT_EQ(list, t.after);
    }
    // Slot 0 is shown as number 1, with the ampersand making the digit the menu's access key, and
    // the folder is left out.
    EXPECT_EQ(kelvo::recentFileCaption(0, QStringLiteral("/x/intro.as")), QStringLiteral("&1 intro.as"));
}

// The number is the count of open documents plus one, not a running counter. With "Untitled 1"
// closed, one document is left, so the next is "Untitled 2" again and two windows carry the same
// title.
TEST_F(KelvoFrameTest, UntitledDocumentsAreNumberedByTheirCount)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    f.FileNew1Execute();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Untitled 1"), QStringLiteral("Untitled 2")}));
    f.documents().first()->closeWithoutQuery();
    f.FileNew1Execute();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Untitled 2"), QStringLiteral("Untitled 2")}));
}

// Follows one document from unnamed to saved. Typing adds the star and enables Save All; Save As
// takes the star away, renames the window, writes the file and puts the path first in the recent
// files, in the settings and in the menu.
TEST_F(KelvoFrameTest, TypingMarksTheCaptionAndSaveAsNamesTheFile)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    f.FileNew1Execute();
    kelvo::TASDocumentForm* doc = f.activeDocument();
    ASSERT_EQ(doc->windowTitle(), QStringLiteral("Untitled 2"));
    EXPECT_FALSE(doc->IsSaved());
    doc->upperPane()->insert(QStringLiteral("stop();"));
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("Untitled 2*"));
    EXPECT_TRUE(f.action(kelvo::KelvoCommand::FileSaveAllAction)->isEnabled());

    const QString path = dir.filePath(QStringLiteral("b.as"));
    // Answers are queued before the command that asks, because the dialog is answered while the
    // command runs.
    dialogs->expectSaveFile(path, "Save");
    f.FileSaveAs1Execute();
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("b.as"));
    EXPECT_TRUE(doc->IsSaved());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(readFile(path), QByteArray("stop();"));
    EXPECT_EQ(f.settings().recentFiles[0], path);
    EXPECT_EQ(f.action(kelvo::KelvoCommand::RecentFile1Action)->text(), QStringLiteral("&1 b.as"));
}

// A cancelled dialog must not end the loop over the documents: the first stays unsaved and the
// second is still asked for and written. An empty path in the script stands for Cancel.
TEST_F(KelvoFrameTest, SaveAllAsksForEachNewDocumentAndSkipsACancelledOne)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    f.FileNew1Execute();
    const QString second = dir.filePath(QStringLiteral("second.as"));
    dialogs->expectSaveFile(QString(), "Save [Untitled 1]").expectSaveFile(second, "Save [Untitled 2]");
    f.FileSaveAllExecute();
    const auto docs = f.documents();
    EXPECT_FALSE(docs[0]->IsSaved());
    EXPECT_TRUE(docs[1]->IsSaved());
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(f.settings().recentFiles[0], second);

    // Plain Save on a document without a file has to ask for a name too, this time without the
    // document's title in the caption. No pending answer at the end proves that the dialog did
    // come up.
    f.activate(docs[0]);
    dialogs->expectSaveFile(QString(), "Save");
    f.FileSave1Execute();
    EXPECT_EQ(dialogs->pending(), 0u);
}

TEST_F(KelvoFrameTest, OpeningAndTheRecentFiles)
{
    const QString a = writeFile(QStringLiteral("a.as"), "a();\r\n");
    const QString b = writeFile(QStringLiteral("b.as"), "b();\r\n");
    auto& f = makeFrame();
    // Slots 1 and 2 are empty between used ones. An empty slot hides its menu entry instead of
    // closing the gap, so the entry numbers stay tied to the slots.
    f.settings().recentFiles = {dir.filePath(QStringLiteral("x.as")), QString(), QString(), b, QString()};
    f.UpdateRecentFilesMenu();
    EXPECT_FALSE(f.action(kelvo::KelvoCommand::RecentFile2Action)->isVisible());

    // Through a recent-file entry: the list stays as it is.
    f.RecentFileActionExecute(3);
    ASSERT_EQ(f.documents().size(), 1);
    EXPECT_EQ(f.documents()[0]->GetFileName(), b);
    EXPECT_EQ(f.settings().recentFiles[3], b);
    EXPECT_EQ(f.settings().recentFiles[0], dir.filePath(QStringLiteral("x.as")));

    // Through Open: first in the list, the old entry stays further down.
    dialogs->expectOpenFile({a, b}, "Open");
    f.FileOpen1Execute();
    EXPECT_EQ(f.documents().size(), 2); // b was open already
    // Opening a pushes the list down by one: x goes from slot 0 to 1 and b from 3 to 4. As b was
    // open already, it is not added again, or it would now be in slot 0.
    EXPECT_EQ(f.settings().recentFiles[0], a);
    EXPECT_EQ(f.settings().recentFiles[4], b);

    // A recent file that is gone: said, and the entry stays.
    dialogs->expectMessage(MessageResult::OK, "Kelvo 2.0",
        QStringLiteral("File '") + dir.filePath(QStringLiteral("x.as")) + QStringLiteral("' not found!"));
    // Slot 1 holds x since a was put in front of it. That file was never created, so the command
    // has to report it.
    f.RecentFileActionExecute(1);
    EXPECT_EQ(f.settings().recentFiles[1], dir.filePath(QStringLiteral("x.as")));
}

// A name in Latin-1 bytes, not UTF-8: Qt's own file classes cannot reach it.
TEST_F(KelvoFrameTest, AFileWhoseNameIsNotUtf8OpensShowsAndSavesUnderItsRealName)
{
    // The path is put together as raw bytes. The byte E9 followed by a dot is not valid UTF-8, so
    // a round trip through QString would lose it.
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xE9.as";
    {
        QFile file;
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // QFile takes over a descriptor opened with the raw name, so it never sees the name
        // itself. AutoCloseHandle makes it close the descriptor too; without the flag the
        // descriptor would stay open.
        ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write("a();\r\n");
    }
    // Reads the file back by its raw name. The marker text makes a missing file differ from an
    // empty one.
    const auto nativeBytes = [&] {
        QFile file;
        const int fd = ::open(native.constData(), O_RDONLY);
        return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll()
                                                                                           : QByteArray("<gone>");
    };
    const QString shown = QStringLiteral("caf\uFFFD.as");
    // Counts the directory entries from the system's own listing, which does not depend on
    // decoding the names. Names that begin with a dot are skipped, and a folder that cannot be
    // opened counts as 0.
    const auto entries = [&] {
        int n = 0;
        DIR* folder = ::opendir(QFile::encodeName(dir.path()).constData());
        while (const dirent* entry = folder ? ::readdir(folder) : nullptr)
            n += entry->d_name[0] != '.';
        if (folder)
            ::closedir(folder);
        return n;
    };

    auto& f = makeFrame();
    ASSERT_TRUE(f.FormShow({platform::decodeFileName(native)})); // the command line
    ASSERT_EQ(f.documents().size(), 1);
    kelvo::TASDocumentForm* doc = f.documents()[0];
    EXPECT_EQ(doc->windowTitle(), shown);
    EXPECT_EQ(doc->text(), QByteArray("a();\r\n"));
    doc->upperPane()->insertAt(QStringLiteral("b"), 0, 0);
    f.FileSave1Execute();
    // The bytes are read under the raw name and the entries counted as well. A save to a file
    // named with the replacement character would leave the old bytes here and make the count 2.
    EXPECT_EQ(nativeBytes(), QByteArray("ba();\r\n"));
    EXPECT_EQ(entries(), 1); // no second file under a lossy name
    doc->closeWithoutQuery();

    // The Open dialog and the drop give the name with U+FFFD for the byte.
    dialogs->expectOpenFile({dir.filePath(shown)}, "Open");
    f.FileOpen1Execute();
    ASSERT_EQ(f.documents().size(), 1);
    EXPECT_EQ(f.documents()[0]->text(), QByteArray("ba();\r\n"));
    f.documents()[0]->closeWithoutQuery();

    // The recent-file entry, as the settings file keeps it.
    EXPECT_EQ(f.settings().recentFiles[0], dir.filePath(shown));
    f.RecentFileActionExecute(0);
    ASSERT_EQ(f.documents().size(), 1);
    EXPECT_EQ(f.documents()[0]->windowTitle(), shown);
    f.documents()[0]->upperPane()->insertAt(QStringLiteral("c"), 0, 0);
    f.FileSave1Execute();
    EXPECT_EQ(nativeBytes(), QByteArray("cba();\r\n"));
    EXPECT_EQ(entries(), 1);
}

// The key events carry text along with the Alt modifier, and the pane must not insert it.
TEST_F(KelvoFrameTest, AltWithALetterNoMenuTakesTypesNothing)
{
    auto& f = makeFrame();
    f.show();
    f.FileNew1Execute();
    QsciScintilla* pane = f.activeDocument()->upperPane();
    for (const auto& [key, text] : {std::pair{Qt::Key_Q, "q"}, std::pair{Qt::Key_7, "7"}}) {
        QKeyEvent alt(QEvent::KeyPress, key, Qt::AltModifier, QString::fromLatin1(text));
        QApplication::sendEvent(pane, &alt);
    }
    EXPECT_EQ(pane->text(), QString());
    // The same key without Alt does type. This shows that the events reach the pane, so the empty
    // text above is due to the modifier.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(pane, &plain);
    EXPECT_EQ(pane->text(), QStringLiteral("q"));
}

// One drop mixes a file that is already open, a new one, a missing one and an HTML one. The open
// one gets no second window and the missing one is passed over without stopping the rest.
TEST_F(KelvoFrameTest, DroppedFiles)
{
    const QString a = writeFile(QStringLiteral("a.as"), "a\r\n");
    const QString b = writeFile(QStringLiteral("b.as"), "b\r\n");
    const QString c = writeFile(QStringLiteral("c.html"), "<p>c</p>\r\n");
    auto& f = makeFrame();
    f.OpenDocument(a);
    f.DropFiles({a, b, dir.filePath(QStringLiteral("missing.as")), c});
    ASSERT_EQ(f.documents().size(), 3);
    EXPECT_EQ(f.settings().recentFiles[0], c);
    EXPECT_EQ(f.settings().recentFiles[1], b);
    // Two files were opened by the drop, so two slots are filled. File a is absent: neither
    // OpenDocument nor dropping a file that is already open puts it in the list.
    EXPECT_TRUE(f.settings().recentFiles[2].isEmpty());
    EXPECT_TRUE(f.documents()[2]->usesHtmlColouring());
    EXPECT_FALSE(f.documents()[1]->usesHtmlColouring());
}

// Runs through both questions of the check at activation: reload for a changed file and save for a
// vanished one. After a reload the new time counts as known, while a vanished file is asked about
// again for as long as the answer is No.
TEST_F(KelvoFrameTest, AFileChangedOnDiskIsAskedAboutOncePerActivation)
{
    const QString path = writeFile(QStringLiteral("w.as"), "old\r\n");
    auto& f = makeFrame();
    kelvo::TASDocumentForm* doc = f.OpenDocument(path);
    f.ApplicationActivate(); // unchanged: nothing asked
    EXPECT_TRUE(dialogs->calls().empty());

    writeFile(QStringLiteral("w.as"), "new\r\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is moved 60 seconds ahead because two writes in quick succession could otherwise
    // carry the same time, and the change would go unnoticed.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    dialogs->expectMessage(MessageResult::Yes, "Information",
        QStringLiteral("File ") + path + QStringLiteral(" 's time/date changed. Reload?"));
    f.ApplicationActivate();
    EXPECT_EQ(doc->text(), QByteArray("new\r\n"));
    f.ApplicationActivate(); // the new time is kept: no second question
    EXPECT_EQ(dialogs->callsOf(DialogKind::MessageBox).size(), 1u);

    // Gone: asked at every activation until it is saved again.
    ASSERT_TRUE(QFile::remove(path));
    const QString gone = QStringLiteral("File ") + path
                         + QStringLiteral(" has been renamed/deleted outside the application. Save the file?");
    dialogs->expectMessage(MessageResult::No, "Information", gone);
    f.ApplicationActivate();
    dialogs->expectMessage(MessageResult::Yes, "Information", gone);
    f.ApplicationActivate();
    // Yes writes the document's text back under its old path. With the file there again the next
    // activation asks nothing, which leaves the total at three boxes: one reload and two about the
    // missing file.
    EXPECT_EQ(readFile(path), QByteArray("new\r\n"));
    f.ApplicationActivate();
    EXPECT_EQ(dialogs->callsOf(DialogKind::MessageBox).size(), 3u);
}

// Dialogs whose every message box takes the activation away from the program, as a real one does.
class DeactivatingDialogs : public testsupport::ScriptedDialogs {
public:
    explicit DeactivatingDialogs(kelvo::TMainForm& frame) : m_frame(frame) {}
    platform::MessageResult messageBox(const platform::MessageBoxRequest& request) override
    {
        // The deactivation is reported before the answer is given, so it arrives while the frame
        // is still inside the ApplicationActivate call that asked.
        m_frame.ApplicationDeactivate();
        return ScriptedDialogs::messageBox(request);
    }

private:
    // Not owned. The frame has to outlive this object, which holds in the test below because the
    // object is a local and the fixture takes down the frame afterwards.
    kelvo::TMainForm& m_frame;
};

// With a missing file and the answer No, every real activation asks again. The activation that
// follows the closing of the box must not count as one, or the question would bring itself back
// without end.
TEST_F(KelvoFrameTest, TheQuestionsOwnActivationChangesAreNoNewActivation)
{
    const QString path = writeFile(QStringLiteral("g.as"), "x\r\n");
    auto& f = makeFrame();
    f.OpenDocument(path);
    QFile::remove(path);
    // From here on the frame's questions are scripted and counted on this object and not on the
    // fixture's dialogs.
    DeactivatingDialogs boxes(f);
    boxes.expectMessage(MessageResult::No, "Information");
    f.ApplicationActivate();
    // This call must be swallowed: no second answer is queued and the count stays 1. It uses up
    // the exception, so the next call asks as usual.
    f.ApplicationActivate(); // the program got the activation back from the question
    EXPECT_EQ(boxes.callsOf(DialogKind::MessageBox).size(), 1u);
    boxes.expectMessage(MessageResult::No, "Information");
    f.ApplicationActivate(); // the user came back: asked again
    EXPECT_EQ(boxes.callsOf(DialogKind::MessageBox).size(), 2u);
}

// Closes a changed, unnamed document with each answer. The window goes away after No or after a
// completed save; Cancel in either dialog keeps it, still marked as modified.
TEST_F(KelvoFrameTest, CloseQuestion)
{
    struct Case {
        const char* name;
        MessageResult answer;
        bool saveDialog; // a save dialog follows
        bool chooseFile; // and a file is chosen there
        bool closes;
    };
    const Case cases[] = {
        {"No closes without saving", MessageResult::No, false, false, true},
        {"Cancel keeps it", MessageResult::Cancel, false, false, false},
        {"Yes, then a file: saved and closed", MessageResult::Yes, true, true, true},
        {"Yes, then cancelled: kept with its changes", MessageResult::Yes, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& f = makeFrame();
        f.FileNew1Execute();
        // The pointer turns null when the window is destroyed, which is how the test sees later
        // whether it closed.
        QPointer<kelvo::TASDocumentForm> doc = f.activeDocument();
        doc->upperPane()->insert(QStringLiteral("x"));
        dialogs->expectMessage(
            c.answer, "Kelvo", "The text in the Untitled 1 file has been changed.\n\nDo you want to save the changes?");
        const QString target = dir.filePath(QStringLiteral("q.as"));
        // The case that saves leaves this file behind in the shared folder. Without the removal,
        // the case after it would find a file that it did not write.
        QFile::remove(target);
        if (c.saveDialog)
            dialogs->expectSaveFile(c.chooseFile ? target : QString());
        doc->close();
        // Windows to be deleted later wait for an event loop, and none runs in the test, so the
        // deferred deletions are delivered by hand before the pointer is looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(doc.isNull(), c.closes);
        EXPECT_EQ(QFile::exists(target), c.chooseFile);
        if (doc) {
            EXPECT_TRUE(doc->IsModified());
            // A kept window would ask again on an ordinary close, and no answer is queued for
            // that.
            doc->closeWithoutQuery();
        }
        EXPECT_EQ(dialogs->pending(), 0u);
    }
}

// A folder exists but cannot be read as text. OpenDocument then returns null after a message that
// names the path, and the window made for it is gone once the deferred deletions have run.
TEST_F(KelvoFrameTest, AFileThatCannotBeReadClosesItsWindowAndSaysWhy)
{
    auto& f = makeFrame();
    dialogs->expectMessage(MessageResult::OK, "Kelvo", TextMatch::contains(dir.path()));
    EXPECT_EQ(f.OpenDocument(dir.path()), nullptr); // a folder, not a text file
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.documents().isEmpty());
}

// FormShow returns false after the message for a missing file and true when the file opens. The
// last check holds that files named on the command line do not enter the recent list.
TEST_F(KelvoFrameTest, ACommandLineFileThatIsMissingEndsTheProgram)
{
    auto& f = makeFrame();
    const QString missing = dir.filePath(QStringLiteral("none.as"));
    dialogs->expectMessage(MessageResult::OK, "File not found!", missing);
    EXPECT_FALSE(f.FormShow({missing}));
    const QString there = writeFile(QStringLiteral("there.as"), "x\r\n");
    EXPECT_TRUE(f.FormShow({there}));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("there.as")});
    EXPECT_TRUE(f.settings().recentFiles[0].isEmpty());
}

// The view settings can be changed with no document open, while the document commands must do
// nothing, not even ask. Some are called directly, because triggering a disabled action would not
// run their code.
TEST_F(KelvoFrameTest, WithoutADocument)
{
    auto& f = makeFrame();
    EXPECT_FALSE(f.controlMenu()->menuAction()->isVisible());
    EXPECT_FALSE(f.action(kelvo::KelvoCommand::FileSave1)->isEnabled());
    EXPECT_FALSE(f.action(kelvo::KelvoCommand::FileSaveAllAction)->isEnabled());
    f.WordWrapFormatExecute();
    EXPECT_TRUE(f.settings().wordWrap);
    EXPECT_TRUE(f.action(kelvo::KelvoCommand::WordWrapFormatAction)->isChecked());
    f.WindowSplitExecute();
    f.FileSave1Execute();
    for (kelvo::KelvoCommand command :
        {kelvo::KelvoCommand::NextBookmarkAction, kelvo::KelvoCommand::PrevBookmarkAction,
            kelvo::KelvoCommand::ToggleBookmark3Action, kelvo::KelvoCommand::GoToBookmark3Action})
        f.action(command)->trigger();
    // Covers all the commands above at once: a save dialog or a message from any of them would
    // show up here.
    EXPECT_TRUE(dialogs->calls().empty());

    dialogs->expectOpenUrl(true, TextMatch::contains(QStringLiteral("/Help/Kelvo.html")));
    f.action(kelvo::KelvoCommand::ContentsAction)->trigger();

    EXPECT_FALSE(f.action(kelvo::KelvoCommand::TestMovieMenuItem)->isEnabled());
    // The first document brings out the Control menu and enables its commands.
    f.FileNew1Execute();
    EXPECT_TRUE(f.controlMenu()->menuAction()->isVisible());
    EXPECT_TRUE(f.action(kelvo::KelvoCommand::TestMovieMenuItem)->isEnabled());
    EXPECT_TRUE(f.action(kelvo::KelvoCommand::CodeHintsMenuItem)->isEnabled());
}

// The settings are stored before the frame is made, so that it finds the status bar switched off.
// The menu command then shows the bar again.
TEST_F(KelvoFrameTest, TheStatusBarSettingAndTheCaretPanel)
{
    kelvo::KelvoSettings s = kelvo::KelvoSettings::defaults();
    s.viewStatusBar = false;
    ASSERT_TRUE(kelvo::writeSettings(s));
    auto& f = makeFrame();
    f.show();
    EXPECT_FALSE(f.statusBar()->isVisible());
    EXPECT_FALSE(f.action(kelvo::KelvoCommand::ViewStatusBarAction)->isChecked());
    f.ViewStatusBarExecute();
    EXPECT_TRUE(f.statusBar()->isVisible());

    f.FileNew1Execute();
    kelvo::TASDocumentForm* doc = f.activeDocument();
    doc->upperPane()->insert(QStringLiteral("ab\r\ncd"));
    doc->upperPane()->setCursorPosition(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.statusPanel(0)->text(), QStringLiteral("Line 2 of 2, Col 2"));
}

// The caret panel is as wide as the widest position the text can show: six
// digit line numbers and five digit columns are not cut, and the panel does
// not change its width as the caret moves within the text.
TEST_F(KelvoFrameTest, TheCaretPanelHoldsTheWidestPositionOfItsText)
{
    auto& f = makeFrame();
    f.show();
    QLabel* panel = f.statusPanel(0);
    // Compares the room inside the label's frame with the drawn width of its text in the current
    // font, so a cut text is noticed on any font.
    const auto fits = [panel] {
        return panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(panel->text());
    };
    const struct {
        const char* name;
        QByteArray text;
        int line;
        int column;
    } cases[] = {
        {"short script", "a = 1;\r\n", 0, 0},
        {"six digit line count", QByteArray("x;\r\n").repeated(123456), 123456, 0},
        {"long line far out", QByteArray("x;\r\n").repeated(123456) + QByteArray(40000, 'y'), 123456, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(f.OpenDocument(writeFile(QStringLiteral("caret.as"), c.text)), nullptr);
        kelvo::TASDocumentForm* doc = f.activeDocument();
        doc->upperPane()->setCursorPosition(0, 0);
        QCoreApplication::processEvents();
        // Measured with the caret at the start, where the panel's text is shortest. The width must
        // already be enough for the far position set next.
        const int width = panel->width();
        EXPECT_GE(width, 130);
        doc->upperPane()->setCursorPosition(c.line, c.column);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->text(),
            QStringLiteral("Line %1 of %2, Col %3").arg(c.line + 1).arg(doc->upperPane()->lines()).arg(c.column + 1));
        EXPECT_TRUE(fits()) << panel->text().toStdString() << " in " << panel->contentsRect().width();
        EXPECT_EQ(panel->width(), width) << "the panel keeps its width while the caret moves";
        // Each round writes a new text under the same name. The document has to be closed first,
        // as opening a file that is already open gives no new document.
        doc->closeWithoutQuery();
    }
}

// The frame, its documents and its dialogs show the suite's picture for
// Kelvo, the one its desktop entry shows.
TEST_F(KelvoFrameTest, TheWindowsShowKelvosOwnIcon)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    const QString installed = qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Packaging/icons/kelvo.svg");
    // Icons cannot be compared with each other, so each is drawn at 32 by 32 and the pixels are
    // compared.
    const QImage expected = QIcon(installed).pixmap(32, 32).toImage();
    // A wrong path or an unset variable gives an empty image. Stopping here keeps windows without
    // an icon from matching it.
    ASSERT_FALSE(expected.isNull());
    const struct {
        const char* name;
        QIcon icon;
    } windows[] = {
        {"frame", f.windowIcon()},
        {"document", f.activeDocument()->windowIcon()},
        {"font dialog", f.fontDialog()->windowIcon()},
        {"application", QApplication::windowIcon()},
    };
    for (const auto& w : windows)
        EXPECT_TRUE(w.icon.pixmap(32, 32).toImage() == expected) << w.name;
}

// Closing the frame stores the settings. The key is then deleted, so that a second write would
// show by bringing it back; writeSettingsOnce must leave it absent.
TEST_F(KelvoFrameTest, SettingsAreWrittenOnceAtClose)
{
    auto& f = makeFrame();
    f.show();
    f.WordWrapFormatExecute();
    f.close();
    EXPECT_TRUE(kelvo::readSettings().wordWrap);
    platform::SettingsStore::deleteKey(kelvo::registryKey());
    f.writeSettingsOnce();
    EXPECT_FALSE(platform::SettingsStore::keyExists(kelvo::registryKey()));
}

TEST_F(KelvoFrameTest, TheFrameIsDestroyedWithItsDocumentsOpen)
{
    // As at the end of main() after a signal ended the loop: the area
    // activates each next document while the frame's members are gone.
    auto& f = makeFrame();
    f.show();
    f.OpenDocument(writeFile(QStringLiteral("a.as"), "a();\r\n"));
    f.OpenDocument(writeFile(QStringLiteral("b.as"), "b();\r\n"));
    f.FileNew1Execute();
    ASSERT_EQ(f.documents().size(), 3);
    // Passing means getting through this line without a crash. The reference f is invalid
    // afterwards, and TearDown copes with the missing frame.
    frame.reset();
}

// Both panes show the same text rather than copies: what is inserted in the upper one appears in
// the lower, and an addition in the lower one appears above. The same command splits and joins the
// window.
TEST_F(KelvoFrameTest, SplitWindowShowsOneTextTwice)
{
    auto& f = makeFrame();
    f.show();
    f.FileNew1Execute();
    kelvo::TASDocumentForm* doc = f.activeDocument();
    doc->upperPane()->insert(QStringLiteral("shared"));
    f.WindowSplitExecute();
    EXPECT_TRUE(doc->isSplit());
    EXPECT_TRUE(f.action(kelvo::KelvoCommand::WindowSplitAction)->isChecked());
    EXPECT_EQ(doc->lowerPane()->text(), QStringLiteral("shared"));
    doc->lowerPane()->append(QStringLiteral("!"));
    EXPECT_EQ(doc->upperPane()->text(), QStringLiteral("shared!"));
    f.WindowSplitExecute();
    EXPECT_FALSE(doc->isSplit());

    // Ctrl+L is Split Window here, not the editor's own line cut.
    const int ctrlL = QKeySequence(Qt::CTRL | Qt::Key_L)[0].toCombined();
    EXPECT_EQ(doc->upperPane()->standardCommands()->boundTo(ctrlL), nullptr);
    EXPECT_EQ(doc->lowerPane()->standardCommands()->boundTo(ctrlL), nullptr);
}

} // namespace

namespace {

// The middle one of three documents has changes and its question is answered with Cancel. The
// other two must still close, so a refusal skips one document and does not end the run.
TEST_F(KelvoFrameTest, CloseAllGoesFromTheLastToTheFirstAndKeepsARefusingOne)
{
    auto& f = makeFrame();
    f.FileNew1Execute();
    f.FileNew1Execute();
    f.FileNew1Execute();
    f.documents()[1]->upperPane()->insert(QStringLiteral("keep me"));
    dialogs->expectMessage(
        platform::MessageResult::Cancel, "Kelvo", testsupport::TextMatch::contains(QStringLiteral("Untitled 2")));
    f.WindowCloseAllExecute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The star is part of the expected title: the kept document still has its unsaved change.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Untitled 2*")});
}

} // namespace
