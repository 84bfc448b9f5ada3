// The stand-in host: loads vessel modules and drives their vessels the way
// the simulator does, answering the modules' calls from its records and
// logging every call. Whoever runs modules (the sandbox, tests, the fuzzer,
// the benchmarks) holds one Host; the module's calls reach the one that
// exists.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "call_log.h"
#include "handles.h"
#include "mesh_file.h"
#include "module_loader.h"
#include "orbiter_api.h"
#include "step_state.h"
#include "vessel_record.h"

namespace standin {

struct PhysicsSettings;
class Host;

// What the host answered a module's queries within the callback that is
// running, up to the moment of a removal request: the module's reasons, as
// far as the host can see them.
struct CallbackAnswers {
    enum class Query : unsigned char { None, GroundContact, Airspeed, VesselCount };
    Query last = Query::None;  // the latest query answered
    bool groundContact = false;
    double airspeed = 0;
    unsigned int vesselCount = 0;
};

// Told of what happens to vessels, for programs that report on a run.
class HostObserver {
public:
    virtual ~HostObserver() = default;
    // With the answers given since the callback began or since its previous
    // removal request, whichever is later.
    virtual void removalRequested(const VesselRecord&, const CallbackAnswers&) {}
    virtual void thrusterDirectionSet(const VesselRecord&, int /*thrusterId*/, const VECTOR3&) {}
    // Right before the host calls the module's ovcExit for it.
    virtual void vesselRemoved(const VesselRecord&) {}
    virtual void warning(const std::string&) {}
};

// What tests make the host answer instead of its own reckoning.
class HostScript {
public:
    explicit HostScript(Host& host) : host_(host) {}
    std::optional<int> date2IntAnswer;  // unset: the host's own conversion
    // What the vessel reports when asked, until the physics or another
    // script changes it. False for a vessel the host does not know.
    bool report(OBJHANDLE vessel, bool groundContact, double airspeed);

private:
    Host& host_;
};

class Host {
public:
    // Becomes the host that the module's calls reach; one at a time.
    Host();
    // Destroys every vessel and unloads every module.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a vessel module and resolves its four exports; null and a
    // message naming the file and the missing piece on failure.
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
    double simTime() const { return simTime_; }
    // The sum of every step length handed to clbkPostStep, over all vessels.
    double postStepLengthSum() const { return postStepLengthSum_; }

    // With physics on, the state update moves every vessel a module runs;
    // off (the default), what vessels report stays as scripted.
    void setPhysics(const PhysicsSettings* settings) { physics_ = settings; }
    void setObserver(HostObserver* observer) { observer_ = observer; }
    // Where AddMesh looks for "<name>.msh"; empty: meshes are not read. A
    // name that is not plain (plain_name.h) is a warning and is not read.
    void setMeshDirectory(std::string directory) { meshDirectory_ = std::move(directory); }

    // Null for handles that are not, or no longer, in the simulation.
    const VesselRecord* find(OBJHANDLE handle) const;
    const VesselRecord* findByName(const std::string& name) const;
    // Where the vessel is, and what it reports; null as for find.
    Body* body(OBJHANDLE handle);
    const Body& body(const VesselRecord& vessel) const { return state_.bodies[vessel.slot]; }
    Report* report(OBJHANDLE handle);
    // What the module's ovcInit returned for it; null once it is gone.
    VESSEL2* instance(OBJHANDLE handle) const;
    unsigned int vesselCount() const { return liveCount_; }
    std::vector<OBJHANDLE> vessels() const;  // those in the simulation, in creation order

    std::vector<TankView> tanks(const VesselRecord& vessel) const;
    std::vector<ThrusterView> thrusters(const VesselRecord& vessel) const;
    std::vector<StreamView> streams(const VesselRecord& vessel) const;
    std::vector<MeshView> meshes(const VesselRecord& vessel) const;
    // Empty until the module sets them.
    std::vector<VECTOR3> touchdownPoints(const VesselRecord& vessel) const;

    CallLog& log() { return log_; }
    const CallLog& log() const { return log_; }
    HostScript& script() { return script_; }
    // A vessel's name for the log: "null", or "?" for an unknown handle.
    std::string describe(OBJHANDLE handle) const;

    // The rest serves the host functions and VESSEL members the module
    // calls: what they look up, change and report.

