// How the numbered clip properties take the values scripts give them, and
// which of a clip's members, children, level names and properties a member
// read finds first. Each case sets properties of the main timeline with
// SetProperty and traces what GetProperty reads back.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

using Push = std::function<void(Actions&)>;

Push number(double d)
{
    return [d](Actions& a) { a.push(d); };
}
Push text(const char* s)
{
    return [s](Actions& a) { a.push(s); };
}
const Push undefined = [](Actions& a) { a.pushUndefined(); };
const Push null = [](Actions& a) { a.pushNull(); };

struct Case {
    int property; // its number for SetProperty and GetProperty
    int version;
    std::vector<Push> values; // set in turn
    const char* reads;
};

std::string play(const Case& c)
{
    SwfBuilder b(static_cast<std::uint8_t>(c.version));
    Actions a;
    for (const Push& v : c.values) {
        a.push("_level0").push(static_cast<double>(c.property));
        v(a);
        a.op(SetProperty);
    }
    a.push("_level0").push(static_cast<double>(c.property)).op(GetProperty).trace();
    b.doAction(a).showFrame();
    const std::vector<std::string> lines = playTraces(b);
    return lines.empty() ? std::string("<none>") : lines.back();
}

TEST(ClipPropertyValues, EachPropertyConvertsItsOwnWay)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    enum {
        X = 0,
        XScale = 2,
        Alpha = 6,
        Visible = 7,
        Rotation = 10,
        HighQuality = 16,
        FocusRect = 17,
        SoundBufTime = 18,
        Quality = 19
    };
    const std::vector<Case> cases = {
        {X, 6, {number(1), undefined}, "1"},
        {X, 6, {number(1), null}, "1"},
        {X, 7, {number(1), text("1x")}, "1"},
        {X, 6, {number(inf)}, "-107374182.4"},
        {X, 8, {number(-inf)}, "-107374182.4"},
        {XScale, 6, {number(inf)}, "Infinity"},
        {Rotation, 6, {number(270)}, "-90"},
        {Rotation, 6, {number(-181)}, "179"},
        {Rotation, 6, {number(-180)}, "-180"},
        {Rotation, 6, {number(inf)}, "NaN"},
        {Alpha, 6, {number(100), number(inf)}, "0"},
        {Visible, 6, {number(1), text("abc")}, "true"},
        {Visible, 6, {number(0), text("abc")}, "false"},
        {Visible, 6, {number(1), text("0")}, "false"},
        {FocusRect, 6, {number(0), text("abc")}, "false"},
        {HighQuality, 6, {number(0)}, "0"},
        {HighQuality, 6, {number(5)}, "2"},
        {HighQuality, 6, {number(-5)}, "1"},
        {HighQuality, 6, {number(0), text("abc")}, "0"},
        {Quality, 6, {number(0)}, "HIGH"}, // numbers are no quality's name
        {Quality, 6, {text("low")}, "LOW"},
        {Quality, 6, {text("best"), text("fast")}, "BEST"},
        {Quality, 6, {number(2), text("MEDIUM"), number(1)}, "MEDIUM"},
        {SoundBufTime, 6, {number(1.5)}, "1"},
        {SoundBufTime, 6, {number(-inf)}, "-2147483648"},
        {SoundBufTime, 6, {number(3), undefined}, "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.reads) << "property " << c.property << " v" << c.version << " case " << (&c - &cases[0]);
    }
}

// A member of the clip's own comes first, then a level's name, then a child
// of that name, and only then the property of that name.
TEST(ClipPropertyValues, MemberReadsFindOwnLevelChildThenProperty)
{
    SwfBuilder b(8);
    Actions a;
    const auto read = [&a](const char* name) { a.push("_root").op(GetVariable).push(name).op(GetMember).trace(); };
    a.push(1.0).push("_x").push(2.0).push("_root").op(GetVariable).push("createEmptyMovieClip").op(CallMethod).op(Pop);
    a.push(2.0)
        .push("_level0")
        .push(2.0)
        .push("_root")
        .op(GetVariable)
        .push("createEmptyMovieClip")
        .op(CallMethod)
        .op(Pop);
    read("_x");
    a.push("_root").op(GetVariable).push("_x").push(42.0).op(SetMember);
    read("_x");
    a.push("_level0").push(0.0).op(GetProperty).trace();
    read("_level0");
    read("_flash0");
    read("_level");
    read("_level4294967296");
    read("_level-1");
    a.push("_root").op(GetVariable).push("_level0").push(50.0).op(SetMember);
    read("_level0");
    b.doAction(a).showFrame();
    EXPECT_EQ(playTraces(b), (std::vector<std::string>{"_level0._x", "_level0._x", "42", "_level0", "_level0",
                                 "_level0", "_level0", "undefined", "50"}));
}

} // namespace
