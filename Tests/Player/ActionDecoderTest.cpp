// The action decoder read against bytes written by hand: every action with
// operands, in full, cut short, damaged and empty. Each block is walked the
// way a run walks it (an action after another, a function's body passed over)
// and every record is written out with its named fields.

#include "Player/Script/ScriptCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace flash;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// An action record: its code, its payload's length, then the payload.
Bytes rec(std::uint8_t op, const Bytes& payload)
{
    // The length is written low byte first: 300 bytes of payload give 0x2C, 0x01. It has 16 bits,
    // so a payload must stay under 65536 bytes or its length is cut. With these three header
    // bytes, a two-byte payload puts the next record at byte 5.
    Bytes out{op, static_cast<std::uint8_t>(payload.size() & 0xff), static_cast<std::uint8_t>(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Bytes joined: numbers as bytes, strings with their terminator.
struct Part {
    // Braced numbers choose this constructor before the others, so {0} is one zero byte and not a
    // null pointer to text.
    Part(std::initializer_list<std::uint8_t> b) : bytes(b) {}
    Part(const Bytes& b) : bytes(b) {}
    // The terminator is added here, so an empty string still gives one byte, and "a", "", "bc"
    // together give six.
    Part(const char* s) : bytes(s, s + std::char_traits<char>::length(s)) { bytes.push_back(0); }
    Bytes bytes;
};
Bytes cat(std::initializer_list<Part> parts)
{
    Bytes out;
    for (const Part& p : parts)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}
// Text without its terminator.
Bytes raw(std::string_view s)
{
    // The result enters cat() through the Bytes constructor and gains no terminator there, which
    // is how the damaged cases leave a string open at the end of a record.
    return Bytes(s.begin(), s.end());
}

std::string inQuotes(std::string_view s)
{
    // The quotes keep an empty string visible in the expected lines.
    return "'" + std::string(s) + "'";
}

std::string number(double n)
{
    char buf[32];
    // %g drops trailing zeros, so 1.5 prints the same whether it was pushed as a float or as a
    // double, and an integer prints without a point.
    std::snprintf(buf, sizeof buf, "%g", n);
    return buf;
}

std::string literal(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Undefined: return "undefined";
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.b ? "true" : "false";
    case Value::Kind::Number: return number(v.n);
    case Value::Kind::String: return inQuotes(v.view());
    // No expected line contains a question mark, so a value of another kind turning up in a push
    // fails its case.
    default: return "?";
    }
}

std::string name(std::uint8_t op)
{
    switch (op) {
    case ActionEnd: return "End";
    case ActionNextFrame: return "NextFrame";
    case ActionPlay: return "Play";
    case ActionStop: return "Stop";
    case ActionAdd2: return "Add2";
    case ActionGotoFrame: return "GotoFrame";
    case ActionGetURL: return "GetURL";
    case ActionStoreRegister: return "StoreRegister";
    case ActionConstantPool: return "ConstantPool";
    case ActionWaitForFrame: return "WaitForFrame";
    case ActionSetTarget: return "SetTarget";
    case ActionGoToLabel: return "GoToLabel";
    case ActionWaitForFrame2: return "WaitForFrame2";
    case ActionDefineFunction2: return "DefineFunction2";
    case ActionTry: return "Try";
    case ActionWith: return "With";
    case ActionPush: return "Push";
    case ActionJump: return "Jump";
    case ActionGetURL2: return "GetURL2";
    case ActionDefineFunction: return "DefineFunction";
    case ActionIf: return "If";
    case ActionGotoFrame2: return "GotoFrame2";
    default: {
        char buf[8];
        // A code without a name above prints in hex, as 0x3F does in the first case. The longest
        // result is four characters and the terminator, which fits the buffer.
        std::snprintf(buf, sizeof buf, "0x%02X", op);
        return buf;
    }
    }
}

std::string function(const DecodedCode& code, const Instruction& in)
{
    // The instruction holds only an index; the name, parameters and body range belong to the
    // DecodedCode. The pointer is used unchecked, so a record that does not parse must still have
    // a declaration, marked as not valid.
    const FunctionDecl& f = *code.function(in.defineFunction.function);
    std::string s = " name=" + inQuotes(f.name);
    if (f.v2) {
        const FunctionFlags& g = f.flags;
        s += " registers=" + std::to_string(f.registerCount) + " preload=";
        // The labels come out in this fixed order, not in the order of the flag bits: 0x76 as the
        // first flag byte gives arguments, super and root here, and this and super in the suppress
        // list.
        for (auto [on, what] :
            {std::pair{g.preloadThis, "this,"}, {g.preloadArguments, "arguments,"}, {g.preloadSuper, "super,"},
                {g.preloadRoot, "root,"}, {g.preloadParent, "parent,"}, {g.preloadGlobal, "global,"}})
            s += on ? what : "";
        s += " suppress=";
        for (auto [on, what] :
            {std::pair{g.suppressThis, "this,"}, {g.suppressArguments, "arguments,"}, {g.suppressSuper, "super,"}})
            s += on ? what : "";
    }
    s += " params=(";
    // Only the second form carries a register for each parameter, so f prints (a,b,) and g prints
    // (1:x,0:y,). The trailing comma tells a parameter with an empty name from no parameter at
    // all.
    for (const auto& [reg, param] : f.params)
        s += (f.v2 ? std::to_string(reg) + ":" : std::string()) + param + ",";
    s += ")";
    // No range is printed here because nothing is passed over: the walk goes on right after the
    // declaration's own record.
    if (!f.valid)
        return s + " invalid";
    // The range is half open and counts bytes from the start of the block: 13..15 is a body of two
    // bytes and 11..11 an empty one.
    return s + " body=" + std::to_string(f.bodyBegin) + ".." + std::to_string(f.bodyEnd);
}

std::string operands(const DecodedCode& code, const Instruction& in)
{
    // Operand texts start with a space because decode() appends them straight to the action's
    // name.
    switch (in.op) {
    case ActionGotoFrame: return " frame=" + std::to_string(in.gotoFrame.frame);
    case ActionGotoFrame2:
        return " play=" + std::to_string(in.gotoFrame2.play) + " bias=" + std::to_string(in.gotoFrame2.sceneBias);
    case ActionGoToLabel: return " label=" + inQuotes(code.string(in.goToLabel.label));
    case ActionSetTarget: return " target=" + inQuotes(code.string(in.setTarget.target));
    case ActionGetURL:
        return " url=" + inQuotes(code.string(in.getUrl.url)) + " target=" + inQuotes(code.string(in.getUrl.target));
    case ActionGetURL2: {
        // The method is used as an index, so its value must be 0, 1 or 2. The flag byte 0xC3 has 3
        // in its low two bits and is expected to print as none, so the decoder has to map it
        // before it gets here.
        const char* method[] = {"none", "GET", "POST"};
        return std::string(" method=") + method[static_cast<int>(in.getUrl2.method)] + " loadTarget="
               + std::to_string(in.getUrl2.loadTarget) + " loadVariables=" + std::to_string(in.getUrl2.loadVariables);
    }
    case ActionWaitForFrame:
        return " frame=" + std::to_string(in.waitForFrame.frame) + " skip=" + std::to_string(in.waitForFrame.skipCount);
    case ActionWaitForFrame2: return " skip=" + std::to_string(in.waitForFrame2.skipCount);
    case ActionStoreRegister: return " reg=" + std::to_string(in.storeRegister.reg);
    case ActionJump:
    // Both branches share one field, printed as the signed distance it holds and not turned into a
    // target position.
    case ActionIf: return " offset=" + std::to_string(in.branch.offset);
    case ActionWith: return " size=" + std::to_string(in.with.size);
    case ActionTry: {
        const TryRecord& t = in.tryBlock;
        std::string s = " catch=" + std::to_string(t.catchBlock) + " finally=" + std::to_string(t.finallyBlock)
                        + " sizes=" + std::to_string(t.trySize) + "/" + std::to_string(t.catchSize) + "/"
                        + std::to_string(t.finallySize);
        // The flag says which of the two catch fields to read. Flag byte 0x05 holds catch (0x01)
        // and the register bit (0x04) and prints into=r3, while 0x03 holds catch and finally
        // (0x02) and prints into='e'.
        return s
               + (t.catchInRegister ? " into=r" + std::to_string(t.catchRegister)
                                    : " into=" + inQuotes(code.string(t.catchName)));
    }
    case ActionPush: {
        std::string s;
        // Registers and pool constants are shown by index, not looked up, so c200 can be tested in
        // a block that has no pool.
        for (const PushItem& p : *in.push.values) {
            if (p.kind == PushItem::Kind::Register)
                s += " r" + std::to_string(p.index);
            else if (p.kind == PushItem::Kind::Constant)
                s += " c" + std::to_string(p.index);
            else
                s += " " + literal(p.literal);
        }
        return s;
    }
    case ActionConstantPool: {
        std::string s;
        // Walks the strings that were read, not the count in the record: a pool that claims five
        // and holds two prints two.
        for (const Value& v : *code.pool(in.constantPool.pool))
            s += " " + inQuotes(v.view());
        return s;
    }
    case ActionDefineFunction:
    case ActionDefineFunction2: return function(code, in);
    default: return {};
    }
}

// The block as a run meets it, one line per record: where it starts, its
// action and operands. A run stops at an end marker or a record cut short.
Lines decode(const Bytes& bytes)
{
    DecodedCode code(bytes, MovieTextEncoding::Utf8);
    Lines out;
    // Two numberings are in play: at() takes a byte position and gives the index of its
    // instruction, while pc in the instruction is the byte position again. The loop walks by index
    // and prints by pc.
    std::uint32_t i = code.at(0);
    // The limit ends the walk if after() should fail to move on, so a case can have at most 64
    // expected lines.
    for (int guard = 0; guard < 64; ++guard) {
        const Instruction& in = code[i];
        // Tested first, because the index reached after the last record still refers to an
        // instruction, one that starts at the block's end and has no action to print. For an empty
        // block this holds at once and gives "0 end of block".
        if (in.pc >= bytes.size()) {
            out.push_back(std::to_string(in.pc) + " end of block");
            break;
        }
        // operands() is not called for such a record, so none of its fields reach the expected
        // lines.
        if (in.truncated) {
            out.push_back(std::to_string(in.pc) + " " + name(in.op) + " cut short");
            break;
        }
        out.push_back(std::to_string(in.pc) + " " + name(in.op) + operands(code, in));
        if (in.op == ActionEnd)
            break;
        // after() steps over the body of a valid function too: from a declaration with body=13..15
        // the next record is at 15.
        i = code.after(i);
    }
    return out;
}

struct Case {
    const char* what;
    Bytes bytes;
    Lines expected;
};

void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The trace adds the case's name to a failure, and EXPECT lets the remaining cases run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.bytes), c.expected);
    }
}

