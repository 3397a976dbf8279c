// Drawing a stage's display list with QPainter.

#include "Player/Render/BlendModes.h"
#include "Platform/Core/Termination.h"
#include "Player/Display/FieldLinkMarkup.h"
#include "Player/Render/Filters.h"
#include "Player/Render/GradientFill.h"
#include "Player/Render/PictureCache.h"
#include "Player/Display/Stage.h"
#include "Player/Display/TextLayout.h"
#include "Player/Media/VideoDecoder.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace flash {

namespace {

constexpr int kMaxRenderDepth = 64;
constexpr std::size_t kMaxOutlineVisits = 20000;
constexpr std::size_t kMaxCachedMorphs = 256;
constexpr std::size_t kMaxCachedStrokes = 4096;
constexpr int kMaxLayerSide = 8192;
// Layers and recoloured bitmaps kept between frames, by the stage.
constexpr std::size_t kKeptPictureBytes = std::size_t(96) << 20;
// A layer is kept for its transform with the translation to this fraction
// of a pixel: moved by whole pixels, it is the same picture.
constexpr double kLayerPlaces = 1 << 20;
constexpr qint64 kMaxLayerPixels = qint64(4096) * 4096;
// Pictures of objects that stayed as they were between two frames, kept by
// the stage beside its layers: 48 MB holds a full-screen background and a
// few hundred sprites of a typical game; past it the least lately shown go.
// A picture larger than a quarter of this is never made.
constexpr std::size_t kStillPictureBytes = std::size_t(48) << 20;
// The nodes a still picture may hold: past this, working out whether the
// subtree changed costs more than a frame's drawing of it could save.
constexpr int kMaxStillNodes = 2000;
constexpr double kFieldGutter = 40; // text starts two pixels inside an edit field
// Aliased drawing shifts the view this much up and left (see renderHere):
// whole pixels are counted without it.
constexpr double kAliasedShift = 1.0 / 64;

// A line of a device-font field longer than this is measured and drawn a
// piece at a time, so that only what reaches into the field is shaped.
constexpr qsizetype kLinePiece = 512;

// Where the piece of `text` that starts at `from` ends: never inside a surrogate pair.
qsizetype pieceEnd(const QString& text, qsizetype from)
{
    qsizetype end = std::min(text.size(), from + kLinePiece);
    if (end < text.size() && text.at(end - 1).isHighSurrogate())
        ++end;
    return end;
}

// Whether the text is wider than `limit` twips, measured no further than it takes to tell.
bool widthExceeds(const QFontMetricsF& metrics, const QString& text, double limit)
{
    if (text.size() <= kLinePiece)
        return metrics.horizontalAdvance(text) * 20 > limit;
    double width = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = pieceEnd(text, at);
        width += metrics.horizontalAdvance(text.mid(at, end - at)) * 20;
        if (width > limit)
            return true;
        at = end;
    }
    return false;
}

// Draws a line that starts at x, y (twips; the painter draws in pixels): a
// long one only from the piece that reaches `left` to the one that passes `right`.
void drawLineShown(
    QPainter& p, const QFontMetricsF& metrics, const QString& line, double x, double y, double left, double right)
{
    if (line.size() <= kLinePiece) {
        p.drawText(QPointF(x / 20.0, y / 20.0), line);
        return;
    }
    for (qsizetype at = 0; at < line.size() && x <= right;) {
        const qsizetype end = pieceEnd(line, at);
        const QString piece = line.mid(at, end - at);
        const double width = metrics.horizontalAdvance(piece) * 20;
        if (x + width >= left)
            p.drawText(QPointF(x / 20.0, y / 20.0), piece);
        x += width;
        at = end;
    }
}

// A field draws in its embedded font's outlines when it has them.
bool drawsOutlines(const EditText& e, const Font* font)
{
    return font && !font->glyphs.empty() && (e.useOutlines || font->version >= 3);
}

// Where a field's device text lies: inside its gutter and margins.
QRectF deviceTextBox(const EditText& e)
{
    return e.bounds.adjusted(kFieldGutter + e.leftMargin, kFieldGutter, -kFieldGutter - e.rightMargin, -kFieldGutter);
}

// The pixels a field's box covers when it lies along them: its corner on
// the pixel it falls in (a half pixel staying on the lower one), and its
// size rounded on its own, so that the same field is as wide wherever it is.
QRect fieldPixelBox(const QRectF& d)
{
    auto snap = [](double v) { return static_cast<int>(std::ceil(v - 0.5)); };
    return QRect(snap(d.left()), snap(d.top()), static_cast<int>(std::lround(d.width())),
        static_cast<int>(std::lround(d.height())));
}

// The pixels a rectangle covers, sparing a millionth of a pixel at its
// edges: painted in bands, each band sees it a band's height away, its last
// bits rounded otherwise, and all must find the same pixels.
QRect touchedPixels(const QRectF& r)
{
    if (r.isEmpty())
        return r.toAlignedRect();
    constexpr double kSpare = 1e-6;
    const int x0 = static_cast<int>(std::floor(r.left() + kSpare)), y0 = static_cast<int>(std::floor(r.top() + kSpare));
    const int x1 = static_cast<int>(std::ceil(r.right() - kSpare)),
              y1 = static_cast<int>(std::ceil(r.bottom() - kSpare));
    return QRect(QPoint(x0, y0), QPoint(std::max(x0, x1 - 1), std::max(y0, y1 - 1)));
}

