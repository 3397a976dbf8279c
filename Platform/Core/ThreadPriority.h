#pragma once
// Work a window waits for but does not show at once (headers of a folder's
// files, the entries of a large folder) runs on helper threads. On a busy
// machine those threads and the window's thread share the same cores, and
// a fair share is not enough: every slice a helper takes is a pause of the
// window. Helpers lowered with this yield to the window's thread whenever
// both want a core, yet still get on when the window is idle.

namespace platform {

// Lowers the calling thread's scheduling priority below that of threads
// left as they were (the window's among them). Only the calling thread
// changes; false when the system refused.
bool lowerThreadPriority();

// The calling thread's niceness: larger is lower.
int threadNiceness();

} // namespace platform
