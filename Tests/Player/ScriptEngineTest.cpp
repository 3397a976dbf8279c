// The ActionScript virtual machine: actions, conversions per version, built-in
// classes, event order and limits, through movies built for each case.

#include "Player/Display/MovieImports.h"
#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"

#include "Tests/Player/ClipHandlerSupport.h"
#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

// Runs a movie of the given frames for `frames` frames; answers its trace lines.
std::vector<std::string> play(SwfBuilder& b, int frames = 1, flash::ScriptLimits limits = {})
{
    // All the tests here come through this call, so what is compared is always the ordered list of
    // trace lines, warnings included, and not any state of the player.
    return playTraces(b, frames, limits);
}

// Builds a movie of one frame around the program and plays that frame once. The version is
// narrowed to a byte, as SwfBuilder takes it.
std::vector<std::string> run(const Actions& a, int version = 7)
{
    SwfBuilder b(static_cast<std::uint8_t>(version));
    b.doAction(a).showFrame();
    return play(b);
}

// Calls a global function or a method with the values the pushes left, in order.
Actions& callFunction(Actions& a, std::string_view name, int argc)
{
    // CallFunction takes the name off the top, then the count, then the arguments, so the caller
    // must push the last argument first: pushing 16 and then "ff" calls parseInt("ff", 16).
    return a.push(static_cast<double>(argc)).push(name).op(CallFunction);
}

// One program and the text it should trace. The loop that reads the table decides how strict the
// match is: the first test wants exactly one line, the built-in class test compares only the last
// one.
struct Case {
    const char* name;
    Actions program;
    const char* expected;
    int version = 7;
};

// Each row leaves one value on the stack and traces it. Operands are pushed left to right, so the
// right one is on top when the operator runs.
TEST(ScriptEngine, ActionsComputeAsThePlayerDoes)
{
    std::vector<Case> cases;
    cases.push_back({"number add", Actions().push(2.0).push(3.5).op(Add2).trace(), "5.5"});
    cases.push_back({"string add", Actions().push("a").push(1.0).op(Add2).trace(), "a1"});
    cases.push_back({"modulo", Actions().push(7.0).push(3.0).op(Modulo).trace(), "1"});
    cases.push_back({"modulo of a fraction", Actions().push(7.5).push(2.0).op(Modulo).trace(), "1.5"});
    // The remainder takes its sign from the left operand, as fmod does: -7 = -2 * 3 - 1, so the
    // answer is -1 and not 2.
    cases.push_back({"modulo keeps the dividend's sign", Actions().push(-7.0).push(3.0).op(Modulo).trace(), "-1"});
    cases.push_back({"modulo by zero", Actions().push(5.0).push(0.0).op(Modulo).trace(), "NaN"});
    // 1e20 does not fit a 64-bit integer, so the remainder has to be taken on the doubles
    // themselves: 10^20 leaves 2 when divided by 7.
    cases.push_back({"modulo past exact integers", Actions().push(1e20).push(7.0).op(Modulo).trace(), "2"});
    // Negative zero prints as "0", so its sign shows only through a division: -4 % 2 gives -0, and
    // 1 / -0 is -Infinity.
    cases.push_back({"modulo's zero keeps a negative sign",
        Actions().push(1.0).push(-4.0).push(2.0).op(Modulo).op(Divide).trace(), "-Infinity"});
    // The operand is taken as 32 unsigned bits: -1 is 0xffffffff, and shifting it right by 28
    // leaves the top four bits, 15.
    cases.push_back({"unsigned shift", Actions().push(-1.0).push(28.0).op(BitURShift).trace(), "15"});
    // The start index counts from one, so 2 is the "e" of "hello", and three characters from there
    // are "ell".
    cases.push_back({"substring", Actions().push("hello").push(2.0).push(3.0).op(StringExtract).trace(), "ell"});
    // "x" converts to NaN, and a comparison with NaN answers undefined instead of false. The type
    // is traced to tell the two apart.
    cases.push_back({"compare with NaN", Actions().push("x").push(1.0).op(Less2).op(TypeOf).trace(), "undefined"});
    cases.push_back({"large number", Actions().push(1e21).trace(), "1e+21"});
    cases.push_back({"fraction", Actions().push(1.0 / 3).trace(), "0.333333333333333"});
    cases.push_back({"variables",
        Actions().push("v").push(4.0).op(SetVariable).push("v").op(GetVariable).op(Increment).trace(), "5"});
    // The top of the stack is the element count, and the value below it becomes element 0. The
    // elements are therefore pushed last first.
    cases.push_back({"array join", Actions().push(3.0).push(2.0).push(1.0).push(3.0).op(InitArray).trace(), "1,2,3"});
    cases.push_back({"object member",
        Actions().push("k").push("val").push(1.0).op(InitObject).push("k").op(GetMember).trace(), "val"});
    cases.push_back({"strict equality", Actions().push("1").push(1.0).op(StrictEquals).trace(), "false"});
    cases.push_back({"loose equality", Actions().push("1").push(1.0).op(Equals2).trace(), "true"});
    {
        // function f(a, b) { return a + b; }  trace(f(2, 40));
        Actions body;
        body.push("a").op(GetVariable).push("b").op(GetVariable).op(Add2).op(Return);
        Actions a;
        // The arguments go on in reverse: 40 is pushed first and becomes b, 2 is pushed last and
        // becomes a.
        a.defineFunction("f", {"a", "b"}, body).push(40.0).push(2.0);
        callFunction(a, "f", 2).trace();
        cases.push_back({"function call", a, "42"});
    }
    {
        // A constant pool and a branch: if (!true) trace("no"); trace(pool[0])
        Actions a;
        // A taken branch with offset 0 lands on the action right after it, so the trace runs
        // whichever way the condition goes.
        a.constantPool({"pooled"}).pushBool(true).branchIf(0);
        cases.push_back({"constant pool", a.pushConstant(0).trace(), "pooled"});
    }
    for (const Case& c : cases) {
        // The size is asserted before lines[0] is read, since a program that was cut short may
        // trace nothing. A failed assertion ends the whole test, so later rows are then not run.
        const auto lines = run(c.program, c.version);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.expected) << c.name;
    }
}

