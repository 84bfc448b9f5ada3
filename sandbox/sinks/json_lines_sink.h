// --json: one JSON object per line: the run, every event, a summary per
// debris, the end.
#pragma once

#include <memory>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

// Quiet, only the run and end records.
std::unique_ptr<RunSink> makeJsonLines(Output& out, bool quiet = false);

}  // namespace sandbox
