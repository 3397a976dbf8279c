/*
 * Unpacks zlib and raw LZMA data under a cap on the output, and packs bytes into zlib data.
 * inflateStream and unlzmaStream pull input from an InflateSource and push output into an
 * InflateSink until the stream ends, breaks, runs dry or meets the limit; inflateBytes and
 * inflateInto wrap their arguments in such a pair. InflateFeed serves input that arrives in
 * pieces, so it keeps its own decoder and unread bytes between calls. inflateStream borrows one
 * zlib state per thread and resets it at the start, so a source or sink must not start another
 * inflateStream while one runs on that thread.
 */
#include "Engine/Inflate.h"
#include "Engine/InflateFeed.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace swf {

namespace {

// zlib's inflate state is some 40 KiB: one per thread, reset between
// streams, keeps small inflates (headers, images) free of allocation.
class ThreadInflater {
public:
    // A failed set-up is remembered, not thrown: begin() then answers null for the life of the
    // thread, and the destructor has nothing to end.
    ThreadInflater() { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~ThreadInflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    // A copy would share zlib's allocated state, and both destructors would free it.
    ThreadInflater(const ThreadInflater&) = delete;
    ThreadInflater& operator=(const ThreadInflater&) = delete;

    z_stream* begin()
    {
        // The reset clears what an earlier stream left behind, also when that stream broke off
        // halfway or was stopped by its limit.
        if (!m_ok || inflateReset(&m_stream) != Z_OK)
            return nullptr;
        return &m_stream;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

thread_local ThreadInflater t_inflater;

constexpr std::size_t kMaxCall = std::size_t(1) << 30; // zlib counts in 32 bits

class SpanSource final : public InflateSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> in) : m_in(in) {}
    std::span<const std::uint8_t> next() override
    {
        // inflateStream takes no more than kMaxCall bytes of a chunk, so longer input is split
        // here: 2.5 GiB comes out as 1 GiB, 1 GiB and 0.5 GiB, then as the empty span that marks
        // the end.
        const std::size_t n = std::min(m_in.size(), kMaxCall);
        const auto chunk = m_in.first(n);
        m_in = m_in.subspan(n);
        return chunk;
    }

private:
    std::span<const std::uint8_t> m_in;
};

// A vector sized to a first guess; output past it goes through a small spill
// buffer and is appended, so a stream that ends right at the guess (a
// declared length that tells the truth) never grows the vector.
class VectorSink final : public InflateSink {
public:
    VectorSink(std::vector<std::uint8_t>& out, std::size_t first, std::span<const std::uint8_t> prefix)
        : m_out(out), m_used(prefix.size())
    {
        // Reserving first lets the prefix and the guess share one allocation; otherwise the resize
        // would have to move the prefix. m_used starts past the prefix, so output follows it.
        m_out.reserve(prefix.size() + first);
        m_out.assign(prefix.begin(), prefix.end());
        m_out.resize(prefix.size() + first);
    }
    std::span<std::uint8_t> room() override
    {
        // Spilling starts when m_used has reached m_out.size(), and filled() keeps the two equal
        // from then on, so its insert at the end lands right behind the earlier output.
        m_spilling = m_used >= m_out.size();
        if (!m_spilling)
            return {m_out.data() + m_used, m_out.size() - m_used};
        m_spill.resize(kSpill);
        m_spillAt = 0;
        return m_spill;
    }
    bool filled(std::size_t n) override
    {
        if (m_spilling) {
            // The loop may fill one spill span over several calls; m_spillAt marks where the next
            // part of it begins.
            const auto from = m_spill.begin() + static_cast<std::ptrdiff_t>(m_spillAt);
            m_out.insert(m_out.end(), from, from + static_cast<std::ptrdiff_t>(n));
            m_spillAt += n;
        }
        m_used += n;
        return true;
    }
    void finish()
    {
        // Cuts off the unfilled rest of the guess. With 80,000 bytes used, spare capacity up to
        // 14,096 bytes stays and anything above that is offered back.
        m_out.resize(m_used);
        // A guess that proved far too large is not kept for the caller's lifetime.
        if (m_out.capacity() - m_used > m_used / 8 + 4096)
            m_out.shrink_to_fit();
    }

private:
    static constexpr std::size_t kSpill = std::size_t(256) << 10;
    std::vector<std::uint8_t>& m_out;
    std::vector<std::uint8_t> m_spill;
    std::size_t m_used = 0;
    std::size_t m_spillAt = 0;
    bool m_spilling = false;
};

class SpanSink final : public InflateSink {
public:
    explicit SpanSink(std::span<std::uint8_t> out) : m_out(out) {}
    std::span<std::uint8_t> room() override
    {
        auto r = m_out.subspan(m_used);
        return r;
    }
    bool filled(std::size_t n) override
    {
        m_used += n;
        return true;
    }
    std::size_t used() const { return m_used; }

private:
    std::span<std::uint8_t> m_out;
    std::size_t m_used = 0;
};

} // namespace

InflateOutcome inflateStream(InflateSource& source, InflateSink& sink, std::uint64_t limit)
{
    InflateOutcome result;
    z_stream* z = t_inflater.begin();
    // Without a usable zlib state the result is damaged, and nothing has been read from the
    // source.
    if (!z) {
        result.damaged = true;
        return result;
    }
    z->next_in = nullptr;
    z->avail_in = 0;
    std::uint64_t total = 0;
    bool inputDone = false;
    std::span<std::uint8_t> room;
    for (;;) {
        // Tested before each call and not after it, so a stream whose end is reported by the very
        // call that reaches the limit counts as ended, not capped.
        if (total >= limit) {
            result.capped = true;
            break;
        }
        // The next chunk replaces the input pointer, so it is fetched only when the last one is
        // used up. After the empty span inflate is still called, to bring out output that zlib
        // holds back.
        if (z->avail_in == 0 && !inputDone) {
            const std::span<const std::uint8_t> in = source.next();
            inputDone = in.empty();
            z->next_in = const_cast<Bytef*>(in.data());
            z->avail_in = static_cast<uInt>(std::min(in.size(), kMaxCall));
        }
        if (room.empty()) {
            room = sink.room();
            if (room.empty())
                break;
        }
        // With 262,144 bytes of room and 1,000 left under the limit, zlib is offered 1,000. The
        // result is not zero here, since the room is not empty and total is below the limit.
        const std::size_t give = std::min<std::uint64_t>({room.size(), limit - total, kMaxCall});
        z->next_out = room.data();
        z->avail_out = static_cast<uInt>(give);
        const int rc = ::inflate(z, Z_NO_FLUSH);
        const std::size_t produced = give - z->avail_out;
        total += produced;
        room = room.subspan(produced);
        // Output is handed over before rc is judged, so bytes made by the call that meets the
        // damage still reach the sink.
        if (produced && !sink.filled(produced))
            break;
        if (rc == Z_STREAM_END) {
            result.ended = true;
            break;
        }
        if (rc == Z_BUF_ERROR && z->avail_in == 0 && inputDone)
            break; // input used up before the stream's end
        // Z_BUF_ERROR only means that this call made no progress. Z_NEED_DICT also counts as
        // damage, as no preset dictionary is supplied.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result.damaged = true;
            break;
        }
    }
    return result;
}

