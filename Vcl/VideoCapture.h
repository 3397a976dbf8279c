#pragma once
// A panel that shows a camera's live picture and hands each captured frame
// to its owner as a packed device-independent bitmap: the format header
// (BITMAPINFOHEADER and, up to 8 bits per pixel, its colour table)
// followed by the bottom-up pixel rows, each padded to 4 bytes.
//
// The panel talks to its camera through a CaptureBackend: the Qt
// Multimedia one for real cameras, another in tests. Frames go to the
// panel that asked for them, never to whichever panel came last.

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vcl {

class VideoCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int BITMAPINFOHEADER_SIZE = 40;

// The format header of a `width` x `height` picture at `bitsPerPixel` (1,
// 4, 8, 16, 24 or 32); grey colour tables for 1, 4 and 8 bits.
QByteArray dibHeader(int width, int height, int bitsPerPixel);
// Header fields as stored (little-endian).
struct DibFields {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    quint32 sizeImage = 0;
    quint32 clrUsed = 0;
};
std::optional<DibFields> readDibFields(const QByteArray& header);
void writeDibFields(QByteArray& header, const DibFields& fields);
// The pixel rows of `image` at the header's size and depth.
QByteArray packDibPixels(const QImage& image, const QByteArray& header);
// Milliseconds between preview pictures at `frameRate` frames per second.
inline int previewInterval(int frameRate)
{
    return frameRate > 0 ? 1000 / frameRate : 1000;
}

// What the panel needs of a camera.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // "description, id" of each camera, at most ten.
    virtual QStringList drivers() = 0;
    virtual bool connectDriver(int index) = 0;
    virtual void disconnectDriver() = 0;
    // The current format header; std::nullopt when the camera gives none.
    virtual std::optional<QByteArray> videoFormat() = 0;
    virtual bool setVideoFormat(const QByteArray& header) = 0;
    virtual bool setPreviewRate(int intervalMs) = 0;
    virtual bool setPreview(bool on) = 0;
    // Each frame as a picture; an empty function stops the frames.
    virtual bool setFrameHandler(std::function<void(const QImage&)> handler) = 0;
    // The widget that shows the preview, if the backend has one.
    virtual QWidget* previewWidget() { return nullptr; }
};

// Real cameras through Qt Multimedia.
std::unique_ptr<CaptureBackend> makeCameraBackend(QWidget* panel);

class TVideoCapture : public QWidget {
    Q_OBJECT
public:
    // Without a backend, the cameras of the machine.
    explicit TVideoCapture(QWidget* parent = nullptr, std::unique_ptr<CaptureBackend> backend = {});
    ~TVideoCapture() override;

    static void EnumAvailableDrivers(QStringList& driverList, CaptureBackend* backend = nullptr);

    void Connect(int driverIndex);
    void Disconnect();
    bool IsConnected(int* driverIndex = nullptr) const;
    void SetOptions(int width, int height, int frameRate, int bitsPerPixel);
    void GetOptions(int& width, int& height, int& frameRate, int& bitsPerPixel);
    bool SupportsOptions(int width, int height, int frameRate, int bitsPerPixel);
    // No camera here has dialogs of its own.
    bool HasVideoSourceDialog() const { return false; }
    bool HasVideoFormatDialog() const { return false; }
    void ShowVideoSourceDialog();
    void ShowVideoFormatDialog();
    void ShowPreview(bool on);
    void StartCapture();
    void StopCapture();
    bool IsCapturing() const { return m_capturing; }
    void GetVideoFormat();
    QByteArray GetFrameHeader() const { return m_frameHeader; }
    // The header followed by the pixel rows.
    QByteArray GetVideoFrame(const QByteArray& pixels) const;
    int frameRate() const { return m_frameRate; }

    // Called with every captured frame while capturing.
    std::function<void(const QByteArray& frame)> OnFrameCaptured;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<CaptureBackend> m_backend;
    int m_driverIndex = -1;
    bool m_connected = false;
    bool m_capturing = false;
    QByteArray m_frameHeader;
    int m_frameRate = 0;
};

} // namespace vcl
