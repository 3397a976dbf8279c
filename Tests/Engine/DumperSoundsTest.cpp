// Sound extraction: the WAV header pinned byte for byte and checked against
// its data, ADPCM sounds decoded, MP3 written clean, and the rule that finds
// the blocks of a stream across movie clips.

#include "Engine/Adpcm.h"
#include "Tests/Engine/DumperTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace dumptest;

namespace {

// Values wrap at 256 because the element type is one byte: in ramp(1000) byte 256 equals the seed
// again. Neighbouring bytes still differ, so a copy that is shifted or drops a byte does not
// compare equal.
Bytes ramp(std::size_t n, std::uint8_t seed = 0)
{
    Bytes b(n);
    std::iota(b.begin(), b.end(), seed);
    return b;
}

// The WAV header agrees with itself, with the format and with the file.
void checkWav(const Bytes& wav, unsigned channels, unsigned rate, unsigned bits, std::size_t dataLength)
{
    // le16 and le32 index without a bounds check, so this size test has to come first. A failed
    // ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_GE(wav.size(), WAV_HEADER_SIZE);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // The format chunk is 18 bytes long, not 16, because it ends with a two-byte extension size at
    // offset 36. That puts "data" at 38 and the first sample at 12 + 8 + 18 + 8 = 46.
    EXPECT_EQ(le32(wav, 16), 18u);
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), channels);
    EXPECT_EQ(le32(wav, 24), rate);
    EXPECT_EQ(le16(wav, 32), channels * bits / 8);
    // Bytes per second: 44100 Hz in 16-bit stereo gives 44100 * 2 * 16 / 8 = 176400.
    EXPECT_EQ(le32(wav, 28), rate * channels * bits / 8);
    EXPECT_EQ(le16(wav, 34), bits);
    EXPECT_EQ(std::string(wav.begin() + 38, wav.begin() + 42), "data");
    EXPECT_EQ(le32(wav, 42), dataLength);
    EXPECT_EQ(wav.size(), WAV_HEADER_SIZE + dataLength);
}

TEST(WavFile, SixteenBitMonoGolden)
{
    const Bytes data = ramp(1000);
    swf::SwfBuilder b;
    b.defineSound(3, 0, 2, true, false, 500, data);
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpDefineSound(s.get(), 3, dir.file("s.wav")).isWritten());
    const Bytes wav = readFile(dir.file("s.wav"));
    ASSERT_EQ(wav.size(), 1046u);
    // Reading the little-endian fields: 0x040E is 1038, the file size 1046 less 8; 0x5622 is 22050
    // Hz for rate code 2; 0xAC44 is 44100 bytes per second; 0x03E8 is the 1000 data bytes, or 500
    // samples of two bytes.
    const Bytes golden{0x52, 0x49, 0x46, 0x46, 0x0E, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20,
        0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00,
        0x10, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00};
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 46), golden);
    EXPECT_EQ(Bytes(wav.begin() + 46, wav.end()), data);
}

TEST(WavFile, HeaderFollowsTheFormatFields)
{
    struct Row {
        std::uint8_t format, rate;
        bool sixteen, stereo;
        unsigned hz;
    };
    // The declared sample count is 0 in these rows, yet 64 data bytes are expected, so the length
    // must come from the sound's data and not from the count. Formats 0 and 3 both pass their
    // bytes through to a .wav.
    for (const Row r : {Row{0, 0, false, false, 5512}, Row{3, 1, true, true, 11025}, Row{3, 3, false, true, 44100}}) {
        const Bytes data = ramp(64);
        swf::SwfBuilder b;
        b.defineSound(1, r.format, r.rate, r.sixteen, r.stereo, 0, data);
        auto s = load(b);
        ScratchDir dir;
        ASSERT_TRUE(DumpDefineSound(s.get(), 1, dir.file("s.wav")).isWritten());
        checkWav(readFile(dir.file("s.wav")), r.stereo ? 2 : 1, r.hz, r.sixteen ? 16 : 8, 64);
        EXPECT_EQ(SoundFileExtension(GetSoundFormat(s.get(), 1)), ".wav");
    }
}

