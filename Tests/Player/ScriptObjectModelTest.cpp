// The object model of the ActionScript 1/2 machine: prototypes, member
// flags, virtual members, watchers, scopes and calls, each case a small
// program and the lines it must trace.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

struct Case {
    const char* name;
    int version;
    Actions program;
    std::vector<std::string> expected;
};

// Small writers for the programs below.
Actions& get(Actions& a, std::string_view var)
{
    return a.push(var).op(GetVariable);
}
// obj.method(args...) with the arguments already pushed (last first) and their count.
Actions& callMethod(Actions& a, std::string_view obj, std::string_view method, int argc)
{
    a.push(static_cast<double>(argc));
    get(a, obj);
    return a.push(method).op(CallMethod);
}
Actions& callFunction(Actions& a, std::string_view name, int argc)
{
    return a.push(static_cast<double>(argc)).push(name).op(CallFunction);
}
// A try { body } catch (e) { } record around `body`.
Actions& tryCatch(Actions& a, const Actions& body, const Actions& handler)
{
    const auto b = body.bytes(), h = handler.bytes();
    const auto trySize = static_cast<std::uint16_t>(b.size() - 1), catchSize = static_cast<std::uint16_t>(h.size() - 1);
    const std::uint8_t payload[] = {0x01, std::uint8_t(trySize & 0xff), std::uint8_t(trySize >> 8),
        std::uint8_t(catchSize & 0xff), std::uint8_t(catchSize >> 8), 0, 0, 'e', 0};
    a.record(Try, payload);
    a.raw(std::span(b).first(b.size() - 1));
    return a.raw(std::span(h).first(h.size() - 1));
}

// DefineFunction2 `name` with `registers` registers, its flags and register-less parameters.
Actions& defineFunction2(
    Actions& a, std::string_view name, std::uint8_t registers, std::uint16_t flags, const Actions& body)
{
    const auto b = body.bytes();
    std::vector<std::uint8_t> payload(name.begin(), name.end());
    const auto size = static_cast<std::uint16_t>(b.size() - 1);
    payload.insert(payload.end(), {0, 0, 0, registers, std::uint8_t(flags & 0xff), std::uint8_t(flags >> 8),
                                      std::uint8_t(size & 0xff), std::uint8_t(size >> 8)});
    a.record(DefineFunction2, payload);
    return a.raw(std::span(b).first(b.size() - 1));
}
Actions& storeRegister(Actions& a, std::uint8_t r)
{
    const std::uint8_t payload[] = {r};
    return a.record(StoreRegister, payload).op(Pop);
}

std::vector<std::string> run(const Case& c)
{
    SwfBuilder b(static_cast<std::uint8_t>(c.version));
    b.doAction(c.program).showFrame();
    return playTraces(b, 1);
}

