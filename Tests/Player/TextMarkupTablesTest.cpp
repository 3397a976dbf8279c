// Text fields' markup and measures, per movie version: nested and unclosed
// markup, links, bullets and entities read back as the player's own markup,
// the markup after formats are set on a range, the extent a TextFormat
// measures, and the snapshot a clip gives of its static text.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;
using namespace fieldtables;

// Markup nested, left open, closed out of turn, and the tags and entities
// the player does not know.
const std::vector<std::string> kMarkup = {"<font face='Arial'><font size='20'><p>a</p></font></font>",
    "<p align='right'>a<p>b</p>c</p>", "<font color='#ff0000'><b>a<i>b</i></b>c</font>", "<b><i><u>x</u></i></b>",
    "<b>a</i>b</b>c", "<a href='u' target='_blank'>x</a>", "<a href='u'><b>x</b></a>y", "<li>one</li><li>two</li>",
    "<ul><li>a</li></ul>b", "a<li>b</li>c", "&amp;amp; &AMP; &#256; &#xZZ; &lt &", "<foo bar='1'>x</foo><br/>",
    "<!-- c -->x", "<b>x", "<font color='#ff0000'>x", "<p>x", "<a href='u'>x", "x<", "<b", "<>x", "</b>x",
    "<font size=20>x</font>", "<font color='ff0000'>x</font>", "<font size='+2'>x</font>", "a \r\n b",
    "<p>a</p>\n<p>b</p>", " x ", "a&nbsp; b", "<br><br>"};

const BehaviourTable kTextMarkup{"text-markup", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
                                     Code a;
                                     int depth = 1;
                                     // The strings reach the player as they are written, broken
                                     // tags and entities included, so what a row reads back is the
                                     // player's own repair of them.
                                     markupRows(a, depth, kMarkup, readMarkup);
                                     movie.doAction(a.actions()).showFrame();
                                 }};

TEST(BehaviourTables, TextMarkup)
{
    expectTableMatches(kTextMarkup);
}

