/*
 * Runs a save in a forked child that is killed, or made to fail, at a chosen write step, and lets
 * the parent inspect what is left on disk. countWriteSteps() tells how many steps a save has;
 * killAtStep() and failAtStep() then aim at one of them. The child gets its plan after the fork,
 * so the parent's counters never change. A SaveScene must exist before the fork, because the child
 * inherits the environment variables it redirects.
 */
#include "Tests/Support/KilledSaves.h"

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/TempArea.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Serves as both user and group id of the ordinary user.
constexpr uid_t Nobody = 65534;

// The child's plan, set before the fork.
int g_step = 0;
// Counted from 1, since the hooks add to g_step before they compare.
int g_at = 0;
int g_error = 0;
// Set once a data write was shortened: the next hook call kills the process.
bool g_killNext = false;
std::mt19937 g_cut;

// A hook that returns 0 lets the step go ahead.
int countStep(platform::WriteStep, std::size_t&)
{
    ++g_step;
    return 0;
}

// Dies before the chosen step, except at a data write of more than one byte: that one is cut short
// and carried out, and the kill comes at the next step. With 100 bytes the cut leaves 1 to 99, as
// if the process had died in the middle of the write.
int killStep(platform::WriteStep step, std::size_t& size)
{
    if (g_killNext || ++g_step < g_at)
        return g_killNext ? (::raise(SIGKILL), 0) : 0;
    // A size of 1 cannot be cut, and the remainder by size - 1 would divide by zero.
    if (step == platform::WriteStep::Data && size > 1) {
        size = 1 + g_cut() % (size - 1);
        g_killNext = true;
        return 0;
    }
    ::raise(SIGKILL);
    return 0;
}

// Only the chosen step gets the error; later ones go ahead, so the save can clean up.
int failStep(platform::WriteStep, std::size_t&)
{
    return ++g_step == g_at ? g_error : 0;
}

void writeFile(const fs::path& p, const std::string& content)
{
    // In place: the file keeps its inode, so its links stay.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, content.data(), content.size());
    ::close(fd);
}

} // namespace

const char* placeName(SavePlace place)
{
    switch (place) {
    case SavePlace::Plain: return "plain file";
    case SavePlace::HardLink: return "hard link";
    case SavePlace::SymLink: return "symbolic link";
    case SavePlace::ReadOnlyFolder: return "read-only folder";
    }
    return "?";
}

SaveScene::SaveScene(SavePlace place, const std::string& name, const std::string& content) : m_place(place)
{
    // mkdtemp() fills in the X's in place, so it needs a string it may change. It makes the folder
    // for its owner alone; the chmod after it lets the ordinary user in.
    std::string t = (fs::temp_directory_path() / "killed-save-XXXXXX").string();
    m_root = ::mkdtemp(t.data());
    ::chmod(m_root.c_str(), 0755);
    m_state = m_root / "state";
    m_folder = m_root / "files";
    fs::create_directories(m_state);
    fs::create_directories(m_folder);
    // Root is not held back by permission bits, so as root the read-only case only means something
    // when the save runs as the ordinary user.
    m_ordinary = place == SavePlace::ReadOnlyFolder && ::geteuid() == 0;
    if (const char* old = std::getenv("XDG_STATE_HOME")) {
        m_hadState = true;
        m_oldState = old;
    }
    ::setenv("XDG_STATE_HOME", m_state.c_str(), 1);
    // The working files of saves (killed ones leave theirs) go to the
    // scene's own temporary folder, one the ordinary user may write.
    const fs::path temp = m_root / "temp";
    fs::create_directories(temp);
    if (const char* old = std::getenv("TMPDIR")) {
        m_hadTemp = true;
        m_oldTemp = old;
    }
    ::setenv("TMPDIR", temp.c_str(), 1);
    platform::TempArea::remove();
    const fs::path real = m_folder / name;
    writeFile(real, content);
    // m_path is the name to save under and m_other another way to the same file. They differ only
    // for links.
    m_path = m_other = real;
    switch (place) {
    case SavePlace::Plain:
    case SavePlace::ReadOnlyFolder: break;
    case SavePlace::HardLink:
        m_other = m_root / ("second-" + name);
        fs::create_hard_link(real, m_other);
        break;
    case SavePlace::SymLink:
        m_path = m_root / ("link-" + name);
        fs::create_symlink(real, m_path);
        break;
    }
    if (m_ordinary) {
        (void)!::chown(m_state.c_str(), Nobody, Nobody);
        (void)!::chown(temp.c_str(), Nobody, Nobody);
        (void)!::chown(m_folder.c_str(), Nobody, Nobody);
        (void)!::chown(real.c_str(), Nobody, Nobody);
    }
    // Comes last, because files can no longer be created in the folder after this.
    if (place == SavePlace::ReadOnlyFolder)
        ::chmod(m_folder.c_str(), 0555);
}

