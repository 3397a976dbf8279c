// What scripts read and write on text fields, per movie version: the values
// the kind, restriction, sizing and length settings keep of what they are
// given, and what making a field answers.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

Expr boolean(bool b)
{
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}

std::vector<std::pair<std::string, Expr>> settingValues()
{
    return {{"'input'", text("input")}, {"'dynamic'", text("dynamic")}, {"'INPUT'", text("INPUT")},
        {"'left'", text("left")}, {"'Center'", text("Center")}, {"'right'", text("right")}, {"'none'", text("none")},
        {"'x'", text("x")}, {"''", text("")}, {"'5'", text("5")}, {"true", boolean(true)}, {"false", boolean(false)},
        {"0", num(0)}, {"1", num(1)}, {"-1", num(-1)}, {"2.5", num(2.5)}, {"NaN", num(std::nan(""))},
        {"Infinity", num(std::numeric_limits<double>::infinity())}, {"null", null()}, {"undefined", undef()},
        {"{}", object({})}};
}

// Each setting given each value on a fresh field, read back with its type.
const BehaviourTable kTextSettings{
    "text-settings", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        row(a, "createTextField",
            method(var("_root"), "createTextField", {text("f0"), num(1), num(0), num(0), num(100), num(20)}));
        row(a, "  f0", typeOf(var("f0")));
        int depth = 2;
        for (const char* prop : {"type", "restrict", "autoSize", "maxChars"})
            for (const auto& [label, value] : settingValues()) {
                const std::string name = "f" + std::to_string(depth);
                run(a, method(var("_root"), "createTextField",
                           {text(name), num(depth++), num(0), num(0), num(100), num(20)}));
                setMember(a, var(name), prop, value);
                row(a, std::string(prop) + " = " + label, mem(var(name), prop));
                run(a, method(var(name), "removeTextField", {}));
            }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextSettings)
{
    expectTableMatches(kTextSettings);
}

} // namespace
