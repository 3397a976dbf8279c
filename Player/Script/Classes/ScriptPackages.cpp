// The flash.* packages of the virtual machine: flash.geom (Transform,
// ColorTransform) and flash.external (ExternalInterface, which has no page to
// talk to here); flash.filters and flash.display are made in ScriptFilters.cpp
// and ScriptBitmap.cpp. The package is a version 8 name; older movies see it only
// when they clear its flags with ASSetPropFlags.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Script/Classes/ScriptGraphics.h"
#include "Player/Script/Classes/ScriptHostClasses.h"
#include "Player/Script/Classes/ScriptNet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

// ColorTransform keeps its eight numbers in `elements`, in this order.
const char* const kColorFields[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
    "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

bool isColorTransform(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Other && t->elements.size() == 8;
}

// A ColorTransform's numbers, read out before anything runs a script: the
// Array methods called on it may change its storage meanwhile.
std::optional<std::array<double, 8>> colorNumbers(const ObjectPtr& t)
{
    if (!isColorTransform(t))
        return std::nullopt;
    std::array<double, 8> out{};
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = t->elements[i].isNumber() ? t->elements[i].n : std::nan("");
    return out;
}

// Stores one of them back, when the object still is one.
void setColorNumber(const ObjectPtr& t, std::size_t i, double v)
{
    if (isColorTransform(t) && i < 8)
        t->elements[i] = Value(v);
}

// The five entities, each way; anything else stays as written.
const std::pair<char, const char*> kEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};

std::string escapeXml(const std::string& s)
{
    std::string out;
    for (char c : s) {
        const auto* hit =
            std::find_if(std::begin(kEntities), std::end(kEntities), [c](const auto& en) { return en.first == c; });
        out += hit != std::end(kEntities) ? std::string(hit->second) : std::string(1, c);
    }
    return out;
}

std::string unescapeXml(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto* hit = std::find_if(std::begin(kEntities), std::end(kEntities),
            [&](const auto& en) { return s.compare(i, std::strlen(en.second), en.second) == 0; });
        if (hit != std::end(kEntities)) {
            out += hit->first;
            i += std::strlen(hit->second);
        } else {
            out += s[i++];
        }
    }
    return out;
}

// One of ExternalInterface's XML forms of a value. The array forms walk
// indexes up to `length` (the arguments form from 1, after the function's
// name), the object form what for..in lists; _toXML picks by type, anything
// with a length being an array.
std::string externalXml(ScriptEngine& e, std::string_view form, const Value& v, int depth = 0)
{
    // A value that holds itself is written to this depth.
    if (depth > 64 || e.budgetExceeded())
        return {};
    const auto length = [&] { return e.toNumber(e.getMember(v, "length")); };
    if (form == "_arrayToXML" || form == "_argumentsToXML") {
        const bool args = form == "_argumentsToXML";
        std::string out = args ? "<arguments>" : "<array>";
        const double n = std::min(length(), 1e6);
        for (double i = args ? 1 : 0; i < n; ++i) {
            const std::string index = e.toString(Value(i));
            const std::string item = externalXml(e, "_toXML", e.getMember(v, index), depth + 1);
            out += args ? item : "<property id=\"" + index + "\">" + item + "</property>";
            if (out.size() > e.limits().maxStringLength)
                break;
        }
        return out + (args ? "</arguments>" : "</array>");
    }
    if (form == "_objectToXML") {
        std::string out = "<object>";
        if (v.isObject()) {
            const std::vector<std::string> names = e.enumerate(v.o);
            for (auto it = names.rbegin(); it != names.rend() && out.size() <= e.limits().maxStringLength; ++it)
                out += "<property id=\"" + *it + "\">" + externalXml(e, "_toXML", e.getMember(v, *it), depth + 1)
                       + "</property>";
        }
        return out + "</object>";
    }
    switch (v.kind) {
    case Value::Kind::Undefined: return "<undefined/>";
    case Value::Kind::Null: return "<null/>";
    case Value::Kind::Bool: return v.b ? "<true/>" : "<false/>";
    case Value::Kind::Number: return "<number>" + e.toString(v) + "</number>";
    case Value::Kind::String:
        return "<string>" + (v.str().empty() ? std::string("null") : escapeXml(v.str())) + "</string>";
    case Value::Kind::Object: break;
    }
    if (v.o->isFunction())
        return "<null/>";
    return externalXml(e, e.getMember(v, "length").isUndefined() ? "_objectToXML" : "_arrayToXML", v, depth + 1);
}

