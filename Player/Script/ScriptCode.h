#pragma once
// An action block decoded once into instructions: the interpreter runs
// these, never the bytes, so a loop pays for reading its actions' operands
// (push values, constant pools, jump offsets, function headers) once.

#include "Player/Model/MovieText.h"
#include "Player/Script/ScriptValue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace flash {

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

class DecodedCode;

// What a DefineFunction2 function asks for: values loaded into its first
// registers, in this order from register 1, and the variables it goes without.
struct FunctionFlags {
    bool preloadThis = false, suppressThis = false;
    bool preloadArguments = false, suppressArguments = false;
    bool preloadSuper = false, suppressSuper = false;
    bool preloadRoot = false, preloadParent = false, preloadGlobal = false;
};

// A function's header as DefineFunction and DefineFunction2 write it; its
// body is decoded on its first call and shared by every closure made from it.
struct FunctionDecl {
    std::string name;
    std::vector<std::pair<int, std::string>> params; // register (0 = none), name
    bool v2 = false;
    FunctionFlags flags; // all false for a DefineFunction function
    int registerCount = 4;
    bool valid = false; // the body lies inside the block
    std::uint32_t bodyBegin = 0, bodyEnd = 0;
    mutable std::shared_ptr<DecodedCode> body;
};

// One value of a Push: a literal, or a register or constant pool entry read
// when the push runs (a pool may change between runs).
struct PushItem {
    enum class Kind : std::uint8_t { Literal, Register, Constant };
    Kind kind = Kind::Literal;
    std::uint16_t index = 0;
    Value literal;
};

// The operands of the actions that carry any, one record each. Text, push
// lists, pools and functions live in the block's tables; a record names them
// by their index there.
struct GotoFrameRecord {
    std::uint16_t frame;
};
struct GotoFrame2Record {
    bool play;               // play on from the frame, else stop there
    std::uint16_t sceneBias; // added to a frame number (0 when the record has none)
};
struct GoToLabelRecord {
    std::uint32_t label;
};
struct SetTargetRecord {
    std::uint32_t target;
};
struct GetUrlRecord {
    std::uint32_t url, target;
};
enum class UrlMethod : std::uint8_t { None, Get, Post };
struct GetUrl2Record {
    UrlMethod method;   // how the timeline's variables go with the request
    bool loadTarget;    // the target is a clip or level to load a movie into
    bool loadVariables; // the answer is variables for the target
};
struct WaitForFrameRecord {
    std::uint16_t frame;
    std::uint8_t skipCount; // actions passed over while the frame is not loaded
};
struct WaitForFrame2Record {
    std::uint8_t skipCount;
};
struct StoreRegisterRecord {
    std::uint8_t reg;
};
// Jump and If: the destination is the offset from the next action's start.
struct BranchRecord {
    std::int16_t offset;
};
struct WithRecord {
    std::uint16_t size; // bytes of the block run with the object in scope
};
struct TryRecord {
    bool catchBlock, finallyBlock, catchInRegister;
    std::uint8_t catchRegister;
    std::uint16_t trySize, catchSize, finallySize;
    std::uint32_t catchName; // when not in a register
};
struct PushRecord {
    const std::vector<PushItem>* values; // found once for every run
};
struct ConstantPoolRecord {
    std::uint32_t pool;
};
// DefineFunction and DefineFunction2.
struct DefineFunctionRecord {
    std::uint32_t function;
};

struct Instruction {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint8_t op = ActionEnd;
    // The record runs past the block: whatever runs it stops there.
    bool truncated = false;
    // Push: whether the run loop found it with no instruction after it to
    // run together with (ScriptInterpreter::fusedPush), so it stops looking.
    mutable bool alone = false;
    std::uint32_t pc = 0;   // where the action starts
    std::uint32_t next = 0; // where the bytes after it start
    // What runs next when nothing jumps: the instruction at `successor`
    // (after a function's body for a function definition).
    std::uint32_t successor = 0;
    std::uint32_t follow = kNone;           // its index, once decoded
    const Instruction* followPtr = nullptr; // the same instruction, for the run loop
    // Jump and If: the instruction at the destination, once a run went there.
    mutable const Instruction* jumpTarget = nullptr;
    // The operands, by `op`: only the record of the instruction's own action
    // is ever set (a record cut short reads as zeros, empty text and lists).
    union {
        TryRecord tryBlock{};
        GotoFrameRecord gotoFrame;
        GotoFrame2Record gotoFrame2;
        GoToLabelRecord goToLabel;
        SetTargetRecord setTarget;
        GetUrlRecord getUrl;
        GetUrl2Record getUrl2;
        WaitForFrameRecord waitForFrame;
        WaitForFrame2Record waitForFrame2;
        StoreRegisterRecord storeRegister;
        BranchRecord branch;
        WithRecord with;
        PushRecord push;
        ConstantPoolRecord constantPool;
        DefineFunctionRecord defineFunction;
    };
};
// The run loop walks these: one fits a cache line.
static_assert(sizeof(Instruction) <= 64);

class DecodedCode {
public:
    // `text`: how the block's strings (pushes, pools, names, targets) read,
    // by the version of the movie that holds it.
    DecodedCode(std::span<const std::uint8_t> code, MovieTextEncoding text);
    DecodedCode(const DecodedCode&) = delete;
    DecodedCode& operator=(const DecodedCode&) = delete;

    // The instruction that starts at byte `pc` (at most the block's size,
    // where an end marker stands), decoded now when no run reached it yet.
    std::uint32_t at(std::size_t pc);
    // The instruction run after `i` when nothing jumps.
    std::uint32_t after(std::uint32_t i)
    {
        const Instruction& in = m_instrs[i];
        return in.follow != Instruction::kNone ? in.follow : at(in.successor);
    }
    const Instruction& operator[](std::uint32_t i) const { return m_instrs[i]; }
    const Instruction* instructionAt(std::size_t pc) { return &m_instrs[at(pc)]; }
    const Instruction* instructionAfter(const Instruction& in)
    {
        return in.followPtr ? in.followPtr : &m_instrs[at(in.successor)];
    }

    std::span<const std::uint8_t> code() const { return m_code; }
    const std::string& string(std::uint32_t i) const { return m_strings[i]; }
    const std::shared_ptr<const std::vector<Value>>& pool(std::uint32_t i) const { return m_pools[i]; }
    const std::shared_ptr<const FunctionDecl>& function(std::uint32_t i) const { return m_functions[i]; }
    // What the decoded form occupies, for the movie's memory budget.
    std::size_t bytes() const { return m_bytes; }

private:
    std::uint32_t decode(std::size_t pc);
    void link(std::uint32_t from, std::uint32_t to);

    std::span<const std::uint8_t> m_code;
    MovieTextEncoding m_text;
    // References to instructions and operands stay valid while a block runs
    // and a nested run decodes more of it.
    std::deque<Instruction> m_instrs;
    std::vector<std::uint32_t> m_at; // byte offset -> index + 1 (0: not decoded)
    std::deque<std::string> m_strings;
    std::deque<std::vector<PushItem>> m_pushes;
    std::deque<std::shared_ptr<const std::vector<Value>>> m_pools;
    std::deque<std::shared_ptr<const FunctionDecl>> m_functions;
    std::size_t m_bytes = 0;
};

} // namespace flash
