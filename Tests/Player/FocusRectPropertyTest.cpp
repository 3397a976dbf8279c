// _focusrect: the movie's setting, which level roots (and before version 6
// every object) read and write, and from version 6 each other object's own.
// Each case sets it through some objects and traces what the root and a
// child clip read.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

using Push = std::function<void(Actions&)>;

// A Push appends the action for one value to a script being built. Cases hold these instead of
// plain values because null, undefined and a new object each need actions of their own.
Push number(double d)
{
    return [d](Actions& a) { a.push(d); };
}
// Only the pointer is captured, so the characters must outlive the returned Push; the string
// literals in the table do.
Push text(const char* s)
{
    return [s](Actions& a) { a.push(s); };
}
Push truth(bool b)
{
    return [b](Actions& a) { a.pushBool(b); };
}
const Push null = [](Actions& a) { a.pushNull(); };
const Push undefined = [](Actions& a) { a.pushUndefined(); };
// NewObject takes the class name from the top of the stack and the argument count beneath it, so
// the zero goes first.
const Push object = [](Actions& a) { a.push(0.0).push("Object").op(NewObject); };

struct Set {
    const char* target; // "_root" or "c", the child clip
    Push value;
};

struct Case {
    const char* name;
    int version;
    // Run in order, so a later set acts on what an earlier one left; an empty list reads the
    // defaults.
    std::vector<Set> sets;
    std::string root, clip; // what each reads afterwards
};

// Builds a one-frame movie that makes the case's sets and then the two reads, and returns the
// lines it traced.
std::vector<std::string> play(const Case& c)
{
    SwfBuilder b(static_cast<std::uint8_t>(c.version));
    // The child is placed: version 5 movies have no createEmptyMovieClip.
    swf::Timeline inner;
    inner.showFrame();
    b.defineSprite(5, inner);
    swf::Place child = swf::Place::of(5, 1);
    child.name = "c";
    b.placeObject2(child);
    Actions a;
    for (const Set& s : c.sets) {
        // SetMember needs object, name and value on the stack in that order, so the case's value
        // is pushed last.
        a.push(s.target).op(GetVariable).push("_focusrect");
        s.value(a);
        a.op(SetMember);
    }
    // The root is traced before the clip, the order in which the test lists its expected lines.
    for (const char* target : {"_root", "c"})
        a.push(target).op(GetVariable).push("_focusrect").op(GetMember).trace();
    b.doAction(a).showFrame();
    return playTraces(b);
}

TEST(FocusRectProperty, MovieSettingAndObjectsOwn)
{
    // Several cases first turn the setting off, because it starts on: null after 0 must still read
    // "0", which shows it was ignored and not reset to the default. The string "0" reads "false"
    // on the root, taken as a number, but "true" on a clip, where only the empty string is false.
    const std::vector<Case> cases = {
        {"v5 default is one number for all", 5, {}, "1", "1"},
        {"v5 a clip sets the movie's", 5, {{"c", number(0)}}, "0", "0"},
        {"v5 a string of no number keeps it on", 5, {{"_root", number(0)}, {"_root", text("abc")}}, "1", "1"},
        {"v5 null changes nothing", 5, {{"_root", number(0)}, {"_root", null}}, "0", "0"},
        {"v6 a clip's own is null until set", 6, {}, "true", "null"},
        {"v7 the root's is a truth value", 7, {{"_root", number(0)}}, "false", "null"},
        {"v7 a number string of zero is off", 7, {{"_root", text("0")}}, "false", "null"},
        {"v7 NaN is not zero", 7, {{"_root", number(0)}, {"_root", number(std::nan(""))}}, "true", "null"},
        {"v7 an object with no plain value is off", 7, {{"_root", object}}, "false", "null"},
        {"v7 undefined leaves the movie's", 7, {{"_root", truth(false)}, {"_root", undefined}}, "false", "null"},
        {"v7 a clip's own takes the string's truth", 7, {{"c", text("0")}}, "true", "true"},
        {"v7 an empty string is false for a clip", 7, {{"c", text("")}}, "true", "false"},
        {"v7 null gives a clip's back", 7, {{"c", truth(false)}, {"c", null}}, "true", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(play(c), (std::vector<std::string>{c.root, c.clip})) << c.name;
}

// Methods version 6 brought to every object are not there for version 5.
TEST(ObjectMethodsByVersion, VersionSixMethodsAreNotThereForFive)
{
    for (const char* name : {"hasOwnProperty", "isPropertyEnumerable", "isPrototypeOf"})
        for (int version : {5, 6}) {
            SwfBuilder b(static_cast<std::uint8_t>(version));
            Actions a;
            // Reads the method from Object.prototype and traces its type without calling it, so a
            // missing one gives "undefined".
            a.push("Object")
                .op(GetVariable)
                .push("prototype")
                .op(GetMember)
                .push(name)
                .op(GetMember)
                .op(TypeOf)
                .trace();
            b.doAction(a).showFrame();
            EXPECT_EQ(playTraces(b), (std::vector<std::string>{version < 6 ? "undefined" : "function"}))
                << name << " v" << version;
        }
}

} // namespace
