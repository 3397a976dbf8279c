/*
 * Plays a mixer's output on the default audio device as 16-bit stereo. start() wraps the mixer in
 * a MixSource and gives it to a QAudioSink, which from then on pulls samples through readData().
 * Only a reference to the mixer is kept, so the mixer must outlive the playback.
 */
#include "Player/Audio/DeviceSoundSink.h"

#include "Player/Media/SoundMixer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>
#include <vector>

namespace flash {

namespace {

// Pull-mode source: the sink asks for bytes, the mixer makes them.
class MixSource : public QIODevice {
public:
    explicit MixSource(SoundMixer& mixer) : m_mixer(mixer) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A frame is two 16-bit samples, four bytes. Only whole frames are delivered: a request
        // for 4099 bytes yields 1024 frames, or 4096 bytes.
        const auto frames = static_cast<std::size_t>(maxSize / 4);
        if (frames == 0)
            return 0;
        std::vector<std::int16_t> buffer(frames * 2);
        m_mixer.mixInto(buffer.data(), frames);
        std::memcpy(data, buffer.data(), frames * 4);
        return static_cast<qint64>(frames * 4);
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // A constant, since the mixer has no end and the source should not look drained.
    qint64 bytesAvailable() const override { return 1 << 16; }
    bool isSequential() const override { return true; }

private:
    SoundMixer& m_mixer;
};

} // namespace

DeviceSoundSink::DeviceSoundSink() = default;

DeviceSoundSink::~DeviceSoundSink()
{
    if (m_sink)
        m_sink->stop();
}

bool DeviceSoundSink::start(SoundMixer& mixer)
{
    if (m_sink)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(kMixRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    m_source = std::make_unique<MixSource>(mixer);
    m_source->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    // A fifth of a second of four-byte frames; a rate of 44100 would give 35280 bytes.
    m_sink->setBufferSize(kMixRate / 5 * 4); // about 200 ms
    m_sink->start(m_source.get());
    if (m_sink->error() != QAudio::NoError) {
        // The sink goes before the source it reads from, and a null m_sink lets a later start()
        // try again.
        m_sink.reset();
        m_source.reset();
        return false;
    }
    return true;
}

} // namespace flash
