// The run engine: runs a scenario on a loaded module in the host, and tells
// every sink what happens as it happens, as typed events (run_events.h).
// It is the one part of the sandbox that talks to the host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_events.h"
#include "run_progress.h"
#include "standin/host.h"

namespace sandbox {

struct RunControl {
    // With the load clock held: the reading the module took at its load.
    long long moduleLoadNanoseconds = 0;
    std::vector<RunSink*> sinks;          // told of every event, in this order
    std::function<bool()> stopRequested;       // an output failed; asked between steps
    std::function<bool()> interruptRequested;  // by a signal; asked between steps
    // Told after each creation and each step.
    std::function<void(const RunProgress&)> progress;
};

// Runs the scenario of `start` with its seed; false, with a message, when a
// creation fails.
bool runScenario(standin::Host& host, standin::LoadedModule& module, const RunStarted& start,
                 const RunControl& control, RunSummary* summary, std::string* error);

}  // namespace sandbox
