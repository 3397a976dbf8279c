// The script machine's fast paths keep the language's meaning: strings that
// grow in place, calls that make their activation, `arguments` and `this`
// only when the function asks, registers, and constant pools shared by the
// functions defined under them.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Script/ScriptValue.h"

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Asm = swf::ScriptAssembler;
using Lines = std::vector<std::string>;

using namespace swf::action;

// Plays the program as the sole action block of a one-frame movie and returns what it traced, in
// order. The version decides language rules such as whether names match in other letter case, so a
// test that depends on one passes it explicitly.
Lines run(const Asm& program, int version = 7)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    b.doAction(program.actions()).showFrame();
    return playTraces(b);
}

// for (i = 0; i < n; ++i) body, on timeline variables.
void loop(Asm& a, double n, const Asm& body)
{
    // The test sits at the top, so a count of 0 skips the body. The body has to leave the stack as
    // it found it, since nothing here pops what it leaves behind.
    const int top = a.newLabel(), done = a.newLabel();
    a.push("i").push(0.0).op(SetVariable);
    // branchIf jumps on true, hence the Not: with n = 2 and i = 2, Less2 gives false, Not makes it
    // true and the loop ends.
    a.bind(top).push("i").op(GetVariable).push(n).op(Less2).op(Not).branchIf(done);
    // The body was assembled on its own, so its bytes are copied in raw, operands included; op
    // serves here as a plain byte writer.
    const std::vector<std::uint8_t> code = body.code();
    for (std::uint8_t byte : code)
        a.op(byte);
    // The first "i" is the name SetVariable will assign to, the second is consumed by GetVariable
    // to read the old value.
    a.push("i").push("i").op(GetVariable).op(Increment).op(SetVariable).jump(top).bind(done);
}

// Each case is a small table of statements compiled into one program, so later steps act on
// strings in the state earlier steps left them. The point is that growing one variable's text must
// never show through another variable that took the same string before.
TEST(ScriptVm, AppendingLeavesEveryOtherHolderOfTheStringAsItWas)
{
    // One statement each, on timeline variables.
    struct Step {
        char op; // S: x = "y"  C: x = y  A: x += "y"  V: x += y  D: x = x add "y" (version 4's)  T: trace(x)
        const char* x;
        // Literal text for S, A and D, the name of a variable for C and V, and unused by T.
        const char* y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines expected;
    };
    // In the first case s becomes "abc", a takes that same string, and s then grows to "abcx"; a
    // must still read "abc". Self-append is the case where the source is the very string being
    // grown: "abc" doubled twice gives twelve letters.
    const std::vector<Case> cases = {
        {"a copy keeps its text",
            {{'S', "s", "ab"}, {'A', "s", "c"}, {'C', "a", "s"}, {'A', "s", "x"}, {'T', "a", ""}, {'T', "s", ""}},
            {"abc", "abcx"}},
        {"the copy grows apart from the original",
            {{'S', "s", "ab"}, {'A', "s", "c"}, {'C', "a", "s"}, {'A', "s", "x"}, {'A', "a", "y"}, {'T', "s", ""},
                {'T', "a", ""}},
            {"abcx", "abcy"}},
        {"both copies grow",
            {{'S', "s", "a"}, {'A', "s", "b"}, {'C', "a", "s"}, {'A', "a", "1"}, {'A', "s", "2"}, {'A', "a", "3"},
                {'A', "s", "4"}, {'T', "a", ""}, {'T', "s", ""}},
            {"ab13", "ab24"}},
        {"appended to itself", {{'S', "s", "ab"}, {'A', "s", "c"}, {'V', "s", "s"}, {'V', "s", "s"}, {'T', "s", ""}},
            {"abcabcabcabc"}},
        {"a string read before it grows",
            {{'S', "s", "a"}, {'A', "s", "b"}, {'T', "s", ""}, {'C', "a", "s"}, {'A', "s", "c"}, {'T', "a", ""},
                {'T', "s", ""}},
            {"ab", "ab", "abc"}},
        {"version 4's string add",
            {{'S', "s", "ab"}, {'D', "s", "c"}, {'C', "a", "s"}, {'D', "s", "d"}, {'D', "a", "e"}, {'T', "a", ""},
                {'T', "s", ""}},
            {"abce", "abcd"}},
    };
    for (const Case& c : cases) {
        Asm a;
        for (const Step& s : c.steps) {
            switch (s.op) {
            // SetVariable takes the value from the top and the name beneath it, so the target's
            // name goes on first in each of these assignments.
            case 'S': a.push(s.x).push(s.y).op(SetVariable); break;
            case 'C': a.push(s.x).push(s.y).op(GetVariable).op(SetVariable); break;
            case 'A': a.push(s.x).push(s.x).op(GetVariable).push(s.y).op(Add2).op(SetVariable); break;
            case 'V': a.push(s.x).push(s.x).op(GetVariable).push(s.y).op(GetVariable).op(Add2).op(SetVariable); break;
            // The same shape as 'A' but through StringAdd, a separate action that has to protect
            // other holders just as Add2 does.
            case 'D': a.push(s.x).push(s.x).op(GetVariable).push(s.y).op(StringAdd).op(SetVariable); break;
            default: a.push(s.x).op(GetVariable).trace(); break;
            }
        }
        EXPECT_EQ(run(a), c.expected) << c.name;
    }
}

