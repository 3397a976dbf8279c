#pragma once
// The fields the text field tables read: one placed on the timeline (the
// kind every movie version has) and ones a script makes.

#include "Tests/Player/ObjectTableCode.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <string>

namespace fieldtables {

// A field of the plain definition placed on the root at depth 1 as `name`.
inline void placeField(swf::SwfBuilder& movie, const std::string& name)
{
    movie.defineEditText(1, swf::EditText{});
    swf::Place place = swf::Place::of(1, 1);
    place.name = name;
    movie.placeObject2(place);
}

// A fresh field named `name` at `depth`, 200 by 100, made by the script.
inline void makeField(objtables::Code& a, const std::string& name, int depth)
{
    using namespace objtables;
    run(a, method(var("_root"), "createTextField", {text(name), num(depth), num(0), num(0), num(200), num(100)}));
}

// A fresh field at the next depth, named for it; its name.
inline std::string nextField(objtables::Code& a, int& depth)
{
    const std::string name = "p" + std::to_string(depth);
    makeField(a, name, depth++);
    return name;
}

} // namespace fieldtables
