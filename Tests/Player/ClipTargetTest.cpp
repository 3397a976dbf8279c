// Where timeline actions and names go when a target is unknown or removed:
// tellTarget to a missing clip, clips named again by their path, slash paths,
// and the code of a timeline that a call takes off the stage.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swf::Actions;
using Lines = std::vector<std::string>;

using namespace swf::action;

Actions& setTarget(Actions& a, const std::string& name)
{
    std::vector<std::uint8_t> payload(name.begin(), name.end());
    payload.push_back(0);
    return a.record(SetTarget, payload);
}

Actions& traceVariable(Actions& a, const std::string& name)
{
    return a.push(name).op(GetVariable).trace();
}

// Root: n = "root", clip "a" (its frame 0 sets n = "a", then runs `code`),
// frame 1 takes "a" off and traces "root 2" (then stops).
Lines playWithClip(const Actions& code, int version = 7)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    swf::Timeline clip;
    Actions own;
    own.push("n").push("a").op(SetVariable);
    clip.doAction(own).doAction(code).showFrame();
    b.defineSprite(1, clip);
    Actions first;
    first.push("n").push("root").op(SetVariable).stop();
    b.doAction(first);
    swf::Place p = swf::Place::of(1, 1);
    p.name = "a";
    b.placeObject2(p).showFrame();
    b.removeObject2(1);
    Actions second;
    second.push("root 2").trace().stop();
    b.doAction(second).showFrame();
    return playTraces(b, 3);
}

struct TargetCase {
    const char* name;
    Actions code;
    Lines expected;
    int version = 7;
};

TEST(ClipTargets, UnknownAndRemovedTargets)
{
    std::vector<TargetCase> cases;
    {
        Actions a;
        setTarget(a, "missing");
        traceVariable(a, "n");
        setTarget(a, "");
        traceVariable(a, "n");
        cases.push_back({"names under a missing target are the root's", a, {"root", "a"}});
    }
    {
        // gotoAndPlay(2) in a missing clip: the root goes there instead.
        Actions a;
        setTarget(a, "missing");
        a.push(2.0).record(GotoFrame2, std::vector<std::uint8_t>{1});
        setTarget(a, "");
        cases.push_back({"a computed goto under a missing target drives the root", a, {"root 2"}});
    }
    {
        // gotoAndStop(2) as a fixed frame under a missing target does nothing.
        Actions a;
        setTarget(a, "missing");
        a.gotoFrame(1);
        setTarget(a, "");
        a.push("done").trace();
        cases.push_back({"a fixed goto under a missing target does nothing", a, {"done"}});
    }
    {
        Actions a;
        traceVariable(a, "/a/:n");
        traceVariable(a, "/a//:n");
        traceVariable(a, "/:n");
        cases.push_back({"an empty name between slashes names nothing", a, {"a", "undefined", "root"}});
    }
    {
        // tellTarget(undefined): up to version 6 the clip itself, later a missing name.
        Actions a;
        a.pushUndefined().op(SetTarget2);
        traceVariable(a, "n");
        setTarget(a, "");
        cases.push_back({"undefined target in version 6", a, {"a"}, 6});
        cases.push_back({"undefined target in version 7", a, {"root"}, 7});
    }
    {
        // The root's goto removes this clip: a goto action lets the code go
        // on, the next call ends it.
        Actions a;
        setTarget(a, "_root");
        a.gotoFrame(1);
        setTarget(a, "");
        a.push("still running").trace();
        setTarget(a, "_root");
        a.gotoFrame(0); // names the removed clip itself now: no jump back
        setTarget(a, "");
        a.push(0.0).push("missingFunction").op(CallFunction).op(Pop);
        a.push("after the call").trace();
        cases.push_back({"removed clip's code ends at its next call", a, {"still running", "root 2"}});
    }
    {
        Actions a;
        a.push(2.0).push(1.0).push("_root").op(GetVariable).push("gotoAndStop").op(CallMethod).op(Pop);
        a.push("after the call").trace();
        cases.push_back({"a call that removes the clip ends its code", a, {"root 2"}});
    }
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playWithClip(c.code, c.version), c.expected);
    }
}

// A clip held in a variable is found again by its path: of two clips with
// one name, tellTarget reaches the first.
TEST(ClipTargets, ClipValuesAreFoundByPath)
{
    swf::SwfBuilder b(7);
    Actions a;
    a.push("first").push(1.0).push("twin").push(2.0).push("createEmptyMovieClip").op(CallFunction).op(SetVariable);
    a.push("second").push(2.0).push("twin").push(2.0).push("createEmptyMovieClip").op(CallFunction).op(SetVariable);
    a.push("first").op(GetVariable).push("tag").push("one").op(SetMember);
    a.push("second").op(GetVariable).push("tag").push("two").op(SetMember);
    a.push("second").op(GetVariable).op(SetTarget2);
    traceVariable(a, "tag");
    setTarget(a, "");
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), (Lines{"one"}));
}

// Up to version 5 a function acts on the timeline of the code calling it.
TEST(ClipTargets, Version5FunctionsRunOnTheCallersTimeline)
{
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        swf::SwfBuilder b(static_cast<std::uint8_t>(version));
        Actions body;
        body.push("").push(11.0).op(GetProperty).trace();
        Actions define;
        define.defineFunction("where", {}, body);
        b.doAction(define);
        swf::Timeline clip;
        Actions call;
        call.push(0.0).push("_root").op(GetVariable).push("where").op(CallMethod).op(Pop);
        clip.doAction(call).showFrame();
        b.defineSprite(1, clip);
        swf::Place p = swf::Place::of(1, 1);
        p.name = "c";
        b.placeObject2(p).showFrame();
        EXPECT_EQ(playTraces(b, 1), (Lines{version <= 5 ? "/c" : "/"}));
    }
}

} // namespace
