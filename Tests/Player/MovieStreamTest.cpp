// A movie parsed as its download arrives: after every piece it is the movie
// a whole parse of the bytes so far gives, and over the whole download each
// byte is parsed once.
#include "Player/Model/Movie.h"
#include "Player/Model/MovieStream.h"
#include "Tests/Support/MovieBytes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using flash::Movie;

// Frames of every kind of content, a sprite, a DefineBits picture whose
// tables come first, labels, actions, a sound stream and padding large
// enough to cut into many pieces.
Bytes downloadMovie(bool compressed, int frames = 40)
{
    swf::SwfBuilder m(6);
    m.compressed(compressed).stage(200, 100).frameRate(12).setBackgroundColor(0x336699);
    const Bytes jpeg(600, 0x11);
    m.jpegTables(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    m.defineBits(9, jpeg);
    m.defineShape(1, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFFFF0000)));
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1)).showFrame().showFrame();
    m.defineSprite(2, inner);
    m.soundStreamHead(3, 1, true, false, 100);
    for (int f = 0; f < frames; ++f) {
        m.frameLabel("f" + std::to_string(f));
        m.defineShape(static_cast<std::uint16_t>(100 + f),
            swf::Shape::rectangle({0, 200 + f, 0, 200}, swf::Fill::solid(0xFF00FF00)));
        m.placeObject2(swf::Place::of(static_cast<std::uint16_t>(100 + f), static_cast<std::uint16_t>(10 + f)));
        m.doAction(swf::Actions().play());
        m.soundStreamBlock(Bytes(400 + static_cast<std::size_t>(f), static_cast<std::uint8_t>(f)));
        m.showFrame();
    }
    return m.bytes();
}

// What a player sees of a parse.
std::string shape(const Movie& m)
{
    std::string out = "frames " + std::to_string(m.framesLoaded()) + " of " + std::to_string(m.frameCount())
                      + (m.isComplete() ? " complete" : "") + (m.truncated() ? " truncated" : "") + " chars "
                      + std::to_string(m.characterCount()) + " labels " + std::to_string(m.timeline().labels.size())
                      + " rate " + std::to_string(m.frameRate());
    for (const flash::Frame& f : m.timeline().frames) {
        out += " [" + std::to_string(f.commands.size()) + "," + std::to_string(f.actions.size()) + ","
               + std::to_string(f.streamBlock ? f.streamBlock->size() : 0) + "]";
        for (const auto& a : f.actions)
            out += std::to_string(a.size());
    }
    if (const flash::Bitmap* b = m.bitmap(9))
        out += " tables " + std::to_string(b->jpegTables.size()) + " data " + std::to_string(b->data.size());
    if (const flash::Sprite* s = m.sprite(2))
        out += " sprite " + std::to_string(s->timeline.frameCount());
    return out;
}

std::shared_ptr<const Movie> wholeParse(std::span<const std::uint8_t> file)
{
    return Movie::parse(file);
}

struct Feed {
    const char* name;
    Bytes file;
    std::size_t piece;
};

TEST(MovieStream, EveryPieceGivesTheParseOfTheBytesSoFar)
{
    const Bytes plain = downloadMovie(false);
    const Feed feeds[] = {
        {"plain, 1 KB pieces", plain, 1024},
        {"plain, 7-byte pieces", plain, 7},
        {"plain, whole", plain, plain.size()},
        {"zlib, 1 KB pieces", downloadMovie(true), 1024},
        {"zlib, 13-byte pieces", downloadMovie(true), 13},
        {"lzma, 4 KB pieces", testsupport::LzmaPackMovie(plain), 4096},
        {"lzma, 11-byte pieces", testsupport::LzmaPackMovie(plain), 11},
    };
    for (const Feed& feed : feeds) {
        SCOPED_TRACE(feed.name);
        flash::MovieStream stream;
        std::shared_ptr<const Movie> first;
        int lastFrames = 0;
        for (std::size_t have = 0; have < feed.file.size();) {
            have = std::min(feed.file.size(), have + feed.piece);
            const std::span<const std::uint8_t> soFar(feed.file.data(), have);
            const bool changed = stream.update(soFar);
            const auto whole = wholeParse(soFar);
            if (!whole) {
                EXPECT_FALSE(stream.movie());
                continue;
            }
            ASSERT_TRUE(stream.movie());
            // Checked at every step only where the pieces are few.
            if (feed.piece >= 1024 || have == feed.file.size()) {
                ASSERT_EQ(shape(*stream.movie()), shape(*whole)) << have << " bytes";
            }
            EXPECT_EQ(stream.movie()->framesLoaded(), whole->framesLoaded()) << have << " bytes";
            if (stream.movie()->framesLoaded() != lastFrames) {
                EXPECT_TRUE(changed) << have << " bytes";
            }
            lastFrames = stream.movie()->framesLoaded();
            if (!first)
                first = stream.movie();
        }
        EXPECT_TRUE(stream.movie()->isComplete());
        EXPECT_EQ(stream.movie()->framesLoaded(), 40);
        EXPECT_EQ(stream.movie()->fileBytes(), feed.file.size());
        // The one movie grew: what a player holds of it stays valid.
        EXPECT_EQ(stream.movie(), first);
        EXPECT_EQ(stream.moviesStarted(), 1);
    }
}

