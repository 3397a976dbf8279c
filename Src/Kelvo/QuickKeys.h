#pragma once
// The Esc quick keys: hold Esc, press and let go a first key, then press and
// let go a second, different one; the two keys name a method to insert.
// Keys are Qt key codes; letters and digits have their character's code.
// Repeats that come from holding a key down are ignored, so holding Esc
// (which repeats as press and release pairs) keeps the sequence going.

#include <QString>

namespace kelvo {

class QuickKeyState {
public:
    void keyDown(int key, bool autoRepeat = false);
    // The two-character quick key when this release completes one, else "".
    QString keyUp(int key, bool autoRepeat = false);

    bool escDown() const { return m_escDown; }
    bool armed() const { return m_armed; }
    int firstKey() const { return m_firstKey; }

private:
    bool m_escDown = false;
    bool m_armed = false;
    int m_firstKey = 0;
};

} // namespace kelvo
