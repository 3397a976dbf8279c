// The main window's stored values and its start folder and file: read at the
// first activation (each only when present, the first unreadable one ending
// the reading), written at close, and the command line or the history
// choosing where to start.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/App/RegInfo.h"
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using frametest::MainFrameTest;
using platform::MessageResult;
using testsupport::DialogKind;

namespace {

// Opens the store on the fixture's key. Tests use it to plant values before a window's first
// activation, or to look at what closing a window left behind.
platform::SettingsStore openStore()
{
    return platform::SettingsStore(frametest::registryKey());
}

} // namespace

// Every switch is moved away from what a first run gives: details view, tray and cache on, aspect
// off. A value that was not stored, or not read back, would therefore show up in the second window
// as the default.
TEST_F(MainFrameTest, SettingsSurviveACloseAndANewWindow)
{
    const QString sub = moviesFolder() + QStringLiteral("/Sub");
    {
        // The inner block ends the first window before the second is built, so the second can get
        // its state only from what was stored.
        TMainForm form;
        form.FormActivate();
        // Going to the folder, then to Sub, then back keeps two things apart: the last folder must
        // be the movies folder, while Sub can return only through the history.
        ASSERT_TRUE(form.ShowFolder(moviesFolder()));
        ASSERT_TRUE(form.ShowFolder(sub));
        ASSERT_TRUE(form.ShowFolder(moviesFolder()));
        form.action(MainCommand::AspectButton)->trigger();
        form.action(MainCommand::AutoplayItem)->trigger();
        form.action(MainCommand::ViewOnlySWFFiles)->trigger();
        // Cache and tray start switched on, so one trigger turns each off; the second window is
        // expected to report false for both.
        form.action(MainCommand::EnableCacheItem)->trigger();
        form.action(MainCommand::MinToTrayMenuItem)->trigger();
        form.action(MainCommand::ListItem)->trigger();
        form.setPreviewOnExtract(1);
        form.setAlbumLocation(QStringLiteral("/albums/summer"));
        form.close();
    }
    TMainForm again;
    again.FormActivate();
    EXPECT_EQ(again.currentFolder(), moviesFolder());
    EXPECT_TRUE(again.keepAspect());
    EXPECT_TRUE(again.action(MainCommand::AspectButton)->isChecked());
    EXPECT_TRUE(again.autoplay());
    EXPECT_TRUE(again.action(MainCommand::AutoplayItem)->isChecked());
    EXPECT_TRUE(again.showSWFOnly());
    // The toolbar button and the menu item show the same filter, so both must be checked although
    // only the menu item was triggered.
    EXPECT_TRUE(again.action(MainCommand::SWFOnlyButton)->isChecked());
    EXPECT_TRUE(again.action(MainCommand::ViewOnlySWFFiles)->isChecked());
    EXPECT_TRUE(again.FileListView()->moviesOnly());
    EXPECT_FALSE(again.cacheEnabled());
    EXPECT_FALSE(again.action(MainCommand::EnableCacheItem)->isChecked());
    EXPECT_FALSE(again.minimizeToTray());
    EXPECT_FALSE(again.action(MainCommand::MinToTrayMenuItem)->isChecked());
    EXPECT_EQ(again.viewStyle(), int(shelllist::vsList));
    EXPECT_EQ(again.FileListView()->viewStyle(), int(shelllist::vsList));
    EXPECT_TRUE(again.action(MainCommand::ListItem)->isChecked());
    EXPECT_EQ(again.previewOnExtract(), 1);
    EXPECT_EQ(again.albumLocation(), QStringLiteral("/albums/summer"));
    EXPECT_TRUE(again.locationHistory().contains(sub));
    EXPECT_EQ(again.LocationCombo()->count(), again.locationHistory().size());
}

