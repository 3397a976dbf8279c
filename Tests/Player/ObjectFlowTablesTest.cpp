// The actions of control flow and of class relations, per movie version:
// InitArray and InitObject with odd counts; try, catch, finally and throw;
// instanceof, CastOp, ImplementsOp and Extends with odd operands; typeof
// of the kinds of value the value tables do not make.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace objtables;

// Traces the three values on top of the stack, taking them off.
void traceRest(Code& a, const std::string& label)
{
    // The label starts the text and each round puts the next stack value after it: the swap brings
    // the value above the text, a space is added to it, and the second StringAdd joins it to the
    // text. With b1 on top the end reads "b1 b2 b3 ". Exactly three values are taken, whatever
    // lies there.
    a.push(std::string_view(label + " rest:"));
    for (int i = 0; i < 3; ++i) {
        a.op(StackSwap).push(" ").op(StringAdd).op(StringAdd);
    }
    a.trace();
}

// InitArray and InitObject given odd counts, and names of odd kinds.
const BehaviourTable kInit{
    "obj-flow-init", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // The counts cover none, some, the exact number and more than was pushed, then values that
        // must first become a whole number. Their order matters: what a round leaves on the stack
        // lies under the next round, and a count that reaches deep lets traceRest read those
        // leftovers.
        const std::vector<std::pair<std::string, Expr>> counts = {{"0", num(0)}, {"1", num(1)}, {"3", num(3)},
            {"'2'", text("2")}, {"2.7", num(2.7)}, {"-1", num(-1)},
            {"NaN", num(std::numeric_limits<double>::quiet_NaN())}, {"undefined", undef()}, {"5", num(5)},
            {"true", boolean(true)}};
        for (const auto& [label, count] : counts) {
            // "b3" "b2" "b1" below three elements; what the array took and what is left.
            a.push("b3").push("b2").push("b1");
            // The last value pushed is the first taken, so x becomes element 0 and a count of 3
            // gives "3 [x|y|z]" with b1, b2 and b3 left. A count of 5 also takes b1 and b2 as
            // elements.
            a.push("z").push("y").push("x");
            count(a);
            a.op(InitArray);
            // SetVariable wants the name below the value, but the new array is already on the
            // stack when the name is pushed, hence the swap.
            a.push("r").op(StackSwap).op(SetVariable);
            trace(a, "InitArray " + label,
                seq({mem(var("r"), "length"), text(" ["), method(var("r"), "join", {text("|")}), text("]")}));
            traceRest(a, "InitArray " + label);
        }
        for (const auto& [label, count] : counts) {
            a.push("b3").push("b2").push("b1");
            // InitObject counts pairs, not values, and takes the value of each pair before its
            // name. A count of 1 takes n2:v2 alone; a count of 3 takes both pairs and then b1 as
            // the value of a member named b2.
            a.push("n1").push("v1").push("n2").push("v2");
            count(a);
            a.op(InitObject);
            a.push("r").op(StackSwap).op(SetVariable);
            trace(a, "InitObject " + label,
                seq({typeOf(var("r")), text(" "), enumerated(var("r")), text(" "), mem(var("r"), "n1"), text(" "),
                    mem(var("r"), "n2"), text(" "), mem(var("r"), "b1")}));
            traceRest(a, "InitObject " + label);
        }
        // Names of every type, and a name given twice.
        for (const auto& [label, v] : oddValues()) {
            a.push("b3").push("b2").push("b1");
            // The value under test goes where the name belongs, below "val", so the enumeration
            // shows the string it turned into as a member name.
            v(a);
            a.push("val").push(1.0).op(InitObject);
            a.push("r").op(StackSwap).op(SetVariable);
            trace(a, "name " + label, enumerated(var("r")));
        }
        row(a, "twice", [](Code& c) {
            // The pairs come off the stack in reverse, "second" before "first". A player that
            // stores each pair as it takes it therefore ends with "first" under k.
            c.push("k").push("first").push("k").push("second").push(2.0).op(InitObject);
            c.push("k").op(GetMember);
        });
        row(a, "twice enumerated", enumerated(object({{"k", num(1)}, {"j", num(2)}, {"k", num(3)}})));
        // Tells whether the name __proto__ in a literal sets the prototype link, which makes the
        // object an instance of Array, or only stores a plain member.
        row(a, "proto name", [](Code& c) {
            c.push("__proto__").push("Array").op(GetVariable).push("prototype").op(GetMember).push(1.0).op(InitObject);
            c.push("Array").op(GetVariable).op(InstanceOf);
        });
        row(a, "array of arrays", method(list({list({num(1)}), list({})}), "toString", {}));
        movie.doAction(a.actions()).showFrame();
    }};

