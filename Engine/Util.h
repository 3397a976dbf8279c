#pragma once
// Start-up check of the player component, starting other programs, and the
// folder test used before a folder is opened.
//
// The engine shows no window: questions and messages go through callbacks
// that the program binds to its dialogs and tests bind to scripted answers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace swf {

inline constexpr std::string_view MSG_FLASH_INSTALL_FAILED =
    "Flash 6 ActiveX installation failed. Please install manually!";
// The player's installer, looked for in the program folder and run quietly.
// The name is the one the installer ships under, extension included.
inline constexpr std::string_view FLASH_INSTALLER_FILE = "InstallFlashPlayer6AX.exe";
inline constexpr std::string_view FLASH_INSTALLER_QUIET_SWITCH = "/Q";
// Major.minor packed as major * 65536 + minor; older players need the installer.
inline constexpr std::uint32_t MIN_FLASH_PLAYER_VERSION = 0x00060000;

// What the start-up check learns about the installed player component.
struct PlayerComponentInfo {
    bool found = false;          // the component is registered
    bool fileExists = false;     // its file is where the registration says
    bool hasVersionInfo = false; // the file carries a version
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

// The built-in player: always present, and at least version 6.
PlayerComponentInfo builtInPlayerInfo();

struct FlashCheckHooks {
    // Reports the component; builtInPlayerInfo when unset.
    std::function<PlayerComponentInfo()> probe;
    // A Yes/No question with the question icon; answers true for Yes.
    std::function<bool(std::string_view caption, std::string_view text)> askYesNo;
    // An error box with the error icon.
    std::function<void(std::string_view caption, std::string_view text)> showError;
    // Starts the installer and waits; RunAndWait (blocking) when unset.
    std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& args)> runInstaller;
    // Where the installer is looked for.
    std::filesystem::path programFolder;
};

// True when start-up may go on; false asks the program to end (the user
// declined the installer, or it could not be started).
bool CheckFlashPlayer(const FlashCheckHooks& hooks);

struct RunResult {
    bool started = false;
    bool exited = false; // ended normally (not by a signal)
    int exitCode = -1;   // the exit status when `exited`, else the signal number
};

// Starts `program` with `args` (argv[1..]; no shell, so no quoting), the
// caller's environment and folder, and no descriptors beyond 0-2. A program
// without a "/" is looked up in PATH. Waits until it ends: in one wait when
// `block`, else in 100 ms slices calling `pump` after each one so the
// caller's windows keep reacting. started is false when it could not run.
RunResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args, bool block,
    const std::function<void()>& pump = {});
// The same, answering only whether the program was started.
bool RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& args, bool block,
    const std::function<void()>& pump = {});

// A path that names a resource on another machine: a server-and-share form
// ("\\server\share", "//server/share") or a URL ("smb://host/share").
// Mounted network file systems are ordinary local paths here.
bool IsNetworkPath(std::string_view path);

// False for a network path (after `showMessage` with MSG_MAP_NETWORK_DRIVE)
// and for a missing folder (silently); true for a folder that exists.
bool CheckFolderPath(std::string_view path, const std::function<void(std::string_view text)>& showMessage = {});

} // namespace swf
