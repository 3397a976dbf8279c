#pragma once
// Turns the movie format's sound data into 16-bit stereo samples at the
// mixer's rate: uncompressed 8/16-bit, ADPCM (the engine's decoder) and MP3
// (libmpg123). Nellymoser and Speex have no decoder here and decode to
// nothing, which plays as silence.

#include "Player/Model/Movie.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace flash {

inline constexpr int kMixRate = 44100;

// Interleaved left/right samples at kMixRate.
using PcmBuffer = std::vector<std::int16_t>;

// The rate code of the format's sound tags (0 = 5.5 kHz ... 3 = 44 kHz).
int soundRateHz(std::uint8_t rateCode);

// Linear resampling of interleaved stereo samples from `fromRate` to kMixRate.
PcmBuffer resampleStereo(const std::vector<std::int16_t>& stereo, int fromRate);

// Decodes a DefineSound. Empty for formats without a decoder or bad data.
PcmBuffer decodeEventSound(const Sound& sound);

// Decodes the blocks of one sound stream in order; MP3 streams keep decoder
// state from block to block, so frames split across blocks still play.
class StreamDecoder {
public:
    explicit StreamDecoder(const SoundStreamHead& head);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    PcmBuffer decodeBlock(Bytes block);
    const SoundStreamHead& head() const { return m_head; }

private:
    struct Mp3;
    SoundStreamHead m_head;
    std::unique_ptr<Mp3> m_mp3;
};

// Samples of raw or ADPCM data (no header) to interleaved stereo at the
// source rate; exposed for tests.
std::vector<std::int16_t> decodeRawSamples(Bytes data, bool is16Bit, bool stereo, std::uint32_t maxFrames);
std::vector<std::int16_t> decodeAdpcmSamples(Bytes data, bool is16Bit, bool stereo, std::uint32_t frames);
// MP3 frames to interleaved stereo; `rate` receives the stream's rate (0 when nothing decoded).
std::vector<std::int16_t> decodeMp3(Bytes frames, int& rate);

// The text frames of an MP3's ID3 tag (version 2.3 or 2.4) in the file's
// order, each as its frame id and text; other frames are passed over.
std::vector<std::pair<std::string, std::string>> id3Frames(const std::uint8_t* data, std::size_t size);

} // namespace flash
