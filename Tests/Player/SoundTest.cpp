// Sound decoding and mixing, without an audio device: the mixer's output is
// read directly with mixInto().
#include "Player/PlayerCore.h"
#include "Player/Media/SoundDecoder.h"
#include "Player/Media/SoundMixer.h"
#include "Player/Media/SoundSink.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

namespace {

using Samples = std::vector<std::int16_t>;

// A DefineSound of raw 16-bit little-endian mono samples at 44 kHz.
struct RawSound {
    std::vector<std::uint8_t> bytes;
    flash::Sound sound{7};

    explicit RawSound(const Samples& samples, std::uint16_t id = 7) : sound(id)
    {
        for (std::int16_t s : samples) {
            bytes.push_back(static_cast<std::uint8_t>(s));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
        sound.format = 3;
        sound.rate = 3;
        sound.is16Bit = true;
        sound.stereo = false;
        sound.sampleCount = static_cast<std::uint32_t>(samples.size());
        sound.data = bytes;
    }
};

// A stream of raw 16-bit little-endian mono samples at 44 kHz.
flash::SoundStreamHead rawStreamHead()
{
    flash::SoundStreamHead head;
    head.format = 3;
    head.rate = 3;
    head.is16Bit = true;
    head.stereo = false;
    return head;
}

Samples mix(flash::SoundMixer& mixer, std::size_t frames)
{
    Samples out(frames * 2, 12345);
    mixer.mixInto(out.data(), frames);
    return out;
}

TEST(SoundDecoder, RawSamplesBecomeStereo16Bit)
{
    const std::uint8_t eightBitMono[] = {128, 255, 0};
    EXPECT_EQ(flash::decodeRawSamples(eightBitMono, false, false, 100),
        (Samples{0, 0, 127 * 256, 127 * 256, -32768, -32768}));
    const std::uint8_t sixteenStereo[] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    EXPECT_EQ(flash::decodeRawSamples(sixteenStereo, true, true, 100), (Samples{1, -1, -32768, 32767}));
    // The sample count from the tag bounds what is read, and a torn frame is dropped.
    EXPECT_EQ(flash::decodeRawSamples(sixteenStereo, true, true, 1).size(), 2u);
    const std::uint8_t torn[] = {1, 0, 2};
    EXPECT_EQ(flash::decodeRawSamples(torn, true, false, 100).size(), 2u);
}

TEST(SoundDecoder, ResamplesEveryRateToTheMixRate)
{
    struct Case {
        std::uint8_t code;
        std::size_t factor;
    };
    for (const Case c : {Case{0, 8}, {1, 4}, {2, 2}, {3, 1}}) {
        const Samples in(200, 1000); // 100 frames
        const auto out = flash::resampleStereo(in, flash::soundRateHz(c.code));
        EXPECT_EQ(out.size(), 200 * c.factor) << int(c.code);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 1000; }));
    }
    EXPECT_TRUE(flash::resampleStereo({}, 22050).empty());
    EXPECT_TRUE(flash::resampleStereo({1, 2}, 0).empty());
}

TEST(SoundDecoder, AdpcmStartsFromThePacketHeader)
{
    // 2-bit codes, mono: header sample 1000 and step index 0, then codes of 0.
    std::vector<std::uint8_t> data;
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = (bits << 1) | ((v >> i) & 1);
            if (++count == 8) {
                data.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(0, 2);
    put(1000, 16);
    put(0, 6);
    for (int i = 0; i < 99; ++i)
        put(0, 2);
    while (count != 0)
        put(0, 1);
    const auto out = flash::decodeAdpcmSamples(data, true, false, 100);
    ASSERT_EQ(out.size(), 200u);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1000);
    // Code 0 is the smallest positive step (7 >> 1 at index 0): a slow, steady rise.
    for (std::size_t f = 1; f < 100; ++f)
        ASSERT_EQ(out[2 * f] - out[2 * (f - 1)], 3) << f;
    // Fewer bytes than frames: decoding stops at what the data holds.
    EXPECT_LT(flash::decodeAdpcmSamples(std::span(data).first(4), true, false, 100).size(), 200u);
}

