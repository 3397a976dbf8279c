// flash.display.BitmapData: pixels a script makes, paints and draws clips
// into, and MovieClip.attachBitmap, which shows them on the stage. The pixels
// are kept premultiplied, as the renderer draws them; scripts see straight
// ARGB values.

#include "Player/Render/BlendModes.h"
#include "Player/Render/Filters.h"
#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

// The player's limits on a bitmap a script makes.
constexpr int kMaxSide = 2880;
constexpr int kMaxSideV10 = 8191; // movies of version 10 on, within the same pixel count
constexpr qint64 kMaxPixels = 16777215;
// Script depths start this far below the instances a timeline places.
constexpr int kDepthOffset = 16384;
// draw() of a large clip is bounded like any render.
constexpr int kDrawTimeLimitMs = 1000;
// A convolution over a whole large bitmap would hold the movie for seconds:
// pixels times matrix cells beyond this are not filtered.
constexpr qint64 kMaxConvolutionWork = qint64(1) << 26;

struct BitmapHost : HostData {
    std::shared_ptr<BitmapSurface> surface = std::make_shared<BitmapSurface>();
    bool valid() const { return !surface->image.isNull(); }
    std::size_t bytes() const override { return static_cast<std::size_t>(surface->image.sizeInBytes()); }
};

BitmapHost* bitmapOf(const ObjectPtr& o)
{
    auto* b = o ? dynamic_cast<BitmapHost*>(o->host.get()) : nullptr;
    return b && b->valid() ? b : nullptr;
}

BitmapHost* bitmapOf(const Value& v)
{
    return v.isObject() ? bitmapOf(v.o) : nullptr;
}

double number(ScriptEngine& e, const Value& object, const char* name)
{
    return e.toNumber(e.getMember(object, name));
}

// A rectangle argument (any object with x, y, width and height), in whole pixels.
std::optional<QRect> rectArg(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return std::nullopt;
    const double x = number(e, v, "x"), y = number(e, v, "y"), w = number(e, v, "width"), h = number(e, v, "height");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    auto clampInt = [](double d) { return static_cast<int>(std::clamp(std::floor(d), -1e8, 1e8)); };
    return QRect(clampInt(x), clampInt(y), clampInt(w), clampInt(h));
}

// What a method answers when the bitmap is disposed or too few arguments
// came; its later checks answer -2, -3, ... by the argument that failed.
constexpr int kRefused = -1;

// Whether a value has the four fields of a rectangle (a Rectangle or any object).
bool isRectangle(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return false;
    for (const char* n : {"x", "y", "width", "height"})
        if (e.getMember(v, n).isUndefined())
            return false;
    return true;
}

// A pixel coordinate as the player converts one: NaN and non-numbers are 0.
int coordinate(ScriptEngine& e, const Value& v)
{
    return toInt32(e.toNumber(v));
}

std::optional<QPoint> pointArg(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return std::nullopt;
    const double x = number(e, v, "x"), y = number(e, v, "y");
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPoint(
        static_cast<int>(std::clamp(std::floor(x), -1e8, 1e8)), static_cast<int>(std::clamp(std::floor(y), -1e8, 1e8)));
}

// A flash.geom.Matrix argument (pixels); the identity for anything else.
QTransform matrixArg(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return {};
    const double m[6] = {number(e, v, "a"), number(e, v, "b"), number(e, v, "c"), number(e, v, "d"), number(e, v, "tx"),
        number(e, v, "ty")};
    for (double d : m)
        if (!std::isfinite(d))
            return {};
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

ColorTransform colorTransformArg(ScriptEngine& e, const Value& v)
{
    ColorTransform cx;
    if (!v.isObject())
        return cx;
    double* fields[] = {&cx.rm, &cx.gm, &cx.bm, &cx.am, &cx.ra, &cx.ga, &cx.ba, &cx.aa};
    const char* names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset",
        "greenOffset", "blueOffset", "alphaOffset"};
    for (std::size_t i = 0; i < 8; ++i)
        if (const double d = number(e, v, names[i]); std::isfinite(d))
            *fields[i] = d;
    return cx;
}

// Straight ARGB as scripts give it, stored premultiplied (opaque bitmaps
// keep every pixel opaque). The player rounds to the nearest both ways, a
// half back down, so a colour read back is never brighter than the one set.
QRgb stored(std::uint32_t argb, bool transparent)
{
    if (!transparent)
        argb |= 0xFF000000u;
    const std::uint32_t a = argb >> 24;
    auto ch = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return qRgba(static_cast<int>(ch((argb >> 16) & 0xff)), static_cast<int>(ch((argb >> 8) & 0xff)),
        static_cast<int>(ch(argb & 0xff)), static_cast<int>(a));
}

// Noise is stored by a faster multiply, alpha / 256 rounded, which reads
// back a little darker in places.
QRgb storedNoise(int r, int g, int b, int a)
{
    auto ch = [a](int c) { return (c * a + 128) >> 8; };
    return qRgba(ch(r), ch(g), ch(b), a);
}

// Back to straight ARGB, the player rounds up only a fraction of five
// eighths or more: a level kept at 115 of alpha 168 (174.55) reads 174,
// one at 4 of alpha 18 (56.67) reads 57.
std::uint32_t straight(QRgb p)
{
    const auto a = static_cast<std::uint32_t>(qAlpha(p));
    if (a == 0)
        return 0;
    auto ch = [a](int c) {
        return std::min<std::uint32_t>(255, (static_cast<std::uint32_t>(c) * 2040 + 3 * a) / (8 * a));
    };
    return (a << 24) | (ch(qRed(p)) << 16) | (ch(qGreen(p)) << 8) | ch(qBlue(p));
}

// A pixel as scripts read it. An opaque bitmap's pixels are taken as they
// are kept: the few that threshold() leaves partly transparent read back
// premultiplied.
std::uint32_t readPixel(const BitmapSurface& s, QRgb p)
{
    return s.transparent ? straight(p) : p;
}

// Drawing can leave a pixel of an opaque bitmap partly transparent: it stays opaque.
void keepOpaque(BitmapSurface& s, const QRect& area)
{
    if (s.transparent)
        return;
    const QRect r = area.intersected(s.image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(s.image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = straight(line[x]) | 0xFF000000u;
    }
}

// 4-connected region of pixels equal to the one at (x, y), given a new colour.
void floodFill(ScriptEngine& e, QImage& img, int x, int y, QRgb colour)
{
    const QRgb from = img.pixel(x, y);
    if (from == colour)
        return;
    std::vector<QPoint> todo{QPoint(x, y)};
    std::size_t runs = 0;
    while (!todo.empty()) {
        // A region of millions of pixels takes a while: the frame's budget holds.
        if ((++runs & 4095) == 0)
            e.checkBudget();
        const QPoint p = todo.back();
        todo.pop_back();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(p.y()));
        if (line[p.x()] != from)
            continue;
        // the run of the line, then the lines above and below it
        int l = p.x(), r = p.x();
        while (l > 0 && line[l - 1] == from)
            --l;
        while (r + 1 < img.width() && line[r + 1] == from)
            ++r;
        for (int i = l; i <= r; ++i)
            line[i] = colour;
        for (const int ny : {p.y() - 1, p.y() + 1}) {
            if (ny < 0 || ny >= img.height())
                continue;
            const auto* next = reinterpret_cast<const QRgb*>(img.constScanLine(ny));
            for (int i = l; i <= r; ++i)
                if (next[i] == from && (i == l || next[i - 1] != from))
                    todo.emplace_back(i, ny);
        }
    }
}

