// The full-screen player on the real player widget and the real file list:
// the playlist walk and the way back to the list, layout, the timer,
// zoom carried over, full-screen state and the stored settings.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Constants.h"
#include "Src/Mantaro/Browser/FileListModel.h"
#include "Tests/Src/Mantaro/FileListTestFixtures.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Vcl/VorlaneTrackBar.h"
#include "Tests/Support/QtChecksInGtest.h"

using namespace mantaro;

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key is built from the constant's data and explicit size, so it needs no terminating NUL. The
// fixture clears this key around each test, and the settings test reads and writes the same one.
QString registryKey()
{
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

// Version 6 and 12 frames per second are fixed here, so the tests vary just the frame count, the
// size and the compression. The "12fps" in the expected info text comes from this rate.
Bytes movieBytes(int frames, int width, int height, bool compressed = false)
{
    return filelisttest::movie(6, frames, 12, width, height, compressed);
}

// The rate is 8.8 fixed point, with the whole frames in the high byte: 0x0080 is 128/256, half a
// frame per second. A rate of 0 can be written too, which the timer test relies on.
Bytes movieAtRate(std::uint16_t rate88)
{
    swf::SwfBuilder builder(6);
    builder.stage(200, 100).frameRate88(rate88);
    for (int i = 0; i < 3; ++i)
        builder.showFrame();
    return builder.bytes();
}

// Each test gets its own temporary tree with an idle movie under Data and an empty Movies folder,
// which tests fill through write() and fillFolder(). The stored settings are the one thing outside
// that tree, so they are deleted before and after each test. Otherwise the bars or the background
// colour saved by one form would show up in the next.
class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Deleted here as well as in TearDown, because a run that was broken off may have left
        // values behind, and a form takes its settings from this key when it is constructed.
        platform::SettingsStore::deleteKey(registryKey());
        QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Movies"));
        // The idle movie is what the form shows when nothing is selected and after closing. It
        // lies outside Movies, so no playlist built from that folder holds it.
        m_idle = write(QStringLiteral("Data/Default.mzr"), movieBytes(2, 100, 100));
    }
    void TearDown() override { platform::SettingsStore::deleteKey(registryKey()); }

    // Writes the bytes under the temporary folder and returns the full path. QFile does not create
    // missing folders, so the folder in `name` has to exist already, as Data and Movies do after
    // SetUp. A failed open is reported, but the path still comes back.
    QString write(const QString& name, const Bytes& bytes)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    QString movie(const QString& name) const { return m_dir.path() + QStringLiteral("/Movies/") + name; }

    // a, b (compressed), c; a projector and a text file that the playlist leaves out.
    void fillFolder()
    {
        // The three movies differ in frame count and size, so an info text or a frame number tells
        // which of them is loaded.
        write(QStringLiteral("Movies/a.swf"), movieBytes(3, 200, 100));
        write(QStringLiteral("Movies/b.swf"), movieBytes(5, 320, 240, true));
        write(QStringLiteral("Movies/c.swf"), movieBytes(7, 550, 400));
        write(QStringLiteral("Movies/p.exe"), filelisttest::projector(movieBytes(2, 200, 100)));
        write(QStringLiteral("Movies/notes.txt"), Bytes{'h', 'i'});
    }

    // Builds what the browser would hand to the form. With an empty `selected`, or a file whose
    // header cannot be read, FlashInfo stays at its default and the form falls back to the idle
    // movie.
    TFullScreenSource sourceFor(const QString& selected, const QStringList& listed)
    {
        TFullScreenSource source;
        if (!selected.isEmpty())
            source.FlashInfo = preview::readFlashInfo(selected).value_or(TFlashInfo{});
        source.DefaultMovie = m_idle;
        source.ListPaths = listed;
        return source;
    }

    // Five paths in name order, as a folder listing gives them. The playlist keeps the first
    // three, which is why the tests expect a count of 3 from this list.
    QStringList listed() const
    {
        return {movie(QStringLiteral("a.swf")), movie(QStringLiteral("b.swf")), movie(QStringLiteral("c.swf")),
            movie(QStringLiteral("notes.txt")), movie(QStringLiteral("p.exe"))};
    }

    QTemporaryDir m_dir;
    QString m_idle;
};

