// The stand-in Orbiter.exe: the host's side of the simulator's Microsoft
// C++ ABI, built by a compiler that speaks it. It defines the members and
// functions of orbiter_api.h, so that it exports them under the names a
// module built for the simulator imports, and forwards each call through the
// host library's plain C face (standin/bridge.h). The other way, it calls an
// instance's callbacks through the instance's own vtable, for the host.
// Nothing else of the stand-in knows this ABI.
#include "orbiter_api.h"
#include "standin/bridge.h"

namespace {

// Set once by the host, before it loads the first module.
const StandinHostFunctions* g_host = nullptr;

// The host calls through these the callbacks of an instance whose VESSEL2
// part this bridge constructed; the calls are virtual, so they reach the
// class's own bodies or the defaults below.
const StandinBridgedCallbacks kCallbacks = {
    [](VESSEL* instance, FILEHANDLE config) { static_cast<VESSEL2*>(instance)->clbkSetClassCaps(config); },
    [](VESSEL* instance) { static_cast<VESSEL2*>(instance)->clbkPostCreation(); },
    [](VESSEL* instance, double simTime, double stepLength, double mjd) {
        static_cast<VESSEL2*>(instance)->clbkPreStep(simTime, stepLength, mjd);
    },
    [](VESSEL* instance, double simTime, double stepLength, double mjd) {
        static_cast<VESSEL2*>(instance)->clbkPostStep(simTime, stepLength, mjd);
    },
};

}  // namespace

extern "C" {

// Called by the host (standin/bridge.h), once, before any module is loaded.
__declspec(dllexport) void StandinConnectBridge(const StandinHostFunctions* host) { g_host = host; }

}

VESSEL::VESSEL(OBJHANDLE vessel, int /*flightModel*/) : object_(vessel) {}
VESSEL::~VESSEL() = default;

OBJHANDLE VESSEL::GetHandle() const { return g_host->getHandle(object_); }
void VESSEL::SetSize(double size) const { g_host->setSize(object_, size); }
void VESSEL::SetEmptyMass(double mass) const { g_host->setEmptyMass(object_, mass); }
void VESSEL::SetCameraOffset(const VECTOR3& offset) const { g_host->setCameraOffset(object_, &offset); }
void VESSEL::SetTouchdownPoints(const VECTOR3& point1, const VECTOR3& point2, const VECTOR3& point3) const {
    g_host->setTouchdownPoints(object_, &point1, &point2, &point3);
}
PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double capacity, double initialMass, double efficiency) const {
    return g_host->createPropellantResource(object_, capacity, initialMass, efficiency);
}
THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& position, const VECTOR3& direction, double maxThrust,
                                       PROPELLANT_HANDLE propellant, double isp, double ispReference,
                                       double pressureReference) const {
    return g_host->createThruster(object_, &position, &direction, maxThrust, propellant, isp, ispReference,
                                  pressureReference);
}
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE thruster, const VECTOR3& position,
                                        const PARTICLESTREAMSPEC* spec) const {
    return g_host->addExhaustStream(object_, thruster, &position, spec);
}
unsigned int VESSEL::AddMesh(const char* meshName, const VECTOR3* offset) const {
    return g_host->addMesh(object_, meshName, offset);
}
void VESSEL::SetEnableFocus(bool enable) const { g_host->setEnableFocus(object_, enable); }
void VESSEL::SetThrusterDir(THRUSTER_HANDLE thruster, const VECTOR3& direction) const {
    g_host->setThrusterDir(object_, thruster, &direction);
}
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE thruster, double level) const {
    g_host->setThrusterLevel(object_, thruster, level);
}
bool VESSEL::GroundContact() const { return g_host->groundContact(object_); }
double VESSEL::GetAirspeed() const { return g_host->getAirspeed(object_); }

