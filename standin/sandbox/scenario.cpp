/*
 * Runs a scenario on the host. It places plain vessels, creates debris groups, and steps the
 * simulation until the time limit, until every debris is removed, or until a stop is asked for.
 * Recorder watches the host during creations and steps and queues small notices; Run turns them
 * into events between steps through emitPending, so listeners never run inside a host callback.
 * The summary fills as the run goes: each debris's report sits at its creation index, and events
 * and samples carry that same index. Scheduled creations sleep until fixed millisecond offsets
 * after the module finished loading.
 */
#include "scenario.h"

#include <cmath>
#include <random>
#include <thread>

#include "physics.h"

namespace sandbox {

// The sum of every group's count; no groups give 0.
int Scenario::debrisCount() const {
    int count = 0;
    for (const DebrisGroup& group : groups) count += group.count;
    return count;
}

// Rounds timeLimit / stepLength to a whole number, with halves going down: 10.5 gives ceil(10.0) =
// 10, and a quotient of 99.9999 for 10 / 0.1 gives 100.
double Scenario::stepCount() const { return std::ceil(timeLimit / stepLength - 0.5); }

namespace {

using Clock = std::chrono::steady_clock;

// Turns the host's notices into events, kept until the host returns to the
// run loop: listeners never run inside a module's callback. A step may
// remove every debris at once, so what is kept per notice is small; the
// rest is read when the events are made.
class Recorder : public standin::HostObserver {
public:
    Recorder(standin::Host& host, RunSummary& summary) : host_(host), summary_(summary) {}

    // The table grows with -1 entries, so any slot never tracked reads as not a debris.
    void track(const standin::VesselRecord& vessel, int index) {
        if (vessel.slot >= indexBySlot_.size()) indexBySlot_.resize(vessel.slot + 1, -1);
        indexBySlot_[vessel.slot] = index;
    }
    // Hands over the directions gathered since the last take and leaves the list empty.
    std::vector<ThrusterDirection> takeDirections() {
        std::vector<ThrusterDirection> taken;
        taken.swap(directions_);
        return taken;
    }

    // Kept until createGroup takes them for the debris just created.
    void thrusterDirectionSet(const standin::VesselRecord&, int thrusterId,
                              const VECTOR3& direction) override {
        directions_.push_back({thrusterId, direction});
    }

    void removalRequested(const standin::VesselRecord& vessel,
                          const standin::CallbackAnswers& answers) override {
        const int index = indexOf(vessel);
        if (index < 0) return;
        DebrisReport& report = summary_.debris[index];
        // Only a debris's first request sets its reason; later requests keep that reason but still
        // queue their own notices.
        if (!report.removalRequested) report.reason = reasonOf(answers);
        report.removalRequested = true;
        const double sum = host_.postStepLengthSum();
        // Each distinct sum is stored once, and notices hold an index into sums_, which keeps
        // Notice small: three requests in one step all point at sums_[0].
        if (sums_.empty() || sums_.back() != sum) sums_.push_back(sum);
        Notice notice{};
        notice.debris = index;
        notice.sum = static_cast<std::uint32_t>(sums_.size() - 1);
        notice.kind = Notice::Request;
        notice.query = answers.last;
        notice.groundContact = answers.groundContact;
        notice.vesselCount = answers.vesselCount;
        notice.airspeed = answers.airspeed;
        pending_.push_back(notice);
    }

    // The host removes a vessel right after the callback that asked: where it
    // is now is where it asked. Its removal is told after its last request.
    void vesselRemoved(const standin::VesselRecord& vessel) override {
        const int index = indexOf(vessel);
        if (index < 0) return;
        summary_.debris[index].removedAt = host_.simTime();
        summary_.debris[index].lastPosition = standin::toVector(host_.body(vessel).position);
        ++summary_.removed;
        // If the last queued notice is this debris's own request, it becomes RequestThenRemoval so
        // the removal follows it; otherwise a lone Removal is queued.
        if (pending_.empty() || pending_.back().debris != index) {
            Notice notice{};
            notice.debris = index;
            notice.kind = Notice::Removal;
            pending_.push_back(notice);
        } else {
            pending_.back().kind = Notice::RequestThenRemoval;
        }
        // Later notices about this slot are ignored until track maps it again.
        indexBySlot_[vessel.slot] = -1;
    }

    void warning(const std::string& text) override { warnings_.push_back(text); }
    std::vector<std::string> takeWarnings() {
        std::vector<std::string> taken;
        taken.swap(warnings_);
        return taken;
    }

