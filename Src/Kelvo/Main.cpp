/*
 * Runs the script editor's main window, an MDI area of documents with commands, menus, tool bar
 * and status bar around it. createActions registers the commands, and menus, tool bar and
 * documents share those QAction objects, so a change to one shows everywhere. Handlers that work
 * on a document take it from activeDocument() and do nothing without one. m_settings holds the
 * current options; handlers change it, pass the change to the open documents, and closeEvent
 * writes it out. Actions must exist before the menus, and settings before the first document.
 */
#include "Src/Kelvo/Main.h"

#include "Platform/Program.h"
#include "Platform/FileNames.h"

#include "Src/Kelvo/AboutBox.h"
#include "Src/Kelvo/Constants.h"
#include "Src/Kelvo/FileNames.h"
#include "Src/Kelvo/OptionsForm.h"
#include "Src/Kelvo/SyntaxHighlight.h"
#include "Platform/Core/AppPaths.h"
#include "Platform/DialogService.h"
#include "Platform/SettingsStore.h"
#include "Vcl/VorlFontDialog.h"

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <cstdio>

namespace kelvo {

// The item families are as long as the lists they show.
static_assert(int(KelvoCommand::ToggleBookmark0Action) - int(KelvoCommand::RecentFile1Action) == RECENT_FILE_COUNT);
// The jumps follow the toggles directly in the enum, and Count follows the jumps. A command put
// between them stops the build here, where it would otherwise shift the numbers.
static_assert(int(KelvoCommand::GoToBookmark0Action) - int(KelvoCommand::ToggleBookmark0Action) == BOOKMARK_COUNT);
static_assert(int(KelvoCommand::Count) - int(KelvoCommand::GoToBookmark0Action) == BOOKMARK_COUNT);

namespace {

const char* const OPEN_FILTER = "ActionScript Files (*.as)|*.as|HTML Files (*.html)|*.html; *.htm|Text Files "
                                "(*.txt)|*.txt|All Files (*.*)|*.*";
// HTML and HTM are separate entries here, unlike in the open filter, so each entry has a single
// pattern.
const char* const SAVE_FILTER = "ActionScript Files (*.as)|*.as|HTML Files (*.html)|*.html|HTM Files "
                                "(*.htm)|*.htm|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

// Passes the length along, because a string_view need not end in a zero byte.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Small drawn pictures for the clipboard buttons where the desktop's icon
// theme has none.
QIcon clipboardIcon(const char* themeName)
{
    QIcon themed = QIcon::fromTheme(QLatin1String(themeName));
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x40, 0x60);
    p.setPen(QPen(ink, 1.2));
    const QString name = QLatin1String(themeName);
    if (name == QLatin1String("edit-cut")) {
        p.drawLine(QPointF(4, 1), QPointF(11, 10));
        p.drawLine(QPointF(12, 1), QPointF(5, 10));
        p.drawEllipse(QPointF(4, 12.5), 2.5, 2.5);
        p.drawEllipse(QPointF(12, 12.5), 2.5, 2.5);
    } else if (name == QLatin1String("edit-copy")) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
    } else {
        // Any other name gets this picture, a clipboard with a sheet on it, which serves for
        // paste.
        p.setBrush(QColor(0xC8, 0xA0, 0x60));
        p.drawRoundedRect(QRectF(1.5, 2.5, 11, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 6.5, 8, 9));
        p.setBrush(ink);
        p.drawRect(QRectF(4.5, 1, 5, 3));
    }
    return QIcon(pixmap);
}

} // namespace

// The order of the steps matters. The menus and the tool bar take actions that createActions made,
// the settings are applied to actions and to the status bar, and updateActions at the end also
// needs m_controlMenu from createMenus.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(applicationTitle());
    // The suite's picture for Kelvo, also on its dialogs and documents.
    setWindowIcon(QIcon(QStringLiteral(":/kelvo/kelvo.svg")));
    QApplication::setWindowIcon(windowIcon());
    resize(800, 600);
    setAcceptDrops(true);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setActivationOrder(QMdiArea::CreationOrder);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    // What the settings give.
    m_settings = readSettings();
    // setChecked does not emit triggered, the signal the handlers hang on, so setting the marks
    // here runs none of them.
    action(KelvoCommand::ViewStatusBarAction)->setChecked(m_settings.viewStatusBar);
    statusBar()->setVisible(m_settings.viewStatusBar);
    action(KelvoCommand::WordWrapFormatAction)->setChecked(m_settings.wordWrap);
    QAction* codeHints = action(KelvoCommand::CodeHintsMenuItem);
    codeHints->setChecked(m_settings.codeHintsEnabled);
    CodeHintData.Load();
    if (!CodeHintData.IsLoaded()) {
        // Off for the rest of the run; the stored switch keeps its value.
        codeHints->setChecked(false);
        codeHints->setEnabled(false);
    }
    UpdateRecentFilesMenu();

    // The callback reads m_settings when it runs, not now, so the documents get the options as
    // they are at that moment.
    m_optionsForm = new TOptionsForm(
        m_settings.editorOptions,
        [this] {
            for (TASDocumentForm* doc : documents())
                doc->ApplyEditorOptions(m_settings.editorOptions);
        },
        this);
    // This box, the options form and the font dialog are made once and shown again on demand; the
    // search and go-to-line dialogs are built for each use.
    m_aboutBox = new TAboutBox(this);
    m_fontDialog = new vcl::TVorlFontDialog(this);
    m_fontDialog->SetColorOptions(true);

    // The window is null when the area has just lost its last active one. The cast then gives null
    // too, and only the actions are brought up to date.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* doc = qobject_cast<TASDocumentForm*>(window))
            doc->UpdateCaretStatus();
        updateActions();
    });
    // The remaining application states, such as hidden or suspended, are passed over.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationActivate();
        else if (state == Qt::ApplicationInactive)
            ApplicationDeactivate();
    });
    updateActions();
}

TMainForm::~TMainForm()
{
    // The documents and the area outlive this object's members while the
    // window's children are deleted, and they still signal then (the area
    // activates the next document as each one goes): nothing may reach the
    // frame any more.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    QObject::disconnect(m_mdi, nullptr, this, nullptr);
    for (TASDocumentForm* doc : documents())
        QObject::disconnect(doc, nullptr, this, nullptr);
}

QString TMainForm::applicationTitle() const
{
    return latin1(APPLICATION_TITLE);
}

// hint carries two texts parted by '|': "Open|Opens an existing file" gives the tool tip "Open"
// and the status tip "Opens an existing file". Without a bar both get the whole text. The action
// belongs to the frame and is also registered in m_commands, where action() finds it.
QAction* TMainForm::addAction(
    KelvoCommand command, const QString& caption, const QString& hint, const QKeySequence& shortcut)
{
    QAction* a = m_commands.add(command, new QAction(caption, this));
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    a->setToolTip(bar < 0 ? hint : hint.left(bar));
    a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the action to the window itself keeps its shortcut working when no menu holds it, as
    // with the numbered bookmark commands.
    QMainWindow::addAction(a);
    return a;
}

