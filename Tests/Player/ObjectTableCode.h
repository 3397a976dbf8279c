#pragma once
// Table movies written as expressions and statements rather than raw
// actions: each helper lays out the stack code a compiler would for it.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/ScriptAssembler.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace objtables {

using swf::ScriptAssembler;
using Code = ScriptAssembler;
// An expression: code that leaves one value on the stack.
using Expr = std::function<void(Code&)>;

using namespace swf::action;

inline Expr text(std::string s)
{
    return [s](Code& a) { a.push(std::string_view(s)); };
}
inline Expr num(double d)
{
    return [d](Code& a) { a.push(d); };
}
inline Expr null()
{
    return [](Code& a) { a.record(Push, {push::Null}); };
}
inline Expr undef()
{
    return [](Code& a) { a.pushUndefined(); };
}
inline Expr nan()
{
    return num(std::numeric_limits<double>::quiet_NaN());
}
inline Expr var(std::string n)
{
    return [n](Code& a) { a.push(std::string_view(n)).op(GetVariable); };
}
inline Expr mem(Expr o, std::string n)
{
    return [o, n](Code& a) {
        o(a);
        a.push(std::string_view(n)).op(GetMember);
    };
}
inline Expr typeOf(Expr x)
{
    return [x](Code& a) {
        x(a);
        a.op(TypeOf);
    };
}
inline Expr cat(Expr x, Expr y)
{
    return [x, y](Code& a) {
        x(a);
        y(a);
        a.op(StringAdd);
    };
}
inline void pushArgs(Code& a, const std::vector<Expr>& args)
{
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        (*it)(a);
    a.push(static_cast<double>(args.size()));
}
inline Expr call(std::string f, std::vector<Expr> args)
{
    return [f, args](Code& a) {
        pushArgs(a, args);
        a.push(std::string_view(f)).op(CallFunction);
    };
}
inline Expr method(Expr o, std::string m, std::vector<Expr> args)
{
    return [o, m, args](Code& a) {
        pushArgs(a, args);
        o(a);
        a.push(std::string_view(m)).op(CallMethod);
    };
}
inline Expr make(std::string cls, std::vector<Expr> args)
{
    return [cls, args](Code& a) {
        pushArgs(a, args);
        a.push(std::string_view(cls)).op(NewObject);
    };
}
// new o[cls](args...): a class reached through its package.
inline Expr makeAt(Expr o, std::string cls, std::vector<Expr> args)
{
    return [o, cls, args](Code& a) {
        pushArgs(a, args);
        o(a);
        a.push(std::string_view(cls)).op(NewMethod);
    };
}
inline Expr display()
{
    return mem(var("flash"), "display");
}
inline Expr geom()
{
    return mem(var("flash"), "geom");
}
inline Expr bitmap(std::vector<Expr> args)
{
    return makeAt(display(), "BitmapData", std::move(args));
}
inline Expr rect(double x, double y, double w, double h)
{
    return makeAt(geom(), "Rectangle", {num(x), num(y), num(w), num(h)});
}
inline Expr point(double x, double y)
{
    return makeAt(geom(), "Point", {num(x), num(y)});
}
inline Expr fn(std::vector<std::string> params, Code body)
{
    return [params, body](Code& a) { a.function("", params, body); };
}
inline Expr object(std::vector<std::pair<std::string, Expr>> members)
{
    return [members](Code& a) {
        for (const auto& [n, v] : members) {
            a.push(std::string_view(n));
            v(a);
        }
        a.push(static_cast<double>(members.size())).op(InitObject);
    };
}
inline Expr del(Expr o, std::string n)
{
    return [o, n](Code& a) {
        o(a);
        a.push(std::string_view(n)).op(Delete);
    };
}
inline Expr del2(std::string n)
{
    return [n](Code& a) { a.push(std::string_view(n)).op(Delete2); };
}

