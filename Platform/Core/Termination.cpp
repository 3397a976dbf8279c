/*
 * Keeps one process-wide flag that is raised, polled and cleared without a lock.
 */
#include "Platform/Core/Termination.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only store to a lock-free atomic");

} // namespace

void requestTermination() noexcept
{
    // Relaxed order is enough for the flag alone; it does not publish other data written before
    // the store.
    g_terminationRequested.store(true, std::memory_order_relaxed);
}

bool terminationRequested() noexcept
{
    return g_terminationRequested.load(std::memory_order_relaxed);
}

void clearTerminationRequest() noexcept
{
    g_terminationRequested.store(false, std::memory_order_relaxed);
}

} // namespace platform
