// The held clock where the program can define clock_gettime: Linux and
// WebAssembly.
#include <time.h>

#include <atomic>

#include "held_clock.h"
#include "platform/system_clock.h"

namespace {
std::atomic<bool> g_held{false};
long long g_nanoseconds = 0;
}  // namespace

// Exported from the program (CMake's ENABLE_EXPORTS on Linux; the program's
// own definition in WebAssembly): the module's reference to the C library's
// function binds here first.
extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    if (g_held.load(std::memory_order_acquire) && clock == CLOCK_MONOTONIC) {
        now->tv_sec = static_cast<time_t>(g_nanoseconds / 1'000'000'000);
        now->tv_nsec = static_cast<long>(g_nanoseconds % 1'000'000'000);
        return 0;
    }
    return sandbox::platform::systemClock(clock, now);
}

namespace sandbox::held_clock {
bool canHold() { return true; }
void hold(long long nanoseconds) {
    g_nanoseconds = nanoseconds;
    g_held.store(true, std::memory_order_release);
}
void release() { g_held.store(false, std::memory_order_release); }
}  // namespace sandbox::held_clock
