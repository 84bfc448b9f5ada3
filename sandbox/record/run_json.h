// A run's events as JSON objects: the JSON lines of --json, and the run
// record's head, meshes, setups and end (its events it packs, with the
// same fields: record_events.h).
#pragma once

#include <nlohmann/json.hpp>

#include "run_events.h"

namespace sandbox {

// The one way the sandbox writes a JSON value: on one line, with what is
// not well-formed UTF-8 (a path, a name from an add-on file) written as
// U+FFFD, as validUtf8 writes the text outputs.
std::string jsonText(const nlohmann::json& value);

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
