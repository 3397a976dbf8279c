// The Selection class over text fields, per movie version: setSelection with
// odd arguments on each kind of field, with and without the focus; the focus
// given to fields that cannot be selected; and where the selection is left
// when a script sets, replaces or shrinks the text under it.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;
using fieldtables::concat;
using fieldtables::focused;
using fieldtables::framesFor;
using fieldtables::keys;
using fieldtables::visible;

// The three calls name no field: they ask about whichever one has the focus, and read -1 when none
// has. As an expression it is evaluated where it is traced, so one helper serves before and after
// a change.
Expr selection()
{
    return words({method(var("Selection"), "getBeginIndex", {}), method(var("Selection"), "getEndIndex", {}),
        method(var("Selection"), "getCaretIndex", {})});
}

void showSelection(Code& a, const std::string& label)
{
    trace(a, label, selection());
}

// Nothing happens until the result is passed to run, which drops what setFocus returns, or to a
// trace, which prints it.
Expr focusGiven(Expr target)
{
    return method(var("Selection"), "setFocus", {target});
}

// A field made by the script at (0, y), 200 by 40, holding `content`.
void field(Code& a, const std::string& name, int depth, const std::string& content)
{
    // The position comes from the depth, so fields at successive depths are stacked without
    // overlapping: depth 1 sits at y 40 and depth 5 at y 200.
    run(a,
        method(var("_root"), "createTextField", {text(name), num(depth), num(0), num(40 * depth), num(200), num(40)}));
    setMember(a, var(name), "type", text("input"));
    setMember(a, var(name), "text", text(content));
}

// setSelection's arguments, odd ones too, over six characters.
const std::vector<std::pair<std::string, std::vector<Expr>>> kRanges{{"(1, 3)", {num(1), num(3)}},
    {"(3, 1)", {num(3), num(1)}}, {"(-2, 2)", {num(-2), num(2)}}, {"(2, -1)", {num(2), num(-1)}},
    {"(2, 100)", {num(2), num(100)}}, {"(100, 2)", {num(100), num(2)}}, {"(100, 200)", {num(100), num(200)}},
    {"(NaN, 2)", {nan(), num(2)}}, {"(2, NaN)", {num(2), nan()}}, {"('1', '4')", {text("1"), text("4")}},
    {"('x', 3)", {text("x"), num(3)}}, {"(1.5, 3.7)", {num(1.5), num(3.7)}}, {"(-1.5, 2.5)", {num(-1.5), num(2.5)}},
    {"(4)", {num(4)}}, {"()", {}}, {"(undefined, 3)", {undef(), num(3)}}, {"(null, 3)", {null(), num(3)}},
    {"(true, 3)", {boolean(true), num(3)}}, {"(4, 4)", {num(4), num(4)}}, {"(6, 0)", {num(6), num(0)}},
    {"(Infinity, 0)", {op2(num(1), num(0), Divide), num(0)}}};

// The fields each range is tried on, by name, with what they hold.
struct Kind {
    // Serves as the instance name, the variable the scripts use and the label in the table.
    std::string name;
    std::string content;
    // Turns the plain input field into this kind. It may be empty, and has to be tested before the
    // call, since calling an empty std::function throws.
    std::function<void(Code&)> make;
};

// Each lambda spells out its field's name again, so the two must agree. "multi" holds eight
// characters counting its two breaks, where the others hold six, so an end of 100 overshoots by a
// different amount there.
const std::vector<Kind> kKinds{{"single", "abcdef", {}},
    {"multi", "ab\rcd\ref", [](Code& a) { setMember(a, var("multi"), "multiline", boolean(true)); }},
    {"password", "abcdef", [](Code& a) { setMember(a, var("password"), "password", boolean(true)); }},
    {"dynamic", "abcdef", [](Code& a) { setMember(a, var("dynamic"), "type", text("dynamic")); }},
    {"unselectable", "abcdef", [](Code& a) { setMember(a, var("unselectable"), "selectable", boolean(false)); }}};

// Works on whatever field has the focus; the label only says which one the caller meant.
void rangesOn(Code& a, const std::string& label)
{
    for (const auto& [args, values] : kRanges) {
        // Puts the selection back to a known place. A call that is ignored then reads as 0, 0 and
        // cannot be mistaken for the result of the row before.
        run(a, method(var("Selection"), "setSelection", {num(0), num(0)}));
        run(a, method(var("Selection"), "setSelection", values));
        showSelection(a, label + " setSelection" + args);
    }
}

