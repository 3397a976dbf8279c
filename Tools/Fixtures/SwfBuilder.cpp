/*
 * Writes movies tag by tag for tests, from fills and paths up to a finished plain or compressed
 * file. Value types such as Fill, Path, Actions and Place only gather data; the Timeline methods
 * turn them into tags in m_out, log where each tag starts, and record in m_ok whether the writer
 * could fit the values. A sprite is a second Timeline whose bytes and log are copied into the
 * outer one. SwfBuilder puts the header in front when bytes are asked for, since length and frame
 * count are known only then.
 */
#include "Tools/Fixtures/SwfBuilder.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <cstring>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace swf {

namespace {

// Works in 64 bits so that the most negative 32-bit value can be negated, and caps the result at
// the 32-bit maximum.
std::uint32_t mag(std::int64_t v)
{
    return static_cast<std::uint32_t>(std::min<std::int64_t>(v < 0 ? -v : v, 0xFFFFFFFF));
}

// One width has to serve all the values, so the largest magnitude decides it, plus one bit for the
// sign.
unsigned signedBits(std::initializer_list<std::int64_t> values)
{
    std::uint32_t largest = 0;
    for (std::int64_t v : values)
        largest = std::max(largest, mag(v));
    return countBits(largest) + 1;
}

std::uint16_t shapeCode(int version)
{
    switch (version) {
    case 2: return stagDefineShape2;
    case 3: return stagDefineShape3;
    case 4: return stagDefineShape4;
    // Version 1 lands here, as does a number outside 2 to 4.
    default: return stagDefineShape;
    }
}

void writeFillImpl(SwfWriter& w, const Fill& f, int version)
{
    // Colours carry an alpha byte from DefineShape3 on.
    const bool alpha = version >= 3;
    // Focal gradients exist from DefineShape4 on; earlier shapes get a radial one.
    const bool focal = f.kind == Fill::Kind::Focal && version >= 4;
    // The type byte must agree with the `focal` test further down: a focal fill written as radial
    // may not be followed by a focal point.
    w.u8(f.kind == Fill::Kind::Focal && !focal ? std::uint8_t{0x12} : f.typeByte());
    switch (f.kind) {
    case Fill::Kind::Solid: w.color(f.color, alpha); break;
    case Fill::Kind::Linear:
    case Fill::Kind::Radial:
    case Fill::Kind::Focal:
        w.matrix(f.matrix);
        // The count uses the same limit as the loop, or a reader would lose its place: 10 stops
        // become 8 before version 4 and stay 10 in version 4.
        w.u8(static_cast<std::uint8_t>(std::min<std::size_t>(f.stops.size(), version >= 4 ? 15 : 8)));
        for (std::size_t i = 0; i < f.stops.size() && i < (version >= 4 ? 15u : 8u); ++i) {
            w.u8(f.stops[i].ratio);
            w.color(f.stops[i].color, alpha);
        }
        if (focal)
            w.fixed8(f.focalPoint);
        break;
    case Fill::Kind::Bitmap:
        w.u16(f.bitmapId);
        w.matrix(f.matrix);
        break;
    }
}

void writeFillsImpl(SwfWriter& w, const std::vector<Fill>& fills, int version)
{
    // 0xFF is the marker for a 16-bit count, so 255 itself already needs the long form. Version 1
    // has no such form and keeps the single byte.
    if (fills.size() >= 255 && version >= 2) {
        w.u8(0xFF);
        w.u16(static_cast<std::uint16_t>(fills.size()));
    } else {
        w.u8(static_cast<std::uint8_t>(fills.size()));
    }
    for (const Fill& f : fills)
        writeFillImpl(w, f, version);
}

void writeLinesImpl(SwfWriter& w, const std::vector<LineStyle>& lines, int version)
{
    if (lines.size() >= 255 && version >= 2) {
        w.u8(0xFF);
        w.u16(static_cast<std::uint16_t>(lines.size()));
    } else {
        w.u8(static_cast<std::uint8_t>(lines.size()));
    }
    for (const LineStyle& l : lines) {
        w.u16(l.width);
        if (version >= 4) {
            // These fields add up to 16 bits, so the miter limit, fill or colour after them starts
            // on a byte boundary.
            w.bits(l.startCap, 2);
            w.bits(l.join, 2);
            w.bit(l.fill.has_value());
            w.bit(l.noHScale);
            w.bit(l.noVScale);
            w.bit(false); // no pixel hinting
            w.bits(0, 5);
            w.bit(l.noClose);
            w.bits(l.endCap, 2);
            // The limit is present only for join 2, the miter join.
            if (l.join == 2)
                w.fixed8(l.miterLimit);
            // The has-fill bit above decides which of the two a reader expects, a whole fill style
            // or a plain colour.
            if (l.fill)
                writeFillImpl(w, *l.fill, 4);
            else
                w.rgba(l.color);
        } else {
            w.color(l.color, version >= 3);
        }
    }
}

// Shape records after the style tables, end record included. With styles
// false (morph end edges, glyphs), style changes are left out.
void writeRecords(SwfWriter& w, const Path& path, unsigned fillBits, unsigned lineBits, int version, bool styles)
{
    // The pen position. Edges are stored as deltas from it, so each drawing case has to leave it
    // at its end point.
    std::int32_t curX = 0, curY = 0;
    // The lambda receives itself as `self` because it has to recurse when it splits a long edge.
    auto straight = [&](std::int32_t x, std::int32_t y, auto&& self) -> void {
        const std::int64_t dx = std::int64_t{x} - curX, dy = std::int64_t{y} - curY;
        // An edge without length is not written at all.
        if (dx == 0 && dy == 0)
            return;
        // The line is halved until each part fits: one from 0 to 200000 becomes four edges of
        // 50000. The first call moves the pen, so the second one measures only what is left.
        if (mag(dx) > 65535 || mag(dy) > 65535) { // edges hold at most 17-bit deltas
            self(static_cast<std::int32_t>(curX + dx / 2), static_cast<std::int32_t>(curY + dy / 2), self);
            self(x, y, self);
            return;
        }
        // The width is stored as n - 2 in 4 bits, hence the minimum of 2; a delta of 65535 needs
        // 17 bits and stores 15.
        const unsigned n = std::max(2u, signedBits({dx, dy}));
        w.bits(1, 1);
        w.bits(1, 1);
        w.bits(n - 2, 4);
        if (dx != 0 && dy != 0) {
            w.bits(1, 1);
            w.sbits(static_cast<std::int32_t>(dx), n);
            w.sbits(static_cast<std::int32_t>(dy), n);
        } else {
            w.bits(0, 1);
            // For an edge along one axis this bit picks vertical, and only the delta that is not
            // zero follows.
            w.bit(dx == 0);
            w.sbits(static_cast<std::int32_t>(dx == 0 ? dy : dx), n);
        }
        curX = x;
        curY = y;
    };
    for (const Path::Op& op : path.ops()) {
        switch (op.kind) {
        case Path::Op::Kind::Move: {
            // A move stores the position from the shape's origin, not from the pen, and its width
            // field has 5 bits.
            const unsigned n = signedBits({op.x, op.y});
            w.bits(0, 1);
            w.bits(0x01, 5);
            w.bits(n, 5);
            w.sbits(op.x, n);
            w.sbits(op.y, n);
            curX = op.x;
            curY = op.y;
            break;
        }
        case Path::Op::Kind::Line: straight(op.x, op.y, straight); break;
        case Path::Op::Kind::Curve: {
            // The control point is relative to the pen and the end point to the control point.
            // Curves are not split as lines are, so each delta has to fit in 17 signed bits.
            const std::int64_t cdx = std::int64_t{op.cx} - curX, cdy = std::int64_t{op.cy} - curY;
            const std::int64_t adx = std::int64_t{op.x} - op.cx, ady = std::int64_t{op.y} - op.cy;
            const unsigned n = std::min(17u, std::max(2u, signedBits({cdx, cdy, adx, ady})));
            w.bits(1, 1);
            w.bits(0, 1);
            w.bits(n - 2, 4);
            w.sbits(static_cast<std::int32_t>(cdx), n);
            w.sbits(static_cast<std::int32_t>(cdy), n);
            w.sbits(static_cast<std::int32_t>(adx), n);
            w.sbits(static_cast<std::int32_t>(ady), n);
            curX = op.x;
            curY = op.y;
            break;
        }
        case Path::Op::Kind::Style: {
            if (!styles)
                break;
            const unsigned flags = (op.fill0 ? 0x02u : 0u) | (op.fill1 ? 0x04u : 0u) | (op.line ? 0x08u : 0u);
            // A record with none of its flags set is the end record, so writing it here would cut
            // the shape short.
            if (flags == 0)
                break;
            w.bits(0, 1);
            w.bits(flags, 5);
            // The values follow in the fixed order fill 0, fill 1, line, whatever order the flags
            // were set in.
            if (op.fill0)
                w.bits(*op.fill0, fillBits);
            if (op.fill1)
                w.bits(*op.fill1, fillBits);
            if (op.line)
                w.bits(*op.line, lineBits);
            break;
        }
        case Path::Op::Kind::NewStyles:
            // Version 1 shapes cannot replace their style tables, so the operation is dropped
            // there.
            if (!styles || version < 2)
                break;
            w.bits(0, 1);
            w.bits(0x10, 5);
            writeFillsImpl(w, op.fills, version);
            writeLinesImpl(w, op.lines, version);
            // Style records after this one index the new tables, so their field widths change too.
            fillBits = countBits(static_cast<std::uint32_t>(op.fills.size()));
            lineBits = countBits(static_cast<std::uint32_t>(op.lines.size()));
            w.bits(fillBits, 4);
            w.bits(lineBits, 4);
            break;
        }
    }
    // Six zero bits end the shape, and the flush pads the last byte so that what follows starts on
    // a boundary.
    w.bits(0, 1);
    w.bits(0, 5);
    w.flushBits();
}

// A glyph outline: one fill, no lines, drawn with fill 1.
std::vector<std::uint8_t> glyphShape(const Path& outline)
{
    SwfWriter w;
    // One bit per fill index and none for lines; the style record after it selects fill 1. Style
    // operations in the outline itself are skipped.
    w.bits(1, 4);
    w.bits(0, 4);
    w.bits(0, 1);
    w.bits(0x04, 5);
    w.bits(1, 1);
    writeRecords(w, outline, 1, 0, 1, false);
    return w.take();
}

// Scales a channel by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha
// 255 keeps the value and alpha 0 gives 0.
std::uint8_t premultiply(std::uint32_t c, std::uint32_t a)
{
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

} // namespace

std::vector<std::uint8_t> zlibCompress(std::span<const std::uint8_t> data, int level)
{
    // compressBound gives the largest size the result can need; compress2 then overwrites `size`
    // with the size it used. Even empty input compresses to some bytes, so an empty result means
    // failure.
    uLongf size = compressBound(data.size());
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

void writeFillStyle(SwfWriter& w, const Fill& f, int shapeVersion)
{
    writeFillImpl(w, f, shapeVersion);
}

void writeFillStyles(SwfWriter& w, const std::vector<Fill>& fills, int shapeVersion)
{
    writeFillsImpl(w, fills, shapeVersion);
}

void writeLineStyles(SwfWriter& w, const std::vector<LineStyle>& lines, int shapeVersion)
{
    writeLinesImpl(w, lines, shapeVersion);
}

// Derives the index widths from the table sizes, so the counts must be those of the tables written
// before. With both counts zero, style operations are left out of the records.
void writeShapeRecords(SwfWriter& w, const Path& path, std::size_t fillCount, std::size_t lineCount, int shapeVersion)
{
    const unsigned fillBits = countBits(static_cast<std::uint32_t>(fillCount));
    const unsigned lineBits = countBits(static_cast<std::uint32_t>(lineCount));
    w.bits(fillBits, 4);
    w.bits(lineBits, 4);
    writeRecords(w, path, fillBits, lineBits, shapeVersion, fillCount + lineCount > 0);
}

// ------------------------------------------------------------------ styles

Fill Fill::solid(std::uint32_t argb)
{
    Fill f;
    f.color = argb;
    return f;
}

Fill Fill::linear(std::vector<GradientStop> stops, const Matrix& m)
{
    Fill f;
    f.kind = Kind::Linear;
    f.stops = std::move(stops);
    f.matrix = m;
    return f;
}

Fill Fill::radial(std::vector<GradientStop> stops, const Matrix& m)
{
    // Builds on linear(), because the gradient kinds share stops and matrix and differ only in
    // kind and focal point.
    Fill f = linear(std::move(stops), m);
    f.kind = Kind::Radial;
    return f;
}

Fill Fill::focal(std::vector<GradientStop> stops, double focalPoint, const Matrix& m)
{
    Fill f = linear(std::move(stops), m);
    f.kind = Kind::Focal;
    f.focalPoint = focalPoint;
    return f;
}

Fill Fill::bitmap(std::uint16_t id, const Matrix& m, std::uint8_t type)
{
    Fill f;
    f.kind = Kind::Bitmap;
    f.bitmapId = id;
    f.matrix = m;
    // The caller picks the type byte, which typeByte() returns unchanged.
    f.bitmapType = type;
    return f;
}

std::uint8_t Fill::typeByte() const
{
    switch (kind) {
    case Kind::Solid: return 0x00;
    case Kind::Linear: return 0x10;
    case Kind::Radial: return 0x12;
    case Kind::Focal: return 0x13;
    case Kind::Bitmap: return bitmapType;
    }
    // Reached only when `kind` holds a value outside the enumeration.
    return 0;
}

Path& Path::moveTo(std::int32_t x, std::int32_t y)
{
    m_ops.push_back({Op::Kind::Move, x, y, 0, 0, {}, {}, {}, {}, {}});
    return *this;
}

Path& Path::lineTo(std::int32_t x, std::int32_t y)
{
    m_ops.push_back({Op::Kind::Line, x, y, 0, 0, {}, {}, {}, {}, {}});
    return *this;
}

Path& Path::curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y)
{
    // The end point goes into x and y, as for the other drawing operations, and the control point
    // into the two fields after them.
    m_ops.push_back({Op::Kind::Curve, x, y, cx, cy, {}, {}, {}, {}, {}});
    return *this;
}

Path& Path::fill0(std::uint32_t index)
{
    // Index 0 is a value of its own and differs from an unset optional: it is written and selects
    // no fill. Table entries count from 1.
    m_ops.push_back({Op::Kind::Style, 0, 0, 0, 0, index, {}, {}, {}, {}});
    return *this;
}

Path& Path::fill1(std::uint32_t index)
{
    m_ops.push_back({Op::Kind::Style, 0, 0, 0, 0, {}, index, {}, {}, {}});
    return *this;
}

Path& Path::line(std::uint32_t index)
{
    m_ops.push_back({Op::Kind::Style, 0, 0, 0, 0, {}, {}, index, {}, {}});
    return *this;
}

Path& Path::newStyles(std::vector<Fill> fills, std::vector<LineStyle> lines)
{
    // From here on the path's indexes refer to these tables and no longer to the shape's own.
    m_ops.push_back({Op::Kind::NewStyles, 0, 0, 0, 0, {}, {}, {}, std::move(fills), std::move(lines)});
    return *this;
}

Path& Path::rectangle(const Rect& r)
{
    // Runs right along ymin first and returns to its start. With y pointing down, the inside lies
    // to the right of each edge, which is the side that fill 1 paints.
    return moveTo(r.xmin, r.ymin)
        .lineTo(r.xmax, r.ymin)
        .lineTo(r.xmax, r.ymax)
        .lineTo(r.xmin, r.ymax)
        .lineTo(r.xmin, r.ymin);
}

Shape Shape::rectangle(const Rect& r, const Fill& fill, std::optional<LineStyle> line)
{
    Shape s;
    s.fills.push_back(fill);
    // Half of a stroke lies outside the edge, so a width of 20 widens the bounds by 10 on each
    // side.
    const std::int32_t pad = line ? line->width / 2 : 0;
    s.bounds = {r.xmin - pad, r.xmax + pad, r.ymin - pad, r.ymax + pad};
    // Styles are chosen before the first move, so that they already apply to the first edge.
    s.path.fill1(1);
    if (line) {
        s.lines.push_back(*line);
        s.path.line(1);
    }
    s.path.rectangle(r);
    return s;
}

LosslessImage LosslessImage::solid(std::uint16_t w, std::uint16_t h, std::uint32_t argb)
{
    LosslessImage img;
    // Format 5 stores a 32-bit colour for each pixel.
    img.format = 5;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t{w} * h, argb);
    return img;
}

