// A sandbox scenario: groups of debris released above flat ground, perhaps
// beside vessels of the user's, stepped until every debris is gone or time
// runs out. What happens is told to listeners as it happens.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace sandbox {

struct PlainVessel {
    std::string name;
    VECTOR3 position{};  // m; y is the altitude
};

struct DebrisGroup {
    int count = 5;
    VECTOR3 release{0, 3, 0};  // m: the centre of the release points
    // m: release points lie within this of the centre across, and up to a
    // quarter of it above
    double spread = 2;
    VECTOR3 velocity{};     // m/s at creation
    double createdAt = 0;   // s of simulated time
};

struct Scenario {
    std::string source = "built-in";  // or the file it was read from
    double stepLength = 0.01;         // s
    double timeLimit = 120;           // s of simulated time at most
    // Debris k of those created at the start (counting from 0) is created
    // when the module's clock reads 1 + k * spacingMs milliseconds.
    int spacingMs = 2;
    std::vector<PlainVessel> vessels{{"user", {0, 0, -10}}};
    std::vector<DebrisGroup> groups{DebrisGroup{}};

    int debrisCount() const;
    // Steps the run takes at most.
    double stepCount() const;
};

enum class EventKind { Created, GroundContact, RemovalRequested, Removed };

// Which of the module's calls came right before a removal request.
enum class RemovalReason {
    AfterAirspeed,     // the rest rule: on the ground and slow enough
    AfterVesselCount,  // the time rule: the module's own clock, which the host cannot see
    Unknown,
};

struct ThrusterDirection {
    int thruster;  // 1-based, in creation order
    VECTOR3 direction;
};

struct MeshInfo {
    std::string name;
    standin::MeshSummary summary;
};

struct Event {
    EventKind kind;
    double time;  // simulated s
    int debris;   // index into RunSummary::debris
    VECTOR3 position{};
    // Created
    OBJHANDLE vessel = nullptr;  // live while the listeners hear of it
    VECTOR3 velocity{};
    std::vector<ThrusterDirection> directions;  // what the module set during creation
    std::vector<MeshInfo> meshes;
    long scheduledMs = -1;    // on the module's clock; -1: created during the run
    bool onSchedule = true;   // the host can vouch that the module read that millisecond
    // GroundContact
    double impactSpeed = 0, speedAfter = 0;
    // RemovalRequested: what the host answered right before
    RemovalReason reason = RemovalReason::Unknown;
    standin::CallbackAnswers answers;
    double postStepLengthSum = 0;  // s handed to clbkPostStep so far, over all vessels
};

struct Sample {
    int debris;  // index into RunSummary::debris
    double time;
    VECTOR3 position;
    double speed;
    OBJHANDLE vessel;  // live while the listeners hear of it
};

struct DebrisReport {
    std::string name;
    VECTOR3 released{};
    // What the module set during creation: RunSummary::directionsOf.
    std::uint32_t firstDirection = 0, directionCount = 0;
    double firstContact = -1;
    double removedAt = -1;
    RemovalReason reason = RemovalReason::Unknown;  // of the first removal request
    bool removalRequested = false;
    VECTOR3 lastPosition{};
};

enum class EndReason { AllRemoved, TimeLimit, Stopped };

struct RunSummary {
    std::vector<DebrisReport> debris;
    std::vector<ThrusterDirection> directions;  // of every debris, one after the other
    std::vector<ThrusterDirection> directionsOf(const DebrisReport& report) const {
        const auto first = directions.begin() + report.firstDirection;
        return {first, first + report.directionCount};
    }
    EndReason reason = EndReason::TimeLimit;
    double endTime = 0;
    long long steps = 0;
    int removed = 0;
    int missedSchedule = 0;
    std::string lastVessel;  // the only vessel left, if it is a debris
};

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void begin() {}
    virtual void event(const Event&, const DebrisReport&) {}
    // Every live debris right after its creation and after each step.
    virtual void sample(const Sample&, const DebrisReport&) {}
    virtual void warning(const std::string&) {}
    virtual void end(const RunSummary&) {}
};

struct RunControl {
    unsigned seed = 0;  // of the release points
    std::vector<RunListener*> listeners;
    std::function<bool()> stopRequested;  // asked between steps
    // Asked between steps, with the simulated time, live debris and steps so far.
    std::function<void(double, int, long long)> progress;
};

// Runs the scenario on a loaded module; false, with a message, when a
// creation fails.
bool runScenario(standin::Host& host, const Scenario& scenario, standin::LoadedModule& module,
                 const RunControl& control, RunSummary* summary, std::string* error);

}  // namespace sandbox
