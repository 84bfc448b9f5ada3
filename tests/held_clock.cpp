// Preloaded into hulkfall-sim by the tests (LD_PRELOAD), so that the clock
// the sandbox and the module read stands still but for the sandbox's own
// sleeps: a creation scheduled for a millisecond of the load clock is
// made in that millisecond however busy the machine is, and half a second of
// sleeping is half a second on every clock the program reads.
#include <time.h>

namespace {
long long g_nanoseconds = 1'000'000'000'000;  // an arbitrary start, far from zero

void advance(long long nanoseconds) {
    if (nanoseconds > 0) g_nanoseconds += nanoseconds;
}
long long toNanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }
}  // namespace

extern "C" int clock_gettime(clockid_t, timespec* now) {
    now->tv_sec = static_cast<time_t>(g_nanoseconds / 1'000'000'000);
    now->tv_nsec = static_cast<long>(g_nanoseconds % 1'000'000'000);
    return 0;
}

extern "C" int nanosleep(const timespec* wanted, timespec* left) {
    advance(toNanoseconds(*wanted));
    if (left) *left = timespec{};
    return 0;
}

extern "C" int clock_nanosleep(clockid_t, int flags, const timespec* wanted, timespec* left) {
    if (flags & TIMER_ABSTIME)
        advance(toNanoseconds(*wanted) - g_nanoseconds);
    else
        advance(toNanoseconds(*wanted));
    if (left) *left = timespec{};
    return 0;
}
