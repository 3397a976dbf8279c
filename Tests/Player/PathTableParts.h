// Pieces the variable-path tables share: the clip a holding b, placed on
// the root, and a row that reads several variables at once.
#pragma once

#include "Tests/Player/ObjectTableCode.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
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

} // namespace pathtables
