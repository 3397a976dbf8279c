// The headless player core: one call per frame, a movie that grows as its
// bytes arrive, input in stage pixels, and outward requests as callbacks.
#include "Player/PlayerCore.h"
#include "Player/Model/Movie.h"
#include "Player/Media/SoundMixer.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Tools/Fixtures/HostileScripts.h"
#include "Platform/Core/Termination.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

using swf::Actions;

// The movie comes back shared and const, so a test can start several cores on one parse.
std::shared_ptr<const flash::Movie> parse(std::span<const std::uint8_t> bytes)
{
    return flash::Movie::parse(bytes);
}

// _root[method](args...) with its answer dropped.
Actions& callRoot(Actions& a, const char* method, const std::vector<std::string>& args)
{
    // Arguments go on last first, so that the first one ends up nearest the top, where CallMethod
    // takes it. For {"vars.txt"} the stack grows as "vars.txt", 1, _root, "loadVariables".
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push(*it);
    // The count has to sit right above the arguments, since it tells CallMethod how many to take.
    // The closing Pop keeps the stack level for whatever actions the caller adds next.
    return a.push(static_cast<double>(args.size())).push("_root").op(GetVariable).push(method).op(CallMethod).op(Pop);
}

// Frame 1 empty, frame 2 defines sprite 3 and exports it as "late", frame 3
// attaches it and traces its type.
swf::SwfBuilder lateExport()
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.showFrame();
    swf::Timeline inner;
    inner.showFrame();
    b.defineSprite(3, inner);
    // An ExportAssets body: the count 1 and the character id 3, each in two bytes with the low one
    // first, then the name with its closing zero.
    b.tag(56, {1, 0, 3, 0, 'l', 'a', 't', 'e', 0});
    b.showFrame();
    Actions a;
    // Pushed in reverse, this is _root.attachMovie("late", "x", 1): depth, new name, export name,
    // then the argument count 3.
    a.push(1.0)
        .push("x")
        .push("late")
        .push(3.0)
        .push("_root")
        .op(GetVariable)
        .push("attachMovie")
        .op(CallMethod)
        .op(Pop);
    // If the export was not found, x stays unset and typeof gives "undefined" in place of
    // "movieclip".
    a.push("x").op(GetVariable).op(TypeOf).op(Trace).stop();
    b.doAction(a).showFrame();
    return b;
}

// The StopSounds action silences every sound playing, whoever started it.
TEST(PlayerCore, TheStopSoundsActionStopsEverySound)
{
    swf::SwfBuilder b(6);
    // Both sounds must still be playing when the voices are counted, so each is far longer than
    // the two frames need; otherwise a count of zero later would prove nothing.
    const std::vector<std::uint8_t> samples(11025, 0x80); // a second at 11025 Hz
    b.defineSound(9, 0, 1, false, false, 11025, samples);
    b.defineSound(10, 0, 1, false, false, 11025, samples);
    b.startSound(9).showFrame();
    b.startSound(10).showFrame();
    Actions stop;
    stop.op(StopSounds);
    b.doAction(stop).showFrame();
    b.showFrame();

    flash::SoundMixer::setGlobalMute(true);
    // Declared before the core, which is handed its address, so that the mixer is destroyed after
    // it.
    flash::SoundMixer mixer;
    flash::PlayerCore core(parse(b.bytes()));
    core.setSoundOutput(&mixer);
    core.advanceFrame();
    core.advanceFrame();
    // Muting does not lower the count: both voices must be there before the action frame for the
    // drop to zero to mean anything.
    ASSERT_EQ(mixer.activeVoices(), 2);
    core.advanceFrame();
    EXPECT_EQ(mixer.activeVoices(), 0);
    core.setSoundOutput(nullptr);
}