LosslessImage LosslessImage::paletted(std::uint16_t w, std::uint16_t h, std::vector<std::uint32_t> palette)
{
    LosslessImage img;
    img.format = 3;
    img.width = w;
    img.height = h;
    img.indices.resize(std::size_t{w} * h);
    // At least 1, so an empty palette gives index 0 everywhere.
    const std::size_t n = std::max<std::size_t>(1, palette.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            img.indices[y * w + x] = static_cast<std::uint8_t>((x * n / std::max<std::size_t>(1, w)) % 256);
    img.palette = std::move(palette);
    return img;
}

std::uint16_t EditText::flags() const
{
    // The bits come from the same optionals that defineEditText tests, so flags and fields agree.
    // Bits in extraFlags are added without adding a field.
    std::uint16_t f = extraFlags;
    if (fontId)
        f |= 0x0001;
    if (maxLength)
        f |= 0x0002;
    if (color)
        f |= 0x0004;
    if (initialText)
        f |= 0x0080;
    if (layout)
        f |= 0x2000;
    if (fontClass)
        f |= 0x8000;
    return f;
}

// ----------------------------------------------------------------- actions

Actions& Actions::stop()
{
    m_code.push_back(action::Stop);
    return *this;
}

Actions& Actions::play()
{
    m_code.push_back(action::Play);
    return *this;
}

Actions& Actions::nextFrame()
{
    m_code.push_back(action::NextFrame);
    return *this;
}

Actions& Actions::prevFrame()
{
    m_code.push_back(action::PreviousFrame);
    return *this;
}

Actions& Actions::gotoFrame(std::uint16_t frame)
{
    // The payload length 2 and the frame are both little-endian.
    const std::uint8_t code[] = {
        action::GotoFrame, 2, 0, static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8)};
    return raw(code);
}

