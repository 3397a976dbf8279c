#pragma once
// Pieces the built-in and flow-action tables share: values of every type as
// expressions, arrays and objects written as literals, code laid in whole.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace objtables {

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

// everyValueType() as expressions, with more numbers for indices and counts.
inline std::vector<std::pair<std::string, Expr>> oddValues()
{
    std::vector<std::pair<std::string, Expr>> out;
    for (const TableValue& v : everyValueType())
        out.emplace_back(v.label, valueOf(v));
    const std::pair<const char*, double> more[] = {{"-2", -2}, {"-0.5", -0.5}, {"1.5", 1.5}, {"2.5", 2.5}, {"3", 3},
        {"10", 10}, {"2147483648", 2147483648.0}, {"-4294967297", -4294967297.0}};
    for (const auto& [label, d] : more)
        out.emplace_back(label, num(d));
    return out;
}

inline Expr list(std::vector<Expr> items)
{
    return [items](Code& a) {
        pushArgs(a, items);
        a.op(InitArray);
    };
}
inline Expr boolean(bool b)
{
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}
inline Expr at(Expr o, Expr key)
{
    return [o, key](Code& a) {
        o(a);
        key(a);
        a.op(GetMember);
    };
}
inline void setAt(Code& a, const Expr& o, const Expr& key, const Expr& v)
{
    o(a);
    key(a);
    v(a);
    a.op(SetMember);
}
inline Expr seq(std::vector<Expr> parts)
{
    return [parts](Code& a) {
        parts.front()(a);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            parts[i](a);
            a.op(StringAdd);
        }
    };
}
inline Expr binary(Expr x, Expr y, std::uint8_t op)
{
    return [x, y, op](Code& a) {
        x(a);
        y(a);
        a.op(op);
    };
}
// Traces `label: result typeof | after`: `after` read once the call is made.
inline void rowAfter(Code& a, const std::string& label, const Expr& e, const Expr& after)
{
    set(a, "r", e);
    trace(a, label, seq({var("r"), text(" "), typeOf(var("r")), text(" | "), after, var("log")}));
    set(a, "log", text(""));
}

} // namespace objtables
