// The host's inside: its tables of vessels and their setups, the step, and
// the slot-based operations behind the host functions and VESSEL members
// that modules call. Only the host library's own files include this; programs
// see the Host of standin/host.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "handles.h"
#include "orbiter_api.h"
#include "standin/call_log.h"
#include "standin/host_observer.h"
#include "standin/module_loader.h"
#include "standin/vessel_views.h"
#include "step_state.h"

namespace standin {

struct PhysicsSettings;
class HostScript;  // what programs script; it holds the Simulation it scripts

// A tank's and a thruster's setup sit at the same index as their step state.
struct TankSetup {
    std::uint32_t owner = 0;  // the vessel's slot
    int id = 0;
    double capacity = 0, efficiency = 0;
};

// The maximum thrust is in the step state.
struct ThrusterSetup {
    std::uint32_t owner = 0;
    std::uint16_t id = 0;
    std::uint16_t tankId = 0;  // 0: none
    VECTOR3 position{}, direction{};  // the direction as the module last set it
    double isp = 0, ispReference = 0, pressureReference = 0;
};

struct StreamEntry {
    std::uint32_t owner = 0;
    std::uint32_t thrusterId = 0;
    std::uint32_t next = kNoIndex;
    std::uint32_t spec = 0;  // the host's own copy, shared by equal specs
    VECTOR3 position{};
};

struct MeshUse {
    std::uint32_t mesh = 0;  // in the host's table of meshes
    std::uint32_t next = kNoIndex;
};

struct LinkedList {
    std::uint32_t first = kNoIndex, last = kNoIndex;
};

// What the host keeps of a vessel besides its step state: the entry that
// programs see, and how it finds the rest. Nothing here is read by a step.
struct HostVessel : VesselEntry {
    HostVessel() = default;
    HostVessel(const HostVessel&) = delete;
    HostVessel& operator=(const HostVessel&) = delete;
    HostVessel(HostVessel&&) = default;
    HostVessel& operator=(HostVessel&&) = default;

    std::uint32_t slot = 0;
    std::uint32_t touchdownPoints = kNoIndex;  // in the host's table of them; kNoIndex: not set
    // The first tank and thruster are linked from the vessel's body.
    int tankCount = 0, thrusterCount = 0, meshCount = 0;
    std::uint32_t lastTank = kNoIndex, lastThruster = kNoIndex;
    LinkedList streams, meshes;
};

class Simulation {
public:
    Simulation();
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // The driver's operations, as Host declares them.
    LoadedModule* loadModule(const std::string& path, std::string* error);
    void unloadModule(LoadedModule* module);
    OBJHANDLE createVessel(LoadedModule& module, const std::string& name, int flightModel,
                           FILEHANDLE config, std::string* error);
    OBJHANDLE addPlainVessel(const std::string& name);
    void destroyVessel(OBJHANDLE handle);
    void step(double stepLength);
    double simTime() const { return simTime_; }
    double postStepLengthSum() const { return postStepLengthSum_; }
    void setPhysics(const PhysicsSettings* settings) { physics_ = settings; }
    void setObserver(HostObserver* observer) { observer_ = observer; }
    void setMeshDirectory(std::string directory) { meshDirectory_ = std::move(directory); }

    // Inspection, as Host declares it.
    const HostVessel* find(OBJHANDLE handle) const;
    const HostVessel* findByName(const std::string& name) const;
    unsigned int vesselCount() const { return liveCount_; }
    std::vector<OBJHANDLE> vessels() const;
    std::vector<TankView> tanks(std::uint32_t slot) const;
    std::vector<ThrusterView> thrusters(std::uint32_t slot) const;
    std::vector<StreamView> streams(std::uint32_t slot) const;
    std::vector<MeshView> meshes(std::uint32_t slot) const;
    std::vector<VECTOR3> touchdownPoints(std::uint32_t slot) const;
    void fillMotion(std::uint32_t slot, VesselMotion* motion) const;
    CallLog& log() { return log_; }
    HostScript& script() { return *script_; }
    std::string describe(OBJHANDLE handle) const;

