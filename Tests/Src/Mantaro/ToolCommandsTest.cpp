// The main window's file and movie commands as a user runs them: the
// right-click menus, the clipboard into the folder shown, rename in place,
// the sibling programs, compress and uncompress, the properties dialog and
// the text-field editor, each with scripted answers.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "Engine/Convert.h"
#include "Engine/InputScript.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/TempArea.h"
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/App/FileActions.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/Dialogs/Props.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"
#include "Tests/Src/Mantaro/FileListTestFixtures.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using frametest::MainFrameTest;
using platform::MessageIcon;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::TextMatch;

namespace {

// Files are opened through the platform helper, so names that are not valid in the system's
// encoding can be read too. A file that cannot be opened gives an empty array, the same result as
// an empty file.
QByteArray readAll(const QString& path)
{
    QFile f;
    return platform::openForReading(f, path) ? f.readAll() : QByteArray();
}

// The plain bytes of a movie file, inflated when compressed.
QByteArray plainBytes(const QString& path)
{
    const QByteArray bytes = readAll(path);
    // "CWS" at the start marks a compressed movie; anything else is returned as it is. The
    // inflated copy goes to a unique temporary file that is removed again, so no leftovers disturb
    // tests that look into that folder.
    if (!bytes.startsWith("CWS"))
        return bytes;
    const QString out = QString::fromStdString(platform::TempArea::uniqueFile("test", ".swf").string());
    EXPECT_TRUE(swf::DecompressSwf(platform::fsPath(path), platform::fsPath(out)));
    const QByteArray plain = readAll(out);
    QFile::remove(out);
    return plain;
}

// The movie has two editable fields in a fixed order: "Hello" with the font Sans, and "World" with
// no font. The text editor test relies on both the order and the missing font. The two variants
// differ only in compression, so their inflated contents can be compared.
std::vector<std::uint8_t> textMovie(bool compressed)
{
    swf::SwfBuilder movie(6);
    movie.stage(300, 200).frameRate(12).setBackgroundColor(0xFFFFFF);
    movie.defineFont2(1, "Sans", {});
    swf::EditText first;
    first.fontId = 1;
    first.variableName = "greeting";
    first.initialText = "Hello";
    movie.defineEditText(2, first);
    swf::EditText second;
    second.variableName = "name";
    second.initialText = "World";
    movie.defineEditText(3, second);
    movie.showFrame();
    movie.compressed(compressed);
    return movie.bytes();
}

// The texts come back in the order in which the parser lists the fields, and the tests compare
// them as a whole list, so a swapped field fails as surely as a changed one. Compressed movies are
// passed through plainBytes() first.
std::vector<std::string> fieldTexts(const QByteArray& plain)
{
    CInputScript script;
    EXPECT_TRUE(script.ParseBuffer(std::vector<std::uint8_t>(plain.begin(), plain.end()), true));
    std::vector<std::string> texts;
    for (const TEXTINFO& t : script.TextList())
        texts.push_back(t.m_initialText);
    return texts;
}

// A projector: a program starting with `head`, a small movie and the trailer behind it.
std::vector<std::uint8_t> projectorBytes(std::vector<std::uint8_t> head)
{
    const std::vector<std::uint8_t> inner = frametest::smallMovie();
    std::vector<std::uint8_t> projector = std::move(head);
    // The program part is padded with zeros to 4096 bytes, so the movie begins at a fixed offset;
    // only the first bytes decide what kind of program it appears to be. A head longer than that
    // would be cut.
    projector.resize(4096, 0);
    projector.insert(projector.end(), inner.begin(), inner.end());
    // The trailer is eight bytes, a marker word and the movie's length, each with its lowest byte
    // first: 0xFA123456 is written as 56 34 12 FA, and a length of 300 as 2C 01 00 00. A reader
    // can so find the movie by counting back from the end of the file.
    for (const std::uint32_t word : {0xFA123456u, std::uint32_t(inner.size())})
        for (int i = 0; i < 4; ++i)
            projector.push_back(std::uint8_t(word >> (8 * i)));
    return projector;
}

// Each test gets its own main window on the fixture's movies folder, with the dialogs answered
// from a script. A test first states which dialogs it expects, then runs the command, and mostly
// ends by checking that pending() is 0, meaning that every expected dialog really came.
class ToolCommandsTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        m_form = std::make_unique<TMainForm>();
        m_form->FormActivate();
        ASSERT_TRUE(m_form->ShowFolder(moviesFolder()));
    }
    void TearDown() override
    {
        // The window goes before the base fixture takes down what it works on. The clipboard
        // belongs to the whole process, so a file copied by one test would otherwise make Paste
        // appear in the next, where the menu test expects nothing to paste.
        m_form.reset();
        QApplication::clipboard()->clear();
        MainFrameTest::TearDown();
    }
    QString movie(const QString& name) const { return moviesFolder() + QLatin1Char('/') + name; }
    void select(const QString& name)
    {
        // The tests write files straight to disk, so the list is refreshed before the name is
        // looked up, and the lookup is repeated until the row is there. On a timeout only this
        // helper returns; the test itself goes on with the failure recorded.
        m_form->FileListView()->refresh();
        QTRY_VERIFY(m_form->FileListView()->selectFileByName(name));
    }
    TMainForm& form() { return *m_form; }
    // The window shown, its details view holding the focus.
    QTreeView* focusedDetails()
    {
        m_form->resize(900, 600);
        m_form->show();
        QTreeView* details = m_form->FileListView()->detailsView();
        details->setFocus();
        // Key presses act on the list only while it has the focus, and a newly shown window gets
        // it some time later. A null pointer means that it never came, which callers check before
        // they send keys.
        return QTest::qWaitFor([details] { return details->hasFocus(); }) ? details : nullptr;
    }
    // The word a one-file command leaves, as the batch commands leave theirs.
    void expectWritten(const QString& file)
    {
        // Call this before the command that writes the file, since it adds the expected message to
        // the script. The folder named is always the movies folder; only the file's own name is
        // taken from the argument.
        dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0",
            QStringLiteral("%1 written to %2").arg(QFileInfo(file).fileName(), moviesFolder()));
    }

    std::unique_ptr<TMainForm> m_form;
};

} // namespace

// Selecting a movie (no right click) names the Tools menu's command and the
// button's hint by what it does to that movie.
TEST_F(ToolCommandsTest, TheToolsMenuNamesWhatTheCompressCommandDoes)
{
    frametest::writeBytes(movie(QStringLiteral("packed.swf")), textMovie(true));
    frametest::writeBytes(movie(QStringLiteral("plain.swf")), textMovie(false));
    // The compressed movie comes up twice, so the caption has to change from Uncompress to
    // Compress and back again. A caption set only once, or changed in one direction only, would
    // fail at the second or third step.
    for (const auto& [name, caption] : {std::pair{"packed.swf", "Uncompress"}, std::pair{"plain.swf", "Compress"},
             std::pair{"packed.swf", "Uncompress"}}) {
        SCOPED_TRACE(name);
        // The spy exists before the selection is made, since the selection may settle while
        // select() is still retrying. In that case the count is already above 0 and there is no
        // need to wait.
        QSignalSpy settled(&form(), &TMainForm::selectionSettled);
        select(QString::fromLatin1(name));
        ASSERT_TRUE(settled.count() > 0 || settled.wait(5000));
        EXPECT_EQ(form().action(MainCommand::CompressMenu)->text(), QString::fromLatin1(caption));
        EXPECT_TRUE(form().action(MainCommand::CompressButton)->toolTip().startsWith(QString::fromLatin1(caption)))
            << form().action(MainCommand::CompressButton)->toolTip().toStdString();
    }
}

