// The command as the program runs it: a page saved "complete" by a browser
// is scanned, its saved movies listed and saved; and the desktop entry that
// offers the program for web pages.
#include "Tests/Src/Pellum/PellumFixtures.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QStandardPaths>
#include <QTreeWidget>

#include "Src/Pellum/MZRExtensionImpl.h"
#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/Registration.h"
#include "Src/Pellum/SaveDlg.h"
#include "Tests/Support/Programs.h"
#include "Tests/Support/ScriptedDialogs.h"

using namespace pellum;
using platform::MessageResult;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

using PellumCommand = pellumtest::Folder;

// Runs the Pellum command on pages written to a scratch folder and checks what it shows, saves and
// returns. In the tests that call Exec or AskForPage, the expected dialogs are queued on
// ScriptedDialogs first and answered from there while the call runs, so an expectation must stand
// before the call that triggers it. Exec gives true for a page it could read, even one without
// movies, and false for an argument it refuses. Two further tests cover the desktop entry, with
// the environment pointed at scratch folders, and the real executable's close-down on signals.
TEST_F(PellumCommand, SavedPageListsItsSavedMoviesAndSavesThemByteForByte)
{
    // What a browser leaves: saved parts referenced relatively, the part it
    // did not save by its full address.
    // Real movies where the reference movies are beside the checkout.
    QByteArray intro = pellumtest::movie(0xCC0000, 4), banner = pellumtest::movie(0x0000CC, 6);
    const QString corpus = qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/../shared/corpus/formats/");
    QFile realIntro(corpus + QStringLiteral("DefineSprite.swf")),
        realBanner(corpus + QStringLiteral("DefineShape3.swf"));
    // Both files must open before either is used, so the test runs on two real movies or on the
    // two generated ones, not on a mix.
    if (realIntro.open(QIODevice::ReadOnly) && realBanner.open(QIODevice::ReadOnly)) {
        intro = realIntro.readAll();
        banner = realBanner.readAll();
    }
    write(QStringLiteral("site/page_files/intro.swf"), intro);
    write(QStringLiteral("site/page_files/banner.swf"), banner);
    // The page names three movies: one in an object's param with a leading "./", one in an embed,
    // and one by its full web address. That last one has no saved copy, so two files are expected
    // in the list and in the closing message.
    const QString page = write(QStringLiteral("site/page.html"), R"(<!DOCTYPE html>
<!-- saved from url=(0030)http://www.example.com/movies/ -->
<html><head><meta charset="utf-8"><title>Movies</title></head><body>
<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" width="120" height="80">
  <param name="movie" value="./page_files/intro.swf"><param name="quality" value="high">
</object>
<p><embed src="page_files/banner.swf" type="application/x-shockwave-flash" width="120" height="80"></p>
<embed src="http://www.example.com/movies/third.swf" width="120" height="80">
</body></html>)");
    const QString dest = mkdir(QStringLiteral("chosen"));

    ScriptedDialogs dialogs;
    TMZRExtensionImpl command;
    QStringList listed;
    // The lambda plays the user: it runs while Exec is showing the form, reads the rows, picks the
    // folder and presses Save. It is queued ahead of the success message because the form comes up
    // first.
    dialogs.expectModal(
        QDialog::Accepted,
        [&](QDialog& dialog) {
            // Casting to a reference throws if some other dialog comes up, so the steps below
            // cannot run on the wrong form.
            auto& form = dynamic_cast<TSaveForm&>(dialog);
            EXPECT_EQ(SaveForm, &form);
            // A failed ASSERT returns from the lambda only; the checks after Exec still run.
            ASSERT_NE(command.UrlList(), nullptr);
            form.FormActivate();
            for (int i = 0; i < form.FilesListView->topLevelItemCount(); ++i)
                listed << form.FilesListView->topLevelItem(i)->text(0);
            form.LocationComboBox->setEditText(dest);
            form.SaveClick();
        },
        "SaveForm");
    dialogs.expectMessage(MessageResult::OK, "Mantaro", "2 file(s) successfully saved!");
    EXPECT_TRUE(command.Exec(page));

    // The rows follow the order of the movies in the page.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("intro.swf"), QStringLiteral("banner.swf")}));
    EXPECT_EQ(read(dest + QStringLiteral("/intro.swf")), intro);
    EXPECT_EQ(read(dest + QStringLiteral("/banner.swf")), banner);
    EXPECT_EQ(dialogs.callsOf(DialogKind::RunModal).size(), 1u);
    EXPECT_EQ(dialogs.callsOf(DialogKind::RunModal).at(0).caption, QStringLiteral("Save SWF"));
    EXPECT_EQ(command.UrlList(), nullptr); // the list lives only while the command runs
    EXPECT_EQ(SaveForm, nullptr);
    platform::SettingsStore store(PELLUM_KEY);
    // The chosen folder is remembered in the settings. A setting that was not written reads as an
    // empty string here and fails the comparison.
    EXPECT_EQ(store.read(settings::LastPath).value_or(QString()), dest);
}

