#pragma once
// The core classes of the script machine, each installed from a file of
// its own (Player/Script/Classes/Script<Name>.cpp). installBuiltins calls
// them in the order movies see the classes in: _global's for-in order
// follows it.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flash {

void installObjectClass(ScriptEngine& e);
void installFunctionClass(ScriptEngine& e);
void installErrorClass(ScriptEngine& e);
void installBooleanClass(ScriptEngine& e);
void installNumberClass(ScriptEngine& e);
void installStringClass(ScriptEngine& e);
void installMathObject(ScriptEngine& e);
void installGlobalFunctions(ScriptEngine& e);
void installBroadcaster(ScriptEngine& e);
void installAccessibility(ScriptEngine& e);
void installInputObjects(ScriptEngine& e);
void installSystemObject(ScriptEngine& e);
void installColorClass(ScriptEngine& e);

// What AsBroadcaster.initialize(o) does: o gets the listener methods and a list of its own.
void initializeBroadcaster(ScriptEngine& e, const ObjectPtr& o);

// parseInt of a text: with no radix, "0x" reads hexadecimal and a lone
// leading zero octal; NaN when no digit leads.
double parseIntText(std::string_view s, std::optional<int> radix = std::nullopt);

// A Math function ASnative(200, n) has no entry for.
Value mathMissingFunction(ScriptEngine& e, const ObjectPtr& self, std::vector<Value>& a);

// The class `name` on _global: a function running `ctor`, with `proto` as
// its prototype.
ObjectPtr installGlobalClass(ScriptEngine& e, const char* name, const ObjectPtr& proto, NativeFunction ctor);

// The object `name` on _global (no class: Math, Key, System...), with `members`.
ObjectPtr installGlobalObject(ScriptEngine& e, const char* name, std::span<const ClassMember> members);

// Members that answer the same whatever they are given: devices and
// services a movie asks for that this player does not have.
inline Value answerUndefined(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value();
}

inline Value answerFalse(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value(false);
}

inline Value answerZero(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value(0);
}

inline Value answerOne(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value(1);
}

inline Value answerMinusOne(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value(-1);
}

inline Value answerNull(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value::null();
}

inline Value answerThis(ScriptEngine&, const ObjectPtr& self, std::vector<Value>&)
{
    return Value(self);
}

// The constructor of a class that keeps nothing native in its instances
// (clips, the network classes): called from a subclass's super() or as a
// function it answers nothing; `new` still answers the new object.
inline Value answerNothing(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value();
}

// What the natives of these classes share.
inline Value argAt(const std::vector<Value>& a, std::size_t i)
{
    return i < a.size() ? a[i] : Value();
}

inline QString qs(const std::string& s)
{
    return scriptUtf16(s);
}

inline std::string ss(const QString& s)
{
    return scriptUtf8(s);
}

} // namespace flash
