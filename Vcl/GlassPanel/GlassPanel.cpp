/*
 * Shows a paint source's picture with the owner's drawing over it and passes input to the owner's
 * callbacks. A change in the source is moved into panel coordinates and gathered in m_sourceDirty.
 * The next composing paint event renders that area into Layer1, copies Layer1 to Layer2 and calls
 * OnPaint, then brings Layer2 to the screen. Resizing clears both layers and marks the whole panel
 * for rendering again; showing or enabling it marks it too, because changes are dropped in
 * between.
 */
#include "Vcl/GlassPanel/GlassPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace vcl {

namespace {

QRect ToQRect(const TRect& r)
{
    const TRect n = NormalizedRect(r);
    return QRect(n.Left, n.Top, n.Width(), n.Height());
}

TRect ToTRect(const QRect& r)
{
    // QRect::right() is the last pixel inside, while TRect ends one past it: left 0 and width 10
    // give Right 10, not 9.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

} // namespace

TGlassPanel::TGlassPanel(QWidget* parent) : QWidget(parent)
{
    // Every pixel comes from the layers: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    m_layer1 = QImage(1, 1, QImage::Format_RGB32);
    m_layer2 = QImage(1, 1, QImage::Format_RGB32);
    m_layer1.fill(Qt::white);
    m_layer2.fill(Qt::white);
    m_canvas = std::make_unique<TCanvas>(&m_layer2);
    ResizeLayers();
}

TGlassPanel::~TGlassPanel()
{
    disconnect(m_sourceConnection);
}

TShiftState TGlassPanel::ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

std::uint16_t TGlassPanel::VirtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    default: break;
    }
    // Letters and digits share their numbers.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<std::uint16_t>(qtKey);
    return 0;
}

void TGlassPanel::SetTargetControl(TPaintSource* source)
{
    if (source == m_source)
        return;
    disconnect(m_sourceConnection);
    m_source = source;
    if (source)
        m_sourceConnection = connect(source, &TPaintSource::Changed, this, &TGlassPanel::SourceChanged);
    // With a null source this marks nothing, so the old picture would stay in the layers; the
    // branch below wipes it.
    PullAllFromSource();
    if (!source) {
        // The white sheet with its frame, until a new source is set.
        ResizeLayers();
    }
    update();
}

// With the source at (10, 20) and the panel at (30, 20) in the same window the offset is (-20, 0),
// so source x 25 lies at panel x 5. Adding the offset leads to panel coordinates, subtracting it
// leads back.
QPoint TGlassPanel::SourceOffset() const
{
    QWidget* w = m_source ? m_source->SourceWidget() : nullptr;
    if (!w)
        return {};
    // The source's origin in the panel's coordinates.
    if (w->window() == window())
        return w->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    return mapFromGlobal(w->mapToGlobal(QPoint(0, 0)));
}

void TGlassPanel::SourceChanged(const QRect& area)
{
    // A hidden or disabled sheet takes nothing; it pulls everything when
    // it is shown or enabled again.
    if (!isVisible() || !isEnabled())
        return;
    const QRect dst = area.translated(SourceOffset()) & rect();
    if (dst.isEmpty())
        return;
    m_sourceDirty += dst;
    update(dst);
}

void TGlassPanel::PullAllFromSource()
{
    // Replaces the pending region instead of adding to it, since the whole panel covers whatever
    // was marked.
    if (m_source && m_source->SourceWidget())
        m_sourceDirty = QRegion(rect());
}

void TGlassPanel::ResizeLayers()
{
    // A panel of zero width or height would give a null image, which no painter can draw on.
    const QSize s = size().expandedTo(QSize(1, 1));
    for (QImage* layer : {&m_layer1, &m_layer2}) {
        QImage fresh(s, QImage::Format_RGB32);
        fresh.fill(Qt::white);
        QPainter p(&fresh);
        p.setPen(Qt::black);
        // An outline drawn by QPainter reaches one pixel past the given size, so the -1 keeps the
        // right and bottom edges in the image.
        p.drawRect(0, 0, s.width() - 1, s.height() - 1);
        p.end();
        // The canvas keeps drawing on the same image object.
        *layer = fresh;
    }
}

