// The host library's plain C face, for a bridge: a small library built by
// another compiler that speaks a module's C++ ABI where the host library's
// own differs (the simulator's Microsoft ABI, for a host library built by
// GCC). The bridge defines the members and functions of orbiter_api.h in its
// ABI and forwards each call to the functions below; the host calls the
// callbacks of every instance whose VESSEL2 part the bridge constructed
// through the table the bridge registers with it. Only pointers, integers,
// doubles and bools cross, and the records of orbiter_api.h, which both ABIs
// lay out alike.
#pragma once

#include "orbiter_api.h"

extern "C" {

// How the host calls one instance's callbacks in the module's own ABI;
// `instance` is what the module's ovcInit returned.
struct StandinBridgedCallbacks {
    void (*setClassCaps)(VESSEL* instance, FILEHANDLE config);
    void (*postCreation)(VESSEL* instance);
    void (*preStep)(VESSEL* instance, double simTime, double stepLength, double mjd);
    void (*postStep)(VESSEL* instance, double simTime, double stepLength, double mjd);
};

// The host's side of each call a module makes. `vessel` is the object
// handle the instance's VESSEL part was constructed with.
struct StandinHostFunctions {
    // From the bridge's VESSEL2 constructor.
    void (*constructVessel2)(OBJHANDLE vessel, int flightModel, const StandinBridgedCallbacks* callbacks);
    // From a default callback body, with the callback's name.
    void (*defaultBody)(const char* callback);
    OBJHANDLE (*getHandle)(OBJHANDLE vessel);
    void (*setSize)(OBJHANDLE vessel, double size);
    void (*setEmptyMass)(OBJHANDLE vessel, double mass);
    void (*setCameraOffset)(OBJHANDLE vessel, const VECTOR3* offset);
    void (*setTouchdownPoints)(OBJHANDLE vessel, const VECTOR3* point1, const VECTOR3* point2,
                               const VECTOR3* point3);
    PROPELLANT_HANDLE (*createPropellantResource)(OBJHANDLE vessel, double capacity, double initialMass,
                                                  double efficiency);
    THRUSTER_HANDLE (*createThruster)(OBJHANDLE vessel, const VECTOR3* position, const VECTOR3* direction,
                                      double maxThrust, PROPELLANT_HANDLE propellant, double isp,
                                      double ispReference, double pressureReference);
    PSTREAM_HANDLE (*addExhaustStream)(OBJHANDLE vessel, THRUSTER_HANDLE thruster, const VECTOR3* position,
                                       const PARTICLESTREAMSPEC* spec);
    unsigned int (*addMesh)(OBJHANDLE vessel, const char* meshName, const VECTOR3* offset);
    void (*setEnableFocus)(OBJHANDLE vessel, bool enable);
    void (*setThrusterDir)(OBJHANDLE vessel, THRUSTER_HANDLE thruster, const VECTOR3* direction);
    void (*setThrusterLevel)(OBJHANDLE vessel, THRUSTER_HANDLE thruster, double level);
    bool (*groundContact)(OBJHANDLE vessel);
    double (*getAirspeed)(OBJHANDLE vessel);
    DWORD (*getVesselCount)();
    bool (*deleteVessel)(OBJHANDLE vessel, OBJHANDLE focusSuccessor);
    void (*initLib)(HINSTANCE module);
    int (*date2Int)(const char* date);
};

// The bridge exports a function of this type under this name; the host calls
// it once, before it loads any module.
using StandinConnectBridgeFunction = void (*)(const StandinHostFunctions* host);
#define STANDIN_CONNECT_BRIDGE "StandinConnectBridge"

}  // extern "C"
