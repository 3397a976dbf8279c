// The file list's file operations: the clipboard as file managers read it,
// paste with its question, the trash, Copy to onto itself, rename's path.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/FileNames.h"
#include "Src/Mantaro/Browser/FileOps.h"
#include "Tests/Support/ScriptedDialogs.h"

using namespace mantaro;

using namespace mantaro::fileops;
using platform::MessageResult;
using testsupport::DialogKind;

namespace {

// Gives each test its own temporary folder with subfolders a and b, a HOME inside it, and scripted
// answers for the dialogs the operations open. Paths in the helpers are relative to that folder. A
// test queues its expected dialogs before the call that opens them, because the operations ask
// their questions while they run.
class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("a"));
        QDir(m_dir.path()).mkpath(QStringLiteral("b"));
        // The tests' data folder is $HOME/.qttest/share: the trash lands
        // there, on the same file system as the files.
        m_previousHome = qgetenv("HOME");
        // HOME is process-wide, so the old value is kept and put back in TearDown.
        qputenv("HOME", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath(QStringLiteral(".qttest/share"));
        m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    }
    void TearDown() override
    {
        m_dialogs.reset();
        // The clipboard belongs to the application, not to the fixture: without this the next test
        // would find paths into a folder that is gone.
        QGuiApplication::clipboard()->clear();
        qputenv("HOME", m_previousHome);
        // QTemporaryDir cannot remove names that are not UTF-8.
        std::error_code ec;
        // The error_code overload does not throw, so a file that cannot be removed does not break
        // the teardown.
        std::filesystem::remove_all(platform::fsPath(m_dir.path()), ec);
    }
    QString path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QByteArray& data)
    {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file that cannot be opened reads as empty, just like an empty one. The tests therefore
    // compare with non-empty text, which also proves that the file exists.
    QByteArray read(const QString& rel) const
    {
        QFile f;
        return platform::openForReading(f, path(rel)) ? f.readAll() : QByteArray();
    }
    testsupport::ScriptedDialogs& dialogs() { return *m_dialogs; }

    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
};

} // namespace

TEST_F(FileOpsTest, TheClipboardCarriesBothFormsFileManagersRead)
{
    QGuiApplication::clipboard()->clear();
    // The last argument is the cut flag; false stands for a copy.
    putOnClipboard({path(QStringLiteral("a/one.swf")), path(QStringLiteral("a/two words.txt"))}, true);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls().size(), 2);
    const QList<QByteArray> gnome = data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    // One line for the action and one for each file. A newline at the end would show up here as a
    // fourth, empty element.
    ASSERT_EQ(gnome.size(), 3);
    EXPECT_EQ(gnome[0], "cut");
    // The encoded form matters for the space: it has to arrive as %20.
    EXPECT_EQ(gnome[2], QUrl::fromLocalFile(path(QStringLiteral("a/two words.txt"))).toEncoded());
    const ClipboardFiles back = clipboardFiles();
    EXPECT_TRUE(back.cut);
    EXPECT_EQ(back.paths, QStringList({path(QStringLiteral("a/one.swf")), path(QStringLiteral("a/two words.txt"))}));

    // What another program put as a plain URI list counts as a copy.
    auto* plain = new QMimeData;
    // Only the first URL is a local file; the web address must be dropped from the paths rather
    // than turned into one.
    plain->setUrls({QUrl::fromLocalFile(path(QStringLiteral("x"))), QUrl(QStringLiteral("https://example.invalid/y"))});
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(plain);
    EXPECT_FALSE(clipboardFiles().cut);
    EXPECT_EQ(clipboardFiles().paths, QStringList{path(QStringLiteral("x"))});
}

