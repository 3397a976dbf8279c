/*
 * Turns the sound bytes of a movie into interleaved 16-bit stereo at kMixRate, and reads the text
 * out of ID3 tags. Each format first becomes stereo samples at its source rate, which
 * resampleStereo then brings to the mixer's rate; ADPCM is unpacked to plain sample bytes and
 * joins the raw path. Event sounds are decoded whole with an MP3 handle of their own, while
 * StreamDecoder keeps one handle between blocks and so needs them in order. Input that cannot be
 * decoded gives an empty or shorter buffer, with no error reported.
 */
#include "Player/Media/SoundDecoder.h"

#include "Engine/Adpcm.h"
#include "Engine/SwfStream.h"

#include <mpg123.h>

#include <QString>

#include <algorithm>
#include <mutex>

namespace flash {

namespace {

// A decoded sound never holds more than this many sample frames (about ten
// minutes at 44.1 kHz), whatever the file claims.
constexpr std::uint32_t kMaxFrames = 44100u * 600u;

// Library versions with an API below 46 need mpg123_init before a handle is made; the once flag
// keeps that to a single call even when several threads make handles.
void initMpg123()
{
    static std::once_flag once;
    std::call_once(once, [] {
#if MPG123_API_VERSION < 46
        mpg123_init();
#endif
    });
}

// Gives a handle in feed mode, or null when the library cannot make or open one. The caller owns
// it and must pass it to mpg123_delete.
mpg123_handle* newMp3Handle()
{
    initMpg123();
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h)
        return nullptr;
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    // Clearing the format list and allowing just signed 16-bit stereo at each rate fixes the
    // sample layout, so feedMp3 can count two samples to a frame. The stream's own rate is kept;
    // resampling is left to resampleStereo.
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

// Feeds bytes and drains every sample they complete.
void feedMp3(mpg123_handle* h, Bytes data, std::vector<std::int16_t>& out, int& rate)
{
    // A StreamDecoder whose handle could not be made passes null here.
    if (!h || data.empty())
        return;
    if (mpg123_feed(h, data.data(), data.size()) != MPG123_OK)
        return;
    std::int16_t buffer[8192];
    for (int guard = 0; guard < 1000000; ++guard) {
        std::size_t done = 0;
        const int ret = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &done);
        if (ret == MPG123_NEW_FORMAT) {
            long r = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h, &r, &channels, &encoding);
            // Until a format has been reported, rate keeps its starting 0, which the callers treat
            // as nothing decoded.
            rate = static_cast<int>(r);
            continue;
        }
        // Past the cap, samples are still read out of the decoder but dropped.
        if (done > 0 && out.size() / 2 < kMaxFrames)
            out.insert(out.end(), buffer, buffer + done / sizeof(std::int16_t));
        // MPG123_NEED_MORE, the normal end once the fed bytes are used up, leaves here just as an
        // error does. Samples that came with that last read are already stored.
        if (ret != MPG123_OK)
            break;
    }
}

} // namespace

// Only the low two bits count, so 7 reads as 3. The 5512 is also a marker: resampleStereo knows it
// by value and uses the exact ratio.
int soundRateHz(std::uint8_t rateCode)
{
    switch (rateCode & 3) {
    case 0: return 5512;
    case 1: return 11025;
    case 2: return 22050;
    default: return 44100;
    }
}

// Output frame i sits at i * step in the source and blends the two frames around it. From 22050 Hz
// the step is 0.5, so output frame 3 lies at 1.5 and is half frame 1, half frame 2.
PcmBuffer resampleStereo(const std::vector<std::int16_t>& stereo, int fromRate)
{
    const std::size_t frames = stereo.size() / 2;
    // The rate is 0 when an MP3 has reported no format yet; the step would then be 0 and the
    // division by it meaningless.
    if (fromRate <= 0 || frames == 0)
        return {};
    if (fromRate == kMixRate)
        return PcmBuffer(stereo.begin(), stereo.begin() + static_cast<std::ptrdiff_t>(frames * 2));
    // 5.5 kHz is really 5512.5 Hz: keep the exact factor of 8.
    const double step = fromRate == 5512 ? 0.125 : static_cast<double>(fromRate) / kMixRate;
    // 100 frames at 11025 Hz have a step of 0.25 and give 400 output frames.
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / step);
    PcmBuffer out;
    out.resize(outFrames * 2);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double src = static_cast<double>(i) * step;
        // Both indexes stop at the last frame, since the final outputs lie beyond its start: with
        // 100 frames and a step of 0.25, output 399 is at 99.75 and repeats frame 99.
        const auto i0 = std::min(static_cast<std::size_t>(src), frames - 1);
        const std::size_t i1 = std::min(i0 + 1, frames - 1);
        const double t = src - static_cast<double>(i0);
        for (int c = 0; c < 2; ++c) {
            const double v = stereo[i0 * 2 + c] * (1 - t) + stereo[i1 * 2 + c] * t;
            out[i * 2 + c] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return out;
}

