#pragma once
// The suite's one way to read movie bytes: the little-endian helpers, the
// bit reader, the bounded reader built on them, and the tag framer.
//
// Every read checks what remains before touching memory. Past the end a read
// answers 0 and sets a sticky overrun flag, so a walk over hostile data can
// read on without branches and test the flag once at a tag boundary.
//
// The truncation rule for tags, in one place (frameTag below): a tag whose
// header does not fit in the data is never a tag, for anyone. A tag whose
// declared length runs past the data is refused by default: the tag stream
// ends before it and whoever walks it reports the movie as truncated, keeping
// everything found before. Only a caller that salvages damaged files asks
// for CutToData and gets the tag cut to the bytes really there, marked as
// cut. A bad record inside a tag that frames well is that tag's own damage:
// the record is dropped and the tags after it are read on.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace swf {

// Little-endian integers at p; the caller has checked that the bytes are there.
constexpr std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The bit reader. Takes n (0..32) bits, most significant first, from
// data[pos, end): `have` counts the unread low bits of the current byte kept
// in `buf`. Whole bytes are only taken when a field needs them, so `pos` is
// always just past the byte the last field ended in. A field that runs past
// `end` reads 0, empties the bit buffer, moves pos to end and sets overrun.
template <class Pos>
inline std::uint32_t takeBits(const std::uint8_t* data, std::size_t end, Pos& pos, std::uint32_t& buf,
    std::int32_t& have, unsigned n, bool& overrun)
{
    if (n > 32)
        n = 32;
    const auto need = static_cast<std::int32_t>(n);
    if (need <= have) {
        have -= need;
        const std::uint32_t v = buf >> have;
        buf &= (1u << have) - 1;
        return v;
    }
    std::uint64_t acc = buf;
    std::int32_t got = have;
    std::size_t at = pos;
    while (got < need) {
        if (at >= end) {
            pos = static_cast<Pos>(end);
            buf = 0;
            have = 0;
            overrun = true;
            return 0;
        }
        acc = (acc << 8) | data[at++];
        got += 8;
    }
    pos = static_cast<Pos>(at);
    have = got - need;
    buf = static_cast<std::uint32_t>(acc & ((1u << have) - 1));
    return static_cast<std::uint32_t>(acc >> have);
}

// The low n bits of v as a signed value.
constexpr std::int32_t signExtend(std::uint32_t v, unsigned n)
{
    if (n == 0)
        return 0;
    if (n >= 32)
        return static_cast<std::int32_t>(v);
    const std::uint32_t sign = 1u << (n - 1);
    return static_cast<std::int32_t>((v ^ sign) - sign);
}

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
        return b.empty() ? 0 : le16(b.data());
    }
    std::uint32_t u32()
    {
        auto b = bytes(4);
        return b.empty() ? 0 : le32(b.data());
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
    void alignByte()
    {
        m_bitCount = 0;
        m_bitBuf = 0;
    }

    // n bits (0..32), most significant first, continuing where the last bit read stopped.
    std::uint32_t bits(unsigned n)
    {
        return takeBits(m_data.data(), m_data.size(), m_pos, m_bitBuf, m_bitCount, n, m_overrun);
    }
    std::int32_t sbits(unsigned n) { return signExtend(bits(n), n); }
    bool bit() { return bits(1) != 0; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::uint32_t m_bitBuf = 0;
    std::int32_t m_bitCount = 0;
    bool m_overrun = false;
};

// ------------------------------------------------------------ tag framing

// What a caller does with a tag whose declared length runs past the data.
enum class TagTruncation {
    Refuse,    // no tag: the stream ends before it (players, the walk, extraction)
    CutToData, // the tag cut to the bytes there, marked cut (salvaging damaged files)
};

enum class TagFraming {
    Framed,   // the whole tag is there
    Cut,      // CutToData only: the length was cut to the data
    NoHeader, // the header itself does not fit (no tag, under either rule)
    PastEnd,  // Refuse only: the length runs past the data
};

// One tag's place, offsets counted from where its header starts.
struct TagHeader {
    std::uint16_t code = 0;
    bool longHeader = false;
    std::uint32_t headerBytes = 2; // 2, or 6 for a long header
    std::uint64_t length = 0;      // the body's length (cut to the data when Cut)
    std::uint64_t size() const { return headerBytes + length; }
};

// Frames the tag whose header starts `head` (up to its first 6 bytes, fewer
// when fewer are there); `available` counts the bytes from the header's
// start to the end of the data (the tag's timeline, a file's end).
inline TagFraming frameTag(
    std::span<const std::uint8_t> head, std::uint64_t available, TagTruncation rule, TagHeader& tag)
{
    const std::uint64_t have = head.size() < available ? head.size() : available;
    if (have < 2)
        return TagFraming::NoHeader;
    const std::uint16_t word = le16(head.data());
    TagHeader t;
    t.code = static_cast<std::uint16_t>(word >> 6);
    t.length = word & 0x3Fu;
    if (t.length == 0x3F) {
        if (have < 6)
            return TagFraming::NoHeader;
        t.longHeader = true;
        t.headerBytes = 6;
        t.length = le32(head.data() + 2);
    }
    TagFraming result = TagFraming::Framed;
    if (t.length > available - t.headerBytes) {
        if (rule == TagTruncation::Refuse)
            return TagFraming::PastEnd;
        t.length = available - t.headerBytes;
        result = TagFraming::Cut;
    }
    tag = t;
    return result;
}

// The same for the tag at data[offset], inside data[0, limit).
inline TagFraming frameTagAt(
    std::span<const std::uint8_t> data, std::size_t offset, std::size_t limit, TagTruncation rule, TagHeader& tag)
{
    if (limit > data.size())
        limit = data.size();
    if (offset >= limit)
        return TagFraming::NoHeader;
    const std::size_t n = limit - offset < 6 ? limit - offset : 6;
    return frameTag(data.subspan(offset, n), limit - offset, rule, tag);
}

// Reads the tag at the reader's position by `rule` and answers a reader
// over its body; the reader moves past the tag. A tag that is not there
// (NoHeader, PastEnd) leaves the reader where it was.
inline TagFraming nextTag(SwfReader& r, TagTruncation rule, TagHeader& tag, SwfReader& body)
{
    r.alignByte();
    const TagFraming f = frameTagAt(r.data(), r.pos(), r.size(), rule, tag);
    if (f == TagFraming::NoHeader || f == TagFraming::PastEnd)
        return f;
    r.skip(tag.headerBytes);
    body = r.sub(tag.length);
    return f;
}

} // namespace swf
