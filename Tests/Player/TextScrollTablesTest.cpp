// Text fields' scrolling and their events, per movie version: the scroll
// measures as the text grows and shrinks and as scripts write odd values to
// them; onChanged and onScroller heard by the field and by its listeners,
// for each kind of change a script makes; replaceSel and replaceText with
// odd ranges, under restrict and maxChars.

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

// A field `name` at `depth`, 60 by 40 pixels: two lines of text show.
void smallField(Code& a, const std::string& name, int depth, bool multiline, bool wrap)
{
    // The field lands on _root under its own name, so the rest of the code reaches it as a plain
    // variable. Each caller needs a depth of its own, since creating a field at a depth already
    // taken replaces what stands there.
    run(a, method(var("_root"), "createTextField", {text(name), num(depth), num(0), num(0), num(60), num(40)}));
    setMember(a, var(name), "multiline", boolean(multiline));
    setMember(a, var(name), "wordWrap", boolean(wrap));
}

// Builds one expression holding five readings, evaluated in the movie each time it is traced.
// maxhscroll enters only as whether it is above zero, so its exact pixel width never reaches the
// table.
Expr measures(const std::string& f)
{
    return words({mem(var(f), "scroll"), mem(var(f), "maxscroll"), mem(var(f), "bottomScroll"), mem(var(f), "hscroll"),
        op2(mem(var(f), "maxhscroll"), num(0), Greater)});
}

// Six lines, the second much longer than the others, so the text overflows both ways. With two
// lines showing in a multiline field without wrapping, the last top line is 6 - 2 + 1 = 5: 3 lies
// inside the scroll range and 100 beyond it.
const std::string kLines = "l1\rl2 word word word\rl3\rl4\rl5\rl6";

// Values written to scroll and hscroll.
const std::vector<std::pair<std::string, Expr>> kOdd = {{"3", num(3)}, {"100", num(100)}, {"-1", num(-1)},
    {"0", num(0)}, {"2.7", num(2.7)}, {"'4'", text("4")}, {"'x'", text("x")}, {"NaN", nan()},
    {"Infinity", op2(num(1), num(0), Divide)}, {"undefined", undef()}};

// handler(a0, a1): traces who hears which event, with what.
Expr hearer(const std::string& label)
{
    // arguments.length counts what was really passed, whatever the two declared parameters
    // suggest. Comparing a0 with this tells a call made on the field itself from one made on a
    // separate listener object.
    Code body;
    traceIt(body, words({text(label), mem(var("arguments"), "length"), mem(var("a0"), "_name"),
                      op2(var("a0"), var("this"), Equals2), typeOf(var("a1")), visible(mem(var("a0"), "text"))}));
    return fn({"a0", "a1"}, body);
}

