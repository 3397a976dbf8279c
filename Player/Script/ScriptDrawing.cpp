// The drawing methods of clips (lineStyle, beginFill, moveTo, lineTo,
// curveTo, endFill, clear). A clip's drawing is a shape of its own under its
// children; the points one clip may hold are capped so a movie that draws
// without ever clearing cannot exhaust memory.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace flash {

namespace {

constexpr std::size_t kMaxDrawnPoints = std::size_t(1) << 18;
constexpr std::size_t kMaxDrawnLayers = std::size_t(1) << 14;
constexpr double kMaxCoordinate = 1e7; // pixels
constexpr int kMaxGradientStops = 15;
// What one point drawn holds: its place and step in the fill's and the
// line's path, their vectors' spare room, and the renderer's path of it.
constexpr std::size_t kDrawnPointBytes = 96;

// A drawing coordinate in twips; NaN for what cannot be drawn.
double twips(ScriptEngine& e, const std::vector<Value>& a, std::size_t i)
{
    const double v = i < a.size() ? e.toNumber(a[i]) : std::nan("");
    // Whole twips, the fraction dropped, as a shape record holds them.
    return std::isfinite(v) ? std::trunc(std::clamp(v, -kMaxCoordinate, kMaxCoordinate) * 20) : std::nan("");
}

Rgba colour(ScriptEngine& e, const Value& rgb, const Value* alpha)
{
    const std::uint32_t c = static_cast<std::uint32_t>(toInt32(e.toNumber(rgb)));
    double a = 100;
    if (alpha && !alpha->isUndefined()) {
        a = e.toNumber(*alpha);
        if (std::isnan(a))
            a = 0;
    }
    Rgba out;
    out.r = static_cast<std::uint8_t>((c >> 16) & 0xff);
    out.g = static_cast<std::uint8_t>((c >> 8) & 0xff);
    out.b = static_cast<std::uint8_t>(c & 0xff);
    out.a = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 100.0) * 2.55));
    return out;
}

// The drawing of the clip a method runs on. Looked up only once the method's
// arguments are converted: their valueOf may clear the drawing or remove the clip.
ClipDrawing* drawingOf(ScriptEngine& e, const ObjectPtr& t)
{
    DisplayObject* c = e.clipOf(t);
    return c ? e.drawingFor(*c, true) : nullptr;
}

// Closes the open fill back to where it began.
void finishFill(ClipDrawing& d)
{
    if (d.fillLayer < 0)
        return;
    PathData& p = d.geometry.layers[static_cast<std::size_t>(d.fillLayer)].fillPaths[0];
    if (d.pen != d.fillStart) {
        p.lineTo(d.fillStart);
        // the closing edge is stroked as the others are
        if (d.hasLine && d.lineLayer >= 0)
            d.geometry.layers[static_cast<std::size_t>(d.lineLayer)].linePaths[0].lineTo(d.fillStart);
        d.pen = d.fillStart;
    }
    d.fillLayer = -1;
}

void startFill(ClipDrawing& d, FillStyle fill)
{
    finishFill(d);
    ShapeLayer layer;
    layer.styles.fills.push_back(std::move(fill));
    layer.fillPaths.emplace_back().moveTo(d.pen);
    d.geometry.layers.push_back(std::move(layer));
    d.fillLayer = static_cast<int>(d.geometry.layers.size()) - 1;
    d.fillStart = d.pen;
    d.lineLayer = -1; // lines drawn from here on show above the fill
}

