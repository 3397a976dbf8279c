// Text fields as a person types into them, per movie version: characters,
// Backspace and Delete, the arrows, Enter in single- and multi-line fields,
// Tab leaving a field, maxChars and restrict on typed text, the change and
// scroll events of a field and its listeners, the bound variable and the
// selection after each key; and style sheets: parsed, set and made into
// formats.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;
namespace in = tableinput;
using fieldtables::concat;
using fieldtables::focused;
using fieldtables::framesFor;
using fieldtables::keys;

Expr boolean(bool b)
{
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}

// `x` with its line breaks written out: the trace would split the row.
Expr visible(Expr x)
{
    const auto replaced = [](Expr s, const char* from, const char* to) {
        return method(method(s, "split", {text(from)}), "join", {text(to)});
    };
    return replaced(replaced(x, "\r", "\\r"), "\n", "\\n");
}

// A field made by the script at (10, y), 200 pixels wide, taking input.
void inputField(Code& a, const std::string& name, int depth, int y, int height)
{
    run(a, method(var("_root"), "createTextField", {text(name), num(depth), num(10), num(y), num(200), num(height)}));
    setMember(a, var(name), "type", text("input"));
}

// o[event] = function (tf) { trace(label + " " + tf._name + " " + tf.text) }.
void changeTracer(Code& a, const Expr& o, const std::string& event, const std::string& label)
{
    Code body;
    traceIt(body, words({text(label), mem(var("tf"), "_name"), visible(mem(var("tf"), "text"))}));
    setMember(a, o, event, fn({"tf"}, body));
}

// Restrict patterns, one field each, each given the same keys.
const std::vector<std::string> kRestricts{
    "a-z", "^a-z", "A-Z0-9", "a\\-z", "\\^\\\\", "0-9^5", "a-z^b-y", "", "-a", "z-a"};
const std::initializer_list<const char*> kRestrictKeys{"a", "Z", "5", "-", "^", "\\", "b", "y"};

// The second player hears keys once the movie was clicked: a click where
// nothing is, then one on the first field, to the right of its text.
std::vector<std::string> typingInput()
{
    std::vector<std::string> out = concat({in::waits(12), in::click(530, 390), in::click(150, 20),
        keys({"a", "b", "c", "Backspace", "ArrowLeft", "ArrowLeft", "x", "Delete", "ArrowRight", "ArrowRight", "Enter",
            "Escape", "Q", "Tab"}),
        // The multi-line field: one line high, five characters at most.
        keys({"1", "Enter", "2", "3", "4", "5", "Backspace", "Tab"})});
    for (std::size_t i = 0; i < kRestricts.size(); ++i) {
        const std::vector<std::string> typed = concat({keys(kRestrictKeys), keys({"Tab"})});
        out.insert(out.end(), typed.begin(), typed.end());
    }
    return out;
}
const std::vector<std::string> kTypingInput = typingInput();

