/*
 * Recognises a Flash movie from its first bytes and turns a plain, zlib or LZMA movie into its
 * unpacked body. Callers with their own source and sink go through the streaming function; callers
 * holding the whole file in memory get a vector back. Both choose the decoder from the parsed
 * signature, and the in-memory path first checks that the file reaches the body. Results are
 * reported through an InflateOutcome, so a body cut short can still be returned.
 */
#include "Engine/MovieSignature.h"

#include "Engine/SwfStream.h"

#include <algorithm>

namespace swf {

namespace {

class SpanInput final : public InflateSource {
public:
    explicit SpanInput(std::span<const std::uint8_t> in) : m_in(in) {}
    std::span<const std::uint8_t> next() override
    {
        // zlib counts in 32 bits.
        const std::size_t n = std::min<std::size_t>(m_in.size(), std::size_t(1) << 30);
        // Hands out at most 1 GiB per call and drops it from the front, so once the input is used
        // up each further call gives an empty span.
        const auto chunk = m_in.first(n);
        m_in = m_in.subspan(n);
        return chunk;
    }

private:
    std::span<const std::uint8_t> m_in;
};

} // namespace

std::optional<MovieSignature> readMovieSignature(std::span<const std::uint8_t> head)
{
    if (head.size() < 3 || head[1] != 'W' || head[2] != 'S')
        return std::nullopt;
    MovieSignature s;
    switch (head[0]) {
    case 'F': s.packing = MoviePacking::Plain; break;
    case 'C': s.packing = MoviePacking::Zlib; break;
    case 'Z': s.packing = MoviePacking::Lzma; break;
    default: return std::nullopt;
    }
    // Three bytes are enough to name the packing; with fewer than eight, version and length keep
    // their zeros.
    if (head.size() >= MovieHeaderBytes) {
        s.version = head[3];
        s.declaredLength = le32(head.data() + 4);
    }
    return s;
}

bool hasMovieSignature(std::span<const std::uint8_t> head, std::initializer_list<MoviePacking> packings)
{
    const auto s = readMovieSignature(head);
    return s && std::find(packings.begin(), packings.end(), s->packing) != packings.end();
}

InflateOutcome unpackMovieStream(const MovieSignature& signature, std::span<const std::uint8_t, 5> lzmaProperties,
    InflateSource& source, InflateSink& sink, std::uint64_t limit)
{
    if (signature.packing == MoviePacking::Lzma)
        return unlzmaStream(lzmaProperties, source, sink, limit, signature.declaredBody());
    return inflateStream(source, sink, limit);
}

std::vector<std::uint8_t> movieBody(std::span<const std::uint8_t> file, std::size_t limit, InflateOutcome* outcome)
{
    InflateOutcome none;
    InflateOutcome& result = outcome ? *outcome : none;
    result = {};
    const auto signature = readMovieSignature(file);
    // This check also covers the LZMA property bytes read below, since bodyOffset() is 17 for that
    // packing and the properties are bytes 12 to 16.
    if (!signature || file.size() < signature->bodyOffset()) {
        result.damaged = true;
        return {};
    }
    const auto rest = file.subspan(signature->bodyOffset());
    switch (signature->packing) {
    case MoviePacking::Plain: {
        // Bytes past a declared length that is too small are still the
        // movie's: tools write wrong lengths, and the End tag says where the
        // movie ends.
        const std::size_t n = std::min(rest.size(), limit);
        result.ended = n == rest.size();
        result.capped = !result.ended;
        return {rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    case MoviePacking::Zlib: {
        // A declared length within the cap sizes the body at once; a wrong
        // one only costs a second step.
        const std::size_t declared = signature->declaredBody();
        return inflateBytes(rest, limit, &result, declared <= limit ? declared : 0);
    }
    case MoviePacking::Lzma: break;
    }
    std::vector<std::uint8_t> out;
    const std::span<const std::uint8_t, 5> properties(file.data() + MovieHeaderBytes + 4, 5);
    SpanInput source(rest);
    // Grown as it fills, so a false declared length costs nothing up front.
    class Growing final : public InflateSink {
    public:
        explicit Growing(std::vector<std::uint8_t>& out) : m_out(out) {}
        std::span<std::uint8_t> room() override
        {
            // Starts at 4096 bytes and then doubles, 4096, 8192, 16384 while the room is filled,
            // with no single step above 64 MiB.
            const std::size_t grow = std::clamp<std::size_t>(m_out.size(), 4096, std::size_t(64) << 20);
            m_out.resize(m_used + grow);
            return {m_out.data() + m_used, grow};
        }
        bool filled(std::size_t n) override
        {
            m_used += n;
            return true;
        }
        // Cuts off the room that was offered but never filled; without it the body would end in
        // stray zero bytes.
        void finish() { m_out.resize(m_used); }

    private:
        std::vector<std::uint8_t>& m_out;
        std::size_t m_used = 0;
    } sink(out);
    result = unlzmaStream(properties, source, sink, limit, signature->declaredBody());
    sink.finish();
    return out;
}

} // namespace swf
