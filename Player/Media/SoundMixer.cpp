/*
 * Mixes started sounds and streamed sound into 16-bit stereo for a sink that pulls it through
 * mixInto. startSound takes decoded samples from a cache and adds a voice playing a range of them;
 * queueStreamBlock decodes onto a queue for each timeline, which takes blocks only after
 * setStreamHead. m_mutex guards the voices, streams, cache and the mixer's own mute flag, and is
 * released before ensureSink, which locks it again through isMuted.
 */
#include "Player/Media/SoundMixer.h"

#include <algorithm>
#include <atomic>

namespace flash {

namespace {

// Shared by all mixers, so no single mixer's mutex could guard it; hence atomic.
std::atomic<bool> g_globalMute{false};

constexpr std::size_t kMaxVoices = 32;
// A stream that runs ahead of the output (no device, or a stalled one) is
// capped at this many queued frames; the oldest are dropped.
constexpr std::size_t kMaxStreamFrames = kMixRate * 10;

} // namespace

SoundMixer::SoundMixer(QObject* parent) : QObject(parent) {}

SoundMixer::~SoundMixer()
{
    // The sink pulls from this mixer until it is gone.
    m_sink.reset();
}

// Takes ownership and destroys the previous sink. Clearing the flags lets ensureSink try the new
// one, which starts with the next audible sound rather than here.
void SoundMixer::setSink(std::unique_ptr<SoundSink> sink)
{
    m_sink = std::move(sink);
    m_sinkTried = false;
    m_sinkStarted = false;
}

void SoundMixer::setGlobalMute(bool muted)
{
    g_globalMute = muted;
}
bool SoundMixer::globalMute()
{
    return g_globalMute;
}

void SoundMixer::setMuted(bool muted)
{
    std::lock_guard lock(m_mutex);
    m_muted = muted;
}

bool SoundMixer::isMuted() const
{
    std::lock_guard lock(m_mutex);
    return m_muted || g_globalMute;
}

// A sink gets one attempt: after a failed start m_sinkTried stays set until setSink. Being muted
// returns before that flag is set, so a later sound can still start it. Call without holding
// m_mutex.
void SoundMixer::ensureSink()
{
    // Only a mixer that may be heard starts its sink; a muted one never
    // asks the audio system anything.
    if (m_sinkTried || !m_sink || isMuted())
        return;
    m_sinkTried = true;
    m_sinkStarted = m_sink->start(*this);
}

// Decoding runs outside the lock so that a long sound does not hold up mixInto. The cache key is
// the sound's address, so entries must be cleared before that address can hold another sound.
std::shared_ptr<const PcmBuffer> SoundMixer::decoded(const Sound& sound)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(&sound); it != m_cache.end())
            return it->second;
    }
    auto pcm = std::make_shared<const PcmBuffer>(decodeEventSound(sound));
    std::lock_guard lock(m_mutex);
    m_cache[&sound] = pcm;
    return pcm;
}

// A syncStop request removes every voice with the sound's id and starts nothing; syncNoMultiple
// leaves a sound that is already playing alone.
void SoundMixer::startSound(const Sound* sound, const SoundInfo& info)
{
    if (!sound)
        return;
    if (info.syncStop) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_voices, [&](const Voice& v) { return v.soundId == sound->id; });
        return;
    }
    if (info.syncNoMultiple) {
        std::lock_guard lock(m_mutex);
        if (std::any_of(m_voices.begin(), m_voices.end(), [&](const Voice& v) { return v.soundId == sound->id; }))
            return;
    }
    auto pcm = decoded(*sound);
    const std::size_t frames = pcm->size() / 2;
    if (frames == 0)
        return;
    Voice v;
    v.soundId = sound->id;
    v.pcm = pcm;
    // In and out points count 44.1 kHz samples, which is the mixer's own rate.
    v.begin = std::min<std::size_t>(info.inPoint.value_or(0), frames);
    // Keeps begin <= end <= frames: with 1000 frames, an in point of 200 and an out point of 5000
    // play 200 to 1000. An out point before the in point gives an empty range.
    v.end = std::clamp<std::size_t>(info.outPoint.value_or(frames), v.begin, frames);
    v.pos = v.begin;
    // A loop count of 0 still plays once.
    v.loopsLeft = std::max<int>(1, info.loopCount);
    v.envelope = info.envelope;
    // mixInto reads a frame before it compares pos with end, so an empty range must not become a
    // voice.
    if (v.begin >= v.end)
        return;
    ensureSink();
    std::lock_guard lock(m_mutex);
    // Voices are appended, so the front one is the oldest and makes room.
    if (m_voices.size() >= kMaxVoices)
        m_voices.erase(m_voices.begin());
    m_voices.push_back(std::move(v));
}

// Streams go together with their heads, so further blocks are ignored until setStreamHead is
// called again.
void SoundMixer::stopAll()
{
    std::lock_guard lock(m_mutex);
    m_voices.clear();
    m_streams.clear();
    m_cache.clear();
}

// Voices share ownership of their samples, so those playing carry on.
void SoundMixer::clearCache()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}

void SoundMixer::setStreamHead(const SoundStreamHead& head, StreamKey timeline)
{
    std::lock_guard lock(m_mutex);
    Stream& stream = m_streams[timeline];
    // A head without a block size does not replace one already set, so the queue and decoder of a
    // running stream survive it.
    if (head.samplesPerBlock == 0 && stream.head)
        return;
    stream.head = head;
    // The decoder was built from the old head; queueStreamBlock makes a new one when the next
    // block comes.
    stream.decoder.reset();
    stream.pcm.clear();
}

