// Text fields' markup, per movie version: how closing tags nested and
// crossed give back the formats around them, and which format markup starts
// from after the field's formats were set.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;
using namespace fieldtables;

// Paragraphs, items, fonts and styles nested in their own kind and in each
// other, closed in turn, out of turn and not at all.
const std::vector<std::string> kNesting = {"<p align='right'>a<p align='center'>b</p>c</p>d",
    "<p align='right'>a<p>b</p>c</p>d", "<p align='center'>a<p align='right'>b</p>c", "<p align='right'>a</p>b",
    "<b>a<b>b</b>c</b>d", "<font size='20'>a<font size='30'>b</font>c</font>d",
    "<font color='#ff0000'>a<b>b</font>c</b>d", "<b>a<i>b</b>c</i>d", "<li>a<li>b</li>c</li>d",
    "<p align='right'><li>a</li>b</p>c", "<li>a<p align='right'>b</p>c</li>d",
    "<p align='center'>a<font size='20'>b</p>c</font>d", "<font size='20'>a<p align='right'>b</font>c</p>d",
    "<textformat indent='5'>a<p align='right'>b</p>c</textformat>d", "<p align='right'>a<b>b</p>c",
    "<p align='right'>a</b>b</p>c", "<b>a</p>b</b>c", "<p align='right'>a<li>b</p>c</li>d",
    "<p align='right'>a<p>b</p>c</p>d</p>e", "<p align='right'>a<p>b</p>c<p>d</p>e", "<p align='right'>a</p><p>b</p>c",
    "<b>a<p align='right'>b</p>c</b>d", "<p align='right'>a<b>b<p>c</p>d</b>e</p>f",
    "<p align='right'>a<font size='20'><p>b</p>c</font>d</p>e",
    "<p align='right'>a<p align='center'>b<p>c</p>d</p>e</p>f", "<p align='right'><p align='center'>a</p>b</p>c",
    "<p align='right'>a<p align='center'>b</p></p>c", "<li>a<p>b<p>c</p>d</p>e</li>f",
    "<p align='right'>a<li>b<p align='center'>c</p>d</li>e</p>f", "<b>a<b>b</b>c</b>d</b>e", "<i>a<b>b</i>c</b>d</i>e",
    "<textformat indent='5'>a<textformat leftmargin='3'>b</textformat>c</textformat>d", "<b>a<foo>b</b>c</foo>d",
    "<b>a<span>b</b>c</span>d", "<b>a<ul>b</b>c</ul>d", "<b>a<img src='x'>b</b>c"};

// The builder leaves its int argument unnamed and unused, so versions 6, 7 and 8 are given the
// same script and a difference between them comes from how the player treats it.
const BehaviourTable kTextMarkupNesting{"text-markup-nesting", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
                                            Code a;
                                            int depth = 1;
                                            // Each string of kNesting goes through the same
                                            // reader, so a new nesting case needs only a new
                                            // string in that list.
                                            markupRows(a, depth, kNesting, readMarkup);
                                            movie.doAction(a.actions()).showFrame();
                                        }};

TEST(BehaviourTables, TextMarkupNesting)
{
    expectTableMatches(kTextMarkupNesting);
}

