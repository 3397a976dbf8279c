// The object model past plain members: what super calls and what it reads
// as, and watchers that store into the member they watch, through movies
// built for each case.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace swf::action;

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
    a.push(sub).op(GetVariable).push(base).op(GetVariable).op(Extends);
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
    Actions a =
        compile("'A' (){ 'A' trace } set 'A' get 'prototype' getm 'tag' 'parent' setm "
                "'B' (){ 0 'super' get undef callm pop 'super' get '__proto__' getm 'tag' getm trace 'B' trace } set");
    extend(a, "B", "A");
    append(a, compile("'C' (){ 0 'super' get undef callm pop 'C' trace } set"));
    extend(a, "C", "B");
    append(a, compile("'Object' get 'prototype' getm 'tag' 'root' setm 0 'C' new pop"));
    EXPECT_EQ(runProgram(a), (std::vector<std::string>{"A", "root", "B", "C"}));
}

TEST(ScriptClasses, SuperIntoABuiltInClassMakesThisOneOfItsInstances)
{
    // Sub = function () { r = super(args...); }; Sub extends Base; o = new Sub();
    // trace(typeof r); then a probe of o's native part. The built-in sets up
    // `this` as `new` would; classes that keep nothing native answer nothing.
    struct Row {
        const char* base;
        const char* args; // pushed last first, then their count
        const char* probe;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"Boolean", "true 1", "'o' get trace", {"object", "true"}},
        {"Number", "7 1", "'o' get trace", {"object", "7"}},
        {"String", "'abc' 1", "'o' get 'length' getm trace", {"object", "3"}},
        {"Array", "'y' 'x' 2", "'o' get 'length' getm trace 0 'o' get 'shift' callm trace", {"object", "2", "x"}},
        {"Date", "5 1", "0 'o' get 'getTime' callm trace", {"object", "5"}},
        {"Function", "'f' 1", "'o' get typeof trace", {"string", "object"}},
        {"NetConnection", "0", "'o' get 'isConnected' getm trace", {"undefined", "false"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        Actions a = compile(std::string("'Sub' (){ 'r' ") + row.args + " 'super' get undef callm set } set");
        extend(a, "Sub", row.base);
        append(a, compile(std::string("'o' 0 'Sub' new set 'r' get typeof trace ") + row.probe));
        EXPECT_EQ(runProgram(a), row.expected);
    }
}

TEST(ScriptClasses, SuperFindsTheClassThisNamesWhenCalled)
{
    // Sub.prototype.init = function () {
    //     this.__proto__ = {__proto__: Array.prototype, __constructor__: Array}; super("p", "q"); };
    // o = new Sub(); o.init(); trace(o.length);
    // super() reads the class from `this`'s chain as it is when called, at
    // the level the method was found on.
    const Actions a = compile("'Sub' (){ } set 'Sub' get 'prototype' getm 'init' (){ 'this' get '__proto__' "
                              "'__proto__' 'Array' get 'prototype' getm '__constructor__' 'Array' get 2 obj setm "
                              "'q' 'p' 2 'super' get undef callm pop } setm "
                              "'o' 0 'Sub' new set 0 'o' get 'init' callm pop 'o' get 'length' getm trace");
    EXPECT_EQ(runProgram(a), (std::vector<std::string>{"2"}));
}

TEST(ScriptClasses, AVirtualElementCountsInItsArraysLength)
{
    // a = ["x"]; a.addProperty("3", function () { return "g"; }, null); trace(a.length); trace(a[3]);
    const Actions a = compile("'a' 'x' 1 arr set null (){ 'g' ret } '3' 3 'a' get 'addProperty' callm pop "
                              "'a' get 'length' getm trace 'a' get '3' getm trace");
    EXPECT_EQ(runProgram(a), (std::vector<std::string>{"4", "g"}));
}

TEST(ScriptClasses, WatchersNestUpToTheAccessorLimit)
{
    // o = {}; n = 0;
    // o.watch("p", function (name, old, v) { n = n + 1; o.p = "inner"; return v; });
    // o.p = "x"; trace(n); trace(o.p);
    // The store inside the callback calls it again, 65 deep; the one past
    // that is stored as it is, and each level's answer then overwrites it.
    const Actions nested = compile(
        "'o' 0 obj set 'n' 0 set "
        "(name,old,v){ 'n' 'n' get 1 add set 'o' get 'p' 'inner' setm 'v' get ret } 'p' 2 'o' get 'watch' callm pop "
        "'o' get 'p' 'x' setm 'n' get trace 'o' get 'p' getm trace");
    EXPECT_EQ(runProgram(nested), (std::vector<std::string>{"65", "x"}));
    // With a getter as well the two share the limit: inside the deepest
    // callback the getter no longer runs and the member reads as stored.
    // o.addProperty("q", function () { return "got"; }, function () {});
    // o.watch("q", function (name, old, v) { seen = o.q; o.q = 1; return v; }); o.q = 2;
    const Actions shared = compile(
        "'o' 0 obj set (){ } (){ 'got' ret } 'q' 3 'o' get 'addProperty' callm pop "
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