QColor toQColor(Rgba c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

double scaleOf(const QTransform& t)
{
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

Qt::PenCapStyle capOf(const LineStyle& ls)
{
    return ls.startCap == LineStyle::Cap::None     ? Qt::FlatCap
           : ls.startCap == LineStyle::Cap::Square ? Qt::SquareCap
                                                   : Qt::RoundCap;
}

Qt::PenJoinStyle joinOf(const LineStyle& ls)
{
    return ls.join == LineStyle::Join::Bevel   ? Qt::BevelJoin
           : ls.join == LineStyle::Join::Miter ? Qt::MiterJoin
                                               : Qt::RoundJoin;
}

// The scale Qt's painter judges a transform by when it flattens the curves of
// a line's outline: that of its longest axis.
double curveScaleOf(const QTransform& t)
{
    if (t.type() <= QTransform::TxTranslate)
        return 1;
    if (t.type() == QTransform::TxScale)
        return std::max(std::abs(t.m11()), std::abs(t.m22()));
    const double x = std::max(t.m11() * t.m11() + t.m21() * t.m21(), t.m11() * t.m11() + t.m12() * t.m12());
    const double y = std::max(t.m12() * t.m12() + t.m22() * t.m22(), t.m21() * t.m21() + t.m22() * t.m22());
    return std::sqrt(std::max(x, y));
}

// A scale to nine digits: turning alone changes a transform's scale in its
// last bits, which would make every frame's outlines anew.
double keptScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return 1;
    const double unit = std::pow(10.0, std::floor(std::log10(scale)) - 8);
    return std::round(scale / unit) * unit;
}

// The outline a pen of `pen`'s width, caps and joins strokes `path` to, its
// curves flattened as finely as the painter would at `scale`: the path is
// stroked at that scale and the outline brought back.
QPainterPath strokeOutline(const QPainterPath& path, const QPen& pen, double scale)
{
    QPainterPathStroker stroker(pen);
    stroker.setWidth(pen.widthF() * scale);
    const QPainterPath outline = stroker.createStroke(QTransform::fromScale(scale, scale).map(path));
    return QTransform::fromScale(1 / scale, 1 / scale).map(outline);
}

// Whether a fill covers what is under it completely (seam strokes would
// otherwise show as darker lines).
bool opaque(const FillStyle& f, const ColorTransform& cx)
{
    if (f.type == FillStyle::Solid)
        return cx.apply(f.color).a == 255;
    if (!f.isGradient())
        return false;
    for (const GradientStop& s : f.gradient.stops)
        if (cx.apply(s.color).a != 255)
            return false;
    return true;
}

QImage transformedImage(const QImage& img, const ColorTransform& cx)
{
    if (cx.isIdentity())
        return img;
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const Rgba c = cx.apply(Rgba{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qAlpha(p))});
            line[x] = qRgba(c.r, c.g, c.b, c.a);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Qt's line breaking takes time that grows with the square of a word's
// length: words longer than any field shows get invisible break points, so a
// field of one endless word lays out as fast as prose.
QString withBreakOpportunities(const QString& markup)
{
    constexpr int kLongestWord = 64;
    QString out;
    out.reserve(markup.size() + markup.size() / kLongestWord);
    int run = 0;
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup[i];
        if (c == u'<') {
            const qsizetype end = markup.indexOf(u'>', i);
            const qsizetype stop = end < 0 ? markup.size() - 1 : end;
            out += QStringView(markup).mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestWord) {
            out += QChar(0x200B); // zero-width space
            run = 1;
        }
        if (c == u'&') {
            if (const qsizetype end = entityEnd(markup, i); end > i) {
                out += QStringView(markup).mid(i, end - i + 1);
                i = end;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString stripHtml(const QString& html)
{
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                break;
            const QString tag = html.mid(i + 1, end - i - 1).trimmed().toLower();
            if (tag.startsWith(u"br") || tag == u"/p" || tag == u"/li")
                out += u'\n';
            i = end;
        } else if (c == u'&') {
            const qsizetype end = entityEnd(html, i);
            const QString ent = end > i ? html.mid(i + 1, end - i - 1) : QString();
            static const std::pair<const char16_t*, char16_t> names[] = {
                {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00a0'}};
            bool done = false;
            for (const auto& [n, ch] : names)
                if (ent == QStringView(n)) {
                    out += QChar(ch);
                    i = end;
                    done = true;
                    break;
                }
            if (!done && ent.startsWith(u'#')) {
                bool ok = false;
                const uint v = ent.startsWith(u"#x") ? ent.mid(2).toUInt(&ok, 16) : ent.mid(1).toUInt(&ok);
                if (ok && v > 0 && v < 0x110000) {
                    out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&v), 1);
                    i = end;
                    done = true;
                }
            }
            if (!done)
                out += c;
        } else {
            out += c;
        }
    }
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

// The device font: what unnamed text, _sans and faces this machine lacks
// are drawn in (the face the player's text metrics are measured in).
const QString kDeviceSans = QStringLiteral("Noto Sans");

QString deviceFamily(const std::string& name)
{
    if (name == "_sans" || name.empty())
        return kDeviceSans;
    if (name == "_serif")
        return QStringLiteral("DejaVu Serif");
    if (name == "_typewriter")
        return QStringLiteral("DejaVu Sans Mono");
    return QString::fromStdString(name);
}

// A face by name, falling back to the device font when it is missing.
void setDeviceFamily(QFont& font, const std::string& name)
{
    font.setFamilies({deviceFamily(name), kDeviceSans});
}

// Nine-slice scaling of a sprite or button with a scaling grid: its shapes'
// points move so that the corners outside the grid keep their size, the
// edges stretch one way and the middle both ways.
struct NineSlice {
    QRectF bounds, grid;   // the object's own space, twips
    double sx = 1, sy = 1; // the size of its own scale
    QTransform toLocal;    // device to the object's own space
    QTransform placed;     // scaled own space to device: flips, translation and the parent's transform

    static double axis(double v, double lo, double hi, double gridLo, double gridHi, double scale)
    {
        const double shown = (hi - lo) * scale;
        const double before = std::clamp(gridLo - lo, 0.0, hi - lo), after = std::clamp(hi - gridHi, 0.0, hi - lo);
        // corners larger than what is shown shrink together
        const double k = before + after > shown && before + after > 0 ? shown / (before + after) : 1.0;
        const double middle = gridHi - gridLo, middleShown = std::max(0.0, shown - (before + after) * k);
        if (v <= gridLo)
            return lo * scale + (v - lo) * k;
        if (v >= gridHi)
            return lo * scale + shown - (hi - v) * k;
        return lo * scale + before * k + (middle > 0 ? (v - gridLo) * middleShown / middle : 0);
    }
    QPointF map(QPointF p) const
    {
        return {axis(p.x(), bounds.left(), bounds.right(), grid.left(), grid.right(), sx),
            axis(p.y(), bounds.top(), bounds.bottom(), grid.top(), grid.bottom(), sy)};
    }
    // A shape drawn with `m` (its device transform) moved into the placed space.
    ShapeGeometry apply(const ShapeGeometry& g, const QTransform& m) const
    {
        const QTransform local = m * toLocal;
        const QTransform fillScale = local * QTransform::fromScale(sx, sy);
        ShapeGeometry out = g;
        auto move = [&](std::vector<PathData>& paths) {
            for (PathData& d : paths)
                for (QPointF& p : d.points)
                    p = map(local.map(p));
        };
        for (ShapeLayer& l : out.layers) {
            move(l.fillPaths);
            move(l.linePaths);
            move(l.seamPaths);
            for (FillStyle& f : l.styles.fills)
                f.matrix = f.matrix * fillScale;
            for (LineStyle& ls : l.styles.lines)
                ls.fill.matrix = ls.fill.matrix * fillScale;
        }
        return out;
    }
};

} // namespace

struct Stage::RenderCache {
    // A line's outline for one pen at one scale.
    struct StrokeKey {
        const PathData* path;
        double width, miterLimit, scale;
        int cap, join;
        bool operator==(const StrokeKey&) const = default;
    };
    struct StrokeHash {
        std::size_t operator()(const StrokeKey& k) const
        {
            std::size_t h = std::hash<const void*>()(k.path);
            for (const double v : {k.width, k.miterLimit, k.scale})
                h = h * 1000003 ^ std::hash<double>()(v);
            return h * 1000003 ^ static_cast<std::size_t>(k.cap * 8 + k.join);
        }
    };
    std::unordered_map<const PathData*, QPainterPath> paths;
    // A script's drawing changes in place: an outline is kept with the line
    // it was made of, and made again when the line at that address differs.
    struct Stroke {
        PathData line;
        QPainterPath outline;
    };
    std::unordered_map<StrokeKey, Stroke, StrokeHash> strokes;
    std::map<std::pair<const Morph*, int>, ShapeGeometry> morphs;
    std::unordered_map<const Video*, std::unique_ptr<VideoDecoder>> videos;
    // A band's cache leaves video to the stage's own: a decoder goes through
    // its frames once, in order, whichever band asks first.
    std::shared_ptr<RenderCache> videoOwner;
    std::uint64_t parse = 0; // the stage's parse these addresses belong to
    // Layers and recoloured bitmaps, shared by the stage's cache with its
    // bands' (each band takes the stage's at every paint), so each is drawn
    // once a frame whatever the bands, and kept while nothing it shows changes.
    std::shared_ptr<PictureCache> pictures = std::make_shared<PictureCache>(kKeptPictureBytes);
    // Still objects' pictures, shared with the bands the same way.
    std::shared_ptr<PictureCache> stills = std::make_shared<PictureCache>(kStillPictureBytes);
    // What each object's picture would be drawn from, by the hash of its key,
    // at the frame being painted and the one before: only an object that
    // is the same at both gets a picture, so one that changes at every frame
    // is never drawn twice. Each band keeps its own.
    std::unordered_map<const DisplayObject*, std::size_t> seenNow, seenBefore;
    void beginFrame()
    {
        std::swap(seenNow, seenBefore);
        seenNow.clear();
    }
    std::mutex videoMutex;

    QImage videoPicture(const Video& v, int frame)
    {
        if (videoOwner)
            return videoOwner->videoPicture(v, frame);
        const std::lock_guard lock(videoMutex);
        auto& decoder = videos[&v];
        if (!decoder)
            decoder = std::make_unique<VideoDecoder>(v);
        return decoder->picture(v, frame);
    }
    // Streams come and go while the stage plays: a decoder is kept with the
    // stream it decodes, and one whose stream ended goes with it.
    struct FeedDecoder {
        std::weak_ptr<const FlvVideo> video;
        std::unique_ptr<VideoDecoder> decoder;
    };
    std::unordered_map<const FlvVideo*, FeedDecoder> feeds;

    QImage feedPicture(const std::shared_ptr<const FlvVideo>& v, int frame)
    {
        if (videoOwner)
            return videoOwner->feedPicture(v, frame);
        const std::lock_guard lock(videoMutex);
        std::erase_if(feeds, [](const auto& entry) { return entry.second.video.expired(); });
        FeedDecoder& entry = feeds[v.get()];
        if (!entry.decoder || entry.video.lock() != v) {
            entry.video = v;
            entry.decoder = std::make_unique<VideoDecoder>(*v);
        }
        return entry.decoder->picture(*v, frame);
    }

    // A script's drawing changes in place too: its paths are kept with the
    // data they were built from, and built again when that differs.
    struct Drawn {
        PathData data;
        bool evenOdd = false;
        QPainterPath path;
    };
    std::unordered_map<const PathData*, Drawn> drawn;
    const QPainterPath& drawnPath(const PathData& d, bool evenOdd)
    {
        auto it = drawn.find(&d);
        if (it != drawn.end() && it->second.evenOdd == evenOdd && it->second.data.ops == d.ops
            && it->second.data.points == d.points)
            return it->second.path;
        if (it == drawn.end()) {
            if (drawn.size() >= kMaxCachedStrokes)
                drawn.clear();
            it = drawn.emplace(&d, Drawn()).first;
        }
        it->second = Drawn{d, evenOdd, d.toPath(evenOdd ? Qt::OddEvenFill : Qt::WindingFill)};
        return it->second.path;
    }
    const QPainterPath& path(const PathData& d, bool evenOdd)
    {
        auto it = paths.find(&d);
        if (it == paths.end())
            it = paths.emplace(&d, d.toPath(evenOdd ? Qt::OddEvenFill : Qt::WindingFill)).first;
        return it->second;
    }
    const ShapeGeometry& morph(const Morph& m, int ratio)
    {
        auto key = std::make_pair(&m, ratio);
        auto it = morphs.find(key);
        if (it != morphs.end())
            return it->second;
        if (morphs.size() >= kMaxCachedMorphs) {
            // outlines point into the morph geometries: both go together
            morphs.clear();
            paths.clear();
            strokes.clear();
        }
        return morphs.emplace(key, m.geometryAt(ratio)).first->second;
    }
    const QPainterPath& stroke(const StrokeKey& key, const PathData& line, const QPen& pen)
    {
        auto it = strokes.find(key);
        if (it != strokes.end() && it->second.line.ops == line.ops && it->second.line.points == line.points)
            return it->second.outline;
        if (it != strokes.end()) {
            it->second = Stroke{line, strokeOutline(line.toPath(), pen, key.scale)};
            return it->second.outline;
        }
        // lines that go leave outlines nothing asks for again
        if (strokes.size() >= kMaxCachedStrokes)
            strokes.clear();
        return strokes.emplace(key, Stroke{line, strokeOutline(line.toPath(), pen, key.scale)}).first->second.outline;
    }
};

// A still object's picture as it is being made, kept apart in strata so
// that laying it on a frame comes out as drawing it there would, to the
// bit. Drawing a translucent pixel over another rounds each time; a
// picture laid over the frame would round what it holds once and the frame
// under it once more. So each fill, line or image is drawn alone into
// `scratch` and moved onto the stratum being gathered, which takes it as
// long as no pixel it partly covers holds something partly covered already
// (an opaque pixel below or above decides alone); otherwise a new stratum
// begins. Laid on the frame in order, each stratum writes every pixel once,
// as the drawing it holds did.
class Strata {
public:
    explicit Strata(QSize size) : scratch(size, QImage::Format_ARGB32_Premultiplied), m_size(size)
    {
        scratch.fill(Qt::transparent);
    }
    QImage scratch; // what the painter draws into

    // A drawing is about to reach at most `reach` (device pixels of the
    // scratch; empty: anywhere): the one before it is gathered first.
    void next(const QRectF& reach)
    {
        gather();
        m_dirty = reach.isEmpty() ? QRect(QPoint(), m_size) : reach.toAlignedRect().adjusted(-2, -2, 2, 2);
        m_dirty &= QRect(QPoint(), m_size);
    }
    // Drawn in ways that may write a pixel twice (a line a pixel wide is
    // drawn segment by segment): its picture cannot stand for it.
    void unsure() { m_unsure = true; }
    // The strata, or none when the picture cannot be kept exactly.
    std::vector<std::pair<QPoint, QImage>> finish()
    {
        gather();
        closeStratum();
        if (m_unsure || m_tooMuch)
            m_done.clear();
        return std::move(m_done);
    }

private:
    static bool partial(QRgb p) { return p != 0 && qAlpha(p) != 255; }
    // Qt's own rounding of a premultiplied pixel scaled by `a` / 255.
    static QRgb byteMul(QRgb x, uint a)
    {
        uint t = (x & 0xff00ff) * a;
        t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
        t &= 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
        x &= 0xff00ff00;
        return x | t;
    }

    void gather()
    {
        if (m_dirty.isEmpty())
            return;
        const QRect dirty = std::exchange(m_dirty, QRect());
        // the pixels this drawing wrote, and whether it can join the stratum
        m_visits += static_cast<std::size_t>(dirty.width()) * static_cast<std::size_t>(dirty.height());
        if (m_visits > kMaxVisits) {
            m_tooMuch = true;
            return;
        }
        uchar* const bits = const_cast<uchar*>(scratch.constBits());
        const qsizetype stride = scratch.bytesPerLine();
        const auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
        int left = dirty.right() + 1, right = -1, top = -1, bottom = -1;
        bool clash = false;
        for (int y = dirty.top(); y <= dirty.bottom(); ++y) {
            const QRgb* s = row(y);
            const QRgb* g = m_stratum.isNull() ? nullptr : reinterpret_cast<const QRgb*>(m_stratum.constScanLine(y));
            bool any = false;
            for (int x = dirty.left(); x <= dirty.right(); ++x) {
                if (!s[x])
                    continue;
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
                if (g && partial(s[x]) && partial(g[x]))
                    clash = true;
            }
            if (any) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0)
            return;
        const QRect drawn(QPoint(left, top), QPoint(right, bottom));
        if (clash)
            closeStratum();
        if (m_stratum.isNull()) {
            m_stratum = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
            if (m_stratum.isNull()) {
                m_tooMuch = true;
                return;
            }
            m_stratum.fill(Qt::transparent);
            m_gathered = QRect();
        }
        for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
            QRgb* s = row(y);
            auto* g = reinterpret_cast<QRgb*>(m_stratum.scanLine(y));
            for (int x = drawn.left(); x <= drawn.right(); ++x) {
                if (!s[x])
                    continue;
                // over an opaque pixel the result is opaque whatever lies below
                g[x] = qAlpha(s[x]) == 255 || !g[x] ? s[x] : s[x] + byteMul(g[x], 255 - qAlpha(s[x]));
                s[x] = 0;
            }
        }
        m_gathered |= drawn;
    }
    void closeStratum()
    {
        if (!m_stratum.isNull() && !m_gathered.isEmpty())
            m_done.emplace_back(m_gathered.topLeft(), m_stratum.copy(m_gathered));
        m_stratum = QImage();
    }

    // Past this many pixels looked at, a picture costs more to make than it saves.
    static constexpr std::size_t kMaxVisits = std::size_t(32) << 20;
    QSize m_size;
    QRect m_dirty;
    QImage m_stratum;
    QRect m_gathered;
    std::vector<std::pair<QPoint, QImage>> m_done;
    std::size_t m_visits = 0;
    bool m_unsure = false, m_tooMuch = false;
};

class StageRenderer {
public:
    StageRenderer(const Stage& stage, QPainter& painter, const RenderOptions& options, const QTransform& view)
        : StageRenderer(stage, painter, options, view, stage.renderCache())
    {}
    StageRenderer(const Stage& stage, QPainter& painter, const RenderOptions& options, const QTransform& view,
        Stage::RenderCache& cache)
        : m_stage(stage), m_movie(&stage.movie()), m_p(painter), m_opt(options), m_cache(cache),
          m_viewScale(scaleOf(view) * 20.0), m_view(view)
    {
        m_clock.start();
    }

    void renderChildren(const DisplayObject& parent, const QTransform& m, const ColorTransform& cx, int depth);
    // A level's own drawing (scripts draw on _root too), under what it holds.
    void renderLevel(const DisplayObject& level, const QTransform& m, const ColorTransform& cx)
    {
        drawDrawing(level, m, cx);
        renderChildren(level, m, cx, 0);
    }
    // `mask`: the outline shapes a mask, where a text field is its glyphs
    // rather than its box.
    QPainterPath outline(const DisplayObject& o, const QTransform& m, int depth, bool mask = false);
    QRectF bounds(const DisplayObject& o, const QTransform& m, int depth, bool padded = true);
    QPainterPath characterOutline(const Character* c, int ratio, const QTransform& m, int depth);
    // Whether `point` falls inside what `o` fills, tested against each fill's
    // own cached path in the object's space: no outlines are united or drawn.
    bool hits(const DisplayObject& o, const QTransform& m, QPointF point, int depth);
    bool characterHits(const Character* c, int ratio, const QTransform& m, QPointF point, int depth);
    std::optional<Stage::FieldLink> fieldLink(const DisplayObject& field, QPointF local);
    void drawContent(const DisplayObject& o, const QTransform& m, const ColorTransform& cx)
    {
        DefinitionsOf definitions(*this, o);
        renderContent(o, m, cx, 0);
    }
    bool inLayer = false;

    // A renderer drawing into a picture of its own (`lp` at the picture's
    // corner) as this one draws; `layered`: the picture is a layer.
    StageRenderer into(QPainter& lp, bool layered) const
    {
        lp.setRenderHint(QPainter::Antialiasing, m_opt.antialias);
        lp.setRenderHint(QPainter::TextAntialiasing, m_opt.antialias);
        lp.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps);
        StageRenderer sub(m_stage, lp, m_opt, QTransform(), m_cache);
        sub.m_viewScale = m_viewScale;
        sub.inLayer = layered;
        return sub;
    }
    // Objects that stayed as they were are drawn from kept pictures.
    bool keepStills = false;
    // The whole picture in the device's pixels when the device holds only a
    // band of it; null when the device is the whole picture.
    QRect m_frame;
    std::size_t m_outlineVisits = 0;
    // Characters, bitmaps and fonts come from the movie an object was
    // defined in (a loaded or imported one, else the Stage's own).
    const Movie* useDefinitionsOf(const DisplayObject& o)
    {
        const Movie* was = m_movie;
        m_movie = o.sourceMovie() ? o.sourceMovie() : &m_stage.movie();
        return was;
    }
    struct DefinitionsOf {
        DefinitionsOf(StageRenderer& r, const DisplayObject& o) : renderer(r), was(r.useDefinitionsOf(o)) {}
        ~DefinitionsOf() { renderer.m_movie = was; }
        DefinitionsOf(const DefinitionsOf&) = delete;
        DefinitionsOf& operator=(const DefinitionsOf&) = delete;
        StageRenderer& renderer;
        const Movie* was;
    };
    const NineSlice* m_nine = nullptr; // while drawing inside an object with a scaling grid

private:
    bool stopped();
    void renderObject(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth);
    void renderContent(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth);
    void renderLayered(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth);
    bool renderStill(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth);
    bool stillCandidate(
        const DisplayObject& o, const QTransform& m, int depth, bool top, int& nodes, double& pad, QRectF& reach);
    void renderScrolled(
        const DisplayObject& o, const QRectF& window, const QTransform& m, const ColorTransform& cx, int depth);
    // The stage pixel nearest to a device coordinate.
    double wholePixel(double v) const
    {
        const double shift = m_opt.antialias ? 0.0 : kAliasedShift;
        return std::floor(v + shift + 0.5) - shift;
    }
    // Where a picture goes: its samples are taken at the centres of the
    // stage's own pixels, which aliased drawing moves a little (see renderHere).
    QTransform pictureTransform(const QTransform& m) const
    {
        const double shift = m_opt.antialias ? 0.0 : kAliasedShift;
        return QTransform::fromScale(20, 20) * m * QTransform::fromTranslate(shift, shift);
    }
    bool blendBelow(const QImage& layer, QPoint at, BlendMode bm);
    bool layerKey(PictureKey& key, const DisplayObject& o, const QTransform& toLayer, QSize size,
        const ColorTransform& cx, int depth) const;
    bool writeState(PictureKey& key, const DisplayObject& o, bool top, int depth) const;
    QImage recoloured(const QImage& img, const ColorTransform& cx);
    bool offDevice(const ShapeGeometry& g, const QTransform& m) const;
    void drawGeometry(const ShapeGeometry& g, const QTransform& m, const ColorTransform& cx);
    void drawDrawing(const DisplayObject& o, const QTransform& m, const ColorTransform& cx);
    void renderNineSliced(
        const DisplayObject& o, const QRectF& grid, const QTransform& m, const ColorTransform& cx, int depth);
    const QPainterPath& pathOf(const PathData& d, bool evenOdd);
    // `deviceOutline`: what the brush will fill, in device pixels, if known;
    // a gradient is then painted only where the outline may reach.
    QBrush brushFor(const FillStyle& f, const ColorTransform& cx, const QRectF& deviceArea,
        const QPainterPath* deviceOutline = nullptr);
    void fillPath(const QPainterPath& path, const FillStyle& f, const QTransform& m, const ColorTransform& cx);
    void extendEdges(const QImage& img);
    void drawBitmap(const Bitmap& b, const QTransform& m, const ColorTransform& cx);
    void drawVideo(const Video& v, int frame, const QTransform& m, const ColorTransform& cx);
    void drawFeed(const VideoFeed& feed, const Video& shownBy, const QTransform& m, const ColorTransform& cx);
    void drawText(const Text& t, const QTransform& m, const ColorTransform& cx);
    // `html`: the text is markup (the field's own flag, or script formats drawn as markup).
    // `field` holds where the text is scrolled to and what of it is selected.
    void drawEditText(const DisplayObject& field, const EditText& e, const QString& text, bool html,
        const QTransform& m, const ColorTransform& cx);
    void drawOutlineText(const DisplayObject& field, const EditText& e, const QString& text, bool html,
        const Font* font, const QTransform& m, const ColorTransform& cx);
    TextLayout outlineLayout(const EditText& e, const QString& text, bool html, const Font* font, bool device = false);
    void drawCaret(const DisplayObject& field, const EditText& e, const QString& text, bool html, const Font* font,
        bool embedded, const QTransform& m, const ColorTransform& cx);
    QFont deviceFieldFont(const EditText& e, const Font* font) const;
    void drawHtmlText(const DisplayObject& field, const EditText& e, const QString& html, const QFont& font,
        const QRectF& box, const QTransform& m, const ColorTransform& cx);
    void setHtmlDocument(QTextDocument& doc, const EditText& e, const QString& html, const QFont& font,
        const QRectF& box, Rgba color) const;

    const Stage& m_stage;
    const Movie* m_movie; // whose definitions the object being drawn uses
    QPainter& m_p;
    const RenderOptions& m_opt;
    Stage::RenderCache& m_cache;
    double m_viewScale;
    QTransform m_view; // stage twips to the device
    QElapsedTimer m_clock;
    bool m_stopped = false;
    int m_checks = 0;
    bool m_uncachedPaths = false; // geometry made for one draw: its addresses are not kept
    bool m_drawnPaths = false;    // a script's drawing, kept by what it holds
    int m_clipped = 0;            // masks or a scroll window cut what is drawn now
    QPainterPath m_scratchPath;
    Strata* m_strata = nullptr; // while a still picture is made
    // A drawing about to reach at most `reach` in device pixels (empty: anywhere).
    void drawing(const QRectF& reach = QRectF())
    {
        if (m_strata)
            m_strata->next(reach);
    }
    void drawingWithThinPen()
    {
        if (m_strata) {
            m_strata->next(QRectF());
            m_strata->unsure();
        }
    }
};

bool StageRenderer::stopped()
{
    if (m_stopped)
        return true;
    // A program asked to close does not wait for its last picture.
    if ((m_opt.cancel && m_opt.cancel->load(std::memory_order_relaxed)) || platform::terminationRequested())
        m_stopped = true;
    else if (m_opt.timeLimitMs > 0 && (++m_checks & 15) == 0 && m_clock.elapsed() > m_opt.timeLimitMs)
        m_stopped = true;
    return m_stopped;
}

