/*
 * Runs the main window's commands that open another dialog or window. The handlers for export,
 * publishing, projectors, CD files, find, mail and the simulator read the list's selection or the
 * preview's movie, then call an entry point in m_dialogs, which passes the values to a window in
 * m_peers or to a function that runs the dialog. The constructor fills the entry points, but they
 * look at m_peers only when called, so the windows may be handed over later. Full screen, options,
 * help, the web links and the about box need no entry point. A change of folder or a new selection
 * is asked for by signal.
 */
#include "Src/Mantaro/App/DialogLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include "Engine/Constants.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Browser/FolderBatch.h"
#include "Src/Mantaro/Dialogs/About.h"
#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Src/Mantaro/Dialogs/BandSim.h"
#include "Src/Mantaro/Dialogs/CDpresent.h"
#include "Src/Mantaro/Dialogs/CreateProjector.h"
#include "Src/Mantaro/Dialogs/EProjector.h"
#include "Src/Mantaro/Dialogs/Export.h"
#include "Src/Mantaro/Dialogs/Mailer.h"
#include "Src/Mantaro/Dialogs/Options.h"
#include "Src/Mantaro/Dialogs/Publish.h"
#include "Src/Mantaro/Model/SettingsKeys.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"

namespace mantaro {

TDialogLauncher::TDialogLauncher(QWidget* window, FileListWidget* list, TPreviewPlayer* preview)
    : QObject(window), m_window(window), m_list(list), m_preview(preview)
{
    // This only stores the lambdas. No dialogsChanged is sent, as nothing can be connected to an
    // object still being built.
    setEntryPoints();
}

void TDialogLauncher::setDialogs(const TMainFormDialogs& dialogs)
{
    // The whole table is replaced, so an entry left empty in the argument ends up empty even where
    // the constructor had filled it. The signal follows the copy, so a slot that reads dialogs()
    // sees the new entries.
    m_dialogs = dialogs;
    emit dialogsChanged();
}

namespace {
// The page travels as the property activePage, set before the form runs. Without an options window
// the command does nothing.
void showOptionsPage(TOptionsForm* options, const QString& page)
{
    if (!options)
        return;
    options->setProperty("activePage", page);
    platform::dialogs().runModal(*options);
}
} // namespace

// The dialogs of the other windows, each given what it needs.
void TDialogLauncher::setEntryPoints()
{
    // The switch is an int for the caller and a bool for the dialog, so any non-zero value comes
    // back as 0 or 1. ExecExportDialog takes the working file before the movie, the reverse of
    // this entry point's own order.
    m_dialogs.ResourceExport = [](QWidget* parent, const QString& movie, const QString& workingFile,
                                   int& previewOnExtract) {
        previewOnExtract = ExecExportDialog(parent, workingFile, movie, previewOnExtract != 0) ? 1 : 0;
    };
    // Size and dimensions come from the preview, not from the path given, so the caller has to
    // pass the preview's own movie, as ToolsBandSimItemClick does. The background is -1 when there
    // is no full-screen window to ask.
    m_dialogs.RunBandwidthSimulator = [this](QWidget*, const QString& movie) {
        if (!m_peers.BandSim)
            return;
        m_peers.BandSim->ShowFor(
            {movie, m_preview->flashInfo().FileSize, QSize(m_preview->flashInfo().Width, m_preview->flashInfo().Height),
                m_peers.FullScreen ? m_peers.FullScreen->FullScreenBkg : -1});
    };
    // The preview's movie is published when it is enabled, else the first selected path. With the
    // preview disabled and a.swf and b.swf selected, that is a.swf, and both paths still go along
    // as the selection.
    m_dialogs.WebPublish = [this](QWidget*, const TFlashInfo& movie, const QStringList& selection) {
        if (!m_peers.Publish || selection.isEmpty())
            return;
        m_peers.Publish->ShowFor(
            {movie.Enabled ? movie.FileName : selection.value(0), movie.Width, movie.Height, selection});
    };
    // The find window stays open while the user works, so it gets a function that asks the list
    // for its folder each time instead of the folder at opening. Both functions hold this launcher
    // by plain pointer and must not be called after it is gone.
    m_dialogs.AdvancedFind = [this](QWidget*, const QString&) {
        if (m_peers.AdvFind)
            m_peers.AdvFind->ShowFor({[this] { return m_list->folder(); },
                [this](const QString& folder, const QString& name) {
                    // Comparing as QDir rather than as text lets two spellings of one folder, such
                    // as with and without a trailing slash, count as equal, so the list is not
                    // sent to the folder it already shows. The folder is asked for before the
                    // name, which belongs to that folder.
                    if (QDir(folder) != QDir(m_list->folder()))
                        emit showFolderRequested(folder);
                    m_list->clearSelection();
                    emit selectRequested(name);
                }});
    };
    // Only the first file is mailed. value(0) gives an empty string for an empty list, so the mail
    // window also opens with nothing selected.
    m_dialogs.SendMail = [this](QWidget*, const QStringList& files) {
        if (m_peers.SendMail)
            m_peers.SendMail->ShowFor(files.value(0), m_peers.MailConf);
    };
    // The entry points outlive this function, so they capture this helper by value. It asks for
    // the data folder at each call.
    const auto dataFolder = [] { return QString::fromStdString(platform::AppPaths::dataDir().string()); };
    m_dialogs.CDPresentation = [this](QWidget*, const QString& path) {
        if (m_peers.CDPresent)
            m_peers.CDPresent->ShowFor(path);
    };
    m_dialogs.QuickProjector = [dataFolder](QWidget* parent, const TFlashInfo& movie) {
        RunQuickProjector(parent, movie.FileName, dataFolder());
    };
    // The width and height are those of the movie in the preview, while the path is the one the
    // caller passes.
    m_dialogs.EnhancedProjector = [this, dataFolder](QWidget* parent, const QString& movie) {
        RunEnhancedProjector(parent, movie, m_preview->flashInfo().Width, m_preview->flashInfo().Height, dataFolder());
    };
    m_dialogs.ConvertSelectedMovies = [this, dataFolder](QWidget* parent, const QStringList& items) {
        batch::ConvertSelectedMovies(parent, items, m_list->folder(), dataFolder());
    };
    m_dialogs.CompressSelectedMovies = [this](QWidget* parent, const QStringList& items) {
        batch::CompressSelectedMovies(parent, items, m_list->folder());
    };
    m_dialogs.ExtractSelectedProjectors = [this](QWidget* parent, const QStringList& items) {
        batch::ExtractSelectedProjectors(parent, items, m_list->folder());
    };
}

// Looks for the help page, then tries the browser, then falls back to showHelpHere. The fallback
// has two ways in: at once when openUrl returns false, or later through the callback when the
// browser started but ended early.
void TDialogLauncher::HelpContentsItemClick()
{
    // Only the file name of the constant is used; its folder part is dropped and helpDir() takes
    // its place.
    const QString help = QDir(QString::fromStdString(platform::AppPaths::helpDir().string()))
                             .filePath(QFileInfo(fromView(swf::HELP_FILE_REL_PATH)).fileName());
    if (!platform::isRegularFile(help)) {
        platform::dialogs().message(help, QStringLiteral("File not found!"), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, m_window);
        return;
    }
    // A browser that gives up at once is no browser either.
    const QPointer<TDialogLauncher> self(this);
    // The callback can arrive after this launcher has been destroyed, so it tests the QPointer,
    // which is null by then, before using it.
    if (!platform::dialogs().openUrl(QUrl::fromLocalFile(help), [self, help](const platform::EarlyEnd&) {
            if (self)
                self->showHelpHere(help);
        }))
        showHelpHere(help);
}

void TDialogLauncher::showHelpHere(const QString& help)
{
    // No browser answered: the pages are plain HTML, shown here instead.
    if (!m_helpBrowser) {
        // Made on first need and kept for later calls. The main window owns it as its parent, and
        // Qt::Window makes it a window of its own instead of a widget drawn inside that parent.
        m_helpBrowser = new QTextBrowser(m_window);
        m_helpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
        m_helpBrowser->setWindowFlag(Qt::Window);
        m_helpBrowser->setWindowTitle(fromView(swf::PRODUCT_TITLE) + QStringLiteral(" Help"));
        m_helpBrowser->resize(640, 560);
    }
    m_helpBrowser->setSource(QUrl::fromLocalFile(help));
    m_helpBrowser->show();
    m_helpBrowser->raise();
}

void TDialogLauncher::openWebLink(const platform::TextSetting& setting)
{
    // The addresses are the user's to set: none is built in.
    const platform::SettingsStore store(registryKey());
    const QString address = store.read(setting).value_or(QString()).trimmed();
    const QUrl url(address);
    // A bare word or host name parses as a valid relative QUrl, so validity alone would let it
    // through; the scheme is tested as well. An unset or blank setting ends here too, and the
    // message names the setting to fill in.
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        platform::dialogs().message(QStringLiteral("No web address is set for this link (the setting \"%1\").")
                                        .arg(QLatin1String(setting.name)),
            fromView(swf::PRODUCT_TITLE), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, m_window);
        return;
    }
    if (!platform::dialogs().openUrl(url, ReportEndedAtOnce(m_window, QStringLiteral("The web browser"), address)))
        platform::dialogs().message(QStringLiteral("No web browser answered to open %1").arg(address),
            fromView(swf::PRODUCT_TITLE), platform::MessageIcon::Warning, platform::MessageButtons::OK,
            platform::MessageResult::None, m_window);
}

