#include "libc_probes.h"

#include <dlfcn.h>
#include <time.h>

#include <string>

namespace {

bool g_held = false;
long long g_heldNanoseconds = 0;
const standin::CallLog* g_watched = nullptr;
std::vector<libc_probes::GeneratorCall> g_generatorCalls;

template <typename Function>
Function original(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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
    static const auto real = original<int (*)(clockid_t, timespec*)>("clock_gettime");
    return real(clock, now);
}

extern "C" void srand(unsigned seed) noexcept {
    if (g_watched) logCall("srand(" + std::to_string(seed) + ")");
    static const auto real = original<void (*)(unsigned)>("srand");
    real(seed);
}

extern "C" int rand() noexcept {
    if (g_watched) logCall("rand()");
    static const auto real = original<int (*)()>("rand");
    return real();
}
