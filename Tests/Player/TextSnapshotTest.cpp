// TextSnapshot reads the static text of a clip's children as characters.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using flash::Value;

// Builds a small movie in memory with a three-letter font and two static texts, plays one frame,
// and then calls the snapshot's methods through the script engine as a script would.
TEST(TextSnapshot, ReadsStaticTextByDepthAndRun)
{
    swf::SwfBuilder b(8);
    std::vector<swf::Glyph> glyphs;
    for (const char c : {'A', 'B', 'C'}) {
        swf::Glyph g;
        g.code = static_cast<std::uint16_t>(c);
        g.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
        g.advance = 1024;
        glyphs.push_back(g);
    }
    // Text runs refer to glyphs by their place in this list, so 0 is A, 1 is B and 2 is C.
    b.defineFont2(1, "Square", glyphs);
    auto run = [](std::int16_t y, std::vector<std::uint32_t> indices) {
        swf::TextRun r;
        r.fontId = 1;
        r.x = 0;
        r.y = y;
        for (std::uint32_t i : indices)
            r.glyphs.push_back({i, 200});
        return r;
    };
    // Placed deeper but defined first: "CA" over "B"; then "AB" nearer the top of the list.
    b.defineText(2, swf::Rect{0, 2000, 0, 1000}, {}, {run(200, {2, 0}), run(600, {1})});
    b.defineText(3, swf::Rect{0, 2000, 0, 1000}, {}, {run(200, {0, 1})});
    // The text at depth 2 is read before the one at depth 5, though it is defined and placed
    // later: "AB", then "CA" and "B".
    b.placeObject2(swf::Place::of(2, 5));
    b.placeObject2(swf::Place::of(3, 2));
    b.showFrame();
    std::shared_ptr<const flash::Movie> movie = flash::Movie::parse(b.bytes());
    ASSERT_TRUE(movie);
    flash::PlayerCore core(movie);
    core.advanceFrame();
    flash::ScriptEngine& e = *core.engine();
    const Value snapshot = e.callMethod(Value(e.clipObject(e.root())), "getTextSnapshot", {});
    ASSERT_TRUE(snapshot.isObject());
    // Two characters from the nearer text and three from the two runs of the other.
    EXPECT_EQ(e.toNumber(e.callMethod(snapshot, "getCount", {})), 5);
    struct Case {
        std::vector<Value> args;
        const char* text;
    };
    // An end below the start still yields one character, the B at index 4. The line break asked
    // for by true falls between the two texts, not between the runs of one.
    const Case cases[] = {
        {{Value(0), Value(100)}, "ABCAB"},
        {{Value(1), Value(3)}, "BC"},
        {{Value(4), Value(2)}, "B"},
        {{Value(0), Value(100), Value(true)}, "AB\nCAB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.toString(e.callMethod(snapshot, "getText", c.args)), c.text) << c.text;
    // In "ABCAB" the match starts at index 2 when case is ignored; minding case, lower-case "ca"
    // is not found.
    EXPECT_EQ(e.toNumber(e.callMethod(snapshot, "findText", {Value(0), Value("ca"), Value(false)})), 2);
    EXPECT_EQ(e.toNumber(e.callMethod(snapshot, "findText", {Value(0), Value("ca"), Value(true)})), -1);
    // A snapshot is made through whatever TextSnapshot the movie has now.
    e.put(e.global, "TextSnapshot", e.get(e.global, "Object"));
    // The object now comes from Object, which has no getText, so the call gives undefined.
    const Value plain = e.callMethod(Value(e.clipObject(e.root())), "getTextSnapshot", {});
    EXPECT_TRUE(e.callMethod(plain, "getText", {}).isUndefined());
}

} // namespace
