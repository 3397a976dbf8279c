// Object: the root class, its prototype's members and registerClass.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <algorithm>

namespace flash {

namespace {

using Args = std::vector<Value>;

Value objectConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!a.empty() && a[0].isObject())
        return a[0];
    if (!a.empty() && !a[0].isNullish())
        return Value(e.toObject(a[0]));
    if (t && e.constructing(t))
        return Value(t);
    // Called as a function, Object() makes a bare object, with no prototype.
    return Value(e.newObject(nullptr));
}

Value objectToString(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(std::string(t && t->isFunction() ? "[type Function]" : "[object Object]"));
}

Value objectValueOf(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(t);
}

Value objectHasOwnProperty(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value(false);
    const std::string k = e.key(e.toString(a[0]));
    if (k == "__proto__")
        return Value(t->proto != nullptr);
    // No member is ever own under the empty name.
    if (k.empty())
        return Value(false);
    std::size_t i;
    if (t->type == Object::Type::Array && !t->spread && isArrayIndex(k, i) && i < t->elements.size())
        return Value(true);
    // An array's and a string's length is their own, kept apart from the members.
    if ((t->type == Object::Type::Array || t->type == Object::Type::String) && k == "length")
        return Value(true);
    // Properties hidden from the movie's version still count as own.
    return Value(t->findOwn(k) != nullptr);
}

Value objectIsPropertyEnumerable(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value(false);
    const std::string k = e.key(e.toString(a[0]));
    // A member under the empty name is never listed.
    if (k.empty())
        return Value(false);
    std::size_t i;
    if (t->type == Object::Type::Array && !t->spread && isArrayIndex(k, i) && i < t->elements.size())
        return Value(true);
    Property* p = t->findOwn(k);
    return Value(p && !(p->flags & Property::DontEnum));
}

Value objectIsPrototypeOf(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // A primitive is asked about as its wrapper: Number.prototype is a prototype of 5.
    const ObjectPtr v = t && !a.empty() ? e.toObject(a[0]) : nullptr;
    if (!v)
        return Value(false);
    int guard = 0;
    for (Object* o = v->proto.get(); o && guard < 256; o = o->proto.get(), ++guard)
        if (o == t.get())
            return Value(true);
    return Value(false);
}

Value objectAddProperty(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.size() < 3)
        return Value(false);
    const std::string name = e.toString(a[0]);
    if (name.empty() || !a[1].isObject() || !a[1].o->isFunction())
        return Value(false);
    if (!a[2].isNull() && !(a[2].isObject() && a[2].o->isFunction()))
        return Value(false);
    // An element made virtual is one of the array's like any other: the
    // elements become members, and one past the end moves the length on.
    std::size_t index;
    if (t->type == Object::Type::Array && isArrayIndex(name, index) && index <= 0x7fffffff) {
        e.spreadArray(*t);
        if (static_cast<std::int64_t>(index) >= e.arrayLength(*t))
            e.setArrayLength(t, static_cast<std::int32_t>(index + 1));
    }
    // A member made virtual keeps its stored value (a watcher sees it as the old one).
    const Property* old = t->findOwn(e.key(name));
    Value stored = old ? old->value : Value();
    Property& p = t->setOwn(e.key(name), name, std::move(stored));
    p.getter = a[1].o;
    p.setter = a[2].isObject() ? a[2].o : nullptr;
    return Value(true);
}

Value objectWatch(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.size() < 2 || !a[1].isObject() || !a[1].o->isFunction())
        return Value(false);
    t->watches[e.key(e.toString(a[0]))] = {a[1].o, argAt(a, 2)};
    return Value(true);
}

Value objectUnwatch(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value(false);
    return Value(t->watches.erase(e.key(e.toString(a[0]))) > 0);
}

Value objectRegisterClass(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.size() < 2)
        return Value(false);
    // A function registers the class; anything else takes it back, and only
    // null and undefined are answered as done.
    const bool registers = a[1].isObject() && a[1].o->isFunction();
    const std::string name = e.toString(a[0]);
    // The name is one of the exports of the movie whose code registers it.
    ScriptEngine::ClassTable& classes = e.registeredClassesOf(e.activationMovie());
    // Before version 7 a name differing only in letter case is the same name.
    if (e.version() < 7)
        std::erase_if(classes, [&](const auto& entry) { return e.key(entry.first) == e.key(name); });
    if (registers)
        classes[name] = a[1].o;
    else
        classes.erase(name);
    return Value(registers || a[1].isNullish());
}

const ClassMember kObjectPrototype[] = {
    classMethod("toString", objectToString),
    classMethod("valueOf", objectValueOf),
    classMethod("hasOwnProperty", objectHasOwnProperty, 6),
    classMethod("isPropertyEnumerable", objectIsPropertyEnumerable, 6),
    classMethod("isPrototypeOf", objectIsPrototypeOf, 6),
    classMethod("addProperty", objectAddProperty, 6),
    classMethod("watch", objectWatch, 6),
    classMethod("unwatch", objectUnwatch, 6),
};

const ClassMember kObjectClass[] = {
    classMethod("registerClass", objectRegisterClass),
};

} // namespace

ScriptEngine::ClassTable& ScriptEngine::registeredClassesOf(const Movie& movie)
{
    return registeredClasses[movie.version() >= 7 ? 1 : 0];
}

ObjectPtr ScriptEngine::registeredClassFor(const Movie& library, std::uint16_t id)
{
    const ClassTable& classes = registeredClassesOf(library);
    if (classes.empty())
        return nullptr;
    const bool anyCase = library.version() < 7;
    const std::vector<std::string> names = library.exportedNames(id);
    for (const auto& [name, ctor] : classes)
        for (const std::string& exported : names)
            if (anyCase ? foldCase(exported) == foldCase(name) : exported == name)
                return ctor;
    return nullptr;
}

void installObjectClass(ScriptEngine& e)
{
    const ObjectPtr objectCtor = installGlobalClass(e, "Object", e.objectProto, objectConstruct);
    installMembers(e, e.objectProto, kObjectPrototype);
    installMembers(e, objectCtor, kObjectClass);
}

} // namespace flash