TEST(PlayerCore, ScriptsFindWhatLaterFramesExportOnceTheyArrive)
{
    const swf::SwfBuilder b = lateExport();
    const auto bytes = b.bytes();
    // Tag 1 is ShowFrame. It has no body, only a two-byte header, so adding 2 to its offset cuts
    // the file just after the first frame ends.
    const std::size_t firstFrame = b.offsetsOf(1).front() + 2;
    const auto head = parse(std::span(bytes).first(firstFrame));
    ASSERT_TRUE(head);
    ASSERT_EQ(head->framesLoaded(), 1);

    flash::PlayerCore core(head);
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    // More calls than loaded frames: the core must neither run past the one frame it has nor fail.
    for (int i = 0; i < 3; ++i)
        core.advanceFrame();
    EXPECT_EQ(core.currentFrame(), 0) << "the root waits on its last loaded frame";
    // The longer movie is parsed again from the first byte; extend takes the whole of it, not just
    // the bytes that were lacking.
    ASSERT_TRUE(core.extend(parse(bytes)));
    // The engine has to move to the longer movie too, since attachMovie in frame 3 looks up an
    // export that the first parse did not hold.
    EXPECT_EQ(core.engine()->movie().framesLoaded(), 3) << "the scripts see the same movie as the stage";
    for (int i = 0; i < 3; ++i)
        core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{"movieclip"});
}

TEST(PlayerCore, OneCallPerFrameFromTheFirst)
{
    swf::SwfBuilder b(6);
    for (int f = 0; f < 4; ++f)
        b.doAction(Actions().push("frame " + std::to_string(f)).op(Trace)).showFrame();
    flash::PlayerCore core(parse(b.bytes()));
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    // Building the core runs nothing; the first call to advanceFrame plays frame 1 instead of
    // stepping past it.
    EXPECT_FALSE(core.started());
    core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{"frame 0"});
    core.advanceFrame();
    core.advanceFrame();
    EXPECT_EQ(lines, (std::vector<std::string>{"frame 0", "frame 1", "frame 2"}));

    // An inert core plays the timeline and runs nothing.
    flash::PlayerOptions inert;
    // With scripts off no engine is made at all, so engine() is null and callers must check it
    // before use.
    inert.scripts = false;
    flash::PlayerCore quiet(parse(b.bytes()), inert);
    quiet.onTrace = [&](const std::string& s) { lines.push_back(s); };
    for (int i = 0; i < 3; ++i)
        quiet.advanceFrame();
    // currentFrame counts from 0, so three calls end on 2.
    EXPECT_EQ(quiet.currentFrame(), 2);
    EXPECT_EQ(quiet.engine(), nullptr);
    // Both cores add to the same list, so a script run by the quiet one would show up as a fourth
    // line.
    EXPECT_EQ(lines.size(), 3u);
}

// 25 fps. Frame 1 reads getTimer() until `waitMs` went by and traces how
// long it waited; every later frame traces getTimer().
std::shared_ptr<const flash::Movie> clockMovie(double waitMs)
{
    swf::SwfBuilder b(6);
    b.frameRate(25);
    Actions first;
    first.push("t0").op(GetTime).op(SetVariable);
    // Byte offset of the loop's first action, which the branch below jumps back to.
    const std::size_t top = first.size();
    first.push("t").op(GetTime).op(SetVariable);
    // Leaves true while t - t0 < waitMs. With waitMs 0 the first test is already false (0 < 0), so
    // the loop runs once.
    first.push("t").op(GetVariable).push("t0").op(GetVariable).op(Subtract).push(waitMs).op(Less2);
    // A branch is measured from the end of the If action, which takes 5 bytes: code, two of
    // length, two of offset. Going back over the loop body plus those 5 lands exactly on top.
    first.branchIf(static_cast<std::int16_t>(-static_cast<int>(first.size() - top + 5)));
    first.push("t").op(GetVariable).push("t0").op(GetVariable).op(Subtract).op(Trace);
    b.doAction(first).showFrame();
    for (int f = 0; f < 2; ++f)
        b.doAction(Actions().op(GetTime).op(Trace)).showFrame();
    return parse(b.bytes());
}

