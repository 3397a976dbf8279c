// Calls and construction, per movie version: native classes made with odd
// arguments, built-in prototypes a movie fills in, super, registerClass,
// arguments, apply/call and DefineFunction2's preloaded registers.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// A value of each type, for calls that convert.
std::vector<std::pair<std::string, Expr>> values()
{
    // Each Expr lays code and holds no value, so the object, the array and the function here are
    // made anew in every row that uses them. Nothing one row does to its argument reaches the
    // next.
    return {{"undefined", undef()}, {"null", null()}, {"true", boolean(true)}, {"false", boolean(false)}, {"0", num(0)},
        {"5", num(5)}, {"-1", num(-1)}, {"2.5", num(2.5)}, {"''", text("")}, {"'3'", text("3")}, {"'abc'", text("abc")},
        {"{}", object({})}, {"[1,2]", list({num(1), num(2)})}, {"function", fn({}, Code())}, {"clip", var("_root")}};
}

// new of the native classes with odd arguments, the classes called as
// functions, and prototypes of built-ins a movie changes.
const BehaviourTable kNatives{
    "obj-natives", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // The expression is laid once and its result kept in d, because typeof, the string form
        // and length each read it. Laying e three times would construct three objects and run
        // conversions more than once.
        auto described = [](Expr e) {
            return [e](Code& c) {
                set(c, "d", e);
                cat(cat(cat(typeOf(var("d")), text(" ")), var("d")), cat(text(" len="), mem(var("d"), "length")))(c);
            };
        };
        // Each class gives 33 rows: one construction and one call without arguments, 15 values
        // passed both ways, and a construction with two arguments. The last one tells a class that
        // reads only its first argument from one that, like Array, takes the whole list.
        for (const char* cls : {"Array", "Number", "String", "Boolean", "Object"}) {
            const std::string name = cls;
            row(a, "new " + name + "()", described(make(name, {})));
            for (const auto& [label, v] : values()) {
                row(a, "new " + name + "(" + label + ")", described(make(name, {v})));
                row(a, name + "(" + label + ")", described(call(name, {v})));
            }
            row(a, "new " + name + "(1,2)", described(make(name, {num(1), num(2)})));
            row(a, name + "()", described(call(name, {})));
        }
        row(a, "Array(1,2)", described(call("Array", {num(1), num(2)})));
        row(a, "Array('a','b','c')", described(call("Array", {text("a"), text("b"), text("c")})));
        row(a, "new Array(-1)", described(make("Array", {num(-1)})));
        // Object(x) keeps or wraps what it is given.
        row(a, "Object(o) is o", [](Code& c) {
            set(c, "k", object({}));
            // The object is kept in k so that both operands of the comparison are the same object.
            // Two literals would be two objects, and Equals2 would be false whatever Object(x)
            // did.
            call("Object", {var("k")})(c);
            var("k")(c);
            c.op(Equals2);
        });
        // A number literal is a primitive, so instanceof holds here only if Object(5) returned a
        // Number object.
        row(a, "Object(5) instanceof Number", [](Code& c) {
            call("Object", {num(5)})(c);
            var("Number")(c);
            c.op(InstanceOf);
        });
        // Array.prototype filled in, then read through [] and new Array().
        setMember(a, mem(var("Array"), "prototype"), "0", text("p0"));
        setMember(a, mem(var("Array"), "prototype"), "extra", text("px"));
        set(a, "lit", list({}));
        // The array has no element 0 of its own, so a value here has to come from Array.prototype.
        // The index is pushed as a number while the member was set under the string "0", so the
        // lookup also has to treat the two as one name.
        row(a, "[] [0]", [](Code& c) { c.push("lit").op(GetVariable).push(0.0).op(GetMember); });
        row(a, "[] length", mem(var("lit"), "length"));
        row(a, "[] extra", mem(var("lit"), "extra"));
        row(a, "[] join", method(var("lit"), "join", {}));
        row(a, "[] enumerated", enumerated(var("lit")));
        set(a, "made", make("Array", {num(2)}));
        // Here the length is 2 but no element was ever stored. The row tells apart an empty slot
        // that lets the read go on to the prototype and one that answers undefined itself.
        row(a, "new Array(2) [0]", [](Code& c) { c.push("made").op(GetVariable).push(0.0).op(GetMember); });
        row(a, "new Array(2) join", method(var("made"), "join", {}));
        row(a, "new Array(2) enumerated", enumerated(var("made")));
        // The delete has to follow every row that expects p0. The next row reads index 0 of the
        // same array made earlier, which shows whether the value was looked up in the prototype or
        // had been copied into the array.
        row(a, "delete", del(mem(var("Array"), "prototype"), "0"));
        row(a, "after delete", [](Code& c) { c.push("made").op(GetVariable).push(0.0).op(GetMember); });
        // Object.prototype read through primitives.
        setMember(a, mem(var("Object"), "prototype"), "shared", text("os"));
        // A primitive holds no members, so these reads succeed only if the player goes from the
        // value to its class's prototype and on to Object.prototype. They come after the
        // enumerated rows because a member added to Object.prototype is within reach of for..in on
        // any array.
        row(a, "number shared", mem(num(5), "shared"));
        row(a, "string shared", mem(text("s"), "shared"));
        row(a, "boolean shared", mem(boolean(true), "shared"));
        row(a, "function shared", mem(fn({}, Code()), "shared"));
        row(a, "clip shared", mem(var("_root"), "shared"));
        row(a, "undefined shared", mem(undef(), "shared"));
        setMember(a, mem(var("String"), "prototype"), "sp", text("ss"));
        row(a, "string own prototype", mem(text("s"), "sp"));
        // The String object is the counterpart of the primitive in the row above: both should lead
        // to String.prototype, but only this one is an object to begin with.
        row(a, "new String prototype", mem(make("String", {text("q")}), "sp"));
        movie.doAction(a.actions()).showFrame();
    }};

