// The projector dialogs (quick, enhanced, CD) and the folder batches, with
// scripted answers and templates in the runtime's shape.

#include "Engine/Convert.h"
#include "Engine/ProjectorMaker.h"
#include "Engine/SWFParser.h"
#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/FolderBatch.h"
#include "Src/Mantaro/Dialogs/CDpresent.h"

#include <QPushButton>
#include "Src/Mantaro/Dialogs/CreateProjector.h"
#include "Src/Mantaro/Dialogs/EProjector.h"
#include "Tests/Engine/IconFixtures.h"
#include "Tests/Support/MovieBytes.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Vcl/VorlFolderDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace mantaro;

using platform::MessageResult;
using testsupport::Bytes;
using testsupport::ScriptedDialogs;
using testsupport::TextMatch;

namespace {

// toStdString gives UTF-8 bytes, which is enough for the plain names used with it here. The test
// with a Latin-1 name goes through platform::fsPath instead.
std::filesystem::path P(const QString& s)
{
    return s.toStdString();
}

// Returns the full path of the new file, so a test can create its input and name it in one step.
QString write(const QTemporaryDir& dir, const QString& name, const Bytes& bytes)
{
    const QString path = dir.filePath(name);
    testsupport::WriteFile(P(path), bytes);
    return path;
}

// A header for one frame, then two tags without a body. A tag's first two bytes are little endian,
// with the code above the six length bits: 0x40 0x00 is 0x0040, code 1 and length 0.
// SetMovieLength has to come last, once the size no longer changes.
Bytes movie(std::uint8_t version)
{
    Bytes b = testsupport::StageMovieHeader(version, 12, 1);
    for (const std::uint8_t byte :
        {std::uint8_t{0x40}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) // ShowFrame, End
        b.push_back(byte);
    testsupport::SetMovieLength(b);
    return b;
}

// Templates and host in the runtime's shape, and the default icon.
struct Data {
    // The folder is deleted with this object, so a Data must live as long as the forms and batches
    // that were given its path.
    QTemporaryDir dir;
    Data()
    {
        // Builds a host file holding the given icon groups: g1 with images 1 and 2, g2 with image
        // 3. A size of 0 leaves the file at its natural length, any other value sets exactly that
        // many bytes, with zeros as filling.
        auto make = [](std::uint16_t g1, std::uint16_t g2, std::uint64_t size) {
            Bytes b = iconfixtures::ElfWithImage(iconfixtures::TwoGroupExe(g1, {1, 2}, g2, {3}).bytes);
            if (size)
                b.resize(size, 0);
            return b;
        };
        // The first group differs between the templates, 102 here and 200 in Template6. The tests
        // use this: a version 5 movie must end up with group 102 in its projector, a version 6
        // movie with group 200.
        write(dir, QStringLiteral("Template5.bin"), make(102, 118, swf::TEMPLATE5_SIZE));
        write(dir, QStringLiteral("Template6.bin"), make(200, 608, swf::TEMPLATE6_SIZE));
        write(dir, QStringLiteral("EProjector.bin"), make(102, 0, 0));
        write(dir, QStringLiteral("Mantaro.ico"), iconfixtures::StandardIcon(1));
    }
    QString path() const { return dir.path(); }
};

} // namespace

// Runs the batch on hooks alone, with counters in place of dialogs and conversions. The two files
// already in the output folder are what brings up the overwrite question.
TEST(FolderBatch, AskedOnceNoStopsUncachedItemsAndFailures)
{
    QTemporaryDir out;
    write(out, QStringLiteral("a_compressed.swf"), {1});
    write(out, QStringLiteral("b_compressed.swf"), {1});
    struct Case {
        const char* what;
        QList<bool> answers; // to the overwrite question, in order
        QStringList failing;
        int asked;
        int written;
        bool stopped;
        int failed;
    };
    const Case cases[] = {
        {"yes once replaces all", {true}, {}, 1, 3, false, 0},
        {"no stops the batch", {false}, {}, 1, 0, true, 0},
        {"a failure is reported", {true}, {QStringLiteral("b.swf")}, 1, 2, false, 1},
    };
    for (const Case& c : cases) {
        int asked = 0;
        int classified = 0;
        batch::BatchHooks hooks;
        hooks.chooseFolder = [&] { return out.path(); };
        // Once the listed answers are used up, value() falls back to No, and the counter still
        // goes up. A second question therefore shows as a wrong count instead of reading past the
        // list.
        hooks.askOverwriteAll = [&] { return c.answers.value(asked++, false); };
        hooks.classify = [&](const QString&) {
            ++classified;
            return int(swf::skSWF);
        };
        // Nothing is written here. The return value and the error text are the whole result, so
        // the output folder holds the same two files at the start of each case.
        hooks.convert = [&](const QString& source, const QString&, int, QString* error) {
            if (c.failing.contains(QFileInfo(source).fileName())) {
                *error = QStringLiteral("broken");
                return false;
            }
            return true;
        };
        // A kind of -1 means it has not been read yet, so only b.swf goes to classify. The kind
        // decides, not the extension: d.exe and e.swf are both projectors and drop out, which
        // leaves a, b and c, the three written in the first case.
        const QList<batch::BatchItem> selection{{QStringLiteral("/x/a.swf"), swf::skSWF},
            {QStringLiteral("/x/b.swf"), -1}, {QStringLiteral("/x/c.SWF"), swf::skSWF},
            {QStringLiteral("/x/d.exe"), swf::skProjector}, {QStringLiteral("/x/e.swf"), swf::skProjector}};
        const batch::BatchReport r = batch::RunBatch(batch::BatchKind::Compress, selection, hooks);
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(classified, 1) << c.what << ": the item the list had not read";
        EXPECT_EQ(r.written.size(), c.written) << c.what;
        EXPECT_EQ(r.stopped, c.stopped) << c.what;
        EXPECT_EQ(r.failed.size(), c.failed) << c.what;
    }

    // Nothing to work on: not even the folder question.
    batch::BatchHooks none;
    none.chooseFolder = [] {
        ADD_FAILURE() << "asked for a folder";
        return QString();
    };
    none.classify = [](const QString&) { return int(swf::skUnknown); };
    EXPECT_FALSE(batch::RunBatch(batch::BatchKind::Extract, {{QStringLiteral("/x/a.swf"), 1}}, none).started);
    // The Compress batch works in both directions. An item that is already compressed (skCSWF) is
    // unpacked, so a.swf becomes a_uncompressed.swf rather than a_compressed.swf.
    EXPECT_EQ(batch::BatchTargetName(batch::BatchKind::Compress, QStringLiteral("/x/a.swf"), swf::skCSWF),
        QStringLiteral("a_uncompressed.swf"));
}

// Makes the whole trip with real files: a.swf is packed, the result is unpacked by the same batch
// function, and the bytes must equal the first movie again. Then two movies become projectors, and
// one of them is taken apart.
TEST(FolderBatch, CompressDecompressAndProjectorsForReal)
{
    Data data;
    QTemporaryDir in, out;
    const Bytes plain = movie(6);
    const QString a = write(in, QStringLiteral("a.swf"), plain);
    // Selected together with the movie but no movie itself. The closing message names
    // a_compressed.swf alone, so this file was left out without a failure.
    write(in, QStringLiteral("notes.txt"), {'x'});
    {
        ScriptedDialogs dialogs;
        dialogs.expectFolder(out.path(), QStringLiteral("Please select a folder to compress / decompress files"))
            .expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
                QStringLiteral("a_compressed.swf written to %1").arg(out.path()));
        batch::CompressSelectedMovies(nullptr, {a, in.filePath(QStringLiteral("notes.txt"))}, in.path());
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectFolder(out.path()).expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"));
        // The same call as before, now given the packed file. The suffix is added to the name it
        // finds, hence a_compressed_uncompressed.swf.
        batch::CompressSelectedMovies(nullptr, {out.filePath(QStringLiteral("a_compressed.swf"))}, in.path());
    }
    EXPECT_EQ(testsupport::ReadFile(P(out.filePath(QStringLiteral("a_compressed_uncompressed.swf")))), plain);

