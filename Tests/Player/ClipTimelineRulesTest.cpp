// Rules of clips and their timelines as movies see them: how a clip's own
// tags make frames and whether it starts over.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace swf::action;

constexpr std::uint16_t kDefineSprite = 39;

swf::Actions traceOf(const std::string& text)
{
    swf::Actions a;
    a.push(text).trace();
    return a;
}

// `more`'s code after `a`'s.
void append(swf::Actions& a, const swf::Actions& more)
{
    const std::vector<std::uint8_t> code = more.bytes();
    a.raw(std::span<const std::uint8_t>(code.data(), more.size()));
}

// A sprite tag of the given inner tags, written as they are (no End added).
void rawSprite(swf::Timeline& into, std::uint16_t id, std::uint16_t declaredFrames, const swf::Timeline& inner)
{
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(declaredFrames), static_cast<std::uint8_t>(declaredFrames >> 8)};
    body.insert(body.end(), inner.tagBytes().begin(), inner.tagBytes().end());
    into.tag(kDefineSprite, body, true);
}

// PlaceObject2 of sprite 2 as `name` at depth 1, with one clip event
// handler (`event`: the low byte of the event flags, 0x01 load, 0x04 unload)
// that traces `text`.
std::vector<std::uint8_t> placeWithHandler(const std::string& name, std::uint8_t event, const std::string& text)
{
    const std::vector<std::uint8_t> code = traceOf(text).bytes();
    const auto size = static_cast<std::uint32_t>(code.size());
    std::string place("\xA2\x01\x00\x02\x00", 5);
    place += name;
    place += std::string("\0\0\0", 3) + static_cast<char>(event) + std::string(3, '\0');
    place += static_cast<char>(event) + std::string(3, '\0');
    for (int i = 0; i < 4; ++i)
        place += static_cast<char>(size >> (8 * i));
    place.append(code.begin(), code.end());
    place.append(4, '\0');
    return std::vector<std::uint8_t>(place.begin(), place.end());
}

struct TailCase {
    const char* name;
    bool secondShowFrame; // frame 2 is closed by a ShowFrame
    bool endTag;          // the End tag closes the sprite
    std::vector<std::string> expected;
};

class ClipTimelineTail : public ::testing::TestWithParam<TailCase> {};

// Tags after a clip's last ShowFrame still make its last frame; the clip
// starts over only when that frame was closed and the End tag followed.
TEST_P(ClipTimelineTail, FramesAndLooping)
{
    const TailCase& c = GetParam();
    swf::Timeline inner;
    inner.doAction(traceOf("f1")).showFrame().doAction(traceOf("f2"));
    if (c.secondShowFrame)
        inner.showFrame();
    if (c.endTag)
        inner.end();
    swf::SwfBuilder b(6);
    rawSprite(b, 1, 1, inner);
    b.placeObject2(swf::Place::of(1, 1));
    for (int i = 0; i < 5; ++i)
        b.showFrame();
    EXPECT_EQ(playTraces(b, 5), c.expected);
}

const std::vector<std::string> kLoops{"f1", "f2", "f1", "f2", "f1"};
const std::vector<std::string> kOnce{"f1", "f2"};

