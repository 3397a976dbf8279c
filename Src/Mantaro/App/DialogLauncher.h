#pragma once
// Opens the dialogs and windows of the main window's commands: resource
// export, web publish, the projectors, the CD files, find, mail, the
// bandwidth simulator, full screen, the options pages, help, the web links
// and the about box. Each handler checks the selection as its command does
// and hands the dialog what it needs; the window's command table names the
// handler here that each menu item and button runs.
//
// The dialogs of other work are reached through entry points
// (TMainFormDialogs), which a test may replace; a command whose entry point
// is empty stays disabled, and one set later is taken up at once.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "Src/Mantaro/Model/ShellListHelpers.h"

class QTextBrowser;
class QWidget;
namespace platform {
struct TextSetting;
}

namespace mantaro {

class FileListWidget;
class TPreviewPlayer;
class TPropertiesForm;
class TTextEditForm;
class TFullScreenForm;
class TCDPresentForm;
class TfrmNews;
class TfrmAdvFind;
class TPublishForm;
class TSendMailForm;
class TMailConfForm;
class TOptionsForm;
class TBandSimForm;

// The entry points of the dialogs of other work, each given what it needs.
struct TMainFormDialogs {
    // Resource export: the movie, the plain working copy (the movie itself
    // when plain) and the preview switch, which the dialog may change.
    std::function<void(QWidget*, const QString& movie, const QString& workingFile, int& previewOnExtract)>
        ResourceExport;
    std::function<void(QWidget*, const TFlashInfo& movie, const QStringList& selection)> WebPublish;
    std::function<void(QWidget*, const QString& path)> CDPresentation;
    std::function<void(QWidget*, const TFlashInfo& movie)> QuickProjector;
    std::function<void(QWidget*, const QString& movie)> EnhancedProjector;
    std::function<void(QWidget*, const QString& folder)> AdvancedFind; // modeless
    std::function<void(QWidget*, const QStringList& files)> SendMail;
    std::function<void(QWidget*, const QString& movie)> RunBandwidthSimulator;
    // The folder batches over a selection of several items; without one,
    // the command stays disabled for such a selection.
    std::function<void(QWidget*, const QStringList& items)> CompressSelectedMovies;
    std::function<void(QWidget*, const QStringList& items)> ExtractSelectedProjectors;
    std::function<void(QWidget*, const QStringList& items)> ConvertSelectedMovies;
};

// The program's long-lived windows the main window opens or reads, handed
// over by whoever made them (App) and outliving it. A command whose window
// is missing does nothing; the properties and text editor are then made by
// the main window itself (as when it runs alone in a test).
struct TMainFormPeers {
    TFullScreenForm* FullScreen = nullptr;
    TPropertiesForm* Properties = nullptr;
    TCDPresentForm* CDPresent = nullptr;
    TfrmNews* News = nullptr;
    TfrmAdvFind* AdvFind = nullptr;
    TPublishForm* Publish = nullptr;
    TSendMailForm* SendMail = nullptr;
    TMailConfForm* MailConf = nullptr;
    TTextEditForm* TextEdit = nullptr;
    TOptionsForm* Options = nullptr;
    TBandSimForm* BandSim = nullptr;
};

class TDialogLauncher : public QObject {
    Q_OBJECT
public:
    TDialogLauncher(QWidget* window, FileListWidget* list, TPreviewPlayer* preview);

    void setPeers(const TMainFormPeers& peers) { m_peers = peers; }
    const TMainFormPeers& peers() const { return m_peers; }
    const TMainFormDialogs& dialogs() const { return m_dialogs; }
    void setDialogs(const TMainFormDialogs& dialogs);

    // Whether resource export shows what it extracts; the dialog may change it.
    int previewOnExtract() const { return m_previewOnExtract; }
    void setPreviewOnExtract(int on) { m_previewOnExtract = on; }

    // --- The commands ---
    void ExportButtonClick();
    void WebpublishItemClick();
    void CDpresentationClick();
    void ConverttoProjectorItemClick();
    void ConverttoProjectorButtonClick();
    void SearchButtonClick();
    void SendMailButtonClick();
    // The preview rests on the idle movie while the simulator shows the
    // selected one, then takes up its movie and playing state again.
    void ToolsBandSimItemClick();
    void FullScreenButtonClick();
    void HelpAboutMZRClick();
    void HelpContentsItemClick();
    void Webpage1Click();
    void HelpAboutContactusClick();
    void HelpAboutFlashClick();
    void HelpAboutVorlaneClick();
    void AppearenceItemClick();
    void FullscreenItemClick();
    void InternetItemClick();

signals:
    // An entry point was set: the commands it serves may be enabled now.
    void dialogsChanged();
    void showFolderRequested(const QString& folder);
    void selectRequested(const QString& name);
    // The full-screen window switched autoplay.
    void autoplayChanged(bool on);

private:
    // The dialogs of the other windows, each given what it needs.
    void setEntryPoints();
    void openWebLink(const platform::TextSetting& setting);
    // The help pages in a window of this program, when no browser shows them.
    void showHelpHere(const QString& page);

    QWidget* m_window;
    FileListWidget* m_list;
    TPreviewPlayer* m_preview;
    TMainFormPeers m_peers;
    TMainFormDialogs m_dialogs;
    int m_previewOnExtract = 0;
    QTextBrowser* m_helpBrowser = nullptr;
};

} // namespace mantaro
