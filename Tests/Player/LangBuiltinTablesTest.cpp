// The built-in value classes and global functions over whole tables of
// inputs, per movie version: every String method with arguments of every
// type (missing, negative, fractional, huge) and on `this` values that are
// no strings; Number and Boolean as functions and with new; every Math
// function with every type and 0 to 3 arguments; escape, unescape, parseInt
// and the version 4 string actions. A row names its inputs; its columns are
// the results, negative zero written "-0" and text with control characters
// as its character codes.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Labelled = std::vector<std::pair<std::string, Expr>>;

// Seventeen significant digits are enough to tell any two doubles apart, so 0.49999999999999994
// keeps a label of its own and does not read as 0.5. The price is that a value with no exact
// binary form shows its tail: -0.2 becomes "-0.20000000000000001".
std::string numberLabel(double d)
{
    char buf[40];
    // The longest result has a sign, seventeen digits, a point and an exponent such as "e-308", 24
    // characters in all, so 40 leaves room for the terminator.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Every type of value, and the numbers and strings a position or a count
// may be given as besides.
Labelled everyValue(int version = 5)
{
    Labelled out;
    for (const TableValue& v : everyValueType()) {
        // Values are picked out by their labels: a first character '{' or '[' or the exact names
        // "function" and "_root" keep a value out of version 4. A new value of these kinds must
        // follow the same labelling or it gets into the version 4 movie. The label must not be
        // empty, since front() needs a character.
        const char c = v.label.front();
        if (version < 5 && (c == '{' || c == '[' || v.label == "function" || v.label == "_root"))
            continue;
        out.emplace_back(v.label, valueOf(v));
    }
    return out;
}
Labelled withPositions(int version = 5)
{
    // The version is passed on, so the version 4 filter holds for this longer list too. The
    // numbers and strings added below need no filter.
    Labelled out = everyValue(version);
    // The large numbers sit where an integer conversion can wrap or saturate. 2147483648 is one
    // past the largest signed 32-bit integer, while 4294967297 and -4294967295 both leave 1 modulo
    // 2^32, so a wrapping conversion would treat them as position 1.
    for (double d : {-2.0, 2.7, -2.7, 3.0, 2147483648.0, 4294967297.0, -4294967295.0}) {
        char buf[24];
        // Ten digits print 4294967297 in full. The default six would give "4.29497e+09", and the
        // neighbouring numbers could no longer be told apart by their rows.
        std::snprintf(buf, sizeof buf, "%.10g", d);
        out.emplace_back(buf, num(d));
    }
    // "b" and "bc" occur in the "abcabc" that stringArguments searches, and "2" is text that can
    // also be read as a position. The quotes in the label keep such a string apart from the number
    // written the same way.
    for (const char* s : {"b", "bc", "2"})
        out.emplace_back(std::string("'") + s + "'", text(s));
    return out;
}

// The helper functions every table's movie defines first:
//   sh(x): x, or "-0" for negative zero;
//   sp(a): "<length>:" and the elements joined by '/';
//   cc(s): "<length>:" and every character code, joined by ',';
// The version 4 movie has no functions and uses none of them.
void helpers(Code& a)
{
    {
        // Three tests in a row jump to `plain`, which returns x unchanged, and x has to pass them
        // all to be written as "-0". branchIf takes its condition off the stack, so the stack is
        // the same at `plain` whichever test led there.
        Code b;
        const int plain = b.newLabel();
        var("x")(b);
        // The type is tested before any arithmetic, so an object leaves here without its valueOf
        // being run by the comparisons below, and text such as "0" comes back as it is.
        b.op(TypeOf).push("number").op(Equals2).op(Not).branchIf(plain);
        var("x")(b);
        b.push(0.0).op(Equals2).op(Not).branchIf(plain);
        // Equality has let both zeros through, so the sign is read from 1 / x: for negative zero
        // that is -Infinity, which is less than 0, and for plain zero it is Infinity, which is
        // not.
        b.push(1.0);
        var("x")(b);
        b.op(Divide).push(0.0).op(Less2).op(Not).branchIf(plain);
        b.push("-0").op(Return);
        b.bind(plain);
        var("x")(b);
        b.op(Return);
        a.function("sh", {"x"}, b);
    }
    {
        // The length is needed because join alone gives the same text for an empty array and for
        // an array of one empty string. With it they read "0:" and "1:".
        Code b;
        cat(cat(mem(var("a"), "length"), text(":")), method(var("a"), "join", {text("/")}))(b);
        b.op(Return);
        a.function("sp", {"a"}, b);
    }
    {
        Code b;
        // `o` and `i` are locals, so calling this in the middle of a row does not touch a table's
        // own variables of those names. "abc" comes back as "3:97,98,99,", with a comma after the
        // last code as well.
        local(b, "o", cat(mem(var("s"), "length"), text(":")));
        local(b, "i", num(0));
        // The test stands at the top of the loop, so empty text never enters it and gives "0:".
        // `done` is used before it is bound, as the exit lies beyond the body.
        const int top = b.newLabel(), done = b.newLabel();
        b.bind(top);
        var("i")(b);
        mem(var("s"), "length")(b);
        b.op(Less2).op(Not).branchIf(done);
        set(b, "o", cat(cat(var("o"), method(var("s"), "charCodeAt", {var("i")})), text(",")));
        set(b, "i", op1(var("i"), Increment));
        // The result is the text gathered in `o`. It is pushed after `done`, so the empty case and
        // the finished loop share one return.
        b.jump(top).bind(done);
        var("o")(b);
        b.op(Return);
        a.function("cc", {"s"}, b);
    }
}

// Builds a call to the script function of the same name, as the two functions below do. It does no
// work in C++, so a movie that uses it must have run helpers() first.
Expr sh(Expr x)
{
    return call("sh", {std::move(x)});
}
Expr sp(Expr x)
{
    return call("sp", {std::move(x)});
}
Expr cc(Expr x)
{
    return call("cc", {std::move(x)});
}

// Traces "label: c1 | c2 | ...".
void columns(Code& a, const std::string& label, const std::vector<Expr>& cs)
{
    // `line` is an expression that grows by wrapping itself: for two columns it becomes ((("x:" +
    // " ") + c1) + " | ") + c2. Nothing is written to the movie while it grows, and a row without
    // columns is just the label and its colon.
    Expr line = text(label + ":");
    bool first = true;
    for (const Expr& c : cs) {
        line = cat(cat(line, text(first ? " " : " | ")), c);
        first = false;
    }
    // Only now is the row's code written. Running it leaves one string on the stack, which the
    // trace takes. An expression that appears in several columns is written out, and so run, once
    // for each of them.
    line(a);
    a.trace();
}

// Arguments: none when `v` is null, else `before`, v, `after`.
std::vector<Expr> args(const Expr* v, std::vector<Expr> before = {}, std::vector<Expr> after = {})
{
    // With no value, `after` is dropped as well as `v`. Otherwise it would slide into the missing
    // argument's place: the "none" row of slice(v, -1) would become slice(-1), when it should be
    // slice().
    if (!v)
        return before;
    // `before` is the function's own copy, so it can be built up and returned as the result
    // without changing the caller's list.
    before.push_back(*v);
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// String's methods with one odd argument, then the same argument second;
// a few again on a String object.
BehaviourTable stringArguments()
{
    return {"lang-builtin-string-args", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                // The helper functions have to be defined ahead of the rows in the same action
                // block, because the rows below call them by name.
                helpers(a);
                // Each letter occurs twice, so a search from the front and one from the back give
                // different answers: "b" is at 1 and at 4.
                const Expr s = text("abcabc");
                // This is an expression, not one shared object, so each column that uses it
                // constructs a String of its own. Within this lambda the name also hides the
                // `object` function that builds plain objects.
                const Expr object = make("String", {text("abcabc")});
                // The text contains the written forms of many kinds of value, so an argument
                // converted to text can be found at a telling place: "null" starts at 4,
                // "undefined" at 8 and "true" at 18. The "x" at both ends, at 0 and 47, separates
                // indexOf from lastIndexOf.
                const Expr found = text("x1,2nullundefined0true[object Object]_level0NaNx");
                Labelled values = withPositions();
                // An empty expression stands for an argument that is left out, which is a
                // different call from passing undefined. The loop turns it into a null pointer,
                // which is what args() takes to mean "none".
                values.emplace_back("none", nullptr);
                for (const auto& [label, e] : values) {
                    const Expr* v = e ? &e : nullptr;
                    // What stands in args() around `v` fixes the place it is tried in: args(v,
                    // {num(1)}) makes slice(1, v), and args(v, {}, {num(-1)}) makes slice(v, -1).
                    // The second argument of concat is built before args() can discard it, so it
                    // has to check `v` itself and must not dereference a null pointer.
                    columns(a, label,
                        {method(s, "charAt", args(v)), method(s, "charCodeAt", args(v)),
                            method(found, "indexOf", args(v)), method(found, "lastIndexOf", args(v)),
                            method(s, "indexOf", args(v, {text("b")})), method(s, "lastIndexOf", args(v, {text("b")})),
                            method(s, "slice", args(v)), method(s, "slice", args(v, {num(1)})),
                            method(s, "slice", args(v, {}, {num(-1)})), method(s, "substr", args(v)),
                            method(s, "substr", args(v, {num(1)})), method(s, "substr", args(v, {num(-4)})),
                            method(s, "substring", args(v)), method(s, "substring", args(v, {num(4)})),
                            sp(method(found, "split", args(v))), sp(method(s, "split", args(v, {text("b")}))),
                            method(s, "concat", args(v)), method(s, "concat", args(v, {}, {v ? *v : undef()})),
                            // The same on a String object.
                            method(object, "charAt", args(v)), method(object, "slice", args(v, {num(1)})),
                            method(object, "substr", args(v, {num(-4)})),
                            method(object, "lastIndexOf", args(v, {text("b")})),
                            sp(method(object, "split", args(v, {text("b")})))});
                }
                movie.doAction(a.actions()).showFrame();
            }};
}

// The methods on `this` values of every type (through call), on a String
// object, and String(x) against new String(x); String.fromCharCode.
BehaviourTable stringThis()
{
    return {"lang-builtin-string-this", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                helpers(a);
                const Expr proto = mem(var("String"), "prototype");
                // The value goes in front of the other arguments because the first argument of
                // call is the `this` of the method: on(self, "slice", {1, 3}) runs
                // String.prototype.slice.call(self, 1, 3). `proto` is captured by reference, so
                // `on` must not outlive this lambda.
                auto on = [&proto](const Expr& self, const std::string& m, std::vector<Expr> rest) {
                    rest.insert(rest.begin(), self);
                    return method(mem(proto, m), "call", rest);
                };
                Labelled values = everyValue();
                values.emplace_back("new String('text')", make("String", {text("text")}));
                values.emplace_back("none", nullptr);
                for (const auto& [label, e] : values) {
                    const Expr* v = e ? &e : nullptr;
                    // In the "none" row the methods get undefined as `this`, since call needs
                    // something there, while the String calls further on get no argument at all.
                    // That is how String() and String(undefined) come to be compared.
                    const Expr self = v ? *v : undef();
                    // make() is written out anew in each place, so the Equals2 column compares two
                    // separate String objects built from the same value. The charAt column through
                    // apply passes `this` but no argument array. The last column puts the value
                    // between 65 and 66, and in the "none" row only the 65 is left.
                    columns(a, label,
                        {on(self, "toString", {}), on(self, "valueOf", {}), on(self, "charAt", {num(1)}),
                            on(self, "charCodeAt", {num(0)}), on(self, "concat", {text("+")}),
                            on(self, "indexOf", {text("e")}), on(self, "lastIndexOf", {text("e")}),
                            on(self, "slice", {num(1), num(3)}), sp(on(self, "split", {text("e")})),
                            on(self, "substr", {num(1), num(2)}), on(self, "substring", {num(3), num(1)}),
                            on(self, "toUpperCase", {}), on(self, "toLowerCase", {}),
                            method(mem(proto, "charAt"), "apply", v ? std::vector<Expr>{*v} : std::vector<Expr>{}),
                            call("String", args(v)), typeOf(call("String", args(v))),
                            mem(call("String", args(v)), "length"), typeOf(make("String", args(v))),
                            make("String", args(v)), mem(make("String", args(v)), "length"),
                            method(make("String", args(v)), "valueOf", {}),
                            op2(make("String", args(v)), make("String", args(v)), Equals2),
                            cc(method(var("String"), "fromCharCode", args(v))),
                            cc(method(var("String"), "fromCharCode", args(v, {num(65)}, {num(66)})))});
                }
                // A String object's length written over and deleted.
                set(a, "so", make("String", {text("abc")}));
                // These rows depend on their order: the length is first overwritten and read, and
                // the delete then works on the same object in its overwritten state.
                setMember(a, var("so"), "length", num(7));
                trace(a, "length set", mem(var("so"), "length"));
                run(a, del(var("so"), "length"));
                trace(a, "length deleted", mem(var("so"), "length"));
                // The string is pushed twice, once to be written to and once to be read from. The
                // row therefore shows what a fresh "abc" answers after a length was set on another
                // one.
                trace(a, "primitive length set", [](Code& c) {
                    c.push("abc").push("length").push(7.0).op(SetMember);
                    c.push("abc").push("length").op(GetMember);
                });
                // Codes that need converting, in one call: 65601 is 65 in its low sixteen bits, -1
                // is 0xFFFF there, 0xD800 is half of a surrogate pair, 2.9 has a fraction and "66"
                // is text. The 0 is followed by 67 so that the row shows whether text goes on
                // after a zero character.
                trace(a, "fromCharCode many",
                    cc(method(var("String"), "fromCharCode",
                        {num(72), num(65601), num(-1), num(0xD800), num(2.9), text("66"), num(0), num(67)})));
                trace(a, "String.length", mem(var("String"), "length"));
                movie.doAction(a.actions()).showFrame();
            }};
}

