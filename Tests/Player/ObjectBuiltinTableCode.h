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
// Traces `label: result typeof | after`: `after` read once the call is made.
inline void rowAfter(Code& a, const std::string& label, const Expr& e, const Expr& after)
{
    set(a, "r", e);
    trace(a, label, seq({var("r"), text(" "), typeOf(var("r")), text(" | "), after, var("log")}));
    set(a, "log", text(""));
}

} // namespace objtables
