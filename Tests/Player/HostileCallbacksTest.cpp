// Scripts that throw, or recurse until the player stops them, from every
// kind of callback the player runs: nothing they do leaves the player core,
// and the movie plays on.
#include "Player/PlayerCore.h"
#include "Player/Model/Movie.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A socket whose server refused it: the movie hears onConnect(false).
class RefusedChannel : public flash::SocketChannel {
public:
    State state() override { return State::Closed; }
    void send(const std::string&) override {}
    std::string receive() override { return {}; }
    void close() override {}
};

constexpr int kFrames = 4;

TEST(HostileCallbacks, NothingAScriptDoesLeavesThePlayerAndTheMoviePlaysOn)
{
    for (const swf::hostile::Ending& ending : swf::hostile::endings()) {
        for (const swf::hostile::CallbackCase& c : swf::hostile::throwingCallbacks()) {
            const std::string label = std::string(c.name) + " " + ending.name;
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            for (const auto& [name, contents] : c.files)
                std::ofstream(dir.filePath(QString::fromStdString(name)).toStdString(), std::ios::binary) << contents;
            const auto movie = flash::Movie::parse(swf::hostile::callbackMovie(c, ending, kFrames).bytes());
            ASSERT_TRUE(movie) << label;
            flash::PlayerOptions options;
            options.loadBaseFolder = dir.path().toStdString();
            options.outside.connectSocket = [](const std::string&, int) { return std::make_shared<RefusedChannel>(); };
            flash::PlayerCore core(movie, std::move(options));
            std::vector<std::string> lines;
            core.onTrace = [&](const std::string& s) { lines.push_back(s); };
            const QPointF middle(100, 50);
            try {
                for (int frame = 1; frame <= kFrames; ++frame) {
                    core.advanceFrame();
                    if (c.trigger == swf::hostile::Trigger::Click) {
                        core.mouseMove(middle);
                        core.mouseDown(middle);
                        core.mouseUp(middle);
                    } else if (c.trigger == swf::hostile::Trigger::Key) {
                        core.keyDown(37, 0);
                        core.keyUp(37, 0);
                    }
                }
            } catch (...) {
                ADD_FAILURE() << label << ": a script's end left the player";
                continue;
            }
            EXPECT_EQ(core.currentFrame(), kFrames - 1) << label << ": the timeline stopped";
            // A throw ends only its own handler: the last frame's script runs.
            // (A stop ends every script of its frame, as an over-long one does.)
            if (std::string_view(ending.name) == "throw") {
                EXPECT_NE(std::find(lines.begin(), lines.end(), "frame " + std::to_string(kFrames)), lines.end())
                    << label;
            }
        }
    }
}

// A callback that never ends costs the movie one budget, not one a frame:
// its scripts stay stopped, its timeline plays on.
TEST(HostileCallbacks, AnEndlessCallbackStopsTheMoviesScriptsOnce)
{
    constexpr int frames = 8;
    for (const swf::hostile::CallbackCase& c : swf::hostile::throwingCallbacks()) {
        if (!swf::hostile::comesRound(c.name))
            continue;
        const auto movie =
            flash::Movie::parse(swf::hostile::callbackMovie(c, swf::hostile::endlessLoop(), frames).bytes());
        ASSERT_TRUE(movie) << c.name;
        flash::PlayerOptions options;
        options.limits.frameBudgetMs = 20;
        flash::PlayerCore core(movie, std::move(options));
        std::vector<std::string> stops;
        core.onScriptsStopped = [&](const std::string& s) { stops.push_back(s); };
        for (int frame = 1; frame <= frames; ++frame)
            core.advanceFrame();
        EXPECT_EQ(stops, std::vector<std::string>{flash::kScriptSlowMessage}) << c.name;
        EXPECT_EQ(core.currentFrame(), frames - 1) << c.name;
    }
}

// Timers whose calls are short never reach a loop's check of the budget:
// each call checks it itself. With no budget at all, none runs.
TEST(HostileCallbacks, EveryTimerCallChecksTheFramesBudget)
{
    swf::SwfBuilder b(7);
    // Straight code (no jump reads the clock): three intervals that trace.
    b.doAction(swf::hostile::compile("'f' (){ 'tick' trace } set 0 'f' get 2 'setInterval' call pop "
                                     "0 'f' get 2 'setInterval' call pop 0 'f' get 2 'setTimeout' call pop"))
        .showFrame();
    b.showFrame();
    flash::PlayerOptions options;
    options.limits.frameBudgetMs = 0;
    flash::PlayerCore core(flash::Movie::parse(b.bytes()), std::move(options));
    std::vector<std::string> lines, stops;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.onScriptsStopped = [&](const std::string& s) { stops.push_back(s); };
    core.advanceFrame();
    core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(stops, std::vector<std::string>{flash::kScriptSlowMessage});
}

} // namespace