// ---- flash.geom.ColorTransform
Value colorTransformConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // Called as a function it makes nothing.
    if (!t || !e.constructing(t))
        return Value();
    // Fewer than eight arguments leave the identity.
    std::vector<Value> numbers{
        Value(1.0), Value(1.0), Value(1.0), Value(1.0), Value(0.0), Value(0.0), Value(0.0), Value(0.0)};
    if (a.size() >= 8)
        for (std::size_t i = 0; i < 8; ++i)
            numbers[i] = Value(e.toNumber(a[i]));
    t->type = Object::Type::Other;
    t->elements = std::move(numbers);
    return Value(t);
}

// The accessor of kColorFields[i].
template <std::size_t i> Value colorGet(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return isColorTransform(t) ? t->elements[i] : Value();
}

template <std::size_t i> Value colorSet(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (isColorTransform(t) && !a.empty()) {
        const double v = e.toNumber(a[0]);
        setColorNumber(t, i, v);
    }
    return Value();
}

template <std::size_t i> ClassMember colorField()
{
    return classAccessor(kColorFields[i], colorGet<i>, colorSet<i>, 5, 0);
}

Value colorRgb(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const auto n = colorNumbers(t);
    if (!n)
        return Value();
    // The offsets are added in place, not masked: one past a channel's
    // range spills into the next, and the sum reads as unsigned.
    const auto r = static_cast<std::uint32_t>(toInt32((*n)[4]));
    const auto g = static_cast<std::uint32_t>(toInt32((*n)[5]));
    const auto b = static_cast<std::uint32_t>(toInt32((*n)[6]));
    return Value(static_cast<double>((r << 16) + (g << 8) + b));
}

Value colorSetRgb(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!isColorTransform(t) || a.empty())
        return Value();
    const auto v = static_cast<std::uint32_t>(toInt32(e.toNumber(a[0])));
    for (std::size_t i = 0; i < 3; ++i)
        setColorNumber(t, i, 0.0);
    setColorNumber(t, 4, static_cast<double>((v >> 16) & 0xff));
    setColorNumber(t, 5, static_cast<double>((v >> 8) & 0xff));
    setColorNumber(t, 6, static_cast<double>(v & 0xff));
    return Value();
}

Value colorConcat(ScriptEngine&, const ObjectPtr& t, Args& a)
{
    const auto mine = colorNumbers(t);
    const auto other = a.empty() || !a[0].isObject() ? std::nullopt : colorNumbers(a[0].o);
    if (!mine || !other)
        return Value();
    for (std::size_t i = 0; i < 4; ++i) {
        const double m = (*mine)[i];
        setColorNumber(t, i + 4, (*mine)[i + 4] + m * (*other)[i + 4]);
        setColorNumber(t, i, m * (*other)[i]);
    }
    return Value();
}

Value colorToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    const auto n = colorNumbers(t);
    if (!n)
        return Value();
    std::string s = "(";
    for (std::size_t i = 0; i < 8; ++i)
        s += std::string(i ? ", " : "") + kColorFields[i] + "=" + e.toString(Value((*n)[i]));
    return Value(s + ")");
}

// Its members enumerate in the reverse of this order.
const ClassMember kColorTransformMembers[] = {
    colorField<3>(),
    colorField<0>(),
    colorField<1>(),
    colorField<2>(),
    colorField<7>(),
    colorField<4>(),
    colorField<5>(),
    colorField<6>(),
    classAccessor("rgb", colorRgb, colorSetRgb, 5, 0),
    classMethod("concat", colorConcat, 5, 0),
    classMethod("toString", colorToString, 5, 0),
};

// ---- flash.geom.Transform: a clip's matrix and colours as objects.
Value transformConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || !e.constructing(t))
        return Value();
    // Without a clip to speak of, `new` answers nothing.
    if (a.empty() || !e.clipOf(a[0])) {
        e.constructionRefused = true;
        return Value();
    }
    t->setOwn(e.key("__clip"), "__clip", a[0], Property::DontEnum);
    return Value(t);
}

// ---- flash.external.ExternalInterface: no container page to call.
Value answerThis(ScriptEngine&, const ObjectPtr& t, Args&)
{
    return Value(t);
}

Value externalNothing(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value();
}

// With no page, no function can be offered to one.
Value externalRefused(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value(false);
}