// The frame count is the least of what the data holds, maxFrames and the cap, so a claimed count
// cannot lead past the end of the data. A partial last frame is dropped: 7 bytes of 16-bit stereo
// are 1 frame.
std::vector<std::int16_t> decodeRawSamples(Bytes data, bool is16Bit, bool stereo, std::uint32_t maxFrames)
{
    const std::size_t bytesPerFrame = (is16Bit ? 2u : 1u) * (stereo ? 2u : 1u);
    std::size_t frames = data.size() / bytesPerFrame;
    frames = std::min<std::size_t>(frames, std::min(maxFrames, kMaxFrames));
    std::vector<std::int16_t> out;
    out.reserve(frames * 2);
    std::size_t p = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        std::int16_t ch[2];
        for (int c = 0; c < (stereo ? 2 : 1); ++c) {
            // An 8-bit 0 becomes -32768 and 255 becomes 32512, so the scaled value always fits 16
            // bits.
            if (is16Bit) {
                ch[c] = static_cast<std::int16_t>(swf::le16(&data[p]));
                p += 2;
            } else {
                // 8-bit samples are unsigned around 128.
                ch[c] = static_cast<std::int16_t>((data[p] - 128) * 256);
                p += 1;
            }
        }
        if (!stereo)
            ch[1] = ch[0];
        out.push_back(ch[0]);
        out.push_back(ch[1]);
    }
    return out;
}

// The engine's decoder fills a byte buffer that decodeRawSamples then reads, so both calls must
// get the same is16Bit and stereo.
std::vector<std::int16_t> decodeAdpcmSamples(Bytes data, bool is16Bit, bool stereo, std::uint32_t frames)
{
    swf::SwfReader reader(data);
    std::vector<std::uint8_t> bytes;
    std::int32_t counter = 0;
    swf::decodeAdpcm(reader, std::min(frames, kMaxFrames), stereo, is16Bit, counter, &bytes);
    return decodeRawSamples(bytes, is16Bit, stereo, kMaxFrames);
}

std::vector<std::int16_t> decodeMp3(Bytes frames, int& rate)
{
    rate = 0;
    std::vector<std::int16_t> out;
    mpg123_handle* h = newMp3Handle();
    if (!h)
        return out;
    feedMp3(h, frames, out, rate);
    mpg123_delete(h);
    if (rate == 0)
        out.clear();
    return out;
}

// Raw and ADPCM data use the sound's rate code and sample count; MP3 ignores both and goes by the
// rate found in its frames.
PcmBuffer decodeEventSound(const Sound& sound)
{
    const int rate = soundRateHz(sound.rate);
    switch (sound.format) {
    case 0:
    case 3: return resampleStereo(decodeRawSamples(sound.data, sound.is16Bit, sound.stereo, sound.sampleCount), rate);
    case 1: return resampleStereo(decodeAdpcmSamples(sound.data, sound.is16Bit, sound.stereo, sound.sampleCount), rate);
    case 2: {
        // The frames follow a 16-bit seek-sample count.
        if (sound.data.size() <= 2)
            return {};
        int mp3Rate = 0;
        auto samples = decodeMp3(sound.data.subspan(2), mp3Rate);
        return resampleStereo(samples, mp3Rate);
    }
    default: return {};
    }
}

// Owns the stream's handle, which may be null, and the last rate it reported. The rate must
// outlive a block because the library announces a format at the start or on a change, not with
// each block.
struct StreamDecoder::Mp3 {
    mpg123_handle* handle = nullptr;
    int rate = 0;
    ~Mp3()
    {
        if (handle)
            mpg123_delete(handle);
    }
};

StreamDecoder::StreamDecoder(const SoundStreamHead& head) : m_head(head)
{
    if (m_head.format == 2) {
        m_mp3 = std::make_unique<Mp3>();
        m_mp3->handle = newMp3Handle();
    }
}

// Defaulted here because unique_ptr needs the complete Mp3 type to delete it.
StreamDecoder::~StreamDecoder() = default;

