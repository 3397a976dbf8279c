#pragma once
// TextField.StyleSheet and flash.text.TextRenderer, each installed from a
// file of its own, as a player whose movies may not open files has them.

#include "Player/Script/ScriptEngine.h"

namespace flash {

void installStyleSheet(ScriptEngine& e);
void installTextRenderer(ScriptEngine& e);

} // namespace flash
