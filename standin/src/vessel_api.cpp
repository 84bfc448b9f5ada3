// The host's side of VESSEL and VESSEL2: every member a module calls is
// logged and answered from the vessel's entry or step state.
#include <cmath>
#include <utility>

#include "bound_simulation.h"
#include "simulation.h"

using standin::Argument;
using standin::boundSimulation;
using standin::Direction;
using standin::Simulation;
using standin::kNoIndex;
using standin::Name;
using standin::Operation;

namespace {

// Logs a member call while the log is on and returns the vessel's slot;
// kNoIndex, for a vessel the host does not know, makes the call do nothing.
// Inlined: a debris asks at every step, with the log off.
template <typename MakeArguments>
[[gnu::always_inline]] inline std::uint32_t logged(OBJHANDLE object, Operation operation,
                                                   MakeArguments&& arguments) {
    // Each call resolves the vessel again by handle, so a vessel that is gone since the module's
    // last call gets kNoIndex and the calling member does nothing.
    Simulation& simulation = boundSimulation();
    const std::uint32_t slot = simulation.liveSlot(object);
    // The argument maker runs only while the log is on, so a call made with the log off builds no
    // argument vector. The last field records whether the host knew the vessel.
    if (simulation.log().on())
        simulation.log().add({object, Direction::ModuleToHost, operation, arguments(slot), slot != kNoIndex});
    return slot;
}

// The argument maker for members called without arguments. It ignores the slot and is called only
// while the log is on.
[[gnu::noinline]] std::vector<Argument> noArguments(std::uint32_t) { return {}; }

// Same as the template above, for members whose log entry has no arguments.
[[gnu::always_inline]] inline std::uint32_t logged(OBJHANDLE object, Operation operation) {
    return logged(object, operation, noArguments);
}

// A default body reached, logged for the vessel whose callback is running.
void noteDefault(const char* callback) { boundSimulation().noteDefaultBody(callback); }

}  // namespace

// Only the handle is kept; every later member finds the vessel's slot from it, and the flight
// model is ignored.
VESSEL::VESSEL(OBJHANDLE vessel, int /*flightModel*/) : object_(vessel) {}

VESSEL::~VESSEL() = default;

OBJHANDLE VESSEL::GetHandle() const {
    Simulation& simulation = boundSimulation();
    // No slot lookup here, so the handle is returned and logged even for a vessel the host does
    // not know.
    if (simulation.log().on()) simulation.log().add({object_, Direction::ModuleToHost, Operation::GetHandle, {}});
    return object_;
}

void VESSEL::SetSize(double size) const {
    const std::uint32_t slot = logged(object_, Operation::SetSize, [&](std::uint32_t) {
        return std::vector<Argument>{size};
    });
    // The size goes to the vessel's entry; the physics does not read it from the step state.
    if (slot != kNoIndex) boundSimulation().vesselAt(slot).size = size;
}

void VESSEL::SetEmptyMass(double mass) const {
    const std::uint32_t slot = logged(object_, Operation::SetEmptyMass, [&](std::uint32_t) {
        return std::vector<Argument>{mass};
    });
    // The empty mass goes into the body in the step state, next to the position and velocity the
    // physics moves.
    if (slot != kNoIndex) boundSimulation().bodyAt(slot).emptyMass = mass;
}

void VESSEL::SetCameraOffset(const VECTOR3& offset) const {
    const std::uint32_t slot = logged(object_, Operation::SetCameraOffset, [&](std::uint32_t) {
        return std::vector<Argument>{offset};
    });
    if (slot != kNoIndex) boundSimulation().vesselAt(slot).cameraOffset = offset;
}

void VESSEL::SetTouchdownPoints(const VECTOR3& point1, const VECTOR3& point2,
                                const VECTOR3& point3) const {
    const std::uint32_t slot = logged(object_, Operation::SetTouchdownPoints, [&](std::uint32_t) {
        return std::vector<Argument>{point1, point2, point3};
    });
    // The simulation takes all three points, not the entry directly.
    if (slot != kNoIndex) boundSimulation().setTouchdownPoints(slot, point1, point2, point3);
}

PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double capacity, double initialMass,
                                                   double efficiency) const {
    const std::uint32_t slot =
        logged(object_, Operation::CreatePropellantResource, [&](std::uint32_t) {
            return std::vector<Argument>{capacity, initialMass, efficiency};
        });
    // An unknown vessel gets no tank and a null handle.
    if (slot == kNoIndex) return nullptr;
    // A negative initial mass means a full tank: capacity 100 with initialMass -1 starts at 100,
    // and initialMass 30 starts at 30.
    return boundSimulation().addTank(slot, capacity, initialMass < 0 ? capacity : initialMass,
                               efficiency);
}

THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& position, const VECTOR3& direction,
                                       double maxThrust, PROPELLANT_HANDLE propellant,
                                       double isp, double ispReference,
                                       double pressureReference) const {
    // Fetched once because the argument maker uses it too, to name the tank within this vessel's
    // slot.
    Simulation& simulation = boundSimulation();
    const std::uint32_t slot = logged(object_, Operation::CreateThruster, [&](std::uint32_t slot) {
        return std::vector<Argument>{position,  direction, maxThrust,
                                     Name{simulation.tankName(slot, propellant)},
                                     isp,       ispReference, pressureReference};
    });
    if (slot == kNoIndex) return nullptr;
    // Position, direction and the three Isp values go in the setup. Max thrust and the propellant
    // handle are passed on their own.
    standin::ThrusterSetup setup;
    setup.position = position;
    setup.direction = direction;
    setup.isp = isp;
    setup.ispReference = ispReference;
    setup.pressureReference = pressureReference;
    return simulation.addThruster(slot, setup, maxThrust, propellant);
}

PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE thruster, const VECTOR3& position,
                                        const PARTICLESTREAMSPEC* spec) const {
    Simulation& simulation = boundSimulation();
    // A null spec is still logged, as an empty stream.
    const std::uint32_t slot = logged(object_, Operation::AddExhaustStream, [&](std::uint32_t slot) {
        return std::vector<Argument>{Name{simulation.thrusterName(slot, thruster)}, position,
                                     spec ? standin::Stream(*spec) : standin::Stream()};
    });
    // A call with a null spec is logged but adds no stream.
    if (slot == kNoIndex || !spec) return nullptr;
    // A thruster handle that is not this vessel's own yields kNoIndex, so a handle from another
    // vessel adds no stream.
    const std::uint32_t owner = simulation.ownThruster(slot, thruster);
    if (owner == kNoIndex) return nullptr;
    return simulation.addStream(slot, owner, position, *spec);
}

unsigned int VESSEL::AddMesh(const char* meshName, const VECTOR3* offset) const {
    // A null mesh name becomes the empty string, which is logged quoted and passed on as the mesh
    // name.
    const std::string name = meshName ? meshName : "";
    const std::uint32_t slot = logged(object_, Operation::AddMesh, [&](std::uint32_t) {
        // A null offset is logged as the name null. The offset is not passed to addMesh in either
        // case.
        return std::vector<Argument>{standin::Quoted{name},
                                     offset ? Argument(*offset) : Argument(Name{"null"})};
    });
    // Zero is also what an unknown vessel gets back.
    if (slot == kNoIndex) return 0;
    return boundSimulation().addMesh(slot, name);
}

void VESSEL::SetEnableFocus(bool enable) const {
    const std::uint32_t slot = logged(object_, Operation::SetEnableFocus, [&](std::uint32_t) {
        return std::vector<Argument>{enable};
    });
    if (slot != kNoIndex) boundSimulation().vesselAt(slot).focusEnabled = enable;
}

void VESSEL::SetThrusterDir(THRUSTER_HANDLE thruster, const VECTOR3& direction) const {
    Simulation& simulation = boundSimulation();
    const std::uint32_t slot = logged(object_, Operation::SetThrusterDir, [&](std::uint32_t slot) {
        return std::vector<Argument>{Name{simulation.thrusterName(slot, thruster)}, direction};
    });
    // Ownership is looked up only for a known vessel. From here on the thruster is addressed by
    // its index, not its handle.
    const std::uint32_t index = slot == kNoIndex ? kNoIndex : simulation.ownThruster(slot, thruster);
    if (index != kNoIndex) simulation.setThrusterDirection(index, direction);
}

void VESSEL::SetThrusterLevel(THRUSTER_HANDLE thruster, double level) const {
    Simulation& simulation = boundSimulation();
    const std::uint32_t slot = logged(object_, Operation::SetThrusterLevel, [&](std::uint32_t slot) {
        return std::vector<Argument>{Name{simulation.thrusterName(slot, thruster)}, level};
    });
    // As in SetThrusterDir: an unknown vessel or a foreign handle leaves every level unchanged.
    const std::uint32_t index = slot == kNoIndex ? kNoIndex : simulation.ownThruster(slot, thruster);
    if (index != kNoIndex) simulation.setThrusterLevel(index, level);
}

