/*
 * Turns a byte string into a small movie whose first frame runs a generated script, and offers
 * helpers that write such byte strings by hand. grammarMovie takes the first byte as the movie
 * choice and gives the rest to Compiler, which reads it once from front to back and appends action
 * code as it goes. The tables and enums are shared by both directions: Compiler turns a byte into
 * an entry by position, and the enc functions look that position up again. Both sides must agree
 * on the order and number of bytes of a construct, so a change to one needs the matching change in
 * the other.
 */
#pragma once
// A small grammar of ActionScript 1/2 programs, read from a fuzzer's bytes
// and compiled to action bytes, so that the fuzzing spends its time inside
// the built-ins instead of on byte code the parser turns away. What it makes
// most of is what hostile movies do to a virtual machine: callbacks
// (valueOf, toString, comparators, getters, watchers) that change the very
// array or object a built-in is working on, long chains, cycles, huge sizes
// and deep recursion.
//
// The input is the program in prefix form, one byte per choice (taken modulo
// the number of choices): a first byte for the movie (version, time budget),
// then statements until the input ends. The `enc` helpers write that form, so
// the seeds are programs written as programs; a byte past the input's end
// reads as 0.

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scriptgrammar {

using namespace swf::action;

using Bytes = std::vector<std::uint8_t>;

// Entries are chosen by position, byte modulo table length, so adding or moving one changes what a
// stored raw input means. Seeds written through enc follow along, because they look entries up by
// value.
inline constexpr const char* kNames[] = {
    "a", "b", "c", "o", "s", "f", "g", "x", "y", "z", "this", "arguments", "_global"};
inline constexpr const char* kKeys[] = {"length", "0", "1", "2", "x", "y", "next", "valueOf", "toString", "__proto__",
    "prototype", "constructor", "a", "b", "", "abc", "<a>"};
// Several values sit at integer limits: 4294967295 is the largest unsigned 32-bit value,
// 2147483648 is one above the largest signed one and -2147483649 one below the smallest.
inline constexpr double kNumbers[] = {0, 1, 2, 3, -1, 0.5, 5, 10, 100, 1000, 100000, 200000, 1e9, 4294967295.0,
    2147483648.0, -2147483649.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 7};
inline constexpr std::uint32_t kCounts[] = {1, 2, 3, 10, 100, 1000, 10000, 200000};
inline constexpr const char* kMethods[] = {"splice", "slice", "sort", "sortOn", "push", "pop", "shift", "unshift",
    "reverse", "concat", "join", "toString", "valueOf", "addProperty", "watch", "unwatch", "hasOwnProperty", "call",
    "apply", "charAt", "substr", "split"};
// f and g are in kNames too, so a call can reach a function that the program itself defined. The
// same pair in kClasses lets such a function serve as a constructor.
inline constexpr const char* kFunctions[] = {"f", "g", "ASSetPropFlags", "String", "Number", "parseInt", "isNaN",
    "Array", "Object", "escape", "setInterval", "clearInterval"};
inline constexpr const char* kClasses[] = {"Array", "Object", "String", "Number", "Boolean", "Date", "XML", "f", "g"};
// These take two operands and leave one result, which expr relies on; an action with another stack
// effect does not belong here. kUnary likewise holds one-for-one actions.
inline constexpr std::uint8_t kBinary[] = {Add2, Subtract, Multiply, Divide, Modulo, Less2, Greater, Equals2,
    StrictEquals, StringAdd, BitAnd, BitLShift, InstanceOf};
inline constexpr std::uint8_t kUnary[] = {TypeOf, Not, Increment, Decrement, ToNumber, ToString};
inline constexpr const char* kParams[] = {"x", "y", "z"};

// The numeric values are the input format, and Count must stay last because it is the modulus.
enum class Stmt : std::uint8_t { SetVar, SetMember, Eval, Trace, Loop, If, Delete, Return, Function, Count };
// Number has to stay at 0: bytes past the input's end read as 0, so an expression cut short ends
// at once as a number instead of nesting down to the depth limit.
enum class Expr : std::uint8_t {
    Number,
    String,
    Var,
    Member,
    Array,
    Object,
    Function,
    CallMethod,
    CallFunction,
    New,
    Binary,
    Unary,
    Mutator, // function () { <change a variable's array or object>; return <number>; }
    Hostile, // {valueOf: <mutator>, toString: <mutator>}
    Count
};
// What a mutator does to the array or object its variable holds.
enum class Mutation : std::uint8_t {
    Empty,    // t.length = 0
    Truncate, // t.length = 1
    Grow,     // t.length = 1000
    Pop,
    Shift,
    Push,        // t.push(0, 1, ... 7)
    Unshift,     // t.unshift(0, 1, ... 7)
    DeleteFirst, // delete t[0]
    Sort,        // t.sort()
    Splice,      // t.splice(0)
    Reassign,    // t = []
    Count
};

// A key byte below this names kKeys; at or above it an expression follows.
inline constexpr std::uint8_t kKeyExpression = 0xF0;
// Bounds the compiler's own recursion as well as the nesting of the program: depths 0 to 10 emit
// code, and at 11 a statement or expression is cut short.
inline constexpr int kMaxDepth = 10;
// Tested between top-level statements, so the statement that crosses 262144 bytes is still
// finished and the result can be longer.
inline constexpr std::size_t kMaxCode = std::size_t(1) << 18;

// The movie byte: the low two bits pick the version (5 to 8), bit 2 a long
// time budget for each frame (for loops of many thousand turns).
struct MovieChoice {
    std::uint8_t version = 6;
    bool longBudget = false;
};
inline MovieChoice movieChoice(std::uint8_t b)
{
    // Byte 6 is binary 110: the low bits give 5 + 2 = version 7, and bit 2 asks for the long
    // budget. Higher bits are ignored.
    return {static_cast<std::uint8_t>(5 + (b & 3)), (b & 4) != 0};
}

// Compiles in a single pass, with m_pos moving forward through the input. The rule that holds the
// output together is stack balance: expr adds exactly one value, and a statement consumes what its
// expressions pushed. Unqualified names such as Trace, Delete and Return are action codes; the
// grammar's own choices are written with Stmt:: or Expr::.
class Compiler {
public:
    Compiler(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // The whole program (after the movie byte, which the caller reads).
    swf::Actions program()
    {
        swf::Actions out;
        // statement takes at least one byte while input remains, so this loop ends.
        while (m_pos < m_size && out.size() < kMaxCode)
            statement(out, 0, false);
        return out;
    }

private:
    // The zeros after the end complete any open construct: a block gets no statements, a key is
    // "length" and an expression is the number 0.
    std::uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // With the 13 entries of kNames, byte 20 gives index 7, which is "x".
    template <typename T, std::size_t N> const T& pick(const T (&table)[N]) { return table[next() % N]; }

    static void append(swf::Actions& to, const swf::Actions& from)
    {
        // bytes() ends with the 0 that closes an action block. Left in the middle, it would stop
        // the script there and the code after it would never run.
        std::vector<std::uint8_t> b = from.bytes();
        b.pop_back(); // the closing 0
        to.raw(b);
    }

    void block(swf::Actions& out, int depth, bool inFunction)
    {
        const int n = next() % 8;
        for (int i = 0; i < n; ++i)
            statement(out, depth, inFunction);
    }

    void key(swf::Actions& out, int depth)
    {
        // With 17 keys, byte 20 gives index 3, the key "2", while byte 0xF0 or above makes the key
        // a computed expression.
        const std::uint8_t k = next();
        if (k < kKeyExpression)
            out.push(kKeys[k % std::size(kKeys)]);
        else
            expr(out, depth + 1);
    }

    void statement(swf::Actions& out, int depth, bool inFunction)
    {
        // Read before the depth test, so a statement that is too deep still uses up its byte and
        // emits nothing. Byte 13 gives 13 % 9 = 4, a Loop.
        const auto kind = static_cast<Stmt>(next() % static_cast<int>(Stmt::Count));
        if (depth > kMaxDepth)
            return;
        switch (kind) {
        case Stmt::SetVar:
            out.push(pick(kNames));
            expr(out, depth + 1);
            out.op(SetVariable);
            break;
        case Stmt::SetMember:
            expr(out, depth + 1);
            key(out, depth);
            expr(out, depth + 1);
            out.op(SetMember);
            break;
        case Stmt::Eval:
            expr(out, depth + 1);
            out.op(Pop);
            break;
        case Stmt::Trace:
            expr(out, depth + 1);
            out.op(Trace);
            break;
        case Stmt::Loop: loop(out, depth, inFunction); break;
        case Stmt::If: {
            expr(out, depth + 1);
            swf::Actions body;
            block(body, depth + 1, inFunction);
            // The branch distance is a signed 16-bit number, at most 32767. A longer body is
            // dropped, which leaves the condition evaluated and a branch of distance 0.
            if (body.size() > 30000)
                body = {};
            // The branch is taken on true, so the condition is inverted to skip the body when it
            // was false.
            out.op(Not).branchIf(static_cast<std::int16_t>(body.size()));
            append(out, body);
            break;
        }
        case Stmt::Delete:
            expr(out, depth + 1);
            key(out, depth);
            // Delete leaves its success value on the stack, and the Pop removes it.
            out.op(Delete).op(Pop);
            break;
        case Stmt::Return:
            expr(out, depth + 1);
            out.op(Return);
            break;
        case Stmt::Function: {
            const char* name = pick(kNames);
            // Were both calls written as arguments, C++ would leave their order open, and the same
            // input could compile differently from one compiler to another.
            const std::vector<std::string> p = params(); // read before the body
            out.defineFunction(name, p, functionBody(depth));
            break;
        }
        case Stmt::Count: break;
        }
    }

    // for (iN = 0; iN < count; iN++) { block }, its counter local inside a function.
    void loop(swf::Actions& out, int depth, bool inFunction)
    {
        const std::uint32_t count = pick(kCounts);
        // A nested loop sits at a greater depth and so gets another counter name, which keeps it
        // from resetting the outer one. kNames has no such name, so a SetVar statement cannot
        // assign it.
        const std::string counter = "$i" + std::to_string(depth);
        swf::Actions body, cond, step;
        block(body, depth + 1, inFunction);
        // Leaves true once the counter has reached the count, which is when the branch after it
        // leaves the loop.
        cond.push(counter).op(GetVariable).push(static_cast<double>(count)).op(Less2).op(Not);
        step.push(counter).push(counter).op(GetVariable).op(Increment).op(SetVariable);
        // The 5 is the size of the closing jump: one code byte, two length bytes and a two-byte
        // distance. Leaving the loop must pass over that jump too.
        const std::size_t forward = body.size() + step.size() + 5;
        // Distances count from the end of the jump, so going back covers the condition, its 5-byte
        // branch and all of forward. With cond 20, body 30 and step 12 bytes, forward is 47 and
        // back is 72.
        const std::size_t back = cond.size() + 5 + forward;
        // A local counter gives each call of a recursive function its own. This comes before the
        // size test, so the counter is set in the fallback as well.
        out.push(counter).push(0.0).op(inFunction ? DefineLocal : SetVariable);
        // Beyond the reach of a signed 16-bit jump the loop is given up, and the body is emitted
        // to run once.
        if (back > 32000) {
            append(out, body);
            return;
        }
        append(out, cond);
        out.branchIf(static_cast<std::int16_t>(forward));
        append(out, body);
        append(out, step);
        out.jump(static_cast<std::int16_t>(-static_cast<int>(back)));
    }

    std::vector<std::string> params()
    {
        std::vector<std::string> p;
        // Zero to three parameters, named x, y, z in that order; three is also the length of
        // kParams, so no name repeats.
        const int n = next() % 4;
        for (int i = 0; i < n; ++i)
            p.emplace_back(kParams[i % std::size(kParams)]);
        return p;
    }

    swf::Actions functionBody(int depth)
    {
        swf::Actions body;
        block(body, depth + 1, true);
        // A function's code length is stored in an unsigned 16-bit field, at most 65535. A longer
        // body becomes an empty function.
        if (body.size() > 60000)
            body = {};
        return body;
    }

    // Arguments or items, pushed last first.
    void listReversed(swf::Actions& out, int n, int depth)
    {
        // The items are compiled in input order into separate buffers, because the bytes must be
        // read first to last while the code is laid out last to first. For the list 1, 2, 3 the
        // pushes are 3, 2, 1 and then the count 3.
        std::vector<swf::Actions> items(static_cast<std::size_t>(n));
        for (auto& item : items)
            expr(item, depth + 1);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            append(out, *it);
        out.push(static_cast<double>(n));
    }

    static void mutation(swf::Actions& out, const char* target, Mutation m)
    {
        // Counts down so that argument 0 ends up nearest the top: 8 arguments push 7 to 0, then
        // the count, the object and the method name. With 0 arguments the loop pushes nothing.
        const auto call = [&](const char* method, int args) {
            for (int i = args; i-- > 0;)
                out.push(static_cast<double>(i));
            out.push(static_cast<double>(args)).push(target).op(GetVariable).push(method).op(CallMethod).op(Pop);
        };
        const auto setLength = [&](double n) { out.push(target).op(GetVariable).push("length").push(n).op(SetMember); };
        switch (m) {
        case Mutation::Empty: setLength(0); break;
        case Mutation::Truncate: setLength(1); break;
        case Mutation::Grow: setLength(1000); break;
        case Mutation::Pop: call("pop", 0); break;
        case Mutation::Shift: call("shift", 0); break;
        case Mutation::Push: call("push", 8); break;
        case Mutation::Unshift: call("unshift", 8); break;
        case Mutation::DeleteFirst: out.push(target).op(GetVariable).push("0").op(Delete).op(Pop); break;
        case Mutation::Sort: call("sort", 0); break;
        case Mutation::Splice: call("splice", 1); break;
        // Changes which array the variable holds; the old one is left as it was for whoever still
        // refers to it.
        case Mutation::Reassign: out.push(target).push(0.0).op(InitArray).op(SetVariable); break;
        case Mutation::Count: break;
        }
    }

    void mutator(swf::Actions& out)
    {
        // Reads three bytes in the order variable, mutation, result, the order in which
        // enc::mutator and enc::hostile write them.
        const char* target = pick(kNames);
        const auto m = static_cast<Mutation>(next() % static_cast<int>(Mutation::Count));
        const double result = pick(kNumbers);
        swf::Actions body;
        mutation(body, target, m);
        body.push(result).op(Return);
        // A function without a name stays on the stack as the expression's value, whereas a named
        // one is stored under its name.
        out.defineFunction("", {}, body);
    }

    void expr(swf::Actions& out, int depth)
    {
        const auto kind = static_cast<Expr>(next() % static_cast<int>(Expr::Count));
        // The kind byte is already used up here. Undefined is pushed because the caller's action
        // still expects one value.
        if (depth > kMaxDepth) {
            out.pushUndefined();
            return;
        }
        switch (kind) {
        case Expr::Number: out.push(pick(kNumbers)); break;
        case Expr::String: out.push(pick(kKeys)); break;
        case Expr::Var: out.push(pick(kNames)).op(GetVariable); break;
        case Expr::Member:
            expr(out, depth + 1);
            key(out, depth);
            out.op(GetMember);
            break;
        case Expr::Array:
            listReversed(out, next() % 8, depth);
            out.op(InitArray);
            break;
        case Expr::Object: {
            // Up to five pairs, name before value. Keys may repeat within one object.
            const int n = next() % 6;
            for (int i = 0; i < n; ++i) {
                key(out, depth);
                expr(out, depth + 1);
            }
            out.push(static_cast<double>(n)).op(InitObject);
            break;
        }
        case Expr::Function: {
            const std::vector<std::string> p = params(); // read before the body
            out.defineFunction("", p, functionBody(depth));
            break;
        }
        case Expr::CallMethod: {
            // The input names the object before the arguments, but the call needs it above them on
            // the stack, so its code waits in a buffer of its own.
            swf::Actions object;
            expr(object, depth + 1);
            const char* method = pick(kMethods);
            listReversed(out, next() % 5, depth);
            append(out, object);
            out.push(method).op(CallMethod);
            break;
        }
        case Expr::CallFunction: {
            const char* fn = pick(kFunctions);
            listReversed(out, next() % 5, depth);
            out.push(fn).op(CallFunction);
            break;
        }
        case Expr::New: {
            const char* cls = pick(kClasses);
            listReversed(out, next() % 4, depth);
            out.push(cls).op(NewObject);
            break;
        }
        case Expr::Binary: {
            // The operator byte comes first, then the left and the right operand.
            const std::uint8_t op = pick(kBinary);
            expr(out, depth + 1);
            expr(out, depth + 1);
            out.op(op);
            break;
        }
        case Expr::Unary: {
            const std::uint8_t op = pick(kUnary);
            expr(out, depth + 1);
            out.op(op);
            break;
        }
        case Expr::Mutator: mutator(out); break;
        case Expr::Hostile: {
            // Compiled once from one set of bytes and appended twice, so valueOf and toString have
            // the same effect and the same result.
            swf::Actions fn;
            mutator(fn);
            out.push("valueOf");
            append(out, fn);
            out.push("toString");
            append(out, fn);
            out.push(2.0).op(InitObject);
            break;
        }
        case Expr::Count: break;
        }
    }

    // Borrowed, not copied: the input must outlive the compiler.
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Writers of the prefix form, for seeds: each returns the bytes of one
// statement or expression.
// The movie fuzz_script_grammar plays (an input of at least the movie
// byte): the program as the first frame's DoAction of a one-clip movie,
// three more frames after it so that intervals and watchers fire. A test
// plays a seed through this and checks its trace.
inline std::vector<std::uint8_t> grammarMovie(const std::uint8_t* data, std::size_t size)
{
    // Needs size to be at least 1, since data[0] is read here and size - 1 would wrap around for
    // 0. The movie itself carries just the version, so a player has to take the time budget from
    // the same byte through movieChoice.
    const MovieChoice choice = movieChoice(data[0]);
    Compiler compiler(data + 1, size - 1);
    const swf::Actions program = compiler.program();
    swf::SwfBuilder b(choice.version);
    b.stage(40, 30).doAction(program).showFrame();
    for (int i = 0; i < 3; ++i)
        b.showFrame();
    return b.bytes();
}

namespace enc {

// Compares text, not pointers, and returns the byte that makes pick choose the same entry.
template <typename T, std::size_t N> std::uint8_t indexIn(const T (&table)[N], std::string_view s)
{
    for (std::size_t i = 0; i < N; ++i)
        if (s == table[i])
            return static_cast<std::uint8_t>(i);
    std::abort(); // a seed names something the grammar lacks
}

// Matches by ==, so the value has to be in kNumbers exactly. NaN equals nothing, itself included,
// and ends in the abort.
inline std::uint8_t indexOf(double d)
{
    for (std::size_t i = 0; i < std::size(kNumbers); ++i)
        if (d == kNumbers[i])
            return static_cast<std::uint8_t>(i);
    std::abort();
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes list(const std::vector<Bytes>& items)
{
    Bytes out;
    for (const Bytes& b : items)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline std::uint8_t code(Expr e)
{
    return static_cast<std::uint8_t>(e);
}
inline std::uint8_t code(Stmt s)
{
    return static_cast<std::uint8_t>(s);
}
// One byte, unlike str, which puts an expression code in front. The places that read a key need
// this form.
inline Bytes key(std::string_view k)
{
    return {indexIn(kKeys, k)};
}
// A computed key: the marker byte sends Compiler::key on to read an expression.
inline Bytes key(const Bytes& e)
{
    return cat({{kKeyExpression}, e});
}

inline Bytes num(double d)
{
    return {code(Expr::Number), indexOf(d)};
}
inline Bytes str(std::string_view s)
{
    return {code(Expr::String), indexIn(kKeys, s)};
}
inline Bytes var(std::string_view name)
{
    return {code(Expr::Var), indexIn(kNames, name)};
}
// k must come from key, not from str or another expression writer, or the bytes are read out of
// step. The same goes for the keys of object and setMember.
inline Bytes member(const Bytes& object, const Bytes& k)
{
    return cat({{code(Expr::Member)}, object, k});
}
// At most 7 items, since the compiler takes the count modulo 8.
inline Bytes array(const std::vector<Bytes>& items)
{
    return cat({{code(Expr::Array), static_cast<std::uint8_t>(items.size())}, list(items)});
}
// At most 5 pairs, as the count is taken modulo 6.
inline Bytes object(const std::vector<std::pair<Bytes, Bytes>>& pairs)
{
    Bytes out = {code(Expr::Object), static_cast<std::uint8_t>(pairs.size())};
    for (const auto& [k, v] : pairs)
        out = cat({out, k, v});
    return out;
}
// At most 7 statements: a count of 8 would be read back as 0, and the statements would be taken
// for whatever follows the block.
inline Bytes block(const std::vector<Bytes>& statements)
{
    return cat({{static_cast<std::uint8_t>(statements.size())}, list(statements)});
}
// params is a number from 0 to 3, not a list; the body then knows its parameters as x, y and z.
inline Bytes function(int params, const std::vector<Bytes>& body)
{
    return cat({{code(Expr::Function), static_cast<std::uint8_t>(params)}, block(body)});
}
// At most 4 arguments, here and in callFunction; newObject takes at most 3.
inline Bytes callMethod(const Bytes& object, std::string_view method, const std::vector<Bytes>& args)
{
    return cat({{code(Expr::CallMethod)}, object, {indexIn(kMethods, method), static_cast<std::uint8_t>(args.size())},
        list(args)});
}
inline Bytes callFunction(std::string_view fn, const std::vector<Bytes>& args)
{
    return cat(
        {{code(Expr::CallFunction), indexIn(kFunctions, fn), static_cast<std::uint8_t>(args.size())}, list(args)});
}
inline Bytes newObject(std::string_view cls, const std::vector<Bytes>& args)
{
    return cat({{code(Expr::New), indexIn(kClasses, cls), static_cast<std::uint8_t>(args.size())}, list(args)});
}
// op is an action code such as Add2; what gets written is its position in kBinary, and a code
// missing there aborts.
inline Bytes binary(std::uint8_t op, const Bytes& l, const Bytes& r)
{
    for (std::size_t i = 0; i < std::size(kBinary); ++i)
        if (kBinary[i] == op)
            return cat({{code(Expr::Binary), static_cast<std::uint8_t>(i)}, l, r});
    std::abort();
}
inline Bytes mutator(std::string_view target, Mutation m, double result)
{
    return {code(Expr::Mutator), indexIn(kNames, target), static_cast<std::uint8_t>(m), indexOf(result)};
}
inline Bytes hostile(std::string_view target, Mutation m, double result)
{
    return {code(Expr::Hostile), indexIn(kNames, target), static_cast<std::uint8_t>(m), indexOf(result)};
}

inline Bytes setVar(std::string_view name, const Bytes& e)
{
    return cat({{code(Stmt::SetVar), indexIn(kNames, name)}, e});
}
inline Bytes setMember(const Bytes& object, const Bytes& k, const Bytes& v)
{
    return cat({{code(Stmt::SetMember)}, object, k, v});
}
inline Bytes eval(const Bytes& e)
{
    return cat({{code(Stmt::Eval)}, e});
}
inline Bytes trace(const Bytes& e)
{
    return cat({{code(Stmt::Trace)}, e});
}
// count has to be one of kCounts, because its position is written and not the number.
inline Bytes loop(std::uint32_t count, const std::vector<Bytes>& body)
{
    for (std::size_t i = 0; i < std::size(kCounts); ++i)
        if (kCounts[i] == count)
            return cat({{code(Stmt::Loop), static_cast<std::uint8_t>(i)}, block(body)});
    std::abort();
}
inline Bytes ifThen(const Bytes& condition, const std::vector<Bytes>& body)
{
    return cat({{code(Stmt::If)}, condition, block(body)});
}
inline Bytes ret(const Bytes& e)
{
    return cat({{code(Stmt::Return)}, e});
}
inline Bytes functionNamed(std::string_view name, int params, const std::vector<Bytes>& body)
{
    return cat({{code(Stmt::Function), indexIn(kNames, name), static_cast<std::uint8_t>(params)}, block(body)});
}

// A whole input: the movie byte, then the statements.
inline Bytes program(std::uint8_t version, bool longBudget, const std::vector<Bytes>& statements)
{
    // The reverse of movieChoice: version 7 with the long budget gives 2 | 4 = 6. Versions run
    // from 5 to 8; 9 would wrap around to 5.
    return cat({{static_cast<std::uint8_t>(((version - 5) & 3) | (longBudget ? 4 : 0))}, list(statements)});
}

} // namespace enc

} // namespace scriptgrammar
