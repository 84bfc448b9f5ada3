// One run of the program: the seed chosen, every sink wired to the run
// engine (the progress line's eraser, warnings, the timeline or the JSON
// lines, then the file outputs), and the scenario run into them.
#pragma once

#include <string>

#include "addon_tree.h"
#include "options.h"
#include "progress.h"
#include "run_events.h"
#include "run_outputs.h"
#include "scenario/scenario.h"

namespace sandbox {

// False, with a message, when a creation failed. An interrupted run returns
// true: interruptingSignal() tells.
bool runSession(standin::Host& host, const LoadedAddon& addon, const Scenario& scenario,
                const Options& options, RunOutputs& outputs, bool clockHeld, Progress& progress,
                RunSummary* summary, std::string* error);

// What the user should know once the outputs are in place.
void warnAfterRun(const RunSummary& summary);

}  // namespace sandbox