TEST_F(ToolCommandsTest, TheRightClickMenuFollowsWhatWasClicked)
{
    frametest::writeBytes(movie(QStringLiteral("packed.swf")), textMovie(true));
    select(QStringLiteral("packed.swf"));
    // The argument says whether an item or the empty space was clicked. Choosing the menu also
    // sets the captions and visibility of its actions, so the checks on the actions have to come
    // after this call, and it is repeated for each new selection.
    QMenu* menu = form().ChooseContextMenu(true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("SWFPopupMenu"));
    EXPECT_EQ(form().action(MainCommand::CompressItem)->text(), QStringLiteral("Uncompress"));
    EXPECT_TRUE(form().action(MainCommand::CompressButton)->toolTip().startsWith(QStringLiteral("Uncompress")));
    EXPECT_EQ(menu->defaultAction()->text(), QStringLiteral("View Fullscreen"));
    EXPECT_TRUE(form().action(MainCommand::CopyItem)->isVisible());
    EXPECT_FALSE(form().action(MainCommand::PasteItem)->isVisible()) << "paste belongs to the folder";
    // A command whose window comes later is there, greyed, never dead.
    const QAction* later = form().action(MainCommand::ConverttoEnhacedProjector1);
    EXPECT_TRUE(later->isVisible());
    // The test does not fix whether this command can be used yet; it only requires that the menu
    // entry agrees with commandAvailable(), whichever answer that gives.
    EXPECT_EQ(later->isEnabled(), form().commandAvailable(MainCommand::ConverttoEnhacedProjector1));
    EXPECT_TRUE(form().action(MainCommand::ExtractItem)->isEnabled());

    select(QStringLiteral("movie.swf"));
    ASSERT_NE(form().ChooseContextMenu(true), nullptr);
    EXPECT_EQ(form().action(MainCommand::CompressItem)->text(), QStringLiteral("Compress"));
    select(QStringLiteral("notes.txt"));
    EXPECT_EQ(form().ChooseContextMenu(true)->objectName(), QStringLiteral("CommonPopupMenu"));
    select(QStringLiteral("Sub"));
    ASSERT_NE(form().ChooseContextMenu(true), nullptr) << "a folder item has its menu";
    EXPECT_EQ(form().ChooseContextMenu(true)->objectName(), QStringLiteral("CommonPopupMenu"));
    form().FileListView()->clearSelection();
    EXPECT_EQ(form().ChooseContextMenu(false)->objectName(), QStringLiteral("FolderPopup"));
    EXPECT_FALSE(form().action(MainCommand::FolderPasteItem)->isVisible()) << "nothing to paste";
    // Selecting everything mixes movies, other files and a folder, so only the menu common to all
    // kinds fits.
    form().FileListView()->selectAll();
    EXPECT_EQ(form().ChooseContextMenu(true)->objectName(), QStringLiteral("CommonPopupMenu"));
    EXPECT_FALSE(form().action(MainCommand::RenameItem)->isVisible()) << "one name for several items";
}

TEST_F(ToolCommandsTest, CopyThenPasteIntoTheFolderShownSelectsWhatArrived)
{
    select(QStringLiteral("movie.swf"));
    form().action(MainCommand::CopyItem)->trigger();
    const QString sub = moviesFolder() + QStringLiteral("/Sub");
    ASSERT_TRUE(form().ShowFolder(sub));
    // Nothing may be selected here, since the folder's own menu, the one that offers Paste, is for
    // a click on empty space.
    form().FileListView()->clearSelection();
    ASSERT_NE(form().ChooseContextMenu(false), nullptr);
    EXPECT_TRUE(form().action(MainCommand::FolderPasteItem)->isVisible());
    EXPECT_TRUE(form().action(MainCommand::FilePasteItem)->isEnabled());
    form().action(MainCommand::FolderPasteItem)->trigger();
    EXPECT_EQ(readAll(sub + QStringLiteral("/movie.swf")), readAll(movie(QStringLiteral("movie.swf"))));
    // The copied file is compared at once, but its selection is awaited, because the list may take
    // in the new file a little later.
    QTRY_COMPARE(form().FileListView()->selectedPaths(), QStringList{sub + QStringLiteral("/movie.swf")});
}

TEST_F(ToolCommandsTest, RenameInPlaceMovesTheFileAndTheWorkingFileFollows)
{
    // The folder's name is the movie's name: only the last part changes.
    const QString folder = moviesFolder() + QStringLiteral("/movie");
    ASSERT_TRUE(QDir().mkpath(folder));
    frametest::writeBytes(folder + QStringLiteral("/movie.swf"), frametest::smallMovie());
    ASSERT_TRUE(form().ShowFolder(folder));
    select(QStringLiteral("movie.swf"));
    QTRY_COMPARE(form().workingFile(), folder + QStringLiteral("/movie.swf"));
    QTRY_VERIFY(form().flashInfo().Enabled);
    // The facts are the preview's: the window reads them there, and the
    // preview says when they change.
    auto* preview = form().findChild<TPreviewPlayer*>();
    ASSERT_NE(preview, nullptr);
    // The spies are set up after the movie has finished loading, so whatever they record comes
    // from the rename and not from the selection.
    QSignalSpy factsChanged(preview, &TPreviewPlayer::flashInfoChanged);
    QSignalSpy workingChanged(preview, &TPreviewPlayer::workingFileChanged);
    form().action(MainCommand::RenameItem)->trigger();
    EXPECT_TRUE(form().renaming());
    auto* editor = form().FileListView()->findChild<QLineEdit*>(QStringLiteral("RenameEditor"));
    ASSERT_NE(editor, nullptr);
    // Only "movie" is preselected, so typing over it would leave ".swf" in place. setText replaces
    // the whole content, which is why the new name is given with its extension.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("movie")) << "the extension is kept out of the selection";
    editor->setText(QStringLiteral("intro.swf"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(form().renaming());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/intro.swf")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/movie.swf")));
    EXPECT_EQ(form().workingFile(), folder + QStringLiteral("/intro.swf"));
    EXPECT_EQ(preview->flashInfo().FileName, folder + QStringLiteral("/intro.swf")) << "the movie's facts follow it";
    EXPECT_TRUE(preview->flashInfo().Enabled);
    // The addresses are compared, not the values: both calls must return the same object, so the
    // window cannot be left with outdated facts after the rename.
    EXPECT_EQ(&form().flashInfo(), &preview->flashInfo()) << "one copy of the facts";
    ASSERT_FALSE(factsChanged.isEmpty());
    ASSERT_FALSE(workingChanged.isEmpty());
    // The first signal recorded must already carry the new path. Clearing the working file and
    // setting it again would put an empty path in front.
    EXPECT_EQ(workingChanged.front().front().toString(), folder + QStringLiteral("/intro.swf"));
}

