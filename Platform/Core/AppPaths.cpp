/*
 * Finds folders by testing candidate paths on disk at each call, so a folder created while the
 * program runs is picked up. The named folder getters go through resolveFolder(), which builds on
 * programDir(). That one answers the override if it is set, otherwise the executable's folder; the
 * mutex guards just the override.
 */
#include "Platform/Core/AppPaths.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex g_lock;
fs::path g_programDir; // empty: the running executable's folder

fs::path executableDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty())
        return exe.parent_path();
    return fs::current_path(ec);
}

std::string_view trimSlashes(std::string_view name)
{
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.remove_suffix(1);
    return name;
}

bool isDir(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

} // namespace

fs::path AppPaths::programDir()
{
    {
        std::lock_guard g(g_lock);
        if (!g_programDir.empty())
            return g_programDir;
    }
    // Worked out once, on the first call without an override, so a later change of working
    // directory cannot alter the fallback. Initialising a local static is thread-safe, so this
    // needs no lock.
    static const fs::path dir = executableDir();
    return dir;
}

void AppPaths::setProgramDir(const fs::path& dir)
{
    std::lock_guard g(g_lock);
    g_programDir = dir;
}

fs::path AppPaths::resolveFolder(std::string_view name)
{
    // "Templates/" becomes "Templates". The name must be relative: operator/ drops the left side
    // when the right one is absolute.
    const fs::path leaf(toSlashes(trimSlashes(name)));
    if (const char* home = std::getenv("MANTARO_HOME"); home && *home) {
        const fs::path p = fs::path(home) / leaf;
        if (isDir(p))
            return p;
    }
    const fs::path prog = programDir();
    const fs::path local = prog / leaf;
    if (isDir(local))
        return local;
    // With the program in /opt/x/bin, "Data" gives /opt/x/share/mantaro/Data.
    const fs::path shared = prog.parent_path() / "share" / "mantaro" / leaf;
    if (isDir(shared))
        return shared;
    return local;
}

fs::path AppPaths::dataDir()
{
    return resolveFolder("Data");
}
fs::path AppPaths::templatesDir()
{
    return resolveFolder("Templates");
}
fs::path AppPaths::helpDir()
{
    return resolveFolder("Help");
}

fs::path AppPaths::siblingExecutable(std::string_view name)
{
    return programDir() / fs::path(name);
}

fs::path AppPaths::defaultStartFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home && isDir(home))
        return home;
    return "/";
}

std::string toSlashes(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool hasExtension(const fs::path& file, std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    const std::string ext = file.extension().string();
    // extension() keeps its dot, so "swf" (3) must meet ".swf" (4). An empty extension is refused
    // explicitly, since a file named "a." has the extension "." and would pass the length test.
    if (ext.size() != extension.size() + 1 || extension.empty())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(ext[i + 1]))
            != std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

} // namespace platform
