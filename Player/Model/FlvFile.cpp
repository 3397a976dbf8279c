#include "Player/Model/FlvFile.h"

#include <algorithm>
#include <optional>

namespace flash {

namespace {

constexpr unsigned kVideoTag = 9;
constexpr std::size_t kTagHeader = 11, kPreviousTagSize = 4;

} // namespace

int FlvVideo::frameAt(double elapsedMs) const
{
    if (!(elapsedMs >= 0))
        return -1;
    const auto due = std::upper_bound(timesMs.begin(), timesMs.end(), elapsedMs,
        [](double t, std::uint32_t time) { return t < static_cast<double>(time); });
    return static_cast<int>(due - timesMs.begin()) - 1;
}

FlvFile readFlv(std::string bytes, const FlvLimits& limits)
{
    FlvFile file;
    auto video = std::make_shared<FlvVideo>();
    video->data = std::move(bytes);
    const std::string& data = video->data;
    auto byte = [&data](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
    if (data.size() < 13 || data.compare(0, 3, "FLV") != 0)
        return file;
    const std::size_t header = (byte(5) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8);
    std::uint32_t latest = 0;
    std::optional<Video::Codec> codec;
    // Timestamps of a damaged file may run backwards: a frame is due no
    // sooner than the one before it.
    std::uint32_t lastDue = 0;
    for (std::size_t at = header + kPreviousTagSize; at <= data.size() && data.size() - at >= kTagHeader;) {
        const unsigned type = byte(at) & 0x1f;
        const std::size_t size = (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        const std::uint32_t time = (byte(at + 7) << 24) | (byte(at + 4) << 16) | (byte(at + 5) << 8) | byte(at + 6);
        latest = std::max(latest, time);
        const std::size_t body = at + kTagHeader;
        if (size > data.size() - body)
            break;
        if (type == kVideoTag && size > 1 && video->frames.size() < limits.maxFrames) {
            // The first byte: the frame's kind (high half) and its codec.
            const unsigned id = byte(body) & 0x0f;
            std::size_t skip = 1;
            // VP6 in a file puts the picture's crop before the packet a
            // movie's own video frames carry.
            if (id == static_cast<unsigned>(Video::Codec::VP6) || id == static_cast<unsigned>(Video::Codec::VP6Alpha))
                skip = 2;
            const bool known = id >= static_cast<unsigned>(Video::Codec::H263)
                               && id <= static_cast<unsigned>(Video::Codec::ScreenVideo2);
            // One stream, one codec: tags of another are not this stream's pictures.
            if (known && size > skip && (!codec || static_cast<unsigned>(*codec) == id)
                && (byte(body) >> 4) != 5) { // kind 5: a command, no picture
                codec = static_cast<Video::Codec>(id);
                const auto* start = reinterpret_cast<const std::uint8_t*>(data.data()) + body + skip;
                const int number = static_cast<int>(video->frames.size());
                video->frames.emplace(number, Bytes(start, size - skip));
                lastDue = std::max(lastDue, time);
                video->timesMs.push_back(lastDue);
            }
        }
        at = body + size + kPreviousTagSize;
    }
    file.lengthMs = latest;
    if (codec) {
        video->codec = *codec;
        video->frameCount = static_cast<int>(video->frames.size());
        file.video = std::move(video);
    }
    return file;
}

} // namespace flash
