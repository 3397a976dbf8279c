// flash.geom.Rectangle: its edges, corners and size derive from x, y,
// width and height as a script would compute them.

#include "Player/Script/Classes/ScriptGeom.h"

#include <array>
#include <cmath>

namespace flash {

namespace {

using namespace geom;

// Keeps a rectangle as the four script fields x, y, width and height and works out edges, corners
// and tests from them on each call, so nothing derived can go stale. Setters write those fields
// back, and one that moves the origin has to read the far edge first. Edge accessors share code
// through an Axis, while tests and combinations work on a Box of numbers read beforehand. Sizes
// are not clamped: a negative or NaN size can be stored, and isEmpty and intersection treat it as
// empty.
constexpr FieldDefault kRectangleFields[] = {{"x", 0.0}, {"y", 0.0}, {"width", 0.0}, {"height", 0.0}};

// Both operands become numbers before the addition, so x "10" and width 20 give 30 and not joined
// text. The corner accessors use this and bottom.
double right(ScriptEngine& en, const Value& r)
{
    return num(en, r, "x") + num(en, r, "width");
}

double bottom(ScriptEngine& en, const Value& r)
{
    return num(en, r, "y") + num(en, r, "height");
}

Value rectangleConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // The order of the fields is the order of the arguments, on which clone, intersection and
    // union rely when they construct a rectangle.
    initFields(en, t, a, kRectangleFields);
    return Value();
}

Value rectangleToString(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    // The labels differ from the field names for the size: the text reads like (x=1, y=2, w=3,
    // h=4).
    return Value(describe(en, t, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}}));
}

// The near edges move the origin and keep the far edge; the far edges change the size.
struct Axis {
    const char *nearEdge, *farEdge, *origin, *size;
};
// With this axis the edge functions below work on x and width, with the next one on y and height,
// so the rule for an edge is written once for both directions.
constexpr Axis kHorizontal{"left", "right", "x", "width"};
constexpr Axis kVertical{"top", "bottom", "y", "height"};

double far(ScriptEngine& en, const Value& r, const Axis& ax)
{
    return num(en, r, ax.origin) + num(en, r, ax.size);
}

Value nearEdge(ScriptEngine& en, const ObjectPtr& t, const Axis& ax)
{
    return field(en, t, ax.origin);
}

Value setNearEdge(ScriptEngine& en, const ObjectPtr& t, Args& a, const Axis& ax)
{
    // Read before either field is written, because the far edge is derived from both. With x 10
    // and width 20, setting left to 15 keeps 30, so width becomes 15 and x 15.
    const double kept = far(en, Value(t), ax);
    en.put(t, ax.size, Value(kept - en.toNumber(arg(a, 0))));
    // The origin takes the value as it was given, while the size above needed it as a number: left
    // = "15" leaves x as text.
    en.put(t, ax.origin, arg(a, 0));
    return Value();
}

Value farEdge(ScriptEngine& en, const ObjectPtr& t, const Axis& ax)
{
    return Value(far(en, Value(t), ax));
}

Value setFarEdge(ScriptEngine& en, const ObjectPtr& t, Args& a, const Axis& ax)
{
    // The origin stays put. With x 10, setting right to 50 gives width 40, and setting it to 5
    // gives -5.
    en.put(t, ax.size, Value(en.toNumber(arg(a, 0)) - num(en, Value(t), ax.origin)));
    return Value();
}

Value rectangleLeft(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return nearEdge(en, t, kHorizontal);
}

Value rectangleSetLeft(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return setNearEdge(en, t, a, kHorizontal);
}

Value rectangleRight(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return farEdge(en, t, kHorizontal);
}

Value rectangleSetRight(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return setFarEdge(en, t, a, kHorizontal);
}

Value rectangleTop(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return nearEdge(en, t, kVertical);
}

Value rectangleSetTop(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return setNearEdge(en, t, a, kVertical);
}

Value rectangleBottom(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return farEdge(en, t, kVertical);
}

Value rectangleSetBottom(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return setFarEdge(en, t, a, kVertical);
}

Value rectangleTopLeft(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return make(en, en.classTables.point, {field(en, t, "x"), field(en, t, "y")});
}

Value rectangleSetTopLeft(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // Both far edges are taken before x and y change. A rectangle at (10, 10) of 20 by 20 whose
    // topLeft becomes (0, 5) keeps its far corner at (30, 30), so its size becomes 30 by 25.
    const double farX = right(en, Value(t)), farY = bottom(en, Value(t));
    const Value x = en.getMember(arg(a, 0), "x"), y = en.getMember(arg(a, 0), "y");
    en.put(t, "x", x);
    en.put(t, "y", y);
    en.put(t, "width", Value(farX - en.toNumber(x)));
    en.put(t, "height", Value(farY - en.toNumber(y)));
    return Value();
}

