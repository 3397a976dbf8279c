// The save dialog: which rows it lists, what Save copies and reports, when
// it closes, and the settings it keeps.
#include <QStandardPaths>
#include "Tests/Src/Pellum/PellumFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/SaveDlg.h"
#include "Tests/Support/ScriptedDialogs.h"

#include "Player/Widget/ShockwaveFlash.h"

using namespace pellum;
using platform::MessageIcon;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

namespace {

const QString kNoneSelected = QStringLiteral(
    "There are no files selected to save!\nSelect files by checking the boxes on the left of the items!");
// Only the opening of the report: a blank line and one line for each failed movie follow it.
const QString kCopyFailed = QStringLiteral("An error occured! One or more files could not be saved!");

// Sets up the two places where local copies are looked for and a folder to save into. Neither of
// the two source folders is made here; write() makes them when a test needs them. The target
// folder has to exist, because Save turns down a folder that does not.
class PellumSaveDialog : public pellumtest::Folder {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        m_cache = MovieCache(path(QStringLiteral("page_files")), path(QStringLiteral("cache")));
        m_dest = mkdir(QStringLiteral("dest"));
    }

    // A dialog filled with `urls`, as on its first activation.
    std::unique_ptr<TSaveForm> open(const QStringList& urls)
    {
        // The form gets the address of this list and drops the URLs it cannot list from it, so the
        // list must be a member that outlives the form. A second open() overwrites what an earlier
        // form still points to.
        m_urls = urls;
        auto form = std::make_unique<TSaveForm>(m_cache);
        form->SetUrlList(&m_urls);
        form->FormActivate();
        return form;
    }
    // Column 0 holds the file name, 1 the formatted size and 2 the URL.
    static QStringList column(const TSaveForm& form, int c)
    {
        QStringList texts;
        for (int i = 0; i < form.FilesListView->topLevelItemCount(); ++i)
            texts << form.FilesListView->topLevelItem(i)->text(c);
        return texts;
    }
    // One entry for each row, in the order of the list, so a test can compare all check boxes at
    // once.
    static QList<bool> ticks(const TSaveForm& form)
    {
        QList<bool> list;
        for (int i = 0; i < form.FilesListView->topLevelItemCount(); ++i)
            list << (form.FilesListView->topLevelItem(i)->checkState(0) == Qt::Checked);
        return list;
    }

    // Assigned in SetUp(), once the paths are known; each form of a test is built over it.
    MovieCache m_cache;
    // Filled by open() or by the test, then shortened by the form on activation.
    QStringList m_urls;
    QString m_dest;
};

} // namespace

// Nothing saved yet: "Save to" proposes the Downloads folder, not nothing.
TEST_F(PellumSaveDialog, TheFirstRunProposesTheDownloadsFolder)
{
    ScriptedDialogs dialogs;
    auto form = std::make_unique<TSaveForm>(m_cache);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without this an empty Downloads path would match an empty box and prove nothing.
    ASSERT_FALSE(downloads.isEmpty());
    EXPECT_EQ(form->LocationComboBox->currentText(), downloads);
}