    // Projectors, the icon chosen in the folder dialog.
    const QString icon = write(in, QStringLiteral("i.ico"), iconfixtures::StandardIcon(2));
    const QString b = write(in, QStringLiteral("b.swf"), movie(5));
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted, [&](QDialog& d) {
        // The cast is to a reference, so it throws if some other dialog opens here. The fields are
        // filled directly, as if folder and icon had been picked in the dialog.
        auto& folder = dynamic_cast<vcl::TFolderBrowseDlgForm&>(d);
        folder.FolderPath = out.path();
        folder.IconFile = icon;
    });
    // With more than one file the message changes its form: first the count and the folder, then
    // an empty line and one name per line.
    dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
        QStringLiteral("2 files written to %1:\n\na.exe\nb.exe").arg(out.path()));
    const batch::BatchReport r = batch::ConvertSelectedMovies(nullptr, {a, b}, in.path(), data.path());
    EXPECT_EQ(r.written.size(), 2);
    const auto image = pe::ReadPeImage(P(out.filePath(QStringLiteral("b.exe"))));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->find(pe::RT_GROUP_ICON, 102));
    // An icon group is a 6 byte header and 14 bytes for each image. The chosen icon has two
    // images, so 6 + 14 * 2 = 34 bytes; the count shows that the icon replaced the template's own
    // group.
    EXPECT_EQ(image->find(pe::RT_GROUP_ICON, 102)->size, 6u + 14u * 2u);
    EXPECT_TRUE(swf::ExtractSwfFromProjector(
        P(out.filePath(QStringLiteral("b.exe"))), P(out.filePath(QStringLiteral("b2.swf")))));
    // The movie must come back byte for byte, so building the projector may not alter what it
    // embeds.
    EXPECT_EQ(testsupport::ReadFile(P(out.filePath(QStringLiteral("b2.swf")))), movie(5));
}

