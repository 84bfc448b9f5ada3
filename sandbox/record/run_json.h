// A run's events as JSON objects: the same objects in the JSON lines of
// --json and in the run record the replay page reads.
#pragma once

#include <nlohmann/json.hpp>

#include "run_events.h"

namespace sandbox {

nlohmann::json vectorJson(const VECTOR3& v);
nlohmann::json toJson(const RunStarted& run);
nlohmann::json toJson(const VesselCreated& event);
// The creation's fields without the meshes' summaries.
nlohmann::json creationJson(const VesselCreated& event);
nlohmann::json toJson(const GroundContact& event);
nlohmann::json toJson(const RemovalRequested& event);
nlohmann::json toJson(const VesselRemoved& event);
nlohmann::json debrisSummaryJson(const RunSummary& summary, const DebrisOutcome& debris);
nlohmann::json toJson(const RunEnded& ended);

}  // namespace sandbox