Actions& Actions::gotoLabel(std::string_view label)
{
    SwfWriter w;
    w.u8(action::GoToLabel);
    // The length counts the string's closing zero as well.
    w.u16(static_cast<std::uint16_t>(label.size() + 1));
    w.cstring(label);
    return raw(w.data());
}

Actions& Actions::getURL(std::string_view url, std::string_view target)
{
    SwfWriter w;
    w.u8(action::GetURL);
    // Two strings, two closing zeros.
    w.u16(static_cast<std::uint16_t>(url.size() + target.size() + 2));
    w.cstring(url);
    w.cstring(target);
    return raw(w.data());
}

Actions& Actions::raw(std::span<const std::uint8_t> bytes)
{
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

Actions& Actions::record(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    m_code.push_back(code);
    // The length field is 16 bits, low byte first; the closing 0 added by bytes() is not part of
    // it.
    m_code.push_back(static_cast<std::uint8_t>(payload.size() & 0xff));
    m_code.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    m_code.insert(m_code.end(), payload.begin(), payload.end());
    return *this;
}

Actions& Actions::op(std::uint8_t code)
{
    m_code.push_back(code);
    return *this;
}

Actions& Actions::push(std::string_view s)
{
    std::vector<std::uint8_t> p{action::push::String};
    p.insert(p.end(), s.begin(), s.end());
    // The string has no length of its own inside the push, so the zero is what ends it.
    p.push_back(0);
    return record(action::Push, p);
}

Actions& Actions::push(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Two little-endian words, the high one first.
    std::vector<std::uint8_t> p{action::push::Double};
    // The order of the words matters: 1.0 is 3FF00000 00000000 and is written as 00 00 F0 3F 00 00
    // 00 00.
    for (int word : {1, 0})
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<std::uint8_t>(bits >> (32 * word + 8 * i)));
    return record(action::Push, p);
}

Actions& Actions::pushBool(bool b)
{
    const std::uint8_t p[] = {action::push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)};
    return record(action::Push, p);
}

Actions& Actions::pushNull()
{
    const std::uint8_t p[] = {action::push::Null};
    return record(action::Push, p);
}

Actions& Actions::pushUndefined()
{
    const std::uint8_t p[] = {action::push::Undefined};
    return record(action::Push, p);
}

Actions& Actions::pushRegister(std::uint8_t r)
{
    const std::uint8_t p[] = {action::push::Register, r};
    return record(action::Push, p);
}

Actions& Actions::pushConstant(std::uint8_t index)
{
    // The one-byte index reaches the first 256 entries of the pool.
    const std::uint8_t p[] = {action::push::Constant8, index};
    return record(action::Push, p);
}

Actions& Actions::constantPool(const std::vector<std::string>& pool)
{
    // The 16-bit count comes first, then the zero-terminated strings in index order.
    std::vector<std::uint8_t> p{
        static_cast<std::uint8_t>(pool.size() & 0xff), static_cast<std::uint8_t>(pool.size() >> 8)};
    for (const auto& s : pool) {
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
    }
    return record(action::ConstantPool, p);
}

