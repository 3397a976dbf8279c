// flash.geom.Point, Rectangle and Matrix from scripts: fields kept as given,
// edges that move against the far side, comparisons with NaN answering
// undefined, and the matrix arithmetic.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include <cmath>

using namespace graphicstest;

namespace {

using flash::ObjectPtr;
// Checks the geometry classes mostly through toString, which shows all of an object's fields in
// one comparison and keeps undefined, NaN and strings apart. Table rows make a new object, act on
// it and compare, while the steps outside the tables often continue with the object as the
// previous step left it. The transform test goes further and links a matrix to the position of
// real clips. This constant feeds the cases where a comparison has no true or false answer.
const double kNaN = std::nan("");

TEST(ScriptGeom, RectangleEdgesMoveAgainstTheFarSide)
{
    V8Movie m(boxesV8());
    struct Case {
        const char* property;
        Value value;
        const char* expected; // toString afterwards
    };
    // The starting rectangle has its right edge at 1 + 5 = 6 and its bottom at 2 + 10 = 12. Moving
    // left or top keeps those edges, so left 0 gives a width of 6 and top 7 a height of 5. Moving
    // right or bottom keeps the position and changes only the size. An undefined top is stored as
    // it is, but the height computed from it becomes NaN.
    const std::vector<Case> cases = {
        {"left", Value(0), "(x=0, y=2, w=6, h=10)"},
        {"top", Value(7), "(x=1, y=7, w=5, h=5)"},
        {"right", Value(2), "(x=1, y=2, w=1, h=10)"},
        {"bottom", Value(2), "(x=1, y=2, w=5, h=0)"},
        {"width", Value("wide"), "(x=1, y=2, w=wide, h=10)"}, // stored as given
        {"top", Value(), "(x=1, y=undefined, w=5, h=NaN)"},
        {"left", Value(INFINITY), "(x=Infinity, y=2, w=-Infinity, h=10)"},
    };
    for (const Case& c : cases) {
        const Value r = m.make("geom", "Rectangle", {Value(1), Value(2), Value(5), Value(10)});
        m.set(r, c.property, c.value);
        EXPECT_EQ(m.e().toString(r), c.expected) << c.property;
    }
    const Value r = m.make("geom", "Rectangle", {Value(1), Value(2), Value(5), Value(10)});
    // Both near edges move at once while the far corner stays at (6, 12), so the size becomes 6 by
    // 12.
    m.set(r, "topLeft", m.make("geom", "Point", {Value(0), Value(0)}));
    EXPECT_EQ(m.e().toString(r), "(x=0, y=0, w=6, h=12)");
    // This starts from the rectangle the topLeft step left at the origin, so the corner (3, 4) is
    // also the new size.
    m.set(r, "bottomRight", m.make("geom", "Point", {Value(3), Value(4)}));
    EXPECT_EQ(m.e().toString(r), "(x=0, y=0, w=3, h=4)");
    EXPECT_EQ(m.str(r, "size"), "(x=3, y=4)");

    EXPECT_EQ(m.e().toString(m.make("geom", "Rectangle")), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(m.e().toString(m.make("geom", "Rectangle", {Value(1)})), "(x=1, y=undefined, w=undefined, h=undefined)")
        << "any argument replaces every default";
}

TEST(ScriptGeom, RectangleTestsAnswerUndefinedForNaN)
{
    V8Movie m(boxesV8());
    const Value r = m.make("geom", "Rectangle", {Value(1), Value(2), Value(5), Value(10)});
    struct Case {
        std::vector<Value> args;
        const char* expected;
    };
    // The near edges belong to the rectangle and the far ones do not: (1, 2) is inside, while x =
    // 6 is already outside. The answer is undefined only when the test reaches a coordinate it
    // cannot compare; infinity compares normally and is simply outside.
    const std::vector<Case> cases = {
        {{Value(1), Value(2)}, "true"},
        {{Value(6), Value(5)}, "false"}, // the far edges are outside
        {{Value(5.5), Value(11.99)}, "true"},
        {{Value(0), Value(kNaN)}, "false"}, // x fails before y is looked at
        {{Value(3), Value(kNaN)}, "undefined"},
        {{Value(), Value(3)}, "undefined"},
        {{}, "undefined"},
        {{Value(3), Value(INFINITY)}, "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.e().toString(m.call(r, "contains", c.args)), c.expected)
            << m.e().toString(c.args.empty() ? Value() : c.args[0]);

    const Value other = m.make("geom", "Rectangle", {Value(4), Value(8), Value(10), Value(10)});
    // The overlap runs from x 4 to 6 and y 8 to 12. The union below runs from x 1 to 14 and y 2 to
    // 18, which gives 13 by 16.
    EXPECT_EQ(m.e().toString(m.call(r, "intersection", {other})), "(x=4, y=8, w=2, h=4)");
    EXPECT_EQ(m.e().toString(m.call(r, "union", {other})), "(x=1, y=2, w=13, h=16)");
    // Without an argument the methods differ: intersection answers an empty rectangle, union one
    // full of NaN, and intersects a plain false.
    EXPECT_EQ(m.e().toString(m.call(r, "intersection", {})), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(m.e().toString(m.call(r, "union", {})), "(x=NaN, y=NaN, w=NaN, h=NaN)");
    EXPECT_EQ(m.e().toString(m.call(r, "intersects", {})), "false");
    EXPECT_EQ(m.e().toString(m.call(r, "equals", {m.call(r, "clone")})), "true");
    // The object carries the same four values as the rectangle, so only its class can make equals
    // answer false.
    ObjectPtr plain = m.e().newObject(m.e().objectProto);
    for (auto [n, v] : {std::pair{"x", 1}, {"y", 2}, {"width", 5}, {"height", 10}})
        m.e().put(plain, n, Value(v));
    EXPECT_EQ(m.e().toString(m.call(r, "equals", {Value(plain)})), "false") << "only a Rectangle equals one";
    // A NaN width counts as empty although it is not below zero, and an infinite one does not.
    for (auto [w, h, empty] :
        {std::tuple{0.0, 1.0, true}, {1.0, 1.0, false}, {kNaN, 1.0, true}, {INFINITY, 1.0, false}}) {
        const Value t = m.make("geom", "Rectangle", {Value(0), Value(0), Value(w), Value(h)});
        EXPECT_EQ(m.e().toBool(m.call(t, "isEmpty")), empty) << w;
    }
}

TEST(ScriptGeom, MatrixArithmetic)
{
    V8Movie m(boxesV8());
    auto matrix = [&](std::vector<Value> cells) { return m.make("geom", "Matrix", std::move(cells)); };
    auto cells = [](double a, double b, double c, double d, double tx, double ty) {
        return std::vector<Value>{Value(a), Value(b), Value(c), Value(d), Value(tx), Value(ty)};
    };
    struct Case {
        const char* method;
        std::vector<Value> start, args;
        const char* expected;
    };
    // Inverting divides the offsets by the scales as well: -8 / 4 = -2 and -6 / 2 = -3. Concat
    // applies the argument after the matrix itself, so tx is 1 * 2 + 10 = 12 and ty is 1 * 3 + 20
    // = 23. createBox needs a rotation, for without it the four scale and shear cells are NaN,
    // while missing offsets are 0. A gradient box divides its size by 1638.4 and puts the offset
    // at half the size.
    const std::vector<Case> cases = {
        {"invert", cells(4, 0, 0, 2, 8, 6), {}, "(a=0.25, b=0, c=0, d=0.5, tx=-2, ty=-3)"},
        {"scale", cells(1, 2, 3, 4, 5, 6), {Value(2), Value(10)}, "(a=2, b=20, c=6, d=40, tx=10, ty=60)"},
        {"translate", cells(1, 0, 0, 1, 5, 6), {Value(1), Value(-1)}, "(a=1, b=0, c=0, d=1, tx=6, ty=5)"},
        {"concat", cells(1, 0, 0, 1, 1, 1), {matrix(cells(2, 0, 0, 3, 10, 20))}, "(a=2, b=0, c=0, d=3, tx=12, ty=23)"},
        {"identity", cells(9, 9, 9, 9, 9, 9), {}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"createBox", {}, {Value(2), Value(3), Value(0), Value(7)}, "(a=2, b=0, c=0, d=3, tx=7, ty=0)"},
        {"createBox", {}, {Value(2), Value(3)}, "(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)"},
        {"createGradientBox", {}, {Value(819.2), Value(1638.4)}, "(a=0.5, b=0, c=0, d=1, tx=409.6, ty=819.2)"},
    };
    for (const Case& c : cases) {
        const Value x = matrix(c.start);
        // These methods change the matrix in place, so the result is read from the matrix and not
        // from the call.
        m.call(x, c.method, c.args);
        EXPECT_EQ(m.e().toString(x), c.expected) << c.method;
    }
    const Value x = matrix(cells(2, 0, 0, 3, 1, 1));
    const Value p = m.make("geom", "Point", {Value(5), Value(5)});
    // The full transform gives 5 * 2 + 1 = 11 and 5 * 3 + 1 = 16; the delta form below leaves the
    // offsets out and gives 10 and 15.
    EXPECT_EQ(m.e().toString(m.call(x, "transformPoint", {p})), "(x=11, y=16)");
    EXPECT_EQ(m.e().toString(m.call(x, "deltaTransformPoint", {p})), "(x=10, y=15)");
    // As with Rectangle, one argument is enough to switch off the defaults, and the cells not
    // given stay undefined.
    EXPECT_EQ(m.e().toString(matrix({Value(1), Value(2)})),
        "(a=1, b=2, c=undefined, d=undefined, tx=undefined, ty=undefined)");
}

TEST(ScriptGeom, ClipTransformReadsAndSetsTheMatrix)
{
    V8Movie m(boxesV8());
    const Value holder = m.clip("holder");
    EXPECT_EQ(m.e().toString(m.get(m.get(holder, "transform"), "matrix")), "(a=1, b=0, c=0, d=1, tx=300, ty=200)");

    // A matrix given places the clip, shear and all; the Transform stays live.
    const Value t = m.get(holder, "transform");
    // The b of 0.5 is a shear that position and scale alone could not express, so reading it back
    // shows that the whole matrix is kept.
    m.set(t, "matrix", m.make("geom", "Matrix", {Value(1), Value(0.5), Value(0), Value(2), Value(10), Value(20)}));
    EXPECT_EQ(m.num(holder, "_x"), 10);
    EXPECT_EQ(m.num(holder, "_y"), 20);
    EXPECT_EQ(m.e().toString(m.get(t, "matrix")), "(a=1, b=0.5, c=0, d=2, tx=10, ty=20)");

    // The concatenated matrix takes in the parents'.
    const Value inner = m.call(holder, "createEmptyMovieClip", {Value("inner"), Value(1)});
    // The child's offset (4, 0) goes through the holder's matrix: x is 4 * 1 + 10 = 14, and the
    // shear adds 4 * 0.5 to y, giving 22.
    m.set(inner, "_x", Value(4));
    EXPECT_EQ(
        m.e().toString(m.get(m.get(inner, "transform"), "concatenatedMatrix")), "(a=1, b=0.5, c=0, d=2, tx=14, ty=22)");

    // One clip's Transform given to another passes on its matrix.
    const Value box = m.clip("box");
    // The Transform belongs to the holder. Assigning it gives the box the same matrix, and reading
    // the box's own transform confirms it.
    m.set(box, "transform", t);
    EXPECT_EQ(m.num(box, "_y"), 20);
    EXPECT_EQ(m.e().toString(m.get(m.get(box, "transform"), "matrix")), "(a=1, b=0.5, c=0, d=2, tx=10, ty=20)");
}

TEST(ScriptGeom, PointArithmetic)
{
    V8Movie m(boxesV8());
    const Value p = m.make("geom", "Point", {Value(3), Value(4)});
    const Value q = m.make("geom", "Point", {Value(1), Value(1)});
    // The sides 3 and 4 give a length of exactly 5, so no tolerance is needed.
    EXPECT_EQ(m.num(p, "length"), 5);
    EXPECT_EQ(m.e().toString(m.call(p, "add", {q})), "(x=4, y=5)");
    EXPECT_EQ(m.e().toString(m.call(p, "subtract", {q})), "(x=2, y=3)");
    const Value pointClass = m.cls("geom", "Point");
    // distance and interpolate are called on the class itself, not on a point. The second point is
    // the default origin, so the distance equals the length of p.
    EXPECT_EQ(m.e().toNumber(m.call(pointClass, "distance", {p, m.make("geom", "Point")})), 5);
    EXPECT_EQ(m.e().toString(m.call(pointClass, "interpolate", {p, q, Value(0.5)})), "(x=2, y=2.5)");
    // normalize changes the point itself, scaling length 5 to 10 and so doubling both coordinates.
    // It comes after the other uses of p, which rely on (3, 4).
    m.call(p, "normalize", {Value(10)});
    EXPECT_EQ(m.e().toString(p), "(x=6, y=8)");
    EXPECT_EQ(m.e().toString(m.make("geom", "Point")), "(x=0, y=0)");
}

// ColorTransform's members, unlike those of the other geometry classes, are listed
// by for..in, the methods first.
TEST(ScriptGeom, ColorTransformMembersEnumerate)
{
    V8Movie m(boxesV8());
    const Value proto = m.get(m.cls("geom", "ColorTransform"), "prototype");
    const std::vector<std::string> names = m.e().enumerate(proto.o);
    // Walking the engine's list backwards gives the order a script's loop sees. A space follows
    // each name, so the expected text ends with one too.
    const std::string forIn = [&] {
        std::string out;
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            out += *it + " ";
        return out;
    }();
    EXPECT_EQ(forIn, "toString concat rgb blueOffset greenOffset redOffset alphaOffset blueMultiplier greenMultiplier "
                     "redMultiplier alphaMultiplier ");
    // An empty list here is the contrast: Rectangle's members exist but are hidden from for..in.
    EXPECT_TRUE(m.e().enumerate(m.get(m.cls("geom", "Rectangle"), "prototype").o).empty());
}

} // namespace
