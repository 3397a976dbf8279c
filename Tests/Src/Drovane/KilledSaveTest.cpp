// A movie save killed at any step, or cut off by a full disk, leaves the old
// movie or the new one, wherever the file lies; what a kill interrupts in
// the file itself is finished at the next start or open of the movie.

#include "Tests/Src/Drovane/AnnotationFixtures.h"
#include "Tests/Support/KilledSaves.h"

#include "Platform/Core/AtomicFile.h"
#include "Src/Drovane/SwfEmbed.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

using namespace drovanetest;
using namespace testsupport;

namespace {

// Builds a movie of two frames, compressed or plain, and returns it as a string, the type in which
// the tests hold a scene's content, so that whole movies can be compared with ==.
std::string Movie(bool compressed)
{
    swf::SwfBuilder m(6);
    m.stage(200, 100).setBackgroundColor(0x336699);
    m.showFrame().showFrame();
    m.compressed(compressed);
    const Bytes b = m.bytes();
    return std::string(b.begin(), b.end());
}

// Annotations that do not compress, so that the movies are large.
Bytes Annotations(std::uint32_t seed, std::size_t size)
{
    // The fixed seed makes the bytes repeatable: Annotations(2, 210000) inside the save lambdas
    // gives exactly the data that went into newMovie, so a finished save can be compared byte for
    // byte.
    std::mt19937 random(seed);
    Bytes b(size);
    for (auto& c : b)
        c = static_cast<std::uint8_t>(random());
    return b;
}

bool Save(const std::filesystem::path& movie, const Bytes& data, std::string& message)
{
    return SaveAnnotations(movie, data, &message);
}

// The movie with `data` saved into it.
std::string Saved(const std::string& movie, const Bytes& data)
{
    SaveScene scratch(SavePlace::Plain, "scratch.swf", movie);
    std::string message;
    EXPECT_TRUE(Save(scratch.path(), data, message)) << message;
    return scratch.content();
}

// A start of a program (round 0), an open by the name saved under, an open
// by the file's other name.
bool Reopen(const SaveScene& scene, int round)
{
    // Runs in a child process, so the recovery cannot lean on what this test process holds in
    // memory. The result is the child's ok.
    return runInChild(
        [&](std::string&) {
            // Rounds 0, 3, 6 name no file, rounds 1, 4, 7 give the saved name and rounds 2, 5, 8
            // the other name; 40 rounds take each way at least 13 times.
            if (round % 3 == 0)
                return platform::finishInterruptedWrites();
            return platform::finishInterruptedWrites(round % 3 == 1 ? scene.path() : scene.otherName());
        },
        scene.asOrdinaryUser())
        .ok;
}

const SavePlace Places[] = {SavePlace::Plain, SavePlace::HardLink, SavePlace::SymLink, SavePlace::ReadOnlyFolder};

} // namespace

TEST(DrovaneKilledSave, EveryKillLeavesTheOldOrTheNewMovie)
{
    for (const bool compressed : {false, true}) {
        const std::string oldMovie = Saved(Movie(compressed), Annotations(1, 150000));
        // Built from oldMovie and not from a fresh movie, since the save under test starts from
        // oldMovie too and must end in these same bytes.
        const std::string newMovie = Saved(oldMovie, Annotations(2, 210000));
        ASSERT_NE(oldMovie, newMovie);
        for (const SavePlace place : Places) {
            SCOPED_TRACE(std::string(placeName(place)) + (compressed ? ", compressed" : ", plain"));
            SaveScene scene(place, "movie.swf", oldMovie);
            const auto save = [&](std::string& message) { return Save(scene.path(), Annotations(2, 210000), message); };
            // The counting run carries the save out to its end, so the file holds newMovie
            // afterwards and each round below must reset it first.
            const int steps = countWriteSteps(save, scene.asOrdinaryUser());
            ASSERT_GT(steps, 2);
            ASSERT_EQ(scene.content(), newMovie);
            // place * 2 + compressed differs for each pair, so each scene gets its own repeatable
            // series of steps.
            std::mt19937 random(99u + static_cast<unsigned>(place) * 2 + compressed);
            int cutInTheFile = 0;
            for (int round = 0; round < 40; ++round) {
                scene.reset(oldMovie);
                // Gives 1 to steps: with 7 steps a random value of 20 leaves 6 and kills at step
                // 7.
                const int step = 1 + static_cast<int>(random() % static_cast<unsigned>(steps));
                SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
                EXPECT_TRUE(
                    killAtStep(save, scene.asOrdinaryUser(), step, static_cast<std::uint32_t>(random())).killed);
                const std::string left = scene.content();
                // The comparison adds 1 when the file holds neither movie, that is, when the kill
                // fell inside a write to the file itself. It is taken before Reopen finishes the
                // save.
                cutInTheFile += left != oldMovie && left != newMovie;
                ASSERT_TRUE(Reopen(scene, round));
                const std::string now = scene.content();
                EXPECT_TRUE(now == oldMovie || now == newMovie) << "a movie of " << now.size() << " bytes";
                EXPECT_EQ(scene.damage(), "");
            }
            if (place == SavePlace::HardLink || place == SavePlace::ReadOnlyFolder) {
                EXPECT_GT(cutInTheFile, 0) << "no kill landed in the write in place";
            }
            EXPECT_TRUE(
                runInChild([](std::string&) { return platform::finishInterruptedWrites(); }, scene.asOrdinaryUser())
                    .ok);
            EXPECT_TRUE(scene.journalFolderEmpty());
        }
    }
}

TEST(DrovaneKilledSave, AFullDiskAtAnyStepLeavesTheOldOrTheNewMovieAndSaysWhere)
{
    const std::string oldMovie = Saved(Movie(false), Annotations(1, 150000));
    const std::string newMovie = Saved(oldMovie, Annotations(2, 210000));
    for (const SavePlace place : {SavePlace::HardLink, SavePlace::ReadOnlyFolder}) {
        SCOPED_TRACE(placeName(place));
        SaveScene scene(place, "movie.swf", oldMovie);
        const auto save = [&](std::string& message) { return Save(scene.path(), Annotations(2, 210000), message); };
        const int steps = countWriteSteps(save, scene.asOrdinaryUser());
        ASSERT_GT(steps, 2);
        int named = 0;
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("failed at step " + std::to_string(step));
            scene.reset(oldMovie);
            // The process lives on after the failed step, so the save can report; a failure at the
            // last step must count as a failed save too.
            const ChildEnd end = failAtStep(save, scene.asOrdinaryUser(), step, ENOSPC);
            EXPECT_FALSE(end.ok);
            const std::string left = scene.content();
            // The hint to the complete copy is demanded just for a half-written file; with the old
            // or the new movie in place the message is not checked.
            if (left != oldMovie && left != newMovie) {
                ++named;
                EXPECT_NE(end.said.find("the complete new content is in "), std::string::npos) << end.said;
            }
            ASSERT_TRUE(Reopen(scene, 1));
            const std::string now = scene.content();
            EXPECT_TRUE(now == oldMovie || now == newMovie) << "a movie of " << now.size() << " bytes";
            EXPECT_EQ(scene.damage(), "");
        }
        EXPECT_GT(named, 0) << "no failure landed in the write in place";
    }
}
