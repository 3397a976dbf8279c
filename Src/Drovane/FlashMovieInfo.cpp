#include "Src/Drovane/FlashMovieInfo.h"

#include "Src/Drovane/FileNames.h"

#include "Engine/SWFParser.h"
#include "Player/ShockwaveFlash.h"

#include <cmath>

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
        // The player loads a file before setMovie returns, so this wait is
        // over at once; a movie it cannot show has no frames.
        TShockwaveFlash player;
        SetPlayerMovie(player, path);
        if (player.ReadyState() != 4 || player.TotalFrames() <= 0)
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
