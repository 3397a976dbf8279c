// Classes: what super calls and what it reads as, through
// movies built for each case.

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

} // namespace