// A format set on part of a field, or the whole of it, and what the markup
// and the text read then; markup then plain text; markup added to.
const BehaviourTable kTextMarkupFormats{
    "text-markup-formats", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        int depth = 1;
        // Each entry is a row name and the TextFormat members to set, grouped by what they act on:
        // letters, links, whole paragraphs or spacing. Members not listed are left unset, so the
        // format should change nothing else.
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Expr>>>> formats = {
            {"bold red", {{"bold", boolean(true)}, {"color", num(0xff0000)}}},
            {"url", {{"url", text("http://x/")}, {"target", text("_self")}}},
            {"bullet", {{"bullet", boolean(true)}}},
            {"center", {{"align", text("center")}}},
            {"margins", {{"leftMargin", num(5)}, {"indent", num(3)}, {"leading", num(2)}}},
            {"tabs", {{"tabStops",
                         [](Code& c) {
                             // InitArray takes the count from the top of the stack and then the
                             // elements, first one first. They are therefore pushed backwards: 20,
                             // 10 and the count 2 make [10, 20].
                             num(20)(c);
                             num(10)(c);
                             num(2)(c);
                             c.op(InitArray);
                         }}}},
            {"face size", {{"font", text("Arial")}, {"size", num(20)}, {"italic", boolean(true)}}},
            {"spacing", {{"letterSpacing", num(2)}, {"kerning", boolean(true)}}},
        };
        // Two line modes, eight formats and two extents make 32 fields, each new so that no format
        // lingers from another row.
        for (const bool multiline : {false, true})
            for (const auto& [name, members] : formats)
                for (const bool part : {true, false}) {
                    const std::string f = nextField(a, depth);
                    setMember(a, var(f), "multiline", boolean(multiline));
                    setMember(a, var(f), "html", boolean(true));
                    // The break sits inside the range used below: "a" is 0, "b" 1, the break 2,
                    // "c" 3 and "d" 4. The range 1 to 4 thus covers "b", the break and "c",
                    // starting and ending in the middle of a line, which is where alignment,
                    // bullets and margins have to choose how far they reach.
                    setMember(a, var(f), "text", text("ab\rcd"));
                    format(a, members);
                    if (part)
                        run(a, method(var(f), "setTextFormat", {num(1), num(4), var("tf")}));
                    else
                        run(a, method(var(f), "setTextFormat", {var("tf")}));
                    readMarkup(a, std::string(multiline ? "multi " : "single ") + name + (part ? " 1-4" : " all"), f);
                }
        // Markup, then text, then more markup after it.
        for (const bool html : {true, false}) {
            // The four readings below share this one field on purpose: each step starts from what
            // the one before it left, so they can't be reordered or split up.
            const std::string f = nextField(a, depth);
            const std::string label = html ? "html " : "plain ";
            setMember(a, var(f), "html", boolean(html));
            setMember(a, var(f), "htmlText", text("<b>x</b>"));
            readMarkup(a, label + "set", f);
            setMember(a, var(f), "text", text("y"));
            readMarkup(a, label + "then text", f);
            // The field's own markup is read when the script runs, as `htmlText +=` would, and the
            // whole is parsed again with the new piece at its end. What the player wrote itself is
            // therefore input here too.
            setMember(a, var(f), "htmlText", cat(mem(var(f), "htmlText"), text("<i>z</i>")));
            readMarkup(a, label + "then added", f);
            // No text is set after the switch, so this reading shows what turning html does to
            // content already in the field.
            setMember(a, var(f), "html", boolean(!html));
            readMarkup(a, label + "then html turned", f);
        }
        // The new text format shapes the text the markup does not.
        {
            const std::string f = nextField(a, depth);
            setMember(a, var(f), "html", boolean(true));
            format(a, {{"bold", boolean(true)}, {"size", num(18)}});
            run(a, method(var(f), "setNewTextFormat", {var("tf")}));
            // Size 9 covers "b" only, which leaves "a" to show the 18 and the bold of the new
            // format.
            setMember(a, var(f), "htmlText", text("a<font size='9'>b</font>"));
            readMarkup(a, "new format", f);
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextMarkupFormats)
{
    expectTableMatches(kTextMarkupFormats);
}

// o[n] where n is a variable's value.
Expr memberNamed(Expr o, const std::string& n)
{
    // GetMember takes the name from the top of the stack and the object below it, so the object is
    // pushed first. With "i" holding 1 this reads o[1], not o.i. Both arguments are captured by
    // copy because the code is emitted after this function has returned.
    return [o, n](Code& a) {
        o(a);
        var(n)(a);
        a.op(GetMember);
    };
}

// The members of `o` by name, sorted, each with its type.
Expr shape(Expr o)
{
    // The loop runs in the movie and keeps its state in the script variables "shape", "names", "i"
    // and "n", so a caller can't keep values of its own there. `o` is evaluated again for each
    // member; pass a variable, not a call.
    return [o](Code& a) {
        set(a, "shape", text(""));
        set(a, "names", method(method(enumerated(o), "split", {text(",")}), "sort", {}));
        // names[0] is the empty piece after the last comma.
        set(a, "i", num(1));
        // The test stands before the body, so an object with no members gives an empty text. For
        // "height,width," the sorted pieces are "", "height" and "width", and i runs over 1 and 2.
        const int top = a.newLabel(), done = a.newLabel();
        a.bind(top);
        op2(var("i"), mem(var("names"), "length"), Less2)(a);
        a.op(Not).branchIf(done);
        set(a, "n", [](Code& c) {
            var("names")(c);
            var("i")(c);
            c.op(GetMember);
        });
        set(a, "shape", cat(cat(cat(var("shape"), var("n")), text(":")), cat(typeOf(memberNamed(o, "n")), text(" "))));
        set(a, "i", op2(var("i"), num(1), Add2));
        // After the loop, the collected text is the one value left on the stack, which lets the
        // result be used inside a larger expression.
        a.jump(top).bind(done);
        var("shape")(a);
    };
}

// What the extent of a text gives, in its shape and in the measures that do
// not hang on a font's outlines.
const BehaviourTable kTextExtent{
    "text-extent", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        // Taking typeof of the member rather than calling it gives a row even where the method
        // does not exist: it then reads "undefined".
        trace(
            a, "TextFormat.prototype.getTextExtent", typeOf(mem(mem(var("TextFormat"), "prototype"), "getTextExtent")));
        trace(a, "TextField.prototype.getTextExtent", typeOf(mem(mem(var("TextField"), "prototype"), "getTextExtent")));
        set(a, "tf", make("TextFormat", {}));
        // The label is the call as it would be written in a script. In the last entry its line
        // break is spelled out, as a real one would split the row, while the argument holds the
        // real character. The second argument is a width, tried at zero, negative, not a number,
        // and narrower than a letter.
        const std::vector<std::pair<std::string, std::vector<Expr>>> calls = {
            {"()", {}},
            {"(undefined)", {undef()}},
            {"('')", {text("")}},
            {"('abc')", {text("abc")}},
            {"(5)", {num(5)}},
            {"('abc', 0)", {text("abc"), num(0)}},
            {"('abc', -1)", {text("abc"), num(-1)}},
            {"('abc', 'x')", {text("abc"), text("x")}},
            {"('abc def', 30)", {text("abc def"), num(30)}},
            {"('abc def', 2.5)", {text("abc def"), num(2.5)}},
            {"('ab\\rcd')", {text("ab\rcd")}},
        };
        for (const auto& [label, args] : calls) {
            set(a, "x", method(var("tf"), "getTextExtent", args));
            // The result was stored once in "x", so the three rows describe the same answer rather
            // than three separate calls.
            trace(a, "getTextExtent" + label + " type", typeOf(var("x")));
            trace(a, "getTextExtent" + label + " members", shape(var("x")));
            trace(a, "getTextExtent" + label + " values",
                words({mem(var("x"), "width"), mem(var("x"), "textFieldWidth")}));
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextExtent)
{
    expectTableMatches(kTextExtent);
}

// A font of the letters the static texts use, each a square.
void defineLetters(swf::SwfBuilder& movie, const std::string& letters)
{
    // A glyph's index is its position in `letters`, and runOf relies on that: both have to be
    // given the same string.
    std::vector<swf::Glyph> glyphs;
    for (const char c : letters) {
        swf::Glyph g;
        g.code = static_cast<std::uint16_t>(c);
        // In a glyph, y grows downwards from the baseline, so the square stands on the baseline
        // and reaches 800 units up.
        g.outline.fill1(1).rectangle(swf::Rect{0, 800, -800, 0});
        g.advance = 1024;
        glyphs.push_back(g);
    }
    // Fonts and texts share one set of ids in a movie. The font takes 1, which runOf refers to, so
    // the texts start at 2.
    movie.defineFont2(1, "Square", glyphs);
}

// A run of `word`'s letters (indices into `letters`) at (x, y) twips.
swf::TextRun runOf(const std::string& letters, const std::string& word, std::int16_t x, std::int16_t y)
{
    // Each letter of `word` must occur in `letters`, as the position found is used as the glyph
    // index without a check. With "HeloWrd", "Hel" becomes 0, 1, 2 and "Wor" becomes 4, 3, 5.
    swf::TextRun r;
    r.fontId = 1;
    r.x = x;
    r.y = y;
    for (const char c : word)
        r.glyphs.push_back({static_cast<std::uint32_t>(letters.find(c)), 240});
    return r;
}

// x with its type.
Expr typed(Expr x)
{
    // The value is kept in "v" first because it is used twice; emitting `x` twice would make the
    // call under test twice. The number 5 reads "5 number" and the text "5" reads "5 string".
    return [x](Code& a) {
        set(a, "v", x);
        cat(cat(var("v"), text(" ")), typeOf(var("v")))(a);
    };
}

// A clip's static text read through its snapshot: counted, read by ranges,
// searched and selected, with arguments left out and odd ones.
const BehaviourTable kTextSnapshot{
    "text-snapshot", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        // These are the distinct letters of the two texts, which hold ten characters between them:
        // "Hello" and "World".
        const std::string letters = "HeloWrd";
        defineLetters(movie, letters);
        // Placed deeper but defined first: "Hel" over "lo"; then "Wor" and "ld" on one line.
        movie.defineText(
            2, swf::Rect{0, 4000, 0, 1000}, {}, {runOf(letters, "Hel", 0, 200), runOf(letters, "lo", 0, 600)});
        movie.defineText(
            3, swf::Rect{0, 4000, 0, 1000}, {}, {runOf(letters, "Wor", 0, 200), runOf(letters, "ld", 1000, 200)});
        // Definition order and depth order disagree here: character 2 is at depth 5 and character
        // 3 at depth 2. The snapshot's text shows which one counts, "HelloWorld" or "WorldHello".
        movie.placeObject2(swf::Place::of(2, 5));
        movie.placeObject2(swf::Place::of(3, 2));
        // The texts are placed before this script's actions are added to the same frame, so they
        // are on the stage when the snapshot is taken.
        Code a;
        trace(a, "typeof getTextSnapshot", typeOf(mem(var("_root"), "getTextSnapshot")));
        trace(a, "typeof TextSnapshot", typeOf(var("TextSnapshot")));
        set(a, "s", method(var("_root"), "getTextSnapshot", {}));
        trace(a, "snapshot", typeOf(var("s")));
        // The method is called on whatever "s" holds when the script gets there, so setting "s" to
        // another clip's snapshot redirects the later calls.
        const auto call = [&a](const std::string& m, const std::string& label, std::vector<Expr> args) {
            const Expr result = method(var("s"), m, std::move(args));
            // Line ends the text reads would split the row.
            trace(a, m + label, typed(m == "getText" || m == "getSelectedText" ? visible(result) : result));
        };
        call("getCount", "()", {});
        // With ten letters, indices run from 0 to 9: (9, 20) starts on the last letter and 100 is
        // well past the end. The third argument asks for line ends between the pieces, and 'x'
        // stands in it for a value that is not a boolean.
        const std::vector<std::pair<std::string, std::vector<Expr>>> ranges = {{"()", {}}, {"(0)", {num(0)}},
            {"(0, 100)", {num(0), num(100)}}, {"(2, 5)", {num(2), num(5)}}, {"(5, 2)", {num(5), num(2)}},
            {"(-3, 4)", {num(-3), num(4)}}, {"(3, 3)", {num(3), num(3)}}, {"(0, -1)", {num(0), num(-1)}},
            {"('1', '4')", {text("1"), text("4")}}, {"(NaN, 4)", {nan(), num(4)}}, {"(1.7, 4.2)", {num(1.7), num(4.2)}},
            {"(9, 20)", {num(9), num(20)}}, {"(0, 100, true)", {num(0), num(100), boolean(true)}},
            {"(2, 8, true)", {num(2), num(8), boolean(true)}}, {"(0, 100, 'x')", {num(0), num(100), text("x")}}};
        for (const auto& [label, args] : ranges)
            call("getText", label, args);
        // The arguments are start, text and whether case counts. Index 8 is an "l" in either order
        // of the texts, so the search from 8 starts right on a match. "dh" occurs only if "World"
        // comes before "Hello" and a match may run from one text into the next.
        const std::vector<std::pair<std::string, std::vector<Expr>>> finds = {{"()", {}}, {"(0)", {num(0)}},
            {"(0, 'l')", {num(0), text("l")}}, {"(0, 'l', false)", {num(0), text("l"), boolean(false)}},
            {"(0, 'L', true)", {num(0), text("L"), boolean(true)}},
            {"(0, 'L', false)", {num(0), text("L"), boolean(false)}},
            {"(8, 'l', false)", {num(8), text("l"), boolean(false)}},
            {"(-5, 'wor', false)", {num(-5), text("wor"), boolean(false)}},
            {"(100, 'l', false)", {num(100), text("l"), boolean(false)}},
            {"(0, '', false)", {num(0), text(""), boolean(false)}},
            {"(0, 'dh', false)", {num(0), text("dh"), boolean(false)}},
            {"(0, 'lo', true)", {num(0), text("lo"), boolean(true)}},
            {"('3', 'l', true)", {text("3"), text("l"), boolean(true)}}};
        for (const auto& [label, args] : finds)
            call("findText", label, args);
        // The one-letter ranges test letters 0, 1 and 2 separately, and the last takes in the
        // whole text. `when` keeps the rows apart, as this runs six times. The bounds are cast to
        // int for the label because std::to_string would write 0 as "0.000000".
        const auto selected = [&call](const std::string& when) {
            for (const auto& [from, to] : std::vector<std::pair<double, double>>{{0, 1}, {1, 2}, {2, 3}, {0, 100}})
                call("getSelected",
                    "(" + std::to_string(static_cast<int>(from)) + ", " + std::to_string(static_cast<int>(to)) + ") "
                        + when,
                    {num(from), num(to)});
            call("getSelectedText", "() " + when, {});
            call("getSelectedText", "(true) " + when, {boolean(true)});
        };
        selected("at first");
        // The selections are made on one snapshot and never reset between steps, so each reading
        // depends on the calls above it. If ends are left out and selections add up, letters 1 and
        // 2 are selected here, 6 to 9 join them, and clearing 2 to 8 leaves 1, 8 and 9.
        call("setSelected", "(1, 3, true)", {num(1), num(3), boolean(true)});
        selected("after (1, 3, true)");
        call("setSelected", "(6, 100, true)", {num(6), num(100), boolean(true)});
        selected("after (6, 100, true)");
        call("setSelected", "(2, 8, false)", {num(2), num(8), boolean(false)});
        selected("after (2, 8, false)");
        // The third argument is left out here, so the reading after it shows whether the player
        // then selects or clears.
        call("setSelected", "(-2, 2)", {num(-2), num(2)});
        selected("after (-2, 2)");
        call("setSelected", "(0, 100, false)", {num(0), num(100), boolean(false)});
        selected("after (0, 100, false)");
        call("getSelected", "()", {});
        // This row and the next record only what the call answers, not what is drawn.
        call("setSelectColor", "(0xff0000)", {num(0xff0000)});
        call("hitTestTextNearPos", "(0, 0)", {num(0), num(0)});
        // A clip with no static text, and a field, which is not static.
        run(a, method(var("_root"), "createEmptyMovieClip", {text("e"), num(20)}));
        set(a, "s", method(var("e"), "getTextSnapshot", {}));
        // From here "s" is the new clip's snapshot, so these rows show how counting, reading and
        // searching answer when there are no letters.
        call("getCount", "() of an empty clip", {});
        call("getText", "(0, 10) of an empty clip", {num(0), num(10)});
        call("findText", "(0, 'a', false) of an empty clip", {num(0), text("a"), boolean(false)});
        run(a, method(var("e"), "createTextField", {text("t"), num(1), num(0), num(0), num(100), num(20)}));
        // The snapshot is taken again after this, because the one in "s" dates from before the
        // field existed.
        setMember(a, mem(var("e"), "t"), "text", text("Hello"));
        set(a, "s", method(var("e"), "getTextSnapshot", {}));
        call("getCount", "() of a clip with a field", {});
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextSnapshot)
{
    expectTableMatches(kTextSnapshot);
}

} // namespace