// super from methods and constructors, and registerClass.
const BehaviourTable kSuper{
    "obj-super", versions5to8(), [](swf::SwfBuilder& movie, int version) {
        // The sprite is defined and exported ahead of the actions, since attachMovie further down
        // finds it by its exported name. It needs no content, only a frame.
        swf::Timeline inner;
        inner.showFrame();
        movie.defineSprite(1, inner);
        const std::vector<std::uint8_t> exported{1, 0, 1, 0, 's', 'y', 'm', 0}; // sprite 1 as "sym"
        movie.tag(56, exported);

        Code a;
        set(a, "log", text(""));
        // This constructor leaves two traces. The argument count in the log shows what super(1, 2)
        // handed over, and the member set on this shows which object it ran on.
        Code ctorA;
        note(ctorA, cat(text("[A "), cat(mem(var("arguments"), "length"), text("]"))));
        setMember(ctorA, var("this"), "a", text("A"));
        set(a, "A", fn({}, ctorA));
        // The result names both the method that ran and the tag of the object it ran on, so a
        // super call that loses this can be seen in the text.
        setMember(a, mem(var("A"), "prototype"), "m", fn({}, returning(cat(text("A.m:"), mem(var("this"), "tag")))));
        Code ctorB;
        note(ctorB, text("[B]"));
        // super(1, 2)
        ctorB.push(2.0).push(1.0).push(2.0).push("super").op(GetVariable).pushUndefined().op(CallMethod).op(Pop);
        set(a, "B", fn({}, ctorB));
        // Extends takes the superclass from the top of the stack and the subclass below it. It
        // gives B a new prototype object, so the methods of B have to be set after it; set
        // earlier, they would stay on the old prototype.
        a.push("B").op(GetVariable).push("A").op(GetVariable).op(Extends);
        // With b.tag set to "b", b.m() yields "B>A.m:b" when super finds A's method and still
        // passes b as this. A super call with another this would change the part after the colon.
        setMember(
            a, mem(var("B"), "prototype"), "m", fn({}, returning(cat(text("B>"), method(var("super"), "m", {})))));
        // The name exists on neither prototype. The text shows both what calling it through super
        // gives and what type the bare read has.
        setMember(a, mem(var("B"), "prototype"), "missing",
            fn({}, returning(cat(cat(text("miss:"), method(var("super"), "nothing", {})),
                       cat(text(" "), typeOf(mem(var("super"), "nothing")))))));
        // Compares super.constructor with A itself, so the row answers true or false and does not
        // depend on how a function prints.
        setMember(a, mem(var("B"), "prototype"), "ctor", fn({}, returning([](Code& c) {
            c.push("super").op(GetVariable).push("constructor").op(GetMember).push("A").op(GetVariable).op(Equals2);
        })));
        setMember(a, mem(var("B"), "prototype"), "kind", fn({}, returning(typeOf(var("super")))));
        set(a, "b", make("B", {}));
        setMember(a, var("b"), "tag", text("b"));
        // Only A's constructor sets this member, so a value here means that super(1, 2) ran and
        // that it ran on the new instance.
        row(a, "constructed", mem(var("b"), "a"));
        row(a, "method", method(var("b"), "m", {}));
        row(a, "missing method", method(var("b"), "missing", {}));
        row(a, "super.constructor", method(var("b"), "ctor", {}));
        row(a, "typeof super", method(var("b"), "kind", {}));
        row(a, "instanceof", [](Code& c) { c.push("b").op(GetVariable).push("A").op(GetVariable).op(InstanceOf); });
        set(a, "loose", mem(mem(var("B"), "prototype"), "m"));
        // loose holds the same function object as B.prototype.m, but it is called with no object
        // on its left. The row shows what super and this are when only the function itself can
        // supply them.
        row(a, "without new", call("loose", {}));
        row(a, "kind without new", call("kind", {}));
        set(a, "kind", mem(mem(var("B"), "prototype"), "kind"));
        row(a, "kind as function", call("kind", {}));
        // Calling B without new still runs its body, including the super call, but with no fresh
        // instance to run on.
        row(a, "constructor as function", call("B", {}));
        row(a, "top-level super", typeOf(var("super")));
        // registerClass, from version 6 on.
        if (version < 6) {
            // Even when the rest is left out, the actions collected so far have to be put into the
            // movie and the frame shown, or version 5 would have none of the rows above.
            movie.doAction(a.actions()).showFrame();
            return;
        }
        // Noting _name from inside the constructor shows that it ran with the clip as this, and
        // that the clip already had its name by then.
        Code ctorC;
        note(ctorC, cat(text("[C "), cat(mem(var("this"), "_name"), text("]"))));
        set(a, "C", fn({}, ctorC));
        setMember(
            a, mem(var("C"), "prototype"), "hello", fn({}, returning(cat(text("hi "), mem(var("this"), "_name")))));
        row(a, "register", method(var("Object"), "registerClass", {text("sym"), var("C")}));
        // These odd registrations use names other than the exported "sym", or none, so whatever
        // they return they leave the registration made above for the attach rows.
        row(a, "register no arguments", method(var("Object"), "registerClass", {}));
        row(a, "register one argument", method(var("Object"), "registerClass", {text("sym2")}));
        row(a, "register unknown", method(var("Object"), "registerClass", {text("unknown"), var("C")}));
        row(a, "register not a function", method(var("Object"), "registerClass", {text("other"), num(5)}));
        row(a, "attach", typeOf(method(var("_root"), "attachMovie", {text("sym"), text("one"), num(1)})));
        row(a, "attached method", method(mem(var("_root"), "one"), "hello", {}));
        row(a, "attached instanceof", [](Code& c) {
            c.push("_root").op(GetVariable).push("one").op(GetMember).push("C").op(GetVariable).op(InstanceOf);
        });
        // null as the class takes the registration away. The clip attached next is a new one at
        // its own depth, so the row after it looks at a clip made without the class, not at one
        // made earlier.
        row(a, "unregister", method(var("Object"), "registerClass", {text("sym"), null()}));
        run(a, method(var("_root"), "attachMovie", {text("sym"), text("two"), num(2)}));
        row(a, "after unregister", typeOf(mem(mem(var("_root"), "two"), "hello")));
        row(a, "register again", method(var("Object"), "registerClass", {text("sym"), var("C")}));
        // A third name and depth again give a fresh clip; the earlier ones were created under
        // other registrations and say nothing about this one.
        run(a, method(var("_root"), "attachMovie", {text("sym"), text("three"), num(3)}));
        row(a, "attached again", method(mem(var("_root"), "three"), "hello", {}));
        movie.doAction(a.actions()).showFrame();
    }};

