/*
 * Runs one block of movie actions as a small stack machine against a timeline, and resolves clip
 * paths such as "/a/b" or "_parent.c". runActions builds a fresh Interpreter; its run() loop
 * decodes one action at a time, and execute() pops operands, pushes results and calls the timeline
 * or the host. Control returns to the loop through execute's out parameters: a position to jump
 * to, a number of actions to skip, or a stop. Many actions do no more than take their operands and
 * leave a result, which keeps the stack in step for the code after them. Variables, registers and
 * constants last for one run.
 */
#include "ActionScript.h"

#include <SwfStream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace flash {

namespace {

// Action codes, named as in the public format document.
enum : std::uint8_t {
    ActionEnd = 0x00,
    ActionNextFrame = 0x04,
    ActionPreviousFrame = 0x05,
    ActionPlay = 0x06,
    ActionStop = 0x07,
    ActionToggleQuality = 0x08,
    ActionStopSounds = 0x09,
    ActionAdd = 0x0A,
    ActionSubtract = 0x0B,
    ActionMultiply = 0x0C,
    ActionDivide = 0x0D,
    ActionEquals = 0x0E,
    ActionLess = 0x0F,
    ActionAnd = 0x10,
    ActionOr = 0x11,
    ActionNot = 0x12,
    ActionStringEquals = 0x13,
    ActionStringLength = 0x14,
    ActionStringExtract = 0x15,
    ActionPop = 0x17,
    ActionToInteger = 0x18,
    ActionGetVariable = 0x1C,
    ActionSetVariable = 0x1D,
    ActionSetTarget2 = 0x20,
    ActionStringAdd = 0x21,
    ActionGetProperty = 0x22,
    ActionSetProperty = 0x23,
    ActionCloneSprite = 0x24,
    ActionRemoveSprite = 0x25,
    ActionTrace = 0x26,
    ActionStartDrag = 0x27,
    ActionEndDrag = 0x28,
    ActionStringLess = 0x29,
    ActionThrow = 0x2A,
    ActionCastOp = 0x2B,
    ActionImplementsOp = 0x2C,
    ActionFSCommand2 = 0x2D,
    ActionRandomNumber = 0x30,
    ActionMBStringLength = 0x31,
    ActionCharToAscii = 0x32,
    ActionAsciiToChar = 0x33,
    ActionGetTime = 0x34,
    ActionMBStringExtract = 0x35,
    ActionMBCharToAscii = 0x36,
    ActionMBAsciiToChar = 0x37,
    ActionDelete = 0x3A,
    ActionDelete2 = 0x3B,
    ActionDefineLocal = 0x3C,
    ActionCallFunction = 0x3D,
    ActionReturn = 0x3E,
    ActionModulo = 0x3F,
    ActionNewObject = 0x40,
    ActionDefineLocal2 = 0x41,
    ActionInitArray = 0x42,
    ActionInitObject = 0x43,
    ActionTypeOf = 0x44,
    ActionTargetPath = 0x45,
    ActionEnumerate = 0x46,
    ActionAdd2 = 0x47,
    ActionLess2 = 0x48,
    ActionEquals2 = 0x49,
    ActionToNumber = 0x4A,
    ActionToString = 0x4B,
    ActionPushDuplicate = 0x4C,
    ActionStackSwap = 0x4D,
    ActionGetMember = 0x4E,
    ActionSetMember = 0x4F,
    ActionIncrement = 0x50,
    ActionDecrement = 0x51,
    ActionCallMethod = 0x52,
    ActionNewMethod = 0x53,
    ActionInstanceOf = 0x54,
    ActionEnumerate2 = 0x55,
    ActionBitAnd = 0x60,
    ActionBitOr = 0x61,
    ActionBitXor = 0x62,
    ActionBitLShift = 0x63,
    ActionBitRShift = 0x64,
    ActionBitURShift = 0x65,
    ActionStrictEquals = 0x66,
    ActionGreater = 0x67,
    ActionStringGreater = 0x68,
    ActionExtends = 0x69,
    // From 0x80 up, a code is followed by a two-byte length and that many bytes of payload; lower
    // codes stand alone. run() relies on this to step over codes that execute() does not know.
    ActionGotoFrame = 0x81,
    ActionGetURL = 0x83,
    ActionStoreRegister = 0x87,
    ActionConstantPool = 0x88,
    ActionWaitForFrame = 0x8A,
    ActionSetTarget = 0x8B,
    ActionGoToLabel = 0x8C,
    ActionWaitForFrame2 = 0x8D,
    ActionDefineFunction2 = 0x8E,
    ActionTry = 0x8F,
    ActionWith = 0x94,
    ActionPush = 0x96,
    ActionJump = 0x99,
    ActionGetURL2 = 0x9A,
    ActionDefineFunction = 0x9B,
    ActionIf = 0x9D,
    ActionCall = 0x9E,
    ActionGotoFrame2 = 0x9F,
};

// One value on the stack, in a register or in a variable. `kind` says which of the other members
// counts; the conversions below never fail but give NaN, false or an empty string where there is
// nothing sensible to give.
struct Value {
    enum class Kind { Undefined, Null, Bool, Number, String, Clip };
    Kind kind = Kind::Undefined;
    // Also carries a Bool, as 1 or 0, so toNumber() can treat both kinds alike.
    double number = 0;
    std::string text;
    // Not owned; ofClip() keeps it non-null whenever the kind is Clip, so code that has checked
    // the kind may use it directly.
    ActionTimeline* clip = nullptr;

