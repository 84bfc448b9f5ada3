// What tests and programs make the host answer or hold instead of its own
// reckoning; a Host hands out its one script (standin/host.h).
#pragma once

#include <optional>

#include "orbiter_api.h"
#include "standin/vessel_views.h"

namespace standin {

class Simulation;

class HostScript {
public:
    explicit HostScript(Simulation& simulation) : simulation_(simulation) {}
    std::optional<int> date2IntAnswer;  // unset: the host's own conversion
    // What the vessel reports when asked, until the physics or another
    // script changes it. False for a vessel the host does not know.
    bool report(OBJHANDLE vessel, bool groundContact, double airspeed);
    // Puts the vessel at a position with a velocity; false as for report.
    bool place(OBJHANDLE vessel, const Vec3& position, const Vec3& velocity);

private:
    Simulation& simulation_;
};

}  // namespace standin