ObjectPtr makeBitmap(ScriptEngine& e, const ObjectPtr& proto, QImage image, bool transparent)
{
    e.charge(static_cast<std::size_t>(image.sizeInBytes()));
    ObjectPtr o = e.newObject(proto);
    auto host = std::make_shared<BitmapHost>();
    host->surface->image = std::move(image);
    host->surface->transparent = transparent;
    o->host = std::move(host);
    return o;
}

// A Rectangle of flash.geom when the movie has one, else a plain object with its fields.
Value rectangleValue(ScriptEngine& e, const QRect& area)
{
    const Value geom = e.getMember(e.getMember(Value(e.global), "flash"), "geom");
    const Value ctor = geom.isObject() ? e.getMember(geom, "Rectangle") : Value();
    if (ctor.isObject() && ctor.o->isFunction())
        return e.construct(ctor, {Value(area.x()), Value(area.y()), Value(area.width()), Value(area.height())});
    ObjectPtr r = e.newObject(e.objectProto);
    e.put(r, "x", Value(area.x()));
    e.put(r, "y", Value(area.y()));
    e.put(r, "width", Value(area.width()));
    e.put(r, "height", Value(area.height()));
    return Value(r);
}

Value arg(const Args& a, std::size_t i)
{
    return i < a.size() ? a[i] : Value();
}

// Whether an object has these fields itself (its prototype's do not count).
bool hasOwnFields(ScriptEngine& e, const Value& v, std::initializer_list<const char*> names)
{
    if (!v.isObject())
        return false;
    for (const char* n : names)
        if (!v.o->findOwn(e.key(n)))
            return false;
    return true;
}

bool hasFields(ScriptEngine& e, const Value& v, std::initializer_list<const char*> names)
{
    if (!v.isObject())
        return false;
    for (const char* n : names)
        if (e.getMember(v, n).isUndefined())
            return false;
    return true;
}

// A destination point where anything but a point counts as the origin.
QPoint pointOrOrigin(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return {};
    return QPoint(coordinate(e, e.getMember(v, "x")), coordinate(e, e.getMember(v, "y")));
}

std::uint32_t unsignedArg(ScriptEngine& e, const Value& v)
{
    return static_cast<std::uint32_t>(toInt32(e.toNumber(v)));
}

// The part of `from` (source pixels) that lands inside the destination when
// its corner goes to `to`, and where that part lands.
struct Blit {
    QRect from;
    QPoint to;
    bool empty() const { return from.isEmpty(); }
};

Blit clipBlit(const QRect& from, const QPoint& to, const QRect& source, const QRect& target)
{
    const QRect inSource = from.intersected(source);
    const QPoint at = to + (inSource.topLeft() - from.topLeft());
    const QRect landed = QRect(at, inSource.size()).intersected(target);
    if (inSource.isEmpty() || landed.isEmpty())
        return {};
    return Blit{QRect(inSource.topLeft() + (landed.topLeft() - at), landed.size()), landed.topLeft()};
}

// The one way the methods take pixels to work on besides the bitmaps
// themselves (a copy of a source that may be the target, a tinted or
// filtered layer): held against the movie's memory budget, before it is
// made, for as long as the method runs.
QImage workingCopy(ScriptWork& work, const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    work.adds(static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height()) * 4);
    return image.copy(r);
}

// Each source pixel of a blit with the destination pixel it lands on, a row
// a step of the method's work. The source is copied first: it may be the
// destination itself.
template <class F> void eachBlitPixel(ScriptEngine& e, const QImage& source, QImage& target, const Blit& blit, F&& f)
{
    ScriptWork work(e);
    const QImage from = workingCopy(work, source, blit.from);
    for (int y = 0; y < from.height(); ++y) {
        work.step();
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(blit.to.y() + y)) + blit.to.x();
        for (int x = 0; x < from.width(); ++x)
            f(in[x], out[x]);
    }
}

// A bitmap to read from: -2 for anything else, -3 once disposed.
std::optional<int> sourceRefusal(const Value& src)
{
    if (!src.isObject() || !dynamic_cast<BitmapHost*>(src.o->host.get()))
        return -2;
    if (!bitmapOf(src))
        return -3;
    return std::nullopt;
}

// The checks the blending methods share: -1 without this bitmap or too few
// arguments, then a bitmap to read and a rectangle of it (-4).
std::optional<int> blendRefusal(ScriptEngine& e, const ObjectPtr& t, const Args& a, std::size_t least)
{
    if (!bitmapOf(t) || a.size() < least)
        return kRefused;
    if (const auto refused = sourceRefusal(arg(a, 0)))
        return refused;
    if (!isRectangle(e, arg(a, 1)))
        return -4;
    return std::nullopt;
}

// The bitmaps of a blend once its arguments are read (their getters may
// have disposed either) and the part of the source that lands.
struct Blend {
    BitmapHost* target;
    const BitmapHost* source;
    Blit blit;
};

std::optional<Blend> blendOf(const ObjectPtr& t, const Value& source, const std::optional<QRect>& r, QPoint at)
{
    BitmapHost* b = bitmapOf(t);
    const BitmapHost* src = bitmapOf(source);
    if (!b || !src || !r)
        return std::nullopt;
    return Blend{b, src, clipBlit(*r, at, src->surface->image.rect(), b->surface->image.rect())};
}

