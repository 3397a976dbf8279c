// The main window's commands: its menu items, tool bar buttons, keys and
// popup menus, and the command table that routes each of them to its
// handler. A row of the table names the handler's class and member
// (on<&TFileActions::OpenItemClick>), so a menu entry leads to the code that
// runs it in one step: its MainCommand id, then its row.
#include "Src/Mantaro/App/Main.h"

#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <span>

#include "Platform/Core/Assert.h"
#include "Platform/FileNames.h"
#include "Src/Mantaro/App/DialogLauncher.h"
#include "Src/Mantaro/App/FileActions.h"
#include "Src/Mantaro/Browser/ContextMenus.h"
#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Browser/FileOps.h"
#include "Src/Mantaro/Browser/ToolCommands.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"

namespace mantaro {

namespace {

// Said after the hint of a command that nothing runs yet.
const QString NOT_YET = QStringLiteral(" (not available yet)");

// "Short|Long": the short part is the tool tip, the long one the status
// bar's text. A hint without "|" is both. Stray extra bars ("A||B") are not
// shown.
QString shortHint(const QString& hint)
{
    // section() returns the whole text when there is no bar, so "Up one level" comes back
    // unchanged, while "Open swf|Opens a new flash file" gives "Open swf". An empty hint gives an
    // empty string.
    return hint.section(QLatin1Char('|'), 0, 0);
}
// Takes what follows the first bar and then drops the bars left at its front. "Map network
// drive||Connects to a network drive" has its first bar at index 17; mid(18) gives "|Connects to a
// network drive", and the loop removes the one bar that remains. A hint that ends in its bar gives
// an empty string.
QString longHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // indexOf() answers -1 when nothing is found. Without this return, mid(-1 + 1) would happen to
    // give the same text, but the rule that a hint without a bar serves both purposes is stated
    // here.
    if (bar < 0)
        return hint;
    QString rest = hint.mid(bar + 1);
    while (rest.startsWith(QLatin1Char('|')))
        rest.remove(0, 1);
    return rest;
}

} // namespace

// Registration makes an action reachable through action() and brings it into the sweep of
// disableUnbuiltCommands(). Submenus come here directly with their menuAction(), since they are
// made by QMenu and not by addAction().
void TMainForm::addCommand(MainCommand command, QAction* action)
{
    m_commands.add(command, action);
}

