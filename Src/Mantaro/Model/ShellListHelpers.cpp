/*
 * Turns file names, header facts and selections into the values the list and the tool items show.
 * An item is first classed by its name; a .swf or .exe stays unclassified until fillRecord merges
 * its header facts into the record and classes it from them. The text and colour functions depend
 * on their arguments alone. The tool state is built by procedures that switch overlapping groups
 * of items on and off, so a later call overrides an earlier one and their order decides the
 * result.
 */
#include "Src/Mantaro/Model/ShellListHelpers.h"
#include "Src/Mantaro/Model/Text.h"

#include "Engine/Constants.h"

#include <array>
#include <cmath>

namespace mantaro {

namespace shelllist {

namespace {

// Returns the lower-case text after the last dot, so "Intro.SWF" gives "swf". A name without a
// dot, or ending in one, gives an empty string, which matches no known extension.
QString suffixOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

} // namespace

// Each figure is cut, not rounded, so a size just below a unit never shows as 1024.0 of the
// smaller one: 1048575 bytes is 1023.999 KB and reads "1023.9 KB". The tenth comes from the
// fraction alone: 1536 bytes is 1.5 KB, leaving 0.5 * 10 = 5.
QString sizeText(qint64 size)
{
    const double kb = double(size) / 1024.0;
    const double mb = kb / 1024.0;
    const auto k = qint64(std::trunc(kb));
    const auto m = qint64(std::trunc(mb));
    if (k == 0)
        return QString::number(size) + QStringLiteral(" bytes");
    if (m == 0)
        return QStringLiteral("%1.%2 KB").arg(k).arg(qint64(std::trunc((kb - double(k)) * 10.0)));
    return QStringLiteral("%1.%2 MB").arg(m).arg(qint64(std::trunc((mb - double(m)) * 10.0)));
}

QString attributesText(unsigned attributes)
{
    QStringList words;
    if (attributes & attrNoAccess)
        words << QStringLiteral("No access");
    else if (attributes & attrReadOnly)
        words << QStringLiteral("ReadOnly");
    // "Archive" stands for none of the four flags being set, so the text is never empty. Read-only
    // plus hidden gives "ReadOnly, Hidden".
    if ((attributes & (attrReadOnly | attrHidden | attrSystem | attrNoAccess)) == 0)
        words << QStringLiteral("Archive");
    if (attributes & attrHidden)
        words << QStringLiteral("Hidden");
    if (attributes & attrSystem)
        words << QStringLiteral("System");
    return words.join(QStringLiteral(", "));
}

// Kinds 3 and 5 share one text. A kind outside 1 to 5 returns before the ActionScript note is
// added, so it stays empty whatever the flag says.
QString typeText(int kind, int version, bool actionScript3)
{
    const QString v = QString::number(version);
    QString text;
    switch (kind) {
    case 1: text = QStringLiteral("Flash") + v; break;
    case 2: text = QStringLiteral("Flash") + v + QStringLiteral(" compressed"); break;
    case 3:
    case 5: text = QStringLiteral("Projector") + v; break;
    case 4: text = QStringLiteral("Projector") + v + QStringLiteral(" compressed"); break;
    default: return {};
    }
    // The player runs no ActionScript 3: the list says so before the preview does.
    if (actionScript3)
        text += QStringLiteral(", ActionScript 3");
    return text;
}

QString factsText(int frameCount, int frameRate, int width, int height)
{
    return QStringLiteral("[ %1%2%3fps - W:%4 X H:%5 ]")
        .arg(frameCount)
        .arg(frameCount == 1 ? QStringLiteral(" frame - ") : QStringLiteral(" frames - "))
        .arg(frameRate)
        .arg(width)
        .arg(height);
}

bool isSwfName(const QString& fileName)
{
    return suffixOf(fileName) == QLatin1String("swf");
}

bool isExeName(const QString& fileName)
{
    return suffixOf(fileName) == QLatin1String("exe");
}

bool mayHoldMovie(const QString& fileName)
{
    const QString s = suffixOf(fileName);
    return s == QLatin1String("swf") || s == QLatin1String("exe");
}

// The folder flag is tested first, so a folder called "old.swf" is still a folder and is not taken
// for a file awaiting its header.
int classFromName(const QString& fileName, bool isFolder)
{
    if (isFolder)
        return dcFolder;
    const QString s = suffixOf(fileName);
    if (s == QLatin1String("fla"))
        return dcAuthoring;
    if (s == QLatin1String("as"))
        return dcScript;
    if (s == QLatin1String("swt"))
        return dcTemplate;
    if (s == QLatin1String("spl"))
        return dcSplash;
    if (s == QLatin1String("svg"))
        return dcVector;
    if (s == QLatin1String("swf") || s == QLatin1String("exe"))
        return dcUnclassified;
    return dcOther;
}

int classFromFacts(const HeaderFacts& facts)
{
    // A recognised kind is not enough: if its header could not be read, the item is classed with
    // the other files.
    if (!facts.readOk)
        return dcOther;
    switch (facts.kind) {
    case 1:
    case 2: return dcMovie;
    case 3:
    case 4:
    case 5: return dcProjector;
    default: return dcOther;
    }
}

// Red is the low byte: 0xFFF7F2 gives red 0xF2, green 0xF7 and blue 0xFF. Bits above the lowest 24
// are ignored.
QColor colourFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The table is indexed by DisplayClass, so its order must follow that enum and a new class needs
// an entry here. Class 2, a movie, finds 0xF2F2FF, which is red 255, green 242, blue 242. A class
// outside the table gets an invalid row colour and normal text.
ClassColours classColours(int displayClass)
{
    // Row colours as 0x00BBGGRR; 0 stands for the window's own colour.
    static constexpr std::array<quint32, 10> rowColours = {
        0, 0, 0xF2F2FF, 0xF2FFF2, 0xFFF7F2, 0xF2F2F2, 0xFFF1FF, 0xF1FFFF, 0xF2F7F2, 0};
    ClassColours colours;
    if (displayClass < 0 || displayClass >= int(rowColours.size()))
        return colours;
    if (rowColours[std::size_t(displayClass)] != 0)
        colours.row = colourFromBgr(rowColours[std::size_t(displayClass)]);
    colours.greyText = displayClass == dcOther;
    return colours;
}

TFlashInfo flashInfoFromFacts(const QString& path, const HeaderFacts& facts)
{
    TFlashInfo info;
    // Enabled follows the kind alone; readOk and lengthMismatch are not carried into the record.
    info.Enabled = facts.kind >= 1 && facts.kind <= 5;
    info.FileName = path;
    info.Kind = facts.kind;
    info.Version = facts.version;
    info.FileSize = facts.fileSize;
    info.FrameCount = facts.frameCount;
    info.FrameRate = facts.frameRate;
    info.Width = facts.width;
    info.Height = facts.height;
    info.Looping = false;
    info.ActionScript3 = facts.actionScript3;
    return info;
}

// Storing the path in FlashInfo is what marks the header as read. For kind 0 that path is left
// empty, and the record's own version, frame and size fields keep their former values.
void fillRecord(CustomItemData& record, const QString& path, const HeaderFacts& facts)
{
    record.DisplayClass = classFromFacts(facts);
    if (facts.kind == 0) {
        // Not a movie: nothing worth keeping, and a later selection reads it again.
        record.FlashInfo = TFlashInfo{};
        return;
    }
    record.FlashInfo = flashInfoFromFacts(path, facts);
    record.Version = facts.version;
    record.FrameCount = facts.frameCount;
    record.FrameRate = facts.frameRate;
    record.Width = facts.width;
    record.Height = facts.height;
}

QString totalsText(int fileCount, qint64 totalSize)
{
    return QStringLiteral("Total %1 files (%2)").arg(fileCount).arg(sizeText(totalSize));
}

QString selectedCountText(int count)
{
    return QStringLiteral("%1 files selected").arg(count);
}

QString windowTitleForFolder(const QString& folder)
{
    QString path = folder;
    // Trailing slashes go, but one character always stays. "/home/films/" yields "films"; "/"
    // stays as it is, has nothing after its slash, and so gives the bare title.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString title = fromView(swf::PRODUCT_TITLE);
    return last.isEmpty() ? title : title + QStringLiteral(" - ") + last;
}

int nextViewStyle(int style)
{
    switch (style) {
    case vsThumbnails: return vsList;
    case vsList: return vsDetails;
    case vsDetails: return vsIcons;
    // Icons lead back to thumbnails, and so does an unknown style.
    default: return vsThumbnails;
    }
}

} // namespace shelllist

// A location already held keeps its place; it is not moved to the front.
bool LocationHistory::add(const QString& boxText)
{
    if (boxText.isEmpty() || m_entries.contains(boxText))
        return false;
    m_entries.prepend(boxText);
    while (m_entries.size() > MAX_LOCATIONS)
        m_entries.removeLast();
    return true;
}

// Replaces the whole history, keeping the given order. Of equal entries the first one counts, and
// skipped entries do not use up any of the 20 places.
void LocationHistory::setEntries(const QStringList& entries)
{
    m_entries.clear();
    for (const QString& e : entries) {
        if (m_entries.size() == MAX_LOCATIONS)
            break;
        if (!e.isEmpty() && !m_entries.contains(e))
            m_entries.append(e);
    }
}

// The names are looked up by the enum's value, so both lists must keep the same order. A name too
// many does not compile, but one too few does, leaving a null pointer at the end.
const char* toolItemName(ToolItem item)
{
    static constexpr std::array<const char*, TOOL_ITEM_COUNT> names = {
        "ToolsExtractItem",
        "ToolsWebPublishItem",
        "ToolsCreateCD",
        "ToolsConverttoProjector",
        "ToolsExtractSWFItem",
        "ToolsBandSimItem",
        "ViewFullScreenItem",
        "FrameAsThumbnailMenuItem",
        "TextEditItem",
        "ExtractSWFButton",
        "ExportButton",
        "AutorunInfoButton",
        "ConverttoProjectorButton",
        "WebPublishButton",
        "CompressMenu",
        "CompressButton",
        "FullScreenButton",
        "SendMailButton",
        "SendEmailItem",
        "TextEditButton",
        "NextFrameButton",
        "PrevFrameButton",
        "ToolsConvertToQuickProjectorItem",
        "ToolsConvertToEnhancedProjectorItem",
    };
    const auto i = static_cast<std::size_t>(item);
    // ToolItem::Count and values beyond it give an empty name.
    return i < names.size() ? names[i] : "";
}

QStringList ToolState::enabledNames() const
{
    QStringList names;
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i) {
        if (m_enabled.test(i))
            names << QString::fromLatin1(toolItemName(static_cast<ToolItem>(i)));
    }
    return names;
}