TEST_F(MainFrameTest, AFirstRunUsesTheDefaultsAndWritesEveryValue)
{
    // The defaults show only when nothing is stored, so a key left over from elsewhere stops the
    // test here.
    ASSERT_FALSE(platform::SettingsStore::keyExists(frametest::registryKey()));
    {
        TMainForm form;
        form.FormActivate();
        EXPECT_EQ(form.viewStyle(), int(shelllist::vsDetails));
        EXPECT_TRUE(form.minimizeToTray());
        EXPECT_TRUE(form.cacheEnabled());
        EXPECT_FALSE(form.keepAspect());
        form.close();
    }
    const auto store = openStore();
    EXPECT_EQ(store.readInteger(QStringLiteral("PreviewWindowWidth")), 304);
    EXPECT_EQ(store.readInteger(QStringLiteral("PreviewWindowHeight")), 240);
    // The details view, never changed in this test, is stored as the number 3.
    EXPECT_EQ(store.readInteger(QStringLiteral("ViewStyle")), 3);
    EXPECT_EQ(store.readInteger(QStringLiteral("MinimizeToTray")), 1);
    EXPECT_EQ(store.readInteger(QStringLiteral("KeepAspect")), 0);
    EXPECT_EQ(store.readBool(QStringLiteral("CacheEnabled")), true);
    EXPECT_EQ(store.readString(QStringLiteral("AlbumLocation")), QString());
}

// The slots are numbered Location0, Location1 and so on. Here 0 and 2 are absent, 1 is empty and 3
// holds a folder, so reading must go on past both kinds of gap. Writing then packs the list: the
// folder moves to Location0 and its old slot has to go.
TEST_F(MainFrameTest, AHistoryEntryAfterAGapIsReadAndWrittenBackFirst)
{
    {
        auto store = openStore();
        store.writeString(QStringLiteral("Location1"), QString());
        store.writeString(QStringLiteral("Location3"), moviesFolder());
    }
    {
        TMainForm form;
        form.FormActivate();
        EXPECT_EQ(form.locationHistory(), QStringList{moviesFolder()});
        form.close();
    }
    const auto store = openStore();
    EXPECT_EQ(store.readString(QStringLiteral("Location0")), moviesFolder());
    EXPECT_FALSE(store.valueExists(QStringLiteral("Location3"))) << "it would come back twice";
}

// The three rows together pin the reading order: LastLocation, PreviewWindowWidth,
// PreviewWindowHeight, KeepAspect, ViewStyle, then CacheEnabled. With a bad height, for example,
// the width 350 is read but KeepAspect is not. Moving a value in the reader changes which settings
// survive a bad one.
TEST_F(MainFrameTest, AnUnreadableValueEndsTheReadingThere)
{
    struct Row {
        const char* bad;            // the value stored as a text that is no number
        bool widthRead, aspectRead; // PreviewWindowWidth comes before, KeepAspect after "bad"
    };
    const Row rows[] = {
        {"PreviewWindowHeight", true, false},
        {"ViewStyle", true, true},
        {"PreviewWindowWidth", false, false},
    };
    for (const Row& row : rows) {
        platform::SettingsStore::deleteKey(frametest::registryKey());
        auto store = openStore();
        store.writeString(QStringLiteral("LastLocation"), moviesFolder());
        store.writeInteger(QStringLiteral("PreviewWindowWidth"), 350);
        store.writeInteger(QStringLiteral("PreviewWindowHeight"), 260);
        store.writeInteger(QStringLiteral("KeepAspect"), 1);
        store.writeInteger(QStringLiteral("ViewStyle"), 1);
        store.writeBool(QStringLiteral("CacheEnabled"), false);
        // Must come after the good values, because it replaces one of them under the same name;
        // written earlier, it would be overwritten by the number.
        store.writeString(QLatin1String(row.bad), QStringLiteral("wide"));

        const TMainWindowSettings s = ReadMainWindowSettings(store);
        SCOPED_TRACE(row.bad);
        EXPECT_FALSE(s.Complete);
        EXPECT_EQ(s.LastLocation, moviesFolder());
        // An empty optional means the value was not read, which keeps it distinct from a stored 0
        // or false.
        EXPECT_EQ(s.PreviewWindowWidth.has_value(), row.widthRead);
        EXPECT_EQ(s.KeepAspect.has_value(), row.aspectRead);
        EXPECT_FALSE(s.CacheEnabled.has_value()) << "nothing after the failure is applied";
    }
}