// Threshold comparisons, on the masked values as they are kept.
enum class Compare { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

Compare compareOf(const std::string& op)
{
    static const std::pair<const char*, Compare> ops[] = {{"<=", Compare::LessEqual}, {">", Compare::Greater},
        {">=", Compare::GreaterEqual}, {"==", Compare::Equal}, {"!=", Compare::NotEqual}};
    for (const auto& [name, c] : ops)
        if (op == name)
            return c;
    return Compare::Less; // what the player does with anything else
}

bool compares(Compare c, std::uint32_t a, std::uint32_t b)
{
    switch (c) {
    case Compare::Less: return a < b;
    case Compare::LessEqual: return a <= b;
    case Compare::Greater: return a > b;
    case Compare::GreaterEqual: return a >= b;
    case Compare::Equal: return a == b;
    case Compare::NotEqual: return a != b;
    }
    return false;
}

// An alpha threshold of hitTest: a pixel counts from this alpha on. Against
// a point or another bitmap a clear pixel never does; within a rectangle
// the player lets a threshold of 0 take it.
bool solid(QRgb p, int threshold, bool clearCounts = false)
{
    return (clearCounts || qAlpha(p) != 0) && qAlpha(p) >= threshold;
}

// merge(source, rect, point, red, green, blue, alpha): each channel
// moves toward the source's by its multiplier out of 256. The player
// answers -1 for all it does; an absent alpha multiplier counts fully.
Value bitmapMerge(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 6))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    int mult[4] = {256, 256, 256, 256}; // red, green, blue, alpha
    for (std::size_t i = 0; i < 4; ++i)
        if (3 + i < a.size())
            mult[i] = std::clamp(toInt32(en.toNumber(a[3 + i])), 0, 256);
    const auto blend = blendOf(t, a[0], r, at);
    if (!blend || blend->blit.empty())
        return Value(kRefused);
    BitmapHost* b = blend->target;
    const BitmapHost* src = blend->source;
    eachBlitPixel(en, src->surface->image, b->surface->image, blend->blit, [&](QRgb in, QRgb& out) {
        const std::uint32_t s = readPixel(*src->surface, in), d = readPixel(*b->surface, out);
        std::uint32_t c = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const int shift = ch == 3 ? 24 : 16 - 8 * ch;
            const std::uint32_t sv = (s >> shift) & 0xFF, dv = (d >> shift) & 0xFF;
            const auto m = static_cast<std::uint32_t>(mult[ch]);
            c |= ((sv * m + dv * (256 - m)) / 256) << shift;
        }
        out = stored(c, b->surface->transparent);
    });
    return Value(kRefused);
}

// threshold(source, rect, point, operation, threshold, colour, mask, copySource):
// source pixels whose masked value passes the test become the colour,
// the others are copied when asked; answers how many passed. The
// comparison and the copy take the pixels as they are kept.
Value bitmapThreshold(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 5))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    const Compare op = compareOf(en.toString(a[3]));
    const std::uint32_t limit = unsignedArg(en, a[4]);
    const std::uint32_t colour = a.size() > 5 ? unsignedArg(en, a[5]) : 0;
    const std::uint32_t mask = a.size() > 6 ? unsignedArg(en, a[6]) : 0xFFFFFFFFu;
    const bool copySource = a.size() > 7 && en.toBool(a[7]);
    const auto blend = blendOf(t, a[0], r, at);
    if (!blend)
        return Value(kRefused);
    if (blend->blit.empty())
        return Value(0);
    BitmapHost* b = blend->target;
    const BitmapHost* src = blend->source;
    const QRgb paint = stored(colour, true);
    int passed = 0;
    eachBlitPixel(en, src->surface->image, b->surface->image, blend->blit, [&](QRgb in, QRgb& out) {
        if (compares(op, in & mask, limit & mask)) {
            out = paint;
            ++passed;
        } else if (copySource) {
            out = in;
        }
    });
    return Value(passed);
}

// hitTest(point, alphaThreshold, other[, otherPoint, otherAlphaThreshold]):
// whether a pixel of this bitmap at `point` is solid enough where the
// other point, rectangle or bitmap is. -2: no point of its own; -3:
// nothing to test against; -4: a bitmap without its point.
Value bitmapHitTest(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t))
        return Value(kRefused);
    const Value first = arg(a, 0);
    if (!hasOwnFields(en, first, {"x", "y"}))
        return Value(-2);
    const QPoint p1(coordinate(en, en.getMember(first, "x")), coordinate(en, en.getMember(first, "y")));
    const int threshold = toInt32(en.toNumber(arg(a, 1)));
    const Value other = arg(a, 2);
    const bool otherIsBitmap = other.isObject() && dynamic_cast<BitmapHost*>(other.o->host.get());
    std::optional<QRect> area; // what to test, in this bitmap's pixels
    bool isRect = false;
    QPoint p2;
    int otherThreshold = 1;
    if (otherIsBitmap) {
        if (!bitmapOf(other))
            return Value(-3);
        if (!hasFields(en, arg(a, 3), {"x", "y"}))
            return Value(-4);
        p2 = QPoint(coordinate(en, en.getMember(a[3], "x")), coordinate(en, en.getMember(a[3], "y")));
        if (a.size() > 4)
            otherThreshold = toInt32(en.toNumber(a[4]));
    } else if (hasFields(en, other, {"x", "y", "width", "height"})) {
        area = rectArg(en, other);
        isRect = true;
        if (!area)
            return Value(false);
    } else if (hasFields(en, other, {"x", "y"})) {
        area = QRect(coordinate(en, en.getMember(other, "x")), coordinate(en, en.getMember(other, "y")), 1, 1);
    } else {
        return Value(-3);
    }
    const BitmapHost* b = bitmapOf(t);
    const BitmapHost* o = otherIsBitmap ? bitmapOf(other) : nullptr;
    if (!b || (otherIsBitmap && !o))
        return Value(kRefused);
    const QImage& img = b->surface->image;
    const QRect mine = area ? area->translated(-p1).intersected(img.rect())
                            : QRect(p2 - p1, o->surface->image.size()).intersected(img.rect());
    for (int y = mine.top(); y <= mine.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const auto* theirs =
            o ? reinterpret_cast<const QRgb*>(o->surface->image.constScanLine(y + p1.y() - p2.y())) : nullptr;
        for (int x = mine.left(); x <= mine.right(); ++x)
            if (solid(line[x], threshold, isRect) && (!theirs || solid(theirs[x + p1.x() - p2.x()], otherThreshold)))
                return Value(true);
    }
    return Value(false);
}

// getColorBoundsRect(mask, colour[, findColour]): the smallest rectangle
// holding every pixel whose masked colour is (or, asked so, is not) the colour.
Value bitmapGetColorBoundsRect(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 2)
        return Value(kRefused);
    const std::uint32_t mask = unsignedArg(en, a[0]), colour = unsignedArg(en, a[1]);
    const bool find = a.size() < 3 || en.toBool(a[2]);
    const BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    const QImage& img = b->surface->image;
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (((readPixel(*b->surface, line[x]) & mask) == (colour & mask)) == find) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The player finds nothing when all it found is the top left pixel.
    const bool none = right <= 0 && bottom <= 0;
    return rectangleValue(en, none ? QRect(0, 0, 0, 0) : QRect(QPoint(left, top), QPoint(right, bottom)));
}

