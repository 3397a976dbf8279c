// A push of a register and a constant name right before GetMember, and of
// a constant name right before CallFunction, run together as one step: the
// member and the call answer as they do when the operands come from the
// stack, whatever the object is and however the pushes are laid out.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Asm = swf::ScriptAssembler;
using Lines = std::vector<std::string>;

using namespace swf::action;

// The constants the programs name members and functions by.
const std::vector<std::string> kPool = {"x", "X", "g", "missing", "length", "f"};
enum : std::uint8_t { cX, cUpperX, cG, cMissing, cLength, cF };

Lines run(const Asm& program, int version)
{
    swf::SwfBuilder b(static_cast<std::uint8_t>(version));
    b.doAction(program.actions()).showFrame();
    return playTraces(b);
}

// How the object (in register `reg`) and the name reach GetMember.
enum class Layout {
    Stacked, // a string pushed as a literal: no constant, nothing runs together
    OneRecord,
    TwoRecords,
    AfterOthers, // the same record pushes a value first, which stays below the member
};

void getMember(Asm& a, Layout layout, std::uint8_t reg, std::uint8_t constant)
{
    switch (layout) {
    case Layout::Stacked: a.pushRegister(reg).push(kPool[constant]).op(GetMember).trace(); break;
    case Layout::OneRecord:
        a.record(Push, {push::Register, reg, push::Constant8, constant}).op(GetMember).trace();
        break;
    case Layout::TwoRecords: a.pushRegister(reg).pushConstant(constant).op(GetMember).trace(); break;
    case Layout::AfterOthers:
        a.record(Push, {push::String, 'p', 0, push::Register, reg, push::Constant8, constant}).op(GetMember).trace();
        a.trace();
        break;
    }
}

// r1 = {x: 1} with a getter g, __resolve answering "r:" and the name; r2
// inherits from r1; r3 = "abc".
Asm objects()
{
    Asm a;
    a.constantPool(kPool);
    a.push("x").push(1.0).push(1.0).op(InitObject).storeRegister(1).op(Pop);
    a.function2("", {}, 1, Asm::SuppressAll, Asm().op(Return));
    a.function2("", {}, 1, Asm::SuppressAll, Asm().push("got").op(Return));
    a.push("g").push(3.0).pushRegister(1).push("addProperty").op(CallMethod).op(Pop);
    a.pushRegister(1).push("__resolve");
    a.function2("", {{1, "n"}}, 2, Asm::SuppressAll, Asm().push("r:").pushRegister(1).op(Add2).op(Return));
    a.op(SetMember);
    a.push(0.0).op(InitObject).storeRegister(2).op(Pop);
    a.pushRegister(2).push("__proto__").pushRegister(1).op(SetMember);
    a.push("abc").storeRegister(3).op(Pop);
    return a;
}

TEST(ScriptFusedPush, MembersReadAsFromTheStack)
{
    struct Case {
        const char* name;
        std::uint8_t reg, constant;
        int version;
        Lines expected; // the member, then "p" where the record pushed it first
    };
    const std::vector<Case> cases = {
        {"an own member", 1, cX, 7, {"1"}},
        {"an inherited member", 2, cX, 7, {"1"}},
        {"a getter", 1, cG, 7, {"got"}},
        {"a missing member asks __resolve", 1, cMissing, 7, {"r:missing"}},
        {"another case is another name", 1, cUpperX, 7, {"r:X"}},
        {"another case is the same name before version 7", 1, cUpperX, 6, {"1"}},
        {"a string's length", 3, cLength, 7, {"3"}},
    };
    for (const Case& c : cases) {
        for (const Layout layout : {Layout::Stacked, Layout::OneRecord, Layout::TwoRecords, Layout::AfterOthers}) {
            Asm a = objects();
            getMember(a, layout, c.reg, c.constant);
            Lines expected = c.expected;
            if (layout == Layout::AfterOthers)
                expected.push_back("p");
            EXPECT_EQ(run(a, c.version), expected) << c.name << ", layout " << static_cast<int>(layout);
        }
    }
}

TEST(ScriptFusedPush, CallsByConstantNameTakeTheirArgumentsAndFindTheFunction)
{
    // f(a) answers a + 1; the arguments sit in the record that names f, or before it.
    Asm f;
    f.pushRegister(1).push(1.0).op(Add2).op(Return);
    struct Case {
        const char* name;
        Asm call;
        Lines expected;
    };
    std::vector<Case> cases;
    cases.push_back({"arguments in the same record",
        Asm()
            .record(Push, {push::Integer, 41, 0, 0, 0, push::Integer, 1, 0, 0, 0, push::Constant8, cF})
            .op(CallFunction)
            .trace(),
        {"42"}});
    cases.push_back({"arguments before", Asm().push(41.0).push(1.0).pushConstant(cF).op(CallFunction).trace(), {"42"}});
    cases.push_back({"a name that is no function",
        Asm().push(7.0).push(0.0).pushConstant(cMissing).op(CallFunction).trace().trace(), {"undefined", "7"}});
    for (const Case& c : cases) {
        Asm a;
        a.constantPool(kPool).function2(kPool[cF], {{1, "a"}}, 2, Asm::SuppressAll, f);
        for (std::uint8_t byte : c.call.code())
            a.op(byte);
        EXPECT_EQ(run(a, 7), c.expected) << c.name;
    }
}

} // namespace
