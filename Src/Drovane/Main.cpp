/*
 * Builds the main window, in which a movie plays under a glass panel that annotations are drawn
 * on, and routes input to its parts. Mouse and paint events of the glass go to the graphic
 * manager, whose callbacks stop the player, record undo steps and mark the file as changed. Keys
 * arrive through an application-wide event filter, which tries the shortcuts first and then the
 * list or the manager. A movie named on the command line is loaded after the window has appeared,
 * and recovered annotations are offered after that. The suspend and restore pairs for the file
 * lock and the timer each remember a single state, so they must not be nested.
 */
#include "Src/Drovane/Main.h"
#include "Src/Drovane/WindowHelpers.h"

#include "Src/Drovane/AboutForm.h"
#include "Src/Drovane/FileNames.h"
#include "Src/Drovane/FlashAnnotationInfo.h"
#include "Src/Drovane/FramePrint.h"
#include "Src/Drovane/OptionsForm.h"

#include "Platform/Core/AppPaths.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Platform/Program.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Vcl/GlassPanel/FlashPaintSource.h"
#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GlassPanel/GlassPanel.h"
#include "Vcl/PlayerTransport.h"
#include "Vcl/VorlaneTrackBar.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstring>
#include <span>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace Vorlane::Mantaro::Drovane {

using namespace vcl;

// Fills in the cursors 112 to 128 that are not in the table yet. It runs after LoadLibraryCursors,
// so a cursor loaded there wins over the drawn one. The cursor callback in BuildWindow computes
// its ids within this block.
void LoadDrovaneCursors()
{
    for (int id = 112; id <= 128; ++id)
        if (!TCursorTable::Contains(id))
            TCursorTable::Set(id, DrawnCursor(id));
}

// Brings the width within the limits by moving the left edge while the right one stays, as suits a
// drag of the left border. A limit of 0 or less is not applied. With Left 100, Right 300 and a
// minimum of 250, Left becomes 50.
void ConstrainSizingRectLeft(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Right - r.Left < minimum)
        r.Left = r.Right - minimum;
    else if (maximum > 0 && r.Right - r.Left > maximum)
        r.Left = r.Right - maximum;
}

// The counterpart for the right border: Left stays, so 100 to 300 with a minimum of 250 becomes
// 100 to 350.
void ConstrainSizingRectRight(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Right - r.Left < minimum)
        r.Right = r.Left + minimum;
    else if (maximum > 0 && r.Right - r.Left > maximum)
        r.Right = r.Left + maximum;
}

// Limits the height by moving the top edge; Bottom stays where it is.
void ConstrainSizingRectTop(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Bottom - r.Top < minimum)
        r.Top = r.Bottom - minimum;
    else if (maximum > 0 && r.Bottom - r.Top > maximum)
        r.Top = r.Bottom - maximum;
}

// Limits the height by moving the bottom edge; Top stays where it is.
void ConstrainSizingRectBottom(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Bottom - r.Top < minimum)
        r.Bottom = r.Top + minimum;
    else if (maximum > 0 && r.Bottom - r.Top > maximum)
        r.Bottom = r.Top + maximum;
}

QRect FitRect(const QRect& area, double aspectRatio)
{
    const int w = area.width();
    const int h = area.height();
    // Written as a negation so that NaN, too, is caught here before the division below.
    if (!(aspectRatio > 0))
        return area;
    const int fitW = static_cast<int>(h * aspectRatio);
    const int fitH = static_cast<int>(w / aspectRatio);
    if (w > fitW)
        return QRect(area.left() + (w - fitW) / 2, area.top(), fitW, h);
    return QRect(area.left(), area.top() + (h - fitH) / 2, w, fitH);
}

