// The Sound class's members by movie version, and its channel mix.

#include "Tests/Player/ScriptGraphicsSupport.h"

using namespace graphicstest;
using flash::ObjectPtr;

namespace {

TEST(ScriptSoundProperties, VersionSixMembersAreAbsentFromOlderMovies)
{
    for (const int version : {5, 6}) {
        swf::SwfBuilder builder(static_cast<std::uint8_t>(version));
        builder.showFrame();
        V8Movie m(builder);
        const Value sound = m.e().construct(m.e().getMember(Value(m.e().global), "Sound"), {});
        ASSERT_TRUE(sound.isObject());
        for (const char* name : {"attachSound", "start", "stop", "setVolume", "getPan", "getTransform", "setTransform"})
            EXPECT_EQ(m.e().typeOf(m.get(sound, name)), "function") << version << " " << name;
        for (const char* name : {"loadSound", "getDuration", "setPosition", "getBytesTotal"})
            EXPECT_EQ(m.e().typeOf(m.get(sound, name)), version >= 6 ? "function" : "undefined") << version << " " << name;
        // An older movie may keep its own values under the later names.
        m.set(sound, "duration", Value("mine"));
        EXPECT_EQ(m.get(sound, "duration").isUndefined(), version >= 6) << "a read-only length in version 6";
    }
}

TEST(ScriptSoundProperties, TransformKeepsWhatWasSet)
{
    swf::SwfBuilder builder(6);
    builder.showFrame();
    V8Movie m(builder);
    const Value sound = m.e().construct(m.e().getMember(Value(m.e().global), "Sound"), {});
    EXPECT_EQ(m.str(m.call(sound, "getTransform"), "ll"), "100");
    EXPECT_EQ(m.str(m.call(sound, "getTransform"), "lr"), "0");
    ObjectPtr mix = m.e().newObject(m.e().objectProto);
    m.e().put(mix, "lr", Value(40));
    m.call(sound, "setTransform", {Value(mix)});
    const Value got = m.call(sound, "getTransform");
    EXPECT_EQ(m.str(got, "lr"), "40");
    EXPECT_EQ(m.str(got, "rr"), "100") << "what the object leaves out stays";
}

} // namespace
