// Dotted names in the variable paths of version 4 code, which knows no
// dotted paths as later versions read them: variables written and read
// by them, clips aimed at by them (SetTarget, GetProperty). And, over
// versions 4 to 8, the odd targets: a parent path without a colon, "this",
// and a target whose clip is removed while it is aimed at.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/PathTableParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;
using namespace pathtables;

namespace {

enum : std::uint16_t { kInner = 2, kOuter = 3, kPlain = 4 };

// a holds b; the root also holds a clip named "7" and one named "a.b".
void defineClips(swf::SwfBuilder& movie)
{
    pathtables::placeHolderOfB(movie, kInner, kOuter);
    swf::Timeline plain;
    plain.showFrame();
    movie.defineSprite(kPlain, plain);
    swf::Place seven = swf::Place::of(kPlain, 2);
    seven.name = "7";
    movie.placeObject2(seven);
    swf::Place dotted = swf::Place::of(kPlain, 3);
    dotted.name = "d.e";
    movie.placeObject2(dotted);
}

void dotRows(Code& a)
{
    set(a, "/:v", text("rv"));
    set(a, "/a:c", text("ac"));
    set(a, "/a/b:c", text("abc"));
    set(a, "/7:s", text("seven"));
    set(a, "/d.e:c", text("dec"));
    // Root variables whose own names hold dots.
    for (const std::string n : {"a.c", "a.b.c", "_level0.v", ".v", "v.", "1.5", "nope.c", "a..c", "7.s"})
        set(a, "/:" + n, text("root " + n));
    for (const std::string p : {"a.c", "a.b.c", "_level0.v", "_level0.a.c", ".v", "v.", "a.", ".a.c", "1.5", "nope.c",
             "a..c", "7.s", "a/b.c", "/a.c", "a.b:c", "this.v", "_root.v", "d.e.c", "d.e:c", "a.b/c", "A.C"})
        trace(a, "get " + p, var(p));
    // Writes, read back by colon paths.
    const std::vector<std::pair<std::string, std::vector<std::string>>> writes = {
        {"a.w1", {"/a:w1", "/:a.w1"}},
        {"a.b.w2", {"/a:b.w2", "/a/b:w2", "/:a.b.w2"}},
        {"_level0.w3", {"/:w3", "/:_level0.w3"}},
        {"_level0.a.w4", {"/:a.w4", "/a:w4", "/:w4"}},
        {".w5", {"/:.w5", "/:w5"}},
        {"w6.", {"/:w6.", "/:w6", "/a:w6"}},
        {"a.", {"/:a.", "/a:"}},
        {"1.5", {"/:1.5"}},
        {"nope.w7", {"/:nope.w7", "/:w7"}},
        {"a/b.w8", {"/a/b:w8", "/a:b.w8", "/:a/b.w8"}},
        {"a.b/w9", {"/a:b/w9", "/:a.b/w9"}},
        {"7.w10", {"/7:w10", "/:7.w10"}},
        {"a..w11", {"/a:.w11", "/:a..w11"}},
        {"A.w12", {"/a:w12", "/:A.w12"}},
        {"d.e.w13", {"/d.e:w13", "/:d.e.w13"}},
        {"this.w14", {"/:w14", "/:this.w14"}},
    };
    for (const auto& [path, back] : writes) {
        set(a, path, text("set"));
        trace(a, "set " + path + " then", cat(reads(back), cat(text(" itself="), var(path))));
    }
    // Inside a: the clip before the dot is looked for from the target.
    setTarget(a, "/a");
    trace(a, "in a get b.c", var("b.c"));
    set(a, "b.w15", text("set"));
    trace(a, "in a set b.w15 then", reads({"/a/b:w15", "/a:b.w15", "/:b.w15"}));
    setTarget(a, "");
    for (const std::string t : {"a.b", "_level0.a", "_level0.7", "a.", ".a", "_level0", "d.e", "a.b.c", "1.5", "7.x"}) {
        setTarget(a, t);
        trace(a, "SetTarget '" + t + "'", where());
        setTarget(a, "");
        trace(a, "_target of '" + t + "'", prop(text(t), 11));
    }
}

BehaviourTable dotsTable()
{
    BehaviourTable t{"lang-path-dots", {4}, [](swf::SwfBuilder& movie, int) {
                         defineClips(movie);
                         Code a;
                         dotRows(a);
                         movie.doAction(a.actions().stop()).showFrame();
                     }};
    return t;
}

// From inside b: "../b" and its kin without a colon; SetTarget "this";
// a clone removed while it is the target.
void targetRows(Code& a)
{
    set(a, "/:v", text("rv"));
    set(a, "/a:c", text("ac"));
    set(a, "/a/b:c", text("abc"));
    set(a, "c", text("root c"));
    setTarget(a, "/a/b");
    for (const std::string p :
        {"../b", "..", "../b/", "/a/b", "/a", "b", "../../a", "../c", "../b:c", "a/b", "a", "a/b/..", "/a/b/.."})
        trace(a, "in b get " + p, var(p));
    setTarget(a, "");
    for (const std::string p : {"a/b/..", "a/../a", "a/b/../b"})
        trace(a, "get " + p, var(p));
    for (const std::string t : {"this", "THIS", "this/b", "this.a", "_root", "_parent"}) {
        setTarget(a, t);
        trace(a, "SetTarget '" + t + "'", where());
        setTarget(a, "");
    }
    setTarget(a, "/a");
    setTarget(a, "this");
    trace(a, "in a SetTarget 'this'", where());
    setTarget(a, "");
    // A clone removed while it is the target: where the target is then, and
    // where a variable set goes.
    a.push("/a/b").push("dup");
    single(16500)(a);
    a.op(CloneSprite);
    setTarget(a, "/a/dup");
    set(a, "c", text("dup c"));
    a.push("/a/dup").op(RemoveSprite);
    trace(a, "dup removed while the target", where());
    set(a, "t1", text("x"));
    trace(a, "then v", var("v"));
    trace(a, "then /:v", var("/:v"));
    setTarget(a, "");
    trace(a, "t1 on root, a", cat(var("/:t1"), cat(text(","), var("/a:t1"))));
    trace(a, "after ''", where());
}

BehaviourTable targetsTable()
{
    BehaviourTable t{"lang-path-targets", versions4to8(), [](swf::SwfBuilder& movie, int) {
                         defineClips(movie);
                         Code a;
                         targetRows(a);
                         movie.doAction(a.actions().stop()).showFrame();
                     }};
    return t;
}

} // namespace

TEST(BehaviourTables, LangPathDots)
{
    expectTableMatches(dotsTable());
}

TEST(BehaviourTables, LangPathTargets)
{
    expectTableMatches(targetsTable());
}