INSTANTIATE_TEST_SUITE_P(Clips, ClipTimelineTail,
    ::testing::Values(TailCase{"ClosedAndEnded", true, true, kLoops}, TailCase{"ClosedNoEnd", true, false, kOnce},
        TailCase{"OpenEnded", false, true, kOnce}, TailCase{"OpenNoEnd", false, false, kOnce}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ClipTimeline, ScriptWithoutShowFrameRunsOnce)
{
    swf::Timeline inner;
    inner.doAction(traceOf("only")).end();
    swf::SwfBuilder b(6);
    rawSprite(b, 1, 0, inner);
    b.placeObject2(swf::Place::of(1, 1));
    b.showFrame().showFrame().showFrame();
    EXPECT_EQ(playTraces(b, 3), std::vector<std::string>{"only"});
}

// getBounds of a clip that shows nothing: the largest twips value, except
// in another clip's space once code of version 8 or later asked bounds.
struct NoBoundsCase {
    const char* name;
    std::uint8_t version;
    std::vector<std::string> expected; // in its own space, in the root's, in its own again
};

class ClipNoBounds : public ::testing::TestWithParam<NoBoundsCase> {};

TEST_P(ClipNoBounds, ValueBySpaceAndVersion)
{
    const NoBoundsCase& c = GetParam();
    swf::Actions a;
    a.push(1).push("c").push(2).push("_root").op(GetVariable).push("createEmptyMovieClip").op(CallMethod).op(Pop);
    for (const char* space : {"c", "_root", "c"}) {
        a.push(space).op(GetVariable).push(1).push("c").op(GetVariable).push("getBounds").op(CallMethod);
        a.push("xMin").op(GetMember).trace();
    }
    swf::SwfBuilder b(c.version);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipNoBounds,
    ::testing::Values(NoBoundsCase{"Version7", 7, {"6710886.35", "6710886.35", "6710886.35"}},
        NoBoundsCase{"Version8", 8, {"6710886.35", "6710886.4", "6710886.35"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A reference to a clip that was removed names no path and has no members,
// while the clip itself may still wait for its unload.
TEST(ClipReference, RemovedClipHasNoPathOrMembers)
{
    swf::Actions a;
    a.push("r")
        .push(1)
        .push("c")
        .push(2)
        .push("_root")
        .op(GetVariable)
        .push("createEmptyMovieClip")
        .op(CallMethod)
        .op(SetVariable);
    a.push("r").op(GetVariable).push("v").push(5).op(SetMember);
    auto show = [&a] {
        a.push("[").push("r").op(GetVariable).op(Add2).push("]").op(Add2).trace();
        a.push("r").op(GetVariable).push("_x").op(GetMember).trace();
        a.push("r").op(GetVariable).push("v").op(GetMember).trace();
    };
    show();
    a.push(0.0).push("r").op(GetVariable).push("removeMovieClip").op(CallMethod).op(Pop);
    show();
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), (std::vector<std::string>{"[_level0.c]", "0", "5", "[]", "undefined", "undefined"}));
}

// blendMode takes a mode's exact name, a number's low byte or nothing (the
// normal mode); other values leave the mode as it was.
struct BlendCase {
    const char* name;
    swf::Actions value;
    const char* expected;
};

class ClipBlendMode : public ::testing::TestWithParam<BlendCase> {};

TEST_P(ClipBlendMode, SetThenRead)
{
    const BlendCase& c = GetParam();
    swf::Actions a;
    a.push(1).push("c").push(2).push("_root").op(GetVariable).push("createEmptyMovieClip").op(CallMethod).op(Pop);
    a.push("c").op(GetVariable).push("blendMode").push("invert").op(SetMember);
    a.push("c").op(GetVariable).push("blendMode");
    append(a, c.value);
    a.op(SetMember);
    a.push("c").op(GetVariable).push("blendMode").op(GetMember).trace();
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipBlendMode,
    ::testing::Values(BlendCase{"Name", swf::Actions().push("screen"), "screen"},
        BlendCase{"NameOtherCase", swf::Actions().push("Screen"), "invert"},
        BlendCase{"NumberLowByte", swf::Actions().push(256 + 5.7), "lighten"},
        BlendCase{"NumberOutOfRange", swf::Actions().push(15), "invert"},
        BlendCase{"Undefined", swf::Actions().pushUndefined(), "normal"},
        BlendCase{"Boolean", swf::Actions().pushBool(true), "invert"}),
    [](const auto& p) { return std::string(p.param.name); });

// A clip whose colours a script set keeps them and its place: the
// timeline's later moves leave it alone.
struct ColorSetCase {
    const char* name;
    const char* method; // nullptr: no script touches the clip
    swf::Actions argument;
    const char* expected;
};

class ClipColorByScript : public ::testing::TestWithParam<ColorSetCase> {};

TEST_P(ClipColorByScript, TimelineMoveAfterwards)
{
    const ColorSetCase& c = GetParam();
    swf::Timeline inner;
    inner.showFrame();
    swf::SwfBuilder b(8);
    b.defineSprite(1, inner);
    swf::Place place = swf::Place::of(1, 1);
    place.name = "mc";
    b.placeObject2(place);
    if (c.method) {
        swf::Actions a;
        append(a, c.argument);
        a.push(1).push("mc").op(GetVariable).push(1).push("Color").op(NewObject);
        a.push(c.method).op(CallMethod).op(Pop);
        b.doAction(a);
    }
    b.showFrame();
    b.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(2000, 0)));
    b.doAction(swf::Actions().stop().push("mc").op(GetVariable).push("_x").op(GetMember).trace());
    b.showFrame();
    EXPECT_EQ(playTraces(b, 2), std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipColorByScript,
    ::testing::Values(ColorSetCase{"Untouched", nullptr, {}, "100"},
        ColorSetCase{"SetRGB", "setRGB", swf::Actions().push(0xff0000), "0"},
        ColorSetCase{"SetTransform", "setTransform", swf::Actions().push("ra").push(50).push(1).op(InitObject), "0"}),
    [](const auto& p) { return std::string(p.param.name); });

// A clip that loads a movie hears its load event again, before the loaded
// movie's first frame runs.
TEST(ClipLoadMovie, LoadEventComesBeforeTheLoadedFirstFrame)
{
    QTemporaryDir dir;
    swf::SwfBuilder child(8);
    child.doAction(traceOf("child")).showFrame();
    const std::vector<std::uint8_t> childBytes = child.bytes();
    QFile f(dir.path() + "/child.swf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(childBytes.data()), static_cast<qint64>(childBytes.size()));
    f.close();

    swf::Timeline inner;
    inner.showFrame();
    swf::SwfBuilder b(8);
    b.defineSprite(2, inner);
    b.tag(26, placeWithHandler("holder", 0x01, "load"), true);
    swf::Actions a;
    a.push("child.swf").push(1).push("holder").op(GetVariable).push("loadMovie").op(CallMethod).op(Pop);
    b.doAction(a).showFrame().showFrame().showFrame();

    auto movie = flash::Movie::parse(b.bytes());
    ASSERT_TRUE(movie);
    flash::PlayerOptions options;
    options.loadBaseFolder = dir.path().toStdString();
    flash::PlayerCore core(movie, std::move(options));
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    for (int i = 0; i < 3; ++i)
        core.advanceFrame();
    EXPECT_EQ(lines, (std::vector<std::string>{"load", "load", "child"}));
}

// A clip an event handler's jump takes off hears its unload after the
// handler and before the scripts of the frame the jump entered.
TEST(ClipUnload, JumpFromHandlerUnloadsBeforeTheNewFrame)
{
    swf::Timeline inner;
    inner.showFrame();
    swf::SwfBuilder b(8);
    b.defineSprite(2, inner);
    b.tag(26, placeWithHandler("c", 0x04, "unload"), true);
    b.doAction(swf::Actions().stop()).showFrame();
    b.removeObject2(1);
    b.doAction(traceOf("frame 2")).showFrame();

    auto movie = flash::Movie::parse(b.bytes());
    ASSERT_TRUE(movie);
    flash::PlayerCore core(movie, flash::PlayerOptions{});
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    // As a button's handler runs: outside any frame's scripts.
    swf::Actions handler;
    handler.nextFrame().push("handler done").trace();
    auto code = std::make_shared<const std::vector<std::uint8_t>>(handler.bytes());
    core.engine()->runBlock(*code, &core.stage()->root(), code);
    core.engine()->processEnteredFrames();
    EXPECT_EQ(lines, (std::vector<std::string>{"handler done", "unload", "frame 2"}));
}

// A duplicate starts with a copy of what scripts drew in its original.
TEST(ClipDuplicate, CopiesTheDrawing)
{
    swf::Actions a;
    a.push(1).push("c").push(2).push("_root").op(GetVariable).push("createEmptyMovieClip").op(CallMethod).op(Pop);
    a.push(255).push(1).push("c").op(GetVariable).push("beginFill").op(CallMethod).op(Pop);
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{0, 100}, std::pair{0, 0}})
        a.push(y).push(x).push(2).push("c").op(GetVariable).push("lineTo").op(CallMethod).op(Pop);
    a.push(0.0).push("c").op(GetVariable).push("endFill").op(CallMethod).op(Pop);
    a.push(5).push("d").push(2).push("c").op(GetVariable).push("duplicateMovieClip").op(CallMethod).op(Pop);
    a.push("d").op(GetVariable).push("_height").op(GetMember).trace();
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), std::vector<std::string>{"100"});
}

