#include "module_clock.h"

#if defined(__linux__)
#include <dlfcn.h>
#include <time.h>

#include <atomic>

namespace {
std::atomic<bool> g_held{false};
long long g_nanoseconds = 0;
}  // namespace

// Exported from the program (CMake's ENABLE_EXPORTS): a module's reference
// to the C library's function binds here first.
extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    if (g_held.load(std::memory_order_acquire) && clock == CLOCK_MONOTONIC) {
        now->tv_sec = static_cast<time_t>(g_nanoseconds / 1'000'000'000);
        now->tv_nsec = static_cast<long>(g_nanoseconds % 1'000'000'000);
        return 0;
    }
    static const auto system = reinterpret_cast<int (*)(clockid_t, timespec*)>(
        dlsym(RTLD_NEXT, "clock_gettime"));
    return system(clock, now);
}

namespace sandbox::module_clock {
bool canHold() { return true; }
void hold(long long nanoseconds) {
    g_nanoseconds = nanoseconds;
    g_held.store(true, std::memory_order_release);
}
void release() { g_held.store(false, std::memory_order_release); }
}  // namespace sandbox::module_clock

#else

namespace sandbox::module_clock {
bool canHold() { return false; }
void hold(long long) {}
void release() {}
}  // namespace sandbox::module_clock

#endif