    // Makes the events noticed since the last call, one at a time.
    template <typename Emit>
    void emitEvents(Emit&& emit) {
        for (const Notice& notice : pending_) {
            // Every event's position comes from the report: set on removal, otherwise from the
            // last sample.
            const VECTOR3& position = summary_.debris[notice.debris].lastPosition;
            if (notice.kind == Notice::Removal) {
                emit(make(EventKind::Removed, notice.debris, position));
                continue;
            }
            Event event = make(EventKind::RemovalRequested, notice.debris, position);
            event.answers.last = notice.query;
            event.answers.groundContact = notice.groundContact;
            event.answers.vesselCount = notice.vesselCount;
            event.answers.airspeed = notice.airspeed;
            // The reason is worked out from this notice's own answers, so an event's rule can
            // differ from the report's first reason.
            event.reason = reasonOf(event.answers);
            event.postStepLengthSum = sums_[notice.sum];
            emit(event);
            if (notice.kind == Notice::RequestThenRemoval)
                emit(make(EventKind::Removed, notice.debris, position));
        }
        pending_.clear();
        // sums_ is cleared with the notices, since only they index into it.
        sums_.clear();
    }

    Event make(EventKind kind, int index, const VECTOR3& position) const {
        Event event{};
        event.kind = kind;
        // Events take the host time when they are made, which is after the step or creation that
        // caused them.
        event.time = host_.simTime();
        event.debris = index;
        event.position = position;
        return event;
    }

private:
    // A removal request with the answers before it, a removal, or a
    // request the debris went right after: 24 bytes.
    struct Notice {
        // Request queues a request, Removal a removal with no request just before it, and
        // RequestThenRemoval a request followed by the debris's removal.
        enum Kind : std::uint8_t { Request, Removal, RequestThenRemoval };
        int debris;
        std::uint32_t sum;  // the host's sum of step lengths then, in sums_
        Kind kind;
        standin::CallbackAnswers::Query query;
        bool groundContact;
        unsigned int vesselCount;
        double airspeed;
    };
    static_assert(sizeof(Notice) <= 24);

    static RemovalReason reasonOf(const standin::CallbackAnswers& answers) {
        using Query = standin::CallbackAnswers::Query;
        // The query answered last decides: airspeed gives AfterAirspeed, vessel count gives
        // AfterVesselCount, and anything else gives Unknown.
        return answers.last == Query::Airspeed      ? RemovalReason::AfterAirspeed
               : answers.last == Query::VesselCount ? RemovalReason::AfterVesselCount
                                                    : RemovalReason::Unknown;
    }
    int indexOf(const standin::VesselRecord& vessel) const {
        return vessel.slot < indexBySlot_.size() ? indexBySlot_[vessel.slot] : -1;
    }

    standin::Host& host_;
    RunSummary& summary_;
    std::vector<int> indexBySlot_;  // -1: not a debris of the run
    std::vector<Notice> pending_;
    std::vector<double> sums_;  // distinct, in order: one per step in practice
    std::vector<ThrusterDirection> directions_;
    std::vector<std::string> warnings_;
};

// The debris a run has created and not yet seen removed.
struct LiveDebris {
    int index;
    OBJHANDLE handle;
    double speed;  // at the end of the previous step
};

class Run {
public:
    // random_ is seeded from control.seed, so the same seed gives the same release points.
    Run(standin::Host& host, const Scenario& scenario, standin::LoadedModule& module,
        const RunControl& control, RunSummary& summary)
        : host_(host), scenario_(scenario), module_(module), control_(control), summary_(summary),
          recorder_(host, summary), random_(control.seed) {}

    bool execute(std::string* error);

private:
    bool stepUntilDone(std::string* error);
    bool createGroup(const DebrisGroup& group, bool scheduled, std::string* error);
    void emitPending();
    void emit(const Event& event) {
        for (RunListener* listener : control_.listeners)
            listener->event(event, summary_.debris[event.debris]);
    }
    void sampleLive();
    // An empty stopRequested function means the run is never stopped from outside.
    bool stopRequested() const { return control_.stopRequested && control_.stopRequested(); }

