/*
 * Keeps a player, its seek bar and its frame box on one frame. goTo clamps a frame and sends it to
 * the player, then to the bar and box; followPlayer goes the other way, from the player's frame to
 * the bar and box. The bar's signals are blocked during these updates.
 */
#include "Vcl/PlayerTransport.h"

#include "Player/Widget/ShockwaveFlash.h"
#include "Vcl/VorlaneTrackBar.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace vcl {

TPlayerTransport::TPlayerTransport(TShockwaveFlash* player, TVorlaneTrackBar* bar, QLineEdit* frameBox, QObject* parent)
    : QObject(parent), m_player(player), m_bar(bar), m_frameBox(frameBox)
{}

int TPlayerTransport::lastFrame() const
{
    return std::max(0, m_player->TotalFrames() - 1);
}

int TPlayerTransport::barValue() const
{
    return m_bar->value();
}

void TPlayerTransport::resetRange(int frame)
{
    // setRange can move the value too, so the blocker covers both calls.
    const QSignalBlocker quiet(m_bar);
    m_bar->setRange(0, lastFrame());
    m_bar->setValue(frame);
}

void TPlayerTransport::setBarQuietly(int frame)
{
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(frame);
}

void TPlayerTransport::showFrame(int frame)
{
    m_frameBox->setText(QString::number(frame + 1));
}

void TPlayerTransport::followPlayer()
{
    const int frame = std::max(0, m_player->CurrentFrame());
    setBarQuietly(frame);
    // Read back from the bar, whose range may have clamped the frame.
    showFrame(m_bar->value());
}

void TPlayerTransport::goTo(int frame)
{
    frame = std::clamp(frame, 0, lastFrame());
    m_player->GotoFrame(frame);
    setBarQuietly(frame);
    showFrame(frame);
}

void TPlayerTransport::step(int delta)
{
    // Noted before the seek and restored after it.
    const bool playing = m_player->Playing();
    goTo(barValue() + delta);
    m_player->setPlaying(playing);
}

void TPlayerTransport::updateStepActions(QAction* back, QAction* forward) const
{
    if (back)
        back->setEnabled(m_bar->value() > m_bar->minimum());
    if (forward)
        forward->setEnabled(m_bar->value() < m_bar->maximum());
}

} // namespace vcl
