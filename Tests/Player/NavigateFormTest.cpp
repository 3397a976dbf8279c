// What a getURL hands the owner: the window name in the browsers' letter
// case, and the method and variables it sends.

#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace swf::action;

std::vector<std::string> navigations(const swf::Actions& code)
{
    swf::SwfBuilder b(8);
    b.doAction(code).showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    std::vector<std::string> heard;
    core.onNavigate = [&](const std::string& url, const std::string& target, const flash::UrlForm& form) {
        std::string line = url + " " + target;
        if (!form.method.empty())
            line += " " + form.method;
        for (const auto& [name, value] : form.variables)
            line += " " + name + "=" + value;
        heard.push_back(line);
    };
    core.advanceFrame();
    return heard;
}

TEST(NavigateForm, MethodVariablesAndWindowNames)
{
    struct Case {
        const char* name;
        swf::Actions code;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    auto withVariables = [] {
        swf::Actions a;
        a.push("a").push("1").op(SetVariable);
        return a;
    };
    {
        swf::Actions a = withVariables();
        a.push("page").push("_blank").record(GetURL2, std::vector<std::uint8_t>{0x02});
        // The player's version is the main timeline's oldest variable.
        cases.push_back({"POST sends the timeline's variables", a, {"page _blank POST a=1 $version=LNX 32,0,0,0"}});
    }
    {
        swf::Actions a = withVariables();
        a.push("page").push("w").record(GetURL2, std::vector<std::uint8_t>{0x00});
        cases.push_back({"no method sends nothing", a, {"page w"}});
    }
    {
        swf::Actions a = withVariables();
        a.push("GET")
            .push("BLANK")
            .push("page")
            .push(3.0)
            .push("_root")
            .op(GetVariable)
            .push("getURL")
            .op(CallMethod)
            .op(Pop);
        cases.push_back({"MovieClip.getURL names its method", a, {"page _blank GET a=1 $version=LNX 32,0,0,0"}});
    }
    {
        swf::Actions a;
        for (const char* window : {"blank", "_Blank", "_SELF", "self", "Mine"})
            a.getURL("u", window);
        cases.push_back({"reserved window names", a, {"u _blank", "u _blank", "u _self", "u self", "u Mine"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(navigations(c.code), c.expected);
    }
}

} // namespace