// split over separators (none, empty, one character, several, the whole
// text, absent) and limits, one row per text and separator; then the
// methods over text beyond ASCII, built from its codes and as the movie's
// own bytes (code page in version 5, UTF-8 later).
BehaviourTable stringSplit()
{
    return {"lang-builtin-string-split", versions5to8(), [](swf::SwfBuilder& movie, int version) {
                Code a;
                helpers(a);
                // 4294967297 is 1 modulo 2^32, so it stands beside the plain 1 to show whether a
                // limit wraps. The first entry, "none", calls split without a limit.
                const Labelled limits{{"none", nullptr}, {"undefined", undef()}, {"0", num(0)}, {"1", num(1)},
                    {"2", num(2)}, {"-1", num(-1)}, {"NaN", num(kNaN)}, {"2.5", num(2.5)}, {"'1'", text("1")},
                    {"4294967297", num(4294967297.0)}, {"null", null()}};
                // 'a,b' is the whole of one subject and the start of another, 'zz' is in none of
                // them, and the number 1 can match in "a1b1" once it is turned into text.
                const Labelled separators{{"none", nullptr}, {"undefined", undef()}, {"null", null()}, {"''", text("")},
                    {"','", text(",")}, {"'XY'", text("XY")}, {"'a,b'", text("a,b")}, {"'zz'", text("zz")},
                    {"1", num(1)}};
                for (const char* subject : {"a,b,,c", "", ",", "aXYbXYc", "XYXY", "a,b", "a1b1"}) {
                    for (const auto& [sepLabel, sep] : separators) {
                        std::vector<Expr> cs;
                        for (const auto& [limitLabel, limit] : limits) {
                            // Arguments go by position, so a limit without a separator would be
                            // taken for the separator. The row with no separator therefore has a
                            // single column, and the others have eleven.
                            if (!sep && limit)
                                continue;
                            std::vector<Expr> as;
                            if (sep)
                                as.push_back(sep);
                            if (limit)
                                as.push_back(limit);
                            // sp() keeps empty pieces countable: "a,b,,c" split at "," reads
                            // "4:a/b//c".
                            cs.push_back(sp(method(text(subject), "split", as)));
                        }
                        columns(a, std::string("'") + subject + "'.split(" + sepLabel + ")", cs);
                    }
                }
                // Text beyond ASCII: e acute, the euro sign, a CJK character
                // and one past U+FFFF as its two halves.
                const Expr built = method(var("String"), "fromCharCode",
                    {num(97), num(0xE9), num(0x20AC), num(0x65E5), num(0xD83D), num(0xDE00), num(0xC9), num(98)});
                // Version 5 text is bytes of a code page that has neither the CJK character nor
                // the pair, so its string is shorter than `built`, five characters against eight.
                // The last "b" is a literal of its own because a hex escape takes in every hex
                // digit that follows: "\xC9b" would be read as one escape that is too large.
                const Expr own = text(version < 6 ? "a\xE9\x80\xC9"
                                                    "b"
                                                  : "a\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80\xC3\x89"
                                                    "b");
                for (const auto& [label, t] : Labelled{{"built", built}, {"own", own}}) {
                    // The positions are chosen for `built`, where index 1 is e acute, 2 the euro
                    // sign, 4 and 5 the two halves and 7 the last letter. slice(-3) starts at 5
                    // and so cuts the pair apart. substring(4, 2) has its ends reversed, which
                    // substring puts in order. The last column escapes and unescapes the text to
                    // show what survives the round trip.
                    columns(a, label,
                        {cc(t), mem(t, "length"), cc(method(t, "charAt", {num(2)})), method(t, "charCodeAt", {num(1)}),
                            method(t, "indexOf", {method(var("String"), "fromCharCode", {num(0x20AC)})}),
                            method(t, "lastIndexOf", {method(var("String"), "fromCharCode", {num(0xC9)})}),
                            cc(method(t, "toUpperCase", {})), cc(method(t, "toLowerCase", {})),
                            cc(method(t, "substr", {num(1), num(2)})), cc(method(t, "slice", {num(-3)})),
                            cc(method(t, "substring", {num(4), num(2)})), mem(method(t, "split", {text("")}), "length"),
                            call("escape", {t}), cc(call("unescape", {call("escape", {t})}))});
                }
                movie.doAction(a.actions()).showFrame();
            }};
}

