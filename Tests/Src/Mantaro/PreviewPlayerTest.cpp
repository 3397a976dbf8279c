// The preview panel on the real player widget: the delayed load, projectors
// through the temporary area, the working copy, the frame controls, zoom
// steps, keep-aspect layout and the corrupted-header notice.
#include "Platform/FileNames.h"
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "Engine/Constants.h"
#include "Engine/Convert.h"
#include "Tests/Src/Mantaro/FileListTestFixtures.h"
#include "Tests/Support/MovieBytes.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/App/Main.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"
#include "Engine/SWFParser.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Platform/Core/TempArea.h"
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

// Forwards to the builder shared with the file list tests. The movies in this file differ mainly
// in frame count and size, which is how a check tells which one is loaded.
Bytes movieBytes(int version, int frames, int fps, int width, int height, bool compressed = false)
{
    return filelisttest::movie(version, frames, fps, width, height, compressed);
}

// Names the file into which a projector's movie is extracted. It only builds the path and creates
// nothing, so tests can also use it to check that no such file exists.
QString tempMovie()
{
    return QString::fromStdString(platform::TempArea::file(swf::TEMP_MOVIE_FILE).string());
}

// Each test gets its own folder and a visible preview that already shows an idle movie. Files are
// made with write() or projector(), and selectAndWait() takes them through the same delay that a
// user's selection goes through.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that does not exist.
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
        write(QStringLiteral("Data/Default.mzr"), movieBytes(6, 4, 12, 100, 100));
        // The idle movie's path must be known before ShowIdleMovie is called below.
        m_preview.setDefaultMovie(path(QStringLiteral("Data/Default.mzr")));
        // The layout test depends on this size, which puts the tool bar at 197.
        m_preview.resize(300, 240);
        m_preview.show();
        m_preview.ShowIdleMovie();
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Writes the bytes, replacing an older file of that name, and returns the full path for direct
    // use in a selection. The file is closed when the function returns.
    QString write(const QString& name, const Bytes& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path(name);
    }

    // A projector made the engine's way: the movie behind a stub template
    // (zeros, laid in the data folder) and the trailer.
    QString projector(const QString& name, const Bytes& movie)
    {
        // The templates are made on the first call in a test and found again by later ones. Their
        // sizes come from the engine's constants, and both are laid out so that movies of either
        // version find theirs.
        for (const auto& [file, size] : {std::pair{"Data/Template5.bin", swf::TEMPLATE5_SIZE},
                 std::pair{"Data/Template6.bin", swf::TEMPLATE6_SIZE}}) {
            QFile stub(path(QLatin1String(file)));
            if (!stub.exists()) {
                EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
                stub.resize(qint64(size));
            }
        }
        // MakeProjector works from a file, so the movie is written out beside the target and
        // removed afterwards; what stays is the projector alone.
        const QString source = write(name + QStringLiteral(".swf"), movie);
        const QString target = path(name);
        EXPECT_TRUE(swf::MakeProjector(
            platform::fsPath(source), platform::fsPath(target), platform::fsPath(path(QStringLiteral("Data")))));
        QFile::remove(source);
        return target;
    }

    // The selection handler's part: FlashInfo of the selected file.
    void select(const QString& file)
    {
        const auto facts = preview::readFlashInfo(file);
        // A failed assertion leaves only this helper: the failure is recorded, but the calling
        // test carries on with the facts set before.
        ASSERT_TRUE(facts.has_value()) << file.toStdString();
        m_preview.setFlashInfo(*facts);
    }

    // Selects `file` and lets the delay run out.
    void selectAndWait(const QString& file)
    {
        select(file);
        // The spy is attached before the timer starts, so the timeout cannot slip past it. wait()
        // runs the event loop, and slots connected directly to the timeout have finished when it
        // returns.
        QSignalSpy settled(m_preview.SelTimer(), &QTimer::timeout);
        m_preview.restartDelayedLoad();
        ASSERT_TRUE(settled.wait(3000));
    }

    TShockwaveFlash* player() { return m_preview.FlashControl(); }
    QAction* button(PreviewButton which) { return m_preview.button(which); }

    // The folder is declared before the preview and so destroyed after it: the player is gone by
    // the time its movie files are deleted.
    QTemporaryDir m_dir;
    TPreviewPlayer m_preview;
};