TEST(PlayerCore, ScriptTimeIsRealOrOneFramePeriodPerFrame)
{
    // Real: time goes on while a script runs.
    flash::PlayerOptions real;
    real.clock = flash::ScriptClock::Real;
    // Set well above the 200 ms wait, so that the script budget does not end the loop first.
    real.limits.frameBudgetMs = 60000;
    flash::PlayerCore live(clockMovie(200), real);
    std::vector<std::string> lines, stops;
    live.onTrace = [&](const std::string& s) { lines.push_back(s); };
    live.onScriptsStopped = [&](const std::string& s) { stops.push_back(s); };
    live.advanceFrame();
    ASSERT_EQ(lines.size(), 1u);
    // The loop only ends once the script has seen 200 ms go by, so a bound of 150 leaves slack.
    EXPECT_GE(std::stod(lines[0]), 150);
    EXPECT_TRUE(stops.empty());

    // Fixed: each frame is exactly 1000/25 ms, however long it took.
    lines.clear();
    // Default options give the fixed clock. The wait is 0, so frame 1 traces a difference of 0,
    // and the next two trace getTimer() itself: 40, then 80.
    flash::PlayerCore fixed(clockMovie(0));
    fixed.onTrace = [&](const std::string& s) { lines.push_back(s); };
    for (int i = 0; i < 3; ++i)
        fixed.advanceFrame();
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "40", "80"}));
}

// What the core is given reaches the scripts as the engine is made: the
// screen System.capabilities tells of, and the movie's own address.
TEST(PlayerCore, ScriptsSeeTheScreenAndTheAddressTheCoreIsGiven)
{
    swf::SwfBuilder b(6);
    Actions a;
    for (const char* name : {"screenResolutionX", "screenResolutionY", "serverString"})
        a.push("System").op(GetVariable).push("capabilities").op(GetMember).push(name).op(GetMember).op(Trace);
    a.push("_root").op(GetVariable).push("_url").op(GetMember).op(Trace);
    b.doAction(a.stop()).showFrame();
    const auto movie = parse(b.bytes());
    ASSERT_TRUE(movie);
    struct Case {
        const char* name;
        int width, height;
        const char* movieUrl;
        const char* movieAddress;
        const char* x;
        const char* y;
        const char* server; // in serverString
        const char* url;
    };
    // A screen counts only if both sides are given: 1280 by 0 falls back to 1024 by 768 as a
    // whole, not side by side. The movieUrl shows up as _url when movieAddress is empty.
    const Case cases[] = {
        {"no screen given", 0, 0, "", "file:///movies/a.swf", "1024", "768", "R=1024x768", "file:///movies/a.swf"},
        {"a screen", 1280, 1024, "", "file:///movies/a.swf", "1280", "1024", "R=1280x1024", "file:///movies/a.swf"},
        {"half a screen", 1280, 0, "", "", "1024", "768", "R=1024x768", ""},
        {"the network address when no other", 800, 600, "http://example.test/a.swf", "", "800", "600", "R=800x600",
            "http://example.test/a.swf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash::PlayerOptions options;
        options.screenWidth = c.width;
        options.screenHeight = c.height;
        options.movieUrl = c.movieUrl;
        options.movieAddress = c.movieAddress;
        // The options are filled in before this line because the engine takes them as it is made,
        // hence a new core for each case.
        flash::PlayerCore core(movie, options);
        std::vector<std::string> lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], c.x);
        EXPECT_EQ(lines[1], c.y);
        // serverString packs many fields into one string, so only its resolution part is looked
        // for.
        EXPECT_NE(lines[2].find(c.server), std::string::npos) << lines[2];
        EXPECT_EQ(lines[3], c.url);
    }
}