TEST(ScriptEngine, ThrowIsCaughtAndFinallyRuns)
{
    // try { throw "boom"; } catch (e) { trace(e); } finally { trace("finally"); }
    Actions tryBlock;
    tryBlock.push("boom").op(Throw);
    Actions catchBlock;
    catchBlock.push("e").op(GetVariable).trace();
    Actions finallyBlock;
    finallyBlock.push("finally").trace();
    std::vector<std::uint8_t> payload{0x03}; // catch and finally, catch into a variable
    // The Try record holds the byte lengths of its three blocks as 16-bit little-endian numbers,
    // in the order try, catch, finally. They must match the bytes appended after the record, or
    // the player would split the blocks in the wrong places.
    for (std::size_t n : {tryBlock.size(), catchBlock.size(), finallyBlock.size()}) {
        payload.push_back(static_cast<std::uint8_t>(n & 0xff));
        payload.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    // The name of the catch variable, closed by a zero byte, ends the record. The catch block
    // reads the thrown value under this name.
    payload.push_back('e');
    payload.push_back(0);
    // The byte vectors are kept in named variables because the spans below only point into them.
    const auto t = tryBlock.bytes(), c = catchBlock.bytes(), f = finallyBlock.bytes();
    Actions a;
    // The blocks follow the record directly, in the order of their lengths. The last byte of each
    // is left off: it is the closing End action, which would stop the script in the middle of the
    // statement, so "after" would not be reached.
    a.record(Try, payload)
        .raw(std::span(t).first(t.size() - 1))
        .raw(std::span(c).first(c.size() - 1))
        .raw(std::span(f).first(f.size() - 1))
        .push("after")
        .trace();
    EXPECT_EQ(run(a), (std::vector<std::string>{"boom", "finally", "after"}));
}

TEST(ScriptEngine, AnUncaughtThrowIsReportedAndEndsOnlyItsOwnScript)
{
    // A clip's construct handler throws while a script places it: the
    // handler's throw is reported and the placing script goes on; the
    // script's own throw then ends it.
    Actions handler;
    handler.push("inner").op(Throw);
    Actions a;
    // Setting the handler on MovieClip.prototype makes the clip created below inherit it, so it is
    // in place before that clip exists.
    a.push("MovieClip")
        .op(GetVariable)
        .push("prototype")
        .op(GetMember)
        .push("onConstruct")
        .defineFunction("", {}, handler)
        .op(SetMember);
    // The depth is pushed before the name, which makes the call createEmptyMovieClip("c", 1). The
    // handler throws inside this call, and the call still has to return for "after" to be traced.
    a.push(1.0).push("c");
    callFunction(a, "createEmptyMovieClip", 2).op(Pop);
    a.push("after").trace().push("outer").op(Throw).push("never").trace();
    EXPECT_EQ(run(a), (std::vector<std::string>{
                          "Warning: Uncaught exception, inner", "after", "Warning: Uncaught exception, outer"}));
}

TEST(ScriptEngine, ConversionsFollowTheMovieVersion)
{
    struct VersionCase {
        int version;
        Actions program;
        const char* expected;
    };
    std::vector<VersionCase> cases;
    // undefined in a string: empty before version 7.
    cases.push_back({6, Actions().push("x").pushUndefined().op(Add2).trace(), "x"});
    // The same program as in the row above, run as version 7, where undefined joins a string as
    // its name.
    cases.push_back({7, Actions().push("x").pushUndefined().op(Add2).trace(), "xundefined"});
    // Names are case-insensitive before version 7.
    cases.push_back({6, Actions().push("Name").push(1.0).op(SetVariable).push("name").op(GetVariable).trace(), "1"});
    // "Name" and "name" are two variables here, so the second read finds nothing. Tracing the type
    // shows that the value is undefined itself and not a string with that text.
    cases.push_back({7,
        Actions().push("Name").push(1.0).op(SetVariable).push("name").op(GetVariable).op(TypeOf).trace(), "undefined"});
    // Strings to numbers: hexadecimal from version 6; empty strings are NaN from version 5.
    cases.push_back({6, Actions().push("0x10").op(ToNumber).trace(), "16"});
    cases.push_back({5, Actions().push("").op(ToNumber).trace(), "NaN"});
    // Not answers a number in version 4.
    cases.push_back({4, Actions().push(0.0).op(Not).trace(), "1"});
    cases.push_back({6, Actions().push(0.0).op(Not).trace(), "true"});
    // NaN equals itself under == from version 6.
    cases.push_back(
        {5, Actions().push("NaN").op(GetVariable).push("NaN").op(GetVariable).op(Equals2).trace(), "false"});
    // The version 5 row and this one differ only in the movie version, so the change in the answer
    // can come from nothing else.
    cases.push_back({6, Actions().push("NaN").op(GetVariable).push("NaN").op(GetVariable).op(Equals2).trace(), "true"});
    // Objects compare through valueOf only: a clip is no number, so < is undefined.
    cases.push_back({7, Actions().push("_root").op(GetVariable).push("18").op(Less2).op(TypeOf).trace(), "undefined"});
    // The numbered clip properties ignore letter case in every version.
    cases.push_back({7, Actions().push("_root").op(GetVariable).push("_X").op(GetMember).trace(), "0"});
    // The rows carry no name, so a failure is identified by the expected text and the version.
    for (const VersionCase& c : cases) {
        const auto lines = run(c.program, c.version);
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0], c.expected) << "version " << c.version;
    }
}