// Stereo 16-bit 4-bit ADPCM: headers (left 1000, right -1000, index 0) at
// frames 0 and 4096, zero codes between.
Bytes adpcmStereo(std::uint32_t frames)
{
    swf::SwfWriter w;
    // The two-bit field holds the code width less 2, so the value 2 announces the 4-bit codes
    // written below.
    w.bits(2, 2);
    for (std::uint32_t f = 0; f < frames; ++f) {
        // A header carries its frame's sample directly, so a full packet is one header and 4095
        // code pairs. The second header jumps to 2000 and -2000: zero codes could never get there
        // from 1000, so a decoder that misses the header is caught.
        if (f % 4096 == 0) {
            w.sbits(f == 0 ? 1000 : 2000, 16);
            w.bits(0, 6);
            w.sbits(f == 0 ? -1000 : -2000, 16);
            w.bits(0, 6);
        } else {
            w.bits(0, 4);
            w.bits(0, 4);
        }
    }
    // Pads the last byte. Ten frames take 2 + 44 + 9 * 8 = 118 bits, which become 15 bytes with 2
    // spare bits.
    w.flushBits();
    return w.take();
}

TEST(EventSound, AdpcmIsDecodedWithPacketHeadersEvery4096Frames)
{
    swf::SwfBuilder b;
    b.defineSound(9, 1, 3, true, true, 5000, adpcmStereo(5000));
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpDefineSound(s.get(), 9, dir.file("a.wav")).isWritten());
    const Bytes wav = readFile(dir.file("a.wav"));
    // 5000 frames of two 16-bit samples make 20000 bytes.
    checkWav(wav, 2, 44100, 16, 20000);
    // Samples are interleaved, left then right, 4 bytes a frame: sample(4096, 1) reads at 46 +
    // 16384 + 2 = 16432. The cast brings back the sign that le16 drops, so 0xFC18 reads as -1000.
    auto sample = [&](std::size_t frame, int channel) {
        return static_cast<std::int16_t>(le16(wav, 46 + frame * 4 + static_cast<std::size_t>(channel) * 2));
    };
    EXPECT_EQ(sample(0, 0), 1000);
    EXPECT_EQ(sample(0, 1), -1000);
    EXPECT_EQ(sample(1, 0), 1000); // code 0 at step 7: +0 (7 >> 3)
    EXPECT_EQ(sample(4096, 0), 2000);
    EXPECT_EQ(sample(4096, 1), -2000);
}

// The count asks for far more frames than the 15 data bytes hold. Decoding has to stop at the
// data's end: the 2 padding bits are too few for another pair of codes, which leaves 10 frames of
// 4 bytes, and the header must state those 40 bytes rather than the declared count.
TEST(EventSound, AdpcmCountBeyondTheDataWritesWhatTheDataHolds)
{
    swf::SwfBuilder b;
    b.defineSound(9, 1, 3, true, true, 0x7fffffff, adpcmStereo(10));
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpDefineSound(s.get(), 9, dir.file("a.wav")).isWritten());
    checkWav(readFile(dir.file("a.wav")), 2, 44100, 16, 40);
}

TEST(EventSound, MemberDecoderMatchesTheSharedOne)
{
    const Bytes data = adpcmStereo(300);
    swf::SwfBuilder b;
    b.defineSound(9, 1, 3, true, true, 300, data);
    auto s = load(b);
    // The member decoder reads from the script's own position, so the test first puts it there: to
    // the tag, past the tag header, then over 7 bytes of sound id (2), format flags (1) and sample
    // count (4).
    s->m_filePos = static_cast<std::uint32_t>(b.offsetsOf(stagDefineSound)[0]);
    s->GetTag();
    s->m_filePos += 7;
    // This running count plays the part of the local counter passed to the shared decoder. Both
    // must start at 0, since the position within the 4096-frame packet decides whether a header or
    // codes come next.
    s->m_adpcmSamples = 0;
    // The member decoder gets a buffer already sized for 300 frames of 4 bytes, while the shared
    // one starts from an empty vector and fills it.
    Bytes viaMember(1200);
    s->DecodeADPCM(300, true, true, viaMember);
    swf::SwfReader in(data);
    std::int32_t counter = 0;
    Bytes viaFree;
    swf::decodeAdpcm(in, 300, true, true, counter, &viaFree);
    EXPECT_EQ(viaMember, viaFree);
    EXPECT_EQ(s->m_adpcmSamples, 300);
    // The decoder must also use up the padding bits, so that the position lands exactly on the
    // tag's end.
    EXPECT_EQ(s->m_filePos, s->m_tagEnd);
}