// The gradient of beginGradientFill's and lineGradientStyle's arguments
// (type, colors, alphas, ratios, matrix[, spreadMethod, interpolationMethod,
// focalPointRatio]); none for a call the player cannot use.
std::optional<FillStyle> gradientFill(ScriptEngine& e, const std::vector<Value>& a)
{
    if (a.size() < 5 || a.size() > 8 || !a[1].isObject() || !a[2].isObject() || !a[3].isObject() || !a[4].isObject())
        return std::nullopt;
    const std::string type = e.toString(a[0]);
    if (type != "linear" && type != "radial")
        return std::nullopt;
    FillStyle fill;
    fill.type = type == "radial" ? FillStyle::Radial : FillStyle::Linear;
    // Copies: the stops' valueOf may change the arrays.
    const std::vector<Value> colours = e.arrayValues(a[1].o);
    const std::vector<Value> alphas = e.arrayValues(a[2].o);
    const std::vector<Value> ratios = e.arrayValues(a[3].o);
    if (colours.empty() || colours.size() != alphas.size() || colours.size() != ratios.size())
        return std::nullopt;
    const std::size_t n = std::min(colours.size(), std::size_t(kMaxGradientStops));
    for (std::size_t i = 0; i < n; ++i) {
        GradientStop stop;
        stop.color = colour(e, colours[i], &alphas[i]);
        const double r = e.toNumber(ratios[i]);
        if (r <= -1 || r >= 256)
            return std::nullopt;
        stop.position = std::isnan(r) ? 0 : std::clamp(std::trunc(r), 0.0, 255.0) / 255;
        fill.gradient.stops.push_back(stop);
    }
    const std::string spread = a.size() > 5 ? e.toString(a[5]) : std::string();
    fill.gradient.spread = spread == "reflect"  ? Gradient::Spread::Reflect
                           : spread == "repeat" ? Gradient::Spread::Repeat
                                                : Gradient::Spread::Pad;
    fill.gradient.linearRgb = a.size() > 6 && e.toString(a[6]) == "linearRGB";
    if (fill.type == FillStyle::Radial && a.size() > 7) {
        const double focal = e.toNumber(a[7]);
        if (std::isfinite(focal) && focal != 0) {
            fill.type = FillStyle::Focal;
            // kept as a shape keeps it: in 256ths, toward zero
            fill.gradient.focal = std::trunc(std::clamp(focal, -1.0, 1.0) * 256) / 256;
        }
    }
    // The gradient square spans -16384..16384 twips; the matrix places it.
    const Value& m = a[4];
    auto num = [&](const char* k) {
        const double v = e.toNumber(e.getMember(m, k));
        return std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0;
    };
    if (e.toString(e.getMember(m, "matrixType")) == "box") {
        const double w = num("w"), h = num("h"), r = num("r");
        const double cs = std::cos(r), sn = std::sin(r);
        const double sx = w / 1638.4, sy = h / 1638.4;
        fill.matrix = QTransform(sx * cs, sx * sn, -sy * sn, sy * cs, (num("x") + w / 2) * 20, (num("y") + h / 2) * 20);
    } else if (!e.getMember(m, "tx").isUndefined()) {
        // a flash.geom.Matrix: the square's pixels (-819.2..819.2) to the clip's
        fill.matrix = QTransform(num("a"), num("b"), num("c"), num("d"), num("tx") * 20, num("ty") * 20);
    } else {
        // the 3 x 3 form (a b c / d e f / g h i) sizes the square in
        // pixels, as the box's w and h do: a of 200 spans 200 pixels
        fill.matrix = QTransform(
            num("a") / 1638.4, num("b") / 1638.4, num("d") / 1638.4, num("e") / 1638.4, num("g") * 20, num("h") * 20);
    }
    // kept as a shape keeps it: scale and turn in 65536ths, toward zero
    auto fixed = [](double v) { return std::trunc(v * 65536) / 65536; };
    fill.matrix = QTransform(fixed(fill.matrix.m11()), fixed(fill.matrix.m12()), fixed(fill.matrix.m21()),
        fixed(fill.matrix.m22()), fill.matrix.dx(), fill.matrix.dy());
    return fill;
}

// One segment to `to` (through `control` for curves), filled and stroked as styled.
void segment(ClipDrawing& d, const QPointF* control, QPointF to)
{
    auto add = [&](PathData& p) {
        if (control)
            p.quadTo(*control, to);
        else
            p.lineTo(to);
    };
    if (d.fillLayer >= 0)
        add(d.geometry.layers[static_cast<std::size_t>(d.fillLayer)].fillPaths[0]);
    if (d.hasLine) {
        if (d.lineLayer < 0) {
            ShapeLayer layer;
            layer.styles.lines.push_back(d.line);
            layer.linePaths.emplace_back().moveTo(d.pen);
            d.geometry.layers.push_back(std::move(layer));
            d.lineLayer = static_cast<int>(d.geometry.layers.size()) - 1;
        }
        add(d.geometry.layers[static_cast<std::size_t>(d.lineLayer)].linePaths[0]);
    }
    d.pen = to;
    d.points += control ? 2 : 1;
}

} // namespace

ClipDrawing* ScriptEngine::drawingFor(DisplayObject& clip, bool create)
{
    if (clip.kind() != DisplayObject::Kind::Sprite && clip.kind() != DisplayObject::Kind::Root)
        return nullptr;
    ClipDrawing* d = create ? &clip.drawingToChange(m_keptBytes) : clip.drawingToChange();
    if (d && (d->points >= kMaxDrawnPoints || d->geometry.layers.size() >= kMaxDrawnLayers))
        return nullptr;
    return d;
}

void ScriptEngine::chargeDrawing(ClipDrawing& d, std::size_t points)
{
    d.bytes.add(points * kDrawnPointBytes);
    charge(points * kDrawnPointBytes);
}

