// TextFormat and a field's formats: what scripts read back, and what the
// renderer is given to draw.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <variant>
#include <string>
#include <vector>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

// Plays one-frame movies built in memory and checks what a script reads from a text field's
// formats and what is then drawn. play() assembles the action block: it creates the field, appends
// the case's script, runs the frame and hands back the traced lines with the live field. format(),
// call() and traceMember() only append stack code, so nothing they describe happens until play()
// advances the core. Played has to outlive any use of its raw pointers, which point into the core
// it owns.
struct Played {
    std::vector<std::string> lines;
    std::shared_ptr<const flash::Movie> movie;
    // Owns the stage and the engine, which owns the characters the script made.
    std::unique_ptr<flash::PlayerCore> core;
    flash::Stage* stage = nullptr;
    flash::ScriptEngine* engine = nullptr;
    const flash::DisplayObject* field = nullptr;
};

// A version 7 movie whose script makes field "f" (100 x 20 pixels, 12 px)
// holding "hello", then runs `script`.
Played play(const std::function<void(Actions&)>& script)
{
    Actions a;
    // Arguments go on the stack last one first: height 20, width 100, y 0, x 0, depth 1. The name
    // "f" and the count 6 follow on the next line.
    for (double d : {20.0, 100.0, 0.0, 0.0, 1.0})
        a.push(d);
    a.push("f").push(6.0).push("_root").op(GetVariable).push("createTextField").op(CallMethod).op(Pop);
    a.push("f").op(GetVariable).push("text").push("hello").op(SetMember);
    script(a);
    SwfBuilder b(7);
    b.doAction(a).showFrame();
    Played p;
    p.movie = flash::Movie::parse(b.bytes());
    EXPECT_TRUE(p.movie);
    // EXPECT_TRUE does not end the function, so an unparsed movie returns here with stage, engine
    // and field null, which both tests check before they use them.
    if (!p.movie)
        return p;
    p.core = std::make_unique<flash::PlayerCore>(p.movie);
    p.stage = p.core->stage();
    p.engine = p.core->engine();
    std::vector<std::string> lines;
    // The callback holds a reference to the local vector, so it has to be cleared before that
    // vector is moved from and goes out of scope.
    p.core->onTrace = [&lines](const std::string& s) { lines.push_back(s); };
    p.core->advanceFrame();
    p.core->onTrace = nullptr;
    p.lines = std::move(lines);
    p.field = p.stage->root().childByName("f");
    return p;
}

// var = new TextFormat(); var.name = value ...
void format(Actions& a, const char* var,
    const std::vector<std::pair<const char*, std::variant<double, bool, const char*>>>& fields)
{
    // The variable name goes first and stays under the new object, the order SetVariable needs;
    // 0.0 is the constructor's argument count.
    a.push(var).push(0.0).push("TextFormat").op(NewObject).op(SetVariable);
    for (const auto& [name, value] : fields) {
        a.push(var).op(GetVariable).push(name);
        if (const double* d = std::get_if<double>(&value))
            a.push(*d);
        else if (const bool* b = std::get_if<bool>(&value))
            a.pushBool(*b);
        else
            a.push(std::get<const char*>(value));
        a.op(SetMember);
    }
}

// f.method(args...) with numbers and then, optionally, a format variable; the result kept in `into`.
void call(Actions& a, const char* method, const std::vector<double>& numbers, const char* formatVar = nullptr,
    const char* into = nullptr)
{
    // `into` lies at the bottom until the closing SetVariable takes it together with the result.
    if (into)
        a.push(into);
    if (formatVar)
        a.push(formatVar).op(GetVariable);
    // Reverse order leaves the first number on top: setTextFormat with {0, 2} and "t" pushes t, 2,
    // 0 and then the count 3.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        a.push(*it);
    a.push(static_cast<double>(numbers.size() + (formatVar ? 1 : 0)))
        .push("f")
        .op(GetVariable)
        .push(method)
        .op(CallMethod);
    a.op(into ? SetVariable : Pop);
}

void traceMember(Actions& a, const char* var, const char* member)
{
    a.push(var).op(GetVariable).push(member).op(GetMember).trace();
}

struct FormatCase {
    const char* name;
    std::function<void(Actions&)> script;
    std::vector<std::string> lines;
    QString markup; // what the renderer draws; empty: the field has no script formats
};