// Execute runs the dialog, and the scripted callback acts as the user while it is open. The icon
// is therefore chosen before the projector is written, and the result is checked in the finished
// file.
TEST(QuickProjector, ProposesTheNameAndAppliesTheChosenIcon)
{
    Data data;
    QTemporaryDir dir;
    const QString m = write(dir, QStringLiteral("clip.swf"), movie(6));
    // The extension is in capitals on purpose: the icon check may not depend on case.
    const QString icon = write(dir, QStringLiteral("mine.ICO"), iconfixtures::StandardIcon(3));
    TCreateProjectorForm form(nullptr, data.path());
    form.SetFlashFilePath(m);
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted, [&](QDialog&) {
        EXPECT_EQ(form.FileName(), dir.filePath(QStringLiteral("clip.exe")));
        form.SelectIconButtonClick();
    });
    // This answers the file question raised by SelectIconButtonClick inside the callback. It has
    // to be queued before Execute, since the callback runs during that call.
    dialogs.expectOpenFile({icon});
    // What was written and where, as the batches say it.
    dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
        QStringLiteral("clip.exe written to ") + QFileInfo(dir.path()).absoluteFilePath());
    ASSERT_TRUE(form.Execute());
    EXPECT_TRUE(form.IconSelected);
    const auto image = pe::ReadPeImage(P(dir.filePath(QStringLiteral("clip.exe"))));
    ASSERT_TRUE(image);
    const auto ids = image->find(pe::RT_GROUP_ICON, 200);
    ASSERT_TRUE(ids);
    // Three images in the chosen icon: 6 + 14 * 3 = 48 bytes.
    EXPECT_EQ(ids->size, 6u + 14u * 3u);

    // A bitmap is no icon: the choice is cleared and the stub keeps its own.
    const QString bmp = write(dir, QStringLiteral("p.bmp"), {'B', 'M'});
    dialogs.expectOpenFile({bmp});
    form.SelectIconButtonClick();
    // The flag was true from the first choice, so this shows that a refused file resets it.
    EXPECT_FALSE(form.IconSelected);
}

