// Boolean: the wrapper class of true and false.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

Value booleanConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const bool v = !a.empty() && e.toBool(a[0]);
    if (t && e.constructing(t) && t->type == Object::Type::Plain) {
        t->type = Object::Type::Boolean;
        t->primitive = Value(v);
        return Value(t);
    }
    return a.empty() ? Value() : Value(v);
}

// On an object that is no Boolean (Boolean.prototype itself among them) they answer nothing.
Value booleanToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (!t || t->type != Object::Type::Boolean)
        return Value();
    return Value(std::string(e.toBool(t->primitive) ? "true" : "false"));
}

Value booleanValueOf(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return t && t->type == Object::Type::Boolean ? t->primitive : Value();
}

const ClassMember kBooleanPrototype[] = {
    classMethod("toString", booleanToString),
    classMethod("valueOf", booleanValueOf),
};

} // namespace

void installBooleanClass(ScriptEngine& e)
{
    installGlobalClass(e, "Boolean", e.booleanProto, booleanConstruct);
    installMembers(e, e.booleanProto, kBooleanPrototype);
}

} // namespace flash