// After setSelection(1, 4) on "abcdef", what each change to the text leaves.
const std::vector<std::pair<std::string, std::function<void(Code&)>>> kChanges{
    {"text set longer", [](Code& a) { setMember(a, var("single"), "text", text("abcdefghij")); }},
    {"text set shorter", [](Code& a) { setMember(a, var("single"), "text", text("abc")); }},
    {"text set to one", [](Code& a) { setMember(a, var("single"), "text", text("x")); }},
    {"text set empty", [](Code& a) { setMember(a, var("single"), "text", text("")); }},
    {"text set the same", [](Code& a) { setMember(a, var("single"), "text", text("abcdef")); }},
    {"htmlText set", [](Code& a) { setMember(a, var("single"), "htmlText", text("<b>ab</b>")); }},
    {"replaceSel('XY')", [](Code& a) { run(a, method(var("single"), "replaceSel", {text("XY")})); }},
    {"replaceSel('')", [](Code& a) { run(a, method(var("single"), "replaceSel", {text("")})); }},
    {"replaceText before",
        [](Code& a) {
            // Replaces one character ahead of the selection with three, giving "QQQbcdef". The
            // letters b to d now stand at 3 to 6, so a selection that follows its text reads
            // differently from one that keeps its numbers.
            run(a, method(var("single"), "replaceText", {num(0), num(1), text("QQQ")}));
        }},
    {"replaceText after",
        [](Code& a) {
            // Replaces only the f, past the selected part, so b to d keep their indexes 1 to 4 in
            // "abcdeQQQ".
            run(a, method(var("single"), "replaceText", {num(5), num(6), text("QQQ")}));
        }},
    {"replaceText over",
        [](Code& a) {
            // Takes the c out from inside the selection. "abdef" is left, with the surviving b and
            // d at 1 to 3.
            run(a, method(var("single"), "replaceText", {num(2), num(3), text("")}));
        }},
    {"replaceText all",
        [](Code& a) {
            // One character is left, so the old end at 4 now lies past the text.
            run(a, method(var("single"), "replaceText", {num(0), num(6), text("z")}));
        }},
    {"variable set", [](Code& a) { set(a, "bound", text("ab")); }},
    {"maxChars 2", [](Code& a) { setMember(a, var("single"), "maxChars", num(2)); }},
    {"restrict 'a'", [](Code& a) { setMember(a, var("single"), "restrict", text("a")); }},
    {"selectable false", [](Code& a) { setMember(a, var("single"), "selectable", boolean(false)); }},
    {"type dynamic", [](Code& a) { setMember(a, var("single"), "type", text("dynamic")); }},
    {"multiline", [](Code& a) { setMember(a, var("single"), "multiline", boolean(true)); }},
    {"password", [](Code& a) { setMember(a, var("single"), "password", boolean(true)); }}};

