// What a script set on a clip against what its timeline says later: a
// script's transform and colours stay through the timeline's moves, the
// mouse properties every clip and button starts with, and the depths a
// script may remove from.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <array>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swf::Actions;
using Lines = std::vector<std::string>;

using namespace swf::action;

Actions& setMember(Actions& a, const char* clip, const char* name, double v)
{
    return a.push(clip).op(GetVariable).push(name).push(v).op(SetMember);
}
Actions& traceMember(Actions& a, const char* clip, const char* name)
{
    return a.push(clip).op(GetVariable).push(name).op(GetMember).trace();
}

// Clip "c" (a sprite) and button "b"; frame 0 runs `first`, frame 1 moves
// depth 1 with a matrix and a colour transform of its own, then runs `second`.
Lines playTwoFrames(const Actions& first, const Actions& second)
{
    swf::SwfBuilder b(8);
    b.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF00FF00)));
    swf::Timeline clip;
    clip.placeObject2(swf::Place::of(1, 1)).showFrame();
    b.defineSprite(2, clip);
    swf::ButtonRecord look;
    look.character = 1;
    b.defineButton2(3, {look});
    swf::Place c = swf::Place::of(2, 1);
    c.name = "c";
    swf::Place button = swf::Place::of(3, 2);
    button.name = "b";
    b.placeObject2(c).placeObject2(button).doAction(first).showFrame();
    swf::Matrix m;
    m.translateX = 2000;
    swf::Place move = swf::Place::moveTo(1, m);
    swf::Cxform half;
    half.aMult = 128;
    move.cxform = half;
    b.placeObject2(move);
    Actions last = second;
    last.stop();
    b.doAction(last).showFrame();
    return playTraces(b, 2);
}

TEST(ClipScriptState, ScriptValuesAgainstTheTimeline)
{
    struct Case {
        const char* name;
        Actions first, second;
        Lines expected;
    };
    std::vector<Case> cases;
    {
        Actions a, b;
        setMember(a, "c", "_alpha", 25);
        traceMember(b, "c", "_alpha");
        traceMember(b, "c", "_x");
        cases.push_back({"a script's alpha outlasts the timeline's move", a, b, {"25", "0"}});
    }
    {
        Actions a, b;
        traceMember(b, "c", "_alpha");
        traceMember(b, "c", "_x");
        cases.push_back({"an untouched clip follows the timeline", a, b, {"50", "100"}});
    }
    {
        Actions a, b;
        for (const char* who : {"c", "b"})
            for (const char* name : {"useHandCursor", "enabled"})
                traceMember(a, who, name);
        cases.push_back({"mouse properties start true", a, b, {"true", "true", "true", "true"}});
    }
    {
        // createEmptyMovieClip at the last removable depth and the one above it.
        Actions a, b;
        for (const auto& [name, depth] : {std::pair{"low", 2130690031.0}, std::pair{"high", 2130690032.0}}) {
            a.push(depth).push(name).push(2.0).push("createEmptyMovieClip").op(CallFunction).op(Pop);
            a.push(0.0).push(name).op(GetVariable).push("removeMovieClip").op(CallMethod).op(Pop);
            traceMember(a, name, "_name");
        }
        cases.push_back({"the topmost depths cannot be removed", a, b, {"undefined", "high"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playTwoFrames(c.first, c.second), c.expected);
    }
}

// A place command on a depth that holds an object leaves that object there,
// and says so in the trace output before the frame's scripts.
TEST(ClipScriptState, PlacingOnAnOccupiedDepthFails)
{
    swf::SwfBuilder b(8);
    for (const std::uint16_t id : std::array<std::uint16_t, 2>{1, 2}) {
        swf::Timeline t;
        Actions a;
        a.push(id == 1 ? "first" : "second").trace();
        t.doAction(a).showFrame();
        b.defineSprite(id, t);
    }
    b.placeObject2(swf::Place::of(1, 1)).placeObject2(swf::Place::of(2, 1));
    b.doAction(Actions().stop()).showFrame();
    EXPECT_EQ(playTraces(b, 2), (Lines{"Warning: Failed to place object at depth 1.", "first"}));
}

// A for-in loop over a clip lists its own variables first, then its named
// children from the top depth down.
TEST(ClipScriptState, ForInListsVariablesThenChildren)
{
    swf::SwfBuilder b(8);
    b.defineSprite(1, swf::Timeline().showFrame());
    swf::Timeline holder;
    for (const std::uint16_t depth : std::array<std::uint16_t, 2>{1, 3}) {
        swf::Place p = swf::Place::of(1, depth);
        p.name = depth == 1 ? "low" : "high";
        holder.placeObject2(p);
    }
    b.defineSprite(2, holder.showFrame());
    swf::Place h = swf::Place::of(2, 1);
    h.name = "h";
    b.placeObject2(h);
    Actions a;
    setMember(a, "h", "v", 1);
    a.push("h").op(GetVariable).op(Enumerate2);
    a.record(StoreRegister, std::vector<std::uint8_t>{0}).pushNull().op(Equals2).branchIf(11);
    a.pushRegister(0).trace().jump(-25);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), (Lines{"v", "high", "low"}));
}

// A clip a script removes waits for its unload handler, found by its name
// until the next frame has run it.
TEST(ClipScriptState, RemovedClipWaitsForItsUnloadHandler)
{
    swf::SwfBuilder b(8);
    Actions first;
    first.push(1.0).push("mc").push(2.0).push("createEmptyMovieClip").op(CallFunction).op(Pop);
    Actions handler;
    handler.push("unload").trace();
    first.push("mc").op(GetVariable).push("onUnload").defineFunction("", {}, handler).op(SetMember);
    first.push(0.0).push("mc").op(GetVariable).push("removeMovieClip").op(CallMethod).op(Pop);
    first.push("mc").op(GetVariable).trace();
    b.doAction(first).showFrame();
    Actions second;
    second.push("mc").op(GetVariable).trace().stop();
    b.doAction(second).showFrame();
    EXPECT_EQ(playTraces(b, 2), (Lines{"_level0.mc", "unload", "undefined"}));
}

} // namespace
