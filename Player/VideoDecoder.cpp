#include "Player/VideoDecoder.h"

#include <algorithm>

#include "Engine/SwfStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <mutex>

namespace flash {

namespace {

// Frames decoded for one picture at the most: a stream whose only key frame
// lies further back shows the nearest picture reached instead of stalling.
constexpr int kMaxFramesPerPicture = 3000;
// Larger pictures than any the format can code are damaged data.
constexpr int kMaxSide = 4096;
// Row alignment and spare bytes after the last row for libswscale's output,
// which stores whole vector blocks (up to 64 bytes with AVX-512).
constexpr int kRowAlign = 64;
constexpr std::size_t kTailPadding = 256;

AVCodecID codecId(Video::Codec c)
{
    switch (c) {
    case Video::Codec::H263: return AV_CODEC_ID_FLV1;
    case Video::Codec::ScreenVideo: return AV_CODEC_ID_FLASHSV;
    case Video::Codec::VP6: return AV_CODEC_ID_VP6F;
    case Video::Codec::VP6Alpha: return AV_CODEC_ID_VP6A;
    case Video::Codec::ScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

struct VideoDecoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;   // the last picture decoded
    AVFrame* scratch = nullptr; // receiving clears what it is given, even when nothing comes
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int last = -1; // frame number of the picture held
    QImage picture;

    ~Impl()
    {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&scratch);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }

    bool open(Video::Codec c)
    {
        const AVCodec* codec = avcodec_find_decoder(codecId(c));
        if (!codec)
            return false;
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        scratch = av_frame_alloc();
        packet = av_packet_alloc();
        if (!ctx || !frame || !scratch || !packet)
            return false;
        ctx->thread_count = 1; // renders already run one per worker thread
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        return true;
    }

    // Feeds one frame's data; true when it produced a picture in `frame`.
    bool decode(Bytes data)
    {
        if (av_new_packet(packet, static_cast<int>(data.size())) < 0)
            return false;
        std::memcpy(packet->data, data.data(), data.size());
        const int sent = avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        if (sent < 0)
            return false;
        bool got = false;
        // These codecs hold no frames back: what a packet gives comes out now.
        while (avcodec_receive_frame(ctx, scratch) == 0) {
            av_frame_unref(frame);
            av_frame_move_ref(frame, scratch);
            got = true;
        }
        return got && frame->width > 0 && frame->height > 0 && frame->width <= kMaxSide && frame->height <= kMaxSide;
    }

    QImage toImage()
    {
        // Each colour sample covers its own pixels (no blending across them),
        // converted with exact rounding.
        const int flags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
        if (!sws)
            return {};
        // BGRA bytes are Qt's ARGB32 on a little-endian machine; without an
        // alpha plane the picture is opaque and its alpha bytes go unread
        const bool alpha = frame->format == AV_PIX_FMT_YUVA420P;
        // libswscale writes whole SIMD blocks, past the last pixel of a row and
        // past the last row, whenever the width is not a multiple of its block:
        // the picture gets rows on libav's own alignment and a padded tail, and
        // QImage takes that buffer over rather than handing out its tight rows.
        const int stride = FFALIGN(frame->width * 4, kRowAlign);
        const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(frame->height) +
                                  kTailPadding;
        auto* buffer = static_cast<uint8_t*>(av_malloc(bytes));
        if (!buffer)
            return {};
        QImage img(buffer, frame->width, frame->height, stride,
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, av_free, buffer);
        if (img.isNull()) {
            av_free(buffer);
            return {};
        }
        uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        if (!alpha)
            return img;
        takeAsPremultiplied(img);
        return img;
    }
};

VideoDecoder::VideoDecoder(const Video& video) : d(std::make_unique<Impl>())
{
    // Damaged frames are expected in downloaded movies and end in a held
    // picture; libavcodec's notes about them would only flood the terminal.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (!d->open(video.codec))
        d.reset();
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::takeAsPremultiplied(QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int a = qAlpha(line[x]);
            line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a), std::min(qBlue(line[x]), a), a);
        }
    }
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

bool VideoDecoder::isKeyFrame(Video::Codec codec, Bytes data)
{
    swf::SwfReader r(data);
    switch (codec) {
    case Video::Codec::H263: {
        // picture start code, version, temporal reference, size, then the type (0 = intra)
        if (r.bits(17) != 1)
            return false;
        r.bits(5 + 8);
        const unsigned size = r.bits(3);
        if (size == 0)
            r.bits(16);
        else if (size == 1)
            r.bits(32);
        return !r.overrun() && r.bits(2) == 0;
    }
    case Video::Codec::VP6:
        return !data.empty() && (data[0] & 0x80) == 0;
    case Video::Codec::VP6Alpha:
        // a 24-bit offset to the alpha plane comes first
        return data.size() > 3 && (data[3] & 0x80) == 0;
    case Video::Codec::ScreenVideo: {
        // a key frame codes every block; an empty block keeps the last picture's
        const unsigned bw = (r.bits(4) + 1) * 16, w = r.bits(12);
        const unsigned bh = (r.bits(4) + 1) * 16, h = r.bits(12);
        if (r.overrun() || w == 0 || h == 0)
            return false;
        const unsigned blocks = ((w + bw - 1) / bw) * ((h + bh - 1) / bh);
        for (unsigned i = 0; i < blocks; ++i) {
            const unsigned size = (r.u8() << 8) | r.u8();
            if (size == 0 || r.overrun())
                return false;
            r.skip(size);
        }
        return !r.overrun();
    }
    case Video::Codec::ScreenVideo2:
        break;
    }
    return false;
}

const QImage& VideoDecoder::picture(const Video& video, int number)
{
    static const QImage none;
    if (!d)
        return none;
    auto target = video.frames.upper_bound(number);
    if (target == video.frames.begin())
        return none;
    --target;
    if (target->first == d->last)
        return d->picture;

    // Back to the nearest key frame, unless the picture held lies before the
    // target and after that key frame: then decoding goes on from it.
    const bool heldBefore = d->last >= 0 && d->last < target->first;
    auto start = target;
    int steps = 0;
    while (start != video.frames.begin() && !isKeyFrame(video.codec, start->second)
           && !(heldBefore && start->first <= d->last) && ++steps < kMaxFramesPerPicture)
        --start;
    if (heldBefore && start->first <= d->last) {
        start = video.frames.upper_bound(d->last);
    } else {
        avcodec_flush_buffers(d->ctx);
        d->last = -1;
        d->picture = QImage();
    }

    bool decoded = false;
    for (auto it = start;; ++it) {
        if (d->decode(it->second))
            decoded = true;
        if (it == target)
            break;
    }
    d->last = target->first;
    if (decoded)
        d->picture = d->toImage();
    return d->picture;
}

} // namespace flash
