/*
 * Turns drawing calls into QPainter calls according to the pen, brush, font and clip fields set
 * beforehand. A shape method clamps its coordinates and hands a lambda to WithPainter, which opens
 * a painter on the device or borrows the one given at construction; inside it, SetMode, SetupPen
 * and SetupBrush translate the fields. They are read at the moment of drawing, so a change affects
 * later calls and leaves finished drawing alone. MoveTo, LineTo and Polyline share the pen
 * position. The free functions convert colours, fonts and text between their stored form and Qt's
 * types.
 */
#include "Vcl/GraphicManager/Canvas.h"

#include "Vcl/GraphicManager/ComponentStream.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QStringDecoder>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>

namespace vcl {

namespace {

// Widths and coordinates read from a file are not trusted for painting:
// the paint engine's own arithmetic must not overflow.
constexpr int MaxPaintPenWidth = 1000;
constexpr int MaxPaintCoordinate = 1 << 24;

int Clip(int v)
{
    return std::clamp(v, -MaxPaintCoordinate, MaxPaintCoordinate);
}

TRect Clip(const TRect& r)
{
    return NormalizedRect({Clip(r.Left), Clip(r.Top), Clip(r.Right), Clip(r.Bottom)});
}

TPoint Clip(const TPoint& p)
{
    return {Clip(p.X), Clip(p.Y)};
}

QPolygon ToQPolygon(const std::vector<TPoint>& points)
{
    QPolygon poly(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        poly.setPoint(static_cast<int>(i), Clip(points[i].X), Clip(points[i].Y));
    return poly;
}

Qt::BrushStyle ToQtBrushStyle(TBrushStyle s)
{
    switch (s) {
    case bsSolid: return Qt::SolidPattern;
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern; // lines falling to the right
    case bsBDiagonal: return Qt::BDiagPattern; // lines rising to the right
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    }
    return Qt::NoBrush;
}

} // namespace

QColor ToQColor(TColor color)
{
    const auto u = static_cast<std::uint32_t>(color);
    // The top bit marks a system colour, with its number in the low byte. Numbers past the table's
    // last index, 30, come out black.
    if (u & 0x80000000u) {
        // A fixed desktop scheme (index = system colour number).
        static const QRgb system[31] = {qRgb(200, 200, 200), qRgb(0, 0, 0), qRgb(0, 84, 227), qRgb(122, 150, 223),
            qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255),
            qRgb(212, 208, 200), qRgb(212, 208, 200), qRgb(128, 128, 128), qRgb(49, 106, 197), qRgb(255, 255, 255),
            qRgb(236, 233, 216), qRgb(172, 168, 153), qRgb(172, 168, 153), qRgb(0, 0, 0), qRgb(216, 228, 248),
            qRgb(255, 255, 255), qRgb(113, 111, 100), qRgb(241, 239, 226), qRgb(0, 0, 0), qRgb(255, 255, 225),
            qRgb(181, 181, 181), qRgb(0, 0, 128), qRgb(61, 149, 255), qRgb(157, 185, 235), qRgb(49, 106, 197),
            qRgb(236, 233, 216)};
        const std::uint32_t index = u & 0xFF;
        return QColor(index < 31 ? system[index] : qRgb(0, 0, 0));
    }
    if (color == clDefault)
        return QColor(0, 0, 0);
    // Red sits in the lowest byte and blue in the third, the reverse of QRgb: 0x0000FF is red and
    // 0xFF0000 is blue.
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font)
{
    QFont f;
    if (!font.Name.empty())
        f.setFamily(QString::fromStdString(font.Name));
    // The sign of Height is dropped and 0 stands for 11, so -13 gives 13 pixels. The lower bound
    // matters because Qt refuses a pixel size of 0.
    const int px = std::clamp(std::abs(font.Height == 0 ? 11 : font.Height), 1, 1000);
    f.setPixelSize(px);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    if (font.Pitch == fpFixed)
        f.setFixedPitch(true);
    return f;
}

QString TextFrom8Bit(const std::string& bytes)
{
    // Stateless makes an unfinished sequence at the end count as an error instead of waiting for
    // more bytes. A text ending in the lone byte E9 thus falls through to Windows-1252, where it
    // reads as é.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work when its result becomes a QString, so this must come before
    // hasError() is asked.
    const QString s = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return s;
    return QString::fromStdString(ComponentStream::Windows1252ToUtf8(bytes));
}

std::string TextTo8Bit(const QString& text)
{
    return text.toStdString();
}

TCanvas::TCanvas(QPaintDevice* device) : m_device(device) {}

// The device is taken from the painter for font metrics and IsDisplay(). The painter is not owned:
// it has to be active here and outlive the canvas.
TCanvas::TCanvas(QPainter* painter) : m_device(painter->device()), m_borrowed(painter) {}

bool TCanvas::IsDisplay() const
{
    return m_device && m_device->devType() != QInternal::Printer && m_device->devType() != QInternal::Picture;
}

// Runs one primitive with the clip and the aliased hints in place. A borrowed painter is saved and
// restored around it, so pen, mode and clip don't leak into the next call; an own painter ends on
// return, which frees the device between primitives.
template <typename F> void TCanvas::WithPainter(F&& f)
{
    if (m_borrowed) {
        m_borrowed->save();
        // Intersecting keeps a clip that the borrowed painter already has; the own painter below
        // starts without one, so there it is simply set.
        if (!ClipRect.isNull())
            m_borrowed->setClipRect(ClipRect, Qt::IntersectClip);
        m_borrowed->setRenderHint(QPainter::Antialiasing, false);
        m_borrowed->setRenderHint(QPainter::TextAntialiasing, false);
        f(*m_borrowed);
        m_borrowed->restore();
        return;
    }
    if (!m_device)
        return;
    QPainter p(m_device);
    // Painting can't begin on a null image or one that another painter is using; the primitive is
    // then skipped.
    if (!p.isActive())
        return;
    if (!ClipRect.isNull())
        p.setClipRect(ClipRect);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    f(p);
}

void TCanvas::SetMode(QPainter& p) const
{
    switch (Pen.Mode) {
    case pmCopy: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    // A black pen over white gives not(0 xor 1) = 0, black; drawn again it gives not(0 xor 0) = 1,
    // white as before.
    case pmNotXor: p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    // The AND lets a marker tint light areas and keep dark ones: yellow over white gives yellow,
    // over black it stays black.
    case pmMask:
        // Printers drop raster operations: the marker prints as a
        // translucent band there (see SetupPen) instead of an opaque one.
        p.setCompositionMode(
            HasRasterOps() ? QPainter::RasterOp_SourceAndDestination : QPainter::CompositionMode_SourceOver);
        break;
    }
}

int TCanvas::ScaledPenWidth() const
{
    const int width = std::clamp(Pen.Width, 0, MaxPaintPenWidth);
    // Written as a negation so that NaN, too, leaves the width unscaled.
    if (!(PenScale > 0) || PenScale == 1.0)
        return width;
    // Width 0 counts as one pixel before scaling, and the 0.5 rounds to nearest: width 0 at scale
    // 2.6 gives 3, width 4 at 12.5 gives 50.
    return std::clamp(static_cast<int>(std::max(1, width) * PenScale + 0.5), 1, MaxPaintPenWidth * 16);
}

void TCanvas::SetupPen(QPainter& p, bool /*forFill*/) const
{
    if (Pen.Style == psClear || Pen.Color == clNone) {
        p.setPen(Qt::NoPen);
        return;
    }
    // The unscaled width decides on dashes, caps and joins, the scaled one on thickness. A dashed
    // pen of width 1 at PenScale 6 is drawn 6 wide and still dashed.
    const int width = std::clamp(Pen.Width, 0, MaxPaintPenWidth);
    QColor color = ToQColor(Pen.Color);
    if (Pen.Mode == pmMask && !HasRasterOps())
        color.setAlpha(128);
    QPen pen(color);
    const int scaled = ScaledPenWidth();
    // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any transformation of the
    // painter.
    pen.setWidth(scaled <= 1 ? 0 : scaled);
    // Dashes exist for thin pens only; wider ones draw solid.
    Qt::PenStyle style = Qt::SolidLine;
    if (width <= 1) {
        switch (Pen.Style) {
        case psDash: style = Qt::DashLine; break;
        case psDot: style = Qt::DotLine; break;
        case psDashDot: style = Qt::DashDotLine; break;
        case psDashDotDot: style = Qt::DashDotDotLine; break;
        default: break;
        }
    }
    pen.setStyle(style);
    // A thin line leaves out its last pixel; wide ones have round ends.
    pen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(width <= 1 ? Qt::MiterJoin : Qt::RoundJoin);
    p.setPen(pen);
}

void TCanvas::SetupBrush(QPainter& p) const
{
    if (Brush.Style == bsClear || Brush.Color == clNone) {
        p.setBrush(Qt::NoBrush);
        return;
    }
    p.setBrush(QBrush(ToQColor(Brush.Color), ToQtBrushStyle(Brush.Style)));
    p.setBackgroundMode(Qt::TransparentMode);
}

void TCanvas::MoveTo(int x, int y)
{
    // Stored already clamped, so LineTo can use it as a starting point without checking again.
    m_penPos = Clip(TPoint{x, y});
}

void TCanvas::LineTo(int x, int y)
{
    const TPoint from = m_penPos;
    x = Clip(x);
    y = Clip(y);
    WithPainter([&](QPainter& p) {
        SetMode(p);
        SetupPen(p, false);
        p.setBrush(Qt::NoBrush);
        // A line to where the pen already stands draws nothing. The return leaves only the lambda,
        // so WithPainter still restores the painter.
        if (from.X == x && from.Y == y)
            return;
        p.drawLine(from.X, from.Y, x, y);
    });
    m_penPos = {x, y};
}

// Fill and outline are drawn separately because QPainter sizes them differently. For the box (0,
// 0, 10, 10) the fill is 10 by 10 and covers pixels 0 to 9; the outline is asked for as 9 by 9 and
// covers the same pixels. Without a pen the fill shrinks to 9 by 9.
void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    const TRect r = Clip(TRect{left, top, right, bottom});
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    WithPainter([&](QPainter& p) {
        SetMode(p);
        const bool hasPen = !(Pen.Style == psClear || Pen.Color == clNone);
        int inset = 0;
        // Half the pen lies outside the line it follows. In a box 10 wide, a pen of 4 gives an
        // inset of 2 and an outline from 2 to 7, whose outer edges reach 0 and 9.
        if (hasPen && Pen.Style == psInsideFrame)
            inset = ScaledPenWidth() / 2;
        if (Brush.Style != bsClear && Brush.Color != clNone) {
            // Without a pen the filled box is one pixel smaller.
            const int w = r.Width() - (hasPen ? 0 : 1);
            const int h = r.Height() - (hasPen ? 0 : 1);
            if (w > 0 && h > 0) {
                p.setPen(Qt::NoPen);
                SetupBrush(p);
                p.drawRect(QRect(r.Left, r.Top, w, h));
            }
        }
        if (hasPen) {
            SetupPen(p, false);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(r.Left + inset, r.Top + inset, std::max(0, r.Width() - 1 - 2 * inset),
                std::max(0, r.Height() - 1 - 2 * inset)));
        }
    });
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    const TRect r = Clip(TRect{left, top, right, bottom});
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    WithPainter([&](QPainter& p) {
        SetMode(p);
        SetupPen(p, false);
        SetupBrush(p);
        // An inside-frame pen keeps the whole outline within the box.
        const int inset = Pen.Style == psInsideFrame ? ScaledPenWidth() / 2 : 0;
        // A pen wider than the box would make the size negative: 10 - 1 - 12 = -3 becomes 0.
        p.drawEllipse(QRect(r.Left + inset, r.Top + inset, std::max(0, r.Width() - 1 - 2 * inset),
            std::max(0, r.Height() - 1 - 2 * inset)));
    });
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    WithPainter([&](QPainter& p) {
        SetMode(p);
        SetupPen(p, false);
        SetupBrush(p);
        // With the odd-even rule, parts that a self-crossing outline encloses twice stay unfilled,
        // such as the middle of a five-pointed star.
        p.drawPolygon(ToQPolygon(points), Qt::OddEvenFill);
    });
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    WithPainter([&](QPainter& p) {
        SetMode(p);
        SetupPen(p, false);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(ToQPolygon(points));
    });
    // A following LineTo continues from the last point. Polygon leaves the pen position alone, and
    // so does a list too short to draw.
    m_penPos = Clip(points.back());
}

