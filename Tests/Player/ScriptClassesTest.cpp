// The object model past plain members: what super calls and what it reads
// as, and watchers that store into the member they watch, through movies
// built for each case.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;
using swf::hostile::append;
using swf::hostile::compile;

std::vector<std::string> runProgram(const Actions& a)
{
    SwfBuilder b(7);
    b.doAction(a).showFrame();
    return playTraces(b);
}

// `sub` extends `base` (the Extends action).
void extend(Actions& a, const char* sub, const char* base)
{
    a.push(sub).op(0x1C).push(base).op(0x1C).op(0x69);
}

TEST(ScriptClasses, SuperCallsTheParentClassAndReadsAsItsPrototype)
{
    // A = function () { trace("A"); }; A.prototype.tag = "parent";
    // B = function () { super(); trace(super.__proto__.tag); trace("B"); }; B extends A;
    // C = function () { super(); trace("C"); }; C extends B;
    // Object.prototype.tag = "root"; new C();
    // An extended prototype has no constructor of its own: super() in C runs
    // B, the class C.prototype names, never A past it. super reads as B's
    // parent prototype, so its __proto__ is the one above A's.
    Actions a = compile("'A' (){ 'A' trace } set 'A' get 'prototype' getm 'tag' 'parent' setm "
                        "'B' (){ 0 'super' get undef callm pop 'super' get '__proto__' getm 'tag' getm trace 'B' trace } set");
    extend(a, "B", "A");
    append(a, compile("'C' (){ 0 'super' get undef callm pop 'C' trace } set"));
    extend(a, "C", "B");
    append(a, compile("'Object' get 'prototype' getm 'tag' 'root' setm 0 'C' new pop"));
    EXPECT_EQ(runProgram(a), (std::vector<std::string>{"A", "root", "B", "C"}));
}

TEST(ScriptClasses, WatchersNestUpToTheAccessorLimit)
{
    // o = {}; n = 0;
    // o.watch("p", function (name, old, v) { n = n + 1; o.p = "inner"; return v; });
    // o.p = "x"; trace(n); trace(o.p);
    // The store inside the callback calls it again, 65 deep; the one past
    // that is stored as it is, and each level's answer then overwrites it.
    const Actions nested = compile("'o' 0 obj set 'n' 0 set "
                                   "(name,old,v){ 'n' 'n' get 1 add set 'o' get 'p' 'inner' setm 'v' get ret } 'p' 2 'o' get 'watch' callm pop "
                                   "'o' get 'p' 'x' setm 'n' get trace 'o' get 'p' getm trace");
    EXPECT_EQ(runProgram(nested), (std::vector<std::string>{"65", "x"}));
    // With a getter as well the two share the limit: inside the deepest
    // callback the getter no longer runs and the member reads as stored.
    // o.addProperty("q", function () { return "got"; }, function () {});
    // o.watch("q", function (name, old, v) { seen = o.q; o.q = 1; return v; }); o.q = 2;
    const Actions shared = compile("'o' 0 obj set (){ } (){ 'got' ret } 'q' 3 'o' get 'addProperty' callm pop "
                                   "(name,old,v){ 'seen' 'o' get 'q' getm set 'o' get 'q' 1 setm 'v' get ret } 'q' 2 'o' get 'watch' callm pop "
                                   "'o' get 'q' 2 setm 'seen' get typeof trace");
    EXPECT_EQ(runProgram(shared), (std::vector<std::string>{"undefined"}));
}

TEST(ScriptClasses, AGetterNestedTooDeepAnswersTheLastValueStored)
{
    // o.addProperty("p", function () { return o.p; }, function (v) {}); o.p = "kept"; trace(o.p);
    // The getter reads itself until the limit; the innermost read answers
    // the value last given to the setter.
    const Actions a = compile("'o' 0 obj set (v){ } (){ 'o' get 'p' getm ret } 'p' 3 'o' get 'addProperty' callm pop "
                              "'o' get 'p' 'kept' setm 'o' get 'p' getm trace");
    EXPECT_EQ(runProgram(a), (std::vector<std::string>{"kept"}));
}

} // namespace