// The steps build on each other: every paste works on the files and the clipboard that the one
// before left behind.
TEST_F(FileOpsTest, CopyAndCutThenPasteRoundTrip)
{
    write(QStringLiteral("a/m.swf"), "movie");
    write(QStringLiteral("a/n.txt"), "notes");
    putOnClipboard({path(QStringLiteral("a/m.swf")), path(QStringLiteral("a/n.txt"))}, false);
    EXPECT_EQ(
        paste(nullptr, path(QStringLiteral("b"))), QStringList({QStringLiteral("m.swf"), QStringLiteral("n.txt")}));
    EXPECT_EQ(read(QStringLiteral("b/m.swf")), "movie");
    EXPECT_EQ(read(QStringLiteral("a/m.swf")), "movie") << "a copy leaves the source";

    // Pasting a copy where it came from makes a copy beside it.
    EXPECT_EQ(paste(nullptr, path(QStringLiteral("a"))),
        QStringList({QStringLiteral("m (copy).swf"), QStringLiteral("n (copy).txt")}));

    // A cut moves, asks before replacing, and empties the clipboard.
    write(QStringLiteral("a/m.swf"), "newer");
    // The source now holds "newer" and the target still "movie", so the contents tell whether the
    // target was replaced.
    putOnClipboard({path(QStringLiteral("a/m.swf"))}, true);
    dialogs().expectMessage(MessageResult::No, "Question", "File already exists. Overwrite?");
    // A refused paste reports no names and keeps the cut on the clipboard, which is why the next
    // paste can run without putting the file there again.
    EXPECT_TRUE(paste(nullptr, path(QStringLiteral("b"))).isEmpty());
    EXPECT_EQ(read(QStringLiteral("b/m.swf")), "movie") << "No leaves the target";
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a/m.swf"))));
    dialogs().expectMessage(MessageResult::Yes, "Question", "File already exists. Overwrite?");
    EXPECT_EQ(paste(nullptr, path(QStringLiteral("b"))), QStringList{QStringLiteral("m.swf")});
    EXPECT_EQ(read(QStringLiteral("b/m.swf")), "newer");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a/m.swf"))));
    // The source has moved away, so a cut left on the clipboard would name a file that no longer
    // exists.
    EXPECT_FALSE(clipboardHasFiles());

    // Several existing targets: one question for all.
    putOnClipboard({path(QStringLiteral("b/m.swf")), path(QStringLiteral("b/n.txt"))}, false);
    write(QStringLiteral("a/n.txt"), "old");
    // The cut moved this file to b, so it has to be written again for both targets to exist and
    // the question about several files to come up.
    write(QStringLiteral("a/m.swf"), "old");
    dialogs().expectMessage(MessageResult::No, "Question", "Some destination files already exist. Overwrite all?");
    EXPECT_TRUE(paste(nullptr, path(QStringLiteral("a"))).isEmpty());
    EXPECT_EQ(read(QStringLiteral("a/n.txt")), "old");
    // Zero pending means that each scripted dialog was really shown.
    EXPECT_EQ(dialogs().pending(), 0u);
}