// ============================================================== building

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_queue(std::make_unique<TFlashAnnotationQueue>())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kTitle);
    TCursorTable::LoadLibraryCursors();
    LoadDrovaneCursors();
    // Both builders run before the size limits are computed, which read the hints of the bars.
    BuildWindow();
    BuildMenusAndToolBars();

    // Set before a file is loaded, since the queue hands this manager to the objects it reads.
    m_queue->GraphicManager = &m_manager;
    m_embed.OnProgress = [this](std::int64_t c, std::int64_t t) { UpdateStatusProgress(c, t); };

    m_timer.setObjectName(QStringLiteral("FlashMonitorTimer"));
    connect(&m_timer, &QTimer::timeout, this, &TMainForm::FlashMonitorTimerTick);

    // The larger of two needs: the player buttons beside the right panel, or the menu bar with the
    // main and drawing tool bars in one row. With the splitter's minimum of 181 the right panel
    // counts as 221, just above the floor of 220.
    m_resizeMinWidth =
        std::max(m_flashControlToolBar->sizeHint().width() + std::max(220, m_horizontalSplitter->minimumWidth() + 40),
            menuBar()->sizeHint().width() + m_mainTasksToolBar->sizeHint().width() + m_drawToolBar->sizeHint().width()
                + 45);
    m_resizeMinHeight = std::max(250, menuBar()->sizeHint().height() + 2 * m_annotationToolBar->sizeHint().height()
                                          + statusBar()->sizeHint().height() + 170);
    setMinimumSize(m_resizeMinWidth, m_resizeMinHeight);
    resize(std::max(m_resizeMinWidth, 1000), std::max(m_resizeMinHeight, 640));

    InitShortCutActionQueues();
    // Installed on the application so that keys are seen before the widget they are meant for; the
    // destructor takes it off again.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    LoadRecentFiles();
    m_openDir = QDir::currentPath();

    // Starts with no file. The name from the command line is merely stored here and loaded once
    // the window is on the screen.
    LoadFlashFile(QString());
    if (!arguments.isEmpty())
        m_commandLineFile = arguments.front();
    // Asked once the window is up, over it; after the command-line movie
    // when there is one.
    if (m_commandLineFile.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { OfferRecoveredAnnotations(); }, Qt::QueuedConnection);
}

void TMainForm::LoadCommandLineFile()
{
    m_waitingForScreen = false;
    // Taking the name out leaves it empty, so a second queued call finds nothing to load and does
    // not offer the recovery again.
    const QString path = std::exchange(m_commandLineFile, QString());
    if (path.isEmpty())
        return;
    // What is drawn reaches the screen before a first frame that may hold
    // the program until the player's script budget stops it.
    QGuiApplication::sync();
    LoadFlashFile(path);
    QMetaObject::invokeMethod(
        this, [this] { OfferRecoveredAnnotations(); }, Qt::QueuedConnection);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_commandLineFile.isEmpty() || m_waitingForScreen)
        return;
    // The movie opens once the window is drawn (eventFilter sees the expose).
    m_waitingForScreen = true;
    // A window that is exposed already may get no further expose event, so the load is queued from
    // here.
    if (windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(
            this, [this] { LoadCommandLineFile(); }, Qt::QueuedConnection);
}

TMainForm::~TMainForm()
{
    // Removed first, so that events during the teardown do not reach a half-destroyed form.
    qApp->removeEventFilter(this);
    m_timer.stop();
    // Objects keep a pointer to the manager: they go before it does.
    m_fileContentChanged = false;
    m_filePrinting = false;
    CloseFlashFile();
    // Detaches the manager while the glass panel still exists; child widgets are deleted later, by
    // the base class destructor.
    m_manager.SetParent(nullptr);
    SaveRecentFiles();
}

bool TMainForm::IsValid() const
{
    return m_flash != nullptr && m_resizeMinWidth > 0 && m_resizeMinHeight > 0 && m_progress != nullptr;
}