// Makes, registers and describes an action, but connects nothing and places it nowhere. The
// handler comes later from wireCommands(), and the shortcut works only once the action sits in a
// menu, a tool bar or another widget. The name hides QWidget::addAction(), so that one must be
// called with its class name inside this form.
QAction* TMainForm::addAction(
    MainCommand command, const QString& caption, const QString& hint, const QKeySequence& shortcut)
{
    // The form is the parent and so owns the action; the menus and bars that show it merely refer
    // to it.
    auto* action = new QAction(caption, this);
    addCommand(command, action);
    // With no hint the tips stay unset. QAction then offers its caption as tool tip, and the
    // status tip is empty, which disableUnbuiltCommands() allows for.
    if (!hint.isEmpty()) {
        action->setToolTip(shortHint(hint));
        action->setStatusTip(longHint(hint));
    }
    // Rows that give {} have an empty key sequence and keep the action without a key.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Has to run before createMenus() and createToolBars(), which fetch these actions by id and add
// them without a null check. The two tables are registered first and the exceptions follow:
// hidden, disabled and checkable items, then the keys that belong to no menu.
void TMainForm::createActions()
{
    // One row type serves both tables. The button rows leave caption null, and their loop does not
    // read it but takes the caption from the hint.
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
        {MainCommand::PropertiesItem, "Properties",
            "Properties|Allows you to view and change the properties for the selected item", {}},
        {MainCommand::ExitFileMenuItem, "E&xit", "Exit|Quits the application", {}},
        {MainCommand::FileCutItem, "Cut", "Cut|Copies the selected item(s) to the clipboard",
            QKeySequence(Qt::CTRL | Qt::Key_X)},
        {MainCommand::FileCopyItem, "Copy", "Copy|Copies the selected item(s) to the clipboard",
            QKeySequence(Qt::CTRL | Qt::Key_C)},
        {MainCommand::FilePasteItem, "Paste",
            "Paste|Insert the items you have cut or copied into the selected location",
            QKeySequence(Qt::CTRL | Qt::Key_V)},
        {MainCommand::FileDeleteItem, "Delete", "Delete|Deletes the selected file(s)", {}},
        {MainCommand::FileSelectAll, "Select All", "Select All|Select all items in the window",
            QKeySequence(Qt::CTRL | Qt::Key_A)},
        {MainCommand::FileCopyto, "Copy to...", "", {}},
        {MainCommand::FileMoveto, "Move to...", "", {}},
        {MainCommand::SearchItem, "Find", "Find|Searches for files matching specific criteria",
            QKeySequence(Qt::Key_F3)},
        {MainCommand::ViewToolbarItem, "&Toolbar", "View Toolbar|Toggles the toolbar", {}},
        {MainCommand::ViewPathboxItem, "&Path box", "View path box|Toggles the current folder bar", {}},
        {MainCommand::ViewStatusBarItem, "&Status Bar", "View status bar|Toggles the status bar", {}},
        {MainCommand::SmallIconsItem, "&Icons", "Icons|Displays items by using small icons", {}},
        {MainCommand::LargeIconsItem, "&Thumbnails", "Thumbnails|Displays items by using thumbnails", {}},
        {MainCommand::ListItem, "&List", "View List|Displays items in a list", {}},
        {MainCommand::DetailsItem, "&Details", "View Details|Displays information about each item", {}},
        {MainCommand::ViewOnlySWFFiles, "&Only SWF Files", "View only swf|Displays only .swf files", {}},
        {MainCommand::ToggleQualityItem, "Toggle high quality",
            "Toggle high quality|Toggles the quality of the selected item", {}},
        {MainCommand::ViewFullScreenItem, "Full Screen", "Full screen|Maximizes window to full screen",
            QKeySequence(Qt::CTRL | Qt::Key_F)},
        {MainCommand::FrameAsThumbnailMenuItem, "Set &frame as thumbnail",
            "Sets current frame as thumbnail preview for the selected file", QKeySequence(Qt::Key_F12)},
        {MainCommand::EnableCacheItem, "&Enable cache", "Enables cache for thumbnails view", {}},
        {MainCommand::ViewRefreshItem, "&Refresh", "Refresh||Refreshes the content of the file list",
            QKeySequence(Qt::Key_F5)},
        // The options' own menu stays hidden; until the news window offers
        // them, they are reached from here.
        {MainCommand::ViewOptionsItem, "&Options...",
            "Options|Changes how Mantaro checks for news and what it does when news arrive", {}},
        {MainCommand::ToolsExtractItem, "&Extract Resources",
            "Extract resources|Extract images, sound and movie clips from the selected item",
            QKeySequence(Qt::CTRL | Qt::Key_T)},
        {MainCommand::ToolsExtractSWFItem, "Extract &SWF",
            "Extract SWF|Convert the selected standalone projector into a Macromedia .swf file", {}},
        {MainCommand::ToolsWebPublishItem, "&Web Publish...",
            "Web publish|Publish and preview the selected item in HTML format", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {MainCommand::ToolsConvertToQuickProjectorItem, "Quick Projector", "", {}},
        {MainCommand::ToolsConvertToEnhancedProjectorItem, "Enhanced Projector", "", {}},
        {MainCommand::ToolsCreateCD, "&Autorun CD Files...",
            "CD Autorun|Generates the files required for a stand-alone presentation to autoplay from a CD",
            QKeySequence(Qt::CTRL | Qt::Key_D)},
        {MainCommand::TextEditItem, "Edit text fields",
            "Edit text fields|Edit the internal text fields of the selected .swf file",
            QKeySequence(Qt::CTRL | Qt::Key_Q)},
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
        {MainCommand::AutoplayItem, "Autoplay", "Autoplay|Autoplays the selected file in the preview window",
            QKeySequence(Qt::CTRL | Qt::Key_L)},
        {MainCommand::HelpContentsItem, "&Contents",
            "Contents|Displays the table of content for the on-line documentation", QKeySequence(Qt::Key_F1)},
        {MainCommand::Webpage1, "&Webpage", "Webpage", {}},
        {MainCommand::HelpKeyboardItem, "&Keyboard", "Keyboard", {}},
        {MainCommand::HelpAboutContactus, "Contact us...", "Contact us|Get in touch with the Mantaro team", {}},
        {MainCommand::HelpAboutMZR, "&About Mantaro...", "About Mantaro|Displays the program information and copyright",
            {}},
        {MainCommand::HelpAboutFlash, "About &Flash...", "About Flash|Visit the Macromedia Flash Player webpage", {}},
        {MainCommand::HelpAboutVorlane, "About &Vorlane...", "About Vorlane|Visit the Mantaro developer's homepage",
            {}},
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
        {MainCommand::PropertiesButton, nullptr,
            "Properties|Allows you to view and change the properties for the selected item", {}},
        {MainCommand::SearchButton, nullptr, "Search|Searches for files matching specific criteria", {}},
        {MainCommand::AspectButton, nullptr,
            "Keep aspect ratio|Shows the selected item in the original proportion size", {}},
        {MainCommand::FullScreenButton, nullptr, "Full screen|Maximizes flash window to full screen", {}},
        {MainCommand::QualityButton, nullptr, "Toggle high quality|Toggles the quality of the selected item", {}},
        {MainCommand::ExtractSWFButton, nullptr,
            "Extract SWF from projector|Convert the selected standalone projector into a SWF file", {}},
        {MainCommand::ExportButton, nullptr,
            "Extract Resources from SWF|Extract images, sound and movie clips from the selected item", {}},
        {MainCommand::AutorunInfoButton, nullptr,
            "Create autorun CD Files|Generates the files required to create a stand-alone presentation that autoplay on a CD",
            {}},
        {MainCommand::ConverttoProjectorButton, nullptr,
            "Convert to projector|Convert the selected item into a standalone projector file with your custom icon",
            {}},
        {MainCommand::WebPublishButton, nullptr, "Web publish|Publish and preview the selected item in HTML format",
            {}},
        {MainCommand::CompressButton, nullptr, "Compress", {}},
        {MainCommand::TextEditButton, nullptr,
            "Edit text fields|Edit the internal text fields of the selected .swf file", {}},
        {MainCommand::KelvoButton, nullptr, "Launch Kelvo|Launch the Kelvo, where you can manage your .as files", {}},
        {MainCommand::DrovaneButton, nullptr,
            "Launch Drovane|Launch the Drovane, where you can annotate your flash files", {}},
        {MainCommand::SendMailButton, nullptr, "Send Email|Send your animated movie embedded into your email", {}},
        {MainCommand::OptionsButton, nullptr, "Options", {}},
        {MainCommand::ViewNewsButton, nullptr,
            "Flash news|Access daily updated flash news, with stories from different flash community sites", {}},
    };
    for (const Item& item : menuItems)
        addAction(item.command, QString::fromUtf8(item.caption), QString::fromUtf8(item.hint), item.shortcut);
    // "Rename|Rename the selected item" yields the caption and tool tip "Rename" and the status
    // text "Rename the selected item". The full hint is still passed on, because addAction() does
    // the splitting for the tips itself.
    for (const Item& item : buttons) {
        const QString hint = QString::fromUtf8(item.hint);
        // No shortcut is given for a button. Its key stays with the matching menu item, as two
        // enabled actions with the same key in one window are ambiguous to Qt and neither would
        // run.
        addAction(item.command, shortHint(hint), hint);
    }
    // The Control menu's arrow and Enter shortcuts are given with the form,
    // not with the menu's design.
    action(MainCommand::PlayItem)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    action(MainCommand::StepForwardItem)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    action(MainCommand::StepBackwardItem)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));

    // Hidden actions stay registered and are still put into the menus and bars. The code that
    // places them needs no special case, and an item made visible later appears at its proper
    // position.
    const auto hide = [this](MainCommand name) { action(name)->setVisible(false); };
    for (MainCommand name : {MainCommand::FileCopyto, MainCommand::FileMoveto, MainCommand::HelpKeyboardItem,
             MainCommand::OpenButton, MainCommand::NewFolderButton, MainCommand::RenameButton,
             MainCommand::DeleteButton, MainCommand::RefreshButton, MainCommand::QualityButton,
             MainCommand::TextEditButton, MainCommand::SendMailButton, MainCommand::OptionsButton,
             // There is no system dialog to connect a network drive here.
             MainCommand::MapnetItem})
        hide(name);
    // These start out disabled because nothing is selected yet. applyToolState() later sets the
    // tool items from the selection. The "Convert to..." submenu belongs with them but does not
    // exist yet, so createMenus() disables it when it makes it.
    for (MainCommand name :
        {MainCommand::ToolsExtractItem, MainCommand::ToolsExtractSWFItem, MainCommand::ToolsWebPublishItem,
            MainCommand::ToolsCreateCD, MainCommand::TextEditItem, MainCommand::CompressMenu,
            MainCommand::ToolsBandSimItem, MainCommand::SendEmailItem, MainCommand::ToolsConvertToQuickProjectorItem,
            MainCommand::ToolsConvertToEnhancedProjectorItem, MainCommand::PropertiesButton})
        action(name)->setEnabled(false);

    // The starting marks must agree with the starting state: the bars are created shown, and
    // CacheEnabled begins as true. A mark that differed would make the first click look as if it
    // did the opposite.
    for (MainCommand name : {MainCommand::ViewToolbarItem, MainCommand::ViewPathboxItem, MainCommand::ViewStatusBarItem,
             MainCommand::EnableCacheItem}) {
        action(name)->setCheckable(true);
        action(name)->setChecked(true);
    }
    // These begin unmarked, as ShowSWFOnly does with false. The quality button is the exception
    // and is marked just below.
    for (MainCommand name : {MainCommand::ViewOnlySWFFiles, MainCommand::AutoplayItem, MainCommand::SWFOnlyButton,
             MainCommand::AspectButton, MainCommand::QualityButton})
        action(name)->setCheckable(true);
    action(MainCommand::QualityButton)->setChecked(true);

    // A QActionGroup is exclusive by default, so marking one view style clears the mark of the
    // other three. The handlers need not do that themselves.
    m_viewStyleGroup = new QActionGroup(this);
    for (MainCommand name :
        {MainCommand::SmallIconsItem, MainCommand::LargeIconsItem, MainCommand::ListItem, MainCommand::DetailsItem}) {
        action(name)->setCheckable(true);
        m_viewStyleGroup->addAction(action(name));
    }
    // Matches the initial m_viewStyle, which is shelllist::vsDetails. If one of the two defaults
    // changes, the other has to change with it.
    action(MainCommand::DetailsItem)->setChecked(true);

    // The keys a Linux file manager goes up and back with; in the location
    // box Backspace still deletes (a line edit claims its editing keys).
    QAction* up = addAction(MainCommand::GoParentKey, QStringLiteral("Up one level"), {});
    // setShortcuts() gives one action two keys, so Backspace and Alt+Up share a single connection
    // and a single enabled state.
    up->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up)});
    QAction* back = addAction(MainCommand::GoBackKey, QStringLiteral("Back"), {});
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction* forward = addAction(MainCommand::GoForwardKey, QStringLiteral("Forward"), {});
    forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // These three are in no menu or tool bar, so they must be attached to the window itself or
    // their keys would do nothing. The qualified call is needed because TMainForm::addAction()
    // hides the QWidget one.
    for (QAction* key : {up, back, forward}) {
        key->setShortcutContext(Qt::WindowShortcut);
        QWidget::addAction(key);
    }
    // Connected here and not through commandTable(), where these ids have no row. The connection
    // is what answers() looks for: no menu or bar shows the action, so one connection is more than
    // zero containers, and disableUnbuiltCommands() leaves the key working.
    connect(up, &QAction::triggered, this, &TMainForm::GoOneLevelUpButtonClick);
    connect(back, &QAction::triggered, this, &TMainForm::GoBackClick);
    connect(forward, &QAction::triggered, this, &TMainForm::GoForwardClick);
}

