/*
 * Converts movies between packed, plain and projector form, working on whole files. Each
 * conversion opens and checks its source first, then opens an AtomicFile through openTarget,
 * streams the bytes into it and ends in commit, so an early return never replaces the target.
 * Extraction finds the movie's byte range before it copies, and ReadProjectorMovie uses the same
 * search but fills a vector. Failures go through fail, which fills the caller's optional status
 * and gives the false that is returned. FileSource and FileSink join the files to the inflater,
 * and deflateInBlocks packs through two callbacks.
 */
#include "Engine/Convert.h"

#include "Engine/BlockDeflate.h"
#include "Engine/Constants.h"
#include "Engine/Inflate.h"
#include "Engine/MovieSignature.h"
#include "Engine/PeResources.h"
#include "Engine/SWFParser.h"
#include "Engine/SwfStream.h"
#include "Platform/Core/AtomicFile.h"

#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace swf {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t CopyBlock = 256 * 1024;
constexpr std::size_t ConvertBlock =
    256 * 1024; // large enough that zlib's per-call cost vanishes, small enough to start at once
constexpr std::size_t ProjectorProbeCount = 8; // the ninth offset is never extracted

// Returns false in every case, so a caller can report and leave in one statement. A null `status`
// is allowed. Only the code and text are set; `truncated` and `bytesWritten` keep what they held.
bool fail(ConvertStatus* status, int code, std::string text = {})
{
    if (status) {
        status->code = code;
        status->text = std::move(text);
    }
    return false;
}

// Leaves `truncated` alone, because DecompressSwf sets it just before the commit that leads here.
bool succeed(ConvertStatus* status, const platform::AtomicFile& out)
{
    if (status) {
        status->code = ConvertOk;
        status->bytesWritten = out.written();
    }
    return true;
}

// Opens the target with the source's path at hand, then sorts a refusal into two codes:
// ConvertSameFile when both paths name one file or are spelled alike, ConvertIoError for anything
// else. The text is the file's own in both cases.
bool openTarget(platform::AtomicFile& out, const fs::path& source, ConvertStatus* status)
{
    if (out.open(source))
        return true;
    return fail(status,
        platform::sameFile(source, out.target()) || source == out.target() ? ConvertSameFile : ConvertIoError,
        out.error());
}

// The last step of each conversion that writes a file. Success is reported only after the
// AtomicFile has committed, so a failure in that step still reaches the caller as ConvertIoError.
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
        // The last block is cut to what remains: 600 KB goes out as 256, 256 and 88 KB. A zero
        // length copies nothing and succeeds.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, CopyBlock));
        const std::size_t got = in.readAt(offset, buffer.get(), want);
        // A short read fails at once instead of being retried, since the range was worked out from
        // the file's size and every byte of it is needed.
        if (got != want || !out.write(buffer.get(), got))
            return false;
        offset += got;
        length -= got;
    }
    return true;
}

// A file's bytes from an offset on, in blocks of ConvertBlock.
class FileSource final : public InflateSource {
public:
    // Keeps a reference to the file, so the ReadOnlyFile must outlive this object.
    FileSource(const ReadOnlyFile& in, std::uint64_t pos) : m_in(in), m_pos(pos), m_block(ConvertBlock) {}
    std::span<const std::uint8_t> next() override
    {
        // The span returned points into m_block and holds good only until the next call, which
        // overwrites it. Once nothing more can be read the span is empty.
        const std::size_t n = m_in.readAt(m_pos, m_block.data(), m_block.size());
        m_pos += n;
        return {m_block.data(), n};
    }

private:
    const ReadOnlyFile& m_in;
    std::uint64_t m_pos;
    std::vector<std::uint8_t> m_block;
};

// Output in blocks of ConvertBlock, each written once it is full.
class FileSink final : public InflateSink {
public:
    explicit FileSink(platform::AtomicFile& out) : m_out(out), m_block(ConvertBlock) {}
    std::span<std::uint8_t> room() override
    {
        // A full block is written only when more room is asked for. An empty span therefore means
        // that the write failed, since a successful flush leaves the whole block free.
        if (m_used == m_block.size() && !flush())
            return {};
        return std::span<std::uint8_t>(m_block).subspan(m_used);
    }
    bool filled(std::size_t n) override
    {
        // Only counts the bytes, which the caller has already placed in the span from room(). They
        // reach the file at a later flush.
        m_used += n;
        return true;
    }
    // Must also be called once after the last byte, or a partly filled block is lost. m_used
    // returns to zero even when the write fails.
    bool flush()
    {
        const bool ok = m_out.write(m_block.data(), m_used);
        m_used = 0;
        return ok;
    }

private:
    platform::AtomicFile& m_out;
    std::vector<std::uint8_t> m_block;
    std::size_t m_used = 0;
};

