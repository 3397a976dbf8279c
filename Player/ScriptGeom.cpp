// flash.geom.Point, Rectangle and Matrix. The player's own classes keep their
// fields as plain, enumerable properties that a script may set to anything,
// and compute what derives from them the way a script would: arithmetic turns
// the fields into numbers, comparisons with NaN answer undefined, and a value
// given is stored as it came.

#include "Player/ScriptGraphics.h"

#include <array>
#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

// The methods share one of these through their closures. The pointers are weak because a
// constructor leads to its prototype, on to the methods and so back to this struct; strong ones
// would close that ring and keep it all alive.
struct GeomClasses {
    std::weak_ptr<Object> point, rectangle, matrix; // constructors
};

// A missing argument reads as undefined, so the methods can index freely without checking how many
// were passed.
Value arg(const Args& a, std::size_t i)
{
    return i < a.size() ? a[i] : Value();
}

// This reads one member of any value and turns it into a number. Both steps may run script,
// through a getter or a valueOf, so two reads of the same field need not agree.
double num(ScriptEngine& e, const Value& object, const char* name)
{
    return e.toNumber(e.getMember(object, name));
}

// Unlike num, this leaves the value unconverted, so a field set to the string "5" is copied or
// printed as that string.
Value field(ScriptEngine& e, const ObjectPtr& t, const char* name)
{
    return e.getMember(Value(t), name);
}

// a < b as the virtual machine answers it: undefined when either is NaN.
Value less(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return Value();
    return Value(a < b);
}

// a && b && ...: the first operand that is false, else the last.
Value allOf(ScriptEngine& e, std::initializer_list<Value> terms)
{
    // The terms are all computed before the call, so stopping early skips no reads; it only picks
    // the answer. An undefined term counts as false and is returned as undefined, unless a false
    // term came before it.
    Value last;
    for (const Value& v : terms) {
        last = v;
        if (!e.toBool(v))
            return v;
    }
    return last;
}

// This is a >= b, built from less so that undefined passes through. A bare negation would turn the
// undefined of a NaN into true.
Value notLess(double a, double b)
{
    const Value v = less(a, b);
    return v.isUndefined() ? v : Value(!v.b);
}

// Minimum and maximum that keep a NaN.
double lowest(double a, double b)
{
    // std::min gives its first argument when the comparison fails, so std::min(1, NaN) would be 1
    // and the NaN lost. highest tests first for the same reason.
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b);
}
double highest(double a, double b)
{
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
}

// Results are built by the constructor remembered at installation, whatever a script has since put
// under the class's name. An empty list gives the class's default fields; if the constructor is
// gone, the result is undefined.
Value make(ScriptEngine& e, const std::weak_ptr<Object>& ctor, std::vector<Value> args)
{
    ObjectPtr c = ctor.lock();
    return c ? e.construct(Value(c), std::move(args)) : Value();
}

// The equals methods ask this first, so a plain object with the same fields is never equal to a
// Point or a Rectangle.
bool isInstance(ScriptEngine& e, const Value& v, const std::weak_ptr<Object>& ctor)
{
    ObjectPtr c = ctor.lock();
    return c && v.isObject() && e.instanceOf(v, c);
}

// Label and field name are separate because Rectangle prints short labels: "(x=0, y=0, w=10,
// h=5)". The fields are printed as stored, without a conversion to numbers.
std::string describe(ScriptEngine& e, const ObjectPtr& t, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    std::string s = "(";
    bool first = true;
    for (const auto& [label, name] : fields) {
        s += std::string(first ? "" : ", ") + label + "=" + e.toString(field(e, t, name));
        first = false;
    }
    return s + ")";
}

} // namespace

