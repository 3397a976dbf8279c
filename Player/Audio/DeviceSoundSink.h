#pragma once
// The system's default audio device as a mixer's output, through Qt
// Multimedia: the device pulls about 200 ms ahead from the mixer.

#include "Player/Media/SoundSink.h"

#include <memory>

class QAudioSink;
class QIODevice;

namespace flash {

class DeviceSoundSink : public SoundSink {
public:
    DeviceSoundSink();
    ~DeviceSoundSink() override;
    DeviceSoundSink(const DeviceSoundSink&) = delete;
    DeviceSoundSink& operator=(const DeviceSoundSink&) = delete;

    bool start(SoundMixer& mixer) override;

private:
    std::unique_ptr<QIODevice> m_source;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace flash
