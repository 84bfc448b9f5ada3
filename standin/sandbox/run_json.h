// A run's parts as JSON objects: the same objects in the JSON lines of
// --json and in the run record the replay page reads.
#pragma once

#include <nlohmann/json.hpp>

#include "report.h"
#include "scenario.h"

namespace sandbox {

const char* ruleName(RemovalReason reason);  // "rest", "time" or "?"

nlohmann::json vectorJson(const VECTOR3& v);
nlohmann::json runJson(const RunHeader& header);
nlohmann::json eventJson(const Event& event, const DebrisReport& debris);
nlohmann::json debrisSummaryJson(const RunSummary& summary, const DebrisReport& debris);
nlohmann::json endJson(const RunSummary& summary);

}  // namespace sandbox