// A movie named in Latin-1 bytes: the projector is proposed and written
// beside it, under a name built from those bytes.
TEST(QuickProjector, AMovieNamedInLatin1BytesGetsItsProjectorBesideIt)
{
    Data data;
    QTemporaryDir dir;
    // The names are put together as raw bytes. A lone 0xE9 is not valid UTF-8, so the path must
    // pass through decodeFileName and fsPath to reach the same file again. The hex escape ends at
    // the dot, which is no hex digit.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString m = platform::decodeFileName(folder + "/caf\xe9.swf");
    testsupport::WriteFile(platform::fsPath(m), movie(6));
    TCreateProjectorForm form(nullptr, data.path());
    form.SetFlashFilePath(m);
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted,
        [&](QDialog&) { EXPECT_EQ(form.FileName(), platform::decodeFileName(folder + "/caf\xe9.exe")); });
    // Only the fixed part of the text is compared, as the shown form of such a name is not what
    // this test is about.
    dialogs.expectMessage(
        MessageResult::OK, QStringLiteral("Mantaro 2.0"), TextMatch::contains(QStringLiteral(".exe written to ")));
    ASSERT_TRUE(form.Execute());
    EXPECT_TRUE(pe::ReadPeImage(folder.toStdString() + "/caf\xe9.exe").has_value());
    std::error_code ec;
    // Both files are removed by their raw names before the temporary folder is cleared. The error
    // code keeps a failed removal from throwing.
    std::filesystem::remove(platform::fsPath(m), ec);
    std::filesystem::remove(folder.toStdString() + "/caf\xe9.exe", ec);
}

// Twenty bytes of 'F' carry no movie header, so building the projector fails after the dialog was
// accepted.
TEST(QuickProjector, AFailureShowsItsBox)
{
    Data data;
    QTemporaryDir dir;
    const QString tiny = write(dir, QStringLiteral("t.swf"), Bytes(20, 'F'));
    TCreateProjectorForm form(nullptr, data.path());
    form.SetFlashFilePath(tiny);
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted);
    dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro"), QStringLiteral("Cannot create projector file"));
    // Execute still returns true. It tells that the dialog was accepted, not that a projector was
    // written; the box is the only sign of the failure.
    EXPECT_TRUE(form.Execute());
}

// Drives the form without showing it, by calling its handlers. It goes from the proposed names
// through the rules between the check boxes to a built projector, then to the overwrite question
// and a preview that fails.
TEST(EnhancedProjectorDialog, ProposalsRulesAndBuild)
{
    Data data;
    QTemporaryDir dir;
    const QString m = write(dir, QStringLiteral("clip.swf"), movie(6));
    TEProjectorForm form(nullptr, data.path());
    form.FormActivate(m, 550, 400);
    EXPECT_EQ(form.TitleEdit->text(), QStringLiteral("clip"));
    EXPECT_EQ(form.TargetFile, dir.filePath(QStringLiteral("clip_projected.exe")));
    EXPECT_EQ(form.MakeSettingsText(QStringLiteral("clip.exe")).size(), 115);

    form.FullScreenCheck->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand after each change. Full
    // screen turns the size edits off and allows a resolution, whose list stays off until its own
    // box is checked.
    form.FullScreenCheckClick();
    EXPECT_FALSE(form.WidthEdit->isEnabled());
    EXPECT_TRUE(form.ResolutionCheck->isEnabled());
    EXPECT_FALSE(form.ResolutionCombo->isEnabled());
    form.ResolutionCheck->setChecked(true);
    form.ResolutionCheckClick();
    EXPECT_EQ(form.ResolutionCombo->currentIndex(), 0);
    form.FullScreenCheck->setChecked(false);
    form.FullScreenCheckClick();
    form.BorderCheck->setChecked(true);
    form.BorderCheckClick();
    // A window without a border cannot be resized by the user, so BorderCheck switches ResizeCheck
    // off.
    EXPECT_FALSE(form.ResizeCheck->isEnabled());

    // Letters and Enter in a number edit only beep.
    ScriptedDialogs dialogs;
    form.WidthEdit->setFocus();
    QTest::keyClick(form.WidthEdit, Qt::Key_A);
    QTest::keyClick(form.WidthEdit, Qt::Key_Return);
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), 2u);
    // The value given to FormActivate is still there, so neither key changed it.
    EXPECT_EQ(form.WidthEdit->value(), 550);

    dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
        QStringLiteral("clip_projected.exe written to ") + QFileInfo(dir.path()).absoluteFilePath());
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QString target = dir.filePath(QStringLiteral("clip_projected.exe"));
    // The parser must recognise the file by its content as an enhanced projector, not as a quick
    // one.
    EXPECT_EQ(swf::TSWFParser(P(target)).GetFileKind(), swf::skEnhancedProjector);
    ASSERT_TRUE(swf::ExtractSwfFromEnhancedProjector(P(target), P(dir.filePath(QStringLiteral("back.swf")))));
    EXPECT_EQ(testsupport::ReadFile(P(dir.filePath(QStringLiteral("back.swf")))), movie(6));
    // No temporary projector stays, and the source is untouched.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    // Asked before replacing; No keeps the dialog and the file.
    TEProjectorForm again(nullptr, data.path());
    again.FormActivate(m, 550, 400);
    dialogs.expectMessage(MessageResult::No, QStringLiteral("Mantaro 2.0"),
        target + QStringLiteral(" already exists, would you like to replace it?"));
    again.OKButtonClick();
    // A new dialog starts with result 0, so 0 after the click means that OK was not accepted.
    EXPECT_EQ(again.result(), 0);

    // A preview that does not start is said, never passed over (this data
    // folder's host is no program the system runs).
    dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
        TextMatch::contains(QStringLiteral("The preview could not be started for ")));
    again.PreviewClick();
    EXPECT_EQ(dialogs.pending(), 0u);
    // After the failed start the form must be usable again, with OK enabled.
    EXPECT_TRUE(again.OKButton->isEnabled());
}

