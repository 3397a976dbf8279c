#include "Src/Drovane/Main.h"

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

namespace {

const QString kTitle = QString::fromLatin1(PROGRAM_TITLE);
const QString kMovieFilter = QStringLiteral("Flash files (*.swf)|*.swf|Any file (*.*)|*.*");
const QString kSettingsKey = QStringLiteral("\\Software\\Vorlane\\Drovane\\MRU Files");
// The recent files, "File1" (newest) to "File<MRU_MAX_ENTRIES>": text, or the name's bytes when it is not UTF-8.
constexpr platform::NumberedSetting kRecentFile{"File"};
const QString kSaveQuestion = QStringLiteral("You have made changes to the currently loaded movie.\n\n"
                                             "         Would you like to save the changes?");

void Warn(QWidget* parent, const QString& text)
{
    platform::dialogs().message(text, kTitle, platform::MessageIcon::Warning, platform::MessageButtons::OK,
                                platform::MessageResult::None, parent);
}

void ShowError(QWidget* parent, const QString& text)
{
    platform::dialogs().message(text, kTitle, platform::MessageIcon::Error, platform::MessageButtons::OK,
                                platform::MessageResult::None, parent);
}

QString FileNameOf(const std::filesystem::path& p)
{
    return platform::displayFileName(platform::fromFsPath(p.filename()));
}

QString Q(const std::filesystem::path& p)
{
    return platform::fromFsPath(p);
}

std::filesystem::path AbsolutePath(const QString& name)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(platform::fsPath(name), ec).lexically_normal();
    return ec ? platform::fsPath(name) : p;
}

// A copy that replaces the target only once complete, through its links.
bool CopyWhole(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::ifstream in(from, std::ios::binary);
    platform::AtomicFile out(to);
    if (!in || !out.open(from))
        return false;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && !out.write(buffer.data(), static_cast<std::size_t>(in.gcount())))
            return false;
    }
    return in.eof() && out.commit();
}

// Read-only for this program: the user may not write it, or nobody may
// (no write bit at all; the superuser could write it, but its owner made it
// read-only and it is shown and treated as such).
bool IsWritableFile(const std::filesystem::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return ::access(p.c_str(), W_OK) == 0;
    return ::access(p.c_str(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// An annotation's text as the memo shows it: decoded like the text objects'
// texts, its CR LF breaks shown as single breaks.
QString MemoTextOf(const std::string& stored)
{
    QString s = vcl::TextFrom8Bit(stored);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// An edited memo text in the stored form: UTF-8, with the kind of line break
// the text had before (CR LF for texts that had one).
std::string StoredTextOf(const QString& memo, const std::string& before)
{
    QString s = memo;
    if (before.find("\r\n") != std::string::npos)
        s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return vcl::TextTo8Bit(s);
}

QTableWidgetItem* DescriptionItem(const std::string& description)
{
    return new QTableWidgetItem(vcl::TextFrom8Bit(description));
}

// A cursor drawn for the program: a cross-hair with a small sign of the
// tool, or a double arrow along an angle for the grips.
QCursor DrawnCursor(int id)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto outlined = [&](auto draw) {
        p.setPen(QPen(Qt::white, 3));
        draw();
        p.setPen(QPen(Qt::black, 1));
        draw();
    };
    if (id >= 112 && id <= 121) {
        outlined([&] {
            p.drawLine(8, 1, 8, 15);
            p.drawLine(1, 8, 15, 8);
        });
        const QRect sign(17, 17, 12, 12);
        p.setBrush(Qt::NoBrush);
        outlined([&] {
            switch (id - 112) {
            case 0: p.drawPolygon(QPolygon({QPoint(18, 17), QPoint(18, 29), QPoint(27, 24)})); break;
            case 1: p.drawLine(sign.bottomLeft(), sign.topRight()); break;
            case 2:
                p.drawLine(sign.bottomLeft(), sign.topRight());
                p.drawLine(sign.topRight(), sign.topRight() + QPoint(-5, 0));
                p.drawLine(sign.topRight(), sign.topRight() + QPoint(0, 5));
                break;
            case 3: p.drawRect(sign); break;
            case 4: p.drawEllipse(sign); break;
            case 5: p.drawPolyline(QPolygon({QPoint(17, 29), QPoint(21, 18), QPoint(25, 27), QPoint(29, 17)})); break;
            case 6: p.drawArc(sign, 0, 180 * 16); p.drawArc(sign.translated(0, 4), 180 * 16, 180 * 16); break;
            case 7: p.fillRect(sign.adjusted(0, 4, 0, -4), QColor(255, 255, 0, 160)); p.drawRect(sign.adjusted(0, 4, 0, -4)); break;
            case 8: p.drawRect(sign); p.drawLine(sign.bottomLeft(), sign.center()); p.drawLine(sign.center(), sign.bottomRight()); break;
            default: p.drawText(sign, Qt::AlignCenter, QStringLiteral("T")); break;
            }
        });
        return QCursor(pm, 8, 8);
    }
    const QPoint c(16, 16);
    auto doubleArrow = [&](double degrees) {
        const double a = degrees * M_PI / 180.0;
        const QPointF d(std::cos(a) * 12, -std::sin(a) * 12);
        for (const QPointF& tip : {QPointF(c) + d, QPointF(c) - d}) {
            const QPointF back = (QPointF(c) - tip) / 12.0 * 5.0;
            const QPointF side(-back.y() * 0.6, back.x() * 0.6);
            outlined([&] {
                p.drawLine(tip, tip + back + side);
                p.drawLine(tip, tip + back - side);
            });
        }
        outlined([&] { p.drawLine(QPointF(c) + d, QPointF(c) - d); });
    };
    switch (id) {
    case 122: outlined([&] { p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(2, 20), QPoint(13, 14)})); }); return QCursor(pm, 2, 2);
    case 123: doubleArrow(0); doubleArrow(90); break;
    case 124: doubleArrow(30); doubleArrow(120); break;
    case 125: doubleArrow(90); break;
    case 126: doubleArrow(0); break;
    case 127: doubleArrow(45); break;
    default: doubleArrow(135); break;
    }
    return QCursor(pm, 16, 16);
}

} // namespace

void LoadDrovaneCursors()
{
    for (int id = 112; id <= 128; ++id)
        if (!TCursorTable::Contains(id))
            TCursorTable::Set(id, DrawnCursor(id));
}

void ConstrainSizingRectLeft(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Right - r.Left < minimum)
        r.Left = r.Right - minimum;
    else if (maximum > 0 && r.Right - r.Left > maximum)
        r.Left = r.Right - maximum;
}

void ConstrainSizingRectRight(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Right - r.Left < minimum)
        r.Right = r.Left + minimum;
    else if (maximum > 0 && r.Right - r.Left > maximum)
        r.Right = r.Left + maximum;
}

void ConstrainSizingRectTop(TSizingRect& r, int minimum, int maximum)
{
    if (minimum > 0 && r.Bottom - r.Top < minimum)
        r.Top = r.Bottom - minimum;
    else if (maximum > 0 && r.Bottom - r.Top > maximum)
        r.Top = r.Bottom - maximum;
}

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
    BuildWindow();
    BuildMenusAndToolBars();

    m_queue->GraphicManager = &m_manager;
    m_embed.OnProgress = [this](std::int64_t c, std::int64_t t) { UpdateStatusProgress(c, t); };

    m_timer.setObjectName(QStringLiteral("FlashMonitorTimer"));
    connect(&m_timer, &QTimer::timeout, this, &TMainForm::FlashMonitorTimerTick);

    m_resizeMinWidth = std::max(m_flashControlToolBar->sizeHint().width() + std::max(220, m_horizontalSplitter->minimumWidth() + 40),
                                menuBar()->sizeHint().width() + m_mainTasksToolBar->sizeHint().width()
                                    + m_drawToolBar->sizeHint().width() + 45);
    m_resizeMinHeight = std::max(250, menuBar()->sizeHint().height() + 2 * m_annotationToolBar->sizeHint().height()
                                          + statusBar()->sizeHint().height() + 170);
    setMinimumSize(m_resizeMinWidth, m_resizeMinHeight);
    resize(std::max(m_resizeMinWidth, 1000), std::max(m_resizeMinHeight, 640));

    InitShortCutActionQueues();
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    LoadRecentFiles();
    m_openDir = QDir::currentPath();

    LoadFlashFile(QString());
    if (!arguments.isEmpty())
        m_commandLineFile = arguments.front();
    // Asked once the window is up, over it; after the command-line movie
    // when there is one.
    if (m_commandLineFile.isEmpty())
        QMetaObject::invokeMethod(this, [this] { OfferRecoveredAnnotations(); }, Qt::QueuedConnection);
}

void TMainForm::LoadCommandLineFile()
{
    m_waitingForScreen = false;
    const QString path = std::exchange(m_commandLineFile, QString());
    if (path.isEmpty())
        return;
    // What is drawn reaches the screen before a first frame that may hold
    // the program until the player's script budget stops it.
    QGuiApplication::sync();
    LoadFlashFile(path);
    QMetaObject::invokeMethod(this, [this] { OfferRecoveredAnnotations(); }, Qt::QueuedConnection);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_commandLineFile.isEmpty() || m_waitingForScreen)
        return;
    // The movie opens once the window is drawn (eventFilter sees the expose).
    m_waitingForScreen = true;
    if (windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(this, [this] { LoadCommandLineFile(); }, Qt::QueuedConnection);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    m_timer.stop();
    // Objects keep a pointer to the manager: they go before it does.
    m_fileContentChanged = false;
    m_filePrinting = false;
    CloseFlashFile();
    m_manager.SetParent(nullptr);
    SaveRecentFiles();
}

bool TMainForm::IsValid() const
{
    return m_flash != nullptr && m_resizeMinWidth > 0 && m_resizeMinHeight > 0 && m_progress != nullptr;
}

