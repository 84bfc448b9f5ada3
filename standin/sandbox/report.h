// How the sandbox shows a run, each as a listener that writes as the run
// goes: a timeline for people, JSON lines for scripts, CSV trajectories, and
// an SVG plot of altitude and speed.
#pragma once

#include <memory>
#include <string>

#include "output_file.h"
#include "scenario.h"

namespace sandbox {

struct RunHeader {
    std::string programVersion;
    unsigned seed;
    std::string modulePath;
    std::string moduleDate;
    int moduleVersion;
    const Scenario* scenario;
};

std::unique_ptr<RunListener> makeTimeline(Output& out, const RunHeader& header);
// One JSON object per line: the run, every event, a summary per debris, the end.
std::unique_ptr<RunListener> makeJsonLines(Output& out, const RunHeader& header);
std::unique_ptr<RunListener> makeCsv(Output& out);
// Keeps at most a few thousand points per debris, whatever the run's length.
std::unique_ptr<RunListener> makeSvgPlot(Output& out);

#if defined(__MINGW32__)
#define SANDBOX_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define SANDBOX_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif
// printf into a string of whatever length the values need.
std::string format(const char* pattern, ...) SANDBOX_PRINTF_FORMAT;

}  // namespace sandbox
