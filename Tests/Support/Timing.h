#pragma once
// Waits and hang guards in tests, longer under the sanitizers, which slow
// the code they watch many times over. They guard against hangs; they are no
// measure of speed (the benchmarks are).

namespace testsupport {

#ifdef MANTARO_SANITIZED
inline constexpr int kSlowdown = 20;
#else
inline constexpr int kSlowdown = 1;
#endif

constexpr int scaledMs(int ms) { return ms * kSlowdown; }

} // namespace testsupport
