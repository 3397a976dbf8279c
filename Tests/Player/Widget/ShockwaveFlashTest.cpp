// The player widget's contract, on the real widget (offscreen): loading and
// ready states, frame numbering and clamping, the timeline clock, looping,
// frame and button actions, zoom, background and painting.
#include "Player/Widget/ShockwaveFlash.h"
#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Display/Stage.h"
#include "Player/Media/SoundMixer.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Tests/Player/ClipHandlerSupport.h"
#include "Tests/Support/ScriptedDialogs.h"

#include <QDropEvent>
#include <QMimeData>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

namespace {

using namespace swf::action;

// Fill colours carry a full alpha byte, while `pixel()` masks the alpha away. Checks on a picture
// therefore compare with 0xFF0000u and not with this constant.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Takes corners in pixels and turns them into twips, 20 to the pixel. The builder's rectangle
// wants both x values before both y values, so the arguments change places: `square(20, 20, 80,
// 80, …)` becomes {400, 1600, 400, 1600}.
swf::Shape square(int x0, int y0, int x1, int y1, std::uint32_t argb)
{
    return swf::Shape::rectangle({x0 * 20, x1 * 20, y0 * 20, y1 * 20}, swf::Fill::solid(argb));
}

// A 100 x 100 movie: a green background, a red square (20..80) on every frame.
swf::SwfBuilder framesMovie(int frames, double fps, int stopOnFrame = -1)
{
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(fps).setBackgroundColor(0x00FF00);
    movie.defineShape(1, square(20, 20, 80, 80, kRed));
    // One placement is enough for the whole movie, since the display list carries over from frame
    // to frame until a tag changes it.
    movie.placeObject2(swf::Place::of(1, 1));
    for (int f = 0; f < frames; ++f) {
        // The action must be added before `showFrame` closes frame f, or it would belong to the
        // next one. Frames count from 0 here: a `stopOnFrame` of 2 halts on the third frame, where
        // `CurrentFrame()` reads 2. The default of -1 matches no f, so the movie has no script.
        if (f == stopOnFrame)
            movie.doAction(swf::Actions().stop());
        movie.showFrame();
    }
    return movie;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// empty player. Cases looped inside one test do share the player, which is why several loops
// reload or unload the movie between rounds.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in `SetUp` keeps the test body from running, so no test goes on without
        // a folder to save its movies in.
        ASSERT_TRUE(m_dir.isValid());
        flash::SoundMixer::setGlobalMute(true);
        // The widget gets the size of the stage that `framesMovie` makes, so at zoom 1 a widget
        // pixel is a stage pixel and the probes can be read straight off the square's coordinates.
        m_player.resize(100, 100);
    }

    // Writes the movie into the test's folder and returns the path for `setMovie`. Saving again
    // under the default name replaces the earlier file, so a test that needs two movies side by
    // side must name one of them.
    QString save(const swf::SwfBuilder& movie, const QString& name = QStringLiteral("movie.swf"))
    {
        const QString path = m_dir.filePath(name);
        // EXPECT and not ASSERT: the fatal macros return without a value, which does not compile
        // in a function that returns a `QString`.
        EXPECT_TRUE(movie.save(path.toStdString()));
        return path;
    }

    // Reads from `grabFrame`, which gives the movie's own picture without the notice the widget
    // may show over it. Dropping the alpha byte lets tests write plain 0xRRGGBB values.
    QRgb pixel(int x, int y) const { return m_player.grabFrame().pixel(x, y) & 0xFFFFFF; }

    // Frames go by only when the test steps this clock.
    flash::SteppedFrameClock& steppedClock()
    {
        // The player takes ownership of the clock, so the reference has to be taken before the
        // move, which leaves the local pointer null. It stays usable only as long as the player
        // keeps this clock: a second call replaces it, and the caller must then use the new
        // reference.
        auto clock = std::make_unique<flash::SteppedFrameClock>();
        auto& stepped = *clock;
        m_player.setFrameClock(std::move(clock));
        return stepped;
    }

    // Declared before the player and so destroyed after it: the folder and its files are removed
    // only once the player is gone.
    QTemporaryDir m_dir;
    TShockwaveFlash m_player;
};

TEST_F(PlayerTest, HoldsNoMovieUntilOneIsSet)
{
    // An empty player answers -1 for the current frame, not 0, because 0 is a real first frame.
    // The frame total is the value that reads 0.
    EXPECT_EQ(m_player.CurrentFrame(), -1);
    EXPECT_EQ(m_player.FrameNum(), -1);
    EXPECT_EQ(m_player.TotalFrames(), 0);
    EXPECT_FALSE(m_player.IsPlaying());
    EXPECT_EQ(m_player.Movie(), QString());

    // Commands on an empty player do nothing.
    m_player.Play();
    m_player.GotoFrame(3);
    m_player.Rewind();
    EXPECT_EQ(m_player.CurrentFrame(), -1);
    EXPECT_FALSE(m_player.IsPlaying());
}

TEST_F(PlayerTest, MovieReadsBackExactlyWhatWasSet)
{
    const QString path = save(framesMovie(3, 12));
    // The list mixes a path that loads, the same path with a scheme, both texts for no movie, and
    // a path with no file behind it. The text has to read back unchanged whether or not anything
    // was loaded.
    const QString texts[] = {path, QStringLiteral("file://") + path, QStringLiteral(":"), QString(),
        m_dir.filePath(QStringLiteral("missing.swf"))};
    for (const QString& text : texts) {
        m_player.setMovie(text);
        EXPECT_EQ(m_player.Movie(), text);
    }
    // The loop above compares only texts, so this load is checked by its frame count: a total of 3
    // means the file behind the upper-case scheme really was opened.
    m_player.setMovie(QStringLiteral("FILE://") + path);
    EXPECT_EQ(m_player.TotalFrames(), 3) << "a leading file:// is accepted in any case";
}

TEST_F(PlayerTest, NoMovieTextsUnloadAndReportInteractive)
{
    m_player.setMovie(save(framesMovie(3, 12)));
    ASSERT_EQ(m_player.CurrentFrame(), 0);
    for (const QString& none : {QStringLiteral(":"), QString()}) {
        // Loading again in each round makes the second text start from a loaded movie too.
        // Otherwise the empty string would be tried on a player that ":" had already emptied.
        m_player.setMovie(save(framesMovie(3, 12)));
        m_player.setMovie(none);
        EXPECT_EQ(m_player.CurrentFrame(), -1) << none.toStdString();
        EXPECT_EQ(m_player.TotalFrames(), 0);
        EXPECT_EQ(m_player.ReadyState(), 3) << "the annotator waits for 3 after setting \":\"";
    }
}

