// The host as programs see it: each operation handed to the simulation.
#include "standin/host.h"

#include "simulation.h"

namespace standin {

// Every call below goes through this one Simulation, created with the host and destroyed with it.
// The destructor is defaulted here, where simulation.h makes Simulation a complete type for the
// unique_ptr.
Host::Host() : simulation_(std::make_unique<Simulation>()) {}
Host::~Host() = default;

LoadedModule* Host::loadModule(const std::string& path, std::string* error) {
    return simulation_->loadModule(path, error);
}
void Host::unloadModule(LoadedModule* module) { simulation_->unloadModule(module); }
OBJHANDLE Host::createVessel(LoadedModule& module, const std::string& name, int flightModel,
                             FILEHANDLE config, std::string* error) {
    return simulation_->createVessel(module, name, flightModel, config, error);
}
OBJHANDLE Host::addPlainVessel(const std::string& name) { return simulation_->addPlainVessel(name); }
void Host::destroyVessel(OBJHANDLE handle) { simulation_->destroyVessel(handle); }
void Host::step(double stepLength) { simulation_->step(stepLength); }
double Host::simTime() const { return simulation_->simTime(); }
double Host::postStepLengthSum() const { return simulation_->postStepLengthSum(); }
void Host::setPhysics(const PhysicsSettings* settings) { simulation_->setPhysics(settings); }
void Host::setObserver(HostObserver* observer) { simulation_->setObserver(observer); }
void Host::setMeshDirectory(std::string directory) {
    simulation_->setMeshDirectory(std::move(directory));
}

const VesselEntry* Host::find(OBJHANDLE handle) const { return simulation_->find(handle); }
const VesselEntry* Host::findByName(const std::string& name) const {
    return simulation_->findByName(name);
}

// liveSlot turns the handle into a slot, or into kNoIndex for a null handle or one left from a
// vessel that is gone. In that case the method returns false and *state is left untouched.
// Position, velocity, empty mass and lowest point come from the body. Airspeed and ground contact
// come from the slot's report, as the last physics step or script wrote it.
bool Host::state(OBJHANDLE handle, VesselState* state) const {
    const std::uint32_t slot = simulation_->liveSlot(handle);
    if (slot == kNoIndex) return false;
    const Body& body = simulation_->bodyAt(slot);
    const Report& report = simulation_->reportAt(slot);
    *state = {body.position, body.velocity,      body.emptyMass,
              body.lowestPoint, report.airspeed, report.groundContact};
    return true;
}

// The same guard as state: fillMotion runs only for a live slot, so a stale handle never reaches
// the simulation's tables.
bool Host::motion(OBJHANDLE handle, VesselMotion* motion) const {
    const std::uint32_t slot = simulation_->liveSlot(handle);
    if (slot == kNoIndex) return false;
    simulation_->fillMotion(slot, motion);
    return true;
}

// Null both for a vessel that is gone and for any handle the pool does not hold live.
VESSEL2* Host::instance(OBJHANDLE handle) const {
    const std::uint32_t slot = simulation_->liveSlot(handle);
    return slot == kNoIndex ? nullptr : simulation_->instanceAt(slot);
}
// The && keeps the simulation from being called with kNoIndex. False therefore means either a
// stale handle or a call the simulation itself refused.
bool Host::callOutOfTurn(OBJHANDLE handle, Operation callback, double simTime, double stepLength, double mjd) {
    const std::uint32_t slot = simulation_->liveSlot(handle);
    return slot != kNoIndex && simulation_->callOutOfTurn(slot, callback, simTime, stepLength, mjd);
}
unsigned int Host::vesselCount() const { return simulation_->vesselCount(); }
std::vector<OBJHANDLE> Host::vessels() const { return simulation_->vessels(); }

namespace {
// The vessel's slot, or kNoIndex: a view of a vessel that is gone is empty.
std::uint32_t slotOf(const Simulation& simulation, const VesselEntry& vessel) {
    // The entry's own stored handle is checked, so an entry kept after its vessel was destroyed
    // finds no slot.
    return simulation.liveSlot(vessel.handle);
}
}  // namespace

// A vessel that is gone gives a default VesselSetup. Otherwise size and camera offset come from
// the entry, and mass, touchdown points, tanks, thrusters, streams and meshes come from the slot's
// current state.
VesselSetup Host::setup(const VesselEntry& vessel) const {
    const std::uint32_t slot = slotOf(*simulation_, vessel);
    if (slot == kNoIndex) return {};
    VesselSetup setup;
    setup.size = vessel.size;
    setup.emptyMass = simulation_->bodyAt(slot).emptyMass;
    setup.cameraOffset = vessel.cameraOffset;
    setup.touchdownPoints = simulation_->touchdownPoints(slot);
    setup.tanks = simulation_->tanks(slot);
    setup.thrusters = simulation_->thrusters(slot);
    setup.streams = simulation_->streams(slot);
    setup.meshes = simulation_->meshes(slot);
    return setup;
}

namespace {
// A view of the vessel through the simulation's reader for its slot; empty
// for a vessel that is gone.
template <typename Read>
auto viewOf(const Simulation& simulation, const VesselEntry& vessel, Read read) {
    const std::uint32_t slot = slotOf(simulation, vessel);
    // decltype does not evaluate read, so a missing vessel yields an empty value of the reader's
    // own return type, for example an empty std::vector<TankView>, and the reader is never called
    // with kNoIndex.
    return slot == kNoIndex ? decltype(read(slot)){} : read(slot);
}
}  // namespace

std::vector<TankView> Host::tanks(const VesselEntry& vessel) const {
    return viewOf(*simulation_, vessel, [&](std::uint32_t slot) { return simulation_->tanks(slot); });
}
std::vector<ThrusterView> Host::thrusters(const VesselEntry& vessel) const {
    return viewOf(*simulation_, vessel, [&](std::uint32_t slot) { return simulation_->thrusters(slot); });
}
std::vector<StreamView> Host::streams(const VesselEntry& vessel) const {
    return viewOf(*simulation_, vessel, [&](std::uint32_t slot) { return simulation_->streams(slot); });
}
std::vector<MeshView> Host::meshes(const VesselEntry& vessel) const {
    return viewOf(*simulation_, vessel, [&](std::uint32_t slot) { return simulation_->meshes(slot); });
}
std::vector<VECTOR3> Host::touchdownPoints(const VesselEntry& vessel) const {
    return viewOf(*simulation_, vessel,
                  [&](std::uint32_t slot) { return simulation_->touchdownPoints(slot); });
}

CallLog& Host::log() { return simulation_->log(); }
const CallLog& Host::log() const { return simulation_->log(); }
HostScript& Host::script() { return simulation_->script(); }
std::string Host::describe(OBJHANDLE handle) const { return simulation_->describe(handle); }

// Overwrites the slot's report until the next step's advance rewrites both fields. A scripted
// ground contact also counts as the state before that step, so touching down on that step is not
// listed as a touchdown.
bool HostScript::report(OBJHANDLE vessel, bool groundContact, double airspeed) {
    const std::uint32_t slot = simulation_.liveSlot(vessel);
    if (slot == kNoIndex) return false;
    Report& report = simulation_.reportAt(slot);
    report.groundContact = groundContact;
    report.airspeed = airspeed;
    return true;
}

// Sets the body directly. The next advance integrates from these values and works out ground
// contact there, not here.
bool HostScript::place(OBJHANDLE vessel, const Vec3& position, const Vec3& velocity) {
    const std::uint32_t slot = simulation_.liveSlot(vessel);
    if (slot == kNoIndex) return false;
    Body& body = simulation_.bodyAt(slot);
    body.position = position;
    body.velocity = velocity;
    return true;
}

}  // namespace standin