Actions& Actions::defineFunction(std::string_view name, const std::vector<std::string>& params, const Actions& body)
{
    std::vector<std::uint8_t> p(name.begin(), name.end());
    p.push_back(0);
    p.push_back(static_cast<std::uint8_t>(params.size() & 0xff));
    p.push_back(static_cast<std::uint8_t>(params.size() >> 8));
    for (const auto& s : params) {
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
    }
    // Uses the body's m_code, not bytes(), because a function's code is bounded by this size and
    // not by a closing 0.
    p.push_back(static_cast<std::uint8_t>(body.m_code.size() & 0xff));
    p.push_back(static_cast<std::uint8_t>(body.m_code.size() >> 8));
    record(action::DefineFunction, p);
    m_code.insert(m_code.end(), body.m_code.begin(), body.m_code.end());
    return *this;
}

Actions& Actions::jump(std::int16_t offset)
{
    // The offset counts from the end of this 5-byte record, so 0 goes on with the next action and
    // -5 returns to the jump itself.
    const auto u = static_cast<std::uint16_t>(offset);
    const std::uint8_t p[] = {static_cast<std::uint8_t>(u & 0xff), static_cast<std::uint8_t>(u >> 8)};
    return record(action::Jump, p);
}

Actions& Actions::branchIf(std::int16_t offset)
{
    const auto u = static_cast<std::uint16_t>(offset);
    const std::uint8_t p[] = {static_cast<std::uint8_t>(u & 0xff), static_cast<std::uint8_t>(u >> 8)};
    return record(action::If, p);
}

std::vector<std::uint8_t> Actions::bytes() const
{
    // Works on a copy, so more actions can still be added after a call.
    std::vector<std::uint8_t> b = m_code;
    b.push_back(0);
    return b;
}

Place Place::of(std::uint16_t id, std::uint16_t depth, const Matrix& m)
{
    Place p;
    p.depth = depth;
    p.character = id;
    p.matrix = m;
    return p;
}

Place Place::moveTo(std::uint16_t depth, const Matrix& m)
{
    Place p;
    p.depth = depth;
    // Without a character id, the move flag changes what already stands at that depth.
    p.move = true;
    p.matrix = m;
    return p;
}

// ---------------------------------------------------------------- timeline

std::size_t Timeline::beginTag(std::uint16_t code, bool longHeader)
{
    // The position is taken before the header is written, so the log points at the tag's header
    // and not at its body. Depth 0 is this timeline itself.
    m_log.push_back({code, m_out.size(), 0});
    return m_out.beginTag(code, longHeader);
}

Timeline& Timeline::endTag(std::size_t mark)
{
    m_out.endTag(mark);
    return *this;
}

Timeline& Timeline::tag(std::uint16_t code, std::span<const std::uint8_t> body, bool longHeader)
{
    // A short header holds lengths up to 62; the value 63 there announces a 32-bit length.
    const std::size_t mark = beginTag(code, longHeader || body.size() >= 63);
    m_out.bytes(body);
    m_out.endTag(mark);
    // Frames and the End tag are noticed only here, so a ShowFrame or End written through
    // beginTag() or rawBytes() does not count.
    if (code == stagShowFrame)
        ++m_frames;
    if (code == stagEnd)
        m_ended = true;
    return *this;
}

Timeline& Timeline::rawBytes(std::span<const std::uint8_t> bytes)
{
    // Goes past the log, the frame count and the end test, which leaves room for malformed or
    // unusual data.
    m_out.bytes(bytes);
    return *this;
}

Timeline& Timeline::showFrame()
{
    return tag(stagShowFrame, {});
}

Timeline& Timeline::end()
{
    return tag(stagEnd, {});
}

Timeline& Timeline::setBackgroundColor(std::uint32_t rgb)
{
    // Red, green, blue; the top eight bits of the value are ignored.
    const std::uint8_t body[] = {
        static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    return tag(stagSetBackgroundColor, body);
}

Timeline& Timeline::frameLabel(std::string_view label, bool namedAnchor)
{
    const std::size_t mark = beginTag(stagFrameLabel);
    m_out.cstring(label);
    if (namedAnchor)
        m_out.u8(1);
    return endTag(mark);
}

Timeline& Timeline::placeObject(std::uint16_t id, std::uint16_t depth, const Matrix& m, std::optional<Cxform> cxform)
{
    const std::size_t mark = beginTag(stagPlaceObject);
    m_out.u16(id);
    m_out.u16(depth);
    // The writer call stands left of && so that it runs even after an earlier failure. Turned
    // round, it would be skipped and the tag would lack its matrix.
    m_ok = m_out.matrix(m) && m_ok;
    if (cxform)
        m_ok = m_out.cxform(*cxform, false) && m_ok;
    return endTag(mark);
}

namespace {

// The PlaceObject2 flags, which PlaceObject3 repeats as its first byte.
std::uint8_t placeFlags(const Place& p)
{
    // Each bit promises a field that writePlaceFields() writes on the same condition, so the two
    // functions have to change together.
    unsigned flags = 0;
    flags |= p.move ? 0x01 : 0;
    flags |= p.character ? 0x02 : 0;
    flags |= p.matrix ? 0x04 : 0;
    flags |= p.cxform ? 0x08 : 0;
    flags |= p.ratio ? 0x10 : 0;
    flags |= p.name ? 0x20 : 0;
    flags |= p.clipDepth ? 0x40 : 0;
    flags |= p.clipActions.empty() ? 0 : 0x80;
    return static_cast<std::uint8_t>(flags);
}

// The fields both tags write in the same order, from the character id to
// the clip depth; false when a record did not fit its fields.
bool writePlaceFields(SwfWriter& out, const Place& p)
{
    bool ok = true;
    if (p.character)
        out.u16(*p.character);
    if (p.matrix)
        ok = out.matrix(*p.matrix) && ok;
    if (p.cxform)
        ok = out.cxform(*p.cxform, true) && ok;
    if (p.ratio)
        out.u16(*p.ratio);
    if (p.name)
        out.cstring(*p.name);
    if (p.clipDepth)
        out.u16(*p.clipDepth);
    if (!p.clipActions.empty()) {
        // The header holds the union of the handlers' events: handlers for 0x01 and 0x02 give
        // 0x03.
        std::uint32_t all = 0;
        for (const auto& [events, actions] : p.clipActions)
            all |= events;
        // Event flags are 16 or 32 bits wide, and the union, the handlers and the end marker must
        // all use the same width.
        auto flags = [&out, &p](std::uint32_t bits) {
            if (p.shortEventFlags)
                out.u16(static_cast<std::uint16_t>(bits));
            else
                out.u32(bits);
        };
        out.u16(0);
        flags(all);
        for (const auto& [events, actions] : p.clipActions) {
            // The code includes its closing 0, and the size written before it counts that byte.
            const std::vector<std::uint8_t> code = actions.bytes();
            flags(events);
            out.u32(static_cast<std::uint32_t>(code.size()));
            out.bytes(code);
        }
        // Flags of zero end the handler list, so a handler without events would end it early.
        flags(0);
    }
    return ok;
}

} // namespace

Timeline& Timeline::placeObject2(const Place& p)
{
    const std::size_t mark = beginTag(stagPlaceObject2);
    m_out.u8(placeFlags(p));
    m_out.u16(p.depth);
    m_ok = writePlaceFields(m_out, p) && m_ok;
    return endTag(mark);
}

Timeline& Timeline::placeObject3(const Place& p)
{
    unsigned flags2 = 0;
    flags2 |= p.className ? 0x08 : 0;
    flags2 |= p.cacheAsBitmap ? 0x04 : 0;
    flags2 |= p.blendMode ? 0x02 : 0;
    flags2 |= p.filters.empty() ? 0 : 0x01;
    const std::size_t mark = beginTag(stagPlaceObject3);
    m_out.u8(placeFlags(p));
    // The second flag byte comes before the depth, while the class name it announces follows the
    // depth.
    m_out.u8(static_cast<std::uint8_t>(flags2));
    m_out.u16(p.depth);
    if (p.className)
        m_out.cstring(*p.className);
    m_ok = writePlaceFields(m_out, p) && m_ok;
    // The bytes go out as given, so they must form the complete filter list with its leading
    // count.
    if (!p.filters.empty())
        m_out.bytes(p.filters);
    // Blend mode comes before bitmap caching, although its flag bit is the lower one.
    if (p.blendMode)
        m_out.u8(*p.blendMode);
    if (p.cacheAsBitmap)
        m_out.u8(*p.cacheAsBitmap);
    return endTag(mark);
}

Timeline& Timeline::removeObject(std::uint16_t id, std::uint16_t depth)
{
    const std::uint8_t body[] = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(depth >> 8)};
    return tag(stagRemoveObject, body);
}

