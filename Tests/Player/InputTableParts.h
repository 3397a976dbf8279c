#pragma once
// The stage and helpers the input tables share: a square, a button of it,
// a holder of a named clip, a field, and the input that wakes the keyboard.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace inputtables {

using namespace objtables;
namespace in = tableinput;

enum : std::uint16_t { Square = 1, Empty = 2, Knob = 3, Holder = 4, FieldId = 5 };

// Button conditions: the key a keyPress names sits above bit 9.
constexpr std::uint16_t keyPress(std::uint16_t code)
{
    return static_cast<std::uint16_t>(code << 9);
}

// o[name] = function (args) { trace(label + " " + args...) }.
inline void tracer(Code& a, const Expr& o, const std::string& name, const std::string& label,
    const std::vector<std::string>& args = {})
{
    Code body;
    Expr line = text(label);
    for (const std::string& p : args)
        line = words({line, var(p)});
    traceIt(body, line);
    setMember(a, o, name, fn(args, body));
}

// A 40 pixel square sprite, an empty one, a button of the square, a sprite
// holding a square clip "kid", and a 100 x 20 pixel field.
inline void defineParts(swf::SwfBuilder& movie, const std::vector<swf::ButtonAction>& buttonActions = {})
{
    movie.defineShape(Square, swf::Shape::rectangle({0, 800, 0, 800}, swf::Fill::solid(0xFF3366CC)));
    movie.defineSprite(Empty, swf::Timeline().placeObject2(swf::Place::of(Square, 1)).showFrame());
    swf::ButtonRecord face;
    face.character = Square;
    movie.defineButton2(Knob, {face}, buttonActions);
    swf::Place kid = swf::Place::of(Empty, 1);
    kid.name = "kid";
    movie.defineSprite(Holder, swf::Timeline().placeObject2(kid).showFrame());
    swf::EditText field;
    field.bounds = {0, 2000, 0, 400};
    field.initialText = "text";
    movie.defineEditText(FieldId, field);
}

inline void place(swf::SwfBuilder& movie, std::uint16_t id, std::uint16_t depth, const std::string& name, int x, int y,
    std::vector<std::pair<std::uint32_t, swf::Actions>> events = {}, int version = 6)
{
    swf::Place p = swf::Place::of(id, depth, swf::Matrix::translate(x * 20, y * 20));
    p.name = name;
    p.clipActions = std::move(events);
    p.shortEventFlags = version < 6;
    movie.placeObject2(p);
}

inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The second player hears keys once the movie was clicked: a click where
// nothing is, before any key.
inline std::vector<std::string> keyboardStart()
{
    return concat({in::waits(12), in::click(530, 390)});
}

inline int framesFor(const std::vector<std::string>& input)
{
    return static_cast<int>(std::count(input.begin(), input.end(), in::wait())) + 12;
}

inline Expr falseValue()
{
    return [](Code& c) { c.record(Push, {push::Boolean, 0}); };
}
inline Expr trueValue()
{
    return [](Code& c) { c.record(Push, {push::Boolean, 1}); };
}
// "h.kid" reads h's member kid.
inline Expr path(const std::string& p)
{
    const std::size_t dot = p.find('.');
    return dot == std::string::npos ? var(p) : mem(var(p.substr(0, dot)), p.substr(dot + 1));
}

} // namespace inputtables
