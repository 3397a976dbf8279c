// Letter case of names across two movies of different versions: the root
// movie (of the table's version) loads a child movie of another version into
// level 1; each puts a probe function on _level0 and each calls both. A probe
// traces how it finds names written in another case than they were made: a
// local, members of objects either movie made, the timelines' variables,
// names through `with`, paths, built-in members, a member set again under
// another case (the spelling for..in then gives), a member two names of one
// letter case share, and delete.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace objtables;

// with (o) { w = e; }: `w` is a local of the probe.
void withBlock(Code& a, const Expr& o, const Expr& e)
{
    Code body;
    set(body, "w", e);
    const std::vector<std::uint8_t> bytes = body.code();
    o(a);
    a.record(With, {static_cast<std::uint8_t>(bytes.size() & 0xff), static_cast<std::uint8_t>(bytes.size() >> 8)});
    lay(a, bytes);
}

// An object made by the running code: {Abc: 1}.
Expr madeHere()
{
    return object({{"Abc", num(1)}});
}

Code probe(const std::string& definer)
{
    Code body;
    const auto fact = [&body, &definer](
                          const std::string& label, const Expr& e) { trace(body, " " + definer + " " + label, e); };
    local(body, "mixedName", num(1));
    local(body, "w", text(""));
    fact("local", typeOf(var("MIXEDNAME")));
    fact("rootObj", typeOf(mem(mem(var("_level0"), "rootObj"), "MIXEDNAME")));
    fact("childObj", typeOf(mem(mem(var("_level0"), "childObj"), "MIXEDNAME")));
    fact("rootVar", typeOf(mem(var("_level0"), "ROOTVAR")));
    fact("childVar", typeOf(mem(var("_level1"), "CHILDVAR")));
    withBlock(body, mem(var("_level0"), "rootObj"), typeOf(var("MIXEDNAME")));
    fact("with rootObj", var("w"));
    withBlock(body, var("_level1"), typeOf(var("CHILDVAR")));
    fact("with lvl1", var("w"));
    fact("path _LEVEL1:CHILDVAR", typeOf(var("_LEVEL1:CHILDVAR")));
    fact("path _level1:CHILDVAR", typeOf(var("_level1:CHILDVAR")));
    fact("path _level0.MIXEDCLIP", typeOf(var("_level0.MIXEDCLIP")));
    fact("member MIXEDCLIP", typeOf(mem(var("_level0"), "MIXEDCLIP")));
    fact("_XSCALE", typeOf(mem(var("_level0"), "_XSCALE")));
    fact("TOSTRING", typeOf(mem(var("_level0"), "TOSTRING")));
    fact("Math.ABS", typeOf(mem(var("Math"), "ABS")));
    fact("MATH", typeOf(var("MATH")));
    // Set again under another case: the members for..in gives, and their values.
    for (const std::string maker : {"Here", "Root", "Child"}) {
        local(body, "o", maker == "Here" ? madeHere() : method(var("_level0"), "make" + maker, {}));
        setMember(body, var("o"), "ABC", num(2));
        fact("set " + maker, cat(cat(enumerated(var("o")), text(" ")), mem(var("o"), "Abc")));
        local(body, "d", del(var("o"), "aBC"));
        fact("delete " + maker, cat(cat(var("d"), text(" ")), enumerated(var("o"))));
    }
    // Objects their movie gave "abc" = 1 and then "ABC" = 2.
    for (const std::string maker : {"Root", "Child"}) {
        const Expr o = mem(var("_level0"), "dup" + maker);
        fact("dup " + maker, cat(cat(cat(cat(cat(mem(o, "abc"), text("/")), mem(o, "ABC")), text("/")), mem(o, "aBc")),
                                 cat(text(" "), enumerated(o))));
    }
    return body;
}

// Members every movie puts on _level0: its probe, a maker of {Abc: 1}, and
// an object given "abc" and then "ABC".
void share(Code& a, const std::string& who)
{
    setMember(a, var("_level0"), who + "P", fn({}, probe(who)));
    setMember(a, var("_level0"), "make" + who, fn({}, returning(madeHere())));
    local(a, "dup", object({}));
    setMember(a, var("dup"), "abc", num(1));
    setMember(a, var("dup"), "ABC", num(2));
    setMember(a, var("_level0"), "dup" + who, var("dup"));
}

void callBoth(Code& a, const std::string& caller)
{
    for (const std::string definer : {"Root", "Child"}) {
        trace(a, "== " + caller + " calls", text(definer));
        run(a, method(var("_level0"), definer + "P", {}));
    }
}

BehaviourTable caseTable(int childVersion)
{
    std::string child("lang-case-child-v");
    child += std::to_string(childVersion);
    child += ".swf";
    BehaviourTable t{
        "lang-case-c" + std::to_string(childVersion), versions5to8(), [child](swf::SwfBuilder& movie, int) {
            Code first;
            set(first, "rootVar", num(1));
            setMember(first, var("_level0"), "rootObj", object({{"mixedName", num(1)}}));
            run(first, method(var("_level0"), "createEmptyMovieClip", {text("mixedClip"), num(1)}));
            share(first, "Root");
            movie.doAction(first.actions());
            movie.doAction(swf::Actions().getURL(child, "_level1")).showFrame();
            callOnceChildIsThere(movie, "ChildP", [](Code& c) { callBoth(c, "root"); });
        }};
    t.frames = 8;
    t.beside.push_back({child, childVersion, [](swf::SwfBuilder& movie) {
                            Code first;
                            set(first, "childVar", num(1));
                            setMember(first, var("_level0"), "childObj", object({{"mixedName", num(1)}}));
                            share(first, "Child");
                            callBoth(first, "child");
                            movie.doAction(first.actions().stop()).showFrame();
                        }});
    return t;
}

TEST(BehaviourTables, LangCase)
{
    for (int childVersion : versions5to8())
        expectTableMatches(caseTable(childVersion));
}

} // namespace