// Four URLs go in and two rows come out: gone.swf has no local copy, and of the two addresses of
// b.swf the one without a query keeps its row.
TEST_F(PellumSaveDialog, ListsTheMoviesWithALocalCopyAndPreviewsTheFirst)
{
    const QByteArray a = pellumtest::movie(0xFF0000, 2);
    const QString aFile = write(QStringLiteral("page_files/a.swf"), a);
    // 1536 bytes are 1.5 times 1024, hence "1.5 KB" below. The content is no movie, so the row
    // depends on the file being there and not on what it holds.
    const QString bFile = write(QStringLiteral("cache/example.com/b.swf"), QByteArray(1536, 'x'));
    {
        // The form reads its settings in its constructor, so they have to be written before
        // open().
        platform::SettingsStore store(PELLUM_KEY);
        store.write(settings::LastPath, m_dest);
        store.write(settings::CloseAfterSave, true);
    }
    ScriptedDialogs dialogs;
    const QString aUrl = url(QStringLiteral("page_files/a.swf"));
    auto form = open({aUrl, QStringLiteral("http://example.com/gone.swf"),
        QStringLiteral("http://example.com/b.swf?v=1"), QStringLiteral("http://example.com/b.swf")});

    EXPECT_EQ(column(*form, 0), (QStringList{QStringLiteral("a.swf"), QStringLiteral("b.swf")}));
    EXPECT_EQ(column(*form, 1), (QStringList{FormatFileSize(a.size()), QStringLiteral("1.5 KB")}));
    EXPECT_EQ(column(*form, 2), (QStringList{aUrl, QStringLiteral("http://example.com/b.swf")}));
    EXPECT_EQ(m_urls, column(*form, 2)); // rows and URLs stay aligned
    EXPECT_EQ(ticks(*form), (QList<bool>{true, true}));
    EXPECT_EQ(form->FilesListView->currentItem(), form->FilesListView->topLevelItem(0));
    EXPECT_EQ(form->LocationComboBox->currentText(), m_dest);
    EXPECT_TRUE(form->CloseBox->isChecked());
    EXPECT_EQ(form->CurrentFile, aFile);
    EXPECT_EQ(form->PreviewFlash->Movie(), aFile);
    // The frame count shows that the movie was really loaded and not just its name set.
    EXPECT_EQ(form->PreviewFlash->TotalFrames(), 2);

    // Moving to the second row previews it; the first activation is not repeated.
    form->FilesListView->setCurrentItem(form->FilesListView->topLevelItem(1));
    // Changing the current item from code sends no key event, so the handler is called directly.
    form->FilesListViewKeyUp(Qt::Key_Down);
    EXPECT_EQ(form->PreviewFlash->Movie(), bFile);
    form->FormActivate();
    EXPECT_EQ(form->FilesListView->topLevelItemCount(), 2);
    EXPECT_TRUE(dialogs.calls().empty());
}

// When no row is left the dialog has nothing to offer: activation shows one message, empties the
// URL list and ends the dialog as rejected.
TEST_F(PellumSaveDialog, NothingRetrievableSaysSorryAndCloses)
{
    ScriptedDialogs dialogs;
    dialogs.expectMessage(
        MessageResult::OK, "Sorry", "Mantaro detected flash files on this page\nbut was unable to retrieve them.");
    {
        platform::SettingsStore store(PELLUM_KEY);
        // Both values differ from what a cleared key gives, so a form that wrote its defaults over
        // them would be noticed at the end.
        store.write(settings::LastPath, m_dest);
        store.write(settings::CloseAfterSave, true);
    }
    // One address has no cached copy and the other is a file URL to a file that was never written,
    // so both ways of finding a movie come up empty.
    m_urls = {QStringLiteral("http://example.com/a.swf"), url(QStringLiteral("nothing.swf"))};
    {
        // The block ends the form before the settings are read back, so whatever it stores on
        // closing or destruction is checked too.
        TSaveForm form(m_cache);
        form.SetUrlList(&m_urls);
        // The spy has to be connected before activation, or a signal sent during it would be
        // missed.
        QSignalSpy finished(&form, &QDialog::finished);
        form.FormActivate();
        // Lets a close that was queued during activation take place.
        QCoreApplication::processEvents();
        // Fatal, because the next line reads the first recorded signal.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        EXPECT_TRUE(m_urls.isEmpty());
        EXPECT_EQ(dialogs.callsOf(DialogKind::MessageBox).at(0).icon, MessageIcon::Information);
    }
    // The settings it never showed are kept.
    platform::SettingsStore store(PELLUM_KEY);
    EXPECT_EQ(store.read(settings::LastPath).value_or(QString()), m_dest);
    EXPECT_EQ(store.read(settings::CloseAfterSave).value_or(false), true);
}

