// The tag walk over movies already in memory, in MB of movie per second.
// Builder-made movies of three characters (shape-heavy, asset-heavy,
// sprite-heavy), and every plain or compressed movie under
// $MANTARO_BENCH_FOLDER when it is set.
//
// Each builder movie is also walked by BM_Framing*, the anchor: a plain C
// loop that reads each tag's header and jumps over its body, going into
// sprites as the walk does, so both visit the same tags. The walk should
// stay within twice the anchor's time.

#include "Engine/InputScript.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Bench/BenchMovies.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the walk many short tags whose bodies hold records. It defines 3000 shapes with ids 1 to
// 3000, each placed at the depth equal to its id, and shows a frame after every 50th. As 3000
// divides by 50, the last placements also get their frame, which makes 60 frames in all.
Bytes shapeHeavy()
{
    swf::SwfBuilder m(8);
    for (std::uint16_t id = 1; id <= 3000; ++id) {
        swf::Shape s;
        s.bounds = {0, 20000, 0, 20000};
        s.fills = {swf::Fill::solid(0x80FF0000 + id), swf::Fill::linear({{0, 0xFF000000}, {255, 0xFFFFFFFF}}),
            swf::Fill::bitmap(static_cast<std::uint16_t>(id % 7 + 1))};
        s.lines = {swf::LineStyle(20, 0xFF000000)};
        s.path.fill0(1).line(1).moveTo(id % 100, 0);
        // Of the 60 edges, those with e divisible by 3 are curves, so each shape has 20 curves and
        // 40 lines.
        for (int e = 0; e < 60; ++e)
            (e % 3 == 0) ? s.path.curveTo(e * 150, (e * 37) % 900, e * 300, (e * 91) % 1200)
                         : s.path.lineTo(e * 300 + 7, (e * 53) % 1500);
        m.defineShape(id, s, 3);
        m.placeObject2(swf::Place::of(id, id));
        if (id % 50 == 0)
            m.showFrame();
    }
    return m.bytes();
}

// Gives the walk few tags with large bodies, which it can mostly jump over: 150 JPEG tags of
// 30,000 bytes, 150 lossless images, then 3000 frames that each carry a 420-byte sound block.
Bytes assetHeavy()
{
    swf::SwfBuilder m(6);
    Bytes jpeg(30000);
    // 131 is odd, so the bytes run through all 256 values before the pattern repeats. They are
    // filler and not a picture.
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<std::uint8_t>(i * 131);
    for (std::uint16_t id = 1; id <= 150; ++id) {
        m.defineBitsJPEG2(id, jpeg);
        swf::LosslessImage img = swf::LosslessImage::solid(128, 128, 0xFF000000u + id * 999u);
        // Changing every third pixel breaks up the solid colour, which would otherwise compress to
        // almost nothing and leave a tiny tag body. The product is cut to its low 32 bits.
        for (std::size_t p = 0; p < img.pixels.size(); p += 3)
            img.pixels[p] ^= static_cast<std::uint32_t>(p * 2654435761u);
        // Image ids start at 1001, clear of the JPEG ids 1 to 150, since both kinds share the
        // movie's one set of character ids.
        m.defineBitsLossless(static_cast<std::uint16_t>(1000 + id), img, id % 2 == 0);
    }
    m.soundStreamHead(2, 3, true, true, 1152);
    const Bytes block(420, 0x55);
    for (int f = 0; f < 3000; ++f)
        m.soundStreamBlock(block).showFrame();
    return m.bytes();
}

// Gives the walk many nested tags: 2000 sprites share one clip of 20 frames, each frame a move and
// a show-frame tag. Text field ids run from 5001 to 7000, apart from the sprite ids 1 to 2000.
Bytes spriteHeavy()
{
    swf::SwfBuilder m(7);
    swf::Timeline clip;
    for (int f = 0; f < 20; ++f)
        clip.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(f * 20, f * 10))).showFrame();
    swf::EditText field;
    field.fontId = 1;
    field.variableName = "v";
    field.initialText = "Some text in a field";
    for (std::uint16_t id = 1; id <= 2000; ++id) {
        m.defineSprite(id, clip);
        m.defineEditText(static_cast<std::uint16_t>(5000 + id), field);
        m.placeObject2(swf::Place::of(id, id));
    }
    return m.bytes();
}

