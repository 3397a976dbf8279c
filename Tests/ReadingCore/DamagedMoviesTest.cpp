// One damaged movie, four readers: the file list's header facts, the tag
// walk, the extraction and the player must give the same account of it,
// by the truncation rule of Engine/SwfStream.h: a tag that is not all there
// is refused and ends the tag stream (the movie counts as truncated, what
// came before stands); a bad record inside a well-framed tag drops that
// record only.

// The builder comes first: its writer has a function named like Qt's emit
// keyword macro.
#include "Tools/Fixtures/SwfBuilder.h"

#include "Engine/Dumper.h"
#include "Engine/InputScript.h"
#include "Player/Model/Movie.h"
#include "Src/Mantaro/Model/HeaderFactsCache.h"
#include "Tests/Support/MovieBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace mantaro;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kFirstImage = 1, kShape = 2, kLastImage = 3;

// Two frames: an image and a shape filled with it, then a second image.
// `badShape` gives the shape a fill of unknown type inside a well-framed tag.
swf::SwfBuilder Movie(bool badShape)
{
    swf::SwfBuilder b(6);
    b.stage(550, 400).frameRate(12);
    b.defineBitsLossless(kFirstImage, swf::LosslessImage::solid(4, 4, 0xFF336699));
    if (badShape)
        b.tag(stagDefineShape, {kShape, 0, /* RECT */ 0, /* fills */ 1, 0x07, 0xFF, 0, 0, /* lines */ 0, 0, 0});
    else
        b.defineShape(kShape, swf::Shape::rectangle({0, 2000, 0, 2000}, swf::Fill::bitmap(kFirstImage)));
    b.placeObject(kShape, 1);
    b.showFrame();
    b.defineBitsLossless(kLastImage, swf::LosslessImage::solid(8, 8, 0xFF00FF00));
    b.showFrame();
    return b;
}

// The header's length follows the damage: these movies break inside their
// tag stream, not at a length the header already gets wrong.
Bytes Cut(Bytes movie, std::size_t size)
{
    movie.resize(size);
    testsupport::SetMovieLength(movie);
    return movie;
}

struct Case {
    const char* name;
    Bytes bytes;
    bool truncated;                 // the tag stream broke off
    std::set<std::uint16_t> images; // the images everyone finds
    bool shape;                     // the shape stands
    std::uint32_t badRecords;
};

std::vector<Case> Cases()
{
    const swf::SwfBuilder good = Movie(false);
    const Bytes intact = good.bytes();
    const std::size_t last = good.offsetsOf(stagDefineBitsLossless).back();
    const std::size_t afterLast = good.offsetsOf(stagShowFrame).back();

    // The last image's header claims far more than the file holds.
    swf::SwfBuilder pastEnd(6);
    pastEnd.stage(550, 400).frameRate(12);
    {
        const swf::SwfBuilder first = Movie(false);
        const Bytes all = first.bytes();
        const Bytes tags(all.begin() + static_cast<std::ptrdiff_t>(first.headerSize()),
            all.begin() + static_cast<std::ptrdiff_t>(last));
        pastEnd.rawBytes(tags);
        pastEnd.rawBytes(std::vector<std::uint8_t>{0x3F, 0x05, 0xFF, 0xFF, 0xFF, 0x7F, kLastImage, 0, 5, 8, 0});
        pastEnd.showFrame();
    }

    return {
        {"intact", intact, false, {kFirstImage, kLastImage}, true, 0},
        {"truncated tag header", Cut(intact, afterLast + 1), true, {kFirstImage, kLastImage}, true, 0},
        {"truncated body", Cut(intact, last + 10), true, {kFirstImage}, true, 0},
        {"length past the end", pastEnd.bytes(), true, {kFirstImage}, true, 0},
        {"bad record inside a good tag", Movie(true).bytes(), false, {kFirstImage, kLastImage}, false, 1},
    };
}

TEST(DamagedMovies, EveryReaderAgreesWithTheTruncationRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("movie.swf"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size()));
        }

        // The file list: the header is whole in every case.
        const HeaderFacts facts = readHeaderFacts(path);
        EXPECT_EQ(facts.kind, 1);
        EXPECT_TRUE(facts.readOk);
        EXPECT_EQ(facts.width, 550);
        EXPECT_EQ(facts.height, 400);
        EXPECT_EQ(facts.frameRate, 12);
        EXPECT_FALSE(facts.lengthMismatch);

        // The tag walk.
        CInputScript walk;
        ASSERT_TRUE(walk.ParseFileKeep(QFile::encodeName(path).toStdString()));
        EXPECT_EQ(walk.m_walkOverrun, c.truncated);
        EXPECT_EQ(walk.WalkBadRecords(), c.badRecords);
        EXPECT_EQ(walk.ShapeList().size(), c.shape ? 1u : 0u);
        std::set<std::uint16_t> walked;
        for (const std::uint32_t offset : walk.m_DefineBitsLosslessList) {
            dump::TagView tag;
            ASSERT_TRUE(dump::tagAt(walk.Bytes(), offset, tag));
            walked.insert(dump::tagId(walk.Bytes(), tag));
        }
        EXPECT_EQ(walked, c.images);

        // The extraction writes exactly the images the walk found.
        std::size_t written = 0;
        for (const std::uint32_t offset : walk.m_DefineBitsLosslessList) {
            const auto out = std::filesystem::path(QFile::encodeName(dir.path()).toStdString())
                             / ("image" + std::to_string(offset) + ".bmp");
            written += DumpImage(&walk, offset, out).isWritten() ? 1 : 0;
        }
        EXPECT_EQ(written, c.images.size());

        // The player.
        const auto movie = flash::Movie::parse(flash::Bytes(c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->truncated(), c.truncated);
        EXPECT_EQ(movie->isComplete(), !c.truncated);
        for (const std::uint16_t id : {kFirstImage, kLastImage})
            EXPECT_EQ(movie->bitmap(id) != nullptr, c.images.count(id) == 1) << "image " << id;
        EXPECT_EQ(movie->character(kShape) != nullptr, c.shape);
    }
}

} // namespace
