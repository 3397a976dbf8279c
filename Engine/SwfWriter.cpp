/*
 * Encodes movie records and tags into a growing byte buffer, and provides sinks that put finished
 * bytes into memory or a file. Record methods check their values and work out the smallest shared
 * field width before writing bits in the order the readers in SwfRecords.cpp expect. Tags are
 * written as a placeholder header, then the body, then a corrected header, so beginTag and endTag
 * must be paired. Failures to encode are noted in m_ok, which the code here never sets back to
 * true.
 */
#include "Engine/SwfWriter.h"
#include "Engine/TagHeader.h"

#include "Platform/Core/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace swf {

namespace {

// Negating in unsigned arithmetic keeps INT32_MIN defined: it gives 0x80000000, which a signed
// negation could not hold.
std::uint32_t magnitude(std::int32_t v)
{
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

bool fits(std::int32_t v)
{
    return static_cast<std::int64_t>(magnitude(v)) <= MAX_RECORD_MAGNITUDE && v != INT32_MIN;
}

} // namespace

void SwfWriter::rgb(std::uint32_t argb)
{
    u8(static_cast<std::uint8_t>(argb >> 16));
    u8(static_cast<std::uint8_t>(argb >> 8));
    u8(static_cast<std::uint8_t>(argb));
}

// The argument holds alpha in its top byte, but the record stores it last: 0x80112233 is written
// as 11 22 33 80.
void SwfWriter::rgba(std::uint32_t argb)
{
    rgb(argb);
    u8(static_cast<std::uint8_t>(argb >> 24));
}

bool SwfWriter::rect(const Rect& r)
{
    // The range check comes before any output, so a refused rectangle leaves the buffer untouched
    // and only clears m_ok.
    if (!fits(r.xmin) || !fits(r.xmax) || !fits(r.ymin) || !fits(r.ymax)) {
        m_ok = false;
        return false;
    }
    flushBits();
    const std::uint32_t largest =
        std::max({magnitude(r.xmin), magnitude(r.xmax), magnitude(r.ymin), magnitude(r.ymax)});
    // The extra bit holds the sign. The largest magnitude sets the width for all four fields,
    // because the record has room for just one.
    const unsigned n = countBits(largest) + 1;
    bits(n, 5);
    sbits(r.xmin, n);
    sbits(r.xmax, n);
    sbits(r.ymin, n);
    sbits(r.ymax, n);
    flushBits();
    return true;
}

bool SwfWriter::matrix(const Matrix* m)
{
    flushBits();
    // A null matrix means identity: no scale, no rotation and a translation width of 0, which
    // readMatrix turns back into a default Matrix.
    if (!m) {
        bits(0, 1);
        bits(0, 1);
        bits(0, 5);
        flushBits();
        return true;
    }
    if (!fits(m->scaleX) || !fits(m->scaleY) || !fits(m->rotateSkew0) || !fits(m->rotateSkew1) || !fits(m->translateX)
        || !fits(m->translateY)) {
        m_ok = false;
        return false;
    }
    // The pair is left out only if both scales are 1.0; with scaleX 1.0 and scaleY 0.5 both must
    // be written, as one flag covers them.
    const bool hasScale = !(m->scaleX == 0x10000 && m->scaleY == 0x10000);
    bit(hasScale);
    if (hasScale) {
        const unsigned n = countBits(std::max(magnitude(m->scaleX), magnitude(m->scaleY))) + 1;
        bits(n, 5);
        sbits(m->scaleX, n);
        sbits(m->scaleY, n);
    }
    const bool hasRotate = m->rotateSkew0 != 0 || m->rotateSkew1 != 0;
    bit(hasRotate);
    if (hasRotate) {
        const unsigned n = countBits(std::max(magnitude(m->rotateSkew0), magnitude(m->rotateSkew1))) + 1;
        bits(n, 5);
        sbits(m->rotateSkew0, n);
        sbits(m->rotateSkew1, n);
    }
    // A zero translation keeps width 0 and costs no bits beyond the width itself; otherwise one
    // bit is added for the sign.
    unsigned n = countBits(std::max(magnitude(m->translateX), magnitude(m->translateY)));
    if (n != 0)
        ++n;
    bits(n, 5);
    sbits(m->translateX, n);
    sbits(m->translateY, n);
    flushBits();
    return true;
}

// A group is written only if one of its terms differs from neutral. Alpha terms are ignored
// without `withAlpha`, so they neither set a flag nor widen the fields.
bool SwfWriter::cxform(const Cxform& c, bool withAlpha)
{
    const bool hasMult = c.rMult != 256 || c.gMult != 256 || c.bMult != 256 || (withAlpha && c.aMult != 256);
    const bool hasAdd = c.rAdd != 0 || c.gAdd != 0 || c.bAdd != 0 || (withAlpha && c.aAdd != 0);
    unsigned n = 0;
    auto widen = [&n](std::int16_t v) { n = std::max(n, countBits(magnitude(v)) + 1); };
    if (hasMult) {
        widen(c.rMult), widen(c.gMult), widen(c.bMult);
        if (withAlpha)
            widen(c.aMult);
    }
    if (hasAdd) {
        widen(c.rAdd), widen(c.gAdd), widen(c.bAdd);
        if (withAlpha)
            widen(c.aAdd);
    }
    // The width has to fit a four-bit field. A multiplier of 256 takes nine bits plus the sign, so
    // 10 is fine, while a magnitude of 15 bits would need 16 and is refused before anything is
    // written.
    if (n > 15) {
        m_ok = false;
        return false;
    }
    flushBits();
    bit(hasAdd);
    bit(hasMult);
    bits(n, 4);
    if (hasMult) {
        sbits(c.rMult, n), sbits(c.gMult, n), sbits(c.bMult, n);
        if (withAlpha)
            sbits(c.aMult, n);
    }
    if (hasAdd) {
        sbits(c.rAdd, n), sbits(c.gAdd, n), sbits(c.bAdd, n);
        if (withAlpha)
            sbits(c.aAdd, n);
    }
    flushBits();
    return true;
}

// The first word packs the code above a six-bit length, low byte first: code 2 with length 10 in
// the short form is 2 * 64 + 10 = 138, bytes 8A 00. The long form puts ShortTagLengthLimit in
// those six bits and the real length in four more bytes. The result is empty if the code or length
// does not fit.
std::optional<TagHeaderBytes> encodeTagHeader(std::uint16_t code, std::uint64_t length, TagForm form)
{
    if (code > MaxTagCode || length > 0xFFFFFFFFu)
        return std::nullopt;
    TagHeaderBytes h;
    const bool isLong = form == TagForm::Long || length >= ShortTagLengthLimit;
    const auto word = static_cast<std::uint16_t>(code << 6 | (isLong ? ShortTagLengthLimit : length));
    h.bytes[0] = static_cast<std::uint8_t>(word);
    h.bytes[1] = static_cast<std::uint8_t>(word >> 8);
    h.size = 2;
    if (isLong) {
        for (int i = 0; i < 4; ++i)
            h.bytes[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(length >> (8 * i));
        h.size = 6;
    }
    return h;
}

std::size_t SwfWriter::beginTag(std::uint16_t code, bool longHeader)
{
    flushBits();
    const std::size_t mark = m_data.size();
    // An oversized code is recorded as a failure but masked, so encodeTagHeader still answers a
    // header and the dereference below holds.
    if (code > MaxTagCode)
        m_ok = false;
    // The code travels in the placeholder until endTag writes the real header.
    bytes(encodeTagHeader(code & MaxTagCode, 0, longHeader ? TagForm::Long : TagForm::Auto)->span());
    return mark;
}

// Takes the mark beginTag returned. Nested tags must be closed innermost first: widening a header
// moves the bytes after it, which leaves outer marks valid but would shift inner ones.
void SwfWriter::endTag(std::size_t mark)
{
    flushBits();
    if (mark + 2 > m_data.size())
        return;
    const std::uint16_t word = le16(&m_data[mark]);
    // The placeholder also remembers whether a long header was asked for, so that a short body
    // keeps its long form.
    const bool wasLong = (word & 63) == 63;
    const std::size_t placeholder = wasLong ? 6 : 2;
    const std::size_t len = m_data.size() - mark - placeholder;
    const auto header =
        encodeTagHeader(static_cast<std::uint16_t>(word >> 6), len, wasLong ? TagForm::Long : TagForm::Auto);
    if (!header) {
        m_ok = false;
        return;
    }
    // A body that outgrew its short header needs four more bytes: the gap opens between header and
    // body. Offsets noted inside the body before this point are then four too low.
    if (header->size != placeholder)
        m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(mark + placeholder), header->size - placeholder, 0);
    std::copy(header->bytes.begin(), header->bytes.begin() + header->size,
        m_data.begin() + static_cast<std::ptrdiff_t>(mark));
}

void SwfWriter::tag(std::uint16_t code, std::span<const std::uint8_t> body, bool longHeader)
{
    // The length is known here, so a large body gets its long header at once and endTag has
    // nothing to move.
    const std::size_t mark = beginTag(code, longHeader || body.size() >= ShortTagLengthLimit);
    bytes(body);
    endTag(mark);
}

void SwfWriter::patchU16(std::size_t pos, std::uint16_t v)
{
    if (pos + 2 > m_data.size())
        return;
    m_data[pos] = static_cast<std::uint8_t>(v);
    m_data[pos + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first gives little-endian order: 0x11223344 is stored as 44 33 22 11.
void SwfWriter::patchU32(std::size_t pos, std::uint32_t v)
{
    patchU16(pos, static_cast<std::uint16_t>(v));
    patchU16(pos + 2, static_cast<std::uint16_t>(v >> 16));
}

bool MemorySink::write(const void* data, std::size_t size)
{
    if (!m_ok)
        return false;
    if (size == 0)
        return true;
    // seek never lets m_pos pass the end, so the subtraction cannot wrap. Writing 5 bytes at
    // position 8 of 10 overwrites 2 and grows the buffer to 13.
    if (m_data.size() - m_pos < size)
        m_data.resize(m_pos + size);
    std::memcpy(m_data.data() + m_pos, data, size);
    m_pos += size;
    return true;
}

bool MemorySink::seek(std::uint64_t pos)
{
    // The end itself is a valid position, for appending. Going beyond it fails, and every later
    // non-empty or empty write then fails too.
    if (pos > m_data.size()) {
        m_ok = false;
        return false;
    }
    m_pos = pos;
    return true;
}

// This sink keeps no state of its own here; position and errors are those of m_file.
bool AtomicFileSink::write(const void* data, std::size_t size)
{
    return m_file.write(data, size);
}

std::uint64_t AtomicFileSink::tell() const
{
    return m_file.tell();
}

bool AtomicFileSink::seek(std::uint64_t pos)
{
    return m_file.seek(pos);
}

bool AtomicFileSink::ok() const
{
    return m_file.ok();
}

bool StdioSink::write(const void* data, std::size_t size)
{
    if (!m_ok || !m_file)
        return m_ok = false;
    // A short write counts as failure and latches m_ok, so later writes and seeks are refused
    // without touching the file.
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size)
        m_ok = false;
    return m_ok;
}

// A null file and a failed ftello both answer 0, the same as the start of the file.
std::uint64_t StdioSink::tell() const
{
    if (!m_file)
        return 0;
    const off_t pos = ftello(m_file);
    return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

bool StdioSink::seek(std::uint64_t pos)
{
    // The tests run left to right, so fseeko is reached only with a non-null file and no earlier
    // failure.
    if (!m_ok || !m_file || fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) != 0)
        return m_ok = false;
    return true;
}

} // namespace swf
