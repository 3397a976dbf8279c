// Sound extraction: event sounds and sound streams as WAV or MP3 files.

#include "Engine/Adpcm.h"
#include "Engine/Dumper.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

using Bytes = std::span<const std::uint8_t>;

// Leaves room for the header, so that the RIFF size, which is the data plus most of the header,
// still fits in 32 bits.
constexpr std::uint64_t kMaxWavData = std::numeric_limits<std::uint32_t>::max() - WAV_HEADER_SIZE;

Bytes tagBody(const CInputScript* s, const dump::TagView& tag)
{
    return s->Bytes().subspan(tag.body, tag.length());
}

// Format 1 is ADPCM and is decoded to plain samples before it is saved, so it gets the same header
// as 0 and 3. Format 2 is MP3 and is written without one.
bool writesWav(std::uint8_t format)
{
    return format == 0 || format == 1 || format == 3;
}

DumpResult writeWav(const std::filesystem::path& path, const SoundFormat& f, Bytes data)
{
    // Must come before the cast below, which would otherwise cut the length down without notice.
    if (data.size() > kMaxWavData)
        return DumpResult::failed(DUMP_ERR_TOO_LARGE);
    const auto header = MakeWavHeader(f, static_cast<std::uint32_t>(data.size()));
    return dump::writeFile(path, {header, data});
}

// The DefineSound with the id, checked to hold its 7 bytes of fields.
int findDefineSound(const CInputScript* s, std::uint16_t soundId, dump::TagView& tag)
{
    // Separates a movie without event sounds, a missing id and a tag that cannot be used, so the
    // caller can report which it was.
    if (s->m_DefineSoundList.empty())
        return DUMP_ERR_NO_TAG_KIND;
    const std::uint32_t offset = FindTagById(s, s->m_DefineSoundList, soundId);
    if (offset == 0)
        return DUMP_ERR_NOT_FOUND;
    // The seven bytes are the id (2), the format byte (1) and the sample count (4). Both callers
    // read into the body relying on this check.
    if (!dump::tagAt(s->Bytes(), offset, tag) || tag.length() < 7)
        return DUMP_ERR_BAD_TAG;
    return DUMP_OK;
}

// Stream heads carry no character id, so a stream is named by its number in the list of heads. An
// offset of 0 means there is no such entry.
int findStreamHead(const CInputScript* s, std::uint16_t streamNumber, std::uint32_t& offset)
{
    if (s->m_SoundStreamHeadList.empty())
        return DUMP_ERR_NO_TAG_KIND;
    offset = GetTagOffsetAt(s->m_SoundStreamHeadList, streamNumber);
    return offset == 0 ? DUMP_ERR_NOT_FOUND : DUMP_OK;
}

// Collects the stream and, with a path, writes it.
DumpResult dumpStream(CInputScript* s, std::uint16_t streamNumber, const std::filesystem::path* path)
{
    std::uint32_t head = 0;
    if (const int rc = findStreamHead(s, streamNumber, head); rc != DUMP_OK)
        return DumpResult::failed(rc);
    SoundStreamExtractor extractor(s, head);
    if (!extractor.valid())
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    // With true, a timeline that ends before the next block is an error here, whereas
    // WriteStreamBlocks accepts it as an empty stream.
    const StreamBlocks collected = CollectStreamBlocks(s, head, true);
    if (collected.code != DUMP_OK)
        return DumpResult::failed(collected.code);
    if (collected.blocks.empty())
        return DumpResult::failed(DUMP_ERR_NO_BLOCK);
    // Formats that Save would skip are turned away before any block is decoded.
    if (!writesWav(extractor.m_stream.format) && extractor.m_stream.format != 2)
        return DumpResult::skipped();
    // The checks are over at this point; without a path nothing is decoded or written.
    if (!path)
        return DumpResult::written();
    // Sizing the buffer first avoids repeated regrowth while the blocks are appended, in order, by
    // the loop.
    extractor.Reserve(collected.blocks);
    for (const std::uint32_t block : collected.blocks)
        extractor.AddBlock(block);
    return extractor.Save(*path);
}

} // namespace

