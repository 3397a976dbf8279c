/*
 * Shows a camera in a widget and hands its frames to a callback as device-independent bitmaps.
 * TVideoCapture drives a CaptureBackend, and CameraBackend implements that on Qt Multimedia.
 * Connect comes first and stores the backend's bitmap header in m_frameHeader; SetOptions changes
 * the format and reads the header back. During capture each image is packed to fit that header and
 * delivered behind it. The backend reports failure by its return value, which TVideoCapture turns
 * into VideoCaptureError.
 */
#include "Vcl/VideoCapture.h"

#include "Platform/DialogService.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QResizeEvent>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtEndian>

#include <algorithm>

namespace vcl {

namespace {

// Bitmap headers are little-endian whatever the machine. These helpers do no bounds check: the
// caller makes sure that the array holds a whole header.
void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}
void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}
quint32 get32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 get16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// One colour per possible pixel value: 2 for 1 bit, 16 for 4 bits, 256 for 8 bits. Deeper pixels
// hold their colour themselves and need no palette.
int paletteEntries(int bitsPerPixel)
{
    return bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

// Bitmap rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and give a
// stride of 16.
int rowStride(int width, int bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// The camera behind TVideoCapture. Without a panel there is no view, so it can list and connect
// cameras, but setFrameHandler refuses a handler because frames are taken from the view's sink.
class CameraBackend : public CaptureBackend {
public:
    explicit CameraBackend(QWidget* panel)
    {
        if (panel) {
            m_view = new QVideoWidget(panel);
            m_view->setGeometry(panel->rect());
            m_view->hide();
            m_session.setVideoOutput(m_view);
        }
    }
    ~CameraBackend() override { disconnectDriver(); }

    QStringList drivers() override
    {
        QStringList list;
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // Lists at most ten cameras, the same limit EnumAvailableDrivers puts on a backend passed
        // to it.
        for (qsizetype k = 0; k < inputs.size() && k < 10; ++k)
            list << inputs[k].description() + QStringLiteral(", ") + QString::fromUtf8(inputs[k].id());
        return list;
    }
    bool connectDriver(int index) override
    {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (index < 0 || index >= inputs.size())
            return false;
        m_device = inputs[index];
        m_camera = std::make_unique<QCamera>(m_device);
        m_session.setCamera(m_camera.get());
        const QCameraFormat format = m_camera->cameraFormat();
        // A camera that names no format starts at 160 by 120, the size TVideoCapture gives itself.
        m_size = format.isNull() ? QSize(160, 120) : format.resolution();
        return true;
    }
    // Frames are cut off before the camera stops, and the session lets go of the camera before it
    // is deleted. Harmless when nothing is connected, as the destructor needs.
    void disconnectDriver() override
    {
        setFrameHandler({});
        if (m_camera)
            m_camera->stop();
        m_session.setCamera(nullptr);
        m_camera.reset();
    }
    std::optional<QByteArray> videoFormat() override
    {
        if (!m_camera)
            return std::nullopt;
        // Describes the frames as they will be delivered, in the size and depth last asked for,
        // not the camera's own resolution.
        return dibHeader(m_size.width(), m_size.height(), m_bitsPerPixel);
    }
    bool setVideoFormat(const QByteArray& header) override
    {
        const std::optional<DibFields> fields = readDibFields(header);
        if (!m_camera || !fields)
            return false;
        // The camera's nearest size at least as large as asked; frames are
        // scaled to the asked size when they are packed.
        QCameraFormat best;
        for (const QCameraFormat& f : m_device.videoFormats()) {
            const QSize r = f.resolution();
            // Smallest area wins among the formats that cover the request: for 320 by 240, a 640
            // by 480 format is taken before 1280 by 720. If none is large enough, the camera keeps
            // its format and the frames are scaled up.
            if (r.width() >= fields->width && r.height() >= fields->height
                && (best.isNull() || r.width() * r.height() < best.resolution().width() * best.resolution().height()))
                best = f;
        }
        if (!best.isNull())
            m_camera->setCameraFormat(best);
        m_size = QSize(fields->width, fields->height);
        m_bitsPerPixel = fields->bitCount;
        return true;
    }
    bool setPreviewRate(int) override { return m_camera != nullptr; }
    // Turning the preview off only hides the view; the camera runs on until disconnectDriver.
    bool setPreview(bool on) override
    {
        if (!m_camera)
            return false;
        if (m_view)
            m_view->setVisible(on);
        if (on)
            m_camera->start();
        return true;
    }
    bool setFrameHandler(std::function<void(const QImage&)> handler) override
    {
        // The old connection goes first, so there is at most one handler at a time. An empty
        // handler just removes it, which succeeds even without a camera.
        QObject::disconnect(m_frames);
        if (!handler)
            return true;
        if (!m_camera || !m_view)
            return false;
        // The view is the context object, so the connection ends with the view.
        m_frames = QObject::connect(m_view->videoSink(), &QVideoSink::videoFrameChanged, m_view,
            [handler](const QVideoFrame& frame) { handler(frame.toImage()); });
        return true;
    }
    QWidget* previewWidget() override { return m_view; }

private:
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    QCameraDevice m_device;
    // Owned by the panel as its child widget; null without a panel.
    QVideoWidget* m_view = nullptr;
    QMetaObject::Connection m_frames;
    // Size of the delivered frames, which may differ from the camera's resolution.
    QSize m_size;
    int m_bitsPerPixel = 24;
};

} // namespace

// Builds the header and, for 8 bits or fewer, a grey palette behind it. The array starts zeroed,
// so fields not written here stay 0, which for the compression field means uncompressed.
QByteArray dibHeader(int width, int height, int bitsPerPixel)
{
    const int colours = paletteEntries(bitsPerPixel);
    QByteArray header(BITMAPINFOHEADER_SIZE + colours * 4, '\0');
    put32(header, 0, BITMAPINFOHEADER_SIZE);
    put32(header, 4, quint32(width));
    put32(header, 8, quint32(height));
    put16(header, 12, 1);
    put16(header, 14, quint16(bitsPerPixel));
    put32(header, 20, quint32(qint64(width) * height * bitsPerPixel / 8));
    for (int k = 0; k < colours; ++k) {
        // An even ramp from black to white: with 16 colours entry 1 is 17 and entry 15 is 255;
        // with 256 each entry equals its index. packDibPixels relies on this when it stores grey
        // levels as palette indices. The test avoids dividing by zero for a single colour.
        const char grey = char(colours > 1 ? k * 255 / (colours - 1) : 0);
        header[BITMAPINFOHEADER_SIZE + k * 4 + 0] = grey;
        header[BITMAPINFOHEADER_SIZE + k * 4 + 1] = grey;
        header[BITMAPINFOHEADER_SIZE + k * 4 + 2] = grey;
    }
    return header;
}

// Checks only that the array is long enough for the header, not that the values make sense.
std::optional<DibFields> readDibFields(const QByteArray& header)
{
    if (header.size() < BITMAPINFOHEADER_SIZE)
        return std::nullopt;
    DibFields f;
    f.width = int(get32(header, 4));
    f.height = int(get32(header, 8));
    f.bitCount = get16(header, 14);
    f.sizeImage = get32(header, 20);
    f.clrUsed = get32(header, 32);
    return f;
}

// Changes the same fields readDibFields reads and leaves the other bytes alone. An array too short
// for a header is left as it is.
void writeDibFields(QByteArray& header, const DibFields& fields)
{
    if (header.size() < BITMAPINFOHEADER_SIZE)
        return;
    put32(header, 4, quint32(fields.width));
    put32(header, 8, quint32(fields.height));
    put16(header, 14, quint16(fields.bitCount));
    put32(header, 20, fields.sizeImage);
    put32(header, 32, fields.clrUsed);
}

// Converts a picture to the size and depth the header asks for. The result is empty for a short
// header, a size it cannot use, a null image or a depth not handled below.
QByteArray packDibPixels(const QImage& source, const QByteArray& header)
{
    const std::optional<DibFields> f = readDibFields(header);
    if (!f || f->width <= 0 || f->height == 0 || source.isNull())
        return {};
    const int width = f->width;
    const int height = std::abs(f->height);
    const int bpp = f->bitCount;
    // Stretches to the exact size without keeping proportions. One common source format lets the
    // loop read every pixel the same way.
    const QImage image = source.scaled(width, height).convertToFormat(QImage::Format_RGB32);
    const int stride = rowStride(width, bpp);
    QByteArray pixels(qsizetype(stride) * height, '\0');
    for (int row = 0; row < height; ++row) {
        // Bottom-up: the first row stored is the picture's last.
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(height - 1 - row));
        auto* out = reinterpret_cast<uchar*>(pixels.data()) + qsizetype(row) * stride;
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            switch (bpp) {
            case 32:
                out[x * 4 + 0] = uchar(qBlue(p));
                out[x * 4 + 1] = uchar(qGreen(p));
                out[x * 4 + 2] = uchar(qRed(p));
                break;
            case 24:
                out[x * 3 + 0] = uchar(qBlue(p));
                out[x * 3 + 1] = uchar(qGreen(p));
                out[x * 3 + 2] = uchar(qRed(p));
                break;
            case 16: {
                // Five bits per colour with red on top and the highest bit clear: white becomes
                // 0x7FFF, pure red 0x7C00.
                const quint16 v = quint16(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3));
                qToLittleEndian<quint16>(v, out + x * 2);
                break;
            }
            case 8: out[x] = uchar(qGray(p)); break;
            // Two pixels to a byte, the even one in the high half. A grey of 200 becomes index 12,
            // which the palette shows as 204. The OR depends on the buffer starting zeroed.
            case 4: out[x / 2] |= uchar((qGray(p) >> 4) << ((x % 2) ? 0 : 4)); break;
            case 1:
                // Eight pixels to a byte, the leftmost in the top bit: pixel 10 is bit 0x20 of
                // byte 1. Greys from 128 up become palette entry 1, white.
                if (qGray(p) >= 128)
                    out[x / 8] |= uchar(0x80 >> (x % 8));
                break;
            default: return {};
            }
        }
    }
    return pixels;
}

