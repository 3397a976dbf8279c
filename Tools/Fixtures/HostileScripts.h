#pragma once
// Movies whose scripts attack the player that runs them: memory growers,
// callbacks that empty the array a built-in works on, long chains. The
// player's tests run them frame by frame; the hostile fixture writer puts
// them in files for the programs to open.

#include "Tools/Fixtures/SwfBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf::hostile {

enum : std::uint8_t {
    GetVariable = 0x1C, SetVariable = 0x1D, CallFunction = 0x3D, CallMethod = 0x52, GetMember = 0x4E,
    SetMember = 0x4F, InitArray = 0x42, InitObject = 0x43, NewObject = 0x40, Less2 = 0x48, Not = 0x12,
    Increment = 0x50, Pop = 0x17, Add2 = 0x47, NewMethod = 0x53, Subtract = 0x0B, Multiply = 0x0C,
    Modulo = 0x3F, Return = 0x3E
};

inline Actions& append(Actions& to, const Actions& more)
{
    const std::vector<std::uint8_t> bytes = more.bytes();
    return to.raw(std::span(bytes).first(bytes.size() - 1));
}

// for (var = 0; var < count; var++) body
inline Actions loop(const char* var, double count, const Actions& body)
{
    Actions head;
    head.push(var).op(GetVariable).push(count).op(Less2).op(Not);
    Actions step;
    step.push(var).push(var).op(GetVariable).op(Increment).op(SetVariable);
    Actions out;
    out.push(var).push(0.0).op(SetVariable);
    append(out, head);
    out.branchIf(static_cast<std::int16_t>(body.size() + step.size() + 5));
    append(out, body);
    append(out, step);
    out.jump(static_cast<std::int16_t>(-static_cast<int>(head.size() + 5 + body.size() + step.size() + 5)));
    return out;
}

