#include "allocation_meter.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Frees of memory allocated before start() lower the count too, so the peak
// can only be read low by what the reader frees of its caller's memory,
// which the readers never do.
std::atomic<bool> g_metering{false};
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void onAllocate(const volatile void*, std::size_t size) {
    if (!g_metering.load(std::memory_order_relaxed)) return;
    const long long held = g_held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
}

void onFree(const volatile void* pointer) {
    if (!g_metering.load(std::memory_order_relaxed) || !pointer) return;
    g_held.fetch_sub(static_cast<long long>(
        __sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

const bool g_installed = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree) != 0;

}  // namespace

namespace allocation_meter {

// Whether the hooks see allocations at all, tried once on an allocation of
// the meter's own: without them every bound would hold trivially.
bool hooksCount() {
    if (!g_installed) return false;
    g_held = 0;
    g_peak = 0;
    g_metering = true;
    void* volatile probe = std::malloc(4096);
    std::free(probe);
    g_metering = false;
    return g_peak.load() >= 4096;
}

void start() {
    static const bool counting = hooksCount();
    if (!counting) {
        std::fprintf(stderr, "allocation meter: the sanitizer's allocation hooks count nothing, so "
                             "no memory bound can be checked\n");
        std::abort();
    }
    g_held = 0;
    g_peak = 0;
    g_metering = true;
}

std::size_t peakSinceStart() { return static_cast<std::size_t>(std::max(0LL, g_peak.load())); }

void stop() { g_metering = false; }

}  // namespace allocation_meter
