#pragma once
// Pictures of an embedded video stream (DefineVideoStream + VideoFrame tags),
// decoded with libavcodec: Sorenson H.263, Screen Video 1 and 2, On2 VP6 with
// or without alpha.
//
// Video codecs only code the change from the frame before, so a picture is
// decoded forward from the nearest key frame at or before it; stepping on by
// one frame, as playback does, costs one frame's decoding. One decoder serves
// one render thread (it lives in a stage's render cache).

#include "Player/Model/Movie.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flash {

class VideoDecoder {
public:
    explicit VideoDecoder(const Video& video);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The picture shown at `frame` (the last frame recorded at or before it),
    // at the size the stream codes: RGB32, or ARGB32 premultiplied for VP6
    // with alpha. A null image when nothing before it decodes or the codec
    // is unknown.
    const QImage& picture(const Video& video, int frame);

    // Whether a frame's data starts a new picture on its own.
    static bool isKeyFrame(Video::Codec codec, Bytes data);

    // One sample of a picture (studio-range luma, chroma about 128) as the
    // colour shown, in the fixed-point arithmetic pictures are shown with.
    static QRgb yuvToRgb(int y, int u, int v);

    // Softens the edges between the 8 by 8 blocks of one plane, across rows
    // first and then across columns, each edge as strongly as the quantiser
    // of the block below or right of it asks: `quantisers` holds one per
    // `macroblock` by `macroblock` square, `columns` to a row.
    static void deblock(std::uint8_t* plane, int width, int height, std::ptrdiff_t stride,
        const std::vector<std::uint8_t>& quantisers, int columns, int macroblock);

    // A stream with an alpha plane codes its colour already multiplied by
    // it: the straight ARGB32 picture of the colour converter is taken as
    // premultiplied, each colour kept within its alpha.
    static void takeAsPremultiplied(QImage& picture);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace flash