// Clears the first sixteen items of ToolItem. The other eight are cleared by
// enableMovieTools(false), so it takes both calls to switch everything off.
void ToolState::disableToolsItems()
{
    for (ToolItem item : {ToolItem::ToolsExtractItem, ToolItem::ToolsWebPublishItem, ToolItem::ToolsCreateCD,
             ToolItem::ToolsConverttoProjector, ToolItem::ToolsExtractSWFItem, ToolItem::ToolsBandSimItem,
             ToolItem::ViewFullScreenItem, ToolItem::FrameAsThumbnailMenuItem, ToolItem::TextEditItem,
             ToolItem::ExtractSWFButton, ToolItem::ExportButton, ToolItem::AutorunInfoButton,
             ToolItem::ConverttoProjectorButton, ToolItem::WebPublishButton, ToolItem::CompressMenu,
             ToolItem::CompressButton})
        set(item, false);
    compressCaption = QStringLiteral("Compress");
}

// Only switches items on. The compress items and ToolsCreateCD are not among them; for a single
// movie they come from enableMovieTools(true).
void ToolState::enableSWFItems()
{
    for (ToolItem item : {ToolItem::ToolsExtractItem, ToolItem::ToolsWebPublishItem, ToolItem::ToolsConverttoProjector,
             ToolItem::ToolsBandSimItem, ToolItem::ViewFullScreenItem, ToolItem::TextEditItem,
             ToolItem::FrameAsThumbnailMenuItem, ToolItem::ExportButton, ToolItem::WebPublishButton,
             ToolItem::ConverttoProjectorButton, ToolItem::AutorunInfoButton})
        set(item, true);
}

