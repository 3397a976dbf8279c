#pragma once
// The facts of one movie file the annotator needs before it opens it.

#include <cstdint>
#include <filesystem>

namespace Vorlane::Mantaro::Drovane {

class TFlashMovieInfo {
public:
    TFlashMovieInfo() { Reset(); }
    void Reset();
    bool IsValid() const { return !Path.empty() && Width != 0 && Height != 0 && FrameRate > 0; }
    // True when `path` is a plain or compressed movie whose header agrees
    // with the file and which the player loads with frames (no script of it
    // runs); the info is reset otherwise.
    bool Get(const std::filesystem::path& path);

    std::filesystem::path Path;
    int Width = 0;
    int Height = 0;
    std::uint32_t BackgroundColor = 0xFFFFFF; // 0x00BBGGRR
    double FrameRate = 0;
};

// Milliseconds between two polls of the player: three polls per frame.
int FlashMonitorInterval(double frameRate);

} // namespace Vorlane::Mantaro::Drovane
