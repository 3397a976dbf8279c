#include "Player/Media/VideoDecoder.h"

#include <algorithm>

#include "Engine/SwfStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
#include <libavutil/video_enc_params.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace flash {

namespace {

// libavcodec brings some sixty libraries with it (every coder it was built
// with), which would load and relocate in every program at start although
// most sessions never show a video: the three libraries are opened when the
// first video stream is decoded, at the versions these headers describe.
struct LibAv {
    decltype(&avcodec_find_decoder) findDecoder = nullptr;
    decltype(&avcodec_alloc_context3) allocContext = nullptr;
    decltype(&avcodec_open2) open = nullptr;
    decltype(&avcodec_free_context) freeContext = nullptr;
    decltype(&avcodec_send_packet) sendPacket = nullptr;
    decltype(&avcodec_receive_frame) receiveFrame = nullptr;
    decltype(&avcodec_flush_buffers) flushBuffers = nullptr;
    decltype(&av_packet_alloc) packetAlloc = nullptr;
    decltype(&av_packet_free) packetFree = nullptr;
    decltype(&av_new_packet) newPacket = nullptr;
    decltype(&av_packet_unref) packetUnref = nullptr;
    decltype(&av_frame_alloc) frameAlloc = nullptr;
    decltype(&av_frame_free) frameFree = nullptr;
    decltype(&av_frame_unref) frameUnref = nullptr;
    decltype(&av_frame_move_ref) frameMoveRef = nullptr;
    decltype(&av_malloc) malloc = nullptr;
    decltype(&av_free) free = nullptr;
    decltype(&av_log_set_level) logSetLevel = nullptr;
    decltype(&sws_getCachedContext) swsCachedContext = nullptr;
    decltype(&sws_freeContext) swsFreeContext = nullptr;
    decltype(&sws_scale) swsScale = nullptr;

    // Null when a library or one of its functions is missing: no video then
    // decodes, and the movie plays on without its pictures.
    static const LibAv* get()
    {
        static const LibAv* const loaded = []() -> const LibAv* {
            static LibAv api;
            void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
            void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
            void* scale = dlopen("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
            if (!util || !codec || !scale)
                return nullptr;
            bool complete = true;
            auto find = [&complete](void* library, auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
                complete = complete && function;
            };
            find(codec, api.findDecoder, "avcodec_find_decoder");
            find(codec, api.allocContext, "avcodec_alloc_context3");
            find(codec, api.open, "avcodec_open2");
            find(codec, api.freeContext, "avcodec_free_context");
            find(codec, api.sendPacket, "avcodec_send_packet");
            find(codec, api.receiveFrame, "avcodec_receive_frame");
            find(codec, api.flushBuffers, "avcodec_flush_buffers");
            find(codec, api.packetAlloc, "av_packet_alloc");
            find(codec, api.packetFree, "av_packet_free");
            find(codec, api.newPacket, "av_new_packet");
            find(codec, api.packetUnref, "av_packet_unref");
            find(util, api.frameAlloc, "av_frame_alloc");
            find(util, api.frameFree, "av_frame_free");
            find(util, api.frameUnref, "av_frame_unref");
            find(util, api.frameMoveRef, "av_frame_move_ref");
            find(util, api.malloc, "av_malloc");
            find(util, api.free, "av_free");
            find(util, api.logSetLevel, "av_log_set_level");
            find(scale, api.swsCachedContext, "sws_getCachedContext");
            find(scale, api.swsFreeContext, "sws_freeContext");
            find(scale, api.swsScale, "sws_scale");
            if (!complete)
                return nullptr;
            // Damaged frames are expected in downloaded movies and end in a
            // held picture; libavcodec's notes about them would only flood
            // the terminal.
            api.logSetLevel(AV_LOG_QUIET);
            return &api;
        }();
        return loaded;
    }
};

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

// What a Sorenson H.263 picture header tells of the picture.
struct H263Header {
    bool valid = false;
    bool intra = false;
    bool deblocking = false; // the coder asks for its block edges to be softened
    int quantiser = 0;
};

H263Header h263Header(Bytes data)
{
    // picture start code, version, temporal reference, size, type, deblocking flag, quantiser
    swf::SwfReader r(data);
    H263Header h;
    if (r.bits(17) != 1)
        return h;
    r.bits(5 + 8);
    const unsigned size = r.bits(3);
    if (size == 0)
        r.bits(16);
    else if (size == 1)
        r.bits(32);
    h.intra = r.bits(2) == 0;
    h.deblocking = r.bits(1) != 0;
    h.quantiser = static_cast<int>(r.bits(5));
    h.valid = !r.overrun();
    return h;
}

// How strongly an edge is softened, by the quantiser of its block: coarser
// steps leave larger false edges to hide.
constexpr int kEdgeStrength[32] = {
    0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12};

std::uint8_t toByte(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Four samples across an edge, b and c next to it. A small step is taken
// for a block edge and evened out; a large one is a real edge in the picture
// and left alone. Divisions round down.
void softenEdge(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d, int strength)
{
    const int step = (a - 4 * b + 4 * c - d) >> 3;
    const int size = std::abs(step);
    const int shift = (step < 0 ? -1 : 1) * std::max(0, size - std::max(0, 2 * (size - strength)));
    const int limit = std::abs(shift >> 1);
    const int outer = std::clamp((a - d) >> 2, -limit, limit);
    b = toByte(b + shift);
    c = toByte(c - shift);
    a = toByte(a - outer);
    d = toByte(d + outer);
}

} // namespace

struct VideoDecoder::Impl {
    const LibAv& av;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;   // the last picture decoded
    AVFrame* scratch = nullptr; // receiving clears what it is given, even when nothing comes
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int last = -1; // frame number of the picture held
    QImage picture;
    Video::Codec kind = Video::Codec::H263;
    std::uint8_t deblocking = 0; // the stream's choice: 0 leaves it to each frame
    H263Header shown;            // of the last H.263 frame decoded

