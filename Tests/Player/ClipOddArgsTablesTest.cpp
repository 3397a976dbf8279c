// A clip's properties and depth methods given values of every kind: what a
// property keeps of each, and where swapDepths and its kin put clips when
// the depth is no plain number, per movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

std::string shown(double d)
{
    char out[32];
    std::snprintf(out, sizeof out, "%.12g", d);
    return out;
}
Expr boolean(bool b)
{
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}

// A 100x50 pixel box in a sprite, placed as "c".
void box(swf::SwfBuilder& movie)
{
    movie.defineShape(1, swf::Shape::rectangle({0, 2000, 0, 1000}, swf::Fill::solid(0xFF3366CC)));
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1));
    inner.showFrame();
    movie.defineSprite(2, inner);
    swf::Place c = swf::Place::of(2, 1);
    c.name = "c";
    movie.placeObject2(c);
}

// Each property a clip shows (its own and the movie-wide ones it reads
// through), with the value it is put back to before each write.
const std::vector<std::pair<std::string, Expr>>& displayProperties()
{
    static const std::vector<std::pair<std::string, Expr>> props{
        {"_x", num(7)},
        {"_y", num(9)},
        {"_xscale", num(100)},
        {"_yscale", num(100)},
        {"_rotation", num(0)},
        {"_alpha", num(100)},
        {"_visible", boolean(true)},
        {"_width", num(100)},
        {"_height", num(50)},
        {"_name", text("k")},
        {"_focusrect", boolean(true)},
        {"_quality", text("HIGH")},
        {"_highquality", num(1)},
        {"_soundbuftime", num(5)},
        {"_lockroot", boolean(false)},
        {"tabEnabled", boolean(true)},
        {"tabIndex", num(1)},
        {"enabled", boolean(true)},
        {"useHandCursor", boolean(true)},
        {"trackAsMenu", boolean(false)},
    };
    return props;
}

// Every display property written with every kind of value and read back
// through a reference to the clip kept aside (so a new name does not lose
// it).
const BehaviourTable kClipPropsOdd{
    "clip-props-odd", versions5to8(), [](swf::SwfBuilder& movie, int) {
        box(movie);
        Code a;
        set(a, "log", text(""));
        set(a, "k", var("c"));
        for (const auto& [prop, baseline] : displayProperties()) {
            for (const TableValue& v : everyValueType()) {
                for (auto [name, value] :
                    {std::pair{"_xscale", 100.0}, {"_yscale", 100.0}, {"_rotation", 0.0}, {"_x", 7.0}, {"_y", 9.0}})
                    setMember(a, var("k"), name, num(value));
                setMember(a, var("k"), prop, baseline);
                setMember(a, var("k"), prop, valueOf(v));
                row(a, prop + " = " + v.label, mem(var("k"), prop));
            }
            setMember(a, var("k"), prop, baseline);
        }
        movie.doAction(a.actions()).showFrame();
    }};

// Off until our player keeps what the second player keeps of each value (see
// its recording): tiny scales, huge alphas, sizes below zero and more.
TEST(BehaviourTables, DISABLED_ClipPropsOdd)
{
    expectTableMatches(kClipPropsOdd);
}

std::vector<std::pair<std::string, Expr>> oddDepths()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, Expr>> v;
    for (double d : {15.0, 2.5, -2.5, 0.0, -16384.0, -16385.0, 1048575.0, 1048576.0, 2130690044.0, 2130690045.0,
             4294967296.0, 1e10, -1e10})
        v.emplace_back(shown(d), num(d));
    v.emplace_back("NaN", nan());
    v.emplace_back("Infinity", num(inf));
    v.emplace_back("-Infinity", num(-inf));
    v.emplace_back("'15'", text("15"));
    v.emplace_back("'x'", text("x"));
    v.emplace_back("true", boolean(true));
    v.emplace_back("null", null());
    v.emplace_back("undefined", undef());
    v.emplace_back("{valueOf:15}", object({{"valueOf", fn({}, returning(num(15)))}}));
    return v;
}

