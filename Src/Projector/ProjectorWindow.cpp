/*
 * Sizes, places and decorates the player window, then gives it its keys. The stage size is applied
 * first and stands for a projector that isn't enhanced; otherwise the parsed settings can replace
 * title, size, border and position, or ask for full screen. The shortcuts are made in either case
 * and act on the window's state at the time of the key press.
 */
#include "Src/Projector/ProjectorWindow.h"

#include "Player/Widget/ShockwaveFlash.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QShortcut>

namespace projector {

void setUpWindow(TShockwaveFlash& player, const RuntimeResources& resources, QSize stage, const QRect& screen)
{
    player.resize(stage);
    if (resources.enhanced) {
        const WindowSettings w = parseWindowSettings(resources.settingsText);
        if (!w.title.isEmpty())
            player.setWindowTitle(w.title);
        if (!w.fullScreen) {
            // A width or height of zero or less falls back to the stage's: stage 550x400 with
            // settings 800x0 gives 800x400.
            const QSize size(w.width > 0 ? w.width : stage.width(), w.height > 0 ? w.height : stage.height());
            if (w.border == 0)
                player.setWindowFlag(Qt::FramelessWindowHint);
            if (w.border == 1)
                player.setFixedSize(size);
            else
                player.resize(size);
            // An invalid screen leaves nothing to centre on, so the stated position is used.
            if (w.center && screen.isValid())
                player.move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
            else
                player.move(w.left, w.top);
        }
        // The screen's resolution is the desktop's to choose: full screen
        // fills whatever the screen has.
        if (w.fullScreen)
            player.setWindowState(Qt::WindowFullScreen);
    }
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &player);
    QObject::connect(quit, &QShortcut::activated, &player, [] { QCoreApplication::quit(); });
    auto* full = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), &player);
    QObject::connect(full, &QShortcut::activated, &player,
        [&player] { player.setWindowState(player.windowState() ^ Qt::WindowFullScreen); });
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), &player);
    QObject::connect(leave, &QShortcut::activated, &player, [&player] {
        // Full screen is tested first, so a frameless window in full screen takes two presses to
        // close.
        if (player.windowState() & Qt::WindowFullScreen)
            player.setWindowState(player.windowState() & ~Qt::WindowFullScreen);
        else if (player.windowFlags() & Qt::FramelessWindowHint)
            player.close();
    });
}

} // namespace projector