TEST(EventSound, Mp3LeavesOutTheSeekCount)
{
    const Bytes frames = ramp(417, 7);
    swf::SwfBuilder b;
    // The sound data opens with a two-byte seek count, here 0x0240 = 576, which is not part of the
    // MP3 frames. The frames are plain ramp bytes, so the file must be a straight copy of what
    // follows those two bytes.
    b.defineSound(4, 2, 3, true, true, 1152, concat({Bytes{0x40, 0x02}, frames}));
    auto s = load(b);
    EXPECT_EQ(GetSoundFormat(s.get(), 4), 2);
    EXPECT_EQ(SoundFileExtension(2), ".mp3");
    ScratchDir dir;
    ASSERT_TRUE(DumpDefineSound(s.get(), 4, dir.file("a.mp3")).isWritten());
    EXPECT_EQ(readFile(dir.file("a.mp3")), frames);
}

TEST(EventSound, LookupsAndOtherCodecs)
{
    ScratchDir dir;
    {
        swf::SwfBuilder b;
        b.showFrame();
        auto s = load(b);
        // A movie without any sound reports a different code from one that has sounds but not the
        // requested id, tested below. The format lookup answers 0 in both cases, and 0 is also a
        // real format code, so it does not prove that a sound exists.
        EXPECT_EQ(DumpDefineSound(s.get(), 1, dir.file("x")).code, DUMP_ERR_NO_TAG_KIND);
        EXPECT_EQ(GetSoundFormat(s.get(), 1), 0);
    }
    swf::SwfBuilder b;
    b.defineSound(1, 6, 1, true, false, 10, ramp(20)); // Nellymoser: no file for it
    auto s = load(b);
    EXPECT_EQ(DumpDefineSound(s.get(), 2, dir.file("x")).code, DUMP_ERR_NOT_FOUND);
    EXPECT_EQ(GetSoundFormat(s.get(), 2), 0);
    EXPECT_EQ(GetSoundFormat(s.get(), 1), 6);
    EXPECT_TRUE(DumpDefineSound(s.get(), 1, dir.file("x")).isSkipped());
    EXPECT_EQ(SoundFileExtension(6), "");
    EXPECT_EQ(dir.entries(), 0u);
}

// ------------------------------------------------------------------ streams

TEST(SoundStream, Mp3BlocksLoseTheirPrefixAndTinyBlocksAddNothing)
{
    // An MP3 block starts with 4 bytes of sample count and seek offset. The blocks give 104 - 4 =
    // 100 bytes, nothing, and 204 - 4 = 200 bytes, 300 in all; the single byte left in the 5-byte
    // block must not reach the file.
    const Bytes b1 = ramp(104, 1), b2 = ramp(5, 50), b3 = ramp(204, 100);
    swf::SwfBuilder b;
    b.soundStreamHead(2, 3, true, true, 1152);
    b.soundStreamBlock(b1).showFrame();
    b.soundStreamBlock(b2).showFrame();
    b.soundStreamBlock(b3).showFrame();
    auto s = load(b);
    EXPECT_EQ(GetSoundStreamFormat(s.get(), 1), 2);
    ScratchDir dir;
    ASSERT_TRUE(DumpSoundStream(s.get(), 1, dir.file("s.mp3")).isWritten());
    const Bytes mp3 = readFile(dir.file("s.mp3"));
    EXPECT_EQ(mp3.size(), 300u);
    EXPECT_EQ(mp3, concat({std::span(b1).subspan(4), std::span(b3).subspan(4)}));
}

