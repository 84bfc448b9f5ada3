// The simulation that a module's calls reach: the host functions and VESSEL
// members find it here, since a module passes them no host. Nothing else
// uses it; programs hold their Host.
#pragma once

namespace standin {

class Simulation;

extern Simulation* g_boundSimulation;

[[noreturn]] void noHostBound();

inline Simulation& boundSimulation() {
    if (!g_boundSimulation) noHostBound();
    return *g_boundSimulation;
}

}  // namespace standin