void TMainForm::createActions()
{
    using K = QKeySequence;
    // Returns the action again, so that an icon or a check mark can be chained to the call.
    auto on = [this](QAction* a, auto&& handler) {
        connect(a, &QAction::triggered, this, std::forward<decltype(handler)>(handler));
        return a;
    };
    // The style's standard pictures are the fallback where the desktop's icon theme has none.
    QStyle* st = style();
    on(addAction(KelvoCommand::FileNew1, "&New", "New|Creates a new document", K(Qt::CTRL | Qt::Key_N)), [this] {
        FileNew1Execute();
    })->setIcon(QIcon::fromTheme("document-new", st->standardIcon(QStyle::SP_FileIcon)));
    on(addAction(KelvoCommand::FileOpen1, "&Open", "Open|Opens an existing file", K(Qt::CTRL | Qt::Key_O)), [this] {
        FileOpen1Execute();
    })->setIcon(QIcon::fromTheme("document-open", st->standardIcon(QStyle::SP_DialogOpenButton)));
    on(addAction(KelvoCommand::FileClose1, "&Close", "Close|Closes the active document"), [this] {
        // close() sends the window a close event, just as its own close button does.
        if (auto* w = m_mdi->activeSubWindow())
            w->close();
    });
    on(addAction(KelvoCommand::FileSave1, "&Save", "Save|Saves the active document", K(Qt::CTRL | Qt::Key_S)), [this] {
        FileSave1Execute();
    })->setIcon(QIcon::fromTheme("document-save", st->standardIcon(QStyle::SP_DialogSaveButton)));
    on(addAction(KelvoCommand::FileSaveAs1, "Save &As...", "Save As|Saves the active document with a new name"),
        [this] { FileSaveAs1Execute(); });
    on(addAction(KelvoCommand::FileSaveAllAction, "Save A&ll", "Save All|Saves all open documents"),
        [this] { FileSaveAllExecute(); });
    on(addAction(
           KelvoCommand::FilePrintAction, "&Print...", "Print|Prints the active document", K(Qt::CTRL | Qt::Key_P)),
        [this] { PrintExecute(); })
        ->setIcon(QIcon::fromTheme("document-print", st->standardIcon(QStyle::SP_FileDialogDetailedView)));
    // The entries are made up front, hidden and without text; UpdateRecentFilesMenu fills and
    // shows them later. Commands count from 1 and the stored list from 0, so entry 1 opens slot 0.
    for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
        QAction* a = addAction(recentFileCommand(i), QString(), QString());
        a->setVisible(false);
        on(a, [this, i] { RecentFileActionExecute(i - 1); });
    }
    on(addAction(KelvoCommand::FileExit1, "E&xit", "Exit|Quits the application"), [this] { close(); });

    // Makes a handler from a member function of the pane. The document is looked up when the
    // command runs, so one action serves whichever document is active then. The command always
    // goes to the upper pane.
    auto memo = [this](void (QsciScintilla::*f)()) {
        return [this, f] {
            if (TASDocumentForm* doc = activeDocument())
                (doc->upperPane()->*f)();
        };
    };
    on(addAction(KelvoCommand::EditUndo1, "&Undo", "Undo|Reverts the last action", K(Qt::CTRL | Qt::Key_Z)),
        memo(&QsciScintilla::undo));
    on(addAction(KelvoCommand::EditRedo1, "&Redo", "Redo|Repeats the last undone action", K(Qt::CTRL | Qt::Key_Y)),
        memo(&QsciScintilla::redo));
    // The Linux editors' redo key as well.
    action(KelvoCommand::EditRedo1)->setShortcuts({K(Qt::CTRL | Qt::Key_Y), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    on(addAction(KelvoCommand::EditCut1, "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard",
           K(Qt::CTRL | Qt::Key_X)),
        memo(&QsciScintilla::cut))
        ->setIcon(clipboardIcon("edit-cut"));
    on(addAction(KelvoCommand::EditCopy1, "&Copy", "Copy|Copies the selection and puts it on the Clipboard",
           K(Qt::CTRL | Qt::Key_C)),
        memo(&QsciScintilla::copy))
        ->setIcon(clipboardIcon("edit-copy"));
    on(addAction(KelvoCommand::EditPaste1, "&Paste", "Paste|Inserts Clipboard contents", K(Qt::CTRL | Qt::Key_V)),
        memo(&QsciScintilla::paste))
        ->setIcon(clipboardIcon("edit-paste"));
    on(addAction(KelvoCommand::EditDelete1, "&Delete", "Delete|Erases the selection"),
        memo(&QsciScintilla::removeSelectedText));
    on(addAction(KelvoCommand::EditFindAction, "&Find ...", "Find|Finds the specified text", K(Qt::CTRL | Qt::Key_F)),
        [this] { FindExecute(); })
        ->setIcon(QIcon::fromTheme("edit-find", st->standardIcon(QStyle::SP_FileDialogContentsView)));
    on(addAction(KelvoCommand::EditFindNextAction, "Find &Next", "Find Next|Repeats the last search", K(Qt::Key_F3)),
        [this] { FindNextExecute(); });
    on(addAction(KelvoCommand::EditReplaceAction, "&Replace...", "Replace|Replaces the specified text",
           K(Qt::CTRL | Qt::Key_H)),
        [this] { ReplaceExecute(); });
    on(addAction(KelvoCommand::EditGoToAction, "&Go To...", "Go To|Moves to the given line", K(Qt::CTRL | Qt::Key_G)),
        [this] { GoToExecute(); });
    on(addAction(KelvoCommand::EditSelectAll1, "Select &All", "Select All|Selects the entire document"), [this] {
        if (TASDocumentForm* doc = activeDocument())
            doc->upperPane()->selectAll(true);
    });
    on(addAction(
           KelvoCommand::NextBookmarkAction, "Next Bookmark", "Next Bookmark|Goes to the next bookmark", K(Qt::Key_F2)),
        [this] {
            if (TASDocumentForm* doc = activeDocument())
                doc->GoToBookmark(doc->NextBookmark());
        });
    on(addAction(KelvoCommand::PrevBookmarkAction, "Previous Bookmark",
           "Previous Bookmark|Goes to the previous bookmark", K(Qt::SHIFT | Qt::Key_F2)),
        [this] {
            if (TASDocumentForm* doc = activeDocument())
                doc->GoToBookmark(doc->PrevBookmark());
        });
    on(addAction(
           KelvoCommand::ClearAllBookmarksAction, "Clear All Bookmarks", "Clear All Bookmarks|Removes every bookmark"),
        [this] {
            if (TASDocumentForm* doc = activeDocument())
                doc->ClearAllBookmarks();
        });
    // The digit keys have consecutive codes, so n picks the key: 3 gives Ctrl+Shift+3 to toggle
    // and Ctrl+3 to jump. These commands stand in no menu and are reached by their keys.
    for (int n = 0; n < BOOKMARK_COUNT; ++n) {
        const auto digit = Qt::Key(Qt::Key_0 + n);
        on(addAction(toggleBookmarkCommand(n), QStringLiteral("Toggle Bookmark %1").arg(n), QString(),
               K(Qt::CTRL | Qt::SHIFT | digit)),
            [this, n] {
                if (TASDocumentForm* doc = activeDocument())
                    doc->ToggleBookmark(n);
            });
        on(addAction(
               goToBookmarkCommand(n), QStringLiteral("Go To Bookmark %1").arg(n), QString(), K(Qt::CTRL | digit)),
            [this, n] {
                if (TASDocumentForm* doc = activeDocument())
                    doc->GoToBookmark(n);
            });
    }

    // A checkable action flips its own mark before triggered arrives; the handler then sets the
    // mark from m_settings again, so the setting has the last word.
    on(addAction(KelvoCommand::WordWrapFormatAction, "&Word Wrap", "Word Wrap|Wraps long lines"), [this] {
        WordWrapFormatExecute();
    })->setCheckable(true);
    on(addAction(KelvoCommand::ViewStatusBarAction, "&Status Bar", "Status Bar|Shows or hides the status bar"), [this] {
        ViewStatusBarExecute();
    })->setCheckable(true);
    on(addAction(KelvoCommand::FontFormatAction, "&Font...", "Font|Chooses the font of the documents"),
        [this] { FontFormatExecute(); });
    on(addAction(KelvoCommand::SyntaxHighlightAction, "&Syntax Highlight...",
           "Syntax Highlight|Chooses the colours of the script"),
        [this] { SyntaxHighlightExecute(); });
    on(addAction(
           KelvoCommand::OptionsAction, "&Options...", "Options|Sets the editor options", K(Qt::CTRL | Qt::Key_T)),
        [this] { OptionsExecute(); });
    on(addAction(KelvoCommand::TestMovieMenuItem, "&Test Movie",
           "Test Movie|Saves the script and tests its movie in the authoring program", K(Qt::CTRL | Qt::Key_Return)),
        [this] {
            if (TASDocumentForm* doc = activeDocument())
                doc->TestMovie();
        });
    on(addAction(KelvoCommand::CodeHintsMenuItem, "&Code Hints",
           "Code Hints|Shows member lists and prototypes while typing", K(Qt::CTRL | Qt::Key_E)),
        [this] { CodeHintsExecute(); })
        ->setCheckable(true);

    on(addAction(KelvoCommand::WindowCascade1, "&Cascade", "Cascade|Arranges windows so they overlap"), [this] {
        m_mdi->cascadeSubWindows();
    })->setIcon(st->standardIcon(QStyle::SP_TitleBarNormalButton));
    on(addAction(KelvoCommand::WindowTileHorizontal1, "Tile &Horizontally",
           "Tile Horizontally|Arranges windows one above the other"),
        [this] { TileHorizontally(); })
        ->setIcon(st->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    on(addAction(
           KelvoCommand::WindowTileVertical1, "Tile &Vertically", "Tile Vertically|Arranges windows side by side"),
        [this] { TileVertically(); })
        ->setIcon(st->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    on(addAction(KelvoCommand::WindowMinimizeAll1, "&Minimize All", "Minimize All|Minimizes all windows"),
        [this] { MinimizeAll(); });
    on(addAction(KelvoCommand::WindowArrangeAll1, "&Arrange All", "Arrange All|Arranges the minimized windows"),
        [this] { ArrangeAll(); });
    on(addAction(KelvoCommand::WindowCloseAll, "C&lose All", "Close All|Closes all documents"),
        [this] { WindowCloseAllExecute(); });
    on(addAction(KelvoCommand::WindowSplitAction, "Sp&lit Window", "Split Window|Shows or hides the second pane",
           K(Qt::CTRL | Qt::Key_L)),
        [this] { WindowSplitExecute(); })
        ->setCheckable(true);
    on(addAction(KelvoCommand::ContentsAction, "&Contents", "Contents|Shows the help", K(Qt::Key_F1)),
        [this] { ContentsExecute(); });
    on(addAction(KelvoCommand::HelpAbout1, "&About...", "About|Shows the program's version"),
        [this] { HelpAboutExecute(); });
}

void TMainForm::createMenus()
{
    // None in a list stands for a separator here, as it does in createToolBar.
    auto add = [this](QMenu* menu, std::initializer_list<KelvoCommand> names) {
        for (KelvoCommand name : names) {
            if (name == KelvoCommand::None)
                menu->addSeparator();
            else
                menu->addAction(action(name));
        }
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, {KelvoCommand::FileNew1, KelvoCommand::FileOpen1, KelvoCommand::FileClose1, KelvoCommand::FileSave1,
                  KelvoCommand::FileSaveAs1, KelvoCommand::FileSaveAllAction, KelvoCommand::None,
                  KelvoCommand::FilePrintAction, KelvoCommand::None});
    // Hidden entries take no room. With no recent files the separators around them meet, and QMenu
    // shows neighbouring separators as one.
    for (int i = 1; i <= RECENT_FILE_COUNT; ++i)
        file->addAction(action(recentFileCommand(i)));
    add(file, {KelvoCommand::None, KelvoCommand::FileExit1});
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit,
        {KelvoCommand::EditUndo1, KelvoCommand::EditRedo1, KelvoCommand::None, KelvoCommand::EditCut1,
            KelvoCommand::EditCopy1, KelvoCommand::EditPaste1, KelvoCommand::EditDelete1, KelvoCommand::None,
            KelvoCommand::EditFindAction, KelvoCommand::EditFindNextAction, KelvoCommand::EditReplaceAction,
            KelvoCommand::EditGoToAction, KelvoCommand::None, KelvoCommand::EditSelectAll1, KelvoCommand::None,
            KelvoCommand::NextBookmarkAction, KelvoCommand::PrevBookmarkAction, KelvoCommand::ClearAllBookmarksAction});
    // The clipboard can change without a signal to the frame, so the commands are brought up to
    // date as the menu opens.
    connect(edit, &QMenu::aboutToShow, this, &TMainForm::updateActions);
    QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    add(format, {KelvoCommand::WordWrapFormatAction, KelvoCommand::ViewStatusBarAction, KelvoCommand::FontFormatAction,
                    KelvoCommand::SyntaxHighlightAction, KelvoCommand::OptionsAction});
    m_controlMenu = menuBar()->addMenu(QStringLiteral("&Control"));
    m_controlMenu->setObjectName(QStringLiteral("ControlMenuItem"));
    add(m_controlMenu, {KelvoCommand::TestMovieMenuItem, KelvoCommand::CodeHintsMenuItem});
    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    // The menu lists the open documents and their titles, which change, so it is built again each
    // time it opens. The call below gives it its first content.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TMainForm::fillWindowMenu);
    fillWindowMenu();
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, {KelvoCommand::ContentsAction, KelvoCommand::HelpAbout1});
}

void TMainForm::fillWindowMenu()
{
    // clear() deletes the document entries, because the menu owns them. The shared commands belong
    // to the frame and survive, so they can be added again.
    m_windowMenu->clear();
    for (KelvoCommand name : {KelvoCommand::WindowCascade1, KelvoCommand::WindowTileHorizontal1,
             KelvoCommand::WindowTileVertical1, KelvoCommand::WindowMinimizeAll1, KelvoCommand::WindowArrangeAll1,
             KelvoCommand::WindowCloseAll, KelvoCommand::WindowSplitAction})
        m_windowMenu->addAction(action(name));
    const auto docs = documents();
    if (!docs.isEmpty())
        m_windowMenu->addSeparator();
    int number = 1;
    for (TASDocumentForm* doc : docs) {
        // The '&' makes the number a key: the first document answers to 1. The title is filled in
        // last, so a "%1" inside it stays as it is.
        QAction* entry = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(doc->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(doc == activeDocument());
        // The entry can outlive its document; the QPointer is null then and the click does
        // nothing.
        connect(entry, &QAction::triggered, this, [this, doc = QPointer<TASDocumentForm>(doc)] {
            if (doc)
                activate(doc);
        });
    }
}

void TMainForm::createToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("ToolBar2"));
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    for (KelvoCommand name : {KelvoCommand::FileNew1, KelvoCommand::FileOpen1, KelvoCommand::FileSave1,
             KelvoCommand::None, KelvoCommand::FilePrintAction, KelvoCommand::None, KelvoCommand::EditCut1,
             KelvoCommand::EditCopy1, KelvoCommand::EditPaste1, KelvoCommand::EditFindAction, KelvoCommand::None,
             KelvoCommand::WindowCascade1, KelvoCommand::WindowTileHorizontal1, KelvoCommand::WindowTileVertical1}) {
        if (name == KelvoCommand::None)
            bar->addSeparator();
        else
            bar->addAction(action(name));
    }
}

