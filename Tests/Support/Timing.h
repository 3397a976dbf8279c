#pragma once
// Waits and hang guards in tests, longer under the sanitizers, which slow
// the code they watch many times over. They guard against hangs; they are no
// measure of speed (the benchmarks are).

#include <QTest>

#include <ctime>
#include <functional>

namespace testsupport {

#ifdef MANTARO_SANITIZED
inline constexpr int kSlowdown = 20;
#else
inline constexpr int kSlowdown = 1;
#endif

constexpr int scaledMs(int ms)
{
    return ms * kSlowdown;
}

// CPU time this process spent since start(), in milliseconds. A guard
// against runaway work reads this rather than the wall clock, so a busy
// machine does not trip it; a stuck wait is the test runner's timeout's.
class CpuClock {
public:
    void start() { m_start = now(); }
    long long elapsed() const { return now() - m_start; }

private:
    static long long now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    long long m_start = now();
};

// Waits until `condition` holds (true) or `ms` (scaled for the sanitizers)
// have passed (false), for what happens in another process. Qt's events go
// on meanwhile, so a process watched through Qt is heard.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, scaledMs(ms));
}

} // namespace testsupport