// An MP3 block may give nothing when its frame is still incomplete; the samples then come with a
// later block, so an empty result does not mean the stream has ended.
PcmBuffer StreamDecoder::decodeBlock(Bytes block)
{
    const int rate = soundRateHz(m_head.rate);
    switch (m_head.format) {
    case 0:
    case 3: return resampleStereo(decodeRawSamples(block, m_head.is16Bit, m_head.stereo, kMaxFrames), rate);
    case 1:
        // Every block starts a fresh ADPCM packet sequence.
        return resampleStereo(decodeAdpcmSamples(block, m_head.is16Bit, m_head.stereo,
                                  m_head.samplesPerBlock ? m_head.samplesPerBlock : 4096),
            rate);
    case 2: {
        // Sample count and seek count precede the frames.
        if (block.size() <= 4 || !m_mp3)
            return {};
        std::vector<std::int16_t> samples;
        feedMp3(m_mp3->handle, block.subspan(4), samples, m_mp3->rate);
        return resampleStereo(samples, m_mp3->rate);
    }
    default: return {};
    }
}

namespace {

// One string of an ID3 frame in its encoding (0 Latin-1, 1 UTF-16 with a
// byte order mark, 2 UTF-16 big-endian, 3 UTF-8), up to its terminator or
// `end`. Returns where the next string starts.
std::size_t readId3String(
    const std::uint8_t* data, std::size_t at, std::size_t end, std::uint8_t encoding, std::string& text)
{
    if (encoding == 1 || encoding == 2) {
        bool little = false;
        // The mark is skipped and sets the byte order: after ff fe, the bytes 41 00 read as
        // 0x0041. Without a mark the units are read big-endian.
        if (encoding == 1 && at + 2 <= end && (data[at] == 0xff || data[at] == 0xfe)) {
            little = data[at] == 0xff;
            at += 2;
        }
        std::u16string units;
        for (; at + 2 <= end; at += 2) {
            const auto unit =
                static_cast<char16_t>(little ? data[at] | (data[at + 1] << 8) : (data[at] << 8) | data[at + 1]);
            if (unit == 0)
                break;
            units += unit;
        }
        text = QString::fromStdU16String(units).toStdString();
        // On a terminator `at` still points to it, hence the two bytes more; without one the
        // result is held to `end`.
        return std::min(end, at + 2);
    }
    std::size_t i = at;
    while (i < end && data[i] != 0)
        ++i;
    const auto* chars = reinterpret_cast<const char*>(data + at);
    text = encoding == 3 ? std::string(chars, i - at)
                         : QString::fromLatin1(chars, static_cast<qsizetype>(i - at)).toStdString();
    return std::min(end, i + 1);
}

} // namespace

// Walks the frames behind the ten-byte tag header, each a ten-byte header and a body. The result
// is empty for data without a version 3 or 4 tag, and a damaged frame ends the walk with what was
// read so far.
std::vector<std::pair<std::string, std::string>> id3Frames(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3' || (data[3] != 3 && data[3] != 4))
        return out;
    // Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257.
    auto syncsafe = [](const std::uint8_t* b) {
        return (std::size_t(b[0] & 0x7f) << 21) | (std::size_t(b[1] & 0x7f) << 14) | (std::size_t(b[2] & 0x7f) << 7)
               | std::size_t(b[3] & 0x7f);
    };
    const std::size_t end = std::min(size, 10 + syncsafe(data + 6));
    // A zero byte in place of a frame id is padding and ends the walk.
    for (std::size_t at = 10; at + 10 <= end && data[at] != 0 && out.size() < 256;) {
        const std::string id(reinterpret_cast<const char*>(data + at), 4);
        // Version 2.4 stores frame sizes syncsafe, 2.3 as plain 32-bit numbers.
        const std::size_t length = data[3] == 4 ? syncsafe(data + at + 4)
                                                : (std::size_t(data[at + 4]) << 24) | (std::size_t(data[at + 5]) << 16)
                                                      | (std::size_t(data[at + 6]) << 8) | data[at + 7];
        const std::size_t body = at + 10;
        // The loop condition ensures body <= end, so the subtraction cannot wrap. Refusing length
        // 0 also makes the encoding byte below readable.
        if (length == 0 || length > end - body)
            break;
        const std::uint8_t encoding = data[body];
        if ((id[0] == 'T' || id == "COMM") && encoding <= 3) {
            std::size_t from = body + 1;
            std::string text;
            if (id == "COMM") // a language, then a description
                from = readId3String(data, std::min(from + 3, body + length), body + length, encoding, text);
            readId3String(data, from, body + length, encoding, text);
            out.emplace_back(id, text);
        }
        at = body + length;
    }
    return out;
}

} // namespace flash
