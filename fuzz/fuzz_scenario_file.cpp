// Scenario files as a user downloads them: any bytes. Refusals name the
// file and line; what is read is within every limit the sandbox relies on.
#include <cmath>
#include <cstdint>
#include <string>

#include "reader_checks.h"
#include "scenario/scenario_file.h"
#include "standin/limits.h"

using namespace reader_checks;
namespace limits = sandbox::limits;

namespace {

// The worst measured is 36 (an array of empty inline tables); see the README.
constexpr std::size_t kScenarioBytesPerByte = 48;

bool within(const VECTOR3& v, double limit) {
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "fuzz.toml";
    std::string error;
    allocation_meter::start();
    sandbox::Scenario scenario;
    const bool parsed = sandbox::parseScenario(text, path, &scenario, &error);
    allocation_meter::stop();
    const sandbox::Scenario* read = parsed ? &scenario : nullptr;
    // The TOML library keeps a node of its own for every value.
    requireAllocationWithin(size, kScenarioBytesPerByte, 64 << 10);
    if (!read) {
        requireFileAndLine(error, path, lineCount(text));
        return 0;
    }
    require(read->stepLength >= limits::kMinStep && read->stepLength <= limits::kMaxStep,
            "a step out of range was read");
    require(read->timeLimit >= 0 && read->timeLimit <= limits::kMaxTimeLimit,
            "a time limit out of range was read");
    require(read->spacingMs >= 0 && read->spacingMs <= limits::kMaxSpacingMs,
            "a spacing out of range was read");
    require(read->debrisCount() >= 0 && read->debrisCount() <= limits::kMaxDebris,
            "more debris than the limit were read");
    for (const sandbox::PlainVessel& vessel : read->vessels) {
        require(!vessel.name.empty() && vessel.name.size() <= standin::limits::kMaxNameLength,
                "a vessel name out of range was read");
        require(within(vessel.position, limits::kMaxDistance), "a vessel position out of range");
    }
    for (const sandbox::DebrisGroup& group : read->groups) {
        require(group.release.y >= 0 && within(group.release, limits::kMaxDistance),
                "a release point out of range");
        require(within(group.velocity, limits::kMaxSpeed), "a velocity out of range");
        require(group.spread >= 0 && group.spread <= limits::kMaxDistance, "a spread out of range");
    }
    return 0;
}
