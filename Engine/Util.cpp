/*
 * Decides whether start-up may go on, starts other programs and waits for them, and tells network
 * paths from local folders. The player check compares a probed version with a minimum and, when
 * that falls short and the user agrees, runs an installer. Unless a hook replaces it, that
 * installer goes through the same spawn-and-wait path as other programs, where one function builds
 * the argument list and a helper collects the exit status. The folder test first rules out network
 * paths by their text alone, then asks the file system.
 */
#include "Engine/Util.h"

#include "Engine/Constants.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace swf {

PlayerComponentInfo builtInPlayerInfo()
{
    // Version 6.0 packs to 0x00060000, exactly the minimum, so with no probe set the check passes
    // without asking anything.
    return {true, true, true, 6, 0};
}

namespace {

bool playerIsRecentEnough(const PlayerComponentInfo& info)
{
    if (!info.found || !info.fileExists)
        return false;
    // A component without a version resource is trusted.
    if (!info.hasVersionInfo)
        return true;
    // Major sits in the high half so that one comparison orders by major first: 5.42 gives
    // 0x0005002A, below the minimum 0x00060000.
    const std::uint32_t version = (static_cast<std::uint32_t>(info.major) << 16) | info.minor;
    return version >= MIN_FLASH_PLAYER_VERSION;
}

RunResult waitFor(pid_t pid, bool block, const std::function<void()>& pump)
{
    RunResult result;
    result.started = true;
    int status = 0;
    for (;;) {
        // With WNOHANG a child still running gives 0, which falls through to the sleep and the
        // pump; a blocking wait returns only the pid or an error.
        const pid_t r = waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // Here started is true while exited stays false and exitCode stays -1.
            return result; // reaped elsewhere; the exit is unknown
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pump)
            pump();
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = WTERMSIG(status);
    }
    return result;
}

} // namespace

bool CheckFlashPlayer(const FlashCheckHooks& hooks)
{
    const PlayerComponentInfo info = hooks.probe ? hooks.probe() : builtInPlayerInfo();
    if (playerIsRecentEnough(info))
        return true;
    if (!hooks.askYesNo || !hooks.askYesNo(PRODUCT_TITLE, MSG_OLD_FLASH_PLAYER))
        return false;
    const std::filesystem::path installer = hooks.programFolder / FLASH_INSTALLER_FILE;
    const std::vector<std::string> args{std::string(FLASH_INSTALLER_QUIET_SWITCH)};
    // Only the start counts here; RunAndWait does not pass on the installer's exit status.
    const bool started = hooks.runInstaller ? hooks.runInstaller(installer, args) : RunAndWait(installer, args, true);
    if (started)
        return true;
    if (hooks.showError)
        hooks.showError(PRODUCT_TITLE, MSG_FLASH_INSTALL_FAILED);
    return false;
}

RunResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args, bool block,
    const std::function<void()>& pump)
{
    const std::string path = program.string();
    if (path.empty())
        return {};
    std::vector<char*> argv;
    // Two extra slots hold the program name and the closing null. The pointers borrow from path
    // and args, which must stay unchanged until the spawn returns.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return {};
    // Only the standard descriptors pass to the other program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    const bool searchPath = path.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn calls return their error number directly instead of setting errno.
    if (rc != 0)
        return {};
    return waitFor(pid, block, pump);
}

bool RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& args, bool block,
    const std::function<void()>& pump)
{
    return RunProcess(program, args, block, pump).started;
}

bool IsNetworkPath(std::string_view path)
{
    if (path.find("\\\\") != std::string_view::npos)
        return true;
    // POSIX leaves a leading "//" to the implementation; here it is a share.
    if (path.size() > 2 && path.substr(0, 2) == "//" && path[2] != '/')
        return true;
    const auto scheme = path.find("://");
    if (scheme != std::string_view::npos && scheme > 0) {
        bool letters = true;
        for (char c : path.substr(0, scheme))
            letters = letters
                      && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                          || c == '-' || c == '.');
        // A file URL names this machine.
        if (letters && path.substr(0, scheme) != "file")
            return true;
    }
    return false;
}

bool CheckFolderPath(std::string_view path, const std::function<void(std::string_view text)>& showMessage)
{
    if (IsNetworkPath(path)) {
        if (showMessage)
            showMessage(MSG_MAP_NETWORK_DRIVE);
        return false;
    }
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing.
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

} // namespace swf
