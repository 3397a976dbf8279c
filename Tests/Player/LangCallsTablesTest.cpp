// Calls, per movie version: apply and call with odd receivers and argument
// lists, the arguments object and DefineFunction2's registers, recursion
// past the depth limit, the built-in constructors with and without new,
// instanceof with odd right sides and typeof of each built-in.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// Compares with Equals2, which converts operands of different types before comparing. When both
// operands are objects or functions it asks whether they are the same one, and rows such as "apply
// === call" rely on that.
Expr equals(Expr x, Expr y)
{
    return op2(std::move(x), std::move(y), Equals2);
}
Expr instanceOf(Expr x, Expr y)
{
    return op2(std::move(x), std::move(y), InstanceOf);
}
// For bodies built statement by statement: it emits the value and then Return onto code that
// already holds earlier steps. Bodies that are a single expression use returning() instead.
void ret(Code& body, const Expr& e)
{
    e(body);
    body.op(Return);
}

// this's type and text, the argument count and the arguments joined.
Code showCall()
{
    // Putting this into the text converts it, so a receiver's own toString shows in the second
    // cell. With t as receiver and the single argument 1, the cells are the type of t, T, 1 and 1.
    // The "|" in the join makes empty positions visible.
    return returning(words({typeOf(var("this")), var("this"), mem(var("arguments"), "length"),
        method(var("arguments"), "join", {text("|")})}));
}