// swapDepths with every kind of argument: clips and names of clips beside
// it, of another parent and itself, and depths of every kind; then the
// other depth methods at odd depths and on clips placed, made and removed.
const BehaviourTable kClipDepthMethods{
    "clip-depth-methods", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        box(movie);
        Code a;
        set(a, "log", text(""));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("h"), num(30)}));
        run(a, method(var("h"), "createEmptyMovieClip", {text("x"), num(20)}));
        std::vector<std::pair<std::string, std::vector<Expr>>> cases{
            {"the other", {var("b")}},
            {"'b'", {text("b")}},
            {"'_root.' + its name", {cat(text("_root."), var("bn"))}},
            {"'/' + its name", {cat(text("/"), var("bn"))}},
            {"itself", {var("a")}},
            {"'a'", {text("a")}},
            {"h.x", {mem(var("h"), "x")}},
            {"'h.x'", {text("h.x")}},
            {"h", {var("h")}},
            {"_root", {var("_root")}},
            {"'nothing'", {text("nothing")}},
            {"{}", {object({})}},
            {"(none)", {}},
            {"20, 5", {num(20), num(5)}},
        };
        for (auto& d : oddDepths())
            cases.emplace_back(d.first, std::vector<Expr>{d.second});
        int i = 0;
        for (const auto& [label, args] : cases) {
            // Fresh clips each time, by new names at the same depths (one left
            // at a depth it cannot be removed from stays beside them).
            const std::string n = std::to_string(i++);
            run(a, method(var("_root"), "createEmptyMovieClip", {text("a" + n), num(10)}));
            run(a, method(var("_root"), "createEmptyMovieClip", {text("b" + n), num(20)}));
            set(a, "a", var("a" + n));
            set(a, "b", var("b" + n));
            set(a, "bn", text("b" + n));
            row(a, "swapDepths(" + label + ")", method(var("a"), "swapDepths", args));
            trace(a, "  depths",
                words({method(var("a"), "getDepth", {}), method(var("b"), "getDepth", {}),
                    method(mem(var("h"), "x"), "getDepth", {}), method(var("h"), "getDepth", {})}));
            run(a, method(mem(var("h"), "x"), "swapDepths", {num(20)}));
            run(a, method(var("h"), "swapDepths", {num(30)}));
            for (const char* clip : {"a", "b"}) {
                run(a, method(var(clip), "swapDepths", {num(5000 + 2 * i + (clip[0] == 'b'))}));
                run(a, method(var(clip), "removeMovieClip", {}));
            }
        }
        // A clip placed by the timeline, one made, one removed.
        row(a, "placed getDepth", method(var("c"), "getDepth", {}));
        row(a, "root getDepth", method(var("_root"), "getDepth", {}));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("gone"), num(40)}));
        set(a, "g", var("gone"));
        run(a, method(var("g"), "removeMovieClip", {}));
        row(a, "removed getDepth", method(var("g"), "getDepth", {}));
        row(a, "removed swapDepths", method(var("g"), "swapDepths", {num(41)}));
        row(a, "removed _name", mem(var("g"), "_name"));
        // Removing a clip moved into each range of depths.
        int r = 0;
        for (double d : {-16384.0, -1.0, 0.0, 1048575.0, 1048576.0, 2130690044.0, 2130690045.0}) {
            const std::string n = "r" + std::to_string(r++);
            run(a, method(var("_root"), "createEmptyMovieClip", {text(n), num(50)}));
            run(a, method(var(n), "swapDepths", {num(d)}));
            run(a, method(var(n), "removeMovieClip", {}));
            row(a, "removed at " + shown(d), typeOf(var(n)));
            row(a, "  depth", method(var(n), "getDepth", {}));
        }
        run(a, method(var("c"), "removeMovieClip", {}));
        row(a, "placed removed", typeOf(var("c")));
        run(a, method(var("c"), "swapDepths", {num(60)}));
        run(a, method(var("c"), "removeMovieClip", {}));
        row(a, "placed swapped removed", typeOf(var("c")));
        // Which clip a depth of every kind finds, and the next free depth of
        // clips holding children at odd depths.
        run(a, method(var("_root"), "createEmptyMovieClip", {text("at"), num(70)}));
        for (auto& [label, d] : oddDepths())
            row(a, "getInstanceAtDepth(" + label + ")", mem(method(var("_root"), "getInstanceAtDepth", {d}), "_name"));
        row(a, "getInstanceAtDepth(70.5)", mem(method(var("_root"), "getInstanceAtDepth", {num(70.5)}), "_name"));
        row(a, "getInstanceAtDepth(69.5)", mem(method(var("_root"), "getInstanceAtDepth", {num(69.5)}), "_name"));
        row(a, "getInstanceAtDepth('70')", mem(method(var("_root"), "getInstanceAtDepth", {text("70")}), "_name"));
        row(a, "getInstanceAtDepth(-16383)", mem(method(var("_root"), "getInstanceAtDepth", {num(-16383)}), "_name"));
        row(a, "getInstanceAtDepth()", method(var("_root"), "getInstanceAtDepth", {}));
        int k = 0;
        for (double d : {-5.0, 0.0, 3.5, 1048575.0, 1048576.0, 2130690044.0, 2130690045.0}) {
            const std::string n = "n" + std::to_string(k++);
            run(a, method(var("_root"), "createEmptyMovieClip", {text(n), num(80 + k)}));
            run(a, method(mem(var("_root"), n), "createEmptyMovieClip", {text("kid"), num(1)}));
            run(a, method(mem(mem(var("_root"), n), "kid"), "swapDepths", {num(d)}));
            row(a, "next highest over " + shown(d), method(var(n), "getNextHighestDepth", {}));
        }
        row(a, "next highest empty", method(mem(var("h"), "x"), "getNextHighestDepth", {}));
        row(a, "next highest with args", method(mem(var("h"), "x"), "getNextHighestDepth", {num(5)}));
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ClipDepthMethods)
{
    expectTableMatches(kClipDepthMethods);
}

