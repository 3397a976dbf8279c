// How the virtual machine turns values into numbers, strings and primitives,
// per movie version: which methods of an object it asks, in what order, and
// what it makes of their answers. Each case is a small movie and the lines
// it traces.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

std::vector<std::string> run(const Actions& a, int version)
{
    SwfBuilder b(static_cast<std::uint8_t>(version));
    b.doAction(a).showFrame();
    return playTraces(b);
}

// name = new Object();
Actions& newObject(Actions& a, std::string_view name)
{
    return a.push(name).push(0.0).push("Object").op(NewObject).op(SetVariable);
}

// object.method = function () { trace(said); return answer; } (no trace when `said` is empty).
Actions& setMethod(Actions& a, std::string_view object, std::string_view method, std::string_view said,
    const std::function<void(Actions&)>& answer)
{
    Actions body;
    if (!said.empty())
        body.push(said).trace();
    answer(body);
    body.op(Return);
    return a.push(object).op(GetVariable).push(method).defineFunction("", {}, body).op(SetMember);
}

std::function<void(Actions&)> answers(std::string_view s)
{
    return [s = std::string(s)](Actions& b) { b.push(s); };
}

std::function<void(Actions&)> answers(double d)
{
    return [d](Actions& b) { b.push(d); };
}

struct Case {
    const char* name;
    int version;
    Actions program;
    std::vector<std::string> expected;
};

TEST(ScriptValueRules, ObjectsBecomePrimitivesThroughOneMethod)
{
    std::vector<Case> cases;
    for (int version : {5, 7}) {
        // A valueOf that is no function makes undefined; toString is not asked.
        Actions a;
        newObject(a, "o");
        setMethod(a, "o", "toString", "toString", answers("s"));
        a.push("o").op(GetVariable).push("valueOf").pushUndefined().op(SetMember);
        a.push("o").op(GetVariable).push("").op(Add2).trace();
        cases.push_back({"valueOf missing", version, a, {version < 7 ? "" : "undefined"}});
    }
    {
        // A valueOf answering an object falls back to the string conversion.
        Actions a;
        newObject(a, "o");
        setMethod(a, "o", "valueOf", "valueOf", [](Actions& b) { b.push("o").op(GetVariable); });
        setMethod(a, "o", "toString", "toString", answers("s"));
        a.push("o").op(GetVariable).push("-").op(Add2).trace();
        cases.push_back({"valueOf answers an object", 6, a, {"valueOf", "toString", "s-"}});
        // Without a string to join, the object is NaN; compared, it is unequal. toString is not asked.
        a.push("o").op(GetVariable).push(1.0).op(Add2).trace();
        a.push("o").op(GetVariable).push("s").op(Equals2).trace();
        cases.push_back({"valueOf answers an object, no string", 6, a,
            {"valueOf", "toString", "s-", "valueOf", "NaN", "valueOf", "false"}});
    }
    {
        // Only a string answered by toString names the object.
        Actions a;
        newObject(a, "o");
        setMethod(a, "o", "toString", "toString", answers(5.0));
        a.push("o").op(GetVariable).trace();
        a.push("o").op(GetVariable).push("toString").pushUndefined().op(SetMember);
        a.push("o").op(GetVariable).trace();
        cases.push_back({"toString answers no string", 7, a, {"toString", "[type Object]", "[type Object]"}});
    }
    for (int version : {5, 6}) {
        // Dates become primitives through toString from version 6.
        Actions a;
        a.push("d").push(0.0).push(1.0).push("Date").op(NewObject).op(SetVariable);
        setMethod(a, "d", "valueOf", "", answers("v"));
        setMethod(a, "d", "toString", "", answers("t"));
        a.push("d").op(GetVariable).push("").op(Add2).trace();
        cases.push_back({"date", version, a, {version < 6 ? "v" : "t"}});
    }
    {
        // An object without valueOf equals undefined.
        Actions a;
        newObject(a, "o");
        a.push("o").op(GetVariable).push("__proto__").pushNull().op(SetMember);
        a.push("o").op(GetVariable).pushUndefined().op(Equals2).trace();
        cases.push_back({"bare object", 7, a, {"true"}});
    }
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name << " version " << c.version;
}

