#include "Engine/Convert.h"

#include "Engine/Inflate.h"

#include "Platform/Core/AtomicFile.h"
#include "Engine/Constants.h"
#include "Engine/SWFParser.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <zlib.h>

namespace swf {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t CopyBlock = 256 * 1024;
constexpr std::size_t ZlibBlock = 1024 * 1024; // 1 MiB blocks keep the per-call overhead of zlib negligible
constexpr std::size_t ProjectorProbeCount = 8; // the ninth offset is never extracted

bool fail(ConvertStatus* status, int code, std::string text = {})
{
    if (status) {
        status->code = code;
        status->text = std::move(text);
    }
    return false;
}

bool succeed(ConvertStatus* status, const platform::AtomicFile& out)
{
    if (status) {
        status->code = ConvertOk;
        status->bytesWritten = out.written();
    }
    return true;
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool openTarget(platform::AtomicFile& out, const fs::path& source, ConvertStatus* status)
{
    if (out.open(source))
        return true;
    return fail(status, platform::sameFile(source, out.target()) || source == out.target() ? ConvertSameFile
                                                                                           : ConvertIoError,
                out.error());
}

bool commit(platform::AtomicFile& out, ConvertStatus* status)
{
    if (!out.commit())
        return fail(status, ConvertIoError, out.error());
    return succeed(status, out);
}

// Copies [offset, offset + length) of `in`; the bytes must all be there.
bool copyRange(const ReadOnlyFile& in, std::uint64_t offset, std::uint64_t length, platform::AtomicFile& out)
{
    const auto buffer = std::make_unique<std::uint8_t[]>(CopyBlock);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, CopyBlock));
        const std::size_t got = in.readAt(offset, buffer.get(), want);
        if (got != want || !out.write(buffer.get(), got))
            return false;
        offset += got;
        length -= got;
    }
    return true;
}

// Writes filled blocks on a second thread while the caller fills the next
// one, so inflating never waits for the file system. Two blocks, so memory
// stays constant.
class BackgroundWriter {
public:
    BackgroundWriter(platform::AtomicFile& out, std::size_t blockSize) : m_out(out)
    {
        for (auto& b : m_blocks)
            b = std::make_unique<std::uint8_t[]>(blockSize);
        m_thread = std::thread([this] { run(); });
    }
    ~BackgroundWriter() { finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // The block the caller fills next.
    std::uint8_t* block() { return m_blocks[m_fill].get(); }

    // Queues the first n bytes of block() and switches block() to the other
    // block once the writer is done with it.
    void submit(std::size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_pending = m_fill;
        m_pendingSize = n;
        m_busy = true;
        m_changed.notify_all();
        m_fill ^= 1;
    }

    // Waits for every queued block; true when all were written.
    bool finish()
    {
        if (m_thread.joinable()) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_busy; });
                m_stop = true;
                m_changed.notify_all();
            }
            m_thread.join();
        }
        return m_out.ok();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_stop; });
            if (!m_busy)
                return;
            const int index = m_pending;
            const std::size_t n = m_pendingSize;
            lock.unlock();
            m_out.write(m_blocks[index].get(), n);
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    platform::AtomicFile& m_out;
    std::unique_ptr<std::uint8_t[]> m_blocks[2];
    int m_fill = 0;
    int m_pending = 0;
    std::size_t m_pendingSize = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace

bool ExtractSwfFromProjector(const fs::path& projector, const fs::path& movie, ConvertStatus* status)
{
    ReadOnlyFile in(projector);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the projector");
    const std::uint64_t size = in.size();

    std::uint64_t start = 0;
    for (std::size_t i = 0; i < ProjectorProbeCount && !start; ++i) {
        const std::uint64_t offset = ProjectorOffsets[i];
        std::uint8_t sig[8];
        const std::size_t got = in.readAt(offset, sig, sizeof sig);
        if (got >= 3 && (sig[0] == 'F' || sig[0] == 'C') && sig[1] == 'W' && sig[2] == 'S')
            start = offset;
    }
    const std::uint64_t trailer = FindProjectorTrailer(in);
    if (!start && trailer) {
        std::uint8_t sig[8];
        if (in.readAt(trailer, sig, sizeof sig) >= 3 && sig[1] == 'W' && sig[2] == 'S')
            start = trailer;
    }
    // A projector made without a trailer keeps its movie's last bytes.
    const std::uint64_t end = trailer ? size - 8 : size;
    if (!start || start >= end)
        return fail(status, ConvertNoMovie, "no movie found in the projector");

    platform::AtomicFile out(movie);
    if (!openTarget(out, projector, status))
        return false;
    if (!copyRange(in, start, end - start, out))
        return fail(status, ConvertIoError, out.error());
    return commit(out, status);
}

