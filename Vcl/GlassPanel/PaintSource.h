#pragma once
// What the glass panel shows under the owner's drawing: a widget that can
// paint any rectangle of its current picture into a given painter, and
// says which area of its picture changed. Nothing is hooked: the source
// cooperates through this interface.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QPainter;
class QWidget;

namespace vcl {

class TPaintSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The widget whose picture this is (for mapping coordinates); null when
    // it is gone.
    virtual QWidget* SourceWidget() const = 0;
    // Paints `src` (source widget coordinates) of the current picture with
    // its top-left corner at `dst` of the painter.
    virtual void Render(QPainter& painter, const QRect& src, const QPoint& dst) = 0;

signals:
    // `area` (source widget coordinates) of the picture changed.
    void Changed(const QRect& area);
};

// Any widget as a source: it is rendered through QWidget::render, hidden or
// not; its owner says when it changed (NotifyChanged).
class TWidgetPaintSource : public TPaintSource {
    Q_OBJECT

public:
    explicit TWidgetPaintSource(QWidget* widget, QObject* parent = nullptr);
    QWidget* SourceWidget() const override { return m_widget; }
    void Render(QPainter& painter, const QRect& src, const QPoint& dst) override;
    void NotifyChanged(const QRect& area) { emit Changed(area); }

private:
    QPointer<QWidget> m_widget;
};

} // namespace vcl
