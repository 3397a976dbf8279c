// Real movies: an annotation with one object of every kind is stored in each
// movie of the sample corpus and read back equal, and the movie still parses
// and shows its first frame exactly as before.

#include "Tests/Support/Corpus.h"
#include "Tests/Src/Drovane/AnnotationFixtures.h"

#include "Src/Drovane/SwfEmbed.h"

#include "Player/Model/Movie.h"
#include "Player/PlayerCore.h"
#include "Player/Display/Stage.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace drovanetest;

namespace {

// Gives a null image, and leaves *frames as it was, if the movie does not parse; the caller sets
// its own start values for that reason.
QImage FirstFrame(const Bytes& bytes, int* frames)
{
    auto movie = flash::Movie::parse(std::span<const std::uint8_t>(bytes));
    if (!movie)
        return {};
    *frames = movie->frameCount();
    flash::RenderOptions options;
    // Plain, unsmoothed edges are enough here, as the two renderings are only compared with each
    // other.
    options.antialias = false;
    return flash::renderFrame(*movie, 0, QSize(160, 120), options);
}

} // namespace

// The same annotation goes into a scratch copy of each movie, is read back through a new embed
// object, and the first frame is rendered from the bytes before and after.
TEST(AnnotatedCorpus, EveryMovieKeepsItsPictureAndItsAnnotation)
{
    MANTARO_REQUIRE_CORPUS();
    const auto corpus = testsupport::corpusDir();
    std::vector<std::filesystem::path> movies;
    for (const char* folder : {"formats", "visual"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(corpus / folder))
            if (e.is_regular_file() && e.path().extension() == ".swf")
                movies.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes runs repeatable.
    std::sort(movies.begin(), movies.end());
    ASSERT_GT(movies.size(), 100u);

    TestHost host;
    QTemporaryDir dir;
    TFlashAnnotationQueue queue;
    queue.GraphicManager = &host;
    AddEveryKind(queue.Add(0, "Every kind").Objects, host, dir);
    queue.Add(3, "Second").Text = "More text";
    TMemoryStream stream;
    queue.SaveToStream(stream);
    const Bytes annotation = stream.Bytes();

    int stored = 0, refused = 0;
    for (const auto& source : movies) {
        SCOPED_TRACE(source.string());
        const Bytes original = ReadFile(source);
        // One scratch file is overwritten for each movie, so the corpus itself is only read.
        const auto path = std::filesystem::path(dir.path().toStdString()) / "movie.swf";
        WriteFile(path, original);

        TSwfEmbed embed;
        embed.SetMovie(path);
        auto* s = embed.GetAnnotationStream();
        if (!s) {
            // Only movies the annotator cannot take: LZMA bodies, or a
            // length field that differs from the file.
            TSwfParser parser(path);
            const bool lzma = original.size() > 3 && original[0] == 'Z';
            parser.ReadHeader();
            EXPECT_TRUE(lzma || parser.HasLengthMismatch() || parser.GetFileKind() == swf::skCSWF);
            // A refused movie must be left byte for byte as it was.
            EXPECT_EQ(ReadFile(path), original);
            ++refused;
            continue;
        }
        // Written from the start and then cut at the new end, so that nothing remains of a longer
        // annotation the movie may already hold.
        s->Rewind();
        s->WriteBytes(annotation);
        s->Truncate();
        ASSERT_TRUE(embed.Commit(true));
        ++stored;

        const Bytes annotated = ReadFile(path);
        // The first signature byte tells how the body is compressed, and storing must not change
        // that.
        EXPECT_EQ(annotated[0], original[0]);
        const auto back = [&] {
            TSwfEmbed e;
            e.SetMovie(path);
            auto* r = e.GetAnnotationStream();
            // Copied before the embed object is committed and destroyed, since r points into it.
            Bytes b = r ? r->Bytes() : Bytes{};
            e.Commit(false);
            return b;
        }();
        ASSERT_EQ(back, annotation);
        TFlashAnnotationQueue read;
        read.GraphicManager = &host;
        TMemoryStream in(back);
        read.LoadFromStream(in);
        TMemoryStream out;
        read.SaveToStream(out);
        EXPECT_EQ(out.Bytes(), annotation);

        // Different start values, so a frame count that was never filled in cannot pass as equal.
        int framesBefore = -1, framesAfter = -2;
        const QImage before = FirstFrame(original, &framesBefore);
        const QImage after = FirstFrame(annotated, &framesAfter);
        // A movie that could not be shown before must not count as a failure, but it has to stay
        // that way.
        EXPECT_EQ(before.isNull(), after.isNull());
        if (!before.isNull()) {
            EXPECT_EQ(framesAfter, framesBefore);
            EXPECT_TRUE(before == after);
        }
    }
    std::printf("annotated %d movies, %d refused\n", stored, refused);
    EXPECT_GT(stored, 150);
}