// The two queries a debris makes at every step read the step state alone.
bool VESSEL::GroundContact() const {
    // Logged first, so the log shows the query even when the answer is false because the vessel is
    // unknown.
    const std::uint32_t slot = logged(object_, Operation::GroundContact);
    Simulation& simulation = boundSimulation();
    // Reads only the vessel's report, which the physics or a script keeps. An unknown vessel is
    // never in ground contact.
    const bool answer = slot != kNoIndex && simulation.reportAt(slot).groundContact;
    // Every answer is recorded, including the false given for an unknown vessel.
    simulation.noteAnswer(standin::CallbackAnswers::Query::GroundContact, answer);
    return answer;
}

double VESSEL::GetAirspeed() const {
    const std::uint32_t slot = logged(object_, Operation::GetAirspeed);
    Simulation& simulation = boundSimulation();
    // An unknown vessel reports an airspeed of 0.
    const double answer = slot != kNoIndex ? simulation.reportAt(slot).airspeed : 0;
    simulation.noteAnswer(standin::CallbackAnswers::Query::Airspeed, answer);
    return answer;
}

VESSEL2::VESSEL2(OBJHANDLE vessel, int flightModel) : VESSEL(vessel, flightModel) {
    // Registers the instance under its handle. The null marks it as called in the host's own ABI,
    // not through a bridge.
    boundSimulation().constructVessel2(vessel, flightModel, nullptr);
}

// Default bodies: the host's behaviour for a class that does not override.
void VESSEL2::clbkSetClassCaps(FILEHANDLE) { noteDefault("clbkSetClassCaps"); }
// Each default body only notes its callback by name, for the vessel whose callback is running, and
// otherwise does nothing.
void VESSEL2::clbkSaveState(FILEHANDLE) { noteDefault("clbkSaveState"); }
void VESSEL2::clbkLoadStateEx(FILEHANDLE, void*) { noteDefault("clbkLoadStateEx"); }
void VESSEL2::clbkSetStateEx(const void*) { noteDefault("clbkSetStateEx"); }
void VESSEL2::clbkPostCreation() { noteDefault("clbkPostCreation"); }
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) { noteDefault("clbkFocusChanged"); }
void VESSEL2::clbkPreStep(double, double, double) { noteDefault("clbkPreStep"); }
void VESSEL2::clbkPostStep(double, double, double) { noteDefault("clbkPostStep"); }
bool VESSEL2::clbkPlaybackEvent(double, double, const char*, const char*) {
    noteDefault("clbkPlaybackEvent");
    // Returns false, so the playback event counts as not handled.
    return false;
}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) { noteDefault("clbkVisualCreated"); }
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) { noteDefault("clbkVisualDestroyed"); }
void VESSEL2::clbkDrawHUD(int, const HUDPAINTSPEC*, DEVHANDLE) { noteDefault("clbkDrawHUD"); }
void VESSEL2::clbkRCSMode(int) { noteDefault("clbkRCSMode"); }
void VESSEL2::clbkADCtrlMode(DWORD) { noteDefault("clbkADCtrlMode"); }
void VESSEL2::clbkHUDMode(int) { noteDefault("clbkHUDMode"); }
void VESSEL2::clbkMFDMode(int, int) { noteDefault("clbkMFDMode"); }
void VESSEL2::clbkNavMode(int, bool) { noteDefault("clbkNavMode"); }
void VESSEL2::clbkDockEvent(int, OBJHANDLE) { noteDefault("clbkDockEvent"); }
void VESSEL2::clbkAnimate(double) { noteDefault("clbkAnimate"); }
int VESSEL2::clbkConsumeDirectKey(char*) {
    noteDefault("clbkConsumeDirectKey");
    // Returns 0, so the key counts as not consumed.
    return 0;
}
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) {
    noteDefault("clbkConsumeBufferedKey");
    return 0;
}
bool VESSEL2::clbkLoadGenericCockpit() {
    noteDefault("clbkLoadGenericCockpit");
    // Returns false, as the panel and virtual cockpit defaults below do.
    return false;
}
bool VESSEL2::clbkLoadPanel(int) {
    noteDefault("clbkLoadPanel");
    return false;
}
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) {
    noteDefault("clbkPanelMouseEvent");
    return false;
}
bool VESSEL2::clbkPanelRedrawEvent(int, int, SURFHANDLE) {
    noteDefault("clbkPanelRedrawEvent");
    return false;
}
bool VESSEL2::clbkLoadVC(int) {
    noteDefault("clbkLoadVC");
    return false;
}
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) {
    noteDefault("clbkVCMouseEvent");
    return false;
}
bool VESSEL2::clbkVCRedrawEvent(int, int, SURFHANDLE) {
    noteDefault("clbkVCRedrawEvent");
    return false;
}
