// The load clock on Windows: the performance counter, which unlike the tick
// count resolves single milliseconds.
#include <windows.h>

#include "load_clock.h"

namespace {

long long steadyTicks() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Read by the runtime's start-up when the module is loaded.
const long long g_loadTicks = steadyTicks();

}  // namespace

// Readings keep the clock's full resolution; only the elapsed time is cut to
// whole milliseconds, so a load late in one millisecond does not add one.
long loadClockMilliseconds() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const long long perSecond = frequency.QuadPart;
    const long long ticks = steadyTicks() - g_loadTicks;
    return static_cast<long>(ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond);
}