// Here an older value is held at every step of the growth, so 3000 strings of different lengths
// must coexist while s goes on growing.
TEST(ScriptVm, AStringGrownInALoopKeepsEveryEarlierValue)
{
    // keep = {}; for (i = 0; i < 3000; ++i) { keep[i] = s; s += "ab"; }
    Asm body;
    // The store comes before the append, so keep[i] holds the text after i appends, which is 2 * i
    // letters: 5998 for 2999, 3000 for 1500 and 2 for 1.
    body.push("keep").op(GetVariable).push("i").op(GetVariable).push("s").op(GetVariable).op(SetMember);
    body.push("s").push("s").op(GetVariable).push("ab").op(Add2).op(SetVariable);
    Asm a;
    // InitObject takes a count of name and value pairs; 0 makes an empty object.
    a.push("s").push("").op(SetVariable).push("keep").push(0.0).op(InitObject).op(SetVariable);
    loop(a, 3000, body);
    a.push("s").op(GetVariable).push("length").op(GetMember).trace();
    // The indices are strings here while the loop stored under numbers; both must reach the same
    // member.
    for (const char* i : {"2999", "1500", "1"})
        a.push("keep").op(GetVariable).push(i).op(GetMember).push("length").op(GetMember).trace();
    EXPECT_EQ(run(a), (Lines{"6000", "5998", "3000", "2"}));
}

// Growth in place must still be charged to the script's memory. Even at one byte a letter, a
// budget of 4194304 bytes is used up after about 161320 of the 400000 appends.
TEST(ScriptVm, AppendedStringsCountAgainstTheMemoryBudget)
{
    // s += 26 letters, 400000 times: ten megabytes, over a budget of four.
    Asm body;
    body.push("s").push("s").op(GetVariable).push("abcdefghijklmnopqrstuvwxyz").op(Add2).op(SetVariable);
    Asm a;
    a.push("s").push("").op(SetVariable);
    loop(a, 400000, body);
    a.push("done").trace();
    // The player is set up by hand because run offers no way to set limits or to hear that scripts
    // were stopped.
    swf::SwfBuilder b(7);
    b.doAction(a.actions()).showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    flash::PlayerOptions options;
    options.limits.maxMemoryBytes = std::size_t(4) << 20;
    // Ten minutes for a frame, so that the time limit does not end the loop before the memory
    // limit can.
    options.limits.frameBudgetMs = 600000;
    flash::PlayerCore core(flash::Movie::parse(bytes), options);
    Lines lines, stops;
    // Both handlers are attached before advanceFrame, which is what runs the script.
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.onScriptsStopped = [&](const std::string& m) { stops.push_back(m); };
    core.advanceFrame();
    // No "done" means the script was cut off inside the loop and did not resume after it; the stop
    // is reported exactly once.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(stops, Lines{flash::kScriptMemoryMessage});
}