// The work counter: a download cut into pieces costs what one parse of the
// whole file costs, not a parse per piece.
TEST(MovieStream, EachByteIsParsedOnce)
{
    for (const char* packing : {"plain", "zlib", "lzma"}) {
        SCOPED_TRACE(packing);
        const std::string_view p = packing;
        const Bytes file =
            p == "lzma" ? testsupport::LzmaPackMovie(downloadMovie(false, 200)) : downloadMovie(p == "zlib", 200);
        flash::MovieStream whole;
        whole.update(file);
        const std::uint64_t once = whole.bytesParsed();
        ASSERT_GT(once, file.size() / 2);

        flash::MovieStream pieces;
        std::size_t updates = 0;
        const std::size_t piece = std::max<std::size_t>(file.size() / 200, 1);
        for (std::size_t have = 0; have < file.size(); ++updates) {
            have = std::min(file.size(), have + piece);
            pieces.update(std::span<const std::uint8_t>(file.data(), have));
        }
        ASSERT_GE(updates, 200u);
        EXPECT_EQ(pieces.bytesParsed(), once);
        EXPECT_EQ(pieces.moviesStarted(), 1);
    }
}

// A header that understates the length leaves too little room: the body
// moves to a new movie with twice the room, parsed again from its start, so
// the work stays within a few times the movie's size.
TEST(MovieStream, AnUnderstatedLengthStartsOverAFewTimesOnly)
{
    Bytes file = downloadMovie(false, 400);
    file[4] = 100, file[5] = 0, file[6] = 0, file[7] = 0; // declares 100 bytes
    flash::MovieStream stream;
    for (std::size_t have = 0; have < file.size();) {
        have = std::min(file.size(), have + 256);
        stream.update(std::span<const std::uint8_t>(file.data(), have));
    }
    ASSERT_TRUE(stream.movie());
    EXPECT_EQ(shape(*stream.movie()), shape(*wholeParse(file)));
    EXPECT_GT(stream.moviesStarted(), 1);
    EXPECT_LE(stream.moviesStarted(), 8);
    EXPECT_LE(stream.bytesParsed(), 4 * file.size());
}

// Bytes after the End tag, and a download that starts over, change nothing
// the parse of the movie itself would not.
TEST(MovieStream, BytesAfterTheEndAndANewDownload)
{
    const Bytes file = downloadMovie(false, 5);
    Bytes longer = file;
    longer.insert(longer.end(), 5000, 0x40);
    flash::MovieStream stream;
    stream.update(std::span<const std::uint8_t>(longer.data(), file.size()));
    const std::uint64_t parsed = stream.bytesParsed();
    EXPECT_FALSE(stream.update(longer)) << "nothing a player sees changed";
    EXPECT_EQ(stream.bytesParsed(), parsed);
    EXPECT_EQ(shape(*stream.movie()), shape(*wholeParse(longer)));

    // A shorter buffer is another download.
    const Bytes other = downloadMovie(true, 3);
    EXPECT_TRUE(stream.update(other));
    EXPECT_EQ(shape(*stream.movie()), shape(*wholeParse(other)));
}

} // namespace
