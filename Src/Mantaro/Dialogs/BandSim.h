#pragma once
// The bandwidth simulator: plays the selected movie while it arrives from a
// local web server at a chosen speed, with the progress of the download.
// Created once at start-up and kept until the program ends; ShowFor shows it
// modally for one movie.
#include <QDialog>
#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TShockwaveFlash;

namespace mantaro {

class THttpServerThread;

namespace bandsim {

// The connection choices, in the order of the list; the last is "Custom...".
inline constexpr int CUSTOM_INDEX = 5;
inline constexpr int DEFAULT_BANDWIDTH_INDEX = 1;
inline constexpr int DEFAULT_CUSTOM_SPEED = 8000;
inline constexpr int MIN_SPEED = 1000;
// Broadband speeds too (about 8 Mbit/s): the server still paces its 4 KiB
// chunks at this speed (4 ms apart).
inline constexpr int MAX_SPEED = 999999;
QStringList connectionNames();
// Bytes per second of a preset choice (0 to 4); `custom` for the last.
int presetSpeed(int index, int custom);

// Where the player goes inside a panel of `panel` for a movie of `movie`
// pixels: its own size, centred, when it fits; else as large as the panel
// allows at the movie's shape. `current` is kept when neither applies.
QRect fitFlashControl(QSize panel, QSize movie, QRect current);

} // namespace bandsim

// What the simulator needs of the main window, copied in.
struct TBandSimSource {
    QString MoviePath;   // the selected movie
    qint64 FileSize = 0; // its size as classified
    QSize StageSize;     // in pixels
    int Background = -1; // the full-screen player's colour (0x00BBGGRR), or clBackground
};

class TBandSimForm : public QDialog {
    Q_OBJECT
public:
    explicit TBandSimForm(QWidget* parent = nullptr);
    ~TBandSimForm() override; // writes "Bandwidth" and "CustomSpeedSetting"

    // Shows the window modally for `source` and starts a download at once.
    void ShowFor(const TBandSimSource& source);

    // --- The window's steps, public for tests ---
    // What activation does before the modal loop: takes the movie, fits the
    // player, selects the stored choice and starts a download.
    void Prepare(const TBandSimSource& source);
    void StartButtonClick();
    void StopButtonClick();
    void CloseButtonClick();
    void ConnectionComboChange();
    void FitFlashControl();
    // One chunk sent (its size) and the bytes of every file begun so far.
    void WMDownloadProgress(std::uint32_t chunk, std::uint64_t total);
    // A file the server could not send.
    void WMDownloadFailure(const QString& message);

    // Milliseconds since the download started (tests set their own).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QComboBox* ConnectionCombo() const { return m_connectionCombo; }
    QSpinBox* ConnSpeedEdit() const { return m_connSpeedEdit; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QLabel* ProgressLabel() const { return m_progressLabel; }
    QLabel* SpeedLabel() const { return m_speedLabel; }
    QLabel* TimeLabel() const { return m_timeLabel; }
    TShockwaveFlash* FlashControl() const { return m_flashControl; }
    QFrame* FlashPanel() const { return m_flashPanel; }
    mantaro::THttpServerThread* HttpServerThread() const { return m_server.get(); }
    int CustomSpeed() const { return m_customSpeed; }
    int BandwidthIndex() const { return m_bandwidthIndex; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void stopServer();
    qint64 elapsedMs() const;

    QString m_moviePath;
    QSize m_stageSize;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    int m_customSpeed = bandsim::DEFAULT_CUSTOM_SPEED;
    int m_bandwidthIndex = bandsim::DEFAULT_BANDWIDTH_INDEX;
    quint64 m_serial = 0; // bumped by every start and stop: late progress of an older download is dropped
    QElapsedTimer m_started;
    std::function<qint64()> m_clock;
    std::unique_ptr<mantaro::THttpServerThread> m_server;

    QFrame* m_flashPanel = nullptr;
    TShockwaveFlash* m_flashControl = nullptr;
    QComboBox* m_connectionCombo = nullptr;
    QSpinBox* m_connSpeedEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
};

} // namespace mantaro