// The rows share one script and one set of variables, so their order matters. Steps that alter
// Function.prototype or sh stand near the end, and each is undone before a later row needs the
// original behaviour.
const BehaviourTable kApply{
    "lang-calls-apply", versions5to8(), [](swf::SwfBuilder& movie, int) {
        // Nothing here runs while the table is being built. The calls append actions to this
        // script, and the C++ loops unroll into one row per pass.
        Code a;
        set(a, "log", text(""));
        set(a, "sh", fn({}, showCall()));
        set(a, "count", fn({}, returning(words({typeOf(var("this")), mem(var("arguments"), "length")}))));
        set(a, "t", object({{"toString", fn({}, returning(text("T")))}}));
        // An Expr is a piece of code that is emitted again wherever it is used, so the [1,2]
        // receiver is a new array in each row and no row sees another's changes.
        const std::vector<std::pair<std::string, Expr>> receivers = {{"clip", var("_root")}, {"function", var("sh")},
            {"NaN", nan()}, {"0", num(0)}, {"''", text("")}, {"false", boolean(false)},
            {"[1,2]", list({num(1), num(2)})}};
        for (const auto& [label, v] : receivers) {
            // call takes its arguments one by one and apply takes them in a list. Both rows hand
            // sh the same receiver and the single argument 1, so the two results can be compared
            // cell by cell.
            row(a, "call(" + label + ",1)", method(var("sh"), "call", {v, num(1)}));
            row(a, "apply(" + label + ",[1])", method(var("sh"), "apply", {v, list({num(1)})}));
        }
        // An array with holes, array-likes and odd lengths.
        set(a, "holes", make("Array", {}));
        // Writing index 2 first grows the array to length 3. Index 0 is filled next and index 1
        // stays unset, so the hole lies between two real elements.
        setMember(a, var("holes"), "2", text("c"));
        setMember(a, var("holes"), "0", text("a"));
        set(a, "passOn", fn({}, returning(method(var("sh"), "apply", {var("this"), var("arguments")}))));
        // These vary what apply can read as a length: missing, text, fractional, negative, or on a
        // value that is no array. The 2.7 case carries three elements so that rounding shows: a
        // count of 2 joins to a|b, a count of 3 to a|b|c.
        const std::vector<std::pair<std::string, Expr>> lists = {{"holes", var("holes")},
            {"{length:3}", object({{"length", num(3)}})},
            {"{length:'2',0:'a',1:'b'}", object({{"length", text("2")}, {"0", text("a")}, {"1", text("b")}})},
            {"{length:2.7,0:'a',1:'b',2:'c'}",
                object({{"length", num(2.7)}, {"0", text("a")}, {"1", text("b")}, {"2", text("c")}})},
            {"{length:-1,0:'a'}", object({{"length", num(-1)}, {"0", text("a")}})},
            {"{0:'a'}", object({{"0", text("a")}})}, {"true", boolean(true)}, {"clip", var("_root")}, {"sh", var("sh")},
            {"new String('ab')", make("String", {text("ab")})}};
        // The receiver is t throughout, so any difference between these rows comes from the list
        // alone.
        for (const auto& [label, v] : lists)
            row(a, "apply(t," + label + ")", method(var("sh"), "apply", {var("t"), v}));
        // A further argument after the list, to show whether it reaches sh or is dropped. If it is
        // dropped, the count stays 1.
        row(a, "apply(t,[1],2)", method(var("sh"), "apply", {var("t"), list({num(1)}), num(2)}));
        row(a, "apply of arguments", method(var("t"), "passOn", {num(7), num(8)}));
        set(a, "passOn", fn({}, returning(method(var("count"), "apply", {var("this"), var("arguments")}))));
        row(a, "apply of no arguments", method(var("t"), "passOn", {}));
        // Only a length is given, with no elements behind it. The callee is count and not sh
        // because joining 100000 empty positions would put 99999 separators into the log.
        for (double n : {1000.0, 100000.0})
            row(a, "apply length " + std::to_string(static_cast<int>(n)),
                method(var("count"), "apply", {null(), object({{"length", num(n)}})}));
        // Natives reached through apply and call.
        row(a, "Math.max.apply", method(mem(var("Math"), "max"), "apply", {null(), list({num(1), num(5), num(3)})}));
        // call's first argument becomes the receiver, so "ab" is the text to convert and the
        // native itself gets no arguments. The row below gives it a number, to show whether the
        // receiver is turned into text first.
        row(a, "toUpperCase.call", method(mem(mem(var("String"), "prototype"), "toUpperCase"), "call", {text("ab")}));
        row(a, "toUpperCase.call(5)", method(mem(mem(var("String"), "prototype"), "toUpperCase"), "call", {num(5)}));
        // The receiver is a plain object with a length and numbered members. If join asks no more
        // of it than that, the answer is a-b.
        row(a, "join.call(array-like)",
            method(mem(mem(var("Array"), "prototype"), "join"), "call",
                {object({{"length", num(2)}, {"0", text("a")}, {"1", text("b")}}), text("-")}));
        set(a, "like", object({{"length", num(1)}, {"0", text("a")}}));
        // push changes its receiver, so the object is kept in a variable for the next row to
        // inspect. It starts with length 1 and "a" at 0; treated as an array it ends with length 2
        // and "b" at 1.
        row(a, "push.call(array-like)",
            method(mem(mem(var("Array"), "prototype"), "push"), "call", {var("like"), text("b")}));
        row(a, "after push", words({mem(var("like"), "length"), mem(var("like"), "1")}));
        row(a, "apply === call", equals(mem(var("sh"), "apply"), mem(var("sh"), "call")));
        // Equality here means sh has no apply of its own and finds the one on Function.prototype,
        // which is what lets the deletions below affect sh.
        row(a, "apply from Function.prototype",
            equals(mem(var("sh"), "apply"), mem(mem(var("Function"), "prototype"), "apply")));
        row(a, "typeof apply", typeOf(mem(var("sh"), "apply")));
        // apply and call taken away, shadowed and put back.
        set(a, "keptCall", mem(mem(var("Function"), "prototype"), "call"));
        // The delete happens while this row is evaluated, so the row is also the setup for the two
        // after it. keptCall has to be set before this point, since it holds the reference used to
        // put the native back.
        row(a, "delete call", del(mem(var("Function"), "prototype"), "call"));
        row(a, "call deleted", method(var("sh"), "call", {var("t"), num(1)}));
        // Reads the member without calling it, so a lookup that finds nothing can be told apart
        // from a call that fails.
        row(a, "typeof call deleted", typeOf(mem(var("sh"), "call")));
        // Needed by more than the next row: the borrowed rows at the end look up call through the
        // same prototype.
        setMember(a, mem(var("Function"), "prototype"), "call", var("keptCall"));
        row(a, "call put back", method(var("sh"), "call", {var("t"), num(1)}));
        // An own member hides the inherited one without touching Function.prototype. Deleting it
        // two rows on should therefore uncover the native again, which the last row of the group
        // checks.
        setMember(a, var("sh"), "apply", fn({}, returning(text("own apply"))));
        row(a, "own apply", method(var("sh"), "apply", {var("t")}));
        row(a, "delete own apply", del(var("sh"), "apply"));
        row(a, "after own apply", method(var("sh"), "apply", {var("t")}));
        // An object that borrows Function.prototype through its chain.
        set(a, "pseudo", object({}));
        // pseudo is a plain object that can now find call through its chain but has no code to
        // run. The two rows separate finding the member from being able to use it.
        setMember(a, var("pseudo"), "__proto__", mem(var("Function"), "prototype"));
        row(a, "borrowed call", method(var("pseudo"), "call", {var("t"), num(1)}));
        row(a, "borrowed typeof", typeOf(mem(var("pseudo"), "call")));
        movie.doAction(a.actions()).showFrame();
    }};

