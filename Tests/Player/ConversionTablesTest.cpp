// How every type of value converts: to a number, to a string, its typeof and
// its truth, per movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

namespace {

using namespace swf::action;

// Each value gives one traced line, built up as a single string on the stack: label, number,
// string, typeof, truth. The script is the same for each version, so differences between the
// tables come from the player.
const BehaviourTable kConversions{"conversions", versions5to8(), [](swf::SwfBuilder& movie, int) {
                                      swf::Actions a;
                                      for (const TableValue& v : everyValueType()) {
                                          a.push(std::string_view(v.label)).push(": ").op(StringAdd);
                                          // Pushed afresh before each conversion, since the
                                          // operation takes its operand off the stack.
                                          v.push(a);
                                          a.op(ToNumber).op(StringAdd).push(" | ").op(StringAdd);
                                          v.push(a);
                                          a.op(ToString).op(StringAdd).push(" | ").op(StringAdd);
                                          v.push(a);
                                          a.op(TypeOf).op(StringAdd).push(" | ").op(StringAdd);
                                          v.push(a);
                                          // One Not gives the opposite of the value's truth; the
                                          // second turns it back.
                                          a.op(Not).op(Not).op(StringAdd).trace();
                                      }
                                      movie.doAction(a).showFrame();
                                  }};

TEST(BehaviourTables, Conversions)
{
    expectTableMatches(kConversions);
}

} // namespace
