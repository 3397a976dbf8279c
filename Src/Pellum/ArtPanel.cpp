/*
 * Paints a panel in layers, each over the one before: background, outer bevel, border gap, inner
 * bevel, caption, corner pictures. The setters store a value and request a repaint, and the next
 * paintEvent reads the members afresh. The bevel and border steps shrink one shared rectangle, so
 * their order decides where the caption lands. The corner pictures ignore that rectangle and are
 * placed from the widget's own bounds.
 */
#include "Src/Pellum/ArtPanel.h"

#include <QPainter>
#include <QPalette>

namespace pellum {

// The three colours are copied from the palette here, so a later palette change leaves them as
// they are; the caption's text colour is read at each paint.
TArtPanel::TArtPanel(QWidget* parent)
    : QWidget(parent), m_highlight(palette().color(QPalette::Light)), m_shadow(palette().color(QPalette::Dark)),
      m_color(palette().color(QPalette::Button))
{}

void TArtPanel::setAlignmentHorz(TAlignmentHorz value)
{
    assign(m_alignmentHorz, value);
}
void TArtPanel::setAlignmentVert(TAlignmentVert value)
{
    assign(m_alignmentVert, value);
}
void TArtPanel::setColorHighlight(const QColor& value)
{
    assign(m_highlight, value);
}
void TArtPanel::setColorShadow(const QColor& value)
{
    assign(m_shadow, value);
}
void TArtPanel::setEdgesTransparent(bool value)
{
    assign(m_edgesTransparent, value);
}
void TArtPanel::setCaption(const QString& value)
{
    assign(m_caption, value);
}
void TArtPanel::setColor(const QColor& value)
{
    assign(m_color, value);
}
void TArtPanel::setBevelOuter(TPanelBevel value)
{
    assign(m_bevelOuter, value);
}
void TArtPanel::setBevelInner(TPanelBevel value)
{
    assign(m_bevelInner, value);
}
void TArtPanel::setBevelWidth(int value)
{
    assign(m_bevelWidth, value);
}
void TArtPanel::setBorderWidth(int value)
{
    assign(m_borderWidth, value);
}

void TArtPanel::setEdge(Corner corner, const QImage& picture)
{
    // A deep copy, so a picture wrapping the caller's buffer stays valid after that buffer is
    // gone. A null picture empties the corner.
    m_edges[static_cast<std::size_t>(corner)] = picture.copy();
    update();
}

QImage TArtPanel::transparentEdge(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this pixel too. Forcing alpha to opaque on both sides
    // compares colour alone: with key 0xFFFF00FF, a pixel 0x80FF00FF also becomes transparent.
    const QRgb key = image.pixel(0, image.height() - 1) | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
        }
    }
    return image;
}

// Draws one-pixel rings and shrinks the caller's rect past each: 100x20 with width 2 leaves 96x16.
// Any bevel other than bvLowered gets the highlight at top left, bvSpace included.
void TArtPanel::frame3D(QPainter& painter, QRect& rect, TPanelBevel bevel, int width) const
{
    const QColor topLeft = bevel == TPanelBevel::bvLowered ? m_shadow : m_highlight;
    const QColor bottomRight = bevel == TPanelBevel::bvLowered ? m_highlight : m_shadow;
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        // Drawn second, so this colour takes the top-right and bottom-left pixels both pairs
        // share.
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
}

void TArtPanel::paintPanel(QPainter& painter)
{
    QRect rect = this->rect();
    painter.fillRect(rect, m_color);
    if (m_bevelOuter != TPanelBevel::bvNone)
        frame3D(painter, rect, m_bevelOuter, m_bevelWidth);
    rect.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (m_bevelInner != TPanelBevel::bvNone)
        frame3D(painter, rect, m_bevelInner, m_bevelWidth);

    int flags = Qt::TextSingleLine | Qt::TextExpandTabs;
    flags |= m_alignmentHorz == TAlignmentHorz::taLeftJustify    ? Qt::AlignLeft
             : m_alignmentHorz == TAlignmentHorz::taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignHCenter;
    flags |= m_alignmentVert == TAlignmentVert::tavTop      ? Qt::AlignTop
             : m_alignmentVert == TAlignmentVert::tavBottom ? Qt::AlignBottom
                                                            : Qt::AlignVCenter;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, flags, m_caption);

    const QRect inner = this->rect().adjusted(1, 1, -1, -1);
    for (std::size_t i = 0; i < m_edges.size(); ++i) {
        if (m_edges[i].isNull())
            continue;
        // Keyed on a copy at paint time, so the stored picture keeps its colours and the switch
        // can be turned off again.
        const QImage picture = m_edgesTransparent ? transparentEdge(m_edges[i]) : m_edges[i];
        QPoint at;
        switch (static_cast<Corner>(i)) {
        case TopLeft: at = inner.topLeft(); break;
        // QRect::right() is the last pixel inside, hence the + 1: in a panel 100 wide
        // inner.right() is 98, and a picture 10 wide starts at 89 and ends at 98.
        case TopRight: at = QPoint(inner.right() + 1 - picture.width(), inner.top()); break;
        case BottomLeft: at = QPoint(inner.left(), inner.bottom() + 1 - picture.height()); break;
        case BottomRight:
            at = QPoint(inner.right() + 1 - picture.width(), inner.bottom() + 1 - picture.height());
            break;
        }
        painter.drawImage(at, picture);
    }
}

void TArtPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPanel(painter);
}

} // namespace pellum
