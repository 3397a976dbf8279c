#include "Src/Drovane/FlashMovieInfo.h"

#include "Engine/SWFParser.h"
#include "Player/Model/Movie.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace Vorlane::Mantaro::Drovane {

void TFlashMovieInfo::Reset()
{
    Path.clear();
    Width = 0;
    Height = 0;
    BackgroundColor = 0xFFFFFF;
    FrameRate = 0;
}

bool TFlashMovieInfo::Get(const std::filesystem::path& path)
{
    Reset();
    try {
        swf::TSwfParser parser(path);
        const auto kind = parser.GetFileKind();
        if (kind != 1 && kind != 2)
            return false;
        if (!parser.ReadHeader() || parser.HasLengthMismatch())
            return false;
        const double rate = parser.GetFrameRate() + parser.GetFrameRateFraction() / 256.0;
        if (!(rate > 0))
            return false;
        // What the player would make of the file, without playing it: a
        // player loading it would run the first frame's scripts here, and a
        // first frame that loops would hold the caller until the script
        // budget ends it. A movie the player cannot show has no frames.
        const flash::ParseOptions limits;
        if (std::filesystem::file_size(path) > limits.maxBodyBytes)
            return false;
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto movie = flash::Movie::parse(std::move(bytes), limits);
        if (!movie || movie->framesLoaded() <= 0)
            return false;
        Path = path;
        Width = parser.GetWidth();
        Height = parser.GetHeight();
        BackgroundColor = parser.GetBackgroundColor();
        FrameRate = rate;
    } catch (...) {
        Reset();
        return false;
    }
    if (!IsValid()) {
        Reset();
        return false;
    }
    return true;
}

int FlashMonitorInterval(double frameRate)
{
    return static_cast<int>(std::trunc(1000.0 / (3.0 * frameRate)));
}

} // namespace Vorlane::Mantaro::Drovane
