/*
 * Passes painting on to a second QPainter that draws into a QImage, while the device reports
 * itself to Qt as a printer. A caller's QPainter asks PrinterImage for its engine; the engine
 * opens its inner painter on the image in begin, mirrors state changes in updateState, repeats
 * each draw call and closes in end. Engine and device share one image, owned by the device and
 * held by reference in the engine.
 */
#pragma once
// A printer that prints onto an image: what a PDF printer keeps of a
// painter's commands (vectors, images, text, clips, opacity) reaches the
// image; what it drops (composition and blend modes, raster operations)
// does not. Pages printed here can be compared with the screen pixel by
// pixel.

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace drovanetest {

class PrinterImageEngine : public QPaintEngine {
public:
    explicit PrinterImageEngine(QImage& image)
        : QPaintEngine(QPaintEngine::AllFeatures
                       & ~(QPaintEngine::PorterDuff | QPaintEngine::PerspectiveTransform
                           | QPaintEngine::ConicalGradientFill | QPaintEngine::ObjectBoundingModeGradients)),
          m_image(image)
    {}

    // The device Qt hands in is ignored, since the target was fixed in the constructor. A failed
    // begin on the image is reported back to the outer painter.
    bool begin(QPaintDevice*) override { return m_inner.begin(&m_image); }
    bool end() override { return m_inner.end(); }
    Type type() const override { return QPaintEngine::User; }

    // Only what is marked dirty is copied; the rest stays in m_inner from earlier calls. The
    // transform goes first because a clip is read in the coordinates current when it is set. Clip
    // enabling goes last because setting a clip switches clipping on.
    void updateState(const QPaintEngineState& st) override
    {
        const DirtyFlags f = st.state();
        if (f & DirtyTransform)
            m_inner.setTransform(st.transform());
        if (f & DirtyPen)
            m_inner.setPen(st.pen());
        if (f & DirtyBrush)
            m_inner.setBrush(st.brush());
        if (f & DirtyBrushOrigin)
            m_inner.setBrushOrigin(st.brushOrigin());
        if (f & DirtyFont)
            m_inner.setFont(st.font());
        if (f & DirtyBackground)
            m_inner.setBackground(st.backgroundBrush());
        if (f & DirtyBackgroundMode)
            m_inner.setBackgroundMode(st.backgroundMode());
        if (f & DirtyHints)
            m_inner.setRenderHints(st.renderHints());
        if (f & DirtyOpacity)
            m_inner.setOpacity(st.opacity());
        if (f & DirtyClipPath)
            m_inner.setClipPath(st.clipPath(), st.clipOperation());
        if (f & DirtyClipRegion)
            m_inner.setClipRegion(st.clipRegion(), st.clipOperation());
        if (f & DirtyClipEnabled)
            m_inner.setClipping(st.isClipEnabled());
        // DirtyCompositionMode: the PDF printer writes no blend mode, so
        // everything is painted over what lies below.
    }

    void drawPath(const QPainterPath& path) override { m_inner.drawPath(path); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // A polyline stays open and unfilled. Convex polygons take the odd-even branch, which
        // fills them just as winding would.
        if (mode == PolylineMode)
            m_inner.drawPolyline(points, count);
        else
            m_inner.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override { m_inner.drawPixmap(r, pm, sr); }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override
    {
        m_inner.drawImage(r, image, sr, flags);
    }

private:
    QImage& m_image;
    QPainter m_inner;
};

class PrinterImage : public QPaintDevice {
public:
    PrinterImage(const QSize& size, int dpi) : m_image(size, QImage::Format_RGB32), m_dpi(dpi), m_engine(m_image)
    {
        m_image.fill(Qt::white);
    }
    ~PrinterImage() override = default;

    const QImage& image() const { return m_image; }
    int devType() const override { return QInternal::Printer; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_image.width();
        case PdmHeight: return m_image.height();
        // An inch is 25.4 mm, kept in integers as 254/10 and rounded down: 1200 pixels at 300 dpi
        // give 304800 / 3000 = 101 mm. A dpi of 0 would divide by zero.
        case PdmWidthMM: return m_image.width() * 254 / (10 * m_dpi);
        case PdmHeightMM: return m_image.height() * 254 / (10 * m_dpi);
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return m_dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    // Must stay declared before m_engine, whose constructor takes a reference to it.
    QImage m_image;
    int m_dpi;
    // Mutable because paintEngine() is const but has to hand out a writable engine.
    mutable PrinterImageEngine m_engine;
};

} // namespace drovanetest
