// The flash.* packages of the virtual machine: flash.geom (Transform,
// ColorTransform) and flash.external (ExternalInterface, which has no page to
// talk to here); flash.filters and flash.display are made in ScriptFilters.cpp
// and ScriptBitmap.cpp. The package is a version 8 name; older movies see it only
// when they clear its flags with ASSetPropFlags.

#include "Player/ScriptEngine.h"
#include "Player/ScriptGraphics.h"

#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

// ColorTransform keeps its eight numbers in `elements`, in this order.
const char* const kColorFields[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
    "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

// Recognises a ColorTransform by its shape, since it has no type of its own. The accessors and
// methods below index `elements` without bounds checks and rely on this test first.
bool isColorTransform(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Other && t->elements.size() == 8;
}

} // namespace

void ScriptEngine::installPackages()
{
    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f, std::uint16_t flags = Property::DontEnum) {
        ObjectPtr fn = newFunction(std::move(f));
        o->setOwn(key(name), name, Value(fn), flags);
        return fn;
    };
    // Defines a property that works through its getter and setter; the value stored beside them
    // stays undefined.
    auto accessor = [this](const ObjectPtr& o, const char* name, NativeFunction get, NativeFunction set) {
        Property& p = o->setOwn(key(name), name, Value(), Property::DontEnum);
        p.getter = newFunction(std::move(get));
        p.setter = newFunction(std::move(set));
    };

    ObjectPtr flashPackage = newObject(objectProto);
    global->setOwn(key("flash"), "flash", Value(flashPackage), Property::DontEnum | Property::OnlyV8);
    ObjectPtr geom = newObject(objectProto);
    flashPackage->setOwn(key("geom"), "geom", Value(geom));
    ObjectPtr external = newObject(objectProto);
    flashPackage->setOwn(key("external"), "external", Value(external));

    // ---- flash.geom.ColorTransform
    ObjectPtr ctProto = newObject(objectProto);
    ObjectPtr ct = newFunction(
        [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
            if (!t)
                return Value();
            t->type = Object::Type::Other;
            // Multipliers of 1 and offsets of 0 change no colour. Filling all eight first also
            // gives the loop below existing elements to assign to, and sets the size
            // isColorTransform asks for.
            t->elements = {Value(1.0), Value(1.0), Value(1.0), Value(1.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0)};
            // Fewer than eight arguments leave the identity.
            if (a.size() >= 8)
                for (std::size_t i = 0; i < 8; ++i)
                    t->elements[i] = Value(e.toNumber(a[i]));
            return Value(t);
        },
        ctProto);
    geom->setOwn(key("ColorTransform"), "ColorTransform", Value(ct));
    for (std::size_t i = 0; i < 8; ++i) {
        // The index is captured by value, so each getter and setter keeps its own slot in
        // `elements` after the loop has moved on.
        accessor(
            ctProto, kColorFields[i],
            [i](ScriptEngine&, const ObjectPtr& t, Args&) { return isColorTransform(t) ? t->elements[i] : Value(); },
            [i](ScriptEngine& e, const ObjectPtr& t, Args& a) {
                if (isColorTransform(t) && !a.empty())
                    t->elements[i] = Value(e.toNumber(a[0]));
                return Value();
            });
    }
    accessor(
        ctProto, "rgb",
        [](ScriptEngine& e, const ObjectPtr& t, Args&) {
            if (!isColorTransform(t))
                return Value();
            // Packs the three offsets alone; multipliers and alpha play no part. Offsets 255, 128
            // and 0 give 0xFF8000, or 16744448. The result is a signed 32-bit number, so a blue
            // offset of -1 with the others at 0 reads as -1.
            const std::int32_t r = toInt32(e.toNumber(t->elements[4]));
            const std::int32_t g = toInt32(e.toNumber(t->elements[5]));
            const std::int32_t b = toInt32(e.toNumber(t->elements[6]));
            return Value(static_cast<double>(static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b))));
        },
        [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
            if (!isColorTransform(t) || a.empty())
                return Value();
            // Zeroed multipliers drop the original colour and the offsets supply the new one:
            // 0x336699 sets them to 51, 102 and 153. Bits above the lowest 24 are ignored, and the
            // alpha multiplier and offset keep their values.
            const auto v = static_cast<std::uint32_t>(toInt32(e.toNumber(a[0])));
            for (std::size_t i = 0; i < 3; ++i)
                t->elements[i] = Value(0.0);
            t->elements[4] = Value(static_cast<double>((v >> 16) & 0xff));
            t->elements[5] = Value(static_cast<double>((v >> 8) & 0xff));
            t->elements[6] = Value(static_cast<double>(v & 0xff));
            return Value();
        });
    method(ctProto, "toString", [](ScriptEngine& e, const ObjectPtr& t, Args&) {
        if (!isColorTransform(t))
            return Value();
        std::string s = "(";
        for (std::size_t i = 0; i < 8; ++i)
            s += std::string(i ? ", " : "") + kColorFields[i] + "=" + e.toString(t->elements[i]);
        return Value(s + ")");
    });
    method(ctProto, "concat", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!isColorTransform(t) || a.empty() || !a[0].isObject() || !isColorTransform(a[0].o))
            return Value();
        // A copy, because the argument may be this same object: reading it in place would then
        // pick up elements the loop has already changed.
        const std::vector<Value> o = a[0].o->elements;
        for (std::size_t i = 0; i < 4; ++i) {
            // The combined transform applies the argument first and this one after it. With
            // multiplier 0.5 and offset 10 here, and 0.5 and 20 in the argument, the offset
            // becomes 10 + 0.5 * 20 = 20 and the multiplier 0.25. The old multiplier is kept in m
            // because both results need it.
            const double m = e.toNumber(t->elements[i]);
            t->elements[i + 4] = Value(e.toNumber(t->elements[i + 4]) + m * e.toNumber(o[i + 4]));
            t->elements[i] = Value(m * e.toNumber(o[i]));
        }
        return Value();
    });

    // ---- flash.geom.Transform: a clip's matrix and colours as objects.
    ObjectPtr transformProto = newObject(objectProto);
    ObjectPtr transform = newFunction(
        [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
            // Only a clip is remembered; with any other argument the object is still made, but has
            // no "__clip". DontEnum keeps the member out of for..in loops.
            if (t && !a.empty() && e.clipOf(a[0]))
                t->setOwn(e.key("__clip"), "__clip", a[0], Property::DontEnum);
            return Value(t);
        },
        transformProto);
    geom->setOwn(key("Transform"), "Transform", Value(transform));

    // ---- flash.external.ExternalInterface: no container page to call.
    ObjectPtr eiProto = newObject(objectProto);
    ObjectPtr ei = newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); }, eiProto);
    external->setOwn(key("ExternalInterface"), "ExternalInterface", Value(ei));
    const std::uint16_t hidden = Property::DontEnum | Property::OnlyV8;
    // These names exist so that a script can look them up and call them; each ignores its
    // arguments and returns undefined.
    for (const char* name : {"addCallback", "_argumentsToAS", "_argumentsToXML", "_arrayToAS", "_arrayToJS",
             "_arrayToXML", "_callIn", "_callOut", "_escapeXML", "_evalJS", "_initJS", "_jsQuoteString",
             "_objectToAS", "_objectToJS", "_objectToXML", "_toAS", "_toJS", "_toXML", "_unescapeXML"})
        method(ei, name, [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); }, hidden);
    // Answers null, unlike the undefined of the functions above, and takes the default flags, so
    // it is not marked OnlyV8 as they are.
    method(ei, "call", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value::null(); });
    // Lets a movie that asks first learn that there is no container to call.
    ei->setOwn(key("available"), "available", Value(false), hidden);
    ei->setOwn(key("_objectID"), "_objectID", Value::null(), hidden);

    // Both add to the package object, so they run once it exists.
    installFilterClasses(*this, flashPackage);
    installBitmapClasses(*this, flashPackage);
}

} // namespace flash
