// The main window's frame: the tool items following the selection, the
// location box's Enter, drops on the player, the view toggles and hints,
// and close-down.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QAbstractItemView>

#include <functional>

#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Src/Mantaro/App/Main.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Platform/Core/TempArea.h"
#include "Platform/Core/Termination.h"
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using frametest::MainFrameTest;
using platform::MessageIcon;
using platform::MessageResult;
using testsupport::DialogKind;

namespace {

// A hint as shown: a command that nothing runs yet says so after its text.
QString shownHint(const TMainForm& form, MainCommand name, const char* text)
{
    // The expected text depends on commandAvailable() at the time of the call, so "Find" is
    // returned as it stands for a command that can run and as "Find (not available yet)" for one
    // that can't.
    const QString hint = QString::fromUtf8(text);
    return form.commandAvailable(name) ? hint : hint + QStringLiteral(" (not available yet)");
}

bool enabled(const TMainForm& form, MainCommand name)
{
    // EXPECT_NE records a failure but doesn't leave the function, hence the second null test
    // before isEnabled(). A command without an action gives false, yet the test still fails, so a
    // caller that expects false can't pass by accident.
    QAction* a = form.action(name);
    EXPECT_NE(a, nullptr) << commandName(name);
    return a && a->isEnabled();
}

} // namespace

TEST_F(MainFrameTest, EveryToolItemOfTheStateTableIsAnActionOfTheWindow)
{
    TMainForm form;
    // The cast from the index needs the ToolItem values to run without gaps from 0 to
    // TOOL_ITEM_COUNT - 1. The null check is an ASSERT because the next line dereferences the
    // action.
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i) {
        const auto item = static_cast<ToolItem>(i);
        const QAction* a = form.action(toolCommand(item));
        ASSERT_NE(a, nullptr) << toolItemName(item);
        EXPECT_EQ(a->objectName(), QLatin1String(toolItemName(item)));
    }
}

TEST_F(MainFrameTest, EveryToolBarButtonHasAPictureOfItsOwn)
{
    TMainForm form;
    QList<QAction*> buttons;
    QList<QImage> pictures;
    for (QAction* a : form.MainToolBar()->actions()) {
        if (a->isSeparator())
            continue;
        // Images of different size or pixel format compare as unequal, so all of them are drawn at
        // one size and converted to one format; what is then compared is the pixels alone.
        const QImage picture =
            a->icon().pixmap(QSize(24, 24), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(picture.isNull()) << a->objectName().toStdString();
        // Each picture is checked against those gathered before it, so every pair is compared
        // once: a fourth button makes three comparisons. The two lists grow together, which lets
        // index i name the button that owns the matching picture.
        for (qsizetype i = 0; i < pictures.size(); ++i)
            EXPECT_NE(picture, pictures[i])
                << a->objectName().toStdString() << " looks like " << buttons[i]->objectName().toStdString();
        buttons << a;
        pictures << picture;
    }
    // The lower bound keeps the loop from passing on an empty or half-filled bar. Invisible
    // actions count here too, since only separators were skipped.
    EXPECT_GE(buttons.size(), 20);
    EXPECT_EQ(form.MainToolBar()->toolButtonStyle(), Qt::ToolButtonFollowStyle);
}

TEST_F(MainFrameTest, ToolItemsFollowTheSelectionAfterTheSelectionDelay)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    // The selection is retried with the event loop running, which allows for a list that isn't
    // filled yet when ShowFolder() returns. Once one name has been found, movie.swf further down
    // can be selected in a single try.
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("notes.txt")));
    EXPECT_FALSE(enabled(form, MainCommand::ExportButton));
    EXPECT_FALSE(enabled(form, MainCommand::ToolsExtractItem));
    // The Properties command needs one selected file and no loaded movie, so it is checked without
    // waiting for the delay; only its availability can still hold it back.
    EXPECT_EQ(enabled(form, MainCommand::PropertiesButton), form.commandAvailable(MainCommand::PropertiesButton))
        << "one file selected";

    // The spy has to exist before the selection is made, or an early signal would go unseen. Its
    // wait() below runs the event loop, and without that the selection timer couldn't fire.
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    ASSERT_TRUE(list->selectFileByName(QStringLiteral("movie.swf")));
    EXPECT_TRUE(form.SelTimer()->isActive());
    EXPECT_FALSE(enabled(form, MainCommand::ExportButton)) << "the movie tools wait for the delay";
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(form.flashInfo().FileName, moviesFolder() + QStringLiteral("/movie.swf"));
    EXPECT_TRUE(form.flashInfo().Enabled);
    EXPECT_EQ(form.workingFile(), form.flashInfo().FileName);

    struct Row {
        MainCommand name;
        bool on;
    };
    // The state expected of a loaded movie that rests on its first frame: stepping forward is
    // possible, stepping back isn't. The same rows are used again after the selection is cleared,
    // when all of them must be off whatever their `on` value.
    const Row movieRows[] = {
        {MainCommand::ExportButton, true},
        {MainCommand::ToolsExtractItem, true},
        {MainCommand::ToolsWebPublishItem, true},
        {MainCommand::WebPublishButton, true},
        {MainCommand::ConverttoProjectorButton, true},
        {MainCommand::ToolsConverttoProjector, true},
        {MainCommand::ViewFullScreenItem, true},
        {MainCommand::FullScreenButton, true},
        {MainCommand::TextEditItem, true},
        {MainCommand::CompressButton, true},
        {MainCommand::CompressMenu, true},
        {MainCommand::NextFrameButton, true},
        {MainCommand::PrevFrameButton, false},
        {MainCommand::ExtractSWFButton, false},
        {MainCommand::ToolsExtractSWFItem, false},
    };
    // A command that nothing runs yet stays disabled whatever the state says.
    for (const Row& row : movieRows)
        EXPECT_EQ(enabled(form, row.name), row.on && form.commandAvailable(row.name)) << commandName(row.name);
    EXPECT_EQ(form.CurrentFrameEdit()->text(), QStringLiteral("1"));

    // Nothing waits between this call and the checks, so clearing must stop the timer, disable the
    // movie tools and empty the frame box within the call itself. Only loading a movie goes
    // through the delay.
    list->clearSelection();
    EXPECT_FALSE(form.SelTimer()->isActive()) << "an empty selection stops the pending load";
    for (const Row& row : movieRows)
        EXPECT_FALSE(enabled(form, row.name)) << commandName(row.name);
    EXPECT_FALSE(enabled(form, MainCommand::PropertiesButton));
    EXPECT_EQ(form.CurrentFrameEdit()->text(), QString());
}

