// flash.geom.Matrix: the six cells of a 2D transform, worked on as a script
// would work on its fields.

#include "Player/Script/Classes/ScriptGeom.h"

#include <array>
#include <cmath>

namespace flash {

namespace {

using namespace geom;

// Reads a matrix's fields into an array of six numbers, computes on that copy and writes the
// result back, so the script object itself holds the state. A point (x, y) maps to (a*x + c*y +
// tx, b*x + d*y + ty). The order a, b, c, d, tx, ty is shared by the constructor's arguments, the
// arrays and clone, so it must change in all of them together. The methods that change a matrix
// work in place and answer undefined, while clone and the point methods build new objects through
// the constructors kept in classTables.
constexpr FieldDefault kMatrixFields[] = {{"a", 1.0}, {"b", 0.0}, {"c", 0.0}, {"d", 1.0}, {"tx", 0.0}, {"ty", 0.0}};
const char* const kCells[] = {"a", "b", "c", "d", "tx", "ty"};

// A snapshot in numbers: the callers can overwrite the fields without reading back a cell they
// have just changed, even when a matrix is concatenated with itself.
std::array<double, 6> cells(ScriptEngine& en, const Value& m)
{
    std::array<double, 6> out{};
    for (std::size_t i = 0; i < 6; ++i)
        out[i] = num(en, m, kCells[i]);
    return out;
}

void store(ScriptEngine& en, const ObjectPtr& t, const std::array<double, 6>& m)
{
    for (std::size_t i = 0; i < 6; ++i)
        en.put(t, kCells[i], Value(m[i]));
}

// this, then m: the product the player's concat makes.
std::array<double, 6> product(const std::array<double, 6>& p, const std::array<double, 6>& m)
{
    // With p moving by (10, 0) and m scaling by 2, tx is 10 * 2 + 0 * 0 + 0 = 20: p's offset goes
    // through m as well. The other way round it stays 10, so the order of the operands matters.
    return std::array<double, 6>{p[0] * m[0] + p[1] * m[2], p[0] * m[1] + p[1] * m[3], p[2] * m[0] + p[3] * m[2],
        p[2] * m[1] + p[3] * m[3], p[4] * m[0] + p[5] * m[2] + m[4], p[4] * m[1] + p[5] * m[3] + m[5]};
}

Value matrixConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    // new Matrix(2) sets a to 2 and leaves the other five undefined, since one argument is enough
    // to switch off the identity's values.
    initFields(en, t, a, kMatrixFields);
    return Value();
}

Value matrixToString(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    return Value(describe(en, t, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}}));
}

Value matrixClone(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    std::vector<Value> v;
    for (const char* n : kCells)
        v.push_back(field(en, t, n));
    // The values go over unconverted, so a cell that holds text is still text in the copy.
    return make(en, en.classTables.matrix, std::move(v));
}

Value matrixIdentity(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    store(en, t, {1, 0, 0, 1, 0, 0});
    return Value();
}

Value matrixConcat(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    store(en, t, product(cells(en, Value(t)), cells(en, arg(a, 0))));
    return Value();
}

Value matrixScale(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    auto m = cells(en, Value(t));
    const double sx = en.toNumber(arg(a, 0)), sy = en.toNumber(arg(a, 1));
    // Equal to a product with {sx, 0, 0, sy, 0, 0}, so the offset scales too: tx 10 with sx 3
    // becomes 30.
    store(en, t, {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx, m[5] * sy});
    return Value();
}

Value matrixRotate(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const double r = en.toNumber(arg(a, 0)), c = std::cos(r), s = std::sin(r);
    // The turn, in radians, follows the present transform and so swings the offset round the
    // origin: (10, 0) turned by pi/2 becomes about (0, 10).
    store(en, t, product(cells(en, Value(t)), {c, s, -s, c, 0, 0}));
    return Value();
}

Value matrixTranslate(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    auto m = cells(en, Value(t));
    m[4] += en.toNumber(arg(a, 0));
    m[5] += en.toNumber(arg(a, 1));
    // All six cells are written though two changed, so the others are left as numbers even if a
    // script had set them to text.
    store(en, t, m);
    return Value();
}