// Creates the widgets and connects them to the player and the graphic manager. Event filters go on
// some panels before the list exists, which is why eventFilter checks its pointers.
void TMainForm::BuildWindow()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalSplitter = new QSplitter(Qt::Horizontal, central);
    m_verticalSplitter->setObjectName(QStringLiteral("VerticalSplitter"));
    m_verticalSplitter->setChildrenCollapsible(false);
    centralLayout->addWidget(m_verticalSplitter);

    // Left: the player area, the seek bar and the player buttons.
    auto* leftPanel = new QFrame(m_verticalSplitter);
    leftPanel->setObjectName(QStringLiteral("LeftPanel"));
    leftPanel->setFrameShape(QFrame::StyledPanel);
    leftPanel->setFrameShadow(QFrame::Sunken);
    auto* leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    m_leftTopPanel = new QWidget(leftPanel);
    m_leftTopPanel->setObjectName(QStringLiteral("LeftTopPanel"));
    m_leftTopPanel->setAutoFillBackground(true);
    m_leftTopPanel->installEventFilter(this);
    leftLayout->addWidget(m_leftTopPanel, 1);
    m_flashPanel = new QFrame(m_leftTopPanel);
    m_flashPanel->setObjectName(QStringLiteral("FlashPanel"));
    m_flashPanel->setFrameShape(QFrame::Box);
    m_flashPanel->setLineWidth(1);
    m_flashPanel->setStyleSheet(QStringLiteral("QFrame#FlashPanel { background: black; border: 1px solid black; }"));
    m_flashPanel->installEventFilter(this);

    m_glass = new TGlassPanel(m_flashPanel);
    m_glass->setObjectName(QStringLiteral("FlashGlassPanel"));
    // Starts disabled and hidden, as the manager does below, so nothing can be drawn at first.
    m_glass->setEnabled(false);
    m_glass->hide();

    auto* bottom = new QWidget(leftPanel);
    bottom->setObjectName(QStringLiteral("LeftBottomPanel"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    m_trackBar = new vcl::TVorlaneTrackBar(Qt::Horizontal, bottom);
    m_trackBar->setObjectName(QStringLiteral("FlashTrackBar"));
    m_trackBar->setMinimum(0);
    m_trackBar->setPageStep(1);
    m_trackBar->setTickInterval(1);
    m_trackBar->setToolTip(QStringLiteral("Seek"));
    m_trackBar->setStatusTip(QStringLiteral("Goes to a specific frame of the movie."));
    bottomLayout->addWidget(m_trackBar);
    m_flashControlToolBar = new QToolBar(bottom);
    m_flashControlToolBar->setObjectName(QStringLiteral("FlashControlToolBar"));
    bottomLayout->addWidget(m_flashControlToolBar);
    leftLayout->addWidget(bottom);
    // A value set by the program is signalled too, not just a drag, and it seeks and stops the
    // movie in the same way unless the signal is blocked.
    connect(m_trackBar, &QSlider::valueChanged, this, [this](int value) {
        if (!IsFlashLoaded() || CheckFlashRuntimeErrors())
            return;
        m_flash->setFrameNum(value);
        DoFlashStop(false);
    });

    // Right: the annotation list with its buttons over the memo.
    m_horizontalSplitter = new QSplitter(Qt::Vertical, m_verticalSplitter);
    m_horizontalSplitter->setObjectName(QStringLiteral("RightPanel"));
    m_horizontalSplitter->setChildrenCollapsible(false);
    auto* rightTop = new QWidget(m_horizontalSplitter);
    rightTop->setObjectName(QStringLiteral("RightTopPanel"));
    auto* rightTopLayout = new QVBoxLayout(rightTop);
    rightTopLayout->setContentsMargins(0, 0, 0, 0);
    rightTopLayout->setSpacing(0);
    m_list = new QTableWidget(0, 2, rightTop);
    m_list->setObjectName(QStringLiteral("AnnotationListView"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Frame"), QStringLiteral("Description")});
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setToolTip(QStringLiteral("Annotations"));
    m_list->viewport()->installEventFilter(this);
    rightTopLayout->addWidget(m_list, 1);
    // Two rows, so that no command hides behind an overflow button in the
    // narrow right panel.
    m_annotationToolBar = new QToolBar(rightTop);
    m_annotationToolBar->setObjectName(QStringLiteral("AnnotationToolBar"));
    rightTopLayout->addWidget(m_annotationToolBar);
    m_annotationEditToolBar = new QToolBar(rightTop);
    m_annotationEditToolBar->setObjectName(QStringLiteral("AnnotationEditToolBar"));
    rightTopLayout->addWidget(m_annotationEditToolBar);
    m_memo = new QPlainTextEdit(m_horizontalSplitter);
    m_memo->setObjectName(QStringLiteral("AnnotationMemo"));
    m_memo->setToolTip(QStringLiteral("Annotation comments"));
    // Splitter limits: the right side stays wider than 180, the memo higher than 50.
    m_horizontalSplitter->setMinimumWidth(181);
    m_memo->setMinimumHeight(51);
    m_verticalSplitter->setStretchFactor(0, 1);
    m_verticalSplitter->setSizes({700, 300});
    m_horizontalSplitter->setSizes({400, 50});
    setCentralWidget(central);

    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        // An emptied selection is ignored here, so clearing the list does not select an
        // annotation.
        const auto rows = m_list->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            AnnotationListViewSelectItem(rows.front().row());
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click can come with no row selected; one is chosen before the command's enabled
        // state is tested.
        SelectLastAnnotationIfNone();
        if (Action(DrovaneCommand::AnnotationInfoButton)->isEnabled())
            DoAnnotationInfo();
    });
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        // m_settingMemo tells text put in by the program from typing, which alone marks the file
        // as changed.
        if (!m_settingMemo && IsFlashLoaded())
            UpdateCaption(true);
    });

    // Status bar: the text, and the progress while a movie is read or saved.
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(m_statusLabel, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("StatusProgressBar"));
    m_progress->setMaximumWidth(100);
    m_progress->setMaximum(200);
    m_progress->setTextVisible(false);
    statusBar()->addWidget(m_progress);
    m_progress->hide();
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        // The label keeps the last hint, since the empty text sent when a message ends is dropped.
        // Hints stay away while an object is being drawn.
        if (!text.isEmpty() && CanShowHints())
            SetStatusText(text);
    });

    // The graphic manager draws on the glass panel over the player.
    m_manager.setObjectName(QStringLiteral("GraphicManager"));
    m_manager.SetParent(m_glass);
    m_manager.Canvas = m_glass->GetCanvas();
    m_manager.SetSelectOnlyObjectsInsideSelRect(false);
    m_manager.SetEnabled(false);
    // Repainting goes round in a circle: the manager asks the glass to repaint a rectangle, and
    // the glass calls OnPaint, which lets the manager draw.
    m_manager.OnParentNeedsRepaint = [this](const TRect& r, bool call) { m_glass->RepaintRect(&r, call); };
    m_glass->OnPaint = [this](TGlassPanel*, const TRect& r) { m_manager.Paint(&r); };
    m_glass->OnMouseDown = [this](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) {
        GlassMouseDown(b, s, x, y);
    };
    m_glass->OnMouseMove = [this](TGlassPanel*, TShiftState s, int x, int y) {
        if (IsFlashLoaded() && m_manager.GetEnabled())
            m_manager.MouseMove(s, x, y);
    };
    m_glass->OnMouseUp = [this](TGlassPanel*, TMouseButton b, TShiftState s, int x, int y) {
        if (IsFlashLoaded() && m_manager.GetEnabled()) {
            m_manager.MouseUp(b, s, x, y);
            // The release ends a drag, so the changes made during it are closed as one undo step.
            SettleUndo();
        }
    };
    m_glass->OnResize = [this](TGlassPanel*) {
        // An operation in progress holds positions of the old size and is cancelled before the
        // objects are resized.
        m_manager.CancelCurrentOperation(true);
        m_manager.Resize();
        // The snapshots hold the old size's coordinates.
        ResetUndo();
    };
    m_manager.OnMouseCursorNeedsChange = [this](TGraphicObject*, TMouseCursorEvent e, QCursor& cursor) {
        // Indexed by the distance from MCE_GRIP_TOP_MIDDLE, so its order must follow the enum.
        // Eight grips share four cursors: entries 4 and 6, for example, both give 127.
        static const int grip[] = {125, 125, 126, 126, 127, 128, 127, 128};
        if (e == MCE_OBJ_NONE)
            cursor = m_manager.GetEnabled() ? TCursorTable::Get(112 + m_manager.GetTool()) : QCursor();
        else if (e <= MCE_RESIZE)
            cursor = TCursorTable::Get(121 + e);
        else if (e <= MCE_LAST)
            cursor = TCursorTable::Get(grip[e - MCE_GRIP_TOP_MIDDLE]);
    };
    m_manager.OnBeginObjectCreation = [this](TGraphicObject* o) {
        // Drawing stops a playing movie, so the frame does not move on under the new object.
        if (IsFlashPlaying())
            DoFlashStop(false);
        m_manager.SelectObject(nullptr, false);
        if (o)
            StyleNewObject(*o);
    };
    m_manager.OnEndObjectCreation = [this](TGraphicObject* o, bool cancelled) {
        if (IsFlashPlaying())
            DoFlashStop(false);
        // A finished text is selected at once; other types, and cancelled or invalid objects, are
        // not.
        if (!cancelled && o && o->IsValid() && o->GetType() == GOT_TEXT)
            m_manager.SelectObject(o, false);
    };
    m_manager.OnChange = [this](TGraphicManager*) {
        // The first change of an edit stores the state from before it, and m_undoPending keeps the
        // following ones from storing more: a drag that reports 50 changes adds one undo step.
        // m_restoring keeps changes made while a snapshot is put back out of the history.
        if (!m_restoring && !m_undoPending) {
            m_undo.push_back(m_undoBase);
            // A new edit starts from another state than the undone ones did, so they can no longer
            // be redone.
            m_redo.clear();
            m_undoPending = true;
            // Settled once the edit is over (a drag settles at its release).
            QMetaObject::invokeMethod(
                this, [this] { SettleUndo(); }, Qt::QueuedConnection);
        }
        DoFlashStop(false);
        UpdateCaption(true);
        UpdateUndoCommands();
    };
    m_manager.OnChoosePictureFile = [this](std::string& path) { ChoosePictureFile(path); };
    m_manager.OnCancelChoosePictureFile = [this](TGraphicObject*) { DoFlashStop(false); };
}