void TCanvas::StretchDraw(const TRect& rect, const QImage& image)
{
    const TRect r = Clip(rect);
    if (r.Width() <= 0 || r.Height() <= 0 || image.isNull())
        return;
    WithPainter([&](QPainter& p) {
        // Pictures ignore Pen.Mode: they are laid over what is there even while the pen inverts or
        // masks.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (IsDisplay()) {
            p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
        } else {
            // Devices that are no screen get a 24-bit picture of the target size.
            const QImage scaled = image.scaled(r.Width(), r.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_RGB888);
            p.drawImage(QPoint(r.Left, r.Top), scaled);
        }
    });
}

void TCanvas::DrawTextWrapped(const TRect& rect, const QString& text)
{
    const TRect r = Clip(rect);
    if (r.Width() <= 0 || r.Height() <= 0 || text.isEmpty())
        return;
    QFont font = ScaledFont();
    // Smoothed glyph edges are blended pixels, which the raster modes could not combine bit by
    // bit.
    if (Pen.Mode != pmCopy)
        font.setStyleStrategy(QFont::NoAntialias);
    QString normal = text;
    // Pairs go first: replacing single returns before them would turn one CR LF into two line
    // breaks.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));

    WithPainter([&](QPainter& p) {
        SetMode(p);
        p.setPen(ToQColor(Font.Color));
        p.setFont(font);
        // Intersecting keeps the ClipRect that WithPainter has just set.
        p.setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::IntersectClip);
        const QFontMetrics fm(font, p.device());
        int y = 0;
        for (const QString& para : paragraphs) {
            QTextLayout layout(para, font, p.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            bool any = false;
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                any = true;
                // The width decides where this line breaks, so it must be set before the next
                // createLine() takes up the remaining text.
                line.setLineWidth(r.Width());
                line.setPosition(QPointF(0, y));
                y += fm.height();
            }
            layout.endLayout();
            // A paragraph that yields no line still takes up one line's height, so blank lines
            // keep their place.
            if (!any)
                y += fm.height();
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                // The edit-control rule: a line that would show only in part is left out.
                if (line.y() + fm.height() > r.Height())
                    return;
                line.draw(&p, QPointF(r.Left, r.Top));
            }
            if (y > r.Height())
                return;
        }
    });
}

QFont TCanvas::ScaledFont() const
{
    QFont font = ToQFont(Font);
    // Rounded to the nearest pixel: 11 at scale 2.5 is 27.5 and becomes 28.
    if (FontScale > 0 && FontScale != 1.0)
        font.setPixelSize(std::clamp(static_cast<int>(font.pixelSize() * FontScale + 0.5), 1, 4000));
    return font;
}

int TCanvas::TextWidth(const QString& text)
{
    // Measures with the same scaled font that DrawTextWrapped starts from, as one unwrapped line.
    const QFontMetrics fm(ScaledFont(), m_device);
    return fm.horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString& text)
{
    (void)text;
    // The height of one line of the font, whatever the text holds; line breaks in it add nothing.
    const QFontMetrics fm(ScaledFont(), m_device);
    return fm.height();
}

} // namespace vcl
