#include "libc_probes.h"

#include <time.h>

#include <string>

#if defined(__EMSCRIPTEN__)
// No dynamic linker: the program is linked with --wrap=srand and --wrap=rand,
// and its clock_gettime takes the C library's weak name.
extern "C" void __real_srand(unsigned seed);
extern "C" int __real_rand();
extern "C" int __clock_gettime(clockid_t clock, timespec* now);
#define PROBE(name) __wrap_##name
#else
#include <dlfcn.h>
#define PROBE(name) name
#endif

namespace {

// In WebAssembly the linked-in module reads its load moment as the program
// starts, before any test runs: the clock is held from the start at the
// moment the program names.
#if defined(PROBES_HELD_FROM_START_NS)
bool g_held = true;
long long g_heldNanoseconds = PROBES_HELD_FROM_START_NS;
#else
bool g_held = false;
long long g_heldNanoseconds = 0;
#endif
const standin::CallLog* g_watched = nullptr;
std::vector<libc_probes::GeneratorCall> g_generatorCalls;

#if defined(__EMSCRIPTEN__)
int systemClock(clockid_t clock, timespec* now) { return __clock_gettime(clock, now); }
void systemSrand(unsigned seed) { __real_srand(seed); }
int systemRand() { return __real_rand(); }
#else
template <typename Function>
Function original(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
int systemClock(clockid_t clock, timespec* now) {
    static const auto real = original<int (*)(clockid_t, timespec*)>("clock_gettime");
    return real(clock, now);
}
void systemSrand(unsigned seed) {
    static const auto real = original<void (*)(unsigned)>("srand");
    real(seed);
}
int systemRand() {
    static const auto real = original<int (*)()>("rand");
    return real();
}
#endif

void logCall(std::string text) {
    g_generatorCalls.push_back({std::move(text), g_watched->calls().size()});
}

}  // namespace

namespace libc_probes {
void holdSteadyClockNanoseconds(long long nanoseconds) {
    g_held = true;
    g_heldNanoseconds = nanoseconds;
}
void holdSteadyClock(long long milliseconds) {
    holdSteadyClockNanoseconds(milliseconds * 1000000 + 999999);
}
void releaseSteadyClock() { g_held = false; }
void watchGenerator(const standin::CallLog* log) { g_watched = log; }
const std::vector<GeneratorCall>& generatorCalls() { return g_generatorCalls; }
void clearGeneratorCalls() { g_generatorCalls.clear(); }
}  // namespace libc_probes

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    if (g_held && clock == CLOCK_MONOTONIC) {
        now->tv_sec = static_cast<time_t>(g_heldNanoseconds / 1000000000);
        now->tv_nsec = static_cast<long>(g_heldNanoseconds % 1000000000);
        return 0;
    }
    return systemClock(clock, now);
}

extern "C" void PROBE(srand)(unsigned seed) noexcept {
    if (g_watched) logCall("srand(" + std::to_string(seed) + ")");
    systemSrand(seed);
}

extern "C" int PROBE(rand)() noexcept {
    if (g_watched) logCall("rand()");
    return systemRand();
}
