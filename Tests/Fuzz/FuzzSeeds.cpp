// fuzz_seeds OUTDIR: small valid files to start the fuzzers from.
//   OUTDIR/fuzz_kinds/  placement byte pair + movie, projector or executable
//   OUTDIR/fuzz_pe/     executables with resource trees
//   OUTDIR/movies/      plain and compressed movies, for any other target

#include "MovieBytes.h"
#include "PeBuilder.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

Bytes Movie(std::uint8_t version, bool background)
{
    Bytes m = testsupport::StageMovieHeader(version, 12, 1);
    if (background)
        m.insert(m.end(), {0x43, 0x02, 0x10, 0x20, 0x30});
    m.insert(m.end(), {0x40, 0x00, 0x00, 0x00});
    testsupport::SetMovieLength(m);
    return m;
}

Bytes Placed(std::uint8_t flags, std::uint8_t offsetIndex, const Bytes& file)
{
    Bytes b = {flags, offsetIndex};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* d : {"fuzz_kinds", "fuzz_pe", "movies"})
        fs::create_directories(out / d);
    int n = 0;
    const auto put = [&](const char* dir, const Bytes& b) {
        testsupport::WriteFile(out / dir / ("seed" + std::to_string(n++)), b);
    };

    const Bytes plain = Movie(6, true), plain5 = Movie(5, false);
    const Bytes packed = testsupport::CompressMovie(plain);
    const Bytes projector = testsupport::ProjectorBytes(Bytes(40, 0x90), plain);
    const Bytes enhanced = testsupport::EnhancedProjectorBytes(projector);
    const Bytes enhancedPacked = testsupport::EnhancedProjectorBytes(testsupport::ProjectorBytes(Bytes(40, 0x90), packed), true);

    for (const Bytes& m : {plain, plain5, packed})
        put("movies", m);
    for (const Bytes& f : {plain, plain5, packed, projector, enhanced, enhancedPacked})
        put("fuzz_kinds", Placed(0, 0, f));
    put("fuzz_kinds", Placed(1, 0, plain));       // movie at the first projector offset
    put("fuzz_kinds", Placed(1, 8, packed));      // and at the ninth
    put("fuzz_kinds", Placed(1, 2, projector));   // with a trailer as well
    put("fuzz_pe", enhanced);
    put("fuzz_pe", enhancedPacked);
    put("fuzz_pe", testsupport::BuildPe({{{0, u"NAMED"}, {0, u"X"}, 0, Bytes(9, 1)}, {{3, {}}, {1, {}}, 0x409, Bytes(3, 2)}}).bytes);
    return 0;
}