void TMainForm::createStatusBar()
{
    m_panel0 = new QLabel(this);
    m_panel0->setObjectName(QStringLiteral("StatusPanel0"));
    // Only the starting width; sizeCaretPanel widens the panel when a document needs more.
    m_panel0->setFixedWidth(CARET_PANEL_WIDTH);
    m_panel1 = new QLabel(this);
    m_panel1->setObjectName(QStringLiteral("StatusPanel1"));
    m_panel1->setMinimumWidth(50);
    statusBar()->addWidget(m_panel0);
    // The stretch of 1 gives this panel the rest of the bar.
    statusBar()->addWidget(m_panel1, 1);
}

// 0 is the caret position; any other index gives the hint panel.
QLabel* TMainForm::statusPanel(int index) const
{
    return index == 0 ? m_panel0 : m_panel1;
}

void TMainForm::sizeCaretPanel(const TASDocumentForm& doc)
{
    // As wide as the widest position the document can show now, so that
    // neither a long script's line numbers nor the column are cut, and the
    // panel keeps its width while the caret moves.
    const QFontMetrics metrics = m_panel0->fontMetrics();
    QChar widest = QLatin1Char('0');
    // Digits can differ in width in some fonts. The widest one stands for all of them in the
    // measured text, so no real position comes out wider.
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const QMargins margins = m_panel0->contentsMargins();
    // The label's margins and frame take room on both sides of the text. With a text of 90 pixels,
    // a margin of 2, a frame of 1 and no contents margins, this gives 90 + 4 + 2 = 96.
    const int needed = metrics.horizontalAdvance(doc.widestCaretStatus(widest)) + margins.left() + margins.right()
                       + 2 * m_panel0->margin() + 2 * m_panel0->frameWidth();
    // CARET_PANEL_WIDTH is the lower limit, to which the panel returns when a document with
    // shorter positions becomes active.
    m_panel0->setFixedWidth(std::max(CARET_PANEL_WIDTH, needed));
}