// Where a standard projector's movie lies: [start, end) of `in`, or 0 for
// start when it holds none.
struct MovieRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Tries the fixed offsets in order and stops at the first one with a movie signature; the
// trailer's start is used only when none matches. The trailer is looked up in either case, because
// it also decides where the movie ends.
MovieRange locateProjectorMovie(const ReadOnlyFile& in)
{
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < ProjectorProbeCount && !start; ++i) {
        const std::uint64_t offset = ProjectorOffsets[i];
        std::uint8_t sig[8];
        const std::size_t got = in.readAt(offset, sig, sizeof sig);
        // Only the bytes really read are passed on, so an offset near or past the end of a small
        // file does not match on leftover stack bytes.
        if (readMovieSignature({sig, got}))
            start = offset;
    }
    const std::uint64_t trailer = FindProjectorTrailer(in);
    if (!start && trailer) {
        std::uint8_t sig[8];
        if (readMovieSignature({sig, in.readAt(trailer, sig, sizeof sig)}))
            start = trailer;
    }
    // A projector made without a trailer keeps its movie's last bytes.
    const std::uint64_t end = trailer ? in.size() - 8 : in.size();
    // Besides the missing movie this refuses a start at or behind the end, for which the callers'
    // unsigned `end - start` would wrap to a huge length.
    if (!start || start >= end)
        return {};
    return {start, end};
}

// The range a projector of either build holds its movie in; a failure's code
// goes to `status`.
std::optional<MovieRange> projectorMovieRange(const ReadOnlyFile& in, bool enhanced, ConvertStatus* status)
{
    if (!enhanced) {
        const MovieRange range = locateProjectorMovie(in);
        if (!range.start) {
            fail(status, ConvertNoMovie, "no movie found in the projector");
            return std::nullopt;
        }
        return range;
    }
    EnhancedProjectorMovie found;
    const int code = LocateEnhancedProjectorMovie(in, found);
    if (code != 0) {
        // A negative code becomes ConvertNoMovie, while a positive one is passed to the caller
        // unchanged.
        fail(status, code < 0 ? ConvertNoMovie : code);
        return std::nullopt;
    }
    return MovieRange{found.movieStart, found.movieStart + found.movieLength};
}

bool extractProjectorMovie(const fs::path& projector, const fs::path& movie, bool enhanced, ConvertStatus* status)
{
    ReadOnlyFile in(projector);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the projector");
    // The movie is located before the target is opened, so a projector without one fails before
    // any output is begun.
    const auto range = projectorMovieRange(in, enhanced, status);
    if (!range)
        return false;
    platform::AtomicFile out(movie);
    if (!openTarget(out, projector, status))
        return false;
    if (!copyRange(in, range->start, range->end - range->start, out))
        return fail(status, ConvertIoError, out.error());
    return commit(out, status);
}

} // namespace

bool ExtractSwfFromProjector(const fs::path& projector, const fs::path& movie, ConvertStatus* status)
{
    return extractProjectorMovie(projector, movie, false, status);
}

std::vector<std::uint8_t> ReadProjectorMovie(
    const fs::path& projector, bool enhanced, std::uint64_t limit, ConvertStatus* status)
{
    ReadOnlyFile in(projector);
    if (!in.isOpen()) {
        fail(status, ConvertIoError, "cannot open the projector");
        return {};
    }
    const auto range = projectorMovieRange(in, enhanced, status);
    if (!range)
        return {};
    const std::uint64_t length = range->end - range->start;
    // The length comes from the projector itself, so it is held against `limit` before any memory
    // is allocated for it.
    if (length > limit) {
        fail(status, ConvertTooLarge);
        return {};
    }
    std::vector<std::uint8_t> movie(static_cast<std::size_t>(length));
    if (in.readAt(range->start, movie.data(), movie.size()) != movie.size()) {
        fail(status, ConvertIoError, "cannot read the projector");
        return {};
    }
    // Resets the whole status, so that text or a flag from an earlier call does not survive a
    // success.
    if (status)
        *status = ConvertStatus{};
    return movie;
}

