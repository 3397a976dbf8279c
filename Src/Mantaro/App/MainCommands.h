#pragma once
// The main window's commands by a typed id: every menu item, tool button,
// popup item and key the window has, and the preview's buttons it shows.
// Code and tests reach an item as action(MainCommand::AspectButton); the
// QAction's object name comes from the same list, so the two never differ.
#include "Src/Mantaro/Model/ShellListHelpers.h"
#include "Vcl/CommandIds.h"

#include <array>
#include <cstddef>

// The formatter would pile the list into a slope; it keeps the hand layout.
// clang-format off
#define MANTARO_MAIN_COMMANDS(X) \
    /* Menu bar items */ \
    X(NewFolderItem) X(OpenItem) X(MapnetItem) X(PropertiesItem) X(ExitFileMenuItem) X(FileCutItem) \
    X(FileCopyItem) X(FilePasteItem) X(FileDeleteItem) X(FileSelectAll) X(FileCopyto) X(FileMoveto) \
    X(SearchItem) X(ViewToolbarItem) X(ViewPathboxItem) X(ViewStatusBarItem) X(SmallIconsItem) \
    X(LargeIconsItem) X(ListItem) X(DetailsItem) X(ViewOnlySWFFiles) X(ToggleQualityItem) \
    X(ViewFullScreenItem) X(FrameAsThumbnailMenuItem) X(EnableCacheItem) X(ViewRefreshItem) X(ViewOptionsItem) \
    X(ToolsExtractItem) X(ToolsExtractSWFItem) X(ToolsWebPublishItem) X(ToolsConvertToQuickProjectorItem) \
    X(ToolsConvertToEnhancedProjectorItem) X(ToolsCreateCD) X(TextEditItem) X(CompressMenu) \
    X(ToolsBandSimItem) X(SendEmailItem) X(AppearenceItem) X(FullscreenItem) X(InternetItem) X(PlayItem) \
    X(RewindItem) X(EndItem) X(StepForwardItem) X(StepBackwardItem) X(AutoplayItem) X(HelpContentsItem) \
    X(Webpage1) X(HelpKeyboardItem) X(HelpAboutContactus) X(HelpAboutMZR) X(HelpAboutFlash) \
    X(HelpAboutVorlane) \
    /* Tool bar buttons */ \
    X(OpenButton) X(NewFolderButton) X(GoOneLevelUpButton) X(RenameButton) X(DeleteButton) X(ViewStyleButton) \
    X(RefreshButton) X(SWFOnlyButton) X(PropertiesButton) X(SearchButton) X(AspectButton) X(FullScreenButton) \
    X(QualityButton) X(ExtractSWFButton) X(ExportButton) X(AutorunInfoButton) X(ConverttoProjectorButton) \
    X(WebPublishButton) X(CompressButton) X(TextEditButton) X(KelvoButton) X(DrovaneButton) X(SendMailButton) \
    X(OptionsButton) X(ViewNewsButton) \
    /* Keys of the window */ \
    X(GoParentKey) X(GoBackKey) X(GoForwardKey) \
    /* Tray menu */ \
    X(MantaroItem) X(NewsTrayItem) X(MinToTrayMenuItem) X(ExitItem) \
    /* Popup menus of the list */ \
    X(FullScrItem) X(ExtractItem) X(ConvertToQuickProjectorMenu) X(ConverttoEnhacedProjector1) \
    X(WebpublishItem) X(CompressItem) X(AnnotateItem) X(CopyItem) X(CutItem) X(PasteItem) X(RenameItem) \
    X(ASRenameItem) X(DeleteItem) X(SWFPropItem) X(RunItem) X(ConvertToSWFItem) X(CDpresentation) \
    X(ProjPropsItem) X(EditwithKelvo1) X(ASPropertiesItem) X(OpenItem2) X(PropsItem2) X(FolderPropertiesItem) \
    X(NewFolderPopupItem) X(ArrangeByNameItem) X(ArrangeBySizeItem) X(ArrangeByTypeItem) X(ArrangeByDateItem) \
    X(FolderPasteItem) \
    /* Submenus */ \
    X(ToolsConverttoProjector) X(ConvertToPopupMenu) X(ArrangeIconsMenu) \
    /* The preview's buttons */ \
    X(BeginButton) X(PrevFrameButton) X(PlayButton) X(StopButton) X(NextFrameButton) X(EndButton) \
    X(ZoomInButton) X(ZoomOutButton) X(ShowAllButton)
// clang-format on

namespace mantaro {

VCL_COMMAND_IDS(MainCommand, MANTARO_MAIN_COMMANDS)

// The command of a tool item whose enabled state the selection decides
// (toolState()); it bears the item's name.
inline MainCommand toolCommand(ToolItem item)
{
    static constexpr std::array<MainCommand, TOOL_ITEM_COUNT> commands = {
        MainCommand::ToolsExtractItem,
        MainCommand::ToolsWebPublishItem,
        MainCommand::ToolsCreateCD,
        MainCommand::ToolsConverttoProjector,
        MainCommand::ToolsExtractSWFItem,
        MainCommand::ToolsBandSimItem,
        MainCommand::ViewFullScreenItem,
        MainCommand::FrameAsThumbnailMenuItem,
        MainCommand::TextEditItem,
        MainCommand::ExtractSWFButton,
        MainCommand::ExportButton,
        MainCommand::AutorunInfoButton,
        MainCommand::ConverttoProjectorButton,
        MainCommand::WebPublishButton,
        MainCommand::CompressMenu,
        MainCommand::CompressButton,
        MainCommand::FullScreenButton,
        MainCommand::SendMailButton,
        MainCommand::SendEmailItem,
        MainCommand::TextEditButton,
        MainCommand::NextFrameButton,
        MainCommand::PrevFrameButton,
        MainCommand::ToolsConvertToQuickProjectorItem,
        MainCommand::ToolsConvertToEnhancedProjectorItem,
    };
    return commands[static_cast<std::size_t>(item)];
}

} // namespace mantaro
