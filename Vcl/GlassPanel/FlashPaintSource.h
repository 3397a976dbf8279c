#pragma once
// The project's player as the glass panel's source: it paints its current
// frame into any painter and tells when its picture changed.

#include "Vcl/GlassPanel/PaintSource.h"

#include <QPointer>

class TShockwaveFlash;

namespace vcl {

class TFlashPaintSource : public TPaintSource {
    Q_OBJECT

public:
    explicit TFlashPaintSource(TShockwaveFlash* player, QObject* parent = nullptr);
    QWidget* SourceWidget() const override;
    void Render(QPainter& painter, const QRect& src, const QPoint& dst) override;
    TShockwaveFlash* Player() const;

private:
    QPointer<TShockwaveFlash> m_player;
};

} // namespace vcl
