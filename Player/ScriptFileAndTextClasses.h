#pragma once
// flash.net.FileReference and FileReferenceList, flash.text.TextRenderer and
// TextField.StyleSheet as a player whose movies may not open files has them.

#include "Player/ScriptEngine.h"

namespace flash {

void installFileAndTextClasses(ScriptEngine& e);

} // namespace flash