TEST_F(PreviewTest, LoadsTwoHundredMillisecondsAfterTheLastChangeAndNotAgainOnReselection)
{
    // The two movies differ in frame count alone, 3 against 5, so the facts shown later reveal
    // which one was loaded.
    const QString first = write(QStringLiteral("first.swf"), movieBytes(6, 3, 12, 200, 100));
    const QString second = write(QStringLiteral("second.swf"), movieBytes(6, 5, 12, 200, 100));
    QSignalSpy loads(&m_preview, &TPreviewPlayer::movieLoaded);

    QElapsedTimer sinceChange;
    select(first);
    m_preview.restartDelayedLoad();
    sinceChange.start();
    // This handles the events already waiting, which would expose a load that was merely queued
    // rather than delayed.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 0) << "loaded before the delay was over";

    // The selection moves on before the delay ends: the delay starts again.
    select(second);
    m_preview.restartDelayedLoad();
    // The clock starts again with the second selection, so the elapsed time below is measured from
    // the last change and not from the first.
    sinceChange.restart();
    ASSERT_TRUE(loads.wait(3000));
    EXPECT_GE(sinceChange.elapsed(), preview::SELECTION_DELAY_MS);
    // One load in total means that the first movie was skipped altogether, not loaded and then
    // replaced.
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), second);
    EXPECT_EQ(player()->Movie(), second);
    EXPECT_EQ(player()->TotalFrames(), 5);
    EXPECT_EQ(m_preview.movieInfo(), QStringLiteral("Flash6 - 5 frames - 12fps - W:200 X H:100"));
    EXPECT_TRUE(button(PreviewButton::Play)->isEnabled());
    EXPECT_TRUE(m_preview.FlashTrackBar()->isEnabled());

    // The same movie selected again: no second load.
    QSignalSpy states(player(), &TShockwaveFlash::readyStateChanged);
    selectAndWait(second);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(states.count(), 0);
}