// Number and Boolean called as functions and with new, over every type;
// their prototypes' methods on objects of other kinds; the constants.
BehaviourTable numberBoolean()
{
    return {
        "lang-builtin-number-boolean", versions5to8(), [](swf::SwfBuilder& movie, int) {
            Code a;
            helpers(a);
            // The class is a parameter here because methods of Number, Boolean and Object are all
            // borrowed for the same value. The value again goes first, as the `this` that call
            // hands on.
            auto on = [](const std::string& cls, const std::string& m, const Expr& self, std::vector<Expr> rest) {
                rest.insert(rest.begin(), self);
                return method(mem(mem(var(cls), "prototype"), m), "call", rest);
            };
            Labelled values = everyValue();
            // The wrapper objects let each prototype's methods meet an object of their own kind as
            // well as of the others, such as Boolean's toString on a Number object.
            values.emplace_back("new Number(5)", make("Number", {num(5)}));
            values.emplace_back("new Boolean(true)", make("Boolean", {num(1)}));
            values.emplace_back("new String('7')", make("String", {text("7")}));
            values.emplace_back("none", nullptr);
            for (const auto& [label, e] : values) {
                const Expr* v = e ? &e : nullptr;
                const Expr self = v ? *v : undef();
                // Numeric results go through sh(), or negative zero would look like 0. The Not
                // column applies to the Boolean object itself, so it shows whether an object
                // holding false counts as true. The borrowed valueOf columns trace just the type
                // of the answer.
                columns(a, label,
                    {sh(call("Number", args(v))), typeOf(call("Number", args(v))), typeOf(make("Number", args(v))),
                        sh(method(make("Number", args(v)), "valueOf", {})),
                        method(make("Number", args(v)), "toString", {}),
                        method(make("Number", args(v)), "toString", {num(16)}), call("Boolean", args(v)),
                        typeOf(call("Boolean", args(v))), typeOf(make("Boolean", args(v))),
                        method(make("Boolean", args(v)), "valueOf", {}),
                        method(make("Boolean", args(v)), "toString", {}), op1(make("Boolean", args(v)), Not),
                        on("Number", "toString", self, {}), on("Number", "toString", self, {num(2)}),
                        typeOf(on("Number", "valueOf", self, {})), on("Boolean", "toString", self, {}),
                        typeOf(on("Boolean", "valueOf", self, {})), on("Object", "toString", self, {})});
            }
            // The constants, scaled into the range both players write
            // alike, and against their exact values. (MAX_VALUE is
            // left out: see peer-differences.txt.)
            for (const auto& [c, exact] :
                std::vector<std::pair<std::string, double>>{{"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
                    {"NaN", kNaN}, {"POSITIVE_INFINITY", kInf}, {"NEGATIVE_INFINITY", -kInf}})
                columns(a, "Number." + c,
                    {op2(mem(var("Number"), c), num(1e300), Divide), op2(mem(var("Number"), c), num(1e300), Multiply),
                        // (NaN against itself is its own rule, in lang-comparison.)
                        std::isnan(exact) ? call("isNaN", {mem(var("Number"), c)})
                                          : op2(mem(var("Number"), c), num(exact), Equals2)});
            // The prototypes are read as values in their own right: their type, their text and
            // what their own valueOf answers when no constructor call has made an object.
            columns(a, "prototypes",
                {typeOf(mem(var("Number"), "prototype")), mem(var("Number"), "prototype"),
                    sh(method(mem(var("Number"), "prototype"), "valueOf", {})),
                    typeOf(mem(var("Boolean"), "prototype")), mem(var("Boolean"), "prototype"),
                    method(mem(var("Boolean"), "prototype"), "valueOf", {}), mem(var("Number"), "length"),
                    mem(var("Boolean"), "length")});
            movie.doAction(a.actions()).showFrame();
        }};
}

// The order of this list is the order of the columns in mathOne and of the rows in mathTwo, so
// moving a name changes the traced output of both tables.
const std::vector<std::string> kMathOne{
    "abs", "acos", "asin", "atan", "ceil", "cos", "exp", "floor", "log", "round", "sin", "sqrt", "tan"};
// Kept apart from the list above because mathTwo runs these alone over pairs of values. mathOne
// still calls them with one argument, leaving the second missing.
const std::vector<std::string> kMathTwo{"atan2", "pow", "min", "max"};

// The result goes through sh(), so a movie using this needs helpers(). Rounding functions are why
// the sign matters: the ceiling of -0.5 is negative zero.
Expr math(const std::string& f, std::vector<Expr> as)
{
    return sh(method(var("Math"), f, std::move(as)));
}

// Every Math function over every type and the numbers at its edges.
BehaviourTable mathOne()
{
    return {"lang-builtin-math-one", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                helpers(a);
                // (Results a half away from rounding in their sixteenth
                // digit, which the second player writes either way, are
                // left out: log(4294967296), sin(2.5), cos(0.7), exp(1e-7);
                // and numbers past about 1e100, whose fifteenth digit it
                // writes a unit low.)
                Labelled values = everyValue();
                // The value is found by its label. If the shared list came to write it
                // differently, nothing would be removed and no error would say so.
                std::erase_if(values, [](const auto& v) { return v.first == "4294967296"; });
                // 0.49999999999999994 is the largest double below a half, and adding 0.5 to it
                // rounds to 1, so rounding by floor(x + 0.5) gives 1 where 0 is nearest.
                // 4503599627370497 is 2^52 + 1, a whole number which that same sum would move up
                // by one. 710 is just past the point where exp overflows to infinity.
                for (double d : {-0.5, 1.5, -1.5, 3.5, -3.5, 0.49999999999999994, -0.49999999999999994, -0.2, 0.6,
                         4503599627370497.0, -4503599627370497.0, 1e90, -1e-300, 2.0, -8.0, 710.0, 1e-6})
                    values.emplace_back(numberLabel(d), num(d));
                for (const auto& [lab, v] : values) {
                    std::vector<Expr> cs;
                    for (const std::string& f : kMathOne)
                        cs.push_back(math(f, {v}));
                    for (const std::string& f : kMathTwo)
                        cs.push_back(math(f, {v}));
                    columns(a, lab, cs);
                }
                // The functions called with no argument at all, in the same column order as the
                // rows above, with the type of random's answer added at the end because its value
                // changes from run to run.
                std::vector<Expr> none;
                for (const std::string& f : kMathOne)
                    none.push_back(math(f, {}));
                for (const std::string& f : kMathTwo)
                    none.push_back(math(f, {}));
                none.push_back(typeOf(method(var("Math"), "random", {})));
                columns(a, "none", none);
                for (const char* c : {"PI", "E", "LN2", "LN10", "LOG2E", "LOG10E", "SQRT2", "SQRT1_2"})
                    columns(a, std::string("Math.") + c, {mem(var("Math"), c)});
                movie.doAction(a.actions()).showFrame();
            }};
}

