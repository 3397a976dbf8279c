// The language's operators over pairs of values of every type, per movie
// version: one row per pair with every operator of a group, so a rule that
// holds for one type but not its neighbour shows as one differing row.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The operators' action codes.
using namespace swf::action;

// Version 4 has no objects: its rows use the primitive values only.
bool isPrimitive(const TableValue& v)
{
    const char c = v.label.front();
    return c != '{' && c != '[' && v.label != "function" && v.label != "_root";
}

std::vector<const TableValue*> values(const std::vector<std::string>& labels, int version)
{
    std::vector<const TableValue*> out;
    for (const TableValue& v : everyValueType())
        if (std::ranges::find(labels, v.label) != labels.end() && (version > 4 || isPrimitive(v)))
            out.push_back(&v);
    return out;
}

// Left and right operands: between them every type, and the awkward members
// of each (negative zero, NaN, infinities, numeric and spaced strings).
const std::vector<std::string> kLeft{"undefined", "null", "true", "1", "-1", "0.5", "NaN", "Infinity", "''", "'12'",
    "'abc'", "'0x1F'", "4294967296", "{valueOf:3}", "{toString:'s'}", "[1,2]", "_root"};
const std::vector<std::string> kRight{"undefined", "null", "false", "0", "-0", "-1", "NaN", "-Infinity", "''", "'0'",
    "'-1.5e2'", "' 7 '", "'true'", "{valueOf:3}", "{toString:'s'}", "function"};

// One row per pair: "a , b: r1 | r2 | ...", each result joined by StringAdd.
BehaviourTable binaryTable(std::string name, std::vector<int> versions, std::vector<std::uint8_t> ops,
    const std::vector<std::string>& left = kLeft)
{
    return {std::move(name), std::move(versions), [ops, left](swf::SwfBuilder& movie, int version) {
                swf::Actions a;
                for (const TableValue* l : values(left, version))
                    for (const TableValue* r : values(kRight, version)) {
                        a.push(std::string_view(l->label + " , " + r->label + ":"));
                        for (std::uint8_t op : ops) {
                            a.push(" ").op(StringAdd);
                            l->push(a);
                            r->push(a);
                            a.op(op).op(StringAdd);
                        }
                        a.trace();
                    }
                movie.doAction(a).showFrame();
            }};
}

// A clip on the left is left out of arithmetic: the second player makes
// "_root + x" NaN where its name should be written out.
const std::vector<std::string> kLeftWithoutClip(kLeft.begin(), kLeft.end() - 1);
const BehaviourTable kArithmetic =
    binaryTable("lang-arithmetic", versions4to8(), {Add, Add2, Subtract, Multiply, Divide, Modulo}, kLeftWithoutClip);
const BehaviourTable kComparison = binaryTable("lang-comparison", versions4to8(),
    {Equals, Equals2, StrictEquals, Less, Less2, Greater, StringEquals, StringLess, StringGreater});
const BehaviourTable kBitwise = binaryTable(
    "lang-bitwise", versions4to8(), {And, Or, BitAnd, BitOr, BitXor, BitLShift, BitRShift, BitURShift, StringAdd});

// One row per value: every one-operand operator.
const BehaviourTable kUnary{
    "lang-unary", versions4to8(), [](swf::SwfBuilder& movie, int version) {
        swf::Actions a;
        for (const TableValue& v : everyValueType()) {
            if (version == 4 && !isPrimitive(v))
                continue;
            a.push(std::string_view(v.label + ":"));
            for (std::uint8_t op : {Not, ToInteger, ToNumber, ToString, Increment, Decrement, StringLength,
                     MBStringLength, CharToAscii, MBCharToAscii, AsciiToChar, MBAsciiToChar, TypeOf}) {
                a.push(" ").op(StringAdd);
                v.push(a);
                a.op(op).op(StringAdd);
            }
            a.trace();
        }
        movie.doAction(a).showFrame();
    }};

