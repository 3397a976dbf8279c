/*
 * Compresses input pulled through one callback into a single zlib stream pushed through another,
 * packing long input as blocks on several threads. deflateInBlocks reads each block together with
 * the end of the one before it, startBlock hands it to packBlock, and the results are written in
 * input order between one header and one checksum. Both callbacks run only on the calling thread.
 * Input shorter than two blocks goes through deflateWhole. On failure the answer is false, but
 * bytes already written stay written.
 */
#include "Engine/BlockDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace swf {
namespace {

// The furthest back a deflate match can reach, so a longer dictionary would bring nothing.
constexpr std::size_t Window = 32 * 1024;

struct PackedBlock {
    std::vector<std::uint8_t> bytes;
    // 1 is the Adler-32 of no bytes.
    uLong adler = 1;
    bool ok = false;
};

// Raw deflate of one block; every block but the last ends on a byte boundary
// (an empty stored block) without the final flag, so the blocks join.
PackedBlock packBlock(
    std::shared_ptr<const std::vector<std::uint8_t>> input, std::size_t dictionary, int level, bool last)
{
    PackedBlock out;
    z_stream z{};
    // Negative window bits ask for raw deflate with no header or trailer, as deflateInBlocks
    // writes these once for the whole stream.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    const std::uint8_t* data = input->data();
    const std::size_t size = input->size() - dictionary;
    // The input starts with the previous block's tail. Matches may point into it because a decoder
    // has already produced those bytes by then.
    bool good = dictionary == 0 || deflateSetDictionary(&z, data, static_cast<uInt>(dictionary)) == Z_OK;
    out.bytes.resize(deflateBound(&z, size) + 16);
    z.next_in = const_cast<Bytef*>(data + dictionary);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    if (good) {
        const int rc = ::deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // The last block must reach the end of the stream, while the others must only have taken
        // in all their input.
        good = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    }
    out.bytes.resize(out.bytes.size() - z.avail_out);
    deflateEnd(&z);
    // Covers the block without its dictionary, whose bytes are already in the previous block's
    // checksum.
    out.adler = adler32_z(1, data + dictionary, size);
    out.ok = good;
    return out;
}

std::future<PackedBlock> startBlock(
    std::shared_ptr<const std::vector<std::uint8_t>> input, std::size_t dictionary, int level, bool last)
{
    try {
        return std::async(std::launch::async, packBlock, input, dictionary, level, last);
    } catch (const std::system_error&) {
        // No thread to be had: the block is packed when it is written.
        return std::async(std::launch::deferred, packBlock, input, dictionary, level, last);
    }
}

// The two bytes zlib puts before a stream made at `level`.
std::uint16_t zlibHeader(int level)
{
    const unsigned flevel = level == Z_DEFAULT_COMPRESSION ? 2u
                            : level < 2                    ? 0u
                            : level < 6                    ? 1u
                            : level == 6                   ? 2u
                                                           : 3u;
    // The two bytes must form a multiple of 31. Level 6 gives 0x7880, which leaves 3, so 28 is
    // added to make 0x789C.
    unsigned header = (0x78u << 8) | (flevel << 6);
    header += 31 - header % 31;
    return static_cast<std::uint16_t>(header);
}

// Holds the whole input and output in memory, and zlib adds the header and trailer itself. For
// empty input the read callback is not called, yet a valid stream is written.
bool deflateWhole(std::uint64_t length, int level, const DeflateRead& read, const DeflateWrite& write)
{
    std::vector<std::uint8_t> input(length);
    if (!input.empty() && !read(0, input.data(), input.size()))
        return false;
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        return false;
    std::vector<std::uint8_t> output(deflateBound(&z, input.size()) + 16);
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const bool good = ::deflate(&z, Z_FINISH) == Z_STREAM_END;
    deflateEnd(&z);
    return good && write(output.data(), output.size() - z.avail_out);
}

} // namespace

bool deflateInBlocks(
    std::uint64_t length, int level, const DeflateRead& read, const DeflateWrite& write, unsigned threads)
{
    if (level != Z_DEFAULT_COMPRESSION && (level < 0 || level > 9))
        return false;
    if (length < 2 * DeflateBlockSize)
        return deflateWhole(length, level, read, write);
    // hardware_concurrency may answer 0 when the number is unknown, and the clamp turns that into
    // 1.
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);

    const std::uint16_t header = zlibHeader(level);
    const std::uint8_t head[2] = {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
    if (!write(head, sizeof head))
        return false;

    struct Pending {
        std::future<PackedBlock> packed;
        std::size_t length;
    };
    std::deque<Pending> pending;
    uLong adler = 1;
    bool ok = true;
    // Blocks are written in their order, each as soon as it and those before it are done.
    const auto writeOldest = [&] {
        PackedBlock block = pending.front().packed.get();
        // After the first failure nothing more is written, though later blocks are still
        // collected.
        ok = ok && block.ok && write(block.bytes.data(), block.bytes.size());
        adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(pending.front().length));
        pending.pop_front();
    };

    std::vector<std::uint8_t> previousTail;
    for (std::uint64_t at = 0; at < length && ok;) {
        const std::size_t n = std::min<std::uint64_t>(DeflateBlockSize, length - at);
        auto input = std::make_shared<std::vector<std::uint8_t>>(previousTail.size() + n);
        std::copy(previousTail.begin(), previousTail.end(), input->begin());
        if (!read(at, input->data() + previousTail.size(), n)) {
            ok = false;
            break;
        }
        const std::size_t dictionary = previousTail.size();
        // Must come after the copy and after dictionary is set, since both need the old tail.
        previousTail.assign(input->end() - static_cast<std::ptrdiff_t>(std::min(Window, n)), input->end());
        at += n;
        // at has already moved past this block, so it equals length only for the last one.
        pending.push_back({startBlock(input, dictionary, level, at == length), n});
        // Bounds the memory in use: with 4 threads, the eighth pending block makes the loop wait
        // for the oldest and write it.
        while (ok && pending.size() >= 2 * threads)
            writeOldest();
    }
    // Every started block is waited for, even after a failure, before its input goes.
    while (!pending.empty())
        writeOldest();
    if (!ok)
        return false;
    // The zlib format stores the checksum with its highest byte first.
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    return write(trailer, sizeof trailer);
}

} // namespace swf
