// Probes on the C library functions the debris module uses for its kick-off
// direction. The test program defines and exports clock_gettime, srand and
// rand, so a module it loads binds to them instead of the C library's: the
// load clock can be held still, and its use of the generator shows in
// the order of the host's call log. Each forwards to the C library's own
// otherwise. In WebAssembly, where the module is linked in, the program
// wraps the generator's functions at link time instead.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/call_log.h"

namespace libc_probes {

// The steady clock reads exactly this many nanoseconds until released.
void holdSteadyClockNanoseconds(long long nanoseconds);
// The same, 999 999 ns into the given millisecond, where rounding would show.
void holdSteadyClock(long long milliseconds);
void releaseSteadyClock();

// While a log is watched, srand and rand calls are kept as "srand(seed)" and
// "rand()", each with the number of entries the log held at the call.
struct GeneratorCall {
    std::string text;
    std::size_t logPosition;
};
void watchGenerator(const standin::CallLog* log);  // null: stop
const std::vector<GeneratorCall>& generatorCalls();
void clearGeneratorCalls();

}  // namespace libc_probes