// The function is stored as o.f and called as a method with "p" and "q", so `this`, when provided,
// is o and `arguments` has length 2. Its return value is the first expected line, and the type of
// v on the timeline is the second.
TEST(ScriptVm, FunctionsGetWhatTheirFlagsAskFor)
{
    // o = {name: "o"}; o.f = <the function>; trace(o.f("p", "q")); trace(typeof v);
    struct Case {
        const char* name;
        // Has no effect when v1 is set, because that form of function takes no flags.
        std::uint16_t flags;
        // Register and name of each parameter; register 0 means the parameter is an ordinary named
        // variable instead.
        std::vector<std::pair<std::uint8_t, std::string>> params;
        Asm body;
        Lines expected;
        bool v1 = false;
    };
    // Finds v by name through the scope it was created in, which lets a case check what that scope
    // holds at the time of the call.
    Asm closure; // function () { return v; }
    closure.push("v").op(GetVariable).op(Return);
    std::vector<Case> cases;
    cases.push_back({"suppressed arguments are undefined", Asm::SuppressAll, {},
        Asm().push("arguments").op(GetVariable).op(TypeOf).op(Return), {"undefined", "undefined"}});
    // Add2 joins the number 2 and the string "o" into "2o", so one line proves both `arguments`
    // and `this`.
    cases.push_back({"arguments and this without flags", 0, {},
        Asm()
            .push("arguments")
            .op(GetVariable)
            .push("length")
            .op(GetMember)
            .push("this")
            .op(GetVariable)
            .push("name")
            .op(GetMember)
            .op(Add2)
            .op(Return),
        {"2o", "undefined"}});
    // As the sole preload, `arguments` lands in register 1. Asking for the name finds nothing,
    // which gives 2 + "undefined".
    cases.push_back({"arguments preloaded are no variable", Asm::PreloadArguments, {},
        Asm()
            .pushRegister(1)
            .push("length")
            .op(GetMember)
            .push("arguments")
            .op(GetVariable)
            .op(TypeOf)
            .op(Add2)
            .op(Return),
        {"2undefined", "undefined"}});
    // With no `this` of its own the call does not see o; the name resolves to the main timeline,
    // which prints as _level0.
    cases.push_back({"a suppressed this reads the timeline", Asm::SuppressAll, {},
        Asm().push("this").op(GetVariable).op(Return), {"_level0", "undefined"}});
    // The preloads take registers 1 to 4: this, arguments, _root, _global. The parameters name
    // registers 6 and 5, in falling order, to show that the stated number decides and not the
    // position. The pieces join as "o", 2, true, true, "p", "q".
    cases.push_back({"preloads fill the registers in order, then the parameters",
        Asm::PreloadThis | Asm::PreloadArguments | Asm::PreloadRoot | Asm::PreloadGlobal | Asm::SuppressSuper,
        {{6, "a"}, {5, "b"}},
        Asm()
            .pushRegister(1)
            .push("name")
            .op(GetMember)
            .pushRegister(2)
            .push("length")
            .op(GetMember)
            .op(Add2)
            .pushRegister(3)
            .push("_root")
            .op(GetVariable)
            .op(StrictEquals)
            .op(Add2)
            .pushRegister(4)
            .push("_global")
            .op(GetVariable)
            .op(StrictEquals)
            .op(Add2)
            .pushRegister(6)
            .op(Add2)
            .pushRegister(5)
            .op(Add2)
            .op(Return),
        {"o2truetruepq", "undefined"}});
    // Mixes both kinds: a is read by name and b from register 2, giving "pq".
    cases.push_back({"parameters without a register are variables", Asm::SuppressAll, {{0, "a"}, {2, "b"}},
        Asm().push("a").op(GetVariable).pushRegister(2).op(Add2).op(Return), {"pq", "undefined"}});
    cases.push_back({"a local variable stays in the call", Asm::SuppressAll, {},
        Asm().push("v").push("local").op(DefineLocal).push("v").op(GetVariable).op(Return), {"local", "undefined"}});
    // The closure captures the scope before v exists. If the activation were made at DefineLocal
    // without the closure being able to reach it, the call would return undefined instead of
    // "late". storeRegister leaves the function on the stack, hence the Pop, and CallMethod with
    // an undefined name calls the function value itself.
    cases.push_back({"a closure made before the first local sees it", Asm::SuppressAll, {},
        Asm()
            .function2("", {}, 1, Asm::SuppressAll, closure)
            .storeRegister(1)
            .op(Pop)
            .push("v")
            .push("late")
            .op(DefineLocal)
            .push(0.0)
            .pushRegister(1)
            .pushUndefined()
            .op(CallMethod)
            .op(Return),
        {"late", "undefined"}});
    Case v1{"a version 1 function has arguments and this", 0, {{0, "a"}, {0, "b"}},
        Asm()
            .push("arguments")
            .op(GetVariable)
            .push("length")
            .op(GetMember)
            .push("this")
            .op(GetVariable)
            .push("name")
            .op(GetMember)
            .op(Add2)
            .push("b")
            .op(GetVariable)
            .op(Add2)
            .op(Return),
        {"2oq", "undefined"}};
    v1.v1 = true;
    cases.push_back(v1);
    for (const Case& c : cases) {
        Asm a;
        a.push("o").push("name").push("o").push(1.0).op(InitObject).op(SetVariable);
        // The object and the member name wait on the stack beneath the function until SetMember
        // takes all three.
        a.push("o").op(GetVariable).push("f");
        if (c.v1) {
            std::vector<std::string> names;
            for (const auto& p : c.params)
                names.push_back(p.second);
            a.function("", names, c.body);
        } else {
            // Eight registers leave room for the highest one a case uses, 6.
            a.function2("", c.params, 8, c.flags, c.body);
        }
        a.op(SetMember);
        // Arguments go on last first, then their count, the object and the method name, so "p" is
        // the first parameter.
        a.push("q").push("p").push(2.0).push("o").op(GetVariable).push("f").op(CallMethod).trace();
        // A local v that leaked out of the call would show up here as "string".
        a.push("v").op(GetVariable).op(TypeOf).trace();
        EXPECT_EQ(run(a), c.expected) << c.name;
    }
}