namespace {

// The object of the window's that runs a command's handler.
template <typename Part> Part& partOf(TMainForm& window);
// The general template is declared without a body. A handler from a class that has no
// specialization here therefore fails to build instead of running on the wrong object.
template <> TMainForm& partOf<TMainForm>(TMainForm& window)
{
    return window;
}
// The part is looked up when the command runs, not when the table is built or the action
// connected. m_files has to exist by the first click, since fileActions() dereferences it
// unchecked.
template <> TFileActions& partOf<TFileActions>(TMainForm& window)
{
    return window.fileActions();
}
// Used in the same way when a dialog command runs. The launcher is needed earlier than that,
// though: the availability tests in commandTable() call launcher() during wireCommands().
template <> TDialogLauncher& partOf<TDialogLauncher>(TMainForm& window)
{
    return window.launcher();
}

// Takes the type of a member pointer apart: for void (TFileActions::*)() it yields TFileActions,
// which on<> passes to partOf<>. Only members without arguments that return void match the
// specialization, so a handler of another shape is refused by the compiler.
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
    // Return and Enter are different keys to Qt, the main one and the keypad one, hence two rows
    // with one handler. These actions are not registered in m_commands, so the enabling by
    // selection does not reach them, and a handler can be called while nothing is selected.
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
        // With this context the key acts while the focus is in the widget that holds the action or
        // in one of its children. That is why the action is added to m_fileList, which must exist
        // by now, and not to the window.
        key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_fileList->addAction(key);
        // The function pointer is copied into the lambda. `keys` is a local array that is gone
        // when this method returns, so a captured reference to its row would dangle by the first
        // key press.
        connect(key, &QAction::triggered, this, [this, run = k.run] { run(*this); });
    }
}

namespace {

// Whether anything answers the action: a connection to its triggered or
// toggled signal besides the one each menu and tool bar showing it makes,
// or a submenu with at least one such item.
struct SignalPeek : QObject {
    // Counts the connections to a signal of any object. QObject::receivers() is protected, and a
    // derived class gets at it by naming it as its own member. No SignalPeek object is ever made.
    static int count(const QObject* object, const char* signal)
    {
        // Written as &SignalPeek::receivers, because &QObject::receivers would be refused here.
        // The pointer still has the type of a QObject member, as the function is declared there,
        // so it can be applied to an object that is not a SignalPeek.
        const auto receivers = &SignalPeek::receivers;
        return (object->*receivers)(signal);
    }
};

// Judges by connections rather than by the command table, so handlers connected elsewhere count
// too. It has to be asked after the connecting is done.
bool answers(const QAction* action)
{
    const QList<QObject*> shownBy = action->associatedObjects();
    // Counts the menus and tool bars that show the action, each of which accounts for one
    // connection to triggered. Other holders, such as the window for the navigation keys, are not
    // counted.
    const auto containers = std::count_if(shownBy.begin(), shownBy.end(),
        [](const QObject* o) { return qobject_cast<const QMenu*>(o) || qobject_cast<const QToolBar*>(o); });
    // An action shown in one tool bar has one connection from the bar: 1 > 1 is false and nothing
    // answers. With a handler it is 2 > 1. Shown in two menus without a handler it is 2 > 2, still
    // false. For toggled no such allowance is made, so one connection is enough.
    if (SignalPeek::count(action, SIGNAL(triggered(bool))) > containers
        || SignalPeek::count(action, SIGNAL(toggled(bool))) > 0)
        return true;
    // A submenu counts as answered through its contents, at any depth, because answers() calls
    // itself. Separators are passed over, and an empty submenu gives false, since any_of() over no
    // items is false.
    if (const QMenu* menu = action->menu()) {
        const QList<QAction*> items = menu->actions();
        return std::any_of(
            items.begin(), items.end(), [](const QAction* item) { return !item->isSeparator() && answers(item); });
    }
    return false;
}

} // namespace

