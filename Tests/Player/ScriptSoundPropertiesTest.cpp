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
            EXPECT_EQ(m.e().typeOf(m.get(sound, name)), version >= 6 ? "function" : "undefined")
                << version << " " << name;
        // Stored before any sound loads, a value under the later names stays
        // the object's own; once one has loaded, version 6 reads the length.
        m.set(sound, "duration", Value("mine"));
        EXPECT_EQ(m.str(sound, "duration"), "mine") << version;
        const Value later = m.e().construct(m.e().getMember(Value(m.e().global), "Sound"), {});
        m.call(later, "loadSound", {Value("missing.mp3")});
        m.set(later, "duration", Value("mine"));
        EXPECT_EQ(m.get(later, "duration").isUndefined(), version >= 6) << "a read-only length in version 6";
        EXPECT_EQ(m.str(sound, "duration"), "mine") << version;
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

// A started sound that plays to its end (by the movie's clock, all its
// loops) calls onSoundComplete once and then stays at its end.
TEST(ScriptSoundProperties, SoundCompletesAtItsEnd)
{
    swf::SwfBuilder b(7);
    b.frameRate(20);
    const std::vector<std::uint8_t> samples(11025, 0x80); // one second at 11 kHz
    b.defineSound(9, 0, 1, false, false, 11025, samples);
    const std::vector<std::uint8_t> exported{1, 0, 9, 0, 'b', 'e', 'e', 'p', 0};
    b.tag(56, exported);
    b.showFrame();
    for (const int loops : {1, 2}) {
        V8Movie m(b);
        m.e().onSound = [](const flash::Sound*, const flash::SoundInfo&) {};
        const Value sound = m.e().construct(m.e().getMember(Value(m.e().global), "Sound"), {});
        m.call(sound, "attachSound", {Value("beep")});
        std::vector<double> completedAt;
        m.set(sound, "onSoundComplete",
            Value(m.e().newFunction([&](flash::ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
                completedAt.push_back(e.toNumber(e.callMethod(Value(t), "getPosition", {})));
                return Value();
            })));
        m.call(sound, "start", {Value(0), Value(loops)});
        int frames = 0;
        for (; frames < 100 && completedAt.empty(); ++frames)
            m.core->advanceFrame();
        ASSERT_EQ(completedAt.size(), 1u) << loops;
        EXPECT_EQ(completedAt[0], 1000) << "at its end";
        EXPECT_NEAR(frames, 20 * loops, 1) << "after " << loops << " second(s)";
        for (int i = 0; i < 30; ++i)
            m.core->advanceFrame();
        EXPECT_EQ(completedAt.size(), 1u) << "once";
        EXPECT_EQ(m.e().toNumber(m.call(sound, "getPosition")), 1000);
    }
}

} // namespace
