// The order of events and actions within a frame (timelines, enterFrame,
// initialize, construct, load and unload events), member lookups through
// __resolve, the names of unnamed instances, the text of bound fields, the
// registers of functions and the length of attached sounds.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tests/Player/ClipHandlerSupport.h"
#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;
using Lines = std::vector<std::string>;

using namespace swf::action;
constexpr std::uint32_t kLoad = flash::ClipAction::Load, kEnterFrame = flash::ClipAction::EnterFrame,
                        kUnload = flash::ClipAction::Unload, kInitialize = flash::ClipAction::Initialize,
                        kConstruct = flash::ClipAction::Construct;

// Plays a movie for `frames` frames and answers its trace lines.
Lines play(SwfBuilder& b, int frames)
{
    return playTraces(b, frames);
}

Actions traced(const std::string& s)
{
    Actions a;
    a.push(s).trace();
    return a;
}

cliptest::Handler handler(std::uint32_t events, const std::string& line)
{
    cliptest::Handler h;
    h.events = events;
    h.actions = traced(line);
    return h;
}

// A sprite of two frames whose frames trace "<tag>1" and "<tag>2", the second stopping.
swf::Timeline twoFrames(const std::string& tag)
{
    swf::Timeline t;
    t.doAction(traced(tag + "1")).showFrame();
    Actions second = traced(tag + "2");
    second.op(Stop);
    t.doAction(second).showFrame();
    return t;
}

TEST(EventOrder, TimelinesRunNewestFirstWithEachClipsEnterFrameBeforeItsFrame)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> depths; // placement order of sprites a, b, c
        bool enterFrame;
        bool rootActionFirst; // the root's first DoAction before the place commands, else after them
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"placed in depth order", {10, 11, 12}, false, true, {"root1", "a1", "b1", "c1", "c2", "b2", "a2", "root2"}},
        {"placed against depth order", {10, 12, 11}, false, true,
            {"root1", "a1", "b1", "c1", "c2", "b2", "a2", "root2"}},
        {"actions in file order", {10, 12, 11}, false, false, {"a1", "b1", "c1", "root1", "c2", "b2", "a2", "root2"}},
        {"with enterFrame handlers", {10, 12, 11}, true, true,
            {"root1", "aload", "a1", "bload", "b1", "cload", "c1", "center", "c2", "benter", "b2", "aenter", "a2",
                "root2"}},
    };
    for (const Case& c : cases) {
        SwfBuilder b(6);
        if (c.rootActionFirst)
            b.doAction(traced("root1"));
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            b.defineSprite(static_cast<std::uint16_t>(10 + i), twoFrames(names[i]));
            const std::string n = names[i];
            std::vector<cliptest::Handler> hs;
            if (c.enterFrame)
                hs = {handler(kLoad, n + "load"), handler(kEnterFrame, n + "enter")};
            b.tag(26, cliptest::placeWithHandlers(
                          static_cast<std::uint16_t>(10 + i), c.depths[static_cast<std::size_t>(i)], n, hs));
        }
        if (!c.rootActionFirst)
            b.doAction(traced("root1"));
        b.showFrame();
        Actions last = traced("root2");
        last.op(Stop);
        b.doAction(last).showFrame();
        EXPECT_EQ(play(b, 2), c.expected) << c.name;
    }
}