// Everything runs in a single frame and on the same fields, so each part inherits the focus and
// properties the part before left. The pass without focus has to come first, before any setFocus.
const BehaviourTable kSelection{
    "text-selection", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        int depth = 1;
        for (const Kind& k : kKinds) {
            field(a, k.name, depth++, k.content);
            if (k.make)
                k.make(a);
        }
        showSelection(a, "no focus");
        rangesOn(a, "no focus");
        // The labels name the field that was asked for. If a field refuses the focus, the rows
        // under its name describe whatever getFocus reports instead, which is why that is traced
        // beside the result.
        for (const Kind& k : kKinds) {
            trace(a, "setFocus(" + k.name + ")",
                words({focusGiven(var(k.name)), method(var("Selection"), "getFocus", {})}));
            // Read before any setSelection, this shows what gaining the focus selects by itself.
            showSelection(a, k.name + " focused");
            rangesOn(a, k.name);
        }
        // A field made unselectable while it holds the focus and a selection.
        run(a, focusGiven(var("single")));
        run(a, method(var("Selection"), "setSelection", {num(1), num(4)}));
        setMember(a, var("single"), "selectable", boolean(false));
        trace(a, "made unselectable", words({method(var("Selection"), "getFocus", {}), selection()}));
        // Differs from the 1 to 4 selected before, so the reading tells whether an unselectable
        // field still takes a new selection or keeps the old one.
        run(a, method(var("Selection"), "setSelection", {num(2), num(3)}));
        showSelection(a, "made unselectable setSelection(2, 3)");
        // Put back, because the remaining parts work on this field again.
        setMember(a, var("single"), "selectable", boolean(true));
        // The selection a field keeps while another has the focus.
        run(a, method(var("Selection"), "setSelection", {num(1), num(4)}));
        // The next reading is about "multi". What "single" kept of its 1 to 4 shows only once the
        // focus returns to it, first from another field and then from none.
        run(a, focusGiven(var("multi")));
        showSelection(a, "focus moved on");
        run(a, focusGiven(var("single")));
        showSelection(a, "focus back");
        run(a, focusGiven(null()));
        showSelection(a, "focus dropped");
        run(a, focusGiven(var("single")));
        showSelection(a, "focus back again");
        // What each change to the text leaves of the selection.
        setMember(a, var("single"), "variable", text("bound"));
        // The focus given to "single" just above is not given again inside the loop. The "variable
        // set" row also needs the binding to "bound" made before it, since that change writes the
        // variable and never touches the field.
        for (const auto& [label, change] : kChanges) {
            setMember(a, var("single"), "text", text("abcdef"));
            run(a, method(var("Selection"), "setSelection", {num(1), num(4)}));
            change(a);
            trace(a, label, words({visible(mem(var("single"), "text")), selection()}));
            // Longer than any text used here, the longest being ten characters, so the end that
            // comes back shows how far a selection can reach after the change.
            run(a, method(var("Selection"), "setSelection", {num(0), num(100)}));
            showSelection(a, label + " then all");
            // Undoes what the changes may have set; otherwise a limit such as maxChars 2 would
            // carry over into every later row. A change to another property needs its own reset
            // here.
            setMember(a, var("single"), "maxChars", null());
            setMember(a, var("single"), "restrict", null());
            setMember(a, var("single"), "selectable", boolean(true));
            setMember(a, var("single"), "type", text("input"));
            setMember(a, var("single"), "multiline", boolean(false));
            setMember(a, var("single"), "password", boolean(false));
        }
        // The field removed under its selection.
        run(a, method(var("Selection"), "setSelection", {num(1), num(4)}));
        // Removed while it has the focus and a selection, so the last trace shows what both read
        // once their field is gone.
        run(a, method(var("single"), "removeTextField", {}));
        trace(a, "removed", words({method(var("Selection"), "getFocus", {}), selection()}));
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextSelection)
{
    expectTableMatches(kSelection);
}

// ------------------------------------------------------------ under the keys

namespace in = tableinput;

// Keys with Shift held down.
std::vector<std::string> shifted(std::initializer_list<const char*> names)
{
    // Shift is released before the sequence ends, so keys that follow are plain again.
    return concat({{in::keyDown("Shift"), in::wait()}, keys(names), {in::keyUp("Shift"), in::wait()}});
}

// Escape starts a row: the focused field holds "abcab" again, and the next
// of these ranges is selected.
const std::vector<std::pair<int, int>> kEscapeRanges{{1, 3}, {4, 1}, {2, 0}, {1, 4}, {1, 4}, {1, 4}, {4, 1}, {3, 3},
    {3, 3}, {2, 2}, {0, 5}, {1, 3}, {4, 4}, {0, 5}, {1, 2}, {2, 2}, {0, 5}, {1, 3}};

// Holds 18 Escapes, one for each entry of kEscapeRanges, taken in order; adding or dropping an
// Escape shifts the ranges of all later rows. The first selects 1 to 3 in "abcab", so the Delete
// after it leaves "aab".
std::vector<std::string> editingInput()
{
    // The first click lands outside all three fields. The second, at y 20, falls in the top one,
    // which spans y 10 to 30, so typing starts there and Tab moves on.
    return concat({in::waits(12), in::click(530, 390), in::click(150, 20),
        // The single-line field, unrestricted.
        keys({"Home", "End"}), shifted({"ArrowLeft", "ArrowLeft"}), keys({"Backspace"}),
        keys({"Escape", "Delete", "Escape", "Backspace", "Escape", "X", "Escape", "ArrowLeft", "Escape", "ArrowRight",
            "Escape", "Home", "Escape", "End", "Escape"}),
        shifted({"Home"}), keys({"Escape"}), shifted({"End", "ArrowLeft"}), keys({"Escape"}),
        shifted({"ArrowRight", "ArrowRight"}), keys({"Z", "Tab"}),
        // Restricted to a-c, five characters at most.
        keys({"z", "Escape", "z", "Escape", "b", "Escape", "c", "Escape", "Q", "Escape", "a", "Escape", "Backspace",
            "Escape", "Delete", "Tab"}),
        // Restricted, then let free by null.
        keys({"z", "Q", "Escape", "z", "Tab"})});
}
// Has to stay above kSelectTyping, whose initialiser reads it: objects at namespace scope are
// initialised in the order they are defined in a file.
const std::vector<std::string> kEditingInput = editingInput();

