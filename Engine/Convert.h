#pragma once
// Turning one file into another: a movie into a projector and back, a
// compressed movie into a plain one and back, and an enhanced projector's
// movie into a file of its own.
//
// Every function streams in fixed blocks (movies of any size take constant
// memory) and writes its result beside the target, renaming it over the
// target only when every byte is written: a failure leaves no partial file
// and an existing target as it was. The source is only read. Nothing is
// shown to the user; the answer is a bool, and `status` (when given) carries
// the code and text the caller's message needs.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace swf {

class ReadOnlyFile;

// Projector layout: stub (S bytes of a template), movie (L bytes),
// PROJECTOR_SIGNATURE, L; integers little-endian.
// The suite's runtime (player linked in) with its resource image. S is the
// template's nominal size below while the runtime fits it; a runtime that has
// outgrown it (an optimised build, a sanitizer build, a player that gained
// classes) makes a template of itself rounded up to TemplateGrowthStep, and S
// follows: no build type has a runtime too large for its templates.
inline constexpr std::uint64_t TEMPLATE5_SIZE = 0x300000; // plain movies of version 5 or below
inline constexpr std::uint64_t TEMPLATE6_SIZE = 0x340000; // newer or compressed movies
inline constexpr std::uint64_t TemplateGrowthStep = 0x10000;
// S for a template whose runtime (program and resource image) ends at `runtimeEnd`.
std::uint64_t TemplateStubSize(std::uint64_t runtimeEnd, std::uint64_t nominal);
// S for the template file `stub`: `nominal` unless the runtime inside it is
// larger. A template that holds no runtime (not an ELF program with a
// resource image) keeps the nominal size.
std::uint64_t TemplateStubSize(const ReadOnlyFile& stub, std::uint64_t nominal);
// Where the runtime inside the template file `stub` ends (what follows is
// padding); 0 when it holds no runtime.
std::uint64_t TemplateRuntimeEnd(const ReadOnlyFile& stub);
inline constexpr int DefaultDeflateLevel = 6;

enum ConvertCode : int {
    ConvertOk = 0,
    ConvertIoError = 1,             // a file could not be opened, read or written
    ConvertNoMovie = 2,             // no movie in the projector, or no RT_RCDATA 140
    ConvertNotUncompressed = 3,     // "Not an uncompressed SWF file!"
    ConvertBadInputLength = 4,      // "Bad SWF file for input!"
    ConvertDecompressionError = 5,  // "Decompression error!"
    ConvertCompressionError = 6,    // "Compression error!?"
    ConvertMissingTemplate = 7,     // the stub template is not in the data folder
    ConvertSameFile = 8,            // the target is the source itself
    ConvertTooLarge = 9,            // a movie whose length the trailer cannot hold
    ConvertNotAMovie = 1001,        // a movie of 20 bytes or fewer; a bad trailer signature
    ConvertBadTrailerLength = 1002, // an enhanced projector's length outside 1 .. resource size - 30
    ConvertShortTemplate = 1051,    // the stub template holds fewer bytes than the stub
};

struct ConvertStatus {
    int code = ConvertOk;
    std::string text;       // the failure's own text, when it has one
    bool truncated = false; // DecompressSwf: the source ended before the zlib stream did
    std::uint64_t bytesWritten = 0;
};

// Probes the first eight projector offsets, then the trailer. Without a valid
// trailer the movie runs to the end of the file; with one, up to it.
bool ExtractSwfFromProjector(
    const std::filesystem::path& projector, const std::filesystem::path& movie, ConvertStatus* status = nullptr);

// "Template6.bin" for movies above version 5 and every compressed movie,
// "Template5.bin" otherwise, both read from `dataFolder`. The projector is
// made executable.
bool MakeProjector(const std::filesystem::path& movie, const std::filesystem::path& projector,
    const std::filesystem::path& dataFolder, ConvertStatus* status = nullptr);

// A truncated zlib stream still answers true with what inflated, and sets
// status->truncated so the caller can warn. Not `durable`: the target is a
// scratch copy the caller can make again, and the write does not wait for
// the disk.
bool DecompressSwf(const std::filesystem::path& source, const std::filesystem::path& target,
    ConvertStatus* status = nullptr, bool durable = true);

// The annotator uses this same pair: the write-denying share mode its own
// copy asked for has no counterpart on this platform, so nothing differs.
bool CompressSwf(const std::filesystem::path& source, const std::filesystem::path& target,
    int level = DefaultDeflateLevel, ConvertStatus* status = nullptr);

// The movie start given by an open stream's projector trailer, 0 when there
// is none. The stream's position is kept.
std::uint64_t FindProjectorTrailer(std::FILE* stream);

bool ExtractSwfFromEnhancedProjector(
    const std::filesystem::path& projector, const std::filesystem::path& movie, ConvertStatus* status = nullptr);

// The movie a projector carries (an enhanced one's when `enhanced`), found as
// the two functions above find it, read once into memory; empty when there
// is none, it cannot be read, or it is longer than `limit`.
std::vector<std::uint8_t> ReadProjectorMovie(
    const std::filesystem::path& projector, bool enhanced, std::uint64_t limit, ConvertStatus* status = nullptr);

} // namespace swf