TEST_F(ToolCommandsTest, KelvoAndDrovaneGetTheOneFileOfTheirKind)
{
    frametest::writeBytes(movie(QStringLiteral("A.AS")), {'s', 't', 'o', 'p', '(', ')', ';'});
    struct Case {
        MainCommand button;
        const char* select; // nullptr: nothing; "*": everything
        bool started;
        const char* program;
        QStringList arguments;
        const char* failure;
    };
    const QString script = movie(QStringLiteral("A.AS"));
    const QString swf = movie(QStringLiteral("movie.swf"));
    // The argument list is what varies. One selected file of the program's own kind is handed
    // over; no selection, several files or a file of the other kind start the program without
    // arguments. The last two rows let the start fail and expect an error message.
    const std::vector<Case> cases{
        {MainCommand::KelvoButton, nullptr, true, "/kelvo", {}, nullptr},
        {MainCommand::KelvoButton, "*", true, "/kelvo", {}, nullptr},
        {MainCommand::KelvoButton, "A.AS", true, "/kelvo", {script}, nullptr},
        {MainCommand::DrovaneButton, "movie.swf", true, "/drovane", {swf}, nullptr},
        {MainCommand::DrovaneButton, "A.AS", true, "/drovane", {}, nullptr},
        {MainCommand::AnnotateItem, "movie.swf", false, "/drovane", {swf}, "Could not run Drovane!"},
        {MainCommand::KelvoButton, nullptr, false, "/kelvo", {}, "Could not run Kelvo!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(commandName(c.button)) + " " + (c.select ? c.select : "-"));
        form().FileListView()->clearSelection();
        if (c.select && QLatin1String(c.select) == QLatin1String("*"))
            form().FileListView()->selectAll();
        else if (c.select)
            select(QLatin1String(c.select));
        // The number of calls so far is the index of the next one, so calls()[before] is the
        // program start. The last call is the error message when a failure is expected, and
        // otherwise that same start, which has no icon.
        const std::size_t before = dialogs().calls().size();
        dialogs().expectStartProgram(c.started, TextMatch::contains(QLatin1String(c.program)));
        if (c.failure)
            dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", c.failure);
        form().action(c.button)->trigger();
        ASSERT_GT(dialogs().calls().size(), before);
        EXPECT_EQ(dialogs().calls()[before].arguments, c.arguments);
        EXPECT_EQ(dialogs().calls().back().icon, c.failure ? MessageIcon::Error : MessageIcon::None);
        EXPECT_EQ(dialogs().pending(), 0u);
    }
    // "Edit with Kelvo" falls back to the desktop's program, silently.
    select(QStringLiteral("A.AS"));
    // The first attempt to start a program is made to fail, after which the file must go to the
    // desktop instead. The count of 2 below is made up of the two failing rows of the table, so
    // this fallback added no message.
    dialogs().expectStartProgram(false);
    dialogs().expectOpenUrl(true, TextMatch::contains(QStringLiteral("A.AS")));
    form().action(MainCommand::EditwithKelvo1)->trigger();
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).size(), 2u) << "only the two failures above";
}

TEST_F(ToolCommandsTest, CompressAndUncompressAskAndWriteOnlyOnYes)
{
    // The version matters: a compressed file needs player version 6, so making one from a version
    // 5 movie brings up the question first.
    const QString source = movie(QStringLiteral("other.swf")); // version 5
    const QString target = movie(QStringLiteral("other_compressed.swf"));
    const QString question = QStringLiteral(
        "The compressed file will only be playable with \nversion 6 or higher of the Flash Player. Continue?");
    select(QStringLiteral("other.swf"));

    dialogs().expectMessage(MessageResult::No, "Mantaro 2.0", question);
    form().fileActions().CompressItemClick();
    EXPECT_EQ(dialogs().callsOf(DialogKind::SaveFile).size(), 0u) << "No ends it before the save dialog";
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).back().icon, MessageIcon::Information);

    // An empty name from the save dialog stands for Cancel. The dialog's proposed name is checked
    // on this same call, with the suffix _compressed added before the extension.
    dialogs().expectMessage(MessageResult::Yes, "Mantaro 2.0", question).expectSaveFile(QString());
    form().fileActions().CompressItemClick();
    EXPECT_EQ(dialogs().callsOf(DialogKind::SaveFile).back().file.fileName, target);
    EXPECT_FALSE(QFile::exists(target)) << "cancelled";

    dialogs().expectMessage(MessageResult::Yes, "Mantaro 2.0", question).expectSaveFile(target);
    expectWritten(target);
    form().fileActions().CompressItemClick();
    ASSERT_TRUE(readAll(target).startsWith("CWS"));
    EXPECT_EQ(plainBytes(target), readAll(source)) << "inflates back to the source";
    // These bytes are kept for the later steps: compressing the same source again must give
    // exactly the same file, and refused operations must leave it as it is.
    const QByteArray first = readAll(target);

    // An existing target: its own name as caption; No leaves it. (The file
    // written became the selection: the source is chosen again.)
    frametest::writeBytes(target, {'o', 'l', 'd'});
    select(QStringLiteral("other.swf"));
    dialogs().expectMessage(MessageResult::Yes, "Mantaro 2.0", question).expectSaveFile(target);
    dialogs().expectMessage(MessageResult::No, "other_compressed.swf", "File already exists. Overwrite?");
    form().fileActions().CompressItemClick();
    EXPECT_EQ(readAll(target), QByteArray("old"));
    select(QStringLiteral("other.swf"));
    dialogs().expectMessage(MessageResult::Yes, "Mantaro 2.0", question).expectSaveFile(target);
    dialogs().expectMessage(MessageResult::Yes, "other_compressed.swf", "File already exists. Overwrite?");
    expectWritten(target);
    form().fileActions().CompressItemClick();
    EXPECT_EQ(readAll(target), first);

    // Uncompress asks nothing before the save dialog; onto itself is refused.
    select(QStringLiteral("other_compressed.swf"));
    // The suffix is added to the current name and does not replace the earlier one:
    // other_compressed.swf becomes other_compressed_uncompressed.swf.
    const QString back = movie(QStringLiteral("other_compressed_uncompressed.swf"));
    dialogs().expectSaveFile(back);
    expectWritten(back);
    form().fileActions().CompressItemClick();
    EXPECT_EQ(readAll(back), readAll(source));
    select(QStringLiteral("other_compressed.swf"));
    // Choosing the source itself as the target must end in an error. The check after it shows that
    // the movie was not emptied by opening it for writing first.
    dialogs().expectSaveFile(target);
    dialogs().expectMessage(MessageResult::OK, "Error", TextMatch::contains(QStringLiteral("Operation failed")));
    form().fileActions().CompressItemClick();
    EXPECT_EQ(readAll(target), first);

    select(QStringLiteral("notes.txt"));
    dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", "Not a compressable file!");
    form().fileActions().CompressItemClick();
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).back().icon, MessageIcon::None);
    EXPECT_EQ(dialogs().pending(), 0u);
}

