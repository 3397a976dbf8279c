// The capture panel on a fake camera: the format arithmetic, the preview
// interval, capture on and off, frames to their own panel, and the packed
// bitmaps' headers and rows.

#include "Vcl/VideoCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Checks the capture panel against a camera that exists only in memory. The fake keeps the format,
// interval and preview state it is given, and stores the frame handler so that a test can push a
// picture through it by hand. A panel owns its fake while the test keeps a plain pointer to look
// inside. The later tests call the bitmap packing and the device listing directly, without a
// panel.
struct FakeCamera : CaptureBackend {
    QStringList list;
    QByteArray format = dibHeader(320, 240, 24);
    bool acceptsFormats = true;
    int previewMs = -1;
    bool preview = false;
    std::function<void(const QImage&)> handler;

    QStringList drivers() override { return list; }
    bool connectDriver(int index) override { return index >= 0 && index < list.size(); }
    void disconnectDriver() override {}
    std::optional<QByteArray> videoFormat() override { return format; }
    bool setVideoFormat(const QByteArray& header) override
    {
        if (!acceptsFormats)
            return false;
        // Dereferenced without a check, so the header passed in must be readable. Only width,
        // height and depth are kept; the stored header is rebuilt from them.
        const DibFields f = *readDibFields(header);
        format = dibHeader(f.width, f.height, f.bitCount);
        return true;
    }
    bool setPreviewRate(int ms) override
    {
        previewMs = ms;
        return true;
    }
    bool setPreview(bool on) override
    {
        preview = on;
        return true;
    }
    bool setFrameHandler(std::function<void(const QImage&)> h) override
    {
        handler = std::move(h);
        return true;
    }
};

// Bundles a capture panel with a view of its camera.
struct Panel {
    Panel()
    {
        auto owned = std::make_unique<FakeCamera>();
        // Taken before the move, after which the local pointer is empty. The panel owns the camera
        // from then on, so this pointer is good only as long as the panel lives.
        camera = owned.get();
        camera->list = {QStringLiteral("Cam, /dev/video0")};
        capture = std::make_unique<TVideoCapture>(nullptr, std::move(owned));
    }
    FakeCamera* camera;
    std::unique_ptr<TVideoCapture> capture;
};

} // namespace

TEST(VideoCapture, ConnectingSetsThePanelsSizeAtTenFramesAndTheRatesInterval)
{
    Panel p;
    p.capture->Connect(0);
    int w = 0, h = 0, rate = 0, bpp = 0;
    p.capture->GetOptions(w, h, rate, bpp);
    // The camera began at 320 by 240, so the smaller size is the one connecting has set; the 24
    // bits are the camera's own depth.
    EXPECT_EQ(std::tuple(w, h, rate, bpp), std::tuple(160, 120, 10, 24));
    EXPECT_EQ(p.camera->previewMs, 100);
    // The interval is 1000 divided by the rate with the remainder dropped: 30 gives 33 and 7 gives
    // 142.
    for (auto [fps, ms] : {std::pair{30, 33}, {7, 142}, {1, 1000}}) {
        p.capture->SetOptions(64, 48, fps, 8);
        EXPECT_EQ(p.camera->previewMs, ms) << fps;
    }
    const DibFields f = *readDibFields(p.capture->GetFrameHeader());
    EXPECT_EQ(f.sizeImage, 64u * 48u);
    // At 8 bits the header is followed by a palette of 256 entries of four bytes each.
    EXPECT_EQ(p.capture->GetFrameHeader().size(), BITMAPINFOHEADER_SIZE + 256 * 4);

    // The list holds one camera, so the fake refuses index 5 and the panel turns that into an
    // exception.
    EXPECT_THROW(p.capture->Connect(5), VideoCaptureError);
}

TEST(VideoCapture, SupportsOptionsLeavesTheCameraAsItWas)
{
    Panel p;
    p.capture->Connect(0);
    EXPECT_TRUE(p.capture->SupportsOptions(640, 480, 30, 32));
    int w = 0, h = 0, rate = 0, bpp = 0;
    p.capture->GetOptions(w, h, rate, bpp);
    // Asking about a format may mean trying it on the camera, so size, rate and depth must all be
    // back at their earlier values.
    EXPECT_EQ(std::tuple(w, h, rate, bpp), std::tuple(160, 120, 10, 24));
    p.camera->acceptsFormats = false;
    EXPECT_FALSE(p.capture->SupportsOptions(640, 480, 30, 32));
}

TEST(VideoCapture, CaptureNeedsAHandlerAndStopsOnDisconnect)
{
    Panel p;
    p.capture->Connect(0);
    // Written as try and catch because the message text is checked too, which EXPECT_THROW cannot
    // do.
    try {
        p.capture->StartCapture();
        FAIL() << "no handler, no capture";
    } catch (const VideoCaptureError& e) {
        EXPECT_STREQ(e.what(), "Define an 'OnFrameCaptured' handler first");
    }
    // The check for a handler has to come before the preview is switched on, or a refused start
    // would leave it running.
    EXPECT_FALSE(p.camera->preview) << "the preview stays as it was";

    std::vector<QByteArray> frames;
    p.capture->OnFrameCaptured = [&](const QByteArray& frame) { frames.push_back(frame); };
    p.capture->StartCapture();
    EXPECT_TRUE(p.capture->IsCapturing());
    EXPECT_TRUE(p.camera->preview);
    p.capture->Disconnect();
    EXPECT_FALSE(p.capture->IsCapturing());
    // An empty function tests as false: disconnecting must also take the handler out of the
    // camera, or late frames would still arrive.
    EXPECT_FALSE(p.camera->handler);
    EXPECT_FALSE(p.capture->IsConnected());
    EXPECT_THROW(p.capture->ShowVideoSourceDialog(), VideoCaptureError);
}

