#pragma once
// The process's private temporary folder: made on first use (mode 0700,
// under $TMPDIR or /tmp), holding the fixed-name working files so that no
// other user or instance can race on them, and removed at close-down.

#include <filesystem>
#include <string_view>

namespace platform {

class TempArea {
public:
    // The folder, made on first call. Empty when it cannot be made.
    static std::filesystem::path dir();
    // dir() / name: the fixed working files ("mzr_temp#123.swf", ...).
    static std::filesystem::path file(std::string_view name);
    // A new, empty file named prefix + unique part + extension, created
    // exclusively inside the folder. Empty path on failure.
    static std::filesystem::path uniqueFile(std::string_view prefix, std::string_view extension = ".tmp");
    // Removes the folder and everything in it; a later dir() makes a new one.
    static void remove();
};

} // namespace platform
