#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/App/FileActions.h"

#include <QActionGroup>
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
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <span>
#include <utility>

#include "Src/Mantaro/Dialogs/About.h"
#include "Src/Mantaro/Dialogs/Props.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Src/Mantaro/Browser/ContextMenus.h"
#include "Src/Mantaro/Browser/FileOps.h"
#include "Src/Mantaro/Browser/ToolCommands.h"
#include "Engine/SWFParser.h"
#include "Src/Mantaro/Dialogs/BandSim.h"
#include "Src/Mantaro/Dialogs/Export.h"
#include "Platform/Core/AppPaths.h"
#include "Src/Mantaro/Browser/FolderBatch.h"
#include "Src/Mantaro/Dialogs/CDpresent.h"
#include "Src/Mantaro/Dialogs/CreateProjector.h"
#include "Src/Mantaro/Dialogs/EProjector.h"
#include "Platform/Core/Assert.h"
#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Src/Mantaro/Dialogs/Mailer.h"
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
// Said after the hint of a command that nothing runs yet.
const QString NOT_YET = QStringLiteral(" (not available yet)");

constexpr int DEFAULT_PREVIEW_WIDTH = 304;
constexpr int DEFAULT_PREVIEW_HEIGHT = 240;
constexpr int MIN_PREVIEW_WIDTH = 160;
constexpr int MIN_PREVIEW_HEIGHT = 120;
constexpr int MIN_LIST_WIDTH = 180;
constexpr int MIN_TREE_HEIGHT = 60;

QString productTitle() { return fromView(swf::PRODUCT_TITLE); }

// "Short|Long": the short part is the tool tip, the long one the status
// bar's text. A hint without "|" is both. Stray extra bars ("A||B") are not
// shown.
QString shortHint(const QString& hint) { return hint.section(QLatin1Char('|'), 0, 0); }
QString longHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return hint;
    QString rest = hint.mid(bar + 1);
    while (rest.startsWith(QLatin1Char('|')))
        rest.remove(0, 1);
    return rest;
}

// The tray's pictures, drawn here until the program has its artwork: the
// second one alternates with the first while fresh news wait.
QIcon trayPicture(bool lit)
{
    QPixmap pixmap(32, 32);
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
        const QSize text = QLabel::sizeHint();
        return {std::max(m_designWidth, text.width()), text.height()};
    }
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
    if (!platform::pathExists(DefaultMovie)) {
        platform::dialogs().message(DefaultMovie, QStringLiteral("File not found!"), platform::MessageIcon::Error,
                                    platform::MessageButtons::OK, platform::MessageResult::None, this);
        requestTermination();
    }
    BuildNewsUrl();
    connect(m_player, &TShockwaveFlash::filesDropped, this, &TMainForm::OpenDroppedFile);
    connectNewsFindAndMail();

    FormCreate();
    setDialogEntryPoints();
    wireCommands();
    disableUnbuiltCommands();
}

const TFlashInfo& TMainForm::flashInfo() const { return m_preview->flashInfo(); }
const QString& TMainForm::workingFile() const { return m_preview->workingFile(); }
bool TMainForm::keepAspect() const { return m_preview->keepAspect(); }
bool TMainForm::autoplay() const { return m_preview->autoplay(); }

TMainForm::~TMainForm()
{
    FormDestroy();
    qApp->removeEventFilter(this);
}

void TMainForm::addCommand(MainCommand command, QAction* action)
{
    m_commands.add(command, action);
}

