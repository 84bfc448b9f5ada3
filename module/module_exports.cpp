// The module's four exports, through which the host identifies the module
// and creates and destroys debris vessels.
#include <new>

#include "debris_vessel.h"
#include "orbiter_api.h"

namespace {

// Module-wide state: zero at load, never reset while the module is loaded.
int g_moduleVersion = 0;  // GetModuleVersion's answer, once non-zero

}  // namespace

// Called by the host to create a debris; the handle and flight model go to
// VESSEL2 unchanged. A null answer tells the host that creation failed.
MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE vessel, int flightModel) {
    return new (std::nothrow) DebrisVessel(vessel, flightModel);
}

// Called by the host with what ovcInit returned, once the vessel is gone from
// the simulation. The handles it held belong to the host.
MODULE_EXPORT void ovcExit(VESSEL* vessel) {
    if (!vessel) return;
    delete static_cast<DebrisVessel*>(vessel);
}

// The module's build date, as the host reads it.
MODULE_EXPORT const char* ModuleDate() {
    return "Jan  4 2013";
}

// The module's version, the host's integer form of the date the version was
// cut. A zero answer is not kept, so the host is asked again next time.
MODULE_EXPORT int GetModuleVersion() {
    if (g_moduleVersion == 0) g_moduleVersion = Date2Int("Oct 29 2011");
    return g_moduleVersion;
}