// The arguments object: links to named parameters, writes, nesting.
const BehaviourTable kArguments{
    "lang-calls-arguments", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        {
            Code body;
            // If the element and the parameter are linked, both cells read w. If they are
            // separate, p keeps the x it was called with.
            setMember(body, var("arguments"), "0", text("w"));
            ret(body, words({var("p"), mem(var("arguments"), "0")}));
            set(a, "writeArg", fn({"p"}, body));
        }
        row(a, "arguments[0] written, p", call("writeArg", {text("x")}));
        // With no argument passed, element 0 does not exist until the body writes it and p starts
        // without a value, so a link would have to arise from the write.
        row(a, "arguments[0] written, no argument", call("writeArg", {}));
        {
            Code body;
            set(body, "p", text("w"));
            // The opposite direction: the name is written and the element read. A link could work
            // one way only, hence a row for each.
            ret(body, words({var("p"), mem(var("arguments"), "0")}));
            set(a, "writeNamed", fn({"p"}, body));
        }
        row(a, "p written, arguments[0]", call("writeNamed", {text("x")}));
        {
            Code body;
            // Called with one argument, so the length goes from 1 to 4. If the object behaves as
            // an array, the join gains three empty positions and three separators.
            setMember(body, var("arguments"), "length", num(4));
            ret(body, words({mem(var("arguments"), "length"), method(var("arguments"), "join", {text("|")})}));
            set(a, "writeLength", fn({"p"}, body));
        }
        row(a, "length written", call("writeLength", {text("x")}));
        {
            Code body;
            // The function takes p and r but is called with x alone, so the pushed value lands at
            // index 1, the place r's argument would have had. The last cell shows whether r picks
            // it up.
            run(body, method(var("arguments"), "push", {text("q")}));
            ret(body, words({mem(var("arguments"), "length"), var("p"), var("r")}));
            set(a, "pushArg", fn({"p", "r"}, body));
        }
        row(a, "push onto arguments", call("pushArg", {text("x")}));
        set(a, "two", fn({"p", "q"}, returning(words({mem(var("arguments"), "length"), typeOf(var("q"))}))));
        // Two parameters are declared in both rows, while none and then three arguments are
        // passed. This tells whether length counts what was passed or what was declared.
        row(a, "two of none", call("two", {}));
        row(a, "two of three", call("two", {num(1), num(2), num(3)}));
        {
            Code body;
            set(body, "arguments", num(5));
            ret(body, typeOf(var("arguments")));
            set(a, "setArgs", fn({}, body));
        }
        row(a, "arguments set", call("setArgs", {num(1)}));
        set(a, "delArgs", fn({}, returning(words({del2("arguments"), typeOf(var("arguments"))}))));
        row(a, "delete arguments", call("delArgs", {num(1)}));
        set(a, "named", fn({"arguments"}, returning(typeOf(var("arguments")))));
        // The argument is text, so "string" means the parameter won the name and any other type
        // means the built-in object did.
        row(a, "parameter named arguments", call("named", {text("s")}));
        // Nested: each function has its own, and caller/callee per version.
        {
            // Built as a function inside outer, so the name "in" is found through outer's scope,
            // where it is a local variable. A function defined elsewhere could not make that
            // comparison.
            Code inner =
                returning(words({mem(var("arguments"), "length"), equals(mem(var("arguments"), "caller"), var("outer")),
                    equals(mem(var("arguments"), "callee"), var("in"))}));
            Code body;
            local(body, "in", fn({}, inner));
            // outer is called with two arguments and calls in with none. If each call has its own
            // object, the inner count is 0 and the count read afterwards is still 2.
            ret(body, words({call("in", {}), mem(var("arguments"), "length")}));
            set(a, "outer", fn({}, body));
        }
        row(a, "nested", call("outer", {num(1), num(2)}));
        set(a, "who",
            fn({}, returning(words({typeOf(mem(var("arguments"), "caller")), typeOf(mem(var("arguments"), "callee")),
                       equals(mem(var("arguments"), "caller"), var("via"))}))));
        set(a, "via", fn({}, returning(method(var("who"), "call", {null()}))));
        // The native call now stands between via and who, and the last cell shows whether caller
        // still names via. who looks up via when it runs, so replacing via before each of the next
        // rows is enough to retarget the comparison.
        row(a, "caller through call", call("via", {}));
        set(a, "via", fn({}, returning(make("who", {}))));
        row(a, "caller through new", typeOf(call("via", {})));
        // No function is running above who here, so this is the case where caller has nothing to
        // name.
        row(a, "caller from top", call("who", {}));
        set(a, "o", object({{"m", var("who")}}));
        set(a, "via", fn({}, returning(method(var("o"), "m", {}))));
        row(a, "caller through method", call("via", {}));
        row(a, "arguments at top", typeOf(var("arguments")));
        row(a, "arguments proto", equals(mem(var("arguments"), "__proto__"), mem(var("Array"), "prototype")));
        set(a, "proto",
            fn({}, returning(words({equals(mem(var("arguments"), "__proto__"), mem(var("Array"), "prototype")),
                       enumerated(var("arguments"))}))));
        // The same prototype check as in the row above, but inside a function, where the object
        // exists. The second cell lists what for..in visits when two arguments were passed.
        row(a, "arguments proto and names", call("proto", {text("a"), text("b")}));
        movie.doAction(a.actions()).showFrame();
    }};