// Runs once, after the first wireCommands() and after the handlers that are connected by hand;
// earlier, commands that do have a handler would be marked too. A second run would add the "not
// available yet" text again to those still without one.
void TMainForm::disableUnbuiltCommands()
{
    // An id without an action is skipped, as is a command that something answers. What remains
    // goes into m_unbuilt, which is what keeps it disabled from here on.
    for (QAction* a : m_commands) {
        if (!a || answers(a))
            continue;
        // Disabling alone would not last, as the next selection would turn the command on again.
        // Membership in m_unbuilt makes setCommandEnabled() refuse that until wireCommands() takes
        // it out.
        m_unbuilt.insert(a);
        a->setEnabled(false);
        const QString notYet = NOT_YET;
        // The fallbacks run from tool tip to caption and from status tip to the short text, so
        // both places say something. The caption loses its "&" mark: "E&xit" would read "Exit". A
        // lone hint such as "Options" becomes "Options (not available yet)" in both.
        const QString shortText = a->toolTip().isEmpty() ? a->text().remove(QLatin1Char('&')) : a->toolTip();
        const QString longText = a->statusTip().isEmpty() ? shortText : a->statusTip();
        // The suffix has to be exactly NOT_YET, because wireCommands() later removes it by
        // searching for that same text.
        a->setToolTip(shortText + notYet);
        a->setStatusTip(longText + notYet);
    }
}

// The gate for enabling by selection: a command in m_unbuilt stays off whatever `on` says, while
// turning off always works. Null is accepted, so callers may pass action() for an id that has no
// action. Calling setEnabled() directly bypasses this check.
void TMainForm::setCommandEnabled(QAction* command, bool on)
{
    if (command)
        command->setEnabled(on && !m_unbuilt.contains(command));
}

// Tells whether the command has something to run, not whether it is enabled now; one that is
// greyed because nothing is selected is still available. Until disableUnbuiltCommands() has filled
// m_unbuilt, the answer is true for any registered command.
bool TMainForm::commandAvailable(MainCommand command) const
{
    const QAction* a = action(command);
    return a && !m_unbuilt.contains(a);
}

// Places the actions made by createActions() and registers the one submenu that is a command too.
// It has to come before createToolBars(), which hangs m_viewStyleMenu on a button.
void TMainForm::createMenus()
{
    // MainCommand::None stands for a separator in these lists. Other ids must already be
    // registered, as the pointer from action() is added unchecked.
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
        {MainCommand::NewFolderItem, MainCommand::OpenItem, MainCommand::None, MainCommand::MapnetItem,
            MainCommand::None, MainCommand::PropertiesItem, MainCommand::None, MainCommand::ExitFileMenuItem});
    add(bar->addMenu(QStringLiteral("&Edit")),
        {MainCommand::FileCutItem, MainCommand::FileCopyItem, MainCommand::FilePasteItem, MainCommand::FileDeleteItem,
            MainCommand::None, MainCommand::FileSelectAll, MainCommand::None, MainCommand::FileCopyto,
            MainCommand::FileMoveto, MainCommand::None, MainCommand::SearchItem});
    add(bar->addMenu(QStringLiteral("&View")),
        {MainCommand::ViewToolbarItem, MainCommand::ViewPathboxItem, MainCommand::ViewStatusBarItem, MainCommand::None,
            MainCommand::SmallIconsItem, MainCommand::LargeIconsItem, MainCommand::ListItem, MainCommand::DetailsItem,
            MainCommand::None, MainCommand::ViewOnlySWFFiles, MainCommand::ToggleQualityItem,
            MainCommand::ViewFullScreenItem, MainCommand::FrameAsThumbnailMenuItem, MainCommand::EnableCacheItem,
            MainCommand::None, MainCommand::ViewRefreshItem, MainCommand::None, MainCommand::ViewOptionsItem});

    // The Tools menu is filled in two steps around the submenu, because addMenu() appends at the
    // end: "Convert to..." has to come after "Web Publish..." and before the CD item.
    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    add(tools, {MainCommand::ToolsExtractItem, MainCommand::ToolsExtractSWFItem, MainCommand::ToolsWebPublishItem});
    QMenu* convert = tools->addMenu(QStringLiteral("&Convert to..."));
    // The submenu's own action becomes a command, so it can be greyed as a whole. It has no row in
    // commandTable(); answers() finds it working through the items inside it, and wireCommands()
    // releases it on the same ground.
    QAction* convertMenu = convert->menuAction();
    addCommand(MainCommand::ToolsConverttoProjector, convertMenu);
    convertMenu->setToolTip(QStringLiteral("Convert to Projector"));
    convertMenu->setStatusTip(
        QStringLiteral("Convert the selected item into a standalone projector file with your custom icon"));
    convertMenu->setEnabled(false);
    add(convert, {MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ToolsConvertToEnhancedProjectorItem});
    add(tools, {MainCommand::ToolsCreateCD, MainCommand::TextEditItem, MainCommand::CompressMenu,
                   MainCommand::ToolsBandSimItem, MainCommand::None, MainCommand::SendEmailItem});

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    add(options, {MainCommand::AppearenceItem, MainCommand::FullscreenItem, MainCommand::InternetItem});
    // Hiding the menu's action takes the title out of the menu bar while the items stay
    // registered. The InternetItem in it shares its handler with ViewOptionsItem, which remains
    // visible in the View menu.
    options->menuAction()->setVisible(false);
    add(bar->addMenu(QStringLiteral("&Control")),
        {MainCommand::PlayItem, MainCommand::RewindItem, MainCommand::EndItem, MainCommand::StepForwardItem,
            MainCommand::StepBackwardItem, MainCommand::None, MainCommand::AutoplayItem});
    add(bar->addMenu(QStringLiteral("&Help")),
        {MainCommand::HelpContentsItem, MainCommand::Webpage1, MainCommand::HelpKeyboardItem, MainCommand::None,
            MainCommand::HelpAboutContactus, MainCommand::None, MainCommand::HelpAboutMZR, MainCommand::HelpAboutFlash,
            MainCommand::HelpAboutVorlane});

    // A second menu over the same four view style actions. Because the objects are shared, the
    // mark set by m_viewStyleGroup shows in both menus, and one connection for each action serves
    // both.
    m_viewStyleMenu = new QMenu(this);
    m_viewStyleMenu->setObjectName(QStringLiteral("ViewStyleMenu"));
    add(m_viewStyleMenu,
        {MainCommand::LargeIconsItem, MainCommand::SmallIconsItem, MainCommand::ListItem, MainCommand::DetailsItem});
}

