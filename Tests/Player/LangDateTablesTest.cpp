// The Date class over every kind of input, per movie version: a date built
// from parts (overflowing, fractional, missing, of every value type) or from
// milliseconds, Date.UTC, every getter on valid and invalid dates, every
// setter with each count of arguments and odd values, and a date as text and
// as a number. The tables run in UTC so their traces hold on any machine;
// rows that would read the clock print only a type or a comparison.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 2001-02-03 04:05:06.007 UTC: every field differs from its neighbours'.
const double kBase = 981173106007.0;

// Runs the player in UTC while it lives, restoring the machine's zone after.
class UtcZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer hold it afterwards. tzset then makes the C library read the new TZ, so local
    // time and UTC agree from here on.
    UtcZone()
    {
        if (const char* tz = std::getenv("TZ"))
            m_old = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Puts TZ back exactly as found: a saved value is set again, and a variable that did not exist
    // is removed rather than left empty. The last tzset is needed for the C library to follow the
    // restored value.
    ~UtcZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the zone a second time, when it is destroyed, possibly while another
    // guard still needs UTC.
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    // Empty means TZ was not set at all, which differs from TZ set to an empty string.
    std::optional<std::string> m_old;
};

// Every date test goes through here rather than calling expectTableMatches itself, so that no
// table runs in the machine's own zone.
void expectDateTable(const BehaviourTable& table)
{
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the table runs.
    const UtcZone utc;
    expectTableMatches(table);
}

// Odd parts: fractions, negatives, huge, and values of other types.
std::vector<std::pair<std::string, Expr>> oddParts()
{
    // The labels are more than text for the trace. setTable leaves out "5" in some places as the
    // ordinary value, and makeTable looks for a label starting with "undefined", so renaming
    // either changes which rows are made.
    return {{"5", num(5)}, {"-1", num(-1)}, {"1.5", num(1.5)}, {"-1.5", num(-1.5)}, {"NaN", num(kNaN)},
        {"Infinity", num(kInf)}, {"1e10", num(1e10)}, {"undefined", undef()}, {"null", null()}, {"'7'", text("7")},
        {"'x'", text("x")}, {"true", [](Code& a) {
                                 // Lays a Push record by hand: the type tag for a Boolean, then
                                 // the byte 1 for true.
                                 a.record(Push, {push::Boolean, 1});
                             }}};
}

// Seventeen significant digits tell any two different doubles apart, so 8.64e15 and 8.64e15 + 1
// get different labels, while %g drops trailing zeros: 1e12 + 0.75 becomes "1000000000000.75". The
// longest such text is well under 40 characters.
std::string numberLabel(double d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Joins with commas and no spaces, so {"2", "3", "4"} gives "2,3,4". The comma depends on the text
// so far being non-empty, so labels are expected to be non-empty too.
std::string joinLabels(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : ",") + p;
    return s;
}

// show(l, d): "l: <getTime> <toString>".
Code showFunction()
{
    // The body reads its parameters by the names l and d, so the tables that use it must define
    // the function with exactly those two names. Time and text stand on one line, which lets a
    // reader check one against the other.
    Code body;
    trace(body, "",
        cat(cat(cat(var("l"), text(" ")), method(var("d"), "getTime", {})),
            cat(text(" "), method(var("d"), "toString", {}))));
    return body;
}

// Gives code that builds the date when the movie runs it. With one argument the constructor takes
// milliseconds or a value to convert; from two on, it takes year, month and so on.
Expr dateOf(std::vector<Expr> args)
{
    return make("Date", std::move(args));
}
// Calls UTC as a method of Date without new, so the result is a number and can be traced directly.
Expr utcOf(std::vector<Expr> args)
{
    return method(var("Date"), "UTC", std::move(args));
}

