// What the tag walk finds in each movie: counts per record kind, whether the
// walk stopped on bad data, and how long it took. Plain and compressed
// movies are walked, and the movie at the end of a projector with a trailer.

#include "Engine/InputScript.h"
#include "Tools/CorpusReport/ReportFields.h"
#include "Engine/SWFParser.h"

#include "Engine/Inflate.h"
#include "Engine/MovieSignature.h"
#include "Engine/SwfStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The movie's bytes with an "FWS" signature, in `file`'s own buffer for a
// plain movie (it is held once). A packed movie is unpacked in memory,
// never past its declared length; the buffer grows with what inflates, so a
// small file declaring 4 GiB costs what it really holds.
// truncated: the packed stream ended (or broke) before the declared length.
bool plainMovie(std::vector<std::uint8_t>&& file, std::size_t start, std::size_t end, std::vector<std::uint8_t>& out,
    bool& truncated)
{
    truncated = false;
    const std::span<const std::uint8_t> movie = std::span<const std::uint8_t>(file).subspan(start, end - start);
    const auto signature = swf::readMovieSignature(movie);
    if (movie.size() < 8 || !signature)
        return false;
    const std::uint32_t declared = signature->declaredLength;
    if (!signature->packed()) {
        out = std::move(file);
        out.resize(end);
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start));
        return true;
    }
    if (declared < 8)
        return false;
    // The body is unpacked as far as the header claims, and never past the
    // engine's cap: a claim of gigabytes is no reason to hold them.
    const std::size_t limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(declared - 8, swf::bodyLimit(movie.size())));
    const std::vector<std::uint8_t> body = swf::movieBody(movie, limit);
    out.assign(movie.begin(), movie.begin() + 8);
    out[0] = 'F';
    out.insert(out.end(), body.begin(), body.end());
    std::vector<std::uint8_t>().swap(file); // the packed bytes are done with
    truncated = out.size() < declared;
    return true;
}

// The movie of a projector that ends with a valid trailer, by the same rule
// the kind test and the projector extraction apply: [start, end) of the file.
bool projectorMovie(std::span<const std::uint8_t> file, std::size_t& start, std::size_t& end)
{
    if (file.size() < 8)
        return false;
    std::uint8_t last8[8];
    std::memcpy(last8, file.data() + file.size() - 8, sizeof last8);
    start = swf::ProjectorTrailerStart(file.size(), last8);
    end = file.size() - 8;
    return start != 0;
}

void walkFields(const report::ReportContext& ctx, report::JsonLine& out)
{
    std::vector<std::uint8_t> file = ctx.takeBytes();
    std::size_t movieStart = 0, movieEnd = file.size();
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z' && !projectorMovie(file, movieStart, movieEnd))
        return;
    std::vector<std::uint8_t> movie;
    bool truncated = false;
    if (!plainMovie(std::move(file), movieStart, movieEnd, movie, truncated))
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
    out.add("shapes", script.ShapeList().size());
    out.add("images", images);
    out.add("sounds", script.m_DefineSoundList.size());
    out.add("streamBlocks", script.m_SoundStreamBlockList.size());
    out.add("fonts", script.FontList().size());
    out.add("editTexts", script.TextList().size());
    out.add("videoFrames", script.VideoFrameList().size());
    out.add("overrun", script.m_walkOverrun);
    out.add("badRecords", script.WalkBadRecords());
    if (truncated)
        out.add("inflateTruncated", true);
    out.add("walkUs", us.count());
}

} // namespace

MZR_REPORT_FIELDS(300, walkFields);