    // What the module's calls look up, change and report.

    // The slot of a vessel in the simulation; kNoIndex for any other handle.
    std::uint32_t liveSlot(OBJHANDLE handle) const { return indexOf(handle, slots_); }
    HostVessel& vesselAt(std::uint32_t slot) {
        return chunks_[slot / kSlotsPerChunk][slot % kSlotsPerChunk];
    }
    const HostVessel& vesselAt(std::uint32_t slot) const {
        return chunks_[slot / kSlotsPerChunk][slot % kSlotsPerChunk];
    }
    Body& bodyAt(std::uint32_t slot) { return state_.bodies[slot]; }
    const Body& bodyAt(std::uint32_t slot) const { return state_.bodies[slot]; }
    Report& reportAt(std::uint32_t slot) { return state_.reports[slot]; }
    const Report& reportAt(std::uint32_t slot) const { return state_.reports[slot]; }
    // Null as well for an instance a bridge constructed: the host library's
    // own C++ cannot call it.
    VESSEL2* instanceAt(std::uint32_t slot) const {
        return state_.bridged[slot] ? nullptr : state_.instances[slot];
    }
    // From VESSEL2's constructor, the host's own or a bridge's: logged, and
    // for a bridge's, how the vessel's callbacks are called from now on.
    void constructVessel2(OBJHANDLE vessel, int flightModel, const StandinBridgedCallbacks* bridged);
    // From a default callback body, for the vessel whose callback runs.
    void noteDefaultBody(const char* callback);
    // Host::callOutOfTurn.
    bool callOutOfTurn(std::uint32_t slot, Operation callback, double simTime, double stepLength, double mjd);
    // The vessel whose callback is running; null between callbacks.
    OBJHANDLE current() { return current_ == kNoIndex ? nullptr : vesselAt(current_).handle; }

    void setTouchdownPoints(std::uint32_t slot, const VECTOR3& a, const VECTOR3& b,
                            const VECTOR3& c);
    // Null, with a warning, once the vessel has no room for another.
    PROPELLANT_HANDLE addTank(std::uint32_t slot, double capacity, double mass,
                              double efficiency);
    THRUSTER_HANDLE addThruster(std::uint32_t slot, const ThrusterSetup& setup, double maxThrust,
                                PROPELLANT_HANDLE tank);
    PSTREAM_HANDLE addStream(std::uint32_t slot, std::uint32_t thruster, const VECTOR3& position,
                             const PARTICLESTREAMSPEC& spec);
    // Keeps a mesh for the vessel and reads its file; a file that is
    // missing or malformed is a warning, and the vessel goes on without it.
    unsigned int addMesh(std::uint32_t slot, const std::string& name);
    // The index of the vessel's own tank or thruster behind a handle;
    // kNoIndex for any other handle.
    std::uint32_t ownTank(std::uint32_t slot, PROPELLANT_HANDLE handle) const;
    std::uint32_t ownThruster(std::uint32_t slot, THRUSTER_HANDLE handle) const;
    // "P1", "T2": the log's names; "null", or "?" for a handle not the vessel's.
    std::string tankName(std::uint32_t slot, PROPELLANT_HANDLE handle) const;
    std::string thrusterName(std::uint32_t slot, THRUSTER_HANDLE handle) const;
    void setThrusterDirection(std::uint32_t thruster, const VECTOR3& direction);
    void setThrusterLevel(std::uint32_t thruster, double level) {
        state_.thrusters[thruster].level = level;
    }