// Lists of parts as a constructor or Date.UTC takes them.
std::vector<std::pair<std::string, std::vector<Expr>>> partLists()
{
    // Months count from 0. The rows go from one part to one more than the seven that exist, then
    // cover years around 0 to 99, which may be read as 19xx, then the ends of ECMAScript's date
    // range (20 April -271821 and 13 September 275760, each with a neighbour just outside). After
    // that come parts that overflow: 25 h 61 min 61 s 1001 ms on 1 January 2000, carried through,
    // is 2 January 02:02:02.001. Fractions of both signs come near the end.
    std::vector<std::pair<std::string, std::vector<Expr>>> lists = {
        {"2000", {num(2000)}},
        {"2000,0", {num(2000), num(0)}},
        {"2000,1,29", {num(2000), num(1), num(29)}},
        {"2000,1,2,3", {num(2000), num(1), num(2), num(3)}},
        {"2000,1,2,3,4", {num(2000), num(1), num(2), num(3), num(4)}},
        {"2000,1,2,3,4,5", {num(2000), num(1), num(2), num(3), num(4), num(5)}},
        {"2000,1,2,3,4,5,6", {num(2000), num(1), num(2), num(3), num(4), num(5), num(6)}},
        {"2000,1,2,3,4,5,6,7", {num(2000), num(1), num(2), num(3), num(4), num(5), num(6), num(7)}},
        {"0,0", {num(0), num(0)}},
        {"99,11,31", {num(99), num(11), num(31)}},
        {"99.5,0", {num(99.5), num(0)}},
        {"100,0", {num(100), num(0)}},
        {"-1,0", {num(-1), num(0)}},
        {"-0.5,0", {num(-0.5), num(0)}},
        {"1899,0", {num(1899), num(0)}},
        {"1e6,0", {num(1e6), num(0)}},
        {"-271821,3,20", {num(-271821), num(3), num(20)}},
        {"-271821,3,19", {num(-271821), num(3), num(19)}},
        {"275760,8,13", {num(275760), num(8), num(13)}},
        {"275760,8,13,0,0,0,1", {num(275760), num(8), num(13), num(0), num(0), num(0), num(1)}},
        {"2000,12", {num(2000), num(12)}},
        {"2000,-1", {num(2000), num(-1)}},
        {"2000,-13", {num(2000), num(-13)}},
        {"2000,1e4", {num(2000), num(1e4)}},
        {"2000,0,0", {num(2000), num(0), num(0)}},
        {"2000,0,32", {num(2000), num(0), num(32)}},
        {"2000,0,-400", {num(2000), num(0), num(-400)}},
        {"2000,0,1,25,61,61,1001", {num(2000), num(0), num(1), num(25), num(61), num(61), num(1001)}},
        {"2000,0,1,-1,-1,-1,-1", {num(2000), num(0), num(1), num(-1), num(-1), num(-1), num(-1)}},
        {"2000,0,1,0,0,0,1e12", {num(2000), num(0), num(1), num(0), num(0), num(0), num(1e12)}},
        {"2000,0,1,1e9", {num(2000), num(0), num(1), num(1e9)}},
        {"2000.7,1.5,1.7,2.5,3.9,4.2,5.8", {num(2000.7), num(1.5), num(1.7), num(2.5), num(3.9), num(4.2), num(5.8)}},
        {"-2000.7,-1.5,-1.7,-2.5,-3.9,-4.2,-5.8",
            {num(-2000.7), num(-1.5), num(-1.7), num(-2.5), num(-3.9), num(-4.2), num(-5.8)}},
        {"1e20,0", {num(1e20), num(0)}},
    };
    // Puts each odd part in turn in the place of the year, month, day, hour and milliseconds, with
    // ordinary numbers in the places before it. Minutes and seconds get no odd part here.
    for (const auto& [label, part] : oddParts()) {
        // Only in this list does the odd label come first, as in "undefined,0"; makeTable relies
        // on that to find the dates with an undefined year.
        lists.push_back({label + ",0", {part, num(0)}});
        lists.push_back({"2000," + label, {num(2000), part}});
        lists.push_back({"2000,0," + label, {num(2000), num(0), part}});
        lists.push_back({"2000,0,1," + label, {num(2000), num(0), num(1), part}});
        lists.push_back({"2000,0,1,0,0,0," + label, {num(2000), num(0), num(1), num(0), num(0), num(0), part}});
    }
    return lists;
}

