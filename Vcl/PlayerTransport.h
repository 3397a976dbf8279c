#pragma once
// The transport under a player: its seek bar and frame box kept on the
// player's frame, and the frame moves every player window offers (begin,
// end, one frame either way, a seek). The preview, the full-screen player
// and the annotator each put their own buttons on it; what differs between
// them (when play stops, whether a seek waits for the mouse) stays theirs.
//
// Frames count from 0 on the bar and in the player, from 1 in the frame box.

#include <QObject>

class QAction;
class QLineEdit;
class TShockwaveFlash;

namespace vcl {

class TVorlaneTrackBar;

class TPlayerTransport : public QObject {
    Q_OBJECT
public:
    TPlayerTransport(TShockwaveFlash* player, TVorlaneTrackBar* bar, QLineEdit* frameBox, QObject* parent = nullptr);

    TShockwaveFlash* player() const { return m_player; }
    TVorlaneTrackBar* bar() const { return m_bar; }

    // The movie's last frame; 0 without a movie.
    int lastFrame() const;
    // The bar spans the loaded movie and stands on `frame`, without a
    // valueChanged for it.
    void resetRange(int frame = 0);
    // Moves the bar without a valueChanged, so a window's seek handler only
    // ever sees the user's moves.
    void setBarQuietly(int frame);
    // "frame + 1" in the frame box.
    void showFrame(int frame);
    // The bar and the box to where the player is now.
    void followPlayer();
    // The player, the bar and the box to `frame` (clamped to the movie).
    void goTo(int frame);
    void toBegin() { goTo(0); }
    void toEnd() { goTo(lastFrame()); }
    // One frame forward (+1) or back (-1) from the bar's place; a playing
    // movie plays on from there.
    void step(int delta);
    // Back and forward buttons enabled while there is a frame that way.
    void updateStepActions(QAction* back, QAction* forward) const;
    int barValue() const;

private:
    TShockwaveFlash* m_player;
    TVorlaneTrackBar* m_bar;
    QLineEdit* m_frameBox;
};

} // namespace vcl