std::unique_ptr<CaptureBackend> makeCameraBackend(QWidget* panel)
{
    return std::make_unique<CameraBackend>(panel);
}

// ---------------------------------------------------------------------------

TVideoCapture::TVideoCapture(QWidget* parent, std::unique_ptr<CaptureBackend> backend)
    : QWidget(parent), m_backend(backend ? std::move(backend) : makeCameraBackend(this))
{
    resize(160, 120);
}

TVideoCapture::~TVideoCapture()
{
    m_frameHeader.clear();
    if (m_connected) {
        // Disconnect can throw through StopCapture, and an exception leaving a destructor would
        // end the program, so the failure is only shown.
        try {
            Disconnect();
        } catch (const VideoCaptureError&) {
            platform::dialogs().message(QStringLiteral("Could not disconnect from capture driver"),
                QStringLiteral("Error"), platform::MessageIcon::Warning);
        }
    }
}

void TVideoCapture::EnumAvailableDrivers(QStringList& driverList, CaptureBackend* backend)
{
    driverList.clear();
    if (backend) {
        driverList = backend->drivers().mid(0, 10);
        return;
    }
    // A temporary backend without a panel is enough to list the cameras.
    driverList = makeCameraBackend(nullptr)->drivers();
}

void TVideoCapture::Connect(int driverIndex)
{
    if (!m_backend->connectDriver(driverIndex))
        throw VideoCaptureError("Error connecting to capture driver. Driver maybe is busy ?");
    m_driverIndex = driverIndex;
    m_connected = true;
    if (QWidget* view = m_backend->previewWidget())
        view->setGeometry(rect());
    // Asks for frames of the widget's size at 24 bits and a rate of 10.
    try {
        SetOptions(width(), height(), 10, 24);
    } catch (const VideoCaptureError&) {
        // The camera keeps its own format.
    }
    GetVideoFormat();
}

