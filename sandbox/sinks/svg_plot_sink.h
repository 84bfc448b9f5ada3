// --plot: altitude and speed over time, one SVG file. Up to kMostLines
// debris, a line each; beyond, how they spread: the least, the median and
// the most over the debris live at each step. Keeps at most a few thousand
// points per line, whatever the run's length, and nothing per debris in the
// spread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

std::unique_ptr<RunSink> makeSvgPlot(Output& out);

// Round values for an axis from 0 (or `low`) to `high`: steps of 1, 2 or 5
// times a power of ten, at most `most` of them, covering the range.
std::vector<double> axisTicks(double low, double high, int most);

}  // namespace sandbox