// Builds the button bar and below it the location box. It needs the actions from createActions()
// and m_viewStyleMenu from createMenus(). The buttons go through commandTable() for their
// handlers, whereas the location box is connected right here.
void TMainForm::createToolBars()
{
    m_mainToolBar = addToolBar(QStringLiteral("Toolbar"));
    m_mainToolBar->setObjectName(QStringLiteral("ToolbarBand"));
    m_mainToolBar->setMovable(false);
    m_mainToolBar->setIconSize(QSize(24, 24));
    // Icons alone unless the desktop's style asks for captions beside them;
    // the captions stay reachable as tool tips either way.
    m_mainToolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // A row is tried in the order theme picture, own picture, style picture. Two rows name an
    // ownIcon, and for those the SP_ value is not used; the others leave it null by default.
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
    // QIcon::fromTheme() returns its second argument when the theme has no icon of that name. For
    // GoOneLevelUpButton that means "go-up" first and the style's SP_FileDialogToParent otherwise.
    // The fallback is built in either case, as it is an argument.
    for (const ButtonIcon& icon : buttonIcons)
        action(icon.command)
            ->setIcon(QIcon::fromTheme(QLatin1String(icon.themeName),
                icon.ownIcon ? QIcon(QLatin1String(icon.ownIcon)) : style()->standardIcon(icon.fallback)));
    // This list, not the order of registration, decides where a button stands. The hidden buttons
    // are in it as well, so showing one later puts it in its place without rebuilding the bar.
    static const MainCommand toolButtons[] = {MainCommand::OpenButton, MainCommand::NewFolderButton,
        MainCommand::GoOneLevelUpButton, MainCommand::RenameButton, MainCommand::DeleteButton,
        MainCommand::ViewStyleButton, MainCommand::RefreshButton, MainCommand::SWFOnlyButton, MainCommand::None,
        MainCommand::PropertiesButton, MainCommand::SearchButton, MainCommand::AspectButton,
        MainCommand::FullScreenButton, MainCommand::QualityButton, MainCommand::None, MainCommand::ExtractSWFButton,
        MainCommand::ExportButton, MainCommand::AutorunInfoButton, MainCommand::ConverttoProjectorButton,
        MainCommand::WebPublishButton, MainCommand::CompressButton, MainCommand::TextEditButton,
        MainCommand::KelvoButton, MainCommand::DrovaneButton, MainCommand::SendMailButton, MainCommand::OptionsButton,
        MainCommand::None, MainCommand::ViewNewsButton};
    for (MainCommand name : toolButtons) {
        if (name == MainCommand::None)
            m_mainToolBar->addSeparator();
        else
            m_mainToolBar->addAction(action(name));
    }
    // The tool button exists only once the bar has been given the action, so this follows the
    // loop. With MenuButtonPopup the arrow opens the style menu while a click on the button itself
    // still triggers ViewStyleButton and its handler.
    if (auto* button =
            qobject_cast<QToolButton*>(m_mainToolBar->widgetForAction(action(MainCommand::ViewStyleButton)))) {
        button->setMenu(m_viewStyleMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // Starts a new row in the tool bar area. Without the break the location band would be placed
    // beside the buttons if there is room.
    addToolBarBreak();
    m_locationBand = addToolBar(QStringLiteral("Path box"));
    m_locationBand->setObjectName(QStringLiteral("LocationBand"));
    m_locationBand->setMovable(false);
    m_locationCombo = new QComboBox(m_locationBand);
    m_locationCombo->setObjectName(QStringLiteral("LocationCombo"));
    m_locationCombo->setEditable(true);
    // By default an editable combo box adds typed text to its own list on Enter. NoInsert leaves
    // the list to the code that fills it, so a mistyped path is not added merely by being entered.
    m_locationCombo->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would append a longer history entry to what is
    // typed, and Enter would open that one.
    m_locationCombo->setCompleter(nullptr);
    m_locationCombo->setMinimumHeight(21);
    m_locationCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The line edit exists because setEditable(true) came first; before that lineEdit() is null.
    // While the user types, the line edit has the focus and gets the keys, so a filter on the
    // combo box alone would miss them.
    m_locationCombo->lineEdit()->installEventFilter(this);
    m_locationCombo->installEventFilter(this);
    m_locationBand->addWidget(m_locationCombo);
    // activated() comes from the user's choice and not from code that changes the index, so
    // filling or updating the list does not open a folder. The result of ShowFolder() is not used
    // here.
    connect(m_locationCombo, &QComboBox::activated, this,
        [this](int index) { ShowFolder(m_locationCombo->itemText(index)); });
    // The menu items follow the bars whatever hid them.
    connect(m_mainToolBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        // isHidden() asks about the main window, not the bar. Hiding the window hides its bars
        // with it, and without this test both menu items would lose their marks although the user
        // switched nothing off. setChecked() does not emit triggered, so the item's handler is not
        // run in return.
        if (!isHidden())
            action(MainCommand::ViewToolbarItem)->setChecked(visible);
    });
    connect(m_locationBand, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (!isHidden())
            action(MainCommand::ViewPathboxItem)->setChecked(visible);
    });
}