// A call on a primitive string needs a wrapper object for `this`. If one were reused from call to
// call, or the arguments were, a script that stored them would see them change. The calls before
// and after keep give such reuse a chance to happen.
TEST(ScriptVm, WhatACallKeepsOutlivesTheCallsAfterIt)
{
    // String.prototype.keep = function (a, b) { kept = this; args = arguments; };
    // then calls of String methods on primitives before and after "b".keep(1, 2).
    auto call = [](Asm& a, const char* text, const char* method, std::vector<double> args) {
        // Pushed in reverse so that args[0] ends up nearest the top and becomes the first
        // parameter.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.push(*it);
        a.push(static_cast<double>(args.size())).push(text).push(method).op(CallMethod);
    };
    struct Case {
        const char* name;
        const char* before; // a String method called with 0 on "a" before keep, and on "a" and "c" after it
        Lines expected;
    };
    // The lines are kept as text, its type, the stored arguments, then the two later results. In
    // the last case the later calls are keep itself with one argument, so "c" and "0" rightly
    // replace the stored values, and its results are undefined because it returns nothing.
    const std::vector<Case> cases = {
        {"after charAt", "charAt", {"b", "object", "1,2", "a", "c"}},
        {"after toUpperCase", "toUpperCase", {"b", "object", "1,2", "A", "C"}},
        {"after keep itself", "keep", {"c", "object", "0", "undefined", "undefined"}},
    };
    Asm keep;
    // Neither name is declared local, so both assignments reach the timeline, where the traces
    // after the calls read them.
    keep.push("kept").push("this").op(GetVariable).op(SetVariable);
    keep.push("args").push("arguments").op(GetVariable).op(SetVariable);
    for (const Case& c : cases) {
        Asm a;
        a.push("String").op(GetVariable).push("prototype").op(GetMember).push("keep");
        a.function("", {"a", "b"}, keep).op(SetMember);
        call(a, "a", c.before, {0});
        a.op(Pop);
        call(a, "b", "keep", {1, 2});
        a.op(Pop);
        // The variable's name goes on before the call so that the result lands above it, ready for
        // SetVariable.
        a.push("first");
        call(a, "a", c.before, {0});
        a.op(SetVariable).push("second");
        call(a, "c", c.before, {0});
        a.op(SetVariable);
        // Read after the last call on purpose: a recycled wrapper would print "c" here instead of
        // "b".
        a.push("kept").op(GetVariable).trace();
        a.push("kept").op(GetVariable).op(TypeOf).trace();
        a.push("args").op(GetVariable).trace();
        a.push("first").op(GetVariable).trace();
        a.push("second").op(GetVariable).trace();
        EXPECT_EQ(run(a), c.expected) << c.name;
    }
}