const BehaviourTable kTyping{"text-typing", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        Code a;
        inputField(a, "a", 1, 10, 20);
        setMember(a, var("a"), "variable", text("va"));
        inputField(a, "m", 2, 40, 20);
        setMember(a, var("m"), "multiline", boolean(true));
        setMember(a, var("m"), "maxChars", num(5));
        for (std::size_t i = 0; i < kRestricts.size(); ++i) {
            const std::string name = "r" + std::to_string(i);
            inputField(a, name, static_cast<int>(3 + i), static_cast<int>(70 + 30 * i), 20);
            setMember(a, var(name), "restrict", text(kRestricts[i]));
            Code kill;
            traceIt(kill, words({text("restrict '" + kRestricts[i] + "' gave"), mem(var("this"), "text")}));
            setMember(a, var(name), "onKillFocus", fn({"to"}, kill));
        }
        // The field hears its changes itself and through a listener.
        for (const char* field : {"a", "m"}) {
            changeTracer(a, var(field), "onChanged", "field onChanged");
            changeTracer(a, var(field), "onScroller", "field onScroller");
        }
        set(a, "fl", object({}));
        changeTracer(a, var("fl"), "onChanged", "listener onChanged");
        changeTracer(a, var("fl"), "onScroller", "listener onScroller");
        run(a, method(var("a"), "addListener", {var("fl")}));
        run(a, method(var("m"), "addListener", {var("fl")}));
        // A script's text is no change.
        setMember(a, var("a"), "text", text("s"));
        setMember(a, var("a"), "text", text(""));
        traceIt(a, words({text("set by script, va="), var("va")}));
        // After each key: the focus, its text, the selection, the variable.
        set(a, "kl", object({}));
        Code up;
        // Only the named keys: the second player hears a key for typed text too.
        const int character = up.newLabel();
        method(var("Key"), "getCode", {})(up);
        up.push(48.0).op(Less2).op(Not).branchIf(character);
        const Expr sel = method(var("Selection"), "getBeginIndex", {});
        traceIt(up, words({text("up"), method(var("Key"), "getCode", {}), method(var("Selection"), "getFocus", {}),
                        visible(mem(focused(), "text")),
                        cat(cat(cat(sel, text(",")), cat(method(var("Selection"), "getEndIndex", {}), text(","))),
                            method(var("Selection"), "getCaretIndex", {})),
                        cat(text("va="), var("va")), cat(text("scroll="), mem(focused(), "scroll")),
                        cat(text("maxscroll="), mem(focused(), "maxscroll"))}));
        // Escape selects "bx" in "abx" for the next key to replace.
        const int notEscape = up.newLabel();
        up.push(27.0);
        method(var("Key"), "getCode", {})(up);
        up.op(Equals2).op(Not).branchIf(notEscape);
        run(up, method(var("Selection"), "setSelection", {num(1), num(3)}));
        traceIt(up, words({text("selected"), method(var("Selection"), "getBeginIndex", {}),
                        method(var("Selection"), "getEndIndex", {}), method(var("Selection"), "getCaretIndex", {})}));
        up.bind(notEscape);
        up.bind(character);
        setMember(a, var("kl"), "onKeyUp", fn({}, up));
        run(a, method(var("Key"), "addListener", {var("kl")}));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kTypingInput), {}, kTypingInput};

TEST(BehaviourTables, TextTyping)
{
    expectTableMatches(kTyping);
}

// ------------------------------------------------------------ style sheets

Expr reg0()
{
    return [](Code& a) { a.pushRegister(0); };
}

// "name=value" of each member of `o`, sorted and joined by ';'.
Expr members(Expr o)
{
    return [o](Code& a) {
        set(a, "ob", o);
        set(a, "ks", make("Array", {}));
        const int top = a.newLabel(), done = a.newLabel();
        a.push("ob").op(GetVariable).op(Enumerate2);
        a.bind(top).storeRegister(0);
        a.record(Push, {push::Null}).op(Equals2).branchIf(done);
        run(a, method(var("ks"), "push", {cat(cat(reg0(), text("=")), [](Code& c) {
            c.push("ob").op(GetVariable).pushRegister(0).op(GetMember);
        })}));
        a.jump(top).bind(done);
        method(method(var("ks"), "sort", {}), "join", {text(";")})(a);
    };
}

// The settings of a TextFormat a style becomes.
Expr formatShown(Expr f)
{
    return [f](Code& a) {
        set(a, "fm", f);
        Expr out = text("");
        for (const char* n :
            {"font", "size", "color", "bold", "italic", "underline", "align", "leftMargin", "rightMargin", "indent",
                "leading", "blockIndent", "letterSpacing", "kerning", "display", "url", "target"})
            out = cat(out, cat(text(std::string(n) + "="), cat(mem(var("fm"), n), text(";"))));
        out(a);
    };
}

Expr styleSheet()
{
    return makeAt(var("TextField"), "StyleSheet", {});
}

Expr styleNames(Expr ss)
{
    return method(method(method(ss, "getStyleNames", {}), "sort", {}), "join", {text(",")});
}

void showStyle(Code& a, const std::string& label, const std::string& name)
{
    trace(a, label + " getStyle('" + name + "')", members(method(var("ss"), "getStyle", {text(name)})));
    trace(a, label + " transform('" + name + "')",
        formatShown(method(var("ss"), "transform", {method(var("ss"), "getStyle", {text(name)})})));
}

// Sheets parsed from text: what parseCSS answers, the styles' names, each
// style as kept and as the format it becomes.
struct CssRow {
    std::string css;
    std::vector<std::string> names;
};
const std::vector<CssRow> kCss{{"p { color: #ff0000; font-size: 12px; }", {"p"}},
    {".a{font-weight:bold;text-decoration:underline} .b {font-style:italic}", {".a", ".b"}},
    {"h1, h2 { margin-left: 5px; }", {"h1", "h2"}}, {"a:hover { color: #00FF00 }", {"a:hover"}},
    {"p { color: red; }", {"p"}}, {"p { font-family: Arial, _sans; display: block; text-align: center; }", {"p"}},
    {"broken {", {"broken"}}, {"", {}}, {"p { color: #ff0000 } /* note */ q { x-y-z: 1 }", {"p", "q"}},
    {"P { COLOR: #FF0000 }", {"P", "p"}}, {"p { font-size: 12 } p { color: #00f }", {"p"}},
    {"p{color:#ff0000;;}", {"p"}}, {"p { text-indent: 3px; leading: 4; letter-spacing: 1.5; kerning: true }", {"p"}},
    {"p { margin-right: 7; font-weight: normal; font-style: normal; text-decoration: none }", {"p"}},
    {"p color: #ff0000 }", {"p", "p color: #ff0000"}}};

