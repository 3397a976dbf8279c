// The annotator on big movies: opening a compressed 20 MB movie (40 MB plain) and saving
// an annotation into it, against the least any such save must do (inflate
// the movie, put the tag in, deflate it back); and the annotation list of a
// 1.7 MB stream filled and cleared by the window.

#include "Bench/QtBenchmarkMain.h"

#include "Engine/Inflate.h"
#include "Engine/SwfWriter.h"
#include "Engine/SwfStream.h"
#include "Platform/Core/AtomicFile.h"
#include "Src/Drovane/Main.h"
#include "Src/Drovane/SwfEmbed.h"
#include "Tools/Fixtures/AnnotatedMovie.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace Vorlane::Mantaro::Drovane;

// A compressed movie of about `plainBytes`: frames with tags of data that
// deflate about 2:1, as pictures and sounds do.
std::string BigCompressedMovie(const QTemporaryDir& dir, std::size_t plainBytes)
{
    const std::string path = dir.filePath("big.swf").toStdString();
    swf::SwfBuilder m(8);
    m.stage(400, 300);
    std::mt19937 rng(7);
    std::vector<std::uint8_t> block(1 << 16);
    for (std::size_t done = 0; done < plainBytes; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(rng() % 16);
        m.tag(87, block, true); // binary data, never read by the save
        m.showFrame();
    }
    m.compressed(true).save(path);
    return path;
}

// In one read, not byte by byte through a stream buffer.
std::vector<std::uint8_t> Slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

const std::vector<std::uint8_t> kNote = {
    1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'N', 'o', 't', 'e', 0, 0, 0, 0, 0, 0, 0, 0};