TEST_F(PellumCommand, PagesWithoutMoviesAreReported)
{
    ScriptedDialogs dialogs;
    TMZRExtensionImpl command(path(QStringLiteral("cache")));
    const QString page = write(QStringLiteral("plain.html"), "<p><embed src=\"clip.mov\"></p>");
    for (const QString& found : {QUrl::fromLocalFile(page).toString(), QStringLiteral("file://localhost") + page}) {
        dialogs.expectMessage(MessageResult::OK, "Information", "No flash files detected on current page!");
        // The page was read, so the result is true although there is nothing to save.
        EXPECT_TRUE(command.Exec(found)) << found.toStdString();
    }

    EXPECT_TRUE(dialogs.callsOf(DialogKind::RunModal).empty());
}

// A page argument that gives no page is refused with what it is: missing, a
// folder, a fifo (never opened: that would wait for a writer for good), a
// socket, a device, or an address of another computer.
TEST_F(PellumCommand, WhatIsNoPageIsRefusedWithWhatItIs)
{
    const QString page = write(QStringLiteral("plain.html"), "<embed src=\"a.swf\">");
    const QString folder = mkdir(QStringLiteral("saved.html"));
    const QString fifo = path(QStringLiteral("fifo.html"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = path(QStringLiteral("socket.html"));
    // Binding a Unix socket to a path creates the socket file that one of the cases needs; nothing
    // connects to it.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socket);
    // sun_path is a fixed array, 108 bytes on Linux. Asking for strictly less keeps room for the
    // closing zero, which is already there because the address starts zeroed: a name of 107 bytes
    // still fits, one of 108 does not.
    ASSERT_LT(std::size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), std::size_t(socketName.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QString dangling = path(QStringLiteral("gone.html"));
    // The link itself exists but its target does not, so the case tells apart looking at the link
    // and following it. It must be reported as missing.
    ASSERT_EQ(::symlink("nowhere.html", QFile::encodeName(dangling).constData()), 0);
    const QString notPage = QStringLiteral(", not a web page: it is not read.");
    const QString remote = QStringLiteral(
        "\nis not on this computer. Pellum reads web pages saved on disk and fetches nothing from the network.");
    // The text begins with the argument as it was given, so the folder passed as a URL is reported
    // as that URL and not as its path. A path that goes on below a regular file counts as missing.
    // The last row names a page that does exist here, yet its host is another computer, and that
    // alone gets it refused.
    const struct {
        QString argument;
        const char* caption;
        QString text;
    } cases[] = {
        {path(QStringLiteral("none.html")), "File not found!", path(QStringLiteral("none.html"))},
        {dangling, "File not found!", dangling},
        {page + QStringLiteral("/inside.html"), "File not found!", page + QStringLiteral("/inside.html")},
        {folder, "Not a web page!", folder + QStringLiteral("\nis a folder") + notPage},
        {QUrl::fromLocalFile(folder).toString(), "Not a web page!",
            QUrl::fromLocalFile(folder).toString() + QStringLiteral("\nis a folder") + notPage},
        {fifo, "Not a web page!", fifo + QStringLiteral("\nis a named pipe (FIFO)") + notPage},
        {socket, "Not a web page!", socket + QStringLiteral("\nis a socket") + notPage},
        {QStringLiteral("/dev/null"), "Not a web page!", QStringLiteral("/dev/null\nis a device") + notPage},
        {QStringLiteral("http://example.com/page.html"), "Not a saved page!",
            QStringLiteral("http://example.com/page.html") + remote},
        {QStringLiteral("file://elsewhere") + page, "Not a saved page!",
            QStringLiteral("file://elsewhere") + page + remote},
    };
    ScriptedDialogs dialogs;
    TMZRExtensionImpl command(path(QStringLiteral("cache")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        dialogs.expectMessage(MessageResult::OK, c.caption, c.text);
        EXPECT_FALSE(command.Exec(c.argument));
        // Checked in every round, so a message that did not appear is blamed on its own row and
        // cannot be used up by the next one.
        EXPECT_EQ(dialogs.pending(), 0u);
        // Calling back() on an empty list is undefined, so this check has to stop the test.
        ASSERT_FALSE(dialogs.calls().empty());
        EXPECT_EQ(dialogs.calls().back().icon, platform::MessageIcon::Error);
    }
    EXPECT_TRUE(dialogs.callsOf(DialogKind::RunModal).empty());
    ::close(listener);
}

// Started from the desktop's menu with no page: a window asks for one, in
// the Downloads folder, and the page chosen is what the command opens.
TEST_F(PellumCommand, WithoutAPageAWindowAsksForOne)
{
    ScriptedDialogs dialogs;
    const QString page = write(QStringLiteral("chosen.html"), "<embed src=\"a.swf\">");
    dialogs.expectOpenFile({page}, "Choose a saved web page");
    EXPECT_EQ(TMZRExtensionImpl::AskForPage(), page);
    const auto calls = dialogs.callsOf(DialogKind::OpenFile);
    // Counted before the second question below, so one call is right; the indexing that follows
    // relies on it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file.initialDir, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_TRUE(calls[0].file.filter.contains(QStringLiteral("*.html")));
    // Cancelled: nothing to open.
    dialogs.expectOpenFile({}, "Choose a saved web page");
    EXPECT_TRUE(TMZRExtensionImpl::AskForPage().isEmpty());
}

TEST_F(PellumCommand, DesktopEntryOffersTheProgramForWebPagesOnce)
{
    // Kept for the restore at the end, since the variables belong to the whole test process and
    // later tests would see the changes.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldPath = qgetenv("PATH");
    // A data folder whose name a shell would read otherwise.
    const QString data = path(QStringLiteral("da ta $HOME `x`"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // The desktop's cache tool, standing in: it writes down its arguments.
    const QString tools = mkdir(QStringLiteral("tools")), calls = path(QStringLiteral("calls.txt"));
    // The script writes one line per argument. A folder name that was split at its space or
    // expanded by a shell on the way would therefore give other lines than the ones expected
    // below.
    const QString tool = write(QStringLiteral("tools/update-desktop-database"),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$PELLUM_TEST_CALLS\"; done\n");
    // Without the execute bit the script would not be found as a program on PATH.
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PELLUM_TEST_CALLS", QFile::encodeName(calls));
    // Put in front, so the script is found before a real tool of the same name.
    qputenv("PATH", QFile::encodeName(tools) + ':' + oldPath);
    const QString entry = data + QStringLiteral("/applications/pellum.desktop");
    EXPECT_EQ(DesktopEntryPath(), entry);

    const QString program = QStringLiteral("/opt/my \"programs\"/$HOME/100%/pellum");
    EXPECT_TRUE(RegisterDesktopEntry(program));
    // Registering again must succeed and replace the entry, not add another. The listing below
    // includes hidden files, so a leftover dot file in the folder would show as well.
    EXPECT_TRUE(RegisterDesktopEntry(program));
    EXPECT_EQ(QDir(data + QStringLiteral("/applications")).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("pellum.desktop")});
    const QString text = QString::fromUtf8(read(entry));
    // Two layers of escaping meet here. Inside the quoted program path a quote or dollar takes a
    // backslash, and the entry's string format doubles that backslash, so the file holds two
    // before each; the C++ literal spells them as four. A percent sign is doubled, 100% to 100%%,
    // because a single one starts a field code such as the %f at the end, which stands for the
    // file to open.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my \\\\\"programs\\\\\"/\\\\$HOME/100%%/pellum\" %f\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=text/html;application/xhtml+xml;\n")));
    // Named and drawn as the installed entry.
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Pellum\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=pellum\n")));
    const QByteArray icon = read(data + QStringLiteral("/icons/hicolor/scalable/apps/pellum.svg"));
    EXPECT_EQ(icon, read(qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Packaging/icons/pellum.svg")));
    // Two files that both read as empty would also compare equal, so the content is checked too.
    EXPECT_TRUE(icon.contains("<svg"));
    const QString folderLine = data + QStringLiteral("/applications\n");
    EXPECT_EQ(QString::fromUtf8(read(calls)), folderLine + folderLine);

    // The validator is optional; on a machine without it the text checks above have to do.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {entry});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    EXPECT_TRUE(UnregisterDesktopEntry());
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(DesktopIconPath()));
    // Removing an entry that is already gone also counts as success. The tool is still run, so two
    // registrations and two removals make four lines in all.
    EXPECT_TRUE(UnregisterDesktopEntry());
    EXPECT_EQ(QString::fromUtf8(read(calls)), folderLine.repeated(4));
    // qgetenv gives a null array for a variable that was not set and an empty one for a variable
    // set to nothing. Testing isNull keeps the two apart, so an unset variable is removed again
    // and not left behind empty.
    const auto restore = [](const char* name, const QByteArray& old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    };
    restore("XDG_DATA_HOME", oldData);
    restore("PATH", oldPath);
    qunsetenv("PELLUM_TEST_CALLS");
}

TEST_F(PellumCommand, TerminationSignalsCloseTheProgramNormallyAndKeepItsSettings)
{
    const QString pellumPath = testsupport::programPath(QStringLiteral("pellum"));
    if (!QFileInfo(pellumPath).isExecutable())
        GTEST_SKIP() << "no pellum executable at " << pellumPath.toStdString() << " (MANTARO_BIN_DIR)";
    // A page with a saved movie brings up the save window, as in the first test. Nobody answers it
    // here, so the program is still running when the signal arrives.
    write(QStringLiteral("site/page_files/intro.swf"), pellumtest::movie(0x00CC00));
    const QString page = write(QStringLiteral("site/page.html"), "<embed src=\"page_files/intro.swf\">");
    const QString tmp = mkdir(QStringLiteral("tmp")), config = mkdir(QStringLiteral("config"));
    const QString settings = config + QStringLiteral("/Vorlane/Pellum.conf");

    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Removed before each run, so the settings found afterwards were written under this signal
        // and not under the one before.
        QFile::remove(settings);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A temporary folder of its own lets the test recognise the program's area by name,
        // without meeting those of other running copies.
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(pellumPath, {page});
        ASSERT_TRUE(program.waitForStarted(10000));
        // The private temporary folder is made once the signals are handled.
        const auto areas = [&] {
            return QDir(tmp).entryList({QStringLiteral("mantaro-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        // The wait matters: a signal sent before the handlers are in place would end the process
        // by its default action, and the test would fail for the wrong reason.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !areas().isEmpty(); })) << "never started";
        ::kill(static_cast<pid_t>(program.processId()), sig);
        if (!program.waitForFinished(testsupport::scaledMs(20000))) {
            // The process is ended before the test gives up, so it does not outlive the failure.
            program.kill();
            program.waitForFinished(5000);
            FAIL() << "still running after signal " << sig;
        }
        // QProcess reports CrashExit when a signal kills the process, so a normal exit shows that
        // the program handled the signal and left by itself.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(program.exitCode(), 0) << sig;
        EXPECT_TRUE(areas().isEmpty()) << "the temporary folder is removed at close-down";
        const QSettings written(settings, QSettings::IniFormat);
        // Only the presence of the two keys is checked, not their values.
        EXPECT_TRUE(written.contains(QLatin1String(settings::CloseAfterSave.name))
                    && written.contains(QLatin1String(settings::LastPath.name)))
            << "settings written at close-down, signal " << sig;
    }
}

TEST_F(PellumCommand, NamesThatAreNoUtf8AreOpenedShownAndSavedAsTheyAre)
{
    // A page, its saved-files folder and its movies named in Latin-1 bytes;
    // the page names one movie by its letters, the other by escapes.
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // Writes a file under a raw byte name and returns the name in the decoded form that the
    // program works with. The file is opened by descriptor because the byte E9 alone is not valid
    // UTF-8, and QFile takes its names as QString. The folder is created again on each call; after
    // the first that fails harmlessly, as it already exists.
    const auto make = [&](const QByteArray& relative, const QByteArray& bytes) {
        const QByteArray file = folder + '/' + relative;
        ::mkdir((folder + "/caf\xE9_files").constData(), 0700);
        QFile f;
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_TRUE(fd >= 0 && f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) << relative.constData();
        f.write(bytes);
        return platform::decodeFileName(file);
    };
    const QByteArray clip = pellumtest::movie(0xE90000), other = pellumtest::movie(0x00E900, 5);
    // A hex escape in a C++ literal runs on through all hex digits that follow. It ends properly
    // here because a dot or an underscore comes next; a letter from a to f in that place would be
    // taken into the number.
    make("caf\xE9_files/clip\xE9.swf", clip);
    make("caf\xE9_files/b\xE9.swf", other);
    const QString page = make("caf\xE9.html", "<embed src=\"caf\xE9_files/clip\xE9.swf\">"
                                              "<embed src=\"caf%E9_files/b%E9.swf\">");
    const QString dest = mkdir(QStringLiteral("dest"));

    ScriptedDialogs dialogs;
    TMZRExtensionImpl command;
    // By its path, then by its address; the first run saves.
    for (const QString& argument : {page, FileUrlOf(page)}) {
        // The second run, by address, only has to list the same movies: its form is rejected, Save
        // is not pressed and no success message is queued.
        const bool save = argument == page;
        QStringList listed;
        dialogs.expectModal(
            save ? QDialog::Accepted : QDialog::Rejected,
            [&](QDialog& dialog) {
                auto& form = dynamic_cast<TSaveForm&>(dialog);
                form.FormActivate();
                for (int i = 0; i < form.FilesListView->topLevelItemCount(); ++i)
                    listed << form.FilesListView->topLevelItem(i)->text(0);
                form.LocationComboBox->setEditText(dest);
                if (save)
                    form.SaveClick();
            },
            "SaveForm");
        if (save)
            dialogs.expectMessage(MessageResult::OK, "Mantaro", "2 file(s) successfully saved!");
        EXPECT_TRUE(command.Exec(argument)) << argument.toStdString();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("clip\u00e9.swf"), QStringLiteral("b\u00e9.swf")}));
    }

    // A file that cannot be opened gives an empty array, which then fails against the movie's
    // bytes.
    const auto savedBytes = [&](const QByteArray& name) {
        QFile f;
        return MovieCache::openRegularFile(f, platform::decodeFileName(QFile::encodeName(dest) + '/' + name))
                   ? f.readAll()
                   : QByteArray();
    };
    // The saved name must keep the single byte E9. Had it been recoded as UTF-8, the file would be
    // called by the bytes C3 A9 and would not be found here.
    EXPECT_EQ(savedBytes("clip\xE9.swf"), clip);
    EXPECT_EQ(savedBytes("b\xE9.swf"), other);

    // A name that is not there is shown as a person reads it.
    dialogs.expectMessage(MessageResult::OK, "File not found!", platform::displayFileName(page) + QStringLiteral("x"));
    // The added letter turns the page's name into one that does not exist, with the E9 byte still
    // in it. Exec must then give false and show the name in its display form.
    EXPECT_FALSE(command.Exec(page + QStringLiteral("x")));
}
