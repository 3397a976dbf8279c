#pragma once
// The file list's records and the plain rules behind what it shows: the
// facts of a movie (TFlashInfo), the per-item record (CustomItemData), the
// display classes and their colours, the size, type, facts and attribute
// texts, the location history, the status texts and the enabled state of the
// tool items for a kind of selection. No widget and no file access here, so
// every rule is testable on its own.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <bitset>
#include <cstddef>

namespace mantaro {

// The facts of one movie or projector. The main window keeps one for the
// single selected file; every list item caches its own.
struct TFlashInfo {
    bool Enabled = false; // the file is a movie or projector (kind 1-5)
    QString FileName;     // full path
    quint8 Kind = 0;      // TSWFFileKind: 0 none, 1 movie, 2 compressed, 3/4 projector, 5 enhanced projector
    int Version = 0;
    qint64 FileSize = 0; // 64-bit: files of 2 GB and more are real
    int FrameCount = 0;
    int FrameRate = 0; // integer part of the header's rate
    int Width = 0;
    int Height = 0;
    bool Looping = false;       // the preview loops; false whenever the record is filled
    bool ActionScript3 = false; // its scripts are not run: the user is told

    bool operator==(const TFlashInfo&) const = default;
};

// Display classes of the list items; distinct from TSWFFileKind.
enum DisplayClass : int {
    dcUnclassified = 0,
    dcFolder = 1,
    dcMovie = 2,
    dcProjector = 3,
    dcAuthoring = 4, // .fla
    dcScript = 5,    // .as
    dcTemplate = 6,  // .swt
    dcSplash = 7,    // .spl
    dcVector = 8,    // .svg
    dcOther = 9,     // anything else, and a .swf or .exe that is no movie
};

// The record of one list item.
struct CustomItemData {
    int DisplayClass = dcUnclassified;
    int Version = 0;
    qint64 Size = 0; // 0 for folders
    int FrameCount = 0;
    int FrameRate = 0;
    int Width = 0;
    int Height = 0;
    // Its FileName stays empty until the item's movie header has been read.
    TFlashInfo FlashInfo;
};

// What a header reader learnt about one file.
struct HeaderFacts {
    quint8 kind = 0;     // TSWFFileKind
    bool readOk = false; // the kind's header reader answered true
    int version = 0;
    qint64 fileSize = 0;
    int frameCount = 0;
    int frameRate = 0;
    int width = 0;
    int height = 0;
    bool lengthMismatch = false;
    bool actionScript3 = false;

    bool operator==(const HeaderFacts&) const = default;
};

namespace shelllist {

// Item attributes as the list shows them.
enum Attribute : unsigned {
    attrReadOnly = 0x1,
    attrHidden = 0x2,
    attrSystem = 0x4,
    attrNoAccess = 0x8, // the user may not read it (or, for a folder, list it)
};

// "1023 bytes", "1.5 KB", "1023.9 KB", "1.0 MB"; 64-bit, so large files
// never turn negative.
QString sizeText(qint64 size);

// "No access", "ReadOnly", "Archive", "Hidden", "System" as they apply,
// joined by ", ". An item the user cannot read is "No access", not "ReadOnly".
QString attributesText(unsigned attributes);

// "Flash6", "Flash6 compressed", "Projector5", "Projector7 compressed".
// Empty for kind 0.
QString typeText(int kind, int version, bool actionScript3 = false);

// "[ 120 frames - 12fps - W:550 X H:400 ]" ("frame" for a count of 1).
QString factsText(int frameCount, int frameRate, int width, int height);

// The class an item gets from its name alone; dcUnclassified for .swf and
// .exe files, which need their header read first.
int classFromName(const QString& fileName, bool isFolder);
// The class of a .swf or .exe file once its header was read.
int classFromFacts(const HeaderFacts& facts);
// True for the extensions whose files may hold a movie (.swf, .exe).
bool mayHoldMovie(const QString& fileName);
bool isSwfName(const QString& fileName);
bool isExeName(const QString& fileName);

// Row and text colours of a class. An invalid colour means the window's
// own (background) or normal text; grey text is the palette's disabled text.
struct ClassColours {
    QColor row;
    bool greyText = false;
};
ClassColours classColours(int displayClass);
// A colour written as 0x00BBGGRR (blue in the high byte) as a QColor.
QColor colourFromBgr(quint32 bgr);

// The record's facts for a file whose header was read.
TFlashInfo flashInfoFromFacts(const QString& path, const HeaderFacts& facts);
void fillRecord(CustomItemData& record, const QString& path, const HeaderFacts& facts);

// Status texts.
QString totalsText(int fileCount, qint64 totalSize); // "Total 12 files (1.5 MB)"
QString selectedCountText(int count);                // "3 files selected"
// PRODUCT_TITLE, with " - " and the folder's last name unless it is the root.
QString windowTitleForFolder(const QString& folder);

// The view styles and the order the view-style button steps through them:
// thumbnails, list, details, icons, thumbnails.
enum ViewStyle : int { vsThumbnails = 0, vsIcons = 1, vsList = 2, vsDetails = 3 };
int nextViewStyle(int style);

} // namespace shelllist

// The location box's history: newest first, at most MAX_LOCATIONS entries,
// no entry twice. The box's text is added before the box shows the new
// folder, so the history receives the folder shown before.
class LocationHistory {
public:
    static constexpr int MAX_LOCATIONS = 20;