// Must be matched by one LeaveBusyState: override cursors are stacked, and a missing call would
// leave the wait cursor on.
void TMainForm::EnterBusyState()
{
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TMainForm::LeaveBusyState()
{
    QApplication::restoreOverrideCursor();
    setEnabled(true);
}

void TMainForm::SetStatusText(const QString& text)
{
    m_statusLabel->setText(QLatin1Char(' ') + text);
    // Repainted at once, because a long operation may follow during which no events are handled.
    m_statusLabel->repaint();
}

QString TMainForm::StatusText() const
{
    return m_statusLabel->text();
}

bool TMainForm::StatusProgressVisible() const
{
    // Asks whether the bar would show within the form, which also works while the form itself is
    // hidden.
    return m_progress->isVisibleTo(const_cast<TMainForm*>(this));
}

void TMainForm::UpdateStatusProgress(std::int64_t current, std::int64_t total)
{
    if (total <= 0)
        return;
    // Scaled to thousandths and clamped, so counts beyond the int range fit the bar: 256 of 1024
    // gives 250.
    const int scaled = static_cast<int>(std::clamp<std::int64_t>(current * 1000 / total, 0, 1000));
    m_progress->setMaximum(1000);
    m_progress->setValue(scaled);
    // Lets the bar repaint during a long read or save, but holds back clicks and keys that could
    // start another command meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TMainForm::CanShowHints() const
{
    return !m_manager.GetEnabled() || m_manager.GetStatus() == GMS_IDLE;
}

// The focus widget if it belongs to this window, else the widget that last received a key here,
// else null.
QWidget* TMainForm::ActiveControl() const
{
    QWidget* w = QApplication::focusWidget();
    if (w && w->window() == this)
        return w;
    if (auto* r = qobject_cast<QWidget*>(m_lastKeyReceiver.data()))
        return r;
    return nullptr;
}

bool TMainForm::IsEditControl(const QWidget* w)
{
    return w
           && (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
               || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w));
}

bool TMainForm::IsFlashFileLocked() const
{
    return m_lock.IsOpen() && m_info.IsValid();
}

// Does nothing when a lock is held or no valid movie is known; IsFlashFileLocked tells whether it
// worked.
void TMainForm::LockFlashFile()
{
    if (!m_lock.IsOpen() && m_info.IsValid())
        m_lock.Open(m_info.Path);
}

void TMainForm::UnlockFlashFileIfLocked()
{
    m_lock.Close();
}

// Remembers the state for RestoreFlashFileLockState. A second call before the restore would
// remember "unlocked", and the file would stay unlocked.
void TMainForm::SuspendFlashFileLock()
{
    m_fileWasLocked = IsFlashFileLocked();
    UnlockFlashFileIfLocked();
}

void TMainForm::RestoreFlashFileLockState()
{
    if (m_fileWasLocked)
        LockFlashFile();
    else
        UnlockFlashFileIfLocked();
}

// Same pattern as the file lock: one remembered state, one restore for each suspend.
void TMainForm::SuspendFlashMonitorTimer()
{
    m_timerWasRunning = m_timer.isActive();
    m_timer.stop();
}

void TMainForm::RestoreFlashMonitorTimerState()
{
    // Starts again with the interval the timer already had.
    if (m_timerWasRunning)
        m_timer.start();
    else
        m_timer.stop();
}

// ============================================================== open, close, save

bool TMainForm::ApplicationEventsShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    if (IsMainWindowDisabled())
        return false;
    const TShortCut code = ShortCutOf(key, modifiers);
    if (m_manager.GetStatus() != GMS_IDLE) {
        // While an operation runs, Tab is swallowed with a beep, so the focus cannot leave the
        // drawing.
        if (key == Qt::Key_Tab) {
            platform::dialogs().beep();
            return true;
        }
        const auto mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Menu letters are blocked as well, with or without Alt: for a menu titled "&File", the
        // key F just beeps. Qt's codes for letter keys equal their uppercase characters, so the
        // two can be compared directly.
        if (mods == Qt::NoModifier || mods == Qt::AltModifier) {
            for (QAction* menu : menuBar()->actions()) {
                if (!menu->isEnabled() || !menu->isVisible())
                    continue;
                const QString text = menu->text();
                const qsizetype amp = text.indexOf(QLatin1Char('&'));
                if (amp >= 0 && amp + 1 < text.size() && key == text.at(amp + 1).toUpper().unicode()) {
                    platform::dialogs().beep();
                    return true;
                }
            }
        }
    }
    // The first queue that knows the shortcut ends the search: file, then player, then drawing.
    return m_fileShortCuts.Execute(code) || m_playerShortCuts.Execute(code) || m_drawShortCuts.Execute(code);
}

