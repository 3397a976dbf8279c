/*
 * Checks how the program finds its folders and a few path helpers, using a throwaway installation
 * on disk. The fixture points AppPaths at a temporary program folder and sets MANTARO_HOME, both
 * of which are state of the whole process, so they are put back after a test. Each test creates
 * just the folders it needs and compares the answer with the expected path.
 */
#include "Platform/Core/AppPaths.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::AppPaths;

namespace {

// A fake installation: <root>/prefix/bin is the program folder,
// <root>/prefix/share/mantaro the installed share folder, <root>/home $MANTARO_HOME.
class AppPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path().toStdString();
        m_bin = m_root / "prefix" / "bin";
        m_share = m_root / "prefix" / "share" / "mantaro";
        m_home = m_root / "home";
        fs::create_directories(m_bin);
        // Overrides the folder of the running test program, which would otherwise decide the
        // answers.
        AppPaths::setProgramDir(m_bin);
        m_savedHome = qgetenv("MANTARO_HOME");
        qputenv("MANTARO_HOME", QByteArray::fromStdString(m_home.string()));
    }
    void TearDown() override
    {
        // An empty path withdraws the override, so later tests see the real program folder again.
        AppPaths::setProgramDir({});
        // A null value means the variable was not set, which differs from set but empty; restoring
        // it as an empty string would change the environment.
        if (m_savedHome.isNull())
            qunsetenv("MANTARO_HOME");
        else
            qputenv("MANTARO_HOME", m_savedHome);
    }

    QTemporaryDir m_tmp;
    fs::path m_root, m_bin, m_share, m_home;
    QByteArray m_savedHome;
};

} // namespace

TEST_F(AppPathsTest, FolderIsTheFirstThatExists)
{
    // Bit values, so that one number tells which folders exist: Home | Share is 5, and the home
    // folder should win.
    enum Where { Home = 1, Program = 2, Share = 4 };
    const struct {
        int exist;
        Where expected;
    } cases[] = {
        {Home | Program | Share, Home}, {Program | Share, Program}, {Home | Share, Home}, {Share, Share},
        {0, Program}, // nothing: the program folder's, so messages name a path
    };
    for (const auto& c : cases) {
        // Clears what the previous case created; a leftover folder of higher rank would decide the
        // next answer.
        for (const fs::path& base : {m_home, m_bin, m_share})
            fs::remove_all(base / "Data");
        if (c.exist & Home)
            fs::create_directories(m_home / "Data");
        if (c.exist & Program)
            fs::create_directories(m_bin / "Data");
        if (c.exist & Share)
            fs::create_directories(m_share / "Data");
        const fs::path expected = (c.expected == Home ? m_home : c.expected == Program ? m_bin : m_share) / "Data";
        EXPECT_EQ(AppPaths::dataDir(), expected) << "folders present: " << c.exist;
    }
}

// The two folders are placed under different roots, which shows that the search is made for each
// name separately.
TEST_F(AppPathsTest, TemplatesAndHelpResolveLikeData)
{
    fs::create_directories(m_share / "Templates");
    fs::create_directories(m_bin / "Help");
    EXPECT_EQ(AppPaths::templatesDir(), m_share / "Templates");
    EXPECT_EQ(AppPaths::helpDir(), m_bin / "Help");
    EXPECT_EQ(AppPaths::resolveFolder("Templates/"), m_share / "Templates") << "the constants' trailing slash";
}

TEST_F(AppPathsTest, MissingMantaroHomeIsIgnored)
{
    // TearDown brings the variable back from m_savedHome.
    qunsetenv("MANTARO_HOME");
    fs::create_directories(m_bin / "Data");
    EXPECT_EQ(AppPaths::dataDir(), m_bin / "Data");
}

// Neither sibling program is created, so the path is expected whether or not the file exists.
TEST_F(AppPathsTest, SiblingProgramsLieInTheProgramFolder)
{
    EXPECT_EQ(AppPaths::programDir(), m_bin);
    EXPECT_EQ(AppPaths::siblingExecutable("kelvo"), m_bin / "kelvo");
    EXPECT_EQ(AppPaths::siblingExecutable("drovane"), m_bin / "drovane");
    AppPaths::setProgramDir({});
    // Ties the test to its binary's name: it must be built as platform_tests.
    EXPECT_TRUE(fs::exists(AppPaths::programDir() / "platform_tests")) << "the running executable's folder";
}

TEST(PathHelpers, BackslashesBecomeSlashes)
{
    EXPECT_EQ(platform::toSlashes("Data\\Default.mzr"), "Data/Default.mzr");
    EXPECT_EQ(platform::toSlashes("Templates\\"), "Templates/");
    EXPECT_EQ(platform::toSlashes("plain/path"), "plain/path");
}

// The cases cover an extension given without its dot, a dot that belongs to a folder name, a bare
// "swf" with no dot, and a longer ending such as .swfx.
TEST(PathHelpers, ExtensionTestIgnoresCase)
{
    const struct {
        const char* file;
        const char* ext;
        bool expected;
    } cases[] = {
        {"movie.swf", ".swf", true},
        {"MOVIE.SWF", ".swf", true},
        {"Movie.Swf", "SWF", true},
        {"movie.swf.bak", ".swf", false},
        {"movie.swfx", ".swf", false},
        {"swf", ".swf", false},
        {"/a.swf/movie", ".swf", false},
        {"script.as", ".as", true},
        {"movie.", ".swf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::hasExtension(c.file, c.ext), c.expected) << c.file << " " << c.ext;
}

TEST(PathHelpers, DefaultStartFolderIsHome)
{
    const QByteArray home = qgetenv("HOME");
    // Both outcomes are covered, since a build machine may have no HOME or one that is not a
    // folder; the root folder is expected then.
    if (!home.isEmpty() && fs::is_directory(home.toStdString()))
        EXPECT_EQ(AppPaths::defaultStartFolder(), fs::path(home.toStdString()));
    else
        EXPECT_EQ(AppPaths::defaultStartFolder(), fs::path("/"));
}
