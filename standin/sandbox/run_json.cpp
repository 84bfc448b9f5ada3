/*
 * Turns a run's parts into nlohmann::json objects, each tagged with an "event" field. runJson
 * describes the scenario once, eventJson picks its fields by event kind, and debrisSummaryJson and
 * endJson describe how each debris and the whole run finished. Negative times, a -1 schedule and
 * an Unknown removal rule are written as JSON null rather than as numbers or "?". Every VECTOR3
 * comes out as a three-element array [x, y, z] through vectorJson.
 */
#include "run_json.h"

namespace sandbox {

using nlohmann::json;

namespace {

// A negative time means the moment never came: a firstContact of -1 gives null, while 12.5 gives
// 12.5.
json optionalTime(double time) { return time < 0 ? json() : json(time); }

// Each entry pairs a thruster id with the direction set for it, in the order the list holds them.
json directionsJson(const std::vector<ThrusterDirection>& directions) {
    json list = json::array();
    for (const ThrusterDirection& d : directions)
        list.push_back({{"thruster", d.thruster}, {"direction", vectorJson(d.direction)}});
    return list;
}

}  // namespace

// A removal requested after an airspeed query is named "rest" and one after a vessel-count query
// "time". Unknown, or a value outside the enumerators, falls through to "?". The callers in this
// file write null for Unknown before they get here.
const char* ruleName(RemovalReason reason) {
    switch (reason) {
    case RemovalReason::AfterAirspeed: return "rest";
    case RemovalReason::AfterVesselCount: return "time";
    case RemovalReason::Unknown: break;
    }
    return "?";
}

json vectorJson(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// header.scenario is dereferenced unchecked, so it must be set. "debris" is the sum of every
// group's count, whether or not all were created.
json runJson(const RunHeader& header) {
    const Scenario& s = *header.scenario;
    json vessels = json::array(), groups = json::array();
    for (const PlainVessel& v : s.vessels)
        vessels.push_back({{"name", v.name}, {"position", vectorJson(v.position)}});
    for (const DebrisGroup& g : s.groups)
        groups.push_back({{"count", g.count}, {"release", vectorJson(g.release)}, {"spread", g.spread},
                          {"velocity", vectorJson(g.velocity)}, {"created_at", g.createdAt}});
    return {{"event", "run"},
            {"program_version", header.programVersion},
            {"seed", header.seed},
            {"module", header.modulePath},
            {"module_date", header.moduleDate},
            {"module_version", header.moduleVersion},
            {"scenario", s.source},
            {"step", s.stepLength},
            {"time_limit", s.timeLimit},
            {"spacing_ms", s.spacingMs},
            {"vessels", vessels},
            {"groups", groups},
            {"debris", s.debrisCount()}};
}

json eventJson(const Event& e, const DebrisReport& d) {
    // "event" starts empty and is set by the switch; a kind outside the four cases keeps the empty
    // string.
    json object = {{"event", ""}, {"time", e.time}, {"vessel", d.name}, {"position", vectorJson(e.position)}};
    switch (e.kind) {
    case EventKind::Created: {
        object["event"] = "created";
        object["velocity"] = vectorJson(e.velocity);
        object["thruster_directions"] = directionsJson(e.directions);
        json meshes = json::array();
        for (const MeshInfo& m : e.meshes)
            meshes.push_back({{"name", m.name}, {"read", m.summary.read},
                              {"groups", m.summary.groups}, {"vertices", m.summary.vertices},
                              {"triangles", m.summary.triangles}});
        object["meshes"] = meshes;
        // A scheduledMs of -1 marks a creation that was not scheduled, and it is written as null.
        object["scheduled_ms"] = e.scheduledMs < 0 ? json() : json(e.scheduledMs);
        object["on_schedule"] = e.onSchedule;
        break;
    }
    case EventKind::GroundContact:
        object["event"] = "ground_contact";
        object["impact_speed"] = e.impactSpeed;
        object["speed_after"] = e.speedAfter;
        break;
    case EventKind::RemovalRequested:
        object["event"] = "removal_requested";
        // airspeed or vessel_count is added only for the rule it explains, so a request whose rule
        // is null carries neither.
        object["rule"] = e.reason == RemovalReason::Unknown ? json() : json(ruleName(e.reason));
        if (e.reason == RemovalReason::AfterAirspeed) object["airspeed"] = e.answers.airspeed;
        if (e.reason == RemovalReason::AfterVesselCount) object["vessel_count"] = e.answers.vesselCount;
        object["post_step_sum"] = e.postStepLengthSum;
        break;
    case EventKind::Removed:
        object["event"] = "removed";
        break;
    }
    return object;
}

// rule is null unless a removal was requested with a known reason; first_contact and removed_at
// are null when they never happened.
json debrisSummaryJson(const RunSummary& summary, const DebrisReport& d) {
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

json endJson(const RunSummary& summary) {
    // Any reason other than AllRemoved and TimeLimit is written as "stopped".
    const char* reason = summary.reason == EndReason::AllRemoved  ? "all_removed"
                         : summary.reason == EndReason::TimeLimit ? "time_limit"
                                                                  : "stopped";
    // remaining counts created debris not removed: 10 created and 7 removed give 3. last_vessel is
    // null when the name is empty.
    const int total = static_cast<int>(summary.debris.size());
    return {{"event", "end"},
            {"reason", reason},
            {"time", summary.endTime},
            {"steps", summary.steps},
            {"removed", summary.removed},
            {"remaining", total - summary.removed},
            {"last_vessel", summary.lastVessel.empty() ? json() : json(summary.lastVessel)},
            {"missed_schedule", summary.missedSchedule}};
}

}  // namespace sandbox