// DefineFunction2: every flag combination, what registers 1 to 6 and the
// names hold. Only where the action exists.
const BehaviourTable kRegisters{
    "lang-calls-registers", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // Most of the values a register can hold have the same type, so each candidate is given a
        // different tag. Reading tag from a register then tells which value was loaded there.
        setMember(a, var("_root"), "tag", text("root"));
        setMember(a, var("_global"), "tag", text("global"));
        set(a, "Base", fn({}, Code()));
        setMember(a, mem(var("Base"), "prototype"), "tag", text("base"));
        set(a, "Kid", fn({}, Code()));
        // Extends takes the subclass and then the superclass from the stack and gives Kid a new
        // prototype that inherits from Base's. It has to run before holder is made, since an
        // object keeps the prototype its constructor had at that moment.
        a.push("Kid").op(GetVariable).push("Base").op(GetVariable).op(Extends);
        set(a, "holder", make("Kid", {}));
        // An own tag hides the "base" that holder would otherwise inherit, which keeps this and
        // super distinguishable.
        setMember(a, var("holder"), "tag", text("holder"));
        // Registers 1-6, each its type and tag, then the names, then the
        // parameter in register 7.
        Code body;
        Expr out;
        // Preloaded values fill registers from 1 upward in a fixed order: this, arguments, super,
        // _root, _parent, _global. Values not asked for leave no gap, so with only this and _root
        // chosen they sit in 1 and 2. Six registers cover the fullest case.
        for (std::uint8_t r = 1; r <= 6; ++r) {
            // The register number is captured by value because the expression is emitted after the
            // loop has finished.
            Expr reg = [r](Code& c) { c.pushRegister(r); };
            Expr cell = cat(typeOf(reg), cat(text(":"), mem(reg, "tag")));
            // An Expr that has not been assigned tests false, so the first cell starts the text
            // and later ones are joined on with a comma.
            out = out ? cat(cat(out, text(",")), cell) : cell;
        }
        // Separate flags suppress these three names, so their types show whether each is still
        // reachable by name, whatever the registers hold.
        for (const char* name : {"this", "arguments", "super"})
            out = cat(cat(out, text(" ")), typeOf(var(name)));
        // Register 7 lies above all six possible preloads, so the parameter never competes with
        // them in these rows.
        out = cat(cat(out, text(" p=")), [](Code& c) { c.pushRegister(7); });
        out(body);
        body.op(Return);
        // Nine flag bits give 512 combinations, 000 to 1ff, and one row each.
        for (std::uint16_t flags = 0; flags < 0x200; ++flags) {
            // Each pass overwrites f2, and the call in the row follows at once in the script, so
            // every row runs the function with its own flags. Eight registers means 0 to 7, just
            // enough for p. The body is the same in all passes.
            setMember(a, var("holder"), "f2", [body, flags](Code& c) { c.function2("", {{7, "p"}}, 8, flags, body); });
            char label[16];
            std::snprintf(label, sizeof label, "flags %03x", flags);
            row(a, label, method(var("holder"), "f2", {text("P")}));
        }
        // A parameter given the register a preloaded value takes.
        Code clash = returning([](Code& c) { c.pushRegister(1); });
        // Both this and p claim register 1. The argument is text, so a result of "string" means
        // the parameter was stored last and "object" means this was.
        setMember(a, var("holder"), "f2", [clash](Code& c) {
            c.function2("", {{1, "p"}}, 2, ScriptAssembler::PreloadThis, clash);
        });
        row(a, "parameter over this", typeOf(method(var("holder"), "f2", {text("P")})));
        // Register 0 and registers past the count.
        Code beyond =
            returning(words({typeOf([](Code& c) { c.pushRegister(0); }), typeOf([](Code& c) { c.pushRegister(5); })}));
        // A count of 2 allows registers 0 and 1, so 5 is out of range. With no flags and no
        // parameters nothing is stored beforehand, and both reads see only what an untouched or
        // absent register gives.
        setMember(a, var("holder"), "f2", [beyond](Code& c) { c.function2("", {}, 2, 0, beyond); });
        row(a, "registers past the count", method(var("holder"), "f2", {}));
        movie.doAction(a.actions()).showFrame();
    }};

