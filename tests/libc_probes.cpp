#include "libc_probes.h"

#include <time.h>

#include <string>

#include "platform/libc_originals.h"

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
    return libc_originals::clockGettime(clock, now);
}

namespace libc_probes {
void srandProbe(unsigned seed) {
    if (g_watched) logCall("srand(" + std::to_string(seed) + ")");
    libc_originals::srand(seed);
}

int randProbe() {
    if (g_watched) logCall("rand()");
    return libc_originals::rand();
}
}  // namespace libc_probes