QAction* TMainForm::addAction(MainCommand command, const QString& caption, const QString& hint,
                              const QKeySequence& shortcut)
{
    auto* action = new QAction(caption, this);
    addCommand(command, action);
    if (!hint.isEmpty()) {
        action->setToolTip(shortHint(hint));
        action->setStatusTip(longHint(hint));
    }
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void TMainForm::createActions()
{
    struct Item {
        MainCommand command;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
    };
    // Menu items, in menu order.
    static const Item menuItems[] = {
        {MainCommand::NewFolderItem, "New Folder", "New folder|Creates a new subfolder within the current folder", {}},
        {MainCommand::OpenItem, "Open...", "Open|Opens a new flash file", {}},
        {MainCommand::MapnetItem, "Map network drive", "Map network drive||Connects to a network drive", {}},
        {MainCommand::PropertiesItem, "Properties", "Properties|Allows you to view and change the properties for the selected item", {}},
        {MainCommand::ExitFileMenuItem, "E&xit", "Exit|Quits the application", {}},
        {MainCommand::FileCutItem, "Cut", "Cut|Copies the selected item(s) to the clipboard", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {MainCommand::FileCopyItem, "Copy", "Copy|Copies the selected item(s) to the clipboard", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {MainCommand::FilePasteItem, "Paste", "Paste|Insert the items you have cut or copied into the selected location", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {MainCommand::FileDeleteItem, "Delete", "Delete|Deletes the selected file(s)", {}},
        {MainCommand::FileSelectAll, "Select All", "Select All|Select all items in the window", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {MainCommand::FileCopyto, "Copy to...", "", {}},
        {MainCommand::FileMoveto, "Move to...", "", {}},
        {MainCommand::SearchItem, "Find", "Find|Searches for files matching specific criteria", QKeySequence(Qt::Key_F3)},
        {MainCommand::ViewToolbarItem, "&Toolbar", "View Toolbar|Toggles the toolbar", {}},
        {MainCommand::ViewPathboxItem, "&Path box", "View path box|Toggles the current folder bar", {}},
        {MainCommand::ViewStatusBarItem, "&Status Bar", "View status bar|Toggles the status bar", {}},
        {MainCommand::SmallIconsItem, "&Icons", "Icons|Displays items by using small icons", {}},
        {MainCommand::LargeIconsItem, "&Thumbnails", "Thumbnails|Displays items by using thumbnails", {}},
        {MainCommand::ListItem, "&List", "View List|Displays items in a list", {}},
        {MainCommand::DetailsItem, "&Details", "View Details|Displays information about each item", {}},
        {MainCommand::ViewOnlySWFFiles, "&Only SWF Files", "View only swf|Displays only .swf files", {}},
        {MainCommand::ToggleQualityItem, "Toggle high quality", "Toggle high quality|Toggles the quality of the selected item", {}},
        {MainCommand::ViewFullScreenItem, "Full Screen", "Full screen|Maximizes window to full screen", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {MainCommand::FrameAsThumbnailMenuItem, "Set &frame as thumbnail", "Sets current frame as thumbnail preview for the selected file", QKeySequence(Qt::Key_F12)},
        {MainCommand::EnableCacheItem, "&Enable cache", "Enables cache for thumbnails view", {}},
        {MainCommand::ViewRefreshItem, "&Refresh", "Refresh||Refreshes the content of the file list", QKeySequence(Qt::Key_F5)},
        // The options' own menu stays hidden; until the news window offers
        // them, they are reached from here.
        {MainCommand::ViewOptionsItem, "&Options...", "Options|Changes how Mantaro checks for news and what it does when news arrive", {}},
        {MainCommand::ToolsExtractItem, "&Extract Resources", "Extract resources|Extract images, sound and movie clips from the selected item", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {MainCommand::ToolsExtractSWFItem, "Extract &SWF", "Extract SWF|Convert the selected standalone projector into a Macromedia .swf file", {}},
        {MainCommand::ToolsWebPublishItem, "&Web Publish...", "Web publish|Publish and preview the selected item in HTML format", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {MainCommand::ToolsConvertToQuickProjectorItem, "Quick Projector", "", {}},
        {MainCommand::ToolsConvertToEnhancedProjectorItem, "Enhanced Projector", "", {}},
        {MainCommand::ToolsCreateCD, "&Autorun CD Files...", "CD Autorun|Generates the files required for a stand-alone presentation to autoplay from a CD", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {MainCommand::TextEditItem, "Edit text fields", "Edit text fields|Edit the internal text fields of the selected .swf file", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {MainCommand::CompressMenu, "Compress", "", {}},
        {MainCommand::ToolsBandSimItem, "Bandwidth simulator", "", {}},
        {MainCommand::SendEmailItem, "Send email", "Send Email|Send your animated movie embedded into your email", {}},
        {MainCommand::AppearenceItem, "Appearence", "", {}},
        {MainCommand::FullscreenItem, "Fullscreen", "", {}},
        {MainCommand::InternetItem, "Internet", "", {}},
        {MainCommand::PlayItem, "&Play/Stop", "Play/Stop|Start playing (or stop) the animation", {}},
        {MainCommand::RewindItem, "&Rewind", "Rewind|Rewind to beginning", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {MainCommand::EndItem, "&End", "End|Go to last frame of the animation", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {MainCommand::StepForwardItem, "Step &Forward", "Step forward|Step forward one frame", {}},
        {MainCommand::StepBackwardItem, "Step &Backward", "Step backward|Step back one frame", {}},
        {MainCommand::AutoplayItem, "Autoplay", "Autoplay|Autoplays the selected file in the preview window", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {MainCommand::HelpContentsItem, "&Contents", "Contents|Displays the table of content for the on-line documentation", QKeySequence(Qt::Key_F1)},
        {MainCommand::Webpage1, "&Webpage", "Webpage", {}},
        {MainCommand::HelpKeyboardItem, "&Keyboard", "Keyboard", {}},
        {MainCommand::HelpAboutContactus, "Contact us...", "Contact us|Get in touch with the Mantaro team", {}},
        {MainCommand::HelpAboutMZR, "&About Mantaro...", "About Mantaro|Displays the program information and copyright", {}},
        {MainCommand::HelpAboutFlash, "About &Flash...", "About Flash|Visit the Macromedia Flash Player webpage", {}},
        {MainCommand::HelpAboutVorlane, "About &Vorlane...", "About Vorlane|Visit the Mantaro developer's homepage", {}},
    };
    // Tool bar buttons, left to right. Each shows its short hint as caption.
    static const Item buttons[] = {
        {MainCommand::OpenButton, nullptr, "Open swf|Opens a new flash file", {}},
        {MainCommand::NewFolderButton, nullptr, "New folder|Creates a new folder within the current folder", {}},
        {MainCommand::GoOneLevelUpButton, nullptr, "Up one level", {}},
        {MainCommand::RenameButton, nullptr, "Rename|Rename the selected item", {}},
        {MainCommand::DeleteButton, nullptr, "Delete|Deletes the selected file(s)", {}},
        {MainCommand::ViewStyleButton, nullptr, "Change view|Change the way items are displayed in the file list", {}},
        {MainCommand::RefreshButton, nullptr, "Refresh|Refreshes the content of the file list", {}},
        {MainCommand::SWFOnlyButton, nullptr, "Show only SWF files", {}},
        {MainCommand::PropertiesButton, nullptr, "Properties|Allows you to view and change the properties for the selected item", {}},
        {MainCommand::SearchButton, nullptr, "Search|Searches for files matching specific criteria", {}},
        {MainCommand::AspectButton, nullptr, "Keep aspect ratio|Shows the selected item in the original proportion size", {}},
        {MainCommand::FullScreenButton, nullptr, "Full screen|Maximizes flash window to full screen", {}},
        {MainCommand::QualityButton, nullptr, "Toggle high quality|Toggles the quality of the selected item", {}},
        {MainCommand::ExtractSWFButton, nullptr, "Extract SWF from projector|Convert the selected standalone projector into a SWF file", {}},
        {MainCommand::ExportButton, nullptr, "Extract Resources from SWF|Extract images, sound and movie clips from the selected item", {}},
        {MainCommand::AutorunInfoButton, nullptr, "Create autorun CD Files|Generates the files required to create a stand-alone presentation that autoplay on a CD", {}},
        {MainCommand::ConverttoProjectorButton, nullptr, "Convert to projector|Convert the selected item into a standalone projector file with your custom icon", {}},
        {MainCommand::WebPublishButton, nullptr, "Web publish|Publish and preview the selected item in HTML format", {}},
        {MainCommand::CompressButton, nullptr, "Compress", {}},
        {MainCommand::TextEditButton, nullptr, "Edit text fields|Edit the internal text fields of the selected .swf file", {}},
        {MainCommand::KelvoButton, nullptr, "Launch Kelvo|Launch the Kelvo, where you can manage your .as files", {}},
        {MainCommand::DrovaneButton, nullptr, "Launch Drovane|Launch the Drovane, where you can annotate your flash files", {}},
        {MainCommand::SendMailButton, nullptr, "Send Email|Send your animated movie embedded into your email", {}},
        {MainCommand::OptionsButton, nullptr, "Options", {}},
        {MainCommand::ViewNewsButton, nullptr, "Flash news|Access daily updated flash news, with stories from different flash community sites", {}},
    };
    for (const Item& item : menuItems)
        addAction(item.command, QString::fromUtf8(item.caption), QString::fromUtf8(item.hint), item.shortcut);
    for (const Item& item : buttons) {
        const QString hint = QString::fromUtf8(item.hint);
        addAction(item.command, shortHint(hint), hint);
    }
    // The Control menu's arrow and Enter shortcuts are given with the form,
    // not with the menu's design.
    action(MainCommand::PlayItem)->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    action(MainCommand::StepForwardItem)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    action(MainCommand::StepBackwardItem)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));

    const auto hide = [this](MainCommand name) { action(name)->setVisible(false); };
    for (MainCommand name : {MainCommand::FileCopyto, MainCommand::FileMoveto, MainCommand::HelpKeyboardItem, MainCommand::OpenButton, MainCommand::NewFolderButton,
                             MainCommand::RenameButton, MainCommand::DeleteButton, MainCommand::RefreshButton, MainCommand::QualityButton, MainCommand::TextEditButton,
                             MainCommand::SendMailButton, MainCommand::OptionsButton,
                             // There is no system dialog to connect a network drive here.
                             MainCommand::MapnetItem})
        hide(name);
    for (MainCommand name : {MainCommand::ToolsExtractItem, MainCommand::ToolsExtractSWFItem, MainCommand::ToolsWebPublishItem, MainCommand::ToolsCreateCD,
                             MainCommand::TextEditItem, MainCommand::CompressMenu, MainCommand::ToolsBandSimItem, MainCommand::SendEmailItem,
                             MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ToolsConvertToEnhancedProjectorItem,
                             MainCommand::PropertiesButton})
        action(name)->setEnabled(false);

    for (MainCommand name : {MainCommand::ViewToolbarItem, MainCommand::ViewPathboxItem, MainCommand::ViewStatusBarItem, MainCommand::EnableCacheItem}) {
        action(name)->setCheckable(true);
        action(name)->setChecked(true);
    }
    for (MainCommand name : {MainCommand::ViewOnlySWFFiles, MainCommand::AutoplayItem, MainCommand::SWFOnlyButton, MainCommand::AspectButton, MainCommand::QualityButton})
        action(name)->setCheckable(true);
    action(MainCommand::QualityButton)->setChecked(true);

    m_viewStyleGroup = new QActionGroup(this);
    for (MainCommand name : {MainCommand::SmallIconsItem, MainCommand::LargeIconsItem, MainCommand::ListItem, MainCommand::DetailsItem}) {
        action(name)->setCheckable(true);
        m_viewStyleGroup->addAction(action(name));
    }
    action(MainCommand::DetailsItem)->setChecked(true);

    // The keys a Linux file manager goes up and back with; in the location
    // box Backspace still deletes (a line edit claims its editing keys).
    QAction* up = addAction(MainCommand::GoParentKey, QStringLiteral("Up one level"), {});
    up->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up)});
    QAction* back = addAction(MainCommand::GoBackKey, QStringLiteral("Back"), {});
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction* forward = addAction(MainCommand::GoForwardKey, QStringLiteral("Forward"), {});
    forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    for (QAction* key : {up, back, forward}) {
        key->setShortcutContext(Qt::WindowShortcut);
        QWidget::addAction(key);
    }
    connect(up, &QAction::triggered, this, &TMainForm::GoOneLevelUpButtonClick);
    connect(back, &QAction::triggered, this, &TMainForm::GoBackClick);
    connect(forward, &QAction::triggered, this, &TMainForm::GoForwardClick);
}

namespace {

// The object of the window's that runs a command's handler.
template <typename Part> Part& partOf(TMainForm& window);
template <> TMainForm& partOf<TMainForm>(TMainForm& window) { return window; }
template <> TFileActions& partOf<TFileActions>(TMainForm& window) { return window.fileActions(); }

template <typename Member> struct HandlerClass;
template <typename Part> struct HandlerClass<void (Part::*)()> {
    using type = Part;
};

// A command's handler as a plain function of the window: on<&TFileActions::OpenItemClick>.
template <auto Handler> void on(TMainForm& window)
{
    (partOf<typename HandlerClass<decltype(Handler)>::type>(window).*Handler)();
}

} // namespace

// The file list's own keys, as file managers have them: Alt+Enter shows the
// properties, Delete moves to the trash, Shift+Delete deletes, F2 renames.
// They act on the list only (the location box keeps Delete for its text).
void TMainForm::addListKeys()
{
    const struct {
        const char* name;
        QKeySequence key;
        void (*run)(TMainForm&);
    } keys[] = {
        {"ListPropertiesKey", QKeySequence(Qt::ALT | Qt::Key_Return), on<&TMainForm::ListPropertiesKey>},
        {"ListPropertiesEnterKey", QKeySequence(Qt::ALT | Qt::Key_Enter), on<&TMainForm::ListPropertiesKey>},
        {"ListTrashKey", QKeySequence(Qt::Key_Delete), on<&TFileActions::FileDeleteItemClick>},
        {"ListDeleteKey", QKeySequence(Qt::SHIFT | Qt::Key_Delete), on<&TFileActions::DeletePermanentlyClick>},
        {"ListRenameKey", QKeySequence(Qt::Key_F2), on<&TFileActions::RenameButtonClick>},
    };
    for (const auto& k : keys) {
        auto* key = new QAction(this);
        key->setObjectName(QLatin1String(k.name));
        key->setShortcut(k.key);
        key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_fileList->addAction(key);
        connect(key, &QAction::triggered, this, [this, run = k.run] { run(*this); });
    }
}

namespace {

// Whether anything answers the action: a connection to its triggered or
// toggled signal besides the one each menu and tool bar showing it makes,
// or a submenu with at least one such item.
struct SignalPeek : QObject {
    static int count(const QObject* object, const char* signal)
    {
        const auto receivers = &SignalPeek::receivers;
        return (object->*receivers)(signal);
    }
};

bool answers(const QAction* action)
{
    const QList<QObject*> shownBy = action->associatedObjects();
    const auto containers = std::count_if(shownBy.begin(), shownBy.end(), [](const QObject* o) {
        return qobject_cast<const QMenu*>(o) || qobject_cast<const QToolBar*>(o);
    });
    if (SignalPeek::count(action, SIGNAL(triggered(bool))) > containers || SignalPeek::count(action, SIGNAL(toggled(bool))) > 0)
        return true;
    if (const QMenu* menu = action->menu()) {
        const QList<QAction*> items = menu->actions();
        return std::any_of(items.begin(), items.end(), [](const QAction* item) {
            return !item->isSeparator() && answers(item);
        });
    }
    return false;
}

} // namespace

void TMainForm::disableUnbuiltCommands()
{
    for (QAction* a : m_commands) {
        if (!a || answers(a))
            continue;
        m_unbuilt.insert(a);
        a->setEnabled(false);
        const QString notYet = NOT_YET;
        const QString shortText = a->toolTip().isEmpty() ? QString(a->text()).remove(QLatin1Char('&')) : a->toolTip();
        const QString longText = a->statusTip().isEmpty() ? shortText : a->statusTip();
        a->setToolTip(shortText + notYet);
        a->setStatusTip(longText + notYet);
    }
}

void TMainForm::setCommandEnabled(QAction* command, bool on)
{
    if (command)
        command->setEnabled(on && !m_unbuilt.contains(command));
}

bool TMainForm::commandAvailable(MainCommand command) const
{
    const QAction* a = action(command);
    return a && !m_unbuilt.contains(a);
}

void TMainForm::createMenus()
{
    const auto add = [this](QMenu* menu, std::initializer_list<MainCommand> names) {
        for (MainCommand name : names) {
            if (name == MainCommand::None)
                menu->addSeparator();
            else
                menu->addAction(action(name));
        }
    };
    QMenuBar* bar = menuBar();
    add(bar->addMenu(QStringLiteral("&File")),
        {MainCommand::NewFolderItem, MainCommand::OpenItem, MainCommand::None, MainCommand::MapnetItem, MainCommand::None, MainCommand::PropertiesItem, MainCommand::None, MainCommand::ExitFileMenuItem});
    add(bar->addMenu(QStringLiteral("&Edit")), {MainCommand::FileCutItem, MainCommand::FileCopyItem, MainCommand::FilePasteItem, MainCommand::FileDeleteItem, MainCommand::None,
                                                MainCommand::FileSelectAll, MainCommand::None, MainCommand::FileCopyto, MainCommand::FileMoveto, MainCommand::None, MainCommand::SearchItem});
    add(bar->addMenu(QStringLiteral("&View")),
        {MainCommand::ViewToolbarItem, MainCommand::ViewPathboxItem, MainCommand::ViewStatusBarItem, MainCommand::None, MainCommand::SmallIconsItem, MainCommand::LargeIconsItem,
         MainCommand::ListItem, MainCommand::DetailsItem, MainCommand::None, MainCommand::ViewOnlySWFFiles, MainCommand::ToggleQualityItem, MainCommand::ViewFullScreenItem,
         MainCommand::FrameAsThumbnailMenuItem, MainCommand::EnableCacheItem, MainCommand::None, MainCommand::ViewRefreshItem, MainCommand::None, MainCommand::ViewOptionsItem});

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    add(tools, {MainCommand::ToolsExtractItem, MainCommand::ToolsExtractSWFItem, MainCommand::ToolsWebPublishItem});
    QMenu* convert = tools->addMenu(QStringLiteral("&Convert to..."));
    QAction* convertMenu = convert->menuAction();
    addCommand(MainCommand::ToolsConverttoProjector, convertMenu);
    convertMenu->setToolTip(QStringLiteral("Convert to Projector"));
    convertMenu->setStatusTip(QStringLiteral(
        "Convert the selected item into a standalone projector file with your custom icon"));
    convertMenu->setEnabled(false);
    add(convert, {MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ToolsConvertToEnhancedProjectorItem});
    add(tools, {MainCommand::ToolsCreateCD, MainCommand::TextEditItem, MainCommand::CompressMenu, MainCommand::ToolsBandSimItem, MainCommand::None, MainCommand::SendEmailItem});

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    add(options, {MainCommand::AppearenceItem, MainCommand::FullscreenItem, MainCommand::InternetItem});
    options->menuAction()->setVisible(false);
    add(bar->addMenu(QStringLiteral("&Control")),
        {MainCommand::PlayItem, MainCommand::RewindItem, MainCommand::EndItem, MainCommand::StepForwardItem, MainCommand::StepBackwardItem, MainCommand::None, MainCommand::AutoplayItem});
    add(bar->addMenu(QStringLiteral("&Help")),
        {MainCommand::HelpContentsItem, MainCommand::Webpage1, MainCommand::HelpKeyboardItem, MainCommand::None, MainCommand::HelpAboutContactus, MainCommand::None, MainCommand::HelpAboutMZR,
         MainCommand::HelpAboutFlash, MainCommand::HelpAboutVorlane});

    m_viewStyleMenu = new QMenu(this);
    m_viewStyleMenu->setObjectName(QStringLiteral("ViewStyleMenu"));
    add(m_viewStyleMenu, {MainCommand::LargeIconsItem, MainCommand::SmallIconsItem, MainCommand::ListItem, MainCommand::DetailsItem});
}

void TMainForm::createToolBars()
{
    m_mainToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_mainToolBar->setObjectName(QStringLiteral("ToolbarBand"));
    m_mainToolBar->setMovable(false);
    m_mainToolBar->setIconSize(QSize(24, 24));
    // Icons alone unless the desktop's style asks for captions beside them;
    // the captions stay reachable as tool tips either way.
    m_mainToolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    struct ButtonIcon {
        MainCommand command;
        const char* themeName;
        QStyle::StandardPixmap fallback;
        const char* ownIcon = nullptr; // the suite's own picture, before the style's
    };
    // Desktop themes give the nicer pictures; the style's own stand in
    // where no theme is installed (as on a bare or offscreen session).
    static const ButtonIcon buttonIcons[] = {
        {MainCommand::OpenButton, "document-open", QStyle::SP_DialogOpenButton},
        {MainCommand::NewFolderButton, "folder-new", QStyle::SP_FileDialogNewFolder},
        {MainCommand::GoOneLevelUpButton, "go-up", QStyle::SP_FileDialogToParent},
        {MainCommand::RenameButton, "edit-rename", QStyle::SP_FileLinkIcon},
        {MainCommand::DeleteButton, "edit-delete", QStyle::SP_TrashIcon},
        {MainCommand::ViewStyleButton, "view-list-details", QStyle::SP_FileDialogDetailedView},
        {MainCommand::RefreshButton, "view-refresh", QStyle::SP_BrowserReload},
        {MainCommand::SWFOnlyButton, "view-filter", QStyle::SP_FileDialogListView},
        {MainCommand::PropertiesButton, "document-properties", QStyle::SP_FileDialogInfoView},
        {MainCommand::SearchButton, "edit-find", QStyle::SP_FileDialogContentsView},
        {MainCommand::AspectButton, "zoom-fit-best", QStyle::SP_TitleBarNormalButton},
        {MainCommand::FullScreenButton, "view-fullscreen", QStyle::SP_TitleBarMaxButton},
        {MainCommand::QualityButton, "video-display", QStyle::SP_DesktopIcon},
        {MainCommand::ExtractSWFButton, "document-save", QStyle::SP_DialogSaveButton},
        {MainCommand::ExportButton, "document-save-as", QStyle::SP_DriveHDIcon},
        {MainCommand::AutorunInfoButton, "media-optical", QStyle::SP_DriveCDIcon},
        {MainCommand::ConverttoProjectorButton, "system-run", QStyle::SP_ComputerIcon},
        {MainCommand::WebPublishButton, "applications-internet", QStyle::SP_DriveNetIcon},
        {MainCommand::CompressButton, "package-x-generic", QStyle::SP_ArrowDown},
        {MainCommand::TextEditButton, "accessories-text-editor", QStyle::SP_FileIcon},
        {MainCommand::KelvoButton, "kelvo", QStyle::SP_FileIcon, ":/mantaro/kelvo.svg"},
        {MainCommand::DrovaneButton, "drovane", QStyle::SP_FileIcon, ":/mantaro/drovane.svg"},
        {MainCommand::SendMailButton, "mail-send", QStyle::SP_DialogYesButton},
        {MainCommand::OptionsButton, "preferences-system", QStyle::SP_DialogResetButton},
        {MainCommand::ViewNewsButton, "internet-news-reader", QStyle::SP_CommandLink},
    };
    for (const ButtonIcon& icon : buttonIcons)
        action(icon.command)
            ->setIcon(QIcon::fromTheme(QLatin1String(icon.themeName),
                                       icon.ownIcon ? QIcon(QLatin1String(icon.ownIcon)) : style()->standardIcon(icon.fallback)));
    static const MainCommand toolButtons[] = {MainCommand::OpenButton, MainCommand::NewFolderButton, MainCommand::GoOneLevelUpButton, MainCommand::RenameButton, MainCommand::DeleteButton, MainCommand::ViewStyleButton,
          MainCommand::RefreshButton, MainCommand::SWFOnlyButton, MainCommand::None, MainCommand::PropertiesButton, MainCommand::SearchButton, MainCommand::AspectButton,
          MainCommand::FullScreenButton, MainCommand::QualityButton, MainCommand::None, MainCommand::ExtractSWFButton, MainCommand::ExportButton, MainCommand::AutorunInfoButton,
          MainCommand::ConverttoProjectorButton, MainCommand::WebPublishButton, MainCommand::CompressButton, MainCommand::TextEditButton, MainCommand::KelvoButton,
          MainCommand::DrovaneButton, MainCommand::SendMailButton, MainCommand::OptionsButton, MainCommand::None, MainCommand::ViewNewsButton};
    for (MainCommand name : toolButtons) {
        if (name == MainCommand::None)
            m_mainToolBar->addSeparator();
        else
            m_mainToolBar->addAction(action(name));
    }
    if (auto* button = qobject_cast<QToolButton*>(m_mainToolBar->widgetForAction(action(MainCommand::ViewStyleButton)))) {
        button->setMenu(m_viewStyleMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    addToolBarBreak();
    m_locationBand = addToolBar(QStringLiteral("Path box"));
    m_locationBand->setObjectName(QStringLiteral("LocationBand"));
    m_locationBand->setMovable(false);
    m_locationCombo = new QComboBox(m_locationBand);
    m_locationCombo->setObjectName(QStringLiteral("LocationCombo"));
    m_locationCombo->setEditable(true);
    m_locationCombo->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would append a longer history entry to what is
    // typed, and Enter would open that one.
    m_locationCombo->setCompleter(nullptr);
    m_locationCombo->setMinimumHeight(21);
    m_locationCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_locationCombo->lineEdit()->installEventFilter(this);
    m_locationCombo->installEventFilter(this);
    m_locationBand->addWidget(m_locationCombo);
    connect(m_locationCombo, &QComboBox::activated, this, [this](int index) {
        ShowFolder(m_locationCombo->itemText(index));
    });
    // The menu items follow the bars whatever hid them.
    connect(m_mainToolBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (!isHidden())
            action(MainCommand::ViewToolbarItem)->setChecked(visible);
    });
    connect(m_locationBand, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (!isHidden())
            action(MainCommand::ViewPathboxItem)->setChecked(visible);
    });
}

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
    m_vertSplitter->setChildrenCollapsible(false);
    viewLayout->addWidget(m_vertSplitter);

    m_horizSplitter = new QSplitter(Qt::Vertical, m_vertSplitter);
    m_horizSplitter->setObjectName(QStringLiteral("HorizSplitter"));
    m_horizSplitter->setHandleWidth(4);
    m_horizSplitter->setChildrenCollapsible(false);
    m_rightPanel = m_horizSplitter;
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
                               action(MainCommand::EndItem), action(MainCommand::StepForwardItem),
                               action(MainCommand::StepBackwardItem));
    const MainCommand previewButtons[] = {MainCommand::BeginButton,  MainCommand::PrevFrameButton, MainCommand::PlayButton,
                                          MainCommand::StopButton,   MainCommand::NextFrameButton, MainCommand::EndButton,
                                          MainCommand::ZoomInButton, MainCommand::ZoomOutButton,   MainCommand::ShowAllButton};
    for (int i = 0; i < int(PreviewButton::Count); ++i)
        addCommand(previewButtons[i], preview->button(PreviewButton(i)));
    preview->setSelectionCounter([this] { return int(m_fileList->selectedPaths().size()); });
    connect(preview, &TPreviewPlayer::movieInfoChanged, this, &TMainForm::SetStatusPanel3);
    connect(preview, &TPreviewPlayer::listBusyChanged, this, [this](bool busy) {
        if (busy)
            m_fileList->setCursor(Qt::WaitCursor);
        else
            m_fileList->unsetCursor();
    });
    connect(action(MainCommand::ToggleQualityItem), &QAction::triggered, preview,
            &TPreviewPlayer::QualityButtonClick);
    // Keep aspect shows the selected item again, laid out the new way.
    connect(action(MainCommand::AspectButton), &QAction::toggled, this, [this, preview](bool on) {
        preview->setKeepAspect(on);
        const QStringList selected = m_fileList->selectedPaths();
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
    m_files = new TFileActions(this, m_fileList, m_preview, m_dialogs);
    connect(m_files, &TFileActions::showFolderRequested, this, &TMainForm::ShowFolder);
    connect(m_files, &TFileActions::selectRequested, this, &TMainForm::SelectFileByName);
    connect(m_files, &TFileActions::fullScreenRequested, this, &TMainForm::FullScreenButtonClick);
    connect(m_files, &TFileActions::notice, statusBar(), &QStatusBar::showMessage);
    listLayout->addWidget(m_fileList);
    m_leftPanel->setFocusProxy(m_fileList);
    m_leftPanel->setMinimumWidth(MIN_LIST_WIDTH);
    m_dirTree->setMinimumHeight(MIN_TREE_HEIGHT);

    connect(m_dirTree, &FolderTreeWidget::folderSelected, this, [this](const QString& folder) {
        m_fileList->setFolder(folder);
    });
    connect(m_fileList, &FileListWidget::folderChanged, this, &TMainForm::FileListViewFolderChanged);
    connect(m_fileList, &FileListWidget::notice, this, [this](const QString& text) {
        statusBar()->showMessage(text, 6000);
    });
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
        const QString name = std::exchange(m_pendingStartFile, QString());
        m_fileList->selectFileByName(name);
    });

    m_vertSplitter->setStretchFactor(0, 0);
    m_vertSplitter->setStretchFactor(1, 1);
    m_horizSplitter->setStretchFactor(0, 1);
    m_horizSplitter->setStretchFactor(1, 0);
    m_vertSplitter->setSizes({m_rightPanelWidth, 900});
    m_horizSplitter->setSizes({400, m_flashPanelHeight});
    connect(m_vertSplitter, &QSplitter::splitterMoved, this, &TMainForm::VertSplitterMoved);
    connect(m_horizSplitter, &QSplitter::splitterMoved, this, &TMainForm::SplitterMoved);
    m_horizSplitter->handle(1)->installEventFilter(this);

    setCentralWidget(viewPanel);
}

void TMainForm::applyToolState(const ToolState& state)
{
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i) {
        const auto item = static_cast<ToolItem>(i);
        setCommandEnabled(action(toolCommand(item)), state.enabled(item));
    }
    // A selection of several runs a folder batch: without one, nothing to run.
    if (m_fileList && m_fileList->selectedPaths().size() >= 2) {
        using Batch = std::function<void(QWidget*, const QStringList&)>;
        const auto unlessBuilt = [this](const Batch& batch, std::initializer_list<MainCommand> names) {
            if (batch)
                return;
            for (MainCommand name : names)
                setCommandEnabled(action(name), false);
        };
        unlessBuilt(m_dialogs.CompressSelectedMovies, {MainCommand::CompressMenu, MainCommand::CompressButton});
        unlessBuilt(m_dialogs.ExtractSelectedProjectors, {MainCommand::ExtractSWFButton, MainCommand::ToolsExtractSWFItem});
        unlessBuilt(m_dialogs.ConvertSelectedMovies, {MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ConverttoProjectorButton,
                                            MainCommand::ToolsConvertToEnhancedProjectorItem, MainCommand::ToolsConverttoProjector});
    }
    action(MainCommand::CompressMenu)->setText(state.compressCaption);
    action(MainCommand::CompressButton)
        ->setToolTip(commandAvailable(MainCommand::CompressButton) ? state.compressCaption
                                                                         : state.compressCaption + NOT_YET);
    m_currentFrameEdit->setText(state.currentFrameText);
}

void TMainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("FlashStatusBar"));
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
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            MantaroItemClick();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();

    m_trayCycleTimer = new QTimer(this);
    m_trayCycleTimer->setInterval(750);
    connect(m_trayCycleTimer, &QTimer::timeout, this, &TMainForm::cycleTrayIcon);
}

void TMainForm::createTimers()
{
    m_selTimer = new QTimer(this);
    m_selTimer->setObjectName(QStringLiteral("SelTimer"));
    m_selTimer->setInterval(200);
    m_selTimer->setSingleShot(true);
    connect(m_selTimer, &QTimer::timeout, this, &TMainForm::SelTimerTimer);

    m_toolTipTimer = m_fileList->toolTipTimer();
}

void TMainForm::showIdleMovie()
{
    m_preview->DisablePlayerControls();
}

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
    QTimer::singleShot(0, news, [news] { news->Execute(); });
    const auto showNews = [this, news] {
        TfrmNews* newsForm = m_peers.News;
        if (!newsForm)
            return;
        connect(newsForm, &TfrmNews::refreshRequested, news, &TNewsGetter::RefreshNow, Qt::UniqueConnection);
        connect(newsForm, &TfrmNews::optionsRequested, this, &TMainForm::InternetItemClick, Qt::UniqueConnection);
        newsForm->ShowNews(NewsUrl);
        m_trayIcon->setToolTip(productTitle());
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
    qApp->installEventFilter(this); // hints may be switched off while a splitter moves
}

void TMainForm::FormShow()
{
    m_leftPanel->setFocus();
}

void TMainForm::FormActivate()
{
    if (m_firstActivationDone)
        return;
    m_firstActivationDone = true;

    if (!Activated) {
        InitStartLocation();
        showIdleMovie();
        if (!StartFolder.endsWith(QLatin1Char('/')))
            StartFolder += QLatin1Char('/');
        ShowFolder(StartFolder);
        m_locationCombo->setEditText(withoutTrailingSlash(StartFolder));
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
    for (MainCommand name : {MainCommand::PlayItem, MainCommand::RewindItem, MainCommand::EndItem, MainCommand::StepForwardItem, MainCommand::StepBackwardItem})
        action(name)->setEnabled(false);
}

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
    if (!e->spontaneous())
        FormShow();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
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
    const int room = m_vertSplitter->width() - m_vertSplitter->handleWidth();
    if (room <= 0)
        return;
    const int preview = std::min(m_rightPanelWidth, std::max(MIN_PREVIEW_WIDTH, room * 45 / 100));
    if (preview != m_rightPanel->width())
        m_vertSplitter->setSizes({preview, std::max(MIN_LIST_WIDTH, room - preview)});
}

void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Hiding needs a tray to come back from.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && MinimizeToTray && m_trayIcon->isVisible())
        QTimer::singleShot(0, this, &QWidget::hide);
}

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
                if (key->modifiers() & Qt::ControlModifier)
                    break;
                LocationComboEnter();
                return true;
            }
            if (key->key() == Qt::Key_Escape && m_locationCombo->isEditable()) {
                m_leftPanel->setFocus();
                return true;
            }
        }
        break;
    default:
        break;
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

