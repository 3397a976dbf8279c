// A class declared by a table of its members: each member is seen from the
// movie version its row names, and its flags decide what a for-in lists.

#include "Player/Script/ScriptClassTable.h"
#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flash::classConstant;
using flash::ClassMember;
using flash::classMethod;
using flash::ObjectPtr;
using flash::ScriptEngine;
using flash::Value;

Value answerTwo(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value(2);
}

const ClassMember kProbe[] = {
    classMethod("hidden", answerTwo), // a method's default flags: DontEnum
    classMethod("shown", answerTwo, 5, 0),
    classMethod("later", answerTwo, 6, 0),
    classConstant("LIMIT", 3, 7),
};

struct Played {
    std::vector<std::string> traces;
    std::vector<std::string> forIn;
};

// A movie of `version` whose first frame reads the members of `probe`, an
// object of _global the table was installed on before the frame ran.
Played playWithProbe(std::uint8_t version)
{
    // trace(typeof probe.later); trace(probe.hidden()); trace(probe.LIMIT);
    swf::SwfBuilder b(version);
    b.doAction(swf::hostile::compile("'probe' get 'later' getm typeof trace 0 'probe' get 'hidden' callm trace "
                                     "'probe' get 'LIMIT' getm trace"))
        .showFrame();
    std::shared_ptr<const flash::Movie> movie = flash::Movie::parse(b.bytes());
    Played played;
    if (!movie) {
        ADD_FAILURE() << "the movie does not parse";
        return played;
    }
    flash::PlayerCore core(movie);
    core.onTrace = [&](const std::string& s) { played.traces.push_back(s); };
    ScriptEngine& e = *core.engine();
    const ObjectPtr probe = e.newObject(e.objectProto);
    e.global->setOwn(e.key("probe"), "probe", Value(probe));
    flash::installMembers(e, probe, kProbe);
    core.advanceFrame();
    played.forIn = e.enumerate(probe); // the names a for-in loop over probe lists
    return played;
}

TEST(ScriptClassTable, MembersAppearFromTheirVersionAndDontEnumHidesThemFromForIn)
{
    struct Case {
        std::uint8_t version;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {5, {"undefined", "2", "undefined"}},
        {6, {"function", "2", "undefined"}},
        {7, {"function", "2", "3"}},
    };
    for (const Case& c : cases) {
        const Played played = playWithProbe(c.version);
        EXPECT_EQ(played.traces, c.traces) << "version " << int(c.version);
        // Every enumerable member is listed: the DontEnum method alone stays out.
        if (c.version >= 6) {
            EXPECT_EQ(played.forIn, (std::vector<std::string>{"shown", "later"})) << "version " << int(c.version);
        }
    }
}

} // namespace