struct InflateFeed::State {
    z_stream z{};
    lzma_stream lz = LZMA_STREAM_INIT;
    // Tells which of z and lz is in use; together with ready it tells the destructor which
    // library's state to free.
    bool lzma = false;
    bool ready = false;
    std::uint64_t expected = 0;        // LZMA: the declared body, which ends a stream without an end marker
    std::vector<std::uint8_t> pending; // packed bytes given and not yet unpacked, from pendingAt
    std::size_t pendingAt = 0;
    std::uint64_t total = 0;
    InflateOutcome outcome;

    // One step of the unpacker over `in` into `out`: bytes taken, bytes made,
    // and whether the stream ended, broke, or just wants more input.
    enum class Step { More, Ended, Damaged };
    // Runs the chosen library once. The input pointers are cleared afterwards because they point
    // into `pending`, which give() may move; take() advances by `used` instead.
    Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::size_t& used, std::size_t& made)
    {
        if (lzma) {
            lz.next_in = in.data();
            lz.avail_in = in.size();
            lz.next_out = out.data();
            lz.avail_out = out.size();
            const lzma_ret rc = lzma_code(&lz, LZMA_RUN);
            used = in.size() - lz.avail_in;
            made = out.size() - lz.avail_out;
            lz.next_in = nullptr;
            lz.avail_in = 0;
            // The declared length stands in for a missing end marker: with expected 5,000, total
            // 4,000 and made 1,000, the stream has ended although the decoder still answers
            // LZMA_OK. `total` does not include `made` yet, and an expected of 0 switches the test
            // off.
            if (rc == LZMA_STREAM_END || (expected && total + made >= expected))
                return Step::Ended;
            return rc == LZMA_OK || rc == LZMA_BUF_ERROR ? Step::More : Step::Damaged;
        }
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(std::min(in.size(), kMaxCall));
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        used = static_cast<std::size_t>(z.next_in - in.data());
        made = out.size() - z.avail_out;
        z.next_in = nullptr;
        z.avail_in = 0;
        if (rc == Z_STREAM_END)
            return Step::Ended;
        return rc == Z_OK || rc == Z_BUF_ERROR ? Step::More : Step::Damaged;
    }
};