void TMainForm::applySettings(const TMainWindowSettings& s)
{
    m_history.setEntries(m_history.entries() + s.Locations);
    m_locationCombo->clear();
    m_locationCombo->addItems(m_history.entries());
    if (s.LastLocation)
        StartFolder = *s.LastLocation;
    // The screen bounds what a stored size may claim: the list and the
    // folder tree keep room beside and above the player.
    const QSize screenSize = screen() ? screen()->availableGeometry().size() : QSize(1280, 1024);
    if (s.PreviewWindowWidth) {
        m_rightPanelWidth = ClampStoredPaneSize(*s.PreviewWindowWidth, MIN_PREVIEW_WIDTH,
                                                screenSize.width() - MIN_LIST_WIDTH, DEFAULT_PREVIEW_WIDTH);
        m_vertSplitter->setSizes({m_rightPanelWidth, std::max(MIN_LIST_WIDTH, m_vertSplitter->width() - m_rightPanelWidth)});
    }
    if (s.PreviewWindowHeight) {
        m_flashPanelHeight = ClampStoredPaneSize(*s.PreviewWindowHeight, MIN_PREVIEW_HEIGHT,
                                                 screenSize.height() - MIN_TREE_HEIGHT, DEFAULT_PREVIEW_HEIGHT);
        m_horizSplitter->setSizes({std::max(MIN_TREE_HEIGHT, m_horizSplitter->height() - m_flashPanelHeight), m_flashPanelHeight});
    }
    if (s.PreviewOnExtract)
        PreviewOnExtract = *s.PreviewOnExtract;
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
        SWFOnlyButtonClick();
    }
    if (s.ViewStyle)
        setViewStyle(*s.ViewStyle);
    if (s.AlbumLocation) {
        AlbumLocation = *s.AlbumLocation;
        if (m_peers.Publish)
            m_peers.Publish->AlbumLocation = AlbumLocation;
    }
    if (s.CacheEnabled) {
        CacheEnabled = *s.CacheEnabled;
        action(MainCommand::EnableCacheItem)->setChecked(CacheEnabled);
        m_fileList->thumbnails()->setCacheEnabled(CacheEnabled);
    }
}