void ToolState::enableProjectorItems()
{
    for (ToolItem item : {ToolItem::ToolsCreateCD, ToolItem::ToolsExtractSWFItem, ToolItem::AutorunInfoButton,
             ToolItem::ExtractSWFButton})
        set(item, true);
}

void ToolState::enableMovieTools(bool on)
{
    for (ToolItem item : {ToolItem::ExportButton, ToolItem::FullScreenButton, ToolItem::SendMailButton,
             ToolItem::SendEmailItem, ToolItem::TextEditButton, ToolItem::NextFrameButton, ToolItem::ToolsCreateCD,
             ToolItem::CompressButton, ToolItem::CompressMenu, ToolItem::ToolsConverttoProjector,
             ToolItem::ToolsConvertToQuickProjectorItem, ToolItem::ToolsConvertToEnhancedProjectorItem})
        set(item, on);
    set(ToolItem::PrevFrameButton, false);
    // The box starts at frame 1, where there is no earlier frame to step back to; hence
    // PrevFrameButton is off in both cases.
    currentFrameText = on ? QStringLiteral("1") : QString();
}

// The enhanced projector item goes off even when the batch items go on, and the caption returns to
// "Compress" because the selected movies may differ.
void ToolState::enableMovieBatchItems(bool on)
{
    compressCaption = QStringLiteral("Compress");
    for (ToolItem item : {ToolItem::CompressButton, ToolItem::CompressMenu, ToolItem::WebPublishButton,
             ToolItem::ToolsWebPublishItem, ToolItem::ConverttoProjectorButton, ToolItem::ToolsConverttoProjector,
             ToolItem::ToolsConvertToQuickProjectorItem})
        set(item, on);
    set(ToolItem::ToolsConvertToEnhancedProjectorItem, false);
}