std::vector<Case> memberCases()
{
    std::vector<Case> cases;
    {
        // o = {p: 1}; ASSetPropFlags(o, "p", 0x4000); a flag for later
        // versions hides the member: it reads undefined, is still own, and a
        // write makes a plain member again.
        Actions a;
        a.push("o").push("p").push(1.0).push(1.0).op(InitObject).op(SetVariable);
        a.push(16384.0).push("p");
        get(a, "o");
        callFunction(a, "ASSetPropFlags", 3).op(Pop);
        get(a, "o").push("p").op(GetMember).trace();
        a.push("p");
        callMethod(a, "o", "hasOwnProperty", 1).trace();
        get(a, "o").push("p").push(2.0).op(SetMember);
        get(a, "o").push("p").op(GetMember).trace();
        cases.push_back({"hidden member", 8, a, {"undefined", "true", "2"}});
    }
    {
        // C = {prototype: {}}; I = {}; J = {prototype: {}}; C implements I,
        // then J; I.prototype = {}; o = {}; o.__proto__ = C.prototype: the class
        // kept I's prototype as it was when declared (none), and its second
        // declaration was ignored.
        Actions a;
        a.push("C").push("prototype").push(0.0).op(InitObject).push(1.0).op(InitObject).op(SetVariable);
        a.push("I").push(0.0).op(InitObject).op(SetVariable);
        a.push("J").push("prototype").push(0.0).op(InitObject).push(1.0).op(InitObject).op(SetVariable);
        get(a, "I").push(1.0);
        get(a, "C").op(ImplementsOp);
        get(a, "J").push(1.0);
        get(a, "C").op(ImplementsOp);
        get(a, "I").push("prototype").push(0.0).op(InitObject).op(SetMember);
        a.push("o").push(0.0).op(InitObject).op(SetVariable);
        get(a, "o").push("__proto__");
        get(a, "C").push("prototype").op(GetMember).op(SetMember);
        get(a, "o");
        get(a, "I").op(InstanceOf).trace();
        get(a, "o");
        get(a, "J").op(InstanceOf).trace();
        get(a, "o");
        get(a, "C").op(InstanceOf).trace();
        cases.push_back(
            {"interfaces are declared once, with their prototypes of then", 7, a, {"false", "false", "true"}});
    }
    {
        // o = {}; o[""] = 1; no member is own under the empty name.
        Actions a;
        a.push("o").push(0.0).op(InitObject).op(SetVariable);
        get(a, "o").push("").push(1.0).op(SetMember);
        a.push("");
        callMethod(a, "o", "hasOwnProperty", 1).trace();
        cases.push_back({"empty name is never own", 7, a, {"false"}});
    }
    {
        // a = {}; a.__proto__ = a; trace(a.x); trace("after"): a lookup
        // round a looping chain stops the scripts, nothing more is traced.
        Actions a;
        a.push("a").push(0.0).op(InitObject).op(SetVariable);
        get(a, "a").push("__proto__");
        get(a, "a").op(SetMember);
        get(a, "a").push("x").op(GetMember).trace();
        a.push("after").trace();
        cases.push_back({"looping prototype chain", 6, a, {}});
    }
    {
        // An object without toString or valueOf (its prototype cut off)
        // prints as "[type Object]" and equals null and undefined; a plain
        // object equals neither.
        Actions a;
        a.push("o").push(0.0).op(InitObject).op(SetVariable);
        get(a, "o").push("__proto__").pushNull().op(SetMember);
        get(a, "o").trace();
        get(a, "o").pushNull().op(Equals2).trace();
        get(a, "o").pushUndefined().op(Equals2).trace();
        get(a, "o").pushNull().op(StrictEquals).trace();
        a.push(0.0).op(InitObject).pushNull().op(Equals2).trace();
        get(a, "_global").pushNull().op(Equals2).trace();
        cases.push_back({"bare object", 8, a, {"[type Object]", "true", "true", "false", "false", "true"}});
    }
    {
        // p = {x: 3}; p.addProperty("x", get, set); o = {__proto__: p};
        // o.watch("x", w); o.x = 4: the watcher hears the stored 3 (no
        // getter runs), then the inherited setter takes the value.
        Actions getter, setter, watcher;
        getter.push("get").trace();
        setter.push("set ");
        get(setter, "v").op(Add2).trace();
        watcher.push("old ");
        get(watcher, "old").op(Add2).trace();
        get(watcher, "nv").op(Return);
        Actions a;
        a.push("p").push("x").push(3.0).push(1.0).op(InitObject).op(SetVariable);
        a.defineFunction("", {"v"}, setter).defineFunction("", {}, getter).push("x");
        callMethod(a, "p", "addProperty", 3).op(Pop);
        a.push("o").push("__proto__");
        get(a, "p").push(1.0).op(InitObject).op(SetVariable);
        a.defineFunction("", {"prop", "old", "nv"}, watcher).push("x");
        callMethod(a, "o", "watch", 2).op(Pop);
        get(a, "o").push("x").push(4.0).op(SetMember);
        cases.push_back({"watch on an inherited virtual member", 7, a, {"old 3", "set 4"}});
    }
    {
        // trace({s: "held"}.s); {n: 1}.n = 2; trace({n: 3}.n + 1): a member
        // read from an object only the stack holds outlives the object, and
        // a store into one frees the old value and the object after it.
        Actions a;
        a.push("s").push("held").push(1.0).op(InitObject).push("s").op(GetMember).trace();
        a.push("n").push(1.0).push(1.0).op(InitObject).push("n").push(2.0).op(SetMember);
        a.push("n").push(3.0).push(1.0).op(InitObject).push("n").op(GetMember).push(1.0).op(Add2).trace();
        cases.push_back({"members of an object only the stack holds", 7, a, {"held", "4"}});
    }
    {
        // Object.prototype.addProperty("b" and "d", get, set); o = {b: 1,
        // a: 2, d: 3, c: 4}: the pairs are stored from the last one written,
        // the inherited setters take theirs, the others become own members.
        Actions getter, setter;
        getter.push("get").trace();
        setter.push("set ");
        get(setter, "v").op(Add2).trace();
        Actions a;
        a.push("P");
        get(a, "Object").push("prototype").op(GetMember).op(SetVariable);
        for (const char* name : {"b", "d"}) {
            a.defineFunction("", {"v"}, setter).defineFunction("", {}, getter).push(name);
            callMethod(a, "P", "addProperty", 3).op(Pop);
        }
        a.push("o").push("b").push(1.0).push("a").push(2.0).push("d").push(3.0).push("c").push(4.0).push(4.0);
        a.op(InitObject).op(SetVariable);
        get(a, "o").push("a").op(GetMember).trace();
        get(a, "o").push("c").op(GetMember).trace();
        a.push("d");
        callMethod(a, "o", "hasOwnProperty", 1).trace();
        cases.push_back({"object literal under inherited setters", 7, a, {"set 3", "set 1", "2", "4", "false"}});
    }
    {
        // o = {Ab: 1}; o.aB = 2: before version 7 names match whatever
        // their case, read or written.
        Actions a;
        a.push("o").push("Ab").push(1.0).push(1.0).op(InitObject).op(SetVariable);
        get(a, "o").push("ab").op(GetMember).trace();
        get(a, "o").push("aB").push(2.0).op(SetMember);
        get(a, "o").push("AB").op(GetMember).trace();
        get(a, "o").push("ab").op(GetMember).trace();
        cases.push_back({"names fold their case before version 7", 6, a, {"1", "2", "2"}});
    }
    {
        // push "outer"; try { push "inner"; throw "x" } catch (e) {} trace(pop):
        // a throw drops what the try block pushed.
        Actions body, handler;
        body.push("inner").push("x").op(Throw);
        Actions a;
        a.push("outer");
        tryCatch(a, body, handler);
        a.trace();
        cases.push_back({"throw unwinds the stack to the try", 7, a, {"outer"}});
    }
    return cases;
}

