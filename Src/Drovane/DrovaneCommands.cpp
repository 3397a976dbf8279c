// The annotator's menus and tool bars and its shortcut queues.
#include "Src/Drovane/Main.h"
#include "Src/Drovane/WindowHelpers.h"

namespace Vorlane::Mantaro::Drovane {

using namespace vcl;

// Creates the window's actions, places them in menus, tool bars and a popup, and binds the keys
// that fire them. BuildMenusAndToolBars passes each row of the command table to NewAction, which
// registers the action in m_commands so that Action(command) can find it later. A click on a table
// item goes through mayRun with the row's guard and only then to the handler. Many shortcuts
// trigger the same actions and so meet the same checks after their own. The actions must exist
// before InitShortCutActionQueues runs, because it looks up the drawing tools at once.
QAction* TMainForm::NewAction(
    DrovaneCommand command, const QString& caption, const QString& hint, const QString& shortcutText)
{
    // Qt shows the text after a tab in the menu's shortcut column without claiming the key, so the
    // key stays free for the shortcut queues. "&Save" with "Ctrl+S" becomes "&Save", a tab and
    // "Ctrl+S".
    QAction* a = m_commands.add(
        command, new QAction(shortcutText.isEmpty() ? caption : caption + QLatin1Char('\t') + shortcutText, this));
    // Tool buttons show the icon text, which has no use for the mnemonic mark, the dots or the
    // shortcut: "&Open..." gives "Open".
    a->setIconText(QString(caption).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    // Only the first bar splits the hint: "Stop|Stops the movie." gives the tool tip "Stop" and
    // the status text "Stops the movie.".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        a->setToolTip(hint.left(bar));
        a->setStatusTip(hint.mid(bar + 1));
    } else if (!hint.isEmpty()) {
        // Without a bar the whole hint is status text, and the tool tip is left to Qt's default.
        // An empty hint sets neither.
        a->setStatusTip(hint);
    }
    return a;
}

// The checks a command's item makes before its handler runs.
enum class TMainForm::Guard {
    Always,
    Idle,       // the drawing manager is idle
    LoadedIdle, // and a movie is loaded
    Annotation, // the item is enabled, the movie loaded and sound, the manager idle
    Player,     // the item is enabled and a movie loaded
    Zoom,       // the item is enabled and the movie loaded and sound
};

namespace {

// A command's handler as a plain function of the window: on<&TMainForm::DoFileOpen>.
template <auto Handler> void on(TMainForm& window)
{
    (window.*Handler)();
}

} // namespace

// One row per menu item and button: its caption, its hint ("Tool tip|Status
// text", or the status text alone), the shortcut shown after the caption
// (the keys themselves are the shortcut queues'), its handler and the checks
// made before the handler runs. The drawing tools and the bars' switches
// follow below the table.
struct TMainForm::CommandRow {
    DrovaneCommand command;
    const char* caption;
    // NewAction splits this at the first bar. An empty string is allowed and leaves both texts
    // unset.
    const char* hint;
    const char* shortcut;
    // A plain function pointer gives all handlers one type, whatever class they come from and
    // whatever they return. QWidget::close and DoFileSave return a bool, which on<> drops.
    void (*handler)(TMainForm&);
    // Tested by mayRun at each click, so it holds even if the item's enabled state has not caught
    // up with the window.
    Guard guard;
};

// The order of the rows decides only the order in which the actions are made. Where a command
// appears is decided by the lists in BuildMenusAndToolBars, which look it up by its
// DrovaneCommand.
std::span<const TMainForm::CommandRow> TMainForm::commandTable()
{
    // Static because the returned span points into the array, which has to outlive the call. It is
    // built once, on the first call.
    static const CommandRow table[] = {
        // File
        {DrovaneCommand::FileOpenMenu, "&Open...", "Open|Opens an existing movie file.", "Ctrl+O",
            on<&TMainForm::DoFileOpen>, Guard::Idle},
        {DrovaneCommand::FileSaveMenu, "&Save", "Save|Saves all the changes for the currently opened movie file.",
            "Ctrl+S", on<&TMainForm::DoFileSave>, Guard::LoadedIdle},
        {DrovaneCommand::FileSaveAsMenu, "Save As...",
            "Saves the currently open movie file to an user-chosen location and name.", "",
            on<&TMainForm::DoFileSaveAs>, Guard::LoadedIdle},
        {DrovaneCommand::FilePrintMenu, "&Print...", "", "Ctrl+P", on<&TMainForm::DoFilePrint>, Guard::LoadedIdle},
        {DrovaneCommand::FileExitMenu, "&Exit", "Closes this application.", "", on<&QWidget::close>, Guard::Always},
        // Edit: undo and redo of the shown annotation's object edits.
        {DrovaneCommand::EditUndoMenu, "&Undo", "Undo|Undoes the last change of the drawing.", "Ctrl+Z",
            on<&TMainForm::DoEditUndo>, Guard::Always},
        {DrovaneCommand::EditRedoMenu, "&Redo", "Redo|Redoes the change undone last.", "Ctrl+Shift+Z",
            on<&TMainForm::DoEditRedo>, Guard::Always},
        // Annotation
        {DrovaneCommand::AnnotationNextButton, "&Next", "Next Annotation|Goes to the next annotation, if any.", "",
            on<&TMainForm::DoAnnotationNext>, Guard::Annotation},
        {DrovaneCommand::AnnotationPrevButton, "&Previous",
            "Previous Annotation| Goes to the previous annotation, if any.", "", on<&TMainForm::DoAnnotationPrev>,
            Guard::Annotation},
        {DrovaneCommand::AnnotationNewButton, "N&ew", "New Annotation|Creates a fresh new annotation.", "",
            on<&TMainForm::DoAnnotationNew>, Guard::Annotation},
        {DrovaneCommand::AnnotationInfoButton, "&Information",
            "Annotation Info|View detailed information for the current annotation.", "",
            on<&TMainForm::DoAnnotationInfo>, Guard::Annotation},
        {DrovaneCommand::AnnotationDeleteButton, "&Delete", "Delete Current Annotation|Deletes the current annotation.",
            "", on<&TMainForm::DoAnnotationDelete>, Guard::Annotation},
        {DrovaneCommand::AnnotationDeleteAllButton, "Delete &All",
            "Delete All Annotations|Deletes all the existing annotation(s).", "", on<&TMainForm::DoAnnotationDeleteAll>,
            Guard::Annotation},
        {DrovaneCommand::AnnotationSwitchViewButton, "&Visible",
            "Show/Hide Annotations|Switches between 'Annotation View' and 'Normal View'.", "",
            on<&TMainForm::DoAnnotationSwitchView>, Guard::Always},
        // Tools (hidden) and Help
        {DrovaneCommand::ToolsOptionsMenu, "&Options...", "", "", on<&TMainForm::RunOptionsDialog>, Guard::Always},
        {DrovaneCommand::HelpContentsMenu, "&Contents", "", "F1", on<&TMainForm::ShowHelpContents>, Guard::Always},
        {DrovaneCommand::HelpAboutMenu, "About Drovane...", "Displays program information, version, and copyright.", "",
            on<&TMainForm::RunAboutDialog>, Guard::Always},
        // The player's buttons
        {DrovaneCommand::FlashRewindButton, "Rewind", "Rewind|Rewinds the movie.", "", on<&TMainForm::DoFlashRewind>,
            Guard::Player},
        {DrovaneCommand::FlashPrevFrameButton, "Previous Frame",
            "Previous Frame|Goes to the previous frame of the movie.", "", on<&TMainForm::DoFlashPrevFrame>,
            Guard::Player},
        {DrovaneCommand::FlashPlayButton, "Play", "Play|Plays the movie.", "", on<&TMainForm::DoFlashPlay>,
            Guard::Player},
        {DrovaneCommand::FlashStopButton, "Stop", "Stop|Stops the movie.", "", on<&TMainForm::FlashStopButtonClick>,
            Guard::Player},
        {DrovaneCommand::FlashNextFrameButton, "Next Frame", "Next Frame|Goes to the next frame of the movie.", "",
            on<&TMainForm::DoFlashNextFrame>, Guard::Player},
        {DrovaneCommand::FlashLastFrameButton, "Last Frame", "Last Frame|Goes to the end of the movie.", "",
            on<&TMainForm::DoFlashLastFrame>, Guard::Player},
        {DrovaneCommand::FlashZoomInButton, "Zoom In", "Zoom In|Zooms in the movie.", "", on<&TMainForm::DoFlashZoomIn>,
            Guard::Zoom},
        {DrovaneCommand::FlashZoomOutButton, "Zoom Out", "Zoom Out|Zooms out the movie.", "",
            on<&TMainForm::DoFlashZoomOut>, Guard::Zoom},
        {DrovaneCommand::FlashZoomAllButton, "Zoom All", "Zoom All|Restores the zoom to 100% for the movie.", "",
            on<&TMainForm::DoFlashZoomAll>, Guard::Zoom},
    };
    return table;
}

// Answers from the state at the moment of the click. The item is dereferenced for the Annotation,
// Player and Zoom guards only; the other guards never look at it.
bool TMainForm::mayRun(Guard guard, const QAction* item)
{
    const bool idle = m_manager.GetStatus() == GMS_IDLE;
    switch (guard) {
    case Guard::Always: return true;
    case Guard::Idle: return idle;
    // IsFlashLoaded asks for more than an open file: the player's buttons, the track bar and the
    // annotation overlay must agree with each other as well.
    case Guard::LoadedIdle: return IsFlashLoaded() && idle;
    // The order matters: CheckFlashRuntimeErrors is reached only for an enabled item and a loaded
    // movie.
    case Guard::Annotation: return item->isEnabled() && IsFlashLoaded() && !CheckFlashRuntimeErrors() && idle;
    // The manager's status is not asked here, so a click on a player button works during a drawing
    // operation. The player's shortcuts are stricter and wait for an idle manager.
    case Guard::Player: return item->isEnabled() && IsFlashLoaded();
    case Guard::Zoom: return item->isEnabled() && IsFlashLoaded() && !CheckFlashRuntimeErrors();
    }
    // Every enumerator returns above, so this is reached only by a value outside the enum. With no
    // default case, a compiler can warn when a new guard is left out of the switch.
    return false;
}

// on<> calls its handler without arguments, while DoFlashStop takes a bool. This wrapper supplies
// it so that Stop can have a row in the table.
void TMainForm::FlashStopButtonClick()
{
    DoFlashStop(false);
}

void TMainForm::ShowHelpContents()
{
    // The page is looked up in the installed help folder. QUrl::fromLocalFile then escapes
    // characters such as '#', which would otherwise cut the path off at a fragment.
    const QString page =
        QDir(platform::fromFsPath(platform::AppPaths::helpDir())).filePath(QString::fromLatin1(HELP_PAGE));
    platform::dialogs().openUrl(QUrl::fromLocalFile(page));
}

// Expects the annotation and player tool bars and the splitter to exist already, since it fills or
// measures them. A command placed both in a menu and on a bar is one shared QAction, so enabling
// or checking it shows in both places.
void TMainForm::BuildMenusAndToolBars()
{
    // All table actions are made first, because the menus and bars below fetch them through
    // Action().
    for (const CommandRow& row : commandTable()) {
        QAction* a = NewAction(row.command, QString::fromLatin1(row.caption), QString::fromLatin1(row.hint),
            QString::fromLatin1(row.shortcut));
        // The row is captured by copy, which is cheap since it holds only pointers and enum
        // values. With the window as context object, Qt drops the connection when the window goes.
        connect(a, &QAction::triggered, this, [this, a, row] {
            if (mayRun(row.guard, a))
                row.handler(*this);
        });
    }
    // DrovaneCommand::None stands for a separator in these lists. The target is a template
    // parameter because QMenu and QToolBar both have addSeparator and addAction.
    const auto add = [this](auto* to, std::initializer_list<DrovaneCommand> commands) {
        for (DrovaneCommand command : commands) {
            if (command == DrovaneCommand::None)
                to->addSeparator();
            else
                to->addAction(Action(command));
        }
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    add(file, {DrovaneCommand::FileOpenMenu, DrovaneCommand::FileSaveMenu, DrovaneCommand::FileSaveAsMenu,
                  DrovaneCommand::None, DrovaneCommand::FilePrintMenu, DrovaneCommand::None});
    // Created empty here and filled by RebuildRecentMenu, which uses the pointer without a test
    // and so must not run before this.
    m_mruMenu = file->addMenu(QStringLiteral("&Recent Files"));
    m_mruMenu->setObjectName(QStringLiteral("FileMRUMenu"));
    add(file, {DrovaneCommand::None, DrovaneCommand::FileExitMenu});

    // Both rows have the guard Always, so the greyed item is what tells the user that there is
    // nothing to undo or redo yet.
    Action(DrovaneCommand::EditUndoMenu)->setEnabled(false);
    Action(DrovaneCommand::EditRedoMenu)->setEnabled(false);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    add(edit, {DrovaneCommand::EditUndoMenu, DrovaneCommand::EditRedoMenu});

    QMenu* annotation = menuBar()->addMenu(QStringLiteral("&Annotation"));
    annotation->setObjectName(QStringLiteral("AnnotationMenu"));
    add(annotation, {DrovaneCommand::AnnotationNextButton, DrovaneCommand::AnnotationPrevButton, DrovaneCommand::None,
                        DrovaneCommand::AnnotationNewButton, DrovaneCommand::AnnotationInfoButton,
                        DrovaneCommand::AnnotationDeleteButton, DrovaneCommand::AnnotationDeleteAllButton,
                        DrovaneCommand::None, DrovaneCommand::AnnotationSwitchViewButton});
    // The same commands as in the menu, split over two bars: moving between and making annotations
    // here, deleting and showing them on the second bar.
    add(m_annotationToolBar,
        {DrovaneCommand::AnnotationNextButton, DrovaneCommand::AnnotationPrevButton, DrovaneCommand::None,
            DrovaneCommand::AnnotationNewButton, DrovaneCommand::AnnotationInfoButton});
    add(m_annotationEditToolBar, {DrovaneCommand::AnnotationDeleteButton, DrovaneCommand::AnnotationDeleteAllButton,
                                     DrovaneCommand::None, DrovaneCommand::AnnotationSwitchViewButton});
    // The check mark is more than decoration: IsFlashLoaded reads it to know which view the
    // overlay and the manager should be in.
    Action(DrovaneCommand::AnnotationSwitchViewButton)->setCheckable(true);
    // The right panel is never narrower than either row of commands.
    m_horizontalSplitter->setMinimumWidth(std::max({m_horizontalSplitter->minimumWidth(),
        m_annotationToolBar->sizeHint().width(), m_annotationEditToolBar->sizeHint().width()}));

    // View: the bars' switches.
    m_mainTasksToolBar = addToolBar(QStringLiteral("Standard"));
    // QMainWindow's saveState and restoreState tell tool bars apart by object name, so it should
    // stay stable and unique.
    m_mainTasksToolBar->setObjectName(QStringLiteral("MainTasksToolBar"));
    add(m_mainTasksToolBar,
        {DrovaneCommand::FileOpenMenu, DrovaneCommand::FileSaveMenu, DrovaneCommand::FilePrintMenu});
    m_drawToolBar = addToolBar(QStringLiteral("Drawing Tools"));
    m_drawToolBar->setObjectName(QStringLiteral("DrawToolBar"));
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    // Pairs each switch with the bar it controls. The bars have to be created before this list, as
    // it copies their pointers.
    for (auto [name, caption, hint, bar] : {std::tuple{DrovaneCommand::ViewMainTasksToolBarMenu, "&Standard Toolbar",
                                                "Shows or hides the standard toolbar.", m_mainTasksToolBar},
             std::tuple{DrovaneCommand::ViewDrawToolBarMenu, "&Drawing Toolbar", "Shows or hides the drawing toolbar.",
                 m_drawToolBar}}) {
        QAction* a = NewAction(name, QString::fromLatin1(caption), QString::fromLatin1(hint));
        a->setCheckable(true);
        // Checked before the signal is connected, so nothing is toggled while the menu is built.
        // Both bars start out visible, which the mark matches.
        a->setChecked(true);
        // toggled carries the new state and is also emitted when code calls setChecked, so the bar
        // follows a change from either side.
        connect(a, &QAction::toggled, bar, &QWidget::setVisible);
        viewMenu->addAction(a);
    }

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    add(tools, {DrovaneCommand::ToolsOptionsMenu});
    // Hiding the menu's own action takes the whole Tools menu off the menu bar. The options
    // command stays registered and Action() still finds it.
    tools->menuAction()->setVisible(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, {DrovaneCommand::HelpContentsMenu, DrovaneCommand::HelpAboutMenu});

    // Drawing tools, one down at a time.
    m_drawGroup = new QActionGroup(this);
    // Checking one tool unchecks the one before, so DrawButtonClick need not release the others
    // itself.
    m_drawGroup->setExclusive(true);
    // The order of these rows is meaningful: a row's index becomes the action's data and picks its
    // icon below. Moving or inserting a row shifts both for every row after it.
    const std::tuple<DrovaneCommand, const char*, const char*> tools10[] = {
        {DrovaneCommand::DrawSelectButton, "Select",
            "Object Selector|Allows selecting of one or multiple objects existing onto the current annotation."},
        {DrovaneCommand::DrawLineButton, "Line", "Line|Draws a line onto the current annotation."},
        {DrovaneCommand::DrawArrowButton, "Arrow", "Arrow|Draws an arrow onto the current annotation."},
        {DrovaneCommand::DrawRectangleButton, "Rectangle",
            "Rectangle|Draws a rectangle/square onto the current annotation."},
        {DrovaneCommand::DrawEllipseButton, "Ellipse", ""},
        {DrovaneCommand::DrawPolyLineButton, "Pen", "Pen|Draws a polyline onto the current annotation."},
        {DrovaneCommand::DrawFreeDrawButton, "Pencil", "Pencil|Free drawing onto the current annotation."},
        {DrovaneCommand::DrawMarkerButton, "Marker", "Marker|Draws marker onto the current annotation."},
        {DrovaneCommand::DrawPictureButton, "Image",
            "Image|Inserts an user-chosen picture onto the current annotation."},
        {DrovaneCommand::DrawTextButton, "Text", "Text|Draws text box onto the current annotation."},
    };
    int tag = 0;
    for (auto [name, caption, hint] : tools10) {
        QAction* a = NewAction(name, QString::fromLatin1(caption), QString::fromLatin1(hint));
        a->setCheckable(true);
        // Numbers the tools from 0, Select, to 9, Text.
        a->setData(tag++);
        // Each tool's icon is the picture of a cursor from the cursor table, chosen by the tag:
        // Select takes 112 + 0 = 112 and Text takes 112 + 9 = 121.
        a->setIcon(QIcon(QPixmap::fromImage(TCursorTable::Get(112 + a->data().toInt()).pixmap().toImage())));
        m_drawGroup->addAction(a);
        m_drawToolBar->addAction(a);
        // These actions bypass mayRun, so any check on a clicked tool is up to DrawButtonClick.
        connect(a, &QAction::triggered, this, [this, a] { DrawButtonClick(a); });
    }
    // setChecked does not emit triggered, so the selector is shown as pressed at the start without
    // DrawButtonClick being run.
    Action(DrovaneCommand::DrawSelectButton)->setChecked(true);

    // The drawing popup, opened by the manager on a right click.
    m_drawPopupMenu = new QMenu(this);
    m_drawPopupMenu->setObjectName(QStringLiteral("DrawPopupMenu"));
    // The popup's items call the manager directly, with no guard and no entry in m_commands, so
    // Action() cannot reach them.
    m_drawPopupMenu->addAction(QStringLiteral("Bring to &Front"), this, [this] { m_manager.BringToFront(); });
    m_drawPopupMenu->addAction(QStringLiteral("Send to &Back"), this, [this] { m_manager.SendToBack(); });
    m_drawPopupMenu->addSeparator();
    m_drawPopupMenu->addAction(QStringLiteral("&Delete"), this, [this] { m_manager.DeleteSelection(); });
    m_drawPopupMenu->addSeparator();
    m_drawPopupMenu->addAction(QStringLiteral("&Properties..."), this, [this] { m_manager.ChangeProperties(); });
    // The manager gets the pointer only; the window remains the menu's Qt parent and deletes it.
    m_manager.SetPopupMenu(m_drawPopupMenu);

    // Player buttons.
    const std::pair<DrovaneCommand, QStyle::StandardPixmap> playerIcons[] = {
        {DrovaneCommand::FlashRewindButton, QStyle::SP_MediaSkipBackward},
        {DrovaneCommand::FlashPrevFrameButton, QStyle::SP_MediaSeekBackward},
        {DrovaneCommand::FlashPlayButton, QStyle::SP_MediaPlay},
        {DrovaneCommand::FlashStopButton, QStyle::SP_MediaStop},
        {DrovaneCommand::FlashNextFrameButton, QStyle::SP_MediaSeekForward},
        {DrovaneCommand::FlashLastFrameButton, QStyle::SP_MediaSkipForward},
    };
    // The table gives captions but no icons. The six movement buttons take theirs from the current
    // style and are put on the bar in this order.
    for (auto [name, icon] : playerIcons) {
        Action(name)->setIcon(style()->standardIcon(icon));
        m_flashControlToolBar->addAction(Action(name));
    }
    m_flashControlToolBar->addSeparator();
    m_frameEdit = new QLineEdit(m_flashControlToolBar);
    m_frameEdit->setObjectName(QStringLiteral("FlashFrameEdit"));
    m_frameEdit->setReadOnly(true);
    // Together with the read-only flag this keeps the keyboard focus away from the box. The
    // shortcut checks refuse keys while an edit control is active, so a click here must not make
    // it one.
    m_frameEdit->setFocusPolicy(Qt::NoFocus);
    m_frameEdit->setMaximumWidth(60);
    m_frameEdit->setToolTip(QStringLiteral("Current Frame"));
    m_frameEdit->setStatusTip(QStringLiteral("Displays the frame where the movie currently is."));
    m_frameEdit->setBackgroundRole(QPalette::Button);
    m_flashControlToolBar->addWidget(m_frameEdit);
    m_flashControlToolBar->addSeparator();
    add(m_flashControlToolBar,
        {DrovaneCommand::FlashZoomInButton, DrovaneCommand::FlashZoomOutButton, DrovaneCommand::FlashZoomAllButton});
}

// Fills three queues: file and edit keys, player keys and the single letters of the drawing tools.
// Each entry joins a key, what it does and a check that writes its verdict into the bool it is
// given.
void TMainForm::InitShortCutActionQueues()
{
    // The same condition as Guard::LoadedIdle, which the triggered action tests again.
    auto fileEnabled = [this](bool& e) { e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE; };
    // Needs no movie. F1 uses this too, so the key waits for an idle manager although the Help
    // menu item runs at any time.
    auto generalEnabled = [this](bool& e) { e = m_manager.GetStatus() == GMS_IDLE; };
    // In an edit control Ctrl+Left and Ctrl+Right move the caret by words, so they must not step
    // the movie while text is being typed.
    auto playerEnabled = [this](bool& e) {
        e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    // The tool keys are bare letters, so without the edit control test typing a "v" into the memo
    // would pick the selector. The selector's enabled state stands in for the whole group of
    // tools.
    auto drawEnabled = [this](bool& e) {
        e = IsFlashLoaded() && Action(DrovaneCommand::DrawSelectButton)->isEnabled()
            && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    // An edit control (the memo) keeps its own undo.
    auto undoEnabled = [this](bool& e) {
        e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    // Builds a handler that triggers the command's action, so a key runs the same mayRun check and
    // handler as a click. The action is looked up when the key is pressed, not here.
    auto trigger = [this](DrovaneCommand name) { return [this, name](QObject*) { Action(name)->trigger(); }; };
    m_fileShortCuts
        .Add({ShortCutOf(Qt::Key_P, Qt::ControlModifier), trigger(DrovaneCommand::FilePrintMenu), fileEnabled})
        .Add({ShortCutOf(Qt::Key_S, Qt::ControlModifier), trigger(DrovaneCommand::FileSaveMenu), fileEnabled})
        .Add({ShortCutOf(Qt::Key_O, Qt::ControlModifier), trigger(DrovaneCommand::FileOpenMenu), generalEnabled})
        .Add({ShortCutOf(Qt::Key_F1, Qt::NoModifier), trigger(DrovaneCommand::HelpContentsMenu), generalEnabled})
        .Add({ShortCutOf(Qt::Key_Z, Qt::ControlModifier), trigger(DrovaneCommand::EditUndoMenu), undoEnabled})
        .Add({ShortCutOf(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), trigger(DrovaneCommand::EditRedoMenu),
            undoEnabled});
    // Return and the keypad's Enter are different keys in Qt, so each needs an entry to play or
    // stop. Both call DoFlashPlayStop directly rather than an action, which leaves playerEnabled
    // as the only check made on the way.
    m_playerShortCuts
        .Add({ShortCutOf(Qt::Key_Right, Qt::ControlModifier), trigger(DrovaneCommand::FlashNextFrameButton),
            playerEnabled})
        .Add({ShortCutOf(Qt::Key_Left, Qt::ControlModifier), trigger(DrovaneCommand::FlashPrevFrameButton),
            playerEnabled})
        .Add({ShortCutOf(Qt::Key_Return, Qt::ControlModifier), [this](QObject*) { DoFlashPlayStop(); }, playerEnabled})
        .Add({ShortCutOf(Qt::Key_Enter, Qt::ControlModifier), [this](QObject*) { DoFlashPlayStop(); }, playerEnabled});
    // O and P also open and print when held with Ctrl. The modifiers are part of the shortcut, so
    // the bare letters here do not clash with those.
    const std::pair<int, DrovaneCommand> letters[] = {{Qt::Key_V, DrovaneCommand::DrawSelectButton},
        {Qt::Key_N, DrovaneCommand::DrawLineButton}, {Qt::Key_A, DrovaneCommand::DrawArrowButton},
        {Qt::Key_R, DrovaneCommand::DrawRectangleButton}, {Qt::Key_O, DrovaneCommand::DrawEllipseButton},
        {Qt::Key_P, DrovaneCommand::DrawPolyLineButton}, {Qt::Key_Y, DrovaneCommand::DrawFreeDrawButton},
        {Qt::Key_M, DrovaneCommand::DrawMarkerButton}, {Qt::Key_I, DrovaneCommand::DrawPictureButton},
        {Qt::Key_T, DrovaneCommand::DrawTextButton}};
    // The handler expects its sender to be the tool's QAction, which is why the entry carries
    // Action(name); qobject_cast yields null for any other object. DrawButtonClick is called
    // directly, not through trigger().
    for (auto [key, name] : letters)
        m_drawShortCuts.Add({ShortCutOf(key, Qt::NoModifier),
            [this](QObject* sender) { DrawButtonClick(qobject_cast<QAction*>(sender)); }, drawEnabled, Action(name)});
}

// ============================================================== small helpers

} // namespace Vorlane::Mantaro::Drovane