TEST(ScriptEngine, NumbersReadAndPrintAsThePlayerDoes)
{
    struct Read {
        const char* text;
        double expected; // NaN: not a number
    };
    // A leading zero, with or without a sign, means octal if octal digits follow: 077 is 7 * 8 + 7
    // = 63, while 08 stays decimal. A space in front turns octal off and makes hexadecimal NaN.
    // Hexadecimal takes its sign after the 0x and wraps at 32 bits: ffffffff is -1, so 0x-ffffffff
    // is 1. Leading white space is skipped before a decimal number, but trailing characters make
    // it NaN, except for an unfinished exponent such as "2e".
    const Read reads[] = {
        {"077", 63},
        {"-077", -63},
        {"+077", 63},
        {" 077", 77},
        {"0x1F", 31},
        {"0x-2", -2},
        {"0x-ffffffff", 1},
        {" 0x2", std::nan("")},
        {"-0x2", std::nan("")},
        {"\n  2", 2},
        {"2 ", std::nan("")},
        {"2a", std::nan("")},
        {"2e", 2},
        {"-56e-", -56},
        {"-56eu", std::nan("")},
        {" -2e-5", -0.00002},
        {".5", 0.5},
        {".", 0},
        {"08", 8},
        {"", std::nan("")},
    };
    for (const Read& r : reads) {
        // NaN is unequal to itself, so EXPECT_EQ could not match it; the rows that expect it are
        // checked with isnan.
        const double d = flash::stringToNumber(r.text, 7);
        if (std::isnan(r.expected))
            EXPECT_TRUE(std::isnan(d)) << r.text;
        else
            EXPECT_EQ(d, r.expected) << r.text;
    }
    struct Print {
        double value;
        const char* expected;
    };
    // Numbers print with at most 15 significant digits and no trailing zeros, so 0.1 + 0.2 gives
    // 0.3. The rows sit on both sides of each switch to an exponent: 15 digits before the point
    // print plainly and 16 do not, while 1.2e-5 still prints plainly and 5.4e-6 does not. Negative
    // zero loses its sign.
    const Print prints[] = {
        {268, "268"},
        {-268, "-268"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.123456789123455, "2.12345678912346"},
        {0.001234567891234564, "0.00123456789123456"},
        {0.9999999999999995, "0.999999999999999"},
        {1.23456789012346e-05, "0.0000123456789012346"},
        {5.4e-6, "5.4e-6"},
        {111111111111111.11, "111111111111111"},
        {1111111111111111.1, "1.11111111111111e+15"},
        {1e21, "1e+21"},
        {-1.234567891234565e-06, "-1.23456789123457e-6"},
        {std::nan(""), "NaN"},
        {-0.0, "0"},
    };
    for (const Print& p : prints)
        EXPECT_EQ(flash::numberToString(p.value), p.expected) << p.value;
}

// obj.method(args) with the arguments pushed in reverse.
Actions& callMethod(Actions& a, std::string_view object, std::string_view method, int argc)
{
    // The stack order is arguments, count, object, method name on top. The object is looked up by
    // variable name, so this helper does not fit a call on a value already on the stack; such
    // calls push the count and swap it below the object.
    return a.push(static_cast<double>(argc)).push(object).op(GetVariable).push(method).op(CallMethod);
}