// Hands the preview's state to the full-screen window, and on return has the movie it showed last
// selected in the list.
void TDialogLauncher::FullScreenButtonClick()
{
    TFullScreenForm* fullScreen = m_peers.FullScreen;
    if (!fullScreen)
        return;
    // The state is gathered before the preview is stopped and its controls are disabled below.
    TFullScreenSource source;
    source.FlashInfo = m_preview->flashInfo();
    source.DefaultMovie = m_preview->defaultMovie();
    source.ListPaths = m_list->model()->filePaths();
    source.Autoplay = m_preview->autoplay();
    // The preview stops and goes idle meanwhile; the movie shown last is
    // selected afterwards, which loads it into the preview again.
    m_preview->StopButtonClick();
    m_preview->DisablePlayerControls();
    // Connected only while ShowFor runs, so a change of autoplay there reaches the preview and
    // this object's listeners at once. Without the disconnect each run would add another
    // connection, and one change would be reported several times.
    const auto autoplay = connect(fullScreen, &TFullScreenForm::autoplayChanged, this, [this](bool on) {
        m_preview->setAutoplay(on);
        emit autoplayChanged(on);
    });
    const QString shown = fullScreen->ShowFor(source);
    disconnect(autoplay);
    m_list->clearSelection();
    // An empty answer leaves the list with no selection.
    if (!shown.isEmpty())
        emit selectRequested(shown);
}

