#pragma once
// Writing side of the engine: the one bit packer, an in-memory movie writer
// built on it, and the output sinks CInputScript's writers go through.
//
// Bit fields run most significant bit first and are packed into bytes as
// they fill; byte-sized writes start on a whole byte. Record writers refuse
// values whose field size would not fit the record's 5-bit size field
// (magnitudes of 2^30 and more), instead of writing a broken record.

#include "Engine/SwfRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace platform {
class AtomicFile;
}

namespace swf {

// Packs the n low bits of value into outByte, whose outBits low-order
// positions are still free; every byte that fills is handed to putByte. A byte
// filled exactly is emitted by the next call or by flushBits, so the state
// (outByte, outBits) is all a writer needs to keep between calls.
template <class Emit>
inline void packBits(std::uint32_t& outByte, std::int32_t& outBits, std::uint32_t value, unsigned n, Emit&& putByte)
{
    if (n == 0)
        return;
    if (n > 32)
        n = 32;
    std::uint64_t v = value & ((std::uint64_t{1} << n) - 1);
    while (static_cast<std::int32_t>(n) > outBits) {
        const unsigned take = static_cast<unsigned>(outBits);
        n -= take;
        outByte |= static_cast<std::uint32_t>(v >> n) & ((1u << take) - 1);
        v &= (std::uint64_t{1} << n) - 1;
        putByte(static_cast<std::uint8_t>(outByte));
        outByte = 0;
        outBits = 8;
    }
    outBits -= static_cast<std::int32_t>(n);
    outByte |= static_cast<std::uint32_t>(v << outBits);
}

// Number of significant bits of v (0 for 0).
constexpr unsigned countBits(std::uint32_t v)
{
    unsigned n = 0;
    while (v > 15) {
        v >>= 4;
        n += 4;
    }
    while (v > 0) {
        v >>= 1;
        n += 1;
    }
    return n;
}

// Largest magnitude a record field may hold, so its field size fits 5 bits.
inline constexpr std::int64_t MAX_RECORD_MAGNITUDE = (std::int64_t{1} << 30) - 1;

// Growable in-memory writer. Writes never fail for lack of space (the vector
// grows); a record refused for an out-of-range value clears ok() for good.
class SwfWriter {
public:
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take() { return std::move(m_data); }
    std::size_t size() const { return m_data.size(); }
    bool ok() const { return m_ok; }
    void clear()
    {
        m_data.clear();
        m_outByte = 0;
        m_outBits = 8;
        m_ok = true;
    }

    void u8(std::uint8_t v)
    {
        flushBits();
        m_data.push_back(v);
    }
    void u16(std::uint16_t v)
    {
        flushBits();
        m_data.push_back(static_cast<std::uint8_t>(v));
        m_data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void s16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void s32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void bytes(std::span<const std::uint8_t> b)
    {
        flushBits();
        // Grown, then copied into: GCC 12 at -O3 takes a range insert into
        // a writer still empty for a write past its new storage.
        if (b.empty())
            return;
        const std::size_t at = m_data.size();
        m_data.resize(at + b.size());
        std::memcpy(m_data.data() + at, b.data(), b.size());
    }
    void bytes(std::string_view s) { bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }
    // The text and its terminating zero.
    void cstring(std::string_view s)
    {
        bytes(s);
        m_data.push_back(0);
    }
    // 8.8 fixed point, fraction byte first.
    void fixed8(double v) { s16(static_cast<std::int16_t>(v * 256.0)); }
    void fixed16(double v) { s32(static_cast<std::int32_t>(v * 65536.0)); }
    // Colours are 0xAARRGGBB; rgb drops the alpha.
    void rgb(std::uint32_t argb);
    void rgba(std::uint32_t argb);
    void color(std::uint32_t argb, bool withAlpha) { withAlpha ? rgba(argb) : rgb(argb); }

    void bits(std::uint32_t value, unsigned n)
    {
        packBits(m_outByte, m_outBits, value, n, [this](std::uint8_t b) { m_data.push_back(b); });
    }
    void sbits(std::int32_t value, unsigned n) { bits(static_cast<std::uint32_t>(value), n); }
    void bit(bool b) { bits(b ? 1u : 0u, 1); }
    // Writes the partly filled byte, if any bit of it is used.
    void flushBits()
    {
        if (m_outBits < 8)
            m_data.push_back(static_cast<std::uint8_t>(m_outByte));
        m_outByte = 0;
        m_outBits = 8;
    }

    // RECT with the smallest field size that holds every value.
    bool rect(const Rect& r);
    // MATRIX with only the parts that differ from the identity; none writes
    // the identity without translation (one 0 byte).
    bool matrix(const Matrix* m);
    bool matrix(const Matrix& m) { return matrix(&m); }
    // CXFORM (with alpha: CXFORMWITHALPHA); only the term groups that differ
    // from the neutral values are written.
    bool cxform(const Cxform& c, bool withAlpha);

    // A tag whose body follows; endTag fills in the length and widens a short
    // header to a long one when the body reached 63 bytes.
    std::size_t beginTag(std::uint16_t code, bool longHeader = false);
    void endTag(std::size_t mark);
    // A whole tag with the given body.
    void tag(std::uint16_t code, std::span<const std::uint8_t> body, bool longHeader = false);

    void patchU16(std::size_t pos, std::uint16_t v);
    void patchU32(std::size_t pos, std::uint32_t v);

private:
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_outByte = 0;
    std::int32_t m_outBits = 8;
    bool m_ok = true;
};

// Where CInputScript's writers put their bytes. Errors are sticky: after the
// first failed write ok() stays false and further writes are dropped.
class OutSink {
public:
    virtual ~OutSink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual std::uint64_t tell() const = 0;
    virtual bool seek(std::uint64_t pos) = 0;
    virtual bool ok() const = 0;
};

// Memory output with a write position (writes past the end extend it).
class MemorySink final : public OutSink {
public:
    bool write(const void* data, std::size_t size) override;
    std::uint64_t tell() const override { return m_pos; }
    bool seek(std::uint64_t pos) override;
    bool ok() const override { return m_ok; }
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take() { return std::move(m_data); }

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// A replace-on-commit file; the caller opens and commits it.
class AtomicFileSink final : public OutSink {
public:
    explicit AtomicFileSink(platform::AtomicFile& file) : m_file(file) {}
    bool write(const void* data, std::size_t size) override;
    std::uint64_t tell() const override;
    bool seek(std::uint64_t pos) override;
    bool ok() const override;

private:
    platform::AtomicFile& m_file;
};

// A stdio stream the caller opened; short writes and stream errors count.
class StdioSink final : public OutSink {
public:
    explicit StdioSink(std::FILE* file) : m_file(file) {}
    bool write(const void* data, std::size_t size) override;
    std::uint64_t tell() const override;
    bool seek(std::uint64_t pos) override;
    bool ok() const override { return m_ok && m_file && !std::ferror(m_file); }

private:
    std::FILE* m_file;
    bool m_ok = true;
};

} // namespace swf