// Built on the first call and kept until the program ends. The benchmarks call it before their
// timed loop, so building is not measured, and the walk and its anchor get the very same bytes.
const Bytes& shapeHeavyMovie()
{
    static const Bytes movie = shapeHeavy();
    return movie;
}

const Bytes& assetHeavyMovie()
{
    static const Bytes movie = assetHeavy();
    return movie;
}

const Bytes& spriteHeavyMovie()
{
    static const Bytes movie = spriteHeavy();
    return movie;
}

// The anchor's loop: tags framed between pos and end; sprites' own tags
// (code 39, after its id and frame count) counted too.
std::size_t framingWalk(const std::uint8_t* p, std::size_t pos, std::size_t end, int depth)
{
    std::size_t tags = 0;
    // The test pos <= end comes first because the subtraction is unsigned and would wrap to a huge
    // number if pos were past end.
    while (pos <= end && end - pos >= 2) {
        // The header is a little-endian word with the length in its low 6 bits and the tag code in
        // the upper 10. Bytes FF 09 give 0x09FF, which is code 39 with length 0x3F.
        const unsigned word = p[pos] | (p[pos + 1] << 8);
        std::size_t len = word & 0x3F;
        pos += 2;
        // A length of 0x3F means that the real length follows as 32 bits.
        if (len == 0x3F) {
            if (end - pos < 4)
                break;
            // The top byte is widened before the shift, since as an int a value of 128 or more
            // would reach the sign bit.
            len = p[pos] | (p[pos + 1] << 8) | (p[pos + 2] << 16) | (static_cast<std::size_t>(p[pos + 3]) << 24);
            pos += 4;
        }
        // A body that claims more than is left ends this level, and its tag is not counted.
        // Comparing with end - pos avoids a sum that could overflow.
        if (len > end - pos)
            break;
        ++tags;
        const unsigned code = word >> 6;
        // The sprite's own tags start after a 2-byte id and a 2-byte frame count. The length test
        // keeps pos + 4 within the body, and the depth limit bounds the recursion.
        if (code == 39 && len >= 4 && depth < CInputScript::MAX_SPRITE_DEPTH)
            tags += framingWalk(p, pos + 4, pos + len, depth + 1);
        // Steps over the whole body from this level's own position, wherever the nested loop
        // stopped.
        pos += len;
        // Code 0 ends only the current level, and it has already been counted by now.
        if (code == 0)
            break;
    }
    return tags;
}

// Times framingWalk alone. The parse before the loop supplies the offset of the first tag and the
// tag count that the anchor has to match.
void framing(benchmark::State& state, const Bytes& movie)
{
    CInputScript s;
    if (!s.ParseBuffer(movie, true)) {
        state.SkipWithError("movie does not load");
        return;
    }
    std::size_t tags = 0;
    for (auto _ : state) {
        tags = framingWalk(movie.data(), s.m_fileStart, movie.size(), 0);
        benchmark::DoNotOptimize(tags);
    }
    // A differing count means the two loops did different work, so the benchmark is marked as
    // failed rather than giving a comparison that means nothing.
    if (tags != s.m_walkedTags)
        state.SkipWithError("the anchor framed other tags than the walk");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(movie.size()));
    state.counters["tags"] = static_cast<double>(tags);
}

