// The main window as a first-time user meets it: no command looks ready
// that does nothing, the keys the menus and a Linux desktop promise work,
// the location box opens what was typed, and what is shown stays true.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QSignalSpy>
#include <QTest>
#include <QAbstractItemView>

#include <fcntl.h>
#include <unistd.h>

#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/App/RegInfo.h"
#include "Platform/FileNames.h"
#include "Platform/SettingsStore.h"
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using frametest::MainFrameTest;
using testsupport::DialogKind;

namespace {

// receivers() is a protected member of QObject, so only a derived class may name it. The pointer
// formed here still has a QObject member type, which lets it be applied to any QObject without a
// cast. No SignalPeek object is created.
struct SignalPeek : QObject {
    static int count(const QObject* object, const char* signal)
    {
        const auto receivers = &SignalPeek::receivers;
        return (object->*receivers)(signal);
    }
};

// A command runs something when its triggered or toggled signal reaches
// more than the menus and tool bars showing it (each of which listens to
// it); an item that opens a submenu runs that menu.
bool runsSomething(const QAction* a)
{
    if (a->menu())
        return true;
    // An action shown in one menu and one tool bar has two containers, so two receivers of
    // triggered prove nothing and a third is needed. Receivers of toggled are not offset this way:
    // one is enough.
    int containers = 0;
    // The conditional operator binds looser than ||, so the whole test is its condition and each
    // object adds one or nothing.
    for (const QObject* o : a->associatedObjects())
        containers += qobject_cast<const QMenu*>(o) || qobject_cast<const QToolBar*>(o) ? 1 : 0;
    return SignalPeek::count(a, SIGNAL(triggered(bool))) > containers
           || SignalPeek::count(a, SIGNAL(toggled(bool))) > 0;
}

// Checks the form in its present state only, so it has to be called again after each change that
// may enable other commands. The text in when marks which of those states a failure belongs to.
void expectNoIdleCommand(const TMainForm& form, const char* when)
{
    SCOPED_TRACE(when);
    // findChildren() searches the whole object tree, so actions owned by menus and inner widgets
    // are checked along with the form's own.
    for (const QAction* a : form.findChildren<QAction*>()) {
        if (!a->isVisible())
            continue; // hidden, or a Windows-only command
        // Separators and the bars' own widget holders are no commands.
        if (a->isSeparator() || !a->isEnabled() || a->text().isEmpty())
            continue;
        // An EXPECT rather than an ASSERT, so one run names every idle command instead of stopping
        // at the first.
        EXPECT_TRUE(runsSomething(a)) << "enabled without a handler: " << a->objectName().toStdString() << " \""
                                      << a->text().toStdString() << "\" in "
                                      << (a->parent() ? a->parent()->metaObject()->className() : "nothing");
    }
}

} // namespace

// Which commands are enabled depends on the selection, so the same check runs with nothing chosen,
// with one movie and with several items.
TEST_F(MainFrameTest, NoCommandIsEnabledWithoutAHandler)
{
    TMainForm form;
    form.FormActivate();
    expectNoIdleCommand(form, "at start");
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    // The spy is made before the selection, so the signal that the selection causes cannot slip
    // past it.
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    // The selection is retried while events run, until the row can be found. The expression may be
    // evaluated more than once, so it has to be harmless to repeat.
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    // wait() counts only a signal that arrives while it is waiting. That works here because the
    // signal follows the selection after a delay, not within the call.
    ASSERT_TRUE(settled.wait(5000));
    expectNoIdleCommand(form, "a movie selected");
    list->selectAll();
    expectNoIdleCommand(form, "several selected");

    // Every command offered has its dialog now: none says it is not there yet.
    for (const QAction* a : form.findChildren<QAction*>()) {
        if (!a->isVisible())
            continue; // hidden, or a Windows-only command
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_FALSE(a->statusTip().endsWith(QStringLiteral("(not available yet)")));
    }
    // The options have a way in.
    const QAction* options = form.action(MainCommand::ViewOptionsItem);
    // Stops the test on a missing action, since the next line dereferences the pointer.
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isEnabled() && options->isVisible() && runsSomething(options));
}