void CInputScript::DecodeADPCM(std::int32_t sampleCount, bool stereo, bool sixteenBit, std::span<std::uint8_t> output)
{
    // Decoding stays inside the tag GetTag read last when the position is in it.
    const std::size_t size = m_fileBuf.size();
    // Example: at position 100 in a tag ending at 300, 200 bytes can be read. At position 300 the
    // tag is used up, and the limit is the end of the buffer instead.
    const std::size_t limit = m_tagEnd > m_filePos && m_tagEnd <= size ? m_tagEnd : size;
    // A position past the end is pulled back to the limit, giving an empty view instead of an
    // invalid subspan.
    const std::size_t start = std::min<std::size_t>(m_filePos, limit);
    swf::SwfReader in(std::span<const std::uint8_t>(m_fileBuf).subspan(start, limit - start));
    std::vector<std::uint8_t> samples;
    // A negative count is treated as 0. An empty output passes no sample buffer, so the data is
    // walked and the position still moves on. m_adpcmSamples is used as it stands here, while
    // DumpDefineSound and AddBlock zero it first.
    const swf::AdpcmResult r = swf::decodeAdpcm(in, static_cast<std::uint32_t>(std::max(sampleCount, 0)), stereo,
        sixteenBit, m_adpcmSamples, output.empty() ? nullptr : &samples);
    const std::size_t n = std::min(samples.size(), output.size());
    std::copy_n(samples.begin(), n, output.begin());
    // Whatever the decoder did not fill is zeroed, so the caller finds no stale bytes; samples
    // beyond the output's size are dropped.
    std::fill(output.begin() + static_cast<std::ptrdiff_t>(n), output.end(), std::uint8_t{0});
    if (r.truncated)
        m_overrun = true;
    // The reader worked on a view that began at start, so its position is added back to give the
    // place in the file. The bit state is then reset, as it belonged to the old position.
    m_filePos = static_cast<std::uint32_t>(start + in.pos());
    InitBits();
}

// The mask keeps the index within the four entries: code 2 gives 22050, and code 5 wraps to 1 and
// gives 11025.
std::uint32_t SoundRateHz(std::uint8_t rateCode)
{
    static constexpr std::uint32_t rates[] = {5512, 11025, 22050, 44100};
    return rates[rateCode & 3];
}

