// Function: the class every function belongs to, with call and apply.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

Value functionConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // Under super() Function gives `this` nothing of its own: it answers
    // as when called as a function.
    if (t && e.constructing(t) && !e.constructingBySuper())
        return Value(t);
    // Called as a function, Function(x) is x itself; with nothing, a bare object.
    if (!a.empty())
        return a[0];
    return Value(e.newObject(nullptr));
}

// call and apply on undefined or null run the function on _global.
ObjectPtr thisForCall(ScriptEngine& e, const Args& a)
{
    return a.empty() || a[0].isNullish() ? e.global : e.toObject(a[0]);
}

Value functionCall(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ObjectPtr self = thisForCall(e, a);
    Args rest(a.size() > 1 ? a.begin() + 1 : a.end(), a.end());
    return e.call(Value(t), self, std::move(rest));
}

Value functionApply(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ObjectPtr self = thisForCall(e, a);
    Args rest;
    if (a.size() > 1 && a[1].isObject()) {
        const double n = e.toNumber(e.get(a[1].o, "length"));
        for (int i = 0; i < n && i < 65536; ++i)
            rest.push_back(e.get(a[1].o, std::to_string(i)));
    }
    return e.call(Value(t), self, std::move(rest));
}

const ClassMember kFunctionPrototype[] = {
    classMethod("call", functionCall),
    classMethod("apply", functionApply),
};

} // namespace

void installFunctionClass(ScriptEngine& e)
{
    installGlobalClass(e, "Function", e.functionProto, functionConstruct);
    // The class itself is a version 6 name: a version 5 movie sees no
    // Function (its functions still answer call and apply).
    e.global->findOwn(e.key("Function"))->flags |= versionFlags(6);
    installMembers(e, e.functionProto, kFunctionPrototype);
}

} // namespace flash
