// What a run tells its sinks as it happens: typed events that carry values.
// No event holds a handle into the host; names and setups are copies, and
// what an event refers to (a name, the summary) lives while the sink hears
// of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orbiter_api.h"
#include "scenario/scenario.h"
#include "standin/host_observer.h"
#include "standin/vessel_views.h"

namespace sandbox {

using standin::HostWarning;

// The run's parameters and the module that runs it.
struct RunStarted {
    std::string programVersion;
    unsigned seed = 0;
    std::string modulePath;
    std::string moduleDate;
    int moduleVersion = 0;
    Scenario scenario;
    // The load clock: held by the sandbox, which sets it to each
    // creation's millisecond, or the wall clock, waited for.
    bool moduleClockHeld = false;
    long firstScheduledMs = 1;  // of the creations at the start
};

struct ThrusterDirection {
    int thruster;  // 1-based, in creation order
    VECTOR3 direction;
};

struct VesselCreated {
    double time;  // simulated s
    int debrisIndex;  // 0-based, in creation order
    std::string_view vessel;
    VECTOR3 position, velocity;
    std::vector<ThrusterDirection> directions;  // what the module set during creation
    standin::VesselSetup setup;                 // what the module set it up with
    std::optional<long> scheduledMs;  // on the load clock; none: created during the run
    bool onSchedule = true;  // the host can vouch that the module read that millisecond
};

struct GroundContact {
    double time;
    int debrisIndex;
    std::string_view vessel;
    VECTOR3 position;
    double impactSpeed, speedAfter;  // m/s, at the end of the steps before and of contact
};

// Which of the module's calls came right before a removal request.
enum class RemovalReason {
    Rest,  // the rest rule: on the ground and slow enough
    Time,  // the time rule: the step total, which only the module keeps
    Unknown,
};
const char* ruleName(RemovalReason reason);  // "rest", "time" or "?"

struct RemovalRequested {
    double time;
    int debrisIndex;
    std::string_view vessel;
    VECTOR3 position;
    RemovalReason reason;
    standin::CallbackAnswers answers;  // what the host answered right before
    double postStepLengthSum;          // s handed to clbkPostStep so far, over all vessels
};

struct VesselRemoved {
    double time;
    int debrisIndex;
    std::string_view vessel;
    VECTOR3 position;
};

// Every live debris right after its creation and after a step, at the
// moments some sink hears samples (RunSink::hearsSamplesAt).
struct Sample {
    double time;
    int debrisIndex;
    std::string_view vessel;
    standin::VesselMotion motion;
};

// What the run knows of one debris at its end.
struct DebrisOutcome {
    std::string name;
    VECTOR3 released{};
    // What the module set during creation: RunSummary::directionsOf.
    std::uint32_t firstDirection = 0, directionCount = 0;
    std::optional<double> firstContact;  // s
    std::optional<double> removedAt;     // s
    RemovalReason reason = RemovalReason::Unknown;  // of the first removal request
    bool removalRequested = false;
    VECTOR3 lastPosition{};
};

// Stopped: an output failed; Interrupted: SIGINT or SIGTERM.
enum class EndReason { AllRemoved, TimeLimit, Stopped, Interrupted };

// The first removal request made by the time rule, as the host saw it:
// when, after how many steps, and the step lengths it had handed the
// module's debris through clbkPostStep by then, which are the module's clock.
struct TimeRuleSeen {
    double time;
    long long steps;
    double postStepLengthSum;
};

struct RunSummary {
    std::vector<DebrisOutcome> outcomes;  // one per debris, in creation order
    std::vector<ThrusterDirection> directions;  // of every debris, one after the other
    std::vector<ThrusterDirection> directionsOf(const DebrisOutcome& outcome) const {
        const auto first = directions.begin() + outcome.firstDirection;
        return {first, first + outcome.directionCount};
    }
    int asked = 0;  // the scenario's debris, created or not
    EndReason reason = EndReason::TimeLimit;
    double endTime = 0;
    long long steps = 0;
    int removed = 0;
    int missedSchedule = 0;
    std::string lastVessel;  // the only vessel left, if it is a debris
    std::optional<TimeRuleSeen> firstTimeRule;
};

struct RunEnded {
    const RunSummary& summary;
};

// An output of the run: it hears every event in order and acts on none.
class RunSink {
public:
    virtual ~RunSink() = default;
    virtual void runStarted(const RunStarted&) {}
    virtual void vesselCreated(const VesselCreated&) {}
    virtual void groundContact(const GroundContact&) {}
    virtual void removalRequested(const RemovalRequested&) {}
    virtual void vesselRemoved(const VesselRemoved&) {}
    virtual void hostWarning(const HostWarning&) {}
    // Whether it hears the samples of the moment `time`: the engine reads
    // every debris's motion only at the moments some sink hears.
    virtual bool hearsSamplesAt(double /*time*/) const { return false; }
    virtual void sampled(const Sample&) {}
    virtual void runEnded(const RunEnded&) {}
};

}  // namespace sandbox
