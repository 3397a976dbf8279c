// What a timeline's display list keeps, replaces and removes when the
// timeline jumps back, when its commands move or remove what scripts made
// or moved, and how removed clips wait for their unload handlers.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tests/Player/ClipHandlerSupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

// Small writers for the frame scripts below.
struct Script {
    // Open to the callers, which add raw actions to it and hand it to doAction. When the Script is
    // a temporary, as in most cases below, the reference is good only until the end of that full
    // expression.
    swf::Actions a;

    // Pushes the value a (dot) path names.
    Script& value(std::string_view path)
    {
        // Leaves the value on the stack; the other writers build on that and must use it up.
        a.push(path).op(GetVariable);
        return *this;
    }
    Script& trace(std::string_view path)
    {
        value(path);
        a.trace();
        return *this;
    }
    Script& traceType(std::string_view path)
    {
        value(path);
        // A clip that is gone traces as "undefined" and a live one as "movieclip", which is how
        // the tests below ask whether a clip survived.
        a.op(TypeOf).trace();
        return *this;
    }
    // clip.name = number
    Script& set(std::string_view clip, std::string_view name, double v)
    {
        // SetMember expects the object lowest, then the name, then the value on top, so the clip
        // is fetched first.
        value(clip);
        a.push(name).push(v).op(SetMember);
        return *this;
    }
    // clip.method(arg...), its result traced or dropped.
    Script& call(std::string_view clip, std::string_view method,
        const std::vector<std::function<void(swf::Actions&)>>& args, bool traceResult = false)
    {
        // CallMethod reads the first argument from nearest the top, so they are pushed last to
        // first. For createEmptyMovieClip("up", 5) the stack gets 5, "up", the count 2, the clip
        // and the method name.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            (*it)(a);
        a.push(static_cast<double>(args.size()));
        value(clip);
        a.push(method).op(CallMethod);
        // A call leaves a result even when the method returns nothing, so it has to be traced or
        // popped or it would stay on the stack.
        if (traceResult)
            a.trace();
        else
            a.op(Pop);
        return *this;
    }
};

std::function<void(swf::Actions&)> num(double d)
{
    return [d](swf::Actions& a) { a.push(d); };
}
std::function<void(swf::Actions&)> text(std::string s)
{
    return [s](swf::Actions& a) { a.push(s); };
}
// Pushes the clip itself, not its path as a string; swapDepths is tested with both, the string
// form through `text`.
std::function<void(swf::Actions&)> clip(std::string path)
{
    return [path](swf::Actions& a) { a.push(path).op(GetVariable); };
}

swf::Place named(std::uint16_t id, std::uint16_t depth, const char* name, std::optional<std::uint16_t> ratio = {})
{
    // A null name leaves the placement without a name, while "" gives it an empty one; the test of
    // numbered names uses both.
    swf::Place p = swf::Place::of(id, depth);
    if (name)
        p.name = name;
    p.ratio = ratio;
    return p;
}

using Frames = std::function<void(swf::SwfBuilder&)>;

// Sprites 10 and 11 (one frame each) and a root timeline of the case's
// own; the movie plays `ticks` frames and answers what it traced.
std::vector<std::string> play(const Frames& frames, int ticks)
{
    swf::Timeline one;
    one.showFrame();
    swf::SwfBuilder movie(7);
    // Ids 10 and 11 are taken before the case adds its own tags, so a case that defines characters
    // must pick other ids.
    movie.defineSprite(10, one).defineSprite(11, one);
    frames(movie);
    auto parsed = flash::Movie::parse(movie.bytes());
    // EXPECT_TRUE records a failure but goes on, so the check below is what keeps a null movie
    // away from the player.
    EXPECT_TRUE(parsed);
    if (!parsed)
        return {};
    flash::PlayerCore core(parsed);
    std::vector<std::string> log;
    core.onTrace = [&log](const std::string& s) { log.push_back(s); };
    // The bound is inclusive: 8 ticks make nine calls. The movies here stop themselves, so calls
    // beyond their last frame add nothing to the log.
    for (int i = 0; i <= ticks; ++i)
        core.advanceFrame();
    return log;
}

// `expected` is the whole trace in order, so an extra line fails a case just as a missing one
// does.
struct JumpCase {
    const char* name;
    Frames frames;
    std::vector<std::string> expected;
};