TEST(PlayerCore, RandomNumbersStartAfreshUnlessASeedIsAsked)
{
    // Traces random(1000000) and Math.random() three times each.
    swf::SwfBuilder b(6);
    Actions a;
    for (int i = 0; i < 3; ++i) {
        a.push(1000000.0).op(RandomNumber).op(Trace); // random
        // The 0 is the argument count of Math.random().
        a.push(0.0).push("Math").op(GetVariable).push("random").op(CallMethod).op(Trace);
    }
    b.doAction(a.stop()).showFrame();
    const auto movie = parse(b.bytes());
    ASSERT_TRUE(movie);
    // Plays the movie's one frame on a core of its own, so nothing drawn in one run carries over
    // to the next. An empty seed asks for a fresh start.
    auto run = [&](std::optional<std::uint32_t> seed) {
        flash::PlayerOptions options;
        options.randomSeed = seed;
        flash::PlayerCore core(movie, options);
        std::vector<std::string> lines;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.advanceFrame();
        EXPECT_EQ(lines.size(), 6u);
        return lines;
    };
    // Three independent draws out of a million would all agree about once in 10^18 runs, so a
    // chance match is no concern.
    EXPECT_NE(run(std::nullopt), run(std::nullopt)) << "two starts draw the same numbers";
    EXPECT_EQ(run(flash::kFixedRandomSeed), run(flash::kFixedRandomSeed));
    EXPECT_NE(run(1), run(2));
}

TEST(PlayerCore, ScriptsStoppedForRunningTooLongStayStoppedUntilResumed)
{
    swf::SwfBuilder b(6);
    // A Jump is 5 bytes long and its offset counts from its end, so -5 leads back to the Jump
    // itself.
    b.doAction(Actions().jump(-5)).showFrame(); // an endless loop
    for (int f = 1; f < 6; ++f)
        b.doAction(Actions().push("frame " + std::to_string(f)).op(Trace)).showFrame();
    flash::PlayerOptions options;
    options.limits.frameBudgetMs = 30;
    flash::PlayerCore core(parse(b.bytes()), options);
    std::vector<std::string> lines, stops;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.onScriptsStopped = [&](const std::string& s) { stops.push_back(s); };
    core.advanceFrame();
    EXPECT_EQ(stops, std::vector<std::string>{flash::kScriptSlowMessage});
    core.advanceFrame();
    core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{}) << "no later frame's script runs";
    EXPECT_EQ(core.currentFrame(), 2) << "the timeline goes on";
    // Scripts passed over while stopped are not made up for: the next line traced is "frame 3",
    // and frames 1 and 2 stay silent.
    core.resumeScripts(); // the user let them go on
    core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{"frame 3"});
    core.haltScripts();
    core.advanceFrame();
    core.advanceFrame();
    EXPECT_EQ(lines, std::vector<std::string>{"frame 3"}) << "none runs once halted";
    EXPECT_EQ(core.currentFrame(), 5) << "the timeline goes on";
    // Halting from outside is not reported: the only message is still the one for the endless
    // loop.
    EXPECT_EQ(stops.size(), 1u);
}

