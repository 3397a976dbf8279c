#pragma once
// The stand-ins the corpus harness puts where a player meets the outside
// world: file dialogs and file transfers that answer as the corpus's tests
// expect their harness to, and the XMLSocket server a test's socket.json
// describes. Nothing here reaches the network.

#include "Player/ScriptEngine.h"

#include <QString>

namespace harness {

// Dialogs: an open dialog offering a filter described "debug-select-success"
// picks "test.txt" (13 bytes), or "test1.txt".."test3.txt" when several
// may be picked; a save dialog proposing a name that starts with
// "debug-success" takes it; every other dialog is cancelled.
// Transfers: an address asking for "debug-error-statuscode" answers HTTP
// 404, one asking for "debug-success" completes, every other fails to connect.
flash::OutsideWorld corpusOutsideWorld();

} // namespace harness
