/*
 * Plays a movie through a local web server of limited speed and reports how the download goes.
 * Prepare takes over the movie's facts and ends in StartButtonClick, which builds a server for the
 * chosen speed and hands its URL to the player. The server's callbacks post to the window's own
 * thread, where the WMDownload methods update the labels and the bar. The counter m_serial links
 * each posted message to its download, and stopServer raises it so that older messages are
 * dropped. Stored settings are read in the constructor and written back in the destructor.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/Text.h"
#include "Src/Mantaro/Dialogs/BandSim.h"

#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Mantaro/Dialogs/HttpServerThread.h"
#include "Src/Mantaro/Model/StoredColour.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mantaro {

// The limits of the stored settings and of this dialog are declared apart. If only one side is
// changed, the build stops here instead of a stored value falling outside the spin box or the
// list.
static_assert(settings::CustomSpeedSetting.least == bandsim::MIN_SPEED
              && settings::CustomSpeedSetting.most == bandsim::MAX_SPEED);
static_assert(settings::Bandwidth.most == bandsim::CUSTOM_INDEX
              && settings::Bandwidth.fallback == bandsim::DEFAULT_BANDWIDTH_INDEX);

namespace bandsim {

QStringList connectionNames()
{
    return {QStringLiteral("14.4Kbps modem"), QStringLiteral("28.8Kbps modem"), QStringLiteral("33.6Kbps modem"),
        QStringLiteral("56Kbps modem"), QStringLiteral("64Kbps ISDN"), QStringLiteral("Custom...")};
}

// An index outside the presets gives the custom speed too, including -1, the combo box's value for
// no choice.
int presetSpeed(int index, int custom)
{
    // One entry for each name before "Custom...", in the order of connectionNames. A new preset
    // needs a name, a speed here and a higher CUSTOM_INDEX.
    static constexpr int speeds[] = {1200, 2300, 2800, 4700, 5300};
    return index >= 0 && index < CUSTOM_INDEX ? speeds[index] : custom;
}

QRect fitFlashControl(QSize panel, QSize movie, QRect current)
{
    // Scaled movies keep a margin of one pixel on each side, so a panel of 402 x 302 offers 400 x
    // 300.
    const int W = panel.width() - 2, H = panel.height() - 2;
    const int w = movie.width(), h = movie.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return current;
    // A movie smaller in both directions is not enlarged: 200 x 100 in 400 x 300 is placed at
    // (100, 100).
    if (w < W && h < H)
        return {(W - w) / 2, (H - h) / 2, w, h};
    // In a space of 400 x 300, a movie of 800 x 400 has r = 2 and c = 200. That is below 300, so
    // the full width is used and the result is (1, 50, 400, 200). A movie of 300 x 600 has r = 0.5
    // and c = 800, which is too tall. Then b = 150 fits, and the full height gives (126, 1, 150,
    // 300).
    const float r = static_cast<float>(w) / static_cast<float>(h);
    const int b = static_cast<int>(std::trunc(static_cast<float>(H) * r)); // width at full height
    const int c = static_cast<int>(std::trunc(static_cast<float>(W) / r)); // height at full width
    if (c < H)
        return {1, (H - c) / 2, W, c};
    if (b < W)
        return {(W - b) / 2 + 1, 1, b, H};
    return current;
}

} // namespace bandsim

namespace {

// Minutes are not carried into hours, and the milliseconds are cut off: 125999 gives "2:05" and
// 3600000 gives "60:00".
QString minutesAndSeconds(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TBandSimForm::TBandSimForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBandSimForm"));
    setWindowTitle(QStringLiteral("Bandwidth Simulator"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    // A setting that cannot be read leaves the member at its default from the header.
    const platform::SettingsStore store(registryKey());
    if (const auto speed = store.read(settings::CustomSpeedSetting))
        m_customSpeed = *speed;
    if (const auto index = store.read(settings::Bandwidth))
        m_bandwidthIndex = *index;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_flashPanel = new QFrame(this);
    m_flashPanel->setObjectName(QStringLiteral("FlashPanel"));
    m_flashPanel->setAutoFillBackground(true);
    m_flashPanel->installEventFilter(this);
    m_flashPanel->setFocusPolicy(Qt::StrongFocus);
    m_flashControl = new TShockwaveFlash(m_flashPanel);
    m_flashControl->setObjectName(QStringLiteral("FlashControl"));
    // This geometry stays in use when the movie has no usable size, because fitFlashControl then
    // returns the current one.
    m_flashControl->setGeometry(0, 0, 192, 192);
    layout->addWidget(m_flashPanel, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setFixedHeight(73);
    bottom->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(8, 6, 8, 6);

    auto* label1 = new QLabel(QStringLiteral("Connection speed:"), bottom);
    label1->setObjectName(QStringLiteral("Label1"));
    m_connectionCombo = new QComboBox(bottom);
    m_connectionCombo->setObjectName(QStringLiteral("ConnectionCombo"));
    m_connectionCombo->addItems(bandsim::connectionNames());
    // Adding items to an empty combo box selects the first one. Setting -1 marks that nothing was
    // chosen yet, which Prepare and the destructor both test.
    m_connectionCombo->setCurrentIndex(-1);
    m_connSpeedEdit = new QSpinBox(bottom);
    m_connSpeedEdit->setObjectName(QStringLiteral("ConnSpeedEdit"));
    m_connSpeedEdit->setRange(bandsim::MIN_SPEED, bandsim::MAX_SPEED);
    m_connSpeedEdit->setValue(1200);
    m_connSpeedEdit->setEnabled(false);
    // The spin box holds its own line edit, so the filter goes on both and checks a key whichever
    // of them receives it.
    m_connSpeedEdit->installEventFilter(this);
    if (QLineEdit* edit = m_connSpeedEdit->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    auto* label2 = new QLabel(QStringLiteral("Bytes / second"), bottom);
    label2->setObjectName(QStringLiteral("Label2"));
    m_startButton = new QPushButton(QStringLiteral("Start"), bottom);
    m_startButton->setObjectName(QStringLiteral("StartButton"));
    m_stopButton = new QPushButton(QStringLiteral("Stop"), bottom);
    m_stopButton->setObjectName(QStringLiteral("StopButton"));
    m_closeButton = new QPushButton(QStringLiteral("Close"), bottom);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    // Enter belongs to the speed field, never to a button.
    for (QPushButton* button : {m_startButton, m_stopButton, m_closeButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_progressBar = new QProgressBar(bottom);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressLabel = new QLabel(bottom);
    m_progressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    m_speedLabel = new QLabel(bottom);
    m_speedLabel->setObjectName(QStringLiteral("SpeedLabel"));
    m_timeLabel = new QLabel(bottom);
    m_timeLabel->setObjectName(QStringLiteral("TimeLabel"));

    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_connectionCombo, 0, 1);
    grid->addWidget(m_connSpeedEdit, 0, 2);
    grid->addWidget(label2, 0, 3);
    grid->addWidget(m_startButton, 0, 4);
    grid->addWidget(m_stopButton, 0, 5);
    grid->setColumnStretch(6, 1);
    grid->addWidget(m_closeButton, 0, 7, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_progressBar, 1, 0, 1, 2);
    grid->addWidget(m_progressLabel, 1, 2, 1, 2);
    grid->addWidget(m_speedLabel, 1, 4, 1, 2);
    grid->addWidget(m_timeLabel, 1, 6, 1, 2);
    layout->addWidget(bottom);

    // The activated signal is sent for the user's choices only. Code that calls setCurrentIndex
    // must call ConnectionComboChange itself, as Prepare does.
    connect(m_connectionCombo, &QComboBox::activated, this, &TBandSimForm::ConnectionComboChange);
    connect(m_startButton, &QPushButton::clicked, this, &TBandSimForm::StartButtonClick);
    connect(m_stopButton, &QPushButton::clicked, this, &TBandSimForm::StopButtonClick);
    connect(m_closeButton, &QPushButton::clicked, this, &TBandSimForm::CloseButtonClick);
}

// The child widgets still exist here, since the base class deletes them later, so the combo box
// can be read. A window that was never prepared has index -1 and leaves the stored choice alone.
TBandSimForm::~TBandSimForm()
{
    stopServer();
    platform::SettingsStore store(registryKey());
    if (m_connectionCombo->currentIndex() >= 0)
        store.write(settings::Bandwidth, m_connectionCombo->currentIndex());
    store.write(settings::CustomSpeedSetting, m_customSpeed);
}

void TBandSimForm::ShowFor(const TBandSimSource& source)
{
    // The whole work area, from its top left corner, with or without a window manager to maximise it.
    if (const QScreen* shown = screen())
        setGeometry(shown->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    Prepare(source);
    platform::dialogs().runModal(*this);
    // A second stop after reject does no harm, and it covers a modal loop that ended in another
    // way.
    stopServer();
    m_flashControl->setMovie(QString());
}

void TBandSimForm::Prepare(const TBandSimSource& source)
{
    m_moviePath = source.MoviePath;
    m_bytesTotal = source.FileSize;
    m_stageSize = source.StageSize;
    QPalette palette = m_flashPanel->palette();
    palette.setColor(QPalette::Window, fullscreen::colourOf(source.Background));
    m_flashPanel->setPalette(palette);
    // The panel may not have its final size yet. The event filter fits the player again on each
    // resize of the panel.
    FitFlashControl();
    // The stored choice is applied on the first showing only. Later showings keep what the user
    // last selected in this window.
    if (m_connectionCombo->currentIndex() < 0) {
        m_connectionCombo->setCurrentIndex(m_bandwidthIndex);
        ConnectionComboChange();
    }
    StartButtonClick();
}

// Sets the speed field for the choice: index 3 shows 4700 and locks the field, while "Custom..."
// unlocks it and shows m_customSpeed. A running download keeps its speed, as the field is read
// only by StartButtonClick.
void TBandSimForm::ConnectionComboChange()
{
    const int index = m_connectionCombo->currentIndex();
    const bool custom = index == bandsim::CUSTOM_INDEX;
    m_connSpeedEdit->setEnabled(custom);
    m_connSpeedEdit->setValue(bandsim::presetSpeed(index, m_customSpeed));
}

void TBandSimForm::FitFlashControl()
{
    m_flashControl->setGeometry(
        bandsim::fitFlashControl(m_flashPanel->size(), m_stageSize, m_flashControl->geometry()));
}

void TBandSimForm::StartButtonClick()
{
    stopServer();
    if (m_connectionCombo->currentIndex() == bandsim::CUSTOM_INDEX) {
        // Typed text may not have become the spin box's value yet, so it is interpreted before the
        // value is read. The custom speed is remembered only here: a number typed but never
        // started is lost when the choice changes.
        m_connSpeedEdit->interpretText();
        m_customSpeed = m_connSpeedEdit->value();
    }
    m_progressBar->setValue(0);
    m_progressLabel->clear();
    m_speedLabel->clear();
    m_timeLabel->clear();
    m_bytesReceived = 0;

    // Both callbacks carry this number by value. It is compared when the posted call runs, not
    // when it is posted, so a message already waiting in the queue is dropped if a stop or a new
    // start came in between.
    const quint64 serial = ++m_serial;
    // The callbacks run on the server's connection threads: they only post.
    auto progress = [this, serial](std::uint32_t chunk, std::uint64_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, chunk, total] {
                if (serial == m_serial)
                    WMDownloadProgress(chunk, total);
            },
            Qt::QueuedConnection);
    };
    auto failure = [this, serial](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, text = QString::fromStdString(message)] {
                if (serial == m_serial)
                    WMDownloadFailure(text);
            },
            Qt::QueuedConnection);
    };
    m_server = std::make_unique<mantaro::THttpServerThread>(
        platform::fsPath(m_moviePath), static_cast<std::uint32_t>(m_connSpeedEdit->value()), progress, failure);
    if (!m_server->Start()) {
        m_server.reset();
        m_speedLabel->setText(QStringLiteral("The local web server could not start."));
        return;
    }
    // The clock starts before the player gets the URL, so the time until its first request counts
    // as elapsed.
    m_started.start();
    m_flashControl->setBackgroundColor(-1);
    m_flashControl->setMovie(
        QString::fromStdString(m_server->movieUrl(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()))));
}

// The number is raised before the server goes, so progress posted during its shutdown is already
// out of date. Calling this without a server is harmless.
void TBandSimForm::stopServer()
{
    ++m_serial;
    m_server.reset();
}

void TBandSimForm::StopButtonClick()
{
    // The user's own Stop: no connection was lost.
    stopServer();
    m_speedLabel->setText(QStringLiteral("Download stopped."));
}

void TBandSimForm::CloseButtonClick()
{
    reject();
}

// The Close button and Escape arrive here, and so does QDialog's handling of a window close. The
// server and the player are therefore stopped before the dialog hides.
void TBandSimForm::reject()
{
    stopServer();
    m_flashControl->Stop();
    QDialog::reject();
}

// A clock set with setClock takes precedence. Without one, the time is 0 until a first download
// has started.
qint64 TBandSimForm::elapsedMs() const
{
    if (m_clock)
        return m_clock();
    return m_started.isValid() ? m_started.elapsed() : 0;
}

// Adds up the chunks and takes the total as reported. The total grows when the movie loads further
// files, so a finished download can become unfinished again: after 1000 of 1000 bytes, a new file
// of 3000 and a chunk of 500 give 1500 of 4000, and the bar falls from 100 to 37.
void TBandSimForm::WMDownloadProgress(std::uint32_t chunk, std::uint64_t total)
{
    m_bytesReceived += chunk;
    m_bytesTotal = static_cast<qint64>(total);
    const bool complete = m_bytesReceived >= m_bytesTotal;
    // A total of 0 would divide by zero, so the bar stays at 0 although the text says complete.
    m_progressBar->setValue(
        m_bytesTotal > 0 ? static_cast<int>(std::min<qint64>(100, m_bytesReceived * 100 / m_bytesTotal)) : 0);
    m_progressLabel->setText(complete
                                 ? QStringLiteral("Download complete.")
                                 : QStringLiteral("Received %1 of %2 bytes").arg(m_bytesReceived).arg(m_bytesTotal));
    const qint64 ms = elapsedMs();
    const qint64 s = ms / 1000;
    // The speed divides by whole seconds, so nothing is written during the first one. With 3000
    // bytes after 2500 ms, s is 2 and the label shows 1.46 KB/s.
    if (s != 0) {
        if (complete)
            m_speedLabel->setText(QStringLiteral("Download time: %1 min %2 sec").arg(s / 60).arg(s % 60));
        else
            m_speedLabel->setText(
                QString::asprintf("%.2f KB/s", static_cast<double>(m_bytesReceived) / 1024.0 / static_cast<double>(s)));
    }
    QString time = QStringLiteral("Elapsed: %1").arg(minutesAndSeconds(ms));
    if (!complete && m_bytesReceived > 0 && ms > 0) {
        // Assumes that the rest arrives at the average rate so far: 3000 of 12000 bytes in 2500 ms
        // leave 9000 bytes, or 7500 ms, shown as "0:07".
        const double left = static_cast<double>(m_bytesTotal - m_bytesReceived) * static_cast<double>(ms)
                            / static_cast<double>(m_bytesReceived);
        time += QStringLiteral(", about %1 left").arg(minutesAndSeconds(static_cast<qint64>(left)));
    }
    m_timeLabel->setText(time);
}

// Shares the label with the speed, so progress that arrives after the first second replaces the
// message.
void TBandSimForm::WMDownloadFailure(const QString& message)
{
    m_speedLabel->setText(message);
}

// Serves the panel's resizing and the speed field's keys. Returning true consumes a key before the
// field sees it, while key presses on the panel go on to the base class.
bool TBandSimForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_flashPanel && event->type() == QEvent::Resize) {
        FitFlashControl();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched != m_flashPanel) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            CloseButtonClick();
            return true;
        }
        const QString text = key->text();
        const bool control = (key->modifiers() & Qt::ControlModifier) != 0;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Backspace, arrows and Ctrl shortcuts do not count as typed, so editing and pasting still
        // work. A letter or a minus sign beeps and is swallowed.
        const bool typed = !text.isEmpty() && text.at(0).isPrint() && !control;
        if (enter || (typed && !text.at(0).isDigit())) {
            platform::dialogs().beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Handles Escape when the focus is outside the speed field, where the filter does not catch it.
void TBandSimForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace mantaro