TEST_F(PlayerTest, FileLoadPassesThreeThenFourWithTotalFramesKnownAtFour)
{
    const QString path = save(framesMovie(7, 12));
    std::vector<int> states;
    int totalAtFour = -1;
    // The frame total is read inside the slot, at the moment 4 is signalled. A total that became
    // known only after the signal would fail here, though a later `TotalFrames()` call would look
    // right. The starting value of -1 also shows if state 4 never came.
    QObject::connect(&m_player, &TShockwaveFlash::readyStateChanged, [&](int state) {
        states.push_back(state);
        if (state == 4)
            totalAtFour = m_player.TotalFrames();
    });
    m_player.setMovie(path);
    // Guards the call to `back()`, which is undefined on an empty vector. No event loop runs
    // between `setMovie` and here, so the states must have been signalled during the call itself.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 4);
    EXPECT_NE(std::find(states.begin(), states.end(), 3), states.end());
    EXPECT_EQ(totalAtFour, 7);
    EXPECT_EQ(m_player.ReadyState(), 4);
    EXPECT_EQ(m_player.CurrentFrame(), 0);
    EXPECT_TRUE(m_player.IsPlaying()) << "a loaded movie starts playing";
}

TEST_F(PlayerTest, BrokenOrMissingFileReadsAsBrokenMovie)
{
    QFile junk(m_dir.filePath(QStringLiteral("junk.swf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a movie at all, just text");
    junk.close();
    for (const QString& path : {junk.fileName(), m_dir.filePath(QStringLiteral("missing.swf"))}) {
        m_player.setMovie(path);
        // A broken movie ends in state 4 just as a good one does, so the state alone cannot tell
        // them apart. Callers have to look at the frame number of -1 or at the total.
        EXPECT_EQ(m_player.ReadyState(), 4) << path.toStdString();
        EXPECT_EQ(m_player.CurrentFrame(), -1);
        EXPECT_EQ(m_player.FrameNum(), -1);
        EXPECT_LE(m_player.TotalFrames(), 0);
    }
}

TEST_F(PlayerTest, GotoFrameCountsFromZeroAndClamps)
{
    m_player.setMovie(save(framesMovie(10, 12)));
    // Stopped first, so that no beat of the clock can shift the frame between a goto and its
    // check, and so that the last check of the test can show that a goto does not start playback.
    m_player.Stop();
    struct Case {
        int asked;
        int expected;
    };
    // Ten frames make 9 the last valid number: 10 and 1000 are held to 9, and -1 and -50 to 0. The
    // final 5 shows that a number in range is still taken as it is after the clamped ones.
    const Case cases[] = {{3, 3}, {0, 0}, {9, 9}, {10, 9}, {1000, 9}, {-1, 0}, {-50, 0}, {5, 5}};
    for (const Case& c : cases) {
        m_player.GotoFrame(c.asked);
        EXPECT_EQ(m_player.CurrentFrame(), c.expected) << "GotoFrame(" << c.asked << ")";
        m_player.setFrameNum(c.asked);
        EXPECT_EQ(m_player.FrameNum(), c.expected) << "FrameNum = " << c.asked;
    }
    // The End buttons pass the frame count itself.
    m_player.GotoFrame(m_player.TotalFrames());
    EXPECT_EQ(m_player.CurrentFrame(), m_player.TotalFrames() - 1);
    EXPECT_FALSE(m_player.IsPlaying()) << "a goto keeps the playing state";
}

TEST_F(PlayerTest, RewindGoesToFrameZeroAndStops)
{
    m_player.setMovie(save(framesMovie(10, 12)));
    m_player.GotoFrame(6);
    // Playing is asked for outright, so the stopped state checked below can only come from
    // `Rewind`.
    m_player.Play();
    m_player.Rewind();
    EXPECT_EQ(m_player.CurrentFrame(), 0);
    EXPECT_FALSE(m_player.IsPlaying());
    m_player.setPlaying(true);
    EXPECT_TRUE(m_player.Playing());
    m_player.setPlaying(false);
    EXPECT_FALSE(m_player.IsPlaying());
}

TEST_F(PlayerTest, FrameNumAdvancesAtTheMovieRate)
{
    struct Case {
        double fps;
        int intervalMs;
    };
    // A rate of 0 plays at 12 frames a second.
    for (const Case c : {Case{10.0, 100}, Case{25.0, 40}, Case{0.0, 83}, Case{120.0, 8}}) {
        // The expected intervals are 1000 divided by the rate with the fraction dropped: 1000 / 12
        // is 83.3 and gives 83 for the rate of 0, and 1000 / 120 is 8.3 and gives 8.
        SCOPED_TRACE(c.fps);
        auto& clock = steppedClock();
        // With 600 frames, seven beats stay far from the end, so neither looping nor the stop on
        // the last frame can disturb the count.
        m_player.setMovie(save(framesMovie(600, c.fps)));
        // `Rewind` goes to frame 0 and stops, and `Play` starts the clock again from there. That
        // makes the frame number after seven beats exactly 7. `step` returns how many beats it
        // ran, which is checked as well.
        m_player.Rewind();
        m_player.Play();
        ASSERT_TRUE(clock.isActive());
        EXPECT_EQ(clock.intervalMs(), c.intervalMs);
        EXPECT_EQ(clock.step(7), 7);
        EXPECT_EQ(m_player.CurrentFrame(), 7) << "one frame a beat";
    }
}

TEST_F(PlayerTest, AClockSetWhilePlayingTakesOverAtTheSameInterval)
{
    m_player.setMovie(save(framesMovie(50, 20)));
    ASSERT_TRUE(m_player.frameClock().isActive());
    // The clock is exchanged in the middle of playback. The new one must already be running, at
    // 1000 / 20 = 50 ms, without another call to `Play`.
    auto& clock = steppedClock();
    EXPECT_TRUE(clock.isActive());
    EXPECT_EQ(clock.intervalMs(), 50);
    // The starting frame is read and not assumed to be 0, and the three beats are counted from it.
    const int before = m_player.CurrentFrame();
    clock.step(3);
    EXPECT_EQ(m_player.CurrentFrame(), before + 3);
}

TEST_F(PlayerTest, RateZeroStillPlays)
{
    swf::SwfBuilder movie = framesMovie(50, 12);
    // Overrides the rate of 12 that `framesMovie` has set, so the saved file really holds zero.
    movie.frameRate88(0);
    m_player.setMovie(save(movie));
    EXPECT_GT(m_player.effectiveFrameRate(), 0);
    // This test keeps the player's own clock, so `wait` has to run the event loop until a frame
    // goes by. Two seconds is a wide margin for a beat of about 83 ms.
    QSignalSpy frames(&m_player, &TShockwaveFlash::frameChanged);
    EXPECT_TRUE(frames.wait(2000));
    EXPECT_GT(m_player.CurrentFrame(), 0);
}

TEST_F(PlayerTest, StopsOnTheLastFrameWithLoopingOff)
{
    auto& clock = steppedClock();
    m_player.setMovie(save(framesMovie(5, 30)));
    m_player.setLoop(false);
    m_player.Rewind();
    // Attached after `Rewind`, so the stop made there is not counted. The first signal then
    // belongs to `Play` and the second to the movie stopping at its end.
    QSignalSpy playing(&m_player, &TShockwaveFlash::playingChanged);
    m_player.Play();
    ASSERT_EQ(playing.count(), 1);
    // Four beats lead from frame 0 to frame 4, the last of five. The remaining beats must not wrap
    // round, and the six further ones below must find the movie still standing there.
    clock.step(10);
    ASSERT_EQ(playing.count(), 2) << "the movie never stopped by itself";
    EXPECT_FALSE(playing.last().at(0).toBool());
    EXPECT_EQ(m_player.CurrentFrame(), 4);
    EXPECT_FALSE(m_player.IsPlaying());
    clock.step(6);
    EXPECT_EQ(m_player.CurrentFrame(), 4) << "it stays on the last frame";
}

TEST_F(PlayerTest, WrapsToFrameZeroWithLoopingOn)
{
    m_player.setMovie(save(framesMovie(4, 30)));
    ASSERT_TRUE(m_player.Loop());
    bool sawLast = false;
    bool wrapped = false;
    // Frame 0 counts as a wrap only after frame 3 has been seen, so a signal for frame 0 at the
    // start cannot pass for one. Four frames at 30 a second take about 133 ms, well inside the
    // three seconds allowed.
    QObject::connect(&m_player, &TShockwaveFlash::frameChanged, [&](int frame) {
        if (frame == 3)
            sawLast = true;
        else if (frame == 0 && sawLast)
            wrapped = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapped; }, 3000));
    EXPECT_TRUE(m_player.IsPlaying());
}

TEST_F(PlayerTest, StopActionOnFrameThreeHoldsTheMovieThere)
{
    auto& clock = steppedClock();
    m_player.setMovie(save(framesMovie(8, 30, 2)));
    // Attached after loading, so the start of playback is not in the count. The one signal
    // expected after two beats is the stop action on frame 2 taking effect.
    QSignalSpy playing(&m_player, &TShockwaveFlash::playingChanged);
    ASSERT_TRUE(m_player.IsPlaying());
    clock.step(2);
    ASSERT_EQ(playing.count(), 1);
    EXPECT_EQ(m_player.CurrentFrame(), 2);
    clock.step(6);
    EXPECT_EQ(m_player.CurrentFrame(), 2);
    EXPECT_FALSE(m_player.IsPlaying());

    // Play moves on past the stop, and the stop holds again on the next pass.
    m_player.Play();
    clock.step();
    EXPECT_EQ(m_player.CurrentFrame(), 3);
    // From frame 3, seven beats go through 4, 5, 6, 7, 0 and 1 to frame 2, where the action stops
    // the movie again. The other thirteen change nothing. This relies on looping, which is on
    // unless a test turns it off.
    clock.step(20);
    EXPECT_EQ(m_player.CurrentFrame(), 2);
    EXPECT_FALSE(m_player.IsPlaying());
}

TEST_F(PlayerTest, FirstFrameActionsRunOnLoad)
{
    auto& clock = steppedClock();
    m_player.setMovie(save(framesMovie(5, 30, 0)));
    // Checked before any beat of the clock: the actions of frame 0 have to run within `setMovie`,
    // not on the first tick. The five beats then confirm that the movie stays put.
    EXPECT_FALSE(m_player.IsPlaying());
    clock.step(5);
    EXPECT_EQ(m_player.CurrentFrame(), 0);
}

TEST_F(PlayerTest, FrameActionsGotoAndLabels)
{
    // Frame 0: gotoAndStop("end") by label; the label sits on frame 4.
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    // The label is asked for on frame 0 but stands on frame 4, so the jump goes to a frame the
    // timeline has not yet reached. The spelling differs on purpose: "End" here, "end" at the
    // label.
    movie.doAction(swf::Actions().gotoLabel("End").stop());
    movie.showFrame();
    for (int f = 1; f < 6; ++f) {
        if (f == 4)
            movie.frameLabel("end");
        movie.showFrame();
    }
    m_player.setMovie(save(movie));
    EXPECT_EQ(m_player.CurrentFrame(), 4) << "labels compare without letter case";
    EXPECT_FALSE(m_player.IsPlaying());
}

TEST_F(PlayerTest, GetUrlAndFsCommandOnlySignalTheOwner)
{
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    movie.doAction(
        swf::Actions().getURL("http://example.invalid/page", "_blank").getURL("FSCommand:quit", "now").stop());
    movie.showFrame();
    // Both spies are in place before the load, because the script runs inside `setMovie`. The
    // signals follow only once the event loop turns, which is why the first count must still be 0.
    QSignalSpy urls(&m_player, &TShockwaveFlash::urlRequested);
    QSignalSpy commands(&m_player, &TShockwaveFlash::fsCommand);
    m_player.setMovie(save(movie));
    EXPECT_EQ(urls.count(), 0) << "the owner hears of it after the actions have run";
    if (urls.isEmpty()) {
        ASSERT_TRUE(urls.wait(2000));
    }
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.at(0).at(0).toString(), QStringLiteral("http://example.invalid/page"));
    EXPECT_EQ(urls.at(0).at(1).toString(), QStringLiteral("_blank"));
    // A URL that begins with "FSCommand:" is not passed on as an address. The part after the colon
    // becomes the command and the window argument becomes its argument, so `urlRequested` was sent
    // only once.
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toString(), QStringLiteral("quit"));
    EXPECT_EQ(commands.at(0).at(1).toString(), QStringLiteral("now"));
}