// Every packing the player reads plays in the preview with its facts.
TEST_F(PreviewTest, PlainZlibAndLzmaMoviesPlayWithTheirFacts)
{
    // All three files carry the same movie, so the facts must agree except for the word that marks
    // the packed ones.
    const Bytes plain = movieBytes(10, 6, 30, 320, 240);
    const struct {
        const char* name;
        Bytes bytes;
        const char* info;
    } rows[] = {
        {"plain.swf", plain, "Flash10 - 6 frames - 30fps - W:320 X H:240"},
        {"zlib.swf", movieBytes(10, 6, 30, 320, 240, true), "Flash10 - 6 frames - 30fps - W:320 X H:240 compressed"},
        {"lzma.swf", testsupport::LzmaPackMovie(plain), "Flash10 - 6 frames - 30fps - W:320 X H:240 compressed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = write(QString::fromLatin1(row.name), row.bytes);
        selectAndWait(file);
        EXPECT_EQ(player()->Movie(), file);
        EXPECT_EQ(player()->TotalFrames(), 6);
        EXPECT_EQ(m_preview.movieInfo(), QString::fromLatin1(row.info));
        EXPECT_TRUE(button(PreviewButton::Play)->isEnabled());
    }
}

TEST_F(PreviewTest, EachProjectorShowsItsOwnMovieAndAFailedCopyShowsTheIdleMovie)
{
    // The projectors differ in frames, rate and size, so a movie left over from the previous row
    // would be noticed at once.
    const QString small = projector(QStringLiteral("small.exe"), movieBytes(5, 3, 12, 200, 100));
    const QString large = projector(QStringLiteral("large.exe"), movieBytes(5, 7, 15, 320, 240));
    const QString packed = projector(QStringLiteral("packed.exe"), movieBytes(6, 4, 20, 300, 200, true));
    // An enhanced projector comes from the fixture's own builder instead of MakeProjector, and its
    // info line begins with the bare version number.
    const QString enhanced =
        write(QStringLiteral("enhanced.exe"), filelisttest::enhancedProjector(movieBytes(6, 6, 25, 400, 300)));

    struct Row {
        QString file;
        int frames;
        const char* info;
        bool plain; // a plain projector's working copy waits until a tool asks
    };
    // The first projector returns at the end of the list, to show that its own movie is loaded
    // again after the others have been played.
    const Row rows[] = {
        {small, 3, "Projector5 - 3 frames - 12fps - W:200 X H:100", true},
        {large, 7, "Projector5 - 7 frames - 15fps - W:320 X H:240", true},
        {packed, 4, "Projector6 - 4 frames - 20fps - W:300 X H:200 compressed", false},
        {enhanced, 6, "6 - 6 frames - 25fps - W:400 X H:300", false},
        {small, 3, "Projector5 - 3 frames - 12fps - W:200 X H:100", true},
    };
    const QDir temp(QString::fromStdString(platform::TempArea::dir().string()));
    // The listing is taken before the first selection. It compares names, so any file added to or
    // removed from the temporary area shows up.
    const QStringList tempBefore = temp.entryList(QDir::Files);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        selectAndWait(row.file);
        // Played from memory under the projector's own name: nothing is
        // copied into the temporary area.
        EXPECT_EQ(player()->Movie(), row.file);
        EXPECT_EQ(temp.entryList(QDir::Files), tempBefore);
        EXPECT_EQ(player()->TotalFrames(), row.frames);
        EXPECT_EQ(m_preview.movieInfo(), QString::fromUtf8(row.info));
        if (row.plain) {
            EXPECT_TRUE(m_preview.workingFile().isEmpty());
        }
        EXPECT_TRUE(m_preview.button(PreviewButton::End)->isEnabled());
    }

    // A file that claims to be a projector but holds no movie: never the
    // movie shown before.
    const QString broken = write(QStringLiteral("broken.exe"), Bytes(5000, 0x41));
    // The facts are filled in by hand because select() takes them from the file itself, while this
    // case needs a claim that the contents do not bear out.
    TFlashInfo claim;
    claim.Enabled = true;
    claim.FileName = broken;
    claim.Kind = swf::skProjector;
    m_preview.setFlashInfo(claim);
    // The same steps as in selectAndWait(), starting from the claim set above.
    QSignalSpy settled(m_preview.SelTimer(), &QTimer::timeout);
    m_preview.restartDelayedLoad();
    ASSERT_TRUE(settled.wait(3000));
    EXPECT_EQ(player()->Movie(), m_preview.defaultMovie());
    EXPECT_EQ(m_preview.movieInfo(), QStringLiteral("Unknown file format"));
    // The failed load also withdraws the claim, so the preview no longer counts the file as a
    // usable movie.
    EXPECT_FALSE(m_preview.flashInfo().Enabled);
    EXPECT_FALSE(QFile::exists(tempMovie()));
    EXPECT_TRUE(m_preview.workingFile().isEmpty());
    EXPECT_FALSE(button(PreviewButton::Play)->isEnabled());
    EXPECT_FALSE(button(PreviewButton::End)->isEnabled());
}