TEST_F(FullScreenTest, WalksThePlaylistBothWaysAndTheListSelectsTheMovieShownLast)
{
    fillFolder();
    FileListWidget list;
    // The spy has to exist before setFolder, since the signal may already come during that call.
    QSignalSpy filled(&list, &FileListWidget::filled);
    ASSERT_TRUE(list.setFolder(m_dir.path() + QStringLiteral("/Movies")));
    // wait() waits for a further signal, so calling it after `filled` has already arrived would
    // run into the 10 second limit.
    if (filled.isEmpty()) {
        ASSERT_TRUE(filled.wait(10000));
    }
    ASSERT_TRUE(list.selectFileByName(QStringLiteral("b.swf")));
    const QStringList before = list.selectedPaths();
    ASSERT_EQ(before, QStringList{movie(QStringLiteral("b.swf"))});

    TFullScreenForm form;
    // One key press and the state expected after it: `place` counts from 1, and `prev` and `next`
    // say whether a move in that direction is still possible.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
        int place;
        bool prev, next;
    };
    // The walk starts on b.swf, place 2 of 3, and each row starts where the row before it ended,
    // so the order of the rows matters. Page keys and Ctrl with the arrow keys take turns in both
    // directions.
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "c.swf", 3, true, false},
        {Qt::Key_PageDown, Qt::NoModifier, "c.swf", 3, true, false}, // the last: nothing happens
        {Qt::Key_PageUp, Qt::NoModifier, "b.swf", 2, true, true},
        {Qt::Key_Up, Qt::ControlModifier, "a.swf", 1, false, true},
        {Qt::Key_PageUp, Qt::NoModifier, "a.swf", 1, false, true}, // the first: nothing happens
        {Qt::Key_Down, Qt::ControlModifier, "b.swf", 2, true, true},
    };
    testsupport::ScriptedDialogs dialogs;
    // The script has to be registered before ShowFor is called, because it is what operates the
    // form while that call is running. The check of pending() afterwards proves that it ran.
    dialogs.expectModal(QDialog::Accepted, [&](QDialog& dialog) {
        auto& f = static_cast<TFullScreenForm&>(dialog);
        f.show();
        EXPECT_EQ(f.nSWFCount(), 3);
        // Places count from 1 and b.swf is the second movie. 0 is kept for a shown file that is
        // not in the list.
        EXPECT_EQ(f.nCurrentFileIdx, 2);
        EXPECT_EQ(f.InfoMemo()->toPlainText(), QStringLiteral("B.SWF (File 2 of 3)\n5 frames - 12fps - 320x240"));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // The key goes to the player widget and not to the form, so this also covers the way a
            // key takes from the player to the form's commands.
            QTest::keyClick(f.FullScreenFlash(), step.key, step.modifiers);
            EXPECT_EQ(f.GetCurrentFile(), QString::fromUtf8(step.name));
            EXPECT_EQ(f.nCurrentFileIdx, step.place);
            EXPECT_EQ(f.FullScreenFlash()->Movie(), movie(QString::fromUtf8(step.name)));
            // The button and the menu item are separate actions, so both have to be switched
            // whenever the place changes.
            EXPECT_EQ(f.action(FullScreenCommand::PrevButton)->isEnabled(), step.prev);
            EXPECT_EQ(f.action(FullScreenCommand::PrevFileItem)->isEnabled(), step.prev);
            EXPECT_EQ(f.action(FullScreenCommand::NextButton)->isEnabled(), step.next);
            EXPECT_EQ(f.action(FullScreenCommand::NextFileItem)->isEnabled(), step.next);
        }
        QTest::keyClick(f.FullScreenFlash(), Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    });
    // ShowFor returns the bare file name of the movie shown last, which is the form
    // selectFileByName takes. The paths come from the list's model, so notes.txt and p.exe are
    // passed in and have to be left out by the form.
    const QString shownLast = form.ShowFor(sourceFor(movie(QStringLiteral("b.swf")), list.model()->filePaths()));
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(shownLast, QStringLiteral("b.swf"));
    // Closing put the idle movie back into the player.
    EXPECT_EQ(form.FullScreenFlash()->Movie(), m_idle);

    // The old selection is cleared first. Without this the comparison below would hold even if
    // selecting by name did nothing.
    list.clearSelection();
    ASSERT_TRUE(list.selectFileByName(shownLast));
    EXPECT_EQ(list.selectedPaths(), before);

    // Walked on to another movie: that one comes back.
    dialogs.expectModal(QDialog::Accepted, [](QDialog& dialog) {
        auto& f = static_cast<TFullScreenForm&>(dialog);
        f.show();
        f.action(FullScreenCommand::NextFileItem)->trigger();
        f.action(FullScreenCommand::BrowseItem)->trigger();
    });
    EXPECT_EQ(
        form.ShowFor(sourceFor(movie(QStringLiteral("b.swf")), list.model()->filePaths())), QStringLiteral("c.swf"));
}