// Write permission comes back first, or the folder's content could not be removed.
SaveScene::~SaveScene()
{
    ::chmod(m_folder.c_str(), 0755);
    if (m_hadState)
        ::setenv("XDG_STATE_HOME", m_oldState.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    platform::TempArea::remove();
    if (m_hadTemp)
        ::setenv("TMPDIR", m_oldTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // With an error code the removal does not throw, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void SaveScene::reset(const std::string& content)
{
    // Writes into the existing file, so it needs no write permission on the folder and keeps a
    // hard link intact.
    writeFile(m_other, content);
}

std::string SaveScene::content() const
{
    std::ifstream in(m_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool SaveScene::journalFolderEmpty() const
{
    std::error_code ec;
    // is_empty() gives false for a missing folder, so the second test makes that count as empty.
    return fs::is_empty(m_state / "Vorlane" / "Journal", ec) || !fs::exists(m_state / "Vorlane" / "Journal");
}

// Returns an empty text when the links are intact and no journal is left, otherwise the first
// damage found.
std::string SaveScene::damage() const
{
    std::error_code ec;
    if (m_place == SavePlace::HardLink
        && (fs::hard_link_count(m_path, ec) != 2 || !fs::equivalent(m_path, m_other, ec)))
        return "the two names are no longer one file";
    // symlink_status() looks at the link itself and does not follow it.
    if (m_place == SavePlace::SymLink && !fs::is_symlink(fs::symlink_status(m_path, ec)))
        return "the link was replaced by a file";
    const fs::path journal = m_state / "Vorlane" / "Journal";
    for (fs::directory_iterator it(journal, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".journal")
            return "the journal still holds " + it->path().filename().string();
    return {};
}

// The child sends its message through a pipe and its result as the exit status. It leaves by
// _exit(), so exit handlers inherited from the test program do not run twice.
ChildEnd runInChild(const std::function<bool(std::string&)>& body, bool ordinary)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string message;
        // The group goes first: once the user is changed, the right to change the group is gone.
        const bool ok = (!ordinary || (::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)) && body(message);
        (void)!::write(fds[1], message.data(), message.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    ChildEnd end;
    char buffer[4096];
    // Read to the end before waiting, as a child blocked on a full pipe would never exit. The end
    // is only seen because the parent closed its own writing side.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        end.said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return end;
}

// Gives -1 if the save fails, since a count from a broken run is no use for choosing steps.
int countWriteSteps(const std::function<bool(std::string&)>& save, bool ordinary)
{
    const ChildEnd end = runInChild(
        [&](std::string& message) {
            g_step = 0;
            platform::setWriteStepHook(countStep);
            const bool ok = save(message);
            // The count travels in place of the save's own message.
            message = std::to_string(g_step);
            return ok;
        },
        ordinary);
    return end.ok ? std::atoi(end.said.c_str()) : -1;
}

// The same seed cuts a data write at the same place again. A step beyond the last one kills
// nothing, and the save ends normally.
ChildEnd killAtStep(const std::function<bool(std::string&)>& save, bool ordinary, int step, std::uint32_t seed)
{
    return runInChild(
        [&](std::string& message) {
            g_step = 0;
            g_at = step;
            g_killNext = false;
            g_cut.seed(seed);
            platform::setWriteStepHook(killStep);
            return save(message);
        },
        ordinary);
}

ChildEnd failAtStep(const std::function<bool(std::string&)>& save, bool ordinary, int step, int error)
{
    return runInChild(
        [&](std::string& message) {
            g_step = 0;
            g_at = step;
            g_error = error;
            platform::setWriteStepHook(failStep);
            return save(message);
        },
        ordinary);
}

} // namespace testsupport
