#pragma once
// Bounded little-endian byte and bit reader over a movie's bytes.
//
// Every read checks what remains before touching memory. Past the end a read
// answers 0 and sets a sticky overrun flag, so a walk over hostile data can
// read on without branches and test the flag once at a tag boundary.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace swf {

class SwfReader {
public:
    SwfReader() = default;
    explicit SwfReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t size() const { return m_data.size(); }
    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_pos < m_data.size() ? m_data.size() - m_pos : 0; }
    bool overrun() const { return m_overrun; }
    bool atEnd() const { return remaining() == 0; }
    std::span<const std::uint8_t> data() const { return m_data; }

    // Moves to an absolute offset; an offset past the end sets the overrun flag.
    void seek(std::size_t pos)
    {
        alignByte();
        if (pos > m_data.size()) {
            m_overrun = true;
            pos = m_data.size();
        }
        m_pos = pos;
    }
    void skip(std::size_t n)
    {
        alignByte();
        if (n > remaining()) {
            m_overrun = true;
            m_pos = m_data.size();
        } else {
            m_pos += n;
        }
    }

    // A reader over the next n bytes (clamped, overrun set when short); this
    // reader moves past them.
    SwfReader sub(std::size_t n)
    {
        alignByte();
        if (n > remaining()) {
            m_overrun = true;
            n = remaining();
        }
        SwfReader r(m_data.subspan(m_pos, n));
        m_pos += n;
        return r;
    }

    // The next n bytes, or an empty span (and overrun) when fewer remain.
    std::span<const std::uint8_t> bytes(std::size_t n)
    {
        alignByte();
        if (n > remaining()) {
            m_overrun = true;
            m_pos = m_data.size();
            return {};
        }
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }

    std::uint8_t u8()
    {
        alignByte();
        if (m_pos >= m_data.size()) {
            m_overrun = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    std::uint16_t u16()
    {
        auto b = bytes(2);
        return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t u32()
    {
        auto b = bytes(4);
        return b.empty() ? 0
                         : static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
                               | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    float f32()
    {
        const std::uint32_t v = u32();
        float f;
        static_assert(sizeof f == sizeof v);
        __builtin_memcpy(&f, &v, sizeof f);
        return f;
    }
    // 16-bit 8.8 fixed point.
    double fixed8() { return s16() / 256.0; }
    // 32-bit 16.16 fixed point.
    double fixed16() { return s32() / 65536.0; }

    // SWF 10+ variable-length unsigned 32-bit integer.
    std::uint32_t encodedU32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t b = u8();
            v |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return v;
    }

    // A zero-terminated string; the view excludes the terminator and stays
    // inside the buffer. A missing terminator sets overrun and answers the rest.
    std::string_view cstring()
    {
        alignByte();
        const std::size_t start = m_pos;
        while (m_pos < m_data.size() && m_data[m_pos] != 0)
            ++m_pos;
        std::string_view s(reinterpret_cast<const char*>(m_data.data()) + start, m_pos - start);
        if (m_pos < m_data.size())
            ++m_pos;
        else
            m_overrun = true;
        return s;
    }

    // Drops the unread bits of the current byte.
    void alignByte() { m_bitCount = 0; }

    // n bits (0..32), most significant first, continuing where the last bit read stopped.
    std::uint32_t bits(unsigned n)
    {
        std::uint64_t v = 0;
        while (n > 0) {
            if (m_bitCount == 0) {
                if (m_pos >= m_data.size()) {
                    m_overrun = true;
                    return 0;
                }
                m_bitBuf = m_data[m_pos++];
                m_bitCount = 8;
            }
            const unsigned take = n < m_bitCount ? n : m_bitCount;
            const unsigned shift = m_bitCount - take;
            v = (v << take) | ((m_bitBuf >> shift) & ((1u << take) - 1));
            m_bitCount -= take;
            n -= take;
        }
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t sbits(unsigned n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t v = bits(n);
        if (n >= 32)
            return static_cast<std::int32_t>(v);
        const std::uint32_t sign = 1u << (n - 1);
        return static_cast<std::int32_t>((v ^ sign) - sign);
    }
    bool bit() { return bits(1) != 0; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::uint8_t m_bitBuf = 0;
    unsigned m_bitCount = 0;
    bool m_overrun = false;
};

} // namespace swf
