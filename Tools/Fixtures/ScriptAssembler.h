/*
 * Collects action records in one growing byte vector and lets jumps name targets that are not
 * placed yet. A branch writes a zero operand and notes its position in m_fixups, bind() stores a
 * label's position in m_labels, and code() fills the operands in on a copy. Pushes and constant
 * pools are borrowed from Actions, and functions take a second assembler as their body. Labels
 * have to be bound before code() or actions() is called, but may be bound before or after the
 * jumps that use them.
 */
#pragma once
// Action byte code written the way a compiler lays it out: jumps to named
// labels, DefineFunction2 with its register and flag header, constant pools
// and mixed pushes. For tests and benchmarks that need whole programs.
//
//   swf::ScriptAssembler a;
//   const int top = a.newLabel(), done = a.newLabel();
//   a.bind(top).pushRegister(1).push(10.0).op(action::Less2).op(action::Not).branchIf(done) ... .jump(top).bind(done);
//   swf::Actions actions = a.actions();

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf {

// Labels are indexes into one assembler's own table, so a function body needs labels made by the
// body's assembler, not by the outer one.
class ScriptAssembler {
public:
    // DefineFunction2 flags.
    enum : std::uint16_t {
        PreloadThis = 0x01,
        SuppressThis = 0x02,
        PreloadArguments = 0x04,
        SuppressArguments = 0x08,
        PreloadSuper = 0x10,
        SuppressSuper = 0x20,
        PreloadRoot = 0x40,
        PreloadParent = 0x80,
        PreloadGlobal = 0x100,
        // 0x02, 0x08 and 0x20 combine to 0x2A.
        SuppressAll = SuppressThis | SuppressArguments | SuppressSuper
    };

    ScriptAssembler& op(std::uint8_t code)
    {
        // Writes the code alone, with no length field, so it suits actions below 0x80; those from
        // 0x80 up carry a length and go through record().
        m_code.push_back(code);
        return *this;
    }
    ScriptAssembler& trace() { return op(action::Trace); }
    ScriptAssembler& record(std::uint8_t code, const std::vector<std::uint8_t>& payload)
    {
        m_code.push_back(code);
        // The length field has 16 bits, so a payload may hold at most 65535 bytes.
        u16(m_code, payload.size());
        m_code.insert(m_code.end(), payload.begin(), payload.end());
        return *this;
    }
    ScriptAssembler& push(std::string_view s) { return take(Actions().push(s)); }
    ScriptAssembler& push(double d) { return take(Actions().push(d)); }
    ScriptAssembler& pushInt(std::int32_t i)
    {
        // Converting to unsigned first makes the shifts plain bit moves: -2 is written as FE FF FF
        // FF.
        const auto u = static_cast<std::uint32_t>(i);
        return record(
            action::Push, {action::push::Integer, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                              static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
    }
    ScriptAssembler& pushRegister(std::uint8_t r) { return take(Actions().pushRegister(r)); }
    ScriptAssembler& pushConstant(std::uint8_t index) { return take(Actions().pushConstant(index)); }
    ScriptAssembler& pushUndefined() { return take(Actions().pushUndefined()); }
    ScriptAssembler& storeRegister(std::uint8_t r) { return record(action::StoreRegister, {r}); }
    ScriptAssembler& constantPool(const std::vector<std::string>& pool) { return take(Actions().constantPool(pool)); }

    int newLabel()
    {
        // -1 stands for a label that has no position yet.
        m_labels.push_back(-1);
        return static_cast<int>(m_labels.size()) - 1;
    }
    ScriptAssembler& bind(int label)
    {
        // The label marks the next byte to be written; binding it again moves it for earlier jumps
        // as well, since they are resolved later.
        m_labels[static_cast<std::size_t>(label)] = static_cast<long>(m_code.size());
        return *this;
    }
    ScriptAssembler& jump(int label) { return branch(action::Jump, label); }
    ScriptAssembler& branchIf(int label) { return branch(action::If, label); }

    // DefineFunction (version 1): every parameter a variable.
    ScriptAssembler& function(
        std::string_view name, const std::vector<std::string>& params, const ScriptAssembler& body)
    {
        // The body's jumps are resolved here. They are relative, so the bytes stay valid wherever
        // they are appended.
        const std::vector<std::uint8_t> code = body.code();
        std::vector<std::uint8_t> p;
        text(p, name);
        u16(p, params.size());
        for (const auto& s : params)
            text(p, s);
        u16(p, code.size());
        // The record's length covers only the header. The body follows outside it, and its size is
        // the header's last field.
        record(action::DefineFunction, p);
        m_code.insert(m_code.end(), code.begin(), code.end());
        return *this;
    }
    // DefineFunction2: `params` pairs a register (0: a variable) with a name.
    ScriptAssembler& function2(std::string_view name, const std::vector<std::pair<std::uint8_t, std::string>>& params,
        std::uint8_t registers, std::uint16_t flags, const ScriptAssembler& body)
    {
        const std::vector<std::uint8_t> code = body.code();
        std::vector<std::uint8_t> p;
        text(p, name);
        u16(p, params.size());
        // The register count and flags come between the parameter count and the parameters, which
        // is where this header differs from version 1.
        p.push_back(registers);
        u16(p, flags);
        for (const auto& [reg, s] : params) {
            p.push_back(reg);
            text(p, s);
        }
        u16(p, code.size());
        record(action::DefineFunction2, p);
        m_code.insert(m_code.end(), code.begin(), code.end());
        return *this;
    }

    // The code with every jump resolved, without the closing 0.
    std::vector<std::uint8_t> code() const
    {
        std::vector<std::uint8_t> out = m_code;
        for (const auto& [at, label] : m_fixups) {
            // Offsets count from the end of the 2-byte operand. A jump at position 0 has its
            // operand at 3, so a label at 12 gives 12 - 5 = 7 and a label at 0 gives -5, written
            // FB FF. Targets must lie within the range of a signed 16-bit value.
            const long offset = m_labels[static_cast<std::size_t>(label)] - static_cast<long>(at + 2);
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
            out[at] = static_cast<std::uint8_t>(u & 0xff);
            out[at + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        return out;
    }
    Actions actions() const
    {
        Actions a;
        const std::vector<std::uint8_t> c = code();
        // Only the raw code is passed on, because Actions::bytes() adds the closing 0 itself.
        a.raw(c);
        return a;
    }

private:
    // The records `a` holds (without its closing 0).
    ScriptAssembler& take(const Actions& a)
    {
        const std::vector<std::uint8_t> b = a.bytes();
        // bytes() ends with a 0 even when there are no records, so there is always one byte to
        // drop; left in, it would end the script early.
        m_code.insert(m_code.end(), b.begin(), b.end() - 1);
        return *this;
    }
    static void u16(std::vector<std::uint8_t>& out, std::size_t v)
    {
        out.push_back(static_cast<std::uint8_t>(v & 0xff));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    }
    static void text(std::vector<std::uint8_t>& out, std::string_view s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    ScriptAssembler& branch(std::uint8_t code, int label)
    {
        m_code.push_back(code);
        u16(m_code, 2);
        // Taken after the code and length are written, so it is the index of the operand's first
        // byte.
        m_fixups.emplace_back(m_code.size(), label);
        m_code.push_back(0);
        m_code.push_back(0);
        return *this;
    }

    std::vector<std::uint8_t> m_code;
    // Byte positions in m_code, indexed by label.
    std::vector<long> m_labels;
    // Operand position and label of each branch, kept after code() so that it can be called again
    // as the script grows.
    std::vector<std::pair<std::size_t, int>> m_fixups;
};

} // namespace swf