    static Value num(double d)
    {
        Value v;
        v.kind = Kind::Number;
        v.number = d;
        return v;
    }
    static Value str(std::string s)
    {
        Value v;
        v.kind = Kind::String;
        v.text = std::move(s);
        return v;
    }
    static Value boolean(bool b)
    {
        Value v;
        v.kind = Kind::Bool;
        v.number = b ? 1 : 0;
        return v;
    }
    // A null clip becomes undefined, so the result of a failed path lookup can be pushed without a
    // test.
    static Value ofClip(ActionTimeline* c)
    {
        if (!c)
            return {};
        Value v;
        v.kind = Kind::Clip;
        v.clip = c;
        return v;
    }

    // A string counts only when the whole of it is a number: "12" gives 12, while "12px" and the
    // empty string give NaN. Undefined, null and clips give NaN too.
    double toNumber() const
    {
        switch (kind) {
        case Kind::Number:
        case Kind::Bool:
            return number;
        case Kind::String: {
            if (text.empty())
                return std::nan("");
            char* end = nullptr;
            const double d = std::strtod(text.c_str(), &end);
            return end && *end == 0 ? d : std::nan("");
        }
        default:
            return std::nan("");
        }
    }
    bool truthy() const
    {
        switch (kind) {
        case Kind::Bool:
            return number != 0;
        case Kind::Number:
            return number != 0 && !std::isnan(number);
        // A string is judged by its number, not by its length: "1" is true, but "0", "abc" and the
        // empty string are false.
        case Kind::String: {
            const double d = toNumber();
            return !std::isnan(d) && d != 0;
        }
        case Kind::Clip:
            return true;
        default:
            return false;
        }
    }
    // Undefined and clips give an empty string. Callers that accept a clip or a path must
    // therefore look at the kind first, or a clip would be taken for the empty path.
    std::string toString() const
    {
        switch (kind) {
        case Kind::String:
            return text;
        case Kind::Bool:
            return number != 0 ? "true" : "false";
        case Kind::Number: {
            if (std::isnan(number))
                return "NaN";
            // Whole numbers are written without a fraction, so 3.0 gives "3" and can be used as a
            // frame number or joined to a name. The limit keeps the value well inside long long,
            // and it also turns infinity away, which equals its own floor. Other numbers get six
            // decimals: 0.5 gives "0.500000".
            if (number == std::floor(number) && std::fabs(number) < 1e15)
                return std::to_string(static_cast<long long>(number));
            return std::to_string(number);
        }
        case Kind::Null:
            return "null";
        default:
            return {};
        }
    }
};

// Wraps a number into 32 bits as the bit operations expect: 4294967297 gives 1 and 4294967295
// gives -1. NaN and infinities give 0.
std::int32_t toInt32(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return 0;
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    // The step through a signed 64-bit integer matters: converting a negative double straight to
    // an unsigned type is undefined, whereas integer to unsigned wraps.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m)));
}

// Tells a frame number from a label. "12" is a number; "-1", "1.5" and the empty string are not
// and are looked up as labels.
bool isAllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Holds the state of one run. It keeps references to the code, the timeline and the host, so all
// three must outlive it.
class Interpreter {
public:
    Interpreter(std::span<const std::uint8_t> code, ActionTimeline& self, ActionHost& host, int version)
        : m_code(code), m_self(self), m_host(host), m_version(version), m_target(&self)
    {
    }