// Calling a method on a primitive must give the same answer as looking it up on a String wrapper,
// whatever a script has done to the prototype before the call.
TEST(ScriptVm, AMethodCalledOnAPrimitiveStringIsTheOneItsWrapperFinds)
{
    // After `setup`, trace("abc".<method>(args...)).
    auto stringProto = [](Asm& a) { a.push("String").op(GetVariable).push("prototype").op(GetMember); };
    // String.prototype[name] = String.prototype.charAt
    auto charAtAs = [&](const char* name) {
        // name is captured by value because this function outlives the call to charAtAs;
        // stringProto lives as long as the test, so a reference is enough.
        return [&stringProto, name](Asm& a) {
            stringProto(a);
            a.push(name);
            stringProto(a);
            a.push("charAt").op(GetMember).op(SetMember);
        };
    };
    struct Case {
        const char* name;
        int version;
        // May trace lines of its own, which then come first in expected.
        std::function<void(Asm&)> setup;
        const char* method;
        std::vector<double> args;
        Lines expected;
    };
    // For length, the wrapper's own number 3 is found before the prototype's function, and calling
    // a number gives undefined. CharAt is found in version 6, which ignores letter case, and
    // missed in version 7. For substr, the start 1 and length 1 give "b", and the extra 5 must not
    // disturb the result.
    const std::vector<Case> cases = {
        {"built in", 7, [](Asm&) {}, "charAt", {1}, {"b"}},
        {"replaced by a script", 7,
            [&](Asm& a) {
                // String.prototype.charAt = function (i) { return typeof this + " " + this + i; }
                Asm body;
                body.push("this").op(GetVariable).op(TypeOf).push(" ").op(Add2).push("this").op(GetVariable).op(Add2);
                body.push("i").op(GetVariable).op(Add2).op(Return);
                stringProto(a);
                a.push("charAt").function("", {"i"}, body).op(SetMember);
            },
            "charAt", {1}, {"object abc1"}},
        {"under another name", 7, charAtAs("at"), "at", {2}, {"c"}},
        {"as length, which the wrapper answers first", 7, charAtAs("length"), "length", {0}, {"undefined"}},
        {"named in other letter case", 6, [](Asm&) {}, "CharAt", {0}, {"a"}},
        {"named in other letter case", 7, [](Asm&) {}, "CharAt", {0}, {"undefined"}},
        {"a character taken before, then appended to", 7,
            [](Asm& a) {
                // c takes the "b" that charAt returned and grows to "bx". The later charAt(1) must
                // still give "b", even if one-letter strings are shared.
                a.push("c").push(1.0).push(1.0).push("abc").push("charAt").op(CallMethod).op(SetVariable);
                a.push("c").push("c").op(GetVariable).push("x").op(Add2).op(SetVariable);
                a.push("c").op(GetVariable).trace();
            },
            "charAt", {1}, {"bx", "b"}},
        {"more arguments than it reads", 7, [](Asm&) {}, "substr", {1, 1, 5}, {"b"}},
    };
    for (const Case& c : cases) {
        Asm a;
        c.setup(a);
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it)
            a.push(*it);
        a.push(static_cast<double>(c.args.size())).push("abc").push(c.method).op(CallMethod).trace();
        EXPECT_EQ(run(a, c.version), c.expected) << c.name << " version " << c.version;
    }
    // An argument whose valueOf calls String methods of its own while the
    // outer call waits: o.valueOf = function () { return "xyz".indexOf("z"); }
    Asm valueOf;
    // Gives 2, the position of "z" in "xyz".
    valueOf.push("z").push(1.0).push("xyz").push("indexOf").op(CallMethod).op(Return);
    Asm a;
    a.push("o").push(0.0).op(InitObject).op(SetVariable);
    a.push("o").op(GetVariable).push("valueOf").function("", {}, valueOf).op(SetMember);
    // Converting o to a number runs a nested string call before substr has finished reading its
    // arguments; the outer receiver and the length 3 must survive it. Starting at 2, three letters
    // of "abcdef" are "cde".
    a.push(3.0).push("o").op(GetVariable).push(2.0).push("abcdef").push("substr").op(CallMethod).trace();
    a.push("o").op(GetVariable).push(1.0).push("abcdef").push("charAt").op(CallMethod).trace();
    EXPECT_EQ(run(a), (Lines{"cde", "c"}));
}

