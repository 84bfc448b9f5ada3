// The host's side of a bridge (standin/bridge.h): each call a module makes
// through the bridge reaches the same members and functions as a call from
// a module built in the host library's own ABI, on a view of the vessel.
#include "bridge_functions.h"

#include "bound_simulation.h"
#include "simulation.h"

namespace standin {
namespace {

// The host's own VESSEL for the object handle the module's instance holds:
// its members act on the vessel that handle names.
class VesselView : public VESSEL {
public:
    explicit VesselView(OBJHANDLE vessel) : VESSEL(vessel, 0) {}
};

const StandinHostFunctions kHostFunctions = {
    [](OBJHANDLE vessel, int flightModel, const StandinBridgedCallbacks* callbacks) {
        boundSimulation().constructVessel2(vessel, flightModel, callbacks);
    },
    [](const char* callback) { boundSimulation().noteDefaultBody(callback); },
    [](OBJHANDLE vessel) { return VesselView(vessel).GetHandle(); },
    [](OBJHANDLE vessel, double size) { VesselView(vessel).SetSize(size); },
    [](OBJHANDLE vessel, double mass) { VesselView(vessel).SetEmptyMass(mass); },
    [](OBJHANDLE vessel, const VECTOR3* offset) { VesselView(vessel).SetCameraOffset(*offset); },
    [](OBJHANDLE vessel, const VECTOR3* point1, const VECTOR3* point2, const VECTOR3* point3) {
        VesselView(vessel).SetTouchdownPoints(*point1, *point2, *point3);
    },
    [](OBJHANDLE vessel, double capacity, double initialMass, double efficiency) {
        return VesselView(vessel).CreatePropellantResource(capacity, initialMass, efficiency);
    },
    [](OBJHANDLE vessel, const VECTOR3* position, const VECTOR3* direction, double maxThrust,
       PROPELLANT_HANDLE propellant, double isp, double ispReference, double pressureReference) {
        return VesselView(vessel).CreateThruster(*position, *direction, maxThrust, propellant, isp, ispReference,
                                                 pressureReference);
    },
    [](OBJHANDLE vessel, THRUSTER_HANDLE thruster, const VECTOR3* position, const PARTICLESTREAMSPEC* spec) {
        return VesselView(vessel).AddExhaustStream(thruster, *position, spec);
    },
    [](OBJHANDLE vessel, const char* meshName, const VECTOR3* offset) {
        return VesselView(vessel).AddMesh(meshName, offset);
    },
    [](OBJHANDLE vessel, bool enable) { VesselView(vessel).SetEnableFocus(enable); },
    [](OBJHANDLE vessel, THRUSTER_HANDLE thruster, const VECTOR3* direction) {
        VesselView(vessel).SetThrusterDir(thruster, *direction);
    },
    [](OBJHANDLE vessel, THRUSTER_HANDLE thruster, double level) {
        VesselView(vessel).SetThrusterLevel(thruster, level);
    },
    [](OBJHANDLE vessel) { return VesselView(vessel).GroundContact(); },
    [](OBJHANDLE vessel) { return VesselView(vessel).GetAirspeed(); },
    [] { return oapiGetVesselCount(); },
    [](OBJHANDLE vessel, OBJHANDLE focusSuccessor) { return oapiDeleteVessel(vessel, focusSuccessor); },
    [](HINSTANCE module) { InitLib(module); },
    [](const char* date) { return Date2Int(date); },
};

}  // namespace

const StandinHostFunctions& hostFunctions() { return kHostFunctions; }

}  // namespace standin
