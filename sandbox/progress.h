// A progress line on the terminal for long runs, redrawn a few times a
// second on stderr: loading, then creating, then stepping, with the share
// done, an estimate of the time left, and the debris live and removed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "run_events.h"
#include "run_progress.h"

namespace sandbox {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    // Drawn only when enabled and stderr is a terminal that the timeline
    // does not already fill (pass timelineOnTerminal).
    Progress(bool enabled, bool timelineOnTerminal);
    // For tests: the clock it reads and where its lines go.
    Progress(std::function<Clock::time_point()> now, std::function<void(std::string_view)> draw);
    ~Progress() { clear(); }
    void update(const RunProgress& progress);
    void clear();  // before anything else is written to the terminal

private:
    void notePhase(const RunProgress& progress, Clock::time_point now);
    // The line's text, without the terminal's codes.
    std::string line(const RunProgress& progress, Clock::time_point now) const;

    std::function<Clock::time_point()> now_;
    std::function<void(std::string_view)> draw_;  // null: drawn nowhere
    bool shown_ = false;
    RunProgress::Phase phase_ = RunProgress::Phase::Loading;
    Clock::time_point phaseStarted_, nextDraw_;
    double phaseStartSimTime_ = 0;
    int phaseStartCreated_ = 0;
    long long phaseStartSteps_ = 0;
};

// Erases the line before a warning or the summary reaches the terminal;
// the line comes back at its next redraw.
std::unique_ptr<RunSink> makeProgressEraser(Progress& progress);

// "4 s", "3 min 20 s", "2 h 5 min".
std::string durationText(double seconds);

}  // namespace sandbox