std::vector<Case> scopeCases()
{
    std::vector<Case> cases;
    {
        // r2 = 5; function f() (1 register) { trace(r2); r2 = 7 } f(); trace(r2):
        // registers past a function's own count are the block's.
        Actions body;
        body.pushRegister(2).trace().push(7.0);
        storeRegister(body, 2);
        Actions a;
        a.push(5.0);
        storeRegister(a, 2);
        defineFunction2(a, "f", 1, 0x2a, body);
        callFunction(a, "f", 0).op(Pop);
        a.pushRegister(2).trace();
        cases.push_back({"registers past the function's own", 7, a, {"5", "7"}});
    }
    {
        // function f() preloading _parent then _global into r1, r2, on the
        // main timeline: no parent there, so _global lands in r1.
        Actions body;
        body.pushRegister(1).op(TypeOf).trace().pushRegister(2).op(TypeOf).trace();
        Actions a;
        defineFunction2(a, "f", 3, 0x1aa, body);
        callFunction(a, "f", 0).op(Pop);
        cases.push_back({"preload skips a missing parent", 6, a, {"object", "undefined"}});
    }
    {
        // _root = "fake"; _global = "fake"; trace(_root); trace(_global):
        // variables stored under the magic names are found first.
        Actions a;
        a.push("_root").push("fake").op(SetVariable).push("_global").push("fake2").op(SetVariable);
        get(a, "_root").trace();
        get(a, "_global").trace();
        cases.push_back({"variables named like the magic ones", 8, a, {"fake", "fake2"}});
    }
    {
        // this.a = {b: "near"}; _global.a = {b: {c: "far"}}: a dotted
        // variable path is followed from each scope until it leads somewhere.
        Actions a;
        a.push("a").push("b").push("near").push(1.0).op(InitObject).op(SetVariable);
        get(a, "_global")
            .push("a")
            .push("b")
            .push("c")
            .push("far")
            .push(1.0)
            .op(InitObject)
            .push(1.0)
            .op(InitObject)
            .op(SetMember);
        get(a, "a.b.c").trace();
        get(a, "a.b").trace();
        a.push("a.b.c").push("set").op(SetVariable);
        get(a, "_global").push("a").op(GetMember).push("b").op(GetMember).push("c").op(GetMember).trace();
        cases.push_back({"dotted paths through the scopes", 8, a, {"far", "near", "set"}});
    }
    {
        // function w() { trace(this === _global) } (this in r1): call and
        // apply on undefined or null run it on _global; called as the
        // object of a nameless CallMethod it runs on nothing.
        Actions isGlobal;
        isGlobal.pushRegister(1);
        get(isGlobal, "_global").op(StrictEquals).trace();
        Actions kind;
        kind.pushRegister(1).op(TypeOf).trace();
        Actions a;
        defineFunction2(a, "w", 2, 0x01, isGlobal);
        defineFunction2(a, "k", 2, 0x01, kind);
        a.pushUndefined();
        callMethod(a, "w", "call", 1).op(Pop);
        a.pushNull();
        callMethod(a, "w", "apply", 1).op(Pop);
        a.push(0.0).op(InitObject);
        callMethod(a, "w", "call", 1).op(Pop);
        a.push(0.0);
        get(a, "k").push("").op(CallMethod).op(Pop);
        cases.push_back({"this of call, apply and nameless calls", 7, a, {"true", "true", "false", "undefined"}});
    }
    {
        // A function that keeps `this` in a register alone: in version 5
        // the variable `this` is undefined there, later the timeline's.
        Actions body;
        get(body, "this").op(TypeOf).trace();
        Actions a;
        defineFunction2(a, "f", 2, 0x01, body);
        callFunction(a, "f", 0).op(Pop);
        cases.push_back({"this kept in a register, version 5", 5, a, {"undefined"}});
        cases.push_back({"this kept in a register, version 7", 7, a, {"movieclip"}});
    }
    {
        // Object() called as a function makes a bare object; new Object() a plain one.
        Actions a;
        callFunction(a, "Object", 0).trace();
        a.push(0.0).push("Object").op(NewObject).trace();
        callFunction(a, "Function", 0).trace();
        a.pushBool(true);
        callFunction(a, "Function", 1).trace();
        cases.push_back(
            {"Object and Function as functions", 7, a, {"[type Object]", "[object Object]", "[type Object]", "true"}});
    }
    {
        // Names ignore letter case before version 7, for the letters of
        // older Unicode too (Ä and ä, Ǳ ǲ ǳ), not for later additions (Ⱥ, ⱥ).
        Actions a;
        get(a, "this").push("\xc3\x84").push("x").op(SetMember);
        get(a, "this").push("\xc3\xa4").op(GetMember).trace();
        get(a, "this").push("\xc7\xb1").push("y").op(SetMember);
        get(a, "this").push("\xc7\xb2").op(GetMember).trace();
        get(a, "this").push("\xc8\xba").push("z").op(SetMember);
        get(a, "this").push("\xe2\xb1\xa5").op(GetMember).trace();
        cases.push_back({"letter case before version 7", 6, a, {"x", "y", "undefined"}});
        cases.push_back({"letter case from version 7", 7, a, {"undefined", "undefined", "undefined"}});
    }
    {
        // k = createEmptyMovieClip("k", 1); k.f = function () { trace(this) }:
        // a call by a path ("k.f", "/k.f") runs on the object the path ends at;
        // with (o) { bar() } where o.bar is a string calls nothing.
        Actions body;
        get(body, "this").trace();
        Actions called;
        called.push("called").trace();
        Actions a;
        a.push(1.0).push("k");
        callFunction(a, "createEmptyMovieClip", 2).op(Pop);
        get(a, "k").push("f").defineFunction("", {}, body).op(SetMember);
        callFunction(a, "k.f", 0).op(Pop);
        callFunction(a, "/k.f", 0).op(Pop);
        a.push("bar").defineFunction("", {}, called).op(SetVariable);
        a.push("o").push("bar").push("text").push(1.0).op(InitObject).op(SetVariable);
        Actions inside;
        callFunction(inside, "bar", 0).op(Pop);
        const auto ib = inside.bytes();
        const auto size = static_cast<std::uint16_t>(ib.size() - 1);
        const std::uint8_t with[] = {std::uint8_t(size & 0xff), std::uint8_t(size >> 8)};
        get(a, "o").record(With, with).raw(std::span(ib).first(ib.size() - 1));
        a.push("end").trace();
        cases.push_back({"calls by path and through with", 7, a, {"_level0.k", "_level0.k", "end"}});
    }
    {
        // isNew = ASnative(2, 0); function T() { trace(isNew()); }
        // T(); new T(): whether the calling script function was made by new.
        Actions body;
        callFunction(body, "isNew", 0).trace();
        Actions a;
        a.push("isNew").push(0.0).push(2.0);
        callFunction(a, "ASnative", 2).op(SetVariable);
        a.defineFunction("T", {}, body);
        callFunction(a, "T", 0).op(Pop);
        a.push(0.0).push("T").op(NewObject).op(Pop);
        cases.push_back({"ASnew", 7, a, {"false", "true"}});
    }
    {
        // setInterval(f, undefined) makes no interval; setInterval(f, null)
        // and setTimeout(f, null) do (ids 1 and 2).
        Actions a;
        a.defineFunction("f", {}, Actions());
        a.pushUndefined();
        get(a, "f");
        callFunction(a, "setInterval", 2).trace();
        a.pushNull();
        get(a, "f");
        callFunction(a, "setInterval", 2).trace();
        a.pushNull();
        get(a, "f");
        callFunction(a, "setTimeout", 2).trace();
        cases.push_back({"interval periods", 7, a, {"undefined", "1", "2"}});
    }
    return cases;
}

