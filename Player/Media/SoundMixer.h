#pragma once
// Mixes a movie's event sounds and its sound stream into one 16-bit stereo
// output at 44.1 kHz, heard through the SoundSink its owner hands in.
//
// Without a sink (tools, tests, servers) the mixer plays nothing and
// reports nothing; mixInto() still works, so the mixing itself is testable
// without a device. A process-wide mute keeps test runs silent even where a
// program's sink is in place.

#include "Player/Media/SoundDecoder.h"
#include "Player/Media/SoundSink.h"

#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace flash {

class SoundMixer : public QObject {
    Q_OBJECT
public:
    explicit SoundMixer(QObject* parent = nullptr);
    ~SoundMixer() override;

    // Starts, stops or skips an event sound as its StartSound asks.
    // `sound` may be null (an id with no DefineSound): nothing happens.
    void startSound(const Sound* sound, const SoundInfo& info);
    // Stops every event sound and drops the queued stream.
    void stopAll();
    // Forgets decoded sounds; needed before the movie they came from goes away.
    void clearCache();

    // The sound streams, one for each timeline (`timeline` names it; the
    // mixer only tells them apart). A new head resets that timeline's
    // decoder, but one that declares no samples (most clips carry such a
    // head) changes nothing a head before it set; blocks queue in order.
    using StreamKey = const void*;
    void setStreamHead(const SoundStreamHead& head, StreamKey timeline = nullptr);
    void queueStreamBlock(Bytes block, StreamKey timeline = nullptr);
    // Drops what every stream had queued (the movie stopped).
    void resetStream();
    // Drops what one stream had queued (after a jump in its timeline).
    void resetStream(StreamKey timeline);
    // The timeline is gone: its stream ends.
    void endStream(StreamKey timeline);

    // Where the sound goes. The sink is started the first time there is
    // something audible to play, never while muted; a mixer has at most one.
    void setSink(std::unique_ptr<SoundSink> sink);

    void setMuted(bool muted);
    bool isMuted() const;
    // Mutes every mixer of the process, present and future.
    static void setGlobalMute(bool muted);
    static bool globalMute();

    // True once the sink has started taking the mixed sound.
    bool hasOutput() const { return m_sinkStarted; }
    int activeVoices() const;
    std::size_t queuedStreamFrames() const;

    // Mixes the next `frames` stereo frames into `out` (2 * frames samples)
    // and advances every voice; muted output is silence, but voices advance.
    void mixInto(std::int16_t* out, std::size_t frames);

private:
    struct Voice {
        std::uint16_t soundId = 0;
        std::shared_ptr<const PcmBuffer> pcm;
        std::size_t pos = 0;   // frame
        std::size_t begin = 0; // in point
        std::size_t end = 0;   // out point (exclusive)
        int loopsLeft = 1;
        std::vector<SoundInfo::EnvelopePoint> envelope;
        std::size_t played = 0; // frames since the start, for the envelope
    };

    void ensureSink();
    std::shared_ptr<const PcmBuffer> decoded(const Sound& sound);
    static void envelopeGain(const Voice& v, double& left, double& right);

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    struct Stream {
        std::optional<SoundStreamHead> head;
        std::unique_ptr<StreamDecoder> decoder; // made with the first block
        std::deque<std::int16_t> pcm;
    };
    std::map<StreamKey, Stream> m_streams;
    std::map<const Sound*, std::shared_ptr<const PcmBuffer>> m_cache;
    bool m_muted = false;
    std::unique_ptr<SoundSink> m_sink;
    bool m_sinkTried = false;
    bool m_sinkStarted = false;
};

} // namespace flash