// try (the catch into a register or a name, a finally) around `body`, laid
// as a compiler lays it: the try block jumps over the catch block.
void tryBlock(Code& a, const Code& body, std::variant<std::string, std::uint8_t> into,
    const std::optional<Code>& caught, const std::optional<Code>& last)
{
    // The blocks are needed as bytes before the record can be written, since the record states
    // their sizes and comes ahead of them.
    std::vector<std::uint8_t> t = body.code();
    const std::vector<std::uint8_t> c = caught ? caught->code() : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t> f = last ? last->code() : std::vector<std::uint8_t>{};
    // A try block that ends normally has to pass over the catch block, so a jump as long as that
    // block is added to it. For a catch of 300 bytes the offset bytes are 0x2c and 0x01. The
    // offset is signed, so a catch block has to stay below 32768 bytes. Without a catch there is
    // nothing to skip.
    if (caught) {
        const auto n = static_cast<std::uint16_t>(c.size());
        t.insert(t.end(), {Jump, 2, 0, static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8)});
    }
    std::vector<std::uint8_t> p;
    const bool inRegister = std::holds_alternative<std::uint8_t>(into);
    // Bit 1 marks a catch, 2 a finally and 4 a register as the target. A named catch with a
    // finally gives 3; a catch into a register without a finally gives 5.
    p.push_back(static_cast<std::uint8_t>((caught ? 1 : 0) | (last ? 2 : 0) | (inRegister ? 4 : 0)));
    // Sizes are written low byte first, in the order try, catch, finally. The try size includes
    // the jump added above, so the jump has to be in place by now. Two bytes hold each size, which
    // limits a block to 65535 bytes.
    for (std::size_t size : {t.size(), c.size(), f.size()}) {
        p.push_back(static_cast<std::uint8_t>(size & 0xff));
        p.push_back(static_cast<std::uint8_t>(size >> 8));
    }
    // The target is either one register byte or a name ended by a zero byte. It is written even
    // when there is no catch, as its place in the record is fixed.
    if (inRegister) {
        p.push_back(std::get<std::uint8_t>(into));
    } else {
        const std::string& n = std::get<std::string>(into);
        p.insert(p.end(), n.begin(), n.end());
        p.push_back(0);
    }
    // The record holds only the header. The three blocks follow it as ordinary code, in the same
    // order as their sizes, because the player finds them by counting on from the end of the
    // record.
    a.record(Try, p);
    lay(a, t);
    lay(a, c);
    lay(a, f);
}

Code noting(const Expr& piece)
{
    Code c;
    note(c, piece);
    return c;
}
Code throwing(const Expr& v)
{
    Code c;
    v(c);
    c.op(Throw);
    return c;
}
// Plain concatenation works because jumps and block sizes in the code are relative, so a part
// means the same wherever it is placed.
Code joinCode(std::vector<Code> parts)
{
    Code out;
    for (const Code& p : parts)
        lay(out, p.code());
    return out;
}