// Decides who gets a pressed key. With the manager idle, the list and the edit controls keep their
// keys; during an operation they go to the manager wherever the focus is.
void TMainForm::RouteKeyDown(QKeyEvent* event, bool& consumed)
{
    if (!m_info.IsValid())
        return;
    QWidget* active = ActiveControl();
    if (m_manager.GetStatus() == GMS_IDLE) {
        if (active && (active == m_list || m_list->isAncestorOf(active))) {
            if (event->key() == Qt::Key_Delete && Action(DrovaneCommand::AnnotationDeleteButton)->isEnabled()) {
                Action(DrovaneCommand::AnnotationDeleteButton)->trigger();
                consumed = true;
            }
            // The list's other keys, such as the arrows, are left to the list itself.
            return;
        }
        if (IsEditControl(active))
            return;
    }
    if (!m_manager.GetEnabled())
        return;
    std::uint16_t vk = TGlassPanel::VirtualKeyOf(event->key());
    const TShiftState shift = TGlassPanel::ShiftStateOf(event->modifiers(), Qt::NoButton);
    if (vk != 0)
        m_manager.KeyDown(vk, shift);
    const QByteArray text = event->text().toLatin1();
    // Control characters below 0x20 are not passed on as text; keys like Enter or Backspace reach
    // the manager through KeyDown at most.
    if (!consumed && text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20) {
        char c = text[0];
        m_manager.KeyPress(c);
    }
    // Read after the key was handled, so a key that starts an operation or keeps it going is
    // hidden from the focus widget.
    if (m_manager.GetStatus() != GMS_IDLE)
        consumed = true;
}

