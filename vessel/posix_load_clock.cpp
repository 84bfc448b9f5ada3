// The load clock on Linux and in WebAssembly: the monotonic clock, in
// nanoseconds.
#include <time.h>

#include "load_clock.h"

namespace {

long long steadyNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Read by the runtime's start-up when the module is loaded.
const long long g_loadNanoseconds = steadyNanoseconds();

}  // namespace

// Readings keep the clock's full resolution; only the elapsed time is cut to
// whole milliseconds, so a load late in one millisecond does not add one.
long loadClockMilliseconds() { return static_cast<long>((steadyNanoseconds() - g_loadNanoseconds) / 1000000); }