// Frame 0 never ends; the later ones each send an fscommand.
swf::SwfBuilder slowScriptMovie()
{
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    // The jump action is five bytes long: one for the code, two for the length and two for the
    // offset. The offset counts from the end of the action, so -5 leads back to the jump itself
    // and the script never gets any further.
    movie.doAction(swf::Actions().jump(-5)).showFrame();
    for (int f = 1; f < 4; ++f)
        movie.doAction(swf::Actions().getURL("FSCommand:frame", "")).showFrame();
    return movie;
}

TEST_F(PlayerTest, ASlowScriptAsksAndYesStopsTheMoviesScriptsForGood)
{
    swf::SwfBuilder movie = slowScriptMovie();
    testsupport::ScriptedDialogs dialogs;
    // The answer is queued before the movie is set, since the script of frame 0 begins with the
    // load and the question follows from it.
    dialogs.expectMessage(
        platform::MessageResult::Yes, {}, testsupport::TextMatch::contains(QStringLiteral("abort the script")));
    QSignalSpy stops(&m_player, &TShockwaveFlash::scriptsStopped);
    QSignalSpy commands(&m_player, &TShockwaveFlash::fsCommand);
    QSignalSpy frames(&m_player, &TShockwaveFlash::frameChanged);
    // The budget has to be in force before `setMovie`, as that call already starts the endless
    // script. 50 ms keeps the test short.
    m_player.setScriptBudgetMs(50);
    m_player.setMovie(save(movie));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.pending() == 0; }, 5000));
    ASSERT_EQ(stops.count(), 1);
    EXPECT_EQ(stops.at(0).at(0).toString(), QString::fromUtf8(flash::kScriptSlowMessage));
    // The timeline plays on, twice round, with no script at all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 8; }, 5000));
    // Eight frame signals cover the four frames twice. Three of the four frames would send a
    // command if their scripts ran, so a count of zero shows that scripts stay off. The stop is
    // also reported just once, although frame 0 with its endless script has come round again.
    EXPECT_EQ(commands.count(), 0);
    EXPECT_EQ(stops.count(), 1);
}