void StageRenderer::renderChildren(
    const DisplayObject& parent, const QTransform& m, const ColorTransform& cx, int depth)
{
    if (depth > kMaxRenderDepth)
        return;
    struct Mask {
        int clipDepth;
        QPainterPath path;
    };
    std::vector<Mask> masks;
    for (const auto& [d, child] : parent.children()) {
        if (stopped())
            return;
        const int depthHere = d;
        std::erase_if(masks, [depthHere](const Mask& k) { return k.clipDepth < depthHere; });
        const QTransform cm = child->matrix() * m;
        if (child->clipDepth() > 0) {
            masks.push_back({child->clipDepth(), outline(*child, cm, depth + 1, true)});
            continue;
        }
        if (!child->visible() || child->isScriptMask())
            continue;
        const auto scriptMask = child->scriptMask();
        if (masks.empty() && !scriptMask) {
            renderObject(*child, cm, cx.after(child->colorTransform()), depth + 1);
            continue;
        }
        m_p.save();
        m_p.resetTransform();
        for (const Mask& k : masks)
            m_p.setClipPath(k.path, Qt::IntersectClip);
        if (scriptMask) {
            // A mask may sit anywhere in the tree: its outline goes through its own parents.
            m_p.setClipPath(
                outline(*scriptMask, scriptMask->worldMatrix() * m_view, depth + 1, true), Qt::IntersectClip);
        }
        ++m_clipped;
        renderObject(*child, cm, cx.after(child->colorTransform()), depth + 1);
        --m_clipped;
        m_p.restore();
    }
}

void StageRenderer::renderObject(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth)
{
    DefinitionsOf definitions(*this, o);
    const BlendMode bm = o.blendMode();
    if (!o.filters().empty() || o.cacheAsBitmap() || (bm != BlendMode::Normal && bm != BlendMode::Layer)
        || (bm == BlendMode::Layer && !o.children().empty())) {
        renderLayered(o, m, cx, depth);
        return;
    }
    if (const auto& bg = o.opaqueBackground()) {
        // drawn in place, the background covers the object's own bounds
        m_p.save();
        m_p.resetTransform();
        drawing();
        m_p.fillRect(bounds(o, m, depth, false), QColor(bg->r, bg->g, bg->b));
        m_p.restore();
    }
    if (keepStills && renderStill(o, m, cx, depth))
        return;
    renderContent(o, m, cx, depth);
}

void StageRenderer::renderLayered(const DisplayObject& o, const QTransform& place, const ColorTransform& cx, int depth)
{
    const BlendMode bm = o.blendMode();
    if ((bm == BlendMode::Alpha || bm == BlendMode::Erase) && !inLayer)
        return; // these only cut into a layer below them
    // A cached object's bitmap (filters cache it too) starts at the whole
    // pixel nearest its bounds' corner, its content keeping its place within
    // the bitmap: the content moves by less than half a pixel. A blend alone
    // draws in place.
    const bool cached = o.cacheAsBitmap() || !o.filters().empty();
    const QRectF exact = bounds(o, place, depth, false);
    const QPointF snap = !cached || exact.isNull()
                             ? QPointF()
                             : QPointF(wholePixel(exact.left()), wholePixel(exact.top())) - exact.topLeft();
    const QTransform m = place * QTransform::fromTranslate(snap.x(), snap.y());
    int pad = 0;
    for (const Filter& f : o.filters())
        pad += filters::padding(f, m_viewScale);
    // Painted in bands, a layer is cut to the whole picture, not to the band:
    // every band then finds the one layer the first of them drew.
    const QRect device = !m_frame.isNull() ? m_frame
                         : m_p.device()    ? QRect(0, 0, m_p.device()->width(), m_p.device()->height())
                                           : QRect();
    const QRect own = touchedPixels(bounds(o, m, depth));
    QRect area = own.adjusted(-pad, -pad, pad, pad);
    area = area.intersected(device.adjusted(-pad, -pad, pad, pad));
    if (area.isEmpty())
        return;
    if (area.width() > kMaxLayerSide || area.height() > kMaxLayerSide
        || static_cast<qint64>(area.width()) * area.height() > kMaxLayerPixels) {
        // too large to filter in reasonable time and memory: drawn plainly
        if (bm != BlendMode::Alpha && bm != BlendMode::Erase)
            renderContent(o, m, cx, depth);
        return;
    }
    const QTransform toLayer = m * QTransform::fromTranslate(-area.left(), -area.top());
    const auto draw = [&] {
        KeptPicture drawn;
        QImage& layer = drawn.image;
        layer = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return drawn;
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            StageRenderer sub = into(lp, true);
            if (const auto& bg = o.opaqueBackground(); bg && !exact.isNull()) {
                const QPointF corner = exact.topLeft() + snap - QPointF(area.topLeft());
                lp.fillRect(QRectF(corner, QSizeF(std::ceil(exact.width()), std::ceil(exact.height()))),
                    QColor(bg->r, bg->g, bg->b));
            }
            sub.renderContent(o, toLayer, cx, depth);
            drawn.complete = !sub.m_stopped;
        }
        for (const Filter& f : o.filters())
            filters::apply(layer, f, m_viewScale, own.topLeft() - area.topLeft());
        return drawn;
    };
    PictureKey key;
    const KeptPicture kept =
        layerKey(key, o, toLayer, area.size(), cx, depth) ? m_cache.pictures->find(key, draw) : draw();
    const QImage& layer = kept.image;
    if (layer.isNull())
        return;
    QPainter::CompositionMode mode = compositionOf(bm);
    switch (bm) {
    case BlendMode::Alpha:
        if (blendBelow(layer, area.topLeft(), bm))
            return;
        mode = QPainter::CompositionMode_DestinationIn;
        break;
    case BlendMode::Subtract:
    case BlendMode::Invert:
        if (blendBelow(layer, area.topLeft(), bm))
            return;
        break; // nothing to read below: drawn normally
    default: break;
    }
    m_p.save();
    m_p.resetTransform();
    m_p.setCompositionMode(mode);
    m_p.drawImage(area.topLeft(), layer);
    m_p.restore();
}

// Subtract, invert and alpha have no composition mode of their own: they
// read the pixels below, which only an image device has, blend them with the
// layer and put the result back through the painter, so clips still hold.
bool StageRenderer::blendBelow(const QImage& layer, QPoint at, BlendMode bm)
{
    QPaintDevice* device = m_p.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage& target = *static_cast<QImage*>(device);
    if (target.format() != QImage::Format_ARGB32_Premultiplied || target.devicePixelRatio() != 1.0)
        return false;
    QImage result = target.copy(QRect(at, layer.size()));
    for (int y = 0; y < result.height(); ++y) {
        auto* below = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* above = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < result.width(); ++x)
            below[x] = blendPixel(below[x], above[x], bm);
    }
    m_p.save();
    m_p.resetTransform();
    m_p.setCompositionMode(QPainter::CompositionMode_Source);
    m_p.drawImage(at, result);
    m_p.restore();
    return true;
}

namespace {

void writeNumber(PictureKey& key, std::int64_t v)
{
    key.add(static_cast<std::uint64_t>(v));
}

void writeColor(PictureKey& key, Rgba c)
{
    writeNumber(key, c.r << 24 | c.g << 16 | c.b << 8 | c.a);
}

void writeTransform(PictureKey& key, const QTransform& t)
{
    for (const double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        key.add(v);
}

void writeColorTransform(PictureKey& key, const ColorTransform& cx)
{
    for (const double v : {cx.rm, cx.gm, cx.bm, cx.am, cx.ra, cx.ga, cx.ba, cx.aa})
        key.add(v);
}

// A script's pixels by what they are now: an image's key changes whenever
// its pixels are written.
void writeImage(PictureKey& key, const QImage* img)
{
    key.add(img);
    writeNumber(key, img ? static_cast<std::int64_t>(img->cacheKey()) : 0);
}

void writeStops(PictureKey& key, const std::vector<GradientStop>& stops)
{
    writeNumber(key, static_cast<std::int64_t>(stops.size()));
    for (const GradientStop& s : stops) {
        key.add(s.position);
        writeColor(key, s.color);
    }
}

void writeFill(PictureKey& key, const FillStyle& f)
{
    writeNumber(key, f.type);
    writeColor(key, f.color);
    writeTransform(key, f.matrix);
    writeNumber(key, static_cast<int>(f.gradient.spread) << 1 | (f.gradient.linearRgb ? 1 : 0));
    key.add(f.gradient.focal);
    writeStops(key, f.gradient.stops);
    writeNumber(key, f.bitmapId);
    writeImage(key, f.pixels.get());
}

void writePaths(PictureKey& key, const std::vector<PathData>& paths)
{
    writeNumber(key, static_cast<std::int64_t>(paths.size()));
    for (const PathData& d : paths) {
        writeNumber(key, static_cast<std::int64_t>(d.ops.size()));
        for (const PathData::Op op : d.ops)
            writeNumber(key, op);
        for (const QPointF& p : d.points) {
            key.add(p.x());
            key.add(p.y());
        }
    }
}

void writeGeometry(PictureKey& key, const ShapeGeometry& g)
{
    writeNumber(key, g.evenOdd ? 1 : 0);
    writeNumber(key, static_cast<std::int64_t>(g.layers.size()));
    for (const ShapeLayer& l : g.layers) {
        writeNumber(key, static_cast<std::int64_t>(l.styles.fills.size()));
        for (const FillStyle& f : l.styles.fills)
            writeFill(key, f);
        writeNumber(key, static_cast<std::int64_t>(l.styles.lines.size()));
        for (const LineStyle& ls : l.styles.lines) {
            key.add(ls.width);
            writeColor(key, ls.color);
            writeNumber(key, static_cast<int>(ls.startCap) | static_cast<int>(ls.endCap) << 4
                                 | static_cast<int>(ls.join) << 8 | ls.noHScale << 12 | ls.noVScale << 13
                                 | ls.pixelHinting << 14 | ls.noClose << 15 | ls.hasFill << 16);
            key.add(ls.miterLimit);
            writeFill(key, ls.fill);
        }
        writePaths(key, l.fillPaths);
        writePaths(key, l.linePaths);
        writePaths(key, l.seamPaths);
    }
}

void writeFilter(PictureKey& key, const Filter& f)
{
    writeNumber(key, static_cast<int>(f.kind));
    writeColor(key, f.color);
    writeColor(key, f.highlight);
    for (const double v : {f.blurX, f.blurY, f.angle, f.distance, f.strength, f.divisor, f.bias, f.scaleX, f.scaleY})
        key.add(v);
    writeNumber(key, f.inner | f.knockout << 1 | f.compositeSource << 2 | f.onTop << 3 | f.clamp << 4
                         | f.preserveAlpha << 5 | static_cast<int>(f.edge) << 6);
    for (const int v : {f.passes, f.matrixX, f.matrixY, f.mapX, f.mapY, f.componentX, f.componentY})
        writeNumber(key, v);
    writeStops(key, f.gradient);
    writeNumber(key, static_cast<std::int64_t>(f.matrix.size()));
    for (const float v : f.matrix)
        key.add(static_cast<double>(v));
    writeImage(key, f.map.get());
}

} // namespace

// A layer is found again by everything its pixels come from: how it lands
// on the device (its transform, bar a translation by whole pixels, and its
// size, which tells where the picture's edge cut it), the colour transform
// and quality it is drawn with, and the state of the object and all it holds.
bool StageRenderer::layerKey(PictureKey& key, const DisplayObject& o, const QTransform& toLayer, QSize size,
    const ColorTransform& cx, int depth) const
{
    writeNumber(key, 1); // a layer
    key.add(m_viewScale);
    writeNumber(key, (m_opt.antialias ? 1 : 0) | (m_opt.smoothBitmaps ? 2 : 0));
    writeNumber(key, depth);
    writeNumber(key, size.width());
    writeNumber(key, size.height());
    writeColorTransform(key, cx);
    for (const double v :
        {toLayer.m11(), toLayer.m12(), toLayer.m13(), toLayer.m21(), toLayer.m22(), toLayer.m23(), toLayer.m33()})
        key.add(v);
    key.add(std::round(toLayer.dx() * kLayerPlaces));
    key.add(std::round(toLayer.dy() * kLayerPlaces));
    return writeState(key, o, true, depth);
}

// What renderContent, and all it calls, reads of an object and of what it
// holds, written into `key`: whatever is drawn from must be written here,
// or a kept layer would outlive a change. The object's own place and colour
// transform are its parent's to write (or the layer's, for the top one).
// False for what cannot be kept: a tree too deep to draw, or a script's mask
// (which may hang anywhere in the tree, outside the layer).
bool StageRenderer::writeState(PictureKey& key, const DisplayObject& o, bool top, int depth) const
{
    if (depth > kMaxRenderDepth || (!top && o.scriptMask()))
        return false;
    const Movie& from = o.sourceMovie() ? *o.sourceMovie() : m_stage.movie();
    writeNumber(key, 0xb0); // an object starts
    key.add(from.serial());
    key.add(o.character());
    writeNumber(key, static_cast<int>(o.kind()) | static_cast<int>(o.blendMode()) << 8 | o.visible() << 16
                         | o.isScriptMask() << 17 | o.cacheAsBitmap() << 18 | o.isLoadedRoot() << 19
                         | o.smoothing() << 20 | static_cast<int>(o.buttonState()) << 24);
    writeNumber(key, o.ratio());
    writeNumber(key, o.clipDepth());
    writeNumber(key, static_cast<std::int64_t>(o.filters().size()));
    for (const Filter& f : o.filters())
        writeFilter(key, f);
    writeNumber(key, o.opaqueBackground() ? 1 : 0);
    if (o.opaqueBackground())
        writeColor(key, *o.opaqueBackground());
    writeNumber(key, o.scrollRect() ? 1 : 0);
    if (o.scrollRect())
        for (const double v :
            {o.scrollRect()->x(), o.scrollRect()->y(), o.scrollRect()->width(), o.scrollRect()->height()})
            key.add(v);
    if (top && (o.kind() == DisplayObject::Kind::Sprite || o.kind() == DisplayObject::Kind::Button) && !o.isLoadedRoot()
        && from.scalingGrid(o.characterId()))
        writeTransform(key, o.matrix()); // a scaling grid scales by the object's own scale
    writeNumber(key, o.drawing() ? 1 : 0);
    if (const ClipDrawing* d = o.drawing()) {
        writeGeometry(key, d->geometry);
        for (const double v : {d->pen.x(), d->pen.y(), d->fillStart.x(), d->fillStart.y()})
            key.add(v);
        writeNumber(key, d->fillLayer);
        writeNumber(key, d->lineLayer);
        writeNumber(key, d->hasLine ? 1 : 0);
    }
    writeImage(key, o.surface() ? &o.surface()->image : nullptr);
    writeNumber(key, o.feed() ? 1 : 0);
    if (o.feed()) {
        key.add(o.feed()->video.get());
        writeNumber(key, o.feed()->frame);
    }
    if (o.kind() == DisplayObject::Kind::EditText) {
        key.add(o.text());
        if (!o.fieldFormats().empty())
            key.add(formattedFieldHtml(o.text().left(kMaxFieldHtmlChars), o.fieldFormats(), o.charFormats()));
        for (const int v : {o.scrollLine(), o.selectionAnchor(), o.caret()})
            writeNumber(key, v);
        key.add(o.hscroll());
    }
    writeNumber(key, static_cast<std::int64_t>(o.children().size()));
    for (const auto& [d, child] : o.children()) {
        writeNumber(key, d);
        writeTransform(key, child->matrix());
        writeColorTransform(key, child->colorTransform());
        if (!writeState(key, *child, false, depth + 1))
            return false;
    }
    return true;
}

// Whether an object's picture may be kept whole, and how far past its
// bounds its lines may reach (device pixels, in `pad`). What it holds must
// draw the same into a picture of its own as onto the frame: nothing in it
// blends with what lies below it, is filtered or kept as a layer (whose
// picture reaches past the bounds), or is masked by a script (whose mask
// may hang outside it).
bool StageRenderer::stillCandidate(
    const DisplayObject& o, const QTransform& m, int depth, bool top, int& nodes, double& pad, QRectF& reach)
{
    if (depth > kMaxRenderDepth || ++nodes > kMaxStillNodes)
        return false;
    if (!top
        && ((o.blendMode() != BlendMode::Normal && o.blendMode() != BlendMode::Layer) || !o.filters().empty()
            || o.cacheAsBitmap() || o.scriptMask() || o.isScriptMask()))
        return false;
    // A video's picture changes as it plays. Fields and buttons are drawn
    // as usual: kept, some of them came out other than drawn in place.
    if (o.kind() == DisplayObject::Kind::Video || o.kind() == DisplayObject::Kind::EditText
        || o.kind() == DisplayObject::Kind::Button)
        return false;
    DefinitionsOf definitions(*this, o);
    // A scaling grid moves points, not pixels.
    if ((o.kind() == DisplayObject::Kind::Sprite || o.kind() == DisplayObject::Kind::Button) && !o.isLoadedRoot()
        && m_movie->scalingGrid(o.characterId()))
        return false;
    // Where it draws is found from what it draws, not from the bounds its
    // definitions state: a movie may state less than its outlines cover.
    const auto extend = [&](const QRectF& local, const QTransform& t) {
        reach = reach.isNull() ? t.mapRect(local) : reach.united(t.mapRect(local));
    };
    const auto geometryReach = [&](const ShapeGeometry& g) {
        for (const ShapeLayer& layer : g.layers) {
            for (const PathData& d : layer.fillPaths)
                if (!d.empty())
                    extend(d.bounds(), m);
            for (const PathData& d : layer.linePaths)
                if (!d.empty())
                    extend(d.bounds(), m);
        }
        const double scale = scaleOf(m);
        const double axis = std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
        for (const ShapeLayer& layer : g.layers)
            for (const LineStyle& ls : layer.styles.lines) {
                const double width = std::max({1.0, ls.width * scale, ls.width * axis, ls.width / 20.0 * m_viewScale});
                const double joins = ls.join == LineStyle::Join::Miter ? std::max(1.5, ls.miterLimit) : 1.5;
                pad = std::max(pad, width * joins / 2 + 2);
            }
    };
    if (const ClipDrawing* d = o.drawing())
        geometryReach(d->geometry);
    if (const auto& bg = o.opaqueBackground(); bg && !top)
        extend(bounds(o, m, depth, false), QTransform());
    const Character* c = o.character();
    switch (o.kind()) {
    case DisplayObject::Kind::Shape: geometryReach(static_cast<const Shape*>(c)->geometry); break;
    case DisplayObject::Kind::Morph: geometryReach(m_cache.morph(*static_cast<const Morph*>(c), o.ratio())); break;
    case DisplayObject::Kind::Bitmap: {
        const QImage& img = o.surface() ? o.surface()->image : static_cast<const Bitmap*>(c)->image();
        extend(QRectF(0, 0, img.width() * 20.0, img.height() * 20.0), m);
        break;
    }
    case DisplayObject::Kind::Text: {
        const Text* t = static_cast<const Text*>(c);
        for (const TextRun& run : t->runs) {
            const Font* font = m_movie->font(run.fontId);
            if (!font)
                continue;
            const double s = run.height / font->emSize;
            for (const TextRun::Glyph& g : run.glyphs) {
                const auto index = static_cast<std::size_t>(g.index);
                if (g.index < 0)
                    continue;
                if (index < font->glyphs.size() && !font->glyphs[index].empty())
                    extend(font->glyphs[index].bounds(), QTransform(s, 0, 0, s, g.x, run.y) * t->matrix * m);
                else if (index < font->codes.size() && font->codes[index] > ' ')
                    return false; // a device font's glyph reaches where its font says
            }
        }
        break;
    }
    default: break;
    }
    for (const auto& [d, child] : o.children())
        if (!stillCandidate(*child, child->matrix() * m, depth + 1, false, nodes, pad, reach))
            return false;
    return true;
}

// An object that lands on the device as it did at the frame before (moved
// by whole pixels at most) is drawn from the picture kept of it, it and all
// it holds: the unit kept is the topmost object that stayed, so a still
// sprite is one picture however many shapes it holds, and one that changes
// leaves its still children to be kept one by one. The picture is found by
// everything it is drawn from (layerKey): a change to any of it is another
// picture. False when the object is drawn as usual.
bool StageRenderer::renderStill(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth)
{
    // Under a mask or window the picture would be cut by a clip laid over
    // it rather than drawn under it; a scaling grid moves points, not pixels.
    if (m_clipped > 0 || m_nine || o.scriptMask() || o.isScriptMask())
        return false;
    // A lone bitmap is one image already: its picture would cost as much to
    // lay as the bitmap does to draw, and its making more.
    if (o.kind() == DisplayObject::Kind::Bitmap)
        return false;
    const QPaintDevice* target = m_p.device();
    // Pixels are laid one to one: a device that scales them draws as usual.
    if (!target || target->devicePixelRatio() != 1.0)
        return false;
    int nodes = 0;
    double pad = 2;
    QRectF reach;
    if (!stillCandidate(o, m, depth, true, nodes, pad, reach))
        return false;
    // Cut to the whole picture, not the band, as a layer is: every band
    // finds the one picture.
    const QRect device = !m_frame.isNull() ? m_frame : QRect(0, 0, target->width(), target->height());
    const int margin = static_cast<int>(std::ceil(pad));
    const QRect area = touchedPixels(reach).adjusted(-margin, -margin, margin, margin) & device;
    if (area.isEmpty()
        || static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4
               > kStillPictureBytes / 4)
        return false;
    const QTransform toPicture = m * QTransform::fromTranslate(-area.left(), -area.top());
    PictureKey key;
    writeNumber(key, 3); // a still object
    if (!layerKey(key, o, toPicture, area.size(), cx, depth))
        return false;
    const std::size_t hash = key.hash();
    m_cache.seenNow[&o] = hash;
    const auto before = m_cache.seenBefore.find(&o);
    if (before == m_cache.seenBefore.end() || before->second != hash)
        return false;
    const KeptPicture kept = m_cache.stills->find(key, [&] {
        // none kept (drawn as usual from then on) when it cannot stand for
        // the drawing exactly
        KeptPicture drawn;
        Strata strata(area.size());
        if (strata.scratch.isNull())
            return drawn;
        QPainter lp(&strata.scratch);
        StageRenderer sub = into(lp, inLayer);
        sub.m_strata = &strata;
        sub.renderContent(o, toPicture, cx, depth);
        lp.end();
        drawn.strata = strata.finish();
        drawn.complete = !sub.m_stopped;
        return drawn;
    });
    if (kept.strata.empty())
        return false;
    m_p.save();
    m_p.resetTransform();
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const auto& [at, stratum] : kept.strata)
        m_p.drawImage(area.topLeft() + at, stratum);
    m_p.restore();
    return true;
}