TEST(SoundDecoder, Mp3FramesDecodeAtTheirOwnRate)
{
    struct Case {
        bool mpeg2;
        int rate;
        std::size_t samplesPerFrame;
    };
    for (const Case c : {Case{false, 44100, 1152}, {true, 22050, 576}}) {
        const auto frames = swf::silentMp3(10, c.mpeg2);
        int rate = 0;
        const auto pcm = flash::decodeMp3(frames, rate);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(pcm.size(), 10 * c.samplesPerFrame * 2);
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t v) { return v == 0; }));

        // As a DefineSound: a 16-bit seek count precedes the frames; the
        // result is at the mix rate.
        std::vector<std::uint8_t> tag{0, 0};
        tag.insert(tag.end(), frames.begin(), frames.end());
        flash::Sound sound(5);
        sound.format = 2;
        sound.rate = c.mpeg2 ? 2 : 3;
        sound.data = tag;
        sound.sampleCount = static_cast<std::uint32_t>(10 * c.samplesPerFrame);
        EXPECT_EQ(flash::decodeEventSound(sound).size(), 10 * 1152 * 2u);
    }
}

TEST(SoundDecoder, Mp3StreamFramesMaySpanBlocks)
{
    // Each block: sample count, seek count, then MP3 bytes cut anywhere.
    const auto frames = swf::silentMp3(6, false);
    flash::SoundStreamHead head;
    head.format = 2;
    head.rate = 3;
    flash::StreamDecoder stream(head);
    std::size_t total = 0;
    const std::size_t cuts[] = {0, 300, 1000, 1700, frames.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        std::vector<std::uint8_t> block{0x80, 0x04, 0, 0};
        block.insert(block.end(), frames.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
            frames.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
        total += stream.decodeBlock(block).size();
    }
    EXPECT_EQ(total, 6 * 1152 * 2u);
}

// An ID3 2.3 tag holding one frame of `body` bytes.
std::vector<std::uint8_t> id3Tag(const std::string& id, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> tag{'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(10 + body.size())};
    tag.insert(tag.end(), id.begin(), id.end());
    tag.insert(tag.end(), {0, 0, 0, static_cast<std::uint8_t>(body.size()), 0, 0});
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST(SoundDecoder, Id3TextFramesReadInEachEncoding)
{
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        const char* id;
        Bytes body;
        const char* text; // nullptr: the frame is passed over
    } cases[] = {
        {"TIT2", {0, 'A', 0xe9}, "A\xc3\xa9"},                            // Latin-1
        {"TIT2", {1, 0xff, 0xfe, 'H', 0, 'i', 0, 0, 0}, "Hi"},            // UTF-16, little-endian mark
        {"TIT2", {1, 0xfe, 0xff, 0, 'H', 0, 'i'}, "Hi"},                  // UTF-16, big-endian mark
        {"TIT2", {2, 0, 'O', 0, 'k'}, "Ok"},                              // UTF-16 big-endian
        {"TIT2", {3, 0xc3, 0xa9}, "\xc3\xa9"},                            // UTF-8
        {"COMM", {0, 'e', 'n', 'g', 'd', 0, 'N', 'o', 't', 'e'}, "Note"}, // after language and description
        {"COMM", {1, 'e', 'n', 'g', 0xff, 0xfe, 'd', 0, 0, 0, 0xff, 0xfe, 'N', 0, 'o', 0}, "No"},
        {"COMM", {0, 'e'}, ""},      // cut short: nothing past the end
        {"TIT2", {4, 'x'}, nullptr}, // unknown encoding
        {"WOAR", {0, 'x'}, nullptr}, // not text
    };
    for (const auto& c : cases) {
        const Bytes tag = id3Tag(c.id, c.body);
        const auto frames = flash::id3Frames(tag.data(), tag.size());
        if (!c.text) {
            EXPECT_TRUE(frames.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << c.id << " " << c.text;
        EXPECT_EQ(frames[0].first, c.id);
        EXPECT_EQ(frames[0].second, c.text);
    }
}

TEST(SoundDecoder, UnsupportedAndDamagedDataDecodeToSilence)
{
    const std::uint8_t junk[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int rate = -1;
    EXPECT_TRUE(flash::decodeMp3(junk, rate).empty());
    EXPECT_EQ(rate, 0);
    flash::Sound nelly(3);
    nelly.format = 6;
    nelly.data = junk;
    nelly.sampleCount = 1000;
    EXPECT_TRUE(flash::decodeEventSound(nelly).empty());
    flash::Sound mp3(4);
    mp3.format = 2;
    mp3.data = junk;
    EXPECT_TRUE(flash::decodeEventSound(mp3).empty());
    flash::SoundStreamHead head;
    head.format = 2;
    flash::StreamDecoder stream(head);
    EXPECT_TRUE(stream.decodeBlock(junk).empty());
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { flash::SoundMixer::setGlobalMute(true); }
    void TearDown() override { flash::SoundMixer::setGlobalMute(true); }
    // Sounds are started while everything is muted, so no device is ever
    // asked for; the output is then read unmuted through mixInto().
    flash::SoundMixer mixer;

    void start(const flash::Sound& sound, const flash::SoundInfo& info)
    {
        flash::SoundMixer::setGlobalMute(true);
        mixer.startSound(&sound, info);
        flash::SoundMixer::setGlobalMute(false);
    }
};

TEST_F(MixerTest, EventSoundPlaysOnceThenEnds)
{
    flash::SoundMixer::setGlobalMute(true); // no device is asked for
    RawSound s(Samples(100, 1000));
    mixer.startSound(&s.sound, {});
    ASSERT_EQ(mixer.activeVoices(), 1);
    flash::SoundMixer::setGlobalMute(false);
    const auto out = mix(mixer, 150);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1000);
    EXPECT_EQ(out[2 * 99], 1000);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(out[2 * 149 + 1], 0);
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(MixerTest, SoundInfoControlsVoices)
{
    RawSound a(Samples(100, 20000), 1);
    RawSound b(Samples(50, 20000), 2);

    // Two voices add up and clip at the 16-bit limit.
    start(a.sound, {});
    start(b.sound, {});
    auto out = mix(mixer, 100);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2 * 60], 20000);
    mixer.stopAll();

    // "No multiple" leaves a playing sound alone; "stop" ends it.
    flash::SoundInfo once;
    once.syncNoMultiple = true;
    start(a.sound, {});
    start(a.sound, once);
    EXPECT_EQ(mixer.activeVoices(), 1);
    flash::SoundInfo stop;
    stop.syncStop = true;
    start(a.sound, stop);
    EXPECT_EQ(mixer.activeVoices(), 0);

    // Loops repeat, in and out points cut.
    flash::SoundInfo looped;
    looped.loopCount = 3;
    looped.inPoint = 10;
    looped.outPoint = 30;
    start(a.sound, looped);
    out = mix(mixer, 80);
    EXPECT_EQ(out[2 * 59], 20000);
    EXPECT_EQ(out[2 * 60], 0);
    EXPECT_EQ(mixer.activeVoices(), 0);

    // A missing sound or an empty range starts nothing.
    mixer.startSound(nullptr, {});
    flash::SoundInfo empty;
    empty.inPoint = 90;
    empty.outPoint = 20;
    start(a.sound, empty);
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(MixerTest, EnvelopeScalesEachChannel)
{
    RawSound s(Samples(100, 16000));
    flash::SoundInfo info;
    info.envelope = {{0, 32768, 0}, {100, 32768, 0}};
    start(s.sound, info);
    const auto out = mix(mixer, 10);
    EXPECT_EQ(out[0], 16000);
    EXPECT_EQ(out[1], 0);
}

// A stand-in for a device that counts how often it is asked to start.
struct CountingSink : flash::SoundSink {
    CountingSink(int& startCount, bool acceptsStart) : starts(startCount), accepts(acceptsStart) {}
    bool start(flash::SoundMixer&) override
    {
        ++starts;
        return accepts;
    }
    int& starts;
    bool accepts;
};

TEST(MixerSink, StartsOnceForSomethingAudibleAndNeverWhileMuted)
{
    struct Case {
        const char* name;
        bool accepts;
    };
    for (const Case c : {Case{"device", true}, Case{"no device", false}}) {
        flash::SoundMixer::setGlobalMute(false);
        int starts = 0;
        flash::SoundMixer mixer;
        mixer.setSink(std::make_unique<CountingSink>(starts, c.accepts));
        RawSound s(Samples(10, 500));
        mixer.setStreamHead(rawStreamHead());
        const std::uint8_t block[] = {0x10, 0x00};

        mixer.setMuted(true);
        mixer.startSound(&s.sound, {});
        mixer.queueStreamBlock(block);
        EXPECT_EQ(starts, 0) << c.name << ": a muted mixer asks no device";
        EXPECT_FALSE(mixer.hasOutput()) << c.name;

        mixer.setMuted(false);
        mixer.queueStreamBlock(block);
        mixer.startSound(&s.sound, {});
        mixer.startSound(&s.sound, {});
        EXPECT_EQ(starts, 1) << c.name << ": started once, and a sink that refused is not asked again";
        EXPECT_EQ(mixer.hasOutput(), c.accepts) << c.name;
        // Either way the mixing goes on, as it does with no sink at all.
        EXPECT_EQ(mix(mixer, 1), (Samples{3 * 500 + 16, 3 * 500 + 16})) << c.name;
    }
    flash::SoundMixer::setGlobalMute(true);
}

TEST_F(MixerTest, StreamBlocksQueueInOrderAndMuteSilences)
{
    flash::SoundMixer::setGlobalMute(true);
    mixer.setStreamHead(rawStreamHead());
    const std::uint8_t one[] = {0x10, 0x00, 0x10, 0x00};
    const std::uint8_t two[] = {0x20, 0x00};
    mixer.queueStreamBlock(one);
    mixer.queueStreamBlock(two);
    EXPECT_EQ(mixer.queuedStreamFrames(), 3u);
    flash::SoundMixer::setGlobalMute(false);
    auto out = mix(mixer, 4);
    EXPECT_EQ(out, (Samples{16, 16, 16, 16, 32, 32, 0, 0}));

    mixer.setMuted(true);
    mixer.queueStreamBlock(one);
    EXPECT_TRUE(mixer.isMuted());
    out = mix(mixer, 2);
    EXPECT_EQ(out, (Samples{0, 0, 0, 0}));
    EXPECT_EQ(mixer.queuedStreamFrames(), 0u) << "muted voices still advance";

    mixer.queueStreamBlock(one);
    mixer.resetStream();
    EXPECT_EQ(mixer.queuedStreamFrames(), 0u);
}

// Two 16-bit mono samples of `v`, little-endian: one stream block.
std::vector<std::uint8_t> twoSamples(std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    const auto lo = static_cast<std::uint8_t>(u), hi = static_cast<std::uint8_t>(u >> 8);
    return {lo, hi, lo, hi};
}

TEST_F(MixerTest, EachTimelinePlaysItsOwnStream)
{
    // The main timeline streams 1000s, then 2000s; on its first frame it
    // places a clip whose own first frames carry what the case gives.
    struct Case {
        const char* name;
        std::function<void(swf::Timeline&)> clip;
        Samples expected; // the first four stereo frames mixed
    };
    const std::vector<Case> cases = {
        {"a clip with an empty head of another format",
            [](swf::Timeline& t) { t.soundStreamHead(2, 1, true, true, 0).showFrame().showFrame(); },
            {1000, 1000, 1000, 1000, 2000, 2000, 2000, 2000}},
        {"a clip with a stream of its own",
            [](swf::Timeline& t) {
                t.soundStreamHead(3, 3, true, false, 2).soundStreamBlock(twoSamples(300)).showFrame();
                t.soundStreamBlock(twoSamples(300)).showFrame();
            },
            {1300, 1300, 1300, 1300, 2300, 2300, 2300, 2300}},
    };
    for (const Case& c : cases) {
        swf::SwfBuilder b(6);
        swf::Timeline clip;
        c.clip(clip);
        b.defineSprite(20, clip);
        b.soundStreamHead(3, 3, true, false, 2).soundStreamBlock(twoSamples(1000));
        b.placeObject2(swf::Place::of(20, 1)).showFrame();
        b.soundStreamBlock(twoSamples(2000)).doAction(swf::Actions().stop()).showFrame();
        flash::SoundMixer streams;
        flash::PlayerCore core(flash::Movie::parse(b.bytes()));
        core.setSoundOutput(&streams);
        core.advanceFrame();
        core.advanceFrame();
        flash::SoundMixer::setGlobalMute(false);
        EXPECT_EQ(mix(streams, 4), c.expected) << c.name;
        flash::SoundMixer::setGlobalMute(true);
    }
}

} // namespace