// copyChannel(source, rect, point, sourceChannel, destChannel): one
// channel (1 red, 2 green, 4 blue, 8 alpha) of the source into one of this.
Value bitmapCopyChannel(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 5))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    auto shiftOf = [](int channel) -> std::optional<int> {
        switch (channel) {
        case 1: return 16;
        case 2: return 8;
        case 4: return 0;
        case 8: return 24;
        default: return std::nullopt;
        }
    };
    const auto fromShift = shiftOf(toInt32(en.toNumber(a[3]))), toShift = shiftOf(toInt32(en.toNumber(a[4])));
    const auto blend = blendOf(t, a[0], r, at);
    // Like merge, it answers -1 for all it does.
    if (!blend || blend->blit.empty() || !toShift)
        return Value(kRefused);
    BitmapHost* b = blend->target;
    const BitmapHost* src = blend->source;
    eachBlitPixel(en, src->surface->image, b->surface->image, blend->blit, [&](QRgb in, QRgb& out) {
        // A source naming no single channel reads as nothing.
        const std::uint32_t v = fromShift ? (readPixel(*src->surface, in) >> *fromShift) & 0xFF : 0;
        const std::uint32_t d = readPixel(*b->surface, out);
        out = stored((d & ~(0xFFu << *toShift)) | (v << *toShift), b->surface->transparent);
    });
    return Value(kRefused);
}

// pixelDissolve(source, rect, point, randomSeed, numPixels, fillColor):
// one more than that many distinct pixels of the area, in an order the seed decides,
// take the source's pixel (the fill colour when the source is this bitmap
// itself); answers the seed that goes on from there.
Value bitmapPixelDissolve(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 3))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    const std::uint32_t seed = static_cast<std::uint32_t>(toInt32(en.toNumber(arg(a, 3))));
    const double wanted = a.size() > 4 ? en.toNumber(a[4]) : std::nan("");
    const std::uint32_t fill = unsignedArg(en, arg(a, 5));
    const auto blend = blendOf(t, a[0], r, at);
    if (!blend || blend->blit.empty())
        return Value(static_cast<double>(toInt32(seed)));
    BitmapHost* b = blend->target;
    const BitmapHost* src = blend->source;
    const bool self = src == b;
    ScriptWork work(en);
    const QImage from = workingCopy(work, src->surface->image, blend->blit.from);
    const std::uint64_t area = std::uint64_t(from.width()) * std::uint64_t(from.height());
    std::uint64_t count = std::isnan(wanted) ? area / 30 : std::uint64_t(std::clamp(wanted, 0.0, double(area)));
    // The walk changes the pixel it starts from besides the ones asked for,
    // even when none are: all but one pixel of an area asked for leaves none
    // unchanged, and a count of none or less still takes one.
    count = std::min(area, count + 1);
    // A walk of a full-period sequence over the next power of two: each
    // pixel of the area comes once, none is kept aside to remember.
    std::uint64_t span = 1;
    while (span < area)
        span <<= 1;
    std::uint64_t state = seed & (span - 1);
    QImage& out = b->surface->image;
    for (std::uint64_t done = 0; done < count;) {
        state = (state * 1103515245u + 12345u) & (span - 1);
        if (state >= area)
            continue;
        const int x = static_cast<int>(state % std::uint64_t(from.width()));
        const int y = static_cast<int>(state / std::uint64_t(from.width()));
        const std::uint32_t value = self ? fill : readPixel(*src->surface, from.pixel(x, y));
        out.setPixel(blend->blit.to.x() + x, blend->blit.to.y() + y, stored(value, b->surface->transparent));
        ++done;
    }
    return Value(static_cast<double>(static_cast<std::int32_t>(state)));
}

// paletteMap(source, rect, point, red, green, blue, alpha): each
// destination pixel is the sum, wrapping in 32 bits, of the four tables'
// entries for the source pixel's straight channels. Any object serves as
// a table (a missing entry counts 0); without one a channel keeps its
// value in place. Answers -1 for all it does.
Value bitmapPaletteMap(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 4))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    // red, green, blue, alpha; read before the blend, as getters may dispose
    std::array<std::optional<std::array<std::uint32_t, 256>>, 4> tables;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const Value table = arg(a, 3 + ch);
        if (!table.isObject())
            continue;
        auto& entries = tables[ch].emplace();
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = unsignedArg(en, en.getMember(table, std::to_string(i)));
    }
    const auto blend = blendOf(t, a[0], r, at);
    if (!blend || blend->blit.empty())
        return Value(kRefused);
    BitmapHost* b = blend->target;
    const BitmapHost* src = blend->source;
    eachBlitPixel(en, src->surface->image, b->surface->image, blend->blit, [&](QRgb in, QRgb& out) {
        const std::uint32_t s = readPixel(*src->surface, in);
        std::uint32_t c = 0;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const int shift = ch == 3 ? 24 : 16 - 8 * static_cast<int>(ch);
            const std::uint32_t v = (s >> shift) & 0xFF;
            c += tables[ch] ? (*tables[ch])[v] : v << shift;
        }
        out = stored(c, b->surface->transparent);
    });
    return Value(kRefused);
}

// generateFilterRect(sourceRect, filter): the rectangle applyFilter
// would fill from that source rectangle.
Value bitmapGenerateFilterRect(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t))
        return Value(kRefused);
    const auto r = isRectangle(en, arg(a, 0)) ? rectArg(en, a[0]) : std::nullopt;
    const auto f = rendererFilter(arg(a, 1));
    if (!r || !f)
        return Value();
    return rectangleValue(en, filters::covered(*r, *f));
}

Value bitmapConstruct(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t || !en.constructing(t))
        return Value();
    const double w = a.size() > 0 ? en.toNumber(a[0]) : 0, h = a.size() > 1 ? en.toNumber(a[1]) : 0;
    const bool transparent = a.size() > 2 ? en.toBool(a[2]) : true;
    const std::uint32_t fill = a.size() > 3 ? static_cast<std::uint32_t>(toInt32(en.toNumber(a[3]))) : 0xFFFFFFFFu;
    // no bitmap larger than the player makes: `new` answers nothing
    const int maxSide = en.version() >= 10 ? kMaxSideV10 : kMaxSide;
    if (!(w >= 1 && h >= 1 && w <= maxSide && h <= maxSide)
        || static_cast<qint64>(w) * static_cast<qint64>(h) > kMaxPixels) {
        en.constructionRefused = true;
        return Value();
    }
    en.charge(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) {
        en.constructionRefused = true;
        return Value();
    }
    img.fill(stored(fill, transparent));
    auto host = std::make_shared<BitmapHost>();
    host->surface->image = std::move(img);
    host->surface->transparent = transparent;
    t->host = std::move(host);
    return Value(t);
}

// Read-only sizes; -1 once disposed. A for..in over a bitmap lists them.
Value bitmapWidth(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const BitmapHost* b = bitmapOf(t);
    return Value(b ? b->surface->image.width() : -1);
}

Value bitmapHeight(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const BitmapHost* b = bitmapOf(t);
    return Value(b ? b->surface->image.height() : -1);
}

Value bitmapTransparent(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const BitmapHost* b = bitmapOf(t);
    return b ? Value(b->surface->transparent) : Value(-1);
}

Value bitmapRectangle(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const BitmapHost* b = bitmapOf(t);
    return b ? rectangleValue(en, b->surface->image.rect()) : Value(-1);
}