TEST_F(MainFrameTest, ChoosingAnythingButOneMovieCancelsThePendingPreview)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    auto* selection = list->detailsView()->selectionModel();
    // The row is looked up at the moment of the call, so the index belongs to the model as it is
    // then. Column 0 is enough, because the Rows flag used with it extends the selection to the
    // whole row.
    const auto rowOf = [list](const char* name) {
        return list->model()->index(list->model()->rowOfName(QLatin1String(name)), 0);
    };
    // What is chosen while the movie waits for its preview delay.
    const struct {
        const char* label;
        // All cases run in order on one window. The "second item" case passes Select without
        // Clear, so notes.txt joins movie.swf instead of replacing it, and the selection holds two
        // items.
        std::function<void()> choose;
    } cases[] = {
        {"a text file", [&] { list->selectFileByName(QStringLiteral("notes.txt")); }},
        {"a folder", [&] { list->selectFileByName(QStringLiteral("Sub")); }},
        {"a second item",
            [&] { selection->select(rowOf("notes.txt"), QItemSelectionModel::Select | QItemSelectionModel::Rows); }},
        {"nothing", [&] { list->clearSelection(); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(list->selectFileByName(QStringLiteral("movie.swf")));
        // This makes sure that a preview is really pending. Without it, the check after choose()
        // would also pass for a timer that had not been started.
        ASSERT_TRUE(form.SelTimer()->isActive()) << c.label;
        c.choose();
        // A timer left running would load the movie chosen before into the preview.
        EXPECT_FALSE(form.SelTimer()->isActive()) << c.label;
        EXPECT_FALSE(enabled(form, MainCommand::ExportButton)) << c.label;
    }
}

TEST_F(MainFrameTest, ASelectionThatSettlesOnceTheCloseIsAskedForLoadsNothing)
{
    // Either way of asking: the window's own close, and a termination
    // signal whose close has not reached the window yet.
    const struct {
        const char* label;
        std::function<void(TMainForm&)> askToClose;
    } cases[] = {
        {"the window closed", [](TMainForm& form) { form.close(); }},
        {"a termination signal", [](TMainForm&) { platform::requestTermination(); }},
    };
    // Every round gets a new window, because the first way of asking closes it. The movie is
    // selected first so that a load is pending at the time the close is asked for.
    for (const auto& c : cases) {
        TMainForm form;
        form.FormActivate();
        ASSERT_TRUE(form.ShowFolder(moviesFolder()));
        QTRY_VERIFY(form.FileListView()->selectFileByName(QStringLiteral("movie.swf")));
        ASSERT_TRUE(form.SelTimer()->isActive()) << c.label;
        // The player's state before any load is recorded and compared with later, so the test
        // makes no assumption about what Movie() returns for an idle player.
        const QString idle = form.FlashControl()->Movie();
        c.askToClose(form);
        // The two spies work as a pair: `fired` proves that the timeout did come, so a count of
        // zero in `settled` means it was ignored and not merely late.
        QSignalSpy fired(form.SelTimer(), &QTimer::timeout);
        QSignalSpy settled(&form, &TMainForm::selectionSettled);
        form.SelTimer()->start(0); // as if its time had come in the same turn of the loop
        EXPECT_TRUE(fired.wait(5000)) << c.label;
        // The request is made through a free function and not through the window, so it is
        // withdrawn here before the next round builds another form. The check above is an EXPECT
        // so that a failure there still reaches this call.
        platform::clearTerminationRequest();
        EXPECT_EQ(settled.count(), 0) << c.label;
        EXPECT_EQ(form.FlashControl()->Movie().toStdString(), idle.toStdString()) << c.label;
    }
}

TEST_F(MainFrameTest, EnterOnAMissingFolderInTheLocationBoxBeepsAndSaysSo)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    // Folder and title are kept to show that a refused location changes neither of them.
    const QString shown = form.currentFolder();
    const QString title = form.windowTitle();

    form.LocationCombo()->setEditText(moviesFolder() + QStringLiteral("/no such folder"));
    QTest::keyClick(form.LocationCombo()->lineEdit(), Qt::Key_Return);

    EXPECT_EQ(countOf(DialogKind::Beep), 1u);
    EXPECT_EQ(countOf(DialogKind::MessageBox), 0u);
    EXPECT_EQ(form.statusBar()->currentMessage(),
        QStringLiteral("No such folder: ") + moviesFolder() + QStringLiteral("/no such folder"))
        << "the beep comes with a word on what is wrong";
    EXPECT_EQ(form.currentFolder(), shown);
    EXPECT_EQ(form.windowTitle(), title);

    // A folder that exists is shown, and its trailing delimiter is dropped.
    form.LocationCombo()->setEditText(moviesFolder() + QStringLiteral("/Sub/"));
    // The key click is delivered directly, so the result can be checked without waiting. The beep
    // count covers the whole test: it must still be 1, which shows that this second Enter added
    // none.
    QTest::keyClick(form.LocationCombo()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(countOf(DialogKind::Beep), 1u);
    EXPECT_EQ(form.currentFolder(), moviesFolder() + QStringLiteral("/Sub"));
    EXPECT_EQ(form.LocationCombo()->currentText(), moviesFolder() + QStringLiteral("/Sub"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mantaro 2.0 - Sub"));
    EXPECT_TRUE(form.locationHistory().contains(moviesFolder())) << "the folder shown before enters the history";
}

TEST_F(MainFrameTest, DroppingFilesOnThePlayerOpensTheFirstOnly)
{
    TMainForm form;
    form.FormActivate();
    // The first URL is the one that sorts later by name, other.swf before movie.swf. A handler
    // that took the files in name order, or the last one dropped, would therefore be caught.
    const QString first = moviesFolder() + QStringLiteral("/other.swf");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(moviesFolder() + QStringLiteral("/movie.swf"))});
    // Enter first: the application hands a drop only to the widget that took the drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.FlashControl(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns after the event has been handled, so the signal is counted at once. The
    // folder has changed by then as well, while the selection is polled to give the list time to
    // fill.
    QSignalSpy dropped(form.FlashControl(), &TShockwaveFlash::filesDropped);
    QCoreApplication::sendEvent(form.FlashControl(), &drop);
    ASSERT_EQ(dropped.size(), 1);

    EXPECT_EQ(form.currentFolder(), moviesFolder());
    QTRY_COMPARE(form.FileListView()->selectedPaths(), QStringList{first});
    EXPECT_EQ(form.flashInfo().FileName, first);
}

TEST_F(MainFrameTest, ADroppedNetworkPathIsRefusedWithItsMessage)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    // The expected message and its answer are queued before the call that raises it. pending()
    // falling to 0 afterwards shows that the message was asked for, and the unchanged folder shows
    // that the path was not followed.
    dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", "Please map the network resource to a drive first!");

    form.OpenDroppedFile({QStringLiteral("//server/share/movie.swf")});

    EXPECT_EQ(dialogs().pending(), 0u);
    EXPECT_EQ(form.currentFolder(), moviesFolder());
}

