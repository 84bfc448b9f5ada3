// The reference for the host's step: the least a step of the same model must
// do. Its vessels are objects of another translation unit, so that their two
// callbacks are real virtual calls, as the module's are.
#pragma once

struct FloorReport {
    bool groundContact = false;
    double airspeed = 0;
};

class FloorVessel {
public:
    virtual ~FloorVessel() = default;
    virtual void preStep(const FloorReport& report) = 0;
    virtual void postStep(const FloorReport& report) = 0;
};

// Each callback reads one bool and one double of its report and adds to a
// global, so that no call can be left out.
FloorVessel* makeFloorVessel();
double floorTotal();
