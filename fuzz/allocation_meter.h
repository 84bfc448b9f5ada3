// The most memory held at once, beyond what was held at start(), by
// allocations the sanitizer's allocator saw. Readers of add-on files are
// checked against a bound on it.
#pragma once

#include <cstddef>

namespace allocation_meter {
void start();
std::size_t peakSinceStart();
void stop();
}  // namespace allocation_meter