TEST(SoundStream, PcmBlocksJoinWithoutGap)
{
    const Bytes b1 = ramp(200, 1), b2 = ramp(300, 9);
    swf::SwfBuilder b;
    // The head announces 100 samples, or 200 bytes, a block. The second block holds 300 bytes and
    // is still expected whole, so PCM length follows the blocks.
    b.soundStreamHead(3, 1, true, false, 100);
    b.soundStreamBlock(b1).showFrame();
    b.soundStreamBlock(b2).showFrame();
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpSoundStream(s.get(), 1, dir.file("s.wav")).isWritten());
    const Bytes wav = readFile(dir.file("s.wav"));
    checkWav(wav, 1, 11025, 16, 500);
    EXPECT_EQ(Bytes(wav.begin() + 46, wav.end()), concat({b1, b2}));
}

TEST(SoundStream, AdpcmBlocksDecodeTheHeadsSamplesEach)
{
    swf::SwfBuilder b;
    b.soundStreamHead(1, 2, true, true, 100);
    b.soundStreamBlock(adpcmStereo(100)).showFrame();
    b.soundStreamBlock(adpcmStereo(100)).showFrame();
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(DumpSoundStream(s.get(), 1, dir.file("s.wav")).isWritten());
    const Bytes wav = readFile(dir.file("s.wav"));
    // Two blocks of 100 frames at 4 bytes each make 800 bytes. The packet count has to restart
    // with the second block: if it ran on at 100, that block's header would be decoded as codes
    // and the sample at offset 400 would not be 1000.
    checkWav(wav, 2, 22050, 16, 800);
    // Each block starts with its own packet header.
    EXPECT_EQ(static_cast<std::int16_t>(le16(wav, 46 + 400)), 1000);
}

// Which blocks a stream gets, by the block's payload's first byte.
std::vector<std::uint8_t> streamPayloadTags(const Bytes& mp3)
{
    std::vector<std::uint8_t> tags;
    // Steps by the 16 bytes that remain of a taggedBlock once its prefix is gone. A prefix left in
    // shows up as an extra tag: blocks 1 and 2 would make 40 bytes and read as 1, 1, 2.
    for (std::size_t i = 0; i < mp3.size(); i += 16)
        tags.push_back(mp3[i]);
    return tags;
}

Bytes taggedBlock(std::uint8_t tag)
{
    Bytes b(20, tag); // 4 prefix bytes, then 16 bytes of "frames"
    return b;
}

struct CollectionCase {
    const char* name;
    std::function<void(swf::SwfBuilder&)> build;
    // Counts stream heads in file order from 1, those inside clips included.
    std::uint16_t stream;
    int code;                          // DUMP_OK or the failure
    std::vector<std::uint8_t> payload; // tags of the collected blocks
};

class StreamCollection : public testing::TestWithParam<CollectionCase> {};

TEST_P(StreamCollection, FollowsTheHeadsOwnTimeline)
{
    const CollectionCase& c = GetParam();
    swf::SwfBuilder b;
    c.build(b);
    auto s = load(b);
    ScratchDir dir;
    const DumpResult r = DumpSoundStream(s.get(), c.stream, dir.file("s.mp3"));
    EXPECT_EQ(r.code, c.code);
    // The check without an output path must reach the same outcome as the real dump.
    EXPECT_EQ(TestSoundStream(s.get(), c.stream).outcome, r.outcome);
    if (c.code == DUMP_OK) {
        ASSERT_TRUE(r.isWritten());
        EXPECT_EQ(streamPayloadTags(readFile(dir.file("s.mp3"))), c.payload);
    } else {
        EXPECT_EQ(dir.entries(), 0u);
    }
}

// Also used for clips, despite its name. It declares MP3, the format whose 4-byte block prefix
// taggedBlock and streamPayloadTags count on.
void mainHead(swf::Timeline& t)
{
    t.soundStreamHead(2, 3, true, true, 1152);
}

