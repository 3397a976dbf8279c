// A StyleSheet keeps its styles by name, reads CSS text and makes TextFormats of styles.

#include "Player/Script/Classes/CssSheet.h"
#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> runScript(const std::string& src)
{
    swf::SwfBuilder b(8);
    b.doAction(swf::hostile::compile(src)).showFrame();
    return playTraces(b);
}

TEST(ScriptFileAndTextClasses, StyleSheetKeepsStylesByName)
{
    // s = new TextField.StyleSheet(); s.setStyle("h", {color: "#f00"});
    // trace(s.getStyle("h").color); trace(s.getStyleNames()); s.clear(); trace(s.getStyle("h"));
    EXPECT_EQ(runScript("'s' 0 'TextField' get 'StyleSheet' newm set "
                        "'color' '#f00' 1 obj 'h' 2 's' get 'setStyle' callm pop "
                        "'h' 1 's' get 'getStyle' callm 'color' getm trace 0 's' get 'getStyleNames' callm trace "
                        "0 's' get 'clear' callm pop 'h' 1 's' get 'getStyle' callm trace"),
        (std::vector<std::string>{"#f00", "h", "null"}));
}

// Each rule as "selector{name=value;...}", or "fail" for a refused sheet.
std::string rulesText(std::string_view css)
{
    const auto rules = flash::parseCss(css, 8);
    if (!rules)
        return "fail";
    std::string out;
    for (const auto& rule : *rules) {
        out += rule.selector + "{";
        for (const auto& [name, value] : rule.properties)
            out += name + "=" + value + ";";
        out += "}";
    }
    return out;
}

TEST(ScriptFileAndTextClasses, CssSheetsReadAsTheRulesTheyName)
{
    const struct {
        const char* css;
        const char* rules;
    } cases[] = {
        {"one { color: red; }", "one{color=red;}"},
        {" a , b {kerning: 5 }", "a{kerning=5 ;}b{kerning=5 ;}"}, // values keep trailing space
        {"k {  name  :   a  b  }", "k{name  =a  b  ;}"},
        {"k {font-size: 1; x--y: 2; UP-CASE: 3}", "k{fontSize=1;x-y=2;UPCASE=3;}"},
        {"a}{}", "a}{}"},                         // a selector runs to its brace
        {"a{", "a{}"},                            // an open block ends with the sheet
        {"a{key:;", "a{key=;}"}, {"a{:}", "a{}"}, // nameless pairs go
        {"e{key;other: v;}", "e{key;other=v;}"},  // names run to their colon
        {"a{name}b{:value}", "a{name}b{=value;}"}, {"g{k:v; }", "g{k=v;}"}, {"", ""},
        {"one { color: blue; }; junk", "fail"}, // one bad rule spoils the sheet
        {"long key { k: 5 }", "fail"},          // no descendant selectors
        {"a, { k: 5 }", "fail"}, {"{color:}", "fail"}, {"name", "fail"}, {"a{name}", "fail"}, {"a{k:v", "fail"},
        {"a{:", "fail"}, {"d{k: v;;}", "fail"}, {"k {a b: v}", "fail"},
        {"a{}b{}c{}d{}e{}f{}g{}h{}i{}", "fail"}, // past the rule cap
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulesText(c.css), c.rules) << c.css;
    // Hostile sizes cost one pass and nothing deeper.
    EXPECT_EQ(rulesText(std::string(1 << 20, '{')), "fail");
    EXPECT_EQ(rulesText("a{" + std::string(1 << 20, ';')), "fail");
}