// The helpers that write a call's values as the container's XML: they
// answer as they would with a page to talk to, and are the same here.
Value externalXmlOf(std::string_view form, ScriptEngine& e, Args& a)
{
    return e.checkString(externalXml(e, form, a.empty() ? Value() : a[0]));
}

Value externalArrayToXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return externalXmlOf("_arrayToXML", e, a);
}

Value externalArgumentsToXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return externalXmlOf("_argumentsToXML", e, a);
}

Value externalObjectToXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return externalXmlOf("_objectToXML", e, a);
}

Value externalToXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return externalXmlOf("_toXML", e, a);
}

Value externalEscapeXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    const std::string s = a.empty() ? std::string() : e.toString(a[0]);
    return s.empty() ? Value::null() : e.checkString(escapeXml(s));
}

Value externalUnescapeXml(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    const std::string s = a.empty() ? std::string() : e.toString(a[0]);
    return s.empty() ? Value::null() : e.checkString(unescapeXml(s));
}

Value externalCall(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value::null();
}

// What came with version 8 movies, hidden from older ones.
const ClassMember kExternalInterfaceStatics[] = {
    classMethod("addCallback", externalRefused, 8),
    classMethod("_argumentsToAS", externalNothing, 8),
    classMethod("_arrayToAS", externalNothing, 8),
    classMethod("_arrayToJS", externalNothing, 8),
    classMethod("_callIn", externalNothing, 8),
    classMethod("_callOut", externalNothing, 8),
    classMethod("_evalJS", externalNothing, 8),
    classMethod("_initJS", externalNothing, 8),
    classMethod("_jsQuoteString", externalNothing, 8),
    classMethod("_objectToAS", externalNothing, 8),
    classMethod("_objectToJS", externalNothing, 8),
    classMethod("_toAS", externalNothing, 8),
    classMethod("_toJS", externalNothing, 8),
    classMethod("_arrayToXML", externalArrayToXml, 8),
    classMethod("_argumentsToXML", externalArgumentsToXml, 8),
    classMethod("_objectToXML", externalObjectToXml, 8),
    classMethod("_toXML", externalToXml, 8),
    classMethod("_escapeXML", externalEscapeXml, 8),
    classMethod("_unescapeXML", externalUnescapeXml, 8),
    classMethod("call", externalCall),
};

} // namespace

void ScriptEngine::installPackages()
{
    ObjectPtr flashPackage = newObject(objectProto);
    global->setOwn(key("flash"), "flash", Value(flashPackage), Property::DontEnum | Property::OnlyV8);
    ObjectPtr geom = newObject(objectProto);
    flashPackage->setOwn(key("geom"), "geom", Value(geom));
    ObjectPtr external = newObject(objectProto);
    flashPackage->setOwn(key("external"), "external", Value(external));
    ObjectPtr net = newObject(objectProto);
    flashPackage->setOwn(key("net"), "net", Value(net));

    ObjectPtr ctProto = newObject(objectProto);
    ObjectPtr ct = newFunction(colorTransformConstruct, ctProto);
    geom->setOwn(key("ColorTransform"), "ColorTransform", Value(ct));
    installMembers(*this, ctProto, kColorTransformMembers);
    classTables.colorTransform = ct;
    ObjectPtr transformProto = newObject(objectProto);
    ObjectPtr transform = newFunction(transformConstruct, transformProto);
    geom->setOwn(key("Transform"), "Transform", Value(transform));
    classTables.transform = transform;

    ObjectPtr eiProto = newObject(objectProto);
    ObjectPtr ei = newFunction(answerThis, eiProto);
    external->setOwn(key("ExternalInterface"), "ExternalInterface", Value(ei));
    installMembers(*this, ei, kExternalInterfaceStatics);
    const std::uint16_t hidden = Property::DontEnum | Property::OnlyV8;
    ei->setOwn(key("available"), "available", Value(false), hidden);
    ei->setOwn(key("_objectID"), "_objectID", Value::null(), hidden);

    installGeomClasses(*this, geom);
    installHostClasses(*this);
    installFileReference(*this, net);
    installXmlSocket(*this);
    installNetConnection(*this);
    installFilterClasses(*this, flashPackage);
    installBitmapClasses(*this, flashPackage);
    installClipCache(*this);
}

bool isColorTransformObject(const Value& v)
{
    return v.isObject() && isColorTransform(v.o);
}

} // namespace flash