void TDialogLauncher::HelpAboutMZRClick()
{
    TAboutForm about(m_window);
    platform::dialogs().runModal(about);
}

void TDialogLauncher::ExportButtonClick()
{
    if (!m_preview->flashInfo().Enabled || !m_dialogs.ResourceExport)
        return;
    // A movie of kind 2 needs a working copy. One already made is used again; otherwise it is
    // extracted now, and a failure ends the command before the dialog opens.
    if (m_preview->flashInfo().Kind == 2 && m_preview->workingFile().isEmpty()
        && !m_preview->ExtractCSWF(m_preview->flashInfo().FileName)) {
        platform::dialogs().message(QStringLiteral("Error in compressed file!"), fromView(swf::PRODUCT_TITLE),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, m_window);
        return;
    }
    // A projector's movie plays from memory: the dialog reads it from a copy
    // made now. One that cannot be made leaves the dialog to say what it
    // cannot read.
    if (m_preview->flashInfo().Kind == swf::skProjector && m_preview->workingFile().isEmpty())
        m_preview->ExtractProjectorMovie(m_preview->flashInfo().FileName);
    // workingFile() is read again here because the extractions above may have just set it.
    // m_previewOnExtract goes by reference, so the dialog's choice is kept for the next export.
    m_dialogs.ResourceExport(m_window, m_preview->flashInfo().FileName, m_preview->workingFile(), m_previewOnExtract);
}

