/*
 * Supplies the floor's vessels: each debris adds its report's fields to one global total, which
 * floorTotal returns so no callback can be optimized away.
 */
#include "floor_vessel.h"

namespace {

double g_total = 0;

class Debris final : public FloorVessel {
public:
    void preStep(const FloorReport& report) override {
        if (report.groundContact) g_total += report.airspeed;
        g_total += 1;
    }
    void postStep(const FloorReport& report) override { g_total += report.airspeed; }
};

}  // namespace

FloorVessel* makeFloorVessel() { return new Debris; }
double floorTotal() { return g_total; }
