// Scenario files: TOML, with every value checked against the sandbox's
// limits, which keep every printed value readable and a run finite.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"

namespace sandbox {

namespace limits {
constexpr double kMinStep = 1e-6, kMaxStep = 1000;  // s
constexpr double kMaxTimeLimit = 1e7;               // s
constexpr double kMaxDistance = 1e6;                // m, any coordinate, height or spread
constexpr double kMaxSpeed = 1e4;                   // m/s, any velocity component
constexpr int kMaxDebris = 1000000;                 // in a whole scenario
constexpr int kMaxSpacingMs = 1000;
constexpr double kMaxSteps = 1e9;  // a run that would take more is refused
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxFileBytes = 64u << 10;
}  // namespace limits

// Null, with "file:line: key: what is wrong" in *error, when the text is not
// TOML, holds a key the format does not know, or a value out of range.
std::optional<Scenario> parseScenario(std::string_view text, const std::string& path,
                                      std::string* error);
std::optional<Scenario> readScenarioFile(const std::string& path, std::string* error);

}  // namespace sandbox