TEST_F(FullScreenTest, AnEmptyPlaylistAndAShownFileOutsideIt)
{
    fillFolder();
    TFullScreenForm form;
    // Nothing selected: the idle movie, which the list does not hold.
    form.setSource(sourceFor({}, listed()));
    form.show();
    EXPECT_EQ(form.FullScreenFlash()->Movie(), m_idle);
    // Place 0 means that the shown file is not in the playlist. Next is then enabled, because 0 is
    // below the count of 3, and leads to place 1, while Previous has nowhere to go.
    EXPECT_EQ(form.nCurrentFileIdx, 0);
    EXPECT_EQ(form.nSWFCount(), 3);
    EXPECT_EQ(form.fileInfoText(), QStringLiteral("DEFAULT.MZR (File 0 of 3)"));
    EXPECT_FALSE(form.action(FullScreenCommand::PrevButton)->isEnabled());
    EXPECT_TRUE(form.action(FullScreenCommand::NextButton)->isEnabled());
    form.NextButtonClick(); // the first movie of the list
    EXPECT_EQ(form.GetCurrentFile(), QStringLiteral("a.swf"));
    EXPECT_EQ(form.nCurrentFileIdx, 1);
    form.Leave();

    // A folder without movies.
    form.setSource(sourceFor({}, {movie(QStringLiteral("notes.txt"))}));
    form.show();
    EXPECT_EQ(form.nSWFCount(), 0);
    EXPECT_FALSE(form.action(FullScreenCommand::NextButton)->isEnabled());
    // Calling the handlers directly goes past the disabled actions, so the handlers themselves
    // must cope with an empty playlist and leave the idle movie in place.
    form.NextButtonClick();
    form.PrevButtonClick();
    EXPECT_EQ(form.FullScreenFlash()->Movie(), m_idle);
    EXPECT_EQ(form.fileInfoText(), QStringLiteral("DEFAULT.MZR (File 0 of 0)"));
    form.Leave();
}

TEST(FullScreenPlaylist, HoldsEveryMovieOfTheFolder)
{
    QTemporaryDir dir;
    const Bytes bytes = movieBytes(1, 10, 10);
    QStringList paths;
    const int count = 4200; // more than a fixed table of 4096 would take
    for (int i = 0; i < count; ++i) {
        // The number is padded to four digits, m0000.swf to m4199.swf, so the order by name is
        // also the order by number.
        const QString path = dir.path() + QStringLiteral("/m%1.swf").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        paths << path;
    }
    // The two results count differently. `current` is a place from 1, so the last of 4200 paths
    // gives 4200, while the entries are indexes from 0 into `paths`, so the last entry is 4199.
    const fullscreen::Playlist list = fullscreen::buildPlaylist(paths, paths.last());
    EXPECT_EQ(int(list.entries.size()), count);
    EXPECT_EQ(list.current, count);
    EXPECT_EQ(list.entries.back(), count - 1);
}