    explicit Impl(const LibAv& api) : av(api) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        av.swsFreeContext(sws);
        av.packetFree(&packet);
        av.frameFree(&scratch);
        av.frameFree(&frame);
        av.freeContext(&ctx);
    }

    bool open(Video::Codec c)
    {
        const AVCodec* codec = av.findDecoder(codecId(c));
        if (!codec)
            return false;
        ctx = av.allocContext(codec);
        frame = av.frameAlloc();
        scratch = av.frameAlloc();
        packet = av.packetAlloc();
        if (!ctx || !frame || !scratch || !packet)
            return false;
        ctx->thread_count = 1; // renders already run one per worker thread
        kind = c;
        if (c == Video::Codec::H263) {
            // Pictures come out as the floating-point inverse transform
            // makes them, not rounded as the integer ones round.
            ctx->idct_algo = FF_IDCT_FAAN;
            // the quantiser of each macroblock, for softening block edges
            ctx->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
        }
        if (av.open(ctx, codec, nullptr) < 0) {
            av.freeContext(&ctx);
            return false;
        }
        return true;
    }

    // Feeds one frame's data; true when it produced a picture in `frame`.
    bool decode(Bytes data)
    {
        if (av.newPacket(packet, static_cast<int>(data.size())) < 0)
            return false;
        std::memcpy(packet->data, data.data(), data.size());
        const int sent = av.sendPacket(ctx, packet);
        av.packetUnref(packet);
        if (sent < 0)
            return false;
        if (kind == Video::Codec::H263)
            shown = h263Header(data);
        bool got = false;
        // These codecs hold no frames back: what a packet gives comes out now.
        while (av.receiveFrame(ctx, scratch) == 0) {
            av.frameUnref(frame);
            av.frameMoveRef(frame, scratch);
            got = true;
        }
        return got && frame->width > 0 && frame->height > 0 && frame->width <= kMaxSide && frame->height <= kMaxSide;
    }

    // Whether the picture held has its block edges softened.
    bool softened() const
    {
        if (kind != Video::Codec::H263 || deblocking == 1)
            return false;
        return deblocking > 1 || (shown.valid && shown.deblocking);
    }

    // The quantiser of each macroblock of the picture held: as the decoder
    // reports them, else the picture's own for all.
    std::vector<std::uint8_t> quantisers(int columns, int rows) const
    {
        std::vector<std::uint8_t> q(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
            static_cast<std::uint8_t>(std::clamp(shown.quantiser, 1, 31)));
        for (int i = 0; i < frame->nb_side_data; ++i) {
            const AVFrameSideData* sd = frame->side_data[i];
            if (sd->type != AV_FRAME_DATA_VIDEO_ENC_PARAMS || sd->size < sizeof(AVVideoEncParams))
                continue;
            const auto* params = reinterpret_cast<const AVVideoEncParams*>(sd->data);
            // this decoder reports twice the quantiser, as MPEG-2 counts it
            if (params->type != AV_VIDEO_ENC_PARAMS_MPEG2 || params->block_size < sizeof(AVVideoBlockParams)
                || params->blocks_offset > sd->size
                || params->nb_blocks > (sd->size - params->blocks_offset) / params->block_size)
                continue;
            for (unsigned n = 0; n < params->nb_blocks; ++n) {
                AVVideoBlockParams block;
                std::memcpy(&block, sd->data + params->blocks_offset + n * params->block_size, sizeof block);
                if (block.w != 16 || block.h != 16 || block.src_x < 0 || block.src_y < 0)
                    continue;
                const int x = block.src_x / 16, y = block.src_y / 16;
                if (x < columns && y < rows)
                    q[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] =
                        static_cast<std::uint8_t>(std::clamp((params->qp + block.delta_qp) / 2, 1, 31));
            }
        }
        return q;
    }

