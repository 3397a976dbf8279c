#include "TempArea.h"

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

fs::path makeDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/mantaro-XXXXXX";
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
