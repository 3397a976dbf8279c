/*
 * Turns the binary records of an SWF movie into the player's model values, and does the arithmetic
 * on those values later. Shapes take the longest path: readShapeRecords decodes bits into a flat
 * list with absolute coordinates and a set of style tables, buildGeometry sorts the edges by fill
 * and line, chain joins each fill's edges into contours, and toPath or outline hands them to Qt.
 * Morph::geometryAt blends two such lists at a ratio and feeds the result through the same
 * buildGeometry. Nothing is kept between calls: the reader's position is the shared state, so
 * reads must happen in the order the fields are stored. Running out of data shows in the reader's
 * overrun flag, which the shape and filter loops test before they keep a record.
 */
#include "Player/Model/MovieRecords.h"

#include "Engine/Inflate.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace flash {

using swf::SwfReader;

// ------------------------------------------------------------ value helpers

static std::uint8_t clampByte(double v)
{
    // Written as a negated test so that NaN also gives 0; converting NaN to an integer would be
    // undefined.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    // Rounds to nearest by adding a half before truncating: 99.6 becomes 100.1 and then 100. The
    // checks above keep the sum under 255.5, so the cast fits a byte.
    return static_cast<std::uint8_t>(v + 0.5);
}

// Multiplies first, then adds, and clamps each channel only at the end. With rm 2 and ra -100, a
// red of 200 gives 300, which is held to 255.
Rgba ColorTransform::apply(Rgba c) const
{
    return Rgba{clampByte(c.r * rm + ra), clampByte(c.g * gm + ga), clampByte(c.b * bm + ba), clampByte(c.a * am + aa)};
}

// Composes two transforms so that the result applies `in` first and this one second. The inner
// offset is therefore scaled by the outer multiplier: with rm 0.5 and ra 10 here and in.ra 20, the
// combined ra is 10 + 0.5 * 20 = 20. Swapping the operands gives a different result. No clamping
// happens between the two steps, unlike calling apply twice.
ColorTransform ColorTransform::after(const ColorTransform& in) const
{
    ColorTransform o;
    o.rm = rm * in.rm;
    o.gm = gm * in.gm;
    o.bm = bm * in.bm;
    o.am = am * in.am;
    o.ra = ra + rm * in.ra;
    o.ga = ga + gm * in.ga;
    o.ba = ba + bm * in.ba;
    o.aa = aa + am * in.aa;
    return o;
}

// Blends multipliers and offsets linearly; t is not clamped, so values outside 0 to 1 extrapolate.
ColorTransform ColorTransform::lerp(const ColorTransform& a, const ColorTransform& b, double t)
{
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return ColorTransform{l(a.rm, b.rm), l(a.gm, b.gm), l(a.bm, b.bm), l(a.am, b.am), l(a.ra, b.ra), l(a.ga, b.ga),
        l(a.ba, b.ba), l(a.aa, b.aa)};
}

// Lower-cases the query before the lookup, so a label is found only if its key in `labels` is
// lower case too. Answers -1 when there is no such label.
int Timeline::frameOfLabel(std::string_view label) const
{
    std::string key(label);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = labels.find(key);
    return it == labels.end() ? -1 : it->second;
}

QPainterPath PathData::toPath(Qt::FillRule rule) const
{
    QPainterPath p;
    p.setFillRule(rule);
    // Index of the next unread point. Ops and points are parallel streams: a move or line uses one
    // point and a curve two, control point first, so whoever fills them must keep them in step or
    // this reads past the end.
    std::size_t k = 0;
    for (Op op : ops) {
        switch (op) {
        case MoveTo: p.moveTo(points[k++]); break;
        case LineTo: p.lineTo(points[k++]); break;
        case QuadTo:
            p.quadTo(points[k], points[k + 1]);
            k += 2;
            break;
        }
    }
    return p;
}

