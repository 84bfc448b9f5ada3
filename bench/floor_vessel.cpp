#include "floor_vessel.h"

namespace {

double g_total = 0;

class Debris final : public FloorVessel {
public:
    void preStep(const FloorRecord& record) override {
        if (record.groundContact) g_total += record.airspeed;
        g_total += 1;
    }
    void postStep(const FloorRecord& record) override { g_total += record.airspeed; }
};

}  // namespace

FloorVessel* makeFloorVessel() { return new Debris; }
double floorTotal() { return g_total; }
