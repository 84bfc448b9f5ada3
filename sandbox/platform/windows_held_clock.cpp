// On Windows the module reads the system's clock: the sandbox cannot hold it.
#include "held_clock.h"

namespace sandbox::held_clock {
bool canHold() { return false; }
void hold(long long) {}
void release() {}
}  // namespace sandbox::held_clock