TEST_F(PlayerTest, ASlowScriptAsksAndNoLetsTheScriptsRunAgain)
{
    swf::SwfBuilder movie = slowScriptMovie();
    testsupport::ScriptedDialogs dialogs;
    QSignalSpy commands(&m_player, &TShockwaveFlash::fsCommand);
    dialogs.expectMessage(
        platform::MessageResult::No, {}, testsupport::TextMatch::contains(QStringLiteral("abort the script")));
    m_player.setScriptBudgetMs(50);
    m_player.setMovie(save(movie));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.pending() == 0; }, 5000));
    // Frame 0 sends no command of its own, so the count starts from zero here. The first command
    // can then only come from a later frame whose script was allowed to run after the answer.
    EXPECT_EQ(commands.count(), 0);
    // No: the scripts run again from the next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return commands.count() >= 1; }, 5000));
}

TEST_F(PlayerTest, ButtonActionRunsOnAClick)
{
    // Frame 0 stops; a button over the whole stage sends the movie to frame 3.
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    movie.defineShape(1, square(0, 0, 100, 100, kBlue));
    swf::ButtonAction action;
    action.conditions = 0x0008; // release inside
    action.actions.gotoFrame(3).stop();
    movie.defineButton2(2, {swf::ButtonRecord{0x0F, 1, 1, {}, {}}}, {action});
    movie.placeObject2(swf::Place::of(2, 1));
    movie.doAction(swf::Actions().stop());
    for (int f = 0; f < 6; ++f)
        movie.showFrame();
    m_player.setMovie(save(movie));
    m_player.show();
    ASSERT_EQ(m_player.CurrentFrame(), 0);
    ASSERT_FALSE(m_player.IsPlaying());

    // The shape covers the whole stage, so the press and the release both land inside it. The
    // click is handled before the call returns, and with the root stopped only the button's action
    // can have moved it to frame 3.
    QTest::mouseClick(&m_player, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(m_player.CurrentFrame(), 3);
    EXPECT_FALSE(m_player.IsPlaying());
}

TEST_F(PlayerTest, ButtonKeyConditionRunsOnItsKey)
{
    // A button whose actions wait for the key "n" (code 110) or Right (2).
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    movie.defineShape(1, square(0, 0, 10, 10, kBlue));
    swf::ButtonAction onN;
    // The key code sits in the top seven bits of the 16-bit condition word, above nine bits of
    // mouse conditions. Code 110 becomes 110 * 512 = 56320, which still fits; the cast only
    // narrows the `int` that the shift yields.
    onN.conditions = static_cast<std::uint16_t>(110 << 9);
    onN.actions.nextFrame();
    swf::ButtonAction onRight;
    onRight.conditions = static_cast<std::uint16_t>(2 << 9);
    onRight.actions.gotoFrame(4).stop();
    movie.defineButton2(2, {swf::ButtonRecord{0x0F, 1, 1, {}, {}}}, {onN, onRight});
    movie.placeObject2(swf::Place::of(2, 1));
    movie.doAction(swf::Actions().stop());
    for (int f = 0; f < 6; ++f)
        movie.showFrame();
    m_player.setMovie(save(movie));
    ASSERT_EQ(m_player.CurrentFrame(), 0);
    // Each key is judged by the frame it leads to: N steps from 0 to 1, X matches neither
    // condition and leaves 1 alone, and Right goes to 4. The root is stopped, so time cannot move
    // it in between.
    QTest::keyClick(&m_player, Qt::Key_N);
    EXPECT_EQ(m_player.CurrentFrame(), 1);
    QTest::keyClick(&m_player, Qt::Key_X);
    EXPECT_EQ(m_player.CurrentFrame(), 1);
    QTest::keyClick(&m_player, Qt::Key_Right);
    EXPECT_EQ(m_player.CurrentFrame(), 4);
}

TEST_F(PlayerTest, SpriteTimelineRunsAndTargetsTheRoot)
{
    // The root stops on frame 0; a sprite of 3 frames sends the root to
    // frame 4 from its own last frame (tellTarget("/") gotoAndStop(5)).
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    swf::Timeline clip;
    clip.showFrame().showFrame();
    // Written out as raw bytes: the action code, its length with the low byte first, then the
    // target name with a closing zero. The length counts that zero, so "/" needs 2 and the empty
    // name, which hands control back to the clip, needs 1.
    const std::uint8_t setRoot[] = {0x8B, 2, 0, '/', 0};
    const std::uint8_t setBack[] = {0x8B, 1, 0, 0};
    // Added after two `showFrame` calls and so part of the clip's third frame. `gotoFrame` counts
    // from 0, which makes 4 the same frame as 5 in `gotoAndStop`.
    clip.doAction(swf::Actions().raw(setRoot).gotoFrame(4).stop().raw(setBack));
    clip.showFrame();
    movie.defineSprite(5, clip);
    movie.placeObject2(swf::Place::of(5, 1));
    movie.doAction(swf::Actions().stop());
    for (int f = 0; f < 6; ++f)
        movie.showFrame();
    m_player.setMovie(save(movie));
    // Only the root has stopped. The clock must go on beating for the sprite, whose own timeline
    // has two more frames to go before its script can move the root.
    ASSERT_FALSE(m_player.IsPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.CurrentFrame() == 4; }, 3000))
        << "frame " << m_player.CurrentFrame();
}