QAction* TMainForm::NewAction(DrovaneCommand command, const QString& caption, const QString& hint,
                              const QString& shortcutText)
{
    QAction* a = m_commands.add(
        command, new QAction(shortcutText.isEmpty() ? caption : caption + QLatin1Char('\t') + shortcutText, this));
    a->setIconText(QString(caption).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        a->setToolTip(hint.left(bar));
        a->setStatusTip(hint.mid(bar + 1));
    } else if (!hint.isEmpty()) {
        a->setStatusTip(hint);
    }
    return a;
}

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
        const auto rows = m_list->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            AnnotationListViewSelectItem(rows.front().row());
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] {
        SelectLastAnnotationIfNone();
        if (Action(DrovaneCommand::AnnotationInfoButton)->isEnabled())
            DoAnnotationInfo();
    });
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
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
        if (!text.isEmpty() && CanShowHints())
            SetStatusText(text);
    });

    // The graphic manager draws on the glass panel over the player.
    m_manager.setObjectName(QStringLiteral("GraphicManager"));
    m_manager.SetParent(m_glass);
    m_manager.Canvas = m_glass->GetCanvas();
    m_manager.SetSelectOnlyObjectsInsideSelRect(false);
    m_manager.SetEnabled(false);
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
            SettleUndo();
        }
    };
    m_glass->OnResize = [this](TGlassPanel*) {
        m_manager.CancelCurrentOperation(true);
        m_manager.Resize();
        // The snapshots hold the old size's coordinates.
        ResetUndo();
    };
    m_manager.OnMouseCursorNeedsChange = [this](TGraphicObject*, TMouseCursorEvent e, QCursor& cursor) {
        static const int grip[] = {125, 125, 126, 126, 127, 128, 127, 128};
        if (e == MCE_OBJ_NONE)
            cursor = m_manager.GetEnabled() ? TCursorTable::Get(112 + m_manager.GetTool()) : QCursor();
        else if (e <= MCE_RESIZE)
            cursor = TCursorTable::Get(121 + e);
        else if (e <= MCE_LAST)
            cursor = TCursorTable::Get(grip[e - MCE_GRIP_TOP_MIDDLE]);
    };
    m_manager.OnBeginObjectCreation = [this](TGraphicObject* o) {
        if (IsFlashPlaying())
            DoFlashStop(false);
        m_manager.SelectObject(nullptr, false);
        if (o)
            StyleNewObject(*o);
    };
    m_manager.OnEndObjectCreation = [this](TGraphicObject* o, bool cancelled) {
        if (IsFlashPlaying())
            DoFlashStop(false);
        if (!cancelled && o && o->IsValid() && o->GetType() == GOT_TEXT )
            m_manager.SelectObject(o, false);
    };
    m_manager.OnChange = [this](TGraphicManager*) {
        if (!m_restoring && !m_undoPending) {
            m_undo.push_back(m_undoBase);
            m_redo.clear();
            m_undoPending = true;
            // Settled once the edit is over (a drag settles at its release).
            QMetaObject::invokeMethod(this, [this] { SettleUndo(); }, Qt::QueuedConnection);
        }
        DoFlashStop(false);
        UpdateCaption(true);
        UpdateUndoCommands();
    };
    m_manager.OnChoosePictureFile = [this](std::string& path) { ChoosePictureFile(path); };
    m_manager.OnCancelChoosePictureFile = [this](TGraphicObject*) { DoFlashStop(false); };
}

void TMainForm::BuildMenusAndToolBars()
{
    // File
    QAction* open = NewAction(DrovaneCommand::FileOpenMenu, QStringLiteral("&Open..."), QStringLiteral("Open|Opens an existing movie file."), QStringLiteral("Ctrl+O"));
    QAction* save = NewAction(DrovaneCommand::FileSaveMenu, QStringLiteral("&Save"), QStringLiteral("Save|Saves all the changes for the currently opened movie file."), QStringLiteral("Ctrl+S"));
    QAction* saveAs = NewAction(DrovaneCommand::FileSaveAsMenu, QStringLiteral("Save As..."), QStringLiteral("Saves the currently open movie file to an user-chosen location and name."));
    QAction* print = NewAction(DrovaneCommand::FilePrintMenu, QStringLiteral("&Print..."), QString(), QStringLiteral("Ctrl+P"));
    QAction* exit = NewAction(DrovaneCommand::FileExitMenu, QStringLiteral("&Exit"), QStringLiteral("Closes this application."));
    connect(open, &QAction::triggered, this, [this] { if (m_manager.GetStatus() == GMS_IDLE) DoFileOpen(); });
    connect(save, &QAction::triggered, this, [this] { if (IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE) DoFileSave(); });
    connect(saveAs, &QAction::triggered, this, [this] { if (IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE) DoFileSaveAs(); });
    connect(print, &QAction::triggered, this, [this] { if (IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE) DoFilePrint(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addActions({open, save, saveAs});
    file->addSeparator();
    file->addAction(print);
    file->addSeparator();
    m_mruMenu = file->addMenu(QStringLiteral("&Recent Files"));
    m_mruMenu->setObjectName(QStringLiteral("FileMRUMenu"));
    file->addSeparator();
    file->addAction(exit);

    // Edit: undo and redo of the shown annotation's object edits.
    QAction* undo = NewAction(DrovaneCommand::EditUndoMenu, QStringLiteral("&Undo"),
                              QStringLiteral("Undo|Undoes the last change of the drawing."), QStringLiteral("Ctrl+Z"));
    QAction* redo = NewAction(DrovaneCommand::EditRedoMenu, QStringLiteral("&Redo"),
                              QStringLiteral("Redo|Redoes the change undone last."), QStringLiteral("Ctrl+Shift+Z"));
    connect(undo, &QAction::triggered, this, [this] { DoEditUndo(); });
    connect(redo, &QAction::triggered, this, [this] { DoEditRedo(); });
    undo->setEnabled(false);
    redo->setEnabled(false);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->addActions({undo, redo});

    // Annotation
    struct Cmd {
        DrovaneCommand name;
        QString caption;
        QString hint;
        void (TMainForm::*run)();
    };
    const Cmd cmds[] = {
        {DrovaneCommand::AnnotationNextButton, QStringLiteral("&Next"), QStringLiteral("Next Annotation|Goes to the next annotation, if any."), &TMainForm::DoAnnotationNext},
        {DrovaneCommand::AnnotationPrevButton, QStringLiteral("&Previous"), QStringLiteral("Previous Annotation| Goes to the previous annotation, if any."), &TMainForm::DoAnnotationPrev},
        {DrovaneCommand::AnnotationNewButton, QStringLiteral("N&ew"), QStringLiteral("New Annotation|Creates a fresh new annotation."), &TMainForm::DoAnnotationNew},
        {DrovaneCommand::AnnotationInfoButton, QStringLiteral("&Information"), QStringLiteral("Annotation Info|View detailed information for the current annotation."), &TMainForm::DoAnnotationInfo},
        {DrovaneCommand::AnnotationDeleteButton, QStringLiteral("&Delete"), QStringLiteral("Delete Current Annotation|Deletes the current annotation."), &TMainForm::DoAnnotationDelete},
        {DrovaneCommand::AnnotationDeleteAllButton, QStringLiteral("Delete &All"), QStringLiteral("Delete All Annotations|Deletes all the existing annotation(s)."), &TMainForm::DoAnnotationDeleteAll},
    };
    QMenu* annotation = menuBar()->addMenu(QStringLiteral("&Annotation"));
    annotation->setObjectName(QStringLiteral("AnnotationMenu"));
    for (const Cmd& c : cmds) {
        QAction* a = NewAction(c.name, c.caption, c.hint);
        connect(a, &QAction::triggered, this, [this, a, run = c.run] {
            if (a->isEnabled() && IsFlashLoaded() && !CheckFlashRuntimeErrors() && m_manager.GetStatus() == GMS_IDLE)
                (this->*run)();
        });
        annotation->addAction(a);
        const bool editRow = c.name == DrovaneCommand::AnnotationDeleteButton
                             || c.name == DrovaneCommand::AnnotationDeleteAllButton;
        (editRow ? m_annotationEditToolBar : m_annotationToolBar)->addAction(a);
        if (c.name == DrovaneCommand::AnnotationPrevButton || c.name == DrovaneCommand::AnnotationDeleteAllButton) {
            annotation->addSeparator();
            (editRow ? m_annotationEditToolBar : m_annotationToolBar)->addSeparator();
        }
    }
    QAction* view = NewAction(DrovaneCommand::AnnotationSwitchViewButton, QStringLiteral("&Visible"),
                              QStringLiteral("Show/Hide Annotations|Switches between 'Annotation View' and 'Normal View'."));
    view->setCheckable(true);
    connect(view, &QAction::triggered, this, [this] { DoAnnotationSwitchView(); });
    annotation->addAction(view);
    m_annotationEditToolBar->addAction(view);
    // The right panel is never narrower than either row of commands.
    m_horizontalSplitter->setMinimumWidth(std::max({m_horizontalSplitter->minimumWidth(),
                                                    m_annotationToolBar->sizeHint().width(),
                                                    m_annotationEditToolBar->sizeHint().width()}));

    // View
    m_mainTasksToolBar = addToolBar(QStringLiteral("Standard"));
    m_mainTasksToolBar->setObjectName(QStringLiteral("MainTasksToolBar"));
    m_mainTasksToolBar->addActions({open, save, print});
    m_drawToolBar = addToolBar(QStringLiteral("Drawing Tools"));
    m_drawToolBar->setObjectName(QStringLiteral("DrawToolBar"));
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    for (auto [name, caption, hint, bar] :
         {std::tuple{DrovaneCommand::ViewMainTasksToolBarMenu, "&Standard Toolbar", "Shows or hides the standard toolbar.", m_mainTasksToolBar},
          std::tuple{DrovaneCommand::ViewDrawToolBarMenu, "&Drawing Toolbar", "Shows or hides the drawing toolbar.", m_drawToolBar}}) {
        QAction* a = NewAction(name, QString::fromLatin1(caption), QString::fromLatin1(hint));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, bar, &QWidget::setVisible);
        viewMenu->addAction(a);
    }

    // Tools (hidden) and Help
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    QAction* options = NewAction(DrovaneCommand::ToolsOptionsMenu, QStringLiteral("&Options..."), QString());
    connect(options, &QAction::triggered, this, &TMainForm::RunOptionsDialog);
    tools->addAction(options);
    tools->menuAction()->setVisible(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* contents = NewAction(DrovaneCommand::HelpContentsMenu, QStringLiteral("&Contents"), QString(), QStringLiteral("F1"));
    connect(contents, &QAction::triggered, this, [] {
        const QString page = QDir(platform::fromFsPath(platform::AppPaths::helpDir())).filePath(QString::fromLatin1(HELP_PAGE));
        platform::dialogs().openUrl(QUrl::fromLocalFile(page));
    });
    QAction* about = NewAction(DrovaneCommand::HelpAboutMenu, QStringLiteral("About ") + kTitle + QStringLiteral("..."),
                               QStringLiteral("Displays program information, version, and copyright."));
    connect(about, &QAction::triggered, this, &TMainForm::RunAboutDialog);
    help->addActions({contents, about});

    // Drawing tools, one down at a time.
    m_drawGroup = new QActionGroup(this);
    m_drawGroup->setExclusive(true);
    const std::tuple<DrovaneCommand, const char*, const char*> tools10[] = {
        {DrovaneCommand::DrawSelectButton, "Select", "Object Selector|Allows selecting of one or multiple objects existing onto the current annotation."},
        {DrovaneCommand::DrawLineButton, "Line", "Line|Draws a line onto the current annotation."},
        {DrovaneCommand::DrawArrowButton, "Arrow", "Arrow|Draws an arrow onto the current annotation."},
        {DrovaneCommand::DrawRectangleButton, "Rectangle", "Rectangle|Draws a rectangle/square onto the current annotation."},
        {DrovaneCommand::DrawEllipseButton, "Ellipse", ""},
        {DrovaneCommand::DrawPolyLineButton, "Pen", "Pen|Draws a polyline onto the current annotation."},
        {DrovaneCommand::DrawFreeDrawButton, "Pencil", "Pencil|Free drawing onto the current annotation."},
        {DrovaneCommand::DrawMarkerButton, "Marker", "Marker|Draws marker onto the current annotation."},
        {DrovaneCommand::DrawPictureButton, "Image", "Image|Inserts an user-chosen picture onto the current annotation."},
        {DrovaneCommand::DrawTextButton, "Text", "Text|Draws text box onto the current annotation."},
    };
    int tag = 0;
    for (auto [name, caption, hint] : tools10) {
        QAction* a = NewAction(name, QString::fromLatin1(caption), QString::fromLatin1(hint));
        a->setCheckable(true);
        a->setData(tag++);
        a->setIcon(QIcon(QPixmap::fromImage(TCursorTable::Get(112 + a->data().toInt()).pixmap().toImage())));
        m_drawGroup->addAction(a);
        m_drawToolBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { DrawButtonClick(a); });
    }
    Action(DrovaneCommand::DrawSelectButton)->setChecked(true);

    // The drawing popup, opened by the manager on a right click.
    m_drawPopupMenu = new QMenu(this);
    m_drawPopupMenu->setObjectName(QStringLiteral("DrawPopupMenu"));
    m_drawPopupMenu->addAction(QStringLiteral("Bring to &Front"), this, [this] { m_manager.BringToFront(); });
    m_drawPopupMenu->addAction(QStringLiteral("Send to &Back"), this, [this] { m_manager.SendToBack(); });
    m_drawPopupMenu->addSeparator();
    m_drawPopupMenu->addAction(QStringLiteral("&Delete"), this, [this] { m_manager.DeleteSelection(); });
    m_drawPopupMenu->addSeparator();
    m_drawPopupMenu->addAction(QStringLiteral("&Properties..."), this, [this] { m_manager.ChangeProperties(); });
    m_manager.SetPopupMenu(m_drawPopupMenu);

    // Player buttons.
    struct PlayerCmd {
        DrovaneCommand name;
        const char* caption;
        const char* hint;
        void (TMainForm::*run)();
    };
    const PlayerCmd players[] = {
        {DrovaneCommand::FlashRewindButton, "Rewind", "Rewind|Rewinds the movie.", &TMainForm::DoFlashRewind},
        {DrovaneCommand::FlashPrevFrameButton, "Previous Frame", "Previous Frame|Goes to the previous frame of the movie.", &TMainForm::DoFlashPrevFrame},
        {DrovaneCommand::FlashPlayButton, "Play", "Play|Plays the movie.", &TMainForm::DoFlashPlay},
        {DrovaneCommand::FlashStopButton, "Stop", "Stop|Stops the movie.", nullptr},
        {DrovaneCommand::FlashNextFrameButton, "Next Frame", "Next Frame|Goes to the next frame of the movie.", &TMainForm::DoFlashNextFrame},
        {DrovaneCommand::FlashLastFrameButton, "Last Frame", "Last Frame|Goes to the end of the movie.", &TMainForm::DoFlashLastFrame},
    };
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaPlay, QStyle::SP_MediaStop,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    int i = 0;
    for (const PlayerCmd& c : players) {
        QAction* a = NewAction(c.name, QString::fromLatin1(c.caption), QString::fromLatin1(c.hint));
        a->setIcon(style()->standardIcon(icons[i++]));
        m_flashControlToolBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, a, run = c.run] {
            if (!a->isEnabled() || !IsFlashLoaded())
                return;
            if (run)
                (this->*run)();
            else
                DoFlashStop(false);
        });
    }
    m_flashControlToolBar->addSeparator();
    m_frameEdit = new QLineEdit(m_flashControlToolBar);
    m_frameEdit->setObjectName(QStringLiteral("FlashFrameEdit"));
    m_frameEdit->setReadOnly(true);
    m_frameEdit->setFocusPolicy(Qt::NoFocus);
    m_frameEdit->setMaximumWidth(60);
    m_frameEdit->setToolTip(QStringLiteral("Current Frame"));
    m_frameEdit->setStatusTip(QStringLiteral("Displays the frame where the movie currently is."));
    m_frameEdit->setBackgroundRole(QPalette::Button);
    m_flashControlToolBar->addWidget(m_frameEdit);
    m_flashControlToolBar->addSeparator();
    const PlayerCmd zooms[] = {
        {DrovaneCommand::FlashZoomInButton, "Zoom In", "Zoom In|Zooms in the movie.", &TMainForm::DoFlashZoomIn},
        {DrovaneCommand::FlashZoomOutButton, "Zoom Out", "Zoom Out|Zooms out the movie.", &TMainForm::DoFlashZoomOut},
        {DrovaneCommand::FlashZoomAllButton, "Zoom All", "Zoom All|Restores the zoom to 100% for the movie.", &TMainForm::DoFlashZoomAll},
    };
    for (const PlayerCmd& c : zooms) {
        QAction* a = NewAction(c.name, QString::fromLatin1(c.caption), QString::fromLatin1(c.hint));
        m_flashControlToolBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, a, run = c.run] {
            if (a->isEnabled() && IsFlashLoaded() && !CheckFlashRuntimeErrors())
                (this->*run)();
        });
    }
}