void ToolState::enableProjectorBatchItems(bool on)
{
    set(ToolItem::ExtractSWFButton, on);
    set(ToolItem::ToolsExtractSWFItem, on);
}

// Both clearing calls must come first, since they cover the items the batch procedures switch on.
// The two flags then add up: a movie and a projector together enable both groups.
void ToolState::enableSelectionTools(bool selectionHasMovie, bool selectionHasProjector)
{
    enableMovieTools(false);
    disableToolsItems();
    if (selectionHasMovie)
        enableMovieBatchItems(true);
    if (selectionHasProjector)
        enableProjectorBatchItems(true);
}

ToolState toolState(const ToolSelection& selection)
{
    ToolState state;
    switch (selection.kind) {
    case SelectionKind::Movie:
        state.enableMovieTools(false);
        state.disableToolsItems();
        state.enableSWFItems();
        // This must follow disableToolsItems, which would switch the shared items, such as
        // CompressButton and ToolsCreateCD, off again. The caption is set last for the same
        // reason: that call resets it to "Compress".
        state.enableMovieTools(true);
        // The menu and the button's hint name what the command does to this movie.
        state.compressCaption = selection.compressed ? QStringLiteral("Uncompress") : QStringLiteral("Compress");
        break;
    case SelectionKind::Projector:
        state.enableMovieTools(false);
        state.disableToolsItems();
        state.enableProjectorItems();
        break;
    case SelectionKind::Several: state.enableSelectionTools(selection.hasMovie, selection.hasProjector); break;
    case SelectionKind::None:
    case SelectionKind::Folder:
    case SelectionKind::OtherFile:
    case SelectionKind::MissingMovie:
        // The result equals a newly made ToolState: all items off, the caption "Compress" and the
        // frame box empty.
        state.enableMovieBatchItems(false);
        state.enableProjectorBatchItems(false);
        state.enableMovieTools(false);
        state.disableToolsItems();
        break;
    }
    return state;
}

} // namespace mantaro
