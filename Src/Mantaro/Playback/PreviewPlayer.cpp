/*
 * Plays the movie of a chosen file in a panel with a track bar, frame buttons and zoom, and falls
 * back to a looping idle movie when there is nothing to play. PreviewSelection loads a path at
 * once, while the selection timer loads from the stored facts after a delay. Both go through
 * LoadMovie or, for projectors, ShowProjector, which meet in startMovie. The Enabled flag in the
 * stored facts governs controls and layout, so it is set before a load and the controls are set
 * again afterwards. During play a second timer keeps the track bar in step with the player.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Playback/PreviewPlayer.h"

#include "Src/Mantaro/Model/HeaderFactsCache.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "Platform/Core/Assert.h"
#include "Engine/Constants.h"
#include "Engine/Convert.h"
#include "Engine/MovieSignature.h"
#include "Platform/DialogService.h"
#include "Engine/SWFParser.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Platform/Core/TempArea.h"
#include "Vcl/PlayerTransport.h"
#include "Vcl/VorlaneTrackBar.h"

namespace mantaro {

namespace {

// Working file names are kept in this converted form, so a temp path has to pass through here
// before it is compared with m_workingFile.
QString fromPath(const std::filesystem::path& path)
{
    return platform::decodeFileName(QByteArray::fromStdString(path.string()));
}

// A small picture for the tool buttons that the style has none for.
QIcon symbolIcon(const QString& symbol, const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    // Plus and minus share the horizontal stroke, and the plus adds the vertical one below. The
    // "=" symbol is drawn as an empty frame, not as two lines.
    if (symbol == QLatin1String("+") || symbol == QLatin1String("-"))
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
    if (symbol == QLatin1String("+"))
        painter.drawLine(QPointF(8, 3), QPointF(8, 13));
    if (symbol == QLatin1String("=")) {
        painter.setPen(QPen(colour, 1.5));
        painter.drawRect(QRectF(3, 4, 10, 8));
    }
    return QIcon(pixmap);
}

// Design sizes of the panel: the player sits 6 pixels inside it, above the
// tool bar panel of 43 pixels (track bar over the tool bar).
constexpr int kToolBarPanelHeight = 43;
// Used as the player's offset in both layouts, the fill rectangle and the aspect fit; the fill
// rectangle also leaves it free on the far sides.
constexpr int kPlayerInset = 6;

// The player takes no larger movie from a file either.
constexpr std::uint64_t MaxProjectorMovieBytes = std::uint64_t(512) << 20;

} // namespace

namespace preview {

QString zoomText(float factor)
{
    // The format rounds to whole percents: a factor of 1.25 gives "125%" and 1.5625 gives "156%".
    return QString::asprintf("%.f%%", static_cast<double>(factor * 100.0f));
}

// Finds the largest rectangle of the movie's shape above the tool bar. For a panel 400 wide with
// the tool bar at 257, H is 250 and W is 382. A 550x400 movie has ratio 1.375, so w is 343 and h
// is 277; the height is the limit and the result is 343x250 at (25, 6). A 550x100 movie gives h =
// 69, so the width is the limit and the result is 382x69 at (6, 102).
std::optional<QRect> fitAspect(int panelWidth, int toolBarTop, int movieWidth, int movieHeight)
{
    // Guards the two divisions by the movie's height and by the ratio. The caller takes no result
    // as a request for the fill rectangle.
    if (movieWidth <= 0 || movieHeight <= 0)
        return std::nullopt;
    const float ratio = static_cast<float>(movieWidth) / static_cast<float>(movieHeight);
    const int H = toolBarTop - 7;
    const int W = panelWidth - 18;
    // A panel squeezed to almost nothing leaves no room to fit into, and negative sizes must not
    // reach the rectangle.
    if (H <= 0 || W <= 0)
        return std::nullopt;
    const int w = static_cast<int>(static_cast<float>(H) * ratio);
    const int h = static_cast<int>(static_cast<float>(W) / ratio);
    if (H > h)
        return QRect(kPlayerInset, (H - h) / 2 + 12, W, h);
    if (W > w)
        return QRect((W - w) / 2 + kPlayerInset, kPlayerInset, w, H);
    // Reached when neither direction has room to spare, for example a square movie where W and H
    // are equal.
    return std::nullopt;
}

// Builds a line such as "Flash5 - 120 frames - 12fps - W:550 X H:400", with " compressed" added
// for the two compressed kinds. The frame count is a parameter because the caller takes it from
// the player, not from the file facts.
QString movieInfoText(const TFlashInfo& info, int totalFrames)
{
    // Stays empty for a kind outside the four tested below; the text then starts with the version
    // number.
    QString word;
    if (info.Kind == swf::skSWF || info.Kind == swf::skCSWF)
        word = QStringLiteral("Flash");
    else if (info.Kind == swf::skProjector || info.Kind == swf::skCSWFProjector)
        word = QStringLiteral("Projector");
    QString text = word + QString::number(info.Version) + QStringLiteral(" - ") + QString::number(totalFrames)
                   + (totalFrames == 1 ? QStringLiteral(" frame - ") : QStringLiteral(" frames - "))
                   + QString::number(info.FrameRate) + QStringLiteral("fps - W:") + QString::number(info.Width)
                   + QStringLiteral(" X H:") + QString::number(info.Height);
    if (info.Kind == swf::skCSWF || info.Kind == swf::skCSWFProjector)
        text += QStringLiteral(" compressed");
    return text;
}

// The answer is empty when the header can't be read. The mismatch flag is optional and is written
// before that early return, so a caller who passes one gets a defined value either way: false for
// an unreadable file.
std::optional<TFlashInfo> readFlashInfo(const QString& path, bool* lengthMismatch)
{
    const HeaderFacts facts = readHeaderFacts(path);
    if (lengthMismatch)
        *lengthMismatch = facts.readOk && facts.lengthMismatch;
    if (!facts.readOk)
        return std::nullopt;
    return shelllist::flashInfoFromFacts(path, facts);
}

} // namespace preview

// ---------------------------------------------------------------------------
// Construction

TPreviewPlayer::TPreviewPlayer(QWidget* parent) : QWidget(parent), m_selectedCount([] { return 1; })
{
    setObjectName(QStringLiteral("PreviewPlayer"));
    setMinimumSize(120, kToolBarPanelHeight + 40);

    m_player = new TShockwaveFlash(this);
    m_player->setObjectName(QStringLiteral("FlashControl"));
    m_player->setAcceptDrops(true);
    m_player->setFocusPolicy(Qt::StrongFocus);
    // The filter catches the keypad zoom keys before the player handles them; the track bar gets
    // the same filter, so the keys work with the focus on either.
    m_player->installEventFilter(this);

    m_toolBarPanel = new QWidget(this);
    m_toolBarPanel->setObjectName(QStringLiteral("FlashToolBarPanel"));
    auto* layout = new QVBoxLayout(m_toolBarPanel);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);

    m_trackBar = new vcl::TVorlaneTrackBar(Qt::Horizontal, m_toolBarPanel);
    m_trackBar->setObjectName(QStringLiteral("FlashTrackBar"));
    // Only a starting range: startMovie has the transport reset it for each movie that is not the
    // idle one.
    m_trackBar->setRange(0, 500);
    m_trackBar->setPageStep(1);
    m_trackBar->setSingleStep(1);
    m_trackBar->setTickPosition(QSlider::NoTicks);
    m_trackBar->setFixedHeight(15);
    m_trackBar->setEnabled(false);
    m_trackBar->installEventFilter(this);
    layout->addWidget(m_trackBar);

    m_toolBar = new QToolBar(m_toolBarPanel);
    m_toolBar->setObjectName(QStringLiteral("FlashToolBar"));
    m_toolBar->setIconSize(QSize(14, 14));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setFixedHeight(24);
    QStyle* s = style();
    m_begin = makeAction(QStringLiteral("BeginButton"), QStringLiteral("|<"), QStringLiteral("Begin"));
    m_begin->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    m_prevFrame = makeAction(QStringLiteral("PrevFrameButton"), QStringLiteral("<"), QStringLiteral("Previous"));
    m_prevFrame->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_play = makeAction(QStringLiteral("PlayButton"), QStringLiteral(">"), QStringLiteral("Play"));
    m_play->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    m_stop = makeAction(QStringLiteral("StopButton"), QStringLiteral("[]"), QStringLiteral("Stop"));
    m_stop->setIcon(s->standardIcon(QStyle::SP_MediaStop));
    m_nextFrame = makeAction(QStringLiteral("NextFrameButton"), QStringLiteral(">"), QStringLiteral("Next"));
    m_nextFrame->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    m_end = makeAction(QStringLiteral("EndButton"), QStringLiteral(">|"), QStringLiteral("End"));
    m_end->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    for (QAction* a : {m_begin, m_prevFrame, m_play, m_stop, m_nextFrame, m_end})
        m_toolBar->addAction(a);
    m_toolBar->addSeparator();
    auto* gap = new QWidget(m_toolBar);
    gap->setFixedWidth(7);
    m_toolBar->addWidget(gap);
    m_currentFrameEdit = new QLineEdit(m_toolBar);
    m_currentFrameEdit->setObjectName(QStringLiteral("CurrentFrameEdit"));
    m_currentFrameEdit->setReadOnly(true);
    m_currentFrameEdit->setFixedWidth(43);
    m_currentFrameEdit->setToolTip(QStringLiteral("Current frame"));
    m_currentFrameEdit->setFocusPolicy(Qt::NoFocus);
    QPalette framePalette = m_currentFrameEdit->palette();
    // The box is read-only, so it wears the button colour in place of the white of an input field.
    framePalette.setColor(QPalette::Base, framePalette.color(QPalette::Button));
    m_currentFrameEdit->setPalette(framePalette);
    m_toolBar->addWidget(m_currentFrameEdit);
    m_toolBar->addSeparator();
    m_zoomIn = makeAction(QStringLiteral("ZoomInButton"), QStringLiteral("+"), QStringLiteral("100%"));
    m_zoomOut = makeAction(QStringLiteral("ZoomOutButton"), QStringLiteral("-"), QStringLiteral("100%"));
    m_showAll = makeAction(QStringLiteral("ShowAllButton"), QStringLiteral("="), QStringLiteral("100%"));
    const QColor ink = palette().color(QPalette::ButtonText);
    m_zoomIn->setIcon(symbolIcon(QStringLiteral("+"), ink));
    m_zoomOut->setIcon(symbolIcon(QStringLiteral("-"), ink));
    m_showAll->setIcon(symbolIcon(QStringLiteral("="), ink));
    for (QAction* a : {m_zoomIn, m_zoomOut, m_showAll})
        m_toolBar->addAction(a);
    // Nothing is loaded yet. EnablePlayerControls switches these on, and the step buttons then
    // follow the frame position.
    for (QAction* a : {m_begin, m_prevFrame, m_play, m_stop, m_nextFrame, m_end, m_zoomIn, m_zoomOut, m_showAll})
        a->setEnabled(false);
    layout->addWidget(m_toolBar);

    // The Control menu's items, until the window hands over its own.
    auto item = [this](
                    const char* name, const char* caption, const char* hint, std::initializer_list<QKeySequence> keys) {
        QAction* a = makeAction(QLatin1String(name), QString::fromUtf8(caption), QString::fromUtf8(hint));
        a->setShortcuts(QList<QKeySequence>(keys));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        // A shortcut fires only when its action belongs to a widget, so the items are added to the
        // preview itself until they are replaced.
        addAction(a);
        // adoptControlItems uses this list to tell which items the preview made itself and may
        // delete.
        m_ownControlItems << a;
        return a;
    };
    // Two keys, because Qt tells the main Return key from the Enter key of the keypad.
    m_playItem = item("PlayItem", "&Play/Stop", "Play/Stop|Start playing (or stop) the animation",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_rewindItem = item("RewindItem", "&Rewind", "Rewind|Rewind to beginning", {QKeySequence(Qt::CTRL | Qt::Key_R)});
    m_endItem = item("EndItem", "&End", "End|Go to last frame of the animation", {QKeySequence(Qt::CTRL | Qt::Key_E)});
    m_stepForwardItem = item("StepForwardItem", "Step &Forward", "Step forward|Step forward one frame",
        {QKeySequence(Qt::CTRL | Qt::Key_Right)});
    m_stepBackwardItem = item("StepBackwardItem", "Step &Backward", "Step backward|Step back one frame",
        {QKeySequence(Qt::CTRL | Qt::Key_Left)});

    m_selTimer = new QTimer(this);
    m_selTimer->setObjectName(QStringLiteral("SelTimer"));
    m_selTimer->setInterval(preview::SELECTION_DELAY_MS);
    // One shot for each start: a pause in the selection leads to a single load.
    m_selTimer->setSingleShot(true);
    m_selTimer->setTimerType(Qt::PreciseTimer); // never before the delay is over
    m_progressTimer = new QTimer(this);
    m_progressTimer->setObjectName(QStringLiteral("FlashProgressTimer"));
    m_progressTimer->setInterval(preview::PROGRESS_PERIOD_MS);

    // Made before the connections below, because the track bar and progress timer slots call the
    // transport.
    m_transport = new vcl::TPlayerTransport(m_player, m_trackBar, m_currentFrameEdit, this);

    connect(m_selTimer, &QTimer::timeout, this, &TPreviewPlayer::SelTimerTimer);
    connect(m_progressTimer, &QTimer::timeout, this, &TPreviewPlayer::FlashProgressTimerTimer);
    connect(m_trackBar, &QSlider::valueChanged, this, &TPreviewPlayer::FlashTrackBarChange);
    connect(m_trackBar, &vcl::TVorlaneTrackBar::doubleClicked, this, &TPreviewPlayer::FlashTrackBarDblClick);
    // The flag is up between press and release of a mouse button or key on the track bar. It marks
    // changes that come from the user.
    connect(m_trackBar, &vcl::TVorlaneTrackBar::mouseDown, this, [this] { m_dragging = true; });
    connect(m_trackBar, &vcl::TVorlaneTrackBar::keyDown, this, [this] { m_dragging = true; });
    connect(m_trackBar, &vcl::TVorlaneTrackBar::mouseUp, this, [this] { m_dragging = false; });
    connect(m_trackBar, &vcl::TVorlaneTrackBar::keyUp, this, [this] { m_dragging = false; });
    connect(m_player, &TShockwaveFlash::readyStateChanged, this, &TPreviewPlayer::readyStateChange);
    // A right click on the player does nothing: rightClicked() stays unconnected.

    connect(m_begin, &QAction::triggered, this, &TPreviewPlayer::BeginButtonClick);
    connect(m_prevFrame, &QAction::triggered, this, &TPreviewPlayer::PrevFrameButtonClick);
    connect(m_play, &QAction::triggered, this, &TPreviewPlayer::PlayButtonClick);
    connect(m_stop, &QAction::triggered, this, &TPreviewPlayer::StopButtonClick);
    connect(m_nextFrame, &QAction::triggered, this, &TPreviewPlayer::NextFrameButtonClick);
    connect(m_end, &QAction::triggered, this, &TPreviewPlayer::EndButtonClick);
    connect(m_zoomIn, &QAction::triggered, this, &TPreviewPlayer::ZoomInButtonClick);
    connect(m_zoomOut, &QAction::triggered, this, &TPreviewPlayer::ZoomOutButtonClick);
    connect(m_showAll, &QAction::triggered, this, &TPreviewPlayer::ShowAllButtonClick);
    // The preview's own items take the same path as a window's items would. They are found in the
    // own list, so they are connected and kept, not deleted.
    adoptControlItems(m_playItem, m_rewindItem, m_endItem, m_stepForwardItem, m_stepBackwardItem);
}

TPreviewPlayer::~TPreviewPlayer()
{
    m_selTimer->stop();
    m_progressTimer->stop();
}

// Splits the hint at the bar: "Rewind|Rewind to beginning" gives the tool tip "Rewind" and the
// status tip "Rewind to beginning". A hint without a bar serves as both. The action is a child of
// the preview.
QAction* TPreviewPlayer::makeAction(const QString& name, const QString& caption, const QString& hint)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    a->setStatusTip(hint.contains(QLatin1Char('|')) ? hint.section(QLatin1Char('|'), 1) : hint);
    return a;
}

// Exchanges the five control items for those given, none of which may be null. The old ones are
// unhooked first, then the new ones are connected, and last the preview's own items that are no
// longer used are deleted. It can be called again with other items.
void TPreviewPlayer::adoptControlItems(
    QAction* play, QAction* rewind, QAction* end, QAction* stepForward, QAction* stepBackward)
{
    MZR_ASSERT(play && rewind && end && stepForward && stepBackward);
    // An old item may live on in a menu elsewhere; left connected, it would still drive this
    // preview.
    for (QAction* old : {m_playItem, m_rewindItem, m_endItem, m_stepForwardItem, m_stepBackwardItem})
        disconnect(old, &QAction::triggered, this, nullptr);
    // Of the five, only the step items were put on the player, so only these are taken off it
    // again.
    for (QAction* old : {m_stepForwardItem, m_stepBackwardItem}) {
        removeAction(old);
        m_player->removeAction(old);
    }
    m_playItem = play;
    m_rewindItem = rewind;
    m_endItem = end;
    m_stepForwardItem = stepForward;
    m_stepBackwardItem = stepBackward;
    connect(m_playItem, &QAction::triggered, this, &TPreviewPlayer::PlayItemClick);
    connect(m_rewindItem, &QAction::triggered, this, &TPreviewPlayer::RewindItemClick);
    connect(m_endItem, &QAction::triggered, this, &TPreviewPlayer::EndItemClick);
    connect(m_stepForwardItem, &QAction::triggered, this, &TPreviewPlayer::StepForwardItemClick);
    connect(m_stepBackwardItem, &QAction::triggered, this, &TPreviewPlayer::StepBackwardItemClick);
    // Ctrl+Left and Ctrl+Right step frames wherever the window has the
    // focus; a line edit (the location box) claims them first for moving
    // the caret by words.
    for (QAction* step : {m_stepForwardItem, m_stepBackwardItem}) {
        step->setShortcutContext(Qt::WindowShortcut);
        m_player->addAction(step);
    }
    // The preview's own items would fight the window's over the same keys.
    const QList<QAction*> own = std::exchange(m_ownControlItems, {});
    for (QAction* a : own) {
        if (a == play || a == rewind || a == end || a == stepForward || a == stepBackward) {
            m_ownControlItems << a;
            continue;
        }
        removeAction(a);
        // Deletion waits for the event loop, so an item is not destroyed in the middle of a signal
        // it may be sending.
        a->deleteLater();
    }
    // The Begin button and the control items are switched on and off together, so its state tells
    // what the new items should start with.
    setControlItemsEnabled(m_begin->isEnabled());
}

// The enumerator's value is the index, so the array must keep the order of PreviewButton. Passing
// Count would read past the end.
QAction* TPreviewPlayer::button(PreviewButton which) const
{
    const std::array<QAction*, std::size_t(PreviewButton::Count)> buttons = {
        m_begin, m_prevFrame, m_play, m_stop, m_nextFrame, m_end, m_zoomIn, m_zoomOut, m_showAll};
    return buttons[std::size_t(which)];
}

// ---------------------------------------------------------------------------
// Small helpers

void TPreviewPlayer::setControlItemsEnabled(bool on)
{
    for (QAction* a : {m_playItem, m_rewindItem, m_endItem, m_stepForwardItem, m_stepBackwardItem})
        a->setEnabled(on);
}

void TPreviewPlayer::setFrameBox(int frame)
{
    m_transport->showFrame(frame);
}

// The show-all button is left out: its tip stays at "100%", which is the zoom it leads to.
void TPreviewPlayer::setZoomHints(const QString& text)
{
    m_zoomIn->setToolTip(text);
    m_zoomOut->setToolTip(text);
}

// Signals on each call, even for an unchanged text, unlike setWorkingFile, which signals only a
// real change.
void TPreviewPlayer::setMovieInfo(const QString& text)
{
    m_movieInfo = text;
    emit movieInfoChanged(text);
}

void TPreviewPlayer::setWorkingFile(const QString& path)
{
    if (m_workingFile == path)
        return;
    m_workingFile = path;
    emit workingFileChanged(path);
}

int TPreviewPlayer::lastFrame() const
{
    return m_transport->lastFrame();
}

// Without a default movie no movie counts as idle; the first test keeps an empty player from
// matching an empty default path.
bool TPreviewPlayer::isIdleMovie(const QString& movie) const
{
    return !m_defaultMovie.isEmpty() && platform::pathOfFileText(movie) == m_defaultMovie;
}

void TPreviewPlayer::setFillsPanel(bool fills)
{
    m_fillsPanel = fills;
    applyPlayerGeometry();
}

// Places the tool bar panel along the bottom and the player above it. The aspect fit is tried only
// for an enabled movie other than the idle one while aspect is kept; in the other cases, and when
// fitAspect gives nothing, the player fills the space. In a panel of 400x300 the tool bar starts
// at 257 and the fill rectangle is 388x245 at (6, 6).
void TPreviewPlayer::applyPlayerGeometry()
{
    // A panel lower than the tool bar would give a negative top, so it is held at 0.
    const int toolBarTop = std::max(0, height() - kToolBarPanelHeight);
    m_toolBarPanel->setGeometry(0, toolBarTop, width(), kToolBarPanelHeight);
    const QRect fill(kPlayerInset, kPlayerInset, std::max(0, width() - 2 * kPlayerInset),
        std::max(0, toolBarTop - 2 * kPlayerInset));
    const TFlashInfo& info = flashInfo();
    if (!m_fillsPanel && info.Enabled && keepAspect() && !isIdleMovie(m_player->Movie())) {
        if (const auto rect = preview::fitAspect(width(), toolBarTop, info.Width, info.Height)) {
            m_player->setGeometry(*rect);
            return;
        }
    }
    m_player->setGeometry(fill);
}

void TPreviewPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyPlayerGeometry();
}

// ---------------------------------------------------------------------------
// Loading

void TPreviewPlayer::LoadMovie(const QString& path)
{
    if (path.isEmpty() || !platform::isRegularFile(path))
        return;
    // A second request for the movie already loaded changes nothing and does not restart it. A
    // caller who wants a fresh start empties the player first, as SelTimerTimer does.
    if (platform::pathOfFileText(m_player->Movie()) == path)
        return;
    startMovie(path, nullptr);
}

// The common end of each load. Without bytes the player reads the file at the path itself; with
// bytes these are the movie, and the path only tells where it came from. The caller has checked
// the file or the data beforehand.
void TPreviewPlayer::startMovie(const QString& path, const QByteArray* bytes)
{
    m_player->Stop();
    // Takes away the button colour that ShowIdleMovie may have left on the player.
    m_player->setBackgroundColor(0);
    m_player->setBackgroundColor(-1);
    m_player->setQuality2(m_qualityButtonDown ? QStringLiteral("High") : QStringLiteral("Low"));
    m_player->unsetCursor();
    if (flashInfo().Enabled && keepAspect())
        m_fillsPanel = false;
    m_loadedMovie = path;
    if (bytes)
        m_player->setMovieData(*bytes, path);
    else
        m_player->setMovie(path);
    emit movieLoaded(path);
    // The layout asks the player which movie it holds, so it has to come after the load.
    LayoutPlayer();
    m_player->update();
    if (isIdleMovie(path))
        return; // the idle movie leaves the controls as they are
    m_transport->resetRange(0);
    FlashTrackBarChange();
    // Rewound before the autoplay decision, so that play starts from the first frame.
    m_player->Rewind();
    if (autoplay())
        m_player->Play();
    // The player itself is asked, not the autoplay setting: a movie that did not start must leave
    // Play available, and the progress timer is not needed for it.
    const bool playing = m_player->IsPlaying();
    m_play->setEnabled(!playing);
    m_stop->setEnabled(playing);
    if (playing)
        m_progressTimer->start();
}

// Puts the default movie on show, looping and filling the panel, with the track bar and Play off.
// It does not touch the stored facts or the other buttons; DisablePlayerControls does that and
// calls this method as one of its steps.
void TPreviewPlayer::ShowIdleMovie()
{
    m_fillsPanel = true;
    // When the idle movie is already there it is not loaded again, so it runs on without a jump.
    if (platform::pathOfFileText(m_player->Movie()) != m_defaultMovie) {
        if (platform::isRegularFile(m_defaultMovie))
            LoadMovie(m_defaultMovie);
        else
            m_player->setMovie(QString()); // never leave the previous movie on show
    }
    const QColor face = palette().color(QPalette::Button);
    // Set after the load, because startMovie changes the background too. The mask drops the alpha
    // byte that Qt keeps on top: 0xFFF0F0F0 becomes 0xF0F0F0.
    m_player->setBackgroundColor(int(face.rgb() & 0xFFFFFF));
    m_player->update();
    LayoutPlayer();
    m_trackBar->setEnabled(false);
    m_play->setEnabled(false);
    // EnablePlayerControls turns the loop off again for a chosen movie.
    m_player->setLoop(true);
    m_player->Play();
}

// Does nothing when the controls are off already, so a caller who needs the idle movie on show in
// any case calls ShowIdleMovie as well.
void TPreviewPlayer::ResetPlayer()
{
    if (flashInfo().Enabled)
        DisablePlayerControls();
}

// Brings the preview back to its idle state: timer stopped, track bar at 0, buttons and control
// items off, Enabled cleared, idle movie on show. The stored facts stay apart from that flag.
void TPreviewPlayer::DisablePlayerControls()
{
    m_progressTimer->stop();
    {
        // Cutting the range to 0 moves a value of, say, 80 to 0. With signals on, that would run
        // FlashTrackBarChange for a movie that is on its way out.
        const QSignalBlocker quiet(m_trackBar);
        m_trackBar->setRange(0, 0);
        m_trackBar->setValue(0);
    }
    m_trackBar->setEnabled(false);
    for (QAction* a : {m_begin, m_prevFrame, m_play, m_stop, m_nextFrame, m_end, m_zoomIn, m_zoomOut, m_showAll})
        a->setEnabled(false);
    setControlItemsEnabled(false);
    // Cleared before the idle movie is loaded: startMovie and the layout read this flag, and a set
    // flag would have them treat it as a chosen movie. The signal is sent only when the flag
    // really changes.
    if (m_info.Enabled) {
        m_info.Enabled = false;
        emit flashInfoChanged();
    }
    ShowIdleMovie();
    m_player->Zoom(0);
}

// Sets the controls from what the player reports now: playing or not, frame position and frame
// count. So it has to run again after a load, even if it ran before. It also brings the zoom back
// to 100%.
void TPreviewPlayer::EnablePlayerControls()
{
    m_player->setLoop(false);
    m_begin->setEnabled(true);
    m_end->setEnabled(true);
    // A movie that autoplays is already running.
    const bool playing = m_player->IsPlaying();
    m_play->setEnabled(!playing);
    m_stop->setEnabled(playing);
    m_transport->updateStepActions(m_prevFrame, m_nextFrame);
    m_zoomIn->setEnabled(true);
    m_showAll->setEnabled(true);
    m_zoomOut->setEnabled(false);
    m_zoomDepth = 0;
    m_zoomFactor = 1.0f;
    m_player->Zoom(0);
    setZoomHints(preview::zoomText(1.0f));
    setControlItemsEnabled(true);
    // A movie of a single frame has nowhere to slide to.
    m_trackBar->setEnabled(m_player->TotalFrames() > 1);
    if (keepAspect())
        setFillsPanel(false);
}

// Stores the facts and switches the controls on, but only when they are off. A caller who changes
// from one movie to another must clear the Enabled flag first, or the new facts are dropped.
void TPreviewPlayer::EnablePlayerForMovie(const TFlashInfo& facts)
{
    if (flashInfo().Enabled)
        return;
    m_info = facts;
    m_info.Enabled = true;
    m_info.Looping = false;
    emit flashInfoChanged();
    EnablePlayerControls();
}

void TPreviewPlayer::LayoutPlayer()
{
    applyPlayerGeometry();
    m_player->update();
}

// Only stores and announces the facts; controls and player stay as they are until a load or the
// selection timer acts on them.
void TPreviewPlayer::setFlashInfo(const TFlashInfo& info)
{
    m_info = info;
    emit flashInfoChanged();
}

// Takes effect at once: the player is laid out again for the movie on show.
void TPreviewPlayer::setKeepAspect(bool on)
{
    m_keepAspect = on;
    setFillsPanel(!on);
}

// The frame count comes from the player, so this is called after the load.
void TPreviewPlayer::ShowMovieInfo()
{
    setMovieInfo(preview::movieInfoText(flashInfo(), m_player->TotalFrames()));
}

void TPreviewPlayer::ShowUnknownFormat()
{
    setMovieInfo(QStringLiteral("Unknown file format"));
}

void TPreviewPlayer::ClearStatusPanel3()
{
    setMovieInfo(QString());
}

// ---------------------------------------------------------------------------
// The selection

void TPreviewPlayer::restartDelayedLoad()
{
    // Starting a running timer begins its delay anew, so moving quickly through several files
    // loads only the one where the selection rests.
    m_selTimer->start();
}

void TPreviewPlayer::stopDelayedLoad()
{
    m_selTimer->stop();
}

// Loads what the stored facts name, once the delay is over. Movies go to LoadMovie and projectors
// to ShowProjector; another kind, or a movie file that is gone, clears the info text and ends in
// the idle state.
void TPreviewPlayer::SelTimerTimer()
{
    m_selTimer->stop();
    // Taken and cleared before the checks, so a reload request does not survive to a later
    // selection when this one is skipped.
    const bool reload = std::exchange(m_reloadNext, false);
    // With several files selected the preview stays as it is. The default counter from the
    // constructor answers 1 and lets the load go ahead.
    if (m_selectedCount && m_selectedCount() > 1)
        return;
    const TFlashInfo info = flashInfo();
    switch (info.Kind) {
    case swf::skSWF:
    case swf::skCSWF:
        if (platform::isRegularFile(info.FileName)) {
            // Emptying the player gets past the test in LoadMovie that skips a movie already
            // loaded.
            if (reload)
                m_player->setMovie(QString());
            LoadMovie(info.FileName);
            ShowMovieInfo();
            EnablePlayerControls();
            return;
        }
        break;
    case swf::skProjector:
    case swf::skCSWFProjector:
    case swf::skEnhancedProjector:
        // On failure ShowProjector has already switched the controls off and set the info text, so
        // there is nothing more to do.
        if (ShowProjector(info.FileName))
            EnablePlayerControls();
        return;
    default: break;
    }
    ClearStatusPanel3();
    ShowIdleMovie();
    DisablePlayerControls();
}

// Plays the movie held inside a projector, straight from memory with no temp file. The stored
// facts must be enabled and of one of the three projector kinds, which the assertions check. It
// answers false, with controls off and "Unknown file format" shown, when no movie is found.
bool TPreviewPlayer::ShowProjector(const QString& path)
{
    const int kind = flashInfo().Kind;
    MZR_ASSERT_TEXT(flashInfo().Enabled, "FlashInfo.Enabled");
    MZR_ASSERT_TEXT(
        kind == swf::skProjector || kind == swf::skCSWFProjector || kind == swf::skEnhancedProjector, "FALSE");
    // The working copy of the projector shown before belongs to it alone.
    const std::filesystem::path temp = platform::TempArea::file(swf::TEMP_MOVIE_FILE);
    if (!temp.empty()) {
        // The name is withdrawn before the file is removed, so that whoever follows
        // workingFileChanged is not left with the path of a deleted file.
        if (m_workingFile == fromPath(temp))
            setWorkingFile(QString());
        QFile::remove(fromPath(temp));
    }
    // Kept in memory and read with a limit of 512 MB, as the size comes from a file that may hold
    // anything.
    const std::vector<std::uint8_t> movie =
        swf::ReadProjectorMovie(platform::fsPath(path), kind == swf::skEnhancedProjector, MaxProjectorMovieBytes);
    // A stub without a movie holds whatever follows it: only a movie counts.
    if (movie.size() < swf::MinMovieFileSize || !swf::readMovieSignature(movie)) {
        DisablePlayerControls();
        ShowUnknownFormat();
        return false;
    }
    // A plain projector's working copy waits until a tool asks for it.
    if (kind == swf::skProjector)
        setWorkingFile(QString());
    // Shown again even when it is the projector shown last.
    m_player->setMovie(QString());
    // The byte array makes its own copy of the movie; it lives until the end of this method, past
    // the call that hands it to the player.
    const QByteArray bytes(reinterpret_cast<const char*>(movie.data()), static_cast<qsizetype>(movie.size()));
    startMovie(path, &bytes);
    ShowMovieInfo();
    return true;
}

// Writes a projector's movie to the temp area and makes it the working file. If there is no temp
// path or the extraction fails, the former working file stays set. ShowProjector deletes this copy
// when the next projector is shown.
bool TPreviewPlayer::ExtractProjectorMovie(const QString& path)
{
    const std::filesystem::path temp = platform::TempArea::file(swf::TEMP_MOVIE_FILE);
    if (temp.empty() || !swf::ExtractSwfFromProjector(platform::fsPath(path), temp))
        return false;
    setWorkingFile(fromPath(temp));
    return true;
}

// Unpacks a compressed movie into the temp area, as a working file for tools. The working file
// changes only after the unpacking has succeeded.
bool TPreviewPlayer::ExtractCSWF(const QString& path)
{
    const std::filesystem::path temp = platform::TempArea::file(preview::WORKING_COPY_FILE);
    if (temp.empty())
        return false;
    if (!swf::DecompressSwf(platform::fsPath(path), temp))
        return false;
    setWorkingFile(fromPath(temp));
    return true;
}

// Shows a newly selected file at once and tells what it turned out to be. The extension is tested
// first, then the header is read; only a readable header enables the controls and starts a load.
// In each case without a movie the player goes back to the idle movie. The order at the end
// matters: reset, store the facts, load, then set the controls from the loaded movie.
TPreviewPlayer::Outcome TPreviewPlayer::PreviewSelection(const QString& path, bool isFolder)
{
    // Forgotten before anything else, so that no path of the former selection outlasts it,
    // whatever the outcome.
    m_loadedMovie.clear();
    setWorkingFile(QString());
    if (path.isEmpty() || isFolder) {
        ResetPlayer();
        ShowIdleMovie();
        return Outcome::Idle;
    }
    // Only the part after the last dot counts, in either case: "intro.old.SWF" passes and
    // "intro.swf.bak" does not.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("swf"), Qt::CaseInsensitive) != 0
        && suffix.compare(QLatin1String("exe"), Qt::CaseInsensitive) != 0) {
        ResetPlayer();
        ShowIdleMovie();
        ClearStatusPanel3();
        return Outcome::NotAMovie;
    }
    bool mismatch = false;
    const std::optional<TFlashInfo> facts = preview::readFlashInfo(path, &mismatch);
    if (!facts) {
        ResetPlayer();
        ShowIdleMovie();
        ShowUnknownFormat();
        return Outcome::Unknown;
    }
    // A wrong length is only reported; the movie is still loaded after the message is closed.
    if (mismatch)
        platform::dialogs().message(fromView(swf::MSG_CORRUPTED_SWF), fromView(swf::PRODUCT_TITLE),
            platform::MessageIcon::Information, platform::MessageButtons::OK, platform::MessageResult::None, this);
    ResetPlayer();
    // EnablePlayerForMovie ignores new facts while this flag is set.
    m_info.Enabled = false;
    EnablePlayerForMovie(*facts);
    // Relies on the order of the kind values: those from skProjector upwards count as projectors.
    if (facts->Kind >= swf::skProjector)
        return ShowProjector(path) ? Outcome::Projector : Outcome::Unknown;
    // A plain movie can serve as its own working file. For a compressed one the working file stays
    // empty until ExtractCSWF makes a copy.
    if (facts->Kind == swf::skSWF)
        setWorkingFile(path);
    LoadMovie(path);
    ShowMovieInfo();
    EnablePlayerControls(); // the load set the track bar; its controls follow it
    return Outcome::Movie;
}

// ---------------------------------------------------------------------------
// Following the player

void TPreviewPlayer::readyStateChange(int state)
{
    // Only state 3 on a movie other than the idle one reports busy. Any other state change reports
    // not busy, which also ends an earlier busy report.
    emit listBusyChanged(state == 3 && !isIdleMovie(m_player->Movie()));
}

// Runs at each tick during play: moves the track bar to the player's frame and refreshes the step
// buttons. When the movie has ended by itself or the user takes hold of the track bar, it acts
// like the Stop button, which also ends these ticks; play does not resume when the track bar is
// let go.
void TPreviewPlayer::FlashProgressTimerTimer()
{
    m_transport->followPlayer();
    if (flashInfo().Enabled)
        m_transport->updateStepActions(m_prevFrame, m_nextFrame);
    if (!m_player->IsPlaying() || trackBarDragging())
        StopButtonClick();
}

// Brings frame box and step buttons in line with the track bar. startMovie and the frame buttons
// also call it directly, because the track bar sends no signal when its value stays the same, such
// as 0 after a rewind at 0.
void TPreviewPlayer::FlashTrackBarChange()
{
    const int position = m_trackBar->value();
    // Only a drag moves the player. A value that the progress timer sets just follows playback and
    // must not send the player back to that frame.
    if (trackBarDragging())
        m_player->GotoFrame(position);
    setFrameBox(position);
    // Painted at once instead of at the next pass of the event loop, so the number keeps up with a
    // fast drag.
    m_currentFrameEdit->repaint();
    if (!flashInfo().Enabled)
        return;
    m_transport->updateStepActions(m_prevFrame, m_nextFrame);
}

void TPreviewPlayer::FlashTrackBarDblClick()
{
    m_transport->goTo(m_trackBar->value());
}

// ---------------------------------------------------------------------------
// Buttons and the Control menu

void TPreviewPlayer::PlayButtonClick()
{
    m_play->setEnabled(false);
    m_stop->setEnabled(true);
    m_player->Play();
    m_progressTimer->start();
}

// Also called by the progress timer when play has ended, so the buttons change there in the same
// way as after a click.
void TPreviewPlayer::StopButtonClick()
{
    m_progressTimer->stop();
    m_player->Stop();
    m_play->setEnabled(true);
    m_stop->setEnabled(false);
}

void TPreviewPlayer::BeginButtonClick()
{
    m_player->Rewind();
    m_transport->goTo(0);
    FlashTrackBarChange();
}

void TPreviewPlayer::EndButtonClick()
{
    m_transport->toEnd();
    FlashTrackBarChange();
}

void TPreviewPlayer::PrevFrameButtonClick()
{
    m_transport->step(-1);
    FlashTrackBarChange();
}

void TPreviewPlayer::NextFrameButtonClick()
{
    m_transport->step(+1);
    FlashTrackBarChange();
}

// Each step shrinks the visible part to 80 percent, which enlarges the movie by 1 / 0.8 = 1.25.
// The factor kept here is only for the tool tips: two steps give 1.5625, shown as "156%". At the
// greatest depth the button turns itself off.
void TPreviewPlayer::ZoomInButtonClick()
{
    if (zoomDepth() >= preview::FLASH_MAX_ZOOM_DEPTH)
        return;
    m_zoomOut->setEnabled(true);
    m_zoomDepth += 1;
    if (zoomDepth() == preview::FLASH_MAX_ZOOM_DEPTH)
        m_zoomIn->setEnabled(false);
    m_zoomFactor *= 1.25f;
    m_player->Zoom(80);
    setZoomHints(preview::zoomText(zoomFactor()));
}

// Undoes one step of ZoomInButtonClick with the inverse numbers, 0.8 and 125: from depth 2 the
// factor goes from 1.5625 back to 1.25. The last step goes through ShowAllButtonClick instead, so
// that rounding in the steps cannot leave the picture slightly off 100%.
void TPreviewPlayer::ZoomOutButtonClick()
{
    if (zoomDepth() <= 0)
        return;
    m_zoomIn->setEnabled(true);
    m_zoomDepth -= 1;
    if (zoomDepth() == 0) {
        m_zoomOut->setEnabled(false);
        ShowAllButtonClick();
        return;
    }
    m_zoomFactor *= 0.8f;
    m_player->Zoom(125);
    setZoomHints(preview::zoomText(zoomFactor()));
}

void TPreviewPlayer::ShowAllButtonClick()
{
    m_zoomDepth = 0;
    m_zoomFactor = 1.0f;
    m_player->Zoom(0);
    setZoomHints(QStringLiteral("100%"));
    m_zoomIn->setEnabled(true);
    m_zoomOut->setEnabled(false);
}

// Alternates between the two qualities. The tag holds what the next click does: with 1 it sets
// High and the tag becomes 0, and the click after that sets Low.
void TPreviewPlayer::QualityButtonClick()
{
    m_player->setQuality2(m_qualityTag != 0 ? QStringLiteral("High") : QStringLiteral("Low"));
    m_qualityTag = m_qualityTag != 0 ? 0 : 1;
}

// One item for both directions; the player's own state decides, so it is right even when the movie
// stopped by itself since the last timer tick.
void TPreviewPlayer::PlayItemClick()
{
    if (!flashInfo().Enabled)
        return;
    if (m_player->IsPlaying())
        StopButtonClick();
    else
        PlayButtonClick();
}

void TPreviewPlayer::RewindItemClick()
{
    if (m_begin->isEnabled())
        BeginButtonClick();
}

void TPreviewPlayer::EndItemClick()
{
    if (m_end->isEnabled())
        EndButtonClick();
}

void TPreviewPlayer::StepForwardItemClick()
{
    // The control items are enabled as a group, while the step buttons depend on the frame. The
    // button's state is therefore what keeps a step from being taken where there is none, and the
    // same holds for stepping backward.
    if (m_nextFrame->isEnabled())
        NextFrameButtonClick();
}

void TPreviewPlayer::StepBackwardItemClick()
{
    if (m_prevFrame->isEnabled())
        PrevFrameButtonClick();
}

// ---------------------------------------------------------------------------
// Keys on the player and the track bar

bool TPreviewPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends a ShortcutOverride before the key press. Accepting it claims the key for this
    // widget, so that a shortcut on the same keys does not take it away.
    if ((watched == m_player || watched == m_trackBar)
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        QAction* zoom = nullptr;
        // Only the keypad's plus and minus together with Ctrl count; the same signs on the main
        // keys go on to the widget.
        if (ctrl && keypad && key->key() == Qt::Key_Plus)
            zoom = m_zoomIn;
        else if (ctrl && keypad && key->key() == Qt::Key_Minus)
            zoom = m_zoomOut;
        // At the end of the zoom range the button is off, and the key is then passed on like any
        // other.
        if (zoom && zoom->isEnabled()) {
            event->accept();
            // Both events come for a single stroke, so only the key press triggers; otherwise one
            // stroke would zoom twice.
            if (event->type() == QEvent::KeyPress)
                zoom->trigger();
            return true; // the player never sees the plus
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mantaro