TEST(VideoCapture, FramesGoToThePanelThatCaptures)
{
    Panel first, second;
    std::vector<QByteArray> toFirst, toSecond;
    first.capture->OnFrameCaptured = [&](const QByteArray& f) { toFirst.push_back(f); };
    second.capture->OnFrameCaptured = [&](const QByteArray& f) { toSecond.push_back(f); };
    first.capture->Connect(0);
    second.capture->Connect(0);
    // Comes after Connect, which sets its own size. The two panels now differ in format, so a
    // frame sent to the wrong one would also show in its size.
    second.capture->SetOptions(8, 2, 10, 8);
    first.capture->StartCapture();
    second.capture->StartCapture();
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Calls the stored handler as the camera would. The picture is only 4 by 4, but the frame must
    // come out in the panel's own size.
    first.camera->handler(red);
    ASSERT_EQ(toFirst.size(), 1u);
    EXPECT_TRUE(toSecond.empty());
    // 160x120 at 24 bits: rows of 480 bytes, already a multiple of 4.
    EXPECT_EQ(toFirst[0].size(), BITMAPINFOHEADER_SIZE + 480 * 120);
    second.camera->handler(red);
    ASSERT_EQ(toSecond.size(), 1u);
    // 1024 bytes of palette for 8-bit pixels, then two rows of 8 bytes that need no padding.
    EXPECT_EQ(toSecond[0].size(), BITMAPINFOHEADER_SIZE + 1024 + 8 * 2);
}

TEST(VideoCapture, PackedRowsAreBottomUpAndPaddedToFourBytes)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));   // top-left
    image.setPixel(0, 1, qRgb(200, 100, 50)); // bottom-left
    image.setPixel(1, 0, qRgb(0, 0, 0));
    image.setPixel(2, 0, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    image.setPixel(2, 1, qRgb(255, 255, 255));
    const QByteArray rgb = packDibPixels(image, dibHeader(3, 2, 24));
    ASSERT_EQ(rgb.size(), 2 * 12); // 9 bytes of pixels padded to 12
    EXPECT_EQ(uchar(rgb[0]), 50);  // the bottom row first, blue first
    EXPECT_EQ(uchar(rgb[1]), 100);
    EXPECT_EQ(uchar(rgb[2]), 200);
    // Byte 12 starts the second stored row, the top one, with the blue part of its left pixel.
    EXPECT_EQ(uchar(rgb[12]), 30);
    // The pixel just before this byte is white, so a zero here can only be padding.
    EXPECT_EQ(uchar(rgb[9]), 0) << "padding stays zero";

    const QByteArray grey = packDibPixels(image, dibHeader(3, 2, 8));
    ASSERT_EQ(grey.size(), 2 * 4);
    // The second pixel of the bottom row, which is white; at one byte a pixel, three pixels are
    // padded to four bytes.
    EXPECT_EQ(uchar(grey[1]), 255);
    const QByteArray mono = packDibPixels(image, dibHeader(3, 2, 1));
    ASSERT_EQ(mono.size(), 2 * 4);
    // 0x60 is 0110 0000: the leftmost pixel takes the highest bit, and the bits beyond the third
    // pixel stay zero.
    EXPECT_EQ(uchar(mono[0]), 0x60); // bottom row: dark, white, white
    const QByteArray nibbles = packDibPixels(image, dibHeader(3, 2, 4));
    // Two pixels share a byte with the left one in the high half, so the low half is the white
    // second pixel, 15.
    EXPECT_EQ(uchar(nibbles[0]) & 0x0F, 0x0F);

    const QByteArray header = dibHeader(3, 2, 4);
    EXPECT_EQ(header.size(), BITMAPINFOHEADER_SIZE + 16 * 4);
    // The header opens with its own size, which does not include the palette behind it.
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData()), 40u);
    EXPECT_EQ(uchar(header[BITMAPINFOHEADER_SIZE + 15 * 4]), 255); // the last grey is white
}

TEST(VideoCapture, EnumerationRefillsTheList)
{
    FakeCamera camera;
    // The old entry must vanish even though the camera offers nothing to replace it.
    QStringList list{QStringLiteral("stale")};
    TVideoCapture::EnumAvailableDrivers(list, &camera);
    EXPECT_TRUE(list.isEmpty());
    for (int k = 0; k < 12; ++k)
        camera.list << QStringLiteral("Cam %1, id%1").arg(k);
    TVideoCapture::EnumAvailableDrivers(list, &camera);
    // Twelve cameras are offered, but the listing stops at ten.
    EXPECT_EQ(list.size(), 10);
}