TEST(TimelineRebuildTest, BackwardJumpsKeepReplaceOrRemove)
{
    // The cases share a shape: the last frame jumps back to the first, which gotoFrame counts as
    // 0, and stops there so that the jump does not come round again. A second script of that same
    // last frame then traces what the jump left.
    const std::vector<JumpCase> cases = {
        {"a clip of the same character and ratio stays with its state",
            [](swf::SwfBuilder& m) {
                // The value 7 serves as a mark on the clip: it is set after placement, so a clip
                // made anew by the jump would not have it.
                m.placeObject2(named(10, 1, "a")).showFrame();
                m.doAction(Script().set("a", "v", 7).a).showFrame();
                m.doAction(Script().a.gotoFrame(0).stop()).doAction(Script().trace("a.v").a).showFrame();
            },
            {"7"}},
        {"a clip placed again with another ratio is made anew",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a")).showFrame();
                m.doAction(Script().set("a", "v", 7).a).showFrame();
                // The clip in place at the jump has ratio 5 and v = 8, while frame 1 places one
                // without a ratio. Undefined as the result means that neither the 7 of the first
                // clip nor the 8 of the second was carried over.
                m.removeObject2(1).placeObject2(named(10, 1, "a", 5)).doAction(Script().set("a", "v", 8).a).showFrame();
                m.doAction(Script().a.gotoFrame(0).stop()).doAction(Script().trace("a.v").a).showFrame();
            },
            {"undefined"}},
        {"the ratio tells placements apart: a clip of another sprite stays, under its own name",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a", 3)).showFrame();
                // Both placements have ratio 3 though the sprites differ. The jump takes `b` as
                // already filling depth 1, so `a` is not made and `b` keeps its 7.
                m.removeObject2(1).placeObject2(named(11, 1, "b", 3)).doAction(Script().set("b", "v", 7).a).showFrame();
                m.doAction(Script().a.gotoFrame(0).stop()).doAction(Script().traceType("a").trace("b.v").a).showFrame();
            },
            {"undefined", "7"}},
        {"clips in the scripts' depths stay; in the timeline's depths they go",
            [](swf::SwfBuilder& m) {
                // The first frame places nothing, so the jump has only the scripts' clips to
                // decide about: `up` at depth 5 stays, `low` at -100 goes.
                m.showFrame();
                m.doAction(Script()
                               .call("_root", "createEmptyMovieClip", {text("up"), num(5)})
                               .call("_root", "createEmptyMovieClip", {text("low"), num(-100)})
                               .a)
                    .showFrame();
                m.doAction(Script().a.gotoFrame(0).stop())
                    .doAction(Script().traceType("up").traceType("low").a)
                    .showFrame();
            },
            {"movieclip", "undefined"}},
        {"a script's clip at a depth the timeline fills gives way to the timeline's",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a")).showFrame();
                // Scripts see a timeline depth lowered by 16384, so -16383 is depth 1. It has to
                // be emptied first, and `d` then sits exactly where frame 1 places `a`.
                m.removeObject2(1)
                    .doAction(Script().call("_root", "createEmptyMovieClip", {text("d"), num(-16383)}).a)
                    .showFrame();
                m.doAction(Script().a.gotoFrame(0).stop())
                    .doAction(Script().traceType("d").traceType("a").a)
                    .showFrame();
            },
            {"undefined", "movieclip"}},
        {"a timeline clip a script swapped keeps the depth it took; one no longer placed goes",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a")).showFrame();
                m.placeObject2(named(11, 2, "b")).showFrame();
                // After the swap `b` is at depth 1 and `a` at depth 2. Frame 1 fills only depth 1,
                // so the jump keeps `b` there with its 7 and its depth of -16383, and removes `a`,
                // whose new depth frame 1 leaves empty.
                m.doAction(Script().set("b", "v", 7).call("b", "swapDepths", {clip("a")}).a).showFrame();
                m.doAction(Script().a.gotoFrame(0).stop())
                    .doAction(Script().trace("b.v").call("b", "getDepth", {}, true).traceType("a").a)
                    .showFrame();
            },
            {"7", "-16383", "undefined"}},
        {"a script's clip swapped into a timeline depth gives way; clips of one name are one",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a")).showFrame();
                // The swap puts `a` at 5 and `e` at -16383. The jump needs that depth for a clip
                // of its own, so `e` goes and a new `a` is made, while the old `a` stays at 5.
                m.doAction(Script()
                               .call("_root", "createEmptyMovieClip", {text("e"), num(5)})
                               .call("a", "swapDepths", {clip("e")})
                               .a)
                    .showFrame();
                // Leaves the clip found at `depth` on the stack for the next action. Script::call
                // cannot do this, because it traces or drops its result.
                const auto at = [](swf::Actions& a, double depth) {
                    a.push(depth).push(1.0).push("_root").op(GetVariable).push("getInstanceAtDepth").op(CallMethod);
                };
                Script check;
                check.traceType("e");
                at(check.a, -16383);
                check.a.push("_name").op(GetMember).trace();
                at(check.a, 5);
                // The clip is already on the stack, but CallMethod wants the argument count
                // beneath it, so the 0 is pushed on top and the two are swapped.
                check.a.push(0.0).op(StackSwap).push("getDepth").op(CallMethod).trace();
                at(check.a, -16383);
                at(check.a, 5);
                // Two clips named `a` now stand at two depths, and strict equality still holds
                // between them, as a script's reference to a clip goes by its path.
                check.a.op(StrictEquals).trace();
                m.doAction(Script().a.gotoFrame(0).stop()).doAction(check.a).showFrame();
            },
            {"undefined", "a", "5", "true"}},
        {"a clip a script has placed stays where the script put it",
            [](swf::SwfBuilder& m) {
                m.placeObject2(named(10, 1, "a")).showFrame();
                // Frame 1 places the clip at 0, so 30 after the jump shows that the placement did
                // not move it back.
                m.doAction(Script().set("a", "_x", 30).a).showFrame();
                m.doAction(Script().a.gotoFrame(0).stop()).doAction(Script().trace("a._x").a).showFrame();
            },
            {"30"}},
    };
    for (const JumpCase& c : cases) {
        // Puts the case's name into any failure; EXPECT_EQ then lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.frames, 8), c.expected);
    }
}