// arguments, apply and call, DefineFunction2's registers.
const BehaviourTable kFunctions{
    "obj-functions", versions5to8(), [](swf::SwfBuilder& movie, int version) {
        Code a;
        set(a, "log", text(""));
        set(a, "f", fn({}, returning([](Code& c) {
            c.push("arguments").op(GetVariable).push("callee").op(GetMember).push("f").op(GetVariable).op(Equals2);
        })));
        row(a, "callee", call("f", {}));
        set(a, "g", fn({}, returning([](Code& c) {
            // The typeof text stays on the stack while the comparison is worked out above it, and
            // the last StringAdd joins the two. The function so returns one value, such as
            // "function true" when h is the caller.
            cat(typeOf(mem(var("arguments"), "caller")), text(" "))(c);
            c.push("arguments")
                .op(GetVariable)
                .push("caller")
                .op(GetMember)
                .push("h")
                .op(GetVariable)
                .op(Equals2)
                .op(StringAdd);
        })));
        set(a, "h", fn({}, returning(call("g", {}))));
        row(a, "caller", call("h", {}));
        // No function is running when g is called from here, so there is no caller to name.
        row(a, "caller from top", call("g", {}));
        set(a, "o", object({{"k", fn({}, returning(call("g", {})))}}));
        // The caller is now o.k, a function other than h. A first part of "function" with a second
        // part of false is therefore a sound answer here.
        row(a, "caller from method", method(var("o"), "k", {}));
        set(a, "d", fn({}, returning(cat(cat(typeOf(var("arguments")), text(" ")), [](Code& c) {
            c.push("arguments").op(GetVariable).push("Array").op(GetVariable).op(InstanceOf);
        }))));
        row(a, "arguments type", call("d", {num(1)}));
        // apply and call with odd `this` and argument lists.
        Code show;
        // Builds typeof this, this as text, the argument count and the arguments joined with bars.
        // For call(t,1,2) that is "object:T:2:1|2" when t is passed on as it is, since t's
        // toString returns "T".
        cat(cat(cat(typeOf(var("this")), text(":")), var("this")),
            cat(cat(text(":"), mem(var("arguments"), "length")),
                cat(text(":"), method(var("arguments"), "join", {text("|")}))))(show);
        show.op(Return);
        set(a, "sh", fn({}, show));
        set(a, "t", object({{"toString", fn({}, returning(text("T")))}}));
        const std::vector<std::pair<std::string, Expr>> thisValues = {{"null", null()}, {"undefined", undef()},
            {"5", num(5)}, {"'s'", text("s")}, {"true", boolean(true)}, {"t", var("t")}};
        for (const auto& [label, v] : thisValues) {
            row(a, "apply(" + label + ")", method(var("sh"), "apply", {v}));
            row(a, "call(" + label + ",1,2)", method(var("sh"), "call", {v, num(1), num(2)}));
        }
        row(a, "apply()", method(var("sh"), "apply", {}));
        row(a, "call()", method(var("sh"), "call", {}));
        // Besides real arrays there are values that are none. The object with length 2 has only
        // element 0, so a player that trusts length passes two arguments, the second undefined. t
        // has no length member at all.
        const std::vector<std::pair<std::string, Expr>> argLists = {{"[1,2]", list({num(1), num(2)})}, {"[]", list({})},
            {"5", num(5)}, {"'ab'", text("ab")}, {"null", null()}, {"undefined", undef()},
            {"{length:2,0:'x'}", object({{"length", num(2)}, {"0", text("x")}})}, {"arguments-like", var("t")}};
        for (const auto& [label, v] : argLists)
            row(a, "apply(t," + label + ")", method(var("sh"), "apply", {var("t"), v}));
        // The object's apply is the function taken from sh, so the call reaches the built-in with
        // a plain object where it expects the function to run.
        row(a, "apply on a non-function", method(object({{"apply", mem(var("sh"), "apply")}}), "apply", {var("t")}));
        // The outer call runs the inner one with sh as its function, which leaves t as this and 9
        // as the only argument. Worked through, that gives "object:T:1:9".
        row(a, "call of call", method(mem(var("sh"), "call"), "call", {var("sh"), var("t"), num(9)}));

        if (version < 7) { // DefineFunction2 came with version 7
            movie.doAction(a.actions()).showFrame();
            return;
        }
        // DefineFunction2: what each register holds with each preload flag, and
        // what the names read when suppressed.
        using F = ScriptAssembler;
        // The strings serve twice, as row labels and as the variable names the body looks up, so
        // they have to be the exact script names.
        const std::vector<std::pair<std::string, std::uint16_t>> preloads = {{"this", F::PreloadThis},
            {"arguments", F::PreloadArguments}, {"super", F::PreloadSuper}, {"_root", F::PreloadRoot},
            {"_parent", F::PreloadParent}, {"_global", F::PreloadGlobal}};
        // The tags identify which object a register holds: root, global or holder. typeof alone
        // could not tell one object from another.
        setMember(a, var("_root"), "tag", text("root"));
        setMember(a, var("_global"), "tag", text("global"));
        set(a, "holder", object({{"tag", text("holder")}}));
        std::uint16_t all = 0;
        for (const auto& [name, flag] : preloads) {
            // The body returns the type and tag of register 1, then the type found under the name,
            // then register 2. With one flag set only register 1 is taken by a preload, so the
            // parameter x can sit in register 2, and three registers, 0 to 2, are enough.
            Code body;
            // register 1 holds the first preloaded value
            body.pushRegister(1).op(TypeOf).push(" ").op(StringAdd).pushRegister(1).push("tag").op(GetMember).op(
                StringAdd);
            body.push(" named ").op(StringAdd).push(std::string_view(name)).op(GetVariable).op(TypeOf).op(StringAdd);
            body.push(" arg ").op(StringAdd).pushRegister(2).op(StringAdd).op(Return);
            // flag is copied by name in the capture list because a structured binding cannot be
            // captured directly by a lambda before C++20.
            setMember(a, var("holder"), "f2", [body, flag = flag](Code& c) {
                c.function2("", {{2, "x"}}, 3, flag, body);
            });
            row(a, "preload " + name, method(var("holder"), "f2", {text("X")}));
            all = static_cast<std::uint16_t>(all | flag);
        }
        {
            // every flag: registers 1.. in order this, arguments, super, _root, _parent, _global
            Code body;
            // Each round leaves one string such as "object," on the stack. Six strings need five
            // additions to become one, and because StringAdd puts the lower operand first, the
            // order of the registers is kept.
            for (std::uint8_t r = 1; r <= 6; ++r)
                body.pushRegister(r).op(TypeOf).push(",").op(StringAdd);
            for (int i = 0; i < 5; ++i)
                body.op(StringAdd);
            body.push("|").op(StringAdd).pushRegister(7).op(StringAdd).op(Return);
            // Six preloads fill registers 1 to 6, so x moves to 7 and the function needs eight
            // registers counting register 0.
            setMember(a, var("holder"), "f2", [body, all](Code& c) { c.function2("", {{7, "x"}}, 8, all, body); });
            row(a, "preload all", method(var("holder"), "f2", {text("X")}));
        }
        const std::vector<std::pair<std::string, std::uint16_t>> suppressed = {
            {"this", F::SuppressThis}, {"arguments", F::SuppressArguments}, {"super", F::SuppressSuper}};
        for (const auto& [name, flag] : suppressed) {
            Code body;
            // With the variable suppressed and no preload asked for, the name has to be looked up
            // outside the call, and its type shows what is found there, if anything.
            body.push(std::string_view(name)).op(GetVariable).op(TypeOf).op(Return);
            setMember(a, var("holder"), "f2", [body, flag = flag](Code& c) { c.function2("", {}, 1, flag, body); });
            row(a, "suppress " + name, method(var("holder"), "f2", {}));
        }
        {
            // No flags: the names are still found by lookup.
            Code body;
            // Called on holder with two arguments, this gives "holder,2,root" when all three names
            // are found: this.tag, then arguments.length, then _root.tag.
            body.push("this").op(GetVariable).push("tag").op(GetMember).push(",").op(StringAdd);
            body.push("arguments").op(GetVariable).push("length").op(GetMember).op(StringAdd);
            body.push(",")
                .op(StringAdd)
                .push("_root")
                .op(GetVariable)
                .push("tag")
                .op(GetMember)
                .op(StringAdd)
                .op(Return);
            setMember(a, var("holder"), "f2", [body](Code& c) { c.function2("", {}, 1, 0, body); });
            row(a, "no flags", method(var("holder"), "f2", {num(1), num(2)}));
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ObjectNatives)
{
    expectTableMatches(kNatives);
}
TEST(BehaviourTables, ObjectSuper)
{
    expectTableMatches(kSuper);
}
TEST(BehaviourTables, ObjectFunctions)
{
    expectTableMatches(kFunctions);
}

} // namespace
