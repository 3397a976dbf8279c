/*
 * Turns the bytes of an action block into Instruction records on demand, from whatever offset a
 * run asks for. at() looks the offset up in m_at and, on a miss, walks forward: decode() appends
 * one instruction and files its operands in the tables, and link() chains it to the one before.
 * The readers at the top parse the longer operands: push lists, constant pools and function
 * headers. Decoded entries are only ever appended, so indices and pointers to them hold for the
 * life of the DecodedCode, while m_bytes grows with each addition.
 */
#include "Player/Script/ScriptCode.h"

#include "Engine/SwfStream.h"

#include <algorithm>
#include <cstring>

namespace flash {

namespace {

// Instructions decoded ahead of the run at a time: a long block that stops
// early is never decoded whole.
constexpr int kDecodeAhead = 1024;

// Values of a Push as the record lists them; a value of an unknown type
// ends the list, one cut short by the record's end is dropped.
std::vector<PushItem> readPushes(swf::SwfReader& r, MovieTextEncoding text)
{
    std::vector<PushItem> items;
    while (!r.atEnd()) {
        PushItem item;
        const std::uint8_t type = r.u8();
        switch (type) {
        case 0: item.literal = Value(movieTextToUtf8(r.cstring(), text)); break;
        case 1: item.literal = Value(static_cast<double>(r.f32())); break;
        case 2: item.literal = Value::null(); break;
        // Type 3 has no bytes after it: the item keeps the default-built Value.
        case 3: break;
        case 4:
            item.kind = PushItem::Kind::Register;
            item.index = r.u8();
            break;
        case 5: item.literal = Value(r.u8() != 0); break;
        case 6: {
            // The high half of the double comes first: 1.0 arrives as 0x3FF00000 and then 0.
            // Reading the two words as one 64-bit value would swap the halves.
            const std::uint64_t hi = r.u32();
            const std::uint64_t lo = r.u32();
            const std::uint64_t bits = (hi << 32) | lo;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            item.literal = Value(d);
            break;
        }
        case 7: item.literal = Value(static_cast<double>(r.s32())); break;
        case 8:
            item.kind = PushItem::Kind::Constant;
            item.index = r.u8();
            break;
        case 9:
            item.kind = PushItem::Kind::Constant;
            item.index = r.u16();
            break;
        default: return items;
        }
        if (r.overrun())
            break;
        items.push_back(std::move(item));
    }
    return items;
}

std::shared_ptr<const std::vector<Value>> readPool(swf::SwfReader& r, MovieTextEncoding text)
{
    auto pool = std::make_shared<std::vector<Value>>();
    const std::uint16_t count = r.u16();
    pool->reserve(count);
    // The count is only a claim: a record that ends early gives a pool shorter than count, so an
    // index has to be checked against the pool's own size.
    for (std::uint16_t i = 0; i < count && !r.atEnd(); ++i) {
        std::string s = movieTextToUtf8(r.cstring(), text);
        if (r.overrun())
            break;
        pool->emplace_back(std::move(s));
    }
    return pool;
}

// Reads a header whose body starts at `next`, the first byte after the record. Only the body's
// range is kept here; the body itself is not decoded.
std::shared_ptr<FunctionDecl> readFunction(
    swf::SwfReader& r, std::uint8_t op, std::size_t next, std::size_t blockSize, MovieTextEncoding text)
{
    auto f = std::make_shared<FunctionDecl>();
    f->name = movieTextToUtf8(r.cstring(), text);
    const std::uint16_t params = r.u16();
    f->v2 = op == ActionDefineFunction2;
    if (f->v2) {
        f->registerCount = r.u8();
        const std::uint16_t flags = r.u16();
        f->flags.preloadThis = flags & 0x0001;
        f->flags.suppressThis = flags & 0x0002;
        f->flags.preloadArguments = flags & 0x0004;
        f->flags.suppressArguments = flags & 0x0008;
        f->flags.preloadSuper = flags & 0x0010;
        f->flags.suppressSuper = flags & 0x0020;
        f->flags.preloadRoot = flags & 0x0040;
        f->flags.preloadParent = flags & 0x0080;
        f->flags.preloadGlobal = flags & 0x0100;
        for (std::uint16_t i = 0; i < params && !r.overrun(); ++i) {
            // Read in a statement of its own: the order in which call arguments are evaluated is
            // unspecified, and the register byte precedes the name.
            const int reg = r.u8();
            f->params.emplace_back(reg, movieTextToUtf8(r.cstring(), text));
        }
    } else {
        for (std::uint16_t i = 0; i < params && !r.overrun(); ++i)
            f->params.emplace_back(0, movieTextToUtf8(r.cstring(), text));
    }
    const std::uint16_t size = r.u16();
    // `next` is compared first so that the subtraction cannot wrap. In a block of 100 bytes with
    // next 90, a size of 10 is valid and 11 is not. A truncated record comes with next = blockSize
    // + 1 and fails here too.
    f->valid = !r.overrun() && next <= blockSize && size <= blockSize - next;
    if (f->valid) {
        f->bodyBegin = static_cast<std::uint32_t>(next);
        f->bodyEnd = static_cast<std::uint32_t>(next + size);
    }
    return f;
}

} // namespace

// The block is held as a view, so its bytes must outlive this object. m_at has one slot more than
// there are bytes: a block of 10 has slots 0 to 10, the last for the end marker, so an empty block
// can still be asked for offset 0.
DecodedCode::DecodedCode(std::span<const std::uint8_t> code, MovieTextEncoding text)
    // Offsets are kept in 32 bits; no movie holds a block near that size.
    : m_code(code.first(std::min<std::size_t>(code.size(), 0xFFFF0000u))), m_text(text), m_at(m_code.size() + 1, 0)
{
    m_bytes = m_at.size() * sizeof(std::uint32_t);
}

// A miss decodes the whole straight run from `pc`, following successors and not jumps, and returns
// the index of its first instruction. Offsets past the end are clamped to the end marker.
std::uint32_t DecodedCode::at(std::size_t pc)
{
    pc = std::min(pc, m_code.size());
    if (m_at[pc])
        return m_at[pc] - 1;
    std::uint32_t first = Instruction::kNone, prev = Instruction::kNone;
    for (int n = 0;; ++n) {
        // The walk has met code decoded earlier, perhaps from a jump into the middle: join it
        // instead of decoding it twice.
        if (m_at[pc]) {
            link(prev, m_at[pc] - 1); // prev is set: the first pass found nothing here
            break;
        }
        const std::uint32_t i = decode(pc);
        if (first == Instruction::kNone)
            first = i;
        if (prev != Instruction::kNone)
            link(prev, i);
        const Instruction& in = m_instrs[i];
        // The last instruction of a pass is left without a follow link. When the pass stopped at
        // the limit, after() and instructionAfter() find that link unset and come back to at()
        // with its successor.
        if (in.pc >= m_code.size() || in.truncated || n >= kDecodeAhead)
            break;
        prev = i;
        pc = std::min<std::size_t>(in.successor, m_code.size());
    }
    return first;
}

void DecodedCode::link(std::uint32_t from, std::uint32_t to)
{
    m_instrs[from].follow = to;
    // The pointer stays good because push_back on a deque never moves the elements already in it.
    m_instrs[from].followPtr = &m_instrs[to];
}

// Appends an instruction each time it is called, so at() calls it only for an offset whose m_at
// slot is still 0.
std::uint32_t DecodedCode::decode(std::size_t pc)
{
    Instruction in;
    in.pc = static_cast<std::uint32_t>(pc);
    const std::size_t size = m_code.size();
    std::span<const std::uint8_t> payload;
    if (pc >= size) {
        // The end marker: runs stop at it.
        in.next = in.successor = static_cast<std::uint32_t>(size);
    } else {
        in.op = m_code[pc];
        std::size_t next = pc + 1;
        // Actions from 0x80 up carry a 16-bit length, low byte first, and then that many bytes. A
        // Push at offset 10 with length 5 has its payload at 13 and its next action at 18.
        if (in.op >= 0x80) {
            const std::size_t len = size - next >= 2 ? (m_code[next] | (m_code[next + 1] << 8)) : size;
            if (size - next < 2 || len > size - next - 2) {
                in.truncated = true;
                // One past the end marker, an offset no whole record can yield; readFunction()
                // rejects a body that would start there.
                next = size + 1;
            } else {
                payload = m_code.subspan(next + 2, len);
                next += 2 + len;
            }
        }
        in.next = in.successor = static_cast<std::uint32_t>(next);
    }
    swf::SwfReader r(payload);
    auto addString = [this](std::string_view s) {
        m_strings.push_back(movieTextToUtf8(s, m_text));
        m_bytes += m_strings.back().size() + sizeof(std::string);
        return static_cast<std::uint32_t>(m_strings.size() - 1);
    };
    // A record cut short gets its operands from an empty payload: it never
    // runs, but every record of an action has its fields set.
    switch (in.op) {
    case ActionGotoFrame: in.gotoFrame = {r.u16()}; break;
    case ActionGoToLabel: in.goToLabel = {addString(r.cstring())}; break;
    case ActionSetTarget: in.setTarget = {addString(r.cstring())}; break;
    case ActionGotoFrame2: {
        const std::uint8_t flags = r.u8();
        in.gotoFrame2 = {(flags & 0x01) != 0, (flags & 0x02) ? r.u16() : std::uint16_t{0}};
        break;
    }
    case ActionGetURL: {
        const std::uint32_t url = addString(r.cstring());
        in.getUrl = {url, addString(r.cstring())};
        break;
    }
    case ActionGetURL2: {
        // The method in the low bits; 3 is no method.
        const std::uint8_t flags = r.u8();
        const UrlMethod method = (flags & 0x03) == 1   ? UrlMethod::Get
                                 : (flags & 0x03) == 2 ? UrlMethod::Post
                                                       : UrlMethod::None;
        in.getUrl2 = {method, (flags & 0x40) != 0, (flags & 0x80) != 0};
        break;
    }
    case ActionWaitForFrame: {
        const std::uint16_t frame = r.u16();
        in.waitForFrame = {frame, r.u8()};
        break;
    }
    case ActionWaitForFrame2: in.waitForFrame2 = {r.u8()}; break;
    case ActionStoreRegister: in.storeRegister = {r.u8()}; break;
    case ActionPush: {
        m_pushes.push_back(readPushes(r, m_text));
        // A pointer into the table, not an index: the list must not be changed or moved once it is
        // stored.
        in.push = {&m_pushes.back()};
        m_bytes += m_pushes.back().size() * sizeof(PushItem);
        for (const PushItem& p : m_pushes.back())
            m_bytes += p.literal.isString() ? p.literal.view().size() + 32 : 0;
        break;
    }
    case ActionConstantPool:
        m_pools.push_back(readPool(r, m_text));
        in.constantPool = {static_cast<std::uint32_t>(m_pools.size() - 1)};
        for (const Value& v : *m_pools.back())
            m_bytes += sizeof(Value) + v.view().size() + 32;
        break;
    case ActionJump:
    // Kept as the signed distance: the destination is this plus `next`, so a negative offset goes
    // back, as loops do.
    case ActionIf: in.branch = {r.s16()}; break;
    case ActionDefineFunction:
    case ActionDefineFunction2: {
        auto f = readFunction(r, in.op, in.next, size, m_text);
        // The straight run steps over the body, while `next` still points at it. With next 40 and
        // a size of 25 the body is 40 to 65 and the successor is 65. An invalid header leaves the
        // successor at `next`.
        if (f->valid)
            in.successor = f->bodyEnd;
        m_bytes += sizeof(FunctionDecl) + f->name.size() + f->params.size() * (sizeof(std::string) + 16);
        m_functions.push_back(std::move(f));
        in.defineFunction = {static_cast<std::uint32_t>(m_functions.size() - 1)};
        break;
    }
    case ActionWith: in.with = {r.u16()}; break;
    case ActionTry: {
        const std::uint8_t flags = r.u8();
        // Starts zeroed, so with a catch register catchName stays 0, which is also a usable string
        // index: test catchInRegister before reading either.
        TryRecord t{};
        t.catchBlock = flags & 0x01;
        t.finallyBlock = flags & 0x02;
        t.catchInRegister = flags & 0x04;
        t.trySize = r.u16();
        t.catchSize = r.u16();
        t.finallySize = r.u16();
        // The catch variable: a register, or a name.
        if (t.catchInRegister)
            t.catchRegister = r.u8();
        else
            t.catchName = addString(r.cstring());
        in.tryBlock = t;
        break;
    }
    default: break;
    }
    m_instrs.push_back(in);
    m_bytes += sizeof(Instruction);
    const auto index = static_cast<std::uint32_t>(m_instrs.size() - 1);
    // Stored plus one because 0 means not decoded: the first instruction, index 0, is filed as 1,
    // and at() takes the one off again.
    m_at[in.pc] = index + 1;
    return index;
}

} // namespace flash