void TMainForm::InitStartLocation()
{
    ReadSettings();
    const auto checkFolder = [this](const QString& folder) {
        return swf::CheckFolderPath(folder.toStdString(), [this](std::string_view text) {
            platform::dialogs().message(fromView(text), productTitle(), platform::MessageIcon::None,
                                        platform::MessageButtons::OK, platform::MessageResult::None, this);
        });
    };
    const TStartLocation start = ResolveStartLocation(
        StartFolder, m_arguments, locationHistory(), QString::fromStdString(platform::AppPaths::programDir().string()),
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
    state.PreviewWindowHeight = m_flashPanel->isVisible() ? m_flashPanel->height() : m_flashPanelHeight;
    state.PreviewOnExtract = PreviewOnExtract;
    state.KeepAspect = keepAspect();
    state.ShowSWFOnly = ShowSWFOnly;
    state.Autoplay = autoplay();
    state.MinimizeToTray = MinimizeToTray;
    state.ViewStyle = m_viewStyle;
    state.AlbumLocation = AlbumLocation;
    if (m_peers.Publish)
        state.AlbumLocation = m_peers.Publish->AlbumLocation;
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

bool TMainForm::ShowFolder(const QString& folder)
{
    const QString path = withoutTrailingSlash(QDir::cleanPath(folder));
    m_dirTree->setFolder(path);
    return m_fileList->setFolder(path);
}

bool TMainForm::SelectFileByName(const QString& name)
{
    if (m_fileList->selectFileByName(name)) {
        m_pendingStartFile.clear();
        return true;
    }
    // The list reads its folder in the background: select once it is filled.
    m_pendingStartFile = name;
    return false;
}

void TMainForm::FileListViewFolderChanged(const QString& folder)
{
    if (!m_shownFolder.isEmpty() && m_shownFolder != folder) {
        // Back keeps the way forward; forward and any other move keep the way back.
        QStringList& trail = m_goingBack ? m_forwardStack : m_backStack;
        trail.append(m_shownFolder);
        if (trail.size() > 100)
            trail.removeFirst();
        if (!m_goingBack && !m_goingForward)
            m_forwardStack.clear();
    }
    m_shownFolder = folder;
    m_dirTree->setFolder(folder);
    ShowFolderTotals();
    m_selTimer->stop();
    m_preview->setFlashInfo(TFlashInfo());
    m_preview->setWorkingFile(QString());
    showIdleMovie();
    applyToolState(toolState(ToolSelection{}));
    updateSelectionCommands();
    ClearStatusBar();
    SetStatusPanel0(m_fileList->totalsText());
}

void TMainForm::ShowFolderTotals()
{
    // The box still names the folder shown before: that one enters the history.
    const QString before = m_locationCombo->currentText();
    if (m_history.add(before)) {
        m_locationCombo->clear();
        m_locationCombo->addItems(m_history.entries());
    }
    const QString folder = m_fileList->folder();
    m_locationCombo->setEditText(withoutTrailingSlash(folder));
    setWindowTitle(shelllist::windowTitleForFolder(folder));
    SetStatusPanel0(m_fileList->totalsText());
}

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
    const bool properties =
        report.count >= 2 || (report.count == 1 && report.kind != SelectionKind::Folder);
    setCommandEnabled(action(MainCommand::PropertiesButton), properties);
    setCommandEnabled(action(MainCommand::PropertiesItem), properties);

    if (report.restartPreview) {
        // The tools follow a single movie only once the preview delay is over.
        m_pendingTools = report.tools;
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
    const int newsAction = store.value(settings::NewsAction);
    const bool newsVisible = m_peers.News && m_peers.News->isVisible();
    if (!newsVisible && newsAction / 2 != 0) {
        m_trayIcon->setToolTip(QStringLiteral("Fresh news have arrived!"));
        m_trayCycleTimer->start();
    }
    // Played without waiting, so the window keeps answering.
    if (newsAction % 2 != 0)
        platform::dialogs().playSound(QDir(QString::fromStdString(platform::AppPaths::dataDir().string()))
                                          .filePath(fromView(swf::NEWS_SOUND_FILE)));
    if (m_peers.News)
        m_peers.News->Navigate(NewsUrl);
}

void TMainForm::cycleTrayIcon()
{
    m_trayIconFrame ^= 1;
    m_trayIcon->setIcon(trayPicture(m_trayIconFrame != 0));
}

// ---------------------------------------------------------------------------
// Frame commands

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

void TMainForm::HelpContentsItemClick()
{
    const QString help = QDir(QString::fromStdString(platform::AppPaths::helpDir().string()))
                             .filePath(QFileInfo(fromView(swf::HELP_FILE_REL_PATH)).fileName());
    if (!platform::isRegularFile(help)) {
        platform::dialogs().message(help, QStringLiteral("File not found!"), platform::MessageIcon::Error,
                                    platform::MessageButtons::OK, platform::MessageResult::None, this);
        return;
    }
    // A browser that gives up at once is no browser either.
    const QPointer<TMainForm> self(this);
    if (!platform::dialogs().openUrl(QUrl::fromLocalFile(help), [self, help](const platform::EarlyEnd&) {
            if (self)
                self->showHelpHere(help);
        }))
        showHelpHere(help);
}

void TMainForm::showHelpHere(const QString& help)
{
    // No browser answered: the pages are plain HTML, shown here instead.
    if (!m_helpBrowser) {
        m_helpBrowser = new QTextBrowser(this);
        m_helpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
        m_helpBrowser->setWindowFlag(Qt::Window);
        m_helpBrowser->setWindowTitle(productTitle() + QStringLiteral(" Help"));
        m_helpBrowser->resize(640, 560);
    }
    m_helpBrowser->setSource(QUrl::fromLocalFile(help));
    m_helpBrowser->show();
    m_helpBrowser->raise();
}

void TMainForm::openWebLink(const platform::TextSetting& setting)
{
    // The addresses are the user's to set: none is built in.
    const platform::SettingsStore store(registryKey());
    const QString address = store.read(setting).value_or(QString()).trimmed();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        platform::dialogs().message(
            QStringLiteral("No web address is set for this link (the setting \"%1\").").arg(QLatin1String(setting.name)),
            productTitle(), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        return;
    }
    if (!platform::dialogs().openUrl(url, ReportEndedAtOnce(this, QStringLiteral("The web browser"), address)))
        platform::dialogs().message(QStringLiteral("No web browser answered to open %1").arg(address), productTitle(),
                                    platform::MessageIcon::Warning, platform::MessageButtons::OK,
                                    platform::MessageResult::None, this);
}

void TMainForm::Webpage1Click() { openWebLink(settings::WebpageAddress); }
void TMainForm::HelpAboutContactusClick() { openWebLink(settings::ContactAddress); }
void TMainForm::HelpAboutFlashClick() { openWebLink(settings::FlashAddress); }
void TMainForm::HelpAboutVorlaneClick() { openWebLink(settings::VorlaneAddress); }

namespace {
void showOptionsPage(TOptionsForm* options, const QString& page)
{
    if (!options)
        return;
    options->setProperty("activePage", page);
    platform::dialogs().runModal(*options);
}
} // namespace

void TMainForm::AppearenceItemClick() { showOptionsPage(m_peers.Options, QStringLiteral("Appearence")); }
void TMainForm::FullscreenItemClick() { showOptionsPage(m_peers.Options, QStringLiteral("Fullscreen")); }
void TMainForm::InternetItemClick() { showOptionsPage(m_peers.Options, QStringLiteral("Internet")); }

void TMainForm::MantaroItemClick()
{
    m_trayCycleTimer->stop();
    m_trayIcon->setIcon(trayPicture(false));
    m_trayIcon->setToolTip(productTitle());
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::MinToTrayMenuItemClick()
{
    MinimizeToTray = action(MainCommand::MinToTrayMenuItem)->isChecked();
}

void TMainForm::ExitItemClick()
{
    close();
}

void TMainForm::SplitterMoved()
{
    m_flashPanelHeight = m_flashPanel->height();
    m_player->setFocus();
    HintsEnabled = true;
}

void TMainForm::VertSplitterMoved()
{
    m_rightPanelWidth = m_rightPanel->width();
    m_player->setFocus();
    HintsEnabled = true;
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

// ---------------------------------------------------------------------------
// The command table

namespace {

// What the selection must hold for a command to be enabled; the tool items
// of a movie follow toolState() instead.
enum class Needs { Nothing, Item, Clipboard };

} // namespace

// One slot per command: the menu items, buttons and popup items that run it,
// its handler, what it needs, and for a dialog of other work whether that
// dialog is there. A command with no handler, or whose dialog is missing,
// stays disabled and says so.
struct TMainForm::CommandSlot {
    MainCommand actions[4] = {};
    // The handler: on<&TFileActions::OpenItemClick> names the class and the
    // member that runs the command.
    void (*handler)(TMainForm&);
    Needs needs = Needs::Nothing;
    // For a command that opens another work's dialog: whether its entry
    // point is there. Without it the command stays disabled.
    bool (*available)(const TMainForm&) = nullptr;
};

std::span<const TMainForm::CommandSlot> TMainForm::commandTable()
{
    static const CommandSlot table[] = {
        // File menu and list
        {{MainCommand::NewFolderItem, MainCommand::NewFolderButton, MainCommand::NewFolderPopupItem}, on<&TFileActions::NewFolderButtonClick>},
        {{MainCommand::OpenItem, MainCommand::OpenButton}, on<&TFileActions::OpenItemClick>},
        {{MainCommand::PropertiesItem, MainCommand::PropertiesButton, MainCommand::ASPropertiesItem, MainCommand::PropsItem2}, on<&TFileActions::PropertiesItemClick>},
        {{MainCommand::SWFPropItem, MainCommand::ProjPropsItem}, on<&TFileActions::PropertiesItemClick>},
        {{MainCommand::ExitFileMenuItem}, on<&TMainForm::ExitFileMenuItemClick>},
        // Edit menu and the list's clipboard, rename and delete
        {{MainCommand::FileCutItem}, on<&TFileActions::FileCutItemClick>, Needs::Item},
        {{MainCommand::FileCopyItem}, on<&TFileActions::FileCopyItemClick>, Needs::Item},
        {{MainCommand::FilePasteItem}, on<&TFileActions::FolderPasteClick>, Needs::Clipboard},
        {{MainCommand::FileDeleteItem}, on<&TFileActions::FileDeleteItemClick>, Needs::Item},
        {{MainCommand::FileSelectAll}, on<&TFileActions::FileSelectAllClick>},
        {{MainCommand::FileCopyto}, on<&TFileActions::FileCopytoClick>, Needs::Item},
        {{MainCommand::FileMoveto}, on<&TFileActions::FileMovetoClick>, Needs::Item},
        {{MainCommand::RenameButton, MainCommand::ASRenameItem}, on<&TFileActions::RenameButtonClick>, Needs::Item},
        {{MainCommand::DeleteButton}, on<&TFileActions::DeleteButtonClick>, Needs::Item},
        {{MainCommand::CopyItem}, on<&TFileActions::CopyItemClick>},
        {{MainCommand::CutItem}, on<&TFileActions::CutItemClick>},
        {{MainCommand::PasteItem}, on<&TFileActions::FolderPasteClick>},
        {{MainCommand::RenameItem}, on<&TFileActions::RenameItemClick>},
        {{MainCommand::DeleteItem}, on<&TFileActions::DeleteItemClick>},
        {{MainCommand::FolderPasteItem}, on<&TFileActions::FolderPasteClick>},
        {{MainCommand::FolderPropertiesItem}, on<&TFileActions::FolderPropertiesClick>},
        {{MainCommand::RunItem}, on<&TFileActions::RunItemClick>},
        {{MainCommand::OpenItem2}, on<&TFileActions::OpenItem2Click>},
        {{MainCommand::ArrangeByNameItem}, on<&TMainForm::ArrangeByNameClick>},
        {{MainCommand::ArrangeBySizeItem}, on<&TMainForm::ArrangeBySizeClick>},
        {{MainCommand::ArrangeByTypeItem}, on<&TMainForm::ArrangeByTypeClick>},
        {{MainCommand::ArrangeByDateItem}, on<&TMainForm::ArrangeByDateClick>},
        // Tools
        {{MainCommand::ToolsExtractItem, MainCommand::ExportButton, MainCommand::ExtractItem}, on<&TMainForm::ExportButtonClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().ResourceExport); }},
        {{MainCommand::ToolsExtractSWFItem, MainCommand::ExtractSWFButton, MainCommand::ConvertToSWFItem}, on<&TFileActions::ConvertToSWFItemClick>},
        {{MainCommand::ToolsWebPublishItem, MainCommand::WebPublishButton, MainCommand::WebpublishItem}, on<&TMainForm::WebpublishItemClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().WebPublish); }},
        {{MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ConvertToQuickProjectorMenu}, on<&TMainForm::ConverttoProjectorItemClick>,
         Needs::Nothing, [](const TMainForm& f) { return bool(f.dialogs().QuickProjector); }},
        {{MainCommand::ToolsConvertToEnhancedProjectorItem, MainCommand::ConverttoProjectorButton, MainCommand::ConverttoEnhacedProjector1},
         on<&TMainForm::ConverttoProjectorButtonClick>, Needs::Nothing, [](const TMainForm& f) { return bool(f.dialogs().EnhancedProjector); }},
        {{MainCommand::ToolsCreateCD, MainCommand::AutorunInfoButton, MainCommand::CDpresentation}, on<&TMainForm::CDpresentationClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().CDPresentation); }},
        {{MainCommand::ToolsBandSimItem}, on<&TMainForm::ToolsBandSimItemClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().RunBandwidthSimulator); }},
        {{MainCommand::SearchItem, MainCommand::SearchButton}, on<&TMainForm::SearchButtonClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().AdvancedFind); }},
        {{MainCommand::SendEmailItem, MainCommand::SendMailButton}, on<&TMainForm::SendMailButtonClick>, Needs::Nothing,
         [](const TMainForm& f) { return bool(f.dialogs().SendMail); }},
        // The news window's items are wired with the news getter (connectNewsFindAndMail).
        {{MainCommand::TextEditItem, MainCommand::TextEditButton}, on<&TFileActions::TextEditButtonClick>},
        {{MainCommand::CompressMenu, MainCommand::CompressButton, MainCommand::CompressItem}, on<&TFileActions::CompressItemClick>},
        {{MainCommand::FullScreenButton, MainCommand::ViewFullScreenItem, MainCommand::FullScrItem}, on<&TMainForm::FullScreenButtonClick>},
        {{MainCommand::KelvoButton}, on<&TFileActions::KelvoButtonClick>},
        {{MainCommand::DrovaneButton, MainCommand::AnnotateItem}, on<&TFileActions::DrovaneButtonClick>},
        {{MainCommand::EditwithKelvo1}, on<&TFileActions::EditwithKelvo1Click>},
        // View, options and help
        {{MainCommand::ViewToolbarItem}, on<&TMainForm::ViewToolbarItemClick>},
        {{MainCommand::ViewPathboxItem}, on<&TMainForm::ViewPathboxItemClick>},
        {{MainCommand::ViewStatusBarItem}, on<&TMainForm::ViewStatusBarItemClick>},
        {{MainCommand::SmallIconsItem}, on<&TMainForm::SmallIconsItemClick>},
        {{MainCommand::LargeIconsItem}, on<&TMainForm::LargeIconsItemClick>},
        {{MainCommand::ListItem}, on<&TMainForm::ListItemClick>},
        {{MainCommand::DetailsItem}, on<&TMainForm::DetailsItemClick>},
        {{MainCommand::ViewOnlySWFFiles}, on<&TMainForm::ViewOnlySWFFilesClick>},
        {{MainCommand::EnableCacheItem}, on<&TMainForm::EnableCacheItemClick>},
        {{MainCommand::FrameAsThumbnailMenuItem}, on<&TMainForm::FrameAsThumbnailMenuItemClick>},
        {{MainCommand::ViewRefreshItem, MainCommand::RefreshButton}, on<&TMainForm::ViewRefreshItemClick>},
        {{MainCommand::GoOneLevelUpButton}, on<&TMainForm::GoOneLevelUpButtonClick>},
        {{MainCommand::ViewStyleButton}, on<&TMainForm::ViewStyleButtonClick>},
        {{MainCommand::SWFOnlyButton}, on<&TMainForm::SWFOnlyButtonClick>},
        {{MainCommand::AspectButton}, on<&TMainForm::AspectButtonClick>},
        {{MainCommand::AutoplayItem}, on<&TMainForm::AutoplayItemClick>},
        {{MainCommand::HelpContentsItem}, on<&TMainForm::HelpContentsItemClick>},
        {{MainCommand::Webpage1}, on<&TMainForm::Webpage1Click>},
        {{MainCommand::HelpKeyboardItem}, on<&TMainForm::HelpKeyboardItemClick>},
        {{MainCommand::HelpAboutContactus}, on<&TMainForm::HelpAboutContactusClick>},
        {{MainCommand::HelpAboutMZR}, on<&TMainForm::HelpAboutMZRClick>},
        {{MainCommand::HelpAboutFlash}, on<&TMainForm::HelpAboutFlashClick>},
        {{MainCommand::HelpAboutVorlane}, on<&TMainForm::HelpAboutVorlaneClick>},
        {{MainCommand::AppearenceItem}, on<&TMainForm::AppearenceItemClick>},
        {{MainCommand::FullscreenItem}, on<&TMainForm::FullscreenItemClick>},
        {{MainCommand::InternetItem, MainCommand::ViewOptionsItem}, on<&TMainForm::InternetItemClick>},
    };
    return table;
}

