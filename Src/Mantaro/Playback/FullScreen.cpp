/*
 * Runs a modal, frameless movie player over a list of files, with a control bar, a menu bar, a
 * popup menu and its own keyboard handling. The caller hands over a source, and showing the form
 * loads its movie, builds the playlist and fits the player. Menu items, buttons and keys then lead
 * to the same handlers, which drive the player directly or through the transport that ties it to
 * the track bar and frame box. While a movie plays, a timer keeps the bar in step and notices the
 * end. Leaving hides the form, which puts the idle movie back. Colour and bar visibility are read
 * on construction and stored on destruction.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Playback/FullScreen.h"

#include "Src/Mantaro/Model/HeaderFactsCache.h"
#include "Src/Mantaro/Model/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Engine/SWFParser.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Vcl/PlayerTransport.h"
#include "Vcl/VorlaneTrackBar.h"

namespace mantaro {

namespace {

// A cheap test on the name alone, so that buildPlaylist opens only likely files. The suffix is
// what follows the last dot, in either case: "intro.v2.SWF" passes and "intro.swf.txt" does not.
bool mayHoldMovie(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0;
}

constexpr int kControlPanelHeight = 29;
// The captions name what a click will do, not the present state: ApplyBars sets the "Hide" text
// while the bars are shown.
const QString kHideBars = QStringLiteral("Hide Menu and Toolbar");
const QString kShowBars = QStringLiteral("Show Menu and Toolbar");

} // namespace

// ---------------------------------------------------------------------------
// Rules

namespace fullscreen {

// Entries are indexes into listPaths, not paths, while the current position counts from 1 within
// those entries. With a.txt, b.swf and c.swf, both movies readable and c.swf shown, the entries
// are 1 and 2, the position is 2 and the name is "c.swf". If the shown path occurs twice in the
// list, the later one sets the position.
Playlist buildPlaylist(const QStringList& listPaths, const QString& shownMovie)
{
    Playlist list;
    // Only the shown movie goes through pathOfFileText; the list's paths are compared as they
    // stand, and the match must be exact, case included.
    const QString shown = platform::pathOfFileText(shownMovie);
    for (int i = 0; i < listPaths.size(); ++i) {
        const QString& path = listPaths.at(i);
        if (!mayHoldMovie(path))
            continue;
        swf::TSWFParser parser(std::filesystem::path(platform::encodeFileName(path).toStdString()));
        // The suffix only let the file in; its content decides. An .exe counts only if the parser
        // gives it one of these two kinds, and a misnamed .swf is dropped.
        const swf::TSWFFileKind kind = parser.GetFileKind();
        if (kind != swf::skSWF && kind != swf::skCSWF)
            continue;
        list.entries.push_back(i);
        if (path == shown) {
            list.current = int(list.entries.size());
            list.currentName = QFileInfo(path).fileName();
        }
    }
    return list;
}

// Gives the player's rectangle in the panel, with a pixel kept free on each side. A movie smaller
// than the space both ways is centred at its own size, a larger one is scaled with its proportions
// kept. In a 1026 x 770 panel (W 1024, H 768), a 550 x 400 movie gets the rectangle at (237, 184)
// in its own size.
std::optional<QRect> fitPlayer(int panelWidth, int panelHeight, int movieWidth, int movieHeight)
{
    const int W = panelWidth - 2;
    const int H = panelHeight - 2;
    // A stage without a side can neither be shown at its size nor scaled.
    if (movieHeight <= 0 || movieWidth <= 0)
        return std::nullopt;
    if (movieWidth < W && movieHeight < H)
        return QRect((W - movieWidth) / 2, (H - movieHeight) / 2, movieWidth, movieHeight);
    const float ratio = static_cast<float>(movieWidth) / static_cast<float>(movieHeight);
    // c is the width the movie would have at full height, d the height at full width. For 2000 x
    // 1000 in W 1024, H 768 the ratio is 2, c is 1536 and d is 512: d fits, so the movie takes the
    // whole width at (1, 128). For 1000 x 2000 c is 384 and d is 2048, so it takes the whole
    // height at (321, 1).
    const int c = static_cast<int>(static_cast<float>(H) * ratio);
    const int d = static_cast<int>(static_cast<float>(W) / ratio);
    if (d < H)
        return QRect(1, (H - d) / 2, W, d);
    if (c < W)
        return QRect((W - c) / 2 + 1, 1, c, H);
    return std::nullopt;
}

// Milliseconds between two timer ticks, about one tick a frame. The header's whole rate comes
// first (24 gives 1000 / 24 = 41), then the player's own rate (0.5 gives 2000). The lower bound of
// 1 keeps a very high player rate from rounding down to an interval of 0.
int timerInterval(int frameRate, double playerFrameRate)
{
    if (frameRate > 0)
        return 1000 / frameRate;
    // Below one frame a second the header's integer rate is 0.
    if (playerFrameRate > 0.0)
        return std::max(1, static_cast<int>(1000.0 / playerFrameRate));
    // With neither rate known, 12 frames a second is assumed, which gives 83 ms.
    return 1000 / 12;
}

// The second line of the info memo, such as "120 frames - 24fps - 550x400". The plural "s" needs a
// count above 1.
QString infoText(const TFlashInfo& info)
{
    return QString::asprintf("%d frame%s - %dfps - %dx%d", info.FrameCount, info.FrameCount > 1 ? "s" : "",
        info.FrameRate, info.Width, info.Height);
}

} // namespace fullscreen

// ---------------------------------------------------------------------------
// Construction

TFullScreenForm::TFullScreenForm(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TFullScreenForm"));
    setWindowTitle(QStringLiteral("Mantaro"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_flashPanel = new QWidget(this);
    m_flashPanel->setObjectName(QStringLiteral("FlashPanel"));
    m_flashPanel->setAutoFillBackground(true);
    m_flashPanel->setFocusPolicy(Qt::StrongFocus);
    m_flashPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The panel's resizes come back through eventFilter, which lays the player out again, as the
    // player sits in no layout of its own.
    m_flashPanel->installEventFilter(this);
    layout->addWidget(m_flashPanel, 1);

    m_player = new TShockwaveFlash(m_flashPanel);
    m_player->setObjectName(QStringLiteral("FullScreenFlash"));
    m_player->setFocusPolicy(Qt::StrongFocus);
    m_player->setQuality2(QStringLiteral("high"));

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("FlashTimer"));

    // The bar comes before the transport, which is given the track bar and the frame box made
    // here.
    buildControlBar();
    layout->addWidget(m_controlPanel);
    buildMenus();
    layout->setMenuBar(m_menuBar);

    m_transport = new vcl::TPlayerTransport(m_player, m_trackBar, m_currentFrameEdit, this);

    connect(m_timer, &QTimer::timeout, this, &TFullScreenForm::FlashTimerTimer);
    connect(m_trackBar, &QSlider::valueChanged, this, &TFullScreenForm::TrackBarChange);
    connect(m_trackBar, &vcl::TVorlaneTrackBar::doubleClicked, this, &TFullScreenForm::TrackBarDblClick);
    // The player shows no menu of its own: a right click opens this form's.
    connect(m_player, &TShockwaveFlash::rightClicked, this, &TFullScreenForm::popupAt);
    connect(m_flashPanel, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { popupAt(m_flashPanel->mapToGlobal(pos)); });

    // A value missing from the store leaves the member as it was initialised. These reads are the
    // counterpart of the writes in the destructor.
    const platform::SettingsStore store(registryKey());
    if (const auto colour = store.read(settings::FullScreenBkg))
        FullScreenBkg = *colour;
    if (const auto bars = store.read(settings::HideBars))
        ShowBars = *bars;
    QPalette panel = m_flashPanel->palette();
    panel.setColor(QPalette::Window, fullscreen::colourOf(FullScreenBkg));
    m_flashPanel->setPalette(panel);
}

TFullScreenForm::~TFullScreenForm()
{
    // The filter is still installed only if the form goes away without having been hidden;
    // hideEvent removes it otherwise. Left behind, it would have the application call into a
    // destroyed object.
    m_timer->stop();
    if (m_filtering)
        qApp->removeEventFilter(this);
    platform::SettingsStore store(registryKey());
    if (!store.write(settings::FullScreenBkg, FullScreenBkg))
        return;
    // What is kept under HideBars is ShowBars itself, so true means the bars are shown. The
    // constructor reads it in the same sense, and the two must stay in step.
    store.write(settings::HideBars, ShowBars);
}

// QMenu draws the text after a tab in its shortcut column without registering a shortcut. A key
// press therefore cannot trigger the action a second time beside FormKeyDown. Each action is filed
// under its command, which is how action() finds it later.
QAction* TFullScreenForm::makeAction(FullScreenCommand command, const QString& caption, const QString& keys)
{
    // The form reads its keys itself (before its controls); the menus only
    // show them.
    return m_commands.add(command, new QAction(keys.isEmpty() ? caption : caption + QLatin1Char('\t') + keys, this));
}

void TFullScreenForm::buildControlBar()
{
    m_controlPanel = new QWidget(this);
    m_controlPanel->setObjectName(QStringLiteral("FlashControlPanel"));
    m_controlPanel->setFixedHeight(kControlPanelHeight);
    auto* bar = new QHBoxLayout(m_controlPanel);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(4);

    m_infoMemo = new QPlainTextEdit(m_controlPanel);
    m_infoMemo->setObjectName(QStringLiteral("InfoMemo"));
    m_infoMemo->setReadOnly(true);
    m_infoMemo->setFrameStyle(QFrame::NoFrame);
    m_infoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_infoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_infoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_infoMemo->setFixedWidth(230);
    // Neither the memo nor the frame box takes the focus, so clicking them does not draw the
    // keyboard away from the player.
    m_infoMemo->setFocusPolicy(Qt::NoFocus);
    // The memo takes the button colour as its background so that it looks like part of the bar and
    // not like an input field.
    QPalette memo = m_infoMemo->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    m_infoMemo->setPalette(memo);
    m_infoMemo->document()->setDocumentMargin(0);
    m_infoMemo->setFont(QFont(QStringLiteral("Lucida Console"), 8));
    // Mouse presses on a scrolling text widget arrive at its viewport, so the filter has to sit
    // there and not on the memo.
    m_infoMemo->viewport()->installEventFilter(this);
    bar->addWidget(m_infoMemo);
    bar->addStretch(1); // centres the buttons

    m_bottomToolBar = new QToolBar(m_controlPanel);
    m_bottomToolBar->setObjectName(QStringLiteral("BottomToolBar"));
    m_bottomToolBar->setIconSize(QSize(16, 16));
    QStyle* s = style();
    struct Button {
        FullScreenCommand command;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
        void (TFullScreenForm::*handler)();
    };
    // The order of the table is the order on the tool bar. Each row carries its handler as a
    // member pointer, so a new button needs a command and a row here.
    const Button buttons[] = {
        {FullScreenCommand::PrevButton, "Previous file", "Previous file", QStyle::SP_ArrowLeft,
            &TFullScreenForm::PrevButtonClick},
        {FullScreenCommand::BeginButton, "Begin", "Go to begining", QStyle::SP_MediaSkipBackward,
            &TFullScreenForm::BeginButtonClick},
        {FullScreenCommand::PrevFrameButton, "Previous frame", "", QStyle::SP_MediaSeekBackward,
            &TFullScreenForm::PrevFrameButtonClick},
        {FullScreenCommand::PlayButton, "Play", "Play", QStyle::SP_MediaPlay, &TFullScreenForm::PlayButtonClick},
        {FullScreenCommand::StopButton, "Stop", "Stop", QStyle::SP_MediaStop, &TFullScreenForm::StopButtonClick},
        {FullScreenCommand::NextFrameButton, "Next frame", "", QStyle::SP_MediaSeekForward,
            &TFullScreenForm::NextFrameButtonClick},
        {FullScreenCommand::EndButton, "End", "Go to end", QStyle::SP_MediaSkipForward,
            &TFullScreenForm::EndButtonClick},
        {FullScreenCommand::NextButton, "Next file", "Next file", QStyle::SP_ArrowRight,
            &TFullScreenForm::NextButtonClick},
        {FullScreenCommand::LoopButton, "Loop", "Loop", QStyle::SP_BrowserReload, &TFullScreenForm::LoopButtonClick},
        {FullScreenCommand::FullScreenButton, "Full Screen", "Full Screen", QStyle::SP_TitleBarMaxButton,
            &TFullScreenForm::EnterFullScreen},
        {FullScreenCommand::EjectButton, "Eject", "Eject", QStyle::SP_MediaVolume, &TFullScreenForm::Leave},
    };
    for (const Button& b : buttons) {
        QAction* a = makeAction(b.command, QString::fromUtf8(b.caption));
        // Where the hint is empty, as for the two frame buttons, QAction falls back to its caption
        // for the tooltip.
        a->setToolTip(QString::fromUtf8(b.hint));
        a->setIcon(s->standardIcon(b.icon));
        connect(a, &QAction::triggered, this, b.handler);
        m_bottomToolBar->addAction(a);
    }
    // These three are hidden and not left out, since other code still reaches them by command:
    // FormActivate and LoopButtonClick set the Loop button's check mark.
    for (FullScreenCommand hidden :
        {FullScreenCommand::LoopButton, FullScreenCommand::FullScreenButton, FullScreenCommand::EjectButton})
        action(hidden)->setVisible(false);
    action(FullScreenCommand::LoopButton)->setCheckable(true);
    bar->addWidget(m_bottomToolBar);
    bar->addStretch(1);

    m_trackBar = new vcl::TVorlaneTrackBar(Qt::Horizontal, m_controlPanel);
    m_trackBar->setObjectName(QStringLiteral("TrackBar"));
    m_trackBar->setPageStep(1);
    m_trackBar->setTickPosition(QSlider::NoTicks);
    m_trackBar->setFixedWidth(200);
    bar->addWidget(m_trackBar);

    m_currentFrameEdit = new QLineEdit(m_controlPanel);
    m_currentFrameEdit->setObjectName(QStringLiteral("CurrentFrameEdit"));
    m_currentFrameEdit->setReadOnly(true);
    m_currentFrameEdit->setFixedWidth(43);
    m_currentFrameEdit->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_currentFrameEdit);

    m_fileInfoLabel = new QLabel(m_controlPanel);
    m_fileInfoLabel->setObjectName(QStringLiteral("FileInfoLabel"));
    m_fileInfoLabel->hide(); // its text is the memo's first line
}

// Play, rewind, step, file and zoom actions are the same objects in the menu bar and in the popup,
// so enabling one changes both places. Browse, full screen and the bars item have separate popup
// actions because their behaviour or visibility differs: the popup's Browse goes to Leave and its
// full-screen item toggles, while the menu bar's item only enters.
void TFullScreenForm::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("FullScreenMenu"));

    QAction* playStop =
        makeAction(FullScreenCommand::PlayStopItem, QStringLiteral("&Play/Stop"), QStringLiteral("Ctrl+Enter"));
    QAction* rewind = makeAction(FullScreenCommand::RewindItem, QStringLiteral("&Rewind"), QStringLiteral("Ctrl+R"));
    QAction* end = makeAction(FullScreenCommand::EndItem, QStringLiteral("&End"), QStringLiteral("Ctrl+E"));
    QAction* forward =
        makeAction(FullScreenCommand::StepForwardItem, QStringLiteral("Step &Forward"), QStringLiteral("Ctrl+Right"));
    QAction* backward =
        makeAction(FullScreenCommand::StepBackwardItem, QStringLiteral("Step &Backward"), QStringLiteral("Ctrl+Left"));
    QAction* autoplay =
        makeAction(FullScreenCommand::AutoplayItem, QStringLiteral("Autoplay"), QStringLiteral("Ctrl+L"));
    autoplay->setCheckable(true);
    QAction* browse = makeAction(FullScreenCommand::BrowseItem, QStringLiteral("Browse"), QStringLiteral("Esc"));
    QAction* fullscreen =
        makeAction(FullScreenCommand::FullscreenItem, QStringLiteral("Fullscreen"), QStringLiteral("Ctrl+F"));
    QAction* bars =
        makeAction(FullScreenCommand::ShowHideMenuItem, QStringLiteral("Show/Hide Menu"), QStringLiteral("Ctrl+H"));
    QAction* prevFile =
        makeAction(FullScreenCommand::PrevFileItem, QStringLiteral("Previous file"), QStringLiteral("Ctrl+Up"));
    QAction* nextFile =
        makeAction(FullScreenCommand::NextFileItem, QStringLiteral("Next file"), QStringLiteral("Ctrl+Down"));
    QAction* zoomIn =
        makeAction(FullScreenCommand::ZoomInItem, QStringLiteral("Zoom In"), QStringLiteral("Ctrl+Num +"));
    QAction* zoomOut =
        makeAction(FullScreenCommand::ZoomOutItem, QStringLiteral("Zoom Out"), QStringLiteral("Ctrl+Num -"));
    // At zoom level 0 there is nothing to zoom out of; ZoomInCommand enables the item and
    // ZoomOutCommand disables it again on the way back to 0.
    zoomOut->setEnabled(false);

    QMenu* control = m_menuBar->addMenu(QStringLiteral("Control"));
    control->addActions({playStop, rewind, end, forward, backward});
    control->addSeparator();
    control->addAction(autoplay);
    QMenu* view = m_menuBar->addMenu(QStringLiteral("View"));
    view->addActions({browse, fullscreen, bars});
    view->addSeparator();
    view->addActions({prevFile, nextFile});
    view->addSeparator();
    view->addActions({zoomIn, zoomOut});

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("FullScreenPopup"));
    QAction* popupBars = makeAction(FullScreenCommand::PopupShowHideItem, kHideBars, QStringLiteral("Ctrl+H"));
    QAction* popupBrowse =
        makeAction(FullScreenCommand::PopupBrowseItem, QStringLiteral("Browse"), QStringLiteral("Esc"));
    QAction* popupFullscreen = makeAction(
        FullScreenCommand::PopupFullscreenItem, QStringLiteral("Toogle &Fullscreen"), QStringLiteral("Ctrl+F"));
    QAction* background = makeAction(FullScreenCommand::BackgroundItem, QStringLiteral("Background"));
    QAction* quality = makeAction(FullScreenCommand::HighQualityItem, QStringLiteral("High quality"));
    quality->setCheckable(true);
    // Matches the "high" quality the constructor gave the player.
    quality->setChecked(true);
    m_popup->addAction(popupBars);
    m_popup->addSeparator();
    m_popup->addActions({popupBrowse, popupFullscreen});
    m_popup->addSeparator();
    m_popup->addActions({background, quality});
    m_popup->addSeparator();
    m_popup->addActions({playStop, rewind, end});
    m_popup->addSeparator();
    m_popup->addActions({forward, backward});
    m_popup->addSeparator();
    m_popup->addActions({prevFile, nextFile});
    m_popup->addSeparator();
    m_popup->addActions({zoomIn, zoomOut});

    connect(playStop, &QAction::triggered, this, &TFullScreenForm::PlayStopItemClick);
    connect(rewind, &QAction::triggered, this, &TFullScreenForm::BeginButtonClick);
    connect(end, &QAction::triggered, this, &TFullScreenForm::EndButtonClick);
    connect(forward, &QAction::triggered, this, &TFullScreenForm::NextFrameButtonClick);
    connect(backward, &QAction::triggered, this, &TFullScreenForm::PrevFrameButtonClick);
    connect(autoplay, &QAction::triggered, this, &TFullScreenForm::AutoplayItemClick);
    connect(browse, &QAction::triggered, this, &TFullScreenForm::BrowseItemClick);
    connect(fullscreen, &QAction::triggered, this, &TFullScreenForm::EnterFullScreen);
    connect(bars, &QAction::triggered, this, &TFullScreenForm::ShowHideBars);
    connect(popupBars, &QAction::triggered, this, &TFullScreenForm::ShowHideBars);
    connect(prevFile, &QAction::triggered, this, &TFullScreenForm::PrevButtonClick);
    connect(nextFile, &QAction::triggered, this, &TFullScreenForm::NextButtonClick);
    connect(zoomIn, &QAction::triggered, this, &TFullScreenForm::ZoomInCommand);
    connect(zoomOut, &QAction::triggered, this, &TFullScreenForm::ZoomOutCommand);
    connect(popupBrowse, &QAction::triggered, this, &TFullScreenForm::Leave);
    connect(popupFullscreen, &QAction::triggered, this, &TFullScreenForm::ToggleFullScreen);
    connect(background, &QAction::triggered, this, &TFullScreenForm::BackgroundItemClick);
    connect(quality, &QAction::triggered, this, &TFullScreenForm::HighQualityItemClick);
    // Looked up each time the popup opens, since the mode may have changed in between. In full
    // screen ShowHideBars would do nothing, so its item is not offered there.
    connect(m_popup, &QMenu::aboutToShow, this, [this, popupBars, background] {
        popupBars->setVisible(!InFullScreen);
        background->setVisible(!InFullScreen);
    });
}

// ---------------------------------------------------------------------------
// Showing

QString TFullScreenForm::ShowFor(const TFullScreenSource& source)
{
    // The source has to be in place before the dialog runs, because showEvent calls FormActivate,
    // which loads from it.
    setSource(source);
    placeOnScreen(false);
    platform::dialogs().runModal(*this);
    return GetCurrentFile();
}

void TFullScreenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag keeps the filter's installation and removal paired between showEvent, hideEvent and
    // the destructor.
    if (!m_filtering) {
        // The form sees the keys before its controls do.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    // Each showing starts here, not at every activation: a colour dialog
    // or a switch to another window must not reload the movie.
    FormActivate();
}

// The counterpart of showEvent: ticks and key filtering end here however the form came to be
// hidden, and the idle movie takes the place of the shown one.
void TFullScreenForm::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_player->setMovie(m_source.DefaultMovie);
    QDialog::hideEvent(event);
}

// Starts a showing from m_source. The order matters: the playlist gives the position and name that
// ShowInfo prints, ReadFlashInfo gives the size that FitPlayer needs and the rate that afterLoad
// needs, and full screen comes last because FitPlayer resets that mode.
void TFullScreenForm::FormActivate()
{
    action(FullScreenCommand::AutoplayItem)->setChecked(m_source.Autoplay);
    ApplyBars(ShowBars);

    // Every showing loads afresh: hiding put the idle movie into the player,
    // so a movie "already loaded" here is never the one last shown.
    const QString file = m_source.FlashInfo.Enabled ? m_source.FlashInfo.FileName : m_source.DefaultMovie;
    m_player->setBackgroundColor(0);
    m_player->setBackgroundColor(-1);
    m_player->setMovie(file);
    const fullscreen::Playlist list = fullscreen::buildPlaylist(m_source.ListPaths, file);
    Playlist = list.entries;
    nCurrentFileIdx = list.current;
    // A movie that is not in the list has no position there, so its name is taken from the path
    // itself.
    CurrentName = list.current > 0 ? list.currentName : QFileInfo(file).fileName();
    ReadFlashInfo(file);
    ShowInfo();
    FitPlayer();
    // Applied at each showing, so that a colour value changed while the form was hidden takes
    // effect.
    QPalette panel = m_flashPanel->palette();
    panel.setColor(QPalette::Window, fullscreen::colourOf(FullScreenBkg));
    m_flashPanel->setPalette(panel);
    if (m_source.Autoplay)
        m_player->Play();
    afterLoad();
    SkipTrackChange = false;
    InFullScreen = false;
    updateFileButtons();
    action(FullScreenCommand::LoopButton)->setChecked(m_player->Loop());
    // Leave sets this flag when the form is left from full screen, so the next showing returns
    // there. It is cleared at once and holds for one showing only.
    if (RestoreFullScreen) {
        EnterFullScreen();
        RestoreFullScreen = false;
    }
}

// What every load ends with: the zoom in effect, the track bar, the frame
// box, the timer and the play buttons.
void TFullScreenForm::afterLoad()
{
    applyZoomLevel();
    // A negative frame number from the player is raised to 0 before it reaches the bar.
    m_transport->resetRange(std::max(0, m_player->CurrentFrame()));
    m_transport->showFrame(m_player->CurrentFrame());
    m_timer->setInterval(fullscreen::timerInterval(FlashInfo.FrameRate, m_player->effectiveFrameRate()));
    // The timer and the buttons follow what the player really does, not the Autoplay setting,
    // since a movie may not start although it was told to play.
    const bool playing = m_player->IsPlaying();
    if (playing)
        m_timer->start();
    else
        m_timer->stop();
    action(FullScreenCommand::PlayButton)->setEnabled(!playing);
    action(FullScreenCommand::StopButton)->setEnabled(playing);
    updateFrameButtons();
}

// Zoom takes a percentage of the present view, and 0 means the whole movie. Level 3 is thus
// Zoom(0) and three times Zoom(80), which leaves 0.8 x 0.8 x 0.8 = 0.512 of the full view on each
// side.
void TFullScreenForm::applyZoomLevel()
{
    // The player shows a new movie whole; the level counts on, so the view
    // follows it again.
    m_player->Zoom(0);
    for (int i = 0; i < ZoomLevel; ++i)
        m_player->Zoom(80);
}

// For intro.swf as second of five movies this reads "INTRO.SWF (File 2 of 5)".
QString TFullScreenForm::fileInfoText() const
{
    return platform::displayFileName(CurrentName).toUpper() + QStringLiteral(" (File ")
           + QString::number(nCurrentFileIdx) + QStringLiteral(" of ") + QString::number(nSWFCount())
           + QLatin1Char(')');
}

// The callers ignore the result; what counts is FlashInfo, which ShowInfo, layoutPlayer and
// afterLoad read afterwards. It therefore has to run before them at each load.
bool TFullScreenForm::ReadFlashInfo(const QString& path)
{
    const HeaderFacts facts = readHeaderFacts(path);
    if (!facts.readOk || (facts.kind != swf::skSWF && facts.kind != swf::skCSWF))
        return false; // the facts of the movie shown before stay
    FlashInfo = shelllist::flashInfoFromFacts(path, facts);
    return true;
}

void TFullScreenForm::ShowInfo()
{
    m_fileInfoLabel->setText(fileInfoText());
    m_infoMemo->setPlainText(fileInfoText() + QLatin1Char('\n') + fullscreen::infoText(FlashInfo));
}

// Switches to another movie within one showing. The caller sets nCurrentFileIdx and CurrentName
// first, since ShowInfo prints them.
void TFullScreenForm::LoadMovie(const QString& path)
{
    m_player->setBackgroundColor(0);
    m_player->setBackgroundColor(-1);
    m_player->Stop();
    // The quality goes back to high; the item keeps its check mark.
    m_player->setQuality2(QStringLiteral("high"));
    m_player->setMovie(path);
    // Stopped again after loading, so that only the Autoplay setting below decides whether the new
    // movie runs.
    m_player->Stop();
    ReadFlashInfo(path);
    ShowInfo();
    // FitPlayer would end full-screen mode by clearing InFullScreen, so in that mode only the
    // geometry is renewed.
    if (!InFullScreen)
        FitPlayer();
    else
        layoutPlayer();
    if (m_source.Autoplay)
        m_player->Play();
    afterLoad();
}

// ---------------------------------------------------------------------------
// The playlist

void TFullScreenForm::PrevFile()
{
    // Positions count from 1, so the first file has no predecessor, and a movie outside the list
    // (position 0) has none either. There is no wrapping round.
    if (nCurrentFileIdx <= 1)
        return;
    nCurrentFileIdx -= 1;
    // The position is already lowered here: going back from 3 gives position 2, which is
    // Playlist[1]. That entry is in turn the index into ListPaths.
    const QString path = m_source.ListPaths.value(Playlist[std::size_t(nCurrentFileIdx - 1)]);
    CurrentName = QFileInfo(path).fileName();
    LoadMovie(path);
    ShowInfo();
}

void TFullScreenForm::NextFile()
{
    if (nCurrentFileIdx >= nSWFCount())
        return;
    // Read before the position is raised: at position 2 the next file is the third entry,
    // Playlist[2]. From position 0, a movie outside the list, this starts with the first entry.
    const QString path = m_source.ListPaths.value(Playlist[std::size_t(nCurrentFileIdx)]);
    CurrentName = QFileInfo(path).fileName();
    nCurrentFileIdx += 1;
    LoadMovie(path);
    ShowInfo();
}

// Uses the same limits as PrevFile and NextFile. Those still test for themselves, because the keys
// call the handlers without asking whether the buttons are enabled.
void TFullScreenForm::updateFileButtons()
{
    const bool prev = nCurrentFileIdx > 1;
    const bool next = nCurrentFileIdx < nSWFCount();
    for (FullScreenCommand command : {FullScreenCommand::PrevButton, FullScreenCommand::PrevFileItem})
        action(command)->setEnabled(prev);
    for (FullScreenCommand command : {FullScreenCommand::NextButton, FullScreenCommand::NextFileItem})
        action(command)->setEnabled(next);
}

void TFullScreenForm::PrevButtonClick()
{
    PrevFile();
    updateFileButtons();
}

void TFullScreenForm::NextButtonClick()
{
    NextFile();
    updateFileButtons();
}

// ---------------------------------------------------------------------------
// Layout

void TFullScreenForm::layoutPlayer()
{
    // In full screen the movie's own size plays no part: the player fills the panel.
    if (InFullScreen) {
        m_player->setGeometry(m_flashPanel->rect());
        return;
    }
    // When fitPlayer gives no rectangle, the player keeps the geometry it had.
    if (const auto bounds =
            fullscreen::fitPlayer(m_flashPanel->width(), m_flashPanel->height(), FlashInfo.Width, FlashInfo.Height))
        m_player->setGeometry(*bounds);
}

void TFullScreenForm::placeOnScreen(bool full)
{
    // Both size states are cleared before one is set, so the window never asks for both; other
    // states, such as minimised, are left alone.
    setWindowState((windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized))
                   | (full ? Qt::WindowFullScreen : Qt::WindowMaximized));
    // Without a window manager the states alone change no size.
    if (const QScreen* where = screen())
        setGeometry(full ? where->geometry() : where->availableGeometry());
}

void TFullScreenForm::FitPlayer()
{
    // Cleared before the layout, which would otherwise fill the panel instead of fitting the
    // movie.
    InFullScreen = false;
    layoutPlayer();
    m_flashPanel->setFocus();
    m_player->setFocus(); // the player takes the keyboard
}

// Hides the bars directly and leaves ShowBars alone, so the user's choice survives and
// ToggleFullScreen can bring it back.
void TFullScreenForm::EnterFullScreen()
{
    m_flashPanel->setFocus();
    m_controlPanel->hide();
    m_menuBar->hide();
    placeOnScreen(true);
    // The screen's size is used because the layout may not have resized the panel yet. A resize
    // during placeOnScreen still fits the movie in the windowed way; the geometry set here
    // overrides that, and later resizes find InFullScreen set.
    const QSize screenSize = screen() ? screen()->geometry().size() : size();
    m_player->setGeometry(QRect(QPoint(0, 0), screenSize));
    InFullScreen = true;
    m_player->setFocus();
    EscHandled = false;
}

void TFullScreenForm::ToggleFullScreen()
{
    if (!InFullScreen) {
        EnterFullScreen();
        return;
    }
    placeOnScreen(false);
    FitPlayer();
    // EnterFullScreen hid the bars, so they need showing only if the user had them. Their return
    // shrinks the panel, and the resize fits the player anew.
    if (ShowBars)
        ApplyBars(true);
}

// Changes the widgets and captions only; ShowBars is the caller's to set. setText replaces the
// whole text, so the key after the tab has to be given again.
void TFullScreenForm::ApplyBars(bool show)
{
    const QString caption = show ? kHideBars : kShowBars;
    action(FullScreenCommand::ShowHideMenuItem)->setText(caption + QStringLiteral("\tCtrl+H"));
    action(FullScreenCommand::PopupShowHideItem)->setText(caption + QStringLiteral("\tCtrl+H"));
    m_menuBar->setVisible(show);
    m_controlPanel->setVisible(show);
}

void TFullScreenForm::ShowHideBars()
{
    // The bars stay hidden in full screen whatever ShowBars says, so the setting is not flipped
    // unseen there.
    if (InFullScreen)
        return;
    ShowBars = !ShowBars;
    ApplyBars(ShowBars);
    FitPlayer();
}

void TFullScreenForm::Leave()
{
    if (InFullScreen) {
        // Remembered for FormActivate, which enters full screen again at the next showing.
        RestoreFullScreen = true;
        InFullScreen = false;
        placeOnScreen(false);
    }
    m_player->Stop();
    m_timer->stop();
    // Calls done directly because reject is overridden to come here and would recurse. Closing
    // this way hides the dialog, so hideEvent does the rest.
    QDialog::done(QDialog::Accepted);
}

// Unlike Leave, this sets no wish to return to full screen. It belongs to the menu bar, which is
// hidden in that mode.
void TFullScreenForm::BrowseItemClick()
{
    m_player->Stop();
    m_timer->stop();
    QDialog::done(QDialog::Accepted);
}

// QDialog sends its own ways of closing, such as the window's close event, through reject, so they
// end like the Esc key.
void TFullScreenForm::reject()
{
    Leave();
}

void TFullScreenForm::popupAt(const QPoint& globalPos)
{
    m_popup->popup(globalPos);
}

// ---------------------------------------------------------------------------
// Playback

void TFullScreenForm::setTrackBarQuietly(int position)
{
    // While the guard lives, TrackBarChange returns at once and the bar can move without moving
    // the player. On leaving, the flag gets its former value back, so nested use works.
    const QScopedValueRollback skip(SkipTrackChange, true);
    m_transport->setBarQuietly(position);
}

void TFullScreenForm::updateFrameButtons()
{
    m_transport->updateStepActions(
        action(FullScreenCommand::PrevFrameButton), action(FullScreenCommand::NextFrameButton));
}

// Runs about once a frame while playing. The bar is first brought to the player's frame, and the
// test for the end then relies on that position.
void TFullScreenForm::FlashTimerTimer()
{
    m_transport->followPlayer();
    updateFrameButtons();
    // At the end of a movie that does not loop, playback is stopped and then rewound, so it rests
    // at the beginning with Play enabled.
    if (m_trackBar->value() == m_trackBar->maximum() && !m_player->Loop()) {
        StopButtonClick();
        BeginButtonClick();
    }
    // Also catches a movie that stopped by itself in the middle; without this the timer would run
    // on and the Stop button would stay enabled.
    if (!m_player->Playing())
        StopButtonClick();
}

void TFullScreenForm::TrackBarChange()
{
    if (SkipTrackChange)
        return;           // the timer's own move
    m_transport->step(0); // the bar moved already: the player follows it
    updateFrameButtons();
}

void TFullScreenForm::TrackBarDblClick()
{
    m_transport->goTo(m_trackBar->value());
}

void TFullScreenForm::BeginButtonClick()
{
    m_transport->toBegin();
    updateFrameButtons();
}

void TFullScreenForm::EndButtonClick()
{
    m_transport->toEnd();
    updateFrameButtons();
}

// Player, buttons and timer change together here and in StopButtonClick; starting the player alone
// would leave the bar standing still.
void TFullScreenForm::PlayButtonClick()
{
    m_player->Play();
    action(FullScreenCommand::StopButton)->setEnabled(true);
    action(FullScreenCommand::PlayButton)->setEnabled(false);
    m_timer->start();
}

void TFullScreenForm::StopButtonClick()
{
    m_player->Stop();
    action(FullScreenCommand::StopButton)->setEnabled(false);
    action(FullScreenCommand::PlayButton)->setEnabled(true);
    m_timer->stop();
}

void TFullScreenForm::PrevFrameButtonClick()
{
    m_transport->step(-1);
    updateFrameButtons();
}

void TFullScreenForm::NextFrameButtonClick()
{
    m_transport->step(+1);
    updateFrameButtons();
}

void TFullScreenForm::PlayStopItemClick()
{
    if (m_player->IsPlaying())
        StopButtonClick();
    else
        PlayButtonClick();
}

void TFullScreenForm::ZoomIn()
{
    // Eight steps leave 0.8 to the eighth power, about 0.17 of the view on each side, or roughly
    // sixfold enlargement.
    if (ZoomLevel >= 8)
        return;
    ZoomLevel += 1;
    m_player->Zoom(80);
}

void TFullScreenForm::ZoomOut()
{
    if (ZoomLevel <= 0)
        return;
    ZoomLevel -= 1;
    // 125 undoes one step of 80, since 0.8 x 1.25 = 1. The last step asks for the whole view
    // instead, so no rounding from earlier steps remains.
    m_player->Zoom(ZoomLevel == 0 ? 0 : 125);
}

// The keys arrive here even when the menu item is disabled; ZoomIn then does nothing at the limit
// and the items keep their state.
void TFullScreenForm::ZoomInCommand()
{
    ZoomIn();
    action(FullScreenCommand::ZoomOutItem)->setEnabled(true);
    action(FullScreenCommand::ZoomInItem)->setEnabled(ZoomLevel < 8);
}

void TFullScreenForm::ZoomOutCommand()
{
    ZoomOut();
    action(FullScreenCommand::ZoomInItem)->setEnabled(true);
    action(FullScreenCommand::ZoomOutItem)->setEnabled(ZoomLevel > 0);
}

void TFullScreenForm::BackgroundItemClick()
{
    const auto colour = platform::dialogs().chooseColour(this, fullscreen::colourOf(FullScreenBkg));
    if (!colour) {
        EscHandled = true; // the Esc that cancelled the dialog is not for this form
        return;
    }
    // Red goes in the lowest byte: the colour 255, 128, 0 becomes 0x000080FF. The value reaches
    // the settings store when the form is destroyed.
    FullScreenBkg = fullscreen::valueOf(*colour);
    QPalette panel = m_flashPanel->palette();
    panel.setColor(QPalette::Window, *colour);
    m_flashPanel->setPalette(panel);
}

void TFullScreenForm::HighQualityItemClick()
{
    // Qt flips a checkable item before it reports the click, so this is already the new state.
    const bool high = action(FullScreenCommand::HighQualityItem)->isChecked();
    m_player->setQuality2(high ? QStringLiteral("high") : QStringLiteral("low"));
}

void TFullScreenForm::LoopButtonClick()
{
    m_player->setLoop(!m_player->Loop());
    // The click has flipped the check mark by itself; setting it from the player makes the button
    // show what is really in effect.
    action(FullScreenCommand::LoopButton)->setChecked(m_player->Loop());
}

// Takes effect at the next load; a movie already shown neither starts nor stops. The signal passes
// the new setting on to whoever listens.
void TFullScreenForm::AutoplayItemClick()
{
    m_source.Autoplay = action(FullScreenCommand::AutoplayItem)->isChecked();
    emit autoplayChanged(m_source.Autoplay);
}

void TFullScreenForm::InfoMemoClick()
{
    // QFont gives the family that was asked for, even where the system substitutes another, so the
    // switch between the two fonts works without either being installed.
    const bool tahoma = m_infoMemo->font().family().compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0;
    m_infoMemo->setFont(tahoma ? QFont(QStringLiteral("Lucida Console"), 8) : QFont(QStringLiteral("Tahoma"), 7));
    m_bottomToolBar->setFocus();
}

// ---------------------------------------------------------------------------
// Keys

void TFullScreenForm::FormKeyDown(QKeyEvent* event)
{
    EscHandled = false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int key = event->key();
    // Accepted in advance and ignored only in the last branch, because eventFilter uses this flag
    // to decide whether the key goes on to the focused control. A matched key that does nothing,
    // such as Ctrl+Left at the first frame, is still used up.
    event->accept();
    if (key == Qt::Key_Escape) {
        Leave();
    } else if (key == Qt::Key_PageUp || (ctrl && key == Qt::Key_Up)) {
        PrevButtonClick();
    } else if (key == Qt::Key_PageDown || (ctrl && key == Qt::Key_Down)) {
        NextButtonClick();
    } else if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        PlayStopItemClick();
    } else if (ctrl && key == Qt::Key_Left) {
        // The handler is called directly, so the button's enabled state has to be asked for here.
        if (!m_trackBar->hasFocus() && action(FullScreenCommand::PrevFrameButton)->isEnabled())
            PrevFrameButtonClick();
    } else if (ctrl && key == Qt::Key_Right) {
        if (!m_trackBar->hasFocus() && action(FullScreenCommand::NextFrameButton)->isEnabled())
            NextFrameButtonClick();
    } else if (ctrl && key == Qt::Key_E) {
        EndButtonClick();
    } else if (ctrl && key == Qt::Key_F) {
        ToggleFullScreen();
    } else if (ctrl && key == Qt::Key_R) {
        BeginButtonClick();
    } else if (ctrl && key == Qt::Key_H) {
        ShowHideBars();
    } else if (ctrl && key == Qt::Key_L) {
        QAction* autoplay = action(FullScreenCommand::AutoplayItem);
        // setChecked does not emit triggered, so the handler has to be called by hand.
        autoplay->setChecked(!autoplay->isChecked());
        AutoplayItemClick();
    } else if (ctrl && keypad && key == Qt::Key_Plus) {
        // Needs the keypad's plus; Ctrl with the plus of the main keys falls through and is
        // ignored.
        ZoomInCommand();
    } else if (ctrl && keypad && key == Qt::Key_Minus) {
        ZoomOutCommand();
    } else {
        event->ignore();
    }
}

// Serves several installations: the panel, the memo's viewport and, while the form is shown, the
// whole application. A panel resize can therefore pass twice, which only sets the same geometry
// again.
bool TFullScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_flashPanel && event->type() == QEvent::Resize) {
        layoutPlayer();
        return false;
    }
    // The pointer is tested because the panel is watched before the memo is made: creating the
    // player as the panel's child already sends the panel an event.
    if (m_infoMemo && watched == m_infoMemo->viewport() && event->type() == QEvent::MouseButtonPress) {
        InfoMemoClick();
        // Ends the event here. The application's filter runs before the viewport's own, so letting
        // the press pass would call this twice and swap the font straight back.
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The application's filter also sees a key on its way through the window object, which is
        // no QWidget; the cast leaves it out, so the key is handled at the widget only.
        auto* target = qobject_cast<QWidget*>(watched);
        // Keys of the popup menu and of dialogs opened from here are theirs.
        if (!target || target->window() != this || !isVisible())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyRelease) {
            if (key->key() == Qt::Key_Escape)
                EscHandled = false;
            return false;
        }
        FormKeyDown(key);
        // A key the form used stops here; the others go on to the control that has the focus.
        return key->isAccepted();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mantaro
