// Colon paths whose variable part holds a dot ("/:a.z", "/a:b.x") or is
// empty ("/a:", ":"), written and read over versions 4 to 8, and which of
// a clip's names a version 4 movie can hold as a value (none).

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/PathTableParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace objtables;
using namespace pathtables;

namespace {

// Writes a text to one colon path after another and reads it back through several spellings, so
// the trace shows which variable each write reached. Each text names the path that wrote it, so a
// spelling that returns another path's text reveals a shared variable. One script runs in order:
// three plain variables, a pass of reads, the writes, the clip names, then members with odd names.
enum : std::uint16_t { kInner = 2, kOuter = 3 };

BehaviourTable colonTable()
{
    BehaviourTable t{"lang-path-colon-names", versions4to8(), [](swf::SwfBuilder& movie, int version) {
                         placeHolderOfB(movie, kInner, kOuter);
                         Code a;
                         set(a, "/:w", text("root w"));
                         set(a, "/a:z", text("a z"));
                         set(a, "/a/b:x", text("b x"));
                         // Each row is the path written and the spellings read back. For "/:a.z",
                         // a player that splits at the dot changes "/a:z" from "a z" to "set
                         // /:a.z"; one that keeps the name whole leaves "a z" there.
                         const std::vector<std::pair<std::string, std::vector<std::string>>> writes = {
                             {"/:q.r", {"/:q.r", ":q.r", "q.r"}},
                             {"/:a.z", {"/:a.z", "/a:z", "a.z"}},
                             {"/:_level0.w", {"/:_level0.w", "/:w", "_level0.w"}},
                             {"/a:b.x", {"/a:b.x", "/a/b:x", "a.b.x"}},
                             {":m.n", {":m.n", "/:m.n", "m.n"}},
                             {"/:.v", {"/:.v", "/:v"}},
                             {"/:v.", {"/:v.", "/:v"}},
                             {"/:1.5", {"/:1.5", "/:1"}},
                             {"/a:", {"/a:", "/:a", "a"}},
                             {"/:", {"/:", ":"}},
                             {"/a/b:", {"/a/b:", "/a:b"}},
                         };
                         for (const auto& [path, back] : writes)
                             trace(a, "before " + path, reads(back));
                         // Nothing is reset between writes, so row order matters: "/:v" is read
                         // after both "/:.v" and "/:v." and may still hold the earlier text.
                         for (const auto& [path, back] : writes) {
                             set(a, path, text("set " + path));
                             trace(a, "set " + path, reads(back));
                         }
                         trace(a, "clips", reads({"a", "this", "_root", "_level0", "/:a", "/a", "/:_root"}));
                         // Version 4 has no member access on objects, so only later versions set
                         // these names directly, without any path being parsed.
                         if (version >= 5) {
                             setMember(a, var("_root"), "k.l", text("member k.l"));
                             setMember(a, var("_root"), "", text("member empty"));
                             setMember(a, mem(var("_root"), "a"), "", text("a member empty"));
                             trace(a, "members", reads({"/:k.l", "k.l", "/:", "/a:", ":k.l"}));
                         }
                         movie.doAction(a.actions().stop()).showFrame();
                     }};
    return t;
}

} // namespace

TEST(BehaviourTables, LangPathColonNames)
{
    expectTableMatches(colonTable());
}