TEST(ScriptValueRules, ComparisonsAskValueOfOnly)
{
    // p.valueOf traces "p" and answers 1; o keeps Object's valueOf (itself); b has none.
    Actions objects;
    newObject(objects, "o");
    newObject(objects, "p");
    setMethod(objects, "p", "valueOf", "p", answers(1.0));
    newObject(objects, "b");
    objects.push("b").op(GetVariable).push("__proto__").pushNull().op(SetMember);
    auto less = [&](const char* x, const char* y) {
        Actions a = objects;
        a.push(x).op(GetVariable).push(y).op(GetVariable).op(Less2).trace();
        return a;
    };
    std::vector<Case> cases;
    cases.push_back({"object answered first: the other is not asked", 6, less("o", "p"), {"false"}});
    cases.push_back({"object answered second", 6, less("p", "o"), {"p", "false"}});
    cases.push_back({"numbers", 6, less("p", "p"), {"p", "p", "false"}});
    // No valueOf: undefined, 0 before version 7 and NaN from it.
    cases.push_back({"no valueOf", 6, less("b", "p"), {"p", "true"}});
    cases.push_back({"no valueOf", 7, less("b", "p"), {"p", "undefined"}});
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name << " version " << c.version;
}

TEST(ScriptValueRules, OnlyAClipPropertyReadsTheValueSetOnAClip)
{
    // p.valueOf traces "p": _x takes a number from it; any other member, even
    // one named like a property, keeps the object as it is.
    Actions a;
    newObject(a, "p");
    setMethod(a, "p", "valueOf", "p", answers(7.0));
    for (const char* member : {"_x", "_notAProperty", "x"})
        a.push("_root").op(GetVariable).push(member).push("p").op(GetVariable).op(SetMember);
    a.push("_root").op(GetVariable).push("_x").op(GetMember).trace();
    a.push("_root").op(GetVariable).push("_notAProperty").op(GetMember).push("p").op(GetVariable).op(Equals2).trace();
    EXPECT_EQ(run(a, 7), (std::vector<std::string>{"p", "7", "true"}));
}

TEST(ScriptValueRules, VersionFourOperatorsAskOperandsInTheirOrder)
{
    // o1.valueOf traces "1" and answers "1"; o2 the same with 2.
    Actions objects;
    for (const char* n : {"1", "2"}) {
        const std::string name = std::string("o") + n;
        newObject(objects, name);
        setMethod(objects, name, "valueOf", n, answers(n));
        setMethod(objects, name, "toString", std::string("s") + n, answers(1.0));
    }
    struct Op {
        std::uint8_t code;
        std::vector<std::string> expected;
    };
    const Op ops[] = {
        {Add, {"1", "2", "3"}},
        {Multiply, {"1", "2", "2"}},
        {Less, {"1", "2", "1"}},
        {Subtract, {"2", "1", "-1"}},
        {Divide, {"2", "1", "0.5"}},
        {Equals, {"2", "1", "0"}},
        // Strings from objects: toString must answer a string.
        {StringAdd, {"s2", "s1", "[type Object][type Object]"}},
    };
    for (const Op& op : ops) {
        Actions a = objects;
        a.push("o1").op(GetVariable).push("o2").op(GetVariable).op(op.code).trace();
        EXPECT_EQ(run(a, 4), op.expected) << int(op.code);
    }
}