TEST(ScriptVm, ConstantPoolsAreSharedWithoutChangingThem)
{
    struct Case {
        const char* name;
        Asm program;
        Lines expected;
    };
    std::vector<Case> cases;
    {
        // A function keeps the pool it was defined under; the block goes on with its new one.
        Asm a;
        // f reads constant 0 when it is called, after the block has moved to another pool, and
        // must still find "first".
        a.constantPool({"first"}).function2("f", {}, 1, Asm::SuppressAll, Asm().pushConstant(0).op(Return));
        a.constantPool({"second"}).push(0.0).push("f").op(CallFunction).trace().pushConstant(0).trace();
        cases.push_back({"functions keep their pool", a, {"first", "second"}});
    }
    {
        // s = "ab" (a constant); s += "x"; twice.
        Asm body;
        // s is set from the constant again on each pass. Had the append altered the pool's own
        // string, the second pass would trace "abxx" and the final trace "abx".
        body.push("s").pushConstant(0).op(SetVariable);
        body.push("s").push("s").op(GetVariable).push("x").op(Add2).op(SetVariable).push("s").op(GetVariable).trace();
        Asm a;
        a.constantPool({"ab"});
        loop(a, 2, body);
        a.pushConstant(0).trace();
        cases.push_back({"appending to a constant copies it", a, {"abx", "abx", "ab"}});
    }
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program), c.expected) << c.name;
}

// Blocks are decoded once into instructions: what runs must still be what
// the bytes say, wherever a jump lands and whatever changes between runs.
TEST(ScriptVm, DecodedBlocksRunAsTheirBytesSay)
{
    struct Case {
        const char* name;
        Asm program;
        Lines expected;
    };
    std::vector<Case> cases;
    {
        // Protected movies jump into the middle of a record: the bytes there
        // are actions of their own (here dup, trace, trace, pop inside a
        // pushed 32-bit number), and the run rejoins the records after it.
        Asm a;
        // The offset 4 counts from the end of the jump and skips the push's action code, its two
        // length bytes and the type byte, landing on PushDuplicate. The two traces use up both
        // copies of "a", so the Pop meets an empty stack and the run must carry on to "end".
        a.push("a")
            .record(Jump, {4, 0})
            .record(Push, {push::Integer, PushDuplicate, Trace, Trace, Pop})
            .push("end")
            .trace();
        cases.push_back({"a jump into a record's bytes", a, {"a", "a", "end"}});
    }
    {
        // The pool a push reads is the one declared when it runs, on every pass of a loop.
        Asm body;
        // The first pass reads "one" and then swaps the pool, so the same instruction must yield
        // "two" on the second. A constant fixed at decoding time would repeat "one".
        body.pushConstant(0).trace().constantPool({"two"});
        Asm a;
        a.constantPool({"one"});
        loop(a, 2, body);
        cases.push_back({"a pool declared again inside a loop", a, {"one", "two"}});
    }
    {
        // A record longer than what is left of the block ends it.
        Asm a;
        // The length is stored low byte first, and a single byte of the claimed sixteen is written
        // after it. What ran before the cut keeps its effect, so "x" is still traced.
        a.push("x").trace().op(Push).op(0x10).op(0x00).op(0x00); // a length of 16, written by hand
        cases.push_back({"a record cut short", a, {"x"}});
    }
    {
        // A function defined again on each pass of a loop runs its body on every call.
        Asm body;
        // i is read at call time, so the two calls return 0 and 1 although the body's bytes are
        // the same.
        body.function2("f", {}, 1, Asm::SuppressAll, Asm().push("i").op(GetVariable).op(Return));
        body.push(0.0).push("f").op(CallFunction).trace();
        Asm a;
        loop(a, 2, body);
        cases.push_back({"a function defined in a loop", a, {"0", "1"}});
    }
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program), c.expected) << c.name;
}

} // namespace

namespace {

// Calls the conversion directly, with no movie. Fifteen digits are written out in full and a
// sixteenth switches to exponent form. 1e15 + 2 is exact as a double, but rounded to fifteen
// digits it loses the 2 and reads "1e+15".
TEST(ScriptVm, WholeNumbersBecomeTextAsEveryNumberDoes)
{
    // Around the largest whole number written out in full.
    struct Case {
        double number;
        const char* text;
    };
    const Case cases[] = {
        {4294967296.0, "4294967296"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1e+15"},
        {-1e15, "-1e+15"},
        {1e15 + 2, "1e+15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flash::numberToString(c.number), c.text) << c.text;
}

} // namespace