TEST(EnhancedProjectorDialog, AMissingHostIsReportedAndNothingIsWritten)
{
    Data data;
    // Data has just written the host, so it is taken away again before the form is made.
    QFile::remove(data.dir.filePath(QStringLiteral("EProjector.bin")));
    QTemporaryDir dir;
    const QString m = write(dir, QStringLiteral("clip.swf"), movie(6));
    TEProjectorForm form(nullptr, data.path());
    form.FormActivate(m, 550, 400);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(
        MessageResult::OK, QStringLiteral("Mantaro 2.0"), QStringLiteral("Can't find file EProjector.bin"));
    form.OKButtonClick();
    EXPECT_EQ(form.result(), 0);
    // The source is alone in its folder: the missing host is found before a target or a temporary
    // file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("clip.swf")});
}

// The form works inside ShowFor, so the choices are made in the modal callback. The same form then
// serves a second time, with a projector in place of a movie.
TEST(CDPresentDialog, FinishWritesTheFolder)
{
    Data data;
    QTemporaryDir src, cd;
    const QString m = write(src, QStringLiteral("Show.swf"), movie(6));
    TCDPresentForm form;
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted, [&](QDialog&) {
        EXPECT_TRUE(form.IconFile.endsWith(QStringLiteral("Mantaro.ico")));
        form.SelectFolder(cd.path());
        // Queued inside the callback, just before the click that brings the message up. The movie
        // is turned into Show.exe, so three files are listed and the .swf is not among them.
        dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
            QStringLiteral("3 files written to %1:\n\nShow.exe\nIcon.ico\nautorun.inf").arg(cd.path()));
        form.FinishButtonClick();
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::MessageBox).back().icon, platform::MessageIcon::Information);
    });
    form.ShowFor(m, data.path());
    QStringList files = QDir(cd.path()).entryList(QDir::Files);
    // The sort goes by character code, with capitals before small letters. That is why autorun.inf
    // comes last in the expected list.
    files.sort();
    EXPECT_EQ(
        files, (QStringList{QStringLiteral("Icon.ico"), QStringLiteral("Show.exe"), QStringLiteral("autorun.inf")}));
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // A projector chosen as it is keeps the right to run.
    QTemporaryDir cd2;
    const QString exe = src.filePath(QStringLiteral("Run.exe"));
    // The projector made by the first run is the input of the second. The rights to run are added
    // by hand, so the check below does not depend on what the first run set.
    ASSERT_TRUE(QFile::copy(cd.filePath(QStringLiteral("Show.exe")), exe));
    ASSERT_TRUE(
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    dialogs.expectModal(QDialog::Accepted, [&](QDialog&) {
        form.SelectFolder(cd2.path());
        dialogs.expectMessage(MessageResult::OK, QStringLiteral("Mantaro 2.0"),
            testsupport::TextMatch::contains(QStringLiteral("Run.exe")));
        form.FinishButtonClick();
    });
    form.ShowFor(exe, data.path());
    EXPECT_TRUE(QFile::permissions(cd2.filePath(QStringLiteral("Run.exe"))) & QFile::ExeOwner);
}