BehaviourTable makeTable()
{
    return {
        "lang-date-make", versions5to8(), [](swf::SwfBuilder& movie, int) {
            Code a;
            // show has to be defined before the rows below, which all run in the same block of
            // actions and call it by name.
            a.function("show", {"l", "d"}, showFunction());
            trace(a, "new Date()", typeOf(dateOf({})));
            // 1e12 ms falls in September 2001, so the comparison tells a clock reading from a
            // small or invalid time without printing a value that changes from run to run.
            trace(a, "new Date() is now", op2(num(1e12), method(dateOf({}), "getTime", {}), Less2));
            // An undefined first part is no part: those dates are now.
            for (const TableValue& v : everyValueType())
                if (v.label == "undefined")
                    trace(a, "ms undefined is now", op2(num(1e12), method(dateOf({valueOf(v)}), "getTime", {}), Less2));
                else
                    run(a, call("show", {text("ms " + v.label), dateOf({valueOf(v)})}));
            // The list "2000" has a single part, so here it means 2000 ms after the epoch and not
            // the year 2000. The label test catches just "undefined,0": in the other lists holding
            // undefined the label starts with 2000, and those dates are printed in full.
            for (const auto& [label, parts] : partLists())
                if (label.starts_with("undefined"))
                    trace(a, label + " is now", op2(num(1e12), method(dateOf(parts), "getTime", {}), Less2));
                else
                    run(a, call("show", {text(label), dateOf(parts)}));
            movie.doAction(a.actions()).showFrame();
        }};
}

BehaviourTable utcTable()
{
    return {"lang-date-utc", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                trace(a, "UTC()", utcOf({}));
                // Each type is tried alone and then with a month after it, so a row shows whether
                // a missing month or the value itself decides the result.
                for (const TableValue& v : everyValueType()) {
                    trace(a, "UTC " + v.label, utcOf({valueOf(v)}));
                    trace(a, "UTC " + v.label + ",0", utcOf({valueOf(v), num(0)}));
                }
                // These are the same lists the constructor gets in makeTable, so the two tables
                // can be compared label by label.
                for (const auto& [label, parts] : partLists())
                    trace(a, "UTC " + label, utcOf(parts));
                movie.doAction(a.actions()).showFrame();
            }};
}