// The dialogs of the other windows, each given what it needs.
void TMainForm::setDialogEntryPoints()
{
    m_dialogs.ResourceExport = [](QWidget* parent, const QString& movie, const QString& workingFile, int& previewOnExtract) {
        previewOnExtract = ExecExportDialog(parent, workingFile, movie, previewOnExtract != 0) ? 1 : 0;
    };
    m_dialogs.RunBandwidthSimulator = [this](QWidget*, const QString& movie) {
        if (!m_peers.BandSim)
            return;
        m_peers.BandSim->ShowFor({movie, flashInfo().FileSize, QSize(flashInfo().Width, flashInfo().Height),
                                  m_peers.FullScreen ? m_peers.FullScreen->FullScreenBkg : -1});
    };
    m_dialogs.WebPublish = [this](QWidget*, const TFlashInfo& movie, const QStringList& selection) {
        if (!m_peers.Publish || selection.isEmpty())
            return;
        m_peers.Publish->ShowFor({movie.Enabled ? movie.FileName : selection.value(0), movie.Width, movie.Height,
                                  selection});
    };
    m_dialogs.AdvancedFind = [this](QWidget*, const QString&) {
        if (m_peers.AdvFind)
            m_peers.AdvFind->ShowFor({[this] { return m_fileList->folder(); },
                                        [this](const QString& folder, const QString& name) {
                                            if (QDir(folder) != QDir(m_fileList->folder()))
                                                ShowFolder(folder);
                                            m_fileList->clearSelection();
                                            SelectFileByName(name);
                                        }});
    };
    m_dialogs.SendMail = [this](QWidget*, const QStringList& files) {
        if (m_peers.SendMail)
            m_peers.SendMail->ShowFor(files.value(0), m_peers.MailConf);
    };
    const auto dataFolder = [] { return QString::fromStdString(platform::AppPaths::dataDir().string()); };
    m_dialogs.CDPresentation = [this](QWidget*, const QString& path) {
        if (m_peers.CDPresent)
            m_peers.CDPresent->ShowFor(path);
    };
    m_dialogs.QuickProjector = [dataFolder](QWidget* parent, const TFlashInfo& movie) {
        RunQuickProjector(parent, movie.FileName, dataFolder());
    };
    m_dialogs.EnhancedProjector = [this, dataFolder](QWidget* parent, const QString& movie) {
        RunEnhancedProjector(parent, movie, flashInfo().Width, flashInfo().Height, dataFolder());
    };
    m_dialogs.ConvertSelectedMovies = [this, dataFolder](QWidget* parent, const QStringList& items) {
        batch::ConvertSelectedMovies(parent, items, m_fileList->folder(), dataFolder());
    };
    m_dialogs.CompressSelectedMovies = [this](QWidget* parent, const QStringList& items) {
        batch::CompressSelectedMovies(parent, items, m_fileList->folder());
    };
    m_dialogs.ExtractSelectedProjectors = [this](QWidget* parent, const QStringList& items) {
        batch::ExtractSelectedProjectors(parent, items, m_fileList->folder());
    };
}

