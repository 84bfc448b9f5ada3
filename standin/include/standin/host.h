// The stand-in host: loads vessel modules and drives their vessels the way
// the simulator does, answering the modules' calls and logging every one.
// Whoever runs modules (the sandbox, tests, the fuzzer, the benchmarks)
// holds one Host; the module's calls reach the one that exists.
//
// A call that can fail returns false or a null handle or pointer, with what
// failed in *error.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orbiter_api.h"
#include "standin/call_log.h"
#include "standin/host_observer.h"
#include "standin/host_script.h"
#include "standin/module_loader.h"
#include "standin/vessel_views.h"

namespace standin {

struct PhysicsSettings;
class Simulation;

class Host {
public:
    // Becomes the host that the module's calls reach; one at a time.
    Host();
    // Destroys every vessel and unloads every module.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a vessel module and resolves its four exports; null, with a
    // message naming the file and the missing piece, on failure.
    LoadedModule* loadModule(const std::string& path, std::string* error);
    // Destroys the module's vessels, then unloads it.
    void unloadModule(LoadedModule* module);

    // Creates a vessel of the module's class: ovcInit, clbkSetClassCaps, then
    // clbkPostCreation. Null, with a message, when ovcInit returns null.
    OBJHANDLE createVessel(LoadedModule& module, const std::string& name, int flightModel = 1,
                           FILEHANDLE config = nullptr, std::string* error = nullptr);
    // A vessel that no module runs, such as the user's spacecraft.
    OBJHANDLE addPlainVessel(const std::string& name);
    // Takes a vessel out of the simulation, calling ovcExit for a module's.
    void destroyVessel(OBJHANDLE handle);

    // One simulation step of the given length: clbkPreStep on every vessel,
    // the host's state update, then clbkPostStep on every vessel still there,
    // each with the simulation time and date at the step's end.
    void step(double stepLength);
    double simTime() const;
    // The sum of every step length handed to clbkPostStep, over all vessels.
    double postStepLengthSum() const;

    // With physics on, the state update moves every vessel a module runs;
    // off (the default), what vessels report stays as scripted.
    void setPhysics(const PhysicsSettings* settings);
    void setObserver(HostObserver* observer);
    // Where AddMesh looks for "<name>.msh"; empty: meshes are not read. A
    // name that is not plain (addon_files/plain_name.h) is a warning and is
    // not read.
    void setMeshDirectory(std::string directory);

    // Inspection. Null, empty or false for handles that are not, or no
    // longer, in the simulation.
    const VesselEntry* find(OBJHANDLE handle) const;
    const VesselEntry* findByName(const std::string& name) const;
    bool state(OBJHANDLE handle, VesselState* state) const;
    bool motion(OBJHANDLE handle, VesselMotion* motion) const;
    // What the module's ovcInit returned for it; null as well for an
    // instance built in another C++ ABI than the host library's (through a
    // bridge, standin/bridge.h), which this library's own C++ cannot call.
    VESSEL2* instance(OBJHANDLE handle) const;
    // Calls one callback of the vessel out of the host's own order, in the
    // C++ ABI its module was built in: clbkPostCreation, or clbkPreStep or
    // clbkPostStep with the given arguments. For tests of what a module
    // makes of calls a host would not make; nothing is logged or summed for
    // the call itself. False for any other operation, and for a vessel no
    // module runs.
    bool callOutOfTurn(OBJHANDLE handle, Operation callback, double simTime = 0, double stepLength = 0,
                       double mjd = 0);
    unsigned int vesselCount() const;
    std::vector<OBJHANDLE> vessels() const;  // those in the simulation, in creation order

    VesselSetup setup(const VesselEntry& vessel) const;
    std::vector<TankView> tanks(const VesselEntry& vessel) const;
    std::vector<ThrusterView> thrusters(const VesselEntry& vessel) const;
    std::vector<StreamView> streams(const VesselEntry& vessel) const;
    std::vector<MeshView> meshes(const VesselEntry& vessel) const;
    std::vector<VECTOR3> touchdownPoints(const VesselEntry& vessel) const;

    CallLog& log();
    const CallLog& log() const;
    HostScript& script();
    // A vessel's name for the log: "null", or "?" for an unknown handle.
    std::string describe(OBJHANDLE handle) const;

private:
    std::unique_ptr<Simulation> simulation_;
};

}  // namespace standin
