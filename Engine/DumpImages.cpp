// Image extraction: JPEG files from the JPEG-family tags, BMP files from the
// lossless bitmaps.

#include "Engine/Dumper.h"

#include "Engine/Inflate.h"
#include "Engine/JpegMarkers.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kEoiSoi[] = {0xff, 0xd9, 0xff, 0xd8};
constexpr std::uint64_t kMaxBmpSize = 0x7fffffff;
// Deflate cannot expand its input more than about 1032 to 1; a bitmap that
// claims more pixels than its stream could ever hold is not believed.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::size_t kBmpHeaderSize = 54;
constexpr std::int32_t kPixelsPerMetre = 3780; // 96 dpi

int checkTag(const CInputScript* s, const std::vector<std::uint32_t>* list, std::uint32_t offset, std::uint16_t code,
    dump::TagView& tag)
{
    if (list && list->empty())
        return DUMP_ERR_NO_TAG_KIND;
    if (!dump::tagAt(s->Bytes(), offset, tag) || tag.code != code)
        return DUMP_ERR_BAD_TAG;
    return DUMP_OK;
}

Bytes tagBody(const CInputScript* s, const dump::TagView& tag)
{
    return s->Bytes().subspan(tag.body, tag.length());
}

ImageDataKind sniff(Bytes data)
{
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    static constexpr std::uint8_t gif[] = {'G', 'I', 'F', '8'};
    if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, png))
        return ImageDataKind::Png;
    if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, gif))
        return ImageDataKind::Gif;
    return ImageDataKind::Jpeg;
}

// The JPEG data of a DefineBitsJPEG3: as many bytes as its length field says.
bool jpeg3Data(const CInputScript* s, const dump::TagView& tag, Bytes& data)
{
    const Bytes body = tagBody(s, tag);
    if (body.size() < 6)
        return false;
    swf::SwfReader r(body);
    r.skip(2);
    const std::uint32_t length = r.u32();
    if (length > r.remaining())
        return false;
    data = body.subspan(6, length);
    return true;
}

// Where the tables stream of a DefineBitsJPEG3 ends: its FF D9, found by
// walking the markers so that bytes inside segments are never mistaken for
// one. Returns data.size() when there is no such marker.
std::size_t findEndOfTables(Bytes data)
{
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        // A byte other than FF where a marker belongs: read on as if it were
        // one, as the format's own decoders do with such data.
        if (data[i] == 0xff && data[i + 1] == 0xff) {
            ++i; // fill byte
            continue;
        }
        const std::uint8_t code = data[i + 1];
        const std::size_t marker = i;
        i += 2;
        if (code == 0xd9)
            return marker;
        if (swf::jpegMarkerStandsAlone(code))
            continue;
        i = swf::jpegSegmentEnd(data, i, code);
        if (i == SIZE_MAX)
            break;
    }
    return n;
}

// The data with the four bytes FF D9 FF D8 at `seam` removed, joining a
// tables stream and an image stream into one; unchanged when no image
// stream follows.
DumpResult writeJoined(const std::filesystem::path& path, Bytes data, std::size_t seam)
{
    if (seam > data.size() || data.size() - seam < 4)
        return dump::writeFile(path, {data});
    return dump::writeFile(path, {data.first(seam), data.subspan(seam + 4)});
}

void put16(std::uint8_t*& p, std::uint16_t v)
{
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t*& p, std::uint32_t v)
{
    put16(p, static_cast<std::uint16_t>(v));
    put16(p, static_cast<std::uint16_t>(v >> 16));
}

std::array<std::uint8_t, kBmpHeaderSize> bmpHeader(std::uint32_t width, std::int32_t height, std::uint16_t bitsPerPixel,
    std::uint32_t paletteEntries, std::uint32_t imageSize)
{
    std::array<std::uint8_t, kBmpHeaderSize> h{};
    std::uint8_t* p = h.data();
    const std::uint32_t pixelOffset = static_cast<std::uint32_t>(kBmpHeaderSize) + 4 * paletteEntries;
    *p++ = 'B';
    *p++ = 'M';
    put32(p, pixelOffset + imageSize);
    put32(p, 0);
    put32(p, pixelOffset);
    put32(p, 40);
    put32(p, width);
    put32(p, static_cast<std::uint32_t>(height));
    put16(p, 1);
    put16(p, bitsPerPixel);
    put32(p, 0);
    put32(p, imageSize);
    put32(p, static_cast<std::uint32_t>(kPixelsPerMetre));
    put32(p, static_cast<std::uint32_t>(kPixelsPerMetre));
    put32(p, paletteEntries);
    put32(p, 0);
    return h;
}

// Inflates all of `in` into `out`. A stream that ends before `out` is full
// leaves the rest zero; one that is cut off or corrupt fails.
bool inflateInto(Bytes in, std::vector<std::uint8_t>& out)
{
    swf::InflateOutcome outcome;
    swf::inflateInto(in, out, &outcome);
    return (outcome.ended || outcome.capped) && !outcome.damaged;
}

