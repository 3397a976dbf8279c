#pragma once
// A built-in class declared as a table of its members: each row names a
// member, the native function behind it, its property flags and the first
// movie version that sees it. The install code of a class is then its
// tables and the few objects they go on, never a long list of statements.

#include "Player/Script/ScriptValue.h"

#include <span>
#include <vector>

namespace flash {

class ScriptEngine;

// A member's native side with no state of its own: what it needs lives in
// the engine or in the object it runs on.
using NativeMethod = Value (*)(ScriptEngine&, const ObjectPtr&, std::vector<Value>&);

struct ClassMember {
    enum class Kind : std::uint8_t { Method, Accessor, Number, Null };
    const char* name = "";
    Kind kind = Kind::Method;
    NativeMethod fn = nullptr;     // the method, or the accessor's getter
    NativeMethod setter = nullptr; // an accessor's setter (none: writes are ignored)
    double number = 0;             // a Number constant's value
    std::uint16_t flags = Property::DontEnum;
    std::uint8_t since = 5; // the first movie version that sees the member
};

constexpr std::uint16_t kConstantFlags = Property::DontEnum | Property::DontDelete | Property::ReadOnly;

constexpr ClassMember classMethod(
    const char* name, NativeMethod fn, std::uint8_t since = 5, std::uint16_t flags = Property::DontEnum)
{
    return {name, ClassMember::Kind::Method, fn, nullptr, 0, flags, since};
}

constexpr ClassMember classAccessor(const char* name, NativeMethod get, NativeMethod set, std::uint8_t since = 5,
    std::uint16_t flags = Property::DontEnum)
{
    return {name, ClassMember::Kind::Accessor, get, set, 0, flags, since};
}

constexpr ClassMember classConstant(
    const char* name, double value, std::uint8_t since = 5, std::uint16_t flags = kConstantFlags)
{
    return {name, ClassMember::Kind::Number, nullptr, nullptr, value, flags, since};
}

// Puts each member of `members` on `target`, in table order (the order
// for-in shows them in).
void installMembers(ScriptEngine& e, const ObjectPtr& target, std::span<const ClassMember> members);

// The property flags that hide a member from versions before `since`.
std::uint16_t versionFlags(std::uint8_t since);

} // namespace flash
