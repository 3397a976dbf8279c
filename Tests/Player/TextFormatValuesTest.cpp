// What a TextFormat keeps of the values scripts give its fields: each
// field's conversion, by movie version, through a setter or the constructor.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <variant>

namespace {

using swf::Actions;
using swf::SwfBuilder;

using namespace swf::action;

using Given = std::variant<double, bool, const char*, std::nullptr_t>;

// Picks the push action by the alternative held, so the script gets a real number, boolean, string
// or null. The last branch takes whatever is left, which is nullptr alone; a new alternative in
// Given would go out as null until it has a branch here.
void push(Actions& a, const Given& v)
{
    if (const double* d = std::get_if<double>(&v))
        a.push(*d);
    else if (const bool* b = std::get_if<bool>(&v))
        a.pushBool(*b);
    else if (const char* const* s = std::get_if<const char*>(&v))
        a.push(*s);
    else
        a.pushNull();
}

TEST(TextFormatValues, SettersConvertByVersion)
{
    struct Case {
        int version;
        const char* field;
        std::vector<Given> values; // set in turn; the last one is read back
        const char* expected;
    };
    // For color, -3.5 is cut to -3 and wraps to 2^32 - 3 = 4294967293, while a size past the
    // signed 32-bit range reads back as the lowest int instead of wrapping to -1. An unknown align
    // leaves the earlier value, but an unknown display, even one differing only in case, gives
    // "block".
    const std::vector<Case> cases{
        {8, "size", {2.5}, "2"}, // halves to even
        {8, "size", {3.5}, "4"},
        {8, "size", {-9.5}, "-10"},
        {7, "size", {2.9}, "2"}, // truncated before version 8
        {8, "size", {4294967295.0}, "-2147483648"},
        {8, "leftMargin", {-3.0}, "0"},
        {8, "indent", {-3.0}, "-3"},
        {7, "indent", {-3.0}, "0"},
        {8, "color", {-3.5}, "4294967293"},
        {8, "bold", {0.5}, "true"},
        {8, "font", {12.5}, "12.5"},
        {8, "align", {"right", "sideways"}, "right"},
        {8, "align", {"center", nullptr}, "center"},
        {8, "size", {12.0, nullptr}, "null"},
        {8, "letterSpacing", {-2.5}, "-2.5"},
        {8, "display", {"inline"}, "inline"},
        {8, "display", {"none", "Inline"}, "block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " in version " + std::to_string(c.version));
        Actions a;
        // "t" goes first and waits beneath the constructor's operands, since SetVariable needs the
        // name under the value. The 0.0 is the argument count.
        a.push("t").push(0.0).push("TextFormat").op(NewObject).op(SetVariable);
        for (const Given& v : c.values) {
            a.push("t").op(GetVariable).push(c.field);
            push(a, v);
            a.op(SetMember);
        }
        a.push("t").op(GetVariable).push(c.field).op(GetMember).trace();
        SwfBuilder b(static_cast<std::uint8_t>(c.version));
        b.doAction(a).showFrame();
        EXPECT_EQ(playTraces(b), std::vector<std::string>{c.expected});
    }
}

TEST(TextFormatValues, TheConstructorTruncatesAndNeverClamps)
{
    // new TextFormat(font, size, color, bold, italic, underline, url, target, align, leftMargin, rightMargin,
    //                indent, leading), the last argument pushed first
    Actions a;
    a.push(0.0).push(0.0).push(0.0).push(-10.9).push("sideways").push("").push("");
    a.pushBool(false).pushBool(false).pushBool(true).push(-1.0).push(-10.9).push(-3.0);
    a.push(13.0).push("TextFormat").op(NewObject);
    // Here the object is already on the stack when the name is pushed, so the swap puts the name
    // below it for SetVariable.
    a.push("t").op(StackSwap).op(SetVariable);
    for (const char* f : {"font", "size", "color", "align", "leftMargin", "display"})
        a.push("t").op(GetVariable).push(f).op(GetMember).trace();
    SwfBuilder b(8);
    b.doAction(a).showFrame();
    // The setters in version 8 would round -10.9 to -11 for size and raise a negative leftMargin
    // to 0; here both are cut to -10. The unknown align has no earlier value to keep and reads
    // null.
    const std::vector<std::string> expected{"-3", "-10", "4294967295", "null", "-10", "block"};
    EXPECT_EQ(playTraces(b), expected);
}

TEST(TextFormatValues, AFieldsFormatShowsItsDefinitionsLayout)
{
    SwfBuilder b(8);
    swf::EditText e;
    e.initialText = "text";
    e.layout = true;
    e.leftMargin = 100; // twips
    e.rightMargin = 60;
    e.indent = 80;
    e.leading = 40;
    b.defineEditText(1, e);
    swf::Place p = swf::Place::of(1, 1);
    p.name = "f";
    b.placeObject2(p);
    Actions a;
    // CallMethod takes the method name, the object and then the argument count from the top down,
    // leaving "g" under the result.
    a.push("g").push(0.0).push("f").op(GetVariable).push("getTextFormat").op(CallMethod).op(SetVariable);
    for (const char* f :
        {"leftMargin", "rightMargin", "indent", "leading", "blockIndent", "letterSpacing", "bullet", "url"})
        a.push("g").op(GetVariable).push(f).op(GetMember).trace();
    b.doAction(a).showFrame();
    // Twenty twips make a pixel, so 100, 60, 80 and 40 read back as 5, 3, 4 and 2.
    const std::vector<std::string> expected{"5", "3", "4", "2", "0", "0", "false", ""};
    EXPECT_EQ(playTraces(b), expected);
}

} // namespace