TEST_F(PlayerTest, RightClickIsOfferedToTheOwner)
{
    m_player.setMovie(save(framesMovie(2, 12)));
    m_player.show();
    QSignalSpy clicks(&m_player, &TShockwaveFlash::rightClicked);
    QTest::mouseClick(&m_player, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(PlayerTest, DroppedFilesAreOfferedToTheOwner)
{
    QSignalSpy dropped(&m_player, &TShockwaveFlash::filesDropped);
    QMimeData mime;
    // The list holds a web address between two local files. The owner should get only the local
    // ones, in their order and as plain paths, with the blank in the second name intact.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.swf")),
        QUrl(QStringLiteral("http://example.invalid/b.swf")), QUrl::fromLocalFile(QStringLiteral("/tmp/c d.swf"))});
    m_player.show();
    // The events are made by hand and sent straight to the widget, so no real drag is needed. Both
    // hold only a pointer to `mime`, which must therefore outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_player, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_player, &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(),
        (QStringList{QStringLiteral("/tmp/a.swf"), QStringLiteral("/tmp/c d.swf")}));
}

TEST_F(PlayerTest, BackgroundColourOwnOrOverride)
{
    m_player.setMovie(save(framesMovie(2, 12)));
    m_player.Stop();
    // The callers set 0 and then -1: the movie's own green shows.
    m_player.setBackgroundColor(0);
    // With -1 the override is given up, while `BackgroundColor()` still reports the -1 and not the
    // movie's colour. The probe at (5, 5) lies outside the square of 20..80 and shows the
    // background; the one at (50, 50) lies inside it.
    m_player.setBackgroundColor(-1);
    EXPECT_EQ(m_player.BackgroundColor(), -1);
    EXPECT_EQ(pixel(5, 5), 0x00FF00u);
    EXPECT_EQ(pixel(50, 50), 0xFF0000u);
    m_player.setBackgroundColor(0x123456);
    EXPECT_EQ(pixel(5, 5), 0x123456u);
    // Without a movie the colour fills the widget (the idle look).
    m_player.setMovie(QStringLiteral(":"));
    // The same spot showed the red square a moment ago. It now has the override colour, so the old
    // picture is gone and the colour itself has outlived the movie.
    EXPECT_EQ(pixel(50, 50), 0x123456u);
}

TEST_F(PlayerTest, ZoomEnlargesReducesAndResets)
{
    m_player.setMovie(save(framesMovie(2, 12)));
    m_player.Stop();
    ASSERT_EQ(pixel(15, 50), 0x00FF00u);
    // The argument is the percentage of the present view that stays visible, so the factor is
    // multiplied by 100 / percent. Calls build on each other: 80 three times gives 1.25 cubed,
    // 1.953125, and 125 then brings it to 1.5625. Zero goes back to 1.
    m_player.Zoom(80);
    EXPECT_DOUBLE_EQ(m_player.zoomFactor(), 1.25);
    m_player.Zoom(80);
    m_player.Zoom(80);
    // The square's left edge lies 30 pixels from the centre. Enlarged, it falls at 50 - 30 *
    // 1.953125, about -8.6, so the probe at x = 15 turns from green to red.
    EXPECT_NEAR(m_player.zoomFactor(), 1.953125, 1e-9);
    // Enlarged about the centre: the square's edge moved out past x = 15.
    EXPECT_EQ(pixel(15, 50), 0xFF0000u);
    m_player.Zoom(125);
    EXPECT_NEAR(m_player.zoomFactor(), 1.5625, 1e-9);
    m_player.Zoom(0);
    EXPECT_DOUBLE_EQ(m_player.zoomFactor(), 1.0);
    EXPECT_EQ(pixel(15, 50), 0x00FF00u);
    // Starting from 1, a percentage above 100 takes the factor below 1: 100 / 125 is 0.8. The
    // picture may become smaller than its fitted size.
    m_player.Zoom(125);
    EXPECT_DOUBLE_EQ(m_player.zoomFactor(), 0.8);
}

// Scripts read the pointer through the screen pixels a clip is shown at: the
// widget tells the core how many there are per stage pixel, at load and as
// the widget's size and zoom change.
TEST_F(PlayerTest, TheCoreKnowsTheScreenPixelsPerStagePixel)
{
    struct Case {
        QSize size;
        int zoomPercent; // 0: none
        double scale;
    };
    // The stage is 100 x 100 and keeps its shape, so the shorter side of the widget decides: 300 x
    // 150 gives 1.5 and not 3. In the last case the 2.0 from the size is doubled by a zoom of 50
    // percent.
    const Case cases[] = {{{100, 100}, 0, 1.0}, {{200, 200}, 0, 2.0}, {{300, 150}, 0, 1.5}, {{200, 200}, 50, 4.0}};
    const QString path = save(framesMovie(2, 12));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " zoom " << c.zoomPercent);
        // The size is set before the movie, because the scripts of the first frame run during
        // `setMovie` and must already find the right scale.
        m_player.resize(c.size);
        m_player.setMovie(path);
        ASSERT_NE(m_player.core().engine(), nullptr);
        if (c.zoomPercent == 0) {
            EXPECT_DOUBLE_EQ(m_player.core().engine()->pixelScale, c.scale); // as the first frame ran
        } else {
            m_player.Zoom(c.zoomPercent);
            // After a zoom the scale is read once a real paint has taken place, so the widget is
            // shown, waited for and repainted. Hiding it again restores the state in which the
            // test began.
            m_player.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_player));
            m_player.repaint();
            EXPECT_DOUBLE_EQ(m_player.core().engine()->pixelScale, c.scale);
            m_player.hide();
        }
    }
}