TEST_F(MainFrameTest, CtrlASelectsAllWhereverTheListHasTheFocus)
{
    TMainForm form;
    form.show();
    form.activateWindow();
    // A widget has the keyboard focus only in the active window, so the focus checks further down
    // would never succeed without this wait.
    QTRY_VERIFY(form.isActiveWindow());
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    const int rows = list->model()->rowCount();
    // With several rows present, a full selection cannot be confused with the single movie
    // selected just before.
    ASSERT_GE(rows, 4);
    list->currentView()->setFocus();
    QTRY_VERIFY(list->currentView()->hasFocus());
    QTest::keyClick(list->currentView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedPaths().size(), rows);

    // Back to one selected file, so the count after the menu command cannot be left over from the
    // key press.
    list->selectFileByName(QStringLiteral("movie.swf"));
    form.action(MainCommand::FileSelectAll)->trigger();
    EXPECT_EQ(list->selectedPaths().size(), rows) << "Edit > Select All";

    // In the location box Ctrl+A selects its text, not the files.
    list->selectFileByName(QStringLiteral("movie.swf"));
    QLineEdit* edit = form.LocationCombo()->lineEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), edit->text());
    // One selected file shows that the key press stayed in the box and did not also reach the
    // list's shortcut.
    EXPECT_EQ(list->selectedPaths().size(), 1);
    form.close();
}

// The three keys form one path: Backspace goes from Sub to its parent, Alt+Left returns to Sub
// through the history, and Alt+Up goes to the parent again. Each step starts where the one before
// it ended, so their order matters.
TEST_F(MainFrameTest, BackspaceAndAltUpGoToTheParentAndAltLeftGoesBack)
{
    TMainForm form;
    form.show();
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    const QString sub = moviesFolder() + QStringLiteral("/Sub");
    ASSERT_TRUE(form.ShowFolder(sub));
    // This pointer is used for all three keys, so the test relies on the same view staying in
    // place when the folder changes.
    QWidget* view = form.FileListView()->currentView();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());

    QTest::keyClick(view, Qt::Key_Backspace);
    // Compared straight after the key press with no waiting: the folder has to change within the
    // handling of the key.
    EXPECT_EQ(form.currentFolder(), moviesFolder());
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(form.currentFolder(), sub);
    QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(form.currentFolder(), moviesFolder());

    // Backspace in the location box edits the text.
    QLineEdit* edit = form.LocationCombo()->lineEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // setText() leaves the cursor at the end, so Backspace takes off the c. The folder must stay
    // as it was.
    edit->setText(QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(form.currentFolder(), moviesFolder());
    form.close();
}

TEST_F(MainFrameTest, EnterInTheLocationBoxOpensWhatWasTypedNotALongerHistoryEntry)
{
    // The path typed later is a true prefix of this one, which is the case where completion from
    // the history could append "/Sub" to the typed text.
    const QString longer = moviesFolder() + QStringLiteral("/Sub");
    {
        // The inner block destroys the store before the form is built, so the history and the last
        // location are in place when the form starts.
        platform::SettingsStore store(frametest::registryKey());
        store.writeString(QStringLiteral("Location0"), longer);
        store.writeString(QStringLiteral("Location1"), moviesFolder());
        store.writeString(QStringLiteral("LastLocation"), longer);
    }
    TMainForm form;
    form.show();
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    // The form has to reach the stored folder first. Otherwise the final check could pass without
    // Enter having done anything.
    QTRY_COMPARE(form.currentFolder(), longer);
    QLineEdit* edit = form.LocationCombo()->lineEdit();
    edit->setFocus();
    edit->clear();
    // The keys are sent one by one, as a user types, so completion gets its chance at every
    // prefix. Setting the text in one call would not test that.
    QTest::keyClicks(edit, moviesFolder());
    EXPECT_EQ(edit->text(), moviesFolder());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form.currentFolder(), moviesFolder());
    form.close();
}

TEST_F(MainFrameTest, MovieFactsLeaveTheStatusBarWhenSomethingElseIsSelected)
{
    // A file of no bytes has the movie extension but no header to read, so its name alone must not
    // bring movie facts back.
    frametest::writeBytes(moviesFolder() + QStringLiteral("/empty.swf"), {});
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    ASSERT_TRUE(settled.wait(5000));
    ASSERT_FALSE(form.statusPanelText(3).isEmpty());

    // Three ways to leave a movie: a file of another type, a .swf without content, and a folder.
    // Each round first selects the movie again, so that panel 3 has facts to lose.
    for (const char* name : {"notes.txt", "empty.swf", "Sub"}) {
        SCOPED_TRACE(name);
        // Without this, selecting the movie again might be no change of selection, and the wait
        // for the signal would run out.
        list->clearSelection();
        ASSERT_TRUE(list->selectFileByName(QStringLiteral("movie.swf")));
        ASSERT_TRUE(settled.wait(5000));
        ASSERT_FALSE(form.statusPanelText(3).isEmpty());
        ASSERT_TRUE(list->selectFileByName(QLatin1String(name)));
        // Checked before any event runs: the old facts have to go with the selection itself, not
        // only when the delay is over.
        EXPECT_TRUE(form.statusPanelText(3).isEmpty());
        // Past the selection delay, if one is running.
        if (form.findChild<QTimer*>(QStringLiteral("SelTimer"))->isActive()) {
            // The wait depends on the timer because a selection that starts no delay sends no
            // signal, and waiting for one would fail the test.
            ASSERT_TRUE(settled.wait(5000));
        }
        EXPECT_TRUE(form.statusPanelText(3).isEmpty());
    }
}