// Styles a script sets, odd ones too, and formats made of objects.
const std::vector<std::pair<std::string, Expr>> kSetStyles{
    {"object", object({{"color", text("#ff0000")}, {"fontSize", text("12px")}, {"fontWeight", text("bold")}})},
    {"null", null()}, {"string", text("text")}, {"number", num(5)}, {"undefined", undef()},
    {"array", make("Array", {num(1), num(2)})}};
const std::vector<std::pair<std::string, Expr>> kTransforms{{"null", null()}, {"{}", object({})},
    {"color red", object({{"color", text("red")}})}, {"color #12", object({{"color", text("#12")}})},
    {"color 0xff", object({{"color", text("0xff")}})}, {"fontSize 12px", object({{"fontSize", text("12px")}})},
    {"fontSize abc", object({{"fontSize", text("abc")}})}, {"fontSize 9.6", object({{"fontSize", num(9.6)}})},
    {"textAlign justify", object({{"textAlign", text("justify")}})},
    {"textAlign RIGHT", object({{"textAlign", text("RIGHT")}})}, {"marginLeft 5", object({{"marginLeft", text("5")}})},
    {"fontWeight 700", object({{"fontWeight", text("700")}})},
    {"fontStyle ITALIC", object({{"fontStyle", text("ITALIC")}})},
    {"display inline", object({{"display", text("inline")}})}, {"display none", object({{"display", text("none")}})},
    {"kerning true", object({{"kerning", text("true")}})}, {"kerning 1", object({{"kerning", num(1)}})},
    {"letterSpacing 1.5", object({{"letterSpacing", text("1.5")}})},
    {"fontFamily list", object({{"fontFamily", text("Arial, Verdana")}})},
    {"textDecoration underline", object({{"textDecoration", text("underline")}})}};

const BehaviourTable kStyleSheets{
    "text-style-sheet", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        for (std::size_t i = 0; i < kCss.size(); ++i) {
            const std::string label = "css" + std::to_string(i);
            set(a, "ss", styleSheet());
            trace(a, label + " parseCSS '" + kCss[i].css + "'", method(var("ss"), "parseCSS", {text(kCss[i].css)}));
            trace(a, label + " names", styleNames(var("ss")));
            for (const std::string& n : kCss[i].names)
                showStyle(a, label, n);
        }
        set(a, "ss", styleSheet());
        for (const auto& [label, value] : kSetStyles) {
            run(a, method(var("ss"), "setStyle", {text(label), value}));
            trace(a, "setStyle " + label + " names", styleNames(var("ss")));
            trace(a, "setStyle " + label + " typeof", typeOf(method(var("ss"), "getStyle", {text(label)})));
            showStyle(a, "setStyle", label);
        }
        trace(a, "getStyle of none", typeOf(method(var("ss"), "getStyle", {text("none")})));
        // What the sheet keeps is a copy, both ways.
        set(a, "o", object({{"color", text("#ff0000")}}));
        run(a, method(var("ss"), "setStyle", {text("m"), var("o")}));
        setMember(a, var("o"), "color", text("#00ff00"));
        trace(a, "after the object changed", mem(method(var("ss"), "getStyle", {text("m")}), "color"));
        setMember(a, method(var("ss"), "getStyle", {text("m")}), "color", text("#0000ff"));
        trace(a, "after the answer changed", mem(method(var("ss"), "getStyle", {text("m")}), "color"));
        run(a, method(var("ss"), "clear", {}));
        trace(a, "cleared names", styleNames(var("ss")));
        for (const auto& [label, value] : kTransforms)
            trace(a, "transform " + label, formatShown(method(var("ss"), "transform", {value})));
        trace(a, "transform of null is", typeOf(method(var("ss"), "transform", {null()})));
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextStyleSheet)
{
    expectTableMatches(kStyleSheets);
}

} // namespace