    // Decodes and executes until the code ends, an end action is met, execute() asks to stop, the
    // bytes make no sense or the step budget is used up. Statistics are returned in each case;
    // effects already made on the timeline stay.
    ActionRunStats run()
    {
        std::size_t pos = 0;
        int skipActions = 0;
        while (pos < m_code.size()) {
            // This is what ends a script that loops forever. Skipped actions are counted as well.
            if (m_stats.executed >= kActionStepBudget) {
                m_stats.budgetExhausted = true;
                break;
            }
            ++m_stats.executed;
            // When execution arrives at the start of a recorded catch block, it moves to that
            // block's end. The entry is used once, and the loop must be left after the erase
            // because the iterator is no longer valid.
            for (auto it = m_skips.begin(); it != m_skips.end(); ++it) {
                if (it->first == pos) {
                    pos = it->second;
                    m_skips.erase(it);
                    break;
                }
            }
            // A catch block may claim to reach past the code, so the position is tested again
            // before a byte is read.
            if (pos >= m_code.size())
                break;
            const std::uint8_t op = m_code[pos++];
            if (op == ActionEnd)
                break;
            std::span<const std::uint8_t> payload;
            if (op >= 0x80) {
                if (m_code.size() - pos < 2) {
                    m_stats.malformed = true;
                    break;
                }
                // Little-endian: the bytes 05 01 give 5 + 256 = 261.
                const std::size_t len = m_code[pos] | (m_code[pos + 1] << 8);
                pos += 2;
                // Written as a subtraction from the bytes left, which cannot go below zero here
                // because `pos` is at most the size.
                if (len > m_code.size() - pos) {
                    m_stats.malformed = true;
                    break;
                }
                payload = m_code.subspan(pos, len);
                pos += len;
            }
            // The skip is counted in whole actions, not bytes, so each one must first be decoded
            // to find where the next begins.
            if (skipActions > 0) {
                --skipActions;
                continue;
            }
            std::optional<std::size_t> jumpTo;
            bool stopRun = false;
            execute(op, payload, pos, jumpTo, skipActions, stopRun);
            if (stopRun)
                break;
            if (jumpTo) {
                if (*jumpTo > m_code.size()) {
                    m_stats.malformed = true;
                    break;
                }
                // Overrides the position after the payload, which is where execution would
                // otherwise go on. A position equal to the size is allowed and ends the loop.
                pos = *jumpTo;
            }
        }
        return m_stats;
    }

private:
    // An empty stack gives undefined, so a script that pops too much goes on with harmless values
    // instead of failing.
    Value pop()
    {
        if (m_stack.empty())
            return {};
        Value v = std::move(m_stack.back());
        m_stack.pop_back();
        return v;
    }
    void push(Value v)
    {
        // Stack growth is bounded by the step budget, but keep memory small anyway.
        if (m_stack.size() < 65536)
            m_stack.push_back(std::move(v));
    }
    void popN(std::size_t n)
    {
        for (std::size_t i = 0; i < n && !m_stack.empty(); ++i)
            m_stack.pop_back();
    }
    // A count popped from the stack, bounded by what the stack holds.
    std::size_t popCount()
    {
        const double d = pop().toNumber();
        // Written as a negation so that NaN, for which every comparison is false, also gives 0
        // along with zero and negative counts.
        if (!(d > 0))
            return 0;
        // The comparison is made in double before the conversion, since converting a number too
        // large for size_t is undefined. The count itself is already off the stack: with 3 values
        // left, a count of 1000 becomes 3.
        return d > static_cast<double>(m_stack.size()) ? m_stack.size() : static_cast<std::size_t>(d);
    }

    // Takes a clip as it is and reads anything else as a path from the current target. Undefined
    // turns into the empty path and so means the current target itself. Null when the path leads
    // nowhere.
    ActionTimeline* resolve(const Value& v)
    {
        if (v.kind == Value::Kind::Clip)
            return v.clip;
        const std::string path = v.toString();
        return resolveTargetPath(path, m_target ? *m_target : m_self, m_host);
    }

    // A frame given as a number (counted from 1) or as "label", "number",
    // "path:frame" or "path:label".
    void gotoValue(const Value& frame, bool playAfter, int bias)
    {
        ActionTimeline* clip = m_target;
        if (frame.kind == Value::Kind::String) {
            std::string_view s = frame.text;
            // The last colon splits path from frame: "/menu:5" goes to the clip "/menu" and then
            // to frame 5. Without a colon the current target is meant.
            const auto colon = s.rfind(':');
            if (colon != std::string_view::npos) {
                clip = resolveTargetPath(s.substr(0, colon), m_target ? *m_target : m_self, m_host);
                s = s.substr(colon + 1);
            }
            if (!clip)
                return;
            if (isAllDigits(s)) {
                // Scripts count frames from 1 and the timeline from 0, so "5" with no bias becomes
                // 4.
                clip->gotoFrame(std::atoi(std::string(s).c_str()) - 1 + bias);
            } else if (!clip->gotoLabel(s)) {
                // An unknown label leaves the clip wholly untouched: it neither moves nor changes
                // between playing and stopped.
                return;
            }
        } else {
            if (!clip)
                return;
            const double d = frame.toNumber();
            if (std::isnan(d))
                return;
            // The clamp keeps the conversion to int defined for huge numbers and leaves room for
            // the bias, which is at most 65535.
            clip->gotoFrame(static_cast<int>(std::clamp(d, -1e9, 1e9)) - 1 + bias);
        }
        if (playAfter)
            clip->play();
        else
            clip->stop();
    }

    // Carries out the few clip methods known here. False means no clip or an unknown name. A goto
    // without a frame argument counts as handled, though nothing moves.
    bool callClipMethod(ActionTimeline* clip, std::string_view name, const std::vector<Value>& args)
    {
        if (!clip)
            return false;
        if (name == "play")
            clip->play();
        else if (name == "stop")
            clip->stop();
        else if (name == "nextFrame")
            clip->nextFrame();
        else if (name == "prevFrame")
            clip->prevFrame();
        else if (name == "gotoAndStop" || name == "gotoAndPlay") {
            if (args.empty())
                return true;
            // gotoValue() works on the current target, so the clip is put there for the call; a
            // path in the argument is then resolved from that clip. The old target must come back
            // afterwards, or later actions would act on the wrong clip.
            ActionTimeline* saved = m_target;
            m_target = clip;
            gotoValue(args.front(), name == "gotoAndPlay", 0);
            m_target = saved;
        } else {
            return false;
        }
        return true;
    }