void TMainForm::InitShortCutActionQueues()
{
    auto fileEnabled = [this](bool& e) { e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE; };
    auto generalEnabled = [this](bool& e) { e = m_manager.GetStatus() == GMS_IDLE; };
    auto playerEnabled = [this](bool& e) {
        e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    auto drawEnabled = [this](bool& e) {
        e = IsFlashLoaded() && Action(DrovaneCommand::DrawSelectButton)->isEnabled()
            && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    // An edit control (the memo) keeps its own undo.
    auto undoEnabled = [this](bool& e) {
        e = IsFlashLoaded() && m_manager.GetStatus() == GMS_IDLE && !IsEditControl(ActiveControl());
    };
    auto trigger = [this](DrovaneCommand name) { return [this, name](QObject*) { Action(name)->trigger(); }; };
    m_fileShortCuts.Add({ShortCutOf(Qt::Key_P, Qt::ControlModifier), trigger(DrovaneCommand::FilePrintMenu), fileEnabled})
        .Add({ShortCutOf(Qt::Key_S, Qt::ControlModifier), trigger(DrovaneCommand::FileSaveMenu), fileEnabled})
        .Add({ShortCutOf(Qt::Key_O, Qt::ControlModifier), trigger(DrovaneCommand::FileOpenMenu), generalEnabled})
        .Add({ShortCutOf(Qt::Key_F1, Qt::NoModifier), trigger(DrovaneCommand::HelpContentsMenu), generalEnabled})
        .Add({ShortCutOf(Qt::Key_Z, Qt::ControlModifier), trigger(DrovaneCommand::EditUndoMenu), undoEnabled})
        .Add({ShortCutOf(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), trigger(DrovaneCommand::EditRedoMenu), undoEnabled});
    m_playerShortCuts.Add({ShortCutOf(Qt::Key_Right, Qt::ControlModifier), trigger(DrovaneCommand::FlashNextFrameButton), playerEnabled})
        .Add({ShortCutOf(Qt::Key_Left, Qt::ControlModifier), trigger(DrovaneCommand::FlashPrevFrameButton), playerEnabled})
        .Add({ShortCutOf(Qt::Key_Return, Qt::ControlModifier), [this](QObject*) { DoFlashPlayStop(); }, playerEnabled})
        .Add({ShortCutOf(Qt::Key_Enter, Qt::ControlModifier), [this](QObject*) { DoFlashPlayStop(); }, playerEnabled});
    const std::pair<int, DrovaneCommand> letters[] = {
        {Qt::Key_V, DrovaneCommand::DrawSelectButton}, {Qt::Key_N, DrovaneCommand::DrawLineButton}, {Qt::Key_A, DrovaneCommand::DrawArrowButton},
        {Qt::Key_R, DrovaneCommand::DrawRectangleButton}, {Qt::Key_O, DrovaneCommand::DrawEllipseButton}, {Qt::Key_P, DrovaneCommand::DrawPolyLineButton},
        {Qt::Key_Y, DrovaneCommand::DrawFreeDrawButton}, {Qt::Key_M, DrovaneCommand::DrawMarkerButton}, {Qt::Key_I, DrovaneCommand::DrawPictureButton},
        {Qt::Key_T, DrovaneCommand::DrawTextButton}};
    for (auto [key, name] : letters)
        m_drawShortCuts.Add({ShortCutOf(key, Qt::NoModifier),
                             [this](QObject* sender) { DrawButtonClick(qobject_cast<QAction*>(sender)); }, drawEnabled,
                             Action(name)});
}

// ============================================================== small helpers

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
    m_statusLabel->repaint();
}

QString TMainForm::StatusText() const
{
    return m_statusLabel->text();
}

bool TMainForm::StatusProgressVisible() const
{
    return m_progress->isVisibleTo(const_cast<TMainForm*>(this));
}

void TMainForm::UpdateStatusProgress(std::int64_t current, std::int64_t total)
{
    if (total <= 0)
        return;
    const int scaled = static_cast<int>(std::clamp<std::int64_t>(current * 1000 / total, 0, 1000));
    m_progress->setMaximum(1000);
    m_progress->setValue(scaled);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TMainForm::CanShowHints() const
{
    return !m_manager.GetEnabled() || m_manager.GetStatus() == GMS_IDLE;
}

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
    return w && (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
                 || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w));
}

bool TMainForm::IsFlashFileLocked() const
{
    return m_lock.IsOpen() && m_info.IsValid();
}

void TMainForm::LockFlashFile()
{
    if (!m_lock.IsOpen() && m_info.IsValid())
        m_lock.Open(m_info.Path);
}

void TMainForm::UnlockFlashFileIfLocked()
{
    m_lock.Close();
}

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

void TMainForm::SuspendFlashMonitorTimer()
{
    m_timerWasRunning = m_timer.isActive();
    m_timer.stop();
}

void TMainForm::RestoreFlashMonitorTimerState()
{
    if (m_timerWasRunning)
        m_timer.start();
    else
        m_timer.stop();
}

// ============================================================== open, close, save

bool TMainForm::IsFlashLoaded() const
{
    if (!IsValid() || !IsFlashFileLocked())
        return false;
    const bool view = Action(DrovaneCommand::AnnotationSwitchViewButton)->isChecked();
    const bool viewOk = view ? (m_list->isEnabled() && m_glass->isEnabled() && !m_glass->isHidden())
                             : (!m_glass->isEnabled() && m_glass->isHidden() && !m_manager.GetEnabled());
    return m_trackBar->isEnabled() && Action(DrovaneCommand::FlashRewindButton)->isEnabled()
           && (Action(DrovaneCommand::FlashPlayButton)->isEnabled() != Action(DrovaneCommand::FlashStopButton)->isEnabled())
           && Action(DrovaneCommand::AnnotationSwitchViewButton)->isEnabled() && viewOk;
}

