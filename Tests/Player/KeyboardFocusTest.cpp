// Keyboard focus: what Selection answers scripts, the order tab walks, and
// typing into the focused input field.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

// One text field for play() to put on the stage. Its place in the list counts: the first entry
// gets character id and depth 1, the next 2, so later fields lie above earlier ones.
struct Field {
    const char* name;
    int x, y; // pixels
    bool input = true;
    // Left empty, the field has no length limit; a number caps what typing can add.
    std::optional<std::uint16_t> maxLength = std::nullopt;
};

// A running movie together with what its scripts traced. The engine's pointers are reached through
// core, so a Movie must outlive the fields and values a test takes from it.
struct Movie {
    std::shared_ptr<const flash::Movie> movie;
    std::unique_ptr<flash::PlayerCore> core;
    std::vector<std::string> lines;

    flash::ScriptEngine& engine() { return *core->engine(); }
    // Finds a child of the root by instance name and turns the bare pointer into a shared one by
    // way of its script object. A name that is not on the stage gives null.
    std::shared_ptr<flash::DisplayObject> field(const char* name)
    {
        flash::DisplayObject* f = core->stage()->root().childByName(name);
        return f ? engine().heldClip(flash::Value(engine().clipObject(f))) : nullptr;
    }
    std::string focusName()
    {
        // The word "none" stands for no focus, so a test can compare focus with plain strings and
        // lists of them.
        const auto f = engine().focus();
        return f ? f->name() : std::string("none");
    }
};

// Version 7: the fields (each its own 100 x 20 pixel field holding "text"),
// then `script` on the first frame.
Movie play(const std::vector<Field>& fields, const Actions& script = {})
{
    SwfBuilder b(7);
    // The counter serves as both character id and depth. It starts at 1 and rises in list order,
    // which the equal-index tab case relies on.
    std::uint16_t id = 1;
    for (const Field& f : fields) {
        swf::EditText e;
        e.initialText = "text";
        e.maxLength = f.maxLength;
        // Bit 0x0008 marks the field read-only; with the flag clear, the user can type into it.
        e.extraFlags = f.input ? 0 : 0x0008;
        b.defineEditText(id, e);
        // Places are given in pixels and stored in twips, 20 to the pixel: y = 50 becomes 1000.
        swf::Place p = swf::Place::of(id, id, swf::Matrix::translate(f.x * 20, f.y * 20));
        p.name = f.name;
        b.placeObject2(p);
        ++id;
    }
    // The script goes in after the placements and before the frame ends, so on frame one it can
    // already reach the fields by name.
    b.doAction(script).showFrame();
    Movie m;
    m.movie = flash::Movie::parse(b.bytes());
    EXPECT_TRUE(m.movie);
    m.core = std::make_unique<flash::PlayerCore>(m.movie);
    // The trace handler has to be set before the advance below, since that advance runs the script
    // and its traces.
    m.core->onTrace = [lines = &m.lines](const std::string& s) { lines->push_back(s); };
    m.core->advanceFrame();
    return m;
}

// trace(Selection.<method>(args...)), the arguments pushed by `args`.
void traceSelection(Actions& a, const char* method, int argCount, const std::function<void(Actions&)>& args = {})
{
    if (args)
        args(a);
    // CallMethod takes the method name from the top of the stack, then the object, the argument
    // count and the arguments, first one uppermost. Arguments are therefore pushed last first:
    // setSelection(3, 1) pushes 1 and then 3.
    a.push(static_cast<double>(argCount)).push("Selection").op(GetVariable).push(method).op(CallMethod).trace();
}