// duplicateMovieClip reads its name before its depth.
TEST(ClipDuplicate, ReadsNameThenDepth)
{
    auto announcing = [](swf::Actions& a, const char* var, const char* method, const char* said, swf::Actions answer) {
        swf::Actions body;
        body.push(said).trace();
        append(body, answer);
        body.op(Return);
        a.push(var).push(0.0).push("Object").op(NewObject).op(SetVariable);
        a.push(var).op(GetVariable).push(method).defineFunction("", {}, body).op(SetMember);
    };
    swf::Actions a;
    a.push(1).push("c").push(2).push("_root").op(GetVariable).push("createEmptyMovieClip").op(CallMethod).op(Pop);
    announcing(a, "n", "toString", "name", swf::Actions().push("d"));
    announcing(a, "k", "valueOf", "depth", swf::Actions().push(3));
    a.push("k")
        .op(GetVariable)
        .push("n")
        .op(GetVariable)
        .push(2)
        .push("c")
        .op(GetVariable)
        .push("duplicateMovieClip")
        .op(CallMethod)
        .op(Pop);
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), (std::vector<std::string>{"name", "depth"}));
}

// Stage properties keep only what they understand, written the player's way.
struct StageSetCase {
    const char* name;
    const char* property;
    const char* value;
    const char* expected;
};

