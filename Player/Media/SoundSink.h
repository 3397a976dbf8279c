#pragma once
// Where a mixer's sound is heard. The player core mixes but opens no device:
// a program hands its mixer a sink, and a mixer without one stays silent
// while it still mixes, so tools and tests never touch an audio system.

namespace flash {

class SoundMixer;

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Starts pulling the mixed sound from `mixer` (through its mixInto(), on
    // any thread) until this sink is destroyed. False when nothing will
    // take it (no device, an unsupported format); it is not asked again.
    virtual bool start(SoundMixer& mixer) = 0;
};

} // namespace flash
