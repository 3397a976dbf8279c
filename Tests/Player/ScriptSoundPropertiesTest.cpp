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

// Volume and pan belong to the clip a Sound was made for, found again by its
// path at each call: Sounds of one clip share them, a clip renamed away has
// none, and a Sound without a target speaks for the whole movie.
TEST(ScriptSoundProperties, LevelsBelongToTheTargetFoundByPath)
{
    V8Movie m(boxesV8());
    const Value soundClass = m.e().getMember(Value(m.e().global), "Sound");
    const Value box = m.clip("box");
    const Value byClip = m.e().construct(soundClass, {box});
    const Value byName = m.e().construct(soundClass, {Value("box")});
    const Value whole = m.e().construct(soundClass, {});
    m.call(byClip, "setVolume", {Value(40)});
    m.call(byName, "setPan", {Value(-30)});
    m.call(whole, "setVolume", {Value(70)});
    struct Case {
        const char* what;
        Value sound;
        const char* volume;
        const char* pan;
    };
    const std::vector<Case> cases = {
        {"by clip", byClip, "40", "-30"},
        {"by name", byName, "40", "-30"},
        {"whole movie", whole, "70", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.e().toString(m.call(c.sound, "getVolume")), c.volume) << c.what;
        EXPECT_EQ(m.e().toString(m.call(c.sound, "getPan")), c.pan) << c.what;
    }
    m.set(box, "_name", Value("elsewhere"));
    m.call(byClip, "setVolume", {Value(5)});
    EXPECT_TRUE(m.call(byClip, "getVolume").isUndefined()) << "the path finds no clip";
    m.set(box, "_name", Value("box"));
    EXPECT_EQ(m.e().toString(m.call(byClip, "getVolume")), "40") << "what was set while it was away went nowhere";
}

} // namespace
