// Bitmap decoding: JPEG (with shared tables and separate alpha), PNG and GIF
// payloads through Qt's image readers, and the zlib-packed lossless formats.

#include "Player/Model/MovieRecords.h"

#include "Engine/JpegMarkers.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <new>

namespace flash {

const QImage& Bitmap::image() const
{
    std::call_once(m_once, [this] {
        try {
            m_image = records::decodeBitmap(*this);
        } catch (const std::bad_alloc&) {
            m_image = QImage();
        }
    });
    return m_image;
}

namespace records {

namespace {

// Authoring tools write JPEG data as more than one stream: an end-of-image
// marker before the start marker, or a tables stream ended and an image
// stream begun (FF D9 FF D8) in the middle, and DefineBits data follows
// tables that end a stream of their own. Decoders stop at the first end of
// image, so every end followed by another stream's markers goes, and every
// start but the first: one stream remains. The walk follows the markers, so
// that bytes inside a segment are never taken for one; data that is no JPEG
// (PNG, GIF) comes back unchanged.
QByteArray joinJpegStreams(Bytes b)
{
    const std::size_t n = b.size();
    auto markerAt = [&](std::size_t i, std::uint8_t code) { return i + 1 < n && b[i] == 0xff && b[i + 1] == code; };
    if (!markerAt(0, 0xd8) && !markerAt(0, 0xd9))
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(n));
    QByteArray out;
    out.reserve(static_cast<qsizetype>(n));
    std::size_t copied = 0; // b[copied, i) is still to go out
    auto drop = [&](std::size_t at, std::size_t count) {
        out.append(reinterpret_cast<const char*>(b.data() + copied), static_cast<qsizetype>(at - copied));
        copied = at + count;
    };
    bool started = false;
    std::size_t i = 0;
    while (i + 1 < n) {
        if (b[i] != 0xff) {
            ++i; // no marker where one belongs: read on to the next
            continue;
        }
        const std::uint8_t code = b[i + 1];
        if (code == 0xff || code == 0x00) {
            ++i; // fill byte
            continue;
        }
        if (code == 0xd8 || code == 0xd9) {
            if (code == 0xd8 ? started : (markerAt(i + 2, 0xd8) || markerAt(i + 2, 0xd9)))
                drop(i, 2);
            started = started || code == 0xd8;
            i += 2;
            continue;
        }
        i += 2;
        if (swf::jpegMarkerStandsAlone(code))
            continue;
        i = swf::jpegSegmentEnd(b, i, code);
        if (i == SIZE_MAX)
            break;
    }
    if (copied < n)
        out.append(reinterpret_cast<const char*>(b.data() + copied), static_cast<qsizetype>(n - copied));
    return out;
}

// The player premultiplies a picture's own alpha rounding down, so a
// translucent pixel comes out a level darker than rounding would make it.
QImage premultipliedDown(QImage img)
{
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255)
                continue;
            line[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

QImage readImage(const QByteArray& bytes, std::size_t maxPixels)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) > maxPixels)
        return {};
    QImage img;
    if (!reader.read(&img))
        return {};
    if (static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()) > maxPixels)
        return {};
    if (!img.hasAlphaChannel())
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return premultipliedDown(img.convertToFormat(QImage::Format_ARGB32));
}

// DefineBits: the movie's shared tables and the image are one stream once joined.
QImage decodeJpegWithTables(Bytes tables, Bytes data, std::size_t maxPixels)
{
    std::vector<std::uint8_t> joined(tables.begin(), tables.end());
    joined.insert(joined.end(), data.begin(), data.end());
    return readImage(joinJpegStreams(joined), maxPixels);
}

// The colours of a JPEG with separate alpha are stored premultiplied.
void applyAlpha(QImage& img, Bytes packedAlpha)
{
    if (img.isNull() || packedAlpha.empty())
        return;
    const std::size_t n = static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height());
    const std::vector<std::uint8_t> alpha = inflate(packedAlpha, n);
    if (alpha.size() < n)
        return; // damaged alpha: the picture stays opaque
    std::size_t k = 0;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = alpha[k++];
            const QRgb p = line[x];
            line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
}

QImage decodeLossless(const Bitmap& b, bool withAlpha)
{
    swf::SwfReader r(b.data);
    const unsigned format = r.u8();
    const int w = r.u16(), h = r.u16();
    if (r.overrun() || w <= 0 || h <= 0 || static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > b.maxPixels)
        return {};
    const std::size_t W = static_cast<std::size_t>(w), H = static_cast<std::size_t>(h);
    std::size_t tableSize = 0, rowBytes = 0;
    switch (format) {
    case 3:
        tableSize = static_cast<std::size_t>(r.u8()) + 1;
        rowBytes = (W + 3) & ~std::size_t(3);
        break;
    case 4: rowBytes = (W * 2 + 3) & ~std::size_t(3); break;
    case 5: rowBytes = W * 4; break;
    default: return {};
    }
    const std::size_t entry = withAlpha ? 4 : 3;
    const std::size_t need = tableSize * entry + rowBytes * H;
    const std::vector<std::uint8_t> px = inflate(r.bytes(r.remaining()), need);
    if (px.size() < need)
        return {}; // too short for its declared size
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return {};
    auto premul = [](int r8, int g8, int b8, int a8) {
        return qRgba(std::min(r8, a8), std::min(g8, a8), std::min(b8, a8), a8);
    };
    std::vector<QRgb> palette(tableSize);
    for (std::size_t i = 0; i < tableSize; ++i) {
        const std::uint8_t* e = &px[i * entry];
        palette[i] = withAlpha ? premul(e[0], e[1], e[2], e[3]) : qRgb(e[0], e[1], e[2]);
    }
    const std::uint8_t* data = px.data() + tableSize * entry;
    for (std::size_t y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
        const std::uint8_t* row = data + y * rowBytes;
        for (std::size_t x = 0; x < W; ++x) {
            switch (format) {
            case 3: line[x] = row[x] < tableSize ? palette[row[x]] : qRgba(0, 0, 0, 0); break;
            case 4: {
                const unsigned v = (row[x * 2] << 8) | row[x * 2 + 1];
                const int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                line[x] = qRgb((r5 << 3) | (r5 >> 2), (g5 << 3) | (g5 >> 2), (b5 << 3) | (b5 >> 2));
                break;
            }
            default: {
                const std::uint8_t* p = row + x * 4;
                line[x] = withAlpha ? premul(p[1], p[2], p[3], p[0]) : qRgb(p[1], p[2], p[3]);
                break;
            }
            }
        }
    }
    return img;
}

} // namespace

QImage decodeBitmap(const Bitmap& b)
{
    switch (b.tag) {
    case 6: return decodeJpegWithTables(b.jpegTables, b.data, b.maxPixels);
    case 21: return readImage(joinJpegStreams(b.data), b.maxPixels);
    case 35:
    case 90: {
        swf::SwfReader r(b.data);
        const std::uint32_t imageLen = r.u32();
        if (b.tag == 90)
            r.u16(); // deblocking strength: not applied
        const Bytes image = r.bytes(std::min<std::size_t>(imageLen, r.remaining()));
        const Bytes alpha = r.bytes(r.remaining());
        const QByteArray clean = joinJpegStreams(image);
        QImage img = readImage(clean, b.maxPixels);
        if (clean.startsWith("\xff\xd8"))
            applyAlpha(img, alpha); // PNG and GIF payloads carry their own alpha
        return img;
    }
    case 20: return decodeLossless(b, false);
    case 36: return decodeLossless(b, true);
    default: return {};
    }
}

} // namespace records
} // namespace flash
