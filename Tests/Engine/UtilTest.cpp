// Start-up player check, starting programs, and the folder test.

#include "Engine/Constants.h"
#include "Engine/Util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace swf;

namespace {

// Scripted answers and a record of what the check asked and showed.
struct FlashCheckScript {
    // The two tests that answer yes leave this at its default, which must count as a missing
    // player for the question to come up.
    swf::PlayerComponentInfo info;
    bool answerYes = false;
    std::optional<bool> installerStarts; // unset: really try to start it
    int questions = 0;
    int errors = 0;
    std::string caption, text, errorText;
    std::filesystem::path ranProgram;
    std::vector<std::string> ranArgs;

    // The hooks point back into this object, so it must outlive them. Whether the installer is
    // scripted is settled here, so installerStarts has to be set before the call; info and
    // answerYes are read when the check asks.
    swf::FlashCheckHooks hooks(const std::filesystem::path& folder)
    {
        swf::FlashCheckHooks h;
        h.programFolder = folder;
        h.probe = [this] { return info; };
        h.askYesNo = [this](std::string_view c, std::string_view t) {
            ++questions;
            // Copied into strings, since the views need not outlive the callback.
            caption = c;
            text = t;
            return answerYes;
        };
        h.showError = [this](std::string_view, std::string_view t) {
            ++errors;
            errorText = t;
        };
        if (installerStarts) {
            h.runInstaller = [this](const std::filesystem::path& p, const std::vector<std::string>& args) {
                ranProgram = p;
                ranArgs = args;
                return *installerStarts;
            };
        }
        return h;
    }
};

struct ProbeCase {
    const char* name;
    swf::PlayerComponentInfo info;
    bool asks;
};

class FlashPlayerProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(FlashPlayerProbe, AsksOnlyForAMissingOrOldPlayer)
{
    FlashCheckScript script;
    script.info = GetParam().info;
    script.answerYes = false;
    // The folder need not exist: the answer is no, so no installer is looked for.
    const bool goOn = swf::CheckFlashPlayer(script.hooks("/nonexistent"));
    EXPECT_EQ(script.questions, GetParam().asks ? 1 : 0);
    // Declining ends the program; no question means start-up goes on.
    EXPECT_EQ(goOn, !GetParam().asks);
    if (GetParam().asks) {
        EXPECT_EQ(script.caption, swf::PRODUCT_TITLE);
        EXPECT_EQ(script.text, swf::MSG_OLD_FLASH_PLAYER);
    }
    EXPECT_EQ(script.errors, 0);
}

// The limit falls between 5.99 and 6.0: packed as in the built-in check below, 5.99 is 327779 and
// 6.0 is 393216. A missing file asks even at version 9, while a player without version data passes
// in spite of its zeros. The names become part of the test names, so they must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, FlashPlayerProbe,
    testing::Values(ProbeCase{"None", {false, false, false, 0, 0}, true},
        ProbeCase{"Version5", {true, true, true, 5, 0}, true},
        ProbeCase{"Version5_99", {true, true, true, 5, 99}, true},
        ProbeCase{"Version6", {true, true, true, 6, 0}, false}, ProbeCase{"Version7", {true, true, true, 7, 0}, false},
        ProbeCase{"RegisteredFileMissing", {true, false, true, 9, 0}, true},
        ProbeCase{"NoVersionResource", {true, true, false, 0, 0}, false}),
    [](const testing::TestParamInfo<ProbeCase>& row) { return row.param.name; });

TEST(FlashPlayerCheck, BuiltInPlayerPassesSilently)
{
    swf::FlashCheckHooks hooks;
    int asked = 0;
    // The counter is the real proof of silence; a true result could also follow from a yes and an
    // installer that started.
    hooks.askYesNo = [&](std::string_view, std::string_view) { return ++asked, true; };
    EXPECT_TRUE(swf::CheckFlashPlayer(hooks));
    EXPECT_EQ(asked, 0);
    const swf::PlayerComponentInfo info = swf::builtInPlayerInfo();
    // Major version in the upper 16 bits, minor in the lower, so one comparison orders both.
    EXPECT_GE((info.major << 16) | info.minor, swf::MIN_FLASH_PLAYER_VERSION);
}

TEST(FlashPlayerCheck, YesRunsTheQuietInstallerFromTheProgramFolder)
{
    FlashCheckScript script;
    script.answerYes = true;
    script.installerStarts = true;
    EXPECT_TRUE(swf::CheckFlashPlayer(script.hooks("/opt/mantaro")));
    EXPECT_EQ(script.ranProgram, std::filesystem::path("/opt/mantaro/InstallFlashPlayer6AX.exe"));
    EXPECT_EQ(script.ranArgs, std::vector<std::string>{"/Q"});
    EXPECT_EQ(script.errors, 0);
}

