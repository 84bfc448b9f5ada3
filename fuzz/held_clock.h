// The steady clock as the module reads it, held still while an input runs:
// the program defines and exports clock_gettime, so the module it loads
// binds to it instead of the C library's. Every input then drives the same
// calls, kick directions included. Outside an input (libFuzzer's own time
// keeping) the clock runs as usual.
#pragma once

namespace held_clock {

// From now on the steady clock reads this many nanoseconds.
void hold(long long nanoseconds);
void release();

}  // namespace held_clock
