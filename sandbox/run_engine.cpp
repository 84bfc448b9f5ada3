#include "run_engine.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "held_clock.h"
#include "standin/physics_settings.h"

namespace sandbox {

const char* ruleName(RemovalReason reason) {
    switch (reason) {
    case RemovalReason::Rest: return "rest";
    case RemovalReason::Time: return "time";
    case RemovalReason::Unknown: break;
    }
    return "?";
}

namespace {

using Clock = std::chrono::steady_clock;

RemovalReason reasonOf(const standin::CallbackAnswers& answers) {
    using Query = standin::CallbackAnswers::Query;
    return answers.last == Query::Airspeed      ? RemovalReason::Rest
           : answers.last == Query::VesselCount ? RemovalReason::Time
                                                : RemovalReason::Unknown;
}

// Keeps what the host tells while a module's callback may be under way,
// until the host returns to the run loop: sinks never run inside a module's
// callback. A step may remove every debris at once, so what is kept per
// notice is small.
class HostNotices : public standin::HostObserver {
public:
    HostNotices(standin::Host& host, RunSummary& summary) : host_(host), summary_(summary) {}

    void track(OBJHANDLE vessel, int index) {
        indexByHandle_[vessel] = index;
        if (handles_.size() <= static_cast<std::size_t>(index)) handles_.resize(static_cast<std::size_t>(index) + 1);
        handles_[static_cast<std::size_t>(index)] = vessel;
    }
    std::vector<ThrusterDirection> takeDirections() {
        std::vector<ThrusterDirection> taken;
        taken.swap(directions_);
        return taken;
    }
    std::vector<HostWarning> takeWarnings() {
        std::vector<HostWarning> taken;
        taken.swap(warnings_);
        return taken;
    }

    void thrusterDirectionSet(OBJHANDLE, int thrusterId, const VECTOR3& direction) override {
        directions_.push_back({thrusterId, direction});
    }

    void removalRequested(OBJHANDLE vessel, const standin::CallbackAnswers& answers) override {
        const std::optional<int> found = indexOf(vessel);
        if (!found) return;
        const int index = *found;
        DebrisOutcome& outcome = summary_.outcomes[index];
        if (!outcome.removalRequested) outcome.reason = reasonOf(answers);
        outcome.removalRequested = true;
        const double sum = host_.postStepLengthSum();
        if (sums_.empty() || sums_.back() != sum) sums_.push_back(sum);
        pending_.push_back({index, static_cast<std::uint32_t>(sums_.size() - 1), Notice::Request,
                            answers.last, answers.groundContact, answers.vesselCount,
                            answers.airspeed});
    }

    // The host removes a vessel right after the callback that asked: where it
    // is now is where it asked. Its removal is told after its last request.
    void vesselRemoved(OBJHANDLE vessel, const standin::Vec3& position) override {
        const std::optional<int> found = indexOf(vessel);
        if (!found) return;
        const int index = *found;
        summary_.outcomes[index].removedAt = host_.simTime();
        summary_.outcomes[index].lastPosition = standin::toVector(position);
        ++summary_.removed;
        if (pending_.empty() || pending_.back().debrisIndex != index || pending_.back().kind != Notice::Request)
            pending_.push_back({index, 0, Notice::Removal, {}, false, 0, 0});
        else
            pending_.back().kind = Notice::RequestThenRemoval;
        indexByHandle_.erase(vessel);
    }

    void warning(const HostWarning& warning) override { warnings_.push_back(warning); }

    // Only a debris's first contact is an event.
    void touchedDown(OBJHANDLE vessel, const standin::Vec3& position, double speedBefore,
                     double speedAfter) override {
        const std::optional<int> found = indexOf(vessel);
        if (!found || summary_.outcomes[*found].firstContact) return;
        summary_.outcomes[*found].firstContact = host_.simTime();
        pending_.push_back({*found, static_cast<std::uint32_t>(contacts_.size()), Notice::Contact, {}, false, 0, 0});
        contacts_.push_back({standin::toVector(position), speedBefore, speedAfter});
    }