// Brings the tool items in line with the selection: first one by one from `state`, then the
// restrictions for a selection of several, then the texts. The order matters, since the loop would
// switch back on what the batch test had switched off.
void TMainForm::applyToolState(const ToolState& state)
{
    for (std::size_t i = 0; i < TOOL_ITEM_COUNT; ++i) {
        // The cast relies on the ToolItem values running without a gap from 0 to TOOL_ITEM_COUNT -
        // 1.
        const auto item = static_cast<ToolItem>(i);
        setCommandEnabled(action(toolCommand(item)), state.enabled(item));
    }
    // A selection of several runs a folder batch: without one, nothing to run.
    if (m_fileList && m_fileList->selectedPaths().size() >= 2) {
        using Batch = std::function<void(QWidget*, const QStringList&)>;
        // Takes commands away and never gives them: with a batch present it leaves what the loop
        // decided, and with an empty std::function it disables the named ones. With three movies
        // selected and no CompressSelectedMovies, both Compress items go off; with one selected
        // this block is not reached.
        const auto unlessBuilt = [this](const Batch& batch, std::initializer_list<MainCommand> names) {
            if (batch)
                return;
            for (MainCommand name : names)
                setCommandEnabled(action(name), false);
        };
        unlessBuilt(
            m_launcher->dialogs().CompressSelectedMovies, {MainCommand::CompressMenu, MainCommand::CompressButton});
        unlessBuilt(m_launcher->dialogs().ExtractSelectedProjectors,
            {MainCommand::ExtractSWFButton, MainCommand::ToolsExtractSWFItem});
        // Includes the submenu's own command, so the whole "Convert to..." entry is greyed and not
        // just the two items inside it.
        unlessBuilt(m_launcher->dialogs().ConvertSelectedMovies,
            {MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ConverttoProjectorButton,
                MainCommand::ToolsConvertToEnhancedProjectorItem, MainCommand::ToolsConverttoProjector});
    }
    // The caption depends on the selection. The menu item takes it as its text, while the button
    // takes it as tool tip. Setting the tool tip overwrites a "not available yet" suffix, so it is
    // added again as long as the command has nothing to run.
    action(MainCommand::CompressMenu)->setText(state.compressCaption);
    action(MainCommand::CompressButton)
        ->setToolTip(
            commandAvailable(MainCommand::CompressButton) ? state.compressCaption : state.compressCaption + NOT_YET);
    m_currentFrameEdit->setText(state.currentFrameText);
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
    // Filled from the front; the rest is zero, which must be MainCommand::None, because the loops
    // over a row stop at the first None. Four is the limit: the Properties row uses all four
    // places, so SWFPropItem and ProjPropsItem have a second row with the same handler.
    MainCommand actions[4] = {};
    // The handler: on<&TFileActions::OpenItemClick> names the class and the
    // member that runs the command.
    void (*handler)(TMainForm&);
    // Rows left at Nothing are not touched by updateSelectionCommands(). That covers commands that
    // are always on, tool items set by applyToolState(), and popup items that ChooseContextMenu()
    // hides instead of greying.
    Needs needs = Needs::Nothing;
    // For a command that opens another work's dialog: whether its entry
    // point is there. Without it the command stays disabled.
    bool (*available)(const TMainForm&) = nullptr;
};

// The one place that ties ids to handlers; wireCommands() and updateSelectionCommands() both walk
// it. The ids named here must be registered by the time of wiring, including those of the popup
// menus. An id listed in two rows would be connected to the first row that qualifies and skipped
// in the second.
std::span<const TMainForm::CommandSlot> TMainForm::commandTable()
{
    static const CommandSlot table[] = {
        // File menu and list
        {{MainCommand::NewFolderItem, MainCommand::NewFolderButton, MainCommand::NewFolderPopupItem},
            on<&TFileActions::NewFolderButtonClick>},
        {{MainCommand::OpenItem, MainCommand::OpenButton}, on<&TFileActions::OpenItemClick>},
        {{MainCommand::PropertiesItem, MainCommand::PropertiesButton, MainCommand::ASPropertiesItem,
             MainCommand::PropsItem2},
            on<&TFileActions::PropertiesItemClick>},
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
        {{MainCommand::ToolsExtractItem, MainCommand::ExportButton, MainCommand::ExtractItem},
            on<&TDialogLauncher::ExportButtonClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().ResourceExport); }},
        {{MainCommand::ToolsExtractSWFItem, MainCommand::ExtractSWFButton, MainCommand::ConvertToSWFItem},
            on<&TFileActions::ConvertToSWFItemClick>},
        {{MainCommand::ToolsWebPublishItem, MainCommand::WebPublishButton, MainCommand::WebpublishItem},
            on<&TDialogLauncher::WebpublishItemClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().WebPublish); }},
        {{MainCommand::ToolsConvertToQuickProjectorItem, MainCommand::ConvertToQuickProjectorMenu},
            on<&TDialogLauncher::ConverttoProjectorItemClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().QuickProjector); }},
        {{MainCommand::ToolsConvertToEnhancedProjectorItem, MainCommand::ConverttoProjectorButton,
             MainCommand::ConverttoEnhacedProjector1},
            on<&TDialogLauncher::ConverttoProjectorButtonClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().EnhancedProjector); }},
        {{MainCommand::ToolsCreateCD, MainCommand::AutorunInfoButton, MainCommand::CDpresentation},
            on<&TDialogLauncher::CDpresentationClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().CDPresentation); }},
        {{MainCommand::ToolsBandSimItem}, on<&TDialogLauncher::ToolsBandSimItemClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().RunBandwidthSimulator); }},
        {{MainCommand::SearchItem, MainCommand::SearchButton}, on<&TDialogLauncher::SearchButtonClick>, Needs::Nothing,
            [](const TMainForm& f) { return bool(f.launcher().dialogs().AdvancedFind); }},
        {{MainCommand::SendEmailItem, MainCommand::SendMailButton}, on<&TDialogLauncher::SendMailButtonClick>,
            Needs::Nothing, [](const TMainForm& f) { return bool(f.launcher().dialogs().SendMail); }},
        // The news window's items are wired with the news getter (connectNewsFindAndMail).
        {{MainCommand::TextEditItem, MainCommand::TextEditButton}, on<&TFileActions::TextEditButtonClick>},
        {{MainCommand::CompressMenu, MainCommand::CompressButton, MainCommand::CompressItem},
            on<&TFileActions::CompressItemClick>},
        {{MainCommand::FullScreenButton, MainCommand::ViewFullScreenItem, MainCommand::FullScrItem},
            on<&TDialogLauncher::FullScreenButtonClick>},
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
        {{MainCommand::HelpContentsItem}, on<&TDialogLauncher::HelpContentsItemClick>},
        {{MainCommand::Webpage1}, on<&TDialogLauncher::Webpage1Click>},
        {{MainCommand::HelpKeyboardItem}, on<&TMainForm::HelpKeyboardItemClick>},
        {{MainCommand::HelpAboutContactus}, on<&TDialogLauncher::HelpAboutContactusClick>},
        {{MainCommand::HelpAboutMZR}, on<&TDialogLauncher::HelpAboutMZRClick>},
        {{MainCommand::HelpAboutFlash}, on<&TDialogLauncher::HelpAboutFlashClick>},
        {{MainCommand::HelpAboutVorlane}, on<&TDialogLauncher::HelpAboutVorlaneClick>},
        {{MainCommand::AppearenceItem}, on<&TDialogLauncher::AppearenceItemClick>},
        {{MainCommand::FullscreenItem}, on<&TDialogLauncher::FullscreenItemClick>},
        {{MainCommand::InternetItem, MainCommand::ViewOptionsItem}, on<&TDialogLauncher::InternetItemClick>},
    };
    // The span points into the static array, so it stays valid after the return. The array is
    // built on the first call.
    return table;
}

