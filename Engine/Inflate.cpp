#include "Engine/Inflate.h"

#include <zlib.h>

#include <algorithm>

namespace swf {

std::vector<std::uint8_t> inflateBytes(std::span<const std::uint8_t> in, std::size_t limit, InflateOutcome* outcome)
{
    InflateOutcome result;
    std::vector<std::uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        result.damaged = true;
        if (outcome)
            *outcome = result;
        return out;
    }
    // The output grows from a guess at the usual ratio, doubling up to a step
    // of 64 MB, so neither a small movie nor a large one pays for the other.
    std::size_t step = std::min(limit, std::max<std::size_t>(in.size() * 4, 4096));
    std::size_t fed = 0;
    for (;;) {
        if (out.size() >= limit) {
            result.capped = true;
            break;
        }
        if (z.avail_in == 0 && fed < in.size()) {
            const std::size_t n = std::min<std::size_t>(in.size() - fed, 1u << 30);
            z.next_in = const_cast<Bytef*>(in.data() + fed);
            z.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        const std::size_t have = out.size();
        const std::size_t grow = std::min<std::size_t>({step, limit - have, std::size_t{1} << 30});
        out.resize(have + grow);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(grow);
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        out.resize(have + (grow - z.avail_out));
        if (rc == Z_STREAM_END) {
            result.ended = true;
            break;
        }
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size())
            break; // input used up before the stream's end
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result.damaged = true;
            break;
        }
        step = std::min<std::size_t>(step * 2, std::size_t(64) << 20);
    }
    inflateEnd(&z);
    if (outcome)
        *outcome = result;
    return out;
}

std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> in, int level, bool* ok, std::size_t chunk)
{
    std::vector<std::uint8_t> out;
    z_stream z{};
    if (chunk == 0 || deflateInit(&z, level) != Z_OK) {
        if (ok)
            *ok = false;
        return out;
    }
    bool good = true;
    unsigned char buffer[16384];
    auto drain = [&](int flush) {
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            const int rc = ::deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                good = false;
                return;
            }
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (std::size_t at = 0; at < in.size() && good; at += chunk) {
        const std::size_t n = std::min(chunk, in.size() - at);
        z.next_in = const_cast<Bytef*>(in.data() + at);
        z.avail_in = static_cast<uInt>(n);
        drain(Z_SYNC_FLUSH);
    }
    if (good) {
        z.next_in = nullptr;
        z.avail_in = 0;
        int rc;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            rc = ::deflate(&z, Z_FINISH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (rc == Z_OK);
        good = rc == Z_STREAM_END;
    }
    deflateEnd(&z);
    if (!good)
        out.clear();
    if (ok)
        *ok = good;
    return out;
}

} // namespace swf