TEST(TimelineRebuildTest, TimelineMovesPassOverWhatScriptsMoved)
{
    const auto log = play(
        [](swf::SwfBuilder& m) {
            m.placeObject2(named(10, 1, "a")).placeObject2(named(11, 4, "b")).showFrame();
            // After this `b` is at depth 1 and `a` at depth 4, so the move of depth 1 in the next
            // frame meets a clip that a script put there.
            m.doAction(Script().call("b", "swapDepths", {clip("a")}).a).showFrame();
            // The move is 2000 twips, which is 100 pixels; `b._x` would read 100 if it were
            // applied, and the test expects 0.
            m.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(2000, 0)))
                .doAction(Script().trace("b._x").a)
                .showFrame();
            m.doAction(Script().a.stop()).showFrame();
        },
        6);
    EXPECT_EQ(log, std::vector<std::string>({"0"}));
}

TEST(TimelineRebuildTest, MovesNamingAnotherCharacter)
{
    const auto log = play(
        [](swf::SwfBuilder& m) {
            m.defineShape(1, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF0000FF)));
            m.defineShape(2, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFF00FF00)));
            m.placeObject2(named(10, 1, "a")).placeObject2(named(1, 2, "s")).showFrame();
            m.doAction(Script().set("a", "v", 7).a).showFrame();
            // A clip stays itself under its name; a drawing takes the new shape in place.
            swf::Place clipMove = swf::Place::moveTo(1, swf::Matrix::translate(2000, 0));
            // A move that also names a character asks for a replacement. The clip takes the new
            // position but remains the old clip, so v is still 7, _x is 100 and the name `b` leads
            // nowhere.
            clipMove.character = 11;
            clipMove.name = "b";
            // Moves by nothing, so the change of character and name is all this tag asks of the
            // drawing.
            swf::Place shapeMove = swf::Place::moveTo(2, swf::Matrix::translate(0, 0));
            shapeMove.character = 2;
            shapeMove.name = "t";
            m.placeObject2(clipMove).placeObject2(shapeMove);
            // The name of a drawing gives the timeline holding it, hence `_level0` for `s`; `t` is
            // undefined because the replacement does not rename it.
            m.doAction(Script().trace("a.v").trace("a._x").traceType("b").trace("s").traceType("t").a.stop())
                .showFrame();
        },
        4);
    EXPECT_EQ(log, std::vector<std::string>({"7", "100", "undefined", "_level0", "undefined"}));
}

