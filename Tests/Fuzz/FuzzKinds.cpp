// The kind test and every header reader of both parser variants over
// arbitrary files. Input: byte 0 bit 0 asks for the rest to be placed after
// a hole the size of one of the projector offsets (chosen by byte 1), so the
// offset probes see data; the file lives in memory (memfd), never on disk.

#include "Tests/Fuzz/FuzzSupport.h"
#include "Engine/SWFParser.h"

#include <cstdint>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile memory("fuzz_kinds");
    if (size < 2)
        return 0;
    const std::uint64_t hole = (data[0] & 1) ? swf::ProjectorOffsets[data[1] % swf::ProjectorOffsets.size()] : 0;
    memory.replace(data + 2, size - 2, hole);
    const std::string& path = memory.path();
    const std::uint64_t fileSize = hole + size - 2;

    swf::TSWFParser parser(path);
    const swf::TSWFFileKind kind = parser.GetFileKind();
    check(kind <= swf::skEnhancedProjector);
    check(parser.GetFileSize() == static_cast<std::int64_t>(fileSize));
    check(parser.IsSWF() == (kind == swf::skSWF));
    if (kind >= swf::skProjector)
        check(parser.IsProjector() == (kind == swf::skProjector));
    for (int k = swf::skSWF; k <= swf::skEnhancedProjector; ++k) {
        if (parser.ReadHeaderOfKind(static_cast<swf::TSWFFileKind>(k))) {
            check(parser.GetWidth() >= 0 && parser.GetHeight() >= 0);
            check(parser.GetFrameRate() >= 0 && parser.GetFrameRate() <= 255);
            check(parser.GetFrameCount() >= 0 && parser.GetFrameCount() <= 0xFFFF);
        }
    }

    swf::TSwfParser annotator(path);
    const swf::TSWFFileKind annotatorKind = annotator.GetFileKind();
    check(annotatorKind == (kind == swf::skEnhancedProjector ? swf::skUnknown : kind));
    if (annotator.ReadHeader())
        check(annotator.GetBackgroundColor() <= 0xFFFFFF);

    swf::ReadOnlyFile file(path);
    const std::uint64_t start = swf::FindProjectorTrailer(file);
    check(start == 0 || start + 8 < fileSize);
    swf::EnhancedProjectorMovie movie;
    if (swf::LocateEnhancedProjectorMovie(file, movie) == 0)
        check(movie.movieStart + movie.movieLength + 8 <= fileSize && movie.movieLength >= 1);

    // The bit reader over the raw input, with widths from the input itself.
    std::size_t index = 0;
    unsigned left = 8;
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::size_t i = 0; i < size && i < 64; ++i) {
        swf::TSWFParser::GetSBits(data[i] % 33, index, bytes, left);
        check(left <= 8);
    }
    return 0;
}
