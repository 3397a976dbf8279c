// flash.geom's Point, Rectangle and Matrix member by member: each
// constructor and method given nothing, undefined, null, NaN, strings,
// objects and one argument too many; the text of odd numbers; the derived
// properties read and written; how often a method converts a field; the
// methods borrowed by plain objects and inherited by subclasses. A version
// 6 or 7 movie only says whether it reaches the package at all.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

using Args = std::vector<Expr>;
using Case = std::pair<std::string, Args>;

Expr cls(const std::string& name)
{
    return mem(geom(), name);
}
// The prototype is needed in two ways: to take a method off it for a foreign object, and to hang
// an object under it without running the constructor.
Expr protoOf(const std::string& name)
{
    return mem(cls(name), "prototype");
}
// Each use of the returned expression emits its own construction. Naming the same pt(...) twice
// makes two Points, so a row that must look at one object twice has to store it in a variable
// first.
Expr pt(Args args)
{
    return makeAt(geom(), "Point", std::move(args));
}
// Missing arguments are really left out of the call and not filled with undefined, so rc({}) and a
// call with four undefineds are different cases.
Expr rc(Args args)
{
    return makeAt(geom(), "Rectangle", std::move(args));
}
// The arguments follow the order a, b, c, d, tx, ty. Cells can be any value here, strings and `vo`
// included; `box` below covers the plain numbers.
Expr mx(Args args)
{
    return makeAt(geom(), "Matrix", std::move(args));
}
// `f.call(self, args...)`: a method borrowed by another object.
Expr borrowed(const std::string& klass, const std::string& m, Expr self, Args args)
{
    // Function.call takes the object to work on as its first argument, so `self` goes in front:
    // borrowing "add" for {x,y} with a Point becomes add.call({x,y}, Point). The real arguments
    // keep their order behind it.
    args.insert(args.begin(), std::move(self));
    return method(mem(protoOf(klass), m), "call", std::move(args));
}
// " name=value:type" for each field.
Expr fields(Expr o, const std::vector<std::string>& names)
{
    // Emits `o` twice per name, once for the value and once for its type, so with two names it
    // runs four times. Pass a variable here: a constructor call would be repeated, and its side
    // effects with it. The type tells the string "3" from the number 3, as in " x=3:string
    // y=4:number".
    Expr line = text("");
    for (const auto& n : names)
        line = cat(line, cat(cat(text(" " + n + "="), mem(o, n)), cat(text(":"), typeOf(mem(o, n)))));
    return line;
}
// A fresh `o` from `fresh`, the method's answer, then the fields it left.
Expr mutated(Expr fresh, std::string m, Args args, std::vector<std::string> names)
{
    // The object is stored in `o` because the method changes it in place, and the answer in `ans`,
    // before any field is read. Both variables are overwritten by the next row that uses them. The
    // line starts with the type of the answer and goes on with the fields as they are after the
    // call.
    return [fresh, m, args, names](Code& c) {
        set(c, "o", fresh);
        set(c, "ans", method(var("o"), m, args));
        cat(cat(text("ans="), typeOf(var("ans"))), fields(var("o"), names))(c);
    };
}
// What a method answers, its class told by instanceof.
Expr answered(Expr e, const std::string& klass)
{
    // Runs the expression once and keeps its result in `ans`, then gives the instanceof answer, a
    // space and the result's text. Callers count on `ans` being left behind: they append
    // fields(var("ans"), ...) after this to see the types, which only works in that order.
    return [e, klass](Code& c) {
        set(c, "ans", e);
        // instanceof takes the class from the top of the stack and the object from below it, so
        // the object is pushed first.
        c.push("ans").op(GetVariable);
        cls(klass)(c);
        c.op(InstanceOf);
        cat(text(" "), var("ans"))(c);
        c.op(StringAdd);
    };
}
// An object whose valueOf notes each call in the log and answers 2.
void defineCounted(Code& a)
{
    // The body adds "v" to the log and returns 2, so the number of v's is the number of
    // conversions and the arithmetic still has an ordinary number to work with. The one object is
    // shared by the rest of the table under the name `vo`.
    Code body;
    note(body, text("v"));
    body.push(2.0).op(Return);
    set(a, "vo", object({{"valueOf", fn({}, body)}}));
}
// Objects whose toString notes "x" and "y" in the log, for the order a text is made in.
void defineNoted(Code& a)
{
    // Creates the variables `tx` and `ty`. They are timeline variables and have nothing to do with
    // the matrix cells of those names, which are read as members of an object.
    for (const char* n : {"x", "y"}) {
        Code body;
        note(body, text(n));
        body.push(n).op(Return);
        set(a, std::string("t") + n, object({{"toString", fn({}, body)}}));
    }
}
// `Sub` extending the class, its constructor passing (5, 6, 7, 8) on.
void defineSubclass(Code& a, const std::string& klass)
{
    // The arguments are pushed last to first, so 5 ends up on top, and then comes their count, 4.
    // CallMethod with an undefined name calls the object itself, here super, which is how a
    // constructor reaches the one it extends. A Point gets two arguments more than it has
    // coordinates, and a Matrix two fewer than it has cells.
    Code ctor;
    ctor.push(8.0).push(7.0).push(6.0).push(5.0).push(4.0).push("super").op(GetVariable).pushUndefined().op(CallMethod);
    // The call leaves its result on the stack, and nobody needs it.
    ctor.op(Pop);
    set(a, "Sub", fn({}, ctor));
    // Extends takes the superclass from the top and the subclass from below. It gives Sub a new
    // prototype, so it has to run before the first `new Sub`. Calling this function again replaces
    // `Sub` for the rows that follow.
    a.push("Sub").op(GetVariable);
    cls(klass)(a);
    a.op(Extends);
}

// Numbers whose text is not plain.
std::vector<std::pair<std::string, double>> oddNumbers()
{
    // Fractions that do not end, very large and very small values, a negative zero and an
    // infinity. The rows use -v beside v, so -Infinity also covers Infinity, and -0 also covers 0.
    return {{"1/3", 1.0 / 3}, {"-0.5", -0.5}, {"-0", -0.0}, {"1e21", 1e21}, {"1e-7", 1e-7}, {"-2.5e-12", -2.5e-12},
        {"123456789.123", 123456789.123}, {"0.1+0.2", 0.1 + 0.2}, {"-Infinity", -INFINITY}};
}

// These rows run in each version and come before anything that needs the classes. For versions 6
// and 7 they are the whole table, apart from the helper objects set up before them.
void reachRows(Code& a, const std::string& klass)
{
    row(a, "typeof flash", typeOf(var("flash")));
    row(a, "typeof _global.flash", typeOf(mem(var("_global"), "flash")));
    row(a, "typeof flash.geom", typeOf(geom()));
    row(a, "typeof " + klass, typeOf(cls(klass)));
}

