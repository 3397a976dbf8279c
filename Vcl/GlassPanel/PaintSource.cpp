#include "Vcl/GlassPanel/PaintSource.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace vcl {

TWidgetPaintSource::TWidgetPaintSource(QWidget* widget, QObject* parent) : TPaintSource(parent), m_widget(widget) {}

void TWidgetPaintSource::Render(QPainter& painter, const QRect& src, const QPoint& dst)
{
    if (!m_widget)
        return;
    // Drawn as the widget alone: no parent background, no children.
    m_widget->render(&painter, dst, QRegion(src), QWidget::RenderFlags());
}

} // namespace vcl
