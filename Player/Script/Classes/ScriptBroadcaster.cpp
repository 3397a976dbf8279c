// AsBroadcaster: the listener lists Key, Mouse, Stage and the movie's own
// objects send their messages through.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

namespace flash {

namespace {

using Args = std::vector<Value>;

// A listener goes at most once: adding one first takes out the first
// entry equal to it (==, so undefined and null are one listener).
bool removeFirst(ScriptEngine& e, const ObjectPtr& t, const Value& x)
{
    const Value list = e.get(t, "_listeners");
    if (!list.isObject() || list.o->type != Object::Type::Array)
        return false;
    const ObjectPtr l = list.o;
    // A comparison may run a script (valueOf) that changes the list.
    const std::vector<Value> copy = e.arrayValues(l);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (!e.looseEquals(copy[i], x))
            continue;
        if (l->type == Object::Type::Array && !l->spread && l->holesAfter == 0) {
            if (i < l->elements.size())
                l->elements.erase(l->elements.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // A list a script made sparse keeps its own shape: the array's own splice.
            e.call(e.get(e.arrayProto, "splice"), l, {Value(static_cast<double>(i)), Value(1)});
        }
        return true;
    }
    return false;
}

Value broadcasterAddListener(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value(true);
    const Value x = argAt(a, 0);
    removeFirst(e, t, x);
    const Value list = e.get(t, "_listeners");
    if (list.isObject() && list.o->type == Object::Type::Array) {
        e.charge(sizeof(Value));
        if (!list.o->spread && list.o->holesAfter == 0)
            list.o->elements.push_back(x);
        else
            e.put(list.o, std::to_string(e.arrayLength(*list.o)), x);
    }
    return Value(true);
}

Value broadcasterRemoveListener(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return Value(t && removeFirst(e, t, argAt(a, 0)));
}

Value broadcasterBroadcastMessage(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value();
    Value list = e.get(t, "_listeners");
    if (!list.isObject())
        return Value();
    const std::string name = e.toString(a[0]);
    Args rest(a.begin() + 1, a.end());
    const std::vector<Value> copy = e.arrayValues(list.o);
    for (const Value& l : copy) {
        // As a method call: an empty name calls the listener itself.
        if (name.empty())
            e.call(l, nullptr, rest);
        else
            e.callMethod(l, name, rest);
    }
    return !copy.empty() ? Value(true) : Value();
}

Value broadcasterInitialize(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty() || !a[0].isObject())
        return Value();
    const ObjectPtr o = a[0].o;
    o->setOwn(e.key("addListener"), "addListener", Value(e.broadcasterMethods[0]), Property::DontEnum);
    o->setOwn(e.key("removeListener"), "removeListener", Value(e.broadcasterMethods[1]), Property::DontEnum);
    o->setOwn(e.key("broadcastMessage"), "broadcastMessage", Value(e.broadcasterMethods[2]), Property::DontEnum);
    o->setOwn(e.key("_listeners"), "_listeners", Value(e.newArray()), Property::DontEnum);
    return Value();
}

const ClassMember kBroadcaster[] = {
    classMethod("addListener", broadcasterAddListener),
    classMethod("removeListener", broadcasterRemoveListener),
    classMethod("broadcastMessage", broadcasterBroadcastMessage),
    classMethod("initialize", broadcasterInitialize),
};

} // namespace

void installBroadcaster(ScriptEngine& e)
{
    // AsBroadcaster is a class of its own (a function with a prototype) that makes nothing.
    const ObjectPtr broadcaster = installGlobalClass(
        e, "AsBroadcaster", e.newObject(e.objectProto), [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    installMembers(e, broadcaster, kBroadcaster);
    // initialize hands out these very functions, whatever a movie later stores in their place.
    const char* const handedOut[] = {"addListener", "removeListener", "broadcastMessage"};
    for (std::size_t i = 0; i < 3; ++i)
        e.broadcasterMethods[i] = broadcaster->findOwn(e.key(handedOut[i]))->value.o;
}

void initializeBroadcaster(ScriptEngine& e, const ObjectPtr& o)
{
    std::vector<Value> args{Value(o)};
    broadcasterInitialize(e, nullptr, args);
}

} // namespace flash