// Can be run again at any time: m_wired skips what is already connected, so a later run picks up
// just the commands whose dialog has arrived since. The first run has to come after the menus, the
// tool bar and the popup menus have registered their actions, and the file list and the launcher
// must exist.
void TMainForm::wireCommands()
{
    for (const CommandSlot& slot : commandTable()) {
        // A row whose dialog is missing is left entirely unconnected. It is not noted in m_wired
        // either, so the next run tests it again.
        if (!slot.handler || (slot.available && !slot.available(*this)))
            continue;
        for (MainCommand name : slot.actions) {
            if (name == MainCommand::None)
                break;
            QAction* a = action(name);
            // A table id without an action is a mistake in the set-up, reported with its name. The
            // test below still passes it by, so the remaining commands get wired where the
            // assertion does not stop the program.
            MZR_ASSERT_TEXT(a, commandName(name));
            if (!a || m_wired.contains(a))
                continue;
            // Without this record a second run would connect the action again, and one click would
            // then run its handler twice.
            m_wired.insert(a);
            // The handler is copied into the lambda, and the checked flag that triggered() sends
            // is dropped. Handlers of checkable items have to read the mark from the action or
            // from the form's own state.
            connect(a, &QAction::triggered, this, [this, run = slot.handler] { run(*this); });
            // A command that had no dialog before has one now.
            if (m_unbuilt.remove(a)) {
                // Takes the suffix off again and leaves the text from before: "Search (not
                // available yet)" becomes "Search". The command is switched on without regard to
                // the selection, which is why the selection has to be applied afterwards.
                a->setToolTip(a->toolTip().remove(NOT_YET));
                a->setStatusTip(a->statusTip().remove(NOT_YET));
                a->setEnabled(true);
            }
        }
    }
    // A submenu answers once one of its items does.
    for (const QAction* a : QList<const QAction*>(m_unbuilt.begin(), m_unbuilt.end())) {
        // Once QuickProjector is there, for example, its menu item has been connected above and
        // the "Convert to..." submenu now answers, though no row names it. This pass has to follow
        // the wiring of the rows.
        if (a->menu() && answers(a)) {
            // The set holds pointers to const because it is used for lookups. The actions
            // themselves were not created const, so casting that away to change the tips is
            // allowed.
            auto* menu = const_cast<QAction*>(a);
            // Removing from the set during the loop is possible because the loop runs over a list
            // copied from it; erasing from the QHash-based set under its own iterator would not
            // be. After the removal, setCommandEnabled() can turn the submenu on.
            m_unbuilt.remove(a);
            menu->setToolTip(menu->toolTip().remove(NOT_YET));
            menu->setStatusTip(menu->statusTip().remove(NOT_YET));
        }
    }
    // This method runs more than once, and every connect() would add another connection. The flag
    // keeps it to one, so a clipboard change leads to one update.
    if (!m_clipboardWatched) {
        m_clipboardWatched = true;
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::updateSelectionCommands);
    }
    // A command may have just been connected or enabled, so those that need a selection or a
    // clipboard are set to their real state before returning.
    updateSelectionCommands();
}

// The wiring goes first: as long as a command is in m_unbuilt, setCommandEnabled() refuses to turn
// it on, and setting the tools from the selection would have no effect on it.
void TMainForm::DialogsChanged()
{
    wireCommands();
    FileListViewSelectItem();
}

// Covers the rows with a need, and runs after wiring and on each clipboard change. It asks the
// list and the clipboard afresh each time and keeps no state of its own.
void TMainForm::updateSelectionCommands()
{
    const bool any = !m_fileList->selectedPaths().isEmpty();
    // Pasting needs both files in the clipboard and a folder that can be written to. With files
    // copied but a read-only folder on show, FilePasteItem stays grey.
    const bool paste = mantaro::fileops::clipboardHasFiles() && mantaro::fileops::folderWritable(currentFolder());
    for (const CommandSlot& slot : commandTable()) {
        if (slot.needs == Needs::Nothing)
            continue;
        // Nothing has been skipped above, so what is not Item is Clipboard here. A further value
        // in Needs would be treated as Clipboard until this line tells them apart.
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
    // The popup entries are actions of their own, separate from the menu bar's.
    // ChooseContextMenu() can therefore hide CutItem for one click without the Edit menu losing
    // its FileCutItem.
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
    // The actions must exist before the menus below are put together, as makeMenu() silently
    // leaves out an id that has none. They get no hint and no key; the keys belong to the Edit
    // menu and to addListKeys().
    for (const PopupItem& item : items)
        addAction(item.command, QLatin1String(item.caption), {});

    // Builds a popup, files it in m_popups under its name and returns it, so that a submenu can
    // still be added. Callers that append more items do so after the default item has been chosen,
    // which is the first one of the list given here.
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
        // The object name is the key by which popupMenu() finds the menu. It has to match the
        // strings in ChooseContextMenu(); with a different spelling the lookup gives null and no
        // menu opens.
        m_popups.insert(menu->objectName(), menu);
        return menu;
    };
    QMenu* swf = makeMenu("SWFPopupMenu", {MainCommand::FullScrItem, MainCommand::None, MainCommand::ExtractItem});
    // The movie menu is made in three parts, because makeMenu() takes ids only and the submenu
    // belongs in the middle, between "Extract resources" and "Web publish...".
    QMenu* convert = swf->addMenu(QStringLiteral("Convert to"));
    // Registered as a command so that it can be marked as unbuilt when neither conversion has a
    // dialog, and released again when one arrives.
    addCommand(MainCommand::ConvertToPopupMenu, convert->menuAction());
    convert->addAction(action(MainCommand::ConvertToQuickProjectorMenu));
    convert->addAction(action(MainCommand::ConverttoEnhacedProjector1));
    for (MainCommand name : {MainCommand::WebpublishItem, MainCommand::CompressItem, MainCommand::AnnotateItem,
             MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem, MainCommand::PasteItem, MainCommand::None,
             MainCommand::RenameItem, MainCommand::DeleteItem, MainCommand::None, MainCommand::SWFPropItem}) {
        if (name != MainCommand::None)
            swf->addAction(action(name));
        else
            swf->addSeparator();
    }
    // Copy, Cut, Paste and Delete are the same actions in the movie, projector, script and common
    // menus. Setting their visibility once therefore applies to whichever of the four is opened.
    makeMenu("ProjectorPopupMenu",
        {MainCommand::RunItem, MainCommand::ConvertToSWFItem, MainCommand::CDpresentation, MainCommand::None,
            MainCommand::CopyItem, MainCommand::CutItem, MainCommand::PasteItem, MainCommand::None,
            MainCommand::RenameItem, MainCommand::DeleteItem, MainCommand::None, MainCommand::ProjPropsItem});
    // The script menu has its own rename and properties items. They share their handlers with
    // RenameButton and PropertiesItem, as their rows in the table show.
    makeMenu(
        "ASPopupMenu", {MainCommand::EditwithKelvo1, MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem,
                           MainCommand::PasteItem, MainCommand::None, MainCommand::ASRenameItem,
                           MainCommand::DeleteItem, MainCommand::None, MainCommand::ASPropertiesItem});
    makeMenu("CommonPopupMenu", {MainCommand::OpenItem2, MainCommand::None, MainCommand::CopyItem, MainCommand::CutItem,
                                    MainCommand::PasteItem, MainCommand::None, MainCommand::RenameItem,
                                    MainCommand::DeleteItem, MainCommand::None, MainCommand::PropsItem2});
    // The menu for the empty part of the list. Its paste and properties items are separate actions
    // with their own rows, FolderPasteItem and FolderPropertiesItem, because they concern the
    // folder and not a selected item.
    QMenu* folder = makeMenu("FolderPopup", {MainCommand::NewFolderPopupItem});
    QMenu* arrange = folder->addMenu(QStringLiteral("Arrange Icons"));
    addCommand(MainCommand::ArrangeIconsMenu, arrange->menuAction());
    for (MainCommand name : {MainCommand::ArrangeByNameItem, MainCommand::ArrangeBySizeItem,
             MainCommand::ArrangeByTypeItem, MainCommand::ArrangeByDateItem})
        arrange->addAction(action(name));
    folder->addSeparator();
    folder->addAction(action(MainCommand::FolderPasteItem));
    folder->addSeparator();
    folder->addAction(action(MainCommand::FolderPropertiesItem));
}