// getPixel and getPixel32: -1 without a bitmap or coordinates, 0 outside
// it, else the straight colour, with or without its alpha.
template <bool withAlpha> Value bitmapGetPixel(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 2)
        return Value(kRefused);
    const int x = coordinate(en, a[0]), y = coordinate(en, a[1]);
    const BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    const QImage& img = b->surface->image;
    if (!(x >= 0 && y >= 0 && x < img.width() && y < img.height()))
        return Value(0);
    const QRgb c = readPixel(*b->surface, img.pixel(x, y));
    return withAlpha ? Value(static_cast<double>(static_cast<std::int32_t>(c)))
                     : Value(static_cast<double>(c & 0xFFFFFFu));
}

template <bool withAlpha> Value bitmapSetPixel(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 3)
        return Value(kRefused);
    // Every number before the bounds check: a valueOf may dispose the bitmap.
    const int x = coordinate(en, a[0]), y = coordinate(en, a[1]);
    auto c = static_cast<std::uint32_t>(toInt32(en.toNumber(a[2])));
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    QImage& img = b->surface->image;
    if (!(x >= 0 && y >= 0 && x < img.width() && y < img.height()))
        return Value(0);
    const int px = x, py = y;
    if (!withAlpha) // the pixel keeps its alpha
        c = (c & 0xFFFFFFu) | (straight(img.pixel(px, py)) & 0xFF000000u);
    img.setPixel(px, py, stored(c, b->surface->transparent));
    return Value(0);
}

Value bitmapFillRect(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 2 || !isRectangle(en, a[0]))
        return Value(kRefused);
    // The arguments before the area: their getters may dispose the bitmap.
    const auto r = rectArg(en, a[0]);
    const auto argb = static_cast<std::uint32_t>(toInt32(en.toNumber(a[1])));
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    if (!r)
        return Value(0);
    const QRect area = r->intersected(b->surface->image.rect());
    const QRgb c = stored(argb, b->surface->transparent);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(b->surface->image.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, c);
    }
    return Value(0);
}

// A premultiplied pixel scaled by an alpha level the way the player scales
// one: by level/256, with 255 counting as a whole.
QRgb scaledBy(QRgb p, int level)
{
    const int k = level + (level >> 7);
    return qRgba((qRed(p) * k) >> 8, (qGreen(p) * k) >> 8, (qBlue(p) * k) >> 8, (qAlpha(p) * k) >> 8);
}

// A premultiplied pixel laid over another, the rest of the one below kept
// by the same 256ths.
QRgb over(QRgb top, QRgb below)
{
    const int k = 256 - qAlpha(top);
    return qRgba(qRed(top) + ((qRed(below) * k) >> 8), qGreen(top) + ((qGreen(below) * k) >> 8),
        qBlue(top) + ((qBlue(below) * k) >> 8), qAlpha(top) + ((qAlpha(below) * k) >> 8));
}

// copyPixels(source, rect, point, alphaBitmap, alphaPoint, mergeAlpha): an
// alpha bitmap scales each source pixel by the alpha of the pixel lying at
// the same offset from alphaPoint (none there: the pixel goes clear);
// mergeAlpha lays the result over what was there instead of replacing it.
Value bitmapCopyPixels(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (const auto refused = blendRefusal(en, t, a, 3))
        return Value(*refused);
    const auto r = rectArg(en, a[1]);
    const QPoint at = pointOrOrigin(en, a[2]);
    const QPoint alphaAt = pointOrOrigin(en, arg(a, 4));
    const bool mergeAlpha = a.size() > 5 && en.toBool(a[5]);
    BitmapHost* b = bitmapOf(t);
    const BitmapHost* src = bitmapOf(a[0]);
    if (!b || !src || !r)
        return Value(0);
    const Blit blit = clipBlit(*r, at, src->surface->image.rect(), b->surface->image.rect());
    if (blit.empty())
        return Value(0);
    // An opaque bitmap has nowhere to keep a clear pixel: it always lays
    // the source over. An alpha bitmap counts only with its point.
    const bool merge = mergeAlpha || !b->surface->transparent;
    const BitmapHost* mask = a.size() > 4 ? bitmapOf(a[3]) : nullptr;
    // where the blit's first pixel finds its alpha
    const QPoint maskAt = alphaAt + (blit.from.topLeft() - r->topLeft());
    ScriptWork work(en);
    const QImage from = workingCopy(work, src->surface->image, blit.from);
    const QImage alpha = mask ? mask->surface->image : QImage();
    QImage& img = b->surface->image;
    for (int y = 0; y < from.height(); ++y) {
        work.step();
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(blit.to.y() + y)) + blit.to.x();
        for (int x = 0; x < from.width(); ++x) {
            QRgb p = in[x];
            if (mask) {
                const QPoint m = maskAt + QPoint(x, y);
                p = alpha.rect().contains(m) ? scaledBy(p, qAlpha(alpha.pixel(m))) : 0;
            }
            out[x] = merge ? over(p, out[x]) : p;
        }
    }
    keepOpaque(*b->surface, QRect(blit.to, from.size()));
    return Value(0);
}

Value bitmapClone(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    const BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    return Value(
        makeBitmap(en, en.displayClasses.bitmapProto.lock(), b->surface->image.copy(), b->surface->transparent));
}

Value bitmapDispose(ScriptEngine&, const ObjectPtr& t, Args&)
{
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    b->surface->image = QImage(); // clips it is attached to show nothing
    return Value();
}

Value bitmapFloodFill(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 3)
        return Value(kRefused);
    // Every number before the bounds check: a valueOf may dispose the bitmap.
    const double x = std::floor(en.toNumber(a[0])), y = std::floor(en.toNumber(a[1]));
    const auto argb = static_cast<std::uint32_t>(toInt32(en.toNumber(a[2])));
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    QImage& img = b->surface->image;
    // 1 when the point is on the bitmap (even when nothing changes colour), else 0.
    if (!(x >= 0 && y >= 0 && x < img.width() && y < img.height()))
        return Value(0);
    floodFill(en, img, static_cast<int>(x), static_cast<int>(y), stored(argb, b->surface->transparent));
    return Value(1);
}