    // Reads one type byte and the value it announces. `ok` turns false for an unknown type: its
    // size is not known, so nothing after it in the payload can be located.
    Value readPushValue(swf::SwfReader& r, bool& ok)
    {
        const std::uint8_t type = r.u8();
        switch (type) {
        case 0:
            return Value::str(std::string(r.cstring()));
        case 1:
            return Value::num(r.f32());
        case 2: {
            Value v;
            v.kind = Value::Kind::Null;
            return v;
        }
        case 3:
            return {};
        case 4: {
            const std::uint8_t reg = r.u8();
            // Copies what the register holds now; a register not yet written gives undefined. One
            // byte cannot exceed the array of 256.
            return m_registers[reg];
        }
        case 5:
            return Value::boolean(r.u8() != 0);
        case 6: {
            // Doubles are stored as two little-endian words, high word first.
            const std::uint64_t hi = r.u32();
            const std::uint64_t lo = r.u32();
            // The number 1.0 is stored as the words 3FF00000 and 00000000 and joined to
            // 3FF0000000000000. The copy by memcpy reinterprets the bits without breaking the
            // aliasing rules.
            const std::uint64_t bits = (hi << 32) | lo;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value::num(d);
        }
        case 7:
            return Value::num(static_cast<double>(r.s32()));
        case 8: {
            const std::uint8_t i = r.u8();
            // An index beyond the current constant pool gives undefined. Type 9 does the same with
            // a two-byte index, for pools of more than 256 entries.
            return i < m_constants.size() ? Value::str(m_constants[i]) : Value {};
        }
        case 9: {
            const std::uint16_t i = r.u16();
            return i < m_constants.size() ? Value::str(m_constants[i]) : Value {};
        }
        default:
            ok = false;
            return {};
        }
    }

    void binaryNumeric(std::uint8_t op)
    {
        // The right operand was pushed last and so comes off first. Swapping these two lines would
        // turn 7 - 2 into 2 - 7.
        const Value b = pop();
        const Value a = pop();
        // Only the newer addition joins text: "1" and 2 give "12" there, while ActionAdd gives 3.
        // One string operand is enough.
        if (op == ActionAdd2 && (a.kind == Value::Kind::String || b.kind == Value::Kind::String)) {
            push(Value::str(a.toString() + b.toString()));
            return;
        }
        const double x = a.toNumber();
        const double y = b.toNumber();
        switch (op) {
        case ActionAdd:
        case ActionAdd2:
            push(Value::num(x + y));
            break;
        case ActionSubtract:
            push(Value::num(x - y));
            break;
        case ActionMultiply:
            push(Value::num(x * y));
            break;
        case ActionDivide:
            // Division by zero needs no test: in floating point it gives an infinity or NaN, which
            // later conversions can handle.
            push(Value::num(x / y));
            break;
        case ActionModulo:
            // The remainder takes the sign of the left operand: -7 and 3 give -1.
            push(Value::num(std::fmod(x, y)));
            break;
        case ActionEquals:
            // With NaN on either side the comparisons here give false, so text that is no number
            // is neither equal to, less than nor greater than anything.
            push(Value::boolean(x == y));
            break;
        case ActionLess:
        case ActionLess2:
            push(Value::boolean(x < y));
            break;
        case ActionGreater:
            push(Value::boolean(x > y));
            break;
        case ActionAnd:
            push(Value::boolean(a.truthy() && b.truthy()));
            break;
        case ActionOr:
            push(Value::boolean(a.truthy() || b.truthy()));
            break;
        case ActionBitAnd:
            push(Value::num(toInt32(x) & toInt32(y)));
            break;
        case ActionBitOr:
            push(Value::num(toInt32(x) | toInt32(y)));
            break;
        case ActionBitXor:
            push(Value::num(toInt32(x) ^ toInt32(y)));
            break;
        case ActionBitLShift:
            // The count is cut to 0 to 31, because shifting by the full width is undefined: 1
            // shifted by 33 gives 2. The shift is made unsigned so that bits may move into or past
            // the sign.
            push(Value::num(static_cast<std::int32_t>(static_cast<std::uint32_t>(toInt32(x)) << (toInt32(y) & 31))));
            break;
        case ActionBitRShift:
            push(Value::num(toInt32(x) >> (toInt32(y) & 31)));
            break;
        case ActionBitURShift:
            // Zeros come in from the left, unlike in the signed shift above: -1 shifted by 28
            // gives 15, where the signed one gives -1.
            push(Value::num(static_cast<std::uint32_t>(toInt32(x)) >> (toInt32(y) & 31)));
            break;
        default:
            // Something is pushed even here, since two operands were taken and the code that
            // follows counts on one result.
            push({});
            break;
        }
    }