// Takes in control points as well as end points, so the box contains every curve but can be larger
// than the curve itself. A path without points gives a null rectangle.
QRectF PathData::bounds() const
{
    if (points.empty())
        return {};
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Gathers the fills of each layer into one path; strokes and seams are left out.
QPainterPath ShapeGeometry::outline() const
{
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (const ShapeLayer& l : layers)
        for (const PathData& p : l.fillPaths)
            if (!p.empty())
                all.addPath(p.toPath(evenOdd ? Qt::OddEvenFill : Qt::WindingFill));
    return all;
}

namespace records {

// ------------------------------------------------------------ basic records

QRectF readRect(SwfReader& r)
{
    // A stored rectangle may have its minimum above its maximum; normalized swaps such sides, so
    // callers get no negative width or height.
    const swf::Rect rect = swf::readRect(r);
    return QRectF(QPointF(rect.xmin, rect.ymin), QPointF(rect.xmax, rect.ymax)).normalized();
}

// Scale and skew are 16.16 fixed point, so 65536 means 1.0 and 32768 means 0.5. The translation is
// a whole number in the movie's own units and is passed on unscaled.
static QTransform toTransform(const swf::Matrix& m)
{
    // x' = a*x + c*y + tx; y' = b*x + d*y + ty
    return QTransform(m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0,
        m.translateX, m.translateY);
}

QTransform readMatrix(SwfReader& r)
{
    return toTransform(swf::readMatrix(r));
}

// Multipliers are stored in 256ths, so 128 becomes 0.5, while the added terms stay in colour
// steps, as ColorTransform::apply expects.
ColorTransform readCxform(SwfReader& r, bool withAlpha)
{
    const swf::Cxform c = swf::readCxform(r, withAlpha);
    return ColorTransform{c.rMult / 256.0, c.gMult / 256.0, c.bMult / 256.0, c.aMult / 256.0, double(c.rAdd),
        double(c.gAdd), double(c.bAdd), double(c.aAdd)};
}

static Rgba toRgba(swf::Color c)
{
    return Rgba{c.r, c.g, c.b, c.a};
}

Rgba readRgb(SwfReader& r)
{
    return toRgba(swf::readColor(r, false));
}

Rgba readRgba(SwfReader& r)
{
    return toRgba(swf::readColor(r, true));
}

// Alpha comes before the colours here, unlike readRgba, so the four bytes are read one by one in
// stored order.
Rgba readArgb(SwfReader& r)
{
    Rgba c;
    c.a = r.u8();
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

FillStyle toFillStyle(const swf::FillStyleRecord& f)
{
    FillStyle out;
    out.type = static_cast<FillStyle::Type>(f.type);
    out.color = toRgba(f.color);
    out.bitmapId = f.bitmapId;
    // The matrix is converted only for fills that use one; a solid fill keeps the default.
    if (f.isGradient() || f.isBitmap())
        out.matrix = toTransform(f.matrix);
    if (f.isGradient()) {
        // Values above 2 are held to 2 before the cast.
        out.gradient.spread = static_cast<Gradient::Spread>(std::min<unsigned>(f.gradient.spread, 2));
        out.gradient.linearRgb = f.gradient.interpolation == 1;
        // Stop positions go from a byte to the range 0 to 1: a ratio of 51 becomes 0.2.
        for (const swf::GradientRecord& g : f.gradient.records)
            out.gradient.stops.push_back(GradientStop{g.ratio / 255.0, toRgba(g.color)});
        // The focal point is in 256ths of the gradient's radius and is held between -1 and 1, so
        // it cannot leave the circle.
        if (f.type == swf::fillFocal)
            out.gradient.focal = std::clamp(f.gradient.focal / 256.0, -1.0, 1.0);
    }
    return out;
}

// Any value other than 1 or 2 falls back to round, and the join in toLineStyle is chosen the same
// way.
static LineStyle::Cap capOf(unsigned v)
{
    return v == 1 ? LineStyle::Cap::None : v == 2 ? LineStyle::Cap::Square : LineStyle::Cap::Round;
}

LineStyle toLineStyle(const swf::LineStyleRecord& l)
{
    LineStyle out;
    out.width = l.width;
    out.color = toRgba(l.color);
    out.startCap = capOf(l.startCap);
    out.endCap = capOf(l.endCap);
    out.join = l.join == 1 ? LineStyle::Join::Bevel : l.join == 2 ? LineStyle::Join::Miter : LineStyle::Join::Round;
    // The limit is taken over for miter joins alone, as 8.8 fixed point: 768 becomes 3.0.
    if (l.join == 2)
        out.miterLimit = l.miterLimit / 256.0;
    out.noHScale = l.noHScale;
    out.noVScale = l.noVScale;
    out.pixelHinting = l.pixelHinting;
    out.noClose = l.noClose;
    out.hasFill = l.hasFill;
    if (l.hasFill)
        out.fill = toFillStyle(l.fill);
    return out;
}

// Appends to `out` without clearing it, so fills already there keep their numbers. readLineStyles
// does the same.
void readFillStyles(SwfReader& r, int v, std::vector<FillStyle>& out)
{
    std::vector<swf::FillStyleRecord> fills;
    swf::readFillStyles(r, v, fills);
    for (const swf::FillStyleRecord& f : fills)
        out.push_back(toFillStyle(f));
}

void readLineStyles(SwfReader& r, int v, std::vector<LineStyle>& out)
{
    std::vector<swf::LineStyleRecord> lines;
    swf::readLineStyles(r, v, lines);
    for (const swf::LineStyleRecord& l : lines)
        out.push_back(toLineStyle(l));
}

// Decodes a shape's bit stream into records with absolute coordinates, up to the end record, the
// end of the data or maxRecords entries in `out`, counting any already there. A record cut off by
// the end of the data is not kept. `tables` may be null for shapes that cannot bring in new
// styles.
void readShapeRecords(
    SwfReader& r, int v, std::vector<ShapeRecord>& out, std::vector<StyleTable>* tables, std::size_t maxRecords)
{
    // Widths in bits of the fill and line numbers in later style changes; a record with new styles
    // replaces both.
    unsigned fillBits = r.bits(4), lineBits = r.bits(4);
    std::int32_t x = 0, y = 0;
    while (!r.overrun() && out.size() < maxRecords) {
        if (r.bit()) {
            ShapeRecord e;
            const bool straight = r.bit();
            // The stored width is two less than the real one, so a stored 3 means 5-bit deltas.
            const unsigned n = r.bits(4) + 2;
            if (straight) {
                e.kind = ShapeRecord::Kind::Line;
                std::int32_t dx = 0, dy = 0;
                // A set bit means both deltas follow. Otherwise one more bit picks a vertical or a
                // horizontal line, and the delta not stored stays 0.
                if (r.bit()) {
                    dx = r.sbits(n);
                    dy = r.sbits(n);
                } else if (r.bit()) {
                    dy = r.sbits(n);
                } else {
                    dx = r.sbits(n);
                }
                x += dx;
                y += dy;
            } else {
                e.kind = ShapeRecord::Kind::Curve;
                // The control point is relative to the start, and the end point is relative to the
                // control point. From (100, 100), deltas (10, 0) and (5, 20) give a control point
                // of (110, 100) and an end of (115, 120).
                e.cx = x + r.sbits(n);
                e.cy = y + r.sbits(n);
                x = e.cx + r.sbits(n);
                y = e.cy + r.sbits(n);
            }
            e.x = x;
            e.y = y;
            if (!r.overrun())
                out.push_back(e);
            continue;
        }
        // With the type bit already 0, five zero flags mark the end of the shape.
        const unsigned flags = r.bits(5);
        if (flags == 0)
            break; // end record
        ShapeRecord s;
        s.kind = ShapeRecord::Kind::StyleChange;
        s.hasNewStyles = (flags & 0x10) != 0;
        s.hasLine = (flags & 0x08) != 0;
        s.hasFill1 = (flags & 0x04) != 0;
        s.hasFill0 = (flags & 0x02) != 0;
        s.hasMove = (flags & 0x01) != 0;
        if (s.hasMove) {
            const unsigned n = r.bits(5);
            // A move sets the position outright, not relative to the current point as edges do.
            x = r.sbits(n);
            y = r.sbits(n);
            s.x = x;
            s.y = y;
        }
        // These numbers are read with the old bit widths even when the same record brings new
        // styles; the new widths apply from the next record on.
        if (s.hasFill0)
            s.fill0 = static_cast<std::int32_t>(r.bits(fillBits));
        if (s.hasFill1)
            s.fill1 = static_cast<std::int32_t>(r.bits(fillBits));
        if (s.hasLine)
            s.line = static_cast<std::int32_t>(r.bits(lineBits));
        if (s.hasNewStyles) {
            // Without a table list, or in a version 1 shape, new styles cannot be taken in. The
            // record's move and fill numbers are still kept, but its flag is cleared so that
            // buildGeometry does not look for a table.
            if (!tables || v < 2) {
                s.hasNewStyles = false;
                if (r.overrun())
                    break;
                out.push_back(s);
                break; // not allowed here: the rest cannot be read
            }
            StyleTable t;
            readFillStyles(r, v, t.fills);
            readLineStyles(r, v, t.lines);
            fillBits = r.bits(4);
            lineBits = r.bits(4);
            tables->push_back(std::move(t));
            // Index of the table just added. buildGeometry starts at index 0, so the shape's
            // initial styles must already be in `tables` for these indices to select the right
            // entry.
            s.styleTable = static_cast<std::int32_t>(tables->size() - 1);
        }
        if (r.overrun())
            break;
        out.push_back(s);
    }
}

// ------------------------------------------------------------ geometry

namespace {

// One directed edge of a fill. The control point cx, cy counts only when `curve` is set.
struct Edge {
    std::int32_t x0, y0, cx, cy, x1, y1;
    bool curve;
};

// Packs a point into one map key. Both values pass through an unsigned 32-bit type first;
// otherwise a negative y would be sign-extended and overwrite the half holding x.
std::uint64_t key(std::int32_t x, std::int32_t y)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

// Links the edges of one fill into closed contours by matching end points.
PathData chain(const std::vector<Edge>& edges)
{
    PathData path;
    if (edges.empty())
        return path;
    // Maps a start point to the edges leaving it; several can share a point where contours touch.
    std::unordered_multimap<std::uint64_t, std::size_t> byStart;
    byStart.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(key(edges[i].x0, edges[i].y0), i);
    std::vector<bool> used(edges.size(), false);
    // Finds an unused edge that starts at this point, or answers -1. Found edges leave the map,
    // but an edge that began a contour is still in it, which is why `used` is checked too.
    // Returning straight after the erase keeps the loop from using the erased iterator.
    auto takeFrom = [&](std::int32_t x, std::int32_t y) -> std::ptrdiff_t {
        auto range = byStart.equal_range(key(x, y));
        for (auto it = range.first; it != range.second; ++it) {
            if (!used[it->second]) {
                const std::size_t i = it->second;
                byStart.erase(it);
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    };
    // Begins a contour at each edge not yet used. Given (0,0)-(10,0), (10,10)-(0,0) and
    // (10,0)-(10,10), it starts with the first, finds the third at (10,0), then the second at
    // (10,10), and stops back at (0,0): one closed contour from edges out of order.
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        const Edge& e0 = edges[first];
        path.moveTo(QPointF(e0.x0, e0.y0));
        std::ptrdiff_t cur = static_cast<std::ptrdiff_t>(first);
        while (cur >= 0) {
            const Edge& e = edges[static_cast<std::size_t>(cur)];
            used[static_cast<std::size_t>(cur)] = true;
            if (e.curve)
                path.quadTo(QPointF(e.cx, e.cy), QPointF(e.x1, e.y1));
            else
                path.lineTo(QPointF(e.x1, e.y1));
            // Stops as soon as the contour is back at its start, so that another contour touching
            // the same point gets its own move. A contour that finds no next edge is left open.
            if (e.x1 == e0.x0 && e.y1 == e0.y0)
                break;
            cur = takeFrom(e.x1, e.y1);
        }
    }
    return path;
}

} // namespace

// Walks the records once with a current point and current styles, collecting edges per style table
// and fill, then chains them. Style numbers count from 1 and 0 means none, hence the "- 1" at each
// lookup; a number beyond its table draws nothing.
ShapeGeometry buildGeometry(const std::vector<ShapeRecord>& recs, std::vector<StyleTable> tables, bool evenOdd)
{
    ShapeGeometry g;
    g.evenOdd = evenOdd;
    // Guarantees at least one layer, since the walk below starts in table 0.
    if (tables.empty())
        tables.emplace_back();
    std::vector<std::vector<std::vector<Edge>>> fillEdges(tables.size());
    g.layers.resize(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        fillEdges[t].resize(tables[t].fills.size());
        g.layers[t].seamPaths.resize(tables[t].fills.size());
        g.layers[t].linePaths.resize(tables[t].lines.size());
    }
    std::size_t table = 0;
    std::int32_t fill0 = 0, fill1 = 0, line = 0, x = 0, y = 0;
    for (const ShapeRecord& s : recs) {
        if (s.kind == ShapeRecord::Kind::StyleChange) {
            // A negative table index turns into a huge unsigned value and fails this test too.
            if (s.hasNewStyles && static_cast<std::size_t>(s.styleTable) < tables.size()) {
                table = static_cast<std::size_t>(s.styleTable);
                // Style numbers refer to the table they were set under, so they are cleared before
                // this record's own numbers, which belong to the new table, are applied.
                fill0 = fill1 = line = 0;
            }
            if (s.hasFill0)
                fill0 = s.fill0;
            if (s.hasFill1)
                fill1 = s.fill1;
            if (s.hasLine)
                line = s.line;
            if (s.hasMove) {
                x = s.x;
                y = s.y;
            }
            continue;
        }
        const bool curve = s.kind == ShapeRecord::Kind::Curve;
        const Edge e{x, y, s.cx, s.cy, s.x, s.y, curve};
        auto& fills = fillEdges[table];
        // The format puts fill1 on the edge's right; reversing fill0 edges
        // gives every contour of one fill the same orientation.
        if (fill1 > 0 && static_cast<std::size_t>(fill1) <= fills.size())
            fills[static_cast<std::size_t>(fill1) - 1].push_back(e);
        if (fill0 > 0 && static_cast<std::size_t>(fill0) <= fills.size() && fill0 != fill1)
            fills[static_cast<std::size_t>(fill0) - 1].push_back(Edge{s.x, s.y, s.cx, s.cy, x, y, curve});
        // Records an edge between two different fills once, under the lower number: fills 3 and 1
        // go to seamPaths[0]. Checking the larger number against the table covers both.
        if (fill0 > 0 && fill1 > 0 && fill0 != fill1
            && static_cast<std::size_t>(std::max(fill0, fill1)) <= fills.size()) {
            PathData& seam = g.layers[table].seamPaths[static_cast<std::size_t>(std::min(fill0, fill1)) - 1];
            seam.moveTo(QPointF(x, y));
            if (curve)
                seam.quadTo(QPointF(s.cx, s.cy), QPointF(s.x, s.y));
            else
                seam.lineTo(QPointF(s.x, s.y));
        }
        auto& lines = g.layers[table].linePaths;
        if (line > 0 && static_cast<std::size_t>(line) <= lines.size()) {
            PathData& p = lines[static_cast<std::size_t>(line) - 1];
            // Starts a new subpath only when the pen is elsewhere, so that consecutive edges of
            // one line style stay connected and get joins, not caps, between them.
            if (p.points.empty() || p.points.back() != QPointF(x, y))
                p.moveTo(QPointF(x, y));
            if (curve)
                p.quadTo(QPointF(s.cx, s.cy), QPointF(s.x, s.y));
            else
                p.lineTo(QPointF(s.x, s.y));
        }
        // The point advances even for edges without fill or line, because the next edge starts
        // here.
        x = s.x;
        y = s.y;
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
        ShapeLayer& l = g.layers[t];
        l.fillPaths.reserve(fillEdges[t].size());
        // Fills without edges still get an empty path, so that fillPaths[i] keeps matching
        // styles.fills[i].
        for (const auto& edges : fillEdges[t])
            l.fillPaths.push_back(chain(edges));
        l.styles = std::move(tables[t]);
    }
    return g;
}

// Builds a glyph against a single default fill, so edges with fill number 1 on either side form
// the outline and other numbers are ignored. The even-odd rule leaves counters open whichever way
// their contours run.
PathData buildGlyph(const std::vector<ShapeRecord>& recs)
{
    StyleTable t;
    t.fills.resize(1);
    const ShapeGeometry g = buildGeometry(recs, {t}, true);
    return g.layers.empty() || g.layers[0].fillPaths.empty() ? PathData{} : g.layers[0].fillPaths[0];
}

// A filter's strength multiplies its colour table's index: the player knows
// strengths from none to 255, so a negative or larger stored value is held
// to that range.
static double readStrength(swf::SwfReader& r)
{
    return std::clamp(r.fixed8(), 0.0, 255.0);
}

// The fields bevels and gradient glows and bevels share after their colours.
static void readBevelFields(swf::SwfReader& r, Filter& f)
{
    f.blurX = r.fixed16();
    f.blurY = r.fixed16();
    f.angle = r.fixed16();
    f.distance = r.fixed16();
    f.strength = readStrength(r);
    // Four flags and a 4-bit pass count fill one byte; drop shadow and glow have three flags and
    // five bits.
    f.inner = r.bit();
    f.knockout = r.bit();
    f.compositeSource = r.bit();
    f.onTop = r.bit();
    f.passes = static_cast<int>(r.bits(4));
}

// ------------------------------------------------------------ filters, sounds

std::vector<Filter> readFilters(SwfReader& r)
{
    std::vector<Filter> out;
    const unsigned count = r.u8();
    for (unsigned i = 0; i < count && !r.overrun(); ++i) {
        Filter f;
        const unsigned id = r.u8();
        switch (id) {
        case 0: // drop shadow
        case 2: // glow
            f.kind = id == 0 ? Filter::Kind::DropShadow : Filter::Kind::Glow;
            f.color = readRgba(r);
            f.blurX = r.fixed16();
            f.blurY = r.fixed16();
            if (id == 0) {
                f.angle = r.fixed16();
                f.distance = r.fixed16();
            }
            f.strength = readStrength(r);
            f.inner = r.bit();
            f.knockout = r.bit();
            f.compositeSource = r.bit();
            f.passes = static_cast<int>(r.bits(5));
            break;
        case 1:
            f.kind = Filter::Kind::Blur;
            f.blurX = r.fixed16();
            f.blurY = r.fixed16();
            f.passes = static_cast<int>(r.bits(5));
            r.bits(3);
            break;
        case 3:
            f.kind = Filter::Kind::Bevel;
            // Files hold the highlight first, whatever the format's notes say.
            f.highlight = readRgba(r);
            f.color = readRgba(r); // shadow
            readBevelFields(r, f);
            break;
        case 4:
        case 7: {
            f.kind = id == 4 ? Filter::Kind::GradientGlow : Filter::Kind::GradientBevel;
            // All the colours are stored first and then all the ratios, hence two loops. If the
            // colours run out of data the second loop does not start, so colors[k] exists whenever
            // it is read.
            const unsigned n = r.u8();
            std::vector<Rgba> colors;
            for (unsigned k = 0; k < n && !r.overrun(); ++k)
                colors.push_back(readRgba(r));
            for (unsigned k = 0; k < n && !r.overrun(); ++k)
                f.gradient.push_back(GradientStop{r.u8() / 255.0, colors[k]});
            readBevelFields(r, f);
            break;
        }
        case 5: {
            f.kind = Filter::Kind::Convolution;
            f.matrixX = r.u8();
            f.matrixY = r.u8();
            f.divisor = r.f32();
            f.bias = r.f32();
            const std::size_t n = static_cast<std::size_t>(f.matrixX) * static_cast<std::size_t>(f.matrixY);
            // Checks that the whole matrix is there before reading it: 255 by 255 would be 65025
            // floats. If it is not, skipping one byte beyond the end makes the overrun test after
            // the switch drop this filter and end the list.
            if (n * 4 > r.remaining()) {
                r.skip(r.remaining() + 1);
                break;
            }
            for (std::size_t k = 0; k < n; ++k)
                f.matrix.push_back(r.f32());
            f.color = readRgba(r);
            // Six unused bits come before the two flags in this byte.
            r.bits(6);
            f.clamp = r.bit();
            f.preserveAlpha = r.bit();
            break;
        }
        case 6:
            f.kind = Filter::Kind::ColorMatrix;
            for (int k = 0; k < 20; ++k)
                f.matrix.push_back(r.f32());
            break;
        default:
            r.skip(r.remaining() + 1); // unknown filter: its size is unknown
            break;
        }
        // Each filter starts on a whole byte. The overrun test then comes before the push, so a
        // partly read filter is not returned.
        r.alignByte();
        if (r.overrun())
            break;
        out.push_back(std::move(f));
    }
    return out;
}

// The flag byte says which optional fields follow, and those present are stored in the order
// tested here. Flags 0x05, for example, mean a 4-byte inPoint and then a 2-byte loopCount; absent
// fields keep their defaults.
SoundInfo readSoundInfo(SwfReader& r)
{
    SoundInfo s;
    const unsigned flags = r.u8();
    s.syncStop = flags & 0x20;
    s.syncNoMultiple = flags & 0x10;
    if (flags & 0x01)
        s.inPoint = r.u32();
    if (flags & 0x02)
        s.outPoint = r.u32();
    if (flags & 0x04)
        s.loopCount = r.u16();
    if (flags & 0x08) {
        const unsigned n = r.u8();
        for (unsigned i = 0; i < n && !r.overrun(); ++i) {
            SoundInfo::EnvelopePoint p;
            p.position44 = r.u32();
            p.left = r.u16();
            p.right = r.u16();
            s.envelope.push_back(p);
        }
    }
    return s;
}

// The bytes are returned whether or not the stream reached its end; a caller that needs to know
// passes `complete`, which may be null.
std::vector<std::uint8_t> inflate(Bytes data, std::size_t limit, bool* complete, std::size_t expected)
{
    swf::InflateOutcome outcome;
    std::vector<std::uint8_t> out = swf::inflateBytes(data, limit, &outcome, expected);
    if (complete)
        *complete = outcome.ended;
    return out;
}

} // namespace records

// ------------------------------------------------------------ morph shapes

static Rgba lerpColor(Rgba a, Rgba b, double t)
{
    // The player steps colours in 1/65536ths of the way, rounding down.
    const double steps = std::round(t * 65535);
    // The floor works on the signed difference, so the two directions differ: at t = 1, 0 towards
    // 255 gives 254, because 255 * 65535 / 65536 is just under 255, while 255 towards 0 gives
    // exactly 0.
    auto l = [steps](int x, int y) { return clampByte(x + std::floor((y - x) * steps / 65536)); };
    return Rgba{l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

// Blends the six numbers one by one, not angle and scale. Between no rotation and a half turn, m11
// goes from 1 to -1 and the shape shrinks to nothing midway.
static QTransform lerpMatrix(const QTransform& a, const QTransform& b, double t)
{
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(l(a.m11(), b.m11()), l(a.m12(), b.m12()), l(a.m21(), b.m21()), l(a.m22(), b.m22()),
        l(a.dx(), b.dx()), l(a.dy(), b.dy()));
}

static FillStyle lerpFill(const FillStyle& a, const FillStyle& b, double t)
{
    // Whatever is not blended below, such as the type, bitmap and spread, comes from the start
    // fill.
    FillStyle f = a;
    f.color = lerpColor(a.color, b.color, t);
    f.matrix = lerpMatrix(a.matrix, b.matrix, t);
    f.gradient.focal = a.gradient.focal + (b.gradient.focal - a.gradient.focal) * t;
    // Stops pair up by index, and those without a partner are dropped.
    const std::size_t n = std::min(a.gradient.stops.size(), b.gradient.stops.size());
    f.gradient.stops.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        f.gradient.stops[i].position =
            a.gradient.stops[i].position + (b.gradient.stops[i].position - a.gradient.stops[i].position) * t;
        f.gradient.stops[i].color = lerpColor(a.gradient.stops[i].color, b.gradient.stops[i].color, t);
    }
    return f;
}

QRectF Morph::boundsAt(int ratio) const
{
    // Ratio 0 is the start shape and 65535 the end; values outside are held to that range.
    const double t = std::clamp(ratio, 0, 65535) / 65535.0;
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(l(startBounds.left(), endBounds.left()), l(startBounds.top(), endBounds.top())),
        QPointF(l(startBounds.right(), endBounds.right()), l(startBounds.bottom(), endBounds.bottom())));
}

// Builds the in-between shape by blending styles and edges pairwise and passing the result to
// buildGeometry. Fill and line numbers come from the start records; the end records supply
// positions only.
ShapeGeometry Morph::geometryAt(int ratio) const
{
    const double t = std::clamp(ratio, 0, 65535) / 65535.0;
    StyleTable table;
    for (std::size_t i = 0; i < startFills.size() && i < endFills.size(); ++i)
        table.fills.push_back(lerpFill(startFills[i], endFills[i], t));
    for (std::size_t i = 0; i < startLines.size() && i < endLines.size(); ++i) {
        // Caps, joins and flags stay as in the start line; width, colour and any fill are blended.
        LineStyle l = startLines[i];
        l.width = startLines[i].width + (endLines[i].width - startLines[i].width) * t;
        l.color = lerpColor(startLines[i].color, endLines[i].color, t);
        if (l.hasFill)
            l.fill = lerpFill(startLines[i].fill, endLines[i].fill, t);
        table.lines.push_back(std::move(l));
    }

    // Edges pair up in order; the end shape holds only moves between them.
    std::vector<ShapeRecord> out;
    out.reserve(startRecords.size());
    auto mix = [t](std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>(std::lround(a + (b - a) * t)); };
    std::size_t j = 0;
    // Current points of the start and end shapes, tracked apart because a straight edge stores no
    // start point and `control` needs one.
    std::int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    for (const ShapeRecord& s : startRecords) {
        if (s.kind == ShapeRecord::Kind::StyleChange) {
            ShapeRecord m = s;
            if (s.hasMove) {
                sx = s.x;
                sy = s.y;
            }
            // Takes at most one end record along with this one. If the end shape has no move here,
            // its current point serves as the target, so the blended move still has two ends.
            if (j < endRecords.size() && endRecords[j].kind == ShapeRecord::Kind::StyleChange) {
                if (endRecords[j].hasMove) {
                    ex = endRecords[j].x;
                    ey = endRecords[j].y;
                }
                ++j;
            }
            if (s.hasMove) {
                m.x = mix(sx, ex);
                m.y = mix(sy, ey);
            }
            // The blended shape has a single table; leaving the flag set could make buildGeometry
            // clear the current fills.
            m.hasNewStyles = false;
            out.push_back(m);
            continue;
        }
        // Passes over moves that only the end shape has, noting where they lead, so that the next
        // edge is paired with an edge.
        while (j < endRecords.size() && endRecords[j].kind == ShapeRecord::Kind::StyleChange) {
            if (endRecords[j].hasMove) {
                ex = endRecords[j].x;
                ey = endRecords[j].y;
            }
            ++j;
        }
        // The end shape has no more edges, so the remaining start records are dropped.
        if (j >= endRecords.size())
            break;
        const ShapeRecord& e = endRecords[j++];
        // Gives a straight edge a control point at its middle, which draws the same line as a
        // curve: (0, 0) to (100, 40) gets (50, 20). That lets a line blend with a curve.
        auto control = [](const ShapeRecord& r, std::int32_t px, std::int32_t py, std::int32_t& cx, std::int32_t& cy) {
            if (r.kind == ShapeRecord::Kind::Curve) {
                cx = r.cx;
                cy = r.cy;
            } else {
                cx = (px + r.x) / 2;
                cy = (py + r.y) / 2;
            }
        };
        ShapeRecord m;
        if (s.kind == ShapeRecord::Kind::Line && e.kind == ShapeRecord::Kind::Line) {
            m.kind = ShapeRecord::Kind::Line;
        } else {
            m.kind = ShapeRecord::Kind::Curve;
            std::int32_t scx, scy, ecx, ecy;
            control(s, sx, sy, scx, scy);
            control(e, ex, ey, ecx, ecy);
            m.cx = mix(scx, ecx);
            m.cy = mix(scy, ecy);
        }
        m.x = mix(s.x, e.x);
        m.y = mix(s.y, e.y);
        // The current points move on only now, since `control` above needed the points where the
        // edges began.
        sx = s.x;
        sy = s.y;
        ex = e.x;
        ey = e.y;
        out.push_back(m);
    }
    return records::buildGeometry(out, {std::move(table)}, true);
}

} // namespace flash