void BM_OpenAndSaveCompressedMovie(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = BigCompressedMovie(dir, std::size_t(40) << 20);
    for (auto _ : state) {
        TSwfEmbed embed;
        embed.SetMovie(path);
        embed.Prepare(); // the open reads the annotations first
        vcl::TMemoryStream* s = embed.GetAnnotationStream();
        s->Rewind();
        s->WriteBytes(kNote.data(), kNote.size());
        s->Truncate();
        if (!embed.Commit(true))
            state.SkipWithError("save failed");
    }
    // The movie as saved, to set against the floor's file.
    state.counters["out_MB"] = double(Slurp(path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenAndSaveCompressedMovie)->Unit(benchmark::kMillisecond)->Iterations(3);

// The least any save of an annotation into a compressed movie must do on one
// core (the save packs on all of them, so its wall time is the figure to
// set against this one's): the movie inflated once, the tag put before the End tag, the
// whole deflated once at the save's level into a file, and that file on the
// disk before it counts as saved (the save syncs its movie too). Block by
// block through two buffers, as a save can: a copy of the whole plain movie
// in memory would cost more than the save's own work.
void BM_InflateAppendDeflateFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = BigCompressedMovie(dir, std::size_t(40) << 20);
    const std::string target = dir.filePath("floor.swf").toStdString();
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::uint8_t> packedIn(kBlock), plain(kBlock), packedOut(kBlock);
    swf::SwfWriter w;
    w.u16(0xC27F); // code 777, long length
    w.u32(static_cast<std::uint32_t>(16 + kNote.size() + 4));
    w.bytes(std::string_view(ANNOTATION_TAG_IDENTIFIER, 15));
    w.u8(0);
    w.bytes(kNote);
    w.u32(ANNOTATION_TAG_TRAILER);
    const std::vector<std::uint8_t> tag = w.take();
    for (auto _ : state) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::uint8_t head[8] = {};
        bool ok = in >= 0 && fd >= 0 && ::read(in, head, sizeof head) == ssize_t(sizeof head);
        // The End tag's 2 bytes end the body: the tag goes before them.
        const std::uint64_t body = swf::le32(head + 4) - 8, endTag = body - 2;
        const auto length = static_cast<std::uint32_t>(swf::le32(head + 4) + tag.size());
        for (int i = 0; i < 4; ++i)
            head[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        std::uint64_t at = 0;
        ok = ok && platform::writeAllAt(fd, head, sizeof head, at);
        at += sizeof head;

        z_stream inflater{};
        z_stream deflater{};
        ok = ok && inflateInit(&inflater) == Z_OK && deflateInit(&deflater, 6) == Z_OK;
        const auto pack = [&](const std::uint8_t* bytes, std::size_t n, int flush) {
            deflater.next_in = const_cast<Bytef*>(bytes);
            deflater.avail_in = static_cast<uInt>(n);
            for (;;) {
                deflater.next_out = packedOut.data();
                deflater.avail_out = static_cast<uInt>(packedOut.size());
                const int rc = deflate(&deflater, flush);
                const std::size_t made = packedOut.size() - deflater.avail_out;
                ok = ok && rc != Z_STREAM_ERROR && platform::writeAllAt(fd, packedOut.data(), made, at);
                at += made;
                if (!ok || rc == Z_STREAM_END || (flush != Z_FINISH && deflater.avail_out != 0))
                    break;
            }
        };
        std::uint64_t done = 0;
        for (int rc = Z_OK; ok && rc != Z_STREAM_END;) {
            if (inflater.avail_in == 0) {
                const ssize_t got = ::read(in, packedIn.data(), packedIn.size());
                ok = got > 0;
                inflater.next_in = packedIn.data();
                inflater.avail_in = static_cast<uInt>(std::max<ssize_t>(got, 0));
            }
            inflater.next_out = plain.data();
            inflater.avail_out = static_cast<uInt>(plain.size());
            rc = inflate(&inflater, Z_NO_FLUSH);
            ok = ok && (rc == Z_OK || rc == Z_STREAM_END);
            const std::size_t n = plain.size() - inflater.avail_out;
            if (done <= endTag && endTag < done + n) {
                const std::size_t before = endTag - done;
                pack(plain.data(), before, Z_NO_FLUSH);
                pack(tag.data(), tag.size(), Z_NO_FLUSH);
                pack(plain.data() + before, n - before, Z_NO_FLUSH);
            } else {
                pack(plain.data(), n, Z_NO_FLUSH);
            }
            done += n;
        }
        pack(nullptr, 0, Z_FINISH);
        inflateEnd(&inflater);
        deflateEnd(&deflater);
        ok = ok && done == body && ::fsync(fd) == 0;
        if (in >= 0)
            ::close(in);
        if (fd >= 0)
            ok = ::close(fd) == 0 && ok;
        if (!ok)
            state.SkipWithError("floor write failed");
    }
    // What the floor wrote must be the movie a save writes: the length it
    // declares, the tag in it, and about the save's size (out_MB of both).
    const std::vector<std::uint8_t> written = Slurp(target);
    swf::InflateOutcome outcome;
    const std::vector<std::uint8_t> movie =
        written.size() > 8 ? swf::inflateBytes(std::span(written).subspan(8), std::size_t(1) << 30, &outcome)
                           : std::vector<std::uint8_t>{};
    if (!outcome.ended || movie.size() + 8 != swf::le32(written.data() + 4)
        || !std::equal(tag.begin(), tag.end(), movie.end() - 2 - std::ptrdiff_t(tag.size())))
        state.SkipWithError("the floor wrote no annotated movie");
    state.counters["out_MB"] = double(written.size()) / (1 << 20);
}
BENCHMARK(BM_InflateAppendDeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A movie with `n` annotations (1.7 MB of stream at 60000), opened by the
// window and closed again: the list is filled and cleared.
void BM_AnnotationListFillAndClear(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("annotated.swf").toStdString();
    const int n = static_cast<int>(state.range(0));
    const std::size_t streamBytes = writeAnnotatedMovie(path, n);
    TMainForm w;
    for (auto _ : state) {
        w.LoadFlashFile(QString::fromStdString(path));
        if (w.AnnotationListView()->rowCount() != n)
            state.SkipWithError("annotations missing");
        w.LoadFlashFile(QString());
    }
    state.counters["stream_KB"] = double(streamBytes) / 1024;
}
BENCHMARK(BM_AnnotationListFillAndClear)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
