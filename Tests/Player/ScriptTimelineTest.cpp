// The virtual machine against a small tree of timelines (root, a, a.b, c):
// which timeline each byte program drives and how, that target paths resolve,
// and that hostile code ends safely and leaves the movie playing.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

// Runs hand-assembled action byte code against a movie of four timelines and compares what moved,
// stopped, started or was traced. Small helpers build actions as byte vectors that cat() joins;
// treeMovie() supplies the movie, and Fixture plays it up to a common start, with every timeline
// on its second frame. effects() runs a program on two fresh Fixtures, one playing and one
// stopped, and turns the differences from that start into sorted text. The tests of paths, loaded
// frames and malformed code use a Fixture directly; optionsWith() carries script limits into its
// core.
flash::PlayerOptions optionsWith(const flash::ScriptLimits& limits)
{
    flash::PlayerOptions o;
    o.limits = limits;
    return o;
}

using Code = std::vector<std::uint8_t>;

// Byte-code helpers for the cases below.
Code op(std::uint8_t code)
{
    return {code};
}
// A record is the code, the payload length in two bytes, low byte first, and the payload:
// rec(GotoFrame, {7, 0}) gives the code, 2, 0, 7, 0. The length does not count the three header
// bytes, and a payload must stay below 65536 bytes to fit it.
Code rec(std::uint8_t code, const Code& payload)
{
    Code b{code, static_cast<std::uint8_t>(payload.size()), static_cast<std::uint8_t>(payload.size() >> 8)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
Code str(const std::string& s)
{
    Code b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
Code pushString(const std::string& s)
{
    Code p{push::String};
    const Code t = str(s);
    p.insert(p.end(), t.begin(), t.end());
    return rec(Push, p);
}
Code pushInt(std::int32_t v)
{
    return rec(Push, {push::Integer, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}
Code pushBool(bool v)
{
    return rec(Push, {push::Boolean, static_cast<std::uint8_t>(v ? 1 : 0)});
}
Code cat(std::initializer_list<Code> parts)
{
    Code out;
    for (const Code& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The offset counts from the end of the five-byte jump record, so 1 skips one single-byte action
// and -5 lands on the jump itself. Negative offsets are written as two's complement, -5 as FB FF.
Code jump(std::uint8_t code, std::int16_t offset)
{
    return rec(
        code, {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(static_cast<std::uint16_t>(offset) >> 8)});
}
Code builder(const swf::Actions& a)
{
    Code b = a.bytes();
    b.pop_back(); // the closing 0
    return b;
}

// root (12 frames, "menu" on 3, "intro" on 5) holds a (12 frames) and c
// (12 frames); a holds b (12 frames, "loop" on 4).
std::shared_ptr<const flash::Movie> treeMovie()
{
    // A label goes in before the showFrame that closes its frame. Counting starts at 1, so the
    // default labelAt of 0 sets none.
    auto frames = [](swf::Timeline& t, int count, int labelAt = 0, const char* label = nullptr) {
        for (int i = 1; i <= count; ++i) {
            if (i == labelAt)
                t.frameLabel(label);
            t.showFrame();
        }
    };
    swf::Timeline b;
    frames(b, 12, 4, "loop");
    swf::Timeline a;
    swf::Place pb = swf::Place::of(10, 1);
    pb.name = "b";
    a.placeObject2(pb);
    frames(a, 12);
    swf::Timeline c;
    frames(c, 12);
    swf::SwfBuilder movie(7);
    movie.defineSprite(10, b).defineSprite(11, a).defineSprite(12, c);
    swf::Place pa = swf::Place::of(11, 1);
    pa.name = "a";
    swf::Place pc = swf::Place::of(12, 2);
    pc.name = "c";
    movie.placeObject2(pa).placeObject2(pc);
    // Two showFrames close frames 1 and 2, which puts "menu" on 3; two more put "intro" on 5, and
    // the last 8 bring the total to 12.
    movie.showFrame().showFrame();
    movie.frameLabel("menu");
    movie.showFrame().showFrame();
    movie.frameLabel("intro");
    frames(movie, 8);
    auto parsed = flash::Movie::parse(movie.bytes());
    EXPECT_TRUE(parsed);
    return parsed;
}

// Members are initialised in the order declared: the movie before the core that plays it, then the
// references and root taken from that core. The callbacks capture `this`, so a Fixture has to stay
// where it was built.
struct Fixture {
    std::shared_ptr<const flash::Movie> movie = treeMovie();
    flash::PlayerCore core;
    flash::Stage& stage;
    flash::ScriptEngine& engine;
    std::vector<std::string> log;
    flash::DisplayObject* root = &stage.root();
    flash::DisplayObject* a = nullptr;
    flash::DisplayObject* b = nullptr;
    flash::DisplayObject* c = nullptr;

    explicit Fixture(bool playing = true, flash::ScriptLimits limits = {})
        : core(movie, optionsWith(limits)), stage(*core.stage()), engine(*core.engine())
    {
        engine.onTrace = [this](const std::string& s) { log.push_back("trace " + s); };
        engine.onUrl = [this](const std::string& url, const std::string& target, const flash::UrlForm&) {
            log.push_back("url " + url + " " + target);
        };
        core.advanceFrame();
        a = root->childByName("a");
        b = a ? a->childByName("b") : nullptr;
        c = root->childByName("c");
        // Every timeline on its second frame, all playing or all stopped.
        for (flash::DisplayObject* t : clips()) {
            // Value(2) is a 1-based frame number; currentFrame() then reads 1, the start that
            // effects() compares with.
            if (t)
                engine.gotoFrame(*t, flash::Value(2), playing);
        }
        engine.processEnteredFrames();
        engine.beginFrame();
    }
    // Looked up again each time: a goto back may have placed them anew.
    std::vector<flash::DisplayObject*> clips()
    {
        a = root->childByName("a");
        b = a ? a->childByName("b") : nullptr;
        c = root->childByName("c");
        // The order is shared with nameOf() and with the `self` index of effects(); b is null
        // whenever a is.
        return {root, a, b, c};
    }
    static const char* nameOf(int i)
    {
        static const char* const names[] = {"root", "a", "b", "c"};
        return names[i];
    }
    void run(const Code& code, flash::DisplayObject* self = nullptr) { engine.runBlock(code, self ? self : root); }
};

// What a program did, found by running it once on playing timelines and once
// on stopped ones: "x.play", "x.stop", "x.frame N" (1-based), urls and traces.
std::vector<std::string> effects(const Code& code, int self = 0)
{
    // Both starts are needed because play changes nothing on a playing timeline, nor stop on a
    // stopped one: op(Play) reports "root.play" from the second run only.
    std::vector<std::string> out;
    for (bool playing : {true, false}) {
        Fixture f(playing);
        f.run(code, f.clips()[static_cast<std::size_t>(self)]);
        const auto clips = f.clips();
        for (std::size_t i = 0; i < clips.size(); ++i) {
            if (!clips[i])
                continue;
            // Frame index 1 is the start, so a timeline that ends on its second frame reports no
            // frame: "gotoFrame2 under setTarget" sends c to frame 2 and yields just "c.stop".
            if (clips[i]->currentFrame() != 1)
                out.push_back(std::string(Fixture::nameOf(static_cast<int>(i))) + ".frame "
                              + std::to_string(clips[i]->currentFrame() + 1));
            if (clips[i]->isPlaying() != playing)
                out.push_back(std::string(Fixture::nameOf(static_cast<int>(i))) + (playing ? ".stop" : ".play"));
        }
        out.insert(out.end(), f.log.begin(), f.log.end());
    }
    std::sort(out.begin(), out.end());
    // unique() merges only neighbours, hence the sort; a frame reached in both runs then appears
    // once, and expected lists have to be sorted too.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

struct Case {
    const char* name;
    Code code;
    std::vector<std::string> expected; // sorted
};

TEST(ScriptTimeline, ProgramsDriveTheRightTimelines)
{
    // effects() silently skips a null clip, so a tree that failed to build has to be caught here
    // first.
    ASSERT_TRUE(Fixture().a && Fixture().b && Fixture().c);
    // GotoFrame holds a 0-based frame, so {7, 0} reaches frame 8, while GotoFrame2 takes a 1-based
    // number from the stack. In its flags 1 means play and 2 means that a two-byte bias follows: 2
    // + 10 gives frame 12. The constant pool payload starts with its count, 2, so index 1 picks
    // "a". A goto stops the timeline unless it asks for play, which is why plain gotos also list
    // "root.stop".
    const Case cases[] = {
        {"stop", op(Stop), {"root.stop"}},
        {"play", op(Play), {"root.play"}},
        {"next frame", op(NextFrame), {"root.frame 3", "root.stop"}},
        {"next and previous", cat({op(NextFrame), op(PreviousFrame)}), {"root.stop"}},
        {"gotoFrame", rec(GotoFrame, {7, 0}), {"root.frame 8", "root.stop"}},
        {"gotoAndStop builder form", builder(swf::Actions().gotoFrame(3).stop()), {"root.frame 4", "root.stop"}},
        {"gotoLabel", rec(GoToLabel, str("intro")), {"root.frame 5", "root.stop"}},
        {"end stops the block", cat({op(End), op(Stop)}), {}},
        {"setTarget child then back", cat({rec(SetTarget, str("a")), op(Stop), rec(SetTarget, str("")), op(Play)}),
            {"a.stop", "root.play"}},
        {"setTarget slash path", cat({rec(SetTarget, str("/a/b")), rec(GotoFrame, {3, 0})}), {"b.frame 4", "b.stop"}},
        {"setTarget dot path", cat({rec(SetTarget, str("_root.a.b")), op(Play)}), {"b.play"}},
        {"setTarget missing drives nothing",
            cat({rec(SetTarget, str("nothing")), op(Stop), rec(SetTarget, str("")), op(Stop)}), {"root.stop"}},
        {"setTarget2 pushed", cat({pushString("c"), op(SetTarget2), op(NextFrame)}), {"c.frame 3", "c.stop"}},
        {"gotoFrame2 number, play", cat({pushInt(4), rec(GotoFrame2, {1})}), {"root.frame 4", "root.play"}},
        {"gotoFrame2 number, stop", cat({pushInt(1), rec(GotoFrame2, {0})}), {"root.frame 1", "root.stop"}},
        {"gotoFrame2 scene bias", cat({pushInt(2), rec(GotoFrame2, {2, 10, 0})}), {"root.frame 12", "root.stop"}},
        {"gotoFrame2 label", cat({pushString("menu"), rec(GotoFrame2, {0})}), {"root.frame 3", "root.stop"}},
        {"gotoFrame2 missing label", cat({pushString("nowhere"), rec(GotoFrame2, {1})}), {}},
        {"gotoFrame2 target:frame", cat({pushString("/a:3"), rec(GotoFrame2, {1})}), {"a.frame 3", "a.play"}},
        {"gotoFrame2 target:label", cat({pushString("a/b:loop"), rec(GotoFrame2, {0})}), {"b.frame 4", "b.stop"}},
        {"gotoFrame2 under setTarget", cat({rec(SetTarget, str("c")), pushInt(2), rec(GotoFrame2, {0})}), {"c.stop"}},
        {"constant pool push",
            cat({rec(ConstantPool, cat({{2, 0}, str("x"), str("a")})), rec(Push, {push::Constant8, 1}), op(SetTarget2),
                op(Stop)}),
            {"a.stop"}},
        {"clip method call",
            cat({pushInt(3), pushInt(1), pushString("a"), op(GetVariable), pushString("gotoAndStop"), op(CallMethod)}),
            {"a.frame 3", "a.stop"}},
        {"global function call", cat({pushInt(0), pushString("play"), op(CallFunction)}), {"root.play"}},
        {"member path",
            cat({pushString("a"), op(GetVariable), pushString("b"), op(GetMember), op(SetTarget2), op(Stop)}),
            {"b.stop"}},
        {"getURL", rec(GetURL, cat({str("http://x.invalid/"), str("_self")})), {"url http://x.invalid/ _self"}},
        {"getURL2", cat({pushString("page.html"), pushString("_top"), rec(GetURL2, {0})}), {"url page.html _top"}},
        {"fscommand by getURL", builder(swf::Actions().getURL("FSCommand:fullscreen", "true")),
            {"url FSCommand:fullscreen true"}},
        {"quality and sounds change no timeline", cat({op(ToggleQuality), op(StopSounds)}), {}},
        // 0xAA is no action's code.
        {"unknown actions skipped by length", cat({rec(0xAA, {1, 2, 3, 4}), op(AsciiToChar), op(Stop)}), {"root.stop"}},
        {"if false falls through", cat({pushBool(false), jump(If, 1), op(Stop), op(NextFrame)}),
            {"root.frame 3", "root.stop"}},
        {"if true jumps", cat({pushBool(true), jump(If, 1), op(Stop), op(Play)}), {"root.play"}},
        {"jump forward", cat({jump(Jump, 1), op(Stop), op(Play)}), {"root.play"}},
        {"not", cat({pushBool(false), op(Not), jump(If, 1), op(Stop), op(Play)}), {"root.play"}},
        {"equals2", cat({pushInt(2), pushInt(2), op(Equals2), jump(If, 1), op(Stop), op(Play)}), {"root.play"}},
        {"function body not run inline",
            cat({rec(DefineFunction, cat({str("f"), {0, 0}, {1, 0}})), op(Stop), op(Play)}), {"root.play"}},
        {"waitForFrame loaded", cat({rec(WaitForFrame, {2, 0, 1}), op(Stop), op(NextFrame)}),
            {"root.frame 3", "root.stop"}},
        {"waitForFrame not loaded skips", cat({rec(WaitForFrame, {40, 0, 1}), op(Stop), op(Play)}), {"root.play"}},
        {"pop on empty stack", cat({op(Pop), op(Pop), op(Stop)}), {"root.stop"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effects(c.code), c.expected) << c.name;
}

// Targets are resolved from the block's own timeline and not from the current target: after "b",
// ".." still means the parent of a, which is root. The empty target returns to a, and
// PreviousFrame takes it from frame 2 to 1.
TEST(ScriptTimeline, SelfIsTheBlocksOwnTimeline)
{
    // On a: stop a; tellTarget b play; tellTarget .. next frame; back to a, previous frame.
    const Code code = cat({op(Stop), rec(SetTarget, str("b")), op(Play), rec(SetTarget, str("..")), op(NextFrame),
        rec(SetTarget, str("")), op(PreviousFrame)});
    EXPECT_EQ(
        effects(code, 1), (std::vector<std::string>{"a.frame 1", "a.stop", "b.play", "root.frame 3", "root.stop"}));
}

// In the first case the Push claims 64 bytes where two remain. Jump -5 returns to its own first
// byte. The recursive function has a 15-byte body, 8 for pushInt, 6 for pushString("r") and 1 for
// CallFunction, so it calls itself without end; the same three actions after it make the first
// call.
TEST(ScriptTimeline, HostileCodeEndsSafely)
{
    struct Hostile {
        const char* name;
        Code code;
        bool budget; // ends by the time budget
    };
    // The first two are written byte by byte: a Push and a GotoFrame whose
    // record headers no builder would write.
    const Hostile cases[] = {
        {"length past the end", {0x96, 0x40, 0x00, 7, 1}, false},
        {"length cut in half", {0x81, 0x02}, false},
        {"push truncated inside", rec(Push, {push::Integer, 1, 2}), false},
        {"push unknown type", rec(Push, {42, 1, 2, 3}), false},
        {"endless jump", jump(Jump, -5), true},
        {"jump before the start", cat({op(Stop), jump(Jump, -100)}), false},
        {"jump past the end", jump(Jump, 3000), false},
        {"function body past the end", rec(DefineFunction, cat({str(""), {0, 0}, {0xFF, 0x7F}})), false},
        {"huge constant pool count", rec(ConstantPool, {0xFF, 0xFF, 'a', 0}), false},
        {"string without terminator", rec(SetTarget, {'a', 'b'}), false},
        {"method call with absurd argc",
            cat({pushInt(1000000), pushString("a"), op(GetVariable), pushString("play"), op(CallMethod)}), false},
        {"endless recursion",
            cat({rec(DefineFunction, cat({str("r"), {0, 0}, {15, 0}})), pushInt(0), pushString("r"), op(CallFunction),
                pushInt(0), pushString("r"), op(CallFunction)}),
            true},
        {"array of absurd length", cat({pushInt(2000000000), pushInt(1), pushString("Array"), op(NewObject)}), false},
    };
    flash::ScriptLimits limits;
    limits.frameBudgetMs = 100;
    for (const Hostile& h : cases) {
        Fixture f(true, limits);
        f.run(h.code);
        EXPECT_EQ(f.engine.budgetExceeded(), h.budget) << h.name;
        // The next frame's scripts run as usual, unless they were stopped
        // for running too long: those stay stopped.
        const bool slow = f.engine.stopMessage() == flash::kScriptSlowMessage;
        // The halted flag and the message must agree. A halt carries over beginFrame(), so the
        // probe below then traces nothing; in the other cases its line must be the whole log.
        EXPECT_EQ(f.engine.scriptsHalted(), slow) << h.name;
        f.engine.beginFrame();
        f.run(cat({pushString("alive"), op(Trace)}));
        EXPECT_EQ(f.log, slow ? std::vector<std::string>{} : std::vector<std::string>{"trace alive"}) << h.name;
    }
}

TEST(ScriptTimeline, RandomBytesNeverRunAway)
{
    // Seeded noise, biased towards the codes that move, push, jump and call.
    std::uint32_t seed = 2024;
    // The multiplication wraps at 32 bits, which is defined for unsigned values. The low 8 bits
    // are dropped because the low bits of such a generator repeat after short cycles. With the
    // fixed seed a failing round number leads back to the same bytes.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::uint8_t favourites[] = {Push, Jump, If, GotoFrame2, SetTarget, SetTarget2, GetVariable, GetMember,
        CallMethod, CallFunction, DefineFunction, DefineFunction2, Try, ConstantPool, With, NewObject, InitArray,
        InitObject, Enumerate, Enumerate2};
    flash::ScriptLimits limits;
    limits.frameBudgetMs = 20;
    // One Fixture serves all 3000 rounds, so what one program changes in the movie can still be
    // there for the next.
    Fixture f(true, limits);
    for (int round = 0; round < 3000; ++round) {
        Code code(next() % 200);
        for (auto& byte : code)
            byte = next() % 4 == 0 ? favourites[next() % std::size(favourites)] : static_cast<std::uint8_t>(next());
        f.engine.beginFrame();
        f.run(code);
        f.engine.beginFrame();
        // Drops whatever the noise traced, so that the log holds the probe's line alone. A halted
        // engine would leave it empty and fail the round.
        f.log.clear();
        f.run(cat({pushString("alive"), op(Trace)}));
        ASSERT_EQ(f.log, std::vector<std::string>{"trace alive"}) << round;
    }
}

// A movie that has all arrived counts every frame a movie may have as
// loaded, those past its own end too, for itself and its sprites alike.
TEST(ScriptTimeline, WaitForFrameInACompleteMovie)
{
    struct FrameCase {
        int frame; // 0-based
        const char* target;
        bool loaded;
    };
    // Frame 11 is the last of the twelve and 12 is already past the end. For the root the limit
    // lies between 16000 and 16001; for the sprites the cases bracket it with 16000 and 16002.
    const FrameCase cases[] = {
        {0, "", true},
        {11, "", true},
        {12, "", true},
        {16000, "", true},
        {16001, "", false},
        {2, "a", true},
        {16000, "a/b", true},
        {16002, "a", false},
    };
    for (const FrameCase& c : cases) {
        Fixture f;
        // Low byte first: 16000 is 0x3E80 and gives 0x80, 0x3E.
        const auto lo = static_cast<std::uint8_t>(c.frame), hi = static_cast<std::uint8_t>(c.frame >> 8);
        // The last byte, 2, is the number of actions to skip when the frame is not loaded: the
        // push and the Trace together.
        f.run(cat({rec(SetTarget, str(c.target)), rec(WaitForFrame, {lo, hi, 2}), pushString("loaded"), op(Trace)}));
        EXPECT_EQ(f.log, c.loaded ? std::vector<std::string>{"trace loaded"} : std::vector<std::string>{})
            << c.frame << " in '" << c.target << "'";
    }
}

TEST(ScriptTimeline, TargetPathsResolve)
{
    Fixture f;
    // A clip missing here would be null, and null is also the expected answer for paths that lead
    // nowhere.
    ASSERT_TRUE(f.a && f.b && f.c);
    struct PathCase {
        const char* path;
        flash::DisplayObject* from;
        flash::DisplayObject* expected;
    };
    // A leading slash starts at the root whatever `from` is. From b, "../../c" goes up to a, up to
    // root and down to c. In "a.b/.." the dot comes ahead of the slash and divides, giving a, b
    // and back to a; in "/a.b" and "a/b.c" a slash came first, so "a.b" and "b.c" are single names
    // that no clip has. A colon leaves later dots dividing, as in "_root:a.b".
    const PathCase cases[] = {
        {"", f.b, f.b},
        {"/", f.b, f.root},
        {"/a", f.c, f.a},
        {"/a/b", f.root, f.b},
        {"a/b", f.root, f.b},
        {"_root.a.b", f.c, f.b},
        {"_level0.c", f.b, f.c},
        {"_parent", f.b, f.a},
        {"..", f.b, f.a},
        {"../../c", f.b, f.c},
        {"this", f.a, f.a},
        {"b", f.a, f.b},
        {"missing", f.root, nullptr},
        {"/a/missing/b", f.root, nullptr},
        {"_parent", f.root, nullptr},
        {"_level1", f.root, nullptr},
        // Dots part names only until a slash has; colons always do.
        {"a.b/..", f.root, f.a},
        {"/a.b", f.root, nullptr},
        {"a/b.c", f.root, nullptr},
        {"a:b", f.root, f.b},
        {"_root:a.b", f.c, f.b},
    };
    for (const PathCase& p : cases)
        EXPECT_EQ(f.engine.resolvePath(p.path, p.from), p.expected) << p.path;
}

} // namespace