const BehaviourTable kPoint{
    "geom-point", {6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
        // The log and the helper objects are set up first, because rows far below still use `vo`,
        // `tx` and `ty`.
        Code a;
        set(a, "log", text(""));
        defineCounted(a);
        defineNoted(a);
        reachRows(a, "Point");
        // An older movie stops here, but it still has to get its actions and a frame before the
        // return, or the reach rows would never run.
        if (version < 8) {
            movie.doAction(a.actions()).showFrame();
            return;
        }
        // The same cases are used twice: once for the text of the Point, and once for its fields
        // with their types, since the text alone does not tell "3" from 3.
        const std::vector<Case> made = {{"()", {}}, {"(1)", {num(1)}}, {"(1,2,3)", {num(1), num(2), num(3)}},
            {"(undefined,null)", {undef(), null()}}, {"(NaN,'3')", {nan(), text("3")}},
            {"('abc',{})", {text("abc"), object({})}}, {"(vo,true)", {var("vo"), boolean(true)}}};
        for (const auto& [label, args] : made)
            row(a, "new" + label, pt(args));
        for (const auto& [label, args] : made) {
            set(a, "p", pt(args));
            row(a, "fields" + label, fields(var("p"), {"x", "y"}));
        }
        for (const auto& [label, v] : oddNumbers())
            row(a, "text " + label, pt({num(v), num(-v)}));
        // Calls the class as a plain method of the package, without `new`, and logs only the type
        // of what comes back.
        row(a, "called", typeOf(method(geom(), "Point", {num(1), num(2)})));
        // Asks the instance, the prototype and the class separately, so it can be seen at which of
        // the three a member shows up in an enumeration.
        row(a, "members", enumerated(pt({num(1), num(2)})));
        row(a, "proto members", enumerated(protoOf("Point")));
        row(a, "static members", enumerated(cls("Point")));
        // length
        const std::vector<Case> lengths = {{"(3,4)", {num(3), num(4)}}, {"('3','4')", {text("3"), text("4")}},
            {"(-3,NaN)", {num(-3), nan()}}, {"()", {}}, {"(undefined)", {undef()}}, {"(vo,0)", {var("vo"), num(0)}},
            {"(1e200,1e200)", {num(1e200), num(1e200)}}};
        // (3,4) has length 5. (1e200,1e200) has a length that fits a double, but its squares do
        // not: 1e400 is past the range, so adding up squares gives Infinity.
        for (const auto& [label, args] : lengths)
            row(a, "length" + label, mem(pt(args), "length"));
        set(a, "p", pt({num(3), num(4)}));
        // Writes 10 to the length of (3,4). The row reads length, x and y together, to tell a
        // write that is ignored from one that sticks as a value or rescales the point.
        setMember(a, var("p"), "length", num(10));
        row(a, "length=10", cat(mem(var("p"), "length"), fields(var("p"), {"x", "y"})));
        // Runs on the same `p`, after the write to its length, so a property which that write had
        // created on the instance would be found here.
        row(a, "length own", method(var("p"), "hasOwnProperty", {text("length")}));
        // Uses a new point, so the write above plays no part. If length is still 5 after the
        // delete, it does not live on the instance.
        row(a, "length after delete", [](Code& c) {
            set(c, "p", pt({num(3), num(4)}));
            run(c, del(var("p"), "length"));
            mem(var("p"), "length")(c);
        });
        // clone and equals
        set(a, "p", pt({num(1), text("2")}));
        // `p` has a string for y and a member that Point does not know. The clone row shows
        // whether the string keeps its type and whether `extra` comes along.
        setMember(a, var("p"), "extra", num(9));
        row(a, "clone", cat(answered(method(var("p"), "clone", {}), "Point"), fields(var("ans"), {"x", "y", "extra"})));
        const std::vector<Case> equalTo = {{"Point(1,2)", {pt({num(1), num(2)})}},
            {"Point('1',2)", {pt({text("1"), num(2)})}}, {"{x:1,y:2}", {object({{"x", num(1)}, {"y", num(2)}})}},
            {"Rectangle(1,2)", {rc({num(1), num(2)})}}, {"null", {null()}}, {"()", {}},
            {"Point(1,2) extra", {pt({num(1), num(2)}), num(5)}}};
        for (const auto& [label, args] : equalTo)
            row(a, "equals " + label, method(pt({num(1), num(2)}), "equals", args));
        // In IEEE arithmetic NaN is not equal to itself, while 0 and -0 are equal. This row and
        // the next show whether equals follows those rules.
        row(a, "NaN equals NaN", method(pt({nan(), num(0)}), "equals", {pt({nan(), num(0)})}));
        row(a, "0 equals -0", method(pt({num(0), num(0)}), "equals", {pt({num(-0.0), num(0)})}));
        // A string has neither x nor y, so both read as undefined. Against a Point made from two
        // undefineds, this tells a plain comparison of members from one that looks at the class
        // first.
        row(a, "equals 'ab'", method(pt({undef(), undef()}), "equals", {text("ab")}));
        row(a, "undefined equals undefined", method(pt({undef(), undef()}), "equals", {pt({undef(), undef()})}));
        // Sub passes 5 and 6 on to Point, so both sides have the same coordinates and differ only
        // in their class.
        row(a, "equals subclass", [](Code& c) {
            defineSubclass(c, "Point");
            method(pt({num(5), num(6)}), "equals", {make("Sub", {})})(c);
        });
        // add and subtract
        const std::vector<Case> operands = {{"Point(3,4)", {pt({num(3), num(4)})}},
            {"Point('3','4')", {pt({text("3"), text("4")})}}, {"{x:3}", {object({{"x", num(3)}})}}, {"()", {}},
            {"null", {null()}}, {"'xy'", {text("xy")}}, {"vo", {object({{"x", var("vo")}})}}};
        // Each of the seven operands is tried with both methods on (1,2). {x:3} lacks a y, and
        // with `vo` the conversion itself is noted in the log.
        for (const auto& m : {"add", "subtract"})
            for (const auto& [label, args] : operands)
                row(a, std::string(m) + " " + label,
                    cat(answered(method(pt({num(1), num(2)}), m, args), "Point"), fields(var("ans"), {"x", "y"})));
        // With strings on the left, "+" may join instead of add: "1" and 3 give "13" or 4. The
        // field types printed after the answer tell the two apart.
        row(a, "add to strings",
            cat(answered(method(pt({text("1"), text("2")}), "add", {pt({num(3), num(4)})}), "Point"),
                fields(var("ans"), {"x", "y"})));
        // Subtraction has no such second meaning and turns strings into numbers, so "7" and "3"
        // should give the number 4. It stands beside the add row for contrast.
        row(a, "subtract from strings",
            cat(answered(method(pt({text("7"), text("9")}), "subtract", {pt({text("3"), text("4")})}), "Point"),
                fields(var("ans"), {"x", "y"})));
        // normalize and offset
        const std::vector<Case> thickness = {{"(10)", {num(10)}}, {"()", {}}, {"('5')", {text("5")}},
            {"(-1)", {num(-1)}}, {"(NaN)", {nan()}}, {"(vo)", {var("vo")}}, {"(0)", {num(0)}}};
        // (3,4) has length 5, so a thickness of 10 doubles it to (6,8). The numbers are chosen so
        // that a correct result is exact and a wrong factor is easy to see.
        for (const auto& [label, args] : thickness)
            row(a, "normalize" + label, mutated(pt({num(3), num(4)}), "normalize", args, {"x", "y"}));
        // A point of length 0 has no direction, and scaling it would divide by 0. The row shows
        // whether x and y stay 0 or become NaN.
        row(a, "normalize of zero", mutated(pt({num(0), num(0)}), "normalize", {num(1)}, {"x", "y"}));
        row(a, "normalize of strings", mutated(pt({text("3"), text("4")}), "normalize", {num(1)}, {"x", "y"}));
        row(a, "normalize of NaN", mutated(pt({nan(), num(1)}), "normalize", {num(1)}, {"x", "y"}));
        const std::vector<Case> moves = {{"(1,2)", {num(1), num(2)}}, {"(1)", {num(1)}}, {"()", {}},
            {"('1','2')", {text("1"), text("2")}}, {"(null,NaN)", {null(), nan()}}, {"(vo,vo)", {var("vo"), var("vo")}},
            {"(1,2,3)", {num(1), num(2), num(3)}}};
        for (const auto& [label, args] : moves)
            row(a, "offset" + label, mutated(pt({num(10), num(20)}), "offset", args, {"x", "y"}));
        // The strings are on the receiving side: "10" moved by 1 is "101" if it is joined and 11
        // if it is added.
        row(a, "offset of strings", mutated(pt({text("10"), text("20")}), "offset", {num(1), num(2)}, {"x", "y"}));
        // The statics.
        const std::vector<Case> pairs = {{"Point(0,0),Point(3,4)", {pt({num(0), num(0)}), pt({num(3), num(4)})}},
            {"Point(0,0)", {pt({num(0), num(0)})}}, {"()", {}},
            {"{x:1,y:1},{x:4,y:5}", {object({{"x", num(1)}, {"y", num(1)}}), object({{"x", num(4)}, {"y", num(5)}})}},
            {"Point('1','1'),Point('4','5')", {pt({text("1"), text("1")}), pt({text("4"), text("5")})}},
            {"null,Point(3,4)", {null(), pt({num(3), num(4)})}},
            {"undefined,Point(3,4)", {undef(), pt({num(3), num(4)})}},
            {"Point(0,0),Point(3,4),5", {pt({num(0), num(0)}), pt({num(3), num(4)}), num(5)}}};
        // From (0,0) to (3,4) is 5, and so is {x:1,y:1} to {x:4,y:5}. The second pair are plain
        // objects without methods, so it shows whether distance needs real Points.
        for (const auto& [label, args] : pairs)
            row(a, "distance " + label, method(cls("Point"), "distance", args));
        // Gives the first argument a subtract of its own that returns an object of length 42. An
        // answer of 42 means that distance calls subtract on its first argument and reads the
        // result's length; the second argument is ignored by this function.
        row(a, "distance by subtract", [](Code& c) {
            set(c, "o", object({{"subtract", fn({}, returning(object({{"length", num(42)}})))}}));
            method(cls("Point"), "distance", {var("o"), num(1)})(c);
        });
        const std::vector<Case> between = {{"0", {num(0)}}, {"1", {num(1)}}, {"0.25", {num(0.25)}}, {"", {}},
            {"'0.5'", {text("0.5")}}, {"NaN", {nan()}}, {"-1", {num(-1)}}, {"vo", {var("vo")}}};
        // Between (0,0) and (10,20), an f of 0.25 gives (7.5,15) if f weighs the first point and
        // (2.5,5) if it weighs the second. The rows for 0 and 1 settle which end is which, and -1
        // goes beyond the ends.
        for (const auto& [label, f] : between) {
            Args args = {pt({num(0), num(0)}), pt({num(10), num(20)})};
            // Appends f only when the case has one, so the row with the empty label really calls
            // the method with two arguments.
            args.insert(args.end(), f.begin(), f.end());
            row(a, "interpolate f=" + label,
                cat(answered(method(cls("Point"), "interpolate", args), "Point"), fields(var("ans"), {"x", "y"})));
        }
        // The coordinates are strings, so a formula that adds before it multiplies may join "1"
        // and "3" instead of summing them.
        row(a, "interpolate strings",
            answered(
                method(cls("Point"), "interpolate", {pt({text("1"), text("2")}), pt({text("3"), text("4")}), num(0.5)}),
                "Point"));
        // The first object has no y, while the second has both, so a missing coordinate meets a
        // present one.
        row(a, "interpolate objects",
            answered(method(cls("Point"), "interpolate",
                         {object({{"x", num(2)}}), object({{"x", num(4)}, {"y", num(8)}}), num(0.5)}),
                "Point"));
        row(a, "interpolate one", answered(method(cls("Point"), "interpolate", {pt({num(2), num(4)})}), "Point"));
        const std::vector<Case> polars = {{"(1,0)", {num(1), num(0)}},
            {"(2,PI/2)", {num(2), num(std::numbers::pi / 2)}}, {"(1,PI)", {num(1), num(std::numbers::pi)}}, {"()", {}},
            {"('2','0')", {text("2"), text("0")}}, {"(1)", {num(1)}}, {"(-1,1)", {num(-1), num(1)}},
            {"(NaN,0)", {nan(), num(0)}}, {"(vo,0)", {var("vo"), num(0)}}};
        // PI/2 as a double is not exact, so its cosine is about 6e-17 and not 0. For (2,PI/2) x
        // therefore comes out near 1.2e-16 unless it is rounded, and the row pins down that small
        // remainder.
        for (const auto& [label, args] : polars)
            row(a, "polar" + label, answered(method(cls("Point"), "polar", args), "Point"));
        // Borrowed by a plain object.
        const Expr plain = object({{"x", num(1)}, {"y", num(2)}});
        // `plain` is the code that builds the object and not the object itself, so each row below
        // works on a new {x:1,y:2}.
        row(a, "toString on {x,y}", borrowed("Point", "toString", plain, {}));
        row(a, "toString on {}", borrowed("Point", "toString", object({}), {}));
        row(a, "add on {x,y}", answered(borrowed("Point", "add", plain, {pt({num(3), num(4)})}), "Point"));
        row(a, "equals on {x,y}", borrowed("Point", "equals", plain, {pt({num(1), num(2)})}));
        row(a, "clone on {x,y}", answered(borrowed("Point", "clone", plain, {}), "Point"));
        // normalize changes the object it is called on, so the object is kept in `o`, the answer
        // is dropped, and the fields are read afterwards.
        row(a, "normalize on {x,y}", [plain](Code& c) {
            set(c, "o", plain);
            run(c, borrowed("Point", "normalize", var("o"), {num(5)}));
            fields(var("o"), {"x", "y"})(c);
        });
        row(a, "offset on {x,y}", [plain](Code& c) {
            set(c, "o", plain);
            run(c, borrowed("Point", "offset", var("o"), {num(5), num(5)}));
            fields(var("o"), {"x", "y"})(c);
        });
        // The object gets Point's prototype but never went through the constructor. A length of 5
        // means that the property comes from the prototype; undefined would mean that the
        // constructor puts it on each instance.
        row(a, "length of a Point-like", [](Code& c) {
            set(c, "o", object({{"x", num(3)}, {"y", num(4)}}));
            setMember(c, var("o"), "__proto__", protoOf("Point"));
            mem(var("o"), "length")(c);
        });
        // A Rectangle has an x and a y as well, so Point's add can work on it if it only reads
        // those two. The row also shows the class of the answer.
        row(a, "add on a Rectangle",
            answered(borrowed("Point", "add", rc({num(1), num(2), num(3), num(4)}), {pt({num(3), num(4)})}), "Point"));
        // How often each method reads a field that converts (the log counts valueOf).
        row(a, "toString of noted", pt({var("tx"), var("ty")}));
        // Both coordinates read as 2 here, and each conversion adds a "v" to the log, so the count
        // shows how often the formula reads them.
        row(a, "length of vo", mem(pt({var("vo"), var("vo")}), "length"));
        // The answer is dropped and the row after it has an empty text, so the conversions made by
        // the call are the only thing left to tell. Converting the answer to text in the same row
        // would mix other conversions into the count.
        run(a, method(pt({var("vo"), var("vo")}), "add", {pt({var("vo"), var("vo")})}));
        row(a, "after add of vo", text(""));
        run(a, method(pt({var("vo"), var("vo")}), "normalize", {var("vo")}));
        row(a, "after normalize of vo", text(""));
        // Comparing `vo` with itself need not convert anything, because both sides are the same
        // object. The log shows whether valueOf is called all the same.
        run(a, method(pt({var("vo"), var("vo")}), "equals", {pt({var("vo"), var("vo")})}));
        row(a, "after equals of vo", text(""));
        run(a,
            method(cls("Point"), "interpolate", {pt({var("vo"), var("vo")}), pt({var("vo"), var("vo")}), var("vo")}));
        row(a, "after interpolate of vo", text(""));
        // Assigns a length to an object that has only Point's prototype. The three fields show
        // whether the write leaves a property of its own, changes x and y, or does nothing.
        row(a, "length set on a Point-like", [](Code& c) {
            set(c, "o", object({{"x", num(3)}, {"y", num(4)}}));
            setMember(c, var("o"), "__proto__", protoOf("Point"));
            setMember(c, var("o"), "length", num(1));
            fields(var("o"), {"x", "y", "length"})(c);
        });
        // Subclassed.
        defineSubclass(a, "Point");
        set(a, "s", make("Sub", {}));
        // Sub gets its coordinates through super, so x and y should be 5 and 6. The instance stays
        // in `s` for the rows below.
        row(a, "subclass", cat(answered(var("s"), "Point"), fields(var("s"), {"x", "y"})));
        row(a, "subclass add", answered(method(var("s"), "add", {pt({num(1), num(1)})}), "Sub"));
        row(a, "subclass clone", answered(method(var("s"), "clone", {}), "Sub"));
        // Reads an inherited property on an instance whose constructor is Sub, for the point
        // (5,6).
        row(a, "subclass length", mem(var("s"), "length"));
        // Runs the constructor on an object that already exists. Fields of 7 and 8 show that it
        // writes to whatever object it is called on.
        row(a, "Point called on an object", [](Code& c) {
            set(c, "o", object({}));
            run(c, method(cls("Point"), "call", {var("o"), num(7), num(8)}));
            fields(var("o"), {"x", "y"})(c);
        });
        movie.doAction(a.actions()).showFrame();
    }};