// A bitmap recoloured by a colour transform is kept, by the image's key
// (which changes when a script writes its pixels) and the transform.
QImage StageRenderer::recoloured(const QImage& img, const ColorTransform& cx)
{
    if (cx.isIdentity() || img.isNull())
        return img;
    PictureKey key;
    writeNumber(key, 2); // a recoloured image
    writeNumber(key, static_cast<std::int64_t>(img.cacheKey()));
    writeColorTransform(key, cx);
    return m_cache.pictures
        ->find(key,
            [&] {
                KeptPicture made;
                made.image = transformedImage(img, cx);
                return made;
            })
        .image;
}

void StageRenderer::renderContent(const DisplayObject& o, const QTransform& m, const ColorTransform& cx, int depth)
{
    const Character* c = o.character();
    switch (o.kind()) {
    case DisplayObject::Kind::Root:
        drawDrawing(o, m, cx);
        renderChildren(o, m, cx, depth);
        break;
    case DisplayObject::Kind::Sprite:
    case DisplayObject::Kind::Button:
        if (const auto& window = o.scrollRect(); window && o.kind() == DisplayObject::Kind::Sprite) {
            renderScrolled(o, *window, m, cx, depth);
            break;
        }
        drawDrawing(o, m, cx);
        if (const QRectF* grid = o.isLoadedRoot() ? nullptr : m_movie->scalingGrid(o.characterId()))
            renderNineSliced(o, *grid, m, cx, depth);
        else
            renderChildren(o, m, cx, depth);
        break;
    case DisplayObject::Kind::Shape: drawGeometry(static_cast<const Shape*>(c)->geometry, m, cx); break;
    case DisplayObject::Kind::Morph:
        drawGeometry(m_cache.morph(*static_cast<const Morph*>(c), o.ratio()), m, cx);
        break;
    case DisplayObject::Kind::Bitmap:
        if (const BitmapSurface* s = o.surface()) {
            // a script's pixels, as they are now
            if (!s->image.isNull()) {
                m_p.setTransform(pictureTransform(m));
                m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps && o.smoothing());
                drawing();
                m_p.drawImage(QPointF(0, 0), recoloured(s->image, cx));
            }
        } else {
            drawBitmap(*static_cast<const Bitmap*>(c), m, cx);
        }
        break;
    case DisplayObject::Kind::Video:
        // An attached stream replaces what the movie's own frames show.
        if (const VideoFeed* feed = o.feed())
            drawFeed(*feed, *static_cast<const Video*>(c), m, cx);
        else
            drawVideo(*static_cast<const Video*>(c), o.ratio(), m, cx);
        break;
    case DisplayObject::Kind::Text: drawText(*static_cast<const Text*>(c), m, cx); break;
    case DisplayObject::Kind::EditText:
        if (const auto* e = static_cast<const EditText*>(c); (!o.fieldFormats().empty() || e->html) && !e->password)
            // Script formats are drawn as the field's markup.
            drawEditText(o, *e,
                formattedFieldHtml(o.text().left(kMaxFieldHtmlChars), o.fieldFormats(), o.charFormats()), true, m, cx);
        else
            drawEditText(o, *e, o.text(), e->html, m, cx);
        break;
    case DisplayObject::Kind::Other: break;
    }
}

void StageRenderer::renderScrolled(
    const DisplayObject& o, const QRectF& window, const QTransform& m, const ColorTransform& cx, int depth)
{
    QPainterPath cut;
    cut.addPolygon(m.map(QRectF(QPointF(), window.size())));
    cut.closeSubpath();
    const QTransform inner = QTransform::fromTranslate(-window.x(), -window.y()) * m;
    m_p.save();
    m_p.resetTransform();
    m_p.setClipPath(cut, Qt::IntersectClip);
    ++m_clipped;
    drawDrawing(o, inner, cx);
    renderChildren(o, inner, cx, depth);
    --m_clipped;
    m_p.restore();
}

QBrush StageRenderer::brushFor(
    const FillStyle& f, const ColorTransform& cx, const QRectF& deviceArea, const QPainterPath* deviceOutline)
{
    switch (f.type) {
    case FillStyle::Solid: return QBrush(toQColor(cx.apply(f.color)));
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal: {
        // The gradient is painted for the device pixels it may cover and laid
        // on them as a texture that lands one to one.
        const std::shared_ptr<const GradientPalette> palette = GradientPalette::of(f.gradient, cx);
        if (!palette)
            return QBrush(Qt::NoBrush);
        const QTransform device = m_p.deviceTransform();
        const QTransform toSquare = (f.matrix * device).inverted();
        QRectF area = deviceArea & QRectF(0, 0, m_p.device()->width(), m_p.device()->height());
        if (m_p.hasClipping())
            area &= device.mapRect(m_p.clipBoundingRect());
        const QRect pixels = area.toAlignedRect();
        if (pixels.isEmpty() || !device.isInvertible())
            return QBrush(Qt::NoBrush);
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return QBrush(Qt::NoBrush);
        // colours are taken at the centres of the stage's own pixels, which
        // aliased drawing moves a little (see renderHere)
        const double shift = m_opt.antialias ? 0.0 : kAliasedShift;
        // of an outline's box only the rows' stretches it may touch are read
        const std::vector<PixelSpan> rows =
            deviceOutline ? coveredSpans(*deviceOutline, pixels) : std::vector<PixelSpan>();
        palette->paint(image, QPointF(pixels.topLeft()) - QPointF(shift, shift), toSquare, f.type, f.gradient.focal,
            f.gradient.spread, rows);
        QBrush b(image);
        b.setTransform(QTransform::fromTranslate(pixels.x(), pixels.y()) * device.inverted());
        return b;
    }
    default: {
        const Bitmap* bm = f.pixels ? nullptr : m_movie->bitmap(f.bitmapId);
        const QImage* img = f.pixels ? f.pixels.get() : bm ? &bm->image() : nullptr;
        if (!img || img->isNull())
            return QBrush(Qt::NoBrush);
        QBrush b(recoloured(*img, cx));
        if (m_opt.antialias) {
            b.setTransform(f.matrix);
        } else {
            // samples at the stage's own pixel centres, as for pictures
            const QTransform device = m_p.deviceTransform();
            b.setTransform(
                f.matrix * device * QTransform::fromTranslate(kAliasedShift, kAliasedShift) * device.inverted());
        }
        return b;
    }
    }
}

void StageRenderer::fillPath(
    const QPainterPath& path, const FillStyle& f, const QTransform& m, const ColorTransform& cx)
{
    m_p.setPen(Qt::NoPen);
    if (f.isBitmap()) {
        const Bitmap* bm = m_movie->bitmap(f.bitmapId);
        if (f.pixels) {
            if (f.pixels->isNull())
                return; // a disposed bitmap fills nothing
        } else if (!bm || bm->image().isNull()) {
            return; // a fill of a bitmap the movie never defined draws nothing
        }
        m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps && f.bitmapSmoothed());
        if (!f.bitmapRepeats()) {
            const QImage img = recoloured(f.pixels ? *f.pixels : bm->image(), cx);
            const QRectF imageArea = f.matrix.mapRect(QRectF(0, 0, img.width(), img.height()));
            m_p.save();
            m_p.setClipPath(path, Qt::IntersectClip);
            const double shift = m_opt.antialias ? 0.0 : kAliasedShift;
            m_p.setTransform(f.matrix * m * QTransform::fromTranslate(shift, shift));
            drawing();
            m_p.drawImage(QPointF(0, 0), img);
            if (!imageArea.adjusted(-20, -20, 20, 20).contains(path.boundingRect()))
                extendEdges(img);
            m_p.restore();
            return;
        }
    }
    if (f.isGradient()) {
        m_p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // a turned shape covers less than its turned box
        const QPainterPath onDevice = m_p.deviceTransform().map(path);
        m_p.setBrush(brushFor(f, cx, onDevice.controlPointRect().adjusted(-1, -1, 1, 1), &onDevice));
    } else {
        m_p.setBrush(brushFor(f, cx, QRectF()));
    }
    drawing(m_strata ? m_p.deviceTransform().mapRect(path.controlPointRect()) : QRectF());
    m_p.drawPath(path);
}

// Past its edges a clipped bitmap fill repeats its outermost pixels; drawn in
// the bitmap's own pixel space, under the fill's clip.
void StageRenderer::extendEdges(const QImage& img)
{
    // far enough to leave any device, near enough for the rasteriser's fixed point
    const double far = 20000.0 / std::max(1e-6, scaleOf(m_p.worldTransform()));
    const double w = img.width(), h = img.height();
    drawing();
    m_p.drawImage(QRectF(-far, 0, far, h), img, QRectF(0, 0, 1, h));
    drawing();
    m_p.drawImage(QRectF(w, 0, far, h), img, QRectF(w - 1, 0, 1, h));
    drawing();
    m_p.drawImage(QRectF(0, -far, w, far), img, QRectF(0, 0, w, 1));
    drawing();
    m_p.drawImage(QRectF(0, h, w, far), img, QRectF(0, h - 1, w, 1));
    const QPoint corners[4] = {
        {0, 0}, {img.width() - 1, 0}, {0, img.height() - 1}, {img.width() - 1, img.height() - 1}};
    const QRectF areas[4] = {{-far, -far, far, far}, {w, -far, far, far}, {-far, h, far, far}, {w, h, far, far}};
    for (int k = 0; k < 4; ++k) {
        drawing();
        m_p.fillRect(areas[k], QColor::fromRgba(img.pixel(corners[k])));
    }
}

