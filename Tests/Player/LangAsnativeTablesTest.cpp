// ASnative(n, m) by number, per movie version: for each family this player
// has natives of (2: ASnew, 101: Object.prototype, 200: Math) and the
// numbers around them, what ASnative answers and what calling that answers
// on a plain object with (-2.5, 3). A row is "n,m: typeof | call result".

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace objtables;

const BehaviourTable kAsnative{
    "lang-asnative", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        for (int n : {1, 2, 3, 100, 101, 102, 199, 200, 201}) {
            for (int m = -1; m <= 19; ++m) {
                set(a, "f", call("ASnative", {num(n), num(m)}));
                const Expr result = method(var("f"), "call", {object({}), num(-2.5), num(3)});
                // Math.random's answer differs from run to run: its type shows.
                const bool random = n == 200 && m == 11;
                trace(a, std::to_string(n) + "," + std::to_string(m),
                    cat(cat(typeOf(var("f")), text(" | ")), random ? typeOf(result) : result));
            }
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, LangAsnative)
{
    expectTableMatches(kAsnative);
}

} // namespace