    // Planar pictures are converted here rather than by the scaler: each
    // colour sample covers its own two by two pixels, and the arithmetic is
    // the fixed-point one pictures are shown with.
    QImage fromPlanes()
    {
        const int w = frame->width, h = frame->height;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const bool alpha = frame->format == AV_PIX_FMT_YUVA420P;
        std::vector<std::uint8_t> planes[4];
        const int widths[4] = {w, cw, cw, w}, heights[4] = {h, ch, ch, h};
        for (int i = 0; i < (alpha ? 4 : 3); ++i) {
            if (!frame->data[i])
                return {};
            const auto pw = static_cast<std::size_t>(widths[i]);
            planes[i].resize(pw * static_cast<std::size_t>(heights[i]));
            for (int y = 0; y < heights[i]; ++y)
                std::memcpy(planes[i].data() + pw * static_cast<std::size_t>(y),
                    frame->data[i] + static_cast<std::ptrdiff_t>(y) * frame->linesize[i], pw);
        }
        if (softened()) {
            const int columns = (w + 15) / 16, rows = (h + 15) / 16;
            const std::vector<std::uint8_t> q = quantisers(columns, rows);
            deblock(planes[0].data(), w, h, w, q, columns, 16);
            deblock(planes[1].data(), cw, ch, cw, q, columns, 8);
            deblock(planes[2].data(), cw, ch, cw, q, columns, 8);
        }
        QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (img.isNull())
            return {};
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const std::size_t chromaRow = static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(cw);
            for (int x = 0; x < w; ++x) {
                const std::size_t c = chromaRow + static_cast<std::size_t>(x / 2);
                const QRgb rgb = yuvToRgb(planes[0][row + static_cast<std::size_t>(x)], planes[1][c], planes[2][c]);
                line[x] =
                    alpha ? (rgb & 0x00ffffffu) | (QRgb(planes[3][row + static_cast<std::size_t>(x)]) << 24) : rgb;
            }
        }
        if (alpha)
            takeAsPremultiplied(img);
        return img;
    }

    QImage toImage()
    {
        if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVA420P)
            return fromPlanes();
        // Each colour sample covers its own pixels (no blending across them),
        // converted with exact rounding.
        const int flags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
        sws = av.swsCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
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
        const std::size_t bytes =
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(frame->height) + kTailPadding;
        auto* buffer = static_cast<uint8_t*>(av.malloc(bytes));
        if (!buffer)
            return {};
        QImage img(buffer, frame->width, frame->height, stride, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
            av.free, buffer);
        if (img.isNull()) {
            av.free(buffer);
            return {};
        }
        uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        av.swsScale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        if (!alpha)
            return img;
        takeAsPremultiplied(img);
        return img;
    }
};

VideoDecoder::VideoDecoder(const Video& video)
{
    const LibAv* av = LibAv::get();
    if (!av)
        return;
    d = std::make_unique<Impl>(*av);
    d->deblocking = video.deblocking;
    if (!d->open(video.codec))
        d.reset();
}

VideoDecoder::~VideoDecoder() = default;

QRgb VideoDecoder::yuvToRgb(int y, int u, int v)
{
    // studio-range luma and chroma scaled to full range, 16 fraction bits
    const int luma = 76309 * (y - 16) + 32768;
    u -= 128;
    v -= 128;
    return qRgb(std::clamp((luma + 104597 * v) >> 16, 0, 255), std::clamp((luma - 25675 * u - 53279 * v) >> 16, 0, 255),
        std::clamp((luma + 132201 * u) >> 16, 0, 255));
}

void VideoDecoder::deblock(std::uint8_t* plane, int width, int height, std::ptrdiff_t stride,
    const std::vector<std::uint8_t>& quantisers, int columns, int macroblock)
{
    if (columns <= 0 || macroblock <= 0)
        return;
    auto strength = [&](int x, int y) {
        const auto i = static_cast<std::size_t>(y / macroblock) * static_cast<std::size_t>(columns)
                       + static_cast<std::size_t>(std::min(x / macroblock, columns - 1));
        return i < quantisers.size() ? kEdgeStrength[std::clamp(int(quantisers[i]), 0, 31)] : 0;
    };
    auto at = [&](int x, int y) -> std::uint8_t& { return plane[static_cast<std::ptrdiff_t>(y) * stride + x]; };
    for (int y = 8; y + 1 < height; y += 8)
        for (int x = 0; x < width; ++x)
            softenEdge(at(x, y - 2), at(x, y - 1), at(x, y), at(x, y + 1), strength(x, y));
    for (int x = 8; x + 1 < width; x += 8)
        for (int y = 0; y < height; ++y)
            softenEdge(at(x - 2, y), at(x - 1, y), at(x, y), at(x + 1, y), strength(x, y));
}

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
        const H263Header h = h263Header(data);
        return h.valid && h.intra;
    }
    case Video::Codec::VP6: return !data.empty() && (data[0] & 0x80) == 0;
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
    case Video::Codec::ScreenVideo2: break;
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
        d->av.flushBuffers(d->ctx);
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
