#include "Platform/Core/TempArea.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex lock;
    fs::path dir;
    ~State()
    {
        // A normal exit removes the area even when close-down was skipped.
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

State& state()
{
    static State s;
    return s;
}

constexpr std::string_view kPrefix = "mantaro-";

fs::path baseDir()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? fs::path(base) : fs::path("/tmp");
}

// Areas of this user's processes that died without closing down (killed,
// crashed) hold working copies that may be gigabytes: a new area's owner
// removes them. The folder name carries the owner's process id; a process
// that still runs under that id keeps its folder, whoever it is.
void removeAreasOfDeadProcesses(const fs::path& base)
{
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        const std::size_t dash = name.find('-', kPrefix.size());
        if (dash == std::string::npos)
            continue;
        char* stop = nullptr;
        const long pid = std::strtol(name.c_str() + kPrefix.size(), &stop, 10);
        if (stop != name.c_str() + dash || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // alive, or not ours to ask about
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

fs::path makeDir()
{
    const fs::path base = baseDir();
    removeAreasOfDeadProcesses(base);
    std::string templ = (base / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data()))
        return {};
    ::chmod(templ.c_str(), 0700);
    return templ;
}

} // namespace

fs::path TempArea::dir()
{
    State& s = state();
    std::lock_guard g(s.lock);
    std::error_code ec;
    if (s.dir.empty() || !fs::is_directory(s.dir, ec))
        s.dir = makeDir();
    return s.dir;
}

fs::path TempArea::file(std::string_view name)
{
    const fs::path d = dir();
    return d.empty() ? fs::path() : d / fs::path(name);
}

fs::path TempArea::uniqueFile(std::string_view prefix, std::string_view extension)
{
    const fs::path d = dir();
    if (d.empty())
        return {};
    std::string templ = (d / (std::string(prefix) + "XXXXXX" + std::string(extension))).string();
    const int fd = ::mkstemps(templ.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        return {};
    ::close(fd);
    return templ;
}

void TempArea::remove()
{
    State& s = state();
    std::lock_guard g(s.lock);
    std::error_code ec;
    if (!s.dir.empty())
        fs::remove_all(s.dir, ec);
    s.dir.clear();
}

} // namespace platform
