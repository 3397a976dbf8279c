// Which tool items each kind of selection leaves enabled.

#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace mantaro;

namespace {

// Pins down which tool items are left enabled for a given selection, comparing sets of object
// names so that their order plays no part. The two helpers build those sets, one from the expected
// names and one from a ToolState. A table of selections goes through toolState first; the
// remaining tests run a ToolState's own procedures on items switched on beforehand and check the
// item names themselves.
QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* n : list)
        set.insert(QString::fromLatin1(n));
    return set;
}

QSet<QString> enabled(const ToolState& state)
{
    const QStringList list = state.enabledNames();
    // Both iterators must come from one list, so the names are held in a local; two calls to
    // enabledNames() could hand over iterators of two different lists.
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

TEST(ToolState, EachKindOfSelectionEnablesItsTools)
{
    const QSet<QString> movieTools = names({
        "ToolsExtractItem",
        "ToolsWebPublishItem",
        "ToolsCreateCD",
        "ToolsConverttoProjector",
        "ToolsBandSimItem",
        "ViewFullScreenItem",
        "FrameAsThumbnailMenuItem",
        "TextEditItem",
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
        "ToolsConvertToQuickProjectorItem",
        "ToolsConvertToEnhancedProjectorItem",
    });
    const QSet<QString> projectorTools =
        names({"ToolsCreateCD", "ToolsExtractSWFItem", "AutorunInfoButton", "ExtractSWFButton"});
    // All seven names are also in movieTools. What the batch lacks is items such as
    // ToolsExtractItem and the enhanced projector.
    const QSet<QString> movieBatch = names({"CompressButton", "CompressMenu", "WebPublishButton", "ToolsWebPublishItem",
        "ConverttoProjectorButton", "ToolsConverttoProjector", "ToolsConvertToQuickProjectorItem"});
    const QSet<QString> projectorBatch = names({"ExtractSWFButton", "ToolsExtractSWFItem"});

    // The two flags after the kind say whether several selected files include a movie and a
    // projector. With both set the expected set is the union, 7 + 2 = 9 names, since the two
    // batches share none.
    const struct {
        const char* what;
        ToolSelection selection;
        QSet<QString> tools;
        const char* frameText;
    } cases[] = {
        {"nothing", {SelectionKind::None}, {}, ""},
        {"a folder", {SelectionKind::Folder}, {}, ""},
        {"a foreign or unreadable file", {SelectionKind::OtherFile}, {}, ""},
        {"a movie that vanished", {SelectionKind::MissingMovie}, {}, ""},
        {"a movie", {SelectionKind::Movie}, movieTools, "1"},
        {"a projector", {SelectionKind::Projector}, projectorTools, ""},
        {"several without movies", {SelectionKind::Several, false, false}, {}, ""},
        {"several with a movie", {SelectionKind::Several, true, false}, movieBatch, ""},
        {"several with a projector", {SelectionKind::Several, false, true}, projectorBatch, ""},
        {"several with both", {SelectionKind::Several, true, true}, movieBatch | projectorBatch, ""},
    };
    for (const auto& c : cases) {
        const ToolState state = toolState(c.selection);
        EXPECT_EQ(enabled(state), c.tools) << c.what;
        EXPECT_EQ(state.currentFrameText, QString::fromLatin1(c.frameText)) << c.what;
        EXPECT_EQ(state.compressCaption, QStringLiteral("Compress")) << c.what;
        // The player's step-back button is never left on by these procedures.
        EXPECT_FALSE(state.enabled(ToolItem::PrevFrameButton)) << c.what;
    }
}

TEST(ToolState, ProceduresOverwriteWhatCameBefore)
{
    // Whatever the items showed before, "movie tools off" and "disable tools" clear every one.
    ToolState state;
    // The cast relies on the enumerators running from 0 to TOOL_ITEM_COUNT - 1 without gaps.
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i)
        state.set(static_cast<ToolItem>(i), true);
    state.compressCaption = QStringLiteral("Uncompress");
    state.enableMovieTools(false);
    state.disableToolsItems();
    EXPECT_TRUE(state.enabledNames().isEmpty());
    EXPECT_EQ(state.compressCaption, QStringLiteral("Compress"));

    // The batch half never offers the enhanced projector.
    state.set(ToolItem::ToolsConvertToEnhancedProjectorItem, true);
    // The item is switched on first, so the call has to turn it off itself; leaving it alone would
    // fail the check.
    state.enableMovieBatchItems(true);
    EXPECT_FALSE(state.enabled(ToolItem::ToolsConvertToEnhancedProjectorItem));
}

TEST(ToolState, ItemNamesAreTheActionsObjectNames)
{
    EXPECT_STREQ(toolItemName(ToolItem::ToolsExtractItem), "ToolsExtractItem");
    EXPECT_STREQ(toolItemName(ToolItem::ToolsConvertToEnhancedProjectorItem), "ToolsConvertToEnhancedProjectorItem");
    QSet<QString> all;
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i)
        all.insert(QString::fromLatin1(toolItemName(static_cast<ToolItem>(i))));
    // A set drops duplicates, so two items sharing a name would leave it smaller than the item
    // count.
    EXPECT_EQ(all.size(), int(TOOL_ITEM_COUNT));
    // A null QString equals an empty one, so this rules out an item without a name.
    EXPECT_FALSE(all.contains(QString()));
}
