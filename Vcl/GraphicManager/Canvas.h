#pragma once
// The drawing surface of graphic objects: pen, brush and font state with the
// platform's drawing rules over QPainter, for screen layers, images and
// printers alike.
//
//  - pen modes: copy, not-xor (painting twice restores the picture) and mask
//    (AND with what lies beneath);
//  - rectangles and ellipses exclude their right and bottom edges;
//  - hatch brushes leave the background between their lines untouched;
//  - text is word-broken inside a rectangle, and a last line that would show
//    only in part is left out.
// Drawing is aliased: inverting modes need exact pixels.

#include "Vcl/GraphicManager/Geometry.h"
#include "Vcl/GraphicManager/Properties.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

class QPaintDevice;

namespace vcl {

enum TPenMode : std::uint8_t { pmCopy, pmNotXor, pmMask };

struct TPen {
    TColor Color = clBlack;
    std::int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Plain colours as they are; system colours from a fixed table, so that
// pictures do not depend on the desktop's theme.
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// 8-bit text as stored: UTF-8 when it is valid UTF-8, else the Western code page.
QString TextFrom8Bit(const std::string& bytes);
std::string TextTo8Bit(const QString& text);

class TCanvas {
public:
    // Draws on `device` with a painter of its own per primitive.
    explicit TCanvas(QPaintDevice* device);
    // Draws through a painter that is already active (a printer's); its
    // transformation applies.
    explicit TCanvas(QPainter* painter);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    // Font heights are multiplied by this: a print scaled up from the
    // screen keeps its text in proportion to the boxes it wraps in.
    double FontScale = 1.0;
    // Pen widths are multiplied by this, for the same reason: a 4-pixel
    // line printed at 1200 dpi would otherwise be a hairline.
    double PenScale = 1.0;
    // When not null, drawing stays inside it (a layer recomposed in part).
    QRect ClipRect;

    // False for printers and other devices that are not screen pixels.
    bool IsDisplay() const;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    // The image stretched over the rectangle (right/bottom exclusive).
    void StretchDraw(const TRect& r, const QImage& image);
    // Word-broken text inside `r`: line breaks honoured, no mnemonics,
    // clipped, a partly visible last line left out.
    void DrawTextWrapped(const TRect& r, const QString& text);
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);

    QPaintDevice* Device() const { return m_device; }
    // The painter the canvas draws through, when it borrows one.
    QPainter* Painter() const { return m_borrowed; }

private:
    template <typename F> void WithPainter(F&& f);
    void SetupPen(QPainter& p, bool forFill) const;
    void SetupBrush(QPainter& p) const;
    void SetMode(QPainter& p) const;
    QFont ScaledFont() const;
    // The pen's width in device pixels (at least 1 for a visible pen).
    int ScaledPenWidth() const;
    // Whether raster operations reach the device (a printer drops them).
    bool HasRasterOps() const { return IsDisplay(); }

    QPaintDevice* m_device = nullptr;
    QPainter* m_borrowed = nullptr;
    TPoint m_penPos;
};

} // namespace vcl