// Each step a frame of its own: an event heard late still shows whose it is.
std::vector<std::function<void(Code&)>> eventSteps()
{
    // An expression, not a value: e does not exist yet when this is built, and the list is read
    // afresh at each trace. The lambda below takes it by copy, because the steps run after this
    // function has returned and a reference would dangle.
    const Expr listeners = mem(var("e"), "_listeners");
    const auto listed = [listeners](Code& a, const std::string& label) {
        trace(a, label,
            words({typeOf(listeners), mem(listeners, "length"), op2(mem(listeners, "0"), var("e"), Equals2),
                op2(mem(listeners, "1"), var("l"), Equals2)}));
    };
    // The order is part of the table. The first step creates e and l, and each later one starts
    // from the text, scroll position and listeners that the steps before it left.
    return {
        [listed](Code& a) {
            smallField(a, "e", 1, true, false);
            // Both handlers are in place before any text is written, so the first change to e can
            // already be heard.
            setMember(a, var("e"), "onChanged", hearer("field onChanged"));
            setMember(a, var("e"), "onScroller", hearer("field onScroller"));
            set(a, "l",
                object({{"onChanged", hearer("listener onChanged")}, {"onScroller", hearer("listener onScroller")}}));
            listed(a, "listeners at first");
            // Tells a list held by the field itself from one inherited through its prototype.
            trace(a, "own _listeners", method(var("e"), "hasOwnProperty", {text("_listeners")}));
            trace(a, "addListener", method(var("e"), "addListener", {var("l")}));
            listed(a, "listeners after add");
            // A second add of the same object: the length traced next shows whether it is held
            // once or twice.
            trace(a, "addListener again", method(var("e"), "addListener", {var("l")}));
            listed(a, "listeners after adding again");
        },
        [](Code& a) {
            // The marker is traced before the change, so events printed between two markers belong
            // to the earlier one, even if they come late in the frame.
            traceIt(a, text("step text"));
            setMember(a, var("e"), "text", text("a"));
        },
        [](Code& a) {
            traceIt(a, text("step text grows"));
            setMember(a, var("e"), "text", text(kLines));
        },
        [](Code& a) {
            traceIt(a, text("step scroll 3"));
            setMember(a, var("e"), "scroll", num(3));
        },
        [](Code& a) {
            traceIt(a, text("step scroll 3 again"));
            // Writes the value already in place, to show whether an event follows the write or
            // only a real move.
            setMember(a, var("e"), "scroll", num(3));
        },
        [](Code& a) {
            traceIt(a, text("step hscroll 5"));
            setMember(a, var("e"), "hscroll", num(5));
        },
        [](Code& a) {
            traceIt(a, text("step htmlText shrinks"));
            // There is no line break in this text, so the field falls from six lines to one while
            // scroll was last set to 3. One write thus touches both the text and the scroll
            // position.
            setMember(a, var("e"), "htmlText", text("<b>x</b>"));
        },
        [](Code& a) {
            traceIt(a, text("step replaceText"));
            run(a, method(var("e"), "replaceText", {num(0), num(1), text("yy")}));
        },
        [](Code& a) {
            traceIt(a, text("step replaceSel"));
            // Selection works on the focused field, so the focus has to come before setSelection,
            // and both before replaceSel, which replaces what is selected.
            run(a, method(var("Selection"), "setFocus", {var("e")}));
            run(a, method(var("Selection"), "setSelection", {num(0), num(1)}));
            run(a, method(var("e"), "replaceSel", {text("q")}));
        },
        [listed](Code& a) {
            traceIt(a, text("step removeListener"));
            trace(a, "removeListener", method(var("e"), "removeListener", {var("l")}));
            // The second removal finds nothing left to remove; its result is traced beside the
            // first one's. The four-line text written afterwards shows who still hears.
            trace(a, "removeListener again", method(var("e"), "removeListener", {var("l")}));
            listed(a, "listeners after remove");
            setMember(a, var("e"), "text", text("l1\rl2\rl3\rl4"));
        },
        [listed](Code& a) {
            traceIt(a, text("step field removed from its listeners"));
            // Takes the field out of its own list, so the last text change shows whether its own
            // handlers depend on being listed there.
            trace(a, "removeListener field", method(var("e"), "removeListener", {var("e")}));
            listed(a, "listeners after removing the field");
            setMember(a, var("e"), "text", text("zz"));
        },
        [](Code& a) {
            traceIt(a, text("step end"));
            // Holds the movie on its last frame. Without it the playhead would go back to the
            // first frame and run the whole setup again.
            a.op(Stop);
        },
    };
}

