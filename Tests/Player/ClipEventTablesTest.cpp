// The order in which a clip's events run: load, initialize, construct, the
// class constructor of a registered symbol, the first frame's actions,
// enterFrame and unload, for clips the timeline places (alone and nested),
// attaches, duplicates and creates, over a few frames, per movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

namespace {

using swf::Actions;

using swf::action::CallMethod;
using swf::action::GetMember;
using swf::action::GetVariable;
using swf::action::InitObject;
using swf::action::Pop;
using swf::action::SetMember;
using swf::action::SetVariable;
using swf::action::StringAdd;

enum : std::uint32_t {
    Load = 0x1,
    EnterFrame = 0x2,
    Unload = 0x4,
    Initialize = 0x200,
    Construct = 0x40000,
};

enum : std::uint16_t { Leaf = 1, Nest = 2, Classed = 3 };

// trace(<clip's name> + " " + what), the clip found as `this` (functions) or
// as the scope (clip event blocks and frames).
Actions& traceName(Actions& a, std::string_view what, bool viaThis)
{
    if (viaThis)
        a.push("this").op(GetVariable).push("_name").op(GetMember);
    else
        a.push("_name").op(GetVariable);
    return a.push(" ").op(StringAdd).push(what).op(StringAdd).trace();
}

Actions tracingName(std::string_view what, bool viaThis)
{
    Actions a;
    traceName(a, what, viaThis);
    return a;
}

// The code of `from` (without its closing 0) at the end of `into`.
void append(Actions& into, const Actions& from)
{
    const std::vector<std::uint8_t> code = from.bytes();
    into.raw(std::span(code).first(from.size()));
}

// target.method(args...), its answer dropped.
void callOn(Actions& a, std::string_view target, std::string_view method, const std::vector<Actions>& args)
{
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        append(a, *it);
    a.push(static_cast<double>(args.size())).push(target).op(GetVariable).push(method).op(CallMethod).op(Pop);
}

Actions value(std::string_view s)
{
    return std::move(Actions().push(s));
}
Actions value(double d)
{
    return std::move(Actions().push(d));
}
Actions objectWithV(double v)
{
    return std::move(Actions().push("v").push(v).push(1.0).op(InitObject));
}

// Each event block on its own, so the trace shows which ones a version runs.
swf::Place withEvents(std::uint16_t id, std::uint16_t depth, std::string name, int version)
{
    swf::Place p = swf::Place::of(id, depth);
    p.name = std::move(name);
    p.shortEventFlags = version < 6;
    const std::vector<std::pair<std::uint32_t, std::string_view>> events{{Load, "load"}, {EnterFrame, "enterFrame"},
        {Unload, "unload"}, {Initialize, "initialize"}, {Construct, "construct"}};
    for (const auto& [bit, what] : events) {
        if (p.shortEventFlags && bit > 0xFFFF)
            continue;
        p.clipActions.emplace_back(bit, tracingName(what, false));
    }
    return p;
}

// A constructor tracing the clip and its init object's `v`, with onLoad and
// onUnload on its prototype, registered for the symbol "cls".
Actions registerClass()
{
    Actions ctor;
    ctor.push("this").op(GetVariable).push("_name").op(GetMember).push(" ctor v=").op(StringAdd);
    ctor.push("this").op(GetVariable).push("v").op(GetMember).op(StringAdd).trace();
    Actions a;
    a.push("_global").op(GetVariable).push("C").defineFunction("", {}, ctor).op(SetMember);
    for (std::string_view handler : {"onLoad", "onUnload"}) {
        a.push("_global").op(GetVariable).push("C").op(GetMember).push("prototype").op(GetMember);
        a.push(handler).defineFunction("", {}, tracingName(handler, true)).op(SetMember);
    }
    a.push("_global").op(GetVariable).push("C").op(GetMember).push("cls").push(2.0);
    a.push("Object").op(GetVariable).push("registerClass").op(CallMethod).op(Pop);
    return a;
}

// Symbols: a three-frame leaf tracing each frame it shows, a two-frame clip
// holding a leaf "kid" with every event block, and a class symbol.
void defineSymbols(swf::SwfBuilder& movie, int version)
{
    swf::Timeline leaf;
    for (int f = 1; f <= 3; ++f) {
        Actions a;
        traceName(a, "frame " + std::to_string(f), false);
        leaf.doAction(a).showFrame();
    }
    movie.defineSprite(Leaf, leaf);
    exportAs(movie, Leaf, "leafsym");

    swf::Timeline nest;
    nest.placeObject2(withEvents(Leaf, 1, "kid", version));
    nest.doAction(tracingName("frame 1", false)).showFrame();
    nest.doAction(tracingName("frame 2", false)).showFrame();
    movie.defineSprite(Nest, nest);

    swf::Timeline classed;
    classed.doAction(tracingName("frame 1", false)).showFrame();
    movie.defineSprite(Classed, classed);
    exportAs(movie, Classed, "cls");
}

const BehaviourTable kClipEventOrder{"clip-event-order", versions5to8(),
    [](swf::SwfBuilder& movie, int version) {
        defineSymbols(movie, version);
        // Frame 1: the class registered before the frame's clips exist (an
        // init action where the version has them), two placed clips, then
        // every scripted way of making one.
        if (version >= 6) {
            const std::vector<std::uint8_t> code = registerClass().bytes();
            const std::size_t mark = movie.beginTag(59); // DoInitAction
            movie.out().u16(Classed);
            movie.out().bytes(code);
            movie.endTag(mark);
        }
        movie.placeObject2(withEvents(Leaf, 1, "placed", version));
        movie.placeObject2(withEvents(Nest, 2, "par", version));
        Actions one;
        if (version < 6)
            append(one, registerClass());
        one.push("root frame 1").trace();
        callOn(one, "_root", "attachMovie", {value("leafsym"), value("att"), value(10)});
        one.push("made att").trace();
        callOn(one, "_root", "attachMovie", {value("leafsym"), value("atti"), value(11), objectWithV(1)});
        one.push("made atti").trace();
        callOn(one, "_root", "attachMovie", {value("cls"), value("attc"), value(12), objectWithV(2)});
        one.push("made attc").trace();
        callOn(one, "_root", "createEmptyMovieClip", {value("emp"), value(13)});
        one.push("emp").op(GetVariable).push("onEnterFrame");
        one.defineFunction("", {}, tracingName("onEnterFrame", true)).op(SetMember);
        one.push("made emp").trace();
        callOn(one, "placed", "duplicateMovieClip", {value("dup"), value(14)});
        one.push("made dup").trace();
        movie.doAction(one).showFrame();

        // Frame 2: a placed clip of the registered symbol.
        movie.placeObject2(withEvents(Classed, 3, "placedCls", version));
        movie.doAction(Actions().push("root frame 2").trace()).showFrame();

        // Frame 3: one clip taken off by the timeline, two by script.
        movie.removeObject2(1);
        Actions three;
        three.push("root frame 3").trace();
        callOn(three, "dup", "removeMovieClip", {});
        callOn(three, "att", "removeMovieClip", {});
        movie.doAction(three).showFrame();

        // Frame 4: the nested clip and the rest go, and the movie stops.
        movie.removeObject2(2);
        movie.removeObject2(3);
        Actions four;
        four.push("root frame 4").trace();
        for (std::string_view name : {"atti", "attc", "emp"})
            callOn(four, name, "removeMovieClip", {});
        four.push("root end").trace().stop();
        movie.doAction(four).showFrame();
    },
    4};

TEST(BehaviourTables, ClipEventOrder)
{
    expectTableMatches(kClipEventOrder);
}

} // namespace