Value bitmapDraw(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    if (a.empty())
        return Value();
    // A disposed bitmap to draw is refused as the blending methods refuse one.
    if (a[0].isObject() && dynamic_cast<BitmapHost*>(a[0].o->host.get()) && !bitmapOf(a[0]))
        return Value(-3);
    // A matrix given must be an object (a Matrix or any object with its
    // members); null, undefined or a number there draws nothing.
    if (a.size() > 1 && !a[1].isObject())
        return Value();
    const QTransform m = matrixArg(en, a.size() > 1 ? a[1] : Value());
    const ColorTransform cx = colorTransformArg(en, a.size() > 2 ? a[2] : Value());
    const BlendMode blend = a.size() > 3 ? blendModeOf(a[3]).value_or(BlendMode::Normal) : BlendMode::Normal;
    const auto clipRect = a.size() > 4 ? rectArg(en, a[4]) : std::nullopt;
    if (!bitmapOf(t))
        return Value(); // disposed by the arguments' own getters
    // Drawn into pixels of its own: a clip showing this bitmap shows nothing meanwhile.
    const BitmapHost* src = bitmapOf(a[0]);
    ScriptWork work(en);
    const QImage pixels = src == b ? workingCopy(work, b->surface->image, b->surface->image.rect())
                          : src    ? src->surface->image
                                   : QImage();
    QImage img = std::move(b->surface->image);
    // In a blend mode the source is drawn on a clear layer first, which then
    // goes onto the bitmap as a clip's layer goes onto what lies below it.
    const bool layered = blend != BlendMode::Normal && blend != BlendMode::Layer;
    QImage layer;
    if (layered) {
        layer = QImage(img.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
    }
    {
        QPainter p(layered ? &layer : &img);
        if (clipRect)
            p.setClipRect(*clipRect);
        if (src) {
            p.setTransform(m);
            p.setRenderHint(QPainter::SmoothPixmapTransform, a.size() > 5 && en.toBool(a[5]));
            if (cx.isIdentity()) {
                p.drawImage(QPointF(0, 0), pixels);
            } else {
                QImage tinted = workingCopy(work, pixels, pixels.rect()).convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < tinted.height(); ++y) {
                    work.step();
                    auto* line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
                    for (int x = 0; x < tinted.width(); ++x) {
                        const Rgba c = cx.apply(
                            Rgba{static_cast<std::uint8_t>(qRed(line[x])), static_cast<std::uint8_t>(qGreen(line[x])),
                                static_cast<std::uint8_t>(qBlue(line[x])), static_cast<std::uint8_t>(qAlpha(line[x]))});
                        line[x] = qRgba(c.r, c.g, c.b, c.a);
                    }
                }
                p.drawImage(QPointF(0, 0), tinted);
            }
        } else if (DisplayObject* clip = en.clipOf(a[0])) {
            RenderOptions opt;
            opt.smoothBitmaps = a.size() > 5 && en.toBool(a[5]);
            // Within what is left of the frame's script time as well.
            opt.timeLimitMs = std::max(1, std::min(kDrawTimeLimitMs, en.budgetLeftMs()));
            // the clip's own twips; its own matrix and colours are left out
            en.stage().renderContent(*clip, p, QTransform::fromScale(0.05, 0.05) * m, cx, opt);
        }
    }
    if (layered)
        blendOnto(img, layer, blend);
    b->surface->image = std::move(img);
    keepOpaque(*b->surface, b->surface->image.rect());
    en.checkBudget();
    return Value();
}

Value bitmapApplyFilter(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    BitmapHost* b = bitmapOf(t);
    if (!b || a.size() < 4)
        return Value(-1);
    // The source is checked as the blending methods check it; a rectangle
    // that is none (or holds nothing) is nothing to do, a point that is
    // none the origin.
    if (const auto refused = sourceRefusal(a[0]))
        return Value(*refused);
    const BitmapHost* src = bitmapOf(a[0]);
    const auto f = rendererFilter(a[3]);
    if (!f)
        return Value(-1);
    const auto r = rectArg(en, a[1]);
    const auto at = pointArg(en, a[2]).value_or(QPoint());
    if (!r || r->isEmpty())
        return Value(0);
    const QRect from = r->intersected(src->surface->image.rect());
    if (f->kind == Filter::Kind::Convolution
        && qint64(from.width()) * from.height() * f->matrixX * f->matrixY > kMaxConvolutionWork)
        return Value(-1);
    ScriptWork work(en);
    QImage layer = workingCopy(work, src->surface->image, from);
    filters::apply(layer, *f, 1.0);
    en.checkBudget();
    {
        QPainter p(&b->surface->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(at + (from.topLeft() - r->topLeft()), layer);
    }
    keepOpaque(*b->surface, QRect(at, layer.size()));
    return Value(0);
}

Value bitmapNoise(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    BitmapHost* b = bitmapOf(t);
    if (!b || a.empty())
        return Value(kRefused);
    // Seeds below 1 count from 1 the other way.
    const std::int64_t given = toInt32(en.toNumber(a[0]));
    const std::int64_t seed = given > 0 ? given : 1 - given;
    const int low = a.size() > 1 ? std::clamp(toInt32(en.toNumber(a[1])), 0, 255) : 0;
    const int high = a.size() > 2 ? std::clamp(toInt32(en.toNumber(a[2])), 0, 255) : 255;
    const int channels = a.size() > 3 ? toInt32(en.toNumber(a[3])) : 7;
    const bool gray = a.size() > 4 && en.toBool(a[4]);
    // The player's generator: Park and Miller's minimal standard.
    std::uint64_t state = static_cast<std::uint64_t>(seed) % 2147483647u;
    if (state == 0)
        state = 1;
    auto next = [&state, low, high] {
        state = state * 16807u % 2147483647u;
        const int span = std::max(0, high - low) + 1;
        return low + static_cast<int>(state % static_cast<std::uint64_t>(span));
    };
    QImage& img = b->surface->image;
    for (int y = 0; y < img.height(); ++y) {
        if ((y & 63) == 63)
            en.checkBudget();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            int r = 0, g = 0, bl = 0, al = 255;
            if (gray) {
                r = g = bl = next();
            } else {
                r = channels & 1 ? next() : 0;
                g = channels & 2 ? next() : 0;
                bl = channels & 4 ? next() : 0;
            }
            if ((channels & 8) && b->surface->transparent) // an opaque bitmap draws no alpha
                al = next();
            line[x] = al == 255 ? qRgb(r, g, bl) : storedNoise(r, g, bl, al);
        }
    }
    return Value(0);
}

// Gradient noise over an integer lattice, each channel with its own
// shuffle of the lattice drawn from the seed. With `period` the lattice
// wraps, so the noise tiles.
class LatticeNoise {
public:
    explicit LatticeNoise(std::uint64_t& state)
    {
        for (int i = 0; i < 256; ++i)
            m_perm[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        for (int i = 255; i > 0; --i) {
            state = state * 16807u % 2147483647u;
            std::swap(m_perm[static_cast<std::size_t>(i)], m_perm[state % static_cast<std::uint64_t>(i + 1)]);
        }
    }
    // About -1 .. 1.
    double at(double x, double y, int periodX, int periodY) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const double dx = x - fx, dy = y - fy;
        const auto ix = static_cast<long long>(fx), iy = static_cast<long long>(fy);
        auto wrap = [](long long v, int period) { return period > 0 ? ((v % period) + period) % period : v; };
        auto corner = [&](long long cx, long long cy, double ox, double oy) {
            const auto hx = static_cast<std::size_t>(wrap(cx, periodX) & 255),
                       hy = static_cast<std::size_t>(wrap(cy, periodY) & 255);
            switch (m_perm[(m_perm[hx] + hy) & 255] & 7) {
            case 0: return ox + oy;
            case 1: return ox - oy;
            case 2: return -ox + oy;
            case 3: return -ox - oy;
            case 4: return ox;
            case 5: return -ox;
            case 6: return oy;
            default: return -oy;
            }
        };
        auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
        const double u = fade(dx), v = fade(dy);
        const double top = std::lerp(corner(ix, iy, dx, dy), corner(ix + 1, iy, dx - 1, dy), u);
        const double bottom = std::lerp(corner(ix, iy + 1, dx, dy - 1), corner(ix + 1, iy + 1, dx - 1, dy - 1), u);
        return std::lerp(top, bottom, v);
    }

private:
    std::array<std::uint8_t, 256> m_perm{};
};

// perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
// channelOptions, grayScale, offsets): octaves of gradient noise, each of
// twice the frequency and half the weight of the one before, shifted by
// its offset point; fractal noise is the signed sum, turbulence the sum of
// magnitudes. Channels left out are 0 (alpha opaque).
Value bitmapPerlinNoise(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    BitmapHost* b = bitmapOf(t);
    if (!b || a.size() < 6)
        return Value(kRefused);
    const double baseX = en.toNumber(a[0]), baseY = en.toNumber(a[1]);
    // Octaves past this add less than a level each.
    const int octaves = std::clamp(toInt32(en.toNumber(a[2])), 0, 10);
    const std::int64_t given = toInt32(en.toNumber(a[3]));
    const bool stitch = en.toBool(a[4]), fractal = en.toBool(a[5]);
    const int channels = a.size() > 6 ? toInt32(en.toNumber(a[6])) : 7;
    const bool gray = a.size() > 7 && en.toBool(a[7]);
    std::vector<QPointF> offsets(static_cast<std::size_t>(octaves));
    if (const Value list = arg(a, 8); list.isObject())
        for (std::size_t i = 0; i < offsets.size(); ++i)
            if (const Value pt = en.getMember(list, std::to_string(i)); pt.isObject()) {
                const double ox = number(en, pt, "x"), oy = number(en, pt, "y");
                offsets[i] = QPointF(std::isfinite(ox) ? ox : 0, std::isfinite(oy) ? oy : 0);
            }
    b = bitmapOf(t); // the arguments' getters may have disposed it
    if (!b)
        return Value(kRefused);
    QImage& img = b->surface->image;
    const bool alpha = (channels & 8) && b->surface->transparent;
    std::uint64_t state = static_cast<std::uint64_t>(given > 0 ? given : 1 - given) % 2147483647u;
    if (state == 0)
        state = 1;
    std::vector<LatticeNoise> planes;
    for (int c = 0; c < 4; ++c)
        planes.emplace_back(state);
    // A size of 0 (or none) is one lattice cell over the whole bitmap.
    const double cellX = std::isfinite(baseX) && std::abs(baseX) >= 1 ? std::abs(baseX) : img.width();
    const double cellY = std::isfinite(baseY) && std::abs(baseY) >= 1 ? std::abs(baseY) : img.height();
    auto level = [&](const LatticeNoise& plane, int x, int y) {
        double sum = 0, weight = 0, amplitude = 1, frequency = 1;
        for (int o = 0; o < octaves; ++o) {
            const QPointF off = offsets[static_cast<std::size_t>(o)];
            const int periodX =
                stitch ? std::max(1, static_cast<int>(std::lround(img.width() / cellX * frequency))) : 0;
            const int periodY =
                stitch ? std::max(1, static_cast<int>(std::lround(img.height() / cellY * frequency))) : 0;
            const double n =
                plane.at((x + off.x()) / cellX * frequency, (y + off.y()) / cellY * frequency, periodX, periodY);
            sum += (fractal ? n : std::abs(n)) * amplitude;
            weight += amplitude;
            amplitude /= 2;
            frequency *= 2;
        }
        const double v = weight > 0 ? sum / weight : 0;
        return std::clamp(static_cast<int>(std::lround((fractal ? (v + 1) / 2 : v) * 255)), 0, 255);
    };
    for (int y = 0; y < img.height(); ++y) {
        if ((y & 15) == 15)
            en.checkBudget();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            int r = 0, g = 0, bl = 0;
            if (gray) {
                r = g = bl = level(planes[0], x, y);
            } else {
                r = channels & 1 ? level(planes[0], x, y) : 0;
                g = channels & 2 ? level(planes[1], x, y) : 0;
                bl = channels & 4 ? level(planes[2], x, y) : 0;
            }
            const int al = alpha ? level(planes[3], x, y) : 255;
            line[x] = al == 255 ? qRgb(r, g, bl) : storedNoise(r, g, bl, al);
        }
    }
    return Value(0);
}

// scroll(dx, dy): the pixels move; what they uncover keeps its colour.
Value bitmapScroll(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 2)
        return Value(kRefused);
    const int dx = coordinate(en, a[0]), dy = coordinate(en, a[1]);
    BitmapHost* b = bitmapOf(t);
    if (!b)
        return Value(kRefused);
    QImage& img = b->surface->image;
    if (std::abs(qint64(dx)) < img.width() && std::abs(qint64(dy)) < img.height() && (dx || dy)) {
        ScriptWork work(en);
        const QImage before = workingCopy(work, img, img.rect());
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(dx, dy), before);
    }
    return Value(0);
}

// colorTransform(rect, transform): -2 for a rectangle that is not one,
// -3 for anything but a ColorTransform; the player answers -1 once done.
Value bitmapColorTransform(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!bitmapOf(t) || a.size() < 2)
        return Value(kRefused);
    if (!isRectangle(en, a[0]))
        return Value(-2);
    if (!isColorTransformObject(a[1]))
        return Value(-3);
    const auto r = rectArg(en, a[0]);
    const ColorTransform cx = colorTransformArg(en, a[1]);
    BitmapHost* b = bitmapOf(t);
    if (!b || !r)
        return Value(kRefused);
    // The player works in fixed point: multipliers in 256ths, offsets
    // whole, each channel clamped only at the end. A transform that
    // would only raise alpha past its multiplier of 1 does nothing.
    auto fixed = [](double d, double scale) {
        return std::isfinite(d) ? static_cast<int>(std::clamp(std::trunc(d * scale), -32768.0, 32767.0)) : 0;
    };
    const int mult[4] = {fixed(cx.rm, 256), fixed(cx.gm, 256), fixed(cx.bm, 256), fixed(cx.am, 256)};
    const int add[4] = {fixed(cx.ra, 1), fixed(cx.ga, 1), fixed(cx.ba, 1), fixed(cx.aa, 1)};
    if (mult[0] == 256 && mult[1] == 256 && mult[2] == 256 && mult[3] >= 256 && add[0] == 0 && add[1] == 0
        && add[2] == 0 && add[3] == 0)
        return Value(kRefused);
    QImage& img = b->surface->image;
    const QRect area = r->intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue; // an offset gives a clear pixel nothing
            const std::uint32_t c = straight(line[x]);
            std::uint32_t out = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const int shift = ch == 3 ? 24 : 16 - 8 * ch;
                const int v = ((static_cast<int>((c >> shift) & 0xff) * mult[ch]) >> 8) + add[ch];
                out |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shift;
            }
            line[x] = stored(out, b->surface->transparent);
        }
    }
    return Value(kRefused);
}