void SoundMixer::queueStreamBlock(Bytes block, StreamKey timeline)
{
    std::unique_lock lock(m_mutex);
    auto it = m_streams.find(timeline);
    if (it == m_streams.end() || !it->second.head)
        return;
    Stream& stream = it->second;
    if (!stream.decoder)
        stream.decoder = std::make_unique<StreamDecoder>(*stream.head);
    // Decoded under the lock, because the decoder carries state between blocks and a reset on
    // another thread would delete it.
    PcmBuffer pcm = stream.decoder->decodeBlock(block);
    stream.pcm.insert(stream.pcm.end(), pcm.begin(), pcm.end());
    // Drops two samples at a time to keep left and right paired.
    while (stream.pcm.size() / 2 > kMaxStreamFrames) {
        stream.pcm.pop_front();
        stream.pcm.pop_front();
    }
    const bool any = !pcm.empty();
    lock.unlock();
    if (any)
        ensureSink();
}

// Keeps the heads, unlike stopAll and endStream, so the next block starts afresh with a new
// decoder.
void SoundMixer::resetStream()
{
    std::lock_guard lock(m_mutex);
    for (auto& [timeline, stream] : m_streams) {
        stream.pcm.clear();
        stream.decoder.reset();
    }
}

void SoundMixer::resetStream(StreamKey timeline)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(timeline);
    if (it == m_streams.end())
        return;
    it->second.pcm.clear();
    it->second.decoder.reset();
}

void SoundMixer::endStream(StreamKey timeline)
{
    std::lock_guard lock(m_mutex);
    m_streams.erase(timeline);
}

int SoundMixer::activeVoices() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_voices.size());
}

// A sum over timelines, not a playing time: two streams of 100 frames count 200 but drain together
// in 100.
std::size_t SoundMixer::queuedStreamFrames() const
{
    std::lock_guard lock(m_mutex);
    std::size_t frames = 0;
    for (const auto& [timeline, stream] : m_streams)
        frames += stream.pcm.size() / 2;
    return frames;
}

// The gain follows `played`, which runs on through the loops and does not return to the start with
// `pos`. A level of 32768 is full gain, and the first and last points hold outside their range.
// Between a level of 0 at 0 and 32768 at 1000, frame 250 gets 0.25.
void SoundMixer::envelopeGain(const Voice& v, double& left, double& right)
{
    left = right = 1.0;
    if (v.envelope.empty())
        return;
    const auto& env = v.envelope;
    // Capped rather than cut to 32 bits, so a very long play stays at the envelope's end instead
    // of wrapping to its start.
    const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(v.played, 0xffffffffu));
    if (at <= env.front().position44) {
        left = env.front().left / 32768.0;
        right = env.front().right / 32768.0;
        return;
    }
    for (std::size_t i = 1; i < env.size(); ++i) {
        if (at <= env[i].position44) {
            const auto& a = env[i - 1];
            const auto& b = env[i];
            const double span = b.position44 > a.position44 ? double(b.position44 - a.position44) : 1.0;
            const double t = (at - a.position44) / span;
            left = (a.left + (b.left - a.left) * t) / 32768.0;
            right = (a.right + (b.right - a.right) * t) / 32768.0;
            return;
        }
    }
    left = env.back().left / 32768.0;
    right = env.back().right / 32768.0;
}

// `out` must have room for frames * 2 samples. The sums are 32-bit and clamped once at the end, so
// 30000 + 10000 becomes 32767 instead of wrapping.
void SoundMixer::mixInto(std::int16_t* out, std::size_t frames)
{
    std::vector<std::int32_t> acc(frames * 2, 0);
    bool muted;
    {
        std::lock_guard lock(m_mutex);
        // Muting only silences the output: voices and queues still advance, so sound comes back at
        // its proper place.
        muted = m_muted || g_globalMute;
        for (Voice& v : m_voices) {
            const PcmBuffer& pcm = *v.pcm;
            for (std::size_t f = 0; f < frames && v.loopsLeft > 0; ++f) {
                double gl, gr;
                envelopeGain(v, gl, gr);
                acc[f * 2] += static_cast<std::int32_t>(pcm[v.pos * 2] * gl);
                acc[f * 2 + 1] += static_cast<std::int32_t>(pcm[v.pos * 2 + 1] * gr);
                ++v.played;
                if (++v.pos >= v.end) {
                    v.pos = v.begin;
                    --v.loopsLeft;
                }
            }
        }
        std::erase_if(m_voices, [](const Voice& v) { return v.loopsLeft <= 0; });
        for (auto& [timeline, stream] : m_streams) {
            std::deque<std::int16_t>& pcm = stream.pcm;
            // A queue shorter than the request leaves the rest of the buffer without this stream's
            // sound.
            const std::size_t streamFrames = std::min(frames, pcm.size() / 2);
            for (std::size_t f = 0; f < streamFrames; ++f) {
                acc[f * 2] += pcm[f * 2];
                acc[f * 2 + 1] += pcm[f * 2 + 1];
            }
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(streamFrames * 2));
        }
    }
    for (std::size_t i = 0; i < frames * 2; ++i)
        out[i] = muted ? 0 : static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
}

} // namespace flash
