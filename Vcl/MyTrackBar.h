#pragma once
// A track bar that reports every mouse press, move and release, also those
// off the thumb.

#include <QSlider>

namespace vcl {

class TMyTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TMyTrackBar(QWidget* parent = nullptr);
    explicit TMyTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

signals:
    void mouseDown(Qt::MouseButton button, const QPoint& pos);
    void mouseMove(Qt::MouseButtons buttons, const QPoint& pos);
    void mouseUp(Qt::MouseButton button, const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace vcl