// Only the last traced line of each program is compared in the loop, so a program may trace more.
// The dates case does, and checks its first line on its own.
TEST(ScriptEngine, BuiltInClassesAnswer)
{
    std::vector<Case> cases;
    {
        // a = [10, 9, 1]; a.sort(Array.NUMERIC | Array.DESCENDING); trace(a)
        Actions a;
        // The pushes build [10, 9, 1], and 18 is the flag value 16 | 2. A descending sort by text
        // would give 9,10,1, so the expected order also tells that the values were compared as
        // numbers.
        a.push("a").push(1.0).push(9.0).push(10.0).push(3.0).op(InitArray).op(SetVariable).push(18.0);
        // The sort works on the array in place, so the call's own result is dropped and the
        // variable is read again.
        callMethod(a, "a", "sort", 1).op(Pop).push("a").op(GetVariable).trace();
        cases.push_back({"numeric sort", a, "10,9,1"});
    }
    {
        Actions a;
        a.push("s").push("a-b-c").op(SetVariable).push("-");
        callMethod(a, "s", "split", 1).push("length").op(GetMember).trace();
        cases.push_back({"split", a, "3"});
    }
    {
        Actions a;
        // The radix is the second argument and is pushed first: "ff" in base 16 is 15 * 16 + 15 =
        // 255.
        a.push(16.0).push("ff");
        callFunction(a, "parseInt", 2).trace();
        cases.push_back({"parseInt", a, "255"});
    }
    {
        Actions a;
        // The 2 is the argument count and not a value to compare: the call is Math.max(3, 7).
        a.push(7.0).push(3.0).push(2.0).push("Math").op(GetVariable).push("max").op(CallMethod).trace();
        cases.push_back({"Math.max", a, "7"});
    }
    {
        // o = new Object(); o.addProperty("p", function () { return 5; }, null); trace(o.p)
        Actions getter;
        getter.push(5.0).op(Return);
        Actions a;
        a.push("o").push(0.0).push("Object").op(NewObject).op(SetVariable);
        // addProperty takes the name, the getter and the setter in that order, so the null setter
        // is pushed first. The closing read of p has no stored value to find and must run the
        // getter.
        a.pushNull().defineFunction("", {}, getter).push("p");
        callMethod(a, "o", "addProperty", 3).op(Pop).push("o").op(GetVariable).push("p").op(GetMember).trace();
        cases.push_back({"getter", a, "5"});
    }
    {
        Actions a;
        a.push("abc").push("String").op(GetVariable).push("prototype").op(GetMember).push("toUpperCase").op(GetMember);
        // The receiver is the plain string, pushed as the object with a count of 0 below it. The
        // values the previous line left deeper in the stack are not touched, as the call takes
        // only its name, object and arguments.
        a.push(0.0).push("abc").push("toUpperCase").op(CallMethod).trace();
        cases.push_back({"string method on a primitive", a, "ABC"});
    }
    {
        // Date.UTC(2000, 0, 1) and a local date read back.
        Actions a;
        a.push(1.0).push(0.0).push(2000.0).push(3.0).push("Date").op(GetVariable).push("UTC").op(CallMethod).trace();
        // The date is built and read back in the same local time zone, so the result does not
        // depend on where the test runs: day 15 plus year 2000 is 2015.
        a.push("d").push(15.0).push(0.0).push(2000.0).push(3.0).push("Date").op(NewObject).op(SetVariable);
        callMethod(a, "d", "getDate", 0);
        callMethod(a, "d", "getFullYear", 0).op(Add2).trace();
        cases.push_back({"dates", a, "2015"});
        // The program is run once more here because the loop below sees only the last line. The
        // first one is the UTC time of 1 January 2000 in milliseconds.
        const auto lines = run(a);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "946684800000");
    }
    for (Case& c : cases) {
        const auto lines = run(c.program, c.version);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), c.expected) << c.name;
    }
}

