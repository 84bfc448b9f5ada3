// A progress line on the terminal for long runs, redrawn a few times a
// second on stderr: loading, then creating, then stepping, with the share
// done, an estimate of the time left, and the debris live and removed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "run_progress.h"

namespace sandbox {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    // Drawn only when enabled and stderr is a terminal.
    explicit Progress(bool enabled);
    // For tests: the clock it reads and where its lines go.
    Progress(std::function<Clock::time_point()> now, std::function<void(std::string_view)> draw);
    ~Progress() { clear(); }
    void update(const RunProgress& progress);
    void clear();

private:
    void notePhase(const RunProgress& progress, Clock::time_point now);
    // The line's text, without the terminal's codes.
    std::string line(const RunProgress& progress, Clock::time_point now) const;

    std::function<Clock::time_point()> now_;
    std::function<void(std::string_view)> draw_;  // null: drawn nowhere
    bool shown_ = false;
    Clock::time_point started_, nextDraw_;
    RunProgress::Phase phase_ = RunProgress::Phase::Loading;
    Clock::time_point phaseStarted_;
    double phaseStartSimTime_ = 0;
    int phaseStartCreated_ = 0;
};

// "4 s", "3 min 20 s", "2 h 5 min".
std::string durationText(double seconds);

}  // namespace sandbox