bool TMainForm::event(QEvent* e)
{
    // Hints of menu entries and buttons arrive as StatusTip events. The base class would show them
    // as a temporary message, which covers the panels; taken here, they go into the second panel
    // and the caret position stays in view. An empty tip clears the panel.
    if (e->type() == QEvent::StatusTip) {
        m_panel1->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

// The list is built anew on each call, so it does not change under a caller whose loop opens or
// closes documents. Subwindows of another class are left out.
QList<TASDocumentForm*> TMainForm::documents() const
{
    QList<TASDocumentForm*> list;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (auto* doc = qobject_cast<TASDocumentForm*>(w))
            list << doc;
    return list;
}

TASDocumentForm* TMainForm::activeDocument() const
{
    auto* doc = qobject_cast<TASDocumentForm*>(m_mdi->activeSubWindow());
    if (!doc) {
        // Without window-system activation (no focus yet) the current one counts.
        doc = qobject_cast<TASDocumentForm*>(m_mdi->currentSubWindow());
    }
    return doc;
}

// A minimised window is restored first, since activation alone would leave it minimised.
void TMainForm::activate(TASDocumentForm* document)
{
    if (document->isMinimized())
        document->showNormal();
    m_mdi->setActiveSubWindow(document);
}

// Compares the names as plain text, so the path must be in the form the document stores; two
// spellings of one file count as two files.
TASDocumentForm* TMainForm::documentWithFile(const QString& path) const
{
    for (TASDocumentForm* doc : documents())
        if (doc->GetFileName() == path)
            return doc;
    return nullptr;
}

QFont TMainForm::viewFont() const
{
    QFont font(m_settings.fontFace);
    // setPointSize takes only sizes above zero, so a stored 0 or less becomes 1.
    font.setPointSize(std::max(1, m_settings.fontSize));
    return font;
}

// Gathers copies of the settings that shape a document's appearance. OpenDocument uses it for a
// new window and applyLookToDocuments for those already open, so both get the same values.
DocumentLook TMainForm::look() const
{
    DocumentLook l;
    l.font = viewFont();
    l.fontColor = m_settings.fontColor;
    l.backgroundColor = m_settings.backgroundColor;
    l.syntaxColors = m_settings.syntaxColors;
    l.wordWrap = m_settings.wordWrap;
    return l;
}

// Opens path in a new window and returns it, or null when the file exists but cannot be read. A
// path without a file is no error: the window opens empty under that name, which is how
// FileNew1Execute makes its documents. Looking for a window that already has the file, and keeping
// the recent list, are left to the caller.
TASDocumentForm* TMainForm::OpenDocument(const QString& path)
{
    auto* doc = new TASDocumentForm(shownFileName(QFileInfo(path).fileName()));
    doc->SetFileName(path);
    doc->setContextActions(
        {action(KelvoCommand::EditCut1), action(KelvoCommand::EditCopy1), action(KelvoCommand::EditPaste1),
            action(KelvoCommand::EditDelete1), nullptr, action(KelvoCommand::EditSelectAll1)});
    QList<QKeySequence> keys;
    // Command numbers without an action have a null entry here and are skipped. An action can have
    // several shortcuts, as Redo does, and all of them are taken.
    for (QAction* a : m_commands)
        if (a)
            keys += a->shortcuts();
    doc->reserveKeys(keys);
    connect(doc, &TASDocumentForm::caretStatusChanged, this, [this, doc](const QString& text) {
        // The panel is shared, so a document in the background must not write its position into
        // it.
        if (doc != activeDocument())
            return;
        sizeCaretPanel(*doc);
        m_panel0->setText(text);
    });
    connect(doc, &TASDocumentForm::stateChanged, this, &TMainForm::updateActions);
    connect(doc, &TASDocumentForm::filesDropped, this, &TMainForm::DropFiles);
    connect(doc, &TASDocumentForm::closed, this, [this] {
        // The position shown belonged to a window that is going away; the next active document
        // writes its own.
        m_panel0->clear();
        // Queued, so that the update runs from the event loop after the handlers of the closing
        // document have returned.
        QMetaObject::invokeMethod(this, &TMainForm::updateActions, Qt::QueuedConnection);
    });
    // Asked before addSubWindow, because the new document would count itself afterwards.
    const bool only = documents().isEmpty();
    doc->SetCodeHintDataSource(&CodeHintData);
    doc->setSaveHandler([this] { FileSave1Execute(); });
    doc->EnableCodeHints(action(KelvoCommand::CodeHintsMenuItem)->isChecked());
    m_mdi->addSubWindow(doc);
    doc->applyLook(look());
    if (platform::pathExists(path)) {
        const TextFileResult read = doc->LoadFromFile(path);
        if (!read.ok) {
            // The window joined the area before the load, so a failed read has to take it away
            // again. Nothing was typed yet, so there is nothing to ask about.
            doc->closeWithoutQuery();
            platform::dialogs().message(read.error, QStringLiteral("Kelvo"), platform::MessageIcon::Error,
                platform::MessageButtons::OK, platform::MessageResult::None, this);
            return nullptr;
        }
    }
    doc->ApplyEditorOptions(m_settings.editorOptions);
    // The first document fills the area; one that joins others opens at its normal size.
    if (only)
        doc->showMaximized();
    else
        doc->show();
    activate(doc);
    doc->selectSyntaxParser();
    // Notes the file's time as of this load, against which ApplicationActivate later looks for
    // changes from outside.
    doc->StoreFileTime();
    doc->UpdateCaretStatus();
    updateActions();
    return doc;
}

// Opens the first argument and ignores the others; without arguments it starts with an untitled
// document. False means that the name leads to no regular file, and main then ends the program.
bool TMainForm::FormShow(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        const QString path = arguments.first();
        if (platform::isRegularFile(path)) {
            // Made absolute, so that the document does not depend on the current folder later on.
            OpenDocument(absoluteFileName(path));
            return true;
        }
        platform::dialogs().message(shownFileName(path), QStringLiteral("File not found!"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    FileNew1Execute();
    return true;
}

void TMainForm::FileNew1Execute()
{
    // The number is taken from the count of open documents: with two open, the new one is
    // "Untitled 3".
    OpenDocument(QStringLiteral("Untitled %1").arg(documents().size() + 1));
}

void TMainForm::FileOpen1Execute()
{
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Open");
    request.filter = QLatin1String(OPEN_FILTER);
    request.defaultSuffix = QStringLiteral("as");
    request.multiSelect = true;
    const auto chosen = platform::dialogs().openFile(request);
    if (!chosen.accepted())
        return;
    for (const QString& chosenPath : chosen.files) {
        // The dialog can spell a stray byte of a name as U+FFFD. The real name is needed both for
        // the comparison with open documents and for the load.
        const QString path = platform::resolveReplacedName(chosenPath);
        // A file that is already open only comes to the front. The recent list grows only after a
        // successful load.
        if (TASDocumentForm* doc = documentWithFile(path)) {
            activate(doc);
        } else if (OpenDocument(path)) {
            AddRecentFile(path);
        }
    }
    // Goes by the number of files chosen, whether or not each of them opened a window.
    if (chosen.files.size() > 1)
        m_mdi->cascadeSubWindows();
}

// Holds what the three save commands have in common; each adds the file name, and Save All its own
// caption.
platform::FileDialogRequest TMainForm::saveRequest(const QString& caption) const
{
    platform::FileDialogRequest request;
    // The request takes a non-const parent, while this method is const; the cast bridges the two
    // and changes nothing in the frame.
    request.parent = const_cast<TMainForm*>(this);
    request.caption = caption;
    request.filter = QLatin1String(SAVE_FILTER);
    request.defaultSuffix = QStringLiteral("as");
    request.confirmOverwrite = true;
    return request;
}

// Saves the active document and asks for a name first while IsSaved() is false. A cancelled dialog
// or a failed Save ends the method before the recent list changes. Documents also get here through
// the save handler from OpenDocument, and what is saved then is still the active document, not
// necessarily the one that called.
void TMainForm::FileSave1Execute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    if (!doc->IsSaved()) {
        auto request = saveRequest(QStringLiteral("Save"));
        request.fileName = doc->GetFileName();
        const auto chosen = platform::dialogs().saveFile(request);
        if (!chosen.accepted())
            return;
        doc->SetFileName(chosen.file());
    }
    if (!doc->Save())
        return;
    AddRecentFile(doc->GetFileName());
    // The name may be a new one, so the document chooses its syntax parser again.
    SelectSyntaxParser();
}

// Asks for a name every time, also for a document that has one. The name goes to SaveAs as an
// argument instead of through SetFileName, and SetSaved and the recent list follow only when the
// write succeeded.
void TMainForm::FileSaveAs1Execute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    auto request = saveRequest(QStringLiteral("Save"));
    request.fileName = doc->GetFileName();
    const auto chosen = platform::dialogs().saveFile(request);
    if (!chosen.accepted())
        return;
    if (!doc->SaveAs(chosen.file()))
        return;
    doc->SetSaved(true);
    AddRecentFile(doc->GetFileName());
    SelectSyntaxParser();
}

// A cancelled dialog or a failed save skips that document and goes on with the next. The caption
// names the document, because the one in question need not be the one in front.
void TMainForm::FileSaveAllExecute()
{
    for (TASDocumentForm* doc : documents()) {
        if (!doc->IsSaved()) {
            auto request = saveRequest(QStringLiteral("Save [") + doc->GetFileName() + QLatin1Char(']'));
            request.fileName = doc->GetFileName();
            const auto chosen = platform::dialogs().saveFile(request);
            if (!chosen.accepted())
                continue;
            doc->SetFileName(chosen.file());
        }
        if (!doc->Save())
            continue;
        // With the new time stored, the program's own write does not pass for a change from
        // outside at the next activation.
        doc->StoreFileTime();
        AddRecentFile(doc->GetFileName());
    }
    updateActions();
}

void TMainForm::AddRecentFile(const QString& path)
{
    // The settings file holds text: a name's stray bytes are stored as
    // U+FFFD and found again when the entry is opened.
    if (addRecentFile(m_settings.recentFiles, shownFileName(path)))
        UpdateRecentFilesMenu();
}

void TMainForm::UpdateRecentFilesMenu()
{
    for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
        QAction* a = action(recentFileCommand(i + 1));
        const QString& path = m_settings.recentFiles[std::size_t(i)];
        // An empty path marks a free slot, whose entry stays hidden.
        a->setVisible(!path.isEmpty());
        a->setText(recentFileCaption(i, path));
        // RecentFileActionExecute reads the path back from this tip, so it must hold the bare path
        // and nothing else.
        a->setStatusTip(path);
        a->setToolTip(path);
    }
}

void TMainForm::RecentFileActionExecute(int slot)
{
    // slot counts from 0 and the commands from 1. The tip has U+FFFD for stray bytes, so the real
    // name is looked up before the file is.
    const QString path = platform::resolveReplacedName(action(recentFileCommand(slot + 1))->statusTip());
    // A missing file is only reported; its entry stays in the menu.
    if (!platform::pathExists(path)) {
        platform::dialogs().message(QStringLiteral("File '") + shownFileName(path) + QStringLiteral("' not found!"),
            applicationTitle(), platform::MessageIcon::None, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        return;
    }
    // The recent list is not touched on this way, so the entries keep their order.
    if (TASDocumentForm* doc = documentWithFile(path))
        activate(doc);
    else
        OpenDocument(path);
}

// Serves drops on the frame and, through filesDropped, drops on a document window. Folders and
// names without a file are passed over without a message.
void TMainForm::DropFiles(const QStringList& paths)
{
    for (const QString& droppedPath : paths) {
        const QString path = platform::resolveReplacedName(droppedPath);
        if (!platform::isRegularFile(path))
            continue;
        if (TASDocumentForm* doc = documentWithFile(path))
            activate(doc);
        else if (OpenDocument(path))
            AddRecentFile(path);
    }
    // Counts everything that was dropped, including what the loop passed over.
    if (paths.size() >= 2)
        m_mdi->cascadeSubWindows();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without URLs, such as plain text, is not accepted, and no drop follows from it.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = platform::pathsOfFileUrls(event->mimeData()->urls());
    // Accepted before the files are opened, because DropFiles may stop at an error box while the
    // source of the drag waits.
    event->acceptProposedAction();
    DropFiles(paths);
}

// Looks for files that changed or vanished while another program was in front. The questions asked
// here deactivate and reactivate the application themselves. m_checkingFiles blocks a second run
// inside the first, and m_ownDeactivation, set by ApplicationDeactivate, swallows one activation
// that arrives after the loop has ended.
void TMainForm::ApplicationActivate()
{
    // Our own questions take the activation away and give it back; that
    // return is no new activation.
    if (m_checkingFiles)
        return;
    if (m_ownDeactivation) {
        m_ownDeactivation = false;
        return;
    }
    m_checkingFiles = true;
    for (TASDocumentForm* doc : documents()) {
        // A document without a file of its own has no file time to compare.
        if (!doc->IsSaved() || !doc->FileTimeChanged())
            continue;
        // Brings the document to the front, so that the question is about the text in view.
        activate(doc);
        const QString path = doc->GetFileName();
        if (platform::pathExists(path)) {
            const auto answer = platform::dialogs().message(
                QStringLiteral("File ") + shownFileName(path) + QStringLiteral(" 's time/date changed. Reload?"),
                QStringLiteral("Information"), platform::MessageIcon::Information, platform::MessageButtons::YesNo,
                platform::MessageResult::None, this);
            if (answer == platform::MessageResult::Yes) {
                // Yes replaces the text with the file's content. After a failed read the loop goes
                // on with the next document.
                const TextFileResult read = doc->LoadFromFile(path);
                if (!read.ok)
                    platform::dialogs().message(read.error, QStringLiteral("Kelvo"), platform::MessageIcon::Error,
                        platform::MessageButtons::OK, platform::MessageResult::None, this);
            }
        } else {
            const auto answer = platform::dialogs().message(
                QStringLiteral("File ") + path
                    + QStringLiteral(" has been renamed/deleted outside the application. Save the file?"),
                QStringLiteral("Information"), platform::MessageIcon::Information, platform::MessageButtons::YesNo,
                platform::MessageResult::None, this);
            if (answer == platform::MessageResult::Yes)
                doc->Save();
        }
        // Done whatever the answer was, so one change is asked about once and not at every
        // activation.
        doc->StoreFileTime();
        AddRecentFile(path);
    }
    m_checkingFiles = false;
}

void TMainForm::ApplicationDeactivate()
{
    // Only a deactivation during the file check counts as the program's own; it comes from a
    // message box of that check.
    if (m_checkingFiles)
        m_ownDeactivation = true;
    // Hints shown while typing must not stay up when another program comes to the front.
    if (TASDocumentForm* doc = activeDocument())
        doc->HideCodeHints();
}

void TMainForm::CodeHintsExecute()
{
    // The action toggled its check mark already.
    const bool on = action(KelvoCommand::CodeHintsMenuItem)->isChecked();
    const QList<TASDocumentForm*> docs = documents();
    for (qsizetype k = docs.size() - 1; k >= 0; --k) {
        // Hidden ahead of the switch, so a hint on the screen also goes away when hints are turned
        // off.
        docs[k]->HideCodeHints();
        docs[k]->EnableCodeHints(on);
    }
}

void TMainForm::framePositionChanged()
{
    // moveEvent and resizeEvent both lead here, and one change of the frame can bring both.
    // Against the remembered geometry the second one is no change, and the hints are hidden once.
    if (geometry() == m_lastFrameGeometry)
        return;
    m_lastFrameGeometry = geometry();
    hideAllCodeHints();
}

void TMainForm::hideAllCodeHints()
{
    for (TASDocumentForm* doc : documents())
        doc->HideCodeHints();
}

void TMainForm::moveEvent(QMoveEvent* event)
{
    // The base class handles the event first; the hints follow when the frame has its new place.
    QMainWindow::moveEvent(event);
    framePositionChanged();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    framePositionChanged();
}

void TMainForm::applyLookToDocuments()
{
    // Built once ahead of the loop, so that all documents get the same values.
    const DocumentLook l = look();
    for (TASDocumentForm* doc : documents())
        doc->applyLook(l);
}

void TMainForm::refreshActivePane()
{
    // update() only asks for a repaint, which happens later in the event loop.
    if (TASDocumentForm* doc = activeDocument())
        doc->upperPane()->viewport()->update();
}

void TMainForm::SelectSyntaxParser()
{
    if (TASDocumentForm* doc = activeDocument())
        doc->selectSyntaxParser();
}

void TMainForm::ApplySyntaxColors()
{
    applyLookToDocuments();
}

void TMainForm::WordWrapFormatExecute()
{
    // Flips the stored setting instead of reading the check mark, and then sets the mark to match,
    // so the two cannot drift apart.
    m_settings.wordWrap = !m_settings.wordWrap;
    action(KelvoCommand::WordWrapFormatAction)->setChecked(m_settings.wordWrap);
    for (TASDocumentForm* doc : documents())
        doc->setWordWrap(m_settings.wordWrap);
    refreshActivePane();
}

void TMainForm::ViewStatusBarExecute()
{
    // Goes by what is on the screen. isVisible() is also false while the frame itself is hidden,
    // so this must run only with the frame showing.
    m_settings.viewStatusBar = !statusBar()->isVisible();
    statusBar()->setVisible(m_settings.viewStatusBar);
    action(KelvoCommand::ViewStatusBarAction)->setChecked(m_settings.viewStatusBar);
}

// One dialog gives the font, the text colour and the background. It is filled from m_settings
// before each run, because it is kept between runs, and Cancel leaves the settings alone.
void TMainForm::FontFormatExecute()
{
    m_fontDialog->SetFont(viewFont());
    m_fontDialog->SetFontColor(toQColor(m_settings.fontColor));
    m_fontDialog->SetBackgroundColor(toQColor(m_settings.backgroundColor));
    if (!m_fontDialog->Execute())
        return;
    const QFont font = m_fontDialog->Font();
    m_settings.fontFace = font.family();
    // pointSize() is -1 for a font whose size is given in pixels; the former size stays in that
    // case.
    m_settings.fontSize = font.pointSize() > 0 ? font.pointSize() : m_settings.fontSize;
    m_settings.fontColor = fromQColor(m_fontDialog->FontColor());
    m_settings.backgroundColor = fromQColor(m_fontDialog->BackgroundColor());
    // The plain text colour is kept twice, in fontColor and in the PlainText entry.
    // SyntaxHighlightExecute copies it the other way; a change to only one of them would make the
    // two dialogs show different colours.
    m_settings.syntaxColors[PlainText] = m_settings.fontColor;
    applyLookToDocuments();
    refreshActivePane();
}

void TMainForm::SyntaxHighlightExecute()
{
    TSyntaxHighlightForm form(this);
    // The form works with the colours it is given here, and they are read back only after OK, so
    // Cancel leaves m_settings as it was.
    form.SetColors(m_settings.syntaxColors);
    form.SetBackgroundColor(m_settings.backgroundColor);
    form.FormActivate();
    if (platform::dialogs().runModal(form) == QDialog::Accepted) {
        m_settings.syntaxColors = form.colors();
        m_settings.fontColor = m_settings.syntaxColors[PlainText];
    }
    // Also runs after Cancel and then applies the unchanged settings again.
    ApplySyntaxColors();
}

void TMainForm::OptionsExecute()
{
    // The form is kept between runs, so its controls may still show values from a cancelled one.
    // Changes reach the documents through the callback given in the constructor.
    m_optionsForm->OptionsToControls();
    platform::dialogs().runModal(*m_optionsForm);
}

void TMainForm::WindowSplitExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    doc->toggleSplit();
    // Applied after the split has changed, so that the options go to the panes the document has
    // now. updateActions then sets the check mark from isSplit().
    doc->ApplyEditorOptions(m_settings.editorOptions);
    updateActions();
}

void TMainForm::WindowCloseAllExecute()
{
    // Closing changes the area's own list, so the loop runs on a copy, from the newest document
    // back. One that refuses to close does not stop the others, unlike in closeEvent.
    const auto docs = documents();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it)
        (*it)->close();
}

