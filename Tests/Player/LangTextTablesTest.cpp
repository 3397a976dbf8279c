// How a movie's own text bytes read as characters: a version 5 movie wrote
// its strings in the system's code page (Windows-1252), later ones in UTF-8.
// Every byte class (ASCII, the 0x80-0x9F block, the rest of the high half,
// valid and broken UTF-8) reaches scripts through a push, a constant pool, a
// frame label and a text field's initial text; each row shows the characters
// the player made of it, and what the byte and character string actions
// (length, ord/chr, substring and their multi-byte forms) make of those.
// Names the movie gives (a label, an instance, an export, a field's
// variable) are found by the same characters built in a script.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace objtables;

namespace {

// Byte strings as a movie may hold them, named for the rows.
const std::vector<std::pair<std::string, std::string>>& byteStrings()
{
    static const std::vector<std::pair<std::string, std::string>> strings = {
        {"ascii", "Az~"},
        {"c1-block", "\x80\x81\x8A\x8D\x8F\x90\x99\x9D\x9F"},
        {"high-half", "\xA0\xC0\xE9\xFF"},
        {"utf8-two", "\xC3\xA9"},
        {"utf8-three", "\xE2\x82\xAC"},
        {"utf8-four", "\xF0\x9F\x98\x80"},
        {"lone-continuation", "a\x80"
                              "b"},
        {"cut-lead", "a\xC3"
                     "b"},
        {"cut-at-end", "x\xE2\x82"},
        {"overlong", "\xC0\xAF"},
        {"surrogate-half", "\xED\xA0\x80"},
    };
    return strings;
}

// show(l, s): traces "l: n=<length> sl=<StringLength> mbl=<MBStringLength>
// ord=.. mbord=.. sub2=<ord of the second byte-substring> mbsub2=..
// substr=<charCode of s.substr(1,1)> codes=<every charCodeAt>,".
// Before version 6 the second player's mbord gives only the low byte of a
// character past 0xFF (172 for the euro sign, neither its code page byte nor
// its code): those columns are left out there.
Code showFunction(int version)
{
    Code body;
    const Expr s = var("s");
    Expr line = cat(var("l"), text(": n="));
    line = cat(line, mem(s, "length"));
    std::vector<std::pair<std::string, Expr>> parts = {
        {" sl=", op1(s, StringLength)},
        {" mbl=", op1(s, MBStringLength)},
        {" ord=", op1(s, CharToAscii)},
        {" sub2=", op1(op3(s, num(2), num(1), StringExtract), CharToAscii)},
        {" substr=", method(method(s, "substr", {num(1), num(1)}), "charCodeAt", {num(0)})},
    };
    if (version >= 6) {
        parts.emplace_back(" mbord=", op1(s, MBCharToAscii));
        parts.emplace_back(" mbsub2=", op1(op3(s, num(2), num(1), MBStringExtract), MBCharToAscii));
    }
    for (const auto& [name, e] : parts)
        line = cat(cat(line, text(name)), e);
    local(body, "o", cat(line, text(" codes=")));
    local(body, "i", num(0));
    const int top = body.newLabel(), done = body.newLabel();
    body.bind(top);
    var("i")(body);
    mem(s, "length")(body);
    body.op(Less2).op(Not).branchIf(done);
    set(body, "o", cat(cat(var("o"), method(s, "charCodeAt", {var("i")})), text(",")));
    set(body, "i", op1(var("i"), Increment));
    body.jump(top).bind(done);
    var("o")(body);
    body.trace();
    return body;
}

void show(Code& a, const std::string& label, const Expr& s)
{
    run(a, call("show", {text(label), s}));
}

// "e" with an acute accent in the movie's own encoding.
std::string eAcute(int version)
{
    return version < 6 ? "\xE9" : "\xC3\xA9";
}
// The same built by a script: found only when the movie's names were read
// as its strings are.
Expr eAcuteBuilt()
{
    return method(var("String"), "fromCharCode", {num(233)});
}

BehaviourTable textTable()
{
    return {"lang-text-bytes", versions5to8(),
        [](swf::SwfBuilder& movie, int version) {
            swf::EditText field;
            field.variableName = "fv";
            std::string all;
            for (const auto& [name, bytes] : byteStrings())
                all += bytes + "|";
            field.initialText = all;
            movie.defineEditText(1, field).placeObject(1, 1);
            // Names: a clip's instance name, an export's, a field's variable.
            movie.defineSprite(2, swf::Timeline());
            swf::Place clip = swf::Place::of(2, 2);
            clip.name = "cl" + eAcute(version);
            movie.placeObject2(clip);
            std::vector<std::uint8_t> exports = {1, 0, 2, 0, 'e', 'x'};
            for (char c : eAcute(version))
                exports.push_back(static_cast<std::uint8_t>(c));
            exports.push_back(0);
            movie.tag(56, exports);
            swf::EditText named;
            named.variableName = "v" + eAcute(version);
            named.initialText = "held";
            movie.defineEditText(3, named).placeObject(3, 3);

            Code a;
            a.function("show", {"l", "s"}, showFunction(version));
            for (const auto& [name, bytes] : byteStrings())
                show(a, "push " + name, text(bytes));
            std::vector<std::string> pool;
            for (const auto& [name, bytes] : byteStrings())
                pool.push_back(bytes);
            pool.push_back("show");
            a.constantPool(pool);
            for (std::size_t i = 0; i < byteStrings().size(); ++i) {
                // The call's name and label come from the pool too, the
                // way a compiler writes them.
                a.pushConstant(static_cast<std::uint8_t>(i));
                a.push(std::string_view("pool " + byteStrings()[i].first)).push(2.0);
                a.pushConstant(static_cast<std::uint8_t>(pool.size() - 1)).op(CallFunction).op(Pop);
            }
            // Two halves of a UTF-8 character pushed apart, then joined.
            show(a, "joined halves", cat(text("\xC3"), text("\xA9")));
            show(a, "field", var("fv"));

            for (double c : {65.0, 128.0, 129.0, 138.0, 159.0, 160.0, 233.0, 255.0, 256.0, 8364.0, 12354.0}) {
                const std::string n = std::to_string(static_cast<int>(c));
                show(a, "chr " + n, op1(num(c), AsciiToChar));
                show(a, "mbchr " + n, op1(num(c), MBAsciiToChar));
                show(a, "fromCharCode " + n, method(var("String"), "fromCharCode", {num(c)}));
            }

            trace(a, "instance", typeOf(op1(cat(text("cl"), eAcuteBuilt()), GetVariable)));
            run(a, method(var("_root"), "attachMovie", {cat(text("ex"), eAcuteBuilt()), text("att"), num(10)}));
            trace(a, "attached", typeOf(var("att")));
            trace(a, "field variable", op1(cat(text("v"), eAcuteBuilt()), GetVariable));

            // The label (frame 2) as a GoToLabel record's text, then, from
            // frame 3, as a string built from its characters.
            const std::string label = "lab" + eAcute(version);
            std::vector<std::uint8_t> record(label.begin(), label.end());
            record.push_back(0);
            a.record(GoToLabel, record);
            trace(a, "label record", var("_currentframe"));
            a.record(GotoFrame, {2, 0});
            trace(a, "away", var("_currentframe"));
            cat(text("lab"), eAcuteBuilt())(a);
            a.record(GotoFrame2, {0});
            trace(a, "label built", var("_currentframe"));
            a.op(Stop);
            movie.doAction(a.actions()).showFrame();
            movie.frameLabel(label).showFrame();
            movie.showFrame();
        },
        3};
}

} // namespace

TEST(BehaviourTables, LangTextBytes)
{
    expectTableMatches(textTable());
}