TEST_F(MainFrameTest, AMovieWhoseNameIsNotUtf8IsReadAndShown)
{
    // The byte E9 is é in Latin-1. In UTF-8 it opens a longer sequence, and the dot after it
    // cannot continue one, so the name is not valid UTF-8.
    const QByteArray raw = QFile::encodeName(moviesFolder()) + "/caf\xe9.swf";
    const std::vector<std::uint8_t> movie = frametest::smallMovie(7, 4);
    // The file is made with the system call because the name must reach the disk as exactly these
    // bytes, with no conversion from a QString.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, movie.data(), movie.size()), ssize_t(movie.size()));
    ::close(fd);

    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    // The list is expected to show the odd byte read as Latin-1, so the file is looked up by that
    // name and not by its raw bytes.
    const QString shownName = QString::fromLatin1("caf\xe9.swf");
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    QTRY_VERIFY(list->selectFileByName(shownName));
    EXPECT_EQ(form.statusPanelText(1), shownName);
    ASSERT_TRUE(settled.wait(5000));
    // Version 7 and 4 frames are the values given to smallMovie() above, so matching them proves
    // that the file's content was read.
    EXPECT_EQ(form.flashInfo().Kind, 1);
    EXPECT_EQ(form.flashInfo().Version, 7);
    EXPECT_EQ(form.flashInfo().FrameCount, 4);
    // Encoding the name again must give the original bytes, E9 included. A name with a replacement
    // character in it would no longer open the file.
    EXPECT_EQ(platform::encodeFileName(form.flashInfo().FileName), raw) << "the real file, not a stand-in";
    EXPECT_FALSE(form.statusPanelText(3).isEmpty());
}

TEST_F(MainFrameTest, StoredPaneSizesOutsideTheScreenFallBackToTheDefaults)
{
    struct Row {
        int stored, minimum, limit, fallback, expected;
    };
    // Both bounds are inclusive: 1000 is kept and 1001 is not. A size out of range becomes the
    // fallback and not the nearest bound, so 159 gives 304 rather than 160.
    const Row rows[] = {
        {400, 160, 1000, 304, 400},
        {2147483647, 160, 1000, 304, 304},
        {-5, 160, 1000, 304, 304},
        {159, 160, 1000, 304, 304},
        {1000, 160, 1000, 304, 1000},
        {1001, 160, 1000, 304, 304},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClampStoredPaneSize(r.stored, r.minimum, r.limit, r.fallback), r.expected) << r.stored;

    {
        platform::SettingsStore store(frametest::registryKey());
        store.writeInteger(QStringLiteral("PreviewWindowWidth"), 2147483647);
        store.writeInteger(QStringLiteral("PreviewWindowHeight"), 2147483647);
    }
    {
        // The form lives in its own block, so it is closed and destroyed before the settings are
        // read again below.
        TMainForm form;
        form.resize(1000, 700);
        form.show();
        form.FormActivate();
        QTRY_VERIFY(form.FlashPanel()->isVisible());
        EXPECT_GT(form.LeftPanel()->width(), 150) << "the list keeps its room";
        EXPECT_GT(form.DirTree()->height(), 40);
        form.close();
    }
    const platform::SettingsStore store(frametest::registryKey());
    // The huge value must be gone and any new one must be smaller than the window of 1000 by 700.
    // A key that is absent reads as -1 and passes too.
    EXPECT_LT(store.readInteger(QStringLiteral("PreviewWindowWidth")).value_or(-1), 1000);
    EXPECT_LT(store.readInteger(QStringLiteral("PreviewWindowHeight")).value_or(-1), 700);
}