void TMainForm::TileHorizontally()
{
    // The orientation is the direction in which the windows follow one another: vertical puts them
    // one above the other, each as wide as the area.
    tile(Qt::Vertical);
}

void TMainForm::TileVertically()
{
    tile(Qt::Horizontal);
}

// The open, not minimised windows side by side along `along`, sharing the area evenly.
void TMainForm::tile(Qt::Orientation along)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (!w->isMinimized())
            windows << w;
    // Also keeps the divisions by n below from dividing by zero.
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(windows.size());
    int at = 0;
    for (QMdiSubWindow* w : windows) {
        // Takes a maximised window back to normal, so that it can hold the geometry set next.
        w->showNormal();
        if (along == Qt::Vertical) {
            // The division drops the remainder: three windows in 500 pixels get 166 each, at 0,
            // 166 and 332, and the last 2 pixels stay free.
            w->setGeometry(0, at, area.width(), area.height() / n);
            at += area.height() / n;
        } else {
            w->setGeometry(at, 0, area.width() / n, area.height());
            at += area.width() / n;
        }
    }
}

void TMainForm::MinimizeAll()
{
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        w->showMinimized();
}

void TMainForm::ArrangeAll()
{
    // The minimised windows in a row along the bottom.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        if (x + size.width() > area.width() && x > 0)
            x = 0;
        w->move(x, area.height() - size.height());
        x += size.width();
    }
}