    // Puts `boxText` first unless it is empty or already held (paths compare
    // exactly); drops the oldest entry when full. True when it was added.
    bool add(const QString& boxText);
    const QStringList& entries() const { return m_entries; }
    // For settings: keeps the first MAX_LOCATIONS distinct, non-empty entries.
    void setEntries(const QStringList& entries);
    void clear() { m_entries.clear(); }

private:
    QStringList m_entries;
};

// The tool items whose enabled state follows the selection, named as the
// main window's actions are (objectName).
enum class ToolItem : int {
    ToolsExtractItem,
    ToolsWebPublishItem,
    ToolsCreateCD,
    ToolsConverttoProjector,
    ToolsExtractSWFItem,
    ToolsBandSimItem,
    ViewFullScreenItem,
    FrameAsThumbnailMenuItem,
    TextEditItem,
    ExtractSWFButton,
    ExportButton,
    AutorunInfoButton,
    ConverttoProjectorButton,
    WebPublishButton,
    CompressMenu,
    CompressButton,
    FullScreenButton,
    SendMailButton,
    SendEmailItem,
    TextEditButton,
    NextFrameButton,
    PrevFrameButton,
    ToolsConvertToQuickProjectorItem,
    ToolsConvertToEnhancedProjectorItem,
    Count
};
constexpr std::size_t TOOL_ITEM_COUNT = static_cast<std::size_t>(ToolItem::Count);
const char* toolItemName(ToolItem item);

// What the selection is, as far as the tool items care.
enum class SelectionKind {
    None,         // nothing selected
    Folder,       // one folder
    OtherFile,    // one file that is no readable movie or projector
    Movie,        // one existing plain or compressed movie (kind 1, 2), after the preview delay
    MissingMovie, // one movie whose file vanished before the preview delay ended
    Projector,    // one projector (kind 3, 4, 5)
    Several,      // two or more items
};

struct ToolSelection {
    SelectionKind kind = SelectionKind::None;
    bool hasMovie = false;     // Several: some item is named .swf
    bool hasProjector = false; // Several: some .exe item is a projector
    bool compressed = false;   // Movie: a compressed one, whose command uncompresses
};

// The enabled state of every tool item plus the texts the enabling
// procedures write.
class ToolState {
public:
    bool enabled(ToolItem item) const { return m_enabled.test(index(item)); }
    void set(ToolItem item, bool on) { m_enabled.set(index(item), on); }
    QStringList enabledNames() const;
    QString compressCaption = QStringLiteral("Compress"); // CompressMenu caption and CompressButton hint
    QString currentFrameText;                             // the frame box: "1" or empty

    // The enabling procedures, each applied to this state.
    void disableToolsItems();
    void enableSWFItems();
    void enableProjectorItems();
    void enableMovieTools(bool on);
    void enableMovieBatchItems(bool on);
    void enableProjectorBatchItems(bool on);
    void enableSelectionTools(bool selectionHasMovie, bool selectionHasProjector);

    bool operator==(const ToolState&) const = default;

private:
    static std::size_t index(ToolItem item) { return static_cast<std::size_t>(item); }
    std::bitset<TOOL_ITEM_COUNT> m_enabled;
};

// The state the selection handlers leave for a kind of selection.
ToolState toolState(const ToolSelection& selection);

} // namespace mantaro