InflateFeed::InflateFeed() : m_state(std::make_unique<State>())
{
    m_state->ready = inflateInit(&m_state->z) == Z_OK;
    if (!m_state->ready)
        m_state->outcome.damaged = true;
}

InflateFeed::InflateFeed(std::span<const std::uint8_t, 5> lzmaProperties, std::uint64_t expected)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.lzma = true;
    s.expected = expected;
    lzma_filter decoded{LZMA_FILTER_LZMA1, nullptr};
    // With no allocator passed, liblzma allocates the decoded options with malloc; they are copied
    // out and then released with std::free.
    if (lzma_properties_decode(&decoded, nullptr, lzmaProperties.data(), lzmaProperties.size()) != LZMA_OK) {
        s.outcome.damaged = true;
        return;
    }
    lzma_options_lzma options = *static_cast<lzma_options_lzma*>(decoded.options);
    std::free(decoded.options);
    // Encoders ask for a 16 MB dictionary for movies of a few kilobytes: no
    // more than the declared body is ever looked back into.
    const std::uint64_t enough = std::max<std::uint64_t>(
        std::min(expected ? expected : kMaxMovieBodyBytes, kMaxMovieBodyBytes), LZMA_DICT_SIZE_MIN);
    if (options.dict_size > enough)
        options.dict_size = static_cast<std::uint32_t>(enough);
    // LZMA_VLI_UNKNOWN ends the filter list. By now a 16 MB dictionary has shrunk to 4,096 bytes
    // for an expected body of 3,000, the smallest size allowed, or to 100,000 for a body of
    // 100,000.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    s.ready = lzma_raw_decoder(&s.lz, filters) == LZMA_OK;
    if (!s.ready)
        s.outcome.damaged = true;
}

InflateFeed::~InflateFeed()
{
    if (m_state->ready && m_state->lzma)
        lzma_end(&m_state->lz);
    else if (m_state->ready)
        inflateEnd(&m_state->z);
}

void InflateFeed::give(std::span<const std::uint8_t> packed)
{
    State& s = *m_state;
    // Bytes that follow the end or the damage are dropped, so they do not pile up in `pending`.
    if (s.outcome.ended || s.outcome.damaged)
        return;
    // What was unpacked is dropped once it is most of the buffer.
    if (s.pendingAt > 0 && s.pendingAt * 2 >= s.pending.size()) {
        // With 600 of 1,000 bytes used the remaining 400 move to the front; with 400 used nothing
        // moves. Waiting for half keeps the cost of moving low when many small pieces arrive.
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingAt));
        s.pendingAt = 0;
    }
    s.pending.insert(s.pending.end(), packed.begin(), packed.end());
}

