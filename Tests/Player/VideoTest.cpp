// Embedded video: pictures decoded from the movie's VideoFrame tags, shown at
// the stream's size where the timeline places the stream, the frame chosen
// by the placement's ratio.

#include "Tests/Player/RenderSupport.h"

#include "Engine/Dumper.h"
#include "Engine/InputScript.h"
#include "Player/Media/VideoDecoder.h"

#include <QPainter>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <array>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>

namespace {

using namespace rendertest;
using Pixels = std::vector<std::uint32_t>;

constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

Pixels paint(int w, int h, const std::function<std::uint32_t(int, int)>& at)
{
    Pixels p(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = at(x, y);
    return p;
}

// Plays a stage to `frame` (from 0) and draws it at stage size; the same
// stage is kept between calls, as the player widget keeps it.
QImage frameOf(flash::Stage& stage, int frame)
{
    stage.gotoFrame(frame);
    QImage img(stage.movie().stageSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    stage.render(p, QRectF(img.rect()));
    return img;
}

TEST(Video, ScreenVideoIsShownUprightAtItsPlaceAndScale)
{
    // 64 x 48: a green band over red on the left and blue on the right.
    const Pixels picture = paint(64, 48, [](int x, int y) {
        return y < 16 ? 0x00ff00u : x < 32 ? 0xff0000u : 0x0000ffu;
    });
    const auto frame = swf::screenVideoFrame(64, 48, picture);
    ASSERT_FALSE(frame.empty());
    EXPECT_TRUE(flash::VideoDecoder::isKeyFrame(flash::Video::Codec::ScreenVideo, frame));

    swf::SwfBuilder b(7);
    b.stage(160, 120).setBackgroundColor(0xffffff);
    b.defineVideoStream(1, 1, 64, 48, 3);
    b.videoFrame(1, 0, frame);
    b.placeObject2(swf::Place::of(1, 1, scaleTranslate(2, 2, px(10), px(10))));
    b.showFrame();
    expectProbes(render(b),
        {{20, 20, kGreen}, {40, 60, kRed}, {120, 60, kBlue}, {130, 100, kBlue}, {5, 5, kWhite}, {150, 60, kWhite},
            {40, 112, kWhite}},
        "screen video at twice its size");
}

TEST(Video, InterFramesBuildOnThePictureBeforeAndPlaybackCanGoBack)
{
    const Pixels red = paint(64, 64, [](int, int) { return 0xff0000u; });
    const Pixels topLeftBlue = paint(64, 64, [](int x, int y) { return x < 32 && y < 32 ? 0x0000ffu : 0xff0000u; });
    const Pixels alsoGreen = paint(64, 64, [](int x, int y) {
        return x < 32 && y < 32 ? 0x0000ffu : x >= 32 && y >= 32 ? 0x00ff00u : 0xff0000u;
    });
    const auto f1 = swf::screenVideoFrame(64, 64, topLeftBlue, &red);
    EXPECT_FALSE(flash::VideoDecoder::isKeyFrame(flash::Video::Codec::ScreenVideo, f1)) << "three of four blocks empty";

    swf::SwfBuilder b(7);
    b.stage(64, 64).setBackgroundColor(0xffffff);
    b.defineVideoStream(1, 3, 64, 64, 3);
    b.videoFrame(1, 0, swf::screenVideoFrame(64, 64, red));
    b.placeObject2(swf::Place::of(1, 1)).showFrame();
    for (std::uint16_t n = 1; n <= 2; ++n) {
        b.videoFrame(1, n, n == 1 ? f1 : swf::screenVideoFrame(64, 64, alsoGreen, &topLeftBlue));
        swf::Place step = swf::Place::moveTo(1, {});
        step.ratio = n;
        b.placeObject2(step).showFrame();
    }
    flash::Stage stage(parse(b.bytes()));
    stage.setLoop(false);
    const std::vector<Probe> atTwo{{10, 10, kBlue}, {50, 10, kRed}, {10, 50, kRed}, {50, 50, kGreen}};
    const std::vector<Probe> atOne{{10, 10, kBlue}, {50, 50, kRed}};
    expectProbes(frameOf(stage, 2), atTwo, "third frame, reached by a jump");
    expectProbes(frameOf(stage, 1), atOne, "back one frame, to an inter frame");
    expectProbes(frameOf(stage, 0), {{10, 10, kRed}, {50, 50, kRed}}, "back to the key frame");
    expectProbes(frameOf(stage, 1), atOne, "one step on");
    expectProbes(frameOf(stage, 2), atTwo, "another step on");
}

// Frames made by libavcodec's own encoder, so the decoder meets real
// Sorenson H.263 intra and inter frames.
// With `right`, each frame's right half has that colour.
std::vector<std::vector<std::uint8_t>> encodeH263(
    const std::vector<QRgb>& colours, int w, int h, std::optional<QRgb> right = std::nullopt)
{
    std::vector<std::vector<std::uint8_t>> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec)
        return out;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 25};
    c->gop_size = 100;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    f->format = c->pix_fmt;
    f->width = w;
    f->height = h;
    auto receive = [&] {
        while (avcodec_receive_packet(c, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            av_frame_make_writable(f);
            auto yuv = [](QRgb colour, int p) {
                const double r = qRed(colour), g = qGreen(colour), bl = qBlue(colour);
                const double v = p == 0   ? 16 + (65.481 * r + 128.553 * g + 24.966 * bl) / 255
                                 : p == 1 ? 128 + (-37.797 * r - 74.203 * g + 112.0 * bl) / 255
                                          : 128 + (112.0 * r - 93.786 * g - 18.214 * bl) / 255;
                return static_cast<std::uint8_t>(v);
            };
            for (int p = 0; p < 3; ++p) {
                const int pw = p ? w / 2 : w;
                for (int y = 0; y < (p ? h / 2 : h); ++y) {
                    std::uint8_t* line = f->data[p] + y * f->linesize[p];
                    std::fill_n(line, pw, yuv(colours[i], p));
                    if (right)
                        std::fill_n(line + pw / 2, pw - pw / 2, yuv(*right, p));
                }
            }
            f->pts = static_cast<std::int64_t>(i);
            if (avcodec_send_frame(c, f) == 0)
                receive();
        }
        avcodec_send_frame(c, nullptr);
        receive();
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

TEST(Video, SorensonH263KeyAndInterFrames)
{
    const auto frames = encodeH263({kRed, kGreen, kBlue}, 64, 48);
    if (frames.size() != 3)
        GTEST_SKIP() << "this libavcodec has no Sorenson H.263 encoder to make the frames with";
    EXPECT_TRUE(flash::VideoDecoder::isKeyFrame(flash::Video::Codec::H263, frames[0]));
    EXPECT_FALSE(flash::VideoDecoder::isKeyFrame(flash::Video::Codec::H263, frames[1]));

    swf::SwfBuilder b(6);
    b.stage(64, 48).setBackgroundColor(0xffffff);
    b.defineVideoStream(1, 3, 64, 48, 2);
    for (std::uint16_t n = 0; n < 3; ++n) {
        b.videoFrame(1, n, frames[n]);
        swf::Place p = n == 0 ? swf::Place::of(1, 1) : swf::Place::moveTo(1, {});
        p.ratio = n;
        b.placeObject2(p).showFrame();
    }
    flash::Stage stage(parse(b.bytes()));
    stage.setLoop(false);
    const int near = 40; // lossy coding and the colour-space round trip
    expectProbes(frameOf(stage, 2), {{32, 24, kBlue, near}, {2, 2, kBlue, near}}, "inter frame two");
    expectProbes(frameOf(stage, 0), {{32, 24, kRed, near}}, "key frame");
    expectProbes(frameOf(stage, 1), {{32, 24, kGreen, near}}, "inter frame one");
}

// Each colour sample covers its own two by two pixels: an edge between
// colours stays sharp rather than blending over a pixel on each side.
TEST(Video, ColourEdgesStaySharp)
{
    const auto frames = encodeH263({kRed}, 64, 32, kBlue);
    if (frames.size() != 1)
        GTEST_SKIP() << "this libavcodec has no Sorenson H.263 encoder to make the frames with";
    swf::SwfBuilder b(6);
    b.stage(64, 32).setBackgroundColor(0xffffff);
    b.defineVideoStream(1, 1, 64, 32, 2);
    b.videoFrame(1, 0, frames[0]);
    swf::Place p = swf::Place::of(1, 1);
    p.ratio = 0;
    b.placeObject2(p).showFrame();
    flash::Stage stage(parse(b.bytes()));
    const int near = 6; // lossy coding and the colour-space round trip
    expectProbes(frameOf(stage, 0), {{31, 16, kRed, near}, {32, 16, kBlue, near}}, "both sides of the edge");
}

TEST(Video, ExtractedStreamPlaysWithTheLastPictureHeldPastItsFrames)
{
    // A stream of five frames with three recorded, taken out as a movie of its
    // own; its frames 4 and 5 have ratios but no pictures of their own.
    const std::vector<std::uint32_t> colours{0xff0000u, 0x00ff00u, 0x0000ffu};
    swf::SwfBuilder source(7);
    source.stage(100, 100);
    source.defineVideoStream(9, 5, 32, 32, 3);
    for (std::uint16_t n = 0; n < 3; ++n)
        source.videoFrame(9, n, swf::screenVideoFrame(32, 32, paint(32, 32, [&](int, int) { return colours[n]; })))
            .showFrame();
    CInputScript script;
    ASSERT_TRUE(script.ParseBuffer(source.bytes(), true, true));
    QTemporaryDir dir;
    const std::filesystem::path out = dir.filePath(QStringLiteral("video.swf")).toStdString();
    ASSERT_TRUE(DumpVideoStream(&script, 9, out).isWritten());
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    flash::Stage stage(parse(bytes));
    stage.setLoop(false);
    ASSERT_EQ(stage.frameCount(), 6);
    const QRgb expected[6] = {kRed, kRed, kGreen, kBlue, kBlue, kBlue};
    for (int frame = 0; frame < 6; ++frame)
        expectProbes(frameOf(stage, frame), {{16, 16, expected[frame]}}, "frame " + std::to_string(frame));
}

TEST(Video, PicturesWithAlphaAreTakenAsCodedPremultiplied)
{
    struct Case {
        QRgb straight, premultiplied;
    } cases[] = {
        {qRgba(100, 50, 20, 128), qRgba(100, 50, 20, 128)},   // taken as they are, not multiplied again
        {qRgba(200, 128, 20, 128), qRgba(128, 128, 20, 128)}, // colour kept within the alpha
        {qRgba(90, 90, 90, 0), qRgba(0, 0, 0, 0)},
        {qRgba(10, 20, 30, 255), qRgba(10, 20, 30, 255)},
    };
    QImage picture(std::size(cases), 1, QImage::Format_ARGB32);
    for (int i = 0; i < picture.width(); ++i)
        picture.setPixel(i, 0, cases[i].straight);
    flash::VideoDecoder::takeAsPremultiplied(picture);
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < picture.width(); ++i)
        EXPECT_EQ(reinterpret_cast<const QRgb*>(picture.constScanLine(0))[i], cases[i].premultiplied) << i;
}

// Rounding cases of the fixed-point conversion, where exact arithmetic
// would land a half step the other way.
TEST(Video, SamplesConvertWithStudioRangeFixedPointArithmetic)
{
    struct Case {
        int y, u, v;
        QRgb rgb;
    } cases[] = {
        {16, 128, 128, qRgb(0, 0, 0)},
        {235, 128, 128, qRgb(255, 255, 255)},
        {92, 90, 227, qRgb(246, 23, 12)},
        {159, 111, 180, qRgb(249, 131, 132)},
        {159, 164, 180, qRgb(249, 110, 239)},
        {255, 255, 255, qRgb(255, 125, 255)}, // each channel held within a byte
        {0, 0, 0, qRgb(0, 136, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flash::VideoDecoder::yuvToRgb(c.y, c.u, c.v), c.rgb) << c.y << " " << c.u << " " << c.v;
}

// A step at a block edge is evened out over two samples each side as far as
// the quantiser's strength allows; a larger step is an edge in the picture.
TEST(Video, BlockEdgesSoftenByTheirQuantiser)
{
    struct Case {
        int quantiser, left, right;
        std::array<int, 4> across; // the two samples each side of the edge afterwards
    } cases[] = {
        {31, 16, 31, {18, 21, 26, 29}},
        {31, 31, 16, {28, 25, 22, 19}}, // steps round down, whichever way they go
        {31, 16, 45, {21, 26, 35, 40}},
        {31, 16, 60, {20, 24, 52, 56}},
        {31, 16, 74, {17, 19, 71, 73}},
        {31, 16, 89, {16, 16, 89, 89}},
        {11, 16, 31, {18, 21, 26, 29}},
        {11, 16, 45, {16, 16, 45, 45}},
        {2, 16, 31, {16, 16, 31, 31}},
        {2, 100, 104, {100, 101, 103, 104}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> plane(16);
        for (int x = 0; x < 16; ++x)
            plane[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x < 8 ? c.left : c.right);
        flash::VideoDecoder::deblock(plane.data(), 16, 1, 16, {static_cast<std::uint8_t>(c.quantiser)}, 1, 16);
        const std::array<int, 4> across{plane[6], plane[7], plane[8], plane[9]};
        EXPECT_EQ(across, c.across) << c.quantiser << ": " << c.left << " | " << c.right;
        EXPECT_EQ(plane[5], c.left);
        EXPECT_EQ(plane[10], c.right);
    }
}

TEST(Video, DamagedOrUnknownStreamsLeaveTheStageAsItWas)
{
    struct Case {
        const char* what;
        std::uint8_t codec;
        std::vector<std::uint8_t> data;
    };
    const std::vector<Case> cases{
        {"unknown codec", 9, std::vector<std::uint8_t>(64, 0x55)},
        {"H.263 noise", 2, std::vector<std::uint8_t>(64, 0xa5)},
        {"VP6 noise", 4, std::vector<std::uint8_t>(64, 0x13)},
        {"VP6 alpha with a wild offset", 5, {0xff, 0xff, 0xff, 0x00, 0x01}},
        {"screen video cut short", 3, {0x10, 0x40, 0x10, 0x40, 0x00, 0x20, 0x78}},
        {"screen video 2 noise", 6, std::vector<std::uint8_t>(64, 0xc3)},
        {"a single byte", 2, {0x00}},
    };
    for (const Case& c : cases) {
        swf::SwfBuilder b(8);
        b.stage(40, 40).setBackgroundColor(0xffffff);
        b.defineVideoStream(1, 2, 64, 64, c.codec);
        b.videoFrame(1, 0, c.data);
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
        b.videoFrame(1, 1, c.data);
        swf::Place p = swf::Place::moveTo(1, {});
        p.ratio = 1;
        b.placeObject2(p).showFrame();
        for (int frame = 0; frame < 2; ++frame)
            expectProbes(render(b, frame), {{20, 20, kWhite, 0}}, c.what);
    }
}

// Pictures whose rows are not a whole number of the scaler's vector blocks
// wide: the scaler writes past the row and past the last row, so a picture
// buffer without spare bytes is overrun. The test program runs under glibc's
// checking allocator, which aborts when the overrun block is freed.
TEST(Video, PicturesOfAnyWidthStayInsideTheirBuffer)
{
    for (const int w : {248, 120, 200, 232, 24, 40, 8}) {
        const int h = 16;
        const auto frames = encodeH263({kRed}, w, h);
        if (frames.size() != 1)
            GTEST_SKIP() << "this libavcodec has no Sorenson H.263 encoder to make the frames with";
        swf::SwfBuilder b(6);
        b.stage(w, h).setBackgroundColor(0xffffff);
        b.defineVideoStream(1, 1, static_cast<std::uint16_t>(w), h, 2);
        b.videoFrame(1, 0, frames[0]);
        b.placeObject2(swf::Place::of(1, 1)).showFrame();
        for (int round = 0; round < 3; ++round)
            expectProbes(render(b), {{w / 2, h / 2, kRed, 40}}, std::to_string(w) + " wide");
    }
}

} // namespace

namespace {

// A movie that arrives over the network is parsed again as its bytes come,
// and the stage goes on with each longer parse. Whatever the painting kept
// by the addresses of an older parse (outlines, video decoders, the band
// caches and what they lean on) must be gone by the next paint: the test
// programs run under the checking allocator and in the sanitizer build,
// where a read of the freed parse aborts.
TEST(Video, StreamedMovieWithVideoPaintsInBandsAfterEachLongerParse)
{
    constexpr QRgb colours[] = {kRed, kBlue, kGreen, kRed, kBlue, kGreen};
    constexpr int kFrames = 6;
    swf::SwfBuilder b(7);
    b.stage(64, 64).setBackgroundColor(0xffffff);
    b.defineVideoStream(1, kFrames, 64, 64, 3);
    // An outlined square over the video: its fill and stroke outlines are
    // cached by the addresses of its paths.
    b.defineShape(
        2, swf::Shape::rectangle({0, 200, 0, 200}, swf::Fill::solid(0xFF000000), swf::LineStyle{20, 0xFF000000}));
    for (int f = 0; f < kFrames; ++f) {
        const QRgb c = colours[f];
        b.videoFrame(1, static_cast<std::uint16_t>(f),
            swf::screenVideoFrame(64, 64, paint(64, 64, [c](int, int) { return c & 0xffffff; })));
        swf::Place p = f == 0 ? swf::Place::of(1, 1) : swf::Place::moveTo(1, {});
        p.ratio = static_cast<std::uint16_t>(f);
        b.placeObject2(p);
        if (f == 0)
            b.placeObject2(swf::Place::of(2, 2));
        b.showFrame();
    }
    const auto bytes = b.bytes();
    const std::vector<std::size_t> frameEnds = b.offsetsOf(1);
    ASSERT_EQ(frameEnds.size(), std::size_t(kFrames));

    flash::RenderOptions banded;
    banded.bands = 3;
    std::unique_ptr<flash::Stage> stage;
    for (int k = 0; k < kFrames; ++k) {
        const std::size_t end = k + 1 == kFrames ? bytes.size() : frameEnds[std::size_t(k)] + 2;
        auto longer = flash::Movie::parse(std::span(bytes).first(end));
        ASSERT_TRUE(longer) << k;
        if (!stage) {
            stage = std::make_unique<flash::Stage>(longer);
            stage->setLoop(false);
        } else {
            ASSERT_TRUE(stage->extend(longer)) << k;
            stage->nextFrame();
        }
        ASSERT_EQ(stage->currentFrame(), k);
        QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        stage->render(p, QRectF(img.rect()), banded);
        p.end();
        const QRgb c = colours[k];
        expectProbes(img, {{128, 40, c}, {128, 220, c}, {4, 4, 0xff000000}}, "after parse " + std::to_string(k + 1));
    }
}

} // namespace