// d(n) = n == 0 ? 0 : 1 + d(n - 1), reached through `self`.
Code countDown(const Expr& self)
{
    // self emits only the lookup and the call; the argument and the count of 1 are already on the
    // stack. That lets one body serve both CallFunction and CallMethod. A finished run returns n
    // itself, so d(100) is 100, and any other answer means a call was cut off.
    Code body;
    const int deeper = body.newLabel();
    body.push("n").op(GetVariable).push(0.0).op(Equals2).op(Not).branchIf(deeper);
    body.push(0.0).op(Return);
    // This 1 stays on the stack beneath the call's argument and is added to the result afterwards,
    // so every pending level leaves one operand waiting.
    body.bind(deeper).push(1.0);
    body.push("n").op(GetVariable).push(1.0).op(Subtract).push(1.0);
    self(body);
    body.op(Add2).op(Return);
    return body;
}

// Each frame one way to recurse, so the frames after one that stops still run.
const BehaviourTable kRecursion{"lang-calls-recursion", versions5to8(),
    [](swf::SwfBuilder& movie, int) {
        // Each frame gets its own script with its own log, bracketed by two traces. If the player
        // abandons the script midway, the closing trace is absent while the next frame can still
        // begin.
        auto frame = [&movie](const std::string& what, const std::function<void(Code&)>& fill) {
            Code a;
            set(a, "log", text(""));
            trace(a, "frame", text(what));
            fill(a);
            trace(a, "end of frame", text(what));
            movie.doAction(a.actions()).showFrame();
        };
        frame("plain depths", [](Code& a) {
            set(a, "d", fn({"n"}, countDown([](Code& c) { c.push("d").op(CallFunction); })));
            // d(n) nests n + 1 calls, counting the one for 0, so d(255) is 256 deep. The values
            // crowd around that point to find the exact depth where the result changes.
            for (double n : {100.0, 200.0, 250.0, 253.0, 254.0, 255.0, 256.0, 257.0, 300.0})
                row(a, "depth " + std::to_string(static_cast<int>(n)), call("d", {num(n)}));
        });
        frame("method depths", [](Code& a) {
            set(a, "o", object({}));
            // The receiver is looked up as this at every level, so the recursion goes through
            // CallMethod all the way down and its limit can be compared with that of plain calls.
            setMember(a, var("o"), "d",
                fn({"n"}, countDown([](Code& c) { c.push("this").op(GetVariable).push("d").op(CallMethod); })));
            for (double n : {200.0, 253.0, 254.0, 255.0, 256.0, 300.0})
                row(a, "depth " + std::to_string(static_cast<int>(n)), method(var("o"), "d", {num(n)}));
        });
        frame("endless", [](Code& a) {
            // The counter goes up before the recursive call, so it records calls entered even if
            // none of them returns.
            Code body;
            set(body, "calls", op1(var("calls"), Increment));
            ret(body, call("e", {}));
            set(a, "calls", num(0));
            set(a, "e", fn({}, body));
            row(a, "endless", call("e", {}));
            row(a, "calls made", var("calls"));
        });
        // Reads the counter from a fresh script. The row for calls made in the frame before
        // appears only if that script survived the recursion, while the variable itself stays on
        // the timeline.
        frame("after endless", [](Code& a) { row(a, "calls so far", var("calls")); });
        frame("endless method", [](Code& a) {
            set(a, "o", object({}));
            setMember(a, var("o"), "e", fn({}, returning(method(var("this"), "e", {}))));
            row(a, "endless method", method(var("o"), "e", {}));
        });
        frame("getter", [](Code& a) {
            set(a, "o", object({}));
            // The getter reads the very property it serves, so each read starts another. The null
            // in third place means the property has no setter.
            run(a, method(var("o"), "addProperty", {text("p"), fn({}, returning(mem(var("this"), "p"))), null()}));
            row(a, "getter reading itself", mem(var("o"), "p"));
        });
        frame("toString", [](Code& a) {
            set(a, "o", object({}));
            // Joining this to text asks for its toString again, so the recursion runs through
            // implicit conversion and no script call is written out. The valueOf frame does the
            // same through addition.
            setMember(a, var("o"), "toString", fn({}, returning(cat(text("s"), var("this")))));
            row(a, "toString of itself", cat(text(""), var("o")));
        });
        frame("valueOf", [](Code& a) {
            set(a, "o", object({}));
            setMember(a, var("o"), "valueOf", fn({}, returning(op2(var("this"), num(1), Add2))));
            row(a, "valueOf of itself", op2(var("o"), num(1), Add2));
        });
        frame("constructor", [](Code& a) {
            set(a, "K", fn({}, returning(make("K", {}))));
            row(a, "new of itself", typeOf(make("K", {})));
        });
        // Shows that frames still run after all the endless cases, and that the counter from the
        // endless frame has kept its value.
        frame("last", [](Code& a) { row(a, "calls at last", var("calls")); });
    },
    10};