void TMainForm::ContentsExecute()
{
    const QString page =
        QDir(QString::fromStdString(platform::AppPaths::helpDir().string())).filePath(latin1(HELP_PAGE));
    // fromLocalFile takes care of blanks and special characters in the folder's name, which would
    // break a URL put together as text.
    platform::dialogs().openUrl(QUrl::fromLocalFile(page));
}

void TMainForm::HelpAboutExecute()
{
    platform::dialogs().runModal(*m_aboutBox);
}

void TMainForm::FindExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    // A copy, so that Cancel leaves the last search as it was. Selected text takes the place of
    // the earlier search text, while the other options carry over.
    SearchOptions start = m_search;
    if (doc->upperPane()->hasSelectedText())
        start.text = doc->upperPane()->selectedText();
    TSearchDialog dialog(false, start, this);
    if (platform::dialogs().runModal(dialog) != QDialog::Accepted)
        return;
    // Stored before the search runs, so Find Next and the Replace dialog start from these options
    // even when nothing was found.
    m_search = dialog.options();
    m_searched = true;
    if (!findText(*doc->upperPane(), m_search, true))
        platform::dialogs().message(QStringLiteral("Search string '") + m_search.text + QStringLiteral("' not found"),
            QStringLiteral("Kelvo"), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
}