void TDialogLauncher::WebpublishItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (!selected.isEmpty() && m_dialogs.WebPublish)
        m_dialogs.WebPublish(m_window, m_preview->flashInfo(), selected);
}

void TDialogLauncher::CDpresentationClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (!selected.isEmpty() && m_dialogs.CDPresentation)
        m_dialogs.CDPresentation(m_window, selected.front());
}

// Two or more items go to the batch and never fall back to a single conversion, even when no batch
// is set. One item is converted only when the preview has its movie enabled, since the quick
// projector works from the preview's facts.
void TDialogLauncher::ConverttoProjectorItemClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() >= 2) {
        if (m_dialogs.ConvertSelectedMovies)
            m_dialogs.ConvertSelectedMovies(m_window, selected);
        return;
    }
    if (selected.size() == 1 && m_preview->flashInfo().Enabled && m_dialogs.QuickProjector)
        m_dialogs.QuickProjector(m_window, m_preview->flashInfo());
}

// Differs from the menu item for a single selection: the enhanced projector gets the selected
// path, and the preview need not be enabled.
void TDialogLauncher::ConverttoProjectorButtonClick()
{
    const QStringList selected = m_list->selectedPaths();
    if (selected.size() >= 2) {
        if (m_dialogs.ConvertSelectedMovies)
            m_dialogs.ConvertSelectedMovies(m_window, selected);
        return;
    }
    if (selected.size() == 1 && m_dialogs.EnhancedProjector)
        m_dialogs.EnhancedProjector(m_window, selected.front());
}

void TDialogLauncher::SearchButtonClick()
{
    if (m_dialogs.AdvancedFind)
        m_dialogs.AdvancedFind(m_window, m_list->folder());
}

void TDialogLauncher::SendMailButtonClick()
{
    if (m_dialogs.SendMail)
        m_dialogs.SendMail(m_window, m_list->selectedPaths());
}

void TDialogLauncher::ToolsBandSimItemClick()
{
    if (!m_preview->flashInfo().Enabled || !m_dialogs.RunBandwidthSimulator)
        return;
    // Movie and playing state are saved before the preview is switched to its idle movie. They are
    // put back as soon as the entry point returns, so an entry point has to block until the
    // simulator is closed for the preview to rest meanwhile.
    const bool playing = m_preview->FlashControl()->Playing();
    const QString shown = m_preview->FlashControl()->Movie();
    m_preview->FlashControl()->setPlaying(false);
    m_preview->FlashControl()->setMovie(m_preview->defaultMovie());
    m_dialogs.RunBandwidthSimulator(m_window, m_preview->flashInfo().FileName);
    // The movie goes back first, so that the playing state is applied to it and not to the idle
    // movie.
    m_preview->FlashControl()->setMovie(shown);
    m_preview->FlashControl()->setPlaying(playing);
}

// This handler and the three below differ only in the setting they pass on.
void TDialogLauncher::Webpage1Click()
{
    openWebLink(settings::WebpageAddress);
}

void TDialogLauncher::HelpAboutContactusClick()
{
    openWebLink(settings::ContactAddress);
}

void TDialogLauncher::HelpAboutFlashClick()
{
    openWebLink(settings::FlashAddress);
}

void TDialogLauncher::HelpAboutVorlaneClick()
{
    openWebLink(settings::VorlaneAddress);
}

void TDialogLauncher::AppearenceItemClick()
{
    showOptionsPage(m_peers.Options, QStringLiteral("Appearence"));
}

void TDialogLauncher::FullscreenItemClick()
{
    showOptionsPage(m_peers.Options, QStringLiteral("Fullscreen"));
}

void TDialogLauncher::InternetItemClick()
{
    showOptionsPage(m_peers.Options, QStringLiteral("Internet"));
}

} // namespace mantaro