TEST_F(FileOpsTest, DeleteAsksAndMovesToTheTrash)
{
    write(QStringLiteral("a/gone.swf"), "bye");
    dialogs().expectMessage(MessageResult::No, "Confirm Delete", testsupport::TextMatch::contains("gone.swf"));
    // The result lists the paths that went to the trash, so a No gives an empty list.
    EXPECT_TRUE(moveToTrash(nullptr, {path(QStringLiteral("a/gone.swf"))}).isEmpty());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a/gone.swf"))));

    dialogs().expectMessage(MessageResult::Yes, "Confirm Delete");
    EXPECT_EQ(moveToTrash(nullptr, {path(QStringLiteral("a/gone.swf"))}).size(), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a/gone.swf"))));
    // The trash keeps the file itself under files and its record, with .trashinfo added to the
    // name, under info.
    EXPECT_EQ(read(QStringLiteral(".qttest/share/Trash/files/gone.swf")), "bye");
    EXPECT_TRUE(QFile::exists(path(QStringLiteral(".qttest/share/Trash/info/gone.swf.trashinfo"))));
}

TEST_F(FileOpsTest, ALargeBatchToTheTrashShowsItsProgressUnderTheWaitCursor)
{
    QStringList paths;
    // Goes past the threshold by 50 so that the batch is large enough for the progress dialog.
    for (int i = 0; i < int(ProgressThreshold) + 50; ++i) {
        const QString rel = QStringLiteral("a/m%1.swf").arg(i);
        write(rel, "x");
        paths << path(rel);
    }
    dialogs().expectMessage(MessageResult::Yes, "Confirm Delete",
        testsupport::TextMatch::contains(QStringLiteral("these %1 items").arg(paths.size())));
    // Runs from the progress dialog's own event processing while the files go.
    int shownMaximum = -1;
    bool waitCursor = false;
    // A zero timer fires only when events are processed. moveToTrash() does not return in between,
    // so the lambda runs during the batch only if the operation handles events itself; otherwise
    // shownMaximum stays at -1 and the test fails.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
                shownMaximum = progress->maximum();
        // overrideCursor() is null when no override is set, hence the check before its shape is
        // read.
        waitCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    const QStringList gone = moveToTrash(nullptr, paths);
    EXPECT_EQ(shownMaximum, paths.size());
    EXPECT_TRUE(waitCursor);
    // The override cursor is a stack, so null here shows that the operation took back what it had
    // set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(gone, paths);
    EXPECT_TRUE(QDir(path(QStringLiteral("a"))).isEmpty());
    // QDir::count() includes "." and ".." with the default filter, hence the 2 taken off.
    EXPECT_EQ(QDir(path(QStringLiteral(".qttest/share/Trash/files"))).count() - 2, uint(paths.size()));
}

TEST_F(FileOpsTest, CopyToOrMoveToOntoItselfIsRefusedAndTheSourceStays)
{
    write(QStringLiteral("a/self.swf"), "keep me");
    // Both ways must refuse: a copy that opened its target for writing would empty the source, and
    // a move that cleared the target first would delete it.
    for (const Transfer how : {Transfer::Copy, Transfer::Move}) {
        dialogs().expectSaveFile(path(QStringLiteral("a/self.swf")));
        dialogs().expectMessage(MessageResult::OK, "Error", testsupport::TextMatch::contains("Operation failed"));
        EXPECT_FALSE(copyOrMoveTo(nullptr, {path(QStringLiteral("a/self.swf"))}, how));
        // The contents are compared, not just the file's existence, since a truncated source would
        // still exist.
        EXPECT_EQ(read(QStringLiteral("a/self.swf")), "keep me");
    }
    // Through another name for the same file as well.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a/self.swf")), path(QStringLiteral("b/link.swf"))));
    // QFile::link() makes a symbolic link here, so the two paths differ as text but lead to the
    // same file. Comparing path strings would not catch this.
    QString error;
    EXPECT_FALSE(
        transfer(path(QStringLiteral("a/self.swf")), path(QStringLiteral("b/link.swf")), Transfer::Copy, &error));
    EXPECT_EQ(read(QStringLiteral("a/self.swf")), "keep me");

    // Elsewhere it copies; a second copy asks first.
    dialogs().expectSaveFile(path(QStringLiteral("b/copy.swf")));
    EXPECT_TRUE(copyOrMoveTo(nullptr, {path(QStringLiteral("a/self.swf"))}, Transfer::Copy));
    dialogs().expectSaveFile(path(QStringLiteral("b/copy.swf")));
    // The first copy created b/copy.swf, so the same choice now leads to the question. The No must
    // also keep the move from removing its source.
    dialogs().expectMessage(MessageResult::No, "Question", "File already exists. Overwrite?");
    EXPECT_FALSE(copyOrMoveTo(nullptr, {path(QStringLiteral("a/self.swf"))}, Transfer::Move));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a/self.swf"))));
    // Several items: not offered.
    dialogs().expectMessage(MessageResult::OK, "Sorry", "Moving multiple files not supported yet!");
    // No save dialog is scripted for this call: the message has to come before a target is asked
    // for.
    EXPECT_FALSE(copyOrMoveTo(
        nullptr, {path(QStringLiteral("a/self.swf")), path(QStringLiteral("b/copy.swf"))}, Transfer::Move));
    EXPECT_EQ(dialogs().pending(), 0u);
}

TEST_F(FileOpsTest, RenameBuildsTheNewPathFromTheFolderAndTheName)
{
    // The old name also names the folder: only the last part changes.
    EXPECT_EQ(renamedPath(QStringLiteral("/x/movie/movie.swf"), QStringLiteral("intro.swf")),
        QStringLiteral("/x/movie/intro.swf"));
    // An empty name, the two dot names and a name with a slash would lead to the folder itself,
    // its parent or another folder, so they give an empty path.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_TRUE(renamedPath(QStringLiteral("/x/a.swf"), QLatin1String(bad)).isEmpty()) << bad;

    write(QStringLiteral("a/old.swf"), "1");
    write(QStringLiteral("a/taken.swf"), "2");
    dialogs().expectMessage(MessageResult::OK, "Rename", testsupport::TextMatch::contains("already"));
    // The target is taken, so the rename is refused with a message instead of a question, and the
    // other file keeps its "2".
    EXPECT_FALSE(rename(nullptr, path(QStringLiteral("a/old.swf")), QStringLiteral("taken.swf")));
    EXPECT_EQ(read(QStringLiteral("a/taken.swf")), "2");
    EXPECT_TRUE(rename(nullptr, path(QStringLiteral("a/old.swf")), QStringLiteral("new.swf")));
    EXPECT_EQ(read(QStringLiteral("a/new.swf")), "1");

    EXPECT_EQ(newFolder(path(QStringLiteral("b"))), path(QStringLiteral("b/New Folder")));
    // Numbering starts at 2, the folder without a number being the first.
    EXPECT_EQ(newFolder(path(QStringLiteral("b"))), path(QStringLiteral("b/New Folder (2)")));
}

// A name in Latin-1 bytes: the clipboard, paste, rename and the trash all
// reach the file under its own bytes.
TEST_F(FileOpsTest, ANameInLatin1BytesKeepsItsBytesThroughEveryOperation)
{
    // The root as raw bytes, for the system calls below that go around Qt's file name conversion.
    const QByteArray root = QFile::encodeName(m_dir.path());
    // The byte E9 followed by a dot is not valid UTF-8, so an ordinary decoding would lose it. The
    // hex escape ends at the dot, which is not a hex digit.
    const QString name = platform::decodeFileName("caf\xe9.swf");
    const auto exists = [&](const QByteArray& rel) {
        struct stat st {};
        // Asks the file system for exactly these bytes. Going through QFile would test the name
        // conversion with itself.
        return ::lstat((root + '/' + rel).constData(), &st) == 0;
    };
    {
        QFile f;
        // Created by the system call so that the name on disk holds the single byte E9, whatever
        // Qt would encode.
        const int fd = ::open((root + "/a/caf\xe9.swf").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // With AutoCloseHandle the QFile owns the descriptor and closes it at the end of this
        // block, so the text is written out before the copy reads it.
        ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write("latin");
    }
    putOnClipboard({path(QStringLiteral("a/")) + name}, false);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Had the name been converted to UTF-8 on the way, the same letter would appear as %C3%A9.
    EXPECT_TRUE(data->data(QStringLiteral("text/uri-list")).contains("/a/caf%E9.swf")) << "the byte, percent-encoded";
    EXPECT_EQ(clipboardFiles().paths, QStringList{path(QStringLiteral("a/")) + name});
    EXPECT_EQ(paste(nullptr, path(QStringLiteral("b"))), QStringList{name});
    EXPECT_EQ(read(QLatin1String("b/") + name), "latin");

    ASSERT_TRUE(rename(nullptr, path(QStringLiteral("b/")) + name, QStringLiteral("plain.swf")));
    EXPECT_FALSE(exists("b/caf\xe9.swf"));
    EXPECT_EQ(read(QStringLiteral("b/plain.swf")), "latin");

    // The question has to show the readable letter, U+00E9, although the path carries the byte in
    // its decoded form.
    dialogs().expectMessage(
        MessageResult::Yes, "Confirm Delete", testsupport::TextMatch::contains(QString::fromLatin1("caf\xe9.swf")));
    EXPECT_EQ(moveToTrash(nullptr, {path(QStringLiteral("a/")) + name}).size(), 1);
    EXPECT_FALSE(exists("a/caf\xe9.swf"));
    EXPECT_TRUE(exists(".qttest/share/Trash/files/caf\xe9.swf"));
    // The expected record is put together from bytes: slashes stay as they are, other special
    // characters in the root are percent-encoded, and the odd byte again becomes %E9.
    EXPECT_TRUE(read(QStringLiteral(".qttest/share/Trash/info/") + name + QStringLiteral(".trashinfo"))
                    .contains("Path=" + (root + "/a/caf").toPercentEncoding("/") + "%E9.swf\n"));
}

// A copy a killed run left behind goes with the next copy into its folder;
// one of a running copy stays. A copy that fails says why, never "Success".
TEST_F(FileOpsTest, CopiesLeaveNoPartsBehindAndSayWhyTheyFailed)
{
    // The id of a process that has ended.
    const pid_t gone = ::fork();
    // The child leaves through _exit() so that it does not run the exit handlers it shares with
    // the test program. The waitpid() after it matters too: until it is reaped, an ended child
    // still holds its process id.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The process id is part of the name: for id 1234 this is ".mzr-copy-1234-big.swf.part".
    const QString leftover = QStringLiteral("b/.mzr-copy-%1-big.swf.part").arg(gone);
    // The parent process stands in for another running copy: it is alive and is not the test
    // itself.
    const QString running = QStringLiteral("b/.mzr-copy-%1-other.swf.part").arg(::getppid());
    write(leftover, QByteArray(4096, 'x'));
    write(running, "under way");
    write(QStringLiteral("a/m.swf"), "movie");
    QString error;
    // Copies a file of another name, so the leftover must go because its process has ended and not
    // because the new copy reuses its name.
    ASSERT_TRUE(transfer(path(QStringLiteral("a/m.swf")), path(QStringLiteral("b/m.swf")), Transfer::Copy, &error))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(path(leftover)));
    EXPECT_TRUE(QFile::exists(path(running)));
    EXPECT_EQ(read(QStringLiteral("b/m.swf")), "movie");

    // A source that cannot be copied as a file (a pipe): the copy fails
    // with its own reason, and leaves no part of its own.
    ASSERT_EQ(::mkfifo(platform::fsPath(path(QStringLiteral("a/pipe"))).c_str(), 0600), 0);
    // Cleared so that the text checked below can only come from the failing call.
    error.clear();
    EXPECT_FALSE(transfer(path(QStringLiteral("a/pipe")), path(QStringLiteral("b/pipe")), Transfer::Copy, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, QStringLiteral("Success"));
    // QDir::Hidden is needed because the names begin with a dot; without it the list would be
    // empty.
    const QStringList left =
        QDir(path(QStringLiteral("b"))).entryList({QStringLiteral(".mzr-copy-*")}, QDir::Hidden | QDir::Files);
    // Only the part of the live process remains, so the failed pipe copy has cleaned up after
    // itself.
    EXPECT_EQ(left, QStringList{QFileInfo(running).fileName()});
}