// Gives null for an unknown name, as QHash::value() returns a default value and adds no entry.
QMenu* TMainForm::popupMenu(const QString& objectName) const
{
    return m_popups.value(objectName);
}

// The numbers are the list's columns as the four click handlers pass them: 0 for name, 1 for size,
// 2 for type and 3 for date.
void TMainForm::ArrangeBy(int column)
{
    m_fileList->arrangeBy(column);
}

// Gathers the facts about the click and the selection, lets menus::chooseContextMenu() decide, and
// then applies the decision to the shared actions. Those changes last until the next call, so this
// is to be called right before the menu is opened. The form owns the menu that is returned.
QMenu* TMainForm::ChooseContextMenu(bool onItem)
{
    const QStringList selected = m_fileList->selectedPaths();
    mantaro::menus::ContextInput in;
    in.onItem = onItem;
    in.selectedCount = int(selected.size());
    in.folderWritable = mantaro::fileops::folderWritable(currentFolder());
    in.clipboardHasFiles = mantaro::fileops::clipboardHasFiles();
    // The file's name and kind are looked up for a single selected item. With none or several
    // selected these fields keep their defaults, and the decision rests on the count and the
    // folder.
    if (selected.size() == 1) {
        in.isFile = platform::isRegularFile(selected.front());
        in.fileName = QFileInfo(selected.front()).fileName();
        // The test on the name comes before kindOf(), so a folder, or a file whose name rules out
        // a movie, is not examined further.
        if (in.isFile && shelllist::mayHoldMovie(in.fileName)) {
            in.kind = m_files->kindOf(selected.front());
            // The program test runs only for a kind of 3 or more. A kind of 1, say, gives false
            // without isNativeProgram() being called.
            in.nativeProjector = in.kind >= 3 && mantaro::tools::isNativeProgram(selected.front());
        }
    }
    const mantaro::menus::ContextChoice choice = mantaro::menus::chooseContextMenu(in);
    QMenu* menu = nullptr;
    switch (choice.menu) {
    // Leaves before anything is changed, so the actions keep the texts and visibility from the
    // previous menu.
    case mantaro::menus::Popup::None: return nullptr;
    case mantaro::menus::Popup::SWF: menu = popupMenu(QStringLiteral("SWFPopupMenu")); break;
    case mantaro::menus::Popup::Projector: menu = popupMenu(QStringLiteral("ProjectorPopupMenu")); break;
    case mantaro::menus::Popup::Script: menu = popupMenu(QStringLiteral("ASPopupMenu")); break;
    case mantaro::menus::Popup::Common: menu = popupMenu(QStringLiteral("CommonPopupMenu")); break;
    case mantaro::menus::Popup::Folder: menu = popupMenu(QStringLiteral("FolderPopup")); break;
    }
    // An empty caption means that compressing plays no part in this click, and the popup item and
    // the tool button are left as they are.
    if (!choice.compressCaption.isEmpty()) {
        action(MainCommand::CompressItem)->setText(choice.compressCaption);
        QAction* button = action(MainCommand::CompressButton);
        button->setVisible(true);
        // As in applyToolState(), the new tool tip replaces the old one completely, so the suffix
        // has to be put back for a command that still has nothing to run.
        button->setToolTip(
            commandAvailable(MainCommand::CompressButton) ? choice.compressCaption : choice.compressCaption + NOT_YET);
    }
    // What does not apply is hidden, not greyed, to keep the popup short. Both states are set on
    // each call, because an item hidden for the last click would otherwise stay hidden.
    const auto show = [this](MainCommand name, bool on) { action(name)->setVisible(on); };
    show(MainCommand::CutItem, choice.cut);
    show(MainCommand::CopyItem, choice.copy);
    show(MainCommand::PasteItem, choice.paste);
    show(MainCommand::RenameItem, choice.rename);
    // The script menu has its own rename action, so the same decision has to be applied to both.
    show(MainCommand::ASRenameItem, choice.rename);
    show(MainCommand::DeleteItem, choice.del);
    // A Windows projector keeps its "Run", greyed and saying why, so that
    // the click meant for it never lands on "Convert to SWF" and its Save As.
    QAction* run = action(MainCommand::RunItem);
    // Set directly and not through setCommandEnabled(): the table gives RunItem a handler without
    // a dialog test, so wiring keeps it out of m_unbuilt.
    run->setEnabled(choice.run);
    // Both captions are written out, since the text left from an earlier projector would otherwise
    // still be showing.
    run->setText(choice.run ? QStringLiteral("Run") : QStringLiteral("Run (a Windows projector does not run here)"));
    show(MainCommand::FolderPasteItem, choice.paste);
    // The default (bold) item is the first one shown, when it can be used.
    if (menu) {
        const QList<QAction*> items = menu->actions();
        // Looks for the first visible item that is not a separator, because the default chosen in
        // makeMenu() may be hidden by now.
        const auto first = std::find_if(
            items.begin(), items.end(), [](const QAction* a) { return a->isVisible() && !a->isSeparator(); });
        // Null clears the bold mark. For a Windows projector the first visible item is the greyed
        // RunItem, so no default is set; "Convert to SWF" is not promoted in its place. The same
        // holds when no item is visible.
        menu->setDefaultAction(first != items.end() && (*first)->isEnabled() ? *first : nullptr);
    }
    return menu;
}

} // namespace mantaro