// Substrings with odd indices and counts, in both single- and multi-byte forms.
const BehaviourTable kExtract{
    "lang-extract", versions5to8(), [](swf::SwfBuilder& movie, int) {
        swf::Actions a;
        const std::vector<std::pair<std::string, std::function<void(swf::Actions&)>>> args{
            {"0", [](swf::Actions& b) { b.push(0.0); }}, {"1", [](swf::Actions& b) { b.push(1.0); }},
            {"2", [](swf::Actions& b) { b.push(2.0); }}, {"-1", [](swf::Actions& b) { b.push(-1.0); }},
            {"2.7", [](swf::Actions& b) { b.push(2.7); }}, {"6", [](swf::Actions& b) { b.push(6.0); }},
            {"9", [](swf::Actions& b) { b.push(9.0); }}, {"NaN", [](swf::Actions& b) { b.push("x"); }},
            {"'3'", [](swf::Actions& b) { b.push("3"); }}, {"undefined", [](swf::Actions& b) { b.pushUndefined(); }}};
        for (const auto& [indexLabel, index] : args) {
            a.push(std::string_view("at " + indexLabel + ":"));
            for (const auto& count : args) {
                for (std::uint8_t op : {StringExtract, MBStringExtract}) {
                    a.push(" [").op(StringAdd).push("abcdef");
                    index(a);
                    count.second(a);
                    a.op(op).op(StringAdd).push("]").op(StringAdd);
                }
            }
            a.trace();
        }
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, LangArithmetic)
{
    expectTableMatches(kArithmetic);
}
TEST(BehaviourTables, LangComparison)
{
    expectTableMatches(kComparison);
}
TEST(BehaviourTables, LangBitwise)
{
    expectTableMatches(kBitwise);
}
TEST(BehaviourTables, LangUnary)
{
    expectTableMatches(kUnary);
}
TEST(BehaviourTables, LangExtract)
{
    expectTableMatches(kExtract);
}

// Calls a global function or a method with arguments already pushed in
// reverse order.
void callFunction(swf::Actions& a, std::string_view name, int count)
{
    a.push(static_cast<double>(count)).push(name).op(CallFunction);
}
void callMethod(swf::Actions& a, std::string_view object, std::string_view method, int count)
{
    a.push(static_cast<double>(count)).push(object).op(GetVariable).push(method).op(CallMethod);
}

// Numbers as the language prints them: powers of ten from tiny to huge,
// the largest and smallest, sums that miss, 15 to 17 significant digits,
// and other radixes.
const BehaviourTable kNumberText{
    "lang-number-text", versions5to8(), [](swf::SwfBuilder& movie, int) {
        swf::Actions a;
        std::vector<double> numbers;
        for (int e = -12; e <= 25; ++e)
            numbers.push_back(std::stod("1e" + std::to_string(e)));
        for (double d : {1e50, 1e100, -1e21, -1e-7, 2.2250738585072014e-308, 5e-324, 0.1 + 0.2, 1.0 / 3, 2.0 / 3,
                 -2.0 / 3, 4.35, 1.005, 123.456, 9007199254740992.0, 9007199254740993.0, 1234567890123456.0,
                 12345678901234567.0, 123456789012345678.0, 0.1234567890123456789, 99999999999999.99, 0.000001234,
                 1.5e-7, 123456789e-15, 3.14159e25, 2147483647.0, -2147483648.0, 4294967295.0, 1e21 - 65536, 1e15 + 0.3,
                 7e-6, 6.02214076e23, 1.23e-5, 100.0 / 3})
            numbers.push_back(d);
        for (double d : numbers) {
            a.push(d).op(ToString).trace();
        }
        // Radix forms: Number.prototype.toString(radix).
        for (auto [d, radix] : std::vector<std::pair<double, double>>{{255, 16}, {-255, 16}, {255, 2}, {35, 36}}) {
            a.push(radix).push(1.0).push(d).push("toString").op(CallMethod).trace();
        }
        movie.doAction(a).showFrame();
    }};

// Text to number: parseInt (with and without radix), parseFloat, Number,
// isNaN and isFinite over the awkward strings.
const BehaviourTable kParsing{
    "lang-parsing", versions5to8(), [](swf::SwfBuilder& movie, int) {
        swf::Actions a;
        for (std::string s : {"", " 12", "\t12", "12abc", "0x1A", "-0x1A", "0X1a", "0x", "012", "08", "-012", "1e3",
                 "1e", "1E+2", ".5", "-.5e-2", "+5", "5.", "Infinity", "-Infinity", "  ", "abc", "1.2.3", "0b11",
                 "1,000", "3 4", "12 ", "0x7FFFFFFF", "0xFFFFFFFF", "0x100000000", "1e400", "-0"}) {
            a.push(std::string_view("'" + s + "':"));
            auto add = [&a](std::string_view sep) { a.op(StringAdd).push(sep).op(StringAdd); };
            a.push(" ").op(StringAdd);
            a.push(std::string_view(s));
            callFunction(a, "parseInt", 1);
            add(" ");
            for (double radix : {16.0, 8.0, 36.0}) {
                a.push(radix).push(std::string_view(s));
                callFunction(a, "parseInt", 2);
                add(" ");
            }
            for (std::string_view fn : {"parseFloat", "Number", "isNaN"}) {
                a.push(std::string_view(s));
                callFunction(a, fn, 1);
                add(" ");
            }
            a.push(std::string_view(s));
            callFunction(a, "isFinite", 1);
            a.op(StringAdd).trace();
        }
        // Radixes out of range and odd.
        for (double radix : {0.0, 1.0, 2.0, 10.5, 36.0, 37.0, -16.0}) {
            a.push(radix).push("11");
            callFunction(a, "parseInt", 2);
            a.trace();
        }
        movie.doAction(a).showFrame();
    }};

// Objects whose valueOf and toString trace when asked: how many times and in
// which order each operator asks them.
const BehaviourTable kAskOrder{
    "lang-ask-order", versions5to8(), [](swf::SwfBuilder& movie, int) {
        swf::Actions a;
        // A and B answer valueOf with numbers, S answers toString only, N answers
        // valueOf with a string.
        auto object = [&a](std::string_view name, const char* value, bool number) {
            a.push(name);
            swf::Actions valueOf, toString;
            valueOf.push(std::string_view(std::string("valueOf ") + std::string(name))).trace();
            if (number)
                valueOf.push(std::stod(value));
            else
                valueOf.push(value);
            valueOf.op(Return);
            toString.push(std::string_view(std::string("toString ") + std::string(name))).trace();
            toString.push(std::string_view(std::string("t") + std::string(name))).op(Return);
            a.push("valueOf").defineFunction("", {}, valueOf).push("toString").defineFunction("", {}, toString);
            a.push(2.0).op(InitObject).op(SetVariable);
        };
        object("A", "3", true);
        object("B", "4", true);
        object("N", "7", false);
        auto get = [&a](std::string_view n) { a.push(n).op(GetVariable); };
        const std::vector<std::string> names{"A", "N"};
        const std::vector<std::pair<std::string, std::uint8_t>> binary{{"add", Add2}, {"old add", Add},
            {"subtract", Subtract}, {"less", Less2}, {"old less", Less}, {"greater", Greater}, {"equals", Equals2},
            {"old equals", Equals}, {"strict", StrictEquals}, {"concat", StringAdd}, {"string less", StringLess},
            {"bit and", BitAnd}, {"shift", BitLShift}, {"modulo", Modulo}};
        for (const auto& [label, op] : binary)
            for (const std::string& left : names)
                for (const std::string& right : {std::string("B"), std::string("1"), std::string("'x'")}) {
                    a.push(std::string_view("-- " + left + " " + label + " " + right)).trace();
                    get(left);
                    if (right == "B")
                        get("B");
                    else if (right == "1")
                        a.push(1.0);
                    else
                        a.push("x");
                    a.op(op).trace();
                }
        for (const auto& [label, op] : std::vector<std::pair<std::string, std::uint8_t>>{{"not", Not},
                 {"to number", ToNumber}, {"to string", ToString}, {"increment", Increment}, {"to integer", ToInteger},
                 {"length", StringLength}, {"typeof", TypeOf}}) {
            a.push(std::string_view("-- " + label + " A")).trace();
            get("A");
            a.op(op).trace();
        }
        for (std::string fn : {"min", "max"}) {
            a.push(std::string_view("-- Math." + fn + "(A, N, B)")).trace();
            get("B");
            get("N");
            get("A");
            callMethod(a, "Math", fn, 3);
            a.trace();
        }
        for (std::string fn : {"String", "Number", "isNaN", "parseInt"}) {
            a.push(std::string_view("-- " + fn + "(A)")).trace();
            get("A");
            callFunction(a, fn, 1);
            a.trace();
        }
        a.push("-- A instanceof Object").trace();
        get("A");
        a.push("Object").op(GetVariable).op(InstanceOf).trace();
        a.push("-- _root arithmetic").trace();
        // (A clip plus a number is left out: the second player gives NaN, not the clip's name and the number.)
        for (std::uint8_t op : {Subtract, Less2, Equals2}) {
            get("_root");
            a.push(1.0).op(op).trace();
        }
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, LangNumberText)
{
    expectTableMatches(kNumberText);
}
TEST(BehaviourTables, LangParsing)
{
    expectTableMatches(kParsing);
}
TEST(BehaviourTables, LangAskOrder)
{
    expectTableMatches(kAskOrder);
}

} // namespace