    // Compares across kinds. The order of the tests matters: undefined and null equal each other
    // and nothing else, a clip equals only the same clip, two strings compare as text, and what
    // remains compares as numbers. So "1.0" equals 1 but not the string "1".
    static bool looselyEqual(const Value& a, const Value& b)
    {
        using K = Value::Kind;
        const bool aNullish = a.kind == K::Undefined || a.kind == K::Null;
        const bool bNullish = b.kind == K::Undefined || b.kind == K::Null;
        if (aNullish || bNullish)
            return aNullish && bNullish;
        if (a.kind == K::Clip || b.kind == K::Clip)
            return a.kind == b.kind && a.clip == b.clip;
        if (a.kind == K::String && b.kind == K::String)
            return a.text == b.text;
        return a.toNumber() == b.toNumber();
    }

    // Carries out one decoded action. `next` is the position after its payload, from which
    // branches and block sizes are measured. Operands are popped in the reverse of the order they
    // were pushed. The last three parameters are the only way to change where run() goes on; if
    // they are left alone it continues at `next`.
    void execute(std::uint8_t op, std::span<const std::uint8_t> payload, std::size_t next,
        std::optional<std::size_t>& jumpTo, int& skipActions, bool& stopRun)
    {
        swf::SwfReader r(payload);
        switch (op) {
        case ActionNextFrame:
            // The target is null after a SetTarget whose path led nowhere. Timeline actions then
            // do nothing until a valid target is set.
            if (m_target)
                m_target->nextFrame();
            break;
        case ActionPreviousFrame:
            if (m_target)
                m_target->prevFrame();
            break;
        case ActionPlay:
            if (m_target)
                m_target->play();
            break;
        case ActionStop:
            if (m_target)
                m_target->stop();
            break;
        case ActionToggleQuality:
            m_host.toggleQuality();
            break;
        case ActionStopSounds:
            m_host.stopSounds();
            break;
        case ActionGotoFrame:
            // The stored frame number already counts from 0, so unlike in gotoValue() nothing is
            // subtracted, and playing or stopped is left as it was.
            if (m_target && payload.size() >= 2)
                m_target->gotoFrame(r.u16());
            break;
        case ActionGoToLabel:
            if (m_target)
                m_target->gotoLabel(r.cstring());
            break;
        case ActionGetURL: {
            const std::string url(r.cstring());
            const std::string target(r.cstring());
            m_host.requestUrl(url, target);
            break;
        }
        case ActionGetURL2: {
            const Value target = pop();
            const Value url = pop();
            m_host.requestUrl(url.toString(), target.toString());
            break;
        }
        case ActionFSCommand2: {
            const std::size_t argc = popCount();
            std::vector<Value> args;
            for (std::size_t i = 0; i < argc; ++i)
                args.push_back(pop());
            // The first value popped is the command and the rest are joined with commas: popping
            // "a", "1", "2" requests "FSCommand:a" with "1,2" as the target.
            std::string command = args.empty() ? std::string() : args[0].toString();
            std::string rest;
            for (std::size_t i = 1; i < args.size(); ++i)
                rest += (i > 1 ? "," : "") + args[i].toString();
            m_host.requestUrl("FSCommand:" + command, rest);
            push({});
            break;
        }
        case ActionWaitForFrame: {
            const int frame = r.u16();
            const int skip = r.u8();
            // The frame counts from 0, so with 9 frames loaded frame 8 is there and frame 9 is
            // not. In that case the next `skip` actions are passed over. A missing target counts
            // as not loaded.
            if (!m_target || frame >= m_target->framesLoaded())
                skipActions = skip;
            break;
        }
        case ActionWaitForFrame2: {
            const int skip = r.u8();
            const Value frame = pop();
            const double d = frame.toNumber();
            // Here the frame comes from the stack and counts from 1, hence the subtraction that
            // the form above does not need.
            if (!m_target || std::isnan(d) || static_cast<int>(d) - 1 >= m_target->framesLoaded())
                skipActions = skip;
            break;
        }
        case ActionSetTarget: {
            const std::string_view name = r.cstring();
            // Resolved from the clip that owns the code, not from the current target, so a second
            // SetTarget does not build on the first. An empty name returns to that owner.
            m_target = name.empty() ? &m_self : resolveTargetPath(name, m_self, m_host);
            break;
        }
        case ActionSetTarget2: {
            const Value v = pop();
            if (v.kind == Value::Kind::String && v.text.empty())
                m_target = &m_self;
            else
                m_target = v.kind == Value::Kind::Clip ? v.clip : resolveTargetPath(v.toString(), m_self, m_host);
            break;
        }
        case ActionGotoFrame2: {
            const std::uint8_t flags = r.u8();
            // Bit 0x02 says that a bias follows in the payload, which must be read only then. Bit
            // 0x01 chooses playing over stopping after the move. Frame 5 with a bias of 10 reaches
            // frame 14 counted from 0.
            const int bias = (flags & 0x02) ? r.u16() : 0;
            gotoValue(pop(), (flags & 0x01) != 0, bias);
            break;
        }
        case ActionPush: {
            bool ok = true;
            while (!r.atEnd() && ok && !r.overrun()) {
                Value v = readPushValue(r, ok);
                // Tested after the read and before the push, so a value cut off by the end of the
                // payload is dropped while those before it stay on the stack.
                if (r.overrun())
                    break;
                if (ok)
                    push(std::move(v));
            }
            break;
        }
        case ActionPop:
            pop();
            break;
        case ActionPushDuplicate: {
            // The value is copied out before push() runs, because growing the stack may move its
            // elements.
            Value v = m_stack.empty() ? Value {} : m_stack.back();
            push(std::move(v));
            break;
        }
        case ActionStackSwap:
            if (m_stack.size() >= 2)
                std::swap(m_stack[m_stack.size() - 1], m_stack[m_stack.size() - 2]);
            break;
        case ActionConstantPool: {
            // A new pool replaces the old one whole. Strings pushed from the old pool are copies
            // and stay as they were.
            m_constants.clear();
            const std::uint16_t count = r.u16();
            for (std::uint16_t i = 0; i < count && !r.overrun() && !r.atEnd(); ++i)
                m_constants.emplace_back(r.cstring());
            break;
        }
        case ActionStoreRegister: {
            const std::uint8_t reg = r.u8();
            // The value is copied and stays on the stack; scripts that do not want it there pop it
            // themselves.
            m_registers[reg] = m_stack.empty() ? Value {} : m_stack.back();
            break;
        }
        case ActionJump:
        case ActionIf: {
            const std::int16_t offset = r.s16();
            // Only the conditional form takes a value off the stack, and it does so whether or not
            // the branch is taken.
            if (op == ActionIf && !pop().truthy())
                break;
            // A branch out of the block ends the run rather than reading outside it.
            const auto target = static_cast<std::int64_t>(next) + offset;
            // Measured from the following action: with `next` at 20, an offset of -8 leads to 12.
            // The sum is formed in signed 64 bits so that a jump before the start shows as
            // negative. A target equal to the size is a normal end.
            if (target < 0 || target > static_cast<std::int64_t>(m_code.size()))
                stopRun = true;
            else
                jumpTo = static_cast<std::size_t>(target);
            break;
        }
        case ActionNot: {
            const bool result = !pop().truthy();
            // Version 4 movies compare with numbers, later ones with booleans.
            push(m_version < 5 ? Value::num(result ? 1 : 0) : Value::boolean(result));
            break;
        }
        case ActionAdd:
        case ActionAdd2:
        case ActionSubtract:
        case ActionMultiply:
        case ActionDivide:
        case ActionModulo:
        case ActionEquals:
        case ActionLess:
        case ActionLess2:
        case ActionGreater:
        case ActionAnd:
        case ActionOr:
        case ActionBitAnd:
        case ActionBitOr:
        case ActionBitXor:
        case ActionBitLShift:
        case ActionBitRShift:
        case ActionBitURShift:
            binaryNumeric(op);
            break;
        case ActionEquals2: {
            const Value b = pop();
            const Value a = pop();
            push(Value::boolean(looselyEqual(a, b)));
            break;
        }
        case ActionStrictEquals: {
            const Value b = pop();
            const Value a = pop();
            // The kinds must match first, because the loose comparison alone would call "1" and 1
            // equal.
            push(Value::boolean(a.kind == b.kind && looselyEqual(a, b)));
            break;
        }
        case ActionStringEquals: {
            const Value b = pop();
            const Value a = pop();
            push(Value::boolean(a.toString() == b.toString()));
            break;
        }
        case ActionStringLess:
        case ActionStringGreater: {
            const Value b = pop();
            const Value a = pop();
            // Text is compared byte by byte, so "10" is less than "9" and capitals come before
            // small letters.
            push(Value::boolean(op == ActionStringLess ? a.toString() < b.toString() : a.toString() > b.toString()));
            break;
        }
        case ActionStringAdd: {
            const Value b = pop();
            const Value a = pop();
            push(Value::str(a.toString() + b.toString()));
            break;
        }
        case ActionIncrement:
            push(Value::num(pop().toNumber() + 1));
            break;
        case ActionDecrement:
            push(Value::num(pop().toNumber() - 1));
            break;
        case ActionToInteger:
            push(Value::num(std::trunc(pop().toNumber())));
            break;
        case ActionToNumber:
            push(Value::num(pop().toNumber()));
            break;
        case ActionToString:
            push(Value::str(pop().toString()));
            break;
        case ActionGetVariable: {
            const std::string name = pop().toString();
            // A variable hides a clip of the same name. If neither exists the lookup gives null,
            // which ofClip() turns into undefined.
            if (auto it = m_variables.find(name); it != m_variables.end()) {
                push(it->second);
                break;
            }
            push(Value::ofClip(resolveTargetPath(name, m_target ? *m_target : m_self, m_host)));
            break;
        }
        case ActionSetVariable: {
            Value v = pop();
            const std::string name = pop().toString();
            // The limit bounds memory for scripts that make up names in a loop. Past 4096 names
            // new ones are dropped, but existing ones can still be changed.
            if (m_variables.size() < 4096 || m_variables.count(name))
                m_variables[name] = std::move(v);
            break;
        }
        case ActionDefineLocal: {
            Value v = pop();
            const std::string name = pop().toString();
            // Locals share the one map with other variables, since function bodies are not entered
            // and there is no inner scope to keep them in.
            if (m_variables.size() < 4096 || m_variables.count(name))
                m_variables[name] = std::move(v);
            break;
        }
        case ActionDefineLocal2:
            // Just the name is taken off. A variable that already has a value keeps it.
            pop();
            break;
        case ActionGetMember: {
            const std::string name = pop().toString();
            const Value object = pop();
            // Clips are the only values with members here. Others give undefined, which must still
            // be pushed to stand for the result.
            if (object.kind != Value::Kind::Clip) {
                push({});
                break;
            }
            // Frames are shown to scripts counted from 1. A name that is none of these properties
            // is looked up as a child clip.
            if (name == "_currentframe")
                push(Value::num(object.clip->currentFrame() + 1));
            else if (name == "_framesloaded" || name == "_totalframes")
                push(Value::num(object.clip->framesLoaded()));
            else if (name == "_parent")
                push(Value::ofClip(object.clip->parent()));
            else
                push(Value::ofClip(object.clip->child(name)));
            break;
        }
        case ActionSetMember:
            popN(3);
            break;
        case ActionGetProperty: {
            const double index = pop().toNumber();
            ActionTimeline* clip = resolve(pop());
            if (!clip) {
                push({});
            } else if (index == 4) {
                push(Value::num(clip->currentFrame() + 1));
            } else if (index == 5 || index == 12) {
                push(Value::num(clip->framesLoaded()));
            } else {
                push({});
            }
            break;
        }
        case ActionSetProperty:
        case ActionCloneSprite:
        case ActionStringExtract:
        case ActionMBStringExtract:
            // Each of the four takes three operands, but only the two extracting ones leave a
            // result, so only they push.
            popN(3);
            if (op == ActionStringExtract || op == ActionMBStringExtract)
                push({});
            break;
        case ActionRemoveSprite:
        case ActionTrace:
            pop();
            break;
        case ActionStartDrag: {
            pop();
            pop();
            // The third operand says whether a rectangle of four more values lies below it.
            // Leaving those behind would shift every later pop.
            if (pop().truthy())
                popN(4);
            break;
        }
        case ActionCallFunction: {
            const std::string name = pop().toString();
            const std::size_t argc = popCount();
            std::vector<Value> args;
            for (std::size_t i = 0; i < argc; ++i)
                args.push_back(pop());
            // A bare call acts on the current target. Known or not, the call leaves undefined as
            // its result, because scripts pop or use a result after each call.
            callClipMethod(m_target, name, args);
            push({});
            break;
        }
        case ActionCallMethod: {
            const std::string name = pop().toString();
            const Value object = pop();
            const std::size_t argc = popCount();
            std::vector<Value> args;
            for (std::size_t i = 0; i < argc; ++i)
                args.push_back(pop());
            if (object.kind == Value::Kind::Clip)
                callClipMethod(object.clip, name, args);
            push({});
            break;
        }
        case ActionNewObject:
        case ActionNewMethod: {
            pop();
            // A method has both a name and an object below it; a plain class has just the name.
            // The argument count comes next in both forms.
            if (op == ActionNewMethod)
                pop();
            popN(popCount());
            push({});
            break;
        }
        case ActionInitArray:
            popN(popCount());
            push({});
            break;
        case ActionInitObject: {
            const std::size_t n = popCount();
            // Each property is a name and a value, hence twice the count. popN() stops at an empty
            // stack if the count was too high.
            popN(n * 2);
            push({});
            break;
        }
        case ActionImplementsOp:
            pop();
            popN(popCount());
            break;
        case ActionEnumerate:
        case ActionEnumerate2: {
            pop();
            Value v;
            // Null marks the end of a list of names, so a loop over the members finds the end at
            // once and runs no turn.
            v.kind = Value::Kind::Null;
            push(v);
            break;
        }
        case ActionDelete:
        case ActionCastOp:
        case ActionInstanceOf:
            pop();
            pop();
            push({});
            break;
        case ActionExtends:
            popN(2);
            break;
        case ActionDelete2:
        case ActionTypeOf:
        case ActionTargetPath:
        case ActionRandomNumber:
        case ActionStringLength:
        case ActionMBStringLength:
        case ActionCharToAscii:
        case ActionAsciiToChar:
        case ActionMBCharToAscii:
        case ActionMBAsciiToChar:
            pop();
            push({});
            break;
        case ActionGetTime:
            // The time is fixed at 0, so the difference between two readings is 0 as well.
            push(Value::num(0));
            break;
        case ActionReturn:
        case ActionThrow:
            // Function bodies are stepped over, so this is met in the block itself and ends the
            // whole run.
            stopRun = true;
            break;
        case ActionDefineFunction:
        case ActionDefineFunction2: {
            // The body follows the action record; it runs only when called, so skip it.
            const std::string_view name = r.cstring();
            std::uint16_t params = r.u16();
            if (op == ActionDefineFunction) {
                for (std::uint16_t i = 0; i < params && !r.overrun(); ++i)
                    r.cstring();
            } else {
                // The second form has three more bytes before its parameters and one more before
                // each name. They must be read, although unused, to reach the body size that
                // follows.
                r.u8();
                r.u16();
                for (std::uint16_t i = 0; i < params && !r.overrun(); ++i) {
                    r.u8();
                    r.cstring();
                }
            }
            const std::uint16_t bodySize = r.u16();
            if (r.overrun()) {
                stopRun = true;
                m_stats.malformed = true;
                break;
            }
            // The loop sets `next` to at most the size, so the subtraction cannot wrap.
            if (bodySize > m_code.size() - next) {
                stopRun = true;
                m_stats.malformed = true;
                break;
            }
            // With `next` at 40 and a body of 25 bytes, execution goes on at 65.
            jumpTo = next + bodySize;
            // A function without a name is an expression whose value the script goes on to store
            // or drop, so one must be on the stack. A named one leaves nothing.
            if (name.empty())
                push({});
            break;
        }
        case ActionTry: {
            const std::uint8_t flags = r.u8();
            const std::uint16_t trySize = r.u16();
            const std::uint16_t catchSize = r.u16();
            (void)flags;
            // The try block runs in place; the catch block is never entered
            // (nothing here throws), so step over it when the try block ends.
            if (catchSize > 0 && trySize <= m_code.size() - next && m_skips.size() < 256)
                m_skips.emplace_back(next + trySize, next + trySize + catchSize);
            break;
        }
        case ActionWith:
            // The object is taken off and the block's actions run in place, with the current
            // target unchanged.
            pop();
            break;
        case ActionCall:
            pop();
            break;
        default:
            // Unknown or unsupported: already stepped over by its length.
            break;
        }
    }