class StageProperty : public ::testing::TestWithParam<StageSetCase> {};

TEST_P(StageProperty, SetThenRead)
{
    const StageSetCase& c = GetParam();
    swf::Actions a;
    a.push("Stage").op(GetVariable).push(c.property).push(c.value).op(SetMember);
    a.push("Stage").op(GetVariable).push(c.property).op(GetMember).trace();
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Stage, StageProperty,
    ::testing::Values(StageSetCase{"AlignEdgesInOrder", "align", "bRxt", "TRB"},
        StageSetCase{"AlignNoEdges", "align", "zzz", ""},
        StageSetCase{"ScaleModeAnyCase", "scaleMode", "NOSCALE", "noScale"},
        StageSetCase{"ScaleModeUnknown", "scaleMode", "stretch", "showAll"},
        StageSetCase{"DisplayStateAnyCase", "displayState", "FULLSCREEN", "fullScreen"},
        StageSetCase{"DisplayStateUnknown", "displayState", "window", "normal"},
        StageSetCase{"WidthReadOnly", "width", "5", "550"}),
    [](const auto& p) { return std::string(p.param.name); });

// Listeners hear a change of the display state, and only a change.
TEST(Stage, FullScreenListenersHearChanges)
{
    swf::Actions body;
    body.push("b").op(GetVariable).trace();
    swf::Actions a;
    a.push("l").push(0.0).push("Object").op(NewObject).op(SetVariable);
    a.push("l").op(GetVariable).push("onFullScreen").defineFunction("", {"b"}, body).op(SetMember);
    a.push("l").op(GetVariable).push(1).push("Stage").op(GetVariable).push("addListener").op(CallMethod).op(Pop);
    for (const char* state : {"fullScreen", "fullScreen", "normal"})
        a.push("Stage").op(GetVariable).push("displayState").push(state).op(SetMember);
    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b, 1), (std::vector<std::string>{"true", "false"}));
}

} // namespace