// A small stack notation, one token per action:
//   'text'  12  -1.5  null  undef  true  false       pushes
//   (a,b){ ... }                                       an anonymous function
//   get set getm setm call callm new newm arr obj pop trace ret add sub lt not dup typeof
// Calls take their arguments as the player does: pushed last one first,
// then their count, then the name (and for callm the object below the name).
inline Actions compile(std::string_view src, std::size_t& pos)
{
    static const std::pair<std::string_view, std::uint8_t> ops[] = {{"get", 0x1C}, {"set", 0x1D}, {"getm", 0x4E},
        {"setm", 0x4F}, {"call", 0x3D}, {"callm", 0x52}, {"new", 0x40}, {"newm", 0x53}, {"arr", 0x42}, {"obj", 0x43},
        {"pop", 0x17}, {"trace", 0x26}, {"ret", 0x3E}, {"add", 0x47}, {"sub", 0x0B}, {"lt", 0x48}, {"not", 0x12},
        {"dup", 0x4C}, {"typeof", 0x44}};
    Actions a;
    while (pos < src.size()) {
        if (std::isspace(static_cast<unsigned char>(src[pos]))) {
            ++pos;
            continue;
        }
        if (src[pos] == '\'') {
            const std::size_t end = src.find('\'', pos + 1);
            a.push(src.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        std::size_t end = pos;
        while (end < src.size() && !std::isspace(static_cast<unsigned char>(src[end])))
            ++end;
        const std::string_view token = src.substr(pos, end - pos);
        pos = end;
        if (token == "}")
            return a;
        if (token.front() == '(') {
            std::vector<std::string> params;
            std::string_view list = token.substr(1, token.find(')') - 1);
            while (!list.empty()) {
                const std::size_t comma = std::min(list.find(','), list.size());
                params.emplace_back(list.substr(0, comma));
                list.remove_prefix(std::min(comma + 1, list.size()));
            }
            a.defineFunction("", params, compile(src, pos));
            continue;
        }
        if (token == "null" || token == "undef" || token == "true" || token == "false") {
            if (token == "null")
                a.pushNull();
            else if (token == "undef")
                a.pushUndefined();
            else
                a.pushBool(token == "true");
            continue;
        }
        bool found = false;
        for (const auto& [name, code] : ops)
            if (token == name) {
                a.op(code);
                found = true;
            }
        if (!found)
            a.push(std::stod(std::string(token)));
    }
    return a;
}

inline Actions compile(std::string_view src)
{
    std::size_t pos = 0;
    return compile(src, pos);
}

// keep = []; s = an 8 MiB string (when asked), half the longest a string
// may be, so that each s + i is a new string; then `body` a thousand times.
inline Actions grower(const Actions& body, bool bigString)
{
    Actions a;
    a.push("keep").push(0.0).op(InitArray).op(SetVariable);
    if (bigString) {
        a.push("s").push("x").op(SetVariable);
        append(a, loop("j", 23, Actions().push("s").push("s").op(GetVariable).push("s").op(GetVariable).op(Add2).op(SetVariable)));
    }
    append(a, loop("i", 1000, body));
    a.push("grew").trace();
    return a;
}

// keep[i] = <what `value` pushes>
inline Actions keepEach(const Actions& value)
{
    Actions a;
    a.push("keep").op(GetVariable).push("i").op(GetVariable);
    append(a, value);
    return a.op(SetMember);
}

struct Program {
    const char* name;
    const char* file; // the fixture's file name, without its extension
    Actions actions;
};

// Scripts that keep what they make until the movie's memory budget stops them.
inline std::vector<Program> memoryGrowers()
{
    Actions longArray;
    longArray.push("t").push(0.0).op(InitArray).op(SetVariable);
    longArray.push("t").op(GetVariable).push("length").push(4000000.0).op(SetMember);
    // The length alone holds nothing: the copy has every element.
    append(longArray, keepEach(Actions().push(0.0).push("t").op(GetVariable).push("concat").op(CallMethod)));
    return {
        {"new 8 MiB strings", "grow-strings", grower(keepEach(Actions().push("s").op(GetVariable).push("i").op(GetVariable).op(Add2)), true)},
        {"a.length = 4000000; a.concat()", "grow-length", grower(longArray, false)},
        {"new BitmapData(2880, 2880)", "grow-bitmapdata",
            grower(keepEach(Actions().push(2880.0).push(2880.0).push(2.0).push("flash").op(GetVariable).push("display")
                                .op(GetMember).push("BitmapData").op(NewMethod)),
                false)},
        {"split(\"\") of 8 MiB", "grow-split", grower(keepEach(Actions().push("").push(1.0).push("s").op(GetVariable).push("split").op(CallMethod)), true)},
    };
}

// h = null; `links` times h = <link from h>; h = null; trace("freed").
inline Actions chain(double links, const Actions& link)
{
    Actions a;
    a.push("h").pushNull().op(SetVariable);
    Actions body = link;
    body.op(SetVariable);
    append(a, loop("i", links, body));
    a.push("h").pushNull().op(SetVariable);
    a.push("freed").trace();
    return a;
}

// h = {n: h}, the new head from the old one.
inline Actions objectLink()
{
    return Actions().push("h").push("n").push("h").op(GetVariable).push(1.0).op(InitObject);
}

// o = {}; o.valueOf = function () { <body> return <n>; }, left in variable `name`.
inline std::string valueOfObject(const std::string& name, const std::string& body, const std::string& result,
    const char* method = "valueOf")
{
    return "'" + name + "' 0 obj set '" + name + "' get '" + method + "' (){ " + body + " " + result + " ret } setm ";
}

struct NotationCase {
    const char* name;
    int version;
    std::string script; // in the notation above
    std::vector<std::string> expected;
};

inline const std::string kArray1234 = "'a' 4 3 2 1 4 arr set ";
// a.length = 1000; a.length = 0: the array's storage moves, then it is empty.
inline const std::string kEmptyA = "'a' get 'length' 1000 setm 'a' get 'length' 0 setm";

// Array built-ins whose callbacks (valueOf, toString, the comparator) empty
// or grow the very array the built-in is working on.
inline std::vector<NotationCase> arrayMutations()
{
    return {
        // a.splice(o, 2), where o.valueOf empties a: nothing is left to remove.
        {"splice start empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "1")
                + "2 'o' get 2 'a' get 'splice' callm 'length' getm trace 'a' get 'length' getm trace"),
            {"0", "0"}},
        // a.slice(0, o), o.valueOf empties a.
        {"slice end empties the array", 7,
            (kArray1234 + valueOfObject("o", kEmptyA, "4") + "'o' get 0 2 'a' get 'slice' callm 'length' getm trace"),
            {"0"}},
        // a = [3, 1, 2]; a.sort(function (x, y) { a.length = 0; return x - y; }): sorted as it was.
        {"sort comparator empties the array", 7,
            "'a' 2 1 3 3 arr set (x,y){ " + kEmptyA + " 'x' get 'y' get sub ret } 1 'a' get 'sort' callm pop 'a' get trace",
            {"1,2,3"}},
        // a = [o, "b", "a"], o.toString empties a and answers "c".
        {"sort element toString empties the array", 7,
            (valueOfObject("o", kEmptyA, "'c'", "toString")
                + "'a' 'a' 'b' 'o' get 3 arr set 0 'a' get 'sort' callm pop 'a' get trace 'a' get 'length' getm trace"),
            {"a,b,c", "0"}},
        // f = ["x", o]: o.toString grows f far past its storage while sortOn reads it.
        {"sortOn field name grows the field list", 7,
            (valueOfObject("o", "'f' get 'length' 5000 setm", "'y'", "toString")
                + "'f' 'o' get 'x' 2 arr set "
                  "'a' 'x' 1 1 obj 'x' 2 1 obj 2 arr set 'f' get 1 'a' get 'sortOn' callm pop "
                  "'a' get 0 getm 'x' getm trace 'f' get 'length' getm trace"),
            {"1", "5000"}},
        // join: an element's toString empties the array being joined.
        {"join element empties the array", 7,
            (valueOfObject("o", kEmptyA, "'z'", "toString") + "'a' 'o' get 'y' 'x' 3 arr set '-' 1 'a' get 'join' callm trace"),
            {"x-y-z"}},
    };
}

} // namespace swf::hostile