TEST(ScriptFileAndTextClasses, StyleSheetTransformReadsCssProperties)
{
    const struct {
        const char* style; // the object's fields, in the stack notation
        const char* field;
        const char* value;
    } cases[] = {
        {"'color' '#faFAfa' 1", "color", "16448250"},
        {"'color' '#456' 1", "color", "null"},
        {"'color' ' #faFAfa' 1", "color", "null"},
        {"'fontFamily' '  A  ,, B ' 1", "font", "A  ,B "},
        {"'fontFamily' 0 1", "font", "null"},
        {"'fontSize' '42px' 1", "size", "42"},
        {"'fontSize' -5 1", "size", "null"},
        {"'fontSize' 0.5 1", "size", "null"},
        {"'fontStyle' 'italic' 1", "italic", "true"},
        {"'fontStyle' 'Italic' 1", "italic", "null"},
        {"'fontWeight' 'normal' 1", "bold", "false"},
        {"'kerning' 'true' 1", "kerning", "true"},
        {"'kerning' true 1", "kerning", "false"},
        {"'kerning' ' -10' 1", "kerning", "true"},
        {"'kerning' 0.5 1", "kerning", "false"},
        {"'display' 'inline' 1", "display", "inline"},
        {"'display' 'Inline' 1", "display", "block"},
        {"'leading' 1.9 1", "leading", "1"},
        {"'leading' 'x' 1", "leading", "0"},
        {"'letterSpacing' 'x' 1", "letterSpacing", "NaN"},
        {"'marginLeft' -5 1", "leftMargin", "0"},
        {"'marginRight' '10 suffix' 1", "rightMargin", "10"},
        {"'textAlign' 'CenTeR' 1", "align", "center"},
        {"'textAlign' ' center' 1", "align", "null"},
        {"'textDecoration' 'underline' 1", "underline", "true"},
        {"0", "kerning", "false"},
    };
    for (const auto& c : cases) {
        // trace(new TextField.StyleSheet().transform({...})[field]);
        const std::string src = std::string(c.style) + " obj 1 0 'TextField' get 'StyleSheet' newm 'transform' callm '"
                                + c.field + "' getm trace";
        EXPECT_EQ(runScript(src), (std::vector<std::string>{c.value})) << c.style;
    }
    // Nothing to read is no format at all.
    EXPECT_EQ(runScript("null 1 0 'TextField' get 'StyleSheet' newm 'transform' callm trace"),
        (std::vector<std::string>{"null"}));
}

TEST(ScriptFileAndTextClasses, StyleSheetKeepsCopiesAndTransformsThem)
{
    // s.transform is replaced to show what it is given; setStyle and parseCSS
    // both keep a copy and hand it over; a sheet that does not read changes nothing.
    EXPECT_EQ(runScript("'s' 0 'TextField' get 'StyleSheet' newm set "
                        "'s' get 'transform' (v){ 'v' get trace 'v' get ret } setm "
                        "'o' 'k' 1 1 obj set "
                        "'o' get 'x' 2 's' get 'setStyle' callm pop "
                        "'x' 1 's' get 'getStyle' callm 'k' getm trace "
                        "null 'n' 2 's' get 'setStyle' callm pop "
                        "'a{k:v}' 1 's' get 'parseCSS' callm trace "
                        "'a{k' 1 's' get 'parseCSS' callm trace "
                        "'a' 1 's' get 'getStyle' callm 'k' getm trace "
                        "0 's' get 'getStyleNames' callm trace"),
        (std::vector<std::string>{"[object Object]", "1", "null", "[object Object]", "true", "false", "v", "x,n,a"}));
}

TEST(ScriptFileAndTextClasses, FieldWithStyleSheetTakesMarkupAndKeepsIt)
{
    // _root.createTextField("t", 1, 0, 0, 100, 20); then each case's steps;
    // trace(t.styleSheet); trace(t.text); trace(t.htmlText).
    const std::string field = "20 100 0 0 1 't' 6 '_root' get 'createTextField' callm pop ";
    const std::string sheet = "0 'TextField' get 'StyleSheet' newm";
    const std::string show = "'t' get 'styleSheet' getm trace 't' get 'text' getm trace 't' get 'htmlText' getm trace";
    const struct {
        std::string steps;
        std::vector<std::string> traced;
    } cases[] = {
        // Only objects that are no clips are sheets.
        {"'t' get 'styleSheet' 4 setm 't' get 'text' 'a' setm", {"undefined", "a", "a"}},
        {"'t' get 'styleSheet' '_root' get setm", {"undefined", "", ""}},
        // With a sheet, text and htmlText both take markup, and htmlText reads it back as given.
        {"'t' get 'styleSheet' " + sheet + " setm 't' get 'text' '<b>a</b>' setm",
            {"[object Object]", "a", "<b>a</b>"}},
        {"'t' get 'styleSheet' " + sheet + " setm 't' get 'htmlText' '<p>a</p>' setm",
            {"[object Object]", "a", "<p>a</p>"}},
        // Taking the sheet away keeps the text and forgets the markup.
        {"'t' get 'styleSheet' " + sheet + " setm 't' get 'htmlText' '<b>a</b>' setm 't' get 'styleSheet' null setm",
            {"undefined", "a", "a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> want = c.traced;
        EXPECT_EQ(runScript(field + c.steps + " " + show), want) << c.steps;
    }
}

} // namespace