// A program asked to close by a signal cannot close while a script runs on
// its main thread: the script ends at its next budget check instead, in the
// interpreter (seconds of counting) or in a built-in's work in one call (a
// split into a million parts, a bitmap of 16 MB), not when that returns.
TEST(PlayerCore, ATerminationRequestEndsARunningScript)
{
    using namespace swf::hostile;
    const struct {
        const char* name;
        Actions work;
    } cases[] = {
        {"count", loop("i", 3000000, compile("'x' 1 set"))},
        {"split", compile("'parts' '' 1 's' get 'split' callm set")},
        {"bitmap", compile("'b' 2000 2000 2 'flash' get 'display' getm 'BitmapData' newm set")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One character doubled 20 times gives 2^20 = 1,048,576. This is built before "before" is
        // traced, so the request cannot cut the setup short.
        Actions a = compile("'s' 'x' set");
        append(a, loop("i", 20, compile("'s' 's' get 's' get add set"))); // a million characters
        append(a, compile("'before' trace"));
        append(a, c.work);
        append(a, compile("'after' trace"));
        swf::SwfBuilder b(8);
        b.doAction(a).showFrame();
        flash::PlayerOptions options;
        // Ten minutes, so that only the termination request can be what ends the script.
        options.limits.frameBudgetMs = 600000;
        flash::PlayerCore core(parse(b.bytes()), options);
        std::vector<std::string> lines;
        core.onTrace = [&](const std::string& s) {
            lines.push_back(s);
            // The callback runs in the middle of the script, so the request is already pending
            // when the work under test begins.
            platform::requestTermination();
        };
        core.advanceFrame();
        // The request belongs to the whole process, not to the core; left standing, it would end
        // the next case's script as well.
        platform::clearTerminationRequest();
        EXPECT_EQ(lines, std::vector<std::string>{"before"}) << "the work is cut short";
    }
}

TEST(PlayerCore, RequestsGoToTheOwner)
{
    swf::SwfBuilder b(6);
    Actions a;
    // The "FSCommand:" prefix sends the second call to onFsCommand, with the rest of the address
    // as the command and the target as its arguments.
    a.getURL("http://example.com/page", "_blank").getURL("FSCommand:quit", "now");
    callRoot(a, "loadVariables", {"vars.txt"});
    b.doAction(a).showFrame();
    flash::PlayerCore core(parse(b.bytes()));
    // One list for the three callbacks, so the order between them is checked too.
    std::vector<std::string> heard;
    core.onNavigate = [&](const std::string& url, const std::string& target, const flash::UrlForm&) {
        heard.push_back("go " + url + " " + target);
    };
    core.onFsCommand = [&](const std::string& c, const std::string& args) { heard.push_back("fs " + c + " " + args); };
    core.onFetch = [&](const flash::FetchRequest& r) { heard.push_back("fetch " + r.url + " " + r.method); };
    core.advanceFrame();
    EXPECT_EQ(
        heard, (std::vector<std::string>{"go http://example.com/page _blank", "fs quit now", "fetch vars.txt GET"}));
}

// A 40x40 button at the stage's top left that traces on press, on release
// and on the key "a".
swf::SwfBuilder buttonMovie()
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    // Shape bounds are in twips, 20 to a pixel: 800 makes 40 pixels.
    b.defineShape(1, swf::Shape::rectangle({0, 800, 0, 800}, swf::Fill::solid(0xFF0000FF)));
    swf::ButtonRecord up;
    up.character = 1;
    swf::ButtonAction press, release, key;
    press.conditions = 0x0004; // over up to over down
    press.actions.push("press").op(Trace);
    release.conditions = 0x0008;
    release.actions.push("release").op(Trace);
    // The key sits in the top 7 bits of the conditions, above the 9 mouse bits: 97 << 9 is 49664,
    // which still fits 16 bits.
    key.conditions = static_cast<std::uint16_t>('a' << 9);
    key.actions.push("key a").op(Trace);
    b.defineButton2(2, {up}, {press, release, key});
    b.placeObject2(swf::Place::of(2, 1));
    b.showFrame();
    return b;
}

TEST(PlayerCore, InputReachesButtonsAndListenersInStagePixels)
{
    flash::PlayerCore core(parse(buttonMovie().bytes()));
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    // The button is only on the stage once the first frame has been played, so this must come
    // before any input.
    core.advanceFrame();
    core.mouseMove({80, 80});
    EXPECT_FALSE(core.overButton());
    core.mouseMove({10, 10});
    EXPECT_TRUE(core.overButton());
    core.mouseDown({10, 10});
    core.mouseUp({10, 10});
    core.mouseDown({80, 80}); // outside: nothing
    core.mouseUp({80, 80});
    // The key code is 65 and the character 97; the button's condition holds the 97.
    core.keyDown('A', U'a');
    core.keyUp('A', U'a');
    EXPECT_EQ(lines, (std::vector<std::string>{"press", "release", "key a"}));
    // The last event was at 80, and the engine keeps it in pixels; in twips it would be 1600.
    EXPECT_DOUBLE_EQ(core.engine()->m_mouseX, 80);
}

} // namespace
