// Pieces the variable-path tables share: the clip a holding b, placed on
// the root, a row that reads several variables at once, and the version 4
// actions that aim at and read clips.
#pragma once

#include "Tests/Player/ObjectTableCode.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pathtables {

// Defines b (one empty frame) and a (holding b), and places a on the root
// at depth 1.
inline void placeHolderOfB(swf::SwfBuilder& movie, std::uint16_t innerId, std::uint16_t outerId)
{
    swf::Timeline inner;
    inner.showFrame();
    movie.defineSprite(innerId, inner);
    swf::Timeline outer;
    swf::Place b = swf::Place::of(innerId, 1);
    b.name = "b";
    outer.placeObject2(b);
    outer.showFrame();
    movie.defineSprite(outerId, outer);
    swf::Place a = swf::Place::of(outerId, 1);
    a.name = "a";
    movie.placeObject2(a);
}

// Several variables read in one row, each after its name.
inline objtables::Expr reads(const std::vector<std::string>& names)
{
    using namespace objtables;
    Expr out = text("");
    for (const std::string& n : names)
        out = cat(cat(out, text(" " + n + "=")), var(n));
    return out;
}

// A number as a version 4 movie pushes it (single precision).
inline objtables::Expr single(float f)
{
    return [f](objtables::Code& a) {
        using namespace objtables;
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        a.record(Push, {push::Float, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
    };
}

// Property `index` of the clip `target` names (GetProperty).
inline objtables::Expr prop(objtables::Expr target, float index)
{
    return [target, index](objtables::Code& a) {
        target(a);
        single(index)(a);
        a.op(objtables::GetProperty);
    };
}

inline void setTarget(objtables::Code& a, const std::string& t)
{
    std::vector<std::uint8_t> p(t.begin(), t.end());
    p.push_back(0);
    a.record(objtables::SetTarget, p);
}

// The current target's path (its _target) and its variable c.
inline objtables::Expr where()
{
    using namespace objtables;
    return cat(cat(prop(text(""), 11), text(" c=")), var("c"));
}

} // namespace pathtables