// The builder ignores its int argument and emits the same actions whatever it is. The twelve steps
// of eventSteps make twelve frames, and the 12 that closes this table matches them, so the two
// should change together.
const BehaviourTable kTextScrollEvents{"text-scroll-events", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        Code a;
        // The measures of each kind of field as its text grows and shrinks,
        // and what each odd value written to them leaves.
        const std::vector<std::pair<std::string, std::pair<bool, bool>>> kinds = {{"single", {false, false}},
            {"single wrapped", {false, true}}, {"multi", {true, false}}, {"multi wrapped", {true, true}}};
        // Starts well above depth 1, which e takes later. The four kinds become s10 to s13 and r
        // gets 14, so no field pushes out another.
        int depth = 10;
        for (const auto& [kind, flags] : kinds) {
            const std::string f = "s" + std::to_string(depth);
            smallField(a, f, depth++, flags.first, flags.second);
            trace(a, kind + " empty", measures(f));
            setMember(a, var(f), "text", text(kLines));
            trace(a, kind + " grown", measures(f));
            trace(a, kind + " grown textHeight", mem(var(f), "textHeight"));
            // The position is not reset between values. A write that is ignored therefore repeats
            // the scroll of the row above, which makes the order of kOdd part of the result.
            for (const auto& [label, value] : kOdd) {
                setMember(a, var(f), "scroll", value);
                trace(a, kind + " scroll=" + label, measures(f));
            }
            // Leaves the field scrolled down before its text shrinks to one line. Growing it again
            // then shows whether the old position comes back or is lost.
            setMember(a, var(f), "scroll", num(4));
            setMember(a, var(f), "text", text("a"));
            trace(a, kind + " shrunk from 4", measures(f));
            setMember(a, var(f), "text", text(kLines));
            trace(a, kind + " grown again", measures(f));
            for (const auto& [label, value] : kOdd) {
                setMember(a, var(f), "hscroll", value);
                // Comparing with maxhscroll shows when a value such as 100 was cut to the limit,
                // without tracing the limit itself.
                trace(a, kind + " hscroll=" + label,
                    words({mem(var(f), "hscroll"), op2(mem(var(f), "hscroll"), mem(var(f), "maxhscroll"), Equals2)}));
            }
            setMember(a, var(f), "hscroll", num(100));
            setMember(a, var(f), "text", text("a"));
            trace(a, kind + " shrunk from hscroll 100", measures(f));
        }
        // replaceText and replaceSel over "abcdef", and under restrict and maxChars.
        smallField(a, "r", depth++, false, false);
        setMember(a, var("r"), "type", text("input"));
        // The first string is only the printed label, the vector is what gets passed. Over
        // "abcdef", (1, 3, 'X') covers b and c and gives "aXdef"; (7, 9) starts past the end, and
        // (1, 2) leaves the new text out.
        const std::vector<std::pair<std::string, std::vector<Expr>>> ranges = {
            {"(1, 3, 'X')", {num(1), num(3), text("X")}}, {"(3, 1, 'X')", {num(3), num(1), text("X")}},
            {"(-1, 2, 'X')", {num(-1), num(2), text("X")}}, {"(4, 100, 'X')", {num(4), num(100), text("X")}},
            {"(NaN, 2, 'X')", {nan(), num(2), text("X")}}, {"(1, NaN, 'X')", {num(1), nan(), text("X")}},
            {"('1', '2', 'X')", {text("1"), text("2"), text("X")}},
            {"(1.5, 3.5, 'X')", {num(1.5), num(3.5), text("X")}}, {"(2, 2, 'X')", {num(2), num(2), text("X")}},
            {"(0, 6, '')", {num(0), num(6), text("")}}, {"(1, 2)", {num(1), num(2)}},
            {"(1, 2, 5)", {num(1), num(2), num(5)}}, {"(1, 2, undefined)", {num(1), num(2), undef()}},
            {"(7, 9, 'X')", {num(7), num(9), text("X")}}, {"(0, 1, 'x\\ry')", {num(0), num(1), text("x\ry")}}};
        const auto replacing = [&a, &ranges](const std::string& when) {
            for (const auto& [label, args] : ranges) {
                // Written anew for each row, so no replacement builds on the one before.
                setMember(a, var("r"), "text", text("abcdef"));
                run(a, method(var("r"), "replaceText", args));
                trace(a, when + "replaceText" + label, visible(mem(var("r"), "text")));
            }
        };
        replacing("");
        run(a, method(var("Selection"), "setFocus", {var("r")}));
        const std::vector<std::pair<std::string, std::vector<Expr>>> sels = {{"('XY')", {text("XY")}}, {"()", {}},
            {"(5)", {num(5)}}, {"('')", {text("")}}, {"('x\\ry')", {text("x\ry")}}, {"('AbcZZ')", {text("AbcZZ")}}};
        const auto selecting = [&a, &sels](const std::string& when) {
            for (const auto& [label, args] : sels) {
                setMember(a, var("r"), "text", text("abcdef"));
                // The ends are given backwards. Taken in order they cover b and c, so 'XY' turns
                // "abcdef" into "aXYdef"; the two indexes traced below show where the selection is
                // left.
                run(a, method(var("Selection"), "setSelection", {num(3), num(1)}));
                run(a, method(var("r"), "replaceSel", args));
                trace(a, when + "replaceSel" + label,
                    words({visible(mem(var("r"), "text")), method(var("Selection"), "getBeginIndex", {}),
                        method(var("Selection"), "getEndIndex", {})}));
            }
        };
        selecting("");
        // Both limits stay on through the two passes that follow. 'AbcZZ' mixes characters inside
        // and outside a-c and is also longer than the four allowed.
        setMember(a, var("r"), "restrict", text("a-c"));
        setMember(a, var("r"), "maxChars", num(4));
        replacing("restricted ");
        selecting("restricted ");
        // Without the focus, the field's own selection is replaced.
        run(a, method(var("Selection"), "setFocus", {null()}));
        // Lifts both limits first, so that they cannot be what keeps the Q out.
        setMember(a, var("r"), "restrict", null());
        setMember(a, var("r"), "maxChars", null());
        setMember(a, var("r"), "text", text("abcdef"));
        run(a, method(var("r"), "replaceSel", {text("Q")}));
        trace(a, "replaceSel unfocused", visible(mem(var("r"), "text")));
        run(a, method(var("r"), "removeTextField", {}));
        // The events, a frame each.
        const auto steps = eventSteps();
        // The first step goes into the same actions as the tables above and runs at the end of
        // frame one. The loop therefore starts at 1, or e would be set up twice.
        steps.front()(a);
        movie.doAction(a.actions()).showFrame();
        for (std::size_t i = 1; i < steps.size(); ++i) {
            Code next;
            // Each step fills a fresh Code, and its actions are added before showFrame closes the
            // frame they belong to.
            steps[i](next);
            movie.doAction(next.actions()).showFrame();
        }
    },
    12};

TEST(BehaviourTables, TextScrollEvents)
{
    expectTableMatches(kTextScrollEvents);
}

} // namespace