// A scaling grid holds only while the object is scaled without rotation or
// skew; otherwise the object scales as any other.
void StageRenderer::renderNineSliced(
    const DisplayObject& o, const QRectF& grid, const QTransform& m, const ColorTransform& cx, int depth)
{
    const QTransform& own = o.matrix();
    const bool plainScale =
        own.m12() == 0 && own.m21() == 0 && std::abs(own.m11()) > 1e-6 && std::abs(own.m22()) > 1e-6;
    const QRectF bounds = plainScale ? this->bounds(o, QTransform(), depth, false) : QRectF();
    if (!plainScale || bounds.isEmpty() || (std::abs(own.m11()) == 1 && std::abs(own.m22()) == 1)) {
        renderChildren(o, m, cx, depth);
        return;
    }
    NineSlice nine;
    nine.bounds = bounds;
    nine.grid = grid;
    nine.sx = std::abs(own.m11());
    nine.sy = std::abs(own.m22());
    nine.toLocal = m.inverted();
    const QTransform parent = own.inverted() * m;
    nine.placed = QTransform(own.m11() < 0 ? -1 : 1, 0, 0, own.m22() < 0 ? -1 : 1, own.dx(), own.dy()) * parent;
    const NineSlice* outer = std::exchange(m_nine, &nine);
    renderChildren(o, m, cx, depth);
    m_nine = outer;
}

const QPainterPath& StageRenderer::pathOf(const PathData& d, bool evenOdd)
{
    if (m_drawnPaths)
        return m_cache.drawnPath(d, evenOdd);
    if (!m_uncachedPaths)
        return m_cache.path(d, evenOdd);
    m_scratchPath = d.toPath(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return m_scratchPath;
}

// Scripts change a drawing between frames: its outlines are never cached by address.
void StageRenderer::drawDrawing(const DisplayObject& o, const QTransform& m, const ColorTransform& cx)
{
    const ClipDrawing* drawn = o.drawing();
    if (!drawn || drawn->geometry.layers.empty())
        return;
    const bool uncached = std::exchange(m_uncachedPaths, true);
    if (drawn->fillLayer >= 0 && drawn->hasLine && drawn->lineLayer >= 0 && drawn->pen != drawn->fillStart) {
        // a fill left open shows closed, with its closing line as endFill would draw it
        ShapeGeometry closed = drawn->geometry;
        closed.layers[static_cast<std::size_t>(drawn->lineLayer)].linePaths[0].lineTo(drawn->fillStart);
        drawGeometry(closed, m, cx);
    } else {
        const bool kept = std::exchange(m_drawnPaths, true);
        drawGeometry(drawn->geometry, m, cx);
        m_drawnPaths = kept;
    }
    m_uncachedPaths = uncached;
}

// A shape that lands wholly outside the picture is skipped before its
// outlines are built: a picture painted in bands meets most of a stage's
// shapes outside each band, and drawings are rebuilt on every draw.
bool StageRenderer::offDevice(const ShapeGeometry& g, const QTransform& m) const
{
    const QPaintDevice* device = m_p.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    // every point's extent, control points included; a path of one point has a null
    // rectangle that QRectF's union would drop, so the extent is kept by hand
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    const auto extend = [&](const PathData& d) {
        const QRectF b = d.bounds();
        x0 = any ? std::min(x0, b.left()) : b.left();
        y0 = any ? std::min(y0, b.top()) : b.top();
        x1 = any ? std::max(x1, b.right()) : b.right();
        y1 = any ? std::max(y1, b.bottom()) : b.bottom();
        any = true;
    };
    double lineWidth = 0; // the widest line, in device pixels, joins and caps included
    const double scale = scaleOf(m);
    const double axis = std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
    for (const ShapeLayer& layer : g.layers) {
        for (const PathData& d : layer.fillPaths)
            if (!d.empty())
                extend(d);
        for (std::size_t i = 0; i < layer.linePaths.size() && i < layer.styles.lines.size(); ++i) {
            if (layer.linePaths[i].empty())
                continue;
            extend(layer.linePaths[i]);
            const LineStyle& ls = layer.styles.lines[i];
            const double width = std::max({1.0, ls.width * scale, ls.width * axis, ls.width / 20.0 * m_viewScale});
            const double reach = ls.join == LineStyle::Join::Miter ? std::max(1.5, ls.miterLimit) : 1.5;
            lineWidth = std::max(lineWidth, width * reach);
        }
    }
    if (!any)
        return false;
    const QRectF local(QPointF(x0, y0), QPointF(x1, y1));
    const double dpr = m_p.device()->devicePixelRatio();
    const double pad = (lineWidth / 2.0 + 2.0) * std::max(1.0, dpr);
    const QRectF mapped = m_p.deviceTransform().mapRect(local).adjusted(-pad, -pad, pad, pad);
    const auto* image = static_cast<const QImage*>(device);
    return !mapped.intersects(QRectF(0, 0, image->width(), image->height()));
}

void StageRenderer::drawGeometry(const ShapeGeometry& g, const QTransform& m, const ColorTransform& cx)
{
    if (m_nine) {
        const NineSlice* nine = std::exchange(m_nine, nullptr);
        const ShapeGeometry sliced = nine->apply(g, m);
        const bool uncached = std::exchange(m_uncachedPaths, true);
        drawGeometry(sliced, nine->placed, cx);
        m_uncachedPaths = uncached;
        m_nine = nine;
        return;
    }
    m_p.setTransform(m);
    if (offDevice(g, m))
        return;
    const double scale = scaleOf(m);
    for (const ShapeLayer& layer : g.layers) {
        for (std::size_t i = 0; i < layer.fillPaths.size() && i < layer.styles.fills.size(); ++i) {
            if (layer.fillPaths[i].empty())
                continue;
            const FillStyle& fill = layer.styles.fills[i];
            fillPath(pathOf(layer.fillPaths[i], g.evenOdd), fill, m, cx);
            if (m_opt.antialias && i < layer.seamPaths.size() && !layer.seamPaths[i].empty() && opaque(fill, cx)) {
                const QPainterPath& seamPath = pathOf(layer.seamPaths[i], true);
                const QRectF seamArea = m_p.deviceTransform().mapRect(seamPath.boundingRect()).adjusted(-2, -2, 2, 2);
                QPen seam(brushFor(fill, cx, seamArea), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
                seam.setCosmetic(true);
                m_p.setPen(seam);
                m_p.setBrush(Qt::NoBrush);
                drawingWithThinPen();
                m_p.drawPath(seamPath);
            }
        }
        for (std::size_t i = 0; i < layer.linePaths.size() && i < layer.styles.lines.size(); ++i) {
            if (layer.linePaths[i].empty())
                continue;
            const LineStyle& ls = layer.styles.lines[i];
            QPen pen;
            const double device = ls.width * scale;
            if (ls.noHScale && ls.noVScale) {
                pen.setCosmetic(true);
                pen.setWidthF(std::max(1.0, ls.width / 20.0 * m_viewScale));
            } else if (ls.noHScale || ls.noVScale) {
                // the width follows the scale of the one axis that still scales it
                const double axis = ls.noHScale ? std::hypot(m.m21(), m.m22()) : std::hypot(m.m11(), m.m12());
                pen.setCosmetic(true);
                pen.setWidthF(std::max(1.0, ls.width * axis));
            } else if (ls.width <= 0 || device < 1.0) {
                // hairlines and lines thinner than a pixel are drawn one pixel wide
                pen.setCosmetic(true);
                pen.setWidthF(1.0);
            } else {
                pen.setWidthF(ls.width);
            }
            pen.setCapStyle(capOf(ls));
            pen.setJoinStyle(joinOf(ls));
            if (ls.join == LineStyle::Join::Miter)
                pen.setMiterLimit(std::max(1.0, ls.miterLimit));
            if (ls.hasFill && !pen.isCosmetic()) {
                // filled below as its outline
            } else if (ls.hasFill) {
                // a filled line's gradient reaches as far as its joins and caps
                const QTransform onDevice = m_p.deviceTransform();
                const double reach = ls.join == LineStyle::Join::Miter ? std::max(1.5, ls.miterLimit) : 1.5;
                const double width = pen.isCosmetic() ? pen.widthF() : pen.widthF() * curveScaleOf(onDevice);
                const double pad = width * reach / 2 + 2;
                const QRectF lineArea = onDevice.mapRect(pathOf(layer.linePaths[i], true).boundingRect());
                pen.setBrush(brushFor(ls.fill, cx, lineArea.adjusted(-pad, -pad, pad, pad)));
            } else {
                pen.setBrush(QBrush(toQColor(cx.apply(ls.color))));
            }
            if (!pen.isCosmetic()) {
                // A pen that scales strokes in the shape's own space: its
                // outline is kept there and only filled again while the
                // line and the scale its curves are flattened at stay.
                const Stage::RenderCache::StrokeKey key{&layer.linePaths[i], pen.widthF(), pen.miterLimit(),
                    keptScale(curveScaleOf(m_p.deviceTransform())), static_cast<int>(pen.capStyle()),
                    static_cast<int>(pen.joinStyle())};
                const QPainterPath& outline = m_cache.stroke(key, layer.linePaths[i], pen);
                m_p.setPen(Qt::NoPen);
                if (ls.hasFill) {
                    // its gradient painted only where the outline may reach
                    const QPainterPath onDevice = m_p.deviceTransform().map(outline);
                    m_p.setBrush(brushFor(ls.fill, cx, onDevice.controlPointRect().adjusted(-1, -1, 1, 1), &onDevice));
                } else {
                    m_p.setBrush(pen.brush());
                }
                drawing(m_strata ? m_p.deviceTransform().mapRect(outline.controlPointRect()) : QRectF());
                m_p.drawPath(outline);
                continue;
            }
            m_p.setPen(pen);
            m_p.setBrush(Qt::NoBrush);
            drawingWithThinPen();
            m_p.drawPath(pathOf(layer.linePaths[i], true));
        }
    }
}

void StageRenderer::drawBitmap(const Bitmap& b, const QTransform& m, const ColorTransform& cx)
{
    const QImage& img = b.image();
    if (img.isNull())
        return;
    m_p.setTransform(pictureTransform(m));
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps);
    drawing();
    m_p.drawImage(QPointF(0, 0), recoloured(img, cx));
}

// A video shows at its stream's size. Coded pictures round up to whole
// macroblocks, so of a larger picture the top-left part of that size is shown.
void StageRenderer::drawVideo(const Video& v, int frame, const QTransform& m, const ColorTransform& cx)
{
    const QImage picture = m_cache.videoPicture(v, frame);
    if (picture.isNull())
        return;
    const QSizeF shown(v.width > 0 ? v.width : picture.width(), v.height > 0 ? v.height : picture.height());
    QRectF source(QPointF(0, 0), QSizeF(picture.size()));
    if (picture.width() >= shown.width() && picture.height() >= shown.height())
        source.setSize(shown);
    m_p.setTransform(pictureTransform(m));
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps && v.smoothing);
    m_p.drawImage(QRectF(QPointF(0, 0), shown), transformedImage(picture, cx), source);
}

// A stream's picture fills the Video object's own box, whatever size the
// stream codes.
void StageRenderer::drawFeed(const VideoFeed& feed, const Video& shownBy, const QTransform& m, const ColorTransform& cx)
{
    if (!feed.video || feed.frame < 0)
        return;
    const QImage picture = m_cache.feedPicture(feed.video, feed.frame);
    if (picture.isNull())
        return;
    const QSizeF shown(
        shownBy.width > 0 ? shownBy.width : picture.width(), shownBy.height > 0 ? shownBy.height : picture.height());
    m_p.setTransform(pictureTransform(m));
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_opt.smoothBitmaps && shownBy.smoothing);
    m_p.drawImage(QRectF(QPointF(0, 0), shown), transformedImage(picture, cx));
}

void StageRenderer::drawText(const Text& t, const QTransform& m, const ColorTransform& cx)
{
    const QTransform tm = t.matrix * m;
    m_p.setPen(Qt::NoPen);
    for (const TextRun& run : t.runs) {
        const Font* font = m_movie->font(run.fontId);
        if (!font)
            continue;
        const double s = run.height / font->emSize;
        const QColor colour = toQColor(cx.apply(run.color));
        m_p.setBrush(colour);
        for (const TextRun::Glyph& g : run.glyphs) {
            const auto index = static_cast<std::size_t>(g.index);
            if (g.index < 0)
                continue;
            if (index < font->glyphs.size() && !font->glyphs[index].empty()) {
                m_p.setTransform(QTransform(s, 0, 0, s, g.x, run.y) * tm);
                const QPainterPath& glyph = m_cache.path(font->glyphs[index], true);
                drawing(m_strata ? m_p.deviceTransform().mapRect(glyph.controlPointRect()) : QRectF());
                m_p.drawPath(glyph);
            } else if (index < font->codes.size() && font->codes[index] > ' ') {
                // a font without outlines: its characters come from a device font
                QFont qf;
                setDeviceFamily(qf, font->name);
                qf.setPixelSize(std::max(1, static_cast<int>(std::lround(run.height / 20.0))));
                if (!m_opt.antialias)
                    qf.setStyleStrategy(QFont::NoAntialias);
                qf.setBold(font->bold);
                qf.setItalic(font->italic);
                m_p.save();
                m_p.setTransform(QTransform::fromScale(20, 20) * QTransform::fromTranslate(g.x, run.y) * tm);
                m_p.setFont(qf);
                m_p.setPen(colour);
                drawing();
                m_p.drawText(QPointF(0, 0), QString(QChar(font->codes[index])));
                m_p.restore();
            }
        }
    }
}