InflateOutcome InflateFeed::take(std::vector<std::uint8_t>& out, std::uint64_t limit)
{
    State& s = *m_state;
    constexpr std::size_t kStep = 64 * 1024;
    // Capped describes one call only, as the next may bring a larger limit. Ended and damaged stay
    // set and keep the loop from running again.
    s.outcome.capped = false;
    while (!s.outcome.ended && !s.outcome.damaged) {
        if (s.total >= limit) {
            s.outcome.capped = true;
            break;
        }
        const std::size_t available = s.pending.size() - s.pendingAt;
        if (available == 0)
            break;
        // The input is pointed at afresh each time: give() may move it.
        const std::size_t give = static_cast<std::size_t>(std::min<std::uint64_t>(limit - s.total, kStep));
        // `out` grows by the space offered and is cut back to what was made, so the caller's
        // earlier bytes stay in front. A limit of 100,000 on a fresh feed offers 65,536 bytes
        // first and, if those are filled, 34,464 next.
        const std::size_t before = out.size();
        out.resize(before + give);
        std::size_t used = 0;
        std::size_t made = 0;
        const State::Step step =
            s.step(std::span(s.pending).subspan(s.pendingAt), std::span(out).subspan(before, give), used, made);
        out.resize(before + made);
        s.total += made;
        s.pendingAt += used;
        if (step == State::Step::Ended)
            s.outcome.ended = true;
        else if (step == State::Step::Damaged)
            s.outcome.damaged = true;
        else if (made == 0 && used == 0)
            break; // the bytes given hold no more output yet
    }
    return s.outcome;
}

std::uint64_t InflateFeed::unpacked() const
{
    return m_state->total;
}

InflateOutcome unlzmaStream(std::span<const std::uint8_t, 5> properties, InflateSource& source, InflateSink& sink,
    std::uint64_t limit, std::uint64_t expected)
{
    InflateOutcome result;
    // Each call sets up its own decoder, unlike the zlib state shared per thread. Once set up, the
    // loop is left by break, not return, so that lzma_end runs.
    lzma_stream z = LZMA_STREAM_INIT;
    // A dictionary is at most as large as what it unpacks to: encoders write
    // 16 MB for a movie of a few kilobytes, memory held for nothing.
    lzma_options_lzma options{};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_filter decoded{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&decoded, nullptr, properties.data(), properties.size()) != LZMA_OK) {
        result.damaged = true;
        return result;
    }
    options = *static_cast<lzma_options_lzma*>(decoded.options);
    std::free(decoded.options);
    // The limit bounds the dictionary here, where the feed uses the expected length: a limit of
    // 1,000,000 turns 16 MB into 1,000,000 bytes, and a limit below 4,096 still gives 4,096.
    const std::uint64_t enough = std::max<std::uint64_t>(limit, LZMA_DICT_SIZE_MIN);
    if (options.dict_size > enough)
        options.dict_size = static_cast<std::uint32_t>(enough);
    if (lzma_raw_decoder(&z, filters) != LZMA_OK) {
        result.damaged = true;
        return result;
    }
    std::uint64_t total = 0;
    bool inputDone = false;
    std::span<std::uint8_t> room;
    for (;;) {
        if (total >= limit) {
            result.capped = true;
            break;
        }
        if (z.avail_in == 0 && !inputDone) {
            const std::span<const std::uint8_t> in = source.next();
            inputDone = in.empty();
            z.next_in = in.data();
            z.avail_in = in.size();
        }
        if (room.empty()) {
            room = sink.room();
            if (room.empty())
                break;
        }
        const std::size_t give = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), limit - total));
        z.next_out = room.data();
        z.avail_out = give;
        // LZMA_FINISH tells the decoder that no more input will come. It is first passed after the
        // source has answered an empty span, when no input is left over.
        const lzma_ret rc = lzma_code(&z, inputDone ? LZMA_FINISH : LZMA_RUN);
        const std::size_t produced = give - z.avail_out;
        total += produced;
        room = room.subspan(produced);
        if (produced && !sink.filled(produced))
            break;
        if (rc == LZMA_STREAM_END) {
            result.ended = true;
            break;
        }
        // With expected 5,000, input used up after 5,000 bytes of output counts as ended; used up
        // after 4,200 it is neither ended nor damaged, which is how a caller recognises a stream
        // cut short.
        const bool inputUsed = inputDone && z.avail_in == 0;
        if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) {
            // At the input's end this is a stream without an end marker
            // (or one cut short); before it, damage.
            result.damaged = !inputUsed;
            result.ended = inputUsed && expected && total >= expected;
            break;
        }
        if (inputUsed && produced == 0) {
            // Most movies' streams have no end marker: the declared length
            // says whether all of it arrived.
            result.ended = expected && total >= expected;
            break;
        }
    }
    lzma_end(&z);
    return result;
}

