// The host's calls of an instance's callbacks: virtual calls in the host
// library's own C++ ABI, or, for an instance a bridge constructed, through
// the bridge, which calls them in its module's ABI (standin/bridge.h).
#pragma once

#include "orbiter_api.h"
#include "standin/bridge.h"

namespace standin {

inline void callSetClassCaps(VESSEL2* instance, const StandinBridgedCallbacks* bridged, FILEHANDLE config) {
    if (bridged)
        bridged->setClassCaps(instance, config);
    else
        instance->clbkSetClassCaps(config);
}

inline void callPostCreation(VESSEL2* instance, const StandinBridgedCallbacks* bridged) {
    if (bridged)
        bridged->postCreation(instance);
    else
        instance->clbkPostCreation();
}

inline void callPreStep(VESSEL2* instance, const StandinBridgedCallbacks* bridged, double simTime,
                        double stepLength, double mjd) {
    if (bridged)
        bridged->preStep(instance, simTime, stepLength, mjd);
    else
        instance->clbkPreStep(simTime, stepLength, mjd);
}

inline void callPostStep(VESSEL2* instance, const StandinBridgedCallbacks* bridged, double simTime,
                         double stepLength, double mjd) {
    if (bridged)
        bridged->postStep(instance, simTime, stepLength, mjd);
    else
        instance->clbkPostStep(simTime, stepLength, mjd);
}

}  // namespace standin
