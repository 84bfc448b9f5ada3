#include "module_clock.h"

#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <time.h>

#include <atomic>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {
std::atomic<bool> g_held{false};
long long g_nanoseconds = 0;

#if defined(__linux__)
int systemClock(clockid_t clock, timespec* now) {
    static const auto system = reinterpret_cast<int (*)(clockid_t, timespec*)>(
        dlsym(RTLD_NEXT, "clock_gettime"));
    return system(clock, now);
}
#else
// The C library's own, behind the weak name that the definition below takes.
extern "C" int __clock_gettime(clockid_t clock, timespec* now);
// The linked-in module reads the clock while the program starts: that
// reading is the load moment, and the steady clock runs on from it.
long long sinceStart(const timespec& now) {
    static const long long start = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - start;
}
int systemClock(clockid_t clock, timespec* now) {
    const int result = __clock_gettime(clock, now);
    if (result != 0 || clock != CLOCK_MONOTONIC) return result;
    const long long reading = sandbox::module_clock::kLoadNanoseconds + sinceStart(*now);
    now->tv_sec = static_cast<time_t>(reading / 1'000'000'000);
    now->tv_nsec = static_cast<long>(reading % 1'000'000'000);
    return 0;
}
#endif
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
    return systemClock(clock, now);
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
