/*
 * Draws a panel with up to three texts and lets the user stretch its height by dragging its right
 * half. paintEvent measures the three labels word-wrapped, and LayoutSizePanel turns those heights
 * into boxes and styles without needing a painter or a widget. The mouse handlers ask OnNCHitTest
 * where the pointer is: a left press in the sizing zone starts a drag, moves then change the
 * height, and the left release ends it.
 */
#include "Src/Pellum/SizePanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace pellum {

namespace {

// The right and bottom edges are exclusive, so neighbouring boxes can share a coordinate without
// overlapping.
QRect box(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

using Label = SizePanelText::Label;
using Style = SizePanelText::Style;

} // namespace

std::vector<SizePanelText> LayoutSizePanel(int w, int h, int n, int s, int p)
{
    const int half = h / 2;
    if (n > h)
        return {{Label::Name, box(2, 0, w, h), Style::SingleLineCentredElided}};
    // The name ends just above the middle. With h = 100, n = 15, s = 14 and p = 14, it starts at
    // 33, the service at 52 and the phone at 68.
    const int top = half - n - 2;
    // The name does not fit in the upper half, so the service moves below its full height and is
    // cut to one line.
    if (top <= 0)
        return {{Label::Name, box(2, 2, w - 2, half - 2), Style::WordWrap},
            {Label::Service, box(2, 4 + n, w - 2, h - 2), Style::SingleLineElided}};
    std::vector<SizePanelText> texts{{Label::Name, box(2, top, w - 2, half - 2), Style::WordWrap}};
    if (n + s > h)
        return texts;
    // Wrapped, the service is taller than the lower half, so it gets one elided line and the phone
    // is dropped.
    if (half < s) {
        texts.push_back({Label::Service, box(2, half + 2, w - 2, h), Style::SingleLineElided});
        return texts;
    }
    texts.push_back({Label::Service, box(2, half + 2, w - 2, h), Style::WordWrap});
    const int b = half + 2 + s;
    if (b + p + 1 < h)
        texts.push_back({Label::Phone, box(2, b + 2, w - 2, h), Style::WordWrap});
    return texts;
}

HitZone SizePanelHitTest(const QSize& size, const QPoint& point, bool designing)
{
    if (!QRect(QPoint(0, 0), size).contains(point))
        return HitZone::Nowhere;
    // In a panel 100 wide, x = 50 is still client area and x = 51 is the sizing border.
    if (!designing && point.x() > size.width() / 2)
        return HitZone::BottomBorder;
    return HitZone::Client;
}

TSizePanel::TSizePanel(QWidget* parent) : TArtPanel(parent)
{
    setCursor(Qt::SizeAllCursor);
    // Explicitly hidden, the panel does not appear along with its parent; its owner has to show
    // it.
    setVisible(false);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    setFont(f);
    setColor(QColor(199, 221, 243));
    // Without tracking, moves arrive only while a button is down and the cursor could not change
    // on hovering.
    setMouseTracking(true);
}

void TSizePanel::SetDimensions(int left, int top, int height)
{
    setGeometry(left, top, width(), height);
}

void TSizePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPanel(painter);

    const int w = width();
    const int h = height();
    QFont bold = font();
    bold.setBold(true);
    QFont small = font();
    small.setBold(false);
    small.setPointSize(8);
    const int wrap = Qt::TextWordWrap | Qt::AlignHCenter;
    auto measure = [&](const QFont& f, const QString& text) {
        // The width matches the wrapped boxes, from 2 to w - 2, and is kept from going negative in
        // a very narrow panel.
        return QFontMetrics(f).boundingRect(QRect(2, 0, std::max(0, w - 4), 0), wrap, text).height();
    };
    const int n = measure(bold, NumeClientLabel);
    const int s = measure(small, ServiciuLabel);
    const int p = measure(small, Tel_MobilLabel);

    painter.setPen(palette().color(QPalette::WindowText));
    for (const SizePanelText& text : LayoutSizePanel(w, h, n, s, p)) {
        const QString& label = text.label == Label::Name      ? NumeClientLabel
                               : text.label == Label::Service ? ServiciuLabel
                                                              : Tel_MobilLabel;
        painter.setFont(text.label == Label::Name ? bold : small);
        switch (text.style) {
        case Style::WordWrap: painter.drawText(text.box, wrap | Qt::AlignTop, label); break;
        case Style::SingleLineElided:
        case Style::SingleLineCentredElided: {
            const QString shown = painter.fontMetrics().elidedText(label, Qt::ElideRight, text.box.width());
            const int vertical = text.style == Style::SingleLineCentredElided ? Qt::AlignVCenter : Qt::AlignTop;
            painter.drawText(text.box, Qt::TextSingleLine | Qt::AlignHCenter | vertical, shown);
            break;
        }
        }
    }
}

void TSizePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnNCHitTest(event->position().toPoint()) == HitZone::BottomBorder) {
        m_dragging = true;
        // Global coordinates keep the drag steady even if the panel itself moves.
        m_dragStartY = qRound(event->globalPosition().y());
        m_dragStartHeight = height();
        return;
    }
    TArtPanel::mousePressEvent(event);
}

void TSizePanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Measured from the start of the drag, so rounding does not add up: height 60 pressed at y
        // = 300 becomes 80 at y = 320, and never less than 1.
        const int newHeight = std::max(1, m_dragStartHeight + qRound(event->globalPosition().y()) - m_dragStartY);
        // Starts as true, so a resize goes ahead unless the handler clears it.
        bool mayResize = true;
        if (OnCanResize)
            OnCanResize(this, width(), newHeight, mayResize);
        if (mayResize)
            resize(width(), newHeight);
        return;
    }
    setCursor(
        OnNCHitTest(event->position().toPoint()) == HitZone::BottomBorder ? Qt::SizeVerCursor : Qt::SizeAllCursor);
    TArtPanel::mouseMoveEvent(event);
}

void TSizePanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        // The base class did not get the press that began the drag, so it does not get this
        // release either.
        m_dragging = false;
        return;
    }
    TArtPanel::mouseReleaseEvent(event);
}

} // namespace pellum
