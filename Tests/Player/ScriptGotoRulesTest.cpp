// How a goto names its frame: numbers wrap as 32-bit integers, a frame
// before the first goes nowhere, the goto action reads every value as a
// string (labels "false" and "undefined" included), and a jump past the end
// lands on the last frame without running its actions.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using swf::Actions;

using namespace swf::action;

struct Case {
    const char* name;
    std::function<void(Actions&)> pushFrame;
    bool method = false; // _root.gotoAndStop(frame), else the goto action
    int bias = 0;        // the action's scene offset
    std::vector<std::string> expected;
};

std::function<void(Actions&)> number(double d)
{
    return [d](Actions& a) { a.push(d); };
}

std::function<void(Actions&)> text(const char* s)
{
    return [s](Actions& a) { a.push(s); };
}

// Five frames: "Two" labels frame 2, "false" frame 4; frame 5 traces "five".
// Frame 1 first jumps to frame 3, so a goto that goes nowhere shows as 3.
std::vector<std::string> play(const Case& c)
{
    Actions a;
    a.gotoFrame(2);
    if (c.method) {
        c.pushFrame(a);
        a.push(1.0).push("_root").op(GetVariable).push("gotoAndStop").op(CallMethod).op(Pop);
    } else {
        c.pushFrame(a);
        std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(c.bias ? 0x02 : 0x00)};
        if (c.bias)
            payload.insert(payload.end(), {static_cast<std::uint8_t>(c.bias), 0});
        a.record(GotoFrame2, payload);
    }
    a.push("").push(4.0).op(GetProperty).trace();

    swf::SwfBuilder b(8);
    b.doAction(a).showFrame();
    b.frameLabel("Two").showFrame();
    b.showFrame();
    b.frameLabel("false").showFrame();
    Actions last;
    last.push("five").trace();
    b.doAction(last).showFrame();
    return playTraces(b);
}

TEST(ScriptGotoRules, FrameNumbersLabelsAndBounds)
{
    const std::vector<Case> cases = {
        {"action zero goes nowhere", number(0), false, 0, {"3"}},
        {"action negative goes nowhere", number(-1), false, 0, {"3"}},
        {"action fraction goes nowhere", number(4.5), false, 0, {"3"}},
        {"action NaN is an unknown label", number(std::nan("")), false, 0, {"3"}},
        {"action numeric string", text("4"), false, 0, {"4"}},
        {"action number wraps at 2^32", number(4294967298.0), false, 0, {"2"}},
        {"action false is a label", [](Actions& a) { a.pushBool(false); }, false, 0, {"4"}},
        {"action label ignores case", text("two"), false, 0, {"2"}},
        {"action scene offset on a number", number(1), false, 1, {"2"}},
        {"action scene offset on a label", text("Two"), false, 2, {"4"}},
        {"action last frame runs its actions", number(5), false, 0, {"5", "five"}},
        {"action past the end runs none", number(99), false, 0, {"5"}},
        {"method zero goes nowhere", number(0), true, 0, {"3"}},
        {"method fraction truncates", number(4.5), true, 0, {"4"}},
        {"method number wraps at 2^32", number(4294967298.0), true, 0, {"2"}},
        {"method wrapped past the end", number(-2147483648.0), true, 0, {"5"}},
        {"method wrapped before the start", number(-2147483647.0), true, 0, {"3"}},
        {"method object by its string", [](Actions& a) { a.push("two").push(1.0).push("String").op(NewObject); }, true,
            0, {"2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c), c.expected) << c.name;
}

} // namespace