TEST(ScriptTextFormat, FieldFormatsReadBackAndReachTheRenderer)
{
    const FormatCase cases[] = {
        {"constructor arguments, unset ones null",
            [](Actions& a) {
                // Nine arguments, last first: align "center", then null for target, url, underline
                // and italic, bold true, the colour, size 12.7 and the font. The size reads back
                // as 12, and leading, which has no argument here, as null.
                a.push("t")
                    .push("center")
                    .pushNull()
                    .pushNull()
                    .pushNull()
                    .pushNull()
                    .pushBool(true)
                    .push(16711680.0)
                    .push(12.7)
                    .push("Arial")
                    .push(9.0)
                    .push("TextFormat")
                    .op(NewObject)
                    .op(SetVariable);
                for (const char* m : {"font", "size", "color", "bold", "italic", "align", "leading"})
                    traceMember(a, "t", m);
            },
            {"Arial", "12", "16711680", "true", "null", "center", "null"}, {}},
        {"the definition's format without script formats",
            [](Actions& a) {
                // Without index arguments the whole field is read, and its definition supplies the
                // values, so unset flags come back false and not null.
                call(a, "getTextFormat", {}, nullptr, "g");
                for (const char* m : {"size", "color", "bold", "underline", "align"})
                    traceMember(a, "g", m);
            },
            {"12", "0", "false", "false", "left"}, {}},
        {"whole field",
            [](Actions& a) {
                // 16711680 is 0xFF0000, hence #ff0000 in the markup.
                format(a, "t", {{"color", 16711680.0}, {"bold", true}, {"align", "center"}, {"size", 20.0}});
                call(a, "setTextFormat", {}, "t");
                call(a, "getTextFormat", {}, nullptr, "g");
                for (const char* m : {"color", "bold", "size", "align", "italic"})
                    traceMember(a, "g", m);
            },
            {"16711680", "true", "20", "center", "false"},
            "<p align=\"center\"><font size=\"20\" color=\"#ff0000\"><b>hello</b></font></p>"},
        {"ranges: one index, begin and end, mixed ranges read null",
            [](Actions& a) {
                format(a, "t", {{"color", 16711680.0}, {"font", "Serif"}});
                // The end index is not included: 0 to 2 covers "he", and the single index 4 below
                // covers just the "o".
                call(a, "setTextFormat", {0, 2}, "t");
                format(a, "u", {{"underline", true}});
                call(a, "setTextFormat", {4}, "u");
                call(a, "getTextFormat", {0, 2}, nullptr, "g");
                traceMember(a, "g", "color");
                // Over 0 to 5 the colour is red on "he" and 0 after it, and the underline is on
                // "o" alone, so both read null.
                call(a, "getTextFormat", {0, 5}, nullptr, "g");
                traceMember(a, "g", "color");
                traceMember(a, "g", "underline");
                call(a, "getTextFormat", {3}, nullptr, "g");
                traceMember(a, "g", "color");
                call(a, "getTextFormat", {4}, nullptr, "g");
                traceMember(a, "g", "underline");
            },
            {"16711680", "null", "null", "0", "true"},
            "<p><font face=\"Serif\" color=\"#ff0000\">he</font>ll<u>o</u></p>"},
        {"new text takes the new text format, old text keeps its own",
            [](Actions& a) {
                format(a, "n", {{"size", 30.0}, {"italic", true}});
                call(a, "setNewTextFormat", {}, "n");
                call(a, "getTextFormat", {}, nullptr, "g");
                traceMember(a, "g", "size");
                call(a, "getNewTextFormat", {}, nullptr, "g");
                traceMember(a, "g", "size");
                // Replacing the whole text makes it all new, so "a<b" takes size 30 and italic,
                // while "hello" had still read 12.
                a.push("f").op(GetVariable).push("text").push("a<b").op(SetMember);
                call(a, "getTextFormat", {}, nullptr, "g");
                traceMember(a, "g", "size");
                traceMember(a, "g", "italic");
            },
            {"12", "30", "30", "true"}, "<p><font size=\"30\"><i>a&lt;b</i></font></p>"},
        {"a format that is not an object and indexes past the text change nothing",
            [](Actions& a) {
                // The number 5 stands where the format object belongs; 1.0 is the argument count.
                // Below, 40 to 50 lies past the five characters of "hello".
                a.push(5.0).push(1.0).push("f").op(GetVariable).push("setTextFormat").op(CallMethod).op(Pop);
                format(a, "t", {{"bold", true}});
                call(a, "setTextFormat", {40, 50}, "t");
                call(a, "getTextFormat", {}, nullptr, "g");
                traceMember(a, "g", "bold");
            },
            {"false"}, "<p>hello</p>"},
    };
    for (const FormatCase& c : cases) {
        const Played p = play(c.script);
        EXPECT_EQ(p.lines, c.lines) << c.name;
        ASSERT_TRUE(p.field) << c.name;
        if (c.markup.isEmpty())
            EXPECT_TRUE(p.field->fieldFormats().empty()) << c.name;
        else
            EXPECT_EQ(
                flash::formattedFieldHtml(p.field->text(), p.field->fieldFormats(), p.field->charFormats()), c.markup)
                << c.name;
    }
}

// The colour a script gives the text is the colour drawn.
TEST(ScriptTextFormat, RendererDrawsTheFormatsColour)
{
    auto redPixels = [](bool formatted) {
        Played p = play([formatted](Actions& a) {
            if (!formatted)
                return;
            format(a, "t", {{"color", 16711680.0}, {"size", 18.0}});
            call(a, "setTextFormat", {}, "t");
        });
        // -1 fails both expectations, as it is neither 0 nor above 10.
        if (!p.stage)
            return -1;
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner block destroys the painter, which ends painting, before the pixels are
            // read.
            QPainter painter(&image);
            p.stage->render(painter, QRectF(0, 0, 550, 400));
        }
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 1 or 0. Pure red (255, 0, 0) counts; red blended half with
                // white, about (255, 128, 128), does not, so pale edge pixels are left out.
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    };
    EXPECT_EQ(redPixels(false), 0);
    EXPECT_GT(redPixels(true), 10);
}

} // namespace
