#pragma once
// What the objects of a movie's scripts cost: charged as they are made and
// counted again when the engine measures what its scripts keep.

#include "Player/Script/ScriptValue.h"

#include <cstddef>
#include <string>
#include <utility>

namespace flash {

// What one object costs besides its contents (the object, its slot in the
// engine's list, allocator overhead), and a property besides its name and value.
inline constexpr std::size_t kObjectCost = sizeof(Object) + 64;
inline constexpr std::size_t kPropertyCost = sizeof(std::pair<std::string, Property>) + 64;
inline constexpr std::size_t kSmallString = 1024;

} // namespace flash
