#include "Vcl/VorlaneTrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace vcl {

std::optional<int> trackPositionFromClick(int p, int length, int thumbMargin, int minimum, int maximum)
{
    const int usable = length - 2 * thumbMargin;
    if (usable <= 0)
        return std::nullopt;
    const double position = double(p - thumbMargin) * double(maximum - minimum) / double(usable) + 0.5;
    return int(std::trunc(position)) + minimum;
}

TVorlaneTrackBar::TVorlaneTrackBar(QWidget* parent) : TVorlaneTrackBar(Qt::Horizontal, parent) {}

TVorlaneTrackBar::TVorlaneTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setObjectName(QStringLiteral("VorlaneTrackBar"));
}

// Where the bar's minimum lies: the start edge, unless the bar runs the
// other way (Qt's vertical bars have their minimum at the bottom).
bool TVorlaneTrackBar::minimumAtFarEdge() const
{
    return orientation() == Qt::Horizontal ? invertedAppearance() : !invertedAppearance();
}

void TVorlaneTrackBar::updateThumbMargin()
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The margin is the thumb's centre while the bar stands at its minimum.
    option.sliderPosition = option.minimum;
    option.sliderValue = option.minimum;
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int centre = horizontal ? (thumb.left() + thumb.left() + thumb.width()) / 2
                                  : (thumb.top() + thumb.top() + thumb.height()) / 2;
    const int length = horizontal ? width() : height();
    m_thumbMargin = minimumAtFarEdge() ? length - centre : centre;
}

void TVorlaneTrackBar::showEvent(QShowEvent* event)
{
    QSlider::showEvent(event);
    updateThumbMargin();
}

void TVorlaneTrackBar::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    updateThumbMargin();
}

void TVorlaneTrackBar::mousePressEvent(QMouseEvent* event)
{
    emit mouseDown(event->button(), event->position().toPoint());
    QSlider::mousePressEvent(event);
}

void TVorlaneTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint());
}

void TVorlaneTrackBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click takes the place of the second press: passing it on
    // would page the thumb away from the point just chosen.
    const QPoint pos = event->position().toPoint();
    if (rect().contains(pos)) {
        const bool horizontal = orientation() == Qt::Horizontal;
        const int length = horizontal ? width() : height();
        int p = horizontal ? pos.x() : pos.y();
        if (minimumAtFarEdge())
            p = length - p;
        if (const std::optional<int> position = trackPositionFromClick(p, length, m_thumbMargin, minimum(), maximum()))
            setValue(*position); // a point past either end stands the thumb at that end
    }
    event->accept();
    emit doubleClicked();
}

void TVorlaneTrackBar::keyPressEvent(QKeyEvent* event)
{
    // Signalled before the bar moves, so a listener can note that the user
    // is moving the bar before the change arrives.
    emit keyDown(event->key());
    QSlider::keyPressEvent(event);
}

void TVorlaneTrackBar::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    emit keyUp(event->key());
}

} // namespace vcl
