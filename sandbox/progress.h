// A progress line on the terminal for long runs: simulated time, live
// debris and steps per second, redrawn a few times a second on stderr.
#pragma once

#include <chrono>

namespace sandbox {

class Progress {
public:
    // Shown only when enabled and stderr is a terminal.
    explicit Progress(bool enabled);
    ~Progress() { clear(); }
    void update(double simTime, int liveDebris, long long steps);
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    bool shown_ = false, enabled_;
    Clock::time_point started_, nextDraw_;
};

}  // namespace sandbox