const BehaviourTable kTry{
    "obj-flow-try", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        // Every value type thrown, caught into a name and into a register.
        for (const auto& [label, v] : oddValues()) {
            // The same value is thrown twice, once into the variable e and once into register 1,
            // so a difference between the two ways of catching shows up within one row.
            tryBlock(
                a, throwing(v), std::string("e"), noting(seq({typeOf(var("e")), text(" "), var("e")})), std::nullopt);
            Code inReg;
            note(inReg,
                [](Code& c) { c.pushRegister(1).op(TypeOf).push(" ").op(StringAdd).pushRegister(1).op(StringAdd); });
            note(a, text(" / "));
            // The explicit uint8_t picks the register form of the target; a string would pick the
            // name form.
            tryBlock(a, throwing(v), std::uint8_t{1}, inReg, std::nullopt);
            row(a, "throw " + label, text(""));
        }
        // The order of try, catch and finally, and what runs after.
        tryBlock(a, joinCode({noting(text("t1 ")), throwing(text("x")), noting(text("t2 "))}), std::string("e"),
            noting(cat(text("c:"), var("e"))), noting(text(" f")));
        // With the block above, the notes should read "t1 c:x f after". "t2 " is missing from that
        // because the throw leaves the try block before it.
        note(a, text(" after"));
        row(a, "try catch finally", text(""));
        // No throw, so the jump at the end of the try block is what keeps "c " out of the log, and
        // the finally still runs: "t f".
        tryBlock(a, noting(text("t ")), std::string("e"), noting(text("c ")), noting(text("f")));
        row(a, "nothing thrown", text(""));
        // Nested: the inner catch throws anew, the inner finally runs first.
        {
            Code inner;
            // The notes run "c1:in f1 c2:out f2". The second throw comes from the inner catch, so
            // the inner try must not catch it again, yet its finally still runs before the outer
            // catch.
            tryBlock(inner, throwing(text("in")), std::string("e"),
                joinCode({noting(cat(text("c1:"), var("e"))), throwing(text("out"))}), noting(text(" f1")));
            tryBlock(a, inner, std::string("e2"), noting(cat(text(" c2:"), var("e2"))), noting(text(" f2")));
            // Reads both names after the blocks have ended, which shows whether a caught value
            // outlives its catch at the top level.
            row(a, "nested", seq({text("e="), var("e"), text(" e2="), var("e2")}));
        }
        // A try with a finally and no catch: the throw goes on out.
        {
            Code inner;
            tryBlock(inner, throwing(text("pass")), std::string("u"), std::nullopt, noting(text("f ")));
            note(inner, text("not here "));
            tryBlock(a, inner, std::string("e"), noting(cat(text("outer:"), var("e"))), std::nullopt);
            // u is given as the target, but the record has no catch flag, so its type shows
            // whether the player stores the value there all the same.
            row(a, "finally only", typeOf(var("u")));
        }
        // Thrown from a called function, two calls deep.
        {
            Code deep;
            note(deep, text("deep "));
            lay(deep, throwing(text("from deep")).code());
            note(deep, text("after throw "));
            set(a, "deep", fn({}, deep));
            Code mid;
            // loc lives only in mid. The finally block reads it while mid is being left, and the
            // outer catch reads its type once mid is gone, so the row checks that the scope is
            // still there for the first and dropped for the second.
            local(mid, "loc", text("L"));
            note(mid, text("mid "));
            tryBlock(
                mid,
                [] {
                    Code c;
                    run(c, call("deep", {}));
                    return c;
                }(),
                std::string("me"), std::nullopt, noting(cat(text("midfinally:"), var("loc"))));
            note(mid, text(" mid after "));
            set(a, "mid", fn({}, mid));
            Code callMid;
            run(callMid, call("mid", {}));
            note(callMid, text("not here "));
            // Where both hold, the notes read "mid deep midfinally:L caught:from deep undefined".
            // None of the three notes placed after a throwing step appears in it.
            tryBlock(a, callMid, std::string("e"),
                noting(seq({text(" caught:"), var("e"), text(" "), typeOf(var("loc"))})), std::nullopt);
            row(a, "from a function", text(""));
        }
        // The catch name inside a function: local to it or not.
        {
            Code f;
            tryBlock(f, throwing(text("x")), std::string("ce"), noting(text("c ")), std::nullopt);
            set(a, "ce", text("outside"));
            set(a, "f", fn({}, joinCode({f, returning(typeOf(var("ce")))})));
            // f runs first and ce is read after it. If the catch made its own local, ce is still
            // "outside"; if it wrote to the variable already there, ce is now "x".
            row(a, "catch name in function", seq({call("f", {}), text(" "), var("ce")}));
        }
        // finally with a return: it wins over the try's return and over a throw.
        {
            auto returns = [](const Expr& e) { return returning(e); };
            set(a, "g1", fn({}, [&] {
                Code c;
                tryBlock(c, returns(text("try")), std::string("e"), std::nullopt, returns(text("finally")));
                return c;
            }()));
            row(a, "return in both", call("g1", {}));
            set(a, "g2", fn({}, [&] {
                Code c;
                tryBlock(c, throwing(text("x")), std::string("e"), std::nullopt, returns(text("finally")));
                return c;
            }()));
            // Exactly one of two notes can follow: "returned finally" if the return replaced the
            // throw, or "caught x" if the throw went on.
            Code callG2;
            set(callG2, "r2", call("g2", {}));
            note(callG2, cat(text("returned "), var("r2")));
            tryBlock(a, callG2, std::string("e"), noting(cat(text("caught "), var("e"))), std::nullopt);
            row(a, "return over throw", text(""));
            set(a, "g3", fn({}, [&] {
                // This finally does not return, so the pending return has to be resumed after it.
                // "fin " is noted, while "after " would show that the return had been forgotten.
                Code c;
                tryBlock(c, returns(text("try")), std::string("e"), std::nullopt, noting(text("fin ")));
                note(c, text("after "));
                return c;
            }()));
            row(a, "return through finally", call("g3", {}));
            set(a, "g4", fn({}, [&] {
                // The catch returns "catch x", a value worked out before the finally notes "fin ",
                // and it has to survive that block.
                Code c;
                tryBlock(c, throwing(text("x")), std::string("e"), returns(cat(text("catch "), var("e"))),
                    noting(text("fin ")));
                return c;
            }()));
            row(a, "return in catch", call("g4", {}));
            set(a, "g5", fn({}, [&] {
                // No try surrounds the call of g5, so if y got past the finally it would end this
                // block of actions and every row below would be lost.
                Code c;
                tryBlock(c, throwing(text("x")), std::string("e"), throwing(text("y")), returns(text("finally")));
                return c;
            }()));
            row(a, "finally over catch's throw", call("g5", {}));
        }
        // What the try block pushed, and a throw inside with.
        a.push("marker");
        // The try block leaves p1 and p2 above "marker" when it throws. The catch is empty but
        // present, which is not the same as nullopt: the catch flag is set and the value is
        // caught.
        tryBlock(
            a,
            [] {
                Code c;
                c.push("p1").push("p2");
                lay(c, throwing(text("x")).code());
                return c;
            }(),
            std::string("e"), Code(), std::nullopt);
        // The expression lays no code, so the trace takes what already lies on the stack: p2 if
        // the throw left the stack alone, "marker" if it was cut back to where the try began.
        trace(a, "stack after catch", [](Code&) {});
        set(a, "wo", object({{"wm", text("member")}}));
        {
            Code inWith;
            lay(inWith, throwing(text("in with")).code());
            Code body;
            // With takes the object pushed here and is followed by the size of its body, low byte
            // first. The throw leaves that body early, and the type of wm afterwards shows whether
            // wo was taken out of the scope chain all the same.
            var("wo")(body);
            const std::vector<std::uint8_t> code = inWith.code();
            body.record(
                With, {static_cast<std::uint8_t>(code.size() & 0xff), static_cast<std::uint8_t>(code.size() >> 8)});
            lay(body, code);
            tryBlock(a, body, std::string("e"), noting(cat(text("caught "), var("e"))), std::nullopt);
            row(a, "throw in with", typeOf(var("wm")));
        }
        // Error objects.
        tryBlock(a, throwing(make("Error", {text("msg")})), std::string("e"),
            noting(seq({var("e"), text(" "), mem(var("e"), "message"), text(" "), mem(var("e"), "name"), text(" "),
                op2(var("e"), var("Error"), InstanceOf)})),
            std::nullopt);
        row(a, "Error", text(""));
        // An Error made without arguments shows which message it has by default, and how it prints
        // then.
        tryBlock(a, throwing(make("Error", {})), std::string("e"),
            noting(seq({var("e"), text(" "), typeOf(mem(var("e"), "message"))})), std::nullopt);
        row(a, "Error()", text(""));
        // This has to stay the last part of the block, because the throw below ends it. The two
        // traces around the throw show that it got this far and no further.
        trace(a, "before uncaught", text(""));
        // A throw nothing catches ends the block; the next block runs.
        a.push("top").op(Throw);
        trace(a, "after uncaught", text(""));
        movie.doAction(a.actions());
        // A separate block of actions in the same frame: its first trace shows that the uncaught
        // throw stopped only its own block. Here the throw comes out of a function call, and the
        // third block checks the same for that case.
        Code b;
        set(b, "h", fn({}, throwing(text("h"))));
        trace(b, "next block", text(""));
        run(b, call("h", {}));
        trace(b, "after function throw", text(""));
        movie.doAction(b.actions());
        Code c;
        trace(c, "third block", text(""));
        movie.doAction(c.actions()).showFrame();
    }};

