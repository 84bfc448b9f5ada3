/*
 * Overrides clock_gettime so that, between hold and release, CLOCK_MONOTONIC reads the held
 * nanosecond count; other clocks, and all clocks otherwise, go to the next definition found
 * through RTLD_NEXT.
 */
#include "held_clock.h"

#include <dlfcn.h>
#include <time.h>

namespace {
bool g_held = false;
long long g_nanoseconds = 0;
}  // namespace

namespace held_clock {
void hold(long long nanoseconds) {
    g_held = true;
    g_nanoseconds = nanoseconds;
}
void release() { g_held = false; }
}  // namespace held_clock

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    if (g_held && clock == CLOCK_MONOTONIC) {
        // Splits the count into seconds and nanoseconds: 2500000000 becomes 2 s and 500000000 ns.
        now->tv_sec = static_cast<time_t>(g_nanoseconds / 1000000000);
        now->tv_nsec = static_cast<long>(g_nanoseconds % 1000000000);
        return 0;
    }
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real(clock, now);
}
