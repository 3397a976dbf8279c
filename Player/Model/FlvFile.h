#pragma once
// FLV files NetStream plays: their length and their video, read within the
// bytes there. The video tags become frames of a Video the embedded-video
// decoder shows, each with the time it is due.

#include "Player/Model/Movie.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flash {

// A stream's video: the file's bytes it owns, its frames (numbered in the
// order the file has them) pointing into them, and when each is due.
struct FlvVideo : Video {
    FlvVideo() : Video(0) {}
    std::string data;
    std::vector<std::uint32_t> timesMs; // by frame number
    // The frame due `elapsedMs` into playback; -1 before the first.
    int frameAt(double elapsedMs) const;
};

struct FlvFile {
    double lengthMs = -1; // the latest tag's timestamp; -1 for what is no FLV
    // Null when the file has no video tag of a codec the decoder knows.
    std::shared_ptr<const FlvVideo> video;
};

struct FlvLimits {
    std::size_t maxFrames = 100000;
};

// Tags that run past the end end the file; what came before them stays.
FlvFile readFlv(std::string data, const FlvLimits& limits = {});

// What a Video object shows of the stream attached to it: the stream fills
// in its video and the frame due as the movie's clock goes on.
struct VideoFeed {
    std::shared_ptr<const FlvVideo> video;
    int frame = -1;
    double startedAt = -1; // movie time playback started; -1 while stopped
};

} // namespace flash
