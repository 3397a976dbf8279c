/*
 * Decodes bit-packed rectangles, matrices, colour transforms, colours and style arrays into plain
 * structs. The style array functions read a count, then loop over the entries, handing each fill
 * to readFillStyle, which in turn uses the matrix, colour and gradient readers. They advance one
 * shared SwfReader, so the order of calls is the order of the bytes. For morphs an optional second
 * output is filled in the same pass, because start and end values alternate in the data.
 */
#include "Engine/SwfRecords.h"

namespace swf {

// One five-bit width serves all four fields. With a width of 0, sbits takes no bits and answers 0,
// so the rectangle is all zeros.
Rect readRect(SwfReader& r)
{
    r.alignByte();
    const unsigned n = r.bits(5);
    Rect rect;
    rect.xmin = r.sbits(n);
    rect.xmax = r.sbits(n);
    rect.ymin = r.sbits(n);
    rect.ymax = r.sbits(n);
    r.alignByte();
    return rect;
}

// Scale and rotation each sit behind a flag bit and carry their own width; a clear flag leaves the
// Matrix default, 1.0 for scale and 0 for skew. Translation has no flag, so its width is read even
// when it is 0.
Matrix readMatrix(SwfReader& r)
{
    r.alignByte();
    Matrix m;
    if (r.bit()) {
        const unsigned n = r.bits(5);
        m.scaleX = r.sbits(n);
        m.scaleY = r.sbits(n);
    }
    if (r.bit()) {
        const unsigned n = r.bits(5);
        m.rotateSkew0 = r.sbits(n);
        m.rotateSkew1 = r.sbits(n);
    }
    const unsigned n = r.bits(5);
    m.translateX = r.sbits(n);
    m.translateY = r.sbits(n);
    r.alignByte();
    return m;
}

Cxform readCxform(SwfReader& r, bool withAlpha)
{
    r.alignByte();
    Cxform c;
    // The add flag precedes the multiply flag, yet the multiply terms come first in the data, so
    // the two blocks below must keep their order.
    const bool hasAdd = r.bit();
    const bool hasMult = r.bit();
    const unsigned n = r.bits(4);
    // The four-bit width is at most 15, so a term lies in -16384..16383 and the narrowing cast
    // loses nothing.
    auto term = [&](std::int16_t& v) { v = static_cast<std::int16_t>(r.sbits(n)); };
    if (hasMult) {
        term(c.rMult), term(c.gMult), term(c.bMult);
        if (withAlpha)
            term(c.aMult);
    }
    if (hasAdd) {
        term(c.rAdd), term(c.gAdd), term(c.bAdd);
        if (withAlpha)
            term(c.aAdd);
    }
    r.alignByte();
    return c;
}

Color readColor(SwfReader& r, bool withAlpha)
{
    Color c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    if (withAlpha)
        c.a = r.u8();
    return c;
}

namespace {

std::size_t readCount(SwfReader& r, int shapeVersion)
{
    std::size_t n = r.u8();
    // In version 1 a byte of 0xFF is the count 255 itself; from version 2 it announces a 16-bit
    // count in the next two bytes.
    if (n == 0xFF && shapeVersion >= 2)
        n = r.u16();
    return n;
}

// The spread, interpolation and count byte, then the records; a morph's
// records come in start/end pairs.
void readGradient(SwfReader& r, bool withAlpha, GradientRecords& g, GradientRecords* end)
{
    const std::uint8_t head = r.u8();
    // A head of 0x52 gives spread 1, interpolation 1 and 2 records.
    g.spread = static_cast<std::uint8_t>(head >> 6);
    g.interpolation = static_cast<std::uint8_t>((head >> 4) & 3);
    const unsigned count = head & 0x0F;
    if (end) {
        end->spread = g.spread;
        end->interpolation = g.interpolation;
    }
    for (unsigned i = 0; i < count && !r.overrun(); ++i) {
        GradientRecord a;
        a.ratio = r.u8();
        a.color = readColor(r, withAlpha);
        g.records.push_back(a);
        if (end) {
            GradientRecord b;
            b.ratio = r.u8();
            b.color = readColor(r, withAlpha);
            end->records.push_back(b);
        }
    }
}

// Type and bitmap id are stored once for a morph pair and copied to `end`; colours, matrices and
// focal points are stored twice, start first.
void readFillStyle(SwfReader& r, int shapeVersion, FillStyleRecord& f, FillStyleRecord* end)
{
    const bool withAlpha = shapeVersion >= 3;
    f.type = r.u8();
    if (end)
        end->type = f.type;
    switch (f.type) {
    case fillSolid:
        f.color = readColor(r, withAlpha);
        if (end)
            end->color = readColor(r, withAlpha);
        break;
    case fillLinear:
    case fillRadial:
    case fillFocal:
        f.matrix = readMatrix(r);
        if (end)
            end->matrix = readMatrix(r);
        readGradient(r, withAlpha, f.gradient, end ? &end->gradient : nullptr);
        // The focal point follows the whole record list, so it can only be read after
        // readGradient.
        if (f.type == fillFocal) {
            f.gradient.focal = r.s16();
            if (end)
                end->gradient.focal = r.s16();
        }
        break;
    case fillRepeatingBitmap:
    case fillClippedBitmap:
    case fillRepeatingBitmapHard:
    case fillClippedBitmapHard:
        f.bitmapId = r.u16();
        f.matrix = readMatrix(r);
        if (end) {
            end->bitmapId = f.bitmapId;
            end->matrix = readMatrix(r);
        }
        break;
    default:
        // The record's size depends on its type: nothing after it can be read.
        f = FillStyleRecord{};
        f.color.a = 0;
        if (end)
            *end = f;
        // Asking for one byte more than remains makes skip set overrun and move to the end, which
        // stops the loop over the array.
        r.skip(r.remaining() + 1);
        break;
    }
}

} // namespace

void readFillStyles(
    SwfReader& r, int shapeVersion, std::vector<FillStyleRecord>& fills, std::vector<FillStyleRecord>* ends)
{
    const std::size_t n = readCount(r, shapeVersion);
    // Entries are appended to what the vector holds. The entry during which the data ran out is
    // still added, so the caller has to test overrun.
    for (std::size_t i = 0; i < n && !r.overrun(); ++i) {
        FillStyleRecord f, e;
        readFillStyle(r, shapeVersion, f, ends ? &e : nullptr);
        fills.push_back(std::move(f));
        if (ends)
            ends->push_back(std::move(e));
    }
}

void readLineStyles(
    SwfReader& r, int shapeVersion, std::vector<LineStyleRecord>& lines, std::vector<LineStyleRecord>* ends)
{
    const bool withAlpha = shapeVersion >= 3;
    const std::size_t n = readCount(r, shapeVersion);
    for (std::size_t i = 0; i < n && !r.overrun(); ++i) {
        LineStyleRecord l, e;
        l.width = r.u16();
        if (ends)
            e.width = r.u16();
        if (shapeVersion >= 4) {
            l.startCap = static_cast<std::uint8_t>(r.bits(2));
            l.join = static_cast<std::uint8_t>(r.bits(2));
            l.hasFill = r.bit();
            l.noHScale = r.bit();
            l.noVScale = r.bit();
            l.pixelHinting = r.bit();
            // The flags fill exactly two bytes, 2+2+1+1+1+1 bits and then 5+1+2. These five carry
            // nothing kept here, but skipping the read would shift noClose and endCap.
            r.bits(5);
            l.noClose = r.bit();
            l.endCap = static_cast<std::uint8_t>(r.bits(2));
            if (l.join == 2)
                l.miterLimit = r.s16();
            if (ends) {
                // The flags and miter limit are stored once for the pair, so the end style copies
                // them from the start and gets its own width back. This must come before the fill
                // or colour is read, or the copy would overwrite the end's value.
                const std::uint16_t width = e.width;
                e = l;
                e.width = width;
            }
            if (l.hasFill) {
                readFillStyle(r, shapeVersion, l.fill, ends ? &e.fill : nullptr);
            } else {
                l.color = readColor(r, true);
                if (ends)
                    e.color = readColor(r, true);
            }
        } else {
            l.color = readColor(r, withAlpha);
            if (ends)
                e.color = readColor(r, withAlpha);
        }
        lines.push_back(std::move(l));
        if (ends)
            ends->push_back(std::move(e));
    }
}

} // namespace swf
