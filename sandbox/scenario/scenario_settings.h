// The scenario's settings, each written once: its name on the command line
// and in a scenario file, its range, its default and its help text. The
// options and the scenario file reader both check values here, so that the
// two accept the same values and say the same words.
#pragma once

#include <string>

#include "scenario/scenario_limits.h"

namespace sandbox {

struct Setting {
    const char* option;  // on the command line ("--step"); null: scenario files only
    const char* key;     // in a scenario file ("step"); null: the command line only
    bool integer;
    double low, high;
    double fallback;   // the default
    const char* help;  // for --help, and the README's table of options
};

namespace settings {
// The built-in scenario's one group of debris.
inline constexpr Setting kDebris{"-n,--debris", "count", true, 0, limits::kMaxDebris, 5,
                                 "Number of debris (built-in scenario)"};
inline constexpr Setting kHeight{"--height", nullptr, false, 0, limits::kMaxDistance, 3,
                                 "Release height above the ground, m (built-in scenario)"};
inline constexpr Setting kSpread{
    "--spread", "spread", false, 0, limits::kMaxDistance, 2,
    "Release points lie within this of the centre across, m (built-in scenario)"};
// Every scenario.
inline constexpr Setting kStep{"--step", "step", false, limits::kMinStep, limits::kMaxStep, 0.01,
                               "Step length, s"};
inline constexpr Setting kTimeLimit{"--time-limit", "time_limit", false, 0, limits::kMaxTimeLimit,
                                    120, "Simulated time to run at most, s"};
inline constexpr Setting kSpacingMs{"--spacing-ms", "spacing_ms", true, 0, limits::kMaxSpacingMs, 2,
                                    "Milliseconds between creations on the module's clock"};
// Scenario files only.
inline constexpr Setting kCreatedAt{nullptr, "created_at", false, 0, limits::kMaxTimeLimit, 0,
                                    "Simulated time at which the group is created, s"};
inline constexpr Setting kCoordinate{nullptr, "position", false, -limits::kMaxDistance,
                                     limits::kMaxDistance, 0, "Any coordinate, m"};
inline constexpr Setting kVelocity{nullptr, "velocity", false, -limits::kMaxSpeed, limits::kMaxSpeed,
                                   0, "Any velocity component at creation, m/s"};
}  // namespace settings

// "[0, 1e+06]": the range as both readers print it.
std::string rangeText(const Setting& setting);
// False, with "not within [low, high]" in *why, for a value out of range or
// not finite. The caller has made sure an integer setting got an integer.
bool withinRange(const Setting& setting, double value, std::string* why);

}  // namespace sandbox
