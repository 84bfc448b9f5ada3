// --plot: altitude and speed of every debris over time, one SVG file. Keeps
// at most a few thousand points per debris, whatever the run's length.
#pragma once

#include <memory>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

std::unique_ptr<RunSink> makeSvgPlot(Output& out);

}  // namespace sandbox