TEST_F(MainFrameTest, AnUnknownViewStyleChangesNothing)
{
    // 7 is a readable number, so this is not the unreadable case above: it simply matches no view
    // style, and both the style and its checked menu item must stay at details.
    openStore().writeInteger(QStringLiteral("ViewStyle"), 7);
    TMainForm form;
    form.FormActivate();
    EXPECT_EQ(form.viewStyle(), int(shelllist::vsDetails));
    EXPECT_TRUE(form.action(MainCommand::DetailsItem)->isChecked());
}

// Exactly one argument decides alone: if its folder is missing, the result is the home folder,
// even when the stored folder exists. With no argument or with two, the stored folder is tried,
// then the history in order, then the program folder.
TEST_F(MainFrameTest, TheStartLocationComesFromTheCommandLineTheLastFolderOrTheHistory)
{
    const QString movies = moviesFolder();
    const QString sub = movies + QStringLiteral("/Sub");
    const QString gone = movies + QStringLiteral("/Gone");
    const QString program = programFolder();
    const QString home = QStringLiteral("/home-default");
    // QDir::exists is false for a plain file, which lets a folder argument be told from a file in
    // a folder.
    const auto existing = [](const QString& folder) { return QDir(folder).exists(); };
    struct Row {
        const char* what;
        QString stored;
        QStringList arguments;
        QStringList history;
        QString folder, file;
    };
    // Sub as an argument exists as a folder, so it is opened with no file; movie.swf does not, so
    // it splits into its parent folder and the file name. In the history row, Gone is skipped and
    // the movies folder wins over Sub because it comes earlier.
    const Row rows[] = {
        {"one argument", sub, {movies + QStringLiteral("/movie.swf")}, {}, movies, QStringLiteral("movie.swf")},
        {"argument in a missing folder", sub, {gone + QStringLiteral("/a.swf")}, {}, home, QString()},
        {"a folder opens itself", movies, {sub}, {}, sub, QString()},
        {"a folder with its trailing slash", movies, {sub + QStringLiteral("/")}, {}, sub, QString()},
        {"a missing folder with its trailing slash", sub, {gone + QStringLiteral("/")}, {}, home, QString()},
        {"two arguments are ignored", sub, {movies + QStringLiteral("/my"), QStringLiteral("movie.swf")}, {}, sub,
            QString()},
        {"last folder", sub, {}, {movies}, sub, QString()},
        {"last folder gone: first existing history entry", gone, {}, {gone, movies, sub}, movies, QString()},
        {"nothing usable: the program folder", gone, {}, {gone}, program, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TStartLocation start =
            ResolveStartLocation(row.stored, row.arguments, row.history, program, home, existing);
        EXPECT_EQ(start.Folder, row.folder);
        EXPECT_EQ(start.File, row.file);
    }
}

TEST_F(MainFrameTest, TheCommandLineSelectsItsFile)
{
    const QString path = moviesFolder() + QStringLiteral("/other.swf");
    TMainForm form;
    // Has to be set before FormActivate, since the first activation picks the start location.
    form.setCommandLine({path});
    form.FormActivate();

    EXPECT_EQ(form.currentFolder(), moviesFolder());
    EXPECT_EQ(form.LocationCombo()->currentText(), moviesFolder());
    // The selection may arrive only after further events, so the check is retried; the movie
    // details below are read once it holds.
    QTRY_COMPARE(form.FileListView()->selectedPaths(), QStringList{path});
    EXPECT_EQ(form.flashInfo().FileName, path);
    EXPECT_EQ(form.flashInfo().Version, 5);
}

TEST_F(MainFrameTest, ANetworkPathOnTheCommandLineIsRefusedWithItsMessage)
{
    // The expected message is registered before activation, which is when it appears; the pending
    // count of 0 further down shows that it was really used up.
    dialogs().expectMessage(MessageResult::OK, "Mantaro 2.0", "Please map the network resource to a drive first!");
    TMainForm form;
    form.setCommandLine({QStringLiteral("//server/share/movie.swf")});
    form.FormActivate();
    EXPECT_EQ(dialogs().pending(), 0u);
    // The refused path leaves no trace: the start folder is the default one, here with a trailing
    // slash, and movie.swf is not kept as the start file.
    EXPECT_EQ(form.startFolder(),
        QString::fromStdString(platform::AppPaths::defaultStartFolder().string()) + QLatin1Char('/'));
    EXPECT_TRUE(form.startFile().isEmpty());
}