TEST_F(PlayerTest, PaintToDrawsTheCurrentPictureAtAPoint)
{
    m_player.setMovie(save(framesMovie(2, 12)));
    m_player.Stop();
    QImage canvas(200, 150, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // The picture is 100 x 100 and covers 60..159 by 30..129 on the canvas. The probe at (65, 35)
    // is thus stage point (5, 5), the green background, and (110, 80) is the middle of the red
    // square. The other two points lie outside on either side.
    m_player.PaintTo(painter, QPoint(60, 30));
    painter.end();
    EXPECT_EQ(canvas.pixel(10, 10) & 0xFFFFFF, 0x000000u) << "outside the picture stays untouched";
    EXPECT_EQ(canvas.pixel(65, 35) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(canvas.pixel(110, 80) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.pixel(170, 140) & 0xFFFFFF, 0x000000u);
}

TEST_F(PlayerTest, QualityAndScaleNamesAndNumbersAgree)
{
    struct QualityCase {
        const char* name;
        int number;
    };
    // Names are matched without regard to case but read back exactly as they were set: "LOW"
    // selects 0 and remains "LOW".
    for (const QualityCase& c : {QualityCase{"High", 1}, {"low", 0}, {"LOW", 0}, {"AutoLow", 2}, {"autohigh", 3}}) {
        m_player.setQuality2(QString::fromLatin1(c.name));
        EXPECT_EQ(m_player.Quality(), c.number) << c.name;
        EXPECT_EQ(m_player.Quality2(), QString::fromLatin1(c.name));
    }
    m_player.setQuality(1);
    // After setting a number the name is the player's own choice, and it is compared in lower case
    // so that its spelling is left open.
    EXPECT_EQ(m_player.Quality2().toLower(), QStringLiteral("high"));
    struct ScaleCase {
        const char* name;
        int mode;
    };
    for (const ScaleCase& c : {ScaleCase{"ShowAll", 0}, {"noborder", 1}, {"ExactFit", 2}, {"NoScale", 3}}) {
        m_player.setScale(QString::fromLatin1(c.name));
        EXPECT_EQ(m_player.ScaleMode(), c.mode) << c.name;
    }
    m_player.setScaleMode(0);
    EXPECT_EQ(m_player.Scale(), QStringLiteral("ShowAll"));
    m_player.setWMode(QStringLiteral("Window"));
    m_player.setMenu(false);
    EXPECT_EQ(m_player.WMode(), QStringLiteral("Window"));
    EXPECT_FALSE(m_player.Menu());
}

TEST_F(PlayerTest, EventSoundStartsWithItsFrame)
{
    // 0.1 s of a 16-bit mono tone at 44 kHz, started on frame 0.
    std::vector<std::uint8_t> samples(4410 * 2);
    // Each sample takes two bytes, low byte first, and i / 2 is its number. The high byte makes it
    // 8192 for 50 samples and -8192 for the next 50, a square wave of 441 Hz. The tone is loud, so
    // silence in the output cannot come from the sound data.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        samples[i] = 0x00;
        samples[i + 1] = (i / 2) % 100 < 50 ? 0x20 : 0xE0;
    }
    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(12);
    movie.defineSound(9, 3, 3, true, false, 4410, samples);
    movie.startSound(9);
    movie.doAction(swf::Actions().stop());
    movie.showFrame();
    m_player.setMovie(save(movie));
    ASSERT_NE(m_player.soundMixer(), nullptr);
    // The voice counts as active although the output is muted. Muting affects what is mixed, not
    // whether a sound starts.
    EXPECT_EQ(m_player.soundMixer()->activeVoices(), 1);
    EXPECT_TRUE(m_player.soundMuted());
    // Muted output is silence, and no device is needed to get it.
    std::vector<std::int16_t> out(2 * 1000);
    // The mixer is asked for 1000 frames of two channels, so the buffer holds 2000 values.
    m_player.soundMixer()->mixInto(out.data(), 1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

// An ActionScript 3 movie plays as a bare timeline: the player says so on
// the stage, and a short looping timeline does not stack copies of its
// event sound (a movie of its own scripts restarts it each time round, as
// the reference does).
TEST_F(PlayerTest, ActionScript3MovieIsToldOnTheStageAndItsLoopingSoundsDoNotPileUp)
{
    // 1 s of a 16-bit mono tone, started on the first of two frames.
    std::vector<std::uint8_t> samples(44100 * 2);
    for (std::size_t i = 0; i < samples.size(); i += 2)
        samples[i + 1] = (i / 2) % 100 < 50 ? 0x20 : 0xE0;
    struct Case {
        const char* what;
        std::uint8_t attributes; // FileAttributes flags
        bool notice;
        bool piles; // copies of the sound play at once after ten times round
    };
    const Case cases[] = {
        {"ActionScript 3", 0x08, true, false},
        {"ActionScript 1/2", 0x00, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swf::SwfBuilder movie(9);
        // The attributes tag goes in ahead of the other tags, where the format expects it. The two
        // cases differ only in its first byte.
        movie.tag(69, {c.attributes, 0, 0, 0});
        movie.stage(100, 100).frameRate(12).setBackgroundColor(0xFFFFFF);
        movie.defineSound(9, 3, 3, true, false, 44100, samples);
        movie.startSound(9);
        movie.showFrame().showFrame();
        m_player.setMovie(save(movie));
        m_player.Play();
        // Stepping the core directly takes almost no real time, so a sound of one second is still
        // playing at the end. Nineteen steps through two frames come back to frame 0 nine times,
        // which makes ten starts with the one at load. The bound of 9 below leaves one to spare.
        for (int i = 0; i < 19; ++i)
            m_player.core().advanceFrame();
        if (c.piles)
            EXPECT_GE(m_player.soundMixer()->activeVoices(), 9);
        else
            EXPECT_EQ(m_player.soundMixer()->activeVoices(), 1);

        EXPECT_EQ(
            m_player.notice(), c.notice ? QStringLiteral("ActionScript 3 movie: its scripts are not run") : QString());
        // The widget shows the notice over the white stage; snapshots keep the movie's own picture.
        const QImage shown = m_player.grab().toImage();
        // The probe sits near the lower left corner, where the notice darkens the white stage. Its
        // height comes from the grabbed image itself. The next line reads the same corner through
        // `grabFrame`, which must still be white.
        EXPECT_EQ(qGray(shown.pixel(3, shown.height() - 3)) < 128, c.notice);
        EXPECT_EQ(pixel(3, 97), 0xFFFFFFu);
    }
}

// Clip event handlers of a sprite instance (the sprite covers 0..50 x 0..50).
TEST_F(PlayerTest, SpriteClipHandlersRunThroughTheInterpreter)
{
    // `Click` presses and releases at the same point. `Press` presses at the point but releases at
    // (99, 99), outside the sprite, which separates the release events from each other. `Wait`
    // sends no input and lets the clock run.
    enum class Input { None, Click, Press, Wait };
    struct Case {
        const char* what;
        std::uint32_t events;
        bool targetRoot; // the handler acts on the root, else on the clip itself
        swf::Actions actions;
        bool rootStops; // frame 0 of the root stops
        Input input;
        QPoint at;
        int frame; // expected root frame
        bool playing;
    };
    using C = flash::ClipAction;
    // Most handlers steer a stopped root, so the frame it ends on tells whether the handler ran; 0
    // means it did not. The last case turns this round: its `stop` reaches only the clip, so the
    // root, which has no stop of its own, must still be playing.
    const Case cases[] = {
        {"load", C::Load, true, swf::Actions().gotoFrame(4).stop(), true, Input::None, {}, 4, false},
        {"enterFrame", C::EnterFrame, true, swf::Actions().nextFrame(), true, Input::Wait, {}, 2, false},
        {"release inside", C::Release, true, swf::Actions().gotoFrame(3).stop(), true, Input::Click, {25, 25}, 3,
            false},
        {"release outside its shapes", C::Release, true, swf::Actions().gotoFrame(3).stop(), true, Input::Click,
            {75, 75}, 0, false},
        {"press", C::Press, true, swf::Actions().gotoFrame(2).stop(), true, Input::Press, {25, 25}, 2, false},
        {"release outside after a press inside", C::ReleaseOutside, true, swf::Actions().gotoFrame(3).stop(), true,
            Input::Press, {25, 25}, 3, false},
        {"release handler, released elsewhere", C::Release, true, swf::Actions().gotoFrame(3).stop(), true,
            Input::Press, {25, 25}, 0, false},
        {"a handler's own timeline is the clip", C::Load, false, swf::Actions().stop(), false, Input::None, {}, 0,
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swf::SwfBuilder movie(6);
        movie.stage(100, 100).frameRate(30).setBackgroundColor(0x00FF00);
        movie.defineShape(1, square(0, 0, 50, 50, kBlue));
        swf::Timeline inner;
        inner.placeObject2(swf::Place::of(1, 1));
        for (int f = 0; f < 3; ++f)
            inner.showFrame();
        movie.defineSprite(5, inner);
        swf::Actions handler;
        if (c.targetRoot)
            handler.raw(cliptest::kTargetRoot);
        // A zero byte ends an action list. Left in place, it would cut off the `kTargetSelf` bytes
        // that follow when the root is the target, so the handler is joined together without it.
        const std::vector<std::uint8_t> code = c.actions.bytes();
        handler.raw(std::span<const std::uint8_t>(code).first(code.size() - 1)); // without its closing 0
        if (c.targetRoot)
            handler.raw(cliptest::kTargetSelf);
        // The placement is put in as a ready-made tag body, since it has to carry the handler
        // along with the instance name.
        movie.tag(26, cliptest::placeWithHandlers(5, 1, "clip", {{c.events, handler}}));
        if (c.rootStops)
            movie.doAction(swf::Actions().stop());
        for (int f = 0; f < 6; ++f)
            movie.showFrame();
        m_player.setMovie(save(movie));
        m_player.show();
        switch (c.input) {
        case Input::None: break;
        case Input::Click: QTest::mouseClick(&m_player, Qt::LeftButton, {}, c.at); break;
        case Input::Press:
            QTest::mousePress(&m_player, Qt::LeftButton, {}, c.at);
            QTest::mouseRelease(&m_player, Qt::LeftButton, {}, QPoint(99, 99));
            break;
        case Input::Wait:
            // Only the handler moves a stopped root, one frame per tick.
            QTRY_VERIFY_WITH_TIMEOUT(m_player.CurrentFrame() >= c.frame, 3000);
            break;
        }
        // The `Wait` case has already met its "at least" condition and may have moved on by
        // another tick, so an exact frame is checked only where input or loading decides it.
        if (c.input != Input::Wait && c.frame >= 0) {
            EXPECT_EQ(m_player.CurrentFrame(), c.frame);
        }
        EXPECT_EQ(m_player.IsPlaying(), c.playing);
        // Unloading between cases gives the next one a player without the old clip and its
        // handlers.
        m_player.setMovie(QStringLiteral(":"));
    }
}

// A sprite takes the mouse as a button once a script gives it a handler
// (onPress, onRelease) at run time: no placement declared button events.
TEST_F(PlayerTest, ScriptHandlersMakeASpriteHearTheMouse)
{
    struct Case {
        const char* handler;
        bool clickOnly; // press and release there, else press there and release elsewhere
        QPoint at;
        int frame; // expected root frame
    };
    // `onPress` needs only the press inside the square, while `onRelease` needs the release there
    // as well. A press at (75, 75) misses the sprite, and the root stays on frame 0.
    const Case cases[] = {
        {"onPress", false, {25, 25}, 2},
        {"onRelease", true, {25, 25}, 2},
        {"onRelease", false, {25, 25}, 0},
        {"onPress", true, {75, 75}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + (c.clickOnly ? " click " : " press ") + std::to_string(c.at.x()));
        swf::SwfBuilder movie(6);
        movie.stage(100, 100).frameRate(30);
        movie.defineShape(1, square(0, 0, 50, 50, kBlue));
        swf::Timeline inner;
        inner.placeObject2(swf::Place::of(1, 1));
        inner.showFrame();
        movie.defineSprite(5, inner);
        swf::Place place = swf::Place::of(5, 1);
        // The script looks the clip up by this instance name in order to hang the handler on it.
        place.name = "clip";
        movie.placeObject2(place);
        swf::Actions body;
        // A method call takes its operands off the stack from the top: the name, the object, the
        // number of arguments, then the arguments. They are therefore pushed the other way round,
        // with 3.0 first. `Pop` discards the result. `gotoAndStop` counts from 1, so 3 shows up as
        // `CurrentFrame()` 2.
        body.push(3.0).push(1.0).push("_root").op(GetVariable).push("gotoAndStop").op(CallMethod).op(Pop);
        swf::Actions script;
        script.stop();
        // `SetMember` wants the object, the member name and the value in that order. The clip and
        // the handler name are pushed first, and the unnamed function then stays on the stack as
        // the value.
        script.push("clip").op(GetVariable).push(c.handler).defineFunction("", {}, body).op(SetMember);
        movie.doAction(script);
        for (int f = 0; f < 3; ++f)
            movie.showFrame();
        m_player.setMovie(save(movie));
        m_player.show();
        if (c.clickOnly) {
            QTest::mouseClick(&m_player, Qt::LeftButton, {}, c.at);
        } else {
            QTest::mousePress(&m_player, Qt::LeftButton, {}, c.at);
            QTest::mouseRelease(&m_player, Qt::LeftButton, {}, QPoint(99, 99));
        }
        EXPECT_EQ(m_player.CurrentFrame(), c.frame);
        m_player.setMovie(QStringLiteral(":"));
    }
}

// The widget steps the Stage itself: a movie a script loads arrives while
// the root stands still.
TEST_F(PlayerTest, MovieLoadedIntoAClipArrivesWhileTheRootIsStopped)
{
    swf::SwfBuilder child(6);
    child.stage(100, 100);
    // The child acts on `_level0`, the movie that loaded it, and not on its own timeline. Its
    // arrival can thus be seen from outside as the root moving to frame 2.
    child.doAction(
        swf::Actions().push(3.0).push(1.0).push("_level0").op(GetVariable).push("gotoAndStop").op(CallMethod).op(Pop));
    child.showFrame();
    // Saved in the same folder as the main movie, because the script names it by a relative path.
    save(child, QStringLiteral("child.swf"));

    swf::SwfBuilder movie(6);
    movie.stage(100, 100).frameRate(30);
    swf::Timeline inner;
    inner.showFrame();
    movie.defineSprite(5, inner);
    swf::Place place = swf::Place::of(5, 1);
    place.name = "holder";
    movie.placeObject2(place);
    swf::Actions script;
    script.stop();
    script.push("child.swf").push(1.0).push("holder").op(GetVariable).push("loadMovie").op(CallMethod).op(Pop);
    movie.doAction(script);
    for (int f = 0; f < 3; ++f)
        movie.showFrame();
    m_player.setMovie(save(movie));
    // The root has stopped on frame 0 and has no handler of its own, so only the loaded child can
    // bring it to frame 2. The check waits on the player's real clock.
    QTRY_COMPARE_WITH_TIMEOUT(m_player.CurrentFrame(), 2, 3000);
    m_player.setMovie(QStringLiteral(":"));
}

// The ready states each kind of Movie text passes through, in order, with
// what the callers read once the last one is reached.
TEST_F(PlayerTest, ReadyStatesInOrderForEachKindOfMovie)
{
    const QString good = save(framesMovie(3, 12));
    QFile junk(m_dir.filePath(QStringLiteral("junk.swf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie");
    junk.close();
    swf::SwfBuilder empty(6);
    // A movie with a proper header but no frame at all. It has to be treated like a broken file,
    // not like a loaded movie of length 0.
    empty.stage(100, 100).frameCount(0);
    const QString noFrames = save(empty, QStringLiteral("empty.swf"));
    const auto bytes = framesMovie(4, 12).bytes();
    // `QByteArray` makes its own copy here, so the data handed to `setMovieData` does not depend
    // on the builder's vector.
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));

    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<int> states;
        int currentFrame;
        int totalFrames;
    };
    // Three patterns cover the table: a movie that loads goes through 1, 3 and 4, one that fails
    // goes from 1 straight to 4, and a text meaning no movie gives 3 alone. A single blank counts
    // as no movie, not as a missing file.
    const Case cases[] = {
        {"a movie file", [&] { m_player.setMovie(good); }, {1, 3, 4}, 0, 3},
        {"a file that is no movie", [&] { m_player.setMovie(junk.fileName()); }, {1, 4}, -1, 0},
        {"a missing file", [&] { m_player.setMovie(m_dir.filePath(QStringLiteral("gone.swf"))); }, {1, 4}, -1, 0},
        {"a movie without frames", [&] { m_player.setMovie(noFrames); }, {1, 4}, -1, 0},
        {"\":\"", [&] { m_player.setMovie(QStringLiteral(":")); }, {3}, -1, 0},
        {"empty", [&] { m_player.setMovie(QString()); }, {3}, -1, 0},
        {"one blank", [&] { m_player.setMovie(QStringLiteral(" ")); }, {3}, -1, 0},
        {"bytes in memory", [&] { m_player.setMovieData(data, QStringLiteral("appended")); }, {1, 3, 4}, 0, 4},
    };
    for (const Case& c : cases) {
        m_player.setMovie(good); // every case starts from a loaded movie
        ASSERT_EQ(m_player.ReadyState(), 4);
        // Created after the reload, so the states of the good movie are not mixed with those of
        // the case. A fresh spy in each round also starts from an empty list.
        QSignalSpy spy(&m_player, &TShockwaveFlash::readyStateChanged);
        c.set();
        std::vector<int> seen;
        for (const auto& args : spy)
            seen.push_back(args.at(0).toInt());
        // The whole sequence is compared, so a repeated, missing or misplaced state fails even
        // when the final one is right.
        EXPECT_EQ(seen, c.states) << c.what;
        EXPECT_EQ(m_player.ReadyState(), c.states.back()) << c.what;
        EXPECT_EQ(m_player.CurrentFrame(), c.currentFrame) << c.what;
        EXPECT_EQ(m_player.FrameNum(), c.currentFrame) << c.what;
        EXPECT_EQ(m_player.TotalFrames(), c.totalFrames) << c.what;
    }
}

} // namespace
