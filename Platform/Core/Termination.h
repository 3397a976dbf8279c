#pragma once
// A termination signal (SIGTERM, SIGINT, SIGHUP) asks the program to close,
// and the main loop closes its windows once it runs again. Work that runs
// long on the main thread (a movie's script, say) cannot see that request
// through the loop, so the signal's handler also raises this flag, which
// such work reads as it goes and ends itself early.
namespace platform {

// Safe in a signal handler: it only stores to a lock-free atomic.
void requestTermination() noexcept;
bool terminationRequested() noexcept;
// For tests that raise the flag in a process that goes on.
void clearTerminationRequest() noexcept;

} // namespace platform
