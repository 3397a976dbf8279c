// A script save killed at any step, or cut off by a full disk, leaves the
// old script or the new one, wherever the file lies; what a kill interrupts
// in the file itself is finished when the script is next opened.

#include "Src/Kelvo/TextFile.h"
#include "Tests/Support/KilledSaves.h"

#include "Platform/Core/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

using namespace testsupport;

namespace {

std::string Script(char stamp, int lines)
{
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "trace(\"line " + std::to_string(i) + " " + std::string(40, stamp) + "\");\r\n";
    return s;
}

const SavePlace Places[] = {SavePlace::Plain, SavePlace::HardLink, SavePlace::SymLink, SavePlace::ReadOnlyFolder};

std::function<bool(std::string&)> SaveOf(const SaveScene& scene, const std::string& content)
{
    const QString path = QString::fromStdString(scene.path().string());
    return [path, content](std::string& message) {
        const kelvo::TextFileResult r = kelvo::writeTextFile(path, QByteArray::fromStdString(content));
        message = r.error.toStdString();
        return r.ok;
    };
}

// Kelvo's open of the script, by the name the user gave.
bool OpenScript(const SaveScene& scene, bool otherName)
{
    const auto path = QString::fromStdString((otherName ? scene.otherName() : scene.path()).string());
    return runInChild(
        [&](std::string&) {
            QByteArray bytes;
            kelvo::TextFormat format;
            return kelvo::readTextFile(path, bytes, format).ok;
        },
        scene.asOrdinaryUser())
        .ok;
}

} // namespace

TEST(KelvoKilledSave, EveryKillOrFullDiskLeavesTheOldOrTheNewScriptAndSaysWhere)
{
    const std::string oldScript = Script('o', 3000), newScript = Script('n', 4200);
    for (const SavePlace place : Places) {
        SCOPED_TRACE(placeName(place));
        SaveScene scene(place, "script.as", oldScript);
        const auto save = SaveOf(scene, newScript);
        const int steps = countWriteSteps(save, scene.asOrdinaryUser());
        ASSERT_GT(steps, 2);
        ASSERT_EQ(scene.content(), newScript);
        std::mt19937 random(1234u + static_cast<unsigned>(place));
        int cutInTheFile = 0;
        for (int round = 0; round < 40; ++round) {
            scene.reset(oldScript);
            const int step = 1 + static_cast<int>(random() % static_cast<unsigned>(steps));
            SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
            EXPECT_TRUE(killAtStep(save, scene.asOrdinaryUser(), step, static_cast<std::uint32_t>(random())).killed);
            const std::string left = scene.content();
            cutInTheFile += left != oldScript && left != newScript;
            // Half the opens by the other name of the file.
            ASSERT_TRUE(OpenScript(scene, round % 2 == 1));
            const std::string now = scene.content();
            EXPECT_TRUE(now == oldScript || now == newScript) << "a script of " << now.size() << " bytes";
            EXPECT_EQ(scene.damage(), "");
        }
        if (place == SavePlace::HardLink || place == SavePlace::ReadOnlyFolder) {
            EXPECT_GT(cutInTheFile, 0) << "no kill landed in the write in place";
        }
        // A full disk at each step.
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("failed at step " + std::to_string(step));
            scene.reset(oldScript);
            const ChildEnd end = failAtStep(save, scene.asOrdinaryUser(), step, ENOSPC);
            EXPECT_FALSE(end.ok);
            EXPECT_NE(end.said.find("No space left on device"), std::string::npos) << end.said;
            const std::string left = scene.content();
            if (left != oldScript && left != newScript) {
                // The message names the complete new script.
                const std::size_t at = end.said.find("the complete new content is in ");
                ASSERT_NE(at, std::string::npos) << end.said;
            }
            ASSERT_TRUE(OpenScript(scene, false));
            const std::string now = scene.content();
            EXPECT_TRUE(now == oldScript || now == newScript) << "a script of " << now.size() << " bytes";
            EXPECT_EQ(scene.damage(), "");
        }
        platform::finishInterruptedWrites();
        EXPECT_TRUE(scene.journalFolderEmpty());
    }
}