// Positions in the expected lines add up from the record sizes: codes below 0x80 take one byte,
// the others three bytes of header plus their payload. Numbers are read low byte first, so 0x34
// 0x12 is 4660, and jump offsets are signed, so 0xFB 0xFF is -5 and 0x00 0x80 is -32768. A pushed
// double has its high four bytes first, each half low byte first: 00 00 F8 3F and four zeros make
// 1.5.
TEST(ActionDecoder, EveryActionWithOperandsReadsItsFields)
{
    // For f, 3 header bytes, 2 of name, 2 of count, 4 for a and b and 2 of body size make 13, so
    // its two-byte body is 13..15. For g, the payload of 15 bytes puts the body at 18. Its flags
    // 0x89 0x01 are preload this (0x01), suppress arguments (0x08) and preload parent (0x80), then
    // global in the second byte. In GotoFrame2, 0x01 is play and 0x02 announces the bias; without
    // 0x02 the bytes that follow are ignored.
    check({
        {"actions without operands take one byte each", {ActionNextFrame, ActionPlay, ActionAdd2, 0x3F, ActionEnd},
            {"0 NextFrame", "1 Play", "2 Add2", "3 0x3F", "4 End"}},
        {"GotoFrame", rec(ActionGotoFrame, {0x34, 0x12}), {"0 GotoFrame frame=4660", "5 end of block"}},
        {"GotoFrame2 playing, with a scene bias", rec(ActionGotoFrame2, {0x03, 0x10, 0x01}),
            {"0 GotoFrame2 play=1 bias=272", "6 end of block"}},
        {"GotoFrame2 stopping, without a bias: nothing more is read",
            cat({rec(ActionGotoFrame2, {0x00}), {ActionStop}}),
            {"0 GotoFrame2 play=0 bias=0", "4 Stop", "5 end of block"}},
        {"GotoFrame2 without the bias flag: bytes after the flags are not its bias",
            rec(ActionGotoFrame2, {0x01, 0x05, 0x00}), {"0 GotoFrame2 play=1 bias=0", "6 end of block"}},
        {"GoToLabel", rec(ActionGoToLabel, cat({"intro"})), {"0 GoToLabel label='intro'", "9 end of block"}},
        {"SetTarget", rec(ActionSetTarget, cat({"/a/b"})), {"0 SetTarget target='/a/b'", "8 end of block"}},
        {"GetURL", rec(ActionGetURL, cat({"page.html", "_blank"})),
            {"0 GetURL url='page.html' target='_blank'", "20 end of block"}},
        {"GetURL2 methods and flags",
            cat({rec(ActionGetURL2, {0x01}), rec(ActionGetURL2, {0x42}), rec(ActionGetURL2, {0x80}),
                rec(ActionGetURL2, {0xC3})}),
            {"0 GetURL2 method=GET loadTarget=0 loadVariables=0", "4 GetURL2 method=POST loadTarget=1 loadVariables=0",
                "8 GetURL2 method=none loadTarget=0 loadVariables=1",
                "12 GetURL2 method=none loadTarget=1 loadVariables=1", "16 end of block"}},
        {"WaitForFrame", rec(ActionWaitForFrame, {0x05, 0x01, 0x02}),
            {"0 WaitForFrame frame=261 skip=2", "6 end of block"}},
        {"WaitForFrame2", rec(ActionWaitForFrame2, {0x07}), {"0 WaitForFrame2 skip=7", "4 end of block"}},
        {"StoreRegister", rec(ActionStoreRegister, {0xFE}), {"0 StoreRegister reg=254", "4 end of block"}},
        {"Jump and If offsets are signed",
            cat({rec(ActionJump, {0xFB, 0xFF}), rec(ActionIf, {0x00, 0x80}), rec(ActionIf, {0xFF, 0x7F})}),
            {"0 Jump offset=-5", "5 If offset=-32768", "10 If offset=32767", "15 end of block"}},
        {"With", rec(ActionWith, {0x10, 0x02}), {"0 With size=528", "5 end of block"}},
        {"Try catching into a variable", rec(ActionTry, cat({{0x03, 0x04, 0x00, 0x05, 0x00, 0x06, 0x01}, "e"})),
            {"0 Try catch=1 finally=1 sizes=4/5/262 into='e'", "12 end of block"}},
        {"Try catching into a register", rec(ActionTry, {0x05, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}),
            {"0 Try catch=1 finally=0 sizes=1/2/0 into=r3", "11 end of block"}},
        {"Push of every type",
            rec(ActionPush, cat({{0}, "hi", {1, 0x00, 0x00, 0xC0, 0x3F}, {2}, {3}, {4, 9}, {5, 1}, {5, 0},
                                {6, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00}, {7, 0xF9, 0xFF, 0xFF, 0xFF},
                                {8, 200}, {9, 0x2C, 0x01}})),
            {"0 Push 'hi' 1.5 null undefined r9 true false 1.5 -7 c200 c300", "39 end of block"}},
        {"ConstantPool", rec(ActionConstantPool, cat({{0x03, 0x00}, "a", "", "bc"})),
            {"0 ConstantPool 'a' '' 'bc'", "11 end of block"}},
        {"DefineFunction: its body is passed over",
            cat({rec(ActionDefineFunction, cat({"f", {0x02, 0x00}, "a", "b", {0x02, 0x00}})), {ActionPlay, ActionPlay},
                {ActionStop}}),
            {"0 DefineFunction name='f' params=(a,b,) body=13..15", "15 Stop", "16 end of block"}},
        {"DefineFunction2: registers, flags and parameters",
            cat({rec(ActionDefineFunction2,
                     cat({"g", {0x02, 0x00, 0x05, 0x89, 0x01, 0x01}, "x", {0x00}, "y", {0x01, 0x00}})),
                {ActionPlay}}),
            {"0 DefineFunction2 name='g' registers=5 preload=this,parent,global, suppress=arguments, params=(1:x,0:y,) "
             "body=18..19",
                "19 end of block"}},
        {"DefineFunction2 preloading the rest and suppressing this and super",
            rec(ActionDefineFunction2, cat({"", {0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00}})),
            {"0 DefineFunction2 name='' registers=0 preload=arguments,super,root, suppress=this,super, params=() "
             "body=11..11",
                "11 end of block"}},
    });
}