void TMainForm::FindNextExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    // Without an earlier search this turns into Find. ReplaceExecute sets m_searched too, so Find
    // Next also goes on after a replacement.
    if (!m_searched) {
        FindExecute();
        return;
    }
    if (!findText(*doc->upperPane(), m_search, false))
        platform::dialogs().message(QStringLiteral("Search string '") + m_search.text + QStringLiteral("' not found"),
            QStringLiteral("Kelvo"), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
}

void TMainForm::ReplaceExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    TSearchDialog dialog(true, m_search, this);
    const int answer = platform::dialogs().runModal(dialog);
    // The dialog has three answers. Rejected ends here, Replace All is handled below, and what is
    // left is a single replacement.
    if (answer == QDialog::Rejected)
        return;
    m_search = dialog.options();
    m_searched = true;
    QsciScintilla& pane = *doc->upperPane();
    if (answer == int(TSearchDialog::Answer::ReplaceAll)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The number of replacements is not shown, and a text that does not occur brings no
        // message here, unlike in the single replacement.
        replaceAll(pane, m_search);
        QApplication::restoreOverrideCursor();
        return;
    }
    // pane.replace overwrites the match of the last successful search, so it may run only after
    // findText returned true. One call replaces one match; the next takes another run of the
    // dialog.
    if (findText(pane, m_search, true))
        pane.replace(m_search.replacement);
    else
        platform::dialogs().message(QStringLiteral("Search string '") + m_search.text + QStringLiteral("' not found"),
            QStringLiteral("Kelvo"), platform::MessageIcon::Information, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
}