Timeline& Timeline::removeObject2(std::uint16_t depth)
{
    const std::uint8_t body[] = {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(depth >> 8)};
    return tag(stagRemoveObject2, body);
}

Timeline& Timeline::doAction(const Actions& actions)
{
    return tag(stagDoAction, actions.bytes());
}

Timeline& Timeline::startSound(std::uint16_t id)
{
    // The last byte is an empty sound info: no loops, no in or out points, no envelope.
    const std::uint8_t body[] = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 0x00};
    return tag(stagStartSound, body);
}

Timeline& Timeline::defineShape(std::uint16_t id, const Shape& shape, int version)
{
    // Clamped once at the top, so that tag code, style format and records all follow the same
    // version.
    version = std::clamp(version, 1, 4);
    const std::size_t mark = beginTag(shapeCode(version));
    m_out.u16(id);
    m_ok = m_out.rect(shape.bounds) && m_ok;
    if (version == 4) {
        // Version 4 adds a second rectangle and a flag byte. The edge bounds repeat the shape's
        // bounds, with no allowance for the stroke.
        m_ok = m_out.rect(shape.bounds) && m_ok; // edge bounds
        m_out.u8(0);
    }
    writeFillsImpl(m_out, shape.fills, version);
    writeLinesImpl(m_out, shape.lines, version);
    writeShapeRecords(m_out, shape.path, shape.fills.size(), shape.lines.size(), version);
    return endTag(mark);
}

Timeline& Timeline::defineMorphShape(std::uint16_t id, const Shape& start, const Shape& end)
{
    const std::size_t mark = beginTag(stagDefineMorphShape, true);
    m_out.u16(id);
    m_ok = m_out.rect(start.bounds) && m_ok;
    m_ok = m_out.rect(end.bounds) && m_ok;
    // Holds the distance to the end edges, which is unknown until the styles and start edges have
    // been written.
    const std::size_t offsetField = m_out.size();
    m_out.u32(0);
    // When the end shape has fewer fills, its last one stands in. back() needs a list that is not
    // empty, which the caller below checks.
    auto fillAt = [](const std::vector<Fill>& fills, std::size_t i) {
        return i < fills.size() ? fills[i] : fills.back();
    };
    m_out.u8(static_cast<std::uint8_t>(start.fills.size()));
    for (std::size_t i = 0; i < start.fills.size(); ++i) {
        const Fill& a = start.fills[i];
        const Fill b = end.fills.empty() ? a : fillAt(end.fills, i);
        // Both halves share the start fill's type byte, so the end fill should be of the same
        // kind.
        m_out.u8(a.typeByte());
        if (a.kind == Fill::Kind::Solid) {
            m_out.rgba(a.color);
            m_out.rgba(b.color);
        } else if (a.kind == Fill::Kind::Bitmap) {
            m_out.u16(a.bitmapId);
            m_out.matrix(a.matrix);
            m_out.matrix(b.matrix);
        } else {
            m_out.matrix(a.matrix);
            m_out.matrix(b.matrix);
            const std::size_t n = std::min<std::size_t>(a.stops.size(), 8);
            m_out.u8(static_cast<std::uint8_t>(n));
            for (std::size_t s = 0; s < n; ++s) {
                // The stop count comes from the start; a stop missing at the end repeats the
                // start's, so the pairs stay complete.
                const GradientStop& sb = s < b.stops.size() ? b.stops[s] : a.stops[s];
                m_out.u8(a.stops[s].ratio);
                m_out.rgba(a.stops[s].color);
                m_out.u8(sb.ratio);
                m_out.rgba(sb.color);
            }
        }
    }
    m_out.u8(static_cast<std::uint8_t>(start.lines.size()));
    for (std::size_t i = 0; i < start.lines.size(); ++i) {
        const LineStyle& a = start.lines[i];
        // A line without a partner in the end shape keeps its width and colour.
        const LineStyle& b = i < end.lines.size() ? end.lines[i] : a;
        m_out.u16(a.width);
        m_out.u16(b.width);
        m_out.rgba(a.color);
        m_out.rgba(b.color);
    }
    // Version 3 fits the RGBA colours that morph styles use.
    writeShapeRecords(m_out, start.path, start.fills.size(), start.lines.size(), 3);
    // Counts from the byte after the field to the first end edge, so the patch belongs between the
    // two record blocks.
    m_out.patchU32(offsetField, static_cast<std::uint32_t>(m_out.size() - offsetField - 4));
    writeShapeRecords(m_out, end.path, 0, 0, 3); // the end edges carry no styles
    return endTag(mark);
}

Timeline& Timeline::jpegTables(std::span<const std::uint8_t> tables)
{
    return tag(stagJPEGTables, tables);
}

Timeline& Timeline::defineBits(std::uint16_t id, std::span<const std::uint8_t> jpeg)
{
    // The image data is expected to use the tables that jpegTables() stores for the whole movie.
    const std::size_t mark = beginTag(stagDefineBits, true);
    m_out.u16(id);
    m_out.bytes(jpeg);
    return endTag(mark);
}

Timeline& Timeline::defineBitsJPEG2(std::uint16_t id, std::span<const std::uint8_t> jpeg)
{
    const std::size_t mark = beginTag(stagDefineBitsJPEG2, true);
    m_out.u16(id);
    m_out.bytes(jpeg);
    return endTag(mark);
}

Timeline& Timeline::defineBitsJPEG3(
    std::uint16_t id, std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> alpha)
{
    const std::size_t mark = beginTag(stagDefineBitsJPEG3, true);
    m_out.u16(id);
    // The JPEG's length marks where the compressed alpha plane begins, so it must come before
    // both.
    m_out.u32(static_cast<std::uint32_t>(jpeg.size()));
    m_out.bytes(jpeg);
    m_out.bytes(zlibCompress(alpha));
    return endTag(mark);
}