    // Tells the sinks of the requests and removals noticed since the last call.
    void emitEvents(const std::vector<RunSink*>& sinks) {
        const double time = host_.simTime();
        for (const Notice& notice : pending_) {
            const DebrisOutcome& outcome = summary_.outcomes[notice.debrisIndex];
            if (notice.kind == Notice::Contact) {
                const Contact& contact = contacts_[notice.detail];
                const GroundContact event{time, notice.debrisIndex, outcome.name, contact.position,
                                          contact.speedBefore, contact.speedAfter};
                for (RunSink* sink : sinks) sink->groundContact(event);
                continue;
            }
            // A debris the host removed is where it went; one it kept, where it is.
            const VECTOR3 position =
                notice.kind == Notice::Request ? positionNow(notice.debrisIndex) : outcome.lastPosition;
            const VesselRemoved removed{time, notice.debrisIndex, outcome.name, position};
            if (notice.kind == Notice::Removal) {
                for (RunSink* sink : sinks) sink->vesselRemoved(removed);
                continue;
            }
            standin::CallbackAnswers answers;
            answers.last = notice.query;
            answers.groundContact = notice.groundContact;
            answers.vesselCount = notice.vesselCount;
            answers.airspeed = notice.airspeed;
            const RemovalRequested request{time,    notice.debrisIndex,      outcome.name,
                                           position, reasonOf(answers), answers,
                                           sums_[notice.detail]};
            if (request.reason == RemovalReason::Time && !summary_.firstTimeRule)
                summary_.firstTimeRule = TimeRuleSeen{time, summary_.steps, request.postStepLengthSum};
            for (RunSink* sink : sinks) sink->removalRequested(request);
            if (notice.kind == Notice::RequestThenRemoval)
                for (RunSink* sink : sinks) sink->vesselRemoved(removed);
        }
        pending_.clear();
        sums_.clear();
        contacts_.clear();
    }

    // Where a debris is now, or was when the host removed it.
    VECTOR3 positionNow(int index) const {
        standin::VesselState state;
        if (host_.state(handles_[static_cast<std::size_t>(index)], &state)) return standin::toVector(state.position);
        return summary_.outcomes[static_cast<std::size_t>(index)].lastPosition;
    }

private:
    // A removal request with the answers before it, a removal, a request
    // the debris went right after, or a first contact with the ground: 24
    // bytes.
    struct Notice {
        enum Kind : std::uint8_t { Request, Removal, RequestThenRemoval, Contact };
        int debrisIndex;
        // A request's sum of step lengths then, in sums_; a contact's entry
        // in contacts_.
        std::uint32_t detail;
        Kind kind;
        standin::CallbackAnswers::Query query;
        bool groundContact;
        unsigned int vesselCount;
        double airspeed;
    };
    static_assert(sizeof(Notice) <= 24);

    // The debris's index; none for a vessel that is not a debris.
    std::optional<int> indexOf(OBJHANDLE vessel) const {
        const auto found = indexByHandle_.find(vessel);
        if (found == indexByHandle_.end()) return std::nullopt;
        return found->second;
    }

    standin::Host& host_;
    RunSummary& summary_;
    std::unordered_map<OBJHANDLE, int> indexByHandle_;  // the run's debris still in the host
    std::vector<Notice> pending_;
    std::vector<double> sums_;  // distinct, in order: one per step in practice
    struct Contact {
        VECTOR3 position;
        double speedBefore, speedAfter;
    };
    std::vector<Contact> contacts_;
    std::vector<OBJHANDLE> handles_;  // by debris index
    std::vector<ThrusterDirection> directions_;
    std::vector<HostWarning> warnings_;
};

// The debris a run has created and not yet seen removed.
struct LiveDebris {
    int index;
    OBJHANDLE handle;
};

class Run {
public:
    Run(standin::Host& host, standin::LoadedModule& module, const RunStarted& start,
        const RunControl& control, RunSummary& summary)
        : host_(host), module_(module), start_(start), scenario_(start.scenario),
          control_(control), summary_(summary), notices_(host, summary), random_(start.seed) {}