void TMainForm::wireCommands()
{
    for (const CommandSlot& slot : commandTable()) {
        if (!slot.handler || (slot.available && !slot.available(*this)))
            continue;
        for (MainCommand name : slot.actions) {
            if (name == MainCommand::None)
                break;
            QAction* a = action(name);
            MZR_ASSERT_TEXT(a, commandName(name));
            if (!a || m_wired.contains(a))
                continue;
            m_wired.insert(a);
            connect(a, &QAction::triggered, this, [this, run = slot.handler] { run(*this); });
            // A command that had no dialog before has one now.
            if (m_unbuilt.remove(a)) {
                a->setToolTip(a->toolTip().remove(NOT_YET));
                a->setStatusTip(a->statusTip().remove(NOT_YET));
                a->setEnabled(true);
            }
        }
    }
    // A submenu answers once one of its items does.
    for (const QAction* a : QList<const QAction*>(m_unbuilt.begin(), m_unbuilt.end())) {
        if (a->menu() && answers(a)) {
            auto* menu = const_cast<QAction*>(a);
            m_unbuilt.remove(a);
            menu->setToolTip(menu->toolTip().remove(NOT_YET));
            menu->setStatusTip(menu->statusTip().remove(NOT_YET));
        }
    }
    if (!m_clipboardWatched) {
        m_clipboardWatched = true;
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::updateSelectionCommands);
    }
    updateSelectionCommands();
}