Timeline& Timeline::defineBitsLossless(std::uint16_t id, const LosslessImage& image, bool withAlpha)
{
    std::vector<std::uint8_t> raw;
    if (image.format == 3) {
        for (std::uint32_t c : image.palette) {
            // Without alpha the value 0xFF makes premultiply() return the colour unchanged.
            const std::uint32_t a = withAlpha ? (c >> 24) : 0xFF;
            raw.push_back(premultiply((c >> 16) & 0xFF, a));
            raw.push_back(premultiply((c >> 8) & 0xFF, a));
            raw.push_back(premultiply(c & 0xFF, a));
            if (withAlpha)
                raw.push_back(static_cast<std::uint8_t>(a));
        }
        // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8, a width of 8 stays 8.
        const std::size_t stride = (std::size_t{image.width} + 3) & ~std::size_t{3};
        for (std::size_t y = 0; y < image.height; ++y) {
            for (std::size_t x = 0; x < stride; ++x) {
                const std::size_t i = y * image.width + x;
                // Padding and indices missing from a short list are both written as 0.
                raw.push_back(x < image.width && i < image.indices.size() ? image.indices[i] : 0);
            }
        }
    } else {
        for (std::uint32_t c : image.pixels) {
            const std::uint32_t a = withAlpha ? (c >> 24) : 0xFF;
            // Bytes go out as alpha, red, green, blue, with the colours already multiplied by
            // alpha.
            raw.push_back(static_cast<std::uint8_t>(a));
            raw.push_back(premultiply((c >> 16) & 0xFF, a));
            raw.push_back(premultiply((c >> 8) & 0xFF, a));
            raw.push_back(premultiply(c & 0xFF, a));
        }
    }
    const std::size_t mark = beginTag(withAlpha ? stagDefineBitsLossless2 : stagDefineBitsLossless, true);
    m_out.u16(id);
    m_out.u8(image.format);
    m_out.u16(image.width);
    m_out.u16(image.height);
    // The field stores one less than the number of colours, so 256 fit in a byte.
    if (image.format == 3)
        m_out.u8(static_cast<std::uint8_t>(image.palette.empty() ? 0 : image.palette.size() - 1));
    m_out.bytes(zlibCompress(raw));
    return endTag(mark);
}

Timeline& Timeline::defineSound(std::uint16_t id, std::uint8_t format, std::uint8_t rate, bool sixteenBit, bool stereo,
    std::uint32_t sampleCount, std::span<const std::uint8_t> data)
{
    const std::size_t mark = beginTag(stagDefineSound, true);
    m_out.u16(id);
    // Format takes the high four bits, then come two bits of rate, one for sample size and one for
    // stereo. Format 2 at rate 3 in 16-bit stereo gives 0x2F.
    m_out.u8(static_cast<std::uint8_t>((format << 4) | ((rate & 3) << 2) | (sixteenBit ? 2 : 0) | (stereo ? 1 : 0)));
    m_out.u32(sampleCount);
    m_out.bytes(data);
    return endTag(mark);
}

Timeline& Timeline::soundStreamHead(std::uint8_t format, std::uint8_t rate, bool sixteenBit, bool stereo,
    std::uint16_t samplesPerBlock, bool head2, std::int16_t latencySeek)
{
    // The same rate, size and stereo bits serve as the playback advice and, with the format added,
    // as the description of the stream.
    const std::uint8_t shape = static_cast<std::uint8_t>(((rate & 3) << 2) | (sixteenBit ? 2 : 0) | (stereo ? 1 : 0));
    const std::size_t mark = beginTag(head2 ? stagSoundStreamHead2 : stagSoundStreamHead);
    m_out.u8(shape);
    m_out.u8(static_cast<std::uint8_t>((format << 4) | shape));
    m_out.u16(samplesPerBlock);
    // Only MP3, format 2, has the latency field.
    if (format == 2)
        m_out.s16(latencySeek);
    return endTag(mark);
}

Timeline& Timeline::soundStreamBlock(std::span<const std::uint8_t> data)
{
    return tag(stagSoundStreamBlock, data);
}

Timeline& Timeline::defineSprite(std::uint16_t id, const Timeline& inner)
{
    const std::vector<std::uint8_t>& tags = inner.tagBytes();
    // The id and frame count take 4 bytes, and a missing End tag adds 2. The size is worked out
    // first so that the header form is chosen before nested offsets are computed.
    const std::size_t bodySize = 4 + tags.size() + (inner.ended() ? 0 : 2);
    const std::size_t mark = beginTag(stagDefineSprite, bodySize >= 63);
    m_out.u16(id);
    m_out.u16(inner.frames());
    const std::size_t base = m_out.size();
    m_out.bytes(tags);
    // Inner offsets count from the sprite's first tag, so they are moved by `base` and go one
    // level deeper. Nested tags can then be found in the outer log too.
    for (const BuiltTag& t : inner.log())
        m_log.push_back({t.code, base + t.offset, t.depth + 1});
    if (!inner.ended()) {
        // The added End tag is logged like one written by the inner timeline, at depth 1.
        m_log.push_back({stagEnd, m_out.size(), 1});
        m_out.u16(0);
    }
    // A value that did not fit inside the sprite makes the outer timeline fail as well.
    m_ok = m_ok && inner.ok();
    return endTag(mark);
}

Timeline& Timeline::defineFont(std::uint16_t id, const std::vector<Glyph>& glyphs)
{
    std::vector<std::vector<std::uint8_t>> shapes;
    for (const Glyph& g : glyphs)
        shapes.push_back(glyphShape(g.outline));
    const std::size_t mark = beginTag(stagDefineFont, true);
    m_out.u16(id);
    // Offsets count from the start of the offset table itself: with 3 glyphs the first shape lies
    // at 6.
    std::size_t offset = shapes.size() * 2;
    for (const auto& s : shapes) {
        m_out.u16(static_cast<std::uint16_t>(offset));
        offset += s.size();
    }
    for (const auto& s : shapes)
        m_out.bytes(s);
    return endTag(mark);
}

Timeline& Timeline::defineFontInfo(std::uint16_t fontId, std::string_view name, const std::vector<Glyph>& glyphs)
{
    const std::size_t mark = beginTag(stagDefineFontInfo);
    m_out.u16(fontId);
    m_out.u8(static_cast<std::uint8_t>(name.size()));
    m_out.bytes(name);
    m_out.u8(0x01); // wide codes
    // Codes are matched to shapes by position, so the glyphs must come in the same order as in
    // defineFont().
    for (const Glyph& g : glyphs)
        m_out.u16(g.code);
    return endTag(mark);
}

