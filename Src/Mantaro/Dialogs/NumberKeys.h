#pragma once
// The rule of the dialogs' number boxes: digits, and the keys that edit or
// move (Backspace, arrows, Tab, Esc, and shortcuts such as Ctrl+A or Ctrl+C)
// pass; any other typed key beeps and is dropped, Enter too, so that Enter in
// a number box never runs the dialog's default button.

#include <QKeyEvent>

#include "Platform/DialogService.h"

namespace mantaro {

// True when the key was dropped (the caller's event filter answers true).
inline bool dropNonNumberKey(const QKeyEvent& key)
{
    const int code = key.key();
    if (code == Qt::Key_Escape || code == Qt::Key_Tab || code == Qt::Key_Backtab || code == Qt::Key_Backspace)
        return false;
    const bool enter = code == Qt::Key_Return || code == Qt::Key_Enter;
    if (!enter && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString text = key.text();
    if (!enter && (text.isEmpty() || (text.size() == 1 && text.front().isDigit())))
        return false;
    platform::dialogs().beep();
    return true;
}

} // namespace mantaro
