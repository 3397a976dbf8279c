#pragma once
// Counts the heap a benchmark program holds, and the peak since a reset, by
// standing in for the C allocator (every C++ and Qt allocation ends there).
// Include it in exactly one source of one benchmark program.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace bench {

inline std::atomic<long long> g_heapNow{0};
inline std::atomic<long long> g_heapPeak{0};

inline void heapAdd(void* p)
{
    if (!p)
        return;
    const long long now = g_heapNow.fetch_add(static_cast<long long>(malloc_usable_size(p)))
                          + static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}
inline void heapRemove(void* p)
{
    if (p)
        g_heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

// Bytes held now; the peak since the last resetPeak().
inline long long heapNow()
{
    return g_heapNow.load();
}
inline long long heapPeak()
{
    return g_heapPeak.load();
}
inline void resetPeak()
{
    g_heapPeak.store(g_heapNow.load());
}

} // namespace bench

extern "C" {
void* malloc(std::size_t n)
{
    void* p = __libc_malloc(n);
    bench::heapAdd(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size)
{
    void* p = __libc_calloc(n, size);
    bench::heapAdd(p);
    return p;
}
void* realloc(void* old, std::size_t n)
{
    bench::heapRemove(old);
    void* p = __libc_realloc(old, n);
    if (p)
        bench::heapAdd(p);
    else if (old && n)
        bench::heapAdd(old); // the old block stays
    return p;
}
void free(void* p)
{
    bench::heapRemove(p);
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t n)
{
    void* p = __libc_memalign(align, n);
    bench::heapAdd(p);
    return p;
}
void* aligned_alloc(std::size_t align, std::size_t n)
{
    return memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    void* p = memalign(align, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