// instanceof, CastOp, ImplementsOp and Extends with odd operands, and
// typeof of the other kinds of value.
const BehaviourTable kRelations{
    "obj-flow-types", versions5to8(), [](swf::SwfBuilder& movie, int version) {
        Code a;
        set(a, "log", text(""));
        set(a, "P", fn({}, Code()));
        set(a, "Q", fn({}, Code()));
        a.push("Q").op(GetVariable).push("P").op(GetVariable).op(Extends);
        // P is a superclass and Q its subclass, so both are tested beside the native classes.
        const std::vector<std::string> classes = {
            "Object", "Number", "String", "Boolean", "Array", "Function", "MovieClip", "P", "Q"};
        for (const auto& [label, v] : oddValues()) {
            set(a, "x", v);
            // One row holds nine instanceof answers and, after the bar, two results for each of
            // five casts: the type of what CastOp returns and whether it is the very value put in.
            // Strict comparison keeps a converted value from passing as the original.
            std::vector<Expr> parts;
            for (const std::string& cls : classes) {
                parts.push_back(op2(var("x"), var(cls), InstanceOf));
                parts.push_back(text(" "));
            }
            parts.push_back(text("| "));
            for (const char* cls : {"Object", "Number", "String", "MovieClip", "P"}) {
                parts.push_back(typeOf(op2(var(cls), var("x"), CastOp)));
                parts.push_back(text(" "));
                parts.push_back(op2(op2(var(cls), var("x"), CastOp), var("x"), StrictEquals));
                parts.push_back(text(" "));
            }
            row(a, "instanceof " + label, seq(parts));
        }
        set(a, "q", make("Q", {}));
        for (const auto& [label, v] : oddValues()) {
            set(a, "k", v);
            // The odd value now stands where the class belongs, with an instance, a plain object
            // and a number tested against it, and then q cast to it.
            row(a, "against " + label,
                seq({op2(var("q"), var("k"), InstanceOf), text(" "), op2(object({}), var("k"), InstanceOf), text(" "),
                    op2(num(5), var("k"), InstanceOf), text(" "), typeOf(op2(var("k"), var("q"), CastOp))}));
        }
        // Not functions, but with a prototype.
        set(a, "fake", object({{"prototype", mem(var("P"), "prototype")}}));
        // fake shares P's prototype object, which is on q's chain. A test that looks only at the
        // prototype member would accept it, so the row shows whether the operand must also be a
        // function.
        row(a, "object with prototype",
            seq({op2(var("q"), var("fake"), InstanceOf), text(" "), typeOf(op2(var("fake"), var("q"), CastOp))}));
        // q still links to the old prototype, so the next row should be false. Pointing q's
        // __proto__ at the new object then makes the same test true, which shows that instanceof
        // compares the current objects and remembers nothing from construction.
        setMember(a, var("P"), "prototype", object({}));
        row(a, "prototype replaced", op2(var("q"), var("P"), InstanceOf));
        setMember(a, var("q"), "__proto__", mem(var("P"), "prototype"));
        row(a, "__proto__ replaced", op2(var("q"), var("P"), InstanceOf));
        // ImplementsOp.
        set(a, "I", fn({}, Code()));
        set(a, "J", fn({}, Code()));
        set(a, "C", fn({}, Code()));
        // Interfaces are laid in reverse so that the first in the list is nearest the top, then
        // the count, then the class. The count is passed separately and not taken from the list,
        // so that rows can give one that does not match.
        auto implement = [](Code& c, const std::string& cls, const std::vector<Expr>& ifaces, const Expr& count) {
            for (auto it = ifaces.rbegin(); it != ifaces.rend(); ++it)
                (*it)(c);
            count(c);
            var(cls)(c);
            c.op(ImplementsOp);
        };
        implement(a, "C", {var("I"), var("J")}, num(2));
        set(a, "ci", make("C", {}));
        // The three answers are joined without spaces, so a class that has both interfaces reads
        // "truetruetrue", followed by the type of ci cast to I.
        row(a, "implements",
            seq({op2(var("ci"), var("I"), InstanceOf), op2(var("ci"), var("J"), InstanceOf),
                op2(var("ci"), var("C"), InstanceOf), text(" "), typeOf(op2(var("I"), var("ci"), CastOp))}));
        set(a, "K", fn({}, Code()));
        // ci was made before this second ImplementsOp, so the row shows whether an existing
        // instance sees interfaces given to its class later.
        implement(a, "C", {var("K")}, num(1));
        row(a, "implements again", op2(var("ci"), var("K"), InstanceOf));
        setMember(a, var("I"), "prototype", object({}));
        row(a, "interface prototype replaced", op2(var("ci"), var("I"), InstanceOf));
        set(a, "D", fn({}, Code()));
        a.push("D").op(GetVariable).push("C").op(GetVariable).op(Extends);
        set(a, "di", make("D", {}));
        row(a, "interface inherited",
            seq({op2(var("di"), var("J"), InstanceOf), op2(var("di"), var("C"), InstanceOf)}));
        set(a, "E", fn({}, Code()));
        a.push("bottom");
        implement(a, "E", {var("I"), num(5), object({}), var("J")}, num(4));
        set(a, "ei", make("E", {}));
        row(a, "odd interfaces",
            seq({op2(var("ei"), var("I"), InstanceOf), op2(var("ei"), var("J"), InstanceOf),
                op2(var("ei"), var("Object"), InstanceOf)}));
        a.op(Pop);
        set(a, "F", fn({}, Code()));
        a.push("bottom");
        implement(a, "F", {}, num(0));
        // Traces whatever ImplementsOp left on top. With a count of 0 it should be "bottom", which
        // this also takes off the stack.
        trace(a, "count 0 left", [](Code&) {});
        // If a negative count takes no interface, J stays on the stack, and the pop after it
        // clears it away.
        implement(a, "F", {var("J")}, num(-1));
        a.op(Pop);
        set(a, "fi", make("F", {}));
        row(a, "count -1", op2(var("fi"), var("J"), InstanceOf));
        a.push("bottom");
        // No variable G exists, so the class is undefined. The trace gives "bottom" only if the
        // count and the interface were taken off the stack even so.
        implement(a, "G", {var("J")}, num(1));
        trace(a, "missing class left", [](Code&) {});
        // Object's prototype is on the chain of nearly every object, so this changes the answer
        // for J everywhere. No later row tests J.
        implement(a, "Object", {var("J")}, num(1));
        row(a, "on Object", op2(object({}), var("J"), InstanceOf));
        // Extends with odd operands: what the subclass's prototype becomes.
        for (const auto& [label, v] : oddValues()) {
            set(a, "S", fn({}, Code()));
            set(a, "old", mem(var("S"), "prototype"));
            set(a, "v", v);
            // S is made anew in each round because Extends alters it. old keeps the prototype from
            // before, so the first answer in the row tells whether Extends replaced it at all.
            a.push("S").op(GetVariable).push("v").op(GetVariable);
            a.op(Extends);
            set(a, "sp", mem(var("S"), "prototype"));
            row(a, "extends " + label,
                seq({op2(var("sp"), var("old"), StrictEquals), text(" "), typeOf(var("sp")), text(" "),
                    typeOf(mem(var("sp"), "__proto__")), text(" "), typeOf(mem(var("sp"), "__constructor__")),
                    text(" "), op2(mem(var("sp"), "__constructor__"), var("v"), StrictEquals), text(" "),
                    typeOf(mem(var("sp"), "constructor")), text(" "), enumerated(var("sp"))}));
        }
        for (const auto& [label, v] : oddValues()) {
            set(a, "x", v);
            // The odd value now takes the place of the subclass, with a real function as the
            // superclass. The row shows whether anything was stored on it.
            a.push("x").op(GetVariable).push("P").op(GetVariable).op(Extends);
            row(a, "extend " + label, seq({typeOf(var("x")), text(" "), typeOf(mem(var("x"), "prototype"))}));
        }
        // The superclass's constructor is not run; its prototype's members are
        // found; constructor of an instance.
        Code superCtor;
        // The note tells whether linking the classes or constructing the subclass ran this body;
        // neither contains a call to super.
        note(superCtor, text("[super ran]"));
        set(a, "A", fn({}, superCtor));
        setMember(a, mem(var("A"), "prototype"), "am", text("inherited"));
        set(a, "B", fn({}, Code()));
        a.push("B").op(GetVariable).push("A").op(GetVariable).op(Extends);
        set(a, "bi", make("B", {}));
        // am can only come from A's prototype. The comparisons with A and B tell which function
        // the instance names as its constructor, and hasOwnProperty tells whether Extends put that
        // member on B's prototype or it is merely inherited.
        row(a, "extended instance",
            seq({mem(var("bi"), "am"), text(" "), op2(mem(var("bi"), "constructor"), var("A"), StrictEquals),
                op2(mem(var("bi"), "constructor"), var("B"), StrictEquals),
                op2(mem(var("bi"), "__constructor__"), var("B"), StrictEquals), text(" "),
                method(mem(var("B"), "prototype"), "hasOwnProperty", {text("constructor")}), text(" "),
                op2(var("bi"), var("A"), InstanceOf)}));
        // typeof of the other kinds of value.
        run(a, method(var("_root"), "createEmptyMovieClip", {text("gone"), num(3)}));
        set(a, "gone", mem(var("_root"), "gone"));
        run(a, method(var("gone"), "removeMovieClip", {}));
        run(a, method(var("_root"), "createTextField", {text("tf"), num(4), num(0), num(0), num(10), num(10)}));
        // Building this list runs no script: the expressions are laid only in the loop at the end.
        // That is why the entry that calls argsOf may stand ahead of the statement that defines
        // it.
        const std::vector<std::pair<std::string, Expr>> kinds = {{"new Number", make("Number", {num(1)})},
            {"new String", make("String", {text("s")})}, {"new Boolean", make("Boolean", {boolean(false)})},
            {"Date", make("Date", {num(0)})}, {"Math.max", mem(var("Math"), "max")}, {"Object", var("Object")},
            {"_global", var("_global")}, {"Math", var("Math")}, {"removed clip", var("gone")},
            {"text field", mem(var("_root"), "tf")}, {"Key", var("Key")}, {"Stage", var("Stage")},
            {"arguments", call("argsOf", {})}, {"new P", make("P", {})}, {"Error", make("Error", {})},
            {"XML", make("XML", {})}, {"Sound", make("Sound", {})}, {"Color", make("Color", {var("_root")})},
            {"super at top", var("super")}, {"this at top", var("this")}};
        set(a, "argsOf", fn({}, returning(var("arguments"))));
        for (const auto& [label, v] : kinds)
            row(a, "typeof " + label, typeOf(v));
        (void)version;
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, FlowInit)
{
    expectTableMatches(kInit);
}
TEST(BehaviourTables, FlowTry)
{
    expectTableMatches(kTry);
}
TEST(BehaviourTables, FlowTypes)
{
    expectTableMatches(kRelations);
}

} // namespace