bool MakeProjector(const fs::path& movie, const fs::path& projector, const fs::path& dataFolder,
                   ConvertStatus* status)
{
    ReadOnlyFile in(movie);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the movie");
    const std::uint64_t size = in.size();
    if (size < MinMovieFileSize)
        return fail(status, ConvertNotAMovie);
    // The trailer's length is a signed 32-bit value.
    if (size > 0x7FFFFFFF)
        return fail(status, ConvertTooLarge);
    std::uint8_t head[4];
    if (in.readAt(0, head, sizeof head) != sizeof head)
        return fail(status, ConvertIoError, "cannot read the movie");

    const bool newer = head[3] > 5 || head[0] == 'C';
    const fs::path templatePath =
        dataFolder / std::string(newer ? mantaro::TEMPLATE6_FILE : mantaro::TEMPLATE5_FILE);
    const std::uint64_t stubSize = newer ? TEMPLATE6_SIZE : TEMPLATE5_SIZE;
    ReadOnlyFile stub(templatePath);
    if (!stub.isOpen())
        return fail(status, ConvertMissingTemplate, templatePath.string());
    if (stub.size() < stubSize)
        return fail(status, ConvertShortTemplate);
    if (platform::sameFile(templatePath, projector))
        return fail(status, ConvertSameFile);

    platform::AtomicFile out(projector);
    if (!openTarget(out, movie, status))
        return false;
    if (!copyRange(stub, 0, stubSize, out) || !copyRange(in, 0, size, out)
        || !out.put32(PROJECTOR_SIGNATURE) || !out.put32(static_cast<std::uint32_t>(size)))
        return fail(status, ConvertIoError, out.error());
    out.setMode(0755);
    return commit(out, status);
}

bool DecompressSwf(const fs::path& source, const fs::path& target, ConvertStatus* status)
{
    ReadOnlyFile in(source);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the movie");
    std::uint8_t head[8];
    if (in.readAt(0, head, sizeof head) != sizeof head)
        return fail(status, ConvertNotAMovie);

    platform::AtomicFile out(target);
    if (!openTarget(out, source, status))
        return false;
    const std::uint8_t plainHead[8] = {'F', 'W', 'S', head[3], head[4], head[5], head[6], head[7]};
    out.write(plainHead, sizeof plainHead);

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return fail(status, ConvertDecompressionError, "Decompression error!");
    bool ended = false;
    bool broken = false;
    bool written = false;
    try {
        BackgroundWriter writer(out, ZlibBlock);
        const auto input = std::make_unique<std::uint8_t[]>(ZlibBlock);
        std::uint64_t pos = sizeof head;
        z.next_out = writer.block();
        z.avail_out = static_cast<uInt>(ZlibBlock);
        while (!ended && !broken) {
            const std::size_t n = in.readAt(pos, input.get(), ZlibBlock);
            if (n == 0)
                break; // source used up before the stream's end
            pos += n;
            z.next_in = input.get();
            z.avail_in = static_cast<uInt>(n);
            for (;;) {
                const int r = inflate(&z, Z_SYNC_FLUSH);
                if (r == Z_STREAM_END)
                    ended = true;
                else if (r != Z_OK && r != Z_BUF_ERROR) // Z_BUF_ERROR: no progress without more input
                    broken = true;
                // A full block may leave output pending inside inflate: call again even without input.
                const bool full = z.avail_out == 0;
                if (full) {
                    // A bomb of a few kilobytes can claim gigabytes: past the
                    // engine's cap the movie is refused, not written.
                    if (z.total_out > bodyLimit(in.size())) {
                        broken = true;
                        break;
                    }
                    writer.submit(ZlibBlock);
                    z.next_out = writer.block();
                    z.avail_out = static_cast<uInt>(ZlibBlock);
                }
                if (ended || broken || (!full && z.avail_in == 0) || (!full && r == Z_BUF_ERROR))
                    break;
            }
        }
        if (!broken && z.avail_out < ZlibBlock)
            writer.submit(ZlibBlock - z.avail_out);
        written = writer.finish();
    } catch (const std::exception&) { // no thread or no memory
        broken = true;
    }
    inflateEnd(&z);
    if (broken)
        return fail(status, ConvertDecompressionError, "Decompression error!");
    if (!written)
        return fail(status, ConvertIoError, out.error());
    if (status)
        status->truncated = !ended;
    return commit(out, status);
}

