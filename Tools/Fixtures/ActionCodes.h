/*
 * Names the byte values that select an action in SWF bytecode, so that writers such as
 * HostileScripts.h can spell scripts by name. The codes fall into two ranges: those below 0x80 are
 * complete in one byte, while the others are followed by a 16-bit length and that many bytes of
 * operands. The push namespace is a separate numbering that overlaps the first, as with Play and
 * push::Double, both 6, so the two must not be mixed. The numbers belong to the file format, gaps
 * included.
 */
#pragma once
// The action codes of SWF ActionScript, for the tests and tools that write
// actions. The player reads them through its own table: an input built from
// that table could not show a fault in it.

#include <cstdint>

namespace swf::action {

// Actions of one byte (no length, no operands).
inline constexpr std::uint8_t End = 0x00;
inline constexpr std::uint8_t NextFrame = 0x04;
inline constexpr std::uint8_t PreviousFrame = 0x05;
inline constexpr std::uint8_t Play = 0x06;
inline constexpr std::uint8_t Stop = 0x07;
inline constexpr std::uint8_t ToggleQuality = 0x08;
inline constexpr std::uint8_t StopSounds = 0x09;
inline constexpr std::uint8_t Add = 0x0A;
// The top of the stack is the right operand: pushing 5, then 3, leaves 2. Divide, Modulo and the
// Less codes use the same order.
inline constexpr std::uint8_t Subtract = 0x0B;
inline constexpr std::uint8_t Multiply = 0x0C;
inline constexpr std::uint8_t Divide = 0x0D;
inline constexpr std::uint8_t Equals = 0x0E;
inline constexpr std::uint8_t Less = 0x0F;
inline constexpr std::uint8_t And = 0x10;
inline constexpr std::uint8_t Or = 0x11;
// Needed before If to leave a loop, since If jumps on true: loop() in HostileScripts.h negates i <
// count.
inline constexpr std::uint8_t Not = 0x12;
inline constexpr std::uint8_t StringEquals = 0x13;
inline constexpr std::uint8_t StringLength = 0x14;
inline constexpr std::uint8_t StringExtract = 0x15;
// Drops the result a call leaves behind when the script has no use for it.
inline constexpr std::uint8_t Pop = 0x17;
inline constexpr std::uint8_t ToInteger = 0x18;
inline constexpr std::uint8_t GetVariable = 0x1C;
inline constexpr std::uint8_t SetVariable = 0x1D;
inline constexpr std::uint8_t SetTarget2 = 0x20;
inline constexpr std::uint8_t StringAdd = 0x21;
inline constexpr std::uint8_t GetProperty = 0x22;
inline constexpr std::uint8_t SetProperty = 0x23;
inline constexpr std::uint8_t CloneSprite = 0x24;
inline constexpr std::uint8_t RemoveSprite = 0x25;
inline constexpr std::uint8_t Trace = 0x26;
inline constexpr std::uint8_t StartDrag = 0x27;
inline constexpr std::uint8_t EndDrag = 0x28;
inline constexpr std::uint8_t StringLess = 0x29;
inline constexpr std::uint8_t Throw = 0x2A;
inline constexpr std::uint8_t CastOp = 0x2B;
inline constexpr std::uint8_t ImplementsOp = 0x2C;
inline constexpr std::uint8_t FSCommand2 = 0x2D;
inline constexpr std::uint8_t RandomNumber = 0x30;
inline constexpr std::uint8_t MBStringLength = 0x31;
inline constexpr std::uint8_t CharToAscii = 0x32;
inline constexpr std::uint8_t AsciiToChar = 0x33;
inline constexpr std::uint8_t GetTime = 0x34;
inline constexpr std::uint8_t MBStringExtract = 0x35;
inline constexpr std::uint8_t MBCharToAscii = 0x36;
inline constexpr std::uint8_t MBAsciiToChar = 0x37;
inline constexpr std::uint8_t Delete = 0x3A;
inline constexpr std::uint8_t Delete2 = 0x3B;
inline constexpr std::uint8_t DefineLocal = 0x3C;
// Pops the name, the argument count, then the arguments, first one nearest the top: f(1, 2) is
// pushed as 2, 1, 2, "f".
inline constexpr std::uint8_t CallFunction = 0x3D;
inline constexpr std::uint8_t Return = 0x3E;
inline constexpr std::uint8_t Modulo = 0x3F;
inline constexpr std::uint8_t NewObject = 0x40;
inline constexpr std::uint8_t DefineLocal2 = 0x41;
// The count is on top and the first element just below it, so [1, 2] is pushed as 2, 1, 2.
inline constexpr std::uint8_t InitArray = 0x42;
inline constexpr std::uint8_t InitObject = 0x43;
inline constexpr std::uint8_t TypeOf = 0x44;
inline constexpr std::uint8_t TargetPath = 0x45;
inline constexpr std::uint8_t Enumerate = 0x46;
// Joins strings where Add converts to numbers: "1" and 2 give "12" here and 3 with Add.
inline constexpr std::uint8_t Add2 = 0x47;
inline constexpr std::uint8_t Less2 = 0x48;
inline constexpr std::uint8_t Equals2 = 0x49;
inline constexpr std::uint8_t ToNumber = 0x4A;
inline constexpr std::uint8_t ToString = 0x4B;
inline constexpr std::uint8_t PushDuplicate = 0x4C;
inline constexpr std::uint8_t StackSwap = 0x4D;
inline constexpr std::uint8_t GetMember = 0x4E;
inline constexpr std::uint8_t SetMember = 0x4F;
inline constexpr std::uint8_t Increment = 0x50;
inline constexpr std::uint8_t Decrement = 0x51;
inline constexpr std::uint8_t CallMethod = 0x52;
inline constexpr std::uint8_t NewMethod = 0x53;
inline constexpr std::uint8_t InstanceOf = 0x54;
inline constexpr std::uint8_t Enumerate2 = 0x55;
inline constexpr std::uint8_t BitAnd = 0x60;
inline constexpr std::uint8_t BitOr = 0x61;
inline constexpr std::uint8_t BitXor = 0x62;
inline constexpr std::uint8_t BitLShift = 0x63;
// Keeps the sign, unlike BitURShift: -8 shifted by 1 is -4 here, while BitURShift by 28 gives 15.
inline constexpr std::uint8_t BitRShift = 0x64;
inline constexpr std::uint8_t BitURShift = 0x65;
inline constexpr std::uint8_t StrictEquals = 0x66;
inline constexpr std::uint8_t Greater = 0x67;
inline constexpr std::uint8_t StringGreater = 0x68;
inline constexpr std::uint8_t Extends = 0x69;

// Actions with a length and operands (code 0x80 and above).
inline constexpr std::uint8_t GotoFrame = 0x81;
inline constexpr std::uint8_t GetURL = 0x83;
// Copies the top of the stack to a register without popping it.
inline constexpr std::uint8_t StoreRegister = 0x87;
inline constexpr std::uint8_t ConstantPool = 0x88;
inline constexpr std::uint8_t WaitForFrame = 0x8A;
inline constexpr std::uint8_t SetTarget = 0x8B;
inline constexpr std::uint8_t GoToLabel = 0x8C;
inline constexpr std::uint8_t WaitForFrame2 = 0x8D;
inline constexpr std::uint8_t DefineFunction2 = 0x8E;
inline constexpr std::uint8_t Try = 0x8F;
inline constexpr std::uint8_t With = 0x94;
inline constexpr std::uint8_t Push = 0x96;
// The signed 16-bit offset counts from the end of this five-byte record, so -5 jumps back onto
// itself.
inline constexpr std::uint8_t Jump = 0x99;
inline constexpr std::uint8_t GetURL2 = 0x9A;
inline constexpr std::uint8_t DefineFunction = 0x9B;
inline constexpr std::uint8_t If = 0x9D;
inline constexpr std::uint8_t Call = 0x9E;
inline constexpr std::uint8_t GotoFrame2 = 0x9F;

// The type byte in front of each value a Push carries.
namespace push {
inline constexpr std::uint8_t String = 0;
inline constexpr std::uint8_t Float = 1;
inline constexpr std::uint8_t Null = 2;
inline constexpr std::uint8_t Undefined = 3;
inline constexpr std::uint8_t Register = 4;
inline constexpr std::uint8_t Boolean = 5;
// Stored as two little-endian 32-bit halves, high half first: 1.0 is 00 00 F0 3F 00 00 00 00.
inline constexpr std::uint8_t Double = 6;
inline constexpr std::uint8_t Integer = 7;
inline constexpr std::uint8_t Constant8 = 8;
// Needed for constant pool indexes from 256 up, which the single byte of Constant8 cannot hold.
inline constexpr std::uint8_t Constant16 = 9;
} // namespace push

} // namespace swf::action