inline void set(Code& a, const std::string& n, const Expr& v)
{
    a.push(std::string_view(n));
    v(a);
    a.op(SetVariable);
}
inline void local(Code& a, const std::string& n, const Expr& v)
{
    a.push(std::string_view(n));
    v(a);
    a.op(DefineLocal);
}
inline void setMember(Code& a, const Expr& o, const std::string& n, const Expr& v)
{
    o(a);
    a.push(std::string_view(n));
    v(a);
    a.op(SetMember);
}
inline void run(Code& a, const Expr& e)
{
    e(a);
    a.op(Pop);
}
inline void trace(Code& a, const std::string& label, const Expr& e)
{
    cat(text(label + ": "), e)(a);
    a.trace();
}
inline Code returning(const Expr& e)
{
    Code body;
    e(body);
    body.op(Return);
    return body;
}
// log = log + piece
inline void note(Code& a, const Expr& piece)
{
    set(a, "log", cat(var("log"), piece));
}
// Traces `label: value typeof log` and empties the log.
inline void row(Code& a, const std::string& label, const Expr& e)
{
    set(a, "r", e);
    trace(a, label, cat(cat(cat(var("r"), text(" ")), typeOf(var("r"))), cat(text(" "), var("log"))));
    set(a, "log", text(""));
}
// The names for..in gives on `o`, joined by ','; with Enumerate, on the
// variable `o` names.
inline Expr enumerated(Expr o, std::uint8_t code = Enumerate2)
{
    return [o, code](Code& a) {
        set(a, "names", text(""));
        const int top = a.newLabel(), done = a.newLabel();
        o(a);
        a.op(code);
        a.bind(top).storeRegister(0);
        a.record(Push, {push::Null}).op(Equals2).branchIf(done);
        set(a, "names",
            [](Code& c) { c.push("names").op(GetVariable).pushRegister(0).op(StringAdd).push(",").op(StringAdd); });
        a.jump(top).bind(done);
        a.push("names").op(GetVariable);
    };
}

// Lays `bytes` (whole actions) into `a` as they are: offsets inside them are
// relative, so jumps and function bodies keep working.
inline void lay(Code& a, const std::vector<std::uint8_t>& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t op = bytes[i++];
        if (op < 0x80) {
            if (op != 0)
                a.op(op);
            continue;
        }
        const std::size_t n = bytes[i] | (std::size_t{bytes[i + 1]} << 8);
        i += 2;
        a.record(op, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(i + n)));
        i += n;
    }
}

// A value of everyValueType() as an expression.
inline Expr valueOf(const TableValue& v)
{
    return [push = v.push](Code& a) {
        swf::Actions x;
        push(x);
        std::vector<std::uint8_t> bytes = x.bytes();
        bytes.pop_back(); // the closing 0
        lay(a, bytes);
    };
}

// One action over the values of one, two or three expressions.
inline Expr op1(Expr x, std::uint8_t code)
{
    return [x, code](Code& a) {
        x(a);
        a.op(code);
    };
}
inline Expr op2(Expr x, Expr y, std::uint8_t code)
{
    return [x, y, code](Code& a) {
        x(a);
        y(a);
        a.op(code);
    };
}
inline Expr op3(Expr x, Expr y, Expr z, std::uint8_t code)
{
    return [x, y, z, code](Code& a) {
        x(a);
        y(a);
        z(a);
        a.op(code);
    };
}

// The root's frames 2 to 8 of a table that loads a child movie: once the
// child has put `ready` (a function) on _level0, one frame runs `calls`; the
// last frame says whether that happened and stops.
inline void callOnceChildIsThere(
    swf::SwfBuilder& movie, const std::string& ready, const std::function<void(Code&)>& calls)
{
    Code later;
    const int skip = later.newLabel();
    typeOf(mem(var("_level0"), ready))(later);
    later.push("function").op(StringEquals).op(Not).branchIf(skip);
    var("called")(later);
    later.branchIf(skip);
    set(later, "called", num(1));
    calls(later);
    later.bind(skip);
    for (int i = 2; i < 8; ++i)
        movie.doAction(later.actions()).showFrame();
    Code last = later;
    trace(last, "child called", typeOf(var("called")));
    movie.doAction(last.actions().stop()).showFrame();
}

// The parts joined by spaces.
inline Expr words(std::initializer_list<Expr> parts)
{
    Expr out;
    for (const Expr& p : parts)
        out = out ? cat(cat(out, text(" ")), p) : p;
    return out;
}

inline void traceIt(Code& a, const Expr& e)
{
    e(a);
    a.trace();
}

} // namespace objtables