// As in the test above, the loop compares the last line of each program. Where a program's earlier
// line matters, the case runs it separately.
TEST(ScriptEngine, BuiltInsBehaveAsInThePlayer)
{
    struct VersionCase {
        const char* name;
        int version;
        Actions program;
        const char* expected;
    };
    // Pushes the value a dotted path names: the first name is read as a variable and each later
    // one as a member of the value before it. The path must hold at least one name, since the
    // first is read without a check. The same Actions is returned so that calls can be chained.
    auto member = [](Actions& a, std::initializer_list<const char*> path) -> Actions& {
        auto it = path.begin();
        a.push(*it++).op(GetVariable);
        for (; it != path.end(); ++it)
            a.push(*it).op(GetMember);
        return a;
    };
    std::vector<VersionCase> cases;
    {
        // Error("m") without new makes nothing; new Error(5).toString() is the number.
        Actions a;
        a.push("m").push(1.0).push("Error").op(CallFunction).op(TypeOf).trace();
        // The new object is already on the stack when the method is called, so the count 0 is
        // pushed and swapped below it. The type is traced because the text "5" would look the same
        // for a string.
        a.push(5.0)
            .push(1.0)
            .push("Error")
            .op(NewObject)
            .push(0.0)
            .op(StackSwap)
            .push("toString")
            .op(CallMethod)
            .op(TypeOf);
        cases.push_back({"Error", 7, a.trace(), "number"});
    }
    for (int version : {5, 6}) {
        // Properties hidden from older movies.
        Actions a;
        cases.push_back({"version-hidden method", version, member(a, {"Accessibility", "isActive"}).op(TypeOf).trace(),
            version == 5 ? "undefined" : "function"});
    }
    for (int version : {7, 8}) {
        Actions a;
        // In version 7 the missing package makes each later step of the path read a member of
        // undefined, which goes on giving undefined and does not end the script.
        cases.push_back({"flash package", version, member(a, {"flash", "geom", "ColorTransform"}).op(TypeOf).trace(),
            version == 7 ? "undefined" : "function"});
    }
    {
        // c = new flash.geom.ColorTransform(); c.rgb = 0xFFFF00; trace(c)
        Actions a;
        a.push("c").push(0.0);
        member(a, {"flash", "geom"}).push("ColorTransform").op(NewMethod).op(SetVariable);
        // 16776960 is 0xFFFF00: red 255, green 255, blue 0. Assigning it puts these into the
        // offsets and clears the three colour multipliers, so the old colour no longer counts,
        // while alpha keeps its multiplier of 1.
        a.push("c").op(GetVariable).push("rgb").push(16776960.0).op(SetMember);
        a.push("c").op(GetVariable).trace();
        cases.push_back({"ColorTransform.rgb", 8, a,
            "(redMultiplier=0, greenMultiplier=0, blueMultiplier=0, alphaMultiplier=1, redOffset=255, greenOffset=255, "
            "blueOffset=0, alphaOffset=0)"});
    }
    {
        // Colour multipliers are 8.8 fixed point.
        Actions a;
        // 60 percent is 60 * 256 / 100 = 153.6, kept as 153, and reading it back gives 153 * 100 /
        // 256 = 59.765625.
        a.push("_root").op(GetVariable).push("_alpha").push(60.0).op(SetMember);
        cases.push_back({"_alpha", 7, member(a, {"_root", "_alpha"}).trace(), "59.765625"});
    }
    {
        // Depths outside -16384..2130690044 make no clip.
        Actions a;
        // -20000 lies below the lowest depth, so the call answers undefined. The 2 is the argument
        // count.
        a.push(-20000.0)
            .push("low")
            .push(2.0)
            .push("_root")
            .op(GetVariable)
            .push("createEmptyMovieClip")
            .op(CallMethod);
        a.op(TypeOf).trace();
        // The highest depth allowed still makes a clip, and the clip reports that depth back.
        a.push(2130690044.0)
            .push("high")
            .push(2.0)
            .push("_root")
            .op(GetVariable)
            .push("createEmptyMovieClip")
            .op(CallMethod);
        a.push(0.0).op(StackSwap).push("getDepth").op(CallMethod).trace();
        cases.push_back({"depth limits", 7, a, "2130690044"});
        // The refused clip is told by the first line, which the loop below does not look at.
        const auto lines = run(a);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "undefined");
    }
    for (const VersionCase& c : cases) {
        const auto lines = run(c.program, c.version);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), c.expected) << c.name << " version " << c.version;
    }
}