// Three rows, of which the last is unticked by hand: two files are copied, the third must not
// appear in the target, and the copied rows lose their ticks so that a second Save does not repeat
// them.
TEST_F(PellumSaveDialog, SaveCopiesTheTickedMoviesByteForByteAndUnticksThem)
{
    // Colour and frame count both differ, so a mix-up of the two copies would show in the
    // comparison.
    const QByteArray a = pellumtest::movie(0x112233), b = pellumtest::movie(0x445566, 5);
    write(QStringLiteral("page_files/a.swf"), a);
    write(QStringLiteral("page_files/b.swf"), b);
    write(QStringLiteral("page_files/c.swf"), pellumtest::movie(0x778899));
    ScriptedDialogs dialogs;
    auto form = open(
        {url(QStringLiteral("page_files/a.swf")), QStringLiteral("http://h/b.swf"), QStringLiteral("http://h/c.swf")});
    form->FilesListView->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    form->LocationComboBox->setEditText(m_dest);
    QSignalSpy finished(form.get(), &QDialog::finished);

    // Answers have to be queued before the click, since SaveClick() shows its messages before it
    // returns.
    dialogs.expectMessage(MessageResult::OK, "Mantaro", "2 file(s) successfully saved!");
    form->SaveClick();
    EXPECT_EQ(read(m_dest + QStringLiteral("/a.swf")), a);
    EXPECT_EQ(read(m_dest + QStringLiteral("/b.swf")), b);
    EXPECT_FALSE(QFileInfo::exists(m_dest + QStringLiteral("/c.swf")));
    EXPECT_EQ(ticks(*form), (QList<bool>{false, false, false}));
    // Hidden entries are counted as well, so a leftover working file with a leading dot would make
    // the count 3.
    EXPECT_EQ(
        QDir(m_dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2); // no partial files

    // Nothing is ticked any more.
    dialogs.expectMessage(MessageResult::OK, "Mantaro", kNoneSelected);
    form->SaveClick();
    EXPECT_EQ(finished.count(), 0); // "Close after save" is not ticked

    // A folder that does not exist.
    form->LocationComboBox->setEditText(path(QStringLiteral("no/such")));
    // The rows are still unticked here, yet the message is about the folder: the folder is checked
    // before the ticks.
    dialogs.expectMessage(MessageResult::OK, "Warning", "Please select a valid directory!");
    form->SaveClick();
}

// The rows are saved in order, so the first a.swf creates the very file that the second one then
// asks about. A row that was answered with No stays ticked and holds the dialog open, even with
// "Close after save" set.
TEST_F(PellumSaveDialog, SameNamesAskToOverwriteAndNoKeepsTheRowTickedAndTheDialogOpen)
{
    const QByteArray first = pellumtest::movie(0x010101), second = pellumtest::movie(0x020202);
    // Different folders but the same file name, so both movies aim at dest/a.swf.
    write(QStringLiteral("one/a.swf"), first);
    write(QStringLiteral("two/a.swf"), second);
    write(QStringLiteral("page_files/b.swf"), pellumtest::movie(0x030303));
    ScriptedDialogs dialogs;
    auto form =
        open({url(QStringLiteral("one/a.swf")), url(QStringLiteral("two/a.swf")), QStringLiteral("http://h/b.swf")});
    form->LocationComboBox->setEditText(m_dest);
    form->CloseBox->setChecked(true);
    QSignalSpy finished(form.get(), &QDialog::finished);

    // The second "a.swf" meets the first copy: No keeps it ticked.
    dialogs.expectMessage(MessageResult::No, "Question", "File a.swf already exists! Overwrite?")
        .expectMessage(MessageResult::OK, "Mantaro", "2 file(s) successfully saved!");
    // The first a.swf is copied, the second is skipped and b.swf is copied: 2 saved, and only the
    // middle row keeps its tick.
    form->SaveClick();
    EXPECT_EQ(read(m_dest + QStringLiteral("/a.swf")), first);
    EXPECT_EQ(ticks(*form), (QList<bool>{false, true, false}));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(dialogs.callsOf(DialogKind::MessageBox).at(0).buttons, platform::MessageButtons::YesNoToAll);

    // Only the skipped row is left: No again shows no hint; Yes replaces and closes.
    dialogs.expectMessage(MessageResult::No, "Question", "File a.swf already exists! Overwrite?");
    form->SaveClick();
    // Two messages came from the first Save and one question from this one. A fourth call would be
    // a hint or a report of nothing saved.
    EXPECT_EQ(dialogs.calls().size(), 3u);
    dialogs.expectMessage(MessageResult::Yes, "Question", "File a.swf already exists! Overwrite?")
        .expectMessage(MessageResult::OK, "Mantaro", "1 file(s) successfully saved!");
    // With the last ticked row saved nothing holds the dialog open any more, so it closes as
    // accepted.
    form->SaveClick();
    EXPECT_EQ(read(m_dest + QStringLiteral("/a.swf")), second);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

// Many movies already in the folder: one answer for all of them.
TEST_F(PellumSaveDialog, OneAnswerServesEveryExistingFile)
{
    QStringList urls;
    for (const char* name : {"a.swf", "b.swf", "c.swf"}) {
        write(QStringLiteral("page_files/") + QLatin1String(name), pellumtest::movie(0x112233));
        // The old content differs from the movie, so it shows whether a file was replaced.
        write(QStringLiteral("dest/") + QLatin1String(name), "old");
        urls << url(QStringLiteral("page_files/") + QLatin1String(name));
    }
    ScriptedDialogs dialogs;
    auto form = open(urls);
    form->LocationComboBox->setEditText(m_dest);
    form->CloseBox->setChecked(false);
    // Only the first file is asked about; the answer has to carry over to b.swf and c.swf.
    dialogs.expectMessage(MessageResult::NoToAll, "Question", "File a.swf already exists! Overwrite?");
    form->SaveClick();
    EXPECT_EQ(dialogs.callsOf(DialogKind::MessageBox).size(), 1u) << "asked once";
    // The last file is the one to look at, as the answer had to reach that far.
    EXPECT_EQ(read(m_dest + QStringLiteral("/c.swf")), QByteArray("old"));
    EXPECT_EQ(ticks(*form), (QList<bool>{true, true, true}));

    // The answer holds for one Save only: the next click asks again, starting with a.swf.
    dialogs.expectMessage(MessageResult::YesToAll, "Question", "File a.swf already exists! Overwrite?")
        .expectMessage(MessageResult::OK, "Mantaro", "3 file(s) successfully saved!");
    form->SaveClick();
    // One question from the first Save, then one question and one report from the second.
    EXPECT_EQ(dialogs.callsOf(DialogKind::MessageBox).size(), 3u);
    for (const char* name : {"a.swf", "b.swf", "c.swf"})
        EXPECT_EQ(read(m_dest + QLatin1Char('/') + QLatin1String(name)), pellumtest::movie(0x112233)) << name;
}

// One Save meets three outcomes: gone.swf loses its source after listing, ok.swf is copied, and
// the odd name yields no target name. The good row is saved in spite of the others, and the
// failures are gathered into one message after the success count.
TEST_F(PellumSaveDialog, AFailedCopyWithCloseAfterSaveReportsAndStaysOpen)
{
    const QString gone = write(QStringLiteral("page_files/gone.swf"), pellumtest::movie(0x0A0A0A));
    write(QStringLiteral("page_files/ok.swf"), pellumtest::movie(0x0B0B0B));
    // A file whose name holds a line break gives no usable name to save under.
    const QString oddName = write(QStringLiteral("odd\nname.swf"), pellumtest::movie(0x0C0C0C));
    const QByteArray kept("the existing copy");
    write(QStringLiteral("dest/gone.swf"), kept);
    ScriptedDialogs dialogs;
    auto form = open({QStringLiteral("http://h/gone.swf"), QStringLiteral("http://h/ok.swf"),
        QUrl::fromLocalFile(oddName).toString(QUrl::FullyEncoded)});
    // Fatal, because the third row is read by index just below.
    ASSERT_EQ(form->FilesListView->topLevelItemCount(), 3);
    EXPECT_EQ(column(*form, 0).at(2), QString());
    form->LocationComboBox->setEditText(m_dest);
    form->CloseBox->setChecked(true);
    QSignalSpy finished(form.get(), &QDialog::finished);
    // Removed any earlier, the movie would not have been listed at all.
    ASSERT_TRUE(QFile::remove(gone)); // the cache entry went after listing

    // Each failure names what was to be copied, where to, and why.
    dialogs.expectMessage(MessageResult::Yes, "Question", "File gone.swf already exists! Overwrite?")
        .expectMessage(MessageResult::OK, "Mantaro", "1 file(s) successfully saved!")
        .expectMessage(MessageResult::OK, "",
            kCopyFailed + QStringLiteral("\n\nhttp://h/gone.swf to ") + m_dest
                + QStringLiteral("/gone.swf: its copy on this computer is gone\n")
                + QUrl::fromLocalFile(oddName).toString(QUrl::FullyEncoded)
                + QStringLiteral(": its address gives no file name to save under"));
    // The overwrite question comes before the missing source is noticed, so Yes is answered for a
    // copy that then fails.
    form->SaveClick();
    EXPECT_EQ(dialogs.callsOf(DialogKind::MessageBox).back().icon, MessageIcon::Error);
    // Failed rows stay ticked, so another Save would try just those again.
    EXPECT_EQ(ticks(*form), (QList<bool>{true, false, true}));
    // Agreeing to overwrite must not cost the old copy when there is nothing to put in its place.
    EXPECT_EQ(read(m_dest + QStringLiteral("/gone.swf")), kept);
    EXPECT_EQ(QDir(m_dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("gone.swf"), QStringLiteral("ok.swf")}));
    EXPECT_EQ(finished.count(), 0);
}

// The history holds folders that were left, the latest first, while the folder now shown is kept
// apart as LastPath. From A, B, C with B shown, choosing D moves B to the front and gives B, A, C;
// D itself is not in the list yet.
TEST_F(PellumSaveDialog, BrowsingKeepsAFolderHistoryThatSurvivesReopening)
{
    // One movie with a local copy is needed, or activation would say sorry and close the dialog.
    write(QStringLiteral("page_files/a.swf"), pellumtest::movie(0xFFFFFF));
    {
        platform::SettingsStore store(PELLUM_KEY);
        store.writeString(QStringLiteral("History0"), QStringLiteral("/A"));
        store.writeString(QStringLiteral("History1"), QStringLiteral("/B"));
        store.writeString(QStringLiteral("History2"), QStringLiteral("/C"));
        store.write(settings::LastPath, QStringLiteral("/B"));
    }
    ScriptedDialogs dialogs;
    {
        auto form = open({QStringLiteral("http://h/a.swf")});
        EXPECT_EQ(form->history(), (QStringList{QStringLiteral("/A"), QStringLiteral("/B"), QStringLiteral("/C")}));
        dialogs.expectFolder(QStringLiteral("/D"));
        form->BrowseButtonClick();
        EXPECT_EQ(dialogs.calls().back().text, QStringLiteral("/B")); // starts at the folder shown
        EXPECT_EQ(form->history(), (QStringList{QStringLiteral("/B"), QStringLiteral("/A"), QStringLiteral("/C")}));
        EXPECT_EQ(form->LocationComboBox->currentText(), QStringLiteral("/D"));
        // An empty folder stands for a cancelled dialog.
        dialogs.expectFolder(QString()); // cancelled: nothing changes
        form->BrowseButtonClick();
        EXPECT_EQ(form->LocationComboBox->currentText(), QStringLiteral("/D"));
        // A second activation must not fill the list again, which would give two rows.
        form->FormActivate();
        EXPECT_EQ(form->FilesListView->topLevelItemCount(), 1);
    }
    // Built after the first form is gone and never activated, so these values come from the
    // settings alone.
    TSaveForm reopened(m_cache);
    EXPECT_EQ(reopened.history(), (QStringList{QStringLiteral("/B"), QStringLiteral("/A"), QStringLiteral("/C")}));
    EXPECT_EQ(reopened.LastPath, QStringLiteral("/D"));
    EXPECT_FALSE(reopened.CloseAfterSave);
}

// The refused calls come first and leave the target as it was; only then does a good copy replace
// it, which shows that the target was writable all along.
TEST_F(PellumSaveDialog, CopiesRefuseWhatIsNoRegularFileAndLeaveTheTargetOnFailure)
{
    const QByteArray bytes = pellumtest::movie(0x123456);
    const QString source = write(QStringLiteral("a.swf"), bytes);
    const QString target = write(QStringLiteral("dest/a.swf"), "old");
    // /dev/zero never reports an end, so a copy that simply read on would fill the disk.
    EXPECT_FALSE(CopyMovieFile(QStringLiteral("/dev/zero"), target));
    EXPECT_FALSE(CopyMovieFile(path(QStringLiteral("dest")), target));
    // Source and target are one file here; opening it for writing would empty it before it was
    // read.
    EXPECT_FALSE(CopyMovieFile(target, target));
    QString error;
    // The folder of the target is missing and is not created by the copy.
    EXPECT_FALSE(CopyMovieFile(source, path(QStringLiteral("no/such/a.swf")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CopyMovieFile(path(QStringLiteral("none.swf")), target, &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    EXPECT_FALSE(CopyMovieFile(QStringLiteral("/dev/zero"), target, &error));
    EXPECT_EQ(error, QStringLiteral("not a regular file"));
    // Five failed calls have named this target by now, and its content is still the old one.
    EXPECT_EQ(read(target), QByteArray("old"));
    EXPECT_TRUE(CopyMovieFile(source, target));
    EXPECT_EQ(read(target), bytes);
}

// All the room gained by enlarging goes to the list, while the other widgets keep their size and
// their distance to the edges. The size is then stored and used by the next form.
TEST_F(PellumSaveDialog, ResizesWithTheListTakingTheRoomAndRemembersItsSize)
{
    write(QStringLiteral("page_files/a.swf"), pellumtest::movie(0x336699));
    QStringList urls;
    // The addresses differ in their number and share the name a.swf. Long texts must not change
    // how much room the list gets.
    for (int i = 0; i < 300; ++i)
        urls << QStringLiteral("http://example.com/a/long/path/to/the/movies/of/this/page/%1/a.swf").arg(i);
    ScriptedDialogs dialogs;
    QSize listAtDesign, listLarger;
    {
        auto form = open(urls);
        form->show();
        // A dialog of fixed size would have equal limits.
        ASSERT_LT(form->minimumWidth(), form->maximumWidth());
        ASSERT_LT(form->minimumHeight(), form->maximumHeight());
        listAtDesign = form->FilesListView->size();
        form->resize(900, 700);
        // The new layout has to be worked out before the sizes are read.
        QApplication::processEvents();
        listLarger = form->FilesListView->size();
        // The design is 383 by 385, so the list must grow by 517 and 315.
        EXPECT_EQ(listLarger, listAtDesign + QSize(900 - 383, 700 - 385));
        // The buttons keep to the right edge, the preview to the bottom, all inside.
        EXPECT_EQ(form->width() - form->CloseButton->geometry().right(), 383 - 280 - 97 + 1);
        // QRect::bottom() is top plus height minus 1, hence the + 1: the preview starts at 192 and
        // is 182 high, which leaves 11 below it and a difference of 12. The button above is
        // reckoned the same way and gives 7.
        EXPECT_EQ(form->height() - form->PreviewFlash->geometry().bottom(), 385 - 192 - 182 + 1);
        for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(form->rect().contains(w->geometry())) << w->objectName().toStdString();
        form->hide();
    }
    TSaveForm reopened(m_cache);
    EXPECT_EQ(reopened.size(), QSize(900, 700));
    // Sizes below the design's are not taken from the settings.
    platform::SettingsStore(PELLUM_KEY).writeInteger(QStringLiteral("SaveDialogWidth"), 20);
    // Width and height are judged one by one: 20 is raised to 383 while the stored 700 is kept.
    EXPECT_EQ(TSaveForm(m_cache).size(), QSize(383, 700));
}

TEST_F(PellumSaveDialog, AbsurdStoredSizesOpenADialogOfAUsableSize)
{
    // Values below the design become 383 by 385, huge ones are cut to 8192 each way, and a size in
    // between is used as it is.
    const struct {
        int width, height;
        QSize expected;
    } cases[] = {
        {-5, -5, QSize(383, 385)},
        {0, 0, QSize(383, 385)},
        {2000000000, 2000000000, QSize(8192, 8192)},
        {500, 450, QSize(500, 450)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        {
            // Written anew for each case after the previous form is gone, so nothing that form may
            // have stored can affect the next one.
            platform::SettingsStore store(PELLUM_KEY);
            store.writeInteger(QStringLiteral("SaveDialogWidth"), c.width);
            store.writeInteger(QStringLiteral("SaveDialogHeight"), c.height);
        }
        TSaveForm form(m_cache);
        EXPECT_EQ(form.size(), c.expected);
    }
}