void TMainForm::UpdateCaption(bool Changed)
{
    m_fileContentChanged = Changed && m_info.IsValid();
    if (!m_info.IsValid()) {
        setWindowTitle(kTitle);
        return;
    }
    QString caption = kTitle + QStringLiteral(" - [") + FileNameOf(m_info.Path);
    if (!IsWritableFile(m_info.Path))
        caption += QStringLiteral(" [Read Only]");
    if (m_fileContentChanged)
        caption += QLatin1Char('*');
    setWindowTitle(caption + QLatin1Char(']'));
}

bool TMainForm::GetFlashMovieInfo(const QString& path, TFlashMovieInfo& info)
{
    info.Reset();
    SuspendFlashMonitorTimer();
    SuspendFlashFileLock();
    const std::filesystem::path p = platform::fsPath(path);
    QString reason;
    bool ok = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec))
        reason = QStringLiteral("it doesn't exist.");
    else if (!TFileLock::CanOpen(p, TLockMode::ReadDenyWrite))
        reason = QStringLiteral("it cannot be accessed/read.");
    else if (!info.Get(p))
        reason = QStringLiteral("it hasn't been recognized as\na valid Macromedia Flash file.");
    else if (!TFileLock::CanOpen(p, TLockMode::Exclusive))
        ok = platform::dialogs().message(
                 QStringLiteral("The movie file to be opened is currently in use by another application.\n\n"
                                "By deciding to open it (even if it's read-only), unexpected results may\n"
                                "occur in its content when you'll try to modify and save it while the\n"
                                "other application is using it.\n\n"
                                "                  Are you really sure you want to open it?"),
                 kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No,
                 this)
             == platform::MessageResult::Yes;
    else
        ok = true;
    RestoreFlashFileLockState();
    RestoreFlashMonitorTimerState();
    if (!ok) {
        info.Reset();
        if (!reason.isEmpty())
            Warn(this, QStringLiteral("The specified file could not be opened\nbecause ") + reason);
    }
    return ok;
}

// Reads the whole annotation tag before anything of the open movie is given
// up. A stream that does not read to its end refuses the open: opening with
// part of the annotations and saving later would erase the rest.
std::unique_ptr<TFlashAnnotationQueue> TMainForm::ReadAnnotations(const std::filesystem::path& path, bool& ok)
{
    auto queue = std::make_unique<TFlashAnnotationQueue>();
    queue->GraphicManager = &m_manager;
    ok = false;
    try {
        m_embed.SetMovie(path);
        if (!m_embed.Prepare()) {
            // No tag, or no movie the tag reader knows: only the first is fine.
            ok = !m_embed.TagFound() && m_embed.GetAnnotationStream() != nullptr;
            m_embed.Commit(false);
            if (!ok)
                queue.reset();
            return queue;
        }
        vcl::TMemoryStream* stream = m_embed.GetAnnotationStream();
        if (stream) {
            stream->Rewind();
            // Bytes after the last record are no annotation's: ignored.
            if (stream->Size() != 0)
                queue->LoadFromStream(*stream);
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    m_embed.Commit(false);
    if (!ok)
        queue.reset();
    return queue;
}

bool TMainForm::LoadFlashFile(const QString& path)
{
    if (path.isEmpty()) {
        CloseFlashFile();
    } else {
        const QString absolute = platform::fromFsPath(AbsolutePath(path));
        EnterBusyState();
        m_progress->setValue(0);
        m_progress->show();
        SetStatusText(QStringLiteral("Loading..."));
        // A save that was cut off while it wrote this movie in place is finished first.
        platform::finishInterruptedWrites(platform::fsPath(absolute));
        TFlashMovieInfo info;
        bool ok = GetFlashMovieInfo(absolute, info);
        bool unreadable = false;
        std::unique_ptr<TFlashAnnotationQueue> queue;
        if (ok) {
            SuspendFlashMonitorTimer();
            queue = ReadAnnotations(info.Path, ok);
            RestoreFlashMonitorTimerState();
            unreadable = !ok;
            // The movie itself plays: offered without its annotations, which
            // stay in the file untouched since it cannot be saved then.
            // A movie that cannot take annotations at all says why.
            const QString why = m_embed.MovieFault().empty()
                                    ? QStringLiteral("The annotations of this movie could not be read (they are damaged).")
                                    : QStringLiteral("This movie cannot keep annotations because ")
                                          + QString::fromStdString(m_embed.MovieFault()) + QLatin1Char('.');
            if (unreadable)
                ok = platform::dialogs().message(
                         why
                             + QStringLiteral("\n\nWould you like to open it to play it without them? It cannot be saved\n"
                                              "then, so the annotations stay in the file as they are."),
                         kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo,
                         platform::MessageResult::No, this)
                     == platform::MessageResult::Yes;
            if (ok && unreadable) {
                queue = std::make_unique<TFlashAnnotationQueue>();
                queue->GraphicManager = &m_manager;
            }
        }
        if (ok) {
            if (m_info.IsValid())
                CloseFlashFile();
            m_info = info;
            m_queue = std::move(queue);
            m_annotationsUnreadable = unreadable;
            // What a save killed before its rename left beside the movie.
            platform::removeStalePartialFiles(m_info.Path);
            FillAnnotationList();
            m_openDir = platform::fromFsPath(AbsolutePath(absolute).parent_path());
            m_pictureDir = m_openDir;
            UpdateCaption(false);
            ResetFlashControl();
            LockFlashFile();
            NoteFileState();
            AddRecentFile(absolute);
            m_timer.setInterval(Drovane::FlashMonitorInterval(m_info.FrameRate));
            m_timer.start();
        }
        m_progress->hide();
        SetStatusText(QString());
        LeaveBusyState();
        if (!ok)
            return false;
    }
    const bool loaded = m_info.IsValid();
    EnableFileCommands(loaded);
    m_trackBar->setEnabled(loaded);
    QAction* view = Action(DrovaneCommand::AnnotationSwitchViewButton);
    view->setEnabled(loaded);
    view->setChecked(loaded && !m_annotationsUnreadable);
    EnableFlashControlToolBar(loaded);
    DoAnnotationSwitchView();
    if (loaded) {
        Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
        Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
        DoFlashStop(false);
    }
    return true;
}

void TMainForm::CloseFlashFile()
{
    m_timer.stop();
    if (m_flash)
        m_flash->Stop();
    UnlockFlashFileIfLocked();
    m_embed.SetMovie({}); // lets go of a compressed movie's plain copy
    m_info.Reset();
    m_annotationsUnreadable = false;
    m_fileContentChanged = false;
    setWindowTitle(kTitle);
    ResetFlashControl();
    m_lastAnnotation = nullptr;
    m_calledBySync = false;
    m_lastFramePos = -1;
    m_wasPlaying = false;
    {
        const QSignalBlocker block(m_list);
        m_list->setRowCount(0);
    }
    m_manager.CancelCurrentOperation(true);
    m_manager.Clear(true);
    m_queue->Clear();
    m_runtimeErrorsHandled = false;
    SetMemoText(QString());
    ResetUndo();
}

void TMainForm::FillAnnotationList()
{
    const QSignalBlocker block(m_list);
    m_list->setRowCount(0);
    m_list->setRowCount(m_queue->Length());
    for (int i = 0; i < m_queue->Length(); ++i) {
        const TFlashAnnotation& a = (*m_queue)[i];
        m_list->setItem(i, 0, new QTableWidgetItem(QString::number(a.Position + 1)));
        m_list->setItem(i, 1, DescriptionItem(a.Description));
    }
}

void TMainForm::EnableFileCommands(bool on)
{
    for (DrovaneCommand name : {DrovaneCommand::FileSaveMenu, DrovaneCommand::FileSaveAsMenu})
        Action(name)->setEnabled(on && !m_annotationsUnreadable);
    Action(DrovaneCommand::FilePrintMenu)->setEnabled(on);
}

bool TMainForm::QuerySaveChanges(bool& FileSaved, bool CanCancel)
{
    FileSaved = !m_fileContentChanged;
    if (m_info.IsValid()) {
        DoFlashStop(false);
        SuspendFlashMonitorTimer();
        if (m_fileContentChanged) {
            const auto answer = platform::dialogs().message(
                kSaveQuestion, kTitle, platform::MessageIcon::Question,
                CanCancel ? platform::MessageButtons::YesNoCancel : platform::MessageButtons::YesNo,
                platform::MessageResult::None, this);
            if (answer == platform::MessageResult::No) {
                UpdateCaption(false);
            } else if (answer == platform::MessageResult::Yes) {
                DoFileSave();
                FileSaved = !m_fileContentChanged;
                if (!FileSaved && !CanCancel)
                    UpdateCaption(false);
            } else if (!CanCancel) {
                UpdateCaption(false);
            }
        }
        RestoreFlashMonitorTimerState();
    }
    return !m_fileContentChanged;
}

void TMainForm::DoFileOpen()
{
    bool saved = true;
    if (!QuerySaveChanges(saved, true))
        return;
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Choose a Macromedia Flash movie to open");
    request.filter = kMovieFilter;
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = m_openDir;
    if (m_info.IsValid())
        request.fileName = Q(m_info.Path);
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().openFile(request);
    RestoreFlashMonitorTimerState();
    if (chosen.accepted()) {
        // The dialog spells a name that is not UTF-8 with U+FFFD.
        if (!LoadFlashFile(platform::resolveReplacedName(chosen.file())))
            UpdateCaption(!saved);
    } else if (m_info.IsValid()) {
        UpdateCaption(!saved);
    }
}

void TMainForm::OpenDroppedFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const QString first = platform::resolveReplacedName(paths.front());
    // Opened once the drop is over, like a posted message.
    QMetaObject::invokeMethod(this, [this, first] {
        bool saved = true;
        if (QuerySaveChanges(saved, true) && !LoadFlashFile(first))
            UpdateCaption(!saved);
    }, Qt::QueuedConnection);
}

void TMainForm::MRUFileListMRUItemClick(const QString& path)
{
    if (path.isEmpty())
        return;
    m_recentFiles.removeAll(path);
    RebuildRecentMenu();
    bool saved = true;
    if (QuerySaveChanges(saved, true) && !LoadFlashFile(path))
        UpdateCaption(!saved);
}

bool TMainForm::DoFileSave()
{
    if (!m_info.IsValid() || m_annotationsUnreadable)
        return false;
    if (!IsWritableFile(m_info.Path)) {
        DoFileSaveAs();
        return !m_fileContentChanged;
    }
    if (!m_fileContentChanged)
        return true;
    if (!ReconcileWithFile())
        return false;
    EnterBusyState();
    m_progress->setValue(0);
    m_progress->show();
    SetStatusText(QStringLiteral("Saving..."));
    SuspendFlashMonitorTimer();
    if (m_lastAnnotation) {
        StoreMemoText();
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    }
    vcl::TMemoryStream annotations;
    m_queue->SaveToStream(annotations);
    UnlockFlashFileIfLocked();
    const TSaveFault fault = m_embed.WriteAnnotations(m_info.Path, annotations.Bytes());
    LockFlashFile();
    const bool ok = fault.ok();
    if (ok) {
        UpdateCaption(false);
        NoteFileState();
    } else {
        ReportSaveFault(fault);
    }
    RestoreFlashMonitorTimerState();
    m_progress->hide();
    SetStatusText(QString());
    LeaveBusyState();
    return ok;
}

void TMainForm::ReportSaveFault(const TSaveFault& fault)
{
    switch (fault.kind) {
    case TSaveFault::Kind::None: return;
    case TSaveFault::Kind::KeptCopy:
        Warn(this, QStringLiteral("The movie could not be saved completely: ")
                       + QString::fromLocal8Bit(fault.detail.c_str()) + QStringLiteral("."));
        return;
    case TSaveFault::Kind::Movie:
        Warn(this, QStringLiteral("The movie could not be saved because ") + QString::fromStdString(fault.detail)
                       + QStringLiteral(".\n\nThe file was left as it was."));
        return;
    case TSaveFault::Kind::Place:
        Warn(this, QStringLiteral(
                       "The movie could not be saved to the specified location, because that\n"
                       "location either doesn't exist anymore or it's not accessible for writing.\n\n"
                       "Please make sure the destination file exists and it's not in use by another\n"
                       "application, or try saving it to another destination (use 'File Save As')."));
        return;
    }
}

TMainForm::TFileStamp TMainForm::StampOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {std::int64_t(st.st_dev), std::int64_t(st.st_ino), std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec),
            std::int64_t(st.st_mtim.tv_nsec)};
}