TEST(FlashPlayerCheck, YesWithNoInstallerShowsTheErrorAndEnds)
{
    // A fresh folder guarantees that no installer is there to be found.
    QTemporaryDir empty;
    FlashCheckScript script;
    script.answerYes = true; // the real RunAndWait finds nothing to start
    EXPECT_FALSE(swf::CheckFlashPlayer(script.hooks(empty.path().toStdString())));
    EXPECT_EQ(script.errors, 1);
    EXPECT_EQ(script.errorText, swf::MSG_FLASH_INSTALL_FAILED);
}

TEST(RunAndWait, MissingProgramIsNotStartedInEitherMode)
{
    for (const bool block : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(swf::RunAndWait("/nonexistent/program", {}, block));
        EXPECT_FALSE(swf::RunAndWait("no-such-program-anywhere", {}, block));
        // A program that is missing must be reported at once, not waited for. The two names cover
        // a full path and a lookup by bare name.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(RunAndWait, ReportsTheExitInBothModes)
{
    for (const bool block : {true, false}) {
        // Code 3 cannot be mistaken for a result left at zero.
        const swf::RunResult ok = swf::RunProcess("/bin/sh", {"-c", "exit 3"}, block);
        EXPECT_TRUE(ok.started);
        EXPECT_TRUE(ok.exited);
        EXPECT_EQ(ok.exitCode, 3);
        EXPECT_TRUE(swf::RunAndWait("true", {}, block)); // looked up in PATH
    }
}

TEST(RunAndWait, ArgumentsPassUnsplitAndUnquoted)
{
    QTemporaryDir dir;
    const std::string out = dir.filePath("args.txt").toStdString();
    const std::string tricky = "a \"quoted\" arg; $(rm -rf x) 'and' *";
    // With sh -c the first argument after the script becomes $0, here the output file, and the
    // rest become "$@". printf repeats its format for each, so the tricky string and the empty one
    // give two bars; a split argument would add more and a dropped empty one would lose one.
    ASSERT_TRUE(swf::RunAndWait("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, tricky, ""}, true));
    std::ifstream in(out);
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, tricky + "||");
}

TEST(RunAndWait, NonBlockingWaitKeepsPumping)
{
    std::atomic<int> pumps{0};
    // The callback has to run at least twice during the 0.35 seconds, so a single call at the
    // start or the end is not enough.
    EXPECT_TRUE(swf::RunAndWait("/bin/sleep", {"0.35"}, false, [&] { ++pumps; }));
    EXPECT_GE(pumps.load(), 2);
}

TEST(RunAndWait, NoDescriptorsLeakToTheProgram)
{
    QTemporaryDir dir;
    const std::string out = dir.filePath("fds.txt").toStdString();
    // A file opened this way stays open across exec unless the starter closes it, and then it
    // would show in the listing. It is closed only after the program has finished.
    std::FILE* held = std::fopen(dir.filePath("held").toStdString().c_str(), "w");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(swf::RunAndWait("/bin/sh", {"-c", "ls /proc/self/fd > \"$0\"", out}, true));
    std::fclose(held);
    std::ifstream in(out);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    // 0, 1, 2, the output redirection and the one ls opens for the listing.
    EXPECT_LE(count, 5);
}

struct FolderCase {
    const char* path;
    bool network;
};

TEST(CheckFolderPath, NetworkPathsAreRefusedWithTheMessage)
{
    // Two leading slashes of either kind or a scheme other than file make a path a network one; a
    // double slash further in does not.
    const FolderCase cases[] = {
        {"\\\\server\\share\\folder", true},
        {"//server/share/folder", true},
        {"smb://server/share", true},
        {"sftp://host/home", true},
        {"/home//user", false},
        {"file:///tmp", false},
        {"/tmp", false},
        {"relative/path", false},
    };
    for (const FolderCase& c : cases) {
        int shown = 0;
        std::string text;
        const bool ok = swf::CheckFolderPath(c.path, [&](std::string_view t) {
            ++shown;
            text = t;
        });
        EXPECT_EQ(swf::IsNetworkPath(c.path), c.network) << c.path;
        EXPECT_EQ(shown, c.network ? 1 : 0) << c.path;
        // For local paths the result is left unchecked, as it depends on which folders the machine
        // has.
        if (c.network) {
            EXPECT_FALSE(ok) << c.path;
            EXPECT_EQ(text, swf::MSG_MAP_NETWORK_DRIVE);
        }
    }
}

TEST(CheckFolderPath, TellsWhetherALocalFolderExists)
{
    QTemporaryDir dir;
    int shown = 0;
    auto count = [&](std::string_view) { ++shown; };
    // Only an existing folder gives true. A missing one, a plain file and an empty path give false
    // without the message, which is kept for network paths.
    EXPECT_TRUE(swf::CheckFolderPath(dir.path().toStdString(), count));
    EXPECT_FALSE(swf::CheckFolderPath(dir.filePath("missing").toStdString(), count));
    const std::string file = dir.filePath("plain.txt").toStdString();
    std::ofstream(file) << "x";
    EXPECT_FALSE(swf::CheckFolderPath(file, count));
    EXPECT_FALSE(swf::CheckFolderPath("", count));
    EXPECT_EQ(shown, 0);
}

} // namespace