    // From oapiDeleteVessel: the removal takes effect once the callback
    // that asked for it has returned.
    bool requestRemoval(OBJHANDLE handle);
    // From the module's queries, with the host's answer: here, where the
    // queries a step makes for every vessel inline it.
    void noteAnswer(CallbackAnswers::Query query, double answer) {
        answers_.last = query;
        switch (query) {
        case CallbackAnswers::Query::GroundContact: answers_.groundContact = answer != 0; break;
        case CallbackAnswers::Query::Airspeed: answers_.airspeed = answer; break;
        case CallbackAnswers::Query::VesselCount:
            answers_.vesselCount = static_cast<unsigned int>(answer);
            break;
        case CallbackAnswers::Query::None: break;
        }
    }
    void warn(HostWarning warning) {
        if (observer_) observer_->warning(warning);
    }

private:
    template <typename Callback>
    void dispatch(std::uint32_t slot, const char* call, Callback&& callback);
    // For the crash guard: the module call under way, if any.
    static bool describeCall(const void* owner, const char** module, const char** call,
                             const char** vessel);
    template <typename Callback>
    void callEach(Operation operation, Callback&& callback);
    std::uint32_t newVessel(const std::string& name);
    void finishRemovals();
    void purge();
    void freeVessel(std::uint32_t slot);

    CallLog log_;
    std::unique_ptr<HostScript> script_;
    std::vector<std::unique_ptr<LoadedModule>> modules_;

    // The vessels: a slot each, its step state in state_ and its entry in
    // chunks that never move.
    static constexpr std::size_t kSlotsPerChunk = 1024;
    StepState state_;
    IndexPool slots_;
    std::vector<std::unique_ptr<HostVessel[]>> chunks_;
    unsigned int liveCount_ = 0;

    // Setups, each at the index of its step state, and streams and meshes.
    IndexPool tankIds_, thrusterIds_, streamIds_, meshUseIds_;
    std::vector<TankSetup> tankSetups_;
    std::vector<ThrusterSetup> thrusterSetups_;
    std::vector<StreamEntry> streams_;
    // Setup values many vessels share are kept once: each distinct stream
    // spec and set of touchdown points.
    std::vector<PARTICLESTREAMSPEC> streamSpecs_;
    std::vector<std::array<VECTOR3, 3>> touchdownSets_;
    std::map<std::array<std::uint64_t, 9>, std::uint32_t> touchdownIndex_;  // by the bits
    std::vector<MeshUse> meshUses_;
    struct MeshEntry {
        std::string name;
        std::shared_ptr<const Mesh> mesh;  // null when not read
    };
    std::vector<MeshEntry> meshTable_;
    std::unordered_map<std::string, std::uint32_t> meshIndex_;  // by directory and name
    std::string meshDirectory_;

    // Marks a call into a module for one vessel (for the module's queries and
    // the crash guard) and restores the outer one when it ends.
    class CallUnderWay {
    public:
        CallUnderWay(Simulation& simulation, std::uint32_t slot, const char* call)
            : simulation_(simulation),
              outerSlot_(simulation.current_),
              outerCall_(simulation.currentCall_) {
            simulation.current_ = slot;
            simulation.currentCall_ = call;
        }
        ~CallUnderWay() {
            simulation_.current_ = outerSlot_;
            simulation_.currentCall_ = outerCall_;
        }
        CallUnderWay(const CallUnderWay&) = delete;
        CallUnderWay& operator=(const CallUnderWay&) = delete;

    private:
        Simulation& simulation_;
        std::uint32_t outerSlot_;
        const char* outerCall_;
    };

    // The callback under way and what it has done.
    std::uint32_t current_ = kNoIndex;
    const char* currentCall_ = nullptr;  // the module call under way; null between calls
    const char* loadingModule_ = nullptr;  // the file of a module being loaded or unloaded
    int callbackDepth_ = 0;
    int walking_ = 0;  // passes over the creation order under way: no purge meanwhile
    // Whether a bridge ever built an instance: until then a pass over the
    // vessels leaves the bridges' column untouched.
    bool anyBridged_ = false;
    std::vector<std::uint32_t> pendingRemovals_;
    CallbackAnswers answers_;

    double simTime_ = 0;
    double mjd_ = kStartMjd;
    double postStepLengthSum_ = 0;
    const PhysicsSettings* physics_ = nullptr;
    HostObserver* observer_ = nullptr;
    static constexpr double kStartMjd = 51544.5;  // 2000-01-01 12:00
};

}  // namespace standin
