// Objects and scope, per movie version: what ASSetPropFlags' flags do to a
// member, and where names inside with blocks are found and stored.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include <string>
#include <string_view>
#include <vector>

namespace {

using swf::ScriptAssembler;

using namespace swf::action;

// Returns the assembler, so the comparison that ends the name loop below can be chained straight
// onto the null.
ScriptAssembler& pushNull(ScriptAssembler& a)
{
    return a.record(Push, {push::Null});
}

// o = {}; o.p = 1; ASSetPropFlags(o, "p", flags); then whether p enumerates,
// its value, whether writing, deleting and writing it again take.
const BehaviourTable kPropFlags{
    "obj-propflags", versions5to8(), [](swf::SwfBuilder& movie, int) {
        ScriptAssembler a;
        // 0 to 7 covers all mixes of the low three bits. Single bits follow from 8 up to 16384,
        // then four mixes of low and high bits.
        const double flags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
            1 | 128, 2 | 256, 4 | 1024, 7 | 8192};
        // The loop runs while assembling, so each flag value gets its own copy of the code and a
        // fresh o; no flags carry over from the row before.
        for (double f : flags) {
            a.push("o").push(0.0).op(InitObject).op(SetVariable);
            a.push("o").op(GetVariable).push("p").push(1.0).op(SetMember);
            // Arguments go on last first: flags, name, object, then the count 3. The call leaves a
            // result, which Pop drops to keep the stack level.
            a.push(f).push("p").push("o").op(GetVariable).push(3.0).push("ASSetPropFlags").op(CallFunction).op(Pop);
            // e = names that enumerate
            a.push("e").push("").op(SetVariable);
            const int top = a.newLabel(), done = a.newLabel();
            a.push("o").op(Enumerate);
            // The name stays in register 0 because the comparison uses up the stack copy.
            // Enumerate puts a null beneath the names, so the jump to done leaves nothing behind.
            a.bind(top).storeRegister(0);
            pushNull(a).op(Equals2).branchIf(done);
            a.push("e").push("e").op(GetVariable).pushRegister(0).op(StringAdd).op(SetVariable);
            a.jump(top).bind(done);
            // From here the row is one string growing on the stack. The writes to o.p in between
            // take only their own operands and leave it in place. 1 | 128 is labelled 129.
            a.push(std::to_string(static_cast<int>(f)) + ": enum=").push("e").op(GetVariable).op(StringAdd);
            a.push(" p=").op(StringAdd).push("o").op(GetVariable).push("p").op(GetMember).op(StringAdd);
            a.push("o").op(GetVariable).push("p").push(2.0).op(SetMember);
            a.push(" set=").op(StringAdd).push("o").op(GetVariable).push("p").op(GetMember).op(StringAdd);
            // Delete leaves its boolean result, which goes into the row as it is.
            a.push(" delete=").op(StringAdd).push("o").op(GetVariable).push("p").op(Delete).op(StringAdd);
            a.push(" after=").op(StringAdd).push("o").op(GetVariable).push("p").op(GetMember).op(StringAdd);
            a.push("o").op(GetVariable).push("p").push(3.0).op(SetMember);
            a.push(" reset=").op(StringAdd).push("o").op(GetVariable).push("p").op(GetMember).op(StringAdd).trace();
        }
        movie.doAction(a.actions()).showFrame();
    }};