bool CompressSwf(const fs::path& source, const fs::path& target, int level, ConvertStatus* status)
{
    ReadOnlyFile in(source);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the movie");
    std::uint8_t head[8];
    if (in.readAt(0, head, sizeof head) != sizeof head || head[0] != 'F' || head[1] != 'W' || head[2] != 'S')
        return fail(status, ConvertNotUncompressed, "Not an uncompressed SWF file!");
    const std::uint64_t size = in.size();
    if (le32(head + 4) != size)
        return fail(status, ConvertBadInputLength, "Bad SWF file for input!");

    platform::AtomicFile out(target);
    if (!openTarget(out, source, status))
        return false;
    const std::uint8_t compressedHead[8] = {'C', 'W', 'S', head[3], head[4], head[5], head[6], head[7]};
    out.write(compressedHead, sizeof compressedHead);

    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        return fail(status, ConvertCompressionError, "Compression error!?");
    const auto input = std::make_unique<std::uint8_t[]>(ZlibBlock);
    const auto output = std::make_unique<std::uint8_t[]>(ZlibBlock);
    std::uint64_t pos = sizeof head;
    bool ended = false;
    bool broken = false;
    while (!ended && !broken) {
        // Exactly the bytes the header promised; a file that changes meanwhile fails.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - pos, ZlibBlock));
        const std::size_t n = want ? in.readAt(pos, input.get(), want) : 0;
        if (n != want) {
            broken = true;
            break;
        }
        pos += n;
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = input.get();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = output.get();
            z.avail_out = static_cast<uInt>(ZlibBlock);
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_END)
                ended = true;
            else if (r != Z_OK && r != Z_BUF_ERROR) {
                broken = true;
                break;
            }
            out.write(output.get(), ZlibBlock - z.avail_out);
        } while (!ended && z.avail_out == 0);
    }
    deflateEnd(&z);
    if (broken)
        return fail(status, ConvertCompressionError, "Compression error!?");
    if (!out.ok())
        return fail(status, ConvertIoError, out.error());
    return commit(out, status);
}

std::uint64_t FindProjectorTrailer(std::FILE* stream)
{
    if (!stream)
        return 0;
    const off_t here = ::ftello(stream);
    struct stat st{};
    if (here < 0 || ::fstat(::fileno(stream), &st) != 0 || st.st_size < 8)
        return 0;
    std::uint8_t last8[8];
    std::uint64_t start = 0;
    if (::fseeko(stream, st.st_size - 8, SEEK_SET) == 0 && std::fread(last8, 1, 8, stream) == 8)
        start = ProjectorTrailerStart(static_cast<std::uint64_t>(st.st_size), last8);
    ::fseeko(stream, here, SEEK_SET);
    return start;
}

bool ExtractSwfFromEnhancedProjector(const fs::path& projector, const fs::path& movie, ConvertStatus* status)
{
    ReadOnlyFile in(projector);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the projector");
    EnhancedProjectorMovie found;
    const int code = LocateEnhancedProjectorMovie(in, found);
    if (code != 0)
        return fail(status, code < 0 ? ConvertNoMovie : code);

    platform::AtomicFile out(movie);
    if (!openTarget(out, projector, status))
        return false;
    if (!copyRange(in, found.movieStart, found.movieLength, out))
        return fail(status, ConvertIoError, out.error());
    return commit(out, status);
}

} // namespace swf