// The two-argument functions over pairs, and every function given three
// arguments that write down when they are read.
BehaviourTable mathTwo()
{
    return {"lang-builtin-math-two", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                helpers(a);
                // Both zeros and both infinities are here because the sign can decide the answer:
                // atan2(0, 0) is 0 while atan2(0, -0) is pi. -8 with 0.5 gives pow a negative base
                // and a fractional exponent, which has no real result.
                const Labelled values{{"0", num(0)}, {"-0", num(-0.0)}, {"1", num(1)}, {"-1", num(-1)}, {"2", num(2)},
                    {"0.5", num(0.5)}, {"-8", num(-8)}, {"NaN", num(kNaN)}, {"Infinity", num(kInf)},
                    {"-Infinity", num(-kInf)}, {"undefined", undef()}, {"null", null()}, {"'4'", text("4")},
                    {"'x'", text("x")}};
                // Pairs are taken in both orders, since atan2 and pow are not symmetric. Fourteen
                // values make 196 rows of four columns.
                for (const auto& [l, x] : values)
                    for (const auto& [r, y] : values) {
                        std::vector<Expr> cs;
                        for (const std::string& f : kMathTwo)
                            cs.push_back(math(f, {x, y}));
                        columns(a, l + " , " + r, cs);
                    }
                // Three arguments that note their reading in `log`.
                set(a, "log", text(""));
                // Makes an object that notes its name and then answers `n` when it is converted to
                // a number. The log then shows which arguments were converted, in what order and
                // how many times, even where the result would not reveal it.
                auto noting = [](const std::string& name, double n) {
                    Code body;
                    note(body, text(name));
                    body.push(n).op(Return);
                    return object({{"valueOf", fn({}, body)}});
                };
                // A copy, so that random can be added here without giving the shared list, and
                // with it mathOne, another column.
                std::vector<std::string> all = kMathOne;
                all.insert(all.end(), kMathTwo.begin(), kMathTwo.end());
                all.push_back("random");
                for (const std::string& f : all) {
                    for (int n = 1; n <= 3; ++n) {
                        std::vector<Expr> as;
                        // The third value is the smallest, so min tells whether it was used:
                        // min(4, 3, -3) is -3 if it counts and 3 if just the first two do.
                        const double vals[] = {4, 3, -3};
                        for (int i = 0; i < n; ++i)
                            as.push_back(
                                noting(std::string(1, static_cast<char>('A' + i)), vals[static_cast<std::size_t>(i)]));
                        // random takes the same arguments, so its log can still be compared, but
                        // its answer is reduced to a type.
                        const Expr r = f == "random" ? typeOf(method(var("Math"), f, as)) : math(f, as);
                        set(a, "r", r);
                        // The call already ran when `r` was set, so the log is complete when this
                        // row reads it. It is emptied afterwards, or the letters of one call would
                        // run on into the next row.
                        columns(a, f + " of " + std::to_string(n), {var("r"), var("log")});
                        set(a, "log", text(""));
                    }
                }
                movie.doAction(a.actions()).showFrame();
            }};
}