Value rectangleBottomRight(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return make(en, en.classTables.point, {Value(right(en, Value(t))), Value(bottom(en, Value(t)))});
}

Value rectangleSetBottomRight(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // The corner's distance from the origin becomes the size; x and y are not written.
    en.put(t, "width", Value(num(en, arg(a, 0), "x") - num(en, Value(t), "x")));
    en.put(t, "height", Value(num(en, arg(a, 0), "y") - num(en, Value(t), "y")));
    return Value();
}

Value rectangleSize(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    // A size is answered as a Point, its x the width and its y the height, and both pass
    // unconverted. The setter reads the same two members.
    return make(en, en.classTables.point, {field(en, t, "width"), field(en, t, "height")});
}

Value rectangleSetSize(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    en.put(t, "width", en.getMember(arg(a, 0), "x"));
    en.put(t, "height", en.getMember(arg(a, 0), "y"));
    return Value();
}

Value rectangleClone(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return make(en, en.classTables.rectangle,
        {field(en, t, "x"), field(en, t, "y"), field(en, t, "width"), field(en, t, "height")});
}

Value rectangleIsEmpty(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    // Written as a negated "greater than", so that a NaN size counts as empty along with zero and
    // negative ones.
    return Value(!(num(en, Value(t), "width") > 0 && num(en, Value(t), "height") > 0));
}

Value rectangleSetEmpty(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    // The origin is reset as well as the size, so the rectangle's place is lost.
    for (const char* n : {"x", "y", "width", "height"})
        en.put(t, n, Value(0.0));
    return Value();
}

// Only a Rectangle equals one; its fields compare strictly.
Value rectangleEquals(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const Value r = arg(a, 0);
    // The class is asked first, so a plain object with the same four fields is not equal. This
    // differs from a Point's equals.
    if (!isInstance(en, r, en.classTables.rectangle))
        return Value(false);
    for (const char* n : {"x", "y", "width", "height"})
        if (!en.strictEquals(field(en, t, n), en.getMember(r, n)))
            return Value(false);
    return Value(true);
}

// A rectangle's fields as numbers, each read and converted once however
// often a test or the answer's arithmetic uses it.
struct Box {
    // Holds numbers only, so right() and bottom() here run no script getter and no conversion,
    // unlike the free functions of the same names.
    double x, y, width, height;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

Box boxOf(ScriptEngine& en, const Value& r)
{
    const double x = num(en, r, "x"), y = num(en, r, "y");
    const double width = num(en, r, "width"), height = num(en, r, "height");
    return Box{x, y, width, height};
}

Value containsAt(ScriptEngine& en, const ObjectPtr& t, double x, double y)
{
    const Box me = boxOf(en, Value(t));
    // The near edges are inside and the far ones outside: a rectangle of 10 by 10 at the origin
    // contains (0, 0) but not (10, 5). The order of the terms decides the answer when a NaN is
    // present: x 20 with y NaN is false, because the x test fails first, while a NaN x answers
    // undefined.
    return allOf(en, {notLess(x, me.x), less(x, me.right()), notLess(y, me.y), less(y, me.bottom())});
}

Value rectangleContains(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return containsAt(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)));
}

Value rectangleContainsPoint(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return containsAt(en, t, num(en, arg(a, 0), "x"), num(en, arg(a, 0), "y"));
}

Value rectangleContainsRectangle(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const Box me = boxOf(en, Value(t)), r = boxOf(en, arg(a, 0));
    // Here shared edges count as inside on all four sides, so a rectangle contains itself. The
    // terms are tried in this order, and the first that is false or undefined is the answer.
    return allOf(
        en, {notLess(r.x, me.x), notLess(r.y, me.y), notLess(me.right(), r.right()), notLess(me.bottom(), r.bottom())});
}

// inflate and offset take two numbers; their Point forms one point.
void inflateBy(ScriptEngine& en, const ObjectPtr& t, double dx, double dy)
{
    const Value me(t);
    // The middle stays where it is: x 10 and width 20 inflated by 5 give x 5 and width 30, so the
    // right edge goes from 30 to 35. A negative amount shrinks the rectangle and can take the size
    // below zero.
    en.put(t, "x", Value(num(en, me, "x") - dx));
    en.put(t, "width", Value(num(en, me, "width") + 2 * dx));
    en.put(t, "y", Value(num(en, me, "y") - dy));
    en.put(t, "height", Value(num(en, me, "height") + 2 * dy));
}

void offsetBy(ScriptEngine& en, const ObjectPtr& t, double dx, double dy)
{
    en.put(t, "x", Value(num(en, Value(t), "x") + dx));
    en.put(t, "y", Value(num(en, Value(t), "y") + dy));
}