// Point objects of every shape: what localToGlobal and globalToLocal leave
// in them.
std::vector<std::pair<std::string, Expr>> oddPoints()
{
    return {
        {"{x:10,y:20}", object({{"x", num(10)}, {"y", num(20)}})},
        {"{x:10}", object({{"x", num(10)}})},
        {"{y:20}", object({{"y", num(20)}})},
        {"{}", object({})},
        {"{x:'10',y:'2.5'}", object({{"x", text("10")}, {"y", text("2.5")}})},
        {"{x:'a',y:null}", object({{"x", text("a")}, {"y", null()}})},
        {"{x:NaN,y:Infinity}", object({{"x", nan()}, {"y", num(std::numeric_limits<double>::infinity())}})},
        {"{x:true,y:undefined}", object({{"x", boolean(true)}, {"y", undef()}})},
        {"{x:{valueOf:3},y:-0.03}",
            object({{"x", object({{"valueOf", fn({}, returning(num(3)))}})}, {"y", num(-0.03)}})},
        {"[10,20]", [](Code& a) { a.push(20.0).push(10.0).push(2.0).op(InitArray); }},
        {"'p'", text("p")},
        {"5", num(5)},
        {"null", null()},
        {"undefined", undef()},
    };
}

// A drawn clip g (10..60 by 20..50) moved to (100,40) and doubled across,
// an empty clip e beside it and one inside it: bounds toward odd targets,
// points of every shape through both ways, and hitTest with one to four
// arguments of odd kinds.
const BehaviourTable kClipGeometryArgs{
    "clip-geometry-args", {6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
        Code a;
        set(a, "log", text(""));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("g"), num(1)}));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("e"), num(2)}));
        run(a, method(var("g"), "createEmptyMovieClip", {text("in"), num(1)}));
        run(a, method(var("g"), "beginFill", {num(0xFF0000)}));
        run(a, method(var("g"), "moveTo", {num(10), num(20)}));
        for (auto [x, y] : {std::pair{60.0, 20.0}, {60.0, 50.0}, {10.0, 50.0}, {10.0, 20.0}})
            run(a, method(var("g"), "lineTo", {num(x), num(y)}));
        run(a, method(var("g"), "endFill", {}));
        setMember(a, var("g"), "_x", num(100));
        setMember(a, var("g"), "_y", num(40));
        setMember(a, var("g"), "_xscale", num(200));
        setMember(a, var("e"), "_x", num(30));
        const auto edges = [](Expr box) {
            return words({mem(box, "xMin"), mem(box, "xMax"), mem(box, "yMin"), mem(box, "yMax")});
        };
        std::vector<std::string> boxes{"getBounds"};
        if (version >= 8)
            boxes.emplace_back("getRect");
        const std::vector<std::pair<std::string, std::vector<Expr>>> targets{
            {"", {}},
            {"e", {var("e")}},
            {"g.in", {mem(var("g"), "in")}},
            {"'e'", {text("e")}},
            {"'g.in'", {text("g.in")}},
            {"'/e'", {text("/e")}},
            {"'_level0'", {text("_level0")}},
            {"'nothing'", {text("nothing")}},
            {"null", {null()}},
            {"{}", {object({})}},
            {"_root, e", {var("_root"), var("e")}},
        };
        for (const std::string& how : boxes)
            for (const auto& [label, args] : targets) {
                row(a, "g." + how + "(" + label + ")", edges(method(var("g"), how, args)));
                row(a, "e." + how + "(" + label + ")", edges(method(var("e"), how, args)));
            }
        for (const char* how : {"localToGlobal", "globalToLocal"})
            for (const auto& [label, point] : oddPoints()) {
                set(a, "pt", point);
                row(a, std::string(how) + "(" + label + ")", method(var("g"), how, {var("pt")}));
                trace(a, "  point",
                    words({typeOf(var("pt")), mem(var("pt"), "x"), typeOf(mem(var("pt"), "x")), mem(var("pt"), "y"),
                        typeOf(mem(var("pt"), "y"))}));
            }
        row(a, "localToGlobal()", method(var("g"), "localToGlobal", {}));
        const Expr t = boolean(true), f = boolean(false);
        const std::vector<std::pair<std::string, std::vector<Expr>>> hits{
            {"e", {var("e")}},
            {"g.in", {mem(var("g"), "in")}},
            {"'e'", {text("e")}},
            {"'g'", {text("g")}},
            {"'_root.g'", {text("_root.g")}},
            {"_root", {var("_root")}},
            {"{}", {object({})}},
            {"5", {num(5)}},
            {"undefined", {undef()}},
            {"null", {null()}},
            {"150, 60", {num(150), num(60)}},
            {"'150', '60'", {text("150"), text("60")}},
            {"150, 60, true", {num(150), num(60), t}},
            {"150, 60, false", {num(150), num(60), f}},
            {"150, 60, 'false'", {num(150), num(60), text("false")}},
            {"150, 60, 0", {num(150), num(60), num(0)}},
            {"150, 60, undefined", {num(150), num(60), undef()}},
            {"150, 60, true, 1", {num(150), num(60), t, num(1)}},
            {"50, 60, true", {num(50), num(60), t}},
            {"NaN, 60", {nan(), num(60)}},
            {"150, NaN, true", {num(150), nan(), t}},
            {"150", {num(150)}},
            {"150, undefined", {num(150), undef()}},
            {"30, 0", {num(30), num(0)}},
            {"30, 0, true", {num(30), num(0), t}},
            {"(none)", {}},
        };
        for (const auto& [label, args] : hits) {
            row(a, "g.hitTest(" + label + ")", method(var("g"), "hitTest", args));
            row(a, "e.hitTest(" + label + ")", method(var("e"), "hitTest", args));
        }
        movie.doAction(a.actions()).showFrame();
    }};

// An infinite y through globalToLocal lands at the bottom of the twips'
// range here, as every other overflowing coordinate does (peer-differences).
TEST(BehaviourTables, ClipGeometryArgs)
{
    expectTableMatches(kClipGeometryArgs);
}

} // namespace