void TMainForm::setDialogs(const TMainFormDialogs& dialogs)
{
    m_dialogs = dialogs;
    DialogsChanged();
}

void TMainForm::DialogsChanged()
{
    wireCommands();
    FileListViewSelectItem();
}

void TMainForm::updateSelectionCommands()
{
    const bool any = !m_fileList->selectedPaths().isEmpty();
    const bool paste = mantaro::fileops::clipboardHasFiles() && mantaro::fileops::folderWritable(currentFolder());
    for (const CommandSlot& slot : commandTable()) {
        if (slot.needs == Needs::Nothing)
            continue;
        const bool on = slot.needs == Needs::Item ? any : paste;
        for (MainCommand name : slot.actions) {
            if (name == MainCommand::None)
                break;
            setCommandEnabled(action(name), on);
        }
    }
}

// ---------------------------------------------------------------------------
// The list's popup menus

void TMainForm::createPopupMenus()
{
    struct PopupItem {
        MainCommand command;
        const char* caption;
    };
    static const PopupItem items[] = {
        {MainCommand::FullScrItem, "View Fullscreen"},
        {MainCommand::ExtractItem, "Extract resources"},
        {MainCommand::ConvertToQuickProjectorMenu, "Quick Projector"},
        {MainCommand::ConverttoEnhacedProjector1, "Enhanced Projector"},
        {MainCommand::WebpublishItem, "Web publish..."},
        {MainCommand::CompressItem, "Compress"},
        {MainCommand::AnnotateItem, "Annotate"},
        {MainCommand::CopyItem, "Copy"},
        {MainCommand::CutItem, "Cut"},
        {MainCommand::PasteItem, "Paste"},
        {MainCommand::RenameItem, "Rename"},
        {MainCommand::ASRenameItem, "Rename"},
        {MainCommand::DeleteItem, "Delete"},
        {MainCommand::SWFPropItem, "Properties"},
        {MainCommand::RunItem, "Run"},
        {MainCommand::ConvertToSWFItem, "Convert to SWF"},
        {MainCommand::CDpresentation, "CD autorun info..."},
        {MainCommand::ProjPropsItem, "Properties"},
        {MainCommand::EditwithKelvo1, "Edit with Kelvo"},
        {MainCommand::ASPropertiesItem, "Properties"},
        {MainCommand::OpenItem2, "Open"},
        {MainCommand::PropsItem2, "Properties"},
        {MainCommand::FolderPropertiesItem, "Properties"},
        {MainCommand::NewFolderPopupItem, "New Folder"},
        {MainCommand::ArrangeByNameItem, "By Name"},
        {MainCommand::ArrangeBySizeItem, "By &Size"},
        {MainCommand::ArrangeByTypeItem, "By Type"},
        {MainCommand::ArrangeByDateItem, "By &Date"},
        {MainCommand::FolderPasteItem, "Paste"},
    };
    for (const PopupItem& item : items)
        addAction(item.command, QLatin1String(item.caption), {});

    const auto makeMenu = [this](const char* name, std::initializer_list<MainCommand> names) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        for (MainCommand item : names) {
            if (item == MainCommand::None)
                menu->addSeparator();
            else if (QAction* a = action(item))
                menu->addAction(a);
        }
        // The first item is the one a double click runs: shown in bold.
        if (!menu->actions().isEmpty())
            menu->setDefaultAction(menu->actions().front());
        m_popups.insert(menu->objectName(), menu);
        return menu;
    };
    QMenu* swf = makeMenu("SWFPopupMenu", {MainCommand::FullScrItem, MainCommand::None, MainCommand::ExtractItem});
    QMenu* convert = swf->addMenu(QStringLiteral("Convert to"));
    addCommand(MainCommand::ConvertToPopupMenu, convert->menuAction());
    convert->addAction(action(MainCommand::ConvertToQuickProjectorMenu));
    convert->addAction(action(MainCommand::ConverttoEnhacedProjector1));
    for (MainCommand name : {MainCommand::WebpublishItem, MainCommand::CompressItem, MainCommand::AnnotateItem, MainCommand::None,
                             MainCommand::CopyItem, MainCommand::CutItem, MainCommand::PasteItem, MainCommand::None, MainCommand::RenameItem,
                             MainCommand::DeleteItem, MainCommand::None, MainCommand::SWFPropItem}) {
        if (name != MainCommand::None)
            swf->addAction(action(name));
        else
            swf->addSeparator();
    }
    makeMenu("ProjectorPopupMenu", {MainCommand::RunItem, MainCommand::ConvertToSWFItem, MainCommand::CDpresentation, MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem,
                                    MainCommand::PasteItem, MainCommand::None, MainCommand::RenameItem, MainCommand::DeleteItem, MainCommand::None, MainCommand::ProjPropsItem});
    makeMenu("ASPopupMenu", {MainCommand::EditwithKelvo1, MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem, MainCommand::PasteItem, MainCommand::None, MainCommand::ASRenameItem,
                             MainCommand::DeleteItem, MainCommand::None, MainCommand::ASPropertiesItem});
    makeMenu("CommonPopupMenu", {MainCommand::OpenItem2, MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem, MainCommand::PasteItem, MainCommand::None, MainCommand::RenameItem,
                                 MainCommand::DeleteItem, MainCommand::None, MainCommand::PropsItem2});
    QMenu* folder = makeMenu("FolderPopup", {MainCommand::NewFolderPopupItem});
    QMenu* arrange = folder->addMenu(QStringLiteral("Arrange Icons"));
    addCommand(MainCommand::ArrangeIconsMenu, arrange->menuAction());
    for (MainCommand name : {MainCommand::ArrangeByNameItem, MainCommand::ArrangeBySizeItem, MainCommand::ArrangeByTypeItem, MainCommand::ArrangeByDateItem})
        arrange->addAction(action(name));
    folder->addSeparator();
    folder->addAction(action(MainCommand::FolderPasteItem));
    folder->addSeparator();
    folder->addAction(action(MainCommand::FolderPropertiesItem));
}

