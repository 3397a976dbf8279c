// Error: the class scripts throw, with its message and name.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

Value errorConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // Called as a plain function (on a timeline), Error makes nothing;
    // Error.call(this, ...) from a subclass still sets the message.
    if (!t || (!e.constructing(t) && (t->type == Object::Type::Clip || t == e.global)))
        return Value();
    if (!a.empty() && !a[0].isUndefined())
        e.put(t, "message", a[0]);
    return Value(t);
}

Value errorToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    // The message as it is, even when it is no string.
    return e.get(t, "message");
}

const ClassMember kErrorPrototype[] = {
    classMethod("toString", errorToString),
};

} // namespace

void installErrorClass(ScriptEngine& e)
{
    installGlobalClass(e, "Error", e.errorProto, errorConstruct);
    e.errorProto->setOwn(e.key("message"), "message", Value("Error"), Property::DontEnum);
    e.errorProto->setOwn(e.key("name"), "name", Value("Error"), Property::DontEnum);
    installMembers(e, e.errorProto, kErrorPrototype);
}

} // namespace flash