void TMainForm::RouteKeyUp(QKeyEvent* event, bool& consumed)
{
    if (!m_info.IsValid())
        return;
    QWidget* active = ActiveControl();
    // The same exceptions as for a pressed key, so that an idle manager sees no releases from the
    // list or an edit.
    if (m_manager.GetStatus() == GMS_IDLE
        && ((active && (active == m_list || m_list->isAncestorOf(active))) || IsEditControl(active)))
        return;
    if (!m_manager.GetEnabled())
        return;
    std::uint16_t vk = TGlassPanel::VirtualKeyOf(event->key());
    if (vk != 0)
        m_manager.KeyUp(vk, TGlassPanel::ShiftStateOf(event->modifiers(), Qt::NoButton));
    if (m_manager.GetStatus() != GMS_IDLE)
        consumed = true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Loading is queued rather than done here, and the flag is cleared first, so later exposes do
    // not start it again.
    if (type == QEvent::Expose && m_waitingForScreen && watched == windowHandle() && windowHandle()->isExposed()) {
        // Once this expose has drawn the window.
        m_waitingForScreen = false;
        QMetaObject::invokeMethod(
            this, [this] { LoadCommandLineFile(); }, Qt::QueuedConnection);
    }
    // Events can arrive while BuildWindow is still at work and these widgets do not exist.
    if (!m_list || !m_glass)
        return false;
    if (watched == m_leftTopPanel && type == QEvent::Resize) {
        // Lays out the player panel anew; if its size changes, the next branch passes that on.
        UpdateFlashLayout();
        return false;
    }
    if (watched == m_flashPanel && type == QEvent::Resize) {
        // The player and the glass get the same rectangle, so a point on the glass is the same
        // point on the movie.
        const QRect inner = m_flashPanel->contentsRect();
        if (m_flash)
            m_flash->setGeometry(inner);
        m_glass->setGeometry(inner);
        return false;
    }
    if (watched == m_list->viewport() && type == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_list->isEnabled() && !m_list->indexAt(me->position().toPoint()).isValid()) {
            // Queued, so that it runs after the list has handled the click, which may clear the
            // selection.
            QMetaObject::invokeMethod(
                this, [this] { SelectLastAnnotationIfNone(); }, Qt::QueuedConnection);
        } else if (me->button() != Qt::LeftButton && m_list->isEnabled()) {
            const int row = m_list->indexAt(me->position().toPoint()).row();
            // Another button than the left one selects the row here, and the press is then kept
            // from the list.
            if (row >= 0)
                SelectAnnotationItem(row);
            return true;
        }
        return false;
    }
    if (type == QEvent::ToolTip || type == QEvent::StatusTip) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Swallows tips for this window while an object is being drawn.
        if (w && w->window() == this && !CanShowHints())
            return true;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys for dialogs and other windows pass through untouched.
    if (!w || w->window() != this)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    // A key an inner widget ignored comes here again for each parent.
    auto* last = qobject_cast<QWidget*>(m_lastKeyReceiver.data());
    // Qt offers an ignored key to the parent as the same event object. The address alone would not
    // prove a repeat, as a later event can reuse it, so type, key and ancestry are compared too.
    // The remembered pointer is never dereferenced.
    if (ke == m_lastKeyEvent && int(type) == m_lastKeyType && ke->key() == m_lastKey && last && w != last
        && w->isAncestorOf(last))
        return false;
    m_lastKeyEvent = ke;
    m_lastKeyType = int(type);
    m_lastKey = ke->key();
    // Stored before routing, because ActiveControl falls back on it.
    m_lastKeyReceiver = w;
    bool consumed = false;
    if (type == QEvent::KeyPress) {
        // Shortcuts come before the routing, so a key claimed by a command does not reach the list
        // or the drawing.
        if (ApplicationEventsShortCut(ke->key(), ke->modifiers()))
            return true;
        if (IsMainWindowDisabled())
            return false;
        RouteKeyDown(ke, consumed);
    } else {
        if (IsMainWindowDisabled())
            return false;
        RouteKeyUp(ke, consumed);
    }
    return consumed;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A disabled window is busy or has a dialog over it; closing it then would pull the form away
    // from code still running.
    if (IsMainWindowDisabled() || QApplication::activeModalWidget()) {
        ShowError(this, QStringLiteral("You cannot quit ") + kTitle + QStringLiteral(" because a dialog is active.\n")
                            + QStringLiteral("Switch to ") + kTitle + QStringLiteral(" first and close the dialog."));
        event->ignore();
        return;
    }
    // An unfinished drawing is dropped before the question, so what is saved holds completed
    // objects.
    m_manager.CancelCurrentOperation(true);
    // Nobody is there to answer at logout or on a signal: what is not
    // saved goes to a recovery file, offered at the next start.
    if (platform::closingBySignal()) {
        SaveRecoveryFile();
        // With the flag cleared, the rest of the shutdown has no unsaved change to ask about.
        m_fileContentChanged = false;
        event->accept();
        return;
    }
    bool saved = true;
    // False means the user called the closing off, and the window stays open.
    if (!QuerySaveChanges(saved, true)) {
        event->ignore();
        return;
    }
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Judged by the presence of URLs alone; whether they name local files is settled at the drop.
    if (event->mimeData()->hasUrls() && isEnabled())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = platform::pathsOfFileUrls(event->mimeData()->urls());
    // Without a local file among the URLs the drop is left unaccepted.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    OpenDroppedFiles(paths);
}

} // namespace Vorlane::Mantaro::Drovane
