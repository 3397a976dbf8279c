/*
 * Hands each mouse press, move and release to QSlider first and then emits it as a signal, so
 * listeners find the slider already updated.
 */
#include "Vcl/MyTrackBar.h"

#include <QMouseEvent>

namespace vcl {

TMyTrackBar::TMyTrackBar(QWidget* parent) : TMyTrackBar(Qt::Horizontal, parent) {}

TMyTrackBar::TMyTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
}

void TMyTrackBar::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    emit mouseDown(event->button(), event->position().toPoint());
}

void TMyTrackBar::mouseMoveEvent(QMouseEvent* event)
{
    QSlider::mouseMoveEvent(event);
    emit mouseMove(event->buttons(), event->position().toPoint());
}

void TMyTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint());
}

} // namespace vcl