// A matrix with no inverse (its determinant zero or NaN) becomes the identity.
Value matrixInvert(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const auto m = cells(en, Value(t));
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!(det < 0 || det > 0)) {
        store(en, t, {1, 0, 0, 1, 0, 0});
        return Value();
    }
    const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    // The new offset undoes the old one after the inverse cells are applied. {2, 0, 0, 4, 10, 20}
    // has determinant 8 and gives a 0.5, d 0.25 and the offset (-5, -5), which takes (10, 20) back
    // to (0, 0).
    store(en, t, {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])});
    return Value();
}

// An absent offset is no offset; an absent turn turns a box by NaN but a
// gradient's box not at all.
void box(ScriptEngine& en, const ObjectPtr& t, double sx, double sy, double turn, const Args& a, double dx, double dy)
{
    auto offset = [&en, &a](std::size_t i) { return arg(a, i).isUndefined() ? 0.0 : en.toNumber(arg(a, i)); };
    const double c = std::cos(turn), s = std::sin(turn);
    // The turn comes first and the scale second, so sx multiplies both cells that feed x (a and c)
    // and sy both that feed y. The offset is neither turned nor scaled.
    store(en, t, {c * sx, s * sy, -s * sx, c * sy, offset(3) + dx, offset(4) + dy});
}

Value matrixCreateBox(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    box(en, t, en.toNumber(arg(a, 0)), en.toNumber(arg(a, 1)), en.toNumber(arg(a, 2)), a, 0, 0);
    return Value();
}

Value matrixCreateGradientBox(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const double w = en.toNumber(arg(a, 0)), h = en.toNumber(arg(a, 1));
    const double turn = arg(a, 2).isUndefined() ? 0.0 : en.toNumber(arg(a, 2));
    // Half the size is added to the offset, so the matrix takes (0, 0) to the middle of the box. A
    // box 819.2 by 1638.4 with no turn or offset gives a 0.5, d 1, tx 409.6 and ty 819.2.
    box(en, t, w / 1638.4, h / 1638.4, turn, a, w / 2, h / 2);
    return Value();
}

Value mapPoint(ScriptEngine& en, const ObjectPtr& t, const Value& p, bool move)
{
    const auto m = cells(en, Value(t));
    const double x = num(en, p, "x"), y = num(en, p, "y");
    // Without `move` the offset is left out, as suits a distance rather than a place: {2, 0, 0, 3,
    // 10, 20} takes (1, 1) to (12, 23) with it and to (2, 3) without.
    return make(en, en.classTables.point,
        {Value(m[0] * x + m[2] * y + (move ? m[4] : 0.0)), Value(m[1] * x + m[3] * y + (move ? m[5] : 0.0))});
}

Value matrixTransformPoint(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return mapPoint(en, t, arg(a, 0), true);
}

Value matrixDeltaTransformPoint(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    return mapPoint(en, t, arg(a, 0), false);
}

const ClassMember kMatrixMembers[] = {
    classMethod("toString", matrixToString),
    classMethod("clone", matrixClone),
    classMethod("identity", matrixIdentity),
    classMethod("concat", matrixConcat),
    classMethod("scale", matrixScale),
    classMethod("rotate", matrixRotate),
    classMethod("translate", matrixTranslate),
    classMethod("invert", matrixInvert),
    classMethod("createBox", matrixCreateBox),
    classMethod("createGradientBox", matrixCreateGradientBox),
    classMethod("transformPoint", matrixTransformPoint),
    classMethod("deltaTransformPoint", matrixDeltaTransformPoint),
};

} // namespace

void geom::installMatrix(ScriptEngine& e, const ObjectPtr& geom)
{
    // The slot filled here is what matrixClone constructs from.
    makeClass(e, geom, "Matrix", matrixConstruct, kMatrixMembers, e.classTables.matrix);
}

} // namespace flash
