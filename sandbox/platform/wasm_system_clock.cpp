#include "held_clock.h"
#include "platform/system_clock.h"

// The C library's own, behind the weak name that the program defines.
extern "C" int __clock_gettime(clockid_t clock, timespec* now);

namespace sandbox::platform {
namespace {
// The linked-in module reads the clock while the program starts: that
// reading is the load moment, and the steady clock runs on from it.
long long sinceStart(const timespec& now) {
    static const long long start = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - start;
}
}  // namespace

int systemClock(clockid_t clock, timespec* now) {
    const int result = __clock_gettime(clock, now);
    if (result != 0 || clock != CLOCK_MONOTONIC) return result;
    const long long reading = held_clock::kLoadNanoseconds + sinceStart(*now);
    now->tv_sec = static_cast<time_t>(reading / 1'000'000'000);
    now->tv_nsec = static_cast<long>(reading % 1'000'000'000);
    return 0;
}
}  // namespace sandbox::platform