// The format markup starts from: after the field's new text format, its
// whole text's format, its text colour, with html turned off and on around
// them; and the new text format markup leaves behind.
const BehaviourTable kTextMarkupStart{
    "text-markup-start", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        // One script serves the whole table: the cases below append to this Code in turn, and
        // nothing they describe happens until the movie plays.
        Code a;
        int depth = 1;
        // The two formats share no member: this one sets bold and size, the next sets font,
        // colour, alignment and the rest. A member from the wrong one in a row is therefore easy
        // to place.
        const std::vector<std::pair<std::string, Expr>> bold18 = {{"bold", boolean(true)}, {"size", num(18)}};
        const std::vector<std::pair<std::string, Expr>> look = {{"font", text("Arial")}, {"color", num(0xff0000)},
            {"italic", boolean(true)}, {"underline", boolean(true)}, {"url", text("u")}, {"align", text("center")},
            {"leftMargin", num(4)}, {"indent", num(2)}, {"letterSpacing", num(1)}};
        // The plain "a" shows the starting format untouched. The relative size on "b" shows the
        // size markup counts from: starting at 18, adding 2 gives 20. The two paragraphs, one
        // without align and one with it, show whether a centred start carries into them.
        const std::string markup = "a<font size='+2'>b</font><p>c</p><p align='right'>d</p>";
        // A case is what happens to a field before its markup is set. `before` runs while the
        // movie is being built and only appends actions to the Code it is given, for the field
        // named by the string.
        struct Case {
            std::string label;
            std::function<void(Code&, const std::string&)> before;
        };
        // The lambdas hold bold18 and look by reference, which works because the loop that calls
        // them ends before the builder returns.
        const std::vector<Case> cases = {
            {"new bold 18",
                [&](Code& c, const std::string& f) {
                    // The format has to be built first: it is left in the script variable "tf",
                    // which the next call passes on.
                    format(c, bold18);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                }},
            {"new look",
                [&](Code& c, const std::string& f) {
                    format(c, look);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                }},
            {"all bold 18",
                [&](Code& c, const std::string& f) {
                    // The text comes first because setTextFormat changes characters already in the
                    // field; on an empty field it would have none to change.
                    setMember(c, var(f), "text", text("xy"));
                    format(c, bold18);
                    run(c, method(var(f), "setTextFormat", {var("tf")}));
                }},
            {"all look",
                [&](Code& c, const std::string& f) {
                    setMember(c, var(f), "text", text("xy"));
                    format(c, look);
                    run(c, method(var(f), "setTextFormat", {var("tf")}));
                }},
            {"part bold 18",
                [&](Code& c, const std::string& f) {
                    setMember(c, var(f), "text", text("xy"));
                    format(c, bold18);
                    // The range 0 to 1 covers "x" and leaves "y" as it was, so the field holds two
                    // formats when the markup arrives.
                    run(c, method(var(f), "setTextFormat", {num(0), num(1), var("tf")}));
                }},
            {"textColor", [&](Code& c, const std::string& f) { setMember(c, var(f), "textColor", num(0xff)); }},
            {"new then text",
                [&](Code& c, const std::string& f) {
                    // This is "all bold 18" turned round: the format is set while the field is
                    // empty, and the text then arrives under it.
                    format(c, bold18);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                    setMember(c, var(f), "text", text("xy"));
                }},
            {"new then html off and on",
                [&](Code& c, const std::string& f) {
                    format(c, bold18);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                    // Nothing is assigned between the two switches, so a change in the row against
                    // "new bold 18" comes from the switching alone. It ends on true, so that the
                    // markup is still read as markup.
                    setMember(c, var(f), "html", boolean(false));
                    setMember(c, var(f), "html", boolean(true));
                }},
            {"new before html",
                [&](Code& c, const std::string& f) {
                    // The loop has already turned html on, so it is turned off here to let the
                    // format and the text reach a plain field. It must be on again by the end,
                    // before the markup is set.
                    setMember(c, var(f), "html", boolean(false));
                    format(c, bold18);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                    setMember(c, var(f), "text", text("xy"));
                    setMember(c, var(f), "html", boolean(true));
                }},
            {"markup twice",
                [&](Code& c, const std::string& f) {
                    format(c, bold18);
                    run(c, method(var(f), "setNewTextFormat", {var("tf")}));
                    // The first markup uses a size and a colour found nowhere else in the table,
                    // so 30 or green in the row means it left its format behind. The relative size
                    // tells too: 32 if counted from 30, 20 if counted from 18.
                    setMember(c, var(f), "htmlText", text("<font size='30' color='#00ff00'>q</font>"));
                }},
        };
        // Ten cases, single- and multi-line, make twenty fields.
        for (const bool multiline : {false, true})
            for (const Case& k : cases) {
                // Each row has a field of its own, since formats set by one case would otherwise
                // be the start of the next.
                const std::string f = nextField(a, depth);
                const std::string label = std::string(multiline ? "multi " : "single ") + k.label;
                setMember(a, var(f), "multiline", boolean(multiline));
                setMember(a, var(f), "html", boolean(true));
                // The order matters: multiline and html are set before the case, which may switch
                // html itself, and the shared markup comes after it.
                k.before(a, f);
                setMember(a, var(f), "htmlText", text(markup));
                readMarkup(a, label, f);
                set(a, "n", method(var(f), "getNewTextFormat", {}));
                // Underline, indent and letterSpacing, which "new look" and "all look" set, are
                // not among the members traced here.
                trace(a, label + " new format",
                    words({mem(var("n"), "font"), mem(var("n"), "size"), mem(var("n"), "color"), mem(var("n"), "bold"),
                        mem(var("n"), "italic"), mem(var("n"), "align"), mem(var("n"), "url"),
                        mem(var("n"), "leftMargin")}));
                // Text typed or set after markup takes the new text format.
                setMember(a, var(f), "text", text("z"));
                // The text is read back as markup because that spells out the format "z" was
                // given. This comes last in the loop, as setting the text replaces what the markup
                // made.
                trace(a, label + " then text", visible(mem(var(f), "htmlText")));
            }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextMarkupStart)
{
    expectTableMatches(kTextMarkupStart);
}

} // namespace