// The same order as the constructor's arguments, so a row of fields reads like the call that made
// the rectangle.
const std::vector<std::string> kRectFields = {"x", "y", "width", "height"};

const BehaviourTable kRectangle{
    "geom-rectangle", {6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
        Code a;
        set(a, "log", text(""));
        defineCounted(a);
        defineNoted(a);
        reachRows(a, "Rectangle");
        // The reach rows are all that an older version runs, and the actions and the frame have to
        // be added before leaving.
        if (version < 8) {
            movie.doAction(a.actions()).showFrame();
            return;
        }
        const std::vector<Case> made = {{"()", {}}, {"(1)", {num(1)}}, {"(1,2,3)", {num(1), num(2), num(3)}},
            {"(1,2,3,4,5)", {num(1), num(2), num(3), num(4), num(5)}},
            {"(undefined,null,NaN,'3')", {undef(), null(), nan(), text("3")}},
            {"('abc',{},vo,-0)", {text("abc"), object({}), var("vo"), num(-0.0)}}};
        // The rectangle goes into `q` first, because its text and its four fields with their types
        // are all read from the same object.
        for (const auto& [label, args] : made) {
            set(a, "q", rc(args));
            row(a, "new" + label, cat(var("q"), fields(var("q"), kRectFields)));
        }
        // Uses v, -v and twice v in one rectangle, so each number is seen at several places of the
        // text, next to a plain 0.
        for (const auto& [label, v] : oddNumbers())
            row(a, "text " + label, rc({num(v), num(-v), num(v * 2), num(0)}));
        row(a, "called", typeOf(method(geom(), "Rectangle", {num(1), num(2), num(3), num(4)})));
        row(a, "members", enumerated(rc({num(1), num(2), num(3), num(4)})));
        row(a, "proto members", enumerated(protoOf("Rectangle")));
        // The derived properties, read.
        const std::vector<Case> shapes = {{"(1,2,3,4)", {num(1), num(2), num(3), num(4)}},
            {"('1','2','3','4')", {text("1"), text("2"), text("3"), text("4")}},
            {"(1,2,-3,-4)", {num(1), num(2), num(-3), num(-4)}}, {"()", {}},
            {"(NaN,2,undefined,4)", {nan(), num(2), undef(), num(4)}}};
        const std::vector<std::string> derived = {"left", "right", "top", "bottom"};
        // The edges are sums: (1,2,3,4) has right 4 and bottom 6. With the strings '1' and '3' the
        // right edge is "13" if they are joined, and the printed type shows which it was. Negative
        // sizes put right and bottom before left and top, here both at -2.
        for (const auto& [label, args] : shapes) {
            set(a, "q", rc(args));
            row(a, "edges" + label, fields(var("q"), derived));
            row(a, "corners" + label,
                cat(cat(cat(text("tl="), mem(var("q"), "topLeft")), cat(text(" br="), mem(var("q"), "bottomRight"))),
                    cat(text(" size="), mem(var("q"), "size"))));
        }
        row(a, "topLeft class", answered(mem(rc({num(1), num(2), num(3), num(4)}), "topLeft"), "Point"));
        // Changes x on the Point that topLeft returned. If that Point were tied to the rectangle,
        // the printed x would be 50 and not 1.
        row(a, "topLeft is a copy", [](Code& c) {
            set(c, "q", rc({num(1), num(2), num(3), num(4)}));
            setMember(c, mem(var("q"), "topLeft"), "x", num(50));
            var("q")(c);
        });
        // The derived properties, written.
        const std::vector<std::pair<std::string, Expr>> values = {{"5", num(5)}, {"'5'", text("5")}, {"-5", num(-5)},
            {"undefined", undef()}, {"NaN", nan()}, {"vo", var("vo")}, {"'abc'", text("abc")}};
        // Four edges with seven values each give 28 rows. Each starts from a new (1,2,3,4), so the
        // effects do not add up. Setting left to 5 shows the rule: width stays 3 if the whole
        // rectangle moves, and becomes -1 if the right edge is held at 4.
        for (const auto& edge : derived)
            for (const auto& [label, v] : values) {
                set(a, "q", rc({num(1), num(2), num(3), num(4)}));
                setMember(a, var("q"), edge, v);
                row(a, edge + "=" + label, fields(var("q"), kRectFields));
            }
        const std::vector<std::pair<std::string, Expr>> points = {{"Point(5,6)", pt({num(5), num(6)})},
            {"Point('5','6')", pt({text("5"), text("6")})}, {"{x:5}", object({{"x", num(5)}})}, {"null", null()},
            {"7", num(7)}};
        // The corners and the size take a point. The values include one with strings, one without
        // a y, null, and the number 7, which has neither x nor y.
        for (const auto& corner : {"topLeft", "bottomRight", "size"})
            for (const auto& [label, v] : points) {
                set(a, "q", rc({num(1), num(2), num(3), num(4)}));
                setMember(a, var("q"), corner, v);
                row(a, std::string(corner) + "=" + label, fields(var("q"), kRectFields));
            }
        // Asks whether the write to right has left a property of that name on the instance or only
        // gone into the stored fields.
        row(a, "right own after set", [](Code& c) {
            set(c, "q", rc({num(1), num(2), num(3), num(4)}));
            setMember(c, var("q"), "right", num(9));
            method(var("q"), "hasOwnProperty", {text("right")})(c);
        });
        // clone and equals
        set(a, "q", rc({num(1), text("2"), num(3), num(4)}));
        // As with Point, y is a string and `extra` is unknown to the class, so the clone row shows
        // what is copied and in which type.
        setMember(a, var("q"), "extra", num(9));
        row(a, "clone", cat(answered(method(var("q"), "clone", {}), "Rectangle"), fields(var("ans"), {"y", "extra"})));
        const std::vector<Case> equalTo = {{"Rectangle(1,2,3,4)", {rc({num(1), num(2), num(3), num(4)})}},
            {"Rectangle('1',2,3,4)", {rc({text("1"), num(2), num(3), num(4)})}},
            {"{x,y,width,height}", {object({{"x", num(1)}, {"y", num(2)}, {"width", num(3)}, {"height", num(4)}})}},
            {"Point(1,2)", {pt({num(1), num(2)})}}, {"null", {null()}}, {"()", {}}};
        // Point(1,2) agrees in x and y but has no width or height, and {x,y,width,height} agrees
        // in all four without being a Rectangle.
        for (const auto& [label, args] : equalTo)
            row(a, "equals " + label, method(rc({num(1), num(2), num(3), num(4)}), "equals", args));
        row(a, "NaN equals NaN", method(rc({nan()}), "equals", {rc({nan()})}));
        // isEmpty and setEmpty
        const std::vector<Case> empties = {{"()", {}}, {"(0,0,1,1)", {num(0), num(0), num(1), num(1)}},
            {"(0,0,0,1)", {num(0), num(0), num(0), num(1)}}, {"(0,0,-1,5)", {num(0), num(0), num(-1), num(5)}},
            {"(0,0,NaN,1)", {num(0), num(0), nan(), num(1)}}, {"(0,0,'1','1')", {num(0), num(0), text("1"), text("1")}},
            {"(0,0,'abc',1)", {num(0), num(0), text("abc"), num(1)}}, {"(0,0,1)", {num(0), num(0), num(1)}}};
        // NaN is neither above nor below 0. A test for "width <= 0" therefore calls (0,0,NaN,1)
        // not empty, while a test for "not above 0" calls it empty. The last case leaves the
        // height out altogether.
        for (const auto& [label, args] : empties)
            row(a, "isEmpty" + label, method(rc(args), "isEmpty", {}));
        // Reads all four fields, because it matters whether x and y are cleared along with the
        // size. The argument 5 is one too many.
        row(a, "setEmpty", mutated(rc({num(1), num(2), num(3), num(4)}), "setEmpty", {num(5)}, kRectFields));
        // contains, containsPoint, containsRectangle
        const std::vector<Case> spots = {{"(1,2)", {num(1), num(2)}}, {"(4,6)", {num(4), num(6)}},
            {"(3.99,5.99)", {num(3.99), num(5.99)}}, {"(0,3)", {num(0), num(3)}}, {"(2)", {num(2)}}, {"()", {}},
            {"('2','3')", {text("2"), text("3")}}, {"(NaN,3)", {nan(), num(3)}}, {"(vo,3)", {var("vo"), num(3)}}};
        // The rectangle runs from 1 to 4 across and from 2 to 6 down. (1,2) is its first corner
        // and (4,6) its far one, so the two rows show which borders belong to it, and (3.99,5.99)
        // lies just inside.
        for (const auto& [label, args] : spots)
            row(a, "contains" + label, method(rc({num(1), num(2), num(3), num(4)}), "contains", args));
        // (4,6,-3,-4) covers the same area, measured from the opposite corner. (2,3) is inside
        // only if negative sizes are turned round first.
        row(a, "contains in negative", method(rc({num(4), num(6), num(-3), num(-4)}), "contains", {num(2), num(3)}));
        // Asks for the corner of a rectangle without any size, where an inclusive first border and
        // an exclusive far border contradict each other.
        row(a, "contains in empty", method(rc({num(1), num(2), num(0), num(0)}), "contains", {num(1), num(2)}));
        const std::vector<Case> pointArgs = {{"Point(2,3)", {pt({num(2), num(3)})}},
            {"Point(4,6)", {pt({num(4), num(6)})}}, {"{x:2,y:3}", {object({{"x", num(2)}, {"y", num(3)}})}},
            {"{x:2}", {object({{"x", num(2)}})}}, {"()", {}}, {"null", {null()}}};
        // The same question with one argument: the object needs an x and a y, and the cases leave
        // out one, then both, or the whole object.
        for (const auto& [label, args] : pointArgs)
            row(a, "containsPoint " + label, method(rc({num(1), num(2), num(3), num(4)}), "containsPoint", args));
        const std::vector<Case> inner = {{"(1,2,3,4)", {rc({num(1), num(2), num(3), num(4)})}},
            {"(2,3,1,1)", {rc({num(2), num(3), num(1), num(1)})}},
            {"(2,3,0,0)", {rc({num(2), num(3), num(0), num(0)})}},
            {"(4,6,0,0)", {rc({num(4), num(6), num(0), num(0)})}},
            {"(3,4,-1,-1)", {rc({num(3), num(4), num(-1), num(-1)})}},
            {"(0,0,1,1)", {rc({num(0), num(0), num(1), num(1)})}},
            {"(2,3,NaN,1)", {rc({num(2), num(3), nan(), num(1)})}},
            {"{x:2,y:3,width:1,height:1}",
                {object({{"x", num(2)}, {"y", num(3)}, {"width", num(1)}, {"height", num(1)}})}},
            {"()", {}}};
        // The outer rectangle ends at (4,6). An empty inner one is tried in the middle and right
        // on that far corner, where borders count, and (3,4,-1,-1) has its far corner before its
        // first one.
        for (const auto& [label, args] : inner)
            row(a, "containsRectangle" + label,
                method(rc({num(1), num(2), num(3), num(4)}), "containsRectangle", args));
        // Both are the same empty rectangle, so whether one contains the other depends on how the
        // border and the empty case are treated.
        row(a, "empty containsRectangle itself",
            method(rc({num(1), num(2), num(0), num(0)}), "containsRectangle", {rc({num(1), num(2), num(0), num(0)})}));
        // intersection, intersects and union against (1,2,3,4).
        const std::vector<Case> others = {{"(2,3,5,5)", {rc({num(2), num(3), num(5), num(5)})}},
            {"(4,2,1,1)", {rc({num(4), num(2), num(1), num(1)})}},
            {"(10,10,1,1)", {rc({num(10), num(10), num(1), num(1)})}},
            {"(2,3,0,0)", {rc({num(2), num(3), num(0), num(0)})}},
            {"(5,7,-3,-3)", {rc({num(5), num(7), num(-3), num(-3)})}},
            {"(0,0,NaN,10)", {rc({num(0), num(0), nan(), num(10)})}},
            {"('2','3','5','5')", {rc({text("2"), text("3"), text("5"), text("5")})}},
            {"{x:0,y:0,width:2,height:3}",
                {object({{"x", num(0)}, {"y", num(0)}, {"width", num(2)}, {"height", num(3)}})}},
            {"()", {}}, {"Point(2,3)", {pt({num(2), num(3)})}}};
        // The base is (1,2,3,4). With (2,3,5,5) the two share (2,3,2,3) and together span
        // (1,2,6,6). (4,2,1,1) only touches the right edge at 4, and (10,10,1,1) is clear of it.
        for (const auto& m : {"intersection", "union"})
            for (const auto& [label, args] : others)
                row(a, std::string(m) + label,
                    answered(method(rc({num(1), num(2), num(3), num(4)}), m, args), "Rectangle"));
        // Runs the same ten cases as the two methods above, so each answer can be checked against
        // the intersection row of the same label.
        for (const auto& [label, args] : others)
            row(a, "intersects" + label, method(rc({num(1), num(2), num(3), num(4)}), "intersects", args));
        row(a, "empty intersects",
            method(rc({num(2), num(3), num(0), num(0)}), "intersects", {rc({num(1), num(2), num(3), num(4)})}));
        row(a, "empty intersects empty",
            method(rc({num(2), num(3), num(0), num(0)}), "intersects", {rc({num(2), num(3), num(0), num(0)})}));
        row(a, "negative intersects",
            method(rc({num(4), num(6), num(-3), num(-4)}), "intersects", {rc({num(2), num(3), num(1), num(1)})}));
        // If the rectangle made without arguments counted as a point at 0,0, the union would be
        // (0,0,6,7). If it is skipped as empty, the other one comes back as (5,6,1,1). The next
        // row swaps the two sides.
        row(a, "empty union", answered(method(rc({}), "union", {rc({num(5), num(6), num(1), num(1)})}), "Rectangle"));
        row(a, "union with empty",
            answered(method(rc({num(5), num(6), num(1), num(1)}), "union", {rc({})}), "Rectangle"));
        // Both sizes are negative, so taking the smaller left and the larger right works on edges
        // that are the wrong way round.
        row(a, "negative union negative",
            answered(method(rc({num(0), num(0), num(-2), num(-2)}), "union", {rc({num(5), num(5), num(-1), num(-1)})}),
                "Rectangle"));
        row(a, "negative intersection negative",
            answered(method(rc({num(5), num(5), num(-4), num(-4)}), "intersection",
                         {rc({num(4), num(4), num(-3), num(-3)})}),
                "Rectangle"));
        // inflate, inflatePoint, offset, offsetPoint
        const std::vector<Case> deltas = {{"(1,2)", {num(1), num(2)}}, {"(1)", {num(1)}}, {"()", {}},
            {"('1','2')", {text("1"), text("2")}}, {"(-5,-5)", {num(-5), num(-5)}}, {"(NaN,1)", {nan(), num(1)}},
            {"(vo,vo)", {var("vo"), var("vo")}}};
        // inflate by (1,2) moves the corner out and adds twice the amount to the size: (1,2,3,4)
        // becomes (0,0,5,8). offset by the same gives (2,4,3,4). With (-5,-5) inflate takes 10 off
        // a width of 3 and passes below zero.
        for (const auto& m : {"inflate", "offset"})
            for (const auto& [label, args] : deltas)
                row(a, std::string(m) + label, mutated(rc({num(1), num(2), num(3), num(4)}), m, args, kRectFields));
        // Takes its cases from the containsPoint list above, so a change to that list changes
        // these rows as well.
        for (const auto& m : {"inflatePoint", "offsetPoint"})
            for (const auto& [label, args] : pointArgs)
                row(a, std::string(m) + " " + label,
                    mutated(rc({num(1), num(2), num(3), num(4)}), m, args, kRectFields));
        // inflate both subtracts from the corner and adds to the size, so with string fields the
        // one half becomes a number while the other may be joined as text.
        row(a, "inflate strings",
            mutated(rc({text("1"), text("2"), text("3"), text("4")}), "inflate", {num(1), num(1)}, kRectFields));
        row(a, "offset strings",
            mutated(rc({text("1"), text("2"), text("3"), text("4")}), "offset", {num(1), num(1)}, kRectFields));
        // Borrowed by a plain object.
        const Expr plain = object({{"x", num(0)}, {"y", num(0)}, {"width", num(2)}, {"height", num(2)}});
        // (0,0,2,2) and (1,1,2,2) span (0,0,3,3) together and share (1,1,1,1). The numbers show
        // whether the method can read a plain object, and instanceof shows what it answers.
        row(a, "union on {..}",
            answered(borrowed("Rectangle", "union", plain, {rc({num(1), num(1), num(2), num(2)})}), "Rectangle"));
        row(a, "intersection on {..}",
            answered(
                borrowed("Rectangle", "intersection", plain, {rc({num(1), num(1), num(2), num(2)})}), "Rectangle"));
        row(a, "intersects on {..}",
            borrowed("Rectangle", "intersects", plain, {rc({num(1), num(1), num(2), num(2)})}));
        row(a, "contains on {..}", borrowed("Rectangle", "contains", plain, {num(1), num(1)}));
        row(a, "isEmpty on {}", borrowed("Rectangle", "isEmpty", object({}), {}));
        row(a, "toString on {..}", borrowed("Rectangle", "toString", plain, {}));
        row(a, "clone on {..}", answered(borrowed("Rectangle", "clone", plain, {}), "Rectangle"));
        row(a, "equals on {..}", borrowed("Rectangle", "equals", plain, {rc({num(0), num(0), num(2), num(2)})}));
        // The method works in place, so the object is kept in `o` and read after the call.
        row(a, "inflate on {..}", [plain](Code& c) {
            set(c, "o", plain);
            run(c, borrowed("Rectangle", "inflate", var("o"), {num(1), num(1)}));
            fields(var("o"), kRectFields)(c);
        });
        // Starts from an object without fields, so whatever the row shows as defined was created
        // by setEmpty.
        row(a, "setEmpty on {}", [](Code& c) {
            set(c, "o", object({}));
            run(c, borrowed("Rectangle", "setEmpty", var("o"), {}));
            fields(var("o"), kRectFields)(c);
        });
        // A Point has x and y but no width or height, so union has to work with two missing sizes
        // on the object it is called on.
        row(a, "union on a Point",
            answered(borrowed("Rectangle", "union", pt({num(1), num(1)}), {rc({num(0), num(0), num(2), num(2)})}),
                "Rectangle"));
        // right needs x and width, which are there and give 4. size also needs the height, which
        // is missing, so its Point shows what a missing field turns into.
        row(a, "edges of a Rectangle-like", [](Code& c) {
            set(c, "o", object({{"x", num(1)}, {"width", num(3)}}));
            setMember(c, var("o"), "__proto__", protoOf("Rectangle"));
            cat(mem(var("o"), "right"), cat(text(" "), mem(var("o"), "size")))(c);
        });
        // How often each method reads a field that converts (the log counts valueOf).
        row(a, "toString of noted", rc({var("tx"), var("ty"), var("tx"), var("ty")}));
        // Builds a new rectangle at each use, with the same `vo` in the four fields. The
        // arithmetic sees 2 everywhere, and only the number of conversions differs between
        // methods.
        const Expr voRect = rc({var("vo"), var("vo"), var("vo"), var("vo")});
        for (const auto& [m, args] : std::vector<Case>{{"union", {voRect}}, {"intersection", {voRect}},
                 {"intersects", {voRect}}, {"containsRectangle", {voRect}}, {"contains", {var("vo"), var("vo")}},
                 {"containsPoint", {pt({var("vo"), var("vo")})}}, {"isEmpty", {}}, {"clone", {}},
                 {"inflate", {var("vo"), var("vo")}}, {"offsetPoint", {pt({var("vo"), var("vo")})}}}) {
            // The call runs first and its answer is thrown away; the empty row after it then
            // reports the conversions. Where the argument is made from `vo` too, its conversions
            // are counted with the rectangle's own.
            run(a, method(voRect, m, args));
            row(a, "after " + m + " of vo", text(""));
        }
        // Reading a property can convert as well, since right and bottom are sums, so the four
        // edges are counted one by one.
        for (const auto& edge : derived) {
            run(a, mem(voRect, edge));
            row(a, "after " + edge + " of vo", text(""));
        }
        // The two writes build on each other. If the prototype's setters run and hold the opposite
        // edge, left = 0 widens the object to 4, and bottomRight = (5,5) then makes it (0,2,5,3).
        // If they do not run, the four starting values are unchanged.
        row(a, "setters on a Rectangle-like", [](Code& c) {
            set(c, "o", object({{"x", num(1)}, {"y", num(2)}, {"width", num(3)}, {"height", num(4)}}));
            setMember(c, var("o"), "__proto__", protoOf("Rectangle"));
            setMember(c, var("o"), "left", num(0));
            setMember(c, var("o"), "bottomRight", pt({num(5), num(5)}));
            fields(var("o"), kRectFields)(c);
        });
        // Subclassed.
        defineSubclass(a, "Rectangle");
        set(a, "s", make("Sub", {}));
        // Sub passes 5, 6, 7 and 8 on, so the right edge should be 12 and the bottom 14. That
        // checks the inherited properties and the constructor call together.
        row(a, "subclass", cat(answered(var("s"), "Rectangle"), fields(var("s"), {"right", "bottom"})));
        row(a, "subclass union", answered(method(var("s"), "union", {rc({num(0), num(0), num(1), num(1)})}), "Sub"));
        row(a, "subclass clone", answered(method(var("s"), "clone", {}), "Sub"));
        // All four fields start out missing, so values of 1 to 4 show that the constructor writes
        // to the object it was called on.
        row(a, "Rectangle called on an object", [](Code& c) {
            set(c, "o", object({}));
            run(c, method(cls("Rectangle"), "call", {var("o"), num(1), num(2), num(3), num(4)}));
            fields(var("o"), kRectFields)(c);
        });
        movie.doAction(a.actions()).showFrame();
    }};