void TGlassPanel::resizeEvent(QResizeEvent* event)
{
    // The order matters to the owner: when OnResize runs, the layers have the new size and
    // GetCanvas() draws on them.
    ResizeLayers();
    // The source can render at once: no white sheet while waiting.
    PullAllFromSource();
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

void TGlassPanel::showEvent(QShowEvent* event)
{
    PullAllFromSource();
    QWidget::showEvent(event);
}

void TGlassPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && isEnabled()) {
        PullAllFromSource();
        update();
    }
    QWidget::changeEvent(event);
}

void TGlassPanel::InvalidateRect(const TRect* r)
{
    // update() only queues, so several calls can merge into one later paint event; RepaintRect
    // paints before it returns.
    if (r)
        update(ToQRect(*r) & rect());
    else
        update();
}

void TGlassPanel::RepaintRect(const TRect* r, bool CallOnPaint)
{
    const QRect q = r ? ToQRect(*r) & rect() : rect();
    if (q.isEmpty())
        return;
    // repaint() runs paintEvent inside the call, so the flag and its rectangle are set just before
    // and cleared right after; left set, they would keep OnPaint from later paint events.
    m_skipOnPaint = !CallOnPaint;
    m_skipRect = q;
    repaint(q);
    m_skipOnPaint = false;
    m_skipRect = QRect();
}

void TGlassPanel::Compose(const QRect& r)
{
    if (!m_sourceDirty.isEmpty() && m_source && m_source->SourceWidget()) {
        const QRect d = m_sourceDirty.boundingRect() & rect();
        // Cleared before Render, so that a change the source reports while rendering stays marked
        // for the next pass.
        m_sourceDirty = QRegion();
        if (!d.isEmpty()) {
            QPainter lp(&m_layer1);
            lp.setClipRect(d);
            m_source->Render(lp, d.translated(-SourceOffset()), d.topLeft());
        }
    }
    {
        // The braces end this painter before OnPaint: the canvas opens its own on Layer2, and an
        // image takes one active painter at a time.
        QPainter p(&m_layer2);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r, m_layer1, r);
    }
    if (OnPaint) {
        // Keeps the owner's drawing inside the part just copied afresh; outside it an inverting
        // pen would hit its own earlier drawing. The reset afterwards lets feedback drawn between
        // paints reach the whole layer.
        m_canvas->ClipRect = r;
        OnPaint(this, ToTRect(r));
        m_canvas->ClipRect = QRect();
    }
}

void TGlassPanel::paintEvent(QPaintEvent* event)
{
    const QRegion region = event->region();
    // Whatever Qt adds to a synchronous repaint beyond the asked rectangle
    // is composed as usual, so no pending change of the source is lost.
    const QRegion compose = m_skipOnPaint ? region.subtracted(m_skipRect) : region;
    // When nothing is left to compose, Layer2 goes out as it stands, including what the owner has
    // drawn on the canvas since.
    if (!compose.isEmpty())
        Compose(compose.boundingRect());
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        p.drawImage(r, m_layer2, r);
}

void TGlassPanel::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, ButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TGlassPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as this event instead of a press, so it is
    // reported through OnMouseDown, marked with ssDouble.
    const QPoint p = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, ButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()) | ssDouble,
            p.x(), p.y());
}

void TGlassPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TGlassPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // On release, buttons() no longer holds the released button: letting go of a lone left button
    // gives mbLeft and a shift state without ssLeft.
    const QPoint p = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, ButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TGlassPanel::keyPressEvent(QKeyEvent* event)
{
    std::uint16_t key = VirtualKeyOf(event->key());
    if (key == 0 || !OnKeyDown) {
        QWidget::keyPressEvent(event);
        return;
    }
    OnKeyDown(this, key, ShiftStateOf(event->modifiers(), Qt::NoButton));
    // The handler gets key by reference. A 0 means it used the key, so the event stops here;
    // otherwise the base class handles it and may let it pass to the parent.
    if (key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace vcl