// Builds 46 bytes in all. The data length must not exceed kMaxWavData, or the RIFF size would
// wrap; writeWav checks this.
std::array<std::uint8_t, WAV_HEADER_SIZE> MakeWavHeader(const SoundFormat& f, std::uint32_t dataLength)
{
    std::array<std::uint8_t, WAV_HEADER_SIZE> h{};
    std::size_t at = 0;
    auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            h[at++] = static_cast<std::uint8_t>(t[i]);
    };
    // Writing byte by byte gives the low-byte-first order WAV needs, whatever the host's own
    // order.
    auto u16 = [&](std::uint32_t v) {
        h[at++] = static_cast<std::uint8_t>(v);
        h[at++] = static_cast<std::uint8_t>(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    // type is 0 for mono and 1 for stereo, size is 0 for 8 bits and 1 for 16. Stereo 16-bit sound
    // at 44100 Hz gives 2 channels, 4 bytes per frame and 176400 bytes per second.
    const std::uint32_t channels = f.type + 1u;
    const std::uint32_t blockAlign = channels * (f.size + 1u);
    const std::uint32_t rate = SoundRateHz(f.rate);
    text("RIFF");
    // The RIFF size counts what follows its own field, so the first 8 bytes are left out.
    u32(dataLength + static_cast<std::uint32_t>(WAV_HEADER_SIZE) - 8);
    text("WAVE");
    text("fmt ");
    // Eighteen bytes rather than 16, because the format chunk ends in a 16-bit extension size,
    // written as 0 below.
    u32(18);
    // Tag 1 means uncompressed PCM, which holds for ADPCM sources too, as their samples are
    // decoded by now.
    u16(1);
    u16(channels);
    u32(rate);
    u32(blockAlign * rate);
    u16(blockAlign);
    u16((f.size + 1u) * 8);
    u16(0);
    text("data");
    u32(dataLength);
    return h;
}

// Must agree with what the dump functions write: formats they skip have no extension.
std::string_view SoundFileExtension(std::uint8_t format)
{
    if (format == 2)
        return ".mp3";
    return writesWav(format) ? ".wav" : "";
}

// Returns 0 both for format 0 and when the sound cannot be found or read, so the result alone does
// not prove that the sound exists.
std::uint8_t GetSoundFormat(const CInputScript* pInputScript, std::uint16_t soundId)
{
    dump::TagView tag;
    if (findDefineSound(pInputScript, soundId, tag) != DUMP_OK)
        return 0;
    // The format byte comes right after the two-byte id.
    return SoundFormat::fromByte(pInputScript->Bytes()[tag.body + 2]).format;
}

std::uint8_t GetSoundStreamFormat(const CInputScript* pInputScript, std::uint16_t streamNumber)
{
    std::uint32_t head = 0;
    dump::TagView tag;
    if (findStreamHead(pInputScript, streamNumber, head) != DUMP_OK || !dump::tagAt(pInputScript->Bytes(), head, tag)
        || tag.length() < 2)
        return 0;
    // The head starts with the playback format byte; the second byte describes the stored stream,
    // which is the one needed here. A failed lookup gives 0, as for event sounds.
    return SoundFormat::fromByte(pInputScript->Bytes()[tag.body + 1]).format;
}

DumpResult DumpDefineSound(CInputScript* pInputScript, std::uint16_t soundId, const std::filesystem::path& path)
{
    dump::TagView tag;
    if (const int rc = findDefineSound(pInputScript, soundId, tag); rc != DUMP_OK)
        return DumpResult::failed(rc);
    const Bytes body = tagBody(pInputScript, tag);
    swf::SwfReader r(body);
    // The two skipped bytes are the id. After the format byte and the count, the sound data starts
    // at byte 7.
    r.skip(2);
    const SoundFormat f = SoundFormat::fromByte(r.u8());
    const std::uint32_t sampleCount = r.u32();
    const Bytes data = body.subspan(7);
    switch (f.format) {
    case 0:
    // These samples are already plain, so the data is saved as it stands and the sample count is
    // not needed.
    case 3: return writeWav(path, f, data);
    case 1:
        try {
            std::vector<std::uint8_t> pcm;
            swf::SwfReader in(data);
            // An event sound is decoded from its beginning, so no count from an earlier decode may
            // carry over.
            pInputScript->m_adpcmSamples = 0;
            swf::decodeAdpcm(in, sampleCount, f.type != 0, f.size != 0, pInputScript->m_adpcmSamples, &pcm);
            return writeWav(path, f, pcm);
        } catch (const std::bad_alloc&) {
            return DumpResult::failed(DUMP_ERR_NO_MEMORY);
        }
    case 2:
        // The frames follow a 16-bit seek-sample count, which is no MP3 data.
        if (data.size() < 2)
            return DumpResult::failed(DUMP_ERR_BAD_TAG);
        return dump::writeFile(path, {data.subspan(2)});
    default: return DumpResult::skipped();
    }
}

DumpResult DumpSoundStream(CInputScript* pInputScript, std::uint16_t streamNumber, const std::filesystem::path& path)
{
    try {
        return dumpStream(pInputScript, streamNumber, &path);
    } catch (const std::bad_alloc&) {
        return DumpResult::failed(DUMP_ERR_NO_MEMORY);
    }
}

// Gives the result code a dump would give before saving, so a caller can find out whether a stream
// can be written without creating a file.
DumpResult TestSoundStream(CInputScript* pInputScript, std::uint16_t streamNumber)
{
    return dumpStream(pInputScript, streamNumber, nullptr);
}

// Finds the blocks that belong to the head's own timeline by merging three lists of offsets:
// sprites, End tags and blocks. The lists must be in ascending order, as the binary search and the
// walk depend on it.
StreamBlocks CollectStreamBlocks(const CInputScript* pInputScript, std::uint32_t headOffset, bool checkTimelineEnd)
{
    StreamBlocks result;
    const auto& sprites = pInputScript->m_DefineSpriteList;
    const auto& ends = pInputScript->m_EndList;
    const auto& blocks = pInputScript->m_SoundStreamBlockList;
    const std::uint64_t movieEnd = pInputScript->Bytes().size();
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    dump::TagView head;
    // Searching from the head's body finds tags that start after the head. If the head cannot be
    // read, the two bytes of a short tag header are stepped over instead.
    const std::uint32_t x = dump::tagAt(pInputScript->Bytes(), headOffset, head) ? head.body : headOffset + 2;
    auto firstAfter = [x](const std::vector<std::uint32_t>& list) {
        return std::upper_bound(list.begin(), list.end(), x);
    };

    auto spriteIt = firstAfter(sprites);
    auto endIt = firstAfter(ends);
    auto blockIt = firstAfter(blocks);
    // With no later clip the end of the file stands in, so the comparisons below need no special
    // case.
    const std::uint64_t nextSprite = spriteIt != sprites.end() ? *spriteIt : movieEnd;
    const std::uint64_t nextEnd = endIt != ends.end() ? *endIt : (ends.empty() ? movieEnd : ends.back());
    if (blockIt == blocks.end()) {
        result.code = DUMP_ERR_NO_BLOCK;
        return result;
    }
    if (checkTimelineEnd && nextEnd < nextSprite && nextEnd < *blockIt) {
        result.code = DUMP_ERR_TIMELINE_ENDS;
        return result;
    }
    // The simple case: blocks that come before any clip or End belong to the head without doubt.
    for (; blockIt != blocks.end() && *blockIt < nextSprite && *blockIt < nextEnd; ++blockIt)
        result.blocks.push_back(*blockIt);
    // When the End comes first the head's timeline is finished. Otherwise a clip begins, and later
    // blocks may belong to it or to the head.
    if (!(nextSprite < nextEnd))
        return result;

    // Movie clips defined between the head and its later blocks: walk past
    // them, counting their nesting, and keep only the head's own blocks.
    int depth = 1;
    // Example: a head with blocks at 20, 40 and 60, a clip at 30 and Ends at 50 and 70. Block 20
    // is already taken; the clip raises the depth to 2, so 40 is dropped; the End at 50 lowers it
    // to 1, so 60 is kept; the End at 70 stops the walk.
    while (endIt != ends.end()) {
        // A list that has run out yields the largest value, so it never comes first in the
        // comparisons.
        const std::uint64_t b = blockIt != blocks.end() ? *blockIt : none;
        const std::uint64_t sp = spriteIt != sprites.end() ? *spriteIt : none;
        const std::uint64_t e = *endIt;
        if (b < sp && b < e) {
            if (depth == 1)
                result.blocks.push_back(*blockIt);
            ++blockIt;
        } else if (sp < e) {
            ++depth;
            ++spriteIt;
        } else {
            ++endIt;
            if (--depth == 0)
                break;
        }
    }
    return result;
}

// An early return leaves the extractor not valid, and callers must ask valid() before using it.
// The four bytes needed are two format bytes and the 16-bit samples per block.
SoundStreamExtractor::SoundStreamExtractor(CInputScript* pInputScript, std::uint32_t headOffset)
    : m_script(pInputScript)
{
    dump::TagView tag;
    const auto movie = pInputScript->Bytes();
    if (!dump::tagAt(movie, headOffset, tag) || tag.length() < 4
        || (tag.code != stagSoundStreamHead && tag.code != stagSoundStreamHead2))
        return;
    swf::SwfReader r(movie.subspan(tag.body, tag.length()));
    // The first byte is the suggested playback format and is just kept. The decoding and the WAV
    // header go by m_stream.
    const SoundFormat playback = SoundFormat::fromByte(r.u8());
    m_playbackRate = playback.rate;
    m_playbackSize = playback.size;
    m_playbackType = playback.type;
    m_stream = SoundFormat::fromByte(r.u8());
    m_samplesPerBlock = r.u16();
    m_valid = true;
}

// Only an estimate for the buffer's capacity; the data itself comes from AddBlock, and a wrong
// figure costs speed, not correctness.
void SoundStreamExtractor::Reserve(std::span<const std::uint32_t> blocks)
{
    const auto movie = m_script->Bytes();
    const std::uint64_t frameBytes = (m_stream.size + 1u) * (m_stream.type + 1u);
    std::uint64_t total = m_data.size();
    for (const std::uint32_t offset : blocks) {
        dump::TagView tag;
        if (!dump::tagAt(movie, offset, tag))
            continue;
        const std::uint64_t length = tag.length();
        switch (m_stream.format) {
        case 0:
        case 3: total += length; break;
        // Mirrors AddBlock, which drops four bytes per block and ignores bodies of five bytes or
        // fewer.
        case 2: total += length > 5 ? length - 4 : 0; break;
        // Two-bit codes pack at most four mono frames into a byte.
        case 1: total += std::min<std::uint64_t>(m_samplesPerBlock, length * 4 + 1) * frameBytes; break;
        default: break;
        }
    }
    // Above the WAV limit no memory is set aside in advance.
    if (total <= kMaxWavData)
        m_data.reserve(total);
}

// Appends to m_data, so blocks must be added in playing order. The offset is recorded and counted
// even when its tag cannot be read.
void SoundStreamExtractor::AddBlock(std::uint32_t blockOffset)
{
    BlockList.push_back(blockOffset);
    ++m_blockCount;
    dump::TagView tag;
    if (!dump::tagAt(m_script->Bytes(), blockOffset, tag))
        return;
    const Bytes body = tagBody(m_script, tag);
    switch (m_stream.format) {
    case 2:
        // Each block's frames follow its sample count and seek samples.
        if (body.size() > 5)
            m_data.insert(m_data.end(), body.begin() + 4, body.end());
        break;
    case 1: {
        swf::SwfReader in(body);
        // Each ADPCM block starts with its own initial state, so decoding begins afresh for it and
        // no earlier count may carry over.
        m_script->m_adpcmSamples = 0;
        swf::decodeAdpcm(
            in, m_samplesPerBlock, m_stream.type != 0, m_stream.size != 0, m_script->m_adpcmSamples, &m_data);
        break;
    }
    case 0:
    case 3: m_data.insert(m_data.end(), body.begin(), body.end()); break;
    default: break;
    }
}

// m_data holds finished output by now: joined MP3 frames, or samples that need just a header in
// front. It is not changed, so saving again writes the same data.
DumpResult SoundStreamExtractor::Save(const std::filesystem::path& path) const
{
    if (m_stream.format == 2)
        return dump::writeFile(path, {m_data});
    if (writesWav(m_stream.format))
        return writeWav(path, m_stream, m_data);
    return DumpResult::skipped();
}