// escape over every ASCII character and text beyond it, unescape over odd
// % sequences; parseInt over prefixes, signs and blanks against radixes;
// parseInt, parseFloat, isNaN and isFinite over every type.
BehaviourTable globals()
{
    return {
        "lang-builtin-globals", versions5to8(), [](swf::SwfBuilder& movie, int version) {
            Code a;
            helpers(a);
            // Eight rows of sixteen codes cover 0 to 127. Row 2, for example, is labelled "escape
            // 32" and holds the codes 32 to 47.
            for (int row = 0; row < 8; ++row) {
                std::vector<Expr> cs;
                for (int c = row * 16; c < row * 16 + 16; ++c)
                    cs.push_back(call("escape", {method(var("String"), "fromCharCode", {num(c)})}));
                columns(a, "escape " + std::to_string(row * 16), cs);
            }
            {
                std::vector<Expr> cs;
                for (double c : {0x80, 0x9F, 0xA0, 0xE9, 0xFF, 0x100, 0x20AC, 0x65E5, 0xD83D, 0xFFFF})
                    cs.push_back(call("escape", {method(var("String"), "fromCharCode", {num(c)})}));
                // The same idea in the movie's own bytes: two bytes that are two characters of the
                // code page in version 5, and the UTF-8 spelling of e acute and the euro sign
                // later. The columns after it call escape with nothing, with a number and with one
                // argument too many.
                cs.push_back(call("escape", {text(version < 6 ? "\xE9\x80" : "\xC3\xA9\xE2\x82\xAC")}));
                cs.push_back(call("escape", {}));
                cs.push_back(call("escape", {num(-1.5)}));
                cs.push_back(call("escape", {text("a b"), text("c")}));
                columns(a, "escape beyond", cs);
            }
            for (const char* t : {"%", "%4", "%41", "%4g", "%g4", "%%41", "%41%", "%u0041", "%C3%A9", "%E9", "%e9",
                     "%FF", "%80", "%00", "a%00b", "+", "%2B", "%20", "a%", "a%2", "%zz1", "%%", "%%%", "%4%41", "%-1",
                     "% 1", "%E2%82%AC", "%E2%82", "%C3", "%C3x", "%F0%9F%98%80", "%ED%A0%80", "%C0%AF", "abc", "",
                     "%4gab", "%4 b", "x%%4gab", "%gg", "%g%41", "%%%41", "%4", "a%4", "%4%41xy", "a%4%41b", "%4%",
                     "%4%%41", "%4%4", "%4%g1", "%4%zz", "%4%4g1", "%4+1", "%4g%41", "%41%4%41", "%4%4%41"}) {
                // The result is shown as codes because sequences like "%00" can give characters
                // that would not show in a trace. "%41" decoded to "A" reads "1:65,".
                columns(a, std::string("unescape '") + t + "'", {cc(call("unescape", {text(t)}))});
            }
            // The types are traced beside the codes, since a missing argument may answer undefined
            // and the text alone would not tell that from a string.
            columns(a, "unescape odd",
                {cc(call("unescape", {})), cc(call("unescape", {num(12)})), cc(call("unescape", {undef()})),
                    typeOf(call("unescape", {})), typeOf(call("escape", {})), typeOf(call("parseFloat", {})),
                    typeOf(call("parseInt", {}))});
            // parseInt: texts against radixes.
            const Labelled radixes{{"none", nullptr}, {"undefined", undef()}, {"0", num(0)}, {"1", num(1)},
                {"2", num(2)}, {"8", num(8)}, {"10", num(10)}, {"16", num(16)}, {"36", num(36)}, {"37", num(37)},
                {"-16", num(-16)}, {"16.9", num(16.9)}, {"'16'", text("16")}, {"NaN", num(kNaN)}, {"null", null()}};
            for (const char* t : {"0x1f", "-0x1f", "+0x1f", " 0x1f", "0x", "0x 1f", "0x-1f", "0X1F", "010", "-010",
                     " 010", "+010", "0010", "019", "0", "00", "-0", "1z", "Z", "zz", "  -12", "- 12", "+-1", "\n12",
                     "\t 12", "0b1", "12e3", "", "1.9", "11", "4294967297", "1e30", "123456789012345678901234567890"}) {
                // One column for each radix, fifteen in all, so a row shows how a single text
                // reads under every radix. The column with no radix comes first, as the others are
                // to be compared with it.
                std::vector<Expr> cs;
                for (const auto& [l, r] : radixes) {
                    std::vector<Expr> as{text(t)};
                    if (r)
                        as.push_back(r);
                    cs.push_back(sh(call("parseInt", as)));
                }
                // Only the label is changed: a newline or tab in it would break up the traced row,
                // so "\n12" is shown as "_12". parseInt has already been given the original text.
                std::string shown = t;
                for (auto& c : shown)
                    if (c == '\n' || c == '\t')
                        c = '_';
                columns(a, "parseInt '" + shown + "'", cs);
            }
            Labelled values = everyValue();
            values.emplace_back("none", nullptr);
            for (const auto& [label, e] : values) {
                const Expr* v = e ? &e : nullptr;
                // The second column uses the value as the radix of "11", which makes the radix
                // used easy to read off: "11" is the radix plus one, so 2 gives 3 and 16 gives 17.
                columns(a, label,
                    {sh(call("parseInt", args(v))), sh(call("parseInt", args(v, {text("11")}))),
                        sh(call("parseFloat", args(v))), call("isNaN", args(v)), call("isFinite", args(v))});
            }
            movie.doAction(a.actions()).showFrame();
        }};
}