TEST(FullScreenLayout, FitsTheMovieIntoThePanel)
{
    struct Row {
        int panelWidth, panelHeight, movieWidth, movieHeight;
        // No value means that the player keeps the bounds it has.
        std::optional<QRect> expected;
    };
    // The room is 1022x736, the panel less one pixel on each side. 550x400 fits: (1022-550)/2 =
    // 236 and (736-400)/2 = 168. 1600x1200 is limited by its height, 1600*736/1200 = 981 wide.
    // 2000x200 is limited by its width, 200*1022/2000 = 102 high.
    const Row rows[] = {
        {1024, 738, 550, 400, QRect(236, 168, 550, 400)}, // smaller: own size, centred
        {1024, 738, 1600, 1200, QRect(21, 1, 981, 736)},  // larger: scaled, centred across
        {1024, 738, 2000, 200, QRect(1, 317, 1022, 102)}, // wide: centred down
        {1024, 738, 550, 0, std::nullopt},                // no height: bounds kept
    };
    for (const Row& row : rows)
        EXPECT_EQ(fullscreen::fitPlayer(row.panelWidth, row.panelHeight, row.movieWidth, row.movieHeight), row.expected)
            << row.movieWidth << "x" << row.movieHeight;
}

TEST_F(FullScreenTest, TheTimerFollowsTheFrameRateAndEndGoesToTheLastFrame)
{
    const QString twelve = write(QStringLiteral("Movies/twelve.swf"), movieBytes(10, 200, 100));
    const QString zero = write(QStringLiteral("Movies/zero.swf"), movieAtRate(0));
    const QString half = write(QStringLiteral("Movies/half.swf"), movieAtRate(0x0080));
    struct Row {
        QString file;
        int interval;
    };
    // The interval is 1000 ms divided by the rate, cut to whole milliseconds: 1000/12 gives 83 and
    // 1000/0.5 gives 2000. A rate of 0 cannot be divided by and gets the interval of 12 frames per
    // second.
    const Row rows[] = {{twelve, 83}, {zero, 83}, {half, 2000}};
    // One form serves all rows, so the interval has to be set anew at each showing and may not
    // linger from the movie before.
    TFullScreenForm form;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        form.setSource(sourceFor(row.file, {twelve, zero, half}));
        form.show();
        EXPECT_EQ(form.FlashTimer()->interval(), row.interval);
        form.Leave();
    }

    form.setSource(sourceFor(twelve, {twelve}));
    form.show();
    form.EndButtonClick();
    // The player and the track bar count frames from 0, the edit field from 1: the last of ten
    // frames is 9 in the first two and "10" in the field.
    EXPECT_EQ(form.FullScreenFlash()->CurrentFrame(), 9);
    EXPECT_EQ(form.TrackBar()->value(), 9);
    EXPECT_EQ(form.CurrentFrameEdit()->text(), QStringLiteral("10"));
    EXPECT_FALSE(form.action(FullScreenCommand::NextFrameButton)->isEnabled());
    form.PrevFrameButtonClick();
    EXPECT_EQ(form.FullScreenFlash()->CurrentFrame(), 8);
    form.BeginButtonClick();
    EXPECT_EQ(form.FullScreenFlash()->CurrentFrame(), 0);
    EXPECT_EQ(form.CurrentFrameEdit()->text(), QStringLiteral("1"));

    // Playing: the track bar follows the movie.
    form.PlayButtonClick();
    // The check is repeated while events are handled, which the timer needs in order to fire. It
    // asks for at least 2 and not for an exact frame, because the movie runs on between two looks.
    QTRY_VERIFY_WITH_TIMEOUT(form.TrackBar()->value() >= 2, 5000);
    form.Leave();
}

TEST_F(FullScreenTest, ZoomAndQualityAcrossMovies)
{
    fillFolder();
    TFullScreenForm form;
    form.setSource(sourceFor(movie(QStringLiteral("a.swf")), listed()));
    form.show();
    EXPECT_FALSE(form.action(FullScreenCommand::ZoomOutItem)->isEnabled());
    // Nine steps against a highest level of 8: the last trigger must change nothing, as the action
    // is disabled by then.
    for (int i = 0; i < 9; ++i)
        form.action(FullScreenCommand::ZoomInItem)->trigger();
    EXPECT_EQ(form.ZoomLevel, 8);
    EXPECT_FALSE(form.action(FullScreenCommand::ZoomInItem)->isEnabled());
    // Each level multiplies the zoom by 1.25, so level 8 is about 5.96 times the original size.
    // The comparison allows a small tolerance for rounding.
    const double eightSteps = std::pow(1.25, 8);
    EXPECT_NEAR(form.FullScreenFlash()->zoomFactor(), eightSteps, 1e-6);

    QAction* quality = form.action(FullScreenCommand::HighQualityItem);
    quality->trigger();
    EXPECT_FALSE(quality->isChecked());
    EXPECT_EQ(form.FullScreenFlash()->Quality2().toLower(), QStringLiteral("low"));

    form.NextButtonClick();
    // The level carries over and the new movie is shown at it.
    EXPECT_EQ(form.ZoomLevel, 8);
    EXPECT_NEAR(form.FullScreenFlash()->zoomFactor(), eightSteps, 1e-6);
    EXPECT_EQ(form.FullScreenFlash()->Quality2().toLower(), QStringLiteral("high"));
    EXPECT_FALSE(quality->isChecked());

    for (int i = 0; i < 8; ++i)
        form.action(FullScreenCommand::ZoomOutItem)->trigger();
    EXPECT_EQ(form.ZoomLevel, 0);
    EXPECT_FALSE(form.action(FullScreenCommand::ZoomOutItem)->isEnabled());
    // Back at level 0 the factor has to be 1 again, with no remainder left from the eight steps up
    // and down.
    EXPECT_DOUBLE_EQ(form.FullScreenFlash()->zoomFactor(), 1.0);
    form.Leave();
}