// A runtime that just fits keeps the nominal size; a larger one is rounded up to a whole step.
// With a nominal 0x340000, an end of 0x345678 gives 0x350000, and an end of exactly 0x350000 stays
// as it is.
std::uint64_t TemplateStubSize(std::uint64_t runtimeEnd, std::uint64_t nominal)
{
    if (runtimeEnd <= nominal)
        return nominal;
    return (runtimeEnd + TemplateGrowthStep - 1) / TemplateGrowthStep * TemplateGrowthStep;
}

std::uint64_t TemplateRuntimeEnd(const ReadOnlyFile& stub)
{
    pe::PeFileSource source(stub.fd(), stub.size());
    const auto image = pe::ReadPeImage(source);
    if (!image || !image->imageOffset)
        return 0;
    // The resource image ends with its last section's raw data.
    std::uint64_t end = image->imageOffset + image->sizeOfHeaders;
    // Takes the furthest end instead of the last entry's, so the order of the section table does
    // not matter. Starting from the headers gives an answer even for an image without sections.
    for (const pe::PeSection& s : image->sections)
        end = std::max(end, image->imageOffset + s.rawOffset + s.rawSize);
    return end;
}

std::uint64_t TemplateStubSize(const ReadOnlyFile& stub, std::uint64_t nominal)
{
    const std::uint64_t end = TemplateRuntimeEnd(stub);
    return end ? TemplateStubSize(end, nominal) : nominal;
}

// Writes the stub, the movie and an eight-byte trailer. A plain version 5 movie of 1000 bytes on a
// stub of 0x300000 bytes gives 3145728 + 1000 + 8 = 3146736 bytes.
bool MakeProjector(const fs::path& movie, const fs::path& projector, const fs::path& dataFolder, ConvertStatus* status)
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

    // A packed movie needs the newer player whatever its version says.
    const bool newer = head[3] > 5 || hasMovieSignature(head, {MoviePacking::Zlib, MoviePacking::Lzma});
    const fs::path templatePath = dataFolder / std::string(newer ? swf::TEMPLATE6_FILE : swf::TEMPLATE5_FILE);
    ReadOnlyFile stub(templatePath);
    if (!stub.isOpen())
        return fail(status, ConvertMissingTemplate, templatePath.string());
    const std::uint64_t stubSize = TemplateStubSize(stub, newer ? TEMPLATE6_SIZE : TEMPLATE5_SIZE);
    // A template longer than the stub is accepted, and only its first `stubSize` bytes are copied.
    if (stub.size() < stubSize)
        return fail(status, ConvertShortTemplate);
    // openTarget compares the target with the movie only, so the template needs its own check;
    // otherwise the commit would replace it with the projector.
    if (platform::sameFile(templatePath, projector))
        return fail(status, ConvertSameFile);

    platform::AtomicFile out(projector);
    if (!openTarget(out, movie, status))
        return false;
    // The order is the file format: the trailer has to be the last eight bytes, signature first
    // and movie length second, because it is looked for from the end of the file. The cast loses
    // nothing after the size check above.
    if (!copyRange(stub, 0, stubSize, out) || !copyRange(in, 0, size, out) || !out.put32(PROJECTOR_SIGNATURE)
        || !out.put32(static_cast<std::uint32_t>(size)))
        return fail(status, ConvertIoError, out.error());
    out.setMode(0755);
    return commit(out, status);
}

