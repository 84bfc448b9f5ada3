// The sandbox's own bounds on a scenario, from a file or the options: a
// scenario is a user's, so each count and value is checked against these
// before anything is kept for it, and a run stays finite and its printed
// values readable. The host's bounds (names, tanks, add-on files) are the
// host library's (standin/limits.h).
#pragma once

#include <cstddef>

namespace sandbox::limits {

constexpr std::size_t kMaxScenarioFileBytes = 64u << 10;
constexpr double kMinStep = 1e-6, kMaxStep = 1000;  // s
constexpr double kMaxTimeLimit = 1e7;               // s
constexpr double kMaxDistance = 1e6;                // m, any coordinate, height or spread
constexpr double kMaxSpeed = 1e4;                   // m/s, any velocity component
constexpr int kMaxDebris = 1000000;                 // in a whole scenario
constexpr int kMaxSpacingMs = 1000;
constexpr double kMaxSteps = 1e9;  // a run that would take more is refused

}  // namespace sandbox::limits