// Capture stops while the backend is still connected. If StopCapture throws, the connection stays
// as it was.
void TVideoCapture::Disconnect()
{
    if (m_capturing)
        StopCapture();
    m_backend->disconnectDriver();
    m_driverIndex = -1;
    m_connected = false;
}

bool TVideoCapture::IsConnected(int* driverIndex) const
{
    if (driverIndex)
        *driverIndex = m_driverIndex;
    return m_connected;
}

// Reads the backend's format into m_frameHeader. A failure clears the header, so an old one is not
// taken for current. After success it is long enough for readDibFields, which is why SetOptions
// and GetOptions use the result unchecked.
void TVideoCapture::GetVideoFormat()
{
    const std::optional<QByteArray> format = m_backend->videoFormat();
    if (!format || format->isEmpty()) {
        m_frameHeader.clear();
        throw VideoCaptureError("Error trying to get video format size");
    }
    if (!readDibFields(*format)) {
        m_frameHeader.clear();
        throw VideoCaptureError("Error trying to get video format");
    }
    m_frameHeader = *format;
}

void TVideoCapture::SetOptions(int width, int height, int frameRate, int bitsPerPixel)
{
    GetVideoFormat();
    // Edits a copy of the current header, so the fields not set here keep the backend's values.
    QByteArray header = m_frameHeader;
    DibFields fields = *readDibFields(header);
    fields.width = width;
    fields.height = height;
    fields.bitCount = bitsPerPixel;
    fields.sizeImage = quint32(qint64(width) * height * bitsPerPixel / 8);
    fields.clrUsed = 0;
    writeDibFields(header, fields);
    const bool set = m_backend->setVideoFormat(header);
    // Read back before the result is tested: even after a refusal, m_frameHeader matches what the
    // backend really uses.
    GetVideoFormat();
    if (!set)
        throw VideoCaptureError("Error trying to set video format");
    m_frameRate = frameRate;
    if (!m_backend->setPreviewRate(previewInterval(frameRate)))
        throw VideoCaptureError("Error trying to set the preview rate");
}

