// Arrays, per movie version: what the methods, loops and stores find in an
// array whose length was written with a value that is no whole number, and
// the calls a sort makes to its comparator (which pairs, in which order,
// and what it does with each kind of answer).

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// "length type [a|b|c]" of the array in `name`.
Expr shownTyped(const std::string& name)
{
    // The type is shown beside the value because the text alone cannot tell a length of 2 from one
    // of '2'.
    return seq({mem(var(name), "length"), text(" "), typeOf(mem(var(name), "length")), text(" ["),
        method(var(name), "join", {text("|")}), text("]")});
}

// Each length value, then each way of using the array afterwards.
const BehaviourTable kWrittenLength{
    "array-written-length", versions5to8(), [](swf::SwfBuilder& movie, int) {
        // The version argument is left unnamed, so each version runs the same script and a
        // difference between rows comes from the player.
        Code a;
        set(a, "log", text(""));
        // The values cover other types as well as odd numbers: text that is a number and text that
        // is not, an object that converts through valueOf, negatives, and 4294967295, the largest
        // unsigned 32-bit number.
        const std::vector<std::pair<std::string, Expr>> lengths = {{"true", boolean(true)}, {"0.5", num(0.5)},
            {"2.5", num(2.5)}, {"undefined", undef()}, {"null", null()}, {"'2'", text("2")}, {"'x'", text("x")},
            {"{valueOf:2}", object({{"valueOf", fn({}, returning(num(2)))}})}, {"-1", num(-1)},
            {"NaN", num(std::numeric_limits<double>::quiet_NaN())}, {"5", num(5)}, {"-5", num(-5)},
            {"4294967295", num(4294967295.0)}};
        struct Use {
            std::string name;
            Expr call;
        };
        const std::vector<Use> uses = {{"read", mem(var("a"), "length")},
            {"push", method(var("a"), "push", {text("p")})}, {"pop", method(var("a"), "pop", {})},
            {"shift", method(var("a"), "shift", {})}, {"unshift", method(var("a"), "unshift", {text("u")})},
            {"concat", method(method(var("a"), "concat", {text("c")}), "join", {text("|")})},
            {"slice", method(method(var("a"), "slice", {num(0)}), "join", {text("|")})},
            {"splice", method(var("a"), "splice", {num(0), num(1), text("s")})},
            {"reverse", method(var("a"), "reverse", {})}, {"sort", method(var("a"), "sort", {})},
            {"toString", method(var("a"), "toString", {})}, {"for..in", enumerated(var("a"))},
            {"a[0]=",
                [](Code& c) {
                    setAt(c, var("a"), num(0), text("z"));
                    // The use is a store, so the empty text is emitted after it to give the row a
                    // value to show.
                    text("")(c);
                }},
            {"a[6]=",
                [](Code& c) {
                    // Index 6 lies past the three items and also past a written length of 5.
                    setAt(c, var("a"), num(6), text("z"));
                    text("")(c);
                }},
            {"length+1",
                [](Code& c) {
                    // Add2 joins when either side is text, so if the length still reads as '2',
                    // the value written back is '21' and not 3.
                    setMember(c, var("a"), "length", op2(mem(var("a"), "length"), num(1), Add2));
                    text("")(c);
                }},
            {"delete length", del(var("a"), "length")}};
        for (const auto& [label, v] : lengths) {
            for (const Use& u : uses) {
                set(a, "a", list({num(1), num(2), num(3)}));
                // The array is built anew for each row, so no use sees what an earlier one
                // changed. The length is written after the three items are in place.
                setMember(a, var("a"), "length", v);
                rowAfter(a, "length=" + label + " " + u.name, u.call, shownTyped("a"));
            }
        }
        movie.doAction(a.actions()).showFrame();
    }};

// The comparator's calls: each answer over arrays of a few sizes.
const BehaviourTable kSortCalls{
    "array-sort-calls", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // The constants and 'x' are answers that fit no real order, which brings out how the sort
        // treats them. x>y is asked as y<x, and both comparisons answer with a boolean instead of
        // a signed number.
        const std::vector<std::pair<std::string, Expr>> answers = {{"x-y", op2(var("x"), var("y"), Subtract)},
            {"y-x", op2(var("y"), var("x"), Subtract)}, {"0", num(0)}, {"1", num(1)}, {"-1", num(-1)},
            {"x>y", op2(var("y"), var("x"), Less2)}, {"x<y", op2(var("x"), var("y"), Less2)}, {"'x'", text("x")}};
        auto nums = [](std::vector<double> v) {
            std::vector<Expr> items;
            for (double d : v)
                items.push_back(num(d));
            return list(items);
        };
        // The arrays of 8 and 12 repeat values, so equal items meet, while the 24 are the numbers
        // 1 to 24 once each. The two of 5 are already in order and fully reversed.
        const std::vector<std::pair<std::string, std::vector<double>>> arrays = {{"2", {2, 1}}, {"3", {3, 1, 2}},
            {"5 up", {1, 2, 3, 4, 5}}, {"5 down", {5, 4, 3, 2, 1}}, {"8", {3, 1, 4, 1, 5, 9, 2, 6}},
            {"12", {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5}},
            {"24", {13, 2, 21, 7, 1, 18, 9, 24, 5, 11, 3, 20, 16, 8, 22, 4, 14, 10, 23, 6, 17, 12, 19, 15}}};
        for (const auto& [label, answer] : answers) {
            Code body;
            // The pair is noted before the answer is returned, so the log holds the calls in
            // order, such as "2:1 ". It is emptied before each row, or pairs of an earlier sort
            // would run on into the next.
            note(body, seq({var("x"), text(":"), var("y"), text(" ")}));
            answer(body);
            body.op(Return);
            set(a, "cmp", fn({"x", "y"}, body));
            for (const auto& [size, values] : arrays) {
                set(a, "a", nums(values));
                set(a, "log", text(""));
                // The sort's own result and the array afterwards are passed separately, so a row
                // can show one without the other.
                rowAfter(a, size + " by " + label, method(var("a"), "sort", {var("cmp")}),
                    method(var("a"), "join", {text(",")}));
            }
            set(a, "a", nums({3, 1, 4, 1, 5}));
            set(a, "log", text(""));
            // The 2 asks for descending order on top of the comparator, over values with a
            // repeated 1.
            rowAfter(a, "desc by " + label, method(var("a"), "sort", {var("cmp"), num(2)}),
                method(var("a"), "join", {text(",")}));
        }
        // Equal items without a comparator: which of them comes first.
        auto words = [](std::vector<std::string> v) {
            std::vector<Expr> items;
            for (const std::string& s : v)
                items.push_back(text(s));
            return list(items);
        };
        // With case ignored this holds four equal a's, three b's and two c's, and the capitals
        // show which of them came first.
        const std::vector<std::string> cased = {"b", "A", "a", "B", "c", "a", "C", "b", "A"};
        // All four have bit 1 set; 3 and 11 add the descending 2, and 9 and 11 add 8.
        for (int flags : {1, 3, 9, 11}) {
            set(a, "a", words(cased));
            rowAfter(a, "cased sort(" + std::to_string(flags) + ")", method(var("a"), "sort", {num(flags)}),
                method(var("a"), "join", {text(",")}));
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ArrayWrittenLength)
{
    expectTableMatches(kWrittenLength);
}
TEST(BehaviourTables, ArraySortCalls)
{
    expectTableMatches(kSortCalls);
}

} // namespace
