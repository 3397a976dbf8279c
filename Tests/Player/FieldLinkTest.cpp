// Links in an HTML text field: a press on one follows it. "asfunction:"
// links call a function of the movie; every other address leaves as the
// getURL action sends it.

#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

using namespace swf::action;

// trace(this.n + ":" + x): which object the function ran on, and its argument.
swf::Actions reportingFunction()
{
    swf::Actions body;
    body.push("this")
        .op(GetVariable)
        .push("n")
        .op(GetMember)
        .push(":")
        .op(Add2)
        .push("x")
        .op(GetVariable)
        .op(Add2)
        .trace();
    return body;
}

// A multiline HTML field at (0, 0), one 20 pixel line per paragraph, each
// character 22 pixels wide (square glyphs with no layout: their width and
// a tenth). The frame script names the timeline "root", makes the
// functions f (the timeline's), o.g (an object's) and h (a global's).
std::shared_ptr<const flash::Movie> linkMovie(const std::string& html)
{
    swf::SwfBuilder b(7);
    b.stage(400, 200);
    std::vector<swf::Glyph> glyphs;
    for (const char c : {'a', 'b'}) {
        swf::Glyph g;
        g.code = static_cast<std::uint16_t>(c);
        g.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
        glyphs.push_back(g);
    }
    b.defineFont2(1, "Square", glyphs);
    swf::EditText field;
    field.bounds = {0, 6000, 0, 4000};
    field.fontId = 1;
    field.fontHeight = 400;
    field.initialText = html;
    field.extraFlags = 0x0200 | 0x0100 | 0x0020 | 0x0008; // html, outlines, multiline, read-only
    b.defineEditText(2, field);
    b.placeObject2(swf::Place::of(2, 1));
    swf::Actions a;
    a.push("n").push("root").op(SetVariable);
    a.push("f").defineFunction("", {"x"}, reportingFunction()).op(SetVariable);
    a.push("o").push(0.0).push("Object").op(NewObject).op(SetVariable);
    a.push("o").op(GetVariable).push("n").push("o").op(SetMember);
    a.push("o").op(GetVariable).push("g").defineFunction("", {"x"}, reportingFunction()).op(SetMember);
    a.push("_global").op(GetVariable).push("n").push("global").op(SetMember);
    a.push("_global").op(GetVariable).push("h").defineFunction("", {"x"}, reportingFunction()).op(SetMember);
    b.doAction(a.stop()).showFrame();
    auto movie = flash::Movie::parse(b.bytes());
    EXPECT_TRUE(movie);
    return movie;
}

TEST(FieldLinks, PressOnALinkFollowsIt)
{
    struct Case {
        const char* name;
        const char* href;
        double x; // pixels; the link holds the first two characters, "ab" follows it
        Lines traced;
        std::string navigated; // "url target"
    };
    const Case cases[] = {
        {"a function of the field's timeline, all after the first comma its one argument", "asfunction:f,x, y", 15,
            {"root:x, y"}, ""},
        {"no argument", "asfunction:f", 35, {"root:undefined"}, ""},
        {"a path to an object's function runs on that object", "asfunction:o.g,1", 15, {"o:1"}, ""},
        {"a global function, the scheme in any case", "ASFunction:h,z", 15, {"global:z"}, ""},
        {"no function named", "asfunction:", 15, {}, ""},
        {"a name reaching nothing", "asfunction:nothing,1", 15, {}, ""},
        {"past the link", "asfunction:f,x", 60, {}, ""},
        {"another address leaves as getURL sends it", "http://example.com/", 15, {}, "http://example.com/ _blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash::PlayerCore core(linkMovie(std::string("<p><a href=\"") + c.href + "\" target=\"_blank\">ab</a>ab</p>"));
        Lines lines;
        std::string navigated;
        core.onTrace = [&](const std::string& s) { lines.push_back(s); };
        core.onNavigate = [&](const std::string& url, const std::string& target, const flash::UrlForm&) {
            navigated = url + " " + target;
        };
        core.advanceFrame();
        core.mouseDown({c.x, 12});
        core.mouseUp({c.x, 12});
        EXPECT_EQ(lines, c.traced);
        EXPECT_EQ(navigated, c.navigated);
        // below the text, on the field still: nothing
        core.mouseDown({c.x, 150});
        EXPECT_EQ(lines, c.traced);
    }
}

TEST(FieldLinks, EachLineKeepsItsOwnLinks)
{
    flash::PlayerCore core(
        linkMovie("<p><a href=\"asfunction:f,1\">ab</a></p><p>a<a href=\"asfunction:f,2\">b</a></p>"));
    Lines lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    core.advanceFrame();
    const std::vector<std::pair<QPointF, const char*>> presses = {
        {{10, 12}, "root:1"}, {{10, 32}, nullptr}, {{30, 32}, "root:2"}, {{30, 12}, "root:1"}};
    Lines expected;
    for (const auto& [at, traced] : presses) {
        core.mouseDown(at);
        core.mouseUp(at);
        if (traced)
            expected.push_back(traced);
    }
    EXPECT_EQ(lines, expected);
}

} // namespace
