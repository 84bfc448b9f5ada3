/*
 * Turns a run's events and its end summary into nlohmann::json objects, each with an "event" field
 * naming its kind, and writes them as text through jsonText. Events about one debris start from
 * the same head of event, time, vessel and position, then add their own fields. The creation
 * object is built in two layers: creationJson gives the fields without meshes, and
 * toJson(VesselCreated) adds the mesh summaries. Absent values (times, schedule, rule, last
 * vessel) are written as JSON null rather than left out, so every object of one kind has the same
 * keys.
 */
#include "record/run_json.h"

#include "standin/addon_files/mesh_file.h"

namespace sandbox {

std::string jsonText(const nlohmann::json& value) {
    // Indent -1 writes everything on one line; ensure_ascii false keeps non-ASCII text as UTF-8;
    // error_handler_t::replace writes invalid UTF-8 as U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using nlohmann::json;

namespace {

// An empty optional becomes JSON null, for example a debris that never touched the ground.
json optionalTime(std::optional<double> time) { return time ? json(*time) : json(); }

json directionsJson(const std::vector<ThrusterDirection>& directions) {
    json list = json::array();
    for (const ThrusterDirection& d : directions)
        list.push_back({{"thruster", d.thruster}, {"direction", vectorJson(d.direction)}});
    return list;
}

// The fields every event about one debris starts with.
json eventHead(const char* name, double time, std::string_view vessel, const VECTOR3& position) {
    // The callers add the fields of their own kind to this object afterwards.
    return {{"event", name}, {"time", time}, {"vessel", vessel}, {"position", vectorJson(position)}};
}

}  // namespace

// A three-element array [x, y, z], not an object with named keys.
json vectorJson(const VECTOR3& v) { return {v.x, v.y, v.z}; }

json toJson(const RunStarted& run) {
    const Scenario& s = run.scenario;
    json vessels = json::array(), groups = json::array();
    for (const PlainVessel& v : s.vessels)
        vessels.push_back({{"name", v.name}, {"position", vectorJson(v.position)}});
    for (const DebrisGroup& g : s.groups)
        groups.push_back({{"count", g.count}, {"release", vectorJson(g.release)}, {"spread", g.spread},
                          {"velocity", vectorJson(g.velocity)}, {"created_at", g.createdAt}});
    // "debris" is the scenario's count from debrisCount(), not how many debris were actually
    // created.
    return {{"event", "run"},
            {"program_version", run.programVersion},
            {"seed", run.seed},
            {"module", run.modulePath},
            {"module_date", run.moduleDate},
            {"module_version", run.moduleVersion},
            {"scenario", s.source},
            {"step", s.stepLength},
            {"time_limit", s.timeLimit},
            {"spacing_ms", s.spacingMs},
            {"module_clock", run.moduleClockHeld ? "held" : "wall"},
            {"first_ms", run.firstScheduledMs},
            {"vessels", vessels},
            {"groups", groups},
            {"debris", s.debrisCount()}};
}

json creationJson(const VesselCreated& e) {
    json object = eventHead("created", e.time, e.vessel, e.position);
    object["velocity"] = vectorJson(e.velocity);
    object["thruster_directions"] = directionsJson(e.directions);
    // Null for creations during the run, which carry no scheduled millisecond.
    object["scheduled_ms"] = e.scheduledMs ? json(*e.scheduledMs) : json();
    object["on_schedule"] = e.onSchedule;
    return object;
}

json toJson(const VesselCreated& e) {
    json object = creationJson(e);
    json meshes = json::array();
    for (const standin::MeshView& m : e.setup.meshes) {
        // A mesh that was not read gets a default-constructed summary; its "read" field is false
        // so a reader can tell it apart.
        const standin::MeshSummary summary = m.mesh ? standin::summarize(*m.mesh) : standin::MeshSummary{};
        meshes.push_back({{"name", m.name}, {"read", m.mesh != nullptr},
                          {"groups", summary.groups}, {"vertices", summary.vertices},
                          {"triangles", summary.triangles}});
    }
    object["meshes"] = meshes;
    return object;
}

json toJson(const GroundContact& e) {
    json object = eventHead("ground_contact", e.time, e.vessel, e.position);
    object["impact_speed"] = e.impactSpeed;
    object["speed_after"] = e.speedAfter;
    return object;
}

json toJson(const RemovalRequested& e) {
    json object = eventHead("removal_requested", e.time, e.vessel, e.position);
    // An Unknown reason is written as null instead of the "?" that ruleName would return.
    object["rule"] = e.reason == RemovalReason::Unknown ? json() : json(ruleName(e.reason));
    // Only the answer that decided the rule is written: airspeed for the rest rule, vessel_count
    // for the time rule.
    if (e.reason == RemovalReason::Rest) object["airspeed"] = e.answers.airspeed;
    if (e.reason == RemovalReason::Time) object["vessel_count"] = e.answers.vesselCount;
    object["post_step_sum"] = e.postStepLengthSum;
    return object;
}

json toJson(const VesselRemoved& e) { return eventHead("removed", e.time, e.vessel, e.position); }

json debrisSummaryJson(const RunSummary& summary, const DebrisOutcome& d) {
    // "rule" is non-null only when a removal was requested and its reason is known.
    return {{"event", "summary"},
            {"vessel", d.name},
            {"thruster_directions", directionsJson(summary.directionsOf(d))},
            {"released", vectorJson(d.released)},
            {"first_contact", optionalTime(d.firstContact)},
            {"removed_at", optionalTime(d.removedAt)},
            {"rule", d.removalRequested && d.reason != RemovalReason::Unknown ? json(ruleName(d.reason))
                                                                              : json()},
            {"last_position", vectorJson(d.lastPosition)}};
}

json toJson(const RunEnded& ended) {
    const RunSummary& summary = ended.summary;
    const char* reason = summary.reason == EndReason::AllRemoved  ? "all_removed"
                         : summary.reason == EndReason::TimeLimit ? "time_limit"
                         : summary.reason == EndReason::Stopped   ? "stopped"
                                                                  : "interrupted";
    // "remaining" is the created debris less the removed ones; debris never created, for example
    // after a stop, are not counted.
    const int total = static_cast<int>(summary.outcomes.size());
    // time_rule is null when no removal request ever came from the time rule.
    return {{"event", "end"},
            {"reason", reason},
            {"time", summary.endTime},
            {"steps", summary.steps},
            {"removed", summary.removed},
            {"remaining", total - summary.removed},
            {"last_vessel", summary.lastVessel.empty() ? json() : json(summary.lastVessel)},
            {"missed_schedule", summary.missedSchedule},
            {"time_rule", summary.firstTimeRule ? json{{"time", summary.firstTimeRule->time},
                                                       {"steps", summary.firstTimeRule->steps},
                                                       {"post_step_sum", summary.firstTimeRule->postStepLengthSum}}
                                                 : json()}};
}

}  // namespace sandbox