void installGeomClasses(ScriptEngine& e, const ObjectPtr& geom)
{
    auto classes = std::make_shared<GeomClasses>();
    auto method = [&e](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(e.key(name), name, Value(e.newFunction(std::move(f))), Property::DontEnum);
    };
    // The slot is created with an undefined value and then given its getter and setter. A property
    // that cannot be assigned, such as a Point's length, passes a setter that does nothing.
    auto accessor = [&e](const ObjectPtr& o, const char* name, NativeFunction get, NativeFunction set) {
        Property& p = o->setOwn(e.key(name), name, Value(), Property::DontEnum);
        p.getter = e.newFunction(std::move(get));
        p.setter = e.newFunction(std::move(set));
    };
    auto makeClass = [&e, &geom](const char* name, std::initializer_list<std::pair<const char*, double>> fields,
                         std::weak_ptr<Object>& slot) {
        ObjectPtr proto = e.newObject(e.objectProto);
        // The constructor below runs long after this call, when the array behind the initializer
        // list is gone, so it needs a copy of its own.
        std::vector<std::pair<const char*, double>> f(fields);
        ObjectPtr ctor = e.newFunction(
            [f](ScriptEngine& en, const ObjectPtr& t, Args& a) {
                if (!t)
                    return Value();
                std::size_t i = 0;
                for (const auto& [n, fallback] : f) {
                    // The defaults count only when there are no arguments at all: new Point() is
                    // 0, 0 but new Point(3) has x 3 and y undefined.
                    en.put(t, n, a.empty() ? Value(fallback) : arg(a, i));
                    ++i;
                }
                return Value();
            },
            proto);
        geom->setOwn(e.key(name), name, Value(ctor));
        slot = ctor;
        return proto;
    };

    // ---- Point
    ObjectPtr point = makeClass("Point", {{"x", 0.0}, {"y", 0.0}}, classes->point);
    method(point, "toString", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
        return Value(describe(en, t, {{"x", "x"}, {"y", "y"}}));
    });
    accessor(
        point, "length",
        [](ScriptEngine& en, const ObjectPtr& t, Args&) {
            const double x = num(en, Value(t), "x"), y = num(en, Value(t), "y");
            return Value(std::sqrt(x * x + y * y));
        },
        [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    method(point, "clone", [classes](ScriptEngine& en, const ObjectPtr& t, Args&) {
        return make(en, classes->point, {field(en, t, "x"), field(en, t, "y")});
    });
    // One body serves both methods, with sign as 1 or -1: (5, 7) subtract (2, 3) gives (3, 4). The
    // fields become numbers first, so "5" plus 1 is 6 and not "51".
    for (int sign : {1, -1})
        method(point, sign > 0 ? "add" : "subtract", [classes, sign](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            const Value p = arg(a, 0);
            return make(en, classes->point, {Value(num(en, Value(t), "x") + sign * num(en, p, "x")),
                Value(num(en, Value(t), "y") + sign * num(en, p, "y"))});
        });
    method(point, "equals", [classes](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const Value p = arg(a, 0);
        if (!isInstance(en, p, classes->point))
            return Value(false);
        // Fields are compared loosely and as stored, so an x of 5 equals an x of "5".
        return Value(en.looseEquals(field(en, t, "x"), en.getMember(p, "x"))
            && en.looseEquals(field(en, t, "y"), en.getMember(p, "y")));
    });
    method(point, "normalize", [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const double x = num(en, Value(t), "x"), y = num(en, Value(t), "y");
        const double length = std::sqrt(x * x + y * y);
        // A length of zero or NaN fails this test, which leaves the point as it is and avoids the
        // division. Otherwise (3, 4) normalized to 10 has length 5 and scale 2 and becomes (6, 8).
        if (length > 0) {
            const double scale = en.toNumber(arg(a, 0)) / length;
            en.put(t, "x", Value(x * scale));
            en.put(t, "y", Value(y * scale));
        }
        return Value();
    });
    method(point, "offset", [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        en.put(t, "x", Value(num(en, Value(t), "x") + en.toNumber(arg(a, 0))));
        en.put(t, "y", Value(num(en, Value(t), "y") + en.toNumber(arg(a, 1))));
        return Value();
    });
    // The property just set on geom keeps the constructor alive, so the lock succeeds here. The
    // methods added to it are called on the class, not on a point.
    ObjectPtr pointCtor = classes->point.lock();
    method(pointCtor, "distance", [](ScriptEngine& en, const ObjectPtr&, Args& a) {
        const double dx = num(en, arg(a, 0), "x") - num(en, arg(a, 1), "x");
        const double dy = num(en, arg(a, 0), "y") - num(en, arg(a, 1), "y");
        return Value(std::sqrt(dx * dx + dy * dy));
    });
    method(pointCtor, "interpolate", [classes](ScriptEngine& en, const ObjectPtr&, Args& a) {
        const double f = en.toNumber(arg(a, 2));
        const double x1 = num(en, arg(a, 0), "x"), y1 = num(en, arg(a, 0), "y");
        const double x2 = num(en, arg(a, 1), "x"), y2 = num(en, arg(a, 1), "y");
        // The fraction counts from the second point towards the first: 1 gives the first, 0 the
        // second. Between x 0 and x 10, a fraction of 0.25 gives 10 + 0.25 * (0 - 10) = 7.5.
        return make(en, classes->point, {Value(x2 + f * (x1 - x2)), Value(y2 + f * (y1 - y2))});
    });
    method(pointCtor, "polar", [classes](ScriptEngine& en, const ObjectPtr&, Args& a) {
        const double length = en.toNumber(arg(a, 0)), angle = en.toNumber(arg(a, 1));
        // The angle is in radians, as std::cos and std::sin take it.
        return make(en, classes->point, {Value(length * std::cos(angle)), Value(length * std::sin(angle))});
    });

    // ---- Rectangle
    ObjectPtr rect = makeClass("Rectangle", {{"x", 0.0}, {"y", 0.0}, {"width", 0.0}, {"height", 0.0}}, classes->rectangle);
    method(rect, "toString", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
        return Value(describe(en, t, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}}));
    });
    // These take any value with the right fields, so they work on an argument that is not a
    // Rectangle as well as on this.
    auto right = [](ScriptEngine& en, const Value& r) { return num(en, r, "x") + num(en, r, "width"); };
    auto bottom = [](ScriptEngine& en, const Value& r) { return num(en, r, "y") + num(en, r, "height"); };
    // The near edges move the origin and keep the far edge; the far edges change the size.
    struct Axis {
        const char *nearEdge, *farEdge, *origin, *size;
    };
    // The same accessors serve both axes. The closures copy ax, since they outlive the loop and
    // its temporary list.
    for (const Axis& ax : {Axis{"left", "right", "x", "width"}, Axis{"top", "bottom", "y", "height"}}) {
        auto far = [ax](ScriptEngine& en, const Value& r) { return num(en, r, ax.origin) + num(en, r, ax.size); };
        accessor(
            rect, ax.nearEdge, [ax](ScriptEngine& en, const ObjectPtr& t, Args&) { return field(en, t, ax.origin); },
            [ax, far](ScriptEngine& en, const ObjectPtr& t, Args& a) {
                // The far edge has to be read before either field changes. With x 10 and width 20,
                // setting left to 15 keeps 30, so the width becomes 15 and x becomes 15.
                const double kept = far(en, Value(t));
                en.put(t, ax.size, Value(kept - en.toNumber(arg(a, 0))));
                en.put(t, ax.origin, arg(a, 0));
                return Value();
            });
        accessor(
            rect, ax.farEdge, [far](ScriptEngine& en, const ObjectPtr& t, Args&) { return Value(far(en, Value(t))); },
            [ax](ScriptEngine& en, const ObjectPtr& t, Args& a) {
                // The origin stays: with x 10, setting right to 40 makes the width 30.
                en.put(t, ax.size, Value(en.toNumber(arg(a, 0)) - num(en, Value(t), ax.origin)));
                return Value();
            });
    }
    accessor(
        rect, "topLeft",
        [classes](ScriptEngine& en, const ObjectPtr& t, Args&) {
            return make(en, classes->point, {field(en, t, "x"), field(en, t, "y")});
        },
        [right, bottom](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            // Both far edges are taken before x and y are overwritten, or the sizes would be
            // measured from the new corner. A 10 by 10 rectangle at the origin given topLeft (2,
            // 3) becomes 8 by 7.
            const double farX = right(en, Value(t)), farY = bottom(en, Value(t));
            // Each coordinate is fetched once, so the value stored and the one subtracted are the
            // same even if the argument has getters.
            const Value x = en.getMember(arg(a, 0), "x"), y = en.getMember(arg(a, 0), "y");
            en.put(t, "x", x);
            en.put(t, "y", y);
            en.put(t, "width", Value(farX - en.toNumber(x)));
            en.put(t, "height", Value(farY - en.toNumber(y)));
            return Value();
        });
    accessor(
        rect, "bottomRight",
        [classes, right, bottom](ScriptEngine& en, const ObjectPtr& t, Args&) {
            return make(en, classes->point, {Value(right(en, Value(t))), Value(bottom(en, Value(t)))});
        },
        [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            en.put(t, "width", Value(num(en, arg(a, 0), "x") - num(en, Value(t), "x")));
            en.put(t, "height", Value(num(en, arg(a, 0), "y") - num(en, Value(t), "y")));
            return Value();
        });
    accessor(
        rect, "size",
        [classes](ScriptEngine& en, const ObjectPtr& t, Args&) {
            return make(en, classes->point, {field(en, t, "width"), field(en, t, "height")});
        },
        [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            // The point's x stands for the width and its y for the height, both stored
            // unconverted.
            en.put(t, "width", en.getMember(arg(a, 0), "x"));
            en.put(t, "height", en.getMember(arg(a, 0), "y"));
            return Value();
        });
    method(rect, "clone", [classes](ScriptEngine& en, const ObjectPtr& t, Args&) {
        return make(en, classes->rectangle,
            {field(en, t, "x"), field(en, t, "y"), field(en, t, "width"), field(en, t, "height")});
    });
    method(rect, "isEmpty", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
        // Asking for not greater than zero, instead of zero or less, makes a NaN size count as
        // empty too.
        return Value(!(num(en, Value(t), "width") > 0 && num(en, Value(t), "height") > 0));
    });
    method(rect, "setEmpty", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
        for (const char* n : {"x", "y", "width", "height"})
            en.put(t, n, Value(0.0));
        return Value();
    });
    method(rect, "equals", [classes](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const Value r = arg(a, 0);
        if (!isInstance(en, r, classes->rectangle))
            return Value(false);
        for (const char* n : {"x", "y", "width", "height"})
            if (!en.looseEquals(field(en, t, n), en.getMember(r, n)))
                return Value(false);
        return Value(true);
    });
    // The near edges belong to the rectangle and the far edges do not: with x 0 and width 10, 0 is
    // inside and 10 is outside. The answer may be undefined when a number is NaN, so it is a Value
    // and not a bool.
    auto containsAt = [right, bottom](ScriptEngine& en, const ObjectPtr& t, double x, double y) {
        const Value me(t);
        return allOf(en, {notLess(x, num(en, me, "x")), less(x, right(en, me)), notLess(y, num(en, me, "y")),
            less(y, bottom(en, me))});
    };
    method(rect, "contains", [containsAt](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        return containsAt(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)));
    });
    method(rect, "containsPoint", [containsAt](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        return containsAt(en, t, num(en, arg(a, 0), "x"), num(en, arg(a, 0), "y"));
    });
    method(rect, "containsRectangle", [right, bottom](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const Value me(t), r = arg(a, 0);
        // Here the far edges may coincide, unlike in containsAt, so a rectangle contains itself.
        return allOf(en, {notLess(num(en, r, "x"), num(en, me, "x")), notLess(num(en, r, "y"), num(en, me, "y")),
            notLess(right(en, me), right(en, r)), notLess(bottom(en, me), bottom(en, r))});
    });
    // inflate and offset take two numbers; their Point forms one point.
    using Change = void (*)(ScriptEngine&, const ObjectPtr&, double, double);
    // Change is a plain function pointer, so the lambdas passed in cannot capture anything. Both
    // methods end in the same change; only where the two numbers come from differs.
    auto byNumbersOrPoint = [&method, &rect](const char* name, const char* pointName, Change change) {
        method(rect, name, [change](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            change(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)));
            return Value();
        });
        method(rect, pointName, [change](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            change(en, t, num(en, arg(a, 0), "x"), num(en, arg(a, 0), "y"));
            return Value();
        });
    };
    // Each side moves out by the given amount, hence twice that for the size: x 10 and width 20
    // inflated by 5 become x 5 and width 30, with the centre still at 20. Negative amounts shrink.
    byNumbersOrPoint("inflate", "inflatePoint", [](ScriptEngine& en, const ObjectPtr& t, double dx, double dy) {
        const Value me(t);
        en.put(t, "x", Value(num(en, me, "x") - dx));
        en.put(t, "width", Value(num(en, me, "width") + 2 * dx));
        en.put(t, "y", Value(num(en, me, "y") - dy));
        en.put(t, "height", Value(num(en, me, "height") + 2 * dy));
    });
    byNumbersOrPoint("offset", "offsetPoint", [](ScriptEngine& en, const ObjectPtr& t, double dx, double dy) {
        en.put(t, "x", Value(num(en, Value(t), "x") + dx));
        en.put(t, "y", Value(num(en, Value(t), "y") + dy));
    });
    // The overlap, or an empty rectangle at the origin when there is none.
    auto overlap = [right, bottom](ScriptEngine& en, const ObjectPtr& t, const Value& r) {
        const Value me(t);
        const double l = highest(num(en, me, "x"), num(en, r, "x")), tp = highest(num(en, me, "y"), num(en, r, "y"));
        const double rt = lowest(right(en, me), right(en, r)), bt = lowest(bottom(en, me), bottom(en, r));
        // The sizes turn out negative when the two lie apart: spans 0 to 10 and 15 to 20 give 10 -
        // 15 = -5. Callers ask for more than zero, which rectangles that only touch, and NaN, fail
        // as well.
        return std::array<double, 4>{l, tp, rt - l, bt - tp};
    };
    method(rect, "intersection", [classes, overlap](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const auto o = overlap(en, t, arg(a, 0));
        if (!(o[2] > 0 && o[3] > 0))
            return make(en, classes->rectangle, {});
        return make(en, classes->rectangle, {Value(o[0]), Value(o[1]), Value(o[2]), Value(o[3])});
    });
    method(rect, "intersects", [overlap](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const auto o = overlap(en, t, arg(a, 0));
        return Value(o[2] > 0 && o[3] > 0);
    });
    method(rect, "union", [classes, right, bottom](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const Value me(t), r = arg(a, 0);
        // Empty rectangles get no special treatment, so a union with one of zero size at the
        // origin still stretches to the origin.
        const double l = lowest(num(en, me, "x"), num(en, r, "x")), tp = lowest(num(en, me, "y"), num(en, r, "y"));
        const double rt = highest(right(en, me), right(en, r)), bt = highest(bottom(en, me), bottom(en, r));
        return make(en, classes->rectangle, {Value(l), Value(tp), Value(rt - l), Value(bt - tp)});
    });

    // ---- Matrix
    ObjectPtr matrix = makeClass(
        "Matrix", {{"a", 1.0}, {"b", 0.0}, {"c", 0.0}, {"d", 1.0}, {"tx", 0.0}, {"ty", 0.0}}, classes->matrix);
    // This order is shared by cells, store and product, and clone passes its arguments in it, so
    // it must match the field list given to makeClass above. Being static, the array needs no
    // capture.
    static const char* const kCells[] = {"a", "b", "c", "d", "tx", "ty"};
    // All six fields are read into numbers before a method stores anything, so a matrix can be
    // concatenated with itself.
    auto cells = [](ScriptEngine& en, const Value& m) {
        std::array<double, 6> out{};
        for (std::size_t i = 0; i < 6; ++i)
            out[i] = num(en, m, kCells[i]);
        return out;
    };
    auto store = [](ScriptEngine& en, const ObjectPtr& t, const std::array<double, 6>& m) {
        for (std::size_t i = 0; i < 6; ++i)
            en.put(t, kCells[i], Value(m[i]));
    };
    // this, then m: the product the player's concat makes.
    auto product = [](const std::array<double, 6>& p, const std::array<double, 6>& m) {
        // Points are rows, so p acts first and m second. Scaling by 2 and then moving by 5 gives
        // tx 5; moving by 5 and then scaling by 2 gives tx 10.
        return std::array<double, 6>{p[0] * m[0] + p[1] * m[2], p[0] * m[1] + p[1] * m[3], p[2] * m[0] + p[3] * m[2],
            p[2] * m[1] + p[3] * m[3], p[4] * m[0] + p[5] * m[2] + m[4], p[4] * m[1] + p[5] * m[3] + m[5]};
    };
    method(matrix, "toString", [](ScriptEngine& en, const ObjectPtr& t, Args&) {
        return Value(describe(en, t, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}}));
    });
    method(matrix, "clone", [classes](ScriptEngine& en, const ObjectPtr& t, Args&) {
        std::vector<Value> v;
        for (const char* n : kCells)
            v.push_back(field(en, t, n));
        return make(en, classes->matrix, std::move(v));
    });
    method(matrix, "identity", [store](ScriptEngine& en, const ObjectPtr& t, Args&) {
        store(en, t, {1, 0, 0, 1, 0, 0});
        return Value();
    });
    method(matrix, "concat", [cells, store, product](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        store(en, t, product(cells(en, Value(t)), cells(en, arg(a, 0))));
        return Value();
    });
    method(matrix, "scale", [cells, store](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        auto m = cells(en, Value(t));
        const double sx = en.toNumber(arg(a, 0)), sy = en.toNumber(arg(a, 1));
        // The scale comes after what the matrix already does, so the offsets are scaled too: tx 5
        // with sx 2 becomes 10.
        store(en, t, {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx, m[5] * sy});
        return Value();
    });
    method(matrix, "rotate", [cells, store, product](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const double r = en.toNumber(arg(a, 0)), c = std::cos(r), s = std::sin(r);
        // Turning the identity by a quarter turn gives a 0 and b 1, which takes the point (1, 0)
        // to (0, 1), apart from rounding.
        store(en, t, product(cells(en, Value(t)), {c, s, -s, c, 0, 0}));
        return Value();
    });
    method(matrix, "translate", [cells, store](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        auto m = cells(en, Value(t));
        // The move comes last, so it is added as given and not scaled by the other cells.
        m[4] += en.toNumber(arg(a, 0));
        m[5] += en.toNumber(arg(a, 1));
        store(en, t, m);
        return Value();
    });
    method(matrix, "invert", [cells, store](ScriptEngine& en, const ObjectPtr& t, Args&) {
        const auto m = cells(en, Value(t));
        const double det = m[0] * m[3] - m[1] * m[2];
        const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
        // The new offset is the old one taken through the inverted cells and negated. With a and d
        // 2 and tx 10, det is 4, a becomes 0.5 and tx becomes -5, so 1 maps to 12 and back to 0.5
        // * 12 - 5 = 1.
        store(en, t, {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])});
        return Value();
    });
    // An absent offset is no offset; an absent turn turns a box by NaN but a
    // gradient's box not at all.
    auto box = [store](ScriptEngine& en, const ObjectPtr& t, double sx, double sy, double turn, const Args& a,
                   double dx, double dy) {
        // The offsets are arguments 3 and 4 in both callers, which is why the whole argument list
        // is passed in.
        auto offset = [&en, &a](std::size_t i) { return arg(a, i).isUndefined() ? 0.0 : en.toNumber(arg(a, i)); };
        const double c = std::cos(turn), s = std::sin(turn);
        // The cells are those of a turn followed by a scale, so sx multiplies a and c and sy
        // multiplies b and d. The offsets are added afterwards, neither turned nor scaled.
        store(en, t, {c * sx, s * sy, -s * sx, c * sy, offset(3) + dx, offset(4) + dy});
    };
    method(matrix, "createBox", [box](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        box(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)), en.toNumber(arg(a, 2)), a, 0, 0);
        return Value();
    });
    method(matrix, "createGradientBox", [box](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        const double w = en.toNumber(arg(a, 0)), h = en.toNumber(arg(a, 1));
        const double turn = arg(a, 2).isUndefined() ? 0.0 : en.toNumber(arg(a, 2));
        // Half the width and height are added to the offsets, which places the centre of the box
        // there. A width of 819.2 gives a scale of 0.5 and adds 409.6 to tx.
        box(en, t, w / 1638.4, h / 1638.4, turn, a, w / 2, h / 2);
        return Value();
    });
    // The flag decides whether tx and ty are added. With a 2 and tx 10, an x of 1 and y of 0 give
    // x 12 with the move and 2 without. The answer is a new Point; p is only read.
    auto mapPoint = [classes, cells](ScriptEngine& en, const ObjectPtr& t, const Value& p, bool move) {
        const auto m = cells(en, Value(t));
        const double x = num(en, p, "x"), y = num(en, p, "y");
        return make(en, classes->point, {Value(m[0] * x + m[2] * y + (move ? m[4] : 0.0)),
            Value(m[1] * x + m[3] * y + (move ? m[5] : 0.0))});
    };
    method(matrix, "transformPoint", [mapPoint](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        return mapPoint(en, t, arg(a, 0), true);
    });
    method(matrix, "deltaTransformPoint", [mapPoint](ScriptEngine& en, const ObjectPtr& t, Args& a) {
        return mapPoint(en, t, arg(a, 0), false);
    });
}

} // namespace flash