// A field that does not fit reads as zero, not as the part that is there: GotoFrame with the
// single byte 0x05 gives frame 0, not 5. Fields before it keep their values, as in frame=2 skip=0.
// The next record is still found from the header's length, so Stop follows at byte 4.
TEST(ActionDecoder, RecordsShorterThanTheirOperandsReadZerosAndEmptyText)
{
    // In the push, 5 1 is a whole boolean, but type 7 needs four bytes and finds two, so only true
    // remains. The first function ends after its parameter count, 7 bytes in, and lacks a body
    // size, so Play at 7 runs. In the second, the missing parameter keeps its place as register 0
    // with an empty name, and Play follows at 3 + 10 = 13.
    check({
        {"GotoFrame with one byte", cat({rec(ActionGotoFrame, {0x05}), {ActionStop}}),
            {"0 GotoFrame frame=0", "4 Stop", "5 end of block"}},
        {"GotoFrame2 asking for a bias it lacks", rec(ActionGotoFrame2, {0x03, 0x01}),
            {"0 GotoFrame2 play=1 bias=0", "5 end of block"}},
        {"WaitForFrame without its skip count", rec(ActionWaitForFrame, {0x02, 0x00}),
            {"0 WaitForFrame frame=2 skip=0", "5 end of block"}},
        {"Jump with one byte", cat({rec(ActionJump, {0x05}), {ActionPlay}}),
            {"0 Jump offset=0", "4 Play", "5 end of block"}},
        {"Try without its sizes", rec(ActionTry, {0x01, 0x04}),
            {"0 Try catch=1 finally=0 sizes=0/0/0 into=''", "5 end of block"}},
        {"Push with a value cut short keeps the ones before", rec(ActionPush, {5, 1, 7, 0x01, 0x02}),
            {"0 Push true", "8 end of block"}},
        {"ConstantPool with fewer strings than its count", rec(ActionConstantPool, cat({{0x05, 0x00}, "a", "b"})),
            {"0 ConstantPool 'a' 'b'", "9 end of block"}},
        {"DefineFunction without its body size is no function: what follows runs",
            cat({rec(ActionDefineFunction, cat({"f", {0x00, 0x00}})), {ActionPlay}}),
            {"0 DefineFunction name='f' params=() invalid", "7 Play", "8 end of block"}},
        {"DefineFunction2 with fewer parameters than its count",
            cat({rec(ActionDefineFunction2, cat({"f", {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "a"})), {ActionPlay}}),
            {"0 DefineFunction2 name='f' registers=0 preload= suppress= params=(1:a,0:,) invalid", "13 Play",
                "14 end of block"}},
    });
}

// Two kinds of damage are told apart. A header that is incomplete, or whose length runs past the
// block, ends the run as cut short: GotoFrame at byte 1 claims five bytes and two are left. Damage
// inside a payload costs only the operands it touches, and the walk goes on where the header's
// length says.
TEST(ActionDecoder, DamagedRecordsEndTheRunOrDropWhatTheyCannotHold)
{
    // Open strings differ by use: a label, target, catch name or function name takes the rest of
    // the record, while a pushed or pooled string is dropped. An unknown push type also loses the
    // values after it, so the 1 behind 0x0A is not shown. A body may end exactly at the block's
    // end, 12..14 of 14 bytes, but a size of 9 with two bytes left makes the function invalid, and
    // Play at 9 runs.
    check({
        {"a length past the block's end", {ActionPlay, ActionGotoFrame, 0x05, 0x00, 0x01, 0x00},
            {"0 Play", "1 GotoFrame cut short"}},
        {"a length one past the end", {ActionGotoFrame2, 0x02, 0x00, 0x01}, {"0 GotoFrame2 cut short"}},
        {"a header without its length", {ActionStop, ActionPush, 0x01}, {"0 Stop", "1 Push cut short"}},
        {"a header with no length at all", {ActionPush}, {"0 Push cut short"}},
        {"a label without its terminator is the rest of the record",
            cat({rec(ActionGoToLabel, raw("abc")), {ActionStop}}),
            {"0 GoToLabel label='abc'", "6 Stop", "7 end of block"}},
        {"GetURL whose target has no terminator", rec(ActionGetURL, cat({"u", raw("_top")})),
            {"0 GetURL url='u' target='_top'", "9 end of block"}},
        {"Try whose catch name has no terminator", rec(ActionTry, cat({{0x01, 0, 0, 0, 0, 0, 0}, raw("err")})),
            {"0 Try catch=1 finally=0 sizes=0/0/0 into='err'", "13 end of block"}},
        {"a pushed string without its terminator is dropped", rec(ActionPush, cat({{7, 1, 0, 0, 0}, {0}, raw("ab")})),
            {"0 Push 1", "11 end of block"}},
        {"a push of an unknown type ends the list", rec(ActionPush, {5, 1, 0x0A, 7, 1, 0, 0, 0}),
            {"0 Push true", "11 end of block"}},
        {"a pool string without its terminator is dropped", rec(ActionConstantPool, cat({{0x02, 0x00}, "a", raw("b")})),
            {"0 ConstantPool 'a'", "8 end of block"}},
        {"a function body past the block's end: the bytes after its header are actions",
            cat({rec(ActionDefineFunction, cat({"f", {0x00, 0x00, 0x09, 0x00}})), {ActionPlay, ActionStop}}),
            {"0 DefineFunction name='f' params=() invalid", "9 Play", "10 Stop", "11 end of block"}},
        {"a function body ending at the block's end is whole",
            cat({rec(ActionDefineFunction2, cat({"f", {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}})),
                {ActionPlay, ActionStop}}),
            {"0 DefineFunction2 name='f' registers=0 preload= suppress= params=() body=12..14", "14 end of block"}},
        {"a function name without its terminator", cat({rec(ActionDefineFunction, raw("fn")), {ActionPlay}}),
            {"0 DefineFunction name='fn' params=() invalid", "5 Play", "6 end of block"}},
    });
}

// A record with a length of zero still has its three header bytes, so the walk goes on at byte 3.
// It is a whole record and not a cut one: its numbers read 0 and its strings read empty.
TEST(ActionDecoder, EmptyRecordsReadAsTheirZeroForms)
{
    // operands() follows the pointers to the push list and the pool unchecked, so an empty record
    // must still yield an empty list and an empty pool. The function record has no body size and
    // is therefore invalid, and Play at 3 runs.
    check({
        {"GotoFrame", cat({rec(ActionGotoFrame, {}), {ActionStop}}),
            {"0 GotoFrame frame=0", "3 Stop", "4 end of block"}},
        {"GotoFrame2", rec(ActionGotoFrame2, {}), {"0 GotoFrame2 play=0 bias=0", "3 end of block"}},
        {"GoToLabel", rec(ActionGoToLabel, {}), {"0 GoToLabel label=''", "3 end of block"}},
        {"GetURL", rec(ActionGetURL, {}), {"0 GetURL url='' target=''", "3 end of block"}},
        {"GetURL2", rec(ActionGetURL2, {}), {"0 GetURL2 method=none loadTarget=0 loadVariables=0", "3 end of block"}},
        {"WaitForFrame", rec(ActionWaitForFrame, {}), {"0 WaitForFrame frame=0 skip=0", "3 end of block"}},
        {"StoreRegister", rec(ActionStoreRegister, {}), {"0 StoreRegister reg=0", "3 end of block"}},
        {"Jump", rec(ActionJump, {}), {"0 Jump offset=0", "3 end of block"}},
        {"With", rec(ActionWith, {}), {"0 With size=0", "3 end of block"}},
        {"Try", rec(ActionTry, {}), {"0 Try catch=0 finally=0 sizes=0/0/0 into=''", "3 end of block"}},
        {"Push", rec(ActionPush, {}), {"0 Push", "3 end of block"}},
        {"ConstantPool", rec(ActionConstantPool, {}), {"0 ConstantPool", "3 end of block"}},
        {"DefineFunction", cat({rec(ActionDefineFunction, {}), {ActionPlay}}),
            {"0 DefineFunction name='' params=() invalid", "3 Play", "4 end of block"}},
        {"an empty block", {}, {"0 end of block"}},
    });
}

TEST(ActionDecoder, ABlockIsReadFromAnyActionAJumpReaches)
{
    // Decoding starts where a run does; a later start in an earlier record's
    // bytes reads them as actions of their own.
    const Bytes bytes = cat({rec(ActionGotoFrame, {ActionPlay, ActionStop}), {ActionNextFrame}});
    // The block is six bytes: the GotoFrame header at 0 to 2, Play at 3, Stop at 4 and NextFrame
    // at 5. Play and Stop are both the payload of the first record and actions when entered
    // directly.
    DecodedCode code(bytes, MovieTextEncoding::Utf8);
    // Byte 3 is asked for before byte 0, so the lookups below also show that decoding from inside
    // a record does not spoil a later read of the whole record.
    const Instruction& inside = code[code.at(3)];
    EXPECT_EQ(inside.op, ActionPlay);
    EXPECT_EQ(code[code.after(code.at(3))].op, ActionStop);
    const Instruction& first = code[code.at(0)];
    EXPECT_EQ(first.op, ActionGotoFrame);
    // The same two bytes read as a number, low byte first: Play is 0x06 and Stop is 0x07.
    EXPECT_EQ(first.gotoFrame.frame, 0x0706);
    // From the whole record the walk goes to 3 + 2 = 5 and not to the actions already read at 3
    // and 4.
    EXPECT_EQ(code[code.after(code.at(0))].pc, 5u);
}

} // namespace