std::vector<std::uint8_t> inflateBytes(std::span<const std::uint8_t> in, std::size_t limit, InflateOutcome* outcome,
    std::size_t expected, std::span<const std::uint8_t> prefix)
{
    std::vector<std::uint8_t> out;
    SpanSource source(in);
    // Without a declared length, 10,000 packed bytes start with room for 40,000 and 500 packed
    // bytes with 4,096. The limit cuts the guess down, so a large declared length cannot reserve
    // more than the limit. The prefix comes on top and does not count toward it.
    const std::size_t guess = expected ? expected : std::max<std::size_t>(in.size() * 4, 4096);
    VectorSink sink(out, std::min(limit, guess), prefix);
    const InflateOutcome result = limit ? inflateStream(source, sink, limit) : InflateOutcome{false, false, true};
    // Until this runs, `out` may still be longer than the output and hold zeros at its end.
    sink.finish();
    if (outcome)
        *outcome = result;
    return out;
}

std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, InflateOutcome* outcome)
{
    SpanSource source(in);
    SpanSink sink(out);
    // The limit is the size of the span, so output that fills it without reaching the stream's end
    // is reported as capped, and an empty span is capped at once.
    const InflateOutcome result = inflateStream(source, sink, out.size());
    if (outcome)
        *outcome = result;
    return sink.used();
}

std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> in, int level, bool* ok, std::size_t chunk)
{
    std::vector<std::uint8_t> out;
    z_stream z{};
    // A chunk of 0 would keep the loop below at the same offset for ever.
    if (chunk == 0 || deflateInit(&z, level) != Z_OK) {
        if (ok)
            *ok = false;
        return out;
    }
    bool good = true;
    unsigned char buffer[16384];
    // Feeds the current input to deflate and collects its output. A completely filled buffer means
    // more may be waiting, so deflate is called again with the same flush until it leaves space
    // free. If nothing was waiting after all, that last call adds no bytes.
    auto drain = [&](int flush) {
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            const int rc = ::deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                good = false;
                return;
            }
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    // With the default chunk, 20,000 bytes go in as 8,192, 8,192 and 3,616. Empty input skips this
    // loop, and the finishing step still writes a valid empty stream.
    for (std::size_t at = 0; at < in.size() && good; at += chunk) {
        const std::size_t n = std::min(chunk, in.size() - at);
        z.next_in = const_cast<Bytef*>(in.data() + at);
        z.avail_in = static_cast<uInt>(n);
        drain(Z_SYNC_FLUSH);
    }
    if (good) {
        z.next_in = nullptr;
        z.avail_in = 0;
        int rc;
        // Z_OK from Z_FINISH means the buffer filled before the stream was complete; only
        // Z_STREAM_END proves that the trailer is out.
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            rc = ::deflate(&z, Z_FINISH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (rc == Z_OK);
        good = rc == Z_STREAM_END;
    }
    deflateEnd(&z);
    if (!good)
        out.clear();
    if (ok)
        *ok = good;
    return out;
}

} // namespace swf
