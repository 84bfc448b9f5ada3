/*
 * Derived scenario counts and the range checks that the options and the scenario file reader
 * share.
 */
#include "scenario/scenario_settings.h"

#include <cmath>
#include <cstdio>

#include "scenario/scenario.h"

namespace sandbox {

int Scenario::debrisCount() const {
    int count = 0;
    for (const DebrisGroup& group : groups) count += group.count;
    return count;
}

// Rounds the ratio to the nearest whole number, with an exact half going down: a 5 s limit at 2 s
// steps gives ceil(2.5 - 0.5) = 2.
double Scenario::stepCount() const { return std::ceil(timeLimit / stepLength - 0.5); }

// Integer settings print as whole numbers and others with %g, as in [1e-06, 1000].
std::string rangeText(const Setting& setting) {
    if (setting.integer)
        return "[" + std::to_string(static_cast<long long>(setting.low)) + ", " +
               std::to_string(static_cast<long long>(setting.high)) + "]";
    char text[64];
    std::snprintf(text, sizeof text, "[%g, %g]", setting.low, setting.high);
    return text;
}

// NaN and the infinities are refused with the same message as an out-of-range value.
bool withinRange(const Setting& setting, double value, std::string* why) {
    if (std::isfinite(value) && value >= setting.low && value <= setting.high) return true;
    *why = "not within " + rangeText(setting);
    return false;
}

}  // namespace sandbox