TEST_F(ToolCommandsTest, TheOneFileCommandsSayWhatTheyWroteAndWhere)
{
    const std::vector<std::uint8_t> inside = frametest::smallMovie(6, 2);
    frametest::writeBytes(movie(QStringLiteral("p.exe")), filelisttest::projector(inside));
    // The rows have to run in this order, because the second one uncompresses the file that the
    // first one wrote. The commands are held as pointers to member functions, so one loop body can
    // serve all three.
    const struct {
        const char* selected;
        void (TFileActions::*command)();
        const char* written;
    } cases[] = {
        {"movie.swf", &TFileActions::CompressItemClick, "movie_compressed.swf"},
        {"movie_compressed.swf", &TFileActions::CompressItemClick, "movie_compressed_uncompressed.swf"},
        {"p.exe", &TFileActions::ConvertToSWFItemClick, "p.swf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        select(QLatin1String(c.selected));
        const QString target = movie(QLatin1String(c.written));
        dialogs().expectSaveFile(target);
        expectWritten(target);
        (form().fileActions().*c.command)();
        ASSERT_TRUE(QFile::exists(target));
        EXPECT_EQ(dialogs().pending(), 0u) << "the word on what was written never came";
        const auto messages = dialogs().callsOf(DialogKind::MessageBox);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().icon, MessageIcon::Information);
    }
    // Byte for byte the same as the movie that went into the projector: the conversion must cut
    // off the program before it and the trailer behind it, no more and no less.
    EXPECT_EQ(readAll(movie(QStringLiteral("p.swf"))),
        QByteArray(reinterpret_cast<const char*>(inside.data()), qsizetype(inside.size())));
}

TEST_F(ToolCommandsTest, PropertiesWritesAResizedMovieOnlyWhenAValueChanged)
{
    frametest::writeBytes(movie(QStringLiteral("packed.swf")), textMovie(true));
    // The form is one object that outlives each showing, so its labels and WrittenFile() can still
    // be read through this reference after the dialog has closed.
    TPropertiesForm& props = form().fileActions().PropertiesForm();
    const auto clickOk = [](QDialog& d) { static_cast<TPropertiesForm&>(d).OKButton()->click(); };

    // Three items: the count, no type, the summed size.
    form().FileListView()->selectFiles(
        {QStringLiteral("movie.swf"), QStringLiteral("other.swf"), QStringLiteral("notes.txt")});
    // The expected size is added up from the files themselves, so the test does not depend on how
    // large the fixture's files are.
    qint64 sum = 0;
    for (const char* name : {"movie.swf", "other.swf", "notes.txt"})
        sum += QFileInfo(movie(QLatin1String(name))).size();
    dialogs().expectModal(QDialog::Accepted, clickOk, "TPropertiesForm");
    form().fileActions().PropertiesItemClick();
    EXPECT_EQ(props.NameLabel()->text(), QStringLiteral("3 files selected"));
    EXPECT_EQ(props.TypeLabel()->text(), QStringLiteral("N/A"));
    EXPECT_EQ(props.SizeLabel()->text(), QStringLiteral("%1 bytes").arg(sum));

    // A text file: OK writes nothing, whatever the hidden boxes hold.
    select(QStringLiteral("notes.txt"));
    // The script works on the dialog while it is open. The width box is hidden for a text file,
    // yet it is given a new value, to show that OK goes by the kind of file and not by a changed
    // number alone.
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& p = static_cast<TPropertiesForm&>(d);
        EXPECT_FALSE(p.WidthEdit()->isVisibleTo(&p));
        p.WidthEdit()->setValue(999);
        p.OKButton()->click();
    });
    form().fileActions().PropertiesItemClick();
    EXPECT_TRUE(props.WrittenFile().isEmpty());

    // Enter in a number box beeps and stays; Esc closes without writing.
    select(QStringLiteral("movie.swf"));
    // Beeps are counted from here: Return and the letter X must add one each, which makes the + 2
    // below. Neither key may change the 640 or close the dialog; that is left to Esc.
    const std::size_t beeps = dialogs().callsOf(DialogKind::Beep).size();
    dialogs().expectModal(QDialog::Rejected, [](QDialog& d) {
        auto& p = static_cast<TPropertiesForm&>(d);
        EXPECT_EQ(p.WidthEdit()->value(), 200);
        p.WidthEdit()->setValue(640);
        QTest::keyClick(p.WidthEdit(), Qt::Key_Return);
        QTest::keyClick(p.WidthEdit(), Qt::Key_X);
        EXPECT_EQ(p.WidthEdit()->value(), 640);
        QTest::keyClick(&p, Qt::Key_Escape);
    });
    form().fileActions().PropertiesItemClick();
    EXPECT_EQ(dialogs().callsOf(DialogKind::Beep).size(), beeps + 2);
    EXPECT_FALSE(QFile::exists(movie(QStringLiteral("movie_resized.swf"))));

    // A compressed movie comes out compressed, beside it, with the new size.
    select(QStringLiteral("packed.swf"));
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& p = static_cast<TPropertiesForm&>(d);
        EXPECT_TRUE(p.IsCompressedMovie);
        EXPECT_EQ(p.FramesEdit()->text(), QStringLiteral("1"));
        p.WidthEdit()->setValue(640);
        p.OKButton()->click();
    });
    expectWritten(movie(QStringLiteral("packed_resized.swf")));
    form().fileActions().PropertiesItemClick();
    const QString resized = movie(QStringLiteral("packed_resized.swf"));
    ASSERT_TRUE(readAll(resized).startsWith("CWS"));
    // Only the width was edited, so the header read back must show 640 with the old height of 200.
    // The field texts are compared as well, since the resize must leave the rest of the movie
    // alone.
    swf::TSWFParser parser(platform::fsPath(resized));
    ASSERT_TRUE(parser.ReadHeaderOfKind(parser.GetFileKind()));
    EXPECT_EQ(parser.GetWidth(), 640);
    EXPECT_EQ(parser.GetHeight(), 200);
    EXPECT_EQ(fieldTexts(plainBytes(resized)), fieldTexts(plainBytes(movie(QStringLiteral("packed.swf")))));

    // Its target exists: the question carries its name and no icon; No keeps the dialog open.
    dialogs().expectModal(QDialog::Rejected, [this](QDialog& d) {
        auto& p = static_cast<TPropertiesForm&>(d);
        p.HeightEdit()->setValue(300);
        // The overwrite question appears while the properties dialog is still open, so its answer
        // is scripted from inside that dialog's own script, right before the click that causes it.
        dialogs().expectMessage(MessageResult::No, "packed_resized.swf", "File already exists. Overwrite?");
        // Watching finished() around the click tells a dialog that stayed open from one that
        // closed without writing; an empty WrittenFile() alone could not tell them apart.
        QSignalSpy closed(&p, &QDialog::finished);
        p.OKButton()->click();
        EXPECT_EQ(closed.count(), 0) << "still open";
    });
    form().fileActions().PropertiesItemClick();
    EXPECT_TRUE(props.WrittenFile().isEmpty());
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).back().icon, MessageIcon::None);
    EXPECT_EQ(dialogs().pending(), 0u);
}