TEST(TimelineRebuildTest, ScriptsRemoveOnlyClipsInTheirDepths)
{
    const auto log = play(
        [](swf::SwfBuilder& m) {
            m.placeObject2(named(10, 1, "a")).showFrame();
            // At timeline depth 1 the first removal has no effect and the clip is still a
            // movieclip. Moved to depth 10, within the scripts' range, the same call removes it.
            m.doAction(Script()
                           .call("a", "removeMovieClip", {})
                           .traceType("a")
                           .call("a", "swapDepths", {num(10)})
                           .call("a", "removeMovieClip", {})
                           .traceType("a")
                           .a.stop())
                .showFrame();
        },
        3);
    EXPECT_EQ(log, std::vector<std::string>({"movieclip", "undefined"}));
}

// PlaceObject2 of sprite 10 at depth 1 with a construct handler tracing "built".
std::vector<std::uint8_t> placeTracingBuilt()
{
    // The handler's code is built first because its length is written in front of it.
    swf::Actions built;
    built.push("built").trace();
    std::vector<std::uint8_t> code = built.bytes();
    std::vector<std::uint8_t> tag{0x80 | 0x02, 1, 0, 10, 0, 0, 0, 0, 0, 0x04, 0};
    tag.insert(tag.end(), {0, 0, 0x04, 0});
    // The length is written as four bytes, lowest first: a size of 300 would give 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        tag.push_back(static_cast<std::uint8_t>(code.size() >> (8 * i)));
    tag.insert(tag.end(), code.begin(), code.end());
    tag.insert(tag.end(), {0, 0, 0, 0});
    return tag;
}

TEST(TimelineRebuildTest, ClipsAJumpPlacesAreBuiltBeforeTheScriptGoesOn)
{
    const std::vector<std::uint8_t> tag = placeTracingBuilt();
    const auto log = play(
        [&](swf::SwfBuilder& m) {
            Script s;
            // The jump goes to the second frame, counted as 1, and the script continues after it.
            // "built" between the two words shows that the construct handler ran inside the jump
            // and not once the script had ended.
            s.a.push("before").trace().gotoFrame(1).push("after").trace().stop();
            m.doAction(s.a).showFrame();
            m.tag(26, tag, true).showFrame();
        },
        2);
    EXPECT_EQ(log, std::vector<std::string>({"before", "built", "after"}));
}

TEST(TimelineRebuildTest, ClipsAnAttachedClipPlacesAreBuiltBeforeTheScriptGoesOn)
{
    // Sprite 20, exported as "holder", places sprite 10 (placeTracingBuilt).
    const std::vector<std::uint8_t> tag = placeTracingBuilt();
    swf::Timeline holder;
    holder.tag(26, tag, true).showFrame();
    // The length is given because the string has zero bytes inside; without it the text would end
    // at the first of them. It counts four bytes, the six letters and the closing zero.
    const std::string exported("\x01\x00\x14\x00holder\x00", 11);
    const auto log = play(
        [&](swf::SwfBuilder& m) {
            // The sprite and its exported name come ahead of the script, since attachMovie looks
            // the clip up by that name.
            m.defineSprite(20, holder);
            m.tag(56, std::vector<std::uint8_t>(exported.begin(), exported.end()));
            Script s;
            s.a.push("before").trace();
            s.call("_root", "attachMovie", {text("holder"), text("h"), num(5)});
            s.a.push("after").trace().stop();
            m.doAction(s.a).showFrame();
        },
        1);
    EXPECT_EQ(log, std::vector<std::string>({"before", "built", "after"}));
}

