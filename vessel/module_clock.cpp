#include "module_clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

// Readings keep the clock's full resolution; only the elapsed time is cut to
// whole milliseconds, so a load late in one millisecond does not add one.
#if defined(_WIN32)
// The performance counter, unlike the tick count, resolves single milliseconds.
long long steadyTicks() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}
long long ticksToMilliseconds(long long ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const long long perSecond = frequency.QuadPart;
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}
#else
long long steadyTicks() {  // nanoseconds
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
long long ticksToMilliseconds(long long ticks) { return ticks / 1000000; }
#endif

// Read by the runtime's start-up when the module is loaded.
const long long g_loadTicks = steadyTicks();

}  // namespace

long moduleClockMilliseconds() {
    return static_cast<long>(ticksToMilliseconds(steadyTicks() - g_loadTicks));
}