void TMainForm::NoteFileState()
{
    m_stampPath = m_info.Path;
    m_fileStamp = StampOf(m_info.Path);
    m_fileAnnotations.clear();
    if (m_annotationsUnreadable)
        return;
    // The queue holds every object now but the shown annotation's, which
    // the manager holds (a save has just copied them into it).
    TMemoryStream stream;
    if (m_lastAnnotation)
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    m_queue->SaveToStream(stream);
    m_fileAnnotations = stream.TakeBytes();
}

bool TMainForm::ReconcileWithFile()
{
    // Another file (Save As), or the file as this window left it.
    if (m_stampPath != m_info.Path || StampOf(m_info.Path) == m_fileStamp)
        return true;
    const auto answer = platform::dialogs().message(
        QStringLiteral("The movie file has been changed on disk since it was opened here (perhaps by another\n"
                       "Drovane window), and saving now would replace the annotations saved there.\n\n"
                       "Yes: merge them with the ones here, then save (nothing of either is lost).\n"
                       "No: save only the ones here, replacing those saved there.\n"
                       "Cancel: do not save."),
        kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel, platform::MessageResult::Yes,
        this);
    if (answer == platform::MessageResult::No)
        return true;
    if (answer != platform::MessageResult::Yes)
        return false;
    bool ok = false;
    SuspendFlashMonitorTimer();
    UnlockFlashFileIfLocked();
    std::unique_ptr<TFlashAnnotationQueue> theirs = ReadAnnotations(m_info.Path, ok);
    LockFlashFile();
    RestoreFlashMonitorTimerState();
    if (!ok || !theirs) {
        Warn(this, QStringLiteral("The annotations saved in the file could not be read, so they cannot be merged.\n"
                                  "The file was left as it is."));
        return false;
    }
    TFlashAnnotationQueue base;
    base.GraphicManager = &m_manager;
    try {
        if (!m_fileAnnotations.empty()) {
            TMemoryStream stream(m_fileAnnotations);
            base.LoadFromStream(stream);
        }
        // The shown annotation's objects go back into it for the merge; the
        // frame's annotation is shown again afterwards.
        if (m_lastAnnotation) {
            StoreMemoText();
            m_manager.CancelCurrentOperation(true);
            m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
            m_lastAnnotation = nullptr;
        }
        MergeAnnotations(*m_queue, base, *theirs, &m_manager);
    } catch (...) {
        Warn(this, QStringLiteral("The annotations could not be merged. The file was left as it is."));
        return false;
    }
    FillAnnotationList();
    m_manager.Clear(true);
    m_lastFramePos = -1;
    if (AnnotationViewEnabled())
        SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), false);
    return true;
}

void TMainForm::DoFileSaveAs()
{
    if (!m_info.IsValid() || m_annotationsUnreadable)
        return;
    const std::filesystem::path oldPath = m_info.Path;
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Save '") + FileNameOf(oldPath) + QStringLiteral("' As");
    request.filter = kMovieFilter;
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = Q(oldPath.parent_path());
    request.fileName = Q(oldPath);
    request.confirmOverwrite = true;
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().saveFile(request);
    RestoreFlashMonitorTimerState();
    if (!chosen.accepted())
        return;
    const std::filesystem::path newPath = AbsolutePath(chosen.file());
    // One file under two names (or the same name) is written in place;
    // names that differ only in letter case are two files here.
    std::error_code ec;
    const bool same = newPath == oldPath || std::filesystem::equivalent(newPath, oldPath, ec);
    // The dialog's "replace?" does not say that the file is protected:
    // its protection goes only after a question that says so.
    if (std::filesystem::exists(newPath, ec) && !IsWritableFile(newPath)
        && platform::dialogs().message(
               QStringLiteral("'") + FileNameOf(newPath)
                   + QStringLiteral("' is read-only.\n\n"
                                    "Saving to it removes its write protection and replaces it.\n\n"
                                    "Do you want to remove the protection and save?"),
               kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No,
               this)
               != platform::MessageResult::Yes)
        return;
    QString error;
    if (!same) {
        if (!CopyWhole(oldPath, newPath))
            error = QStringLiteral("Could not copy '") + platform::displayFileName(Q(oldPath)) + QStringLiteral("'\nto '")
                  + platform::displayFileName(Q(newPath)) + QStringLiteral("'.");
    }
    if (error.isEmpty()) {
        std::filesystem::permissions(newPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        if (ec)
            error = QStringLiteral("Could not remove the read-only attribute\nfor '") + platform::displayFileName(Q(newPath))
                  + QStringLiteral("' file.");
    }
    if (error.isEmpty()) {
        UnlockFlashFileIfLocked();
        m_info.Path = newPath;
        const bool wasChanged = m_fileContentChanged;
        if (!wasChanged)
            m_fileContentChanged = true;
        const bool saved = DoFileSave();
        if (!saved) {
            // The save said why; the window stays on the old file and its lock.
            UnlockFlashFileIfLocked();
            m_info.Path = oldPath;
            LockFlashFile();
            m_fileContentChanged = wasChanged;
            UpdateCaption(wasChanged);
            if (!same)
                std::filesystem::remove(newPath, ec);
            return;
        }
        const int frame = m_flash->FrameNum();
        m_fileContentChanged = false;
        if (LoadFlashFile(Q(newPath)) && frame >= 0 && frame < m_flash->TotalFrames())
            SeekFlashFrame(frame, false);
        return;
    }
    if (!same)
        std::filesystem::remove(newPath, ec);
    Warn(this, QStringLiteral("The file could not be successfuly saved.\nSome error(s) have occured:\n\n") + error);
}

void TMainForm::DoFilePrint()
{
    if (!m_info.IsValid())
        return;
    // The flag holds the frame while the print dialog is open and is
    // cleared on every way out.
    Drovane::DoFilePrint(this, FramePrintJob(), m_filePrinting);
    m_filePrinting = false;
}

TFramePrintJob TMainForm::FramePrintJob()
{
    TFramePrintJob job;
    job.MoviePath = platform::displayFileName(Q(m_info.Path));
    job.Width = m_info.Width;
    job.Height = m_info.Height;
    job.FrameNum = std::max(0, m_flash->FrameNum());
    job.Frame = m_flash->grabFrame();
    job.RenderFrame = [this](const QSize& size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        m_flash->paintPicture(painter, QRectF(image.rect()));
        return image;
    };
    if (m_manager.GetEnabled()) {
        m_manager.SelectObject(nullptr, false);
        job.GraphicManager = &m_manager;
    }
    return job;
}

bool TMainForm::RunAnnotationInfoDialog(TFlashAnnotation& annotation)
{
    return ShowFlashAnnotationInfo(this, annotation);
}

void TMainForm::RunAboutDialog()
{
    ShowAbout(this);
}

void TMainForm::RunOptionsDialog()
{
    ShowOptions(this);
}

// ============================================================== recent files

void TMainForm::LoadRecentFiles()
{
    m_recentFiles.clear();
    platform::SettingsStore store(kSettingsKey);
    for (int i = 1; i <= MRU_MAX_ENTRIES; ++i) {
        const QString key = kRecentFile.nameAt(i);
        if (auto v = store.readString(key); v && !v->isEmpty())
            m_recentFiles << *v;
        else if (auto b = store.readBinary(key); b && !b->isEmpty())
            m_recentFiles << platform::decodeFileName(*b);
    }
    RebuildRecentMenu();
}

void TMainForm::SaveRecentFiles() const
{
    platform::SettingsStore store(kSettingsKey);
    for (int i = 1; i <= MRU_MAX_ENTRIES; ++i) {
        const QString name = kRecentFile.nameAt(i);
        if (i <= m_recentFiles.size() && !platform::hasForeignBytes(m_recentFiles[i - 1])) {
            store.writeString(name, m_recentFiles[i - 1]);
        } else if (i <= m_recentFiles.size()) {
            // Names that are not UTF-8 are kept as their bytes.
            const std::string bytes = platform::encodeFileName(m_recentFiles[i - 1]).toStdString();
            store.writeBinary(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
        else
            store.deleteValue(name);
    }
}

void TMainForm::AddRecentFile(const QString& path)
{
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > MRU_MAX_ENTRIES)
        m_recentFiles.removeLast();
    RebuildRecentMenu();
}

void TMainForm::RebuildRecentMenu()
{
    m_mruMenu->clear();
    int n = 1;
    for (const QString& path : m_recentFiles) {
        QAction* a = m_mruMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(platform::displayFileName(path)));
        connect(a, &QAction::triggered, this, [this, path] {
            if (m_manager.GetStatus() == GMS_IDLE)
                QMetaObject::invokeMethod(this, [this, path] { MRUFileListMRUItemClick(path); }, Qt::QueuedConnection);
        });
    }
    m_mruMenu->setEnabled(!m_recentFiles.isEmpty());
}

// ============================================================== player

void TMainForm::ResetFlashControl()
{
    const bool movie = m_info.IsValid();
    m_glass->SetTargetControl(nullptr);
    delete m_transport;
    m_transport = nullptr;
    delete m_flash;
    m_flash = new TShockwaveFlash(m_flashPanel);
    m_flash->setObjectName(QStringLiteral("Flash"));
    if (m_scriptBudgetMs > 0)
        m_flash->setScriptBudgetMs(m_scriptBudgetMs);
    m_flash->hide();
    m_flash->lower();
    m_flash->setFocusPolicy(Qt::NoFocus);
    m_flash->setMenu(false);
    m_flash->setQuality(1);
    m_flash->setQuality2(QStringLiteral("High"));
    m_flash->setScale(QStringLiteral("ShowAll"));
    m_flash->setScaleMode(0);
    m_flash->setWMode(QStringLiteral("Window"));
    m_flash->setBackgroundColor(0);
    m_flash->setBackgroundColor(-1);
    m_glass->SetTargetControl(new TFlashPaintSource(m_flash, m_flash));
    connect(m_flash, &TShockwaveFlash::filesDropped, this, &TMainForm::OpenDroppedFiles);
    QColor colour = palette().color(QPalette::Window);
    if (movie) {
        SetPlayerMovie(*m_flash, m_info.Path);
        const std::uint32_t c = m_info.BackgroundColor;
        colour = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    } else {
        m_flash->setMovie(QStringLiteral(":"));
        m_flash->Stop();
    }
    m_flash->setLoop(false);
    m_flash->setBackgroundColor(0);
    m_flash->setBackgroundColor(static_cast<int>(colour.rgb() & 0xFFFFFF));
    QPalette pal = m_leftTopPanel->palette();
    pal.setColor(QPalette::Window, colour);
    m_leftTopPanel->setPalette(pal);
    m_flash->show();
    m_glass->raise();
    m_transport = new vcl::TPlayerTransport(m_flash, m_trackBar, m_frameEdit, this);
    {
        const QSignalBlocker block(m_trackBar);
        m_trackBar->setMaximum(movie ? std::max(0, m_flash->TotalFrames() - 1) : 0);
    }
    UpdateFlashLayout();
}

void TMainForm::UpdateFlashLayout()
{
    const QRect area = m_leftTopPanel->rect();
    QRect r = area;
    if (m_info.IsValid())
        r = FitRect(area, double(m_info.Width) / double(m_info.Height));
    m_flashPanel->setGeometry(r);
    const QRect inner = m_flashPanel->contentsRect();
    if (m_flash)
        m_flash->setGeometry(inner);
    m_glass->setGeometry(inner);
}

bool TMainForm::CheckFlashRuntimeErrors()
{
    if (!m_info.IsValid() || !m_flash)
        return false;
    const bool broken = m_flash->FrameNum() == -1 || m_flash->TotalFrames() <= 0;
    if (broken && !m_runtimeErrorsHandled) {
        m_runtimeErrorsHandled = true;
        m_timer.stop();
        Warn(this, QStringLiteral("Although the currently loaded movie is technically\n"
                                  "recognized as a valid Macromedia Flash file, it has\n"
                                  "just produced runtime error(s), possibly caused by\n"
                                  "some 'ActionScript'-s (i.e. syntax errors or external\n"
                                  "object references that could not be loaded or found).\n\n"
                                  "            The current movie will be closed.\n"
                                  "   Please save the changes you may have made."));
        CloseBrokenFlashFile(false);
    }
    return broken;
}

void TMainForm::CloseBrokenFlashFile(bool CanCancel)
{
    bool saved = true;
    // The movie no longer plays: its frames cannot be followed while saving.
    m_lastFramePos = -1;
    QuerySaveChanges(saved, CanCancel);
    m_fileContentChanged = false;
    LoadFlashFile(QString());
}

bool TMainForm::IsFlashPlaying() const
{
    return !Action(DrovaneCommand::FlashPlayButton)->isEnabled() && Action(DrovaneCommand::FlashStopButton)->isEnabled();
}

bool TMainForm::AnnotationViewEnabled() const
{
    return Action(DrovaneCommand::AnnotationSwitchViewButton)->isChecked();
}

bool TMainForm::MustHoldFrame() const
{
    if (m_filePrinting)
        return true;
    if (!AnnotationViewEnabled() || !m_manager.GetEnabled())
        return false;
    if (m_manager.GetStatus() != GMS_IDLE)
        return true;
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == this
           && (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus));
}

