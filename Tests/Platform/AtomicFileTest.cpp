#include "Platform/Core/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path dir;
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "atomic-XXXXXX").string();
        dir = ::mkdtemp(t.data());
    }
    ~TempFolder() { fs::remove_all(dir); }
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& s)
{
    std::ofstream(p, std::ios::binary) << s;
}

} // namespace

TEST(AtomicFile, CommitReplacesTargetAndKeepsItsMode)
{
    TempFolder t;
    const fs::path target = t.dir / "movie.swf";
    spit(target, "old");
    ::chmod(target.c_str(), 0755);
    platform::AtomicFile f(target);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new bytes", 9));
    EXPECT_EQ(slurp(target), "old") << "target must not change before commit";
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(slurp(target), "new bytes");
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1) << "no partial file left";
}

TEST(AtomicFile, RefusesSourceEqualToTarget)
{
    TempFolder t;
    const fs::path target = t.dir / "a.swf";
    spit(target, "keep");
    fs::create_symlink(target, t.dir / "link.swf");
    for (const fs::path& source : {target, t.dir / "link.swf", t.dir / "." / "a.swf"}) {
        platform::AtomicFile f(target);
        EXPECT_FALSE(f.open(source)) << source;
    }
    EXPECT_EQ(slurp(target), "keep");
}

TEST(AtomicFile, DiscardedOrFailedWriteLeavesTargetByteIdentical)
{
    TempFolder t;
    const fs::path target = t.dir / "a.swf";
    spit(target, "original");
    {
        platform::AtomicFile f(target);
        ASSERT_TRUE(f.open());
        f.write("partial", 7);
    } // destroyed without commit
    EXPECT_EQ(slurp(target), "original");

    // A full disk: writes past the file-size limit fail (EFBIG) rather than
    // the kernel killing the process (the helper itself sees to that); every
    // write after the first failure answers false, commit refuses, and the
    // partial file is gone.
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        platform::AtomicFile f(target);
        ASSERT_TRUE(f.open());
        const std::string big(1 << 16, 'x');
        const bool wrote = f.write(big.data(), big.size());
        const bool committed = f.commit();
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(wrote && committed);
        EXPECT_FALSE(committed);
        EXPECT_FALSE(f.write("y", 1));
    }
    EXPECT_EQ(slurp(target), "original");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1) << "no partial file left";

    // A rename that fails (target is a non-empty folder) leaves nothing behind.
    const fs::path folder = t.dir / "folder";
    fs::create_directory(folder);
    spit(folder / "inside", "x");
    platform::AtomicFile g(folder);
    ASSERT_TRUE(g.open());
    ASSERT_TRUE(g.write("data", 4));
    EXPECT_FALSE(g.commit());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(slurp(folder / "inside"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 2);
}
