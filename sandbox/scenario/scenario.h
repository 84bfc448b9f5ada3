// A sandbox scenario: groups of debris released above flat ground, perhaps
// beside vessels of the user's, stepped until every debris is gone or time
// runs out. Defaults are the built-in scenario's (scenario_settings.h).
#pragma once

#include <string>
#include <vector>

#include "orbiter_api.h"
#include "scenario/scenario_settings.h"

namespace sandbox {

struct PlainVessel {
    std::string name;
    VECTOR3 position{};  // m; y is the altitude
};

struct DebrisGroup {
    int count = static_cast<int>(settings::kDebris.fallback);
    VECTOR3 release{0, settings::kHeight.fallback, 0};  // m: the centre of the release points
    // m: release points lie within this of the centre across, and up to a
    // quarter of it above
    double spread = settings::kSpread.fallback;
    VECTOR3 velocity{};  // m/s at creation
    double createdAt = settings::kCreatedAt.fallback;  // s of simulated time
};

struct Scenario {
    std::string source = "built-in";  // or the file it was read from
    double stepLength = settings::kStep.fallback;  // s
    double timeLimit = settings::kTimeLimit.fallback;  // s of simulated time at most
    // Debris k of those created at the start (counting from 0) is created
    // when the load clock reads 1 + k * spacingMs milliseconds.
    int spacingMs = static_cast<int>(settings::kSpacingMs.fallback);
    std::vector<PlainVessel> vessels{{"user", {0, 0, -10}}};
    std::vector<DebrisGroup> groups{DebrisGroup{}};

    int debrisCount() const;
    // Steps the run takes at most.
    double stepCount() const;
};

}  // namespace sandbox