TEST(EventOrder, AClipsLoadHandlersRunBeforeItsFirstFrame)
{
    // Sprite 20's first frame traces the `state` its load handler set, as
    // "<name>: <state>"; how the clip comes to be differs per case.
    swf::Timeline inner;
    inner
        .doAction(Actions()
                      .push("this")
                      .op(GetVariable)
                      .push("_name")
                      .op(GetMember)
                      .push(": ")
                      .op(Add2)
                      .push("state")
                      .op(GetVariable)
                      .op(Add2)
                      .trace()
                      .stop())
        .showFrame();
    auto setsState = [] {
        Actions set;
        set.push("state").push("loaded").op(SetVariable);
        cliptest::Handler h;
        h.events = kLoad;
        h.actions = set;
        return h;
    };
    struct Case {
        const char* name;
        std::function<void(SwfBuilder&)> build;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"placed by the root",
            [&](SwfBuilder& b) { b.tag(26, cliptest::placeWithHandlers(20, 1, "p", {setsState()})); }, {"p: loaded"}},
        {"placed by a clip's first frame",
            [&](SwfBuilder& b) {
                swf::Timeline outer;
                outer.tag(26, cliptest::placeWithHandlers(20, 1, "q", {setsState()})).showFrame();
                b.defineSprite(21, outer);
                b.placeObject2(swf::Place::of(21, 1));
            },
            {"q: loaded"}},
        {"duplicated by a script",
            [&](SwfBuilder& b) {
                b.tag(26, cliptest::placeWithHandlers(20, 1, "p", {setsState()}));
                b.doAction(Actions()
                               .push(5)
                               .push("d")
                               .push(2)
                               .push("p")
                               .op(GetVariable)
                               .push("duplicateMovieClip")
                               .op(CallMethod)
                               .op(Pop));
            },
            {"p: loaded", "d: loaded"}},
    };
    for (const Case& c : cases) {
        SwfBuilder b(6);
        b.defineSprite(20, inner);
        c.build(b);
        b.doAction(Actions().stop()).showFrame();
        EXPECT_EQ(play(b, 2), c.expected) << c.name;
    }
}

TEST(EventOrder, InitializeEventsComeBeforeConstructEventsAndChildrenUnloadFirst)
{
    // p (placed by the root) places q on its first frame; the root removes p on its second.
    swf::Timeline q;
    q.showFrame();
    swf::Timeline p;
    p.tag(26, cliptest::placeWithHandlers(20, 1, "q",
                  {handler(kInitialize, "q initialize"), handler(kLoad, "q load"), handler(kUnload, "q unload")}));
    p.showFrame();
    SwfBuilder b(6);
    b.defineSprite(20, q);
    b.defineSprite(21, p);
    b.tag(26, cliptest::placeWithHandlers(21, 1, "p",
                  {handler(kInitialize, "p initialize"), handler(kConstruct, "p construct"), handler(kLoad, "p load"),
                      handler(kUnload, "p unload")}));
    b.showFrame();
    b.removeObject2(1);
    Actions last;
    last.op(Stop);
    b.doAction(last).showFrame();
    EXPECT_EQ(
        play(b, 2), (Lines{"p initialize", "q initialize", "p construct", "p load", "q load", "q unload", "p unload"}));
}

TEST(EventOrder, AClipTheTimelineRemovesHearsItsUnloadAndNoMoreEnterFrames)
{
    // p answers enterFrame and unload; the root takes it off on its third frame.
    swf::Timeline p;
    p.showFrame();
    SwfBuilder b(6);
    b.defineSprite(21, p);
    b.tag(26, cliptest::placeWithHandlers(21, 1, "p", {handler(kEnterFrame, "p enter"), handler(kUnload, "p unload")}));
    b.showFrame();
    b.showFrame();
    b.removeObject2(1);
    Actions last;
    last.op(Stop);
    b.doAction(last).showFrame();
    EXPECT_EQ(play(b, 5), (Lines{"p enter", "p unload"}));
}

TEST(EventOrder, UnloadEventsRunInTheOrderOfTheFrameTagsThatRemoveTheirClips)
{
    // The root places p (answering unload) and takes it off on its second
    // frame, between that frame's DoActions as each case lays them out.
    struct Case {
        const char* name;
        bool actionBefore, actionAfter;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"removal first", false, true, {"p unload", "after"}},
        {"action first", true, false, {"before", "p unload"}},
        {"between two actions", true, true, {"before", "p unload", "after"}},
    };
    for (const Case& c : cases) {
        swf::Timeline p;
        p.showFrame();
        SwfBuilder b(6);
        b.defineSprite(21, p);
        b.tag(26, cliptest::placeWithHandlers(21, 1, "p", {handler(kUnload, "p unload")}));
        b.showFrame();
        if (c.actionBefore)
            b.doAction(traced("before"));
        b.removeObject2(1);
        if (c.actionAfter)
            b.doAction(traced("after"));
        Actions last;
        last.op(Stop);
        b.doAction(last).showFrame();
        EXPECT_EQ(play(b, 3), c.expected) << c.name;
    }
}