TEST_F(ToolCommandsTest, TheTextEditorRewritesAChangedFieldAndACompressedMovieStaysCompressed)
{
    frametest::writeBytes(movie(QStringLiteral("m.swf")), textMovie(true));
    frametest::writeBytes(movie(QStringLiteral("plain.swf")), textMovie(false));
    const QString edited = movie(QStringLiteral("m_edited.swf"));

    // Typing, moving to another row, Cancel: nothing written.
    select(QStringLiteral("m.swf"));
    dialogs().expectModal(
        QDialog::Rejected,
        [](QDialog& d) {
            auto& t = static_cast<TTextEditForm&>(d);
            ASSERT_EQ(t.ListView()->topLevelItemCount(), 2);
            EXPECT_EQ(t.ListView()->topLevelItem(0)->text(2), QStringLiteral("Sans"));
            EXPECT_EQ(t.ListView()->topLevelItem(1)->text(2), QString()) << "no font";
            EXPECT_EQ(t.Memo()->toPlainText(), QStringLiteral("Hello"));
            // The memo always belongs to the current row. Moving to another row must first store
            // the typed text in the row being left, and Cancel must then throw all of that away.
            t.Memo()->setPlainText(QStringLiteral("Typed"));
            t.ListView()->setCurrentItem(t.ListView()->topLevelItem(1));
            EXPECT_EQ(t.ListView()->topLevelItem(0)->text(0), QStringLiteral("Typed")) << "kept for the row left";
            t.CancelButton()->click();
        },
        "TTextEditForm");
    form().fileActions().TextEditButtonClick();
    EXPECT_FALSE(QFile::exists(edited));

    // One field changed: the result is compressed, beside the movie, and
    // nothing stays in the temporary folder.
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& t = static_cast<TTextEditForm&>(d);
        // The row is changed before the text is set, so the new text goes to the second field. The
        // first one keeps "Hello", as the comparison of both texts shows afterwards.
        t.ListView()->setCurrentItem(t.ListView()->topLevelItem(1));
        t.Memo()->setPlainText(QStringLiteral("Mantaro"));
        t.OKButton()->click();
    });
    expectWritten(edited);
    form().fileActions().TextEditButtonClick();
    ASSERT_TRUE(readAll(edited).startsWith("CWS"));
    EXPECT_EQ(fieldTexts(plainBytes(edited)), (std::vector<std::string>{"Hello", "Mantaro"}));
    // Editing a compressed movie needs work files in the temporary folder. The pattern picks out
    // names that begin with M_Z; once the command is done there must be none.
    const QStringList left =
        QDir(QString::fromStdString(platform::TempArea::dir().string())).entryList({QStringLiteral("M_Z*")});
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();

    // Again onto the existing result: asked with its name; No writes nothing.
    const QByteArray before = readAll(edited);
    dialogs().expectModal(QDialog::Rejected, [this](QDialog& d) {
        auto& t = static_cast<TTextEditForm&>(d);
        t.Memo()->setPlainText(QStringLiteral("Other"));
        dialogs().expectMessage(MessageResult::No, "m_edited.swf", "File already exists. Overwrite?");
        t.OKButton()->click();
    });
    form().fileActions().TextEditButtonClick();
    EXPECT_EQ(readAll(edited), before);
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).back().icon, MessageIcon::Question);

    // OK without edits writes the same bytes.
    select(QStringLiteral("plain.swf"));
    // With no field changed the output must equal the input byte for byte. This is checked on the
    // uncompressed movie, where no second compression can blur the comparison.
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) { static_cast<TTextEditForm&>(d).OKButton()->click(); });
    expectWritten(movie(QStringLiteral("plain_edited.swf")));
    form().fileActions().TextEditButtonClick();
    EXPECT_EQ(readAll(movie(QStringLiteral("plain_edited.swf"))), readAll(movie(QStringLiteral("plain.swf"))));

    // A movie without fields never opens the editor.
    select(QStringLiteral("movie.swf"));
    dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", "This swf file contains no editable text!");
    form().fileActions().TextEditButtonClick();
    EXPECT_EQ(dialogs().callsOf(DialogKind::MessageBox).back().icon, MessageIcon::Information);
    EXPECT_EQ(dialogs().pending(), 0u);
}

TEST_F(ToolCommandsTest, TheCDCommandGivesItsEntryPointTheSelectedMovie)
{
    frametest::writeBytes(movie(QStringLiteral("packed.swf")), textMovie(true));
    QString seenPath;
    // The set of dialog entry points is copied, one entry is replaced, and the whole set is handed
    // back, so the other commands keep theirs. The replacement opens no window and only notes the
    // path it was given.
    TMainFormDialogs dialogs = form().launcher().dialogs();
    dialogs.CDPresentation = [&](QWidget*, const QString& path) { seenPath = path; };
    form().launcher().setDialogs(dialogs);
    EXPECT_TRUE(form().commandAvailable(MainCommand::AutorunInfoButton));
    EXPECT_FALSE(form().action(MainCommand::AutorunInfoButton)->toolTip().contains(QStringLiteral("not available")));
    select(QStringLiteral("packed.swf"));
    form().launcher().CDpresentationClick();
    EXPECT_EQ(seenPath, movie(QStringLiteral("packed.swf")));
}

TEST_F(ToolCommandsTest, ResourceExportGetsThePlainWorkingCopyOfACompressedMovie)
{
    frametest::writeBytes(movie(QStringLiteral("packed.swf")), textMovie(true));
    QString seenMovie, seenWorking;
    TMainFormDialogs dialogs = form().launcher().dialogs();
    dialogs.ResourceExport = [&](QWidget*, const QString& movie, const QString& working, int& preview) {
        seenMovie = movie;
        seenWorking = working;
        // The preview argument is a reference through which the dialog gives back its setting; the
        // window must have kept this 1 when previewOnExtract() is asked at the end.
        preview = 1;
    };
    form().launcher().setDialogs(dialogs);
    // The spy is made before the selection, and the test waits for it to settle, since the export
    // depends on the plain working copy that belongs to the selected movie.
    QSignalSpy settled(&form(), &TMainForm::selectionSettled);
    select(QStringLiteral("packed.swf"));
    ASSERT_TRUE(settled.wait(5000));
    QAction* exportButton = form().action(MainCommand::ExportButton);
    EXPECT_TRUE(exportButton->isEnabled());
    exportButton->trigger();
    EXPECT_EQ(seenMovie, movie(QStringLiteral("packed.swf")));
    ASSERT_FALSE(seenWorking.isEmpty());
    EXPECT_TRUE(readAll(seenWorking).startsWith("FWS")) << "the dialog gets the plain working copy";
    EXPECT_EQ(form().previewOnExtract(), 1);
}