    std::span<const std::uint8_t> m_code;
    ActionTimeline& m_self;
    ActionHost& m_host;
    int m_version;
    // The clip that timeline actions act on. It starts as m_self and may be null; lookups of
    // variables and paths then fall back to m_self.
    ActionTimeline* m_target;
    std::vector<Value> m_stack;
    std::vector<std::string> m_constants;
    std::array<Value, 256> m_registers {};
    std::map<std::string, Value> m_variables;
    // Pairs of positions: the start of a catch block and its end. Added by ActionTry and used up
    // by run().
    std::vector<std::pair<std::size_t, std::size_t>> m_skips;
    ActionRunStats m_stats;
};

} // namespace

// Walks from `base` one name at a time and returns the clip reached, or null as soon as a step
// leads nowhere. An empty path is `base` itself; a leading slash starts at the host's root, so
// "/a/b" does not depend on `base`.
ActionTimeline* resolveTargetPath(std::string_view path, ActionTimeline& base, ActionHost& host)
{
    ActionTimeline* clip = &base;
    if (path.empty())
        return clip;
    if (path.front() == '/') {
        clip = host.root();
        path.remove_prefix(1);
    }
    // Slash and dot syntax both; ".." and "_parent" step up.
    std::size_t steps = 0;
    while (!path.empty() && clip) {
        // Bounds the work on very long paths; one that needs more than 256 steps counts as not
        // found.
        if (++steps > 256)
            return nullptr;
        std::size_t end = path.find_first_of("/.");
        std::string_view part = path.substr(0, end);
        // Since the dot is itself a separator, ".." shows up as an empty name with two dots behind
        // it and must be caught before the general split. "../x" steps to the parent, drops the
        // slash and goes on with "x".
        if (part.empty() && end != std::string_view::npos && path.substr(end, 2) == "..") {
            clip = clip->parent();
            path.remove_prefix(std::min(path.size(), end + 2));
            if (!path.empty() && (path.front() == '/' || path.front() == '.'))
                path.remove_prefix(1);
            continue;
        }
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        // Doubled or trailing separators are passed over, so "a//b" means the same as "a/b".
        if (part.empty())
            continue;
        if (part == "_root" || part == "_level0")
            clip = host.root();
        else if (part == "_parent")
            clip = clip->parent();
        else if (part == "this")
            continue;
        else
            clip = clip->child(part);
    }
    return clip;
}

// Each call has its own interpreter, so variables and registers do not carry over to the next
// block. `swfVersion` affects only the kind of value that ActionNot leaves.
ActionRunStats runActions(std::span<const std::uint8_t> code, ActionTimeline& self, ActionHost& host, int swfVersion)
{
    Interpreter interpreter(code, self, host, swfVersion);
    return interpreter.run();
}

} // namespace flash