void TMainForm::GoToExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    int line = 0;
    int column = 0;
    doc->upperPane()->getCursorPosition(&line, &column);
    TGoToLineDialog dialog(line + 1, doc->upperPane()->lines(), this);
    if (platform::dialogs().runModal(dialog) != QDialog::Accepted)
        return;
    doc->upperPane()->setCursorPosition(dialog.line() - 1, 0);
    // Unfolds the line when it lies in a folded block.
    doc->upperPane()->ensureLineVisible(dialog.line() - 1);
}

void TMainForm::PrintExecute()
{
    TASDocumentForm* doc = activeDocument();
    if (!doc)
        return;
    QsciPrinter printer;
    // The window title becomes the name of the print job.
    printer.setDocName(doc->windowTitle());
    // The dialog writes the choices into printer itself, so printer comes first and must live
    // until the printing is done.
    QPrintDialog dialog(&printer, this);
    if (platform::dialogs().runModal(dialog) != QDialog::Accepted)
        return;
    if (printer.printRange(doc->upperPane()) < 0)
        platform::dialogs().message(QStringLiteral("The document could not be printed."), QStringLiteral("Kelvo"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
}

// Works out the state of the commands from the documents and remembers nothing, so it can run as
// often as needed once the menus exist. It runs when the active window changes, on a document's
// stateChanged, after Save All and as the Edit menu opens.
void TMainForm::updateActions()
{
    TASDocumentForm* doc = activeDocument();
    const bool active = doc != nullptr;
    for (KelvoCommand name : {KelvoCommand::FileSave1, KelvoCommand::FileSaveAs1, KelvoCommand::FilePrintAction,
             KelvoCommand::EditFindAction, KelvoCommand::EditFindNextAction, KelvoCommand::EditReplaceAction,
             KelvoCommand::EditGoToAction, KelvoCommand::EditSelectAll1, KelvoCommand::WindowCloseAll,
             KelvoCommand::FileClose1, KelvoCommand::TestMovieMenuItem})
        action(name)->setEnabled(active);
    // Without a document the whole Control menu disappears, not just its entries.
    m_controlMenu->menuAction()->setVisible(active);
    // Save All looks at every document, not only the active one. A document without a file of its
    // own counts as unsaved even when nothing was typed.
    bool unsaved = false;
    for (TASDocumentForm* d : documents())
        unsaved = unsaved || !d->IsSaved() || d->IsModified();
    action(KelvoCommand::FileSaveAllAction)->setEnabled(unsaved);
    // active stands first here and in the tests below, because doc is null without a document and
    // must not be reached then.
    const bool selection = active && doc->upperPane()->hasSelectedText();
    for (KelvoCommand name : {KelvoCommand::EditCut1, KelvoCommand::EditCopy1, KelvoCommand::EditDelete1})
        action(name)->setEnabled(selection);
    action(KelvoCommand::EditPaste1)
        ->setEnabled(active && doc->upperPane()->SendScintilla(QsciScintillaBase::SCI_CANPASTE) != 0);
    action(KelvoCommand::EditUndo1)->setEnabled(active && doc->upperPane()->isUndoAvailable());
    action(KelvoCommand::EditRedo1)->setEnabled(active && doc->upperPane()->isRedoAvailable());
    // Without a document the mark keeps its last state.
    if (active)
        action(KelvoCommand::WindowSplitAction)->setChecked(doc->isSplit());
}

void TMainForm::writeSettingsOnce()
{
    if (m_settingsWritten)
        return;
    // Set before the write, so a failed write is reported once and not tried again at a further
    // close event.
    m_settingsWritten = true;
    m_settings.codeHintsEnabled = action(KelvoCommand::CodeHintsMenuItem)->isChecked();
    // A failure goes to the error output and does not keep the window from closing.
    if (!writeSettings(m_settings))
        std::fprintf(stderr, "kelvo: the settings could not be written to %s\n",
            qPrintable(platform::SettingsStore(registryKey()).fileName()));
}

// Works in two rounds: first the documents are asked, and only when none refuses are they closed.
// A refusal at the third document therefore leaves the first two open as well.
void TMainForm::closeEvent(QCloseEvent* event)
{
    const auto docs = documents();
    // Ended by the session (logout, shutdown): nobody is there to answer.
    for (TASDocumentForm* doc : docs) {
        if (!platform::closingBySignal() && !doc->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    for (TASDocumentForm* doc : docs)
        doc->closeWithoutQuery();
    // Comes after the last point where the close can be refused, so an ignored close neither
    // writes the settings nor uses up the one write.
    writeSettingsOnce();
    QMainWindow::closeEvent(event);
}

} // namespace kelvo
