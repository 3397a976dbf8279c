#pragma once
// The byte stream that graphic objects and annotations are read from and
// written to: a growable buffer with a position, little-endian integers.
//
// Every read checks the bytes really there first and throws StreamReadError
// when they are missing, so a length read from a file is never trusted
// before anything is allocated for it. Values that are present but make no
// sense (an unknown type, a negative count) throw FormatError.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stream ended inside a field.
class StreamReadError : public EStreamError {
public:
    StreamReadError() : EStreamError("Stream read error") {}
};

// A field holds a value the format does not allow.
class FormatError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_data(std::move(bytes)) {}
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : m_data(bytes.begin(), bytes.end()) {}

    std::size_t Size() const { return m_data.size(); }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_pos < m_data.size() ? m_data.size() - m_pos : 0; }
    // Positions past the end are allowed, as with a file; reads there fail.
    void Seek(std::size_t pos) { m_pos = pos; }
    void Rewind() { m_pos = 0; }
    // Cuts the stream at its position.
    void Truncate() { m_data.resize(std::min(m_pos, m_data.size())); }
    void Clear()
    {
        m_data.clear();
        m_pos = 0;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_data; }
    std::vector<std::uint8_t> TakeBytes()
    {
        m_pos = 0;
        return std::move(m_data);
    }

    // Throws StreamReadError unless n bytes are left.
    void Need(std::uint64_t n) const
    {
        if (n > Remaining())
            throw StreamReadError();
    }

    std::uint8_t ReadU8()
    {
        Need(1);
        return m_data[m_pos++];
    }
    std::uint16_t ReadU16()
    {
        Need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::uint32_t ReadU32()
    {
        Need(4);
        const std::uint32_t v = static_cast<std::uint32_t>(m_data[m_pos])
                                | (static_cast<std::uint32_t>(m_data[m_pos + 1]) << 8)
                                | (static_cast<std::uint32_t>(m_data[m_pos + 2]) << 16)
                                | (static_cast<std::uint32_t>(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
    }
    std::int8_t ReadS8() { return static_cast<std::int8_t>(ReadU8()); }
    std::int16_t ReadS16() { return static_cast<std::int16_t>(ReadU16()); }
    std::int32_t ReadS32() { return static_cast<std::int32_t>(ReadU32()); }
    // n bytes, checked against what is there before anything is allocated.
    std::vector<std::uint8_t> ReadBytes(std::uint64_t n)
    {
        Need(n);
        std::vector<std::uint8_t> out(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos),
            m_data.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
        m_pos += n;
        return out;
    }
    std::string ReadString(std::uint64_t n)
    {
        Need(n);
        std::string out(reinterpret_cast<const char*>(m_data.data()) + m_pos, n);
        m_pos += n;
        return out;
    }
    // One length byte, then the characters.
    std::string ReadShortString() { return ReadString(ReadU8()); }
    void Skip(std::uint64_t n)
    {
        Need(n);
        m_pos += n;
    }

    void WriteBytes(const void* data, std::size_t n)
    {
        if (n == 0)
            return;
        if (m_pos > m_data.size())
            m_data.resize(m_pos);
        const auto* p = static_cast<const std::uint8_t*>(data);
        const std::size_t overlap = std::min(n, m_data.size() - m_pos);
        std::copy(p, p + overlap, m_data.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_data.insert(m_data.end(), p + overlap, p + n);
        m_pos += n;
    }
    void WriteBytes(std::span<const std::uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }
    void WriteString(const std::string& s) { WriteBytes(s.data(), s.size()); }
    void WriteU8(std::uint8_t v) { WriteBytes(&v, 1); }
    void WriteU16(std::uint16_t v)
    {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        WriteBytes(b, 2);
    }
    void WriteU32(std::uint32_t v)
    {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        WriteBytes(b, 4);
    }
    void WriteS32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    // Short strings hold at most 255 bytes; longer ones are cut there.
    void WriteShortString(const std::string& s)
    {
        const std::size_t n = std::min<std::size_t>(s.size(), 255);
        WriteU8(static_cast<std::uint8_t>(n));
        WriteBytes(s.data(), n);
    }

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

} // namespace vcl