VESSEL2::VESSEL2(OBJHANDLE vessel, int flightModel) : VESSEL(vessel, flightModel) {
    g_host->constructVessel2(vessel, flightModel, &kCallbacks);
}

// The default bodies: the host notes each and does nothing else.
void VESSEL2::clbkSetClassCaps(FILEHANDLE) { g_host->defaultBody("clbkSetClassCaps"); }
void VESSEL2::clbkSaveState(FILEHANDLE) { g_host->defaultBody("clbkSaveState"); }
void VESSEL2::clbkLoadStateEx(FILEHANDLE, void*) { g_host->defaultBody("clbkLoadStateEx"); }
void VESSEL2::clbkSetStateEx(const void*) { g_host->defaultBody("clbkSetStateEx"); }
void VESSEL2::clbkPostCreation() { g_host->defaultBody("clbkPostCreation"); }
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) { g_host->defaultBody("clbkFocusChanged"); }
void VESSEL2::clbkPreStep(double, double, double) { g_host->defaultBody("clbkPreStep"); }
void VESSEL2::clbkPostStep(double, double, double) { g_host->defaultBody("clbkPostStep"); }
bool VESSEL2::clbkPlaybackEvent(double, double, const char*, const char*) {
    g_host->defaultBody("clbkPlaybackEvent");
    return false;
}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) { g_host->defaultBody("clbkVisualCreated"); }
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) { g_host->defaultBody("clbkVisualDestroyed"); }
void VESSEL2::clbkDrawHUD(int, const HUDPAINTSPEC*, DEVHANDLE) { g_host->defaultBody("clbkDrawHUD"); }
void VESSEL2::clbkRCSMode(int) { g_host->defaultBody("clbkRCSMode"); }
void VESSEL2::clbkADCtrlMode(DWORD) { g_host->defaultBody("clbkADCtrlMode"); }
void VESSEL2::clbkHUDMode(int) { g_host->defaultBody("clbkHUDMode"); }
void VESSEL2::clbkMFDMode(int, int) { g_host->defaultBody("clbkMFDMode"); }
void VESSEL2::clbkNavMode(int, bool) { g_host->defaultBody("clbkNavMode"); }
void VESSEL2::clbkDockEvent(int, OBJHANDLE) { g_host->defaultBody("clbkDockEvent"); }
void VESSEL2::clbkAnimate(double) { g_host->defaultBody("clbkAnimate"); }
int VESSEL2::clbkConsumeDirectKey(char*) {
    g_host->defaultBody("clbkConsumeDirectKey");
    return 0;
}
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) {
    g_host->defaultBody("clbkConsumeBufferedKey");
    return 0;
}
bool VESSEL2::clbkLoadGenericCockpit() {
    g_host->defaultBody("clbkLoadGenericCockpit");
    return false;
}
bool VESSEL2::clbkLoadPanel(int) {
    g_host->defaultBody("clbkLoadPanel");
    return false;
}
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) {
    g_host->defaultBody("clbkPanelMouseEvent");
    return false;
}
bool VESSEL2::clbkPanelRedrawEvent(int, int, SURFHANDLE) {
    g_host->defaultBody("clbkPanelRedrawEvent");
    return false;
}
bool VESSEL2::clbkLoadVC(int) {
    g_host->defaultBody("clbkLoadVC");
    return false;
}
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) {
    g_host->defaultBody("clbkVCMouseEvent");
    return false;
}
bool VESSEL2::clbkVCRedrawEvent(int, int, SURFHANDLE) {
    g_host->defaultBody("clbkVCRedrawEvent");
    return false;
}

DWORD oapiGetVesselCount() { return g_host->getVesselCount(); }
bool oapiDeleteVessel(OBJHANDLE vessel, OBJHANDLE focusSuccessor) { return g_host->deleteVessel(vessel, focusSuccessor); }
void InitLib(HINSTANCE module) { g_host->initLib(module); }
int Date2Int(const char* date) { return g_host->date2Int(date); }
