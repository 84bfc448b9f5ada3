// Scenario files: TOML, with every value checked against the scenario's
// settings (scenario_settings.h), which keep every printed value readable
// and a run finite.
#pragma once

#include <string>
#include <string_view>

#include "scenario/scenario.h"

namespace sandbox {

// False, with "file:line: key: what is wrong" in *error, when the text is
// not TOML, holds a key the format does not know, or a value out of range.
bool parseScenario(std::string_view text, const std::string& path, Scenario* read,
                   std::string* error);
bool readScenarioFile(const std::string& path, Scenario* read, std::string* error);

}  // namespace sandbox