Timeline& Timeline::defineFont2(std::uint16_t id, std::string_view name, const std::vector<Glyph>& glyphs, int version)
{
    std::vector<std::vector<std::uint8_t>> shapes;
    std::size_t shapeBytes = 0;
    for (const Glyph& g : glyphs) {
        shapes.push_back(glyphShape(g.outline));
        shapeBytes += shapes.back().size();
    }
    // Asks whether 2-byte offsets would reach the end of the shapes; if not, all of them take 4
    // bytes.
    const bool wideOffsets = (glyphs.size() + 1) * 2 + shapeBytes > 0xFFFF;
    const std::size_t entry = wideOffsets ? 4 : 2;
    const std::size_t mark = beginTag(version == 3 ? stagDefineFont3 : stagDefineFont2, true);
    m_out.u16(id);
    m_out.u8(static_cast<std::uint8_t>((wideOffsets ? 0x08 : 0) | 0x04)); // wide codes
    m_out.u8(0);                                                          // language
    m_out.u8(static_cast<std::uint8_t>(name.size()));
    m_out.bytes(name);
    m_out.u16(static_cast<std::uint16_t>(glyphs.size()));
    // The table has one entry more than there are glyphs, the last for the code table. Two glyphs
    // of 10 bytes give 6, 16 and 26.
    std::size_t offset = (glyphs.size() + 1) * entry;
    auto putOffset = [&](std::size_t v) {
        wideOffsets ? m_out.u32(static_cast<std::uint32_t>(v)) : m_out.u16(static_cast<std::uint16_t>(v));
    };
    for (const auto& s : shapes) {
        putOffset(offset);
        offset += s.size();
    }
    putOffset(offset); // the code table
    for (const auto& s : shapes)
        m_out.bytes(s);
    // Codes follow in glyph order and take 16 bits, as the flag byte announced.
    for (const Glyph& g : glyphs)
        m_out.u16(g.code);
    return endTag(mark);
}

Timeline& Timeline::defineText(
    std::uint16_t id, const Rect& bounds, const Matrix& m, const std::vector<TextRun>& runs, bool withAlpha)
{
    // The bit widths stand in front of the runs and hold for all of them, so the largest index and
    // advance have to be found first.
    std::uint32_t maxIndex = 0;
    std::uint32_t maxAdvance = 0;
    for (const TextRun& r : runs) {
        for (const TextRun::Entry& e : r.glyphs) {
            maxIndex = std::max(maxIndex, e.index);
            maxAdvance = std::max(maxAdvance, mag(e.advance));
        }
    }
    const unsigned glyphBits = std::max(1u, countBits(maxIndex));
    // The extra bit is for the sign, since advances may be negative.
    const unsigned advanceBits = countBits(maxAdvance) + 1;
    const std::size_t mark = beginTag(withAlpha ? stagDefineText2 : stagDefineText);
    m_out.u16(id);
    m_ok = m_out.rect(bounds) && m_ok;
    m_ok = m_out.matrix(m) && m_ok;
    m_out.u8(static_cast<std::uint8_t>(glyphBits));
    m_out.u8(static_cast<std::uint8_t>(advanceBits));
    for (const TextRun& r : runs) {
        m_out.u8(static_cast<std::uint8_t>(
            0x80 | (r.fontId ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y ? 0x02 : 0) | (r.x ? 0x01 : 0)));
        if (r.fontId)
            m_out.u16(*r.fontId);
        if (r.color)
            m_out.color(*r.color, withAlpha);
        // The x offset is written before y, although its flag is the lower bit.
        if (r.x)
            m_out.s16(*r.x);
        if (r.y)
            m_out.s16(*r.y);
        // The height belongs to the font choice and is written only together with a font id.
        if (r.fontId)
            m_out.u16(r.height);
        m_out.u8(static_cast<std::uint8_t>(r.glyphs.size()));
        for (const TextRun::Entry& e : r.glyphs) {
            m_out.bits(e.index, glyphBits);
            m_out.sbits(e.advance, advanceBits);
        }
        // Glyph entries are bit fields, so the run is padded before the next byte-sized flag or
        // the closing 0.
        m_out.flushBits();
    }
    m_out.u8(0);
    return endTag(mark);
}

Timeline& Timeline::defineEditText(std::uint16_t id, const EditText& field)
{
    // The order of the writes below is fixed by the format and differs from the order of the flag
    // bits.
    const std::uint16_t flags = field.flags();
    const std::size_t mark = beginTag(stagDefineEditText);
    m_out.u16(id);
    m_ok = m_out.rect(field.bounds) && m_ok;
    m_out.u16(flags);
    if (field.fontId)
        m_out.u16(*field.fontId);
    if (field.fontClass)
        m_out.cstring(*field.fontClass);
    // One height serves both ways of naming a font.
    if (field.fontId || field.fontClass)
        m_out.u16(field.fontHeight);
    if (field.color)
        m_out.rgba(*field.color);
    if (field.maxLength)
        m_out.u16(*field.maxLength);
    if (field.layout) {
        m_out.u8(field.align);
        m_out.u16(field.leftMargin);
        m_out.u16(field.rightMargin);
        m_out.u16(field.indent);
        m_out.u16(field.leading);
    }
    // The variable name has no flag: when empty it still takes its closing zero.
    m_out.cstring(field.variableName);
    if (field.initialText)
        m_out.cstring(*field.initialText);
    return endTag(mark);
}

Timeline& Timeline::defineButton2(std::uint16_t id, const std::vector<ButtonRecord>& records,
    const std::vector<ButtonAction>& actions, bool trackAsMenu)
{
    const std::size_t mark = beginTag(stagDefineButton2);
    m_out.u16(id);
    m_out.u8(trackAsMenu ? 1 : 0);
    const std::size_t offsetField = m_out.size();
    m_out.u16(0);
    for (const ButtonRecord& r : records) {
        // Only the four state bits are kept. A record without a state would read as the 0 that
        // ends the list.
        m_out.u8(r.states & 0x0F);
        m_out.u16(r.character);
        m_out.u16(r.depth);
        m_ok = m_out.matrix(r.matrix) && m_ok;
        m_ok = m_out.cxform(r.cxform, true) && m_ok;
    }
    m_out.u8(0);
    // The offset counts from the field itself to the first action, so without records it is 3: two
    // bytes of field and the closing 0. Without actions it stays 0.
    if (!actions.empty())
        m_out.patchU16(offsetField, static_cast<std::uint16_t>(m_out.size() - offsetField));
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::vector<std::uint8_t> code = actions[i].actions.bytes();
        const bool last = i + 1 == actions.size();
        // The size covers itself, the conditions and the code, which leads to the next action; 0
        // marks the last one.
        m_out.u16(last ? 0 : static_cast<std::uint16_t>(4 + code.size()));
        m_out.u16(actions[i].conditions);
        m_out.bytes(code);
    }
    return endTag(mark);
}

Timeline& Timeline::defineVideoStream(std::uint16_t id, std::uint16_t frames, std::uint16_t width, std::uint16_t height,
    std::uint8_t codec, bool smoothing)
{
    const std::size_t mark = beginTag(stagDefineVideoStream);
    m_out.u16(id);
    m_out.u16(frames);
    m_out.u16(width);
    m_out.u16(height);
    m_out.u8(smoothing ? 1 : 0);
    m_out.u8(codec);
    return endTag(mark);
}

Timeline& Timeline::videoFrame(std::uint16_t streamId, std::uint16_t frame, std::span<const std::uint8_t> data)
{
    const std::size_t mark = beginTag(stagVideoFrame, true);
    m_out.u16(streamId);
    m_out.u16(frame);
    m_out.bytes(data);
    return endTag(mark);
}

