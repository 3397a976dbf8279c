// The main window's own commands: the bars it shows, the list's view
// style and filter, the thumbnails, going up, back and forward, and the
// preview's switches.
#include "Src/Mantaro/App/Main.h"

#include <QAction>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <utility>

#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Platform/Core/Termination.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"

namespace mantaro {

void TMainForm::ViewToolbarItemClick()
{
    m_mainToolBar->setVisible(!m_mainToolBar->isVisible());
    action(MainCommand::ViewToolbarItem)->setChecked(m_mainToolBar->isVisible());
}

void TMainForm::ViewPathboxItemClick()
{
    m_locationBand->setVisible(!m_locationBand->isVisible());
    action(MainCommand::ViewPathboxItem)->setChecked(m_locationBand->isVisible());
}

void TMainForm::ViewStatusBarItemClick()
{
    statusBar()->setVisible(!statusBar()->isVisible());
    action(MainCommand::ViewStatusBarItem)->setChecked(statusBar()->isVisible());
}

// ---------------------------------------------------------------------------
// View commands

void TMainForm::setViewStyle(int style)
{
    switch (style) {
    case shelllist::vsThumbnails: LargeIconsItemClick(); break;
    case shelllist::vsIcons: SmallIconsItemClick(); break;
    case shelllist::vsList: ListItemClick(); break;
    case shelllist::vsDetails: DetailsItemClick(); break;
    default: break; // an unknown stored style changes nothing
    }
}

void TMainForm::LargeIconsItemClick()
{
    m_viewStyle = shelllist::vsThumbnails;
    m_fileList->setViewStyle(m_viewStyle);
    action(MainCommand::LargeIconsItem)->setChecked(true);
}

void TMainForm::SmallIconsItemClick()
{
    m_viewStyle = shelllist::vsIcons;
    m_fileList->setViewStyle(m_viewStyle);
    ThumbnailsActive = false;
    action(MainCommand::SmallIconsItem)->setChecked(true);
}

void TMainForm::ListItemClick()
{
    m_viewStyle = shelllist::vsList;
    m_fileList->setViewStyle(m_viewStyle);
    ThumbnailsActive = false;
    action(MainCommand::ListItem)->setChecked(true);
}

void TMainForm::DetailsItemClick()
{
    m_viewStyle = shelllist::vsDetails;
    m_fileList->setViewStyle(m_viewStyle);
    ThumbnailsActive = false;
    action(MainCommand::DetailsItem)->setChecked(true);
}

void TMainForm::ViewStyleButtonClick()
{
    setViewStyle(shelllist::nextViewStyle(m_viewStyle));
}

void TMainForm::SWFOnlyButtonClick()
{
    ShowSWFOnly = action(MainCommand::SWFOnlyButton)->isChecked();
    action(MainCommand::ViewOnlySWFFiles)->setChecked(ShowSWFOnly);
    m_fileList->setMoviesOnly(ShowSWFOnly);
}

void TMainForm::ViewOnlySWFFilesClick()
{
    QAction* button = action(MainCommand::SWFOnlyButton);
    button->setChecked(!button->isChecked());
    SWFOnlyButtonClick();
}

void TMainForm::EnableCacheItemClick()
{
    CacheEnabled = action(MainCommand::EnableCacheItem)->isChecked();
    m_fileList->thumbnails()->setCacheEnabled(CacheEnabled);
}

void TMainForm::FrameAsThumbnailMenuItemClick()
{
    const QStringList selected = m_fileList->selectedPaths();
    if (selected.isEmpty() || !m_player)
        return;
    m_fileList->thumbnails()->FrameAsThumbnail(selected.first(), m_player->FrameNum());
}

void TMainForm::ViewRefreshItemClick()
{
    m_fileList->refresh();
}

void TMainForm::GoOneLevelUpButtonClick()
{
    m_fileList->goUp();
}

// Back and forward: the last folder of `trail` that can still be shown;
// `going` tells FileListViewFolderChanged which way the move went.
void TMainForm::goAlong(QStringList& trail, bool& going)
{
    while (!trail.isEmpty()) {
        const QString folder = trail.takeLast();
        going = true;
        const bool shown = ShowFolder(folder);
        going = false;
        if (shown)
            return;
    }
    platform::dialogs().beep();
}

void TMainForm::GoBackClick()
{
    goAlong(m_backStack, m_goingBack);
}

void TMainForm::GoForwardClick()
{
    goAlong(m_forwardStack, m_goingForward);
}

void TMainForm::AspectButtonClick()
{
    m_preview->setKeepAspect(action(MainCommand::AspectButton)->isChecked());
}

void TMainForm::AutoplayItemClick()
{
    m_preview->setAutoplay(action(MainCommand::AutoplayItem)->isChecked());
    // The movie on show was loaded under the old switch: load it again so
    // that it plays or rests as the new one says.
    m_preview->reloadOnNextDelayedLoad();
    FileListViewSelectItem();
}

void TMainForm::SelTimerTimer()
{
    // A selection that settles while the program closes would load its
    // movie for nobody to see and keep the close waiting for it.
    if (m_closedDown || platform::terminationRequested())
        return;
    ToolSelection tools = std::exchange(m_pendingTools, ToolSelection{});
    if (tools.kind == SelectionKind::Movie && !platform::pathExists(flashInfo().FileName))
        tools.kind = SelectionKind::MissingMovie;
    if (tools.kind == SelectionKind::Movie || tools.kind == SelectionKind::MissingMovie)
        applyToolState(toolState(tools));
    m_preview->SelTimerTimer();
    emit selectionSettled();
}

QTimer* TMainForm::FlashProgressTimer() const
{
    return m_preview->FlashProgressTimer();
}

} // namespace mantaro