// The wrappers' own toString and valueOf called on what is no wrapper of
// theirs: their prototypes, and objects that borrowed them.
const BehaviourTable kBorrowed{
    "lang-calls-borrowed", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "sp", mem(var("String"), "prototype"));
        set(a, "o", object({}));
        // o borrows both conversions and n below only valueOf, so turning n into text still uses
        // the toString it inherits. Comparing the two "cat" rows shows which of the methods the
        // conversion consults.
        setMember(a, var("o"), "toString", mem(var("sp"), "toString"));
        setMember(a, var("o"), "valueOf", mem(var("sp"), "valueOf"));
        set(a, "n", object({}));
        setMember(a, var("n"), "valueOf", mem(var("sp"), "valueOf"));
        set(a, "p", object({}));
        // Stored under another name, so the call can only work through the function value and its
        // receiver, not through the method's name.
        setMember(a, var("p"), "m", mem(var("sp"), "toUpperCase"));
        row(a, "o.toString", method(var("o"), "toString", {}));
        row(a, "o.valueOf", method(var("o"), "valueOf", {}));
        row(a, "cat o", cat(text(""), var("o")));
        row(a, "n.valueOf", method(var("n"), "valueOf", {}));
        row(a, "cat n", cat(text(""), var("n")));
        row(a, "p.m", method(var("p"), "m", {}));
        row(a, "sp.valueOf", method(var("sp"), "valueOf", {}));
        row(a, "sp.toString", method(var("sp"), "toString", {}));
        row(a, "sp.toUpperCase", method(var("sp"), "toUpperCase", {}));
        row(a, "cat sp", cat(text(""), var("sp")));
        // Comparing with a number forces the prototype object to become a primitive first. The
        // next row compares two objects, where no conversion takes place and only identity counts.
        row(a, "sp==5", op2(var("sp"), num(5), Equals2));
        row(a, "sp==op", op2(var("sp"), mem(var("Object"), "prototype"), Equals2));
        for (const char* cls : {"Number", "Boolean"})
            for (const char* m : {"valueOf", "toString"})
                row(a, std::string(cls) + ".prototype." + m, method(mem(var(cls), "prototype"), m, {}));
        // A constant row as an end marker: if it is in the log, none of the borrowed calls stopped
        // the script.
        row(a, "end", num(1));
        movie.doAction(a.actions()).showFrame();
    }};

struct Native {
    std::string name;
    bool showText = true; // false where the text depends on the clock
};

const std::vector<Native>& natives()
{
    // The defaulted second field lets entries give a name alone. Date is the one marked false,
    // since its text would change from run to run and could not match a stored table.
    static const std::vector<Native> all = {{"Object"}, {"Array"}, {"String"}, {"Number"}, {"Boolean"}, {"Function"},
        {"Date", false}, {"Error"}, {"XML"}, {"XMLNode"}, {"LoadVars"}, {"Color"}, {"Sound"}, {"TextFormat"},
        {"XMLSocket"}, {"LocalConnection"}, {"MovieClip"}, {"TextField"}, {"Button"}, {"MovieClipLoader"},
        {"ContextMenu"}, {"ContextMenuItem"}, {"Camera"}, {"Microphone"}, {"NetConnection"}, {"SharedObject"},
        {"PrintJob"}, {"Video"}};
    return all;
}