// With `records`, the records read from inside tags too, as a caller that
// wants the shapes and fields pays for them.
void walk(benchmark::State& state, const Bytes& movie, bool records = false)
{
    CInputScript s;
    if (!s.ParseBuffer(movie, false)) {
        state.SkipWithError("movie does not load");
        return;
    }
    // Kept because each round puts both back between ClearLists and ParseTags, so every round
    // walks the same range. Loading stays outside the timed loop.
    const std::uint32_t start = s.m_fileStart;
    const std::uint32_t size = s.m_fileSize;
    for (auto _ : state) {
        s.ClearLists();
        s.m_fileStart = start;
        s.m_fileSize = size;
        s.ParseTags(false);
        benchmark::DoNotOptimize(s.m_EndList.data());
        if (records) {
            benchmark::DoNotOptimize(s.ShapeList().data());
            benchmark::DoNotOptimize(s.TextList().data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(movie.size()));
    state.counters["tags"] = s.m_walkTags;
    state.counters["MB"] = static_cast<double>(movie.size()) / 1e6;
}

void BM_WalkShapeHeavy(benchmark::State& state)
{
    walk(state, shapeHeavyMovie());
}
BENCHMARK(BM_WalkShapeHeavy);

void BM_FramingShapeHeavy(benchmark::State& state)
{
    framing(state, shapeHeavyMovie());
}
BENCHMARK(BM_FramingShapeHeavy);

void BM_WalkAssetHeavy(benchmark::State& state)
{
    walk(state, assetHeavyMovie());
}
BENCHMARK(BM_WalkAssetHeavy);

void BM_FramingAssetHeavy(benchmark::State& state)
{
    framing(state, assetHeavyMovie());
}
BENCHMARK(BM_FramingAssetHeavy);

void BM_WalkSpriteHeavy(benchmark::State& state)
{
    walk(state, spriteHeavyMovie());
}
BENCHMARK(BM_WalkSpriteHeavy);

void BM_FramingSpriteHeavy(benchmark::State& state)
{
    framing(state, spriteHeavyMovie());
}
BENCHMARK(BM_FramingSpriteHeavy);

// The walk and the records read from inside tags.
void BM_WalkAndRecordsShapeHeavy(benchmark::State& state)
{
    // The shape and text lists are fetched inside the timed loop here, so the difference from
    // BM_WalkShapeHeavy is the cost of the records.
    walk(state, shapeHeavyMovie(), true);
}
BENCHMARK(BM_WalkAndRecordsShapeHeavy);

// Loading from the page cache plus the walk, as ParseFileKeep does it.
void BM_ParseFileKeep(benchmark::State& state)
{
    const Bytes& movie = assetHeavyMovie();
    const auto path = std::filesystem::temp_directory_path() / "mzr-bench-walk.swf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loop opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    for (auto _ : state) {
        // A new object for each round, so its construction and destruction are timed as well.
        CInputScript s;
        benchmark::DoNotOptimize(s.ParseFileKeep(path));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(movie.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParseFileKeep);

// The movies of a folder, inflated once before timing.
std::vector<Bytes> folderMovies(const std::filesystem::path& dir)
{
    std::vector<Bytes> movies;
    // With an error code the directory calls do not throw. A folder that cannot be opened gives an
    // empty list, and a failed step ends the search with the movies found so far.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it){};
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the signatures FWS and CWS get past these tests; files with another first byte are
        // left out.
        if (file.size() < 8 || file[1] != 'W' || file[2] != 'S')
            continue;
        if (file[0] == 'C') {
            uLongf size = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uLongf>(file[7]) << 24);
            if (size > (256u << 20))
                continue;
            Bytes plain(size);
            std::copy(file.begin(), file.begin() + 8, plain.begin());
            // The body is stored inflated from here on, so the signature has to say so.
            plain[0] = 'F';
            // Now the room for the body without its 8 header bytes, which uncompress replaces with
            // the number of bytes it wrote. The resize then cuts the movie to that length.
            size -= 8;
            uncompress(plain.data() + 8, &size, file.data() + 8, file.size() - 8);
            plain.resize(size + 8);
            file.swap(plain);
        } else if (file[0] != 'F') {
            continue;
        }
        movies.push_back(std::move(file));
    }
    return movies;
}

void BM_WalkFolder(benchmark::State& state)
{
    const std::filesystem::path dir = bench::movieFolder();
    if (dir.empty()) {
        state.SkipWithError("no real movies: set MANTARO_BENCH_FOLDER");
        return;
    }
    // Read and inflated once, even when the library calls this function again to settle on an
    // iteration count.
    static const std::vector<Bytes> movies = folderMovies(dir);
    std::vector<CInputScript> scripts(movies.size());
    std::size_t total = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> starts;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        scripts[i].ParseBuffer(movies[i], false);
        starts.emplace_back(scripts[i].m_fileStart, scripts[i].m_fileSize);
        total += scripts[i].m_fileSize;
    }
    for (auto _ : state) {
        // One iteration walks the whole set, which is why the rate is worked out from the summed
        // sizes.
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            scripts[i].ClearLists();
            scripts[i].m_fileStart = starts[i].first;
            scripts[i].m_fileSize = starts[i].second;
            scripts[i].ParseTags(false);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
    state.counters["movies"] = static_cast<double>(movies.size());
}
BENCHMARK(BM_WalkFolder);

} // namespace

// Stands outside the unnamed namespace because it defines main, which has to be a global function.
BENCHMARK_MAIN();