TEST_F(PreviewTest, TheWorkingCopyHasAFileOfItsOwn)
{
    // Frame counts of 3, 9 and 2 identify the three movies, so the check further down can tell
    // whose data lies in the temporary file.
    const QString projectorFile = projector(QStringLiteral("shown.exe"), movieBytes(5, 3, 12, 200, 100));
    const QString compressed = write(QStringLiteral("packed.swf"), movieBytes(6, 9, 12, 200, 100, true));
    const QString plain = write(QStringLiteral("plain.swf"), movieBytes(6, 2, 12, 200, 100));
    selectAndWait(projectorFile);
    ASSERT_EQ(player()->Movie(), projectorFile);
    // A tool asks for the projector's movie as a file.
    ASSERT_TRUE(m_preview.ExtractProjectorMovie(projectorFile));
    ASSERT_EQ(m_preview.workingFile(), tempMovie());

    ASSERT_TRUE(m_preview.ExtractCSWF(compressed));
    const QString copy = m_preview.workingFile();
    // If both used one file, decompressing the second movie would overwrite the projector's, which
    // may still be needed.
    EXPECT_NE(copy, tempMovie());
    EXPECT_EQ(swf::TSWFParser(platform::fsPath(copy)).GetFileKind(), swf::skSWF);
    // The header is read back from disk: 3 frames means the projector's movie is intact, 9 would
    // mean the compressed one had replaced it.
    swf::TSWFParser shown(platform::fsPath(tempMovie()));
    ASSERT_TRUE(shown.ReadHeaderOfKind(shown.GetFileKind())) << "the projector's movie was overwritten";
    EXPECT_EQ(shown.GetFrameCount(), 3);

    // A plain movie cannot be decompressed: the working file stays.
    EXPECT_FALSE(m_preview.ExtractCSWF(plain));
    EXPECT_EQ(m_preview.workingFile(), copy);
}

TEST_F(PreviewTest, FrameButtonsReachTheFirstAndTheLastFrame)
{
    const QString movie = write(QStringLiteral("ten.swf"), movieBytes(6, 10, 12, 200, 100));
    selectAndWait(movie);
    ASSERT_EQ(player()->Movie(), movie);
    QLineEdit* frameBox = m_preview.CurrentFrameEdit();

    button(PreviewButton::End)->trigger();
    // The player and the track bar count frames from 0 while the edit box counts from 1, so the
    // last of ten frames is 9 in the first two and 10 in the box.
    EXPECT_EQ(player()->CurrentFrame(), 9);
    EXPECT_EQ(m_preview.FlashTrackBar()->value(), 9);
    EXPECT_EQ(frameBox->text(), QStringLiteral("10"));
    EXPECT_FALSE(button(PreviewButton::NextFrame)->isEnabled());
    EXPECT_TRUE(button(PreviewButton::PrevFrame)->isEnabled());

    button(PreviewButton::PrevFrame)->trigger();
    EXPECT_EQ(player()->CurrentFrame(), 8);
    EXPECT_EQ(frameBox->text(), QStringLiteral("9"));
    // Stepping back from the end must bring the button for the next frame back to life.
    EXPECT_TRUE(button(PreviewButton::NextFrame)->isEnabled());

    button(PreviewButton::Begin)->trigger();
    EXPECT_EQ(player()->CurrentFrame(), 0);
    EXPECT_EQ(frameBox->text(), QStringLiteral("1"));
    EXPECT_FALSE(button(PreviewButton::PrevFrame)->isEnabled());

    // A one-frame movie has nothing to seek.
    selectAndWait(write(QStringLiteral("one.swf"), movieBytes(6, 1, 12, 200, 100)));
    // With a single frame the track bar would have no range to move in. The info line also
    // switches to the singular.
    EXPECT_FALSE(m_preview.FlashTrackBar()->isEnabled());
    EXPECT_EQ(m_preview.movieInfo(), QStringLiteral("Flash6 - 1 frame - 12fps - W:200 X H:100"));
}