// The version 4 string actions with values of every type in every place:
// substring and its multi-byte form, the character actions over codes at
// the edges, and the string comparisons.
BehaviourTable stringActions()
{
    return {"lang-builtin-swf4", versions4to8(), [](swf::SwfBuilder& movie, int version) {
                Code a;
                const Expr s = text("abcdef");
                // helpers() is not called in this table because it also runs in version 4. The
                // version is passed so that objects, arrays and functions are left out there.
                Labelled values = withPositions(version);
                for (const auto& [label, v] : values) {
                    // The value is tried in turn as the position, the count and the text of an
                    // extraction, first in the plain form and then in the multi-byte one. The last
                    // two columns turn it into a character and read the character back as a
                    // number, so control characters do not end up in the row.
                    columns(a, label,
                        {op3(s, v, num(2), StringExtract), op3(s, num(2), v, StringExtract),
                            op3(v, num(1), num(3), StringExtract), op3(s, v, num(2), MBStringExtract),
                            op3(s, num(2), v, MBStringExtract), op3(v, num(1), num(3), MBStringExtract),
                            op2(v, text("m"), StringLess), op2(text("m"), v, StringLess),
                            op2(v, text("1"), StringEquals), op2(v, text(""), StringEquals), op2(v, v, StringEquals),
                            op2(v, v, StringLess), op1(op1(op1(v, ToInteger), AsciiToChar), CharToAscii),
                            op1(op1(op1(v, ToInteger), MBAsciiToChar), CharToAscii)});
                }
                // Codes at the edges, read back through both forms; the
                // characters' lengths in both forms.
                for (double c : {0.0, 1.0, 65.0, 127.0, 128.0, 159.0, 255.0, 256.0, 12354.0, 65535.0, 65536.0, 65601.0,
                         -1.0, -191.0, 65.9, 55296.0, 4294967361.0}) {
                    // Several codes share their low bits with 65: 65601 and 4294967361 modulo
                    // 65536, and -191 modulo 256. Reading them back shows how far a code is cut
                    // down. The seventh column adds "z" and takes the second character, counting
                    // from 1: 122 there means that the character before it took exactly one place.
                    std::vector<Expr> cs{op1(op1(num(c), AsciiToChar), CharToAscii),
                        op1(op1(num(c), AsciiToChar), StringLength), op1(op1(num(c), AsciiToChar), MBStringLength),
                        op1(op1(num(c), MBAsciiToChar), CharToAscii), op1(op1(num(c), MBAsciiToChar), StringLength),
                        op1(op1(num(c), MBAsciiToChar), MBStringLength),
                        op1(op3(op2(op1(num(c), MBAsciiToChar), text("z"), StringAdd), num(2), num(1), StringExtract),
                            CharToAscii)};
                    // Before version 6 the second player's mbord of a character past 0xFF
                    // gives its low byte (see lang-text-bytes): left out there.
                    if (version >= 6 || (c >= 0 && c < 256))
                        cs.push_back(op1(op1(num(c), MBAsciiToChar), MBCharToAscii));
                    // The label has seventeen digits, so 65.9 appears as "code
                    // 65.900000000000006".
                    columns(a, "code " + numberLabel(c), cs);
                }
                movie.doAction(a.actions()).showFrame();
            }};
}

