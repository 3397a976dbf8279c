#include "Platform/Core/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    struct stat st {};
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

namespace {

// Runs `body` as an ordinary user (nobody) when the tests run as root, so
// that folder permissions apply; answers the body's result.
bool AsOrdinaryUser(const std::function<bool()>& body)
{
    if (::geteuid() != 0)
        return body();
    // The user's own journal of writes in place, as every user has one.
    TempFolder state;
    ::chmod(state.dir.c_str(), 0755);
    (void)!::chown(state.dir.c_str(), 65534, 65534);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_STATE_HOME", state.dir.c_str(), 1);
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && body();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Replace(const fs::path& target, const std::string& content)
{
    platform::AtomicFile f(target);
    return f.open() && f.write(content.data(), content.size()) && f.commit();
}

} // namespace

TEST(AtomicFile, LinksOwnerAndModeOfTheRealFileStay)
{
    TempFolder t;
    const fs::path real = t.dir / "real.swf";
    spit(real, "old");
    ::chmod(real.c_str(), 0640);

    // Through a symbolic link: the real file gets the content, the link stays.
    const fs::path link = t.dir / "link.swf";
    fs::create_symlink("real.swf", link);
    ASSERT_TRUE(Replace(link, "through the link"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(slurp(real), "through the link");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A hard link: both names keep seeing one file.
    const fs::path second = t.dir / "second.swf";
    fs::create_hard_link(real, second);
    ASSERT_TRUE(Replace(second, "both names"));
    EXPECT_EQ(fs::hard_link_count(real), 2u);
    EXPECT_EQ(slurp(real), "both names");
    EXPECT_TRUE(platform::sameFile(real, second));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 3) << "no partial file left";

    // Another user's file, writable by this one: it stays theirs.
    if (::geteuid() == 0) {
        const fs::path theirs = t.dir / "theirs.swf";
        spit(theirs, "root's");
        ::chmod(theirs.c_str(), 0666);
        ::chmod(t.dir.c_str(), 0777);
        EXPECT_TRUE(AsOrdinaryUser([&] { return Replace(theirs, "edited by nobody"); }));
        ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(slurp(theirs), "edited by nobody");
        // And root saving a user's file hands it back.
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        fs::remove(second);
        ASSERT_TRUE(Replace(theirs, "edited by root"));
        ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST(AtomicFile, WritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    TempFolder t;
    const fs::path folder = t.dir / "locked";
    fs::create_directory(folder);
    const fs::path target = folder / "movie.swf";
    spit(target, "old");
    ::chmod(target.c_str(), 0666);
    ::chmod(t.dir.c_str(), 0755);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ::chmod(folder.c_str(), 0555);
    EXPECT_TRUE(AsOrdinaryUser([&] { return Replace(target, "new content"); }));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(slurp(target), "new content");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, PartialFilesOfKilledWritesGoAtTheNextOpen)
{
    TempFolder t;
    const fs::path target = t.dir / "movie.swf";
    spit(target, "old");
    // Left by a killed save (nobody holds it), and one of a save under way.
    const fs::path stale = t.dir / ".movie.swf.Ab12Cd";
    spit(stale, std::string(4096, 'p'));
    platform::AtomicFile busy(target);
    ASSERT_TRUE(busy.open());
    // Names that are not this target's partial files stay.
    const fs::path other = t.dir / ".movie.swf.keep";
    const fs::path another = t.dir / ".other.swf.Ab12Cd";
    spit(other, "x");
    spit(another, "x");

    ASSERT_TRUE(Replace(target, "new"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy.partialPath())) << "a write under way keeps its file";
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(another));
    busy.discard();
}
