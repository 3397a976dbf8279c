// What the tag walk finds in each movie: counts per record kind, whether the
// walk stopped on bad data, and how long it took. Plain and compressed
// movies are walked, and the movie at the end of a projector with a trailer.

#include "Engine/InputScript.h"
#include "Tools/CorpusReport/ReportFields.h"
#include "Engine/SWFParser.h"

#include "Engine/Inflate.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The movie's bytes with an "FWS" signature. A compressed movie is inflated
// in memory, never past its declared length; the buffer grows with what
// inflates, so a small file declaring 4 GiB costs what it really holds.
// truncated: the zlib stream ended (or broke) before the declared length.
bool plainMovie(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& out, bool& truncated)
{
    truncated = false;
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S')
        return false;
    const std::uint32_t declared = le32(file.data() + 4);
    if (file[0] == 'F') {
        out.assign(file.begin(), file.end());
        return true;
    }
    if (file[0] != 'C' || declared < 8)
        return false;
    // The body is inflated as far as the header claims, and never past the
    // engine's cap: a claim of gigabytes is no reason to hold them.
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(declared - 8, swf::bodyLimit(file.size())));
    const std::vector<std::uint8_t> body = swf::inflateBytes(file.subspan(8), limit);
    out.reserve(8 + body.size());
    out.assign(file.begin(), file.begin() + 8);
    out[0] = 'F';
    out.insert(out.end(), body.begin(), body.end());
    truncated = out.size() < declared;
    return true;
}

// The movie of a projector that ends with a valid trailer, by the same rule
// the kind test and the projector extraction apply.
std::span<const std::uint8_t> projectorMovie(std::span<const std::uint8_t> file)
{
    if (file.size() < 8)
        return {};
    std::uint8_t last8[8];
    std::memcpy(last8, file.data() + file.size() - 8, sizeof last8);
    const std::uint64_t start = swf::ProjectorTrailerStart(file.size(), last8);
    if (start == 0)
        return {};
    return file.subspan(start, file.size() - 8 - start);
}

void walkFields(const report::ReportContext& ctx, report::JsonLine& out)
{
    std::span<const std::uint8_t> file = ctx.bytes();
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z')
        file = projectorMovie(file);
    std::vector<std::uint8_t> movie;
    bool truncated = false;
    if (!plainMovie(file, movie, truncated))
        return;
    if (truncated && movie.size() >= 8) {
        // Walk what inflated; the walk then reports where the data ran out.
        const auto n = static_cast<std::uint32_t>(movie.size());
        std::memcpy(movie.data() + 4, &n, 4);
    }

    CInputScript script;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = script.ParseBuffer(std::move(movie), true, false);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    if (!loaded) {
        out.add("walked", false);
        return;
    }
    const std::size_t images = script.m_DefineBitsList.size() + script.m_DefineBitsJPEG2List.size()
        + script.m_DefineBitsJPEG3List.size() + script.m_DefineBitsLosslessList.size()
        + script.m_DefineBitsLossless2List.size();
    out.add("tags", script.m_walkTags);
    out.add("sprites", script.m_DefineSpriteList.size());
    out.add("shapes", script.m_ShapeList.size());
    out.add("images", images);
    out.add("sounds", script.m_DefineSoundList.size());
    out.add("streamBlocks", script.m_SoundStreamBlockList.size());
    out.add("fonts", script.m_FontList.size());
    out.add("editTexts", script.m_TextList.size());
    out.add("videoFrames", script.m_VideoFrameList.size());
    out.add("overrun", script.m_walkOverrun);
    out.add("badRecords", script.m_walkBadRecords);
    if (truncated)
        out.add("inflateTruncated", true);
    out.add("walkUs", static_cast<std::int64_t>(us.count()));
}

} // namespace

MZR_REPORT_FIELDS(300, walkFields);
