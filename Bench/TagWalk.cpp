// The tag walk over movies already in memory, in MB of movie per second.
// Builder-made movies of three characters (shape-heavy, asset-heavy,
// sprite-heavy), and every plain or compressed movie under
// $MANTARO_BENCH_FOLDER when it is set.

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

Bytes assetHeavy()
{
    swf::SwfBuilder m(6);
    Bytes jpeg(30000);
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<std::uint8_t>(i * 131);
    for (std::uint16_t id = 1; id <= 150; ++id) {
        m.defineBitsJPEG2(id, jpeg);
        swf::LosslessImage img = swf::LosslessImage::solid(128, 128, 0xFF000000u + id * 999u);
        for (std::size_t p = 0; p < img.pixels.size(); p += 3)
            img.pixels[p] ^= static_cast<std::uint32_t>(p * 2654435761u);
        m.defineBitsLossless(static_cast<std::uint16_t>(1000 + id), img, id % 2 == 0);
    }
    m.soundStreamHead(2, 3, true, true, 1152);
    const Bytes block(420, 0x55);
    for (int f = 0; f < 3000; ++f)
        m.soundStreamBlock(block).showFrame();
    return m.bytes();
}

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

void walk(benchmark::State& state, const Bytes& movie)
{
    CInputScript s;
    if (!s.ParseBuffer(movie, false)) {
        state.SkipWithError("movie does not load");
        return;
    }
    const std::uint32_t start = s.m_fileStart;
    const std::uint32_t size = s.m_fileSize;
    for (auto _ : state) {
        s.ClearLists();
        s.m_fileStart = start;
        s.m_fileSize = size;
        s.ParseTags(false);
        benchmark::DoNotOptimize(s.m_EndList.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(movie.size()));
    state.counters["tags"] = s.m_walkTags;
    state.counters["MB"] = static_cast<double>(movie.size()) / 1e6;
}

void BM_WalkShapeHeavy(benchmark::State& state)
{
    static const Bytes movie = shapeHeavy();
    walk(state, movie);
}
BENCHMARK(BM_WalkShapeHeavy);

void BM_WalkAssetHeavy(benchmark::State& state)
{
    static const Bytes movie = assetHeavy();
    walk(state, movie);
}
BENCHMARK(BM_WalkAssetHeavy);

void BM_WalkSpriteHeavy(benchmark::State& state)
{
    static const Bytes movie = spriteHeavy();
    walk(state, movie);
}
BENCHMARK(BM_WalkSpriteHeavy);

// Loading from the page cache plus the walk, as ParseFileKeep does it.
void BM_ParseFileKeep(benchmark::State& state)
{
    static const Bytes movie = assetHeavy();
    const auto path = std::filesystem::temp_directory_path() / "mzr-bench-walk.swf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
        static_cast<std::streamsize>(movie.size()));
    for (auto _ : state) {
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
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it){}; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 8 || file[1] != 'W' || file[2] != 'S')
            continue;
        if (file[0] == 'C') {
            uLongf size = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uLongf>(file[7]) << 24);
            if (size > (256u << 20))
                continue;
            Bytes plain(size);
            std::copy(file.begin(), file.begin() + 8, plain.begin());
            plain[0] = 'F';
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

BENCHMARK_MAIN();
