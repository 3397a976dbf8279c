// The language's values over many inputs, per movie version: numbers written
// in other bases, text read as numbers, and string ordering.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace swf::action;

void callFunction(swf::Actions& a, std::string_view name, int count)
{
    a.push(static_cast<double>(count)).push(name).op(CallFunction);
}
// Joins the value on top to the row under it.
void column(swf::Actions& a)
{
    a.op(StringAdd);
}

std::string label(double d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Other bases: every radix from 2 to 36 over fractions and negatives, one
// row per value.
const BehaviourTable kRadix{
    "lang-number-radix", {5, 6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        swf::Actions a;
        // (Values outside 32 bits write digits below '0', control characters
        // among them, which no trace keeps on one line: they stay out.)
        for (double d : {255.5, -255.5, 0.1, -0.0, 7.0, -1.0, 2147483647.0, 1.0 / 3}) {
            a.push(std::string_view(label(d) + ":"));
            for (int radix = 2; radix <= 36; ++radix) {
                a.push(" ").op(StringAdd);
                a.push(static_cast<double>(radix)).push(1.0).push(d).push("toString").op(CallMethod);
                column(a);
            }
            a.trace();
        }
        // Radixes out of range or not whole, and none at all.
        a.push("odd radixes:");
        for (double radix : {0.0, 1.0, 37.0, 16.5, -2.0, std::nan("")}) {
            a.push(" ").op(StringAdd);
            a.push(radix).push(1.0).push(255.0).push("toString").op(CallMethod);
            column(a);
        }
        a.push(" ").op(StringAdd).pushUndefined().push(1.0).push(255.0).push("toString").op(CallMethod);
        column(a);
        a.push(" ").op(StringAdd).push("16").push(1.0).push(255.0).push("toString").op(CallMethod);
        column(a);
        a.trace();
        movie.doAction(a).showFrame();
    }};

// Text read as a number: whitespace of every kind before and after, signs,
// hexadecimal and octal forms, exponents, the infinities spelled out, and
// trailing text. Version 4 reads text as a number only in arithmetic.
const std::vector<std::string> kTexts{"", " ", "\t", "1", " 1", "\t1", "\n1", "\r1", "\v1", "\f1",
    "\xC2\xA0"
    "1",
    "\xE2\x80\x83"
    "1",
    "\xE3\x80\x80"
    "1",
    "1 ", "1\t", "1\n", "1\xC2\xA0", "+1", "-1", "--1", "+-1", "- 1", "+ 1", "0x10", "-0x10", "+0x10", " 0x10", "0x10 ",
    "0x-10", "0x1g", "0X1f", "0x", "0x 1", "010", "-010", "+010", " 010", "010 ", "08", "0o10", "00", "-0", "+0", "0.",
    ".0", ".", "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "e5", ".e5", "1.e5", ".5e1", "1e5.5", "1e308", "1e309",
    "-1e309", "1e-400", "Infinity", "-Infinity", "+Infinity", "infinity", "Inf", " Infinity", "Infinityx", "NaN",
    "12px", "12 px", "0.5x", "1,5", "1_000", "123456789012345678901234567890", "0.1e-6", "4294967296", "0xFFFFFFFFF",
    "077777777777", "true", "null"};

std::string shown(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "'";
}

const BehaviourTable kTextToNumber{"lang-text-number", {4, 5, 6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
                                       swf::Actions a;
                                       for (const std::string& s : kTexts) {
                                           a.push(std::string_view(shown(s) + ":"));
                                           // Arithmetic: the text minus nothing.
                                           a.push(" ").op(StringAdd).push(std::string_view(s)).push(0.0).op(Subtract);
                                           column(a);
                                           if (version >= 5) {
                                               for (std::string_view fn : {"Number", "parseFloat", "parseInt"}) {
                                                   a.push(" ").op(StringAdd).push(std::string_view(s));
                                                   callFunction(a, fn, 1);
                                                   column(a);
                                               }
                                               for (double radix : {10.0, 16.0, 8.0}) {
                                                   a.push(" ").op(StringAdd).push(radix).push(std::string_view(s));
                                                   callFunction(a, "parseInt", 2);
                                                   column(a);
                                               }
                                               a.push(" ").op(StringAdd).push(std::string_view(s)).op(ToNumber);
                                               column(a);
                                           }
                                           a.trace();
                                       }
                                       movie.doAction(a).showFrame();
                                   }};

// String ordering with every comparing operator: case, digits, prefixes,
// empty text, bytes above ASCII.
const BehaviourTable kOrder{
    "lang-string-order", {4, 5, 6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
        swf::Actions a;
        const std::vector<std::pair<std::string, std::string>> pairs{{"a", "b"}, {"b", "a"}, {"a", "B"}, {"A", "b"},
            {"a", "a"}, {"", "a"}, {"a", ""}, {"", ""}, {"ab", "abc"}, {"abc", "ab"}, {"10", "9"}, {"9", "10"},
            {"10", "10.0"}, {"Z", "a"}, {"a", "Z"}, {" ", "!"}, {"_", "a"}, {"caf\xC3\xA9", "cafe"}, {"\xC3\xA9", "z"},
            {"z", "\xC3\xA9"}, {"\xE9", "z"}, {"\x80", "\x9F"}, {"\xE2\x82\xAC", "\xC3\xBF"},
            {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}, {"NaN", "NaN"}, {"1e3", "999"}};
        for (const auto& [l, r] : pairs) {
            // Movies before version 6 read these bytes one character each, a
            // rule of its own: the pair past U+FFFF is left to later versions.
            if (version < 6 && l.starts_with("\xF0"))
                continue;
            a.push(std::string_view(shown(l) + " , " + shown(r) + ":"));
            std::vector<std::uint8_t> ops{Less, StringLess};
            if (version >= 5)
                ops.insert(ops.end(), {Less2});
            if (version >= 6)
                ops.insert(ops.end(), {Greater, StringGreater});
            for (std::uint8_t op : ops) {
                a.push(" ").op(StringAdd).push(std::string_view(l)).push(std::string_view(r)).op(op);
                column(a);
            }
            a.trace();
        }
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, LangNumberRadix)
{
    expectTableMatches(kRadix);
}
TEST(BehaviourTables, LangTextNumber)
{
    expectTableMatches(kTextToNumber);
}
TEST(BehaviourTables, LangStringOrder)
{
    expectTableMatches(kOrder);
}

} // namespace