// `with` over objects, clips, primitives, null and nested: where an
// assignment, a `var` and a set() through a path land, what a read finds.
const BehaviourTable kWithScope{
    "obj-with-scope", versions5to8(), [](swf::SwfBuilder& movie, int) {
        using swf::Actions;
        // The With record holds only the body's length, low byte first; the body follows it as
        // plain actions. 300 bytes (0x012c) become 0x2c, 0x01. The length has 16 bits, so a body
        // must stay below 65536 bytes.
        auto with = [](Actions& a, const std::function<void(Actions&)>& target, const Actions& body) {
            target(a);
            const std::vector<std::uint8_t> code = body.bytes();
            const std::size_t n = code.size() - 1; // without the closing 0
            a.record(With,
                std::vector<std::uint8_t>{static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8)});
            a.raw(std::span<const std::uint8_t>(code.data(), n));
        };
        auto var = [](const char* name) { return [name](Actions& a) { a.push(name).op(GetVariable); }; };
        // Runs after the block has ended, so plain names are looked up from the timeline and paths
        // such as o.b show what landed on the object.
        auto report = [](Actions& a, const std::string& label, const std::vector<std::string>& names) {
            a.push(label + ":");
            for (const std::string& n : names)
                a.push(" " + n + "=").op(StringAdd).push(n).op(GetVariable).op(StringAdd);
            a.trace();
        };
        // New objects drop members left by the previous case, and the deletes clear the same names
        // on the timeline. The differing values of a, 1 and "pa", tell which object a read found.
        auto reset = [](Actions& a) {
            a.push("o").push("a").push(1.0).push(1.0).op(InitObject).op(SetVariable);
            a.push("p").push("a").push("pa").push(1.0).op(InitObject).op(SetVariable);
            for (const char* n : {"b", "c", "d", "k", "a"})
                a.push(n).op(Delete2).op(Pop);
        };
        Actions a;
        struct Case {
            std::string label;
            std::function<void(Actions&)> target;
        };
        const std::vector<Case> targets = {{"object", var("o")}, {"null", [](Actions& x) { x.pushNull(); }},
            {"undefined", [](Actions& x) { x.pushUndefined(); }}, {"number", [](Actions& x) { x.push(5.0); }},
            {"string", [](Actions& x) { x.push("str"); }}, {"clip", var("_root")}, {"missing", var("nothing")}};
        for (const Case& t : targets) {
            reset(a);
            Actions body;
            // Reading and writing the same name shows both lookups: if both reach o, o.a becomes
            // "1 seen".
            body.push("a").push("a").op(GetVariable).push(" seen").op(StringAdd).op(SetVariable); // a = a + " seen"
            body.push("b").push(2.0).op(SetVariable);
            body.push("c").push(3.0).op(DefineLocal);                      // var c = 3
            body.push("o.k").push(4.0).op(SetVariable);                    // set("o.k", 4)
            body.push("d").push("length").op(GetVariable).op(SetVariable); // d = length
            with(a, t.target, body);
            report(a, "with " + t.label, {"a", "b", "c", "d", "o.a", "o.b", "o.c", "o.k"});
        }
        // Nested: with (o) with (p) { a = a + "!"; b = 1 }
        reset(a);
        {
            // The inner block is assembled first because the outer one needs its finished length.
            // "pa!" means a was read from p, "1!" from o.
            Actions inner;
            inner.push("a").push("a").op(GetVariable).push("!").op(StringAdd).op(SetVariable);
            inner.push("b").push(1.0).op(SetVariable);
            Actions outer;
            with(outer, var("p"), inner);
            with(a, var("o"), outer);
            report(a, "nested", {"a", "b", "o.a", "o.b", "p.a", "p.b"});
        }
        // A function defined inside with: does it see o's members when called later?
        reset(a);
        {
            Actions fbody;
            fbody.push("a").op(GetVariable).op(Return);
            Actions body;
            body.push("g").defineFunction("", {}, fbody).op(SetVariable);
            with(a, var("o"), body);
            // Changed only after the block has ended: "changed" in the trace means the function
            // still reaches o itself, not a value taken when it was defined.
            a.push("o").op(GetVariable).push("a").push("changed").op(SetMember);
            a.push("closure: ").push(0.0).push("g").op(CallFunction).op(StringAdd).trace();
        }
        movie.doAction(a).showFrame();
    }};

TEST(BehaviourTables, ObjectPropFlags)
{
    expectTableMatches(kPropFlags);
}
TEST(BehaviourTables, ObjectWithScope)
{
    expectTableMatches(kWithScope);
}

} // namespace