TEST_F(PreviewTest, ControlKeysActOnlyThroughEnabledButtons)
{
    const QString movie = write(QStringLiteral("ten.swf"), movieBytes(6, 10, 12, 200, 100));
    m_preview.activateWindow();
    // Shortcuts are delivered to the active window, so on a platform that refuses activation the
    // test is skipped rather than failed.
    if (!QTest::qWaitForWindowActive(&m_preview))
        GTEST_SKIP() << "The window cannot be activated here, so shortcuts do not reach it";

    // Idle: End and Begin are disabled, the keys do nothing.
    QTest::keyClick(player(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(player()->Movie(), m_preview.defaultMovie());
    EXPECT_FALSE(m_preview.flashInfo().Enabled);

    selectAndWait(movie);
    // The keys are sent to the player with the focus on it, which shows that the shortcuts work
    // while the movie itself has the keyboard.
    player()->setFocus();
    QTest::keyClick(player(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(player()->CurrentFrame(), 9);
    QTest::keyClick(player(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(player()->CurrentFrame(), 0);
    QTest::keyClick(player(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(player()->CurrentFrame(), 1);
    QTest::keyClick(player(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(m_preview.zoomDepth(), 1);
    QTest::keyClick(player(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(m_preview.zoomDepth(), 0);
    // The same key starts and stops: the first press plays the movie and the second one halts it.
    QTest::keyClick(player(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(player()->IsPlaying());
    QTest::keyClick(player(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(player()->IsPlaying());
}

TEST_F(PreviewTest, ZoomStepsAndTheirHints)
{
    selectAndWait(write(QStringLiteral("zoom.swf"), movieBytes(6, 2, 12, 200, 100)));
    QAction* in = button(PreviewButton::ZoomIn);
    QAction* out = button(PreviewButton::ZoomOut);
    ASSERT_TRUE(in->isEnabled());
    EXPECT_FALSE(out->isEnabled());
    EXPECT_EQ(in->toolTip(), QStringLiteral("100%"));

    // Each step multiplies the zoom by 1.25 and the hint is rounded to whole percent: 1.25 * 1.25
    // = 1.5625 shows as 156%, and eight steps give about 5.96, shown as 596%.
    const char* inHints[] = {"125%", "156%", "195%", "244%", "305%", "381%", "477%", "596%"};
    for (int step = 0; step < 8; ++step) {
        in->trigger();
        EXPECT_EQ(in->toolTip(), QString::fromUtf8(inHints[step])) << "step " << step + 1;
        EXPECT_EQ(out->toolTip(), in->toolTip());
        // The two factors may differ by rounding, so they are compared with a small tolerance; the
        // hints above check the exact steps.
        EXPECT_NEAR(player()->zoomFactor(), double(m_preview.zoomFactor()), 1e-3);
    }
    // Eight steps reach the limit, and the button for zooming in goes off there.
    EXPECT_EQ(m_preview.zoomDepth(), preview::FLASH_MAX_ZOOM_DEPTH);
    EXPECT_FALSE(in->isEnabled());

    // The hint gives the zoom after the step, so the first step back from 596% reads 477%.
    const char* outHints[] = {"477%", "381%", "305%", "244%", "195%", "156%", "125%", "100%"};
    for (int step = 0; step < 8; ++step) {
        out->trigger();
        EXPECT_EQ(out->toolTip(), QString::fromUtf8(outHints[step])) << "step " << step + 1;
        EXPECT_TRUE(in->isEnabled());
    }
    EXPECT_EQ(m_preview.zoomDepth(), 0);
    EXPECT_FALSE(out->isEnabled());
    EXPECT_DOUBLE_EQ(player()->zoomFactor(), 1.0);

    // Show all from deep inside.
    in->trigger();
    // Two steps in lead to 156%, so returning to 100% in one go cannot be mistaken for a single
    // step out.
    in->trigger();
    button(PreviewButton::ShowAll)->trigger();
    EXPECT_EQ(in->toolTip(), QStringLiteral("100%"));
    EXPECT_FALSE(out->isEnabled());
    EXPECT_DOUBLE_EQ(player()->zoomFactor(), 1.0);
}

TEST_F(PreviewTest, TheTrackBarFollowsAPlayingMovieUntilItStops)
{
    // Thirty frames at 60 a second last about half a second: long enough to catch the bar on its
    // way, short enough to see the end.
    const QString movie = write(QStringLiteral("run.swf"), movieBytes(6, 30, 60, 200, 100));
    // Autoplay has to be set before the selection, as it decides whether the movie starts once the
    // delay has run out.
    m_preview.setAutoplay(true);
    selectAndWait(movie);
    ASSERT_TRUE(player()->IsPlaying());
    EXPECT_TRUE(m_preview.FlashProgressTimer()->isActive());
    EXPECT_FALSE(button(PreviewButton::Play)->isEnabled());
    EXPECT_TRUE(button(PreviewButton::Stop)->isEnabled());

    vcl::TVorlaneTrackBar* track = m_preview.FlashTrackBar();
    // The check is repeated while events run, up to five seconds, so it does not depend on the
    // speed of the machine.
    QTRY_VERIFY_WITH_TIMEOUT(track->value() >= 5, 5000);
    // No events run between the two reads, so the box and the bar belong to the same frame and
    // must differ by exactly one.
    EXPECT_EQ(m_preview.CurrentFrameEdit()->text(), QString::number(track->value() + 1));

    // Played through once (the preview does not loop): the buttons follow.
    QTRY_VERIFY_WITH_TIMEOUT(!m_preview.FlashProgressTimer()->isActive(), 5000);
    EXPECT_EQ(track->value(), 29);
    EXPECT_EQ(m_preview.CurrentFrameEdit()->text(), QStringLiteral("30"));
    EXPECT_TRUE(button(PreviewButton::Play)->isEnabled());
    EXPECT_FALSE(button(PreviewButton::Stop)->isEnabled());
}

// The layout is a plain calculation on numbers, so it is tested without a preview or a movie.
TEST(PreviewLayout, KeepAspectFitsTheMovieIntoThePanel)
{
    struct Row {
        int panelWidth, toolBarTop, movieWidth, movieHeight;
        std::optional<QRect> expected;
    };
    // The room here is 282 by 190, and fractions are cut off. For 550 x 400 the height limits: 550
    // * 190 / 400 = 261.25, so 261 wide. For 1000 x 100 the width limits: 100 * 282 / 1000 = 28.2,
    // so 28 high. A zero side gives no rectangle and avoids a division by zero.
    const Row rows[] = {
        {300, 197, 550, 400, QRect(16, 6, 261, 190)}, // wider panel: centred horizontally
        {300, 197, 100, 400, QRect(123, 6, 47, 190)}, // tall movie
        {300, 197, 1000, 100, QRect(6, 93, 282, 28)}, // wide movie: centred vertically
        {300, 197, 550, 0, std::nullopt},             // no shape to keep
        {300, 197, 0, 400, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(preview::fitAspect(row.panelWidth, row.toolBarTop, row.movieWidth, row.movieHeight), row.expected)
            << row.movieWidth << "x" << row.movieHeight;
}

TEST_F(PreviewTest, KeepAspectLaysThePlayerOutAndFillingReturnsWithoutIt)
{
    const QString movie = write(QStringLiteral("wide.swf"), movieBytes(6, 2, 12, 550, 400));
    m_preview.resize(300, 240); // tool bar panel at 197
    selectAndWait(movie);
    // The geometry is remembered instead of written as numbers, so the last check asks just for a
    // return to the state before.
    const QRect filled = player()->geometry();
    m_preview.setKeepAspect(true);
    // The same rectangle as in the first row of the layout test, this time reached through the
    // real widgets.
    EXPECT_EQ(player()->geometry(), QRect(16, 6, 261, 190));
    m_preview.setKeepAspect(false);
    EXPECT_EQ(player()->geometry(), filled);
}

TEST_F(PreviewTest, ACorruptedHeaderIsReportedAndTheMovieStillShows)
{
    Bytes bytes = movieBytes(6, 3, 12, 200, 100);
    // Bytes 4 to 7 of a movie header hold the file length, lowest byte first. Declaring 100 bytes
    // more than there are makes the file look cut short, while its contents stay playable.
    const auto declared = std::uint32_t(bytes.size() + 100);
    for (int i = 0; i < 4; ++i)
        bytes[std::size_t(4 + i)] = std::uint8_t(declared >> (8 * i));
    const QString movie = write(QStringLiteral("cut.swf"), bytes);
    const QString plain = write(QStringLiteral("plain.swf"), movieBytes(6, 3, 12, 200, 100));

    testsupport::ScriptedDialogs dialogs;
    // The answer is scripted before the selection, because the message box appears during the
    // call.
    dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0",
        "This SWF file is corrupted!\nYou may encounter problems while working with it.");
    // PreviewSelection loads at once and reports the outcome, so no waiting for the delay is
    // needed here.
    EXPECT_EQ(m_preview.PreviewSelection(movie), TPreviewPlayer::Outcome::Movie);
    ASSERT_EQ(dialogs.callsOf(testsupport::DialogKind::MessageBox).size(), 1u);
    EXPECT_EQ(dialogs.calls().front().icon, platform::MessageIcon::Information);
    EXPECT_EQ(player()->Movie(), movie);
    // A plain movie is its own working file; no copy is made for it.
    EXPECT_EQ(m_preview.workingFile(), movie);

    // A sound movie: no box.
    EXPECT_EQ(m_preview.PreviewSelection(plain), TPreviewPlayer::Outcome::Movie);
    // The count still includes the box from the first movie, so 1 means that none was added.
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::MessageBox).size(), 1u);
    EXPECT_EQ(player()->Movie(), plain);

    // Neither movie nor projector by name, and a .swf that is no movie.
    const QString text = write(QStringLiteral("notes.txt"), Bytes{'h', 'i'});
    EXPECT_EQ(m_preview.PreviewSelection(text), TPreviewPlayer::Outcome::NotAMovie);
    EXPECT_EQ(player()->Movie(), m_preview.defaultMovie());
    const QString fake = write(QStringLiteral("fake.swf"), Bytes(64, 0x20));
    EXPECT_EQ(m_preview.PreviewSelection(fake), TPreviewPlayer::Outcome::Unknown);
    EXPECT_EQ(m_preview.movieInfo(), QStringLiteral("Unknown file format"));
    EXPECT_EQ(player()->Movie(), m_preview.defaultMovie());
}

} // namespace

// The preview inside the main window: the window's selection drives it.
using frametest::MainFrameTest;

TEST_F(MainFrameTest, TheWindowsSelectionPlaysInThePreview)
{
    TMainForm form;
    form.FormActivate();
    ASSERT_TRUE(form.ShowFolder(moviesFolder()));
    auto* preview = form.findChild<TPreviewPlayer*>();
    ASSERT_NE(preview, nullptr);
    // The window hands out the preview's own player, so the checks through the form below look at
    // the same widget.
    EXPECT_EQ(form.FlashControl(), preview->FlashControl());
    EXPECT_EQ(form.FlashControl()->Movie(), idleMoviePath());

    FileListWidget* list = form.FileListView();
    QSignalSpy loads(preview, &TPreviewPlayer::movieLoaded);
    // Both spies are in place before the selection is made, so neither signal can be missed.
    QSignalSpy settled(&form, &TMainForm::selectionSettled);
    // The selection is tried again until the list holds the file, as its rows may not be there yet
    // when ShowFolder returns.
    QTRY_VERIFY(list->selectFileByName(QStringLiteral("movie.swf")));
    // Nothing may be loaded right after the selection: the window goes through the same delay as
    // the preview on its own.
    EXPECT_EQ(loads.count(), 0);
    ASSERT_TRUE(settled.wait(5000));
    const QString movie = moviesFolder() + QStringLiteral("/movie.swf");
    EXPECT_EQ(form.FlashControl()->Movie(), movie);
    EXPECT_EQ(form.statusPanelText(3), QStringLiteral("Flash6 - 3 frames - 12fps - W:200 X H:100"));
    EXPECT_TRUE(form.action(MainCommand::PlayItem)->isEnabled());
    form.action(MainCommand::EndItem)->trigger();
    // The last of three frames has index 2 and is shown as 3, so the window's command and its edit
    // box both reach the player.
    EXPECT_EQ(form.FlashControl()->CurrentFrame(), 2);
    EXPECT_EQ(form.CurrentFrameEdit()->text(), QStringLiteral("3"));

    // Something that is no movie: back to the idle movie, the controls off.
    ASSERT_TRUE(list->selectFileByName(QStringLiteral("notes.txt")));
    // No wait stands before this check: for a file that is no movie the idle movie must be back
    // straight away, without the delay.
    EXPECT_EQ(form.FlashControl()->Movie(), idleMoviePath());
    EXPECT_FALSE(form.action(MainCommand::PlayItem)->isEnabled());
    EXPECT_FALSE(form.action(MainCommand::EndButton)->isEnabled());
}