TEST(ScriptValueRules, IntegersAndTracedLines)
{
    std::vector<Case> cases;
    // int() wraps to 32 bits.
    cases.push_back({"int of 2^32-1", 7, Actions().push(4294967295.0).op(ToInteger).trace(), {"-1"}});
    cases.push_back({"int of 2^31", 7, Actions().push(2147483648.5).op(ToInteger).trace(), {"-2147483648"}});
    cases.push_back({"int of -2.7", 5, Actions().push(-2.7).op(ToInteger).trace(), {"-2"}});
    cases.push_back({"int of Infinity", 7, Actions().push("Infinity").op(GetVariable).op(ToInteger).trace(), {"0"}});
    // Other bases write the 32-bit integer part; what lies outside (NaN too) is the lowest integer.
    for (auto [value, radix, text] : {std::tuple{255.9, 16.0, "ff"}, std::tuple{-255.9, 16.0, "-ff"},
             std::tuple{std::nan(""), 2.0, "-/0000000000000000000000000000000"},
             std::tuple{-2147483647.9, 36.0, "-zik0zj"}}) {
        Actions a;
        a.push(radix).push(1.0).push(value).push("toString").op(CallMethod).trace();
        cases.push_back({text, 7, a, {text}});
    }
    // A carriage return ends a traced line.
    cases.push_back({"carriage return", 7, Actions().push("a\rb\r\nc").trace(), {"a\nb\n\nc"}});
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name;
}

TEST(ScriptValueRules, VersionFourValues)
{
    std::vector<Case> cases;
    // Booleans are booleans, written as numbers.
    cases.push_back({"comparison", 4, Actions().push(3.0).push(2.0).op(Less).op(TypeOf).trace(), {"boolean"}});
    cases.push_back(
        {"boolean as text", 4, Actions().pushBool(true).trace().push(1.0).push(2.0).op(Less).trace(), {"1", "1"}});
    // Strings are read for the decimal number at their front.
    cases.push_back({"number prefix", 4, Actions().push("12.5ab").push(1.0).op(Add).trace(), {"13.5"}});
    cases.push_back({"no hexadecimal", 4, Actions().push("0x10").push(1.0).op(Add).trace(), {"1"}});
    cases.push_back({"exponent", 4, Actions().push("1e3x").push(0.0).op(Add).trace(), {"1000"}});
    {
        // A function body keeps version 5 rules: 4 / 0 is Infinity there, #ERROR# outside.
        Actions body;
        body.push(4.0).push(0.0).op(Divide).trace().pushBool(true).trace();
        Actions a;
        a.defineFunction("f", {}, body).push(4.0).push(0.0).op(Divide).trace();
        a.push(0.0).push("f").op(CallFunction).op(Pop);
        cases.push_back({"function body", 4, a, {"#ERROR#", "Infinity", "true"}});
    }
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name;
}

