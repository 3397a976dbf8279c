// Text going into a field and coming out of it, per movie version: plain
// text read back as markup (html off and on), markup read back as text and
// as the player's own markup, line breaks, and the format an empty field
// starts with.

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

void readBack(Code& a, const std::string& label, const std::string& field)
{
    readMarkup(a, label, field);
    trace(a, label + " length", mem(var(field), "length"));
}

// Plain text put into a field with html off and on.
const std::vector<std::string> kPlain = {
    "", "abc", "a<b>c", "a&b;", "a\rb", "a\nb", "a\r\nb", "  two  spaces  ", "\"q\" 'a'", "\xc3\xa9t\xc3\xa9"};

// Markup put into an html field.
const std::vector<std::string> kMarkup = {"<font color='#ff0000'>red</font>",
    "<FONT COLOR=\"#00FF00\" SIZE=\"20\">g</FONT>", "<p>a</p><p>b</p>", "<b>bold</b> <i>it</i> <u>un</u>", "a<br>b",
    "a<br/>b", "<font size='20'><p>x</p></font>", "<p><font face='Arial'>x</font></p>",
    "<font face='Arial'>a<font size='30'>b</font>c</font>", "&lt;&gt;&amp;&quot;&apos;", "&nbsp;&#65;&#x42;&unknown;",
    "a  \n  b\tc", "<p align='center'>c</p>", "<li>item</li>", "<a href='http://x/'>link</a>",
    "<unknown>kept</unknown>", "a<b", "a > b", "<textformat leftmargin='5'>t</textformat>",
    "<p>  one  </p>  <p>  two</p>", "x\ry\nz"};

const BehaviourTable kTextHtml{"text-html", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
                                   Code a;
                                   int depth = 1;
                                   for (const bool html : {false, true})
                                       for (const std::string& s : kPlain) {
                                           const std::string f = nextField(a, depth);
                                           setMember(a, var(f), "html", boolean(html));
                                           setMember(a, var(f), "text", text(s));
                                           readBack(
                                               a, std::string(html ? "html " : "plain ") + "'" + shown(s) + "'", f);
                                       }
                                   // Markup given to a field that does not read it is kept as its text.
                                   for (const std::string& s : {std::string("<b>x</b>"), std::string("a<br>b")}) {
                                       const std::string f = nextField(a, depth);
                                       setMember(a, var(f), "htmlText", text(s));
                                       readBack(a, "html off htmlText='" + shown(s) + "'", f);
                                   }
                                   markupRows(a, depth, kMarkup, readBack);
                                   movie.doAction(a.actions()).showFrame();
                               }};

TEST(BehaviourTables, TextFieldHtml)
{
    expectTableMatches(kTextHtml);
}

// Every field of the format an empty field gives the text to come, on a
// field made by script and one placed on the timeline.
const BehaviourTable kTextFormatDefault{
    "text-format-default", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        fieldtables::placeField(movie, "placed");
        Code a;
        fieldtables::makeField(a, "created", 2);
        const std::string getter = "getNewTextFormat";
        for (const char* field : {"created", "placed"}) {
            set(a, "tf", method(var(field), getter, {}));
            for (const char* n : {"font", "size", "color", "url", "target", "bold", "italic", "underline", "align",
                     "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "bullet", "tabStops", "kerning",
                     "letterSpacing", "display"})
                trace(a, std::string(field) + " " + getter + " " + n,
                    cat(cat(mem(var("tf"), n), text(" ")), typeOf(mem(var("tf"), n))));
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextFormatDefault)
{
    expectTableMatches(kTextFormatDefault);
}

} // namespace