// A name in Latin-1 bytes (written by an older system) is worked on as the
// file itself: results land beside it under names built from its bytes,
// the sibling programs get its bytes, rename and delete reach it.
TEST_F(ToolCommandsTest, ANameInLatin1BytesIsWorkedOnWhereItLies)
{
    const QByteArray folder = platform::encodeFileName(moviesFolder());
    // The byte E9 is an accented e in Latin-1 but not valid UTF-8 by itself, and the same letter
    // in UTF-8 would be the two bytes C3 A9, another file name. Paths are therefore built from raw
    // bytes and then decoded. In the literals, the character after \xe9 must not be a hex digit,
    // or the escape would take it in.
    const auto named = [&](const char* latin1) { return platform::decodeFileName(folder + '/' + latin1); };
    const auto onDisk = [&](const char* latin1) {
        // The check asks the system directly with the raw bytes. Going through the same name
        // conversion as the program could hide a mistake that the conversion makes both ways.
        struct stat st {};
        return ::stat((folder + '/' + latin1).constData(), &st) == 0;
    };
    const QString swf = named("caf\xe9.swf");
    const QString script = named("caf\xe9.as");
    frametest::writeBytes(swf, frametest::smallMovie(7, 2));
    frametest::writeBytes(script, {'s', 't', 'o', 'p', '(', ')', ';'});
    // This is the readable form, with the accented letter as an ordinary character. The list must
    // find the file by it, while selectedPaths() still gives the path that leads to the raw bytes.
    const QString shown = QString::fromLatin1("caf\xe9.swf");

    // The hand-off: the argument is the name's own bytes.
    for (const auto& [button, file] :
        {std::pair{MainCommand::DrovaneButton, swf}, std::pair{MainCommand::KelvoButton, script}}) {
        SCOPED_TRACE(commandName(button));
        select(QFileInfo(file).fileName());
        dialogs().expectStartProgram(true);
        form().action(button)->trigger();
        const auto starts = dialogs().callsOf(DialogKind::StartProgram);
        ASSERT_FALSE(starts.empty());
        ASSERT_EQ(starts.back().arguments.size(), 1);
        // Both sides are turned back into bytes before they are compared, because the bytes are
        // what the started program receives.
        EXPECT_EQ(platform::encodeFileName(starts.back().arguments.front()), platform::encodeFileName(file));
    }

    // Compress, then uncompress: proposed and written beside the movie.
    select(shown);
    EXPECT_EQ(form().FileListView()->selectedPaths(), QStringList{swf});
    dialogs().expectSaveFile(named("caf\xe9_compressed.swf"));
    expectWritten(named("caf\xe9_compressed.swf"));
    form().fileActions().CompressItemClick();
    // The proposed name is checked as well as the written file, since building it from the
    // readable form would lead to a different name on disk.
    EXPECT_EQ(dialogs().callsOf(DialogKind::SaveFile).back().file.fileName, named("caf\xe9_compressed.swf"));
    ASSERT_TRUE(onDisk("caf\xe9_compressed.swf"));
    EXPECT_TRUE(readAll(named("caf\xe9_compressed.swf")).startsWith("CWS"));
    select(QFileInfo(named("caf\xe9_compressed.swf")).fileName());
    dialogs().expectSaveFile(named("caf\xe9_back.swf"));
    expectWritten(named("caf\xe9_back.swf"));
    form().fileActions().CompressItemClick();
    EXPECT_EQ(readAll(named("caf\xe9_back.swf")), readAll(swf));

    // The properties' resize.
    select(shown);
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& p = static_cast<TPropertiesForm&>(d);
        p.WidthEdit()->setValue(320);
        p.OKButton()->click();
    });
    expectWritten(named("caf\xe9_resized.swf"));
    form().fileActions().PropertiesItemClick();
    EXPECT_EQ(form().fileActions().PropertiesForm().WrittenFile(), named("caf\xe9_resized.swf"));
    ASSERT_TRUE(onDisk("caf\xe9_resized.swf"));
    swf::TSWFParser parser(platform::fsPath(named("caf\xe9_resized.swf")));
    ASSERT_TRUE(parser.ReadHeaderOfKind(parser.GetFileKind()));
    EXPECT_EQ(parser.GetWidth(), 320);

    // Rename in place, then delete to the trash.
    select(QFileInfo(named("caf\xe9_back.swf")).fileName());
    form().action(MainCommand::RenameItem)->trigger();
    auto* editor = form().FileListView()->findChild<QLineEdit*>(QStringLiteral("RenameEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromLatin1("caf\xe9_back.swf")) << "shown readably";
    editor->setText(QStringLiteral("renamed.swf"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(onDisk("caf\xe9_back.swf"));
    // The new name is plain ASCII, so the ordinary path reaches it. Its content still equals the
    // source after compressing, uncompressing and renaming.
    EXPECT_EQ(readAll(movie(QStringLiteral("renamed.swf"))), readAll(swf));

    select(shown);
    dialogs().expectMessage(MessageResult::Yes, "Confirm Delete", TextMatch::contains(shown));
    form().action(MainCommand::DeleteItem)->trigger();
    EXPECT_FALSE(onDisk("caf\xe9.swf")) << "the file itself went";
    EXPECT_EQ(dialogs().pending(), 0u);
}

namespace {

// What a drag from a file manager delivers: the files as text/uri-list.
void dropFiles(QWidget* viewport, QPoint at, const QStringList& paths, Qt::KeyboardModifiers modifiers)
{
    // The events only point to this data, so it has to live until the drop has been handled. Both
    // events go to the viewport, which is where an item view receives its drags.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drop action must already be settled when the drag enters: Shift asks for a move,
    // anything else means a copy, although the source offers both.
    EXPECT_EQ(enter.dropAction(), modifiers & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &drop);
}

} // namespace

TEST_F(ToolCommandsTest, FilesDragOutOfTheListAndDropOnItOrOnATreeFolder)
{
    const QString elsewhere = programFolder() + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const char* name : {"/a.swf", "/b.swf", "/c.swf"})
        frametest::writeBytes(elsewhere + QLatin1String(name), frametest::smallMovie());
    form().resize(900, 600);
    form().show();
    FileListWidget* list = form().FileListView();
    QTreeView* details = list->detailsView();
    // The layout has to be done before positions are taken from it; the empty point below is
    // measured from the viewport's bottom edge.
    QTRY_VERIFY(details->viewport()->height() > 100);

    // Out: the selected files, as file managers read them.
    select(QStringLiteral("movie.swf"));
    const QModelIndexList chosen = details->selectionModel()->selectedIndexes();
    // mimeData() returns a new object that belongs to the caller, so it is put into a unique_ptr.
    std::unique_ptr<QMimeData> out(list->model()->mimeData(chosen));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->urls(), QList<QUrl>{QUrl::fromLocalFile(movie(QStringLiteral("movie.swf")))});

    // On empty space: copied into the folder shown, and selected.
    const QPoint empty(10, details->viewport()->height() - 5);
    // The drop's meaning depends on what lies under the pointer, so the test first makes sure that
    // no item reaches down to this point.
    ASSERT_FALSE(details->indexAt(empty).isValid());
    dropFiles(details->viewport(), empty, {elsewhere + QStringLiteral("/a.swf")}, Qt::NoModifier);
    EXPECT_EQ(readAll(movie(QStringLiteral("a.swf"))), readAll(elsewhere + QStringLiteral("/a.swf")));
    QTRY_COMPARE(list->selectedPaths(), QStringList{movie(QStringLiteral("a.swf"))});

    // With Shift on a folder item: moved into that folder.
    const QModelIndex sub = list->model()->index(list->model()->rowOfName(QStringLiteral("Sub")), 0);
    dropFiles(details->viewport(), details->visualRect(sub).center(), {elsewhere + QStringLiteral("/b.swf")},
        Qt::ShiftModifier);
    EXPECT_TRUE(QFile::exists(movie(QStringLiteral("Sub/b.swf"))));
    EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/b.swf")));

    // Already there: the overwrite question; No leaves both.
    frametest::writeBytes(elsewhere + QStringLiteral("/a.swf"), {'n', 'e', 'w'});
    dialogs().expectMessage(MessageResult::No, "Question", "File already exists. Overwrite?");
    dropFiles(details->viewport(), empty, {elsewhere + QStringLiteral("/a.swf")}, Qt::NoModifier);
    EXPECT_NE(readAll(movie(QStringLiteral("a.swf"))), QByteArray("new"));

    // On a folder of the tree.
    QTreeView* tree = form().DirTree()->view();
    const QModelIndex target = form().DirTree()->fileSystemModel()->index(elsewhere);
    ASSERT_TRUE(target.isValid());
    tree->scrollTo(target);
    // Scrolling to a folder deep in the tree may take a moment to show in the layout; until then
    // the row has no valid rectangle to aim the drop at.
    QTRY_VERIFY(tree->visualRect(target).isValid());
    dropFiles(
        tree->viewport(), tree->visualRect(target).center(), {movie(QStringLiteral("other.swf"))}, Qt::ShiftModifier);
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/other.swf")));
    EXPECT_FALSE(QFile::exists(movie(QStringLiteral("other.swf"))));
    EXPECT_EQ(dialogs().pending(), 0u);
}

// A folder item has its menu (open, the file commands, its properties), and
// Alt+Enter shows its properties: what lies directly in it.
TEST_F(ToolCommandsTest, AFolderItemHasItsMenuAndItsProperties)
{
    const QString folder = movie(QStringLiteral("Games"));
    // Two movies and one inner folder give the "2 files, 1 folders" expected below.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    frametest::writeBytes(folder + QStringLiteral("/a.swf"), textMovie(false));
    frametest::writeBytes(folder + QStringLiteral("/b.swf"), textMovie(true));
    QTreeView* details = focusedDetails();
    ASSERT_NE(details, nullptr);
    select(QStringLiteral("Games"));

    QMenu* menu = form().ChooseContextMenu(true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("CommonPopupMenu"));
    EXPECT_EQ(menu->defaultAction(), form().action(MainCommand::OpenItem2));
    EXPECT_TRUE(form().action(MainCommand::RenameItem)->isVisible());
    EXPECT_FALSE(form().action(MainCommand::PasteItem)->isVisible());

    // A matcher checks one piece of text, so the message is brought up twice: once from the menu
    // for the name, once with Alt+Enter for the contents. A folder gets a plain message, so no
    // modal form may have been run.
    const TextMatch facts = TextMatch::contains(QStringLiteral("Name: Games\n"));
    const TextMatch contents = TextMatch::contains(QStringLiteral("Contains: 2 files, 1 folders"));
    dialogs().expectMessage(MessageResult::OK, "Properties", facts);
    form().action(MainCommand::PropsItem2)->trigger();
    dialogs().expectMessage(MessageResult::OK, "Properties", contents);
    QTest::keyClick(details, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(dialogs().pending(), 0u);
    EXPECT_EQ(dialogs().callsOf(DialogKind::RunModal).size(), 0u);
}

// The list's keys as file managers have them, and the way back and forward.
TEST_F(ToolCommandsTest, TheListsKeysActAsFileManagersKeys)
{
    QTreeView* details = focusedDetails();
    ASSERT_NE(details, nullptr);

    // Alt+Enter: the properties, not the movie.
    select(QStringLiteral("movie.swf"));
    dialogs().expectModal(
        QDialog::Rejected, [](QDialog&) {}, "TPropertiesForm");
    QTest::keyClick(details, Qt::Key_Return, Qt::AltModifier);
    // Enter alone would open the movie, so besides the one properties dialog the test checks that
    // no program was started.
    EXPECT_EQ(dialogs().callsOf(DialogKind::RunModal).size(), 1u);
    EXPECT_EQ(dialogs().callsOf(DialogKind::StartProgram).size(), 0u);

    // F2 renames in place.
    QTest::keyClick(details, Qt::Key_F2);
    EXPECT_TRUE(form().renaming());
    auto* editor = form().FileListView()->findChild<QLineEdit*>(QStringLiteral("RenameEditor"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(form().renaming());

    // Delete asks and moves to the trash; Shift+Delete asks and deletes.
    details->setFocus();
    select(QStringLiteral("notes.txt"));
    // The two ways to delete are told apart by their question, "trash" or "permanently". The first
    // is answered No and must leave the file, so that the second still has something to delete.
    dialogs().expectMessage(MessageResult::No, "Confirm Delete", TextMatch::contains(QStringLiteral("trash")));
    QTest::keyClick(details, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(movie(QStringLiteral("notes.txt"))));
    dialogs().expectMessage(MessageResult::Yes, "Confirm Delete", TextMatch::contains(QStringLiteral("permanently")));
    QTest::keyClick(details, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(QFile::exists(movie(QStringLiteral("notes.txt"))));

    // Into Sub, up again (Sub is selected), back and forward.
    ASSERT_TRUE(form().ShowFolder(movie(QStringLiteral("Sub"))));
    // The path is Sub, up to Movies with Backspace, back to Sub with Alt+Left, forward to Movies
    // with Alt+Right. Going up therefore counts as a step in the history, and one more Alt+Right
    // finds nothing ahead and beeps.
    QTest::keyClick(details, Qt::Key_Backspace);
    EXPECT_EQ(form().FileListView()->folder(), moviesFolder());
    EXPECT_EQ(form().FileListView()->selectedPaths(), QStringList{movie(QStringLiteral("Sub"))});
    QTest::keyClick(details, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(form().FileListView()->folder(), movie(QStringLiteral("Sub")));
    QTest::keyClick(details, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(form().FileListView()->folder(), moviesFolder());
    const std::size_t beeps = dialogs().callsOf(DialogKind::Beep).size();
    QTest::keyClick(details, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(dialogs().callsOf(DialogKind::Beep).size(), beeps + 1) << "nothing ahead";

    // The menu of empty space has the folder's properties.
    form().FileListView()->clearSelection();
    QMenu* menu = form().ChooseContextMenu(false);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(form().action(MainCommand::FolderPropertiesItem)));
    dialogs().expectMessage(MessageResult::OK, "Properties", TextMatch::contains(QStringLiteral("Name: Movies")));
    form().action(MainCommand::FolderPropertiesItem)->trigger();
    EXPECT_EQ(dialogs().pending(), 0u);
}

// A field of a mebibyte: the memo holds only its start, read-only, with a
// notice; the row's caption is short; the text is written back whole while
// another field is edited.
TEST_F(ToolCommandsTest, TheTextEditorShowsAHugeFieldCutShortAndKeepsItWhole)
{
    // 1 << 20 is 1048576 characters, the number that the notice must name.
    const std::string huge(std::size_t(1) << 20, 'x');
    swf::SwfBuilder built(6);
    built.stage(300, 200).frameRate(12).setBackgroundColor(0xFFFFFF);
    swf::EditText big;
    big.variableName = "big";
    big.initialText = huge;
    built.defineEditText(1, big);
    swf::EditText small;
    small.variableName = "small";
    small.initialText = "short";
    built.defineEditText(2, small);
    built.showFrame();
    frametest::writeBytes(movie(QStringLiteral("huge.swf")), built.bytes());

    select(QStringLiteral("huge.swf"));
    dialogs().expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& t = static_cast<TTextEditForm&>(d);
        // The memo shows no more than its limit and is locked, because saving its cut text would
        // shorten the field. Moving to the short field must unlock it and hide the notice again,
        // or the second field could not be edited.
        EXPECT_EQ(t.Memo()->toPlainText().size(), TTextEditForm::MEMO_LIMIT);
        EXPECT_TRUE(t.Memo()->isReadOnly());
        EXPECT_TRUE(t.Notice()->isVisibleTo(&t));
        EXPECT_TRUE(t.Notice()->text().contains(QStringLiteral("1048576")));
        EXPECT_LT(t.ListView()->topLevelItem(0)->text(0).size(), 1000);
        t.ListView()->setCurrentItem(t.ListView()->topLevelItem(1));
        EXPECT_FALSE(t.Memo()->isReadOnly());
        EXPECT_FALSE(t.Notice()->isVisibleTo(&t));
        t.Memo()->setPlainText(QStringLiteral("edited"));
        t.OKButton()->click();
    });
    expectWritten(movie(QStringLiteral("huge_edited.swf")));
    form().fileActions().TextEditButtonClick();
    // The long text must come back in full length although the memo never held all of it, so it
    // has to be written from the stored field and not from the memo.
    EXPECT_EQ(
        fieldTexts(plainBytes(movie(QStringLiteral("huge_edited.swf")))), (std::vector<std::string>{huge, "edited"}));
}

// A Windows projector's menu keeps "Run", greyed with a word why; nothing
// bold leads to Convert to SWF's Save As.
// A projector, a sibling program or the desktop's program for a file that
// does not start, or starts and ends at once with an error, is said: what
// it was and how it ended. The end is heard later, from the event loop.
TEST_F(ToolCommandsTest, AProgramThatDoesNotStartOrEndsAtOnceIsSaid)
{
    // A projector made for this system: an ELF program with the movie and its trailer behind it.
    frametest::writeBytes(movie(QStringLiteral("game.exe")), projectorBytes({0x7f, 'E', 'L', 'F'}));
    frametest::writeBytes(movie(QStringLiteral("notes.txt")), {'h', 'i'});
    using platform::EarlyEnd;
    struct Case {
        const char* select;
        MainCommand command;
        bool viaDesktop; // the file goes to the desktop's program (an address is opened)
        bool started;
        std::optional<EarlyEnd> end;
        const char* said; // nullptr: nothing is said
    };
    // The first part of an EarlyEnd tells a signal from an exit code: {false, 1} reads as "exit
    // code 1", {true, 11} as "by signal 11". No end together with a successful start means that
    // the program keeps running, and then nothing may be said.
    const std::vector<Case> cases{
        {"game.exe", MainCommand::RunItem, false, true, EarlyEnd{false, 1},
            "The projector game.exe ended as soon as it started, with exit code 1"},
        {"game.exe", MainCommand::RunItem, false, true, EarlyEnd{true, 11},
            "The projector game.exe ended as soon as it started, by signal 11"},
        {"game.exe", MainCommand::RunItem, false, false, std::nullopt, "The projector game.exe could not be started"},
        {"game.exe", MainCommand::RunItem, false, true, std::nullopt, nullptr},
        {"movie.swf", MainCommand::DrovaneButton, false, true, EarlyEnd{false, 127},
            "drovane ended as soon as it started for "},
        {"notes.txt", MainCommand::OpenItem2, true, true, EarlyEnd{false, 3},
            "The desktop's program ended as soon as it started for "},
        {"notes.txt", MainCommand::OpenItem2, true, false, std::nullopt,
            "The desktop's program could not be started for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.select) + " " + commandName(c.command) + " " + (c.said ? c.said : "-"));
        select(QLatin1String(c.select));
        // Choosing the menu sets up the Run and Open actions for the file just selected, and the
        // next check needs them enabled, since a disabled action would ignore trigger().
        ASSERT_NE(form().ChooseContextMenu(true), nullptr);
        ASSERT_TRUE(form().action(c.command)->isEnabled());
        if (c.viaDesktop)
            dialogs().expectOpenUrl(c.started, TextMatch::contains(QLatin1String(c.select)), c.end);
        else
            dialogs().expectStartProgram(c.started, {}, c.end);
        if (c.said)
            dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", TextMatch::contains(QLatin1String(c.said)));
        const std::size_t before = dialogs().calls().size();
        const std::size_t boxesBefore = dialogs().callsOf(DialogKind::MessageBox).size();
        form().action(c.command)->trigger();
        ASSERT_GT(dialogs().calls().size(), before);
        EXPECT_TRUE(dialogs().calls()[before].watched) << "the start is watched for an early end";
        // The message on an early end comes through the event loop, after trigger() has returned,
        // so the test waits until the script is used up. In the silent case that is so at once,
        // and the extra processEvents() gives an unwanted message the chance to show itself.
        QTRY_COMPARE(dialogs().pending(), std::size_t(0));
        QCoreApplication::processEvents();
        const auto boxes = dialogs().callsOf(DialogKind::MessageBox);
        // The exact number of boxes is checked: one more when something is to be said, none
        // otherwise. An end reported twice would fail here.
        ASSERT_EQ(boxes.size(), boxesBefore + (c.said ? 1u : 0u));
        if (c.said) {
            EXPECT_EQ(boxes.back().icon, MessageIcon::Error);
        }
    }
}

TEST_F(ToolCommandsTest, AWindowsProjectorsRunIsGreyedWithAWordWhy)
{
    // The first bytes decide: MZ marks a Windows program, as the ELF bytes mark one for this
    // system in the test above. The movie and the trailer behind them are the same, so it still
    // counts as a projector and gets that menu.
    frametest::writeBytes(movie(QStringLiteral("win.exe")), projectorBytes({'M', 'Z'}));
    select(QStringLiteral("win.exe"));
    QMenu* menu = form().ChooseContextMenu(true);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->objectName(), QStringLiteral("ProjectorPopupMenu"));
    const QAction* run = form().action(MainCommand::RunItem);
    EXPECT_TRUE(run->isVisible());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(run->text().contains(QStringLiteral("Windows")));
    // With Run disabled no entry may take over as the default, since a default action is what a
    // menu shows in bold.
    EXPECT_EQ(menu->defaultAction(), nullptr);
}