TEST_F(MainFrameTest, HidingBothBandsHidesTheBarsAndTheTicksFollow)
{
    TMainForm form;
    // Child widgets of a window that isn't shown report themselves as invisible, so the hidden
    // checks would prove nothing without this call.
    form.show();
    QAction* toolbar = form.action(MainCommand::ViewToolbarItem);
    QAction* pathbox = form.action(MainCommand::ViewPathboxItem);
    toolbar->trigger();
    pathbox->trigger();
    EXPECT_FALSE(form.MainToolBar()->isVisible());
    EXPECT_FALSE(form.LocationBand()->isVisible());
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_FALSE(pathbox->isChecked());

    // Only one of the two is brought back, to show that each toggle acts on its own bar and does
    // not restore the other.
    pathbox->trigger();
    EXPECT_TRUE(form.LocationBand()->isVisible());
    EXPECT_FALSE(form.MainToolBar()->isVisible());
    EXPECT_TRUE(pathbox->isChecked());
    form.close();
}

TEST_F(MainFrameTest, HintsSplitIntoToolTipAndStatusTextAndShortcutsAreSet)
{
    TMainForm form;
    struct Row {
        MainCommand name;
        const char* tip;
        const char* status;
        QKeySequence key;
    };
    // The tip and status columns are the two halves of a hint; where a hint has only one text, as
    // with "Up one level", both carry it. An empty key sequence means that the action must have no
    // shortcut. Shortcuts are compared as they are, whether or not the command is available.
    const Row rows[] = {
        {MainCommand::ViewRefreshItem, "Refresh", "Refreshes the content of the file list", QKeySequence(Qt::Key_F5)},
        {MainCommand::GoOneLevelUpButton, "Up one level", "Up one level", {}},
        {MainCommand::PlayItem, "Play/Stop", "Start playing (or stop) the animation",
            QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {MainCommand::StepForwardItem, "Step forward", "Step forward one frame",
            QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {MainCommand::StepBackwardItem, "Step backward", "Step back one frame", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {MainCommand::SearchItem, "Find", "Searches for files matching specific criteria", QKeySequence(Qt::Key_F3)},
    };
    for (const Row& row : rows) {
        QAction* a = form.action(row.name);
        ASSERT_NE(a, nullptr) << commandName(row.name);
        EXPECT_EQ(a->toolTip(), shownHint(form, row.name, row.tip)) << commandName(row.name);
        EXPECT_EQ(a->statusTip(), shownHint(form, row.name, row.status)) << commandName(row.name);
        EXPECT_EQ(a->shortcut(), row.key) << commandName(row.name);
    }
    // These actions exist but are hidden. The quality button's tick is checked all the same,
    // because an action keeps its checked state while invisible.
    EXPECT_FALSE(form.action(MainCommand::MapnetItem)->isVisible());
    EXPECT_FALSE(form.action(MainCommand::QualityButton)->isVisible());
    EXPECT_TRUE(form.action(MainCommand::QualityButton)->isChecked());
}

TEST_F(MainFrameTest, TimersAreMadeStoppedWithTheirPeriods)
{
    TMainForm form;
    // Periods are in milliseconds, and a stopped timer reports them too. FormActivate() isn't
    // called here, so the values and the stopped state must come from construction alone.
    EXPECT_EQ(form.SelTimer()->interval(), 200);
    EXPECT_EQ(form.FlashProgressTimer()->interval(), 40);
    EXPECT_EQ(form.ToolTipTimer()->interval(), 1000);
    EXPECT_FALSE(form.SelTimer()->isActive());
    EXPECT_FALSE(form.FlashProgressTimer()->isActive());
    EXPECT_FALSE(form.ToolTipTimer()->isActive());
}

TEST_F(MainFrameTest, ClosingRemovesTheTemporaryFolderAndWritesTheSettings)
{
    const auto temp = platform::TempArea::file(swf::TEMP_MOVIE_FILE);
    ASSERT_FALSE(temp.empty());
    // A movie is put into the temporary folder beforehand, so closing has to remove a folder that
    // exists and isn't empty.
    frametest::writeBytes(QString::fromStdString(temp.string()), frametest::smallMovie());
    {
        // The inner block ends the form's life before the checks, so they see what is left on disk
        // and in the settings after both the close and the destructor.
        TMainForm form;
        form.FormActivate();
        QSignalSpy closed(&form, &TMainForm::closed);
        form.close();
        EXPECT_EQ(closed.size(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(temp.parent_path()));
    // A separate store on the same key reads the settings back, so they must have been written out
    // and not just held by the form. Only the presence of each value is checked, not its content.
    const platform::SettingsStore store(frametest::registryKey());
    for (const char* name : {"LastLocation", "PreviewWindowWidth", "PreviewWindowHeight", "KeepAspect", "ShowSWFOnly",
             "Autoplay", "MinimizeToTray", "PreviewOnExtract", "ViewStyle", "AlbumLocation", "CacheEnabled"})
        EXPECT_TRUE(store.valueExists(QLatin1String(name))) << name;
}

TEST_F(MainFrameTest, LaterActivationsRepeatNoneOfTheFirstOnesSteps)
{
    TMainForm form;
    form.FormActivate();
    const QString folder = form.currentFolder();
    {
        // The stored location is changed behind the form's back. If the second activation read the
        // settings again, it would move to this folder. The block ends the store's life before
        // that activation runs.
        platform::SettingsStore store(frametest::registryKey());
        store.writeString(QStringLiteral("LastLocation"), moviesFolder());
    }
    form.FormActivate();
    EXPECT_EQ(form.currentFolder(), folder);
}

TEST_F(MainFrameTest, EscapeInTheLocationBoxLeavesIt)
{
    TMainForm form;
    form.show();
    form.activateWindow();
    // Keyboard focus is only given within an active window, and activation may arrive later
    // through the event loop, so it is waited for before focus is set.
    QTRY_VERIFY(form.isActiveWindow());
    QLineEdit* edit = form.LocationCombo()->lineEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_VERIFY(!edit->hasFocus());
    // The focus may rest on whichever view inside the list widget is in use, so the test asks for
    // an ancestor and not for one particular widget.
    EXPECT_TRUE(form.FileListView()->isAncestorOf(QApplication::focusWidget()));
    form.close();
}

TEST_F(MainFrameTest, EveryToolBarButtonFitsIntoAWindow1200PixelsWide)
{
    TMainForm form;
    form.resize(1200, 800);
    form.show();
    QToolBar* bar = form.MainToolBar();
    QTRY_VERIFY(bar->isVisible());
    // A window system may apply the size after show() returns. The bar is laid out from the final
    // width, so the buttons are examined only once both widths are right.
    QTRY_COMPARE(form.width(), 1200);
    QTRY_VERIFY(bar->width() <= 1200 && bar->width() > 0);
    int shown = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        ++shown;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        // A tool bar hides the buttons that don't fit and offers them behind its extension arrow,
        // so visibility tells whether one was pushed out. The button's geometry is in the bar's
        // coordinates and can be compared with the bar's rectangle directly.
        QWidget* button = bar->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString() << " is behind the overflow arrow";
        EXPECT_TRUE(bar->rect().contains(button->geometry())) << a->objectName().toStdString();
    }
    // Fewer are required than the 20 in the picture test, because invisible actions are skipped
    // here and counted there.
    EXPECT_GE(shown, 16);
    struct Row {
        MainCommand name;
        const char* tip;
        const char* status;
    };
    const Row rows[] = {
        {MainCommand::CompressButton, "Compress", "Compress"},
        {MainCommand::KelvoButton, "Launch Kelvo", "Launch the Kelvo, where you can manage your .as files"},
        {MainCommand::DrovaneButton, "Launch Drovane", "Launch the Drovane, where you can annotate your flash files"},
        {MainCommand::ViewNewsButton, "Flash news",
            "Access daily updated flash news, with stories from different flash community sites"},
    };
    for (const Row& row : rows) {
        QAction* a = form.action(row.name);
        ASSERT_NE(a, nullptr) << commandName(row.name);
        EXPECT_EQ(a->toolTip(), shownHint(form, row.name, row.tip)) << commandName(row.name);
        EXPECT_EQ(a->statusTip(), shownHint(form, row.name, row.status)) << commandName(row.name);
    }
    form.close();
}

TEST_F(MainFrameTest, CtrlArrowsStepFramesEverywhereButInTheLocationBox)
{
    TMainForm form;
    form.show();
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    ASSERT_TRUE(settled.wait(5000));
    ASSERT_TRUE(form.flashInfo().Enabled);

    QLineEdit* edit = form.LocationCombo()->lineEdit();
    struct Row {
        const char* where;
        // The target is looked up when its row is run, so the file list rows take the view that is
        // current at that moment.
        std::function<QWidget*()> target;
        Qt::Key key;
        int frameAfter; // from frame 1
    };
    // Frame 1 leaves room on both sides, so the result tells the cases apart: 2 after a step
    // forward, 0 after a step back, and 1 when the key was kept by the location box.
    const Row rows[] = {
        {"player", [&] { return static_cast<QWidget*>(form.FlashControl()); }, Qt::Key_Right, 2},
        {"player", [&] { return static_cast<QWidget*>(form.FlashControl()); }, Qt::Key_Left, 0},
        {"location box", [&] { return static_cast<QWidget*>(edit); }, Qt::Key_Right, 1},
        {"location box", [&] { return static_cast<QWidget*>(edit); }, Qt::Key_Left, 1},
        {"file list", [&] { return static_cast<QWidget*>(list->currentView()); }, Qt::Key_Right, 2},
        {"file list", [&] { return static_cast<QWidget*>(list->currentView()); }, Qt::Key_Left, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.where) + (row.key == Qt::Key_Right ? " Ctrl+Right" : " Ctrl+Left"));
        // Each row leaves the player on a different frame, so the movie is rewound and stepped
        // once to start again from frame 1.
        form.action(MainCommand::RewindItem)->trigger();
        form.action(MainCommand::StepForwardItem)->trigger();
        ASSERT_EQ(form.FlashControl()->CurrentFrame(), 1);
        edit->setText(QStringLiteral("one two three"));
        // The caret starts at the end from which the key can move it: 0 for Right and 13, the
        // length of the text, for Left. A move by one word then ends strictly between 0 and 13,
        // whereas a jump to the other end would fail the checks below.
        edit->setCursorPosition(row.key == Qt::Key_Right ? 0 : static_cast<int>(edit->text().size()));
        const int caret = edit->cursorPosition();
        QWidget* target = row.target();
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, row.key, Qt::ControlModifier);
        EXPECT_EQ(form.FlashControl()->CurrentFrame(), row.frameAfter);
        if (target == edit) {
            EXPECT_NE(edit->cursorPosition(), caret) << "the caret moves by a word";
            EXPECT_GT(edit->cursorPosition(), 0);
            EXPECT_LT(edit->cursorPosition(), edit->text().size());
        }
    }
    form.close();
}

TEST_F(MainFrameTest, TogglingAutoplayStartsOrRestsTheSelectedMovie)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    FileListWidget* list = form.FileListView();
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    ASSERT_TRUE(settled.wait(5000));
    ASSERT_FALSE(form.autoplay());
    ASSERT_FALSE(form.FlashControl()->IsPlaying());

    QAction* autoplay = form.action(MainCommand::AutoplayItem);
    // Autoplay starts switched off, as asserted above, so three triggers give on, off and on
    // again. The last one shows that the movie can be started again after it was put to rest.
    const bool playingAfter[] = {true, false, true};
    for (bool playing : playingAfter) {
        SCOPED_TRACE(playing ? "switched on" : "switched off");
        autoplay->trigger();
        EXPECT_EQ(form.autoplay(), playing);
        EXPECT_EQ(autoplay->isChecked(), playing);
        EXPECT_TRUE(form.SelTimer()->isActive()) << "the selection is taken again";
        // Each toggle restarts the selection timer, and wait() needs a new signal and isn't
        // satisfied by those of earlier rounds. The playing state is therefore read only after the
        // movie has been taken again.
        ASSERT_TRUE(settled.wait(5000));
        EXPECT_EQ(form.FlashControl()->Movie(), moviesFolder() + QStringLiteral("/movie.swf"));
        EXPECT_EQ(form.FlashControl()->IsPlaying(), playing);
        EXPECT_TRUE(form.action(MainCommand::PlayItem)->isEnabled());
    }
}