// The keys' and the changes' events, in the order they come.
void hearEditing(Code& a)
{
    Code changed;
    traceIt(changed, words({text("changed"), mem(var("tf"), "_name"), mem(var("tf"), "text"), selection()}));
    Code heard;
    traceIt(heard, words({text("listener heard"), mem(var("tf"), "_name"), mem(var("tf"), "text")}));
    set(a, "fl", object({{"onChanged", fn({"tf"}, heard)}}));
    // Every field gets a handler of its own and the same shared listener, so the trace shows which
    // of the two hears a change first. The tf passed in says which field it was.
    for (const char* f : {"a", "r", "n"}) {
        setMember(a, var(f), "onChanged", fn({"tf"}, changed));
        run(a, method(var(f), "addListener", {var("fl")}));
    }
    const Expr code = method(var("Key"), "getCode", {});
    // Shift and the typed characters (heard as keys by the second player alone) go unheard.
    const auto named = [code](Code& c, const std::function<void(Code&)>& then) {
        // Lets through codes below 48 except 16. Escape, 27, passes both tests and reaches the
        // body; X, 88, stops at the first and Shift at the second. Both jumps land on the label
        // bound after the body.
        const int skip = c.newLabel();
        code(c);
        c.push(48.0).op(Less2).op(Not).branchIf(skip);
        code(c);
        c.push(16.0).op(Equals2).branchIf(skip);
        then(c);
        c.bind(skip);
    };
    Code down;
    named(down, [code](Code& c) { traceIt(c, words({text("down"), code, mem(focused(), "text"), selection()})); });
    Code up;
    named(up, [code](Code& c) {
        // Traced before the Escape branch resets anything, so it shows how the row ended. The
        // focus is included because Tab moves it.
        traceIt(c,
            words({text("up"), code, method(var("Selection"), "getFocus", {}), mem(focused(), "text"), selection()}));
        const int notEscape = c.newLabel();
        code(c);
        c.push(27.0).op(Equals2).op(Not).branchIf(notEscape);
        // The text comes first, because the ranges count over the five characters of "abcab". The
        // range is an expression read from ranges[0], so shift must wait until setSelection has
        // used it.
        setMember(c, focused(), "text", text("abcab"));
        const Expr range = mem(var("ranges"), "0");
        run(c, method(var("Selection"), "setSelection", {mem(range, "0"), mem(range, "1")}));
        run(c, method(var("ranges"), "shift", {}));
        traceIt(c, words({text("row"), mem(focused(), "text"), selection()}));
        c.bind(notEscape);
    });
    set(a, "kl", object({{"onKeyDown", fn({}, down)}, {"onKeyUp", fn({}, up)}}));
    run(a, method(var("Key"), "addListener", {var("kl")}));
}

const BehaviourTable kSelectTyping{"text-select-typing", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        Code a;
        std::vector<Expr> ranges;
        // Hands the C++ pairs to the movie as a script array of two-element arrays, which the
        // Escape branch uses up from the front.
        for (const auto& [from, to] : kEscapeRanges)
            ranges.push_back(list({num(from), num(to)}));
        set(a, "ranges", list(ranges));
        const std::vector<std::string> names{"a", "r", "n"};
        double depth = 1;
        for (const std::string& f : names) {
            // Tops come out at 10, 40 and 70 for the three depths. The click in editingInput
            // relies on the first, so moving the fields means moving the click.
            run(a, method(var("_root"), "createTextField",
                       {text(f), num(depth), num(10), num(30 * depth - 20), num(200), num(20)}));
            ++depth;
            setMember(a, var(f), "type", text("input"));
            setMember(a, var(f), "text", text("abcab"));
        }
        setMember(a, var("r"), "restrict", text("a-c"));
        // "abcab" already fills the five. A key typed at a bare caret finds no room, while one
        // typed over the range 1 to 3 frees two characters first and leaves "abab".
        setMember(a, var("r"), "maxChars", num(5));
        // Sets a restriction only so that null has something to lift; the typeof traced next shows
        // how the property then reads.
        setMember(a, var("n"), "restrict", text("abc"));
        setMember(a, var("n"), "restrict", null());
        trace(a, "restrict null reads", typeOf(mem(var("n"), "restrict")));
        // Comes after the fields exist, since it adds listeners to them, and after their first
        // text, so those writes are not heard.
        hearEditing(a);
        a.op(Stop);
        movie.doAction(a.actions()).showFrame();
    },
    framesFor(kEditingInput), {}, kEditingInput};

TEST(BehaviourTables, TextSelectTyping)
{
    expectTableMatches(kSelectTyping);
}

} // namespace
