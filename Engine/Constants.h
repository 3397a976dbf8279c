#pragma once
// The main program's fixed folder and file names, settings key, web
// addresses, titles, version texts, messages and template markers: one
// definition, read by every unit from start to end of the program.
//
// Folders use "/" and file names keep their exact letter case; executables
// carry no ".exe" on this platform.

#include <array>
#include <string_view>

namespace swf {

inline constexpr std::string_view DATA_FOLDER = "Data/";
inline constexpr std::string_view TEMPLATES_FOLDER = "Templates/";
inline constexpr std::string_view DEFAULT_MOVIE_FILE = "Default.mzr";
// The user's home folder stands in for the first drive's root.
inline constexpr std::string_view DEFAULT_START_FOLDER = "~/";
inline constexpr std::string_view TEMP_MOVIE_FILE = "mzr_temp#123.swf";
inline constexpr std::string_view PRODUCT_REGISTRY_KEY = "\\Software\\Vorlane\\Mantaro";
inline constexpr std::string_view FLASH_CLSID_KEY = "ShockwaveFlash.ShockwaveFlash\\CLSID";

inline constexpr std::string_view MSG_OLD_FLASH_PLAYER =
    "Mantaro has detected an earlier version of Flash on your computer.\n"
    "In order for Mantaro to run properly you need to install a more recent version.\n"
    "Would you like Mantaro to install the Macromedia Flash 6 ActiveX control now?";
inline constexpr std::string_view MSG_CORRUPTED_SWF =
    "This SWF file is corrupted!\nYou may encounter problems while working with it.";
inline constexpr std::string_view MSG_MAP_NETWORK_DRIVE = "Please map the network resource to a drive first!";
inline constexpr std::string_view MSG_REQUIRED_FILE_MISSING = "A required file is missing! Please reinstall Mantaro!";

inline constexpr std::string_view URL_PRODUCT = "https://www.vorlane.example";
inline constexpr std::string_view URL_CONTACT = "https://www.vorlane.example/MZR/contact.html";
inline constexpr std::string_view URL_MAKER = "https://www.vorlane.example";
inline constexpr std::string_view URL_ABOUT_FLASH = "https://www.vorlane.example/MZR/flash.html";
inline constexpr std::string_view URL_NEWS_ARCHIVE = "https://www.vorlane.example/MZR/archive.asp";
inline constexpr std::string_view URL_NEWS_SERVICE = "https://www.vorlane.example/MZR/mzr_news/TavrishPro.asp";

inline constexpr std::string_view PRODUCT_TITLE = "Mantaro 2.0";
// Help is a folder of HTML pages opened in the desktop's browser.
inline constexpr std::string_view HELP_FILE_REL_PATH = "Help/index.html";
inline constexpr std::string_view NEWS_SOUND_FILE = "Tavrish.wav";
inline constexpr std::string_view SCRIPT_EDITOR_EXE = "kelvo";
inline constexpr std::string_view ANNOTATOR_EXE = "drovane";
inline constexpr std::string_view TEMPLATE5_FILE = "Template5.bin";
inline constexpr std::string_view TEMPLATE6_FILE = "Template6.bin";
inline constexpr std::string_view DEFAULT_ICON_FILE = "Mantaro.ico";
inline constexpr std::string_view PRODUCT_VERSION = "2.0.01";
inline constexpr std::string_view NEWS_VERSION = "1.0 (Beta)";
inline constexpr std::string_view NEWS_PAGE_FILE = "News.html";

inline constexpr std::array<std::string_view, 2> PAGE_TEMPLATE_FILES = {"Default.html", "PocketPC.html"};
inline constexpr std::string_view TEMPLATE_VARIABLE_LIST = "$TI$BG$WI$HE$MO$ME$QU$SC$PL$LO$HA$VA";
inline constexpr std::array<std::string_view, 2> BOOL_TEXTS = {"false", "true"};
inline constexpr std::array<std::string_view, 3> SCALE_TEXTS = {"showall", "noborder", "exactfit"};

inline constexpr std::string_view HTML_HEAD_END = "</HEAD>";
inline constexpr std::string_view HTML_END = "</HTML>";
inline constexpr std::string_view ALBUM_TABLE_BEGIN = "<$MAINTABLE>";
inline constexpr std::string_view ALBUM_TABLE_END = "</$MAINTABLE>";
inline constexpr std::array<std::string_view, 10> ALBUM_VARIABLES = {
    "$NAME", "$SWF", "$JPG", "$PAGETITLE", "$TITLE", "$FPS", "$VFRAMES", "$KSIZE", "$WIDTH", "$HEIGHT"};
inline constexpr std::array<std::string_view, 3> ALBUM_TEMPLATE_FILES = {
    "polaroid.html", "polaroidex.html", "top.html"};

} // namespace swf