bool DecompressSwf(const fs::path& source, const fs::path& target, ConvertStatus* status, bool durable)
{
    ReadOnlyFile in(source);
    if (!in.isOpen())
        return fail(status, ConvertIoError, "cannot open the movie");
    // Zeroed because a short zlib movie may fill only part of it, while the LZMA property bytes
    // are passed on below in either case.
    std::uint8_t head[MovieHeaderBytes + LzmaPrefixBytes] = {};
    const std::size_t got = in.readAt(0, head, sizeof head);
    const auto signature = readMovieSignature({head, got});
    // Eight bytes of header are not enough for an LZMA movie, whose stream starts only after a
    // further prefix; bodyOffset covers that.
    if (got < MovieHeaderBytes || (signature && got < signature->bodyOffset()))
        return fail(status, ConvertNotAMovie);
    // Bytes that are no movie's are inflated as they always were: the
    // command's own "Decompression error!" says what went wrong.
    MovieSignature packed;
    packed.packing = signature && signature->packing == MoviePacking::Lzma ? MoviePacking::Lzma : MoviePacking::Zlib;
    packed.declaredLength = le32(head + 4);

    platform::AtomicFile out(target);
    // Set before openTarget so that the choice is in place when the file is opened.
    out.setSync(durable);
    if (!openTarget(out, source, status))
        return false;
    // Only the signature changes. The length field of a packed movie already counts the unpacked
    // bytes, header included, so it is kept.
    const std::uint8_t plainHead[8] = {'F', 'W', 'S', head[3], head[4], head[5], head[6], head[7]};
    // The result is not tested here; a failure shows in out.ok() after the inflate.
    out.write(plainHead, sizeof plainHead);

    // A bomb of a few kilobytes can claim gigabytes: past the engine's cap
    // the movie is refused, not written.
    bool ended = false;
    bool broken = false;
    bool written = false;
    try {
        FileSource input(in, packed.bodyOffset());
        FileSink output(out);
        const InflateOutcome outcome = unpackMovieStream(packed,
            std::span<const std::uint8_t, 5>(head + MovieHeaderBytes + 4, 5), input, output, bodyLimit(in.size()) + 1);
        ended = outcome.ended;
        broken = outcome.damaged || outcome.capped;
        // The flush writes the last, partly filled block, and out.ok() adds any write that failed
        // earlier, the header's included.
        written = output.flush() && out.ok();
    } catch (const std::bad_alloc&) {
        broken = true;
    }
    // Both returns leave before commit, so the bytes written so far do not become the target.
    if (broken)
        return fail(status, ConvertDecompressionError, "Decompression error!");
    if (!written)
        return fail(status, ConvertIoError, out.error());
    // Assigned on every success path, so a true left from an earlier call is cleared. A stream
    // that merely stopped early still goes on to the commit.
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
    if (in.readAt(0, head, sizeof head) != sizeof head || !hasMovieSignature(head, {MoviePacking::Plain}))
        return fail(status, ConvertNotUncompressed, "Not an uncompressed SWF file!");
    const std::uint64_t size = in.size();
    // The header must declare exactly the file's size, so a file with bytes missing or appended is
    // refused. It also rules out files of 4 GB and more, which the 32-bit field cannot describe.
    if (le32(head + 4) != size)
        return fail(status, ConvertBadInputLength, "Bad SWF file for input!");

    platform::AtomicFile out(target);
    if (!openTarget(out, source, status))
        return false;
    const std::uint8_t compressedHead[8] = {'C', 'W', 'S', head[3], head[4], head[5], head[6], head[7]};
    out.write(compressedHead, sizeof compressedHead);

    // Exactly the bytes the header promised; a file that changes meanwhile fails.
    bool readFailed = false;
    const bool packed = deflateInBlocks(
        size - sizeof head, level,
        [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            // `at` counts from the start of the body, so the header's eight bytes are added:
            // offset 0 reads from byte 8 of the file.
            readFailed = in.readAt(sizeof head + at, to, n) != n;
            return !readFailed;
        },
        [&](const std::uint8_t* bytes, std::size_t n) { return out.write(bytes, n); });
    // Tells the causes of a stopped deflate apart. A failed read, or a failure with the output
    // still good, is a compression error; a refused write falls through to the next check and
    // gives an I/O error.
    if (!packed && (readFailed || out.ok()))
        return fail(status, ConvertCompressionError, "Compression error!?");
    if (!out.ok())
        return fail(status, ConvertIoError, out.error());
    return commit(out, status);
}

// Works on a stream the caller goes on using, so the position is noted first and put back even
// when the read fails. A stream that cannot tell its position, or a file under eight bytes, gives
// 0.
std::uint64_t FindProjectorTrailer(std::FILE* stream)
{
    if (!stream)
        return 0;
    const off_t here = ::ftello(stream);
    struct stat st {};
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
    return extractProjectorMovie(projector, movie, true, status);
}

} // namespace swf