// toUpperCase and toLowerCase over the blocks with letters of two cases,
// 32 characters a row, as character codes.
BehaviourTable stringCase()
{
    return {"lang-builtin-string-case", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                helpers(a);
                // Each pair is a first code and the code just past the last, so neighbouring
                // blocks can share a bound without repeating a character.
                for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0x80, 0x250}, {0x370, 0x400},
                         {0x400, 0x530}, {0x530, 0x590}, {0x10A0, 0x1100}, {0x1E00, 0x2000}, {0x2120, 0x2190},
                         {0x24B0, 0x24F0}, {0x2C00, 0x2D40}, {0xA640, 0xA7A0}, {0xFF20, 0xFF60}}) {
                    for (int row = from; row < to; row += 32) {
                        std::vector<Expr> codes;
                        // The second test cuts the last row short when a block is not a multiple
                        // of 32: the block from 0x80 to 0x250 ends with a row at 0x240 of sixteen
                        // characters.
                        for (int c = row; c < row + 32 && c < to; ++c)
                            codes.push_back(num(c));
                        const Expr t = method(var("String"), "fromCharCode", codes);
                        char label[16];
                        std::snprintf(label, sizeof label, "%04X", row);
                        // The length that cc() writes first also shows a mapping that changes the
                        // number of characters: a row of 32 codes would begin "33:" if one letter
                        // became two.
                        columns(a, label, {cc(method(t, "toUpperCase", {})), cc(method(t, "toLowerCase", {}))});
                    }
                }
                movie.doAction(a.actions()).showFrame();
            }};
}

} // namespace

// Every table has a test of its own, so a mismatch in one does not keep the others from running,
// and a single table can be picked with the test filter.
TEST(BehaviourTables, LangBuiltinStringArgs)
{
    expectTableMatches(stringArguments());
}
TEST(BehaviourTables, LangBuiltinStringThis)
{
    expectTableMatches(stringThis());
}
TEST(BehaviourTables, LangBuiltinStringSplit)
{
    expectTableMatches(stringSplit());
}
TEST(BehaviourTables, LangBuiltinNumberBoolean)
{
    expectTableMatches(numberBoolean());
}
TEST(BehaviourTables, LangBuiltinMathOne)
{
    expectTableMatches(mathOne());
}
TEST(BehaviourTables, LangBuiltinMathTwo)
{
    expectTableMatches(mathTwo());
}
TEST(BehaviourTables, LangBuiltinGlobals)
{
    expectTableMatches(globals());
}
TEST(BehaviourTables, LangBuiltinSwf4)
{
    expectTableMatches(stringActions());
}
TEST(BehaviourTables, LangBuiltinStringCase)
{
    expectTableMatches(stringCase());
}