TEST(ScriptEngine, StackAndClipsAcrossFrames)
{
    // What a frame leaves on the stack is gone in the next one.
    {
        SwfBuilder b(7);
        // The second frame traces without pushing anything, so it would show "left" if the stack
        // were carried over. Its Stop keeps the movie from looping back to the first frame.
        b.doAction(Actions().push("left")).showFrame().doAction(Actions().trace().op(Stop)).showFrame();
        EXPECT_EQ(play(b, 2), (std::vector<std::string>{"undefined"}));
    }
    // A reference kept to a removed clip answers nothing.
    {
        Actions first;
        first.push("r").push(1.0).push("m").push(2.0).push("_root").op(GetVariable).push("createEmptyMovieClip");
        first.op(CallMethod).op(SetVariable);
        // The clip is removed through the reference itself, and r keeps holding it into the next
        // frame.
        first.push(0.0).push("r").op(GetVariable).push("removeMovieClip").op(CallMethod).op(Pop);
        Actions second;
        // On a live clip this member is a function, so "undefined" shows that the reference no
        // longer leads to one.
        second.push("r").op(GetVariable).push("getDepth").op(GetMember).op(TypeOf).trace().op(Stop);
        SwfBuilder b(7);
        b.doAction(first).showFrame().doAction(second).showFrame();
        EXPECT_EQ(play(b, 2), (std::vector<std::string>{"undefined"}));
    }
    // A clip's frame script ends once a goto it asked for takes the clip away.
    {
        swf::Timeline inner;
        Actions script;
        // The clip sends its parent to frame 2, where depth 1 is removed, and with it the clip
        // whose script is still running. "after" must therefore not be traced.
        script.push("before").trace().push(2.0).push(1.0).push("_parent").op(GetVariable).push("gotoAndStop");
        script.op(CallMethod).op(Pop).push("after").trace();
        inner.doAction(script).showFrame();
        SwfBuilder b(7);
        b.defineSprite(5, inner);
        swf::Place p = swf::Place::of(5, 1);
        p.name = "kid";
        // The root stops in frame 1, so only the clip's goto can bring it to frame 2. One played
        // frame is enough for both lines, as the goto takes effect within it.
        b.placeObject2(p).doAction(Actions().op(Stop)).showFrame();
        b.removeObject2(1).doAction(Actions().push("root 2").trace()).showFrame();
        EXPECT_EQ(play(b, 1), (std::vector<std::string>{"before", "root 2"}));
    }
    // A clip placed in a frame that a goto passes over is still born.
    {
        swf::Timeline inner;
        inner.doAction(Actions().push("born").trace()).showFrame();
        SwfBuilder b(7);
        b.defineSprite(5, inner);
        // The frame number of this action counts from zero, so 2 is the third frame, and the
        // second, which places the clip, is passed over.
        b.doAction(Actions().gotoFrame(2).op(Stop)).showFrame();
        swf::Place p = swf::Place::of(5, 1);
        p.name = "kid";
        b.placeObject2(p).showFrame();
        b.doAction(Actions().push("frame3").trace()).showFrame();
        // The clip is never removed, so it is still there in frame 3, and its first frame script
        // runs before that frame's own.
        EXPECT_EQ(play(b, 2), (std::vector<std::string>{"born", "frame3"}));
    }
}

TEST(ScriptEngine, TextFieldVariablesRebind)
{
    // field.variable = "v2": the unset variable takes the field's text from
    // its definition; a set one shows in the field.
    swf::EditText def;
    def.variableName = "v1";
    def.initialText = "Hello";
    Actions a;
    // The field is bound to v1 by its definition, so writing its text writes the variable as well,
    // which the next line reads.
    a.push("field").op(GetVariable).push("text").push("changed").op(SetMember);
    a.push("v1").op(GetVariable).trace();
    // v2 receives "Hello" and not "changed": the text comes from the definition, not from what the
    // field shows at that moment.
    a.push("field").op(GetVariable).push("variable").push("v2").op(SetMember);
    a.push("v2").op(GetVariable).trace();
    // v3 is given its value before the field is bound to it, which makes this the opposite case:
    // the value goes from the variable to the field.
    a.push("v3").push("three").op(SetVariable);
    a.push("field").op(GetVariable).push("variable").push("v3").op(SetMember);
    a.push("field").op(GetVariable).push("text").op(GetMember).trace();
    a.push("field").op(GetVariable).push("variable").op(GetMember).trace();
    SwfBuilder b(7);
    b.defineEditText(3, def);
    swf::Place p = swf::Place::of(3, 1);
    p.name = "field";
    b.placeObject2(p).doAction(a).showFrame();
    EXPECT_EQ(play(b), (std::vector<std::string>{"changed", "Hello", "three", "v3"}));
}

TEST(ScriptEngine, HtmlTextFollowsTheFieldsHtmlFlag)
{
    struct HtmlCase {
        const char* html;
        const char* text;
        double color;
    };
    // A colour needs its quotes and the hash; without the hash it stays 0, and without the quotes
    // the text is lost too. Digits are read up to the first that is not hexadecimal, so #ff00gp
    // gives 0xff00, and only the low 24 bits are kept, so #ff00ffffee gives 0xffffee. Fewer than
    // six digits are read as a smaller number: #ff is 0x0000ff.
    const HtmlCase cases[] = {
        {"<font color=\"#00FF00\">green</font>", "green", 0x00ff00},
        {"<font color=#00FF00>unquoted</font>", "", 0},
        {"<font color=\"#ff\">short</font>", "short", 0xff},
        {"<font color=\"ff00ff\">no hash</font>", "no hash", 0},
        {"<font color=\"#ff00ffffee\">long</font>", "long", 0xffffee},
        {"<font color=\"#ff00gp\">corrupt</font>", "corrupt", 0xff00},
        {"<b>a</b> &lt;b&gt; &amp;", "a <b> &", 0},
    };
    for (const HtmlCase& c : cases) {
        // createTextField("f", 1, 0, 0, 100, 20); f.html = true; f.htmlText = ...
        Actions a;
        // The numbers are the last five arguments in reverse: height 20, width 100, y 0, x 0,
        // depth 1. The name goes on after them, which makes the count 6.
        for (double d : {20.0, 100.0, 0.0, 0.0, 1.0})
            a.push(d);
        a.push("f").push(6.0).push("_root").op(GetVariable).push("createTextField").op(CallMethod).op(Pop);
        // The flag has to be set before htmlText, because it decides whether the assigned text is
        // read as markup.
        a.push("f").op(GetVariable).push("html").pushBool(true).op(SetMember);
        a.push("f").op(GetVariable).push("htmlText").push(c.html).op(SetMember);
        a.push("f").op(GetVariable).push("text").op(GetMember).trace();
        a.push(0.0).push("f").op(GetVariable).push("getTextFormat").op(CallMethod).push("color").op(GetMember).trace();
        const auto lines = run(a);
        ASSERT_EQ(lines.size(), 2u) << c.html;
        EXPECT_EQ(lines[0], c.text) << c.html;
        // A colour is traced as a plain decimal number, so 0x00ff00 is expected as "65280".
        EXPECT_EQ(lines[1], flash::numberToString(c.color)) << c.html;
    }
    // Without the flag, htmlText is the text as given.
    Actions a;
    for (double d : {20.0, 100.0, 0.0, 0.0, 1.0})
        a.push(d);
    a.push("f").push(6.0).push("_root").op(GetVariable).push("createTextField").op(CallMethod).op(Pop);
    a.push("f").op(GetVariable).push("htmlText").push("<b>bold</b>").op(SetMember);
    a.push("f").op(GetVariable).push("text").op(GetMember).trace();
    EXPECT_EQ(run(a), std::vector<std::string>{"<b>bold</b>"});
}

