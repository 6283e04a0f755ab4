/*
 * Replaces the malloc family with wrappers that call glibc's own entry points, so they do not
 * recurse into themselves, and keeps atomic byte counts shared by all threads. Each successful
 * allocation raises the current count and, if exceeded, the peak; frees lower only the count. A
 * measurement calls resetPeak() first, then reads the peak relative to that base.
 */
#include "alloc_tracker.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_base{0};

void added(void* p) {
    if (!p) return;
    const std::size_t now = g_current.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}

void removed(void* p) {
    if (p) g_current.fetch_sub(malloc_usable_size(p));
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    added(p);
    return p;
}

void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    added(p);
    return p;
}

void* realloc(void* old, size_t n) {
    // Read before the call, since the old block may be gone afterwards.
    const std::size_t before = old ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, n);
    // A null result with nonzero n leaves the old block allocated, so its bytes stay counted.
    if (p || n == 0) g_current.fetch_sub(before);
    added(p);
    return p;
}

void free(void* p) {
    // The size can only be read while the block is still allocated.
    removed(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    added(p);
    *out = p;
    return 0;
}

}  // extern "C"

namespace bench_alloc {

std::size_t currentBytes() { return g_current.load(); }

void resetPeak() {
    const std::size_t now = g_current.load();
    g_base.store(now);
    g_peak.store(now);
}

std::size_t peakBytesSinceReset() {
    const std::size_t peak = g_peak.load();
    const std::size_t base = g_base.load();
    // Base 100 and peak 160 give 60; the check keeps the unsigned subtraction from wrapping.
    return peak > base ? peak - base : 0;
}

}  // namespace bench_alloc