DumpResult dumpLossless(const CInputScript* s, std::uint32_t offset, const std::filesystem::path& path, bool withAlpha)
{
    dump::TagView tag;
    const int rc = checkTag(s, withAlpha ? nullptr : &s->m_DefineBitsLosslessList, offset,
        withAlpha ? stagDefineBitsLossless2 : stagDefineBitsLossless, tag);
    if (rc != DUMP_OK)
        return DumpResult::failed(rc);
    swf::SwfReader r(tagBody(s, tag));
    r.skip(2);
    const std::uint8_t format = r.u8();
    const std::uint32_t width = r.u16();
    const std::uint32_t height = r.u16();
    if (r.overrun())
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    if (format == 4)
        return DumpResult::failed(DUMP_ERR_UNSUPPORTED_IMAGE);
    if (format != 3 && format != 5)
        return DumpResult::skipped();

    const bool mapped = format == 3;
    const std::uint32_t entries = mapped ? r.u8() + 1u : 0;
    const std::uint64_t stride = (width + 3) & ~std::uint64_t{3};
    const std::uint64_t pixelBytes = mapped ? stride * height : std::uint64_t{width} * height * 4;
    const std::uint64_t tableBytes = std::uint64_t{entries} * (withAlpha ? 4 : 3);
    const Bytes zdata = r.bytes(r.remaining());
    if (r.overrun())
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    if (kBmpHeaderSize + 4ull * entries + pixelBytes > kMaxBmpSize)
        return DumpResult::failed(DUMP_ERR_TOO_LARGE);
    if (tableBytes + pixelBytes > zdata.size() * kMaxInflateRatio + 64)
        return DumpResult::failed(DUMP_ERR_BAD_TAG);

    std::vector<std::uint8_t> raw(tableBytes + pixelBytes);
    if (!inflateInto(zdata, raw))
        return DumpResult::failed(DUMP_ERR_INFLATE);

    const auto header =
        bmpHeader(width, mapped || !withAlpha ? -static_cast<std::int32_t>(height) : static_cast<std::int32_t>(height),
            mapped ? 8 : 32, entries, static_cast<std::uint32_t>(pixelBytes));
    const Bytes pixels = Bytes(raw).subspan(static_cast<std::size_t>(tableBytes));
    if (mapped) {
        std::vector<std::uint8_t> palette(4 * entries);
        const std::size_t step = withAlpha ? 4 : 3;
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint8_t* c = &raw[e * step];
            palette[4 * e + 0] = c[2];
            palette[4 * e + 1] = c[1];
            palette[4 * e + 2] = c[0];
            palette[4 * e + 3] = withAlpha ? c[3] : 0;
        }
        return dump::writeFile(path, {header, palette, pixels});
    }
    // (reserved or alpha, R, G, B) becomes (B, G, R, reserved or alpha).
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4)
        std::reverse(raw.begin() + static_cast<std::ptrdiff_t>(i), raw.begin() + static_cast<std::ptrdiff_t>(i + 4));
    if (withAlpha) {
        // Rows bottom first, matching the positive height.
        const std::size_t row = std::size_t{width} * 4;
        for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
            std::swap_ranges(raw.begin() + static_cast<std::ptrdiff_t>(top * row),
                raw.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                raw.begin() + static_cast<std::ptrdiff_t>((bottom - 1) * row));
    }
    return dump::writeFile(path, {header, raw});
}

} // namespace

ImageDataKind GetImageDataKind(const CInputScript* pInputScript, std::uint32_t tagOffset)
{
    dump::TagView tag;
    if (!dump::tagAt(pInputScript->Bytes(), tagOffset, tag))
        return ImageDataKind::Jpeg;
    if (tag.code == stagDefineBitsJPEG2 && tag.length() >= 2)
        return sniff(tagBody(pInputScript, tag).subspan(2));
    Bytes data;
    if (tag.code == stagDefineBitsJPEG3 && jpeg3Data(pInputScript, tag, data))
        return sniff(data);
    return ImageDataKind::Jpeg;
}

std::string_view ImageFileExtension(const CInputScript* pInputScript, std::uint32_t tagOffset)
{
    dump::TagView tag;
    if (!dump::tagAt(pInputScript->Bytes(), tagOffset, tag))
        return {};
    switch (tag.code) {
    case stagDefineBits:
    case stagDefineBitsJPEG2:
    case stagDefineBitsJPEG3:
        switch (GetImageDataKind(pInputScript, tagOffset)) {
        case ImageDataKind::Png: return ".png";
        case ImageDataKind::Gif: return ".gif";
        case ImageDataKind::Jpeg: return ".jpg";
        }
        return ".jpg";
    case stagDefineBitsLossless:
    case stagDefineBitsLossless2: return ".bmp";
    default: return {};
    }
}

