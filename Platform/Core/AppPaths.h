#pragma once
// Where the programs find their folders and each other. The program folder
// is the folder of the running executable; the data, template and help
// folders are the first existing of $MANTARO_HOME/<name>, the program
// folder's <name> and the installed <prefix>/share/mantaro/<name>.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class AppPaths {
public:
    // Folder of the running executable.
    static std::filesystem::path programDir();
    // Makes programDir() answer `dir` (tools and tests); empty restores the default.
    static void setProgramDir(const std::filesystem::path& dir);

    // First existing of the three places for `name` ("Data", "Templates/", ...).
    // When none exists, the program folder's one, so that messages name a path.
    static std::filesystem::path resolveFolder(std::string_view name);
    static std::filesystem::path dataDir();
    static std::filesystem::path templatesDir();
    static std::filesystem::path helpDir();

    // A program of the suite beside this one ("mantaro", "kelvo", "drovane", "pellum").
    static std::filesystem::path siblingExecutable(std::string_view name);

    // The folder shown at start when no better one is known: the user's home.
    static std::filesystem::path defaultStartFolder();
};

// "Data\Default.mzr" -> "Data/Default.mzr".
std::string toSlashes(std::string_view path);

// Extension test that ignores letter case: hasExtension("A.SWF", ".swf").
// `extension` may be given with or without its dot.
bool hasExtension(const std::filesystem::path& file, std::string_view extension);

} // namespace platform
