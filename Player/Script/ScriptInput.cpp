// The keyboard as scripts see it: Key.isDown, getCode and getAscii from the
// keys the player widget reports, and the key codes of Qt keys.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <Qt>

#include <cmath>

namespace flash {

int flashKeyCode(int qtKey, char32_t ch)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: break;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey; // upper-case letters, as Flash counts them
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return 112 + (qtKey - Qt::Key_F1);
    // Shifted digits and other characters: the key's own character code when it is plain ASCII.
    if (ch >= 'a' && ch <= 'z')
        return static_cast<int>(ch - 'a' + 'A');
    return ch > 32 && ch < 127 ? static_cast<int>(ch) : 0;
}

QPointF ScriptEngine::localMouse(const DisplayObject& clip) const
{
    const QTransform full = clip.worldMatrix();
    // The screen shows a clip at whole device pixels, and the way back
    // from the screen counts whole twips.
    const double s = pixelScale;
    const double tx = std::nearbyint(full.dx() * s / 20) * 20 / s;
    const double ty = std::nearbyint(full.dy() * s / 20) * 20 / s;
    const double det = full.m11() * full.m22() - full.m12() * full.m21();
    if (det == 0 || !std::isfinite(det)) {
        // Nothing leads back from a flattened clip: it reads the device
        // pixel as if it were a twip.
        return {m_mouseX * s / 20, m_mouseY * s / 20};
    }
    const double ia = full.m22() / det, ib = -full.m12() / det, ic = -full.m21() / det, id = full.m11() / det;
    const double itx = std::nearbyint(-(ia * tx + ic * ty)), ity = std::nearbyint(-(ib * tx + id * ty));
    const double x = m_mouseX * 20, y = m_mouseY * 20;
    return {std::nearbyint(ia * x + ic * y + itx) / 20, std::nearbyint(ib * x + id * y + ity) / 20};
}

namespace {

Value keyIsDown(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
{
    if (a.empty())
        return Value(false);
    const double code = e.toNumber(a[0]);
    return Value(std::isfinite(code) && e.keysDown.count(static_cast<int>(code)) > 0);
}

Value keyIsToggled(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
{
    const double code = a.empty() ? 0 : e.toNumber(a[0]);
    return Value(code >= 0 && code < 256 && e.keysToggled.count(static_cast<int>(code)) > 0);
}

Value keyGetCode(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
{
    return Value(e.lastKeyCode);
}

Value keyGetAscii(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
{
    return Value(e.lastAscii);
}

const ClassMember kKeyMembers[] = {
    classMethod("isDown", keyIsDown),
    classMethod("isToggled", keyIsToggled),
    classMethod("getCode", keyGetCode),
    classMethod("getAscii", keyGetAscii),
};

} // namespace

void ScriptEngine::installInput()
{
    const Value keyValue = get(global, "Key");
    if (!keyValue.isObject())
        return;
    installMembers(*this, keyValue.o, kKeyMembers);
    installSelection();
}

} // namespace flash