// A main-timeline stream with block 1 before and block 2 after a clip that
// has a stream of its own, made of the given blocks.
std::function<void(swf::SwfBuilder&)> mainStreamAroundAClip(std::vector<std::uint8_t> clipBlocks)
{
    // Captures the list by value because the returned function runs later, when the parameter is
    // gone.
    return [clipBlocks](swf::SwfBuilder& b) {
        mainHead(b);
        b.soundStreamBlock(taggedBlock(1)).showFrame();
        swf::Timeline clip;
        mainHead(clip);
        for (const std::uint8_t block : clipBlocks)
            clip.soundStreamBlock(taggedBlock(block)).showFrame();
        b.defineSprite(5, clip);
        b.soundStreamBlock(taggedBlock(2)).showFrame();
    };
}

INSTANTIATE_TEST_SUITE_P(Rule, StreamCollection,
    testing::Values(CollectionCase{"MainStreamSkipsAClipsOwnStream", mainStreamAroundAClip({9}), 1, DUMP_OK, {1, 2}},
        CollectionCase{"ClipStreamKeepsToTheClip", mainStreamAroundAClip({9, 8}), 2, DUMP_OK, {9, 8}},
        CollectionCase{"NestedClipsAreSkippedWhole",
            [](swf::SwfBuilder& b) {
                mainHead(b);
                // These clips have blocks but no head. Their 7s must not be taken for the main
                // stream, even with two clips in a row.
                swf::Timeline inner;
                inner.soundStreamBlock(taggedBlock(7)).showFrame();
                b.defineSprite(6, inner);
                b.defineSprite(7, inner);
                b.soundStreamBlock(taggedBlock(3)).showFrame();
            },
            1, DUMP_OK, {3}},
        CollectionCase{"ClipTimelineEndsBeforeAnyBlock",
            [](swf::SwfBuilder& b) {
                // Stream 1 belongs to the clip here. The search must stop at the clip's end and
                // not pick up the main timeline's block 2.
                swf::Timeline clip;
                mainHead(clip);
                clip.showFrame();
                b.defineSprite(5, clip);
                b.soundStreamBlock(taggedBlock(2)).showFrame();
            },
            1, DUMP_ERR_TIMELINE_ENDS, {}},
        CollectionCase{"NoBlockAfterTheHead",
            [](swf::SwfBuilder& b) {
                // A block ahead of the head does not belong to the stream, so this one must not be
                // found.
                b.soundStreamBlock(taggedBlock(2)).showFrame();
                mainHead(b);
                b.showFrame();
            },
            1, DUMP_ERR_NO_BLOCK, {}},
        CollectionCase{"StreamNumberZero", [](swf::SwfBuilder& b) { mainHead(b); }, 0, DUMP_ERR_NOT_FOUND, {}},
        CollectionCase{"StreamNumberPastTheHeads", [](swf::SwfBuilder& b) { mainHead(b); }, 2, DUMP_ERR_NOT_FOUND, {}},
        CollectionCase{"NoHeadAtAll", [](swf::SwfBuilder& b) { b.showFrame(); }, 1, DUMP_ERR_NO_TAG_KIND, {}}),
    [](const testing::TestParamInfo<CollectionCase>& row) { return row.param.name; });

TEST(SoundStream, StreamNumbersOutsideTheHeadsHaveNoFormat)
{
    swf::SwfBuilder b;
    mainHead(b);
    auto s = load(b);
    EXPECT_EQ(GetSoundStreamFormat(s.get(), 0), 0);
    EXPECT_EQ(GetSoundStreamFormat(s.get(), 2), 0);
}

TEST(SoundStream, OtherCodecsAreSkippedWhenBlocksExist)
{
    swf::SwfBuilder b;
    // Format 6 has no output file. A block is present, so the result is a skip and not the
    // missing-block failure.
    b.soundStreamHead(6, 1, true, false, 100);
    b.soundStreamBlock(ramp(50)).showFrame();
    auto s = load(b);
    ScratchDir dir;
    EXPECT_TRUE(DumpSoundStream(s.get(), 1, dir.file("s")).isSkipped());
    EXPECT_TRUE(TestSoundStream(s.get(), 1).isSkipped());
    EXPECT_EQ(dir.entries(), 0u);
}

} // namespace