    bool execute(std::string* error);

private:
    bool stepUntilDone(std::string* error);
    void stepOnce(double step);
    bool createGroup(const DebrisGroup& group, bool scheduled, std::string* error);
    void emitPending();
    bool samplesHeard(double time) const;
    void sampleLive();
    void keepLastPositions();
    bool stopRequested() const { return control_.stopRequested && control_.stopRequested(); }
    bool interruptRequested() const {
        return control_.interruptRequested && control_.interruptRequested();
    }
    bool shouldEnd() const { return stopRequested() || interruptRequested(); }
    void tellProgress(RunProgress::Phase phase) const {
        if (!control_.progress) return;
        RunProgress progress;
        progress.phase = phase;
        progress.created = static_cast<int>(summary_.outcomes.size());
        progress.total = scenario_.debrisCount();
        progress.simTime = host_.simTime();
        progress.timeLimit = scenario_.timeLimit;
        progress.live = static_cast<int>(summary_.outcomes.size()) - summary_.removed;
        progress.removed = summary_.removed;
        progress.steps = summary_.steps;
        control_.progress(progress);
    }
    // Waits for a creation's moment on the steady clock, looking up now and
    // then for a reason to end instead.
    void waitUntil(Clock::time_point moment) const {
        constexpr auto kLook = std::chrono::milliseconds(50);
        for (auto now = Clock::now(); now < moment && !shouldEnd(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(moment - now, kLook));
    }
    template <typename Event>
    void tell(void (RunSink::*heard)(const Event&), const Event& event) {
        for (RunSink* sink : control_.sinks) (sink->*heard)(event);
    }

    standin::Host& host_;
    standin::LoadedModule& module_;
    const RunStarted& start_;
    const Scenario& scenario_;
    const RunControl& control_;
    RunSummary& summary_;
    HostNotices notices_;
    std::mt19937 random_;
    std::vector<LiveDebris> live_;
    int scheduledCreations_ = 0;
    long lastHeldMs_ = 0;  // where the held clock stands
};

bool Run::createGroup(const DebrisGroup& group, bool scheduled, std::string* error) {
    std::uniform_real_distribution<double> across(-group.spread, group.spread);
    std::uniform_real_distribution<double> above(0, group.spread / 4);
    for (int i = 0; i < group.count; ++i) {
        if (shouldEnd()) return true;
        const int index = static_cast<int>(summary_.outcomes.size());
        // Reserved for the whole scenario: the names events show stay put.
        DebrisOutcome& created = summary_.outcomes.emplace_back();
        created.name = "debris" + std::to_string(index + 1);
        created.released = {group.release.x + across(random_), group.release.y + above(random_),
                            group.release.z + across(random_)};

        // The module seeds its generator from its own millisecond clock, which
        // starts while the loader runs: created once that window is a whole
        // number of milliseconds past, the module reads that number.
        std::optional<long> scheduledMs;
        const bool held = start_.moduleClockHeld;
        if (scheduled) {
            scheduledMs = start_.firstScheduledMs + static_cast<long>(scheduledCreations_++) * scenario_.spacingMs;
            if (!held) waitUntil(module_.loadFinished() + std::chrono::milliseconds(*scheduledMs));
            if (shouldEnd()) {
                summary_.outcomes.pop_back();
                return true;
            }
        }
        // Held, the clock reads the middle of the creation's millisecond.
        if (scheduled) lastHeldMs_ = *scheduledMs;  // during the run it stays where it was
        const long long heldAt = control_.moduleLoadNanoseconds + lastHeldMs_ * 1'000'000LL + 500'000;
        const Clock::time_point started = Clock::now();
        std::optional<held_clock::Held> clock;
        if (held) clock.emplace(heldAt);
        OBJHANDLE handle = host_.createVessel(module_, created.name, 1, nullptr, error);
        clock.reset();
        const Clock::time_point finished = Clock::now();
        if (!handle) return false;
        notices_.track(handle, index);
        const double speed = std::sqrt(group.velocity.x * group.velocity.x +
                                       group.velocity.y * group.velocity.y +
                                       group.velocity.z * group.velocity.z);
        host_.script().place(handle, standin::toVec3(created.released), standin::toVec3(group.velocity));
        host_.script().report(handle, false, speed);  // the speed a first contact comes from

        VesselCreated event{host_.simTime(), index, created.name, created.released, group.velocity,
                            notices_.takeDirections(), host_.setup(*host_.find(handle)),
                            scheduledMs, true};
        created.firstDirection = static_cast<std::uint32_t>(summary_.directions.size());
        created.directionCount = static_cast<std::uint32_t>(event.directions.size());
        summary_.directions.insert(summary_.directions.end(), event.directions.begin(),
                                   event.directions.end());
        if (scheduled && !held) {
            const auto ms = std::chrono::milliseconds(*scheduledMs);
            event.onSchedule = started >= module_.loadFinished() + ms &&
                               finished < module_.loadStarted() + ms + std::chrono::milliseconds(1);
            if (!event.onSchedule) ++summary_.missedSchedule;
        }
        live_.push_back({index, handle});
        emitPending();  // warnings from the setup come first
        tell(&RunSink::vesselCreated, event);
        emitPending();  // a creation may already ask for removal
        Sample sample{host_.simTime(), index, created.name, {}};
        if (samplesHeard(sample.time) && host_.motion(handle, &sample.motion)) tell(&RunSink::sampled, sample);
        tellProgress(RunProgress::Phase::Creating);
    }
    return true;
}

void Run::emitPending() {
    for (const HostWarning& warning : notices_.takeWarnings()) tell(&RunSink::hostWarning, warning);
    notices_.emitEvents(control_.sinks);
}

bool Run::samplesHeard(double time) const {
    for (const RunSink* sink : control_.sinks)
        if (sink->hearsSamplesAt(time)) return true;
    return false;
}

// At the moments a sink hears, every live debris's motion; the debris the
// host removed since are dropped from the live ones on the way.
void Run::sampleLive() {
    const double time = host_.simTime();
    if (!samplesHeard(time)) return;
    std::size_t kept = 0;
    for (const LiveDebris& debris : live_) {
        Sample sample{time, debris.index, {}, {}};
        if (!host_.motion(debris.handle, &sample.motion)) continue;
        sample.vessel = summary_.outcomes[debris.index].name;
        tell(&RunSink::sampled, sample);
        live_[kept++] = debris;
    }
    live_.resize(kept);
}

// Where the debris still in the host are at the end of the run.
void Run::keepLastPositions() {
    std::size_t kept = 0;
    for (const LiveDebris& debris : live_) {
        standin::VesselState state;
        if (!host_.state(debris.handle, &state)) continue;
        summary_.outcomes[debris.index].lastPosition = standin::toVector(state.position);
        live_[kept++] = debris;
    }
    live_.resize(kept);
}

bool Run::execute(std::string* error) {
    const standin::PhysicsSettings physics;
    host_.setPhysics(&physics);
    host_.setObserver(&notices_);
    host_.log().setEnabled(false);
    const bool finished = stepUntilDone(error);
    host_.setObserver(nullptr);
    host_.setPhysics(nullptr);
    return finished;
}

// A step and what the sinks hear of it, a function of its own, called at
// every step: WebAssembly engines compile a function at its best only for
// its next call, so a step inlined into the loop, in a function called once
// per run, would run as first compiled to the end (in V8, at about half the
// speed).
[[gnu::noinline]] void Run::stepOnce(double step) {
    host_.step(step);
    ++summary_.steps;
    emitPending();
    sampleLive();
    tellProgress(RunProgress::Phase::Stepping);
}

bool Run::stepUntilDone(std::string* error) {
    tell(&RunSink::runStarted, start_);
    summary_.outcomes.reserve(static_cast<std::size_t>(scenario_.debrisCount()));
    live_.reserve(static_cast<std::size_t>(scenario_.debrisCount()));
    for (const PlainVessel& plain : scenario_.vessels) {
        OBJHANDLE handle = host_.addPlainVessel(plain.name);
        host_.script().place(handle, standin::toVec3(plain.position), {});
    }
    for (const DebrisGroup& group : scenario_.groups)
        if (group.createdAt <= 0 && !createGroup(group, true, error)) return false;
    const int total = scenario_.debrisCount();
    summary_.asked = total;

    const double step = scenario_.stepLength;
    std::vector<bool> groupCreated(scenario_.groups.size());
    for (std::size_t g = 0; g < scenario_.groups.size(); ++g)
        groupCreated[g] = scenario_.groups[g].createdAt <= 0;
    const auto allRemoved = [&] {
        return summary_.removed == total && summary_.outcomes.size() == std::size_t(total);
    };
    summary_.reason = EndReason::TimeLimit;
    while (host_.simTime() + step / 2 < scenario_.timeLimit) {
        if (interruptRequested()) {
            summary_.reason = EndReason::Interrupted;
            break;
        }
        if (stopRequested()) {
            summary_.reason = EndReason::Stopped;
            break;
        }
        for (std::size_t g = 0; g < scenario_.groups.size(); ++g)
            if (!groupCreated[g] && host_.simTime() + step / 2 >= scenario_.groups[g].createdAt) {
                groupCreated[g] = true;
                if (!createGroup(scenario_.groups[g], false, error)) return false;
            }
        if (allRemoved()) {
            summary_.reason = EndReason::AllRemoved;
            break;
        }
        // Through a pointer no optimiser sees through: the WebAssembly
        // linker's (wasm-opt) inlines a function of one caller whatever the
        // compiler was told.
        void (Run::*volatile stepper)(double) = &Run::stepOnce;
        (this->*stepper)(step);
    }
    if (summary_.reason == EndReason::TimeLimit && allRemoved()) summary_.reason = EndReason::AllRemoved;
    summary_.endTime = host_.simTime();
    keepLastPositions();
    if (host_.vesselCount() == 1 && live_.size() == 1)
        summary_.lastVessel = summary_.outcomes[live_.front().index].name;
    tell(&RunSink::runEnded, RunEnded{summary_});
    return true;
}

}  // namespace

bool runScenario(standin::Host& host, standin::LoadedModule& module, const RunStarted& start,
                 const RunControl& control, RunSummary* summary, std::string* error) {
    Run run(host, module, start, control, *summary);
    return run.execute(error);
}

}  // namespace sandbox