TEST(KeyboardFocus, SelectionAnswersAndMovesTheFocus)
{
    Actions a;
    // The calls below leave thirteen traced lines, which must stay in step with the expected list.
    // "text" has four characters, so focusing "a" gives begin 0, end 4 and caret 4.
    traceSelection(a, "setFocus", 0);                                        // nothing to focus: false
    traceSelection(a, "setFocus", 1, [](Actions& x) { x.pushNull(); });      // clearing: true
    traceSelection(a, "setFocus", 1, [](Actions& x) { x.pushBool(false); }); // not an object: false
    traceSelection(a, "setFocus", 1, [](Actions& x) { x.push("a").op(GetVariable); });
    traceSelection(a, "getFocus", 0);
    // A field taking the focus has its text selected.
    for (const char* m : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
        traceSelection(a, m, 0);
    // setSelection(3, 1): the caret where the selection ends.
    traceSelection(a, "setSelection", 2, [](Actions& x) { x.push(1.0).push(3.0); });
    // The indexes come back in order although the selection was given backwards: begin 1, end 3,
    // with the caret at 1. The "undefined" traced before them is what setSelection returns.
    for (const char* m : {"getBeginIndex", "getEndIndex", "getCaretIndex"})
        traceSelection(a, m, 0);
    // "a" is the field's path too; replaceSel types over the selection.
    traceSelection(a, "setFocus", 1, [](Actions& x) { x.push("b"); });
    // Focusing "b" has just selected all of its text, so replaceSel leaves "X" alone. The result
    // is popped, not traced, and adds no line to the expected list.
    a.push("X").push(1.0).push("b").op(GetVariable).push("replaceSel").op(CallMethod).op(Pop);
    Movie m = play({{"a", 0, 0}, {"b", 0, 50}}, a);
    const std::vector<std::string> expected{
        "false", "true", "false", "true", "_level0.a", "0", "4", "4", "undefined", "1", "3", "1", "true"};
    EXPECT_EQ(m.lines, expected);
    EXPECT_EQ(m.focusName(), "b");
    EXPECT_EQ(m.field("b")->text().toStdString(), "X");
    // A field that lost the focus forgot its selection: replaceSel inserts at the start.
    flash::ScriptEngine& e = m.engine();
    // This runs after focus has moved on to "b", so "a" has no selection left to replace and "Y"
    // lands in front of "text".
    e.callMethod(flash::Value(e.clipObject(m.field("a").get())), "replaceSel", {flash::Value("Y")});
    EXPECT_EQ(m.field("a")->text().toStdString(), "Ytext");
}

TEST(KeyboardFocus, TabWalksTheFieldsByPlaceOrSetIndex)
{
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::vector<std::pair<const char*, double>> indexes;
        std::vector<std::string> order; // the focus after each tab
    };
    // By place, a (10, 0) and b (90, 0) share the top row and c (50, 40) follows, whatever the
    // list order. Once indexes are set, a field without one is skipped: with c at -2 and a at 5, b
    // never gets the focus. A negative index sorts below a positive one, even though a field reads
    // it back as a large unsigned number.
    const std::vector<Case> cases{
        {"rows then columns", {{"c", 50, 40}, {"a", 10, 0}, {"b", 90, 0}}, {}, {"a", "b", "c", "a"}},
        {"read-only fields are passed over", {{"a", 0, 0}, {"r", 0, 20, false}, {"b", 0, 40}}, {}, {"a", "b", "a"}},
        {"set indexes alone, lowest first", {{"a", 0, 0}, {"b", 0, 20}, {"c", 0, 40}}, {{"c", -2}, {"a", 5}},
            {"c", "a", "c"}},
        {"equal indexes keep display order", {{"a", 0, 40}, {"b", 0, 0}}, {{"a", 1}, {"b", 1}}, {"a", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions a;
        for (const auto& [name, index] : c.indexes)
            a.push(name).op(GetVariable).push("tabIndex").push(index).op(SetMember);
        // The indexes are set by the first frame's script, so they are in place before the first
        // tab.
        Movie m = play(c.fields, a);
        std::vector<std::string> order;
        // One tab is sent for each expected name. The last name in each list repeats the first,
        // which shows the walk wrapping round.
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            m.core->keyDown(9, U'\t');
            m.core->keyUp(9, U'\t');
            order.push_back(m.focusName());
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(KeyboardFocus, AClipWithATabIndexJoinsTheCustomOrder)
{
    struct Case {
        const char* name;
        std::optional<double> clipIndex;
        // Undefined here means the property is not set at all, which differs from setting it to
        // false.
        flash::Value tabEnabled;
        std::vector<std::string> order; // the focus after each tab
    };
    // The field has index 2 throughout, so the order is always a custom one. A clip at index 1
    // comes before it, giving c, f, c; a clip kept out leaves tab on f.
    const std::vector<Case> cases{
        {"an index alone lets the clip in", 1, flash::Value(), {"c", "f", "c"}},
        {"tabEnabled false keeps it out", 1, flash::Value(false), {"f", "f"}},
        {"without an index it stays out", std::nullopt, flash::Value(), {"f", "f"}},
        {"tabEnabled alone is no place in a custom order", std::nullopt, flash::Value(true), {"f", "f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m = play({{"f", 0, 0}});
        flash::ScriptEngine& e = m.engine();
        const flash::Value root(e.clipObject(e.root()));
        e.callMethod(root, "createEmptyMovieClip", {flash::Value("c"), flash::Value(5)});
        const flash::Value clip = e.getMember(root, "c");
        // This index is what makes the order custom; the clip's own settings are then judged
        // against it.
        e.setMember(e.getMember(root, "f"), "tabIndex", flash::Value(2));
        if (c.clipIndex)
            e.setMember(clip, "tabIndex", flash::Value(*c.clipIndex));
        if (!c.tabEnabled.isUndefined())
            e.setMember(clip, "tabEnabled", c.tabEnabled);
        std::vector<std::string> order;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            m.core->keyDown(9, U'\t');
            m.core->keyUp(9, U'\t');
            order.push_back(m.focusName());
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(KeyboardFocus, TabIndexIsKeptAsEachKindKeepsIt)
{
    Movie m = play({{"f", 0, 0}});
    flash::ScriptEngine& e = m.engine();
    const flash::Value field(e.clipObject(m.field("f").get()));
    const flash::Value clip(e.clipObject(e.root()));
    struct Case {
        flash::Value given;
        const char* inField; // unsigned
        const char* inClip;  // signed; what does not fit is the lowest value
    };
    // 3.7 loses its fraction. -4 wraps in the field to 4294967296 - 4 = 4294967292. 2147483648
    // fits 32 unsigned bits but is one past the signed maximum, so the clip falls to its lowest
    // value. "x" is no number: 0 in the field, the lowest value in the clip.
    const std::vector<Case> cases{
        {flash::Value(3.7), "3", "3"},
        {flash::Value(-4.0), "4294967292", "-4"},
        {flash::Value(2147483648.0), "2147483648", "-2147483648"},
        {flash::Value(std::string("x")), "0", "-2147483648"},
        {flash::Value(), "undefined", "undefined"},
    };
    // The rows share one field and one clip, so the last row also shows that undefined replaces an
    // index set earlier.
    for (const Case& c : cases) {
        e.setMember(field, "tabIndex", c.given);
        e.setMember(clip, "tabIndex", c.given);
        EXPECT_EQ(e.toString(e.getMember(field, "tabIndex")), c.inField) << c.inField;
        EXPECT_EQ(e.toString(e.getMember(clip, "tabIndex")), c.inClip) << c.inClip;
    }
}

TEST(KeyboardFocus, KeyMethodsReachOnlyTheFocusedClip)
{
    Movie m = play({{"f", 0, 0}});
    flash::ScriptEngine& e = m.engine();
    const flash::Value root(e.clipObject(e.root()));
    std::vector<std::string> heard;
    for (const char* name : {"a", "b"}) {
        e.callMethod(root, "createEmptyMovieClip", {flash::Value(name), flash::Value(name[0] == 'a' ? 1 : 2)});
        const flash::Value clip = e.getMember(root, name);
        // These clips have no button handlers, so they need focusEnabled before setFocus will
        // accept them.
        e.setMember(clip, "focusEnabled", flash::Value(true));
        e.setMember(clip, "onKeyDown",
            flash::Value(e.newFunction(
                [&heard, name](flash::ScriptEngine&, const flash::ObjectPtr&, std::vector<flash::Value>&) {
                    heard.push_back(name);
                    return flash::Value();
                })));
    }
    m.core->keyDown(65, U'a'); // nothing focused: no clip hears it
    e.callMethod(e.getMember(e.global, "Selection"), "setFocus", {e.getMember(root, "b")});
    m.core->keyDown(66, U'b');
    // A focused text field hears none either.
    m.engine().setFocus(m.field("f"));
    m.core->keyDown(67, U'c');
    // Three keys were pressed and one was heard: the first came before any focus, the third after
    // the focus had gone to the text field.
    EXPECT_EQ(heard, std::vector<std::string>{"b"});
}

TEST(KeyboardFocus, ATabbedClipIsHighlightedUntilThePointerMoves)
{
    Movie m = play({});
    flash::ScriptEngine& e = m.engine();
    const flash::Value root(e.clipObject(e.root()));
    e.callMethod(root, "createEmptyMovieClip", {flash::Value("c"), flash::Value(1)});
    const flash::Value clip = e.getMember(root, "c");
    e.callMethod(clip, "beginFill", {flash::Value(0xff0000)});
    e.callMethod(clip, "moveTo", {flash::Value(0), flash::Value(0)});
    for (const auto& [x, y] : {std::pair{50, 0}, std::pair{50, 50}, std::pair{0, 50}, std::pair{0, 0}})
        e.callMethod(clip, "lineTo", {flash::Value(x), flash::Value(y)});
    e.callMethod(clip, "endFill", {});
    // The clip has no button handler, so tabEnabled is what brings it into the tab order.
    e.setMember(clip, "tabEnabled", flash::Value(true));
    e.setMember(clip, "_x", flash::Value(10));
    e.setMember(clip, "_y", flash::Value(10));
    const QSize size = m.movie->stageSize();
    // Paints the whole stage anew on each call and returns one pixel without its alpha.
    // Antialiasing is off so that colours near an edge compare exactly.
    auto pixel = [&](int x, int y) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        flash::RenderOptions options;
        options.antialias = false;
        m.core->render(p, QRectF(QPointF(0, 0), QSizeF(size)), options);
        p.end();
        return image.pixel(x, y) & 0xffffffu;
    };
    // The 50 pixel square sits at (10, 10), so (11, 35) is just inside its left edge, where the
    // focus frame is drawn, and (35, 35) is well within it.
    EXPECT_EQ(pixel(11, 35), 0xff0000u);
    m.core->keyDown(9, U'\t');
    EXPECT_EQ(m.focusName(), "c");
    EXPECT_EQ(pixel(11, 35), 0xffff00u); // the frame, inside the clip's edge
    EXPECT_EQ(pixel(35, 35), 0xff0000u);
    m.core->mouseMove(QPointF(200, 200));
    EXPECT_EQ(pixel(11, 35), 0xff0000u);
    EXPECT_EQ(m.focusName(), "c"); // the focus stays
}

TEST(KeyboardFocus, TypingEditsTheFocusedInputField)
{
    using C = flash::PlayerCore::TextControl;
    // One piece of input: the control, if there is one, is applied before the typed characters.
    struct Step {
        std::u32string typed;
        std::optional<C> control = std::nullopt;
    };
    struct Case {
        const char* name;
        std::optional<std::uint16_t> maxLength;
        const char* restrict;
        std::vector<Step> steps;
        const char* expected;
    };
    // Each case starts from "text" fully selected. In the second, End drops the selection,
    // MoveLeft puts the caret before the last t, and Z gives "texZt". With a limit of 6, "text"
    // has room for a and b, and c is refused. Under "^a-z" the letters a, B and c come in as A, B
    // and C.
    const std::vector<Case> cases{
        {"typing replaces the selection", {}, nullptr, {{U"ab"}}, "ab"},
        {"caret moves and inserts", {}, nullptr, {{U"", C::End}, {U"", C::MoveLeft}, {U"Z"}}, "texZt"},
        {"a selection collapses to its end", {}, nullptr, {{U"", C::MoveRight}, {U"!"}}, "text!"},
        {"backspace and delete", {}, nullptr, {{U"", C::Home}, {U"", C::Delete}, {U"", C::End}, {U"", C::Backspace}},
            "ex"},
        {"maxChars stops typing", 6, nullptr, {{U"", C::End}, {U"abc"}}, "textab"},
        {"restrict lets in the listed ranges", {}, "a-c0-9", {{U"xa9Zb"}}, "a9b"},
        {"restrict with ^ refuses", {}, "^a-zA-Z", {{U"aB1c"}}, "1"},
        {"a refused letter comes in as the case let in", {}, "^a-z", {{U"aB1c"}}, "AB1C"},
        {"single-line fields take no line break", {}, nullptr, {{U"a\rb"}}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m = play({{"f", 0, 0, true, c.maxLength}});
        auto f = m.field("f");
        ASSERT_TRUE(f);
        if (c.restrict)
            m.engine().setMember(
                flash::Value(m.engine().clipObject(f.get())), "restrict", flash::Value(std::string(c.restrict)));
        // Focusing by script selects the whole text, which is why typing with no caret move first
        // replaces it.
        m.engine().setFocus(f);
        for (const Step& s : c.steps) {
            if (s.control)
                m.core->textControl(*s.control);
            for (char32_t ch : s.typed)
                m.core->textInput(ch);
        }
        EXPECT_EQ(f->text().toStdString(), c.expected);
    }
}

TEST(KeyboardFocus, ReadOnlyAndUnfocusedFieldsTakeNoTyping)
{
    Movie m = play({{"r", 0, 0, false}, {"f", 0, 30}});
    m.engine().setFocus(m.field("r"));
    m.core->textInput(U'x');
    EXPECT_EQ(m.field("r")->text().toStdString(), "text");
    m.engine().setFocus(nullptr);
    m.core->textInput(U'x');
    EXPECT_EQ(m.field("f")->text().toStdString(), "text");
    // A press on the input field focuses it with the caret at the end.
    m.core->mouseDown(QPointF(5, 35));
    // The field spans y 30 to 50, so the press at y = 35 falls on it.
    m.core->mouseUp(QPointF(5, 35));
    EXPECT_EQ(m.focusName(), "f");
    // "text!" tells a press from a focus set by script: had the text been selected, only "!" would
    // remain.
    m.core->textInput(U'!');
    EXPECT_EQ(m.field("f")->text().toStdString(), "text!");
    // A press elsewhere takes the focus from it.
    m.core->mouseDown(QPointF(300, 300));
    // The focus is already gone at the press, before any release.
    EXPECT_EQ(m.focusName(), "none");
}

TEST(KeyboardFocus, PointerAndPlayerFocusDecideTheFieldsFocus)
{
    Movie m = play({{"f", 0, 0}});
    auto f = m.field("f");
    // An input field that is not selectable takes no focus from a press.
    m.engine().setMember(flash::Value(m.engine().clipObject(f.get())), "selectable", flash::Value(false));
    m.core->mouseDown(QPointF(5, 5));
    EXPECT_EQ(m.focusName(), "none");
    m.engine().setMember(flash::Value(m.engine().clipObject(f.get())), "selectable", flash::Value(true));
    // Ends the first press, so the next mouseDown is a new one, made with the field selectable
    // again.
    m.core->mouseUp(QPointF(5, 5));
    m.core->mouseDown(QPointF(5, 5));
    EXPECT_EQ(m.focusName(), "f");
    // The player losing the keyboard takes the focus from the movie.
    m.core->focusOut();
    EXPECT_EQ(m.focusName(), "none");
}

} // namespace