TEST(EventOrder, IntervalsFireEachTimeTheyFallDueWithinAFrameAndWhatTheyQueuedRunsBetween)
{
    // At 10 frames a second the first frame's timers run through 100 ms: an
    // interval of 30 ms fires three times; its first call's jump to frame 2
    // runs that frame's actions before the next call.
    Actions tick;
    tick.push("n").push("n").op(GetVariable).op(Increment).op(SetVariable);
    tick.push("tick ").push("n").op(GetVariable).op(Add2).trace();
    tick.gotoFrame(1).stop();
    struct Case {
        const char* name;
        double timeout; // a setTimeout tracing "timeout" after this many ms; none when negative
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"interval alone", -1, {"tick 1", "frame 2", "tick 2", "tick 3"}},
        {"a timeout falling due between two calls", 50, {"tick 1", "frame 2", "timeout", "tick 2", "tick 3"}},
        {"a timeout past the frame", 150, {"tick 1", "frame 2", "tick 2", "tick 3"}},
    };
    for (const Case& c : cases) {
        SwfBuilder b(6);
        b.frameRate(10);
        Actions first;
        first.push("n").push(0.0).op(SetVariable);
        first.push(30.0).defineFunction("", {}, tick).push(2.0).push("setInterval").op(CallFunction).op(Pop);
        if (c.timeout >= 0)
            first.push(c.timeout)
                .defineFunction("", {}, traced("timeout"))
                .push(2.0)
                .push("setTimeout")
                .op(CallFunction)
                .op(Pop);
        first.op(Stop);
        b.doAction(first).showFrame();
        b.doAction(traced("frame 2")).showFrame();
        EXPECT_EQ(play(b, 1), c.expected) << c.name;
    }
}

TEST(EventOrder, ResolveAnswersMembersAScriptReadsAndNotThePlayersEvents)
{
    // m.__resolve traces the name it is asked for and answers a function
    // tracing "resolved"; the clip's enterFrame lookups never ask it.
    Actions resolved = traced("resolved");
    Actions resolver;
    resolver.push("asked ").push("name").op(GetVariable).op(Add2).trace();
    resolver.defineFunction("", {}, resolved).op(Return);
    Actions setup;
    setup.push("m")
        .push(1.0)
        .push("m")
        .push(2.0)
        .push("_root")
        .op(GetVariable)
        .push("createEmptyMovieClip")
        .op(CallMethod)
        .op(SetVariable);
    setup.push("m").op(GetVariable).push("__resolve").defineFunction("", {"name"}, resolver).op(SetMember);
    setup.push("m").op(GetVariable).push("own").push("here").op(SetMember);
    setup.push(0.0).push("m").op(GetVariable).push("missingMethod").op(CallMethod).op(Pop);
    setup.push("m").op(GetVariable).push("missingValue").op(GetMember).op(TypeOf).trace();
    setup.push("m").op(GetVariable).push("own").op(GetMember).trace();
    setup.op(Stop);
    SwfBuilder b(6);
    b.doAction(setup).showFrame().showFrame();
    EXPECT_EQ(play(b, 3), (Lines{"asked missingMethod", "resolved", "asked missingValue", "function", "here"}));
}

TEST(EventOrder, UnnamedInstancesAnswerToTheirNumberedNames)
{
    // Placed: unnamed sprite, named "n", unnamed, one named "" (which stays nameless).
    swf::Timeline inner;
    inner.showFrame();
    SwfBuilder b(7); // getInstanceAtDepth is a method from version 7
    b.defineSprite(5, inner);
    b.placeObject2(swf::Place::of(5, 1));
    swf::Place named = swf::Place::of(5, 2);
    named.name = "n";
    b.placeObject2(named);
    b.placeObject2(swf::Place::of(5, 3));
    swf::Place empty = swf::Place::of(5, 4);
    empty.name = "";
    b.placeObject2(empty);
    struct Case {
        const char* expression; // a path to trace the _target of
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"instance1", "/instance1"},
        {"INSTANCE2", "undefined"}, // letter case counts from version 7
        {"n", "/n"},
    };
    Actions a;
    for (const Case& c : cases)
        a.push(c.expression).op(GetVariable).push("_target").op(GetMember).trace();
    a.push("instance3").op(GetVariable).op(TypeOf).trace();
    // getInstanceAtDepth counts depths as getDepth does.
    a.push(-16381.0).push(1.0).push("_root").op(GetVariable).push("getInstanceAtDepth").op(CallMethod);
    a.push("_target").op(GetMember).trace();
    a.push(-16380.0).push(1.0).push("_root").op(GetVariable).push("getInstanceAtDepth").op(CallMethod);
    a.push("_target").op(GetMember).trace();
    a.push(77.0).push(1.0).push("_root").op(GetVariable).push("getInstanceAtDepth").op(CallMethod).op(TypeOf).trace();
    b.doAction(a).showFrame();
    EXPECT_EQ(play(b, 1), (Lines{"/instance1", "undefined", "/n", "undefined", "/instance2", "/", "undefined"}));
}