// The order here is the order of the values in each line of the "gets" rows, so moving or adding a
// name changes all of those rows. Local and UTC getters are both listed; as the zone is UTC, a
// pair such as getHours and getUTCHours should agree.
const std::vector<std::string> kGetters = {"getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours",
    "getMinutes", "getSeconds", "getMilliseconds", "getTime", "getTimezoneOffset", "getUTCFullYear", "getUTCMonth",
    "getUTCDate", "getUTCDay", "getUTCHours", "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "valueOf"};

BehaviourTable getTable()
{
    return {"lang-date-get", versions5to8(), [](swf::SwfBuilder& movie, int) {
                Code a;
                Code body;
                // Grows one nested expression, starting from the label and adding a space and a
                // getter's result each time round, so one call of "gets" traces a single line with
                // every getter in it.
                Expr line = var("l");
                for (const std::string& g : kGetters)
                    line = cat(cat(line, text(" ")), method(var("d"), g, {}));
                trace(body, "", line);
                a.function("gets", {"l", "d"}, body);
                // Among these are the leap day 29 February 2000 (951782400000), the last
                // millisecond of 1899 (-2208988800001), the first days of the years 1 and -1
                // (-62135596800000 and -62198755200000), and both ends of the 8.64e15 range with
                // one value past it. Two have fractions of a millisecond, and NaN and infinity
                // give no valid time.
                for (double t : {0.0, -1.0, kBase, -kBase, 1e12 + 0.75, -1e12 - 0.25, 951782400000.0, -2208988800001.0,
                         -62135596800000.0, -62198755200000.0, 8.64e15, -8.64e15, 8.64e15 + 1, kNaN, kInf})
                    run(a, call("gets", {text(numberLabel(t)), dateOf({num(t)})}));
                // Getters on what is not a date.
                set(a, "o", object({}));
                for (const std::string& g : kGetters) {
                    // Borrows the getter from Date.prototype and calls it with the plain object as
                    // its this, so the row shows what a getter answers when there is no date
                    // behind it.
                    setMember(a, var("o"), g, mem(mem(var("Date"), "prototype"), g));
                    trace(a, "plain object " + g, method(var("o"), g, {}));
                }
                trace(a, "prototype getTime", method(mem(var("Date"), "prototype"), "getTime", {}));
                trace(a, "prototype toString", method(mem(var("Date"), "prototype"), "toString", {}));
                // toString is not among the borrowed names, so this row shows what o has without
                // help from Date.
                trace(a, "plain object toString", method(var("o"), "toString", {}));
                movie.doAction(a.actions()).showFrame();
            }};
}

// The setters and how many parts each takes.
const std::vector<std::pair<std::string, int>> kSetters = {{"setFullYear", 3}, {"setYear", 1}, {"setMonth", 2},
    {"setDate", 1}, {"setHours", 4}, {"setMinutes", 3}, {"setSeconds", 2}, {"setMilliseconds", 1}, {"setTime", 1},
    {"setUTCFullYear", 3}, {"setUTCMonth", 2}, {"setUTCDate", 1}, {"setUTCHours", 4}, {"setUTCMinutes", 3},
    {"setUTCSeconds", 2}, {"setUTCMilliseconds", 1}};

BehaviourTable setTable(const std::string& group, std::vector<std::pair<std::string, int>> setters)
{
    // The list of setters is captured by value, because the builder runs after this function has
    // returned and once for each version; a reference would dangle.
    return {"lang-date-set-" + group, versions5to8(), [setters](swf::SwfBuilder& movie, int) {
                Code a;
                // "l: <returned> -> <time after>"
                auto probe = [&a](const std::string& label, double start, const std::string& setter,
                                 const std::vector<Expr>& args) {
                    set(a, "d", dateOf({num(start)}));
                    set(a, "r", method(var("d"), setter, args));
                    // The probe makes a new date each time, so no row depends on the one before
                    // it. The setter's result is kept in r, so the setter runs once and before
                    // getTime, and the line shows whether the returned time is the one the date
                    // now holds.
                    trace(a, label, cat(cat(var("r"), text(" -> ")), method(var("d"), "getTime", {})));
                };
                for (const auto& [setter, count] : setters) {
                    probe(setter + "()", kBase, setter, {});
                    for (const auto& [label, part] : oddParts())
                        probe(setter + "(" + label + ")", kBase, setter, {part});
                    std::vector<std::string> labels;
                    std::vector<Expr> args;
                    // Adds one argument per round and goes one past what the setter takes. For
                    // setMonth, which takes two, the calls are (2), (2,3) and (2,3,4), the last
                    // showing what an extra argument does.
                    for (int n = 1; n <= count + 1; ++n) {
                        labels.push_back(std::to_string(n + 1));
                        args.push_back(num(n + 1));
                        probe(setter + "(" + joinLabels(labels) + ")", kBase, setter, args);
                    }
                    for (const auto& [label, part] : oddParts()) {
                        // A setter of one part has no second place to test, and "5" is an ordinary
                        // number rather than an odd one.
                        if (count < 2 || label == "5")
                            continue;
                        probe(setter + "(2," + label + ")", kBase, setter, {num(2), part});
                    }
                    // Each odd value in each later place, last or followed by more.
                    for (int at = 1; at < count; ++at)
                        for (const auto& [label, part] : oddParts())
                            for (int length = at + 1; length <= count; length = length < count ? count : count + 1) {
                                // The length takes at most two values: just long enough to end
                                // with the odd part, then the full count. For setHours with the
                                // odd part at index 2 these are 3 and 4; at the last index they
                                // are the same and one round is made. The pair skipped here, a 2
                                // followed by the odd part, already has its rows from the loop
                                // above.
                                if (at == 1 && length == 2)
                                    continue;
                                std::vector<std::string> placeLabels;
                                std::vector<Expr> placed;
                                // Places without the odd value hold their index plus 2, matching
                                // the plain rows. For setHours with -1 at index 2 and length 4,
                                // the call is setHours(2,3,-1,5).
                                for (int n = 0; n < length; ++n) {
                                    placeLabels.push_back(n == at ? label : std::to_string(n + 2));
                                    placed.push_back(n == at ? part : num(n + 2));
                                }
                                probe(setter + "(" + joinLabels(placeLabels) + ")", kBase, setter, placed);
                            }
                    // The remaining case is an odd first part followed by a good one, which shows
                    // whether the setter still uses the later argument.
                    for (const auto& [label, part] : oddParts())
                        if (count > 1 && label != "5")
                            probe(setter + "(" + label + ",3)", kBase, setter, {part, num(3)});
                    // Starting from NaN shows which setters can turn an invalid date into a valid
                    // one, and how many arguments that takes. Four arguments are more than most
                    // setters here accept.
                    probe("invalid " + setter + "()", kNaN, setter, {});
                    probe("invalid " + setter + "(undefined)", kNaN, setter, {undef()});
                    probe("invalid " + setter + "(5)", kNaN, setter, {num(5)});
                    probe("invalid " + setter + "(5,1)", kNaN, setter, {num(5), num(1)});
                    probe("invalid " + setter + "(5,1,2,3)", kNaN, setter, {num(5), num(1), num(2), num(3)});
                    // A start before 1970 has a negative time, where splitting into days and hours
                    // must round down rather than towards zero.
                    probe("negative " + setter + "(5)", -kBase, setter, {num(5)});
                }
                // A setter called on what is not a date.
                set(a, "o", object({}));
                // Takes the first setter of the group, so the list passed in must not be empty.
                setMember(a, var("o"), "f", mem(mem(var("Date"), "prototype"), setters.front().first));
                trace(a, "plain object " + setters.front().first, method(var("o"), "f", {num(5)}));
                trace(a, "plain object after", mem(var("o"), "f"));
                movie.doAction(a.actions()).showFrame();
            }};
}

BehaviourTable textTable()
{
    return {"lang-date-text", versions5to8(), [](swf::SwfBuilder& movie, int version) {
                Code a;
                a.function("show", {"l", "d"}, showFunction());
                // The years run from -1 and 1 through two and four digits to 10000
                // (253402300800000), so the text shows how a year of each width is written. The
                // ends of the range and an invalid date follow.
                for (double t : {0.0, -1.0, kBase, -kBase, 1e12 + 0.75, -62135596800000.0, -62198755200000.0,
                         -61000000000000.0, -30000000000000.0, 253402300800000.0, 8.64e15, -8.64e15, kNaN})
                    run(a, call("show", {text(numberLabel(t)), dateOf({num(t)})}));
                // A date as text and as a number.
                set(a, "d", dateOf({num(kBase)}));
                set(a, "n", dateOf({num(kNaN)}));
                trace(a, "String(d)", call("String", {var("d")}));
                // The addition rows show whether a date turns into text or a number when the
                // operator could take either; subtraction leaves only the number.
                trace(a, "d + ''", op2(var("d"), text(""), Add2));
                trace(a, "d + 1", op2(var("d"), num(1), Add2));
                trace(a, "d - 0", op2(var("d"), num(0), Subtract));
                trace(a, "Number(d)", call("Number", {var("d")}));
                trace(a, "d == kBase", op2(var("d"), num(kBase), Equals2));
                trace(a, "d == text", op2(var("d"), method(var("d"), "toString", {}), Equals2));
                trace(a, "d < 1e13", op2(var("d"), num(1e13), Less2));
                // Uses the conversion opcode directly, so the result can be compared with the
                // String function above; the next row does the same for Number.
                trace(a, "d tostring op", [](Code& c) {
                    var("d")(c);
                    c.op(ToString);
                });
                trace(a, "d tonumber op", [](Code& c) {
                    var("d")(c);
                    c.op(ToNumber);
                });
                trace(a, "d as text", var("d"));
                trace(a, "n as text", var("n"));
                trace(a, "n + 1", op2(var("n"), num(1), Add2));
                trace(a, "n == n", op2(var("n"), var("n"), Equals2));
                // Pushes the date itself and traces it without a label, so the trace action is
                // what turns it into text.
                var("d")(a);
                a.trace();
                // Called without new: the time now as text, whatever the arguments.
                trace(a, "Date()", typeOf(call("Date", {})));
                trace(a, "Date(0)", typeOf(call("Date", {num(0)})));
                // Both sides are the current time as text, so the row prints only whether they
                // match, not the clock.
                trace(a, "Date(2000,0) is now",
                    op2(call("Date", {num(2000), num(0)}), method(make("Date", {}), "toString", {}), Equals2));
                // A full date text with weekday, time and zone is longer than 20 characters; the
                // comparison tells it from a shorter form without printing the time.
                trace(a, "Date(0) length < 20", op2(mem(call("Date", {num(0)}), "length"), num(20), Less2));
                trace(a, "Date.length", mem(var("Date"), "length"));
                trace(a, "Date.UTC.length", mem(mem(var("Date"), "UTC"), "length"));
                trace(a, "typeof Date.parse", typeOf(mem(var("Date"), "parse")));
                trace(a, "typeof Date.prototype", typeOf(mem(var("Date"), "prototype")));
                // This row exists only from version 6 on, so the version 5 table is one line
                // shorter.
                if (version >= 6)
                    trace(a, "d instanceof Date", op2(var("d"), var("Date"), InstanceOf));
                trace(a, "d.constructor is Date", op2(mem(var("d"), "constructor"), var("Date"), Equals2));
                // Parsing: what a string gives.
                for (const std::string& s : std::vector<std::string>{"0", "12", "1e3", "2000/01/02", "Jan 2 2000",
                         "Sat Feb 3 04:05:06 GMT+0000 2001", "2001-02-03T04:05:06Z", "abc", ""})
                    run(a, call("show", {text("new Date('" + s + "')"), dateOf({text(s)})}));
                // Members a date shows and which of them enumerate.
                trace(a, "enumerated", enumerated(var("d")));
                // A member set by the script gives the second enumeration something to find, which
                // separates "dates list nothing" from "dates list only what was added".
                setMember(a, var("d"), "extra", num(1));
                trace(a, "enumerated with extra", enumerated(var("d")));
                trace(a, "own getTime", method(var("d"), "hasOwnProperty", {text("getTime")}));
                trace(a, "typeof d", typeOf(var("d")));
                movie.doAction(a.actions()).showFrame();
            }};
}

// A date against numbers, text and another date under each operator, and
// one whose own valueOf and toString answer: which of them each operator asks.
BehaviourTable compareTable()
{
    return {"lang-date-compare", versions5to8(), [](swf::SwfBuilder& movie, int version) {
                Code a;
                set(a, "d", dateOf({num(kBase)}));
                set(a, "e", dateOf({num(kBase)}));
                set(a, "s", method(var("d"), "toString", {}));
                set(a, "v", dateOf({num(kBase)}));
                // The two answers differ from each other and from the real time, and both 5 and
                // 't' are among the operands below. So v == 5 being true means valueOf was asked,
                // and v == 't' being true means toString was.
                setMember(a, var("v"), "valueOf", fn({}, returning(num(5))));
                setMember(a, var("v"), "toString", fn({}, returning(text("t"))));
                // Holds the typed operators together with the older Equals and Less, which have
                // their own conversion rules; Greater joins only from version 6.
                std::vector<std::pair<std::string, std::uint8_t>> ops = {{"==", Equals2}, {"<", Less2}, {"+", Add2},
                    {"-", Subtract}, {"old ==", Equals}, {"old <", Less}, {"===", StrictEquals}};
                if (version >= 6)
                    ops.push_back({">", Greater});
                // e is another object with the same time as d, while the operand d is the very
                // same object, so the equality rows tell comparison by identity from comparison by
                // value.
                const std::vector<std::pair<std::string, Expr>> others = {{"kBase", num(kBase)},
                    {"kBase+1", num(kBase + 1)}, {"1e13", num(1e13)}, {"0", num(0)}, {"text", var("s")},
                    {"'981173106007'", text("981173106007")}, {"''", text("")}, {"e", var("e")}, {"d", var("d")},
                    {"5", num(5)}, {"'t'", text("t")}, {"undefined", undef()}, {"null", null()}};
                for (const auto& [opLabel, code] : ops)
                    for (const auto& [label, other] : others) {
                        // d is tried on both sides because the order of operands matters for <, -
                        // and +, and may decide which one is converted first. v is tried on the
                        // left only.
                        trace(a, "d " + opLabel + " " + label, op2(var("d"), other, code));
                        trace(a, label + " " + opLabel + " d", op2(other, var("d"), code));
                        trace(a, "v " + opLabel + " " + label, op2(var("v"), other, code));
                    }
                movie.doAction(a.actions()).showFrame();
            }};
}

} // namespace

TEST(BehaviourTables, LangDateCompare)
{
    expectDateTable(compareTable());
}
TEST(BehaviourTables, LangDateMake)
{
    expectDateTable(makeTable());
}
TEST(BehaviourTables, LangDateUtc)
{
    expectDateTable(utcTable());
}
TEST(BehaviourTables, LangDateGet)
{
    expectDateTable(getTable());
}
TEST(BehaviourTables, LangDateSetLocal)
{
    // The first nine entries of kSetters are the local setters and setTime; the rest are the UTC
    // ones. Adding a setter to the list means moving this split here and in the UTC test below.
    expectDateTable(setTable("local", {kSetters.begin(), kSetters.begin() + 9}));
}
TEST(BehaviourTables, LangDateSetUtc)
{
    expectDateTable(setTable("utc", {kSetters.begin() + 9, kSetters.end()}));
}
TEST(BehaviourTables, LangDateText)
{
    expectDateTable(textTable());
}