// The constructor's order again, and the order in which the worked numbers below name the cells.
const std::vector<std::string> kCells = {"a", "b", "c", "d", "tx", "ty"};

// For matrices of plain numbers only. Cells that are strings, missing or undefined have to go
// through `mx`.
Expr box(double a, double b, double c, double d, double tx, double ty)
{
    return mx({num(a), num(b), num(c), num(d), num(tx), num(ty)});
}

const BehaviourTable kMatrix{
    "geom-matrix", {6, 7, 8}, [](swf::SwfBuilder& movie, int version) {
        Code a;
        set(a, "log", text(""));
        defineCounted(a);
        defineNoted(a);
        reachRows(a, "Matrix");
        // Versions below 8 end here with their reach rows, after the actions and the frame have
        // been added.
        if (version < 8) {
            movie.doAction(a.actions()).showFrame();
            return;
        }
        const std::vector<Case> made = {{"()", {}}, {"(2)", {num(2)}},
            {"(1,2,3,4,5,6,7)", {num(1), num(2), num(3), num(4), num(5), num(6), num(7)}},
            {"(undefined,null,NaN,'3','abc',vo)", {undef(), null(), nan(), text("3"), text("abc"), var("vo")}}};
        // Keeps the matrix in `m`, since its text and the type of each of its six cells are read
        // from the same object.
        for (const auto& [label, args] : made) {
            set(a, "m", mx(args));
            row(a, "new" + label, cat(var("m"), fields(var("m"), kCells)));
        }
        // Spreads the odd number over the cells as v, -v and three times v, with a plain 0 and 1
        // between them, so the text shows each form next to ordinary ones.
        for (const auto& [label, v] : oddNumbers())
            row(a, "text " + label, box(v, -v, v * 3, 0, v, 1));
        row(a, "called", typeOf(method(geom(), "Matrix", {})));
        row(a, "members", enumerated(mx({})));
        row(a, "proto members", enumerated(protoOf("Matrix")));
        row(a, "clone", cat(answered(method(box(1, 2, 3, 4, 5, 6), "clone", {}), "Matrix"), text("")));
        // None of the starting cells is 0 or 1, so a cell that identity leaves alone can be told
        // at once. The argument is one too many.
        row(a, "identity", mutated(box(2, 3, 4, 5, 6, 7), "identity", {num(9)}, kCells));
        // concat
        const std::vector<Case> factors = {{"(2,0,0,3,10,20)", {box(2, 0, 0, 3, 10, 20)}},
            {"(0,1,-1,0,0,0)", {box(0, 1, -1, 0, 0, 0)}}, {"{a:2,d:2}", {object({{"a", num(2)}, {"d", num(2)}})}},
            {"()", {}}, {"null", {null()}},
            {"('2','0','0','2','1','1')", {mx({text("2"), text("0"), text("0"), text("2"), text("1"), text("1")})}}};
        // Order matters in a matrix product. (1,2,3,4,5,6) followed by (2,0,0,3,10,20) is
        // (2,6,6,12,20,38), while the other way round tx would be 75. The case {a:2,d:2} leaves
        // four cells out.
        for (const auto& [label, args] : factors)
            row(a, "concat" + label, mutated(box(1, 2, 3, 4, 5, 6), "concat", args, kCells));
        // invert
        const std::vector<std::pair<std::string, Expr>> inverses = {{"(2,0,0,4,10,20)", box(2, 0, 0, 4, 10, 20)},
            {"(1,2,3,4,5,6)", box(1, 2, 3, 4, 5, 6)}, {"singular (1,2,2,4,5,6)", box(1, 2, 2, 4, 5, 6)},
            {"zero (0,0,0,0,5,5)", box(0, 0, 0, 0, 5, 5)}, {"(0,1,1,0,3,4)", box(0, 1, 1, 0, 3, 4)},
            {"('2','0','0','2','1','1')", mx({text("2"), text("0"), text("0"), text("2"), text("1"), text("1")})},
            {"(NaN)", mx({nan(), num(0), num(0), num(1), num(0), num(0)})}};
        // (2,0,0,4,10,20) inverts to (0.5,0,0,0.25,-5,-5). (1,2,2,4) has the determinant 1*4 - 2*2
        // = 0 and so no inverse. (0,1,1,0,3,4) has one although a and d are 0, which catches a
        // shortcut that divides by those two.
        for (const auto& [label, m] : inverses)
            row(a, "invert " + label, mutated(m, "invert", {}, kCells));
        // rotate, scale, translate
        const std::vector<Case> turns = {{"(PI/2)", {num(std::numbers::pi / 2)}}, {"(PI)", {num(std::numbers::pi)}},
            {"(1)", {num(1)}}, {"()", {}}, {"('1')", {text("1")}}, {"(vo)", {var("vo")}}, {"(0)", {num(0)}}};
        // A quarter turn takes the pair (a,b) from (1,2) to about (-2,1). The cosine of PI/2 is
        // not exactly 0 in doubles, so small remainders may be seen in the cells.
        for (const auto& [label, args] : turns)
            row(a, "rotate" + label, mutated(box(1, 2, 3, 4, 5, 6), "rotate", args, kCells));
        const std::vector<Case> scales = {{"(2,3)", {num(2), num(3)}}, {"(2)", {num(2)}}, {"()", {}},
            {"('2','3')", {text("2"), text("3")}}, {"(0,-1)", {num(0), num(-1)}}, {"(vo,vo)", {var("vo"), var("vo")}}};
        // One list serves both methods. With (2,3), scale gives (2,6,6,12,10,18) and so reaches
        // the offsets too, while translate changes only those, to 7 and 9.
        for (const auto& [label, args] : scales) {
            row(a, "scale" + label, mutated(box(1, 2, 3, 4, 5, 6), "scale", args, kCells));
            row(a, "translate" + label, mutated(box(1, 2, 3, 4, 5, 6), "translate", args, kCells));
        }
        // Only tx and ty are strings here: "5" moved by 1 is "51" if it is joined and 6 if it is
        // added.
        row(a, "translate strings",
            mutated(mx({num(1), num(0), num(0), num(1), text("5"), text("6")}), "translate", {num(1), num(2)}, kCells));
        // createBox and createGradientBox
        const std::vector<Case> boxes = {{"(2,3)", {num(2), num(3)}},
            {"(2,3,0,10,20)", {num(2), num(3), num(0), num(10), num(20)}},
            {"(2,3,PI/2)", {num(2), num(3), num(std::numbers::pi / 2)}}, {"()", {}}, {"(2)", {num(2)}},
            {"('2','3','0','10','20')", {text("2"), text("3"), text("0"), text("10"), text("20")}},
            {"(2,3,0,undefined,null)", {num(2), num(3), num(0), undef(), null()}},
            {"(100,50,PI/4,10,20)", {num(100), num(50), num(std::numbers::pi / 4), num(10), num(20)}}};
        // The matrix starts with 9 in each cell, so a cell that the method does not write still
        // reads 9. The same arguments mean different things to the two methods: createBox takes 2
        // and 3 as scales, createGradientBox as a width and a height.
        for (const auto& m : {"createBox", "createGradientBox"})
            for (const auto& [label, args] : boxes)
                row(a, std::string(m) + label, mutated(box(9, 9, 9, 9, 9, 9), m, args, kCells));
        // transformPoint and deltaTransformPoint
        const std::vector<Case> mapped = {{"Point(1,1)", {pt({num(1), num(1)})}},
            {"Point('1','1')", {pt({text("1"), text("1")})}}, {"{x:2}", {object({{"x", num(2)}})}}, {"()", {}},
            {"null", {null()}}, {"Rectangle(1,1)", {rc({num(1), num(1)})}}};
        // For Point(1,1) the full transform gives 1+3+5 = 9 and 2+4+6 = 12. The delta form leaves
        // the offsets out and gives 4 and 6, so the two rows of a label differ by exactly (5,6)
        // when the input is sound.
        for (const auto& m : {"transformPoint", "deltaTransformPoint"})
            for (const auto& [label, args] : mapped)
                row(a, std::string(m) + " " + label, answered(method(box(1, 2, 3, 4, 5, 6), m, args), "Point"));
        // The offsets are strings, so x is 6 if they are added as numbers and "15" if they are
        // joined as text.
        row(a, "transformPoint with string cells",
            answered(method(mx({num(1), num(0), num(0), num(1), text("5"), text("6")}), "transformPoint",
                         {pt({num(1), num(1)})}),
                "Point"));
        // Borrowed by a plain object.
        const Expr plain =
            object({{"a", num(2)}, {"b", num(0)}, {"c", num(0)}, {"d", num(2)}, {"tx", num(1)}, {"ty", num(1)}});
        row(a, "toString on {..}", borrowed("Matrix", "toString", plain, {}));
        row(a, "toString on {}", borrowed("Matrix", "toString", object({}), {}));
        row(a, "clone on {..}", answered(borrowed("Matrix", "clone", plain, {}), "Matrix"));
        // Doubling (1,1) and moving it by 1 gives (3,3), read here from the cells of an object
        // that is not a Matrix.
        row(a, "transformPoint on {..}",
            answered(borrowed("Matrix", "transformPoint", plain, {pt({num(1), num(1)})}), "Point"));
        for (const auto& [m, args] : std::vector<Case>{{"invert", {}}, {"identity", {}},
                 {"translate", {num(1), num(1)}}, {"scale", {num(2), num(2)}}, {"rotate", {num(0)}},
                 {"concat", {box(1, 0, 0, 1, 1, 1)}}, {"createBox", {num(1), num(1)}}}) {
            // The captures with an initialiser make copies of the name and the arguments, so the
            // lambda does not refer to the loop's elements.
            row(a, m + " on {..}", [plain, m2 = m, args2 = args](Code& c) {
                set(c, "o", plain);
                run(c, borrowed("Matrix", m2, var("o"), args2));
                fields(var("o"), kCells)(c);
            });
        }
        // With no cells at all, the determinant is made from missing values. The fields show which
        // cells the method writes in that case.
        row(a, "invert on {}", [](Code& c) {
            set(c, "o", object({}));
            run(c, borrowed("Matrix", "invert", var("o"), {}));
            fields(var("o"), kCells)(c);
        });
        // How often each method reads a cell that converts (the log counts valueOf).
        row(a, "toString of noted", mx({var("tx"), var("ty"), var("tx"), var("ty"), var("tx"), var("ty")}));
        // `vo` counts as 2 in each of the six cells, which makes the determinant 2*2 - 2*2 = 0.
        // The count for invert is therefore that of a matrix without an inverse.
        const Expr voMatrix = mx({var("vo"), var("vo"), var("vo"), var("vo"), var("vo"), var("vo")});
        for (const auto& [m, args] :
            std::vector<Case>{{"concat", {voMatrix}}, {"invert", {}}, {"rotate", {var("vo")}},
                {"scale", {var("vo"), var("vo")}}, {"translate", {var("vo"), var("vo")}},
                {"transformPoint", {pt({var("vo"), var("vo")})}}, {"deltaTransformPoint", {pt({var("vo"), var("vo")})}},
                {"clone", {}}, {"createBox", {var("vo"), var("vo"), var("vo"), var("vo"), var("vo")}}}) {
            // As with the rectangles, the answer is dropped and the empty row that follows reports
            // the conversions, those of the argument included.
            run(a, method(voMatrix, m, args));
            row(a, "after " + m + " of vo", text(""));
        }
        // Subclassed.
        defineSubclass(a, "Matrix");
        set(a, "s", make("Sub", {}));
        // Sub passes four values on, so a to d are 5 to 8, and tx and ty are left to whatever
        // Matrix does with missing arguments.
        row(a, "subclass", answered(var("s"), "Matrix"));
        row(a, "subclass clone", answered(method(var("s"), "clone", {}), "Sub"));
        // The determinant is 5*8 - 6*7 = -2, so the cells can be inverted. `o` is the same object
        // as `s` here, so `s` itself is changed, and a row that needs its first values has to come
        // earlier.
        row(a, "subclass invert", mutated(var("s"), "invert", {}, kCells));
        // Six numbers go to an empty object, so the fields show whether the constructor fills the
        // object it was called on.
        row(a, "Matrix called on an object", [](Code& c) {
            set(c, "o", object({}));
            run(c, method(cls("Matrix"), "call", {var("o"), num(1), num(2), num(3), num(4), num(5), num(6)}));
            fields(var("o"), kCells)(c);
        });
        movie.doAction(a.actions()).showFrame();
    }};

// One test per class, so each table can be run and fail by itself.
TEST(BehaviourTables, GeomPoint)
{
    expectTableMatches(kPoint);
}
TEST(BehaviourTables, GeomRectangle)
{
    expectTableMatches(kRectangle);
}
TEST(BehaviourTables, GeomMatrix)
{
    expectTableMatches(kMatrix);
}

} // namespace