Value rectangleInflate(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    inflateBy(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)));
    return Value();
}

Value rectangleInflatePoint(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // Both amounts are read from the point before inflateBy writes, so passing the rectangle
    // itself still uses its old x and y.
    inflateBy(en, t, num(en, arg(a, 0), "x"), num(en, arg(a, 0), "y"));
    return Value();
}

Value rectangleOffset(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    offsetBy(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)));
    return Value();
}

Value rectangleOffsetPoint(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    offsetBy(en, t, num(en, arg(a, 0), "x"), num(en, arg(a, 0), "y"));
    return Value();
}

// The overlap, or an empty rectangle at the origin when there is none.
std::array<double, 4> overlap(ScriptEngine& en, const ObjectPtr& t, const Value& other)
{
    const Box me = boxOf(en, Value(t)), r = boxOf(en, other);
    const double l = highest(me.x, r.x), tp = highest(me.y, r.y);
    const double rt = lowest(me.right(), r.right()), bt = lowest(me.bottom(), r.bottom());
    // The size is left raw, for the caller to judge. (0, 0, 10, 10) with (5, 5, 10, 10) gives 5,
    // 5, 5, 5, while two boxes set apart give a negative width or height, and a NaN in either
    // carries through.
    return std::array<double, 4>{l, tp, rt - l, bt - tp};
}

Value rectangleIntersection(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const auto o = overlap(en, t, arg(a, 0));
    // Catches NaN as well as sizes of zero or less. The empty argument list makes the constructor
    // fill in its four zeros.
    if (!(o[2] > 0 && o[3] > 0))
        return make(en, en.classTables.rectangle, {});
    return make(en, en.classTables.rectangle, {Value(o[0]), Value(o[1]), Value(o[2]), Value(o[3])});
}

// Each side starts before the other ends: a rectangle of no size inside
// another meets it, though their intersection is empty.
Value rectangleIntersects(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const Box me = boxOf(en, Value(t)), r = boxOf(en, arg(a, 0));
    // Plain comparisons, so a NaN answers false here and not undefined as in contains. A box of no
    // size at (5, 5) meets one of 10 by 10 at the origin, but one starting at x 10 does not:
    // touching edges are not enough.
    return Value(r.x < me.right() && me.x < r.right() && r.y < me.bottom() && me.y < r.bottom());
}

Value rectangleUnion(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const Box me = boxOf(en, Value(t)), r = boxOf(en, arg(a, 0));
    const double l = lowest(me.x, r.x), tp = lowest(me.y, r.y);
    const double rt = highest(me.right(), r.right()), bt = highest(me.bottom(), r.bottom());
    // An empty rectangle is not passed over: (0, 0, 0, 0) with (10, 10, 5, 5) gives (0, 0, 15,
    // 15), its origin counting as a corner. A NaN on either side spreads to the fields derived
    // from it.
    return make(en, en.classTables.rectangle, {Value(l), Value(tp), Value(rt - l), Value(bt - tp)});
}

const ClassMember kRectangleMembers[] = {
    classMethod("toString", rectangleToString),
    classAccessor("left", rectangleLeft, rectangleSetLeft),
    classAccessor("right", rectangleRight, rectangleSetRight),
    classAccessor("top", rectangleTop, rectangleSetTop),
    classAccessor("bottom", rectangleBottom, rectangleSetBottom),
    classAccessor("topLeft", rectangleTopLeft, rectangleSetTopLeft),
    classAccessor("bottomRight", rectangleBottomRight, rectangleSetBottomRight),
    classAccessor("size", rectangleSize, rectangleSetSize),
    classMethod("clone", rectangleClone),
    classMethod("isEmpty", rectangleIsEmpty),
    classMethod("setEmpty", rectangleSetEmpty),
    classMethod("equals", rectangleEquals),
    classMethod("contains", rectangleContains),
    classMethod("containsPoint", rectangleContainsPoint),
    classMethod("containsRectangle", rectangleContainsRectangle),
    classMethod("inflate", rectangleInflate),
    classMethod("inflatePoint", rectangleInflatePoint),
    classMethod("offset", rectangleOffset),
    classMethod("offsetPoint", rectangleOffsetPoint),
    classMethod("intersection", rectangleIntersection),
    classMethod("intersects", rectangleIntersects),
    classMethod("union", rectangleUnion),
};

} // namespace

void geom::installRectangle(ScriptEngine& e, const ObjectPtr& geom)
{
    // The slot is used both to construct the rectangles the methods answer and for the class test
    // in equals.
    makeClass(e, geom, "Rectangle", rectangleConstruct, kRectangleMembers, e.classTables.rectangle);
}

} // namespace flash
