#pragma once
// A track bar whose double click moves the thumb straight to the clicked
// point: the seek bar of the players.

#include <QSlider>

#include <optional>

class QMouseEvent;

namespace vcl {

// The position a double click at `p` (pixels along the bar) asks for:
// trunc((p - margin) * (max - min) / (length - 2 * margin) + 0.5) + min.
// Not clamped (the bar clamps). std::nullopt when the bar is not longer than
// twice its margin, where no position can be told.
std::optional<int> trackPositionFromClick(int p, int length, int thumbMargin, int minimum, int maximum);

class TVorlaneTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TVorlaneTrackBar(QWidget* parent = nullptr);
    explicit TVorlaneTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Distance from the bar's start edge to the thumb's centre at the
    // minimum position, measured when the bar is shown or resized.
    int ThumbMargin() const { return m_thumbMargin; }
    // Measures ThumbMargin again from the style.
    void updateThumbMargin();

signals:
    // After the thumb moved (or did not, outside the bar).
    void doubleClicked();
    void mouseDown(Qt::MouseButton button, const QPoint& pos);
    void mouseUp(Qt::MouseButton button, const QPoint& pos);
    void keyDown(int key);
    void keyUp(int key);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool minimumAtFarEdge() const;

    int m_thumbMargin = 0;
};

} // namespace vcl