// Every built-in constructor with new and as a function, each with a few
// argument lists.
const BehaviourTable kConstruct{
    "lang-calls-construct", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // "()" and "(undefined)" differ only in the number of arguments, which shows whether a
        // constructor looks at the count or at the value.
        const std::vector<std::pair<std::string, std::vector<Expr>>> argLists = {{"()", {}}, {"(undefined)", {undef()}},
            {"(null)", {null()}}, {"('5')", {text("5")}}, {"(5)", {num(5)}}, {"(1,2)", {num(1), num(2)}},
            {"(clip)", {var("_root")}}};
        for (const Native& n : natives()) {
            const std::string cls = n.name;
            const bool showText = n.showText;
            // Evaluates the expression once into d and then describes d. Used directly in each
            // cell, it would construct a new object every time, and the cells would describe
            // different objects. The inner function copies what it needs, so it does not depend on
            // the loop's variables.
            auto described = [cls, showText](Expr e) {
                return [cls, showText, e](Code& c) {
                    set(c, "d", e);
                    // The cells are the type, the text or a dash, whether it is an instance of the
                    // class, whether its direct prototype is the class's own, and whether it is an
                    // instance of Object.
                    words({typeOf(var("d")), showText ? cat(text(""), var("d")) : text("-"),
                        instanceOf(var("d"), var(cls)), equals(mem(var("d"), "__proto__"), mem(var(cls), "prototype")),
                        instanceOf(var("d"), var("Object"))})(c);
                };
            };
            // With 28 names, 7 argument lists and 2 ways of calling, this gives 392 rows per
            // version.
            for (const auto& [label, args] : argLists) {
                row(a, "new " + cls + label, described(make(cls, args)));
                row(a, cls + label, described(call(cls, args)));
            }
        }
        // Built-in prototypes a movie fills in, seen by literals, for..in
        // and lookups.
        setMember(a, mem(var("Object"), "prototype"), "ox", text("OX"));
        row(a, "{} ox", mem(object({}), "ox"));
        // ox was added by an ordinary write, so for..in may visit it through the chain. The three
        // rows from here show whether a literal, an array and a function list it besides their own
        // names.
        row(a, "{a:1} names", enumerated(object({{"a", num(1)}})));
        row(a, "[] names", enumerated(list({num(1)})));
        row(a, "function names", enumerated(fn({}, Code())));
        row(a, "hasOwnProperty ox", method(object({}), "hasOwnProperty", {text("ox")}));
        row(a, "ox as variable", var("ox"));
        row(a, "clip ox", mem(var("_root"), "ox"));
        row(a, "Math ox", mem(var("Math"), "ox"));
        // Takes ox away again so that the rows below see only the members added for them.
        row(a, "delete ox", del(mem(var("Object"), "prototype"), "ox"));
        setMember(a, mem(var("Function"), "prototype"), "fx", text("FX"));
        row(a, "function fx", mem(fn({}, Code()), "fx"));
        row(a, "native fx", mem(var("parseInt"), "fx"));
        row(a, "Object fx", mem(var("Object"), "fx"));
        setMember(a, mem(var("Number"), "prototype"), "nx", text("NX"));
        // A primitive has no members of its own, so the lookup has to go through Number.prototype.
        // NaN and false repeat the test with values that count as false.
        row(a, "number nx", mem(num(3), "nx"));
        row(a, "NaN nx", mem(nan(), "nx"));
        setMember(a, mem(var("Boolean"), "prototype"), "bx", text("BX"));
        row(a, "boolean bx", mem(boolean(false), "bx"));
        movie.doAction(a.actions()).showFrame();
    }};

// Besides classes and functions this holds keywords and timeline names. TextField.StyleSheet is
// passed as one name with its dot, leaving the lookup to resolve the path, and o is the object the
// table below makes itself.
const std::vector<std::string>& builtinNames()
{
    static const std::vector<std::string> all = {"Object", "Array", "String", "Number", "Boolean", "Function", "Date",
        "Error", "XML", "XMLNode", "LoadVars", "Color", "Sound", "TextFormat", "XMLSocket", "LocalConnection",
        "MovieClip", "TextField", "Button", "MovieClipLoader", "ContextMenu", "ContextMenuItem", "Camera", "Microphone",
        "NetConnection", "NetStream", "SharedObject", "PrintJob", "Video", "TextSnapshot", "Math", "Key", "Mouse",
        "Selection", "Stage", "System", "Accessibility", "AsBroadcaster", "CustomActions", "setInterval",
        "clearInterval", "setTimeout", "ASSetPropFlags", "ASnative", "ASconstructor", "escape", "unescape", "parseInt",
        "parseFloat", "isNaN", "isFinite", "updateAfterEvent", "trace", "flash", "_global", "NaN", "Infinity",
        "MMExecute", "TextField.StyleSheet", "super", "this", "arguments", "_root", "_level0", "_parent", "o"};
    return all;
}

