// A vessel module whose class writes through a null pointer in its first
// clbkPreStep: what the host's crash guard must name.
#include <new>

#include "orbiter_api.h"

namespace {
class FaultingVessel final : public VESSEL2 {
public:
    using VESSEL2::VESSEL2;
    void clbkPreStep(double, double, double) override {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
};
}  // namespace

MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE vessel, int flightModel) {
    return new (std::nothrow) FaultingVessel(vessel, flightModel);
}
MODULE_EXPORT void ovcExit(VESSEL* vessel) { delete static_cast<FaultingVessel*>(vessel); }
MODULE_EXPORT const char* ModuleDate() { return "Jan  1 2000"; }
MODULE_EXPORT int GetModuleVersion() { return 1; }