TEST(ScriptValueRules, StringMethodsReadPositionsAsIntegers)
{
    struct StringCase {
        const char* name;
        int version;
        const char* subject;
        const char* method;
        std::vector<double> numbers; // the arguments after `text`, when there is one
        const char* text;            // a first string argument, or null
        const char* expected;
    };
    const StringCase cases[] = {
        {"charAt wraps", 7, "hello", "charAt", {4294967297.0}, nullptr, "e"},
        {"charCodeAt past the end", 5, "abc", "charCodeAt", {5}, nullptr, "0"},
        {"charCodeAt past the end", 6, "abc", "charCodeAt", {5}, nullptr, "NaN"},
        {"charCodeAt before the start", 5, "abc", "charCodeAt", {-1}, nullptr, "NaN"},
        {"indexOf from wraps", 7, "abcdef", "indexOf", {4294967298.0}, "c", "2"},
        {"indexOf without arguments", 7, "abc", "indexOf", {}, nullptr, "undefined"},
        {"lastIndexOf from past the end", 7, "abcabc", "lastIndexOf", {100}, "b", "4"},
        {"substr negative length", 7, "hello world", "substr", {0, -1}, nullptr, "hello worl"},
        {"substr negative length reaching the end", 7, "hello world", "substr", {8, -4}, nullptr, ""},
        // Positions count UTF-16 units, whatever the bytes.
        {"charAt after a wider character", 7, "h\xC3\xA9llo", "charAt", {2}, nullptr, "l"},
        {"indexOf after a wider character", 7, "h\xC3\xA9llo", "indexOf", {}, "l", "2"},
        {"indexOf of a wider character", 7, "hello", "indexOf", {}, "\xC3\xA9", "-1"},
        {"indexOf of nothing", 7, "abc", "indexOf", {2}, "", "2"},
        {"indexOf from past the end", 7, "abc", "indexOf", {4}, "", "-1"},
        {"substr over a wider character", 7, "h\xC3\xA9llo", "substr", {1, 2}, nullptr, "\xC3\xA9l"},
        {"substr from the end", 7, "hello", "substr", {-3, 2}, nullptr, "ll"},
        {"slice wraps", 7, "abcdef", "slice", {4294967297.0, 4294967299.0}, nullptr, "bc"},
        {"slice without arguments", 7, "abc", "slice", {}, nullptr, "undefined"},
    };
    for (const StringCase& c : cases) {
        Actions a;
        for (auto it = c.numbers.rbegin(); it != c.numbers.rend(); ++it)
            a.push(*it);
        if (c.text)
            a.push(c.text);
        const double argc = static_cast<double>(c.numbers.size() + (c.text ? 1 : 0));
        a.push(argc).push(c.subject).push(c.method).op(CallMethod).trace();
        EXPECT_EQ(run(a, c.version), std::vector<std::string>{c.expected}) << c.name << " version " << c.version;
    }
    // fromCharCode ends at a zero character; a lone surrogate is written as U+FFFD.
    Actions a;
    a.push(66.0)
        .push(0.0)
        .push(65.0)
        .push(3.0)
        .push("String")
        .op(GetVariable)
        .push("fromCharCode")
        .op(CallMethod)
        .trace();
    a.push(55297.0).push(1.0).push("String").op(GetVariable).push("fromCharCode").op(CallMethod).trace();
    EXPECT_EQ(run(a, 7), (std::vector<std::string>{"A", "\xEF\xBF\xBD"}));
    // A character past 16 bits is two units; its halves, taken apart and
    // put together again (by add, the version 4 add and concat), are that character.
    const char* wink = "\xF0\x9F\x98\x9C";
    Actions halves;
    auto half = [&halves, wink](double i) { halves.push(i).push(1.0).push(wink).push("charAt").op(CallMethod); };
    halves.push(wink).push("length").op(GetMember).trace();
    half(0), half(1), halves.op(Add2).trace();
    half(0), half(1), halves.op(StringAdd).trace();
    half(1), halves.push(1.0), half(0), halves.push("concat").op(CallMethod).trace();
    half(0), halves.trace();
    EXPECT_EQ(run(halves, 7), (std::vector<std::string>{"2", wink, wink, wink, "\xEF\xBF\xBD"}));
    // Case changes map one character to one, with the player's table.
    Actions cases2;
    cases2.push(0.0).push("\xC3\x9F\xE1\xBE\x80\xCF\x82").push("toUpperCase").op(CallMethod).trace(); // ß ᾀ ς
    cases2.push(0.0).push("\xC4\xB0\xE1\x82\xA0").push("toLowerCase").op(CallMethod).trace();         // İ Ⴀ
    EXPECT_EQ(run(cases2, 7), (std::vector<std::string>{"\xC3\x9F\xE1\xBE\x88\xCE\xA2", "i\xE1\x83\x90"}));
    // Version 5 splits at commas when no separator is given.
    for (int version : {5, 6}) {
        Actions split;
        split.push(0.0).push("a,b").push("split").op(CallMethod).push("length").op(GetMember).trace();
        EXPECT_EQ(run(split, version), std::vector<std::string>{version == 5 ? "2" : "1"});
    }
    // The version 4 string actions: 32-bit positions, characters past 16 bits read as U+FFFD.
    Actions extract;
    extract.push("abcdef").push(4294967298.0).push(2.0).op(StringExtract).trace();
    extract.push("\xF0\x9F\x98\x8B").op(CharToAscii).trace();
    EXPECT_EQ(run(extract, 6), (std::vector<std::string>{"bc", "65533"}));
}