// compare(other): 0 when alike, else a new bitmap of the differences:
// this minus other per colour channel, opaque; where only alpha differs,
// white with that difference as its alpha; clear where the pixels agree.
Value bitmapCompare(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const BitmapHost* b = bitmapOf(t);
    const BitmapHost* other = a.empty() ? nullptr : bitmapOf(a[0]);
    if (!b || a.empty())
        return Value(kRefused);
    if (!other)
        return Value(-2);
    const QImage& mine = b->surface->image;
    const QImage& theirs = other->surface->image;
    if (mine.width() != theirs.width())
        return Value(-3);
    if (mine.height() != theirs.height())
        return Value(-4);
    ScriptWork work(en);
    work.holds(static_cast<std::size_t>(mine.sizeInBytes())); // the new bitmap, before it is made
    QImage out(mine.size(), QImage::Format_ARGB32_Premultiplied);
    bool differs = false;
    for (int y = 0; y < mine.height(); ++y) {
        work.step();
        const auto* l1 = reinterpret_cast<const QRgb*>(mine.constScanLine(y));
        const auto* l2 = reinterpret_cast<const QRgb*>(theirs.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mine.width(); ++x) {
            const std::uint32_t p1 = straight(l1[x]), p2 = straight(l2[x]);
            auto diff = [&](int shift) { return ((p1 >> shift) - (p2 >> shift)) & 0xFFu; };
            std::uint32_t d = 0;
            if ((p1 & 0xFFFFFFu) != (p2 & 0xFFFFFFu))
                d = 0xFF000000u | (diff(16) << 16) | (diff(8) << 8) | diff(0);
            else if (p1 != p2)
                d = (diff(24) << 24) | 0xFFFFFFu;
            differs = differs || d;
            o[x] = stored(d, true);
        }
    }
    if (!differs)
        return Value(0);
    return Value(makeBitmap(en, en.displayClasses.bitmapProto.lock(), std::move(out), true));
}

Value bitmapLoadBitmap(ScriptEngine& en, const ObjectPtr& self, Args& a)
{
    if (a.empty())
        return Value();
    const auto id = en.movie().exportedId(en.toString(a[0]));
    const Character* c = id ? en.movie().character(*id) : nullptr;
    if (!c || c->kind != Character::Kind::Bitmap)
        return Value();
    const auto* bm = static_cast<const Bitmap*>(c);
    const QImage& img = bm->image();
    if (img.isNull() || img.width() > kMaxSide || img.height() > kMaxSide)
        return Value();
    // JPEGs without an alpha table and plain lossless bitmaps are opaque
    const bool transparent = bm->tag == 35 || bm->tag == 36 || bm->tag == 90;
    // an instance of the class it is called on, as that class is now
    const Value current = self ? en.get(self, "prototype") : Value();
    return Value(makeBitmap(en, current.isObject() ? current.o : nullptr,
        img.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(), transparent));
}

// MovieClip.attachBitmap(bitmap, depth[, pixelSnapping, smoothing])
Value clipAttachBitmap(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    const double d = a.size() < 2 ? std::nan("") : en.toNumber(a[1]); // first: it may remove the clip
    DisplayObject* c = en.clipOf(t);
    BitmapHost* b = a.empty() ? nullptr : bitmapOf(a[0]);
    if (!c || !b || a.size() < 2)
        return Value();
    if (std::isnan(d) || d < -16384.0 || d > 2130690044.0)
        return Value();
    static const Bitmap placeholder(0);
    en.stage().attachSurface(
        *c, static_cast<int>(d) + kDepthOffset, b->surface, a.size() > 3 && en.toBool(a[3]), &placeholder);
    return Value();
}

const ClassMember kBitmapDataMembers[] = {
    classAccessor("width", bitmapWidth, nullptr, 5, 0),
    classAccessor("height", bitmapHeight, nullptr, 5, 0),
    classAccessor("transparent", bitmapTransparent, nullptr, 5, 0),
    classAccessor("rectangle", bitmapRectangle, nullptr, 5, 0),
    classMethod("getPixel", bitmapGetPixel<false>),
    classMethod("getPixel32", bitmapGetPixel<true>),
    classMethod("setPixel", bitmapSetPixel<false>),
    classMethod("setPixel32", bitmapSetPixel<true>),
    classMethod("fillRect", bitmapFillRect),
    classMethod("copyPixels", bitmapCopyPixels),
    classMethod("clone", bitmapClone),
    classMethod("dispose", bitmapDispose),
    classMethod("floodFill", bitmapFloodFill),
    classMethod("draw", bitmapDraw),
    classMethod("applyFilter", bitmapApplyFilter),
    classMethod("noise", bitmapNoise),
    classMethod("scroll", bitmapScroll),
    classMethod("colorTransform", bitmapColorTransform),
    classMethod("compare", bitmapCompare),
    classMethod("merge", bitmapMerge),
    classMethod("threshold", bitmapThreshold),
    classMethod("hitTest", bitmapHitTest),
    classMethod("getColorBoundsRect", bitmapGetColorBoundsRect),
    classMethod("copyChannel", bitmapCopyChannel),
    classMethod("generateFilterRect", bitmapGenerateFilterRect),
    classMethod("paletteMap", bitmapPaletteMap),
    classMethod("perlinNoise", bitmapPerlinNoise),
    classMethod("pixelDissolve", bitmapPixelDissolve),
};

const ClassMember kBitmapDataStatics[] = {
    classConstant("RED_CHANNEL", 1),
    classConstant("GREEN_CHANNEL", 2),
    classConstant("BLUE_CHANNEL", 4),
    classConstant("ALPHA_CHANNEL", 8),
    classMethod("loadBitmap", bitmapLoadBitmap),
};

const ClassMember kClipBitmapMembers[] = {
    classMethod("attachBitmap", clipAttachBitmap, 8),
};

} // namespace

std::shared_ptr<const QImage> bitmapPixels(const Value& v)
{
    const BitmapHost* b = bitmapOf(v);
    return b ? std::shared_ptr<const QImage>(b->surface, &b->surface->image) : nullptr;
}

void installBitmapClasses(ScriptEngine& e, const ObjectPtr& flashPackage)
{
    ObjectPtr display = e.newObject(e.objectProto);
    flashPackage->setOwn(e.key("display"), "display", Value(display));
    ObjectPtr proto = e.newObject(e.objectProto);
    e.displayClasses.bitmapProto = proto;
    ObjectPtr ctor = e.newFunction(bitmapConstruct, proto);
    display->setOwn(e.key("BitmapData"), "BitmapData", Value(ctor));
    installMembers(e, ctor, kBitmapDataStatics);
    installMembers(e, proto, kBitmapDataMembers);
    installMembers(e, e.clipProto, kClipBitmapMembers);
}

} // namespace flash