DumpResult DumpDefineBits(const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    dump::TagView tag;
    const int rc = checkTag(pInputScript, &pInputScript->m_DefineBitsList, tagOffset, stagDefineBits, tag);
    if (rc != DUMP_OK)
        return DumpResult::failed(rc);
    if (pInputScript->m_jpegTables == 0)
        return DumpResult::failed(DUMP_ERR_NO_JPEG_TABLES);
    dump::TagView tables;
    if (!dump::tagAt(pInputScript->Bytes(), pInputScript->m_jpegTables, tables) || tables.code != stagJPEGTables)
        return DumpResult::failed(DUMP_ERR_NO_JPEG_TABLES);
    Bytes image = tagBody(pInputScript, tag);
    if (image.size() < 4)
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    image = image.subspan(2);
    // Some writers put an empty stream (FF D9 FF D8) before the image.
    if (image.size() >= 6 && std::equal(image.begin(), image.begin() + 4, kEoiSoi))
        image = image.subspan(4);
    const Bytes tableData = tagBody(pInputScript, tables);
    // Movies whose images carry their own tables store an empty JPEGTables.
    if (tableData.size() < 4)
        return dump::writeFile(path, {image});
    // Tables without their end marker, then the image without its start
    // marker: one stream.
    return dump::writeFile(path, {tableData.first(tableData.size() - 2), image.subspan(2)});
}

DumpResult DumpDefineBitsJPEG2(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    dump::TagView tag;
    const int rc = checkTag(pInputScript, &pInputScript->m_DefineBitsJPEG2List, tagOffset, stagDefineBitsJPEG2, tag);
    if (rc != DUMP_OK)
        return DumpResult::failed(rc);
    const Bytes body = tagBody(pInputScript, tag);
    if (body.size() < 2)
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    const Bytes data = body.subspan(2);
    if (sniff(data) != ImageDataKind::Jpeg)
        return dump::writeFile(path, {data});
    // The seam between a tables stream and the image stream; none is looked
    // for near the end of the body, where only the image's end can stand.
    const std::size_t margin = tag.longHeader ? 14 : 10;
    const std::size_t searchEnd = body.size() > margin + 2 ? body.size() - margin - 2 : 0;
    const std::size_t scanEnd = std::min(searchEnd + 3, data.size());
    const auto hit = std::search(
        data.begin(), data.begin() + static_cast<std::ptrdiff_t>(scanEnd), std::begin(kEoiSoi), std::end(kEoiSoi));
    const auto seam = static_cast<std::size_t>(hit - data.begin());
    return writeJoined(path, data, seam < searchEnd ? seam : data.size());
}

DumpResult DumpDefineBitsJPEG3(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    dump::TagView tag;
    const int rc = checkTag(pInputScript, &pInputScript->m_DefineBitsJPEG3List, tagOffset, stagDefineBitsJPEG3, tag);
    if (rc != DUMP_OK)
        return DumpResult::failed(rc);
    Bytes data;
    if (!jpeg3Data(pInputScript, tag, data))
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    if (sniff(data) != ImageDataKind::Jpeg)
        return dump::writeFile(path, {data});
    return writeJoined(path, data, findEndOfTables(data));
}

DumpResult DumpDefineBitsLossless(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    try {
        return dumpLossless(pInputScript, tagOffset, path, false);
    } catch (const std::bad_alloc&) {
        return DumpResult::failed(DUMP_ERR_NO_MEMORY);
    }
}

DumpResult DumpDefineBitsLossless2(
    const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    try {
        return dumpLossless(pInputScript, tagOffset, path, true);
    } catch (const std::bad_alloc&) {
        return DumpResult::failed(DUMP_ERR_NO_MEMORY);
    }
}

DumpResult DumpImage(const CInputScript* pInputScript, std::uint32_t tagOffset, const std::filesystem::path& path)
{
    dump::TagView tag;
    if (!dump::tagAt(pInputScript->Bytes(), tagOffset, tag))
        return DumpResult::failed(DUMP_ERR_BAD_TAG);
    switch (tag.code) {
    case stagDefineBits: return DumpDefineBits(pInputScript, tagOffset, path);
    case stagDefineBitsJPEG2: return DumpDefineBitsJPEG2(pInputScript, tagOffset, path);
    case stagDefineBitsJPEG3: return DumpDefineBitsJPEG3(pInputScript, tagOffset, path);
    case stagDefineBitsLossless: return DumpDefineBitsLossless(pInputScript, tagOffset, path);
    case stagDefineBitsLossless2: return DumpDefineBitsLossless2(pInputScript, tagOffset, path);
    default: return DumpResult::failed(DUMP_ERR_BAD_TAG);
    }
}