    standin::Host& host_;
    const Scenario& scenario_;
    standin::LoadedModule& module_;
    const RunControl& control_;
    RunSummary& summary_;
    Recorder recorder_;
    std::mt19937 random_;
    std::vector<LiveDebris> live_;
    // Counts scheduled creations across every group, so the spacing carries on from one group to
    // the next.
    int scheduledCreations_ = 0;
};

bool Run::createGroup(const DebrisGroup& group, bool scheduled, std::string* error) {
    // x and z land within plus or minus spread of the release point, and y between 0 and spread /
    // 4 above it: a spread of 8 gives offsets in [-8, 8] and [0, 2].
    std::uniform_real_distribution<double> across(-group.spread, group.spread);
    std::uniform_real_distribution<double> above(0, group.spread / 4);
    for (int i = 0; i < group.count; ++i) {
        if (stopRequested()) return true;
        const int index = static_cast<int>(summary_.debris.size());
        DebrisReport report;
        // Names count from 1 across every group: debris1, debris2 and so on.
        report.name = "debris" + std::to_string(index + 1);
        report.released = {group.release.x + across(random_), group.release.y + above(random_),
                           group.release.z + across(random_)};
        summary_.debris.push_back(report);

        // The module seeds its generator from its own millisecond clock, which
        // starts while the loader runs: created once that window is a whole
        // number of milliseconds past, the module reads that number.
        long scheduledMs = -1;
        if (scheduled) {
            // With spacingMs 50, creations are at 1, 51, 101 ms after loadFinished; sleeping here
            // waits on the wall clock.
            scheduledMs = 1 + static_cast<long>(scheduledCreations_++) * scenario_.spacingMs;
            std::this_thread::sleep_until(module_.loadFinished() + std::chrono::milliseconds(scheduledMs));
        }
        const Clock::time_point started = Clock::now();
        OBJHANDLE handle = host_.createVessel(module_, report.name, 1, nullptr, error);
        const Clock::time_point finished = Clock::now();
        // On failure the run stops with error as the host left it, and the report pushed above
        // stays in the summary.
        if (!handle) return false;
        // From here on, notices about this vessel map to index.
        recorder_.track(*host_.find(handle), index);
        standin::Body& body = *host_.body(handle);
        // Position and velocity are set after creation, replacing whatever the vessel had.
        body.position = standin::toVec3(report.released);
        body.velocity = standin::toVec3(group.velocity);
        standin::Report& reported = *host_.report(handle);
        // The reported airspeed starts as the magnitude of the group velocity: (3, 4, 0) gives 5.
        reported.airspeed = std::sqrt(group.velocity.x * group.velocity.x +
                                      group.velocity.y * group.velocity.y +
                                      group.velocity.z * group.velocity.z);
        // Directions set during createVessel belong to this debris and are stored in the summary
        // as one block, firstDirection plus directionCount.
        const std::vector<ThrusterDirection> directions = recorder_.takeDirections();
        summary_.debris[index].firstDirection = static_cast<std::uint32_t>(summary_.directions.size());
        summary_.debris[index].directionCount = static_cast<std::uint32_t>(directions.size());
        summary_.directions.insert(summary_.directions.end(), directions.begin(), directions.end());

        Event event = recorder_.make(EventKind::Created, index, report.released);
        event.vessel = handle;
        event.velocity = group.velocity;
        event.directions = directions;
        for (const standin::MeshView& mesh : host_.meshes(*host_.find(handle)))
            event.meshes.push_back({mesh.name, mesh.summary});
        event.scheduledMs = scheduledMs;
        if (scheduled) {
            const auto ms = std::chrono::milliseconds(scheduledMs);
            // On schedule only if creation began no earlier than loadFinished + ms and ended
            // before loadStarted + ms + 1 ms: for ms = 51, start at or after loadFinished + 51 ms
            // and finish before loadStarted + 52 ms.
            event.onSchedule = started >= module_.loadFinished() + ms &&
                               finished < module_.loadStarted() + ms + std::chrono::milliseconds(1);
            if (!event.onSchedule) ++summary_.missedSchedule;
        }
        live_.push_back({index, handle, reported.airspeed});
        emitPending();  // warnings from the setup come first
        emit(event);
        emitPending();  // a creation may already ask for removal
        // A first sample at the release point, so the debris shows up before it has been stepped.
        for (RunListener* listener : control_.listeners)
            listener->sample({index, host_.simTime(), report.released, reported.airspeed, handle},
                             summary_.debris[index]);
    }
    return true;
}

// Warnings are passed on before events, so a creation's setup warnings come ahead of its event.
void Run::emitPending() {
    for (const std::string& warning : recorder_.takeWarnings())
        for (RunListener* listener : control_.listeners) listener->warning(warning);
    recorder_.emitEvents([this](const Event& event) { emit(event); });
}

void Run::sampleLive() {
    // Compacts live_ in place, keeping order: a debris whose body the host no longer has is
    // dropped.
    std::size_t kept = 0;
    for (LiveDebris& debris : live_) {
        const standin::Body* body = host_.body(debris.handle);
        if (!body) continue;
        const standin::Report& reported = *host_.report(debris.handle);
        DebrisReport& report = summary_.debris[debris.index];
        const VECTOR3 position = standin::toVector(body->position);
        report.lastPosition = position;
        // Contact is reported once per debris. impactSpeed is the airspeed at the end of the
        // previous step, and speedAfter is the one now.
        if (reported.groundContact && report.firstContact < 0) {
            report.firstContact = host_.simTime();
            Event event = recorder_.make(EventKind::GroundContact, debris.index, position);
            event.impactSpeed = debris.speed;
            event.speedAfter = reported.airspeed;
            emit(event);
        }
        debris.speed = reported.airspeed;
        for (RunListener* listener : control_.listeners)
            listener->sample({debris.index, host_.simTime(), position, reported.airspeed,
                              debris.handle},
                             report);
        live_[kept++] = debris;
    }
    live_.resize(kept);
}

bool Run::execute(std::string* error) {
    // The settings are local, so physics and the observer are cleared before returning, after
    // stepUntilDone has finished with them.
    const standin::PhysicsSettings physics;
    host_.setPhysics(&physics);
    host_.setObserver(&recorder_);
    host_.log().setEnabled(false);
    const bool finished = stepUntilDone(error);
    // Cleared on failure too, since stepUntilDone returns either way.
    host_.setObserver(nullptr);
    host_.setPhysics(nullptr);
    return finished;
}

bool Run::stepUntilDone(std::string* error) {
    for (RunListener* listener : control_.listeners) listener->begin();
    summary_.debris.reserve(static_cast<std::size_t>(scenario_.debrisCount()));
    live_.reserve(static_cast<std::size_t>(scenario_.debrisCount()));
    for (const PlainVessel& plain : scenario_.vessels) {
        OBJHANDLE handle = host_.addPlainVessel(plain.name);
        host_.body(handle)->position = standin::toVec3(plain.position);
    }
    // Groups due at or before time 0 are created before the first step and are scheduled; later
    // groups are created inside the loop without a schedule.
    for (const DebrisGroup& group : scenario_.groups)
        if (group.createdAt <= 0 && !createGroup(group, true, error)) return false;

    const double step = scenario_.stepLength;
    std::vector<bool> groupCreated(scenario_.groups.size());
    for (std::size_t g = 0; g < scenario_.groups.size(); ++g)
        groupCreated[g] = scenario_.groups[g].createdAt <= 0;
    const int total = scenario_.debrisCount();
    summary_.reason = EndReason::TimeLimit;
    // Half a step of tolerance: with step 0.1 and limit 1.0 the loop runs while time is below
    // 0.95, so a drift such as 0.9999999 adds no extra step.
    while (host_.simTime() + step / 2 < scenario_.timeLimit) {
        if (stopRequested()) {
            summary_.reason = EndReason::Stopped;
            break;
        }
        for (std::size_t g = 0; g < scenario_.groups.size(); ++g)
            if (!groupCreated[g] && host_.simTime() + step / 2 >= scenario_.groups[g].createdAt) {
                groupCreated[g] = true;
                if (!createGroup(scenario_.groups[g], false, error)) return false;
            }
        // Both checks are needed: a group not yet created leaves removed equal to the debris made
        // so far without the run being done.
        if (summary_.removed == total && summary_.debris.size() == std::size_t(total)) {
            summary_.reason = EndReason::AllRemoved;
            break;
        }
        host_.step(step);
        ++summary_.steps;
        // Events from the step are passed on before the samples of the debris still live.
        emitPending();
        sampleLive();
        if (control_.progress)
            control_.progress(host_.simTime(), static_cast<int>(live_.size()), summary_.steps);
    }
    // If the last step removed every debris right at the time limit, the end counts as AllRemoved.
    if (summary_.reason == EndReason::TimeLimit && summary_.removed == total &&
        summary_.debris.size() == std::size_t(total))
        summary_.reason = EndReason::AllRemoved;
    summary_.endTime = host_.simTime();
    // A last vessel is named only when the host holds one vessel and exactly one debris is live.
    if (host_.vesselCount() == 1 && live_.size() == 1)
        summary_.lastVessel = summary_.debris[live_.front().index].name;
    for (RunListener* listener : control_.listeners) listener->end(summary_);
    return true;
}

}  // namespace

// summary must not be null; it is filled in place while the run goes.
bool runScenario(standin::Host& host, const Scenario& scenario, standin::LoadedModule& module,
                 const RunControl& control, RunSummary* summary, std::string* error) {
    Run run(host, scenario, module, control, *summary);
    return run.execute(error);
}

}  // namespace sandbox
