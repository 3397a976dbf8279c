#include "Vcl/GlassPanel/FlashPaintSource.h"

#include "Player/ShockwaveFlash.h"

#include <QPainter>

namespace vcl {

TFlashPaintSource::TFlashPaintSource(TShockwaveFlash* player, QObject* parent) : TPaintSource(parent), m_player(player)
{
    if (player)
        connect(player, &TShockwaveFlash::pictureChanged, this, &TPaintSource::Changed);
}

TShockwaveFlash* TFlashPaintSource::Player() const
{
    return m_player;
}

QWidget* TFlashPaintSource::SourceWidget() const
{
    return m_player;
}

void TFlashPaintSource::Render(QPainter& painter, const QRect& src, const QPoint& dst)
{
    if (!m_player || src.isEmpty())
        return;
    painter.save();
    painter.setClipRect(QRect(dst, src.size()), Qt::IntersectClip);
    m_player->PaintTo(painter, dst - src.topLeft());
    painter.restore();
}

} // namespace vcl