// instanceof with odd right sides, and typeof of each built-in.
const BehaviourTable kInstanceOf{
    "lang-calls-instanceof", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "F", fn({}, Code()));
        set(a, "o", make("F", {}));
        set(a, "plain", fn({}, Code()));
        set(a, "noProto", fn({}, Code()));
        // Leaves a function with no prototype member of its own, while numProto below has one that
        // is not an object. Both give instanceof nothing usable to search the chain for.
        run(a, del(var("noProto"), "prototype"));
        set(a, "numProto", fn({}, Code()));
        setMember(a, var("numProto"), "prototype", num(5));
        // {prototype:F.prototype} is no function but carries the right object, so it shows whether
        // instanceof needs a constructor or only its prototype member.
        const std::vector<std::pair<std::string, Expr>> rights = {{"F", var("F")}, {"Object", var("Object")},
            {"Function", var("Function")}, {"5", num(5)}, {"'F'", text("F")}, {"null", null()}, {"undefined", undef()},
            {"{}", object({})}, {"{prototype:F.prototype}", object({{"prototype", mem(var("F"), "prototype")}})},
            {"o", var("o")}, {"plain", var("plain")}, {"noProto", var("noProto")}, {"numProto", var("numProto")},
            {"clip", var("_root")}};
        for (const auto& [label, r] : rights)
            row(a, "o instanceof " + label, instanceOf(var("o"), r));
        // The prototype replaced after the object was made, and restored.
        set(a, "kept", mem(var("F"), "prototype"));
        // o keeps its link to the old prototype, so its chain no longer contains what F.prototype
        // now names. Pointing o's __proto__ at the new object two lines on brings them together
        // again.
        setMember(a, var("F"), "prototype", object({}));
        row(a, "prototype replaced", instanceOf(var("o"), var("F")));
        setMember(a, var("o"), "__proto__", mem(var("F"), "prototype"));
        row(a, "__proto__ follows", instanceOf(var("o"), var("F")));
        // Ends the chain at o itself, so not even Object.prototype can be reached. o stays this
        // way, and the typeof row for o further down sees it without a prototype.
        setMember(a, var("o"), "__proto__", null());
        row(a, "__proto__ null", words({instanceOf(var("o"), var("F")), instanceOf(var("o"), var("Object"))}));
        const std::vector<std::pair<std::string, Expr>> lefts = {{"5", num(5)}, {"'s'", text("s")},
            {"true", boolean(true)}, {"null", null()}, {"undefined", undef()},
            {"new Number(5)", make("Number", {num(5)})}, {"function", fn({}, Code())}, {"clip", var("_root")},
            {"[]", list({})}, {"Object", var("Object")}, {"Function.prototype", mem(var("Function"), "prototype")},
            {"Object.prototype", mem(var("Object"), "prototype")}};
        // The left side is emitted once per cell, so new Number(5) makes five separate objects in
        // its row. Set beside the plain 5, it shows how a wrapper and a primitive differ.
        for (const auto& [label, l] : lefts)
            row(a, label + " in Object,Function,Number,String,MovieClip",
                words({instanceOf(l, var("Object")), instanceOf(l, var("Function")), instanceOf(l, var("Number")),
                    instanceOf(l, var("String")), instanceOf(l, var("MovieClip"))}));
        // The last cell asks whether the prototype's constructor leads back to the name. For a
        // name that is not defined both sides are undefined and compare equal, so read that cell
        // together with the first one.
        for (const std::string& name : builtinNames())
            row(a, "typeof " + name,
                words({typeOf(var(name)), typeOf(mem(var(name), "prototype")),
                    equals(mem(mem(var(name), "prototype"), "constructor"), var(name))}));
        row(a, "typeof Math.max", typeOf(mem(var("Math"), "max")));
        row(a, "typeof registerClass", typeOf(mem(var("Object"), "registerClass")));
        row(a, "registerClass answer", method(var("Object"), "registerClass", {text("nothing"), var("F")}));
        movie.doAction(a.actions()).showFrame();
    }};

// The DISABLED_ prefix makes GoogleTest skip a test and report it as disabled. It still compiles,
// and --gtest_also_run_disabled_tests runs it.
TEST(BehaviourTables, DISABLED_LangCallsApply)
{
    expectTableMatches(kApply);
}
TEST(BehaviourTables, LangCallsArguments)
{
    expectTableMatches(kArguments);
}
// This table logs 512 flag rows and two more for each of three versions, so a mismatch is easiest
// to trace by the hexadecimal flags in the row's label.
TEST(BehaviourTables, DISABLED_LangCallsRegisters)
{
    expectTableMatches(kRegisters);
}
TEST(BehaviourTables, DISABLED_LangCallsRecursion)
{
    expectTableMatches(kRecursion);
}
TEST(BehaviourTables, DISABLED_LangCallsConstruct)
{
    expectTableMatches(kConstruct);
}
TEST(BehaviourTables, DISABLED_LangCallsInstanceOf)
{
    expectTableMatches(kInstanceOf);
}
TEST(BehaviourTables, LangCallsBorrowed)
{
    expectTableMatches(kBorrowed);
}

} // namespace