TEST(ScriptEngine, RegisteredClassConstructsAfterTheClipsInitializeEvent)
{
    // Symbol 5 exported as "K" and registered to a class whose constructor
    // traces; its placed instance has an initialize event that traces too.
    swf::Timeline inner;
    inner.showFrame();
    SwfBuilder b(7);
    b.defineSprite(5, inner);
    // The body of an export tag: a count of 1, the symbol number 5, both little-endian 16-bit, and
    // the name closed by a zero byte.
    const std::uint8_t exportK[] = {1, 0, 5, 0, 'K', 0};
    b.tag(56, exportK);
    Actions ctor;
    ctor.push("constructor").trace();
    Actions reg;
    reg.push("C").defineFunction("", {}, ctor).op(SetVariable);
    // This is Object.registerClass("K", C), with the class pushed first because it is the second
    // argument.
    reg.push("C")
        .op(GetVariable)
        .push("K")
        .push(2.0)
        .push("Object")
        .op(GetVariable)
        .push("registerClass")
        .op(CallMethod);
    reg.op(Pop);
    // As #initclip registers it: DoInitAction for symbol 5.
    std::vector<std::uint8_t> initClip{5, 0};
    const std::vector<std::uint8_t> regBytes = reg.bytes();
    // The actions follow the symbol number with their closing End byte, since here they are a
    // complete script and not a block inside another one.
    initClip.insert(initClip.end(), regBytes.begin(), regBytes.end());
    // The tag stands before the one that places the clip, so the class is already registered when
    // the instance is made.
    b.tag(59, initClip);
    cliptest::Handler init;
    init.events = flash::ClipAction::Initialize;
    init.actions.push("initialize").trace();
    b.tag(26, cliptest::placeWithHandlers(5, 1, "k", {init}));
    b.showFrame();
    EXPECT_EQ(play(b), (std::vector<std::string>{"initialize", "constructor"}));
}

TEST(ScriptEngine, FrameScriptsAndEnterFrameComeInOrder)
{
    // Frame 1 makes a clip whose onEnterFrame traces; frames trace their number.
    Actions handler;
    handler.push("enter").trace();
    Actions first;
    first.push("c").push(1.0).push("m");
    // "c" was pushed before the arguments and stays below them, so the clip the call answers lands
    // on top of it, as SetVariable needs.
    callMethod(first, "this", "createEmptyMovieClip", 2).op(SetVariable);
    first.push("c").op(GetVariable).push("onEnterFrame").defineFunction("", {}, handler).op(SetMember);
    first.push("frame1").trace();
    Actions second;
    second.push("frame2").trace().op(Stop);
    SwfBuilder b(7);
    b.doAction(first).showFrame().doAction(second).showFrame();
    // The clip is made in frame 1 and gets its first enter event in the next frame, ahead of that
    // frame's script. In the third frame the movie stands still, so only the event comes.
    EXPECT_EQ(play(b, 3), (std::vector<std::string>{"frame1", "enter", "frame2", "enter"}));
}