TEST(TimelineRebuildTest, RemovedClipWaitsBelowForItsUnloadHandler)
{
    swf::Actions handler;
    // Calls this.getDepth() with no arguments and joins the result to the text, so the log shows
    // the depth the clip has while its handler runs.
    handler.push("unload at ").push(0.0).push("this").op(GetVariable).push("getDepth").op(CallMethod).op(Add2).trace();
    swf::Actions install;
    install.push("a").op(GetVariable).push("onUnload");
    // A function defined with an empty name is left on the stack, where SetMember takes it as the
    // value for `a.onUnload`.
    install.defineFunction("", {}, handler);
    install.op(SetMember);
    const auto log = play(
        [&](swf::SwfBuilder& m) {
            m.placeObject2(named(10, 1, "a")).showFrame();
            m.doAction(install).showFrame();
            // The handler runs before the frame's script, which still finds
            // the clip below the timeline's depths.
            m.removeObject2(1).doAction(Script().traceType("a").call("a", "getDepth", {}, true).a).showFrame();
            // One frame later the wait is over and the name finds nothing. The clip had been at
            // -16383 while placed and at -16386 while waiting, below -16384, where the timeline's
            // depths begin.
            m.doAction(Script().traceType("a").a.stop()).showFrame();
        },
        6);
    EXPECT_EQ(log, std::vector<std::string>({"unload at -16386", "movieclip", "-16386", "undefined"}));
}

TEST(TimelineRebuildTest, UnnamedObjectsTakeNumberedNames)
{
    const auto log = play(
        [](swf::SwfBuilder& m) {
            // The first and third sprites have no name at all, the second an empty one.
            m.placeObject2(named(10, 1, nullptr)).placeObject2(named(10, 2, "")).placeObject2(named(11, 3, nullptr));
            m.doAction(Script().trace("instance1._name").trace("instance2._target").a.stop()).showFrame();
        },
        2);
    EXPECT_EQ(log, std::vector<std::string>({"instance1", "/instance2"}));
}

TEST(TimelineRebuildTest, DuplicateHearsItsOriginalsConstructHandler)
{
    cliptest::Handler constructed;
    constructed.events = flash::ClipAction::Construct;
    // Traces the name of the clip the handler runs on, so the log tells the original's
    // construction from that of each copy.
    constructed.actions.push("this").op(GetVariable).push("_name").op(GetMember).push(" constructed").op(Add2).trace();
    const auto log = play(
        [&](swf::SwfBuilder& m) {
            m.tag(26, cliptest::placeWithHandlers(10, 1, "a", {constructed}));
            // Copied into `s` at once, because the chain returns a reference to a temporary that
            // ends with this statement.
            Script s = Script().call("a", "duplicateMovieClip", {text("b"), num(5)}).trace("b._name");
            // The clone action finds its source by a variable-style target too.
            s.a.push("/:a").push("c").push(16384.0 + 6).op(CloneSprite);
            m.doAction(s.trace("c._name").a.stop()).showFrame();
        },
        2);
    // Each "constructed" line comes before the copy's own name, so the handler has run by the time
    // the script's next action reads the copy.
    EXPECT_EQ(log, std::vector<std::string>({"a constructed", "b constructed", "b", "c constructed", "c"}));
}

} // namespace

namespace {

TEST(TimelineRebuildTest, SwapDepthsReadsItsArgument)
{
    struct Case {
        const char* name;
        std::function<void(swf::Actions&)> arg;
        std::string depth;
    };
    // `a` starts at -16383, so that result means the call changed nothing, as for undefined and
    // for numbers outside the range. Numbers are cut to 32 bits: 4294967297.1 loses its fraction,
    // then 2^32, and leaves 1. The highest depth accepted is 2130690044, and one more is refused.
    const std::vector<Case> cases = {
        {"a fraction truncates", num(999.234), "999"},
        {"a number wraps at 2^32", num(4294967297.1), "1"},
        {"NaN is depth 0", num(std::nan("")), "0"},
        {"undefined asks for none", [](swf::Actions& a) { a.pushUndefined(); }, "-16383"},
        {"below the lowest depth", num(-16385), "-16383"},
        {"the highest depth", num(2130690044), "2130690044"},
        {"past the highest depth", num(2130690045), "-16383"},
        {"a path names the clip to swap with", text("../b"), "-16381"},
    };
    for (const Case& c : cases) {
        const auto log = play(
            [&c](swf::SwfBuilder& m) {
                // The clips stand at depths 1 and 3, read by scripts as -16383 and -16381, so a
                // real swap cannot be mistaken for no change. The path "../b" starts from `a`,
                // whose parent holds `b`.
                m.placeObject2(named(10, 1, "a")).placeObject2(named(11, 3, "b"));
                m.doAction(Script().call("a", "swapDepths", {c.arg}).call("a", "getDepth", {}, true).a.stop())
                    .showFrame();
            },
            1);
        EXPECT_EQ(log, std::vector<std::string>{c.depth}) << c.name;
    }
}

} // namespace