void ScriptEngine::clearDrawing(DisplayObject& clip)
{
    clip.clearDrawing();
}

// The drawing methods reach into the drawing a clip keeps.
struct ScriptEngine::DrawingMembers {
    static Value lineStyle(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const double thickness = a.empty() ? std::nan("") : e.toNumber(a[0]);
        const bool none = a.empty() || a[0].isUndefined() || std::isnan(thickness);
        LineStyle ls;
        if (!none) {
            ls.width = std::clamp(thickness, 0.0, 255.0) * 20;
            ls.color = colour(e, a.size() > 1 ? a[1] : Value(0), a.size() > 2 ? &a[2] : nullptr);
            // pixelHinting, noScale, capsStyle, jointStyle, miterLimit; what
            // is not one of the names keeps the default
            auto text = [&](std::size_t i) { return i < a.size() ? e.toString(a[i]) : std::string(); };
            ls.pixelHinting = a.size() > 3 && e.toBool(a[3]);
            const std::string scale = text(4);
            ls.noHScale = scale == "none" || scale == "vertical";
            ls.noVScale = scale == "none" || scale == "horizontal";
            const std::string caps = text(5), joints = text(6);
            ls.startCap = ls.endCap = caps == "none"     ? LineStyle::Cap::None
                                      : caps == "square" ? LineStyle::Cap::Square
                                                         : LineStyle::Cap::Round;
            ls.join = joints == "miter"   ? LineStyle::Join::Miter
                      : joints == "bevel" ? LineStyle::Join::Bevel
                                          : LineStyle::Join::Round;
            if (a.size() > 7) {
                const double limit = e.toNumber(a[7]);
                ls.miterLimit = std::isnan(limit) ? 3 : std::clamp(limit, 1.0, 255.0);
            }
        }
        ClipDrawing* d = drawingOf(e, t);
        if (!d)
            return Value();
        d->lineLayer = -1;
        if (none) {
            d->hasLine = false;
            return Value();
        }
        d->line = ls;
        d->hasLine = true;
        return Value();
    }

    static Value beginFill(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const bool none = a.empty() || a[0].isUndefined();
        FillStyle fill;
        if (!none)
            fill.color = colour(e, a[0], a.size() > 1 ? &a[1] : nullptr);
        ClipDrawing* d = drawingOf(e, t);
        if (!d)
            return Value();
        if (none) {
            finishFill(*d); // a fill of nothing only ends the last one
            return Value();
        }
        startFill(*d, fill);
        return Value();
    }

    // beginGradientFill(type, colors, alphas, ratios, matrix[, spreadMethod,
    // interpolationMethod, focalPointRatio]). A call the player cannot use
    // changes nothing; an undefined type ends the open fill as beginFill() does.
    static Value beginGradientFill(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (!a.empty() && a[0].isUndefined()) {
            if (ClipDrawing* d = drawingOf(e, t))
                finishFill(*d);
            return Value();
        }
        if (!drawingOf(e, t))
            return Value();
        std::optional<FillStyle> fill = gradientFill(e, a);
        if (!fill)
            return Value();
        if (ClipDrawing* d = drawingOf(e, t))
            startFill(*d, std::move(*fill));
        return Value();
    }

    // The bitmap of beginBitmapFill's and lineBitmapStyle's arguments
    // (bitmap[, matrix, repeat, smoothing]): a BitmapData's pixels, placed by a Matrix.
    static std::optional<FillStyle> bitmapFill(ScriptEngine& e, const std::vector<Value>& a)
    {
        std::shared_ptr<const QImage> pixels = a.empty() ? nullptr : bitmapPixels(a[0]);
        if (!pixels)
            return std::nullopt;
        FillStyle fill;
        const bool repeat = a.size() < 3 || a[2].isUndefined() || e.toBool(a[2]);
        const bool smooth = a.size() > 3 && e.toBool(a[3]);
        fill.type = repeat ? (smooth ? FillStyle::RepeatingBitmap : FillStyle::RepeatingBitmapHard)
                           : (smooth ? FillStyle::ClippedBitmap : FillStyle::ClippedBitmapHard);
        fill.pixels = std::move(pixels);
        // bitmap pixels to the clip's pixels by the matrix, then to twips
        QTransform placed;
        if (a.size() > 1 && a[1].isObject()) {
            auto num = [&](const char* k, double fallback) {
                const double v = e.toNumber(e.getMember(a[1], k));
                return std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : fallback;
            };
            placed = QTransform(num("a", 1), num("b", 0), num("c", 0), num("d", 1), num("tx", 0), num("ty", 0));
        }
        fill.matrix = placed * QTransform::fromScale(20, 20);
        return fill;
    }

