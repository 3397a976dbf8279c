#pragma once
// What the flash.geom classes share: their fields read the way a script
// reads them, and their constructors, kept by the engine, make the
// instances their methods answer.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <span>

namespace flash::geom {

using Args = std::vector<Value>;

Value arg(const Args& a, std::size_t i);
double num(ScriptEngine& e, const Value& object, const char* name);
Value field(ScriptEngine& e, const ObjectPtr& t, const char* name);
// a < b as the virtual machine answers it: undefined when either is NaN.
Value less(double a, double b);
// a && b && ...: the first operand that is false, else the last.
Value allOf(ScriptEngine& e, std::initializer_list<Value> terms);
Value notLess(double a, double b);
// Minimum and maximum that keep a NaN.
double lowest(double a, double b);
double highest(double a, double b);
Value make(ScriptEngine& e, const std::weak_ptr<Object>& ctor, std::vector<Value> args);
bool isInstance(ScriptEngine& e, const Value& v, const std::weak_ptr<Object>& ctor);
std::string describe(
    ScriptEngine& e, const ObjectPtr& t, std::initializer_list<std::pair<const char*, const char*>> fields);

// A constructor's field and the value it takes when no argument is given.
struct FieldDefault {
    const char* name;
    double fallback;
};
// What a constructor does: the arguments in order, or every default when none is given.
void initFields(ScriptEngine& e, const ObjectPtr& t, const Args& a, std::span<const FieldDefault> fields);
// A class under `geom`: its prototype with `members` and its constructor, which `slot` keeps.
ObjectPtr makeClass(ScriptEngine& e, const ObjectPtr& geom, const char* name, NativeMethod ctor,
    std::span<const ClassMember> members, std::weak_ptr<Object>& slot);

void installRectangle(ScriptEngine& e, const ObjectPtr& geom);
void installMatrix(ScriptEngine& e, const ObjectPtr& geom);

} // namespace flash::geom