std::vector<std::uint8_t> screenVideoFrame(std::uint16_t width, std::uint16_t height,
    const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>* previous, std::uint16_t blockSide)
{
    // Rounds down to a multiple of 16 and then clamps: 40 becomes 32, 5 becomes 16.
    blockSide = static_cast<std::uint16_t>(std::clamp<int>(blockSide / 16 * 16, 16, 256));
    // The pixel loop indexes both frames with the same position, so they must have the full size.
    // A mismatch returns no data.
    if (pixels.size() != std::size_t(width) * height || (previous && previous->size() != pixels.size()))
        return {};
    std::vector<std::uint8_t> out;
    // Block sides are stored in 4 bits as multiples of 16 less one, so 32 is stored as 1.
    const unsigned side = blockSide / 16 - 1;
    auto u16be = [&out](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    // Block size and dimension share 16 bits, which leaves 12 for the width or height.
    u16be(side << 12 | (width & 0xfff));
    u16be(side << 12 | (height & 0xfff));
    // The block grid starts at the bottom left: rows of blocks go up from the
    // bottom (a short row lands at the top), and a block's pixel rows too.
    for (int bottom = height; bottom > 0; bottom -= blockSide) {
        const int top = std::max(0, bottom - blockSide);
        for (int left = 0; left < width; left += blockSide) {
            const int right = std::min<int>(left + blockSide, width);
            std::vector<std::uint8_t> bgr;
            // Starts as true without a previous frame, which also keeps the comparison below from
            // reading through a null pointer.
            bool changed = !previous;
            for (int y = bottom - 1; y >= top; --y)
                for (int x = left; x < right; ++x) {
                    const std::size_t i = std::size_t(y) * width + x;
                    changed = changed || (*previous)[i] != pixels[i];
                    bgr.push_back(static_cast<std::uint8_t>(pixels[i]));
                    bgr.push_back(static_cast<std::uint8_t>(pixels[i] >> 8));
                    bgr.push_back(static_cast<std::uint8_t>(pixels[i] >> 16));
                }
            // An unchanged block gets size 0 and no data, which leaves the earlier picture in
            // place.
            const std::vector<std::uint8_t> packed = changed ? zlibCompress(bgr) : std::vector<std::uint8_t>();
            if (packed.size() > 0xffff)
                return {}; // a block's size field is 16 bits
            u16be(static_cast<unsigned>(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}

// ----------------------------------------------------------------- movie

SwfBuilder::SwfBuilder(std::uint8_t version) : m_version(version) {}

SwfBuilder& SwfBuilder::version(std::uint8_t v)
{
    m_version = v;
    return *this;
}

SwfBuilder& SwfBuilder::stage(std::int32_t widthPx, std::int32_t heightPx)
{
    // A pixel is 20 twips, so 550 by 400 becomes 11000 by 8000.
    m_stage = {0, widthPx * 20, 0, heightPx * 20};
    return *this;
}

SwfBuilder& SwfBuilder::stageTwips(const Rect& r)
{
    m_stage = r;
    return *this;
}

SwfBuilder& SwfBuilder::frameRate(double fps)
{
    // Stored as 8.8 fixed point, rounded: 12 gives 3072 and 29.97 gives 7672.
    m_rate = static_cast<std::uint16_t>(fps * 256.0 + 0.5);
    return *this;
}

SwfBuilder& SwfBuilder::frameRate88(std::uint16_t fixed88)
{
    m_rate = fixed88;
    return *this;
}

SwfBuilder& SwfBuilder::compressed(bool on)
{
    m_compressed = on;
    return *this;
}

SwfBuilder& SwfBuilder::frameCount(std::uint16_t n)
{
    // Once set, this number replaces the counted frames in the header, even when the two differ.
    m_frameCount = n;
    return *this;
}

SwfBuilder& SwfBuilder::autoEnd(bool on)
{
    m_autoEnd = on;
    return *this;
}

std::vector<std::uint8_t> SwfBuilder::header(std::uint32_t length) const
{
    SwfWriter h;
    h.bytes(m_compressed ? std::string_view("CWS") : std::string_view("FWS"));
    h.u8(m_version);
    h.u32(length);
    h.rect(m_stage);
    h.u16(m_rate);
    // Counted frames are read at this point, so the header reflects the tags written up to the
    // call.
    h.u16(m_frameCount ? *m_frameCount : m_frames);
    return h.take();
}

std::size_t SwfBuilder::headerSize() const
{
    // The length field has a fixed width, so a dummy length gives the right size. The stage
    // rectangle is what can change it.
    return header(0).size();
}

std::vector<std::uint8_t> SwfBuilder::plainBytes() const
{
    const bool addEnd = m_autoEnd && !m_ended;
    // The length covers the entire uncompressed file: header, tags and an End tag added here.
    const std::size_t total = headerSize() + m_out.size() + (addEnd ? 2 : 0);
    std::vector<std::uint8_t> file = header(static_cast<std::uint32_t>(total));
    // header() may have written the compressed signature; these bytes are plain in either case.
    file[0] = 'F';
    file.insert(file.end(), m_out.data().begin(), m_out.data().end());
    if (addEnd) {
        // A tag header of two zero bytes is an End tag with code 0 and length 0.
        file.push_back(0);
        file.push_back(0);
    }
    return file;
}

std::vector<std::uint8_t> SwfBuilder::bytes() const
{
    std::vector<std::uint8_t> file = plainBytes();
    if (!m_compressed)
        return file;
    // The signature, version and length stay readable, and compression starts at byte 8. The
    // length remains that of the uncompressed file.
    std::vector<std::uint8_t> packed(file.begin(), file.begin() + 8);
    packed[0] = 'C';
    const std::vector<std::uint8_t> body = zlibCompress(std::span(file).subspan(8));
    packed.insert(packed.end(), body.begin(), body.end());
    return packed;
}

bool SwfBuilder::save(const std::filesystem::path& path) const
{
    const std::vector<std::uint8_t> file = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closing first flushes the buffer, so a write that fails only then still shows in good().
    out.close();
    return out.good();
}

std::vector<std::size_t> SwfBuilder::offsetsOf(std::uint16_t code) const
{
    std::vector<std::size_t> offsets;
    // Offsets are positions in plainBytes(), not in a compressed file, and include tags nested in
    // sprites.
    const std::size_t base = headerSize();
    for (const BuiltTag& t : m_log)
        if (t.code == code)
            offsets.push_back(base + t.offset);
    // An End tag added when the file is built is not in the log, so its position is worked out
    // here.
    if (code == stagEnd && m_autoEnd && !m_ended)
        offsets.push_back(base + m_out.size());
    return offsets;
}

std::vector<std::uint8_t> silentMp3(int frames, bool mpeg2)
{
    std::vector<std::uint8_t> out;
    for (int f = 0; f < frames; ++f) {
        // A frame is 144 * 128000 / 44100 = 417 bytes for MPEG-1, or 72 * 64000 / 22050 = 208 for
        // MPEG-2. The sizes must match the header bytes below, because a decoder uses them to find
        // the next frame.
        std::vector<std::uint8_t> frame(mpeg2 ? 208 : 417, 0);
        frame[0] = 0xFF;
        frame[1] = mpeg2 ? 0xF3 : 0xFB;
        frame[2] = mpeg2 ? 0x80 : 0x90;
        // Selects mono. The zeros after the four header bytes describe empty audio data, which
        // decodes to silence.
        frame[3] = 0xC0;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

} // namespace swf