void TVideoCapture::GetOptions(int& width, int& height, int& frameRate, int& bitsPerPixel)
{
    GetVideoFormat();
    const DibFields fields = *readDibFields(m_frameHeader);
    width = fields.width;
    height = fields.height;
    bitsPerPixel = fields.bitCount;
    frameRate = m_frameRate;
}

// Finds out by trying: it sets the asked options, notes whether that threw, then puts the earlier
// ones back. The live format therefore changes for a moment.
bool TVideoCapture::SupportsOptions(int width, int height, int frameRate, int bitsPerPixel)
{
    int w = 0, h = 0, rate = 0, bpp = 0;
    try {
        GetOptions(w, h, rate, bpp);
    } catch (const VideoCaptureError&) {}
    bool supported = true;
    try {
        SetOptions(width, height, frameRate, bitsPerPixel);
    } catch (const VideoCaptureError&) {
        supported = false;
    }
    try {
        SetOptions(w, h, rate, bpp);
    } catch (const VideoCaptureError&) {}
    return supported;
}

void TVideoCapture::ShowVideoSourceDialog()
{
    throw VideoCaptureError("Could not show the video source dialog");
}

void TVideoCapture::ShowVideoFormatDialog()
{
    throw VideoCaptureError("Could not show the video format dialog");
}

void TVideoCapture::ShowPreview(bool on)
{
    if (!m_backend->setPreview(on))
        throw VideoCaptureError("Error trying show the preview window");
}

// Needs OnFrameCaptured to be set. The preview goes on first, because that is what starts the
// camera.
void TVideoCapture::StartCapture()
{
    if (!OnFrameCaptured)
        throw VideoCaptureError("Define an 'OnFrameCaptured' handler first");
    ShowPreview(true);
    const bool set = m_backend->setFrameHandler([this](const QImage& image) {
        // Tested again for each frame, since the callback can be cleared during capture.
        // m_frameHeader is also read anew, so a format change applies from the next frame.
        if (OnFrameCaptured)
            OnFrameCaptured(GetVideoFrame(packDibPixels(image, m_frameHeader)));
    });
    if (!set)
        throw VideoCaptureError("Could not set the frame grabber function");
    m_capturing = true;
}

// OnFrameCaptured must still be set here, so clear it only after stopping.
void TVideoCapture::StopCapture()
{
    if (!OnFrameCaptured)
        throw VideoCaptureError("Define an 'OnFrameCaptured' handler first");
    ShowPreview(false);
    if (!m_backend->setFrameHandler({}))
        throw VideoCaptureError("Could not uninstall the frame capturer");
    m_capturing = false;
}

// Header, palette if there is one, then pixels, with no bitmap file header in front. If packing
// failed, the result is the header alone.
QByteArray TVideoCapture::GetVideoFrame(const QByteArray& pixels) const
{
    return m_frameHeader + pixels;
}

void TVideoCapture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view is in no layout, so it is made to fill the widget by hand.
    if (QWidget* view = m_backend->previewWidget())
        view->setGeometry(rect());
}

} // namespace vcl
