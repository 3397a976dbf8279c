// Built-in classes keep what scripts set in their native data: the object
// shows no extra member, by any name a script could spell.

#include "Player/Script/ScriptEngine.h"
#include "Tests/Player/ScriptPlaySupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using flash::ObjectPtr;
using flash::Value;

TEST(ScriptHostData, WhatScriptsSetIsKeptOutOfTheObjectsMembers)
{
    swf::SwfBuilder b(8);
    const std::unique_ptr<flash::PlayerCore> core = playingCore(b);
    ASSERT_TRUE(core);
    flash::ScriptEngine& e = *core->engine();

    struct Case {
        const char* name;
        const char* cls; // Stage is the one object; other classes make a new one
        std::vector<Value> args;
        const char* set; // a member set after making, or none
        const char* value;
        const char* member; // read back through the class's own member
        const char* expected;
    };
    const Case cases[] = {
        {"stage align", "Stage", {}, "align", "rb", "align", "RB"},
        {"stage scale mode", "Stage", {}, "scaleMode", "NOSCALE", "scaleMode", "noScale"},
        {"text format from its constructor", "TextFormat", {Value("Arial"), Value(12)}, nullptr, nullptr, "font",
            "Arial"},
        {"text format field set later", "TextFormat", {}, "url", "http://a/", "url", "http://a/"},
        // An empty root shows no characters.
        {"text snapshot of the root", "TextSnapshot", {Value(e.clipObject(e.root()))}, nullptr, nullptr, "getCount",
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value cls = e.get(e.global, c.cls);
        const Value made = std::string_view(c.cls) == "Stage" ? cls : e.construct(cls, c.args);
        ASSERT_TRUE(made.isObject());
        const ObjectPtr o = made.o;
        if (c.set)
            e.put(o, c.set, Value(c.value));
        if (c.expected)
            EXPECT_EQ(e.toString(e.get(o, c.member)), c.expected);
        else
            EXPECT_EQ(e.toNumber(e.callMethod(Value(o), c.member, {})), 0);
        for (const auto& member : o->props)
            EXPECT_NE(member.first.substr(0, 1), "\x01") << "a member a script can name: " << member.first.substr(1);
    }
}

} // namespace