TEST_F(MainFrameTest, HelpAndWebLinksSayWhatIsWrongInsteadOfFailingSilently)
{
    TMainForm form;
    // No browser answers: the help shows in a window of its own.
    QDir(programFolder()).mkpath(QStringLiteral("Help"));
    QFile page(programFolder() + QStringLiteral("/Help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Help page</h1></body></html>");
    page.close();
    // This answer also serves the last step of the test, where a link with an address finds no
    // browser.
    dialogs().setOpenUrlResult(false);
    form.action(MainCommand::HelpContentsItem)->trigger();
    auto* browser = form.findChild<QWidget*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(countOf(DialogKind::MessageBox), 0u);

    // A link without an address says so; one whose browser does not answer too.
    dialogs().expectMessage(
        platform::MessageResult::OK, "Mantaro 2.0", testsupport::TextMatch::contains(QStringLiteral("No web address")));
    // No address is stored yet, so the command has to stop at its message. The count of opened
    // links stays at the one made for the help.
    form.action(MainCommand::HelpAboutVorlane)->trigger();
    EXPECT_EQ(countOf(DialogKind::MessageBox), 1u);
    EXPECT_EQ(countOf(DialogKind::OpenUrl), 1u) << "only the help was handed to a browser";
    {
        // The address is stored while the form is already open, so the command must read it when
        // triggered and not keep a value from the start.
        platform::SettingsStore store(frametest::registryKey());
        store.writeString(QStringLiteral("VorlaneAddress"), QStringLiteral("https://vorlane.invalid/"));
    }
    dialogs().expectMessage(
        platform::MessageResult::OK, "Mantaro 2.0", testsupport::TextMatch::contains(QStringLiteral("No web browser")));
    form.action(MainCommand::HelpAboutVorlane)->trigger();
    // The second link did go to a browser, and its refusal brought the second message.
    EXPECT_EQ(countOf(DialogKind::OpenUrl), 2u);
    EXPECT_EQ(countOf(DialogKind::MessageBox), 2u);
    browser->close();
}

// The script editor gets the selected script only when it is the one item
// selected; a program that cannot start is said, with the product title.
TEST_F(MainFrameTest, KelvoButtonStartsTheEditorWithTheOneSelectedScript)
{
    // The extension is in capitals, so the script has to be recognised whatever its case.
    frametest::writeBytes(moviesFolder() + QStringLiteral("/intro.AS"), {'s', 't', 'o', 'p', '(', ')', ';'});
    TMainForm form;
    form.show();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    struct Case {
        const char* select;
        bool started;
        QStringList arguments;
    };
    // A selected script is passed on, and a movie is not, though the editor still starts. The last
    // case repeats the first with a failed start, which must add the message.
    const std::vector<Case> cases{
        {"intro.AS", true, {moviesFolder() + QStringLiteral("/intro.AS")}},
        {"movie.swf", true, {}},
        {"intro.AS", false, {moviesFolder() + QStringLiteral("/intro.AS")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        QTRY_VERIFY(list->selectFileByName(QString::fromLatin1(c.select)));
        // The record of calls grows over all cases, so the count before the trigger is the index
        // of this round's first call.
        const std::size_t before = dialogs().calls().size();
        dialogs().expectStartProgram(c.started);
        if (!c.started)
            dialogs().expectMessage(
                platform::MessageResult::OK, QStringLiteral("Mantaro 2.0"), QStringLiteral("Could not run Kelvo!"));
        ASSERT_TRUE(form.action(MainCommand::KelvoButton)->isEnabled());
        form.action(MainCommand::KelvoButton)->trigger();
        ASSERT_GT(dialogs().calls().size(), before);
        const testsupport::DialogCall& start = dialogs().calls()[before];
        EXPECT_EQ(start.kind, testsupport::DialogKind::StartProgram);
        EXPECT_TRUE(start.text.endsWith(QStringLiteral("/kelvo"))) << start.text.toStdString();
        EXPECT_EQ(start.arguments, c.arguments);
        // Nothing left pending means that the failure message, where one was expected, was really
        // shown.
        EXPECT_EQ(dialogs().pending(), 0u);
    }
    form.close();
}

// The help shipped with the program speaks of every command the menus and
// the tool bar offer, and of none as still to come.
TEST_F(MainFrameTest, TheHelpDescribesEveryCommandOffered)
{
    QFile page(qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    // Captions are sought in plain text, so tags inside them do not matter. simplified() turns
    // line breaks and runs of blanks into single blanks, so a caption wrapped in the source is
    // still found.
    const QString help = document.toPlainText().simplified();
    EXPECT_FALSE(help.contains(QStringLiteral("not available yet"), Qt::CaseInsensitive));

    TMainForm form;
    // A command found in both a menu and the tool bar is listed twice, which only repeats its
    // check.
    QList<const QAction*> offered;
    for (const QMenu* menu : form.menuBar()->findChildren<QMenu*>())
        for (const QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator() && menu->menuAction()->isVisible())
                offered.append(a);
    for (const QAction* a : form.findChild<QToolBar*>()->actions())
        if (a->isVisible() && !a->isSeparator())
            offered.append(a);
    // Guards the loop below, which would pass without checking anything if no commands had been
    // collected.
    ASSERT_GT(offered.size(), 40);
    for (const QAction* a : offered) {
        // text() returns a copy, so stripping the mnemonic mark and the dots leaves the action
        // alone. A caption such as "&Open..." would be sought as "Open".
        const QString caption = a->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed();
        EXPECT_TRUE(help.contains(caption, Qt::CaseInsensitive))
            << a->objectName().toStdString() << ": " << caption.toStdString();
    }
}