void TMainForm::FlashMonitorTimerTick()
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    if (MustHoldFrame()) {
        if (m_lastFramePos >= 0) {
            m_flash->setFrameNum(m_lastFramePos);
            DoFlashStop(false);
        }
        return;
    }
    const bool playing = m_flash->Playing();
    if (playing == m_wasPlaying)
        SyncGUIWithCurrentFrame(false);
    else if (playing)
        DoFlashPlay();
    else
        DoFlashStop(false);
    m_wasPlaying = playing;
}

bool TMainForm::SeekFlashFrame(int FramePos, bool FromList)
{
    if (FramePos < 0 || FramePos >= m_flash->TotalFrames())
        return false;
    m_flash->setFrameNum(FramePos);
    DoFlashStop(FromList);
    return m_flash->FrameNum() == FramePos;
}

void TMainForm::DoFlashRewind()
{
    if (CheckFlashRuntimeErrors())
        return;
    m_flash->Rewind();
    DoFlashStop(false);
}

void TMainForm::DoFlashPrevFrame()
{
    if (CheckFlashRuntimeErrors())
        return;
    int f = m_flash->FrameNum();
    while (f > 0) {
        --f;
        m_flash->setFrameNum(f);
        if (m_flash->FrameNum() == f)
            break;
    }
    if (IsFlashPlaying())
        m_flash->Play();
    else
        SyncGUIWithCurrentFrame(false);
}

void TMainForm::DoFlashNextFrame()
{
    if (CheckFlashRuntimeErrors())
        return;
    int f = m_flash->FrameNum();
    while (++f < m_flash->TotalFrames()) {
        m_flash->setFrameNum(f);
        if (m_flash->FrameNum() == f)
            break;
    }
    if (IsFlashPlaying())
        m_flash->Play();
    else
        SyncGUIWithCurrentFrame(false);
}

void TMainForm::DoFlashLastFrame()
{
    if (CheckFlashRuntimeErrors())
        return;
    m_flash->setFrameNum(m_flash->TotalFrames() - 1);
    DoFlashStop(false);
}

void TMainForm::DoFlashPlay()
{
    if (CheckFlashRuntimeErrors())
        return;
    // The list takes the focus from the memo, so the poll does not hold the frame.
    if (AnnotationViewEnabled())
        SelectAnnotationItem(-1);
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(false);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(true);
    m_flash->Play();
    m_wasPlaying = true;
    SyncGUIWithCurrentFrame(false);
}

void TMainForm::DoFlashStop(bool FromList)
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
    if (AnnotationViewEnabled())
        UpdateAnnotationCommands();
    m_flash->Stop();
    m_wasPlaying = false;
    SyncGUIWithCurrentFrame(FromList);
}

void TMainForm::DoFlashPlayStop()
{
    if (IsFlashPlaying())
        Action(DrovaneCommand::FlashStopButton)->trigger();
    else
        Action(DrovaneCommand::FlashPlayButton)->trigger();
}

void TMainForm::DoFlashZoomIn()
{
    if (AnnotationViewEnabled() || m_zoomDepth >= FLASH_MAX_ZOOM_DEPTH)
        return;
    ++m_zoomDepth;
    m_flash->Zoom(80);
    EnableZoomButtons();
}

void TMainForm::DoFlashZoomOut()
{
    if (AnnotationViewEnabled() || m_zoomDepth <= 0)
        return;
    --m_zoomDepth;
    if (m_zoomDepth == 0)
        DoFlashZoomAll();
    else
        m_flash->Zoom(125);
    EnableZoomButtons();
}

void TMainForm::DoFlashZoomAll()
{
    m_zoomDepth = 0;
    if (m_flash)
        m_flash->Zoom(0);
    EnableZoomButtons();
}

// Zoom works in normal view only: in annotation view the drawing would no
// longer lie over the frame it was drawn on.
void TMainForm::EnableZoomButtons()
{
    const bool on = m_info.IsValid() && !m_runtimeErrorsHandled && !AnnotationViewEnabled();
    Action(DrovaneCommand::FlashZoomInButton)->setEnabled(on && m_zoomDepth < FLASH_MAX_ZOOM_DEPTH);
    Action(DrovaneCommand::FlashZoomOutButton)->setEnabled(on && m_zoomDepth > 0);
    Action(DrovaneCommand::FlashZoomAllButton)->setEnabled(on);
}

void TMainForm::EnableFlashControlToolBar(bool on)
{
    for (QAction* a : m_flashControlToolBar->actions())
        a->setEnabled(on);
    EnableZoomButtons();
}

void TMainForm::StyleNewObject(TGraphicObject& object) const
{
    // The library's 1-pixel black vanishes on dark movies: a pen that
    // stands out from the movie's background, wide enough to see.
    const std::uint32_t c = m_info.BackgroundColor;
    const int luma = (299 * int(c & 0xFF) + 587 * int((c >> 8) & 0xFF) + 114 * int((c >> 16) & 0xFF)) / 1000;
    const TColor ink = luma < 128 ? TColor(0x00FFFF) : clRed; // yellow on dark, red on light
    TProperties p(object.FProp);
    switch (object.GetType()) {
    case GOT_MARKER:
    case GOT_PICTURE:
        return; // the marker's band and a picture keep their own look
    case GOT_TEXT:
        if (p.Font)
            p.Font->Color = ink;
        break;
    default:
        p.PenColor = ink;
        p.PenWidth = std::max(p.PenWidth, 3);
        break;
    }
    object.SetProperties(p);
}

void TMainForm::EnableDrawToolBar(bool on)
{
    // In annotation view the tools stay usable on a frame without an
    // annotation: the first object drawn there creates it.
    const bool tools = on || (AnnotationViewEnabled() && m_info.IsValid() && !m_annotationsUnreadable);
    for (QAction* a : m_drawGroup->actions())
        a->setEnabled(tools);
    Action(DrovaneCommand::DrawSelectButton)->setChecked(true);
    m_manager.SetEnabled(on);
    m_manager.SetTool(GMT_FIRST);
    UpdateUndoCommands();
}

void TMainForm::SetAnnotationView(bool on)
{
    QAction* view = Action(DrovaneCommand::AnnotationSwitchViewButton);
    if (view->isEnabled() && view->isChecked() != on) {
        view->setChecked(on);
        DoAnnotationSwitchView();
    }
}

void TMainForm::DoAnnotationSwitchView()
{
    if (m_info.IsValid() && (m_runtimeErrorsHandled || !m_flash || m_flash->TotalFrames() <= 0))
        return;
    m_manager.CancelCurrentOperation(true);
    if (m_annotationsUnreadable) {
        Action(DrovaneCommand::AnnotationSwitchViewButton)->setChecked(false);
        SetStatusText(QStringLiteral("The annotations of this movie could not be read."));
    }
    if (AnnotationViewEnabled()) {
        DoFlashZoomAll();
        m_list->setEnabled(true);
        m_glass->setEnabled(true);
        m_glass->show();
        m_glass->raise();
        if (m_info.IsValid())
            SyncAnnotationWithFrame(m_trackBar->value(), false);
    } else {
        m_list->setEnabled(false);
        m_memo->setEnabled(false);
        EnableDrawToolBar(false);
        m_glass->setEnabled(false);
        m_glass->hide();
        ClearListSelection();
        DoFlashZoomAll();
    }
    UpdateAnnotationCommands();
}

