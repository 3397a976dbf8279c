/*
 * Builds the main window of the movie browser and ties its parts together: folder tree, file list,
 * preview, location box, status bar and tray icon. The constructor makes the widgets in order,
 * because later steps connect to earlier ones; the stored settings are read at the first
 * activation and written back on closing. Every folder change ends in the list's folderChanged
 * signal, whose handler brings the trail, location box, title, tree and preview into line. A
 * selection change is turned into a report by the list, which drives the status panels, the
 * enabled commands and a short timer that delays the preview.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/App/DialogLauncher.h"
#include "Src/Mantaro/App/FileActions.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <span>
#include <utility>

#include "Src/Mantaro/Browser/FileOps.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/Core/Assert.h"
#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Src/Mantaro/Dialogs/Options.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"
#include "Src/Mantaro/Dialogs/Publish.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/App/Splash.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Platform/Core/TempArea.h"
#include "Engine/Util.h"
#include "Vcl/VorlaneTrackBar.h"

namespace mantaro {

namespace {

// Pane sizes: the designed ones, and the least each pane keeps so that a
// small window or a stored size never squeezes another out of use.
constexpr int DEFAULT_PREVIEW_WIDTH = 304;
constexpr int DEFAULT_PREVIEW_HEIGHT = 240;
constexpr int MIN_PREVIEW_WIDTH = 160;
constexpr int MIN_PREVIEW_HEIGHT = 120;
constexpr int MIN_LIST_WIDTH = 180;
constexpr int MIN_TREE_HEIGHT = 60;

QString productTitle()
{
    return fromView(swf::PRODUCT_TITLE);
}

// The tray's pictures, drawn here until the program has its artwork: the
// second one alternates with the first while fresh news wait.
QIcon trayPicture(bool lit)
{
    QPixmap pixmap(32, 32);
    // A new QPixmap holds undefined pixels, so without this fill the corners outside the circle
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(lit ? QColor(0xf0, 0xa0, 0x20) : QColor(0x20, 0x3a, 0x5c));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("M"));
    return QIcon(pixmap);
}

// A status bar panel: as wide as designed (or as its text) when there is
// room, narrower in a small window, never drawn over its neighbour.
class StatusPanel : public QLabel {
public:
    StatusPanel(int designWidth, QWidget* parent) : QLabel(parent), m_designWidth(designWidth) {}
    QSize sizeHint() const override
    {
        // With a design width of 150, a text 60 wide still gets 150, while a text 180 wide asks
        // for 180.
        const QSize text = QLabel::sizeHint();
        return {std::max(m_designWidth, text.width()), text.height()};
    }
    // QLabel's own minimum follows its text, which would keep a small window from shrinking; a
    // fixed 40 lets the panel be squeezed and its text cut instead.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

private:
    int m_designWidth;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    // The file list sets the real title once it shows a folder.
    setWindowTitle(QStringLiteral("MZR Init"));
    setWindowIcon(trayPicture(false));

    // The order matters: createPanels hands actions to the preview and connects to others, so they
    // have to exist by then, and createTimers takes a timer from the file list that createPanels
    // makes.
    createActions();
    createMenus();
    createPopupMenus();
    createToolBars();
    createPanels();
    createStatusBar();
    createTrayIcon();
    createTimers();

    DefaultMovie = QDir(QString::fromStdString(platform::AppPaths::dataDir().string()))
                       .filePath(fromView(swf::DEFAULT_MOVIE_FILE));
    m_preview->setDefaultMovie(DefaultMovie);
    // Without the default movie the user sees the message and termination is requested, but
    // construction still runs to its end, so the destructor finds its widgets and timers in place.
    if (!platform::pathExists(DefaultMovie)) {
        platform::dialogs().message(DefaultMovie, QStringLiteral("File not found!"), platform::MessageIcon::Error,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
        requestTermination();
    }
    BuildNewsUrl();
    connect(m_player, &TShockwaveFlash::filesDropped, this, &TMainForm::OpenDroppedFile);
    connectNewsFindAndMail();

    FormCreate();
    wireCommands();
    disableUnbuiltCommands();
}

// The getters below read through to the preview or the dialog launcher at each call, so a caller
// gets the value those parts are working with at that moment.
const TFlashInfo& TMainForm::flashInfo() const
{
    return m_preview->flashInfo();
}
const QString& TMainForm::workingFile() const
{
    return m_preview->workingFile();
}
bool TMainForm::keepAspect() const
{
    return m_preview->keepAspect();
}
bool TMainForm::autoplay() const
{
    return m_preview->autoplay();
}

int TMainForm::previewOnExtract() const
{
    return m_launcher->previewOnExtract();
}
void TMainForm::setPreviewOnExtract(int on)
{
    m_launcher->setPreviewOnExtract(on);
}

// After a normal close FormDestroy returns at once; it does the work here only when the window is
// deleted without a close event. The filter comes off while the child widgets it compares with
// still exist, since Qt deletes them later, in the base class destructor.
TMainForm::~TMainForm()
{
    FormDestroy();
    qApp->removeEventFilter(this);
}

// Lays out a horizontal splitter with two panes. Pane 0 is m_rightPanel, itself a vertical
// splitter with the tree above the preview; pane 1 is m_leftPanel with the file list. Code that
// passes sizes to m_vertSplitter therefore gives the m_rightPanel width first, whatever the names
// suggest.
void TMainForm::createPanels()
{
    auto* viewPanel = new QWidget(this);
    viewPanel->setObjectName(QStringLiteral("ViewPanel"));
    auto* viewLayout = new QVBoxLayout(viewPanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);

    m_vertSplitter = new QSplitter(Qt::Horizontal, viewPanel);
    m_vertSplitter->setObjectName(QStringLiteral("VertSplitter"));
    m_vertSplitter->setHandleWidth(4);
    m_vertSplitter->setOpaqueResize(true);
    // A drag stops at a pane's minimum size instead of folding the pane away; the minimums set
    // further down depend on this.
    m_vertSplitter->setChildrenCollapsible(false);
    viewLayout->addWidget(m_vertSplitter);

    m_horizSplitter = new QSplitter(Qt::Vertical, m_vertSplitter);
    m_horizSplitter->setObjectName(QStringLiteral("HorizSplitter"));
    m_horizSplitter->setHandleWidth(4);
    m_horizSplitter->setChildrenCollapsible(false);
    m_rightPanel = m_horizSplitter;
    // This widget already carries HorizSplitter as its object name, so its second name is kept in
    // a property.
    m_rightPanel->setProperty("panelName", QStringLiteral("RightPanel"));

    m_dirTree = new FolderTreeWidget(m_horizSplitter);
    m_dirTree->setObjectName(QStringLiteral("DirTree"));

    m_flashPanel = new QFrame(m_horizSplitter);
    m_flashPanel->setObjectName(QStringLiteral("FlashPanel"));
    static_cast<QFrame*>(m_flashPanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_flashPanel->setMinimumSize(MIN_PREVIEW_WIDTH, MIN_PREVIEW_HEIGHT);
    auto* flashLayout = new QVBoxLayout(m_flashPanel);
    flashLayout->setContentsMargins(4, 4, 4, 4);
    // The preview panel: player, track bar, frame box and play buttons.
    auto* preview = new TPreviewPlayer(m_flashPanel);
    m_preview = preview;
    m_player = preview->FlashControl();
    m_trackBar = preview->FlashTrackBar();
    m_currentFrameEdit = preview->CurrentFrameEdit();
    preview->adoptControlItems(action(MainCommand::PlayItem), action(MainCommand::RewindItem),
        action(MainCommand::EndItem), action(MainCommand::StepForwardItem), action(MainCommand::StepBackwardItem));
    // Entry i is the command for PreviewButton(i), so the order here must follow that enum. An
    // enumerator added there needs an entry at the same place, or the loop pairs the wrong command
    // or reads past the end.
    const MainCommand previewButtons[] = {MainCommand::BeginButton, MainCommand::PrevFrameButton,
        MainCommand::PlayButton, MainCommand::StopButton, MainCommand::NextFrameButton, MainCommand::EndButton,
        MainCommand::ZoomInButton, MainCommand::ZoomOutButton, MainCommand::ShowAllButton};
    for (int i = 0; i < int(PreviewButton::Count); ++i)
        addCommand(previewButtons[i], preview->button(PreviewButton(i)));
    // m_fileList is made further down; the lambda looks it up only when called, so the preview
    // must not ask for the count before this method is done.
    preview->setSelectionCounter([this] { return int(m_fileList->selectedPaths().size()); });
    connect(preview, &TPreviewPlayer::movieInfoChanged, this, &TMainForm::SetStatusPanel3);
    connect(preview, &TPreviewPlayer::listBusyChanged, this, [this](bool busy) {
        if (busy)
            m_fileList->setCursor(Qt::WaitCursor);
        else
            m_fileList->unsetCursor();
    });
    connect(action(MainCommand::ToggleQualityItem), &QAction::triggered, preview, &TPreviewPlayer::QualityButtonClick);
    // Keep aspect shows the selected item again, laid out the new way.
    connect(action(MainCommand::AspectButton), &QAction::toggled, this, [this, preview](bool on) {
        preview->setKeepAspect(on);
        const QStringList selected = m_fileList->selectedPaths();
        // value(0) gives an empty string when nothing is selected, where front() would be
        // undefined. That can happen, as toggled also fires when applySettings checks the button
        // from code.
        const QString item = selected.value(0);
        preview->PreviewSelection(item, !item.isEmpty() && platform::isDirectory(item));
    });
    flashLayout->addWidget(preview, 1);

    m_leftPanel = new QWidget(m_vertSplitter);
    m_leftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto* listLayout = new QVBoxLayout(m_leftPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_fileList = new FileListWidget(m_leftPanel);
    m_fileList->setObjectName(QStringLiteral("FileListView"));
    // Made before the window hears the list: names that arrived are
    // selected before the start file is.
    m_launcher = new TDialogLauncher(this, m_fileList, m_preview);
    connect(m_launcher, &TDialogLauncher::dialogsChanged, this, &TMainForm::DialogsChanged);
    connect(m_launcher, &TDialogLauncher::showFolderRequested, this, &TMainForm::ShowFolder);
    connect(m_launcher, &TDialogLauncher::selectRequested, this, &TMainForm::SelectFileByName);
    connect(m_launcher, &TDialogLauncher::autoplayChanged, action(MainCommand::AutoplayItem), &QAction::setChecked);
    // Needs the launcher first: the dialogs handed over here are kept by reference, not copied.
    m_files = new TFileActions(this, m_fileList, m_preview, m_launcher->dialogs());
    connect(m_files, &TFileActions::showFolderRequested, this, &TMainForm::ShowFolder);
    connect(m_files, &TFileActions::selectRequested, this, &TMainForm::SelectFileByName);
    connect(m_files, &TFileActions::fullScreenRequested, m_launcher, &TDialogLauncher::FullScreenButtonClick);
    // QMainWindow creates its status bar at the first call of statusBar(), so this is the same bar
    // that createStatusBar fills afterwards.
    connect(m_files, &TFileActions::notice, statusBar(), &QStatusBar::showMessage);
    listLayout->addWidget(m_fileList);
    m_leftPanel->setFocusProxy(m_fileList);
    m_leftPanel->setMinimumWidth(MIN_LIST_WIDTH);
    m_dirTree->setMinimumHeight(MIN_TREE_HEIGHT);

    // The tree only asks the list to change folder; the rest of the window follows when the list
    // answers with folderChanged, the same way as for a move that starts in the list.
    connect(m_dirTree, &FolderTreeWidget::folderSelected, this,
        [this](const QString& folder) { m_fileList->setFolder(folder); });
    connect(m_fileList, &FileListWidget::folderChanged, this, &TMainForm::FileListViewFolderChanged);
    connect(m_fileList, &FileListWidget::notice, this,
        [this](const QString& text) { statusBar()->showMessage(text, 6000); });
    connect(m_fileList, &FileListWidget::contextMenuRequested, this, &TMainForm::FileListViewMouseDown);
    connect(m_fileList, &FileListWidget::itemActivated, m_files, &TFileActions::FileListViewDblClickOpen);
    connect(m_fileList, &FileListWidget::renameRequested, m_files, &TFileActions::FileListViewEdited);
    connect(m_fileList, &FileListWidget::filesDropped, m_files, &TFileActions::FilesDropped);
    addListKeys();
    connect(m_dirTree, &FolderTreeWidget::filesDropped, m_files, &TFileActions::FilesDropped);
    connect(m_fileList, &FileListWidget::renamingChanged, this, [this](bool on) { Renaming = on; });
    connect(m_fileList, &FileListWidget::statusTotalsChanged, this, &TMainForm::SetStatusPanel0);
    connect(m_fileList, &FileListWidget::selectionChanged, this, &TMainForm::FileListViewSelectItem);
    connect(m_fileList, &FileListWidget::filled, this, [this] {
        if (m_pendingStartFile.isEmpty())
            return;
        // The name is taken out before the selection runs, so it is tried once: a file missing
        // from this folder is not looked for again at the next fill.
        const QString name = std::exchange(m_pendingStartFile, QString());
        m_fileList->selectFileByName(name);
    });

    // Extra window width goes to the list and extra height to the tree; the preview keeps its size
    // when the window grows.
    m_vertSplitter->setStretchFactor(0, 0);
    m_vertSplitter->setStretchFactor(1, 1);
    m_horizSplitter->setStretchFactor(0, 1);
    m_horizSplitter->setStretchFactor(1, 0);
    m_vertSplitter->setSizes({m_rightPanelWidth, 900});
    m_horizSplitter->setSizes({400, m_flashPanelHeight});
    connect(m_vertSplitter, &QSplitter::splitterMoved, this, &TMainForm::VertSplitterMoved);
    connect(m_horizSplitter, &QSplitter::splitterMoved, this, &TMainForm::SplitterMoved);
    // QSplitter keeps handle 0 hidden; handle 1 is the one between tree and preview. The filter
    // catches the mouse press that begins a drag.
    m_horizSplitter->handle(1)->installEventFilter(this);

    setCentralWidget(viewPanel);
}

void TMainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("FlashStatusBar"));
    // Only the fourth panel has a stretch factor, so it takes up the spare width while the first
    // three stay at their size hints.
    const int widths[4] = {150, 150, 150, 100};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new StatusPanel(widths[i], bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Normal (not permanent) widgets: a highlighted menu item's
        // description covers them while the menu is open.
        bar->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
}

void TMainForm::createTrayIcon()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    QAction* show = addAction(MainCommand::MantaroItem, QStringLiteral("Mantaro"), {});
    QFont bold = show->font();
    bold.setBold(true);
    show->setFont(bold);
    QAction* news = addAction(MainCommand::NewsTrayItem, QStringLiteral("News"), {});
    QAction* minimize = addAction(MainCommand::MinToTrayMenuItem, QStringLiteral("Minimize to tray"), {});
    minimize->setCheckable(true);
    minimize->setChecked(true);
    QAction* exit = addAction(MainCommand::ExitItem, QStringLiteral("Exit"), {});
    m_trayMenu->addAction(show);
    m_trayMenu->addAction(news);
    m_trayMenu->addAction(minimize);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(exit);
    connect(show, &QAction::triggered, this, &TMainForm::MantaroItemClick);
    connect(minimize, &QAction::triggered, this, &TMainForm::MinToTrayMenuItemClick);
    connect(exit, &QAction::triggered, this, &TMainForm::ExitItemClick);

    m_trayIcon = new QSystemTrayIcon(trayPicture(false), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setToolTip(productTitle());
    m_trayIcon->setContextMenu(m_trayMenu);
    // Both a single click (Trigger) and a double click bring the window back. The context menu is
    // opened by Qt itself and needs no case here.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            MantaroItemClick();
    });
    // On a desktop without a tray the icon stays invisible, and changeEvent then leaves a
    // minimized window in the task bar, since it could not be fetched back.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();

    // Created stopped. WMNewsArrived starts the blinking; opening the news or the main window from
    // the tray ends it.
    m_trayCycleTimer = new QTimer(this);
    m_trayCycleTimer->setInterval(750);
    connect(m_trayCycleTimer, &QTimer::timeout, this, &TMainForm::cycleTrayIcon);
}

void TMainForm::createTimers()
{
    // A single shot that each start() sets back to 200 ms: stepping through five files 100 ms
    // apart fires once, for the last one, so the movies passed on the way are not loaded.
    m_selTimer = new QTimer(this);
    m_selTimer->setObjectName(QStringLiteral("SelTimer"));
    m_selTimer->setInterval(200);
    m_selTimer->setSingleShot(true);
    connect(m_selTimer, &QTimer::timeout, this, &TMainForm::SelTimerTimer);

    // This timer comes from the list, so createPanels must have run.
    m_toolTipTimer = m_fileList->toolTipTimer();
}

void TMainForm::showIdleMovie()
{
    m_preview->DisablePlayerControls();
}

// Leaves both a flag and a signal. During construction no caller can have connected to the window
// yet, so a request made there can be learned only from the flag.
void TMainForm::requestTermination()
{
    m_terminate = true;
    emit terminateRequested();
}

void TMainForm::BuildNewsUrl()
{
    // One news page name for the writer and the reader: "News.html".
    // In the user's own data folder: the program's folder is not writable.
    NewsUrl = QUrl::fromLocalFile(NewsPagePath());
}

void TMainForm::connectNewsFindAndMail()
{
    auto* news = new TNewsGetter(NewsPagePath(), registryKey(), this);
    connect(news, &TNewsGetter::newsArrived, this, &TMainForm::WMNewsArrived);
    // Runs from the event loop, after the constructor has returned. Naming news as the context
    // drops the call if the getter is deleted first.
    QTimer::singleShot(0, news, [news] { news->Execute(); });
    const auto showNews = [this, news] {
        // Looked up at each call, because setPeers hands the forms over after construction;
        // without a news form the command does nothing.
        TfrmNews* newsForm = m_launcher->peers().News;
        if (!newsForm)
            return;
        // This runs each time the news are opened. Without UniqueConnection every opening would
        // add another connection, and after three openings one refresh request would run three
        // times.
        connect(newsForm, &TfrmNews::refreshRequested, news, &TNewsGetter::RefreshNow, Qt::UniqueConnection);
        connect(newsForm, &TfrmNews::optionsRequested, m_launcher, &TDialogLauncher::InternetItemClick,
            Qt::UniqueConnection);
        newsForm->ShowNews(NewsUrl);
        m_trayIcon->setToolTip(productTitle());
        // Opening the news counts as having seen them: the blinking ends and the plain picture
        // returns. With the frame back at 0, the first tick of the next round shows the lit
        // picture.
        m_trayCycleTimer->stop();
        m_trayIconFrame = 0;
        m_trayIcon->setIcon(trayPicture(false));
    };
    connect(action(MainCommand::ViewNewsButton), &QAction::triggered, this, showNews);
    connect(action(MainCommand::NewsTrayItem), &QAction::triggered, this, showNews);

    // Find and mail open through their commands' entry points (setDialogEntryPoints).
}

// ---------------------------------------------------------------------------
// Life cycle

void TMainForm::FormCreate()
{
    Activated = false;
    StartFolder = QString::fromStdString(platform::AppPaths::defaultStartFolder().string());
    StartFile.clear();
    // The filter then sees the events of every object in the application. It uses the splitter and
    // the location box without null checks, so both must exist before this line.
    qApp->installEventFilter(this); // hints may be switched off while a splitter moves
}

void TMainForm::FormShow()
{
    m_leftPanel->setFocus();
}

// Called each time the window becomes active, but does its work only the first time: read the
// settings, settle the start folder and file, show them and take the splash away.
void TMainForm::FormActivate()
{
    if (m_firstActivationDone)
        return;
    // Set before the work, not after it: a message box opened by InitStartLocation hands
    // activation back to this window when it closes, which calls this method again while it is
    // still running.
    m_firstActivationDone = true;

    if (!Activated) {
        InitStartLocation();
        showIdleMovie();
        if (!StartFolder.endsWith(QLatin1Char('/')))
            StartFolder += QLatin1Char('/');
        ShowFolder(StartFolder);
        m_locationCombo->setEditText(withoutTrailingSlash(StartFolder));
        // The list has usually not read the folder yet, so SelectFileByName keeps the name and the
        // list's filled signal completes the selection.
        if (!StartFile.isEmpty())
            SelectFileByName(StartFile);
        Activated = true;
        if (SplashForm) {
            // Freed once the activation that runs this is dispatched: the
            // application is still telling its windows about it.
            SplashForm->hide();
            SplashForm->deleteLater();
            SplashForm = nullptr;
        }
    }
    for (MainCommand name : {MainCommand::PlayItem, MainCommand::RewindItem, MainCommand::EndItem,
             MainCommand::StepForwardItem, MainCommand::StepBackwardItem})
        action(name)->setEnabled(false);
}

// Reached from closeEvent and from the destructor; the flag lets only the first call through, so
// the settings are not written a second time from a window already closed. The timers stop first,
// so that neither fires during the rest.
void TMainForm::FormDestroy()
{
    if (m_closedDown)
        return;
    m_closedDown = true;
    m_selTimer->stop();
    m_trayCycleTimer->stop();
    m_trayIcon->hide();
    // Values never read (a start that ended before the first activation)
    // would overwrite the stored ones with the defaults.
    if (Activated)
        WriteSettings();
    DeleteTempFiles();
}

void TMainForm::DeleteTempFiles()
{
    platform::TempArea::remove();
}

bool TMainForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A spontaneous show event comes from the window system, for instance when a minimized window
    // is restored. Only a show by the program itself moves the focus to the list.
    if (!e->spontaneous())
        FormShow();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Must run while the window is still on screen: WriteSettings takes the preview's height from
    // the panel only if it is visible.
    FormDestroy();
    e->accept();
    emit closed();
}

void TMainForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    fitPanesToWindow();
}

// In a narrow window the preview gives up width before the list does; the
// width the user chose (m_rightPanelWidth) comes back as the window grows.
void TMainForm::fitPanesToWindow()
{
    // Before the first layout the splitter may have no usable width, and the sizes are then left
    // alone.
    const int room = m_vertSplitter->width() - m_vertSplitter->handleWidth();
    if (room <= 0)
        return;
    // With a chosen width of 304: room 1000 allows 450, so the preview gets 304; room 500 allows
    // 225, so preview and list get 225 and 275; room 300 would allow 135, so the minimum of 160
    // holds. setSizes does not emit splitterMoved, so the squeezed width never replaces the chosen
    // one.
    const int preview = std::min(m_rightPanelWidth, std::max(MIN_PREVIEW_WIDTH, room * 45 / 100));
    if (preview != m_rightPanel->width())
        m_vertSplitter->setSizes({preview, std::max(MIN_LIST_WIDTH, room - preview)});
}

// The hide is left to the event loop, so it happens after the window system's state change has
// been dealt with rather than in the middle of it.
void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Hiding needs a tray to come back from.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && MinimizeToTray && m_trayIcon->isVisible())
        QTimer::singleShot(0, this, &QWidget::hide);
}

// Returning true swallows the event, and falling out of the switch lets it go on to its receiver.
// As the filter covers the whole application, each case must check the receiver or a flag before
// it swallows anything.
bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ToolTip:
        if (!HintsEnabled)
            return true;
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_horizSplitter->handle(1))
            HorizSplitterCanResize();
        break;
    case QEvent::KeyPress:
        if (watched == m_locationCombo->lineEdit() || watched == m_locationCombo) {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Ctrl+Enter is not taken here and travels on to the box.
                if (key->modifiers() & Qt::ControlModifier)
                    break;
                // The key is swallowed after the folder is opened, so that the combo box does not
                // act on the same Enter.
                LocationComboEnter();
                return true;
            }
            if (key->key() == Qt::Key_Escape && m_locationCombo->isEditable()) {
                // m_leftPanel passes its focus on to the file list, so Escape leaves the box for
                // the list.
                m_leftPanel->setFocus();
                return true;
            }
        }
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Stored values and start location

void TMainForm::ReadSettings()
{
    const platform::SettingsStore store(registryKey());
    applySettings(ReadMainWindowSettings(store));
}

// Takes over what the store held. Apart from the location history each value is optional, and one
// that was never stored leaves the present setting as it is.
void TMainForm::applySettings(const TMainWindowSettings& s)
{
    // Locations already in memory stay in front and the stored ones follow.
    m_history.setEntries(m_history.entries() + s.Locations);
    m_locationCombo->clear();
    m_locationCombo->addItems(m_history.entries());
    if (s.LastLocation)
        StartFolder = *s.LastLocation;
    // The screen bounds what a stored size may claim: the list and the
    // folder tree keep room beside and above the player.
    const QSize screenSize = screen() ? screen()->availableGeometry().size() : QSize(1280, 1024);
    // On a screen 1280 wide the clamp gets the range 160 to 1100, that is 1280 less the list's
    // 180, with 304 as the default.
    if (s.PreviewWindowWidth) {
        m_rightPanelWidth = ClampStoredPaneSize(
            *s.PreviewWindowWidth, MIN_PREVIEW_WIDTH, screenSize.width() - MIN_LIST_WIDTH, DEFAULT_PREVIEW_WIDTH);
        m_vertSplitter->setSizes(
            {m_rightPanelWidth, std::max(MIN_LIST_WIDTH, m_vertSplitter->width() - m_rightPanelWidth)});
    }
    if (s.PreviewWindowHeight) {
        m_flashPanelHeight = ClampStoredPaneSize(
            *s.PreviewWindowHeight, MIN_PREVIEW_HEIGHT, screenSize.height() - MIN_TREE_HEIGHT, DEFAULT_PREVIEW_HEIGHT);
        m_horizSplitter->setSizes(
            {std::max(MIN_TREE_HEIGHT, m_horizSplitter->height() - m_flashPanelHeight), m_flashPanelHeight});
    }
    if (s.PreviewOnExtract)
        m_launcher->setPreviewOnExtract(*s.PreviewOnExtract);
    // The preview gets the value before the button does: checking the button fires its toggled
    // handler, which shows the selection again in the new layout.
    if (s.KeepAspect) {
        m_preview->setKeepAspect(*s.KeepAspect);
        action(MainCommand::AspectButton)->setChecked(*s.KeepAspect);
    }
    if (s.MinimizeToTray) {
        MinimizeToTray = *s.MinimizeToTray;
        action(MainCommand::MinToTrayMenuItem)->setChecked(MinimizeToTray);
    }
    if (s.Autoplay) {
        m_preview->setAutoplay(*s.Autoplay);
        action(MainCommand::AutoplayItem)->setChecked(*s.Autoplay);
    }
    if (s.ShowSWFOnly) {
        action(MainCommand::SWFOnlyButton)->setChecked(*s.ShowSWFOnly);
        // setChecked emits toggled but not triggered, so the handler is called by hand to bring
        // the list's filter into line with the button.
        SWFOnlyButtonClick();
    }
    if (s.ViewStyle)
        setViewStyle(*s.ViewStyle);
    if (s.AlbumLocation) {
        AlbumLocation = *s.AlbumLocation;
        // The publish form may not exist. The window keeps its own copy of the location, and
        // WriteSettings prefers the form's value when there is a form.
        if (m_launcher->peers().Publish)
            m_launcher->peers().Publish->AlbumLocation = AlbumLocation;
    }
    if (s.CacheEnabled) {
        CacheEnabled = *s.CacheEnabled;
        action(MainCommand::EnableCacheItem)->setChecked(CacheEnabled);
        m_fileList->thumbnails()->setCacheEnabled(CacheEnabled);
    }
}

// ReadSettings has to come first: it may replace StartFolder with the last location, and it fills
// the history, and both go into the choice of the start folder along with the program's arguments.
void TMainForm::InitStartLocation()
{
    ReadSettings();
    // Passed along as a callback, so that a refused folder is reported in a message box on this
    // window at the moment it is tested.
    const auto checkFolder = [this](const QString& folder) {
        return swf::CheckFolderPath(folder.toStdString(), [this](std::string_view text) {
            platform::dialogs().message(fromView(text), productTitle(), platform::MessageIcon::None,
                platform::MessageButtons::OK, platform::MessageResult::None, this);
        });
    };
    const TStartLocation start = ResolveStartLocation(StartFolder, m_arguments, locationHistory(),
        QString::fromStdString(platform::AppPaths::programDir().string()),
        QString::fromStdString(platform::AppPaths::defaultStartFolder().string()), checkFolder);
    StartFolder = start.Folder;
    StartFile = start.File;
}

void TMainForm::WriteSettings()
{
    TMainWindowState state;
    state.Locations = locationHistory();
    state.LastLocation = currentFolder();
    // The width chosen, not what a narrow window left of it.
    state.PreviewWindowWidth = m_rightPanelWidth;
    // A hidden panel's height says nothing about what the user chose, so the last known height is
    // stored in that case.
    state.PreviewWindowHeight = m_flashPanel->isVisible() ? m_flashPanel->height() : m_flashPanelHeight;
    state.PreviewOnExtract = m_launcher->previewOnExtract();
    state.KeepAspect = keepAspect();
    state.ShowSWFOnly = ShowSWFOnly;
    state.Autoplay = autoplay();
    state.MinimizeToTray = MinimizeToTray;
    state.ViewStyle = m_viewStyle;
    state.AlbumLocation = AlbumLocation;
    if (m_launcher->peers().Publish)
        state.AlbumLocation = m_launcher->peers().Publish->AlbumLocation;
    state.CacheEnabled = CacheEnabled;
    platform::SettingsStore store(registryKey());
    WriteMainWindowSettings(store, state);
}

QStringList TMainForm::locationHistory() const
{
    return m_history.entries();
}

QString TMainForm::currentFolder() const
{
    return m_fileList->folder();
}

// The path is tidied first, so that tree and list get the same spelling: "/home/a/../b/" becomes
// "/home/b". The result is the list's answer; the tree's plays no part in it.
bool TMainForm::ShowFolder(const QString& folder)
{
    const QString path = withoutTrailingSlash(QDir::cleanPath(folder));
    m_dirTree->setFolder(path);
    return m_fileList->setFolder(path);
}

// False does not mean failure: the name may be found later, when the list reports that it is
// filled.
bool TMainForm::SelectFileByName(const QString& name)
{
    if (m_fileList->selectFileByName(name)) {
        // Drops an older name still waiting, which would otherwise take the selection away at the
        // next fill.
        m_pendingStartFile.clear();
        return true;
    }
    // The list reads its folder in the background: select once it is filled.
    m_pendingStartFile = name;
    return false;
}

// The one place where the window follows a folder change. m_shownFolder still holds the previous
// folder on entry; it is empty for the first folder, which therefore leaves no trail, and a reload
// of the same folder leaves none either.
void TMainForm::FileListViewFolderChanged(const QString& folder)
{
    if (!m_shownFolder.isEmpty() && m_shownFolder != folder) {
        // Back keeps the way forward; forward and any other move keep the way back.
        QStringList& trail = m_goingBack ? m_forwardStack : m_backStack;
        // Going back from C to B puts C on the forward trail. Moving from B to D after that puts B
        // on the back trail and empties the forward one, since C no longer follows. Past 100
        // entries the oldest is dropped.
        trail.append(m_shownFolder);
        if (trail.size() > 100)
            trail.removeFirst();
        if (!m_goingBack && !m_goingForward)
            m_forwardStack.clear();
    }
    m_shownFolder = folder;
    m_dirTree->setFolder(folder);
    ShowFolderTotals();
    // A preview still waiting belongs to a file of the folder just left, so the timer is stopped
    // before facts, working file and tools are reset to nothing selected.
    m_selTimer->stop();
    m_preview->setFlashInfo(TFlashInfo());
    m_preview->setWorkingFile(QString());
    showIdleMovie();
    applyToolState(toolState(ToolSelection{}));
    updateSelectionCommands();
    ClearStatusBar();
    // ClearStatusBar has just wiped the totals that ShowFolderTotals put here, so they are set
    // again.
    SetStatusPanel0(m_fileList->totalsText());
}

void TMainForm::ShowFolderTotals()
{
    // The box still names the folder shown before: that one enters the history.
    const QString before = m_locationCombo->currentText();
    if (m_history.add(before)) {
        // clear() also empties the edit text, which is why the old text was copied first and the
        // new folder is written in afterwards.
        m_locationCombo->clear();
        m_locationCombo->addItems(m_history.entries());
    }
    const QString folder = m_fileList->folder();
    m_locationCombo->setEditText(withoutTrailingSlash(folder));
    setWindowTitle(shelllist::windowTitleForFolder(folder));
    SetStatusPanel0(m_fileList->totalsText());
}

// Acts on the report the list makes of its selection. Panels and commands change at once; a
// selection that wants a preview starts the timer and returns early, while any other stops the
// timer and, for at most one item, shows the idle movie.
void TMainForm::FileListViewSelectItem()
{
    const SelectionReport report = m_fileList->selectionReport(flashInfo());
    if (report.stopPreview)
        m_selTimer->stop();
    SetStatusPanel1(report.panel1);
    SetStatusPanel2(report.panel2);
    // Facts belong to a movie or projector; anything else shows none.
    if (report.kind != SelectionKind::Movie && report.kind != SelectionKind::MissingMovie
        && report.kind != SelectionKind::Projector && report.kind != SelectionKind::Several)
        SetStatusPanel3(QString());
    if (report.setsFlashInfo)
        m_preview->setFlashInfo(report.flashInfo);
    if (report.setsWorkingFile)
        m_preview->setWorkingFile(report.workingFile);

    updateSelectionCommands();
    // Two folders enable the command, as does a single file; a single folder or an empty selection
    // does not. ListPropertiesKey handles the single folder on its own.
    const bool properties = report.count >= 2 || (report.count == 1 && report.kind != SelectionKind::Folder);
    setCommandEnabled(action(MainCommand::PropertiesButton), properties);
    setCommandEnabled(action(MainCommand::PropertiesItem), properties);

    if (report.restartPreview) {
        // The tools follow a single movie only once the preview delay is over.
        m_pendingTools = report.tools;
        // start() on a running timer begins the 200 ms again, so a newer selection replaces the
        // one that was waiting.
        m_selTimer->start();
        if (report.kind != SelectionKind::Movie)
            applyToolState(toolState(report.tools));
        return;
    }
    // Left running, the timer would load the movie chosen before into the
    // preview while something else is selected.
    m_selTimer->stop();
    m_pendingTools = ToolSelection{};
    applyToolState(toolState(report.tools));
    // With several items selected, the facts panel and the preview are left as they are.
    if (report.count <= 1) {
        SetStatusPanel3(QString());
        showIdleMovie();
    }
}

// ---------------------------------------------------------------------------
// Status bar

void TMainForm::setPanel(int panel, const QString& text)
{
    m_panels[panel]->setText(text);
}

QString TMainForm::statusPanelText(int panel) const
{
    return m_panels[panel]->text();
}

void TMainForm::ClearStatusBar()
{
    for (QLabel* label : m_panels)
        label->clear();
}

// ---------------------------------------------------------------------------
// Location box, drops and news

void TMainForm::LocationComboEnter()
{
    // Kept in a copy because the box is overwritten before the folder is opened; if that fails,
    // the typed text goes back in for the user to correct.
    const QString typed = m_locationCombo->currentText();
    // The history takes the box's text when the list changes folder: let
    // that be the folder shown before, as for every other change.
    if (!m_fileList->folder().isEmpty())
        m_locationCombo->setEditText(withoutTrailingSlash(m_fileList->folder()));
    const QString shown = m_fileList->openTypedLocation(typed);
    if (shown.isEmpty()) {
        m_locationCombo->setEditText(typed);
        return;
    }
    m_dirTree->setFolder(shown);
    m_locationCombo->setEditText(withoutTrailingSlash(shown));
    m_fileList->setFocus();
}

void TMainForm::OpenDroppedFile(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Only the first of the dropped files is opened. Its folder is checked before the list is
    // touched, so a refused drop leaves folder and selection as they were.
    const TPathParts file = SplitPath(paths.front());
    const QString folder = file.Folder;
    const bool accepted = swf::CheckFolderPath(folder.toStdString(), [this](std::string_view text) {
        platform::dialogs().message(fromView(text), productTitle(), platform::MessageIcon::None,
            platform::MessageButtons::OK, platform::MessageResult::None, this);
    });
    if (!accepted)
        return;
    m_fileList->clearSelection();
    ShowFolder(folder);
    SelectFileByName(file.Name);
}

void TMainForm::WMNewsArrived()
{
    const platform::SettingsStore store(registryKey());
    // Two settings in one number: an odd value plays the sound, and a value of 2 or more blinks
    // the tray icon. So 0 does neither, 1 only the sound, 2 only the tray and 3 both; a news
    // window already on screen suppresses the blinking.
    const int newsAction = store.value(settings::NewsAction);
    const bool newsVisible = m_launcher->peers().News && m_launcher->peers().News->isVisible();
    if (!newsVisible && newsAction / 2 != 0) {
        m_trayIcon->setToolTip(QStringLiteral("Fresh news have arrived!"));
        m_trayCycleTimer->start();
    }
    // Played without waiting, so the window keeps answering.
    if (newsAction % 2 != 0)
        platform::dialogs().playSound(QDir(QString::fromStdString(platform::AppPaths::dataDir().string()))
                                          .filePath(fromView(swf::NEWS_SOUND_FILE)));
    // An existing news form is reloaded even while hidden.
    if (m_launcher->peers().News)
        m_launcher->peers().News->Navigate(NewsUrl);
}

void TMainForm::MantaroItemClick()
{
    m_trayCycleTimer->stop();
    m_trayIcon->setIcon(trayPicture(false));
    m_trayIcon->setToolTip(productTitle());
    // showNormal undoes minimizing and show undoes hiding to the tray, and a window may be in both
    // states. raise and activateWindow then ask for the front and the focus, which show alone does
    // not do for a window already visible.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::MinToTrayMenuItemClick()
{
    // Qt flips a checkable action before it emits triggered, so isChecked already gives the new
    // state.
    MinimizeToTray = action(MainCommand::MinToTrayMenuItem)->isChecked();
}

void TMainForm::ExitItemClick()
{
    // Goes through closeEvent, so the settings are written as with the window's own close button.
    close();
}

// Runs for a drag of the handle, not for setSizes, so the height recorded is one the user chose.
// Hints come back on here, after being off for the drag.
void TMainForm::SplitterMoved()
{
    m_flashPanelHeight = m_flashPanel->height();
    m_player->setFocus();
    HintsEnabled = true;
}

void TMainForm::VertSplitterMoved()
{
    // This is the width that fitPanesToWindow returns to when there is room and that WriteSettings
    // stores.
    m_rightPanelWidth = m_rightPanel->width();
    m_player->setFocus();
    HintsEnabled = true;
}

void TMainForm::cycleTrayIcon()
{
    // Flips between 0 and 1, so the plain and the lit picture take turns.
    m_trayIconFrame ^= 1;
    m_trayIcon->setIcon(trayPicture(m_trayIconFrame != 0));
}

// The forms come from outside once the window exists. Until then, code that reaches for a peer
// must expect null, as the news and publish code above does.
void TMainForm::setPeers(const TMainFormPeers& peers)
{
    m_launcher->setPeers(peers);
    m_files->setForms(peers.Properties, peers.TextEdit);
}

void TMainForm::FileListViewMouseDown(const QPoint& globalPos, bool onItem)
{
    // A click reported on an item while nothing is selected opens no menu, as there would be
    // nothing for its commands to act on. A click on the background needs no selection.
    if (onItem && m_fileList->selectedPaths().isEmpty())
        return;
    // popup returns at once, unlike exec, so the list's mouse handling is not held up while the
    // menu is open.
    if (QMenu* menu = ChooseContextMenu(onItem))
        menu->popup(globalPos);
}

// ---------------------------------------------------------------------------
// File operations

void TMainForm::ListPropertiesKey()
{
    // As the Properties button: only when it is enabled; a folder item's
    // properties are there whatever the button says.
    const QStringList selected = m_fileList->selectedPaths();
    // Tested before the button, because FileListViewSelectItem leaves the button disabled for a
    // single folder and the key would otherwise do nothing there.
    if (selected.size() == 1 && platform::isDirectory(selected.front()))
        m_files->showFolderItemProperties(selected.front());
    else if (action(MainCommand::PropertiesButton)->isEnabled())
        m_files->PropertiesItemClick();
}

// ---------------------------------------------------------------------------
// Tool commands

} // namespace mantaro