TEST(ScriptObjectModel, ScopesRegistersAndCalls)
{
    for (const Case& c : scopeCases())
        EXPECT_EQ(run(c), c.expected) << c.name;
}

TEST(ScriptObjectModel, FunctionsOutliveTheTimelineTheyWereMadeOn)
{
    // Clip "s" makes _root.o = {f: function () { trace(_target) }}; once
    // "s" is gone, o.f works on the main timeline, and as a method of a
    // clip on that clip.
    Actions f;
    f.push("").push(11.0).op(GetProperty).trace(); // GetProperty _target
    Actions made;
    get(made, "_root").push("o").push("f").defineFunction("", {}, f).push(1.0).op(InitObject).op(SetMember);
    swf::Timeline inner;
    inner.doAction(made).showFrame();
    SwfBuilder b(7);
    b.defineSprite(5, inner);
    swf::Place place = swf::Place::of(5, 1);
    place.name = "s";
    b.placeObject2(place).showFrame();
    Actions second;
    callMethod(second, "o", "f", 0).op(Pop);
    b.doAction(second).showFrame();
    b.removeObject2(1);
    Actions third;
    callMethod(third, "o", "f", 0).op(Pop);
    third.push(5.0).push("k");
    callFunction(third, "createEmptyMovieClip", 2).op(Pop);
    get(third, "k").push("h");
    get(third, "o").push("f").op(GetMember).op(SetMember);
    callMethod(third, "k", "h", 0).op(Pop);
    b.doAction(third).showFrame();
    EXPECT_EQ(playTraces(b, 3), (std::vector<std::string>{"/s", "/", "/k"}));
}

TEST(ScriptObjectModel, MembersAndPrototypes)
{
    for (const Case& c : memberCases())
        EXPECT_EQ(run(c), c.expected) << c.name;
}

} // namespace
