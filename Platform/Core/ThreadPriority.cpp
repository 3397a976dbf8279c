#include "Platform/Core/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Low enough that the window's thread wins a shared core nearly always,
// not the lowest: the helpers' work must still end on a loaded machine.
constexpr int kHelperNiceness = 10;

id_t threadId()
{
    return static_cast<id_t>(::syscall(SYS_gettid));
}

} // namespace

bool lowerThreadPriority()
{
    if (threadNiceness() >= kHelperNiceness)
        return true;
    return ::setpriority(PRIO_PROCESS, threadId(), kHelperNiceness) == 0;
}

int threadNiceness()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, threadId());
    return errno == 0 ? nice : 0;
}

} // namespace platform
