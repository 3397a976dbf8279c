// flash.geom.Point, and what Point, Rectangle and Matrix share. The
// player's own classes keep their fields as plain, enumerable properties
// that a script may set to anything, and compute what derives from them the
// way a script would: arithmetic turns the fields into numbers, comparisons
// with NaN answer undefined, and a value given is stored as it came.

#include "Player/Script/Classes/ScriptGeom.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <array>
#include <cmath>

namespace flash {

namespace geom {

Value arg(const Args& a, std::size_t i)
{
    return i < a.size() ? a[i] : Value();
}

double num(ScriptEngine& e, const Value& object, const char* name)
{
    return e.toNumber(e.getMember(object, name));
}

Value field(ScriptEngine& e, const ObjectPtr& t, const char* name)
{
    return e.getMember(Value(t), name);
}

Value less(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return Value();
    return Value(a < b);
}

Value allOf(ScriptEngine& e, std::initializer_list<Value> terms)
{
    Value last;
    for (const Value& v : terms) {
        last = v;
        if (!e.toBool(v))
            return v;
    }
    return last;
}

Value notLess(double a, double b)
{
    const Value v = less(a, b);
    return v.isUndefined() ? v : Value(!v.b);
}

double lowest(double a, double b)
{
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b);
}
double highest(double a, double b)
{
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
}

Value make(ScriptEngine& e, const std::weak_ptr<Object>& ctor, std::vector<Value> args)
{
    ObjectPtr c = ctor.lock();
    return c ? e.construct(Value(c), std::move(args)) : Value();
}

bool isInstance(ScriptEngine& e, const Value& v, const std::weak_ptr<Object>& ctor)
{
    ObjectPtr c = ctor.lock();
    return c && v.isObject() && e.instanceOf(v, c);
}

std::string describe(
    ScriptEngine& e, const ObjectPtr& t, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    std::string s = "(";
    bool first = true;
    for (const auto& [label, name] : fields) {
        s += std::string(first ? "" : ", ") + label + "=" + e.toString(field(e, t, name));
        first = false;
    }
    return s + ")";
}

void initFields(ScriptEngine& e, const ObjectPtr& t, const Args& a, std::span<const FieldDefault> fields)
{
    if (!t)
        return;
    std::size_t i = 0;
    for (const FieldDefault& f : fields) {
        e.put(t, f.name, a.empty() ? Value(f.fallback) : arg(a, i));
        ++i;
    }
}

ObjectPtr makeClass(ScriptEngine& e, const ObjectPtr& geom, const char* name, NativeMethod ctor,
    std::span<const ClassMember> members, std::weak_ptr<Object>& slot)
{
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr klass = e.newFunction(ctor, proto);
    geom->setOwn(e.key(name), name, Value(klass));
    slot = klass;
    installMembers(e, proto, members);
    return klass;
}

} // namespace geom

namespace {

using namespace geom;

// ---- Point

constexpr FieldDefault kPointFields[] = {{"x", 0.0}, {"y", 0.0}};

Value pointConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    initFields(en, t, a, kPointFields);
    return Value();
}

Value pointToString(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return Value(describe(en, t, {{"x", "x"}, {"y", "y"}}));
}

Value pointLength(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const double x = num(en, Value(t), "x"), y = num(en, Value(t), "y");
    return Value(std::sqrt(x * x + y * y));
}

Value pointClone(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return make(en, en.classTables.point, {field(en, t, "x"), field(en, t, "y")});
}

Value pointMoved(ScriptEngine& en, const ObjectPtr& t, Args& a, int sign)
{
    const Value p = arg(a, 0);
    return make(en, en.classTables.point,
        {Value(num(en, Value(t), "x") + sign * num(en, p, "x")),
            Value(num(en, Value(t), "y") + sign * num(en, p, "y"))});
}

Value pointAdd(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return pointMoved(en, t, a, 1);
}

Value pointSubtract(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return pointMoved(en, t, a, -1);
}

// Whatever has the same x and y equals a point, its class and type unasked;
// the fields compare strictly, so a number never equals its text.
Value pointEquals(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const Value p = arg(a, 0);
    return Value(en.strictEquals(field(en, t, "x"), en.getMember(p, "x"))
                 && en.strictEquals(field(en, t, "y"), en.getMember(p, "y")));
}

// The length is read as a member, so a point-like object without one, or a
// subclass with its own, scales by what it answers.
Value pointNormalize(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const double length = num(en, Value(t), "length");
    if (length > 0) {
        const double x = num(en, Value(t), "x"), y = num(en, Value(t), "y");
        const double scale = en.toNumber(arg(a, 0)) / length;
        en.put(t, "x", Value(x * scale));
        en.put(t, "y", Value(y * scale));
    }
    return Value();
}

Value pointOffset(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    en.put(t, "x", Value(num(en, Value(t), "x") + en.toNumber(arg(a, 0))));
    en.put(t, "y", Value(num(en, Value(t), "y") + en.toNumber(arg(a, 1))));
    return Value();
}

// The first point's subtract and the difference's length, looked up as
// members: what is not a point (null, a plain object) answers undefined.
Value pointDistance(ScriptEngine& en, const ObjectPtr&, Args& a)
{
    if (a.size() < 2)
        return Value(std::nan(""));
    const Value difference = en.callMethod(a[0], "subtract", {a[1]});
    return en.getMember(difference, "length");
}

Value pointInterpolate(ScriptEngine& en, const ObjectPtr&, Args& a)
{
    const double f = en.toNumber(arg(a, 2));
    const double x1 = num(en, arg(a, 0), "x"), y1 = num(en, arg(a, 0), "y");
    const double x2 = num(en, arg(a, 1), "x"), y2 = num(en, arg(a, 1), "y");
    return make(en, en.classTables.point, {Value(x2 + f * (x1 - x2)), Value(y2 + f * (y1 - y2))});
}

Value pointPolar(ScriptEngine& en, const ObjectPtr&, Args& a)
{
    const double length = en.toNumber(arg(a, 0)), angle = en.toNumber(arg(a, 1));
    return make(en, en.classTables.point, {Value(length * std::cos(angle)), Value(length * std::sin(angle))});
}

const ClassMember kPointMembers[] = {
    classMethod("toString", pointToString),
    classAccessor("length", pointLength, nullptr),
    classMethod("clone", pointClone),
    classMethod("add", pointAdd),
    classMethod("subtract", pointSubtract),
    classMethod("equals", pointEquals),
    classMethod("normalize", pointNormalize),
    classMethod("offset", pointOffset),
};

const ClassMember kPointStatics[] = {
    classMethod("distance", pointDistance),
    classMethod("interpolate", pointInterpolate),
    classMethod("polar", pointPolar),
};

} // namespace

void installGeomClasses(ScriptEngine& e, const ObjectPtr& geom)
{
    ObjectPtr point = makeClass(e, geom, "Point", pointConstruct, kPointMembers, e.classTables.point);
    installMembers(e, point, kPointStatics);
    installRectangle(e, geom);
    installMatrix(e, geom);
}

} // namespace flash