void TMainForm::SyncGUIWithCurrentFrame(bool FromList)
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    const int f = m_flash->FrameNum();
    if (f < 0 || f == m_lastFramePos)
        return;
    m_lastFramePos = f;
    m_transport->setBarQuietly(f);
    m_transport->showFrame(f);
    m_frameEdit->repaint();
    Action(DrovaneCommand::FlashPrevFrameButton)->setEnabled(f != m_trackBar->minimum());
    Action(DrovaneCommand::FlashNextFrameButton)->setEnabled(f != m_trackBar->maximum());
    if (AnnotationViewEnabled())
        SyncAnnotationWithFrame(f, FromList);
}

void TMainForm::SetMemoText(const QString& text)
{
    m_settingMemo = true;
    m_memo->setPlainText(text);
    m_memoShown = m_memo->toPlainText();
    m_settingMemo = false;
}

void TMainForm::StoreMemoText()
{
    // A text the user did not edit keeps its stored bytes, whatever their
    // encoding and line breaks.
    const QString text = m_memo->toPlainText();
    if (m_lastAnnotation && text != m_memoShown) {
        m_lastAnnotation->Text = StoredTextOf(text, m_lastAnnotation->Text);
        m_memoShown = text;
    }
}

void TMainForm::ClearListSelection()
{
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
}

void TMainForm::SyncAnnotationWithFrame(int FramePos, bool FromList)
{
    if (FramePos < 0)
        return;
    const bool wasShown = m_lastAnnotation != nullptr;
    if (m_lastAnnotation) {
        StoreMemoText();
        m_manager.CancelCurrentOperation(true);
        m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
    }
    int index = -1;
    if (FromList) {
        const auto rows = m_list->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            index = rows.front().row();
    } else {
        index = m_queue->FindIndex(FramePos);
    }
    if (index < 0) {
        ClearListSelection();
        UpdateAnnotationCommands();
        if (wasShown)
            m_manager.Clear(true);
        EnableDrawToolBar(false);
        m_memo->setEnabled(false);
        SetMemoText(QString());
        m_lastAnnotation = nullptr;
        ResetUndo();
        return;
    }
    m_lastAnnotation = &(*m_queue)[index];
    if (!FromList) {
        m_calledBySync = true;
        SelectAnnotationItem(index);
        m_calledBySync = false;
    }
    SetMemoText(MemoTextOf(m_lastAnnotation->Text));
    m_manager.MoveObjectsFrom(m_lastAnnotation->Objects, true);
    ResetUndo();
}

// ============================================================== annotations

void TMainForm::UpdateAnnotationCommands()
{
    const bool view = AnnotationViewEnabled() && m_info.IsValid();
    const int n = m_list->rowCount();
    const auto rows = m_list->selectionModel()->selectedRows();
    const int i = rows.isEmpty() ? -1 : rows.front().row();
    auto set = [this](DrovaneCommand name, bool on) { Action(name)->setEnabled(on); };
    set(DrovaneCommand::AnnotationNextButton, view && NextAnnotationRow() >= 0);
    set(DrovaneCommand::AnnotationPrevButton, view && PrevAnnotationRow() >= 0);
    set(DrovaneCommand::AnnotationNewButton, view && i < 0);
    set(DrovaneCommand::AnnotationInfoButton, view && i >= 0);
    set(DrovaneCommand::AnnotationDeleteButton, view && i >= 0);
    set(DrovaneCommand::AnnotationDeleteAllButton, view && n > 0);
}

void TMainForm::SelectAnnotationItem(int row)
{
    if (isVisible())
        m_list->setFocus();
    const auto rows = m_list->selectionModel()->selectedRows();
    const int selected = rows.isEmpty() ? -1 : rows.front().row();
    if (row < 0)
        row = selected;
    if (row < 0 || row >= m_list->rowCount())
        return;
    if (row == selected)
        AnnotationListViewSelectItem(row);
    else
        m_list->selectRow(row);
}

void TMainForm::AnnotationListViewSelectItem(int row)
{
    if (!AnnotationViewEnabled() || row < 0 || row >= m_queue->Length())
        return;
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    UpdateAnnotationCommands();
    EnableDrawToolBar(true);
    m_memo->setEnabled(true);
    if (m_calledBySync) {
        m_calledBySync = false;
        return;
    }
    const int frame = (*m_queue)[row].Position;
    // The same frame: the player does not move, so show the annotation here.
    if (frame == m_flash->FrameNum()) {
        m_flash->Stop();
        Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
        Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
        m_wasPlaying = false;
        if (m_lastAnnotation != &(*m_queue)[row])
            SyncAnnotationWithFrame(frame, true);
        return;
    }
    if (SeekFlashFrame(frame, true))
        return;
    // The player cannot show that frame (an annotation past the movie's
    // end): the annotation is shown over the frame the player holds, so it
    // can be read, edited and deleted by itself. The next frame change puts
    // its objects back into it.
    m_flash->Stop();
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
    m_wasPlaying = false;
    if (m_lastAnnotation != &(*m_queue)[row])
        SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), true);
    UpdateAnnotationCommands();
    SetStatusText(QStringLiteral("Frame #%1 is past the end of the movie (%2 frames).")
                      .arg(frame + 1)
                      .arg(m_flash->TotalFrames()));
}

void TMainForm::SelectLastAnnotationIfNone()
{
    if (!m_list->selectionModel()->hasSelection() && m_list->rowCount() > 0)
        SelectAnnotationItem(m_list->rowCount() - 1);
}

// From a selected row its neighbour; from a frame without annotation the
// nearest annotation after (or before) the player's frame.
int TMainForm::NextAnnotationRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.front().row() + 1 < m_queue->Length() ? rows.front().row() + 1 : -1;
    const int f = m_flash ? m_flash->FrameNum() : -1;
    for (int i = 0; i < m_queue->Length(); ++i)
        if ((*m_queue)[i].Position > f)
            return i;
    return -1;
}

int TMainForm::PrevAnnotationRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.front().row() - 1;
    const int f = m_flash ? m_flash->FrameNum() : -1;
    for (int i = m_queue->Length() - 1; i >= 0; --i)
        if ((*m_queue)[i].Position < f)
            return i;
    return -1;
}

void TMainForm::DoAnnotationNext()
{
    if (const int row = NextAnnotationRow(); row >= 0)
        SelectAnnotationItem(row);
}

void TMainForm::DoAnnotationPrev()
{
    if (const int row = PrevAnnotationRow(); row >= 0)
        SelectAnnotationItem(row);
}

void TMainForm::DoAnnotationNew()
{
    if (m_lastAnnotation || !Action(DrovaneCommand::AnnotationNewButton)->isEnabled())
        return;
    const int f = m_flash->FrameNum();
    if (f < 0 || m_queue->FindIndex(f) >= 0)
        return;
    TFlashAnnotation& a = m_queue->Add(f, "Frame " + std::to_string(f + 1));
    const int i = m_queue->FindIndex(f);
    {
        const QSignalBlocker block(m_list);
        m_list->insertRow(i);
        m_list->setItem(i, 0, new QTableWidgetItem(QString::number(f + 1)));
        m_list->setItem(i, 1, DescriptionItem(a.Description));
    }
    m_calledBySync = true;
    SelectAnnotationItem(i);
    m_calledBySync = false;
    SyncAnnotationWithFrame(f, true);
    UpdateCaption(true);
}

void TMainForm::DoAnnotationInfo()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_lastAnnotation)
        return;
    const int i = rows.front().row();
    TFlashAnnotation& a = (*m_queue)[i];
    const std::string before = a.Description;
    if (RunAnnotationInfoDialog(a) && a.Description != before) {
        m_list->item(i, 1)->setText(vcl::TextFrom8Bit(a.Description));
        UpdateCaption(true);
    }
}

void TMainForm::DoAnnotationDelete()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_lastAnnotation)
        return;
    const int i = rows.front().row();
    const auto answer = platform::dialogs().message(
        QStringLiteral("Are you sure you want to delete\nthe annotation for the frame #")
            + QString::number((*m_queue)[i].Position + 1) + QStringLiteral(" ?"),
        kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No, this);
    if (answer != platform::MessageResult::Yes)
        return;
    // The manager holds the shown annotation's objects: they go only when
    // that is the one deleted; any other takes its own list with it.
    const bool shownDeleted = &(*m_queue)[i] == m_lastAnnotation;
    if (shownDeleted) {
        m_manager.CancelCurrentOperation(true);
        m_manager.Clear(true);
        m_lastAnnotation = nullptr;
        ResetUndo();
    }
    m_queue->DeleteIndex(i);
    {
        const QSignalBlocker block(m_list);
        m_list->removeRow(i);
        m_list->clearSelection();
    }
    const int n = m_list->rowCount();
    if (!shownDeleted) {
        const QSignalBlocker block(m_list);
        m_list->setCurrentCell(m_queue->FindIndex(m_lastAnnotation->Position), 0,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        UpdateAnnotationCommands();
    } else if (n > 0) {
        SelectAnnotationItem(i < n ? i : n - 1);
    } else {
        UpdateAnnotationCommands();
        SetMemoText(QString());
        m_memo->setEnabled(false);
        EnableDrawToolBar(false);
    }
    UpdateCaption(true);
}

void TMainForm::DoAnnotationDeleteAll()
{
    if (m_list->rowCount() == 0)
        return;
    const auto answer = platform::dialogs().message(QStringLiteral("Are you sure you want to delete all annotations?"),
                                                    kTitle, platform::MessageIcon::Warning,
                                                    platform::MessageButtons::YesNo, platform::MessageResult::No, this);
    if (answer != platform::MessageResult::Yes)
        return;
    m_manager.CancelCurrentOperation(true);
    m_manager.Clear(true);
    m_lastAnnotation = nullptr;
    ResetUndo();
    {
        const QSignalBlocker block(m_list);
        m_list->setRowCount(0);
    }
    m_queue->Clear();
    UpdateAnnotationCommands();
    SetMemoText(QString());
    m_memo->setEnabled(false);
    EnableDrawToolBar(false);
    UpdateCaption(true);
}

std::vector<std::uint8_t> TMainForm::ObjectsSnapshot() const
{
    TMemoryStream stream;
    m_manager.SaveToStream(stream);
    return stream.TakeBytes();
}

void TMainForm::RestoreObjects(const std::vector<std::uint8_t>& snapshot)
{
    m_restoring = true;
    try {
        m_manager.CancelCurrentOperation(true);
        m_manager.SelectObject(nullptr, false);
        TMemoryStream stream(snapshot);
        m_manager.LoadFromStream(stream, true);
    } catch (...) {
        m_restoring = false;
        throw;
    }
    m_restoring = false;
    UpdateCaption(true);
}

void TMainForm::SettleUndo()
{
    if (!m_undoPending || m_manager.GetStatus() != GMS_IDLE)
        return;
    m_undoBase = ObjectsSnapshot();
    m_undoPending = false;
    UpdateUndoCommands();
}

