/*
 * Turns key presses and releases into two-character quick keys: releasing the first key while Esc
 * is down arms the sequence, and releasing a different key completes it.
 */
#include "Src/Kelvo/QuickKeys.h"

#include <Qt>

namespace kelvo {

void QuickKeyState::keyDown(int key, bool autoRepeat)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape)
        m_escDown = true;
    else if (!m_armed)
        m_firstKey = key;
}

QString QuickKeyState::keyUp(int key, bool autoRepeat)
{
    if (autoRepeat)
        return {};
    if (m_armed && key != Qt::Key_Escape && key != m_firstKey) {
        QString quick;
        // Keeps the low byte: Qt::Key_A, 0x41, gives "A".
        quick.append(QChar(char16_t(m_firstKey & 0xFF)));
        quick.append(QChar(char16_t(key & 0xFF)));
        m_armed = false;
        m_firstKey = 0;
        return quick;
    }
    if (key == Qt::Key_Escape)
        m_escDown = false;
    else if (m_escDown && key == m_firstKey)
        m_armed = true;
    return {};
}

} // namespace kelvo