    static Value beginBitmapFill(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (!drawingOf(e, t))
            return Value();
        std::optional<FillStyle> fill = bitmapFill(e, a);
        if (!fill)
            return Value();
        if (ClipDrawing* d = drawingOf(e, t))
            startFill(*d, std::move(*fill));
        return Value();
    }

    // The line style in force takes the fill for what is stroked from here
    // on; without one there is nothing to paint.
    static void paintLine(ScriptEngine& e, const ObjectPtr& t, std::optional<FillStyle> fill)
    {
        ClipDrawing* d = drawingOf(e, t);
        if (!d || !fill || !d->hasLine)
            return;
        d->line.hasFill = true;
        d->line.fill = std::move(*fill);
        d->lineLayer = -1;
    }
    static Value lineGradientStyle(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (drawingOf(e, t))
            paintLine(e, t, gradientFill(e, a));
        return Value();
    }
    static Value lineBitmapStyle(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (drawingOf(e, t))
            paintLine(e, t, bitmapFill(e, a));
        return Value();
    }

    static Value moveTo(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const double x = twips(e, a, 0), y = twips(e, a, 1);
        ClipDrawing* d = drawingOf(e, t);
        if (!d || std::isnan(x) || std::isnan(y))
            return Value();
        if (d->fillLayer >= 0) {
            // the open fill's outline closes where it began, its closing edge
            // stroked as at endFill; a new one starts here
            PathData& fill = d->geometry.layers[static_cast<std::size_t>(d->fillLayer)].fillPaths[0];
            if (d->pen != d->fillStart) {
                fill.lineTo(d->fillStart);
                if (d->hasLine && d->lineLayer >= 0)
                    d->geometry.layers[static_cast<std::size_t>(d->lineLayer)].linePaths[0].lineTo(d->fillStart);
            }
            fill.moveTo(QPointF(x, y));
            d->fillStart = QPointF(x, y);
        }
        d->pen = QPointF(x, y);
        if (d->lineLayer >= 0)
            d->geometry.layers[static_cast<std::size_t>(d->lineLayer)].linePaths[0].moveTo(d->pen);
        ++d->points;
        e.chargeDrawing(*d, 1);
        return Value();
    }

    static Value lineTo(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const double x = twips(e, a, 0), y = twips(e, a, 1);
        ClipDrawing* d = drawingOf(e, t);
        if (d && !std::isnan(x) && !std::isnan(y)) {
            segment(*d, nullptr, QPointF(x, y));
            e.chargeDrawing(*d, 1);
        }
        return Value();
    }

    static Value curveTo(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        const double cx = twips(e, a, 0), cy = twips(e, a, 1), x = twips(e, a, 2), y = twips(e, a, 3);
        ClipDrawing* d = drawingOf(e, t);
        if (!d || std::isnan(cx) || std::isnan(cy) || std::isnan(x) || std::isnan(y))
            return Value();
        const QPointF control(cx, cy);
        segment(*d, &control, QPointF(x, y));
        e.chargeDrawing(*d, 2);
        return Value();
    }

    static Value endFill(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        DisplayObject* c = e.clipOf(t);
        // Ending a fill is allowed past the cap: it adds at most one point.
        if (ClipDrawing* d = c ? c->drawingToChange() : nullptr)
            finishFill(*d);
        return Value();
    }

    static Value clear(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        if (DisplayObject* c = e.clipOf(t))
            e.clearDrawing(*c);
        return Value();
    }
};

namespace {

using Drawing = ScriptEngine::DrawingMembers;

const ClassMember kDrawingMembers[] = {
    classMethod("lineStyle", Drawing::lineStyle, 6),
    classMethod("beginFill", Drawing::beginFill, 6),
    classMethod("beginGradientFill", Drawing::beginGradientFill, 6),
    classMethod("beginBitmapFill", Drawing::beginBitmapFill, 8),
    classMethod("lineGradientStyle", Drawing::lineGradientStyle, 8),
    classMethod("lineBitmapStyle", Drawing::lineBitmapStyle, 8),
    classMethod("moveTo", Drawing::moveTo, 6),
    classMethod("lineTo", Drawing::lineTo, 6),
    classMethod("curveTo", Drawing::curveTo, 6),
    classMethod("endFill", Drawing::endFill, 6),
    classMethod("clear", Drawing::clear, 6),
};

} // namespace

void ScriptEngine::installDrawing()
{
    installMembers(*this, clipProto, kDrawingMembers);
}

} // namespace flash