TEST_F(FullScreenTest, LeavingFromFullScreenReturnsToItAndTheBarsAreStored)
{
    fillFolder();
    {
        // The values are stored before the form exists, because its constructor reads them. The
        // colour has red in its lowest byte: 0x00336699 is red 0x99, green 0x66, blue 0x33, as the
        // palette check below expects.
        platform::SettingsStore store(registryKey());
        store.writeInteger(QStringLiteral("HideBars"), 0);
        store.writeInteger(QStringLiteral("FullScreenBkg"), 0x00336699);
    }
    {
        TFullScreenForm form;
        // The stored value works the other way round from its name: 0 means that the bars are
        // hidden, and 1 is what the last check finds after Ctrl+H has brought them back.
        EXPECT_FALSE(form.ShowBars);
        EXPECT_EQ(form.FullScreenBkg, 0x00336699);
        form.setSource(sourceFor(movie(QStringLiteral("a.swf")), listed()));
        form.show();
        EXPECT_FALSE(form.FullScreenMenu()->isVisible());
        EXPECT_FALSE(form.FlashControlPanel()->isVisible());
        EXPECT_EQ(form.FlashPanel()->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));

        QTest::keyClick(form.FullScreenFlash(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(form.ShowBars);
        EXPECT_TRUE(form.FlashControlPanel()->isVisible());

        QTest::keyClick(form.FullScreenFlash(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(form.InFullScreen);
        // Full screen hides the control panel although ShowBars stays true. That is why leaving
        // full screen further down brings the panel back without another Ctrl+H.
        EXPECT_FALSE(form.FlashControlPanel()->isVisible());
        QTest::keyClick(form.FullScreenFlash(), Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        // Escape in full screen closes the form as well and leaves this flag behind. The next
        // showing uses it up, so it applies once.
        EXPECT_TRUE(form.RestoreFullScreen);

        form.show(); // the next showing starts in full screen
        EXPECT_TRUE(form.InFullScreen);
        EXPECT_FALSE(form.RestoreFullScreen);
        form.ToggleFullScreen();
        EXPECT_FALSE(form.InFullScreen);
        EXPECT_TRUE(form.FlashControlPanel()->isVisible());

        testsupport::ScriptedDialogs dialogs;
        // The answers are used in the order they are queued: first no colour, which is a cancelled
        // dialog, then a real one. QColor(0x10, 0x20, 0x30) is stored as 0x00302010, red lowest.
        dialogs.expectColour(std::nullopt).expectColour(QColor(0x10, 0x20, 0x30));
        form.BackgroundItemClick(); // cancelled: the window stays
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.FullScreenBkg, 0x00336699);
        form.BackgroundItemClick();
        EXPECT_EQ(form.FullScreenBkg, 0x00302010);
        form.Leave();
    }
    // Read after the form's scope has ended, so that whatever it stores up to its destruction is
    // included.
    const platform::SettingsStore store(registryKey());
    EXPECT_EQ(store.readInteger(QStringLiteral("HideBars")), 1);
    EXPECT_EQ(store.readInteger(QStringLiteral("FullScreenBkg")), 0x00302010);
}

} // namespace
