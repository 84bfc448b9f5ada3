/*
 * Reaches the C library's clock_gettime past the program's own definition, looked up once with
 * RTLD_NEXT.
 */
#include <dlfcn.h>

#include "platform/system_clock.h"

namespace sandbox::platform {
int systemClock(clockid_t clock, timespec* now) {
    static const auto system = reinterpret_cast<int (*)(clockid_t, timespec*)>(
        dlsym(RTLD_NEXT, "clock_gettime"));
    return system(clock, now);
}
}  // namespace sandbox::platform
