// AsBroadcaster: the listener lists Key, Mouse, Stage and the movie's own
// objects send their messages through.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <algorithm>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

// Where the first entry equal to `x` (==, so undefined and null are one
// listener) stands in the list, if it is there.
std::optional<std::size_t> findListener(ScriptEngine& e, const ObjectPtr& l, const Value& x)
{
    // A comparison may run a script (valueOf) that changes the list.
    const std::vector<Value> copy = e.arrayValues(l);
    for (std::size_t i = 0; i < copy.size(); ++i)
        if (e.looseEquals(copy[i], x))
            return i;
    return std::nullopt;
}

ObjectPtr listenersOf(ScriptEngine& e, const ObjectPtr& t)
{
    const Value list = e.get(t, "_listeners");
    return list.isObject() && list.o->type == Object::Type::Array ? list.o : nullptr;
}

bool removeFirst(ScriptEngine& e, const ObjectPtr& t, const Value& x)
{
    const ObjectPtr l = listenersOf(e, t);
    const std::optional<std::size_t> i = l ? findListener(e, l, x) : std::nullopt;
    if (!i)
        return false;
    if (l->type == Object::Type::Array && !l->spread && l->holesAfter == 0) {
        if (*i < l->elements.size())
            l->elements.erase(l->elements.begin() + static_cast<std::ptrdiff_t>(*i));
    } else {
        // A list a script made sparse keeps its own shape: the array's own splice.
        e.call(e.get(e.arrayProto, "splice"), l, {Value(static_cast<double>(*i)), Value(1)});
    }
    return true;
}

// A listener goes in at most once: adding one first takes out the first
// entry equal to it, and it goes in at the end.
Value broadcasterAddListener(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value(true);
    const Value x = argAt(a, 0);
    removeFirst(e, t, x);
    const ObjectPtr l = listenersOf(e, t);
    if (!l)
        return Value(true);
    e.charge(sizeof(Value));
    if (!l->spread && l->holesAfter == 0)
        l->elements.push_back(x);
    else
        e.put(l, std::to_string(e.arrayLength(*l)), x);
    return Value(true);
}

Value broadcasterRemoveListener(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return Value(t && removeFirst(e, t, argAt(a, 0)));
}

// The list is read as it goes: a listener taken out during the broadcast
// moves the next one into its place (which is then passed over), and one
// added is reached. A message is answered as sent, whoever heard it.
Value broadcasterBroadcastMessage(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value();
    const Value list = e.get(t, "_listeners");
    const std::string name = e.toString(a[0]);
    Args rest(a.begin() + 1, a.end());
    if (list.isObject()) {
        const ObjectPtr l = list.o;
        auto length = [&]() -> std::int64_t {
            const std::int64_t n =
                l->type == Object::Type::Array ? e.arrayLength(*l) : toInt32(e.toNumber(e.get(l, "length")));
            return std::min<std::int64_t>(n, e.limits().maxArrayLength);
        };
        for (std::int64_t i = 0; i < length(); ++i) {
            e.checkBudgetStep();
            const Value listener = e.get(l, std::to_string(i));
            // As a method call: an empty name calls the listener itself.
            if (name.empty())
                e.call(listener, nullptr, rest);
            else
                e.callMethod(listener, name, rest);
        }
    }
    return Value(true);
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
