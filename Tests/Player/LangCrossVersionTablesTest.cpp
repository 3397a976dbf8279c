// Functions of two movies of different versions calling each other: the root
// movie (of the table's version) loads a child movie of another version into
// level 1, each puts a probe function on _level0, and each calls both. A row
// is "caller->definer: facts", the facts being the rules the probe ran by
// (undefined as text and number, letter case of names (a local, members of
// objects each movie made, a variable of the child's timeline), NaN and object
// equality, closures, the timeline it works on, _global, hex text, the text
// encoding of its code), so whose version a function keeps shows per fact.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace objtables;

Expr callValue(Expr f)
{
    return [f](Code& a) {
        a.push(0.0);
        f(a);
        a.pushUndefined().op(CallMethod);
    };
}
Expr fact(const std::string& label, Expr value)
{
    return cat(text(" " + label + "="), value);
}

// The probe: every fact it answers follows the rules of the movie running it.
Code probe()
{
    Code body;
    local(body, "u", undef());
    local(body, "mixedName", num(1));
    local(body, "captured", text("kept"));
    local(body, "inner", fn({}, returning(var("captured"))));
    const Expr valueOf3 = object({{"valueOf", fn({}, returning(num(3)))}});
    Expr facts = text("");
    for (const Expr& f : {
             fact("u+''", cat(text("["), cat(op2(var("u"), text(""), Add2), text("]")))),
             fact("u-0", op2(var("u"), num(0), Subtract)),
             fact("MIXEDNAME", typeOf(var("MIXEDNAME"))),
             fact("lvl0.sharedval", typeOf(mem(var("_level0"), "sharedval"))),
             fact("rootObj.MIXEDNAME", typeOf(mem(mem(var("_level0"), "rootObj"), "MIXEDNAME"))),
             fact("childObj.MIXEDNAME", typeOf(mem(mem(var("_level0"), "childObj"), "MIXEDNAME"))),
             fact("lvl1.CHILDVAR", typeOf(mem(var("_level1"), "CHILDVAR"))),
             fact("NaN==NaN", op2(nan(), nan(), Equals2)),
             fact("obj==obj", op2(valueOf3, valueOf3, Equals2)),
             fact("closure", typeOf(callValue(var("inner")))),
             fact("_root", cat(text(""), var("_root"))),
             fact("where", typeOf(var("where"))),
             fact("whereIs", var("where")),
             fact("_global", typeOf(var("_global"))),
             fact("'0x1F'-0", op2(text("0x1F"), num(0), Subtract)),
             fact("length", [](Code& a) { a.push("\xc3\xa9").op(StringLength); }),
         })
        facts = cat(facts, f);
    facts(body);
    body.op(Return);
    return body;
}

// "caller->root: ..." and "caller->child: ..." through _level0's members.
void callBoth(Code& a, const std::string& caller)
{
    for (const std::string_view definer : {"root", "child"})
        trace(a, caller + "->" + std::string(definer), method(var("_level0"), std::string(definer) + "F", {}));
}

const char* const kChildFile = "lang-xver-child";

BehaviourTable crossVersionTable(int childVersion)
{
    // Appended step by step: GCC 12 misreads the chained temporaries' bounds.
    std::string child(kChildFile);
    child += "-v";
    child += std::to_string(childVersion);
    child += ".swf";
    BehaviourTable t{
        "lang-xver-c" + std::to_string(childVersion), versions5to8(), [child](swf::SwfBuilder& movie, int) {
            Code first;
            setMember(first, var("_level0"), "SharedVal", text("S"));
            setMember(first, var("_level0"), "rootObj", object({{"mixedName", num(1)}}));
            set(first, "where", text("root"));
            setMember(first, var("_level0"), "rootF", fn({}, probe()));
            movie.doAction(first.actions());
            movie.doAction(swf::Actions().getURL(child, "_level1")).showFrame();
            callOnceChildIsThere(movie, "childF", [](Code& c) { callBoth(c, "root"); });
        }};
    t.frames = 8;
    t.beside.push_back({child, childVersion, [](swf::SwfBuilder& movie) {
                            Code first;
                            set(first, "where", text("child"));
                            set(first, "childVar", num(1));
                            setMember(first, var("_level0"), "childObj", object({{"mixedName", num(1)}}));
                            setMember(first, var("_level0"), "childF", fn({}, probe()));
                            callBoth(first, "child");
                            movie.doAction(first.actions().stop()).showFrame();
                        }});
    return t;
}

TEST(BehaviourTables, LangCrossVersion)
{
    for (int childVersion : versions5to8())
        expectTableMatches(crossVersionTable(childVersion));
}

} // namespace