void TMainForm::ResetUndo()
{
    m_undo.clear();
    m_redo.clear();
    m_undoPending = false;
    m_undoBase = ObjectsSnapshot();
    UpdateUndoCommands();
}

void TMainForm::UpdateUndoCommands()
{
    if (QAction* undo = Action(DrovaneCommand::EditUndoMenu))
        undo->setEnabled(m_manager.GetEnabled() && CanUndo());
    if (QAction* redo = Action(DrovaneCommand::EditRedoMenu))
        redo->setEnabled(m_manager.GetEnabled() && CanRedo());
}

// Undo takes a state from the undo history and keeps the present one for
// redo; redo the other way round.
void TMainForm::StepHistory(std::vector<std::vector<std::uint8_t>>& from, std::vector<std::vector<std::uint8_t>>& to)
{
    if (!m_manager.GetEnabled() || m_manager.GetStatus() != GMS_IDLE)
        return;
    SettleUndo();
    if (from.empty())
        return;
    to.push_back(m_undoBase);
    m_undoBase = std::move(from.back());
    from.pop_back();
    RestoreObjects(m_undoBase);
    UpdateUndoCommands();
}

void TMainForm::DoEditUndo()
{
    StepHistory(m_undo, m_redo);
}

void TMainForm::DoEditRedo()
{
    StepHistory(m_redo, m_undo);
}

void TMainForm::DrawButtonClick(QAction* button)
{
    if (!button || !button->isEnabled() || !IsFlashLoaded() || m_manager.GetStatus() != GMS_IDLE)
        return;
    const int tag = button->data().toInt();
    if (tag < GMT_FIRST || tag > GMT_LAST)
        return;
    button->setChecked(true);
    if (!m_manager.GetEnabled())
        return; // kept on the button until a stroke makes the annotation
    if (m_manager.GetTool() == tag)
        return;
    m_manager.SelectObject(nullptr, false);
    m_manager.SetTool(tag);
}

void TMainForm::GlassMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!IsFlashLoaded())
        return;
    m_glass->setFocus();
    if (!m_manager.GetEnabled()) {
        // A drawing tool used on a frame without an annotation makes one.
        QAction* tool = m_drawGroup->checkedAction();
        const int tag = tool ? tool->data().toInt() : GMT_SELECT;
        if (Button != mbLeft || tag <= GMT_SELECT || tag > GMT_LAST || m_lastAnnotation
            || !Action(DrovaneCommand::AnnotationNewButton)->isEnabled())
            return;
        DoAnnotationNew();
        if (!m_manager.GetEnabled())
            return;
        tool->setChecked(true);
        m_manager.SetTool(tag);
    }
    DoFlashStop(false);
    m_manager.MouseDown(Button, Shift, X, Y);
}

bool TMainForm::ChoosePictureFile(std::string& path)
{
    path.clear();
    DoFlashStop(false);
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Open");
    request.filter = QStringLiteral("All pictures|") + patterns.join(QLatin1Char(';'))
                     + QStringLiteral("|Any file (*.*)|*.*");
    request.initialDir = m_pictureDir;
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().openFile(request);
    RestoreFlashMonitorTimerState();
    if (!chosen.accepted())
        return false;
    // Decoded in full now, so a damaged file never becomes an object.
    QImageReader reader(chosen.file());
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowError(this, reader.errorString());
        return false;
    }
    QImage test(image.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter(&test).drawImage(test.rect(), image);
    path = platform::encodeFileName(chosen.file()).toStdString();
    return true;
}

// ============================================================== keys and window events

bool TMainForm::ApplicationEventsShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    if (IsMainWindowDisabled())
        return false;
    const TShortCut code = ShortCutOf(key, modifiers);
    if (m_manager.GetStatus() != GMS_IDLE) {
        if (key == Qt::Key_Tab) {
            platform::dialogs().beep();
            return true;
        }
        const auto mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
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
    return m_fileShortCuts.Execute(code) || m_playerShortCuts.Execute(code) || m_drawShortCuts.Execute(code);
}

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
    if (!consumed && text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20) {
        char c = text[0];
        m_manager.KeyPress(c);
    }
    if (m_manager.GetStatus() != GMS_IDLE)
        consumed = true;
}

void TMainForm::RouteKeyUp(QKeyEvent* event, bool& consumed)
{
    if (!m_info.IsValid())
        return;
    QWidget* active = ActiveControl();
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
    if (type == QEvent::Expose && m_waitingForScreen && watched == windowHandle() && windowHandle()->isExposed()) {
        // Once this expose has drawn the window.
        m_waitingForScreen = false;
        QMetaObject::invokeMethod(this, [this] { LoadCommandLineFile(); }, Qt::QueuedConnection);
    }
    if (!m_list || !m_glass)
        return false;
    if (watched == m_leftTopPanel && type == QEvent::Resize) {
        UpdateFlashLayout();
        return false;
    }
    if (watched == m_flashPanel && type == QEvent::Resize) {
        const QRect inner = m_flashPanel->contentsRect();
        if (m_flash)
            m_flash->setGeometry(inner);
        m_glass->setGeometry(inner);
        return false;
    }
    if (watched == m_list->viewport() && type == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_list->isEnabled() && !m_list->indexAt(me->position().toPoint()).isValid()) {
            QMetaObject::invokeMethod(this, [this] { SelectLastAnnotationIfNone(); }, Qt::QueuedConnection);
        } else if (me->button() != Qt::LeftButton && m_list->isEnabled()) {
            const int row = m_list->indexAt(me->position().toPoint()).row();
            if (row >= 0)
                SelectAnnotationItem(row);
            return true;
        }
        return false;
    }
    if (type == QEvent::ToolTip || type == QEvent::StatusTip) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && !CanShowHints())
            return true;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    // A key an inner widget ignored comes here again for each parent.
    auto* last = qobject_cast<QWidget*>(m_lastKeyReceiver.data());
    if (ke == m_lastKeyEvent && int(type) == m_lastKeyType && ke->key() == m_lastKey && last && w != last
        && w->isAncestorOf(last))
        return false;
    m_lastKeyEvent = ke;
    m_lastKeyType = int(type);
    m_lastKey = ke->key();
    m_lastKeyReceiver = w;
    bool consumed = false;
    if (type == QEvent::KeyPress) {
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
    if (IsMainWindowDisabled() || QApplication::activeModalWidget()) {
        ShowError(this, QStringLiteral("You cannot quit ") + kTitle + QStringLiteral(" because a dialog is active.\n")
                            + QStringLiteral("Switch to ") + kTitle + QStringLiteral(" first and close the dialog."));
        event->ignore();
        return;
    }
    m_manager.CancelCurrentOperation(true);
    // Nobody is there to answer at logout or on a signal: what is not
    // saved goes to a recovery file, offered at the next start.
    if (platform::closingBySignal()) {
        SaveRecoveryFile();
        m_fileContentChanged = false;
        event->accept();
        return;
    }
    bool saved = true;
    if (!QuerySaveChanges(saved, true)) {
        event->ignore();
        return;
    }
    event->accept();
}

namespace {

constexpr char kRecoveryMagic[] = "DROVANE-RECOVERY-1\n";

} // namespace

QString TMainForm::RecoveryFolder()
{
    return platform::SettingsStore::folder() + QStringLiteral("/Drovane recovery");
}

bool TMainForm::SaveRecoveryFile()
{
    if (!m_info.IsValid() || !m_fileContentChanged || m_annotationsUnreadable)
        return true;
    StoreMemoText();
    if (m_lastAnnotation)
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    TMemoryStream stream;
    m_queue->SaveToStream(stream);
    const std::string path = platform::encodeFileName(Q(m_info.Path)).toStdString();
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex();
    std::error_code ec;
    std::filesystem::create_directories(platform::fsPath(RecoveryFolder()), ec);
    platform::AtomicFile out(platform::fsPath(RecoveryFolder()) / (key.toStdString() + ".dra"));
    const auto length = static_cast<std::uint32_t>(path.size());
    return out.open() && out.write(kRecoveryMagic, sizeof kRecoveryMagic - 1) && out.write(&length, sizeof length)
           && out.write(path.data(), path.size()) && out.write(stream.Bytes().data(), stream.Bytes().size())
           && out.commit();
}

void TMainForm::OfferRecoveredAnnotations()
{
    const QDir folder(RecoveryFolder());
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.dra")}, QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        const qsizetype magic = qsizetype(sizeof kRecoveryMagic - 1);
        std::uint32_t length = 0;
        if (bytes.size() < magic + 4 || !bytes.startsWith(kRecoveryMagic)) {
            QFile::remove(entry.filePath());
            continue;
        }
        std::memcpy(&length, bytes.constData() + magic, 4);
        if (length > std::uint64_t(bytes.size() - magic - 4)) {
            QFile::remove(entry.filePath());
            continue;
        }
        const QString movie = platform::decodeFileName(bytes.mid(magic + 4, qsizetype(length)));
        const QByteArray annotations = bytes.mid(magic + 4 + qsizetype(length));
        const auto answer = platform::dialogs().message(
            QStringLiteral("Drovane was closed (at logout or by a signal) while annotations of\n'")
                + platform::displayFileName(movie)
                + QStringLiteral("' were not saved.\n\nWould you like to open the movie with them now?\n"
                                 "No discards them; Cancel keeps them for the next start."),
            kTitle, platform::MessageIcon::Question, platform::MessageButtons::YesNoCancel,
            platform::MessageResult::Yes, this);
        if (answer == platform::MessageResult::Cancel)
            return;
        if (answer == platform::MessageResult::Yes) {
            bool saved = true;
            if (!QuerySaveChanges(saved, true))
                return;
            if (!LoadFlashFile(movie) || m_annotationsUnreadable)
                return; // said why; the file stays for the next start
            auto queue = std::make_unique<TFlashAnnotationQueue>();
            queue->GraphicManager = &m_manager;
            try {
                TMemoryStream stream(std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(annotations.constData()), std::size_t(annotations.size())));
                if (stream.Size())
                    queue->LoadFromStream(stream);
            } catch (...) {
                Warn(this, QStringLiteral("The kept annotations could not be read."));
                QFile::remove(entry.filePath());
                return;
            }
            if (m_lastAnnotation) {
                m_manager.CancelCurrentOperation(true);
                m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
                m_lastAnnotation = nullptr;
            }
            m_manager.Clear(true);
            m_queue = std::move(queue);
            FillAnnotationList();
            m_lastFramePos = -1;
            if (AnnotationViewEnabled())
                SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), false);
            UpdateCaption(true);
        }
        QFile::remove(entry.filePath());
        if (answer == platform::MessageResult::Yes)
            return; // one movie a window
    }
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && isEnabled())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = platform::pathsOfFileUrls(event->mimeData()->urls());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    OpenDroppedFiles(paths);
}

} // namespace Vorlane::Mantaro::Drovane
