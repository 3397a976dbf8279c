/*
 * Passes the player's picture changes on as the source's own signal and, when asked, paints part
 * of the player's frame with its notice on top.
 */
#include "Vcl/GlassPanel/FlashPaintSource.h"

#include "Player/Widget/ShockwaveFlash.h"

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
    // The player's origin is shifted so that the corner of src lands on dst: src at (10, 5) and
    // dst (0, 0) give (-10, -5).
    const QPoint at = dst - src.topLeft();
    m_player->PaintTo(painter, at);
    m_player->paintNotice(painter, QRectF(QPointF(at), QSizeF(m_player->size())));
    painter.restore();
}

} // namespace vcl