void StageRenderer::drawEditText(const DisplayObject& field, const EditText& e, const QString& fieldText, bool html,
    const QTransform& placed, const ColorTransform& cx)
{
    const Font* font = e.fontId ? m_movie->font(*e.fontId) : nullptr;
    const bool outlines = drawsOutlines(e, font);
    std::optional<QTransform> upright;
    if (!outlines && !e.useOutlines) {
        upright = deviceFieldMatrix(placed);
        if (!upright)
            return;
    }
    const QTransform& m = upright ? *upright : placed;
    // Markup from the movie or its scripts reaches Qt's text layout, which no
    // time limit interrupts: it is bounded first.
    const QString rawText = html ? boundedFieldHtml(fieldText) : fieldText.left(kMaxFieldHtmlChars);
    m_p.setTransform(m);
    const bool background = e.background.value_or(e.border);
    if (e.border || background) {
        // What is not drawn is left transparent.
        const QColor line = e.border ? toQColor(cx.apply(e.borderColor)) : QColor(Qt::transparent);
        const QColor fill = background ? toQColor(cx.apply(e.backgroundColor)) : QColor(Qt::transparent);
        // Unturned or turned by quarter turns, the field's edges lie along the pixels.
        const double straight = std::abs(m.m11()) + std::abs(m.m22()), across = std::abs(m.m12()) + std::abs(m.m21());
        const bool alongPixels =
            m.type() < QTransform::TxProject && (across <= 1e-9 * straight || straight <= 1e-9 * across);
        if (alongPixels) {
            const QRect box = fieldPixelBox(m.mapRect(e.bounds));
            const int x0 = box.left(), y0 = box.top(), x1 = box.left() + box.width(), y1 = box.top() + box.height();
            m_p.save();
            m_p.resetTransform();
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.fillRect(box, fill);
            // One-pixel lines on the pixels where the edges fall: the top and
            // left ones run the whole way, the bottom and right ones stop
            // short of the corner they share.
            m_p.fillRect(QRect(x0, y0, x1 - x0 + 1, 1), line);
            m_p.fillRect(QRect(x0, y1, x1 - x0, 1), line);
            m_p.fillRect(QRect(x0, y0, 1, y1 - y0 + 1), line);
            m_p.fillRect(QRect(x1, y0, 1, y1 - y0), line);
            // Drawn as a smoothed outline (a field in embedded fonts), the
            // ends of the bottom and right lines still cover most of it.
            if (m_opt.antialias && !upright) {
                QColor cornerColor = line;
                cornerColor.setAlpha(line.alpha() * 160 / 255);
                m_p.fillRect(QRect(x1, y1, 1, 1), cornerColor);
            }
            m_p.restore();
        } else {
            // The fill covers the field; the one-pixel border is smoothed
            // along its edges.
            const QPolygonF corners = m.map(QPolygonF(e.bounds));
            m_p.save();
            m_p.resetTransform();
            if (background) {
                m_p.setPen(Qt::NoPen);
                m_p.setBrush(fill);
                m_p.drawPolygon(corners);
            }
            if (e.border) {
                m_p.setPen(QPen(line, 0));
                m_p.setBrush(Qt::NoBrush);
                m_p.drawPolygon(corners);
            }
            m_p.restore();
        }
    }
    QString text = html ? stripHtml(rawText) : rawText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (e.password)
        text = QString(text.size(), u'*');
    drawCaret(field, e, html && !e.password ? rawText : text, html && !e.password, outlines ? font : nullptr,
        outlines || e.useOutlines, m, cx);
    if (text.isEmpty())
        return;

    // A field that embeds its fonts without naming one of its own takes its
    // faces from its formats; text in a face the movie lacks is not drawn.
    if (outlines || (e.useOutlines && !font)) {
        drawOutlineText(field, e, html && !e.password ? rawText : text, html, outlines ? font : nullptr, m, cx);
        return;
    }

    // A device font, laid out in pixels.
    const QRectF box = deviceTextBox(e);
    const QFont qf = deviceFieldFont(e, font);
    if (html && !e.password) {
        drawHtmlText(field, e, rawText, qf, box, m, cx);
        return;
    }
    const QFontMetricsF metrics(qf);
    auto width = [&](const QString& str) { return metrics.horizontalAdvance(str) * 20.0; };
    const double ascent = metrics.ascent() * 20, descent = metrics.descent() * 20;
    const double lineHeight = ascent + descent + e.leading;
    // A field holds far more text than it shows; what it cannot show is
    // neither wrapped nor shaped, so a frame costs what the field shows.
    const qsizetype first = std::max(0, field.scrollLine());
    const qsizetype linesShown =
        lineHeight > 0 ? static_cast<qsizetype>((box.height() + kFieldGutter) / lineHeight) + 2 : 1;
    const qsizetype linesWanted = first + std::min<qsizetype>(linesShown, 10'000);

    // Lines, wrapped at word boundaries when the field wraps.
    QStringList lines;
    const QStringList paragraphs = e.multiline ? text.split(u'\n') : QStringList{text.replace(u'\n', u' ')};
    for (const QString& para : paragraphs) {
        if (lines.size() > linesWanted)
            break;
        if (!e.wordWrap || !widthExceeds(metrics, para, box.width())) {
            lines << para;
            continue;
        }
        QString line;
        for (const QString& word : para.split(u' ')) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && width(candidate) > box.width()) {
                lines << line;
                line = word;
                if (lines.size() > linesWanted)
                    break;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }

    m_p.save();
    m_p.setTransform(m);
    m_p.setClipRect(e.bounds, Qt::IntersectClip);
    m_p.setTransform(QTransform::fromScale(20, 20) * m);
    m_p.setFont(qf);
    m_p.setPen(toQColor(cx.apply(e.color)));
    double y = box.top() + ascent;
    // Scrolled, the lines above the first one shown are left out and the
    // text moves left by the pixels scrolled sideways.
    const qsizetype firstShown = std::min<qsizetype>(first, std::max<qsizetype>(0, lines.size() - 1));
    for (const QString& line : lines.mid(firstShown)) {
        double x = box.left() - field.hscroll() * 20;
        if (e.align == EditText::Align::Right)
            x = box.right() - width(line);
        else if (e.align == EditText::Align::Center)
            x = box.left() + (box.width() - width(line)) / 2;
        drawLineShown(m_p, metrics, line, x, y, box.left() - kFieldGutter, box.right() + kFieldGutter);
        y += lineHeight;
        if (y - ascent > box.bottom() + kFieldGutter)
            break;
    }
    m_p.restore();
}

QFont StageRenderer::deviceFieldFont(const EditText& e, const Font* font) const
{
    QFont qf;
    setDeviceFamily(qf, font ? font->name : e.fontClass);
    qf.setPixelSize(std::max(1, static_cast<int>(std::lround(std::max(1.0, e.height) / 20.0))));
    if (!m_opt.antialias)
        qf.setStyleStrategy(QFont::NoAntialias);
    if (font) {
        qf.setBold(font->bold);
        qf.setItalic(font->italic);
    }
    return qf;
}

// Text in the movie's own glyph outlines, plain or from the field's HTML,
// laid out in twips inside the field's two-pixel gutter. `font` is the
// field's own face; without one, only the faces its markup names are drawn.
TextLayout StageRenderer::outlineLayout(
    const EditText& e, const QString& text, bool html, const Font* font, bool device)
{
    TextFormat base;
    base.font = device ? nullptr : font;
    base.size = std::max(1.0, e.height);
    base.color = e.color;
    base.device = device;
    if (device && font) {
        base.bold = font->bold;
        base.italic = font->italic;
    }
    TextParagraph paragraph;
    paragraph.align = e.align;
    paragraph.leftMargin = e.leftMargin;
    paragraph.rightMargin = e.rightMargin;
    paragraph.indent = e.indent;
    paragraph.leading = e.leading;
    const StyledText styled =
        html && !e.password ? htmlStyledText(text, base, paragraph,
            [this](const QString& face, bool bold, bool italic) { return m_movie->fontNamed(face, bold, italic); })
                            : plainStyledText(text, base, paragraph, e.multiline || html);
    return layoutStyledText(
        styled, e.bounds.adjusted(kFieldGutter, kFieldGutter, -kFieldGutter, -kFieldGutter), e.wordWrap);
}

// A focused field that takes typing shows a caret where nothing is
// selected: one pixel wide, the height of its line, in the text's colour.
// Device text is laid out by Qt, so there only an empty field's caret is
// placed (where its first line starts).
void StageRenderer::drawCaret(const DisplayObject& field, const EditText& e, const QString& text, bool html,
    const Font* font, bool embedded, const QTransform& m, const ColorTransform& cx)
{
    if (e.readOnly || field.caret() < 0 || field.selectionAnchor() != field.caret() || (!embedded && !text.isEmpty()))
        return;
    const TextLayout layout = outlineLayout(e, text, html, font, !embedded);
    const std::optional<QLineF> caret = caretLine(layout, field.caret());
    if (!caret)
        return;
    // Scrolled, it moves with the text.
    const int lineCount = static_cast<int>(layout.lines.size());
    const int first = std::clamp(field.scrollLine(), 0, lineCount - 1);
    const double up = layout.lines[static_cast<std::size_t>(first)].top - layout.lines.front().top;
    const QLineF at = caret->translated(-field.hscroll() * 20, -up);
    const QColor colour = toQColor(cx.apply(e.color));
    m_p.save();
    m_p.setTransform(m);
    m_p.setClipRect(e.bounds, Qt::IntersectClip);
    m_p.resetTransform();
    const QPointF top = m.map(at.p1()), bottom = m.map(at.p2());
    if (std::abs(top.x() - bottom.x()) < 1e-6) {
        // Upright it covers the whole pixel its x falls in (a half pixel
        // staying on the lower one); its ends are smoothed.
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(colour);
        m_p.setRenderHint(QPainter::Antialiasing, m_opt.antialias);
        m_p.drawRect(
            QRectF(std::ceil(top.x() - 0.5), std::min(top.y(), bottom.y()), 1, std::abs(bottom.y() - top.y())));
    } else {
        m_p.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
        m_p.drawLine(top, bottom);
    }
    m_p.restore();
}

void StageRenderer::drawOutlineText(const DisplayObject& field, const EditText& e, const QString& text, bool html,
    const Font* font, const QTransform& m, const ColorTransform& cx)
{
    const TextLayout layout = outlineLayout(e, text, html, font);
    // Scrolled, the text moves up by the lines above the first one shown and
    // left by the pixels scrolled sideways; the field still cuts it.
    const int lineCount = static_cast<int>(layout.lines.size());
    const int first = lineCount ? std::clamp(field.scrollLine(), 0, lineCount - 1) : 0;
    const double up = lineCount ? layout.lines[static_cast<std::size_t>(first)].top - layout.lines.front().top : 0;
    const QTransform tm = QTransform::fromTranslate(-field.hscroll() * 20, -up) * m;
    // A selection shows as the selected characters' cells filled in black and
    // their glyphs in white, on the lines the field shows.
    const int selBegin = std::min(field.selectionAnchor(), field.caret()),
              selEnd = std::max(field.selectionAnchor(), field.caret());
    auto selected = [&](int index) { return selBegin >= 0 && index >= selBegin && index < selEnd; };
    m_p.save();
    m_p.setTransform(m);
    m_p.setClipRect(e.bounds, Qt::IntersectClip);
    m_p.setPen(Qt::NoPen);
    const QRectF visible = e.bounds.adjusted(0, -e.height, 0, e.height);
    auto shown = [&](int line, double y) { return line >= first && visible.contains(QPointF(visible.left(), y - up)); };
    if (selBegin < selEnd) {
        m_p.setTransform(tm);
        m_p.setBrush(toQColor(cx.apply(Rgba{0, 0, 0, 255})));
        // one rectangle per line, so that neighbouring cells leave no seam
        std::optional<QRectF> run;
        int runLine = -1;
        auto flush = [&] {
            if (run)
                m_p.drawRect(*run);
            run.reset();
        };
        for (const TextLayout::Cell& c : layout.cells) {
            const TextLayout::Line& l = layout.lines[static_cast<std::size_t>(c.line)];
            if (!selected(c.index) || !shown(c.line, l.top))
                continue;
            const QRectF cell(QPointF(c.left, l.top), QPointF(c.right, l.bottom));
            if (run && runLine == c.line && std::abs(run->right() - c.left) < 1)
                run->setRight(c.right);
            else {
                flush();
                run = cell;
                runLine = c.line;
            }
        }
        flush();
    }
    for (const PlacedGlyph& g : layout.glyphs) {
        if (!shown(g.line, g.origin.y()))
            continue;
        const double s = g.size / g.font->emSize;
        m_p.setBrush(toQColor(cx.apply(selected(g.index) ? Rgba{255, 255, 255, 255} : g.color)));
        m_p.setTransform(QTransform(s, 0, 0, s, g.origin.x(), g.origin.y()) * tm);
        m_p.drawPath(m_cache.path(g.font->glyphs[static_cast<std::size_t>(g.glyph)], true));
    }
    m_p.setTransform(tm);
    for (const TextLayout::Underline& u : layout.underlines) {
        m_p.setPen(QPen(toQColor(cx.apply(u.color)), u.thickness, Qt::SolidLine, Qt::FlatCap));
        m_p.drawLine(u.line);
    }
    m_p.restore();
}

// Rich text of an HTML field in a device font: the field's markup turned into
// what Qt's text layout reads (sizes in pixels, faces, colours, alignment).
void StageRenderer::drawHtmlText(const DisplayObject& field, const EditText& e, const QString& html, const QFont& font,
    const QRectF& box, const QTransform& m, const ColorTransform& cx)
{
    QTextDocument doc;
    const Rgba c = cx.apply(e.color);
    setHtmlDocument(doc, e, html, font, box, c);
    // Scrolled, the text moves up to the top of the first line shown (in
    // pixels here) and left by the pixels scrolled sideways.
    double up = 0;
    if (field.scrollLine() > 0) {
        doc.documentLayout()->documentSize(); // lays the blocks out
        int line = 0;
        for (QTextBlock b = doc.begin(); b.isValid() && line <= field.scrollLine(); b = b.next()) {
            const QTextLayout* l = b.layout();
            for (int i = 0; l && i < l->lineCount() && line <= field.scrollLine(); ++i, ++line)
                up = l->position().y() + l->lineAt(i).y();
        }
    }
    m_p.save();
    m_p.setTransform(m);
    m_p.setClipRect(e.bounds, Qt::IntersectClip);
    m_p.setTransform(QTransform::fromTranslate(-field.hscroll(), -up) * QTransform::fromScale(20, 20)
                     * QTransform::fromTranslate(box.left(), box.top()) * m);
    m_p.setOpacity(c.a / 255.0);
    doc.drawContents(&m_p, QRectF(0, up, box.width() / 20.0 + field.hscroll(), box.height() / 20.0 + 2));
    m_p.restore();
}

// The document a device-font field's markup lays out as, its pixels from
// the top left of `box`.
void StageRenderer::setHtmlDocument(
    QTextDocument& doc, const EditText& e, const QString& html, const QFont& font, const QRectF& box, Rgba c) const
{
    // <font size=N face=F color=C> becomes one tag with pixel sizes, which is
    // what the movie means by size; other tags pass as they are.
    QString markup;
    const QRegularExpression fontTag(QStringLiteral("<font\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression attr(QStringLiteral("(\\w+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"));
    qsizetype last = 0;
    for (auto it = fontTag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        markup += html.mid(last, tag.capturedStart() - last);
        last = tag.capturedEnd();
        QString style, color;
        for (auto a = attr.globalMatch(tag.captured(1)); a.hasNext();) {
            const QRegularExpressionMatch m2 = a.next();
            const QString name = m2.captured(1).toLower();
            const QString value = m2.captured(2) + m2.captured(3) + m2.captured(4);
            if (name == u"size" && value.toInt() > 0)
                style += QStringLiteral("font-size:%1px;").arg(std::min(value.toInt(), 1000));
            else if (name == u"face")
                style += QStringLiteral("font-family:'%1','%2';").arg(deviceFamily(value.toStdString()), kDeviceSans);
            else if (name == u"color")
                color = value.toHtmlEscaped();
        }
        markup += QStringLiteral("<font");
        if (!color.isEmpty())
            markup += QStringLiteral(" color=\"%1\"").arg(color);
        if (!style.isEmpty())
            markup += QStringLiteral(" style=\"%1\"").arg(style.toHtmlEscaped());
        markup += u'>';
    }
    markup += html.mid(last);
    markup.replace(QStringLiteral("\r"), QStringLiteral("<br>"));
    markup = withBreakOpportunities(markup);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(QColor(c.r, c.g, c.b).name()));
    QTextOption option;
    option.setWrapMode(e.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setTextWidth(box.width() / 20.0); // alignment needs the width even without wrapping
    doc.setHtml(QStringLiteral("<body>") + markup + QStringLiteral("</body>"));
}

std::optional<Stage::FieldLink> StageRenderer::fieldLink(const DisplayObject& field, QPointF local)
{
    DefinitionsOf definitions(*this, field);
    const auto* e =
        field.kind() == DisplayObject::Kind::EditText ? static_cast<const EditText*>(field.character()) : nullptr;
    // Links live in markup: the field's own, or its script formats drawn as markup.
    if (!e || e->password || (field.fieldFormats().empty() && !e->html) || !e->bounds.contains(local))
        return std::nullopt;
    // The markup names each link by its format, whose address is taken as it is.
    const std::vector<FieldFormat>& formats = field.fieldFormats();
    const QString html =
        boundedFieldHtml(linkedFieldHtml(field.text().left(kMaxFieldHtmlChars), formats, field.charFormats()));
    auto linkOf = [&formats](const QString& index) -> std::optional<Stage::FieldLink> {
        bool ok = false;
        const std::size_t k = index.toUInt(&ok);
        if (!ok || k >= formats.size() || !formats[k].url)
            return std::nullopt;
        return Stage::FieldLink{formats[k].url->toStdString(), formats[k].target.value_or(QString()).toStdString()};
    };
    const Font* font = e->fontId ? m_movie->font(*e->fontId) : nullptr;
    if (drawsOutlines(*e, font)) {
        for (const TextLayout::Link& link : outlineLayout(*e, html, true, font).links)
            if (link.box.contains(local))
                return linkOf(link.url);
        return std::nullopt;
    }
    QTextDocument doc;
    const QRectF box = deviceTextBox(*e);
    setHtmlDocument(doc, *e, html, deviceFieldFont(*e, font), box, e->color);
    return linkOf(doc.documentLayout()->anchorAt((local - box.topLeft()) / 20.0));
}

// ------------------------------------------------------------ outlines and bounds

QPainterPath StageRenderer::characterOutline(const Character* c, int ratio, const QTransform& m, int depth)
{
    QPainterPath p;
    // Buttons and clips that each hold the next several times would fan out
    // without end: one outline visits a bounded number of characters.
    if (!c || depth > kMaxRenderDepth || ++m_outlineVisits > kMaxOutlineVisits)
        return p;
    switch (c->kind) {
    case Character::Kind::Shape: p = static_cast<const Shape*>(c)->geometry.outline(); break;
    case Character::Kind::Morph: p = m_cache.morph(*static_cast<const Morph*>(c), ratio).outline(); break;
    case Character::Kind::Bitmap: {
        const QImage& img = static_cast<const Bitmap*>(c)->image();
        p.addRect(0, 0, img.width() * 20.0, img.height() * 20.0);
        break;
    }
    case Character::Kind::Text: {
        const Text* t = static_cast<const Text*>(c);
        p.setFillRule(Qt::WindingFill);
        for (const TextRun& run : t->runs) {
            const Font* font = m_movie->font(run.fontId);
            if (!font)
                continue;
            const double s = run.height / font->emSize;
            for (const TextRun::Glyph& g : run.glyphs)
                if (g.index >= 0 && static_cast<std::size_t>(g.index) < font->glyphs.size())
                    p.addPath(QTransform(s, 0, 0, s, g.x, run.y)
                                  .map(font->glyphs[static_cast<std::size_t>(g.index)].toPath()));
        }
        p = t->matrix.map(p);
        break;
    }
    case Character::Kind::EditText: p.addRect(static_cast<const EditText*>(c)->bounds); break;
    case Character::Kind::Video: p.addRect(static_cast<const Video*>(c)->bounds()); break;
    case Character::Kind::Button: {
        p.setFillRule(Qt::WindingFill);
        for (const ButtonRecord& r : static_cast<const Button*>(c)->records)
            if (r.states & ButtonRecord::HitTest)
                p.addPath(characterOutline(m_movie->character(r.characterId), 0, r.matrix, depth + 1));
        break;
    }
    case Character::Kind::Sprite: {
        const Timeline& tl = static_cast<const Sprite*>(c)->timeline;
        p.setFillRule(Qt::WindingFill);
        if (!tl.frames.empty())
            for (const PlaceCommand& cmd : tl.frames[0].commands)
                if (cmd.kind == PlaceCommand::Kind::Place && cmd.characterId && !cmd.clipDepth)
                    p.addPath(characterOutline(m_movie->character(*cmd.characterId), cmd.ratio.value_or(0),
                        cmd.matrix.value_or(QTransform()), depth + 1));
        break;
    }
    default: break;
    }
    return m.map(p);
}

QPainterPath StageRenderer::outline(const DisplayObject& o, const QTransform& m, int depth, bool mask)
{
    DefinitionsOf definitions(*this, o);
    QPainterPath p;
    if (depth > kMaxRenderDepth)
        return p;
    switch (o.kind()) {
    case DisplayObject::Kind::Root:
    case DisplayObject::Kind::Sprite:
    case DisplayObject::Kind::Button: {
        // A window moves the content an outline shapes; as a mask's part, the
        // content is not cut to it.
        const std::optional<QRectF> window = o.kind() == DisplayObject::Kind::Sprite ? o.scrollRect() : std::nullopt;
        const QTransform inner = window ? QTransform::fromTranslate(-window->x(), -window->y()) * m : m;
        std::vector<QPainterPath> parts;
        if (const ClipDrawing* drawn = o.drawing(); drawn && !drawn->geometry.layers.empty())
            parts.push_back(inner.map(drawn->geometry.outline()));
        for (const auto& [d, c] : o.children())
            if (c->clipDepth() == 0 && c->visible()) {
                QPainterPath cp = outline(*c, c->matrix() * inner, depth + 1, mask);
                if (!cp.isEmpty())
                    parts.push_back(std::move(cp));
            }
        if (parts.size() == 1)
            return parts.front();
        p.setFillRule(Qt::WindingFill);
        for (auto& part : parts)
            p = p.isEmpty() ? part : p.united(part);
        return p;
    }
    case DisplayObject::Kind::Morph: return characterOutline(o.character(), o.ratio(), m, depth);
    case DisplayObject::Kind::EditText:
        if (mask) {
            // Text in the movie's own outlines masks with its glyphs, the
            // whole run of them (the field's box does not cut a mask);
            // device text masks with the field's box.
            const auto* e = static_cast<const EditText*>(o.character());
            const Font* font = e->fontId ? m_movie->font(*e->fontId) : nullptr;
            if (drawsOutlines(*e, font) && !e->password) {
                const bool html = !o.fieldFormats().empty() || e->html;
                const QString text = html ? boundedFieldHtml(formattedFieldHtml(
                                         o.text().left(kMaxFieldHtmlChars), o.fieldFormats(), o.charFormats()))
                                          : o.text().left(kMaxFieldHtmlChars);
                const TextLayout layout = outlineLayout(*e, text, html, font);
                const int lineCount = static_cast<int>(layout.lines.size());
                const int first = lineCount ? std::clamp(o.scrollLine(), 0, lineCount - 1) : 0;
                const double up =
                    lineCount ? layout.lines[static_cast<std::size_t>(first)].top - layout.lines.front().top : 0;
                p.setFillRule(Qt::WindingFill);
                for (const PlacedGlyph& g : layout.glyphs) {
                    if (g.line < first)
                        continue;
                    const double s = g.size / g.font->emSize;
                    p.addPath(QTransform(s, 0, 0, s, g.origin.x() - o.hscroll() * 20, g.origin.y() - up)
                                  .map(g.font->glyphs[static_cast<std::size_t>(g.glyph)].toPath()));
                }
                return m.map(p);
            }
        }
        return characterOutline(o.character(), 0, m, depth);
    case DisplayObject::Kind::Bitmap:
        if (const BitmapSurface* s = o.surface()) {
            p.addPolygon(m.map(QRectF(0, 0, s->image.width() * 20.0, s->image.height() * 20.0)));
            return p;
        }
        return characterOutline(o.character(), 0, m, depth);
    default: return characterOutline(o.character(), 0, m, depth);
    }
}

namespace {

// The point in the space `m` maps from; none when `m` flattens everything.
std::optional<QPointF> localPoint(const QTransform& m, QPointF point)
{
    bool invertible = false;
    const QTransform inverse = m.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    return inverse.map(point);
}

// Within a hair of the segment a-b (a hair absorbs the rounding of the
// point's way back through the matrices).
bool nearSegment(QPointF a, QPointF b, QPointF p)
{
    constexpr double kHair = 0.01; // twips
    const QPointF ab = b - a, ap = p - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = ap - ab * t;
    return QPointF::dotProduct(d, d) <= kHair * kHair;
}

// A fill takes the points on its outline too. The path's own test leaves
// out some edges (the lower and left ones of a rectangle), which would make a
// point on a shape's edge hit or miss by the edge's direction.
bool fillHits(const QPainterPath& path, QPointF p)
{
    if (path.contains(p))
        return true;
    const QRectF box = path.controlPointRect();
    if (p.x() < box.left() - 1 || p.x() > box.right() + 1 || p.y() < box.top() - 1 || p.y() > box.bottom() + 1)
        return false;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        if (polygon.isEmpty())
            continue;
        for (qsizetype i = 1; i < polygon.size(); ++i)
            if (nearSegment(polygon[i - 1], polygon[i], p))
                return true;
        // an open subpath fills as if closed
        if (nearSegment(polygon.back(), polygon.front(), p))
            return true;
    }
    return false;
}

// A line takes the points its pen covers: its width in the shape's space,
// at least a pixel's (a hairline's) as the stage shows it through `m`.
bool strokeHits(const PathData& d, const LineStyle& ls, const QTransform& m, QPointF p)
{
    const double scale = scaleOf(m);
    const double pixel = scale > 0 ? 20.0 / scale : 0;
    const double width = ls.noHScale || ls.noVScale ? std::max(ls.width, pixel)
                                                    : std::max(ls.width, ls.width * scale < 20.0 ? pixel : 0.0);
    if (!(width > 0) || !std::isfinite(width))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(capOf(ls));
    stroker.setJoinStyle(joinOf(ls));
    if (ls.join == LineStyle::Join::Miter)
        stroker.setMiterLimit(std::max(1.0, ls.miterLimit));
    const QPainterPath path = d.toPath();
    const QRectF box = path.controlPointRect().adjusted(-width, -width, width, width);
    if (!box.contains(p))
        return false;
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(p);
}

// Whether a fill or a line of `g` takes the point `local` of its own space;
// `fillPath` makes a fill's path.
template <class PathOf> bool geometryHits(PathOf&& fillPath, const ShapeGeometry& g, const QTransform& m, QPointF local)
{
    for (const ShapeLayer& l : g.layers) {
        for (const PathData& d : l.fillPaths)
            if (!d.empty() && fillHits(fillPath(d, g.evenOdd), local))
                return true;
        for (std::size_t i = 0; i < l.linePaths.size() && i < l.styles.lines.size(); ++i)
            if (!l.linePaths[i].empty() && strokeHits(l.linePaths[i], l.styles.lines[i], m, local))
                return true;
    }
    return false;
}

} // namespace

bool StageRenderer::characterHits(const Character* c, int ratio, const QTransform& m, QPointF point, int depth)
{
    if (!c || depth > kMaxRenderDepth || ++m_outlineVisits > kMaxOutlineVisits)
        return false;
    const std::optional<QPointF> local = localPoint(m, point);
    if (!local)
        return false;
    auto cached = [this](const PathData& d, bool evenOdd) -> const QPainterPath& { return m_cache.path(d, evenOdd); };
    switch (c->kind) {
    case Character::Kind::Shape: {
        const auto* shape = static_cast<const Shape*>(c);
        return shape->bounds.contains(*local) && geometryHits(cached, shape->geometry, m, *local);
    }
    case Character::Kind::Morph:
        return geometryHits(cached, m_cache.morph(*static_cast<const Morph*>(c), ratio), m, *local);
    case Character::Kind::Bitmap: {
        const QImage& img = static_cast<const Bitmap*>(c)->image();
        return QRectF(0, 0, img.width() * 20.0, img.height() * 20.0).contains(*local);
    }
    case Character::Kind::EditText: return static_cast<const EditText*>(c)->bounds.contains(*local);
    case Character::Kind::Video: return static_cast<const Video*>(c)->bounds().contains(*local);
    case Character::Kind::Text:
        // Text of the advanced renderer answers for its whole box, the
        // space between its glyphs too; other static text by its glyphs.
        if (static_cast<const Text*>(c)->advancedAntiAlias)
            return static_cast<const Text*>(c)->bounds.contains(*local);
        return characterOutline(c, ratio, m, depth).contains(point);
    case Character::Kind::Button:
        for (const ButtonRecord& r : static_cast<const Button*>(c)->records)
            if ((r.states & ButtonRecord::HitTest)
                && characterHits(m_movie->character(r.characterId), 0, r.matrix * m, point, depth + 1))
                return true;
        return false;
    case Character::Kind::Sprite: {
        const Timeline& tl = static_cast<const Sprite*>(c)->timeline;
        if (!tl.frames.empty())
            for (const PlaceCommand& cmd : tl.frames[0].commands)
                if (cmd.kind == PlaceCommand::Kind::Place && cmd.characterId && !cmd.clipDepth
                    && characterHits(m_movie->character(*cmd.characterId), cmd.ratio.value_or(0),
                        cmd.matrix.value_or(QTransform()) * m, point, depth + 1))
                    return true;
        return false;
    }
    default:
        // Static text: its glyphs' outlines, small as they are.
        return characterOutline(c, ratio, m, depth).contains(point);
    }
}

bool StageRenderer::hits(const DisplayObject& o, const QTransform& m, QPointF point, int depth)
{
    DefinitionsOf definitions(*this, o);
    // A clip a script made another's mask only shapes that one: the pointer
    // never lands on it. A mask placed by the timeline still answers.
    if (depth > kMaxRenderDepth || ++m_outlineVisits > kMaxOutlineVisits || o.isScriptMask())
        return false;
    switch (o.kind()) {
    case DisplayObject::Kind::Root:
    case DisplayObject::Kind::Sprite:
    case DisplayObject::Kind::Button: {
        if (const ClipDrawing* drawn = o.drawing(); drawn && !drawn->geometry.layers.empty()) {
            // A script's drawing changes between calls: its paths are made anew, past its bounds only.
            const std::optional<QPointF> local = localPoint(m, point);
            auto fresh = [](const PathData& d, bool evenOdd) {
                return d.toPath(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            };
            if (local && drawn->bounds().contains(*local) && geometryHits(fresh, drawn->geometry, m, *local))
                return true;
        }
        // A child under clipping layers takes only the points they let through.
        std::vector<const DisplayObject*> layers;
        for (const auto& [d, c] : o.children()) {
            const int here = d;
            std::erase_if(layers, [here](const DisplayObject* k) { return k->clipDepth() < here; });
            if (c->clipDepth() > 0) {
                layers.push_back(c.get());
                continue;
            }
            if (!c->visible() || !hits(*c, c->matrix() * m, point, depth + 1))
                continue;
            if (std::all_of(layers.begin(), layers.end(),
                    [&](const DisplayObject* k) { return hits(*k, k->matrix() * m, point, depth + 1); }))
                return true;
        }
        return false;
    }
    case DisplayObject::Kind::Bitmap:
        if (const BitmapSurface* surface = o.surface()) {
            const std::optional<QPointF> local = localPoint(m, point);
            return local
                   && QRectF(0, 0, surface->image.width() * 20.0, surface->image.height() * 20.0).contains(*local);
        }
        return characterHits(o.character(), 0, m, point, depth);
    case DisplayObject::Kind::Text:
        if (const auto* t = static_cast<const Text*>(o.character()); t && t->advancedAntiAlias) {
            // its box as the parent sees it: upright there, however the text turns
            const QTransform& own = o.matrix();
            const std::optional<QPointF> inParent =
                own.isInvertible() ? localPoint(own.inverted() * m, point) : std::nullopt;
            return inParent && own.mapRect(t->bounds).contains(*inParent);
        }
        return characterHits(o.character(), o.ratio(), m, point, depth);
    default: return characterHits(o.character(), o.ratio(), m, point, depth);
    }
}

QRectF StageRenderer::bounds(const DisplayObject& o, const QTransform& m, int depth, bool padded)
{
    DefinitionsOf definitions(*this, o);
    if (depth > kMaxRenderDepth)
        return {};
    const Character* c = o.character();
    // Padded bounds leave room for antialiasing and strokes; exact ones are the definitions' own.
    auto pad = [padded](const QRectF& r, double by) { return padded ? r.adjusted(-by, -by, by, by) : r; };
    switch (o.kind()) {
    case DisplayObject::Kind::Root:
    case DisplayObject::Kind::Sprite:
    case DisplayObject::Kind::Button: {
        if (const auto& window = o.scrollRect(); window && o.kind() == DisplayObject::Kind::Sprite)
            return m.mapRect(QRectF(QPointF(), window->size()));
        QRectF r;
        if (const ClipDrawing* drawn = o.drawing())
            r = m.mapRect(drawn->bounds());
        for (const auto& [d, ch] : o.children())
            r = r.united(bounds(*ch, ch->matrix() * m, depth + 1, padded));
        return r;
    }
    case DisplayObject::Kind::Shape: {
        const Shape* s = static_cast<const Shape*>(c);
        if (!padded)
            return m.mapRect(s->bounds);
        double widest = 0;
        for (const ShapeLayer& l : s->geometry.layers)
            for (const LineStyle& ls : l.styles.lines)
                widest = std::max(widest, ls.width);
        return m.mapRect(s->bounds.adjusted(-widest, -widest, widest, widest)).adjusted(-2, -2, 2, 2);
    }
    case DisplayObject::Kind::Morph: return pad(m.mapRect(static_cast<const Morph*>(c)->boundsAt(o.ratio())), 2);
    case DisplayObject::Kind::Bitmap: {
        const QImage& img = o.surface() ? o.surface()->image : static_cast<const Bitmap*>(c)->image();
        return pad(m.mapRect(QRectF(0, 0, img.width() * 20.0, img.height() * 20.0)), 1);
    }
    case DisplayObject::Kind::Text: {
        const Text* t = static_cast<const Text*>(c);
        return pad(m.mapRect(t->matrix.mapRect(t->bounds)), 2) | pad(m.mapRect(t->bounds), 2);
    }
    case DisplayObject::Kind::EditText: {
        // A field's box is kept in whole twips: each corner lands on one.
        const QRectF box = static_cast<const EditText*>(c)->bounds;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool first = true;
        for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const QPointF q = m.map(corner);
            const double x = std::round(q.x()), y = std::round(q.y());
            x0 = first ? x : std::min(x0, x);
            x1 = first ? x : std::max(x1, x);
            y0 = first ? y : std::min(y0, y);
            y1 = first ? y : std::max(y1, y);
            first = false;
        }
        return pad(QRectF(QPointF(x0, y0), QPointF(x1, y1)), 2);
    }
    case DisplayObject::Kind::Video: return pad(m.mapRect(static_cast<const Video*>(c)->bounds()), 1);
    case DisplayObject::Kind::Other: break;
    }
    return {};
}

// ------------------------------------------------------------ Stage entry points

QTransform stageToViewport(const QRectF& stage, const QRectF& viewport, ScaleMode mode)
{
    const double sw = std::max(1.0, stage.width()), sh = std::max(1.0, stage.height());
    double sx = viewport.width() / sw, sy = viewport.height() / sh;
    switch (mode) {
    case ScaleMode::ShowAll: sx = sy = std::min(sx, sy); break;
    case ScaleMode::NoBorder: sx = sy = std::max(sx, sy); break;
    case ScaleMode::ExactFit: break;
    case ScaleMode::NoScale: sx = sy = 1.0 / 20.0; break;
    }
    const double ox = viewport.left() + (viewport.width() - sw * sx) / 2;
    const double oy = viewport.top() + (viewport.height() - sh * sy) / 2;
    return QTransform::fromTranslate(-stage.left(), -stage.top()) * QTransform::fromScale(sx, sy)
           * QTransform::fromTranslate(ox, oy);
}

void Stage::render(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const
{
    // Qt's raster engine splits every large fill across the global thread
    // pool unless it paints from one of that pool's own threads; a frame of a
    // few hundred fills then spends most of its time handing work between
    // threads. Painting an image from a task of the pool keeps each fill on
    // one thread. The caller waits, so the painter and the stage are still
    // used by one thread at a time.
    QThreadPool* pool = QThreadPool::globalInstance();
    const QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || pool->contains(QThread::currentThread())) {
        renderHere(painter, viewport, options);
        return;
    }
    if (options.bands > 1 && renderInBands(painter, viewport, options))
        return;
    // A thread of the pool is reserved for it, past the pool's bound if it
    // must be: the thread that ran the last frame may not have gone idle yet,
    // and painting here instead would hand every large fill to that thread
    // and back.
    std::exception_ptr failure;
    QSemaphore done;
    pool->reserveThread();
    pool->startOnReservedThread([&] {
        try {
            renderHere(painter, viewport, options);
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

bool RenderOptions::stillPicturesByDefault()
{
    static const bool keep = qEnvironmentVariable("MANTARO_STILL_PICTURES") != QLatin1String("0");
    return keep;
}

int screenPaintingBands()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

Stage::RenderCache& Stage::renderCache() const
{
    if (!m_cache || m_cache->parse != m_parse) {
        m_bandCaches.clear();
        m_cache = std::make_shared<RenderCache>();
        m_cache->parse = m_parse;
    }
    return *m_cache;
}

bool Stage::renderInBands(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const
{
    // Each band is drawn whole into an image of its own, a thread each, and
    // laid over the painter's picture: every object is visited by each band,
    // but the pixels, most of a busy frame's cost, are shared out. A band sees
    // the same pixels below it as the whole frame would, so blends that read
    // them come out the same.
    const auto* target = static_cast<const QImage*>(painter.device());
    if (!painter.worldTransform().isIdentity())
        return false;
    const qreal ratio = target->devicePixelRatio();
    QRectF area = viewport.intersected(QRectF(QPointF(0, 0), QSizeF(target->size()) / ratio));
    if (painter.hasClipping())
        area = area.intersected(painter.clipBoundingRect());
    const QRect pixels =
        QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect().intersected(target->rect());
    // Too few rows to share: each band repeats the work on the objects.
    constexpr int kFewestRowsPerBand = 64;
    const int bands = std::min(options.bands, pixels.height() / kFewestRowsPerBand);
    if (bands < 2 || pixels.width() <= 0)
        return false;

    renderCache();
    while (m_bandCaches.size() < static_cast<std::size_t>(bands - 1)) {
        m_bandCaches.push_back(std::make_shared<RenderCache>());
        m_bandCaches.back()->videoOwner = m_cache;
        m_bandCaches.back()->parse = m_parse;
    }
    for (const auto& band : m_bandCaches) {
        band->pictures = m_cache->pictures;
        band->stills = m_cache->stills;
    }
    struct Band {
        QImage image;
        QPointF at;  // its top-left corner in the painter's coordinates
        int top = 0; // its first row of the painter's pixels
        std::exception_ptr failure;
    };
    // Without a clip of the painter's own to honour, each band paints
    // straight into its rows of the target: nothing to clear, allocate or
    // lay over afterwards, and blends read the very pixels below them.
    const bool direct = !painter.hasClipping() && target->depth() % 8 == 0 && target->depth() >= 8;
    std::vector<Band> parts(static_cast<std::size_t>(bands));
    const auto paintBand = [&](int k) {
        Band& band = parts[static_cast<std::size_t>(k)];
        try {
            QPainter p(&band.image);
            // the whole picture where this band's pixels see it
            const QRect frame = pixels.translated(-QPoint(pixels.left(), band.top));
            renderHere(p, viewport.translated(-band.at), options,
                k == 0 ? m_cache.get() : m_bandCaches[static_cast<std::size_t>(k - 1)].get(), frame);
        } catch (...) {
            band.failure = std::current_exception();
        }
    };
    // The painter's own pixels: constBits() leaves them where the painter
    // writes, where bits() could detach a copy nobody shows.
    uchar* const rows = const_cast<uchar*>(target->constBits());
    const qsizetype stride = target->bytesPerLine();
    const int pixelBytes = target->depth() / 8;
    for (int k = 0; k < bands; ++k) {
        const int top = pixels.top() + pixels.height() * k / bands;
        const int bottom = pixels.top() + pixels.height() * (k + 1) / bands;
        Band& band = parts[static_cast<std::size_t>(k)];
        if (direct) {
            band.image = QImage(rows + top * stride + pixels.left() * pixelBytes, pixels.width(), bottom - top, stride,
                target->format());
        } else {
            band.image = QImage(pixels.width(), bottom - top, QImage::Format_ARGB32_Premultiplied);
            if (!band.image.isNull())
                band.image.fill(Qt::transparent);
        }
        if (band.image.isNull())
            return false;
        band.image.setDevicePixelRatio(ratio);
        band.at = QPointF(pixels.left(), top) / ratio;
        band.top = top;
    }
    // Each band on a thread of Qt's global pool reserved for it (past the
    // pool's bound if it must be), never on the caller's: the raster engine
    // keeps a fill on the thread that paints it only on that pool's threads,
    // and shares it out on the pool from any other, each band's fills
    // handed to threads the other bands hold and back. Reserved, a band
    // never waits for a thread another band holds.
    QThreadPool* const pool = QThreadPool::globalInstance();
    QSemaphore done;
    for (int k = 0; k < bands; ++k) {
        pool->reserveThread();
        pool->startOnReservedThread([&paintBand, &done, k] {
            paintBand(k);
            done.release();
        });
    }
    done.acquire(bands);
    for (const Band& band : parts)
        if (band.failure)
            std::rethrow_exception(band.failure);
    if (direct)
        return true;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    for (const Band& band : parts)
        painter.drawImage(band.at, band.image);
    painter.restore();
    return true;
}

void Stage::renderHere(
    QPainter& painter, const QRectF& viewport, const RenderOptions& options, RenderCache* cache, QRect frame) const
{
    QTransform view = stageToViewport(m_movie->stageRect(), viewport, options.scaleMode);
    // Qt's aliased fills give a pixel whose centre lies on an edge to the
    // fill on its left (above); movies expect the one on its right (below).
    if (!options.antialias)
        view *= QTransform::fromTranslate(-kAliasedShift, -kAliasedShift);
    painter.save();
    painter.setClipRect(viewport, Qt::IntersectClip);
    const Rgba bg = m_background;
    const QColor background = options.backgroundOverride >= 0
                                  ? QColor::fromRgb(static_cast<QRgb>(options.backgroundOverride & 0xffffff))
                                  : QColor(bg.r, bg.g, bg.b);
    painter.fillRect(viewport, background);
    painter.setRenderHint(QPainter::Antialiasing, options.antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, options.antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, options.smoothBitmaps);
    RenderCache& kept = cache ? *cache : renderCache();
    kept.beginFrame();
    StageRenderer r(*this, painter, options, view, kept);
    r.m_frame = frame;
    r.keepStills = options.keepStillPictures;
    r.renderLevel(*m_root, view, ColorTransform());
    for (const auto& [n, level] : m_levels)
        if (level->visible())
            r.renderLevel(*level, level->matrix() * view, ColorTransform().after(level->colorTransform()));
    painter.restore();
}

void Stage::renderContent(const DisplayObject& o, QPainter& painter, const QTransform& m, const ColorTransform& cx,
    const RenderOptions& options) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, options.antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, options.antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, options.smoothBitmaps);
    StageRenderer r(*this, painter, options, m);
    r.drawContent(o, m, cx);
    painter.restore();
}

Stage::KeptPictures Stage::keptPictures() const
{
    if (!m_cache)
        return {};
    return {m_cache->pictures->count(), m_cache->pictures->bytes(), m_cache->pictures->made()};
}

Stage::KeptPictures Stage::keptStillPictures() const
{
    if (!m_cache)
        return {};
    return {m_cache->stills->count(), m_cache->stills->bytes(), m_cache->stills->made()};
}

QPointF Stage::viewportToStage(QPointF p, const QRectF& viewport, const RenderOptions& options) const
{
    const QTransform view = stageToViewport(m_movie->stageRect(), viewport, options.scaleMode);
    return view.inverted().map(p) / 20.0;
}

std::shared_ptr<DisplayObject> Stage::hitTestButton(QPointF stagePoint) const
{
    return hitTest(stagePoint, false);
}

std::shared_ptr<DisplayObject> Stage::hitTestInteractive(QPointF stagePoint,
    const std::function<bool(DisplayObject&)>& hearsMouse, const std::function<bool(DisplayObject&)>& refusesMouse,
    const std::function<DisplayObject*(DisplayObject&)>& hitAreaOf) const
{
    return hitTest(stagePoint, true, hearsMouse, refusesMouse, hitAreaOf);
}

std::shared_ptr<DisplayObject> Stage::hitTest(QPointF stagePoint, bool sprites,
    const std::function<bool(DisplayObject&)>& hearsMouse, const std::function<bool(DisplayObject&)>& refusesMouse,
    const std::function<DisplayObject*(DisplayObject&)>& hitAreaOf) const
{
    const QPointF twips = stagePoint * 20.0;
    QImage dummy(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&dummy);
    RenderOptions opt;
    StageRenderer r(*this, p, opt, QTransform::fromScale(0.05, 0.05));
    std::shared_ptr<DisplayObject> found;
    // Depth-first from the top-most child down.
    std::function<bool(const std::shared_ptr<DisplayObject>&, const QTransform&, int)> visit =
        [&](const std::shared_ptr<DisplayObject>& o, const QTransform& m, int depth) -> bool {
        if (depth > kMaxRenderDepth || !o->visible() || o->clipDepth() > 0)
            return false;
        const bool refused = refusesMouse && refusesMouse(*o);
        if (o->kind() == DisplayObject::Kind::Button) {
            if (refused)
                return false;
            // What the button shows may hold buttons of its own, which come first.
            const auto& shown = o->children();
            for (auto it = shown.rbegin(); it != shown.rend(); ++it)
                if (visit(it->second, it->second->matrix() * m, depth + 1))
                    return true;
            StageRenderer::DefinitionsOf definitions(r, *o);
            if (r.characterOutline(o->character(), 0, m, depth).contains(twips)) {
                found = o;
                return true;
            }
            return false;
        }
        // A sprite with button handlers takes the mouse for all it holds;
        // disabled, it keeps it from what it holds as well.
        if (sprites && o->kind() == DisplayObject::Kind::Sprite
            && ((o->clipEvents() & ClipAction::kButtonEvents) || (hearsMouse && hearsMouse(*o)))) {
            if (refused)
                return false;
            // Another clip's shapes, where they are, may stand in for its own.
            const DisplayObject* area = hitAreaOf ? hitAreaOf(*o) : nullptr;
            if (area ? r.outline(*area, area->worldMatrix(), depth).contains(twips)
                     : r.outline(*o, m, depth).contains(twips)) {
                found = o;
                return true;
            }
            return false;
        }
        const auto& kids = o->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (visit(it->second, it->second->matrix() * m, depth + 1))
                return true;
        return false;
    };
    for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it)
        if (visit(it->second, it->second->matrix(), 0))
            return found;
    visit(m_root, QTransform(), 0);
    return found;
}

namespace {

// Runs `f` with a renderer that draws nothing, for measures in twips.
template <class F> auto measured(const Stage& stage, F&& f)
{
    QImage dummy(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&dummy);
    RenderOptions opt;
    StageRenderer r(stage, p, opt, QTransform::fromScale(0.05, 0.05));
    return f(r);
}

} // namespace

QRectF Stage::boundsOf(const DisplayObject& o, const QTransform& m) const
{
    return measured(*this, [&](StageRenderer& r) { return r.bounds(o, m, 0, false); });
}

QRectF Stage::hitAreaOf(const DisplayObject& button, const QTransform& m) const
{
    const auto* def =
        button.kind() == DisplayObject::Kind::Button ? static_cast<const Button*>(button.character()) : nullptr;
    if (!def)
        return {};
    return measured(*this, [&](StageRenderer& r) {
        StageRenderer::DefinitionsOf definitions(r, button);
        const Movie& from = button.sourceMovie() ? *button.sourceMovie() : movie();
        QRectF area;
        // A shape counts by the bounds it declares, as an instance of it does.
        for (const ButtonRecord& rec : def->records) {
            const Character* c = rec.states & ButtonRecord::HitTest ? from.character(rec.characterId) : nullptr;
            if (c && c->kind == Character::Kind::Shape)
                area |= (rec.matrix * m).mapRect(static_cast<const Shape*>(c)->bounds);
            else if (c)
                area |= r.characterOutline(c, 0, rec.matrix * m, 1).boundingRect();
        }
        return area;
    });
}

std::optional<Stage::FieldLink> Stage::linkAt(const DisplayObject& field, QPointF local) const
{
    return measured(*this, [&](StageRenderer& r) { return r.fieldLink(field, local); });
}

bool Stage::maskContains(const DisplayObject& mask, const QTransform& m, QPointF point) const
{
    return measured(*this, [&](StageRenderer& r) { return r.outline(mask, m, 0, true).contains(point); });
}

bool Stage::shapeContains(const DisplayObject& o, const QTransform& m, QPointF point) const
{
    QImage dummy(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&dummy);
    RenderOptions opt;
    StageRenderer r(*this, p, opt, QTransform::fromScale(0.05, 0.05));
    return r.hits(o, m, point, 0);
}

} // namespace flash
