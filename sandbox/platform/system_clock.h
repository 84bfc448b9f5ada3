// The system's own clock_gettime, behind the one the sandbox defines
// (posix_held_clock.cpp): found by the dynamic linker on Linux, under the C
// library's inner name in WebAssembly.
#pragma once

#include <time.h>

namespace sandbox::platform {
int systemClock(clockid_t clock, timespec* now);
}  // namespace sandbox::platform
