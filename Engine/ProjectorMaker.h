#pragma once
// Projectors with the user's icon, enhanced projectors (a host program that
// carries its window settings and a whole standard projector as resources),
// and the files of an autorun CD folder.
//
// Every file is written beside its target and renamed over it when complete:
// a failure leaves no partial file and an existing target as it was.

#include "Engine/Convert.h"
#include "Engine/Icon.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>
#include <span>
#include <string_view>

namespace swf {

inline constexpr int ConvertCopyFailed = 1050;
inline constexpr int ConvertIconFailed = 1052;

inline constexpr std::uint16_t IDR_PROJECTOR_SETTINGS = 139;
inline constexpr std::uint16_t ENHANCED_ICON_GROUP = 102;
inline constexpr std::string_view ENHANCED_HOST_FILE = "EProjector.bin";
inline constexpr std::string_view CD_ICON_FILE = "Icon.ico";
inline constexpr std::string_view AUTORUN_FILE = "autorun.inf";

struct ProjectorStub {
    std::string_view file;
    std::uint64_t size;
    std::uint16_t group;  // the icon group a new icon replaces
    std::uint16_t group2; // the second group, kept
};

// "Template6.bin" (groups 200 and 608) for a movie above version 5 or any
// compressed movie, else "Template5.bin" (groups 102 and 118); `head` is the
// movie's first bytes (at least 4).
ProjectorStub ProjectorStubFor(std::span<const std::uint8_t> head);

// A standard projector of `movie`; with an icon, the stub's icon group is
// replaced before the movie is appended (code 1052 when that fails). Without
// one, the bytes are exactly MakeProjector's.
bool CreateAdvancedProjector(const std::filesystem::path& movie, const std::filesystem::path& projector,
    const std::filesystem::path& dataFolder, const pe::CIcon* icon, ConvertStatus* status = nullptr);

// The enhanced projector's window and player options.
struct EnhancedSettings {
    std::string title; // UTF-8
    bool fullScreen = false;
    bool changeResolution = false;
    int resolutionIndex = 0; // into EnhancedResolutions
    bool borderless = false;
    bool allowResize = false;
    bool center = false;
    int top = 0;
    int left = 0;
    int width = 550;
    int height = 400;
};

struct Resolution {
    int width;
    int height;
};
inline constexpr Resolution EnhancedResolutions[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}};

// The settings text of resource 139: LF between lines, none after the last.
// CR, LF and NUL are dropped from the title and the file name, so neither can
// add lines of its own.
std::string MakeSettingsText(const EnhancedSettings& settings, std::string_view projectorFileName);
// The settings text read back; unknown keys are ignored, missing ones keep
// the defaults.
EnhancedSettings ParseSettingsText(std::string_view text, std::string* projectorFileName = nullptr);

struct EnhancedResult {
    bool ok = false;
    bool hostMissing = false; // "Can't find file EProjector.bin"
    bool iconFailed = false;  // written, with the host's own icon
    std::string error;
};

// The host with RT_RCDATA 139 (`settingsText`) and 140 (the bytes of the
// standard projector `projector`) in language 1033, and with an icon its
// group 102 replaced. The host is checked before anything is written.
EnhancedResult BuildEnhancedProjector(const std::filesystem::path& projector, const std::filesystem::path& target,
    const std::filesystem::path& host, const std::string& settingsText, const pe::CIcon* icon);

// "[autorun]\r\nopen=NAME\r\nicon=Icon.ico", no line end after the last line.
std::string AutorunInfText(std::string_view projectorFileName);

// The file autorun.inf opens for `source`: a movie's projector takes the
// movie's name with ".exe" in place of its extension; a projector keeps its
// own name.
std::string CDProjectorName(const std::filesystem::path& source);

// Fills `folder` with a projector of `source` (a movie; a projector is copied
// unless it already lies there), the icon as "Icon.ico" and "autorun.inf".
bool WriteCDPresentation(const std::filesystem::path& source, const std::filesystem::path& folder,
    const std::filesystem::path& iconFile, const std::filesystem::path& dataFolder, ConvertStatus* status = nullptr);

// The projector runtime's resources: a resource-only PE32 image whose icon
// groups all list the images of `icon` (language 1033).
std::optional<std::vector<std::uint8_t>> MakeRuntimeResources(
    const pe::CIcon& icon, const std::vector<std::uint16_t>& groups);
// A template: the ELF program, zeros up to the embedding alignment, the
// resources, then zeros up to its stub size (TemplateStubSize of the nominal
// `size`; 0: no zeros). Nothing when the program is no ELF file.
std::optional<std::vector<std::uint8_t>> MakeRuntimeTemplate(
    const std::vector<std::uint8_t>& program, const std::vector<std::uint8_t>& resources, std::uint64_t size);

} // namespace swf