QMenu* TMainForm::popupMenu(const QString& objectName) const
{
    return m_popups.value(objectName);
}

void TMainForm::ArrangeBy(int column)
{
    m_fileList->arrangeBy(column);
}


QMenu* TMainForm::ChooseContextMenu(bool onItem)
{
    const QStringList selected = m_fileList->selectedPaths();
    mantaro::menus::ContextInput in;
    in.onItem = onItem;
    in.selectedCount = int(selected.size());
    in.folderWritable = mantaro::fileops::folderWritable(currentFolder());
    in.clipboardHasFiles = mantaro::fileops::clipboardHasFiles();
    if (selected.size() == 1) {
        in.isFile = platform::isRegularFile(selected.front());
        in.fileName = QFileInfo(selected.front()).fileName();
        if (in.isFile && shelllist::mayHoldMovie(in.fileName)) {
            in.kind = m_files->kindOf(selected.front());
            in.nativeProjector = in.kind >= 3 && mantaro::tools::isNativeProgram(selected.front());
        }
    }
    const mantaro::menus::ContextChoice choice = mantaro::menus::chooseContextMenu(in);
    QMenu* menu = nullptr;
    switch (choice.menu) {
    case mantaro::menus::Popup::None: return nullptr;
    case mantaro::menus::Popup::SWF: menu = popupMenu(QStringLiteral("SWFPopupMenu")); break;
    case mantaro::menus::Popup::Projector: menu = popupMenu(QStringLiteral("ProjectorPopupMenu")); break;
    case mantaro::menus::Popup::Script: menu = popupMenu(QStringLiteral("ASPopupMenu")); break;
    case mantaro::menus::Popup::Common: menu = popupMenu(QStringLiteral("CommonPopupMenu")); break;
    case mantaro::menus::Popup::Folder: menu = popupMenu(QStringLiteral("FolderPopup")); break;
    }
    if (!choice.compressCaption.isEmpty()) {
        action(MainCommand::CompressItem)->setText(choice.compressCaption);
        QAction* button = action(MainCommand::CompressButton);
        button->setVisible(true);
        button->setToolTip(commandAvailable(MainCommand::CompressButton) ? choice.compressCaption
                                                                              : choice.compressCaption + NOT_YET);
    }
    const auto show = [this](MainCommand name, bool on) { action(name)->setVisible(on); };
    show(MainCommand::CutItem, choice.cut);
    show(MainCommand::CopyItem, choice.copy);
    show(MainCommand::PasteItem, choice.paste);
    show(MainCommand::RenameItem, choice.rename);
    show(MainCommand::ASRenameItem, choice.rename);
    show(MainCommand::DeleteItem, choice.del);
    // A Windows projector keeps its "Run", greyed and saying why, so that
    // the click meant for it never lands on "Convert to SWF" and its Save As.
    QAction* run = action(MainCommand::RunItem);
    run->setEnabled(choice.run);
    run->setText(choice.run ? QStringLiteral("Run") : QStringLiteral("Run (a Windows projector does not run here)"));
    show(MainCommand::FolderPasteItem, choice.paste);
    // The default (bold) item is the first one shown, when it can be used.
    if (menu) {
        const QList<QAction*> items = menu->actions();
        const auto first = std::find_if(items.begin(), items.end(),
                                        [](const QAction* a) { return a->isVisible() && !a->isSeparator(); });
        menu->setDefaultAction(first != items.end() && (*first)->isEnabled() ? *first : nullptr);
    }
    return menu;
}

void TMainForm::setPeers(const TMainFormPeers& peers)
{
    m_peers = peers;
    m_files->setForms(peers.Properties, peers.TextEdit);
}

void TMainForm::FileListViewMouseDown(const QPoint& globalPos, bool onItem)
{
    if (onItem && m_fileList->selectedPaths().isEmpty())
        return;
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
    if (selected.size() == 1 && platform::isDirectory(selected.front()))
        m_files->showFolderItemProperties(selected.front());
    else if (action(MainCommand::PropertiesButton)->isEnabled())
        m_files->PropertiesItemClick();
}











// ---------------------------------------------------------------------------
// Tool commands

void TMainForm::FullScreenButtonClick()
{
    TFullScreenForm* fullScreen = m_peers.FullScreen;
    if (!fullScreen)
        return;
    TFullScreenSource source;
    source.FlashInfo = flashInfo();
    source.DefaultMovie = DefaultMovie;
    source.ListPaths = m_fileList->model()->filePaths();
    source.Autoplay = autoplay();
    // The preview stops and goes idle meanwhile; the movie shown last is
    // selected afterwards, which loads it into the preview again.
    m_preview->StopButtonClick();
    m_preview->DisablePlayerControls();
    const auto autoplay = connect(fullScreen, &TFullScreenForm::autoplayChanged, this, [this](bool on) {
        m_preview->setAutoplay(on);
        action(MainCommand::AutoplayItem)->setChecked(on);
    });
    const QString shown = fullScreen->ShowFor(source);
    disconnect(autoplay);
    m_fileList->clearSelection();
    if (!shown.isEmpty())
        SelectFileByName(shown);
}

void TMainForm::HelpAboutMZRClick()
{
    TAboutForm about(this);
    platform::dialogs().runModal(about);
}

void TMainForm::ExportButtonClick()
{
    if (!flashInfo().Enabled || !m_dialogs.ResourceExport)
        return;
    if (flashInfo().Kind == 2 && workingFile().isEmpty() && !m_preview->ExtractCSWF(flashInfo().FileName)) {
        platform::dialogs().message(QStringLiteral("Error in compressed file!"), productTitle(),
                                    platform::MessageIcon::Error, platform::MessageButtons::OK,
                                    platform::MessageResult::None, this);
        return;
    }
    // A projector's movie plays from memory: the dialog reads it from a copy
    // made now. One that cannot be made leaves the dialog to say what it
    // cannot read.
    if (flashInfo().Kind == swf::skProjector && workingFile().isEmpty())
        m_preview->ExtractProjectorMovie(flashInfo().FileName);
    m_dialogs.ResourceExport(this, flashInfo().FileName, workingFile(), PreviewOnExtract);
}

void TMainForm::WebpublishItemClick()
{
    const QStringList selected = m_fileList->selectedPaths();
    if (!selected.isEmpty() && m_dialogs.WebPublish)
        m_dialogs.WebPublish(this, flashInfo(), selected);
}

void TMainForm::CDpresentationClick()
{
    const QStringList selected = m_fileList->selectedPaths();
    if (!selected.isEmpty() && m_dialogs.CDPresentation)
        m_dialogs.CDPresentation(this, selected.front());
}

void TMainForm::ConverttoProjectorItemClick()
{
    const QStringList selected = m_fileList->selectedPaths();
    if (selected.size() >= 2) {
        if (m_dialogs.ConvertSelectedMovies)
            m_dialogs.ConvertSelectedMovies(this, selected);
        return;
    }
    if (selected.size() == 1 && flashInfo().Enabled && m_dialogs.QuickProjector)
        m_dialogs.QuickProjector(this, flashInfo());
}

void TMainForm::ConverttoProjectorButtonClick()
{
    const QStringList selected = m_fileList->selectedPaths();
    if (selected.size() >= 2) {
        if (m_dialogs.ConvertSelectedMovies)
            m_dialogs.ConvertSelectedMovies(this, selected);
        return;
    }
    if (selected.size() == 1 && m_dialogs.EnhancedProjector)
        m_dialogs.EnhancedProjector(this, selected.front());
}

void TMainForm::SearchButtonClick()
{
    if (m_dialogs.AdvancedFind)
        m_dialogs.AdvancedFind(this, currentFolder());
}

void TMainForm::SendMailButtonClick()
{
    if (m_dialogs.SendMail)
        m_dialogs.SendMail(this, m_fileList->selectedPaths());
}

void TMainForm::ToolsBandSimItemClick()
{
    if (!flashInfo().Enabled || !m_dialogs.RunBandwidthSimulator)
        return;
    const bool playing = m_player->Playing();
    const QString shown = m_player->Movie();
    m_player->setPlaying(false);
    m_player->setMovie(DefaultMovie);
    m_dialogs.RunBandwidthSimulator(this, flashInfo().FileName);
    m_player->setMovie(shown);
    m_player->setPlaying(playing);
}







} // namespace mantaro