TEST(EventOrder, GlobalObjectHasNoPrototype)
{
    struct Case {
        const char* name;
        Actions program;
        const char* expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no __proto__",
        Actions().push("_global").op(GetVariable).push("__proto__").op(GetMember).op(TypeOf).trace(), "undefined"});
    cases.push_back({"no toString",
        Actions().push("_global").op(GetVariable).push("toString").op(GetMember).op(TypeOf).trace(), "undefined"});
    cases.push_back({"text of it is empty before version 7",
        Actions().push("[").push("_global").op(GetVariable).op(Add2).push("]").op(Add2).trace(), "[]"});
    for (const Case& c : cases) {
        SwfBuilder b(6);
        b.doAction(c.program).showFrame();
        EXPECT_EQ(play(b, 1), Lines{c.expected}) << c.name;
    }
}

TEST(EventOrder, BoundFieldsTakeTheirTextWhenTheVariableChanges)
{
    // Field "f" shows variable "v" of the root.
    swf::EditText field;
    field.variableName = "v";
    swf::EditText texted = field;
    texted.variableName = "w";
    texted.initialText = "start";
    auto text = [](Actions& a, const char* f) { a.push(f).op(GetVariable).push("text").op(GetMember).trace(); };
    Actions first;
    first.push("v").op(GetVariable).op(TypeOf).trace(); // a field with no text leaves it undefined
    first.push("w").op(GetVariable).trace();
    first.push("v").push(0.0).push("Object").op(NewObject).op(SetVariable);
    Actions second;
    text(second, "f");
    // A new toString does not change what the field shows ...
    Actions toStr = traced("called");
    toStr.push("X").op(Return);
    second.push("Object")
        .op(GetVariable)
        .push("prototype")
        .op(GetMember)
        .push("toString")
        .defineFunction("", {}, toStr)
        .op(SetMember);
    text(second, "f");
    // ... until the variable takes another object.
    second.push("v").push(0.0).push("Object").op(NewObject).op(SetVariable);
    Actions third;
    text(third, "f");
    third.op(Stop);
    SwfBuilder b(6);
    b.defineEditText(30, field);
    swf::Place pf = swf::Place::of(30, 1);
    pf.name = "f";
    b.placeObject2(pf);
    b.defineEditText(31, texted);
    swf::Place pg = swf::Place::of(31, 2);
    pg.name = "g";
    b.placeObject2(pg);
    b.doAction(first).showFrame().doAction(second).showFrame().doAction(third).showFrame();
    EXPECT_EQ(play(b, 3), (Lines{"undefined", "start", "[object Object]", "[object Object]", "called", "X"}));
}

} // namespace