    // The slot of a vessel in the simulation; kNoIndex for any other handle.
    std::uint32_t liveSlot(OBJHANDLE handle) const { return indexOf(handle, slots_); }
    VesselRecord& record(std::uint32_t slot) {
        return chunks_[slot / kSlotsPerChunk][slot % kSlotsPerChunk];
    }
    Body& bodyAt(std::uint32_t slot) { return state_.bodies[slot]; }
    const Report& reportAt(std::uint32_t slot) const { return state_.reports[slot]; }
    // The vessel whose callback is running; null between callbacks.
    OBJHANDLE current() { return current_ == kNoIndex ? nullptr : record(current_).handle; }

    void setTouchdownPoints(std::uint32_t slot, const VECTOR3& a, const VECTOR3& b,
                            const VECTOR3& c);
    // Null, with a warning, once the vessel has no room for another.
    PROPELLANT_HANDLE addTank(std::uint32_t slot, double capacity, double mass,
                              double efficiency);
    THRUSTER_HANDLE addThruster(std::uint32_t slot, const ThrusterSetup& setup, double maxThrust,
                                PROPELLANT_HANDLE tank);
    PSTREAM_HANDLE addStream(std::uint32_t slot, std::uint32_t thruster, const VECTOR3& position,
                             const PARTICLESTREAMSPEC& spec);
    // Records a mesh for the vessel and reads its file; a file that is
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
    // From the module's queries, with the host's answer.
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
    void warn(const std::string& text) {
        if (observer_) observer_->warning(text);
    }

private:
    template <typename Callback>
    void dispatch(std::uint32_t slot, const char* call, Callback&& callback);
    // For the crash guard: the module call under way, if any.
    static bool describeCall(const void* host, const char** module, const char** call,
                             const char** vessel);
    template <typename Callback>
    void callEach(Operation operation, Callback&& callback);
    std::uint32_t newVessel(const std::string& name);
    void finishRemovals();
    void purge();
    void freeVessel(std::uint32_t slot);
    const VesselRecord& record(std::uint32_t slot) const {
        return chunks_[slot / kSlotsPerChunk][slot % kSlotsPerChunk];
    }

    CallLog log_;
    HostScript script_{*this};
    std::vector<std::unique_ptr<LoadedModule>> modules_;

    // The vessels: a slot each, its step state in state_ and its record in
    // chunks that never move.
    static constexpr std::size_t kSlotsPerChunk = 1024;
    StepState state_;
    IndexPool slots_;
    std::vector<std::unique_ptr<VesselRecord[]>> chunks_;
    unsigned int liveCount_ = 0;

    // Setups, each at the index of its step state, and streams and meshes.
    static constexpr int kMaxTanks = 8, kMaxThrusters = 8;  // per vessel
    IndexPool tankIds_, thrusterIds_, streamIds_, meshUseIds_;
    std::vector<TankSetup> tankSetups_;
    std::vector<ThrusterSetup> thrusterSetups_;
    std::vector<StreamRecord> streams_;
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
        CallUnderWay(Host& host, std::uint32_t slot, const char* call)
            : host_(host), outerSlot_(host.current_), outerCall_(host.currentCall_) {
            host.current_ = slot;
            host.currentCall_ = call;
        }
        ~CallUnderWay() {
            host_.current_ = outerSlot_;
            host_.currentCall_ = outerCall_;
        }
        CallUnderWay(const CallUnderWay&) = delete;
        CallUnderWay& operator=(const CallUnderWay&) = delete;

    private:
        Host& host_;
        std::uint32_t outerSlot_;
        const char* outerCall_;
    };

    // The callback under way and what it has done.
    std::uint32_t current_ = kNoIndex;
    const char* currentCall_ = nullptr;  // the module call under way; null between calls
    const char* loadingModule_ = nullptr;  // the file of a module being loaded or unloaded
    int callbackDepth_ = 0;
    int walking_ = 0;  // passes over the creation order under way: no purge meanwhile
    std::vector<std::uint32_t> pendingRemovals_;
    CallbackAnswers answers_;

    double simTime_ = 0;
    double mjd_ = kStartMjd;
    double postStepLengthSum_ = 0;
    const PhysicsSettings* physics_ = nullptr;
    HostObserver* observer_ = nullptr;
    static constexpr double kStartMjd = 51544.5;  // 2000-01-01 12:00
};

inline VECTOR3 toVector(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 toVec3(const VECTOR3& v) { return {v.x, v.y, v.z}; }

}  // namespace standin