TEST(ScriptEngine, EndlessLoopEndsWithinTheBudgetAndTheMovieGoesOn)
{
    Actions loop;
    // A jump record is five bytes long and its offset counts from its end, so -5 leads back to the
    // jump itself. "before" is outside the loop and is traced once.
    loop.push("before").trace().jump(-5);
    Actions next;
    next.push("next frame").trace().op(Stop);
    // A function that calls itself without end hits the depth cap.
    Actions recurse;
    callFunction(recurse, "r", 0);
    Actions third;
    third.defineFunction("r", {}, recurse);
    callFunction(third, "r", 0).op(Pop).push("survived").trace();
    SwfBuilder b(7);
    b.doAction(loop).showFrame().doAction(next).showFrame().doAction(third).showFrame();
    flash::ScriptLimits limits;
    // A small budget keeps the test short. The limit of five seconds below is far wider, so a slow
    // machine does not fail it, but a loop without end would.
    limits.frameBudgetMs = 100;
    const auto start = std::chrono::steady_clock::now();
    const auto lines = play(b, 3, limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Stopped for running too long, the movie's scripts stay stopped: its
    // timeline goes on without them.
    EXPECT_EQ(lines, (std::vector<std::string>{"before"}));
}

// Unlike running out of time, reaching the depth cap ends only the running script: "not reached"
// is missing, yet the next frame's script still runs.
TEST(ScriptEngine, RecursionCapEndsTheScriptOnly)
{
    Actions recurse;
    callFunction(recurse, "r", 0);
    Actions first;
    first.defineFunction("r", {}, recurse);
    callFunction(first, "r", 0).op(Pop).push("not reached").trace();
    Actions second;
    second.push("second").trace().op(Stop);
    SwfBuilder b(7);
    b.doAction(first).showFrame().doAction(second).showFrame();
    EXPECT_EQ(play(b, 2), (std::vector<std::string>{"second"}));
}

TEST(ScriptEngine, EnumerationListsNewestFirst)
{
    // o = {a: 1, b: 2}; o.c = 3; for (k in o) trace(k);
    // An object literal makes its members as they come off the stack (b, then a).
    Actions a;
    // The pairs come off the stack from the top, so b is made before a. With c added later, newest
    // first gives c, a, b.
    a.push("o").push("a").push(1.0).push("b").push(2.0).push(2.0).op(InitObject).op(SetVariable);
    a.push("o").op(GetVariable).push("c").push(3.0).op(SetMember);
    // The names are left on the stack above an undefined value that marks their end, which is what
    // the loop below tests for.
    a.push("o").op(GetVariable).op(Enumerate2);
    // loop: r0 = pop; if (r0 == undefined) break; trace(r0)
    const std::uint8_t store[] = {0};
    Actions body;
    body.pushRegister(0).trace();
    Actions loop;
    // StoreRegister leaves the value on the stack, and the comparison then uses it up. The body
    // therefore reads the name from register 0. The branch skips the body, the five bytes of the
    // jump after it and the one byte of the closing Pop.
    loop.record(StoreRegister, store)
        .pushUndefined()
        .op(Equals2)
        .branchIf(static_cast<std::int16_t>(body.size() + 5 + 1));
    const auto lb = loop.bytes(), bb = body.bytes();
    a.raw(std::span(lb).first(lb.size() - 1)).raw(std::span(bb).first(bb.size() - 1));
    // The offset counts from the end of the jump record, so it goes back over the record's own
    // five bytes as well as the test and the body, to the StoreRegister.
    a.jump(static_cast<std::int16_t>(-static_cast<int>(lb.size() - 1 + bb.size() - 1 + 5)));
    a.op(Pop);
    EXPECT_EQ(run(a), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(ScriptEngine, HostileBytesNeverEscapeTheBlock)
{
    // Records whose lengths run past the block, jumps outside it, truncated pushes:
    // written byte by byte, as no builder would write them.
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {0x96, 0xff, 0xff, 0x00},
        {0x99, 0x02, 0x00, 0x00, 0x80},
        {0x96, 0x03, 0x00, 0x06, 0x01},
        {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff},
        {0x8F, 0x01, 0x00},
        {0x52, 0x52, 0x40, 0x3D, 0x4E, 0x4F, 0x3A, 0x46, 0x55, 0x69, 0x2A},
    };
    for (const auto& bytes : blocks) {
        Actions a;
        a.raw(bytes);
        SwfBuilder b(7);
        // The malformed block is the whole script of frame 1. The second frame is well formed, and
        // its "ok" shows that the player got past the first one.
        b.doAction(a).showFrame().doAction(Actions().push("ok").trace()).showFrame();
        const auto lines = play(b, 2);
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, because a block may trace something itself before it
        // ends.
        EXPECT_EQ(lines.back(), "ok");
    }
}

// An empty path is the answer for an import that is refused. The names cover a climb out of the
// folder, an absolute path and a network address.
TEST(ScriptEngine, ImportsStayInTheMoviesFolder)
{
    const QString folder = QDir::tempPath();
    EXPECT_TRUE(flash::importPath(folder, "../x.swf").isEmpty());
    EXPECT_TRUE(flash::importPath(folder, "/etc/passwd").isEmpty());
    EXPECT_TRUE(flash::importPath(folder, "http://host/lib.swf").isEmpty());
    // The climb is hidden behind a folder name: one step down into a and two up end one level
    // above the folder, so looking only at the start of the name would not catch it.
    EXPECT_TRUE(flash::importPath(folder, "a/../../x.swf").isEmpty());
}

} // namespace