namespace {

// DefineFunction2 of no parameters and no preloads, declaring `registers`.
swf::Actions& defineFunction2(swf::Actions& a, std::uint8_t registers, const swf::Actions& body)
{
    std::vector<std::uint8_t> code = body.bytes();
    code.pop_back(); // the closing 0
    const std::uint8_t header[] = {
        0, 0, 0, registers, 0, 0, static_cast<std::uint8_t>(code.size()), static_cast<std::uint8_t>(code.size() >> 8)};
    a.record(DefineFunction2, header);
    return a.raw(code);
}

TEST(ScriptRegisters, FunctionsWithoutRegistersShareTheBlocksRegisters)
{
    struct Case {
        std::uint8_t registers;
        Lines expected; // r1 inside the function, then r1 after it returned
    };
    const std::vector<Case> cases = {
        {0, {"global", "function"}},
        {2, {"undefined", "global"}},
    };
    for (const Case& c : cases) {
        swf::Actions body;
        body.pushRegister(1).op(TypeOf).push("string").op(StrictEquals);
        body.branchIf(20); // a string: on to the trace of the register ...
        body.push("undefined").trace();
        body.jump(6); // ... else "undefined" is traced
        body.pushRegister(1).trace();
        const std::uint8_t storeR1[] = {1};
        body.push("function").record(StoreRegister, storeR1).op(Pop);
        swf::Actions a;
        a.push("global").record(StoreRegister, storeR1).op(Pop);
        a.push("f");
        defineFunction2(a, c.registers, body).op(SetVariable);
        a.push(0.0).push("f").op(CallFunction).op(Pop);
        a.pushRegister(1).trace();
        SwfBuilder b(7);
        b.doAction(a).showFrame();
        EXPECT_EQ(play(b, 1), c.expected) << int(c.registers) << " registers";
    }
}

} // namespace

namespace {

TEST(ScriptSoundLength, AnAttachedLibrarySoundHasItsLengthAndHasNotPlayed)
{
    swf::SwfBuilder b(6);
    const std::vector<std::uint8_t> samples(2205, 0x80);
    b.defineSound(9, 0, 1, false, false, 2205, samples); // 2205 samples at 11025 Hz: 200 ms
    const std::vector<std::uint8_t> exported{1, 0, 9, 0, 'b', 'e', 'e', 'p', 0};
    b.tag(56, exported);
    swf::Actions a;
    a.push("s").push(0.0).push("Sound").op(NewObject).op(SetVariable);
    auto show = [&a](const char* member) { a.push("s").op(GetVariable).push(member).op(GetMember).op(TypeOf).trace(); };
    auto value = [&a](const char* member) { a.push("s").op(GetVariable).push(member).op(GetMember).trace(); };
    show("duration");
    a.push("beep").push(1.0).push("s").op(GetVariable).push("attachSound").op(CallMethod).op(Pop);
    value("duration");
    value("position");
    a.push("nothing").push(1.0).push("s").op(GetVariable).push("attachSound").op(CallMethod).op(Pop);
    show("duration");
    b.doAction(a).showFrame();
    // A name the library does not export leaves the sound attached.
    EXPECT_EQ(play(b, 1), (Lines{"undefined", "200", "0", "number"}));
}

} // namespace

namespace {

TEST(EventOrder, TheRootHearsItsLoadAfterItsFirstFrameAndThoseOfItsClips)
{
    swf::Timeline child;
    child.doAction(traced("child")).showFrame();
    Actions root = traced("root");
    root.defineFunction("onLoad", {}, traced("root load"));
    Actions second = traced("second");
    second.op(Stop);
    SwfBuilder b(6);
    b.defineSprite(5, child);
    b.doAction(root);
    b.placeObject2(swf::Place::of(5, 1));
    b.showFrame().doAction(second).showFrame();
    EXPECT_EQ(play(b, 3), (Lines{"root", "child", "root load", "second"}));
}

} // namespace

namespace {

TEST(EventOrder, MouseEventsReachChildrenBeforeTheirParent)
{
    // p (below) holds c; q is on top. c and q are a sprite with no frame
    // written at all, which still loads as one.
    SwfBuilder b(6);
    b.defineSprite(1, swf::Timeline());
    swf::Timeline inner;
    inner.tag(26,
        cliptest::placeWithHandlers(1, 1, "c", {handler(flash::ClipAction::MouseDown, "c"), handler(kLoad, "c load")}));
    inner.showFrame();
    b.defineSprite(2, inner);
    b.tag(26, cliptest::placeWithHandlers(2, 1, "p", {handler(flash::ClipAction::MouseDown, "p")}));
    b.tag(26,
        cliptest::placeWithHandlers(1, 2, "q", {handler(flash::ClipAction::MouseDown, "q"), handler(kLoad, "q load")}));
    b.doAction(Actions().op(Stop)).showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    Lines lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"c load", "q load"}));
    lines.clear();
    core.mouseDown({1, 1});
    EXPECT_EQ(lines, (Lines{"q", "c", "p"}));
}

} // namespace