TEST(ScriptValueRules, ParseIntReadsPrefixesAsThePlayerDoes)
{
    struct Parse {
        const char* text;
        std::optional<double> radix;
        const char* expected;
    };
    const Parse parses[] = {
        {"0x1f", {}, "31"},
        {"0x-1f", {}, "-31"},
        {" 0x1f", {}, "0"},
        {"-0x10", {}, "NaN"},
        {"-0x10", 36.0, "42804"},
        {"0x10", 36.0, "36"},
        {"017", {}, "15"},
        {" 017", {}, "17"},
        {"017 ", {}, "17"},
        {"-017", {}, "-15"},
        {"10", 0.0, "NaN"},
        {"12", 3.9, "5"},
        {"12abc", {}, "12"},
    };
    for (const Parse& p : parses) {
        Actions a;
        if (p.radix)
            a.push(*p.radix);
        a.push(p.text).push(p.radix ? 2.0 : 1.0).push("parseInt").op(CallFunction).trace();
        EXPECT_EQ(run(a, 7), std::vector<std::string>{p.expected}) << p.text;
    }
    EXPECT_EQ(run(Actions().pushUndefined().push("10").push(2.0).push("parseInt").op(CallFunction).trace(), 7),
        std::vector<std::string>{"NaN"});
    EXPECT_EQ(
        run(Actions().push(0.0).push("parseInt").op(CallFunction).trace(), 7), std::vector<std::string>{"undefined"});
}

TEST(ScriptValueRules, MathReadsItsArguments)
{
    // o1.valueOf traces "1" and answers 1; o2 the same with 2.
    Actions objects;
    for (const char* n : {"1", "2"}) {
        const std::string name = std::string("o") + n;
        newObject(objects, name);
        setMethod(objects, name, "valueOf", n, answers(std::stod(n)));
    }
    auto math = [&](const char* f, std::vector<const char*> args) {
        Actions a = objects;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.push(*it).op(GetVariable);
        a.push(static_cast<double>(args.size())).push("Math").op(GetVariable).push(f).op(CallMethod).trace();
        return a;
    };
    std::vector<Case> cases;
    // A one-argument function reads a second argument too, in every version.
    cases.push_back({"abs", 6, math("abs", {"o1", "o2"}), {"1", "2", "1"}});
    cases.push_back({"abs", 7, math("abs", {"o1", "o2"}), {"1", "2", "1"}});
    cases.push_back({"atan2 in order", 7, math("atan2", {"o2", "o1"}), {"2", "1", "1.10714871779409"}});
    cases.push_back({"pow without exponent", 7, math("pow", {"o1"}), {"1", "1"}});
    // Digits rounded from the exact value.
    cases.push_back({"sin", 7, math("sin", {"o1"}), {"1", "0.841470984807897"}});
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name << " version " << c.version;
}

