// The timeline: the run for people, a line per event as it happens, then a
// row per debris and how the run ended.
#pragma once

#include <memory>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

// Quiet, only the seed line, a summary line and the closing line.
std::unique_ptr<RunSink> makeTimeline(Output& out, bool quiet = false);

}  // namespace sandbox
