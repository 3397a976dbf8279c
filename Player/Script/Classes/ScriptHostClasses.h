#pragma once
// PrintJob, ContextMenu, ContextMenuItem and LocalConnection as a player
// without a printer, a browser or other players has them.

#include "Player/Script/ScriptEngine.h"

namespace flash {

void installHostClasses(ScriptEngine& e);

} // namespace flash