TEST(ScriptValueRules, SortArgumentsAndFlags)
{
    // a = [3, "10", NaN, -Infinity, 2]
    Actions array;
    array.push("a").push(2.0).push(-HUGE_VAL).push("NaN").op(GetVariable).push("10").push(3.0);
    array.push(5.0).op(InitArray).op(SetVariable);
    // a.sort(...) with `pushes` leaving its `argc` arguments, the last one first.
    auto sorted = [&](const std::function<void(Actions&)>& pushes, int argc) {
        Actions a = array;
        pushes(a);
        a.push(static_cast<double>(argc)).push("a").op(GetVariable).push("sort").op(CallMethod).trace();
        return a;
    };
    std::vector<Case> cases;
    // NUMERIC compares numbers by value with NaN last; a string compares as a string.
    cases.push_back({"numeric", 7, sorted([](Actions& a) { a.push(16.0); }, 1), {"-Infinity,10,2,3,NaN"}});
    // Flags come second when given there; a first argument of another kind sorts nothing.
    cases.push_back(
        {"flags second", 7, sorted([](Actions& a) { a.push(16.0).push(2.0); }, 2), {"-Infinity,10,2,3,NaN"}});
    cases.push_back({"flags first, undefined second", 7, sorted([](Actions& a) { a.pushUndefined().push(18.0); }, 2),
        {"NaN,3,2,10,-Infinity"}});
    cases.push_back({"bogus first argument", 7, sorted([](Actions& a) { a.pushBool(true); }, 1), {"undefined"}});
    for (const Case& c : cases)
        EXPECT_EQ(run(c.program, c.version), c.expected) << c.name;

    // sortOn reads each object's own stored member only, with one set of flags per field.
    Actions on;
    on.push("o").push(0.0).push("Object").op(NewObject).op(SetVariable);
    on.push("o").op(GetVariable).push("__proto__").push("k").push(1.0).push(1.0).op(InitObject).op(SetMember);
    on.push("b").push("B").push("k").push(2.0).push(2.0).op(InitObject).op(SetVariable);
    on.push("c").push("a").push("k").push(2.0).push(2.0).op(InitObject).op(SetVariable);
    on.push("o").op(GetVariable).push("c").op(GetVariable).push("b").op(GetVariable).push(3.0).op(InitArray);
    on.push("arr").op(StackSwap).op(SetVariable); // arr = [b, c, o]
    // arr.sortOn(["k", "b"], [NUMERIC | RETURNINDEXEDARRAY, CASEINSENSITIVE | DESCENDING])
    on.push(3.0).push(16.0 + 8.0).push(2.0).op(InitArray).push("b").push("k").push(2.0).op(InitArray);
    on.push(2.0).push("arr").op(GetVariable).push("sortOn").op(CallMethod).trace();
    EXPECT_EQ(run(on, 7), std::vector<std::string>{"0,1,2"}) << "o's inherited k is no key; B before a, descending";
}

TEST(ScriptValueRules, UnescapeAndEscape)
{
    struct Text {
        const char* in;
        const char* out;
    };
    const Text texts[] = {
        {"a+b%41", "a bA"},
        {"x%4", "x"},
        {"x%4gy", "xy"},
        {"x%gyz", "xyz"},
        {"%%41", "A"},
        {"x%%4gab", "xab"},
        {"%4%%41", ""},
        {"%u0041", "0041"},
        {"%", ""},
    };
    for (const Text& t : texts) {
        Actions a;
        a.push(t.in).push(1.0).push("unescape").op(CallFunction).trace();
        EXPECT_EQ(run(a, 7), std::vector<std::string>{t.out}) << t.in;
    }
    // Without an argument: undefined itself, in every version (typeof tells
    // it from the text "undefined"); an undefined argument is its text.
    for (const char* f : {"escape", "unescape"})
        for (int version : {6, 7}) {
            EXPECT_EQ(run(Actions().push(0.0).push(f).op(CallFunction).op(TypeOf).trace(), version),
                std::vector<std::string>{"undefined"})
                << f << " version " << version;
            EXPECT_EQ(run(Actions().pushUndefined().push(1.0).push(f).op(CallFunction).op(TypeOf).trace(), version),
                std::vector<std::string>{"string"})
                << f << " version " << version;
        }
}

TEST(ScriptValueRules, InitArrayCountBeyondTheStackTakesNothing)
{
    Actions a;
    a.push("a").push("b").push(5.0).op(InitArray).trace().trace().trace();
    EXPECT_EQ(run(a, 8), (std::vector<std::string>{"undefined", "b", "a"}));
}

} // namespace
